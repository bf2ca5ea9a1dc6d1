#pragma once
// MD5 message digest (RFC 1321) over byte buffers or whole input streams.
// One object per digest: open for update until finalize, then final.

#include <cstddef>
#include <cstdint>
#include <istream>

class MD5 {
public:
    MD5();
    // The digest of the whole stream: update(stream), then finalize.
    explicit MD5(std::istream& stream);

    // Appends bytes; after finalize writes a message to standard error and
    // ignores them.
    void update(const unsigned char* input, std::size_t length);
    void update(const char* input, std::size_t length)
    {
        update(reinterpret_cast<const unsigned char*>(input), length);
    }
    // Reads the stream in pieces of 1,024 bytes while it is good.
    void update(std::istream& stream);
    // Padding and length, then the digest is fixed. A second call writes a
    // message to standard error and changes nothing.
    void finalize();
    // A new 16-byte array (delete[] by the caller) with the digest. Before
    // finalize: a message on standard error and 16 zero bytes.
    unsigned char* raw_digest() const;

    std::uint32_t state[4];
    std::uint32_t count[2]; // bits processed, low word first
    std::uint8_t buffer[64];
    std::uint8_t digest[16];
    std::uint8_t finalized;

private:
    void transform(const std::uint8_t block[64]);
};
