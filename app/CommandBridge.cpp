/*
 * Routes numeric command codes to methods of the one OrvFunctionality object behind orvFnc.
 * setOrvFnc runs a command: a switch takes the codes whose calls need their own arguments or
 * result, and the rest are looked up in commandTable and called through a member pointer.
 * getOrvFnc is the way back, filling memory the caller supplies through an untyped pointer. Both
 * need orvFnc to be set first; until then they log the call and answer 1.
 */
#include "app/CommandBridge.h"

#include "app/OrvFunctionality.h"
#include "math/Trace.h"
#include "services/ModalCapture.h"

#include <iterator>

namespace {

using Handler = int (OrvFunctionality::*)(unionType value, int codeB, int codeC, int codeD);

// Command code -> handler of the commands of the usual form. The file
// protocol (1, 2, 5) and the four File commands of other forms are told
// apart in setOrvFnc itself.
const struct {
    // Matched against codeA. The codes need not be contiguous: 5050 and 5116, for example, have no
    // row and are answered as unknown. Each code stands here once, and a code that also has a case
    // in setOrvFnc would never reach its row, because the switch returns first.
    int code;
    // Called on orvFnc with the value and the last three codes, but not with the command code
    // itself. Codes that share a handler, such as 5006 and 5106, therefore look the same to it
    // unless the other arguments differ.
    Handler handler;
} commandTable[] = {
    { 1001, &OrvFunctionality::saveModel },
    { 2001, &OrvFunctionality::editUndo },
    { 2002, &OrvFunctionality::editRedo },
    { 2003, &OrvFunctionality::editDeleteObject },
    { 2004, &OrvFunctionality::editDeleteObjectTypeBend },
    { 2005, &OrvFunctionality::editDeleteObjectTypeCone },
    { 2006, &OrvFunctionality::editDeleteObjectTypeDished },
    { 2007, &OrvFunctionality::editDeleteObjectTypeFlange },
    { 2008, &OrvFunctionality::editDeleteObjectTypePipe },
    { 2009, &OrvFunctionality::editDeleteObjectTypePlane },
    { 2010, &OrvFunctionality::editDeleteObjectTypePoint },
    { 2011, &OrvFunctionality::editDeleteObjectTypeSection },
    { 2012, &OrvFunctionality::editDeleteObjectTypeSphere },
    { 2013, &OrvFunctionality::editExtendManually },
    { 2014, &OrvFunctionality::editExtendToPlane },
    { 2015, &OrvFunctionality::edit2DOptions },
    { 2016, &OrvFunctionality::edit3DOptions },
    { 2017, &OrvFunctionality::editDeleteObjectTypeMesh },
    { 3002, &OrvFunctionality::viewModellingControl },
    { 3003, &OrvFunctionality::viewStandardFitting },
    { 3004, &OrvFunctionality::viewUserDefinedProfiles },
    { 4001, &OrvFunctionality::toolsCaptureCloudInside3 },
    { 4002, &OrvFunctionality::toolsCaptureCloudInside },
    { 4003, &OrvFunctionality::toolsCaptureCloudOutside },
    { 4004, &OrvFunctionality::toolsFlyingRotation },
    { 4005, &OrvFunctionality::toolsFlyingTranslation },
    { 4006, &OrvFunctionality::toolsFlyingSelectRotation },
    { 4007, &OrvFunctionality::toolsFlyingViewpointRotation },
    { 4008, &OrvFunctionality::toolsPointsDataOpsDataThinning },
    { 4009, &OrvFunctionality::toolsPointsDataOpsUndelete },
    { 4010, &OrvFunctionality::toolsScanWindowOpsContrast },
    { 4011, &OrvFunctionality::toolsScanWindowOpsMaskMixedPixel },
    { 4012, &OrvFunctionality::toolsScanWindowOpsSegmentApply },
    { 4013, &OrvFunctionality::toolsScanWindowOpsSegmentJoin },
    { 4014, &OrvFunctionality::toolsScanWindowOpsSegmentPipe },
    { 4015, &OrvFunctionality::toolsScanWindowOpsSegmentPlane },
    { 4016, &OrvFunctionality::toolsShowObjectInfo },
    { 4017, &OrvFunctionality::toolsShowPositionalInfo },
    { 4018, &OrvFunctionality::toolsVolumeClipping },
    { 4019, &OrvFunctionality::toolsCancelVolumeClipping },
    { 4020, &OrvFunctionality::toolsCreateSlice },
    { 4021, &OrvFunctionality::toolsGeneratePlanView },
    { 4022, &OrvFunctionality::toolsFlyingZoomToPoint },
    { 4023, &OrvFunctionality::toolsMeasure1 },
    { 4024, &OrvFunctionality::toolsMeasure2 },
    { 4025, &OrvFunctionality::toolsMeasure3 },
    { 4026, &OrvFunctionality::toolsMeasure4 },
    { 4027, &OrvFunctionality::toolsMeasure5 },
    { 4028, &OrvFunctionality::toolsMeasure7 },
    { 4029, &OrvFunctionality::toolsManipulateObjects },
    { 4030, &OrvFunctionality::toolsMiscSingleTargetReg },
    { 5001, &OrvFunctionality::modelFitObjectPipe },
    { 5002, &OrvFunctionality::modelPipesRefitPipeConstrained },
    { 5003, &OrvFunctionality::modelPipesFitBendToCloud },
    { 5004, &OrvFunctionality::modelPipesFitDishedEndToCloud },
    { 5005, &OrvFunctionality::modelPipesFitFlangeToCloud },
    { 5006, &OrvFunctionality::modelPipesExtendPipe },
    { 5007, &OrvFunctionality::modelPipesHollowPipe },
    { 5008, &OrvFunctionality::modelPipesBlend },
    { 5009, &OrvFunctionality::modelPipesIntersect },
    { 5010, &OrvFunctionality::modelPipesPatchDished },
    { 5011, &OrvFunctionality::modelPipesPatchFlange },
    { 5012, &OrvFunctionality::modelPipesPatchReducer },
    { 5013, &OrvFunctionality::modelPipesPatchBend },
    { 5014, &OrvFunctionality::modelPipesHealing },
    { 5015, &OrvFunctionality::modelPlanesFitPlaneToCloud },
    { 5016, &OrvFunctionality::modelPlanesRefitPlaneConstrained },
    { 5017, &OrvFunctionality::modelPlanesAddVertex },
    { 5018, &OrvFunctionality::modelPlanesMoveVertex },
    { 5019, &OrvFunctionality::modelPlanesProjectVertex },
    { 5020, &OrvFunctionality::modelPlanesRedefineAllVertices },
    { 5021, &OrvFunctionality::modelPlanesDeleteVertex },
    { 5022, &OrvFunctionality::modelPlanesCutHole },
    { 5023, &OrvFunctionality::modelPlanesSweepPlane },
    { 5024, &OrvFunctionality::modelPlanesIntersect2Planes },
    { 5025, &OrvFunctionality::modelPlanesIntersect3Concave },
    { 5026, &OrvFunctionality::modelPlanesIntersect3Convex },
    { 5027, &OrvFunctionality::modelPlanesDefineGround },
    { 5028, &OrvFunctionality::modelStandardFittingsPipes },
    { 5029, &OrvFunctionality::modelStandardFittingsSquares },
    { 5030, &OrvFunctionality::modelStandardFittingsIBeams },
    { 5031, &OrvFunctionality::modelStandardFittingsCBeams },
    { 5032, &OrvFunctionality::modelStandardFittingsLBeams },
    { 5033, &OrvFunctionality::modelStandardFittingsTBeams },
    { 5034, &OrvFunctionality::modelStandardFittingsSpheres },
    { 5035, &OrvFunctionality::modelSurveyBallsPlaceManually },
    { 5036, &OrvFunctionality::modelSurveyBallsPlaceIntersection },
    { 5037, &OrvFunctionality::modelOtherFitConeToCloud },
    { 5038, &OrvFunctionality::modelOtherFitMeshToCloud },
    { 5039, &OrvFunctionality::modelOtherFitSphereToCloud },
    { 5040, &OrvFunctionality::modelOtherUserDefinedProfiles },
    { 5041, &OrvFunctionality::modelPipesPatchValve1 },
    { 5042, &OrvFunctionality::modelPipesPatchValve2 },
    { 5043, &OrvFunctionality::modelPipesPatchValve3 },
    { 5044, &OrvFunctionality::modelPipesPatchValve4 },
    { 5045, &OrvFunctionality::modelPipesPatchValve5 },
    { 5046, &OrvFunctionality::modelPipesPatchValve6 },
    { 5047, &OrvFunctionality::modelPipesPatchValve7 },
    { 5048, &OrvFunctionality::modelPipesPatchValve8 },
    { 5049, &OrvFunctionality::modelPipesCutPipe },
    { 5051, &OrvFunctionality::modelPipesSnapFlangeBackFace },
    { 5052, &OrvFunctionality::modelStructuralFitOptions },
    { 5053, &OrvFunctionality::modelPipesPatchSpacer },
    { 5106, &OrvFunctionality::modelPipesExtendPipe },
    { 5107, &OrvFunctionality::modelPipesHollowPipe },
    { 5108, &OrvFunctionality::modelPipesBlend },
    { 5109, &OrvFunctionality::modelPipesIntersect },
    { 5110, &OrvFunctionality::model2PipePatchDished },
    { 5111, &OrvFunctionality::model2PipePatchFlange },
    { 5112, &OrvFunctionality::model2PipePatchReducer },
    { 5113, &OrvFunctionality::model2PipePatchBend },
    { 5114, &OrvFunctionality::modelPipesHealing },
    { 5115, &OrvFunctionality::model2PipePatchTee },
    { 5117, &OrvFunctionality::model2PipePatchPipe },
    { 5118, &OrvFunctionality::model2PipePatchNozzle },
    { 5119, &OrvFunctionality::modelPipesPatchOlet },
    { 5145, &OrvFunctionality::model2PipePatchValve },
    { 5149, &OrvFunctionality::modelPipesCutPipe },
    { 5150, &OrvFunctionality::model2PipesPatchPipeBend },
    { 6001, &OrvFunctionality::optionsWorkspaceClear },
    { 6002, &OrvFunctionality::optionsWorkspaceRestore },
    { 6003, &OrvFunctionality::optionsWorkspaceSave },
    { 6004, &OrvFunctionality::optionsGlobalOptions },
    { 7003, &OrvFunctionality::helpWhatsThis },
    { 7004, &OrvFunctionality::helpAboutQt },
};

} // namespace

// The meaning of value and of codeB to codeD depends on codeA, and nothing here checks that they
// fit. Codes 2 and 1003 read value.text, so the caller must have set that member, to a string or
// to null; null is passed on as an empty string.
int setOrvFnc(unionType value, int codeA, int codeB, int codeC, int codeD)
{
    if (!orvFnc) {
        logStream() << "setOrvFnc ==> orvFnc is NULL !! (" << codeA << ", " << codeB << ", " << codeC << ", " << codeD
                    << ")" << std::endl;
        return 1;
    }
    // Named so that it lives until the function returns, and so spans the whole command whichever
    // return is taken; an unnamed temporary would be gone before the switch. It is made after the
    // null check, so a call without an object does not count as a running command.
    const RunningCommand running;
    switch (codeA) {
    // The file protocol passes its arguments on unchanged, and codeB to codeD are interpreted by
    // setFileOperation.
    case 1:
        return orvFnc->setFileOperation(value, codeB, codeC, codeD);
    case 2:
        if (domainCommsDebug)
            logStream() << "setOrvFnc ==> codeA=2: File operation ||" << std::endl;
        // Only the second argument carries the caller's text; the first is empty for this command.
        return orvFnc->fileSelect(std::string(), value.text ? *value.text : std::string());
    case 5:
        return orvFnc->addNewModel();
    case 1002:
        // Takes no arguments, so value and the other codes are ignored here, as they are for 5 and
        // 1004.
        return orvFnc->fileExportModelInfo();
    case 1003:
        // The opening answers 1 for a model opened; the bridge answers 0 for
        // success like every other command.
        return orvFnc->openModelFromDatabase(value.text ? *value.text : std::string()) == 1 ? 0 : 1;
    case 1004:
        return orvFnc->fileExportTargetReport();
    default:
        break;
    }
    // A linear search is enough for a table of this size, and the rows need no order. For codeA
    // 5149 no case applies, the loop stops at the row { 5149, modelPipesCutPipe }, and that
    // handler's result goes back to the caller as it is. A new command of the usual form needs
    // only a row in the table.
    for (const auto& entry : commandTable)
        if (entry.code == codeA)
            return (orvFnc->*entry.handler)(value, codeB, codeC, codeD);
    // No case and no row matched, so nothing was run. The answer is the same 1 as for a missing
    // object, which means the caller cannot tell the two apart by the result.
    return 1;
}

// The caller must pass an out that points to the type belonging to codeE, since the void pointer
// hides any mismatch from the compiler. No RunningCommand is made here, unlike in setOrvFnc.
int getOrvFnc(void* out, int codeE, int a, int b, int c)
{
    if (!orvFnc) {
        logStream() << "getOrvFnc ==> orvFnc is NULL !!" << codeE << ", " << a << ", " << b << ", " << c << ")"
                    << std::endl;
        return 1;
    }
    // The result has no common meaning across the codes: 1 is the answer for an unknown code, but
    // also for code 100 when it delivers the object.
    switch (codeE) {
    case 1:
        if (domainCommsDebug)
            logStream() << "getOrvFnc ==> codeE=1: Getting GlobalVariables ..." << std::endl;
        // Here a, b and c are handed through, and the result is that of getGlobalVariablesData.
        return orvFnc->getGlobalVariablesData(out, a, b, c);
    case 2:
        if (domainCommsDebug)
            logStream() << "getOrvFnc ==> codeE=2: Getting twoDrawClass_c ..." << std::endl;
        // Nothing is written to out for this code, so the caller's memory keeps what it held.
        return 1;
    // Here out must be the address of an OrvFunctionality pointer, which receives a pointer to the
    // shared object, not a copy. Since a missing object and a null out answer 1 as well, a caller
    // should set its pointer to null beforehand and test that pointer instead of the result.
    case 100:
        if (out)
            *static_cast<OrvFunctionality**>(out) = orvFnc;
        // Non-zero: the object is in out (its address does not fit an int).
        return 1;
    default:
        return 1;
    }
}
