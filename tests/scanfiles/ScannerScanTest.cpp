// The scanner scan object: opening with its overview, pose and the
// scan-to-world transform, pixel geometry, target location and matching,
// point gathering and local planes, partials, masks and the target lists.
#include "TestScannerScan.h"

#include "math/MatFunctions.h"
#include "scanimage/ImageMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

std::uint16_t constantRange(int, int) { return 5000; }
std::uint16_t brightIntensity(int, int) { return 1000; }

std::string lastMessage;
int recordMessage(const char* text, int)
{
    lastMessage = text;
    return 1;
}

Target namedTarget(const std::string& name, float x, float y, bool use = true)
{
    Target t;
    t.name = name;
    t.pixelX = x;
    t.pixelY = y;
    t.useForRegistration = use;
    return t;
}
} // namespace

TEST(ScannerScan, OpenBuildsOverviewWithFactorFromSize)
{
    struct Case {
        int columns, rows, factor;
    } cases[] = {{1000, 500, 4}, {100, 100, 1}, {400, 400, 2}};
    for (const Case& c : cases) {
        TestScannerScan scan;
        scan.build(c.columns, c.rows, constantRange, brightIntensity);
        scan.openResult = ScanOperationOk; // a reader's 30 is reported as 27
        std::list<LoadBox> whole;
        EXPECT_EQ(scan.openScan("x.qjc", whole, false, 24.0f), ScanFileReadOk);
        EXPECT_EQ(scan.getOverviewFactor(), c.factor) << c.columns << "x" << c.rows;
        EXPECT_EQ(scan.getOverview().nCols, c.columns / c.factor);
        EXPECT_TRUE(scan.isLoaded());
        EXPECT_TRUE(scan.isLoaded());
        EXPECT_TRUE(scan.isScannerScan());
    }
}

TEST(ScannerScan, FailedOrHeaderOnlyOpenBuildsNoOverviewAndIsNotLoaded)
{
    TestScannerScan scan;
    EXPECT_FALSE(scan.isLoaded()); // a new object is not loaded
    scan.build(100, 50, constantRange, brightIntensity);
    std::list<LoadBox> whole;
    scan.openResult = ScanCannotOpen;
    EXPECT_EQ(scan.openScan("x.qjc", whole, false, 24.0f), ScanCannotOpen);
    EXPECT_TRUE(scan.getOverview().isEmpty());
    EXPECT_FALSE(scan.isLoaded());
    scan.openResult = ScanFileReadOk;
    EXPECT_EQ(scan.openScan("x.qjc", whole, true, 24.0f), ScanFileReadOk);
    EXPECT_TRUE(scan.getOverview().isEmpty());
    EXPECT_FALSE(scan.isLoaded());
    EXPECT_EQ(scan.openScanWithoutBoxes("x.qjc", false, 24.0f), ScanFileReadOk);
    EXPECT_TRUE(scan.isLoaded());
    scan.reset();
    EXPECT_FALSE(scan.isLoaded());
    EXPECT_EQ(scan.getOverviewFactor(), 32);
}

TEST(ScannerScan, ScanToWorldMapsScanPointsWithPoseTranslationInLastColumn)
{
    TestScannerScan scan;
    scan.build(200, 100, constantRange, brightIntensity);
    double m[16];
    EXPECT_FALSE(scan.getScanToWorld(m));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0);

    // A quarter turn about z and a shift: scan x goes to world y.
    scan.setScannerPose(Vector3d(10, 20, 30), Vector3d(0, 0, M_PI / 2));
    EXPECT_TRUE(scan.hasScannerPose());
    ASSERT_TRUE(scan.getScanToWorld(m));
    EXPECT_DOUBLE_EQ(m[3], 10.0);
    EXPECT_DOUBLE_EQ(m[7], 20.0);
    EXPECT_DOUBLE_EQ(m[11], 30.0);
    EXPECT_DOUBLE_EQ(m[15], 1.0);
    const Vector3d world = transformPoint(Vector3d(1, 0, 0), m);
    EXPECT_NEAR(world.x, 10.0, 1e-6);
    EXPECT_NEAR(world.y, 21.0, 1e-6);
    EXPECT_NEAR(world.z, 30.0, 1e-6);

    // A pixel's world point: rotate its scanner-frame point, then shift.
    Vector3f p;
    ASSERT_TRUE(scan.computePoint(0, 0, p));
    const Vector3d pw = transformPoint(Vector3d(p), m);
    EXPECT_NEAR(pw.x, 10.0 - p.y, 1e-4);
    EXPECT_NEAR(pw.y, 20.0 + p.x, 1e-4);
    EXPECT_NEAR(pw.z, 30.0 + p.z, 1e-4);

    scan.setScannerPose(Vector3d(0.000001, 0, 0), Vector3d(0, -0.000005, 0));
    EXPECT_FALSE(scan.hasScannerPose());
    EXPECT_FALSE(scan.getScanToWorld(m));
    EXPECT_EQ(m[3], 0.0);
}

TEST(ScannerScan, ComputePointFollowsSphericalGeometryOfBothHalves)
{
    TestScannerScan scan;
    scan.build(200, 100, constantRange, brightIntensity);
    const double h = scan.elevationCountsPerTurn / 2;
    // Row 0 of a front column looks one count below the zenith, of a back
    // column straight up.
    Vector3f front, back;
    ASSERT_TRUE(scan.computePoint(10, 0, front));
    ASSERT_TRUE(scan.computePoint(110, 0, back));
    EXPECT_NEAR(std::atan2(front.z, std::hypot(front.x, front.y)), M_PI / 2 - M_PI / h, 1e-6);
    EXPECT_NEAR(back.z, 5.0, 1e-5);
    // Further rows go down in front and past the zenith behind.
    Vector3f front20, back20;
    scan.computePoint(10, 20, front20);
    scan.computePoint(110, 20, back20);
    EXPECT_NEAR(std::asin(front20.z / 5.0), M_PI / 2 - 21 * M_PI / h, 1e-5);
    EXPECT_NEAR(std::asin(back20.z / 5.0), M_PI / 2 - 20 * M_PI / h, 1e-5);
    const double azimuth = 2 * M_PI * (1000 + 10 * 100) / 36000.0;
    EXPECT_NEAR(std::atan2(front20.x, front20.y), azimuth, 1e-5);
    // Behind the zenith the back half's extra half turn cancels out.
    EXPECT_NEAR(std::atan2(back20.x, back20.y), azimuth, 1e-5);

    EXPECT_FALSE(scan.computePoint(200, 0, front));
    EXPECT_FALSE(scan.computePoint(0, 100, front));

    // Without range data the output is left as it was.
    scan.hasRangeFlag = 0;
    Vector3f untouched(7, 8, 9);
    EXPECT_TRUE(scan.computePoint(10, 10, untouched));
    EXPECT_EQ(untouched.x, 7.0f);
    EXPECT_EQ(untouched.z, 9.0f);
}

TEST(ScannerScan, DirectionToPixelInvertsComputePoint)
{
    TestScannerScan scan;
    scan.build(200, 100, constantRange, brightIntensity);
    ASSERT_FALSE(scan.isNarrowHalf());
    for (int column : {3, 40, 97}) {
        for (int row : {5, 50, 90}) {
            Vector3f p;
            scan.computePoint(column, row, p);
            int c = -1, r = -1;
            EXPECT_TRUE(scan.directionToPixel(Vector3d(p), c, r));
            EXPECT_NEAR(c, column, 1) << column << "," << row;
            EXPECT_NEAR(r, row, 1) << column << "," << row;
        }
    }
    // Behind the scanner: a back-half column; never negative at the start.
    int c = -1, r = -1;
    const double behind = 2 * M_PI * (1000 + 50 * 100) / 36000.0 + M_PI;
    scan.directionToPixel(Vector3d(std::sin(behind), std::cos(behind), 0.2), c, r);
    EXPECT_GE(c, 100);
    const double start = 2 * M_PI * 1000.0 / 36000.0 + 1e-6;
    scan.directionToPixel(Vector3d(std::sin(start), std::cos(start), 0.0), c, r);
    EXPECT_GE(c, 0);
    // A direction along +z (rounding past 1) still gives a usable row.
    scan.directionToPixel(Vector3d(0, 0, 1), c, r);
    EXPECT_EQ(r, 0);
}

TEST(ScannerScan, LocateTargetAndAverageRange)
{
    TestScannerScan scan;
    scan.build(200, 100, constantRange, brightIntensity);
    Vector3f p;
    scan.computePoint(40, 30, p);
    Target t;
    t.position = p;
    ASSERT_TRUE(scan.locateTarget(t));
    EXPECT_NEAR(t.pixelX, 40, 1);
    EXPECT_NEAR(t.pixelY, 30, 1);
    EXPECT_FLOAT_EQ(t.elevation, scan.rowToElevationCount(t.pixelX, t.pixelY));
    EXPECT_FLOAT_EQ(t.azimuth, scan.pixelToAzimuthCount(t.pixelX, t.pixelY));

    EXPECT_TRUE(scan.averageRangeAt(t, 0.01f));
    t.position = Vector3f(p.x * 1.1f, p.y * 1.1f, p.z * 1.1f);
    EXPECT_FALSE(scan.averageRangeAt(t, 0.01f));
    // Two pixels from the border nothing is read.
    t.position = p;
    t.pixelX = 2;
    EXPECT_TRUE(scan.isNearBorder(1, 50, 2));
    EXPECT_FALSE(scan.isNearBorder(2, 50, 2));
    t.pixelX = 1;
    EXPECT_FALSE(scan.averageRangeAt(t, 100.0f));
}

TEST(ScannerScan, MatchTargetNearPixelPrefersNameThenNearestOfMainList)
{
    TestScannerScan scan;
    scan.build(200, 100, constantRange, brightIntensity);
    scan.targets.insert(namedTarget("far", 60, 50));
    scan.targets.insert(namedTarget("near", 53, 50));
    scan.extraTargets.insert(namedTarget("closest", 50, 51));
    scan.extraTargets.insert(namedTarget("extra", 80, 80));

    Target probe = namedTarget("", 50.7f, 50.2f);
    ASSERT_TRUE(scan.matchTargetNearPixel(10, probe));
    EXPECT_EQ(probe.name, "near"); // the extra list is not searched
    EXPECT_EQ(probe.pixelX, 50.0f);
    EXPECT_EQ(probe.pixelY, 50.0f);

    probe = namedTarget("extra", 78, 79);
    ASSERT_TRUE(scan.findNearbyTarget(5, probe));
    EXPECT_EQ(probe.name, "extra");

    // A name too far away falls back to the nearest target.
    probe = namedTarget("far", 52, 50);
    ASSERT_TRUE(scan.matchTargetNearPixel(5, probe));
    EXPECT_EQ(probe.name, "near");

    probe = namedTarget("", 150, 10);
    EXPECT_FALSE(scan.matchTargetNearPixel(5, probe));
    // With nothing in the main list the extra list answers.
    scan.targets.clear();
    probe = namedTarget("", 50, 50);
    ASSERT_TRUE(scan.matchTargetNearPixel(5, probe));
    EXPECT_EQ(probe.name, "closest");
}

TEST(ScannerScan, SquareRingOffsetsWalkTheRingInOrder)
{
    std::vector<std::pair<int, int>> ring;
    ScannerScan::squareRingOffsets(1, ring);
    const std::vector<std::pair<int, int>> one = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    EXPECT_EQ(ring, one);
    ScannerScan::squareRingOffsets(2, ring);
    ASSERT_EQ(ring.size(), 16u);
    EXPECT_EQ(ring.front(), std::make_pair(2, 2));
    EXPECT_EQ(ring.back(), std::make_pair(1, 2));
    std::set<std::pair<int, int>> unique(ring.begin(), ring.end());
    EXPECT_EQ(unique.size(), 16u);
}

TEST(ScannerScan, GatherPointsAndLocalPlane)
{
    TestScannerScan scan;
    scan.build(200, 100, constantRange, brightIntensity);
    std::vector<Vector3d> points;
    // All neighbours kept but farther than the distance: one ring, nothing.
    EXPECT_TRUE(scan.gatherPointsAroundPixel(40, 50, points, 1e-6));
    EXPECT_TRUE(points.empty());

    scan.gatherPointsAroundPixel(40, 50, points, 0.3);
    EXPECT_GT(points.size(), 8u);
    Vector3d seed;
    scan.getPoint(40, 50, seed);
    for (const Vector3d& p : points)
        EXPECT_LT(length(p - seed), 0.3);

    // On a sphere of 5 m round the scanner the local plane faces the scanner.
    Vector3d normal;
    double distance = 0;
    ASSERT_TRUE(scan.fitLocalPlane(40, 50, &normal, &distance, 0.12));
    const Vector3d radial = unit(seed);
    EXPECT_NEAR(std::fabs(dot(normal, radial)), 1.0, 1e-3);
    EXPECT_NEAR(std::fabs(distance), 5.0, 0.01);

    // An isolated pixel has no plane: zero normal, still true.
    ImageMask* deletion = scan.getImageMask(DeletionMask, false);
    for (int c = 30; c <= 50; ++c)
        for (int r = 40; r <= 60; ++r)
            if (c != 40 || r != 50)
                deletion->clearBit(r, c);
    scan.syncMasks();
    ASSERT_TRUE(scan.fitLocalPlane(40, 50, &normal, &distance, 0.12));
    EXPECT_EQ(length(normal), 0.0);
}

TEST(ScannerScan, TargetListOperations)
{
    TestScannerScan scan;
    scan.build(20, 10, constantRange, brightIntensity);
    Target a = namedTarget("a", 1, 1);
    a.position = Vector3f(1, 2, 3);
    a.hasOrientation = true;
    a.orientation = Vector3f(0, 0, 1);
    EXPECT_FALSE(scan.insertTarget(a));
    scan.insertTarget(namedTarget("b", 2, 2, false));
    scan.insertTarget(namedTarget("c", 3, 3));
    Target duplicate = namedTarget("a", 9, 9);
    scan.insertTarget(duplicate);
    EXPECT_EQ(scan.getTargetMap()->findTarget("a")->pixelX, 1.0f);
    EXPECT_EQ(scan.countRegistrationTargets(), 2);

    scan.markTarget("c");
    EXPECT_TRUE(scan.targets.findTarget("c")->mark);
    scan.renameTarget("c", "d");
    EXPECT_EQ(scan.targets.findTarget("c"), nullptr);
    ASSERT_NE(scan.targets.findTarget("d"), nullptr);
    EXPECT_EQ(scan.targets.findTarget("d")->name, "d");
    scan.updateTarget("d", namedTarget("d", 7, 7));
    EXPECT_EQ(scan.targets.findTarget("d")->pixelX, 7.0f);
    scan.removeTarget("d");
    EXPECT_EQ(scan.targets.size(), 2u);

    TargetMap copy;
    scan.copyTargetsInto(copy);
    EXPECT_EQ(copy.size(), 2u);

    // Only targets used for registration and not yet known are carried over.
    double m[16];
    makeTransform(Vector3d(0, 0, M_PI / 2), Vector3d(10, 0, 0), m);
    TargetMap known, out;
    EXPECT_FALSE(scan.transformTargetsInto(known, out, m));
    ASSERT_EQ(out.size(), 1u);
    const Target& moved = out.begin()->second;
    EXPECT_NEAR(moved.position.x, 8.0, 1e-5);
    EXPECT_NEAR(moved.position.y, 1.0, 1e-5);
    EXPECT_NEAR(moved.position.z, 3.0, 1e-5);
    EXPECT_NEAR(moved.orientation.x, 10.0, 1e-5); // the affine part moves it too
    EXPECT_NEAR(moved.orientation.z, 1.0, 1e-5);
    known.insert(a);
    out.clear();
    scan.transformTargetsInto(known, out, m);
    EXPECT_TRUE(out.empty());

    scan.extraTargets.insert(namedTarget("x", 1, 1));
    scan.clearExtraTargets();
    EXPECT_TRUE(scan.extraTargets.empty());
    scan.setParamInt(15901, 1);
    EXPECT_TRUE(scan.isRegistered());
    scan.secondTargets.insert(namedTarget("r", 1, 1));
    scan.clearAllTargets();
    EXPECT_FALSE(scan.isRegistered());
    EXPECT_TRUE(scan.targets.empty());
    EXPECT_TRUE(scan.secondTargets.empty());
}

TEST(ScannerScan, PartialsAndActiveRegion)
{
    TestScannerScan scan;
    scan.build(40, 20, constantRange, brightIntensity);
    int c0, r0, c1, r1;
    scan.getActiveRegion(c0, r0, c1, r1);
    EXPECT_EQ(c1, 40);
    EXPECT_EQ(r1, 20);
    {
        List<ScanPartial> whole;
        scan.copyActivePartialsOrWhole(whole);
        ASSERT_EQ(whole.count, 1);
        EXPECT_EQ(whole.head->item->endColumn, 40);
        EXPECT_EQ(whole.head->item->endRow, 20);
        whole.deleteAll(true);
    }
    scan.addPartial(2, 3, 10, 12);
    scan.addPartial(20, 0, 30, 20)->hidden = true;
    EXPECT_EQ(scan.getNumPartials(), 2);
    scan.getActiveRegion(c0, r0, c1, r1);
    EXPECT_EQ(c0, 2);
    EXPECT_EQ(r1, 12);
    std::list<PartialRect> rects;
    scan.copyPartialBoxes(rects);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects.back().firstColumn, 20);
    List<ScanPartial> active;
    scan.copyActivePartialsOrWhole(active);
    ASSERT_EQ(active.count, 1);
    EXPECT_EQ(active.head->item->firstColumn, 2);
    active.deleteAll(true);
    scan.clearPartials();
    EXPECT_EQ(scan.getNumPartials(), 0);
}

TEST(ScannerScan, ImageMasksByType)
{
    TestScannerScan scan;
    scan.build(40, 20, constantRange, brightIntensity);
    EXPECT_EQ(scan.getImageMask(DrawMask, false), &scan.combinedMask);
    ImageMask* first = scan.getImageMask(MixedPixelMask, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scan.getImageMask(MixedPixelMask, false), first);
    EXPECT_TRUE(scan.hasImageMask(MixedPixelMask));
    ImageMask* second = scan.getImageMask(MixedPixelMask, true);
    EXPECT_NE(second, first);
    EXPECT_EQ(scan.masks.count, 2);

    auto* old = imageMaskMessageCallback;
    imageMaskMessageCallback = recordMessage;
    lastMessage.clear();
    EXPECT_EQ(scan.getImageMask(16, false), nullptr);
    EXPECT_EQ(scan.getImageMask(-1, false), nullptr);
    imageMaskMessageCallback = old;
    EXPECT_NE(lastMessage.find("getImageMask() ==> type -1 = "), std::string::npos);
    EXPECT_NE(lastMessage.find("unknown!!"), std::string::npos);
}

// A cloud whose window no image of the scan samples (its scan loaded after
// the cloud was read back) gets one of its own, kept through a refresh of
// the scan's points; a window of no whole number of steps or outside the
// scan gets none.
TEST(ScannerScan, ACloudGetsAnImageOfItsOwnWindow)
{
    TestScannerScan scan;
    scan.build(100, 100, constantRange, brightIntensity);
    scan.openResult = ScanFileReadOk;
    ASSERT_EQ(scan.openScanWithoutBoxes("x.qjc", false, 24.0f), ScanFileReadOk);

    CloudMask cloud(10, 20, 30, 40, 100, 100, 3, 2);
    EXPECT_EQ(scan.getCartImage(cloud), nullptr);
    CartImage* made = scan.makeCartImage(cloud);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(scan.makeCartImage(cloud), made);
    EXPECT_EQ(scan.getCloudHost()->getCartImage(cloud), made);
    EXPECT_EQ(scan.getPartials().count, 0);
    Vector3f p;
    made->getPointAtPixel(p, 24 * 100 + 13);
    EXPECT_GT(length(Vector3d(p.x, p.y, p.z)), 0.0);
    scan.refreshPointClouds();
    EXPECT_EQ(scan.getCartImage(cloud), made);
    EXPECT_FALSE(made->isEmpty());

    for (CloudMask* bad : { new CloudMask(0, 0, 31, 40, 100, 100, 3, 2), new CloudMask(80, 0, 30, 40, 100, 100, 3, 2),
             new CloudMask(-3, 0, 30, 40, 100, 100, 3, 2) }) {
        EXPECT_EQ(scan.makeCartImage(*bad), nullptr) << bad->column0 << " " << bad->width;
        delete bad;
    }
}

// Clouds over one grid (the same steps, starting alike) draw from one image
// however their windows lie: the image grows to take in a cloud it does not
// reach over, and stays the same object. A cloud over another grid gets an
// image of its own.
TEST(ScannerScan, CloudsOverOneGridShareOneImage)
{
    TestScannerScan scan;
    scan.build(100, 100, constantRange, brightIntensity);
    scan.openResult = ScanFileReadOk;
    ASSERT_EQ(scan.openScanWithoutBoxes("x.qjc", false, 24.0f), ScanFileReadOk);

    CloudMask first(10, 20, 30, 40, 100, 100, 3, 2);
    CloudMask inside(13, 22, 9, 4, 100, 100, 3, 2);
    CloudMask apart(64, 60, 21, 30, 100, 100, 3, 2);
    CloudMask otherGrid(11, 20, 30, 40, 100, 100, 3, 2);
    CartImage* image = scan.makeCartImage(first);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(scan.makeCartImage(inside), image);
    EXPECT_EQ(scan.getCartImage(apart), nullptr);
    EXPECT_EQ(scan.makeCartImage(apart), image);
    EXPECT_EQ(image->originCol, 10);
    EXPECT_EQ(image->originRow, 20);
    EXPECT_EQ(image->nCols * image->colStep, 75);
    EXPECT_EQ(image->nRows * image->rowStep, 70);
    for (CloudMask* cloud : { &first, &inside, &apart })
        EXPECT_EQ(scan.getCartImage(*cloud), image);
    // Each cloud's pixels come out of the grown image.
    Vector3f p;
    image->getPointAtPixel(p, 84 * 100 + 82);
    EXPECT_GT(length(Vector3d(p.x, p.y, p.z)), 0.0);
    image->getPointAtPixel(p, 24 * 100 + 13);
    EXPECT_GT(length(Vector3d(p.x, p.y, p.z)), 0.0);

    CartImage* other = scan.makeCartImage(otherGrid);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, image);
    EXPECT_EQ(scan.getCartImage(first), image);
}

// Clouds attached together (a model opened over its loaded scans) get their
// images once all are attached: one a grid, made once over all its clouds
// rather than grown for each (the first image made takes in every cloud of
// its grid that has none), and a cloud whose window is no whole number of
// steps in the scan is counted as getting none.
TEST(ScannerScan, CloudsAttachedTogetherGetOneImageAGridMadeOnce)
{
    TestScannerScan scan;
    scan.build(100, 100, constantRange, brightIntensity);
    scan.openResult = ScanFileReadOk;
    ASSERT_EQ(scan.openScanWithoutBoxes("x.qjc", false, 24.0f), ScanFileReadOk);

    auto* first = new CloudMask(10, 20, 30, 40, 100, 100, 3, 2);
    auto* apart = new CloudMask(64, 60, 21, 30, 100, 100, 3, 2);
    auto* further = new CloudMask(1, 2, 9, 4, 100, 100, 3, 2);
    auto* otherGrid = new CloudMask(11, 20, 30, 40, 100, 100, 3, 2);
    auto* noWholeSteps = new CloudMask(0, 0, 31, 40, 100, 100, 3, 2);
    for (CloudMask* cloud : { first, apart, further, otherGrid, noWholeSteps })
        cloud->attachToScannerScan(scan.getCloudHost()); // the scan deletes them
    EXPECT_EQ(scan.getCartImage(*first), nullptr);

    // The image made for one cloud reaches over the others of its grid.
    CartImage* image = scan.makeCartImage(*first);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->originCol, 1);
    EXPECT_EQ(image->originRow, 2);
    EXPECT_EQ(image->nCols * image->colStep, 84);
    EXPECT_EQ(image->nRows * image->rowStep, 88);
    EXPECT_EQ(scan.getCartImage(*apart), image);
    EXPECT_EQ(scan.getCartImage(*further), image);
    EXPECT_EQ(scan.getCartImage(*otherGrid), nullptr);
    Vector3f p;
    image->getPointAtPixel(p, 84 * 100 + 82);
    EXPECT_GT(length(Vector3d(p.x, p.y, p.z)), 0.0);

    // The rest at once: the other grid's image of its own, none for the
    // window of no whole steps, and the first image as it was.
    const Vector3f* cells = image->cells;
    EXPECT_EQ(scan.makeCloudImages(), 1);
    CartImage* other = scan.getCartImage(*otherGrid);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, image);
    EXPECT_EQ(scan.getCartImage(*first), image);
    EXPECT_EQ(image->cells, cells) << "not made again";
    EXPECT_EQ(scan.getCartImage(*noWholeSteps), nullptr);
}

TEST(ScannerScan, SetLimitsKeepsLimitsStoredInTheFile)
{
    TestScannerScan scan;
    scan.build(40, 20, constantRange, brightIntensity);
    EXPECT_EQ(scan.setLimits(10, 20000, 500, 60000, 0), 1);
    EXPECT_EQ(scan.getParamInt(15050, 0), 500);
    EXPECT_EQ(scan.getParamInt(15051, 0), 60000);
    EXPECT_EQ(scan.getParamInt(15052, 0), 20000);
    EXPECT_EQ(scan.getParamInt(15053, 0), 10);
    scan.setLimits(1, 2, 3, 4, 0);
    EXPECT_EQ(scan.rangeLimit.low, 500);
    EXPECT_EQ(scan.rangeLimit.high, 60000);
    EXPECT_EQ(scan.intensityLimit.low, 10);
    EXPECT_EQ(scan.intensityLimit.high, 20000);
}

TEST(ScannerScan, CloudsFindTheirOverview)
{
    TestScannerScan scan;
    scan.build(100, 100, constantRange, brightIntensity);
    scan.openResult = ScanFileReadOk;
    ASSERT_EQ(scan.openScanWithoutBoxes("x.qjc", false, 24.0f), ScanFileReadOk);
    ASSERT_EQ(scan.getOverviewFactor(), 1);

    auto* whole = new CloudMask(0, 0, 100, 100, 100, 100);
    auto* hidden = new CloudMask(0, 0, 50, 50, 100, 100);
    hidden->setVisible(false);
    scan.getClouds().addTail(whole);
    scan.getClouds().addTail(hidden);
    EXPECT_EQ(scan.countActiveClouds(), 1);
    CloudHost* host = scan.getCloudHost();
    EXPECT_EQ(&host->getCloudList(), &scan.getClouds());
    EXPECT_EQ(host->getCloudScan(), static_cast<ScanImage*>(&scan));
    EXPECT_EQ(host->getCartImage(*whole), &scan.getOverview());
    // The overview samples the part's grid too.
    EXPECT_EQ(host->getCartImage(*hidden), &scan.getOverview());

    ScanPartial* partial = scan.addPartial(0, 0, 50, 50);
    ASSERT_TRUE(partial->overview.allocate(100, 100, 0, 0, 50, 50, 1, 1, &scan));
    EXPECT_EQ(scan.getCartImage(*hidden), &partial->overview);

    scan.getImageMask(DeletionMask, false)->clearBit(0, 0);
    host->renderMaskOverview(-1); // no overview yet: nothing to keep
    EXPECT_EQ(scan.maskOverview, nullptr);
    host->renderMaskOverview(2);
    ASSERT_NE(scan.maskOverview, nullptr);
    EXPECT_EQ(scan.maskOverview[0], '@');
}
