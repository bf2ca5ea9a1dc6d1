// The model view's annotation store, and the view's answers to what the
// annotations and tie-ins ask of it: the browser list their rows go in, the
// scans of the model and the tie-in objects.
#include "view3d/ThreeDrawAnnotations.h"

#include "scanfiles/ScannerScan.h"

#include "view3d/ScanNodeWalk.h"
#include "view3d/ThreeDrawClass.h"

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneViewHooks.h"

#include <new>

// The store is made on the first call and handed to the document, which keeps it under its base
// type; hence the cast on the way out. The answer is null when the allocation failed or the
// document holds a store of another type, so callers must check it.
AnnotationStore* threeDrawClass_c::getAnnotationStore()
{
    if (!document().annotationStore()) {
        auto* store = new (std::nothrow) AnnotationStore(this);
        // The model's annotation database is the document's.
        if (store)
            store->setDocument(&document());
        document().setAnnotationStore(std::unique_ptr<ModelAnnotationStore>(store));
    }
    return dynamic_cast<AnnotationStore*>(document().annotationStore());
}

void threeDrawClass_c::dropAnnotationStore() { document().dropAnnotationStore(); }

// A browser page that belongs to the view goes first, and it ends the search even if its list is
// null. The node list of the view's hooks serves only when there is no browser or no page for this
// view.
GenericListView* annotationBrowserList(threeDrawClass_c* view)
{
    if (!view)
        return nullptr;
    if (ComponentsBrowser* browser = ComponentsBrowser::instance())
        for (const auto& page : browser->getPages())
            if (page && page->getView() == view)
                return page->getListView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    return hooks ? hooks->getNodeListView() : nullptr;
}

namespace {

// The view names its tie-in objects "Tie-In_" + label itself.
const std::string tieInPrefix = "Tie-In_";

// Strips one leading prefix, with case counting: "Tie-In_A3" gives "A3", "A3" stays as it is, and
// "Tie-In_" alone gives an empty label.
std::string tieInLabel(const std::string& objectName)
{
    return objectName.compare(0, tieInPrefix.size(), tieInPrefix) == 0 ? objectName.substr(tieInPrefix.size())
                                                                       : objectName;
}

// Holds no state: each method is given the view it works on, so one instance serves all views. A
// null view is accepted throughout and gives null, false, 0, an empty result or no action.
class ViewAnnotationAnswers : public AnnotationViewHooks {
public:
    GenericListView* browserListView(threeDrawClass_c* view) override { return annotationBrowserList(view); }
    AnnotationStore* annotationStore(threeDrawClass_c* view) override
    {
        return view ? view->getAnnotationStore() : nullptr;
    }
    bool scanPosition(threeDrawClass_c* view, const std::string& scanName, Vector3d* position) override
    {
        // The tests run from left to right, so position is dereferenced only once it is known not
        // to be null.
        return view && position && view->getScanPosition(scanName, *position);
    }
    std::string formatPosition(threeDrawClass_c* view, const Vector3d& point) override
    {
        return view ? view->formatPosition(point, std::string(), 5) : std::string();
    }
    void clearActiveNode(threeDrawClass_c* view) override
    {
        if (view)
            view->setActiveNode(nullptr);
    }

    void addTieInObject(threeDrawClass_c* view, const Vector3d& from, const Vector3d& to, double radius,
        const std::string& name) override
    {
        if (!view)
            return;
        const std::string label = tieInLabel(name);
        // A reload makes the objects of tie-ins the model shows already.
        view->removeTieInObject(label);
        TieInRecord record;
        record.position = from;
        // The second point goes in as given, without subtracting from, and the radius travels in
        // value.
        record.direction = to;
        record.value = radius;
        record.label = label;
        view->addTieInObject(record);
    }
    void removeTieInObject(threeDrawClass_c* view, const std::string& name) override
    {
        if (view)
            view->removeTieInObject(tieInLabel(name));
    }
    void renameTieInObject(threeDrawClass_c* view, const std::string& oldName, const std::string& newName) override
    {
        // Both names are cut down to labels, so callers may pass either with or without the
        // prefix.
        if (view)
            view->renameTieInObject(tieInLabel(oldName), tieInLabel(newName));
    }

    std::vector<AnnotationScanNode> scanNodes(threeDrawClass_c* view) override
    {
        std::vector<AnnotationScanNode> nodes;
        if (!view)
            return nodes;
        RotVkNode* root = view->getBaseNode();
        visitScanNodes(root, [&](RotVkNode*, ImageNode* node) {
            AnnotationScanNode scan;
            scan.name = node->getNameString();
            // The result for the zero vector becomes the scanner position. Using root here needs
            // no null check, because the walk returns before its first call when there is no root.
            root->transformPointToNode(scan.scannerPosition, node, Vector3d(0, 0, 0), -2);
            // One of the three pointers being set is enough to count as open.
            scan.windowOpen = node->getTwoDImage() || node->getBubbleViewer() || node->getImageBubbleViewer();
            nodes.push_back(scan);
            // Answering false keeps the walk going; true would end the list after the first scan.
            return false;
        });
        return nodes;
    }
    std::vector<std::string> loadedQjcScans(threeDrawClass_c* view) override
    {
        std::vector<std::string> names;
        if (!view)
            return names;
        visitScanNodes(view->getBaseNode(), [&](RotVkNode*, ImageNode* node) {
            const std::string name = node->getNameString();
            // The name matches wherever ".qjc" occurs in it, not only at its end, and case counts:
            // "a.qjc.old" is listed, "a.QJC" is not. A scan without an image interface is left out
            // whatever its name.
            if (node->getImageInterface() && name.find(".qjc") != std::string::npos)
                names.push_back(name);
            return false;
        });
        return names;
    }
    bool rangeDifferenceInScan(
        threeDrawClass_c* view, const std::string& scanName, const Vector3d& point, double* difference) override
    {
        int column = 0, row = 0;
        double d = 0;
        // On failure the caller's difference stays untouched. A null difference is allowed and
        // asks only whether the point projects into the scan.
        if (!view || !view->projectPointIntoScan(scanName, point, column, row, d))
            return false;
        if (difference)
            *difference = d;
        return true;
    }
    int scanLoadState(threeDrawClass_c* view, const std::string& scanName) override
    {
        ScannerScan* scan = view ? view->findScannerScanByName(scanName) : nullptr;
        if (!scan)
            return 0;
        // The scan marks a narrow scan of very many columns, which has no
        // panorama worth a bubble window.
        float start = 0, end = 0;
        int first = 0, second = 0, columns = 0;
        scan->getAngularExtent(false, start, end, first, second, columns);
        // Only first is looked at; the other variables just receive the call's remaining outputs.
        // The answers are 0 when the view finds no such scan, 2 for a marked one and 1 for the
        // rest.
        return first == -999999 ? 2 : 1;
    }
    void loadScan(threeDrawClass_c* view, const std::string& scanName) override
    {
        if (view)
            view->loadScan(scanName);
    }
    void unloadScan(threeDrawClass_c* view, const std::string& scanName) override
    {
        if (view)
            view->unloadScan(scanName);
    }
    void showScan(threeDrawClass_c* view, const std::string& scanName, bool bubble) override
    {
        if (view)
            view->showScan(scanName, bubble);
    }
    void repaintScanWindows(threeDrawClass_c* view, const std::string& scanName) override
    {
        if (!view)
            return;
        if (ScanNodeWindow* window = view->findScanWindow(scanName))
            window->refreshImage();
        // The scan's own window and its two possible bubble windows are looked up separately,
        // since any of them may be absent; each one found is redrawn.
        const auto bubbles = view->findScanBubbleWindows(scanName);
        for (ScanNodeWindow* window : { bubbles.first, bubbles.second })
            if (window)
                window->repaintViews();
    }
};

} // namespace

AnnotationViewHooks& threeDrawAnnotationHooks()
{
    // Built on the first call and shared by all later ones, so callers hold a reference to it and
    // must not delete it.
    static ViewAnnotationAnswers answers;
    return answers;
}
