/*
 * Checks what the program does from its command line to its shut-down. Tests on the Startup
 * fixture hand a file name or a home folder to the start-up functions and look at what a recording
 * file handler or an answered message box received. The options-file tests write a bad file and
 * look for the report in a box, the run log and the status line. The composition-root tests start
 * a RunningProgram, read back the functions its modules hold, call many of them, and read them
 * again once the program has been destroyed. Much of the state is global (gv, orvFnc, the file
 * handler, the log stream, the progress meter), so each test sets what it depends on.
 */
#include "ProgramFixture.h"

#include "annotations/AnnotationStore.h"
#include "app/CommandBridge.h"
#include "app/HookSlots.h"
#include "app/OrvInterface.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleHooks.h"
#include "fitting/ModelFit.h"
#include "math/Trace.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/ListViewHooks.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneTreeState.h"
#include "options/Options2D.h"
#include "plans/DXFViewerP.h"
#include "plans/PlanViewImageGenerator.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/PointThinning.h"
#include "scanimage/ScanCallbacks.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/scroll_c.h"
#include "view3d/EntityCommands.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ThreeDrawMulti.h"
#include "services/BoxAnswerer.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/Progress.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace {

// Filled by recordOpen in the order of the calls, so tests can check which action came first as
// well as which file it named. It outlives a single test; SetUp empties it.
std::vector<std::pair<FileAction, std::string>> opened;

// Stands in for the program's loader: it notes the action and the name, touches no file and
// answers 0. Paths that do not exist can therefore be "opened" in the tests that install it.
int recordOpen(OrvFunctionality&, FileAction action, const std::string& name)
{
    opened.emplace_back(action, name);
    return 0;
}

// Turns the command object's messages into showMessage boxes, which a test can answer and read
// through answerNextBox.
int boxMessage(const char* text, int kind) { return showMessage(text, kind); }

// The command object and options of a started program, with message boxes.
class Startup : public ::testing::Test {
protected:
    // Runs after the home member has been constructed, so the globals are made with the temporary
    // home in place. No file handler is installed here: a test that wants opens recorded installs
    // recordOpen itself.
    void SetUp() override
    {
        gv = new GlobalVariables;
        orvFnc = new OrvFunctionality;
        orvFnc->messageFunction = boxMessage;
        opened.clear();
    }
    // Takes out the handler and clears the trace flag, because both are global and would otherwise
    // reach the next test.
    void TearDown() override
    {
        deleteOrvFunctionality();
        setFileActionHandler(nullptr);
        traceStandardsTables = false;
    }
    // As a fixture member it is made afresh for each test and is destroyed only after TearDown has
    // run.
    TempHome home;
};

// Builds a command line as main receives it, the program's name first, and gives back the files
// found on it. The vector is taken by value because argv points into its strings; the name is
// inserted before the pointers are collected, since inserting moves the strings.
std::vector<std::string> filesOf(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "orvNT");
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    // The closing null is not part of the count: for { "-t" } the count is 2 while argv has three
    // entries.
    argv.push_back(nullptr);
    return scanCommandLine(static_cast<int>(arguments.size()), argv.data());
}

} // namespace

// Walks a table of command lines. A leading slash does not decide by itself: "/scans/site1.QJS" is
// a file while "/c" is not. Unknown options such as "-x" are dropped without becoming files, and
// "-t" is honoured before or after a file name.
TEST(CommandLine, EveryArgumentThatIsNoOptionNamesAFileAndOptionsAreRead)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> files;
        // The expected traceStandardsTables after the scan: true in the rows holding "-t", false
        // in the others.
        bool trace;
    };
    const Case cases[] = {
        { {}, {}, false },
        { { "/scans/site1.QJS" }, { "/scans/site1.QJS" }, false },
        { { "room.qjc" }, { "room.qjc" }, false },
        { { "room.XYZim" }, { "room.XYZim" }, false },
        { { "../site/Room.OVR" }, { "../site/Room.OVR" }, false },
        { { "room.qjc", "other.qjc" }, { "room.qjc", "other.qjc" }, false },
        { { "a/pipe-room.ovr", "b/pipe-room.ovr" }, { "a/pipe-room.ovr", "b/pipe-room.ovr" }, false },
        { { "/tmp/x.ovr", "-t" }, { "/tmp/x.ovr" }, true },
        { { "-t" }, {}, true },
        { { "/c" }, {}, false },
        { { "-x" }, {}, false },
        { { "?help" }, {}, false },
        { { "-u", "-r", "-t", "plan.qjc" }, { "plan.qjc" }, true },
    };
    for (const Case& c : cases) {
        // Reset for each row, or the flag set by one "-t" row would still be true in the next row,
        // which expects false.
        traceStandardsTables = false;
        // Labels a failure with the row's first argument; the row without arguments has nothing to
        // show.
        const std::string named = c.arguments.empty() ? "" : c.arguments[0];
        EXPECT_EQ(filesOf(c.arguments), c.files) << named;
        EXPECT_EQ(traceStandardsTables, c.trace) << named;
    }
    traceStandardsTables = false;
}

TEST_F(Startup, ScanNamedAtStartOpensLikeTheScanDialog)
{
    setFileActionHandler(recordOpen);
    // Set to a known value beforehand, so that the check at the end would notice if opening the
    // file changed it.
    gv->currentFileReadType = 30;
    // A scan that is there: its folder is where the scan dialog starts next.
    const std::string scan = home.file("scans/room.qjc");
    // QFile creates a file but not the folders above it, so the folder has to be there before the
    // open below.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.file("scans"))));
    QFile file(QString::fromStdString(scan));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(openFileAtStart(scan.c_str()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, FileAction::ReadScannerScanWithTargets);
    EXPECT_EQ(opened[0].second, scan);
    // The folder is kept with its closing slash: for ".../scans/room.qjc" it is ".../scans/".
    EXPECT_EQ(gv->lastScanDir, home.file("scans/"));
    // The kind announced before is left as it was.
    EXPECT_EQ(gv->currentFileReadType, 30);
}

// The ending picks the action: the .qjc name of the test before became a scan read, this .ovr name
// becomes OpenModelReport. The test makes no file at this path; the name alone is handed to the
// recorder.
TEST_F(Startup, AModelReportNamedAtStartOpensAsTheImportOpensIt)
{
    setFileActionHandler(recordOpen);
    gv->currentFileReadType = 30;
    EXPECT_TRUE(openFileAtStart("/work/models/room.ovr"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, FileAction::OpenModelReport);
    EXPECT_EQ(opened[0].second, "/work/models/room.ovr");
    EXPECT_EQ(gv->currentFileReadType, 30);
}

TEST_F(Startup, AScanLoadedWhileASaveDialogIsOpenLeavesTheSaveASave)
{
    // Save Scan As announces its kind and opens its dialog; meanwhile the
    // CAD link's "load" opens a scan as one named at start is opened.
    setFileActionHandler(recordOpen);
    // The first half of a save: it announces the kind and names no file yet. The path follows in a
    // second call, and the open in between must not alter what was announced.
    ASSERT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 112, 0), 0);
    EXPECT_TRUE(openFileAtStart("/work/scans/room.qjc"));
    std::string answer = "/work/scans/copy.qjc";
    // The second half brings the chosen path as text. It has to be matched with the kind announced
    // before the open, so it arrives as SaveQjc and not as another read.
    EXPECT_EQ(setOrvFnc(commandText(&answer), 2, 0, 0, 0), 0);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, FileAction::ReadScannerScanWithTargets);
    EXPECT_EQ(opened[1].first, FileAction::SaveQjc);
    EXPECT_EQ(opened[1].second, "/work/scans/copy.qjc");
}

// No handler is installed here, so the open cannot be carried out. The user gets a box naming the
// file, and openFileAtStart still answers true.
TEST_F(Startup, ScanAtStartWithoutALoaderSaysSo)
{
    SeenBox seen;
    // The answer is arranged before the call because the box is modal: the call does not return
    // until something has pressed the button.
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    EXPECT_TRUE(openFileAtStart("/work/scans/room.qjc"));
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Cannot open /work/scans/room.qjc"))) << seen.text.toStdString();
}

// The answer to the warning decides the result: Abort gives false, which ends the start, and OK
// gives true, which goes on without a home folder.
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

    // Set again so that the second run begins from the same state, whatever the first one left.
    homeFromEnvironment = false;
    answerNextBox(clickStandard(QMessageBox::Ok));
    EXPECT_TRUE(checkHomeDirectory());
}

// Only the last folder of the path is missing, and its parent is the temporary home, so
// checkHomeDirectory can make it.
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

// Here the folders above the last one are missing too, and creating it fails. OK goes on with
// homeFromEnvironment cleared; Abort stops the start.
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

    // The run above cleared the flag, which would lead to the warning about an unset HOME instead
    // of the failed creation tested here.
    homeFromEnvironment = true;
    answerNextBox(clickStandard(QMessageBox::Abort));
    EXPECT_FALSE(checkHomeDirectory());
}

// Two halves under one temporary home: first no options file, where nothing may be shown, then a
// damaged one, where a box must name the file.
TEST(OptionsFile, UnreadableFileIsReportedAndMissingFileIsNot)
{
    TempHome home;
    {
        gv = new GlobalVariables; // no options file: nothing to say
        // A box would be modal: shown while the report runs, answered by a
        // watcher that ends with this scope.
        bool boxShown = false;
        // A modal box runs an event loop of its own in which timers still fire. This one looks
        // every 10 ms, notes a box and closes it, so an unexpected box fails the test instead of
        // halting it. It is declared after boxShown, which its lambda refers to, and so is
        // destroyed first.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&boxShown] {
            if (QMessageBox* box = currentMessageBox()) {
                boxShown = true;
                box->close();
            }
        });
        watcher.start(10);
        reportOptionsFileProblem();
        RunningProgram::settle(200); // shows that no box comes later either
        watcher.stop();
        EXPECT_FALSE(boxShown);
        delete gv;
    }
    QFile damaged(QString::fromStdString(home.optionsFile()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The tags are left open, so the text is not well-formed XML and cannot be read to its end.
    damaged.write("<orvOptions><tab name=\"Miscellaneous\"><unclosed>");
    damaged.close();
    gv = new GlobalVariables;
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    reportOptionsFileProblem();
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.contains(QStringLiteral(".orvXmlOptions"))) << seen.text.toStdString();
    delete gv;
    // Cleared because gv is global: a later test would otherwise find a pointer to the deleted
    // object.
    gv = nullptr;
}

// A value of the options file that its field refuses is said when the
// program has its run log and status line to say it on, not only while the
// file is read before either exists.
TEST(OptionsFile, AValueRefusedAtStartUpIsSaidOnTheStatusLineAndInTheRunLog)
{
    RunningProgram program;
    // Gives the written file a value that can be found again as text, ">14</AnnotationFontSize>",
    // and exchanged below for 12.5, which a whole-number field refuses.
    gv->annotationFontSize = 14;
    gv->writeAllOptions();
    QFile file(QString::fromStdString(program.home.optionsFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // Guards the replacement: if the text were not there, replace would change nothing, and the
    // test would fail later for a misleading reason.
    ASSERT_TRUE(text.contains(">14</AnnotationFontSize>"));
    text.replace(">14</AnnotationFontSize>", ">12.5</AnnotationFontSize>");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // Start-up reads the file before the main window is made, and says what
    // it refused once it is.
    auto* read = new GlobalVariables;
    read->loadOptions();
    // After the swap gv is the object that read the edited file and read is the old one, which is
    // then deleted. The global points to a live object throughout, which matters while the program
    // is running.
    std::swap(read, gv);
    delete read;
    // The length of the log before the report. The search starts there, so a message logged
    // earlier cannot satisfy it.
    const std::size_t logged = program.log().size();
    reportOptionsFileProblem();
    const std::string said = "In the options file, Annotation Font Size must be a whole number";
    EXPECT_NE(program.log().find(said, logged), std::string::npos) << program.log().substr(logged);
    ASSERT_NE(statusTextField(), nullptr);
    EXPECT_TRUE(statusTextField()->toPlainText().contains(QString::fromStdString(said)))
        << statusTextField()->toPlainText().toStdString();
    // The refused 12.5 must not slip in cut down to 12 either.
    EXPECT_NE(gv->annotationFontSize, 12);
}

// ---- the composition root ----

TEST(CompositionRoot, EverySlotHoldsTheProgramsAnswerWhileItRunsAndNoneAfterItEnds)
{
    {
        RunningProgram program;
        // A slot is in one of three states. Without a reader it must give a reason; with a reader
        // and a reason it must read as not installed; with a reader and no reason it must read as
        // installed. A newly installed hook therefore fails here until its reason is taken off the
        // list.
        for (const HookSlot& slot : programHookSlots()) {
            SCOPED_TRACE(std::string(slot.group) + ": " + slot.name);
            if (!slot.installed) {
                // A slot the program cannot read (its library is not part of
                // the program, or a seam for tests) stays on the list with
                // its reason.
                EXPECT_NE(slot.leftAtDefault, nullptr);
                continue;
            }
            if (slot.leftAtDefault)
                EXPECT_FALSE(slot.installed()) << "now installed: take it off the list of defaults";
            else
                EXPECT_TRUE(slot.installed()) << "the composition root does not install it";
        }
        // The run log names every message the user is shown.
        showMessage("A message for the log", 1);
        EXPECT_NE(program.log().find("showMessage ==> A message for the log\n"), std::string::npos);
    }
    // Runs after the block above has ended and destroyed the program. It looks only at the slots
    // that had to be installed while it ran.
    for (const HookSlot& slot : programHookSlots())
        if (slot.installed && !slot.leftAtDefault) {
            EXPECT_FALSE(slot.installed()) << slot.group << ": " << slot.name << " was not taken out at shut-down";
        }
}

namespace {

using StartupMessageFunction = int (*)(const char*, int);

// The modules' message functions that start-up fills, one row of its table
// each, read back from the module.
struct StartupMessageRow {
    // Names the row in failures and is also part of the message text sent through the module, so
    // each row's box has its own text.
    const char* module;
    // Gives the function the module holds at the moment of the call, so the same row serves during
    // the run and after shut-down.
    StartupMessageFunction (*installed)();
};

// Reads a callback that has a setter but no getter here: the setter returns the function it
// replaces, so null is set, the old function caught and put back. The module holds null for that
// moment, so this must not run while the module may be calling its callback.
template <class Setter> auto startupHeldBy(Setter set)
{
    const auto old = set(nullptr);
    set(old);
    return old;
}

// Rows read their module in one of three ways: through a getter, from a global variable or through
// startupHeldBy. The lambdas capture nothing, which lets them convert to the plain function
// pointers of the row.
const StartupMessageRow startupMessageRows[] = {
    { "3D views", [] { return threeDrawClass_c::getThreeDrawMessageFunction(); } },
    { "XYZim images", [] { return StartupMessageFunction(xyzimMessageCallback); } },
    { "model-entity commands", [] { return StartupMessageFunction(entityMessageHook()); } },
    { "scanner scans", [] { return StartupMessageFunction(scannerScanMessageFunction()); } },
    { "scan files", [] { return StartupMessageFunction(startupHeldBy(ScanFile::setScanFileMessageCallback)); } },
    { "scan image canvas", [] { return StartupMessageFunction(scrollMsgFunction()); } },
    { "scene tree", [] { return StartupMessageFunction(rotVkMsg); } },
    { "plan-view generator", [] { return StartupMessageFunction(startupHeldBy(setPlanViewMessageHook)); } },
    { "program-wide", [] { return StartupMessageFunction(globalMsgFunction); } },
    { "2D image windows", [] { return StartupMessageFunction(twoDrawMsg); } },
    { "annotations", [] { return StartupMessageFunction(annotationMessageFunction()); } },
    { "fitting engine", [] { return StartupMessageFunction(modelFitMessageFunction()); } },
    { "components browser", [] { return StartupMessageFunction(compBrowserTraceCallback()); } },
};

// A module's progress functions as it calls them: a box of steps opened,
// one step, closed. Null while the module holds none.
struct StartupProgressRow {
    const char* module;
    // True only when the functions the row names are all set, including those, such as a query,
    // that the row's other entries do not call.
    bool (*installed)();
    // Null for modules that are checked only for what they hold; the test then skips the meter
    // part, so step and end are null as well.
    void (*begin)(const std::string& title, int steps);
    void (*step)(int step);
    // Null where the module has no call for closing; the meter must then close by itself on
    // reaching its last step.
    void (*end)();
};

// Each row hides its module's own signature behind the same begin, step and end, so one loop can
// drive them all. A module that is not listed here is not checked by that loop.
const StartupProgressRow startupProgressRows[] = {
    { "multi-model views",
        [] { return multiViewProgressTextFunction() && multiViewProgressStepFunction(); },
        [](const std::string& title, int steps) { multiViewProgressTextFunction()(title.c_str(), steps, 0); },
        [](int step) {
            // This module's step function takes no number and advances by one, so it is called
            // until the wanted step is reached. From 0, step(3) makes three calls; step(5) then
            // makes two more, which completes the five and closes the meter.
            for (int i = getProgressMeterStep(); i < step; ++i)
                multiViewProgressStepFunction()();
        },
        nullptr },
    { "scanner scans and XYZim scans",
        [] {
            const ScanProgressCallbacks& c = scanProgressCallbacks;
            return c.begin && c.step && c.end && c.query && c.text;
        },
        [](const std::string& title, int steps) { scanProgressCallbacks.begin(title, steps, false); },
        [](int step) { scanProgressCallbacks.step(unsigned(step), 5, true); },
        [] { scanProgressCallbacks.end(); } },
    { "scene tree",
        [] { return rotVkStartProgress && rotVkUpdateProgress && rotVkKillProgress && rotVkProgressStep; },
        [](const std::string& title, int steps) { rotVkStartProgress(title, steps, 0); },
        [](int step) { rotVkUpdateProgress(step, 5, 1); }, [] { rotVkKillProgress(); } },
    { "cartesian images",
        [] {
            // The step callback is looked for too, although the entries below use only start,
            // update and kill.
            return startupHeldBy(setCartStartCallback) && startupHeldBy(setCartUpdateCallback)
                && startupHeldBy(setCartKillCallback) && startupHeldBy(setCartStepCallback);
        },
        [](const std::string& title, int steps) { startupHeldBy(setCartStartCallback)(title, steps, false); },
        [](int step) { startupHeldBy(setCartUpdateCallback)(unsigned(step), 5, true); },
        [] { startupHeldBy(setCartKillCallback)(); } },
    { "command object",
        [] { return orvFncStartProgress && orvFncUpdateProgress && orvFncKillProgress && orvFncProgressStep; },
        [](const std::string& title, int steps) { orvFncStartProgress(title, steps, false); },
        [](int step) { orvFncUpdateProgress(unsigned(step), 5, true); }, [] { orvFncKillProgress(); } },
    { "2D image windows", [] { return twoDrawStartProgress && twoDrawUpdateProgress && twoDrawKillProgress; },
        [](const std::string& title, int steps) { twoDrawStartProgress(title, steps, 0); },
        [](int step) { twoDrawUpdateProgress(step, 5, 1); }, [] { twoDrawKillProgress(); } },
    { "point grids",
        [] {
            return startupHeldBy(setCloudStartCallback) && startupHeldBy(setCloudUpdateCallback)
                && startupHeldBy(setCloudTextCallback) && startupHeldBy(setCloudKillCallback);
        },
        [](const std::string& title, int steps) { startupHeldBy(setCloudStartCallback)(title, steps, false); },
        [](int step) { startupHeldBy(setCloudUpdateCallback)(unsigned(step), 5, true); },
        [] { startupHeldBy(setCloudKillCallback)(); } },
    // The modules that keep a box of their own get the box variants
    // themselves.
    { "plan-view generator",
        [] {
            // Compares with the exact functions instead of testing for null, because this row is
            // not driven: holding some other function would otherwise go unnoticed.
            return startupHeldBy(setPlanViewProgressStartHook) == OwnProgressBeginFunction(startProgressPromptBox)
                && startupHeldBy(setPlanViewProgressStepHook) == OwnProgressStepFunction(updateProgressMeter)
                && startupHeldBy(setPlanViewProgressTextHook) == OwnProgressTextFunction(updateProgressBox)
                && startupHeldBy(setPlanViewProgressEndHook) == OwnProgressEndFunction(killProgressMeter);
        },
        nullptr, nullptr, nullptr },
    { "bubble views", bubbleProgressInstalled, nullptr, nullptr, nullptr },
    { "DXF reader", dxfViewerProgressInstalled, nullptr, nullptr, nullptr },
};

} // namespace

// Within the block each module's message function and progress functions are read back and, where
// the row allows, used; after the block the same rows must show that shut-down took them out.
TEST(CompositionRoot, StartUpGivesEveryModuleTheProgramsMessagesAndProgressAndTakesThemBack)
{
    {
        RunningProgram program;
        for (const StartupMessageRow& row : startupMessageRows) {
            SCOPED_TRACE(row.module);
            const StartupMessageFunction message = row.installed();
            // An assertion that ends the test, since the pointer is called a few lines below and a
            // null one would crash.
            ASSERT_EQ(message, programMessageBox);
            // Empties the record so that the comparison below sees this module's box alone.
            program.clearBoxes();
            const std::string text = std::string("A message of the ") + row.module;
            message(text.c_str(), 1);
            // Waits for two things: the box has been recorded and no modal window is left. Going
            // on while one was still open would mix it with the next row's box.
            ASSERT_TRUE(orvtest::waitFor([&] {
                return !program.boxes().empty() && !QApplication::activeModalWidget();
            })) << "the message shown";
            EXPECT_EQ(program.boxes(), std::vector<std::string> { text });
        }
        for (const StartupProgressRow& row : startupProgressRows) {
            SCOPED_TRACE(row.module);
            ASSERT_TRUE(row.installed());
            if (!row.begin)
                continue;
            // The program's one meter opens, follows the module's steps and
            // closes.
            ASSERT_EQ(theProgressMeter, nullptr);
            row.begin(std::string("Progress of the ") + row.module, 5);
            ASSERT_NE(theProgressMeter, nullptr);
            EXPECT_EQ(getProgressMeterNumberSteps(), 5);
            row.step(3);
            EXPECT_EQ(getProgressMeterStep(), 3);
            // With five steps begun, a module without an end function is taken to step 5, which
            // must close the meter as end does elsewhere.
            if (row.end)
                row.end();
            else
                row.step(5);
            EXPECT_EQ(theProgressMeter, nullptr);
            // The check above does not stop the loop when it fails, so a meter still open is
            // closed here before the next row begins.
            killProgressMeter();
        }
    }
    // Shut-down takes every one back: no module keeps a function of the
    // program that has gone.
    for (const StartupMessageRow& row : startupMessageRows)
        EXPECT_NE(row.installed(), programMessageBox) << row.module;
    for (const StartupProgressRow& row : startupProgressRows)
        EXPECT_FALSE(row.installed()) << row.module;
}

TEST(CompositionRoot, TheSceneTreesProgressOffersCancelAndItsQueryTellsOfIt)
{
    RunningProgram program;
    // A cancellable progress of the scene tree has a Cancel button; the
    // query answers the step until the user presses it, then below zero.
    ASSERT_EQ(rotVkStartProgress("Bundle Adjust", 200, 1), 0);
    auto* box = dynamic_cast<ProgressBox*>(theProgressMeter);
    ASSERT_NE(box, nullptr);
    auto* cancel = box->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // Moves to step 3 of 200; until Cancel is pressed the query gives back that same 3.
    rotVkUpdateProgress(3, 0, 0);
    EXPECT_EQ(rotVkProgressStep(), 3);
    cancel->click();
    EXPECT_LT(rotVkProgressStep(), 0);
    rotVkKillProgress();
    // Once the progress has ended the query gives 0 and no longer the negative answer, so a
    // cancelled run does not cancel the next one.
    EXPECT_EQ(rotVkProgressStep(), 0);
    // The others have none.
    ASSERT_EQ(rotVkStartProgress("Updating Traffic Lights", 5, 0), 0);
    ASSERT_NE(theProgressMeter, nullptr);
    // The box is fetched again from theProgressMeter because the earlier pointer belongs to the
    // progress that was ended. findChild gives null when there is no button.
    EXPECT_EQ(dynamic_cast<ProgressBox*>(theProgressMeter)->findChild<QPushButton*>(), nullptr);
    rotVkKillProgress();
}

namespace {

struct UnsetHookCase {
    // Serves as the failure label and, for all rows but the entity-command one, as the name
    // expected in the log.
    const char* hook;
    std::function<void()> use;
};

} // namespace

TEST(CompositionRoot, AHookLeftAtItsDefaultSaysNotAvailableAndNamesItself)
{
    // This and the log are locals handed to global pointers, so both are taken out again at the
    // end of the test, before they are destroyed.
    QTextEdit statusLine;
    setStatusTextField(&statusLine);
    std::ostringstream log;
    setLogStream(&log);

    // Hook sets as constructed, with no RunningProgram to fill them, so the calls below reach the
    // defaults.
    ThreeDrawHooks view;
    BubbleViewerHooks bubble;
    TwoDWindowHooks twoD;
    ScanWindowHooks scanWindows;
    ModelWindowHooks model;
    BrowserPageHooks pages;
    ComponentsBrowserHost host;
    Options2D record;
    std::string name;
    Vector3d position;
    // Besides the message, most rows check the value a default answers. It differs from hook to
    // hook (false, null, 0, -1, -2 or just not 0), and a caller has to read it as nothing having
    // been done.
    const UnsetHookCase cases[] = {
        { "ThreeDrawHooks::showOptions3DWindow", [&] { EXPECT_FALSE(view.showOptions3DWindow(nullptr)); } },
        { "ThreeDrawHooks::saveModelAs", [&] { EXPECT_FALSE(view.saveModelAs(nullptr)); } },
        { "ThreeDrawHooks::pointPlacementPrompt", [&] { EXPECT_EQ(view.pointPlacementPrompt(position), -2); } },
        { "BubbleViewerHooks::showOptions2D", [&] { bubble.showOptions2D(nullptr, "s.qjc", 0); } },
        { "TwoDWindowHooks::openOptions2D", [&] { EXPECT_FALSE(twoD.openOptions2D(record, "s.qjc", 0)); } },
        { "ScanWindowHooks::openTwoDWindow", [&] { EXPECT_EQ(scanWindows.openTwoDWindow({}), nullptr); } },
        { "ScanWindowHooks::openBubbleWindow", [&] { EXPECT_EQ(scanWindows.openBubbleWindow({}), nullptr); } },
        { "ModelWindowHooks::renameObjectPrompt", [&] { EXPECT_EQ(model.renameObjectPrompt(name, "", ""), -1); } },
        { "ModelWindowHooks::populateObjectPlacement",
            [&] {
                PointObject point(Vector3d(1, 2, 3));
                EXPECT_NE(model.populateObjectPlacement(point, "p", 0), 0);
            } },
        { "ModelWindowHooks::showViewpointRegistration",
            [&] {
                RotVkNode node(nullptr, nullptr, "RotVkNode");
                EXPECT_NE(model.showViewpointRegistration(node, "m", 0), 0);
            } },
        { "ModelWindowHooks::showModelReport", [&] { model.showModelReport("m.ovr"); } },
        { "BrowserPageHooks::nodeMenuChosen", [&] { EXPECT_EQ(pages.nodeMenuChosen(nullptr, 0, 0), 0); } },
        { "BrowserPageHooks::processNodeSelection", [&] { EXPECT_EQ(pages.processNodeSelection({}, 0, 0), 0); } },
        { "ComponentsBrowserHost::selectViewOfPage", [&] { host.selectViewOfPage(nullptr, true); } },
        { "setEntityFactory-free entity commands",
            [&] {
                PointObject point(Vector3d(1, 2, 3));
                EXPECT_EQ(runEntityCommand(EntityCommand::Rename, point), 0);
            } },
    };
    for (const UnsetHookCase& c : cases) {
        SCOPED_TRACE(c.hook);
        // Log and status line are emptied before each use, or the text left by one row would
        // satisfy the next.
        log.str(std::string());
        statusLine.clear();
        c.use();
        // The expected line is the row's name followed by " ==> not available", as in
        // "ThreeDrawHooks::saveModelAs ==> not available". The entity-command row has a
        // descriptive label instead, so it is recognised by its words and given the command's
        // name.
        const std::string expected = std::string(c.hook).find("entity commands") != std::string::npos
            ? "EntityCommand::Rename ==> not available\n"
            : std::string(c.hook) + " ==> not available\n";
        EXPECT_NE(log.str().find(expected), std::string::npos) << log.str();
        // Compared as a whole: the user reads a general sentence, and the hook's name appears only
        // in the log.
        EXPECT_EQ(statusLine.toPlainText().toStdString(), "This command is not available in this version.");
    }
    setLogStream(nullptr);
    setStatusTextField(nullptr);
}

TEST(CompositionRoot, EntriesWhoseWindowsComeLaterSayNotAvailableInsteadOfNothing)
{
    RunningProgram program;
    // Object Manipulation ("OM"), the two Fit Options ("FO") and the other
    // entries of this version that have nothing to open yet.
    for (const char* slot : { "toolsManipulateObjects", "model2PipeFitOptions",
             "modelStructuralFitOptions", "model2PipePatchUnclassified", "fileExportZGL", "viewUserDefinedSections" }) {
        SCOPED_TRACE(slot);
        statusTextField()->clear();
        // The slot is called by its name as text, which the compiler cannot check. invokeMethod
        // answers false for an unknown name, so a renamed slot fails here.
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, slot));
        EXPECT_TRUE(statusTextField()->toPlainText().contains(QStringLiteral("not available in this version")))
            << statusTextField()->toPlainText().toStdString();
    }
    // Checked once after all the entries: they speak on the status line alone and never open a
    // box.
    EXPECT_TRUE(program.boxes().empty());
}
