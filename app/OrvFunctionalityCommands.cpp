// The command handlers of the command object. Most of them hand their
// command to the current 3D view, 2D image window or bubble view; until such a
// window is current (and the views exist in this program) they have nothing
// to act on and only write their trace line. The handlers whose command is a
// dialog or a box of their own come last.
#include "app/OrvFunctionality.h"

#include "math/Trace.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"

#include <QApplication>

#include <string>

void OrvFunctionality::traceHandler(const char* name)
{
    if (mainWindowDebug)
        logStream() << "OrvFunctionality::" << name << "(unionType value, int codeB, int codeC, int codeD)"
                    << std::endl;
}

// A handler that has nothing to act on (no current window, or a command that
// only traces): its trace line, success.
#define ORV_TRACE_ONLY_HANDLER(name)                                                                                         \
    int OrvFunctionality::name(unionType, int, int, int)                                                               \
    {                                                                                                                  \
        traceHandler(#name);                                                                                           \
        return 0;                                                                                                      \
    }

ORV_TRACE_ONLY_HANDLER(saveModel)
ORV_TRACE_ONLY_HANDLER(editUndo)
ORV_TRACE_ONLY_HANDLER(editRedo)
ORV_TRACE_ONLY_HANDLER(editDeleteObject)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypeBend)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypeCone)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypeDished)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypeFlange)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypePipe)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypePlane)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypePoint)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypeSection)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypeSphere)
ORV_TRACE_ONLY_HANDLER(editExtendManually)
ORV_TRACE_ONLY_HANDLER(editExtendToPlane)
ORV_TRACE_ONLY_HANDLER(edit2DOptions)
ORV_TRACE_ONLY_HANDLER(edit3DOptions)
ORV_TRACE_ONLY_HANDLER(editDeleteObjectTypeMesh)
ORV_TRACE_ONLY_HANDLER(viewModellingControl)
ORV_TRACE_ONLY_HANDLER(viewStandardFitting)
ORV_TRACE_ONLY_HANDLER(viewUserDefinedProfiles)
ORV_TRACE_ONLY_HANDLER(toolsCaptureCloudInside3)
ORV_TRACE_ONLY_HANDLER(toolsCaptureCloudInside)
ORV_TRACE_ONLY_HANDLER(toolsCaptureCloudOutside)
ORV_TRACE_ONLY_HANDLER(toolsFlyingRotation)
ORV_TRACE_ONLY_HANDLER(toolsFlyingTranslation)
ORV_TRACE_ONLY_HANDLER(toolsFlyingSelectRotation)
ORV_TRACE_ONLY_HANDLER(toolsFlyingViewpointRotation)
ORV_TRACE_ONLY_HANDLER(toolsPointsDataOpsDataThinning)
ORV_TRACE_ONLY_HANDLER(toolsPointsDataOpsUndelete)
ORV_TRACE_ONLY_HANDLER(toolsScanWindowOpsContrast)
ORV_TRACE_ONLY_HANDLER(toolsScanWindowOpsSegmentApply)
ORV_TRACE_ONLY_HANDLER(toolsScanWindowOpsSegmentJoin)
ORV_TRACE_ONLY_HANDLER(toolsScanWindowOpsSegmentPipe)
ORV_TRACE_ONLY_HANDLER(toolsScanWindowOpsSegmentPlane)
ORV_TRACE_ONLY_HANDLER(toolsShowObjectInfo)
ORV_TRACE_ONLY_HANDLER(toolsShowPositionalInfo)
ORV_TRACE_ONLY_HANDLER(toolsVolumeClipping)
ORV_TRACE_ONLY_HANDLER(toolsCancelVolumeClipping)
ORV_TRACE_ONLY_HANDLER(toolsCreateSlice)
ORV_TRACE_ONLY_HANDLER(toolsGeneratePlanView)
ORV_TRACE_ONLY_HANDLER(toolsFlyingZoomToPoint)
ORV_TRACE_ONLY_HANDLER(toolsMeasure1)
ORV_TRACE_ONLY_HANDLER(toolsMeasure2)
ORV_TRACE_ONLY_HANDLER(toolsMeasure3)
ORV_TRACE_ONLY_HANDLER(toolsMeasure4)
ORV_TRACE_ONLY_HANDLER(toolsMeasure5)
ORV_TRACE_ONLY_HANDLER(toolsMeasure7)
ORV_TRACE_ONLY_HANDLER(toolsManipulateObjects)
ORV_TRACE_ONLY_HANDLER(toolsMiscSingleTargetReg)
ORV_TRACE_ONLY_HANDLER(modelPipesRefitPipeConstrained)
ORV_TRACE_ONLY_HANDLER(modelPipesFitBendToCloud)
ORV_TRACE_ONLY_HANDLER(modelPipesFitDishedEndToCloud)
ORV_TRACE_ONLY_HANDLER(modelPipesFitFlangeToCloud)
ORV_TRACE_ONLY_HANDLER(modelPipesExtendPipe)
ORV_TRACE_ONLY_HANDLER(modelPipesHollowPipe)
ORV_TRACE_ONLY_HANDLER(modelPipesBlend)
ORV_TRACE_ONLY_HANDLER(modelPipesIntersect)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchDished)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchFlange)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchReducer)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchBend)
ORV_TRACE_ONLY_HANDLER(modelPipesHealing)
ORV_TRACE_ONLY_HANDLER(modelPlanesFitPlaneToCloud)
ORV_TRACE_ONLY_HANDLER(modelPlanesRefitPlaneConstrained)
ORV_TRACE_ONLY_HANDLER(modelPlanesAddVertex)
ORV_TRACE_ONLY_HANDLER(modelPlanesMoveVertex)
ORV_TRACE_ONLY_HANDLER(modelPlanesProjectVertex)
ORV_TRACE_ONLY_HANDLER(modelPlanesRedefineAllVertices)
ORV_TRACE_ONLY_HANDLER(modelPlanesDeleteVertex)
ORV_TRACE_ONLY_HANDLER(modelPlanesCutHole)
ORV_TRACE_ONLY_HANDLER(modelPlanesSweepPlane)
ORV_TRACE_ONLY_HANDLER(modelPlanesIntersect2Planes)
ORV_TRACE_ONLY_HANDLER(modelPlanesIntersect3Concave)
ORV_TRACE_ONLY_HANDLER(modelPlanesIntersect3Convex)
ORV_TRACE_ONLY_HANDLER(modelPlanesDefineGround)
ORV_TRACE_ONLY_HANDLER(modelStandardFittingsPipes)
ORV_TRACE_ONLY_HANDLER(modelStandardFittingsSquares)
ORV_TRACE_ONLY_HANDLER(modelStandardFittingsIBeams)
ORV_TRACE_ONLY_HANDLER(modelStandardFittingsCBeams)
ORV_TRACE_ONLY_HANDLER(modelStandardFittingsLBeams)
ORV_TRACE_ONLY_HANDLER(modelStandardFittingsTBeams)
ORV_TRACE_ONLY_HANDLER(modelStandardFittingsSpheres)
ORV_TRACE_ONLY_HANDLER(modelSurveyBallsPlaceManually)
ORV_TRACE_ONLY_HANDLER(modelSurveyBallsPlaceIntersection)
ORV_TRACE_ONLY_HANDLER(modelOtherFitConeToCloud)
ORV_TRACE_ONLY_HANDLER(modelOtherFitMeshToCloud)
ORV_TRACE_ONLY_HANDLER(modelOtherFitSphereToCloud)
ORV_TRACE_ONLY_HANDLER(modelOtherUserDefinedProfiles)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve1)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve2)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve3)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve4)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve5)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve6)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve7)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchValve8)
ORV_TRACE_ONLY_HANDLER(modelPipesCutPipe)
ORV_TRACE_ONLY_HANDLER(modelPipesSnapFlangeBackFace)
ORV_TRACE_ONLY_HANDLER(modelStructuralFitOptions)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchSpacer)
ORV_TRACE_ONLY_HANDLER(model2PipePatchDished)
ORV_TRACE_ONLY_HANDLER(model2PipePatchFlange)
ORV_TRACE_ONLY_HANDLER(model2PipePatchReducer)
ORV_TRACE_ONLY_HANDLER(model2PipePatchBend)
ORV_TRACE_ONLY_HANDLER(model2PipePatchTee)
ORV_TRACE_ONLY_HANDLER(model2PipePatchPipe)
ORV_TRACE_ONLY_HANDLER(model2PipePatchNozzle)
ORV_TRACE_ONLY_HANDLER(modelPipesPatchOlet)
ORV_TRACE_ONLY_HANDLER(model2PipePatchValve)
ORV_TRACE_ONLY_HANDLER(model2PipesPatchPipeBend)
ORV_TRACE_ONLY_HANDLER(optionsWorkspaceClear)
ORV_TRACE_ONLY_HANDLER(optionsWorkspaceRestore)
ORV_TRACE_ONLY_HANDLER(optionsWorkspaceSave)
ORV_TRACE_ONLY_HANDLER(helpWhatsThis)

#undef ORV_TRACE_ONLY_HANDLER

// The three handlers that write no trace line.

int OrvFunctionality::fileExportModelInfo() { return 0; }

int OrvFunctionality::fileExportTargetReport() { return 0; }

int OrvFunctionality::modelFitObjectPipe(unionType, int, int, int) { return 0; }

int OrvFunctionality::openModelFromDatabase(std::string)
{
    traceHandler("openModelFromDatabase");
    return 0;
}

int OrvFunctionality::toolsScanWindowOpsMaskMixedPixel(unionType, int, int, int)
{
    traceHandler("toolsScanWindowOpsMaskMixedPixel");
    if (orvFncStartProgress)
        orvFncStartProgress("Mixed Pixel", 10, false);
    if (orvFncKillProgress)
        orvFncKillProgress();
    return 0;
}

int OrvFunctionality::optionsGlobalOptions(unionType, int, int, int)
{
    traceHandler("optionsGlobalOptions");
    if (GlobalOptionsUi* ui = globalOptionsUi())
        ui->promptBox(gv);
    return 0;
}

int OrvFunctionality::helpAboutQt(unionType, int, int, int)
{
    traceHandler("helpAboutQt");
    QApplication::aboutQt();
    return 0;
}
