// The command thunks of the 3D views and the runners of their interactive
// operations.
#include "view3d/ThreeDrawCommands.h"

#include "view3d/FitFromCloudCommands.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSurvey.h"
#include "view3d/ToolActions.h"

#include "dialogs/SubSamplePopUp.h"
#include "math/Strings.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/NestedLoop.h"

#include <QDir>
#include <QTemporaryFile>

#include <string>

namespace {

// Carries menu commands over to the view that currentThreeDraw points to. Single-step commands
// call the view directly after a null test, while interactive ones go through runOnCurrentView,
// which prepares the view, runs one of its member functions, refreshes and decides whether to go
// round again. Commands tied to a toggle action release it once the work has returned. File
// commands first check which kind of view is current, then hand the path to the view, its scan or
// its scene tree. Between calls only the message title and the bubble window hooks are kept here;
// the current view and the two stop flags are globals shared with other code.
std::string commandTitle;
ActiveBubbleCapture bubbleCapture;

// Without an installed message function the answer is 0. threeDrawSaveXYZim depends on this value:
// with one partial, 0 is not the 1 that saves the partial alone, so the whole image is written;
// with several, 0 cancels the save.
int showViewMessage(const char* text, int kind)
{
    threeDrawClass_c::MessageFunction function = threeDrawClass_c::getThreeDrawMessageFunction();
    return function ? function(text, kind) : 0;
}

// These three pick rows 0, 1 and 39 of statusMessageTable by position, so reordering that table
// changes which text is shown here.
const char* noThreeDView() { return statusMessageTable[0].text; }
const char* noTwoDWindow() { return statusMessageTable[1].text; }
const char* standaloneScan() { return statusMessageTable[39].text; }

// Operations whose interactive part is not in this program yet: the command
// says so on the status line instead of appearing to run.
void operationNotAvailable(const char* what)
{
    if (currentThreeDraw)
        showNotAvailable(what);
}

// The fit of the current view's active cloud to one object type.
void fitFromActiveCloud(void (FitFromCloudCommands::*fit)())
{
    // The parentheses around the member selection are required, because a function call binds
    // tighter than the .* operator.
    if (currentThreeDraw)
        (currentThreeDraw->getFitCommands().*fit)();
}

} // namespace

void setViewCommandTitle(const std::string& title) { commandTitle = title; }

// ---- runners ----

void runOnCurrentView(bool repeat, bool catchAll, const std::function<int(threeDrawClass_c&)>& operation)
{
    if (!currentThreeDraw)
        return;
    // Both flags are cleared once per command, before the first run. A stop left over from an
    // earlier command would otherwise end a repeating command after a single run.
    modalStopPressed = false;
    oglStopPressed = false;
    const auto loop = [&] {
        for (;;) {
            // The view is read afresh on each round and remembered, so that the end of the round
            // can tell whether another one became current. A null here is the normal way out when
            // the last view has gone.
            threeDrawClass_c* view = currentThreeDraw;
            if (!view)
                return;
            // Once the program is quitting every wait of the operation
            // returns at once: another run would follow it at once, for ever.
            const unsigned long quitEndings = NestedLoop::loopsEndedByQuit();
            {
                // The view stays while the operation waits in its nested
                // loops; dismissing it meanwhile ends the operation first.
                ViewOperationGuard guard(view);
                // Preparation happens inside the guard's scope, so the view is already protected
                // when it starts.
                view->prepareOperation();
                // The operation's int answer is dropped. Only the quit count, the current view,
                // the repeat flag and the stop flags decide whether there is another run.
                operation(*view);
            }
            // The guard has been released by now and the view it held may be gone, so the global
            // is read again instead of using the local pointer. From here on the local pointer may
            // only be compared, not dereferenced.
            if (currentThreeDraw)
                currentThreeDraw->refreshAfterOperation();
            // The count is compared with the value taken before the run, so only a quit that ended
            // a loop during this round stops the command. It must come before both continue
            // statements, or a quitting program could keep starting new runs.
            if (NestedLoop::loopsEndedByQuit() != quitEndings)
                return;
            // This is tested before the repeat and stop flags, so a change of view gives another
            // run even to a command that does not repeat. Example: repeat is false and the user
            // clicks from view A into view B; the operation runs in A, then once in B, and
            // returns. If no view is left, the next round finds null and returns.
            if (currentThreeDraw != view)
                continue; // another view became current: carry on there
            if (repeat && !modalStopPressed && !oglStopPressed)
                continue;
            return;
        }
    };
    // Here an exception passes straight on to the caller. Unwinding still destroys the guard, but
    // the refresh of that round is skipped.
    if (!catchAll) {
        loop();
        return;
    }
    // The try block surrounds the whole loop and not a single round, so a failure also ends the
    // repetition.
    try {
        loop();
    } catch (...) {
        // The title is read at the moment of failure, so it is blank if setViewCommandTitle has
        // not been called before.
        showViewMessage(
            formatMessage("Unknown error, please save your work and restart %s", commandTitle.c_str()), MessageError);
    }
}

void runViewOperation(bool repeat, ViewOperation op)
{
    // The member pointer is captured by value and called on whichever view the loop passes in,
    // which lets the same operation carry on in another view.
    runOnCurrentView(repeat, true, [op](threeDrawClass_c& v) { return (v.*op)(); });
}

void runViewOperationNoCatch(bool repeat, ViewOperation op)
{
    runOnCurrentView(repeat, false, [op](threeDrawClass_c& v) { return (v.*op)(); });
}

void runViewOperationInt(bool repeat, ViewOperationInt op, int a)
{
    runOnCurrentView(repeat, true, [op, a](threeDrawClass_c& v) { return (v.*op)(a); });
}

// Forwards unchanged, so this one reports and swallows exceptions too.
void runViewOperationInt2(bool repeat, ViewOperationInt op, int a) { runViewOperationInt(repeat, op, a); }

void runViewOperationIntNoCatch(bool repeat, ViewOperationInt op, int a)
{
    runOnCurrentView(repeat, false, [op, a](threeDrawClass_c& v) { return (v.*op)(a); });
}

void runViewOperationIntText(bool repeat, ViewOperationIntText op, int a, const char* text)
{
    // Only the pointer to the text is captured, so the characters must stay valid until the runner
    // returns, repeats included. The callers here pass string literals.
    runOnCurrentView(repeat, true, [op, a, text](threeDrawClass_c& v) { return (v.*op)(a, text); });
}

void runViewOperationIntInt(bool repeat, ViewOperationIntInt op, int a, int b)
{
    runOnCurrentView(repeat, true, [op, a, b](threeDrawClass_c& v) { return (v.*op)(a, b); });
}

// ---- navigation and tools ----

void threeDrawToolsFlyingSelectRotation()
{
    if (currentThreeDraw)
        currentThreeDraw->armClickToCentre();
}

void threeDrawToolsFlyingRotation()
{
    if (currentThreeDraw)
        currentThreeDraw->setFlyingMode(2);
}

void threeDrawToolsFlyingTranslation()
{
    if (currentThreeDraw)
        currentThreeDraw->setFlyingMode(1);
}

void threeDrawToolsFlyingViewpointRotation(bool on)
{
    if (currentThreeDraw)
        currentThreeDraw->setViewpointRotation(on);
}

// The struct is copied. Installing a default-constructed one clears both hooks, after which
// threeDrawToolsCaptureCloudInside reports the capture as not available.
void setActiveBubbleCapture(const ActiveBubbleCapture& capture) { bubbleCapture = capture; }
// Refers to the stored copy itself, so a later setActiveBubbleCapture shows through a reference
// that is still held.
const ActiveBubbleCapture& activeBubbleCapture() { return bubbleCapture; }

void threeDrawToolsCaptureCloudInside()
{
    // Both hooks are needed: the first finds the scan's view for the checks, the second does the
    // capture.
    if (!bubbleCapture.scanViewOfActive || !bubbleCapture.captureInActive) {
        operationNotAvailable("Capturing a cloud in the bubble view");
        return;
    }
    // Without an active bubble window the current view answers for the
    // scan: one opened on its own refuses the command all the same.
    threeDrawClass_c* view = bubbleCapture.scanViewOfActive();
    // The fallback view serves only the single-scan check below. The capture itself asks the hook
    // again, so without an active bubble window an ordinary current view passes the check and the
    // command ends without a message.
    if (!view)
        view = currentThreeDraw;
    if (!view)
        return;
    if (view->isSingleScanView()) {
        showViewMessage(standaloneScan(), MessageError);
        return;
    }
    // The capture switches the tool action off when it is done.
    if (bubbleCapture.scanViewOfActive())
        bubbleCapture.captureInActive();
}

void threeDrawToolsCaptureCloudInside3()
{
    if (!currentThreeDraw)
        return;
    // A view opened on a single scan is refused before its mode or lasso is touched.
    if (currentThreeDraw->isSingleScanView()) {
        showViewMessage(standaloneScan(), MessageError);
        return;
    }
    // The mode is set first and the old lasso vertices are dropped afterwards, so the new outline
    // starts empty.
    currentThreeDraw->setFlyingMode(256);
    currentThreeDraw->clearLassoVertices();
}

void threeDrawToolsCaptureCloudOutside()
{
    if (!currentThreeDraw)
        return;
    // Leaves the view in the same mode as threeDrawToolsCaptureCloudInside3, but accepts
    // single-scan views as well.
    currentThreeDraw->setFlyingMode(256);
    currentThreeDraw->clearLassoVertices();
}

void threeDrawToolsPointsDataOpsDataThinning()
{
    if (currentThreeDraw)
        thinActiveNode(*currentThreeDraw);
    // Stands outside the null test so that the toggle comes up again even when there was no view
    // to work on. The other releasing commands follow the same pattern.
    releaseToolsAction(8);
}

void threeDrawToolsScanWindowOpsMaskMixedPixel()
{
    if (currentThreeDraw)
        currentThreeDraw->maskMixedPixels(false);
    releaseToolsAction(9);
}

void threeDrawToolsPointsDataOpsUndelete()
{
    if (currentThreeDraw)
        currentThreeDraw->undeleteVisibleScans();
    releaseToolsAction(14);
}

void threeDrawToolsCancelVolumeClipping()
{
    if (currentThreeDraw)
        currentThreeDraw->cancelVolumeClipping();
}

void threeDrawToolsShowObjectInfo()
{
    if (!currentThreeDraw)
        return;
    // This command runs once without the shared loop, so it needs its own guard to keep the view
    // alive until the function returns. The stop flags are not reset here.
    ViewOperationGuard guard(currentThreeDraw);
    currentThreeDraw->interrogateObject(0);
}

void threeDrawToolsShowPositionalInfo()
{
    if (!currentThreeDraw)
        return;
    ViewOperationGuard guard(currentThreeDraw);
    currentThreeDraw->measurePoints3D();
}

void threeDrawToolsFlyingZoomToPoint() { runViewOperationNoCatch(false, &threeDrawClass_c::flyToPickedPoint); }

void threeDrawToolsMeasure2()
{
    // addTieIn is called on a threeDrawMulti_c, so the view comes from currentMultiView and the
    // command does nothing when that is null.
    threeDrawMulti_c* view = currentMultiView();
    if (!view)
        return;
    // The point-entry dialog picks in the view: it may be closed meanwhile.
    ViewOperationGuard guard(view);
    view->addTieIn(0);
}

void threeDrawViewModellingControl()
{
    if (currentThreeDraw)
        currentThreeDraw->showModellingControl(1);
}

void threeDrawEditUndo()
{
    if (currentThreeDraw)
        currentThreeDraw->undoLastOperation();
}

void threeDrawEditRedo()
{
    if (currentThreeDraw)
        currentThreeDraw->redo();
}

int threeDrawApplyToEntities(const std::function<int(ThreeDEntity*)>& callback)
{
    RotVkNode* base = currentThreeDraw ? currentThreeDraw->getBaseNode() : nullptr;
    // An empty callback is caught here because calling an empty std::function throws. With no
    // view, no base node or no callback the sum is 0.
    return base && callback ? base->traverseTreeSum(callback, 1) : 0;
}

// ---- fitting ----

void threeDrawModelPlanesFitPlaneToCloud(int)
{
    // The int argument is ignored by all the cloud fits. Each makes one attempt on the current
    // view and then releases its own action number.
    fitFromActiveCloud(&FitFromCloudCommands::fitPlaneFromCloud);
    releaseFitObjectAction(1);
}

void threeDrawModelPipesFitBendToCloud(int)
{
    fitFromActiveCloud(&FitFromCloudCommands::fitBendFromCloud);
    releaseFitObjectAction(3);
}

void threeDrawModelPipesFitDishedEndToCloud(int)
{
    fitFromActiveCloud(&FitFromCloudCommands::fitDishedEndFromCloud);
    releaseFitObjectAction(4);
}

void threeDrawModelPipesFitFlangeToCloud(int)
{
    fitFromActiveCloud(&FitFromCloudCommands::fitFlangeFromCloud);
    releaseFitObjectAction(5);
}

void threeDrawModelOtherFitConeToCloud(int)
{
    fitFromActiveCloud(&FitFromCloudCommands::fitConeFromCloud);
    releaseFitObjectAction(6);
}

void threeDrawModelOtherFitMeshToCloud(int)
{
    fitFromActiveCloud(&FitFromCloudCommands::fitDMeshFromCloud);
    releaseFitObjectAction(7);
}

void threeDrawModelOtherFitSphereToCloud(int)
{
    fitFromActiveCloud(&FitFromCloudCommands::fitSphereFromCloud);
    releaseFitObjectAction(8);
}

void threeDrawModelPlanesRefitPlaneConstrained(bool)
{
    // The bool is ignored, so a constrained refit does not repeat. The first argument selects the
    // object type: 9 here and 7 for pipes, the same 7 that accompanies the word Pipe in
    // threeDrawModelPipesExtendPipe.
    if (currentThreeDraw)
        currentThreeDraw->refitConstrained(9, 0);
    releaseFitObjectAction(9);
}

void threeDrawModelPipesRefitPipeConstrained(bool)
{
    if (currentThreeDraw)
        currentThreeDraw->refitConstrained(7, 0);
    releaseFitObjectAction(10);
}

void threeDrawModelStandardFittingsSquares()
{
    // The section commands differ only in the profile code and the action released, and the two
    // numberings are unrelated: 14 releases action 2, 31 releases 3 and 13 releases 6. Change one
    // without disturbing the other.
    if (currentThreeDraw)
        currentThreeDraw->fitSection(nullptr, 14);
    releaseFitStandardAction(2);
}

void threeDrawModelStandardFittingsIBeams()
{
    if (currentThreeDraw)
        currentThreeDraw->fitSection(nullptr, 31);
    releaseFitStandardAction(3);
}

void threeDrawModelStandardFittingsCBeams()
{
    if (currentThreeDraw)
        currentThreeDraw->fitSection(nullptr, 33);
    releaseFitStandardAction(4);
}

void threeDrawModelStandardFittingsLBeams()
{
    if (currentThreeDraw)
        currentThreeDraw->fitSection(nullptr, 34);
    releaseFitStandardAction(5);
}

void threeDrawModelStandardFittingsTBeams()
{
    if (currentThreeDraw)
        currentThreeDraw->fitSection(nullptr, 13);
    releaseFitStandardAction(6);
}

void threeDrawModelStandardFittingsSpheres()
{
    // Spheres have no profile, so they go through refitConstrained instead of fitSection, with 1
    // as second argument where the plane and pipe refits pass 0.
    if (currentThreeDraw)
        currentThreeDraw->refitConstrained(4, 1);
    releaseFitStandardAction(7);
}

void threeDrawModelOtherUserDefinedProfiles()
{
    if (currentThreeDraw)
        currentThreeDraw->fitSection(nullptr, 15);
    releaseFitStandardAction(8);
}

// ---- planes ----

void threeDrawModelPlanesAddVertex(bool repeat)
{
    // The runner returns only when the last repetition is over, so the toggle stays down for the
    // whole interaction. Since this runner swallows exceptions, the release below is reached after
    // a failed operation too.
    runViewOperation(repeat, &threeDrawClass_c::addVertex);
    releasePlaneOperationAction(1);
}

void threeDrawModelPlanesMoveVertex(bool repeat)
{
    runViewOperation(repeat, &threeDrawClass_c::moveVertex);
    releasePlaneOperationAction(2);
}

void threeDrawModelPlanesProjectVertex(bool repeat)
{
    runViewOperation(repeat, &threeDrawClass_c::projectVertex);
    releasePlaneOperationAction(3);
}

void threeDrawModelPlanesRedefineAllVertices(bool repeat)
{
    runViewOperation(repeat, &threeDrawClass_c::redefinePlaneVertices);
    releasePlaneOperationAction(4);
}

void threeDrawModelPlanesDeleteVertex(bool repeat)
{
    runViewOperation(repeat, &threeDrawClass_c::deleteVertex);
    releasePlaneOperationAction(5);
}

void threeDrawModelPlanesCutHole(bool repeat)
{
    runViewOperation(repeat, &threeDrawClass_c::cutHoleInPlane);
    releasePlaneOperationAction(6);
}

void threeDrawModelPlanesSweepPlane(bool)
{
    // Nothing is changed in the model, but the action is still released so that the toggle does
    // not stay down.
    operationNotAvailable("Sweeping a plane");
    releasePlaneOperationAction(7);
}

void threeDrawModelPlanesIntersect2Planes(bool repeat)
{
    runViewOperation(repeat, &threeDrawClass_c::intersectTwoPlanes);
    releasePlaneOperationAction(8);
}

void threeDrawModelPlanesIntersect3(bool repeat, bool concave)
{
    // The corner is passed on as a number: concave true gives 9, false gives 10.
    runViewOperationInt2(repeat, &threeDrawClass_c::intersectThreePlanes, concave ? 9 : 10);
    // Both corner actions are released whichever one started the command.
    releasePlaneOperationAction(9);
    releasePlaneOperationAction(10);
}

void threeDrawModelPlanesDefineGround()
{
    runViewOperationNoCatch(false, &threeDrawClass_c::defineGroundPlane);
    releasePlaneOperationAction(11);
}

// ---- pipes ----

void threeDrawModelPipesExtendPipe(bool repeat)
{
    runViewOperationIntText(repeat, &threeDrawClass_c::moveObjectEnd, 7, "Pipe");
}

void threeDrawModelPipesHollowPipe(bool repeat)
{
    runViewOperationIntText(repeat, &threeDrawClass_c::hollowObject, 0, "Pipe");
}

void threeDrawModelPipesIntersect(bool repeat) { runViewOperation(repeat, &threeDrawClass_c::intersectPipes); }

void threeDrawModelPipesPatchDished(bool repeat)
{
    // Dished ends and flanges share one view operation, told apart by the code: 2 here, 5 for the
    // flange.
    runViewOperationIntNoCatch(repeat, &threeDrawClass_c::fitDishedEndOrFlange, 2);
}

void threeDrawModelPipesPatchFlange(bool repeat)
{
    runViewOperationIntNoCatch(repeat, &threeDrawClass_c::fitDishedEndOrFlange, 5);
}

void threeDrawModelPipesPatchValve(bool repeat, int kind)
{
    runViewOperationInt(repeat, &threeDrawClass_c::patchValve, kind);
}

void threeDrawModelPipesPatchFitting(bool, int) { operationNotAvailable("Patching a fitting between two pipes"); }

void threeDrawModelPipesCutPipe(bool repeat) { runViewOperation(repeat, &threeDrawClass_c::cutObject); }

void threeDrawUnimplementedOperation(bool) { operationNotAvailable("This operation"); }

// ---- points, sections and deletion ----

void threeDrawModelSurveyBallsPlaceManually(bool repeat, bool byTypedPosition)
{
    // One operation serves both ways of placing a point: 1 asks for a typed position, 0 for the
    // manual one.
    runViewOperationInt2(repeat, &threeDrawClass_c::createPoint, byTypedPosition ? 1 : 0);
    releasePointOperationAction(1);
}

void threeDrawModelSurveyBallsPlaceIntersection(bool repeat)
{
    runViewOperation(repeat, &threeDrawClass_c::intersectPlanesWithGround);
    releasePointOperationAction(2);
}

void threeDrawEditExtendManually(bool repeat)
{
    runViewOperationIntText(repeat, &threeDrawClass_c::extendObject, 0, "pipe/section");
    releaseSectionOperationAction(1);
}

void threeDrawEditExtendToPlane(bool repeat)
{
    runViewOperationIntText(repeat, &threeDrawClass_c::extendToPlane, 0, "pipe/section");
    releaseSectionOperationAction(2);
}

void threeDrawEditDeleteObject(int kind)
{
    // Deletion is run without repeat and with a fixed second argument of 1. The kind is passed on
    // unchanged, even when the table below has no entry for it.
    runViewOperationIntInt(false, &threeDrawClass_c::deleteObject, kind, 1);
    // Object kind -> its delete action; other kinds release nothing.
    static const int releaseByKind[][2] = {
        { 0, 11 }, { 2, 4 }, { 3, 6 }, { 4, 7 }, { 5, 5 }, { 6, 3 }, { 7, 2 }, { 8, 9 }, { 9, 1 }, { 23, 10 }, { 24, 8 },
    };
    // Kind 7 meets the pair { 7, 2 } and releases action 2, while kind 1 has no pair and releases
    // nothing. No kind appears twice, so at most one action is released.
    for (const auto& entry : releaseByKind)
        if (entry[0] == kind)
            releaseDeleteAction(entry[1]);
}

// ---- file thunks ----

void threeDrawExportStlVrml(const std::string& path, int)
{
    if (!currentThreeDraw) {
        showViewMessage(noThreeDView(), MessageError);
        return;
    }
    // The path is only named in the message and no file is opened. The int argument plays no part.
    showStatusMessage(formatMessage("Nothing was written to %s: this export is not available.", path.c_str()));
}

void threeDrawExportIgrip(const std::string& path)
{
    // A single-scan view counts as no 3D view for this export and gets the same message.
    if (!currentThreeDraw || currentThreeDraw->isSingleScanView()) {
        showViewMessage(noThreeDView(), MessageError);
        return;
    }
    showStatusMessage(formatMessage("Nothing was written to %s: this export is not available.", path.c_str()));
}

void threeDrawSaveAscii(const std::string& path)
{
    if (currentThreeDraw)
        currentThreeDraw->exportActiveCloudsAscii(path);
}

void threeDrawSimpleSave(const std::string& path)
{
    if (currentThreeDraw)
        currentThreeDraw->exportScanImage(path);
}

void threeDrawExportPtx(const std::string& path)
{
    if (!currentThreeDraw)
        return;
    // Checked before the dialog opens, so the user is not asked for a sampling value when there is
    // nothing to export.
    if (currentThreeDraw->scansToExport(true) == 0) {
        showViewMessage(threeDrawClass_c::noScanToExportText, MessageError);
        return;
    }
    SubSamplePopUp subSample(nullptr, nullptr, true);
    // Cancel writes nothing: the file named is neither made nor touched.
    if (!subSample.run())
        return;
    // The global is read again after the dialog, because the view that was current before may have
    // been replaced or closed while it was open. The export goes to the view that is current now,
    // or is dropped if there is none.
    if (threeDrawClass_c* view = currentThreeDraw)
        view->exportScansPtx(path, subSample.getValue());
}

void threeDrawExportModelInfo(const std::string& path)
{
    if (!currentThreeDraw) {
        showViewMessage(noThreeDView(), MessageError);
        return;
    }
    if (currentThreeDraw->isSingleScanView())
        return;
    RotVkNode* root = currentThreeDraw->getBaseNode();
    if (!root)
        return;
    // The extension chooses the report, ignoring case: site.OVR gives the model report, site.txt
    // the target report.
    if (!endsWithNoCase(path, ".ovr")) {
        root->writeTargetReport(path);
        return;
    }
    std::string name = path;
    root->exportModelReport(name, true);
}

void threeDrawExportModelReport()
{
    if (!currentThreeDraw || currentThreeDraw->isSingleScanView())
        return;
    if (RotVkNode* root = currentThreeDraw->getBaseNode()) {
        // Passes a blank name and false where threeDrawExportModelInfo passes the chosen path and
        // true. Without a suitable view this command stays silent.
        std::string name;
        root->exportModelReport(name, false);
    }
}

void threeDrawExportTargetReport()
{
    if (!currentThreeDraw || currentThreeDraw->isSingleScanView())
        return;
    if (RotVkNode* root = currentThreeDraw->getBaseNode())
        root->writeTargetReport(std::string());
}

namespace {

// The scanner scan of the current view when it is a single-scan view.
ScannerScan* standaloneScannerScan()
{
    // Null covers three cases: no view, a view that is not single-scan, and a single-scan view
    // without a scanner scan. The callers answer all of them with the same message and do not
    // delete the scan they get.
    if (!currentThreeDraw || !currentThreeDraw->isSingleScanView())
        return nullptr;
    return currentThreeDraw->getOwnScannerScan();
}

} // namespace

void threeDrawExportScanPicture(const std::string& path)
{
    ScannerScan* scan = standaloneScannerScan();
    if (!scan) {
        showViewMessage(noTwoDWindow(), MessageError);
        return;
    }
    scan->exportPicture(path);
}

void threeDrawExportTargetCalibration(const std::string& path)
{
    ScannerScan* scan = standaloneScannerScan();
    if (!scan) {
        showViewMessage(noTwoDWindow(), MessageError);
        return;
    }
    scan->saveTargets(path);
}

void threeDrawImportTargetCalibration(const std::string& path)
{
    ScannerScan* scan = standaloneScannerScan();
    if (!scan) {
        showViewMessage(noTwoDWindow(), MessageError);
        return;
    }
    scan->readTargetFile(path, 0);
}

void threeDrawSaveXYZim(const std::string& path)
{
    // This needs the view's XYZim scan, so it cannot use standaloneScannerScan, but it applies the
    // same single-scan condition.
    XYZimScan* scan = currentThreeDraw && currentThreeDraw->isSingleScanView() ? currentThreeDraw->getOwnXYZimScan()
                                                                               : nullptr;
    if (!scan) {
        showViewMessage(noTwoDWindow(), MessageError);
        return;
    }
    // The partials of the image are the ones its 2D window selected.
    const int partials = scan->getNumPartials();
    if (partials == 1) {
        // Only the answer 1 saves the partial by itself; any other answer falls through to writing
        // the whole image at the end.
        if (showViewMessage("A Partial is selected.\nDo you wish to save just this Partial?", MessageWarningYesNo)
            == 1) {
            // A local image takes the cut-out, so the scan shown in the view keeps its full
            // contents. It is destroyed when this block ends.
            XYZimScan partial;
            partial.makeSubImage(*scan);
            // If memory ran out while the cut-out was made, nothing is written, so an incomplete
            // image does not end up under the chosen name.
            if (partial.getStatus() != ScanNoMemory)
                partial.writeXYZimFile(path);
            // Returns whether or not the partial was written; the whole image is never saved in
            // its place.
            return;
        }
    } else if (partials > 1) {
        // Several partials cannot be saved separately here, so the question is only whether to
        // write everything. The answer 0 leaves the file alone.
        if (showViewMessage(
                "More than one Partial has been selected.\nYou may save the whole image", MessageWarningYesNo)
            == 0)
            return;
    }
    // Reached with no partial selected, with one whose separate saving was declined, or with
    // several after the user agreed to the whole image.
    scan->writeXYZimFile(path);
}

std::string threeDrawExportTestPicture()
{
    // A file of this user's own temporary folder, never a fixed shared name
    // another user could have planted or could read.
    QTemporaryFile file(QDir::tempPath() + "/orvNT-picture-XXXXXX.png");
    // By default the QTemporaryFile destructor deletes the file, which would happen before the
    // caller could read it. With this off, removing the file is up to the caller.
    file.setAutoRemove(false);
    // Opening creates the file and replaces the XXXXXX in the template with a unique part, so the
    // name must be read after this.
    if (!file.open())
        return {};
    const std::string path = file.fileName().toStdString();
    // Closed before the export, which works from the name and not from this handle.
    file.close();
    threeDrawExportScanPicture(path);
    // The name shows that a file was created, not that a picture was written: the export above
    // reports a missing scan by message and returns nothing.
    return path;
}
