// The "Connecting..." box: it ends by itself after two seconds, Cancel ends
// it at once and for good, and each call waits its own full time.
#include "dialogs/TimedCancel.h"

#include "services/NestedLoop.h"
#include "support/DialogDriver.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

using dialogdriver::Driver;

TEST(TimedCancelPromptBox, TheTimeRunningOutGoesAhead)
{
    for (const char* message : { "Connecting to the database using Windows NT authentication", "Second try" }) {
        SCOPED_TRACE(message);
        QString shown;
        bool visible = false;
        QTimer::singleShot(0, [&] {
            TimedCancel* box = timedCancelDialog();
            shown = box->messageText->toPlainText();
            visible = box->isVisible();
        });
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(timedCancelPromptBox(message));
        const qint64 waited = clock.elapsed();
        EXPECT_GE(waited, timedCancelMilliseconds - 50);
        EXPECT_LT(waited, 10 * timedCancelMilliseconds);
        EXPECT_EQ(shown.toStdString(), message);
        EXPECT_TRUE(visible);
        EXPECT_FALSE(timedCancelDialog()->isVisible());
        EXPECT_FALSE(timedCancelDialog()->isTimerRunning());
        EXPECT_EQ(NestedLoop::loopLevel(), 0);
    }
    TimedCancel* box = timedCancelDialog();
    EXPECT_EQ(box->objectName(), "TimedCancel");
    EXPECT_EQ(box->windowTitle(), "Connecting...");
    EXPECT_EQ(box->cancelButton->text(), "&Cancel");
    EXPECT_FALSE(box->isModal());
}

TEST(TimedCancelPromptBox, CancelEndsTheWaitAtOnceAndNoTimerFollows)
{
    const struct {
        const char* what;
        std::function<void(TimedCancel*)> cancel;
    } cases[] = {
        { "Cancel", [](TimedCancel* box) { QTest::mouseClick(box->cancelButton, Qt::LeftButton); } },
        { "Esc", [](TimedCancel* box) { QTest::keyClick(box, Qt::Key_Escape); } },
        { "close box",
          [](TimedCancel* box) {
              QCloseEvent close;
              QCoreApplication::sendEvent(box, &close);
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Timed from the user's cancel, not from the call: on a loaded
        // machine the box may take a while to show and be found.
        QElapsedTimer sinceCancel;
        Driver<TimedCancel>::run({ [&](TimedCancel* box) {
            sinceCancel.start();
            c.cancel(box);
        } });
        EXPECT_FALSE(timedCancelPromptBox("Connecting"));
        ASSERT_TRUE(sinceCancel.isValid()) << "the box was cancelled";
        EXPECT_LT(sinceCancel.elapsed(), timedCancelMilliseconds / 2);
        EXPECT_FALSE(timedCancelDialog()->isTimerRunning());
    }
    // Well past the two seconds nothing has accepted the box behind the
    // user's back: a fixed time, as it shows that nothing happens.
    QTest::qWait(timedCancelMilliseconds + 300);
    EXPECT_EQ(timedCancelDialog()->result(), QDialog::Rejected);
    EXPECT_FALSE(timedCancelDialog()->isVisible());
}
