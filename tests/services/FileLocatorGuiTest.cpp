#include "services/FileLocator.h"

#include "services/BoxAnswerer.h"
#include "services/GlobalVariables.h"
#include "services/Progress.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <functional>

namespace {

// Stands in for the Global Options dialog and its missing-file pop-up.
class FakeGlobalOptions : public GlobalOptionsUi {
public:
    bool dialogExists = false;
    int promptResult = 0;
    std::vector<std::string> asked;
    // What the user does when the pop-up is up; answers through
    // answerMissingFile from inside the wait.
    std::function<void()> onMissingFile;
    int refreshes = 0;

    bool exists() const override { return dialogExists; }
    int promptBox(GlobalVariables*) override
    {
        if (promptResult == 0)
            dialogExists = true;
        return promptResult;
    }
    void hide() override {}
    void refreshPathsPage() override { ++refreshes; }
    void rebuildPathsPage() override {}
    void rebuildMasksPage() override {}
    void showPathsPage() override {}
    void refreshCaption() override {}
    void showMissingFilePopUp(const char* fileName) override
    {
        asked.push_back(fileName);
        QTimer::singleShot(0, [this] { onMissingFile(); });
    }
};

class FileLocatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        gv->loadOptions();
        clearFileLocatorCaches();
        resetMissingFileSearch();
        dontWarnMultipleFiles = false;
        setGlobalOptionsUi(nullptr);
    }
    void TearDown() override
    {
        setGlobalOptionsUi(nullptr);
        killProgressMeter();
        delete gv;
        gv = nullptr;
    }

    std::string dir(const std::string& relative)
    {
        QDir(QString::fromStdString(home.path())).mkpath(QString::fromStdString(relative));
        return home.file(relative);
    }
    std::string touch(const std::string& relative)
    {
        const std::string name = home.file(relative);
        QDir(QString::fromStdString(home.path())).mkpath(QFileInfo(QString::fromStdString(name)).path());
        QFile f(QString::fromStdString(name));
        f.open(QIODevice::WriteOnly);
        f.write("scan");
        return name;
    }
    std::vector<std::string> searchPath()
    {
        std::vector<bool> exists;
        const auto all = gv->getSearchPath(exists);
        std::vector<std::string> active;
        collectActiveSearchPaths(all, exists, active);
        return active;
    }

    TempHome home;
};

} // namespace

TEST(FolderAndFileName, TakesLastFolderAndFile)
{
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\scans\\site1\\s01.qjc", "site1/s01.qjc"},
        {"/data/scans/site1/s01.qjc", "site1/s01.qjc"},
        {"D:\\s01.qjc", "./s01.qjc"},
        {"scans\\s01.qjc", "scans/s01.qjc"},
        {"s01.qjc", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderAndFileName(c.first), c.second) << c.first;
}

TEST_F(FileLocatorTest, MovedFileIsFoundInAnotherSearchFolderIgnoringCase)
{
    const std::string first = dir("old");
    const std::string second = dir("moved/site");
    const std::string file = touch("moved/site/Scans/s1.qjc");
    const std::vector<std::string> dirs{first, second};
    // Recorded on another machine: other drive, backslashes, other case.
    EXPECT_EQ(findFileInSearchPath(dirs, "E:\\Projects\\Site 7\\SCANS\\S1.QJC", false), file);
    // And once more from the caches.
    EXPECT_EQ(findFileInSearchPath(dirs, "F:\\x\\scans\\s1.qjc", false), file);
}

TEST_F(FileLocatorTest, FolderStageBeforeFlatStage)
{
    const std::string a = dir("a");
    const std::string inFolder = touch("a/scans/s1.qjc");
    const std::string flat = touch("a/s2.qjc");
    const std::vector<std::string> dirs{a};
    EXPECT_EQ(searchFileInDirectories(dirs, "scans/s1.qjc"), (std::vector<std::string>{inFolder}));
    // No folder "elsewhere": the file name alone is looked for.
    EXPECT_EQ(searchFileInDirectories(dirs, "elsewhere\\s2.qjc"), (std::vector<std::string>{flat}));
    // A file directly under a drive root is looked for directly in each
    // search directory.
    EXPECT_EQ(findFileInSearchPath(dirs, "X:\\s2.qjc", false), flat);
    // A bare name is never searched for.
    EXPECT_EQ(findFileInSearchPath(dirs, "s2.qjc", false), "");
}

TEST_F(FileLocatorTest, FilesOfAnotherExtensionInAListedFolderAreStillFound)
{
    // A model's plan is looked for before its scans, in the same folders.
    const std::string a = dir("a");
    const std::string plan = touch("a/samples/room-plan.dxf");
    const std::string scan = touch("a/samples/room.qjc");
    const std::string flatPlan = touch("a/flat.dxf");
    const std::string flatScan = touch("a/flat.qjc");
    const std::vector<std::string> dirs{a};
    EXPECT_EQ(searchFileInDirectories(dirs, "samples/room-plan.dxf"), (std::vector<std::string>{plan}));
    EXPECT_EQ(searchFileInDirectories(dirs, "samples/room.qjc"), (std::vector<std::string>{scan}));
    EXPECT_EQ(searchFileInDirectories(dirs, "samples/room-plan.dxf"), (std::vector<std::string>{plan}))
        << "listed once however often it is looked for";
    EXPECT_EQ(searchFileInDirectories(dirs, "elsewhere/flat.dxf"), (std::vector<std::string>{flatPlan}));
    EXPECT_EQ(searchFileInDirectories(dirs, "elsewhere/flat.qjc"), (std::vector<std::string>{flatScan}));
}

TEST_F(FileLocatorTest, ListingTakesTheAsciiExtensionToo)
{
    const std::string a = dir("a");
    touch("a/scans/s1.asc");
    touch("a/scans/s1.txt");
    EXPECT_TRUE(searchFileInDirectories({a}, "scans/s1.qjc").empty());
    EXPECT_EQ(searchFileInDirectories({a}, "scans/s1.asc").size(), 1u);
    // Listed again for its own extension, in the folder already indexed.
    EXPECT_EQ(searchFileInDirectories({a}, "scans/s1.txt").size(), 1u);
    clearFileLocatorCaches();
    EXPECT_EQ(searchFileInDirectories({a}, "scans/s1.txt").size(), 1u);
}

TEST_F(FileLocatorTest, FileAsNamedWinsOverTheSearchPath)
{
    const std::string other = dir("other");
    touch("other/scans/s1.qjc");
    const std::string file = touch("project/scans/s1.qjc");
    EXPECT_EQ(findFileInSearchPath({other}, file, false), file);

    // With the Global Options dialog, the folder above the file's folder
    // joins the search path so the rest of the project is found too.
    FakeGlobalOptions ui;
    setGlobalOptionsUi(&ui);
    EXPECT_EQ(findFileInSearchPath({other}, file, false), file);
    std::vector<bool> exists;
    EXPECT_EQ(gv->getSearchPath(exists), (std::vector<std::string>{home.file("project")}));
}

TEST_F(FileLocatorTest, SearchFolderRecordedWithBackslashesIsKnown)
{
    // The project's folder is already on the search path, written as another
    // machine wrote it: finding a file there must not add it a second time.
    const std::string project = dir("project");
    const std::string file = touch("project/scans/s1.qjc");
    FakeGlobalOptions ui;
    setGlobalOptionsUi(&ui);
    for (const std::string& recorded : {orv::platform::toBackslashes(project), project + "/"}) {
        EXPECT_EQ(findFileInSearchPath({recorded}, file, false), file);
        std::vector<bool> exists;
        EXPECT_TRUE(gv->getSearchPath(exists).empty()) << recorded;
        EXPECT_FALSE(ui.dialogExists) << recorded;
    }
}

TEST_F(FileLocatorTest, ModelDirectoryIsTried)
{
    const std::string model = touch("models/pipe.qjc");
    gv->defaultModDir = home.file("models");
    EXPECT_EQ(findInModelDirectory("\\pipe.qjc"), model);
    EXPECT_EQ(findFileInSearchPath({}, "pipe.qjc", false), model);
    gv->defaultModDir.clear();
    EXPECT_EQ(findInModelDirectory("pipe.qjc"), "");
}

TEST_F(FileLocatorTest, SeveralHitsWarnOnceAndUseTheFirst)
{
    const std::string a = dir("one&two");
    const std::string b = dir("b");
    const std::string first = touch("one&two/scans/s1.qjc");
    touch("b/scans/s1.qjc");
    SeenBox seen;
    answerNextBox(clickButton("Don't warn me again"), &seen);
    EXPECT_EQ(findFileInSearchPath({a, b}, "C:\\scans\\s1.qjc", true), first);
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.startsWith("<h3>Found the following files in the search path:</h3>"));
    EXPECT_TRUE(seen.text.contains("one&amp;two")); // paths are escaped inside the list
    EXPECT_TRUE(seen.text.endsWith("<li>Using the first."));
    EXPECT_TRUE(dontWarnMultipleFiles);
    // Silent from now on.
    EXPECT_EQ(findFileInSearchPath({a, b}, "C:\\scans\\s1.qjc", true), first);
}

TEST_F(FileLocatorTest, WithoutTheDialogAMissingFileIsNotAvailable)
{
    const std::string a = dir("a");
    EXPECT_EQ(findFileInSearchPath({a}, "C:\\scans\\gone.qjc", true), "");
    EXPECT_EQ(globalVariablesEditSearchPath(nullptr), -2);
    EXPECT_EQ(globalVariablesEditSearchPath("scans/gone.qjc"), -1);
    EXPECT_EQ(globalVariablesAddSearchPath("scans/gone.qjc", "/x/scans/gone.qjc"), -1);
    setIgnoreAllMissingFiles(true);
    EXPECT_EQ(globalVariablesEditSearchPath("scans/gone.qjc"), 4);
}

TEST_F(FileLocatorTest, RetryAfterTheUserAddsAFolder)
{
    const std::string a = dir("a");
    const std::string b = dir("b");
    const std::string file = touch("b/scans/late.qjc");
    gv->addSearchPath(a);
    FakeGlobalOptions ui;
    setGlobalOptionsUi(&ui);
    ui.onMissingFile = [&] {
        gv->addSearchPath(b); // edited in the Paths page meanwhile
        clearFileLocatorCaches();
        answerMissingFile(1);
    };
    ASSERT_EQ(startProgressPromptBox("Loading scans", 8, false), 0);
    updateProgressMeter(3, 0, false);

    EXPECT_EQ(findFileInSearchPath(searchPath(), "D:\\job\\scans\\late.qjc", true), file);
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"scans/late.qjc"}));
    // The progress box was taken down for the question and put back.
    EXPECT_EQ(getProgressMeterTitle(), "Loading scans");
    EXPECT_EQ(getProgressMeterNumberSteps(), 8);
    EXPECT_EQ(getProgressMeterStep(), 3);
    EXPECT_GT(ui.refreshes, 0);
}

TEST_F(FileLocatorTest, IgnoreAllStopsFurtherQuestions)
{
    FakeGlobalOptions ui;
    setGlobalOptionsUi(&ui);
    ui.onMissingFile = [] { answerMissingFile(3); };
    EXPECT_EQ(findFileInSearchPath({dir("a")}, "D:\\job\\scans\\gone.qjc", true), "");
    EXPECT_TRUE(isIgnoreAllMissingFiles());
    EXPECT_EQ(findFileInSearchPath({dir("a")}, "D:\\job\\scans\\gone2.qjc", true), "");
    EXPECT_EQ(ui.asked.size(), 1u);
    resetMissingFileSearch();
    EXPECT_FALSE(isIgnoreAllMissingFiles());

    ui.onMissingFile = [] { answerMissingFile(2); };
    EXPECT_EQ(findFileInSearchPath({dir("a")}, "D:\\job\\scans\\gone.qjc", true), "");
    EXPECT_FALSE(isIgnoreAllMissingFiles());

    ui.promptResult = -2; // the dialog cannot be built: nobody is asked
    ui.dialogExists = false;
    EXPECT_EQ(findFileInSearchPath({dir("a")}, "D:\\job\\scans\\gone.qjc", true), "");
    EXPECT_EQ(ui.asked.size(), 2u);
}

TEST_F(FileLocatorTest, LocatedFileAddsTheFolderAboveItsName)
{
    FakeGlobalOptions ui;
    ui.dialogExists = true;
    setGlobalOptionsUi(&ui);
    EXPECT_EQ(globalVariablesAddSearchPath("scans\\s1.qjc", "/mnt/Site 7/Scans/s1.qjc"), 0);
    EXPECT_EQ(globalVariablesAddSearchPath(".\\s2.qjc", "/mnt/other/s2.qjc"), 0);
    EXPECT_EQ(globalVariablesAddSearchPath("scans\\s3.qjc", "/mnt/x/unrelated.qjc"), 0);
    std::vector<bool> exists;
    gv->saveOptions(false);
    EXPECT_EQ(gv->getSearchPath(exists), (std::vector<std::string>{"/mnt/Site 7", "/mnt/other"}));
}

TEST_F(FileLocatorTest, ADocumentsFilesResolveFromItsOwnFolderFirst)
{
    const std::string project = dir("project");
    const std::string s1 = touch("project/scans/s1.qjc");
    const std::string s2 = touch("project/s2.qjc");
    const std::string s4 = touch("sibling/s4.qjc");
    const std::string other = dir("other");
    const std::string otherS1 = touch("other/scans/s1.qjc");
    const std::string s3 = touch("other/scans/s3.qjc");
    // The program was started in a folder that holds a scan of the same
    // name: it is not the document's.
    touch("start/scans/s1.qjc");
    touch("start/s2.qjc");
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(home.file("start"))));

    struct Case {
        std::string recorded;
        std::string expected;
        bool elsewhere;
    };
    const Case cases[] = {
        { "scans\\s1.qjc", s1, false },
        { "scans/s1.qjc", s1, false },
        { "SCANS\\S1.QJC", s1, false }, // written on a machine that ignores case
        { "s2.qjc", s2, false },
        { ".\\s2.qjc", s2, false },
        { "..\\sibling\\s4.qjc", s4, false },
        { otherS1, otherS1, false }, // a full name, where it says
        { "E:\\old\\project\\scans\\s1.qjc", s1, true }, // beside the document by folder and name
        { "E:\\old\\project\\s2.qjc", s2, true }, // beside it by its name
        { "scans\\s3.qjc", s3, true }, // along the search path
        { "gone\\s9.qjc", "", false },
    };
    for (const Case& c : cases) {
        bool elsewhere = !c.elsewhere;
        EXPECT_EQ(findDocumentFile(project, { other }, c.recorded, false, &elsewhere), c.expected) << c.recorded;
        EXPECT_EQ(elsewhere, c.elsewhere) << c.recorded;
    }
    // Without a document the start folder is where a relative name points.
    EXPECT_EQ(findDocumentFile("", { other }, "s2.qjc", false), "s2.qjc");
    QDir::setCurrent(startedIn);
}

// A document that names a scan by its file name alone (a model kept in the
// model database, a report written on another machine) finds it directly in
// a search folder, in whatever letter case that folder spells it; a bare
// name found nowhere is told with the document's other missing files, so
// nobody is asked about it.
TEST_F(FileLocatorTest, ABareNameIsFoundAlongTheSearchPathInAnyLetterCase)
{
    const std::string project = dir("project");
    const std::string upper = touch("share/S5.QJC");
    const std::string exact = touch("other/s6.qjc");
    touch("other/S6.QJC");
    const std::vector<std::string> path = { home.file("share"), home.file("other") };
    FakeGlobalOptions ui;
    setGlobalOptionsUi(&ui);

    struct Case {
        std::string folder;
        std::string recorded;
        std::string expected;
    };
    const Case cases[] = {
        { "", "s5.qjc", upper },
        { project, "s5.qjc", upper },
        { project, "S5.qjc", upper },
        { "", "s6.qjc", exact }, // the exact spelling before another case
        { project, "s6.qjc", exact },
        { "", "s9.qjc", "" },
        { project, "s9.qjc", "" },
    };
    for (const Case& c : cases) {
        bool elsewhere = false;
        EXPECT_EQ(findDocumentFile(c.folder, path, c.recorded, true, &elsewhere), c.expected)
            << c.folder << " " << c.recorded;
        if (!c.folder.empty()) {
            EXPECT_EQ(elsewhere, !c.expected.empty()) << c.recorded;
        }
    }
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(ui.dialogExists) << "the Global Options dialog was not opened for a bare name";
}

TEST_F(FileLocatorTest, ADocumentRecordsFilesBesideOrBelowItRelatively)
{
    const std::string project = dir("project");
    const std::string outside = touch("elsewhere/x.qjc");
    const std::pair<std::string, std::string> cases[] = {
        { project + "/scans/s1.qjc", "scans\\s1.qjc" },
        { project + "/s2.qjc", "s2.qjc" },
        { project + "/a/../s3.qjc", "s3.qjc" },
        { outside, outside },
        { "", "" },
    };
    for (const auto& [path, recorded] : cases) {
        EXPECT_EQ(documentFileName(project, path), recorded) << path;
        EXPECT_EQ(documentFileName(project + "/", path), recorded) << path;
    }
    // With no document folder a name is made full.
    EXPECT_EQ(documentFileName("", outside), outside);
}

// A name recorded for a file that is not found (a drive not mounted) names
// the same place when the document is saved in another folder: relative from
// the new folder where that place lies below it, else in full. A full name,
// or one recorded in the new folder itself, stays as it is.
TEST_F(FileLocatorTest, ANameNotFoundKeepsItsPlaceFromAnotherFolder)
{
    const std::string old = dir("site/project");
    const std::string site = dir("site");
    const std::string copies = dir("copies");
    struct Case {
        std::string recordedIn, savedIn, name, recorded;
    };
    const Case cases[] = {
        { old, copies, "drawings\\plan.dxf", old + "/drawings/plan.dxf" },
        { old, site, "drawings\\plan.dxf", "project\\drawings\\plan.dxf" },
        { old, site, "../photos/valve 3.jpg", "photos\\valve 3.jpg" },
        { old, old + "/", "drawings\\plan.dxf", "drawings\\plan.dxf" },
        { old, copies, "/mnt/plant/plan.dxf", "/mnt/plant/plan.dxf" },
        { "", copies, "drawings\\plan.dxf", "drawings\\plan.dxf" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rebaseRecordedName(c.recordedIn, c.savedIn, c.name), c.recorded) << c.name << " to " << c.savedIn;
}
