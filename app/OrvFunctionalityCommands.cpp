// The command handlers of the command object. Most of them hand their
// command to a thunk of the current 3D view (which does nothing without one),
// to the active 2D image window or to a dialog; a few only trace. The
// handlers whose command is a dialog or a box of their own come last.
#include "app/OrvFunctionality.h"
#include "app/WorkingModel.h"

#include "bubble/BubblePickLoop.h"
#include "dialogs/StandardsPromptBox.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "plans/PlanViewPopUp.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/PipeFitting.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ThreeDrawSurvey.h"

#include <QApplication>

#include <string>

// Prints only while mainWindowDebug is set. The parameter list in the line is fixed text, so the
// log shows which handler ran but not the codes it was given. The macro handlers below pass their
// own name as a string made from the macro argument, which keeps the trace in step when one of
// them is renamed.
void OrvFunctionality::traceHandler(const char* name)
{
    if (mainWindowDebug)
        logStream() << "OrvFunctionality::" << name << "(unionType value, int codeB, int codeC, int codeD)"
                    << std::endl;
}

namespace {

// A measuring command: the 2D windows' callback, then the active bubble
// window's command (each does nothing without its window; activating one
// kind of window deactivates the other).
void measuringCommand(void (*twoDCommand)(), void (*bubbleCommand)())
{
    // Both callbacks are called unconditionally, the 2D one first, and neither reports back
    // whether it acted. The pairs are not one to one: toolsMeasure4 and toolsMeasure7 both pass
    // Measure4 and differ only in the bubble command, so over a 2D window the two do the same
    // thing. toolsMeasure2 does not come through here but calls a 3D view thunk.
    twoDCommand();
    bubbleCommand();
}

} // namespace

// A handler whose command does nothing in this version: it traces and says
// so on the status line.
#define ORV_TRACE_ONLY_HANDLER(name)                                                                                   \
    int OrvFunctionality::name(unionType, int, int, int)                                                               \
    {                                                                                                                  \
        traceHandler(#name);                                                                                           \
        reportNotAvailable("OrvFunctionality::" #name);                                                                \
        return 0;                                                                                                      \
    }

// A handler that traces and runs one statement (codeB and codeC in scope).
#define ORV_HANDLER(name, statement)                                                                                   \
    int OrvFunctionality::name(unionType, int codeB, int codeC, int)                                                   \
    {                                                                                                                  \
        traceHandler(#name);                                                                                           \
        (void)codeB;                                                                                                   \
        (void)codeC;                                                                                                   \
        statement;                                                                                                     \
        return 0;                                                                                                      \
    }

// Every handler made by these two macros returns 0, so the result says nothing about whether the
// command had an effect. Where a thunk takes a flag, codeB is reduced to zero or nonzero;
// modelSurveyBallsPlaceManually also reads codeC, so codeB 1 with codeC 2 passes (true, true) and
// codeC 1 passes (true, false). Several handlers share one thunk and differ only in a constant, as
// the valve handlers do with 1 to 8, so a changed constant silently turns one command into
// another. A statement with a comma outside parentheses would be split into extra macro arguments.
ORV_TRACE_ONLY_HANDLER(edit2DOptions)
ORV_TRACE_ONLY_HANDLER(edit3DOptions)
ORV_TRACE_ONLY_HANDLER(viewUserDefinedProfiles)
ORV_TRACE_ONLY_HANDLER(toolsManipulateObjects)
ORV_TRACE_ONLY_HANDLER(modelStructuralFitOptions)
ORV_TRACE_ONLY_HANDLER(optionsWorkspaceClear)
ORV_TRACE_ONLY_HANDLER(optionsWorkspaceRestore)
ORV_TRACE_ONLY_HANDLER(optionsWorkspaceSave)
ORV_TRACE_ONLY_HANDLER(helpWhatsThis)

ORV_HANDLER(editUndo, threeDrawEditUndo())
ORV_HANDLER(editRedo, threeDrawEditRedo())
ORV_HANDLER(editDeleteObject, threeDrawEditDeleteObject(0))
ORV_HANDLER(editDeleteObjectTypeBend, threeDrawEditDeleteObject(6))
ORV_HANDLER(editDeleteObjectTypeCone, threeDrawEditDeleteObject(3))
ORV_HANDLER(editDeleteObjectTypeDished, threeDrawEditDeleteObject(2))
ORV_HANDLER(editDeleteObjectTypeFlange, threeDrawEditDeleteObject(5))
ORV_HANDLER(editDeleteObjectTypePipe, threeDrawEditDeleteObject(7))
ORV_HANDLER(editDeleteObjectTypePlane, threeDrawEditDeleteObject(9))
ORV_HANDLER(editDeleteObjectTypePoint, threeDrawEditDeleteObject(8))
ORV_HANDLER(editDeleteObjectTypeSection, threeDrawEditDeleteObject(23))
ORV_HANDLER(editDeleteObjectTypeSphere, threeDrawEditDeleteObject(4))
ORV_HANDLER(editDeleteObjectTypeMesh, threeDrawEditDeleteObject(24))
ORV_HANDLER(editExtendManually, threeDrawEditExtendManually(codeB != 0))
ORV_HANDLER(editExtendToPlane, threeDrawEditExtendToPlane(codeB != 0))

ORV_HANDLER(viewModellingControl, threeDrawViewModellingControl())

ORV_HANDLER(toolsCaptureCloudInside3, threeDrawToolsCaptureCloudInside3())
ORV_HANDLER(toolsCaptureCloudInside, threeDrawToolsCaptureCloudInside())
ORV_HANDLER(toolsCaptureCloudOutside, threeDrawToolsCaptureCloudOutside())
ORV_HANDLER(toolsFlyingRotation, threeDrawToolsFlyingRotation())
ORV_HANDLER(toolsFlyingTranslation, threeDrawToolsFlyingTranslation())
ORV_HANDLER(toolsFlyingSelectRotation, threeDrawToolsFlyingSelectRotation())
ORV_HANDLER(toolsFlyingViewpointRotation, threeDrawToolsFlyingViewpointRotation(codeB != 0))
ORV_HANDLER(toolsPointsDataOpsDataThinning, threeDrawToolsPointsDataOpsDataThinning())
ORV_HANDLER(toolsPointsDataOpsUndelete, threeDrawToolsPointsDataOpsUndelete())
ORV_HANDLER(toolsScanWindowOpsContrast, setContrastCB())
ORV_HANDLER(toolsScanWindowOpsSegmentApply, segmentationFindBoundariesCB())
ORV_HANDLER(toolsScanWindowOpsSegmentJoin, segmentationJoinRegionsCB())
ORV_HANDLER(toolsScanWindowOpsSegmentPipe, segmentationSelectCylinderCB())
ORV_HANDLER(toolsScanWindowOpsSegmentPlane, segmentationSelectPlaneCB())
ORV_HANDLER(toolsShowObjectInfo, threeDrawToolsShowObjectInfo())
ORV_HANDLER(toolsShowPositionalInfo, threeDrawToolsShowPositionalInfo())
ORV_HANDLER(toolsVolumeClipping, defineClashVolumeOnCurrentView())
ORV_HANDLER(toolsCancelVolumeClipping, threeDrawToolsCancelVolumeClipping())
ORV_HANDLER(toolsCreateSlice, sliceCloudsOnCurrentView())
ORV_HANDLER(toolsGeneratePlanView, planViewPromptBox(!currentThreeDraw || currentThreeDraw->isSingleScanView()))
ORV_HANDLER(toolsFlyingZoomToPoint, threeDrawToolsFlyingZoomToPoint())
ORV_HANDLER(toolsMeasure1, measuringCommand(Measure1, bubbleMeasurePoints))
ORV_HANDLER(toolsMeasure2, threeDrawToolsMeasure2())
ORV_HANDLER(toolsMeasure3, measuringCommand(Measure3, bubbleAddAnnotation))
ORV_HANDLER(toolsMeasure4, measuringCommand(Measure4, bubbleMeasureOnePipe))
ORV_HANDLER(toolsMeasure5, measuringCommand(Measure5, bubbleMeasureTwoPipes))
ORV_HANDLER(toolsMeasure7, measuringCommand(Measure4, bubbleFitStructure))
ORV_HANDLER(toolsMiscSingleTargetReg, importSurvey())

ORV_HANDLER(modelPipesRefitPipeConstrained, threeDrawModelPipesRefitPipeConstrained(codeB != 0))
ORV_HANDLER(modelPipesFitBendToCloud, threeDrawModelPipesFitBendToCloud(0))
ORV_HANDLER(modelPipesFitDishedEndToCloud, threeDrawModelPipesFitDishedEndToCloud(0))
ORV_HANDLER(modelPipesFitFlangeToCloud, threeDrawModelPipesFitFlangeToCloud(0))
ORV_HANDLER(modelPipesExtendPipe, threeDrawModelPipesExtendPipe(codeB != 0))
ORV_HANDLER(modelPipesHollowPipe, threeDrawModelPipesHollowPipe(codeB != 0))
ORV_HANDLER(modelPipesBlend, threeDrawUnimplementedOperation(codeB != 0))
ORV_HANDLER(modelPipesIntersect, threeDrawModelPipesIntersect(codeB != 0))
ORV_HANDLER(modelPipesPatchDished, threeDrawModelPipesPatchDished(codeB != 0))
ORV_HANDLER(modelPipesPatchFlange, threeDrawModelPipesPatchFlange(codeB != 0))
ORV_HANDLER(modelPipesPatchReducer, threeDrawUnimplementedOperation(codeB != 0))
ORV_HANDLER(modelPipesPatchBend, threeDrawUnimplementedOperation(codeB != 0))
ORV_HANDLER(modelPipesHealing, threeDrawUnimplementedOperation(codeB != 0))
ORV_HANDLER(modelPlanesFitPlaneToCloud, threeDrawModelPlanesFitPlaneToCloud(0))
ORV_HANDLER(modelPlanesRefitPlaneConstrained, threeDrawModelPlanesRefitPlaneConstrained(codeB != 0))
ORV_HANDLER(modelPlanesAddVertex, threeDrawModelPlanesAddVertex(codeB != 0))
ORV_HANDLER(modelPlanesMoveVertex, threeDrawModelPlanesMoveVertex(codeB != 0))
ORV_HANDLER(modelPlanesProjectVertex, threeDrawModelPlanesProjectVertex(codeB != 0))
ORV_HANDLER(modelPlanesRedefineAllVertices, threeDrawModelPlanesRedefineAllVertices(codeB != 0))
ORV_HANDLER(modelPlanesDeleteVertex, threeDrawModelPlanesDeleteVertex(codeB != 0))
ORV_HANDLER(modelPlanesCutHole, threeDrawModelPlanesCutHole(codeB != 0))
ORV_HANDLER(modelPlanesSweepPlane, threeDrawModelPlanesSweepPlane(codeB != 0))
ORV_HANDLER(modelPlanesIntersect2Planes, threeDrawModelPlanesIntersect2Planes(codeB != 0))
ORV_HANDLER(modelPlanesIntersect3Concave, threeDrawModelPlanesIntersect3(codeB != 0, true))
ORV_HANDLER(modelPlanesIntersect3Convex, threeDrawModelPlanesIntersect3(codeB != 0, false))
ORV_HANDLER(modelPlanesDefineGround, threeDrawModelPlanesDefineGround())
ORV_HANDLER(modelStandardFittingsPipes, fitStandardPipeInRun())
ORV_HANDLER(modelStandardFittingsSquares, threeDrawModelStandardFittingsSquares())
ORV_HANDLER(modelStandardFittingsIBeams, threeDrawModelStandardFittingsIBeams())
ORV_HANDLER(modelStandardFittingsCBeams, threeDrawModelStandardFittingsCBeams())
ORV_HANDLER(modelStandardFittingsLBeams, threeDrawModelStandardFittingsLBeams())
ORV_HANDLER(modelStandardFittingsTBeams, threeDrawModelStandardFittingsTBeams())
ORV_HANDLER(modelStandardFittingsSpheres, threeDrawModelStandardFittingsSpheres())
ORV_HANDLER(modelSurveyBallsPlaceManually, threeDrawModelSurveyBallsPlaceManually(codeB != 0, codeC == 2))
ORV_HANDLER(modelSurveyBallsPlaceIntersection, threeDrawModelSurveyBallsPlaceIntersection(codeB != 0))
ORV_HANDLER(modelOtherFitConeToCloud, threeDrawModelOtherFitConeToCloud(0))
ORV_HANDLER(modelOtherFitMeshToCloud, threeDrawModelOtherFitMeshToCloud(0))
ORV_HANDLER(modelOtherFitSphereToCloud, threeDrawModelOtherFitSphereToCloud(0))
ORV_HANDLER(modelOtherUserDefinedProfiles, threeDrawModelOtherUserDefinedProfiles())
ORV_HANDLER(modelPipesPatchValve1, threeDrawModelPipesPatchValve(codeB != 0, 1))
ORV_HANDLER(modelPipesPatchValve2, threeDrawModelPipesPatchValve(codeB != 0, 2))
ORV_HANDLER(modelPipesPatchValve3, threeDrawModelPipesPatchValve(codeB != 0, 3))
ORV_HANDLER(modelPipesPatchValve4, threeDrawModelPipesPatchValve(codeB != 0, 4))
ORV_HANDLER(modelPipesPatchValve5, threeDrawModelPipesPatchValve(codeB != 0, 5))
ORV_HANDLER(modelPipesPatchValve6, threeDrawModelPipesPatchValve(codeB != 0, 6))
ORV_HANDLER(modelPipesPatchValve7, threeDrawModelPipesPatchValve(codeB != 0, 7))
ORV_HANDLER(modelPipesPatchValve8, threeDrawModelPipesPatchValve(codeB != 0, 8))
ORV_HANDLER(modelPipesCutPipe, threeDrawModelPipesCutPipe(codeB != 0))
ORV_HANDLER(modelPipesSnapFlangeBackFace, threeDrawUnimplementedOperation(codeB != 0))
ORV_HANDLER(modelPipesPatchSpacer, threeDrawModelPipesPatchFitting(codeB != 0, 43))
ORV_HANDLER(model2PipePatchDished, threeDrawModelPipesPatchFitting(codeB != 0, 2))
ORV_HANDLER(model2PipePatchFlange, threeDrawModelPipesPatchFitting(codeB != 0, 5))
ORV_HANDLER(model2PipePatchReducer, threeDrawModelPipesPatchFitting(codeB != 0, 29))
ORV_HANDLER(model2PipePatchBend, threeDrawModelPipesPatchFitting(codeB != 0, 28))
ORV_HANDLER(model2PipePatchTee, threeDrawModelPipesPatchFitting(codeB != 0, 30))
ORV_HANDLER(model2PipePatchPipe, threeDrawModelPipesPatchFitting(codeB != 0, 7))
ORV_HANDLER(model2PipePatchNozzle, threeDrawModelPipesPatchFitting(codeB != 0, 38))
ORV_HANDLER(modelPipesPatchOlet, threeDrawModelPipesPatchFitting(codeB != 0, 40))
ORV_HANDLER(model2PipePatchValve, threeDrawModelPipesPatchFitting(codeB != 0, 26))
ORV_HANDLER(model2PipesPatchPipeBend, threeDrawModelPipesPatchFitting(codeB != 0, 41))

#undef ORV_HANDLER
#undef ORV_TRACE_ONLY_HANDLER

// The three handlers that write no trace line.

int OrvFunctionality::fileExportModelInfo()
{
    // The result of the export is not looked at here: the handler returns 0 whatever came of it,
    // as does the target report below.
    threeDrawExportModelReport();
    return 0;
}

int OrvFunctionality::fileExportTargetReport()
{
    threeDrawExportTargetReport();
    return 0;
}

// Takes the common handler parameters but ignores them all. It could not use ORV_HANDLER without
// gaining a trace line.
int OrvFunctionality::modelFitObjectPipe(unionType, int, int, int)
{
    fitObjectPipe();
    return 0;
}

// Returns 0 when the model was written and 1 when there was no model, the user declined or the
// save failed. The view is looked up once and its file name decides the way: a model report that
// may be replaced goes straight to saveModelAs, and everything else goes to a dialog behind the 3D
// view's hooks. The note about other unsaved models is taken before the save but shown only after
// a successful one.
int OrvFunctionality::saveModel(unionType, int, int, int)
{
    traceHandler("saveModel");
    // The model the user works in, whichever of its windows that was in.
    threeDrawClass_c* view = workingModelView();
    // Without a working view there is nothing to name or write, so the handler stops before any
    // question is put to the user. The view pointer is used untested from here on.
    if (!view) {
        messageFunction(statusMessageTable[0].text, MessageError);
        return 1;
    }
    // Save writes the working model even when it has nothing new while
    // another model has: the user is told which was written and which not.
    const std::string unsavedElsewhere = unsavedElsewhereNote(view);
    // A model already kept in a model report is saved there; any other (a
    // scan's model) is saved where the user chooses, as with Save As.
    // A report this view did not read or write is replaced only on a yes;
    // else the user chooses another name.
    const std::string path = view->getModelFileName();
    // The extension comes without its dot, which is added for the comparison, so a name that
    // merely ends in the same letters does not count. Letter case is ignored. An empty name, or
    // one with a scan's ending, gives false and leads to the dialog.
    const bool report = endsWithNoCase(path, "." + modelReportExtension());
    int result = 1;
    // The order of the two tests matters: mayReplaceModelFile can put a question to the user, so
    // it is asked only for a path that is a report. When the answer is no, report is still true in
    // the other branch, and that is how the branch tells a refusal from a model that has no report
    // yet.
    if (report && view->mayReplaceModelFile(path)) {
        // The path already carries the report ending, so saveModelAs uses it unchanged and does
        // not ask about replacing it a second time. It looks up the working view again by itself.
        result = saveModelAs(path);
    } else {
        // A report refused is not proposed again.
        ThreeDrawHooks* hooks = threeDrawHooks();
        // The && binds tighter than the outer ?:, so the whole condition is "hooks are installed
        // and the chosen hook returned true", which gives 0; anything else gives 1. Missing hooks
        // therefore count as a failed save, and no message is shown for them here. The inner
        // choice is saveModelElsewhere after a refused report and saveModelAs for a model without
        // one.
        result = hooks && (report ? hooks->saveModelElsewhere(view) : hooks->saveModelAs(view)) ? 0 : 1;
    }
    // An empty note means there is nothing to tell. After a failed or cancelled save it is held
    // back, since it would speak of a model as written when none was.
    if (result == 0 && !unsavedElsewhere.empty())
        messageFunction(unsavedElsewhere.c_str(), MessageInformation);
    return result;
}

// Writes the working model under the given name, with the same results as saveModel: 0 for
// written, 1 for not. It can be called with any name, so it checks the view and the name itself
// and does not rely on saveModel having done so.
int OrvFunctionality::saveModelAs(const std::string& chosen)
{
    threeDrawClass_c* view = workingModelView();
    // This test comes before the one for the name, so with neither a view nor a name the user
    // hears about the missing view only.
    if (!view) {
        messageFunction(statusMessageTable[0].text, MessageError);
        return 1;
    }
    // The model is written as a model report; a name with another ending
    // gets the report's, so that no scan is ever written over.
    if (chosen.empty()) {
        // Without this stop an empty name would become just the dot and the extension below, and
        // the model would be written to a file of that name.
        messageFunction("The model was not saved:\nno file name was given.", MessageError);
        return 1;
    }
    const std::string extension = "." + modelReportExtension();
    // The ending is appended, never exchanged: "plant.qjc" becomes "plant.qjc" followed by the
    // report ending, and the scan of that name stays untouched. A name that already has the ending
    // in any letter case is kept exactly as typed. Only an appended ending makes path differ from
    // chosen, and this difference is what triggers the question about replacing a file below.
    const std::string path = endsWithNoCase(chosen, extension) ? chosen : chosen + extension;
    // The file dialog has asked about the name it was given; the report's
    // ending makes another.
    if (path != chosen && !view->mayReplaceModelFile(path))
        return 1;
    // The document's true for success is turned into the handlers' 0, and false into 1. No message
    // is added here for a failed write.
    return view->document().save(path) ? 0 : 1;
}

void OrvFunctionality::reportUnavailableCommand(const char* what) { showNotAvailable(what); }

int OrvFunctionality::toolsScanWindowOpsMaskMixedPixel(unionType, int, int, int)
{
    traceHandler("toolsScanWindowOpsMaskMixedPixel");
    // The two progress functions are optional pointers and each is tested on its own, so the
    // masking runs with or without a progress display. The start has to come before the work and
    // the kill after it; an early return added between them would leave the display standing.
    if (orvFncStartProgress)
        orvFncStartProgress("Mixed Pixel", 10, false);
    threeDrawToolsScanWindowOpsMaskMixedPixel();
    if (orvFncKillProgress)
        orvFncKillProgress();
    return 0;
}

int OrvFunctionality::optionsGlobalOptions(unionType, int, int, int)
{
    traceHandler("optionsGlobalOptions");
    // The dialog is reached through an installed interface, so it may be absent. The pointer lives
    // only inside this if, and the box is given the options object shared by the whole program.
    if (GlobalOptionsUi* ui = globalOptionsUi()) {
        ui->promptBox(gv);
    } else {
        // The text names the function that installs the missing dialog, which points a maintainer
        // to the cause. The handler still returns 0, as it does when the box was shown.
        reportNotAvailable("setGlobalOptionsUi");
    }
    return 0;
}

int OrvFunctionality::helpAboutQt(unionType, int, int, int)
{
    traceHandler("helpAboutQt");
    // Qt supplies this box with its text; nothing of this program is passed to it.
    QApplication::aboutQt();
    return 0;
}

// Opens the standards tables for browsing: no object, Close only.
int OrvFunctionality::viewStandardFitting(unionType, int, int, int)
{
    traceHandler("viewStandardFitting");
    // Only a zero result goes on to show the box. Any other ends the command quietly, still with 0
    // and without a message from here.
    if (createStandardsTablesPromptBox() != 0)
        return 0;
    // These arguments stand for "no object": a zero in braces, two values of -1.0 and a pair of
    // zeros. The pair is a local array and ends with this handler, so it is valid only for the
    // length of the call.
    const double none[2] = { 0.0, 0.0 };
    showStandardsTablesPromptBox({ 0 }, -1.0, -1.0, none);
    return 0;
}
