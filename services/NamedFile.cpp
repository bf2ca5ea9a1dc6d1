/*
 * Judges files named by path before their bytes are used, and opens or reads those that pass. The
 * verdict comes from one place, judged(), whether the stat was taken by path or from an open
 * descriptor, so the refusals are worded alike. Opening judges the descriptor itself, and reading
 * builds on opening, so neither needs isRegularFileWithin() called first. A reason is written only
 * on failure and only when the caller gave a string for it.
 */
#include "services/NamedFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why the stat of a file does not make it a regular file within the bound;
// empty when it does.
std::string judged(const struct stat& st, long long maxBytes, const char* kind)
{
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device";
    if (S_ISFIFO(st.st_mode))
        return "is a FIFO";
    if (S_ISSOCK(st.st_mode))
        return "is a socket";
    if (!S_ISREG(st.st_mode))
        return "is no regular file";
    // A file of exactly maxBytes passes. With a bound of 1024 and kind "a plan", 1025 bytes gives
    // "is 1025 bytes, more than the 1 KB a plan may have".
    if (maxBytes >= 0 && static_cast<long long>(st.st_size) > maxBytes)
        return "is " + std::to_string(static_cast<long long>(st.st_size)) + " bytes, more than the "
            + byteCountText(maxBytes) + " " + kind + " may have";
    return std::string();
}

std::string systemReason(int code)
{
    // ENOTDIR means that a part of the path before the last is no folder, so nothing can exist
    // under it.
    if (code == ENOENT || code == ENOTDIR)
        return "does not exist";
    return std::string("cannot be read: ") + std::strerror(code);
}

} // namespace

std::string byteCountText(long long bytes)
{
    const char* units[] = { "bytes", "KB", "MB", "GB", "TB" };
    int unit = 0;
    long long value = bytes;
    // Divides only while nothing is lost: 3072 becomes "3 KB", but 1536 stays "1536 bytes". The
    // unit < 4 test keeps the index inside the table.
    while (unit < 4 && value >= 1024 && value % 1024 == 0) {
        value /= 1024;
        ++unit;
    }
    return std::to_string(value) + " " + units[unit];
}

bool isRegularFileWithin(
    const std::string& path, long long maxBytes, const char* kind, std::string* whyNot, long long* size)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (whyNot)
            *whyNot = systemReason(errno);
        return false;
    }
    const std::string why = judged(st, maxBytes, kind);
    if (!why.empty()) {
        if (whyNot)
            *whyNot = why;
        return false;
    }
    if (size)
        *size = static_cast<long long>(st.st_size);
    return true;
}

int openRegularFile(const std::string& path, long long maxBytes, const char* kind, std::string* whyNot)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // What the file is says more than why it did not open (a socket
        // does not open at all).
        const int code = errno;
        // The open's errno is already kept in code, since this stat may overwrite it.
        struct stat st;
        // Empty when the file itself is acceptable, as when permission is lacking; the open's own
        // error is then the reason.
        std::string why = ::stat(path.c_str(), &st) == 0 ? judged(st, maxBytes, kind) : std::string();
        if (whyNot)
            *whyNot = why.empty() ? systemReason(code) : why;
        return -1;
    }
    struct stat st;
    // fstat looks at the file actually opened, whatever the path names by now.
    std::string why = ::fstat(fd, &st) != 0 ? systemReason(errno) : judged(st, maxBytes, kind);
    if (why.empty()) {
        // Only O_NONBLOCK is cleared; the other status flags stay as they were.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            why = systemReason(errno);
    }
    if (!why.empty()) {
        ::close(fd);
        if (whyNot)
            *whyNot = why;
        return -1;
    }
    return fd;
}

bool readRegularFile(
    const std::string& path, long long maxBytes, const char* kind, QByteArray& bytes, std::string* whyNot)
{
    bytes.clear();
    const int fd = openRegularFile(path, maxBytes, kind, whyNot);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        if (whyNot)
            *whyNot = systemReason(errno);
        return false;
    }
    // The size found is the most read: a file that grows meanwhile is read
    // as it was.
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        // A signal interrupted the read before any byte came; it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            // A failed read hands back no partial content.
            bytes.clear();
            if (whyNot)
                *whyNot = systemReason(code);
            return false;
        }
        // The file ended before the size found, so it shrank meanwhile; the resize below cuts off
        // the unfilled rest.
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}
