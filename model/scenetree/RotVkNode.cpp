#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/ModelDocument.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "platform/Paths.h"
#include "targets/BrowserEntryHooks.h"

#include <algorithm>
#include <unordered_set>

namespace {
void eraseNode(std::vector<RotVkNode*>& nodes, const RotVkNode* node)
{
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
}

// Forgets the items of every node below node: the browser deletes child items
// together with their parent's item.
void forgetSubtreeItems(RotVkNode* node)
{
    for (int i = 0; i < node->getNumChildren(); ++i) {
        RotVkNode* child = node->getChildNode(i);
        child->setTreeObject(nullptr);
        forgetSubtreeItems(child);
    }
}
} // namespace

RotVkNode::RotVkNode(threeDrawClass_c* view_, RotVkNode* parent, const char* kindName)
    : GraphNode(kindName, parent, kindName)
    , niveau(parent ? parent->niveau + 1 : 0)
    , view(view_)
{
    matIdentity(4, 4, rotationMatrix);
    matIdentity(4, 4, translationMatrix);
    if (!rotVkMsg)
        rotVkMsg = rotVkConsoleMessage;
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::RotVkNode " << static_cast<const void*>(this) << "; level = " << niveau
                    << std::endl;
    setName("");
}

RotVkNode::~RotVkNode()
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::~RotVkNode " << static_cast<const void*>(this) << "; level = " << niveau
                    << std::endl;
    eraseNode(multiNodeSelection(), this);
    if (document && document->worldNode() == this)
        document->setWorldNode(nullptr);
    ModelWindowHooks* windows = modelWindowHooks();
    if (windows) {
        if (windows->viewpointPlacementShows(this)) {
            if (windows->clearViewpointPlacement() != 0)
                writeTrace("RotVkNode::~RotVkNode", "Error clearing Viewpoint Placement pop-up dialogue !!");
            if (windows->hideViewpointPlacement() != 0)
                writeTrace("RotVkNode::~RotVkNode", "Error hiding Viewpoint Placement pop-up dialogue !!");
        }
        windows->registrationForgetNode(this);
    }
    SceneViewHooks* viewHooks = sceneViewHooks(view);
    if (view && viewHooks && viewHooks->getActiveNode() == this)
        viewHooks->setActiveNode(nullptr);
    // Deleted objects go first: they may still name a parent among the
    // objects.
    deletedObjects.deleteAll(true);
    objects.deleteAll(true);
    if (windows)
        windows->removeNodeLayer(*this);
    if (theTreeObject) {
        if (BrowserEntryHooks* browser = browserEntryHooks())
            browser->destroyRow(theTreeObject);
        theTreeObject = nullptr;
    }
    forgetSubtreeItems(this);
    name.reset();
    eraseNode(nodeClipboard().nodes, this);
    targets.clear();
}

void RotVkNode::displayImage()
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::displayImage(void)" << std::endl;
}

void RotVkNode::displayBubble(bool /*imageStyle*/)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::displayBubble(void)" << std::endl;
}

void RotVkNode::updateBubbleMatrices()
{
    for (int i = 0; i < getNumChildren(); ++i)
        getChildNode(i)->updateBubbleMatrices();
}

// ---- accessors ----

const char* RotVkNode::getName() const
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::getName" << std::endl;
    return name ? name->c_str() : "";
}

std::string RotVkNode::getNameString() const { return name ? *name : std::string(); }

std::string RotVkNode::getShownName() const { return orv::platform::shownPath(getNameString()); }

RotVkNode* RotVkNode::getParentNode() const { return static_cast<RotVkNode*>(getParent(0)); }

RotVkNode* RotVkNode::getChildNode(int i) const { return static_cast<RotVkNode*>(getChild(i)); }

RotVkNode* RotVkNode::getWorldView() const
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (view && hooks)
        if (RotVkNode* world = hooks->getBaseNode())
            return world;
    const RotVkNode* root = this;
    while (RotVkNode* up = root->getParentNode())
        root = up;
    return root->niveau == 0 ? const_cast<RotVkNode*>(root) : nullptr;
}

RotVkNode* RotVkNode::getCurrentNode() const
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    return (view && hooks) ? hooks->getActiveNode() : nullptr;
}

int RotVkNode::isCurrentNode() const { return getCurrentNode() == this ? 1 : 0; }

void RotVkNode::makeCurrent()
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (view && hooks && hooks->getActiveNode() != this)
        hooks->setActiveNode(this);
}

void RotVkNode::redrawView() const
{
    if (SceneViewHooks* hooks = sceneViewHooks(view); view && hooks)
        hooks->redraw();
}

void RotVkNode::setVisibility(bool on)
{
    isVisible = on;
    if (!theTreeObject || niveau == 0)
        return;
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::setVisibility ==> isVisible = " << isVisible << std::endl;
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->setNodeItemVisible(theTreeObject, on);
}

// ---- pose ----

void RotVkNode::setRT(double rx, double ry, double rz, double tx, double ty, double tz)
{
    rotation = Vector3d(rx, ry, rz);
    translation = Vector3d(tx, ty, tz);
}

void RotVkNode::getRT(double& rx, double& ry, double& rz, double& tx, double& ty, double& tz) const
{
    rx = rotation.x;
    ry = rotation.y;
    rz = rotation.z;
    tx = translation.x;
    ty = translation.y;
    tz = translation.z;
}

void RotVkNode::rebuildMatrices()
{
    buildTransformPair(rotation, translation, rotationMatrix, translationMatrix);
    // An open placement window of the node shows where it now stands.
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->viewpointPoseChanged(*this);
}

void RotVkNode::refreshVectorsFromMatrices()
{
    decomposeTransform(rotationMatrix, translationMatrix, rotation, translation);
}

// ---- viewpoints ----

int RotVkNode::firstViewpointIndex(ViewpointSet set) const
{
    // The fixed children lead and carry the skip flag: two ("CloudBasket",
    // "Clipboard") in a multi-model view, whose first viewpoint is the
    // Survey viewpoint; one ("CloudBasket") in a single-scan view.
    int fixedCount = 0;
    while (fixedCount < getNumChildren() && getChildNode(fixedCount)->skipTraversal)
        ++fixedCount;
    if (set == ViewpointSet::Scan && fixedCount >= 2)
        return fixedCount + 1;
    return fixedCount;
}

void RotVkNode::markModelModified() const
{
    if (ModelDocument* model = getDocument())
        model->markModified();
}

ModelDocument* RotVkNode::getDocument() const
{
    const RotVkNode* root = this;
    while (root->niveau > 0 && root->getParentNode())
        root = root->getParentNode();
    if (root->document)
        return root->document;
    // A node out of its tree (cut, or being copied) still belongs to its
    // view's model.
    SceneViewHooks* hooks = sceneViewHooks(view);
    return view && hooks ? hooks->getModelDocument() : nullptr;
}

std::vector<RotVkNode*> RotVkNode::getViewpoints(ViewpointSet set) const
{
    std::vector<RotVkNode*> viewpoints;
    if (niveau != 0)
        return viewpoints;
    for (int i = firstViewpointIndex(set); i < getNumChildren(); ++i)
        viewpoints.push_back(getChildNode(i));
    return viewpoints;
}

int RotVkNode::countViewpoints(ViewpointSet set) const
{
    if (niveau != 0)
        return 0;
    return std::max(0, getNumChildren() - firstViewpointIndex(set));
}

// ---- naming ----

namespace {

// The names among the world view's children of a viewpoint (a child without
// a name counts as empty); none for any other node, whose name is not made
// unique (nameExists answers -1), or without a world view.
std::unordered_set<std::string> worldChildNames(const RotVkNode& node)
{
    std::unordered_set<std::string> names;
    const RotVkNode* world = node.getLevel() == 1 ? node.getWorldView() : nullptr;
    if (!world)
        return names;
    const ListNode<GraphNode>* child = world->childList().head;
    for (int i = 0; i < world->getNumChildren() && child; ++i, child = child->next)
        names.insert(static_cast<const RotVkNode*>(child->item)->getNameString());
    return names;
}

} // namespace

void RotVkNode::setName(const char* text)
{
    if (!text)
        return;
    // The old name goes first: the node takes part in the search as a child
    // without a name.
    name.reset();
    const std::string base = convertToBackslashes(text);
    // The names of the world view's children, gathered once: asking the tree
    // again for every candidate took time growing with the cube of the
    // viewpoints (a model report of a thousand unnamed viewpoints, 12 KB,
    // took minutes to open).
    const std::unordered_set<std::string> taken = worldChildNames(*this);
    const auto exists = [&taken](const std::string& c) { return taken.count(c) != 0; };
    std::string candidate = base;
    if (nodeNamingCopyMode) {
        for (int retry = 1; exists(candidate); ++retry)
            candidate = base + " copy" + (retry >= 2 ? std::to_string(retry) : std::string());
    } else {
        for (int n = 1; exists(candidate); ++n)
            candidate = base + "_" + std::to_string(n);
    }
    name = candidate;
    if (rotVkNodeDebug)
        writeTrace("RotVkNode::setName", "nodeName=||" + *name + "||");
}

int RotVkNode::nameExists(const std::string& candidate) const
{
    if (niveau != 1)
        return -1;
    if (name && *name == candidate)
        return 0;
    const RotVkNode* world = getWorldView();
    if (!world)
        return 0;
    // The child list walked once, not asked for its i-th child each time.
    const ListNode<GraphNode>* child = world->childList().head;
    for (int i = 0; i < world->getNumChildren() && child; ++i, child = child->next)
        if (static_cast<const RotVkNode*>(child->item)->getNameString() == candidate)
            return 1;
    return 0;
}


RotVkNode* RotVkNode::findNodeByName(const char* text) const
{
    const RotVkNode* world = getWorldView();
    if (!text || !world)
        return nullptr;
    const std::string wanted = convertToBackslashes(text);
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (viewpoint->getChildNode(i)->getNameString() == wanted)
                return viewpoint->getChildNode(i);
    return nullptr;
}

// ---- children ----

void RotVkNode::clearNode()
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::clearNode" << std::endl;
    if (niveau >= 2)
        return;
    for (int i = getNumChildren() - 1; i >= 0; --i) {
        RotVkNode* child = getChildNode(i);
        if (niveau == 0)
            for (int k = child->getNumChildren() - 1; k >= 0; --k)
                delete child->getChildNode(k);
        delete child;
    }
}
