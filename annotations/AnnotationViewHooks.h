#pragma once
// What annotations need of the multi-scan model view (threeDrawClass_c),
// which is built above this library: its browser list view, its scans and
// their windows, and the 3D objects of tie-ins. The view installs one
// AnnotationViewHooks at start-up; until then annotationViewHooks() is null
// and every caller takes its "no view" path: no list view, every scan at the
// model origin, no scan loaded, no 3D object made.

#include "math/Vector3.h"
#include "services/NotAvailable.h"

#include <string>
#include <vector>

class AnnotationStore;
class GenericListView;
class threeDrawClass_c;

// A scan node of the view's model tree, as the tie-ins see it.
struct AnnotationScanNode {
    std::string name;
    Vector3d scannerPosition; // model coordinates
    bool windowOpen = false;  // its 2D image window or a bubble viewer is open
};

class AnnotationViewHooks {
public:
    virtual ~AnnotationViewHooks() = default;

    // The components-browser list view of the view's model.
    virtual GenericListView* browserListView(threeDrawClass_c* /*view*/) { return nullptr; }
    // The view's annotation store, made on first use.
    virtual AnnotationStore* annotationStore(threeDrawClass_c* /*view*/) { return nullptr; }
    // The scanner position of the named scan; false when the model has none.
    virtual bool scanPosition(threeDrawClass_c* /*view*/, const std::string& /*scanName*/, Vector3d* /*position*/)
    {
        return false;
    }
    // The view's position text of a model point (empty prefix, format 5).
    virtual std::string formatPosition(threeDrawClass_c* /*view*/, const Vector3d& /*point*/) { return {}; }
    // The view's active node becomes none.
    virtual void clearActiveNode(threeDrawClass_c* /*view*/) { }

    // ---- tie-ins ----
    // Makes the tie-in's 3D object, replacing one of the same name: a reload
    // makes the objects of every tie-in in the file, also of those the view
    // shows already.
    virtual void addTieInObject(threeDrawClass_c* /*view*/, const Vector3d& /*from*/, const Vector3d& /*to*/,
                                double /*radius*/, const std::string& /*name*/)
    {
    }
    virtual void removeTieInObject(threeDrawClass_c* /*view*/, const std::string& /*name*/) { }
    virtual void renameTieInObject(threeDrawClass_c* /*view*/, const std::string& /*oldName*/,
                                   const std::string& /*newName*/)
    {
    }
    // Every scan node of the model in tree order (viewpoints in order, their
    // scans in order).
    virtual std::vector<AnnotationScanNode> scanNodes(threeDrawClass_c* /*view*/) { return {}; }
    // The names of the ".qjc" scans whose scan object is in memory, in tree
    // order.
    virtual std::vector<std::string> loadedQjcScans(threeDrawClass_c* /*view*/) { return {}; }
    // |range of the scan at the point's pixel - the point's distance from the
    // scanner|; false when the scan is not loaded.
    virtual bool rangeDifferenceInScan(threeDrawClass_c* /*view*/, const std::string& /*scanName*/,
                                       const Vector3d& /*point*/, double* /*difference*/)
    {
        return false;
    }
    // Repaints the scan's 2D image window and bubble viewers that are open.
    virtual void repaintScanWindows(threeDrawClass_c* /*view*/, const std::string& /*scanName*/) { }
    // ---- the scan rows' commands ----
    // 0 the model has the scan not loaded, 1 loaded, 2 loaded but without a
    // usable panorama (a narrow scan of very many columns).
    virtual int scanLoadState(threeDrawClass_c* /*view*/, const std::string& /*scanName*/) { return 0; }
    virtual void loadScan(threeDrawClass_c* /*view*/, const std::string& /*scanName*/)
    {
        reportNotAvailable("AnnotationViewHooks::loadScan");
    }
    virtual void unloadScan(threeDrawClass_c* /*view*/, const std::string& /*scanName*/)
    {
        reportNotAvailable("AnnotationViewHooks::unloadScan");
    }
    // The scan's 2D window, or its bubble window (bubble).
    virtual void showScan(threeDrawClass_c* /*view*/, const std::string& /*scanName*/, bool /*bubble*/)
    {
        reportNotAvailable("AnnotationViewHooks::showScan");
    }
    // The scene tree's node-list export of the view's model root
    // (RotVkNode::exportNodes); "not available" when the view has no root.
    virtual void exportNodeList(threeDrawClass_c* view);
};

void setAnnotationViewHooks(AnnotationViewHooks* hooks);
AnnotationViewHooks* annotationViewHooks();
