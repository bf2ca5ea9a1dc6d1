// The switches through which the views turn the main window's flying-mode and
// tool toggle actions on and off. The actions are found by their names in the
// window; a code without an action, or an action the window does not have,
// changes nothing.
#include "app/OrvInterface.h"

#include <QAction>

namespace {

struct ActionCode {
    int code;
    const char* name;
};

const ActionCode flyingActions[] = {
    { 1, "toolsFlyingRotationAction" },
    { 2, "toolsFlyingTranslationAction" },
    { 4, "toolsFlyingSelfRotationAction" },
};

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

template <std::size_t N> void switchActions(const ActionCode (&table)[N], int code, bool on)
{
    if (!mainWindow)
        return;
    for (const ActionCode& entry : table) {
        if (entry.code != code)
            continue;
        if (auto* action = mainWindow->findChild<QAction*>(QString::fromLatin1(entry.name)))
            action->setChecked(on);
    }
}

} // namespace

void mainWindowFlyingActionOn(int code) { switchActions(flyingActions, code, true); }

void mainWindowReleaseToolsAction(int code) { switchActions(toolsActions, code, false); }
