#pragma once
// Asks where a photo lies on a plan: its orientation in degrees anticlockwise
// from the plan and its x and y position in the world. The plan windows and
// the photo window keep the photo's record and copy the three edited values
// back only when the prompt accepts.

#include "options/PromptBox.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The caller's record of a placed photo.
struct PicturePlacementData {
    const char* fileName = nullptr; // shown, never written
    float direction = 0.0f;         // degrees, anticlockwise from the plan
    float x = 0.0f;                 // metres
    float y = 0.0f;                 // metres
};

class AttachPicturePopUp : public QDialog {
    Q_OBJECT
public:
    // No name: the object name "AttachPicturePopUp".
    explicit AttachPicturePopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                Qt::WindowFlags flags = Qt::WindowFlags());
    ~AttachPicturePopUp() override;

    // Shows the record, values outside their limits clamped and reported on
    // the status line. Answers 0.
    int setValues(const PicturePlacementData& data);
    // Writes the three edited values into the record (never the file name).
    void getValues(PicturePlacementData& data);

    QGroupBox* fileGroupBox;
    QLineEdit* picFilenameTextBox;
    QGroupBox* placementGroupBox;
    QLineEdit* picOrientationTextBox;
    QLineEdit* placementXPosTextField;
    QLabel* placementUnitsX;
    QLineEdit* placementYPosTextField;
    QLabel* placementUnitsY;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

public slots:
    void directionChange(const QString&);
    void xPosChange(const QString&);
    void yPosChange(const QString&);
    // Closes the dialog only when all three fields pass their checks.
    void accept() override;

private:
    QString lastDirectionText;
    QString lastXText;
    QString lastYText;
};

// Asks for the photo's orientation and position: promptAccepted with
// direction, x and y written back, promptCancelled with the record as it was.
promptBoxResult attachPicturePromptBox(PicturePlacementData& data);
