// A pick that waits in the model's view, in the program as start-up
// assembles it: the Pipework task's "Fit Standard Pipe to Cloud" waits for
// the pipe to be picked. Its button pressed again, Esc, or the command
// chosen again from its menu end the waiting pick; none is left behind out
// of reach of clicks and Esc, and the model window then closes.
#include "ProgramFixture.h"

#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/QActionExtended.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/NestedLoop.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <string>

namespace {

// A user's click on a widget: the press, then the release.
void pressAndRelease(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class WaitingPicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "pipeworkTask"));
        ASSERT_TRUE(orvtest::waitFor([] { return toolButtonOf("modelFitStandardPipeAction") != nullptr; }))
            << "the Pipework task shows the button";
        // The pipe run the fitted pipes go into.
        view->setStandard(1, new GenericGroupObjectL(view->getBaseNode(), nullptr));
        fitStandard = toolButtonOf("modelFitStandardPipeAction");
        ASSERT_NE(fitStandard, nullptr) << "the Pipework task shows the button";
        program.answer("has been modified", QStringLiteral("&Ignore"));
    }

    static QWidget* toolButtonOf(const char* name)
    {
        auto* action = qobject_cast<QActionExtended*>(mainWindow->action(name));
        if (action && action->getToolButton() && action->getToolButton()->isVisible())
            return action->getToolButton();
        QAction* plain = mainWindow->action(name);
        for (QToolBar* bar : mainWindow->findChildren<QToolBar*>())
            if (QWidget* button = plain ? bar->widgetForAction(plain) : nullptr; button && button->isVisible())
                return button;
        return nullptr;
    }

    // Presses the button; once its pick waits, what the user does then
    // (after the deadline without the pick waiting too, and the test fails).
    void pressWhileItWaits(QWidget* button, const std::function<void()>& then)
    {
        bool waited = false;
        bool done = false;
        const QDeadlineTimer deadline(orvtest::kWaitMilliseconds);
        QObject looking; // no look is left pending once this returns
        std::function<void()> look = [&] {
            waited = view->isModalPickActive();
            if (!waited && !deadline.hasExpired()) {
                QTimer::singleShot(10, &looking, look);
                return;
            }
            then();
            done = true;
        };
        QTimer::singleShot(0, &looking, look);
        pressAndRelease(button);
        EXPECT_TRUE(orvtest::waitFor([&] { return done; })) << "what the user does while the pick waits";
        EXPECT_TRUE(waited) << "the command waits for its pick";
    }

    // No pick of the view waits any more, seen or unseen.
    void expectNothingWaits()
    {
        EXPECT_FALSE(view->isModalPickActive());
        EXPECT_FALSE(view->isBusy());
        EXPECT_EQ(NestedLoop::loopLevel(), 0);
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    QWidget* fitStandard = nullptr;
};

} // namespace

TEST_F(WaitingPicks, EveryWayOfStartingAPickToolAgainEndsThePickThatWaits)
{
    struct Case {
        const char* what;
        std::function<void()> then;
    } cases[] = {
        { "its button pressed again", [this] { pressAndRelease(fitStandard); } },
        { "Esc in the view",
            [this] {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(view->getWidget(), &escape);
            } },
        { "its menu entry chosen", [] { mainWindow->action("modelFitStandardPipeAction")->trigger(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pressWhileItWaits(fitStandard, c.then);
        expectNothingWaits();
        EXPECT_FALSE(mainWindow->action("modelFitStandardPipeAction")->isChecked()) << "the button is released";
    }
    // The model window closes at once.
    program.clearBoxes();
    view->getFrame()->dismiss();
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0 && orvFnc->documents.count == 0; }))
        << "the model window closed";
    EXPECT_EQ(orvFnc->documents.count, 0) << "the model window closed";
}

TEST_F(WaitingPicks, TheModelWindowClosedWhileAPickWaitsCloses)
{
    pressWhileItWaits(fitStandard, [&] { view->getFrame()->dismiss(); });
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0 && orvFnc->documents.count == 0; }))
        << "the model window closed";
    EXPECT_EQ(orvFnc->documents.count, 0) << "the model window closed";
    EXPECT_EQ(NestedLoop::loopLevel(), 0);
}
