/*
 * Runs the number, length and name prompts through their blocking functions and answers them as a
 * user would, with posted key presses and mouse clicks. A test first hands its steps to the driver
 * and then calls the prompt; the steps fire from the event loop the prompt runs, so the order
 * cannot be swapped. When the prompt returns, the test compares the result code, the caller's
 * variable, which changes on acceptance and is otherwise left alone, and in many cases the lines
 * logged meanwhile.
 */
#include "options/GenericDblePopUp.h"
#include "options/GenericStringPopUp.h"
#include "options/RenameObjectPopUp.h"

#include "options/OptionsFixture.h"
#include "services/ModalCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <sstream>
#include <string>
#include <memory>

namespace {

// Drives the prompt's dialog once it runs: each step acts on the dialog by
// posting events, and the next step runs after they have been delivered. A
// dialog still open well after the last step is a failure and is closed, so
// that a broken prompt cannot hang the test.
template <class Dialog>
class Driver {
public:
    using Step = std::function<void(Dialog*)>;

    // Call this before the prompt and with at least one step. It returns at once: the zero timer
    // cannot fire until an event loop runs, which is the prompt's own, with its dialog already the
    // active modal window.
    static void run(std::vector<Step> steps)
    {
        auto state = std::make_shared<State>();
        state->steps = std::move(steps);
        QTimer::singleShot(0, [state] { next(state, 0); });
    }

private:
    // Held by shared_ptr because run has returned before the first step starts; the pending timers
    // keep it alive. The QPointer turns null when the dialog is destroyed, so a late timer does
    // not touch a dead one.
    struct State {
        std::vector<Step> steps;
        QPointer<Dialog> dialog;
    };

    static void next(std::shared_ptr<State> state, size_t i)
    {
        // The dialog is looked up once, at the first step, and later steps stay with that same one
        // whatever is modal by then.
        if (i == 0)
            state->dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // Reached when no dialog of this type came up, or when an earlier step made it go away.
        // The remaining steps are dropped, and the test fails with the step number instead of
        // using a null pointer.
        if (!state->dialog) {
            ADD_FAILURE() << "the prompt's dialog is not open at step " << i;
            return;
        }
        state->steps[i](state->dialog.data());
        // Each step gets a timer of its own instead of a loop here: control has to go back to the
        // event loop for the keys and clicks just posted to take effect before the next step looks
        // at the dialog.
        if (i + 1 < state->steps.size()) {
            QTimer::singleShot(0, [state, i] { next(state, i + 1); });
            return;
        }
        // Does not delay the prompt's return. If the dialog closed in time the check finds it gone
        // or hidden and does nothing; if not, reject ends the modal loop so that the blocked call
        // can come back.
        QTimer::singleShot(3000, [state] {
            if (state->dialog && state->dialog->isVisible()) {
                ADD_FAILURE() << "the prompt's dialog is still open";
                state->dialog->reject();
            }
        });
    }
};

// Posts the key and returns before it is handled. The event queue takes ownership of the events,
// which is why they are made with new and not deleted here.
void postKey(QWidget* to, int key, const QString& text = QString())
{
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Replaces the field's text as the user would: select all, then type.
void type(QLineEdit* field, const QString& text)
{
    // The selection is made at once while the keys arrive later, so the first accepted key
    // replaces the whole old text. A refused key leaves the text alone: typing abc into 0.2000
    // still shows 0.2000.
    field->selectAll();
    // With no characters to type nothing would replace the selection, so Delete is what empties
    // the field.
    if (text.isEmpty())
        postKey(field, Qt::Key_Delete);
    // Key code 0 is enough for characters, as the field inserts the text the event carries.
    // Sending them one by one lets the field accept or refuse each on its own.
    for (QChar c : text)
        postKey(field, 0, QString(c));
}

// Goes through real mouse events rather than the button's click(), so an event filter on the
// application can hold them back; the operation filter test depends on this. The button has to be
// laid out, because the position is taken from its rectangle.
void click(QPushButton* button)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    // On release the left button is the one that changed but is no longer held, hence NoButton for
    // the buttons still down.
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// Being templates, these helpers fit straight into a list of steps, as in pressOk<Dbl>. Each
// expects the dialog type to have public members of the names used here.
template <class Dialog>
void pressOk(Dialog* d)
{
    click(d->buttonOK);
}
template <class Dialog>
void pressCancel(Dialog* d)
{
    click(d->buttonCancel);
}
// The key goes to the text field and not to the OK button, so this covers the way from typing
// straight to confirming.
template <class Dialog>
void pressReturn(Dialog* d)
{
    postKey(d->inputTextField, Qt::Key_Return);
}
template <class Dialog>
void pressEscape(Dialog* d)
{
    postKey(d->inputTextField, Qt::Key_Escape);
}
// The step keeps the pointer and not a copy of the text, so the text must live until the step has
// run. The tables pass string literals, which do.
template <class Dialog>
std::function<void(Dialog*)> typing(const char* text)
{
    return [text](Dialog* d) { type(d->inputTextField, QString::fromLatin1(text)); };
}
// Must be a step of its own after the one whose effect it checks, since posted keys and clicks
// have not been handled before that step ends.
template <class Dialog>
std::function<void(Dialog*)> expectOpenShowing(const char* text)
{
    return [text](Dialog* d) {
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->inputTextField->text().toStdString(), text);
    };
}

using Dbl = GenericDblePopUp;
using Str = GenericStringPopUp;

// Fixes everything except the value and its limits. The empty prompt text is deliberate: an empty
// text still creates the label, while a null one creates none. The last two numbers come back as
// the dialog's minimum size.
int askNumber(double* value, double min, double max)
{
    return genericDblePromptBox(value, "Points Thining Options", "Spacing", "m", min, max, "Enter value here", "",
                                270, 140);
}

// The limits default to 0 and 100000, and 0 itself is allowed: a value of -1 opens as 0.0000 and
// OK accepts it. Compare askDiameter, which shuts the lower limit out.
int askLength(double* value, double min = 0, double max = 100000)
{
    return genericStringPromptBox(value, "Change diameter", "Change diameter (was 0.2 m)", min, max,
                                  "Enter diameter", "Diameter", 220, 120);
}

} // namespace

TEST(GenericDblePromptBox, BuildsTheDialogTheCallerDescribes)
{
    OptionsFixture options;
    // Shown with four decimals, as 0.5000. Both dialogs in this test are rejected, so the same
    // variable serves for each.
    double value = 0.5;
    Driver<Dbl>::run({[](Dbl* d) {
        EXPECT_EQ(d->objectName(), "GenericDblePopUp");
        EXPECT_EQ(d->windowTitle(), "Points Thining Options");
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->minimumSize(), QSize(270, 140));
        EXPECT_EQ(d->mainFrame->title(), "Spacing");
        ASSERT_NE(d->inputPrompt, nullptr); // an empty prompt still has its label
        EXPECT_EQ(d->inputPrompt->text(), "");
        EXPECT_EQ(d->inputTextField->toolTip(), "Enter value here");
        EXPECT_EQ(d->inputUnits->text(), "m");
        EXPECT_EQ(d->buttonOK->text(), "OK");
        EXPECT_TRUE(d->buttonOK->isDefault());
        EXPECT_EQ(d->buttonCancel->text(), "Cancel");
        EXPECT_EQ(d->inputTextField->text(), "0.5000");
        // Without this the prompt would stay in its event loop; rejecting ends it with the
        // cancelled result expected below.
        d->reject();
    }});
    EXPECT_EQ(askNumber(&value, 0.0001, 100), promptCancelled);

    // Without a prompt text there is no prompt label.
    Driver<Dbl>::run({[](Dbl* d) {
        EXPECT_EQ(d->inputPrompt, nullptr);
        d->reject();
    }});
    EXPECT_EQ(genericDblePromptBox(&value, "c", "t", "m", 0, 1, "tip", nullptr, 100, 80), promptCancelled);
    // No steps are armed because a null value is turned down before a dialog opens.
    EXPECT_EQ(genericDblePromptBox(nullptr, "c", "t", "m", 0, 1, "tip", nullptr, 100, 80), promptInvalidInput);
}

TEST(GenericDblePromptBox, AnswersForEveryWayOut)
{
    OptionsFixture options;
    // The field after is what the caller's variable must hold at the end: the accepted number, or
    // the starting value when cancelled. The status text is a message to look for, and an empty
    // one means that no INVALID line may appear. As an example, 0 with limits 0.0001 to 100 opens
    // as 0.0001, and OK stores 0.0001.
    const struct {
        const char* what;
        double value, min, max;
        std::vector<Driver<Dbl>::Step> steps;
        int result;
        double after;
        const char* status;
    } cases[] = {
        {"OK keeps the shown value", 2.5, 0.0001, 100, {pressOk<Dbl>}, promptAccepted, 2.5, ""},
        {"typed value and Return", 2.5, 0.0001, 100, {typing<Dbl>("7.25"), pressReturn<Dbl>}, promptAccepted,
         7.25, ""},
        {"Cancel", 2.5, 0.0001, 100, {typing<Dbl>("7.25"), pressCancel<Dbl>}, promptCancelled, 2.5, ""},
        {"Esc", 2.5, 0.0001, 100, {typing<Dbl>("7.25"), pressEscape<Dbl>}, promptCancelled, 2.5, ""},
        {"below the limits: opens with the lower limit", 0, 0.0001, 100,
         {expectOpenShowing<Dbl>("0.0001"), pressOk<Dbl>}, promptAccepted, 0.0001,
         "INVALID dataValue = 0.000000 (resetting to 0.000100)"},
        {"above the limits: opens with the upper limit", 250, 0.0001, 100,
         {expectOpenShowing<Dbl>("100.0000"), pressOk<Dbl>}, promptAccepted, 100,
         "INVALID dataValue = 250.000000 (resetting to 100.000000)"},
        {"out of range text: OK and Return do nothing", 2.5, 0.0001, 100,
         {typing<Dbl>("200"), pressOk<Dbl>, pressReturn<Dbl>, expectOpenShowing<Dbl>("200"), pressCancel<Dbl>},
         promptCancelled, 2.5, ""},
        // A decimal comma stays as typed, never dropped to make 15.
        {"keystrokes that cannot make a number are refused", 2.5, 0.0001, 100,
         {typing<Dbl>("1,5x"), expectOpenShowing<Dbl>("1,5"), pressEscape<Dbl>}, promptCancelled, 2.5, ""},
        {"a typed decimal comma is taken as the point", 2.5, 0.0001, 100, {typing<Dbl>("7,25"), pressOk<Dbl>},
         promptAccepted, 7.25, ""},
        {"an unfinished number: OK and Return do nothing", 2.5, 0.0001, 100,
         {typing<Dbl>("1e"), pressOk<Dbl>, pressReturn<Dbl>, expectOpenShowing<Dbl>("1e"), pressEscape<Dbl>},
         promptCancelled, 2.5, ""},
        {"limits in the wrong order: no text is taken", 5, 10, 1,
         {expectOpenShowing<Dbl>("5.0000"), pressOk<Dbl>, typing<Dbl>("5"), pressReturn<Dbl>,
          expectOpenShowing<Dbl>("5"), pressCancel<Dbl>},
         promptCancelled, 5,
         "INVALID lowerBound, upperBound = 10.000000 1.000000 (resetting to -10000000.0 10000000.0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so a message from an earlier one cannot satisfy or spoil the
        // check.
        LogCapture status;
        double value = c.value;
        Driver<Dbl>::run(c.steps);
        EXPECT_EQ(askNumber(&value, c.min, c.max), c.result);
        // Cancelling must leave the number exactly as it was, even where the dialog had been
        // showing another text.
        EXPECT_DOUBLE_EQ(value, c.after);
        if (*c.status)
            EXPECT_TRUE(status.contains(c.status)) << status.str();
        else
            EXPECT_FALSE(status.contains("INVALID")) << status.str();
    }
}

TEST(GenericStringPromptBox, AnswersForEveryWayOut)
{
    OptionsFixture options;
    // Unlike the number prompt, which leaves a refused text in the field, this one rewrites it and
    // stays open. Text that is no length brings back 0.2000, and a length outside the limits
    // becomes the nearest limit: 150000 turns into 100000.0000, which a second confirmation
    // accepts.
    const struct {
        const char* what;
        double value;
        std::vector<Driver<Str>::Step> steps;
        int result;
        double after;
        const char* status;
    } cases[] = {
        {"OK keeps the shown length, without a unit", 0.2, {expectOpenShowing<Str>("0.2000"), pressOk<Str>},
         promptAccepted, 0.2, ""},
        {"typed length and Return", 0.2, {typing<Str>("0.35"), pressReturn<Str>}, promptAccepted, 0.35, ""},
        {"Cancel", 0.2, {typing<Str>("0.35"), pressCancel<Str>}, promptCancelled, 0.2, ""},
        {"Esc", 0.2, {typing<Str>("0.35"), pressEscape<Str>}, promptCancelled, 0.2, ""},
        // An emptied field and OK: nothing is taken, and the status line says
        // so, the field showing the length in force again.
        {"empty field: OK says no length was given", 0.2,
         {typing<Str>(""), pressOk<Str>, expectOpenShowing<Str>("0.2000"), pressCancel<Str>},
         promptCancelled, 0.2, "Diameter was not taken: no length was given; the field shows 0.2000 m again."},
        // Letters are refused key by key; a text on its way to a number
        // that never got there is refused by OK.
        {"text that is no length is refused, not accepted", 0.2,
         {typing<Str>("2e"), pressOk<Str>, expectOpenShowing<Str>("0.2000"), pressCancel<Str>}, promptCancelled,
         0.2, "\"2e\" is not a length: the field shows 0.2000 m again."},
        {"letters never reach the field", 0.2,
         {typing<Str>("abc"), expectOpenShowing<Str>("0.2000"), pressCancel<Str>}, promptCancelled, 0.2,
         "\"a\" cannot be read as a number: the field keeps \"0.2000\"."},
        {"a length past the limit is brought to it, and OK then takes it", 0.2,
         {typing<Str>("150000"), pressReturn<Str>, expectOpenShowing<Str>("100000.0000"), pressOk<Str>},
         promptAccepted, 100000,
         "Diameter must be from 0.0000 m to 100000.0000 m: 150000.0000 m was not taken; the field shows "
         "100000.0000 m."},
        {"a length a little below the limit is refused too", 0.2,
         {typing<Str>("-0.5"), pressOk<Str>, expectOpenShowing<Str>("0.0000"), pressCancel<Str>},
         promptCancelled, 0.2,
         "Diameter must be from 0.0000 m to 100000.0000 m: -0.5000 m was not taken; the field shows 0.0000 m."},
        {"a length outside the limits on entry opens clamped", -1, {expectOpenShowing<Str>("0.0000"), pressOk<Str>},
         promptAccepted, 0, "INVALID dataValue = -1.000000 (resetting to 0.000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture status;
        double value = c.value;
        Driver<Str>::run(c.steps);
        // Runs with the default limits, so the messages in the table name 0.0000 m and 100000.0000
        // m.
        EXPECT_EQ(askLength(&value), c.result);
        EXPECT_DOUBLE_EQ(value, c.after);
        if (*c.status)
            EXPECT_TRUE(status.contains(c.status)) << status.str();
        else
            EXPECT_FALSE(status.contains("INVALID")) << status.str();
    }
    // Null has no value to show, so the answer comes without a dialog and no steps are needed.
    EXPECT_EQ(askLength(nullptr), promptInvalidInput);
}

// A length refused in the field is explained on the status line in the
// user's words, with the range the field takes; the log holds no developer's
// line about it.
TEST(GenericStringPromptBox, ARefusedLengthIsExplainedInWords)
{
    OptionsFixture options;
    // The two refusals restore different texts: -5 is a length below the range, so the field goes
    // to the limit 0.0000, while 1e is no length at all and gives back the 0.2000 from before.
    const struct {
        const char* typed;
        const char* said;
    } cases[] = {
        { "-5",
            "showStatusMessage ==> Diameter must be from 0.0000 m to 100000.0000 m: -5.0000 m was not taken; "
            "the field shows 0.0000 m." },
        { "1e", "showStatusMessage ==> \"1e\" is not a length: the field shows 0.2000 m again." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        LogCapture status;
        double value = 0.2;
        // OK is refused in both cases and leaves the dialog open, so Cancel is needed for the call
        // to return.
        Driver<Str>::run({ typing<Str>(c.typed), pressOk<Str>, pressCancel<Str> });
        EXPECT_EQ(askLength(&value), promptCancelled);
        EXPECT_TRUE(status.contains(c.said)) << status.str();
        // INVALID lines belong to arguments that are wrong when the prompt is called; the starting
        // 0.2 is within the limits, so none may turn up for what was typed.
        EXPECT_FALSE(status.contains("showStatusMessage ==> INVALID")) << status.str();
        EXPECT_FALSE(status.contains("INVALID dataValue")) << status.str();
    }
}

namespace {

// The lines of the log that are not status lines the user read: traces and
// developers' notes.
std::string developerLines(const std::string& log)
{
    // Searching backwards from position 0 can match at the very start of a line and nowhere else,
    // so this is a prefix test. A line holding the prefix further on is still counted. The result
    // is empty when status lines are all there is.
    std::istringstream lines(log);
    std::string found;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("showStatusMessage ==> ", 0) != 0)
            found += line + "\n";
    return found;
}

// With the lower limit excluded, 0 is refused and cannot be offered as a correction either. The
// field therefore goes back to 0.2000 after 0 or -5, while 100001 still becomes the upper limit.
int askDiameter(double* value)
{
    return genericStringPromptBox(value, "Change diameter", "Change diameter (was 0.1198 m)", 0, 100000,
                                  "Enter diameter", "Diameter", 220, 120, LowerLimit::Excluded);
}

} // namespace

// Each prompt states the range it takes under its field, with its title
// whole, and takes a value at a limit it includes. A value at or past a
// limit it does not take is refused on the status line in the same words,
// and the dialog stays open; the log holds nothing but those status lines.
TEST(GenericPrompts, StateTheRangeTheyTake)
{
    OptionsFixture options;
    const char* const spacingRange = "Spacing must be from 0.0001 m to 100 m: ";
    const char* const diameterRange = "Diameter must be above 0.0000 m and up to 100000.0000 m: ";
    // The starting values are 2.5 for the spacing and 0.2 for the diameter, and these are what
    // after holds in refused cases. The spacing messages print numbers in short form, such as
    // 5e-05, and the diameter ones with four decimals.
    const struct {
        bool length; // the diameter's length prompt, else the spacing's number prompt
        const char* typed;
        bool taken;
        double after;
        // A string and not a pointer, because the messages are joined from the range text at run
        // time and the row has to own them.
        std::string said;
    } cases[] = {
        { false, "0.0001", true, 0.0001, "" },
        { false, "0.00005", false, 2.5, std::string(spacingRange) + "5e-05 m was not taken." },
        { false, "100", true, 100, "" },
        { false, "100.5", false, 2.5, std::string(spacingRange) + "100.5 m was not taken." },
        { true, "0.0001", true, 0.0001, "" },
        { true, "0", false, 0.2, std::string(diameterRange) + "0.0000 m was not taken; the field shows 0.2000 m." },
        { true, "-5", false, 0.2,
            std::string(diameterRange) + "-5.0000 m was not taken; the field shows 0.2000 m." },
        { true, "100000", true, 100000, "" },
        { true, "100001", false, 0.2,
            std::string(diameterRange) + "100001.0000 m was not taken; the field shows 100000.0000 m." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.length ? "diameter " : "spacing ") + c.typed);
        LogCapture log;
        int result = promptAccepted;
        if (c.length) {
            double value = 0.2;
            // The first step looks at the range and the title before anything is typed; its checks
            // do not change the dialog.
            std::vector<Driver<Str>::Step> steps { [](Str* d) {
                                                     EXPECT_TRUE(d->inputLimits->isVisible());
                                                     EXPECT_EQ(d->inputLimits->text().toStdString(),
                                                         "Allowed: above 0.0000 m and up to 100000.0000 m");
                                                     // The title is not cut.
                                                     EXPECT_GE(d->mainFrame->width(),
                                                         d->mainFrame->minimumSizeHint().width());
                                                 },
                typing<Str>(c.typed), pressOk<Str> };
            // A refused value leaves the dialog open and needs Cancel to end it. After an accepted
            // one the prompt is over, and a further step would have no dialog to act on.
            if (!c.taken)
                steps.push_back(pressCancel<Str>);
            Driver<Str>::run(steps);
            result = askDiameter(&value);
            EXPECT_DOUBLE_EQ(value, c.after);
        } else {
            double value = 2.5;
            std::vector<Driver<Dbl>::Step> steps { [](Dbl* d) {
                                                     EXPECT_TRUE(d->inputLimits->isVisible());
                                                     EXPECT_EQ(d->inputLimits->text().toStdString(),
                                                         "Allowed: from 0.0001 m to 100 m");
                                                 },
                typing<Dbl>(c.typed), pressOk<Dbl> };
            if (!c.taken)
                steps.push_back(pressCancel<Dbl>);
            Driver<Dbl>::run(steps);
            result = askNumber(&value, 0.0001, 100);
            EXPECT_DOUBLE_EQ(value, c.after);
        }
        EXPECT_EQ(result, c.taken ? promptAccepted : promptCancelled);
        if (c.taken)
            EXPECT_EQ(log.statusLines(), "");
        else
            EXPECT_EQ(log.statusLines(), c.said + "\n");
        // Any other line logged during the prompt, such as a trace, makes this fail.
        EXPECT_EQ(developerLines(log.str()), "");
    }
}

// The number and the length prompt take a number as it was typed, or say
// why not: keys refused among the digits do not make another number of the
// rest, and a number no double holds is not read as 0 or infinity.
TEST(GenericPrompts, TakeWhatWasTypedOrSayWhy)
{
    OptionsFixture options;
    // An empty message marks a row whose number is accepted. For 1a5 the refused letter would
    // leave 15, a number within the range, so being in range is not enough to accept. 1e-400 lies
    // below the smallest double and 1e400 above the largest, and reading them as 0 or infinity
    // would hide what was typed.
    const struct {
        bool length; // the diameter's length prompt, else the spacing's number prompt
        const char* typed;
        double after; // the value taken, or else left
        std::string said;
    } cases[] = {
        { false, "1a5", 2.5,
            "\"1a5\" was typed, and \"a\" cannot be part of the number: Spacing must be from 0.0001 m to 100 m." },
        { false, "1e-400", 2.5, "\"1e-400\" is too small a number to hold: Spacing must be from 0.0001 m to 100 m." },
        { false, "1e400", 2.5, "\"1e400\" is too large a number: Spacing must be from 0.0001 m to 100 m." },
        // A key refused at the end is still typed: 7x is not 7.
        { false, "7x", 2.5,
            "\"7x\" was typed, and \"x\" cannot be part of the number: Spacing must be from 0.0001 m to 100 m." },
        { false, " 8", 8, "" },
        { true, "1a5", 0.2,
            "\"1a5\" was typed, and \"a\" cannot be part of the number: the field shows 0.2000 m again." },
        { true, "0.1.5", 0.2,
            "\"0.1.5\" was typed, and \".\" cannot be part of the number: the field shows 0.2000 m again." },
        { true, "1e-400", 0.2, "\"1e-400\" is too small a number to hold: the field shows 0.2000 m again." },
        { true, "0.3x", 0.2,
            "\"0.3x\" names the unit \"x\", which a length does not take here: type it in mm, cm, m, in or ft: the "
            "field shows 0.2000 m again." },
        { true, "0.3 m", 0.3, "" },
        { true, "300mm", 0.3, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.length ? "diameter " : "spacing ") + c.typed);
        LogCapture log;
        const bool taken = c.said.empty();
        // Starts from the same values as the refused rows list in after, so a refusal shows as an
        // unchanged number.
        double value = c.length ? 0.2 : 2.5;
        int result = promptAccepted;
        if (c.length) {
            std::vector<Driver<Str>::Step> steps { typing<Str>(c.typed), pressOk<Str> };
            if (!taken)
                steps.push_back(pressCancel<Str>);
            Driver<Str>::run(steps);
            result = askLength(&value);
        } else {
            std::vector<Driver<Dbl>::Step> steps { typing<Dbl>(c.typed), pressOk<Dbl> };
            // unused
            if (!taken)
                steps.push_back(pressCancel<Dbl>);
            Driver<Dbl>::run(steps);
            result = askNumber(&value, 0.0001, 100);
        }
        EXPECT_EQ(result, taken ? promptAccepted : promptCancelled);
        EXPECT_DOUBLE_EQ(value, c.after);
        // The newline in the search text requires the message to end there, so nothing may be
        // added after it.
        if (!taken) {
            EXPECT_TRUE(log.contains("showStatusMessage ==> " + c.said + "\n")) << log.str();
        }
        // These words belong to the message for a number outside the range. Here the text itself
        // is at fault, so that second reason must not appear as well.
        EXPECT_FALSE(log.contains("not taken")) << log.str();
    }
}

TEST(GenericStringPromptBox, FeetAndInchesGoBothWays)
{
    OptionsFixture options;
    gv->defaultIOUnits = 2; // feet, inches and sixteenths
    // 5 feet 6 inches are 66 inches, and 66 * 0.0254 is 1.6764.
    double value = 1.6764;  // 5' 6"
    std::string shown;
    // The first step copies the text out before typing replaces it. Capturing by reference works
    // because the steps run while askLength is still blocking.
    Driver<Str>::run({[&shown](Str* d) { shown = d->inputTextField->text().toStdString(); }, typing<Str>("2' 3\""),
                      pressOk<Str>});
    EXPECT_EQ(askLength(&value), promptAccepted);
    // Looks for the foot and inch marks alone, leaving the exact layout of the text open.
    EXPECT_NE(shown.find('\''), std::string::npos) << shown;
    EXPECT_NE(shown.find('"'), std::string::npos) << shown;
    // 2 feet 3 inches are 27 inches, or 0.6858 m: what is typed in feet and inches comes back in
    // metres.
    EXPECT_NEAR(value, 27 * 0.0254, 1e-6);
}

TEST(GenericPrompts, TheOperationFilterLetsThePromptHaveTheMouseAndComesBack)
{
    OptionsFixture options;
    // Installed on the application for the whole test, so it stands between the posted mouse
    // events and the prompt's buttons unless the prompt suspends it.
    OperationEventFilter operation(qApp);

    double value = 2.5;
    // Starts at a count that a suspension cannot produce, so a step that did not run is not
    // mistaken for a result.
    int suspendedDuring = -1;
    Driver<Dbl>::run({[&](Dbl*) { suspendedDuring = operation.suspendCount(); }, typing<Dbl>("3"), pressOk<Dbl>});
    EXPECT_EQ(askNumber(&value, 0, 10), promptAccepted); // the mouse reached OK
    EXPECT_EQ(suspendedDuring, 1);
    EXPECT_EQ(value, 3);
    // Suspending and resuming have to balance: 1 while the prompt is open, 0 after it. A count
    // left above 0 would keep the operation from getting the mouse back.
    EXPECT_EQ(operation.suspendCount(), 0);

    // Every other way out restores it as well.
    Driver<Dbl>::run({pressEscape<Dbl>});
    EXPECT_EQ(askNumber(&value, 0, 10), promptCancelled);
    EXPECT_EQ(operation.suspendCount(), 0);
    // Reset so that the 1 expected below has to come from the length prompt and not from the run
    // before.
    suspendedDuring = -1;
    Driver<Str>::run({[&](Str*) { suspendedDuring = operation.suspendCount(); }, typing<Str>("2e"), pressOk<Str>,
                      pressCancel<Str>});
    EXPECT_EQ(askLength(&value), promptCancelled);
    EXPECT_EQ(suspendedDuring, 1);
    EXPECT_EQ(operation.suspendCount(), 0);

    // Once the prompt is gone the operation's filter keeps the mouse again.
    QPushButton elsewhere("elsewhere");
    elsewhere.show();
    bool clicked = false;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { clicked = true; });
    // The same posted click that reached OK inside the prompt. Events have to be processed by hand
    // here because no modal loop is running to deliver them.
    click(&elsewhere);
    QCoreApplication::processEvents();
    EXPECT_FALSE(clicked);
}

// ---- the name prompt ----

namespace {
// Finds the field by its object name, so renaming that object would make this return null and
// break the steps that use it.
QLineEdit* nameField(RenameObjectPopUp* d) { return d->findChild<QLineEdit*>(QStringLiteral("renameBox")); }

// Matches the button's text exactly and returns null when none has it. The steps pass the result
// straight to click, which needs a real button.
QPushButton* button(RenameObjectPopUp* d, const char* text)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == QLatin1String(text))
            return b;
    return nullptr;
}
} // namespace

TEST(RenameObjectPromptTest, TheEditedNameIsTakenOnOkOrReturnAndKeptOnCancel)
{
    using Ren = RenameObjectPopUp;
    // Carried through the whole test: the second prompt starts from the name the first one stored,
    // and the third empties it.
    std::string name = "pipe1";
    // Typing and clicking are separate steps, so the new name is in the field before OK is
    // pressed.
    Driver<Ren>::run({
        [](Ren* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "New Name");
            EXPECT_EQ(d->objectName().toStdString(), "Enter New Name");
            EXPECT_EQ(d->findChild<QGroupBox*>()->title().toStdString(), "Enter New Name");
            EXPECT_EQ(nameField(d)->text().toStdString(), "pipe1");
            type(nameField(d), QStringLiteral("main line"));
        },
        [](Ren* d) { click(button(d, "OK")); },
    });
    // The second argument supplies both the object name and the title of the group box, the third
    // the window title. The flag at the end tells whether an empty name may be accepted.
    EXPECT_EQ(renameObjectPromptBox(&name, "Enter New Name", "New Name", false), promptAccepted);
    EXPECT_EQ(name, "main line");

    // An empty field is not accepted: OK and Return do nothing; Cancel
    // leaves the name as it was although the field was edited.
    Driver<Ren>::run({
        [](Ren* d) { type(nameField(d), QString()); },
        [](Ren* d) { click(button(d, "OK")); },
        [](Ren* d) { postKey(nameField(d), Qt::Key_Return); },
        [](Ren* d) {
            EXPECT_TRUE(d->isVisible());
            click(button(d, "Cancel"));
        },
    });
    // With both texts null the prompt still opens; the next run shows an empty window title and
    // the class name as object name.
    EXPECT_EQ(renameObjectPromptBox(&name, nullptr, nullptr, false), promptCancelled);
    EXPECT_EQ(name, "main line");

    // Return confirms like OK; with empty names allowed, an empty one is taken.
    Driver<Ren>::run({
        [](Ren* d) {
            EXPECT_TRUE(d->windowTitle().isEmpty());
            EXPECT_EQ(d->objectName().toStdString(), "RenameObjectPopUp");
            type(nameField(d), QString());
        },
        [](Ren* d) { postKey(nameField(d), Qt::Key_Return); },
    });
    // The same typing as before, an emptied field and Return, is accepted this time because the
    // last argument is true.
    EXPECT_EQ(renameObjectPromptBox(&name, nullptr, nullptr, true), promptAccepted);
    EXPECT_EQ(name, "");

    // As with the other prompts, null is answered without a dialog, so nothing is armed for it.
    EXPECT_EQ(renameObjectPromptBox(nullptr, "Enter New Name", "New Name", false), promptInvalidInput);
}
