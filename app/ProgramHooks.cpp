#include "app/ProgramHooks.h"

#include "app/DocumentEntry.h"
#include "app/ProgramGlobals.h"
#include "bubble/BubbleHooks.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawCommands.h"

namespace {

int messageBox(const char* text, int kind) { return globalMsgFunction ? globalMsgFunction(text, kind) : 1; }

class ProgramBubbleHooks : public BubbleViewerHooks {
public:
    void activateThreeDraw(threeDrawClass_c* view) override
    {
        if (view)
            view->activateThreeDrawClass();
    }
    int borderColour(threeDrawClass_c* view) override { return getViewBorderColour(view); }
    bool deleteDocument(DocumentEntry* document) override
    {
        if (!document)
            return false;
        document->destroyDocument();
        return true;
    }
    threeDrawClass_c* documentView(DocumentEntry* document) override { return document ? document->view : nullptr; }
};

class ProgramTwoDHooks : public TwoDWindowHooks {
public:
    void activateThreeDraw(threeDrawClass_c* view) override
    {
        if (view)
            view->activateThreeDrawClass();
    }
};

ProgramBubbleHooks bubbleHooks;
ProgramTwoDHooks twoDHooks;

} // namespace

void installProgramHooks()
{
    setBubbleViewerHooks(&bubbleHooks);
    setTwoDWindowHooks(&twoDHooks);
    setFileActionHandler(runFileAction);
    threeDrawClass_c::setThreeDrawMessageFunction(messageBox);
    setViewCommandTitle(getApplicationTitle());
}

void removeProgramHooks()
{
    setBubbleViewerHooks(nullptr);
    setTwoDWindowHooks(nullptr);
    setFileActionHandler(nullptr);
}
