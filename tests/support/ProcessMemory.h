#pragma once
// What memory this process holds, from /proc/self/status, for the tests and
// benchmarks that measure what an opening or a save costs.

#include <cstdio>
#include <string>

namespace orvtest {

// A figure of the process's status in bytes (VmHWM: the most held since the
// mark was reset; VmRSS: held now; VmSize: mapped); -1 when there is none.
inline long long statusBytes(const char* key)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long long kilobytes = -1;
    char line[256];
    const std::string format = std::string(key) + ": %lld kB";
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, format.c_str(), &kilobytes) == 1)
            break;
    if (status)
        std::fclose(status);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// Sets the high-water mark (VmHWM) back to what the process holds now;
// false where the system does not offer it.
inline bool resetPeakResident()
{
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear)
        return false;
    const bool done = std::fputs("5", clear) >= 0;
    return std::fclose(clear) == 0 && done;
}

} // namespace orvtest
