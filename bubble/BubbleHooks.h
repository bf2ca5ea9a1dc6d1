#pragma once
// What the bubble viewers need of the windows above them: the main window
// (its document entries, its actions and the workspace's frame registry),
// the registration library's target detectors and the 2D options window.
// The 3D views, the 2D image windows and the scene tree's scan nodes lie
// below the viewers, which call them directly. The program installs one
// BubbleViewerHooks at start-up; until it does, bubbleViewerHooks() is null
// and the viewers take their "no handler" path (a closed viewer that no
// scan node holds deletes itself, no action is enabled, no frame geometry
// is recorded, no options window opens).
//
// The defaults answer as if the window in question were not open, so an
// installer overrides only what it has; a window the user asked for says on
// the status line that it is not available in this version.

#include "services/NotAvailable.h"

#include <cstdint>
#include <string>

class DocumentEntry;
class Options2D;
class QTreeWidget;
class ScannerScan;
class Target;
class threeDrawClass_c;

class BubbleViewerHooks {
public:
    virtual ~BubbleViewerHooks() = default;

    // -- main window --
    // Deletes the document entry of a scan opened on its own, which closes
    // its viewer. False when nothing was done.
    virtual bool deleteDocument(DocumentEntry* /*document*/) { return false; }
    // The single-scan 3D view of a document entry, or null.
    virtual threeDrawClass_c* documentView(DocumentEntry* /*document*/) { return nullptr; }
    // The components-browser list that holds a document's row, where the
    // targets located in its scan are listed; null when it has none.
    virtual QTreeWidget* documentListView(DocumentEntry* /*document*/)
    {
        reportNotAvailable("BubbleViewerHooks::documentListView");
        return nullptr;
    }
    // Enables the capture-cloud and intensity-measuring actions of 2D and
    // bubble windows (on), or disables them.
    virtual void enableScanImageActions(bool /*on*/, bool /*hasAnnotationStore*/) { }
    // Records a window's frame in the workspace's frame registry of the 3D
    // view's name, under its window number, as a bubble window (asBubble) or
    // a 2D window. False when the registry refuses.
    virtual bool recordFrameGeometry(threeDrawClass_c* /*view*/, bool /*asBubble*/, int /*index*/, int /*x*/,
                                     int /*y*/, int /*width*/, int /*height*/, float /*zoom*/)
    {
        return false;
    }

    // -- target detection --
    // Looks for a checkerboard target in an intensity image (rows x
    // columns, row by row) with a detection window of n pixels; polarity
    // when the target type of the identification is not 0.
    virtual void detectCheckerboard(std::int32_t* /*image*/, int /*rows*/, int /*columns*/, int /*n*/,
        bool /*polarity*/)
    {
        reportNotAvailable("BubbleViewerHooks::detectCheckerboard");
    }

    // -- target location --
    // Locates a named or predicted target in the scan's intensity image by
    // the bubble view's target type (0, 1, 3 and 5 checkerboard-like
    // targets, 2 spheres, 4 flat targets) and keeps the measured one in the
    // scan's main list; unless keepType the target takes the type first.
    // The scan's copy, or null when nothing was located or kept.
    virtual Target* locateTarget(Target& /*target*/, bool /*keepType*/, ScannerScan* /*scan*/, int /*type*/)
    {
        reportNotAvailable("BubbleViewerHooks::locateTarget");
        return nullptr;
    }

    // -- view option windows --
    // Opens the 2D options window for the record (the scan's file name and
    // the 3D view's border colour).
    virtual void showOptions2D(Options2D* /*record*/, const std::string& /*fileName*/, int /*borderColour*/)
    {
        reportNotAvailable("BubbleViewerHooks::showOptions2D");
    }
};

// The installed hooks, or null. Installing null removes them; the caller
// keeps the object alive while it is installed.
void setBubbleViewerHooks(BubbleViewerHooks* hooks);
BubbleViewerHooks* bubbleViewerHooks();
