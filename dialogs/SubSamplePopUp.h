#pragma once
// The sub-sampling step of the PTX export: every n-th column and row of each
// scan is written. The export command builds the dialog, runs it and, when
// the user pressed OK, exports with getValue(); Cancel exports nothing. Each
// run starts from the step shown last, whichever button ended it.

#include "options/NestedLoopDialog.h"

class QGroupBox;
class QPushButton;
class QSpinBox;

// The step the next run starts from; 8 when the program starts.
extern int lastSubSample;

class SubSamplePopUp : public NestedLoopDialog {
    Q_OBJECT
public:
    // No name: the object name "SubSamplePopUp".
    explicit SubSamplePopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~SubSamplePopUp() override;

    // Shows the dialog with the last step and waits until OK or Cancel ends
    // it: true for OK.
    bool run();

    QGroupBox* topFrame;
    QSpinBox* SubBox1;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;

public slots:
    void SubBox1_valueChanged(int value);
    // The chosen step, 1 to 32.
    int getValue();
    void accept() override;

private:
    int value = 8;
};
