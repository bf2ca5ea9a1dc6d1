#include "plans/DXFArena.h"

#include <cstdlib>
#include <mutex>
#include <vector>

struct DXFArena::Block {
    Block* previous;
    std::size_t size;
};

namespace {

// The block's header takes whole alignment units, so its rooms stay aligned.
constexpr std::size_t arenaHeaderSize()
{
    return (sizeof(void*) * 2 + DXFArena::Alignment - 1) & ~(DXFArena::Alignment - 1);
}

// The blocks of drawings that are gone, kept for the next read: a plan
// replaced by another then takes no fresh pages from the system, as it took
// none when its entities were single heap rooms that the heap kept.
class ArenaBlockShelf {
public:
    void* take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (blocks.empty())
            return nullptr;
        void* b = blocks.back();
        blocks.pop_back();
        return b;
    }
    // False when the shelf is full; the caller frees the block.
    bool keep(void* block)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (blocks.size() >= DXFArena::KeptBlocks)
            return false;
        try {
            blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

private:
    std::mutex mutex;
    std::vector<void*> blocks;
};

ArenaBlockShelf& arenaShelf()
{
    // Never destroyed: drawings held by static objects may go after it.
    static ArenaBlockShelf* shelf = new ArenaBlockShelf();
    return *shelf;
}

} // namespace

DXFArena::~DXFArena()
{
    while (blocks) {
        Block* b = blocks;
        blocks = b->previous;
        if (b->size != BlockSize || !arenaShelf().keep(b))
            std::free(b);
    }
}

void* DXFArena::allocateInNewBlock(std::size_t size) noexcept
{
    // A room larger than a quarter block gets a block of its own, and the
    // current block stays in use.
    const std::size_t header = arenaHeaderSize();
    const bool alone = size > BlockSize / 4;
    const std::size_t bytes = alone ? header + size : BlockSize;
    if (bytes < size)
        return nullptr;
    void* raw = alone ? nullptr : arenaShelf().take();
    if (!raw)
        raw = std::malloc(bytes);
    if (!raw)
        return nullptr;
    Block* b = static_cast<Block*>(raw);
    b->size = bytes;
    reserved += bytes;
    char* room = static_cast<char*>(raw) + header;
    if (alone) {
        if (blocks) {
            b->previous = blocks->previous;
            blocks->previous = b;
        } else {
            b->previous = nullptr;
            blocks = b;
        }
        return room;
    }
    b->previous = blocks;
    blocks = b;
    next = room + size;
    limit = static_cast<char*>(raw) + bytes;
    return room;
}
