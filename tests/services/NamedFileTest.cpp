// Files a document names are read only when they are regular files within
// the bound of their kind, judged through links, and a FIFO is refused
// without the program waiting in its open.
#include "services/NamedFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture for each test, so each test has a temporary folder of its own,
// removed with its contents when the fixture is destroyed.
class NamedFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string path(const char* name) const
    {
        return (dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }

    // Uses EXPECT_TRUE because the ASSERT macros need a function returning void. The file is
    // closed when the local QFile goes, so its bytes are on disk before the caller uses the
    // returned path.
    std::string write(const char* name, const QByteArray& bytes) const
    {
        QFile file(QString::fromStdString(path(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    QTemporaryDir dir;
};

TEST_F(NamedFileTest, OnlyARegularFileWithinItsBoundIsRead)
{
    const std::string plain = write("plain.txt", "0123456789");
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = path("socket");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array. The strict comparison leaves a byte for the terminating zero,
    // which copy() does not write but the zeroed address supplies.
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    socket.copy(address.sun_path, socket.size());
    // Binding is what creates the socket's entry in the folder; no listening is needed.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string linkToDevice = path("zero.smf");
    // The link has the ending of an ordinary file, so only a check of its target can refuse it.
    ASSERT_EQ(::symlink("/dev/zero", linkToDevice.c_str()), 0);
    const std::string linkToFifo = path("fifo.dxf");
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string linkToPlain = path("plain-link.txt");
    ASSERT_EQ(::symlink(plain.c_str(), linkToPlain.c_str()), 0);
    const std::string dangling = path("dangling");
    ASSERT_EQ(::symlink(path("nothing").c_str(), dangling.c_str()), 0);

    struct Case {
        std::string file;
        // The bound is inclusive: the 10 bytes of plain.txt pass at 10 and fail at 9. With -1
        // there is no bound.
        long long bound;
        const char* whyNot; // empty: read
    };
    const Case cases[] = {
        { plain, 10, "" },
        { plain, -1, "" },
        { linkToPlain, 10, "" },
        { plain, 9, "is 10 bytes, more than the 9 bytes a test file may have" },
        { linkToPlain, 9, "is 10 bytes, more than the 9 bytes a test file may have" },
        { "/dev/zero", -1, "is a device" },
        { linkToDevice, -1, "is a device" },
        { fifo, -1, "is a FIFO" },
        { linkToFifo, -1, "is a FIFO" },
        { socket, -1, "is a socket" },
        { dir.path().toStdString(), -1, "is a folder" },
        { path("nothing"), -1, "does not exist" },
        { dangling, -1, "does not exist" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const bool read = *c.whyNot == '\0';
        std::string whyNot;
        // Starts at a value no file has, so the 10 expected below must come from the call.
        long long size = -1;
        EXPECT_EQ(isRegularFileWithin(c.file, c.bound, "a test file", &whyNot, &size), read);
        EXPECT_EQ(whyNot, c.whyNot);
        if (read) {
            EXPECT_EQ(size, 10);
        }
        QElapsedTimer timer;
        timer.start();
        QByteArray bytes;
        // Emptied so that the reason checked next can only come from readRegularFile.
        whyNot.clear();
        // A FIFO without a writer would hold an ordinary open for ever.
        EXPECT_EQ(readRegularFile(c.file, c.bound, "a test file", bytes, &whyNot), read);
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(whyNot, c.whyNot);
        EXPECT_EQ(bytes, read ? QByteArray("0123456789") : QByteArray());
    }
    ::close(s);
}

TEST_F(NamedFileTest, ABoundIsNamedInItsUnits)
{
    // Units are powers of 1024: 64 << 20 is 67108864 bytes, shown as 64 MB, while 1000 does not
    // reach 1 KB and stays in bytes.
    EXPECT_EQ(byteCountText(64LL << 20), "64 MB");
    EXPECT_EQ(byteCountText(8LL << 10), "8 KB");
    EXPECT_EQ(byteCountText(1000), "1000 bytes");
    EXPECT_EQ(byteCountText(3LL << 30), "3 GB");
}

} // namespace
