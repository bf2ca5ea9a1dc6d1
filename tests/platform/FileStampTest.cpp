// A file's stamp tells whether it still holds what it held: the same file
// unchanged keeps its stamp (a second name too), a write into it in place or
// a new file under its name does not; and a file's bytes are carried into a
// new file whole, by a clone or a copy.
#include "platform/FileStamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace filestamp {

class FileStamp : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/file-stamp-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        for (const char* name : { "/a", "/b", "/c", "/link" })
            ::unlink((folder + name).c_str());
        ::rmdir(folder.c_str());
    }
    void write(const std::string& name, const std::string& bytes, int flags = O_TRUNC)
    {
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | flags, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }
    std::string read(const std::string& name)
    {
        std::string bytes;
        const int fd = ::open((folder + name).c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, std::size_t(n));
        if (fd >= 0)
            ::close(fd);
        return bytes;
    }
    std::string folder;
};

TEST_F(FileStamp, TellsAFileThatStillHoldsWhatItHeld)
{
    write("/a", "v 0 0 0\n");
    const orv::platform::FileStamp first = orv::platform::stampOf(folder + "/a");
    ASSERT_TRUE(first.known);
    EXPECT_EQ(first.size, 8);
    EXPECT_TRUE(first == orv::platform::stampOf(folder + "/a"));
    const int fd = ::open((folder + "/a").c_str(), O_RDONLY);
    EXPECT_TRUE(first == orv::platform::stampOfOpen(fd));
    ::close(fd);
    // A second name is the same file: the same stamp.
    ASSERT_EQ(::link((folder + "/a").c_str(), (folder + "/link").c_str()), 0);
    EXPECT_TRUE(first == orv::platform::stampOf(folder + "/link"));

    // Written in place (the same size, the same file), or replaced by a new
    // file under its name: no longer what it was.
    struct timespec pause { 0, 20000000 };
    ::nanosleep(&pause, nullptr);
    write("/a", "v 1 0 0\n", 0);
    EXPECT_FALSE(first == orv::platform::stampOf(folder + "/a"));
    write("/b", "v 0 0 0\n");
    ASSERT_EQ(::rename((folder + "/b").c_str(), (folder + "/link").c_str()), 0);
    EXPECT_FALSE(first == orv::platform::stampOf(folder + "/link"));

    // Nothing there, or a folder: no stamp.
    EXPECT_FALSE(orv::platform::stampOf(folder + "/none").known);
    EXPECT_FALSE(orv::platform::stampOf(folder).known);
    EXPECT_FALSE(orv::platform::stampOf(folder + "/none") == orv::platform::stampOf(folder + "/none"));
}

TEST_F(FileStamp, BytesAreCarriedWholeByACloneOrACopy)
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += "v " + std::to_string(i) + " 0 0\n";
    write("/a", bytes);
    const int in = ::open((folder + "/a").c_str(), O_RDONLY);
    const int out = ::open((folder + "/c").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    long long told = 0;
    bool cloned = true;
    int code = -1;
    EXPECT_TRUE(orv::platform::cloneOrCopy(
        in, out, [&told](long long n) { return (told += n) >= 0; }, &code, &cloned));
    ::close(in);
    ::close(out);
    EXPECT_EQ(read("/c"), bytes);
    EXPECT_EQ(told, (long long)bytes.size());
    // A file of its own either way: a write into the copy leaves the file.
    write("/c", "changed", 0);
    EXPECT_EQ(read("/a"), bytes);
}

} // namespace filestamp
