// Segmentation in a 2D window over a synthetic scan: breaks of the surface
// normal taken out of the mixed-pixel mask, the regions of two planes and a
// cylinder fitted from lines the user draws, and the fits reported.
#include "CanvasFixture.h"
#include "SceneScanFixture.h"

#include "fitting/RegionGrowingInstall.h"
#include "scanimage/EdgeExtraction.h"
#include "scanimage/ImageMask.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/TempHome.h"
#include "view2d/QDrawingArea.h"
#include "view2d/Segmentation.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view2d/twoDrawClass_c.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace canvastest;
using namespace scenescan;

namespace {

int segmentationAcceptTolerance(double&) { return 0; }

// A line drawn over the drawing area once the pick's loop runs.
void segmentationDrawLine(QWidget* area, QPoint from, QPoint to)
{
    QTimer::singleShot(0, qApp, [area, from, to] {
        const auto send = [area](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(area, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    });
}

class TwoDSegmentationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        setTwoDWindowHooks(&hooks);
        setSceneViewLayer(&viewHooks);
        setStatusTextField(&statusLine);
        useBubbleViews = false;
        installRegionGrowing();
        EdgeExtractionHooks edges = getEdgeExtractionHooks();
        edges.tolerancePrompt = segmentationAcceptTolerance;
        setEdgeExtractionHooks(edges);
    }
    void TearDown() override
    {
        settle();
        setEdgeExtractionHooks(EdgeExtractionHooks());
        setStatusTextField(nullptr);
        setTwoDWindowHooks(nullptr);
        setSceneViewLayer(nullptr);
        useBubbleViews = true;
        delete gv;
        gv = nullptr;
    }
    std::string status() const { return statusLine.toPlainText().toStdString(); }

    TempHome home;
    RecordingTwoDHooks hooks;
    RecordingViewHooks viewHooks;
    QTextEdit statusLine;
};

std::unique_ptr<SceneScannerScan> segmentationWall(int columns, int rows)
{
    return std::make_unique<SceneScannerScan>(
        columns, rows, 0.004, [](const Vector3d& d) { return rangeToPlane(d, Vector3d(1, 0, 0), 3.0); },
        [](int, int) { return 20000; });
}

} // namespace

// On a flat wall every normal agrees: only the pixels whose neighbourhood
// reaches the unexamined border ring lose their mask bit; an even size is
// raised by one and a size below 2 does nothing.
TEST_F(TwoDSegmentationTest, NormalBreaksOfAFlatWallLieOnlyAlongTheBorder)
{
    auto scan = segmentationWall(40, 30);
    std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(scan.get(), "wall.qjc", nullptr));
    ASSERT_TRUE(window);
    scan->computeMixedPixelMask(5.0f, 2, 0, 0, 40, 30, false, false);
    ImageMask* mask = scan->findImageMask(MixedPixelMask);
    ASSERT_NE(mask, nullptr);
    mask->fill(true);
    EXPECT_FALSE(markNormalBreaks(window.get(), 1));
    EXPECT_TRUE(mask->testBit(15, 3));

    ASSERT_TRUE(markNormalBreaks(window.get(), 4));
    struct Pixel {
        int column, row;
        bool kept;
    };
    const Pixel pixels[] = {
        {0, 15, true}, {1, 15, true},  // never examined
        {2, 15, false}, {3, 15, false}, // their neighbourhoods reach the zero normals
        {4, 15, true}, {20, 15, true}, {35, 15, true},
        {36, 15, false}, {37, 15, false}, {38, 15, true},
        {20, 2, false}, {20, 4, true}, {20, 25, true}, {20, 26, false}, {20, 27, false}, {20, 28, true},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(mask->testBit(p.row, p.column) != 0, p.kept) << p.column << ", " << p.row;
}

// Boundaries found, three lines drawn: the wall, the floor and a pipe each
// become a region, and each fit is reported on the status line.
TEST_F(TwoDSegmentationTest, TwoPlanesAndACylinderBecomeThreeFittedRegions)
{
    SceneScannerScan scan(
        160, 120, 0.006,
        [](const Vector3d& d) {
            return nearestRange({rangeToPlane(d, Vector3d(1, 0, 0), 3.0), rangeToPlane(d, Vector3d(0, 0, -1), 0.6),
                                 rangeToVerticalCylinder(d, 2.2, 0.4, 0.15)});
        },
        [](int c, int r) { return 15000 + 20 * c + 10 * r; });
    // The synthetic scan has no angle records for the mixed-pixel filter to
    // judge by: it starts with a mask that keeps every pixel.
    ImageMask* mixed = scan.getImageMask(MixedPixelMask, true);
    ASSERT_NE(mixed, nullptr);
    mixed->fill(true);
    scan.syncMasks();
    std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "room.qjc", nullptr));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->scale, 1.0);
    window->activate();

    segmentationSelectPlaneCB();
    EXPECT_NE(status().find("Segmentation is not active."), std::string::npos) << status();

    segmentationFindBoundariesCB();
    ASSERT_TRUE(window->segmentationActive) << status();
    EXPECT_NE(status().find("Segmentation is active."), std::string::npos);

    QWidget* area = window->getDrawingArea();
    segmentationDrawLine(area, QPoint(20, 30), QPoint(45, 34));
    segmentationSelectPlaneCB();
    EXPECT_NE(status().find("Plane fitted: normal ["), std::string::npos) << status();
    segmentationDrawLine(area, QPoint(20, 112), QPoint(45, 114));
    segmentationSelectPlaneCB();
    segmentationDrawLine(area, QPoint(106, 40), QPoint(113, 44));
    segmentationSelectCylinderCB();
    EXPECT_NE(status().find("Cylinder fitted: diameter "), std::string::npos) << status();
    // The point its axis runs through carries its unit, as its diameter does.
    EXPECT_NE(status().find(withLengthUnit("]") + "."), std::string::npos) << status();

    const auto& regions = window->getSegmentation()->extractor.getRegions();
    ASSERT_EQ(regions.size(), 3u);
    std::vector<const EdgeRegion*> planes;
    const EdgeRegion* cylinder = nullptr;
    for (const auto& entry : regions) {
        if (entry.second.kind == EdgeRegion::KindPlane)
            planes.push_back(&entry.second);
        else if (entry.second.kind == EdgeRegion::KindCylinder)
            cylinder = &entry.second;
    }
    ASSERT_EQ(planes.size(), 2u);
    ASSERT_NE(cylinder, nullptr);
    EXPECT_GT(std::fabs(planes[0]->getPlane().normal.x), 0.99);
    EXPECT_GT(std::fabs(planes[1]->getPlane().normal.z), 0.99);
    EXPECT_NEAR(cylinder->getCylinder().radius, 0.15, 0.01);
    EXPECT_GT(std::fabs(cylinder->getCylinder().axisDirection.z), 0.99);
    EXPECT_TRUE(window->regionSelecting);
}

// In an XYZim window the regions are painted over the image: borders with
// 65, a fitted region with its code 66; no model object is made.
TEST_F(TwoDSegmentationTest, AFittedRegionOfAnXyzimWindowIsPaintedWithItsCode)
{
    auto scan = makeXyzimScan(60, 40);
    ImageMask* mixed = scan->getImageMask(MixedPixelMask, true);
    ASSERT_NE(mixed, nullptr);
    mixed->fill(true);
    scan->syncMasks();
    std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "plane.XYZim", nullptr));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->scale, 1.0);
    ASSERT_TRUE(findBoundaries(window.get()));
    segmentationDrawLine(window->getDrawingArea(), QPoint(20, 18), QPoint(40, 22));
    window->selectRegion(1);
    ASSERT_EQ(window->getSegmentation()->extractor.getRegions().size(), 1u) << status();
    ASSERT_NE(window->overlayData, nullptr);
    EXPECT_EQ(window->overlayData[20 * 60 + 30], 66);
    EXPECT_EQ(window->overlayData[20 * 60 + 2], 65); // the border ring of the break search
    EXPECT_NE(status().find("Plane fitted: normal ["), std::string::npos) << status();
}
