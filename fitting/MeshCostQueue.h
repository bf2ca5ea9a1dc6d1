#pragma once
// The queue of edges waiting to be collapsed, cheapest first, with the place
// of every queued edge kept by edge slot, so that an edge is found,
// re-costed or taken out in logarithmic time without searching and without
// an allocation per entry. Among equal costs the entry queued first comes
// first, as a stable ordered queue would give.
//
// An edge that leaves the mesh keeps its entry until the entry reaches the
// front, and counts in the queue's size until then ("retired"). A collapse
// retires about two entries, most of them far behind the front: passing
// each at the front would cost a full sift of the heap. So a retired entry
// leaves the heap (or the dearer ones) at once and is only noted with its
// key and the number of fronts taken so far; the fronts taken since are
// kept as their greatest keys from each one on, and whether a retired entry
// has reached the front is then a look-up among them, made only when the
// size or the entry itself is asked for.
//
// The queue is kept in two tiers split at a threshold key: a small heap of
// the entries below it, sized to stay in cache, and the keys of all the
// others kept by edge slot, in no order. A decimation re-costs far more
// entries than it ever takes, and a re-costed edge mostly gets dearer: its
// entry then stays among, or goes to, the dearer ones in constant time, and
// the heap's sifts touch only a megabyte or two. When the heap runs out, the
// cheapest of the others become the new heap. Keys are unique, so the
// entries leave in exactly the order one heap of all of them would give.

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
    // queued reaches orderLimit (at most 2^32 - 1). frontSize is the number
    // of entries the heap takes at a refill; the heap is split when it grows
    // to four times that.
    explicit MeshCostQueue(std::uint32_t orderLimit = ~std::uint32_t(0), std::size_t frontSize = 65536);
    MeshCostQueue(const MeshCostQueue&) = delete;
    MeshCostQueue& operator=(const MeshCostQueue&) = delete;

private:
    // One key orders a node: the cost, mapped to an unsigned number in the
    // same order, above the order of queueing. A sift then compares single
    // integers.
    struct alignas(16) Node {
        std::uint64_t key;
        std::uint32_t ref; // number of the heap entry
        std::uint32_t slot; // edge slot (in what would be padding)
    };
    static constexpr std::uint32_t none = ~std::uint32_t(0);
    // A position is the heap entry number; restBit alone: the entry is
    // among the dearer ones; ghostBit and a number: the entry is retired,
    // noted at that number of ghosts_.
    static constexpr std::uint32_t restBit = 0x80000000u;
    static constexpr std::uint32_t ghostBit = 0x40000000u;
    static constexpr std::uint64_t greatestKey = ~std::uint64_t(0);

    // A retired entry: its key, and how many fronts had been taken when it
    // was retired.
    struct Ghost {
        std::uint64_t key;
        std::uint64_t since;
        std::uint32_t slot;
    };
    // A front taken: its number and key (greatestKey when none was in play).
    struct Pass {
        std::uint64_t number;
        std::uint64_t key;
    };

    static std::uint64_t makeKey(float cost, std::uint32_t order);
    static float costOf(std::uint64_t key);

    // A proxy for an entry that is not stored as such.
    struct EntryRef {
        Entry entry;
        const Entry* operator->() const { return &entry; }
    };
    // Walked heap first, then by edge slot.
    std::size_t walkEnd() const { return size_ + slots_.size(); }
    bool inPlayAt(std::size_t at) const { return at < size_ || slots_[at - size_].position == restBit; }
    Entry entryAt(std::size_t at) const
    {
        if (at >= size_)
            return Entry(costOf(slots_[at - size_].key), int(at - size_));
        return Entry(costOf(nodes_[at].key), int(nodes_[at].slot));
    }
    Entry entryOf(int slot) const
    {
        const std::uint32_t p = slots_[std::size_t(slot)].position;
        if (p == restBit)
            return entryAt(size_ + std::size_t(slot));
        if (p & ghostBit)
            return Entry(costOf(ghosts_[p & ~ghostBit].key), slot);
        return entryAt(heapAt_[p]);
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
        Entry operator*() const { return queue_->entryOf(slot_); }

    private:
        const MeshCostQueue* queue_ = nullptr;
        int slot_ = 0;
    };

    // Walks the entries of the edges in play: the first (after passRetired)
    // is the cheapest, the rest in no particular order.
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
            const std::size_t end = queue_->walkEnd();
            while (at_ < end && !queue_->inPlayAt(at_))
                ++at_;
        }
        const MeshCostQueue* queue_;
        std::size_t at_;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, walkEnd()); }
    // Every entry, retired ones that have not reached the front included.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // No entry of an edge in play (retired ones may be left).
    bool noneInPlay() const { return size_ + restCount_ == 0; }
    // The cheapest edge in play, once passRetired has run; there must be one.
    int front() const { return int(nodes_[0].slot); }
    void clear();
    // Room for the entries and for edge slots below slotCount.
    void reserve(std::size_t entries, std::size_t slotCount);

    // Queues edge slot with cost; the slot must not be queued.
    Handle push(float cost, int slot);
    // Queues many entries at once, in the order given, to a queue holding
    // none: fill each, then fillDone before the queue is used. The entries
    // leave in the order pushing them would give, but the cheapest are
    // sorted out once, at the end, instead of the heap growing and being
    // split while the entries come.
    void fill(float cost, int slot);
    void fillDone();
    // Takes the edge's entry out, retired or not; a slot not queued is left
    // as it is.
    void remove(int slot);
    // Gives a queued edge a new cost. The entry then counts as queued now,
    // behind entries of equal cost: the same as taking it out and queueing
    // it again. A retired entry is back in play, and an edge whose entry
    // has left is queued anew.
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
        if (std::size_t(slot) < slots_.size())
            __builtin_prefetch(&slots_[std::size_t(slot)]);
    }
    void prefetchEntry(int slot) const
    {
        if (std::size_t(slot) >= slots_.size())
            return;
        const std::uint32_t p = slots_[std::size_t(slot)].position;
        if (!(p & restBit))
            __builtin_prefetch(&nodes_[heapAt_[p]]);
    }
    bool holds(int slot) const
    {
        if (std::size_t(slot) >= slots_.size())
            return false;
        const std::uint32_t p = slots_[std::size_t(slot)].position;
        return p != none && (p == restBit || !(p & ghostBit) || ghostWaits(p & ~ghostBit));
    }

private:
    // Whether the retired entry noted at ghost has not reached the front:
    // no front taken since it was retired came after it.
    bool ghostWaits(std::uint32_t ghost) const;
    void addGhost(std::uint64_t key, std::uint32_t slot);
    // Takes a ghost that is still waiting out of the notes' count.
    void dropGhost(std::uint32_t slot);
    // Forgets the ghosts that reached the front or left; when keep is false,
    // all of them (none is left in play: all have reached the front).
    void pruneGhosts(bool keep);
    // Queues key for slot, which holds no entry.
    void insert(std::uint64_t key, std::uint32_t slot);
    void growPositions(std::size_t slotCount);
    void growNodes(std::size_t count);
    std::uint32_t nextOrder();
    void renumber();
    void place(std::size_t at, const Node& n)
    {
        nodes_[at] = n;
        heapAt_[n.ref] = std::uint32_t(at);
    }
    // Gives slot, entering the heap, an entry number.
    std::uint32_t takeRef(std::uint32_t slot)
    {
        std::uint32_t ref;
        if (freeRefs_.empty()) {
            ref = std::uint32_t(heapAt_.size());
            heapAt_.push_back(0);
        } else {
            ref = freeRefs_.back();
            freeRefs_.pop_back();
        }
        slots_[slot].position = ref;
        return ref;
    }
    void siftUp(std::size_t at);
    void siftDown(std::size_t at);
    // The cheapest of the children from first on (arity of them, or up to
    // count, which is past first).
    std::size_t cheapestChild(std::size_t first, std::size_t count) const;
    void heapify();
    // Heap only: takes the node at out, keeping the order.
    void eraseAt(std::size_t at);
    // Takes the dearer entry of slot out.
    void eraseRest(std::uint32_t slot);
    void pushHeap(std::uint64_t key, std::uint32_t slot);
    void pushRest(std::uint64_t key, std::uint32_t slot);
    // Keeps the heap from emptying while dearer entries are left, and from
    // growing past its bound.
    void refill();
    void split();
    // A key with about rank of the entries' keys below it, from a sample of
    // keyOf(0 .. count - 1), of which entries are not the greatest key.
    template <class KeyOf>
    std::uint64_t sampleThreshold(std::size_t count, std::size_t entries, std::size_t rank, KeyOf keyOf);

    // A four-way heap in one flat array, laid out so that the four children
    // of a node fill one cache line: nodes_ points three nodes past a line
    // boundary of storage_.
    MeshTable<Node> storage_;
    Node* nodes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // By edge slot: the key of an entry not below threshold_ (the greatest
    // key for the others), and where the slot's entry is: a heap entry
    // number, restBit, ghostBit and a number, or none. Both in one record:
    // a re-cost of a dearer entry is one store in the line its position was
    // read from, and a refill is one pass over one array.
    struct SlotRecord {
        std::uint64_t key;
        std::uint32_t position;
        std::uint32_t spare;
    };
    MeshTable<SlotRecord> slots_;
    std::size_t restCount_ = 0;
    std::uint64_t threshold_ = ~std::uint64_t(0);
    std::vector<std::uint64_t> sample_;
    // The heap's entries are numbered while they are in it, and the sifts
    // keep the heap index by that number: a table as small as the heap. One
    // kept by edge slot would take a cache miss at every step of a sift.
    std::vector<std::uint32_t> heapAt_;
    std::vector<std::uint32_t> freeRefs_;
    // The retired entries in the order retired (some may have reached the
    // front or left since: those are forgotten when the notes are pruned).
    std::vector<Ghost> ghosts_;
    std::size_t pruneAt_ = 0;
    // The fronts taken while there were ghosts, each kept only while no later
    // one has a greater key: the keys fall from first to last, and the first
    // pass numbered at or after a ghost's since has the greatest key of all
    // the fronts taken since.
    std::vector<Pass> passes_;
    std::uint64_t passCount_ = 0;
    std::uint32_t queued_ = 0;
    std::uint32_t orderLimit_;
    std::size_t frontSize_;
};
