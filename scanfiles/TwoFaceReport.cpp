// The two-face calibration report: targets measured in both halves of a scan
// (base.1 and base.2) should give the same beam; the report lists how far
// the two beams lie apart and the statistics of the angle differences.

#include "scanfiles/CalibrationRecord.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/ScanFile.h"

#include "targets/Target.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {


// The beam's angle from straight down, measured the whole turn round.
double verticalAngle(const Vector3d& b)
{
    // The clamp keeps a z rounded slightly past 1 from turning acos into NaN. A horizontal beam
    // gives pi/2 when y is negative and 3 pi/2 when it is positive, so the two faces stay apart.
    double a = std::acos(std::clamp(-b.z, -1.0, 1.0));
    if (b.y >= 0.0)
        a = 2.0 * M_PI - a;
    return a;
}

} // namespace

std::string ScanFile::printDifferenceStatistics(const std::vector<float>& differences)
{
    std::ostringstream out;
    const int n = static_cast<int>(differences.size());
    // The variance divides by n - 1, so fewer than two differences yield an error line instead of
    // statistics.
    if (n < 2) {
        out << "Error: " << n << " items in diffList\n";
        return out.str();
    }
    float sum = 0.0f;
    for (float v : differences)
        sum += v;
    const float mean = sum / static_cast<float>(n);
    float q = 0.0f;
    for (float v : differences)
        q += (v - mean) * (v - mean);
    // The rms divides by n and the variance by n - 1. Differences of 1 and 3 have mean 2 and q =
    // 2, which gives rms 1, variance 2 and an offset of 1, half the mean.
    const float rms = std::sqrt(q / static_cast<float>(n));
    const float variance = q / static_cast<float>(n - 1);
    out << "Error " << n << " Mean " << mean << " rms " << rms << " Offset is " << mean * 0.5f << "\n";
    out << "variance " << variance << " standardDeviation " << std::sqrt(variance) << "\n";
    return out.str();
}

// Pairs the targets, turns both counts of each pair into beams and reports the gap between them.
// It changes the scan on the way: elevationOffset keeps the value chosen here, and the sensor
// model and mirror normal may be replaced as well.
std::string ScanFile::cumulativeDistanceText(bool forceCalibration)
{
    if (rawscan::has(*this, 15001))
        sensorModel = rawscan::paramInt(*this, 15001);
    // The table's elevation offset for this scan, degrees (0 without a match).
    const float saved = elevationOffset;
    // The lookup leaves its result in elevationOffset, so the value is picked up from there and
    // the member restored.
    const double t = rawscan::findElevationOffset(*this) ? elevationOffset : 0.0;
    elevationOffset = saved;

    elevationOffset = 0.0f;
    CalibrationRecord record;
    record.reset();
    const bool keyRead = record.readKeyFile(CalibrationRecord::keyFileName(scannerID).c_str());
    const double s = rowSubsample * static_cast<double>(elevationStepDeg);
    // Whole row steps are taken out of the table offset. With t = 1.2 and s = 0.5 they amount to
    // 1.0: a forced calibration subtracts that from the record's offset, while sensor model 1
    // keeps the remaining 0.2. If neither branch applies, the offset stays 0.
    if ((sensorModel != 1 && keyRead) || forceCalibration) {
        applyCalibrationRecord(record);
        if (forceCalibration && s != 0.0)
            elevationOffset = static_cast<float>(elevationOffset - s * std::trunc(t / s));
        computeMirrorNormal();
    } else if (sensorModel == 1) {
        elevationOffset = static_cast<float>(s != 0.0 ? t - s * std::trunc(t / s) : t);
    }

    std::ostringstream out;
    out << "\n";
    std::vector<float> vertical;
    std::vector<float> horizontal;
    double cumulative = 0.0;
    for (auto& entry : targets) {
        const Target& target = entry.second;
        // A pair is entered through its ".1" member only, so it is counted once: "T7.1" gives the
        // base "T7" and looks for "T7.2".
        const size_t dot = target.name.find(".1");
        if (dot == std::string::npos)
            continue;
        const std::string base = target.name.substr(0, dot);
        const Target* partner = targets.findTarget(base + ".2");
        if (!partner)
            continue;
        // The order follows the azimuth count, not the name, so first is the ".1" target only if
        // its count is below 18000.
        const Target* first = target.azimuth < 18000.0f ? &target : partner;
        const Target* second = first == &target ? partner : &target;
        const Vector3d b1 = beamPoint(first->azimuth, first->elevation, elevationOffset, 1.0);
        const Vector3d b2 = beamPoint(second->azimuth, second->elevation, elevationOffset, 1.0);
        const double a1 = verticalAngle(b1);
        const double a2 = verticalAngle(b2);
        // Dropping the sign of x folds both sides onto 0 to pi from the y axis, which makes the
        // two angles comparable.
        const double h1 = std::atan2(std::fabs(b1.x), b1.y);
        const double h2 = std::atan2(std::fabs(b2.x), b2.y);
        // The unit beams are stretched to length 10, so beams 0.001 radians apart show a distance
        // of about 0.01.
        const double dx = 10.0 * b1.x - 10.0 * b2.x;
        const double dy = 10.0 * b1.y - 10.0 * b2.y;
        const double dz = 10.0 * b1.z - 10.0 * b2.z;
        const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        out << "Target " << base << " Distance " << d << "\n";
        cumulative += d;
        vertical.push_back(static_cast<float>(first->azimuth > 9000.0f ? a2 - a1 : a1 - a2));
        horizontal.push_back(static_cast<float>(a1 < M_PI ? h2 - h1 : h1 - h2));
    }
    out << "\nCumulative distance: " << static_cast<float>(cumulative) << "\n";
    out << printDifferenceStatistics(vertical);
    out << printDifferenceStatistics(horizontal);
    return out.str();
}
