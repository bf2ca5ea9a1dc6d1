// Modelling from scans on real views: a lasso outlined with the mouse over
// a scan of a pipe above a floor cuts a cloud of exactly the points inside
// it, a pipe is fitted through them, pipes are cut and extended with the
// user's clicks scripted and taken back with undo, and the area selection
// and volumes of interest of a scanner scan make their clouds.
#include "tests/view3d/ClickScript.h"
#include "tests/view3d/SingleViewFixture.h"

#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/PipeFitting.h"
#include "view3d/PointLoop.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ViewState.h"

#include "model/entities/CloudObject.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"

#include <GL/gl.h>

#include <cmath>
#include <set>

namespace {


// The fixture scan: rows 0..19 go round a pipe of radius 0.2 whose axis runs
// from (-1, 1, 1) to (1, 1, 1), 60 points along it; rows 20..39 lie on the
// floor z = 0 in front of and under it.
constexpr int scanColumns = 60;
// A pixel index is row * scanColumns + column, so index / 60 gives the row and index % 60 the
// column throughout these tests.
constexpr int scanRows = 40;
constexpr int pipeRows = 20;
constexpr double pipeRadius = 0.2;
const Vector3d axisStart(-1, 1, 1);
const Vector3d axisEnd(1, 1, 1);

// Gives the model position of a pixel. Row 5 of the pipe has the angle 2 * pi * 5 / 20, a quarter
// turn, so it lies at y = 1, z = 1.2, the top of the pipe. Row 19 stops 18 degrees short of a full
// turn, so no row repeats row 0.
Vector3d fixturePoint(int column, int row)
{
    if (row < pipeRows) {
        const double angle = 2.0 * M_PI * row / pipeRows;
        return Vector3d(-1.0 + 2.0 * column / (scanColumns - 1), 1.0 + pipeRadius * std::cos(angle),
            1.0 + pipeRadius * std::sin(angle));
    }
    // Dividing by one less than the number of columns or rows puts the last one on the edge: row
    // 20 has y = 0 and row 39 has y = 3 * 19 / 19 = 3.
    return Vector3d(-1.5 + 3.0 * column / (scanColumns - 1), 3.0 * (row - pipeRows) / (scanRows - pipeRows - 1), 0.0);
}

// Distance of p from the line through a and b.
double distanceFromLine(const Vector3d& p, const Vector3d& a, const Vector3d& b)
{
    // The direction must have unit length for the dot product below to be the distance along the
    // line; a and b must therefore differ.
    const Vector3d d = unit(b - a);
    const Vector3d v = p - a;
    return length(v - dot(v, d) * d);
}

// sendEvent delivers at once, so the view has handled both the press and the release on return,
// and the events can live on the stack. The release reports no button as still held, as Qt does
// for a real one.
void pressAt(QWidget* widget, int x, int y, Qt::MouseButton button)
{
    const QPointF at(x, y);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// The cloud objects of a node, newest last.
std::vector<CloudObject*> cloudsOf(RotVkNode* node)
{
    std::vector<CloudObject*> clouds;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        if (auto* cloud = dynamic_cast<CloudObject*>(n->item))
            clouds.push_back(cloud);
    return clouds;
}

// Cut and extended pipes stay in the node's list marked as erased, so that undo can bring them
// back; they have to be skipped here. The result keeps the list's order, which the cut test relies
// on for its indices.
std::vector<PipeObject*> shownPipesOf(RotVkNode* node)
{
    std::vector<PipeObject*> pipes;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        if (auto* pipe = dynamic_cast<PipeObject*>(n->item); pipe && !pipe->isErased())
            pipes.push_back(pipe);
    return pipes;
}

// Takes the view's modal messages while it lives, answering each with
// answer, and keeps their texts.
class MessageCatcher {
public:
    // Remembers the message function found on entry so the destructor can put it back. The object
    // and the answer are held in statics because the installed lambda captures nothing, so only
    // one catcher may live at a time.
    explicit MessageCatcher(int answer)
        : saved(threeDrawClass_c::getThreeDrawMessageFunction())
    {
        current = this;
        reply = answer;
        threeDrawClass_c::setThreeDrawMessageFunction([](const char* text, int) {
            current->messages.push_back(text);
            return reply;
        });
    }
    ~MessageCatcher()
    {
        threeDrawClass_c::setThreeDrawMessageFunction(saved);
        current = nullptr;
    }
    // A copy would restore the saved function a second time and clear the shared pointer while the
    // first catcher still lives.
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    std::vector<std::string> messages;

private:
    static inline MessageCatcher* current = nullptr;
    static inline int reply = 1;
    threeDrawClass_c::MessageFunction saved;
};

} // namespace

// Shows the synthetic pipe and floor scan in a real single view, with model and scan coordinates
// made identical so that tests can compare against fixturePoint directly.
class PipeScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs;
        // that is why the pointers start as null and deleting them is harmless.
        ASSERT_TRUE(home.isValid());
        gv = new GlobalVariables;
        gv->loadOptions();
        scan = std::make_unique<XYZimScan>();
        ASSERT_TRUE(scan->allocateImage(scanColumns, scanRows, false, false, true));
        for (int row = 0; row < scanRows; ++row)
            for (int column = 0; column < scanColumns; ++column) {
                const Vector3d p = fixturePoint(column, row);
                // Points are stored row by row as floats, in the same order as the pixel indices
                // the selection returns.
                scan->xyzLayer()[row * scanColumns + column] = Vector3f(float(p.x), float(p.y), float(p.z));
            }
        scan->setFileName(home.file("scans/pipe.XYZim"));

        view = new threeDrawSingle_c(nullptr);
        view->setModelFileName(home.file("scans/pipe.XYZim").c_str());
        view->setTitle(nullptr);
        ASSERT_TRUE(waitForGl(*view)) << "no GL context for the view";
        currentThreeDraw = view;
        view->attachScan(scan.get());
        // The scan's points are model coordinates.
        node()->setRT(0, 0, 0, 0, 0, 0);
        node()->rebuildMatrices();
        // The eye is 5 units in front of the pipe's axis and level with it.
        view->setGlobalEyePosn(0, -4, 1);
        view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
        view->redraw();
        // Grabbing the framebuffer renders right away, so the test need not wait for a paint event
        // before it projects or picks points.
        view->getWidget()->grabFramebuffer();
        // The counter is global and tests overwrite or advance it, so its value is kept for
        // TearDown.
        savedCounter = cloudNameCounter;
    }
    // The order matters: the global view pointer is cleared before the view goes, the view and its
    // deferred deletes go before the scan they were attached to, and the global variables go last
    // because the view was created after them.
    void TearDown() override
    {
        cloudNameCounter = savedCounter;
        lastSelectedPoints.clear();
        currentThreeDraw = nullptr;
        delete view;
        view = nullptr;
        flushDeferredDeletes();
        scan.reset();
        delete gv;
        gv = nullptr;
    }

    ImageNode* node() { return view->getOwnScanNode(); }

    // Rounds to whole pixels as a mouse click would, so a clicked position can be off by up to
    // half a pixel in each direction. The tests allow for this with wider tolerances on clicked
    // points.
    void windowOf(const Vector3d& model, int& x, int& y)
    {
        const Vector3d w = view->worldToWindow(model);
        x = int(std::lround(w.x));
        y = int(std::lround(w.y));
    }

    // Outlines the part of the pipe between x = -0.6 and 0.6 with the mouse
    // as the user does (left clicks, a right click to close).
    void outlinePipeMiddle()
    {
        // Area capture is the mode in which the view takes clicks as lasso corners. The outline
        // spans z 0.65 to 1.35 around a pipe that spans 0.8 to 1.2, leaving room above and below.
        view->setFlyingMode(FlyingModes::areaCapture);
        view->clearLassoVertices();
        const Vector3d corners[] = { { -0.6, 1, 1.35 }, { 0.6, 1, 1.35 }, { 0.6, 1, 0.65 }, { -0.6, 1, 0.65 } };
        for (const Vector3d& corner : corners) {
            int x = 0, y = 0;
            windowOf(corner, x, y);
            // The rounded pixels are kept, not the model corners, so the expected set is computed
            // from the same polygon the view received.
            outline.emplace_back(x, y);
            pressAt(view->getWidget(), x, y, Qt::LeftButton);
        }
        // The right click also makes the cloud: the test calls nothing further before looking for
        // it.
        pressAt(view->getWidget(), outline.front().first, outline.front().second, Qt::RightButton);
    }

    // The pixels of the scan whose points the CPU even-odd test puts inside
    // the outline.
    std::set<int> pixelsInsideOutline()
    {
        // Projects every scan point to the window and tests it there. Nothing checks whether a
        // point is hidden, so the far side of the pipe counts as well as the near side, as it must
        // in the lasso's result.
        List<IndexedPoint> polygon;
        for (const auto& [x, y] : outline)
            polygon.addTail(new IndexedPoint(Vector3d(x, y, 0), 0));
        std::set<int> inside;
        for (int row = 0; row < scanRows; ++row)
            for (int column = 0; column < scanColumns; ++column) {
                const Vector3d w = view->worldToWindow(fixturePoint(column, row));
                // A depth between 0 and 1 means the point lies between the near and far planes;
                // points outside that range are not drawn and cannot be selected.
                if (w.z > 0 && w.z < 1 && pointInPolygon(polygon, w))
                    inside.insert(row * scanColumns + column);
            }
        // The vertices were allocated just for this local list, so they are released with it.
        polygon.deleteAll(true);
        return inside;
    }

    ViewAnswersInstalled viewAnswers;
    TempHome home;
    std::unique_ptr<XYZimScan> scan;
    // Deleted by hand in TearDown, because it has to go before the scan it shows.
    threeDrawSingle_c* view = nullptr;
    std::vector<std::pair<int, int>> outline;
    int savedCounter = 0;
};

TEST_F(PipeScanTest, LassoCutsACloudOfExactlyThePointsInsideAndAPipeFitsThem)
{
    Vector3d check;
    // The tests pass fixturePoint straight to worldToWindow, which is only right while the node's
    // coordinates equal the model's.
    node()->pointToLevel(check, 0.5, 1, 1, 0, false);
    ASSERT_LT(length(check - Vector3d(0.5, 1, 1)), 1e-12) << "the scan node must carry no transform";

    // A known starting value makes the cloud's name predictable: it takes 10000 and leaves the
    // counter at 10001.
    cloudNameCounter = 10000;
    outlinePipeMiddle();
    const std::set<int> expected = pixelsInsideOutline();
    // The outline covers about 36 of the 60 columns and all 20 pipe rows, some 700 points, so 100
    // is a loose lower bound that mainly guards against an empty comparison.
    ASSERT_GT(expected.size(), 100u);
    // Floor points would spoil the pipe fit. The floor's far edge at y = 3 appears, from the eye,
    // at height 1 - 5/7 = 0.29 in the plane of the axis, below the outline's lower edge at 0.65.
    for (int pixel : expected)
        ASSERT_LT(pixel / scanColumns, pipeRows) << "the outline must hold pipe points only";

    const std::vector<CloudObject*> clouds = cloudsOf(node());
    ASSERT_EQ(1u, clouds.size());
    CloudObject* cloud = clouds.back();
    EXPECT_EQ("cloudNo10000", cloud->getCloudName());
    EXPECT_EQ(10001, cloudNameCounter);
    EXPECT_TRUE(cloud->isVisible());
    EXPECT_EQ(cloud, view->getFirstActiveCloud());
    ASSERT_EQ(1, cloud->getClouds().count);
    CloudMask* mask = cloud->getClouds().head->item->getMask();
    ASSERT_NE(nullptr, mask);
    // The mask is read over the whole image, so both missing pixels and extra ones make the sets
    // differ.
    std::set<int> got;
    for (int row = 0; row < scanRows; ++row)
        for (int column = 0; column < scanColumns; ++column)
            if (mask->contains(row, column))
                got.insert(row * scanColumns + column);
    EXPECT_EQ(expected, got);
    EXPECT_EQ(int(expected.size()), mask->pointCount);
    // These points are also the input of fitObjectPipe below, which takes no arguments.
    EXPECT_EQ(expected.size(), lastSelectedPoints.size());
    EXPECT_EQ(0, scan->selection.count) << "the selection bucket is emptied once the cloud is made";
    EXPECT_EQ(0, view->getLassoVertices().count);

    // A pipe through the selected points: the fixture's axis and radius.
    fitObjectPipe();
    const std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(1u, pipes.size());
    PipeObject* pipe = pipes.front();
    EXPECT_NEAR(pipeRadius, pipe->getRadius(), 1e-3);
    // Only the distance from the axis is checked, since the fit may run in either direction and
    // its ends depend on the selected points.
    EXPECT_LT(distanceFromLine(pipe->getStartPoint(), axisStart, axisEnd), 1e-3);
    EXPECT_LT(distanceFromLine(pipe->getEndPoint(), axisStart, axisEnd), 1e-3);
    // Trimmed to the selected stretch, well inside the pipe's full length.
    EXPECT_GT(length(pipe->getEndPoint() - pipe->getStartPoint()), 0.8);
    // The outlined stretch is 1.2 long and the whole pipe 2, so the bounds 0.8 and 1.6 tell a
    // trimmed pipe from an untrimmed one.
    EXPECT_LT(length(pipe->getEndPoint() - pipe->getStartPoint()), 1.6);
    EXPECT_TRUE(view->isModified());

    // The fitted pipe is one undo step.
    view->undoLastOperation();
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
}

TEST_F(PipeScanTest, GlSelectionAndCpuProjectionSelectTheSamePoints)
{
    // This is the view's own list, not a copy, so the vertices added below appear in it.
    List<IndexedPoint>& lasso = view->getLassoVertices();
    // An irregular outline that reaches low enough to take in far floor points as well as pipe
    // points, so both parts of the scan are compared.
    const Vector3d corners[] = { { -0.8, 1, 1.3 }, { 0.1, 1, 1.5 }, { 0.7, 1, 0.7 }, { -0.2, 0.5, 0.2 }, { -0.9, 1, 0.9 } };
    for (const Vector3d& corner : corners) {
        int x = 0, y = 0;
        windowOf(corner, x, y);
        view->addLassoVertex(Vector3d(x, y, 0));
    }
    // The limits start the wrong way round, so the first vertex sets all four of them.
    int minX = 10000, minY = 10000, maxX = 0, maxY = 0;
    for (ListNode<IndexedPoint>* n = lasso.head; n; n = n->next) {
        minX = std::min(minX, int(n->item->position.x));
        maxX = std::max(maxX, int(n->item->position.x));
        minY = std::min(minY, int(n->item->position.y));
        maxY = std::max(maxY, int(n->item->position.y));
    }
    // Every sub-draw step picks the same points either way, over the whole
    // image and over a partial of it.
    for (const auto& [step, partial] : { std::pair { 1, false }, { 3, false }, { 1, true }, { 2, true } }) {
        // The partial covers columns 10 to 34 and all rows. It stays on the scan once added, so
        // the whole-image cases have to come first in the list, and the second partial case reuses
        // it.
        if (partial && scan->getPartials().count == 0)
            scan->addPartial(10, 0, 35, scanRows);
        view->setSubDraw(step);
        // The GL route takes two steps: a pick in the lasso's bounding box, then selectLassoPoints
        // to narrow it to the polygon. The box is given by centre and size, and the extra 4 pixels
        // leave 2 on each side so points at the edge are not lost.
        const int hits = view->pickVisiblePoints(
            GL_SELECT, (minX + maxX) / 2.0, (minY + maxY) / 2.0, maxX - minX + 4, maxY - minY + 4);
        ASSERT_GT(hits, 0);
        RotVkNode* glCommon = nullptr;
        view->selectLassoPoints(lasso, 0, &glCommon);
        // Copied at once, because the CPU route below fills the same selection bucket.
        const std::set<int> byGl(scan->selection.indices, scan->selection.indices + scan->selection.count);

        RotVkNode* cpuCommon = nullptr;
        const int count = view->selectLassoPointsOnCpu(lasso, &cpuCommon);
        const std::set<int> byCpu(scan->selection.indices, scan->selection.indices + scan->selection.count);
        // The set drops repeats, so equal sizes show that no pixel was selected twice.
        EXPECT_EQ(int(byCpu.size()), count);
        EXPECT_GT(byCpu.size(), 20u);
        EXPECT_EQ(byGl, byCpu) << "step " << step;
        EXPECT_EQ(glCommon, cpuCommon);
        EXPECT_EQ(static_cast<RotVkNode*>(node()), cpuCommon);
        for (int pixel : byCpu) {
            if (partial) {
                EXPECT_GE(pixel % scanColumns, 10);
                EXPECT_LT(pixel % scanColumns, 35);
            }
            // The sub-draw grid starts at the partial's first column, not at the image's: with
            // step 2 the columns are 10, 12, 14 and so on. The partial begins at row 0, so rows
            // need no offset.
            EXPECT_EQ(0, ((pixel % scanColumns) - (partial ? 10 : 0)) % step);
            EXPECT_EQ(0, (pixel / scanColumns) % step);
        }
    }
    view->setSubDraw(1);
    scan->selection.free();
}

TEST_F(PipeScanTest, ALassoOverEmptySpaceMakesNoCloud)
{
    MessageCatcher caught(1);
    // A square of 10 pixels near the window's corner, where no scan point is projected. The
    // vertices are added directly, without going through the mouse.
    for (const auto& [x, y] : { std::pair { 2, 2 }, { 12, 2 }, { 12, 12 }, { 2, 12 } })
        view->addLassoVertex(Vector3d(x, y, 0));
    const int counter = cloudNameCounter;
    view->selectCloudPoints(1);
    EXPECT_TRUE(cloudsOf(node()).empty());
    ASSERT_EQ(1u, caught.messages.size());
    EXPECT_EQ("Selected area is empty.\nNo cloud is created !", caught.messages.front());
    // The number is used up even when no cloud results, so cloud names can have gaps.
    EXPECT_EQ(counter + 1, cloudNameCounter);
    EXPECT_TRUE(lastSelectedPoints.empty());
}

TEST_F(PipeScanTest, CutExtendAndUndoOfAPipe)
{
    auto* pipe = new PipeObject(Vector3d(-1, 0, 1.6), Vector3d(1, 0, 1.6), 0.05);
    // The name matters later: the cut pieces are named after it, P1_1 and P1_2.
    view->nameEntityInNode(pipe, view->getBaseNode(), "P1");
    // The pipe must be drawn before the clicks below can pick it.
    view->redraw();
    view->getWidget()->grabFramebuffer();
    int px = 0, py = 0, ax = 0, ay = 0, bx = 0, by = 0;
    windowOf(Vector3d(0.5, 0, 1.6), px, py);
    windowOf(Vector3d(-0.4, 0, 1.6), ax, ay);
    windowOf(Vector3d(0.2, 0, 1.6), bx, by);

    // Cut: the pipe, then the two cut points on its axis (middle clicks),
    // given in the other order: the pieces still run from the start.
    {
        // The script supplies the clicks cutObject asks for while it runs, and finished() confirms
        // that it used all of them. The block ends the script before the next interaction starts.
        Script script(view, { leftAt(px, py), middleAt(bx, by), middleAt(ax, ay) });
        EXPECT_EQ(1, view->cutObject());
        EXPECT_TRUE(script.finished());
    }
    std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(2u, pipes.size());
    // The original is only marked as erased, so the pointer stays valid and undo can show the same
    // object again.
    EXPECT_TRUE(pipe->isErased());
    PipeObject* first = pipes[0];
    PipeObject* second = pipes[1];
    EXPECT_STREQ("P1_1", first->getName());
    EXPECT_STREQ("P1_2", second->getName());
    EXPECT_LT(length(first->getStartPoint() - Vector3d(-1, 0, 1.6)), 1e-9);
    // The stretch from -0.4 to 0.2 is taken out, leaving two pieces. Ends that came from clicks
    // carry the pixel rounding, hence 0.03, while the pipe's own ends must be kept to 1e-9.
    EXPECT_NEAR(-0.4, first->getEndPoint().x, 0.03);
    EXPECT_NEAR(0.2, second->getStartPoint().x, 0.03);
    EXPECT_LT(length(second->getEndPoint() - Vector3d(1, 0, 1.6)), 1e-9);
    EXPECT_DOUBLE_EQ(0.05, first->getRadius());
    EXPECT_DOUBLE_EQ(0.05, second->getRadius());

    // Extend the second piece's far end to a click on empty space above
    // the axis beyond it.
    int ex = 0, ey = 0, fx = 0, fy = 0;
    // The second piece runs from 0.2 to 1, so picking it at 0.9 is a pick near its far end, and
    // that is the end which moves.
    windowOf(Vector3d(0.9, 0, 1.6), ex, ey);
    windowOf(Vector3d(1.3, 0, 1.6), fx, fy);
    {
        // The target click is 30 pixels off the axis on purpose: the new end must still land on
        // the axis, at the x of the click.
        Script script(view, { leftAt(ex, ey), leftAt(fx, fy - 30) });
        EXPECT_EQ(1, view->extendObject(0, "pipe/section"));
        EXPECT_TRUE(script.finished());
    }
    pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(2u, pipes.size());
    EXPECT_TRUE(second->isErased());
    // Extending makes a new pipe and erases the old one, so the list has to be read again and the
    // second entry is now a different object.
    PipeObject* extended = pipes[1];
    EXPECT_NEAR(1.3, extended->getEndPoint().x, 0.03);
    EXPECT_LT(distanceFromLine(extended->getEndPoint(), Vector3d(-1, 0, 1.6), Vector3d(1, 0, 1.6)), 1e-6);
    EXPECT_LT(length(extended->getStartPoint() - second->getStartPoint()), 1e-9);

    // Undo takes the extension back, then the cut.
    view->undoLastOperation();
    pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(2u, pipes.size());
    // Comparing pointers shows that undo brings back the very object that was erased, not a
    // rebuilt copy.
    EXPECT_EQ(second, pipes[1]);
    view->undoLastOperation();
    pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(1u, pipes.size());
    EXPECT_EQ(pipe, pipes[0]);

    // Esc at the second cut point leaves the pipe whole.
    {
        Script script(view, { leftAt(px, py), middleAt(ax, ay), escape() });
        // An abandoned cut returns 0 and makes no pieces, although the pipe and one cut point had
        // already been clicked.
        EXPECT_EQ(0, view->cutObject());
    }
    EXPECT_EQ(1u, shownPipesOf(view->getBaseNode()).size());
}

TEST_F(PipeScanTest, InteractionsThatChangeNothingSaySo)
{
    auto* pipe = new PipeObject(Vector3d(-1, 0, 1.6), Vector3d(1, 0, 1.6), 0.05);
    view->nameEntityInNode(pipe, view->getBaseNode(), "P1");
    view->redraw();
    view->getWidget()->grabFramebuffer();
    int px = 0, py = 0;
    windowOf(Vector3d(0.5, 0, 1.6), px, py);
    // Taken before the interactions, so the comparison below shows that none of them left an undo
    // step behind.
    const int steps = view->getBaseNode()->getUndoHistory().stepCount();
    {
        Script script(view, { leftAt(px, py) });
        // The return value is 1 here although the pipe stays as it was, so it is the step count
        // that tells whether anything changed.
        EXPECT_EQ(1, view->hollowObject(0, "Pipe"));
    }
    {
        // Both clicks hit the same pipe, which patchValve refuses with a message because it needs
        // two different ones.
        Script script(view, { leftAt(px, py), leftAt(px, py) });
        MessageCatcher caught(1);
        EXPECT_EQ(0, view->patchValve(5));
        EXPECT_EQ(std::vector<std::string> { "You must use different pipes!" }, caught.messages);
    }
    EXPECT_EQ(0, view->extendToPlane(0, "pipe/section"));
    EXPECT_EQ(steps, view->getBaseNode()->getUndoHistory().stepCount());
    EXPECT_EQ(1u, shownPipesOf(view->getBaseNode()).size());
    EXPECT_LT(length(pipe->getEndPoint() - Vector3d(1, 0, 1.6)), 1e-12);
}

TEST_F(PipeScanTest, NewViewsStartWithNoStandardSetAndNoPointsFitNothing)
{
    // No standards tables anywhere: the options' Standard path (else "./")
    // names an empty folder.
    gv->defaultStandardDir = home.file("no-tables/");
    // Must come after the folder is set, since the tables are looked up there.
    initModelStandards(view);
    for (int category : { 2, 7, 31, 43 }) {
        std::string text;
        ASSERT_EQ(1, view->getModelString(category, text));
        EXPECT_EQ("No standard set", text) << category;
    }
    // With no selected points the fit must return without adding a pipe.
    lastSelectedPoints.clear();
    fitObjectPipe();
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
}

// ---- scanner scans: area selection and volumes of interest ----

class ScannerScanSelectionTest : public SingleScanViewTest {
protected:
    // The base fixture creates the view, so the global pointer can only be set after it. The
    // camera is aimed before the picture is drawn, as the tests project points through the
    // resulting view.
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        currentThreeDraw = view;
        lookAtScan();
        picture();
    }
    // The global pointer and points are cleared first, because the base TearDown takes the view
    // away.
    void TearDown() override
    {
        lastSelectedPoints.clear();
        currentThreeDraw = nullptr;
        SingleScanViewTest::TearDown();
    }
    // Unlike in the pipe fixture, the scan's points here are in its node's coordinates and have to
    // be brought to model level before they are projected or compared.
    Vector3d nodeToModel(const Vector3d& p)
    {
        Vector3d out;
        view->getOwnScanNode()->pointToLevel(out, p.x, p.y, p.z, 0, false);
        return out;
    }
};

TEST_F(ScannerScanSelectionTest, AreaSelectionMakesACloudOfTheCellsInsideTheLasso)
{
    // A lasso over the left half of the window.
    const int* port = view->getViewport();
    // The viewport holds the width at index 2 and the height at index 3. The corners stay a pixel
    // or so inside the window's border.
    const std::pair<int, int> corners[] = { { 1, 1 }, { port[2] / 2, 1 }, { port[2] / 2, port[3] - 2 }, { 1, port[3] - 2 } };
    // A separate copy of the lasso for the CPU test, independent of the view's own list, which is
    // emptied when a cloud is made.
    List<IndexedPoint> polygon;
    for (const auto& [x, y] : corners) {
        view->addLassoVertex(Vector3d(x, y, 0));
        polygon.addTail(new IndexedPoint(Vector3d(x, y, 0), 0));
    }
    std::size_t expected = 0;
    for (const Vector3d& p : drawnScanPoints()) {
        const Vector3d w = view->worldToWindow(nodeToModel(p));
        if (w.z > 0 && w.z < 1 && pointInPolygon(polygon, w))
            ++expected;
    }
    polygon.deleteAll(true);
    // Together the two bounds make sure that the lasso splits the scan: it takes a fair number of
    // points but not all of them.
    ASSERT_GT(expected, 10u);
    ASSERT_LT(expected, drawnScanPoints().size());

    const int counter = cloudNameCounter;
    view->selectCloudPoints(1);
    EXPECT_EQ(expected, lastSelectedPoints.size());
    EXPECT_EQ(counter + 1, cloudNameCounter);
    RotVkNode* world = view->getOwnScanNode()->getWorldView();
    ASSERT_NE(nullptr, world);
    CloudObject* cloud = view->getFirstActiveCloud();
    ASSERT_NE(nullptr, cloud);
    EXPECT_EQ("cloudNo" + std::to_string(counter), cloud->getCloudName());
    EXPECT_EQ(int(expected), cloud->sumPointCounts());
    // For a scanner scan the cloud is hosted by the world view node, whereas the pipe scan's cloud
    // is found in the scan node itself.
    EXPECT_EQ(world, cloud->getHostNode());
    // Every selected point lies left of the window's middle.
    for (const Vector3d& p : lastSelectedPoints)
        EXPECT_LE(view->worldToWindow(p).x, port[2] / 2 + 1e-6);
}

TEST_F(ScannerScanSelectionTest, VolumeOfInterestMakesAPartialAndACloudOfThePointsInTheBox)
{
    std::vector<Vector3d> model;
    for (const Vector3d& p : drawnScanPoints())
        model.push_back(nodeToModel(p));
    ASSERT_FALSE(model.empty());
    // A box around the middle of the scan's points.
    Vector3d lower = model.front(), upper = model.front();
    // Grows a bounding box that starts as the first point, which is why the list must not be
    // empty.
    for (const Vector3d& p : model) {
        lower = Vector3d(std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z));
        upper = Vector3d(std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z));
    }
    const Vector3d centre = 0.5 * (lower + upper);
    // Half the span plus 0.2 in each direction: a span of 4 gives an edge of 2.2, so the box
    // reaches 1.1 either side of the centre. The addition keeps the box from being flat where the
    // points are.
    const Vector3d size = 0.5 * (upper - lower) + Vector3d(0.2, 0.2, 0.2);

    const int partialsBefore = scan->getPartials().count;
    // The sizes are full edge lengths, so the checks below compare with half of each. The cloud
    // and the partial both come from this one call.
    view->selectVolume(centre, size.x, size.y, size.z, true, true);
    int volumes = 0;
    for (ListNode<ScanPartial>* n = scan->getPartials().head; n; n = n->next)
        volumes += n->item->volume ? 1 : 0;
    EXPECT_GE(volumes, 1);
    ASSERT_FALSE(lastSelectedPoints.empty());
    for (const Vector3d& p : lastSelectedPoints) {
        // The small margin absorbs rounding from the coordinate conversions.
        EXPECT_LE(std::fabs(p.x - centre.x), size.x / 2 + 1e-5);
        EXPECT_LE(std::fabs(p.y - centre.y), size.y / 2 + 1e-5);
        EXPECT_LE(std::fabs(p.z - centre.z), size.z / 2 + 1e-5);
    }
    ASSERT_NE(nullptr, view->getFirstActiveCloud());
    EXPECT_EQ(int(lastSelectedPoints.size()), view->getFirstActiveCloud()->sumPointCounts());
    // The camera is back as it was.
    EXPECT_TRUE(view->isPerspective());

    // A partial made by other means stays when the volumes are cleared.
    scan->addPartial(0, 0, 4, 4);
    view->clearVolumePartials();
    // The volume partials are gone and the one added by hand remains, hence one more than at the
    // start.
    EXPECT_EQ(partialsBefore + 1, scan->getPartials().count);
    for (ListNode<ScanPartial>* n = scan->getPartials().head; n; n = n->next)
        EXPECT_FALSE(n->item->volume);
}

TEST_F(ScannerScanSelectionTest, PerimeterCloudHoldsThePixelsInsideAndCutsToTheLasso)
{
    // The corners are columns and rows of the scan image, not window positions.
    List<IndexedPoint> triangle;
    for (const auto& [column, row] : { std::pair { 4, 2 }, { 14, 2 }, { 9, 12 } })
        triangle.addTail(new IndexedPoint(Vector3d(column, row, 0), 0));
    const int counter = cloudNameCounter;
    EXPECT_EQ(1, view->createCloudFromPerimeter(triangle, scan.get()));
    EXPECT_EQ(counter + 1, cloudNameCounter);
    CloudObject* cloud = view->getFirstActiveCloud();
    ASSERT_NE(nullptr, cloud);
    // These clouds draw on the same counter as lasso clouds but have the prefix Cloud instead of
    // cloudNo.
    EXPECT_EQ("Cloud" + std::to_string(counter), cloud->getCloudName());
    ASSERT_EQ(1, cloud->getClouds().count);
    CloudMask* mask = cloud->getClouds().head->item->getMask();
    ASSERT_NE(nullptr, mask);
    int expected = 0;
    // Runs over the full image so that pixels wrongly set outside the triangle are found too.
    for (int row = 0; row < scan->getHeight(); ++row)
        for (int column = 0; column < scan->getWidth(); ++column) {
            // The box's last column and row are left out.
            const bool inside = column >= 4 && column < 14 && row >= 2 && row < 12
                && pointInPolygon(triangle, Vector3d(column, row, 0));
            expected += inside;
            EXPECT_EQ(inside, mask->contains(row, column)) << column << "," << row;
        }
    triangle.deleteAll(true);
    EXPECT_EQ(expected, mask->pointCount);
    // The triangle is 10 wide and 10 high, an area of 50 pixels, so more than 20 is a loose check
    // that the comparison covered something.
    ASSERT_GT(expected, 20);

    // A lasso over the whole window keeps the cloud's pixels whose points
    // it shows and hands them on; one that misses leaves the cloud whole
    // (its points are never lost to a lasso that takes none of them).
    const int* port = view->getViewport();
    for (const auto& [x, y] : { std::pair { 0, 0 }, { port[2], 0 }, { port[2], port[3] }, { 0, port[3] } })
        view->addLassoVertex(Vector3d(x, y, 0));
    // The last four arguments are the centre and size of the lasso's box, here the whole window.
    EXPECT_EQ(1, view->cutCloudsToLasso({ mask }, 0, port[2] / 2, port[3] / 2, port[2], port[3]));
    EXPECT_GT(mask->pointCount, 0);
    EXPECT_EQ(std::size_t(mask->pointCount), lastSelectedPoints.size());
    // The vertices are cleared so that the next lasso starts empty and is not appended to this
    // one.
    view->clearLassoVertices();
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 3, 0 }, { 3, 3 }, { 0, 3 } })
        view->addLassoVertex(Vector3d(x, y, 0));
    const int kept = mask->pointCount;
    // A lasso that takes no points returns 0 and leaves the mask untouched, yet still empties the
    // list of selected points left by the call before.
    EXPECT_EQ(0, view->cutCloudsToLasso({ mask }, 0, 1, 1, 3, 3));
    EXPECT_EQ(kept, mask->pointCount);
    EXPECT_TRUE(lastSelectedPoints.empty());
    view->clearLassoVertices();
}

TEST_F(ScannerScanSelectionTest, LassoEntryAsksForAThirdVertexAndLiftsTheOutline)
{
    {
        // "Cancel" to the question about too few vertices.
        MessageCatcher caught(0);
        // The right click tries to close an outline with only two vertices, which brings up the
        // question.
        Script script(view, { leftAt(20, 20), leftAt(60, 20), rightAt(60, 20) });
        std::unique_ptr<PointLoop> loop = view->readLassoPolygon();
        EXPECT_TRUE(script.finished());
        ASSERT_NE(nullptr, loop);
        // Cancelling still returns a loop, with the number of vertices entered so far in first, so
        // a caller must check that count and not just for null.
        EXPECT_EQ(2, loop->first);
        ASSERT_EQ(1u, caught.messages.size());
        EXPECT_EQ(0u, caught.messages.front().find("At least three vertices are required to pick a cloud."));
    }
    {
        // A middle click takes the last vertex back.
        Script script(view, { leftAt(20, 20), leftAt(60, 20), leftAt(90, 90), middleAt(90, 90), leftAt(40, 70),
            rightAt(40, 70) });
        std::unique_ptr<PointLoop> loop = view->readLassoPolygon();
        EXPECT_TRUE(script.finished());
        ASSERT_NE(nullptr, loop);
        // Has to stop the test on failure, since the loop below indexes the three clicked
        // positions by vertex.
        ASSERT_EQ(3, loop->first);
        ASSERT_NE(nullptr, loop->vertices);
        // The vertices lie on the near plane under the clicked positions.
        const std::pair<int, int> clicked[] = { { 20, 20 }, { 60, 20 }, { 40, 70 } };
        int k = 0;
        for (ListNode<IndexedPoint>* n = loop->vertices->head; n; n = n->next, ++k) {
            // The loop holds model positions, so they are projected back to the window to be
            // compared with the clicks.
            const Vector3d w = view->worldToWindow(n->item->position);
            EXPECT_NEAR(clicked[k].first, w.x, 1e-3);
            EXPECT_NEAR(clicked[k].second, w.y, 1e-3);
        }
        // The outline now lives only in the returned loop; the view's own list is left empty for
        // the next lasso.
        EXPECT_EQ(0, view->getLassoVertices().count);
    }
}
