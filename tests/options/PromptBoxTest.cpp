/*
 * Checks the code behind the prompt boxes: the result codes and log lines, the clamping of entered
 * numbers, and the pausing of the operation's event filter while a prompt is up. The clamping
 * cases capture the log and compare the reported text with the clamped value's message. The filter
 * cases work by scope: constructing an OperationFilterSuspension raises suspendCount by one and
 * leaving its scope lowers it again, nested or not.
 */
#include "options/PromptBox.h"

#include "options/OptionsFixture.h"
#include "services/ModalCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

TEST(PromptBox, ResultCodes)
{
    EXPECT_EQ(promptAccepted, 0);
    EXPECT_EQ(promptCancelled, -1);
    EXPECT_EQ(promptInvalidInput, -2);
    EXPECT_EQ(promptNoMemory, -5);
    EXPECT_STREQ(promptInvalidInputLine, " ==> input values are invalid!!");
    EXPECT_STREQ(promptOutOfMemoryLine, " ==> out of memory!");
}

TEST(PromptBox, ValuesOutsideTheirLimitsAreClampedAndReported)
{
    // Both limits belong to the accepted range: 0.0001 and 100 come back unchanged and unreported,
    // while 250 comes back as 100 with one message.
    const struct {
        double value, lower, upper, expected;
        const char* message; // empty: nothing reported
    } reals[] = {
        {-0.5, 0.0001, 100, 0.0001, "INVALID spacing = -0.500000 (resetting to 0.000100)"},
        {250, 0.0001, 100, 100, "INVALID spacing = 250.000000 (resetting to 100.000000)"},
        {0.0001, 0.0001, 100, 0.0001, ""},
        {100, 0.0001, 100, 100, ""},
    };
    for (const auto& c : reals) {
        LogCapture status; // the status line's text goes to the log
        EXPECT_DOUBLE_EQ(clampAndReport(c.value, c.lower, c.upper, "spacing"), c.expected);
        EXPECT_EQ(status.str(), *c.message ? "showStatusMessage ==> " + std::string(c.message) + "\n" : std::string());
    }

    const struct {
        int value, lower, upper, expected;
        const char* message;
    } ints[] = {
        {0, 1, 8, 1, "INVALID neighbour count = 0 (resetting to 1)"},
        {9, 1, 8, 8, "INVALID neighbour count = 9 (resetting to 8)"},
        {5, 1, 8, 5, ""},
    };
    for (const auto& c : ints) {
        // A new capture for each case keeps an earlier case's message out of the comparison.
        LogCapture status;
        EXPECT_EQ(clampAndReport(c.value, c.lower, c.upper, "neighbour count"), c.expected);
        EXPECT_EQ(status.str(), *c.message ? "showStatusMessage ==> " + std::string(c.message) + "\n" : std::string());
    }
}

TEST(PromptBox, TheOperationFilterIsBackOnEveryWayOut)
{
    {
        OperationFilterSuspension nothingToSuspend; // no operation runs
    }

    OperationEventFilter filter(QCoreApplication::instance());
    {
        OperationFilterSuspension prompt;
        EXPECT_EQ(filter.suspendCount(), 1);
        {
            OperationFilterSuspension nested;
            EXPECT_EQ(filter.suspendCount(), 2);
        }
        EXPECT_EQ(filter.suspendCount(), 1);
    }
    EXPECT_EQ(filter.suspendCount(), 0);

    // An early return by exception.
    try {
        OperationFilterSuspension prompt;
        EXPECT_EQ(filter.suspendCount(), 1);
        throw std::runtime_error("prompt failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(filter.suspendCount(), 0);

    // The operation ends while the prompt is up: nothing is left to resume.
    auto* shortLived = new OperationEventFilter(QCoreApplication::instance());
    {
        // Two filters exist here and the suspension takes the newer one: shortLived counts 1 while
        // the older filter stays at 0.
        OperationFilterSuspension prompt;
        EXPECT_EQ(shortLived->suspendCount(), 1);
        // Deleted inside the scope, so the suspension's destructor runs when its filter is already
        // gone and must not touch it.
        delete shortLived;
    }
    EXPECT_EQ(filter.suspendCount(), 0);
}
