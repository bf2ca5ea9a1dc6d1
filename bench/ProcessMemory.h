// What the benchmark process holds, from /proc/self: for the rows that say
// what an operation costs in memory on top of what the process held before.
#pragma once

#include <cstdio>
#include <string>

// A figure of the process's status in megabytes (VmHWM: the most held since
// the mark was reset; VmRSS: held now); -1 when there is none.
inline double statusMegabytes(const char* key)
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
    return kilobytes < 0 ? -1.0 : kilobytes / 1024.0;
}

// Sets the high-water mark back to what the process holds now.
inline void resetPeak()
{
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}
