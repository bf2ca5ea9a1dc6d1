#include "fitting/MeshCostQueue.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t arity = 4;
}

MeshCostQueue::MeshCostQueue(std::uint32_t orderLimit)
    : orderLimit_(orderLimit < 2 ? 2 : orderLimit)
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

void MeshCostQueue::siftDown(std::size_t at)
{
    const std::size_t count = size_;
    const Node n = nodes_[at];
    for (;;) {
        const std::size_t first = arity * at + 1;
        if (first >= count)
            break;
        std::size_t child = first;
        if (first + arity <= count) {
            // A full group: the grandchildren's lines are asked for while
            // this one is compared.
            for (std::size_t c = 0; c < arity; ++c)
                if (arity * (first + c) + 1 < count)
                    __builtin_prefetch(&nodes_[arity * (first + c) + 1]);
            const std::size_t a = nodes_[first + 1].key < nodes_[first].key ? first + 1 : first;
            const std::size_t b = nodes_[first + 3].key < nodes_[first + 2].key ? first + 3 : first + 2;
            child = nodes_[b].key < nodes_[a].key ? b : a;
        } else {
            for (std::size_t c = first + 1; c < count; ++c)
                if (nodes_[c].key < nodes_[child].key)
                    child = c;
        }
        if (n.key <= nodes_[child].key)
            break;
        place(at, nodes_[child]);
        at = child;
    }
    place(at, n);
}

void MeshCostQueue::eraseAt(std::size_t at)
{
    if (nodes_[at].slot & retiredBit)
        --retiredCount_;
    position_[nodes_[at].slot & ~retiredBit] = none;
    const std::size_t last = --size_;
    if (at == last)
        return;
    const Node moved = nodes_[last];
    place(at, moved);
    // The node moved in from the end may belong above or below.
    if (at > 0 && moved.key < nodes_[(at - 1) / arity].key)
        siftUp(at);
    else
        siftDown(at);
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

std::uint32_t MeshCostQueue::nextOrder()
{
    if (queued_ >= orderLimit_)
        renumber();
    return queued_++;
}

void MeshCostQueue::renumber()
{
    // New orders in queue order keep every comparison, so the heap stays
    // valid as it stands.
    std::vector<std::uint32_t> byKey(size_);
    for (std::size_t i = 0; i < size_; ++i)
        byKey[i] = std::uint32_t(i);
    std::sort(byKey.begin(), byKey.end(),
              [this](std::uint32_t a, std::uint32_t b) { return nodes_[a].key < nodes_[b].key; });
    for (std::size_t rank = 0; rank < size_; ++rank) {
        std::uint64_t& key = nodes_[byKey[rank]].key;
        key = (key & ~std::uint64_t(0xFFFFFFFFu)) | rank;
    }
    queued_ = std::uint32_t(size_);
}

// ---- the queue ----

void MeshCostQueue::clear()
{
    storage_ = MeshTable<Node>();
    nodes_ = nullptr;
    size_ = capacity_ = retiredCount_ = 0;
    position_.clear();
    queued_ = 0;
}

void MeshCostQueue::growPositions(std::size_t slotCount)
{
    if (position_.size() < slotCount)
        position_.resize(slotCount, none);
}

void MeshCostQueue::reserve(std::size_t entries, std::size_t slotCount)
{
    growNodes(entries);
    growPositions(slotCount);
}

MeshCostQueue::Handle MeshCostQueue::push(float cost, int slot)
{
    growPositions(std::size_t(slot) + 1);
    growNodes(size_ + 1);
    const std::uint64_t key = makeKey(cost, nextOrder());
    nodes_[size_] = Node { key, std::uint32_t(slot) };
    siftUp(size_++);
    return Handle(this, slot);
}

void MeshCostQueue::remove(int slot)
{
    eraseAt(position_[std::size_t(slot)]);
}

void MeshCostQueue::update(int slot, float cost)
{
    const std::uint32_t order = nextOrder();
    const std::size_t at = position_[std::size_t(slot)];
    Node& n = nodes_[at];
    if (n.slot & retiredBit) {
        n.slot &= ~retiredBit;
        --retiredCount_;
    }
    const std::uint64_t old = n.key;
    n.key = makeKey(cost, order);
    if (n.key < old)
        siftUp(at);
    else
        siftDown(at);
}

void MeshCostQueue::retire(int slot)
{
    if (!holds(slot))
        return;
    Node& n = nodes_[position_[std::size_t(slot)]];
    if (!(n.slot & retiredBit)) {
        n.slot |= retiredBit;
        ++retiredCount_;
    }
}

void MeshCostQueue::passRetired()
{
    while (retiredCount_ > 0 && (nodes_[0].slot & retiredBit))
        eraseAt(0);
}
