/*
 * Holds the untemplated half of the lists: the status texts, tracing, and the chain through which
 * an item knows its memberships. Destruction runs both ways. A dying node takes its entry off the
 * item's chain through deleteRoot, and a dying item asks each list on its chain to delete the
 * node, which comes back to deleteRoot and shortens the chain.
 */
#include "math/List.h"

const ListStatusRow ListStatus[16] = {
    { 0, "List::addHead Node added" },
    { 1, "List::addTail Node added" },
    { 2, "List::deleteNode Invalid Node pointer" },
    { 3, "List::deleteNode Specified node is not of parent" },
    { 4, "List::deleteNode Specified list is already empty" },
    { 5, "List::deleteNode Last Node removed" },
    { 6, "List::deleteNode Node removed" },
    { 7, "" },
    { 8, "" },
    { 9, "" },
    { 10, "MyNode::deleteRoot Root list is empty" },
    { 11, "MyNode::deleteRoot Can't delete empty node" },
    { 12, "MyNode::deleteRoot Head of root list removed" },
    { 13, "MyNode::deleteRoot Root removed" },
    { 14, "MyNode::deleteRoot Root not member of list" },
    { 15, "MyNode::getRoot Current item is not a member of given list" },
};

void ListBase::trace(int code) const
{
    if (verbose == 1 && code >= 0 && code < 16)
        std::cout << ListStatus[code].text << std::endl;
}

ListNodeBase::ListNodeBase(MyNode* owner, ListBase* list)
    : rootOwner(owner)
    , rootList(list)
{
}

ListNodeBase::~ListNodeBase()
{
    if (rootOwner)
        rootOwner->deleteRoot(rootList, this);
}

MyNode::~MyNode()
{
    // The loop advances because deleteNodeOf destroys the node and so unhooks its entry. That
    // entry may lie inside the node, so first is read again only when it is still at the front.
    while (roots) {
        RootEntry* first = roots;
        first->list->deleteNodeOf(first->node);
        if (roots == first) {
            // The list did not know the node (a broken link); drop the entry
            // so the item still ends up in no list.
            roots = first->next;
            if (!first->inNode)
                delete first;
        }
    }
}

RootEntry* MyNode::addRoot(ListBase* list, ListNodeBase* node)
{
    RootEntry* entry = new RootEntry { list, node, roots };
    roots = entry;
    return entry;
}

int MyNode::deleteRoot(ListBase* list, ListNodeBase* node)
{
    const auto report = [list](int code) {
        // A node built with an item but no list arrives here with list null.
        if (list)
            list->trace(code);
        return code;
    };
    if (!roots)
        return report(10);
    if (!node)
        return report(11);
    if (roots->node == node && roots->list == list) {
        RootEntry* first = roots;
        roots = first->next;
        // An entry carried by its node goes with the node's own memory; only entries from addRoot
        // were allocated separately.
        if (!first->inNode)
            delete first;
        return report(12);
    }
    for (RootEntry* prev = roots; prev->next; prev = prev->next) {
        RootEntry* entry = prev->next;
        if (entry->node == node && entry->list == list) {
            prev->next = entry->next;
            if (!entry->inNode)
                delete entry;
            return report(13);
        }
    }
    return report(14);
}

ListNodeBase* MyNode::getRootNode(const ListBase* list) const
{
    for (RootEntry* entry = roots; entry; entry = entry->next)
        if (entry->list == list)
            return entry->node;
    if (list)
        list->trace(15);
    return nullptr;
}
