#pragma once
// threeDrawClass_c: the 3D model view. An OpenGL view (OglClass) shown in a
// framed window on the workspace (BackingFrame, through ParentFunctions),
// showing one model (its ModelDocument: the scene tree with its root
// "baseNode", the model's file, origin offset, annotations and changes) and
// holding the state of the interactive operations, which are its methods. It is also the model's
// 3D options record (Options3D): the record's virtual operations act on the
// view's own camera, clipping and sub-draw values.
//
// Two views derive from it: the single-scan view (threeDrawSingle_c) and the
// multi-model view. The process-wide currentThreeDraw names the view that
// menu commands act on.
//
// Scene. The root's first children are the fixed nodes ("CloudBasket" and,
// in a multi-model view, "Clipboard"), which carry the skip flag; the
// viewpoints follow with their scan nodes. Walks over the viewpoints use
// RotVkNode::getViewpoints, which knows both layouts.
//
// Text in the view (point labels, lengths) is not drawn with GL bitmap fonts:
// drawText3D projects the position and keeps the text, and the frame paints
// the kept texts with QPainter over the GL picture at its end.
//
// Overlays drawn "over the picture" (the measuring line, the point marker)
// are kept as state and drawn at the end of the frame; a redraw starts a new
// frame without them, as a redraw wiped what had been drawn over the last
// frame.
//
// Closing. A view is never destroyed while an operation that runs a nested
// loop with it is still on the stack: dismiss and quit end the operation's
// loop and close the view once the operation has returned (see
// ViewOperationGuard).
//
// Implementation by concern: ThreeDrawClass.cpp (life cycle, frame, menus,
// activation, model identity, standards, model strings), ThreeDrawOptions.cpp
// (the Options3D operations, lighting and object material),
// ThreeDrawText.cpp (positions as text, labels, projection), ThreeDrawScene.cpp
// (frame drawing, overlays, toggles), ThreeDrawScans.cpp (scans by name, scan
// masks, active-cloud points, tie-ins, the modified-model question),
// ThreeDrawAids.cpp (marker, lasso lifting, clicks, picks),
// ThreeDrawAnnotations.cpp (the annotation store and what it asks of the view),
// ThreeDrawSceneHooks.cpp (what the scene tree asks of the view: the view
// implements SceneViewHooks and the Modelling Control's
// ModellingControlViewHooks itself).
//
// GUI thread only.

#include "math/List.h"
#include "math/Vector3.h"
#include "math/VoxelGrid.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/SceneViewHooks.h"
#include "options/Options3D.h"
#include "services/ParentFunctions.h"
#include "view3d/DrawingAids.h"
#include "view3d/OglClass.h"
#include "view3d/SphereViewRecord.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AnnotationStore;
class BackingFrame;
class CartImage;
struct CartPickWindow;
class CloudMask;
class CloudObject;
struct CloudOutline;
class FitFromCloudCommands;
struct CloudSlicerParameters;
class PlanViewParameters;
class Global3DEntity;
class ModellingControl;
class ImageNode;
class PointLoop;
class QLineEdit;
class QMenu;
class QPainter;
class QWidget;
class RotVkNode;
class ScanImage;
class ScanNodeWindow;
class ScanObject;
class ScanPointPicker;
class ScannerScan;
class ThreeDEntity;
class ViewSplitter;
class XYZim;
class XYZimScan;

// One point of a 3D measurement.
class PointItem : public MyNode {
public:
    explicit PointItem(const Vector3d& p)
        : point(p)
    {
    }
    Vector3d point;
};

// A tie-in of the annotation store as the model tree mirrors it.
struct TieInRecord {
    Vector3d position;
    Vector3d direction;
    double value = 0.0;
    std::string label;
};

// The visible scans of a model by slot: slot 0 the model root, then each
// viewpoint followed by its scan nodes. Entries of viewpoints, of hidden scan
// nodes and of nodes without a scan are null; nodes lists every scan node.
struct VisibleScanSlots {
    std::vector<ScanImage*> images;
    std::vector<XYZim*> xyzims; // the image when it is an XYZim scan
    std::vector<ScannerScan*> scannerScans;
    std::vector<RotVkNode*> nodes;
    int count() const { return static_cast<int>(nodes.size()); }
};

class threeDrawClass_c : public OglClass,
                         public DisplayListPair,
                         public ParentFunctions,
                         public Options3D,
                         public SceneViewHooks,
                         public ModellingControlViewHooks {
public:
    using MessageFunction = int (*)(const char* text, int kind);

    // The view in a new frame on parent (the workspace background). The
    // deriving view makes the scene root and calls initBaseNode.
    explicit threeDrawClass_c(QWidget* parent);
    ~threeDrawClass_c() override;

    // ---- what the scene tree asks of the view (SceneViewHooks); the
    // questions that are also the view's own operations are declared with
    // those. The multi-model view adds its page and plans. ----
    ModelDocument* getModelDocument() override { return shownDocument.get(); }
    bool getCameraMatrices(double* rotation, double* translation) override;
    void drawHiLite() override;
    void drawFrontBuffer() override;
    void releaseDisplayList(int list) override;
    bool isHighlightPass() override;
    bool isClearHighlightPass() override;
    bool isNormalRender() override;
    bool drawsUndoObjects() override;
    bool bubbleRendersModel() override;
    void drawNodeAxes(int highlight) override;
    void setEntityDrawColour(bool hiLite, const float* rgba, bool ownColour, int colourIndex) override;
    bool getPointMarkerLists(int& first, int& second) override;
    int unitSurfaceList(int facets, const Vector3d& colour) override;
    void setCameraMatrices(const double* rotation, const double* translation) override;
    int getCameraMode() override;
    using OglClass::setGlobalEyePosn;
    void setGlobalEyePosn(const Vector3d& eye) override;
    int lookAt(const Vector3d& direction, const Vector3d& up) override;
    void setViewCentre(const Vector3d& centre) override;
    void prepareOperation() override;
    bool projectToScreen(const Vector3d& world, Vector3d& screen) override;
    bool unprojectScreenPoint(const Vector3d& screen, Vector3d& world) override;
    ThreeDEntity* pickObjectOfType(int type) override;
    int forEachScanCloudPixel(PixelOperation operation, bool adjust) override;
    void resetColour() override;
    void refreshBrowser() override;
    ModellingControlViewHooks* getModellingControlHooks() override { return this; }
    void redrawHookedPlans() override;
    ScanDrawSettings getScanDrawSettings() override;
    void setCurrentSubsampling(int factor) override;
    void thinViewScans(double spacing, bool showMask) override;
    using Options3D::reportFitResult;
    void reportFitResult(const std::string& text) override;
    std::vector<Vector3d> getScanSitesInHeightBand(double low, double high) override;
    void drawMeasuringLine(const Vector3d& from, const Vector3d& to) override { drawDistanceLine(from, to); }
    // Another frame once the events waiting have been seen.
    void drawRestLater() override;
    bool compilesListsInFrame() override { return !modelOpening; }
    // While a model is opened into the view, its frames compile no lists:
    // the opening does, with its progress (compileModelLists).
    void setModelOpening(bool on) { modelOpening = on; }
    // Compiles the display lists of the model's shown objects before its
    // first frame, in batches (RotVkNode::compileObjectLists), so that the
    // frame only calls them: progress(compiled, total) after each batch, a
    // false answer stops it (answers false). True when done, or when the
    // view has no GL context yet (its frames then compile as they draw).
    bool compileModelLists(const std::function<bool(long long compiled, long long total)>& progress);

    // ---- the Modelling Control's panel commands (ModellingControlViewHooks)
    void undo() override;
    void moveCloudsToCloudBasket(bool unusedOnly) override;
    void deactivateAllClouds() override;
    void upgradeObjects() override;
    void showStatus(const std::string& text) override;

    // ---- OglClass operations ----
    void escapePressed() override;
    void draw(int pass) override;
    void redraw() override;
    Vector3d pick(int x, int y, bool nearPlaneWhenMissed) override;
    void setUpLighting() override;
    void drawPickedObjects(int flag) override;
    void moveOriginBy(const Vector3d& offset) override;
    int toggleSubsampleVariant() override;
    void toggleSubsampling() override;
    void toggleDisplay1() override;
    void toggleDisplay2() override;
    void setNear(double value, bool redraw) override;
    void setFar(double value, bool redraw) override;
    void pickCloudInside() override;
    void pickCloudOutside() override;
    int toggleSubDrawEnabled() override;
    void mousePressed() override;
    int zoomToPoint(const Vector3d& point) override;
    // After an interrogation, describes and highlights the object under the
    // mouse while the colour pick buffer is fresh.
    void hover(int x, int y, int ignored) override;
    // Marks the browser items of the scans of the current view that see the
    // box around centre within range.
    void markScansInRange(const Vector3d& centre, double sizeX, double sizeY, double sizeZ, double range) override;

    // ---- operations of the 3D views ----
    virtual int exportActiveCloudsAscii(const std::string& /*fileName*/) { return 0; }
    // Says what an ASCII export of the view writes (the active clouds, or
    // the whole scan or selected partial when there are none) and asks to go
    // on; false when the user declines.
    static bool confirmAsciiExportContent(int activeClouds);
    // What an export of points says when the view holds no scan it writes.
    static constexpr const char* noScanToExportText = "There is no scan in this view to export.";
    virtual int exportScanImage(const std::string& /*fileName*/) { return 0; }
    virtual int exportScansPtx(const std::string& /*fileName*/, int /*flag*/) { return 0; }
    // The scans whose points an export of this view writes (ptx: only those
    // a PTX file holds, the scanner scans), with the active clouds among
    // them in *activeClouds; 0 when it would write none.
    virtual int scansToExport(bool /*ptx*/, int* activeClouds = nullptr)
    {
        if (activeClouds)
            *activeClouds = 0;
        return 0;
    }
    virtual void toggleAxesMarker() { }
    // Closes the view where the kind of view allows it.
    virtual void quit() { }
    // No operation can be redone: nothing happens (no menu offers it).
    void redo() override;
    // Takes back the last recorded change of the model and refreshes.
    virtual void undoLastOperation();
    // Caption: text becomes the model name (null keeps it); " (modified)"
    // follows while the model has unsaved changes.
    virtual void setTitle(const char* text);
    void activateThreeDrawClass() override;
    // A point of the node's frame in model coordinates.
    virtual Vector3d nodePointToModel(const Vector3d& point, RotVkNode* node) = 0;
    virtual Vector3f nodePointToModel(const Vector3f& point, RotVkNode* node) = 0;
    virtual RotVkNode* getWorkingNode() = 0;
    // The 2D image window of the view's own scan (single-scan views).
    virtual ScanNodeWindow* getOwnTwoDWindow() = 0;
    // Repaints the 2D and bubble windows after a mask change; 1.
    virtual int refreshScanWindows() { return 1; }
    // Every point of the active clouds of the visible XYZim scans in the
    // frame of their common ancestor (node out); the count. The points are
    // the caller's; empty when there are none.
    virtual int collectActiveCloudPoints(std::vector<Vector3d>& points, RotVkNode*& node);
    // A new 4x4 model-view matrix (16 doubles, as OpenGL keeps them) of the
    // reference frame of the view.
    virtual std::array<double, 16> getReferenceMatrix() = 0;
    virtual void drawDistanceLine(const Vector3d& a, const Vector3d& b);
    virtual std::string getDocumentName() = 0;
    virtual ImageNode* getOwnScanNode() = 0;
    virtual void setDisplayToggle1(int on);
    bool isSingleScanView() override = 0;
    bool isMultiModelView() override = 0;
    virtual void destroyMenus();
    // The bits and drawing state of the bubble windows' sphere views on
    // this view's model; the view's own, never null.
    SphereViewRecord* getSphereViewRecord() { return &sphereViewRecord; }

    // ---- ParentFunctions ----
    // Closes the view (dismissed by its frame).
    void dismiss() override;
    void activate() override;
    void hideFrame() override;
    void showFrame() override;
    void setUpMenus() override;
    void resizeFrame(int width, int height) override;
    void f1() override;
    void f2() override;
    // Opens or brings back the 3D options tool window.
    void f3() override;
    int frameKind() override { return 2; }

    // ---- Options3D ----
    void getPointColourSources(bool& hasIntensity, bool& hasRange) override;
    Vector3d getSystemTranslation() override;
    double getOglClassNearr() override;
    void setOglClassNearr(double nearDistance) override;
    double getOglClassFarr() override;
    void setOglClassFarr(double farDistance) override;
    double getOglClassDeltaInc() override;
    void setOglClassDeltaInc(double delta) override;
    // The factor the view really draws its scans' points at: its
    // sub-sampling factor while sub-sampling is on, else 1.
    int getOglClassSubDraw() override;
    int getOglClassSubDrawStore() override;
    // Once the view is made, also the factor it draws at (1: every point).
    void setOglClassSubDraw(int factor) override;
    void setOglClassSubDrawStore(int factor) override;
    void getOglClassGlobalEyePosn(double& x, double& y, double& z) override;
    void setOglClassGlobalEyePosn(double x, double y, double z) override;
    void setOglClassTR(const double* m) override;
    void getOglClassTR(double* m) override;
    void setOglClassTT(const double* m) override;
    void getOglClassTT(double* m) override;
    // Settings 0 and 2 change how meshes are faceted: both refacet the model.
    void controlContentsChanged(int fieldFlag) override;
    void lightingContentsChanged() override;
    void pointsContentsChanged(int fieldFlag) override;
    void eyePositionContentsChanged() override;
    void fittingContentsChanged() override;
    void lightsThresholdChanged() override;
    void meshingContentsChanged() override;

    // ---- life cycle and frame ----
    void activateFrame();
    void deactivateFrame();
    void placeFrame(int x, int y);
    // The frame around content of this size (frame 8 wider, 28 higher);
    // nothing when it is the size set last.
    void setContentSize(int width, int height);
    // Registers the model path in the workspace and keeps the frame's
    // geometry under it on every resize.
    void registerFrameResize(int width, int height);
    // The "Subsample factor" choice of the frame.
    void addSubsampleCombo();
    void setSubsampleFromText(const std::string& text);
    int getBorderColour() const override;
    BackingFrame* getFrame() const { return frame; }
    ViewSplitter* getSplitter() const { return splitter; }
    QMenu* getHistoryMenu() const { return historyMenu; }
    static void setThreeDrawMessageFunction(MessageFunction function);
    static MessageFunction getThreeDrawMessageFunction();
    // Every 3D view in order of creation.
    static const std::vector<threeDrawClass_c*>& allViews();
    // Whether view is a view that exists now (its serial tells it from a
    // later view at the same address).
    static bool isLiveView(const threeDrawClass_c* view, unsigned long serial);
    unsigned long getSerial() const { return serial; }

    // ---- model identity: readers and writers of the model's document ----
    // The document of the model the view shows (made with the view).
    ModelDocument& document() const { return *shownDocument; }
    void setModelFileName(const char* path);
    std::string getModelFileName() const { return shownDocument->modelPath(); }
    const std::string& getModelName() const { return modelName; }
    // The model's name as its windows show it: with its folder while another
    // open model has its file name (ModelDocument::shownName).
    std::string shownModelName() const;
    bool isModified() const { return shownDocument->isModified(); }
    void setModified(bool on);
    // The document's file or changes changed: the name and the caption
    // follow.
    void modelDocumentChanged();
    // The user changed the model (a pose, a name, a colour, a placement, a
    // group, a deletion): it has unsaved changes now.
    void markModified() { setModified(true); }
    // The model file the model was read from or written to last: Save and
    // "&Update" may replace it without asking.
    void setOwnModelFile(const std::string& path) { shownDocument->setOwnReport(path); }
    const std::string& getOwnModelFile() const { return shownDocument->ownReport(); }
    // Whether the model may be written to path: it does not exist, it is the
    // model's own file, or the user agreed to replace it ("A file with this
    // name already exists.", Yes).
    bool mayReplaceModelFile(const std::string& path) { return shownDocument->mayReplace(path); }
    // The registration threshold of the model (the 3D options' value).
    double getRegistrationThreshold(bool& angular) const { return shownDocument->registrationThreshold(angular); }

    // ---- scene tree ----
    RotVkNode* getBaseNode() const override { return baseNode; }
    RotVkNode* getActiveNode() const override { return activeNode; }
    // A null node makes the root active. Navigation then acts on a world
    // node's own matrices, else on the view's.
    void setActiveNode(RotVkNode* node) override;
    // The active node has changed (setActiveNode): a multi-model view's
    // hooked plans are marked for update.
    virtual void activeNodeChanged() { }
    // Binds the root made by the deriving view to this view.
    void initBaseNode();
    void addLoadedScan(ScanObject* scan) override;
    void forgetLoadedScan(ScanObject* scan) override;
    const std::vector<ScanObject*>& getLoadedScanList() const { return loadedScans; }
    // The scan of the own scan node, as either kind (null for the other).
    ScanObject* getOwnScan() override;
    ScannerScan* getOwnScannerScan();
    XYZimScan* getOwnXYZimScan();
    int isMultiModel() const { return multiModel; }
    // The view's Modelling Control (made by the view kind's constructor), or
    // null.
    ModellingControl* getModellingControl() const { return modellingControl.get(); }
    // Makes the view's Modelling Control for a multi-scan (1) or single-scan
    // (0) view, replacing any earlier one.
    void createModellingControl(int multi);
    // Deletes the Modelling Control with its panel.
    void deleteModellingControl() override;
    void setMultiModel(int value) { multiModel = value; }
    int countScansInHeightBand(double low, double high);
    struct ScanInBand {
        std::string name;
        Vector3d position;
        bool loaded = false;
        bool active = false;
        bool shown = false;
    };
    std::vector<ScanInBand> getScansInHeightBand(double low, double high);
    // False for an empty name or one an object of the model has.
    bool isNameFree(const std::string& name);
    // The scan slots of the model (every viewpoint, both view kinds).
    VisibleScanSlots collectVisibleScans();
    List<CloudObject>& getSelectedClouds() { return selectedClouds; }
    void setCloudActive(CloudObject* cloud, bool active) override;

    // ---- coordinates and text ----
    Vector3d getOriginOffset() const { return shownDocument->originOffset(); }
    void setOriginOffset(const Vector3d& offset) { shownDocument->setOriginOffset(offset); }
    // Reads three number fields (each between minimum and maximum, shifted
    // by the origin offset withOffset); false at the first invalid field.
    bool readPositionInputs(Vector3d& out, QLineEdit* xField, QLineEdit* yField, QLineEdit* zField, double minimum,
        double maximum, bool withOffset);
    // Flags: bit 0 adds the origin offset in world mode, bit 1 the labelled
    // form, bit 2 a line end after each part, bit 3 the coloured form.
    std::string formatPosition(const Vector3d& p, const std::string& label, int flags) override;
    // Text at a model point, for this frame: yellow, 3 pixels right of and
    // below the point's projection, when the point lies in front of the far
    // plane.
    void drawText3D(double x, double y, double z, const std::string& text);
    // Window position (x, y from the top) and depth of a model point.
    Vector3d worldToWindow(const Vector3d& point);
    // The near-plane point under a window position (y from the top).
    Vector3d windowToNearPlane(const Vector3d& windowPoint);
    void drawPolyline(const List<PointItem>& points);
    List<PointItem>& getMeasuredPoints() { return measuredPoints; }
    // The texts painted over the current frame.
    struct TextLabel {
        QPointF position;
        QString text;
        QColor colour;
    };
    const std::vector<TextLabel>& getTextLabels() const { return textLabels; }

    // ---- model data ----
    int getModelString(int key, std::string& out) const;
    void setModelString(int key, const std::string& text);
    double getStoredScalar(bool& isSet) const;
    double getThinningSpacing() const { return thinningSpacing; }
    void setThinningSpacing(double d) { thinningSpacing = d; }

    // ---- object material (the entity drawing) ----
    void applyObjectMaterial(bool highlighted, const float* colour, bool useGiven);
    void resetPulseColour();
    void stepPulseColour();
    const float* getPulseColour() const { return pulseColour; }

    // ---- standards: the current group per kind 0..4 ----
    void setStandard(int kind, ThreeDEntity* table) override;
    ThreeDEntity* getStandard(int kind) const override;
    ThreeDEntity* getFirstStandard() const;
    bool isCurrentStandard(const ThreeDEntity* table) const;
    void forgetStandard(const ThreeDEntity* table) override;
    // False (with the message and the options window) for "No standard set".
    bool checkStandardSet(const std::string& name);
    // Opens the view's 3D options on their standards tab.
    void showStandardsOptions();
    // The user's choice of a standard pipe from the pipe tables
    // (ThreeDrawStandards.cpp), for a fitted pipe and for the pipe runs of
    // the bubble views:
    // - parameters[0]: the pipe diameter in metres; in, it preselects the
    //   closest row when nominalSize is 0 (0: no preselection); out, the
    //   chosen pipe's diameter.
    // - nominalSize: non-zero preselects the row closest to this nominal
    //   size instead; never changed.
    // - showList: true shows the tables for the user to choose from; false
    //   lets the dialog take the working standard's row for nominalSize
    //   without showing it.
    // Answers the chosen element's name; empty (after the cancel status on
    // the status line) when the dialog could not be made, nothing was
    // chosen, or the chosen pipe has a diameter of 0. Callers treat an empty
    // name as cancelled.
    std::string fitPipeFromList(float* parameters, double& nominalSize, bool showList);
    // The user's choice of a standard sphere: parameters[0] the diameter
    // (out); false (after the cancel status) when none with a diameter was
    // chosen.
    bool fitSphereFromList(float* parameters);
    // The view's fit-from-cloud commands, made with the view.
    FitFromCloudCommands& getFitCommands() { return *fitCommands; }

    // ---- sections, patches and objects files (ThreeDrawSections.cpp) ----
    // The section commands: a section of kind between the two construction
    // planes of section (none from the commands). 0.
    int fitSection(ThreeDEntity* section, int kind);
    // The bubble view's section fit to a standard element. 0.
    int fitSectionFromStandard(double, double, double, double, double, double, const std::string& elementName);
    // The dished-end (kind 2) and flange (kind 5) patch commands: 1 done,
    // 0 cancelled.
    int fitDishedEndOrFlange(int kind);
    // The standards row of an element: none is available here (false, row
    // emptied).
    static bool lookupStandardRow(std::string elementName, std::map<std::string, std::string>& row);
    // The pipes of an objects file into node ("Pipe" and "Offset" lines):
    // 1 read, -1 when the file cannot be opened. skipped, when given, gets
    // the numbers of the "Pipe" and "Offset" lines passed over for missing
    // numbers.
    int readObjectsFile(const std::string& fileName, RotVkNode* node, std::vector<int>* skipped = nullptr);

    // ---- plane operations (ThreeDrawPlanes.cpp): 1 done, 0 cancelled ----
    int intersectTwoPlanes();
    int intersectThreePlanes(int kind);
    int intersectPlanesWithGround();
    int redefinePlaneVertices();
    int cutHoleInPlane();
    int moveVertex();
    int addVertex();
    int deleteVertex();
    int projectVertex();
    int defineGroundPlane();
    // The plane the user chose as the ground plane; null when none is (or it
    // has been deleted).
    ThreeDEntity* getGroundPlane();
    void setGroundPlane(ThreeDEntity* plane);

    // ---- scene drawing, overlays and toggles ----
    // Redraw, then the bubble windows of every scan of the model repaint.
    void refreshAfterOperation() override;
    int getDisplayToggle1() const { return displayToggle1; }
    int getDisplayToggle2() const { return displayToggle2; }
    void drawPolylineLabels(const List<PointItem>& points);
    bool isAxesMarkerShown() const { return axesMarkerShown != 0; }
    void setAxesMarkerShown(bool on) { axesMarkerShown = on ? 1 : 0; }
    void setMarkerBox(const Vector3f& lower, const Vector3f& upper);
    std::vector<int>& getDisplayLists() { return displayLists; }
    int getPointSize() const { return pointSize; }
    void setPointSize(int size) { pointSize = size; }
    // The measuring line over the current frame; none after a redraw.
    std::optional<std::pair<Vector3d, Vector3d>> getDistanceLine() const { return distanceLine; }

    // ---- scans by name (root's viewpoints and their scan nodes) ----
    ScanNodeWindow* findScanWindow(const std::string& name);
    ScannerScan* findScannerScanByName(const std::string& name);
    bool getScanPosition(const std::string& name, Vector3d& out);
    bool projectPointIntoScan(const std::string& name, const Vector3d& world, int& column, int& row, double& difference);
    // (second bubble window, first bubble window) of the last node of that
    // name.
    std::pair<ScanNodeWindow*, ScanNodeWindow*> findScanBubbleWindows(const std::string& name);
    // On every scan node whose name contains the text.
    void unloadScan(const std::string& name);
    void showScan(const std::string& name, bool bubble);
    void loadScan(const std::string& name);
    void nameEntityInNode(ThreeDEntity* entity, RotVkNode* node, const std::string& name);

    // ---- the modelling control ----
    void showModellingControl(int n);
    // What a new cloud shows: the Modelling Control, which stays where and as
    // it is when it is already on show, comes back where it was when hidden,
    // and when it is made for the first time opens beside the view rather
    // than over it.
    void showModellingControlBesideView();
    // The discipline (task) name: the lists of the Modelling Control show the
    // new-group button of that discipline alone ("Pipework", "Structure",
    // "Equipment"; none for another name). False when the view has no
    // Modelling Control panel to show it.
    bool showDisciplineTab(const std::string& name);

    // ---- annotations ----
    // The model's annotation store, made on first use; the document holds
    // it.
    AnnotationStore* getAnnotationStore();

    // ---- tie-ins ----
    void addTieInObject(const TieInRecord& record);
    // Removes the tie-in's object, every copy of it.
    void removeTieInObject(const std::string& label);
    // Leaves one object of each tie-in name at the model's root (the first),
    // as a model saved by an earlier version may hold several: the number
    // of copies removed.
    int mergeDuplicateTieInObjects();
    void renameTieInObject(const std::string& oldLabel, const std::string& newLabel);
    // Removes the tie-in objects that no tie-in of the annotation store
    // holds (a report saved while annotations were kept elsewhere holds
    // theirs): no tie-in shows where no Tie-Ins folder lists it. The number
    // removed.
    int removeTieInObjectsWithoutTieIn();

    // ---- mask commands over every visible scan ----
    void undeleteVisibleScans();
    void cancelVolumeClipping();
    void maskMixedPixels(bool skipDialog);

    // ---- clash volume and cloud slices (ThreeDrawClash.cpp) ----
    // The clash command: the box is edited in its window while the view
    // shows it; Process marks the clash cells of every visible scan and
    // clips what lies outside the box (mask kind 8).
    void defineClashVolume();
    // The window's Clear: an empty grid at the origin, no cells; the
    // redraw's result.
    int resetClashVolume();
    // The window's update: the view's grid from the box and grain, redrawn.
    void defineClashGrid();
    // One position picked in the view (model coordinates); false, with the
    // cancellation on the status line, when none was.
    bool pickClashVolumePosition(Vector3d& out);
    const VoxelGrid& getClashGrid() const { return clashGrid; }
    const std::map<long long, int>& getClashCells() const { return clashCells; }
    int getClashDisplayList() const { return clashDisplayList; }
    // The slice command: asks with the slicer dialog, writes the slice.
    void sliceClouds();
    // The slicer's record, made on first use.
    CloudSlicerParameters& getSlicerParameters();
    // Writes the points of the visible scans inside the record's slab, thinned
    // to its grain, to file: 1 written (count gets the number of points), 0
    // when the file could not be written (reported).
    int exportSlice(const CloudSlicerParameters& record, const std::string& file, long long* count = nullptr);
    // The polar profile of the scanner scans in a slab along normal from
    // centre (depth 2b, half-width c, half-height d): 1 written, 0 not.
    int exportSlab(const Vector3d& centre, const Vector3d& normal, const Vector3d& up, const std::string& file,
        int output2D, double b, double c, double d);

    // ---- drawing aids ----
    // A cyan cross at p over the frame, replacing the last marker.
    void drawPointMarker(const Vector3d& p) override;
    std::optional<Vector3d> getPointMarker() const { return pointMarker; }
    // The lasso's vertices lifted onto the near plane, with the eye point.
    std::unique_ptr<PointLoop> liftPerimeter();
    // Waits for a click in the view: the window position, or nothing with
    // button 4096 (right button, Esc, the view gone or no longer current).
    std::optional<Vector3d> waitForClick(int& button);
    // Ends the pick that waits in this view, as Esc does; nothing when none
    // waits.
    void endWaitingPick();
    // The eye position in model coordinates.
    Vector3d getEyePosition() override;

    // ---- modal picking (ThreeDrawPicking.cpp) ----
    // Pick status: 0 nothing (Esc, or no point under the cursor), 1 a point
    // under the cursor (left button), 3 a point snapped onto an object's
    // axis or taken with the middle button.
    enum PickStatus { pickNothing = 0, pickPoint = 1, pickSnapped = 3 };
    // The plane of a plan-view image: the user clicks at least three corners
    // of its outline on scan points (Esc ends); the plane is the
    // least-squares plane through them, facing the eye, and the outline
    // their projection in click order. False with fewer than three.
    bool pickPlanViewPlane(PlanViewParameters& request);
    // Waits for clicks until one falls on a visible object of the type (0:
    // any); null after Esc or the right button. point, when given, receives
    // the picked surface point in the object's group frame.
    ThreeDEntity* pickObjectOfType(int type, Vector3d* point);
    // The objects picked last (at most five) by pickObjectOfType: the
    // Modelling Control paints their rows orange. A deleted object is
    // forgotten (forgetPickedEntity).
    bool isPickedEntity(const ThreeDEntity* entity) const override;
    void forgetPickedEntity(const ThreeDEntity* entity);
    // One colour-coded pick at a window position, without waiting. point as
    // above, snapped onto the object's axis after a middle click.
    ThreeDEntity* pickObjectAt(int x, int y, int type, Vector3d* point);
    // The colour pass of pickObjectAt alone: the visible objects of the type
    // drawn in the colours of their candidate index, the object under
    // (x, y) and, when given, point (model coordinates) from the depth
    // there.
    ThreeDEntity* colourPick(int x, int y, int type, Vector3d* point);
    // The pass that follows a colour pick on a decimated mesh: the mesh
    // alone, drawn in full detail, gives the depth under (x, y), which
    // replaces point (model coordinates; unchanged where the mesh does not
    // cover the pixel). The pick buffer stays live for the hover highlight.
    void refineMeshPick(int x, int y, ThreeDEntity* object, Vector3d* point);
    // What refineMeshPick leaves after a colour pass that found a decimated
    // mesh, taken from that pass: its depth gives the same point.
    void keepColourPassDepth();
    // One click resolved into a point in model coordinates, snapped onto an
    // axis after a middle click on a pipe or cone; status as PickStatus. A
    // click on nothing gives the window position (x, y, 0) and status 0.
    Vector3d pickPoint3D(Vector3d* result, int* status);
    // What pickPoint3D makes of a click at (x, y): the status, and the point.
    int resolvePoint3D(int x, int y, Vector3d& point);
    // The end-point pick of the point-entry dialog: a middle click on a pipe
    // or flange also gives the axis from the nearer end to the other (and a
    // pipe's diameter). pickEndPoint asks until a middle click or Esc.
    void pickEndPointOnce(Vector3d* result, int* status, Vector3d* axis, double* diameter);
    void pickEndPoint(Vector3d* result, int* status, Vector3d* axis, double* diameter) override;
    // A cartesian image that scan-point picks look at, with the model-view
    // of its cells and its scan node.
    struct CartTarget {
        CartImage* image = nullptr;
        RotVkNode* node = nullptr;
    };
    // The cartesian images of the visible scanner scans (the overview only
    // while display toggle 2 is on) and, when asked, their cloud masks.
    void collectCartTargets(std::vector<CartTarget>& targets, std::vector<CloudMask*>* clouds);
    // The cell nearest to (x, y) within a width x height window among the
    // targets (at most 100 pixels away): 1 with its point (in the scan
    // node's frame) and node; 0 (after a redraw) when none. While a lasso of
    // three or more vertices is drawn it picks nothing: the cells in the
    // window whose points lie inside the lasso are marked selected in their
    // images instead (each image's selection emptied first), and 0.
    int pickCartPoint(const std::vector<CartTarget>& targets, double x, double y, double width, double height,
        Vector3d* point, RotVkNode** node);
    // Every cell of the images that the view shows (those between the near
    // and far planes inside the viewport, under each image's model-view) is
    // marked selected, each image's selection emptied first. The progress
    // of each image is written to standard output with the time since
    // start. 0.
    int markAllVisibleCartCells(std::chrono::steady_clock::time_point start, const std::vector<CartTarget>& images);
    // The cartesian image of the last successful cartesian pick, or null.
    CartImage* getLastPickedImage() const { return lastPickedImage; }
    // The objects the colour picks choose from (visible, enabled, of the
    // type; 0 any), in tree order.
    std::vector<ThreeDEntity*> collectPickCandidates(int type);
    // A point of an object's group frame in model coordinates.
    Vector3d objectPointToModel(ThreeDEntity* object, const Vector3d& point);

    // ---- measuring and point creation (ThreeDrawMeasure.cpp) ----
    // Measures any number of clicked points into the measurement log; 1.
    // A click on a point marker measures at the marker's point.
    int measurePoints3D();
    // One click of a measurement resolved as pickPointOrObject does, or at
    // the point of the marker clicked (in the reference node's frame).
    std::unique_ptr<Vector3d> pickMeasuredPoint(RotVkNode*& reference);
    // "Nothing selected!" on the status line, and the bell.
    void sayNothingSelected();
    // A new point object at a clicked (typed 0) or typed (typed 1)
    // position: 1 done, 0 cancelled.
    int createPoint(int typed);
    // One click resolved into a scan point or a point on an object. With a
    // reference node the position is in its frame; a null reference node
    // becomes the picked node. Null after Esc, the right button or a miss.
    std::unique_ptr<Vector3d> pickPointOrObject(RotVkNode*& reference, ThreeDEntity** object);
    std::unique_ptr<Vector3d> pickPointOrObjectAt(
        int x, int y, RotVkNode*& reference, ThreeDEntity** object, bool forceObject);
    // The scan point under (x, y), in the frame of its scan node (node out).
    std::unique_ptr<Vector3d> pickScanPoint(int x, int y, RotVkNode** node);
    // The centre (model coordinates) of the point marker drawn under
    // (x, y) with nothing in front of it; none elsewhere. A marker stands
    // for its point (a surveyed target, a placed point): it is no surface,
    // and a measurement on it is one at the point.
    std::optional<Vector3d> pointMarkerCentreAt(int x, int y);
    // The points a selection pass over the whole visible scans draws, added
    // to the picker in drawing order: set = the scan's slot, index = the
    // pixel index. camera is the view's model-view (column by column).
    void addWholeScanPickPoints(
        ScanPointPicker& picker, const VisibleScanSlots& scanSlots, const double camera[16], int step);

    // ---- deletion and interrogation (ThreeDrawDelete.cpp) ----
    // Deletes a picked object of the kind (0 any, 23 any section) undoably:
    // 1 deleted, 0 cancelled.
    int deleteObject(int kind, int prompt);
    // Shows the information of a picked object of the type; hovering then
    // describes the objects under the mouse.
    int interrogateObject(int type);

    // ---- lasso, area selections and clouds (ThreeDrawLasso.cpp) ----
    // The user's lasso, lifted onto the near plane; fewer than 3 vertices
    // when it was cancelled.
    std::unique_ptr<PointLoop> readLassoPolygon();
    // Appends a lasso vertex at a window position; 1.
    int appendLassoVertex(int x, int y, int flag);
    // 1 when the lasso may close, 0 when more vertices are to be drawn.
    int finishLasso();
    // One GL selection pass (mode GL_SELECT) over the visible XYZim scans
    // within a width x height window around (x, y); every point carries the
    // names (slot, 8, pixel index). The hit records stay for
    // selectLassoPoints; the hit count (-1 on overflow) is kept.
    int pickVisiblePoints(int mode, double x, double y, double width, double height);
    // Sorts the hits of the last selection pass that lie inside the lasso
    // into the scans' selection buckets; common receives the common
    // ancestor of the scans hit. 0.
    int selectLassoPoints(const List<IndexedPoint>& lasso, int ignored, RotVkNode** common);
    // The same selection by projecting the drawn points on the CPU: the
    // buckets of the visible XYZim scans hold exactly their points inside
    // the lasso. The number of points selected.
    int selectLassoPointsOnCpu(const List<IndexedPoint>& lasso, RotVkNode** common);
    void selectCloudPoints(int mode) override;
    // The lasso applied to the cartesian images of the scanner scans; the
    // number of images found (0: there were none).
    int selectAreaInPartials();
    // A cloud of the selected cells of the images.
    void createCloudFromArea(const std::vector<CartTarget>& images);
    // Each mask keeps only its pixels inside the lasso; their points become
    // lastSelectedPoints. 1; 0, every mask left whole, when the lasso holds
    // none of their pixels.
    int cutCloudsToLasso(const std::vector<CloudMask*>& masks, int ignored, double x, double y, double width,
        double height);
    // A new active cloud of the scan's pixels inside the perimeter (x the
    // column, y the row of each vertex); 1.
    int createCloudFromPerimeter(const List<IndexedPoint>& perimeter, ScannerScan* scan);
    RotVkNode* findScanNodeOfScan(const ScanObject* scan);
    CloudObject* getFirstActiveCloud();
    // The cloud the last lasso or area selection of this view made (or cut),
    // while it is still the first active cloud and the same cloud (its
    // name); else null.
    CloudObject* getSelectionCloud();
    // The points the selection's lasso took, in the model: lastSelectedPoints
    // while this view's lasso was the last to set them and they are not
    // empty (a caller may have put others there since), else those this
    // view kept when it made the selection (another view's lasso has set
    // lastSelectedPoints since, or this view's last lasso took none).
    const std::vector<Vector3d>& selectionPointsInModel() const;
    // How the cloud was outlined, for the fits that search it, in the
    // model's frame less origin: where the eye was and where it saw the
    // middle of the outline (known for the cloud the last lasso made; for
    // another, the eye as it is now), and every point of the scans it was
    // cut from in a box, read from the scans about its pixels, and of every
    // other scan shown whose points about the cloud's lie in the outline
    // (one that gave the subsampled cloud no point).
    CloudOutline cloudOutline(CloudObject& cloud, const Vector3d& origin);
    // Notes where the eye is and where it sees the middle of the lasso now
    // drawn, for the cloud it will make.
    void noteSelectionSight();
    // The cloud the lasso just made or cut becomes the selection, with the
    // sight noted for its lasso and lastSelectedPoints as it took them.
    void keepSelection(CloudObject* cloud);
    void hideSelectedClouds();
    // Hides the masks of the clouds of every scan shown; those shown until
    // now are added to hidden, when given.
    int hideAllCloudMasks(std::vector<CloudMask*>* hidden = nullptr);
    // The model-view matrix of every slot (column by column, as OpenGL
    // keeps them): the camera times the transforms down to the slot's node.
    // Entries of hidden scan nodes stay zero.
    std::vector<std::array<double, 16>> computeSlotModelviews();
    std::array<double, 16> getSlotModelview(int slot);
    // Calls action (image, a, b) on the XYZim image of every visible scan;
    // with fixAux an image whose header has no ambiguity interval gets
    // 12.5199 first. The scan windows and the view refresh when one was
    // visited. The number visited.
    int forEachMeshObject(const std::function<void(XYZim&, int, int)>& action, int a, int b, bool fixAux);
    // Recompiles the meshes of the whole model with the current facet
    // settings, then redraws the view and the bubble windows of its scans.
    void refacetModel();
    // What the standards tables dialog answers: 0 and the element's name
    // when the user chose one (double-click) from the table, preselected at
    // the row closest to (a, b); non-zero when it could not be shown or was
    // cancelled. Installed by the program's dialogs.
    using StandardsTablesChooser = int (*)(int table, double a, double b, std::string& name);
    static void setStandardsTablesChooser(StandardsTablesChooser chooser);
    static StandardsTablesChooser installedStandardsTablesChooser();
    // The name of a standard element the user picks from the table; empty
    // (after "Fitting cancelled.") when no dialog is installed or the user
    // cancels.
    std::string chooseStandardElement(int table, double a, double b);
    // With a node, the eye in the node's frame; without, in model
    // coordinates.
    Vector3d getEyePosition(RotVkNode* node);
    // The section's first two children that are fitted planes, highlighted
    // into first and second; the section's host node (without a section,
    // the host node of the object in first).
    RotVkNode* highlightSectionPlanes(ThreeDEntity* section, ThreeDEntity** first, ThreeDEntity** second);
    // The window area of the last area selection and its hit count.
    double getAreaCentreX() const { return areaCentreX; }
    double getAreaCentreY() const { return areaCentreY; }
    double getAreaWidth() const { return areaWidth; }
    double getAreaHeight() const { return areaHeight; }
    int getAreaHitCount() const { return areaHitCount; }
    // A volume of interest: each visible scanner scan gets a partial of the
    // part of its image that sees the box (makePartials), and the points
    // inside the box become a new cloud (makeCloud).
    void selectVolume(const Vector3d& centre, double sizeX, double sizeY, double sizeZ, bool makeCloud,
        bool makePartials);
    // Removes the partials selectVolume made.
    void clearVolumePartials();
    // Moves the eye in front of a picked point; a middle click also makes a
    // volume of interest around it. 1.
    int flyToPickedPoint();

    // ---- pipe operations (ThreeDrawPipes.cpp): 1 done, 0 cancelled ----
    int cutObject();
    int extendObject(int type, const char* word);
    int moveObjectEnd(int type, const char* word);
    int refitConstrained(int type, int mode);
    int patchValve(int kind);
    int intersectPipes();
    int hollowObject(int type, const char* word);
    int extendToPlane(int type, const char* word);

    // ---- closing ----
    // Operations running a nested loop with the view; the view closes only
    // when none is left.
    bool isBusy() const;
    bool isClosePending() const { return closePending; }
    void enterOperation() { ++operationDepth; }
    void leaveOperation();

    // Asks about a modified model before the view goes ("&Update", "Save &As",
    // "&Ignore" or Cancel). True when the view may go: the model was not
    // modified, was saved, or the user chose to let the changes go; false
    // when the user cancelled or a save failed or was cancelled, so that the
    // view and its model stay. Asked once: after a yes every later call
    // answers true.
    bool offerToSaveModifiedModel();
    // The changes of the model named name are given up: annotations kept in
    // it only go to a recovery copy (ModelDocument::
    // keepAnnotationsOfDiscardedModel), said on the status line. False,
    // with a box saying why, when they could not: the view stays.
    bool keepAnnotationsOfDiscardedModel(const std::string& name);
    // The user's "&Ignore" no longer holds (the close it was given for did
    // not happen): the next close asks again, and the recovery copy the
    // Ignore wrote of the annotations kept in the model goes, the model
    // being open with them.
    void forgetCloseAnswer();

protected:
    // The annotation store goes now (a view whose rows live on a page of its
    // own takes them out before the page goes).
    void dropAnnotationStore();
    // What closing the view does once nothing uses it: deletes it here; a
    // view owned by a document deletes the document.
    virtual void closeNow();
    // Ends a running operation first (Esc to the widget), then closes now or
    // as soon as the operation has returned.
    void requestClose();
    // The bubble windows of every scan repaint.
    void repaintBubbleWindows();
    // The plane operations' shared steps (ThreeDrawPlanes.cpp): false, after
    // saying so once and stopping a repeated command, when no plane of the
    // model can be picked; the three picks of the intersections; the
    // outline of a plane or of a hole; a plane picked near a vertex.
    bool planesCanBePicked(const char* cancelMessage);
    int pickThreePlanes(bool refreshOnCancel, ThreeDEntity** third);
    int outlinePlane(bool hole);
    int pickPlaneVertex(const char* text, const char* cancelled, bool filterFirst);
    // Saves the model after "&Update" in its model report; false (the user
    // has been told) when nothing was written. A report the view did not
    // read or write is replaced only when the user agrees; otherwise the
    // model is offered for Save As.
    bool updateModelFile(const std::string& path, bool ask);
    // The labels and the measuring line's length, with QPainter.
    bool hasTextOverlay() const override;
    void paintTextOverlay(QPainter& painter) override;
    // The measuring line and the point marker, combined with the picture by
    // exclusive or.
    void drawViewOverlays() override;
    void frameOverlaysDropped() override;
    // The clash box while it has cells, and the clash cells found, in red.
    void drawClashVolume();
    // The model-view of worldToWindow and windowToNearPlane: the camera, or
    // the navigation matrices saved while an end point is being picked.
    void projectionModelView(double out[16]) const;
    // The texts of the frame being drawn go.
    void clearTextLabels() { textLabels.clear(); }
    // The screen's projection into projectionMatrix and the camera's
    // model-view (column by column) into camera, for picks made on the CPU.
    void loadScreenProjection(double camera[16]);
    // One click for a point pick (mouse mode 2048 while it waits); sets
    // middleButtonPick from its button. Nothing after Esc or the right button.
    std::optional<Vector3d> waitForPointClick();
    // A middle click at (x, y) snapped onto the axis of the object there:
    // the object, with the point in model coordinates; null without one.
    ThreeDEntity* pickSnappedPoint(int x, int y, Vector3d& point);
    // The point under (x, y) and its pick status; a miss gives (x, y, 0).
    int pointUnderCursor(int x, int y, Vector3d& point);
    // The cells of the targets within the area whose points lie inside the
    // lasso, marked selected; the number of cells in the area is kept as
    // the hit count.
    void markCartCellsInLasso(const std::vector<CartTarget>& targets, const double camera[16],
        const int viewport[4], const CartPickWindow& area);
    // One pass of the colour picks in the view's off-screen buffer: the
    // screen's projection over a white background with no depth, and no
    // state that would change the colours given; drawAndRead draws and
    // reads the buffer back. Nothing when there is no off-screen buffer.
    void runColourPass(const std::function<void()>& drawAndRead);
    // A pick candidate drawn (in the current colour) where the scene draws
    // it; detail 1 asks for the full-detail drawing.
    void drawPickCandidate(Global3DEntity* object, int detail);

    BackingFrame* frame = nullptr;
    // Set at the end of the constructor: from then on the record's sub-draw
    // factor is the view's own sub-sampling.
    bool subDrawFromRecord = false;
    QMenu* historyMenu = nullptr;
    ViewSplitter* splitter = nullptr;
    List<CloudObject> selectedClouds;
    // Not owned: read only while it is the first of selectedClouds, which
    // a cloud leaves when it is hidden or destroyed.
    CloudObject* selectionCloud = nullptr;
    // Its name when it was made: a cloud made later where a deleted one
    // stood in memory is not it.
    std::string selectionName;
    // The points its lasso took, in the model. A lasso that makes nothing
    // leaves them, and leaves lastSelectedPoints empty: what the last lasso
    // took is never another lasso's points.
    std::vector<Vector3d> selectionPoints;
    // Whether lastSelectedPoints is still this view's lasso's: another view's
    // lasso takes it.
    bool holdsLastSelectedPoints = false;
    // lastSelectedPoints becomes this view's, no other's.
    void takeLastSelectedPoints();
    // Where the eye was, and where it saw the middle of the outline (a unit
    // direction), when the last lasso made selectionCloud; and the same for
    // the lasso being applied (noted before it makes a cloud, kept only
    // when it does: a lasso that makes nothing leaves the last selection as
    // it was).
    Vector3d selectionEye;
    Vector3d selectionMiddle;
    Vector3d pendingEye;
    Vector3d pendingMiddle;
    double pendingNear = 0.0;
    // How far along the middle from the eye the view drew nothing (its near
    // clipping plane) when the outline was drawn.
    double selectionNear = 0.0;
    std::unique_ptr<FitFromCloudCommands> fitCommands;
    unsigned long long groundPlaneSerial = 0;
    std::vector<ScanObject*> loadedScans;
    RotVkNode* baseNode = nullptr;
    RotVkNode* activeNode = nullptr;
    double thinningSpacing = 0.02;
    int multiModel = 0;
    std::unique_ptr<ModellingControl> modellingControl;
    std::vector<int> displayLists;
    List<PointItem> measuredPoints;
    CartImage* lastPickedImage = nullptr;
    std::array<const ThreeDEntity*, 5> pickedEntities {};
    void rememberPickedEntity(const ThreeDEntity* entity);
    double savedNavRotation[16] = {};
    double savedNavTranslation[16] = {};
    int displayToggle1 = 1;
    std::string modelName;
    int displayToggle2 = 1;
    ThreeDEntity* standards[5] = {};

    // Fields of the options record the view sets and reads.
    unsigned char axesMarkerShown = 0;
    int pointSize = 2;
    double storedScalar = 0.0;
    unsigned char storedScalarSet = 0;

    Vector3f markerBoxLower;
    Vector3f markerBoxUpper;
    float pulseColour[4] = { 0, 0, 0, 0.5f };
    int pulseDirection[3] = { -1, 1, -1 };
    unsigned long frameNumber = 0;
    unsigned long pulsedInFrame = 0;
    bool lightingRefreshPending = false;

    // The area of the last area selection (window pixels) and its hits.
    double areaCentreX = 0.0;
    double areaCentreY = 0.0;
    double areaWidth = 0.0;
    double areaHeight = 0.0;
    int areaHitCount = 0;
    std::vector<uint32_t> selectionHits;

    VoxelGrid clashGrid;
    std::map<long long, int> clashCells;
    int clashDisplayList = -1;
    bool clashBoxShown = false;
    std::shared_ptr<CloudSlicerParameters> slicerParameters;

private:
    // The text labels and line of the current frame.
    std::vector<TextLabel> textLabels;
    // Texts drawn between frames: over the picture until the next redraw.
    std::vector<TextLabel> overlayLabels;
    std::string topIcon;
    std::optional<std::pair<Vector3d, Vector3d>> distanceLine;
    std::optional<Vector3d> pointMarker;
    std::map<int, std::string> strings;
    int operationDepth = 0;
    bool closePending = false;
    // The user has let the view go with its model as it stands.
    bool closeAgreed = false;
    // The recovery copy that letting it go wrote ("" for none).
    std::string copyOfClose;
    // A model is being opened into the view (setModelOpening).
    bool modelOpening = false;
    // The unit surfaces its pipes call, by facets and colour
    // (unitSurfaceList); deleted with the view's other lists.
    std::map<std::tuple<int, double, double, double>, int> unitSurfaces;
    unsigned long serial = 0;
    // The model path the name was taken from.
    std::string namedAfter;
    std::unique_ptr<ModelDocument> shownDocument;
    SphereViewRecord sphereViewRecord;
};

// The current 3D view, null when none.
extern threeDrawClass_c* currentThreeDraw;

// What the later libraries keep for a view goes with it: each function
// added is called with every view as it is destroyed (a function added
// twice is called once). GUI thread only.
using ThreeDrawGoneFunction = void (*)(threeDrawClass_c* view);
void addThreeDrawGoneFunction(ThreeDrawGoneFunction function);

// Whether the last click a pick took was made with the middle button; the
// object picks then snap their point onto the object's axis.
extern bool middleButtonPick;

// The slots of a model: the root, each viewpoint and each of its scan nodes.
int countNodeSlots(RotVkNode* root);

// The border colour index of a view; 0 without one.
int getViewBorderColour(threeDrawClass_c* view);
// The current view's model path, a QJC or XYZim path with the ending ".sat";
// empty without a current view.
std::string getCurrentModelFileName();
// The extension of model reports, the file type "Model Report" of the
// options ("ovr" unless changed there).
std::string modelReportExtension();
// The model report a view saves its model in: its model path when that is a
// model report, else the model path with the scan's extension replaced by
// the report's (a scan is never written over); empty without a model path.
std::string modelReportPathOf(const threeDrawClass_c& view);
// Saves the view's model where the user chooses (Save As); false, after
// saying "Model '<name>' was not saved.", when nothing was saved. With
// ownNameRefused (a save over the model's report was refused) the dialog
// proposes no name.
bool saveModelThroughSaveAs(threeDrawClass_c* view, bool ownNameRefused = false);
// Passes a text to the view's 3D options (its fitting results).
void reportFitResultToView(threeDrawClass_c* view, const std::string& text);
// A change of task: every 3D view shows the discipline (showDisciplineTab).
void showDisciplineInAllViews(const std::string& name);
// The Registration task chosen: every 3D view's targets show their lights,
// which no other task keeps.
void showTargetLightsInAllViews();
// A fit's progress report (FitReportCallback) for the view a slot holds
// (context: a threeDrawClass_c* variable, such as currentThreeDraw): the
// view's options record keeps the statistics and its tool window shows them.
void reportFitToViewAt(void* viewSlot, int dataSize, int acceptCount, double percent, double residual);

// The clash and slice commands of the current view; nothing without one.
void defineClashVolumeOnCurrentView();
void sliceCloudsOnCurrentView();

// ---- point files and batch commands (ThreeDrawPointFiles.cpp) ----
// Saves the scan of the current single-scan view as a QJC file; without one
// "No active 2D Image Window selected!" and nothing is written. 0 when
// written.
int saveOwnScanAsQjc(const std::string& file);
// The cumulative distance report of the current single-scan view's scanner
// scan (flag: with the calibration forced), to standard output and as the
// information of its 2D window; nothing without such a view.
void reportCumulativeDistance(int flag);
// Each point of the list file becomes a tie-in "pt<n>" of the current
// multi-model view (the next free label); the view, or null without one.
threeDrawClass_c* importPointsAsTieIns(const std::string& file);
// One polar profile file per record of the view's profile list, the list
// and the profiles in folder, named after the model; the number written.
int cutTunnelProfiles(threeDrawClass_c* view, const std::string& folder);
int cutTunnelProfilesOnCurrentView(const std::string& folder);

// Keeps a view open while an operation runs a nested loop with it. A view
// that is gone while the guard lives is not touched by the guard.
class ViewOperationGuard {
public:
    explicit ViewOperationGuard(threeDrawClass_c* view);
    ~ViewOperationGuard();
    ViewOperationGuard(const ViewOperationGuard&) = delete;
    ViewOperationGuard& operator=(const ViewOperationGuard&) = delete;
    // The view while it exists, else null.
    threeDrawClass_c* view() const;

private:
    threeDrawClass_c* guarded;
    unsigned long serial;
};
