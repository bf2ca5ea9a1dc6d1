#pragma once
// The length prompt: one length typed as text in the user's length units
// (metres, or feet and inches), read back in metres. OK and Return do
// nothing on an empty field; a text that is not a length, or a length
// outside the limits, is refused with a status message that states the
// range, and the field shows the last good length (or the limit it went
// past) again, so the user sees what OK will accept.

#include "options/GenericPromptPopUp.h"

class GenericStringPopUp : public GenericPromptPopUp {
    Q_OBJECT
public:
    explicit GenericStringPopUp(const GenericPromptSetup& setup);
    ~GenericStringPopUp() override;

    // Shows the length in metres, clamped into the limits with a status
    // message; limits in the wrong order are reported and widened. With the
    // lower limit excluded, only lengths above it are taken. Answers 0.
    int setValue(double metres, double min, double max, LowerLimit lowerLimit = LowerLimit::Included);
    // The length accepted, in metres; valid once the dialog was accepted.
    double acceptedValue() const { return accepted; }

public slots:
    void accept() override;

private:
    void showLength(double metres);

    double lower = 0;
    double upper = 0;
    LowerLimit lowerLimit = LowerLimit::Included;
    double lastGood = 0;
    double accepted = 0;
    QString shownText; // the text showLength last wrote
};

// Asks for one length between min and max (above min with the lower limit
// excluded). *value (metres) is shown on entry and replaced by the typed
// length on promptAccepted; promptCancelled leaves it alone.
promptBoxResult genericStringPromptBox(double* value, const char* caption, const char* title, double min,
                                       double max, const char* toolTip, const char* prompt, int width,
                                       int height, LowerLimit lowerLimit = LowerLimit::Included);
