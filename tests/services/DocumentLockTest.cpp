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

#include <sys/wait.h>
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
    const std::string lockFile = dir.filePath("plant.ovr.olk").toStdString();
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
        dir.filePath("shared/plant.ovr.olk").toStdString());
    DocumentLock shared(dir.filePath("shared/plant.ovr").toStdString(), ".olk");
    ASSERT_EQ(shared.takeOpen(), DocumentLock::Claim::Taken);
    DocumentLock linked(dir.filePath("mine/plant.ovr").toStdString(), ".olk");
    EXPECT_EQ(linked.takeOpen(), DocumentLock::Claim::OpenElsewhere);

    // Someone's own file behind a link of the lock's name stays untouched.
    documentLockTestWrite(dir.filePath("precious.txt"), "precious");
    ASSERT_TRUE(QFile::link(dir.filePath("precious.txt"), dir.filePath("mine/other.ovr.olk")));
    DocumentLock guarded(dir.filePath("mine/other.ovr").toStdString(), ".olk");
    EXPECT_EQ(guarded.takeOpen(), DocumentLock::Claim::NoLock);
    EXPECT_EQ(documentLockTestRead(dir.filePath("precious.txt").toStdString()), "precious");
}

// A save lock that cannot be taken lets no save go on: nothing would tell
// it that no other save runs.
TEST(DocumentLock, ASaveLockThatCannotBeTakenStopsTheSaveAndSaysWhy)
{
    QTemporaryDir dir;
    documentLockTestWrite(dir.filePath("precious.txt"), "precious");
    ASSERT_TRUE(QFile::link(dir.filePath("precious.txt"), dir.filePath("linked.ovr.olk")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.ovr.olk")));
    const struct {
        const char* report;
        const char* why;
    } cases[] = {
        { "linked.ovr", "a link is at its name" },
        { "folder.ovr", "something that is not a file is at its name" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const std::string report = dir.filePath(QString::fromLatin1(c.report)).toStdString();
        DocumentLock lock(report, ".olk");
        std::string error;
        EXPECT_FALSE(lock.takeSave(0, &error));
        EXPECT_EQ(error, "its lock file " + report + ".olk cannot be taken: " + c.why);
    }
    EXPECT_EQ(documentLockTestRead(dir.filePath("precious.txt").toStdString()), "precious");
    // A folder still to be made holds no other save.
    EXPECT_TRUE(DocumentLock(dir.filePath("new/plant.ovr").toStdString(), ".olk").takeSave(0));
}

// Documents whose names differ only in their ending or its letter case are
// two documents: each has its own lock, and both are open at once.
TEST(DocumentLock, NamesThatDifferInTheirEndingOrItsCaseHaveALockEach)
{
    const struct {
        const char* first;
        const char* second;
    } pairs[] = { { "plant", "plant.ovr" }, { "pipe-room.ovr", "pipe-room.OVR" }, { "plant.ovr", "plant.xml" } };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair.first) + " and " + pair.second);
        QTemporaryDir dir;
        const std::string first = dir.filePath(QString::fromLatin1(pair.first)).toStdString();
        const std::string second = dir.filePath(QString::fromLatin1(pair.second)).toStdString();
        EXPECT_EQ(DocumentLock::lockFileOf(first, ".olk"), first + ".olk");
        EXPECT_NE(DocumentLock::lockFileOf(first, ".olk"), DocumentLock::lockFileOf(second, ".olk"));
        DocumentLock one(first, ".olk");
        DocumentLock other(second, ".olk");
        EXPECT_EQ(one.takeOpen(), DocumentLock::Claim::Taken);
        EXPECT_EQ(other.takeOpen(), DocumentLock::Claim::Taken);
        EXPECT_TRUE(one.takeSave(0));
        EXPECT_TRUE(other.takeSave(0));
    }
}

// A program that closes the document holds the whole lock file for a moment
// while it takes the file along: one that opens the document meanwhile gets
// it, and is not told that it is open elsewhere. The other program lets go
// a moment after this one begins to open the document, well within the time
// a lock seen held is looked at again.
TEST(DocumentLock, ADocumentAnotherProgramIsClosingOpensHere)
{
    QTemporaryDir dir;
    const std::string report = dir.filePath("plant.ovr").toStdString();
    const std::string lockFile = DocumentLock::lockFileOf(report, ".olk");
    for (const bool asking : { false, true }) {
        SCOPED_TRACE(asking ? "asked whether it is open elsewhere" : "opened");
        int news[2];
        int go[2];
        ASSERT_EQ(::pipe(news), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t closing = ::fork();
        ASSERT_GE(closing, 0);
        if (closing == 0) {
            // The other program: it has the document open, then lets go as
            // DocumentLock does, slowly.
            ::close(news[0]);
            ::close(go[1]);
            orv::platform::MappedFile file;
            if (!file.openLockFile(lockFile) || !file.tryLockRange(0, 1))
                _exit(2);
            file.replaceText("Program,other\nProcess,1\n");
            if (!file.tryLockRange(0, 0))
                _exit(3);
            const char ready = 'r';
            if (::write(news[1], &ready, 1) != 1)
                _exit(4);
            char started = 0;
            if (::read(go[0], &started, 1) != 1)
                _exit(5);
            ::usleep(20000); // the test's input: the moment it still holds the lock while it lets go
            QFile::remove(QString::fromStdString(lockFile));
            file.close();
            _exit(0);
        }
        ::close(news[1]);
        ::close(go[0]);
        char ready = 0;
        ASSERT_EQ(::read(news[0], &ready, 1), 1);
        ::close(news[0]);
        DocumentLock here(report, ".olk");
        const char started = 's';
        ASSERT_EQ(::write(go[1], &started, 1), 1);
        ::close(go[1]);
        if (asking)
            EXPECT_FALSE(here.openElsewhere());
        else
            EXPECT_EQ(here.takeOpen(), DocumentLock::Claim::Taken) << here.holder().description();
        int status = 0;
        ASSERT_EQ(::waitpid(closing, &status, 0), closing);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}
