#pragma once
// The number prompt: one plain number between two limits, checked by a
// validator; OK and Return take nothing until the text is an acceptable
// number within the limits, and say on the status line what the field
// takes.

#include "options/GenericPromptPopUp.h"

class QDoubleValidator;

class GenericDblePopUp : public GenericPromptPopUp {
    Q_OBJECT
public:
    explicit GenericDblePopUp(const GenericPromptSetup& setup);
    ~GenericDblePopUp() override;

    // Shows the value, clamped into the limits with a status message; limits
    // in the wrong order are reported and widened (the validator keeps the
    // limits it was built with). Answers 0.
    int setValues(double value, double min, double max);

    QLabel* inputUnits;
    QDoubleValidator* validator;

public slots:
    void accept() override;
};

// Asks for one number. *value is shown on entry and replaced by the typed
// number on promptAccepted; promptCancelled leaves it alone.
promptBoxResult genericDblePromptBox(double* value, const char* caption, const char* title, const char* units,
                                     double min, double max, const char* toolTip, const char* prompt, int width,
                                     int height);
