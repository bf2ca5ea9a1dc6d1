/*
 * Shared helpers for the prompts: both clampAndReport overloads leave the range test to limitFor
 * and add only the status message, while OperationFilterSuspension pairs the suspend in its
 * constructor with the release in its destructor.
 */
#include "options/PromptBox.h"

#include "math/Strings.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"

const char* const promptInvalidInputLine = " ==> input values are invalid!!";
const char* const promptOutOfMemoryLine = " ==> out of memory!";

namespace {

// The limit that replaces a value outside [lower, upper]; false for a value
// within them.
template <class T>
bool limitFor(T value, T lower, T upper, T& limit)
{
    // Both limits are themselves allowed. With limits 0 and 10, a value of 12 gets the limit 10,
    // while 10 is left alone.
    if (value < lower)
        limit = lower;
    else if (value > upper)
        limit = upper;
    else
        return false;
    return true;
}

} // namespace

double clampAndReport(double value, double lower, double upper, const char* name)
{
    // Stays unset when limitFor answers false, so it is read only after a true answer.
    double limit;
    if (!limitFor(value, lower, upper, limit))
        return value;
    showStatusMessage(formatMessage("INVALID %s = %f (resetting to %f)", name ? name : "", value, limit));
    return limit;
}

int clampAndReport(int value, int lower, int upper, const char* name)
{
    int limit;
    if (!limitFor(value, lower, upper, limit))
        return value;
    showStatusMessage(formatMessage("INVALID %s = %d (resetting to %d)", name ? name : "", value, limit));
    return limit;
}

std::string limitsText(const std::string& lower, const std::string& upper, LowerLimit lowerLimit)
{
    if (lowerLimit == LowerLimit::Excluded)
        return "above " + lower + " and up to " + upper;
    return "from " + lower + " to " + upper;
}

OperationFilterSuspension::OperationFilterSuspension() : filter(OperationEventFilter::current())
{
    if (filter)
        filter->suspend(true);
}

OperationFilterSuspension::~OperationFilterSuspension()
{
    // The QPointer has turned null if the filter was destroyed meanwhile.
    if (filter)
        filter->suspend(false);
}
