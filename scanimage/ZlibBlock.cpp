#include "scanimage/ZlibBlock.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// One deflate and one inflate stream per thread, reset between blocks: a
// scan deflates thousands of rows, and setting a stream up allocates and
// clears a few hundred kilobytes each time.
struct Deflater {
    z_stream zs;
    bool ready = false;
    std::vector<unsigned char> room; // output scratch, reused
    ~Deflater()
    {
        if (ready)
            deflateEnd(&zs);
    }
    bool start()
    {
        if (ready)
            return deflateReset(&zs) == Z_OK;
        std::memset(&zs, 0, sizeof zs);
        ready = deflateInit(&zs, scanDeflateLevel) == Z_OK;
        return ready;
    }
};

struct Inflater {
    z_stream zs;
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&zs);
    }
    bool start()
    {
        if (ready)
            return inflateReset(&zs) == Z_OK;
        std::memset(&zs, 0, sizeof zs);
        ready = inflateInit(&zs) == Z_OK;
        return ready;
    }
};

thread_local Deflater deflater;
thread_local Inflater inflater;

} // namespace

bool deflateFullFlush(const void* in, std::size_t n, unsigned char** out, int* outLength)
{
    *out = nullptr;
    *outLength = 0;
    if (!deflater.start())
        return false;
    z_stream& zs = deflater.zs;
    std::vector<unsigned char>& room = deflater.room;
    // deflateBound covers a finished stream; a full flush adds a few bytes of
    // its own, and the loop below grows the room should even that not do.
    try {
        std::size_t wanted = deflateBound(&zs, static_cast<uLong>(n)) + 64;
        if (room.size() < wanted)
            room.resize(wanted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
        zs.next_out = room.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(room.size() - zs.total_out);
        int rc = deflate(&zs, Z_FULL_FLUSH);
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        if (zs.avail_out != 0 && zs.avail_in == 0)
            break;
        try {
            room.resize(room.size() * 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const std::size_t produced = zs.total_out;
    unsigned char* result = new (std::nothrow) unsigned char[produced > 0 ? produced : 1];
    if (!result)
        return false;
    std::memcpy(result, room.data(), produced);
    *out = result;
    *outLength = static_cast<int>(produced);
    return true;
}

namespace {

// One inflate call over the block into out: false when nothing could be
// started, else the bytes written in *produced and zlib's code in *code.
bool inflateOnce(const void* in, std::size_t n, void* out, std::size_t outSize, std::size_t* produced, int* code)
{
    // No block of ours is larger than an int can count. A larger size is a
    // count gone wrong on its way here (a negative one turned unsigned), and
    // zlib would take it as room to write into; cut to zlib's own 32-bit
    // counters, it would still be far more than was allocated.
    if (!out || outSize > static_cast<std::size_t>(INT_MAX) || n > static_cast<std::size_t>(INT_MAX))
        return false;
    if (!inflater.start())
        return false;
    z_stream& zs = inflater.zs;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = static_cast<Bytef*>(out);
    zs.avail_out = static_cast<uInt>(outSize);
    *code = inflate(&zs, Z_NO_FLUSH);
    *produced = zs.total_out;
    return true;
}

} // namespace

bool inflateExact(const void* in, std::size_t n, void* out, std::size_t outSize)
{
    if (!in || n == 0)
        return outSize == 0;
    if (outSize == 0)
        return true;
    std::size_t produced = 0;
    int rc = Z_OK;
    if (!inflateOnce(in, n, out, outSize, &produced, &rc))
        return false;
    if (rc != Z_OK && rc != Z_STREAM_END)
        return false;
    return produced == outSize;
}

std::size_t inflatePrefix(const void* in, std::size_t n, void* out, std::size_t outSize)
{
    if (!in || n == 0 || outSize == 0)
        return 0;
    std::size_t produced = 0;
    int rc = Z_OK;
    // What zlib wrote before it met damage or the end of the data is data
    // it decoded.
    if (!inflateOnce(in, n, out, outSize, &produced, &rc))
        return 0;
    return std::min(produced, outSize);
}
