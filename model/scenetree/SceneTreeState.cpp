#include "model/scenetree/SceneTreeState.h"

#include <iostream>

RotVkMsgFunction rotVkMsg = nullptr;
bool nodeNamingCopyMode = false;
bool stopNodeSelection = false;
int traverseDepth = 0;
ThreeDEntity* traverseGroup = nullptr;
int viewFilterWord = 0;
bool viewFilterOverride = false;
int drawObjectFilter = 0;
bool registeringWithTargets = false;

std::map<std::string, std::string>& registrationWarnings()
{
    static std::map<std::string, std::string> warnings;
    return warnings;
}

bool passesViewFilter(int viewMask)
{
    return viewFilterWord == 0 || viewFilterOverride || (viewMask & viewFilterWord) != 0;
}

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
