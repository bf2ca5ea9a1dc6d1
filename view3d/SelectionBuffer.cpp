/*
 * Allocates the entry arrays without throwing: a failed allocation leaves a null pointer and a
 * count of 0, which users must check.
 */
#include "view3d/SelectionBuffer.h"

#include <new>

SelectionBuffer* largeSelectionBuffer = nullptr;

bool ResizableSelectionBuffer::resize(int count)
{
    // Releasing first keeps old and new storage from existing together and leaves the count at 0
    // on both failing paths.
    release();
    if (count <= 0)
        return false;
    storage.reset(new (std::nothrow) uint32_t[std::size_t(count)]);
    if (!storage)
        return false;
    entryCount = count;
    return true;
}

void ResizableSelectionBuffer::release()
{
    storage.reset();
    entryCount = 0;
}

SelectionBuffer::SelectionBuffer()
    : primary(new (std::nothrow) uint32_t[std::size_t(primaryEntries)])
{
    if (primary)
        primaryCapacity = primaryEntries;
}

void createLargeSelectionBuffer()
{
    if (!largeSelectionBuffer)
        largeSelectionBuffer = new SelectionBuffer;
}

void deleteLargeSelectionBuffer()
{
    delete largeSelectionBuffer;
    largeSelectionBuffer = nullptr;
}
