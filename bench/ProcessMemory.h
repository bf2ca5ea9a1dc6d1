// What the benchmark process holds, in megabytes, for the rows that say what
// an operation costs in memory on top of what the process held before; read
// from /proc/self by the same helpers the tests measure with.
#pragma once

#include "../tests/support/ProcessMemory.h"

// A figure of the process's status in megabytes (VmHWM: the most held since
// the mark was reset; VmRSS: held now); -1 when there is none.
inline double statusMegabytes(const char* key)
{
    const long long bytes = orvtest::statusBytes(key);
    return bytes < 0 ? -1.0 : bytes / (1024.0 * 1024.0);
}

// Sets the high-water mark back to what the process holds now.
inline void resetPeak() { orvtest::resetPeakResident(); }
