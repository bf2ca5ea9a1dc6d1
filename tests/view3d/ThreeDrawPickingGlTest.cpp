// Modal picking, measuring, point creation, deletion and interrogation on a
// real single-scan view, with the user's clicks and keys scripted: each
// scripted step is sent to the GL widget once a pick waits for it.
#include "tests/view3d/SingleViewFixture.h"
#include "tests/view3d/ClickScript.h"

#include "view3d/OglClassP.h"
#include "view3d/ScanPointPicker.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ToolActions.h"

#include "math/MatFunctions.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "services/LengthUnits.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the model shows of its objects.
class InfoHooks : public ModelWindowHooks {
public:
    // Rows are appended, not overwritten, so a test can check how many reports came and in which
    // order. The flag argument is not recorded.
    void showObjectInfoRows(const std::string& rows, bool) override { shownRows.push_back(rows); }
    void setCurrentEntity(threeDrawClass_c*, ThreeDEntity* entity) override { current.push_back(entity); }
    std::vector<std::string> shownRows;
    std::vector<ThreeDEntity*> current;
};

// Row vectors, translation in the last row: a turn about z, then t.
void turnAboutZ(double* m, double angle, const Vector3d& t)
{
    // Starting from the identity leaves z unturned and the last column at 0, 0, 0, 1. With row
    // vectors the point (1, 0, 0) goes to (cos, sin, 0), so a positive angle turns x towards y.
    matIdentity(4, 4, m);
    m[0] = std::cos(angle);
    m[1] = std::sin(angle);
    m[4] = -std::sin(angle);
    m[5] = std::cos(angle);
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

// The point counts as a row vector with a fourth component of 1, so m[12] to m[14] are added in
// full. The fourth column is ignored, which is right for turns and shifts but not for a
// projection.
Vector3d applyRow(const double* m, const Vector3d& p)
{
    return Vector3d(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
        p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

} // namespace

class PickingTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        // The base part runs first because the rest of the fixture and the tests work on its view.
        SingleScanViewTest::SetUp();
        log = std::make_unique<MeasurementLogText>();
        setMeasurementLogWindow(log.get(), nullptr);
        setModelWindowHooks(&info);
        lookAtScan();
        picture();
    }
    void TearDown() override
    {
        // Both registrations hold plain pointers into this fixture, so they are cleared before the
        // log is destroyed and before info goes with the fixture. The base part comes last, in
        // reverse of the set-up.
        setModelWindowHooks(nullptr);
        setMeasurementLogWindow(nullptr, nullptr);
        log.reset();
        SingleScanViewTest::TearDown();
    }

    ImageNode* scanNode() { return view->getOwnScanNode(); }

    // A pipe across the view in the scan node (and group, when given), in
    // front of the scan's points, drawn once so that it has its lists.
    PipeObject* addPipe(const Vector3d& a, const Vector3d& b, const char* name, ThreeDEntity* group = nullptr)
    {
        // The 0.05 is a radius: the end-point pick below reports a diameter of 0.1 for such a
        // pipe.
        auto* pipe = new PipeObject(a, b, 0.05);
        pipe->setName(name);
        // The parent decides the frame of a and b. With a group they are in the group's frame and
        // the pipe hangs in its child list; without one they are in the scan node's frame. The
        // scan node gets addObject in both cases.
        if (group) {
            pipe->setParent(group);
            group->getChildList().addTail(pipe);
        } else {
            scanNode()->getObjectList().addTail(pipe);
        }
        scanNode()->addObject(pipe);
        view->redraw();
        picture();
        return pipe;
    }

    // The window pixel of a model point.
    void windowOf(const Vector3d& model, int& x, int& y)
    {
        // Expects model coordinates, so a point given in the scan node's frame has to go through
        // nodeToModel first. Rounding to the nearest pixel keeps the click within half a pixel of
        // the point: 99.7 becomes 100, not 99.
        const Vector3d w = view->worldToWindow(model);
        x = int(std::lround(w.x));
        y = int(std::lround(w.y));
    }

    // A point of the scan node's frame in model coordinates.
    Vector3d nodeToModel(const Vector3d& p)
    {
        Vector3d out;
        scanNode()->pointToLevel(out, p.x, p.y, p.z, 0, false);
        return out;
    }

    InfoHooks info;
    std::unique_ptr<MeasurementLogText> log;
};

TEST_F(PickingTest, MeasuresBetweenTwoScanPointsIntoTheReadOut)
{
    // Two drawn points well apart on screen, clicked where they are drawn.
    std::vector<Vector3d> shown;
    // Points that do not project into the picture are dropped, since a click could not reach them.
    for (const Vector3d& p : drawnScanPoints()) {
        int px = 0, py = 0;
        if (projectScanPoint(p, px, py))
            shown.push_back(p);
    }
    ASSERT_GT(shown.size(), 20u);
    const Vector3d a = shown.front();
    const Vector3d b = shown.back();
    int ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_TRUE(projectScanPoint(a, ax, ay));
    ASSERT_TRUE(projectScanPoint(b, bx, by));
    // The first and last points are merely assumed to lie apart, so this checks it. Pixels (100,
    // 100) and (110, 110) are 14.1 apart and would stop the test here.
    ASSERT_GT(std::hypot(ax - bx, ay - by), 20.0);

    // Measuring goes on asking after the second point, so the Esc is needed to end it. The result
    // is still 1, because Esc is the normal way out of this operation.
    Script script(view, { leftAt(ax, ay), leftAt(bx, by), escape() });
    EXPECT_EQ(1, view->measurePoints3D());
    EXPECT_TRUE(script.finished());

    // Positions are in the base node's frame.
    ASSERT_EQ(2, view->getMeasuredPoints().count);
    Vector3d expectedA;
    Vector3d expectedB;
    // There is no direct step from the scan node to the base node: the point goes up to model
    // coordinates at level 0 and from there down into the base node's frame.
    const Vector3d wa = nodeToModel(a);
    const Vector3d wb = nodeToModel(b);
    view->getBaseNode()->pointFromLevel(expectedA, wa.x, wa.y, wa.z, 0, false);
    view->getBaseNode()->pointFromLevel(expectedB, wb.x, wb.y, wb.z, 0, false);
    // The list keeps the order of the clicks, so the head belongs to the first click and the tail
    // to the second.
    EXPECT_NEAR(length(view->getMeasuredPoints().head->item->point - expectedA), 0.0, 1e-5);
    EXPECT_NEAR(length(view->getMeasuredPoints().tail->item->point - expectedB), 0.0, 1e-5);

    const std::string text = log->toPlainText().toStdString();
    EXPECT_NE(text.find("Measure Points in 3D"), std::string::npos) << text;
    EXPECT_NE(text.find("P1 ["), std::string::npos) << text;
    EXPECT_NE(text.find("[X,Y]"), std::string::npos) << text;
    // The expected length is written by formatLengthString, so the check does not depend on a
    // number format fixed in the test.
    const std::string distance = "Distance from P1 = " + formatLengthString(length(expectedB - expectedA), true) + ".";
    EXPECT_NE(text.find(distance), std::string::npos) << text << "\nexpected: " << distance;
}

TEST_F(PickingTest, SnappedPointUnderATransformedGroupAndNodeIsInModelCoordinates)
{
    scanNode()->setRT(0, 0, 0.2, 0.3, 0.4, 0.1);
    scanNode()->rebuildMatrices();
    auto* group = new GenericGroupObjectL(scanNode(), nullptr);
    // The same matrix is given to the group and used again for the expected positions, so the two
    // cannot drift apart.
    double groupTransform[16];
    turnAboutZ(groupTransform, 0.3, Vector3d(-0.2, 0.5, 0.15));
    group->setLocalTransform(groupTransform);
    scanNode()->getObjectList().addTail(group);
    scanNode()->addObject(group);
    const Vector3d start(-0.6, -1.0, 1.4);
    const Vector3d end(0.6, -1.0, 1.4);
    PipeObject* pipe = addPipe(start, end, "snap", group);

    // The axis middle, from the group frame through the group and the node.
    double toWorld[16];
    scanNode()->getTransfToLevel(toWorld, 0, false);
    const Vector3d middle = 0.5 * (start + end);
    // The inner call takes the point from the group's frame to the node's, the outer one from
    // there to level 0. The middle is (0, -1, 1.4); the group alone moves it to about (0.096,
    // -0.455, 1.55), some 0.57 away.
    const Vector3d expected = applyRow(toWorld, applyRow(groupTransform, middle));
    ASSERT_GT(length(expected - middle), 0.3) << "the frames must differ for the test to tell them apart";
    int x = 0, y = 0;
    windowOf(expected, x, y);

    Script script(view, { middleAt(x, y) });
    Vector3d result;
    int status = -1;
    view->pickPoint3D(&result, &status);
    EXPECT_EQ(status, threeDrawClass_c::pickSnapped);
    // On the axis in model coordinates, near its middle.
    const Vector3d worldStart = applyRow(toWorld, applyRow(groupTransform, start));
    const Vector3d worldEnd = applyRow(toWorld, applyRow(groupTransform, end));
    const Vector3d along = unit(worldEnd - worldStart);
    // Taking away the part along the axis leaves the sideways distance. That is held to 1e-4,
    // while the position along the axis may be 0.1 off because the click is rounded to a pixel. A
    // result 0.05 further along the pipe passes; one 0.05 beside it does not.
    const Vector3d offAxis = (result - worldStart) - dot(result - worldStart, along) * along;
    EXPECT_LT(length(offAxis), 1e-4) << result.x << " " << result.y << " " << result.z;
    EXPECT_LT(length(result - expected), 0.1) << result.x << " " << result.y << " " << result.z;
    EXPECT_NE(pipe, nullptr);

    // The end-point pick gives the axis from the nearer end in the same
    // coordinates, and the pipe's diameter.
    int sx = 0, sy = 0;
    // This lies a fifth of the way from the start, so the start is the nearer end and the axis
    // must run from start to end. A click beyond the middle would turn its sign.
    windowOf(0.8 * worldStart + 0.2 * worldEnd, sx, sy);
    Script endScript(view, { middleAt(sx, sy) });
    Vector3d axis;
    double diameter = 0.0;
    view->pickEndPoint(&result, &status, &axis, &diameter);
    EXPECT_EQ(status, threeDrawClass_c::pickSnapped);
    EXPECT_NEAR(length(axis - (worldEnd - worldStart)), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(diameter, 0.1);
}

// Deleting marks the pipe as erased and leaves the object in being, which is why the same pointer
// can be checked after the deletion and again after the undo.
TEST_F(PickingTest, DeleteUndeleteAndUndo)
{
    PipeObject* pipe = addPipe(Vector3d(-0.5, -1, 1.5), Vector3d(0.5, -1, 1.5), "doomed");
    int x = 0, y = 0;
    windowOf(nodeToModel(Vector3d(0, -1, 1.5)), x, y);

    // Any-section deletion refuses a pipe and asks again; Esc ends it.
    {
        // Each script has a block of its own, so it is gone before the next one starts. The
        // refused click leaves the operation waiting, and finished() shows that the Esc was needed
        // as well.
        Script script(view, { leftAt(x, y), escape() });
        EXPECT_EQ(0, view->deleteObject(23, 1));
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(0, pipe->isErased());
    }
    // Read after the refused deletion, so the increase by one below belongs to the accepted
    // deletion alone.
    const int steps = view->getBaseNode()->getUndoHistory().stepCount();
    {
        Script script(view, { leftAt(x, y) });
        threeDrawEditDeleteObject(7);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(1, pipe->isErased());
    EXPECT_EQ(steps + 1, view->getBaseNode()->getUndoHistory().stepCount());
    EXPECT_TRUE(view->isModified());
    // A deleted object is no candidate any more.
    Vector3d p;
    EXPECT_EQ(nullptr, view->pickObjectAt(x, y, 0, &p));

    threeDrawEditUndo();
    EXPECT_EQ(0, pipe->isErased());
    EXPECT_EQ(pipe, view->pickObjectAt(x, y, 7, &p));
}

// Interrogating an object leaves hovering switched on after the operation has returned, and that
// state is what the hover calls below rely on.
TEST_F(PickingTest, InterrogatedPipeThenHoverDescribesTheObjectUnderTheMouse)
{
    PipeObject* first = addPipe(Vector3d(-0.6, -1, 1.2), Vector3d(0.6, -1, 1.2), "first pipe");
    PipeObject* second = addPipe(Vector3d(-0.6, -1, 1.8), Vector3d(0.6, -1, 1.8), "second pipe");
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    windowOf(nodeToModel(Vector3d(0, -1, 1.2)), x1, y1);
    windowOf(nodeToModel(Vector3d(0, -1, 1.8)), x2, y2);

    Script script(view, { leftAt(x1, y1) });
    EXPECT_EQ(1, view->interrogateObject(0));
    // Reading back() of an empty vector is undefined, so an empty record has to stop the test
    // here.
    ASSERT_FALSE(info.current.empty());
    EXPECT_EQ(info.current.back(), first);
    ASSERT_FALSE(info.shownRows.empty());
    EXPECT_NE(info.shownRows.back().find("first pipe"), std::string::npos);

    // Hovering writes the information of each new object under the mouse.
    info.shownRows.clear();
    view->hover(x2, y2, 0);
    view->hover(x2, y2 + 1, 0); // the same object: nothing new
    // The first pipe is reported again although the interrogation already described it: what
    // counts is a change from the object last under the mouse. Three calls therefore give two
    // reports.
    view->hover(x1, y1, 0);
    ASSERT_EQ(info.shownRows.size(), 2u);
    EXPECT_NE(info.shownRows[0].find("second pipe"), std::string::npos);
    EXPECT_NE(info.shownRows[1].find("first pipe"), std::string::npos);
    EXPECT_NE(second, nullptr);

    // The next operation ends the hovering.
    view->prepareOperation();
    // Cleared after prepareOperation, so that rows written while it ran would not count as hover
    // output.
    info.shownRows.clear();
    view->hover(x2, y2, 0);
    EXPECT_TRUE(info.shownRows.empty());
}

TEST_F(PickingTest, ClickedScanPointBecomesAPointObjectOfItsScanNode)
{
    std::vector<Vector3d> points = drawnScanPoints();
    ASSERT_FALSE(points.empty());
    const Vector3d target = points[points.size() / 2];
    int x = 0, y = 0;
    ASSERT_TRUE(projectScanPoint(target, x, y));
    const int before = scanNode()->getObjectList().count;

    Script script(view, { leftAt(x, y) });
    threeDrawModelSurveyBallsPlaceManually(false, false);
    // This has to stop the test on failure: the next line reads the tail of the list and takes it
    // to be the new object.
    ASSERT_EQ(before + 1, scanNode()->getObjectList().count);
    auto* point = dynamic_cast<PointObject*>(scanNode()->getObjectList().tail->item);
    ASSERT_NE(point, nullptr);
    // A drawn scan point (in the scan node's frame) under the click.
    double nearest = 1e9;
    // The nearest of the drawn points is sought, not the target itself, because the click may pick
    // a neighbour within its reach. The pixel check below then ties the choice to the click: an
    // offset of (3, 2) passes with 3.6, one of (3, 3) fails with 4.2.
    for (const Vector3d& p : points)
        nearest = std::min(nearest, length(point->getPointPosition() - p));
    EXPECT_LT(nearest, 1e-5);
    int px = 0, py = 0;
    ASSERT_TRUE(projectScanPoint(point->getPointPosition(), px, py));
    EXPECT_LE(std::hypot(px - x, py - y), 4.0);

    // A typed position without the prompt changes nothing.
    EXPECT_EQ(0, view->createPoint(1));
    EXPECT_EQ(before + 1, scanNode()->getObjectList().count);
}

TEST_F(PickingTest, EscEndsEachOperationWithoutChanges)
{
    PipeObject* pipe = addPipe(Vector3d(-0.5, -1, 1.5), Vector3d(0.5, -1, 1.5), "kept");
    const int objects = scanNode()->getObjectList().count;
    const int steps = view->getBaseNode()->getUndoHistory().stepCount();
    // Each row holds the value its operation returns after a lone Esc. Measuring gives 1 even with
    // no point taken; the others give 0 when nothing was done.
    const struct {
        const char* what;
        std::function<int()> run;
        int result;
    } operations[] = {
        { "measure", [this] { return view->measurePoints3D(); }, 1 },
        { "create point", [this] { return view->createPoint(0); }, 0 },
        { "delete", [this] { return view->deleteObject(0, 1); }, 0 },
        { "interrogate", [this] { return view->interrogateObject(0); }, 0 },
    };
    for (const auto& op : operations) {
        // Made anew in each round and destroyed at its end, so every operation gets an Esc of its
        // own.
        Script script(view, { escape() });
        EXPECT_EQ(op.result, op.run()) << op.what;
        EXPECT_TRUE(script.finished()) << op.what;
        EXPECT_EQ(0, view->getMeasuredPoints().count) << op.what;
        EXPECT_EQ(objects, scanNode()->getObjectList().count) << op.what;
        EXPECT_EQ(steps, view->getBaseNode()->getUndoHistory().stepCount()) << op.what;
        EXPECT_EQ(0, pipe->isErased()) << op.what;
    }
    // Adding the pipe directly does not mark the view as modified, so a raised flag would come
    // from one of the operations.
    EXPECT_FALSE(view->isModified());
}

TEST_F(PickingTest, ProjectedCellsAreTheCellsGlSelectionHits)
{
    // The scan-point pick projects on the CPU what a GL selection pass over
    // the cells would report: the same cells inside the 6-pixel window.
    std::vector<threeDrawClass_c::CartTarget> targets;
    view->collectCartTargets(targets, nullptr);
    ASSERT_FALSE(targets.empty());
    std::vector<Vector3d> points = drawnScanPoints();
    // A third of the way, the middle and the last point: with 300 points these are 100, 150 and
    // 299.
    for (const std::size_t k : { points.size() / 3, points.size() / 2, points.size() - 1 }) {
        int x = 0, y = 0;
        ASSERT_TRUE(projectScanPoint(points[k], x, y));
        Vector3d p;
        RotVkNode* node = nullptr;
        ASSERT_EQ(1, view->pickCartPoint(targets, x, y, 6, 6, &p, &node));
        CartImage* image = targets[0].image;

        ASSERT_TRUE(view->makeCurrent());
        // A hit record with one name takes four entries: the name count, the least and greatest
        // depth, and the name. The buffer thus has room for a hit on every cell plus 16 spare
        // entries. It must be set before selection mode is entered.
        std::vector<GLuint> records(std::size_t(4 * image->cellCount() + 16));
        glSelectBuffer(GLsizei(records.size()), records.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        GLint port[4] = { 0, 0, view->getWidget()->getWidth(), view->getWidget()->getHeight() };
        // The pick matrix has to be multiplied in before the projection, so that it narrows the
        // finished picture to the 6-pixel window. GL counts y from the bottom: in a view 600 high,
        // a click at y = 100 becomes 500.
        gluPickMatrix(x, port[3] - y, 6, 6, port);
        glMultMatrixd(view->getProjectionMatrix());
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // Loading replaces the current modelview matrix, so the cells pass through the image's
        // transform and the projection alone, the same product as clip below.
        glLoadMatrixd(image->transform);
        image->drawForPicking(0, 0);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // Leaving selection mode returns the number of hit records, or a negative number if the
        // buffer overflowed. The check for more than 0 catches both an overflow and an empty
        // result.
        const GLint hits = glRenderMode(GL_RENDER);
        ASSERT_GT(hits, 0);
        std::vector<int> selected;
        // Record h starts at entry 4 * h and its name is the fourth entry, so record 2 has its
        // name at 11. This holds only while drawForPicking keeps one name on the stack per cell.
        for (GLint h = 0; h < hits; ++h)
            selected.push_back(int(records[std::size_t(4 * h + 3)]));

        double clip[16];
        // With row vectors the first factor acts first: cell to view, then view to clip
        // coordinates.
        matMul(4, 4, 4, image->transform, view->getProjectionMatrix(), clip);
        // The picker is given y counted from the top, as the click is, without the flip that
        // gluPickMatrix needs.
        ScanPointPicker picker(port, x, y, 6);
        // Columns run outside and rows inside, the order of drawing, because the two lists are
        // compared in sequence. The cells themselves are stored row by row: with 100 columns,
        // column 5 of row 2 is index 205. Validity is asked of the scan pixel behind the cell:
        // origin row 10 and step 4 put row 3 at pixel row 22.
        for (int i = 0; i < image->nCols; ++i)
            for (int j = 0; j < image->nRows; ++j)
                if (image->scan->isPixelValid(image->originRow + j * image->rowStep, image->originCol + i * image->colStep))
                    picker.addPoint(0, i + j * image->nCols, clip, image->cells[i + j * image->nCols]);
        std::vector<int> projected;
        for (const ScanPointPicker::Hit& hit : picker.hits())
            projected.push_back(hit.index);
        EXPECT_EQ(projected, selected) << "at " << x << ", " << y;
    }
}

TEST_F(PickingTest, CellPickAmongCellsAtOneSpotIsTheFirstDrawn)
{
    // Cells moved onto a few spots, so that many lie at the same distance
    // from the cursor: the pick is the first of them in drawing order,
    // column by column, as a picker fed in that order chooses.
    std::vector<threeDrawClass_c::CartTarget> targets;
    view->collectCartTargets(targets, nullptr);
    ASSERT_FALSE(targets.empty());
    CartImage* image = targets[0].image;
    ASSERT_NE(image->scan->getValidityMask(), nullptr);
    // At least five columns and rows make the six source cells repeat and make sure that the cell
    // in column 1, row 3, deleted below, exists.
    ASSERT_GT(image->nCols, 4);
    ASSERT_GT(image->nRows, 4);
    // Copying in place works because the source cells, columns 0 and 1 of rows 0 to 2, map onto
    // themselves and keep their values. Column 7 of row 5, for example, takes the position of
    // column 1 of row 2.
    for (int j = 0; j < image->nRows; ++j)
        for (int i = 0; i < image->nCols; ++i)
            image->cells[i + j * image->nCols] = image->cells[(i % 2) + (j % 3) * image->nCols];
    // Some cells of the first columns no longer valid.
    image->scan->deletePixel(image->originRow, image->originCol);
    // This cell shares its spot with column 1 of row 0, which stays valid and is drawn earlier.
    // The other deletion removes the very first cell, so the spot of cell 0 must be answered by a
    // later cell.
    image->scan->deletePixel(image->originRow + 3 * image->rowStep, image->originCol + image->colStep);
    image->scan->syncMasks();
    // Five of the six spots are tried. For spot 0 the cell serves merely as a position, since it
    // has been deleted itself.
    for (const int spot : { 0, 1, image->nCols, image->nCols + 1, 2 * image->nCols }) {
        const Vector3f& c = image->cells[spot];
        Vector3d world;
        targets[0].node->pointToLevel(world, c.x, c.y, c.z, 0, false);
        int x = 0, y = 0;
        windowOf(world, x, y);
        Vector3d p;
        RotVkNode* node = nullptr;
        // Clicking one pixel beside the spot gives its cells an equal distance that is not zero,
        // so the order of drawing has to decide.
        ASSERT_EQ(1, view->pickCartPoint(targets, x + 1, y, 6, 6, &p, &node)) << spot;

        double clip[16];
        matMul(4, 4, 4, image->transform, view->getProjectionMatrix(), clip);
        GLint port[4] = { 0, 0, view->getWidget()->getWidth(), view->getWidget()->getHeight() };
        // The reference picker needs the same shifted x as the pick above, or the two would
        // measure different distances.
        ScanPointPicker picker(port, x + 1, y, 6);
        for (int i = 0; i < image->nCols; ++i)
            for (int j = 0; j < image->nRows; ++j)
                if (image->scan->isPixelValid(image->originRow + j * image->rowStep, image->originCol + i * image->colStep))
                    picker.addPoint(0, i + j * image->nCols, clip, image->cells[i + j * image->nCols]);
        const std::optional<ScanPointPicker::Hit> best = picker.nearestInWindow(6, 100.0);
        ASSERT_TRUE(best.has_value()) << spot;
        // The cell index is compared, not the point p: the cells at one spot have the same
        // position, so p could not tell which of them was chosen.
        EXPECT_EQ(image->pickedCell, best->index) << spot;
    }
}
