#pragma once
// The small modal dialog in which the user mixes a colour from red, green
// and blue sliders in whole percent, with an OpenGL strip showing the
// colour as it changes. The colour palette dialog opens it for a custom
// palette entry.

#include <QDialog>
#include <QOpenGLWidget>

class CustomColourPopUp;
class QLineEdit;
class QPushButton;
class QSlider;

// The preview strip: cleared to the dialog's colour.
class CustomColourView : public QOpenGLWidget {
    Q_OBJECT
public:
    CustomColourView(CustomColourPopUp* dialog, QWidget* parent);

protected:
    void paintGL() override;

private:
    CustomColourPopUp* dialog;
};

class CustomColourPopUp : public QDialog {
    Q_OBJECT
public:
    CustomColourPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                      Qt::WindowFlags flags = Qt::WindowFlags());

    // Puts the colour on the sliders (a component outside 0 to 1 is reported
    // and taken as 0.5); the colour becomes the sliders' values in percent.
    // 0.
    int setCustomColour(const float rgb[3]);

    // R, G, B from 0 to 1: the slider values times 0.01.
    float currentColour[3] = {0.5f, 0.5f, 0.5f};

    QSlider* ligRedSlider = nullptr;
    QSlider* ligGreenSlider = nullptr;
    QSlider* ligBlueSlider = nullptr;
    QLineEdit* redIntensityTextField = nullptr;
    QLineEdit* greenIntensityTextField = nullptr;
    QLineEdit* blueIntensityTextField = nullptr;
    CustomColourView* cusColDlgOGL = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

public slots:
    void redValueChanged(int value);
    void greenValueChanged(int value);
    void blueValueChanged(int value);

private:
    void componentChanged(int component, int value, QLineEdit* field);
};

// Runs the program's one custom colour dialog (made on the first call with
// parent as its parent) on rgb: 0 with the mixed colour written into rgb,
// -1 when cancelled (rgb unchanged), -5 when it could not be made.
int customColourPromptBox(QWidget* parent, float rgb[3]);
// The dialog once customColourPromptBox has made it, else null.
CustomColourPopUp* customColourDialog();
