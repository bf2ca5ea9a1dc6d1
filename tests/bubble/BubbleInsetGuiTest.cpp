// The inset of a bubble window's main view: where it goes for a pointer,
// the zoom it starts at, its buttons in target navigation, and the order in
// which "Next" visits the scan's expected targets, and the target named and
// located by a click in the inset.

#include "BubbleFixture.h"

#include "bubble/BubbleHooks.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Answers the next name prompt once it shows: types the name (when one is
// given) and presses OK, or Cancel without one. The text the prompt came up
// with goes into shown. The caller deletes the timer when no prompt came.
QTimer* answerInsetNamePrompt(const QString& name, QString* shown)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, name, shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            poll->stop();
            auto* field = dialog->findChild<QLineEdit*>();
            *shown = field ? field->text() : QStringLiteral("<no field>");
            if (field && !name.isEmpty())
                field->setText(name);
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text().remove(QLatin1Char('&')) == (name.isEmpty() ? "Cancel" : "OK")) {
                    b->click();
                    return;
                }
            dialog->reject();
            return;
        }
    });
    poll->start(10);
    return poll;
}

void clickInset(QWidget* inset, QPoint at, Qt::MouseButton button)
{
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        const QPointF local(at);
        QMouseEvent event(type, local, inset->mapToGlobal(local), button,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(inset, &event);
    }
}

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

    bubbletest::LocatingBubbleHooks hooks;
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

// A click in the inset during navigation names the target there and locates
// it (here by the pick itself on the plane fitted round it): a right click on
// a known target without asking, a left click through the name prompt, which
// comes up with the target's name; a cancelled prompt locates nothing.
TEST_F(BubbleInsetTest, AClickInTheInsetDuringNavigationNamesAndLocatesTheTargetThere)
{
    struct Case {
        const char* what;
        Qt::MouseButton button;
        int column, row; // where the click goes
        QString typed; // the prompt's answer; empty cancels
        QString prompted; // what the prompt came up with
        std::string located; // the name kept in the scan; empty: none
    };
    const Case cases[] = {
        { "right click on an expected target", Qt::RightButton, 303, 122, {}, "<no prompt>", "A" },
        { "left click on an expected target", Qt::LeftButton, 303, 122, "A", "A", "A" },
        { "left click away from targets, named", Qt::LeftButton, 200, 60, "P9", "", "P9" },
        { "left click, prompt cancelled", Qt::LeftButton, 200, 60, {}, "", "" },
    };
    struct TypeGuard {
        int saved = bubbleTargetType;
        ~TypeGuard() { bubbleTargetType = saved; }
    } keepType;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scan.targets.clear();
        scan.extraTargets.clear();
        scan.predictedTargets.clear();
        expect("A", 300, 120, 3.0);
        view->startTargetNavigation();
        ModellerBubbleView* inset = view->insetView;
        ASSERT_NE(inset, nullptr);
        bubbleTargetType = 4; // a flat target: the pick laid onto the plane about it
        inset->centreColumn = c.column;
        inset->centreRow = c.row;
        bubbletest::applyPendingResize(*inset);
        inset->gridDirty = true;
        inset->renderImage();
        const Vector3i at = inset->imageToViewPixel(c.column, c.row);
        ASSERT_TRUE(QRect(60, 10, 80, 110).contains(at.x, at.y)) << at.x << "," << at.y << " in " << inset->width();
        ASSERT_EQ(inset->viewToImagePixel(at).x, c.column);
        ASSERT_EQ(inset->viewToImagePixel(at).y, c.row);
        QString shown = QStringLiteral("<no prompt>");
        QTimer* answer = answerInsetNamePrompt(c.typed, &shown);
        clickInset(inset, QPoint(at.x, at.y), c.button);
        delete answer;
        EXPECT_EQ(shown, c.prompted);
        EXPECT_EQ(static_cast<size_t>(scan.targets.size()), c.located.empty() ? size_t(0) : size_t(1));
        if (!c.located.empty()) {
            const Target* t = scan.targets.findTarget(c.located);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->flags & 1, 1);
            EXPECT_EQ(static_cast<int>(t->pixelX), c.column) << "the clicked pixel, not the target's old one";
            EXPECT_EQ(static_cast<int>(t->pixelY), c.row);
            EXPECT_GT(length(Vector3d(t->position)), 0.5);
        }
        key(Qt::Key_Escape);
    }
}
