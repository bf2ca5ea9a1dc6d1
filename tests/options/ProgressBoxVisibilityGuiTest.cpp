#include "options/ProgressBoxVisibility.h"

#include "services/BoxAnswerer.h"
#include "services/Messages.h"
#include "services/Progress.h"

#include <gtest/gtest.h>

namespace {

ProgressBox* runningBox()
{
    return dynamic_cast<ProgressBox*>(theProgressMeter);
}

// The two functions installed into the message boxes, as start-up does.
class Installed {
public:
    Installed() { setProgressBoxVisibilityFunctions(hideProgressBox, showProgressBox); }
    ~Installed() { setProgressBoxVisibilityFunctions(nullptr, nullptr); }
};

} // namespace

TEST(ProgressBoxVisibility, WithoutAProgressBoxNothingHappens)
{
    ASSERT_EQ(theProgressMeter, nullptr);
    hideProgressBox();
    showProgressBox();
    EXPECT_EQ(theProgressMeter, nullptr);
}

TEST(ProgressBoxVisibility, HidingAndShowingLeaveTheProgressAlone)
{
    ASSERT_EQ(startProgressPromptBox("Working", 10, true), 0);
    ProgressBox* box = runningBox();
    updateProgressMeter(4, 0, false);
    box->setText("step four");

    // Twice each: hiding a hidden box and showing a shown one change nothing.
    for (int round = 0; round < 2; ++round) {
        hideProgressBox();
        hideProgressBox();
        EXPECT_FALSE(box->isVisible());
        showProgressBox();
        showProgressBox();
        EXPECT_TRUE(box->isVisible());
    }
    EXPECT_EQ(box->value(), 4);
    EXPECT_EQ(box->labelText(), "step four");
    EXPECT_FALSE(box->wasCanceled());
    EXPECT_EQ(theProgressMeter, box);
    EXPECT_TRUE(killProgressMeter());
}

TEST(ProgressBoxVisibility, AMessageBoxWithButtonTextsTakesTheProgressBoxAway)
{
    Installed installed;
    ASSERT_EQ(startProgressPromptBox("Working", 10, false), 0);
    ProgressBox* box = runningBox();

    bool visibleDuring = true;
    for (int question = 0; question < 2; ++question) { // two in a row
        answerNextBox([&](QMessageBox* m) {
            visibleDuring = box->isVisible();
            m->close();
        });
        showMessageButtons("Carry on?", "Yes", "No", "", 3);
        EXPECT_FALSE(visibleDuring);
        EXPECT_TRUE(box->isVisible());
    }

    // A plain message leaves it on the screen.
    answerNextBox([&](QMessageBox* m) {
        visibleDuring = box->isVisible();
        m->close();
    });
    showMessage("Note", 1);
    EXPECT_TRUE(visibleDuring);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(killProgressMeter());
}

TEST(ProgressBoxVisibility, AProgressBoxThatFinishedMeanwhileStaysGone)
{
    Installed installed;
    ASSERT_EQ(startProgressPromptBox("Short", 2, false), 0);
    answerNextBox([](QMessageBox* m) {
        killProgressMeter(); // the operation ends while the question is up
        m->close();
    });
    showMessageButtons("Carry on?", "Yes", "No", "", 3);
    EXPECT_EQ(theProgressMeter, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
}
