#include "fitting/MeshCostQueue.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t arity = 4;
}

MeshCostQueue::MeshCostQueue(std::uint32_t orderLimit, std::size_t frontSize)
    : orderLimit_(orderLimit < 2 ? 2 : orderLimit)
    , frontSize_(frontSize < 1 ? 1 : frontSize)
{
}

std::uint64_t MeshCostQueue::makeKey(float cost, std::uint32_t order)
{
    // Both zeros are one cost: they tie, and the order of queueing decides.
    if (cost == 0.0f)
        cost = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &cost, sizeof bits);
    // Negative floats order backwards by their bits: flip them all; positive
    // ones only need to come above every negative one.
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return (std::uint64_t(bits) << 32) | order;
}

float MeshCostQueue::costOf(std::uint64_t key)
{
    std::uint32_t bits = std::uint32_t(key >> 32);
    bits = (bits & 0x80000000u) ? (bits & ~0x80000000u) : ~bits;
    float cost;
    std::memcpy(&cost, &bits, sizeof cost);
    return cost;
}

// ---- the heap ----

void MeshCostQueue::siftUp(std::size_t at)
{
    const Node n = nodes_[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / arity;
        if (nodes_[parent].key <= n.key)
            break;
        place(at, nodes_[parent]);
        at = parent;
    }
    place(at, n);
}

std::size_t MeshCostQueue::cheapestChild(std::size_t first, std::size_t count) const
{
    if (first + arity > count) {
        std::size_t child = first;
        for (std::size_t c = first + 1; c < count; ++c)
            if (nodes_[c].key < nodes_[child].key)
                child = c;
        return child;
    }
    // A full group: the grandchildren's four lines, which follow one
    // another, are asked for while this one is compared (a prefetch past
    // the end does no harm).
    const Node* const grandchildren = nodes_ + arity * first + 1;
    for (std::size_t line = 0; line < arity; ++line)
        __builtin_prefetch(grandchildren + arity * line);
    const std::size_t a = nodes_[first + 1].key < nodes_[first].key ? first + 1 : first;
    const std::size_t b = nodes_[first + 3].key < nodes_[first + 2].key ? first + 3 : first + 2;
    return nodes_[b].key < nodes_[a].key ? b : a;
}

void MeshCostQueue::siftDown(std::size_t at)
{
    const std::size_t count = size_;
    const Node n = nodes_[at];
    for (;;) {
        const std::size_t first = arity * at + 1;
        if (first >= count)
            break;
        const std::size_t child = cheapestChild(first, count);
        if (n.key <= nodes_[child].key)
            break;
        place(at, nodes_[child]);
        at = child;
    }
    place(at, n);
}

void MeshCostQueue::heapify()
{
    for (std::size_t at = size_ / arity + 1; at-- > 0;)
        if (arity * at + 1 < size_)
            siftDown(at);
}

void MeshCostQueue::eraseAt(std::size_t at)
{
    const std::uint32_t ref = nodes_[at].ref;
    slots_[nodes_[at].slot].position = none;
    freeRefs_.push_back(ref);
    const std::size_t last = --size_;
    if (at == last)
        return;
    const Node moved = nodes_[last];
    if (at == 0) {
        // The front leaves: the node from the end, one of the dearest,
        // would sink nearly to the bottom again. The hole goes down the
        // cheaper children instead, without comparing each level with it,
        // and the node rises from the bottom (mostly not at all).
        std::size_t hole = 0;
        for (;;) {
            const std::size_t first = arity * hole + 1;
            if (first >= last)
                break;
            const std::size_t child = cheapestChild(first, last);
            place(hole, nodes_[child]);
            hole = child;
        }
        place(hole, moved);
        siftUp(hole);
    } else {
        place(at, moved);
        // The node moved in from the end may belong above or below.
        if (moved.key < nodes_[(at - 1) / arity].key)
            siftUp(at);
        else
            siftDown(at);
    }
    // The next front's position is written when it leaves in turn: asked
    // for now, it arrives while the caller works on that edge.
    if (at == 0)
        __builtin_prefetch(&slots_[nodes_[0].slot].position, 1);
}

void MeshCostQueue::growNodes(std::size_t count)
{
    if (count <= capacity_)
        return;
    const std::size_t capacity = std::max(count, 2 * capacity_ + 16);
    // Three nodes of slack to put the first child group on a line boundary.
    MeshTable<Node> storage(capacity + 3);
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(storage.data());
    const std::size_t skip = ((48 + 64 - base % 64) % 64) / sizeof(Node);
    Node* nodes = storage.data() + skip;
    std::copy(nodes_, nodes_ + size_, nodes);
    storage_.swap(storage);
    nodes_ = nodes;
    capacity_ = capacity;
}

void MeshCostQueue::pushHeap(std::uint64_t key, std::uint32_t slot)
{
    growNodes(size_ + 1);
    const std::uint32_t ref = takeRef(slot);
    place(size_, Node { key, ref, slot });
    siftUp(size_++);
}

// ---- the dearer entries ----

void MeshCostQueue::pushRest(std::uint64_t key, std::uint32_t slot)
{
    slots_[slot].key = key;
    slots_[slot].position = restBit;
    ++restCount_;
}

void MeshCostQueue::eraseRest(std::uint32_t slot)
{
    slots_[slot].key = ~std::uint64_t(0);
    slots_[slot].position = none;
    --restCount_;
}

template <class KeyOf>
std::uint64_t MeshCostQueue::sampleThreshold(std::size_t count, std::size_t entries, std::size_t rank, KeyOf keyOf)
{
    // Evenly spaced keys: their places have nothing to do with cost, and a
    // threshold a little off only makes the heap a little larger or smaller.
    // Keys are unique, so the sampled keys below the chosen one come in too:
    // at least one entry always does.
    const std::size_t samples = std::min<std::size_t>(count, 4096);
    sample_.clear();
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint64_t key = keyOf(i * count / samples);
        if (key != ~std::uint64_t(0))
            sample_.push_back(key);
    }
    if (sample_.size() < 2)
        return ~std::uint64_t(0);
    const std::size_t r = std::clamp<std::size_t>(rank * sample_.size() / entries, 1, sample_.size() - 1);
    std::nth_element(sample_.begin(), sample_.begin() + std::ptrdiff_t(r), sample_.end());
    return sample_[r];
}

void MeshCostQueue::refill()
{
    const std::size_t slotCount = slots_.size();
    threshold_ = restCount_ <= frontSize_
        ? ~std::uint64_t(0)
        : sampleThreshold(slotCount, restCount_, frontSize_, [this](std::size_t i) { return slots_[i].key; });
    // Edge slots without a dearer entry hold the greatest key, which no
    // threshold passes.
    // Few keys pass: blocks without one are passed at a single branch.
    const SlotRecord* keys = slots_.data();
    const std::uint64_t threshold = threshold_;
    constexpr std::size_t block = 16;
    for (std::size_t first = 0; first < slotCount; first += block) {
        const std::size_t stop = std::min(first + block, slotCount);
        bool any = false;
        for (std::size_t slot = first; slot < stop; ++slot)
            any |= keys[slot].key < threshold;
        if (!any)
            continue;
        for (std::size_t slot = first; slot < stop; ++slot) {
            const std::uint64_t key = keys[slot].key;
            if (key >= threshold)
                continue;
            eraseRest(std::uint32_t(slot));
            growNodes(size_ + 1);
            const std::uint32_t ref = takeRef(std::uint32_t(slot));
            place(size_++, Node { key, ref, std::uint32_t(slot) });
        }
    }
    heapify();
}

void MeshCostQueue::split()
{
    // Only pushes and cheaper costs make the heap grow: its dearer part goes
    // back among the dearer ones.
    const Node* nodes = nodes_;
    threshold_ = sampleThreshold(size_, size_, frontSize_, [nodes](std::size_t i) { return nodes[i].key; });
    std::size_t kept = 0;
    for (std::size_t at = 0; at < size_; ++at) {
        const Node n = nodes_[at];
        if (n.key < threshold_) {
            place(kept++, n);
        } else {
            freeRefs_.push_back(n.ref);
            pushRest(n.key, n.slot);
        }
    }
    size_ = kept;
    heapify();
}

std::uint32_t MeshCostQueue::nextOrder()
{
    if (queued_ >= orderLimit_)
        renumber();
    return queued_++;
}

void MeshCostQueue::renumber()
{
    // New orders in queue order keep every comparison, so the heap stays
    // valid as it stands, and the threshold becomes the least key of the
    // dearer entries. The ghosts still waiting are renumbered with the
    // others; the fronts taken before do not matter to them any more.
    pruneGhosts(true);
    passes_.clear();
    const std::size_t count = size_ + restCount_ + ghosts_.size();
    std::vector<std::uint64_t*> byKey;
    byKey.reserve(count);
    for (std::size_t at = 0; at < size_; ++at)
        byKey.push_back(&nodes_[at].key);
    for (std::size_t slot = 0; slot < slots_.size(); ++slot)
        if (slots_[slot].position == restBit)
            byKey.push_back(&slots_[slot].key);
    for (Ghost& g : ghosts_)
        byKey.push_back(&g.key);
    std::sort(byKey.begin(), byKey.end(), [](const std::uint64_t* a, const std::uint64_t* b) { return *a < *b; });
    for (std::size_t rank = 0; rank < count; ++rank) {
        std::uint64_t& key = *byKey[rank];
        key = (key & ~std::uint64_t(0xFFFFFFFFu)) | rank;
    }
    threshold_ = ~std::uint64_t(0);
    for (const SlotRecord& r : slots_)
        threshold_ = std::min(threshold_, r.key);
    queued_ = std::uint32_t(count);
}

// ---- the queue ----

void MeshCostQueue::clear()
{
    storage_ = MeshTable<Node>();
    nodes_ = nullptr;
    size_ = capacity_ = 0;
    ghosts_.clear();
    pruneAt_ = 0;
    passes_.clear();
    passCount_ = 0;
    heapAt_.clear();
    freeRefs_.clear();
    slots_ = MeshTable<SlotRecord>();
    restCount_ = 0;
    threshold_ = ~std::uint64_t(0);
    queued_ = 0;
}

void MeshCostQueue::growPositions(std::size_t slotCount)
{
    if (slots_.empty())
        makeMeshTable(slots_, slotCount, SlotRecord { ~std::uint64_t(0), none, 0 });
    else if (slots_.size() < slotCount)
        slots_.resize(slotCount, SlotRecord { ~std::uint64_t(0), none, 0 });
}

void MeshCostQueue::reserve(std::size_t entries, std::size_t slotCount)
{
    // The heap stays small; the others are kept by slot.
    growNodes(std::min(entries, 4 * frontSize_ + 1));
    growPositions(slotCount);
}

std::size_t MeshCostQueue::size() const
{
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < ghosts_.size(); ++i)
        waiting += slots_[ghosts_[i].slot].position == (ghostBit | std::uint32_t(i)) && ghostWaits(std::uint32_t(i));
    return size_ + restCount_ + waiting;
}

void MeshCostQueue::insert(std::uint64_t key, std::uint32_t slot)
{
    if (key < threshold_) {
        pushHeap(key, slot);
        if (size_ > 4 * frontSize_)
            split();
    } else {
        pushRest(key, slot);
        if (size_ == 0)
            refill();
    }
}

MeshCostQueue::Handle MeshCostQueue::push(float cost, int slot)
{
    growPositions(std::size_t(slot) + 1);
    insert(makeKey(cost, nextOrder()), std::uint32_t(slot));
    return Handle(this, slot);
}

void MeshCostQueue::fill(float cost, int slot)
{
    growPositions(std::size_t(slot) + 1);
    const std::uint64_t key = makeKey(cost, nextOrder());
    // Among the dearer ones until fillDone, unless the heap is in use.
    if (size_ == 0 && threshold_ == ~std::uint64_t(0))
        pushRest(key, std::uint32_t(slot));
    else
        insert(key, std::uint32_t(slot));
}

void MeshCostQueue::fillDone()
{
    if (size_ == 0 && restCount_ > 0)
        refill();
}

void MeshCostQueue::remove(int slot)
{
    if (!holds(slot))
        return;
    const std::uint32_t p = slots_[std::size_t(slot)].position;
    if (p == restBit) {
        eraseRest(std::uint32_t(slot));
    } else if (p & ghostBit) {
        slots_[std::size_t(slot)].position = none;
    } else {
        eraseAt(heapAt_[p]);
        if (size_ == 0 && restCount_ > 0)
            refill();
    }
}

void MeshCostQueue::update(int slot, float cost)
{
    const std::uint64_t key = makeKey(cost, nextOrder());
    if (std::size_t(slot) >= slots_.size()) {
        growPositions(std::size_t(slot) + 1);
        insert(key, std::uint32_t(slot));
        return;
    }
    const std::uint32_t p = slots_[std::size_t(slot)].position;
    if (p == restBit) {
        if (key >= threshold_) {
            slots_[std::size_t(slot)].key = key;
            return;
        }
        eraseRest(std::uint32_t(slot));
        pushHeap(key, std::uint32_t(slot));
        if (size_ > 4 * frontSize_)
            split();
        return;
    }
    if (p & ghostBit) {
        // A retired entry back in play, or an edge whose entry has left
        // (none has both bits): queued anew.
        slots_[std::size_t(slot)].position = none;
        insert(key, std::uint32_t(slot));
        return;
    }
    const std::size_t at = heapAt_[p];
    Node& n = nodes_[at];
    if (key >= threshold_) {
        eraseAt(at);
        pushRest(key, std::uint32_t(slot));
        if (size_ == 0)
            refill();
        return;
    }
    const std::uint64_t old = n.key;
    n.key = key;
    if (key < old)
        siftUp(at);
    else
        siftDown(at);
}

void MeshCostQueue::retire(int slot)
{
    if (!holds(slot))
        return;
    const std::uint32_t p = slots_[std::size_t(slot)].position;
    std::uint64_t key;
    if (p == restBit) {
        key = slots_[std::size_t(slot)].key;
        eraseRest(std::uint32_t(slot));
    } else if (p & ghostBit) {
        return; // retired already
    } else {
        key = nodes_[heapAt_[p]].key;
        eraseAt(heapAt_[p]);
        if (size_ == 0 && restCount_ > 0)
            refill();
    }
    addGhost(key, std::uint32_t(slot));
}

void MeshCostQueue::passRetired()
{
    if (ghosts_.empty())
        return;
    if (size_ == 0) {
        // None in play: every retired entry has reached the front.
        pruneGhosts(false);
        return;
    }
    const std::uint64_t key = nodes_[0].key;
    while (!passes_.empty() && passes_.back().key <= key)
        passes_.pop_back();
    passes_.push_back(Pass { passCount_++, key });
}

// ---- the retired entries ----

bool MeshCostQueue::ghostWaits(std::uint32_t ghost) const
{
    const Ghost& g = ghosts_[ghost];
    const auto after = std::lower_bound(passes_.begin(), passes_.end(), g.since,
                                        [](const Pass& pass, std::uint64_t since) { return pass.number < since; });
    return after == passes_.end() || after->key < g.key;
}

void MeshCostQueue::addGhost(std::uint64_t key, std::uint32_t slot)
{
    if (ghosts_.size() >= pruneAt_)
        pruneGhosts(true);
    slots_[slot].position = ghostBit | std::uint32_t(ghosts_.size());
    ghosts_.push_back(Ghost { key, passCount_, slot });
}

void MeshCostQueue::pruneGhosts(bool keep)
{
    // The ghosts are in the order retired, so the first front taken after
    // each only moves on from one to the next.
    std::size_t kept = 0;
    auto after = passes_.begin();
    for (std::size_t i = 0; i < ghosts_.size(); ++i) {
        const Ghost g = ghosts_[i];
        if (slots_[g.slot].position != (ghostBit | std::uint32_t(i)))
            continue; // left, or back in play
        while (after != passes_.end() && after->number < g.since)
            ++after;
        if (!keep || (after != passes_.end() && after->key >= g.key)) {
            slots_[g.slot].position = none;
            continue;
        }
        slots_[g.slot].position = ghostBit | std::uint32_t(kept);
        ghosts_[kept++] = g;
    }
    ghosts_.resize(kept);
    if (kept == 0)
        passes_.clear();
    // Pruning again only once as many more have been retired keeps the
    // cost of the notes to a constant for each; and a prune reads the slot
    // record of every note, here and there in the table, so the notes may
    // grow to half a note per slot first.
    pruneAt_ = std::max<std::size_t>({4096, 2 * kept, slots_.size() / 2});
}
