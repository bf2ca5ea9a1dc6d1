#include "platform/PrivateFolder.h"
#include "platform/gui/QuitSignals.h"
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::platform;

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat info { };
    lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(PrivateFolder, MadeForTheUserAloneAndReused)
{
    QTemporaryDir base;
    std::string problem;
    const std::string folder = privateTemporaryFolder(&problem, base.path().toStdString());
    ASSERT_FALSE(folder.empty()) << problem;
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.rfind(base.path().toStdString() + "/orvNT-", 0), 0u);
    EXPECT_EQ(modeOf(folder), 0700u);

    // A folder left open to others is closed again, not refused.
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(privateTemporaryFolder(nullptr, base.path().toStdString()), folder);
    EXPECT_EQ(modeOf(folder), 0700u);

    const std::string file = folder + "log.txt";
    ASSERT_TRUE(preparePrivateFile(file, &problem)) << problem;
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(PrivateFolder, NameTakenByALinkOrAFileIsRefused)
{
    QTemporaryDir base, elsewhere;
    const std::string expected = base.path().toStdString() + "/orvNT-" + std::to_string(geteuid());
    // Someone else got there first with a link to a folder of theirs.
    ASSERT_EQ(symlink(elsewhere.path().toLocal8Bit().constData(), expected.c_str()), 0);
    std::string problem;
    EXPECT_TRUE(privateTemporaryFolder(&problem, base.path().toStdString()).empty());
    EXPECT_FALSE(problem.empty());
    unlink(expected.c_str());

    QFile blocker(QString::fromStdString(expected));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(privateTemporaryFolder(nullptr, base.path().toStdString()).empty());
}

TEST(PrivateFolder, FileNameTakenByALinkIsNotFollowed)
{
    QTemporaryDir base;
    const std::string folder = privateTemporaryFolder(nullptr, base.path().toStdString());
    ASSERT_FALSE(folder.empty());
    const std::string victim = base.path().toStdString() + "/victim.txt";
    QFile v(QString::fromStdString(victim));
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep me");
    v.close();
    const std::string link = folder + "ORVRunA.log";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(preparePrivateFile(link));
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));
}

TEST(PrivateFolder, TemporaryLocationNeverTheRoot)
{
    const QByteArray savedTemp = qgetenv("TEMP"), savedTmpdir = qgetenv("TMPDIR");
    qunsetenv("TEMP");
    qunsetenv("TMPDIR");
    EXPECT_EQ(temporaryLocation(), "/tmp");
    qputenv("TMPDIR", "/var/tmp");
    EXPECT_EQ(temporaryLocation(), "/var/tmp");
    qputenv("TEMP", "/somewhere");
    EXPECT_EQ(temporaryLocation(), "/somewhere");
    for (const auto& [name, saved] : { std::pair<const char*, QByteArray> { "TEMP", savedTemp },
             std::pair<const char*, QByteArray> { "TMPDIR", savedTmpdir } }) {
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
}

TEST(SystemInfo, NamesFromTheEnvironmentAndTheSystem)
{
    const QByteArray saved = qgetenv("USER");
    qputenv("USER", "surveyor");
    EXPECT_EQ(loginName(), "surveyor");
    qunsetenv("USER");
    EXPECT_FALSE(loginName().empty()); // LOGNAME or the user database
    qputenv("USER", saved);
    EXPECT_FALSE(hostName().empty());
    EXPECT_NE(systemDescription().find(' '), std::string::npos);
}

namespace {
int quitCalls = 0;
void countQuit() { ++quitCalls; }
} // namespace

TEST(QuitSignals, TerminationReachesTheEventLoop)
{
    QObject owner;
    ASSERT_TRUE(watchQuitSignals(&owner, countQuit));
    ::raise(SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (quitCalls == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(quitCalls, 1);
}

// A program that does not end on a quit signal (an operation that does not
// give up) ends on a second one at once, as the signal itself ends it; one
// signal alone only reaches the event loop.
TEST(QuitSignals, ASecondSignalEndsTheProcess)
{
    for (const int sent : { 1, 2 }) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QObject owner;
            if (!watchQuitSignals(&owner, countQuit))
                _exit(2);
            for (int i = 0; i < sent; ++i)
                ::raise(SIGTERM);
            _exit(7);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (sent == 1) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
    }
}
