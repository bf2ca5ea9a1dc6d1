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

// windowBits as inflateInit2 takes them: 15 reads the zlib wrapper, -15
// bare deflate data.
template <int WindowBits>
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
        ready = inflateInit2(&zs, WindowBits) == Z_OK;
        return ready;
    }
};

thread_local Deflater deflater;
thread_local Inflater<15> inflater;
thread_local Inflater<-15> bareInflater;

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

// Whether a block begins with the two header bytes our blocks have: deflate
// with the 32 KB window, no preset dictionary, check bits right. Past such a
// header zlib reads the deflate data exactly as a bare inflate does.
bool plainZlibHeader(const unsigned char* p, std::size_t n)
{
    return n >= 2 && p[0] == 0x78 && (p[1] & 0x20) == 0 && (p[0] * 256u + p[1]) % 31 == 0;
}

// One inflate call of zs over n bytes at in into out: zlib's code, the bytes
// written in *produced.
int inflateInto(z_stream& zs, const unsigned char* in, std::size_t n, void* out, std::size_t outSize,
                std::size_t* produced)
{
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = static_cast<Bytef*>(out);
    zs.avail_out = static_cast<uInt>(outSize);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    *produced = zs.total_out;
    return rc;
}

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
    const auto* bytes = static_cast<const unsigned char*>(in);
    // Our blocks end with a flush, not with a check value, so the Adler-32
    // sum zlib keeps of everything it writes (a sizeable part of its time)
    // is never compared with anything. Past a plain header the deflate data
    // is read bare, without the sum. Only a block that ends its deflate data
    // goes on to the check value, and is read again with the wrapper, so
    // that a check that does not match still fails it.
    if (plainZlibHeader(bytes, n) && bareInflater.start()) {
        const int rc = inflateInto(bareInflater.zs, bytes + 2, n - 2, out, outSize, produced);
        if (rc != Z_STREAM_END) {
            // The wrapped read takes the header bytes too, so it never
            // reports a call that took nothing and gave nothing.
            *code = rc == Z_BUF_ERROR ? Z_OK : rc;
            return true;
        }
    }
    if (!inflater.start())
        return false;
    *code = inflateInto(inflater.zs, bytes, n, out, outSize, produced);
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
