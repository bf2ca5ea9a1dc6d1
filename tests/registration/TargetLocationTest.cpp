/*
 * Renders small scenes with known board and sphere centres into synthetic scans, then checks that
 * the locator finds those centres again from a slightly wrong guess. The fixture swaps in a
 * message function that records text and kind, so tests can tell a reported failure from a silent
 * one. A successful result is a pointer into the scan's own target list, so the scan has to
 * outlive it. Two states outlive a single call and are reset before each fixture test: the
 * recorded messages and the shared patch repeat tracker. The last cases cover that tracker on its
 * own and the repeated search over a list of targets.
 */
#include "registration/TargetLocation.h"

#include "registration/TargetScene.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double Degree = M_PI / 180.0;
constexpr int Columns = 120;
constexpr int Rows = 620;

// Kept at file scope because the message function is a plain function pointer with no context
// argument. SetUp empties it, so a test sees just its own messages.
std::vector<std::pair<std::string, int>> messages;

int captureMessage(const char* text, int kind)
{
    messages.emplace_back(text, kind);
    return 1;
}

class TargetLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        messages.clear();
        // The replaced function is kept so that TearDown can put it back; otherwise captureMessage
        // would stay installed for tests outside this fixture.
        previous = setTargetLocationMessageFunction(captureMessage);
        // Far from any pixel of these scans: the next call starts afresh.
        patchRepeatTracker().limitFor(-100000, -100000);
    }
    void TearDown() override { setTargetLocationMessageFunction(previous); }

    // A scan of the scene whose first column looks along firstAzimuth.
    std::unique_ptr<TargetSceneScan> render(const TargetScene& scene, double firstAzimuth = 0.0, int model = 0)
    {
        // Held on the heap and owned by the test, so the Target pointers that locateTarget returns
        // into scan->targets stay usable while the test inspects them.
        auto scan = std::make_unique<TargetSceneScan>();
        scan->build(scene, Columns, Rows, firstAzimuth, model);
        return scan;
    }

    static Target predicted(const std::string& name, double column, double row)
    {
        Target t(name, Vector3d(0, 0, 0), Vector3d(0, 0, 0), false);
        // Starts without an orientation, so a result that has one must have got it from the
        // locator. The flat target test relies on this.
        t.hasOrientation = false;
        t.pixelX = static_cast<float>(column);
        t.pixelY = static_cast<float>(row);
        return t;
    }

    TargetLocationMessageFunction previous = nullptr;
};

// A board at `range` along (azimuth, polar), turned away from the scanner
// by `tilt` degrees about the vertical and its pattern by `turn` degrees.
SceneBoard boardAt(
    double range, double azimuth, double polar, double tilt = 0.0, double turn = 0.0, double square = 0.2)
{
    SceneBoard board;
    board.centre = directionOf(azimuth, polar) * range;
    // With no tilt this is exactly the reverse of the viewing direction, so the board faces the
    // scanner. The tilt is added to the azimuth, so away from the horizon the true angle to the
    // ray is smaller: at polar 50.33 a tilt of 35 gives a cosine of 0.5925 * 0.819 + 0.4075 =
    // 0.893, about 27 degrees.
    board.normal = directionOf(azimuth + 180.0 + tilt, 180.0 - polar);
    board.turn = turn * Degree;
    board.squareSize = square;
    return board;
}

struct PatchCase {
    const char* name;
    int type;
    // Range is in metres and the angles are in degrees; noise is the standard deviation of the
    // 16-bit intensities.
    double range, azimuth, polar, tilt, turn, noise;
    int model;
    // Azimuth of column 0 in degrees. A negative value places azimuth zero inside the image.
    double firstAzimuth;
    double pixelTolerance; // pixels
    double positionTolerance; // metres
};

class PatchTargetTable : public TargetLocationTest, public ::testing::WithParamInterface<PatchCase> { };

TEST_P(PatchTargetTable, LocatesTheCentreToAFractionOfAPixel)
{
    const PatchCase& t = GetParam();
    TargetScene scene;
    // Type 5 is rendered with a 0.12 m pattern, the other types with 0.2 m.
    scene.boards.push_back(boardAt(t.range, t.azimuth, t.polar, t.tilt, t.turn, t.type == 5 ? 0.12 : 0.2));
    scene.noise = t.noise;
    auto scan = render(scene, t.firstAzimuth, t.model);
    double column = 0.0, row = 0.0;
    // The expected pixel comes from the scan's own geometry, so this must follow the render, which
    // sets firstAzimuth.
    scan->fractionalPixel(scene.boards[0].centre, column, row);

    // The guess is off by 2.4 columns and 1.7 rows, far more than the largest tolerance of 0.25
    // pixel, so handing the guess back unchanged would fail.
    Target guess = predicted("T1", column + 2.4, row - 1.7);
    Target* found = locateTarget(guess, false, scan.get(), t.type);
    ASSERT_NE(found, nullptr) << (messages.empty() ? "" : messages[0].first);
    EXPECT_TRUE(messages.empty());
    // Compares addresses: the result must be the entry stored in the scan, not the caller's guess
    // or a copy.
    EXPECT_EQ(scan->targets.findTarget("T1"), found);
    EXPECT_EQ(found->targetType, t.type);
    EXPECT_EQ(found->entityType, Target::entityTypeForTargetType(t.type, 0));
    EXPECT_EQ(found->flags & 1, 1);
    EXPECT_FALSE(found->hasOrientation);
    EXPECT_NEAR(found->pixelX, column, t.pixelTolerance);
    EXPECT_NEAR(found->pixelY, row, t.pixelTolerance);
    // At 5 m one pixel step of 0.09 degrees spans about 7.9 mm, so a 2 mm tolerance is roughly a
    // quarter of a pixel.
    const Vector3d error = Vector3d(found->position) - scene.boards[0].centre;
    EXPECT_LT(length(error), t.positionTolerance) << error.x << " " << error.y << " " << error.z << " pixel "
                                                  << found->pixelX - column << " " << found->pixelY - row;
}

// Centres are chosen mostly between pixels: azimuth 5.43 falls on column 5.43 / 0.09 = 60.33. In
// the two wrap cases the image starts at -5.4 degrees, so azimuth zero is column 60, and 0.03 and
// 359.98 degrees land on columns 60.33 and 59.78, either side of it.
INSTANTIATE_TEST_SUITE_P(Boards, PatchTargetTable,
    ::testing::Values(PatchCase { "Facing5m", 0, 5.0, 5.43, 50.31, 0.0, 0.0, 0.0, 0, 0.0, 0.2, 0.002 },
        PatchCase { "Facing10m", 1, 10.0, 5.37, 50.26, 0.0, 0.0, 0.0, 0, 0.0, 0.2, 0.003 },
        PatchCase { "Tilted", 3, 7.0, 5.41, 50.33, 35.0, 0.0, 0.0, 0, 0.0, 0.2, 0.002 },
        PatchCase { "Turned", 0, 6.0, 5.38, 50.29, 0.0, 25.0, 0.0, 0, 0.0, 0.2, 0.002 },
        PatchCase { "TurnedHalfway", 1, 6.0, 5.44, 50.36, 20.0, 45.0, 0.0, 0, 0.0, 0.2, 0.002 },
        PatchCase { "Noisy", 1, 8.0, 5.45, 50.34, 10.0, 10.0, 1500.0, 0, 0.0, 0.25, 0.003 },
        PatchCase { "SmallTarget", 5, 4.0, 5.39, 50.27, 0.0, 0.0, 0.0, 0, 0.0, 0.2, 0.002 },
        PatchCase { "Resampled", 0, 6.0, 5.42, 50.32, 15.0, 5.0, 0.0, 2, 0.0, 0.25, 0.002 },
        PatchCase { "AcrossTheAzimuthWrap", 0, 6.0, 0.03, 50.31, 0.0, 0.0, 0.0, 0, -5.4, 0.2, 0.002 },
        PatchCase { "ResampledAcrossTheWrap", 1, 6.0, 359.98, 50.31, 0.0, 0.0, 0.0, 2, -5.4, 0.25, 0.002 }),
    [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

struct SphereCase {
    const char* name;
    // Ranges, noise and tolerance are in metres, angles in degrees.
    double range, azimuth, polar, rangeNoise, tolerance;
};

class SphereTargetTable : public TargetLocationTest, public ::testing::WithParamInterface<SphereCase> { };

TEST_P(SphereTargetTable, FitsTheCentre)
{
    const SphereCase& t = GetParam();
    TargetScene scene;
    SceneSphere sphere;
    sphere.centre = directionOf(t.azimuth, t.polar) * t.range;
    scene.spheres.push_back(sphere);
    scene.rangeNoise = t.rangeNoise;
    auto scan = render(scene);
    double column = 0.0, row = 0.0;
    scan->fractionalPixel(sphere.centre, column, row);

    // The shifted guess still hits the sphere: even at 10 m its 0.075 m radius covers nearly five
    // pixels.
    Target guess = predicted("S1", column + 1.0, row + 0.6);
    Target* found = locateTarget(guess, false, scan.get(), 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entityType, 116);
    EXPECT_EQ(found->targetType, 2);
    EXPECT_EQ(found->flags & 1, 1);
    // The stored pixel is the guess cut to whole numbers, not the projected centre. In the Middle
    // case the guess row 557.38 is stored as 557.
    EXPECT_EQ(found->pixelX, std::trunc(guess.pixelX));
    EXPECT_EQ(found->pixelY, std::trunc(guess.pixelY));
    // The scanner only sees the surface, which is up to 75 mm nearer than the centre. A millimetre
    // tolerance therefore needs a fitted centre, not a measured surface point.
    const Vector3d error = Vector3d(found->position) - sphere.centre;
    EXPECT_LT(length(error), t.tolerance) << error.x << " " << error.y << " " << error.z;
}

// In the noisy cases the tolerance is at most twice the range noise, so the fit has to average
// over many pixels.
INSTANTIATE_TEST_SUITE_P(Spheres, SphereTargetTable,
    ::testing::Values(SphereCase { "Near", 3.0, 5.4, 50.3, 0.0, 0.001 },
        SphereCase { "Middle", 6.0, 5.3, 50.2, 0.0, 0.001 }, SphereCase { "NoisyRanges", 5.0, 5.2, 50.3, 0.002, 0.002 },
        SphereCase { "Far", 10.0, 5.5, 50.4, 0.001, 0.002 }),
    [](const ::testing::TestParamInfo<SphereCase>& info) { return std::string(info.param.name); });

TEST_F(TargetLocationTest, ASphereCutByTheImageEdgeStillGrowsAwayFromIt)
{
    // The sphere's centre three rows above the last row: the rings cross
    // the bottom of the box long before they reach the sphere's top.
    const int seedRow = Rows - 3;
    TargetScene scene;
    SceneSphere sphere;
    // Inverts the row geometry, polar = (row + 1) * 0.09: row 617 gives 55.62 degrees, and the
    // assertion below confirms that the centre projects there.
    sphere.centre = directionOf(5.4, (seedRow + 1) * TargetSceneScan::StepDegrees) * 3.0;
    scene.spheres.push_back(sphere);
    auto scan = render(scene);
    double column = 0.0, row = 0.0;
    scan->fractionalPixel(sphere.centre, column, row);
    ASSERT_NEAR(row, seedRow, 0.01);

    // Overwrites the total on each report, so after the fit it holds the last one. The callback is
    // static because the report takes a plain function pointer and passes the object back as
    // context.
    struct LastTotal {
        int total = 0;
        static void record(void* context, int total, int, double, double)
        {
            static_cast<LastTotal*>(context)->total = total;
        }
    } last;
    TargetFitReport report { &LastTotal::record, &last };
    Target guess = predicted("S2", column, row);
    Target* found = locateTarget(guess, false, scan.get(), 2, &report);
    ASSERT_NE(found, nullptr);
    EXPECT_LT(length(Vector3d(found->position) - sphere.centre), 0.001);

    // More points than the sphere has within five rows of the seed: the
    // region grew upwards past them.
    int nearSeed = 0;
    // The sphere is at 3 m and the background at 25 m, so a range below 3.5 m means a sphere
    // pixel. The count covers rows 612 to 619, while the sphere's radius at 3 m is about 16 rows,
    // so there is more of it above.
    for (int c = 0; c < Columns; ++c)
        for (int r = seedRow - 5; r < Rows; ++r)
            nearSeed += scan->getRange(c, r) < 3.5;
    EXPECT_GT(last.total, nearSeed);
}

TEST_F(TargetLocationTest, AFlatTargetLiesOnThePredictedRayAndFacesTheScanner)
{
    TargetScene scene;
    scene.boards.push_back(boardAt(6.0, 5.4, 50.3, 20.0));
    auto scan = render(scene);
    struct Report {
        int calls = 0;
        static void count(void* context, int, int, double, double) { ++static_cast<Report*>(context)->calls; }
    } report;
    // The context pointer refers to a local, which must live until locateTarget returns.
    TargetFitReport fitReport { &Report::count, &report };

    // The fractions are there to be dropped: the locator works at pixel (61, 557), as the checks
    // below require.
    Target guess = predicted("F1", 61.7, 557.2);
    Target* found = locateTarget(guess, false, scan.get(), 4, &fitReport);
    ASSERT_NE(found, nullptr);
    EXPECT_GT(report.calls, 0);
    EXPECT_EQ(found->entityType, 126);
    EXPECT_EQ(found->pixelX, 61.0f);
    EXPECT_EQ(found->pixelY, 557.0f);
    EXPECT_EQ(found->elevation, scan->rowToElevationCount(61.0f, 557.0f));
    EXPECT_EQ(found->azimuth, scan->pixelToAzimuthCount(61.0f, 557.0f));
    ASSERT_TRUE(found->hasOrientation);
    const Vector3d normal = unitVector(scene.boards[0].normal);
    // Both vectors are unit length, so this bounds the angle to half a degree. It also fixes the
    // sign, since a normal pointing away from the scanner would give a negative product.
    EXPECT_GT(dot(Vector3d(found->orientation), normal), std::cos(0.5 * Degree));
    // The ray goes through the truncated pixel, not through 61.7, 557.2; using the raw guess would
    // shift the expected point by most of a column.
    const Vector3d ray = scan->pixelDirection(61.0, 557.0);
    // Intersects ray and board plane: a point ray * t lies on the plane when dot(normal, ray) * t
    // equals dot(normal, centre).
    const Vector3d expected = ray * (dot(normal, scene.boards[0].centre) / dot(normal, ray));
    EXPECT_LT(length(Vector3d(found->position) - expected), 0.002);
}

TEST_F(TargetLocationTest, FailuresAreReportedAndNothingIsStored)
{
    TargetScene blank;
    blank.boards.push_back(boardAt(6.0, 5.4, 50.3, 0.0, 0.0, 0.0));
    blank.backgroundRange = 0.0; // no return where the board is not
    auto scan = render(blank);

    struct Case {
        const char* name;
        int type;
        double column, row;
        const char* message;
        int kind;
    };
    const Case cases[] = {
        { "Blank", 0, 60.0, 557.0, "Problem locating target Blank !\n", 1 },
        { "Blank5", 5, 60.0, 557.0, "Problem locating target Blank5 !\n", 1 },
        { "Sky", 2, 10.0, 300.0, "Problem locating target Sky !\n", 1 },
        { "Edge", 4, -300.0, 557.0, "Problem locating target Edge !\n(Probably too near edge of image.)", 1 },
    };
    for (const Case& t : cases) {
        // Emptied for each case, so that the last message checked below belongs to this call and
        // not to the case before.
        messages.clear();
        Target guess = predicted(t.name, t.column, t.row);
        EXPECT_EQ(locateTarget(guess, false, scan.get(), t.type), nullptr) << t.name;
        // Has to stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(messages.empty()) << t.name;
        EXPECT_EQ(messages.back().first, t.message);
        EXPECT_EQ(messages.back().second, t.kind);
    }
    // Checked once after the loop, which covers the four failed calls together.
    EXPECT_TRUE(scan->targets.empty());
}

TEST_F(TargetLocationTest, ScansAndTypesItCannotUseGiveNothingSilently)
{
    TargetScene scene;
    scene.boards.push_back(boardAt(6.0, 5.4, 50.3));
    auto scan = render(scene);
    for (int type : { -1, 6, 99 }) {
        Target guess = predicted("T", 60.0, 557.0);
        EXPECT_EQ(locateTarget(guess, false, scan.get(), type), nullptr);
        // The requested type is written into the guess even though the call then gives null.
        EXPECT_EQ(guess.targetType, type);
    }
    Target kept = predicted("T", 60.0, 557.0);
    kept.targetType = 3;
    // With true as second argument the target keeps its own type 3, while the passed type 9 still
    // leads to null.
    EXPECT_EQ(locateTarget(kept, true, scan.get(), 9), nullptr);
    EXPECT_EQ(kept.targetType, 3);
    // With false the type is overwritten even when there is no scan, so 3 becomes 0.
    EXPECT_EQ(locateTarget(kept, false, nullptr, 0), nullptr);
    EXPECT_EQ(kept.targetType, 0);

    // The board is still in view, so the refusal below comes from the cleared flag and not from a
    // failed search.
    scan->hasIntensityFlag = 0;
    Target guess = predicted("T", 60.0, 557.0);
    EXPECT_EQ(locateTarget(guess, false, scan.get(), 0), nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(scan->targets.empty());
}

TEST_F(TargetLocationTest, UnnamedTargetsAndFullListsAreNotStored)
{
    TargetScene scene;
    scene.boards.push_back(boardAt(6.0, 5.4, 50.3));
    auto scan = render(scene);
    double column = 0.0, row = 0.0;
    scan->fractionalPixel(scene.boards[0].centre, column, row);

    Target unnamed = predicted("", column, row);
    EXPECT_EQ(locateTarget(unnamed, false, scan.get(), 0), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Problem locating target  !\n");
    // Type 4 also gives null here but adds no message, so the count stays at the one from the
    // patch search.
    EXPECT_EQ(locateTarget(unnamed, false, scan.get(), 4), nullptr);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(scan->targets.empty());

    // Fills the list with 512 distinctly named entries, after which a further target is turned
    // away.
    for (int i = 0; i < 512; ++i)
        scan->addTarget(predicted("filler" + std::to_string(i), 0, 0), false);
    // The earlier patch search used this same pixel and would count as a repeat. Starting afresh
    // keeps a narrowed window from being the cause of the null below.
    patchRepeatTracker().limitFor(-100000, -100000);
    Target named = predicted("T9", column, row);
    EXPECT_EQ(locateTarget(named, false, scan.get(), 0), nullptr);
    EXPECT_EQ(scan->targets.findTarget("T9"), nullptr);
}

TEST(PatchRepeatTracker, RepeatsNearTheLastPixelNarrowTheWindow)
{
    PatchRepeatTracker tracker;
    struct Call {
        int column, row, limit;
    };
    // A fresh pixel gives 40, the next three nearby calls give 20, and the following ones 10.
    // Moving between (109, 100) and (100, 100) is a squared distance of 81 and still counts as
    // near, whereas 100 does not.
    const Call calls[] = {
        { 100, 100, 40 },
        { 103, 104, 20 },
        { 100, 100, 20 },
        { 109, 100, 20 },
        { 100, 100, 10 },
        { 100, 100, 10 },
        { 106, 108, 40 }, // squared distance 100: a new start
        { 106, 108, 20 },
    };
    // Asking for the limit also records the call, so the rows depend on one another and must run
    // in this order on one tracker.
    for (const Call& c : calls)
        EXPECT_EQ(tracker.limitFor(c.column, c.row), c.limit) << c.column << "," << c.row;
}

} // namespace

// The listed targets of a scan found again: a board and a sphere listed a
// little off their centres are measured afresh and keep their use flag; one
// listed where nothing stands, and one of a type no locator handles, stay as
// they were; no message reaches the user.
TEST_F(TargetLocationTest, ListedTargetsAreFoundAgainAndTheOthersKept)
{
    TargetScene scene;
    scene.boards.push_back(boardAt(6.0, 5.4, 50.3));
    SceneSphere sphere;
    // Polar 44 is row 487.9 and the board's centre is row 557.9. The board reaches about 42 rows
    // up and the sphere about 12 rows down, so they do not overlap.
    sphere.centre = directionOf(5.4, 44.0) * 4.0; // above the board
    scene.spheres.push_back(sphere);
    auto scan = render(scene);
    double boardColumn = 0.0, boardRow = 0.0, sphereColumn = 0.0, sphereRow = 0.0;
    scan->fractionalPixel(scene.boards[0].centre, boardColumn, boardRow);
    scan->fractionalPixel(sphere.centre, sphereColumn, sphereRow);

    auto listed = [&](const std::string& name, double column, double row, int type, bool use) {
        Target t = predicted(name, column, row);
        t.targetType = type;
        t.useForRegistration = use;
        // A marker far from both objects: a position still equal to it shows that the entry was
        // not measured again.
        t.position = Vector3f(9.0f, 9.0f, 9.0f);
        scan->addTarget(t, false);
    };
    // The board is listed with the use flag off and the sphere with it on, so a search that resets
    // the flag either way is noticed.
    listed("board", boardColumn + 1.6, boardRow - 1.2, 0, false);
    listed("sphere", sphereColumn + 0.8, sphereRow + 0.4, 2, true);
    listed("nothing", 10.0, 300.0, 0, true); // the distant background
    listed("survey", boardColumn, boardRow, 150, true);

    const AutoTargetCount count = locateListedTargets(*scan);
    // The survey entry of type 150 is not counted as listed, which leaves three; of those only the
    // board and the sphere are found.
    EXPECT_EQ(count.listed, 3);
    EXPECT_EQ(count.found, 2);
    // The streamed text is evaluated only when the check fails, and then the vector has a first
    // element.
    EXPECT_TRUE(messages.empty()) << messages[0].first;
    // Still four entries: a target found again replaces its old entry instead of being added
    // beside it.
    ASSERT_EQ(scan->targets.size(), 4u);

    const Target* board = scan->targets.findTarget("board");
    ASSERT_NE(board, nullptr);
    EXPECT_LT(length(Vector3d(board->position) - scene.boards[0].centre), 0.002);
    EXPECT_FALSE(board->useForRegistration);
    EXPECT_EQ(board->entityType, 115);
    const Target* found = scan->targets.findTarget("sphere");
    ASSERT_NE(found, nullptr);
    EXPECT_LT(length(Vector3d(found->position) - sphere.centre), 0.001);
    EXPECT_TRUE(found->useForRegistration);
    for (const char* kept : { "nothing", "survey" }) {
        const Target* t = scan->targets.findTarget(kept);
        ASSERT_NE(t, nullptr) << kept;
        // Exact comparison is fine because 9 has an exact float value and the entry must not have
        // been rewritten.
        EXPECT_EQ(length(Vector3d(t->position) - Vector3d(9.0, 9.0, 9.0)), 0.0) << kept;
    }

    // The program's own message function is back in place afterwards.
    Target guess = predicted("again", 10.0, 300.0);
    EXPECT_EQ(locateTarget(guess, false, scan.get(), 0), nullptr);
    // A failing search now leaves one captured message, which shows that the capture function is
    // installed again after the quiet run.
    EXPECT_EQ(messages.size(), 1u);
}
