#include "scanimage/ZlibBlock.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

bool deflateFullFlush(const void* in, std::size_t n, unsigned char** out, int* outLength)
{
    *out = nullptr;
    *outLength = 0;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit(&zs, scanDeflateLevel) != Z_OK)
        return false;
    // deflateBound covers a finished stream; a full flush adds a few bytes of
    // its own, and the loop below grows the room should even that not do.
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(deflateBound(&zs, static_cast<uLong>(n)) + 64);
    } catch (const std::bad_alloc&) {
        deflateEnd(&zs);
        return false;
    }
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    zs.avail_in = static_cast<uInt>(n);
    bool ok = true;
    for (;;) {
        zs.next_out = buffer.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(buffer.size() - zs.total_out);
        int rc = deflate(&zs, Z_FULL_FLUSH);
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            ok = false;
            break;
        }
        if (zs.avail_out != 0 && zs.avail_in == 0)
            break;
        try {
            buffer.resize(buffer.size() * 2);
        } catch (const std::bad_alloc&) {
            ok = false;
            break;
        }
    }
    std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (!ok)
        return false;
    unsigned char* result = new (std::nothrow) unsigned char[produced > 0 ? produced : 1];
    if (!result)
        return false;
    std::memcpy(result, buffer.data(), produced);
    *out = result;
    *outLength = static_cast<int>(produced);
    return true;
}

bool inflateExact(const void* in, std::size_t n, void* out, std::size_t outSize)
{
    if (!in || n == 0)
        return outSize == 0;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = static_cast<Bytef*>(out);
    zs.avail_out = static_cast<uInt>(outSize);
    int rc = Z_OK;
    if (outSize > 0)
        rc = inflate(&zs, Z_NO_FLUSH);
    std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_OK && rc != Z_STREAM_END)
        return false;
    return produced == outSize;
}
