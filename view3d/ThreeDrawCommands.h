#pragma once
// The command entry points of the 3D views: small free functions that the
// command object calls for the menu commands (the thunks), and the runners
// that carry an interactive operation out on the current view.
//
// A runner repeats its operation while the command's repeat flag is set,
// neither modal stop flag was raised and the program is not quitting (a
// quit ends every wait of the operation at once); it follows
// currentThreeDraw, so a click into another view during the operation makes
// the next run happen there. The view is kept alive while the operation runs (a view dismissed
// meanwhile ends the operation and goes once it has returned). The catching
// runners turn any exception into the message "Unknown error, please save
// your work and restart <title>".
//
// The thunks act on currentThreeDraw and do nothing without one (or say
// "No active 3D Modelling Window selected!" where the command writes a
// file); the toggle action of the command is released either way.
//
// GUI thread only.

#include "services/NotAvailable.h"

#include <functional>
#include <string>

class ThreeDEntity;
class threeDrawClass_c;

// ---- runners ----
using ViewOperation = int (threeDrawClass_c::*)();
using ViewOperationInt = int (threeDrawClass_c::*)(int);
using ViewOperationIntText = int (threeDrawClass_c::*)(int, const char*);
using ViewOperationIntInt = int (threeDrawClass_c::*)(int, int);

// The loop every runner shares: operation is called with the view it runs
// on; catchAll decides whether an escaping exception is reported and
// swallowed or passed on.
void runOnCurrentView(bool repeat, bool catchAll, const std::function<int(threeDrawClass_c&)>& operation);

void runViewOperation(bool repeat, ViewOperation op);
void runViewOperationNoCatch(bool repeat, ViewOperation op);
void runViewOperationInt(bool repeat, ViewOperationInt op, int a);
void runViewOperationInt2(bool repeat, ViewOperationInt op, int a);
void runViewOperationIntNoCatch(bool repeat, ViewOperationInt op, int a);
void runViewOperationIntText(bool repeat, ViewOperationIntText op, int a, const char* text);
void runViewOperationIntInt(bool repeat, ViewOperationIntInt op, int a, int b);

// The title named by the failure message; start-up sets the program's.
void setViewCommandTitle(const std::string& title);

// The active bubble window as "Capture Cloud Inside" needs it: the 3D view
// of its scan (null when no bubble window is active) and its cloud capture.
// The bubble views sit above this library; the composition root installs
// them, and null removes them.
struct ActiveBubbleCapture {
    threeDrawClass_c* (*scanViewOfActive)() = nullptr;
    void (*captureInActive)() = nullptr;
};
void setActiveBubbleCapture(const ActiveBubbleCapture& capture);
const ActiveBubbleCapture& activeBubbleCapture();

// ---- navigation and tool thunks ----
void threeDrawToolsFlyingSelectRotation();
void threeDrawToolsFlyingRotation();
void threeDrawToolsFlyingTranslation();
void threeDrawToolsFlyingViewpointRotation(bool on);
void threeDrawToolsCaptureCloudInside();
void threeDrawToolsCaptureCloudInside3();
void threeDrawToolsCaptureCloudOutside();
void threeDrawToolsPointsDataOpsDataThinning();
void threeDrawToolsScanWindowOpsMaskMixedPixel();
void threeDrawToolsPointsDataOpsUndelete();
void threeDrawToolsCancelVolumeClipping();
void threeDrawToolsShowObjectInfo();
void threeDrawToolsShowPositionalInfo();
void threeDrawToolsFlyingZoomToPoint();
void threeDrawToolsMeasure2();
void threeDrawViewModellingControl();
void threeDrawEditUndo();
void threeDrawEditRedo();
// Applies callback to every model object of the scene tree of the current
// view (each node's top-level objects); the sum of the answers, 0 without a
// view.
int threeDrawApplyToEntities(const std::function<int(ThreeDEntity*)>& callback);

// ---- fitting thunks ----
void threeDrawModelPlanesFitPlaneToCloud(int flag);
void threeDrawModelPipesFitBendToCloud(int flag);
void threeDrawModelPipesFitDishedEndToCloud(int flag);
void threeDrawModelPipesFitFlangeToCloud(int flag);
void threeDrawModelOtherFitConeToCloud(int flag);
void threeDrawModelOtherFitMeshToCloud(int flag);
void threeDrawModelOtherFitSphereToCloud(int flag);
void threeDrawModelPlanesRefitPlaneConstrained(bool repeat);
void threeDrawModelPipesRefitPipeConstrained(bool repeat);
void threeDrawModelStandardFittingsSquares();
void threeDrawModelStandardFittingsIBeams();
void threeDrawModelStandardFittingsCBeams();
void threeDrawModelStandardFittingsLBeams();
void threeDrawModelStandardFittingsTBeams();
void threeDrawModelStandardFittingsSpheres();
void threeDrawModelOtherUserDefinedProfiles();

// ---- plane thunks ----
void threeDrawModelPlanesAddVertex(bool repeat);
void threeDrawModelPlanesMoveVertex(bool repeat);
void threeDrawModelPlanesProjectVertex(bool repeat);
void threeDrawModelPlanesRedefineAllVertices(bool repeat);
void threeDrawModelPlanesDeleteVertex(bool repeat);
void threeDrawModelPlanesCutHole(bool repeat);
void threeDrawModelPlanesSweepPlane(bool repeat);
void threeDrawModelPlanesIntersect2Planes(bool repeat);
// concave: true for the concave corner, false for the convex one.
void threeDrawModelPlanesIntersect3(bool repeat, bool concave);
void threeDrawModelPlanesDefineGround();

// ---- pipe thunks ----
void threeDrawModelPipesExtendPipe(bool repeat);
void threeDrawModelPipesHollowPipe(bool repeat);
void threeDrawModelPipesIntersect(bool repeat);
void threeDrawModelPipesPatchDished(bool repeat);
void threeDrawModelPipesPatchFlange(bool repeat);
void threeDrawModelPipesPatchValve(bool repeat, int kind);
void threeDrawModelPipesPatchFitting(bool repeat, int kind);
void threeDrawModelPipesCutPipe(bool repeat);
void threeDrawUnimplementedOperation(bool repeat);

// ---- points, sections and deletion ----
void threeDrawModelSurveyBallsPlaceManually(bool repeat, bool byTypedPosition);
void threeDrawModelSurveyBallsPlaceIntersection(bool repeat);
void threeDrawEditExtendManually(bool repeat);
void threeDrawEditExtendToPlane(bool repeat);
// kind: an object type code, 0 for any object.
void threeDrawEditDeleteObject(int kind);

// ---- file thunks (path: the file chosen in the dialog) ----
void threeDrawExportStlVrml(const std::string& path, int kind);
void threeDrawExportIgrip(const std::string& path);
void threeDrawSaveAscii(const std::string& path);
void threeDrawSimpleSave(const std::string& path);
void threeDrawExportPtx(const std::string& path);
void threeDrawExportModelInfo(const std::string& path);
void threeDrawExportModelReport();
void threeDrawExportTargetReport();
void threeDrawExportScanPicture(const std::string& path);
void threeDrawExportTargetCalibration(const std::string& path);
void threeDrawImportTargetCalibration(const std::string& path);
void threeDrawSaveXYZim(const std::string& path);
// The scan picture of the current view into a fresh file of the user's
// temporary folder; the file's name, empty when none could be made.
std::string threeDrawExportTestPicture();
