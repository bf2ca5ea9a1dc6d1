#pragma once
// What the scene tree and the model objects need of the 3D view that holds
// them. The view library sits above this one, so this library holds its views
// as threeDrawClass_c* (an incomplete type here) and reaches a view's answers
// through sceneViewHooks(view). The 3D view implements SceneViewHooks itself;
// the view library installs one SceneViewLayer at start-up that turns its
// views into their answers. Until then sceneViewHooks(view) is null and
// callers take their "no view" path (nothing is redrawn, the camera is the
// identity, there is no active node and no current group).
//
// What the scene tree asks about the model itself (its file, origin offset,
// registration threshold, annotations, plan records, its changes) is asked
// of the model's document (ModelDocument.h), which the world node names;
// the questions here are about drawing, camera, picking and the windows.
//
// The defaults answer as a view with nothing set would, so a view overrides
// only what it has. Adding a question the scene tree asks of its view touches
// this interface and the view only.

#include "math/Vector3.h"
#include "model/report/ModelReport.h"
#include "scanimage/ScanPointDrawing.h"

#include <string>
#include <vector>

class CloudObject;
struct ReportPlanRecord;
class EntityListViewItem;
class GenericListView;
class XYZim;
class RotVkNode;
class ScanObject;
class ModellingControlViewHooks;
class ModelDocument;
class ThreeDEntity;
class threeDrawClass_c;

// What a scan node's point drawing reads of its view.
struct ScanDrawSettings {
    bool drawScanPoints = false; // the view's scan-points switch
    bool hasFixedColour = false;
    ScanColour fixedColour;
    bool pointsMode = true; // points, else row lines
    int defaultSubsampling = 1;
    int currentSubsampling = 1; // the view's current value, written back when clamped
    float pointSize = 1.0f;
    int cloudMode = 0; // 1 draws only the clouds
};

class SceneViewHooks {
public:
    virtual ~SceneViewHooks() = default;

    // The view's world view (child 0 "CloudBasket", ...), or null.
    virtual RotVkNode* getBaseNode() const { return nullptr; }
    // The node the view is centred on, or null for its root.
    virtual RotVkNode* getActiveNode() const { return nullptr; }
    // Makes node (null: the root) the active node and centres the view on it.
    virtual void setActiveNode(RotVkNode* /*node*/) { }
    virtual void redraw() { }
    // Asked from inside a frame whose drawing left objects out (their lists
    // still to compile): another frame soon, once the events waiting have
    // been seen.
    virtual void drawRestLater() { }
    // False while a model is being opened into the view: its frames then
    // draw the lists compiled and compile none, which the opening does with
    // its progress (RotVkNode::compileObjectLists).
    virtual bool compilesListsInFrame() { return true; }
    // The document of the model the view shows, or null. The scene tree
    // asks a model's questions (its file, origin, annotations, plans, its
    // changes) of the document its world node names; this is for a node
    // out of its tree.
    virtual ModelDocument* getModelDocument() { return nullptr; }
    // The camera's rotation and translation matrices, 16 doubles each, stored
    // as node matrices are (translation in the last row). False: no camera.
    virtual bool getCameraMatrices(double* /*rotation*/, double* /*translation*/) { return false; }
    // The view's current group of a kind (0..4), or null.
    virtual ThreeDEntity* getStandard(int /*kind*/) const { return nullptr; }
    // The highlight drawings around a change of an object's highlight flag.
    virtual void drawHiLite() { }
    virtual void drawFrontBuffer() { }
    // Deletes a display list an object of this view made; nothing without
    // GL. A list of no view any more goes through SceneViewLayer.
    virtual void releaseDisplayList(int /*list*/) { }

    // -- what the scene drawing reads of the view --
    // The two highlight drawings: the highlight pass draws only highlighted
    // objects, the clear-highlight pass takes the highlight off as it draws.
    virtual bool isHighlightPass() { return false; }
    virtual bool isClearHighlightPass() { return false; }
    // False while the view renders for picking.
    virtual bool isNormalRender() { return true; }
    // Whether the nodes draw the objects of their undo history (the view's
    // model display switch, on until the user turns it off).
    virtual bool drawsUndoObjects() { return true; }
    // True while the bubble windows render the model through this view.
    virtual bool bubbleRendersModel() { return false; }
    // Draws the axes marker at the current origin when the view's options
    // ask for node axes and the bubble windows are not rendering the model.
    virtual void drawNodeAxes(int /*highlight*/) { }
    // The world view's overlay: whether the view has one, and its drawing.
    virtual bool hasOverlay() { return false; }
    virtual void drawOverlay() { }
    // Sets the GL colour for the next object (rgba: four floats).
    virtual void setEntityDrawColour(bool /*hiLite*/, const float* /*rgba*/, bool /*ownColour*/, int /*colourIndex*/) {
    }
    // The view's two shared point-marker display lists, made on first
    // request; true when one of them was made by this call.
    // The display list of a surface of length 1 and radius 1 at both ends
    // (drawAxialSurface) with facets and colour, which every pipe of that
    // colour the view draws calls under its own placement and scale, so that
    // a pipe needs no list of its own; made in the current GL context on
    // first request, never while another list is being compiled. 0 when the
    // view keeps none: a pipe then compiles its surface into its own list.
    virtual int unitSurfaceList(int /*facets*/, const Vector3d& /*colour*/) { return 0; }
    virtual bool getPointMarkerLists(int& first, int& second)
    {
        first = second = 0;
        return false;
    }

    // -- camera --
    // The eye position in world coordinates.
    virtual Vector3d getEyePosition() { return Vector3d(); }
    // The camera node's bookkeeping of every frame: clears the view's camera
    // update flag and stores the eye point in the camera node's frame and the
    // node's 3x3 orientation (9 doubles, row-major).
    virtual void setNodeCamera(const Vector3d& /*eyeInNode*/, const double* /*orientation*/) { }
    // Writes the camera's rotation and translation matrices (stored as node
    // matrices are).
    virtual void setCameraMatrices(const double* /*rotation*/, const double* /*translation*/) { }
    // The camera mode (1: the angle mode).
    virtual int getCameraMode() { return 0; }
    // Sets both copies of the stored eye point.
    virtual void setGlobalEyePosn(const Vector3d& /*eye*/) { }
    // Turns the camera to look along direction with the up vector.
    virtual int lookAt(const Vector3d& /*direction*/, const Vector3d& /*up*/) { return 0; }
    // The point the view turns about.
    virtual void setViewCentre(const Vector3d& /*centre*/) { }
    // Runs before an operation of the view.
    virtual void prepareOperation() { }
    // Redraws the view and repaints the 2D and bubble windows of its scans.
    virtual void refreshAfterOperation() { }

    // -- projection and texts --
    // A world point to the window (x, y counted from the top, depth); false
    // when the view cannot project.
    virtual bool projectToScreen(const Vector3d& /*world*/, Vector3d& /*screen*/) { return false; }
    // A window point (x, y from the top) to the world point on the near
    // plane; false when the view cannot unproject.
    virtual bool unprojectScreenPoint(const Vector3d& /*screen*/, Vector3d& /*world*/) { return false; }
    // The view's position formatter (mode 3: the Object Info rows of a
    // position); empty without one.
    virtual std::string formatPosition(const Vector3d& /*position*/, const std::string& /*label*/, int /*mode*/)
    {
        return std::string();
    }

    // -- groups, picks and clouds --
    // Makes group the view's current group of its kind, clearing the others.
    virtual void setStandard(int /*kind*/, ThreeDEntity* /*group*/) { }
    // Clears every current group that is entity.
    virtual void forgetStandard(const ThreeDEntity* /*entity*/) { }
    // A modal pick of an object of the type (0: any); null after Esc.
    virtual ThreeDEntity* pickObjectOfType(int /*type*/) { return nullptr; }
    // The end-point pick of the point entry dialog: waits for a pick in the
    // view; status 0 when it was cancelled. A pipe end also gives the axis
    // from the nearer end to the other and the pipe's diameter, a flange end
    // its axis; other picks leave both alone.
    virtual void pickEndPoint(Vector3d* /*result*/, int* status, Vector3d* /*axis*/, double* /*diameter*/)
    {
        if (status)
            *status = 0;
    }
    // Whether entity is one of the (up to five) objects picked in the view;
    // the Modelling Control lists paint those orange.
    virtual bool isPickedEntity(const ThreeDEntity* /*entity*/) const { return false; }
    // Adds the cloud to (active) or takes it off the view's active clouds.
    virtual void setCloudActive(CloudObject* /*cloud*/, bool /*active*/) { }
    // Applies the operation (a CloudPixelOperation of scanimage/CloudMask.h)
    // to the pixels of the shown clouds of every scan image of the view and
    // redraws; the number of images processed.
    using PixelOperation = void (*)(XYZim& scan, int index);
    virtual int forEachScanCloudPixel(PixelOperation /*operation*/, bool /*adjust*/) { return 0; }

    // -- scan nodes --
    virtual bool isSingleScanView() { return false; }
    // The scan of a single-scan view's own scan node, or null.
    virtual ScanObject* getOwnScan() { return nullptr; }
    // The colour index of the view's frame border.
    virtual int getBorderColour() const { return 0; }
    // The view's list of loaded scans: a scan node adds its XYZim-kind scan
    // and takes out every scan before it deletes it.
    virtual void addLoadedScan(ScanObject* /*scan*/) { }
    virtual void forgetLoadedScan(ScanObject* /*scan*/) { }
    // The 3D options' point sub-sampling.
    virtual void setOglClassSubDraw(int /*factor*/) { }
    // Back to the 3D options' default point colour.
    virtual void resetColour() { }
    // The view's components-browser list after item changes.
    virtual void refreshBrowser() { }
    // The components-browser list that shows the view's scene tree (its
    // model page), or null.
    virtual GenericListView* getNodeListView() { return nullptr; }
    // The browser item of a single-scan view's scan document, or null.
    virtual EntityListViewItem* getDocumentItem() { return nullptr; }

    // What the Modelling Control's panel commands do to this view
    // (ModellingControl.h), or null: the commands then do nothing.
    virtual ModellingControlViewHooks* getModellingControlHooks() { return nullptr; }

    // The hooked DXF plans of a multi-model view.
    virtual void redrawHookedPlans() { }
    virtual ScanDrawSettings getScanDrawSettings() { return ScanDrawSettings(); }
    virtual void setCurrentSubsampling(int /*factor*/) { }
    // The view's own thinning to the spacing in metres, after the scene
    // tree thinned its scans: the clouds the view shows, else its visible
    // scans.
    virtual void thinViewScans(double /*spacing*/, bool /*showMask*/) { }
    // Appends text to the fitting results of the view's open 3D options.
    virtual void reportFitResult(const std::string& /*text*/) { }

    // -- what the 2D image windows of the view's scans ask of it --
    // Makes the view the current 3D view.
    virtual void activateThreeDrawClass() { }
    // Whether the view is the registered model view of several scans.
    virtual bool isMultiModelView() { return false; }
    // The view's measuring line from one point to another; both points zero
    // clear it.
    virtual void drawMeasuringLine(const Vector3d& /*from*/, const Vector3d& /*to*/) { }
    // The view's point marker at a point; the zero vector clears it.
    virtual void drawPointMarker(const Vector3d& /*point*/) { }

    // -- the hooked plans the view draws, as a model report is read --
    virtual bool hasHookedPlans() { return false; }
    // Hooks an empty first plan into a view that has none.
    virtual void initEmptyPlan() { }
    // Reads the plan of a record read from a model report (its file and
    // pictures already found along the search path) and hooks it in.
    virtual void addHookedPlan(const ReportPlanRecord& /*plan*/) { }
    // Centres every hooked plan on the box.
    virtual void setPlanLimits(const Vector3d& /*minimum*/, const Vector3d& /*maximum*/) { }
    // The positions of the model's scan sites whose height lies strictly
    // between low and high.
    virtual std::vector<Vector3d> getScanSitesInHeightBand(double /*low*/, double /*high*/) { return {}; }
};

// The view library as the scene tree sees it: the one conversion from a view
// handle to that view's answers, and the few questions asked of no view in
// particular. The statics of the interface would need the view library, which
// this one cannot call, so they live here with the conversion: one installed
// object answers all of them and the composition root has one slot to fill.
class SceneViewLayer {
public:
    virtual ~SceneViewLayer() = default;
    // The answers of view (the program's views answer themselves: return
    // view); null for a null view.
    virtual SceneViewHooks* viewOf(threeDrawClass_c* view) = 0;
    // A new display-list name; 0 when there is no GL.
    virtual int newDisplayListId() { return 0; }
    // Deletes a display list of no view any more in the current GL context;
    // nothing without one.
    virtual void releaseDisplayList(int /*list*/) { }
    // The current (active) 3D view, or null.
    virtual threeDrawClass_c* getCurrentView() { return nullptr; }
    // The number of targets of the model when exactly one model view is
    // open, else -1.
    virtual int countSingleModelTargets() { return -1; }
};

// The installed layer, or null. Installing null removes it; the caller keeps
// the object alive while it is installed.
void setSceneViewLayer(SceneViewLayer* layer);
SceneViewLayer* sceneViewLayer();

// The answers of view: null for a null view or while no layer is installed.
SceneViewHooks* sceneViewHooks(threeDrawClass_c* view);
// The layer's view-less answers, or the "no view" answers without a layer
// (display lists: newDisplayListId and releaseDisplayList of ThreeDEntity.h).
threeDrawClass_c* currentSceneView();
// The document of the model view shows: null for a null view or while no
// layer is installed.
ModelDocument* modelDocumentOf(threeDrawClass_c* view);
int countSingleModelTargets();
