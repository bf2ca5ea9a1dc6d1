#pragma once
// The clash-detection volume: an axis-aligned box (its minimum and maximum
// corner) and the grain size of the cells that fill it, edited in a modeless
// window while the user can still pick in the 3D view. The command that shows
// the window waits for it in a nested event loop; Process, Clear and Cancel
// end that wait and leave their answer in the record's exitCode.

#include "math/Vector3.h"
#include "math/VoxelGrid.h"
#include "options/NestedLoopDialog.h"

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The settings the window and the view share. Of the grid the window touches
// only lower (the minimum corner), upper (the maximum corner) and cellSize
// (the grain size); the rest belongs to the view.
class ClashVolumeParameters : public VoxelGrid {
public:
    ClashVolumeParameters();

    // The view the functions act on, passed as their first argument.
    void* viewContext = nullptr;
    // Rebuilds the view's clash grid from the corners and grain and redraws.
    void (*updateCallback)(void* view) = nullptr;
    // Empties the view's clash grid and results and redraws.
    void (*clearCallback)(void* view) = nullptr;
    // A modal position pick in the view: true with the point written.
    bool (*pickCallback)(void* view, Vector3d& point) = nullptr;
    // How the window ended the wait: 1 Process, 2 Clear, 3 Cancel.
    int exitCode = 0;
};

// The program's one record.
extern ClashVolumeParameters clashDetectionVolume;

// Grain sizes the window stores: a grain of 0 or less would leave the view's
// grid without cells (or divide by zero), one finer than this would hold more
// cells than the program can count.
constexpr double clashGrainMinimum = 0.0001;
constexpr double clashGrainMaximum = 1e100;

class ClashDetectionVolumePopUp : public NestedLoopDialog {
    Q_OBJECT
public:
    // No name: the object name "ClashDetectionVolumePopUp".
    explicit ClashDetectionVolumePopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~ClashDetectionVolumePopUp() override;

    void setParameters(ClashVolumeParameters& record) { parameters = &record; }
    ClashVolumeParameters* getParameters() const { return parameters; }
    // Fills every field from the record and the step size; "Auto update" off.
    void populate();
    float getStepSize() const { return stepSize; }

    QGroupBox* minCornerFrame;
    QGroupBox* maxCornerFrame;
    // [0] the minimum corner, [1] the maximum; x, y, z.
    QLineEdit* cornerInputs[2][3];
    QToolButton* upArrows[2][3];
    QToolButton* downArrows[2][3];
    QLabel* cornerUnits[2][3];
    QPushButton* minCornerPickButton;
    QPushButton* maxCornerPickButton;
    QGroupBox* grainSizeGroupBox;
    QLineEdit* grainSizeTextField;
    QGroupBox* stepSizeGroupBox;
    QLineEdit* stepSizeTextField;
    QCheckBox* autoCheckBox;
    QPushButton* buttonProcess;
    QPushButton* buttonApply;
    QPushButton* buttonClear;
    QPushButton* buttonCancel;

public slots:
    void process();
    void apply();
    void clear();
    void reject() override;
    void autoUpdate(bool);
    void grainSizeApply();
    void grainSizeChanged(const QString&);
    void pickMaxCorner();
    void pickMinCorner();
    void stepSizeApply();
    void stepSizeChanged(const QString&);
    void xMaxCornerApply();
    void xMaxCornerChanged(const QString&);
    void xMaxCornerSpinDown();
    void xMaxCornerSpinUp();
    void xMinCornerApply();
    void xMinCornerChanged(const QString&);
    void xMinCornerSpinDown();
    void xMinCornerSpinUp();
    void yMaxCornerApply();
    void yMaxCornerChanged(const QString&);
    void yMaxCornerSpinDown();
    void yMaxCornerSpinUp();
    void yMinCornerApply();
    void yMinCornerChanged(const QString&);
    void yMinCornerSpinDown();
    void yMinCornerSpinUp();
    void zMaxCornerApply();
    void zMaxCornerChanged(const QString&);
    void zMaxCornerSpinDown();
    void zMaxCornerSpinUp();
    void zMinCornerApply();
    void zMinCornerChanged(const QString&);
    void zMinCornerSpinDown();
    void zMinCornerSpinUp();

private:
    QLineEdit* cornerField(int corner, int axis) const { return cornerInputs[corner][axis]; }
    // Index of a field's last good text: corners 0..5, grain 6, step 7.
    int lastGoodIndex(const QLineEdit* field) const;
    void fieldChanged(QLineEdit* field);
    void showLength(QLineEdit* field, double metres);
    void cornerApply(int corner, int axis);
    void cornerStep(int corner, int axis, bool up);
    void pickCorner(int corner);
    void rewriteCorners();
    void endWith(int code);

    ClashVolumeParameters* parameters = nullptr;
    float stepSize = 0.1f;
    QString lastGood[8];
};

// Points the window (made on the first call, with the main window as parent)
// at the record, fills and shows it, and returns 0 at once: the caller runs
// the nested loop that the window ends.
int showClashDetectionVolumePopUp(ClashVolumeParameters& record);
// The window; null before the first show.
ClashDetectionVolumePopUp* clashDetectionVolumePopUp();
