// The modeller bubble view of a bubble window on the room scan: its menus by
// state and their dispatch, boxes drawn into partial boxes or child windows
// and shared by the window family, zoom, marks, the saved view and the
// polygon capture of a cloud into a multi-scan view.

#include "BubbleFixture.h"
#include "support/ShownFileDialog.h"

#include "annotations/AnnotationScan.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/GenericContextMenu.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/CloudMask.h"
#include "services/ActiveDiscipline.h"
#include "services/CursorStack.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/NestedLoop.h"
#include "view2d/PickList.h"
#include "view3d/ThreeDrawClass.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

using bubbletest::ScratchFolder;

namespace {

// Drives a modeller bubble view with synthetic mouse, key and wheel events and through its menu
// handler, then reads the outcome from the viewers, the scan and drawn pixels. The fixture
// installs global hooks, menu handlers, the discipline source and the status field, and takes them
// out once the remaining windows are deleted. Tests settle a window before using widget
// coordinates and mostly get expected image positions from the view's own mapping. Those that need
// a scan node build a local RoomModelView, and the viewer on it must be deleted before that model
// goes.
std::string modellerDiscipline = "Pipework";
// Reads the string at each call, so a test changes discipline by assigning to it, without
// installing the source again.
std::string modellerDisciplineAnswer() { return modellerDiscipline; }

// A multi-scan model view holding the room scan in one scan node.
class RoomModelView : public threeDrawClass_c {
public:
    // Builds the tree from the top down: base node, two fixed nodes marked to be skipped in
    // traversal, then a viewpoint with the scan node under it. The scan is lent, not handed over,
    // because the fixture owns it.
    explicit RoomModelView(ScannerScan* scan)
        : threeDrawClass_c(nullptr)
    {
        baseNode = new RotVkNode(this, nullptr, "baseNode");
        initBaseNode();
        setMultiModel(1);
        for (const char* name : { "CloudBasket", "Clipboard" }) {
            auto* fixed = new RotVkNode(this, baseNode, name);
            fixed->setName(name);
            fixed->setSkipTraversal(1);
        }
        auto* viewpoint = new RotVkNode(this, baseNode, "RotVkNode");
        viewpoint->setName("Viewpoint1");
        node = new ImageNode(this, viewpoint, "ImageNode");
        node->setName("room.qjc");
        node->lendScan(scan);
    }
    // The lent scan is taken back before the tree is cleared, so the node no longer holds it when
    // it goes. baseNode is set to null because the base class destructor still runs after this
    // body.
    ~RoomModelView() override
    {
        if (currentThreeDraw == this)
            currentThreeDraw = nullptr;
        node->takeBackLentScan();
        baseNode->clearNode();
        delete baseNode;
        baseNode = nullptr;
    }
    // Points pass through unchanged, so in this model a node's coordinates and the model's are the
    // same and expected values need no transform.
    Vector3d nodePointToModel(const Vector3d& point, RotVkNode*) override { return point; }
    Vector3f nodePointToModel(const Vector3f& point, RotVkNode*) override { return point; }
    RotVkNode* getWorkingNode() override { return baseNode; }
    ScanNodeWindow* getOwnTwoDWindow() override { return nullptr; }
    // Gives sixteen zeros, not an identity matrix, so nothing tested here may rely on it.
    std::array<double, 16> getReferenceMatrix() override { return {}; }
    std::string getDocumentName() override { return "model"; }
    ImageNode* getOwnScanNode() override { return nullptr; }
    bool isSingleScanView() override { return false; }
    bool isMultiModelView() override { return true; }

    ImageNode* node = nullptr;
};

class ModellerBubbleViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBubbleViewerHooks(&hooks);
        installBubbleViewMenuHandlers(true);
        setActiveDisciplineSource(modellerDisciplineAnswer);
        // The string is global and one test sets it to another discipline, so it is put back
        // before each test.
        modellerDiscipline = "Pipework";
        setStatusTextField(&status);
        bubbletest::buildRoomScan(scan);
    }
    void TearDown() override
    {
        // Walks a copy, because a viewer leaves the global list when it is deleted and would upset
        // a loop over the list itself.
        for (BubbleViewer* viewer : std::vector<BubbleViewer*>(bubbleWindows))
            delete viewer;
        // This copy is taken only after the first loop is done. Child windows close with their
        // parents there, so a copy made earlier could hold viewers already deleted.
        for (BubbleViewer* viewer : std::vector<BubbleViewer*>(imageWindows))
            delete viewer;
        // The status field and the hooks are members of the fixture, so the global pointers to
        // them are cleared before they are destroyed.
        setStatusTextField(nullptr);
        setActiveDisciplineSource(nullptr);
        installBubbleViewMenuHandlers(false);
        setBubbleViewerHooks(nullptr);
    }
    // The viewer joins a global window list and TearDown deletes whatever is left there. A test
    // that passes a node from a local model has to delete the viewer itself, since TearDown runs
    // after that model is gone.
    BubbleViewer* open(RotVkNode* node = nullptr)
    {
        auto* viewer = new BubbleViewer(nullptr, node, &scan, folder.path("room.qjc"), true);
        settle(viewer);
        return viewer;
    }
    // The order counts: the resize is applied through its timer event, and only then is the
    // picture drawn at the new size. Widget coordinates used before this would refer to the old
    // size.
    static void settle(BubbleViewer* viewer)
    {
        viewer->resizeFrame(400, 200);
        bubbletest::applyPendingResize(*viewer->getView());
        viewer->getView()->renderAndRepaint();
        QApplication::processEvents();
    }
    // The labels of the main menu shown now, separators left out.
    static std::set<std::string> shownEntries(ModellerBubbleView* view)
    {
        // The filter returns positions in the full menu table.
        const std::vector<int> hidden = view->buildMenuFilter(0);
        std::set<std::string> shown;
        int i = 0;
        for (const PopFunction& entry : bubbleMenuTable) {
            if (!entry.separator && std::find(hidden.begin(), hidden.end(), i) == hidden.end())
                shown.insert(entry.label);
            // Separators are counted too. Without that, each entry after the first separator would
            // be compared with the wrong position.
            ++i;
        }
        return shown;
    }
    static void mouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button)
    {
        // sendEvent delivers at once, so the effect can be checked on the next line. On release
        // the set of held buttons is empty, as Qt reports it for the last button let go.
        const QPointF local(x, y);
        QMouseEvent event(type, local, w->mapToGlobal(local), button,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    // A left-button drag of a box on the view.
    static void dragBox(ModellerBubbleView* view, int x0, int y0, int x1, int y1)
    {
        mouse(view, QEvent::MouseButtonPress, x0, y0, Qt::LeftButton);
        // A stop halfway makes the view handle a box that is still growing before it gets the
        // final corner.
        mouse(view, QEvent::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, x1, y1, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, x1, y1, Qt::LeftButton);
    }
    static std::vector<std::array<int, 4>> boxesOf(const BubbleViewer* viewer)
    {
        // The list receives its own box objects, so they are freed with deleteAll(true) after
        // their values are taken out in the order left, top, right, bottom.
        List<PartialBox> copy;
        viewer->copyBoxesTo(copy);
        std::vector<std::array<int, 4>> out;
        for (ListNode<PartialBox>* n = copy.head; n; n = n->next)
            out.push_back({ n->item->left, n->item->top, n->item->right, n->item->bottom });
        copy.deleteAll(true);
        return out;
    }
    std::string statusText() const { return status.toPlainText().toStdString(); }

    BubbleViewerHooks hooks;
    QTextEdit status;
    TestScannerScan scan;
    ScratchFolder folder;
};

} // namespace

// Each case opens a fresh window, brings it into one state and compares the complete set of
// labels, so an entry shown wrongly fails as surely as one missing.
TEST_F(ModellerBubbleViewTest, MainMenuEntriesFollowTheViewsState)
{
    struct Case {
        const char* what;
        bool child;
        bool perspective;
        const char* discipline;
        std::set<std::string> shown;
    };
    const std::set<std::string> always = { "Select &Partial", "Print &Local Coordinates", "Print &World Coordinates",
        "Save Current View as PNG", "Clear Active Measurement", "Hide All Annotations" };
    // Adds a case's extra labels to those common to all four cases.
    auto with = [&always](std::initializer_list<const char*> more) {
        std::set<std::string> s = always;
        s.insert(more.begin(), more.end());
        return s;
    };
    const Case cases[] = {
        { "flat main window", false, false, "Pipework",
            with({ "Create &Child Window", "Optimise Contrast", "Rotate", "Switch to Bubble View" }) },
        { "perspective main window", false, true, "Pipework", with({ "Optimise Contrast", "Switch to Flat View" }) },
        { "flat child window", true, false, "Pipework", with({ "Rotate", "Switch to Bubble View" }) },
        { "flat main window, registration", false, false, "Registration",
            with({ "Create &Child Window", "Optimise Contrast", "Rotate", "Switch to Bubble View", "Hide Targets" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modellerDiscipline = c.discipline;
        BubbleViewer* top = open();
        BubbleViewer* viewer = c.child ? top->openChildViewer(100, 300, 20, 80) : top;
        ASSERT_NE(viewer, nullptr);
        if (c.perspective)
            viewer->setZoomMode(0);
        EXPECT_EQ(shownEntries(viewer->getView()), c.shown);
        // Deleting the main window closes the child as well, so the next case starts without
        // windows.
        delete top;
    }
    // The menu tables are built once and shared by every view.
    EXPECT_TRUE(bubbleMenusBuilt);
    // The count includes separators. Valid positions are therefore 0 to 23, and the next test uses
    // 24 as the first one beyond the table.
    EXPECT_EQ(bubbleMenuTable.size(), 24u);
    EXPECT_EQ(bubbleLabelMenuTable.size(), 5u);
}

// A pop-up leaves out hidden entries, so the place of an action in it differs from its index in
// the table. The view's handler works with the table index, and the test shows that the menu
// passes on that one.
TEST_F(ModellerBubbleViewTest, AChoiceInThePoppedUpMenuRunsItsEntryByItsFullIndex)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    mouse(view, QEvent::MouseButtonPress, 50, 50, Qt::RightButton);
    GenericContextMenu* menu = view->getContextMenu(0);
    ASSERT_TRUE(menu->isVisible());
    // The press counts as held while the menu is open and is released when the menu hides, whether
    // or not an entry was chosen.
    EXPECT_EQ(view->buttonDown, 1);
    // "Rotate" sits lower in the pop-up than in the table: the hidden
    // entries above it are skipped, and the view still gets index 13.
    QAction* rotate = menu->actionOfEntry(BubbleMenu::Rotate);
    ASSERT_NE(rotate, nullptr);
    EXPECT_LT(menu->actions().indexOf(rotate), BubbleMenu::Rotate);
    rotate->trigger();
    menu->hide();
    // Rotation 2 is a half turn; choosing the entry again at the end of the test gives 0.
    EXPECT_EQ(view->rotation, 2);
    EXPECT_EQ(view->buttonDown, 0);

    // Dismissing the menu changes nothing but the press.
    mouse(view, QEvent::MouseButtonPress, 50, 50, Qt::RightButton);
    ASSERT_TRUE(menu->isVisible());
    menu->hide();
    EXPECT_EQ(highlightedBubbleMenuIndex, -1);
    EXPECT_EQ(view->rotation, 2);
    EXPECT_EQ(view->buttonDown, 0);
    EXPECT_FALSE(UkBubbleView::buttonPressed);

    // Hiding annotations shows "Show All Annotations" next time; an index
    // beyond the table is refused.
    EXPECT_EQ(view->linkCallBubbleWindow(BubbleMenu::HideAnnotations, -1), 1);
    EXPECT_FALSE(view->annotationsShown);
    EXPECT_TRUE(shownEntries(view).count("Show All Annotations"));
    // A refused index returns 1, just like a command that ran, so the result does not tell them
    // apart. Only the call without a view gives 0.
    EXPECT_EQ(view->linkCallBubbleWindow(24, -1), 1);
    EXPECT_EQ(linkCallBubbleWindow(nullptr), 0);
    view->linkCallBubbleWindow(BubbleMenu::Rotate, -1);
    EXPECT_EQ(view->rotation, 0);
}

TEST_F(ModellerBubbleViewTest, DraggedBoxesBecomePartialBoxesOfTheScan)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    // The expected box comes from the view's own mapping of the two widget corners, so the test
    // holds whatever part of the panorama is on view.
    const Vector3i a = view->viewToImagePixelAt(100, 100);
    const Vector3i b = view->viewToImagePixelAt(300, 180);
    const std::array<int, 4> expected = { a.x, a.y, b.x, b.y };

    // The same box whichever corner the drag starts from.
    const std::array<std::array<int, 4>, 3> drags
        = { { { 100, 100, 300, 180 }, { 300, 100, 100, 180 }, { 300, 180, 100, 100 } } };
    // Left and top must come out as the smaller values for each starting corner. As Shift is not
    // held, each new selection drops the box before it, and the count stays at 1 through the loop.
    for (const auto& d : drags) {
        view->startBoxSelection(false);
        EXPECT_TRUE(view->boxSelecting);
        dragBox(view, d[0], d[1], d[2], d[3]);
        EXPECT_FALSE(view->boxSelecting);
        ASSERT_EQ(boxesOf(viewer).size(), 1u);
        EXPECT_EQ(boxesOf(viewer).front(), expected);
    }
    // The box is also handed to the scan as a partial, whose first column and end row are those of
    // the box, without an offset.
    ASSERT_EQ(scan.getNumPartials(), 1);
    EXPECT_EQ(scan.getPartials().head->item->firstColumn, a.x);
    EXPECT_EQ(scan.getPartials().head->item->endRow, b.y);

    // With Shift held a second box joins the first; a box of no width makes
    // nothing and ends the selection.
    view->shiftDown = true;
    view->startBoxSelection(false);
    dragBox(view, 20, 20, 60, 60);
    EXPECT_EQ(boxesOf(viewer).size(), 2u);
    view->startBoxSelection(false);
    // Start and end share x = 80, so the width is 0. The two boxes already there must survive.
    dragBox(view, 80, 20, 80, 60);
    EXPECT_FALSE(view->boxSelecting);
    EXPECT_EQ(boxesOf(viewer).size(), 2u);
    view->shiftDown = false;
    view->startBoxSelection(false);
    EXPECT_EQ(boxesOf(viewer).size(), 0u) << "a new selection without Shift starts afresh";
    // Starting afresh removes the boxes from the scan too, not just from the window.
    EXPECT_EQ(scan.getNumPartials(), 0);
    // Esc ends the selection without a box.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &escape);
    EXPECT_FALSE(view->boxSelecting);
}

TEST_F(ModellerBubbleViewTest, ABoxAcrossTheSeamGivesTwoPartialBoxesAndNoChildWindow)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    viewer->setZoomMode(0);
    // Column 0 is brought to the centre so that the seam lies well inside the view. The row is
    // kept as it was.
    view->setCentre(0, view->centreRow);
    // The mapping from widget to image has to be worked out again for the new centre before the
    // search below reads it.
    view->gridDirty = true;
    view->renderImage();
    // Find where the panorama's last column meets column 0 along a row.
    const int y0 = 80, y1 = 120;
    int seamX = -1;
    // Going right, columns rise by small steps until the seam, where they fall from the last
    // column to 0. In an image of 720 columns that is a drop of 719, and the threshold of 100
    // keeps small backward steps from counting.
    for (int x = 2; x < view->viewWidth - 2 && seamX < 0; ++x)
        if (view->viewToImagePixelAt(x, y0).x < view->viewToImagePixelAt(x - 1, y0).x - 100)
            seamX = x;
    // The drags reach 20 pixels to either side of the seam, so a margin of 30 keeps both ends
    // inside the view.
    ASSERT_GT(seamX, 30) << "the view must show the seam";
    ASSERT_LT(seamX, view->viewWidth - 30);
    const Vector3i left = view->viewToImagePixelAt(seamX - 20, y0);
    const Vector3i right = view->viewToImagePixelAt(seamX + 20, y1);
    const int last = view->getImageWidth() - 1;

    // The argument true asks for a child window. A region that wraps round the seam is not one
    // range of columns, so no window may open.
    view->startBoxSelection(true);
    dragBox(view, seamX - 20, y0, seamX + 20, y1);
    EXPECT_TRUE(viewer->getChildViewers().empty());

    view->startBoxSelection(false);
    dragBox(view, seamX - 20, y0, seamX + 20, y1);
    const auto boxes = boxesOf(viewer);
    ASSERT_EQ(boxes.size(), 2u);
    // In the perspective view the row depends on the column as well, so the upper widget corner
    // need not have the smaller row.
    const int top = std::min(left.y, right.y), bottom = std::max(left.y, right.y);
    // The first box runs from the left corner to the last column and the second from column 0 to
    // the right corner. Both have the same rows.
    EXPECT_EQ(boxes[0], (std::array<int, 4> { left.x, top, last, bottom }));
    EXPECT_EQ(boxes[1], (std::array<int, 4> { 0, top, right.x, bottom }));
}

TEST_F(ModellerBubbleViewTest, AChildWindowShowsItsRegionAndSharesTheFamilysBoxes)
{
    BubbleViewer* top = open();
    // The region is given with both pairs reversed. It is put in order, and the marked rectangle
    // below reads columns 100 to 300 and rows 20 to 80.
    BubbleViewer* child = top->openChildViewer(300, 100, 80, 20);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->openChildViewer(0, 10, 0, 10), nullptr) << "a child has no children";
    ModellerBubbleView* view = child->getView();
    int c0, c1, r0, r1;
    view->getMarkedRectangle(&c0, &c1, &r0, &r1);
    EXPECT_EQ((std::array<int, 4> { c0, c1, r0, r1 }), (std::array<int, 4> { 100, 300, 20, 80 }));
    settle(child);
    // Every pixel of the child window lies in the region.
    for (int x = 1; x < view->viewWidth; x += 7)
        for (int y = 1; y < view->viewHeight; y += 7) {
            const Vector3i p = view->viewToImagePixelAt(x, y);
            ASSERT_GE(p.x, 100);
            ASSERT_LE(p.x, 300);
            ASSERT_GE(p.y, 20);
            ASSERT_LE(p.y, 80);
        }

    // A box marked in the child is the family's and the scan's.
    BubbleViewer* second = top->openChildViewer(400, 500, 100, 200);
    view->startBoxSelection(false);
    dragBox(view, 20, 10, 60, 40);
    ASSERT_EQ(boxesOf(top).size(), 1u);
    EXPECT_EQ(boxesOf(child), boxesOf(top));
    EXPECT_EQ(boxesOf(second), boxesOf(top));
    // Three windows show the box, yet the scan must hold it once.
    EXPECT_EQ(scan.getNumPartials(), 1);
    // The view's partial boxes are refreshed at its next paint.
    top->getView()->drawingArea->grab();
    EXPECT_TRUE(shownEntries(top->getView()).count("&Reset Partials"));

    // "&Reset Partials" from a child clears the whole family and the scan.
    view->linkCallBubbleWindow(BubbleMenu::ResetPartials, -1);
    // Resetting from a child has to empty the lists of the parent and the sibling too, or the
    // windows would disagree with the scan.
    EXPECT_TRUE(boxesOf(top).empty());
    EXPECT_TRUE(boxesOf(child).empty());
    EXPECT_TRUE(boxesOf(second).empty());
    EXPECT_EQ(scan.getNumPartials(), 0);

    // "Create &Child Window" opens a child on the box.
    top->getView()->startBoxSelection(true);
    dragBox(top->getView(), 40, 40, 140, 100);
    // Two children were opened by hand above, so the dragged one makes three.
    EXPECT_EQ(top->getChildViewers().size(), 3u);
}

TEST_F(ModellerBubbleViewTest, ZoomSnapsAndFollowsTheWheel)
{
    BubbleViewer* top = open();
    BubbleViewer* child = top->openChildViewer(100, 300, 20, 80);
    settle(child);
    struct Case {
        const char* what;
        BubbleViewer* viewer;
        double from, to;
    };
    // The same 0.3 ends differently: the child, which may go below 1, settles at 0.25, while the
    // main window is held at its smallest zoom, 1.
    for (const Case& c : { Case { "child window", child, 0.3, 0.25 }, Case { "main window", top, 0.3, 1.0 } }) {
        SCOPED_TRACE(c.what);
        ModellerBubbleView* view = c.viewer->getView();
        // The field is written directly, so gridDirty is set as well. The snapping happens while
        // the picture is rendered, not when the value is assigned.
        view->zoom = c.from;
        view->gridDirty = true;
        view->renderImage();
        EXPECT_DOUBLE_EQ(view->getZoom(), c.to);
    }
    // A region 1000 x 500 offers 0.5 as its smallest zoom; the full image
    // 1 to 32.
    BubbleViewer* wide = top->openChildViewer(0, 1000, 0, 500);
    EXPECT_EQ(wide->getView()->getZoomChoices(), (std::vector<std::string> { "0.5", "1", "2", "4", "8", "16", "32" }));
    EXPECT_EQ(top->getView()->getZoomChoices(), (std::vector<std::string> { "1", "2", "4", "8", "16", "32" }));

    ModellerBubbleView* view = top->getView();
    // An angle of 120 is one notch of an ordinary wheel. A positive notch halves the zoom here,
    // from 4 to 2.
    auto wheel = [view](int delta) {
        QWheelEvent event(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    view->zoom = 4;
    wheel(120);
    EXPECT_DOUBLE_EQ(view->getZoom(), 2.0);
    // Set again because the notch before it left the zoom at 2.
    view->zoom = 4;
    wheel(-120);
    EXPECT_DOUBLE_EQ(view->getZoom(), 4.0) << "the view is not narrower than a quarter of the image";

    // Rotating twice comes back upright.
    view->rotate();
    EXPECT_EQ(view->rotation, 2);
    view->rotate();
    EXPECT_EQ(view->rotation, 0);
}

TEST_F(ModellerBubbleViewTest, MarksNearTheEdgesAreNotDrawn)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    QImage canvas(view->viewWidth, view->viewHeight, QImage::Format_RGB32);
    // Paints on a black canvas and reports whether any pixel changed. The painter is ended before
    // the pixels are read, since drawing has to be finished by then.
    auto drawn = [&canvas](const std::function<void(QPainter&)>& draw) {
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        draw(p);
        p.end();
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixel(x, y) != qRgb(0, 0, 0))
                    return true;
        return false;
    };
    int lx = 60, ly = 60, lw = 0, lh = 0;
    bool result = true;
    // At x = 0 the call returns false and leaves the canvas black. One pixel further in it draws
    // and returns true, which puts the limit between 0 and 1.
    EXPECT_FALSE(drawn([&](QPainter& p) { result = view->drawDiamondWithLabel(&p, 0, 50, &lx, &ly, &lw, &lh, "x"); }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(drawn([&](QPainter& p) {
        // A painter starts with a black pen, which would not show on the black canvas.
        p.setPen(Qt::red);
        result = view->drawDiamondWithLabel(&p, 1, 50, &lx, &ly, &lw, &lh, "x");
    }));
    EXPECT_TRUE(result);

    // The image pixel shown at widget x: the cross is drawn 11 pixels from
    // the edge and not at 10.
    double x0 = 0, y0 = 0;
    // Finds where image pixel (0, 0) lies on the widget. With one widget pixel per image pixel,
    // column 10 - x0 then falls on widget x = 10 and column 11 - x0 on 11.
    view->flatPosition(0, 0, &x0, &y0);
    const double row = view->viewHeight / 2 - y0;
    EXPECT_FALSE(drawn([&](QPainter& p) { view->drawTargetCross(&p, float(10 - x0), float(row), "T", false, 0); }));
    EXPECT_TRUE(drawn([&](QPainter& p) { view->drawTargetCross(&p, float(11 - x0), float(row), "T", false, 0); }));

    // A label box placed beside its mark gives its corner back; a stored
    // corner is kept.
    int bx = -1, by = 0, bw = 0, bh = 0;
    // The corner starts at -1, meaning that none is stored. The label is then placed 3 pixels
    // right of and below the mark at (100, 50), and (103, 53) is written back.
    drawn([&](QPainter& p) { view->drawLabelBox(&p, 100, 50, &bx, &by, &bw, &bh, "label"); });
    EXPECT_EQ(bx, 103);
    EXPECT_EQ(by, 53);
    EXPECT_GT(bw, 0);
}

TEST_F(ModellerBubbleViewTest, TheSavedViewIsThePictureOnTheScreen)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    // Puts a marked box on the view, so the comparison also covers what is painted over the
    // panorama.
    view->startBoxSelection(false);
    dragBox(view, 40, 30, 200, 120);
    view->drawingArea->repaint();
    // Both pictures are brought to the same format, because QImage compares like with like only
    // when the formats match.
    const QImage onScreen = view->drawingArea->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The dialog's name gets ".png" in place of its extension.
    answerNextFileDialog(QString::fromStdString(folder.path("view.jpg")));
    view->linkCallBubbleWindow(BubbleMenu::SaveViewAsPng, -1);
    ASSERT_TRUE(folder.exists("view.png"));
    EXPECT_FALSE(folder.exists("view.jpg"));
    const QImage saved = QImage(QString::fromStdString(folder.path("view.png"))).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved, onScreen);

    // A picture that cannot be written says why and leaves nothing behind.
    std::string error;
    // The folder \"missing\" was not created, so the write fails; the call must return false and
    // fill in the error text.
    EXPECT_FALSE(view->writeViewPicture(folder.path("missing/view.png"), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ModellerBubbleViewTest, APolygonCapturesTheScanPointsInsideItIntoACloud)
{
    // Created only when there is none yet, and before the model view is built. It is left in place
    // for later tests.
    if (!gv)
        gv = new GlobalVariables;
    // Declared before the viewer is opened, and the viewer is deleted at the end of the test, so
    // the model and its node outlive it.
    RoomModelView model(&scan);
    BubbleViewer* viewer = open(model.node);
    ModellerBubbleView* view = viewer->getView();
    QWidget* area = view->drawingArea;

    // The capture does not return until the polygon is ended, so the clicks are put on a timer
    // first and arrive while it waits. The right-button press ends the polygon, and its position
    // (5, 5) is not a corner.
    auto capture = [&](const std::vector<QPoint>& vertices) {
        QTimer::singleShot(20, [area, vertices] {
            for (const QPoint& v : vertices) {
                mouse(area, QEvent::MouseButtonPress, v.x(), v.y(), Qt::LeftButton);
                mouse(area, QEvent::MouseButtonRelease, v.x(), v.y(), Qt::LeftButton);
            }
            mouse(area, QEvent::MouseButtonPress, 5, 5, Qt::RightButton);
        });
        return view->captureCloudInside();
    };

    // Two vertices enclose nothing. The call still returns 1, so the refusal shows only in the
    // status text and in the cloud count.
    EXPECT_EQ(capture({ { 50, 50 }, { 120, 60 } }), 1);
    EXPECT_NE(statusText().find("needs more than two vertices"), std::string::npos);
    EXPECT_EQ(scan.getClouds().count, 0);

    const std::vector<QPoint> polygon = { { 40, 40 }, { 200, 60 }, { 120, 150 }, { 60, 120 } };
    EXPECT_EQ(capture(polygon), 1);
    ASSERT_EQ(scan.getClouds().count, 1);
    const CloudMask* mask = scan.getClouds().head->item;

    // The pixels inside by a plain even-odd test of the polygon in image
    // pixels; those on an edge may go either way.
    std::vector<Vector3d> corners;
    // The corners are turned into whole image pixels first, so the reference test works on the
    // same grid as the mask.
    for (const QPoint& v : polygon) {
        const Vector3i p = view->viewToImagePixelAt(v.x(), v.y());
        corners.emplace_back(p.x, p.y, 0);
    }
    int minC = 1 << 30, maxC = 0, minR = 1 << 30, maxR = 0;
    for (const Vector3d& c : corners) {
        minC = std::min(minC, int(c.x));
        maxC = std::max(maxC, int(c.x));
        minR = std::min(minR, int(c.y));
        maxR = std::max(maxR, int(c.y));
    }
    int inside = 0, checked = 0;
    for (int c = minC; c < maxC; ++c)
        for (int r = minR; r < maxR; ++r) {
            bool odd = false, onEdge = false;
            // j trails i by one and starts at the last corner, so the edge that closes the polygon
            // is tested as well.
            for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
                const Vector3d& a = corners[i];
                const Vector3d& b = corners[j];
                // Zero means that the pixel is in line with the edge, and the range check that
                // follows limits this to the edge itself. The values are whole numbers, so
                // comparing with 0 is exact.
                const double cross = (b.x - a.x) * (r - a.y) - (b.y - a.y) * (c - a.x);
                if (cross == 0 && c >= std::min(a.x, b.x) && c <= std::max(a.x, b.x) && r >= std::min(a.y, b.y)
                    && r <= std::max(a.y, b.y))
                    onEdge = true;
                // Counts the edges crossed on the way to higher columns; an odd count means
                // inside. The first condition takes an edge only if its ends lie on different
                // sides of row r, which also rules out a level edge and so a division by zero.
                if ((a.y > r) != (b.y > r) && c < (b.x - a.x) * (r - a.y) / (b.y - a.y) + a.x)
                    odd = !odd;
            }
            if (onEdge)
                continue;
            ++checked;
            inside += odd;
            // The mask takes the row first and then the column.
            ASSERT_EQ(mask->contains(r, c), odd) << c << ", " << r;
        }
    // Keeps the loop from passing on nothing: more than 100 pixels must be inside, and some of
    // those checked must be outside.
    EXPECT_GT(inside, 100);
    EXPECT_GT(checked, inside);
    delete viewer;
}

TEST_F(ModellerBubbleViewTest, LabelTextsFollowTheAnnotationsTypeAndHighlight)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    struct Case {
        int type;
        bool highlighted;
        bool second;
        const char* text;
    };
    // Type 110 tells its two placements apart as start and end, 111 gives the label alone, and 112
    // puts the category in front. Highlighting adds a line break at the end of the text.
    const Case cases[] = {
        { 110, false, false, "Gap start" },
        { 110, false, true, "Gap end" },
        { 110, true, false, "Gap start\n" },
        { 110, true, true, "Gap end\n" },
        { 111, false, false, "Gap" },
        { 111, true, false, "Gap\n" },
        { 112, false, false, "Valves: Gap" },
        { 112, true, true, "Valves: Gap\n" },
    };
    for (const Case& c : cases) {
        AnnotationScan note;
        note.type = c.type;
        note.label = "Gap";
        note.category = "Valves";
        note.highlighted = c.highlighted;
        // A marker text: if the call did not write its result, \"kept\" would still be there and
        // the comparison would fail.
        std::string text = "kept";
        bool notHighlighted = false;
        // Only the placement is passed, so the view has to find the annotation it belongs to, and
        // which of the two placements it is, from that.
        EXPECT_TRUE(view->annotationLabelText(c.second ? &note.placement2 : &note.placement1, text, &notHighlighted));
        EXPECT_EQ(text, c.text) << c.type << " " << c.highlighted << " " << c.second;
        EXPECT_EQ(notHighlighted, !c.highlighted);
    }
    // Without an annotation, or of another type, the text is left alone.
    AnnotationPlacement alone;
    std::string text = "kept";
    bool notHighlighted = false;
    EXPECT_FALSE(view->annotationLabelText(&alone, text, &notHighlighted));
    EXPECT_FALSE(view->annotationLabelText(nullptr, text, &notHighlighted));
    AnnotationScan other;
    // 113 is not one of the three types handled, so the call returns false although the placement
    // does belong to an annotation.
    other.type = 113;
    EXPECT_FALSE(view->annotationLabelText(&other.placement1, text, &notHighlighted));
    EXPECT_EQ(text, "kept");
}

TEST_F(ModellerBubbleViewTest, ALabelIsDrawnAtItsTextPositionInItsColour)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    AnnotationScan note;
    note.type = 111;
    note.label = "TIE";
    AnnotationPlacement& placement = note.placement1;
    placement.fontName = "Sans";
    placement.fontSize = 16;
    placement.fontColour = static_cast<int>(qRgb(0, 0, 255));
    // The label's corner at the panorama pixel shown at widget (60, 50).
    const Vector3i corner = view->viewToImagePixelAt(60, 50);
    // The text position is stored in panorama pixels, not widget pixels, so it has to be mapped
    // back to (60, 50) when the label is drawn.
    placement.setTextPosition(corner.x, corner.y);

    QImage canvas(view->viewWidth, view->viewHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    // The label is drawn with the view's current painter. The pointer is cleared right afterwards
    // because this painter is a local of the test.
    view->painter = &p;
    view->drawAnnotationLabel(&placement);
    view->painter = nullptr;
    p.end();
    // Grows to enclose the blue pixels, which gives the extent of the drawn text.
    QRect blue;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (const QRgb c = canvas.pixel(x, y); qBlue(c) > 100 && qRed(c) < 60 && qGreen(c) < 60)
                blue |= QRect(x, y, 1, 1); // the text's smoothed edges included
    ASSERT_FALSE(blue.isEmpty());
    // The letters do not start exactly at the corner of their box, and the gap depends on the
    // font, so a few pixels are allowed, more of them downwards.
    EXPECT_NEAR(blue.left(), 60, 4);
    EXPECT_NEAR(blue.top(), 50, 8);
    EXPECT_FALSE(placement.backgroundPixmap().isNull()) << "the pixels under the label are kept";
}

TEST_F(ModellerBubbleViewTest, KeysRunTheirCommandsOnlyWithControlAndTheViewFollowsItsNodesCursors)
{
    if (!gv)
        gv = new GlobalVariables;
    RoomModelView model(&scan);
    BubbleViewer* viewer = open(model.node);
    ModellerBubbleView* view = viewer->getView();
    // The view has to use the stack of its scan node and not one of its own; the next line checks
    // that it is the same object.
    CursorStack* stack = view->cursorStack();
    ASSERT_EQ(stack, model.node->getActiveCursorStack());
    ASSERT_NE(stack, nullptr);

    // The events carry no modifiers, so the view must remember from the Control key's own press
    // and release whether it is held.
    auto key = [view](Qt::Key k, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    // P alone does nothing; with Control held it starts a box selection
    // under the cross-hair.
    key(Qt::Key_P);
    EXPECT_FALSE(view->boxSelecting);
    key(Qt::Key_Control);
    key(Qt::Key_P);
    EXPECT_TRUE(view->boxSelecting);
    EXPECT_EQ(stack->top(), crossCursor);
    // Equal cache keys mean that both cursors share one pixmap, which is a stricter check than
    // similar pictures.
    EXPECT_EQ(view->cursor().pixmap().cacheKey(), crossCursor->pixmap().cacheKey());
    // Ctrl+X steps the contrast.
    const int contrast = view->contrastMode;
    key(Qt::Key_X);
    EXPECT_NE(view->contrastMode, contrast);
    key(Qt::Key_Control, QEvent::KeyRelease);
    EXPECT_FALSE(UkBubbleView::ctrlDown);
    key(Qt::Key_X);
    EXPECT_NE(view->contrastMode, contrast);
    // Esc ends the selection and puts the stack back.
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->boxSelecting);
    EXPECT_EQ(view->boxStart.x, -1);
    // One cursor remains, so what the selection put on the stack has been taken off again.
    EXPECT_EQ(stack->depth(), 1u);

    // The view's own cursors: types outside 0 to 19 give the arrow.
    view->setCursorType(7);
    EXPECT_EQ(stack->top(), &view->currentCursor());
    EXPECT_FALSE(view->currentCursor().pixmap().isNull());
    EXPECT_EQ(view->currentCursor().hotSpot(), QPoint(6, 5));
    // Types 5 and 9 give the same picture.
    EXPECT_EQ(view->cursorOfType(5).pixmap().cacheKey(), view->cursorOfType(9).pixmap().cacheKey());
    view->setCursorType(25);
    // 25 is outside the range, so the plain arrow replaces the picture that type 7 had set.
    EXPECT_EQ(view->currentCursor().shape(), Qt::ArrowCursor);
    // The viewer uses the node of the local model, so it is deleted before the model goes out of
    // scope.
    delete viewer;
}

TEST_F(ModellerBubbleViewTest, PickLinesJoinThePicksAlsoInATurnedView)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    PickList list;
    // Takes a widget position but stores the image pixel under it along with its viewer, so the
    // pick stays on the same scan point when the view is turned.
    auto addPick = [&list, viewer, view](int x, int y) {
        const Vector3i pixel = view->viewToImagePixelAt(x, y);
        PickPoint pick(true);
        pick.frame = viewer;
        pick.x = pixel.x;
        pick.y = pixel.y;
        list.addPick(pick);
    };
    QImage canvas(view->viewWidth, view->viewHeight, QImage::Format_RGB32);
    auto redPixels = [&canvas] {
        int n = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                n += canvas.pixel(x, y) == qRgb(255, 0, 0);
        return n;
    };
    // The canvas is blackened for each drawing, so red pixels do not add up between calls. The
    // painter is destroyed when the lambda returns, before the pixels are counted.
    auto draw = [&](bool eraseOnly) {
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        view->drawPickList(&p, &list, "", false, 0, false, eraseOnly);
    };

    addPick(100, 100);
    draw(false);
    EXPECT_EQ(redPixels(), 0) << "one pick draws nothing";
    addPick(200, 100);
    draw(false);
    // The picks are 100 widget pixels apart; asking for 95 leaves a little room at the ends of the
    // line.
    EXPECT_GE(redPixels(), 95);
    EXPECT_EQ(canvas.pixel(150, 100), qRgb(255, 0, 0));
    EXPECT_TRUE(list.isOverlayDrawn());

    // Turned by a half turn the same line is still on the screen, mirrored
    // about the view's centre.
    view->rotate();
    draw(false);
    EXPECT_GE(redPixels(), 95);
    // A half turn takes (x, y) to (width - x, height - y). In a view of 400 by 200 the middle of
    // the line, (150, 100), goes to (250, 100).
    EXPECT_EQ(canvas.pixel(view->viewWidth - 150, view->viewHeight - 100), qRgb(255, 0, 0));

    // Erasing takes the lines off and draws nothing.
    draw(true);
    // The picks stay in the list; only the lines and the note that they are drawn are gone.
    EXPECT_EQ(redPixels(), 0);
    EXPECT_FALSE(list.isOverlayDrawn());

    // Windows over one shared image need no mapping.
    BubbleViewer* child = viewer->openChildViewer(100, 300, 20, 80);
    int column = 120, row = 40;
    // The child shows only a region but counts pixels over the whole shared image, so column 120
    // and row 40 come back unchanged, without the region's offset.
    child->mapPixelToViewer(viewer, column, row);
    EXPECT_EQ(column, 120);
    EXPECT_EQ(row, 40);
}
