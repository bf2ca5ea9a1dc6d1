#pragma once
// The number prompt: one plain number between two limits, judged key by key
// by the number guard; OK and Return take nothing until the text is a
// number within the limits, and say on the status line what the field
// takes.

#include "options/GenericPromptPopUp.h"

class GenericDblePopUp : public GenericPromptPopUp {
    Q_OBJECT
public:
    explicit GenericDblePopUp(const GenericPromptSetup& setup);
    ~GenericDblePopUp() override;

    // Shows the value, clamped into the limits with a status message; limits
    // in the wrong order are reported and widened (the field keeps the
    // limits it was built with, which then take no number). Answers 0.
    int setValues(double value, double min, double max);

    // The number accepted; valid once the dialog was accepted.
    double acceptedValue() const { return accepted; }

    QLabel* inputUnits;
    // The limits the field was built with.
    double bottom;
    double top;

public slots:
    void accept() override;

private:
    double accepted = 0;
    // The number the field was filled with, and its text.
    double shownValue = 0;
    QString shownText;
};

// Asks for one number. *value is shown on entry and replaced by the typed
// number on promptAccepted; promptCancelled leaves it alone.
promptBoxResult genericDblePromptBox(double* value, const char* caption, const char* title, const char* units,
                                     double min, double max, const char* toolTip, const char* prompt, int width,
                                     int height);
