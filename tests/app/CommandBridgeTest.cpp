/*
 * Checks the numeric command calls setOrvFnc and getOrvFnc: which codes are accepted, which
 * handler or file action they lead to, and which folder is remembered afterwards. The fixture
 * builds fresh global state and replaces the file action handler and the message function with
 * recorders, so a test sees what would have been read, written or told to the user without a real
 * loader running. Choosing a file takes two steps that share state: the file kind is put in
 * gv->currentFileReadType, then command code 2 delivers the name and acts on that kind. Folder
 * tests use real files under a temporary home, because what is remembered depends on what is on
 * disk.
 */
#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sstream>
#include <utility>
#include <vector>

namespace {

// Filled by the recorders below and shared by all tests in this file. They outlive a fixture, so
// SetUp empties them, and a test that makes several calls clears them again in between.
std::vector<std::pair<FileAction, std::string>> actions;
std::vector<std::string> messages;

// Notes the action and the name as the bridge passes them on, and opens nothing. The 0 it returns
// stands for success, which is why names of files that don't exist can still give 0 from
// selectFile.
int recordAction(OrvFunctionality&, FileAction action, const std::string& name)
{
    actions.emplace_back(action, name);
    return 0;
}

// A null text is kept as an empty string, because building a std::string from a null pointer is
// undefined.
int recordMessage(const char* text, int)
{
    messages.emplace_back(text ? text : "");
    return 1;
}

// Owns the globals gv and orvFnc for the length of one test. The log is a member, so it has to be
// detached in TearDown, before the fixture is destroyed.
class CommandBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        orvFnc = new OrvFunctionality;
        orvFnc->messageFunction = recordMessage;
        setLogStream(&log);
        setFileActionHandler(recordAction);
        actions.clear();
        messages.clear();
    }
    void TearDown() override
    {
        // Runs while the log and the recorder are still attached, so anything traced during the
        // deletion still has a live stream to go to.
        deleteOrvFunctionality(); // and gv with it
        setLogStream(nullptr);
        setFileActionHandler(nullptr);
        clearDebugFlags();
    }

    // Does both steps of choosing a file and returns the result of the second, 0 for success. The
    // name is taken by value because commandText is given its address; the copy lives until the
    // call has returned.
    int selectFile(int kind, std::string name)
    {
        gv->currentFileReadType = kind;
        return setOrvFnc(commandText(&name), 2, 0, 0, 0);
    }

    // A file (and its folders) made under home; its full name.
    std::string madeFile(const std::string& name) const
    {
        const std::string path = home.file(name);
        // QFile::open creates a file but not its folders, so these are made first. The file stays
        // empty and is closed when the QFile goes out of scope.
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        return path;
    }
    // A folder made under home, with its trailing separator.
    std::string madeFolder(const std::string& name) const
    {
        QDir().mkpath(QString::fromStdString(home.file(name)));
        return home.file(name) + "/";
    }

    TempHome home;
    std::ostringstream log;
};

} // namespace

TEST_F(CommandBridge, WithoutTheCommandObjectEveryCallFailsWithOneLine)
{
    // Put back before the checks, since TearDown deletes the object through orvFnc.
    OrvFunctionality* kept = orvFnc;
    orvFnc = nullptr;
    std::string name = "a.qjc";
    EXPECT_EQ(setOrvFnc(commandText(&name), 2, 0, 0, 0), 1);
    int out = 7;
    EXPECT_EQ(getOrvFnc(&out, 1, 3, 0, 0), 1);
    orvFnc = kept;
    EXPECT_EQ(log.str(),
        "setOrvFnc ==> orvFnc is NULL !! (2, 0, 0, 0)\n"
        "getOrvFnc ==> orvFnc is NULL !!1, 3, 0, 0)\n");
    EXPECT_EQ(out, 7);
    EXPECT_TRUE(actions.empty());
}

TEST_F(CommandBridge, CodesReachTheirHandlersAndOthersFailSilently)
{
    // The trace lines compared below are expected with this flag on.
    mainWindowDebug = true;
    struct Case {
        int codeA;
        const char* handler; // null: no handler
    };
    // The null entries include codes just past or between accepted ones, such as 2018 after 2017
    // and 5116 between 5106 and 5149, so a handler chosen by a whole range of codes would show up
    // here.
    const Case cases[] = {
        { 2001, "editUndo" },
        { 2017, "editDeleteObjectTypeMesh" },
        { 4007, "toolsFlyingViewpointRotation" },
        { 5045, "modelPipesPatchValve5" },
        { 5106, "modelPipesExtendPipe" },
        { 5149, "modelPipesCutPipe" },
        { 5150, "model2PipesPatchPipeBend" },
        { 6003, "optionsWorkspaceSave" },
        { 0, nullptr },
        { 3001, nullptr },
        { 5050, nullptr },
        { 5116, nullptr },
        { 2018, nullptr },
        { 7001, nullptr },
    };
    for (const Case& c : cases) {
        // Emptied for each code, so that the trace must stand at the very start of the log and a
        // refused code must leave it empty.
        log.str("");
        const int result = setOrvFnc(commandValue(0.0), c.codeA, 1, 0, 0);
        if (c.handler) {
            EXPECT_EQ(result, 0) << c.codeA;
            // The trace line first; a command with nothing to do in this
            // version then says so.
            const std::string trace
                = std::string("OrvFunctionality::") + c.handler + "(unionType value, int codeB, int codeC, int codeD)\n";
            EXPECT_EQ(log.str().substr(0, trace.size()), trace) << c.codeA;
            EXPECT_EQ(log.str().find("not available") != std::string::npos, c.codeA == 6003) << log.str();
        } else {
            EXPECT_EQ(result, 1) << c.codeA;
            EXPECT_EQ(log.str(), "") << c.codeA;
        }
    }
    // Cleared once for both calls: the single line expected at the end belongs to code 5, which
    // shows that 5001 wrote nothing.
    log.str("");
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 5001, 0, 0, 0), 0); // the pipe fit traces nothing
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 5, 0, 0, 0), 0);
    EXPECT_EQ(log.str(), "int OrvFunctionality::addNewModel()\n");
}

TEST_F(CommandBridge, MenuFileSubCodesAnnounceFileKinds)
{
    // Pairs of sub code and resulting file kind. The pair { 118, 42 } has to stay last: the
    // refused sub codes that follow are checked to leave the kind at 42, the value this loop ends
    // on.
    const std::pair<int, int> known[]
        = { { 1, 2 }, { 2, 1 }, { 5, 30 }, { 16, 37 }, { 101, 13 }, { 119, 43 }, { 121, 45 }, { 118, 42 } };
    for (const auto& [subCode, kind] : known) {
        EXPECT_EQ(setOrvFnc(commandValue(0.0), 1, 1, subCode, 0), 0) << subCode;
        EXPECT_EQ(gv->currentFileReadType, kind) << subCode;
    }
    for (int subCode : { 0, 8, 13, 100, 108, 122, -1 }) {
        EXPECT_EQ(setOrvFnc(commandValue(0.0), 1, 1, subCode, 0), 1) << subCode;
        EXPECT_EQ(gv->currentFileReadType, 42) << subCode;
    }
    // With codeB 2 the sub code is kept as the first pending export argument instead of being
    // turned into a file kind at once.
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 1, 2, 5, 0), 0);
    EXPECT_EQ(orvFnc->pendingExportArgs[0], 5);
    EXPECT_EQ(setOrvFnc(commandValue(0.0), 1, 3, 1, 0), 1);
}

TEST_F(CommandBridge, ChosenScansGoToTheirLoaderAndTheirFolderIsRemembered)
{
    struct Case {
        const char* name;
        FileAction action;
    };
    const Case cases[] = {
        { "/data/a.XYZim", FileAction::ReadXYZim }, { "/data/a.xyzim", FileAction::ReadXYZim },
        { "/data/b.xyz", FileAction::ReadXYZim }, { "/data/site/c.qjc", FileAction::ReadScannerScanWithTargets },
        { "/data/d.qjs", FileAction::ReadScannerScan },
        { "C:\\scans\\E.QJS", FileAction::ReadScannerScan }, // the extension in any letter case
        { "/data/A.QJC", FileAction::ReadScannerScanWithTargets },
        { "/data/x.xyz/room.qjc", FileAction::ReadScannerScanWithTargets }, // a folder's name says nothing
        { "/data/scans.qjc/room.XYZIM", FileAction::ReadXYZim },
    };
    for (const Case& c : cases) {
        actions.clear();
        EXPECT_EQ(selectFile(2, c.name), 0) << c.name;
        ASSERT_EQ(actions.size(), 1u) << c.name;
        EXPECT_EQ(actions[0].first, c.action) << c.name;
    }
    actions.clear();
    EXPECT_EQ(selectFile(2, "C:\\scans\\E.QJS"), 0);
    EXPECT_EQ(actions[0].second, "C:/scans/E.QJS"); // separators read as either, written as "/"
    // A scan that is there: its folder is where the next scan dialog starts.
    const std::string scan = madeFile("scans/E.QJS");
    // The name goes in with backslashes, yet the folder is expected with forward slashes and a
    // trailing one, the form home.file gives.
    EXPECT_EQ(selectFile(2, orv::platform::toBackslashes(scan)), 0);
    EXPECT_EQ(gv->lastScanDir, home.file("scans/"));

    // A file no loader takes is reported and is not a success.
    for (const char* name : { "/data/notes.txt", "/data/room.qjc.bak", "/data/x.xyz/notes" }) {
        // Only the end of the file name counts: "room.qjc.bak" ends in .bak, and "notes" has no
        // extension although its folder is called x.xyz.
        actions.clear();
        messages.clear();
        EXPECT_EQ(selectFile(2, name), 1) << name;
        EXPECT_TRUE(actions.empty()) << name;
        ASSERT_EQ(messages.size(), 1u) << name;
        EXPECT_NE(messages[0].find(name), std::string::npos) << messages[0];
    }
}

TEST_F(CommandBridge, FileKindsRememberTheirFolderAndUnknownKindsFail)
{
    const std::string models = madeFolder("models");
    // Only the folder exists here, not site.ovr: a save names a file that is still to be written,
    // so its folder is enough to be remembered.
    EXPECT_EQ(selectFile(13, models + "site.ovr"), 0); // a model save goes to the model writer
    EXPECT_EQ(gv->lastModDir, models);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].first, FileAction::SaveModel);
    actions.clear();
    EXPECT_EQ(selectFile(30, madeFile("plans/floor.dxf")), 0);
    EXPECT_EQ(gv->lastDxfDir, home.file("plans/"));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].first, FileAction::ReadDxf);
    EXPECT_EQ(selectFile(39, madeFile("reports/r.xml")), 0);
    EXPECT_EQ(gv->getFileTypeStartPath("Model Report"), home.file("reports/"));

    log.str("");
    for (int kind : { 6, 7, 8, 29, 46, -1 }) {
        EXPECT_EQ(selectFile(kind, "/x/y.qjc"), 1) << kind;
    }
    // Looked for once after the loop, so it shows that the line was written for at least one of
    // these kinds, not for each.
    EXPECT_NE(log.str().find("fileSelect() ==> UNKNOWN gv->currentFileReadType !!"), std::string::npos);

    actions.clear();
    EXPECT_EQ(selectFile(2, ""), 1); // an empty name is no scan
    EXPECT_TRUE(actions.empty());
}

TEST_F(CommandBridge, AModelReportOpenedOrSavedByAnyCommandIsTheLastModelFolderOfThemAll)
{
    const struct {
        int kind; // File > Import > Model Report (and the command line), Open > Model, Save As
        std::string name;
        // Each case has a folder of its own, so a value left over from the case before cannot pass
        // for the new one.
        std::string folder;
    } cases[] = { { 39, madeFile("imported/site.ovr"), home.file("imported/") },
        { 3, madeFile("opened/site.ovr"), home.file("opened/") },
        { 13, madeFolder("saved") + "site.ovr", home.file("saved/") } };
    for (const auto& c : cases) {
        EXPECT_EQ(selectFile(c.kind, c.name), 0) << c.kind;
        EXPECT_EQ(gv->lastModDir, c.folder) << c.kind;
        EXPECT_EQ(gv->getFileTypeStartPath("Model Report"), c.folder) << c.kind;
    }

    // Open > Model opens model reports only, and says so for any other file.
    actions.clear();
    messages.clear();
    EXPECT_EQ(selectFile(3, "/models/plant.sat"), 1);
    EXPECT_TRUE(actions.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot open /models/plant.sat:\nonly model reports (.ovr) open as models.");
}

TEST_F(CommandBridge, ANameThatLedNowhereLeavesTheFolderOfTheLastGoodOne)
{
    const std::string good = madeFile("good/site.ovr");
    ASSERT_EQ(selectFile(3, good), 0);
    const std::string goodFolder = home.file("good/");
    ASSERT_EQ(gv->lastModDir, goodFolder);
    const struct {
        const char* what;
        int kind;
        std::string name;
    } nowhere[] = {
        { "a report that is not there", 3, home.file("good/gone.ovr") },
        { "a report in a folder that is not there", 39, home.file("gone/site.ovr") },
        { "a save into a folder that is not there", 13, home.file("gone/saved.ovr") },
    };
    for (const auto& c : nowhere) {
        // The result is not checked, because the recorder answers 0 whether or not the file
        // exists. What counts is that the folder stays "good/", for instance after a name in
        // "gone/", which was never made.
        selectFile(c.kind, c.name);
        EXPECT_EQ(gv->lastModDir, goodFolder) << c.what;
        EXPECT_EQ(gv->getFileTypeStartPath("Model Report"), goodFolder) << c.what;
    }

    // A save that makes its folder: that folder is where the next starts.
    setFileActionHandler([](OrvFunctionality&, FileAction, const std::string& name) {
        // The folder "made/" does not exist until this handler runs, so it can only be remembered
        // if the disk is looked at after the action, not before. mkpath also returns true for a
        // folder that is already there.
        return QDir().mkpath(QFileInfo(QString::fromStdString(name)).absolutePath()) ? 0 : 1;
    });
    EXPECT_EQ(selectFile(13, home.file("made/saved.ovr")), 0);
    EXPECT_EQ(gv->lastModDir, home.file("made/"));
    EXPECT_EQ(gv->getFileTypeStartPath("Model Report"), home.file("made/"));
}

TEST_F(CommandBridge, WithoutAReaderTheUserIsTold)
{
    // Without a handler both kinds fail with 1, but the message depends on the kind: opening a
    // scan names the file, while kind 27 reports that no modelling window is selected.
    setFileActionHandler(nullptr);
    EXPECT_EQ(selectFile(2, "/scans/room.qjc"), 1);
    EXPECT_EQ(selectFile(27, "/out/model.stl"), 1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Cannot open /scans/room.qjc"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "No active 3D Modelling Window selected!");
}

TEST_F(CommandBridge, GetOrvFncHandsOutOptionData)
{
    gv->currentFileReadType = 25;
    int kind = 0;
    EXPECT_EQ(getOrvFnc(&kind, 1, 3, 0, 0), 0);
    EXPECT_EQ(kind, 25);
    // Item 51 hands out the address of the string inside gv, not a copy, so the pointer is good
    // only as long as gv lives. Items 3 and 42 copy plain values into the caller's variable.
    std::string* extension = nullptr;
    EXPECT_EQ(getOrvFnc(&extension, 1, 51, 0, 0), 0);
    EXPECT_EQ(extension, &gv->qjcExtension);
    double nearPlane = 0.0;
    EXPECT_EQ(getOrvFnc(&nearPlane, 1, 42, 0, 0), 0);
    EXPECT_EQ(nearPlane, gv->defaultClippingPlanesNear);
    for (int item : { 0, 5, 21, 52, 57, 66 }) {
        // A value no item would be expected to write, so a refused item that still touched the
        // output would be seen.
        int untouched = -5;
        EXPECT_EQ(getOrvFnc(&untouched, 1, item, 0, 0), 1) << item;
        EXPECT_EQ(untouched, -5) << item;
    }
    int out = 9;
    EXPECT_EQ(getOrvFnc(&out, 2, 0, 0, 0), 1);
    EXPECT_EQ(out, 9);
    OrvFunctionality* object = nullptr;
    // Code 100 hands out the command object itself and returns a nonzero value even though it
    // delivers, so here the result cannot be read as it is for the items above, where 0 means
    // success.
    EXPECT_NE(getOrvFnc(&object, 100, 0, 0, 0), 0);
    EXPECT_EQ(object, orvFnc);
}
