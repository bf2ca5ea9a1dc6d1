// The real program, started as a user would start it, on the test's X
// server: it gets to its event loop, writes its log, and a request to quit
// ends it cleanly.
#include "ProgramFixture.h"

#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "services/BackingFrame.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QAction>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && temp.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("TEMP"), temp.path());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        logName = temp.path() + QStringLiteral("/orvNT-%1/ORVRunA.log").arg(geteuid());
    }

    // Waits until the log holds text: the program has reached that point.
    bool waitForLog(const QString& text, int milliseconds = 60000)
    {
        orvtest::waitFor(
            [&] { return readLog().contains(text) || process.state() == QProcess::NotRunning; }, milliseconds);
        return readLog().contains(text);
    }

    QString readLog() const
    {
        QFile file(logName);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // Asks the program to quit as the session would, and answers its exit
    // code (-1 when it did not end).
    int quitProgram()
    {
        process.terminate();
        // Minutes, not seconds: a loaded machine can hold up its ending.
        if (!process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QTemporaryDir home, temp;
    QProcess process;
    QString logName;
};

} // namespace

TEST_F(Program, StartsToItsEventLoopAndQuitsCleanly)
{
    process.start(QStringLiteral(ORV_PROGRAM), {});
    ASSERT_TRUE(process.waitForStarted());
    // The OpenGL lines are written just before the event loop runs.
    ASSERT_TRUE(waitForLog(QStringLiteral("OpenGL"))) << readLog().toStdString();
    EXPECT_EQ(quitProgram(), 0);

    const QStringList lines = readLog().split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 33);
    EXPECT_EQ(lines[0], QStringLiteral("Logfile for Orv Viewer Lite, version 3.96 Beta  "));
    EXPECT_EQ(lines[1], QStringLiteral(ORV_PROGRAM));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("System time of run: ")));
    EXPECT_EQ(lines[5], QStringLiteral("Debug flags:"));
    for (int i = 6; i < 31; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("= 0"))) << lines[i].toStdString();
    EXPECT_EQ(lines[32], QStringLiteral("QJCImageCore 01.00.00.02"));
    EXPECT_EQ(lines[33], QStringLiteral("No Forge"));
    // The log ends with the program's last word.
    EXPECT_TRUE(readLog().endsWith(QStringLiteral("orvMain ==> shut down, exit status 0\n"))) << readLog().toStdString();

    const QString console = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_TRUE(console.contains(QStringLiteral("Orv Viewer Lite, version 3.96 Beta  \t\t\t Q+J UK Ltd\n")));
    EXPECT_TRUE(console.contains(QStringLiteral("Logging (for debugging) to file ") + logName));
    EXPECT_EQ(QFile(logName).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(Program, ScanOnTheCommandLineDoesNotStopTheStart)
{
    // The scan opens in its views without a word to the user; a quit
    // request ends the program as the exit command would.
    // A copy: the program keeps the scan's window layout beside it.
    const QString scan = home.path() + QStringLiteral("/pipe-room.qjc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), scan));
    process.start(QStringLiteral(ORV_PROGRAM), { scan });
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitForLog(QStringLiteral("OpenGL"))) << readLog().toStdString();
    // The scan was opened before the event loop ran; a while of the loop
    // shows that nothing comes after it: no message, no end.
    RunningProgram::settle(1500);
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_EQ(quitProgram(), 0);
    const QString log = readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("QJC converted version: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("showMessage ==> "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("not available"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("orvMain ==> shut down, exit status 0\n")));
}

TEST_F(Program, ACleanRunOnTheSampleScanLogsNoErrorAndWritesNothingWhereItStarted)
{
    // Started from a folder of its own, as from a desktop or a shell.
    const QString start = home.path() + QStringLiteral("/start");
    ASSERT_TRUE(QDir().mkpath(start));
    const QString scan = home.path() + QStringLiteral("/pipe-room.qjc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), scan));
    process.setWorkingDirectory(start);
    process.start(QStringLiteral(ORV_PROGRAM), { scan });
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitForLog(QStringLiteral("QJC converted version: "))) << readLog().toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("OpenGL"))) << readLog().toStdString();
    // A while of the event loop shows that no error comes after the start.
    RunningProgram::settle(1500);
    EXPECT_EQ(quitProgram(), 0);

    for (const QString& line : readLog().split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("problem"), Qt::CaseInsensitive)) << line.toStdString();
    }
    const QStringList written = QDir(start).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(written.isEmpty()) << written.join(QStringLiteral(", ")).toStdString();
}

TEST_F(Program, AModelReportOnTheCommandLineOpensTheModelFromAnyFolder)
{
    // The sample model copied to a folder of its own; the program started
    // in another.
    const QString site = home.path() + QStringLiteral("/site");
    const QString start = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(site) && QDir().mkpath(start));
    const QString samples = QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath();
    for (const char* name : { "pipe-room.qjc", "pipe-room-2.qjc", "pipe-room.ovr", "pipe-room-plan.dxf" })
        ASSERT_TRUE(QFile::copy(samples + "/" + name, site + "/" + name)) << name;
    process.setWorkingDirectory(start);
    process.start(QStringLiteral(ORV_PROGRAM), { QStringLiteral("../site/pipe-room.ovr") });
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitForLog(QStringLiteral("OpenGL"))) << readLog().toStdString();
    // The report was opened before the event loop ran; a while of the loop
    // shows that nothing is said after it.
    RunningProgram::settle(1500);
    EXPECT_EQ(quitProgram(), 0);
    // The report was read and its plan found beside it; nothing was said
    // of a missing scan.
    const QString console = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_TRUE(console.contains(QStringLiteral("filename ") + site + QStringLiteral("/pipe-room-plan.dxf")))
        << console.toStdString();
    const QString log = readLog();
    EXPECT_FALSE(log.contains(QStringLiteral("showMessage ==> "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("tellScanLocations"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("orvMain ==> shut down, exit status 0\n")));
}

// Started from a shell in a terminal that is then closed: the program gets
// SIGHUP twice (the shell passes one on, the kernel sends one as the
// terminal goes). Its modified model goes to its recovery copy, the question
// it was showing waits no longer, and it ends with its last word in the log.
TEST_F(Program, ATerminalThatClosesLeavesTheRecoveryCopyAndTheProgramEnds)
{
    // A report as earlier versions wrote it, holding a tie-in twice: opened,
    // the model merges the copy, has that change to save, and says so in a
    // box that waits for OK.
    const QString site = home.path() + QStringLiteral("/site");
    std::string report;
    {
        RunningProgram maker;
        threeDrawMulti_c* view
            = maker.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), site);
        ASSERT_NE(view, nullptr);
        report = view->getModelFileName();
        for (int i = 0; i < 2; ++i) {
            TieInRecord copy;
            copy.position = Vector3d(1.5, 2, 0.5);
            copy.direction = Vector3d(1.5, 2, 0.46);
            copy.value = 0.02;
            copy.label = "Valve 12";
            view->addTieInObject(copy);
        }
        view->setModified(true);
        mainWindow->action("fileSaveModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified(); })) << "the model saved";
        ASSERT_FALSE(view->isModified());
        view->getFrame()->dismiss();
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    }
    const QString recovery = site + QStringLiteral("/pipe-room.recovery.ovr");
    ASSERT_FALSE(QFileInfo::exists(recovery));

    // The program in a terminal of its own, as a shell there starts it.
    QProcessEnvironment environment = process.processEnvironment();
    std::vector<std::string> settings;
    for (const QString& setting : environment.toStringList())
        settings.push_back(setting.toStdString());
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::string program = ORV_PROGRAM;
    std::vector<char*> argv { program.data(), report.data(), nullptr };
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The terminal's screen is read, as a terminal would, so that the
    // program never waits to write to it.
    QString screen;
    const auto readScreen = [&screen, terminal] {
        char bytes[4096];
        pollfd ready { terminal, POLLIN, 0 };
        while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
            const ssize_t n = ::read(terminal, bytes, sizeof bytes);
            if (n <= 0)
                break;
            screen += QString::fromLocal8Bit(bytes, int(n));
        }
    };
    // The box is up and waits for its answer, so that the signals come
    // while it waits, as they do for a user.
    const auto waitsForTheAnswer = [&] {
        const QString log = readLog();
        const int asked = log.indexOf(QStringLiteral("extra copy of its tie-ins"));
        return asked >= 0 && log.indexOf(QStringLiteral("runBox ==> waiting for an answer"), asked) >= 0;
    };
    orvtest::waitFor(
        [&] {
            readScreen();
            return waitsForTheAnswer();
        },
        60000);
    ASSERT_TRUE(waitsForTheAnswer()) << readLog().toStdString();
    readScreen();

    // The terminal closes: its shell passes SIGHUP on to the program's
    // group, and the kernel sends it again as the terminal goes.
    // The two come apart (two signals of a kind that meet are one), well
    // before the program could have written its copies.
    ASSERT_EQ(::kill(-child, SIGHUP), 0);
    QThread::msleep(20); // the test's input: the second signal a moment after the first
    ::close(terminal);

    int status = 0;
    pid_t ended = 0;
    orvtest::waitFor([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; }, 60000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the program did not end:\n" << readLog().toStdString();
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << readLog().toStdString();
    const QString log = readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("writeRecoveryCopies ==> wrote ") + recovery)) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(recovery));
    EXPECT_TRUE(log.endsWith(QStringLiteral("orvMain ==> shut down, exit status 0\n"))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("onQuitRequest ==> told to stop")), 1) << log.toStdString();
}
