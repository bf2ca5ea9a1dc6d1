#pragma once

// The small modal dialog that asks in which length unit an ASCII file's
// numbers are, or are to be written: millimetres, centimetres or metres.
// Its answer is the scale from the file's unit to metres (0.001, 0.01, 1.0).

#include <QDialog>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class LengthUnitsPopUp : public QDialog {
    Q_OBJECT
public:
    LengthUnitsPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~LengthUnitsPopUp() override;

    // Prepares the dialog for one run; answers 1.
    int populateFields(float scale, bool isImport, bool showObjectFields);
    // Reads the dialog back; an empty integer field leaves its result as it is.
    void readFields(float* scale, int* objectLevel, int* objectColour, int* objectWeight,
                    int* centrelineLevel, int* centrelineColour);

    QGroupBox* buttonGroup;
    QRadioButton* mmRadioButton;
    QRadioButton* cmRadioButton;
    QRadioButton* mRadioButton;
    QGroupBox* groupBox1;
    QWidget* layout5Widget;
    QLabel* textLabel1;
    QLineEdit* editObjectLevel;
    QLabel* textLabel1_2;
    QLineEdit* editObjectColour;
    QLabel* textLabel1_4;
    QLineEdit* editObjectWeight;
    QLabel* textLabel1_3;
    QLineEdit* editCLineLevel;
    QLabel* textLabel1_2_2;
    QLineEdit* editCLineColour;
    QPushButton* buttonOk;

public slots:
    virtual void languageChange();

private:
    void resizeAtLeast(int width, int height);

    QVBoxLayout* mainLayout;
    QGridLayout* layout5;
    QHBoxLayout* okLayout;
};

// Runs the dialog modally: 0 accepted (*scale holds the chosen factor),
// -1 closed otherwise, -2 the dialog could not be created (*scale unchanged).
int lengthUnitsPromptBox(float* scale, bool isImport);
