/*
 * Checks the run log from the choice of its file to the banner at its head. The choice rests on
 * which of five lettered files exist and on their modification times, so the test lays out files
 * of set ages in a temporary folder. Writing goes through openRunLog, logLine and closeRunLog in
 * that order, and the file is read after the close. The log stream and the debug flags are global
 * state shared by the whole process.
 */
#include "app/RunLog.h"
#include "app/ProgramGlobals.h"
#include "math/Trace.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sstream>
#include <sys/stat.h>

namespace {

// Returns void because the ASSERT macros need it; a failure here leaves this helper but not the
// calling test.
void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush(); // a later flush would make the file new again
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Empty lines inside the text are kept, so an index equals the line's position; a final newline
// adds no entry.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST(RunLog, ChoosesAMissingFileFirstThenTheOldest)
{
    const QDateTime base(QDate(2024, 5, 1), QTime(12, 0));
    struct Case {
        const char* name;
        std::vector<int> ageMinutes; // per letter A..E, -1: missing
        char expected;
    };
    // In the second case C wins although B is the oldest file present, since a missing file goes
    // first. In the last, B and D both date from 11:20 and B comes earlier.
    const Case cases[] = {
        { "none yet", { -1, -1, -1, -1, -1 }, 'A' },
        { "third and fifth missing", { 10, 20, -1, 5, -1 }, 'C' },
        { "all there: the oldest", { 10, 20, 50, 5, 30 }, 'C' },
        { "two equally old: the earlier letter", { 10, 40, 20, 40, 5 }, 'B' },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        for (int i = 0; i < 5; ++i)
            if (c.ageMinutes[i] >= 0)
                touch(dir.filePath(QStringLiteral("ORVRun%1.log").arg(QChar('A' + i))),
                    base.addSecs(-60LL * c.ageMinutes[i]));
        EXPECT_EQ(chooseLogFile(folder), folder + "ORVRun" + c.expected + ".log") << c.name;
    }
}

TEST(RunLog, LogFileIsPrivateAndBecomesTheLogStream)
{
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/ORVRunA.log";
    QFile old(QString::fromStdString(name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous run\n");
    old.close();
    // Set explicitly, whatever the umask: opening must tighten the mode of a file that already
    // exists.
    chmod(name.c_str(), 0644);

    ASSERT_TRUE(openRunLog(name));
    logLine("one line");
    closeRunLog();
    struct stat info { };
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("one line\n")); // emptied first
    // Closing has put the log stream back on standard error.
    EXPECT_EQ(&logStream(), &std::cerr);
}

TEST(RunLog, VersionNumbers)
{
    struct Case {
        const char* text;
        int number;
    };
    const Case cases[] = { { "1.2.3.4", 1020304 }, { "3.96", 3960000 }, { "3.96.0.0", 3960000 }, { "", 0 },
        { "0.1.0.0", 10000 }, { "3.95.0.12", 3950012 } };
    for (const Case& c : cases)
        EXPECT_EQ(versionNumber(c.text), c.number) << c.text;
    EXPECT_EQ(versionNumber(buildVersionText()), versionNumber(buildVersionText() + ".0.0"));
    EXPECT_FALSE(buildVersionText().empty());
}

TEST(RunLog, StartBannerNamesTheRunAndEveryDebugFlag)
{
    programPath = "/opt/orv/orvNT";
    clearDebugFlags();
    // Set after the clearing, which would otherwise reset it; this one flag must then read 1 among
    // zeros.
    mainWindowDebug = true;
    std::ostringstream out;
    writeStartBanner(out);
    mainWindowDebug = false;
    const std::vector<std::string> l = lines(out.str());
    ASSERT_GE(l.size(), 33u);
    EXPECT_EQ(l[0], "Logfile for Orv Viewer Lite, version 3.96 Beta  ");
    EXPECT_EQ(l[1], "/opt/orv/orvNT");
    EXPECT_EQ(l[2], buildVersionText());
    // "hh:mm:ss, ddd MMMM d yyyy" with English names whatever the locale.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^System time of run: \\d\\d:\\d\\d:\\d\\d, "
                                                  "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]+ \\d{1,2} \\d{4}$"))
                    .match(QString::fromStdString(l[3]))
                    .hasMatch())
        << l[3];
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], "Debug flags:");
    EXPECT_EQ(l[6], "unspecifiedDebug\t\t\t= 0");
    EXPECT_EQ(l[7], "mainWindowDebug\t\t\t= 1");
    EXPECT_EQ(l[11], "threeDrawOptionsDebug\t= 0");
    EXPECT_EQ(l[30], "componentsBrowserDebug\t\t= 0");
    EXPECT_EQ(l[31], "");
    EXPECT_EQ(l[32], "QJCImageCore 01.00.00.02");
    EXPECT_EQ(l[33], "No Forge");
}
