#pragma once
// Allocator of the mesh's element tables and of the cost queue. A collapse
// reads records scattered over a few hundred megabytes of tables; with small
// pages nearly every such read also misses the address translation, so the
// large tables come from huge pages where the system has them. Small ones are
// ordinary (suitably aligned) allocations.

#include "platform/LargeBuffer.h"

#include <cstddef>
#include <new>
#include <vector>

template <class T> class MeshTableAllocator
{
public:
    using value_type = T;

    MeshTableAllocator() = default;
    template <class U> MeshTableAllocator(const MeshTableAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < large)
            return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        // Large blocks start on a huge page, which suits any alignment.
        void* memory = orv::platform::allocateLarge(bytes);
        if (!memory)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < large)
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            orv::platform::freeLarge(p);
    }

    template <class U> bool operator==(const MeshTableAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const MeshTableAllocator<U>&) const noexcept { return false; }

private:
    // The size from which allocateLarge maps huge pages.
    static constexpr std::size_t large = std::size_t(4) << 20;
};

template <class T> using MeshTable = std::vector<T, MeshTableAllocator<T>>;

// Writes zeros over bytes of memory not yet touched, the worker threads each
// over its own part: the system clears every fresh page at its first touch,
// and for tables of many megabytes that clearing, done by one thread, takes
// longer than making the records.
void touchFreshMemory(void* memory, std::size_t bytes);

// Makes table count fresh records (copies of value, when given), their
// memory first touched by touchFreshMemory.
template <class T, class... Value> void makeMeshTable(MeshTable<T>& table, std::size_t count, const Value&... value)
{
    MeshTable<T>().swap(table);
    table.reserve(count);
    touchFreshMemory(table.data(), count * sizeof(T));
    table.resize(count, value...);
}
