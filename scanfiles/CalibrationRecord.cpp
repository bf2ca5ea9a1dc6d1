/*
 * Turns a scanner's text key file into a fixed array of calibration numbers and looks up elevation
 * offsets in it. Two constant tables share the array's position numbers: one maps key names to
 * positions for reading, the other maps a sample rate and mirror speed to a position for lookup. A
 * position changed in one table must therefore be changed in the other and in the header's enum.
 * Reading overwrites only the positions whose keys occur, so what reset or an earlier read left
 * stays in the rest.
 */
#include "scanfiles/CalibrationRecord.h"

#include "platform/Paths.h"
#include "platform/UserHome.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct KeyPosition {
    const char* key;
    int position;
    bool echoed; // written to standard output as it is read
};

// Names are matched exactly, case and spelling included, so an entry must be written as it stands
// in the key files. Skew is handled apart because it takes three values.
const KeyPosition keyPositions[] = {
    {"MirrorCorrectionAngle", 3, false},
    {"CotanCorrection", 4, false},
    {"elevationOffset500K25rps", 6, false},
    {"elevationOffset500K12_5rps", 7, false},
    {"elevationOffset250K25rps", 8, false},
    {"elevationOffset250K12_5rps", 9, false},
    {"elevationOffset159K25rps", 10, true},
    {"elevationOffset80K12_5rps", 11, true},
    {"elevationOffset125K25rps", 12, false},
    {"elevationOffset125K12_5rps", 13, false},
    {"elevationOffset63K12_5rps", 14, false},
    {"elevationOffset50K25rps", 15, false},
    {"elevationOffset50K12_5rps", 16, false},
    {"elevationOffset51K25rps", 17, false},
    {"elevationOffset51K12_5rps", 18, false},
    {"elevationOffset32K25rps", 19, true},
    {"elevationOffset32K12_5rps", 20, true},
    {"elevationOffset26K25rps", 21, true},
    {"elevationOffset26K12_5rps", 22, false},
    {"elevationOffset25K33rps", 23, false},
    {"elevationOffset10K12_5rps", 24, false},
    {"elevationOffset1K3_12_5rps", 25, false},
    {"azimumthEncoderGain", 26, false},
    {"azimumthEncoderPhase", 27, false},
    {"elevationEncoderGain", 28, false},
    {"elevationEncoderPhase", 29, false},
    {"rangeToReference", 30, false},
};

// (sample-rate code, speed class) -> position; speed class 0 is 25 rps,
// 1 is 12.5 rps, 2 is 33 rps.
struct OffsetSlot {
    int rate;
    int speed;
    int position;
};

const OffsetSlot offsetSlots[] = {
    {625000, 0, 5},  {500000, 0, 6},  {500000, 1, 7},  {250000, 0, 8},  {250000, 1, 9},
    {125000, 0, 12}, {125000, 1, 13}, {50000, 0, 15},  {50000, 1, 16},  {51000, 0, 17},
    {51000, 1, 18},  {32000, 0, 19},  {32000, 1, 20},  {26000, 0, 21},  {26000, 1, 22},
    {25000, 2, 23},  {10000, 1, 24},  {1300, 1, 25},
};

// The file is opened in binary mode, so the carriage return of a line ending arrives here and has
// to separate tokens too. An equals sign does not: "key=5" stays one token and matches no key.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n';
}

// std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first;
// a minus sign is left for it to parse.
size_t skipBlanksAndPlus(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    return i;
}

} // namespace

int calibrationAtoi(const std::string& text)
{
    const size_t i = skipBlanksAndPlus(text);
    long long v = 0;
    const auto res = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // Parsing into the wider type lets a number beyond int be caught here: "3000000000" gives 0,
    // not a wrapped value.
    if (res.ec != std::errc() || v > 2147483647LL || v < -2147483647LL - 1)
        return 0;
    return static_cast<int>(v);
}

double calibrationAtof(const std::string& text)
{
    const size_t i = skipBlanksAndPlus(text);
    double v = 0.0;
    const auto res = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // Covers text without a number and numbers out of double's range alike.
    if (res.ec != std::errc())
        return 0.0;
    return v;
}

void CalibrationRecord::reset()
{
    for (double& v : values)
        v = 0.0;
    values[0] = -1.0;
    values[RangeToReference] = 0.112;
}

bool CalibrationRecord::readKeyFile(const char* path)
{
    if (!path)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    // The tokens are taken one at a time as the file is read: a key takes
    // the token after it (Skew the three after it) as its value, and a value
    // is never looked at as a key. Holding every token of the file first
    // would take many times its size for a file of short tokens.
    const KeyPosition* pendingKey = nullptr;
    bool pendingSkew = false;
    double skew[3] = {0.0, 0.0, 0.0};
    int skewValues = 0;
    // Pending values are served before any key is looked up. In "CotanCorrection rangeToReference
    // 0.2" the second token is the value, read as 0, and 0.2 then matches no key and is dropped. A
    // repeated key overwrites its earlier value.
    const auto takeToken = [&](const std::string& t) {
        if (pendingSkew) {
            skew[skewValues++] = calibrationAtof(t);
            if (skewValues == 3) {
                // Copied only once all three are in, so a file ending after two leaves the old
                // skew whole.
                for (int k = 0; k < 3; ++k)
                    values[k] = skew[k];
                pendingSkew = false;
            }
            return;
        }
        if (pendingKey) {
            values[pendingKey->position] = calibrationAtof(t);
            if (pendingKey->echoed)
                std::cout << pendingKey->key << ": " << values[pendingKey->position] << "\n";
            pendingKey = nullptr;
            return;
        }
        if (t == "Skew") {
            pendingSkew = true;
            skewValues = 0;
            return;
        }
        // Taken by reference, since pendingKey must point into the table after the loop ends.
        for (const KeyPosition& kp : keyPositions) {
            if (t == kp.key) {
                pendingKey = &kp;
                return;
            }
        }
    };
    // A key at the end of the file without its values leaves the positions
    // as they are.
    std::string token;
    std::istreambuf_iterator<char> it(in), end;
    for (; it != end; ++it) {
        const char c = *it;
        if (isSeparator(c)) {
            if (!token.empty())
                takeToken(token);
            // Runs of separators yield no empty tokens, so "a, b" gives just two.
            token.clear();
        } else {
            token += c;
        }
    }
    // The last token may end with the file instead of a separator.
    if (!token.empty())
        takeToken(token);
    return true;
}

double CalibrationRecord::elevationOffsetFor(int filterBank, double velocity) const
{
    // Stays -1 for any other speed, which no slot carries, so the search falls through to 0. For
    // example, 250000 at 12.5 gives speed 1 and position 9, while 12.6 gives 0.
    int speed = -1;
    if (std::fabs(velocity - 25.0) < 0.001)
        speed = 0;
    else if (std::fabs(velocity - 12.5) < 0.001)
        speed = 1;
    else if (std::fabs(velocity - 33.0) < 0.001)
        speed = 2;
    for (const OffsetSlot& slot : offsetSlots)
        if (slot.rate == filterBank && slot.speed == speed)
            return values[slot.position];
    return 0.0;
}

std::string CalibrationRecord::homeFolder()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home && *home)
        return home;
    return orv::platform::userHomeFolder();
}

std::string CalibrationRecord::keyFileName(int scannerID)
{
    return orv::platform::joinPath(homeFolder(), std::to_string(scannerID) + ".ini");
}
