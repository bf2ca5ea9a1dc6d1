#include "platform/SparseCopy.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

namespace {

// The pieces data is copied in: large enough that a copy runs at the disk's
// pace, small enough that Cancel is seen within a fraction of a second.
constexpr long long pieceBytes = 4LL << 20;

// The next stretch of data at or after from: [start, end). False past the
// last data. A system that does not tell holes apart gives the rest of the
// file as data.
bool nextData(int descriptor, off_t from, off_t size, off_t& start, off_t& end)
{
    if (from >= size)
        return false;
    start = ::lseek(descriptor, from, SEEK_DATA);
    if (start < 0) {
        if (errno == ENXIO)
            return false; // only a hole is left
        start = from;
        end = size;
        return true;
    }
    end = ::lseek(descriptor, start, SEEK_HOLE);
    if (end < 0 || end > size)
        end = size;
    return start < end;
}

} // namespace

long long dataBytesOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return -1;
    long long total = 0;
    off_t start = 0;
    off_t end = 0;
    for (off_t at = 0; nextData(descriptor, at, status.st_size, start, end); at = end)
        total += end - start;
    return total;
}

bool copyKeepingHoles(int in, int out, const std::function<bool(long long bytes)>& copied, int* errorCode)
{
    const auto fail = [errorCode](int code) {
        if (errorCode)
            *errorCode = code;
        return false;
    };
    struct stat status {};
    if (::fstat(in, &status) != 0)
        return fail(errno);
    std::vector<char> buffer(static_cast<std::size_t>(pieceBytes));
    off_t start = 0;
    off_t end = 0;
    for (off_t at = 0; nextData(in, at, status.st_size, start, end); at = end) {
        for (off_t piece = start; piece < end;) {
            const std::size_t want = static_cast<std::size_t>(std::min<long long>(pieceBytes, end - piece));
            const ssize_t got = ::pread(in, buffer.data(), want, piece);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            if (got == 0)
                return fail(EIO); // the file grew shorter meanwhile
            for (ssize_t written = 0; written < got;) {
                const ssize_t n = ::pwrite(out, buffer.data() + written, std::size_t(got - written), piece + written);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return fail(n < 0 ? errno : ENOSPC);
                written += n;
            }
            piece += got;
            if (copied && !copied(got))
                return fail(0);
        }
    }
    // The holes at the end, and the size.
    if (::ftruncate(out, status.st_size) != 0)
        return fail(errno);
    return true;
}

} // namespace orv::platform
