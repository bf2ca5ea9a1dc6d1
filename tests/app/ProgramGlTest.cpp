// The real program, started as a user would start it, on the test's X
// server: it gets to its event loop, writes its log, and a request to quit
// ends it cleanly.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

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
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            if (readLog().contains(text))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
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
        if (!process.waitForFinished(30000)) {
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
    QThread::msleep(1500);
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
    QThread::msleep(1500);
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
    QThread::msleep(1500);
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
