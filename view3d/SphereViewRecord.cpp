/*
 * Hands out the 32 entries that tie sphere views to mask bits; the index fixes the bit, so entries
 * stay in place.
 */
#include "view3d/SphereViewRecord.h"

int registerSphereView(SphereViewRecord& record, SphereViewClient* view)
{
    for (int i = 0; i < static_cast<int>(record.entries.size()); ++i) {
        if (!record.entries[static_cast<size_t>(i)]) {
            record.entries[static_cast<size_t>(i)] = view;
            // Index 31 gives a negative int, so test the result against 0, not for being positive.
            return static_cast<int>(1u << i);
        }
    }
    return 0;
}

void unregisterSphereView(SphereViewRecord& record, const SphereViewClient* view)
{
    for (SphereViewClient*& entry : record.entries)
        if (entry == view)
            entry = nullptr;
}

void releaseSphereViews(SphereViewRecord& record)
{
    for (SphereViewClient*& entry : record.entries) {
        SphereViewClient* view = entry;
        // Emptied before the call, so the entry no longer names the view while it is being told.
        entry = nullptr;
        if (view)
            view->sphereViewSourceGone();
    }
}
