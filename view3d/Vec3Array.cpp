/*
 * Resizes by changing the count when the block suffices, and otherwise by moving into a newly
 * allocated one.
 */
#include "view3d/Vec3Array.h"

#include <algorithm>
#include <new>

bool Vec3Array::resize(int n, const Vector3d* source, int stride, bool shrink)
{
    if (n <= 0) {
        if (shrink) {
            storage.reset();
            allocated = 0;
        }
        count = 0;
        return true;
    }
    if (n == allocated || (n < allocated && !shrink)) {
        count = n;
        return true;
    }
    const int newCapacity = storage ? n : std::max(n, allocated);
    std::unique_ptr<Vector3d[]> grown(new (std::nothrow) Vector3d[std::size_t(newCapacity)]);
    if (!grown) {
        storage.reset();
        count = 0;
        allocated = 0;
        return false;
    }
    // With 3 elements and n = 5, three are copied and indices 3 and 4 come from source[0] and
    // source[stride].
    const int kept = std::min(n, count);
    std::copy(storage.get(), storage.get() + kept, grown.get());
    if (source)
        for (int i = kept, k = 0; i < newCapacity; ++i, k += stride)
            grown[std::size_t(i)] = source[k];
    // The old block lives until here, so source may point into it.
    storage = std::move(grown);
    allocated = newCapacity;
    count = n;
    return true;
}
