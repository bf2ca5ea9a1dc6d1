/*
 * Checks that answering a NestedLoopDialog ends the event loop its caller waits in and hands the
 * result code back. runNestedLoop shows the dialog, waits and returns the code; showForNestedLoop
 * leaves entering the loop to the caller. The answers are queued with zero-delay timers before the
 * wait begins, since the test itself is held inside the loop until one arrives.
 * NestedLoop::loopLevel tells whether the right loop was ended.
 */
#include "options/NestedLoopDialog.h"

#include "services/NestedLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

TEST(NestedLoopDialog, TheAnswerEndsTheWait)
{
    NestedLoopDialog dialog(nullptr, "enterPoint", Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog.objectName(), "enterPoint");
    EXPECT_FALSE(dialog.isModal());

    // The same dialog is used for each row, so it must also be able to wait again after an answer.
    const struct {
        const char* what;
        std::function<void()> answer;
        int result;
    } cases[] = {
        {"accept", [&] { dialog.accept(); }, QDialog::Accepted},
        {"reject", [&] { dialog.reject(); }, QDialog::Rejected},
        {"Esc",
         [&] {
             // The event queue takes ownership of the posted event and deletes it after delivery.
             QCoreApplication::postEvent(&dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         },
         QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool waitingWhileShown = false;
        int levelWhileShown = -1;
        QTimer::singleShot(0, [&] {
            // Sampled inside the loop, because the dialog is hidden again by the time
            // runNestedLoop returns.
            waitingWhileShown = dialog.isWaiting() && dialog.isVisible();
            levelWhileShown = NestedLoop::loopLevel();
            c.answer();
        });
        EXPECT_EQ(dialog.runNestedLoop(), c.result);
        EXPECT_TRUE(waitingWhileShown);
        EXPECT_EQ(levelWhileShown, 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.isWaiting());
        EXPECT_EQ(NestedLoop::loopLevel(), 0);
    }
}

TEST(NestedLoopDialog, AnAnswerWhileNobodyWaitsEndsNoOtherLoop)
{
    NestedLoopDialog dialog(nullptr, nullptr);
    dialog.show(); // shown without a wait
    bool outerStillRunning = false;
    QTimer::singleShot(0, [&] {
        dialog.accept();
        outerStillRunning = NestedLoop::loopLevel() == 1;
        // 7 is neither Accepted (1) nor Rejected (0), so getting it back proves that this call
        // ended the loop and accept did not.
        NestedLoop::exitLoop(7);
    });
    EXPECT_EQ(NestedLoop::enterLoop(), 7); // the loop of someone else
    EXPECT_TRUE(outerStillRunning);
    EXPECT_FALSE(dialog.isVisible());

    // A caller that runs the loop itself.
    QTimer::singleShot(0, [&] { dialog.reject(); });
    // Unlike the plain show above, this marks the dialog as waited for, so the queued reject ends
    // the loop entered next.
    dialog.showForNestedLoop();
    EXPECT_EQ(NestedLoop::enterLoop(), QDialog::Rejected);
}

TEST(NestedLoopDialog, ADialogDestroyedDuringTheWaitReleasesTheWaiter)
{
    auto* dialog = new NestedLoopDialog(nullptr, nullptr);
    // Deletes the dialog while its runNestedLoop is still on the stack. The pointer dangles
    // afterwards, so only the loop level is checked.
    QTimer::singleShot(0, [dialog] { delete dialog; });
    EXPECT_EQ(dialog->runNestedLoop(), QDialog::Rejected);
    EXPECT_EQ(NestedLoop::loopLevel(), 0);
}
