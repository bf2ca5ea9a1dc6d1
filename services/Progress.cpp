/*
 * Reports the progress of long work through one current meter, theProgressMeter, or through a
 * meter the caller holds. The free functions start, step, label and end a meter; a plain meter
 * prints a console line, while a ProgressBox drives a modal dialog and lets Qt handle events at
 * each step it shows. While a ProgressGathering's box is current, the same calls are mapped onto a
 * part of its bar, and ending an operation leaves the box up. Cancelling is polled: long work has
 * to ask progressMeterCancelled and stop by itself.
 */
#include "services/Progress.h"

#include "math/Trace.h"
#include "services/GuiUtilities.h"

#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <iostream>
#include <sstream>

ProgressMeter* theProgressMeter = nullptr;

namespace {
// Set by the program's quit handler when a quit signal comes; cleared only
// for a test's next program (withdrawOperationsStop).
bool stopRequested = false;
} // namespace

namespace {
// Clears the global only when it points at this meter, so the end of a box held by a caller leaves
// the current meter in place.
void forgetCurrentMeter(const ProgressMeter* meter)
{
    if (theProgressMeter == meter)
        theProgressMeter = nullptr;
}
} // namespace

namespace {

// One spinner shared by every console meter.
unsigned spinnerCounter = 0;

void trace(const std::string& text)
{
    if (progressBoxDebug)
        logStream() << text << std::endl;
}

std::string pointerText(const void* p)
{
    std::ostringstream out;
    out << p;
    return out.str();
}

// The dialog counts in int, so a larger unsigned value is held at INT_MAX instead of turning
// negative.
int toDialogInt(unsigned value)
{
    return value > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// A negative total becomes 0; a plain cast would wrap it to a huge count.
unsigned stepsFromInt(int steps)
{
    return steps < 0 ? 0u : static_cast<unsigned>(steps);
}

} // namespace

ProgressMeter::ProgressMeter(const std::string& title, unsigned steps, bool shown_)
    : shown(shown_), numberSteps(steps), titleText(title)
{
    // Every operation that shows progress leaves its title in the log.
    logStream() << title << std::endl;
    trace("ProgressMeter::ProgressMeter");
}

ProgressMeter::~ProgressMeter()
{
    trace("ProgressMeter::~ProgressMeter");
    forgetCurrentMeter(this);
}

// With a total of 10, steps 0 to 9 are shown and 10 is dropped. With a total of 0 every step is
// dropped, and display() is then not reached.
void ProgressMeter::setCurrentStep(unsigned step)
{
    if (step >= numberSteps)
        return;
    currentStep = step;
    trace("ProgressMeter::setCurrentStep ==> currentStep = " + std::to_string(step));
    display();
}

void ProgressMeter::setNumberSteps(unsigned steps)
{
    numberSteps = steps;
    trace("ProgressMeter::setNumberSteps ==> numberSteps = " + std::to_string(steps));
}

void ProgressMeter::finish()
{
    std::cout << "\r" << "100 %  -  Finished." << std::endl;
}

void ProgressMeter::display()
{
    static const char spinner[] = "|/-\\";
    // Multiplying by 100.0 first makes the division a floating one: step 3 of 8 gives 37.5, shown
    // as 37. A total of 0 shows 0 instead of dividing by it.
    const int percent = numberSteps ? static_cast<int>(currentStep * 100.0 / numberSteps) : 0;
    // The carriage return without a newline redraws the same console line, and the flush makes it
    // appear at once.
    std::cout << "\r" << spinner[spinnerCounter % 4] << " " << percent << " %\t " << std::flush;
    ++spinnerCounter;
}

void ProgressMeter::setText(const std::string&)
{
}

ProgressBox::ProgressBox(const std::string& title, unsigned steps, bool withCancel, QWidget* parent)
    : ProgressMeter(title, steps, true),
      QProgressDialog(QString::fromLocal8Bit(title.c_str()), withCancel ? QStringLiteral("Cancel") : QString(), 0,
                      toDialogInt(steps), parent)
{
    trace("ProgressBox::ProgressBox");
    setObjectName(QStringLiteral("ProgressBox"));
    setModal(true);
    // Without this, QProgressDialog holds the box back until it judges the work long enough to be
    // worth showing.
    setMinimumDuration(0);
    // Values are driven by the meter; the dialog must not close itself when
    // the last step is reached.
    setAutoClose(false);
    setAutoReset(false);
    // Return is no Cancel: a double Enter that accepted the file dialog
    // before the box came up must not stop the work it started.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setValue(0);
    show();
}

ProgressBox::~ProgressBox()
{
    trace("ProgressBox::~ProgressBox");
    // The box is a child of the main window, which may take it along when it
    // goes; the current meter must not be left pointing at it.
    forgetCurrentMeter(this);
}

// Moves the bar to the last step, one below the maximum. The test also guarantees a total of at
// least 1, so the unsigned subtraction cannot wrap.
void ProgressBox::finish()
{
    if (currentStep < numberSteps)
        setValue(toDialogInt(numberSteps - 1));
}

void ProgressBox::display()
{
    // setNumberSteps changes the meter's count alone, so the dialog's maximum is brought up to
    // date here, before the value. The event pass that follows is what lets a click on Cancel
    // arrive during the work.
    setMaximum(toDialogInt(numberSteps));
    setValue(toDialogInt(currentStep));
    QCoreApplication::processEvents();
}

void ProgressBox::setText(const std::string& text)
{
    setLabelText(QString::fromLocal8Bit(text.c_str()));
}

// Ends whichever meter is current. When that is this box and it is not gathering, the object is
// deleted before the call returns, so nothing may use it afterwards.
void ProgressBox::cancel()
{
    trace("ProgressBox::cancel");
    killProgressMeter();
}

// QWidget's show is not virtual: a call through a QWidget pointer does not get the extra event
// pass.
void ProgressBox::show()
{
    QProgressDialog::show();
    QCoreApplication::processEvents();
}

void ProgressBox::hide()
{
    QProgressDialog::hide();
    QCoreApplication::processEvents();
}

namespace {

// The current meter when it gathers the operations inside one.
ProgressBox* gatheringMeter(ProgressMeter* meter = nullptr)
{
    // A null argument stands for the current meter. Console meters and ordinary boxes give null
    // here, which sends the callers down their normal path.
    auto* box = dynamic_cast<ProgressBox*>(meter ? meter : theProgressMeter);
    return box && box->gathers() ? box : nullptr;
}

// The steps of the gathering bar.
constexpr unsigned gatheredSteps = 1000;

} // namespace

void ProgressBox::placeBar(double fraction)
{
    const double clamped = std::min(1.0, std::max(0.0, fraction));
    // 0.5 becomes step 500; 1.0 would become 1000, which setCurrentStep drops as beyond the total,
    // so it is held at 999.
    const unsigned step = std::min(gatheredSteps - 1, static_cast<unsigned>(clamped * gatheredSteps));
    // The bar of a gathering never goes back.
    if (step > currentStep || currentStep == 0)
        setCurrentStep(step);
    else
        QCoreApplication::processEvents();
}

// Builds up to three lines: title, stage words, inner words. The inner words are left out when
// they merely repeat one of the other two.
void ProgressBox::showGathered()
{
    std::string label = titleText;
    if (!stageWords.empty())
        label += "\n" + stageWords;
    if (!innerWords.empty() && innerWords != titleText && innerWords != stageWords)
        label += "\n" + innerWords;
    setLabelText(QString::fromLocal8Bit(label.c_str()));
}

void ProgressBox::beginInner(const std::string& title, long long total)
{
    trace("ProgressBox::beginInner ==> " + title);
    // Starts at the stage's beginning or at the bar's present place, whichever is further. In a
    // stage from 0.2 to 0.8 with the bar at 500, a second operation starts at 0.5 and has 0.3
    // left; half done, it stands at 0.65.
    innerFrom = std::max(stageFrom, double(currentStep) / gatheredSteps);
    innerTotal = total;
    innerWords = title;
    showGathered();
    QCoreApplication::processEvents();
}

// The bar keeps its place, so the next operation of the stage continues from there.
void ProgressBox::endInner()
{
    innerTotal = 0;
    innerWords.clear();
    showGathered();
}

void ProgressBox::stepInner(long long step, long long steps, bool absolute)
{
    if (absolute)
        innerTotal = steps;
    else if (steps != 0)
        innerTotal += steps;
    // Without a total there is no fraction to show, but events are still handled so that the box
    // stays responsive.
    if (innerTotal <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    const double done = std::min(1.0, double(step) / double(innerTotal));
    placeBar(innerFrom + (stageTo - innerFrom) * done);
}

void ProgressBox::setInnerText(const std::string& text)
{
    innerWords = text;
    showGathered();
}

ProgressGathering::ProgressGathering(const std::string& title, bool withCancel)
{
    // Without a widget application (a tool or a benchmark of the core) there
    // is no box to show.
    if (theProgressMeter || !getApplication())
        return;
    box = new ProgressBox(title, gatheredSteps, withCancel, getMainWindow());
    // From here on gatheringMeter() recognises the box, once it is current, and the free functions
    // hand it their steps and texts.
    box->gathering = true;
    theProgressMeter = box;
    box->showGathered();
    QCoreApplication::processEvents();
}

ProgressGathering::~ProgressGathering()
{
    // Null when another meter was already running, when there was no application, or when the
    // parent window has already deleted the box.
    if (!box)
        return;
    // Must come before killProgressMeter, which would otherwise take this for the end of an inner
    // operation and leave the box up.
    box->gathering = false;
    if (theProgressMeter == box)
        killProgressMeter();
    else
        delete box;
}

void ProgressGathering::stage(const std::string& words, double from, double to)
{
    if (!box)
        return;
    box->stageWords = words;
    box->stageFrom = std::min(1.0, std::max(0.0, from));
    // The end is kept from falling before the start: from 0.6 to 0.4 gives an empty stage at 0.6.
    box->stageTo = std::max(box->stageFrom, std::min(1.0, to));
    box->innerTotal = 0;
    box->innerWords.clear();
    box->showGathered();
    box->placeBar(box->stageFrom);
}

void ProgressGathering::step(long long done, long long total)
{
    if (!box || total <= 0)
        return;
    const double fraction = std::min(1.0, double(done) / double(total));
    box->placeBar(box->stageFrom + (box->stageTo - box->stageFrom) * fraction);
}

bool ProgressGathering::cancelled() const { return progressMeterCancelled(); }

int startProgressPromptBox(const std::string& title, int totalSteps, bool withCancel)
{
    // Both joining a gathering and finding an ordinary meter answer 1, but only the gathering
    // takes over the title and total; an ordinary meter keeps its own.
    if (ProgressBox* gathering = gatheringMeter()) {
        gathering->beginInner(title, totalSteps);
        return 1;
    }
    if (theProgressMeter)
        return 1;
    theProgressMeter = new ProgressBox(title, stepsFromInt(totalSteps), withCancel, getMainWindow());
    trace("startProgressPromptBox : progressMeter = " + pointerText(theProgressMeter) +
          "; steps = " + std::to_string(totalSteps));
    return 0;
}

void updateProgressMeter(ProgressMeter* meter, unsigned step, int steps, bool absolute)
{
    if (!meter)
        meter = theProgressMeter;
    if (!meter)
        return;
    if (ProgressBox* gathering = gatheringMeter(meter)) {
        gathering->stepInner(step, steps, absolute);
        return;
    }
    // The total is set before the step because setCurrentStep tests against it: growing 10 by 10
    // first lets step 15 through.
    if (absolute)
        meter->setNumberSteps(stepsFromInt(steps));
    else if (steps != 0)
        meter->setNumberSteps(stepsFromInt(static_cast<int>(meter->getNumberSteps()) + steps));
    trace("updateProgressMeter : progressMeter = " + pointerText(meter) + "; step = " + std::to_string(step) +
          " of total steps " + std::to_string(meter->getNumberSteps()));
    meter->setCurrentStep(step);
}

void updateProgressMeter(unsigned step, int steps, bool absolute)
{
    if (theProgressMeter)
        updateProgressMeter(theProgressMeter, step, steps, absolute);
}

void updateProgressBox(const std::string& text)
{
    if (!theProgressMeter) {
        logStream() << "updateProgressBox ==> there is no Progress box!" << std::endl;
        return;
    }
    if (ProgressBox* gathering = gatheringMeter()) {
        gathering->setInnerText(text);
        return;
    }
    theProgressMeter->setText(text);
}

void updateProgressBox(ProgressMeter* meter, const std::string& text)
{
    if (!meter) {
        updateProgressBox(text);
        return;
    }
    if (ProgressBox* gathering = gatheringMeter(meter)) {
        gathering->setInnerText(text);
        return;
    }
    meter->setText(text);
}

bool killProgressMeter()
{
    if (!theProgressMeter)
        return false;
    // An operation inside a gathering ends its part; the box stays up.
    if (ProgressBox* gathering = gatheringMeter()) {
        gathering->endInner();
        return true;
    }
    ProgressMeter* meter = theProgressMeter;
    trace("killProgressMeter : progressMeter = " + pointerText(meter));
    // The meter is finished while still current, then the global is cleared before the delete, so
    // code that runs during destruction finds no current meter.
    meter->finish();
    theProgressMeter = nullptr;
    delete meter;
    return true;
}

bool killProgressMeter(ProgressMeter* meter)
{
    // The current meter goes through the shared path, which also clears the global pointer.
    if (!meter || meter == theProgressMeter)
        return killProgressMeter();
    if (ProgressBox* gathering = gatheringMeter(meter)) {
        gathering->endInner();
        return true;
    }
    trace("killProgressMeter : progressMeter = " + pointerText(meter));
    meter->finish();
    delete meter;
    return true;
}

int getProgressMeterStep()
{
    return theProgressMeter ? toDialogInt(theProgressMeter->getCurrentStep()) : 0;
}

bool progressMeterCancelled()
{
    if (stopRequested)
        return true;
    // The cast gives null for no meter and for a console meter, neither of which has a Cancel to
    // press.
    const auto* box = dynamic_cast<const ProgressBox*>(theProgressMeter);
    return box && box->wasCanceled();
}

void requestOperationsStop() { stopRequested = true; }
bool operationsStopRequested() { return stopRequested; }
void withdrawOperationsStop() { stopRequested = false; }

int getProgressMeterNumberSteps()
{
    return theProgressMeter ? toDialogInt(theProgressMeter->getNumberSteps()) : 0;
}

std::string getProgressMeterTitle()
{
    return theProgressMeter ? theProgressMeter->title() : std::string();
}

int startProgressPromptBox(const std::string& title, int totalSteps, bool ownBox, ProgressBox** out,
                           bool withCancel)
{
    // An own box is not made current: the caller holds it and has to end it with
    // killProgressMeter(meter). A null stored in out makes the caller's later calls fall back to
    // the current meter.
    if (ownBox) {
        if (!out)
            return 1;
        // Inside a gathering the operation reports through its box (the
        // current meter), whose end leaves it up.
        if (ProgressBox* gathering = gatheringMeter()) {
            *out = nullptr;
            gathering->beginInner(title, totalSteps);
            return 0;
        }
        *out = new ProgressBox(title, stepsFromInt(totalSteps), false, getMainWindow());
        trace("startProgressPromptBox : progressMeter = " + pointerText(*out) +
              "; steps = " + std::to_string(totalSteps));
        return 0;
    }
    if (out)
        *out = nullptr; // the caller then reports through the current meter
    return startProgressPromptBox(title, totalSteps, withCancel);
}
