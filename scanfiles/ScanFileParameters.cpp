// Header parameters of a scan file by id, the parameter names of "qjs.ini"
// and the operations on the scan's target maps.
#include "scanfiles/ScanFile.h"

#include "math/Strings.h"
#include "platform/Paths.h"
#include "platform/UserHome.h"
#include "targets/Target.h"
#include "services/MessageKind.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>

namespace {

// Reads and changes header values by id, pairs them with their "qjs.ini" rows for display, and
// keeps the scan's targets. A parameter exists twice: as a map entry with the decoded value, and
// as a record in the raw parameter block that the entry points to. Getters look only at the map,
// while setters must keep map, block and end index in step. Successful parameter and target
// changes set the modified flag, without which an in-place save writes nothing. The lookup here
// gives null for an absent id, which the getters turn into their fallback.
const ScanParameter* findParameter(const ScanParameterMap& map, int id)
{
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

// The NUL test is needed because strchr also finds the terminator of the set, so a NUL byte in a
// line would count as a separator.
bool isOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// The fields of one "qjs.ini" line. The first field ends at any character of
// the first set; later fields are split on the second set only, so that they
// may hold blanks, semicolons and equals signs.
std::vector<std::string> splitIniLine(const std::string& line)
{
    static const char* firstSet = "\"\t,;=\n";
    static const char* laterSet = "\"\t,";
    std::vector<std::string> fields;
    size_t pos = 0;
    const size_t n = line.size();
    while (pos < n && isOneOf(line[pos], firstSet))
        ++pos;
    if (pos >= n)
        return fields;
    size_t start = pos;
    while (pos < n && !isOneOf(line[pos], firstSet))
        ++pos;
    fields.push_back(line.substr(start, pos - start));
    for (;;) {
        // A run of separators is skipped as one, so an empty field vanishes and those after it
        // move down: 7,,Hz has two fields, not three.
        while (pos < n && isOneOf(line[pos], laterSet))
            ++pos;
        if (pos >= n)
            break;
        start = pos;
        while (pos < n && !isOneOf(line[pos], laterSet))
            ++pos;
        fields.push_back(line.substr(start, pos - start));
    }
    return fields;
}

std::string parameterValueText(const ScanParameter& p)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a dot and leaves out digit grouping, whatever
    // locale the program has set.
    out.imbue(std::locale::classic());
    switch (p.kind) {
    case ScanParameter::Int:
        out << p.getInt();
        break;
    case ScanParameter::Double:
        out << p.getDouble();
        break;
    case ScanParameter::Text:
        if (p.getText())
            out << p.getText();
        break;
    case ScanParameter::IntPair: {
        // The pair holds two single-precision values.
        float a, b;
        // The getter hands out integers, so their bits are copied into floats rather than
        // converted: a stored 1065353216 prints as 1.
        const std::int32_t first = p.getIntPair(0), second = p.getIntPair(1);
        std::memcpy(&a, &first, sizeof a);
        std::memcpy(&b, &second, sizeof b);
        out << a << "\t" << b;
        break;
    }
    default:
        break;
    }
    return out.str();
}

} // namespace

// ---- reading ----

std::int32_t ScanFile::getParamInt(int id, std::int32_t fallback) const
{
    const ScanParameter* p = findParameter(parameters, id);
    return p ? p->getInt() : fallback;
}

double ScanFile::getParamDouble(int id, double fallback) const
{
    const ScanParameter* p = findParameter(parameters, id);
    return p ? p->getDouble() : fallback;
}

// For an absent id both outputs keep what the caller put in them, so set them to the wanted
// defaults before the call.
void ScanFile::getParamIntPair(int id, int& first, int& second) const
{
    if (const ScanParameter* p = findParameter(parameters, id)) {
        first = p->getIntPair(0);
        second = p->getIntPair(1);
    }
}

std::string ScanFile::getParamString(int id, const std::string& fallback) const
{
    const ScanParameter* p = findParameter(parameters, id);
    if (!p)
        return fallback;
    // The fallback stands for an absent id only. A parameter that exists but is not text, or has
    // no text, gives an empty string.
    return p->kind == ScanParameter::Text && p->getText() ? std::string(p->getText()) : std::string();
}

int ScanFile::getParamKind(int id) const
{
    const ScanParameter* p = findParameter(parameters, id);
    if (!p)
        return 0;
    switch (p->kind) {
    case ScanParameter::Int:
    case ScanParameter::Double:
    case ScanParameter::IntPair:
    case ScanParameter::Text:
        return p->kind;
    default:
        return 0;
    }
}

// The pointer leads into the parameter block itself. Setting a number over a text parameter moves
// the records behind it, so fetch the pointer again after setParamInt or setParamDouble.
unsigned char* ScanFile::findParam(int id)
{
    const auto it = parameters.find(id);
    return it == parameters.end() ? nullptr : it->second.record;
}

// ---- writing ----

namespace {

// Replaces the text record of `p` and its character units by one numeric
// record in the same place and closes the gap, so that the characters are
// not read back as records of their own. The records behind it move up and
// the map follows them. False, nothing changed, when the record does not lie
// where the block says.
bool rewriteTextAsNumeric(unsigned char* block, int size, ScanParameterMap& map, int& endIndex, ScanParameter& p,
                          int id, int kind, std::int32_t intValue, double doubleValue)
{
    unsigned char* rec = p.record;
    if (!block || !rec || endIndex < 0)
        return false;
    // The record must lie on a unit boundary at or after the start of the records; otherwise the
    // unit arithmetic below would address the wrong bytes.
    const std::ptrdiff_t offset = rec - (block + scanParameterBlockStart);
    if (offset < 0 || offset % scanParameterUnit != 0)
        return false;
    const int unit = static_cast<int>(offset / scanParameterUnit);
    // One unit for the record itself and rec[2] / scanParameterUnit + 1 for the characters. If
    // that quotient is 2, the text takes 4 units, the gap is 3 units and an endIndex of 10 becomes
    // 7.
    const int units = rec[2] / scanParameterUnit + 2;
    if (unit + units > endIndex)
        return false;
    const int gap = (units - 1) * scanParameterUnit;
    // Everything from the next record up to the end of the end record.
    unsigned char* tail = rec + units * scanParameterUnit;
    unsigned char* blockEnd = block + size;
    unsigned char* tailEnd = block + scanParameterBlockStart + scanParameterUnit * (endIndex + 1);
    if (tailEnd > blockEnd)
        tailEnd = blockEnd;
    // Source and target overlap, hence memmove. The end record moves along with the others, so the
    // block stays terminated.
    if (tail < tailEnd)
        std::memmove(rec + scanParameterUnit, tail, static_cast<size_t>(tailEnd - tail));
    // Clears the units freed behind the moved end record, so that no stale copy of a record stays
    // there. The block keeps its size; only its used part shrinks.
    if (gap > 0)
        std::memset(tailEnd - gap, 0, static_cast<size_t>(gap));
    // Only records behind this one have moved. The entry being rewritten keeps its place, so its
    // own pointer must not be shifted.
    for (auto& entry : map)
        if (entry.second.record > rec)
            entry.second.record -= gap;
    // This is a reference to the scan's own end index, which must follow the move before the
    // numeric write below uses it.
    endIndex -= units - 1;

    // The entry owns its text as a heap array. Clearing the pointer after the release keeps it
    // from being freed or read again.
    delete[] p.text;
    p.text = nullptr;
    std::memset(p.value.bytes, 0, sizeof p.value.bytes);
    p.kind = ScanParameter::NoValue;
    // The record now holds one unit; write it through the numeric path.
    rec[2] = static_cast<unsigned char>(kind);
    rec[3] = 0;
    // Record and map entry must name the same kind before the value is written.
    p.kind = static_cast<std::uint8_t>(kind);
    return setNumericParameter(block, size, map, endIndex, id, kind, intValue, doubleValue);
}

} // namespace

bool ScanFile::setParamInt(int id, std::int32_t value)
{
    if (!parameterBlock)
        return false;
    bool done;
    // A text parameter occupies several units and needs its character units removed first; other
    // kinds, and ids not yet present, take the plain numeric setter.
    const auto it = parameters.find(id);
    if (it != parameters.end() && it->second.kind == ScanParameter::Text)
        done = rewriteTextAsNumeric(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, it->second,
                                    id, ScanParameter::Int, value, 0.0);
    else
        done = setIntParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, id, value);
    // Only a successful change counts: updateInPlace writes nothing to the file while this flag is
    // false.
    if (done)
        modified = true;
    return done;
}

bool ScanFile::setParamDouble(int id, double value)
{
    if (!parameterBlock)
        return false;
    bool done;
    const auto it = parameters.find(id);
    // The same choice of route as in setParamInt, made by the kind now stored and not by the kind
    // of the new value.
    if (it != parameters.end() && it->second.kind == ScanParameter::Text)
        done = rewriteTextAsNumeric(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, it->second,
                                    id, ScanParameter::Double, 0, value);
    else
        done = setDoubleParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, id, value);
    if (done)
        modified = true;
    return done;
}

// ---- values derived from parameters ----

double ScanFile::lookupElevationOffset() const
{
    // Parameter 15100 holds the number of table values, and three consecutive ids from 15101 on
    // make one entry: velocity, sample rate, offset. A count of 6 means two entries; an incomplete
    // last one is dropped by the division.
    const int n = getParamInt(15100, 0);
    int sampleRate = 0;
    // Parameter ids are 16-bit: a damaged table size cannot reach further.
    for (int k = 0; k < n / 3 && 15102 + 3 * k < 32767; ++k) {
        // The id of the entry's sample rate, with the velocity just before it and the offset just
        // after. For k = 1 they are 15105, 15104 and 15106.
        const int c = 15102 + 3 * k;
        // Velocities are floating-point values and match within 0.001; the sample rate is compared
        // exactly, as an integer.
        if (std::abs(getParamDouble(c - 1, 0.0) - elevationVelocity) < 0.001) {
            const int kind = getParamKind(c);
            if (kind == ScanParameter::Int)
                sampleRate = getParamInt(c, 0);
            else if (kind == ScanParameter::Double)
                sampleRate = static_cast<int>(getParamDouble(c, 0.0));
            // The first entry that fits both values wins. The factor is 180/pi, so a stored 0.1
            // radian is returned as about 5.73 degrees; without a fitting entry the answer is 0.
            if (sampleRate == filterBank)
                return getParamDouble(c + 1, 0.0) * 57.29577951308232;
        }
    }
    return 0.0;
}

// Maps an image pixel to the raw scan, where image columns from q on share raw columns with the
// first q but run the other way from the middle row. With p2 = 2000, q = 1000, h = 3 and row 5,
// column 10 gives raw column 10, row 991, and column 1010 gives raw column 10, row 1002.
bool ScanFile::imageToRawPixel(int column, int row, int& rawColumn, int& rawRow) const
{
    const int p2 = getParamInt(2, 0);
    const int p4 = getParamInt(4, 0);
    // Rounds down to a multiple of 4, so 1003 becomes 1000 and anything from 0 to 3 becomes 0,
    // which is refused below.
    const int q = p4 / 4 * 4;
    const double rowStep = rowSubsample * static_cast<double>(elevationStepDeg);
    // Without a raw line length or a row step the header cannot place the
    // pixel: say so rather than divide by zero.
    if (q <= 0 || rowStep == 0.0) {
        rawColumn = -1;
        rawRow = -1;
        return false;
    }
    // The elevation offset in whole rows; the cast cuts the fraction off towards zero.
    const int h = static_cast<int>(elevationOffset / rowStep);
    rawColumn = column % q;
    rawRow = column < q ? p2 / 2 - h - row - 1 : p2 / 2 + row - h;
    return true;
}

// ---- parameter names ----

bool ScanFile::readIniTable(bool fromHome)
{
    std::string folder;
    if (fromHome) {
        // An unset and an empty HOME are treated alike: both fall back to the platform's own
        // answer.
        const char* home = std::getenv("HOME");
        folder = home && *home ? std::string(home) : orv::platform::userHomeFolder();
    } else {
        folder = iniDirectory;
    }
    std::string path = folder + "/qjs.ini";
    if (!folder.empty()) {
        path = orv::platform::joinPath(folder, "qjs.ini");
        // The file may come from a machine that does not mind the case of names.
        const std::string found = orv::platform::findInFolderIgnoringCase(folder, "qjs.ini");
        if (!found.empty())
            path = found;
    }

    // Binary mode leaves line ends as they are in the file, so the carriage return of a CR LF pair
    // is removed by hand below.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        status = ScanCannotOpen;
        scanFileMessage(formatMessage("Could not open file '%s' ", path.c_str()), MessageError);
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> fields = splitIniLine(line);
        if (fields.size() < 3)
            continue;
        // atoi gives 0 for text that is not a number, so a heading with three or more fields is
        // filed under key 0.
        const int key = std::atoi(fields[0].c_str());
        // The row 7,rate,Line rate,Hz is stored as 7, Hz, an empty slot and Line rate; the second
        // field is not kept. emplace does not overwrite, so the first row for a key stays,
        // including one from an earlier read.
        iniTable.emplace(key, std::array<std::string, 4> {fields[0], fields.size() > 3 ? fields[3] : " ",
                                                          std::string(), fields[2]});
    }
    return true;
}

bool ScanFile::showParameters(std::map<int, std::array<std::string, 4>>& table)
{
    // When the names cannot be read, the caller's table is left as it was.
    if (!readIniTable(false))
        return false;
    for (auto& entry : parameters) {
        const auto row = iniTable.find(entry.first);
        // A parameter without a row keeps the texts it already had and still appears in the table
        // built below.
        if (row == iniTable.end())
            continue;
        ScanParameter& p = entry.second;
        p.auxText[0] = row->second[0];
        p.auxText[1] = row->second[1];
        p.auxText[2] = parameterValueText(p);
        p.auxText[3] = row->second[3];
    }
    table.clear();
    for (const auto& entry : parameters) {
        const ScanParameter& p = entry.second;
        table[entry.first] = {p.auxText[0], p.auxText[1], p.auxText[2], p.auxText[3]};
    }
    return true;
}

// ---- targets ----

Target* ScanFile::addTargetToMap(TargetMap& map, const Target& target)
{
    // Checked before the name, so a full map also turns down a target that would only replace
    // another.
    if (map.size() > static_cast<size_t>(MaxTargets - 1))
        return nullptr;
    auto inserted = map.insert(target);
    if (inserted.second) {
        // The stored copy, not the caller's target, is told which map holds it, and the returned
        // pointer leads to that copy.
        inserted.first->second.ownerMap = &map;
        modified = true;
        return &inserted.first->second;
    }
    const std::string question = "A Target of name \"" + target.name + "\" already exists\n"
        + "      Do you want to replace it?";
    // Any answer but 1 leaves the map and the modified flag untouched and returns null, the same
    // result as for a full map.
    if (scanFileMessage(question.c_str(), MessageQuestion) != 1)
        return nullptr;
    // The target handed in may be the stored one itself: keep a copy
    // before the old entry goes.
    const Target replacement(target);
    // The old entry ends here, so pointers to it handed out earlier, by copyTargets for instance,
    // must not be used any more.
    map.erase(replacement.name);
    inserted = map.insert(replacement);
    if (!inserted.second)
        return nullptr;
    inserted.first->second.ownerMap = &map;
    modified = true;
    return &inserted.first->second;
}

// Names and the MaxTargets limit apply to each map separately: the same name may stand once in
// both.
Target* ScanFile::addTarget(const Target& target, bool toSecond)
{
    return addTargetToMap(toSecond ? secondTargets : targets, target);
}

Target* ScanFile::findTargetByName(const std::string& name)
{
    return targets.findTarget(name);
}

Target* ScanFile::findSecondTargetByName(const std::string& name)
{
    return secondTargets.findTarget(name);
}

// Looks for two targets whose names agree up to the first dot: "T1.a" and "T1.b" give the base
// "T1". A name without a dot takes no part, so "T1" does not clash with "T1.a". Without a pair the
// base is cleared.
bool ScanFile::findDuplicateTargetName(std::string& base)
{
    for (auto i = targets.begin(); i != targets.end(); ++i) {
        const size_t dot = i->first.find('.');
        if (dot == std::string::npos)
            continue;
        const std::string candidate = i->first.substr(0, dot);
        for (auto j = targets.begin(); j != targets.end(); ++j) {
            if (j == i)
                continue;
            const size_t otherDot = j->first.find('.');
            if (otherDot != std::string::npos && j->first.compare(0, otherDot, candidate) == 0
                && otherDot == candidate.size()) {
                base = candidate;
                return true;
            }
        }
    }
    base.clear();
    return false;
}

// Appends to the list without emptying it. The pointers lead to the stored targets, so changes
// through them reach the scan, and they hold only while the entries stay in the map.
void ScanFile::copyTargets(std::list<Target*>& list)
{
    for (auto& entry : targets)
        list.push_back(&entry.second);
}

void ScanFile::copyExtraTargets(std::list<Target*>& list)
{
    for (auto& entry : extraTargets)
        list.push_back(&entry.second);
}

void ScanFile::printTargets()
{
    for (const auto& entry : targets)
        entry.second.print();
}

void ScanFile::printHeaderSummary()
{
    std::string modelName;
    getScannerModelName(modelName);
    std::cout << "\n";
    std::cout << "   Scanner Type:      " << modelName << "\n";
    std::cout << "   Scanner Serial No: " << scannerID << "\n";
    std::cout << "   QJC Version No.    " << qjcVersionNumber << "\n";
    if (!targets.empty())
        std::cout << "   Target List:       Contains " << targets.size() << " targets " << "\n";
    else
        std::cout << "   Target List:       Empty" << "\n";
    // Sends the summary out before the targets print their own lines.
    std::cout << std::flush;
    printTargets();
}

// Returns the pointers held in the mask list, not copies, in list order. Nodes without an item are
// skipped, and the result is empty when no mask has the type.
std::vector<ImageMask*> ScanFile::getMasksOfType(int type)
{
    std::vector<ImageMask*> found;
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        if (node->item && node->item->getType() == type)
            found.push_back(node->item);
    return found;
}
