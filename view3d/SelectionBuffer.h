#pragma once
// Storage for the hit records of the GL selection passes. One process-wide
// record, largeSelectionBuffer, is made at program start: a primary buffer
// of 10,485,760 entries (40 MiB) for the passes over whole scans, and a
// secondary buffer that a pass resizes when the primary one overflowed.

#include <cstdint>
#include <memory>

class ResizableSelectionBuffer {
public:
    // Frees any previous storage and allocates count entries; false (and no
    // storage) when memory runs out or count is not positive.
    bool resize(int count);
    // Frees the storage; the count becomes 0.
    void release();

    uint32_t* entries() { return storage.get(); }
    int count() const { return entryCount; }

private:
    std::unique_ptr<uint32_t[]> storage;
    int entryCount = 0;
};

class SelectionBuffer {
public:
    static constexpr int primaryEntries = 10485760;

    // Allocates the primary buffer; its capacity is 0 when memory ran out.
    SelectionBuffer();

    uint32_t* entries() { return primary.get(); }
    int capacity() const { return primaryCapacity; }
    ResizableSelectionBuffer secondary;

private:
    std::unique_ptr<uint32_t[]> primary;
    int primaryCapacity = 0;
};

// Null until createLargeSelectionBuffer runs at start-up.
extern SelectionBuffer* largeSelectionBuffer;
void createLargeSelectionBuffer();
void deleteLargeSelectionBuffer();
