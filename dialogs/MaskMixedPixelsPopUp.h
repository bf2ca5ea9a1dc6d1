#pragma once
// The neighbour count and the rejection angle of the mixed-pixel filter,
// asked by the 3D view's mixed-pixel command.

#include "options/PromptBox.h"

#include <QDialog>

class DeviationTest;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class MaskMixedPixelsPopUp : public QDialog {
    Q_OBJECT
public:
    // No name: the object name "MaskMixedPixelsPopUp".
    explicit MaskMixedPixelsPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = Qt::WindowFlags());
    ~MaskMixedPixelsPopUp() override;

    // Shows the count (mode) and the angle (deviation); values outside
    // 1 to 8 and 0 to 180 are reset and reported on the status line.
    int setValues(const DeviationTest& test);
    void getValues(DeviationTest& test);

    QGroupBox* groupBox;
    QComboBox* mixedNeightboursComboBox;
    QLineEdit* mixedPixelsRejAngleTextField;
    QPushButton* thinButtonOk;
    QPushButton* thinButtonCancel;

public slots:
    void rejectionAngleChanged(const QString&);
    // Closes the dialog only when the angle is a number from 0 to 180.
    void accept() override;

private:
    QString lastAngleText;
    // The angle the field held when OK took it, as the guard read it.
    double acceptedAngle = 0.0;
};

// Asks for the filter's parameters: promptAccepted with the neighbour count
// in test.mode and the rejection angle in test.deviation, promptCancelled
// leaving both alone.
promptBoxResult mlPromptBox(DeviationTest& test);
