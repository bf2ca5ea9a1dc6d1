#pragma once
// The DXF reader's input: a file read line by line through a large buffer.
// Lines may be of any length; a line end is LF or CR LF.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class DXFLineSource {
public:
    // What readLine found: no line (the file is used up), a line ended by a
    // line end, or the last line of the file, which has none.
    enum Status { NoLine, Terminated, Unterminated };

    DXFLineSource() = default;
    ~DXFLineSource() { close(); }
    DXFLineSource(const DXFLineSource&) = delete;
    DXFLineSource& operator=(const DXFLineSource&) = delete;

    // Opens the file for reading; false when it cannot be opened.
    bool open(const std::string& path);
    // True when the open file is a directory or otherwise unreadable.
    bool isBad() const { return bad; }
    bool isOpen() const { return file != nullptr; }
    void close();

    // The next line without its line end, valid until the next call.
    Status readLine(std::string_view& line)
    {
        // Nearly every line lies whole in the buffer.
        if (pos != end) {
            const char* start = buffer.data() + pos;
            const char* nl = findLineEnd(start, end - pos);
            if (nl) {
                const char* lineEnd = nl;
                pos = static_cast<std::size_t>(lineEnd - buffer.data()) + 1;
                if (lineEnd != start && lineEnd[-1] == '\r')
                    --lineEnd;
                line = std::string_view(start, static_cast<std::size_t>(lineEnd - start));
                return Terminated;
            }
        }
        return readLineAcross(line);
    }

    // The first LF of the n bytes at p, null when there is none. Nearly
    // every line of a DXF file is short: its end is found in the first two
    // words without a call.
    static const char* findLineEnd(const char* p, std::size_t n)
    {
        std::size_t i = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull,
                                lfs = 0x0a0a0a0a0a0a0a0aull;
        for (; i < 16 && n - i >= 8; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            const std::uint64_t x = word ^ lfs; // a zero byte where an LF is
            // The lowest byte flagged is the first zero byte (a borrow can
            // flag bytes above it only).
            const std::uint64_t zero = (x - ones) & ~x & highs;
            if (zero)
                return p + i + (__builtin_ctzll(zero) >> 3);
        }
#endif
        return static_cast<const char*>(std::memchr(p + i, '\n', n - i));
    }

private:
    bool refill();
    // readLine of a line that runs over the end of the buffer.
    Status readLineAcross(std::string_view& line);

    std::FILE* file = nullptr;
    bool bad = false;
    std::vector<char> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    std::string carry; // a line that runs over the end of the buffer
};
