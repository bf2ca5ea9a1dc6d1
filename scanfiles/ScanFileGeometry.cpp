// Pixels to encoder counts, angles and points, column angles, and the
// in-place reduction of a loaded scan.
#include "scanfiles/ScanFile.h"

#include "targets/Target.h"
#include "scanimage/ScanCallbacks.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>

namespace {

// Adding 0.5 before the truncating cast rounds halves up for values of zero or more, so 2.5 gives
// 3. The callers pass distances measured from the start of a half, which are not negative.
int roundToColumn(double v)
{
    return static_cast<int>(v + 0.5);
}
} // namespace

// The wide signed index lets callers pass a computed position unchecked: -1, as getHorizontalSpan
// produces for a single record, yields null. The pointer refers into the lineInfo vector, so it
// must not be kept across subsample, which replaces the contents.
const LineInfo* ScanFile::lineInfoAt(long long column) const
{
    if (column < 0 || column >= static_cast<long long>(lineInfo.size()))
        return nullptr;
    return &lineInfo[static_cast<size_t>(column)];
}

// Row 0 of the two halves sits on neighbouring counts next to the half turn; the left half counts
// down from there and the right half up. With 8000 counts per turn and rowSubsample 2, row 10 is
// 4000 - 1 - 20 = 3979 on the left and 4000 + 20 = 4020 on the right.
float ScanFile::rowToElevationCount(float column, float row) const
{
    const float e = elevationCountsPerTurn / 2.0f;
    if (column < intensity.lineCount / 2)
        return e - 1.0f - row * rowSubsample;
    return e + row * rowSubsample;
}

// Sums the count recorded for the column, the part of a column step gained by the time the row is
// reached, and the fractional column. With 1000 recorded, 8 counts per column and a row a quarter
// turn along, column 10.25 gives 1000 + 2 + 2 = 1004.
float ScanFile::pixelToAzimuthCount(float column, float row) const
{
    // floor sends -0.5 to column -1, which has no record, where a plain cast would have picked
    // column 0.
    const int i = static_cast<int>(std::floor(column));
    const LineInfo* record = lineInfoAt(i);
    if (!record)
        return 0.0f;
    return static_cast<float>(record->value[3]
                              + std::fabs(azimuthCountsPerColumn) * rowToElevationCount(column, row)
                                  / elevationCountsPerTurn
                              + (column - i) * azimuthCountsPerColumn);
}

// Gives the sign with which fillElevationCache sums a whole column. Increments are subtracted in
// the left half, or in all columns of a single-revolution scan, unless reversedAzimuth is set or
// the width and clip window test fails.
bool ScanFile::encoderIncrementsSubtract(float column) const
{
    const int E = elevationCountsPerTurn;
    return (width >= fullWidth / 2 || E / 2 >= clipWindow[0]) && (singleRevolution > 0 || column < width / 2)
        && !reversedAzimuth;
}

// Encoder rows hold differences, so the count at a row is the column's start count plus all
// increments before it. The sums are kept for one column at a time and extended on demand: after a
// request for row 5, row 8 adds just increments 5 to 7. Walking down one column is therefore
// cheap, while alternating between columns restarts the sum each time.
bool ScanFile::fillElevationCache(int column, int row)
{
    const LineInfo* record = lineInfoAt(column);
    if (!record || row < 0 || row > height)
        return false;
    if (!elevationCache) {
        // One entry more than there are rows, because entry k + 1 holds the sum after increment k
        // and row == height is an accepted request.
        elevationCache = new (std::nothrow) std::int32_t[static_cast<size_t>(height) + 1];
        if (!elevationCache)
            return false;
        elevationCacheColumn = -1;
    }
    if (column != elevationCacheColumn) {
        elevationCache[0] = record->value[2];
        elevationCacheCount = 0;
        elevationCacheColumn = column;
    }
    const bool subtract = encoderIncrementsSubtract(static_cast<float>(column));
    for (int k = elevationCacheCount; k < row; ++k) {
        // The bits above the low byte carry the elevation increment; pixelToAngles takes the low
        // byte of the same word as an azimuth addition.
        const int increment = encoder.get(column, k) >> 8;
        elevationCache[k + 1] = subtract ? elevationCache[k] - increment : elevationCache[k] + increment;
    }
    // The count of finished rows must not shrink when an earlier row is requested, or sums already
    // made would be computed again.
    if (row > elevationCacheCount)
        elevationCacheCount = row;
    return true;
}

// Angles are in radians. Without an encoder layer they follow from the row and column spacing;
// with one, from the summed increments. Both outputs are zeroed first, so a false return leaves
// them at 0.
bool ScanFile::pixelToAngles(float column, float row, double& elevation, double& azimuth)
{
    elevation = 0.0;
    azimuth = 0.0;
    const double E = elevationCountsPerTurn;
    const double A = azimuthCountsPerTurn;
    // Rows of the current, possibly reduced image per turn: 8000 counts with rowSubsample 2 give
    // 4000 rows, so one row spans 2π/4000.
    const double rowsPerTurn = E / rowSubsample;
    const int i = static_cast<int>(column);
    // A column without a record has no angles: the caller gets false rather
    // than an exception out of the lookup.
    const LineInfo* record = lineInfoAt(i);
    if (!record)
        return false;
    const bool front = column < width / 2 || singleRevolution > 0;

    if (!hasEncoder) {
        double rowPrime = row;
        if (front) {
            rowPrime = row + 1.0;
            elevation = M_PI - rowPrime / rowsPerTurn * (2 * M_PI);
        } else {
            elevation = rowPrime / rowsPerTurn * (2 * M_PI) + M_PI;
        }
        const double m = record->value[3];
        const double d = (column < intensity.lineCount / 2 || singleRevolution > 0)
            ? E / 2.0 - 1.0 - rowPrime * rowSubsample
            : rowPrime * rowSubsample + E / 2.0;
        double t = std::fabs(azimuthCountsPerColumn);
        if (columnDivisor >= 2)
            t /= columnDivisor;
        // The column step t is scaled by the share of a turn the row represents and by the
        // fractional column, then added to the recorded count m. fmod removes whole turns.
        azimuth = std::fmod((d / E * t + (column - i) * t + m) / A * (2 * M_PI), (2 * M_PI));
        return true;
    }

    const int j = static_cast<int>(row);
    if (!fillElevationCache(i, j))
        return false;
    std::int32_t t = elevationCache[j];
    if (reversedAzimuth)
        t = static_cast<std::int32_t>(E / 2.0) - t;
    elevation = static_cast<double>(static_cast<std::uint32_t>(t)) / E * (2 * M_PI);
    // The cache knows whole rows, so the rest of the row is filled in with the nominal row step:
    // downward in the front half, upward in the back half, matching the direction in which
    // elevation runs there.
    const double fraction = (row - j) / rowsPerTurn * (2 * M_PI);
    elevation += front ? -fraction : fraction;

    const double v = record->value[3] + (encoder.get(i, j) & 0xff);
    const double w = std::fabs(azimuthCountsPerColumn);
    double a = ((column - i) * w + v) / A * (2 * M_PI);
    // In a reversed two-half scan the right half looks to the opposite side, hence the extra half
    // turn before wrapping.
    if (reversedAzimuth && !(singleRevolution > 0) && column >= width / 2)
        a += M_PI;
    azimuth = std::fmod(a, (2 * M_PI));
    return true;
}

// Gives the raw summed count, without the mirroring pixelToAngles applies for reversedAzimuth. On
// failure out keeps its old value.
bool ScanFile::elevationCountAt(int column, int row, int& out)
{
    if (!fillElevationCache(column, row))
        return false;
    out = elevationCache[row];
    return true;
}

// Result in degrees. A single-revolution scan uses the column's own record; otherwise the angle is
// interpolated from the first record and the span, which assumes evenly spaced columns.
double ScanFile::getColumnAngle(int column)
{
    if (lineInfo.empty())
        return 0.0;
    const double countsPerDegree = azimuthCountsPerTurn / 360.0;
    if (singleRevolution > 0) {
        const LineInfo* record = lineInfoAt(column);
        return record ? record->value[3] / countsPerDegree : 0.0;
    }
    const double start = lineInfo[0].value[3] / countsPerDegree;
    const double half = static_cast<double>(lineInfo.size() / 2);
    return columnAngleOf(column, start, half, getHorizontalSpan()) ;
}

// half / span is the number of columns per degree. With start 10, half 900 and span 180 that is 5,
// so column 450 lies at 10 + 90 = 100 and column 1350 at 10 + 90 + 180 = 280.
double ScanFile::columnAngleOf(int column, double start, double half, double span) const
{
    if (column < half)
        return start + column / (half / span);
    return start + (column - half) / (half / span) + 180.0;
}

// Degrees from the first record to the last one of the left half, or of the whole scan when it is
// a single revolution.
double ScanFile::getHorizontalSpan()
{
    if (lineInfo.empty())
        return 0.0;
    const long long lastIndex = singleRevolution > 0 ? static_cast<long long>(lineInfo.size()) - 1
                                                     : static_cast<long long>(lineInfo.size() / 2) - 1;
    const LineInfo* last = lineInfoAt(lastIndex);
    if (!last)
        return 0.0;
    double counts = static_cast<double>(last->value[3]) - lineInfo[0].value[3];
    // Handles a half that passes the zero count: with 36000 counts per turn, first 35000 and last
    // 1000 differ by -34000, which becomes 2000 counts or 20 degrees.
    if (counts < 0)
        counts += azimuthCountsPerTurn;
    return counts / (azimuthCountsPerTurn / 360.0);
}

// Takes a column, like getColumnAngle, but puts the second half a full turn later instead of half
// a turn. azimuthRangeToColumnsWide uses it for spans of 270 degrees and more.
double ScanFile::getRowAngle(int column)
{
    if (lineInfo.empty())
        return 0.0;
    const double start = lineInfo[0].value[3] / 100;
    const double half = static_cast<double>(lineInfo.size() / 2);
    const double span = getHorizontalSpan();
    if (singleRevolution > 0 || column < half)
        return start + column / (half / span);
    return start + (column - half) / (half / span) + 360.0;
}

// Compares the azimuths of the first and last columns of the left half at row 0; the limit is a
// quarter turn.
bool ScanFile::isNarrowHalf()
{
    const double A = azimuthCountsPerTurn;
    const double right = pixelToAzimuthCount(static_cast<float>(width / 2 - 1), 0.0f) / A * (2 * M_PI);
    const double left = pixelToAzimuthCount(0.0f, 0.0f) / A * (2 * M_PI);
    return right - left < M_PI / 2.0;
}

bool ScanFile::computePoint(int column, int row, Vector3f& out)
{
    if (column < 0 || row < 0 || column >= range.lineCount || row >= range.lineLength)
        return false;
    // Without a range layer the call succeeds but leaves out untouched, so the caller must have
    // initialised it.
    if (!hasRangeFlag)
        return true;
    double r = getRange(column, row);
    // The offset is added here just when the stored ranges do not contain it yet; adding it
    // regardless would count it twice.
    if (rangeOffsetApplied == 0)
        r += rangeOffsetAt(column);
    bool result = true;
    double g = 0.0;
    if (const LineInfo* record = lineInfoAt(column))
        g = static_cast<double>(record->value[3]) / azimuthCountsPerTurn;
    else
        result = false;
    const double h = elevationCountsPerTurn / 2.0;
    const double counts = static_cast<double>(row) * rowSubsample;
    const double o = (column < range.lineCount / 2 || singleRevolution > 0) ? h - counts - 1.0 : h + counts;
    // Shifts the angle so that 0 is level. With h = 4000, front row count 1999 gives o = 2000 and
    // elevation 0. In the back half o exceeds h, the elevation passes π/2 and its cosine turns
    // negative, which moves the point to the opposite side without changing the azimuth.
    const double elevation = o / h * M_PI - M_PI / 2.0;
    const double azimuth = (2 * M_PI) * g;
    out.x = static_cast<float>(std::cos(elevation) * std::sin(azimuth) * r);
    out.y = static_cast<float>(std::cos(elevation) * std::cos(azimuth) * r);
    out.z = static_cast<float>(std::sin(elevation) * r);
    return result;
}

// An elevation beyond half a turn is folded back and the azimuth turned to the opposite side:
// 1.25π with azimuth 0.25π becomes 0.75π with 1.25π. The return value is 1 in every case.
int ScanFile::sphericalToCartesian(double elevation, double azimuth, double rangeValue, double& x, double& y,
                                   double& z) const
{
    if (elevation > M_PI) {
        elevation = (2 * M_PI) - elevation;
        azimuth = azimuth > M_PI ? azimuth - M_PI : azimuth + M_PI;
    }
    // The models differ in where straight up lies: elevation π for model 1005, elevation 0 for the
    // others.
    const double a = sensorModel == 1005 ? elevation - M_PI / 2.0 : elevation + M_PI / 2.0;
    x = std::cos(a) * rangeValue * std::sin(azimuth);
    y = std::cos(a) * rangeValue * std::cos(azimuth);
    z = rangeValue * std::sin(a);
    return 1;
}

// Height of a beam of length 1 at a front-half row. Model 1005 goes through calibratedAngles and
// sphericalToCartesian, models 0 and 1 through beamPoint, and other models give 0.
double ScanFile::unitBeamHeight(int row)
{
    if (sensorModel == 1005) {
        // The calibrated model corrects the angles of the unit-range beam.
        double azimuth = 0.0, elevation = 0.0, x, y, z;
        const double raw = M_PI - static_cast<double>(row) * rowSubsample / elevationCountsPerTurn * (2 * M_PI);
        calibratedAngles(0.0, raw, 1.0, azimuth, elevation);
        sphericalToCartesian(elevation, azimuth, 1.0, x, y, z);
        return z;
    }
    if (sensorModel != 0 && sensorModel != 1)
        return 0.0;
    const double step = rowSubsample * static_cast<double>(elevationStepDeg);
    double remainder = 0.0;
    if (step != 0.0) {
        const double q = elevationOffset / step;
        // Keeps the part of the elevation offset that is smaller than one row step, with its sign:
        // an offset of 0.25 at step 0.1 leaves 0.05. The test above avoids dividing by a zero
        // step.
        remainder = step * (q - std::trunc(q));
    }
    ensureMirrorNormal();
    const double count = elevationCountsPerTurn / 2.0 - rowSubsample * static_cast<double>(row) - 1.0;
    return beamPoint(0.0, count, remainder, 1.0).z;
}

// A drift start of exactly 0 selects the constant offset. Otherwise the zero value follows a
// straight line over the columns, restarting at each half: at width 3000, column 1600 uses k =
// 100.
double ScanFile::rangeOffsetAt(int column) const
{
    if (rangeDriftStart == 0.0)
        return (static_cast<double>(rangeOffsetBase) - rangeOffsetZero) * 0.001;
    const int k = column < width / 2 ? column : column - width / 2;
    return (rangeOffsetBase - (rangeDriftStart + rangeDriftPerColumn * k)) * 0.001;
}

// Maps an interval in degrees to columns of a two-half scan. With d = 900, span 180 and start 10,
// f is 5: a = 20 gives column 50, and b = 200 gives 900 + 50 + 1 = 951. An empty interval or an
// XYZ scan leaves both outputs unchanged, so callers should preset them.
void ScanFile::azimuthRangeToColumns(double a, double b, int& first, int& last)
{
    if (hasXYZFlag || a >= b)
        return;
    const int d = static_cast<int>(lineInfo.size() / 2);
    const int e = 2 * d - 1;
    const double span = getHorizontalSpan();
    const double f = d / span;
    const double h = getColumnAngle(0);
    const double u = getColumnAngle(d - 1);
    const double B = getColumnAngle(d);
    const double A2 = getColumnAngle(e);
    if (a >= h && a < u)
        first = roundToColumn(f * (a - h));
    else if (a >= u && a < B)
        first = d + 1;
    else if (a >= B && a < A2)
        first = roundToColumn(f * (a - h - 180.0)) + d + 1;
    else {
        // A start outside both halves rejects the whole interval, whatever its end; an end past
        // the last column is merely clamped.
        first = -1;
        last = -1;
        return;
    }
    if (b >= h && b < u)
        last = roundToColumn(f * (b - h));
    else if (b >= B && b < A2)
        last = d + roundToColumn(f * (b - h - 180.0)) + 1;
    else if (b >= u && b < B)
        last = d;
    else if (b >= A2)
        last = e;
    else
        last = -1;
}

void ScanFile::azimuthRangeToColumnsWide(double a, double b, int& first, int& last)
{
    if (hasXYZFlag || a >= b)
        return;
    const double span = getHorizontalSpan();
    const double f = static_cast<double>(lineInfo.size() / 2) / span;
    int l = 0;
    double h0, h1, h2, h3, offset;
    if (span < 270.0) {
        // Here l is the number of columns in half a turn, not the size of the scan half: 1000
        // columns over 200 degrees give f = 5 and l = 900. The other branch does the same for a
        // full turn.
        l = static_cast<int>(f * 180.0);
        h0 = getColumnAngle(0);
        h1 = getColumnAngle(l - 1);
        h2 = getColumnAngle(l);
        h3 = getColumnAngle(2 * l - 1);
        offset = 180.0;
    } else {
        l = static_cast<int>(f * 360.0);
        h0 = getRowAngle(0);
        h1 = getRowAngle(l - 1);
        h2 = getRowAngle(l);
        h3 = getRowAngle(2 * l - 1);
        offset = 360.0;
    }
    if (a >= h0 && a < h1)
        first = static_cast<int>(a * f);
    else if (a >= h1 && a < h2)
        first = l + 1;
    else if (a >= h2 && a < h3)
        first = static_cast<int>((a - offset) * f) + l + 1;
    else {
        first = -1;
        last = -1;
        return;
    }
    if (b >= h0 && b < h1)
        last = static_cast<int>(f * b);
    else if (b >= h2 && b < h3)
        last = static_cast<int>(f * (b - offset)) + l + 1;
    else if (b >= h1 && b < h2)
        last = l;
    else if (b >= h3)
        last = 2 * l - 1;
    else
        last = -1;
}

// Both ends must lie inside the scan. The outputs are then 0 and the distance in columns, not
// positions in the scan: at 10 columns per degree, 20 to 35 gives 0 and 150.
void ScanFile::azimuthRangeToColumnsSingle(double a, double b, int& first, int& last)
{
    if (hasXYZFlag || a >= b)
        return;
    const double start = getColumnAngle(0);
    const double end = getColumnAngle(static_cast<int>(lineInfo.size()) - 1);
    double span = std::fmod(end - start, 360.0);
    // A scan from 350 to 20 degrees gets span 30, so angles past zero are expected as 360 to 380,
    // not 0 to 20.
    if (span < 0.0)
        span += 360.0;
    const double f = static_cast<double>(lineInfo.size()) / getHorizontalSpan();
    if (start <= a && a < start + span && start <= b && b <= start + span) {
        first = 0;
        last = static_cast<int>(b * f) - static_cast<int>(a * f);
    } else {
        first = -1;
        last = -1;
    }
}

// Layers are reduced first, since they can fail; sizes, masks, line records and parameters follow
// after all layers have succeeded. A factor below 1 does nothing.
void ScanFile::subsample(int factor)
{
    if (factor < 1)
        return;
    int total = (hasIntensityFlag ? 1 : 0) + (hasRangeFlag ? 1 : 0) + (hasFineRange ? 1 : 0) + 1;
    if (hasEncoder)
        ++total;
    if (headerFlagE)
        ++total;
    unsigned position = 0;
    scanProgressStep(position, total, true);

    std::cout << "remainderElevationOffset " << remainderElevationOffset << std::endl;
    std::cout << (elevationOffset > 0 ? "positive elevationOffset" : "negative elevationOffset") << std::endl;

    // A layer that cannot be halved would leave the layers of different
    // sizes: the scan reports the shortage and stays as far as it got.
    const auto halveLayer = [&](std::int32_t present, LineStore& store) {
        // An absent layer counts as success and takes no progress step.
        if (!present)
            return true;
        if (!store.halve(factor)) {
            status = ScanOutOfMemory;
            return false;
        }
        scanProgressStep(++position);
        return true;
    };
    // The first failure skips the remaining layers and returns before width, height and the line
    // records change; layers already reduced stay reduced.
    if (!halveLayer(hasIntensityFlag, intensity) || !halveLayer(hasRangeFlag, range)
        || !halveLayer(hasFineRange, fineRange) || !halveLayer(hasEncoder, encoder))
        return;

    width = intensity.lineCount;
    height = intensity.lineLength;

    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        if (node->item)
            node->item->shrink(factor);
    combinedMask.shrink(factor);
    scanProgressStep(++position);

    const size_t count = lineInfo.size();
    std::vector<LineInfo> kept;
    const long long half = static_cast<long long>(count / 2);
    // Each half is thinned on its own, so the right half still begins at size / 2, where the angle
    // methods look for it. Ten records at factor 2 keep 0, 2 and 5, 7; one pass over all of them
    // would keep five and shift the boundary.
    for (long long i = 0; i < half - 1; i += factor)
        kept.push_back(lineInfo[static_cast<size_t>(i)]);
    for (long long i = half; i < static_cast<long long>(count) - 1; i += factor)
        kept.push_back(lineInfo[static_cast<size_t>(i)]);
    lineInfo.swap(kept);
    // The cached sums and the buffer length belong to the old rows. Column -1 matches no real
    // column, so the next request starts afresh.
    delete[] elevationCache;
    elevationCache = nullptr;
    elevationCacheCount = -1;
    elevationCacheColumn = -1;

    // Row times rowSubsample must stay in full-resolution counts: row 100 becomes row 50 at factor
    // 2, with the step doubled.
    rowSubsample *= factor;
    columnSubsample *= factor;
    fullWidth /= factor;
    fullHeight /= factor;
    // The raw parameter block repeats these members, so it is updated along with them.
    if (parameterBlock) {
        setIntParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, 21, fullWidth);
        setIntParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, 22, fullHeight);
        setIntParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, 65, rowSubsample);
        setIntParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, 66, columnSubsample);
        const auto drift = parameters.find(427);
        if (drift != parameters.end()) {
            // Parameter 427 grows with the factor while the sizes shrink: 0.01 becomes 0.02 at
            // factor 2. It is written back in its stored kind and is not added when missing.
            if (drift->second.kind == ScanParameter::Double)
                setDoubleParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, 427,
                                   drift->second.getDouble() * factor);
            else if (drift->second.kind == ScanParameter::Int)
                setIntParameter(parameterBlock, parameterBlockSize, parameters, parameterEndIndex, 427,
                                drift->second.getInt() * factor);
        }
    }

    // Target positions are pixel coordinates and must move to the reduced grid with the image.
    for (auto& entry : targets) {
        entry.second.pixelX /= factor;
        entry.second.pixelY /= factor;
    }
    headerOnly = false;
}
