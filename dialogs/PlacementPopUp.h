#pragma once
// The placement tool window: repositions one thing of the scene, a model
// object or a scene-tree node, by typed translations and rotations, by
// arrow steps, and resets or copies its placement. It lives in its own
// frame on the workspace and is not modal.
//
// The window knows nothing of objects or nodes: it reads and changes its
// target only through the virtual operations below, which the two variants
// (ObjectPlacementPopUp, ViewpointPlacementPopUp) give. Every change asked
// for is made on the target at once; "Apply" sends the typed values to the
// target, it does not commit anything pending.
//
// Translations are shown in the current length units as the target's view
// writes positions; rotations as the three components, in degrees, of the
// target's rotation vector (axis times angle).
//
// Stepping (PlacementStepping.cpp): one step size serves the translation
// arrows (metres) and one the rotation arrows (degrees); the single step
// field shows and edits the one of the current stepping mode, which follows
// the last input clicked or arrow pressed. With feet, inches and sixteenths
// as units the translation arrows step the input's text instead.

#include "math/Vector3.h"
#include "services/ParentFunctions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class BackingFrame;
class PlacementLineEdit;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class threeDrawClass_c;

class PlacementPopUp : public QWidget, public ParentFunctions {
    Q_OBJECT
public:
    // Builds the window in a new frame with the same parent; the frame is
    // shown at once, empty.
    explicit PlacementPopUp(QWidget* parent);
    // Hides the frame and detaches from it.
    ~PlacementPopUp() override;

    // ---- the window's operations on its target (axis 0 x, 1 y, 2 z;
    // direction +1 or -1) ----

    // Fills every field from the target; name is shown without its path.
    virtual void populateFields(const char* name);
    // Shows the target's translation and rotation again.
    virtual void updateTransformFields();
    virtual bool isObjectPlacement() = 0;
    virtual bool isViewpointPlacement() = 0;
    virtual void setTranslation(const Vector3d& translation) = 0;
    virtual void setTranslation(double value, int axis) = 0;
    virtual Vector3d getTranslation() = 0;
    virtual double getTranslation(int axis) = 0;
    // The 3D view that shows the target; null when there is none.
    virtual threeDrawClass_c* getView() = 0;
    virtual void setRotationDegs(double degrees, int axis) = 0;
    virtual double getRotationDegs(int axis) = 0;
    // One arrow step of the translation (metres) or the rotation (degrees).
    virtual void step(bool translation, int axis, int direction) = 0;
    // Runs at the end of an apply.
    virtual void recordApply() = 0;
    // Puts the target back where the window found it (Reset, and a close
    // whose changes are not to be kept).
    virtual void resetMembers() = 0;
    // The Dynamic Placement switch.
    virtual void dynamic(bool on) = 0;

    // ---- frame interface ----
    // Closes the window as Close does.
    void dismiss() override;
    // Raises the frame and shows it.
    void activate() override;

    // ---- what the prompt functions and the scene tree use ----
    BackingFrame* getFrame() const;
    void* getTarget() const { return placementTarget; }
    // Takes a new target (null: none). The target's placement is kept as
    // the one to go back to, unless the window already works on it.
    void setTarget(void* target);
    // Shown again after it was hidden, the window takes the target's
    // placement of that moment as the one to go back to.
    void keepPlacementOnShow();
    // The target changed outside the window (the node was moved in its view).
    void markChanged() { placementChanged = true; }
    bool hasChanged() const { return placementChanged; }
    // The fields of no target: "[nothing selected]" and empty inputs.
    void blankFields();
    // Enables or disables everything that changes the target; the name, Copy
    // and Close stay enabled. A window that is not editable shows the reason
    // given.
    void setEditable(bool editable, const QString& reason = QString());
    QString lockedReason() const;

    // ---- stepping ----
    // Switches the step field and arrows to translation (true) or rotation
    // and shows that step.
    void setSteppingMode(bool translation);
    bool isSteppingTranslation() const { return steppingTranslatn; }
    double getTranslationStep() const { return translationStep; }
    double getRotationStep() const { return rotationStep; }
    // The text step of one translation input in feet, inches and sixteenths.
    void stepFeetInch(int axis, bool up);

public slots:
    virtual void stepSizeApply();
    virtual void stepSizeChanged(const QString& text);
    virtual void xRotApply();
    virtual void xRotChanged(const QString& text);
    virtual void xRotSpinUp();
    virtual void xRotSpinDown();
    virtual void xTransApply();
    virtual void xTransChanged(const QString& text);
    virtual void xTransSpinUp();
    virtual void xTransSpinDown();
    virtual void yRotApply();
    virtual void yRotChanged(const QString& text);
    virtual void yRotSpinUp();
    virtual void yRotSpinDown();
    virtual void yTransApply();
    virtual void yTransChanged(const QString& text);
    virtual void yTransSpinUp();
    virtual void yTransSpinDown();
    virtual void zRotApply();
    virtual void zRotChanged(const QString& text);
    virtual void zRotSpinUp();
    virtual void zRotSpinDown();
    virtual void zTransApply();
    virtual void zTransChanged(const QString& text);
    virtual void zTransSpinUp();
    virtual void zTransSpinDown();
    virtual void autoUpdate(bool on);
    virtual void reset();
    virtual void apply();
    virtual void close();
    virtual void copy();
    virtual void radioBttn1(bool on);
    virtual void radioBttn2(bool on);
    virtual void radioBttn3(bool on);
    virtual void radioBttn4(bool on);

protected:
    // Whether positions are shown and read with the model's origin offset
    // (where the option asks for world coordinates).
    virtual bool usesOriginOffset() { return true; }
    // The target's placement as the window found it is kept, to go back to.
    virtual void keepOpeningPlacement() = 0;

    // Every input the user typed goes to the target: the translation when
    // one of its inputs was typed, each rotation typed. An input refused says
    // so (the number checks) and leaves the target's value; when others were
    // applied all the same, the status line names them. Answers whether a
    // rotation was applied.
    bool applyTypedInputs();
    // Before an arrow steps: a number typed into an input or the step field
    // and not applied is applied first, or refused saying why; false (the
    // arrow does not step) when something typed was refused.
    bool takeTypedBeforeStep();
    // Per-axis forms of the slots. Return in any input applies everything
    // typed, as Apply does: a typed value is never written over unapplied.
    void transApply(int axis);
    void transChanged(int axis);
    void rotApply(int axis);
    // The typed rotation of the axis, when it is a number from -180 to 180;
    // a number outside, or a text that is no number, is refused with a
    // status message.
    bool readRotation(int axis, double& degrees);
    void rotChanged(int axis);
    void transSpin(int axis, bool up);
    void rotSpin(int axis, bool up);

    // The three translation inputs as a position of the target, in metres
    // and model coordinates; an input still showing what the window wrote
    // into it stands for the target's exact value. False when one is invalid
    // (unreadable says why when its text is no number at all). typed tells
    // whether any input holds a text of the user's.
    bool readTypedTranslation(Vector3d& translation, bool* typed = nullptr, std::string* unreadable = nullptr);
    // The translation inputs from the target's position; false (inputs
    // unchanged) when the view gives no position text.
    bool showTranslation();
    // A rotation input shows value with six decimals.
    void showRotation(int axis, double degrees);
    // Writes text into the input as the window's own: without the keystroke
    // check, and recorded as the input's last good text.
    void writeInput(QLineEdit* input, QString* previous, const QString& text);
    // The step field shows the translation step (as a length) or the
    // rotation step; both previous step texts follow.
    void showTranslationStep(double metres);
    void showRotationStep(double degrees);
    // The unit label of the step field for the current mode.
    void updateStepUnits();
    void hideWindowFrame();

    QPointer<BackingFrame> frame;
    void* placementTarget = nullptr;
    double translationStep = 0.01;
    double rotationStep = 1.0;
    QString prevTransText[3];
    QString prevRotText[3];
    QString prevStepLengthText;
    QString prevStepNumberText;
    // What the window last wrote into each input from the target.
    QString shownTransText[3];
    QString shownRotText[3];
    bool steppingTranslatn = true;
    bool placementChanged = false;
    bool typedRefused = false; // the last applyTypedInputs refused something typed
    bool stepRefused = false;  // the last stepSizeApply refused the step typed
    // Set while the placement to go back to is the one of the current
    // target; cleared when the window is hidden or loses its target.
    bool openingKept = false;

    QGroupBox* nameGroup = nullptr;
    QLineEdit* nameTextBox = nullptr;
    QGroupBox* transFrame = nullptr;
    QGroupBox* rotFrame = nullptr;
    PlacementLineEdit* transInput[3] = {};
    PlacementLineEdit* rotInput[3] = {};
    QToolButton* transUpArrow[3] = {};
    QToolButton* transDownArrow[3] = {};
    QToolButton* rotUpArrow[3] = {};
    QToolButton* rotDownArrow[3] = {};
    QLabel* transUnits[3] = {};
    QLabel* rotUnits[3] = {};
    QGroupBox* stepSizeGroupBox = nullptr;
    QLineEdit* stepSizeTextField = nullptr;
    QLabel* stepSizeUnits = nullptr;
    QCheckBox* autoCheckBox = nullptr;
    QGroupBox* buttonGroup4 = nullptr;
    QRadioButton* firstRadioButton = nullptr;
    QRadioButton* viewpointRadioButton = nullptr;
    QRadioButton* worldviewRadioButton = nullptr;
    QRadioButton* rotationRadioButton = nullptr;
    QLabel* lockedLabel = nullptr;
    QPushButton* buttonCopy = nullptr;
    QPushButton* buttonApply = nullptr;
    QPushButton* buttonReset = nullptr;
    QPushButton* buttonClose = nullptr;

private:
    void buildWidgets();
    void connectWidgets();
    void placeInFrame();
    void radioButtonChecked(QRadioButton* checked);
};

// The text of a feet-and-inch length: "5' 3-7/16\"", "2'", "-8/16\"";
// sixteenths are not reduced. Zero is "0\"".
std::string formatFeetInch(bool positive, long long feet, int inches, int sixteenths);
