#pragma once
// One bubble window: the controller that owns the framed tool window on the
// workspace, the panorama widget shown in it (a ModellerBubbleView) and the
// BubbleImage it shows. It is the content of its BackingFrame, carries the 2D
// view options of its scan (clipping and the masks drawn over the panorama)
// and knows its scan node and 3D view.
//
// Viewers are made for scans in two places: the scene tree opens them for a
// scan node (openNodeBubbleViewer: the node's bubble window and its second
// window, which stands in for the 2D image window), and the file loader for
// a scan opened from the File menu (openDocumentBubbleViewer, then
// attachDocumentViewer once its single-scan 3D view exists).
//
// The viewer is a QWidget that is never shown itself: it owns the view until
// the view moves into the frame, and its geometry is the frame's.
//
// Implementation by concern: BubbleViewer.cpp (construction, lists,
// activation, options, masks, geometry, destruction), BubbleViewerImage.cpp
// (cache or build of the image, fills, refresh), BubbleViewerCreation.cpp
// (the creators' sequences).

#include "bubble/BubblePickLoop.h"
#include "bubble/ModellerBubbleView.h"
#include "options/Options2D.h"
#include "services/BackingFrame.h"
#include "services/ParentFunctions.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AnnotationScan;
class PickList;
class QCursor;
class QObject;
class BrowserEntryBase;
class BubbleImage;
class DocumentEntry;
class ImageMask;
class RotVkNode;
class ScannerScan;
class Target;
class ThreeDEntity;
class threeDrawClass_c;

class BubbleViewer : public QWidget, public ParentFunctions, public Options2D {
public:
    // A bubble window over a new or cached image of the scan; bubbleWindow
    // puts it in bubbleWindows, else in imageWindows. Without a usable image
    // the viewer has no view (see getView) and its creator deletes it.
    BubbleViewer(QWidget* parent, RotVkNode* scanNode, ScannerScan* scan, const std::string& scanPath,
                 bool bubbleWindow);
    // A viewer over an image shared with another viewer (owned from now on),
    // showing the region (-1: the whole image); parentViewer null for none.
    BubbleViewer(QWidget* parent, RotVkNode* scanNode, ScannerScan* scan, const std::string& scanPath,
                 BubbleImage* sharedImage, int firstColumn, int lastColumn, int firstRow, int lastRow,
                 BubbleViewer* parentViewer, bool bubbleWindow);
    ~BubbleViewer() override;

    // ---- set-up, in the order the creators call it ----
    // scanToWorld: 16 doubles, row-major, translation in the last column
    // (world = M (scan, 1)). Only with a view.
    void setScanTransform(const double* scanToWorld);
    // The node's pose in world coordinates (its row-vector transform,
    // transposed on the way in).
    void setScanTransformFromNode(RotVkNode* node);
    void setViewSettings(BubbleReportFunction report, threeDrawClass_c* view);
    void setZoomMode(int mode);
    void setGeometry(int x, int y, int width, int height, float zoom);
    void setDocument(DocumentEntry* entry) { document = entry; }
    void setScanNode(RotVkNode* node);

    // ---- other operations ----
    void repaintViews();
    // The frame's content becomes width x height (the frame adds its
    // borders), within the frame's maximum; the view follows. The frame
    // also calls this when the user resizes it.
    void resizeFrame(int width, int height) override;
    // The frame's largest content: width x height (use), else 1024 x 768.
    void setMaximumSize(int width, int height, bool use);
    void setTitle(const std::string& path);
    BubbleImage* getBubbleImage() const { return bubbleImage; }
    ModellerBubbleView* getView() const { return view; }
    BubbleViewer* getParentViewer() const { return parentViewer; }
    DocumentEntry* getDocument() const { return document; }
    bool isChildViewer() const { return parentViewer != nullptr; }
    threeDrawClass_c* getThreeDraw() const;
    // Takes the bubble ray and point marker out of the 3D view, if there is one.
    void clearThreeDMarks() const;
    RotVkNode* getScanNode() const { return scanNode; }
    ScannerScan* getScan() const { return scan; }
    BackingFrame* getFrame() const { return frame.data(); }
    int getViewerIndex() const { return viewerIndex; }
    // The bubble cache file of the scan: the scan's path with ".int".
    const std::string& getCacheFileName() const { return intFileName; }
    Vector3i viewToImagePixel(int x, int y);
    Vector3f viewPixelToWorldPoint(int x, int y);
    // The code of the first shown mask that removes the pixel; 0 for none.
    int maskCodeAt(int column, int row) const;
    std::string getInfoText() const;

    // ---- the window family (BubbleViewerFamily.cpp) ----
    // A top viewer and its child viewers are a window family; a child never
    // has children of its own.
    // A child window on the region (corners in any order); nothing for a
    // child viewer.
    BubbleViewer* openChildViewer(int firstColumn, int lastColumn, int firstRow, int lastRow);
    // Records a marked box for the whole family and the scan's partials.
    void addBox(bool add, const PartialBox& box);
    void resetAllBoxes();
    // Appends copies of the viewer's boxes (the caller owns them).
    void copyBoxesTo(List<PartialBox>& list) const;
    int boxCount() const { return boxes.count; }
    void startPickReadoutAll(bool world);
    void findTargetsAll();
    // Runs the operation on a top viewer and then on each of its children;
    // nothing on a child viewer.
    void forEachViewer(const std::function<void(BubbleViewer&)>& operation);
    const std::list<BubbleViewer*>& getChildViewers() const { return childViewers; }
    // The detection window for a box of w x h pixels; 0 for none.
    static int detectionWindow(int w, int h);
    // Clears the active measurement of the viewer's windows.
    void clearMeasurement();
    // The view's polygon capture of a cloud; 1.
    int captureCloud();
    // Gives an object made from bubble picks the bits of every bubble
    // window's sphere view, so that those views draw it before their next
    // survey of what their scans can see. Nothing for a null object.
    static void markVisibleInSphereViews(ThreeDEntity* object);
    // The pixel (column, row) of this viewer's panorama carried into the
    // other viewer's panorama through the scan point it sees; left as it is
    // between viewers over one shared image. A -1 stays -1.
    void mapPixelToViewer(BubbleViewer* other, int& column, int& row);

    // ---- the pick loop (BubblePickLoop.cpp and its companions) ----
    // Runs the modal pick loop of the viewer; 0 for a null callback, else 1.
    int runPickLoop(BubblePickCallback callback, int limit);
    // Routes one event of a watched widget and handles it; the pick list's
    // end flag (true ends the loop).
    bool handlePickEvent(QObject* widget, int eventType, int code, int x, int y);
    std::optional<std::string> startStateHandleKeyPress(int key);
    std::optional<std::string> pickingStateHandleKeyPress(int key);
    std::optional<std::string> handleKeyRelease();
    std::optional<std::string> handleLeave();
    // Takes the picks' lines off the main view (eraseOnly) or draws them anew.
    void drawPicks(PickList* list, bool eraseOnly);
    // The pick list of the scan's 3D view (one of the viewer's own without
    // a 3D view).
    PickList* pickList();
    // Whether the widget is this viewer's: its view's drawing area, its
    // inset's or its sphere view's widget.
    bool ownsPickWidget(const QObject* widget) const;
    UkBubbleView* getActiveView() const { return activeView; }
    const std::vector<BubbleViewer*>& getPickLoopViewers() const { return viewerList2; }

    // ---- readouts (BubbleReadouts.cpp) ----
    std::optional<std::string> showPositionInfo(int button, int x, int y, bool fromView);
    void showPositionAt(int x, int y);
    std::optional<std::string> showChangeFromPrevious(int button, int x, int y);
    // The pixel of a point of the scanner frame in the viewer's image.
    bool pointToPixel(const Vector3d& point, int& column, int& row);
    // A point of the scan's frame in model coordinates (the scan node's
    // transform; the view's scan transform without a node).
    Vector3d scanToModel(const Vector3d& p) const;
    // The position text of the 3D view (flags as its formatPosition).
    std::string positionText(const Vector3d& p, int flags);

    // ---- picks (BubbleMeasurePoints.cpp) ----
    std::optional<std::string> startStateHandlePress(int button, int x, int y);
    std::optional<std::string> pickingStateHandleButton(int button, int x, int y);
    void adoptPendingMeasurement();
    void clearActiveMeasurements();

    // ---- pipes from picks (BubblePipeFit.cpp) ----
    void fitPipesFromPicks(PickList* picks);

    // ---- browser selections (BubbleViewerBrowser.cpp) ----
    // An annotation chosen in the browser: highlighted alone and shown by
    // the active bubble window; a tie-in's position goes to the status
    // line. Nothing without an active viewer with a 3D view.
    static void showTieInInfo(AnnotationScan* entry);
    // A target, survey control point or bundle point chosen in the browser:
    // marked, reported (with its distance from its counterpart) and shown.
    static void showTargetInfo(Target* target);
    // A target was changed through its browser row: its scan is modified
    // and its windows draw it again.
    static void onTargetEdited(Target* target);
    // The bubble view of a stand-alone scan turns to its target.
    static void centreOnTarget(Target* target);
    // Kind 0: a scene-tree entry's node; kind 1: the own scan node of the
    // single-scan view of a stand-alone scan's target; otherwise null.
    static RotVkNode* getEntryOwner(BrowserEntryBase* entry, int kind);

    // ---- filling (BubbleViewerImage.cpp) ----
    void fillColumns(int columnStep, int first, int end, bool force);
    void refreshBubble();
    bool openBubbleImage();

    // ---- activation ----
    void activateViewer();
    static void deactivateActive();

    // ---- Options2D ----
    void optionsChanged(int what) override;
    void getScanClipping(int& intensityLow, int& intensityHigh, int& rangeNear, int& rangeFar) override;
    void applyOptions2D(bool masksChanged);
    bool applyClipping();
    void loadMasksFromScan();

    // ---- ParentFunctions ----
    void dismiss() override;
    void activate() override;
    void hideFrame() override;
    void showFrame() override;
    void setUpMenus() override;
    void f1() override;
    int frameKind() override { return 1; }

    // Records the frame's geometry for the workspace layout (the frame's
    // move and resize callback).
    void saveWindowGeometry(int x, int y, int width, int height);
    void setIndexAndSave(int index);

    // ---- fields ----
    int pickState = BubbleStateRunUnknown; // BubblePickState
    bool showProgress = false;
    int maxPixels = 1024 * 768;
    int subSample = 1, fillStart = 0, fillEnd = 0;
    bool movedAfterPress = false;
    int lastButton = 0;
    // The measurement the window is placing, not yet stored (owned by
    // whoever placed it; the store takes it when it is added).
    AnnotationScan* currentAnnotation = nullptr;
    // The scan node's cursors saved while Space is held in a pick loop.
    std::deque<QCursor*> pendingPicks;

protected:
    void setVisible(bool visible) override;

private:
    // The top viewer's boxes copied to its children and to the scan node's
    // other bubble window, then applied to the scan as its partials.
    void copyBoxesToFamily();
    void applyBoxesToScan();
    void initialise(ScannerScan* scan, RotVkNode* node, const std::string& path, QWidget* content);
    void finishSetUp(QWidget* content);
    void becomeActive();
    void setActivated(bool on);

    QPointer<BackingFrame> frame;
    ModellerBubbleView* view = nullptr;
    ScannerScan* scan = nullptr;
    std::list<BubbleViewer*> childViewers;
    std::unique_ptr<std::array<double, 16>> scanTransform;
    bool closingChildren = false;
    DocumentEntry* document = nullptr;
    std::string intFileName;
    BubbleImage* bubbleImage = nullptr;
    BubbleViewer* parentViewer = nullptr;
    UkBubbleView* activeView = nullptr;
    int viewerIndex = 0;
    RotVkNode* scanNode = nullptr;
    // Scan masks drawn over the panorama, by mask kind (null: not shown).
    std::array<ImageMask*, 16> maskSlots {};
    // The partial boxes marked in the family (a top viewer's are the
    // family's; the others hold copies).
    List<PartialBox> boxes;
    // Set while the frame is being sized to a content size.
    bool sizingFrame = false;
    // The viewers of other scans that take part in the running pick loop.
    std::vector<BubbleViewer*> viewerList2;
    friend void forgetPickLoopViewer(BubbleViewer* viewer);
    // The pick list of a viewer without a 3D view.
    std::unique_ptr<PickList> ownPickList;
    void watchViewerWidgets(BubbleViewer* other);
    void applyPickKind();
    void endPickOperation(bool resetList);
    std::optional<std::string> controlKey();
    Vector3i pickPixel(int x, int y);
};

// The viewer whose frame is active, or null.
extern BubbleViewer* activeBubbleViewer;
// Viewers made as bubble windows and the others; a viewer's position in its
// list is its window number in the workspace layout.
extern std::vector<BubbleViewer*> bubbleWindows;
extern std::vector<BubbleViewer*> imageWindows;

// The 3D view of the active viewer's scan (null without an active viewer),
// and the active viewer's cloud capture: what "Capture Cloud Inside" asks
// of the bubble windows.
threeDrawClass_c* scanViewOfActiveBubble();
void captureInActiveBubble();

// ---- creators (BubbleViewerCreation.cpp) ----

// The scene tree's request for a scan node's window: the bubble window, or
// with asImageWindow the second window that stands in for the 2D image
// window. A scan without line geometry, or a "Vistar 7200" scan whose first
// half-turn spans less than 90 degrees, gets its second window when the
// bubble window is asked for. bubbleWindow and imageWindow are the node's
// two viewers (null when closed); the new viewer is stored in the one it is,
// and returned. Null when the node has that window already or the image
// could not be had.
BubbleViewer* openNodeBubbleViewer(RotVkNode* node, ScannerScan* scan, const std::string& scanPath,
                                   bool asImageWindow, BubbleViewer*& bubbleWindow, BubbleViewer*& imageWindow,
                                   BubbleReportFunction report);

// The file loader's viewer for a scan opened from the File menu, in place of
// its 2D image window. Null (the viewer deleted) when no image could be had:
// the loader then deletes its document entry and ends its progress box.
BubbleViewer* openDocumentBubbleViewer(ScannerScan* scan, const std::string& scanPath, DocumentEntry* document,
                                       BubbleReportFunction report, threeDrawClass_c* singleScanView);
// Once the document's single-scan 3D view exists: the viewer becomes the
// second window of that view's scan node (which records it), and is
// activated and shown.
void attachDocumentViewer(BubbleViewer* viewer, RotVkNode* node, DocumentEntry* document,
                          BubbleReportFunction report, threeDrawClass_c* singleScanView);
