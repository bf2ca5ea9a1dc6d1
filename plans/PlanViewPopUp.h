#pragma once
// "Orthophoto Options": the plane picked in the current 3D view, the capture
// thickness, the pixel dimension, the image file and the options of the
// plan-view image generator; shows the image size while the user edits and
// runs the generator. One modeless instance, made on first use.

#include <QDialog>
#include <QString>

#include <memory>

class PlanViewImageGenerator;
class PlanViewParameters;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class PlanViewPopUp : public QDialog {
    Q_OBJECT
public:
    explicit PlanViewPopUp(bool useLoadedDefault, QWidget* parent = nullptr, const char* name = nullptr,
                           bool modal = false, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PlanViewPopUp() override;

    // Fills the number fields from the request, disables the generation
    // widgets and forgets the plane: every run needs a new pick. Answers 0.
    int populate();
    void readParameters(PlanViewParameters& request);
    // Shows the image size; false when it is too large to make.
    bool updateImageSize();

    PlanViewParameters& getRequest() { return *request; }
    PlanViewImageGenerator* getGenerator() { return generator.get(); }

    QGroupBox* GroupBox3;
    QGroupBox* GroupBox2;
    QLabel* TextLabel1;
    QLineEdit* planViewDepthForwardField;
    QLabel* TextLabel3_3_3;
    QLabel* TextLabel2;
    QLineEdit* planViewDepthBackwardField;
    QLabel* TextLabel3_3_2;
    QPushButton* thinButtonSelectPlane;
    QGroupBox* GroupBox4;
    QLabel* TextLabel3_2;
    QLineEdit* planViewPNGFilename;
    QPushButton* selectFileBtn;
    QLabel* TextLabel3;
    QLineEdit* planViewGridSizeField;
    QLabel* TextLabel3_3;
    QLabel* TextLabel4;
    QLabel* imageSizeLabel;
    QGroupBox* GroupBox4_2;
    QCheckBox* checkUseLoaded;
    QCheckBox* checkUsePartials;
    QCheckBox* checkShrinkPlane;
    QCheckBox* checkPreview;
    QLabel* TextLabel3_2_2;
    QLineEdit* planViewExistingFilename;
    QPushButton* selectExistingFileBtn;
    QCheckBox* checkAddToExisting;
    QCheckBox* checkEnlargePixels;
    QCheckBox* checkAdjustIntensity;
    QLabel* TextLabel4_2;
    QSpinBox* missingPixelCount;
    QLabel* TextLabel4_2_2;
    QPushButton* thinButtonOk;
    QPushButton* thinButtonCancel;

public slots:
    void thinButtonSelectPlane_pressed();
    void planViewDepthForwardField_textChanged(const QString&);
    void planViewDepthBackwardField_textChanged(const QString&);
    void planViewGridSizeField_textChanged(const QString&);
    void thinButtonOk_pressed();
    void thinButtonCancel_pressed();
    void planViewPNGFilename_textChanged(const QString&);
    void checkPreview_toggled(bool on);
    void selectFileBtn_pressed();
    void checkAddToExisting_toggled(bool on);
    void checkEnlargePixels_toggled(bool on);
    void checkAdjustIntensity_toggled(bool on);
    void missingPixelCount_valueChanged(int n);
    void selectExistingFileBtn_pressed();
    void checkShrinkPlane_toggled(bool on);
    void checkUseLoaded_toggled(bool on);
    void checkUsePartials_toggled(bool on);

protected slots:
    virtual void languageChange();

private:
    QString lastForwardText;
    QString lastBackwardText;
    QString lastPixelText;
    std::unique_ptr<PlanViewParameters> request;
    std::unique_ptr<PlanViewImageGenerator> generator;
    bool useLoadedDefault;
};

// The one dialog, null until first opened.
extern PlanViewPopUp* planViewPopUp;

// Opens the dialog (made on first use with the "Use loaded images" state
// given), repopulated and enabled. Answers 0.
int planViewPromptBox(bool useLoadedImages);
int showPlanViewPopUp(bool useLoadedImages);

// The output name of a request: ".png" appended when missing, and the
// spaces and braces of the file name (not of its folders) made "_".
std::string planViewImageFileName(const std::string& chosen);
