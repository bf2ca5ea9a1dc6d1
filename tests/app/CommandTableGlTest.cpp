// Every command code of the bridge in the running program, on the sample
// model: each reaches its handler and the handler reaches its operation on
// the current view (what the operation shows, opens or changes is recorded),
// and only the commands that are meant to do nothing do nothing.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "math/Trace.h"
#include "services/Messages.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ViewState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// What a command leaves that shows it reached its operation: text of the
// run log (the status line, the message boxes, the traces), a box, a window
// it opened or a pick it waited for, or a change of the view's state.
// Two kinds stand apart: the commands that only trace, and the operations
// that return at once saying so on the status line.
const char onlyTraces[] = "only its trace line";
// One call of setOrvFnc and what it must leave behind. Rows are filled by position, so a row that
// sets codeB or codeC has to spell out returnsAtOnce first, as 5035 does with "false, 0, 2".
struct CommandRow {
    int code;
    // Name expected in the trace line that opens the command's log text. For 1002, 1004 and 5001,
    // which must not trace, it only labels a failure.
    const char* handler;
    // Text looked for anywhere in the record, or the whole record when returnsAtOnce is set. An
    // empty text belongs with returnsAtOnce, since searching for an empty string succeeds in any
    // record. The trace-only commands must use the onlyTraces array itself, because the test
    // compares its address and not its characters.
    const char* leaves;
    // The operation returns at once: leaves is all the command shows.
    bool returnsAtOnce = false;
    // Further arguments of the call, for codes whose result depends on them: 4007 is called with
    // codeB 1, and 5035 asks for a click with codeC 0 but shows a placement window with codeC 2.
    int codeB = 0;
    int codeC = 0;
};

const char* const selectObjectToDelete = "Select the object you want deleted.";
const char* const noActiveCloud = "No active Cloud";
const char* const noConstructionPlanes = "No construction planes selected!";
const char* const refitPick = "Select the object you wish to re-fit.";
const char* const valvePick = "Select the first pipe near the end you want to fit the valve.";
const char* const cutPick = "Select the object that you wish to cut.";
// Given with its prefix and line end, because the rows using it set returnsAtOnce and are compared
// with the whole record. The pick prompts above are fragments, as they are only searched for.
const char* const unimplemented = "showStatusMessage ==> This operation is not available in this version.\n";
const char* const twoPipePatch
    = "showStatusMessage ==> Patching a fitting between two pipes is not available in this version.\n";

// The rows run in this order on one open model, so what a command changes is still there for the
// rows after it; only the state reset at the top of the test loop starts afresh. The row for 2001
// relies on this: "undo steps 1 -> 0" holds only if the history has at most one step when its turn
// comes.
const CommandRow commandTableRows[] = {
    { 1001, "saveModel", "The model was saved in " },
    { 1002, "fileExportModelInfo", "to the model database" },
    { 1004, "fileExportTargetReport", "\"Registration Report\"" },
    { 2001, "editUndo", "undo steps 1 -> 0" },
    // Nothing can be redone, and no menu offers Redo.
    { 2002, "editRedo", "", true },
    { 2003, "editDeleteObject", selectObjectToDelete },
    { 2004, "editDeleteObjectTypeBend", selectObjectToDelete },
    { 2005, "editDeleteObjectTypeCone", selectObjectToDelete },
    { 2006, "editDeleteObjectTypeDished", selectObjectToDelete },
    { 2007, "editDeleteObjectTypeFlange", selectObjectToDelete },
    { 2008, "editDeleteObjectTypePipe", selectObjectToDelete },
    { 2009, "editDeleteObjectTypePlane", selectObjectToDelete },
    { 2010, "editDeleteObjectTypePoint", selectObjectToDelete },
    { 2011, "editDeleteObjectTypeSection", selectObjectToDelete },
    { 2012, "editDeleteObjectTypeSphere", selectObjectToDelete },
    { 2013, "editExtendManually", "Select the pipe/section at the end which you want to change." },
    { 2014, "editExtendToPlane", "Extending a pipe/section to a plane: nothing was changed." },
    { 2015, "edit2DOptions", onlyTraces },
    { 2016, "edit3DOptions", onlyTraces },
    { 2017, "editDeleteObjectTypeMesh", selectObjectToDelete },
    { 3002, "viewModellingControl", "Modelling Control shown" },
    { 3003, "viewStandardFitting", "StandardsTablesPopUp::showTablesOfCategory" },
    { 3004, "viewUserDefinedProfiles", onlyTraces },
    { 4001, "toolsCaptureCloudInside3", "flying mode 0 -> 256" },
    // The capture of the active bubble window: with none there is nothing
    // to capture.
    { 4002, "toolsCaptureCloudInside", "", true },
    { 4003, "toolsCaptureCloudOutside", "flying mode 0 -> 256" },
    { 4004, "toolsFlyingRotation", "flying mode 0 -> 2" },
    { 4005, "toolsFlyingTranslation", "flying mode 0 -> 1" },
    { 4006, "toolsFlyingSelectRotation", "click to centre armed" },
    { 4007, "toolsFlyingViewpointRotation", "flying mode 0 -> 8", false, 1 },
    { 4008, "toolsPointsDataOpsDataThinning", "PointsThinningPopUp" },
    { 4009, "toolsPointsDataOpsUndelete", "showStatusMessage ==> Done." },
    { 4010, "toolsScanWindowOpsContrast", "void setContrastCB" },
    { 4011, "toolsScanWindowOpsMaskMixedPixel", "MaskMixedPixelsPopUp" },
    { 4012, "toolsScanWindowOpsSegmentApply", "segmentationFindBoundariesCB ==> activeTwoD = " },
    { 4013, "toolsScanWindowOpsSegmentJoin", "void segmentationJoinRegionsCB(void)" },
    { 4014, "toolsScanWindowOpsSegmentPipe", "void segmentationSelectCylinderCB(void)" },
    { 4015, "toolsScanWindowOpsSegmentPlane", "void segmentationSelectPlaneCB(void)" },
    { 4016, "toolsShowObjectInfo", "Select the object you require information on." },
    { 4017, "toolsShowPositionalInfo", "Select any number of points to measure." },
    { 4018, "toolsVolumeClipping", "ClashDetectionVolumePopUp" },
    { 4019, "toolsCancelVolumeClipping", "showStatusMessage ==> Done." },
    { 4020, "toolsCreateSlice", "CloudSlicerPopUp" },
    { 4021, "toolsGeneratePlanView", "PlanViewPopUp" },
    { 4022, "toolsFlyingZoomToPoint", "a pick of the view" },
    { 4023, "toolsMeasure1", "void Measure1" },
    { 4024, "toolsMeasure2", "EnterPointDlg" },
    { 4025, "toolsMeasure3", "void Measure3" },
    { 4026, "toolsMeasure4", "void Measure4" },
    { 4027, "toolsMeasure5", "void Measure5" },
    { 4028, "toolsMeasure7", "void Measure4" },
    { 4029, "toolsManipulateObjects", onlyTraces },
    { 4030, "toolsMiscSingleTargetReg", "\"Scanner locations file\"" },
    { 5001, "modelFitObjectPipe", "No points are selected" },
    { 5002, "modelPipesRefitPipeConstrained", refitPick },
    { 5003, "modelPipesFitBendToCloud", noActiveCloud },
    { 5004, "modelPipesFitDishedEndToCloud", noActiveCloud },
    { 5005, "modelPipesFitFlangeToCloud", noActiveCloud },
    { 5006, "modelPipesExtendPipe", "Select the Pipe at the end you wish to move." },
    { 5007, "modelPipesHollowPipe", "Select the Pipe to be hollowed out." },
    { 5008, "modelPipesBlend", unimplemented, true },
    { 5009, "modelPipesIntersect", "Select the first pipe you want to intersect." },
    { 5010, "modelPipesPatchDished", "Dished end patch: no dished end was made" },
    { 5011, "modelPipesPatchFlange", "Select the pipe near the end that will receive the flange." },
    { 5012, "modelPipesPatchReducer", unimplemented, true },
    { 5013, "modelPipesPatchBend", unimplemented, true },
    { 5014, "modelPipesHealing", unimplemented, true },
    { 5015, "modelPlanesFitPlaneToCloud", noActiveCloud },
    { 5016, "modelPlanesRefitPlaneConstrained", refitPick },
    { 5017, "modelPlanesAddVertex", "Select the plane near the edge you want to complete." },
    { 5018, "modelPlanesMoveVertex", "Select the vertex that you want to change." },
    { 5019, "modelPlanesProjectVertex", "Select the vertex that you want to project." },
    { 5020, "modelPlanesRedefineAllVertices", "Select the plane whose vertices you want to change." },
    { 5021, "modelPlanesDeleteVertex", "Select the vertex that you want to delete." },
    { 5022, "modelPlanesCutHole", "Select the plane that you wish to cut a hole out of." },
    { 5023, "modelPlanesSweepPlane", "showStatusMessage ==> Sweeping a plane is not available in this version.\n", true },
    { 5024, "modelPlanesIntersect2Planes", "Select the plane whose vertices will change." },
    { 5025, "modelPlanesIntersect3Concave", "Select first plane." },
    { 5026, "modelPlanesIntersect3Convex", "Select first plane." },
    { 5027, "modelPlanesDefineGround", "Select the plane you wish to use as the ground plane." },
    { 5028, "modelStandardFittingsPipes", "First create a new pipe run for this pipe" },
    { 5029, "modelStandardFittingsSquares", noConstructionPlanes },
    { 5030, "modelStandardFittingsIBeams", noConstructionPlanes },
    { 5031, "modelStandardFittingsCBeams", noConstructionPlanes },
    { 5032, "modelStandardFittingsLBeams", noConstructionPlanes },
    { 5033, "modelStandardFittingsTBeams", noConstructionPlanes },
    { 5034, "modelStandardFittingsSpheres", refitPick },
    { 5035, "modelSurveyBallsPlaceManually", "Click the required position in the 3D Modelling Window." },
    { 5035, "modelSurveyBallsPlaceManually", "PointPlacementPopUp \"Point Placement\"", false, 0, 2 },
    { 5036, "modelSurveyBallsPlaceIntersection", "Select Ground plane." },
    { 5037, "modelOtherFitConeToCloud", noActiveCloud },
    { 5038, "modelOtherFitMeshToCloud", noActiveCloud },
    { 5039, "modelOtherFitSphereToCloud", noActiveCloud },
    { 5040, "modelOtherUserDefinedProfiles", noConstructionPlanes },
    { 5041, "modelPipesPatchValve1", valvePick },
    { 5042, "modelPipesPatchValve2", valvePick },
    { 5043, "modelPipesPatchValve3", valvePick },
    { 5044, "modelPipesPatchValve4", valvePick },
    { 5045, "modelPipesPatchValve5", valvePick },
    { 5046, "modelPipesPatchValve6", valvePick },
    { 5047, "modelPipesPatchValve7", valvePick },
    { 5048, "modelPipesPatchValve8", valvePick },
    { 5049, "modelPipesCutPipe", cutPick },
    { 5051, "modelPipesSnapFlangeBackFace", unimplemented, true },
    { 5052, "modelStructuralFitOptions", onlyTraces },
    { 5053, "modelPipesPatchSpacer", twoPipePatch, true },
    { 5106, "modelPipesExtendPipe", "Select the Pipe at the end you wish to move." },
    { 5107, "modelPipesHollowPipe", "Select the Pipe to be hollowed out." },
    { 5108, "modelPipesBlend", unimplemented, true },
    { 5109, "modelPipesIntersect", "Select the first pipe you want to intersect." },
    { 5110, "model2PipePatchDished", twoPipePatch, true },
    { 5111, "model2PipePatchFlange", twoPipePatch, true },
    { 5112, "model2PipePatchReducer", twoPipePatch, true },
    { 5113, "model2PipePatchBend", twoPipePatch, true },
    { 5114, "modelPipesHealing", unimplemented, true },
    { 5115, "model2PipePatchTee", twoPipePatch, true },
    { 5117, "model2PipePatchPipe", twoPipePatch, true },
    { 5118, "model2PipePatchNozzle", twoPipePatch, true },
    { 5119, "modelPipesPatchOlet", twoPipePatch, true },
    { 5145, "model2PipePatchValve", twoPipePatch, true },
    { 5149, "modelPipesCutPipe", cutPick },
    { 5150, "model2PipesPatchPipeBend", twoPipePatch, true },
    { 6001, "optionsWorkspaceClear", onlyTraces },
    { 6002, "optionsWorkspaceRestore", onlyTraces },
    { 6003, "optionsWorkspaceSave", onlyTraces },
    { 6004, "optionsGlobalOptions", "GlobalOptionsPopUp" },
    { 7003, "helpWhatsThis", onlyTraces },
    { 7004, "helpAboutQt", "box: <h3>About Qt</h3>" },
};

// Returns a new set each time, so a caller can close windows while walking the result without
// disturbing the list it iterates. The pointers are borrowed and serve for comparison with an
// earlier snapshot.
std::set<QWidget*> commandTableShownWindows()
{
    std::set<QWidget*> shown;
    // Qt also lists top-level widgets that exist but are hidden; those must not count, or a window
    // created earlier and shown by a command would look as if it had been there before.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            shown.insert(widget);
    return shown;
}

// While it lives: Esc to every pick the view waits for, and every window
// that was not shown when it began closed but the message boxes (which the
// program fixture answers); each pick and the class and title of each
// window closed are kept.
class CommandTableDismisser {
public:
    // The snapshot is taken before the timer starts, so whatever appears afterwards belongs to the
    // command. The view must outlive this object, as each tick asks it for a pending pick.
    explicit CommandTableDismisser(threeDrawClass_c* view)
        : before(commandTableShownWindows())
    {
        // Ticks arrive only while an event loop runs: the test's own waiting, or the nested loop
        // of a modal dialog or pick inside the command. The latter is what lets a command that
        // blocks on its user come back to the test.
        QObject::connect(&timer, &QTimer::timeout, [this, view] {
            if (view->isModalPickActive()) {
                closed.push_back("a pick of the view");
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Sent straight to the view's widget, so the key arrives whichever window has the
                // focus. sendEvent delivers before it returns and does not take ownership, which
                // is why the event can live on the stack.
                QCoreApplication::sendEvent(view->getWidget(), &press);
            }
            for (QWidget* window : commandTableShownWindows()) {
                // Windows from the snapshot stay open for the following rows. Menus are left alone
                // too, and the test by class name covers derived classes as well.
                if (before.count(window) || window->inherits("QMessageBox") || window->inherits("QMenu"))
                    continue;
                // Noted before closing, in the form PointPlacementPopUp "Point Placement", so a
                // row can match on the class, the title or both. A window that stays visible after
                // being closed is noted again at the next tick.
                closed.push_back(std::string(window->metaObject()->className()) + " \""
                    + window->windowTitle().toStdString() + "\"");
                // Rejecting ends a dialog's exec() with the cancelled result, so the command
                // waiting on it goes on as if the user had pressed Cancel.
                if (auto* dialog = qobject_cast<QDialog*>(window))
                    dialog->reject();
                else
                    window->close();
            }
        });
        timer.start(20);
    }
    // Grows while the test is waiting and is read between ticks; it has to be copied out before
    // this object goes.
    std::vector<std::string> closed;

private:
    std::set<QWidget*> before;
    // Declared last and so destroyed first: no tick can come once the lists it uses are gone.
    QTimer timer;
};

// Opens the sample model anew for each test and puts the global state the tests touch back
// afterwards.
class CommandTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // view without checking it; TearDown still runs.
        ASSERT_NE(view, nullptr);
        currentThreeDraw = view;
        mainWindowDebug = true;
        twoDrawDebug = true;
    }
    void TearDown() override
    {
        // Both flags end up off whatever they were before, while the flying mode goes back to its
        // saved value.
        mainWindowDebug = false;
        twoDrawDebug = false;
        flyingMode = flyingModeAtStart;
    }

    // Declared before program so that it is read before the program is started and could change
    // the mode.
    const int flyingModeAtStart = flyingMode;
    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
};

} // namespace


// Each row goes through the same steps: reset the view, remember where the log ends, run the
// command while the dismisser answers for the user, then compare what was left. A failed EXPECT
// lets the remaining rows run; a failed ASSERT ends the whole table at that row.
TEST_F(CommandTable, EveryCodeReachesItsOperationAndOnlyTheEmptyOnesDoNothing)
{
    RotVkNode* world = view->getBaseNode();
    ASSERT_NE(world, nullptr);
    for (const CommandRow& row : commandTableRows) {
        SCOPED_TRACE(std::to_string(row.code) + " " + row.handler);
        // The view as a user leaves it between commands.
        currentThreeDraw = view;
        // The record describes the mode as a change from 0, so a mode left by the row before would
        // be reported as this command's doing.
        flyingMode = 0;
        view->getWidget()->setClickToCentre(0);
        // Hidden so that a visible panel afterwards can only come from this command. Both the
        // control and its panel may be absent.
        if (ModellingControl* control = view->getModellingControl(); control && control->getPanel())
            control->getPanel()->hide();
        // Undo needs something to take back. On an empty history this opens one step, which the
        // row for 2001 then sees go from 1 to 0.
        if (world->getUndoHistory().stepCount() == 0)
            world->getUndoHistory().beginStep();
        // Counted after the step above was added, so that this step is not itself reported as a
        // change.
        const int undoSteps = world->getUndoHistory().stepCount();
        // Everything past this position is the command's own output. The log may only grow during
        // a row, since substr throws if the position lies beyond the end.
        const std::size_t from = program.log().size();
        program.clearBoxes();
        // The record: what the log gained, then the boxes, the picks and
        // windows answered, and the view's state where it changed.
        const auto withWhatItLeft = [&](std::string record, const std::vector<std::string>& answeredSoFar) {
            // The toolkit's own boxes do not pass the program's message
            // function.
            for (const std::string& box : program.boxes())
                if (record.find(box) == std::string::npos)
                    record += "box: " + box + "\n";
            for (const std::string& answered : answeredSoFar)
                record += "answered: " + answered + "\n";
            if (flyingMode != 0)
                record += "flying mode 0 -> " + std::to_string(flyingMode) + "\n";
            if (view->getWidget()->getClickToCentre())
                record += "click to centre armed\n";
            // Only the number of steps is compared; a command that drops one step and adds another
            // shows no change here.
            if (world->getUndoHistory().stepCount() != undoSteps)
                record += "undo steps " + std::to_string(undoSteps) + " -> "
                    + std::to_string(world->getUndoHistory().stepCount()) + "\n";
            if (ModellingControl* control = view->getModellingControl();
                control && control->getPanel() && control->getPanel()->isVisible())
                record += "Modelling Control shown\n";
            // The record came in by value, so it can be rebuilt from the log at every poll and
            // once more at the end.
            return record;
        };

        std::vector<std::string> closed;
        int result = -1;
        {
            // Must exist before the call, as a command that opens a modal dialog or pick does not
            // return until it is answered. The closing brace stops the timer before the next row
            // resets the view.
            CommandTableDismisser dismisser(view);
            result = setOrvFnc(commandValue(0.0), row.code, row.codeB, row.codeC, 0);
            // Only rows with a definite text can be waited for; the others have to show that
            // nothing further arrives.
            if (!row.returnsAtOnce && row.leaves != onlyTraces && *row.leaves) {
                // A window the command shows comes up from the event loop.
                EXPECT_TRUE(orvtest::waitFor([&] {
                    return withWhatItLeft(program.log().substr(from), dismisser.closed).find(row.leaves)
                        != std::string::npos;
                })) << "what the command leaves: " << row.leaves;
            } else {
                // Shows that the command does nothing more than it has done
                // when it returns: no window, box or pick comes after.
                RunningProgram::settle(60);
            }
            closed = dismisser.closed;
        }
        EXPECT_EQ(result, 0);

        std::string record = program.log().substr(from);
        const std::string trace
            = std::string("OrvFunctionality::") + row.handler + "(unionType value, int codeB, int codeC, int codeD)\n";
        // These three codes leave no handler trace, so the check is turned round: no such trace
        // may appear at all.
        const bool untraced = row.code == 1002 || row.code == 1004 || row.code == 5001;
        if (untraced) {
            EXPECT_EQ(record.find("OrvFunctionality::"), std::string::npos) << record;
        } else {
            // Fatal, because erasing below would otherwise cut away text that is not the trace. A
            // record shorter than the trace just compares unequal.
            ASSERT_EQ(record.substr(0, trace.size()), trace) << record;
            record.erase(0, trace.size());
        }
        // Added only after the trace is removed: the trace must be matched at the very start, and
        // the comparisons below want only what follows it.
        record = withWhatItLeft(record, closed);

        if (row.leaves == onlyTraces) {
            // Nothing in the command path does more; the user is told.
            EXPECT_EQ(record,
                std::string("OrvFunctionality::") + row.handler
                    + " ==> not available\nshowStatusMessage ==> This command is not available in this version.\n");
        } else if (row.returnsAtOnce) {
            // The whole record has to match, so an extra box, window, pick or mode change fails
            // the row. For 2002 the text is empty and nothing at all may be left.
            EXPECT_EQ(record, row.leaves);
        } else {
            // Finding the text is not enough: a command that prompts and then reports itself as
            // not available fails on the next check.
            EXPECT_NE(record.find(row.leaves), std::string::npos) << record;
            EXPECT_EQ(record.find("not available"), std::string::npos) << record;
        }
    }
}

// The table calls toolsMeasure1 to 5 and 7 through the bridge; this one is called on the main
// window instead. Only the absence of the refusal is checked, not what the fit produces.
TEST_F(CommandTable, ThePipeRunFitOfTheToolsMenuIsAvailable)
{
    // Cleared so that messages from opening the model cannot affect the check.
    statusTextField()->clear();
    // The slot is looked up by name at run time, so a renamed or missing one fails here and not at
    // compile time.
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "toolsMeasure6"));
    EXPECT_FALSE(statusTextField()->toPlainText().contains(QStringLiteral("not available in this version")))
        << statusTextField()->toPlainText().toStdString();
}
