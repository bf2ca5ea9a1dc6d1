#pragma once
// The queue of edges waiting to be collapsed, cheapest first, with the heap
// position of every queued edge kept by edge slot, so that an edge is found,
// re-costed or taken out in logarithmic time without searching and without
// an allocation per entry. Among equal costs the entry queued first comes
// first, as a stable ordered queue would give.
//
// An edge that leaves the mesh keeps its entry until the entry reaches the
// front, and counts in the queue's size until then. Such an entry is only
// flagged ("retired") where it stands: it is passed, and leaves the count,
// at the moment it reaches the front.

#include "fitting/MeshTableAllocator.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class MeshCostQueue {
public:
    // An entry: the cost and the edge slot.
    using Entry = std::pair<float, int>;

    // Orders are renumbered, in queue order, when the count of entries ever
    // queued reaches orderLimit (at most 2^32 - 1).
    explicit MeshCostQueue(std::uint32_t orderLimit = ~std::uint32_t(0));
    MeshCostQueue(const MeshCostQueue&) = delete;
    MeshCostQueue& operator=(const MeshCostQueue&) = delete;

private:
    // One key orders a node: the cost, mapped to an unsigned number in the
    // same order, above the order of queueing. A sift then compares single
    // integers.
    struct alignas(16) Node {
        std::uint64_t key;
        std::uint32_t slot; // edge slot; the top bit flags a retired entry
    };
    static constexpr std::uint32_t retiredBit = 0x80000000u;
    static constexpr std::uint32_t none = ~std::uint32_t(0);

    static std::uint64_t makeKey(float cost, std::uint32_t order);
    static float costOf(std::uint64_t key);

    // A proxy for an entry that is not stored as such.
    struct EntryRef {
        Entry entry;
        const Entry* operator->() const { return &entry; }
    };
    Entry entryAt(std::size_t at) const
    {
        return Entry(costOf(nodes_[at].key), int(nodes_[at].slot & ~retiredBit));
    }

public:
    // Names the queued entry of one edge; valid while the edge is queued.
    class Handle {
    public:
        Handle() = default;
        Handle(const MeshCostQueue* queue, int slot)
            : queue_(queue)
            , slot_(slot)
        {
        }
        EntryRef operator->() const { return EntryRef { **this }; }
        Entry operator*() const { return queue_->entryAt(queue_->position_[std::size_t(slot_)]); }

    private:
        const MeshCostQueue* queue_ = nullptr;
        int slot_ = 0;
    };

    // Walks the entries of the edges in play in heap order: the first (after
    // passRetired) is the cheapest, the rest in no particular order.
    class Iterator {
    public:
        Iterator(const MeshCostQueue* queue, std::size_t at)
            : queue_(queue)
            , at_(at)
        {
            skipRetired();
        }
        Entry operator*() const { return queue_->entryAt(at_); }
        EntryRef operator->() const { return EntryRef { **this }; }
        Iterator& operator++()
        {
            ++at_;
            skipRetired();
            return *this;
        }
        bool operator==(const Iterator& o) const { return at_ == o.at_; }
        bool operator!=(const Iterator& o) const { return at_ != o.at_; }

    private:
        void skipRetired()
        {
            while (at_ < queue_->size_ && (queue_->nodes_[at_].slot & retiredBit))
                ++at_;
        }
        const MeshCostQueue* queue_;
        std::size_t at_;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size_); }
    // Every entry, retired ones that have not reached the front included.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // No entry of an edge in play (retired ones may be left).
    bool noneInPlay() const { return size_ == retiredCount_; }
    // The cheapest edge in play, once passRetired has run; there must be one.
    int front() const { return int(nodes_[0].slot); }
    void clear();
    // Room for the entries and for edge slots below slotCount.
    void reserve(std::size_t entries, std::size_t slotCount);

    // Queues edge slot with cost; the slot must not be queued.
    Handle push(float cost, int slot);
    // Takes the edge's entry out, retired or not; the slot must be queued.
    void remove(int slot);
    // Gives a queued edge a new cost. The entry then counts as queued now,
    // behind entries of equal cost: the same as taking it out and queueing
    // it again. A retired entry is back in play.
    void update(int slot, float cost);
    // The edge has left the mesh: its entry stays, out of play, until it
    // reaches the front.
    void retire(int slot);
    // Takes out the retired entries that come before the cheapest entry in
    // play, or all of them when none is left in play: the entries a
    // cheapest-first walk over the queue would meet and drop now.
    void passRetired();
    // Hints that the entry of slot will be worked on soon: first the
    // position (prefetchPosition), some time later the node it names
    // (prefetchEntry). Changes nothing.
    void prefetchPosition(int slot) const
    {
        if (std::size_t(slot) < position_.size())
            __builtin_prefetch(&position_[std::size_t(slot)]);
    }
    void prefetchEntry(int slot) const
    {
        if (std::size_t(slot) < position_.size() && position_[std::size_t(slot)] < size_)
            __builtin_prefetch(&nodes_[position_[std::size_t(slot)]]);
    }
    bool holds(int slot) const
    {
        return std::size_t(slot) < position_.size() && position_[std::size_t(slot)] != none;
    }

private:
    void growPositions(std::size_t slotCount);
    void growNodes(std::size_t count);
    std::uint32_t nextOrder();
    void renumber();
    void place(std::size_t at, const Node& n)
    {
        nodes_[at] = n;
        position_[n.slot & ~retiredBit] = std::uint32_t(at);
    }
    void siftUp(std::size_t at);
    void siftDown(std::size_t at);
    void eraseAt(std::size_t at);

    // A four-way heap in one flat array, laid out so that the four children
    // of a node fill one cache line: nodes_ points three nodes past a line
    // boundary of storage_.
    MeshTable<Node> storage_;
    Node* nodes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t retiredCount_ = 0;
    MeshTable<std::uint32_t> position_; // heap index by edge slot, or none
    std::uint32_t queued_ = 0;
    std::uint32_t orderLimit_;
};
