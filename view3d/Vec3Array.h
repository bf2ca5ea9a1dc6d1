#pragma once
// A growable array of 3-double points: the storage (capacity) is kept when
// the array shrinks unless asked to release it.

#include "math/Vector3.h"

#include <memory>

class Vec3Array {
public:
    Vec3Array() = default;
    Vec3Array(const Vec3Array&) = delete;
    Vec3Array& operator=(const Vec3Array&) = delete;

    // Size n. 0 with shrink releases the storage. Within the capacity (or
    // below it without shrink) only the size changes. Otherwise new storage
    // of n elements (max(n, capacity) when there was none) takes the old
    // elements, and, with a source, the elements after them up to the new
    // capacity are read from source, advancing by stride elements. False
    // (the array emptied: no storage, size and capacity 0) when memory runs
    // out.
    bool resize(int n, const Vector3d* source, int stride, bool shrink);

    Vector3d* data() { return storage.get(); }
    const Vector3d* data() const { return storage.get(); }
    int size() const { return count; }
    int capacity() const { return allocated; }
    Vector3d& operator[](int i) { return storage[std::size_t(i)]; }
    const Vector3d& operator[](int i) const { return storage[std::size_t(i)]; }

private:
    std::unique_ptr<Vector3d[]> storage;
    int count = 0;
    int allocated = 0;
};
