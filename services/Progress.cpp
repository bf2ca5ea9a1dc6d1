#include "services/Progress.h"

#include "math/Trace.h"
#include "services/GuiUtilities.h"

#include <QCoreApplication>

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

int toDialogInt(unsigned value)
{
    return value > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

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
    const int percent = numberSteps ? static_cast<int>(currentStep * 100.0 / numberSteps) : 0;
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
    setMinimumDuration(0);
    // Values are driven by the meter; the dialog must not close itself when
    // the last step is reached.
    setAutoClose(false);
    setAutoReset(false);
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

void ProgressBox::finish()
{
    if (currentStep < numberSteps)
        setValue(toDialogInt(numberSteps - 1));
}

void ProgressBox::display()
{
    setMaximum(toDialogInt(numberSteps));
    setValue(toDialogInt(currentStep));
    QCoreApplication::processEvents();
}

void ProgressBox::setText(const std::string& text)
{
    setLabelText(QString::fromLocal8Bit(text.c_str()));
}

void ProgressBox::cancel()
{
    trace("ProgressBox::cancel");
    killProgressMeter();
}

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

int startProgressPromptBox(const std::string& title, int totalSteps, bool withCancel)
{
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
    theProgressMeter->setText(text);
}

void updateProgressBox(ProgressMeter* meter, const std::string& text)
{
    if (!meter) {
        updateProgressBox(text);
        return;
    }
    meter->setText(text);
}

bool killProgressMeter()
{
    if (!theProgressMeter)
        return false;
    ProgressMeter* meter = theProgressMeter;
    trace("killProgressMeter : progressMeter = " + pointerText(meter));
    meter->finish();
    theProgressMeter = nullptr;
    delete meter;
    return true;
}

bool killProgressMeter(ProgressMeter* meter)
{
    if (!meter || meter == theProgressMeter)
        return killProgressMeter();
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
    if (ownBox) {
        if (!out)
            return 1;
        *out = new ProgressBox(title, stepsFromInt(totalSteps), false, getMainWindow());
        trace("startProgressPromptBox : progressMeter = " + pointerText(*out) +
              "; steps = " + std::to_string(totalSteps));
        return 0;
    }
    if (out)
        *out = nullptr; // the caller then reports through the current meter
    return startProgressPromptBox(title, totalSteps, withCancel);
}
