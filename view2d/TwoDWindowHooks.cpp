/*
 * Keeps the installed hooks object and the message and progress functions as plain pointers, null
 * until set, which the 2D windows use to reach the program around them.
 */
#include "view2d/TwoDWindowHooks.h"

#include "math/Trace.h"
#include "model/scenetree/ImageNode.h"

#include <ostream>

namespace {
TwoDWindowHooks* installedHooks = nullptr;
} // namespace

void setTwoDWindowHooks(TwoDWindowHooks* hooks) { installedHooks = hooks; }
TwoDWindowHooks* twoDWindowHooks() { return installedHooks; }

TwoDStartProgressFunction twoDrawStartProgress = nullptr;
TwoDUpdateProgressFunction twoDrawUpdateProgress = nullptr;
TwoDKillProgressFunction twoDrawKillProgress = nullptr;
TwoDMessageFunction twoDrawMsg = nullptr;

void twoDrawSetStartProgress(TwoDStartProgressFunction f) { twoDrawStartProgress = f; }
void twoDrawSetUpdateProgress(TwoDUpdateProgressFunction f) { twoDrawUpdateProgress = f; }
void twoDrawSetKillProgress(TwoDKillProgressFunction f) { twoDrawKillProgress = f; }
void twoDrawSetMsgFunction(TwoDMessageFunction f) { twoDrawMsg = f; }

int twoDrawMessage(const char* text, int kind)
{
    if (twoDrawMsg)
        return twoDrawMsg(text, kind);
    // A null text is logged as an empty one, and the result is then 0.
    logStream() << "twoDrawClass_c ==> " << (text ? text : "") << std::endl;
    return 0;
}

// A reference, not a copy: a change through either name is seen through the other.
bool& useBubbleViews = imageTypeShownInBubble;
