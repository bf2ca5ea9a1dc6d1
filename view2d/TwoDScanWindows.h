#pragma once
// Opening scans in 2D image windows: the window a scene-tree scan node asks
// for through its ScanWindowHooks, and the windows of the File menu's scan
// loaders.
//
// Scene-tree scan nodes. The program's ScanWindowHooks answers
// openTwoDWindow with openScanNodeTwoDWindow and getWorkspaceGeometry with
// twoDWorkspaceGeometry. The node owns the ScanNodeWindow it gets back:
// deleting it closes the window, and a window the user dismisses asks its
// node to do so (ImageNode::releaseTwoDImage).
//
// Scans opened on their own. The XYZim loader calls openXyzimScanWindow with
// the scan and its document; when the scan has 3D points it then makes the
// single-scan 3D view and calls linkTwoDWindowToView. The QJC/QJS loader
// calls openScannerScanWindow (which makes nothing while useBubbleViews is
// set) and, once its single-scan 3D view exists, linkTwoDWindowToView. The
// document owns the window: when it goes it sets the window's documentEntry
// to null and deletes the window; when the user dismisses the window the
// document is deleted (see TwoDDocument). The document deletes the windows
// before the scan.

#include "model/scenetree/ScanWindowHooks.h"

#include <string>

class AnnotationStore;
class ImageNode;
class ScannerScan;
class TargetMap;
class TwoDDocument;
class XYZimScan;
class threeDrawClass_c;
class twoDrawClass_c;

// The window of a scan node's scan (see TwoDWindowRequest); null without a
// scan or when the window cannot be made.
ScanNodeWindow* openScanNodeTwoDWindow(const TwoDWindowRequest& request);
// The main window's workspace as the scene tree sees it; false without one.
bool twoDWorkspaceGeometry(WorkspaceGeometry& out);
// The 2D window behind a scan node's window entry, or null.
twoDrawClass_c* twoDWindowOf(ScanNodeWindow* window);
// The 2D window of the view's scan node of that name, when one is open.
twoDrawClass_c* findScanTwoDWindow(threeDrawClass_c* view, const std::string& scanName);
// The annotation store of a multi-model view; null for any other view (a
// single-scan view has no store).
AnnotationStore* annotationStoreOfView(threeDrawClass_c* view);
// The survey targets of the one open model view into survey; false when
// not exactly one model view is open.
bool collectSurveyTargets(TargetMap& survey);

// An XYZim scan in a new window named after fileName, showing the intensity
// layer (" [intensity]") or, without one, the range layer (" [range]"),
// active and shown. Null when the scan has neither layer or the window
// cannot be made.
twoDrawClass_c* openXyzimScanWindow(XYZimScan* scan, const std::string& fileName, TwoDDocument* document);
// A scanner scan in a new window ("mainTwoDraw"), with the clipping stored
// in the scan's parameter records 15050 to 15053. Null while useBubbleViews
// is set (the scan shows in its bubble view instead) and when the window
// cannot be made ("CANT_ALLOCATE_MEMORY\n" is reported; the caller deletes
// its document).
twoDrawClass_c* openScannerScanWindow(ScannerScan* scan, const std::string& fileName, TwoDDocument* document);
// Joins a window to the single-scan 3D view made for its scan and that
// view's scan node, with the view's pick function, then activates and shows
// it.
void linkTwoDWindowToView(twoDrawClass_c* window, threeDrawClass_c* view, ImageNode* node);
