// The inset of a bubble window's main view: where it goes for a pointer,
// the zoom it starts at, its buttons in target navigation, and the order in
// which "Next" visits the scan's expected targets.

#include "BubbleFixture.h"

#include "bubble/BubbleHooks.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "registration/core/Target.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BubbleInsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBubbleViewerHooks(&hooks);
        bubbletest::buildRoomScan(scan);
        viewer = new BubbleViewer(nullptr, nullptr, &scan, folder.path("room.qjc"), true);
        viewer->resizeFrame(400, 200);
        view = viewer->getView();
        bubbletest::applyPendingResize(*view);
    }
    void TearDown() override
    {
        delete viewer;
        setBubbleViewerHooks(nullptr);
    }
    // An expected target of the scan's extra list at a pixel, its range the
    // distance given.
    void expect(const std::string& name, int column, int row, double range)
    {
        Target t;
        t.name = name;
        t.pixelX = static_cast<float>(column);
        t.pixelY = static_cast<float>(row);
        t.position = Vector3f(static_cast<float>(range), 0.0f, 0.0f);
        scan.extraTargets.insert(t);
        scan.predictedTargets.insert(t);
    }
    void key(int qtKey)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    }

    BubbleViewerHooks hooks;
    TestScannerScan scan;
    bubbletest::ScratchFolder folder;
    BubbleViewer* viewer = nullptr;
    ModellerBubbleView* view = nullptr;
};

} // namespace

TEST(BubbleInsetGeometry, TheInsetStaysInsideTheViewAtOrBesideThePointer)
{
    struct Case {
        int width, height, x, y;
        bool navigation;
        QRect expected;
    };
    const Case cases[] = {
        { 800, 600, 50, 40, false, QRect(0, 0, 200, 200) },
        { 800, 600, 790, 590, false, QRect(600, 400, 200, 200) },
        { 800, 600, 400, 300, false, QRect(300, 200, 200, 200) },
        // In navigation beside the point, towards the middle.
        { 800, 600, 100, 300, true, QRect(200, 200, 200, 200) },
        { 800, 600, 700, 300, true, QRect(400, 200, 200, 200) },
        // A main view narrower than the inset: as wide as the view.
        { 150, 600, 70, 300, false, QRect(0, 200, 150, 200) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModellerBubbleView::insetGeometry(c.width, c.height, c.x, c.y, c.navigation), c.expected)
            << c.width << " " << c.x << "," << c.y << " " << c.navigation;
}

TEST_F(BubbleInsetTest, ControlShowsTheInsetAtThePointerMagnifiedByTheMainViewsZoom)
{
    struct Case {
        double mainZoom;
        double insetZoom;
    };
    for (const Case& c : { Case { 2.0, 1.0 }, Case { 1.0, 0.125 } }) {
        view->zoom = c.mainZoom;
        view->lastMouseX = 150;
        view->lastMouseY = 90;
        key(Qt::Key_Control);
        ASSERT_NE(view->insetView, nullptr);
        EXPECT_TRUE(view->isInsetShown());
        EXPECT_TRUE(view->insetView->isVisible());
        EXPECT_EQ(view->insetView->geometry(), QRect(50, 0, 200, 200));
        EXPECT_DOUBLE_EQ(view->insetView->getZoom(), c.insetZoom) << c.mainZoom;
        // Outside navigation the buttons are hidden.
        for (QWidget* button : view->insetView->getInsetButtons())
            EXPECT_FALSE(button->isVisible());
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
        EXPECT_FALSE(view->isInsetShown());
    }
}

TEST_F(BubbleInsetTest, NextVisitsTheNearestExpectedTargetsAndNeverOneOnTheCentreColumn)
{
    expect("D", 650, 50, 1.0);
    expect("B", 100, 100, 2.0);
    expect("A", 300, 120, 3.0);
    view->startTargetNavigation();
    ModellerBubbleView* inset = view->insetView;
    ASSERT_NE(inset, nullptr);
    ASSERT_TRUE(inset->navigationMode);
    const std::vector<QWidget*> buttons(inset->getInsetButtons().begin(), inset->getInsetButtons().end());
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->isVisible(), i != 7) << buttons[i]->objectName().toStdString();
    EXPECT_EQ(buttons[6]->objectName(), "Next");
    EXPECT_EQ(buttons[6]->geometry(), QRect(165, 165, 20, 20));

    // From far away, on D's column: D is nearer the scanner but sits on the
    // present centre column, so B is first.
    inset->centreColumn = 650;
    inset->centreRow = 280;
    inset->flyToNextTarget();
    EXPECT_EQ(inset->centreColumn, 100);
    EXPECT_EQ(inset->centreRow, 100);
    EXPECT_TRUE(inset->getVisitedTargets().empty());
    // Each "Next" marks the target it stands on visited and goes on by
    // range from the scanner.
    inset->flyToNextTarget();
    EXPECT_EQ(inset->getVisitedTargets(), std::vector<std::string> { "B" });
    EXPECT_GT(inset->centreColumn, 500) << "at D, the inset kept inside the image";
    inset->flyToNextTarget();
    EXPECT_EQ(inset->getVisitedTargets(), (std::vector<std::string> { "B", "D" }));
    EXPECT_EQ(inset->centreColumn, 300);
    EXPECT_EQ(inset->centreRow, 120);
    EXPECT_EQ(scan.predictedTargets.findTarget("B"), nullptr) << "visited targets are no longer expected";

    // All visited: "Next" changes nothing.
    inset->flyToNextTarget();
    EXPECT_EQ(inset->getVisitedTargets(), (std::vector<std::string> { "B", "D", "A" }));
    EXPECT_EQ(inset->centreColumn, 300);

    // A new navigation makes them candidates again.
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->navigationMode);
    view->startTargetNavigation();
    EXPECT_TRUE(inset->getVisitedTargets().empty());
    inset->centreColumn = 650;
    inset->centreRow = 280;
    inset->flyToNextTarget();
    EXPECT_EQ(inset->centreColumn, 100);
}
