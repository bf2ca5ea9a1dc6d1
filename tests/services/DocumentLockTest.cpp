// The lock of a document several programs may open: byte 0 for the program
// that has it open (the file names it), byte 1 for a save that runs; a
// stale file is taken over, the file goes with its last holder, and a link
// at its name is never followed.
#include "services/DocumentLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

#include <unistd.h>

namespace {

std::string documentLockTestRead(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void documentLockTestWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// What the lock file says of its holder comes back as written; any other
// bytes name no one in particular, and never fail.
TEST(DocumentLock, TheFileNamesItsHolderAndAnyBytesAreRead)
{
    DocumentLockHolder holder;
    holder.program = "orvNT";
    holder.user = "alice";
    holder.host = "ws12";
    holder.process = 4711;
    const std::string text = documentLockText(holder);
    EXPECT_EQ(text, "Program,orvNT\nUser,alice\nHost,ws12\nProcess,4711\n");
    const DocumentLockHolder back = parseDocumentLockText(text);
    EXPECT_EQ(back.description(), "orvNT of alice on ws12 (process 4711)");
    // A line end or comma in a name cannot break the file's lines.
    holder.user = "a,b\nProcess,1";
    EXPECT_EQ(parseDocumentLockText(documentLockText(holder)).user, "a b Process 1");

    struct Case {
        std::string bytes;
        std::string description;
    };
    const Case cases[] = {
        { "", "another program" },
        { "1\n", "another program" },
        { "Program,orvNT\r\nHost,ws12\r\n", "orvNT on ws12" },
        { "Process,-3\nProcess,12x\nUser,bob", "another program of bob" },
        { std::string("\0\xff,\n,,\n", 7), "another program" },
        { "Process,99999999999999999999999\n", "another program" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDocumentLockText(c.bytes).description(), c.description) << c.bytes;
}

// One program has a document open at a time; a file nobody holds is taken
// over; the last holder takes the file along.
TEST(DocumentLock, OneProgramHasTheDocumentOpenAndAStaleLockIsTakenOver)
{
    QTemporaryDir dir;
    const std::string report = dir.filePath("plant.ovr").toStdString();
    const std::string lockFile = dir.filePath("plant.olk").toStdString();
    EXPECT_EQ(DocumentLock::lockFileOf(report, ".olk"), lockFile);
    {
        // Left by a program that died: nobody holds it.
        documentLockTestWrite(QString::fromStdString(lockFile), "Program,old\nProcess,1\n");
        DocumentLock first(report, ".olk");
        ASSERT_EQ(first.takeOpen(), DocumentLock::Claim::Taken);
        EXPECT_EQ(parseDocumentLockText(documentLockTestRead(lockFile)).process, static_cast<long long>(::getpid()));

        // Another holder (as another program would be) is told who has it.
        DocumentLock second(report, ".olk");
        DocumentLockHolder named;
        EXPECT_TRUE(second.openElsewhere(&named));
        EXPECT_EQ(second.takeOpen(), DocumentLock::Claim::OpenElsewhere);
        EXPECT_EQ(second.holder().process, static_cast<long long>(::getpid()));
        EXPECT_EQ(named.description(), second.holder().description());
        EXPECT_FALSE(first.openElsewhere()) << "a lock of its own is no other program's";

        // A save runs beside the one that has it open; a second save waits.
        ASSERT_TRUE(second.takeSave(0));
        DocumentLock third(report, ".olk");
        std::string busy;
        EXPECT_FALSE(third.takeSave(0, &busy));
        EXPECT_NE(busy.find("another program is saving it"), std::string::npos) << busy;
        second.releaseSave();
        EXPECT_TRUE(third.takeSave(0));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockFile))) << "the last holder takes it along";

    // Let go, the next program takes it.
    DocumentLock again(report, ".olk");
    EXPECT_EQ(again.takeOpen(), DocumentLock::Claim::Taken);
}

// The lock of a document kept as a link is beside the file it leads to; a
// link at the lock file's own name is never followed.
TEST(DocumentLock, LinksLeadToOneLockAndALinkedLockFileIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("shared")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("mine")));
    documentLockTestWrite(dir.filePath("shared/plant.ovr"), "report");
    ASSERT_TRUE(QFile::link(dir.filePath("shared/plant.ovr"), dir.filePath("mine/plant.ovr")));
    EXPECT_EQ(DocumentLock::lockFileOf(dir.filePath("mine/plant.ovr").toStdString(), ".olk"),
        dir.filePath("shared/plant.olk").toStdString());
    DocumentLock shared(dir.filePath("shared/plant.ovr").toStdString(), ".olk");
    ASSERT_EQ(shared.takeOpen(), DocumentLock::Claim::Taken);
    DocumentLock linked(dir.filePath("mine/plant.ovr").toStdString(), ".olk");
    EXPECT_EQ(linked.takeOpen(), DocumentLock::Claim::OpenElsewhere);

    // Someone's own file behind a link of the lock's name stays untouched.
    documentLockTestWrite(dir.filePath("precious.txt"), "precious");
    ASSERT_TRUE(QFile::link(dir.filePath("precious.txt"), dir.filePath("mine/other.olk")));
    DocumentLock guarded(dir.filePath("mine/other.ovr").toStdString(), ".olk");
    EXPECT_EQ(guarded.takeOpen(), DocumentLock::Claim::NoLock);
    EXPECT_TRUE(guarded.takeSave(0)) << "nothing to wait for";
    EXPECT_EQ(documentLockTestRead(dir.filePath("precious.txt").toStdString()), "precious");
}
