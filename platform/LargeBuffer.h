#pragma once
// Memory for big working arrays of plain values (millions of elements),
// uninitialised, given back when the buffer goes. Where the system allows it
// the memory comes in huge pages: the first touch of every fresh page costs
// a fault, and with 4 KB pages the faults of a few hundred megabytes can take
// longer than the work done on them.

#include <cstddef>
#include <new>
#include <type_traits>

namespace orv::platform {

// bytes of memory, or null when there is not that much.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* memory);

// Advice that the memory of an ordinary allocation of bytes bytes, not yet
// touched, come in huge pages where whole ones fit inside it.
void adviseLargePages(void* memory, std::size_t bytes);

// Reads up to bytes bytes of the open file descriptor fd from offset on into
// memory, without moving the descriptor's position, so that several threads
// can fill parts of one buffer from one file. Returns the bytes read (fewer
// only at the end of the file), or -1 when the read failed.
long long readFileAt(int fd, long long offset, void* into, long long bytes);

template <class T> class LargeBuffer {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
        "plain values only: the memory is not initialised");

public:
    LargeBuffer() = default;
    // Room for count values; throws std::bad_alloc when there is none.
    explicit LargeBuffer(std::size_t count) { reset(count); }
    ~LargeBuffer() { freeLarge(data_); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    void reset(std::size_t count)
    {
        freeLarge(data_);
        data_ = nullptr;
        size_ = 0;
        if (count == 0)
            return;
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        data_ = static_cast<T*>(allocateLarge(count * sizeof(T)));
        if (!data_)
            throw std::bad_alloc();
        size_ = count;
    }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace orv::platform
