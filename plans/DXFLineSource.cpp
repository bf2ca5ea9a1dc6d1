#include "plans/DXFLineSource.h"

#include <cstring>

#include <sys/stat.h>

namespace {

constexpr std::size_t BufferSize = 1 << 18;

std::string_view withoutCr(std::string_view s)
{
    if (!s.empty() && s.back() == '\r')
        s.remove_suffix(1);
    return s;
}

} // namespace

bool DXFLineSource::open(const std::string& path)
{
    close();
    file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat st;
    bad = ::fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode);
    buffer.resize(BufferSize);
    pos = end = 0;
    carry.clear();
    return true;
}

void DXFLineSource::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    bad = false;
    pos = end = 0;
    carry.clear();
}

bool DXFLineSource::refill()
{
    if (!file || bad)
        return false;
    end = std::fread(buffer.data(), 1, buffer.size(), file);
    pos = 0;
    return end > 0;
}

DXFLineSource::Status DXFLineSource::readLineAcross(std::string_view& line)
{
    carry.clear();
    bool carried = false;
    for (;;) {
        if (pos == end && !refill()) {
            if (!carried)
                return NoLine;
            line = withoutCr(carry);
            return Unterminated;
        }
        const char* start = buffer.data() + pos;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', end - pos));
        if (nl) {
            pos = static_cast<std::size_t>(nl - buffer.data()) + 1;
            if (!carried) {
                line = withoutCr(std::string_view(start, static_cast<std::size_t>(nl - start)));
                return Terminated;
            }
            carry.append(start, nl);
            line = withoutCr(carry);
            return Terminated;
        }
        carry.append(start, end - pos);
        carried = true;
        pos = end;
    }
}
