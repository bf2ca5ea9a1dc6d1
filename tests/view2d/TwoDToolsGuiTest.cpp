// The tools of a 2D window: cursor tracking with its measurements and the
// Ctrl magnifier, the zoom choices, saving the scan, and the tool callbacks
// that act on the active window.
#include "CanvasFixture.h"
#include "SceneScanFixture.h"

#include "scanimage/ScanStatus.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/TempHome.h"
#include "view2d/PickList.h"
#include "view2d/QDrawingArea.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/ToolActions.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace canvastest;

namespace {

// Records what the tools ask of the main window: the Tools actions they
// switch off come through the 3D views' tool action switch.
class ToolsRecordingHooks : public RecordingTwoDHooks {
public:
    int saveActiveBubbleViewScan(std::string&) override { return NoActiveBubbleView; }
    static void release(int code) { released.push_back(code); }

    static std::vector<int> released;
};
std::vector<int> ToolsRecordingHooks::released;

// Records what the tools ask of the 3D view.
class ToolsRecordingView : public RecordingViewHooks {
public:
    void drawMeasuringLine(const Vector3d& from, const Vector3d& to) override
    {
        lineFrom = from;
        lineTo = to;
    }
    void drawPointMarker(const Vector3d& point) override { markers.push_back(point); }

    Vector3d lineFrom;
    Vector3d lineTo;
    std::vector<Vector3d> markers;
};

std::vector<std::string> toolsMessages;
int toolsRecordMessage(const char* text, int)
{
    toolsMessages.emplace_back(text ? text : "");
    return 1;
}

// A mouse event straight to a drawing area, as the capture of the mode sees
// it.
void toolsMouse(QWidget* area, QEvent::Type type, const QPoint& at, Qt::MouseButton button)
{
    QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(area, &event);
}

void toolsKey(QWidget* widget, int key, QEvent::Type type)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Runs steps once the nested loop of a mode is running.
void toolsWhileRunning(std::function<void()> steps) { QTimer::singleShot(0, qApp, std::move(steps)); }

class TwoDToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        setTwoDWindowHooks(&hooks);
        ToolsRecordingHooks::released.clear();
        setToolActionHooks(nullptr, &ToolsRecordingHooks::release);
        setSceneViewLayer(&viewHooks);
        twoDrawSetMsgFunction(&toolsRecordMessage);
        setStatusTextField(&statusLine);
        toolsMessages.clear();
        useBubbleViews = false;
    }
    void TearDown() override
    {
        settle();
        setStatusTextField(nullptr);
        twoDrawSetMsgFunction(nullptr);
        setTwoDWindowHooks(nullptr);
        setToolActionHooks(nullptr, nullptr);
        setSceneViewLayer(nullptr);
        useBubbleViews = true;
        delete gv;
        gv = nullptr;
    }
    std::unique_ptr<twoDrawClass_c> openScanner(MemoryScannerScan& scan, threeDrawClass_c* view)
    {
        std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "scan.qjc", nullptr));
        if (window) {
            window->setThreeDraw(view);
            window->activate();
        }
        return window;
    }
    std::string status() const { return statusLine.toPlainText().toStdString(); }

    TempHome home;
    ToolsRecordingHooks hooks;
    ToolsRecordingView viewHooks;
    QTextEdit statusLine;
};

} // namespace

// Measure Points: two clicks in the window give their distance, each point
// laid onto the plane about its pixel; Esc ends the mode and clears the
// measuring line.
TEST_F(TwoDToolsTest, MeasurePointsGivesTheDistanceOfTwoPicks)
{
    MemoryScannerScan scan(300, 120);
    std::unique_ptr<twoDrawClass_c> window = openScanner(scan, fakeView(7));
    ASSERT_TRUE(window);
    ASSERT_EQ(window->scale, 1.0);
    QWidget* area = window->getDrawingArea();
    std::string afterFirst;
    toolsWhileRunning([&] {
        toolsMouse(area, QEvent::MouseMove, QPoint(40, 30), Qt::NoButton);
        toolsMouse(area, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
        afterFirst = window->lastMeasurementText();
        toolsMouse(area, QEvent::MouseButtonPress, QPoint(200, 90), Qt::LeftButton);
        toolsKey(area, Qt::Key_Escape, QEvent::KeyPress);
    });
    Measure1();
    const Vector3d first(pointAt(40, 30));
    const Vector3d second(pointAt(200, 90));
    EXPECT_EQ(afterFirst.rfind("Point 1: [", 0), 0u) << afterFirst;
    EXPECT_EQ(window->lastMeasurementText(), "Distance: " + formatLengthString(length(second - first), true));
    EXPECT_NE(status().find("Distance: "), std::string::npos);
    // The move showed the averaged point from the scanner; Esc took it away.
    EXPECT_EQ(length(viewHooks.lineFrom), 0.0);
    EXPECT_EQ(length(viewHooks.lineTo), 0.0);
    ASSERT_GE(viewHooks.markers.size(), 2u);
    EXPECT_NEAR(viewHooks.markers[viewHooks.markers.size() - 2].x, first.x, 1e-4);
    EXPECT_NEAR(viewHooks.markers[viewHooks.markers.size() - 2].y, first.y, 1e-4);
    PickList* state = getModelMeasurementState(fakeView(7));
    EXPECT_TRUE(state->finished);
    EXPECT_EQ(state->mode, 2);
}

// A mode with no routine does nothing at all.
TEST_F(TwoDToolsTest, AModeWithoutARoutineChangesNothing)
{
    MemoryScannerScan scan(300, 120);
    std::unique_ptr<twoDrawClass_c> window = openScanner(scan, fakeView(8));
    PickList* state = getModelMeasurementState(fakeView(8));
    state->mode = 1;
    EXPECT_EQ(window->lineEvent(nullptr, 2), 0);
    EXPECT_EQ(state->mode, 1);
    EXPECT_TRUE(viewHooks.markers.empty());
}

// Ctrl after a pick opens the magnifier about it, kept inside the visible
// part of the window even at the right edge; releasing Ctrl closes it.
TEST_F(TwoDToolsTest, TheMagnifierStaysInsideTheWindow)
{
    MemoryScannerScan scan(2000, 300);
    std::unique_ptr<twoDrawClass_c> window = openScanner(scan, fakeView(9));
    ASSERT_TRUE(window);
    window->resize(400, 160);
    ASSERT_TRUE(orvtest::waitFor([&] { return window->scale < 1.0; })) << "the picture fitted to the window";
    ASSERT_LT(window->scale, 1.0);
    QWidget* area = window->getDrawingArea();
    const int right = window->contentsX() + window->visibleWidth() - 3;
    QRect magnifier;
    bool closedOnRelease = false;
    toolsWhileRunning([&] {
        toolsMouse(area, QEvent::MouseMove, QPoint(right, 20), Qt::NoButton);
        toolsKey(area, Qt::Key_Control, QEvent::KeyPress);
        if (window->fullScaleWindow)
            magnifier = window->fullScaleWindow->geometry();
        toolsKey(area, Qt::Key_Control, QEvent::KeyRelease);
        closedOnRelease = window->fullScaleWindow == nullptr;
        toolsKey(area, Qt::Key_Escape, QEvent::KeyPress);
    });
    window->lineEvent(measurePointAtPick, 2);
    ASSERT_FALSE(magnifier.isNull());
    const int w = std::min(200, window->visibleWidth());
    EXPECT_EQ(magnifier.width(), w);
    EXPECT_EQ(magnifier.left(), window->contentsX() + window->visibleWidth() - w);
    EXPECT_GE(magnifier.top(), window->contentsY());
    EXPECT_LE(magnifier.bottom(), window->contentsY() + window->visibleHeight());
    EXPECT_TRUE(closedOnRelease);
}

// A move over the drawing area of a linked window shows that window's point;
// a widget of no window of the mode is dropped.
TEST_F(TwoDToolsTest, AMoveOverALinkedWindowShowsItsPoint)
{
    MemoryScannerScan scanA(300, 120);
    MemoryScannerScan scanB(300, 120);
    scanB.setPose(Vector3d(10, 0, 0), Vector3d(0, 0, 0));
    std::unique_ptr<twoDrawClass_c> a = openScanner(scanA, fakeView(10));
    std::unique_ptr<twoDrawClass_c> b = openScanner(scanB, fakeView(10));
    a->linkedWindows.push_back(b.get());
    viewHooks.markers.clear();
    EXPECT_FALSE(a->lineEventHandler(b->getDrawingArea(), 5, 0, 50, 20));
    ASSERT_EQ(viewHooks.markers.size(), 1u);
    PickList* state = getModelMeasurementState(fakeView(10));
    EXPECT_EQ(state->pickWindow.twoDWindow(), b.get());
    EXPECT_EQ(state->pickColumn, 50);
    EXPECT_NEAR(viewHooks.markers[0].x, 10.0 + pointAt(50, 20).x, 0.05);

    QWidget stranger;
    EXPECT_FALSE(a->lineEventHandler(&stranger, 5, 0, 5, 5));
    EXPECT_EQ(viewHooks.markers.size(), 1u);
    // A pick window of another kind (a bubble viewer's) is not read as a 2D
    // window, and one that is closed is forgotten.
    {
        auto other = std::make_unique<QWidget>();
        state->pickWindow.setBubbleViewer(other.get());
        a->lineEventRelease();
        EXPECT_EQ(state->pickWindow.widget(), other.get());
    }
    EXPECT_TRUE(state->pickWindow.isNull());
}

// A window closed while the mode runs is never touched again: a linked
// window that goes is passed over by the next event and by the mode's end,
// and the window that runs the mode ends it as it goes.
TEST_F(TwoDToolsTest, AWindowClosedDuringTheModeIsNeverTouchedAgain)
{
    MemoryScannerScan scanA(300, 120);
    MemoryScannerScan scanB(300, 120);
    std::unique_ptr<twoDrawClass_c> a = openScanner(scanA, fakeView(11));
    std::unique_ptr<twoDrawClass_c> b = openScanner(scanB, fakeView(11));
    toolsWhileRunning([&] {
        a->linkedWindows.push_back(b.get());
        b.reset();
        QWidget stranger;
        EXPECT_FALSE(a->lineEventHandler(&stranger, PickEventMove, 0, 5, 5));
        toolsKey(a->getDrawingArea(), Qt::Key_Escape, QEvent::KeyPress);
    });
    EXPECT_EQ(a->lineEvent(&measurePointAtPick, 2), 1);

    twoDrawClass_c* doomed = a.get();
    toolsWhileRunning([&] { a.reset(); });
    EXPECT_EQ(doomed->lineEvent(&measurePointAtPick, 2), 1);

    // The next mode, in another window, runs and ends as before.
    MemoryScannerScan scanC(300, 120);
    std::unique_ptr<twoDrawClass_c> c = openScanner(scanC, fakeView(11));
    toolsWhileRunning([&] { toolsKey(c->getDrawingArea(), Qt::Key_Escape, QEvent::KeyPress); });
    EXPECT_EQ(c->lineEvent(&measurePointAtPick, 2), 1);
    EXPECT_TRUE(getModelMeasurementState(fakeView(11))->finished);
}

// The zoom selector's texts: a zoom window offers halves while its image
// stays within four million pixels; scan windows offer 1 to 32.
TEST_F(TwoDToolsTest, ZoomChoicesFollowTheImageSize)
{
    MemoryScannerScan scan(300, 120);
    std::unique_ptr<twoDrawClass_c> window = openScanner(scan, fakeView(11));
    const std::vector<std::string> whole = {"1", "2", "4", "8", "16", "32"};
    EXPECT_EQ(window->zoomChoices(), whole);
    struct Case {
        int width, height;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1000, 1000, {"0.5", "1", "2", "4", "8", "16", "32"}},
        {3000, 2000, whole},
        {250, 250, {"0.125", "0.25", "0.5", "1", "2", "4", "8", "16", "32"}},
    };
    twoDrawClass_c child(nullptr, "child", window.get());
    for (const Case& c : cases) {
        child.regionWidth = c.width;
        child.regionHeight = c.height;
        EXPECT_EQ(child.zoomChoices(), c.expected) << c.width << " x " << c.height;
    }
    window->zoomToChoice("4");
    EXPECT_DOUBLE_EQ(window->scale, 0.25);
    window->zoomToChoice("junk");
    EXPECT_DOUBLE_EQ(window->scale, 0.25);
}

// Saving: a window of the scene tree cannot save; a document's scanner
// scan is written over its file even when nothing marked it modified, and
// the outcome is told.
TEST_F(TwoDToolsTest, SavingTheScanOfAWindowReportsTheOutcome)
{
    MemoryScannerScan scan(60, 40);
    std::unique_ptr<twoDrawClass_c> window = openScanner(scan, fakeView(12));
    saveScanCB();
    ASSERT_EQ(toolsMessages.size(), 1u);
    EXPECT_EQ(toolsMessages[0], "This Function is only valid from a Single Image");

    struct SaveDocument : TwoDDocument {
        std::string name;
        std::string getFileName() const override { return name; }
        void forgetTwoDWindow(twoDrawClass_c*) override { }
    } document;
    document.name = home.path() + "/saved.qjc";
    window->documentEntry = &document;
    ASSERT_FALSE(scan.modified);
    saveScanCB();
    window->documentEntry = nullptr;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(document.name)));
    EXPECT_NE(status().find("The scan was saved in " + document.name), std::string::npos) << status();

    window.reset();
    toolsMessages.clear();
    saveScanCB();
    ASSERT_EQ(toolsMessages.size(), 1u);
    EXPECT_EQ(toolsMessages[0], "Please select a Scan to update");
}

// The tool callbacks switch their toggle action off again; without an
// active window they do nothing else, and Measure4 leaves the pipe flags.
TEST_F(TwoDToolsTest, ToolCallbacksReleaseTheirActions)
{
    ASSERT_EQ(activeTwoD, nullptr);
    firstPipePending2D = firstPipePendingBubble = measureSinglePipe = false;
    segmentationFindBoundariesCB();
    segmentationJoinRegionsCB();
    segmentationSelectPlaneCB();
    segmentationSelectCylinderCB();
    setContrastCB();
    Measure1();
    Measure4();
    EXPECT_EQ(hooks.released, (std::vector<int> {10, 11, 12, 13, 15}));
    EXPECT_FALSE(firstPipePending2D || firstPipePendingBubble || measureSinglePipe);

    // A window without a 3D view: Measure4 returns at once.
    MemoryScannerScan scan(60, 40);
    std::unique_ptr<twoDrawClass_c> window = openScanner(scan, nullptr);
    ASSERT_EQ(activeTwoD, window.get());
    Measure4();
    EXPECT_FALSE(firstPipePending2D || firstPipePendingBubble || measureSinglePipe);
}

// The pipe routine fits a cylinder about the pick: two pipes give their
// diameters and the gap between them, and measuring clears the pending flag
// of the first pipe.
TEST_F(TwoDToolsTest, PipesAreMeasuredByTheCylinderAboutThePick)
{
    using namespace scenescan;
    SceneScannerScan scan(
        200, 100, 0.004,
        [](const Vector3d& d) {
            return nearestRange({rangeToVerticalCylinder(d, 2.0, 0.0, 0.15), rangeToVerticalCylinder(d, 2.5, 0.5, 0.1),
                                 rangeToPlane(d, Vector3d(1, 0, 0), 4.0)});
        },
        [](int, int) { return 20000; });
    std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "pipes.qjc", nullptr));
    ASSERT_TRUE(window);
    window->setThreeDraw(fakeView(13));
    firstPipePending2D = firstPipePendingBubble = true;
    const TwoDMeasurement first = measurePipeAtPick(window.get(), 100, 50);
    ASSERT_TRUE(first.ok) << first.why;
    EXPECT_NEAR(2.0 * first.radius, 0.30, 0.01);
    EXPECT_FALSE(firstPipePending2D || firstPipePendingBubble);
    // The second pipe lies at azimuth atan(0.5 / 2.5), 49 columns to the
    // right of the middle.
    const TwoDMeasurement second = measurePipeAtPick(window.get(), 149, 50);
    ASSERT_TRUE(second.ok) << second.why;
    EXPECT_NEAR(2.0 * second.radius, 0.20, 0.01);
    // Axes 0.707 m apart.
    const Vector3d across = cross(first.axis, second.axis);
    const double axes = length(across) > 1e-9 ? std::fabs(dot(second.point - first.point, across)) / length(across)
                                              : length(cross(second.point - first.point, first.axis)) / length(first.axis);
    EXPECT_NEAR(axes - first.radius - second.radius, std::sqrt(0.5) - 0.25, 0.01);

    // On the wall behind them no pipe is measured (no cylinder holds its
    // points, or only a vast one), and the routine says why.
    int wall = -1;
    for (int c = 0; c < scan.getWidth() && wall < 0; ++c) {
        Vector3d p;
        if (c < 60 && scan.getPoint(c, 50, p) && std::fabs(p.x - 4.0) < 0.01)
            wall = c;
    }
    ASSERT_GE(wall, 0);
    firstPipePending2D = firstPipePendingBubble = true;
    const TwoDMeasurement onWall = measurePipeAtPick(window.get(), wall, 50);
    EXPECT_FALSE(onWall.ok) << 2.0 * onWall.radius;
    EXPECT_EQ(onWall.why.rfind("No pipe was measured at this pixel: ", 0), 0u) << onWall.why;
    EXPECT_TRUE(firstPipePending2D && firstPipePendingBubble) << "the next pick is still the first pipe";
}

// The plane about a pixel: fitted in a scanner scan's intensity window, and
// refused (false) by any other window instead of answering success.
TEST_F(TwoDToolsTest, APlaneIsFittedAboutAPixelOnlyInAScannerScansIntensityWindow)
{
    MemoryScannerScan scan(300, 120);
    std::unique_ptr<twoDrawClass_c> window = openScanner(scan, fakeView(14));
    double distance = 0.0;
    Vector3d normal;
    ASSERT_TRUE(window->fitPlaneAtPixel(100, 60, &distance, &normal));
    // The test scan's points lie on one plane: every point is on the fit.
    for (const auto& [c, r] : {std::pair<int, int>{100, 60}, {10, 5}, {290, 110}})
        EXPECT_NEAR(dot(Vector3d(pointAt(c, r)), normal), distance, 1e-4) << c << ", " << r;

    auto image = makeXyzimScan(60, 40);
    std::unique_ptr<twoDrawClass_c> xyzim(openXyzimScanWindow(image.get(), "room.XYZim", nullptr));
    ASSERT_TRUE(xyzim);
    distance = 7.0;
    EXPECT_FALSE(xyzim->fitPlaneAtPixel(10, 10, &distance, &normal));
    EXPECT_EQ(distance, 7.0);
}
