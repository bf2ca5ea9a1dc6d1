#include "app/DocumentEntry.h"

#include "bubble/BubblePanoramaBuild.h"
#include "bubble/BubbleViewer.h"
#include "math/Strings.h"
#include "model/entities/ComponentsBrowser.h"
#include "plans/DXFSingle.h"
#include "scanfiles/ScannerScan.h"

DocumentEntry::DocumentEntry()
    : scannerScan(std::make_unique<ScannerScan>())
{
}

DocumentEntry::~DocumentEntry()
{
    // A panorama still building stops before anything it reads goes.
    panorama.reset();
    // The windows go before the scans they show.
    if (DXFSingle* planWindow = plan) {
        plan = nullptr;
        planWindow->setDocumentEntry(nullptr);
        delete planWindow;
    }
    if (BubbleViewer* viewer = bubbleViewer) {
        bubbleViewer = nullptr;
        viewer->setDocument(nullptr);
        delete viewer;
    }
    if (twoDrawClass_c* window = twoDWindow) {
        twoDWindow = nullptr;
        window->documentEntry = nullptr;
        delete window;
    }
    if (threeDrawSingle_c* single = view) {
        view = nullptr;
        single->setDocumentEntry(nullptr);
        deleteSingleView(single);
    }
    scannerScan.reset();
}

void DocumentEntry::setFileName(const char* name)
{
    fileName = name ? name : "";
    shortName = ::getFileName(fileName);
    setItemText(shortName.c_str());
}

void addDocumentRow(DocumentEntry* entry)
{
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    GenericListView* list = browser ? browser->getStandalonesListView() : nullptr;
    if (!entry || !list)
        return;
    entry->setEntryListView(list);
    entry->idItem();
}

void DocumentEntry::forgetTwoDWindow(twoDrawClass_c* window)
{
    if (twoDWindow == window)
        twoDWindow = nullptr;
}

void DocumentEntry::forgetBubbleViewer(BubbleViewer* viewer)
{
    if (bubbleViewer == viewer)
        bubbleViewer = nullptr;
}

void DocumentEntry::destroyDocument()
{
    // Closing the scan's bubble or 2D window takes its 3D view along: a
    // modified model is offered for saving first, and stays when that fails.
    if (view && !view->offerToSaveModifiedModel())
        return;
    if (view && view->isBusy()) {
        view->dismiss();
        return;
    }
    delete this;
}
