#pragma once
// The cloud slicer's request: the centre, normal and in-plane direction of a
// thin slab, its thickness, width and depth, the clipping applied before
// slicing, the grain of the result and where to write it. The modal dialog
// has a standard and an advanced view; only a set of inputs that passes its
// checks is accepted and copied into the caller's record.

#include "math/Vector3.h"
#include "options/PromptBox.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct CloudSlicerParameters {
    CloudSlicerParameters() { reset(); }
    // Every field to its default.
    void reset();

    Vector3d centre;
    int normalCode = 2; // 0 X, 1 Y, 2 Z, -1 typed as a vector
    Vector3d normal;
    int planarAxisCode = 0; // as normalCode
    Vector3d planarAxis;
    bool rotate90 = false;
    double thickness = 0.04;
    double width = 100.0;
    double depth = 100.0;
    int rangeClipNear = 50;
    int rangeClipFar = 25000;
    int intensityClipLow = 20;
    int intensityClipHigh = 32768;
    bool removeNoise = true;
    bool exportToFileOn = true;
    std::string fileName;
    std::string directory;
    bool export2DPlaneOn = false;
    double grainSize = 0.02;
};

class CloudSlicerPopUp : public QDialog {
    Q_OBJECT
public:
    // No name: the object name "CloudSlicerPopUp".
    explicit CloudSlicerPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags flags = Qt::WindowFlags());
    ~CloudSlicerPopUp() override;

    void setNormalVectorRadios(int code);
    void setSlicePlaneVectorRadios(int code);
    void showAdvanced(bool on);
    void populateStandard(const CloudSlicerParameters& record);
    void populateAdvanced(const CloudSlicerParameters& record);
    void readStandardValues(CloudSlicerParameters& record);
    void readAdvancedValues(CloudSlicerParameters& record);
    void setStandardDefaults();
    void setAdvancedDefaults();
    // The checks of Process; the first failure is shown on the status line.
    bool validateInputs();
    bool isAdvancedShown() const { return advancedShown; }
    // The codes as the radios tell them now.
    int normalCodeShown() const;
    int planarAxisCodeShown() const;

    QGroupBox* sliceSizeGroupBox;
    QLineEdit* centreXLineEdit;
    QLineEdit* centreYLineEdit;
    QLineEdit* centreZLineEdit;
    QLabel* centreUnits;
    QPushButton* pickPushButton;
    QRadioButton* normalXRadioButton;
    QRadioButton* normalYRadioButton;
    QRadioButton* normalZRadioButton;
    QLineEdit* normalXLineEdit;
    QLineEdit* normalYLineEdit;
    QLineEdit* normalZLineEdit;
    QRadioButton* planarAxisXRadioButton;
    QRadioButton* planarAxisYRadioButton;
    QRadioButton* planarAxisZRadioButton;
    QLineEdit* planarAxisXLineEdit;
    QLineEdit* planarAxisYLineEdit;
    QLineEdit* planarAxisZLineEdit;
    QCheckBox* rotate90CheckBox;
    QLineEdit* thicknessLineEdit;
    QLineEdit* widthLineEdit;
    QLineEdit* depthLineEdit;
    QGroupBox* filtersGroupBox;
    QGroupBox* ranclipbox;
    QLineEdit* ranClipNearTextField;
    QLineEdit* ranClipFarTextField;
    QGroupBox* intclipbox;
    QLineEdit* intClipHighTextField;
    QLineEdit* intClipLowTextField;
    QCheckBox* removeNoiseCheckBox;
    QLineEdit* grainLineEdit;
    QCheckBox* exportToFileCheckBox;
    QGroupBox* exportGroupBox;
    QCheckBox* export2DPlaneCheckBox;
    QLineEdit* filenamesLineEdit;
    QLineEdit* directoryLineEdit;
    QPushButton* browseExportPushButton;
    QPushButton* buttonProcess;
    QPushButton* buttonAdvanced;
    QPushButton* buttonDefaults;
    QPushButton* buttonCancel;

public slots:
    void normalY();
    void normalX();
    void advancedButton();
    void defaultsButton();
    void exportBrowseDirectory();
    void exportDirectoryApply();
    void exportFilenameApply();
    void grainSizeApply();
    void depthApply();
    void intHighApply();
    void intLowApply();
    void pickButton();
    void cancelButton();
    void centreXApply();
    void centreYApply();
    void centreZApply();
    void normalXApply();
    void normalYApply();
    void normalZ();
    void normalZApply();
    void planarX();
    void planarXApply();
    void planarY();
    void planarYApply();
    void planarZ();
    void planarZApply();
    void processButton();
    void rangeFarApply();
    void rangeNearApply();
    void removeNoiseToggle();
    void thicknessApply();
    void export2DPlane();
    void rotateOrthogonalAxes();
    void widthApply();
    void exportToFile();

private:
    // The platform's directory chooser: the chosen directory, empty when
    // the user cancelled.
    std::string chooseDirectory(const std::string& start, const char* caption);
    int codeOfRadios(bool active, QRadioButton* x, QRadioButton* y) const;

    bool advancedShown = false;
    bool normalRadiosActive = true;
    bool planarRadiosActive = true;
    std::vector<QWidget*> advancedWidgets;
};

// Edits the record: promptAccepted with every field of the dialog stored,
// promptCancelled with the record unchanged, promptNoMemory when the dialog
// could not be made.
promptBoxResult cloudSlicerPromptBox(CloudSlicerParameters& record);
// The dialog; null before the first call.
CloudSlicerPopUp* cloudSlicerPopUp();
