// The floor of a save: bytes written to a new file with the plain system
// calls and synced, as the program's own save syncs what it writes.
#pragma once

#include <cstddef>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// Writes n bytes from data to path (made anew) and syncs it; false where a
// call failed.
inline bool writeAndSyncFile(const std::string& path, const char* data, std::size_t n)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < n;) {
        const ssize_t written = ::write(fd, data + done, n - done);
        ok = written > 0;
        done += written > 0 ? std::size_t(written) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}
