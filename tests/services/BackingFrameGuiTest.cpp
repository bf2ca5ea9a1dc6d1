/*
 * Drives real BackingFrame widgets with synthetic mouse events and direct calls, then checks their
 * geometry, title and the calls they pass on. The Workspace fixture publishes a FakeWorkspace
 * through setWorkspace, and frames take the visible area from it and send it their drag outlines.
 * A Content attached with setParent logs what its frame tells it. Two sizes run through the tests:
 * the constructor, setMaximumSize and resizeFrame use the content size, while setBorder and
 * getSize use the full size, which is 8 wider and 28 taller.
 */
#include "services/BackingFrame.h"

#include "services/GuiUtilities.h"
#include "services/ParentFunctions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <string>
#include <vector>

namespace {

// A framed object that records what its frame tells it.
struct Content : ParentFunctions {
    // Compared as a whole list in several tests, so both the order of the calls and any extra call
    // matter.
    std::vector<std::string> calls;
    int kind = 0;
    // Content size from the latest resizeFrame; -1 means that none has come yet.
    int lastWidth = -1, lastHeight = -1;
    // Has to be set before setParent, since that is when setUpMenus runs; while it is null no menu
    // entry is added.
    BackingFrame* frame = nullptr;
    void dismiss() override { calls.push_back("dismiss"); }
    void baseDestroyed() override { calls.push_back("baseDestroyed"); }
    void activate() override { calls.push_back("activate"); }
    void hideFrame() override { calls.push_back("hideFrame"); }
    void showFrame() override { calls.push_back("showFrame"); }
    void setUpMenus() override
    {
        calls.push_back("setUpMenus");
        if (frame)
            frame->getMenu()->addAction("First", frame, &BackingFrame::f1);
    }
    void resizeFrame(int w, int h) override
    {
        // Kept out of calls, so that the exact call lists do not depend on how often a frame
        // resizes its content.
        lastWidth = w;
        lastHeight = h;
    }
    void f1() override { calls.push_back("f1"); }
    int frameKind() override { return kind; }
};

// A workspace as the main window answers it.
struct FakeWorkspace : WorkspaceAccess {
    QWidget* backgroundWidget = nullptr;
    int x = 0, y = 0, w = 800, h = 600;
    // Holds just the outlines that were drawn; a call that merely erases is counted in erases
    // instead.
    std::vector<QRect> outlines;
    int erases = 0;
    int contentsX() const override { return x; }
    int contentsY() const override { return y; }
    int visibleWidth() const override { return w; }
    int visibleHeight() const override { return h; }
    QWidget* background() const override { return backgroundWidget; }
    void drawFrameOutline(int ox, int oy, int ow, int oh, bool eraseOnly) override
    {
        if (eraseOnly)
            ++erases;
        else
            outlines.emplace_back(ox, oy, ow, oh);
    }
};

QSize fullSize(const BackingFrame& frame)
{
    int w = 0, h = 0;
    frame.getSize(&w, &h);
    return QSize(w, h);
}

QPoint position(const BackingFrame& frame)
{
    int x = 0, y = 0;
    frame.getPosition(&x, &y);
    return QPoint(x, y);
}

// The local position stays at (1, 1) whatever the drag, so a handler can learn the distance only
// from the global position.
void sendMouse(QWidget* to, QEvent::Type type, QPoint global)
{
    // Follows Qt's convention: a move has no causing button but the left one held, and a release
    // names the left button with none held any more.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(1, 1), QPointF(1, 1), QPointF(global), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Drags a child of the frame (a border piece or the title) by delta.
void drag(QWidget* handle, QPoint delta)
{
    // The starting point is arbitrary because only differences count. The move goes half the way
    // and the release the whole way, so a test can tell the outline drawn during the drag from the
    // final geometry.
    const QPoint from(500, 500);
    sendMouse(handle, QEvent::MouseButtonPress, from);
    sendMouse(handle, QEvent::MouseMove, from + delta / 2);
    sendMouse(handle, QEvent::MouseButtonRelease, from + delta);
}

// The indexes used here follow from the results below: 0 is the top-left corner, 2 the top-right,
// 5 the bottom-left and 7 the bottom-right. An index that no piece has gives nullptr.
BackingFrameHotSpot* hotSpot(BackingFrame& frame, int index)
{
    for (auto* spot : frame.findChildren<BackingFrameHotSpot*>())
        if (spot->getIndex() == index)
            return spot;
    return nullptr;
}

struct Workspace : ::testing::Test {
    QWidget background;
    FakeWorkspace workspace;
    void SetUp() override
    {
        // Larger than the visible 800 x 600, so a frame can lie on the background and still be out
        // of view.
        background.resize(2000, 2000);
        background.show();
        workspace.backgroundWidget = &background;
        setWorkspace(&workspace);
    }
    // Frames are locals of the test body, which ends before TearDown, so they are gone before the
    // workspace pointer is cleared and before the fixture's members are destroyed.
    void TearDown() override { setWorkspace(nullptr); }
};

} // namespace

TEST_F(Workspace, SizesFollowTheContent)
{
    workspace.x = 40;
    workspace.y = 30;
    // One zero is enough to drop both given sizes: the content becomes half the visible area, 800
    // / 2 by 600 / 2, and the height of 200 is not used.
    BackingFrame zero(&background, 1, 0, 200);
    EXPECT_EQ(zero.objectName(), "BackingFrame");
    EXPECT_EQ(QSize(zero.contentWidth(), zero.contentHeight()), QSize(400, 300));
    EXPECT_EQ(fullSize(zero), QSize(408, 328));
    // New frames open at the top-left corner of the visible workspace.
    EXPECT_EQ(position(zero), QPoint(40, 30));

    Content content; // outlives its frame
    BackingFrame frame(&background, 1, 300, 200);
    EXPECT_EQ(fullSize(frame), QSize(308, 228));
    frame.setParent(&content);

    // The request would leave a content of 100 - 8 = 92 by 20 - 28 = -8. It is raised to the
    // minimum of 160 x 0, which makes the full size 168 x 28.
    frame.setBorder(100, 20, true, 5, 6);
    EXPECT_EQ(QSize(frame.contentWidth(), frame.contentHeight()), QSize(160, 0));
    EXPECT_EQ(fullSize(frame), QSize(168, 28));
    EXPECT_EQ(position(frame), QPoint(5, 6));
    EXPECT_EQ(content.lastWidth, 160);
    EXPECT_EQ(content.lastHeight, 0);

    frame.setMaximumSize(300, 200);
    // Here 1000 - 8 = 992 and 1000 - 28 = 972 are cut to the maximum content of 300 x 200.
    frame.setBorder(1000, 1000, false, -1, 50);
    EXPECT_EQ(QSize(frame.contentWidth(), frame.contentHeight()), QSize(300, 200));
    EXPECT_EQ(fullSize(frame), QSize(308, 228));
    EXPECT_EQ(position(frame), QPoint(5, 6)); // a negative x leaves the position
    EXPECT_EQ(frame.centreArea()->maximumSize(), QSize(300, 200));
}

TEST_F(Workspace, DraggingTheBorderResizes)
{
    BackingFrame frame(&background, 3, 300, 200);
    frame.setBorder(308, 228, false, 100, 100);
    frame.show();

    // The bottom-right corner leaves the position alone. Halfway, at (15, 5), the outline is 308 +
    // 15 = 323 by 228 + 5 = 233; the release erases it once and applies 338 x 238.
    drag(hotSpot(frame, 7), QPoint(30, 10));
    EXPECT_EQ(position(frame), QPoint(100, 100));
    EXPECT_EQ(fullSize(frame), QSize(338, 238));
    ASSERT_FALSE(workspace.outlines.empty());
    EXPECT_EQ(workspace.outlines.back(), QRect(100, 100, 323, 233));
    EXPECT_EQ(workspace.erases, 1);

    // The top-left corner moves the origin and shrinks the size by the same amount, so the
    // opposite corner stays put: 338 - 30 = 308 and 238 - 10 = 228.
    drag(hotSpot(frame, 0), QPoint(30, 10));
    EXPECT_EQ(position(frame), QPoint(130, 110));
    EXPECT_EQ(fullSize(frame), QSize(308, 228));

    // Dragged past the workspace origin, the frame stops at 0.
    drag(frame.findChild<MoveButton*>(), QPoint(-500, -20));
    EXPECT_EQ(position(frame), QPoint(0, 90));
    EXPECT_EQ(fullSize(frame), QSize(308, 228));

    int x, y, w, h;
    // Only computes the geometry. The second call starts again from (0, 90) and 308 x 228, which
    // shows that the first did not change the frame. Corner 2 moves the top and right edges: y 90
    // + 7, width 308 + 5, height 228 - 7.
    BackingFrame::getNewFrameSize(&frame, 5, 7, 2, &x, &y, &w, &h);
    EXPECT_EQ(QRect(x, y, w, h), QRect(0, 97, 313, 221));
    // Corner 5 moves the left and bottom edges: x 0 + 5, width 308 - 5, height 228 + 7.
    BackingFrame::getNewFrameSize(&frame, 5, 7, 5, &x, &y, &w, &h);
    EXPECT_EQ(QRect(x, y, w, h), QRect(5, 90, 303, 235));
}

TEST_F(Workspace, FixedFramesMoveOnlyByTheirTitle)
{
    Content content;
    BackingFrame frame(&background, 0, 300, 200);
    frame.setBorder(308, 228, false, 100, 100);
    frame.resizable = false;
    frame.resetBorderCursors();
    EXPECT_EQ(hotSpot(frame, 4)->cursor().shape(), Qt::ArrowCursor);
    frame.show();
    frame.setParent(&content);
    drag(hotSpot(frame, 7), QPoint(30, 10));
    drag(hotSpot(frame, 0), QPoint(30, 10));
    EXPECT_EQ(position(frame), QPoint(100, 100));
    EXPECT_EQ(fullSize(frame), QSize(308, 228));
    // A press on the border still activates the window.
    EXPECT_EQ(std::count(content.calls.begin(), content.calls.end(), "activate"), 2);

    drag(frame.findChild<MoveButton*>(), QPoint(30, 10));
    EXPECT_EQ(position(frame), QPoint(130, 110));
    EXPECT_EQ(fullSize(frame), QSize(308, 228));
}

TEST_F(Workspace, MinimiseAndRestore)
{
    Content content;
    BackingFrame frame(&background, 0, 300, 200);
    frame.setParent(&content);
    frame.show();
    // Drops the setUpMenus entry from attaching and whatever show added, so that the list below
    // holds just the minimise and the restore.
    content.calls.clear();

    frame.minimiseToggle();
    EXPECT_TRUE(frame.isMinimised());
    // Minimised, the frame has the smallest content, 160 x 0, plus its border.
    EXPECT_EQ(fullSize(frame), QSize(168, 28));
    // A resize while minimised keeps the content size for the restore.
    frame.setBorder(500, 500, false, -1, -1);
    EXPECT_EQ(fullSize(frame), QSize(168, 28));
    frame.showRestored();
    EXPECT_FALSE(frame.isMinimised());
    EXPECT_EQ(fullSize(frame), QSize(308, 228));
    EXPECT_EQ(content.calls, (std::vector<std::string>{"hideFrame", "showFrame"}));
    EXPECT_EQ(content.lastWidth, 300);
    EXPECT_EQ(content.lastHeight, 200);
}

TEST_F(Workspace, AttachedObjectAndTitleColours)
{
    Content first, second;
    auto frame = std::make_unique<BackingFrame>(&background, 0, 300, 200);
    first.frame = frame.get();
    EXPECT_EQ(frame->setParent(&first), nullptr);
    // Returns the object attached before and keeps it: a frame that has an object does not take
    // another, and the second one hears nothing.
    EXPECT_EQ(frame->setParent(&second), &first);
    EXPECT_EQ(frame->getParentObject(), &first);
    EXPECT_EQ(first.calls, std::vector<std::string>{"setUpMenus"});
    EXPECT_TRUE(second.calls.empty());
    ASSERT_EQ(frame->getMenu()->actions().size(), 1);
    // The entry calls the frame's own f1, which passes the call on to the attached object.
    frame->getMenu()->actions().front()->trigger();
    EXPECT_EQ(first.calls.back(), "f1");

    struct Kind {
        int kind;
        QColor colour;
    };
    for (const Kind& k : {Kind{0, QColor(128, 128, 128)}, Kind{1, QColor(255, 255, 0)},
                          Kind{2, QColor(255, 0, 0)}, Kind{3, QColor(0, 255, 0)},
                          Kind{4, QColor(255, 0, 255)}}) {
        // The kind is asked for at activation, so a change made after attaching still reaches the
        // colour.
        first.kind = k.kind;
        frame->activateButton();
        EXPECT_EQ(frame->titleColour(), k.colour) << k.kind;
    }
    // The last kind left the title magenta, so the grey seen here must come from the deactivation.
    frame->deActivateButton();
    EXPECT_EQ(frame->titleColour(), QColor(128, 128, 128));

    // The destructor dismisses the object and tells it the frame is gone.
    first.calls.clear();
    frame.reset();
    EXPECT_EQ(first.calls, (std::vector<std::string>{"dismiss", "baseDestroyed"}));

    // A detached object is told nothing.
    BackingFrame other(&background, 0, 300, 200);
    other.setParent(&second);
    other.nullParent();
    second.calls.clear();
    other.dismiss();
    other.activate();
    other.f1();
    EXPECT_TRUE(second.calls.empty());
}

TEST_F(Workspace, ChoicesInTheTitle)
{
    BackingFrame frame(&background, 0, 300, 200);
    frame.show();
    auto* combo = frame.findChild<QComboBox*>("titleCombo");
    auto* titleButton = frame.findChild<PopupButton*>("titleButton");
    ASSERT_TRUE(combo && titleButton);

    std::vector<std::string> picked;
    // The lambda captures nothing; the list to fill reaches it through the data pointer.
    frame.setChoices({"scan1", "scan2"},
                     [](void* data, std::string name) {
                         static_cast<std::vector<std::string>*>(data)->push_back(name);
                     },
                     &picked, "Scans");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->toolTip(), "Scans");

    // A name among the choices puts the combo in place of the title button. Selecting it this way
    // does not run the callback, as picked holds a single entry after comboPicked.
    frame.setTopIcon("scan2");
    EXPECT_TRUE(combo->isVisible());
    EXPECT_FALSE(titleButton->isVisible());
    EXPECT_EQ(combo->currentText(), "scan2");
    frame.comboPicked(1);
    EXPECT_EQ(picked, std::vector<std::string>{"scan2"});

    frame.setTopIcon("elsewhere");
    EXPECT_FALSE(combo->isVisible());
    EXPECT_TRUE(titleButton->isVisible());

    // An empty current text does nothing when a choice callback is set.
    combo->clear();
    frame.comboPicked(0);
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(Workspace, MoveIntoViewAndGeometryCallback)
{
    BackingFrame frame(&background, 0, 300, 200);
    std::vector<QRect> reported;
    frame.setGeometryCallback(&reported, [](void* data, int x, int y, int w, int h) {
        static_cast<std::vector<QRect>*>(data)->emplace_back(x, y, w, h);
    });
    frame.show();
    frame.setBorder(308, 228, false, 10, 10);
    frame.moveIntoView(); // inside already
    EXPECT_EQ(position(frame), QPoint(10, 10));

    // Outside the visible 800 x 600, so the frame is centred: 400 - 154 = 246 and 300 - 114 = 186.
    frame.setBorder(308, 228, false, 1500, 1500);
    frame.moveIntoView();
    EXPECT_EQ(position(frame), QPoint(800 / 2 - 308 / 2, 600 / 2 - 228 / 2));
    QApplication::processEvents();
    ASSERT_FALSE(reported.empty());
    // Only the last report is compared, so the number of steps in between is left open.
    EXPECT_EQ(reported.back(), QRect(246, 186, 308, 228));
}

// A title is shown as it was given, in the program's own encoding (UTF-8):
// every character, and markup characters as they are.
TEST_F(Workspace, TitlesShowEveryCharacter)
{
    BackingFrame frame(&background, 0, 300, 200);
    auto* label = frame.findChild<QLabel*>(QStringLiteral("titleLabel"));
    ASSERT_NE(label, nullptr);
    for (const char* title : { "Drain D-1 <\xc3\xa4&>", "<b>Tank</b>", "Pump &Motor", "\xe6\xb3\xb5 P-101", "" }) {
        frame.setTitle(title);
        EXPECT_EQ(frame.title(), QString::fromUtf8(title)) << title;
        // The label puts a space before the text, which title() leaves out. Plain text format
        // keeps Qt from reading the b tags as markup.
        EXPECT_EQ(label->text(), QStringLiteral(" ") + QString::fromUtf8(title)) << title;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << title;
    }
    // A null title counts as an empty one. Qt compares null and empty strings as equal, so either
    // would pass.
    frame.setTitle(nullptr);
    EXPECT_EQ(frame.title(), QString());
}
