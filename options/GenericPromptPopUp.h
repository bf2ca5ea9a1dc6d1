#pragma once
// The small one-value dialog behind the two generic prompts (a number and a
// length): a titled group with an optional prompt label, the input field and
// an optional units label, above an "OK" and a "Cancel" button. OK and
// Return in the field go to accept(), which each kind overrides with its own
// check; Cancel and Esc reject. Under the group a line states the range the
// field takes, and the dialog is never narrower than its texts.

#include "options/PromptBox.h"

#include <QDialog>

#include <string>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// What the caller gives a generic prompt dialog.
struct GenericPromptSetup {
    QWidget* parent = nullptr;
    const char* caption = nullptr;
    const char* title = nullptr;   // of the group
    const char* units = nullptr;   // the number prompt only
    double min = 0;
    double max = 0;
    const char* toolTip = nullptr; // of the input field
    const char* prompt = nullptr;  // no prompt label when null
    int width = 0;
    int height = 0;
};

class GenericPromptPopUp : public QDialog {
    Q_OBJECT
public:
    // className is the dialog's object name and the context of its fixed
    // texts.
    GenericPromptPopUp(const GenericPromptSetup& setup, const char* className);
    ~GenericPromptPopUp() override;

    // Limits in the wrong order cannot hold any value: they are reported and
    // replaced by -10,000,000 and 10,000,000.
    static void checkBounds(double& min, double& max);

    // Runs the dialog modally, with an interactive operation's event filter
    // suspended meanwhile: promptAccepted or promptCancelled.
    promptBoxResult run();

    // The line under the group: "Allowed: " and the range.
    void showLimits(const std::string& range);
    // What the field is called in messages: the prompt text, else the
    // group's title.
    std::string fieldName() const;

    QGroupBox* mainFrame;
    QLabel* inputPrompt = nullptr;
    QLineEdit* inputTextField;
    QLabel* inputLimits;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;

protected:
    // Return in the input field goes to accept(), once: the field's own
    // handling would also let the dialog press its default button, running
    // the check a second time on whatever the first run left in the field.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QHBoxLayout* inputRow;

private:
    QSize askedSize;
};
