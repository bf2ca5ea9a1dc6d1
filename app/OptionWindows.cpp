#include "app/OptionWindows.h"

#include "dialogs/GlobalOptionsPopUp.h"
#include "options/Options2DPopUp.h"
#include "options/PromptBox.h"
#include "services/FileLocator.h"

void installOptionWindows()
{
    setGlobalOptionsUi(&globalOptionsWindowUi());
}

void removeOptionWindows()
{
    if (globalOptionsUi() == &globalOptionsWindowUi())
        setGlobalOptionsUi(nullptr);
}

bool openOptions2DWindow(Options2D* record, const std::string& title, int borderColour)
{
    return options2DPromptBox(record, title, borderColour) == promptAccepted;
}
