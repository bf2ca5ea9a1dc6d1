/*
 * Checks an intrusive list in which membership is recorded twice: the list owns nodes that point
 * at items, and each item keeps a chain of root entries naming the lists that hold it. One item
 * can therefore sit in several lists, and either side may be destroyed first. Most tests build
 * lists of counted items on the stack, change them, then read the order with one helper and check
 * the links with another. The last tests draw nodes from a separate source, which has to outlive
 * the lists that use it.
 */
#include "math/List.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace {

// An item whose MyNode part is not its first base, as some item classes of the
// program have it.
struct OtherBase {
    virtual ~OtherBase() = default;
    // Together with the virtual destructor this puts the MyNode part at a non-zero offset inside
    // Item, so a MyNode pointer and an Item pointer to one object hold different addresses. A cast
    // in the list that did not adjust the pointer would read the wrong bytes.
    double padding[3] = { 1, 2, 3 };
};

struct Item : public OtherBase, public MyNode {
    explicit Item(int v)
        : value(v)
    {
        ++alive;
    }
    // Virtual through both bases, so an item deleted as a MyNode still lowers the count.
    ~Item() override { --alive; }
    // Writes to std::cout because the print test captures standard output and compares it exactly.
    void print() override { std::cout << "item " << value << std::endl; }
    int value;
    static int alive;
};
int Item::alive = 0;

std::vector<int> values(const List<Item>& list)
{
    std::vector<int> out;
    ListNode<Item>* node = list.head;
    // Bounded by count, not by a null node: getNext wraps from the tail to the head. An empty list
    // never enters the loop, so its null head is not followed.
    for (int i = 0; i < list.count; ++i, node = node->getNext())
        out.push_back(node->item->value);
    return out;
}

// Walks both directions and checks count, parents and the root entries.
void expectConsistent(const List<Item>& list)
{
    int n = 0;
    const ListNode<Item>* prev = nullptr;
    // Follows the raw next pointer, which is null after the tail, where getNext would go round
    // forever.
    for (const ListNode<Item>* node = list.head; node; node = node->next) {
        EXPECT_EQ(node->prev, prev);
        EXPECT_EQ(node->parent, &list);
        // The lookup goes through the item's root entries, so this ties both records of the
        // membership together. It also fails if an item is in the list twice, as one lookup cannot
        // equal two nodes.
        EXPECT_EQ(list.getNodeOf(node->item), node);
        prev = node;
        ++n;
    }
    EXPECT_EQ(prev, list.tail);
    EXPECT_EQ(n, list.count);
}

} // namespace

TEST(ListTest, AddIterateAndWrap)
{
    Item a(1), b(2), c(3);
    List<Item> list;
    EXPECT_TRUE(list.isEmpty());
    list.addTail(&b);
    list.addTail(&c);
    list.addHead(&a);
    EXPECT_EQ(values(list), (std::vector<int> { 1, 2, 3 }));
    expectConsistent(list);
    EXPECT_EQ(list.tail->getNext(), list.head);

    List<Item> single;
    // The item is now in two lists at once, with a node of its own in each.
    single.addTail(&a);
    EXPECT_EQ(single.head->getNext(), single.head);
    // Node numbers start at 1, so the tail of three is 3.
    EXPECT_EQ(list.getNodeNumber(list.tail), 3);
}

TEST(ListTest, DeleteNodeResults)
{
    Item a(1), b(2);
    List<Item> one, two;
    ListNode<Item>* only = one.addTail(&a);
    ListNode<Item>* other = two.addTail(&b);
    two.addTail(&a);

    // The result codes are part of the contract: 2 for no node, 3 for a node of another list, 5
    // when the last remaining node goes, 6 when an end node goes and others stay.
    EXPECT_EQ(one.deleteNode(nullptr), 2);
    EXPECT_EQ(one.deleteNode(other), 3);
    EXPECT_EQ(two.count, 2);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.deleteNode(only), 5);
    EXPECT_EQ(one.head, nullptr);
    EXPECT_EQ(one.tail, nullptr);
    EXPECT_EQ(one.count, 0);
    EXPECT_EQ(one.getNodeOf(&a), nullptr);
    // The list held b, a; removing its head leaves only a, hence the single value 1 below.
    EXPECT_EQ(two.deleteNode(two.head), 6);
    expectConsistent(two);
    EXPECT_EQ(values(two), (std::vector<int> { 1 }));
    EXPECT_EQ(two.removeItem(&b), 2); // no longer held
    EXPECT_EQ(two.removeItem(&a), 5);
    // Taking items out of a list does not destroy them.
    EXPECT_EQ(Item::alive, 2);
}

TEST(ListTest, DestroyedItemLeavesEveryList)
{
    List<Item> l1, l2, l3;
    Item keep1(10), keep2(20);
    Item* shared = new Item(99);
    l1.addTail(&keep1);
    l1.addTail(shared);
    l1.addTail(&keep2);
    l2.addHead(shared);
    l2.addHead(&keep1);
    l3.addTail(shared);
    EXPECT_NE(shared->roots, nullptr);

    // The item sits in the middle of the first list, at the tail of the second and alone in the
    // third, so its destructor has to mend the links, move a tail and empty a list.
    delete shared;
    EXPECT_EQ(values(l1), (std::vector<int> { 10, 20 }));
    EXPECT_EQ(values(l2), (std::vector<int> { 10 }));
    EXPECT_TRUE(l3.isEmpty());
    EXPECT_EQ(l3.head, nullptr);
    expectConsistent(l1);
    expectConsistent(l2);
    // The survivors still know their own memberships.
    EXPECT_EQ(l1.getNodeOf(&keep1)->item, &keep1);
    EXPECT_EQ(l2.getNodeOf(&keep1)->item, &keep1);
}

TEST(ListTest, DestroyedListLeavesItemsAliveAndUnlinked)
{
    Item a(1);
    List<Item> outer;
    outer.addTail(&a);
    {
        List<Item> inner;
        inner.addTail(&a);
        EXPECT_EQ(inner.getNodeOf(&a)->parent, &inner);
    }
    // Only the membership of the outer list is left; destroying the item later
    // must not touch the destroyed list.
    ASSERT_NE(a.roots, nullptr);
    // One entry remains: the inner list removed its own from the item's chain as it was destroyed.
    EXPECT_EQ(a.roots->next, nullptr);
    EXPECT_EQ(a.roots->list, &outer);
}

TEST(ListTest, DeleteAllWithAndWithoutDestruction)
{
    // Counts are compared with the value on entry, so items alive elsewhere do not matter.
    const int before = Item::alive;
    List<Item> owner, viewer;
    for (int i = 0; i < 4; ++i) {
        Item* it = new Item(i);
        owner.addTail(it);
        viewer.addHead(it);
    }
    List<Item> copy;
    for (ListNode<Item>* n = owner.head; n; n = n->next)
        copy.addTail(n->item);
    // Without destruction only the nodes and the items' root entries for this list go; the four
    // items stay in the other two lists.
    EXPECT_EQ(copy.deleteAll(false), 0);
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(Item::alive, before + 4);
    for (ListNode<Item>* n = owner.head; n; n = n->next)
        EXPECT_EQ(copy.getNodeOf(n->item), nullptr);

    // The viewer is emptied without being called, because each destroyed item leaves every list
    // that holds it.
    EXPECT_EQ(owner.deleteAll(true), 0);
    EXPECT_EQ(Item::alive, before);
    EXPECT_TRUE(owner.isEmpty());
    EXPECT_TRUE(viewer.isEmpty());
    EXPECT_EQ(viewer.head, nullptr);
}

TEST(ListTest, DeleteAllDestroyingItemsThatHoldEachOther)
{
    // Destroying one item destroys another one of the same list.
    struct Owner : public MyNode {
        Item* child = nullptr;
        // Deleting the child removes its node from the list while deleteAll is still at work
        // there, so a next pointer saved before the item's destruction could point at a freed
        // node.
        ~Owner() override { delete child; }
    };
    List<MyNode> list;
    Owner* owner = new Owner;
    owner->child = new Item(5);
    list.addTail(owner);
    list.addTail(owner->child);
    list.addTail(new Item(6));
    const int before = Item::alive;
    list.deleteAll(true);
    EXPECT_EQ(list.count, 0);
    // Two items were counted, the child and Item(6); Owner is not counted. A drop of exactly two
    // shows the child was destroyed once.
    EXPECT_EQ(Item::alive, before - 2);
}

TEST(ListTest, MoveNodeClampsAtBothEnds)
{
    Item items[5] = { Item(1), Item(2), Item(3), Item(4), Item(5) };
    struct Case {
        int from, offset;
        std::vector<int> expected;
    };
    // The new position is from plus offset, held within 1 to 5: 3 - 5 = -2 becomes 1, and 3 + 10 =
    // 13 becomes 5.
    const Case cases[] = {
        { 3, -5, { 3, 1, 2, 4, 5 } },
        { 3, 10, { 1, 2, 4, 5, 3 } },
        { 3, 0, { 1, 2, 3, 4, 5 } },
        { 3, -1, { 1, 3, 2, 4, 5 } },
        { 3, 1, { 1, 2, 4, 3, 5 } },
        { 1, -1, { 1, 2, 3, 4, 5 } },
        { 5, 1, { 1, 2, 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        // A new list for each case; its destruction unlinks the items, so the next case starts
        // again from 1 to 5.
        List<Item> list;
        for (Item& it : items)
            list.addTail(&it);
        list.moveNode(list.getNode(c.from), c.offset);
        EXPECT_EQ(values(list), c.expected) << c.from << " by " << c.offset;
        expectConsistent(list);
    }
}

TEST(ListTest, InsertBeforeHeadAndMiddle)
{
    Item a(1), b(2), c(3), d(4);
    List<Item> list;
    list.addTail(&b);
    list.addTail(&d);
    list.insertBefore(list.head, &a);
    EXPECT_EQ(list.head->item, &a);
    list.insertBefore(list.tail, &c);
    EXPECT_EQ(values(list), (std::vector<int> { 1, 2, 3, 4 }));
    expectConsistent(list);
    // A node of another list is refused.
    List<Item> other;
    Item e(5);
    other.addTail(&e);
    EXPECT_EQ(list.insertBefore(other.head, &e), nullptr);
    EXPECT_EQ(list.count, 4);
}

TEST(ListTest, PositionChecksWriteToStandardError)
{
    Item a(1), b(2);
    List<Item> list;
    list.addTail(&a);
    list.addTail(&b);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.getNode(0), nullptr);
    list.printItem(0);
    EXPECT_EQ(list.getNode(3), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // The first line comes from getNode(0), the second from printItem(0), which makes the same
    // check, and the third from getNode(3).
    EXPECT_EQ(err, "Node numbering starts at 1\n\nNode numbering starts at 1\n\nList contains => 2 nodes\n\n");
    EXPECT_EQ(out, ""); // printItem(0) called no print()
    EXPECT_EQ(list.getNode(2)->item, &b);

    List<Item> empty;
    ListNode<Item>* stray = list.head;
    stray->parent = &empty; // a node whose list reports no nodes
    testing::internal::CaptureStderr();
    EXPECT_EQ(stray->getNext(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "List contains => 0 nodes\n\n");
    // Put back before the scope ends: the empty list is destroyed first, and the node would
    // otherwise name a list that is gone.
    stray->parent = &list;
}

TEST(ListTest, VerboseTracesGoToStandardOutput)
{
    Item a(1);
    List<Item> list, silent;
    // Tracing is set per list, and the item's own root functions follow the setting of the list
    // they are asked about.
    list.verbose = 1;
    testing::internal::CaptureStdout();
    list.addTail(&a);
    EXPECT_EQ(silent.getNodeOf(&a), nullptr);
    EXPECT_EQ(list.getNodeOf(&a) != nullptr, true);
    list.removeItem(&a);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("List::addTail Node added\n"), std::string::npos);
    EXPECT_NE(out.find("deleting "), std::string::npos);
    EXPECT_NE(out.find("MyNode::deleteRoot Head of root list removed\n"), std::string::npos);
    EXPECT_NE(out.find("List::deleteNode Last Node removed\n"), std::string::npos);
    // The silent list did not report that it lacks the item.
    EXPECT_EQ(out.find("not a member"), std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_EQ(list.getNodeOf(&a), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MyNode::getRoot Current item is not a member of given list\n");
}

TEST(ListTest, DeleteRootCodes)
{
    Item a(1);
    List<Item> l1, l2;
    // 10 means the item is in no list, and comes before the node is looked at; 11 is a null node
    // for an item that has entries. List and node must match the same entry, or nothing is
    // removed.
    EXPECT_EQ(a.deleteRoot(&l1, nullptr), 10);
    ListNode<Item>* n1 = l1.addTail(&a);
    ListNode<Item>* n2 = l2.addTail(&a);
    EXPECT_EQ(a.deleteRoot(&l1, nullptr), 11);
    EXPECT_EQ(a.deleteRoot(&l1, n2), 14); // right node, wrong list
    EXPECT_EQ(l1.getNodeOf(&a), n1);
    EXPECT_EQ(l2.getNodeOf(&a), n2);
}

TEST(ListTest, PrintDumpsEveryItem)
{
    Item a(7), b(8);
    List<Item> list;
    list.addTail(&a);
    list.addTail(&b);
    testing::internal::CaptureStdout();
    list.print();
    list.printItem(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "\nContents of list are as follows: \nlength: 2\nItem 1  item 7\nItem 2  item 8\nitem 8\n");
}

TEST(ListTest, CopyOfAnItemIsInNoList)
{
    Item a(1);
    List<Item> list;
    list.addTail(&a);
    // The implicit copy constructor copies value but must leave the root chain empty; a shared
    // chain would let the copy's destructor act on the original's memberships.
    Item copy(a);
    EXPECT_EQ(copy.roots, nullptr);
    EXPECT_EQ(list.getNodeOf(&copy), nullptr);
    EXPECT_EQ(list.count, 1);
}

namespace {

// A node source that counts its rooms and marks what it gives out, so a
// node freed to the heap instead (or twice) shows.
class CountingNodeSource : public ListNodeSource {
public:
    void* takeNode(std::size_t size) noexcept override
    {
        // Lets a test make the source run dry at will; null is the only way to report it, as the
        // function may not throw.
        if (refuse)
            return nullptr;
        void* room = ::operator new(size, std::nothrow);
        if (room)
            out.push_back(room);
        return room;
    }
    void giveNode(void* room) noexcept override
    {
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i] == room) {
                out.erase(out.begin() + static_cast<long>(i));
                ::operator delete(room);
                return;
            }
        // A room not on record is counted and left alone, since freeing an unknown or already
        // freed address would be undefined.
        ++strangers;
    }
    std::vector<void*> out;
    int strangers = 0;
    bool refuse = false;
};

} // namespace

TEST(ListTest, NodesFromASourceBehaveAsHeapNodes)
{
    // The same operations on a heap list and on a list whose nodes come from
    // a source: same order, same answers, every room given back.
    CountingNodeSource source;
    {
        List<Item> heap, pooled;
        // Declared after the lists, so the items are destroyed before them.
        Item items[6] = { Item(1), Item(2), Item(3), Item(4), Item(5), Item(6) };
        ASSERT_TRUE(pooled.setNodeSource(&source));
        EXPECT_EQ(pooled.getNodeSource(), &source);
        for (List<Item>* list : { &heap, &pooled }) {
            for (int i = 0; i < 4; ++i)
                list->addTail(&items[i]);
            list->addHead(&items[4]);
            list->insertBefore(list->getNode(3), &items[5]);
            // Order so far is 5, 1, 6, 2, 3, 4; moving the second node three on gives 5, 6, 2, 3,
            // 1, 4. The two removals then take 4 and 1 off the tail.
            list->moveNode(list->getNode(2), 3);
            EXPECT_EQ(list->removeItem(&items[3]), 6);
            EXPECT_EQ(list->deleteNode(list->tail), 6);
            expectConsistent(*list);
        }
        EXPECT_EQ(values(pooled), values(heap));
        EXPECT_EQ(values(pooled), (std::vector<int> { 5, 6, 2, 3 }));
        EXPECT_EQ(source.out.size(), static_cast<std::size_t>(pooled.count));
        // A source is set only while the list is empty.
        EXPECT_FALSE(pooled.setNodeSource(nullptr));
        EXPECT_EQ(pooled.getNodeSource(), &source);
        // Gives back the rooms but keeps the source, as the additions below draw from it again.
        EXPECT_EQ(pooled.clear(), 0);
        EXPECT_TRUE(source.out.empty());
        for (Item& it : items)
            pooled.addTail(&it);
        EXPECT_EQ(source.out.size(), 6u);
    } // the items go first and leave the list through their root chains
    EXPECT_TRUE(source.out.empty());
    EXPECT_EQ(source.strangers, 0);
}

TEST(ListTest, ASourceWithoutRoomAddsNothing)
{
    CountingNodeSource source;
    source.refuse = true;
    Item a(1);
    List<Item> list;
    ASSERT_TRUE(list.setNodeSource(&source));
    EXPECT_EQ(list.addTail(&a), nullptr);
    EXPECT_EQ(list.addHead(&a), nullptr);
    EXPECT_EQ(list.count, 0);
    // A refused node must leave no root entry either, or the item would claim a list that does not
    // hold it.
    EXPECT_EQ(a.roots, nullptr);
    source.refuse = false;
    ASSERT_NE(list.addTail(&a), nullptr);
    EXPECT_EQ(source.out.size(), 1u);
}
