#pragma once
// The queue of edges waiting to be collapsed, cheapest first, with the heap
// position of every queued edge kept by edge slot, so that an edge is found,
// re-costed or taken out in logarithmic time without searching and without
// an allocation per entry. Among equal costs the entry queued first comes
// first, as a stable ordered queue would give.
//
// An edge that leaves the mesh keeps its entry until the entry reaches the
// front, and counts in the queue's size until then. Such entries are kept
// apart ("retired") so that the edges in play are not sifted past them:
// a retired entry is passed, and leaves the count, at the moment it would
// have reached the front.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class MeshCostQueue {
public:
    // An entry: the cost and the edge slot.
    using Entry = std::pair<float, int>;

private:
    struct Node {
        Entry entry;
        std::uint64_t order; // when the entry was queued
    };

    // A four-way heap in one flat array (half the depth of a binary one, and
    // the four children of a node in one cache line), with positions by slot.
    class Heap {
    public:
        std::vector<Node> nodes;
        std::vector<std::uint32_t> position; // heap index by edge slot, or none

        static constexpr std::uint32_t none = ~std::uint32_t(0);

        bool holds(int slot) const
        {
            return std::size_t(slot) < position.size() && position[std::size_t(slot)] != none;
        }
        void clear();
        void insert(const Node& n);
        void erase(int slot);
        // The node of slot gets a new key and moves to its place.
        void rekey(int slot, float cost, std::uint64_t order);

    private:
        void place(std::size_t at, const Node& n)
        {
            nodes[at] = n;
            position[std::size_t(n.entry.second)] = std::uint32_t(at);
        }
        void siftUp(std::size_t at);
        void siftDown(std::size_t at);
    };

    static bool before(const Node& a, const Node& b)
    {
        return a.entry.first < b.entry.first || (!(b.entry.first < a.entry.first) && a.order < b.order);
    }

public:
    // Names the queued entry of one edge; valid while the edge is queued and
    // in play.
    class Handle {
    public:
        Handle() = default;
        Handle(const MeshCostQueue* queue, int slot)
            : queue_(queue)
            , slot_(slot)
        {
        }
        const Entry* operator->() const
        {
            return &queue_->live_.nodes[queue_->live_.position[std::size_t(slot_)]].entry;
        }
        const Entry& operator*() const { return *operator->(); }

    private:
        const MeshCostQueue* queue_ = nullptr;
        int slot_ = 0;
    };

    // Walks the entries of the edges in play in heap order: the first is the
    // cheapest, the rest in no particular order.
    class Iterator {
    public:
        explicit Iterator(const Node* at)
            : at_(at)
        {
        }
        const Entry& operator*() const { return at_->entry; }
        const Entry* operator->() const { return &at_->entry; }
        Iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& o) const { return at_ == o.at_; }
        bool operator!=(const Iterator& o) const { return at_ != o.at_; }

    private:
        const Node* at_;
    };

    Iterator begin() const { return Iterator(live_.nodes.data()); }
    Iterator end() const { return Iterator(live_.nodes.data() + live_.nodes.size()); }
    // Every entry, retired ones that have not reached the front included.
    std::size_t size() const { return live_.nodes.size() + retired_.nodes.size(); }
    bool empty() const { return size() == 0; }
    // No entry of an edge in play (retired ones may be left).
    bool noneInPlay() const { return live_.nodes.empty(); }
    // The cheapest edge in play; there must be one.
    int front() const { return live_.nodes.front().entry.second; }
    void clear();
    // Room for the entries and for edge slots below slotCount.
    void reserve(std::size_t entries, std::size_t slotCount);

    // Queues edge slot with cost; the slot must not be queued.
    Handle push(float cost, int slot);
    // Takes the edge's entry out, retired or not; the slot must be queued.
    void remove(int slot);
    // Gives a queued edge a new cost. The entry then counts as queued now,
    // behind entries of equal cost: the same as taking it out and queueing
    // it again.
    void update(int slot, float cost);
    // The edge has left the mesh: its entry stays, out of play, until it
    // reaches the front.
    void retire(int slot);
    // Takes out the retired entries that come before the cheapest entry in
    // play, or all of them when none is left in play: the entries a
    // cheapest-first walk over the queue would meet and drop now.
    void passRetired();
    bool holds(int slot) const { return live_.holds(slot) || retired_.holds(slot); }

private:
    void growPositions(std::size_t slotCount);

    Heap live_;
    Heap retired_;
    std::uint64_t queued_ = 0;
};
