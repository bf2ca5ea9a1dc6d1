#pragma once
// The program's intrusive doubly linked lists.
//
//   List<T>      an ordered list of pointers to items of class T (positions
//                are numbered from 1). Lists do not own their items.
//   ListNode<T>  one link of one list: item, owning list, neighbours.
//   MyNode       base class of every item class: the item's root chain, one
//                RootEntry per list that holds it.
//
// An item may be in any number of lists at once (in each at most once). When
// an item is destroyed it leaves every list that holds it, so no list ever
// keeps a pointer to a destroyed item. Finding an item's node walks the item's
// short root chain, not the list.
//
// Iteration: start at head and call getNext count times (getNext wraps from
// the tail to the head):
//     ListNode<Foo>* n = list.head;
//     for (int i = 0; i < list.count; ++i, n = n->getNext()) use(n->item);
//
// The item class derives from MyNode (not necessarily as its first base):
//     class Foo : public MyNode { ... };   List<Foo> foos;
//
// A list takes its nodes from the heap, or from a ListNodeSource given to it
// while it is empty (a pool for lists whose items all go at once).
//
// Tracing to standard output is on for a list whose verbose is 1. GUI thread
// only.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <new>

class ListBase;
class ListNodeBase;
class MyNode;
template <class T> class List;
template <class T> class ListNode;

// The status table shared by List and MyNode: row i holds code i.
struct ListStatusRow {
    int code;
    const char* text;
};
extern const ListStatusRow ListStatus[16];

// One membership of an item: which list holds it, through which node.
struct RootEntry {
    ListBase* list;
    ListNodeBase* node;
    RootEntry* next;
    // The entry is the node's own (no allocation of its own) rather than one
    // made by MyNode::addRoot.
    bool inNode = false;
};

// A pool a list takes its nodes from instead of the heap (List::setNodeSource),
// for lists of many items that all go at once: the pool must outlive the list.
class ListNodeSource {
public:
    // Room for a node of size bytes, aligned for any node; null when there is
    // none.
    virtual void* takeNode(std::size_t size) noexcept = 0;
    // The room of a node already destroyed.
    virtual void giveNode(void* room) noexcept = 0;

protected:
    ~ListNodeSource() = default;
};

// The part of every list that items see through their root chain.
class ListBase {
public:
    int verbose = 0; // 1 traces this list's operations to standard output

    virtual ~ListBase() = default;
    // Unlinks and frees one of this list's nodes (MyNode's destructor uses it).
    virtual int deleteNodeOf(ListNodeBase* node) = 0;
    // With verbose 1, writes row code's text and a line end to standard output.
    void trace(int code) const;
};

// The part of every node that keeps the item's root chain in step.
class ListNodeBase {
public:
    // Removes the node's entry from the item's root chain.
    virtual ~ListNodeBase();
    ListNodeBase(const ListNodeBase&) = delete;
    ListNodeBase& operator=(const ListNodeBase&) = delete;

protected:
    ListNodeBase(MyNode* owner, ListBase* list);
    MyNode* rootOwner; // the item's MyNode part, null when there is no item
    ListBase* rootList;
    // The node's entry in its item's root chain: a node is in one list, so it
    // needs one, and carrying it saves an allocation per membership.
    RootEntry rootEntry {};
};

class MyNode {
public:
    RootEntry* roots = nullptr; // newest membership first

    MyNode() = default;
    // A copy of an item is in no list: the root chain is never copied.
    MyNode(const MyNode&) { }
    MyNode& operator=(const MyNode&) { return *this; }
    // The item leaves every list that holds it.
    virtual ~MyNode();
    // Writes a description of the item to standard output; nothing here.
    virtual void print() { }

    // Pushes {list, node} at the front of the chain and returns it.
    RootEntry* addRoot(ListBase* list, ListNodeBase* node);
    // Pushes an entry the node carries, filled with {list, node}.
    void addRootInNode(RootEntry& entry, ListBase* list, ListNodeBase* node)
    {
        entry = RootEntry {list, node, roots, true};
        roots = &entry;
    }
    // Removes the entry {list, node}: 12 when it was the first, 13 when a later
    // one; 10 empty chain, 11 null node, 14 no such entry (nothing changes).
    int deleteRoot(ListBase* list, ListNodeBase* node);
    // The item's node in list, null when the list does not hold it.
    ListNodeBase* getRootNode(const ListBase* list) const;
    template <class T> ListNode<T>* getRoot(const List<T>* list) const
    {
        return static_cast<ListNode<T>*>(getRootNode(list));
    }
};

template <class T> class ListNode : public ListNodeBase {
public:
    T* item = nullptr;
    List<T>* parent = nullptr;
    ListNode* next = nullptr;
    ListNode* prev = nullptr;

    // A node that belongs to nothing.
    ListNode()
        : ListNodeBase(nullptr, nullptr)
    {
    }
    // Records the membership in the item when both are non-null.
    ListNode(T* item_, List<T>* list)
        : ListNodeBase(item_, list)
        , item(item_)
        , parent(list)
    {
        if (item_ && list)
            rootOwner->addRootInNode(rootEntry, list, this);
    }
    ~ListNode() override = default;

    // The following node; from the tail the list's head. An empty list writes
    // "List contains => 0 nodes" to standard error and gives null.
    ListNode* getNext() const
    {
        if (!parent)
            return next;
        if (parent->count == 0) {
            std::cerr << "List contains => " << 0 << " nodes\n" << std::endl;
            return nullptr;
        }
        return next ? next : parent->head;
    }
};

template <class T> class List : public ListBase {
public:
    ListNode<T>* head = nullptr;
    ListNode<T>* tail = nullptr;
    int count = 0;

    List() = default;
    // Unlinks every node; the items stay alive.
    ~List() override { deleteAll(false); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Unlinks every node; the items stay alive. Returns 0.
    int clear() { return deleteAll(false); }
    // New first / last node for the item (null when it cannot be allocated).
    ListNode<T>* addHead(T* item);
    ListNode<T>* addTail(T* item);
    // New node for the item just before node, which must be in this list
    // (null and no change otherwise).
    ListNode<T>* insertBefore(ListNode<T>* node, T* item);
    // Moves node's item by offset positions, stopping at either end. The item
    // gets a new node; the old one is freed.
    void moveNode(ListNode<T>* node, int offset);
    // Unlinks and frees node; the item stays alive. 2 null node, 3 node of
    // another list, 4 empty list, 5 last node removed, 6 node removed.
    int deleteNode(ListNode<T>* node);
    int deleteTail() { return deleteNode(tail); }
    // deleteNode of the item's node (2 when the list does not hold it).
    int removeItem(T* item);
    // Empties the list; with destroyItems true also destroys every item (which
    // then leaves its other lists too). Returns 0.
    int deleteAll(bool destroyItems);
    // The n-th node (from 1), or null with a message on standard error.
    ListNode<T>* getNode(int n) const;
    // Position of node from 1; 0 when it is not in this list.
    int getNodeNumber(const ListNode<T>* node) const;
    // The item's node in this list, or null.
    ListNode<T>* getNodeOf(const T* item) const
    {
        return item ? static_cast<const MyNode*>(item)->getRoot(this) : nullptr;
    }
    bool isEmpty() const { return count == 0; }
    // Dump to standard output; returns 0.
    int print() const;
    // print() of the n-th item (range checked as getNode).
    void printItem(int n) const;

    int deleteNodeOf(ListNodeBase* node) override { return deleteNode(static_cast<ListNode<T>*>(node)); }

    // Takes the nodes from source (null: the heap) from now on; only an empty
    // list changes its source (false and no change otherwise).
    bool setNodeSource(ListNodeSource* source)
    {
        if (count != 0 || head)
            return false;
        nodeSource = source;
        return true;
    }
    ListNodeSource* getNodeSource() const { return nodeSource; }

private:
    bool positionValid(int n) const;
    ListNode<T>* makeNode(T* item);
    void freeNode(ListNode<T>* node);

    ListNodeSource* nodeSource = nullptr;
};

// ---- List<T> implementation ----

template <class T> ListNode<T>* List<T>::makeNode(T* item)
{
    if (!nodeSource)
        return new (std::nothrow) ListNode<T>(item, this);
    void* room = nodeSource->takeNode(sizeof(ListNode<T>));
    return room ? new (room) ListNode<T>(item, this) : nullptr;
}

template <class T> void List<T>::freeNode(ListNode<T>* node)
{
    if (!nodeSource) {
        delete node;
        return;
    }
    node->~ListNode();
    nodeSource->giveNode(node);
}

template <class T> ListNode<T>* List<T>::addHead(T* item)
{
    ListNode<T>* node = makeNode(item);
    if (!node)
        return nullptr;
    node->prev = nullptr;
    if (head) {
        node->next = head;
        head->prev = node;
    } else {
        node->next = nullptr;
        tail = node;
    }
    head = node;
    ++count;
    trace(0);
    return node;
}

template <class T> ListNode<T>* List<T>::addTail(T* item)
{
    ListNode<T>* node = makeNode(item);
    if (!node)
        return nullptr;
    node->next = nullptr;
    if (head) {
        node->prev = tail;
        tail->next = node;
    } else {
        node->prev = nullptr;
        head = node;
    }
    tail = node;
    ++count;
    trace(1);
    return node;
}

template <class T> ListNode<T>* List<T>::insertBefore(ListNode<T>* before, T* item)
{
    if (!before || before->parent != this)
        return nullptr;
    ListNode<T>* node = makeNode(item);
    if (!node)
        return nullptr;
    if (before == head) {
        node->prev = nullptr;
        node->next = head;
        head->prev = node;
        head = node;
    } else {
        node->prev = before->prev;
        node->next = before;
        before->prev->next = node;
        before->prev = node;
    }
    ++count;
    trace(7);
    return node;
}

template <class T> void List<T>::moveNode(ListNode<T>* node, int offset)
{
    if (!node)
        return;
    int p = getNodeNumber(node) + offset;
    if (p > count)
        p = count;
    if (p < 1)
        p = 1;
    T* item = node->item;
    deleteNode(node);
    if (count < p)
        addTail(item);
    else
        insertBefore(getNode(p), item);
}

template <class T> int List<T>::deleteNode(ListNode<T>* node)
{
    if (!node) {
        trace(2);
        return 2;
    }
    if (node->parent != this) {
        trace(3);
        return 3;
    }
    if (count == 0) {
        trace(4);
        return 4;
    }
    if (count == 1) {
        freeNode(node);
        head = nullptr;
        tail = nullptr;
        count = 0;
        trace(5);
        return 5;
    }
    if (node == head) {
        head = node->next;
        head->prev = nullptr;
    } else if (node == tail) {
        tail = node->prev;
        tail->next = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    freeNode(node);
    --count;
    trace(6);
    return 6;
}

template <class T> int List<T>::removeItem(T* item)
{
    if (verbose == 1)
        std::cout << "deleting " << static_cast<const void*>(item) << std::endl;
    return deleteNode(getNodeOf(item));
}

template <class T> int List<T>::deleteAll(bool destroyItems)
{
    if (verbose == 1)
        print();
    while (head) {
        ListNode<T>* node = head;
        T* item = node->item;
        if (!destroyItems || !item) {
            if (deleteNode(node) < 5)
                break; // a broken link: stop rather than loop for ever
            continue;
        }
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(static_cast<const void*>(item));
        if (verbose == 1)
            std::cout << "freeing: 0x" << std::hex << address << std::dec << std::endl;
        delete item; // leaves this list (and every other) through its root chain
        if (verbose == 1)
            std::cout << "freed: 0x" << std::hex << address << std::dec << std::endl;
    }
    head = nullptr;
    tail = nullptr;
    count = 0;
    return 0;
}

template <class T> bool List<T>::positionValid(int n) const
{
    if (n > count) {
        std::cerr << "List contains => " << count << " nodes\n" << std::endl;
        return false;
    }
    if (n < 1) {
        std::cerr << "Node numbering starts at 1\n" << std::endl;
        return false;
    }
    return true;
}

template <class T> ListNode<T>* List<T>::getNode(int n) const
{
    if (!positionValid(n))
        return nullptr;
    ListNode<T>* node = head;
    for (int i = 1; i < n && node; ++i)
        node = node->next;
    return node;
}

template <class T> int List<T>::getNodeNumber(const ListNode<T>* node) const
{
    int i = 1;
    for (const ListNode<T>* n = head; n; n = n->next, ++i)
        if (n == node)
            return i;
    return 0;
}

template <class T> int List<T>::print() const
{
    std::cout << "\nContents of list are as follows: " << std::endl;
    std::cout << "length: " << count << std::endl;
    ListNode<T>* node = head;
    for (int i = 1; i <= count && node; ++i, node = node->next) {
        std::cout << "Item " << i << "  " << std::flush;
        if (node->item)
            static_cast<MyNode*>(node->item)->print();
        if (verbose == 1)
            std::cout << "Parent => " << static_cast<const void*>(this) << "  Address => "
                      << static_cast<const void*>(node) << "  " << static_cast<const void*>(node->next) << "  "
                      << static_cast<const void*>(node->prev) << std::endl;
    }
    return 0;
}

template <class T> void List<T>::printItem(int n) const
{
    if (!positionValid(n))
        return;
    ListNode<T>* node = head;
    for (int i = 1; i < n && node; ++i)
        node = node->next;
    if (node && node->item)
        static_cast<MyNode*>(node->item)->print();
}
