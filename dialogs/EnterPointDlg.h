#pragma once
// Asks for a labelled point in a 3D view: a label, and x, y and z typed in
// the view's frame or taken from a pick in the view. Picking a pipe end also
// gives the pipe's axis and diameter, a flange end its axis. The dialog is
// a modeless singleton that its prompt waits for in a nested event loop, so
// the user can pick in the view while it is open.

#include "math/Vector3.h"
#include "options/NestedLoopDialog.h"

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class threeDrawClass_c;

class EnterPointDlg : public NestedLoopDialog {
    Q_OBJECT
public:
    // No name: the object name "EnterPointDlg".
    explicit EnterPointDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~EnterPointDlg() override;

    QGroupBox* groupPoint;
    QLabel* xLabel;
    QLineEdit* xBox;
    QLabel* yLabel;
    QLineEdit* yBox;
    QLabel* zLabel;
    QLineEdit* zBox;
    QPushButton* buttPick;
    QLabel* labelLabel;
    QLineEdit* labelLineEdit;
    QPushButton* buttOk;
    QPushButton* buttCancel;

    // The axis of the last pipe or flange end picked; the prompt starts
    // each call at (0, 0, 1).
    Vector3d direction;
    // The view whose frame and units the fields are in; set by the prompt.
    threeDrawClass_c* view = nullptr;
    // The diameter of the last pipe end picked; none yet: 0.
    double diameter = 0.0;

public slots:
    void pickPoint();
    // A whole point pasted into X ("1.5,2,3.25" or "1.5 2 3.25") is
    // spread over X, Y and Z; only in metres, where a comma or a blank
    // cannot be part of one number.
    void xChanged(const QString& text);

protected slots:
    virtual void languageChange();
};

// Asks for a label and a point in view (which must stay alive while the
// prompt waits). 1 when the user confirmed a label and a position: *label,
// *position (the view's model frame), *direction and *diameter (of the last
// pipe or flange end picked, else (0, 0, 1) and the diameter from before)
// are written. 0 when the user cancelled: *position, *direction and
// *diameter are left alone. The fields keep their texts for the next call.
int enterPointPromptBox(Vector3d* position, Vector3d* direction, double* diameter, std::string* label,
                        threeDrawClass_c* view);
// The dialog; null until the first call.
EnterPointDlg* enterPointDialog();
