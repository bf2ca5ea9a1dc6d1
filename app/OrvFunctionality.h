#pragma once
// The command object: one instance, orvFnc, that receives every menu and
// toolbar command through setOrvFnc. It announces and handles the files the
// file dialogs choose (OrvFunctionalityFiles.cpp), answers option data
// (getGlobalVariablesData) and runs the command handlers
// (OrvFunctionalityCommands.cpp).
//
// Handlers take (value, codeB, codeC, codeD) and answer 0 for success.
// Commands that act on a 3D view, a 2D image window or a bubble view find
// nothing to act on until such a window is current.

#include "app/CommandBridge.h"
#include "math/List.h"
#include "services/Progress.h"

#include <string>

class DocumentEntry;
class NamedDocumentEntry;
class OrvInterface;
class OrvFunctionality;

// What fileSelect does with a chosen file once it has remembered its
// folder: the readers, scan loaders and writers of the file kinds.
enum class FileAction {
    ReadAsciiScan,
    ReadXYZim,
    ReadScannerScan,
    ReadScannerScanWithTargets,
    ReadPicture,
    ReadPtxScan,
    ReadPointsAsSurvey,
    ReadDxf,
    ReadObjects,
    ReadKPoints,
    OpenModelReport,
    SaveAscii,
    SaveXYZim,
    ExportPtx,
    ExportIgrip,
    ExportScanPicture,
    ExportStlVrml,
    SaveQjc,
    ExportTargetCalibration,
    ImportTargetCalibration,
    ExportModelInfo,
    SimpleSave,
    SaveModel,
};

// True for the actions that open or read a file (as opposed to writing one
// from the current view).
bool isReadingAction(FileAction action);

// Whether the file kind a dialog announces with subCode (setFileOperation's
// codeC) has a writer in this program: an export without one says so before
// it asks for a name.
bool exportHasWriter(int subCode);

// The code that carries out the file actions this object has no reader of
// its own for (ASCII, PTX and point files, pictures, plans, surveys, objects,
// model reports), installed by the parts of the program that read them.
// Answers 0 when the action was carried out (or reported its own failure).
using FileActionHandler = int (*)(OrvFunctionality& commands, FileAction action, const std::string& fileName);
void setFileActionHandler(FileActionHandler handler);
FileActionHandler fileActionHandler();

// The progress functions of the command object, installed by start-up; each
// is null until then and is called only when set.
extern ProgressBeginFunction orvFncStartProgress;
extern ProgressStepFunction orvFncUpdateProgress;
extern ProgressEndFunction orvFncKillProgress;
extern ProgressQueryFunction orvFncProgressStep;
ProgressBeginFunction setOrvFncStartProgress(ProgressBeginFunction function);
ProgressStepFunction setOrvFncUpdateProgress(ProgressStepFunction function);
ProgressEndFunction setOrvFncKillProgress(ProgressEndFunction function);
ProgressQueryFunction setOrvFncProgressStep(ProgressQueryFunction function);

class OrvFunctionality {
public:
    OrvFunctionality();
    // Deletes the options object gv.
    // Deletes every document entry (with its windows and scans), then the
    // options object gv.
    ~OrvFunctionality();
    OrvFunctionality(const OrvFunctionality&) = delete;
    OrvFunctionality& operator=(const OrvFunctionality&) = delete;

    // The main window; null until start-up links it.
    OrvInterface* window = nullptr;
    // consoleMessage until start-up installs showMessage.
    int (*messageFunction)(const char* text, int kind);
    // codeC and codeD of the last codeA 1 / codeB 2 command.
    int pendingExportArgs[2] = { 0, 0 };
    // One entry for every file a file command opened, in opening order; an
    // entry leaves the list when it is destroyed.
    List<DocumentEntry> documents;
    // One entry for every open model, in opening order.
    List<NamedDocumentEntry> models;
    // Closes every document entry with its windows and scans, as closing
    // its windows would: an entry whose 3D view is in an operation has the
    // view end it and goes once it has returned (it then leaves the list
    // and is no longer this object's).
    void closeAllDocuments();

    // ---- the file protocol (OrvFunctionalityFiles.cpp) ----
    // codeB 1: codeC is a menu file sub-code, which becomes the pending file
    // kind; codeB 2: keeps codeC and codeD for the version exports.
    int setFileOperation(unionType value, int codeB, int codeC, int codeD);
    // One chosen file, handled by the pending file kind.
    int fileSelect(std::string ignored, std::string fileName);
    int addNewModel();

    // ---- the scan loaders (ScanLoaders.cpp) ----
    // A QJC or QJS scan in a bubble viewer (when it has range or intensity)
    // with a single-scan 3D view below it; a QJS scan is presented under the
    // name of its QJC working file. Null when nothing was opened (the scan
    // module or the view has said why); no window is left behind then.
    DocumentEntry* readInScannerScan(const char* fileName);
    // An XYZim file (".XYZim") or an ASCII grid scan in a 2D image window
    // (when it has range or intensity) with a single-scan 3D view below it
    // (when it has 3D points). Null when nothing was opened.
    DocumentEntry* readInXYZim(const char* fileName);
    // A photo or image file in a picture window of its own document; null
    // (after saying why) when it cannot be read.
    DocumentEntry* readInGif(const char* fileName);
    // A DXF plan in a stand-alone plan window of its own document; null
    // (after saying why) when it cannot be read.
    DocumentEntry* readInDxf(const char* fileName);
    // Point files in a single-scan 3D view: ASCII points (after asking for
    // their length unit), PTX (its first section) and binary point records.
    // Null when nothing was opened: a file that does not read, or holds no
    // point, leaves no view and no entry (the user has been told why).
    DocumentEntry* readInAsciiScan(const char* fileName);
    DocumentEntry* readInPtxScan(const char* fileName);
    DocumentEntry* readInKPoints(const char* fileName);
    // A survey file's points, each a survey point of the own scan node of a
    // new single-scan 3D view named after the file. Null (no view, no entry)
    // when the file cannot be read or holds a bad line.
    DocumentEntry* readInASCIIasPoints(const char* fileName);
    // The pipes of an objects file in a single-scan 3D view of their own.
    // Null when nothing was opened (the file cannot be read; the user is
    // told); lines passed over for missing numbers are reported.
    DocumentEntry* readInObjects(const char* fileName);
    // Writes the current view's model to path through the model-report
    // writer; without a view or a writer the user is told that the model was
    // not saved. 0 when it was written.
    int saveModelAs(const std::string& path);
    // Tells the user that nothing reads or writes the file of this action;
    // 1.
    int reportUnhandledFile(FileAction action, const std::string& name);
    // Writes into out the address or the value of option datum item: 0, or
    // 1 for an item without a datum.
    int getGlobalVariablesData(void* out, int item, int, int);

    // ---- command handlers (OrvFunctionalityCommands.cpp) ----
    int saveModel(unionType value, int codeB, int codeC, int codeD);
    int fileExportModelInfo();
    // Opens the model of that name from the model database, as
    // openModelReport opens a report.
    int openModelFromDatabase(std::string modelName);
    // Opens a model report in a multi-model view with its browser page: 1
    // opened; 0 when the view has no GL, the report cannot be read or the
    // annotation database does not open (nothing is left open then); -1
    // without memory.
    int openModelReport(std::string fileName);
    int fileExportTargetReport();

    int editUndo(unionType value, int codeB, int codeC, int codeD);
    int editRedo(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObject(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypeBend(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypeCone(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypeDished(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypeFlange(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypePipe(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypePlane(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypePoint(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypeSection(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypeSphere(unionType value, int codeB, int codeC, int codeD);
    int editExtendManually(unionType value, int codeB, int codeC, int codeD);
    int editExtendToPlane(unionType value, int codeB, int codeC, int codeD);
    int edit2DOptions(unionType value, int codeB, int codeC, int codeD);
    int edit3DOptions(unionType value, int codeB, int codeC, int codeD);
    int editDeleteObjectTypeMesh(unionType value, int codeB, int codeC, int codeD);

    int viewModellingControl(unionType value, int codeB, int codeC, int codeD);
    int viewStandardFitting(unionType value, int codeB, int codeC, int codeD);
    int viewUserDefinedProfiles(unionType value, int codeB, int codeC, int codeD);

    int toolsCaptureCloudInside3(unionType value, int codeB, int codeC, int codeD);
    int toolsCaptureCloudInside(unionType value, int codeB, int codeC, int codeD);
    int toolsCaptureCloudOutside(unionType value, int codeB, int codeC, int codeD);
    int toolsFlyingRotation(unionType value, int codeB, int codeC, int codeD);
    int toolsFlyingTranslation(unionType value, int codeB, int codeC, int codeD);
    int toolsFlyingSelectRotation(unionType value, int codeB, int codeC, int codeD);
    int toolsFlyingViewpointRotation(unionType value, int codeB, int codeC, int codeD);
    int toolsPointsDataOpsDataThinning(unionType value, int codeB, int codeC, int codeD);
    int toolsPointsDataOpsUndelete(unionType value, int codeB, int codeC, int codeD);
    int toolsScanWindowOpsContrast(unionType value, int codeB, int codeC, int codeD);
    int toolsScanWindowOpsMaskMixedPixel(unionType value, int codeB, int codeC, int codeD);
    int toolsScanWindowOpsSegmentApply(unionType value, int codeB, int codeC, int codeD);
    int toolsScanWindowOpsSegmentJoin(unionType value, int codeB, int codeC, int codeD);
    int toolsScanWindowOpsSegmentPipe(unionType value, int codeB, int codeC, int codeD);
    int toolsScanWindowOpsSegmentPlane(unionType value, int codeB, int codeC, int codeD);
    int toolsShowObjectInfo(unionType value, int codeB, int codeC, int codeD);
    int toolsShowPositionalInfo(unionType value, int codeB, int codeC, int codeD);
    int toolsVolumeClipping(unionType value, int codeB, int codeC, int codeD);
    int toolsCancelVolumeClipping(unionType value, int codeB, int codeC, int codeD);
    int toolsCreateSlice(unionType value, int codeB, int codeC, int codeD);
    int toolsGeneratePlanView(unionType value, int codeB, int codeC, int codeD);
    int toolsFlyingZoomToPoint(unionType value, int codeB, int codeC, int codeD);
    int toolsMeasure1(unionType value, int codeB, int codeC, int codeD);
    int toolsMeasure2(unionType value, int codeB, int codeC, int codeD);
    int toolsMeasure3(unionType value, int codeB, int codeC, int codeD);
    int toolsMeasure4(unionType value, int codeB, int codeC, int codeD);
    int toolsMeasure5(unionType value, int codeB, int codeC, int codeD);
    int toolsMeasure7(unionType value, int codeB, int codeC, int codeD);
    int toolsManipulateObjects(unionType value, int codeB, int codeC, int codeD);
    int toolsMiscSingleTargetReg(unionType value, int codeB, int codeC, int codeD);

    int modelFitObjectPipe(unionType value, int codeB, int codeC, int codeD);
    int modelPipesRefitPipeConstrained(unionType value, int codeB, int codeC, int codeD);
    int modelPipesFitBendToCloud(unionType value, int codeB, int codeC, int codeD);
    int modelPipesFitDishedEndToCloud(unionType value, int codeB, int codeC, int codeD);
    int modelPipesFitFlangeToCloud(unionType value, int codeB, int codeC, int codeD);
    int modelPipesExtendPipe(unionType value, int codeB, int codeC, int codeD);
    int modelPipesHollowPipe(unionType value, int codeB, int codeC, int codeD);
    int modelPipesBlend(unionType value, int codeB, int codeC, int codeD);
    int modelPipesIntersect(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchDished(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchFlange(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchReducer(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchBend(unionType value, int codeB, int codeC, int codeD);
    int modelPipesHealing(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesFitPlaneToCloud(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesRefitPlaneConstrained(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesAddVertex(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesMoveVertex(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesProjectVertex(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesRedefineAllVertices(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesDeleteVertex(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesCutHole(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesSweepPlane(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesIntersect2Planes(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesIntersect3Concave(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesIntersect3Convex(unionType value, int codeB, int codeC, int codeD);
    int modelPlanesDefineGround(unionType value, int codeB, int codeC, int codeD);
    int modelStandardFittingsPipes(unionType value, int codeB, int codeC, int codeD);
    int modelStandardFittingsSquares(unionType value, int codeB, int codeC, int codeD);
    int modelStandardFittingsIBeams(unionType value, int codeB, int codeC, int codeD);
    int modelStandardFittingsCBeams(unionType value, int codeB, int codeC, int codeD);
    int modelStandardFittingsLBeams(unionType value, int codeB, int codeC, int codeD);
    int modelStandardFittingsTBeams(unionType value, int codeB, int codeC, int codeD);
    int modelStandardFittingsSpheres(unionType value, int codeB, int codeC, int codeD);
    int modelSurveyBallsPlaceManually(unionType value, int codeB, int codeC, int codeD);
    int modelSurveyBallsPlaceIntersection(unionType value, int codeB, int codeC, int codeD);
    int modelOtherFitConeToCloud(unionType value, int codeB, int codeC, int codeD);
    int modelOtherFitMeshToCloud(unionType value, int codeB, int codeC, int codeD);
    int modelOtherFitSphereToCloud(unionType value, int codeB, int codeC, int codeD);
    int modelOtherUserDefinedProfiles(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve1(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve2(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve3(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve4(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve5(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve6(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve7(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchValve8(unionType value, int codeB, int codeC, int codeD);
    int modelPipesCutPipe(unionType value, int codeB, int codeC, int codeD);
    int modelPipesSnapFlangeBackFace(unionType value, int codeB, int codeC, int codeD);
    int modelStructuralFitOptions(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchSpacer(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchDished(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchFlange(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchReducer(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchBend(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchTee(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchPipe(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchNozzle(unionType value, int codeB, int codeC, int codeD);
    int modelPipesPatchOlet(unionType value, int codeB, int codeC, int codeD);
    int model2PipePatchValve(unionType value, int codeB, int codeC, int codeD);
    int model2PipesPatchPipeBend(unionType value, int codeB, int codeC, int codeD);

    int optionsWorkspaceClear(unionType value, int codeB, int codeC, int codeD);
    int optionsWorkspaceRestore(unionType value, int codeB, int codeC, int codeD);
    int optionsWorkspaceSave(unionType value, int codeB, int codeC, int codeD);
    int optionsGlobalOptions(unionType value, int codeB, int codeC, int codeD);
    int helpWhatsThis(unionType value, int codeB, int codeC, int codeD);
    int helpAboutQt(unionType value, int codeB, int codeC, int codeD);

private:
    // openModelReport and openModelFromDatabase: the same steps around the
    // reading of the model.
    int openModel(const std::string& name, bool fromDatabase);

    // A command whose work is not in this program yet says so on the
    // status line.
    static void reportUnavailableCommand(const char* what);
    // The handler's trace line, when mainWindowDebug is set.
    static void traceHandler(const char* name);
};

// The one command object; null until start-up creates it and after it was
// deleted.
extern OrvFunctionality* orvFnc;
// Deletes orvFnc (and with it gv) and sets it to null.
void deleteOrvFunctionality();
