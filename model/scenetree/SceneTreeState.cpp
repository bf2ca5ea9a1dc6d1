/*
 * Holds the state that the scene tree's walks, drawing passes and menu commands share across the
 * process. Switches and callbacks are plain globals, while the containers sit behind functions
 * that return a reference to one static object, so callers all change the same one. Survey names
 * are indices into one such list, which grows with each name given and is emptied to start again
 * at 0.
 */
#include "model/scenetree/SceneTreeState.h"

#include <iostream>
#include <vector>

// Null until rotVkSetMsgFunction stores a function, so callers test it before the call.
RotVkMsgFunction rotVkMsg = nullptr;
bool nodeNamingCopyMode = false;
bool stopNodeSelection = false;
int traverseDepth = 0;
ThreeDEntity* traverseGroup = nullptr;
int bubbleDrawMask = 0;
bool visibilitySurveyActive = false;
SurveyObjectFilter surveyObjectFilter;
int drawObjectFilter = 0;
bool registeringWithTargets = false;

std::map<std::string, std::string>& registrationWarnings()
{
    static std::map<std::string, std::string> warnings;
    return warnings;
}

bool passesViewFilter(int viewMask)
{
    // With bubbleDrawMask 2, a view mask of 6 passes (6 & 2 is 2) and one of 8 does not.
    return bubbleDrawMask == 0 || visibilitySurveyActive || (viewMask & bubbleDrawMask) != 0;
}

namespace {
std::vector<ThreeDEntity*>& surveyNames()
{
    static std::vector<ThreeDEntity*> names;
    return names;
}
} // namespace

// An object named twice gets two names, and both lead back to it.
unsigned int surveyNameOf(ThreeDEntity* object)
{
    surveyNames().push_back(object);
    return static_cast<unsigned int>(surveyNames().size() - 1);
}

ThreeDEntity* surveyObjectOfName(unsigned int name)
{
    return name < surveyNames().size() ? surveyNames()[name] : nullptr;
}

// A number kept from before the clear may later stand for a different object.
void clearSurveyNames() { surveyNames().clear(); }

int rotVkConsoleMessage(const char* text, int kind)
{
    std::cout << (text ? text : "") << " " << kind << std::endl;
    return 1;
}

RotVkMsgFunction rotVkSetMsgFunction(RotVkMsgFunction function)
{
    rotVkMsg = function;
    return rotVkMsg;
}

NodeClipboard& nodeClipboard()
{
    static NodeClipboard clipboard;
    return clipboard;
}

std::vector<RotVkNode*>& multiNodeSelection()
{
    static std::vector<RotVkNode*> selection;
    return selection;
}

// Callers must test these four for null before calling, since each is unset until its setter runs
// and a setter also accepts null.
RotVkStartProgressFunction rotVkStartProgress = nullptr;
RotVkUpdateProgressFunction rotVkUpdateProgress = nullptr;
RotVkKillProgressFunction rotVkKillProgress = nullptr;
RotVkProgressStepFunction rotVkProgressStep = nullptr;

RotVkStartProgressFunction rotVkSetStartProgress(RotVkStartProgressFunction function)
{
    rotVkStartProgress = function;
    return rotVkStartProgress;
}

RotVkUpdateProgressFunction rotVkSetUpdateProgress(RotVkUpdateProgressFunction function)
{
    rotVkUpdateProgress = function;
    return rotVkUpdateProgress;
}

RotVkKillProgressFunction rotVkSetKillProgress(RotVkKillProgressFunction function)
{
    rotVkKillProgress = function;
    return rotVkKillProgress;
}

RotVkProgressStepFunction rotVkSetProgressStep(RotVkProgressStepFunction function)
{
    rotVkProgressStep = function;
    return rotVkProgressStep;
}
