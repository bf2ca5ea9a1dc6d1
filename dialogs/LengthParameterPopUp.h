#pragma once
// The small dialog of one length parameter of a point-cloud operation (the
// thinning spacing, the segmentation tolerance): a titled group with the
// label, the field and its units label, over OK and Cancel. The length is
// shown and typed in the current length units and held to its limits
// exactly: a spacing or tolerance of 0 or less is never accepted.

#include "options/PromptBox.h"

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// How a kind of length dialog looks.
struct LengthParameterLayout {
    const char* className;   // object name when none is given, and context of the texts
    const char* caption;
    QSize size;              // fixed
    const char* toolTip;     // of the whole dialog
    const char* groupTitle;
    QSize groupMinimum;
    QSize groupMaximum;
    const char* label;
    const char* fieldName;
    const char* unitsName;
    const char* unitsText;   // until the dialog is filled
    const char* okName;
    const char* cancelName;
    const char* valueName;   // in the status line's "INVALID ..." report
};

class LengthParameterPopUp : public QDialog {
    Q_OBJECT
public:
    LengthParameterPopUp(const LengthParameterLayout& layout, QWidget* parent, const char* name, bool modal,
                         Qt::WindowFlags flags);
    ~LengthParameterPopUp() override;

    // Shows the length (metres), one below the limit raised to it with a
    // status report. Answers 0.
    int setValue(double metres);
    // The length in the field, in metres; false when it does not parse or
    // lies outside the limits.
    bool getValue(double& metres);

    QGroupBox* groupBox;
    QLineEdit* lengthField;
    QLabel* unitsLabel;
    QPushButton* okButton;
    QPushButton* cancelButton;

public slots:
    void accept() override;

protected:
    void lengthChanged();
    // Return in the field goes to accept() once, not also to the default
    // button.
    void setReturnAccepts();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const char* valueName;
    std::string fieldLabel; // as a refusal names the field
    QString lastGood;
};

// The limits of every length parameter.
constexpr double lengthParameterMinimum = 0.0001;
constexpr double lengthParameterMaximum = 1e100;

// Runs a one-shot length dialog for *value: promptAccepted with the
// accepted length (metres) written back, promptCancelled leaving it alone.
promptBoxResult runLengthParameterPrompt(LengthParameterPopUp& dialog, double& value);
