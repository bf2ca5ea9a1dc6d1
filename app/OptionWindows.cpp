/*
 * Links callers to the option windows; the 3D functions read the view's popUp pointer to tell
 * whether its window is open.
 */
#include "app/OptionWindows.h"

#include "dialogs/GlobalOptionsPopUp.h"
#include "options/Options2DPopUp.h"
#include "options/Options3DPopUp.h"
#include "options/PromptBox.h"
#include "services/FileLocator.h"
#include "view3d/ThreeDrawClass.h"

void installOptionWindows()
{
    setGlobalOptionsUi(&globalOptionsWindowUi());
}

void removeOptionWindows()
{
    // Clears the registration only while it is still this window, so a different one set since
    // stays installed.
    if (globalOptionsUi() == &globalOptionsWindowUi())
        setGlobalOptionsUi(nullptr);
}

bool openOptions2DWindow(Options2D* record, const std::string& title, int borderColour)
{
    return options2DPromptBox(record, title, borderColour) == promptAccepted;
}

bool showOptions3DWindowOf(threeDrawClass_c* view)
{
    if (!view)
        return false;
    if (view->popUp) {
        view->closePopUp();
        return true;
    }
    return options3DPromptBox(view, view->getModelFileName().c_str(), getViewBorderColour(view)) == promptAccepted;
}

void setOptions3DTabOf(threeDrawClass_c* view, int index)
{
    // With no view or no open window the index is dropped, not kept for the next opening.
    if (view && view->popUp)
        view->popUp->setCurrentTab(index);
}
