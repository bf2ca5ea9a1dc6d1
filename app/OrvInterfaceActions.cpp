// The action catalogue of the main window: every command as a Qt action in a
// tree of action groups, and the builders that turn the groups into menus and
// toolbar entries. The catalogue is one table; menus, toolbars, enabling and
// the release switches find its items by their object names.
#include "app/OrvInterface.h"

#include "app/ProgramGlobals.h"
#include "app/QActionExtended.h"
#include "math/Strings.h"
#include "math/Trace.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

#include <cstring>

// The bits of a catalogue row, joined with |. Plain adds no bit: Plain | Toggle | Icon is 8 + 32 =
// 40 and asks for an ordinary QAction that can be checked and has a picture. constructActions
// tests Separator first, then Group, and hands the remaining rows to makeAction, so the bits about
// pictures and checking count for single actions only.
enum CatalogueFlag : unsigned {
    Plain = 0,
    // Makes a QActionExtended instead of a QAction. This also decides the toolbars:
    // addGroupButtonsToToolBar gives a button to extended actions only.
    Extended = 1u << 0,
    Group = 1u << 1,
    Separator = 1u << 2,
    Toggle = 1u << 3,
    // The action starts checked. It needs Toggle beside it, since an action that is not checkable
    // has no checked state to show.
    On = 1u << 4,
    Icon = 1u << 5,
    // On an action it takes effect in makeAction. On a group it is applied only after the whole
    // table has been built, because it has to reach members that do not exist yet when the group
    // is made.
    Disabled = 1u << 6,
    // For groups: at most one member is checked at a time, and the checked one may be unchecked
    // again. Groups without it leave their members independent of each other.
    Exclusive = 1u << 7,
    // Connects the slot to toggled(bool) instead of triggered(), so the slot must take a bool and
    // also runs when the program itself changes the checked state.
    OnToggled = 1u << 8,
    Top = 1u << 9,
};

// One row of the table. The type stands outside the unnamed namespace because the header declares
// it for makeAction. The strings are plain pointers that are read while the actions are built and
// connected, with null meaning that the item has no such text, parent or slot.
struct CatalogueEntry {
    const char* name; // "" for the unnamed place-point action
    const char* parent; // null: the main window
    const char* text;
    const char* toolTip;
    // CatalogueFlag bits joned with |, held as a plain unsigned number because joining enumerators
    // gives an integer.
    unsigned flags;
    const char* slot; // the slot's signature; null: none connected
};

namespace {

// In creation order: each top group, then its members; a nested group is
// followed by its own members.
const CatalogueEntry catalogueTable[] = {
    { "fileActionGroup", nullptr, "File", nullptr, Group | Top, nullptr },
    { "fileNewActionGroup", "fileActionGroup", "New", nullptr, Group, nullptr },
    { "fileNewModelAction", "fileNewActionGroup", "Model", "New Model", Extended | Icon, "fileNewModel()" },
    { "fileOpenActionGroup", "fileActionGroup", "Open", nullptr, Group, nullptr },
    { "fileOpenModelAction", "fileOpenActionGroup", "Model ...", "Open Model", Plain | Icon, "fileOpenModel()" },
    { "fileOpenScanAction", "fileOpenActionGroup", "Scan ...", "Open Scan", Plain | Icon, "fileOpenScan()" },
    { "orv_separator_action", "fileOpenActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileOpenPictureAction", "fileOpenActionGroup", "Picture ...", "Open Picture", Plain | Icon,
        "fileOpenPicture()" },
    { "fileOpenPlanAction", "fileOpenActionGroup", "Plan ...", "Open Plan", Plain | Icon, "fileOpenPlan()" },
    { "orv_separator_action", "fileActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileSaveActionGroup", "fileActionGroup", "Save", nullptr, Group | Disabled, nullptr },
    { "fileSaveModelAction", "fileSaveActionGroup", "Model", "Save Model", Plain | Icon, "fileSaveModel()" },
    { "fileSaveScanAction", "fileSaveActionGroup", "Scan", "Save Scan", Plain | Icon, "fileSaveScan()" },
    { "fileSaveAsActionGroup", "fileActionGroup", "Save As", nullptr, Group, nullptr },
    { "fileSaveAsModelAction", "fileSaveAsActionGroup", "Model ...", nullptr, Plain, "fileSaveAsModel()" },
    { "orv_separator_action", "fileSaveAsActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileSaveAsQJCAction", "fileSaveAsActionGroup", "Scan (QJC) ...", nullptr, Plain, "fileSaveAsQJC()" },
    { "fileSaveAsModelPreBetaAction", "fileSaveAsActionGroup", "Model: ORV 3.91 and earlier...", nullptr, Plain,
        "fileSaveAsModelPreBeta()" },
    { "orv_separator_action", "fileActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileImportActionGroup", "fileActionGroup", "Import", nullptr, Group, nullptr },
    { "fileImportXmlAction", "fileImportActionGroup", "Model Report ...", nullptr, Plain, "fileImportXml()" },
    { "orv_separator_action", "fileImportActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileImportASCIIScanAction", "fileImportActionGroup", "ASCII  ...", nullptr, Plain, "fileImportASCIIScan()" },
    { "fileImportPointsFileAction", "fileImportActionGroup", "Points File  ...", nullptr, Plain, "fileImportPoints()" },
    { "fileImportPTXScanAction", "fileImportActionGroup", "PTX  ...", nullptr, Plain, "fileImportPTXScan()" },
    { "fileImportObjectScanAction", "fileImportActionGroup", "Object  ...", nullptr, Plain, "fileImportObjectScan()" },
    { "fileImportSurveyAction", "fileImportActionGroup", "Survey ...", nullptr, Plain, "fileImportSurvey()" },
    { "fileImportTargetCalAction", "fileImportActionGroup", "Target Calibration ...", nullptr, Plain,
        "fileImportTargetCal()" },
    { "fileExportActionGroup", "fileActionGroup", "Export", nullptr, Group | Disabled, nullptr },
    { "fileExportLayerActionGroup", "fileExportActionGroup", "Layer", nullptr, Group, nullptr },
    { "fileExportLayerCurrentVersionAction", "fileExportLayerActionGroup", "Current Version ...", nullptr, Plain,
        "fileExportLayerCurrentVersion()" },
    { "fileExportLayerVersion5Action", "fileExportLayerActionGroup", "Version 5.0 ...", nullptr, Plain,
        "fileExportLayerVersion5()" },
    { "fileExportLayerVersion4Action", "fileExportLayerActionGroup", "Version 4.0 ...", nullptr, Plain,
        "fileExportLayerVersion4()" },
    { "fileExportLayerVersion3Action", "fileExportLayerActionGroup", "Version 3.0 ...", nullptr, Plain,
        "fileExportLayerVersion3()" },
    { "fileExportLayerVersion21Action", "fileExportLayerActionGroup", "Version 2.1 ...", nullptr, Plain,
        "fileExportLayerVersion21()" },
    { "fileExportLayerVersion20Action", "fileExportLayerActionGroup", "Version 2.0 ...", nullptr, Plain,
        "fileExportLayerVersion20()" },
    { "fileExportLayerVersion17Action", "fileExportLayerActionGroup", "Version 1.7 ...", nullptr, Plain,
        "fileExportLayerVersion17()" },
    { "fileExportLayerVersion16Action", "fileExportLayerActionGroup", "Version 1.6 ...", nullptr, Plain,
        "fileExportLayerVersion16()" },
    { "fileExportSatActionGroup", "fileExportActionGroup", "SAT Model", nullptr, Group, nullptr },
    { "fileExportSatCurrentVersionAction", "fileExportSatActionGroup", "Current Version ...", nullptr, Plain,
        "fileExportSatCurrentVersion()" },
    { "fileExportSatVersion5Action", "fileExportSatActionGroup", "Version 5.0 ...", nullptr, Plain,
        "fileExportSatVersion5()" },
    { "fileExportSatVersion4Action", "fileExportSatActionGroup", "Version 4.0 ...", nullptr, Plain,
        "fileExportSatVersion4()" },
    { "fileExportSatVersion3Action", "fileExportSatActionGroup", "Version 3.0 ...", nullptr, Plain,
        "fileExportSatVersion3()" },
    { "fileExportSatVersion21Action", "fileExportSatActionGroup", "Version 2.1 ...", nullptr, Plain,
        "fileExportSatVersion21()" },
    { "fileExportSatVersion20Action", "fileExportSatActionGroup", "Version 2.0 ...", nullptr, Plain,
        "fileExportSatVersion20()" },
    { "fileExportSatVersion17Action", "fileExportSatActionGroup", "Version 1.7 ...", nullptr, Plain,
        "fileExportSatVersion17()" },
    { "fileExportSatVersion16Action", "fileExportSatActionGroup", "Version 1.6 ...", nullptr, Plain,
        "fileExportSatVersion16()" },
    { "fileExportDDPAction", "fileExportActionGroup", "DDP ...", nullptr, Plain, "fileExportDDP()" },
    { "fileExportIgripAction", "fileExportActionGroup", "IGRIP Model ...", nullptr, Plain, "fileExportIgrip()" },
    { "fileExportMacroAction", "fileExportActionGroup", "Microstation Macro ...", nullptr, Plain, "fileExportMacro()" },
    { "fileExportPDMSAction", "fileExportActionGroup", "PDMS ...", nullptr, Plain, "fileExportPDMS()" },
    { "fileExportStlAction", "fileExportActionGroup", "STL Model ...", nullptr, Plain, "fileExportStl()" },
    { "fileExportVrmlAction", "fileExportActionGroup", "VRML Model ...", nullptr, Plain, "fileExportVrml()" },
    { "orv_separator_action", "fileExportActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileExportASCIIAction", "fileExportActionGroup", "ASCII  ...", nullptr, Plain, "fileExportASCIIScan()" },
    { "fileExportSimpleAction", "fileExportActionGroup", "XYZ Scan  ...", nullptr, Plain, "fileExportSimpleScan()" },
    { "fileExportPTXAction", "fileExportActionGroup", "PTX  ...", nullptr, Plain, "fileExportPTXScan()" },
    { "orv_separator_action", "fileExportActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileExportPngAction", "fileExportActionGroup", "Picture ...", nullptr, Plain, "fileExportPng()" },
    { "fileExportTargetCalAction", "fileExportActionGroup", "Target Calibration ...", nullptr, Plain | Disabled,
        nullptr },
    { "fileExportModelInfoAction", "fileExportActionGroup", "Model Report ...", nullptr, Plain,
        "fileExportModelInfo()" },
    { "fileExportTargetReportAction", "fileExportActionGroup", "Registration Report ...", nullptr, Plain,
        "fileExportTargetReport()" },
    { "orv_separator_action", "fileActionGroup", nullptr, nullptr, Separator, nullptr },
    { "fileExitAction", "fileActionGroup", "Exit", "Exit", Plain, "fileExit()" },
    { "editActionGroup", nullptr, "Edit", nullptr, Group | Top | Disabled, nullptr },
    { "editUndoAction", "editActionGroup", "Undo Last Model Operation", "Undo last model operation.", Plain | Icon,
        "editUndo()" },
    { "editRedoAction", "editActionGroup", "Redo Last Model Operation", "Redo last model operation.", Plain | Icon,
        "editRedo()" },
    { "orv_separator_action", "editActionGroup", nullptr, nullptr, Separator, nullptr },
    { "editDeleteObjectAction", "editActionGroup", "Delete Object", "Delete object.", Plain | Toggle | Icon,
        "editDeleteObject()" },
    { "editDeleteObjectTypeActionGroup", "editActionGroup", "Delete Object of Specific Type", nullptr,
        Group | Exclusive, nullptr },
    { "editDeleteObjectTypePlaneAction", "editDeleteObjectTypeActionGroup", "Plane", "Delete planes.",
        Plain | Toggle | Icon, "editDeleteObjectTypePlane()" },
    { "editDeleteObjectTypePipeAction", "editDeleteObjectTypeActionGroup", "Pipe", "Delete pipes.",
        Plain | Toggle | Icon, "editDeleteObjectTypePipe()" },
    { "editDeleteObjectTypeBendAction", "editDeleteObjectTypeActionGroup", "Bend", "Delete bends.",
        Plain | Toggle | Icon, "editDeleteObjectTypeBend()" },
    { "editDeleteObjectTypeDishedAction", "editDeleteObjectTypeActionGroup", "Dished-end", "Delete dished-ends.",
        Plain | Toggle | Icon, "editDeleteObjectTypeDished()" },
    { "editDeleteObjectTypeFlangeAction", "editDeleteObjectTypeActionGroup", "Flange", "Delete flanges.",
        Plain | Toggle | Icon, "editDeleteObjectTypeFlange()" },
    { "editDeleteObjectTypeConeAction", "editDeleteObjectTypeActionGroup", "Cone", "Delete cones.",
        Plain | Toggle | Icon, "editDeleteObjectTypeCone()" },
    { "editDeleteObjectTypeSphereAction", "editDeleteObjectTypeActionGroup", "Sphere", "Delete spheres.",
        Plain | Toggle | Icon, "editDeleteObjectTypeSphere()" },
    { "editDeleteObjectTypeMeshAction", "editDeleteObjectTypeActionGroup", "Mesh", "Delete meshes.",
        Plain | Toggle | Icon, "editDeleteObjectTypeMesh()" },
    { "editDeleteObjectTypePointAction", "editDeleteObjectTypeActionGroup", "Point", "Delete points.",
        Plain | Toggle | Icon, "editDeleteObjectTypePoint()" },
    { "editDeleteObjectTypeSectionAction", "editDeleteObjectTypeActionGroup", "Section", "Delete sections.",
        Plain | Toggle | Icon, "editDeleteObjectTypeSection()" },
    { "viewActionGroup", nullptr, "View", nullptr, Group | Top, nullptr },
    { "viewComponentsBrowserAction", "viewActionGroup", "Model Components Browser ...",
        "Show the Model Components Browser window.", Plain | Toggle | OnToggled, "viewModelComponentsBrowser(bool)" },
    { "viewModellingControlAction", "viewActionGroup", "Modelling Control ...", "Show the Modelling Control window.",
        Plain | Icon | Disabled, "viewModellingControl()" },
    { "viewStandardFittingAction", "viewActionGroup", "Standard Objects Tables ...",
        "Show the Standard Objects Tables window.", Plain | Icon, "viewStandardFitting()" },
    { "viewUserDefinedSectionsAction", "viewActionGroup", "User-defined Section Profiles ...",
        "Show the User-defined Section Profiles window.", Plain | Icon, "viewUserDefinedSections()" },
    { "viewMeasurementLogTextWindowAction", "viewActionGroup", "Measurement Log Window ...",
        "Show the measurement log window.", Plain | Toggle | OnToggled, "viewMeasurementLogTextWindow(bool)" },
    { "toolsActionGroup", nullptr, "Tools", nullptr, Group | Top | Disabled, nullptr },
    { "toolsFlyingActionGroup", "toolsActionGroup", "Flying Controls", nullptr, Group, nullptr },
    { "toolsFlyingRotationAction", "toolsFlyingActionGroup", "Rotation Mode", "Switch to rotation mode.",
        Extended | Toggle | On | Icon | OnToggled, "toolsFlyingRotation(bool)" },
    { "toolsFlyingTranslationAction", "toolsFlyingActionGroup", "Translation Mode", "Switch to translation mode.",
        Extended | Toggle | Icon | OnToggled, "toolsFlyingTranslation(bool)" },
    { "toolsFlyingSelectRotationAction", "toolsFlyingActionGroup", "Select Rotation Centre",
        "Select centre of rotation.", Plain | Toggle | Icon, "toolsFlyingSelectRotation()" },
    { "toolsFlyingSelfRotationAction", "toolsFlyingActionGroup", "Rotate about Self", "Rotate about self.",
        Plain | Toggle | Icon | OnToggled, "toolsFlyingSelfRotation(bool)" },
    { "toolsFlyingZoomToPointAction", "toolsFlyingActionGroup", "Zoom to point", "Zoom to point.", Plain | Icon,
        "toolsFlyingZoomToPoint()" },
    { "toolsCaptureCloudActionGroup", "toolsActionGroup", "Cloud Capture", nullptr, Group, nullptr },
    { "toolsCaptureCloudInside2Action", "toolsCaptureCloudActionGroup", "Capture Cloud Inside Lasso (2D Image Window)",
        "Capture cloud inside lasso (2D Image Window).", Plain | Toggle | Icon, "toolsCaptureCloudInside()" },
    { "toolsCaptureCloudInside3Action", "toolsCaptureCloudActionGroup",
        "Capture Cloud Inside Lasso (3D Modelling Window)", "Capture cloud inside lasso (3D Modelling Window).",
        Plain | Toggle | Icon, "toolsCaptureCloudInside3()" },
    { "toolsDataPointsActionGroup", "toolsActionGroup", "Data Points Functions", nullptr, Group, nullptr },
    { "toolsDataPointsThinPointsAction", "toolsDataPointsActionGroup", "Thin Data Points", "Thin data points.",
        Plain | Icon, "toolsDataPointsThinPoints()" },
    { "toolsDataPointsMixedPixelsAction", "toolsDataPointsActionGroup", "Remove Noise (Mask Mixed Pixels)",
        "Remove noise (mask mixed pixels).", Plain | Toggle | Icon, "toolsDataPointsMixedPixels()" },
    { "toolsDataPointsSegmentActionGroup", "toolsDataPointsActionGroup", "Segmentation", nullptr, Group, nullptr },
    { "toolsDataPointsSegmentApplyAction", "toolsDataPointsSegmentActionGroup", "Find Boundaries",
        "Find boundaries of data by applying segmentation algorithm.", Plain | Toggle | Icon,
        "toolsDataPointsSegmentApply()" },
    { "toolsDataPointsSegmentJoinAction", "toolsDataPointsSegmentActionGroup", "Join Two Segmented Regions",
        "Join two segmented regions.", Plain | Toggle | Icon, "toolsDataPointsSegmentJoin()" },
    { "toolsDataPointsSegmentPlaneAction", "toolsDataPointsSegmentActionGroup", "Define Plane in Segmented Region",
        "Define plane in segmented region.", Plain | Toggle | Icon, "toolsDataPointsSegmentPlane()" },
    { "toolsDataPointsSegmentPipeAction", "toolsDataPointsSegmentActionGroup", "Define Pipe in Segmented Region",
        "Define pipe in segmented region.", Plain | Toggle | Icon, "toolsDataPointsSegmentPipe()" },
    { "orv_separator_action", "toolsDataPointsActionGroup", nullptr, nullptr, Separator, nullptr },
    { "toolsDataPointsShowAllAction", "toolsDataPointsActionGroup", "Restore Data Points", "Restore data points.",
        Plain | Toggle | Icon, "toolsDataPointsShowAll()" },
    { "toolsMiscActionGroup", "toolsActionGroup", "Misc Functions", nullptr, Group, nullptr },
    { "toolsMiscVolumeClippingAction", "toolsMiscActionGroup", "Clash Detection Volume Clipping ...",
        "Apply volume clipping to data points.", Plain | Icon, "toolsMiscVolumeClipping()" },
    { "toolsMiscCancelVolumeClippingAction", "toolsMiscActionGroup", "Cancel Volume Clipping",
        "Cancel volume clipping of data points.", Plain | Icon, "toolsMiscCancelVolumeClipping()" },
    { "orv_separator_action", "toolsMiscActionGroup", nullptr, nullptr, Separator, nullptr },
    { "toolsMiscCreateSliceAction", "toolsMiscActionGroup", "Create Slice",
        "Create plan/elevation slice through data points.", Plain | Icon, "toolsMiscCreateSlice()" },
    { "toolsMiscGeneratePlanViewAction", "toolsMiscActionGroup", "Generate Orthophoto",
        "Generate an orthophoto from data points.", Plain | Icon, "toolsMiscGeneratePlanView()" },
    { "toolsMiscSingleTargetRegAction", "toolsMiscActionGroup", "Single Target Registration",
        "Single Target Registration.", Plain | Icon, "toolsMiscSingleTargetReg()" },
    { "orv_separator_action", "toolsActionGroup", nullptr, nullptr, Separator, nullptr },
    { "toolsShowObjectPropertiesAction", "toolsActionGroup", "Object Properties ...", "Show object properties",
        Plain | Icon, "toolsShowObjectInfo()" },
    { "toolsShowObjectManipulationAction", "toolsActionGroup", "Object Manipulation ...", "Manipulate object",
        Plain | Icon, "toolsManipulateObjects()" },
    { "toolsShowPositionalInfoAction", "toolsActionGroup", "Positional (x,y,z) Information",
        "Show positional (x,y,z) information", Plain | Icon, "toolsShowPositionalInfo()" },
    { "toolsMeasure1Action", "toolsActionGroup", "Intensity: Measure Points", "Measure Points in Intensity Window",
        Plain | Icon, "toolsMeasure1()" },
    { "toolsMeasure4Action", "toolsActionGroup", "Intensity: Single Pipe Diameter",
        "Measure ONE Pipe Diameter in Intensity Window", Plain | Icon, "toolsMeasure4()" },
    { "toolsMeasure5Action", "toolsActionGroup", "Intensity: Two Pipe Diameter",
        "Measure TWO Pipe Diameter in Intensity Window", Plain | Icon, "toolsMeasure5()" },
    { "toolsMeasure6Action", "toolsActionGroup", "Intensity: Pipe Run", "Fit Pipe Run in Intensity Window",
        Plain | Icon, "toolsMeasure6()" },
    { "toolsMeasure7Action", "toolsActionGroup", "Intensity: Structural Steel",
        "Fit Structural Steel in Intensity Window", Plain | Icon, "toolsMeasure7()" },
    { "toolsMeasure2Action", "toolsActionGroup", "Add Tie-In", "Add Tie-In in 3D Space", Plain | Icon,
        "toolsMeasure2()" },
    { "toolsMeasure3Action", "toolsActionGroup", "Intensity: Add Annotation", "Add Annotation in Intensity Window",
        Plain | Icon, "toolsMeasure3()" },
    { "modelActionGroup", nullptr, "Model", nullptr, Group | Top | Disabled, nullptr },
    { "modelFitObjectActionGroup", "modelActionGroup", "Fit Cloud to Object", nullptr, Group, nullptr },
    { "modelFitObjectPlaneAction", "modelFitObjectActionGroup", "Fit Plane to Cloud",
        "Fit plane to cloud of data points.", Extended | Toggle | Icon, "modelFitObjectPlane()" },
    { "modelFitObjectPipeAction", "modelFitObjectActionGroup", "Fit Pipe to Cloud", "Fit pipe to cloud of data points.",
        Extended | Toggle | Icon, "modelFitObjectPipe()" },
    { "modelFitObjectBendAction", "modelFitObjectActionGroup", "Fit Bend to Cloud", "Fit bend to cloud of data points.",
        Extended | Toggle | Icon, "modelFitObjectBend()" },
    { "modelFitObjectDishedEndAction", "modelFitObjectActionGroup", "Fit Dished-end to Cloud",
        "Fit dished-end to cloud of data points", Extended | Toggle | Icon, "modelFitObjectDishedEnd()" },
    { "modelFitObjectFlangeAction", "modelFitObjectActionGroup", "Fit Flange to Cloud",
        "Fit flange to cloud of data points", Extended | Toggle | Icon, "modelFitObjectFlange()" },
    { "modelFitObjectConeAction", "modelFitObjectActionGroup", "Fit Cone to Cloud", "Fit cone to cloud of data points",
        Extended | Toggle | Icon, "modelFitObjectCone()" },
    { "modelFitObjectMeshAction", "modelFitObjectActionGroup", "Fit Mesh to Cloud", "Fit mesh to cloud of data points",
        Extended | Toggle | Icon, "modelFitObjectMesh()" },
    { "modelFitObjectSphereAction", "modelFitObjectActionGroup", "Fit Sphere to Cloud",
        "Fit sphere to cloud of data points", Extended | Toggle | Icon, "modelFitObjectSphere()" },
    { "modelFitObjectPlaneConstrainedAction", "modelFitObjectActionGroup",
        "Fit/Refit Plane to Cloud, Constrained by Another Object",
        "Fit/refit plane to cloud of data points, constrained by another object", Extended | Toggle | Icon,
        "modelFitObjectPlaneConstrained()" },
    { "modelFitObjectPipeConstrainedAction", "modelFitObjectActionGroup",
        "Fit/Refit Pipe to Cloud, Constrained by Another Object",
        "Fit/refit pipe to cloud of data points, constrained by another object", Extended | Toggle | Icon,
        "modelFitObjectPipeConstrained()" },
    { "model2PipePatchNozzleAction", "modelFitObjectActionGroup", "Patch Nozzle", "Patch Nozzle",
        Extended | Toggle | Icon, "model2PipePatchNozzle()" },
    { "orv_separator_action", "modelFitObjectActionGroup", nullptr, nullptr, Separator, nullptr },
    { "model2PipeExtendPipeAction", "modelFitObjectActionGroup", "Extend Pipe to Point (Freely Moving Axis)",
        "Extend Pipe", Extended | Toggle | Icon, "model2PipeExtendPipe()" },
    { "model2PipeHollowPipeAction", "modelFitObjectActionGroup", "Hollow Out Pipe", "Hollow out pipe",
        Extended | Toggle | Icon, "model2PipeHollowPipe()" },
    { "model2PipeIntersectAction", "modelFitObjectActionGroup", "Intersect Two Pipes on Common Plane",
        "Intersect two pipes on common plane", Extended | Toggle | Icon, "model2PipeIntersect()" },
    { "modelFitStandardActionGroup", "modelActionGroup", "Fit Cloud to Standard Object", nullptr, Group, nullptr },
    { "modelFitStandardTBeamAction", "modelFitStandardActionGroup", "Fit Standard T-Beam to Cloud ...",
        "Fit standard T-beam to cloud of data points", Plain | Toggle | Icon, "modelFitStandardTBeam()" },
    { "modelFitStandardSphereAction", "modelFitStandardActionGroup", "Fit Standard Sphere to Cloud ...",
        "Fit standard sphere to cloud of data points", Plain | Toggle | Icon, "modelFitStandardSphere()" },
    { "modelFitStandardUserDefinedAction", "modelFitStandardActionGroup", "Fit User-defined Section to Cloud ...",
        "Fit user-defined section to cloud of data points", Plain | Toggle | Icon, "modelFitUserDefinedSection()" },
    { "modelStructuralActionGroup", "modelActionGroup", "Structural Steel Operations", nullptr, Group, nullptr },
    { "modelStructuralFitOptionsAction", "modelStructuralActionGroup", "Fit Options", "Fit Options",
        Extended | Toggle | Icon, "modelStructuralFitOptions()" },
    { "orv_separator_action", "modelStructuralActionGroup", nullptr, nullptr, Separator, nullptr },
    { "modelStructurePlaneAction", "modelStructuralActionGroup", "Fit Plane to Cloud",
        "Fit plane to cloud of data points.", Plain | Toggle | Icon, "modelFitObjectPlane()" },
    { "modelFitStandardBoxBeamAction", "modelStructuralActionGroup", "Fit Standard Box-Beam to Cloud ...",
        "Fit standard box-beam to cloud of data points", Plain | Toggle | Icon, "modelFitStandardBoxBeam()" },
    { "modelFitStandardIBeamAction", "modelStructuralActionGroup", "Fit Standard I-Beam to Cloud ...",
        "Fit standard I-beam to cloud of data points", Plain | Toggle | Icon, "modelFitStandardIBeam()" },
    { "modelFitStandardCBeamAction", "modelStructuralActionGroup", "Fit Standard C-Beam to Cloud ...",
        "Fit standard C-beam to cloud of data points", Plain | Toggle | Icon, "modelFitStandardCBeam()" },
    { "modelFitStandardLBeamAction", "modelStructuralActionGroup", "Fit Standard L-Beam to Cloud ...",
        "Fit standard L-beam to cloud of data points", Plain | Toggle | Icon, "modelFitStandardLBeam()" },
    { "orv_separator_action", "modelActionGroup", nullptr, nullptr, Separator, nullptr },
    { "modelPlaneActionGroup", "modelActionGroup", "Plane Operations", nullptr, Group, nullptr },
    { "modelPlaneAddVertexAction", "modelPlaneActionGroup", "Add New Vertex", "Add new vertex to plane",
        Extended | Toggle | Icon, "modelPlaneAddVertex()" },
    { "modelPlaneMoveVertexAction", "modelPlaneActionGroup", "Move Vertex", "Move vertex of plane",
        Extended | Toggle | Icon, "modelPlaneMoveVertex()" },
    { "modelPlaneProjectVertexAction", "modelPlaneActionGroup", "Project Vertex onto Plane",
        "Project vertex onto plane", Extended | Toggle | Icon, "modelPlaneProjectVertex()" },
    { "modelPlaneRedefineAllVerticesAction", "modelPlaneActionGroup", "Redefine All Vertices",
        "Redefine all vertices of a plane", Extended | Toggle | Icon, "modelPlaneRedefineAllVertices()" },
    { "modelPlaneDeleteVertexAction", "modelPlaneActionGroup", "Delete Vertex", "Delete vertex of plane",
        Extended | Toggle | Icon, "modelPlaneDeleteVertex()" },
    { "modelPlaneCutHoleAction", "modelPlaneActionGroup", "Cut Hole", "Cut hole into plane", Extended | Toggle | Icon,
        "modelPlaneCutHole()" },
    { "orv_separator_action", "modelPlaneActionGroup", nullptr, nullptr, Separator, nullptr },
    { "modelPlaneSweepPlaneAction", "modelPlaneActionGroup", "Sweep Plane along Axis", "Sweep plane along its axis",
        Extended | Toggle | Icon, "modelPlaneSweepPlane()" },
    { "orv_separator_action", "modelPlaneActionGroup", nullptr, nullptr, Separator, nullptr },
    { "modelPlaneIntersect2PlanesAction", "modelPlaneActionGroup", "Intersect Two Planes", "Intersect two planes",
        Extended | Toggle | Icon, "modelPlaneIntersect2Planes()" },
    { "modelPlaneIntersect3ConvexAction", "modelPlaneActionGroup", "Intersect Three Planes", "Intersect three planes",
        Extended | Toggle | Icon, "modelPlaneIntersect3Convex()" },
    { "modelPlaneIntersect3ConcaveAction", "modelPlaneActionGroup", "Intersect Three Planes, Constraining Third Plane",
        "Intersect three planes, constraining third plane", Extended | Toggle | Icon, "modelPlaneIntersect3Concave()" },
    { "orv_separator_action", "modelPlaneActionGroup", nullptr, nullptr, Separator, nullptr },
    { "modelPlaneDefineGroundAction", "modelPlaneActionGroup", "Define Ground Plane", "Define the ground plane",
        Extended | Toggle | Icon, "modelPlaneDefineGround()" },
    { "modelSectionActionGroup", "modelActionGroup", "Section Operations", nullptr, Group, nullptr },
    { "modelPipeCutPipeAction", "modelSectionActionGroup", "Cut section in two", "Cut section in two",
        Extended | Toggle | Icon, "model2CutPipe()" },
    { "model2PipeBlendAction", "modelSectionActionGroup", "Blend Two Sections Together", "Blend two sections together",
        Extended | Toggle | Icon, "model2PipeBlend()" },
    { "modelSectionExtendFreelyAction", "modelSectionActionGroup", "Extend Section Freely", "Extend section freely",
        Extended | Toggle | Icon, "modelSectionExtendFreely()" },
    { "modelSectionExtendToPlaneAction", "modelSectionActionGroup", "Extend Section to Plane",
        "Extend section to plane", Extended | Toggle | Icon, "modelSectionExtendToPlane()" },
    { "model2PipeActionGroup", "modelActionGroup", "Pipe Operations", nullptr, Group, nullptr },
    { "model2PipeFitOptionsAction", "model2PipeActionGroup", "Fit Options", "Pipe Fitting Options",
        Extended | Toggle | Icon, "model2PipeFitOptions()" },
    { "orv_separator_action", "model2PipeActionGroup", nullptr, nullptr, Separator, nullptr },
    { "modelFitStandardPipeAction", "model2PipeActionGroup", "Fit Standard Pipe to Cloud ...",
        "Fit standard pipe to cloud of data points", Extended | Toggle | Icon, "modelFitStandardPipe()" },
    { "model2PipePatchBendAction", "model2PipeActionGroup", "Patch Elbow Between Two Pipes", "Patch Elbow",
        Extended | Toggle | Icon, "model2PipePatchBend()" },
    { "model2PipePatchFlangeAction", "model2PipeActionGroup", "Patch Flange Onto Pipe", "Patch Flange",
        Extended | Toggle | Icon, "model2PipePatchFlange()" },
    { "model2PipePatchValveAction", "model2PipeActionGroup", "Patch Valve Between Two Flanges", "Patch Valve",
        Extended | Toggle | Icon, "model2PipePatchValve()" },
    { "model2PipePatchSpacerAction", "model2PipeActionGroup", "Patch Spacer Between Two Flanges", "Patch Spacer",
        Extended | Toggle | Icon, "model2PipePatchSpacer()" },
    { "model2PipePatchTeeAction", "model2PipeActionGroup", "Patch Tee Between Two Pipes", "Patch Tee",
        Extended | Toggle | Icon, "model2PipePatchTee()" },
    { "model2PipePatchReducerAction", "model2PipeActionGroup", "Patch Reducer Between Two Pipes", "Patch Reducer",
        Extended | Toggle | Icon, "model2PipePatchReducer()" },
    { "model2PipePatchPipeAction", "model2PipeActionGroup", "Patch Pipe", "Patch Pipe Onto Pipework",
        Extended | Toggle | Icon, "model2PipePatchPipe()" },
    { "model2PipePatchDishedEndAction", "model2PipeActionGroup", "Patch End-Cap Onto Pipe", "Patch End-Cap",
        Extended | Toggle | Icon, "model2PipePatchDished()" },
    { "model2PipePatchOletAction", "model2PipeActionGroup", "Patch Olet Between Two Pipes", "Patch Olet",
        Extended | Toggle | Icon, "model2PipePatchOlet()" },
    { "orv_separator_action", "model2PipeActionGroup", nullptr, nullptr, Separator, nullptr },
    { "model2PipePatchPipeworkAction", "model2PipeActionGroup", "Group Pipework Together", "Group Pipework Together",
        Extended | Toggle | Icon, "model2PipeHealing()" },
    { "modelPipeSnapFlangeBackFace", "model2PipeActionGroup", "Snap Flange To Back Face Using Intensity Window",
        "Snap Flange", Extended | Toggle | Icon | Disabled, "modelSnapFlangeBackFace()" },
    { "modelPointActionGroup", "modelActionGroup", "Point Operations", nullptr, Group, nullptr },
    { "", "modelPointActionGroup", "Place Point Manually", "Place point manually", Extended | Icon,
        "modelPointPlaceManuallyWrapper()" },
    { "modelPointPlaceManually1Action", "placePointAction", "Click in 3D Modelling Window", nullptr, Plain,
        "modelPointPlaceManually1()" },
    { "modelPointPlaceManually2Action", "placePointAction", "Enter Position Co-ordinates", nullptr, Plain,
        "modelPointPlaceManually2()" },
    { "modelPointPlaceIntersectionAction", "modelPointActionGroup", "Place Point at Intersection of Three Planes",
        "Place point at intersection of three planes", Extended | Toggle | Icon, "modelPointPlaceIntersection()" },
    { "optionsActionGroup", nullptr, "Options", nullptr, Group | Top, nullptr },
    { "optionsGlobalOptionsAction", "optionsActionGroup", "Global Options ...", "Global options/preferences for %s",
        Plain | Icon, "optionsGlobalOptions()" },
    { "testFuncsActionGroup", nullptr, "Test Functions", nullptr, Group | Top, nullptr },
    { "testFunc1Action", "testFuncsActionGroup", "Apply Test Function 1", "Apply test function 1", Plain | Icon,
        "testFunc1()" },
    { "testFunc2Action", "testFuncsActionGroup", "Apply Test Function 2", "Apply test function 2", Plain | Icon,
        "testFunc2()" },
    { "testFunc3Action", "testFuncsActionGroup", "Apply Test Function 3", "Apply test function 3", Plain | Icon,
        "testFunc3()" },
    { "testFunc4Action", "testFuncsActionGroup", "Apply Test Function 4", "Apply test function 4", Plain | Icon,
        "testFunc4()" },
    { "testFunc5Action", "testFuncsActionGroup", "Apply Test Function 5", "Apply test function 5", Plain | Icon,
        "testFunc5()" },
    { "calibFuncsActionGroup", nullptr, "Calibration Functions", nullptr, Group | Top, nullptr },
    { "calibFunc1Action", "calibFuncsActionGroup", "Apply Calibration Function 1", "Apply calib function 1",
        Plain | Icon, "calibFunc1()" },
    { "calibFunc2Action", "calibFuncsActionGroup", "Apply Calibration Function 2", "Apply calib function 2",
        Plain | Icon, "calibFunc2()" },
    { "calibFunc3Action", "calibFuncsActionGroup", "Apply Calibration Function 3", "Apply calib function 3",
        Plain | Icon, "calibFunc3()" },
    { "calibFunc4Action", "calibFuncsActionGroup", "Apply Calibration Function 4", "Apply calib function 4",
        Plain | Icon, "calibFunc4()" },
    { "calibFunc5Action", "calibFuncsActionGroup", "Apply Calibration Function 5", "Apply calib function 5",
        Plain | Icon, "calibFunc5()" },
    { "helpActionGroup", nullptr, "Help", nullptr, Group | Top, nullptr },
    { "helpManualAction", "helpActionGroup", "Manual ...", "Manual", Plain | Icon, "helpManual()" },
    { "orv_separator_action", "helpActionGroup", nullptr, nullptr, Separator, nullptr },
    { "helpCopyLogsAction", "helpActionGroup", "Copy log Files", "Copy log files to the location of your choice", Plain,
        "helpCopyLogs()" },
    { "helpAboutORVAction", "helpActionGroup", "About %s ...", "About %s", Plain, "helpAboutORV()" },
    { "helpAboutQTAction", "helpActionGroup", "About QT ...", "About QT", Plain, "helpAboutQT()" },
    { "miscActionGroup", nullptr, nullptr, nullptr, Group | Top, nullptr },
    { "resetUStationLinkAction", "miscActionGroup", "Reset Microstation Link", "Reset Microstation Link", Plain | Icon,
        "resetUStationLink()" },
};

// All separators share this object name, so they cannot be looked up one by one: constructActions
// keeps them in separatorActions and not in the catalogue. The name also stands in neverOffered,
// so the builders add a separator for the marker and then do not add the marker itself as a
// command.
const char* const separatorName = "orv_separator_action";

// A key for one action, joined to its catalogue row by object name. A row whose name matches no
// action has no effect and is not reported.
struct ShortcutEntry {
    const char* name;
    const char* keys;
};

// The second capture-cloud action once shared F12 with the first; Qt fires
// neither action for an ambiguous key, so it has a key of its own.
const ShortcutEntry shortcutTable[] = {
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
    { "toolsCaptureCloudInside3Action", "Shift+F12" },
    { "optionsGlobalOptionsAction", "Ctrl+G" },
    { "helpManualAction", "F1" },
};

// Items the program never offers, and those its build switches hold back.
const char* const neverOffered[] = {
    // No operation can be redone: Redo would do nothing.
    "editRedoAction",
    "fileImportSurveyAction",
    "fileExportSimpleAction",
    "fileExportDDPAction",
    "fileExportPngAction",
    "fileExportMacroAction",
    "fileExportPDMSAction",
    "viewUserDefinedSectionsAction",
    "toolsDataPointsSegmentActionGroup",
    "toolsDataPointsSegmentApplyAction",
    "toolsDataPointsSegmentJoinAction",
    "toolsDataPointsSegmentPlaneAction",
    "toolsDataPointsSegmentPipeAction",
    "toolsMiscVolumeClippingAction",
    "toolsMiscCancelVolumeClippingAction",
    "toolsMiscCreateSliceAction",
    "toolsMiscSingleTargetRegAction",
    "modelFitStandardTBeamAction",
    "modelFitStandardSphereAction",
    "modelFitStandardUserDefinedAction",
    "spacerAction",
    "blankAction",
    "miscActionGroup",
    "orv_separator_action",
};
// Held back while hideDevelopmentFunctions is true. isOffered looks only at an item's own name, so
// the members are listed beside their group: with the group alone listed, testFunc1Action would
// still be offered when asked for directly. testFunc2Action is left to its own switch,
// testFunction2Enabled.
const char* const developmentItems[] = {
    "fileImportPointsFileAction",
    "testFuncsActionGroup",
    "testFunc1Action",
    "testFunc3Action",
    "testFunc4Action",
    "testFunc5Action",
    "calibFunc1Action",
    "calibFunc2Action",
    "calibFunc3Action",
    "calibFunc5Action",
    "helpAboutQTAction",
};
// Held back while calibrationFunctionsEnabled is false. The other calibration functions stand in
// developmentItems, so turning on calibration alone offers the group with calibFunc4Action, while
// 1, 2, 3 and 5 also need hideDevelopmentFunctions to be false.
const char* const calibrationItems[] = {
    "fileImportTargetCalAction",
    "fileExportTargetCalAction",
    "calibFuncsActionGroup",
    "calibFunc4Action",
};

// Takes the array by reference so that the compiler deduces its length N: a name can be added to a
// list without keeping a count anywhere. A plain pointer to names would not compile here.
template <std::size_t N> bool listed(const char* const (&names)[N], const QByteArray& name)
{
    // QByteArray's comparison with a C string compares the characters, not the addresses. Case
    // matters and the whole name has to match.
    for (const char* entry : names)
        if (name == entry)
            return true;
    return false;
}

// Compares the exact class name instead of using qobject_cast, which would accept every subclass.
// A QWidgetAction, for example, is refused. A new action class with its own Q_OBJECT has to be
// named here, or the menus, the toolbars and isOffered will pass it over.
bool isActionClass(const QObject* object)
{
    const char* name = object->metaObject()->className();
    return std::strcmp(name, "QAction") == 0 || std::strcmp(name, "QActionExtended") == 0;
}

// The counterpart of isActionClass for groups, with the same exact comparison. The builders use
// the pair to decide whether a child is added as a command or entered as a group.
bool isGroupClass(const QObject* object)
{
    const char* name = object->metaObject()->className();
    return std::strcmp(name, "QActionGroup") == 0 || std::strcmp(name, "QActionGroupExtended") == 0;
}

// Recognises a separator by its object name, not by QAction::isSeparator(), so a separator made
// elsewhere under another name is not taken for one.
bool isSeparatorMarker(const QObject* object) { return object->objectName() == QLatin1String(separatorName); }

// Gives the text shown to the user. Null stays a null string, which lets rows without a text pass
// through without a special case.
QString translated(const char* text)
{
    // Has to come first: strstr may not be given a null pointer.
    if (!text)
        return QString();
    // The three texts with the program's title are formatted first.
    if (std::strstr(text, "%s"))
        return QCoreApplication::translate("OrvInterface", formatMessage(text, applicationTitle));
    // Looks the text up under the context "OrvInterface" and returns it unchanged when no
    // translation is installed. For the texts with %s the lookup key is the finished sentence,
    // title included, so a translation has to be filed under that sentence and not under the
    // pattern.
    return QCoreApplication::translate("OrvInterface", text);
}

// Icons that serve more than one action share one picture.
const char* iconKey(const char* name)
{
    // The key chooses the tile's colour in drawIcon, while the initials still come from the
    // action's own text. This name begins with "modelStruct" and would get that family's colour;
    // the substitute begins with "modelFit", so the command looks the same as the other Fit Plane
    // command.
    if (!std::strcmp(name, "modelStructurePlaneAction"))
        return "modelFitObjectPlaneAction";
    // Without the substitute this name would fall through to the general "model" colour. With it
    // the tile takes the "modelStruct" colour, and as both commands read "Fit Options" both tiles
    // show FO.
    if (!std::strcmp(name, "model2PipeFitOptionsAction"))
        return "modelStructuralFitOptionsAction";
    // Compares the first 8 characters only, so testFunc1Action to testFunc5Action all give the one
    // key. No family in drawIcon begins like that, so these tiles end up with the grey of the last
    // row.
    if (!std::strncmp(name, "testFunc", 8))
        return "testFunc";
    if (!std::strncmp(name, "calibFunc", 9))
        return "calibFunc";
    // All other actions are their own key. The result is either a literal or the pointer passed
    // in, so it lives no longer than the caller's name.
    return name;
}

// Takes the action's own name, not the key from iconKey. The size also sets the lettering, which
// drawIcon makes half as high as the tile: 22 gives 11 pixels, 24 gives 12 and 32 gives 16.
QSize iconSizeOf(const char* name)
{
    if (!std::strcmp(name, "editUndoAction") || !std::strcmp(name, "editRedoAction")
        || !std::strcmp(name, "editDeleteObjectAction"))
        return QSize(22, 22);
    if (!std::strcmp(name, "toolsMeasure3Action"))
        return QSize(32, 32);
    return QSize(24, 24);
}

// A small picture of our own: a rounded tile in a colour of the command's
// family, with the initials of the command's text.
QIcon drawIcon(const char* key, const QString& text, QSize size)
{
    // A QPixmap needs the application object to exist, so the catalogue can only be built after
    // QApplication has been created.
    QPixmap pixmap(size);
    // A new pixmap has undefined contents. Without this fill the corners outside the rounded tile
    // would show whatever was in memory.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The first matching prefix wins, so a longer prefix has to stand before the shorter one it
    // begins with: "toolsFlying" before "tools", "modelPlane" before "model". With "model" first,
    // every model command would get the same colour. The table is static, so the colours are built
    // once and not for each icon.
    static const struct {
        // The empty prefix of the last row has length 0, and strncmp over 0 characters reports a
        // match. It therefore catches every key left over and must stay last.
        const char* prefix;
        QColor colour;
    } families[] = {
        { "file", QColor(70, 110, 170) },
        { "edit", QColor(170, 70, 60) },
        { "view", QColor(90, 140, 90) },
        { "toolsFlying", QColor(60, 140, 160) },
        { "toolsCapture", QColor(150, 100, 170) },
        { "toolsDataPoints", QColor(120, 120, 50) },
        { "tools", QColor(90, 100, 130) },
        { "modelPlane", QColor(190, 130, 40) },
        { "modelFit", QColor(40, 130, 110) },
        { "modelStruct", QColor(130, 90, 60) },
        { "modelSection", QColor(100, 80, 150) },
        { "modelPoint", QColor(180, 60, 120) },
        { "model", QColor(50, 110, 60) },
        { "", QColor(110, 110, 110) },
    };
    QColor colour;
    // For the key "modelPlaneCutHoleAction" the rows for file, edit, view and tools fail, then
    // "modelPlane" matches and the loop stops before it reaches "model".
    for (const auto& family : families)
        if (!std::strncmp(key, family.prefix, std::strlen(family.prefix))) {
            colour = family.colour;
            break;
        }
    // A factor of 140 divides the brightness by 1.4, which gives the tile an edge in a darker
    // shade of its own colour.
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp with
    // antialiasing on and is not cut off at the border. For a 24 by 24 tile the rectangle runs
    // from 0.5 to 23.5.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    QString initials;
    // Skipping empty parts matters for word.at(0): a text with two spaces in a row, such as "ASCII
    // ...", would otherwise give an empty word with no first character. Words that begin with a
    // bracket or a dot are passed over, and after two initials nothing more is added: "Positional
    // (x,y,z) Information" gives PI, "Global Options ..." gives GO and "Dished-end" gives D.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.at(0).isLetterOrNumber() && initials.size() < 2)
            initials += word.at(0).toUpper();
    // Starts from the painter's font and sets its size in pixels, not points, so that the letters
    // keep their proportion to the tile whatever the screen's resolution.
    QFont font = painter.font();
    font.setPixelSize(size.height() / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, initials);
    return QIcon(pixmap);
}

} // namespace

// Finds an action by its object name. Null comes back for an unknown name and also for the name of
// a group, because the cast fails: action("fileActionGroup") is null. The name itself may not be
// null. Separators and the spacer are not in the catalogue and cannot be found here.
QAction* OrvInterface::action(const char* name) const
{
    // The Place Point Manually action is made with an empty name and is never put in the
    // catalogue, so its pointer is returned directly. Until constructActions has reached its row
    // this is null.
    if (!std::strcmp(name, "placePointAction"))
        return placePointAction;
    return qobject_cast<QAction*>(catalogue.value(QString::fromLatin1(name)));
}

// The counterpart of action() for groups: an unknown name or the name of a single action gives
// null.
QActionGroup* OrvInterface::actionGroup(const char* name) const
{
    return qobject_cast<QActionGroup*>(catalogue.value(QString::fromLatin1(name)));
}

// Decides by the item's class and its own name, without looking at its parents: a member of a
// refused group can still be offered, as resetUStationLinkAction is although miscActionGroup is
// not. makeAction uses the answer for visibility, and the menu and toolbar builders ask again
// before they add anything. One refusal is enough, so the order of the tests does not matter.
bool OrvInterface::isOffered(QObject* item) const
{
    // Null is refused here, so the result of a failed lookup can be passed in. Objects that are
    // neither actions nor groups, such as a QMenu, are refused as well; menus have isMenuOffered.
    if (!item || !(isActionClass(item) || isGroupClass(item)))
        return false;
    const QByteArray name = item->objectName().toLatin1();
    if (listed(neverOffered, name))
        return false;
    // The switches are compile-time constants, so the answer for a name stays the same for the
    // whole run.
    if (hideDevelopmentFunctions && listed(developmentItems, name))
        return false;
    if (!calibrationFunctionsEnabled && listed(calibrationItems, name))
        return false;
    // This action has a switch of its own and does not follow hideDevelopmentFunctions. When it is
    // switched on while its group is still held back, the command is offered but addGroupToMenu
    // will not reach it through the group.
    if (!testFunction2Enabled && name == "testFunc2Action")
        return false;
    if (!meshingEnabled && name == "modelFitObjectMeshAction")
        return false;
    // Whatever no list names is offered. That includes the unnamed place-point action, whose empty
    // name matches no entry, so a new catalogue row appears unless it is added to a list.
    return true;
}

// Judges a menu by its object name, which must be exactly one of these strings. Unlike isOffered,
// it refuses what it does not know: a menu named "Tools" or "Model" gives false, and so does a new
// menu until its name is added here.
bool OrvInterface::isMenuOffered(QMenu* menu) const
{
    if (!menu)
        return false;
    const QString title = menu->objectName();
    if (title == QLatin1String("File") || title == QLatin1String("Edit") || title == QLatin1String("View")
        || title == QLatin1String("Options") || title == QLatin1String("Help"))
        return true;
    // The ampersand belongs to the object name that is compared. A menu named "Test Functions"
    // would not match and would fall through to the refusal at the end.
    if (title == QLatin1String("Test Fu&nctions"))
        return !hideDevelopmentFunctions;
    if (title == QLatin1String("Calibration"))
        return calibrationFunctionsEnabled;
    return false;
}

// Builds one action from its row, complete except for its connection: the slot is connected later
// by connectActions, so setting the checked state here runs no command. The caller enters the
// result in the catalogue.
QAction* OrvInterface::makeAction(const CatalogueEntry& entry, QObject* parent)
{
    QAction* made = nullptr;
    // The extended class receives its object name through the constructor; a plain QAction is
    // given it afterwards. Either way the name has to be set before isOffered is asked below,
    // since that answer depends on it.
    if (entry.flags & Extended)
        made = new QActionExtended(parent, entry.name, false);
    else {
        // Qt puts an action whose parent is a QActionGroup into that group by itself, which is why
        // no addAction call follows. The group's exclusion policy then applies to the action too.
        made = new QAction(parent);
        made->setObjectName(QString::fromLatin1(entry.name));
    }
    // Has to come before setChecked, because the checked state only counts on a checkable action.
    // The rotation mode is the one row that starts checked.
    made->setCheckable((entry.flags & Toggle) != 0);
    if (entry.flags & On)
        made->setChecked(true);
    // The initials are taken from the translated text, so the letters on the tile follow the
    // language of the program.
    if (entry.flags & Icon)
        made->setIcon(drawIcon(iconKey(entry.name), translated(entry.text), iconSizeOf(entry.name)));
    made->setText(translated(entry.text));
    // Without a tool tip of its own an action shows the one Qt derives from its text.
    if (entry.toolTip)
        made->setToolTip(translated(entry.toolTip));
    // Goes through the whole table without stopping, so if a name were listed twice the later key
    // would replace the earlier one. The key text is itself translatable, which lets a translation
    // choose other keys.
    for (const ShortcutEntry& shortcut : shortcutTable)
        if (!std::strcmp(shortcut.name, entry.name))
            made->setShortcut(QKeySequence(QCoreApplication::translate("OrvInterface", shortcut.keys)));
    // Covers only a row that carries the flag itself. An action inside a disabled group is still
    // enabled at this point and is switched off at the end of constructActions.
    if (entry.flags & Disabled)
        made->setEnabled(false);
    // strcmp gives 0 for equal strings, so the condition holds for all rows but these two, which
    // keep the visibility Qt gave them. The menu and toolbar builders still ask isOffered, so
    // fileExportSimpleAction stays out of the menus even though it is not hidden here.
    if (std::strcmp(entry.name, "fileExportASCIIAction") && std::strcmp(entry.name, "fileExportSimpleAction"))
        made->setVisible(isOffered(made));
    // The action belongs to the parent it was given, and Qt deletes it together with that parent.
    return made;
}

// Builds every item of the catalogue in table order, then applies the disabled groups, then
// fetches the pointers the window uses directly. connectActions and the menu and toolbar builders
// depend on its results and have to run after it.
void OrvInterface::constructActions()
{
    // The spacer: a narrow blank that keeps the Main Operations sections apart.
    spacerAction = new QAction(this);
    // The name stands in neverOffered, so the group builders would refuse the spacer; it can only
    // reach a toolbar by being added directly. It is not entered in the catalogue either, so
    // action("spacerAction") gives null.
    spacerAction->setObjectName(QStringLiteral("spacerAction"));
    // The blank picture is what gives the spacer its width: 6 pixels, at the 24 pixel height of
    // the ordinary icons.
    QPixmap blank(6, 24);
    blank.fill(Qt::transparent);
    spacerAction->setIcon(QIcon(blank));
    // Disabled so that the gap cannot be clicked like a button.
    spacerAction->setEnabled(false);

    // A row's parent has to be made before the row itself, because it is looked up among the items
    // made so far. The order of the rows also becomes the order of the children, and with it the
    // order of the entries in menus and toolbars.
    for (const CatalogueEntry& entry : catalogueTable) {
        // Rows without a parent name hang directly on the window.
        QObject* parent = this;
        if (entry.parent) {
            // The two ways of placing a point are children of an action, not of a group. That
            // action has no name to look up, so its pointer is used, which its own row has set
            // just before. A walk through modelPointActionGroup does not meet them, as it sees
            // only the group's direct children.
            parent = !std::strcmp(entry.parent, "placePointAction")
                ? placePointAction
                : catalogue.value(QString::fromLatin1(entry.parent));
            // A misspelt or later parent costs the row but not the start of the program. If the
            // skipped row was a group, its members find no parent either, and each is logged and
            // skipped in turn.
            if (!parent) {
                logStream() << "OrvInterface::constructActions ==> no parent " << entry.parent << " for " << entry.name
                            << std::endl;
                continue;
            }
        }
        // The marker is made as a child of the group, so it keeps its place between the commands
        // when the builders walk the children. It goes into neither the catalogue nor
        // catalogueOrder: the shared name would make each new marker replace the one before.
        if (entry.flags & Separator) {
            auto* marker = new QAction(parent);
            marker->setObjectName(QLatin1String(separatorName));
            marker->setSeparator(true);
            separatorActions.append(marker);
            continue;
        }
        QObject* item = nullptr;
        if (entry.flags & Group) {
            // A nested group is a QObject child of the outer one, not one of its actions. Qt's own
            // group functions therefore do not reach it, and setItemEnabled and the builders walk
            // children() instead.
            auto* group = new QActionGroup(parent);
            group->setObjectName(QString::fromLatin1(entry.name));
            // QActionGroup has no text of its own, so it is kept as a property, from which
            // addGroupToMenu takes the title of the popup.
            if (entry.text)
                group->setProperty("text", translated(entry.text));
            // Again strcmp is nonzero for a different name, so this branch serves all groups but
            // miscActionGroup. That group stands in neverOffered, and setVisible(isOffered(group))
            // would hide it; leaving the call out keeps it visible while the menus still pass it
            // over.
            if (std::strcmp(entry.name, "miscActionGroup")) {
                // Qt's default policy is Exclusive, so None has to be set explicitly or the
                // checkable members would uncheck each other. ExclusiveOptional, used for deleting
                // objects of one type, allows one checked member and also none.
                group->setExclusionPolicy((entry.flags & Exclusive) ? QActionGroup::ExclusionPolicy::ExclusiveOptional
                                                                    : QActionGroup::ExclusionPolicy::None);
                group->setVisible(isOffered(group));
            } else {
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
            }
            item = group;
        } else {
            QAction* made = makeAction(entry, parent);
            // An empty name marks the place-point row, the only one without a name. Its pointer
            // must be set here, before the loop comes to the two rows that name it as their
            // parent.
            if (!*entry.name) {
                // The unnamed Place Point Manually action never toggles.
                made->setCheckable(false);
                placePointAction = made;
            }
            item = made;
        }
        // The slot and the choice of signal travel with the item as properties, so that
        // connectActions can work from the items without searching the table again. Groups and
        // rows without a slot get an empty value, which connectActions skips.
        item->setProperty("orvSlot", entry.slot ? QByteArray(entry.slot) : QByteArray());
        item->setProperty("orvOnToggled", (entry.flags & OnToggled) != 0);
        // The hash serves the lookup by name and catalogueOrder keeps the sequence. The unnamed
        // action goes only into the list, and connectActions, which walks the list, still connects
        // it.
        if (*entry.name)
            catalogue.insert(QString::fromLatin1(entry.name), item);
        catalogueOrder.append(item);
    }
    // A disabled group disables its members, nested groups included.
    for (const CatalogueEntry& entry : catalogueTable)
        if ((entry.flags & Group) && (entry.flags & Disabled))
            setItemEnabled(catalogue.value(QString::fromLatin1(entry.name)), false);

    // Fetched by name once the table is complete. If one of these rows were renamed, its pointer
    // would quietly become null.
    viewComponentsBrowserAction = action("viewComponentsBrowserAction");
    viewMeasurementLogTextWindowAction = action("viewMeasurementLogTextWindowAction");
    resetUStationLinkAction = action("resetUStationLinkAction");
}

// Connects each catalogue action to the slot named in its row. It works from catalogueOrder, so it
// does nothing before constructActions has run, and a second call would connect everything again
// and run each command twice.
void OrvInterface::connectActions()
{
    for (QObject* item : std::as_const(catalogueOrder)) {
        auto* made = qobject_cast<QAction*>(item);
        const QByteArray slot = item->property("orvSlot").toByteArray();
        // Passes over groups, for which the cast gives null, and actions without a slot such as
        // fileExportTargetCalAction.
        if (!made || slot.isEmpty())
            continue;
        const bool onToggled = item->property("orvOnToggled").toBool();
        // String connections: the catalogue names its slots by signature.
        const QByteArray signal = onToggled ? QByteArray("2toggled(bool)") : QByteArray("2triggered()");
        // Signatures are checked only when this line runs: a misspelt slot compiles, is logged
        // here and leaves its action without effect, while the others are still connected. A slot
        // that takes a bool cannot be joined to triggered(), which passes nothing, so its row
        // needs OnToggled.
        if (!connect(made, signal.constData(), this, (QByteArray("1") + slot).constData()))
            logStream() << "OrvInterface::connectActions ==> cannot connect " << slot.constData() << std::endl;
    }
}

// Switches a single action directly and a group by walking down to every action below it. It
// reaches only children that exist at the time of the call, which is why constructActions calls it
// after the whole table is built. Switching off fileExportActionGroup, for instance, also switches
// off the Layer and SAT Model versions two levels down.
void setItemEnabled(QObject* item, bool enabled)
{
    // Accepts null, so the result of a failed lookup can be passed without a test.
    if (!item)
        return;
    // Stops at the action: children of an action are not visited, so the two entries below the
    // place-point action keep their own state when it is switched.
    if (auto* single = qobject_cast<QAction*>(item)) {
        single->setEnabled(enabled);
        return;
    }
    // Children that are neither actions nor groups are left alone.
    if (!qobject_cast<QActionGroup*>(item))
        return;
    // The group's own state is only recorded: Qt's group would hold back a
    // member that a rule enables on its own while the group is off.
    item->setProperty("orvEnabled", enabled);
    // Each member is overwritten, whatever a rule had set before. A rule that switches a single
    // member therefore has to run after the call for its group. Separators are left out because
    // they have no state to grey.
    for (QObject* child : item->children())
        if (!isSeparatorMarker(child))
            setItemEnabled(child, enabled);
}

// For an action this is Qt's own state. For a group it is the last value given to setItemEnabled,
// which says nothing certain about the members: one of them may have been switched on its own
// since then.
bool isItemEnabled(const QObject* item)
{
    if (!item)
        return false;
    if (auto* single = qobject_cast<const QAction*>(item))
        return single->isEnabled();
    // A group that was never switched has no recorded value and counts as enabled, which matches
    // its members, as they start enabled unless their own rows say otherwise.
    const QVariant recorded = item->property("orvEnabled");
    return !recorded.isValid() || recorded.toBool();
}

// Appends the group's offered members to the menu in creation order, and turns each offered nested
// group into a submenu by calling itself, to any depth. The menu receives the catalogue's own
// actions, not copies, so their text, state and shortcut stay the same wherever they appear.
// Calling it twice for one menu would add separators and submenus a second time.
void OrvInterface::addGroupToMenu(QObject* group, QMenu* menu)
{
    // A refused group adds nothing at all, even if some of its members would be offered on their
    // own.
    if (!group || !menu || !isOffered(group))
        return;
    for (QObject* child : group->children()) {
        if (isActionClass(child)) {
            // No else is needed: the marker's name is in neverOffered, so the test that follows
            // refuses it and it is not added as a command as well.
            if (isSeparatorMarker(child))
                menu->addSeparator();
            if (isOffered(child))
                menu->addAction(static_cast<QAction*>(child));
        } else if (isGroupClass(child) && isOffered(child)) {
            // The window is the parent because QMenu::addMenu does not take over the submenu; the
            // popup lives until the window is destroyed.
            auto* popup = new QMenu(this);
            popup->setTitle(child->property("text").toString());
            // For fileOpenActionGroup the popup is named "fileOpenActionGroupPopup", a name that
            // does not clash with the group's.
            popup->setObjectName(child->objectName() + QStringLiteral("Popup"));
            addGroupToMenu(child, popup);
            menu->addMenu(popup);
        }
    }
}

namespace {

// Puts one action on the toolbar, either as Qt's ordinary button or, with buttons set, as a
// QToolButtonExtended. The cast is unchecked: the callers have made sure with isActionClass that
// the item is an action.
void addOneToToolBar(QObject* item, QToolBar* toolbar, bool buttons)
{
    auto* single = static_cast<QAction*>(item);
    if (!buttons) {
        // Has to come before widgetForAction, which finds a button only once the action is on the
        // toolbar.
        toolbar->addAction(single);
        // An extended action remembers the button Qt made for it too.
        if (!std::strcmp(item->metaObject()->className(), "QActionExtended"))
            static_cast<QActionExtended*>(single)->addedTo(toolbar->widgetForAction(single));
        return;
    }
    // Only extended actions get a button of their own.
    if (std::strcmp(item->metaObject()->className(), "QActionExtended"))
        return;
    // The exact class name was compared just above, so this downcast holds.
    auto* extended = static_cast<QActionExtended*>(single);
    auto* button = new QToolButtonExtended(toolbar, extended);
    button->setObjectName(single->objectName() + QStringLiteral("Button"));
    // The toolbar wraps the button in an action of its own, so widgetForAction with the
    // catalogue's action would not find it. The extended action is therefore told about the button
    // directly.
    toolbar->addWidget(button);
    extended->addedTo(button);
    // Copies the state the action has at this moment, so a button made for a member of a disabled
    // group starts greyed.
    button->setEnabled(single->isEnabled());
}

// The common part of both toolbar builders. The item may be a separator, a single action or a
// group; of a group the direct members are added and, with descend, the members of its nested
// groups as well. Toolbars have no submenus here, so the nested members stand in one row with the
// others.
void addToToolBar(OrvInterface* window, QObject* item, QToolBar* toolbar, bool descend, bool buttons)
{
    if (!item || !toolbar)
        return;
    // The marker adds its separator and then fails the isOffered test below, which ends the call.
    if (isSeparatorMarker(item))
        toolbar->addSeparator();
    // Asked before the class is looked at, so from here on the item is known to be an action or a
    // group.
    if (!window->isOffered(item))
        return;
    if (isActionClass(item)) {
        addOneToToolBar(item, toolbar, buttons);
        return;
    }
    for (QObject* child : item->children()) {
        if (isActionClass(child)) {
            if (isSeparatorMarker(child))
                toolbar->addSeparator();
            if (window->isOffered(child))
                addOneToToolBar(child, toolbar, buttons);
        } else if (isGroupClass(child) && descend) {
            // Passing false ends the descent after one level. For fileActionGroup with descend
            // set, the direct actions of fileExportActionGroup are reached, but those of
            // fileExportLayerActionGroup inside it are not. Nested groups are tested with
            // isOffered inside the call.
            addToToolBar(window, child, toolbar, false, buttons);
        }
    }
}

} // namespace

// Uses the buttons Qt makes itself, so plain and extended actions both appear. A null item, for
// instance from a name the catalogue does not have, adds nothing.
void OrvInterface::addGroupToToolBar(QObject* item, QToolBar* toolbar, bool descend)
{
    addToToolBar(this, item, toolbar, descend, false);
}

// Makes a QToolButtonExtended for each extended action and passes over the plain ones without a
// message, though separators are still added. Of modelStructuralActionGroup, for example, only the
// Fit Options command gets a button, because the other commands in that group are plain.
void OrvInterface::addGroupButtonsToToolBar(QObject* item, QToolBar* toolbar, bool descend)
{
    addToToolBar(this, item, toolbar, descend, true);
}
