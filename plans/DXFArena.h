#pragma once
// The store a drawing keeps its entities and their list nodes in: room
// handed out from large blocks and given back only all at once, when the
// drawing goes. A plan holds millions of small entities made in one read
// and destroyed together; one heap allocation (and one release) each would
// cost more than reading them.
//
// Entities go in with `new (arena) DXFLine(...)` (see DXFEntity); lists of
// entities take their nodes from it through List::setNodeSource, and the
// vertices of a polyline copy through DXFArenaAllocator. Destroying
// an entity or a node runs its destructor as before; its room stays taken
// until the arena goes. GUI thread only, as the drawing.

#include "math/List.h"

#include <cstddef>
#include <new>

class DXFArena final : public ListNodeSource {
public:
    // Every room is aligned for a pointer, as entities and nodes need (their
    // classes check it); finer than the heap's, so that no room is padded.
    static constexpr std::size_t Alignment = alignof(void*);
    // Rooms come from blocks of this size; a room larger than a quarter of
    // one gets a block of its own. The blocks of arenas that are gone are
    // kept for later arenas, up to KeptBlocks of them (process-wide).
    static constexpr std::size_t BlockSize = 1024 * 1024;
    static constexpr std::size_t KeptBlocks = 256;

    DXFArena() = default;
    ~DXFArena();
    DXFArena(const DXFArena&) = delete;
    DXFArena& operator=(const DXFArena&) = delete;

    // Room for size bytes, null when memory runs out.
    void* allocate(std::size_t size) noexcept
    {
        const std::size_t rounded = (size + Alignment - 1) & ~(Alignment - 1);
        if (rounded < size)
            return nullptr;
        size = rounded;
        if (size <= static_cast<std::size_t>(limit - next)) {
            void* room = next;
            next += size;
            return room;
        }
        return allocateInNewBlock(size);
    }

    void* takeNode(std::size_t size) noexcept override { return allocate(size); }
    void giveNode(void*) noexcept override { }

    // Bytes held in blocks (for tests and diagnostics).
    std::size_t reservedBytes() const { return reserved; }

private:
    void* allocateInNewBlock(std::size_t size) noexcept;

    struct Block;
    Block* blocks = nullptr;
    char* next = nullptr;
    char* limit = nullptr;
    std::size_t reserved = 0;
};

// A standard allocator over an arena, or over the heap when it has none. A
// container copied by construction takes the heap, so that no copy depends
// on an arena it does not know; assignment keeps the target's allocator.
template <class T> class DXFArenaAllocator {
public:
    static_assert(alignof(T) <= DXFArena::Alignment, "the arena aligns for a pointer");
    using value_type = T;

    DXFArenaAllocator() noexcept = default;
    explicit DXFArenaAllocator(DXFArena* arena) noexcept
        : store(arena)
    {
    }
    template <class U>
    DXFArenaAllocator(const DXFArenaAllocator<U>& other) noexcept
        : store(other.arena())
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (!store)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        void* room = store->allocate(n * sizeof(T));
        if (!room)
            throw std::bad_alloc();
        return static_cast<T*>(room);
    }
    void deallocate(T* p, std::size_t) noexcept
    {
        if (!store)
            ::operator delete(p);
    }
    DXFArenaAllocator select_on_container_copy_construction() const { return DXFArenaAllocator(); }

    DXFArena* arena() const noexcept { return store; }
    friend bool operator==(const DXFArenaAllocator& a, const DXFArenaAllocator& b) { return a.store == b.store; }
    friend bool operator!=(const DXFArenaAllocator& a, const DXFArenaAllocator& b) { return a.store != b.store; }

private:
    DXFArena* store = nullptr;
};
