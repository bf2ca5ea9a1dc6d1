#pragma once
// What the 2D window tests share: small XYZim and scanner scans built in
// memory with a known value and 3D point at every pixel, stand-ins for the
// program's hooks that record what a window asks of them, and events sent
// straight to a canvas.

#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "support/WaitFor.h"
#include "view2d/TwoDWindowHooks.h"

#include <QEvent>
#include <QPoint>

#include <memory>
#include <string>
#include <vector>

class QWidget;
class scroll_c;

namespace canvastest {

// Intensity, range (millimetres) and 3D point of pixel (column, row) of the
// test scans.
int intensityAt(int column, int row);
int rangeAt(int column, int row);
Vector3f pointAt(int column, int row);

// An XYZim scan of columns x rows with all three layers, its display levels
// computed.
std::unique_ptr<XYZimScan> makeXyzimScan(int columns, int rows);

// A scanner scan of columns x rows held in memory: intensity and range line
// stores from the functions above, every pixel's point pointAt, a combined
// mask keeping every pixel, and a pose when given one.
class MemoryScannerScan : public ScannerScan {
public:
    MemoryScannerScan(int columns, int rows);
    bool syntheticPoint(float column, float row, Vector3f& out);
    void setPose(const Vector3d& position, const Vector3d& orientation);
};

// Sends a mouse event to the canvas's viewport at a viewport position.
void sendMouse(scroll_c& canvas, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
               Qt::MouseButtons buttons);
// A drag with the left button from one viewport position to another.
void dragLeft(scroll_c& canvas, const QPoint& from, const QPoint& to);
void sendKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             QEvent::Type type = QEvent::KeyPress);
// Runs the queued calls and deletions that windows leave behind, as a test
// clears up; a test waits for what it expects with orvtest::waitFor.
void settle();

} // namespace canvastest

// Records what the 2D windows ask of the main window, the bubble views and
// the 3D views.
class RecordingTwoDHooks : public TwoDWindowHooks {
public:
    void enableImageWindowActions(bool enable, bool multiScanView) override;
    void enableSaveScanAction(bool enable) override { saveScanEnabled = enable; }
    void deactivateActiveBubbleView() override { ++bubbleDeactivations; }
    // Stands in for a 3D view's pick function: a window hands it the points
    // it prints once a test installs it (twoDrawClass_c::setPickCallback).
    static void pick(void* object, const char* text);

    bool imageActionsEnabled = false;
    bool saveScanEnabled = false;
    int bubbleDeactivations = 0;
    static std::vector<std::string> picks;
    static std::vector<void*> pickObjects;
};

// The 3D view as the scene tree's hooks answer it: installed as the view
// layer, every fake view handle answers with this one view.
class RecordingViewHooks : public SceneViewHooks, public SceneViewLayer {
public:
    SceneViewHooks* viewOf(threeDrawClass_c* handle) override
    {
        converted = handle;
        return this;
    }
    void releaseDisplayList(int) override { }
    bool isSingleScanView() override { return singleScan; }
    void redraw() override { ++redraws; }
    int getBorderColour() const override { return 5; }
    void setViewCentre(const Vector3d& centre) override { viewCentre = centre; }
    int lookAt(const Vector3d& direction, const Vector3d& up) override
    {
        lookDirection = direction;
        lookUp = up;
        return 0;
    }
    void setGlobalEyePosn(const Vector3d& eye) override { eyePosition = eye; }
    void activateThreeDrawClass() override { currentView = converted; }
    bool isMultiModelView() override { return multiScan; }

    bool singleScan = true;
    int redraws = 0;
    Vector3d viewCentre;
    Vector3d lookDirection;
    Vector3d lookUp;
    Vector3d eyePosition;
    threeDrawClass_c* converted = nullptr; // the handle converted last
    threeDrawClass_c* currentView = nullptr;
    bool multiScan = false;
};

// A stand-in 3D view: only its address is used.
threeDrawClass_c* fakeView(int n = 1);
