/*
 * Exercises progress reporting through the free functions, which act on the global
 * theProgressMeter unless a meter is passed to them. A test starts a box, moves its step and
 * total, then kills it, which clears the global again. Since that global, the main window and the
 * work-ended hook are shared between tests, a test has to put back what it changed, or the next
 * start would join a box still running. Later tests cover debug tracing and the console meter.
 */
#include "services/Progress.h"

#include "math/Trace.h"
#include "services/ModelWorkUnderWay.h"
#include "services/GuiUtilities.h"
#include "services/LogText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

// Gives null both when nothing is running and when the current meter is not a ProgressBox, so
// callers check it before using box members.
ProgressBox* currentBox()
{
    return dynamic_cast<ProgressBox*>(theProgressMeter);
}

} // namespace

TEST(Progress, BeginStepsEnd)
{
    LogText log;
    ASSERT_EQ(startProgressPromptBox("Reading scan", 4, false), 0);
    ProgressBox* box = currentBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->objectName().toStdString(), "ProgressBox");
    EXPECT_EQ(box->labelText().toStdString(), "Reading scan");
    EXPECT_EQ(getProgressMeterTitle(), "Reading scan");
    EXPECT_NE(log.str().find("Reading scan\n"), std::string::npos); // every title is logged

    for (unsigned s = 0; s < 4; ++s) {
        // Passes the current step plus one except on the first round, so the box shows 0, 1, 2, 3
        // and never reaches the total of 4.
        updateProgressMeter(getProgressMeterStep() + (s ? 1 : 0), 0, false);
        EXPECT_EQ(box->value(), static_cast<int>(s));
    }
    updateProgressMeter(4, 0, false); // at the total: ignored
    EXPECT_EQ(getProgressMeterStep(), 3);
    EXPECT_EQ(box->value(), 3);

    updateProgressBox("Line 200");
    EXPECT_EQ(box->labelText().toStdString(), "Line 200");
    EXPECT_TRUE(killProgressMeter());
    EXPECT_EQ(theProgressMeter, nullptr);
    // The first kill already cleared the current meter, so a second one reports false and the
    // getters fall back to 0 and an empty title.
    EXPECT_FALSE(killProgressMeter());
    EXPECT_EQ(getProgressMeterStep(), 0);
    EXPECT_EQ(getProgressMeterNumberSteps(), 0);
    EXPECT_EQ(getProgressMeterTitle(), "");
}

TEST(Progress, FinishShowsOneBelowTheTotal)
{
    ASSERT_EQ(startProgressPromptBox("Short", 10, true), 0);
    ProgressBox* box = currentBox();
    updateProgressMeter(2, 0, false);
    // With a total of 10 the bar goes from 2 to 9, not 10, and the box stays open; finishing does
    // not end the meter, so the kill below is still needed.
    box->finish();
    EXPECT_EQ(box->value(), 9);
    EXPECT_TRUE(box->isVisible());
    killProgressMeter();
}

TEST(Progress, TotalsGrowOrAreSet)
{
    ASSERT_EQ(startProgressPromptBox("Totals", 10, false), 0);
    // With false the 5 is added to the total, 10 + 5 = 15. The new total has to count before the
    // step is checked, because step 12 would be ignored against the old total of 10.
    updateProgressMeter(12, 5, false);
    EXPECT_EQ(getProgressMeterNumberSteps(), 15);
    EXPECT_EQ(getProgressMeterStep(), 12);
    // With true the 5 replaces the total instead of adding to it, and the step may move backwards,
    // here from 12 to 3.
    updateProgressMeter(3, 5, true);
    EXPECT_EQ(getProgressMeterNumberSteps(), 5);
    EXPECT_EQ(getProgressMeterStep(), 3);
    EXPECT_EQ(currentBox()->maximum(), 5);
    killProgressMeter();
}

TEST(Progress, NestedOperationsShareTheRunningBox)
{
    ASSERT_EQ(startProgressPromptBox("Outer", 10, false), 0);
    ProgressMeter* outer = theProgressMeter;
    // A result of 1 means a meter was already running and no new box was made. The inner title and
    // total are dropped, and a single kill at the end is enough for both starts.
    EXPECT_EQ(startProgressPromptBox("Inner", 3, false), 1);
    EXPECT_EQ(theProgressMeter, outer);
    EXPECT_EQ(getProgressMeterTitle(), "Outer");

    // An own box lives beside the current one; ending it leaves that alone.
    ProgressBox* own = nullptr;
    // The last argument asks for a separate box, handed back through the pointer; the result is 0
    // although another meter is running.
    EXPECT_EQ(startProgressPromptBox("Own", 6, true, &own, true), 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(static_cast<ProgressMeter*>(own), outer);
    updateProgressMeter(own, 2, 0, false);
    updateProgressBox(own, "own text");
    EXPECT_EQ(own->value(), 2);
    EXPECT_EQ(own->labelText().toStdString(), "own text");
    EXPECT_TRUE(killProgressMeter(own));
    EXPECT_EQ(theProgressMeter, outer);

    // Not an own box: the caller reports through the current meter.
    ProgressBox* notOwn = own;
    EXPECT_EQ(startProgressPromptBox("Again", 4, false, &notOwn, false), 1);
    EXPECT_EQ(notOwn, nullptr);
    // A null meter stands for the current one, so a nested caller can pass on the pointer it was
    // given without testing it.
    updateProgressMeter(nullptr, 5, 0, false);
    EXPECT_EQ(getProgressMeterStep(), 5);
    EXPECT_TRUE(killProgressMeter());
}

TEST(Progress, ABoxTakenAlongByTheMainWindowIsNoLongerCurrent)
{
    auto* window = new QWidget;
    setMainWindow(window);
    ASSERT_EQ(startProgressPromptBox("Left running", 5, false), 0);
    ASSERT_NE(currentBox(), nullptr);
    // Qt deletes child widgets with their parent, so the box ends here without a kill. The main
    // window pointer is stale until the next line resets it, and no box may be started in between.
    delete window; // the box goes with its parent
    setMainWindow(nullptr);
    EXPECT_EQ(theProgressMeter, nullptr);
    EXPECT_FALSE(killProgressMeter());
    // A new operation gets a box of its own rather than the one that went.
    ASSERT_EQ(startProgressPromptBox("Next", 2, false), 0);
    EXPECT_EQ(getProgressMeterTitle(), "Next");
    EXPECT_TRUE(killProgressMeter());
}

namespace {
// Lives outside the test so that the plain hook function can reach it; the test sets it to 0
// before counting.
int workEnded = 0;
void countWorkEnded() { ++workEnded; }
} // namespace

// Whatever shows progress is long work on a model: from its meter's start
// to its end (the current box, an own box, a gathering box, a console
// meter, a box its parent took along) outside requests wait, and they are
// told once the last has ended.
TEST(Progress, EveryRunningMeterHoldsModelWorkUnderWay)
{
    setModelWorkEndedHook(countWorkEnded);
    workEnded = 0;
    // A meter left running by an earlier test would keep work under way and spoil the counts
    // below, so the test stops here.
    ASSERT_FALSE(modelWorkRunning());

    ASSERT_EQ(startProgressPromptBox("Adding scans to model", 3, false), 0);
    EXPECT_TRUE(modelWorkRunning());
    ProgressBox* own = nullptr;
    EXPECT_EQ(startProgressPromptBox("Own", 6, true, &own, true), 0);
    EXPECT_TRUE(killProgressMeter(own));
    EXPECT_TRUE(modelWorkRunning()) << "the outer meter still runs";
    // Ending the own box does not call the hook, because the outer meter still holds the work; the
    // count reaches 1 only when that one ends too.
    EXPECT_EQ(workEnded, 0);
    EXPECT_TRUE(killProgressMeter());
    EXPECT_FALSE(modelWorkRunning());
    EXPECT_EQ(workEnded, 1);

    {
        ProgressGathering gathering("Opening model", true);
        EXPECT_TRUE(modelWorkRunning());
    }
    EXPECT_FALSE(modelWorkRunning());
    EXPECT_EQ(workEnded, 2);

    {
        ProgressMeter console("Loading scan", 10, false);
        EXPECT_TRUE(modelWorkRunning());
    }
    EXPECT_FALSE(modelWorkRunning());

    auto* window = new QWidget;
    setMainWindow(window);
    ASSERT_EQ(startProgressPromptBox("Left running", 5, false), 0);
    EXPECT_TRUE(modelWorkRunning());
    delete window;
    setMainWindow(nullptr);
    EXPECT_FALSE(modelWorkRunning()) << "a box that went with its parent holds nothing";
    // One call for each stretch of work: the outer box with its nested own box, the gathering, the
    // console meter and the box deleted with its window.
    EXPECT_EQ(workEnded, 4);
    setModelWorkEndedHook(nullptr);
}

TEST(Progress, TextWithoutABoxOnlyLogs)
{
    LogText log;
    updateProgressBox("nobody listens");
    EXPECT_NE(log.str().find("updateProgressBox ==> there is no Progress box!"), std::string::npos);
    // The log stream and global meter are left as they were: without a current meter the step is
    // dropped.
    updateProgressMeter(1, 0, false); // nothing happens
}

TEST(Progress, TracesFollowTheDebugFlag)
{
    LogText log;
    // Stays on across start, step and kill, since each of them writes its own trace line, and is
    // switched off before the checks so that later tests log normally.
    progressBoxDebug = true;
    startProgressPromptBox("Traced", 2, false);
    updateProgressMeter(1, 0, false);
    killProgressMeter();
    progressBoxDebug = false;
    const std::string text = log.str();
    EXPECT_NE(text.find("startProgressPromptBox : progressMeter = "), std::string::npos);
    EXPECT_NE(text.find("ProgressMeter::setCurrentStep ==> currentStep = 1"), std::string::npos);
    EXPECT_NE(text.find("killProgressMeter : progressMeter = "), std::string::npos);
}

TEST(ProgressMeterConsole, DrawsSpinnerAndPercentage)
{
    ProgressMeter meter("console", 4, true);
    // Capturing starts after construction, so only output from the step and the finish is
    // examined. Step 1 of 4 gives 25 %, and finishing prints 100 % even though steps 2 and 3 were
    // never reported.
    testing::internal::CaptureStdout();
    meter.setCurrentStep(1);
    meter.finish();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" 25 %\t "), std::string::npos) << out;
    EXPECT_NE(out.find("100 %  -  Finished."), std::string::npos);
}
