// RotVkNode: copies of nodes and subtrees, the paste of the node clipboard
// and the deletion of a node with its children.

#include "model/scenetree/RotVkNode.h"

#include "math/Trace.h"
#include "model/entities/CopyNotes.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneTreeState.h"

#include <algorithm>

namespace {
void traceNodes(const char* where, const char* what, const RotVkNode* node, const RotVkNode* destination)
{
    if (rotVkNodeDebug)
        logStream() << where << " ==> " << what << static_cast<const void*>(node) << " onto "
                    << static_cast<const void*>(destination) << std::endl;
}

// A viewpoint goes under a world view and a scan node under a viewpoint;
// no other pair is a place for a node.
bool fitsUnder(const RotVkNode* node, const RotVkNode* parent)
{
    return node && parent
        && ((node->getLevel() == 1 && parent->getLevel() == 0) || (node->getLevel() == 2 && parent->getLevel() == 1));
}
} // namespace

RotVkNode& RotVkNode::operator=(const RotVkNode& other)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::operator=" << std::endl;
    if (&other == this)
        return *this;
    setName(other.getName());
    rotation = other.rotation;
    translation = other.translation;
    std::copy(other.rotationMatrix, other.rotationMatrix + 16, rotationMatrix);
    std::copy(other.translationMatrix, other.translationMatrix + 16, translationMatrix);
    ListNode<ThreeDEntity>* lastOwn = objects.tail;
    // Its objects, and what the node keeps unread beside them, each in its
    // place beside their copies.
    CopyNotes notes;
    std::vector<std::pair<unsigned long long, unsigned long long>> copied;
    for (ListNode<ThreeDEntity>* n = other.objects.head; n; n = n->next)
        if (ThreeDEntity* copy = n->item->clone(this, nullptr, 0)) {
            objects.addTail(copy);
            copied.emplace_back(n->item->getSerial(), copy->getSerial());
        } else {
            CopyNotes::objectLeftOut(*n->item);
        }
    copyUnreadOf(other, copied);
    idItemModCtrlSetup(false);
    // The clones are drawn and listed like every object of this node: in the
    // world view's undo history, hosted here, their items in the new layer.
    for (ListNode<ThreeDEntity>* n = lastOwn ? lastOwn->next : objects.head; n; n = n->next)
        adoptObjectTree(n->item);
    idItem();
    dynamicPlacement = other.dynamicPlacement;
    reselectActiveNode(view);
    setVisibility(other.isVisible);
    niveau = other.niveau;
    registrationReference = other.registrationReference;
    return *this;
}

void RotVkNode::copyUnreadOf(
    const RotVkNode& other, const std::vector<std::pair<unsigned long long, unsigned long long>>& copied)
{
    const auto moved = [&copied](UnreadPlace& place) {
        for (const auto& [from, to] : copied) {
            if (place.after == from)
                place.after = to;
            if (place.before == from)
                place.before = to;
        }
    };
    unreadObjectElements.insert(unreadObjectElements.end(), other.unreadObjectElements.begin(),
        other.unreadObjectElements.end());
    for (UnreadElement& element : unreadObjectElements)
        moved(element.place);
    if (other.kept && !kept) {
        kept = std::make_unique<UnreadMarkup>(*other.kept);
        for (std::vector<UnreadElement>* list : { &kept->elements, &kept->comments })
            for (UnreadElement& element : *list)
                moved(element.place);
    }
}

RotVkNode* RotVkNode::copyNode(RotVkNode* destination)
{
    if (niveau != 1 || !destination || destination->getLevel() != 0) {
        logStream() << "RotVkNode::copyNode ==> invalid copy!" << std::endl;
        return nullptr;
    }
    auto* copy = new RotVkNode(destination->getView(), destination, "Viewpoint");
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::copyNode ==> copying viewpoint to worldview ==> neu RotVkNode = "
                    << static_cast<const void*>(copy) << std::endl;
    *copy = *this;
    return copy;
}

RotVkNode* RotVkNode::copySubGraph(RotVkNode* destination)
{
    if (!fitsUnder(this, destination)) {
        logStream() << "RotVkNode::copySubGraph ==> invalid copy!" << std::endl;
        return nullptr;
    }
    if (rotVkNodeDebug)
        writeTrace("RotVkNode::copySubGraph",
            niveau == 1 ? "copying viewpoint to worldview" : "copying imagenode to viewpoint");
    RotVkNode* copy = copyNode(destination);
    if (!copy)
        return nullptr;
    copy->dynamicPlacement = 1;
    reselectActiveNode(copy->view);
    for (int i = 0; i < getNumChildren(); ++i) {
        if (rotVkNodeDebug)
            writeTrace("RotVkNode::copySubGraph", "copying child " + std::to_string(i));
        getChildNode(i)->copySubGraph(copy);
    }
    return copy;
}

void RotVkNode::pasteNode()
{
    NodeClipboard& clipboard = nodeClipboard();
    // A copy may add nodes to the scene: walk a snapshot of the clipboard.
    const std::vector<RotVkNode*> nodes = clipboard.nodes;
    RotVkNode* last = nullptr;
    for (RotVkNode* node : nodes) {
        if (!node)
            continue;
        last = node;
        if (clipboard.mode == NodeClipboard::Cut) {
            traceNodes("RotVkNode::pasteNode", "moving ", node, this);
            if (node->getParentNode() == this)
                continue;
            // A pair that cannot stand is refused before the graph changes,
            // so that a refused move never leaves a node linked where no
            // node of its level may be.
            if (!fitsUnder(node, this)) {
                logStream() << "RotVkNode::moveSubGraph ==> invalid move!" << std::endl;
                continue;
            }
            // A loaded scan leaves its old viewpoint's count for the new one's.
            auto* scanNode = dynamic_cast<ImageNode*>(node);
            const bool counted = scanNode && scanNode->leaveLoadedCount();
            while (node->getNumParents() > 0)
                node->removeParent(node->getParent(0));
            node->addParent(this);
            node->moveSubGraph(this, 1);
            if (counted)
                scanNode->enterLoadedCount();
        } else {
            traceNodes("RotVkNode::pasteNode", "copying ", node, this);
            nodeNamingCopyMode = true;
            node->copySubGraph(this);
            nodeNamingCopyMode = false;
        }
    }
    if (last) {
        markModelModified();
        if (last->view != view)
            last->markModelModified();
    }
    redrawView();
    if (last && last->view != view)
        last->redrawView();
    clipboard.mode = NodeClipboard::Copy;
}

void deleteNodeAndChildren(RotVkNode* node)
{
    if (!node || node->getLevel() == 0)
        return;
    if (auto* scanNode = dynamic_cast<ImageNode*>(node); scanNode && scanNode->hasScan())
        scanNode->leaveLoadedCount();
    node->markModelModified();
    node->clearNode();
    delete node;
}
