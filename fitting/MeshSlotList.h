#pragma once
// A list of slot numbers that keeps up to inlineRoom of them inside the
// object and moves to the heap only beyond that. A vertex's edges and faces
// are usually six or so: kept inline, they come with the vertex record itself
// instead of from a second place in memory that a collapse would wait on.
//
// The iterators are plain pointers, so the standard algorithms work on it.
// Erasing and clearing keep the storage; inserting may reallocate, and
// assigning values that fit inside the object brings a spilled list back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

class MeshSlotList
{
public:
    static constexpr std::uint32_t inlineRoom = 8;

    MeshSlotList() = default;
    MeshSlotList(std::initializer_list<int> values) { assign(values.begin(), values.end()); }
    MeshSlotList(const MeshSlotList& o) { assign(o.begin(), o.end()); }
    MeshSlotList(MeshSlotList&& o) noexcept { take(o); }
    MeshSlotList& operator=(const MeshSlotList& o)
    {
        if (this != &o)
            assign(o.begin(), o.end());
        return *this;
    }
    MeshSlotList& operator=(MeshSlotList&& o) noexcept
    {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~MeshSlotList() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int* data() { return onHeap() ? heap_ : inline_; }
    const int* data() const { return onHeap() ? heap_ : inline_; }
    int* begin() { return data(); }
    int* end() { return data() + size_; }
    const int* begin() const { return data(); }
    const int* end() const { return data() + size_; }
    int& operator[](std::size_t i) { return data()[i]; }
    int operator[](std::size_t i) const { return data()[i]; }

    void clear() { size_ = 0; }
    void push_back(int value)
    {
        if (size_ == capacity_)
            grow(size_ + 1);
        data()[size_++] = value;
    }
    // Keeps the values before first and from last on.
    int* erase(int* first, int* last)
    {
        int* const e = end();
        std::memmove(first, last, std::size_t(e - last) * sizeof(int));
        size_ -= std::uint32_t(last - first);
        return first;
    }
    // The values of [first, last), which must not lie in this list.
    void assign(const int* first, const int* last)
    {
        if (onHeap() && std::size_t(last - first) <= inlineRoom)
            release();
        size_ = 0;
        append(first, last);
    }
    // Adds the values of [first, last), which must not lie in this list.
    void append(const int* first, const int* last)
    {
        const std::size_t n = std::size_t(last - first);
        if (size_ + n > capacity_)
            grow(size_ + n);
        if (n > 0)
            std::memcpy(data() + size_, first, n * sizeof(int));
        size_ += std::uint32_t(n);
    }

private:
    bool onHeap() const { return capacity_ > inlineRoom; }
    void grow(std::size_t need)
    {
        const std::size_t capacity = std::max<std::size_t>(need, 2 * std::size_t(capacity_));
        int* const fresh = new int[capacity];
        if (size_ > 0)
            std::memcpy(fresh, data(), size_ * sizeof(int));
        release();
        heap_ = fresh;
        capacity_ = std::uint32_t(capacity);
    }
    void release()
    {
        if (onHeap())
            delete[] heap_;
        capacity_ = inlineRoom;
    }
    void take(MeshSlotList& o)
    {
        size_ = o.size_;
        capacity_ = o.capacity_;
        if (o.onHeap())
            heap_ = o.heap_;
        else if (size_ > 0)
            std::memcpy(inline_, o.inline_, size_ * sizeof(int));
        o.size_ = 0;
        o.capacity_ = inlineRoom;
    }

    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = inlineRoom;
    union {
        int inline_[inlineRoom];
        int* heap_;
    };
};
