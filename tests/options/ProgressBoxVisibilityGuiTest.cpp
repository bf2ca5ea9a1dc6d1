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

// A dialog the operation waits for keeps the box aside for as long as it is
// up: the warning of a failed attempt comes and goes without bringing the
// box back over it, and the box returns, as it was, once the dialog is done.
TEST(ProgressBoxVisibility, ABoxKeptAsideStaysAwayUntilTheDialogIsDone)
{
    Installed installed;
    ASSERT_EQ(startProgressPromptBox("Opening", 10, true), 0);
    ProgressBox* box = runningBox();
    updateProgressMeter(6, 0, false);
    ASSERT_TRUE(box->isVisible());
    {
        ProgressBoxAside aside;
        EXPECT_FALSE(box->isVisible());
        bool visibleDuring = true;
        answerNextBox([&](QMessageBox* m) {
            visibleDuring = box->isVisible();
            m->close();
        });
        showMessageButtons("Could not connect.", "OK", "", "", 0);
        EXPECT_FALSE(visibleDuring);
        EXPECT_FALSE(box->isVisible()) << "a message box that went brought the box back";
        {
            ProgressBoxAside inner; // a second dialog asked for meanwhile
            EXPECT_FALSE(box->isVisible());
        }
        EXPECT_FALSE(box->isVisible()) << "the outer dialog is still up";
    }
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->value(), 6);
    EXPECT_FALSE(box->wasCanceled());
    showProgressBox();
    hideProgressBox();
    EXPECT_FALSE(box->isVisible()) << "message boxes step it aside again once the dialog is done";
    showProgressBox();
    EXPECT_TRUE(box->isVisible());

    // A box that was not on the screen is not brought onto it; one that
    // finished meanwhile stays gone.
    hideProgressBox();
    {
        ProgressBoxAside aside;
    }
    EXPECT_FALSE(box->isVisible());
    showProgressBox();
    {
        ProgressBoxAside aside;
        EXPECT_TRUE(killProgressMeter());
    }
    EXPECT_EQ(theProgressMeter, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
}
