// The calibration parameter file <serial>cal.ini, the application of a
// scanner key-file record, and the two-face calibration report.

#include "scanfiles/CalibrationRecord.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/ScanFile.h"
#include "services/MessageKind.h"

#include "math/Strings.h"
#include "platform/Paths.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace {


bool isFirstSeparator(char c)
{
    return c == '"' || c == '\t' || c == ',' || c == ';' || c == '=' || c == '\n';
}

bool isLaterSeparator(char c)
{
    return c == '"' || c == '\t' || c == ',';
}

// The tokens of one line (without its line end) of the calibration
// parameter file: the first ends at any of " tab , ; = and line feed, later
// ones at " tab and , only; the characters of the first set are skipped
// before every token. A first token followed by separators and nothing else
// has an empty value after it (which reads as 0), in LF and CR LF files
// alike: "5006=" sets parameter 15006 to 0.
std::vector<std::string> calIniTokens(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t firstEnd = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isFirstSeparator(line[i]))
            ++i;
        if (i >= line.size())
            break;
        const bool first = tokens.empty();
        const size_t start = i;
        while (i < line.size() && !(first ? isFirstSeparator(line[i]) : isLaterSeparator(line[i])))
            ++i;
        tokens.push_back(line.substr(start, i - start));
        if (first)
            firstEnd = i;
    }
    if (tokens.size() == 1 && firstEnd < line.size())
        tokens.emplace_back();
    return tokens;
}

} // namespace

bool ScanFile::readCalIni()
{
    const std::string name =
        orv::platform::joinPath(CalibrationRecord::homeFolder(), std::to_string(scannerID) + "cal.ini");
    std::ifstream in(name, std::ios::binary);
    if (!in.is_open()) {
        status = ScanCannotOpen;
        scanFileMessage(formatMessage(scanStatusText(ScanCannotOpen), name.c_str()), MessageError);
        return false;
    }

    std::map<int, std::pair<std::string, std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> tokens = calIniTokens(line);
        if (tokens.size() < 2)
            continue;
        int key = calibrationAtoi(tokens[0]);
        if (key >= 5000)
            key += 10000;
        rows.emplace(key, std::make_pair(tokens[0], tokens[1])); // the first line wins
    }

    for (const auto& row : rows) {
        const int id = row.first;
        auto it = parameters.find(id);
        if (it == parameters.end())
            continue; // the file never adds parameters
        if (it->second.kind == ScanParameter::Int) {
            if (id != 15100)
                rawscan::setInt(*this, id, calibrationAtoi(row.second.second));
        } else if (it->second.kind == ScanParameter::Double) {
            rawscan::setDouble(*this, id, calibrationAtof(row.second.second));
        }
    }

    setBeamDirection(Vector3d(rawscan::paramDouble(*this, 15002), rawscan::paramDouble(*this, 15003),
                              rawscan::paramDouble(*this, 15004)));
    mirrorCorrectionAngle = static_cast<float>(rawscan::paramDouble(*this, 15005));
    setRangeToReference(rawscan::paramDouble(*this, 15006));
    rangeOffsetBase = static_cast<float>(rawscan::paramDouble(*this, 425) * 0.001);
    rangeOffsetZero = static_cast<float>(rawscan::paramDouble(*this, 410) * 0.001);
    rangeOffset = static_cast<float>(rawscan::paramDouble(*this, 425) * 0.001
                                     - rawscan::paramDouble(*this, 410) * 0.001);
    if (!rawscan::findElevationOffset(*this))
        elevationOffset = 0.0f;
    for (int k = 0; k < 4; ++k)
        calibrationFloats[k] = static_cast<float>(rawscan::paramDouble(*this, 15007 + k));
    setElevationEncoderGain(rawscan::paramDouble(*this, 15011));
    return true;
}

void ScanFile::applyCalibrationRecord(const CalibrationRecord& record)
{
    elevationOffset = static_cast<float>(record.elevationOffsetFor(filterBank, elevationVelocity) * 180.0 / M_PI);
    setBeamDirection(Vector3d(record.values[0], record.values[1], record.values[2]));
    mirrorCorrectionAngle = static_cast<float>(record.values[CalibrationRecord::MirrorCorrection]);
    setMirrorCorrectionAngle(record.values[CalibrationRecord::MirrorCorrection]);
    rangeToReference = record.values[CalibrationRecord::CotanCorrection];
    azimuthEncoderGain = record.values[CalibrationRecord::AzimuthEncoderGain];
    azimuthEncoderPhase = record.values[CalibrationRecord::AzimuthEncoderPhase];
    elevationWobbleGain = record.values[CalibrationRecord::ElevationEncoderGain];
    elevationWobblePhase = record.values[CalibrationRecord::ElevationEncoderPhase];
}
