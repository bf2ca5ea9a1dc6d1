#pragma once
// Progress of long operations: one current meter driven by a family of
// free functions, or a meter the caller holds. Processing modules reach
// these through the function pointers start-up hands them.

#include "services/ModelWorkUnderWay.h"

#include <QPointer>
#include <QProgressDialog>

#include <string>

// A progress meter that draws a console line. An operation that shows
// progress is long work on a model (a save, an opening, a scan loaded,
// scans added, a fit, an export): for as long as its meter runs, requests
// from outside the program (CAD lines) wait (ModelWorkUnderWay).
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
    // Held from the meter's start to its end.
    const ModelWorkUnderWay holding;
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

    // ---- a box that gathers the operations inside one (ProgressGathering)
    bool gathers() const { return gathering; }
    // An operation inside began, ended, moved or named its work: its steps
    // fill what is left of the current stage's part of the bar.
    void beginInner(const std::string& title, long long total);
    void endInner();
    void stepInner(long long step, long long steps, bool absolute);
    void setInnerText(const std::string& text);

private:
    friend class ProgressGathering;
    void showGathered();
    void placeBar(double fraction);

    bool gathering = false;
    std::string stageWords;
    double stageFrom = 0.0, stageTo = 0.0;
    // Where the operation inside began on the bar, its total and words.
    double innerFrom = 0.0;
    long long innerTotal = 0;
    std::string innerWords;
};

// The one box of an operation made of others (the opening of a model: its
// report, its plans, its scans, its drawing). While it is up, a progress
// that an operation inside starts joins it rather than showing a box of its
// own: its steps fill what is left of the part of the bar that the current
// stage gives, its title is shown under the stage's words, and its end
// leaves the box up. A Cancel in the box is seen by every one of them
// (progressMeterCancelled), and by the gathering operation (cancelled).
// Made while another meter runs, it shows nothing and answers that meter's
// Cancel; without a widget application, it shows nothing.
class ProgressGathering {
public:
    ProgressGathering(const std::string& title, bool withCancel);
    ~ProgressGathering();
    ProgressGathering(const ProgressGathering&) = delete;
    ProgressGathering& operator=(const ProgressGathering&) = delete;

    // The words of the next stage and the part of the bar (0 to 1) it fills.
    void stage(const std::string& words, double from, double to);
    // The bar within the stage, at done of total; lets the GUI catch up.
    void step(long long done, long long total);
    // Whether the user has pressed Cancel (or the program was told to stop).
    bool cancelled() const;

private:
    // Made and owned here (null when joined); the main window, its parent,
    // may take it along when it goes first.
    QPointer<ProgressBox> box;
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
