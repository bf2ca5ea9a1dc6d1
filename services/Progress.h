#pragma once
// Progress of long operations: one current meter driven by a family of
// free functions, or a meter the caller holds. Processing modules reach
// these through the function pointers start-up hands them.

#include <QProgressDialog>

#include <string>

// A progress meter that draws a console line.
class ProgressMeter {
public:
    ProgressMeter(const std::string& title, unsigned numberSteps, bool shown);
    virtual ~ProgressMeter();

    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Steps at or beyond the total are ignored.
    void setCurrentStep(unsigned step);
    void setNumberSteps(unsigned steps);
    unsigned getCurrentStep() const { return currentStep; }
    unsigned getNumberSteps() const { return numberSteps; }
    std::string title() const { return titleText; }

    virtual void finish();
    virtual void display();
    virtual void setText(const std::string& text);

protected:
    bool shown;
    unsigned numberSteps;
    unsigned currentStep = 0;
    std::string titleText;
};

// The modal progress dialog the GUI uses.
class ProgressBox : public ProgressMeter, public QProgressDialog {
public:
    ProgressBox(const std::string& title, unsigned numberSteps, bool withCancel, QWidget* parent);
    ~ProgressBox() override;

    void finish() override;
    void display() override;
    void setText(const std::string& text) override;
    // Ends the current meter; nothing in the program calls it.
    virtual void cancel();

    // Both also let the GUI catch up.
    void show();
    void hide();
};

// The current meter; null when none runs. Owned here.
extern ProgressMeter* theProgressMeter;

// --- the family acting on the current meter ---
// 0 when it started a new meter; 1 when one was already running (the
// caller's steps then go to that meter).
int startProgressPromptBox(const std::string& title, int totalSteps, bool withCancel);
// The total becomes steps (absolute) or grows by steps; then the step is
// shown.
void updateProgressMeter(unsigned step, int steps, bool absolute);
void updateProgressBox(const std::string& text);
bool killProgressMeter();
int getProgressMeterStep();
// True when the current meter is a box whose Cancel the user has pressed,
// or when the program has been asked to stop (requestOperationsStop).
bool progressMeterCancelled();
// The program has been told to stop from outside (a quit signal): every
// operation that asks whether it was cancelled is told so from now on, and
// stops as its Cancel stops it. Set once, by the program's quit handler.
// From then on no message box is shown either: no one is there to answer.
void requestOperationsStop();
bool operationsStopRequested();
// A program started again in the same process (a test's next program)
// starts with no stop requested.
void withdrawOperationsStop();
int getProgressMeterNumberSteps();
std::string getProgressMeterTitle();

// --- the family acting on a meter the caller holds (null: the current one) ---
int startProgressPromptBox(const std::string& title, int totalSteps, bool ownBox, ProgressBox** out,
                           bool withCancel);
void updateProgressMeter(ProgressMeter* meter, unsigned step, int steps, bool absolute);
void updateProgressBox(ProgressMeter* meter, const std::string& text);
bool killProgressMeter(ProgressMeter* meter);

// Function-pointer types of the family, for the modules' setters.
using ProgressBeginFunction = int (*)(const std::string& title, int totalSteps, bool withCancel);
using ProgressStepFunction = void (*)(unsigned step, int steps, bool absolute);
using ProgressTextFunction = void (*)(const std::string& text);
using ProgressEndFunction = bool (*)();
using ProgressQueryFunction = int (*)();
using OwnProgressBeginFunction = int (*)(const std::string& title, int totalSteps, bool ownBox, ProgressBox** out,
                                         bool withCancel);
using OwnProgressStepFunction = void (*)(ProgressMeter* meter, unsigned step, int steps, bool absolute);
using OwnProgressTextFunction = void (*)(ProgressMeter* meter, const std::string& text);
using OwnProgressEndFunction = bool (*)(ProgressMeter* meter);
