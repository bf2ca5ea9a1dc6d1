#pragma once
// Process-wide state of the scene tree: the message function the nodes talk
// through, the node clipboard and multi-node selection, the naming mode of the
// paste command, and the depth and group an object-tree walk is at.
// GUI thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

class RotVkNode;
class ThreeDEntity;

// The scene tree's message function (text, kind as showMessage takes it) ->
// the button pressed. Until start-up installs showMessage it is
// rotVkConsoleMessage.
using RotVkMsgFunction = int (*)(const char* text, int kind);
extern RotVkMsgFunction rotVkMsg;
// Writes the text, a blank and the kind to standard output; answers 1.
int rotVkConsoleMessage(const char* text, int kind);
// Stores the function and gives it back.
RotVkMsgFunction rotVkSetMsgFunction(RotVkMsgFunction function);

// Nodes copied or cut by the node menus, and whether they were cut.
struct NodeClipboard {
    enum Mode { Copy = 0, Cut = 1 };
    std::vector<RotVkNode*> nodes;
    int mode = Copy;
};
NodeClipboard& nodeClipboard();
// The nodes a multi-node menu command works on.
std::vector<RotVkNode*>& multiNodeSelection();
// Set by a command that handles the whole selection at once, so that the
// walk over multiNodeSelection ends after it.
extern bool stopNodeSelection;

// Set by the paste command while it makes copies: a viewpoint whose name is
// taken is then named "<name> copy", "<name> copy2", ... instead of
// "<name>_1", "<name>_2", ...
extern bool nodeNamingCopyMode;

// Kept by RotVkNode::traverseObjectTree for the objects' endTraversal.
extern int traverseDepth;
extern ThreeDEntity* traverseGroup;

// The bubble views' filter of the model drawing: while a bubble view draws
// the model it sets bubbleDrawMask to its own bit, and objects whose view
// mask shares no bit with a non-zero mask are not drawn. While a bubble view
// surveys which objects its scan can see, visibilitySurveyActive is set:
// every object draws, and each puts a name of its own on the GL selection
// name stack (surveyNameOf) so that the survey knows which it hit.
// While it draws the model over a panorama it also sets drawObjectFilter to
// a mask of object kinds (0: everything).
extern int bubbleDrawMask;
extern bool visibilitySurveyActive;
extern int drawObjectFilter;
// Whether an object with this view mask is drawn under the filter.
bool passesViewFilter(int viewMask);
// Selection names of a survey pass: names count from 0 in the order objects
// are drawn; a name stands for its object until the names are cleared.
unsigned int surveyNameOf(ThreeDEntity* object);
// The object of a name; null for a name not given since the last clear.
ThreeDEntity* surveyObjectOfName(unsigned int name);
void clearSurveyNames();
// Set by a survey for its passes (empty otherwise): asked for each object
// before it is drawn in a pass, with the map (column-major, as OpenGL keeps
// it) from level-0 points into the pass's clip coordinates; false leaves
// the object out of the pass.
using SurveyObjectFilter = std::function<bool(ThreeDEntity* object, const double* levelToClip)>;
extern SurveyObjectFilter surveyObjectFilter;

// The scene tree's progress display, installed by start-up; each may stay
// unset, which only skips its step. Start (title, total, cancellable)
// answers 0 when a display was opened; a cancellable one has a Cancel
// button. The query answers the current step, or a negative number once the
// user has cancelled.
using RotVkStartProgressFunction = int (*)(const std::string& title, int total, int cancellable);
using RotVkUpdateProgressFunction = int (*)(int step, int total, int absolute);
using RotVkKillProgressFunction = void (*)();
using RotVkProgressStepFunction = int (*)();
extern RotVkStartProgressFunction rotVkStartProgress;
extern RotVkUpdateProgressFunction rotVkUpdateProgress;
extern RotVkKillProgressFunction rotVkKillProgress;
extern RotVkProgressStepFunction rotVkProgressStep;
// Each stores its function and gives it back.
RotVkStartProgressFunction rotVkSetStartProgress(RotVkStartProgressFunction function);
RotVkUpdateProgressFunction rotVkSetUpdateProgress(RotVkUpdateProgressFunction function);
RotVkKillProgressFunction rotVkSetKillProgress(RotVkKillProgressFunction function);
RotVkProgressStepFunction rotVkSetProgressStep(RotVkProgressStepFunction function);

// Registration warnings deferred while the passes run in batch mode: message
// text -> the name of the first node that produced it. Emptied when a model
// registration starts and shown at its end.
std::map<std::string, std::string>& registrationWarnings();
// True only while a viewpoint is registered with its targets; the traffic
// lights then also judge bundle targets that do not come from a survey.
extern bool registeringWithTargets;

// Browser item type codes of the scene-tree nodes that registration, the
// traffic lights and the model report look for.
enum SceneNodeItemType {
    SurveyViewpointItem = 124,
    RegisteredViewpointItem = 125,
    SurveyDataItem = 140, // a scan node whose targets are surveyed points
    BundleItem = 141, // the Bundle node, unlocked
    LockedBundleItem = 142 // the Bundle node, locked
};
