#include "app/OrvFunctionality.h"

#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/ProgramGlobals.h"
#include "services/GlobalVariables.h"

#include <vector>

OrvFunctionality* orvFnc = nullptr;

namespace {

FileActionHandler installedFileActionHandler = nullptr;

} // namespace

ProgressBeginFunction orvFncStartProgress = nullptr;
ProgressStepFunction orvFncUpdateProgress = nullptr;
ProgressEndFunction orvFncKillProgress = nullptr;
ProgressQueryFunction orvFncProgressStep = nullptr;

ProgressBeginFunction setOrvFncStartProgress(ProgressBeginFunction function) { return orvFncStartProgress = function; }

ProgressStepFunction setOrvFncUpdateProgress(ProgressStepFunction function) { return orvFncUpdateProgress = function; }

ProgressEndFunction setOrvFncKillProgress(ProgressEndFunction function) { return orvFncKillProgress = function; }

ProgressQueryFunction setOrvFncProgressStep(ProgressQueryFunction function) { return orvFncProgressStep = function; }

void setFileActionHandler(FileActionHandler handler) { installedFileActionHandler = handler; }

FileActionHandler fileActionHandler() { return installedFileActionHandler; }

bool isReadingAction(FileAction action)
{
    switch (action) {
    case FileAction::ReadAsciiScan:
    case FileAction::ReadXYZim:
    case FileAction::ReadScannerScan:
    case FileAction::ReadScannerScanWithTargets:
    case FileAction::ReadPicture:
    case FileAction::ReadPtxScan:
    case FileAction::ReadPointsAsSurvey:
    case FileAction::ReadDxf:
    case FileAction::ReadObjects:
    case FileAction::ReadKPoints:
    case FileAction::OpenModelReport:
    case FileAction::ImportTargetCalibration:
        return true;
    default:
        return false;
    }
}

OrvFunctionality::OrvFunctionality()
    : messageFunction(consoleMessage)
{
}

OrvFunctionality::~OrvFunctionality()
{
    closeAllDocuments();
    delete gv;
    gv = nullptr;
}

void deleteOrvFunctionality()
{
    delete orvFnc;
    orvFnc = nullptr;
}

namespace {

// Closes every entry of the list as closing its windows would. One entry's
// closing may take another with it. The exit question has said that
// modified models are not saved: nothing more is asked.
template <class Entry> void closeEntriesOf(List<Entry>& list)
{
    const auto listed = [&list](const Entry* entry) {
        for (ListNode<Entry>* node = list.head; node; node = node->next)
            if (node->item == entry)
                return true;
        return false;
    };
    std::vector<Entry*> open;
    for (ListNode<Entry>* node = list.head; node; node = node->next)
        open.push_back(node->item);
    for (Entry* entry : open)
        if (listed(entry)) {
            if (entry->view)
                entry->view->setModified(false);
            entry->destroyDocument();
        }
}

} // namespace

void OrvFunctionality::closeAllDocuments()
{
    // Deleting an entry under an operation that waits in its view (the main
    // window closed during a pick) would free the view the operation
    // returns to: the entry has the view end it and goes afterwards.
    closeEntriesOf(documents);
    closeEntriesOf(models);
}
