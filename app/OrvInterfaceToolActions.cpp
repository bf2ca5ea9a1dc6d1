// The switches through which the views turn the main window's toggle actions
// off when their operation ends (and the flying modes on). A code without an
// action, or an action the window does not have, changes nothing. Switching
// does not trigger an action; only the flying modes, which listen to their
// toggling, run their slots.
#include "app/OrvInterface.h"

#include "view3d/ToolActions.h"

#include <QAction>

namespace {

// Each row ties a code to the object name of a window action. Codes have meaning only within their
// own table, and a code may fill several rows when one operation ends several toggles.
struct ActionCode {
    int code;
    const char* name;
};

// Same codes as in toolsActions, but without 3: switching on with 3 does nothing, although the
// release function does uncheck an action for 3.
const ActionCode flyingActions[] = {
    { 1, "toolsFlyingRotationAction" },
    { 2, "toolsFlyingTranslationAction" },
    { 4, "toolsFlyingSelfRotationAction" },
};

// Code 16 has two rows, so releasing it unchecks both cloud-inside actions, while 5 and 6 release
// one each. The codes 7 and 15 have no row and change nothing.
const ActionCode toolsActions[] = {
    { 1, "toolsFlyingRotationAction" },
    { 2, "toolsFlyingTranslationAction" },
    { 3, "toolsFlyingSelectRotationAction" },
    { 4, "toolsFlyingSelfRotationAction" },
    { 5, "toolsCaptureCloudInside2Action" },
    { 6, "toolsCaptureCloudInside3Action" },
    { 8, "toolsDataPointsThinPointsAction" },
    { 9, "toolsDataPointsMixedPixelsAction" },
    { 10, "toolsDataPointsSegmentApplyAction" },
    { 11, "toolsDataPointsSegmentJoinAction" },
    { 12, "toolsDataPointsSegmentPlaneAction" },
    { 13, "toolsDataPointsSegmentPipeAction" },
    { 14, "toolsDataPointsShowAllAction" },
    { 16, "toolsCaptureCloudInside2Action" },
    { 16, "toolsCaptureCloudInside3Action" },
};

// The numbering differs from fitObjectActions: 7 is the sphere and 8 the mesh here, the other way
// round there. A code must not be carried from one group to another.
const ActionCode deleteActions[] = {
    { 1, "editDeleteObjectTypePlaneAction" },
    { 2, "editDeleteObjectTypePipeAction" },
    { 3, "editDeleteObjectTypeBendAction" },
    { 4, "editDeleteObjectTypeDishedAction" },
    { 5, "editDeleteObjectTypeFlangeAction" },
    { 6, "editDeleteObjectTypeConeAction" },
    { 7, "editDeleteObjectTypeSphereAction" },
    { 8, "editDeleteObjectTypeMeshAction" },
    { 9, "editDeleteObjectTypePointAction" },
    { 10, "editDeleteObjectTypeSectionAction" },
    { 11, "editDeleteObjectAction" },
};

const ActionCode fitObjectActions[] = {
    { 1, "modelFitObjectPlaneAction" },
    { 2, "modelFitObjectPipeAction" },
    { 3, "modelFitObjectBendAction" },
    { 4, "modelFitObjectDishedEndAction" },
    { 5, "modelFitObjectFlangeAction" },
    { 6, "modelFitObjectConeAction" },
    { 7, "modelFitObjectMeshAction" },
    { 8, "modelFitObjectSphereAction" },
    { 9, "modelFitObjectPlaneConstrainedAction" },
    { 10, "modelFitObjectPipeConstrainedAction" },
};

const ActionCode fitStandardActions[] = {
    { 1, "modelFitStandardPipeAction" },
    { 2, "modelFitStandardBoxBeamAction" },
    { 3, "modelFitStandardIBeamAction" },
    { 4, "modelFitStandardCBeamAction" },
    { 5, "modelFitStandardLBeamAction" },
    { 6, "modelFitStandardTBeamAction" },
    { 7, "modelFitStandardSphereAction" },
    { 8, "modelFitStandardUserDefinedAction" },
};

const ActionCode planeActions[] = {
    { 1, "modelPlaneAddVertexAction" },
    { 2, "modelPlaneMoveVertexAction" },
    { 3, "modelPlaneProjectVertexAction" },
    { 4, "modelPlaneRedefineAllVerticesAction" },
    { 5, "modelPlaneDeleteVertexAction" },
    { 6, "modelPlaneCutHoleAction" },
    { 7, "modelPlaneSweepPlaneAction" },
    { 8, "modelPlaneIntersect2PlanesAction" },
    { 9, "modelPlaneIntersect3ConcaveAction" },
    { 10, "modelPlaneIntersect3ConvexAction" },
    { 11, "modelPlaneDefineGroundAction" },
};

const ActionCode pointActions[] = {
    { 1, "placePointAction" },
    { 2, "modelPointPlaceIntersectionAction" },
};

const ActionCode sectionActions[] = {
    { 1, "modelSectionExtendFreelyAction" },
    { 2, "modelSectionExtendToPlaneAction" },
};

// Taking the array by reference lets the compiler deduce N, so the loop covers the whole table
// without an end marker and rows can be added freely.
template <std::size_t N> void switchActions(const ActionCode (&table)[N], int code, bool on)
{
    if (!mainWindow)
        return;
    // The loop runs on after a match, because a code can have more than one row; stopping at the
    // first would leave the second action of code 16 checked.
    for (const ActionCode& entry : table) {
        if (entry.code != code)
            continue;
        // The lookup goes by text, so renaming an action in the window without changing its row
        // here makes the switch do nothing, with no error. Setting a state the action already has
        // emits no signal.
        if (QAction* action = mainWindow->action(entry.name))
            action->setChecked(on);
    }
}

} // namespace

// Only switches on; ending a flying mode goes through mainWindowReleaseToolsAction, whose table
// has the same codes for these modes.
void mainWindowFlyingActionOn(int code) { switchActions(flyingActions, code, true); }

void mainWindowReleaseToolsAction(int code) { switchActions(toolsActions, code, false); }

// The group picks the table and the code picks the row: code 1 unchecks the plane fit for
// FitObject but the pipe fit for FitStandard. A group without a case here changes nothing.
void mainWindowReleaseAction(ActionGroup group, int code)
{
    switch (group) {
    case ActionGroup::FitObject:
        switchActions(fitObjectActions, code, false);
        break;
    case ActionGroup::FitStandard:
        switchActions(fitStandardActions, code, false);
        break;
    case ActionGroup::PlaneOperation:
        switchActions(planeActions, code, false);
        break;
    case ActionGroup::PointOperation:
        switchActions(pointActions, code, false);
        break;
    case ActionGroup::SectionOperation:
        switchActions(sectionActions, code, false);
        break;
    case ActionGroup::Delete:
        switchActions(deleteActions, code, false);
        break;
    }
}
