#pragma once
// The DXF reader's input: a file read line by line through a large buffer.
// A line end is LF or CR LF. A line may be as long as maxLineLength: a DXF
// value is a few thousand bytes at most, and a longer line (a device or a
// file of no line ends) ends the reading rather than grow the buffer
// without end. Only a regular file of at most maxPlanFileBytes is opened,
// and never waited on (a FIFO is refused, not opened).
//
// The line ends of the buffer are found a stretch at a time, many at once,
// and kept in an index that readLine walks: a DXF file is mostly lines of a
// few bytes, where looking for each end on its own costs more than the line.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class DXFLineSource {
public:
    // What readLine found: no line (the file is used up), a line ended by a
    // line end, the last line of the file, which has none, or a line longer
    // than maxLineLength (nothing more is read).
    enum Status { NoLine, Terminated, Unterminated, TooLong };

    static constexpr std::size_t maxLineLength = std::size_t(4) << 20;

    // Every line readLine gives is followed by at least this many bytes that
    // may be read (their values are of no meaning): a line's value can be
    // read a word at a time without looking where the line ends first.
    static constexpr std::size_t Padding = 64;

    DXFLineSource() = default;
    ~DXFLineSource() { close(); }
    DXFLineSource(const DXFLineSource&) = delete;
    DXFLineSource& operator=(const DXFLineSource&) = delete;

    // Opens the file for reading; false when it cannot be opened, or when a
    // file that is there is no regular file within the bound (whyNot then
    // says why). A folder opens and isBad.
    bool open(const std::string& path, std::string* whyNot = nullptr);
    // True when the open file is a directory or otherwise unreadable.
    bool isBad() const { return bad; }
    bool isOpen() const { return file != nullptr; }
    void close();

    // The next line without its line end, valid until the next call.
    Status readLine(std::string_view& line)
    {
        if (nextEnd != endCount) {
            const char* const data = buffer.data();
            const std::size_t lf = indexBase + ends[nextEnd++];
            const char* start = data + lineStart;
            const char* stop = data + lf;
            lineStart = lf + 1;
            if (stop != start && stop[-1] == '\r')
                --stop;
            line = std::string_view(start, static_cast<std::size_t>(stop - start));
            return Terminated;
        }
        return readLineAfterIndex(line);
    }

    // The next two lines, as two readLine calls would give them, when both
    // are ended within what is already indexed; false (and nothing read)
    // otherwise.
    bool readTwoIndexed(std::string_view& first, std::string_view& second)
    {
        if (endCount - nextEnd < 2)
            return false;
        const char* const data = buffer.data();
        const std::uint32_t* const e = ends.data() + nextEnd;
        const char* start = data + lineStart;
        const char* stop = data + indexBase + e[0];
        const char* nextStart = stop + 1;
        const char* nextStop = data + indexBase + e[1];
        nextEnd += 2;
        lineStart = static_cast<std::size_t>(nextStop - data) + 1;
        if (stop != start && stop[-1] == '\r')
            --stop;
        if (nextStop != nextStart && nextStop[-1] == '\r')
            --nextStop;
        first = std::string_view(start, static_cast<std::size_t>(stop - start));
        second = std::string_view(nextStart, static_cast<std::size_t>(nextStop - nextStart));
        return true;
    }

    // Writes the offset from p of every LF among the n bytes at p to out, in
    // order, and gives their number. out has room for n + 8 offsets; the
    // Padding bytes after the n may be read.
    static std::size_t indexLineEnds(const char* p, std::size_t n, std::uint32_t* out);

private:
    // readLine once the index is used up: indexes the rest of the buffer,
    // or reads more of the file, keeping the unfinished line.
    Status readLineAfterIndex(std::string_view& line);
    bool indexMore();

    std::FILE* file = nullptr;
    bool bad = false;
    bool tooLong = false; // a line passed maxLineLength
    bool atEnd = false; // the file has nothing more to read
    std::vector<char> buffer; // filled bytes, then at least Padding more
    std::size_t filled = 0; // bytes of the file in the buffer
    std::size_t lineStart = 0; // where the next line begins
    std::size_t indexed = 0; // the buffer's bytes up to here are in the index
    std::size_t indexBase = 0; // the buffer offset the index counts from
    std::vector<std::uint32_t> ends; // the LFs of one stretch, from indexBase
    std::size_t nextEnd = 0;
    std::size_t endCount = 0;
};
