#include "app/ProgramHooks.h"

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "app/DocumentEntry.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/PromptHooks.h"
#include "bubble/BubbleHooks.h"
#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsTablesPopUp.h"
#include "dialogs/StandardsViewHooks.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/ThreeDrawAnnotations.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/PipeFitting.h"
#include "view3d/ThreeDrawStandards.h"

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
    void enableScanImageActions(bool on, bool annotations) override { ::enableScanImageActions(on, annotations); }
};

class ProgramTwoDHooks : public TwoDWindowHooks {
public:
    void activateThreeDraw(threeDrawClass_c* view) override
    {
        if (view)
            view->activateThreeDrawClass();
    }
    void enableImageWindowActions(bool on, bool annotations) override { ::enableImageWindowActions(on, annotations); }
    void enableSaveScanAction(bool enable) override { ::enableSaveScanAction(enable); }
    void enableScanImageActions(bool on, bool annotations) override { ::enableScanImageActions(on, annotations); }
};

// The views report their activation; the main window switches its actions.
// The views' prompts come with the base.
class ProgramThreeDrawHooks : public PromptThreeDrawHooks {
public:
    void enable3DWindowActions(bool on, bool multiModel) override { ::enable3DWindowActions(on, multiModel); }
};

ProgramThreeDrawHooks threeDrawHooksOfProgram;
ProgramBubbleHooks bubbleHooks;
ProgramTwoDHooks twoDHooks;

// ---- standards tables ----
// The standards dialog answers the views' choices of standard elements and
// the re-fit of a pipe to a standard size; the dialog asks the current view
// for its working standards. Kept apart from the other hooks, installed and
// removed as one.

void installStandardsTablesHooks()
{
    setStandardsViewHooks(&threeDrawStandardsHooks());
    setStandardsMessageFunction(messageBox);
    setStandardsTablesTraceFlag(&traceStandardsTables);
    threeDrawClass_c::setStandardsTablesChooser(chooseStandardFromTables);
    setConstrainedFitter(refitToChosenStandard);
}

void removeStandardsTablesHooks()
{
    deleteStandardsTablesPromptBox();
    if (standardsViewHooks() == &threeDrawStandardsHooks())
        setStandardsViewHooks(nullptr);
    setStandardsMessageFunction(nullptr);
    setStandardsTablesTraceFlag(nullptr);
    threeDrawClass_c::setStandardsTablesChooser(nullptr);
    if (constrainedFitter() == refitToChosenStandard)
        setConstrainedFitter(nullptr);
}

} // namespace

void installProgramHooks()
{
    setBubbleViewerHooks(&bubbleHooks);
    setTwoDWindowHooks(&twoDHooks);
    if (!threeDrawHooks())
        setThreeDrawHooks(&threeDrawHooksOfProgram);
    setFileActionHandler(runFileAction);
    threeDrawClass_c::setThreeDrawMessageFunction(messageBox);
    setAnnotationViewHooks(&threeDrawAnnotationHooks());
    setAnnotationMessageFunction(messageBox);
    setViewCommandTitle(getApplicationTitle());
    installPromptHooks();
    installStandardsTablesHooks();
}

void removeProgramHooks()
{
    setBubbleViewerHooks(nullptr);
    setTwoDWindowHooks(nullptr);
    if (threeDrawHooks() == &threeDrawHooksOfProgram)
        setThreeDrawHooks(nullptr);
    setFileActionHandler(nullptr);
    if (annotationViewHooks() == &threeDrawAnnotationHooks())
        setAnnotationViewHooks(nullptr);
    setAnnotationMessageFunction(nullptr);
    removePromptHooks();
    removeStandardsTablesHooks();
}
