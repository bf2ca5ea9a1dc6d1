#include "fitting/MeshCostQueue.h"

namespace {
constexpr std::size_t arity = 4;
}

// ---- the heap ----

void MeshCostQueue::Heap::clear()
{
    nodes.clear();
    position.clear();
}

void MeshCostQueue::Heap::siftUp(std::size_t at)
{
    const Node n = nodes[at];
    while (at > 0) {
        const std::size_t parent = (at - 1) / arity;
        if (!before(n, nodes[parent]))
            break;
        place(at, nodes[parent]);
        at = parent;
    }
    place(at, n);
}

void MeshCostQueue::Heap::siftDown(std::size_t at)
{
    const std::size_t count = nodes.size();
    const Node n = nodes[at];
    for (;;) {
        const std::size_t first = arity * at + 1;
        if (first >= count)
            break;
        const std::size_t last = first + arity < count ? first + arity : count;
        std::size_t child = first;
        for (std::size_t c = first + 1; c < last; ++c)
            if (before(nodes[c], nodes[child]))
                child = c;
        if (!before(nodes[child], n))
            break;
        place(at, nodes[child]);
        at = child;
    }
    place(at, n);
}

void MeshCostQueue::Heap::insert(const Node& n)
{
    nodes.push_back(n);
    siftUp(nodes.size() - 1);
}

void MeshCostQueue::Heap::erase(int slot)
{
    const std::size_t at = position[std::size_t(slot)];
    position[std::size_t(slot)] = none;
    const std::size_t last = nodes.size() - 1;
    if (at == last) {
        nodes.pop_back();
        return;
    }
    const Node moved = nodes[last];
    nodes.pop_back();
    place(at, moved);
    // The node moved in from the end may belong above or below.
    if (at > 0 && before(moved, nodes[(at - 1) / arity]))
        siftUp(at);
    else
        siftDown(at);
}

void MeshCostQueue::Heap::rekey(int slot, float cost, std::uint64_t order)
{
    const std::size_t at = position[std::size_t(slot)];
    const Node old = nodes[at];
    nodes[at].entry.first = cost;
    nodes[at].order = order;
    if (before(nodes[at], old))
        siftUp(at);
    else
        siftDown(at);
}

// ---- the queue ----

void MeshCostQueue::clear()
{
    live_.clear();
    retired_.clear();
    queued_ = 0;
}

void MeshCostQueue::growPositions(std::size_t slotCount)
{
    if (live_.position.size() < slotCount) {
        live_.position.resize(slotCount, Heap::none);
        retired_.position.resize(slotCount, Heap::none);
    }
}

void MeshCostQueue::reserve(std::size_t entries, std::size_t slotCount)
{
    live_.nodes.reserve(entries);
    growPositions(slotCount);
}

MeshCostQueue::Handle MeshCostQueue::push(float cost, int slot)
{
    growPositions(std::size_t(slot) + 1);
    live_.insert(Node { Entry(cost, slot), queued_++ });
    return Handle(this, slot);
}

void MeshCostQueue::remove(int slot)
{
    if (live_.holds(slot))
        live_.erase(slot);
    else
        retired_.erase(slot);
}

void MeshCostQueue::update(int slot, float cost)
{
    if (live_.holds(slot)) {
        live_.rekey(slot, cost, queued_++);
        return;
    }
    retired_.erase(slot);
    live_.insert(Node { Entry(cost, slot), queued_++ });
}

void MeshCostQueue::retire(int slot)
{
    if (!live_.holds(slot))
        return;
    const Node n = live_.nodes[live_.position[std::size_t(slot)]];
    live_.erase(slot);
    retired_.insert(n);
}

void MeshCostQueue::passRetired()
{
    while (!retired_.nodes.empty() && (live_.nodes.empty() || before(retired_.nodes.front(), live_.nodes.front())))
        retired_.erase(retired_.nodes.front().entry.second);
}
