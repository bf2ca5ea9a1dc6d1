// Waiting for another user's lock in the program: a box says so, the
// program keeps handling events, and Cancel gives up at once.

#include "annotations/AnnotationStore.h"
#include "platform/MappedFile.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

TEST(AnnotationLockWaitGuiTest, WaitShowsACancellableBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(dir.filePath("m.ano").toStdString()), 7);

    orv::platform::MappedFile holder;
    ASSERT_TRUE(holder.open(dir.filePath("m.alk").toStdString(), true, false));
    ASSERT_TRUE(holder.tryLockExclusive());

    QString shown;
    // Polls until the box is up, then presses Cancel.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QProgressDialog*>(w);
            if (box && box->isVisible()) {
                shown = box->labelText();
                emit box->canceled();
            }
        }
    });
    poll.start(50);

    bool changed = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(store.refresh(&changed), 15);
    poll.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(shown.contains("Waiting for the annotations file")) << shown.toStdString();
    EXPECT_FALSE(store.holdsLock());
    EXPECT_FALSE(changed);
}
