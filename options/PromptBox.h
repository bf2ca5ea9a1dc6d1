#pragma once
// What every dialog of the program has in common when a command asks the
// user for its parameters. A dialog is driven by a free function whose name
// ends in "PromptBox": it takes the caller's record (or a few variables) by
// pointer, fills the dialog from it, lets the user work, writes the
// accepted values back and answers with one of the result codes below. The
// caller owns the record; a prompt writes into it only when it answers
// promptAccepted.

#include <QPointer>

#include <string>

class OperationEventFilter;

using promptBoxResult = int;

constexpr promptBoxResult promptAccepted = 0;
// The caller's record is unchanged.
constexpr promptBoxResult promptCancelled = -1;
// The dialog could not be filled from the caller's record, or a tool-window
// prompt was given no window to act on.
constexpr promptBoxResult promptInvalidInput = -2;
// The dialog could not be created (memory exhausted).
constexpr promptBoxResult promptNoMemory = -5;

// The endings of the failure lines a prompt writes after its own name, as in
// "mlPromptBox ==> input values are invalid!!".
extern const char* const promptInvalidInputLine; // " ==> input values are invalid!!"
extern const char* const promptOutOfMemoryLine;  // " ==> out of memory!"

// A value met outside its field's limits while a dialog fills its fields:
// the limit it is replaced by, reported on the status line as
// "INVALID <name> = <value> (resetting to <limit>)". A value within the
// limits comes back unchanged and nothing is reported. The limits are
// tested lower first, so a value can only be replaced by one of them.
double clampAndReport(double value, double lower, double upper, const char* name);
int clampAndReport(int value, int lower, int upper, const char* name);

// Whether a prompt's lower limit is a value the field takes (a spacing of
// 0.0001) or only the values above it (a diameter above 0).
enum class LowerLimit { Included, Excluded };

// The range a field takes, in the words its prompt states it with: "from
// <lower> to <upper>", or "above <lower> and up to <upper>"; the limits as
// the field shows them.
std::string limitsText(const std::string& lower, const std::string& upper, LowerLimit lowerLimit);

// While a prompt runs during an interactive operation, the operation's
// event filter must let the dialog have the mouse and the keyboard. This
// suspends the filter installed now, if any, for the lifetime of the
// object, so the filter is back in force on every way out of the prompt:
// a normal return, an early one or an exception. A filter that goes away
// meanwhile is left alone.
class OperationFilterSuspension {
public:
    OperationFilterSuspension();
    ~OperationFilterSuspension();

    OperationFilterSuspension(const OperationFilterSuspension&) = delete;
    OperationFilterSuspension& operator=(const OperationFilterSuspension&) = delete;

private:
    QPointer<OperationEventFilter> filter;
};
