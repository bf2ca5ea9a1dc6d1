/*
 * Builds small scans in memory and checks how raw layer values become metres, points and corrected
 * intensities under scanner models -1 to 3. The whole-pixel tests set geometry, flags and header
 * parameters on a ScanFile, fill its layers column by column, and then call selectRangeEncoding,
 * which installs the providers for ranges, points and intensities. Flags and parameters must be in
 * place before that call, because the choice of providers rests on them. Expected values are
 * either literal numbers or come from a second path such as ScannerGeometry or
 * sphericalToCartesian.
 */
#include "scanfiles/ScanFile.h"

#include "scanfiles/RangeCurve.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

namespace {


using PixelValue = std::function<std::uint16_t(int column, int row)>;

// Layers are stored by column, so the buffer holds one column of rows values and is refilled for
// each setLine. The function must return void because ASSERT_TRUE returns from it on failure; that
// ends only this helper, and the calling test carries on.
void fillLayer(LineStore& store, int columns, int rows, const PixelValue& value)
{
    ASSERT_TRUE(store.createRaw(columns, rows, 0));
    std::vector<std::uint16_t> line(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r)
            line[static_cast<size_t>(r)] = value(c, r);
        store.setLine(c, line.data());
    }
}

// A scan of columns x rows with a record per column whose azimuth count
// grows by step from first; the back half repeats the front half's counts.
void setGeometry(ScanFile& scan, int columns, int rows, int first = 1000, int step = 500)
{
    scan.width = columns;
    scan.height = rows;
    scan.lineInfo.assign(static_cast<size_t>(columns), LineInfo());
    // The modulo makes column c and column c + columns / 2 share a head angle, as the two faces of
    // one turn do. With 4 columns and the defaults the counts are 1000, 1500, 1000, 1500. At least
    // 2 columns are needed, or the divisor is zero.
    for (int c = 0; c < columns; ++c)
        scan.lineInfo[static_cast<size_t>(c)].value[3] = first + (c % (columns / 2)) * step;
}

// Appends one mask per entry of wraps, and a set bit at the pixel means one more wrap of 65536 mm.
// Entry 2 pushes the same pointer again, not an equal mask, so it can't come first in the list.
// Note that setBit takes the row before the column, the reverse of getRange.
void addWrapMasks(ScanFile& scan, const std::vector<int>& wraps, int column, int row)
{
    for (int w : wraps) {
        if (w == 2) { // the previous mask listed again
            scan.rangeWrapMasks.push_back(scan.rangeWrapMasks.back());
            continue;
        }
        auto* mask = new ImageMask("LongRange", LongRangeMask, scan.width, scan.height, true, true);
        mask->fill(false);
        if (w == 1)
            mask->setBit(row, column);
        scan.rangeWrapMasks.push_back(mask);
    }
}

void setPair(ScanFile& scan, int id, int first, float second)
{
    // The second half of an IntPair parameter carries a float by its bit pattern. memcpy moves the
    // four bytes unchanged, where a plain assignment would convert 2.0f to the integer 2.
    std::int32_t bits;
    std::memcpy(&bits, &second, 4);
    ScanParameter p;
    p.id = static_cast<int16_t>(id);
    p.kind = ScanParameter::IntPair;
    p.value.intPair[0] = first;
    p.value.intPair[1] = bits;
    scan.parameters[id] = p;
}

// A header with an intensity correction curve: four control points of
// value 2 up to 300 cm, scale 1e7.
void addCorrectionParameters(ScanFile& scan, int skip = -1)
{
    // The control points sit at ids 710 to 713 with x = 0, 100, 200 and 300. A skip of 0 to 3
    // leaves that point out while 702 still announces four, which gives a header with a gap; the
    // default -1 matches no k and keeps them all.
    scan.setParamDouble(701, 1e7);
    scan.setParamInt(702, 4);
    scan.setParamDouble(429, 7.0);
    for (int k = 0; k < 4; ++k)
        if (k != skip)
            setPair(scan, 710 + k, 100 * k, 2.0f);
}

} // namespace

// One raw pixel and the range expected from it. The flags are kept apart from the raw values, so a
// case can hold layer data that its flags declare absent.
struct RangeCase {
    const char* name;
    int model;
    bool fine;
    bool hasRange;
    std::uint16_t coarse;
    std::uint16_t fineValue;
    std::vector<int> wraps; // per mask: 1 keeps (wraps) the pixel, 0 not, 2 the previous mask again
    bool offsetApplied;
    double metres;
};

// Cases print by their names.
void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class RangeDecoding : public ::testing::TestWithParam<RangeCase> {};

// Each case fills the whole 4 x 3 scan with the same raw values but sets wrap bits only at column
// 2, row 1, the pixel that is read back. The coarse layer is filled even when hasRange is false,
// so the 0.0 of that case comes from the flag and not from empty data.
TEST_P(RangeDecoding, RawValuesToMetres)
{
    const RangeCase& c = GetParam();
    ScanFile scan;
    setGeometry(scan, 4, 3);
    scan.hasRangeFlag = c.hasRange ? 1 : 0;
    scan.hasFineRange = c.fine ? 1 : 0;
    scan.rangeOffsetApplied = c.offsetApplied ? 1 : 0;
    scan.rangeOffsetBase = 50.0f; // 5 cm when not yet applied
    fillLayer(scan.range, 4, 3, [&](int, int) { return c.coarse; });
    if (c.fine)
        fillLayer(scan.fineRange, 4, 3, [&](int, int) { return c.fineValue; });
    addWrapMasks(scan, c.wraps, 2, 1);
    scan.selectRangeEncoding(c.model);
    ASSERT_NE(scan.rangeProvider, nullptr);
    EXPECT_NEAR(scan.getRange(2, 1), c.metres, 1e-6);
}

// For model -1 a coarse step is 3.2 mm and a fine step 0.2 mm: 100 * 3.2 + 5 * 0.2 = 321 mm. Model
// 1 halves both, giving 160.5 mm, and model 2 uses the larger steps again: 1000 * 3.2 + 3 * 0.2 =
// 3200.6 mm. Without a fine layer the value is in millimetres plus 65536 per wrap, so two wraps
// turn 100 into 131172. Counting stops at the first mask whose bit is clear, and an offset not yet
// applied adds 50 mm.
INSTANTIATE_TEST_SUITE_P(
    ScannerModels, RangeDecoding,
    ::testing::Values(
        RangeCase {"mm", 0, false, true, 1234, 0, {}, true, 1.234},
        RangeCase {"mmWithOffset", 0, false, true, 1234, 0, {}, false, 1.284},
        RangeCase {"coarseFine32", -1, true, true, 100, 5, {}, true, 0.321},
        RangeCase {"coarseFine32NoRangeLayer", -1, true, false, 100, 5, {}, true, 0.0},
        RangeCase {"coarseFine16", 1, true, true, 100, 5, {}, true, 0.1605},
        RangeCase {"coarseFine16WithOffset", 1, true, true, 100, 5, {}, false, 0.2105},
        RangeCase {"wrappedTwice", 1, false, true, 100, 0, {1, 1}, true, 131.172},
        RangeCase {"wrappedTwiceWithOffset", 1, false, true, 100, 0, {1, 1}, false, 131.222},
        RangeCase {"wrapStopsAtFirstClearMask", 1, false, true, 100, 0, {1, 0, 1}, true, 65.636},
        RangeCase {"wrapNoMaskSet", 1, false, true, 100, 0, {0, 1}, true, 0.1},
        RangeCase {"wrapMaskListedTwiceCountsOnce", 1, false, true, 100, 0, {1, 2}, true, 65.636},
        RangeCase {"wrappedZeroIsOneMillimetre", 1, false, true, 0, 0, {}, true, 0.001},
        RangeCase {"model2ZeroCoarse", 2, true, true, 0, 5, {}, true, 0.001},
        RangeCase {"model2", 2, true, true, 1000, 3, {}, true, 3.2006}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// The return value and the providers are separate outcomes. Models 0 and 1 return false yet
// install all three providers, while model 2 returns true only when the correction parameters are
// present too. If model 2 lacks a layer, or the model is 3, no provider is installed, but
// getScannerModel still reports the number asked for.
TEST(RangeEncoding, SelectionInstallsTheProvidersOfTheModel)
{
    struct Case {
        int model;
        bool fine, range, correction;
        bool result, providers;
    };
    const Case cases[] = {
        {-1, true, true, false, true, true},  {0, false, true, false, false, true},
        {1, false, true, false, false, true}, {1, true, true, true, false, true},
        {2, true, true, false, false, true},  {2, true, true, true, true, true},
        {2, false, true, true, false, false}, {2, true, false, true, false, false},
        {3, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        ScanFile scan;
        scan.hasFineRange = c.fine;
        scan.hasRangeFlag = c.range;
        if (c.correction)
            addCorrectionParameters(scan);
        EXPECT_EQ(scan.selectRangeEncoding(c.model), c.result) << c.model;
        EXPECT_EQ(scan.getScannerModel(), c.model);
        EXPECT_EQ(scan.pointProvider != nullptr, c.providers) << c.model;
        EXPECT_EQ(scan.rangeProvider != nullptr, c.providers) << c.model;
        EXPECT_EQ(scan.intensityProvider != nullptr, c.providers) << c.model;
    }
}

// Parameter 15910 sets the angle scale and 15911 the azimuth scale, the latter given as an integer
// and read into a float. The elevation scale has no parameter here and stays at 0.005.
TEST(RangeEncoding, EncoderModelReadsItsScalesFromTheHeader)
{
    ScanFile scan;
    scan.setParamDouble(15910, 2.0);
    scan.setParamInt(15911, 3);
    EXPECT_TRUE(scan.selectRangeEncoding(-1));
    EXPECT_FLOAT_EQ(scan.modelAngleScale, 2.0f);
    EXPECT_FLOAT_EQ(scan.modelAzimuthScale, 3.0f);
    EXPECT_FLOAT_EQ(scan.modelElevationScale, 0.005f);
}

// Compares getPoint with ScannerGeometry::beamPoint, fed with the same head count and a mirror
// count derived from the row. Columns 1 and 5 share the azimuth count 10000 but lie on opposite
// faces, so the pair tests the face rule alone.
TEST(RangeEncoding, MirrorModelPointFollowsTheBeamOfTheCore)
{
    ScanFile scan;
    setGeometry(scan, 8, 6, 1000, 9000);
    scan.hasRangeFlag = 1;
    scan.rangeOffsetApplied = 1;
    scan.sensorModel = 1;
    scan.elevationOffset = 0.01f; // below one row step of 0.018 degrees
    fillLayer(scan.range, 8, 6, [](int c, int r) { return static_cast<std::uint16_t>(2000 + 100 * c + 10 * r); });
    fillLayer(scan.intensity, 8, 6, [](int, int) { return 500; });
    scan.selectRangeEncoding(0);

    ScannerGeometry reference;
    const double E = scan.elevationCountsPerTurn;
    for (int c : {0, 1, 5}) {
        for (int r : {0, 4}) {
            Vector3f p;
            ASSERT_TRUE(scan.getPoint(c, r, p));
            const double range = (2000 + 100 * c + 10 * r) * 0.001;
            const bool front = c < 4;
            // Front rows count down from half a mirror turn and back rows count up from it. With
            // 20000 counts per turn, row 4 gives 9995 in front and 10004 behind.
            const double J = front ? E / 2 - r - 1 : r + E / 2;
            const double azimuth = scan.lineInfo[static_cast<size_t>(c)].value[3];
            const Vector3d expected = reference.beamPoint(azimuth, J, 0.01, range);
            EXPECT_NEAR(p.x, expected.x, 1e-5) << c << "," << r;
            EXPECT_NEAR(p.y, expected.y, 1e-5);
            EXPECT_NEAR(p.z, expected.z, 1e-5);
            // The range is measured along the beam from the mirror.
            const Vector3d origin = reference.beamPoint(azimuth, J, 0.01, 0.0);
            EXPECT_NEAR(length(Vector3d(p) - origin), range, 1e-5);
        }
    }
    // A quarter turn of the head turns the beam a quarter turn about z.
    Vector3f a, b;
    scan.getPoint(0, 2, a);
    scan.getPoint(1, 2, b);
    // Beams start at the mirror and not at the scanner's origin, so each start point, found with
    // range 0, is subtracted before the directions are compared. Columns 0 and 1 are 9000 counts
    // apart, a quarter turn, hence a dot product of zero in the xy plane.
    const Vector3d oa = reference.beamPoint(1000, E / 2 - 3, 0.01, 0.0);
    const Vector3d ob = reference.beamPoint(10000, E / 2 - 3, 0.01, 0.0);
    const Vector3d da = Vector3d(a) - oa, db = Vector3d(b) - ob;
    EXPECT_NEAR(da.x * db.x + da.y * db.y, 0.0, 1e-4);
}

// Here the expected point is put together from the scan's own pixelToAngles and getRange, so the
// test pins how the point provider combines them. Unlike in the mirror model, the range is
// measured from the origin itself, so the length of p equals d. Columns 0 and 3 are on the front
// half, 4 and 7 on the back.
TEST(RangeEncoding, CalibratedPointLiesAtTheRangeAlongThePixelAngles)
{
    ScanFile scan;
    setGeometry(scan, 8, 6);
    scan.sensorModel = 1005;
    scan.hasRangeFlag = 1;
    scan.hasFineRange = 1;
    scan.rangeOffsetApplied = 1;
    scan.remainderElevationOffset = 0.002f;
    scan.azimuthCountsPerColumn = 40.0f;
    fillLayer(scan.range, 8, 6, [](int c, int r) { return static_cast<std::uint16_t>(3000 + 50 * c + 20 * r); });
    fillLayer(scan.fineRange, 8, 6, [](int, int) { return 7; });
    fillLayer(scan.intensity, 8, 6, [](int, int) { return 500; });
    scan.selectRangeEncoding(1);

    for (int c : {0, 3, 4, 7}) {
        for (int r : {0, 5}) {
            Vector3f p;
            ASSERT_TRUE(scan.getPoint(c, r, p));
            double e, a;
            ASSERT_TRUE(scan.pixelToAngles(c, r, e, a));
            const double d = scan.getRange(c, r);
            double x, y, z;
            // Without coefficients the model only adds the remainder offset.
            scan.sphericalToCartesian(e + 0.002f, a, d, x, y, z);
            EXPECT_NEAR(p.x, x, 1e-4) << c << "," << r;
            EXPECT_NEAR(p.y, y, 1e-4);
            EXPECT_NEAR(p.z, z, 1e-4);
            EXPECT_NEAR(length(Vector3d(p)), d, 1e-4);
        }
    }
    Vector3f p;
    EXPECT_FALSE(scan.getPoint(8, 0, p));
}

// The two paths treat a zero coarse value differently. getRange returns 1 mm and ignores the fine
// part, whereas the point counts the coarse value as 1 and still adds the fine steps: 1 * 3.2 + 5
// * 0.2 = 4.2 mm.
TEST(RangeEncoding, Model2PointCountsZeroCoarseAsOneMillimetre)
{
    ScanFile scan;
    setGeometry(scan, 4, 3);
    scan.sensorModel = 1005;
    scan.hasRangeFlag = 1;
    scan.hasFineRange = 1;
    fillLayer(scan.range, 4, 3, [](int, int) { return 0; });
    fillLayer(scan.fineRange, 4, 3, [](int, int) { return 5; });
    fillLayer(scan.intensity, 4, 3, [](int, int) { return 1; });
    scan.selectRangeEncoding(2);
    EXPECT_NEAR(scan.getRange(1, 1), 0.001, 1e-12);
    Vector3f p;
    ASSERT_TRUE(scan.getPoint(1, 1, p));
    EXPECT_NEAR(length(Vector3d(p)), 0.0042, 1e-7);
}

// The encoder word refines the pixel's angles within one step of 0.005. Both of its bytes are 128,
// so each angle moves by 128 / 255 of a step, about 0.00251: the elevation is lowered from pi / 2
// - 7 * 0.005, and the azimuth is raised from the quarter turn of column 1 of 4.
TEST(RangeEncoding, EncoderAnglePoint)
{
    ScanFile scan;
    setGeometry(scan, 4, 10);
    scan.hasRangeFlag = 1;
    scan.hasFineRange = 1;
    scan.hasEncoder = 1;
    fillLayer(scan.range, 4, 10, [](int, int) { return 1000; }); // 3.2 m
    fillLayer(scan.fineRange, 4, 10, [](int, int) { return 0; });
    fillLayer(scan.encoder, 4, 10, [](int, int) { return 0x8080; });
    fillLayer(scan.intensity, 4, 10, [](int, int) { return 1; });
    scan.selectRangeEncoding(-1);

    Vector3f p;
    ASSERT_TRUE(scan.getPoint(1, 7, p));
    const double half = 128.0 / 255.0 - 0.5;
    const double elevation = M_PI / 2 - 7 * 0.005 - 0.005 * (half + 0.5);
    const double azimuth = (half + 0.5) * 0.005 + 1.0 / 4 * 2 * M_PI;
    EXPECT_NEAR(length(Vector3d(p)), 3.2, 1e-5);
    EXPECT_NEAR(std::atan2(p.z, std::hypot(p.x, p.y)), elevation, 1e-5);
    // The azimuth runs from the y axis towards x, which is why x comes first in atan2.
    EXPECT_NEAR(std::atan2(p.x, p.y), azimuth, 1e-5);

    // No range, no point.
    fillLayer(scan.range, 4, 10, [](int, int) { return 0; });
    // The layer was refilled without selecting the encoding again, so the installed provider has
    // to read the store at each call. A zero coarse value means no point for this model, unlike
    // model 2.
    EXPECT_FALSE(scan.getPoint(1, 7, p));
}

// Sets one coefficient at a time and checks which angle moves, by how much and with which sign.
// Mirror angles below pi are the front face and those above it the back.
TEST(RangeEncoding, CalibratedAnglesSignsOfTheTerms)
{
    // A coefficient of -1 leaves the calibration as constructed. Coefficient 20 acts in full and
    // 10, 4 and 0 by half: 0.004 in coefficient 10 shifts the azimuth by 0.002. The shifts from 20
    // and 10 change sign on the back face, the one from 4 does not.
    struct Case {
        const char* name;
        int coefficient;
        double value;
        double b;
        double azimuthShift;
        double elevationShift;
    };
    const double front = 1.2, back = 4.5;
    const Case cases[] = {
        {"noneFront", -1, 0.0, front, 0.0, 0.0},
        {"noneBack", -1, 0.0, back, 0.0, 0.0},
        {"elevationConstantFront", 20, 0.002, front, 0.0, 0.002},
        {"elevationConstantBack", 20, 0.002, back, 0.0, -0.002},
        {"azimuthConstantFront", 10, 0.004, front, 0.002, 0.0},
        {"azimuthConstantBack", 10, 0.004, back, -0.002, 0.0},
        {"elevationIndexFront", 4, 0.006, front, 0.0, 0.003},
        {"elevationIndexBack", 4, 0.006, back, 0.0, 0.003},
        {"collimationAtHorizon", 0, 0.001, M_PI / 2, 0.0005, 0.0},
    };
    for (const Case& c : cases) {
        ScanFile scan;
        if (c.coefficient >= 0)
            scan.calibration[c.coefficient] = c.value;
        double a2, e2;
        scan.calibratedAngles(1.0, c.b, 10.0, a2, e2);
        EXPECT_NEAR(a2, 1.0 + c.azimuthShift, 1e-9) << c.name;
        EXPECT_NEAR(e2, c.b + c.elevationShift, 1e-9) << c.name;
    }

    ScanFile scan;
    scan.remainderElevationOffset = 0.01f;
    double a2, e2;
    scan.calibratedAngles(0.3, 2.0, 5.0, a2, e2);
    EXPECT_DOUBLE_EQ(a2, 0.3);
    EXPECT_NEAR(e2, 2.0 + 0.01, 1e-7);

    // At the zenith the collimation terms would divide by zero.
    scan.calibration[0] = 0.001;
    scan.calibration[1] = 0.001;
    for (double b : {0.0, M_PI, 2 * M_PI - 1e-6}) {
        scan.calibratedAngles(0.3, b, 5.0, a2, e2);
        EXPECT_TRUE(std::isfinite(a2) && std::isfinite(e2)) << b;
    }
}

// The height is the cosine of the mirror angle: 1 at row 0, 0 at row 5000 of 20000, and about
// -0.588 at row 7000, where the beam points below the horizon.
TEST(RangeEncoding, UnitBeamHeightOfTheCalibratedModel)
{
    ScanFile scan;
    scan.sensorModel = 1005;
    const double E = scan.elevationCountsPerTurn;
    for (int row : {0, 1000, 2500, 5000, 7000}) {
        // Up at row 0, level a quarter turn of the mirror later.
        EXPECT_NEAR(scan.unitBeamHeight(row), std::cos(row * 2 * M_PI / E), 1e-9) << row;
    }
}

// The weight falls from 25 at the scanner to its minimum at 4.7 m and then climbs. From 25.3 m to
// 79.9 m lie 546 steps of 0.1 m, and 546 * 0.0380125 added to 6.68126 gives the final 27.436.
// Larger ranges keep that last entry instead of reading past the table.
TEST(RangeEncoding, DefaultIntensityTableRowsAndItsEnd)
{
    struct Case {
        double metres, weight;
    };
    const Case cases[] = {
        {0.0, 25.0},     {0.05, 24.0},     {0.3, 19.8619},   {0.5, 12.1076}, {4.7, 1.01474},
        {10.0, 1.68499}, {20.0, 4.4722},   {25.3, 6.68126},  {25.4, 6.68126 + 0.0380125},
        {79.9, 27.436},  {79.95, 27.436},  {80.0, 27.436},   {131.2, 27.436},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ScanFile::defaultIntensityWeight(c.metres), c.weight, 2e-4) << c.metres;
    // The minimum lies at 4.7 m.
    for (double m = 0.0; m < 79.9; m += 0.1)
        EXPECT_GE(ScanFile::defaultIntensityWeight(m), 1.01474 - 1e-5) << m;
}

// Without a correction curve the raw intensity is multiplied by the default weight of the pixel's
// range. At 4.7 m, 1000 * 1.01474 gives 1014. Column 3 would reach 3000 * 27.436 = 82308, which
// doesn't fit in 16 bits and is held at 65535.
TEST(RangeEncoding, Model1IntensityWithoutCorrectionUsesTheDefaultTable)
{
    ScanFile scan;
    setGeometry(scan, 4, 2);
    scan.hasRangeFlag = 1;
    fillLayer(scan.range, 4, 2, [](int c, int) { return c < 2 ? 4700 : 100; });
    fillLayer(scan.intensity, 4, 2, [](int c, int) { return c == 3 ? 3000 : 1000; });
    addWrapMasks(scan, {0, 0}, 0, 0);
    // Both masks start clear and get row 0 of columns 2 and 3 set, so 100 mm there becomes 100 + 2
    // * 65536 = 131172 mm, while columns 0 and 1 stay at 4.7 m.
    for (ImageMask* mask : scan.rangeWrapMasks) {
        mask->setBit(0, 2);
        mask->setBit(0, 3);
    }
    scan.selectRangeEncoding(1);
    ASSERT_EQ(scan.intensityCorrection, nullptr);
    EXPECT_NEAR(scan.getSecondIntensity(0, 0), 1014, 1);  // 4.7 m
    EXPECT_NEAR(scan.getSecondIntensity(2, 0), 27436, 1); // 131.172 m: the table's last entry
    EXPECT_EQ(scan.getSecondIntensity(3, 0), 65535); // clamped
}

TEST(RangeEncoding, IntensityCorrectionCurveFromTheHeader)
{
    ScanFile scan;
    addCorrectionParameters(scan);
    RangeCurve* curve = scan.buildIntensityCorrection();
    ASSERT_NE(curve, nullptr);
    // A second call returns the curve already built. The scale of 1e-7 is the reciprocal of
    // parameter 701, so a 701 of zero can't give a curve.
    EXPECT_EQ(scan.buildIntensityCorrection(), curve);
    EXPECT_DOUBLE_EQ(curve->scale, 1e-7);
    EXPECT_DOUBLE_EQ(curve->base, 7.0);
    EXPECT_EQ(curve->tableSize(), 1500);
    EXPECT_NEAR(curve->valueAt(50), 2.0, 1e-9);

    // The range is passed in millimetres while the table has one entry per centimetre, so 500
    // reads entry 50, which holds 2. One million millimetres lies past the 1500 entries, where
    // valueAt gives 0, and that must not be used as a divisor.
    EXPECT_NEAR(ScanFile::correctIntensity(1000, curve, 500), 500, 1); // divided by 2
    EXPECT_NEAR(ScanFile::correctIntensity(1000, curve, 1000000), 1000, 1); // beyond the table: no division
    EXPECT_EQ(ScanFile::correctIntensity(1000, nullptr, 500), 1000);
    // The curve itself is altered from here on, so the checks that need the header's scale have to
    // come first. These extreme scales drive the result out of range at either end, and it is held
    // at 65535 or 0.
    curve->scale = 1.0;
    EXPECT_EQ(ScanFile::correctIntensity(1000, curve, 500), 65535);
    curve->scale = -1.0;
    EXPECT_EQ(ScanFile::correctIntensity(1000, curve, 500), 0);

    ScanFile longRange;
    addCorrectionParameters(longRange);
    longRange.setParamInt(50, 120000);
    ASSERT_NE(longRange.buildIntensityCorrection(), nullptr);
    EXPECT_EQ(longRange.intensityCorrection->tableSize(), 12100);

    // Headers without a usable curve build none.
    ScanFile missingPoint;
    addCorrectionParameters(missingPoint, 2);
    EXPECT_EQ(missingPoint.buildIntensityCorrection(), nullptr);
    ScanFile noScale;
    addCorrectionParameters(noScale);
    noScale.setParamDouble(701, 0.0);
    EXPECT_EQ(noScale.buildIntensityCorrection(), nullptr);
    ScanFile noPoints;
    addCorrectionParameters(noPoints);
    noPoints.setParamInt(702, 0);
    EXPECT_EQ(noPoints.buildIntensityCorrection(), nullptr);
}

// A coarse value of 500 is 500 * 3.2 = 1600 mm, entry 160 of the curve and still inside its 300
// cm, so 800 is divided by 2. The correction parameters go in before the selection, which returns
// true for model 2 only with them.
TEST(RangeEncoding, Model2IntensityIsCorrectedByRange)
{
    ScanFile scan;
    setGeometry(scan, 4, 2);
    scan.hasRangeFlag = 1;
    scan.hasFineRange = 1;
    addCorrectionParameters(scan);
    fillLayer(scan.range, 4, 2, [](int, int) { return 500; }); // 1.6 m
    fillLayer(scan.fineRange, 4, 2, [](int, int) { return 0; });
    fillLayer(scan.intensity, 4, 2, [](int, int) { return 800; });
    ASSERT_TRUE(scan.selectRangeEncoding(2));
    EXPECT_NEAR(scan.getSecondIntensity(1, 1), 400, 1);
}

// Checks how many pixels an object of 0.2 m covers at a given pixel. The coarse value 6250 is 6250
// * 1.6 mm = 10 m, and 0.2 / (tan(0.0005 * pi) * 10) is about 12.73, cut to 12. At the level row
// both directions agree; column 1 has range 0, which would otherwise be a division by zero.
TEST(RangeEncoding, ProjectPixelExtent)
{
    ScanFile scan;
    setGeometry(scan, 4, 8);
    scan.sensorModel = 1005;
    scan.hasRangeFlag = 1;
    scan.hasFineRange = 1;
    scan.rangeOffsetApplied = 1;
    scan.rowSubsample = 1000; // 20 rows per mirror turn: row 4 looks level
    fillLayer(scan.range, 4, 8, [](int c, int) { return c == 1 ? 0 : 6250; }); // 10 m
    fillLayer(scan.fineRange, 4, 8, [](int, int) { return 0; });
    fillLayer(scan.intensity, 4, 8, [](int, int) { return 1; });
    scan.selectRangeEncoding(1);

    int columns = 0, rows = 0;
    scan.projectPixel(0.0f, 4.0f, 0.2, columns, rows);
    const double expected = 0.2 / (std::tan(0.0005 * M_PI) * 10.0);
    EXPECT_EQ(rows, static_cast<int>(expected));
    EXPECT_EQ(columns, static_cast<int>(expected));
    scan.projectPixel(0.0f, 1.0f, 0.2, columns, rows);
    EXPECT_GT(columns, rows); // away from the level the columns crowd together
    // No range: an unbounded extent, not undefined behaviour.
    scan.projectPixel(1.0f, 4.0f, 0.2, columns, rows);
    EXPECT_EQ(rows, INT_MAX);
}
