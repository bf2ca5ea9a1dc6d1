/*
 * Keeps a node's lists of children and parents in step with those of its neighbours. Each link is
 * stored twice, once on either side, and the constructor, addParent, removeParent and the
 * destructor change both sides together. The nodes in the lists are not owned, so a list entry
 * goes without its node being destroyed.
 */
#include "model/scenetree/GraphNode.h"

#include <cstring>

namespace {
std::unique_ptr<char[]> copyName(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), text, n);
    return copy;
}

GraphNode* itemAt(const List<GraphNode>& list, int i)
{
    if (i < 0 || i >= list.count)
        return nullptr;
    // Walks from the head each time, so a loop over all children by index takes time that grows
    // with the square of their number.
    ListNode<GraphNode>* node = list.head;
    for (int k = 0; k < i && node; ++k)
        node = node->next;
    return node ? node->item : nullptr;
}

// List removal codes that mean the link was not there.
bool removalFailed(int status) { return status == 2 || status == 3 || status == 4; }
} // namespace

GraphNode::GraphNode(const char* kindName, GraphNode* parent, const char* secondName)
    : children_(std::make_unique<List<GraphNode>>())
    , parents_(std::make_unique<List<GraphNode>>())
    , kindName_(copyName(kindName))
    , secondName_(copyName(secondName))
{
    // The lists are new, so no duplicate is possible and the check in addParent is not needed.
    // That method is virtual, and a call from here would not reach an override.
    if (parent) {
        parents_->addTail(parent);
        parent->children_->addTail(this);
    }
}

GraphNode::~GraphNode()
{
    kindName_.reset();
    secondName_.reset();
    // Children lose this parent; parents lose this child.
    while (children_->head) {
        GraphNode* child = children_->head->item;
        // The neighbour's entry goes first; left in place, it would point at a destroyed node.
        child->parents_->removeItem(this);
        children_->deleteNode(children_->head);
    }
    while (parents_->head) {
        GraphNode* parent = parents_->head->item;
        parent->children_->removeItem(this);
        parents_->deleteNode(parents_->head);
    }
    children_.reset();
    parents_.reset();
}

int GraphNode::addParent(GraphNode* parent)
{
    if (!parent)
        return 0;
    // Looking at one side is enough, as links are made in pairs.
    if (parents_->getNodeOf(parent))
        return 1;
    parent->children_->addTail(this);
    parents_->addTail(parent);
    return 1;
}

int GraphNode::removeParent(GraphNode* parent)
{
    if (!parent)
        return 0;
    // Both sides are removed before either result is judged, so a link held on one side only is
    // cleared too, although the answer is 0.
    const int a = parent->children_->removeItem(this);
    const int b = parents_->removeItem(parent);
    return (removalFailed(a) || removalFailed(b)) ? 0 : 1;
}

GraphNode* GraphNode::getChild(int i) const { return itemAt(*children_, i); }

int GraphNode::getNumChildren() const { return children_->count; }

GraphNode* GraphNode::getParent(int i) const { return itemAt(*parents_, i); }

int GraphNode::getNumParents() const { return parents_->count; }

int GraphNode::isDescendantOf(const GraphNode* node) const
{
    if (!node)
        return 0;
    if (node == this)
        return 1;
    // Searches downwards from node, not upwards from this one, and so relies on the graph having
    // no cycles.
    for (ListNode<GraphNode>* n = node->children_->head; n; n = n->next)
        if (isDescendantOf(n->item))
            return 1;
    return 0;
}
