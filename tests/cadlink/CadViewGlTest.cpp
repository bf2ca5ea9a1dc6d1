// The CAD link driving a real single-scan 3D view: pictures through the
// picture map, measurements, extents, clipping volumes and objects made of
// triangles from the render map. Each test runs in a process of its own, so
// "the first picture" of a test is the first of the run.

#include "CadLinkHelpers.h"

#include "../view3d/SingleViewFixture.h"

#include "cadlink/CadCommands.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/OffscreenRenderer.h"
#include "model/scenetree/ImageNode.h"
#include "math/Trace.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "services/ProgramInfo.h"
#include "scanfiles/ScannerScan.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ViewState.h"

#include <QTextBlock>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

constexpr int side = 64;
// Looking along +y with z up, an 8 x 8 box around the view centre.
const QByteArray viewpointLine = "viewpoint 1 0 0  0 0 1  0 -1 0  0 0 0  0 0 0  8 8 0  64 64\n";
const QByteArray done = leInt(42);

class CadViewGlTest : public SingleScanViewTest, public CadPeer {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        if (HasFatalFailure())
            return;
        installCadLinkViewHooks();
        currentThreeDraw = view;
        ASSERT_TRUE(start());
    }
    void TearDown() override
    {
        stop();
        currentThreeDraw = nullptr;
        SingleScanViewTest::TearDown();
    }

    // World position of a point of the scan's own frame.
    Vector3d toWorld(const Vector3d& p)
    {
        Vector3d out;
        return view->getOwnScanNode()->pointToLevel(out, p.x, p.y, p.z, 0, false);
    }
    // Where the picture of viewpointLine shows a world point: column and row
    // counted from the first pixel of the map (the flipped box puts the top
    // of the scene first).
    void pictureCell(const Vector3d& world, int& column, int& row)
    {
        const Vector3d centre = view->getViewCentre();
        const double ox = centre.x, oy = centre.z;
        column = int(std::floor((world.x - (ox - 4)) / 8 * side));
        row = int(std::floor(((oy + 4) - world.z) / 8 * side));
    }
    const unsigned char* pixel(int column, int row) { return pictureMapFile + 4 * (row * side + column); }
    bool litNear(int column, int row)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int c = column + dx, r = row + dy;
                if (c >= 0 && r >= 0 && c < side && r < side) {
                    if (drawn(c, r))
                        return true;
                }
            }
        return false;
    }
    // Something was drawn at the pixel: the background is cleared to
    // alpha 0, and a dark point is still drawn opaque.
    bool drawn(int column, int row) { return pixel(column, row)[3] != 0; }
    int litPixels()
    {
        int n = 0;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                n += drawn(c, r);
        return n;
    }
    QByteArray pictureBlock(int w, int h, int bpp) { return leInt(w) + leInt(h) + leInt(bpp) + leInt(bpp); }
    int validPixels()
    {
        int n = 0;
        for (int r = 0; r < scan->getHeight(); ++r)
            for (int c = 0; c < scan->getWidth(); ++c)
                n += scan->isPixelValid(r, c);
        return n;
    }
};

} // namespace

TEST_F(CadViewGlTest, aPictureLandsInTheMapWhereTheViewpointShowsTheScan)
{
    send(*render, viewpointLine + "Picture\n");
    const QByteArray expected = done + pictureBlock(side, side, 4);
    ASSERT_EQ(expected.toHex(), read(*render, int(expected.size()), 15000).toHex());
    ASSERT_TRUE(offscreenEnabled) << "no off-screen rendering on this platform";

    const std::vector<Vector3d> points = drawnScanPoints();
    ASSERT_FALSE(points.empty());
    int shown = 0, inside = 0;
    for (const Vector3d& p : points) {
        int column = 0, row = 0;
        pictureCell(toWorld(p), column, row);
        if (column < 1 || row < 1 || column >= side - 1 || row >= side - 1)
            continue;
        ++inside;
        shown += litNear(column, row);
    }
    ASSERT_GT(inside, 10);
    EXPECT_GE(shown, inside * 9 / 10) << shown << " of " << inside;
    // Nothing where there is nothing: far fewer pixels drawn than the frame has.
    EXPECT_LT(litPixels(), side * side / 2);

    // The same request gives the same picture.
    const QByteArray first(reinterpret_cast<const char*>(pictureMapFile), side * side * 4);
    send(*render, "Picture\n");
    ASSERT_EQ(pictureBlock(side, side, 4).toHex(), read(*render, 16, 15000).toHex());
    EXPECT_TRUE(first == QByteArray(reinterpret_cast<const char*>(pictureMapFile), side * side * 4));
}

TEST_F(CadViewGlTest, aViewpointWhoseNumbersCannotBeReadLeavesTheViewAsItWas)
{
    send(*render, viewpointLine);
    ASSERT_EQ(done.toHex(), read(*render, 4).toHex());
    const CadViewpoint kept = cadViewpoint;
    for (const char* line : { "viewpoint 1 2\n", "viewpoint abc def\n",
             "viewpoint 0 1 0  1 0 0  0 0 1  0 0 0  5 5 5  2 2 0  32\n" }) {
        send(*render, line);
        EXPECT_EQ(leInt(0).toHex(), read(*render, 4).toHex()) << line;
        EXPECT_EQ(side, pictureWidth) << line;
        EXPECT_EQ(side, pictureHeight) << line;
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(kept.axes[k], cadViewpoint.axes[k]) << line;
        EXPECT_EQ(kept.centre.x, cadViewpoint.centre.x) << line;
        EXPECT_EQ(kept.size.x, cadViewpoint.size.x) << line;
    }
}

TEST_F(CadViewGlTest, theFirstMeasurementSendsAPictureThenThePointUnderThePixel)
{
    const std::vector<Vector3d> points = drawnScanPoints();
    ASSERT_FALSE(points.empty());
    const Vector3d target = toWorld(points[points.size() / 2]);
    int column = 0, row = 0;
    pictureCell(target, column, row);
    send(*render, viewpointLine);
    ASSERT_EQ(done.toHex(), read(*render, 4).toHex());
    send(*render, "measurePoint " + QByteArray::number(column) + " " + QByteArray::number(row) + "\n");
    const QByteArray reply = read(*render, 16 + 24, 15000);
    ASSERT_EQ(40, reply.size());
    EXPECT_EQ(pictureBlock(side, side, 4).toHex(), reply.left(16).toHex());
    const Vector3d measured(doubleAt(reply, 16), doubleAt(reply, 24), doubleAt(reply, 32));
    // Within the few pixels of the pick window (8 / 64 each).
    EXPECT_NEAR(target.x, measured.x, 0.5);
    EXPECT_NEAR(target.z, measured.z, 0.5);
    EXPECT_NEAR(target.y, measured.y, 1.0);
    const Vector3d centre = view->getViewCentre();
    EXPECT_DOUBLE_EQ(measured.x, centre.x);
    EXPECT_DOUBLE_EQ(measured.z, centre.z);

    // Later measurements send the point only; an empty corner gives zeros.
    bool cornerEmpty = true;
    for (int r = side - 7; r < side; ++r)
        for (int c = 0; c < 7; ++c)
            cornerEmpty = cornerEmpty && !litNear(c, r);
    if (cornerEmpty) {
        send(*render, "measurePoint 2 61\n");
        EXPECT_EQ((leDouble(0) + leDouble(0) + leDouble(0)).toHex(), read(*render, 24, 15000).toHex());
    }
    EXPECT_TRUE(drain(*render).isEmpty());
}

// Pixel numbers at the ends of the int range are brought into the picture
// before anything is computed with them: each measures the corner pixel it
// points past.
TEST_F(CadViewGlTest, measurementsAtTheLimitsOfTheIntRangeMeasureTheNearestCorner)
{
    send(*render, viewpointLine);
    ASSERT_EQ(done.toHex(), read(*render, 4).toHex());
    // The box of the pictures then stays on the extents, wherever a
    // measurement puts the view centre.
    send(*render, "getExtents\n");
    ASSERT_EQ(48, read(*render, 48, 15000).size());
    send(*render, "Picture\n");
    ASSERT_EQ(16, read(*render, 16, 15000).size());
    const struct {
        const char* line;
        const char* corner;
    } cases[] = {
        { "measurePoint 2147483647 -2147483648\n", "measurePoint 63 0\n" },
        { "measurePoint -2147483648 2147483647\n", "measurePoint 0 63\n" },
        { "measurePoint 2147483647 2147483647\n", "measurePoint 63 63\n" },
    };
    for (const auto& c : cases) {
        send(*render, c.line);
        const QByteArray limit = read(*render, 24, 15000);
        send(*render, c.corner);
        EXPECT_EQ(read(*render, 24, 15000).toHex(), limit.toHex()) << c.line;
    }
    EXPECT_TRUE(drain(*render).isEmpty());
}

TEST_F(CadViewGlTest, extentsBoundBoxesAroundTheVisibleScanners)
{
    send(*render, "getExtents\n");
    const QByteArray reply = read(*render, 48);
    ASSERT_EQ(48, reply.size());
    const Vector3d origin = toWorld(Vector3d(0, 0, 0));
    const double expected[6] = { origin.x - 10, origin.y - 10, origin.z - 2, origin.x + 10, origin.y + 10,
        origin.z + 2 };
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(expected[k], doubleAt(reply, 8 * k), 1e-9) << k;
    EXPECT_TRUE(extentsKnown);
}

TEST_F(CadViewGlTest, trianglesFromTheRenderMapBecomeObjectsThatShowAndGo)
{
    // Before any picture: the off-screen context is made to compile in.
    // A unit square near the bottom left corner of the pictured box.
    const Vector3d centre = view->getViewCentre();
    const Vector3d middle(centre.x - 3, 0, centre.z - 3);
    auto* vertices = reinterpret_cast<double*>(renderMapFile);
    const double square[4][3] = { { middle.x - 0.5, 0, middle.z - 0.5 }, { middle.x + 0.5, 0, middle.z - 0.5 },
        { middle.x + 0.5, 0, middle.z + 0.5 }, { middle.x - 0.5, 0, middle.z + 0.5 } };
    std::memcpy(vertices, square, sizeof square);
    auto* triangles = reinterpret_cast<int*>(renderMapFile + 65536);
    const int table[6] = { 1, 2, 3, 1, 3, 4 };
    std::memcpy(triangles, table, sizeof table);
    send(*render, "renderObject 2\n");
    ASSERT_EQ(done.toHex(), read(*render, 4, 15000).toHex());
    ASSERT_NE(nullptr, cadOffscreenRenderer());
    EXPECT_EQ(1, cadObjectCount());

    // The object is in the picture, over the bottom left corner of the box.
    send(*render, viewpointLine + "Picture\n");
    ASSERT_EQ((done + pictureBlock(side, side, 4)).toHex(), read(*render, 20, 15000).toHex());
    int column = 0, row = 0;
    pictureCell(middle, column, row);
    EXPECT_TRUE(litNear(column, row)) << column << " " << row;

    send(*render, "renderObject 2\nrenderObject 0\n");
    EXPECT_EQ((done + done).toHex(), read(*render, 8, 15000).toHex());
    EXPECT_EQ(0, cadObjectCount());
    send(*render, "renderObject -1\n");
    EXPECT_EQ(done.toHex(), read(*render, 4, 15000).toHex());
    EXPECT_EQ(1, cadObjectCount());
}

TEST_F(CadViewGlTest, aVolumeClipsTheScanAndResettingBringsItBack)
{
    const int versionSize = 12 + int(std::strlen(programName));
    const int before = validPixels();
    const std::vector<Vector3d> points = drawnScanPoints();
    ASSERT_FALSE(points.empty());
    const Vector3d c = toWorld(points[points.size() / 2]);
    send(*render, "defineVolume " + QByteArray::number(c.x) + " " + QByteArray::number(c.y) + " "
            + QByteArray::number(c.z) + " 0.5 0.5 0.5\ngetVersion\n");
    read(*render, versionSize, 15000);
    const int clipped = validPixels();
    EXPECT_LT(clipped, before);
    EXPECT_GT(clipped, 0);
    send(*render, "resetVolume\ngetVersion\n");
    read(*render, versionSize, 15000);
    EXPECT_EQ(before, validPixels());
}

TEST_F(CadViewGlTest, withoutOffScreenRenderingTheWidgetIsGrabbedThreeBytesAPixelTopRowFirst)
{
    offscreenEnabled = false;
    send(*render, viewpointLine + "Picture\n");
    const QByteArray expected = done + pictureBlock(side, side, 3);
    ASSERT_EQ(expected.toHex(), read(*render, int(expected.size()), 15000).toHex());
    int drawnPixels = 0;
    for (int r = 0; r < side; ++r) {
        const unsigned char* row = pictureMapFile + 3 * side * r;
        EXPECT_EQ(255, row[0]);
        EXPECT_EQ(255, row[1]);
        EXPECT_EQ(255, row[2]);
        for (int c = 1; c < side; ++c)
            drawnPixels += (row[3 * c] | row[3 * c + 1] | row[3 * c + 2]) != 0;
    }
    // The scan in front of a black background.
    EXPECT_GT(drawnPixels, 0);
    EXPECT_LT(drawnPixels, side * side / 2);
    // Measurements then send a picture every time.
    send(*render, "measurePoint 1 1\n");
    EXPECT_EQ(16 + 24, read(*render, 16 + 24, 15000).size());
}

TEST_F(CadViewGlTest, theCadMatricesReplaceTheViewpointForPictures)
{
    // An 8 x 8 orthographic box about the origin, looking along +y with z
    // up, both sent row by row.
    const QByteArray line = "viewPointAcad"
                            " 0.25 0 0 0  0 0.25 0 0  0 0 -0.01 0  0 0 0 1"
                            " 1 0 0 0  0 0 1 0  0 -1 0 0  0 0 0 1"
                            " 64 64\nPicture\n";
    send(*render, line);
    const QByteArray expected = done + pictureBlock(side, side, 4);
    ASSERT_EQ(expected.toHex(), read(*render, int(expected.size()), 15000).toHex());
    // The scan rises from z = 1 to 2 above x = 0; rows come bottom up.
    int inBand = 0;
    for (int r = 38; r <= 50; ++r)
        for (int c = 29; c <= 35; ++c)
            inBand += drawn(c, r);
    EXPECT_GT(inBand, 0);
    EXPECT_GE(inBand * 2, litPixels() - 20) << "most of the picture is the scan";
    cadViewOverride = false;
}

// A client that sends garbage without end fills the Log Window to a bound
// and no further: past the first hundred refused lines one line counts the
// rest, and each gets its failed reply.
TEST_F(CadViewGlTest, refusedLinesFillTheLogWindowToABoundAndTheRestAreCounted)
{
    MeasurementLogText window;
    setMeasurementLogWindow(&window, nullptr);
    std::ostringstream runLog;
    setLogStream(&runLog);
    constexpr int lines = 250;
    QByteArray garbage;
    for (int i = 0; i < lines; ++i)
        garbage += "nonsense" + QByteArray::number(i) + "\n";
    send(*render, garbage + "getVersion\n");
    QByteArray expected;
    for (int i = 0; i < lines; ++i)
        expected += leInt(0);
    const QByteArray replies = read(*render, int(expected.size()) + 8, 30000);
    setLogStream(nullptr);
    setMeasurementLogWindow(nullptr, nullptr);
    EXPECT_EQ(expected.toHex(), replies.left(int(expected.size())).toHex());
    EXPECT_EQ(window.document()->blockCount(), 101);
    EXPECT_EQ(window.document()->findBlockByNumber(99).text().toStdString(),
        "CAD link: refused \"nonsense99\": there is no such command.");
    EXPECT_EQ(window.document()->lastBlock().text().toStdString(),
        "CAD link: refused lines not shown here: 150 (the run log names the first ones of the run and counts the "
        "rest).");
    EXPECT_NE(runLog.str().find("CAD link: refused \"nonsense99\": there is no such command.\n"), std::string::npos);
}
