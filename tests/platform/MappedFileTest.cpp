#include "platform/MappedFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using orv::platform::MappedFile;

namespace {

TEST(MappedFile, ReserveGrowsWithoutShrinkingAndViewsReachTheFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("m.bin").toStdString();
    MappedFile file;
    ASSERT_TRUE(file.open(path, true, true));
    ASSERT_TRUE(file.reserve(200000));
    EXPECT_EQ(file.size(), 200000);
    ASSERT_TRUE(file.reserve(1000));
    EXPECT_EQ(file.size(), 200000);

    // Length 0 maps to the end of the file.
    auto* tail = static_cast<char*>(file.map(65536, 0, true));
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(file.lastMappedLength(), 200000 - 65536);
    std::memcpy(tail, "orvNT", 5);
    EXPECT_TRUE(MappedFile::unmap(tail, file.lastMappedLength()));
    file.close();

    QFile check(QString::fromStdString(path));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll().mid(65536, 5), QByteArray("orvNT"));
}

TEST(MappedFile, RefusesWhatWouldFaultLater)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.bin").toStdString();
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'a'));
    }
    MappedFile file;
    ASSERT_TRUE(file.open(path, false, false));
    EXPECT_EQ(file.map(0, 4096, true), nullptr); // writable view of a read-only file
    EXPECT_EQ(file.map(0, 8192, false), nullptr); // beyond the end
    EXPECT_EQ(file.map(4096, 0, false), nullptr); // nothing left to map
    EXPECT_EQ(file.map(100, 10, false), nullptr); // offset off the granularity
    EXPECT_FALSE(file.reserve(8192));
    EXPECT_NE(file.lastErrorCode(), 0);
    void* whole = file.map(0, 0, false);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(static_cast<const char*>(whole)[4095], 'a');
    MappedFile::unmap(whole, 4096);

    MappedFile missing;
    EXPECT_FALSE(missing.open(dir.filePath("none").toStdString(), false, false));
    EXPECT_EQ(missing.map(0, 10, false), nullptr);
}

TEST(MappedFile, OneMakerAndOneLockHolderAtATime)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("build.lock").toStdString();
    MappedFile maker;
    ASSERT_TRUE(maker.createNew(path));
    EXPECT_TRUE(maker.isWritable());
    MappedFile second;
    EXPECT_FALSE(second.createNew(path));
    EXPECT_EQ(second.lastErrorCode(), EEXIST);

    ASSERT_TRUE(maker.tryLockExclusive());
    // Another open of the same file, in this very process, is refused the
    // lock while the maker holds it, and closing it does not drop the lock.
    MappedFile other;
    ASSERT_TRUE(other.open(path, true, false));
    EXPECT_FALSE(other.tryLockExclusive());
    {
        MappedFile third;
        ASSERT_TRUE(third.open(path, false, false));
    }
    EXPECT_FALSE(other.tryLockExclusive());
    EXPECT_TRUE(maker.isStillAt(path));
    maker.close();
    EXPECT_TRUE(other.tryLockExclusive());

    // A file removed and made again under the name is another file.
    QFile::remove(QString::fromStdString(path));
    EXPECT_FALSE(other.isStillAt(path));
    MappedFile again;
    ASSERT_TRUE(again.createNew(path));
    EXPECT_FALSE(other.isStillAt(path));
    EXPECT_TRUE(again.isStillAt(path));
    MappedFile readOnly;
    ASSERT_TRUE(readOnly.open(path, false, false));
    EXPECT_FALSE(readOnly.tryLockExclusive());
}

} // namespace

namespace {

// A private file is made only where nothing is: a link there, dangling or
// not, is an existing name and is not followed; what is made is 0600.
TEST(MappedFile, PrivateFilesFollowNoLinkAndAreOursAlone)
{
    QTemporaryDir dir;
    const std::string target = dir.filePath("target").toStdString();
    const std::string link = dir.filePath("link").toStdString();
    const std::string dangling = dir.filePath("dangling").toStdString();
    ASSERT_EQ(::symlink(target.c_str(), dangling.c_str()), 0);
    {
        QFile f(QString::fromStdString(target));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    for (const std::string& name : { link, dangling, target }) {
        MappedFile file;
        EXPECT_FALSE(file.createPrivate(name)) << name;
        EXPECT_EQ(file.lastErrorCode(), EEXIST) << name;
    }
    struct stat st;
    EXPECT_NE(::lstat(target.c_str(), &st), -1);
    EXPECT_EQ(st.st_size, 4);

    const std::string fresh = dir.filePath("fresh").toStdString();
    MappedFile file;
    ASSERT_TRUE(file.createPrivate(fresh));
    EXPECT_TRUE(file.isWritable());
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

namespace {

// Byte ranges of one file lock apart: two holders take different bytes, the
// same byte only once; a holder sees another's lock and never its own.
TEST(MappedFile, RangesOfOneFileLockApart)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("l.lock").toStdString();
    MappedFile a;
    MappedFile b;
    ASSERT_TRUE(a.openLockFile(path));
    ASSERT_TRUE(b.openLockFile(path));
    ASSERT_TRUE(a.tryLockRange(0, 1));
    EXPECT_TRUE(a.tryLockRange(0, 2)) << "a range overlapping its own";
    a.unlockRange(1, 1);
    EXPECT_FALSE(a.lockedElsewhere(0, 1));
    EXPECT_TRUE(b.lockedElsewhere(0, 1));
    EXPECT_FALSE(b.tryLockRange(0, 1));
    EXPECT_TRUE(b.lockedElsewhere(0, 0));
    ASSERT_TRUE(b.tryLockRange(1, 1));
    EXPECT_FALSE(a.tryLockExclusive());
    ASSERT_TRUE(a.replaceText("holder a\n"));
    EXPECT_EQ(b.readText(100), "holder a\n");
    ASSERT_TRUE(a.replaceText("a\n"));
    EXPECT_EQ(b.readText(100), "a\n") << "cut to its new length";
    a.close();
    EXPECT_TRUE(b.tryLockExclusive());

    // Made for every user who opens the document to lock; another user's
    // file that this one may not write still shows its locks.
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        MappedFile other;
        ASSERT_TRUE(other.openLockFile(path));
        EXPECT_FALSE(other.isWritable());
        EXPECT_TRUE(other.lockedElsewhere(0, 1));
        EXPECT_FALSE(other.tryLockRange(2, 1));
        ::chmod(path.c_str(), 0666);
    }

    // A link at the name is never followed.
    const std::string link = dir.filePath("link.lock").toStdString();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    MappedFile c;
    EXPECT_FALSE(c.openLockFile(link));
    EXPECT_EQ(c.lastErrorCode(), ELOOP);
}

} // namespace
