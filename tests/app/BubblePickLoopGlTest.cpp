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
#include "model/entities/ArObjectType.h"
#include "model/entities/EntityFactory.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/Target.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "support/TextCounts.h"
#include "view2d/PickList.h"
#include "view2d/TwoDWindowHooks.h"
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
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using orvtest::occurrences;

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
        ASSERT_TRUE(orvtest::waitFor([this] {
            BubbleViewer* shown = bubbleViewerOf(node->getBubbleViewer());
            return shown && bubbleViewSettled(shown->getView());
        })) << "the bubble window is shown";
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

    // A point of the rack's upper pipe (0.30 m across, along x at y = 4.2,
    // z = 1.8) at x, turned by degrees (up positive) from the side facing
    // the scanner, and the position of the view nearest it on the pipe.
    std::optional<QPoint> upperRackPipe(double x, double degrees = 0.0)
    {
        const double a = std::atan2(-1.8, -4.2) + degrees * M_PI / 180.0;
        const Vector3d target(x, 4.2 + 0.15 * std::cos(a), 1.8 + 0.15 * std::sin(a));
        return lookAt(target, [x](const Vector3d& p) {
            return std::fabs(std::hypot(p.y - 4.2, p.z - 1.8) - 0.15) < 0.01 && std::fabs(p.x - x) < 0.1;
        });
    }
    std::optional<QPoint> lowerRackPipe(double x)
    {
        const Vector3d axis(x, 4.2, 1.3);
        const Vector3d front = axis - Vector3d(0.0, 4.2, 1.3) * (0.10 / std::hypot(4.2, 1.3));
        return lookAt(front, [x](const Vector3d& p) {
            return std::fabs(std::hypot(p.y - 4.2, p.z - 1.3) - 0.10) < 0.01 && std::fabs(p.x - x) < 0.1;
        });
    }
    // A position of the view, near the upper rack pipe at x, whose pixel
    // holds no scan point while a pixel beside it lies on the pipe: the
    // pipe's edge, where the measurement leaves mixed pixels out.
    std::optional<QPoint> upperRackPipeEdge(double x)
    {
        ScannerScan* scan = viewer->getScan();
        if (!scan->findImageMask(4))
            scan->applyMixedPixelFilter(5.0f, 2, false);
        if (!upperRackPipe(x))
            return std::nullopt;
        ModellerBubbleView* v = viewer->getView();
        for (int y = 10; y < area->height() - 10; ++y)
            for (int px = 10; px < area->width() - 10; ++px) {
                const Vector3i pixel = v->viewToImagePixelAt(px, y);
                if (pixel.z == -1 || pixel.y < 1 || scan->isPixelValid(pixel.y, pixel.x))
                    continue;
                for (int dr = -1; dr <= 1; ++dr) {
                    Vector3d p;
                    if (scan->isPixelValid(pixel.y + dr, pixel.x) && scan->getPoint(pixel.x, pixel.y + dr, p)
                        && std::fabs(std::hypot(p.y - 4.2, p.z - 1.8) - 0.15) < 0.01 && std::fabs(p.x - x) < 0.2)
                        return QPoint(px, y);
                }
            }
        return std::nullopt;
    }
    // The number after the last occurrence of key in text; NaN without it.
    static double numberAfter(const std::string& text, const std::string& key)
    {
        const size_t at = text.rfind(key);
        return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + key.size());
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
    // the input did not end by the deadline of a wait is ended by Escape
    // (and the test fails): a fit slowed by a loaded machine is no hang.
    void runWithInput(const std::function<void()>& command, const std::function<void()>& input)
    {
        // The input and the guard go with this call, so that neither fires
        // into a later test.
        QTimer guard;
        QTimer::singleShot(0, &guard, [&] { input(); });
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            if (bubblePickLoop().filter) {
                ADD_FAILURE() << "the pick loop did not end";
                key(QEvent::KeyPress, Qt::Key_Escape);
            }
        });
        guard.start(orvtest::kWaitMilliseconds);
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

// After a pick on the floor, the readout over the wall tells the change from
// the previous pick: the floor's point less the wall's, so a move up and
// east reads negative in z and x; the distance is its length. The line the
// measurement writes when the wall is clicked gives the pair's deltas with
// the same signs.
TEST_F(BubblePickLoop, TheReadoutAndTheMeasurementGiveThePreviousPickLessTheNewOne)
{
    Vector3d floorPoint, wallPoint;
    std::string readout;
    runWithInput([] { bubbleMeasurePoints(); }, [&] {
        const std::optional<QPoint> wall = clickFloorThenFindWall();
        ASSERT_TRUE(wall);
        mouse(QEvent::MouseMove, *wall);
        readout = statusLine();
        wallPoint = Vector3d(viewer->getView()->viewPixelToWorldPoint(wall->x(), wall->y()));
        mouse(QEvent::MouseButtonPress, *wall);
    });
    const std::vector<PickPoint*> picks = clickedPicks();
    ASSERT_EQ(picks.size(), 2u);
    floorPoint = picks[0]->point;
    // Three numbers after the key in text, from its last occurrence.
    const auto numbersAfter = [](const std::string& text, const std::string& key, double (&values)[3]) {
        const size_t at = text.rfind(key);
        if (at == std::string::npos)
            return false;
        const char* p = text.c_str() + at + key.size();
        for (double& value : values) {
            char* end = nullptr;
            value = std::strtod(p, &end);
            if (end == p)
                return false;
            p = end + std::strspn(end, ", ");
        }
        return true;
    };
    const Vector3d expected = floorPoint - wallPoint;
    ASSERT_LT(expected.x, -1.0);
    ASSERT_LT(expected.z, -0.5);
    const std::string log = measurementLog()->toPlainText().toStdString();
    struct Line {
        const char* what;
        const std::string& text;
        const char* deltas; // the three deltas follow it
        const char* distance; // the distance follows it
    } lines[] = {
        { "the readout over the wall", readout, "Change from previous position: [", "(distance: " },
        { "the measurement's line", log, "(deltas: [", "Distance between points = " },
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        double change[3] = { 0, 0, 0 };
        ASSERT_TRUE(numbersAfter(line.text, line.deltas, change)) << line.text;
        EXPECT_NEAR(change[0], expected.x, 0.002) << line.text;
        EXPECT_NEAR(change[1], expected.y, 0.002) << line.text;
        EXPECT_NEAR(change[2], expected.z, 0.002) << line.text;
        const size_t at = line.text.rfind(line.distance);
        ASSERT_NE(at, std::string::npos) << line.text;
        EXPECT_NEAR(std::atof(line.text.c_str() + at + std::strlen(line.distance)), length(expected), 0.002)
            << line.text;
    }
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
    // On the riser's axis, vertical, spanning the points measured about the
    // pick: within the window (0.5 m, or 1.0 m when the fitted diameter
    // came out wider than half a metre) and the riser below its flange.
    for (const Vector3d& end : {pipe->getStartPoint(), pipe->getEndPoint()}) {
        EXPECT_NEAR(end.x, 3.5, 0.02);
        EXPECT_NEAR(end.y, -2.5, 0.02);
        EXPECT_GT(end.z, -1.51);
        EXPECT_LT(end.z, 0.43);
    }
    const double low = std::min(pipe->getStartPoint().z, pipe->getEndPoint().z);
    const double high = std::max(pipe->getStartPoint().z, pipe->getEndPoint().z);
    EXPECT_LT(low, picked.z);
    EXPECT_GT(high, picked.z);
    EXPECT_GT(high - low, 0.3);
    EXPECT_LT(high - low, 1.01);
    const std::string log = measurementLog()->toPlainText().toStdString();
    EXPECT_NE(log.find("Measure pipe"), std::string::npos) << log;
    EXPECT_NE(log.find("Pipe Diameter"), std::string::npos) << log;
    // The measurement has ended with its one pick: the status line says so,
    // after any prompt that waited for a click.
    const std::string status = statusLine();
    const size_t ended = status.rfind("Single Pipe Diameter has ended");
    ASSERT_NE(ended, std::string::npos) << status;
    const size_t waiting = status.rfind("Esc ends");
    EXPECT_TRUE(waiting == std::string::npos || waiting < ended) << status;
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

// "Intensity: Single Pipe Diameter" on the drain (0.12 m across at x = -2,
// y = 3, some five pixels of the scan across at 3.6 m): its points fix its
// diameter only to some percent, so no pipe is measured, and the Log Window
// says so with the spread they fix it to, which holds the drain's size.
TEST_F(BubblePickLoop, TheDrainIsRefusedWithTheSpreadItsPointsFix)
{
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    measurementLog()->clear();
    std::string status;
    runWithInput([] { orvFnc->toolsMeasure4(unionType(), 0, 0, 0); }, [&] {
        const Vector3d axis(-2.0, 3.0, 0.0);
        const std::optional<QPoint> drain = lookAt(axis - axis * (0.06 / length(axis)),
            [](const Vector3d& p) { return std::fabs(std::hypot(p.x + 2.0, p.y - 3.0) - 0.06) < 0.01; });
        ASSERT_TRUE(drain);
        click(*drain);
        status = statusLine();
        key(QEvent::KeyPress, Qt::Key_Escape);
    });
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before);
    const std::string log = measurementLog()->toPlainText().toStdString();
    EXPECT_NE(log.find("No pipe was measured at this pick: "), std::string::npos) << log;
    EXPECT_NE(log.find("is fixed only loosely"), std::string::npos) << log;
    EXPECT_NE(log.find("(both together, 19 times in 20"), std::string::npos) << log;
    EXPECT_EQ(log.find("Pipe Diameter: = "), std::string::npos) << log;
    const double diameter = numberAfter(log, "(diameter ");
    const double spread = numberAfter(log, "its diameter to within +/- ");
    EXPECT_GT(spread, 0.025 * diameter) << log;
    EXPECT_LE(std::fabs(diameter - 0.12), spread) << log;
    EXPECT_NE(status.find("is fixed only loosely"), std::string::npos) << status;
    EXPECT_NE(status.find("Click on the pipe again"), std::string::npos) << status;
}

// The two-pipe measure on the rack's 0.30 m pipe, picked at its middle and
// towards either edge the scanner sees: the first diameter is the pipe's
// within 1 % wherever it is picked.
TEST_F(BubblePickLoop, TheFirstPipeOfTwoMeasuresAtItsSizeWhereverItIsPicked)
{
    const struct {
        const char* where;
        double x;
        double degrees;
    } picks[] = { { "its middle", 1.0, 0.0 }, { "towards its lower edge", 1.5, -55.0 },
        { "towards its upper edge", 0.6, 50.0 }, { "further along", 2.5, 20.0 } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.where);
        measurementLog()->clear();
        runWithInput([] { orvFnc->toolsMeasure5(unionType(), 0, 0, 0); }, [&] {
            const std::optional<QPoint> at = upperRackPipe(pick.x, pick.degrees);
            ASSERT_TRUE(at);
            click(*at);
            key(QEvent::KeyPress, Qt::Key_Escape);
        });
        const std::string log = measurementLog()->toPlainText().toStdString();
        EXPECT_NEAR(numberAfter(log, "First Pipe Diameter: = "), 0.30, 0.003) << log;
    }
}

// "Intensity: Single Pipe Diameter" picked on the walls and then on the
// tank (1.80 m across, standing on the floor at z = -1.5, its top at 0.8):
// low down, where the windows about the pick take in the floor, and near
// its top. The walls are refused and the tank measured, and no box of the
// fitting engine comes before either; the tank's pipe spans its points,
// ending at the floor and at the top where the window reaches past them.
TEST_F(BubblePickLoop, PicksOnTheTankAndOnWallsShowNoBoxOfTheFitsBeforeTheirAnswer)
{
    const auto onTank = [this](double z) {
        const Vector3d axis(3.0, 2.0, z);
        const Vector3d front = axis - Vector3d(3.0, 2.0, 0.0) * (0.9 / std::hypot(3.0, 2.0));
        return lookAt(front, [z](const Vector3d& p) {
            return std::fabs(std::hypot(p.x - 3.0, p.y - 2.0) - 0.9) < 0.01 && std::fabs(p.z - z) < 0.05;
        });
    };
    const struct {
        const char* what;
        double z; // of the pick
        double end; // the end the window reaches past
    } picks[] = { { "low down", -1.3, -1.5 }, { "near its top", 0.55, 0.8 } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.what);
        program.clearBoxes();
        measurementLog()->clear();
        const size_t before = shownPipesOf(view->getBaseNode()).size();
        runWithInput([] { orvFnc->toolsMeasure4(unionType(), 0, 0, 0); }, [&] {
            const std::optional<QPoint> wall = wallPosition();
            ASSERT_TRUE(wall);
            click(*wall);
            const std::optional<QPoint> north = lookAt(
                Vector3d(1.0, 5.0, 0.8), [](const Vector3d& p) { return std::fabs(p.y - 5.0) < 0.005; });
            ASSERT_TRUE(north);
            click(*north);
            const std::optional<QPoint> tank = onTank(pick.z);
            ASSERT_TRUE(tank);
            click(*tank);
        });
        EXPECT_EQ(boxesContaining(program.boxes(), "support for the desired model"), 0u)
            << program.boxes().front();
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        const std::string log = measurementLog()->toPlainText().toStdString();
        EXPECT_NE(log.find("No pipe was measured at this pick: "), std::string::npos) << log;
        EXPECT_NEAR(numberAfter(log, "Pipe Diameter: = "), 1.80, 0.018) << log;
        const std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
        ASSERT_EQ(pipes.size(), before + 1);
        const PipeObject* tank = pipes.back();
        const double low = std::min(tank->getStartPoint().z, tank->getEndPoint().z);
        const double high = std::max(tank->getStartPoint().z, tank->getEndPoint().z);
        EXPECT_GT(low, -1.51);
        EXPECT_LT(high, 0.81);
        EXPECT_LT(low, pick.z);
        EXPECT_GT(high, pick.z);
        EXPECT_NEAR(std::fabs(pick.end - low) < std::fabs(pick.end - high) ? low : high, pick.end, 0.02);
    }
}

// Picks the two-pipe measure cannot take, each saying why in the Log Window
// (where the measurement writes) and on the status line: the wall, which
// a vast cylinder fits, and a pixel at the pipe's edge that holds no scan
// point. Neither counts as a pipe: the two pipes picked next are measured
// and compared.
TEST_F(BubblePickLoop, TheTwoPipeMeasureSaysWhyAPickIsNotTakenAndGoesOn)
{
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    std::string afterWall, afterEdge, afterFirst;
    runWithInput([] { orvFnc->toolsMeasure5(unionType(), 0, 0, 0); }, [&] {
        const std::optional<QPoint> wall = wallPosition();
        ASSERT_TRUE(wall);
        click(*wall);
        afterWall = statusLine();
        const std::optional<QPoint> edge = upperRackPipeEdge(1.0);
        ASSERT_TRUE(edge);
        click(*edge);
        afterEdge = statusLine();
        const std::optional<QPoint> upper = upperRackPipe(1.0);
        ASSERT_TRUE(upper);
        click(*upper);
        afterFirst = statusLine();
        const std::optional<QPoint> lower = lowerRackPipe(1.0);
        ASSERT_TRUE(lower);
        click(*lower);
    });
    // Each status line says what the measurement does next, and the last
    // that it has ended.
    EXPECT_NE(afterWall.find("Click on the first pipe again"), std::string::npos) << afterWall;
    EXPECT_NE(afterFirst.find("Click on the second pipe"), std::string::npos) << afterFirst;
    const std::string status = statusLine();
    const size_t ended = status.rfind("Two Pipe Diameter has ended");
    ASSERT_NE(ended, std::string::npos) << status;
    const size_t waiting = status.rfind("Esc ends");
    EXPECT_TRUE(waiting == std::string::npos || waiting < ended) << status;
    const std::string log = measurementLog()->toPlainText().toStdString();
    // One heading for the measurement, however many picks it did not take.
    const std::string heading = "Measure between two pipes";
    EXPECT_NE(log.find(heading), std::string::npos) << log;
    EXPECT_EQ(log.find(heading), log.rfind(heading)) << log;
    const std::string refused = "No pipe was measured at this pick: ";
    EXPECT_NE(log.find(refused + "the "), std::string::npos) << log;
    // Said once for the click on the wall, its press and its release: in the
    // Log Window, and in the run log as the Log Window's line and the status
    // line's.
    const std::string flat = "so the surface is flat and nothing fixes a diameter";
    EXPECT_NE(log.find(flat), std::string::npos) << log;
    EXPECT_EQ(log.find(flat), log.rfind(flat)) << log;
    const std::string runLog = program.log();
    EXPECT_EQ(occurrences(runLog, "\n" + refused + "the pipe fitted about the pick"), 1u) << runLog;
    EXPECT_EQ(occurrences(runLog, "showStatusMessage ==> " + refused + "the pipe fitted about the pick"), 1u) << runLog;
    EXPECT_NE(afterWall.find("so the surface is flat"), std::string::npos) << afterWall;
    // The diameter with its unit, one blank between them.
    EXPECT_NE(afterFirst.find("the first pipe's diameter is "
                  + formatLengthString(numberAfter(afterFirst, "the first pipe's diameter is "), true) + "."),
        std::string::npos)
        << afterFirst;
    const std::string noPoint = refused + "the scan holds no point at the picked pixel";
    EXPECT_NE(log.find(noPoint), std::string::npos) << log;
    EXPECT_NE(afterEdge.find(noPoint), std::string::npos) << afterEdge;
    EXPECT_EQ(log.find(noPoint), log.rfind(noPoint)) << "said once for the press and its release";
    // The pipes picked after them: both measured, and compared.
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before + 2);
    EXPECT_NEAR(numberAfter(log, "First Pipe Diameter: = "), 0.30, 0.003) << log;
    EXPECT_NEAR(numberAfter(log, "Second Pipe Diameter: = "), 0.20, 0.004) << log;
    EXPECT_NEAR(numberAfter(log, "Gap between pipes: = "), 0.25, 0.01) << log;
    EXPECT_EQ(log.find("982"), std::string::npos) << log;
}

// "Intensity: Single Pipe Diameter" on the wall adds no pipe to the model.
TEST_F(BubblePickLoop, APipeMeasuredOnAWallAddsNoPipe)
{
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    runWithInput([] { orvFnc->toolsMeasure4(unionType(), 0, 0, 0); }, [&] {
        const std::optional<QPoint> wall = wallPosition();
        ASSERT_TRUE(wall);
        click(*wall);
        key(QEvent::KeyPress, Qt::Key_Escape);
    });
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before);
    const std::string log = measurementLog()->toPlainText().toStdString();
    EXPECT_NE(log.find("No pipe was measured at this pick: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Pipe Diameter: ="), std::string::npos) << log;
}

// Points measured on two targets' crosses (CB1 on the west wall, CB4 on a
// stand: 3.1591 m apart in samples/MakeSampleScan.cpp) are the targets'
// centres, whichever pixel of the cross is clicked.
TEST_F(BubblePickLoop, PointsMeasuredOnTargetCrossesAreTheTargetsCentres)
{
    ModellerBubbleView* v = viewer->getView();
    v->linkCallBubbleWindow(BubbleMenu::ShowTargets, -1);
    ASSERT_TRUE(orvtest::waitFor([v] { return v->targetsShown; })) << "the targets are shown";
    ASSERT_TRUE(v->targetsShown);
    // A pixel of the cross, three pixels along its arm from the target's
    // pixel.
    const auto onCross = [&](const char* name) -> std::optional<QPoint> {
        const Target* target = viewer->getScan()->targets.findTarget(name);
        if (!target)
            return std::nullopt;
        const int column = static_cast<int>(std::floor(target->pixelX + 0.5));
        const int row = static_cast<int>(std::floor(target->pixelY + 0.5));
        v->centreOn(column, row);
        area->repaint();
        for (int y = 10; y < area->height() - 10; ++y)
            for (int x = 10; x < area->width() - 10; ++x) {
                const Vector3i pixel = v->viewToImagePixelAt(x, y);
                if (pixel.x == column && pixel.y == row)
                    return QPoint(x + 3, y);
            }
        return std::nullopt;
    };
    runWithInput([] { orvFnc->toolsMeasure1(unionType(), 0, 0, 0); }, [&] {
        const std::optional<QPoint> first = onCross("CB1");
        ASSERT_TRUE(first);
        click(*first);
        const std::optional<QPoint> second = onCross("CB4");
        ASSERT_TRUE(second);
        click(*second);
    });
    const std::vector<PickPoint*> picks = clickedPicks();
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_LT(length(picks[0]->point - Vector3d(-4.99, -1.0, 0.9)), 0.003);
    EXPECT_LT(length(picks[1]->point - Vector3d(-4.0, 2.0, 0.9)), 0.003);
    const std::string log = measurementLog()->toPlainText().toStdString();
    EXPECT_NEAR(numberAfter(log, "Distance between points = "), 3.1591, 0.003) << log;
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
    ASSERT_TRUE(orvtest::waitFor([second] {
        BubbleViewer* shown = bubbleViewerOf(second->getBubbleViewer());
        return shown && bubbleViewSettled(shown->getView());
    })) << "the second scan's bubble window is shown";
    BubbleViewer* otherViewer = bubbleViewerOf(second->getBubbleViewer());
    ASSERT_NE(otherViewer, nullptr);
    node->displayBubble(true);
    ASSERT_TRUE(orvtest::waitFor([this] {
        BubbleViewer* shown = bubbleViewerOf(node->getImageBubbleViewer());
        return shown && bubbleViewSettled(shown->getView());
    })) << "the third window, without a sphere view, is shown";
    int expected = 0;
    for (BubbleViewer* v : {viewer, otherViewer}) {
        v->getView()->switchToSphereView(false);
        ASSERT_TRUE(orvtest::waitFor([v] {
            const BubbleSphereView* sphere = v->getView()->sphereView;
            return sphere && sphere->glWidget->isVisible() && sphere->glWidget->isValid();
        })) << "the sphere view is shown";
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
    runWithInput([] { bubbleMeasureOnePipe(); }, [&] {
        click(*top);
        // The pick is not taken: the measurement waits for another.
        EXPECT_NE(bubblePickLoop().filter.data(), nullptr);
        key(QEvent::KeyPress, Qt::Key_Escape);
    });
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before);
    EXPECT_NE(program.log().find("No pipe was measured at this pick: no window about the picked pixel holds it"),
        std::string::npos);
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

// Two picks along the east wall in a pipe run: no pipe is made, and a box
// says why (no cylinder holds the wall's points, or one they do not
// support).
TEST_F(BubblePickLoop, APipeRunFromTwoPicksOnAWallMakesNoPipeAndSaysWhy)
{
    auto* run = new GenericGroupObjectL(view->getBaseNode(), nullptr);
    view->setStandard(1, run);
    RotVkNode* home = node->getWorldView();
    const size_t before = shownPipesOf(home).size();
    program.clearBoxes();
    const auto onWall = [this](double y) {
        return lookAt(Vector3d(7.0, y, 0.3), [](const Vector3d& p) { return std::fabs(p.x - 7.0) < 0.005; });
    };
    runWithInput([] { bubbleFitPipeRun(); }, [&] {
        const std::optional<QPoint> a = onWall(-0.5);
        ASSERT_TRUE(a);
        click(*a);
        const std::optional<QPoint> b = onWall(0.5);
        ASSERT_TRUE(b);
        click(*b);
        key(QEvent::KeyPress, Qt::Key_Escape);
    });
    EXPECT_EQ(shownPipesOf(home).size(), before);
    std::string told;
    for (const std::string& box : program.boxes())
        told += box + "\n";
    EXPECT_TRUE(told.find("No pipe was fitted between the picks: ") != std::string::npos
        || told.find("Insufficient data. Fitting aborted!") != std::string::npos)
        << told;
    view->setStandard(1, nullptr);
}

// Two picks along the drain in a pipe run (0.12 m across, upright at
// x = -2, y = 3, some five pixels of the scan across at 3.6 m): the pipe
// between them is judged by the spread its points fix, the bias of the
// scanner's noise along its beams taken out, as a pick's pipe is: some
// five points across it fix its diameter only to some percent, so no
// pipe is made, the run's size is not looked up, and a box says how
// loosely they fix it, with a spread that holds the drain's size.
TEST_F(BubblePickLoop, APipeRunFromTwoPicksAlongTheDrainIsJudgedByTheSpreadItsPointsFix)
{
    auto* run = new GenericGroupObjectL(view->getBaseNode(), nullptr);
    view->setStandard(1, run);
    RotVkNode* home = node->getWorldView();
    const size_t before = shownPipesOf(home).size();
    program.clearBoxes();
    statusTextField()->clear();
    std::string standard;
    if (view->getModelString(7, standard) != 1 || standard == "No standard set")
        view->setModelString(7, "ASME B36.10M");
    std::vector<double> lookedUpWith;
    // The user cancels the choice of the run's size: nothing is made.
    setBubbleStandardsLookup(BubbleStandardsLookup {
        [&lookedUpWith](BubbleViewer*, double fitted, double, bool, double*) {
            lookedUpWith.push_back(fitted);
            return std::string();
        },
        [](BubbleViewer*, const std::string&, double) { return std::optional<double>(); } });
    const auto onDrain = [this](double z) {
        const Vector3d axis(-2.0, 3.0, z);
        const Vector3d across(-2.0, 3.0, 0.0);
        return lookAt(axis - across * (0.06 / length(across)), [z](const Vector3d& p) {
            return std::fabs(std::hypot(p.x + 2.0, p.y - 3.0) - 0.06) < 0.01 && std::fabs(p.z - z) < 0.1;
        });
    };
    runWithInput([] { bubbleFitPipeRun(); }, [&] {
        const std::optional<QPoint> a = onDrain(-0.8);
        ASSERT_TRUE(a);
        click(*a);
        const std::optional<QPoint> b = onDrain(0.8);
        ASSERT_TRUE(b);
        click(*b);
        key(QEvent::KeyPress, Qt::Key_Escape);
    });
    setBubbleStandardsLookup(BubbleStandardsLookup {});
    view->setStandard(1, nullptr);
    EXPECT_EQ(shownPipesOf(home).size(), before);
    std::string told = statusLine();
    for (const std::string& box : program.boxes())
        told += "\n" + box;
    EXPECT_TRUE(lookedUpWith.empty()) << "the run's size looked up with " << lookedUpWith.front();
    EXPECT_NE(told.find("No pipe was fitted between the picks: "), std::string::npos) << told;
    EXPECT_NE(told.find("is fixed only loosely"), std::string::npos) << told;
    const double diameter = numberAfter(told, "(diameter ");
    const double spread = numberAfter(told, "its diameter to within +/- ");
    EXPECT_GT(spread, 0.025 * diameter) << told;
    EXPECT_LE(std::fabs(diameter - 0.12), spread) << told;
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
    EXPECT_TRUE(orvtest::waitFor([&] { return shownPipesOf(view->getBaseNode()) == first; }))
        << "the second pipe is taken back";
    EXPECT_EQ(shownPipesOf(view->getBaseNode()), first);
    undo->trigger();
    EXPECT_TRUE(orvtest::waitFor([&] { return shownPipesOf(view->getBaseNode()).size() == before; }))
        << "the first pipe is taken back";
    const std::vector<PipeObject*> left = shownPipesOf(view->getBaseNode());
    EXPECT_EQ(left.size(), before);
    EXPECT_EQ(std::find(left.begin(), left.end(), first.back()), left.end());
    // Taken back, the pipe is not listed in the Modelling Control either.
    view->showModellingControl(1);
    view->getBaseNode()->reparentAllObjects();
    EXPECT_EQ(first.back()->getListItem(), nullptr);
}

// Pipes measured while an equipment group is current go into the group, so
// the node's count of objects stays where it is: each still takes a name of
// its kind and that count, stepped on past every name the model holds.
TEST_F(BubblePickLoop, PipesMeasuredIntoAGroupTakeNamesNoObjectOfTheModelHas)
{
    RotVkNode* world = view->getBaseNode();
    ThreeDEntity* group = nullptr;
    const std::string groupName = "Pumps";
    ASSERT_TRUE(createEntityOfType(nullptr, ArCOMPOSITE_GROUP, world, 1, &group, &groupName, 0));
    ASSERT_EQ(view->getStandard(2), group);
    // Every listed name of the model, with how often it is held.
    const auto namesOfModel = [world] {
        std::map<std::string, int> names;
        world->traverseTreeSum(
            [&names](ThreeDEntity* top) {
                return RotVkNode::traverseObjectTreeSum(top, [&names](ThreeDEntity* e) {
                    if (!e->listedName().empty())
                        ++names[e->listedName()];
                    return 0;
                });
            },
            1);
        return names;
    };
    // The name the count alone would give is already held elsewhere.
    const std::string countName = "pipe" + std::to_string(world->getObjectList().count);
    auto* holder = new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1, world, group);
    holder->setName(countName.c_str());
    group->getChildList().addTail(holder);
    world->addObject(holder);
    const std::map<std::string, int> before = namesOfModel();

    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        runWithInput([] { orvFnc->toolsMeasure4(unionType(), 0, 0, 0); }, [&] {
            const std::optional<QPoint> riser = riserPosition();
            ASSERT_TRUE(riser);
            click(*riser);
        });
        ASSERT_EQ(group->getChildList().count, i + 2);
        const char* name = group->getChildList().tail->item->getName();
        ASSERT_NE(name, nullptr);
        made.emplace_back(name);
    }
    const std::map<std::string, int> after = namesOfModel();
    for (const std::string& name : made) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("pipe", 0), 0u);
        EXPECT_EQ(before.count(name), 0u);
        EXPECT_EQ(after.at(name), 1);
    }
    // The count the kind's name starts from, then the next free numbers.
    EXPECT_EQ(made[0], "pipe" + std::to_string(world->getObjectList().count + 1));
    view->setStandard(2, nullptr);
}

namespace {

// The toolbar button the main window shows for an action.
QWidget* toolButtonOf(const char* actionName)
{
    QAction* action = mainWindow->action(actionName);
    if (!action)
        return nullptr;
    for (QToolBar* bar : mainWindow->findChildren<QToolBar*>())
        if (QWidget* button = bar->widgetForAction(action); button && button->isVisible())
            return button;
    return nullptr;
}

// A user's click on a widget: the press, then the release.
void clickWidget(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

// "Intensity: Single Pipe Diameter", and before any pick the toolbar's
// "Intensity: Two Pipe Diameter" without Esc: the single measurement ends
// with nothing measured, and the two picks that follow are the two pipes
// of the second command, compared; no pick is measured as a single pipe.
TEST_F(BubblePickLoop, SwitchingFromOnePipeToTwoPipesEndsTheFirstAndMeasuresBothPicks)
{
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    QWidget* twoPipes = toolButtonOf("toolsMeasure5Action");
    ASSERT_NE(twoPipes, nullptr);
    QAction* onePipe = mainWindow->action("toolsMeasure4Action");
    ASSERT_NE(onePipe, nullptr);
    measurementLog()->clear();
    runWithInput([&] { onePipe->trigger(); }, [&] { clickWidget(twoPipes); });
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before);
    // The press reaches the button once the first command is over: its
    // loop then waits for the two pipes, which are picked once it runs.
    bool started = false;
    bool picked = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (started || !bubblePickLoop().filter)
            return;
        started = true;
        EXPECT_NE(bubblePickLoop().filter.data(), nullptr) << "the second command is waiting for its picks";
        EXPECT_EQ(bubblePickLoop().mode, BubbleModeTwoPipes);
        const std::optional<QPoint> upper = upperRackPipe(1.0);
        ASSERT_TRUE(upper);
        click(*upper);
        const std::optional<QPoint> lower = lowerRackPipe(1.0);
        ASSERT_TRUE(lower);
        click(*lower);
        picked = true;
    });
    look.start(10);
    EXPECT_TRUE(orvtest::waitFor([&] { return picked && !bubblePickLoop().filter; }))
        << "the second command waited for its two picks and took them";
    look.stop();
    ASSERT_TRUE(picked);
    EXPECT_EQ(bubblePickLoop().filter.data(), nullptr);
    const std::string log = measurementLog()->toPlainText().toStdString();
    EXPECT_EQ(log.find("Measure pipe"), std::string::npos) << log;
    EXPECT_NE(log.find("Measure between two pipes"), std::string::npos) << log;
    EXPECT_NEAR(numberAfter(log, "First Pipe Diameter: = "), 0.30, 0.003) << log;
    EXPECT_NEAR(numberAfter(log, "Second Pipe Diameter: = "), 0.20, 0.004) << log;
    EXPECT_EQ(shownPipesOf(view->getBaseNode()).size(), before + 2);
}

// A second press on the button of a measurement that waits for its picks
// ends it, and so does a press on another tool: each time one measurement
// at most is left waiting, and Esc ends it.
TEST_F(BubblePickLoop, PressingAToolAgainLeavesOneMeasurementWaitingAtMost)
{
    QWidget* onePipe = toolButtonOf("toolsMeasure4Action");
    ASSERT_NE(onePipe, nullptr);
    // The presses and looks are timers of this test: none outlives it.
    QObject presses;
    QTimer::singleShot(0, &presses, [&] { clickWidget(onePipe); });
    int loopsSeen = 0;
    // Each loop that runs: the level it runs at, and a second press.
    std::function<void()> again = [&] {
        if (bubblePickLoop().filter) {
            ++loopsSeen;
            EXPECT_LE(QThread::currentThread()->loopLevel(), 1) << "a loop inside a loop";
            if (loopsSeen < 3)
                clickWidget(onePipe);
            else
                key(QEvent::KeyPress, Qt::Key_Escape);
        }
        if (loopsSeen < 3)
            QTimer::singleShot(30, &presses, again);
    };
    QTimer::singleShot(30, &presses, again);
    // The wait looks only between loops: true once the third has run and
    // no loop is left.
    ASSERT_TRUE(orvtest::waitFor([&] { return loopsSeen >= 3 && !bubblePickLoop().filter; }))
        << "three measurements, the last ended by Esc; " << loopsSeen << " seen";
    EXPECT_EQ(loopsSeen, 3);
    EXPECT_EQ(bubblePickLoop().filter.data(), nullptr) << "Esc ended the last";
    EXPECT_EQ(bubblePickLoop().owner, nullptr);
}
