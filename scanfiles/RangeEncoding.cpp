// The range encodings of the scanner models and the pixel providers built on
// them: pixel to metres, pixel to 3D point and pixel to 16-bit intensity,
// the calibrated angle model and the range correction of intensities.
//
// Stored range layers hold 16-bit values: 1 mm steps, or a coarse layer of
// 3.2 mm or 1.6 mm steps with a fine layer of 0.2 mm or 0.1 mm steps. Ranges
// beyond 65.535 m come from consecutive wrap masks, 65.536 m each.
#include "scanfiles/ScanFile.h"

#include "scanfiles/RangeCurve.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// One full turn of a 16-bit millimetre counter: a stored 1000 with one wrap bit set means 1 m +
// 65.536 m = 66.536 m.
constexpr double kWrapMetres = 65.536;
constexpr int kDefaultTableSize = 800;

double fraction(double x)
{
    // The sign is kept, so -1.25 gives -0.25 and not 0.75.
    return x - std::trunc(x);
}

// The default weights of intensities by range, 0.1 m apart from 0 m: they
// fall steeply over the first half metre, reach their minimum at 4.7 m and
// then rise, linearly from 25.3 m on.
const std::array<float, kDefaultTableSize>& defaultIntensityTable()
{
    // Built by the first call and shared afterwards; callers get a reference to the one table.
    static const std::array<float, kDefaultTableSize> table = [] {
        std::array<float, kDefaultTableSize> t {};
        const float head[6] = {25.0f, 23.0f, 21.0f, 19.8619f, 15.9847f, 12.1076f};
        for (int i = 0; i < 6; ++i)
            t[i] = head[i];
        const double minimum = 1.01474, at10m = 1.68499, at20m = 4.4722, at253 = 6.68126;
        // Falling half of a parabola with its vertex at entry 47. u would be 1 at entry 5, so the
        // piece continues from the last head value: entry 6 is about 11.59 after 12.11.
        for (int i = 6; i <= 47; ++i) {
            const double u = (47.0 - i) / 42.0;
            t[i] = static_cast<float>(minimum + (12.1076 - minimum) * u * u);
        }
        // Rising half from the same vertex; u reaches 1 at entry 100, which makes that entry
        // exactly at10m, where the next piece starts.
        for (int i = 48; i <= 100; ++i) {
            const double u = (i - 47.0) / 53.0;
            t[i] = static_cast<float>(minimum + (at10m - minimum) * u * u);
        }
        for (int i = 101; i <= 200; ++i)
            t[i] = static_cast<float>(at10m + (at20m - at10m) * (i - 100) / 100.0);
        for (int i = 201; i <= 253; ++i)
            t[i] = static_cast<float>(at20m + (at253 - at20m) * (i - 200) / 53.0);
        // The slope is set so that the last entry, 799, comes out as 27.436. It is about 0.038 per
        // 0.1 m.
        const double slope = (27.436 - at253) / (799 - 253);
        for (int i = 254; i < kDefaultTableSize; ++i)
            t[i] = static_cast<float>(at253 + slope * (i - 253));
        return t;
    }();
    return table;
}

// A header value read as a number whichever numeric kind it was stored as.
double numericParameter(const ScanFile& scan, int id, double fallback)
{
    switch (scan.getParamKind(id)) {
    case ScanParameter::Int:
        return scan.getParamInt(id, 0);
    case ScanParameter::Double:
        return scan.getParamDouble(id, fallback);
    default:
        return fallback;
    }
}

int clampToInt(double v)
{
    // The comparisons come before the cast because casting a double outside the range of int is
    // undefined. 1e12 gives INT_MAX, -3.5 gives 0 and 7.9 gives 7.
    if (!(v < static_cast<double>(INT_MAX)))
        return INT_MAX; // also NaN: an unbounded extent
    if (v < 0.0)
        return 0;
    return static_cast<int>(v);
}

// Widest range a correction curve is sampled for, in km: keeps a damaged
// header from asking for an absurd table.
constexpr int kMaxCorrectionKm = 1000;

} // namespace

// ---- selection ----

bool ScanFile::selectRangeEncoding(int model)
{
    // Cleared first, so that an unknown model, or model 2 without its layers, leaves no provider
    // of an earlier selection behind.
    pointProvider = nullptr;
    rangeProvider = nullptr;
    intensityProvider = nullptr;
    intensity.encoding = model;
    // The result does not tell whether providers were installed: models 0 and 1 install all three
    // and return false. True comes from model -1, and from model 2 once a correction curve exists.
    switch (model) {
    case -1:
        modelAngleScale = static_cast<float>(numericParameter(*this, 15910, 1.0));
        modelAzimuthScale = static_cast<float>(numericParameter(*this, 15911, 0.005));
        modelElevationScale = static_cast<float>(numericParameter(*this, 15912, 0.005));
        pointProvider = &ScanFile::encoderAnglePoint;
        rangeProvider = &ScanFile::coarseFineRange;
        intensityProvider = &ScanFile::plainIntensity;
        buildIntensityCorrection();
        return true;
    case 0:
        pointProvider = &ScanFile::mirrorModelPoint;
        rangeProvider = &ScanFile::millimetreRange;
        intensityProvider = &ScanFile::rangeScaledIntensity;
        return false;
    case 1:
        pointProvider = &ScanFile::calibratedPoint;
        rangeProvider = hasFineRange ? &ScanFile::coarseFineRange16 : &ScanFile::wrappedRange;
        intensityProvider = &ScanFile::correctedIntensityModel1;
        buildIntensityCorrection();
        return false;
    case 2:
        // Model 2 needs both the coarse and the fine layer; leaving here keeps all three providers
        // null.
        if (!hasFineRange || !hasRangeFlag)
            return false;
        pointProvider = reversedAzimuth ? &ScanFile::reversedCalibratedPoint : &ScanFile::calibratedPoint;
        rangeProvider = &ScanFile::coarseFineRange;
        intensityProvider = &ScanFile::correctedIntensityModel2;
        // The providers stay installed without a curve; correctedIntensityModel2 then hands out
        // the stored value.
        return buildIntensityCorrection() != nullptr;
    default:
        return false;
    }
}

// ---- range ----

int ScanFile::rangeWrapCount(int column, int row) const
{
    // The count ends at the first mask that is null, does not cover the pixel or has its bit
    // clear. Bits 1, 1, 0, 1 therefore give 2: the last mask is not reached.
    int count = 0;
    for (size_t k = 0; k < rangeWrapMasks.size(); ++k) {
        const ImageMask* mask = rangeWrapMasks[k];
        if (!mask)
            break;
        // A mask that is listed again (a reader may add it a second time)
        // must not extend the same pixel twice.
        if (std::find(rangeWrapMasks.begin(), rangeWrapMasks.begin() + static_cast<std::ptrdiff_t>(k), mask)
            != rangeWrapMasks.begin() + static_cast<std::ptrdiff_t>(k))
            continue;
        if (row < 0 || column < 0 || row >= mask->getHeight() || column >= mask->getWidth()
            || !mask->testBit(row, column))
            break;
        ++count;
    }
    return count;
}

// Neither a lower limit nor wrap masks apply here, unlike in wrappedRange: a stored 0 stays 0
// apart from the column's offset, which is added only while rangeOffsetApplied is 0.
double ScanFile::millimetreRange(int column, int row)
{
    double r = range.get(column, row) * 0.001;
    if (rangeOffsetApplied == 0)
        r += rangeOffsetAt(column);
    return r;
}

// Sixteen fine steps make one coarse step: coarse 1000 and fine 7 give 3.2 + 0.0014 = 3.2014 m. No
// column offset is added, unlike in coarseFineRange16.
double ScanFile::coarseFineRange(int column, int row)
{
    if (getScannerModel() == -1 && !hasRangeFlag)
        return 0.0;
    return fineRange.get(column, row) * 0.0002 + range.get(column, row) * 3.2 * 0.001;
}

double ScanFile::coarseFineRange16(int column, int row)
{
    // The sum is formed in float and widened afterwards, so it carries about seven significant
    // digits; computing it in double would change the last digits of the ranges.
    const float r = fineRange.get(column, row) * 0.0001f + range.get(column, row) * 1.6f * 0.001f;
    double result = r;
    if (rangeOffsetApplied == 0)
        result += rangeOffsetAt(column);
    return result;
}

double ScanFile::wrappedRange(int column, int row)
{
    // A stored 0 counts as 1 mm. The limit applies to the stored part before the wraps are added,
    // so a stored 0 with one wrap gives 65.537 m.
    double r = std::max(range.get(column, row) * 0.001, 0.001);
    r += kWrapMetres * rangeWrapCount(column, row);
    if (rangeOffsetApplied == 0)
        r += rangeOffsetAt(column);
    return r;
}

// ---- points ----

bool ScanFile::mirrorModelPoint(float column, float row, Vector3f& out)
{
    // The pixel is found by truncation. The column's fraction survives in q as azimuth counts
    // (column 10.25 at 2 counts per column gives 0.5), while the row's fraction is dropped.
    const int i = static_cast<int>(column);
    const int j = static_cast<int>(row);
    const double q = std::fabs(azimuthCountsPerColumn) * (column - i);

    // v is the elevation step of one stored row, and s is what remains of elevationOffset after
    // whole steps: offset 1.3 with v 0.4 is 3.25 steps, so 0.25 * 0.4 = 0.1. The clipWindow term
    // is an integer quotient and adds whole steps only. A zero v leaves s at 0 and avoids the
    // division.
    const double v = rowSubsample * static_cast<double>(elevationStepDeg);
    double s = 0.0;
    if (mirrorNormalValid) {
        if (v != 0.0)
            s = v * (fraction(elevationOffset / v) + (clipWindow[0] % 4) / std::max(rowSubsample, 1));
    } else {
        if (v != 0.0)
            s = v * fraction(elevationOffset / v);
        ensureMirrorNormal();
    }
    // From here a return of true may leave out untouched, so the caller's initial value stands;
    // columnPoints zeroes its entry before asking for the point.
    if (!hasRangeFlag)
        return true;
    // Sensor model 1001 would bring corrections of its own that no file
    // carries; its scans are shown with the plain mirror model.
    if (sensorModel != 0 && sensorModel != 1 && sensorModel != 1001)
        return true;

    out = mirrorRowPoint(mirrorColumn(i, q, s), j);
    return true;
}

ScanFile::MirrorColumn ScanFile::mirrorColumn(int i, double q, double s) const
{
    MirrorColumn k;
    k.column = i;
    k.front = i < intensity.lineCount / 2 || singleRevolution > 0;
    double g = 0.0;
    // Without a line record the base azimuth stays 0. The record's value[2] shifts it by 1 minus a
    // quotient: 100 at 10 counts per column with parameter 2 at 2000 adds 1 - 0.5 = 0.5. A zero in
    // either value skips the shift, which also rules out a division by zero.
    if (const LineInfo* record = lineInfoAt(i)) {
        g = record->value[3];
        const int p2 = getParamInt(2, 0);
        if (record->value[2] != 0 && p2 != 0)
            g += 1.0 - static_cast<double>(record->value[2]) * azimuthCountsPerColumn / p2;
    }
    k.azimuth = g + q;
    double t = std::fabs(azimuthCountsPerColumn);
    if (columnDivisor >= 2)
        t /= columnDivisor;
    k.turn = t;
    k.offset = useElevationRemainder == 1 ? s : elevationOffset;
    return k;
}

Vector3f ScanFile::mirrorRowPoint(const MirrorColumn& k, int j)
{
    const double r = millimetreRange(k.column, j);
    const double E = elevationCountsPerTurn;
    // The two halves run through the mirror's turn in opposite directions from its middle. With E
    // = 8000, rowSubsample 2 and row 10, the front half gives 4000 - 20 - 1 = 3979 and the back
    // half 4000 + 20 = 4020.
    const double J = k.front ? E / 2.0 - rowSubsample * j - 1.0 : rowSubsample * j + E / 2.0;
    // The mirror's part is kept per row (a row of the front half and the
    // same row of the back half are two), the head's per column.
    const double rowAzimuth = E != 0.0 ? k.turn * J / E : 0.0;
    // Row 5 gets slot 10 in front and 11 at the back. Negative rows and rows from 2^20 on get -1,
    // which also keeps 2 * j within int.
    const int rowSlot = j >= 0 && j < (1 << 20) ? 2 * j + (k.front ? 0 : 1) : -1;
    const Vector3d p = pixelBeamPoint(rowSlot, k.column, rowAzimuth, k.azimuth, J, k.offset, r);
    return Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

void ScanFile::columnPoints(int column, const int* rows, int count, Vector3d* out, char* valid)
{
    // Validity is filled for all rows before the paths part, so both of them deliver it; it does
    // not depend on whether a point could be computed.
    for (int n = 0; n < count; ++n)
        valid[n] = ScanFile::isPixelValid(rows[n], column) ? 1 : 0;
    // The mirror model with its normal made (the first point makes it, and
    // its remainder differs): the column's part once; else pixel by pixel.
    const bool inLayer = column >= 0 && column < intensity.lineCount;
    if (pointProvider != &ScanFile::mirrorModelPoint || !mirrorNormalValid || !hasRangeFlag || !inLayer
        || (sensorModel != 0 && sensorModel != 1 && sensorModel != 1001)) {
        for (int n = 0; n < count; ++n) {
            out[n] = Vector3d();
            ScanFile::getPoint(column, rows[n], out[n]);
        }
        return;
    }
    // The same remainder as in mirrorModelPoint with a valid normal. The two formulas must stay
    // alike, or a point would depend on whether it was asked for singly or by column.
    const double v = rowSubsample * static_cast<double>(elevationStepDeg);
    double s = 0.0;
    if (v != 0.0)
        s = v * (fraction(elevationOffset / v) + (clipWindow[0] % 4) / std::max(rowSubsample, 1));
    // The difference at - column is 0 for each column a float holds exactly, which covers all up
    // to 2^24.
    const float at = static_cast<float>(column);
    const MirrorColumn k = mirrorColumn(column, std::fabs(azimuthCountsPerColumn) * (at - column), s);
    for (int n = 0; n < count; ++n) {
        const int j = rows[n];
        if (j < 0 || j >= intensity.lineLength) {
            out[n] = Vector3d();
            continue;
        }
        out[n] = Vector3d(mirrorRowPoint(k, j));
    }
}

namespace {

// The range a calibrated point is computed with.
double calibratedRange(ScanFile& scan, int i, int j)
{
    // The 1 mm limit applies before the factor 3.2, so an empty coarse value counts as 3.2 mm
    // here, whereas coarseFineRange returns 0 for it.
    if (scan.getScannerModel() == 2)
        return scan.fineRange.get(i, j) * 0.0002 + std::max(scan.range.get(i, j) * 0.001, 0.001) * 3.2;
    if (scan.rangeProvider)
        return (scan.*scan.rangeProvider)(i, j);
    return scan.getRange(i, j);
}

Vector3f cartesian(const ScanFile& scan, double elevation, double azimuth, double d)
{
    double x, y, z;
    scan.sphericalToCartesian(elevation, azimuth, d, x, y, z);
    return Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

} // namespace

// The range is needed before the angles can be corrected, because part of the correction depends
// on distance. On failure out is not written.
bool ScanFile::calibratedPoint(float column, float row, Vector3f& out)
{
    double e, a;
    if (!pixelToAngles(column, row, e, a))
        return false;
    const double d = calibratedRange(*this, static_cast<int>(column), static_cast<int>(row));
    double a2, e2;
    // Mind the argument order: calibratedAngles takes and returns the azimuth first, while
    // pixelToAngles and cartesian put the elevation first.
    calibratedAngles(a, e, d, a2, e2);
    out = cartesian(*this, e2, a2, d);
    return true;
}

bool ScanFile::reversedCalibratedPoint(float column, float row, Vector3f& out)
{
    double e, a;
    if (!pixelToAngles(column, row, e, a))
        return false;
    const int i = static_cast<int>(column);
    const double d = calibratedRange(*this, i, static_cast<int>(row));
    double a2, e2;
    // calibratedAngles picks its formulas by whether the elevation lies below pi. Passing 2 pi - e
    // selects the opposite set, and the result is mirrored back afterwards: e = 1.0 goes in as
    // about 5.283.
    const bool front = i < width / 2 || singleRevolution > 0;
    if (front) {
        // In a single revolution the second half turn is computed half a turn earlier and moved
        // back: a = 4.0 enters as about 0.858, and pi is added to the result.
        if (a > M_PI && singleRevolution > 0) {
            calibratedAngles(a - M_PI, (2 * M_PI) - e, d, a2, e2);
            a2 += M_PI;
            e2 = (2 * M_PI) - e2;
        } else {
            calibratedAngles(a, e, d, a2, e2);
        }
    } else {
        calibratedAngles(a, (2 * M_PI) - e, d, a2, e2);
        e2 = (2 * M_PI) - e2;
    }
    out = cartesian(*this, e2, a2, d);
    return true;
}

bool ScanFile::encoderAnglePoint(float column, float row, Vector3f& out)
{
    if (!hasRangeFlag || width <= 0)
        return false;
    const int i = static_cast<int>(column);
    const int j = static_cast<int>(row);
    const double d = coarseFineRange(i, j);
    // Written as a negation so that NaN is refused along with zero and negative ranges.
    if (!(d > 0.0))
        return false;
    // The high byte refines the elevation and the low byte the azimuth, each as a position within
    // the pixel. At modelAngleScale 1 a low byte of 64 gives 64 / 255, about 0.251 of
    // modelAzimuthScale; smaller scales draw the positions towards the pixel's middle.
    const int k = encoder.get(i, j);
    const double hi = k >> 8;
    const double lo = k & 255;
    const double elevation = M_PI / 2.0 - j * static_cast<double>(modelElevationScale)
        - modelElevationScale * ((hi / 255.0 - 0.5) * modelAngleScale + 0.5);
    const double azimuth = (modelAngleScale * (lo / 255.0 - 0.5) + 0.5) * modelAzimuthScale
        + static_cast<double>(column) / width * (2 * M_PI);
    // Azimuth 0 points along +y and grows towards +x; row 0 lies close to straight up, and the
    // rows descend from there.
    out = Vector3f(static_cast<float>(std::cos(elevation) * d * std::sin(azimuth)),
                   static_cast<float>(std::cos(elevation) * d * std::cos(azimuth)),
                   static_cast<float>(d * std::sin(elevation)));
    return true;
}

// ---- intensities ----

std::uint16_t ScanFile::plainIntensity(int column, int row)
{
    return intensity.get(column, row);
}

std::uint16_t ScanFile::rangeScaledIntensity(int column, int row)
{
    return intensity.rangeScaledIntensity(column, row, range, false);
}

std::uint16_t ScanFile::correctedIntensityModel2(int column, int row)
{
    const std::uint16_t value = intensity.get(column, row);
    if (!intensityCorrection)
        return value;
    // The coarse layer alone picks the table entry, as entries are 10 mm apart. A coarse 1000 is
    // 3.2 m, thus 3200 mm and entry 320.
    const double d = range.get(column, row) * 0.001 * 3.2;
    return correctIntensity(value, intensityCorrection, static_cast<int>(d * 1000.0));
}

std::uint16_t ScanFile::correctedIntensityModel1(int column, int row)
{
    // A failed attempt leaves the pointer null, so this pixel falls through to the default weights
    // and the next one tries again.
    if (!intensityCorrection)
        buildIntensityCorrection();
    const std::uint16_t value = intensity.get(column, row);
    const double d = range.get(column, row) * 0.001 + kWrapMetres * rangeWrapCount(column, row);
    if (intensityCorrection)
        return correctIntensity(value, intensityCorrection, static_cast<int>(d * 1000.0));
    const double w = defaultIntensityWeight(d);
    // Capped while still an int, before narrowing: weight 25 times value 4000 is 100000 and
    // becomes 65535 instead of wrapping round.
    return static_cast<std::uint16_t>(std::min(static_cast<int>(w * value), 65535));
}

double ScanFile::defaultIntensityWeight(double metres)
{
    const auto& table = defaultIntensityTable();
    const double position = metres * 10.0;
    // The negated test also sends NaN to the first entry, so it never reaches the cast below.
    if (!(position > 0.0))
        return table[0];
    // The table ends at 79.9 m: further ranges take its last entry.
    if (position >= kDefaultTableSize - 1)
        return table[kDefaultTableSize - 1];
    // k is at most 798 after the checks above, so k + 1 stays inside the table. 4.73 m is position
    // 47.3: entry 47 plus 0.3 of the step to entry 48.
    const int k = static_cast<int>(position);
    const double t = position - k;
    return table[k] + (table[k + 1] - table[k]) * t;
}

std::uint16_t ScanFile::correctIntensity(std::uint16_t value, const RangeCurve* table, int rangeMm)
{
    if (!table)
        return value;
    // valueAt returns 0 outside the table, and the value is then not divided at all. With a table
    // value of 2 and scale 1e-6, an intensity of 2000 becomes 1000, then 0.001, then 10000 after
    // the last factor.
    const double t = table->valueAt(rangeMm / 10);
    double v = t > 0.0 ? value / t : value;
    v *= table->scale;
    if (v < 0.0)
        v = 0.0;
    v *= 10000000.0;
    // NaN also fails this comparison and ends as 65535, so the cast below sees only values that
    // fit.
    if (!(v < 65535.0))
        return 65535;
    return static_cast<std::uint16_t>(v);
}

RangeCurve* ScanFile::buildIntensityCorrection()
{
    // The curve is built once and kept: later changes to the header values have no effect while
    // intensityCorrection is set.
    if (intensityCorrection)
        return intensityCorrection;
    const double scale = numericParameter(*this, 701, 0.0);
    if (scale == 0.0)
        return nullptr;
    const int n = std::min(getParamInt(702, 0), 32);
    if (n <= 0)
        return nullptr;
    std::vector<double> points;
    points.reserve(static_cast<size_t>(n) * 3);
    for (int k = 0; k < n; ++k) {
        const int id = 710 + k;
        // One absent control point drops the whole curve, since a spline through the remaining
        // points would have another shape.
        if (!parameters.count(id))
            return nullptr;
        // The pair's second integer holds the bits of a float, not a number to convert; memcpy
        // reinterprets them without breaking the aliasing rules.
        int rangeValue = 0, valueBits = 0;
        getParamIntPair(id, rangeValue, valueBits);
        float value;
        static_assert(sizeof value == sizeof valueBits, "a float pair value is 32 bits");
        std::memcpy(&value, &valueBits, sizeof value);
        points.push_back(rangeValue);
        points.push_back(value);
        // The z is filler: build expects three doubles per point, while the table is made from x
        // and y alone.
        points.push_back(0.0);
    }
    const double longest = std::min(std::max(numericParameter(*this, 50, 0.0), 0.0), kMaxCorrectionKm * 1000.0);
    // A header value of 25000 gives 26 and thus 2600 entries. correctIntensity uses one entry per
    // 10 mm, so that table reaches 26 m; the minimum of 15 reaches 15 m.
    const int km = std::max(15, static_cast<int>(longest) / 1000 + 1);
    std::unique_ptr<RangeCurve> curve(new (std::nothrow) RangeCurve);
    if (!curve)
        return nullptr;
    curve->base = numericParameter(*this, 429, 0.0);
    curve->scale = 1.0 / scale;
    try {
        // build allocates and may throw. The unique_ptr frees the curve on each failing path, and
        // intensityCorrection is set only once the table is complete.
        if (!curve->build(points.data(), n, km * 100))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    intensityCorrection = curve.release();
    return intensityCorrection;
}

// ---- calibrated angle model ----

void ScanFile::calibratedAngles(double a, double b, double d, double& azimuthOut, double& elevationOut) const
{
    const double* k = calibration;
    const double B = 2.0 * remainderElevationOffset + k[4];
    const double o = k[5], t = k[6], u = k[7];
    // Distance terms as power laws. The lower limits 0.25 and 0.75 keep the base positive, so that
    // a zero distance with a negative exponent cannot produce infinity.
    const auto P1 = [k](double x) { return k[21] * std::pow(std::max(x, 0.25), k[22]) + k[23]; };
    const auto P2 = [k](double x) { return k[24] * std::pow(std::max(x, 0.75), k[25]) + k[26]; };
    const auto K = [k](double x) {
        // Near the poles and the horizon the terms blow up: step aside by
        // 1.5 degrees until they are defined.
        for (int tries = 0; tries < 240; ++tries) {
            // 240 steps of 1.5 degrees make one full turn. The bound also ends the loop for NaN,
            // which never passes the test.
            if (std::fabs(std::sin(x)) >= 0.001 && std::fabs(std::tan(x)) >= 0.001)
                break;
            x += 1.5 * M_PI / 180.0;
        }
        return k[2] * std::sin(4.0 * x + k[3]) + k[1] / std::tan(x) + k[0] / std::sin(x);
    };
    // Odd about the full turn: for x between pi and 2 pi the result is the negated value at 2 pi -
    // x, and from 2 pi on it is 0.
    const auto S = [k](double x) {
        const auto upper = [k](double y) { return k[18] * std::sin(y + k[19]) + k[20]; };
        if (x <= M_PI)
            return upper(x);
        if (x < (2 * M_PI))
            return -upper((2 * M_PI) - x);
        return 0.0;
    };

    double a2, e2;
    // The order of the steps matters: K needs the first elevation, the second elevation term needs
    // the azimuth after K, and the last azimuth term must come after it because it overwrites a2.
    // s is d * |sin b|, so 10 m at 30 degrees gives 5 m.
    if (b < M_PI) {
        const double s = d * std::fabs(std::cos(M_PI / 2.0 - b));
        const double a1 = a - P1(s) / 2.0;
        const double E0 = b + P2(s) / 2.0;
        e2 = E0 + (t * std::sin(3.0 * E0 + u) + o * std::sin(E0 + M_PI / 2.0) + B) / 2.0;
        a2 = a1 + K(e2) / 2.0;
        e2 += (k[13] * std::sin(2.0 * a2 + k[14]) + k[15]) / 2.0;
        a2 += (k[11] * std::sin(3.0 * a2 + (2 * M_PI) * k[12]) + k[8] * std::sin(a2 + (2 * M_PI) * k[9]) + k[10]) / 2.0;
    } else {
        // The other face of the turn: the same terms are evaluated at the mirrored elevation 2 pi
        // - b, and the azimuth corrections change sign.
        const double s = d * std::fabs(std::cos(M_PI / 2.0 - ((2 * M_PI) - b)));
        const double a1 = a + P1(s) / 2.0;
        const double E0 = b + P2(s) / 2.0;
        const double D = (2 * M_PI) - E0;
        e2 = E0 + (t * std::sin(3.0 * D + u) + o * std::sin(D + M_PI / 2.0) + B) / 2.0;
        a2 = a1 - K((2 * M_PI) - e2) / 2.0;
        // The azimuth terms are taken half a turn away, wrapped by the shorter way: a2 = 1.0 gives
        // about 4.14 and a2 = 4.0 about 0.86.
        const double m = a2 < M_PI ? a2 + M_PI : a2 - M_PI;
        e2 += (k[13] * std::sin(2.0 * m + k[14]) + k[15]) / 2.0;
        a2 -= (k[11] * std::sin(3.0 * m + (2 * M_PI) * k[12]) + k[8] * std::sin(m + (2 * M_PI) * k[9]) + k[10]) / 2.0;
    }
    e2 += S(e2);
    azimuthOut = a2;
    elevationOut = e2;
}

// Counts how many columns and rows an object of the given size covers at this pixel's range, with
// u as the tangent of a 0.09 degree step. Size 0.1 at 10 m is 0.1 / 0.0157, so 6 rows. Columns
// crowd together towards the pole: at sin(q) = 0.5 the same object covers 12.
void ScanFile::projectPixel(float column, float row, double size, int& columns, int& rows)
{
    const double r = getRange(static_cast<int>(column), static_cast<int>(row));
    double e = 0.0, a = 0.0;
    pixelToAngles(column, row, e, a);
    double a2, p;
    calibratedAngles(a, e, r, a2, p);
    // q is the distance of p from pi, so its sine is not negative for p between 0 and 2 pi.
    const double q = p < M_PI ? M_PI - p : p - M_PI;
    const double u = std::tan(0.0005 * M_PI);
    // A pixel without range or straight up has no finite extent: the
    // largest count stands for it.
    columns = clampToInt(size / (u * r * std::sin(q)));
    rows = clampToInt(size / (u * r));
}
