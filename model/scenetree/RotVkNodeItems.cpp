// The browser items of scene-tree nodes: making and typing them, finding
// nodes by the type of their item.
#include "model/scenetree/RotVkNode.h"

#include "math/Trace.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/BrowserEntryHooks.h"

#include <new>

namespace {
void traceItem(const char* text)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::idItem ==> " << text << std::endl;
}

// The Survey viewpoint of a multi-model view: the world view's child 2,
// named "Survey".
bool isSurveyViewpoint(const RotVkNode* node)
{
    const RotVkNode* parent = node->getParentNode();
    // The count is tested first so that child 2 is asked for only where it exists. Name and
    // position must both match: a viewpoint named "Survey" at index 3 is an ordinary one.
    return node->getLevel() == 1 && parent && parent->getNumChildren() > 2 && parent->getChildNode(2) == node
        && std::string(node->getName()) == "Survey";
}
} // namespace

// Makes the node's item on the first call and returns that same item afterwards. An item hangs
// under its parent's item, so parents must get theirs first; a null result means that no item
// could be placed or allocated.
EntityListViewItem* RotVkNode::idItem()
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::idItem ==> niveau = " << niveau << std::endl;
    if (!view)
        return nullptr;
    if (theTreeObject)
        return theTreeObject;
    // The Cloud Basket and the Clipboard are hidden from the browser.
    if (skipTraversal)
        return nullptr;
    RotVkNode* parent = getParentNode();
    const std::string nodeName = getName();
    const std::string shownName = getShownName();
    if (!parent) {
        SceneViewHooks* hooks = sceneViewHooks(view);
        GenericListView* list = hooks ? hooks->getNodeListView() : nullptr;
        if (!list)
            return nullptr;
        traceItem("Worldview!");
        // A failed allocation leaves the pointer null, so a later call tries again.
        theTreeObject = new (std::nothrow)
            EntityListViewItem(this, list, true, shownName, 100, 0, true, isVisible, true, false, false, 0);
        return theTreeObject;
    }
    EntityListViewItem* parentItem = parent->getTreeObject();
    if (!parentItem)
        return nullptr;
    int type = 0;
    bool loaded = false;
    if (parent->niveau == 0) {
        // The item does not exist yet, so the type is only computed here and handed to the
        // constructor below.
        type = setViewpointItemType(false);
        traceItem("Viewpoint!");
    } else if (parent->niveau == 1) {
        loaded = getImageInterface() != nullptr;
        // Under a parent item of type 124 the name decides and loading does not: "Bundle" gives
        // 141, any other name 140. Elsewhere a node with an image interface gets 102, one without
        // gets 103.
        if (parentItem->getItemType() == 124)
            type = nodeName == "Bundle" ? 141 : 140;
        else
            type = loaded ? 102 : 103;
        traceItem("ImageNode!");
        if (loaded)
            traceItem(" loaded");
    } else {
        return nullptr;
    }
    theTreeObject = new (std::nothrow)
        EntityListViewItem(this, parentItem, true, shownName, type, 0, true, isVisible, false, false, true, loaded, 0);
    return theTreeObject;
}

// Works the type out afresh from name and position among the siblings, so a change of either can
// change the result. Nodes of other levels get -1 and keep their item as it is.
int RotVkNode::setViewpointItemType(bool apply)
{
    if (niveau != 1)
        return -1;
    const int type = isSurveyViewpoint(this) ? 124 : 125;
    if (apply && theTreeObject)
        theTreeObject->setItemType(type); // takes the type's icon
    return type;
}

int RotVkNode::getItemTypeCode() const
{
    if (niveau == 1)
        return 125;
    if (std::string(getName()) == "Survey")
        return 124;
    const RotVkNode* parent = getParentNode();
    if (!parent)
        return 125;
    const RotVkNode* second = parent->getNumChildren() > 2 ? parent->getChildNode(2) : nullptr;
    if (second && second->getTreeObject())
        return second->getTreeObject()->getItemType() == 124 ? 122 : 125;
    // Reached when child 2 is absent or has no item: child 2 itself gets 125, its siblings get -1.
    return second == this ? 125 : -1;
}

// In a single-scan view the document item is returned as it comes, even when null, without falling
// back to the node's own item.
EntityListViewItem* RotVkNode::getListItem(bool preferViewItem) const
{
    if (preferViewItem && view) {
        SceneViewHooks* hooks = sceneViewHooks(view);
        if (hooks && hooks->isSingleScanView())
            return hooks->getDocumentItem();
    }
    return theTreeObject;
}

void RotVkNode::destroyListItems()
{
    EntityListViewItem* item = theTreeObject;
    theTreeObject = nullptr;
    // Child items go with the parent row, so the nodes' pointers are cleared before the deletion;
    // otherwise they would be left dangling. This happens even if this node has no item.
    applyToTree([](RotVkNode* node) { node->clearItemPointer(); }, 1);
    if (!item)
        return;
    // The browser deletes its rows (the child items go with their parent).
    if (BrowserEntryHooks* browser = browserEntryHooks())
        browser->destroyRow(item);
    else
        delete item;
}

RotVkNode* RotVkNode::getReferenceViewpoint() const
{
    const RotVkNode* world = getWorldView();
    if (!world)
        return nullptr;
    RotVkNode* reference = nullptr;
    for (int i = 0; i < world->getNumChildren(); ++i) {
        RotVkNode* child = world->getChildNode(i);
        // The loop runs on after a match, so of several flagged viewpoints the last one wins.
        if (child->niveau == 1 && !child->skipTraversal && child->registrationReference)
            reference = child;
    }
    return reference;
}

bool RotVkNode::firstScanLoaded() const
{
    // Only child 0 counts; a scan loaded in a later child does not make this true.
    return niveau == 1 && getNumChildren() > 0 && getChildNode(0)->getImageInterface() != nullptr;
}

int RotVkNode::countQjcScans() const
{
    if (getNumChildren() < 4)
        return 0;
    int count = 0;
    // Children 0 to 2 are passed over: with five children, only those at 3 and 4 are searched. The
    // text may stand anywhere in a scan's name, and each name counts once.
    for (int i = 3; i < getNumChildren(); ++i) {
        const RotVkNode* viewpoint = getChildNode(i);
        for (int j = 0; j < viewpoint->getNumChildren(); ++j)
            if (std::string(viewpoint->getChildNode(j)->getName()).find(".qjc") != std::string::npos)
                ++count;
    }
    return count;
}
