#pragma once
// Asks for the world coordinates of a point about to be made, when the user
// chose to type its position instead of clicking it. The dialog is made on
// first use and kept for the run; every call fills it afresh.

#include "math/Vector3.h"
#include "options/PromptBox.h"

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PointPlacementPopUp : public QDialog {
    Q_OBJECT
public:
    // No name: the object name "PointPlacementPopUp".
    explicit PointPlacementPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~PointPlacementPopUp() override;

    // Shows the position (metres) in the current length units, components
    // outside the limits clamped and reported on the status line.
    void setValues(const Vector3d& position);
    // Reads x, y and z in turn into position; false at the first field that
    // does not parse or lies outside the limits, with refusal (when given)
    // saying which and why.
    bool getValues(Vector3d& position, std::string* refusal = nullptr);

    QGroupBox* topFrame;
    QLineEdit* xTransInput;
    QLabel* xTransUnits;
    QLineEdit* yTransInput;
    QLabel* yTransUnits;
    QLineEdit* zTransInput;
    QLabel* zTransUnits;
    QPushButton* buttonOK;
    QPushButton* buttonCancel;

public slots:
    void xTransChanged(const QString&);
    void yTransChanged(const QString&);
    void zTransChanged(const QString&);

private:
    QString lastXText;
    QString lastYText;
    QString lastZText;
};

// Asks for a position: promptAccepted with the typed position (metres) in
// position, promptCancelled with position unchanged, promptInvalidInput when
// the dialog could not be made. A typed position that does not parse shows
// "Badly formed position" and the dialog again.
promptBoxResult pointPlacementPromptBox(Vector3d& position);
// The dialog; null until the first call.
PointPlacementPopUp* pointPlacementDialog();
