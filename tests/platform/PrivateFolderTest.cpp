#include "platform/PrivateFolder.h"
#include "platform/SystemInfo.h"
#include "platform/gui/QuitSignals.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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
    EXPECT_TRUE(orvtest::waitFor([] { return quitCalls > 0; })) << "the signal did not reach the event loop";
    EXPECT_EQ(quitCalls, 1);
}

// Later quit signals (a terminal that closes sends two; a user presses
// Ctrl+C again) never end the process while the program keeps its work, nor
// at once: they give it a time to end on its own, which stops while the work
// runs and starts again after it. Run out, the process ends as the signal
// ends it. One signal alone only reaches the event loop. Each case in a
// process of its own, with a grace of one second.
TEST(QuitSignals, LaterSignalsWaitForTheWorkAndEndTheProcessOnlyWhenTheirTimeRunsOut)
{
    struct Case {
        int before; // signals before the work starts
        int during; // signals while the work runs
        int secondsAfter; // how long the process goes on after the work
        int signal;
        bool endsBySignal;
        const char* what;
    };
    const Case cases[] = {
        { 1, 0, 2, SIGTERM, false, "one signal: the process goes on" },
        { 2, 0, 0, SIGHUP, false, "two signals, a quick end: the process ends on its own" },
        { 3, 0, 4, SIGHUP, true, "three signals, no end: the time runs out" },
        { 1, 2, 0, SIGINT, false, "signals during a long work: it is done" },
        { 1, 1, 4, SIGTERM, true, "a signal during the work, no end after it: the time runs out" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int news[2];
        ASSERT_EQ(::pipe(news), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(news[0]);
            QObject owner;
            if (!watchQuitSignals(&owner, countQuit, 1))
                _exit(2);
            // How long the work and the process take is the test's input.
            const auto waitSeconds = [](double seconds) {
                for (int i = 0; i < int(seconds * 20); ++i)
                    ::usleep(50000);
            };
            for (int i = 0; i < c.before; ++i)
                ::raise(c.signal);
            setQuitWorkRunning(true);
            for (int i = 0; i < c.during; ++i)
                ::raise(c.signal);
            waitSeconds(c.during > 0 ? 2 : 0); // longer than the grace
            setQuitWorkRunning(false);
            // Alive after the work: said to the test.
            const char alive = 'a';
            if (::write(news[1], &alive, 1) != 1)
                _exit(3);
            waitSeconds(c.secondsAfter);
            _exit(7);
        }
        ::close(news[1]);
        char heard = 0;
        EXPECT_EQ(::read(news[0], &heard, 1), 1) << "ended before the work was done";
        ::close(news[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.endsBySignal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        }
    }
}
