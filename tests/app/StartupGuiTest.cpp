#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "services/BoxAnswerer.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<FileAction, std::string>> opened;

int recordOpen(OrvFunctionality&, FileAction action, const std::string& name)
{
    opened.emplace_back(action, name);
    return 0;
}

int boxMessage(const char* text, int kind) { return showMessage(text, kind); }

// The command object and options of a started program, with message boxes.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        orvFnc = new OrvFunctionality;
        orvFnc->messageFunction = boxMessage;
        opened.clear();
    }
    void TearDown() override
    {
        deleteOrvFunctionality();
        setFileActionHandler(nullptr);
        traceStandardsTables = false;
    }
    TempHome home;
};

const char* scanOf(std::vector<std::string> arguments)
{
    static std::vector<std::string> kept;
    static std::vector<char*> argv;
    kept = std::move(arguments);
    kept.insert(kept.begin(), "orvNT");
    argv.clear();
    for (std::string& a : kept)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return scanCommandLine(static_cast<int>(kept.size()), argv.data());
}

} // namespace

TEST(CommandLine, OnlyALoneScanArgumentIsOpenedAndOptionsAreRead)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* scan;
        bool trace;
    };
    const Case cases[] = {
        { {}, nullptr, false },
        { { "/scans/site1.QJS" }, "/scans/site1.QJS", false },
        { { "room.qjc" }, "room.qjc", false },
        { { "room.XYZim" }, nullptr, false },
        { { "room.qjc", "other.qjc" }, nullptr, false },
        { { "-t" }, nullptr, true },
        { { "/c" }, nullptr, false },
        { { "-x" }, nullptr, false },
        { { "?help" }, nullptr, false },
        { { "-u", "-r", "-t", "plan.qjc" }, nullptr, true },
    };
    for (const Case& c : cases) {
        traceStandardsTables = false;
        const char* scan = scanOf(c.arguments);
        EXPECT_STREQ(scan, c.scan) << (c.arguments.empty() ? "" : c.arguments[0]);
        EXPECT_EQ(traceStandardsTables, c.trace) << (c.arguments.empty() ? "" : c.arguments[0]);
    }
    traceStandardsTables = false;
}

TEST_F(Startup, ScanNamedAtStartOpensLikeTheScanDialog)
{
    setFileActionHandler(recordOpen);
    gv->currentFileReadType = 30;
    EXPECT_TRUE(openFileAtStart("/work/scans/room.qjc"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, FileAction::ReadScannerScanWithTargets);
    EXPECT_EQ(opened[0].second, "/work/scans/room.qjc");
    EXPECT_EQ(gv->lastScanDir, "/work/scans/");
    // The kind announced before is left as it was.
    EXPECT_EQ(gv->currentFileReadType, 30);
}

TEST_F(Startup, AScanLoadedWhileASaveDialogIsOpenLeavesTheSaveASave)
{
    // Save Scan As announces its kind and opens its dialog; meanwhile the
    // CAD link's "load" opens a scan as one named at start is opened.
    setFileActionHandler(recordOpen);
    ASSERT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 112, 0), 0);
    EXPECT_TRUE(openFileAtStart("/work/scans/room.qjc"));
    std::string answer = "/work/scans/copy.qjc";
    EXPECT_EQ(setOrvFnc(commandText(&answer), 2, 0, 0, 0), 0);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, FileAction::ReadScannerScanWithTargets);
    EXPECT_EQ(opened[1].first, FileAction::SaveQjc);
    EXPECT_EQ(opened[1].second, "/work/scans/copy.qjc");
}

TEST_F(Startup, ScanAtStartWithoutALoaderSaysSo)
{
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    EXPECT_TRUE(openFileAtStart("/work/scans/room.qjc"));
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Cannot open /work/scans/room.qjc"))) << seen.text.toStdString();
}

TEST_F(Startup, HomeUnsetWarnsAndAbortStopsTheStart)
{
    homeFromEnvironment = false;
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Abort), &seen);
    EXPECT_FALSE(checkHomeDirectory());
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.text.toStdString(),
        "Environment variable 'HOME' has not been set.\nIf you have just installed Orv Viewer Lite please Abort "
        "and reboot the computer.\nYou may continue (OK), but you will be unable to save changes to the "
        "Global Options.");

    homeFromEnvironment = false;
    answerNextBox(clickStandard(QMessageBox::Ok));
    EXPECT_TRUE(checkHomeDirectory());
}

TEST_F(Startup, MissingHomeFolderIsCreatedOnce)
{
    const QString missing = QString::fromStdString(home.path()) + "/newhome";
    qputenv("HOME", missing.toLocal8Bit());
    homeFromEnvironment = true;
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    EXPECT_TRUE(checkHomeDirectory());
    EXPECT_TRUE(QDir(missing).exists());
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.endsWith(QStringLiteral("Orv Viewer Lite has sucessfully created it!")));
    // Now it exists: nothing more is said.
    EXPECT_TRUE(checkHomeDirectory());
}

TEST_F(Startup, HomeFolderThatCannotBeMadeOffersToGoOnWithoutSaving)
{
    const QString impossible = QString::fromStdString(home.path()) + "/no/such/parent";
    qputenv("HOME", impossible.toLocal8Bit());
    homeFromEnvironment = true;
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    EXPECT_TRUE(checkHomeDirectory());
    EXPECT_FALSE(homeFromEnvironment); // Global Options no longer offer to save
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.contains(QStringLiteral("tried to create ") + impossible + QStringLiteral(" but failed!")));

    homeFromEnvironment = true;
    answerNextBox(clickStandard(QMessageBox::Abort));
    EXPECT_FALSE(checkHomeDirectory());
}

TEST(OptionsFile, UnreadableFileIsReportedAndMissingFileIsNot)
{
    TempHome home;
    {
        gv = new GlobalVariables; // no options file: nothing to say
        SeenBox seen;
        answerNextBox(clickStandard(QMessageBox::Ok), &seen, 20);
        reportOptionsFileProblem();
        // Let the answerer give up before anything else shows a box.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 600)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(seen.seen);
        delete gv;
    }
    QFile damaged(QString::fromStdString(home.optionsFile()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<orvOptions><tab name=\"Miscellaneous\"><unclosed>");
    damaged.close();
    gv = new GlobalVariables;
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    reportOptionsFileProblem();
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.contains(QStringLiteral(".orvXmlOptions"))) << seen.text.toStdString();
    delete gv;
    gv = nullptr;
}
