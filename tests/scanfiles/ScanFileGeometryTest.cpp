// Pixels to angles to points and back, for the mirror geometries of the
// scanner: a revolution split into a front and a back half, a single
// revolution, and both with the per-pixel encoder layer.
#include "SyntheticScan.h"

#include "targets/Target.h"
#include "scanimage/ScanBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 50;
constexpr int kFirstAzimuth = 1000;

const SyntheticGeometry geometries[] = {
    {"split", false, 200, false, 600},
    {"single", true, 200, false, 600},
    {"split_fine_rows", false, 1, false, 600},
    {"split_encoder", false, 1, true, 600},
    {"single_encoder", true, 1, true, 600},
    {"split_encoder_coarse_rows", false, 200, true, 600},
};

// Pixels at the scan edges, both sides of the split and the middle; row 0 of
// the back half looks straight up.
std::vector<std::pair<int, int>> pixelGrid()
{
    std::vector<std::pair<int, int>> grid;
    for (int c : {0, 1, kColumns / 2 - 1, kColumns / 2, kColumns / 2 + 1, kColumns - 2, kColumns - 1})
        for (int r : {0, 1, kRows / 2, kRows - 2, kRows - 1})
            grid.emplace_back(c, r);
    return grid;
}

class ScanGeometry : public ::testing::TestWithParam<SyntheticGeometry> {
protected:
    void SetUp() override { scan.build(kColumns, kRows, GetParam(), kFirstAzimuth); }

    // The elevation count of a pixel: down from just below the zenith in the
    // front half, up from the zenith in the back half.
    double elevationCount(int column, int row) const
    {
        const double h = scan.elevationCountsPerTurn / 2.0;
        return scan.frontHalf(column) ? h - row * scan.rowSubsample - 1.0 : h + row * scan.rowSubsample;
    }

    SyntheticScan scan;
};

} // namespace

void PrintTo(const SyntheticGeometry& g, std::ostream* os)
{
    *os << g.name;
}

TEST_P(ScanGeometry, PointsFollowTheMirrorModelAndMapBackToTheirPixel)
{
    const double A = scan.azimuthCountsPerTurn;
    const double h = scan.elevationCountsPerTurn / 2.0;
    const int half = kColumns / 2;
    for (const auto& [column, row] : pixelGrid()) {
        Vector3f p(-7, -7, -7);
        ASSERT_TRUE(scan.computePoint(column, row, p)) << column << "," << row;
        const double r = SyntheticScan::rangeMm(column, row) * 0.001;
        EXPECT_NEAR(length(p), r, 1e-5) << column << "," << row;

        // The mirror model with no corrections turns the same counts into
        // the same point.
        const Vector3d mirror
            = scan.beamPoint(scan.lineInfo[static_cast<size_t>(column)].value[3], elevationCount(column, row), 0.0, r);
        EXPECT_NEAR(p.x, mirror.x, 1e-5) << column << "," << row;
        EXPECT_NEAR(p.y, mirror.y, 1e-5) << column << "," << row;
        EXPECT_NEAR(p.z, mirror.z, 1e-5) << column << "," << row;

        // Back from the point to the pixel.
        const double horizontal = std::hypot(p.x, p.y);
        const double elevation = std::atan2(p.z, horizontal);
        const bool front = scan.frontHalf(column);
        const double count = front ? (elevation + M_PI / 2) / M_PI * h : (M_PI - elevation + M_PI / 2) / M_PI * h;
        const int rowBack = static_cast<int>(std::lround(front ? (h - 1 - count) / scan.rowSubsample
                                                               : (count - h) / scan.rowSubsample));
        EXPECT_EQ(rowBack, row) << column << "," << row;
        if (horizontal < 1e-6 * r) {
            EXPECT_TRUE(!front && row == 0) << "only the back half's first row looks straight up";
            continue; // at the zenith the azimuth is undefined
        }
        double azimuth = std::atan2(p.x, p.y);
        if (!front)
            azimuth += M_PI;
        double azimuthCount = std::fmod(azimuth / (2 * M_PI) * A + 2 * A, A);
        const int step = GetParam().columnStep;
        const int inRevolution = static_cast<int>(std::lround((azimuthCount - kFirstAzimuth) / step));
        const int columnBack = front && !scan.singleRevolution ? inRevolution
                                                              : (scan.singleRevolution > 0 ? inRevolution : inRevolution + half);
        EXPECT_EQ(columnBack, column) << row;
    }
}

TEST_P(ScanGeometry, AnglesOfAPixelPointTheSameWayAsItsPoint)
{
    if (GetParam().rowSubsample != 1)
        GTEST_SKIP() << "the calibrated angles count the first front row one row step lower";
    scan.sensorModel = 1005; // angles measured from the nadir, as the calibrated models use them
    for (const auto& [column, row] : pixelGrid()) {
        double elevation = 0;
        double azimuth = 0;
        ASSERT_TRUE(scan.pixelToAngles(static_cast<float>(column), static_cast<float>(row), elevation, azimuth));
        double x, y, z;
        scan.sphericalToCartesian(elevation, azimuth, 1.0, x, y, z);
        Vector3f p;
        ASSERT_TRUE(scan.computePoint(column, row, p));
        const Vector3d u = unit(Vector3d(p));
        EXPECT_NEAR(x, u.x, 1e-5) << column << "," << row;
        EXPECT_NEAR(y, u.y, 1e-5) << column << "," << row;
        EXPECT_NEAR(z, u.z, 1e-5) << column << "," << row;
    }
}

TEST_P(ScanGeometry, EncoderLayerGivesTheCountsOfTheRowSteps)
{
    if (!GetParam().withEncoder)
        GTEST_SKIP() << "no encoder layer";
    SyntheticGeometry plain = GetParam();
    plain.withEncoder = false;
    SyntheticScan reference;
    reference.build(kColumns, kRows, plain, kFirstAzimuth);
    // Visit the columns out of order so that the per-column cache restarts.
    for (const auto& [column, row] : pixelGrid()) {
        double e1, a1, e2, a2;
        ASSERT_TRUE(scan.pixelToAngles(static_cast<float>(column), static_cast<float>(row), e1, a1));
        ASSERT_TRUE(reference.pixelToAngles(static_cast<float>(column), static_cast<float>(row), e2, a2));
        EXPECT_NEAR(e1, e2, 1e-9) << column << "," << row;
        EXPECT_NEAR(a1, a2, 1e-9) << column << "," << row;
        int count = 0;
        ASSERT_TRUE(scan.elevationCountAt(column, row, count));
        const int h = scan.elevationCountsPerTurn / 2;
        EXPECT_EQ(count, scan.frontHalf(column) ? h - (row + 1) * scan.rowSubsample : h + row * scan.rowSubsample);
    }
    // Half a row further on, the elevation moves by half a row step.
    double e0, a0, eHalf, aHalf;
    ASSERT_TRUE(scan.pixelToAngles(3.0f, 10.0f, e0, a0));
    ASSERT_TRUE(scan.pixelToAngles(3.0f, 10.5f, eHalf, aHalf));
    EXPECT_NEAR(e0 - eHalf, 0.5 * scan.rowSubsample / scan.elevationCountsPerTurn * 2 * M_PI, 1e-9);
}

TEST_P(ScanGeometry, PixelsBeyondTheColumnRecordsAnswerWithoutThrowing)
{
    double elevation = 1;
    double azimuth = 1;
    EXPECT_FALSE(scan.pixelToAngles(kColumns + 3.0f, 0.0f, elevation, azimuth));
    EXPECT_EQ(elevation, 0.0);
    EXPECT_EQ(azimuth, 0.0);
    EXPECT_FALSE(scan.pixelToAngles(-2.0f, 0.0f, elevation, azimuth));
    int count = -1;
    EXPECT_FALSE(scan.elevationCountAt(kColumns, 0, count));
    EXPECT_EQ(scan.pixelToAzimuthCount(kColumns + 1.0f, 0.0f), 0.0f);
    if (scan.singleRevolution > 0) {
        EXPECT_EQ(scan.getColumnAngle(kColumns + 5), 0.0);
    }

    // Records lost (a layer wider than its records): the point is computed
    // at azimuth 0 and reported false.
    scan.lineInfo.resize(4);
    Vector3f p;
    EXPECT_FALSE(scan.computePoint(10, 3, p));
    EXPECT_NEAR(p.x, 0.0f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(MirrorGeometries, ScanGeometry, ::testing::ValuesIn(geometries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanFileGeometry, ColumnAnglesAndSpans)
{
    SyntheticScan scan;
    scan.build(kColumns, kRows, {"split", false, 1, false, 600}, kFirstAzimuth);
    // 20 columns of 6 degrees per half, starting at 10 degrees.
    EXPECT_DOUBLE_EQ(scan.getHorizontalSpan(), 19 * 6.0);
    EXPECT_DOUBLE_EQ(scan.getColumnAngle(0), 10.0);
    EXPECT_DOUBLE_EQ(scan.getColumnAngle(kColumns / 2), 10.0 + 180.0);
    EXPECT_NEAR(scan.getColumnAngle(5), 10.0 + 5 * 114.0 / 20.0, 1e-12);
    EXPECT_DOUBLE_EQ(scan.getRowAngle(kColumns / 2), 10.0 + 360.0);
    EXPECT_DOUBLE_EQ(scan.getAngularSpan(), 1 * 0.018f);
    EXPECT_FALSE(scan.isNarrowHalf()) << "114 degrees per half";
    SyntheticScan narrow;
    narrow.build(kColumns, kRows, {"split", false, 1, false, 100}, kFirstAzimuth);
    EXPECT_TRUE(narrow.isNarrowHalf()) << "19 degrees per half";

    // The span wraps past the end of the turn.
    scan.lineInfo[kColumns / 2 - 1].value[3] = 500;
    EXPECT_DOUBLE_EQ(scan.getHorizontalSpan(), (500 - 1000 + 36000) / 100.0);

    SyntheticScan single;
    single.build(kColumns, kRows, {"single", true, 1, false, 600}, kFirstAzimuth);
    EXPECT_DOUBLE_EQ(single.getHorizontalSpan(), 39 * 6.0);
    EXPECT_DOUBLE_EQ(single.getColumnAngle(7), 10.0 + 7 * 6.0);

    ScanFile empty;
    EXPECT_EQ(empty.getColumnAngle(3), 0.0);
    EXPECT_EQ(empty.getHorizontalSpan(), 0.0);
    EXPECT_EQ(empty.getRowAngle(3), 0.0);
}

TEST(ScanFileGeometry, QuarterTurnColumnLooksAlongX)
{
    SyntheticScan scan;
    scan.build(8, 8, {"split", false, 1, false, 0}, 36000 / 4);
    Vector3f p;
    ASSERT_TRUE(scan.computePoint(2, 3, p));
    const double r = SyntheticScan::rangeMm(2, 3) * 0.001;
    const double elevation = (10000.0 - 3 - 1) / 10000.0 * M_PI - M_PI / 2;
    EXPECT_NEAR(p.x, r * std::cos(elevation), 1e-5);
    EXPECT_NEAR(p.y, 0.0, 1e-5);

    double e, a;
    ASSERT_TRUE(scan.pixelToAngles(1.0f, 0.0f, e, a));
    EXPECT_NEAR(e, M_PI - 1.0 / 20000.0 * 2 * M_PI, 1e-12);
}

TEST(ScanFileGeometry, SubsampleHalvesLayersRecordsAndTargets)
{
    SyntheticScan scan;
    scan.build(10, 8, {"split", false, 1, false, 600});
    scan.fullWidth = 20;
    scan.fullHeight = 16;
    Target target;
    target.name = "T1";
    target.pixelX = 6;
    target.pixelY = 4;
    scan.targets.insert(target);
    scan.getImageMask(DeletionMask, false);
    std::vector<int> azimuths;
    for (const LineInfo& info : scan.lineInfo)
        azimuths.push_back(info.value[3]);

    scan.subsample(2);
    EXPECT_EQ(scan.getWidth(), 4);
    EXPECT_EQ(scan.getHeight(), 4);
    EXPECT_EQ(scan.rowSubsample, 2);
    EXPECT_EQ(scan.columnSubsample, 2);
    EXPECT_EQ(scan.fullWidth, 10);
    ASSERT_EQ(scan.lineInfo.size(), 4u);
    const int kept[4] = {0, 2, 5, 7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scan.lineInfo[static_cast<size_t>(i)].value[3], azimuths[static_cast<size_t>(kept[i])]);
        // Front lines keep rows 1, 3, ...; back lines rows 0, 2, ...
        const int row = i < 2 ? 1 : 0;
        EXPECT_EQ(scan.getRangeRaw(i, 0), SyntheticScan::rangeMm(kept[i], row)) << i;
    }
    EXPECT_FLOAT_EQ(scan.targets.findTarget("T1")->pixelX, 3.0f);
    EXPECT_FLOAT_EQ(scan.targets.findTarget("T1")->pixelY, 2.0f);
    EXPECT_EQ(scan.findImageMask(DeletionMask)->getHeight(), 4);
}

TEST(ScanFileGeometry, AzimuthRangesToColumns)
{
    SyntheticScan scan;
    scan.build(kColumns, kRows, {"split", false, 1, false, 600}, kFirstAzimuth);
    // Columns 0..19 span 10 to 124 degrees, 20..39 span 190 to 304.
    int first = 99;
    int last = 99;
    scan.azimuthRangeToColumns(40.0, 100.0, first, last);
    const double f = 20 / 114.0;
    EXPECT_EQ(first, static_cast<int>(f * 30 + 0.5));
    EXPECT_EQ(last, static_cast<int>(f * 90 + 0.5));
    scan.azimuthRangeToColumns(200.0, 400.0, first, last);
    EXPECT_EQ(first, static_cast<int>(f * 10 + 0.5) + 21);
    EXPECT_EQ(last, 39);
    scan.azimuthRangeToColumns(5.0, 100.0, first, last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    first = last = 99;
    scan.azimuthRangeToColumns(100.0, 40.0, first, last);
    EXPECT_EQ(first, 99) << "an empty range changes nothing";
}

TEST(ScanFileGeometry, MirrorModelBasics)
{
    ScannerGeometry geometry;
    // Straight down at count 0, straight up at half a turn.
    const Vector3d origin = geometry.beamPoint(0, 0, 0, 0);
    EXPECT_NEAR(length(origin), 0.0, 1e-12);
    const Vector3d down = geometry.beamPoint(0, 0, 0, 2);
    EXPECT_NEAR(down.z, -2.0, 1e-12);
    const Vector3d up = geometry.beamPoint(0, 10000, 0, 2);
    EXPECT_NEAR(up.z, 2.0, 1e-12);
    // Horizontal at a quarter turn; a quarter turn of azimuth looks along x.
    const Vector3d east = geometry.beamPoint(9000, 5000, 0, 1);
    EXPECT_NEAR(east.x, 1.0, 1e-12);
    EXPECT_NEAR(east.y, 0.0, 1e-12);
    // An elevation offset of 90 degrees is a quarter turn of the mirror.
    const Vector3d offset = geometry.beamPoint(0, 0, 90.0, 1);
    EXPECT_NEAR(offset.y, 1.0, 1e-12);

    // A laser origin off the mirror axis moves the start of the beam.
    geometry.laserOrigin = Vector3d(0.16, 0.0, 0.40);
    const Vector3d shifted = geometry.beamPoint(0, 0, 0, 0);
    EXPECT_NEAR(shifted.z, 0.03, 1e-12);

    geometry.setMirrorCorrectionAngle(0.1); // empty in the plain geometry
    EXPECT_NEAR(geometry.mirrorAngle, -M_PI / 4, 1e-15);
    geometry.setBeamDirection(Vector3d(-3, 0, 0));
    EXPECT_DOUBLE_EQ(geometry.beamDirection.x, -1.0);
    EXPECT_TRUE(geometry.ensureMirrorNormal());
    EXPECT_FALSE(geometry.ensureMirrorNormal());
    geometry.resetGeometry();
    EXPECT_FALSE(geometry.mirrorNormalValid);
    EXPECT_DOUBLE_EQ(geometry.laserOrigin.z, 0.43);
}

// The point of a pixel from the kept rows and columns is the beam point of
// its counts, for geometries of every kind, after the geometry or a row's
// counts change, and where corrections tie the elevation to each point.
TEST(ScanFileGeometry, PixelBeamPointsFromKeptRowsAndColumnsAreTheBeamPoints)
{
    struct Case {
        const char* what;
        Vector3d beam, laser, centre;
        double mirrorAngle, elevationGain, azimuthGain, wobbleGain;
    };
    const Case cases[] = {
        {"the plain model", {-1, 0, 0}, {0.16, 0, 0.43}, {0, 0, 0.43}, -M_PI / 4, 0, 0, 0},
        {"a beam off the axis and a tilted mirror", unit(Vector3d(-1, 0.02, -0.01)), {0.16, 0.003, 0.41},
            {0.001, -0.002, 0.43}, -M_PI / 4 + 0.003, 0, 0, 0},
        {"an elevation encoder gain", {-1, 0, 0}, {0.16, 0, 0.43}, {0, 0, 0.43}, -M_PI / 4, 2.5, 0, 0},
        {"an azimuth encoder gain: point by point", {-1, 0, 0}, {0.16, 0, 0.43}, {0, 0, 0.43}, -M_PI / 4, 0, 1e-4, 0},
        {"a wobble: point by point", {-1, 0, 0}, {0.16, 0, 0.43}, {0, 0, 0.43}, -M_PI / 4, 0, 0, 2e-4},
    };
    const auto near = [](const Vector3d& a, const Vector3d& b, double d) {
        const double scale = std::max(1.0, d);
        return std::fabs(a.x - b.x) <= 1e-12 * scale && std::fabs(a.y - b.y) <= 1e-12 * scale
            && std::fabs(a.z - b.z) <= 1e-12 * scale;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScannerGeometry kept, plain;
        for (ScannerGeometry* g : {&kept, &plain}) {
            g->beamDirection = c.beam;
            g->laserOrigin = c.laser;
            g->mirrorCentre = c.centre;
            g->mirrorAngle = c.mirrorAngle;
            g->elevationEncoderGain = c.elevationGain;
            g->azimuthEncoderGain = c.azimuthGain;
            g->azimuthEncoderPhase = 0.3;
            g->elevationWobbleGain = c.wobbleGain;
            g->elevationWobblePhase = 0.7;
            g->ensureMirrorNormal();
        }
        // Column by column and then row by row, so that kept rows and
        // columns are met again in both orders.
        for (int pass = 0; pass < 2; ++pass)
            for (int a = 0; a < 40; ++a)
                for (int b = 0; b < 30; ++b) {
                    const int column = pass == 0 ? a : a % 30, row = pass == 0 ? b : b + a % 3;
                    const double J = 9000.0 - 37.0 * row, rowAzimuth = 0.45 * J / 20000.0;
                    const double columnAzimuth = 17.0 + 901.5 * column;
                    const double range = 0.5 + 0.37 * (a + b);
                    const Vector3d expected = plain.beamPoint(rowAzimuth + columnAzimuth, J, 0.01, range);
                    const Vector3d got = kept.pixelBeamPoint(row, column, rowAzimuth, columnAzimuth, J, 0.01, range);
                    ASSERT_TRUE(near(got, expected, range)) << column << "," << row;
                }
        // A change of geometry is followed, not hidden by the kept rows.
        for (ScannerGeometry* g : {&kept, &plain}) {
            g->laserOrigin = c.laser + Vector3d(0, 0, -0.02);
            g->mirrorCentre = c.centre + Vector3d(0.001, 0, 0);
        }
        // And so are other counts for a row or a column already kept.
        for (int row = 0; row < 5; ++row) {
            const double J = 4000.0 + row, rowAzimuth = 3.0;
            const Vector3d expected = plain.beamPoint(rowAzimuth + 100.0, J, 0.02, 3.0);
            const Vector3d got = kept.pixelBeamPoint(row, 7, rowAzimuth, 100.0, J, 0.02, 3.0);
            EXPECT_TRUE(near(got, expected, 3.0)) << row;
        }
    }
}

TEST(ScanFileGeometry, TransformsAndCrossProduct)
{
    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    double* m = newTransform4x4(rotation, Vector3d(5, 6, 7));
    const double expected[16] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
    double* same = m;
    EXPECT_TRUE(setTransform4x4(same, rotation, Vector3d(1, 2, 3)));
    EXPECT_EQ(same, m);
    EXPECT_EQ(m[11], 3.0);
    delete[] m;

    const double a[3] = {1, 0, 0};
    const double b[3] = {0, 1, 0};
    double out[3];
    crossProduct(a, b, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    const double* scratch = crossProduct(b, a, nullptr);
    EXPECT_EQ(scratch[2], -1.0);
}

TEST(ScanWindowOfBox, ASingleRevolutionScanGivesTheColumnsThatSeeTheBox)
{
    // 720 columns half a degree apart over one turn, the first at azimuth 0.
    SyntheticScan scan;
    const int columns = 720;
    scan.build(columns, 50, { "single", true, 200, false, scan.azimuthCountsPerTurn / columns }, 0);
    const double degree = M_PI / 180;
    const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    for (double azimuth : { 40.0, 100.0, 200.0, 300.0 }) {
        SCOPED_TRACE(azimuth);
        // A box 5 m away at that azimuth (from +y towards +x).
        const Vector3f centre(float(5 * std::sin(azimuth * degree)), float(5 * std::cos(azimuth * degree)), 0.f);
        VoxelGrid grid;
        grid.lower = centre - Vector3f(0.3f, 0.3f, 0.5f);
        grid.upper = centre + Vector3f(0.3f, 0.3f, 0.5f);
        grid.cellSize = 0.1f;
        // The columns of its corners' azimuths.
        int first = columns, last = -1;
        for (int i = 0; i < 8; ++i) {
            const double x = (i & 1) ? grid.upper.x : grid.lower.x;
            const double y = (i & 2) ? grid.upper.y : grid.lower.y;
            double a = std::atan2(x, y) / degree;
            if (a < 0)
                a += 360;
            first = std::min(first, int(a / 0.5));
            last = std::max(last, int(a / 0.5));
        }
        Frustum frustum;
        setBoxCorners(frustum, grid);
        ScanWindow window;
        double nearest = 100000, farthest = 0;
        getScanWindowOfBox(frustum, identity, &scan, window, nearest, farthest);
        EXPECT_FALSE(window.crossesStartLine);
        EXPECT_NEAR(window.partialMinX, first, 1);
        EXPECT_NEAR(window.partialMaxX, last, 1);
    }
}
