// Pixels, directions and targets of a scanner scan: the object's own
// spherical point of a pixel, the pixel of a direction, target location and
// matching, pixel angles for the bubble views, point gathering and the local
// plane round a pixel, and the operations on the scan's target lists.
#include "scanfiles/ScannerScan.h"

#include "math/MatFunctions.h"
#include "math/PrincipalAxes.h"

#include <cmath>
#include <iostream>
#include <new>

namespace {

// A truncation that never converts a value an int cannot hold.
int truncToInt(double v)
{
    // NaN has to be caught first: it would fail both comparisons below and reach the cast.
    // Infinities also give 0, not the int limits.
    if (!std::isfinite(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}
} // namespace

// Prints the 25 ranges that averageRangeAt sums.
bool scannerScanDebug = false;

// Turns a pixel into a point from its range, the azimuth count of its column's line record and an
// elevation derived from its row. Without range data it returns true and leaves out untouched.
// Without a line record it returns false but still fills out, using azimuth 0.
bool ScannerScan::computePoint(int column, int row, Vector3f& out)
{
    if (column < 0 || row < 0 || column >= range.lineCount || row >= range.lineLength)
        return false;
    if (!hasRangeFlag)
        return true;
    double r = getRange(column, row);
    // The offset is added here only while the stored ranges do not contain it yet; adding it
    // regardless would count it twice.
    if (!rangeOffsetApplied)
        r += rangeOffsetAt(column);
    bool result = true;
    float f = 0.0f;
    if (const LineInfo* record = lineInfoAt(column))
        f = static_cast<float>(record->value[3]) / static_cast<float>(azimuthCountsPerTurn);
    else
        result = false;
    const int h = elevationCountsPerTurn / 2;
    // Rows count down from the zenith in the first half of the columns and on past it in the
    // second. With 36000 counts per turn and a rowSubsample of 10, h is 18000; row 900 gives 8999
    // in the first half, just below the horizon, and 27000 in the second, an elevation of pi. The
    // cosine is then -1, which puts the point opposite the line's azimuth.
    const int l = column < range.lineCount / 2 ? h - row * rowSubsample - 1 : h + row * rowSubsample;
    const float elevation = static_cast<float>(l) / static_cast<float>(h) * static_cast<float>(M_PI)
        - static_cast<float>(M_PI / 2.0);
    const float azimuth = static_cast<float>((2 * M_PI)) * f;
    out.x = static_cast<float>(r * std::cos(elevation) * std::sin(azimuth));
    out.y = static_cast<float>(r * std::cos(elevation) * std::cos(azimuth));
    out.z = static_cast<float>(r * std::sin(elevation));
    return result;
}

// Finds the pixel looking along a direction, which need not have unit length. It returns true in
// every case and corrects only a negative column: a column past the width or a row outside the
// image is passed back as computed, so a caller that indexes with them must check the bounds.
bool ScannerScan::directionToPixel(const Vector3d& direction, int& column, int& row)
{
    const bool narrow = isNarrowHalf();
    double e0 = 0.0;
    bool back = false;
    if (narrow) {
        double azimuth0 = 0.0;
        pixelToAngles(0.0f, 0.0f, e0, azimuth0);
        // The elevation of the first pixel tells which side a narrow scan covers. It is folded
        // into a zenith offset for the rows, and back later shifts both azimuth limits by pi.
        back = e0 >= M_PI;
        e0 = e0 < M_PI ? M_PI - e0 : e0 - M_PI;
    }
    Vector3d d = direction;
    const double len = ::length(d);
    if (len != 0.0)
        d = d * (1.0 / len);
    // Rounding can push a unit vector's z a hair beyond 1.
    const double cosZenith = std::max(-1.0, std::min(1.0, d.z));
    const double zenith = std::acos(cosZenith);
    const double a = (narrow ? zenith - e0 : zenith) * 180.0 / M_PI;
    const double rowStep = elevationStepDeg;
    // Truncates twice, first to a full resolution row and then to a subsampled one: 45.3 degrees
    // at a step of 0.5 gives 90.6, so 90, and a rowSubsample of 4 gives 22.5, so row 22. A zero
    // step or subsample gives row 0 instead of a division by zero.
    row = (rowStep != 0.0 && rowSubsample != 0) ? truncToInt(static_cast<double>(truncToInt(a / rowStep)) / rowSubsample)
                                                 : 0;

    const int half = width / 2;
    const double A = azimuthCountsPerTurn;
    double u = (2 * M_PI) * pixelToAzimuthCount(0.0f, 0.0f) / A;
    while (u > M_PI)
        u -= (2 * M_PI);
    double v = (2 * M_PI) * pixelToAzimuthCount(static_cast<float>(narrow ? width - 1 : half - 1), 0.0f) / A;
    if (narrow && back) {
        u += M_PI;
        v += M_PI;
    }
    // The arguments are x, then y, because azimuth runs from the y axis towards x, as in
    // computePoint.
    double az = std::atan2(d.x, d.y);
    if (az < 0.0)
        az += (2 * M_PI);
    // An azimuth between u and v falls in the first half; any other is taken half a turn back and
    // placed in the second. With u = 0, v = pi and half = 1000, an azimuth of pi/2 gives column
    // 500, and 3 pi/2 gives (0.5 + 1) * 1000 = 1500.
    const double span = v - u;
    if (span == 0.0)
        column = 0;
    else if (u < az && az < v)
        column = truncToInt((narrow ? width : half) * (az - u) / span);
    else
        column = truncToInt(((az - M_PI - u) / span + 1.0) * half);
    if (column < 0)
        column = 0;
    return true;
}

// Needs only the target's position. The pixel must be set first, since both counts are then
// computed from that whole pixel and not from the exact direction.
bool ScannerScan::locateTarget(Target& target)
{
    int column = 0;
    int row = 0;
    directionToPixel(Vector3d(target.position), column, row);
    target.pixelX = static_cast<float>(column);
    target.pixelY = static_cast<float>(row);
    target.elevation = rowToElevationCount(target.pixelX, target.pixelY);
    target.azimuth = pixelToAzimuthCount(target.pixelX, target.pixelY);
    return true;
}

// With a margin of 2, columns 2 to width - 3 pass, which leaves room for the 5 x 5 block that
// averageRangeAt reads.
bool ScannerScan::isNearBorder(int column, int row, int margin) const
{
    return column < margin || row < margin || column > width - 1 - margin || row > height - 1 - margin;
}

// Checks that the scan really measured something at the target's distance: the mean of the 5 x 5
// ranges round its pixel must lie strictly within tolerance of that distance. For 10 and 0.05, the
// mean has to fall between 9.95 and 10.05. Values enter the mean just as getRange returns them,
// without a validity test.
bool ScannerScan::averageRangeAt(const Target& target, float tolerance)
{
    const int c = truncToInt(target.pixelX);
    const int r = truncToInt(target.pixelY);
    if (isNearBorder(c, r, 2))
        return false;
    double sum = 0.0;
    for (int i = c - 2; i <= c + 2; ++i)
        for (int j = r - 2; j <= r + 2; ++j) {
            const double value = getRange(i, j);
            if (scannerScanDebug)
                std::cout << i << " " << j << " " << value << "\n";
            sum += value;
        }
    double mean = sum / 25.0;
    // One offset, that of the centre column, corrects the whole block.
    if (!rangeOffsetApplied)
        mean += rangeOffsetAt(c);
    const double d = target.distanceFromOrigin();
    return d - tolerance < mean && mean < d + tolerance;
}

// Replaces target with a stored one lying closer than maxDistance to its pixel, but keeps the
// truncated pixel that was asked for. A stored target of the same name wins if it is near enough;
// otherwise the nearest one is taken. On failure target stays unchanged.
bool ScannerScan::matchTargetNearPixel(int maxDistance, Target& target)
{
    const int x = truncToInt(target.pixelX);
    const int y = truncToInt(target.pixelY);
    auto distance = [x, y](const Target& stored) {
        return std::hypot(static_cast<double>(stored.pixelX) - x, static_cast<double>(stored.pixelY) - y);
    };
    auto take = [&target, x, y](const Target& stored) {
        target = stored;
        target.pixelX = static_cast<float>(x);
        target.pixelY = static_cast<float>(y);
    };
    if (!target.name.empty()) {
        for (TargetMap* map : {&targets, &extraTargets}) {
            const Target* stored = map->findTarget(target.name);
            if (stored && distance(*stored) < maxDistance) {
                take(*stored);
                return true;
            }
        }
    }
    double best = maxDistance;
    // The extra list is searched only when the main list has no hit: with a limit of 5, a main
    // target 4 pixels away is preferred to an extra one 1 pixel away.
    for (TargetMap* map : {&targets, &extraTargets}) {
        bool found = false;
        for (const auto& entry : *map) {
            const double d = distance(entry.second);
            if (d < best) {
                take(entry.second);
                best = d;
                found = true;
            }
        }
        if (found)
            return true;
    }
    return false;
}

bool ScannerScan::findNearbyTarget(int maxDistance, Target& target)
{
    return matchTargetNearPixel(maxDistance, target);
}

// Returns true for sensor models other than 1005 as well, but then leaves the outputs untouched,
// so callers should initialise them.
bool ScannerScan::getPixelGeometry(int column, int row, Vector3f& point, Vector3f& pointAt10m, double& elevation,
                                   double& rawElevation, double& azimuth, double& rawAzimuth, double& rangeOut,
                                   int& elevationCount)
{
    if (column < 0 || row < 0 || column >= intensity.lineCount || row >= intensity.lineLength)
        return false;
    if (sensorModel != 1005)
        return true;
    pixelToAngles(static_cast<float>(column), static_cast<float>(row), rawElevation, rawAzimuth);
    rangeOut = getRange(column, row);
    double x = 0, y = 0, z = 0;
    // The calibrated angles depend on the distance passed in, so they are computed twice: here for
    // a nominal distance of 10 and below for the measured range. The elevation and azimuth handed
    // back belong to the nominal distance.
    calibratedAngles(rawAzimuth, rawElevation, 10.0, azimuth, elevation);
    sphericalToCartesian(elevation, azimuth, 10.0, x, y, z);
    pointAt10m = Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    double measuredAzimuth = 0, measuredElevation = 0;
    calibratedAngles(rawAzimuth, rawElevation, rangeOut, measuredAzimuth, measuredElevation);
    sphericalToCartesian(measuredElevation, measuredAzimuth, rangeOut, x, y, z);
    point = Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    elevationCountAt(column, row, elevationCount);
    return true;
}

// Gives the scan's angular range in radians and the pair of values that the azimuth-to-column
// helpers derive from it. Angles are handled in degrees until start and end are set.
void ScannerScan::getAngularExtent(bool includeBack, float& start, float& end, int& first, int& second,
                                   int& columns)
{
    double s = getColumnAngle(0);
    columns = width / 2;
    double e = getColumnAngle(width / 2 - 1);
    if (singleRevolution > 0) {
        columns = width;
        // A scan that passes 0 degrees ends at a smaller angle than it starts: from 350 to 340 the
        // span is -10, which becomes 350, so the end is 700 and stays above the start.
        double span = getColumnAngle(width - 1) - s;
        if (span < 0.0)
            span += 360.0;
        e = s + span;
    }
    if (e - s < 0.001) {
        s = 0.0;
        e = getParamDouble(40, 180.0) * static_cast<double>(lineInfo.size());
    }
    // For a wide image over a small angle, first is set to -999999 and start, end and second are
    // not written. Callers must test first before using them.
    if (width > 10001 && e - s < 45.0) {
        first = -999999;
        return;
    }
    start = static_cast<float>(s * M_PI / 180.0);
    end = static_cast<float>(e * M_PI / 180.0);
    // A single revolution passes its real end angle, while the other cases pass half a turn from
    // the start. The wide form needs includeBack and an extent above three quarters of a turn, so
    // 300 degrees qualifies and 200 does not.
    if (singleRevolution > 0)
        azimuthRangeToColumnsSingle(s, e, first, second);
    else if (includeBack && end - start > 4.71238898038469)
        azimuthRangeToColumnsWide(s, s + 180.0, first, second);
    else
        azimuthRangeToColumns(s, s + 180.0, first, second);
}

float ScannerScan::backHalfColumnOffset()
{
    if (hasXYZFlag)
        return -1.0f;
    const int n = static_cast<int>(lineInfo.size() / 2);
    const double span = getHorizontalSpan();
    // Written as a negated comparison so that a NaN span is refused along with zero and negative
    // ones.
    if (!(span > 0.0) || rowSubsample <= 0)
        return -1.0f;
    const double k = n / span;
    const double d0 = getColumnAngle(0);
    const double d1 = getColumnAngle(n - 1);
    if (d1 - d0 < 180.0 || sensorModel != 1005)
        return -1.0f;
    const int j = azimuthCountsPerTurn / rowSubsample / 2;
    std::cout << j << "\n";
    return static_cast<float>(((d1 - d0) - (getColumnAngle(j) - d0)) * k);
}

// Lists the 8n offsets of the square ring at distance n, each once. The two vertical sides own the
// corners, so the horizontal ones stop one short: n = 1 gives 3 + 1 + 3 + 1 = 8. For n below 1 the
// list is left empty.
void ScannerScan::squareRingOffsets(int n, std::vector<std::pair<int, int>>& offsets)
{
    offsets.clear();
    if (n < 1)
        return;
    offsets.reserve(static_cast<size_t>(8) * n);
    for (int dy = n; dy >= -n; --dy)
        offsets.emplace_back(n, dy);
    for (int dx = n - 1; dx >= -n + 1; --dx)
        offsets.emplace_back(dx, -n);
    for (int dy = -n; dy <= n; ++dy)
        offsets.emplace_back(-n, dy);
    for (int dx = -n + 1; dx <= n - 1; ++dx)
        offsets.emplace_back(dx, n);
}

// Appends the valid points closer than maxDistance to the seed pixel's point, ring by ring. The
// list is not cleared and the seed's own point is not added. The search ends at the first ring
// that adds nothing, so points beyond a gap are missed; rings wholly outside the image add none,
// which guarantees an end.
bool ScannerScan::gatherPointsAroundPixel(int column, int row, std::vector<Vector3d>& points, double maxDistance)
{
    Vector3d seed(0, 0, 0);
    getPoint(column, row, seed);
    std::vector<std::pair<int, int>> ring;
    for (int n = 1;; ++n) {
        squareRingOffsets(n, ring);
        bool added = false;
        for (const auto& offset : ring) {
            const int c = column + offset.first;
            const int r = row + offset.second;
            if (c < 0 || r < 0 || c >= width || r >= height)
                continue;
            if (!isPixelValid(r, c))
                continue;
            Vector3d p(0, 0, 0);
            getPoint(c, r, p);
            if (::length(p - seed) < maxDistance) {
                points.push_back(p);
                added = true;
            }
        }
        if (!added)
            break;
    }
    return true;
}

// Fits a plane in two passes: a rough one from the points within half the radius, then a final one
// from those within the full radius that lie close to the rough plane. With too few points it
// still returns true, with a zero normal and distance, so callers must test the normal. False
// means that memory ran out. Either output pointer may be null.
bool ScannerScan::fitLocalPlane(int column, int row, Vector3d* normalOut, double* distanceOut, double radius)
{
    try {
        std::vector<Vector3d> near;
        gatherPointsAroundPixel(column, row, near, radius / 2.0);
        Vector3d normal(0, 0, 0);
        double distance = 0.0;
        if (near.size() >= 3) {
            PrincipalAxes first(static_cast<int>(near.size()), near.data(), 1);
            double covariance[9];
            double axes[9];
            first.computeCovariance(covariance);
            first.axes(axes);
            const Vector3d mean = first.getMean();
            // The last three axis values serve as the rough plane's normal, the direction in which
            // the points spread least.
            const Vector3d least(axes[6], axes[7], axes[8]);

            std::vector<Vector3d> wide;
            gatherPointsAroundPixel(column, row, wide, radius);
            std::vector<Vector3d> kept;
            kept.reserve(wide.size());
            for (const Vector3d& q : wide) {
                const Vector3d centred = q - mean;
                // A point 0.02 off the rough plane is kept and one 0.05 off is dropped, which
                // stops neighbouring surfaces from tilting the final fit.
                if (std::fabs(dot(least, centred)) < 0.03)
                    kept.push_back(centred);
            }
            if (kept.size() >= 3) {
                PrincipalAxes second(static_cast<int>(kept.size()), kept.data(), 1);
                second.computeCovariance(covariance);
                second.axes(axes);
                normal = unit(Vector3d(axes[6], axes[7], axes[8]));
                // The kept points were stored relative to the first mean, so it is added back to
                // get a point on the plane in scan coordinates. The distance is then the plane's
                // signed distance from the origin along the normal.
                const Vector3d point = mean + second.getMean();
                distance = dot(normal, point);
            }
        }
        if (normalOut)
            *normalOut = normal;
        if (distanceOut)
            *distanceOut = distance;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ---- target lists ----

void ScannerScan::removeTarget(const std::string& name)
{
    targets.erase(name);
}

bool ScannerScan::insertTarget(const Target& target)
{
    targets.insert(target);
    return false;
}

void ScannerScan::renameTarget(const std::string& name, const std::string& newName)
{
    Target* target = targets.findTarget(name);
    if (!target)
        return;
    // The new name has to be in place before the rekeying call, which takes no argument and so can
    // learn it only from the target.
    target->name = newName;
    target->rekeyRenamedTarget();
}

void ScannerScan::markTarget(const std::string& name)
{
    if (Target* target = targets.findTarget(name))
        target->mark = true;
}

// A name missing from the main list is ignored; nothing is inserted.
void ScannerScan::updateTarget(const std::string& name, const Target& target)
{
    if (Target* stored = targets.findTarget(name))
        *stored = target;
}

// Adds to out without clearing it first.
void ScannerScan::copyTargetsInto(TargetMap& out)
{
    for (const auto& entry : targets)
        out.insert(entry.second);
}

// Adds transformed copies of the registration targets whose names are not yet in known. The scan's
// own targets keep their scan coordinates.
bool ScannerScan::transformTargetsInto(const TargetMap& known, TargetMap& out, const double* scanToWorld)
{
    for (const auto& entry : targets) {
        const Target& target = entry.second;
        if (!target.useForRegistration || known.contains(target.name))
            continue;
        Target copy(target);
        copy.position = transformPoint(copy.position, scanToWorld);
        // The orientation goes through the whole affine part, translation
        // included, as the registration code expects it.
        if (copy.hasOrientation)
            copy.orientation = transformPoint(copy.orientation, scanToWorld);
        out.insert(copy);
    }
    return false;
}

void ScannerScan::clearAllTargets()
{
    // This parameter is what isRegistered reads, so a scan stripped of its targets no longer
    // counts as registered. clearExtraTargets leaves it alone.
    setParamInt(15901, 0);
    targets.clear();
    secondTargets.clear();
    extraTargets.clear();
}

void ScannerScan::clearExtraTargets()
{
    extraTargets.clear();
}

bool ScannerScan::isRegistered()
{
    return getParamInt(15901, 0) != 0;
}

int ScannerScan::countRegistrationTargets()
{
    int count = 0;
    for (const auto& entry : targets)
        if (entry.second.useForRegistration)
            ++count;
    return count;
}

TargetMap* ScannerScan::getTargetMap()
{
    // Hands out the live list, not a copy: changes made through the pointer alter the scan, which
    // keeps ownership.
    return &targets;
}
