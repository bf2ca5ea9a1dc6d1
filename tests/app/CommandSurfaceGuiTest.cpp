// The command surface of the main window: the action catalogue, the menubar
// and toolbars, the command codes of the slots, the toggles, the enabling by
// window kind and discipline, and the exit question.
#include "app/CommandBridge.h"
#include "app/DisciplineManager.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/QActionExtended.h"
#include "math/Strings.h"
#include "services/ActiveDiscipline.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"
#include "view3d/ToolActions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The four integer codes of one command call. The value that travels in front of them is not kept,
// so tests comparing against this type check the codes alone. Equality needs all four to match,
// which lets a whole log be compared with a braced list of expected calls.
struct Command {
    int codeA, codeB, codeC, codeD;
    bool operator==(const Command& o) const
    {
        return codeA == o.codeA && codeB == o.codeB && codeC == o.codeC && codeD == o.codeD;
    }
};

// Log of the commands in the order they were sent. It sits at file level because the recorder is a
// plain function with no object to store into. SetUp empties it for each test, and tests with
// several steps clear it again between them.
std::vector<Command> sent;

// Takes the place of the real command path, so slots can be triggered without their command being
// carried out. It returns 0, the value the real path gives for a command it has taken; with no
// command object that path gives 1, as the exit test shows.
int recordCommand(unionType, int codeA, int codeB, int codeC, int codeD)
{
    sent.push_back({ codeA, codeB, codeC, codeD });
    return 0;
}

// Builds a complete main window for each test, with the commands diverted into the log. Much of
// the state involved is global (settings, command object, sender, flags), so SetUp and TearDown
// have to bring it back to the same point each time, or one test would colour the next.
class CommandSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings and the command object are made before the window, so both exist while its
        // constructor runs. Tests write to the settings directly as well, for instance the
        // remembered discipline name.
        gv = new GlobalVariables;
        orvFnc = new OrvFunctionality;
        sent.clear();
        // Installed before the window is built, so a command sent during construction would land
        // in the log. The flying test compares the log without clearing it first and therefore
        // also relies on construction sending nothing.
        setCommandSender(recordCommand);
        window = std::make_unique<OrvInterface>();
    }
    void TearDown() override
    {
        // The window goes first, while the sender and the command object it may still use are in
        // place. Taking those away earlier would let a command sent during destruction go down
        // another path.
        window.reset();
        setCommandSender(nullptr);
        // These two flags are global and outlive the window. The code test sets the repeat flag by
        // hand and the enabling test leaves a 3D window marked active, so both are put back for
        // the next test.
        repeatRequested = false;
        threeDWindowActive = false;
        // Also runs after the exit test, where the confirmed exit has already left the command
        // object pointer null, so the call has to cope with having nothing to delete.
        deleteOrvFunctionality();
    }
    // A fixture member, so it is constructed before SetUp and destroyed after TearDown. It
    // therefore spans the whole life of the settings and the window.
    TempHome home;
    std::unique_ptr<OrvInterface> window;
};

// The catalogue as written down for the program: name, parent, text, tool
// tip and kind.
struct Row {
    // Object name used for the lookup. It is empty for the place-point action, which the test
    // reaches through the window's member instead.
    const char* name;
    // Object name of the parent. An empty string means the window itself, and "placePointAction"
    // is a label the test assigns when the parent is that action.
    const char* parent;
    // May contain %s, which stands for the application title and is filled in before comparing.
    const char* text;
    // Treated like the text where %s is concerned. An empty string means the tip is not compared
    // at all, not that it must be empty.
    const char* toolTip;
    // Comma-separated marks, searched as substrings. A row without "extended" must be a plain
    // QAction, and toggle, on, icon and "not offered" are checked both ways: leaving the mark out
    // asserts the opposite. "disabled" works one way only, so a row without it says nothing about
    // being enabled.
    const char* kinds;
};

// The test walks these rows and looks each one up in the window, so a new action is covered once
// it gets a row here. Items that are held back have rows too: they must exist with the right text
// and icon even though no menu shows them.
const Row catalogueRows[] = {
    { "fileActionGroup", "", "File", "", "group" },
    { "fileNewActionGroup", "fileActionGroup", "New", "", "group" },
    { "fileNewModelAction", "fileNewActionGroup", "Model", "New Model", "extended, icon" },
    { "fileOpenActionGroup", "fileActionGroup", "Open", "", "group" },
    { "fileOpenModelAction", "fileOpenActionGroup", "Model ...", "Open Model", "plain, icon" },
    { "fileOpenScanAction", "fileOpenActionGroup", "Scan ...", "Open Scan", "plain, icon" },
    { "fileOpenPictureAction", "fileOpenActionGroup", "Picture ...", "Open Picture", "plain, icon" },
    { "fileOpenPlanAction", "fileOpenActionGroup", "Plan ...", "Open Plan", "plain, icon" },
    { "fileSaveActionGroup", "fileActionGroup", "Save", "", "group, disabled" },
    { "fileSaveModelAction", "fileSaveActionGroup", "Model", "Save Model", "plain, icon" },
    { "fileSaveScanAction", "fileSaveActionGroup", "Scan", "Save Scan", "plain, icon" },
    { "fileSaveAsActionGroup", "fileActionGroup", "Save As", "", "group" },
    { "fileSaveAsModelAction", "fileSaveAsActionGroup", "Model ...", "", "plain" },
    { "fileSaveAsQJCAction", "fileSaveAsActionGroup", "Scan (QJC) ...", "", "plain" },
    { "fileSaveAsModelPreBetaAction", "fileSaveAsActionGroup", "Model: ORV 3.91 and earlier...", "", "plain" },
    { "fileImportActionGroup", "fileActionGroup", "Import", "", "group" },
    { "fileImportXmlAction", "fileImportActionGroup", "Model Report ...", "", "plain" },
    { "fileImportASCIIScanAction", "fileImportActionGroup", "ASCII  ...", "", "plain" },
    { "fileImportPointsFileAction", "fileImportActionGroup", "Points File  ...", "", "plain, not offered" },
    { "fileImportPTXScanAction", "fileImportActionGroup", "PTX  ...", "", "plain" },
    { "fileImportObjectScanAction", "fileImportActionGroup", "Object  ...", "", "plain" },
    { "fileImportSurveyAction", "fileImportActionGroup", "Survey ...", "", "plain, not offered" },
    { "fileImportTargetCalAction", "fileImportActionGroup", "Target Calibration ...", "", "plain, not offered" },
    { "fileExportActionGroup", "fileActionGroup", "Export", "", "group, disabled" },
    { "fileExportLayerActionGroup", "fileExportActionGroup", "Layer", "", "group" },
    { "fileExportLayerCurrentVersionAction", "fileExportLayerActionGroup", "Current Version ...", "", "plain" },
    { "fileExportLayerVersion5Action", "fileExportLayerActionGroup", "Version 5.0 ...", "", "plain" },
    { "fileExportLayerVersion4Action", "fileExportLayerActionGroup", "Version 4.0 ...", "", "plain" },
    { "fileExportLayerVersion3Action", "fileExportLayerActionGroup", "Version 3.0 ...", "", "plain" },
    { "fileExportLayerVersion21Action", "fileExportLayerActionGroup", "Version 2.1 ...", "", "plain" },
    { "fileExportLayerVersion20Action", "fileExportLayerActionGroup", "Version 2.0 ...", "", "plain" },
    { "fileExportLayerVersion17Action", "fileExportLayerActionGroup", "Version 1.7 ...", "", "plain" },
    { "fileExportLayerVersion16Action", "fileExportLayerActionGroup", "Version 1.6 ...", "", "plain" },
    { "fileExportSatActionGroup", "fileExportActionGroup", "SAT Model", "", "group" },
    { "fileExportSatCurrentVersionAction", "fileExportSatActionGroup", "Current Version ...", "", "plain" },
    { "fileExportSatVersion5Action", "fileExportSatActionGroup", "Version 5.0 ...", "", "plain" },
    { "fileExportSatVersion4Action", "fileExportSatActionGroup", "Version 4.0 ...", "", "plain" },
    { "fileExportSatVersion3Action", "fileExportSatActionGroup", "Version 3.0 ...", "", "plain" },
    { "fileExportSatVersion21Action", "fileExportSatActionGroup", "Version 2.1 ...", "", "plain" },
    { "fileExportSatVersion20Action", "fileExportSatActionGroup", "Version 2.0 ...", "", "plain" },
    { "fileExportSatVersion17Action", "fileExportSatActionGroup", "Version 1.7 ...", "", "plain" },
    { "fileExportSatVersion16Action", "fileExportSatActionGroup", "Version 1.6 ...", "", "plain" },
    { "fileExportDDPAction", "fileExportActionGroup", "DDP ...", "", "plain, not offered" },
    { "fileExportIgripAction", "fileExportActionGroup", "IGRIP Model ...", "", "plain" },
    { "fileExportMacroAction", "fileExportActionGroup", "Microstation Macro ...", "", "plain, not offered" },
    { "fileExportPDMSAction", "fileExportActionGroup", "PDMS ...", "", "plain, not offered" },
    { "fileExportStlAction", "fileExportActionGroup", "STL Model ...", "", "plain" },
    { "fileExportVrmlAction", "fileExportActionGroup", "VRML Model ...", "", "plain" },
    { "fileExportASCIIAction", "fileExportActionGroup", "ASCII  ...", "", "plain" },
    { "fileExportSimpleAction", "fileExportActionGroup", "XYZ Scan  ...", "", "plain, not offered" },
    { "fileExportPTXAction", "fileExportActionGroup", "PTX  ...", "", "plain" },
    { "fileExportPngAction", "fileExportActionGroup", "Picture ...", "", "plain, not offered" },
    { "fileExportTargetCalAction", "fileExportActionGroup", "Target Calibration ...", "",
        "plain, disabled, not offered" },
    { "fileExportModelInfoAction", "fileExportActionGroup", "Model Report ...", "", "plain" },
    { "fileExportTargetReportAction", "fileExportActionGroup", "Registration Report ...", "", "plain" },
    { "fileExitAction", "fileActionGroup", "Exit", "Exit", "plain" },
    { "editActionGroup", "", "Edit", "", "group, disabled" },
    { "editUndoAction", "editActionGroup", "Undo Last Model Operation", "Undo last model operation.", "plain, icon" },
    { "editRedoAction", "editActionGroup", "Redo Last Model Operation", "Redo last model operation.",
        "plain, icon, not offered" },
    { "editDeleteObjectAction", "editActionGroup", "Delete Object", "Delete object.", "plain, toggle, icon" },
    { "editDeleteObjectTypeActionGroup", "editActionGroup", "Delete Object of Specific Type", "", "group, exclusive" },
    { "editDeleteObjectTypePlaneAction", "editDeleteObjectTypeActionGroup", "Plane", "Delete planes.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypePipeAction", "editDeleteObjectTypeActionGroup", "Pipe", "Delete pipes.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypeBendAction", "editDeleteObjectTypeActionGroup", "Bend", "Delete bends.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypeDishedAction", "editDeleteObjectTypeActionGroup", "Dished-end", "Delete dished-ends.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypeFlangeAction", "editDeleteObjectTypeActionGroup", "Flange", "Delete flanges.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypeConeAction", "editDeleteObjectTypeActionGroup", "Cone", "Delete cones.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypeSphereAction", "editDeleteObjectTypeActionGroup", "Sphere", "Delete spheres.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypeMeshAction", "editDeleteObjectTypeActionGroup", "Mesh", "Delete meshes.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypePointAction", "editDeleteObjectTypeActionGroup", "Point", "Delete points.",
        "plain, toggle, icon" },
    { "editDeleteObjectTypeSectionAction", "editDeleteObjectTypeActionGroup", "Section", "Delete sections.",
        "plain, toggle, icon" },
    { "viewActionGroup", "", "View", "", "group" },
    { "viewComponentsBrowserAction", "viewActionGroup", "Model Components Browser ...",
        "Show the Model Components Browser window.", "plain, toggle" },
    { "viewModellingControlAction", "viewActionGroup", "Modelling Control ...", "Show the Modelling Control window.",
        "plain, icon, disabled" },
    { "viewStandardFittingAction", "viewActionGroup", "Standard Objects Tables ...",
        "Show the Standard Objects Tables window.", "plain, icon" },
    { "viewUserDefinedSectionsAction", "viewActionGroup", "User-defined Section Profiles ...",
        "Show the User-defined Section Profiles window.", "plain, icon, not offered" },
    { "viewMeasurementLogTextWindowAction", "viewActionGroup", "Measurement Log Window ...",
        "Show the measurement log window.", "plain, toggle" },
    { "toolsActionGroup", "", "Tools", "", "group, disabled" },
    { "toolsFlyingActionGroup", "toolsActionGroup", "Flying Controls", "", "group" },
    { "toolsFlyingRotationAction", "toolsFlyingActionGroup", "Rotation Mode", "Switch to rotation mode.",
        "extended, toggle, on, icon" },
    { "toolsFlyingTranslationAction", "toolsFlyingActionGroup", "Translation Mode", "Switch to translation mode.",
        "extended, toggle, icon" },
    { "toolsFlyingSelectRotationAction", "toolsFlyingActionGroup", "Select Rotation Centre",
        "Select centre of rotation.", "plain, toggle, icon" },
    { "toolsFlyingSelfRotationAction", "toolsFlyingActionGroup", "Rotate about Self", "Rotate about self.",
        "plain, toggle, icon" },
    { "toolsFlyingZoomToPointAction", "toolsFlyingActionGroup", "Zoom to point", "Zoom to point.", "plain, icon" },
    { "toolsCaptureCloudActionGroup", "toolsActionGroup", "Cloud Capture", "", "group" },
    { "toolsCaptureCloudInside2Action", "toolsCaptureCloudActionGroup", "Capture Cloud Inside Lasso (2D Image Window)",
        "Capture cloud inside lasso (2D Image Window).", "plain, toggle, icon" },
    { "toolsCaptureCloudInside3Action", "toolsCaptureCloudActionGroup",
        "Capture Cloud Inside Lasso (3D Modelling Window)", "Capture cloud inside lasso (3D Modelling Window).",
        "plain, toggle, icon" },
    { "toolsDataPointsActionGroup", "toolsActionGroup", "Data Points Functions", "", "group" },
    { "toolsDataPointsThinPointsAction", "toolsDataPointsActionGroup", "Thin Data Points", "Thin data points.",
        "plain, icon" },
    { "toolsDataPointsMixedPixelsAction", "toolsDataPointsActionGroup", "Remove Noise (Mask Mixed Pixels)",
        "Remove noise (mask mixed pixels).", "plain, toggle, icon" },
    { "toolsDataPointsSegmentActionGroup", "toolsDataPointsActionGroup", "Segmentation", "", "group, not offered" },
    { "toolsDataPointsSegmentApplyAction", "toolsDataPointsSegmentActionGroup", "Find Boundaries",
        "Find boundaries of data by applying segmentation algorithm.", "plain, toggle, icon, not offered" },
    { "toolsDataPointsSegmentJoinAction", "toolsDataPointsSegmentActionGroup", "Join Two Segmented Regions",
        "Join two segmented regions.", "plain, toggle, icon, not offered" },
    { "toolsDataPointsSegmentPlaneAction", "toolsDataPointsSegmentActionGroup", "Define Plane in Segmented Region",
        "Define plane in segmented region.", "plain, toggle, icon, not offered" },
    { "toolsDataPointsSegmentPipeAction", "toolsDataPointsSegmentActionGroup", "Define Pipe in Segmented Region",
        "Define pipe in segmented region.", "plain, toggle, icon, not offered" },
    { "toolsDataPointsShowAllAction", "toolsDataPointsActionGroup", "Restore Data Points", "Restore data points.",
        "plain, toggle, icon" },
    { "toolsMiscActionGroup", "toolsActionGroup", "Misc Functions", "", "group" },
    { "toolsMiscVolumeClippingAction", "toolsMiscActionGroup", "Clash Detection Volume Clipping ...",
        "Apply volume clipping to data points.", "plain, icon, not offered" },
    { "toolsMiscCancelVolumeClippingAction", "toolsMiscActionGroup", "Cancel Volume Clipping",
        "Cancel volume clipping of data points.", "plain, icon, not offered" },
    { "toolsMiscCreateSliceAction", "toolsMiscActionGroup", "Create Slice",
        "Create plan/elevation slice through data points.", "plain, icon, not offered" },
    { "toolsMiscGeneratePlanViewAction", "toolsMiscActionGroup", "Generate Orthophoto",
        "Generate an orthophoto from data points.", "plain, icon" },
    { "toolsMiscSingleTargetRegAction", "toolsMiscActionGroup", "Single Target Registration",
        "Single Target Registration.", "plain, icon, not offered" },
    { "toolsShowObjectPropertiesAction", "toolsActionGroup", "Object Properties ...", "Show object properties",
        "plain, icon" },
    { "toolsShowObjectManipulationAction", "toolsActionGroup", "Object Manipulation ...", "Manipulate object",
        "plain, icon" },
    { "toolsShowPositionalInfoAction", "toolsActionGroup", "Positional (x,y,z) Information",
        "Show positional (x,y,z) information", "plain, icon" },
    { "toolsMeasure1Action", "toolsActionGroup", "Intensity: Measure Points", "Measure Points in Intensity Window",
        "plain, icon" },
    { "toolsMeasure4Action", "toolsActionGroup", "Intensity: Single Pipe Diameter",
        "Measure ONE Pipe Diameter in Intensity Window", "plain, icon" },
    { "toolsMeasure5Action", "toolsActionGroup", "Intensity: Two Pipe Diameter",
        "Measure TWO Pipe Diameter in Intensity Window", "plain, icon" },
    { "toolsMeasure6Action", "toolsActionGroup", "Intensity: Pipe Run", "Fit Pipe Run in Intensity Window",
        "plain, icon" },
    { "toolsMeasure7Action", "toolsActionGroup", "Intensity: Structural Steel",
        "Fit Structural Steel in Intensity Window", "plain, icon" },
    { "toolsMeasure2Action", "toolsActionGroup", "Add Tie-In", "Add Tie-In in 3D Space", "plain, icon" },
    { "toolsMeasure3Action", "toolsActionGroup", "Intensity: Add Annotation", "Add Annotation in Intensity Window",
        "plain, icon" },
    { "modelActionGroup", "", "Model", "", "group, disabled" },
    { "modelFitObjectActionGroup", "modelActionGroup", "Fit Cloud to Object", "", "group" },
    { "modelFitObjectPlaneAction", "modelFitObjectActionGroup", "Fit Plane to Cloud",
        "Fit plane to cloud of data points.", "extended, toggle, icon" },
    { "modelFitObjectPipeAction", "modelFitObjectActionGroup", "Fit Pipe to Cloud", "Fit pipe to cloud of data points.",
        "extended, toggle, icon" },
    { "modelFitObjectBendAction", "modelFitObjectActionGroup", "Fit Bend to Cloud", "Fit bend to cloud of data points.",
        "extended, toggle, icon" },
    { "modelFitObjectDishedEndAction", "modelFitObjectActionGroup", "Fit Dished-end to Cloud",
        "Fit dished-end to cloud of data points", "extended, toggle, icon" },
    { "modelFitObjectFlangeAction", "modelFitObjectActionGroup", "Fit Flange to Cloud",
        "Fit flange to cloud of data points", "extended, toggle, icon" },
    { "modelFitObjectConeAction", "modelFitObjectActionGroup", "Fit Cone to Cloud", "Fit cone to cloud of data points",
        "extended, toggle, icon" },
    { "modelFitObjectMeshAction", "modelFitObjectActionGroup", "Fit Mesh to Cloud", "Fit mesh to cloud of data points",
        "extended, toggle, icon, not offered" },
    { "modelFitObjectSphereAction", "modelFitObjectActionGroup", "Fit Sphere to Cloud",
        "Fit sphere to cloud of data points", "extended, toggle, icon" },
    { "modelFitObjectPlaneConstrainedAction", "modelFitObjectActionGroup",
        "Fit/Refit Plane to Cloud, Constrained by Another Object",
        "Fit/refit plane to cloud of data points, constrained by another object", "extended, toggle, icon" },
    { "modelFitObjectPipeConstrainedAction", "modelFitObjectActionGroup",
        "Fit/Refit Pipe to Cloud, Constrained by Another Object",
        "Fit/refit pipe to cloud of data points, constrained by another object", "extended, toggle, icon" },
    { "model2PipePatchNozzleAction", "modelFitObjectActionGroup", "Patch Nozzle", "Patch Nozzle",
        "extended, toggle, icon" },
    { "model2PipeExtendPipeAction", "modelFitObjectActionGroup", "Extend Pipe to Point (Freely Moving Axis)",
        "Extend Pipe", "extended, toggle, icon" },
    { "model2PipeHollowPipeAction", "modelFitObjectActionGroup", "Hollow Out Pipe", "Hollow out pipe",
        "extended, toggle, icon" },
    { "model2PipeIntersectAction", "modelFitObjectActionGroup", "Intersect Two Pipes on Common Plane",
        "Intersect two pipes on common plane", "extended, toggle, icon" },
    { "modelFitStandardActionGroup", "modelActionGroup", "Fit Cloud to Standard Object", "", "group" },
    { "modelFitStandardTBeamAction", "modelFitStandardActionGroup", "Fit Standard T-Beam to Cloud ...",
        "Fit standard T-beam to cloud of data points", "plain, toggle, icon, not offered" },
    { "modelFitStandardSphereAction", "modelFitStandardActionGroup", "Fit Standard Sphere to Cloud ...",
        "Fit standard sphere to cloud of data points", "plain, toggle, icon, not offered" },
    { "modelFitStandardUserDefinedAction", "modelFitStandardActionGroup", "Fit User-defined Section to Cloud ...",
        "Fit user-defined section to cloud of data points", "plain, toggle, icon, not offered" },
    { "modelStructuralActionGroup", "modelActionGroup", "Structural Steel Operations", "", "group" },
    { "modelStructuralFitOptionsAction", "modelStructuralActionGroup", "Fit Options", "Fit Options",
        "extended, toggle, icon" },
    { "modelStructurePlaneAction", "modelStructuralActionGroup", "Fit Plane to Cloud",
        "Fit plane to cloud of data points.", "plain, toggle, icon" },
    { "modelFitStandardBoxBeamAction", "modelStructuralActionGroup", "Fit Standard Box-Beam to Cloud ...",
        "Fit standard box-beam to cloud of data points", "plain, toggle, icon" },
    { "modelFitStandardIBeamAction", "modelStructuralActionGroup", "Fit Standard I-Beam to Cloud ...",
        "Fit standard I-beam to cloud of data points", "plain, toggle, icon" },
    { "modelFitStandardCBeamAction", "modelStructuralActionGroup", "Fit Standard C-Beam to Cloud ...",
        "Fit standard C-beam to cloud of data points", "plain, toggle, icon" },
    { "modelFitStandardLBeamAction", "modelStructuralActionGroup", "Fit Standard L-Beam to Cloud ...",
        "Fit standard L-beam to cloud of data points", "plain, toggle, icon" },
    { "modelPlaneActionGroup", "modelActionGroup", "Plane Operations", "", "group" },
    { "modelPlaneAddVertexAction", "modelPlaneActionGroup", "Add New Vertex", "Add new vertex to plane",
        "extended, toggle, icon" },
    { "modelPlaneMoveVertexAction", "modelPlaneActionGroup", "Move Vertex", "Move vertex of plane",
        "extended, toggle, icon" },
    { "modelPlaneProjectVertexAction", "modelPlaneActionGroup", "Project Vertex onto Plane",
        "Project vertex onto plane", "extended, toggle, icon" },
    { "modelPlaneRedefineAllVerticesAction", "modelPlaneActionGroup", "Redefine All Vertices",
        "Redefine all vertices of a plane", "extended, toggle, icon" },
    { "modelPlaneDeleteVertexAction", "modelPlaneActionGroup", "Delete Vertex", "Delete vertex of plane",
        "extended, toggle, icon" },
    { "modelPlaneCutHoleAction", "modelPlaneActionGroup", "Cut Hole", "Cut hole into plane", "extended, toggle, icon" },
    { "modelPlaneSweepPlaneAction", "modelPlaneActionGroup", "Sweep Plane along Axis", "Sweep plane along its axis",
        "extended, toggle, icon" },
    { "modelPlaneIntersect2PlanesAction", "modelPlaneActionGroup", "Intersect Two Planes", "Intersect two planes",
        "extended, toggle, icon" },
    { "modelPlaneIntersect3ConvexAction", "modelPlaneActionGroup", "Intersect Three Planes", "Intersect three planes",
        "extended, toggle, icon" },
    { "modelPlaneIntersect3ConcaveAction", "modelPlaneActionGroup", "Intersect Three Planes, Constraining Third Plane",
        "Intersect three planes, constraining third plane", "extended, toggle, icon" },
    { "modelPlaneDefineGroundAction", "modelPlaneActionGroup", "Define Ground Plane", "Define the ground plane",
        "extended, toggle, icon" },
    { "modelSectionActionGroup", "modelActionGroup", "Section Operations", "", "group" },
    { "modelPipeCutPipeAction", "modelSectionActionGroup", "Cut section in two", "Cut section in two",
        "extended, toggle, icon" },
    { "model2PipeBlendAction", "modelSectionActionGroup", "Blend Two Sections Together", "Blend two sections together",
        "extended, toggle, icon" },
    { "modelSectionExtendFreelyAction", "modelSectionActionGroup", "Extend Section Freely", "Extend section freely",
        "extended, toggle, icon" },
    { "modelSectionExtendToPlaneAction", "modelSectionActionGroup", "Extend Section to Plane",
        "Extend section to plane", "extended, toggle, icon" },
    { "model2PipeActionGroup", "modelActionGroup", "Pipe Operations", "", "group" },
    { "model2PipeFitOptionsAction", "model2PipeActionGroup", "Fit Options", "Pipe Fitting Options",
        "extended, toggle, icon" },
    { "modelFitStandardPipeAction", "model2PipeActionGroup", "Fit Standard Pipe to Cloud ...",
        "Fit standard pipe to cloud of data points", "extended, toggle, icon" },
    { "model2PipePatchBendAction", "model2PipeActionGroup", "Patch Elbow Between Two Pipes", "Patch Elbow",
        "extended, toggle, icon" },
    { "model2PipePatchFlangeAction", "model2PipeActionGroup", "Patch Flange Onto Pipe", "Patch Flange",
        "extended, toggle, icon" },
    { "model2PipePatchValveAction", "model2PipeActionGroup", "Patch Valve Between Two Flanges", "Patch Valve",
        "extended, toggle, icon" },
    { "model2PipePatchSpacerAction", "model2PipeActionGroup", "Patch Spacer Between Two Flanges", "Patch Spacer",
        "extended, toggle, icon" },
    { "model2PipePatchTeeAction", "model2PipeActionGroup", "Patch Tee Between Two Pipes", "Patch Tee",
        "extended, toggle, icon" },
    { "model2PipePatchReducerAction", "model2PipeActionGroup", "Patch Reducer Between Two Pipes", "Patch Reducer",
        "extended, toggle, icon" },
    { "model2PipePatchPipeAction", "model2PipeActionGroup", "Patch Pipe", "Patch Pipe Onto Pipework",
        "extended, toggle, icon" },
    { "model2PipePatchDishedEndAction", "model2PipeActionGroup", "Patch End-Cap Onto Pipe", "Patch End-Cap",
        "extended, toggle, icon" },
    { "model2PipePatchOletAction", "model2PipeActionGroup", "Patch Olet Between Two Pipes", "Patch Olet",
        "extended, toggle, icon" },
    { "model2PipePatchPipeworkAction", "model2PipeActionGroup", "Group Pipework Together", "Group Pipework Together",
        "extended, toggle, icon" },
    { "modelPipeSnapFlangeBackFace", "model2PipeActionGroup", "Snap Flange To Back Face Using Intensity Window",
        "Snap Flange", "extended, toggle, icon, disabled" },
    { "modelPointActionGroup", "modelActionGroup", "Point Operations", "", "group" },
    { "", "modelPointActionGroup", "Place Point Manually", "Place point manually", "extended, icon" },
    { "modelPointPlaceManually1Action", "placePointAction", "Click in 3D Modelling Window", "", "plain" },
    { "modelPointPlaceManually2Action", "placePointAction", "Enter Position Co-ordinates", "", "plain" },
    { "modelPointPlaceIntersectionAction", "modelPointActionGroup", "Place Point at Intersection of Three Planes",
        "Place point at intersection of three planes", "extended, toggle, icon" },
    { "optionsActionGroup", "", "Options", "", "group" },
    { "optionsGlobalOptionsAction", "optionsActionGroup", "Global Options ...", "Global options/preferences for %s",
        "plain, icon" },
    { "testFuncsActionGroup", "", "Test Functions", "", "group, not offered" },
    { "testFunc1Action", "testFuncsActionGroup", "Apply Test Function 1", "Apply test function 1",
        "plain, icon, not offered" },
    { "testFunc2Action", "testFuncsActionGroup", "Apply Test Function 2", "Apply test function 2",
        "plain, icon, not offered" },
    { "testFunc3Action", "testFuncsActionGroup", "Apply Test Function 3", "Apply test function 3",
        "plain, icon, not offered" },
    { "testFunc4Action", "testFuncsActionGroup", "Apply Test Function 4", "Apply test function 4",
        "plain, icon, not offered" },
    { "testFunc5Action", "testFuncsActionGroup", "Apply Test Function 5", "Apply test function 5",
        "plain, icon, not offered" },
    { "calibFuncsActionGroup", "", "Calibration Functions", "", "group, not offered" },
    { "calibFunc1Action", "calibFuncsActionGroup", "Apply Calibration Function 1", "Apply calib function 1",
        "plain, icon, not offered" },
    { "calibFunc2Action", "calibFuncsActionGroup", "Apply Calibration Function 2", "Apply calib function 2",
        "plain, icon, not offered" },
    { "calibFunc3Action", "calibFuncsActionGroup", "Apply Calibration Function 3", "Apply calib function 3",
        "plain, icon, not offered" },
    { "calibFunc4Action", "calibFuncsActionGroup", "Apply Calibration Function 4", "Apply calib function 4",
        "plain, icon, not offered" },
    { "calibFunc5Action", "calibFuncsActionGroup", "Apply Calibration Function 5", "Apply calib function 5",
        "plain, icon, not offered" },
    { "helpActionGroup", "", "Help", "", "group" },
    { "helpManualAction", "helpActionGroup", "Manual ...", "Manual", "plain, icon" },
    { "helpCopyLogsAction", "helpActionGroup", "Copy log Files", "Copy log files to the location of your choice",
        "plain" },
    { "helpAboutORVAction", "helpActionGroup", "About %s ...", "About %s", "plain" },
    { "helpAboutQTAction", "helpActionGroup", "About QT ...", "About QT", "plain, not offered" },
    // The group of the link action stands for no menu.
    { "miscActionGroup", "", "", "", "group, not offered" },
    { "resetUStationLinkAction", "miscActionGroup", "Reset Microstation Link", "Reset Microstation Link",
        "plain, icon" },
};

// Turns a text from the table into what the window should show. Only a text with %s goes through
// the formatter, so "About %s ..." gets the application title inserted while "Exit" is passed on
// unchanged.
QString expectedText(const char* text)
{
    if (std::strstr(text, "%s"))
        return QString::fromLatin1(formatMessage(text, applicationTitle));
    return QString::fromUtf8(text);
}

// Plain substring search with no regard for word borders. A mark that also occurs inside another
// one would match there too, so the word passed in has to be chosen with the whole vocabulary in
// mind.
bool has(const char* kinds, const char* word) { return std::strstr(kinds, word) != nullptr; }

// Looks each row up by name, first as an action and then as a group, and compares parent, offer
// state, class, text, tip, check state, icon and enabling. It runs on a freshly built window, so
// the table describes the state at start, before any view or task has changed the enabling.
TEST_F(CommandSurface, EveryCatalogueItemExistsAsWrittenDown)
{
    for (const Row& row : catalogueRows) {
        SCOPED_TRACE(row.name);
        // An empty name selects the member action; otherwise the name is looked up among the
        // actions. The casts give both arms of the conditional one common type. A group name finds
        // no action and falls through to the group lookup below.
        QObject* item = *row.name ? static_cast<QObject*>(window->action(row.name))
                                  : static_cast<QObject*>(window->placePointAction);
        if (!item)
            item = window->actionGroup(row.name);
        // An assertion rather than an expectation, because the following lines dereference the
        // item. A missing item thus ends the whole test at that row, and the trace gives its name.
        ASSERT_NE(item, nullptr);
        // Null means "not settled yet". A child of the window gets the empty name at once, a child
        // of the place-point action gets its label, and what remains uses the parent's object
        // name. So fileActionGroup gives "", modelPointPlaceManually1Action gives
        // "placePointAction" and fileNewModelAction gives "fileNewActionGroup".
        const char* parentName = item->parent() == window.get() ? "" : nullptr;
        if (!parentName) {
            if (item->parent() == window->placePointAction)
                parentName = "placePointAction";
        }
        const QString parent = parentName ? QString::fromLatin1(parentName) : item->parent()->objectName();
        EXPECT_EQ(parent, QString::fromLatin1(row.parent));
        const bool notOffered = has(row.kinds, "not offered");
        // Compared in both directions: an item that is offered without being marked fails just as
        // one held back without the mark.
        EXPECT_EQ(window->isOffered(item), !notOffered);
        if (has(row.kinds, "group")) {
            // The text of a group is read as a property because QActionGroup has no text of its
            // own. The checks on tip, icon and check state below apply to actions, so a group row
            // stops after this block.
            EXPECT_STREQ(item->metaObject()->className(), "QActionGroup");
            EXPECT_EQ(item->property("text").toString(), expectedText(row.text));
            if (has(row.kinds, "disabled")) {
                EXPECT_FALSE(isItemEnabled(item));
            }
            continue;
        }
        auto* action = qobject_cast<QAction*>(item);
        ASSERT_NE(action, nullptr);
        // The cast above succeeds for subclasses as well, so it cannot tell the two kinds apart.
        // The class name can: an extended action in a plain row fails here, and so does the
        // reverse.
        EXPECT_STREQ(item->metaObject()->className(), has(row.kinds, "extended") ? "QActionExtended" : "QAction");
        EXPECT_EQ(action->text(), expectedText(row.text));
        // Without a tip of its own Qt shows the text as the tip.
        if (*row.toolTip) {
            EXPECT_EQ(action->toolTip(), expectedText(row.toolTip));
        }
        EXPECT_EQ(action->isCheckable(), has(row.kinds, "toggle"));
        // The leading space matters. Searching for "on" alone would also hit the end of "icon" and
        // expect nearly the whole table to be checked. With it, "extended, toggle, on, icon"
        // matches and "extended, toggle, icon" does not.
        EXPECT_EQ(action->isChecked(), has(row.kinds, " on"));
        EXPECT_EQ(!action->icon().isNull(), has(row.kinds, "icon"));
        // A disabled group disables its members (not the place-point modes,
        // which hang on an action).
        auto* group = qobject_cast<QActionGroup*>(item->parent());
        // The state of the direct parent group is read from the window, not from the table.
        // fileSaveModelAction carries no mark of its own but must be disabled, because its group
        // fileSaveActionGroup is. Enabled actions are not asserted, since the table does not
        // record them.
        if (has(row.kinds, "disabled") || (group && !isItemEnabled(group))) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
}

// Works in two passes. The first compares chosen actions with fixed keys; the second goes over the
// whole catalogue and finds any key used twice, including on actions the list does not mention.
TEST_F(CommandSurface, ShortcutsAreUniqueAndAsWrittenDown)
{
    const struct {
        const char* name;
        // An empty string expects no shortcut, as for fileOpenPlanAction: it parses to an empty
        // key sequence, which equals that of an action without a key.
        const char* keys;
    } shortcuts[] = {
        { "fileNewModelAction", "Ctrl+N" },
        { "fileOpenModelAction", "Ctrl+O" },
        { "fileOpenScanAction", "Ctrl+Shift+O" },
        { "fileOpenPlanAction", "" },
        { "fileSaveModelAction", "Ctrl+S" },
        { "fileSaveAsModelAction", "Ctrl+A" },
        { "fileImportXmlAction", "Ctrl+I" },
        { "fileImportASCIIScanAction", "Ctrl+Shift+I" },
        { "fileImportPointsFileAction", "Ctrl+Shift+P" },
        { "editUndoAction", "Ctrl+Z" },
        { "toolsCaptureCloudInside2Action", "F12" },
        // F12 twice would fire neither: the second capture has its own key.
        { "toolsCaptureCloudInside3Action", "Shift+F12" },
        { "optionsGlobalOptionsAction", "Ctrl+G" },
        { "helpManualAction", "F1" },
    };
    for (const auto& entry : shortcuts)
        EXPECT_EQ(window->action(entry.name)->shortcut(), QKeySequence(QString::fromLatin1(entry.keys))) << entry.name;
    // Collects the keys met so far; a key already in the list belongs to an earlier action. The
    // failure message names the later of the two, so the other holder has to be looked up.
    QList<QKeySequence> seen;
    // The catalogue mixes groups and actions, and the cast drops the groups. Actions without a key
    // are skipped too, because their empty sequences are all equal and would count as duplicates.
    for (QObject* item : window->catalogueItems())
        if (auto* action = qobject_cast<QAction*>(item); action && !action->shortcut().isEmpty()) {
            EXPECT_FALSE(seen.contains(action->shortcut())) << action->objectName().toStdString();
            seen << action->shortcut();
        }
}

// Compares what the user can see with the offer marks of the catalogue: menubar titles, the
// entries of one submenu, and the contents of two toolbars.
TEST_F(CommandSurface, MenubarAndToolbarsShowTheOfferedItems)
{
    QStringList titles;
    for (QAction* item : window->menuBar()->actions())
        if (!item->isSeparator())
            titles << item->text();
    // The order counts as well as the words. Tools and Model are offered groups of the catalogue
    // but have no title here, while the task and window menus appear without a row in the table.
    // The task title is the one shown before any task has been chosen.
    EXPECT_EQ(titles, QStringList({ "File", "Edit", "View", "Options", "Task: Piping", "Window", "Help" }));

    // File > Import: no separator is left dangling by the items held back.
    QMenu* file = window->menuBar()->actions().first()->menu();
    // Found by its text, since the entry in the file menu is the submenu's own action and is not
    // looked up by an object name here.
    QMenu* import = nullptr;
    for (QAction* item : file->actions())
        if (item->menu() && item->text() == QLatin1String("Import"))
            import = item->menu();
    ASSERT_NE(import, nullptr);
    QStringList entries;
    // Separators are written as a bar so that their number and position take part in the
    // comparison. Of the seven import rows, three are not offered, which leaves the four texts
    // expected below.
    for (QAction* item : import->actions())
        entries << (item->isSeparator() ? QStringLiteral("|") : item->text());
    EXPECT_EQ(entries, QStringList({ "Model Report ...", "|", "ASCII  ...", "PTX  ...", "Object  ..." }));

    // The search covers all descendants and does not ask for visibility, so toolbars hidden by the
    // current task are counted. The test and calibration toolbars are among the ten although their
    // groups are not offered.
    EXPECT_EQ(window->findChildren<QToolBar*>().size(), 10);
    QToolBar* misc = window->toolBar(QStringLiteral("Misc Functions"));
    ASSERT_NE(misc, nullptr);
    // Begins with a separator: the clipping commands before it are held back.
    ASSERT_FALSE(misc->actions().isEmpty());
    EXPECT_TRUE(misc->actions().first()->isSeparator());
    QToolBar* planes = window->toolBar(QStringLiteral("Plane Operations"));
    // One button for each of the eleven plane rows in the catalogue, from adding a vertex to
    // defining the ground plane. Adding a plane operation with a button changes this number.
    EXPECT_EQ(planes->findChildren<QToolButtonExtended*>().size(), 11);
}

// A slot reached through its action, with the codes it sends.
struct SlotCase {
    const char* action;
    // Put into the global repeat flag before the action is triggered. Whether it shows up in the
    // codes depends on the slot.
    bool repeat;
    Command expected;
};

// Emits the signal directly instead of calling trigger(), which does nothing on a disabled action.
// The model actions are disabled at start, yet their slots can still be reached this way. The
// emission does not change the check state either.
TEST_F(CommandSurface, ActionsSendTheirCommandCodes)
{
    // Several repeat cases send 1 as the second code, for example 5017 for adding a vertex. Others
    // show that the flag is not passed on: the pipe fit sends 5001 with 0 and the valve 5145 with
    // 0. For the manual point the third code is the mode, 1 for clicking and 2 for co-ordinates,
    // and only the first mode passes the flag.
    const SlotCase cases[] = {
        { "fileNewModelAction", false, { 5, 0, 0, 0 } },
        { "fileSaveModelAction", false, { 1001, 0, 0, 0 } },
        { "fileExportTargetReportAction", false, { 1004, 0, 0, 0 } },
        { "editUndoAction", false, { 2001, 0, 0, 0 } },
        { "editDeleteObjectTypeMeshAction", false, { 2017, 0, 0, 0 } },
        { "editDeleteObjectTypeSphereAction", false, { 2012, 0, 0, 0 } },
        { "viewStandardFittingAction", false, { 3003, 0, 0, 0 } },
        { "toolsCaptureCloudInside2Action", false, { 4002, 0, 0, 0 } },
        { "toolsCaptureCloudInside3Action", false, { 4001, 0, 0, 0 } },
        { "toolsShowObjectPropertiesAction", false, { 4016, 0, 0, 0 } },
        { "toolsMeasure7Action", false, { 4028, 0, 0, 0 } },
        { "modelFitObjectPipeAction", true, { 5001, 0, 0, 0 } },
        { "modelStructurePlaneAction", false, { 5015, 0, 0, 0 } },
        { "modelFitStandardBoxBeamAction", false, { 5029, 0, 0, 0 } },
        { "modelPlaneAddVertexAction", true, { 5017, 1, 0, 0 } },
        { "modelPlaneDefineGroundAction", false, { 5027, 0, 0, 0 } },
        { "modelPointPlaceManually1Action", true, { 5035, 1, 1, 0 } },
        { "modelPointPlaceManually2Action", true, { 5035, 0, 2, 0 } },
        { "modelPointPlaceIntersectionAction", true, { 5036, 1, 0, 0 } },
        { "model2PipePatchValveAction", true, { 5145, 0, 0, 0 } },
        { "model2PipePatchPipeworkAction", true, { 5114, 1, 0, 0 } },
        { "modelPipeCutPipeAction", true, { 5149, 1, 0, 0 } },
        { "modelSectionExtendToPlaneAction", true, { 2014, 1, 0, 0 } },
        { "optionsGlobalOptionsAction", false, { 6004, 0, 0, 0 } },
    };
    for (const SlotCase& entry : cases) {
        SCOPED_TRACE(entry.action);
        // Log and flag are set anew for each case, so neither a command nor a repeat flag left
        // over from the previous one can influence the result.
        sent.clear();
        repeatRequested = entry.repeat;
        QAction* action = window->action(entry.action);
        ASSERT_NE(action, nullptr);
        emit action->triggered();
        // Exactly one command per trigger: a slot connected twice would send two. It is an
        // assertion because the next line reads the first element, which an empty log does not
        // have.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], entry.expected);
    }
}

// Closes the modal window a command shows, once it is up, noting what it
// was (a message box's text, else the window's class); the looks stop when
// guard goes.
void closeModalOnceShown(QObject* guard, std::vector<std::string>* shown, int triesLeft = 3000)
{
    // The look has to be queued before the command starts, because the command blocks in the modal
    // window and only that window's event loop still runs the timer. With guard as context object,
    // the timer is dropped when guard is destroyed. 3000 retries at 10 ms give up after roughly 30
    // seconds.
    QTimer::singleShot(10, guard, [guard, shown, triesLeft] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A box is noted by its text and any other window by its class name. If a command
            // opened a dialog for a file name instead of the message, its class name would appear
            // in the list and the comparison would fail.
            shown->push_back(box ? box->text().toStdString() : std::string(modal->metaObject()->className()));
            // Closing ends the modal loop, so the blocked command returns to the test. No further
            // look is queued after this, so one call deals with one window; a command showing two
            // in a row would need a second call.
            modal->close();
        } else if (triesLeft > 0) {
            // Starts a new timer with one try less instead of waiting in a loop, so the event loop
            // stays free to bring the window up in the meantime.
            closeModalOnceShown(guard, shown, triesLeft - 1);
        }
    });
}

// Calls each export slot while a queued look closes the message, then checks that the message was
// the only window and that no command went out. The last part uses the real command object in
// place of the recorder.
TEST_F(CommandSurface, ExportsWithoutAWriterSaySoAndAskForNoName)
{
    // Nothing would be written: the user is told before a name is asked
    // for, and no kind is announced for a name that never comes.
    const struct {
        // The slots are called through member pointers, not through their actions, because this
        // test is about what the slot itself does. Some of the actions, such as the one for DDP,
        // are not even offered.
        void (OrvInterface::*slot)();
        // Start of the expected message. It is not always the text of the action: the macro export
        // calls itself "Microstation Model" here, while its menu text speaks of a macro.
        const char* what;
    } exports[] = {
        { &OrvInterface::fileExportDDP, "DDP" },
        { &OrvInterface::fileExportMacro, "Microstation Model" },
        { &OrvInterface::fileExportPDMS, "PDMS" },
        { &OrvInterface::fileExportStl, "STL Model" },
        { &OrvInterface::fileExportVrml, "VRML Model" },
        { &OrvInterface::fileExportIgrip, "IGRIP" },
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.what);
        sent.clear();
        std::vector<std::string> shown;
        {
            // The block ends right after the command, and guard ends with it. Without that, a look
            // still waiting after a command that showed nothing could close a window belonging to
            // the next round, and it would write into a list that is gone.
            QObject looking; // no look outlives the command
            closeModalOnceShown(&looking, &shown);
            (window.get()->*e.slot)();
        }
        // Covers the announcement of a file kind as well, since that would also be a command and
        // would stand in the log.
        EXPECT_TRUE(sent.empty());
        // Comparing the whole list checks two things together: one window appeared, and it was a
        // message box with this exact text.
        EXPECT_EQ(shown,
            std::vector<std::string> {
                std::string(e.what) + " export is not available in this version: no file would be written." });
    }
    // Their kinds stay their own: one set through the real command object
    // is one that writes nothing.
    setCommandSender(nullptr);
    // With the sender set to null, the call reaches the command object made in SetUp instead of
    // the log. The result must be 0 before the stored type means anything, hence the assertion.
    // The code is translated on the way: 119 goes in and 43 is what the settings hold afterwards.
    ASSERT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 119, 0), 0);
    EXPECT_EQ(gv->currentFileReadType, 43);
}

// Rotation and translation are partners: switching one changes the other. The test drives only the
// translation action and checks that each switch sends one command, not a second one from the
// partner that changed with it.
TEST_F(CommandSurface, FlyingTogglesActOnceEachTime)
{
    QAction* rotation = window->action("toolsFlyingRotationAction");
    QAction* translation = window->action("toolsFlyingTranslationAction");
    ASSERT_TRUE(rotation->isChecked());
    // Two rounds show that the pair still works after a full cycle. A handler that was lost or
    // connected again during the first round would change the number of commands in the second.
    for (int round = 0; round < 2; ++round) {
        translation->setChecked(true);
        EXPECT_FALSE(rotation->isChecked());
        translation->setChecked(false);
        EXPECT_TRUE(rotation->isChecked());
    }
    // Translation sends 4005 with 1 when switched on and 0 when switched off. Rotation's own code
    // 4004 is missing although its check mark changed four times, so a change caused by the
    // partner stays silent.
    const std::vector<Command> expected
        = { { 4005, 1, 0, 0 }, { 4005, 0, 0, 0 }, { 4005, 1, 0, 0 }, { 4005, 0, 0, 0 } };
    EXPECT_EQ(sent, expected);
    // A view switching rotation back on later is heard as well.
    sent.clear();
    // Here rotation's code 4004 does appear, with 0 as second code. The silence above must
    // therefore hold only while the partner is switching and must not remain in force afterwards.
    releaseToolsAction(1);
    EXPECT_EQ(sent, (std::vector<Command> { { 4004, 0, 0, 0 } }));
}

// Views call these release functions with a number to switch an action off again. Each function
// has its own numbering: 8 is the sphere for fitting but the mesh for deleting, and 1 is the
// standard pipe in one group and the free extension in another.
TEST_F(CommandSurface, ReleaseSwitchesEachGroupOff)
{
    const struct {
        void (*release)(int);
        int code;
        const char* action;
    } cases[] = {
        { releaseFitObjectAction, 7, "modelFitObjectMeshAction" },
        { releaseFitObjectAction, 8, "modelFitObjectSphereAction" },
        { releaseFitStandardAction, 1, "modelFitStandardPipeAction" },
        { releasePlaneOperationAction, 11, "modelPlaneDefineGroundAction" },
        { releasePointOperationAction, 2, "modelPointPlaceIntersectionAction" },
        { releaseSectionOperationAction, 1, "modelSectionExtendFreelyAction" },
        { releaseDeleteAction, 11, "editDeleteObjectAction" },
        { releaseDeleteAction, 8, "editDeleteObjectTypeMeshAction" },
    };
    for (const auto& entry : cases) {
        QAction* action = window->action(entry.action);
        // The action must be on first, or the check after the release would pass without the
        // release doing anything. Setting the check mark emits toggled but not triggered, and it
        // works on disabled actions too. The empty log at the end covers this step as well as the
        // release.
        action->setChecked(true);
        entry.release(entry.code);
        EXPECT_FALSE(action->isChecked()) << entry.action;
    }
    // Switching off runs no command of those actions.
    EXPECT_TRUE(sent.empty());
}

// A right press on a toolbar button runs the operation as a repetition: the button takes the
// repeat colour while the command runs, and the flag is gone afterwards. The second start, without
// the button, proves the latter.
TEST_F(CommandSurface, RightPressOnAToolButtonRepeatsOnlyThatOperation)
{
    // The model group is disabled at start, and Qt gives no mouse events to a disabled widget, so
    // the press would be lost. Enabling the outer group has to reach the button through the plane
    // group in between, which the check on the button confirms.
    setItemEnabled(window->actionGroup("modelActionGroup"), true);
    QToolBar* planes = window->toolBar(QStringLiteral("Plane Operations"));
    // Buttons carry the object name of their action with "Button" appended.
    auto* button = planes->findChild<QToolButtonExtended*>(QStringLiteral("modelPlaneCutHoleActionButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    QColor during;
    // The repeat colour is there only while the command runs, so it has to be read from inside the
    // signal. The later start from the menu runs this handler again and overwrites the value,
    // which is why it is compared before that.
    QObject::connect(window->action("modelPlaneCutHoleAction"), &QAction::triggered, button,
        [&] { during = button->palette().color(QPalette::Button); });
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // Delivered synchronously, so everything the press causes is finished when the call returns.
    // Only a press is sent and no release, so the operation has to start on the press itself.
    QApplication::sendEvent(button, &press);
    EXPECT_EQ(during, repeatButtonColour);
    EXPECT_EQ(button->palette().color(QPalette::Button), toolBarColour);
    // A later start from the menu is no repetition.
    emit window->action("modelPlaneCutHoleAction")->triggered();
    // The same operation twice: the right press sends 5022 with 1 and the later start sends it
    // with 0. A flag that outlived the press would make the second entry a 1 as well.
    const std::vector<Command> expected = { { 5022, 1, 0, 0 }, { 5022, 0, 0, 0 } };
    EXPECT_EQ(sent, expected);

    // Disabling the action disables its button.
    window->action("modelPlaneCutHoleAction")->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
}

// Goes through the window kinds and tasks in one long sequence. Each step starts from the enabling
// the previous one left behind, so steps cannot be reordered or removed without checking the
// expectations that follow.
TEST_F(CommandSurface, EnablingFollowsWindowKindAndDiscipline)
{
    QAction* capture3 = window->action("toolsCaptureCloudInside3Action");
    QAction* capture2 = window->action("toolsCaptureCloudInside2Action");
    QAction* thin = window->action("toolsDataPointsThinPointsAction");
    QAction* tieIn = window->action("toolsMeasure2Action");
    QAction* report = window->action("fileExportTargetReportAction");
    QAction* pipeFit = window->action("modelFitObjectPipeAction");

    window->pipeworkTask();
    EXPECT_EQ(getActiveDisciplineName(), "Pipework");
    // The first argument switches the set on or off. The second is false for views that leave the
    // tie-in action alone, as the comparison further down shows. The call also records in a global
    // flag that a 3D window is active.
    window->enable3DWindowActions(true, false);
    EXPECT_TRUE(threeDWindowActive);
    EXPECT_FALSE(capture3->isEnabled()); // no capture in Pipework
    EXPECT_TRUE(thin->isEnabled());
    EXPECT_TRUE(pipeFit->isEnabled());
    EXPECT_TRUE(window->action("editUndoAction")->isEnabled());
    // The registration report stays off although a 3D view is active, because the task is not
    // registration. Both conditions are tried out separately further down.
    EXPECT_FALSE(report->isEnabled());
    // The state is remembered instead of expecting a fixed value: the point is that the next call
    // does not touch this action, whatever its state was.
    const bool tieInBefore = tieIn->isEnabled();
    window->enable3DWindowActions(false, false);
    EXPECT_EQ(tieIn->isEnabled(), tieInBefore); // single-scan views leave it
    EXPECT_FALSE(thin->isEnabled());
    EXPECT_FALSE(pipeFit->isEnabled());

    window->structureTask();
    // The same call as under Pipework, now with the second argument true and another discipline.
    // Capture in 3D becomes available because Structure allows it, and the tie-in is switched on
    // because of the second argument.
    window->enable3DWindowActions(true, true);
    EXPECT_TRUE(capture3->isEnabled());
    EXPECT_TRUE(tieIn->isEnabled());
    // A 2D window that still offers capture keeps the data-point set.
    window->enableImageWindowActions(true, false);
    EXPECT_TRUE(capture2->isEnabled());
    // The 3D view goes away while capture in the 2D window is still on, so thinning stays enabled.
    // It goes off only when the image window gives up its set as well, two lines further down. The
    // data-point actions thus depend on both window kinds, not on the last call alone.
    window->enable3DWindowActions(false, true);
    EXPECT_TRUE(thin->isEnabled());
    window->enableImageWindowActions(false, false);
    EXPECT_FALSE(thin->isEnabled());

    // The registration task: report exports only while a 3D view is active.
    window->registrationTask();
    EXPECT_TRUE(window->action("fileOpenScanAction")->isEnabled());
    // The 3D set was switched off earlier, so changing to the registration task alone does not
    // enable the report. Opening a scan, by contrast, needs only the task.
    EXPECT_FALSE(report->isEnabled());
    window->enable3DWindowActions(true, true);
    EXPECT_TRUE(report->isEnabled());
    // The 3D view remains active here, so it is the change of task that takes away both the report
    // and the opening of scans.
    window->miscellaneousTask();
    EXPECT_FALSE(report->isEnabled());
    EXPECT_FALSE(window->action("fileOpenScanAction")->isEnabled());
}

// Follows the way from a discipline name to the menu title and the visible toolbars, once from the
// remembered name, once from a task slot, and once with a name the program does not know.
TEST_F(CommandSurface, DisciplinesShowTheirToolbars)
{
    // Needed for the checks to mean anything: isVisible() is false for every child of a window
    // that is not shown, so the expectations of hidden toolbars would pass without cause.
    window->show();
    const auto shown = [this](const char* title) { return window->toolBar(QString::fromLatin1(title))->isVisible(); };
    // Set by hand as if remembered from an earlier run; the call that follows reads it from the
    // settings and applies the matching task.
    gv->lastActiveDiscipline = "Structure";
    window->applyActiveTask();
    EXPECT_EQ(window->taskMenuItem()->text(), QStringLiteral("Task: Structure"));
    EXPECT_TRUE(shown("Structure Operations") && shown("Common Operations") && shown("Plane Operations"));
    EXPECT_FALSE(shown("Pipework Operations") || shown("Equipment Operations") || shown("Misc Functions"));
    // The main toolbar belongs to no single discipline and stays up. The test and calibration
    // toolbars exist too but remain hidden, like their groups in the catalogue, which are not
    // offered.
    EXPECT_TRUE(shown("Main Operations"));
    EXPECT_FALSE(shown("Test Functions") || shown("Calibration Functions"));

    window->miscellaneousTask();
    EXPECT_EQ(window->taskMenuItem()->text(), QStringLiteral("Task: Miscellaneous"));
    EXPECT_TRUE(shown("Data Points Functions") && shown("Misc Functions"));
    EXPECT_FALSE(shown("Structure Operations") || shown("Plane Operations"));
    // Choosing a task writes its name back into the same setting that the task is restored from,
    // so the choice is what gets applied next time.
    EXPECT_EQ(gv->lastActiveDiscipline, "Miscellaneous");

    // A remembered name that is none of the five changes neither title nor
    // file actions, and hides every discipline's toolbars.
    window->disciplines()->setActiveDiscipline("Pipework");
    // The miscellaneous task left its own title behind. Setting another by hand, together with the
    // Pipework discipline, gives a state in which any change made by the unknown name would be
    // noticed.
    window->taskMenuItem()->setText(QStringLiteral("Task: Piping"));
    gv->lastActiveDiscipline = "Gardening";
    window->applyActiveTask();
    EXPECT_EQ(window->taskMenuItem()->text(), QStringLiteral("Task: Piping"));
    // The Pipework toolbars were the active ones just before, so their absence shows that an
    // unknown name is still passed on as the current discipline and matches no toolbar.
    EXPECT_FALSE(shown("Pipework Operations") || shown("Data Points Functions"));
}

// Tests the manager with bare widgets, without the main window or its fixture. It needs only a
// running QApplication, because QWidget does.
TEST(DisciplineManagerTest, RegistrationReplacesAndHides)
{
    // Declared before the manager, so they are destroyed after it and the pointers it is given
    // stay valid for its whole life.
    QWidget a, b, c;
    // All three start visible, so a widget found hidden later was hidden by the manager.
    for (QWidget* widget : { &a, &b, &c })
        widget->show();
    DisciplineManager manager;
    manager.registerDiscipline("Structure", { &a });
    // The same name again replaces the list instead of adding to it: Structure now stands for b
    // alone. The widget a is in no list any more, but the manager still knows it and hides it on
    // the next change.
    manager.registerDiscipline("Structure", { &b });
    manager.registerDiscipline("Equipment", { &b, &c });
    manager.setActiveDiscipline("Structure");
    EXPECT_FALSE(a.isVisible()); // replaced, still registered
    EXPECT_TRUE(b.isVisible());
    EXPECT_FALSE(c.isVisible());
    manager.setActiveDiscipline("Equipment");
    // b belongs to both disciplines and must still be visible after the change. Hiding the widgets
    // of the old discipline must therefore not come after showing those of the new one.
    EXPECT_TRUE(b.isVisible() && c.isVisible());
    manager.setActiveDiscipline("Nothing");
    EXPECT_FALSE(a.isVisible() || b.isVisible() || c.isVisible());
    // A name without a registration is not refused. It hides all known widgets and is kept as the
    // current name.
    EXPECT_EQ(manager.currentDiscipline(), "Nothing");
}

// The button runs whichever placing mode was used last. The test starts with the flag set that
// marks an open drop-down, then alternates between the button and the second mode.
TEST_F(CommandSurface, PlacePointButtonRepeatsTheChosenMode)
{
    // The press that opened the drop-down runs nothing.
    window->placePointMenuShowing = true;
    // This call uses up the flag: it clears it and returns without a command. The next press
    // therefore acts normally, which the following call relies on.
    window->modelPointPlaceManuallyWrapper();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(window->placePointMenuShowing);
    window->modelPointPlaceManuallyWrapper();
    window->modelPointPlaceManually2();
    window->modelPointPlaceManuallyWrapper();
    // The third code is the mode. The button first sends 1, the mode used when none has been
    // chosen; choosing co-ordinates sends 2, and the button then repeats 2. The second code is 0
    // throughout because no repetition was requested.
    const std::vector<Command> expected = { { 5035, 0, 1, 0 }, { 5035, 0, 2, 0 }, { 5035, 0, 2, 0 } };
    EXPECT_EQ(sent, expected);
}

// Answers the exit question with the button of the answer once it is up.
void answerExitQuestion(QMessageBox::StandardButton answer, int triesLeft = 300)
{
    // Queued before the window is closed, since close() blocks in the question and only the
    // question's event loop can run this timer. The retries end after about 3 seconds (300 at 10
    // ms).
    QTimer::singleShot(10, [answer, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The cast gives null both when no modal window is up and when the one that is up is no
        // message box, so either case counts as "not there yet" and leads to another look.
        if (!box) {
            if (triesLeft > 0)
                answerExitQuestion(answer, triesLeft - 1);
            return;
        }
        // The button is looked up by its standard role, not by its text, so translated labels make
        // no difference. A box that lacks the button is left as it is, and no further look
        // follows.
        if (QAbstractButton* button = box->button(answer))
            button->click();
    });
}

// Closes the window twice, first refusing and then confirming. The first round must leave
// everything usable, because the second works on the same window.
TEST_F(CommandSurface, ExitAsksFirst)
{
    window->show();
    answerExitQuestion(QMessageBox::No);
    // close() returns false when the window turns the request down. The command object and the
    // visible window checked next show that nothing was taken apart before the answer was known.
    EXPECT_FALSE(window->close());
    EXPECT_NE(orvFnc, nullptr);
    EXPECT_TRUE(window->isVisible());

    answerExitQuestion(QMessageBox::Yes);
    EXPECT_TRUE(window->close());
    // The confirmed exit deletes the command object itself and leaves the pointer null, before the
    // window object is destroyed in TearDown.
    EXPECT_EQ(orvFnc, nullptr);
    // Commands now find no command object.
    setCommandSender(nullptr);
    // With the recorder removed, the undo command goes down the real path and gets 1 back instead
    // of 0. Code that runs after the exit thus gets an error value and not a call through a null
    // pointer.
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 2001, 0, 0, 0), 1);
}

} // namespace
