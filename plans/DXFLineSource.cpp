#include "plans/DXFLineSource.h"

#include "services/NamedFile.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t BufferSize = 1 << 18;
// The buffer is indexed this much at a time: the index of one stretch stays
// in the nearest cache while the reader walks it.
constexpr std::size_t IndexStretch = 1 << 13;

#if defined(__GNUC__)
// Bit i set where the byte p[i] of the 64 at p is an LF.
inline std::uint64_t lineSourceLfMask(const char* p)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const auto part = [&](int at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))));
    };
    return part(0) | part(16) << 16 | part(32) << 32 | part(48) << 48;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= static_cast<std::uint64_t>(p[i] == '\n') << i;
    return mask;
#endif
}
#endif

} // namespace

bool DXFLineSource::open(const std::string& path, std::string* whyNot)
{
    close();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder opens and reads nothing: the reader calls it a bad file.
        file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        bad = true;
        return true;
    }
    std::string why;
    const int fd = openRegularFile(path, maxPlanFileBytes, "a plan", &why);
    if (fd < 0) {
        if (whyNot && ::access(path.c_str(), F_OK) == 0)
            *whyNot = why;
        return false;
    }
    file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return false;
    }
    buffer.resize(BufferSize + Padding);
    ends.resize(IndexStretch + 8);
    return true;
}

void DXFLineSource::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    bad = false;
    tooLong = false;
    atEnd = false;
    filled = lineStart = indexed = indexBase = 0;
    nextEnd = endCount = 0;
}

std::size_t DXFLineSource::indexLineEnds(const char* p, std::size_t n, std::uint32_t* out)
{
    std::size_t count = 0;
#if defined(__GNUC__)
    for (std::size_t at = 0; at < n; at += 64) {
        std::uint64_t mask = lineSourceLfMask(p + at);
        if (n - at < 64)
            mask &= (std::uint64_t(1) << (n - at)) - 1;
        while (mask) {
            out[count++] = static_cast<std::uint32_t>(at + static_cast<unsigned>(__builtin_ctzll(mask)));
            mask &= mask - 1;
        }
    }
#else
    for (std::size_t at = 0; at < n; ++at)
        if (p[at] == '\n')
            out[count++] = static_cast<std::uint32_t>(at);
#endif
    return count;
}

bool DXFLineSource::indexMore()
{
    while (indexed < filled) {
        const std::size_t n = std::min(IndexStretch, filled - indexed);
        indexBase = indexed;
        endCount = indexLineEnds(buffer.data() + indexed, n, ends.data());
        nextEnd = 0;
        indexed += n;
        if (endCount != 0)
            return true;
    }
    return false;
}

DXFLineSource::Status DXFLineSource::readLineAfterIndex(std::string_view& line)
{
    for (;;) {
        if (indexMore())
            return readLine(line);
        // The buffer holds no further line end: the bytes after the last
        // one begin a line that goes on in what the file has not given yet.
        if (tooLong)
            return TooLong;
        if (!file || bad || atEnd)
            break;
        const std::size_t keep = filled - lineStart;
        if (keep != 0 && lineStart != 0)
            std::memmove(buffer.data(), buffer.data() + lineStart, keep);
        filled = indexed = keep;
        lineStart = indexBase = 0;
        nextEnd = endCount = 0;
        std::size_t capacity = buffer.size() - Padding;
        if (keep == capacity) { // one line fills the buffer
            if (capacity >= maxLineLength) {
                tooLong = true;
                return TooLong;
            }
            capacity *= 2;
            buffer.resize(capacity + Padding);
        }
        const std::size_t got = std::fread(buffer.data() + filled, 1, capacity - filled, file);
        if (got == 0)
            atEnd = true;
        filled += got;
    }
    if (lineStart == filled)
        return NoLine;
    const char* start = buffer.data() + lineStart;
    std::size_t n = filled - lineStart;
    lineStart = filled;
    if (start[n - 1] == '\r')
        --n;
    line = std::string_view(start, n);
    return Unterminated;
}
