// Measuring in a bubble window of the sample model, in the program as
// start-up assembles it: the tool commands start the pick loop on the active
// bubble window, clicks on the panorama measure the room's known surfaces
// (floor at z = -1.5, the east wall at x = 7) and the riser (a vertical pipe
// of radius 0.25 at x = 3.5, y = -2.5); Escape ends a loop without picks.
#include "ProgramFixture.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleDrawingArea.h"
#include "dialogs/LabelAnnotation.h"
#include "bubble/BubblePickLoop.h"
#include "bubble/BubblePipeFit.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleSphereView.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view2d/PickList.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

class BubblePickLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        useBubbleViews = true;
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        node = dynamic_cast<ImageNode*>(view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[0]->getChildNode(0));
        ASSERT_NE(node, nullptr);
        node->displayBubble(false);
        RunningProgram::settle(300);
        viewer = bubbleViewerOf(node->getBubbleViewer());
        ASSERT_NE(viewer, nullptr);
        viewer->activateViewer();
        area = viewer->getView()->drawingArea;
        ASSERT_NE(area, nullptr);
    }

    // The view turned to a model point of the first scan, and the widget
    // position nearest it whose point passes the test.
    std::optional<QPoint> lookAt(const Vector3d& target, const std::function<bool(const Vector3d&)>& wanted)
    {
        ModellerBubbleView* v = viewer->getView();
        int column = 0, row = 0;
        if (!viewer->pointToPixel(v->worldToScanPoint(target), column, row))
            return std::nullopt;
        v->centreOn(column, row);
        area->repaint();
        std::optional<QPoint> best;
        double nearest = 1e9;
        for (int y = 10; y < area->height() - 10; y += 2)
            for (int x = 10; x < area->width() - 10; x += 2) {
                const Vector3i pixel = v->viewToImagePixelAt(x, y);
                if (pixel.z == -1 || !viewer->getScan()->isPixelValid(pixel.y, pixel.x))
                    continue;
                const Vector3d p(v->viewPixelToWorldPoint(x, y));
                if (wanted(p) && length(p - target) < nearest) {
                    nearest = length(p - target);
                    best = QPoint(x, y);
                }
            }
        return best;
    }
    std::optional<QPoint> floorPosition()
    {
        return lookAt(Vector3d(1.5, 0.5, -1.5), [](const Vector3d& p) { return std::fabs(p.z + 1.5) < 0.005; });
    }
    std::optional<QPoint> wallPosition()
    {
        return lookAt(Vector3d(7.0, 0.5, 0.0), [](const Vector3d& p) { return std::fabs(p.x - 7.0) < 0.005; });
    }
    // The riser's front as the scanner at the origin sees it, half-way up.
    std::optional<QPoint> riserPosition()
    {
        const Vector3d axis(3.5, -2.5, 0.0);
        const Vector3d front = axis - axis * (0.25 / length(axis));
        return lookAt(front, [](const Vector3d& p) { return std::fabs(std::hypot(p.x - 3.5, p.y + 2.5) - 0.25) < 0.01; });
    }

    // A click on the floor, then the wall's position for the next pick;
    // nullopt (a test failure) when either is not in view.
    std::optional<QPoint> clickFloorThenFindWall()
    {
        const std::optional<QPoint> floor = floorPosition();
        if (!floor) {
            ADD_FAILURE() << "no floor in view";
            return std::nullopt;
        }
        click(*floor);
        const std::optional<QPoint> wall = wallPosition();
        if (!wall)
            ADD_FAILURE() << "no wall in view";
        return wall;
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    }
    void click(QPoint at)
    {
        mouse(QEvent::MouseMove, at);
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        mouse(QEvent::MouseMove, at + QPoint(1, 0));
    }
    void key(QEvent::Type type, Qt::Key k)
    {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    }
    void wheel(QPoint at, int delta)
    {
        QWheelEvent event(QPointF(at), area->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &event);
    }

    // Runs the command with the user's input played inside its loop; a loop
    // the input did not end is ended by Escape (and the test fails).
    void runWithInput(const std::function<void()>& command, const std::function<void()>& input)
    {
        QTimer::singleShot(0, [&] { input(); });
        // The guard goes with this call, so it never fires into a later test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            if (bubblePickLoop().filter) {
                ADD_FAILURE() << "the pick loop did not end";
                key(QEvent::KeyPress, Qt::Key_Escape);
            }
        });
        guard.start(5000);
        command();
        EXPECT_EQ(bubblePickLoop().filter.data(), nullptr);
    }

    std::vector<PickPoint*> clickedPicks()
    {
        std::vector<PickPoint*> out;
        PickList* list = viewer->pickList();
        for (ListNode<PickPoint>* n = list->picks.head; n; n = n->next)
            if (n->item->isClicked())
                out.insert(out.begin(), n->item);
        return out;
    }

    std::string statusLine() const { return statusTextField() ? statusTextField()->toPlainText().toStdString() : ""; }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    ImageNode* node = nullptr;
    BubbleViewer* viewer = nullptr;
    QWidget* area = nullptr;
};


} // namespace

TEST_F(BubblePickLoop, TwoClicksMeasureTheFloorAndTheWallThroughTheCommand)
{
    runWithInput([] { orvFnc->toolsMeasure1(unionType(), 0, 0, 0); }, [&] {
        const std::optional<QPoint> floor = floorPosition();
        ASSERT_TRUE(floor);
        click(*floor);
        const std::optional<QPoint> wall = wallPosition();
        ASSERT_TRUE(wall);
        click(*wall);
    });
    const std::vector<PickPoint*> picks = clickedPicks();
    ASSERT_EQ(picks.size(), 2u);
    // The picks are the surfaces' points, within the scan's noise.
    EXPECT_NEAR(picks[0]->point.z, -1.5, 0.01);
    EXPECT_NEAR(picks[1]->point.x, 7.0, 0.01);
    EXPECT_NE(statusLine().find("Distance between points"), std::string::npos) << statusLine();
}

TEST_F(BubblePickLoop, AltAndShiftHeldAtTheSecondPickConstrainIt)
{
    struct Case {
        Qt::Key key;
        const char* text;
    } cases[] = {{Qt::Key_Alt, "(Constrained in x and y)"}, {Qt::Key_Shift, "(Constrained in z)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        runWithInput([] { bubbleMeasurePoints(); }, [&] {
            const std::optional<QPoint> floor = floorPosition();
            ASSERT_TRUE(floor);
            click(*floor);
            key(QEvent::KeyPress, c.key);
            const std::optional<QPoint> wall = wallPosition();
            ASSERT_TRUE(wall);
            mouse(QEvent::MouseMove, *wall);
            mouse(QEvent::MouseButtonPress, *wall);
        });
        const std::vector<PickPoint*> picks = clickedPicks();
        ASSERT_EQ(picks.size(), 2u);
        if (c.key == Qt::Key_Alt) {
            // Only the height differs: the floor's plan position, the wall's height.
            EXPECT_EQ(picks[1]->point.x, picks[0]->point.x);
            EXPECT_EQ(picks[1]->point.y, picks[0]->point.y);
            EXPECT_GT(picks[1]->point.z, picks[0]->point.z + 0.4);
        } else {
            EXPECT_EQ(picks[1]->point.z, picks[0]->point.z);
            EXPECT_NEAR(picks[1]->point.x, 7.0, 0.01);
        }
        EXPECT_NE(statusLine().find(c.text), std::string::npos) << statusLine();
        key(QEvent::KeyRelease, c.key);
    }
}

// After a pick on the floor, the readout over the wall tells the move from
// the pick to the cursor: the wall's point less the floor's, so a move up
// and east reads positive in z and x; the distance is its length.
TEST_F(BubblePickLoop, TheChangeFromThePreviousPickIsTheMoveFromItToTheCursor)
{
    Vector3d floorPoint, wallPoint;
    std::string readout;
    runWithInput([] { bubbleMeasurePoints(); }, [&] {
        const std::optional<QPoint> wall = clickFloorThenFindWall();
        ASSERT_TRUE(wall);
        mouse(QEvent::MouseMove, *wall);
        readout = statusLine();
        wallPoint = Vector3d(viewer->getView()->viewPixelToWorldPoint(wall->x(), wall->y()));
        key(QEvent::KeyPress, Qt::Key_Escape);
    });
    const std::vector<PickPoint*> picks = clickedPicks();
    ASSERT_EQ(picks.size(), 1u);
    floorPoint = picks[0]->point;
    const std::string key = "Change from previous position: [";
    // The last readout on the status line: the one over the wall.
    const size_t at = readout.rfind(key);
    ASSERT_NE(at, std::string::npos) << readout;
    const char* text = readout.c_str() + at + key.size();
    double change[3] = { 0, 0, 0 };
    for (double& value : change) {
        char* end = nullptr;
        value = std::strtod(text, &end);
        ASSERT_NE(end, text) << readout;
        text = end + std::strspn(end, ", ");
    }
    const Vector3d expected = wallPoint - floorPoint;
    ASSERT_GT(expected.x, 1.0);
    ASSERT_GT(expected.z, 0.5);
    EXPECT_NEAR(change[0], expected.x, 0.002) << readout;
    EXPECT_NEAR(change[1], expected.y, 0.002) << readout;
    EXPECT_NEAR(change[2], expected.z, 0.002) << readout;
    const size_t distanceAt = readout.find("(distance: ", at);
    ASSERT_NE(distanceAt, std::string::npos) << readout;
    EXPECT_NEAR(std::atof(readout.c_str() + distanceAt + std::strlen("(distance: ")), length(expected), 0.002)
        << readout;
}

TEST_F(BubblePickLoop, APlanePickGivesThePerpendicularDistanceFromThePoint)
{
    runWithInput([] { bubbleMeasurePoints(); }, [&] {
        const std::optional<QPoint> wall = clickFloorThenFindWall();
        ASSERT_TRUE(wall);
        wheel(*wall, 120); // the next pick is a plane pick
        mouse(QEvent::MouseMove, *wall);
        mouse(QEvent::MouseButtonPress, *wall);
    });
    const std::vector<PickPoint*> picks = clickedPicks();
    ASSERT_EQ(picks.size(), 2u);
    const std::string status = statusLine();
    const size_t at = status.rfind("Perpendicular Distance to Plane = ");
    ASSERT_NE(at, std::string::npos) << status;
    const double reported = std::atof(status.c_str() + at + std::strlen("Perpendicular Distance to Plane = "));
    EXPECT_NEAR(reported, 7.0 - picks[0]->point.x, 0.01);
}

TEST_F(BubblePickLoop, EscapeBeforeAPickEndsTheLoopWithNoPicks)
{
    runWithInput([] { bubbleMeasurePoints(); }, [&] { key(QEvent::KeyPress, Qt::Key_Escape); });
    EXPECT_TRUE(clickedPicks().empty());
    EXPECT_TRUE(viewer->pickList()->finished);
}

// The Intensity tool buttons say what to do while their pick loop runs and
// do not go on looking pressed once it is over: the mouse leaving the
// button during the loop reaches it.
TEST_F(BubblePickLoop, TheIntensityButtonsPromptAndAreReleasedWhenTheirLoopEnds)
{
    const struct {
        const char* action;
        const char* prompt;
    } buttons[] = {
        { "toolsMeasure1Action", "Measure points: click two points in the scan's window; Esc ends." },
        { "toolsMeasure4Action", "Measure a pipe: click on the pipe in the scan's window; Esc ends." },
        { "toolsMeasure5Action",
            "Measure two pipes: click on the first pipe, then on the second, in the scan's window; Esc ends." },
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.action);
        QAction* action = mainWindow->action(b.action);
        ASSERT_NE(action, nullptr);
        QToolButton* button = nullptr;
        for (QToolBar* bar : mainWindow->findChildren<QToolBar*>())
            if (auto* found = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                button = found;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        viewer->activateViewer();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        ASSERT_TRUE(button->underMouse());
        std::string shownWhileRunning;
        runWithInput([button] { button->click(); },
            [&] {
                shownWhileRunning = statusLine();
                // The user goes from the button to the scan's window.
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(button, &leave);
                key(QEvent::KeyPress, Qt::Key_Escape);
            });
        EXPECT_NE(shownWhileRunning.find(b.prompt), std::string::npos) << shownWhileRunning;
        EXPECT_FALSE(button->underMouse());
        EXPECT_FALSE(button->isDown());
    }
}

TEST_F(BubblePickLoop, OneClickOnTheRiserMeasuresItAsAPipeOfTheModel)
{
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    Vector3d picked;
    runWithInput([] { orvFnc->toolsMeasure4(unionType(), 0, 0, 0); }, [&] {
        const std::optional<QPoint> riser = riserPosition();
        ASSERT_TRUE(riser);
        picked = Vector3d(viewer->getView()->viewPixelToWorldPoint(riser->x(), riser->y()));
        click(*riser);
    });
    const std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(pipes.size(), before + 1);
    const PipeObject* pipe = pipes.back();
    EXPECT_NEAR(pipe->getRadius(), 0.25, 0.01);
    // The 3D view was turned to the picked point, looking from behind the
    // scanner along the line of sight.
    bool inWorld = true;
    const Vector3d scanner(viewer->getView()->scanOriginInWorld(&inWorld));
    const Vector3d sight = unit(picked - scanner);
    EXPECT_LT(length(view->getViewCentre() - picked), 1e-3);
    EXPECT_NEAR(dot(view->getViewDirection(), sight), 1.0, 1e-5);
    EXPECT_LT(length(view->OglClass::getGlobalEyePosn() - (scanner - 4.0 * sight)), 1e-3);
    // On the riser's axis, vertical, as long as the last window: 0.5 m, or
    // 1.0 m when the fitted diameter came out wider than half a metre.
    for (const Vector3d& end : {pipe->getStartPoint(), pipe->getEndPoint()}) {
        EXPECT_NEAR(end.x, 3.5, 0.02);
        EXPECT_NEAR(end.y, -2.5, 0.02);
    }
    // (A riser 0.5 m across sits on the first window's edge: the scan's
    // noise decides whether the wider window was taken.)
    const double along = std::fabs(pipe->getEndPoint().z - pipe->getStartPoint().z);
    EXPECT_TRUE(std::fabs(along - 0.5) < 1e-3 || std::fabs(along - 1.0) < 1e-3) << along;
    const std::string log = measurementLog()->toPlainText().toStdString();
    EXPECT_NE(log.find("Measure pipe"), std::string::npos) << log;
    EXPECT_NE(log.find("Pipe Diameter"), std::string::npos) << log;
}

TEST_F(BubblePickLoop, TwoRackPipesGiveTheDistanceBetweenTheirCentresAndTheGap)
{
    // The rack's upper pipe (radius 0.15 at z = 1.8) and the lower one
    // (radius 0.10 at z = 1.3), both along x at y = 4.2: a gap of 0.25 m.
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    auto rackPipe = [this](double z, double radius) {
        const Vector3d axis(1.0, 4.2, z);
        const Vector3d front = axis - Vector3d(0.0, 4.2, z) * (radius / std::hypot(4.2, z));
        return lookAt(front, [z, radius](const Vector3d& p) {
            return std::fabs(std::hypot(p.y - 4.2, p.z - z) - radius) < 0.01 && std::fabs(p.x - 1.0) < 0.1;
        });
    };
    runWithInput([] { orvFnc->toolsMeasure5(unionType(), 0, 0, 0); }, [&] {
        const std::optional<QPoint> upper = rackPipe(1.8, 0.15);
        ASSERT_TRUE(upper);
        click(*upper);
        const std::optional<QPoint> lower = rackPipe(1.3, 0.10);
        ASSERT_TRUE(lower);
        click(*lower);
    });
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before + 2);
    const std::string log = measurementLog()->toPlainText().toStdString();
    EXPECT_NE(log.find("Measure between two pipes"), std::string::npos) << log;
    EXPECT_EQ(log.find("CLASHING"), std::string::npos) << log;
    const size_t at = log.rfind("Gap between pipes: = ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NEAR(std::atof(log.c_str() + at + std::strlen("Gap between pipes: = ")), 0.25, 0.01) << log;
}

TEST_F(BubblePickLoop, PipesMadeFromPicksCarryTheBitsOfEveryBubbleWindowsSphereView)
{
    // The first scan's window and a second scan's window, each of which has
    // made its sphere view and gone back to the flat panorama; a third
    // window without one adds nothing.
    auto* second =
        dynamic_cast<ImageNode*>(view->getBaseNode()->getViewpoints(ViewpointSet::Scan)[1]->getChildNode(0));
    ASSERT_NE(second, nullptr);
    second->displayBubble(false);
    RunningProgram::settle(300);
    BubbleViewer* otherViewer = bubbleViewerOf(second->getBubbleViewer());
    ASSERT_NE(otherViewer, nullptr);
    node->displayBubble(true);
    RunningProgram::settle(300);
    int expected = 0;
    for (BubbleViewer* v : {viewer, otherViewer}) {
        v->getView()->switchToSphereView(false);
        RunningProgram::settle(100);
        v->getView()->switchToSphereView(true);
        ASSERT_NE(v->getView()->sphereView, nullptr);
        const int bit = v->getView()->sphereView->getVisibilityMask();
        EXPECT_NE(bit, 0);
        EXPECT_EQ(bit & expected, 0) << "each sphere view has a bit of its own";
        expected |= bit;
    }
    viewer->activateViewer();

    const size_t before = shownPipesOf(view->getBaseNode()).size();
    runWithInput([] { orvFnc->toolsMeasure4(unionType(), 0, 0, 0); }, [&] {
        const std::optional<QPoint> riser = riserPosition();
        ASSERT_TRUE(riser);
        click(*riser);
    });
    const std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(pipes.size(), before + 1);
    EXPECT_EQ(pipes.back()->getViewMask(), expected);

    // Bits already set stay; a null object is ignored.
    PipeObject* pipe = pipes.back();
    pipe->clearViewMask();
    pipe->setStateFlags(1 << 30);
    BubbleViewer::markVisibleInSphereViews(pipe);
    EXPECT_EQ(pipe->getViewMask(), expected | (1 << 30));
    BubbleViewer::markVisibleInSphereViews(nullptr);
}

TEST_F(BubblePickLoop, APickWhoseWindowCannotHoldItSaysNoPipeWasFound)
{
    // A pixel of the panorama's first rows: no window of the measurement
    // holds it.
    ModellerBubbleView* v = viewer->getView();
    v->centreOn(v->viewToImagePixelAt(area->width() / 2, area->height() / 2).x, 3);
    area->repaint();
    std::optional<QPoint> top;
    for (int y = 0; y < area->height() && !top; ++y)
        for (int x = 0; x < area->width() && !top; x += 3) {
            const Vector3i pixel = v->viewToImagePixelAt(x, y);
            if (pixel.z != -1 && pixel.y >= 1 && pixel.y <= 4 && viewer->getScan()->isPixelValid(pixel.y, pixel.x))
                top = QPoint(x, y);
        }
    if (!top)
        GTEST_SKIP() << "the window does not show the panorama's first rows";
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    runWithInput([] { bubbleMeasureOnePipe(); }, [&] { click(*top); });
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before);
    EXPECT_NE(program.log().find("no pipe found at the pick"), std::string::npos);
}

namespace {

// The pipe tables' answers for a run, as the test sets them: the row the
// user or the run's nominal size chooses and its outside diameter.
struct RunTables {
    std::string row = "NPS 12";
    std::optional<double> outside = 0.3238;
    std::vector<std::pair<bool, double>> asked; // interactive, nominal size
};

} // namespace

TEST_F(BubblePickLoop, APipeRunFromTwoPicksAlongARackPipeTakesTheRunsStandardSize)
{
    // Two picks along the rack's upper pipe (0.30 m across, along x at
    // y = 4.2, z = 1.8), on its side facing the scanner.
    auto along = [this](double x) {
        const Vector3d axis(x, 4.2, 1.8);
        const Vector3d front = axis - Vector3d(0.0, 4.2, 1.8) * (0.15 / std::hypot(4.2, 1.8));
        return lookAt(front, [x](const Vector3d& p) {
            return std::fabs(std::hypot(p.y - 4.2, p.z - 1.8) - 0.15) < 0.01 && std::fabs(p.x - x) < 0.05;
        });
    };
    struct Case {
        const char* name;
        std::string runDiameter; // the run's "PipeD"
        std::optional<double> outside; // the row's "da"
        bool made;
        const char* says; // on the status line or in a box
    } cases[] = {
        {"the user chooses the size", "", 0.3238, true, nullptr},
        {"the run's nominal size", "12", 0.3238, true, nullptr},
        // Held to a size far from the fit the points no longer support a pipe.
        {"a size far from the fit", "4", 0.1143, false, "does not provide enough"},
        {"a row without an outside diameter", "12", std::nullopt, false, "gives no outside diameter"},
    };
    std::string standard;
    if (view->getModelString(7, standard) != 1 || standard == "No standard set")
        view->setModelString(7, "ASME B36.10M");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunTables tables;
        tables.outside = c.outside;
        setBubbleStandardsLookup(BubbleStandardsLookup {
            [&tables](BubbleViewer*, double, double nominal, bool interactive, double*) {
                tables.asked.emplace_back(interactive, nominal);
                return tables.row;
            },
            [&tables](BubbleViewer*, const std::string&, double) { return tables.outside; }});
        auto* run = new GenericGroupObjectL(view->getBaseNode(), nullptr);
        if (!c.runDiameter.empty())
            run->setProperties({{"PipeD", c.runDiameter}});
        view->setStandard(1, run);
        RotVkNode* home = node->getWorldView();
        const size_t before = shownPipesOf(home).size();
        program.clearBoxes();
        statusTextField()->clear();
        int result = -1;
        runWithInput([&result] { result = bubbleFitPipeRun(); }, [&] {
            const std::optional<QPoint> a = along(0.5);
            ASSERT_TRUE(a);
            click(*a);
            const std::optional<QPoint> b = along(2.0);
            ASSERT_TRUE(b);
            click(*b);
            key(QEvent::KeyPress, Qt::Key_Escape);
        });
        setBubbleStandardsLookup(BubbleStandardsLookup {});
        EXPECT_EQ(result, 1);
        ASSERT_EQ(tables.asked.size(), 1u) << "the run's size is looked up once";
        EXPECT_EQ(tables.asked[0].first, c.runDiameter.empty());
        EXPECT_EQ(tables.asked[0].second, c.runDiameter.empty() ? 0.0 : std::atof(c.runDiameter.c_str()));
        const std::vector<PipeObject*> pipes = shownPipesOf(home);
        if (c.made) {
            ASSERT_EQ(pipes.size(), before + 1);
            const PipeObject* pipe = pipes.back();
            EXPECT_NEAR(pipe->getRadius(), *c.outside / 2.0, 1e-9);
            // On the pipe's axis, cut within the stretch between the picks
            // (to the first and last samples that found the pipe's surface).
            for (const Vector3d& end : {pipe->getStartPoint(), pipe->getEndPoint()}) {
                EXPECT_NEAR(end.y, 4.2, 0.03);
                EXPECT_NEAR(end.z, 1.8, 0.03);
                EXPECT_GT(end.x, 0.45);
                EXPECT_LT(end.x, 2.05);
            }
            EXPECT_GT(std::fabs(pipe->getEndPoint().x - pipe->getStartPoint().x), 1.0);
        } else {
            EXPECT_EQ(pipes.size(), before);
            std::string told = statusLine();
            for (const std::string& box : program.boxes())
                told += "\n" + box;
            EXPECT_NE(told.find(c.says), std::string::npos) << told;
        }
        view->setStandard(1, nullptr);
    }
}

namespace {

// Answers the label dialog once it shows: the label and category, or
// Cancel for an empty pair.
class BubbleLabelAnswer {
public:
    BubbleLabelAnswer(std::string label, std::string category)
        : label(std::move(label))
        , category(std::move(category))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { answerOnce(); });
        timer.start(30);
    }
    int asked = 0;

private:
    void answerOnce()
    {
        LabelAnnotation* dialog = labelAnnotationDialog();
        if (!dialog || !dialog->isVisible() || asked > 0)
            return;
        ++asked;
        if (label.empty() && category.empty()) {
            dialog->buttonCancel->click();
            return;
        }
        dialog->editLabel->setText(QString::fromStdString(label));
        const QString name = QString::fromStdString(category);
        if (dialog->comboCategory->findText(name) < 0)
            dialog->comboCategory->insertItem(0, name);
        dialog->comboCategory->setCurrentIndex(dialog->comboCategory->findText(name));
        dialog->buttonOK->click();
    }
    std::string label, category;
    QTimer timer;
};

QByteArray bubbleAnnotationFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(BubblePickLoop, AnAnnotationAddedAtAPickIsStoredWithItsLabelOrNotAtAll)
{
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    const std::string file = program.home.path() + "/samples/pipe-room.ano";
    struct Case {
        const char* label;
        const char* category;
        bool stored;
    } cases[] = {{"Drain valve", "Valves", true}, {"", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = store->size();
        BubbleLabelAnswer answer(c.label, c.category);
        runWithInput([] { orvFnc->toolsMeasure3(unionType(), 0, 0, 0); }, [&] {
            const std::optional<QPoint> floor = floorPosition();
            ASSERT_TRUE(floor);
            click(*floor);
        });
        EXPECT_EQ(answer.asked, 1);
        EXPECT_FALSE(store->holdsLock());
        EXPECT_EQ(store->size(), before + (c.stored ? 1 : 0));
        if (c.stored) {
            EXPECT_EQ(store->getCurrentItem(), nullptr);
            EXPECT_TRUE(bubbleAnnotationFile(file).contains(c.label));
            AnnotationScan* added = store->list().back();
            EXPECT_EQ(added->label, c.label);
            EXPECT_NEAR(added->placement1.point.z, -1.5, 0.01);
        } else {
            // Left as the pending annotation until the next command.
            EXPECT_NE(store->getCurrentItem(), nullptr);
        }
    }
}

TEST_F(BubblePickLoop, APipeRunFitWithoutACurrentRunOpensTheModellingControlInstead)
{
    view->setStandard(1, nullptr);
    program.answer("First create a new pipe run to model", QStringLiteral("Activate"));
    statusTextField()->clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "toolsMeasure6"));
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_EQ(program.boxes().back(), "First create a new pipe run to model, or activate an existing one");
    EXPECT_EQ(statusLine().find("Fit Pipe Run."), std::string::npos) << "no pick loop ran";
    ASSERT_NE(view->getModellingControl(), nullptr);
    ModellingControlPopUp* panel = view->getModellingControl()->getPanel();
    ASSERT_NE(panel, nullptr) << "the modelling control is open";
    // Beside the bubble window, where the run is to be chosen.
    const BackingFrame* bubbleFrame = viewer->getFrame();
    ASSERT_NE(bubbleFrame, nullptr);
    EXPECT_EQ(panel->getFrame()->pos(), QPoint(bubbleFrame->x() + bubbleFrame->width(), bubbleFrame->y()));
}

TEST_F(BubblePickLoop, UndoTakesBackTheMeasuredPipesNewestFirst)
{
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    // "Intensity: Single Pipe Diameter" and one click on the riser.
    const auto measureRiser = [this] {
        runWithInput([] { orvFnc->toolsMeasure4(unionType(), 0, 0, 0); }, [&] {
            const std::optional<QPoint> riser = riserPosition();
            ASSERT_TRUE(riser);
            click(*riser);
        });
    };
    measureRiser();
    const std::vector<PipeObject*> first = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(first.size(), before + 1);
    measureRiser();
    ASSERT_EQ(shownPipesOf(view->getBaseNode()).size(), before + 2);
    // Ctrl+Z: the second pipe goes, the first stays; then the first.
    QAction* undo = mainWindow->action("editUndoAction");
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    RunningProgram::settle();
    EXPECT_EQ(shownPipesOf(view->getBaseNode()), first);
    undo->trigger();
    RunningProgram::settle();
    const std::vector<PipeObject*> left = shownPipesOf(view->getBaseNode());
    EXPECT_EQ(left.size(), before);
    EXPECT_EQ(std::find(left.begin(), left.end(), first.back()), left.end());
    // Taken back, the pipe is not listed in the Modelling Control either.
    view->showModellingControl(1);
    view->getBaseNode()->reparentAllObjects();
    EXPECT_EQ(first.back()->getListItem(), nullptr);
}
