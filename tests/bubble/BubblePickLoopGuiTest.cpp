// The pick loop's handling of single events on viewers of a fixture scan
// (no 3D view, so each viewer keeps its own pick list): which viewer an
// event belongs to, the wheel's element kinds per mode, Space handing the
// mouse to the view, Escape, and a readout that fails being told.

#include "BubbleFixture.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubblePickLoop.h"
#include "bubble/BubbleViewer.h"
#include "math/Trace.h"
#include "services/Messages.h"
#include "view2d/PickList.h"

#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

using bubbletest::ScratchFolder;

namespace {

// The room scan, whose intensity reads can be made to fail.
class FailingRoomScan : public TestScannerScan {
public:
    using TestScannerScan::getIntensity;
    // Throws for as long as failReads is set and otherwise forwards to the fixture scan. The using
    // declaration above keeps the base class's other getIntensity overloads visible, which this
    // override would hide.
    std::uint16_t getIntensity(int column, int row) override
    {
        if (failReads)
            throw std::runtime_error("intensity layer unreadable");
        return TestScannerScan::getIntensity(column, row);
    }
    // Off by default, so building the scan and opening the viewers read normally; a test switches
    // it on for the reads it wants to fail.
    bool failReads = false;
};

// Two viewers over separate scans of the same room, fed single events without running the loop.
// The state behind bubblePickLoop() is shared and outlives a test, so SetUp puts it in a known
// state and TearDown clears what could reach into the next one.
class BubblePickEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        bubbletest::buildRoomScan(scan);
        bubbletest::buildRoomScan(otherScan);
        viewer = new BubbleViewer(nullptr, nullptr, &scan, folder.path("room.qjc"), true);
        other = new BubbleViewer(nullptr, nullptr, &otherScan, folder.path("other.qjc"), true);
        // A fatal failure here skips the test body but TearDown still runs, which is why the
        // viewer pointers start as null.
        ASSERT_NE(viewer->getView(), nullptr);
        ASSERT_NE(other->getView(), nullptr);
        viewer->getView()->switchToSphereView(true);
        // The size has to be in place before a test starts: validPosition and the tests take their
        // coordinates from the area's width and height.
        viewer->setGeometry(0, 0, 360, 200, 1.0f);
        viewer->getFrame()->show();
        bubbletest::applyPendingResize(*viewer->getView());
        area = viewer->getView()->drawingArea;
        viewer->pickList()->reset();
        // Set by hand because the tests call handlePickEvent directly instead of entering
        // runPickLoop.
        bubblePickLoop().mode = 0;
        bubblePickLoop().spaceHeld = false;
        bubblePickLoop().callback = &pointAtPickCallback;
        bubblePickLoop().limit = 2;
    }
    void TearDown() override
    {
        bubblePickLoop().callback = nullptr;
        bubblePickLoop().spaceHeld = false;
        // The viewers hold pointers to the scans, so they go here, before the fixture's members
        // are destroyed.
        delete other;
        delete viewer;
    }
    // A widget position over a scan point of the viewer's view.
    QPoint validPosition()
    {
        ModellerBubbleView* v = viewer->getView();
        // Scans row by row in steps of 3 pixels, keeping 5 pixels from the border, and returns the
        // first hit.
        for (int y = 5; y < area->height() - 5; y += 3)
            for (int x = 5; x < area->width() - 5; x += 3) {
                const Vector3i p = v->viewToImagePixelAt(x, y);
                // A z of -1 means there is no image pixel at this position; it is ruled out before
                // the scan is asked about the pixel.
                if (p.z != -1 && p.y > 1 && scan.isPixelValid(p.y, p.x))
                    return QPoint(x, y);
            }
        // ADD_FAILURE does not stop the test, which goes on with the position (0, 0).
        ADD_FAILURE() << "no scan point in the view";
        return QPoint();
    }

    ScratchFolder folder;
    FailingRoomScan scan;
    TestScannerScan otherScan;
    // Null once a test has deleted the viewer itself; the delete in TearDown then does nothing.
    BubbleViewer* viewer = nullptr;
    BubbleViewer* other = nullptr;
    QWidget* area = nullptr;
};

} // namespace

TEST_F(BubblePickEvents, AnEventOfAViewerOutsideTheLoopIsNotHandled)
{
    const QPoint at = validPosition();
    EXPECT_FALSE(viewer->handlePickEvent(other->getView()->drawingArea, 2, 1, at.x(), at.y()));
    EXPECT_EQ(viewer->pickList()->getCount(), 0);
    EXPECT_EQ(other->pickList()->getCount(), 0);
    EXPECT_FALSE(viewer->pickList()->finished);
    // Its own drawing area's move is a hover pick.
    EXPECT_FALSE(viewer->handlePickEvent(area, 5, 0, at.x(), at.y()));
    EXPECT_EQ(viewer->pickList()->getCount(), 1);
}

TEST_F(BubblePickEvents, TheWheelChangesTheElementKindOnlyWhereTheModeHasKinds)
{
    const QPoint at = validPosition();
    // In mode 5, a delta of -120 takes state 0 back round to 2, and the list's groupType becomes
    // 3, the kind of state 2. In mode 6, +120 takes state 17 round to 10, kind 5.
    struct Case {
        int mode, state, delta;
        bool space;
        int expected, kind; // kind: the next group's (-1: unchanged)
    } cases[] = {
        {5, 0, 120, false, 1, 2},   {5, 0, -120, false, 2, 3},  {6, 17, 120, false, 10, 5}, {6, 10, -120, false, 17, 9},
        {0, 20, 120, false, 21, 12}, {0, 21, -120, false, 20, 11},
        // Space held in point measuring: the wheel zooms the view instead.
        {0, 20, 120, true, 20, -1},
        {1, 0, 120, false, 0, -1},  {3, 0, -120, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.state << " by " << c.delta);
        PickList* list = viewer->pickList();
        list->reset();
        // Preset to -1, so that finding -1 afterwards shows the wheel left the group type alone.
        list->groupType = -1;
        list->groupFlag = false;
        bubblePickLoop().mode = c.mode;
        bubblePickLoop().spaceHeld = c.space;
        viewer->pickState = c.state;
        EXPECT_FALSE(viewer->handlePickEvent(area, 31, c.delta, at.x(), at.y()));
        EXPECT_EQ(viewer->pickState, c.expected);
        EXPECT_EQ(list->groupType, c.kind);
        bubblePickLoop().spaceHeld = false;
    }
}

TEST_F(BubblePickEvents, WithSpaceHeldALeftDragPansTheViewAndMakesNoPick)
{
    const QPoint at(area->width() / 2, area->height() / 2);
    ModellerBubbleView* v = viewer->getView();
    // Noted before the drag, as the check below compares the image column under this same widget
    // position.
    const Vector3i before = v->viewToImagePixelAt(at.x(), at.y());
    viewer->handlePickEvent(area, 6, 32, -1, -1);
    EXPECT_TRUE(bubblePickLoop().spaceHeld);
    viewer->handlePickEvent(area, 2, 1, at.x(), at.y());
    // Six moves of 10 pixels to the left; the button is then released at the last one, 60 pixels
    // from the start, while Space is still held.
    for (int dx = 10; dx <= 60; dx += 10)
        viewer->handlePickEvent(area, 5, 0, at.x() - dx, at.y());
    viewer->handlePickEvent(area, 3, 1, at.x() - 60, at.y());
    viewer->handlePickEvent(area, 7, 32, -1, -1);
    EXPECT_FALSE(bubblePickLoop().spaceHeld);
    // The panorama moved under the pointer.
    EXPECT_NE(v->viewToImagePixelAt(at.x(), at.y()).x, before.x);
    PickList* list = viewer->pickList();
    // Looks for clicked picks rather than an empty list, since an unclicked hover pick would be no
    // error here.
    for (ListNode<PickPoint>* n = list->picks.head; n; n = n->next)
        EXPECT_FALSE(n->item->isClicked());
    // The mode is still 0; a first pick would have made it 1.
    EXPECT_EQ(list->mode, 0);
}

TEST_F(BubblePickEvents, EscapeEndsTheLoopInEitherState)
{
    const QPoint at = validPosition();
    // Before any pick: the list is emptied.
    EXPECT_TRUE(viewer->handlePickEvent(area, 6, 4096, -1, -1));
    // Mode 2 is the ended state, reached here straight from 0.
    EXPECT_EQ(viewer->pickList()->mode, 2);
    EXPECT_EQ(viewer->pickList()->getCount(), 0);
    // After a first pick: the pick stays for the operation.
    viewer->pickList()->reset();
    EXPECT_FALSE(viewer->handlePickEvent(area, 5, 0, at.x(), at.y()));
    EXPECT_FALSE(viewer->handlePickEvent(area, 2, 1, at.x(), at.y()));
    ASSERT_EQ(viewer->pickList()->mode, 1);
    EXPECT_TRUE(viewer->handlePickEvent(area, 6, 4096, -1, -1));
    // Only clicked picks are counted, so a leftover hover pick does not matter.
    int clicked = 0;
    for (ListNode<PickPoint>* n = viewer->pickList()->picks.head; n; n = n->next)
        clicked += n->item->isClicked() ? 1 : 0;
    EXPECT_EQ(clicked, 1);
}

TEST_F(BubblePickEvents, AFailedReadoutIsToldAndTheNextOneWorks)
{
    QTextEdit statusLine;
    std::ostringstream log;
    setStatusTextField(&statusLine);
    setLogStream(&log);
    const QPoint at = validPosition();
    scan.failReads = true;
    // The exception does not leave showPositionInfo: the caller gets an empty optional, and the
    // exception's own text goes to the log.
    EXPECT_FALSE(viewer->showPositionInfo(0, at.x(), at.y(), false).has_value());
    EXPECT_TRUE(statusLine.toPlainText().contains("Print Out failed")) << statusLine.toPlainText().toStdString();
    EXPECT_NE(log.str().find("Print Out failed: intensity layer unreadable"), std::string::npos) << log.str();
    scan.failReads = false;
    const std::optional<std::string> text = viewer->showPositionInfo(0, at.x(), at.y(), false);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Image Coords"), std::string::npos);
    // The text field and the stream are locals of this test, so they are unregistered before they
    // go out of scope.
    setLogStream(nullptr);
    setStatusTextField(nullptr);
}

TEST_F(BubblePickEvents, LeavingTheWindowWhilePickingTakesTheRubberBandOff)
{
    const QPoint at = validPosition();
    viewer->handlePickEvent(area, 5, 0, at.x(), at.y());
    viewer->handlePickEvent(area, 2, 1, at.x(), at.y());
    viewer->handlePickEvent(area, 5, 0, at.x() + 20, at.y());
    PickList* list = viewer->pickList();
    ASSERT_EQ(list->mode, 1);
    ASSERT_EQ(list->getCount(), 2); // the pick and the hover pick the band runs to
    // A markColumn of -1 stands for no band, so any other value shows that one is up.
    EXPECT_NE(list->markColumn, -1);
    EXPECT_FALSE(viewer->handlePickEvent(area, 11, 0, -1, -1));
    // Only the hover pick is dropped, 2 down to 1; the clicked pick remains at the head of the
    // list.
    EXPECT_EQ(list->getCount(), 1);
    EXPECT_TRUE(list->picks.head->item->isClicked());
    EXPECT_EQ(list->markColumn, -1);
    EXPECT_EQ(list->markRow, -1);
}

TEST_F(BubblePickEvents, AWindowClosedDuringItsLoopEndsTheLoop)
{
    BubbleViewer* doomed = viewer;
    // Ownership passes to the timer below; without this TearDown would delete the viewer a second
    // time.
    viewer = nullptr;
    bubblePickLoop().mode = 0;
    // The timer fires only once events are processed, so the viewer is deleted while its own
    // runPickLoop is still on the stack. The loop must then return without touching the viewer
    // again.
    QTimer::singleShot(0, [doomed] { delete doomed; });
    EXPECT_EQ(doomed->runPickLoop(&pointAtPickCallback, 2), 1);
    // The shared loop state outlives the viewer, so neither the filter nor the callback may stay
    // set.
    EXPECT_EQ(bubblePickLoop().filter.data(), nullptr);
    EXPECT_EQ(bubblePickLoop().callback, nullptr);
}
