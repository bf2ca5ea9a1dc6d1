// The lines of a connection's byte stream, whatever pieces it arrives in:
// complete lines in order, over-long ones named once by their start and
// thrown away up to their newline.

#include "cadlink/CadLineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Split {
    std::vector<std::string> got; // "line:" or "overlong:" and the text
    qsizetype pending = 0;
};

Split split(const std::string& stream, std::size_t piece)
{
    CadLineSplitter splitter;
    Split out;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        splitter.take(
            QByteArray::fromStdString(stream.substr(at, piece)),
            [&out](std::string line) { out.got.push_back("line:" + line); },
            [&out](std::string start) { out.got.push_back("overlong:" + start); });
    out.pending = splitter.pendingBytes();
    return out;
}

const std::string longest = std::string(std::size_t(maxCadLineLength) - 1, 'a') + "\n";
const std::string tooLong = std::string(std::size_t(maxCadLineLength), 'b') + "\n";
// A carriage return before the newline counts as the newline does: a line
// ended by both is the line ended by the newline alone.
const std::string longestCrLf = std::string(std::size_t(maxCadLineLength) - 1, 'a') + "\r\n";
const std::string tooLongCrLf = std::string(std::size_t(maxCadLineLength), 'b') + "\r\n";
const std::string endless = std::string(std::size_t(maxCadLineLength) + 1, 'c');

std::string overlong(const std::string& line)
{
    return "overlong:" + line.substr(0, std::size_t(CadLineSplitter::overlongStartKept));
}

} // namespace

TEST(CadLineSplitter, LinesComeWholeAndInOrderWhateverThePieces)
{
    const struct {
        const char* what;
        std::string stream;
        std::vector<std::string> got;
        qsizetype pending;
    } cases[] = {
        { "two lines", "getVersion\nPicture\n", { "line:getVersion\n", "line:Picture\n" }, 0 },
        { "a carriage return kept", "getVersion\r\n", { "line:getVersion\r\n" }, 0 },
        { "a line begun waits", "getVersion\nPict", { "line:getVersion\n" }, 4 },
        { "empty lines", "\n\n", { "line:\n", "line:\n" }, 0 },
        { "the longest line", longest + "x\n", { "line:" + longest, "line:x\n" }, 0 },
        { "a line one byte too long", tooLong + "x\n", { overlong(tooLong), "line:x\n" }, 0 },
        { "the longest line, ended by CR LF", longestCrLf + "x\n", { "line:" + longestCrLf, "line:x\n" }, 0 },
        { "a line one byte too long, ended by CR LF", tooLongCrLf + "x\n", { overlong(tooLongCrLf), "line:x\n" }, 0 },
        { "a line without end, then its end and another", endless + "ccc\nx\n", { overlong(endless), "line:x\n" }, 0 },
        { "a line without end yet", endless + "ccc", { overlong(endless) }, 0 },
    };
    for (const auto& c : cases)
        for (const std::size_t piece : { std::size_t(1) << 20, std::size_t(1), std::size_t(7), std::size_t(4096) }) {
            const Split got = split(c.stream, piece);
            EXPECT_EQ(got.got, c.got) << c.what << ", in pieces of " << piece;
            EXPECT_EQ(got.pending, c.pending) << c.what << ", in pieces of " << piece;
        }
}
