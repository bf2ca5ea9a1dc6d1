// A sparse file is copied as the data it holds: the copy has the same bytes
// and size and takes no more of the disk, the copy tells its progress by
// the data copied, and a copy ended by its caller stops there.
#include "platform/SparseCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sparsecopy {

class SparseCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sparse-copy-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        for (const char* name : { "/from", "/to" })
            ::unlink((folder + name).c_str());
        ::rmdir(folder.c_str());
    }

    // A file of size bytes holding the given pieces of data (offset,
    // length), the rest holes.
    void writeSparse(long long size, const std::vector<std::pair<long long, int>>& pieces)
    {
        const int out = ::open((folder + "/from").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::ftruncate(out, size), 0);
        for (const auto& [at, length] : pieces) {
            const std::vector<char> bytes(std::size_t(length), char('a' + at % 26));
            ASSERT_EQ(::pwrite(out, bytes.data(), bytes.size(), at), ssize_t(length));
        }
        ::close(out);
    }

    // Copies from into to; the pieces copied are counted, and the copy ends
    // once stopAfter bytes were copied (never for -1).
    bool copy(long long stopAfter, long long& counted, int& code)
    {
        const int in = ::open((folder + "/from").c_str(), O_RDONLY);
        const int out = ::open((folder + "/to").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        counted = 0;
        code = -1;
        const bool done = orv::platform::copyKeepingHoles(
            in, out,
            [&](long long bytes) {
                counted += bytes;
                return stopAfter < 0 || counted < stopAfter;
            },
            &code);
        ::close(in);
        ::close(out);
        return done;
    }

    static struct stat statusOf(const std::string& path)
    {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status;
    }

    std::string readAll(const std::string& path, long long at, int length) const
    {
        std::string bytes(std::size_t(length), '\0');
        const int in = ::open(path.c_str(), O_RDONLY);
        const ssize_t got = ::pread(in, bytes.data(), bytes.size(), at);
        ::close(in);
        bytes.resize(got > 0 ? std::size_t(got) : 0);
        return bytes;
    }

    std::string folder;
};

} // namespace sparsecopy

using sparsecopy::SparseCopy;

// Files of data at the start, in the middle and at the end of 4 GB of
// holes, a file of data alone, an empty file and one of holes alone: each
// copy has the source's size and bytes, tells its progress by the data it
// copied, and takes about as many blocks as the source.
TEST_F(SparseCopy, HolesStayHolesAndEveryByteOfDataIsCopied)
{
    const long long gigabytes4 = 4LL << 30;
    struct Case {
        const char* what;
        long long size;
        std::vector<std::pair<long long, int>> pieces;
    };
    const Case cases[] = {
        { "data in holes", gigabytes4 + 7, { { 0, 5000 }, { 1LL << 31, 9 << 20 }, { gigabytes4 + 1, 6 } } },
        { "data alone", 3 << 20, { { 0, 3 << 20 } } },
        { "empty", 0, {} },
        { "holes alone", 1LL << 30, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSparse(c.size, c.pieces);
        long long counted = 0;
        int code = 0;
        ASSERT_TRUE(copy(-1, counted, code));
        const struct stat from = statusOf(folder + "/from");
        const struct stat to = statusOf(folder + "/to");
        EXPECT_EQ(to.st_size, c.size);
        EXPECT_LE(to.st_blocks, from.st_blocks + 16) << "the holes were written out";
        const int in = ::open((folder + "/from").c_str(), O_RDONLY);
        EXPECT_EQ(counted, orv::platform::dataBytesOf(in));
        ::close(in);
        for (const auto& [at, length] : c.pieces)
            EXPECT_EQ(readAll(folder + "/to", at, length), readAll(folder + "/from", at, length));
        // A hole (or data) between the pieces reads the same.
        const long long between = c.size / 3;
        EXPECT_EQ(readAll(folder + "/to", between, 64), readAll(folder + "/from", between, 64));
    }
}

// The caller ends the copy after its first piece: the copy says it did not
// end, with no system error, and has gone no further.
TEST_F(SparseCopy, ACopyTheCallerEndsStopsThere)
{
    writeSparse(64 << 20, { { 0, 64 << 20 } });
    long long counted = 0;
    int code = -1;
    EXPECT_FALSE(copy(1, counted, code));
    EXPECT_EQ(code, 0);
    EXPECT_GT(counted, 0);
    EXPECT_LT(counted, 64 << 20);
    EXPECT_LE(statusOf(folder + "/to").st_size, counted);
}
