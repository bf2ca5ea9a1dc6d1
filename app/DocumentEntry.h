#pragma once
// A file opened by a file command on its own, outside any scene: the scan
// read from it and the windows made for it (its 2D image window or bubble
// viewer and its single-scan 3D view). The command object keeps one entry
// per open file in its documents list.
//
// The entry owns everything it holds. Deleting it closes its windows first
// and then frees the scans they showed, so no window is left pointing at a
// freed scan. A window the user dismisses destroys the whole entry through
// destroyDocument; while an operation runs in the 3D view, the view ends the
// operation first and the entry goes once it has returned.

#include "math/List.h"
#include "model/entities/CompBrowserEntry.h"
#include "scanfiles/XYZimScan.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/ThreeDrawSingle.h"

#include <QtGlobal>

#include <memory>
#include <string>

class BubblePanoramaBuild;
class BubbleViewer;
class DXFSingle;
class ScannerScan;

// The entry is also the document's row on the stand-alones page of the
// components browser (made by the file command once the file is open).
class DocumentEntry : public MyNode, public CompBrowserEntry, public TwoDDocument, public SingleScanDocument {
public:
    DocumentEntry();
    ~DocumentEntry() override;
    DocumentEntry(const DocumentEntry&) = delete;
    DocumentEntry& operator=(const DocumentEntry&) = delete;

    void setFileName(const char* name);
    const std::string& getFullFileName() const { return fileName; }
    // The file name without its folder: the row's text.
    const char* getName() const override { return shortName.c_str(); }
    int getEntryType() const override { return entryType; }
    // The menu table of document rows.
    int getMenuTableId() const override { return 3; }
    // Deleted from its row's menu as when its windows are dismissed: a
    // modified model is offered for saving first, a running operation ends.
    void deleteConfirmed() override { destroyDocument(); }

    // ---- TwoDDocument ----
    std::string getFileName() const override { return fileName; }
    void forgetTwoDWindow(twoDrawClass_c* window) override;
    bool mayDestroyDocument() override { return !view || view->offerToSaveModifiedModel(); }

    // ---- SingleScanDocument ----
    std::string getDocumentName() const override { return fileName; }
    // Deletes the entry, or, while an operation runs in its view, has the
    // view end the operation and close, which comes back here.
    void destroyDocument() override;

    // The bubble viewer gives up its entry and is no longer the entry's.
    void forgetBubbleViewer(BubbleViewer* viewer);

    std::string fileName;
    std::string shortName;
    twoDrawClass_c* twoDWindow = nullptr;
    threeDrawSingle_c* view = nullptr;
    BubbleViewer* bubbleViewer = nullptr;
    // The panorama of the scanner scan while it is built in the background,
    // before the bubble viewer opens over it (stopped when the entry goes).
    std::unique_ptr<BubblePanoramaBuild> panorama;
    // The stand-alone plan window of a DXF file (owned).
    DXFSingle* plan = nullptr;
    XYZimScan xyzimScan;
    std::unique_ptr<ScannerScan> scannerScan;
    // Last-write time of the file in milliseconds since the epoch (UTC); 0
    // when the file could not be found.
    qint64 fileTime = 0;
    int hasImageWindow = 0;
    int hasView = 0;
    // 104 new, 106 scans and point files, 107 pictures, 108 plans.
    int entryType = 104;
};

// Whether a new view's GL is usable: waits (a little) for a view on screen
// to make its GL; a view not on screen is taken as it is.
bool viewGlReady(threeDrawClass_c* view);

// Gives an opened document its row on the stand-alones page of the
// components browser; nothing without a browser.
void addDocumentRow(DocumentEntry* entry);
