#pragma once
// The DXF reader's input: a file read line by line through a large buffer.
// Lines may be of any length; a line end is LF or CR LF.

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
            const void* nl = std::memchr(start, '\n', end - pos);
            if (nl) {
                const char* lineEnd = static_cast<const char*>(nl);
                pos = static_cast<std::size_t>(lineEnd - buffer.data()) + 1;
                if (lineEnd != start && lineEnd[-1] == '\r')
                    --lineEnd;
                line = std::string_view(start, static_cast<std::size_t>(lineEnd - start));
                return Terminated;
            }
        }
        return readLineAcross(line);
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
