#pragma once
// The tool window in which the user edits the Options3D record of one 3D
// view while the view stays open: clipping and drawing control, lighting,
// point display, eye positions, robust fitting, the fitting output log,
// meshing and miscellaneous values, one page each. It lives in its own
// frame on the workspace; the record owns it, and dismissing the frame
// only hides it. The window is filled from the record once, when it is
// made; afterwards the view pushes its own changes in through the wrappers
// at the end of this file.

#include "services/ParentFunctions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class BackingFrame;
class Options3D;
class QCheckBox;
class QComboBox;
class QDial;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QToolButton;

// The program-wide switch that would show the Meshing page; nothing sets it.
extern bool meshingFeatureEnabled;

class Options3DPopUp : public QWidget, public ParentFunctions {
    Q_OBJECT
public:
    // The pages in the order of their tabs.
    enum Page { controlTab = 0, lightingTab, pointsTab, eyePositionTab, fittingTab, outputTab, miscTab };

    // Builds every page and the frame that shows the window (on parent,
    // the workspace background), and shows the frame.
    explicit Options3DPopUp(QWidget* parent);
    // Hides the frame and detaches from it, so that the frame never calls a
    // window that is gone.
    ~Options3DPopUp() override;

    void setOptions3D(Options3D* options) { record = options; }
    Options3D* getOptions3D() const { return record; }
    // The frame title: the view name's last path component + " [options]".
    void setFrameTitle(const char* viewName);
    void setFrameBorderColour(int index);
    // Activates, restores and shows the frame, moved into view.
    void raiseFrame();
    // Fills every page from the record: 0.
    int populateFields(Options3D* options);
    // Makes tab index current when there is such a tab.
    void setCurrentTab(const int& index);
    BackingFrame* getFrame() const;

    // --- what the record and the view reach through the wrappers ---

    // Control page: the view's clipping distances and polygon detail.
    virtual void setConNearClipping(double nearDistance);
    virtual void setConFarClipping(double farDistance);
    virtual void setFastDrawing(int fast);
    // Points page: the sub-draw check box, without telling the view back.
    virtual void setSubDrawChecked(int on);
    // Eye Position page: the view's eye position and transforms become the
    // starting position.
    virtual void storeStartingPosition();
    // Fitting page: the cloud's point count, other outputs cleared.
    virtual int resetFitStatistics(int pointsInCloud);
    // Output page.
    virtual int appendFitResults(const char* text);
    // Fitting page: the statistics of a running fit.
    void showFitStatistics(int dataSize, int acceptCount, double percent, double residual);

    // --- frame ---
    void dismiss() override;
    void activate() override;
    int frameKind() override { return 0; }

    // --- pages, as the window and its tests reach them ---
    void controlApply();
    void controlDefaults();
    void conNearClippingSpin(bool up);
    void conFarClippingSpin(bool up);
    void setConClippingStep(double step);
    void setDeltaInc(double delta);
    void setEnableBackFace(bool on);
    void setAxesOn(bool on);

    void lightingApply();
    void lightingDefaults();
    void selectLightBulb(int bulb);
    void setLightBulbState(int bulb, bool on);
    int setColourComponents(const float* colour);

    void pointsDefaults();
    void setPointColourValues(int red, int green, int blue);
    int setSubDrawFactorChoice(int factor);
    void eyePositionApply();
    int showEyePosition(double x, double y, double z);
    void storeEyePosition(int bank);
    void recallEyePosition(int bank);

    void fittingApply();
    void fittingDefaults();
    void clearFitStatistics(int pointsInCloud);
    void saveOutputContents();

    void meshingApply();
    void meshingDefaults();
    void meshNoiseFactorSpin(bool up);
    void miscellaneousApply();
    void setRegistrationThreshold(double threshold, bool angular);

    // The bulb state of the Lighting page, collected until Apply.
    int selectedBulb = 0;
    bool bulbOn[8] = {};
    float bulbBrightness[8] = {};
    // Set while the window fills or resets its own widgets.
    bool quietUpdate = false;

    QTabWidget* tabWidget = nullptr;
    QPushButton* buttonApply = nullptr;
    QPushButton* buttonDefaults = nullptr;

    // Control
    QRadioButton* conPolygonRenderLow = nullptr;
    QRadioButton* conPolygonRenderHigh = nullptr;
    QLineEdit* conFlySensTextField = nullptr;
    QGroupBox* coordinateAxesGroup = nullptr;
    QCheckBox* conCoordinateAxesCheckBox = nullptr;
    QCheckBox* conRedRearFacesCheckBox = nullptr;
    QLineEdit* conClipNearTextField = nullptr;
    QLineEdit* conClipFarTextField = nullptr;
    QToolButton* conNearSpinBoxUpArrow = nullptr;
    QToolButton* conNearSpinBoxDownArrow = nullptr;
    QToolButton* conFarSpinBoxUpArrow = nullptr;
    QToolButton* conFarSpinBoxDownArrow = nullptr;
    QLabel* conClippingPlanesNearUnits = nullptr;
    QLabel* conClippingPlanesFarUnits = nullptr;
    QLineEdit* conStepSizeTextField = nullptr;
    QLabel* conClippingPlanesStepUnits = nullptr;
    QCheckBox* conAutoUpdateCheckBox = nullptr;

    // Lighting
    QToolButton* ligSwitchToggleButton = nullptr;
    QDial* ligBrightnessDial = nullptr;
    QToolButton* bulbButtons[8] = {};
    QCheckBox* ligShadingCheckBox = nullptr;
    QCheckBox* ligShininessCheckBox = nullptr;
    QSlider* ligRedSlider = nullptr;
    QSlider* ligGreenSlider = nullptr;
    QSlider* ligBlueSlider = nullptr;
    QLineEdit* redIntensityTextField = nullptr;
    QLineEdit* greenIntensityTextField = nullptr;
    QLineEdit* blueIntensityTextField = nullptr;
    QComboBox* ligPredefinedComboBox = nullptr;

    // Points
    QCheckBox* pointSubDrawCheckBox = nullptr;
    QComboBox* poinComboBoxFactor = nullptr;
    QComboBox* pointDisplayComboBox = nullptr;
    QComboBox* pointColourComboBox = nullptr;
    QComboBox* pointSizeComboBox = nullptr;

    // Eye Position
    QPushButton* eyeStoButtonRestore = nullptr;
    QComboBox* eyeBankComboBoxes[4] = {};
    QLineEdit* eyePosXTextField = nullptr;
    QLineEdit* eyePosYTextField = nullptr;
    QLineEdit* eyePosZTextField = nullptr;
    QLabel* eyeUnits[3] = {};
    QPushButton* eyePosButtonGo = nullptr;
    QPushButton* eyePosButtonGet = nullptr;

    // Fitting
    QLineEdit* fitOutlierBox = nullptr;
    QLabel* fitOutlierUnits = nullptr;
    QSlider* fitSliderOutlier = nullptr;
    QLineEdit* fitOuliersTextField = nullptr;
    QSlider* fitSliderInlier = nullptr;
    QLineEdit* fitInliersTextField = nullptr;
    QLineEdit* fitIterationBox = nullptr;
    QLineEdit* fitConvergenceBox = nullptr;
    QSlider* fitCloudUsageSlider = nullptr;
    QLineEdit* fitCloudUsageTextField = nullptr;
    QLineEdit* fitPointsInCloudOutputTextField = nullptr;
    QLineEdit* fitNumPointsUsedOutputTextField = nullptr;
    QLineEdit* fitPercetPointsUsedOutputTextField = nullptr;
    QLineEdit* fitResidualErrorOutputTextField = nullptr;

    // Output
    QTextEdit* outputPage = nullptr;

    // Meshing (built and filled, shown only while meshingFeatureEnabled)
    QWidget* meshingPage = nullptr;
    QLineEdit* meshGrainSizeTextField = nullptr;
    QLabel* meshGrainSizeLabel = nullptr;
    QLabel* meshGrainSizeUnits = nullptr;
    QCheckBox* meshGrainSizeAutoCheckBox = nullptr;
    QLineEdit* meshNoiseFactorTextField = nullptr;
    QToolButton* meshNoiseFactorUpArrow = nullptr;
    QToolButton* meshNoiseFactorDownArrow = nullptr;
    QGroupBox* meshDecimationGroup = nullptr;
    QSlider* meshReductionSlider = nullptr;
    QLineEdit* meshRedutionTextField = nullptr;
    QCheckBox* meshCheckBoxOptimisation = nullptr;
    QLabel* meshAccuracyLabel = nullptr;
    QSpinBox* meshAccuracySpinBox = nullptr;
    QLabel* meshIterationsLabel = nullptr;
    QSpinBox* meshNumIterationsSpinBox = nullptr;

    // Miscellaneous
    QLineEdit* regThreshField = nullptr;
    QLabel* regThreshUnits = nullptr;
    QCheckBox* regThreshAngular = nullptr;
    QLineEdit* sysTransField = nullptr;

public slots:
    void apply();
    void changedTabPage(int index);
    void conAutoUpdateClipping(bool on);
    void conCoordAxes(bool on);
    void conFarClippingApply();
    void conFarClippingChanged(const QString& text);
    void conFarClippingSpinUp();
    void conFarClippingSpinDown();
    void conFlyingSensApply();
    void conFlyingSensChange(const QString& text);
    void conNearClippingApply();
    void conNearClippingChanged(const QString& text);
    void conNearClippingSpinUp();
    void conNearClippingSpinDown();
    void conPolygonRendering(bool on);
    void conRedRearFaces(bool on);
    void conStepSizeApply();
    void conStepSizeChange(const QString& text);
    void eyeBankACheckBox(int item);
    void eyeBankBCheckBox(int item);
    void eyeBankCCheckBox(int item);
    void eyeBankDCheckBox(int item);
    void eyeGetCurrentPosition();
    void eyeJumpToPosition();
    void eyePosXApply();
    void eyePosYApply();
    void eyePosYChange(const QString& text);
    void eyePosZApply();
    void eyePosZChange(const QString& text);
    void eyeRecallStartingPosition();
    void fitCloudUsage(int value);
    void fitConvergenceThreshApply();
    void fitConvergenceThreshChange(const QString& text);
    void fitInliersMinSlider(int value);
    void fitIterationsNumberApply();
    void fitIterationsNumberChange(const QString& text);
    void fitOutlierThreshApply();
    void fitOutlierThreshChange(const QString& text);
    void fitOutliersMaxSlider(int value);
    void ligBlueComponent(int value);
    void ligGreenComponent(int value);
    void ligLighBulbBrightness(int value);
    void ligLightBulbSwitch(bool on);
    void ligPredefinedCheckBox(int index);
    void ligRedComponent(int value);
    void ligShading(bool on);
    void ligShininess(bool on);
    void meshDecimation(int value);
    void meshGrainSizeApply();
    void meshGrainSizeAutomatic(bool on);
    void meshGrainSizeChanged(const QString& text);
    void meshNoiseFactorUp();
    void meshNoiseFactorDown();
    void meshOptimisationAccuracy(int value);
    void meshOptimisationNumIterations(int value);
    void eyePosXChange(const QString& text);
    void pointColour(int index);
    void pointDisplayMode(int index);
    void pointPointSize(int index);
    void pointSubDrawChange(bool on);
    void pointSubDrawFactor(int index);
    void restoreDefaults();
    void regThreshChanged(const QString& text);

private:
    // The numeric line edits and their last accepted texts.
    enum TextField {
        nearField = 0, farField, stepField, flyingField, eyeXField, eyeYField, eyeZField,
        outlierField, iterationsField, convergenceField, grainField, regThreshTextField, textFieldCount
    };

    QWidget* buildControlPage();
    QWidget* buildLightingPage();
    QWidget* buildPointsPage();
    QWidget* buildEyePositionPage();
    QWidget* buildFittingPage();
    QWidget* buildOutputPage();
    QWidget* buildMeshingPage();
    QWidget* buildMiscellaneousPage();
    void placeInFrame();

    int controlPopulateFields(Options3D* options);
    int lightingPopulateFields(Options3D* options);
    int pointsPopulateFields(Options3D* options);
    int eyePositionPopulateFields(Options3D* options);
    int fittingPopulateFields(Options3D* options);
    int outputPopulateFields(Options3D* options);
    int meshingPopulateFields(Options3D* options);
    int miscellaneousPopulateFields(Options3D* options);

    // The line edit of a field; the change step of the number guard on it.
    QLineEdit* textField(TextField field) const;
    // Whether the field holds a length (else a plain number).
    static bool isLengthField(TextField field);
    // The apply step of a field within its limits (held exactly): true, and
    // value takes the number, when the field is taken; a refusal is said
    // with the field's name and limits.
    bool applyField(TextField field, const char* name, double lower, double upper, double& value);
    void changeField(TextField field, bool isLength);
    // Shows text in the field and makes it the last accepted text.
    void showField(TextField field, const QString& text);
    // Near or far: read, hand to the view when accepted, show what the view
    // holds.
    void applyClipping(bool nearPlane);
    void applyStepSize();
    void applyFlyingSensitivity();
    void applyOutlierThreshold(bool recordText);
    void applyIterations();
    void applyConvergence();
    void applyGrainSize();
    void setCheckedQuietly(QCheckBox* box, bool on);
    void showBulbPicture(QToolButton* button, bool on);
    void toggleBulbButton(int bulb);
    void lightingToRecordSpecular();
    void showPointColourChoice();
    void showSystemTranslation();
    void eyeBankChoice(int bank, int item);
    void setFitMaxOutliers(double value);
    void setFitMinInliers(double value);
    void setFitMaxIterations(int value);
    void setFitOutlierThreshold(double value);
    void setFitConvergenceThreshold(double value);
    void setFitCloudUsage(double value);
    void setMeshGrainSize(double value);
    void setMeshNoiseFactor(double value);
    void setMeshDecimation(int value);
    void setMeshOptimisationAccuracy(int value);
    void setMeshOptimisationIterations(int value);
    void enableOptimisation(bool on);
    void refreshUnitLabels();
    void trace(const char* what) const;

    // The record edited; not owned.
    Options3D* record = nullptr;
    // The frame that shows the window.
    QPointer<BackingFrame> frame;
    QString lastAcceptedText[textFieldCount];
    QLineEdit* textFields[textFieldCount] = {};
};

// Opens a new tool window for the record, titled after the view, with the
// border colour; the record keeps the window. 0, or -2 when the record is
// missing or a page could not be filled.
int options3DPromptBox(Options3D* record, const char* viewName, int borderColour);

// A running fit's statistics in an open window; nothing for null.
void reportFitStatistics(Options3DPopUp* popUp, int dataSize, int acceptCount, double percent, double residual);

// The ways the record and the view reach an open window. Each does nothing
// when popUp is null.
void popUpSetConNearClipping(Options3DPopUp* popUp, double nearDistance);
void popUpSetConFarClipping(Options3DPopUp* popUp, double farDistance);
void popUpSetFastDrawing(Options3DPopUp* popUp, int fast);
void popUpSetSubDrawChecked(Options3DPopUp* popUp, int on);
void popUpStoreStartingPosition(Options3DPopUp* popUp);
void popUpResetFitStatistics(Options3DPopUp* popUp, int pointsInCloud);
void popUpAppendFitResults(Options3DPopUp* popUp, const char* text);
void popUpRaise(Options3DPopUp* popUp);
