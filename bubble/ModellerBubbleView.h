#pragma once
// The concrete panorama widget of every bubble window: the flat panorama of
// UkBubbleView made a working tool for windows that show a whole panorama
// or a region of it (a child window). It adds the flat grid with zoom below
// one for child windows, the pan limits, the columns it asks its viewer to
// fill, the window size of a new window, the two context menus and their
// commands, the mouse and keys with box selection and the polygon capture
// of a cloud, the zoom choices of the window frame, the view's own cursors
// and the marks it draws over the panorama (partial boxes, the rubber band,
// measured point pairs, the inset frame).
//
// Implementation by concern: ModellerBubbleView.cpp (construction, the
// overrides of the flat geometry, zoom, wheel, rotation),
// ModellerBubbleViewMenus.cpp (the menu tables, filtering and commands),
// ModellerBubbleViewInput.cpp (mouse, keys, boxes, the polygon capture),
// ModellerBubbleViewMarks.cpp (cursors and overlays).

#include "annotations/AnnotationScan.h"
#include "bubble/UkBubbleView.h"
#include "bubble/ViewSequenceFile.h"
#include "math/List.h"
#include "view2d/PartialBox.h"

#include <QCursor>
#include <QFont>
#include <QPoint>
#include <QRect>

#include <array>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

class AnnotationPlacement;
class AnnotationScan;
class AnnotationStore;
class BubbleViewer;
class CursorStack;
class DocumentEntry;
class GenericContextMenu;
class PickList;
class PopFunction;
class QTimer;
class QTreeWidget;
class Target;
class TargetMap;
class ScannerScan;
class threeDrawClass_c;

// Receives a text after a pixel readout: the 3D view and the text.
using BubbleReportFunction = void (*)(threeDrawClass_c* view, const std::string& text);

// ---- state shared by every bubble view ----
// The two menu tables (built once, by the first view) and the entry last
// highlighted in an open bubble menu (-1 after a menu closed unchosen).
extern std::list<PopFunction> bubbleMenuTable;
extern std::list<PopFunction> bubbleLabelMenuTable;
extern bool bubbleMenusBuilt;
extern int highlightedBubbleMenuIndex;
// The kind of target the target identification looks for (1 at start).
extern int bubbleTargetType;

void buildBubbleMenus();

// Full indices of the main menu's entries.
namespace BubbleMenu {
enum Entry {
    SelectPartial = 0,
    CreateChildWindow = 1,
    ResetPartials = 2,
    OptimiseContrast = 4,
    ContrastSeparator = 5,
    PrintLocal = 6,
    PrintWorld = 7,
    IdentifyTargets = 9,
    FindTargets = 10,
    SaveViewAsPng = 11,
    Rotate = 13,
    SwitchToFlat = 14,
    SwitchToBubble = 15,
    ShowModelled = 16,
    HideModelled = 17,
    ClearMeasurement = 19,
    ShowAnnotations = 20,
    HideAnnotations = 21,
    ShowTargets = 22,
    HideTargets = 23,
    Count = 24
};
} // namespace BubbleMenu

// The bubble views' answers to their context menus (highlight, choice),
// installed by the composition root; off removes them.
void installBubbleViewMenuHandlers(bool on);

// A choice of an open bubble menu reaches the view: the view's dispatch with
// the highlighted index; a null view only says so on standard output.
int linkCallBubbleWindow(class ModellerBubbleView* view);

// The viewer's view joins the cursor stack of its scan node and shows the
// stack's cursor (the scan loader's call once the viewer has its node).
void registerViewWithCursorStack(BubbleViewer* viewer);

// What names a drawn label: its annotation by type, label and category
// (the store's identity of an annotation) and which of its two placements.
// A reload of the store makes new annotation objects, so a label is found
// again by these at every use and no placement pointer outlives an event.
struct BubbleLabelKey {
    int type = 0;
    std::string label;
    std::string category;
    int placement = 1;
    // The annotation the viewer is placing (not in the store yet).
    bool pending = false;
    bool operator==(const BubbleLabelKey& o) const
    {
        return type == o.type && placement == o.placement && pending == o.pending && label == o.label
            && category == o.category;
    }
};

// A label drawn by the last paint: its key and the widget position of its
// corner then.
struct BubbleLabelRecord {
    BubbleLabelKey key;
    QPoint corner;
};

// The Qt font of a label stored with the older weight scale (50 normal,
// 75 bold), and the stored weight of a Qt font weight.
QFont annotationLabelFont(const std::string& family, int pointSize, int storedWeight, bool italic);
int storedFontWeight(int qtWeight);

class ModellerBubbleView : public UkBubbleView {
    Q_OBJECT
public:
    // viewer: the BubbleViewer (main view) or the main view (inset view).
    // The region (-1: none) is the image part a region window shows. The
    // fifth argument is not used.
    ModellerBubbleView(QWidget* viewer, RotVkNode* scanNode, ScannerScan* scan, BubbleImage* image, int unused,
                       bool isInsetView, int regionFirstColumn, int regionLastColumn, int regionFirstRow,
                       int regionLastRow);
    ~ModellerBubbleView() override;

    // ---- overrides of the panorama's virtual operations ----
    Vector3f viewPixelToScanPoint(int x, int y) override;
    Vector3f viewPixelToWorldPoint(int x, int y) override;
    CursorStack* cursorStack() override;
    void resetZoom() override;
    int overlayColourIndex(int column, int row) override;
    void setUpControls() override;
    bool allowsZoomBelowOne() override;
    void buildFlatGrid() override;
    void getMarkedRectangle(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow) override;
    void enforcePanLimits() override;
    int flatColumnCount() const override;
    void requestColumns(int zoomFactor, int firstColumn, int lastColumn) override;
    void drawOverlays(QPainter* painter) override;
    // The pixel readout: the point, range and intensities of the pixel go
    // to the measurement log (and to the report function when there is one).
    void pixelPicked(Vector3i pixel) override;
    // The zoom in the frame's zoom control; in sphere mode the sphere view
    // takes the field of view of the zoom.
    void zoomChanged() override;
    // The image pixel under a widget position.
    virtual Vector3i viewToImagePixelAt(int x, int y);
    // Centres the view on the pixel that sees a 3D point of the scan.
    virtual void showScanPoint(const Vector3f& point, int column, int row);

    // ---- geometry and zoom ----
    // The "Rotate" entry: the view turns by a half turn.
    void rotate();
    // The menu's view modes: perspective, or flat (which shows the flat
    // drawing first).
    void setViewModeFromMenu(bool perspective);

    // ---- readout and fly-to ----
    // The 3D view looks from the scanner towards the target (world
    // coordinates), its eye 4 m behind the scanner.
    void flyToPoint(Vector3f target);
    // The scanner's position in world coordinates as the scan's 3D view sees
    // it; (0, 0, 0) without that view or without range data.
    Vector3f scanOriginInWorld(bool* inWorld);
    // The zoom at which a target of the "FlatTargetSize" option fills the
    // inset view at the pixel: 1, 0.5, 0.25, 0.125 or 0.0625.
    double zoomForTargetSize(int column, int row);
    // The frame's zoom choice (text of a number; 0 changes nothing).
    static void setZoomText(void* view, std::string text);
    const std::vector<std::string>& getZoomChoices() const { return zoomChoices; }

    // ---- menus ----
    // Marks the entries that do not apply now (hide[i] = 1) in the table of
    // the kind (0 main, 1 label); sets activeMenu.
    void hideMenuEntries(unsigned char* hide, int kind);
    // The positions hideMenuEntries marks, ascending.
    std::vector<int> buildMenuFilter(int kind);
    // Opens the menu of the kind under the press position.
    void openContextMenu(int kind);
    // Runs the entry of the active menu; -1 only ends the press. Always 1.
    int linkCallBubbleWindow(int index, int unused);
    GenericContextMenu* getContextMenu(int kind) const;

    // ---- menu actions ----
    void startBoxSelection(bool makeChildWindow);
    void optimiseContrast();
    void saveViewAsPng();
    // Writes the view's picture (the last rendered panorama with the marks)
    // to the file; false, with the reason, when it could not be written.
    bool writeViewPicture(const std::string& fileName, std::string* error);
    bool hideInsetView();
    bool isInsetShown() const { return insetShown; }
    void setPendingTargetName(const std::string& name) { pendingTargetName = name; }
    const std::string& getPendingTargetName() const { return pendingTargetName; }

    // ---- the polygon capture ----
    // Picks a polygon on the panorama and captures the scan points inside
    // it into a new cloud of the scan's 3D view; 1.
    int captureCloudInside();

    // ---- cursors and marks ----
    static constexpr int cursorCount = 20;
    void setCursorType(int type);
    void setCursorForTargetType();
    const QCursor& currentCursor() const { return viewCursor; }
    const QCursor& cursorOfType(int type) const;
    void setShowMeasuredLines(bool on) { showMeasuredLines = on; }
    void drawPartialBoxes(QPainter* p);
    void drawFrame();
    void drawMeasuredPairs(QPainter* p);
    // The rubber band of a box selection under way.
    void drawSelectionBox(QPainter* p);
    // A diamond with its label at a world point (label corner (0, 0): put
    // at the point).
    // Where a world point shows in the widget (flat: upright, the rotation
    // not applied); false when it is not in view.
    bool annotationPointPosition(const Vector3d& worldPoint, int* x, int* y);
    // The same diamond with its text in the sphere view; a label corner of
    // (0, 0) becomes the marker's position. False when not in view.
    bool drawSphereAnnotationMarker(const Vector3d& worldPoint, int* labelX, int* labelY, const char* text,
                                    bool highlighted, int notVerified, unsigned int colour, const QFont& font);
    bool drawAnnotationAtPoint(QPainter* p, const Vector3d& worldPoint, int* labelX, int* labelY, int* labelWidth,
                               int* labelHeight, const char* text, bool highlighted, int kind, unsigned int colour);
    // The lines between consecutive picks of the list (those of other
    // windows carried into this panorama); white in xorMode. The list keeps
    // whether its lines are shown: eraseOnly takes them off (the next paint
    // no longer shows them) and draws nothing.
    void drawPickList(QPainter* p, PickList* list, const std::string& label, bool highlighted, int kind,
                      bool xorMode, bool eraseOnly);
    // The text of an annotation's label at one of its placements; false
    // (text unchanged) for a placement without an annotation or of a type
    // without labels.
    bool annotationLabelText(const AnnotationPlacement* placement, std::string& text, bool* notHighlighted);
    // Draws the placement's label where its text position shows, keeping
    // the pixels under it so that it can be moved.
    void drawAnnotationLabel(const AnnotationPlacement* placement);

    // ---- annotation and target overlays (ModellerBubbleViewOverlays.cpp) ----
    // The name annotations give this view's scan: the scan file's folder
    // and file name, with backslashes as the annotation files write them.
    std::string scanKey() const;
    // The annotation store of the scan's multi-scan model view; null
    // without a scan node, its view, or in a single-scan view.
    AnnotationStore* annotationStore() const;
    void drawTargets(QPainter* p);
    // The scan's targets (kind 0) and extra targets (kind 1), as the view
    // draws them.
    void forEachTarget(const std::function<void(const Target& target, int kind)>& visit);
    // The centre (model coordinates) of the scan's target whose cross is
    // drawn under the widget position (within the cross's arms, the nearest
    // when crosses overlap); none where no cross is drawn. A cross marks
    // the target's centre: it is no surface, and a pick on it is one at
    // the centre.
    std::optional<Vector3d> targetCentreAt(int x, int y);
    int drawAnnotations(QPainter* p);
    // The placement a key names now; null when the annotation is gone.
    AnnotationPlacement* placementOfKey(const BubbleLabelKey& key) const;
    // The recorded label whose box (at its present text position) holds
    // pressPosition.
    const BubbleLabelRecord* findLabelRecordAtPress() const;
    AnnotationPlacement* findLabelAtPress() const;
    // The label under the press becomes movingLabel; without force only a
    // label of the annotation the viewer is placing.
    AnnotationPlacement* grabLabel(bool force);
    void moveLabel();
    void changeLabelSize(int delta);
    void formatLabelFont();
    void setLabelColour();
    // The dragged label follows the pointer at the widget position.
    void dragLabelTo(const QPoint& position);
    // The release that ends a label drag: its positions are stored.
    void finishLabelDrag();
    const std::vector<BubbleLabelRecord>& getLabelRecords() const { return labelRects; }

    // ---- stored view sequences (ModellerBubbleViewSequences.cpp) ----
    // Records a view while recording, then renders.
    void renderImage() override;
    void clearStoredViews();
    void addStoredView(const StoredView& view);
    // The next view to play, round and round; null when there is none.
    const StoredView* nextStoredView();
    const std::vector<StoredView>& getStoredViews() const { return storedViews; }
    int getPlayIndex() const { return playIndex; }
    // F6, Esc, F5 and F7 of the keyboard.
    void startRecording();
    void stopRecordingAndPlaying();
    void startPlaying();
    void loadStoredViewsFromDialog();
    // Writes the sequence to the first "storedSequence<i>.ssq" of the
    // folder that does not exist yet; false, with the reason, when the file
    // cannot be made.
    bool saveStoredViewsIn(const std::string& folder, std::string* fileName, std::string* error);
    // The sequence in the user's documents folder; a failure is reported.
    void saveStoredViews();
    // Replaces the sequence by the file's (lines of "column,row,zoom"; other
    // lines and views no bubble view can show skipped, and said so on the
    // status line); false, with the reason, and the sequence kept when the
    // file cannot be read.
    bool loadStoredViews(const std::string& fileName, std::string* error);
    // One pass of the play loop: the next view shown.
    void playNextStoredView();
    bool isPlaying() const { return playingViews; }

    // ---- the inset view and target navigation (ModellerBubbleViewInset.cpp) ----
    // A main view shows its 200 x 200 inset at the pointer (beside it, in
    // navigation mode); an inset only shows itself.
    void showInsetView();
    // The inset (made on first use) shows the image round the main view's
    // widget position.
    void placeInsetView(int x, int y);
    // The inset's geometry for a main view of width x height with the
    // pointer at (pointerX, pointerY).
    static QRect insetGeometry(int width, int height, int pointerX, int pointerY, bool navigation);
    void startTargetNavigation();
    // On the inset ("Next"): the main view flies to the nearest target of
    // the scan's expected list not yet visited, and the inset goes there.
    void flyToNextTarget();
    void skipTarget();
    // Locates a target about the pick's image pixel by the current target
    // kind; a located target with a name is kept in the scan and listed
    // under the scan node, and the drawing area is repainted at once. A
    // default target (not located) when none is found.
    Target locateTargetAtPick(Target& pick, int option);
    // Names the target (by the prompt, unless its name is known and not
    // empty), locates it and hands it to the identification of the scans.
    // False when the prompt was not accepted or no survey could be had;
    // true when nothing was located (the name is no longer expected).
    bool identifyTarget(Target* target, bool nameKnown);
    // A click in the inset in navigation: the target record at the clicked
    // pixel, named after a pending name or a scan target near it, is
    // identified (with the prompt for a left click).
    void identifyTargetAtClick(const QPoint& at, bool rightClick);
    // The residual class of each target identified in the scan against the
    // reference (survey) targets, from the distances between them.
    void classifyTargetResiduals(const TargetMap& reference);
    // The same against the survey targets of the one open model view;
    // nothing when not exactly one is open.
    void updateTargetResiduals();
    const std::vector<std::string>& getVisitedTargets() const { return visitedTargets; }
    // An inset's buttons: up, down, left, right, in, out, next, skip (null
    // in a main view).
    const std::array<QWidget*, 8>& getInsetButtons() const { return insetButtons; }

    // The viewer of the view (for an inset view, its main view's).
    BubbleViewer* getViewer() const;
    ScannerScan* getScan() const { return scan; }
    // The 3D view of the scan: the scan node's, else the single-scan view
    // of the viewer's document; null without either.
    threeDrawClass_c* getScanView() const;
    // The document of a scan opened on its own (for an inset view, its main
    // view's viewer's), or null for a scene's scan.
    DocumentEntry* getViewerDocument() const;
    // The components-browser list where that document's targets are listed;
    // null for a scene's scan (or when the browser has none).
    QTreeWidget* documentTargetList() const;

    // ---- fields ----
    ScannerScan* scan = nullptr;
    ModellerBubbleView* insetView = nullptr;
    std::string pendingTargetName;
    List<PartialBox> partials;
    int scanFirstColumn = 0, scanLastColumn = 0;
    int scanWidth = 0;
    bool navigationMode = false;
    bool boxSelecting = false;
    bool boxMakesChildWindow = false;
    Vector3i boxStart, boxEnd;
    int regionFirstColumn = -1, regionLastColumn = -1, regionFirstRow = -1, regionLastRow = -1;
    bool insetShown = false;
    bool annotationsShown = true;
    bool targetsShown = false;
    QPoint pressPosition;
    bool recordingViews = false;
    bool playingViews = false;
    int activeMenu = 0;
    int buttonDown = 0;
    int holdTimerId = 0;
    bool showMeasuredLines = false;
    std::vector<GenericContextMenu*> contextMenus;
    std::vector<Vector3f> measuredPoints;
    BubbleReportFunction reportFunction = nullptr;
    threeDrawClass_c* reportView = nullptr;
    // The labels the last paint drew (rebuilt at every paint).
    std::vector<BubbleLabelRecord> labelRects;
    std::optional<BubbleLabelKey> movingLabel;
    // How the labels of the moving label's annotation stood when the move
    // began.
    std::optional<AnnotationLabels> labelsBeforeMove;
    bool labelsMoved = false;
    std::vector<std::string> visitedTargets;
    std::vector<StoredView> storedViews;
    int playIndex = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A double click flies the 3D view towards the pixel's scan point.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setUpZoomChoices();
    // Runs a label command on the label under the press through the
    // store's refresh, change, save: change gets the label's placement as
    // it is after the refresh and its annotation; false when there is no
    // label (the message for the font and colour commands is the caller's).
    bool changeLabelUnderPress(const std::function<void(AnnotationPlacement&, AnnotationScan&)>& change);
    // Draws one label of an annotation (marker and box) and records it.
    void drawPlacementLabel(QPainter* p, AnnotationPlacement& placement, const BubbleLabelKey& key,
                            const std::string& text, bool highlighted, unsigned int colour);
    // The box of a finished selection turned into partial boxes or a child
    // window.
    void finishBox(const QPoint& release);
    // Esc: every mode ends.
    void stopEverything();
    // Runs a main-menu entry.
    void runMainMenuEntry(int index);
    void redrawScanView();
    // The corners of the box being drawn, sorted, as widget positions; false
    // while there is nothing to draw.
    bool selectionCorners(QPoint* topLeft, QPoint* bottomRight) const;

    // The present position of an inset: its centre pixel.
    Vector3i insetPosition();
    void makeInsetButtons();
    std::array<QWidget*, 8> insetButtons {};
    // Plays the sequence a pass at a time between the window's events; it
    // is the view's own, so it stops when the view goes.
    QTimer* playTimer = nullptr;
    std::optional<StoredView> lastPlayed;
    std::vector<std::string> zoomChoices;
    std::array<QCursor, cursorCount> cursors;
    QCursor viewCursor;
};
