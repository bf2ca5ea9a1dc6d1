#include "app/HelpLauncher.h"

#include "app/ProgramGlobals.h"
#include "math/Strings.h"
#include "platform/gui/DocumentViewer.h"
#include "services/MessageKind.h"
#include "services/ProgramInfo.h"

#include <QFileInfo>

namespace {

// Set once a viewer was started for the manual.
bool helpViewerStarted = false;

} // namespace

std::string helpManualPath() { return programDirectory + "../helpfiles/ORVViewerLite_V3.95.0.0.pdf"; }

int showHelpManual(int)
{
    const std::string manual = helpManualPath();
    if (helpViewerStarted)
        return orv::platform::openInDesktopViewer(manual) ? 1 : 0;
    // The desktop opener does not report a missing file to the user the way
    // a PDF reader started on it would: say so here.
    if (!QFileInfo::exists(QString::fromLocal8Bit(manual.c_str()))) {
        globalMsgFunction(formatMessage("The manual %s could not be found.", manual.c_str()), MessageInformation);
        return 0;
    }
    if (!orv::platform::openInDesktopViewer(manual)) {
        globalMsgFunction(
            "Error starting Acrobat Reader\n Please ensure it is installed on your computer", MessageInformation);
        return 0;
    }
    helpViewerStarted = true;
    return 1;
}
