/*
 * Checks how a window layout is written to an .lwk text file and read back, and how a registry
 * keeps such a record for each selected model. The file tests compare a filled record with the one
 * read back, or feed hand-written text to the reader and look at what it made of it. The registry
 * tests select a model first, because geometry and splitters are refused before that, then look
 * for their changes in the record, the file or a second registry. The fallback folder is a global
 * shared by the tests, so those whose outcome depends on it set or clear it themselves.
 */
#include "app/WorkspaceSettings.h"
#include "app/WorkspaceRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>

namespace {

// A file that cannot be opened gives a marker text, so a missing file cannot pass for an empty one
// in a comparison.
std::string readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

// Opened without text translation, so CR LF and zero bytes reach the disk exactly as a case spells
// them. A failed assertion leaves only this helper, not the test that called it.
void writeAll(const std::string& path, const std::string& text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// The fractions used here (1.25, 0.125, 1234.5 and so on) are exact in binary, so they can be
// compared for equality after a trip through text. The 2D and bubble lists run in parallel: index
// i in each of them describes the same window, here two 2D windows and one bubble.
WorkspaceSettings sampleSettings(const std::string& fileName)
{
    WorkspaceSettings s;
    s.fileName = fileName;
    s.posX3D = 12;
    s.posY3D = -30;
    s.sizeX3D = 640;
    s.sizeY3D = 480;
    s.splitterTopProp = 250;
    s.splitterBottomProp = 150;
    s.showingPlan = true;
    s.floorXPos = 1.25f;
    s.floorYPos = -2.5f;
    s.floorZPos = 1234.5f;
    s.floorZoom = 0.125f;
    s.floorShowPhotos = true;
    s.floorShowScans = false;
    s.floorShowNames = true;
    s.posX2D = { 0, 700 };
    s.posY2D = { 400, 10 };
    s.sizeX2D = { 630, 300 };
    s.sizeY2D = { 270, 200 };
    s.zoom2D = { 2.5f, 16.0f };
    s.posXBubble = { 5 };
    s.posYBubble = { 6 };
    s.sizeXBubble = { 400 };
    s.sizeYBubble = { 410 };
    s.zoomBubble = { 1.75f };
    return s;
}

// Leaves out fileName, which rightly differs when a record was read from the fallback folder. The
// checks do not stop at the first difference, so one run reports each field that was lost.
void expectSame(const WorkspaceSettings& a, const WorkspaceSettings& b)
{
    EXPECT_EQ(a.posX3D, b.posX3D);
    EXPECT_EQ(a.posY3D, b.posY3D);
    EXPECT_EQ(a.sizeX3D, b.sizeX3D);
    EXPECT_EQ(a.sizeY3D, b.sizeY3D);
    EXPECT_EQ(a.splitterTopProp, b.splitterTopProp);
    EXPECT_EQ(a.splitterBottomProp, b.splitterBottomProp);
    EXPECT_EQ(a.showingPlan, b.showingPlan);
    EXPECT_EQ(a.floorXPos, b.floorXPos);
    EXPECT_EQ(a.floorYPos, b.floorYPos);
    EXPECT_EQ(a.floorZPos, b.floorZPos);
    EXPECT_EQ(a.floorZoom, b.floorZoom);
    EXPECT_EQ(a.floorShowPhotos, b.floorShowPhotos);
    EXPECT_EQ(a.floorShowScans, b.floorShowScans);
    EXPECT_EQ(a.floorShowNames, b.floorShowNames);
    EXPECT_EQ(a.posX2D, b.posX2D);
    EXPECT_EQ(a.posY2D, b.posY2D);
    EXPECT_EQ(a.sizeX2D, b.sizeX2D);
    EXPECT_EQ(a.sizeY2D, b.sizeY2D);
    EXPECT_EQ(a.zoom2D, b.zoom2D);
    EXPECT_EQ(a.posXBubble, b.posXBubble);
    EXPECT_EQ(a.posYBubble, b.posYBubble);
    EXPECT_EQ(a.sizeXBubble, b.sizeXBubble);
    EXPECT_EQ(a.sizeYBubble, b.sizeYBubble);
    EXPECT_EQ(a.zoomBubble, b.zoomBubble);
}

} // namespace

TEST(WorkspaceFile, RoundTripKeepsEveryValueWhateverTheLocale)
{
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/model.lwk";
    // A locale with a decimal comma must not leak into the file.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    WorkspaceSettings written = sampleSettings(name);
    ASSERT_TRUE(writeWorkspaceSettings(written));
    WorkspaceSettings read;
    ASSERT_TRUE(readWorkspaceSettings(read, name));
    // setlocale gives null when the system lacks the German locale; nothing was switched then, and
    // the remaining checks still hold.
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(read.fileName, name);
    expectSame(written, read);

    const std::string text = readAll(name);
    // A search backwards from position 0 can match only at the start, so this tests the beginning
    // of the file.
    EXPECT_EQ(text.rfind("startWorkspaceSettings\nposX3D,12\nposY3D,-30\nsizeX3D,640\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nfloorZPos,1234.5\nfloorZoom,0.125\n"), std::string::npos) << text;
    // Windows are written one after the other, not list by list: the five values of the first (0,
    // 400, 630, 270, 2.5) come before the 700 that opens the second.
    EXPECT_NE(
        text.find("\nposX2D,0\nposY2D,400\nsizeX2D,630\nsizeY2D,270\nzoom2D,2.5\nposX2D,700\n"), std::string::npos)
        << text;
    // 21 is the 20 letters of the end line plus its line break, so nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - 21), "endWorkspaceSettings\n");
}

// The reader's result says whether the end line was reached, not whether the values made sense: a
// file without a start line or with junk values still counts as complete.
TEST(WorkspaceFile, MalformedFilesGiveTheValuesBeforeTheDamageAndNoCrash)
{
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/scan.lwk";
    struct Case {
        const char* what;
        std::string text;
        bool complete;
        int sizeX3D; // -1: not touched by the file
        // Entries expected in posX2D alone; the other window lists are not looked at.
        size_t windows2D;
    };
    // A value without leading digits, or one too large, reads as 0, while a line with three parts
    // is skipped and leaves -1. The zero bytes need the explicit length 13 (9 characters, 3 zeros,
    // the line break), because a plain literal would end at the first zero.
    const Case cases[] = {
        { "empty file", "", false, -1, 0 },
        { "no end line", "startWorkspaceSettings\nsizeX3D,512\nposX2D,4\n", false, 512, 1 },
        { "key and comma alone", "sizeX3D,\nendWorkspaceSettings\n", true, 0, 0 },
        { "CR LF lines", "startWorkspaceSettings\r\nsizeX3D,77\r\nendWorkspaceSettings\r\n", true, 77, 0 },
        { "three parts ignored", "sizeX3D,1,2\nendWorkspaceSettings\n", true, -1, 0 },
        { "number too large for an int", "sizeX3D,99999999999999999999\nendWorkspaceSettings\n", true, 0, 0 },
        { "junk and unknown keys", std::string("\x01\xff,\x7f\nnoSuchKey,5\nsizeX3D,abc\n\nendWorkspaceSettings\n"),
            true, 0, 0 },
        { "leading digits", "sizeX3D,  42px\nendWorkspaceSettings\n", true, 42, 0 },
        { "binary zeros", std::string("sizeX3D,9\0\0\0\n", 13) + "endWorkspaceSettings\n", true, 9, 0 },
    };
    for (const Case& c : cases) {
        writeAll(name, c.text);
        WorkspaceSettings s;
        // Starting values the reader has to deal with: -1 survives when no line sets the size,
        // while the three old windows must be gone even after an empty file.
        s.sizeX3D = -1;
        s.posX2D = { 1, 2, 3 };
        EXPECT_EQ(readWorkspaceSettings(s, name), c.complete) << c.what;
        EXPECT_EQ(s.sizeX3D, c.sizeX3D) << c.what;
        EXPECT_EQ(s.posX2D.size(), c.windows2D) << c.what;
    }
}

// Cut to integers, these zooms would come back as 2, 0 and 1.
TEST(WorkspaceFile, ZoomsReadBackAsWrittenNotCutToIntegers)
{
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/a.lwk";
    writeAll(name, "zoom2D,2.5\nzoomBubble,0.75\nfloorZoom,1.5\nendWorkspaceSettings\n");
    WorkspaceSettings s;
    ASSERT_TRUE(readWorkspaceSettings(s, name));
    EXPECT_EQ(s.zoom2D, std::vector<float> { 2.5f });
    EXPECT_EQ(s.zoomBubble, std::vector<float> { 0.75f });
    EXPECT_EQ(s.floorZoom, 1.5f);
}

TEST(WorkspaceFile, UnwritableFolderFallsBackToThePrivateFolder)
{
    QTemporaryDir dir, fallback;
    workspaceFallbackFolder = fallback.path().toStdString() + "/";
    // The folder "gone" is never created, so the write beside the model fails and the file goes to
    // the fallback folder under its base name.
    const std::string name = dir.path().toStdString() + "/gone/model.lwk";
    WorkspaceSettings s = sampleSettings(name);
    ASSERT_TRUE(writeWorkspaceSettings(s));
    EXPECT_EQ(s.fileName, name); // the record keeps its own name
    EXPECT_EQ(readAll(workspaceFallbackFolder + "model.lwk"), workspaceSettingsText(s));

    WorkspaceSettings read;
    ASSERT_TRUE(readWorkspaceSettings(read, name));
    // Unlike the writer, the reader puts the file it really used into the record.
    EXPECT_EQ(read.fileName, workspaceFallbackFolder + "model.lwk");
    expectSame(s, read);

    // With no fallback folder set, the failed write has nowhere else to go and is reported.
    workspaceFallbackFolder.clear();
    WorkspaceSettings nowhere = sampleSettings(name);
    EXPECT_FALSE(writeWorkspaceSettings(nowhere));
}

TEST(WorkspaceFile, AFailedWriteLeavesNoPartFileBehind)
{
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/model.lwk";
    WorkspaceSettings s = sampleSettings(name);
    ASSERT_TRUE(writeWorkspaceSettings(s));
    const std::string before = readAll(name);
    // A name taken by a folder cannot be written: the write fails, other
    // files stay as they were and no temporary file is left over.
    const std::string blocked = dir.path().toStdString() + "/blocked.lwk";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked)));
    WorkspaceSettings other = sampleSettings(blocked);
    // Otherwise the write could succeed in a fallback folder and the failure would not show.
    workspaceFallbackFolder.clear();
    EXPECT_FALSE(writeWorkspaceSettings(other));
    EXPECT_EQ(readAll(name), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "model.lwk" });
}

TEST(WorkspaceRegistry, SelectCreatesTheFileWithDefaultsOncePerName)
{
    QTemporaryDir dir;
    workspaceFallbackFolder.clear();
    WorkspaceRegistry registry;
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_FALSE(registry.get3DGeometry(x, y, w, h)); // nothing selected yet
    EXPECT_FALSE(registry.set3DSplitters(1, 2));

    const std::string model = dir.path().toStdString() + "/site/plant.ovr";
    // The folder must exist before the selection, which writes plant.lwk into it at once; there is
    // no fallback here.
    QDir().mkpath(dir.path() + "/site");
    registry.select(model);
    ASSERT_NE(registry.current(), nullptr);
    const std::string lwk = dir.path().toStdString() + "/site/plant.lwk";
    const WorkspaceSettings defaults = registry.defaultSettings();
    EXPECT_EQ(readAll(lwk), workspaceSettingsText(*registry.current()));
    EXPECT_EQ(registry.current()->posX2D.size(), 1u);
    EXPECT_EQ(registry.current()->posXBubble.size(), 1u);
    EXPECT_EQ(registry.current()->sizeX3D, defaults.sizeX3D);

    ASSERT_TRUE(registry.set3DGeometry(10, 20, 300, 200));
    registry.select(model); // the same record, not read again
    ASSERT_TRUE(registry.get3DGeometry(x, y, w, h));
    EXPECT_EQ(w, 300);

    // A second registry (the next run) reads what the first wrote.
    WorkspaceRegistry next;
    // The first registry is still alive and was never told to save, so the values must have
    // reached the file without waiting for its destruction.
    next.select(model);
    ASSERT_TRUE(next.get3DGeometry(x, y, w, h));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(h, 200);
}

// A model known by its name alone (one kept in a database) keeps its layout
// in the private folder, not in the folder the program was started from.
TEST(WorkspaceRegistry, ANameWithoutAFolderKeepsItsLayoutInThePrivateFolder)
{
    QTemporaryDir start, fallback;
    const QString before = QDir::currentPath();
    // Anything written by a relative path would now land in this empty folder, where the check at
    // the end finds it.
    QDir::setCurrent(start.path());
    workspaceFallbackFolder = fallback.path().toStdString() + "/";
    {
        WorkspaceRegistry registry;
        registry.select("piperoom");
        ASSERT_NE(registry.current(), nullptr);
        EXPECT_TRUE(registry.set3DGeometry(10, 20, 300, 200));
    }
    WorkspaceRegistry next;
    next.select("piperoom");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(next.get3DGeometry(x, y, w, h));
    EXPECT_EQ(w, 300);
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder is removed.
    QDir::setCurrent(before);
    workspaceFallbackFolder.clear();
    EXPECT_TRUE(QDir(start.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(fallback.filePath(QStringLiteral("piperoom.lwk"))));
}

// The two names differ in folder and extension but share the base "unit1". The second must not
// start with the width 111 of the first, and its own 222 must not show when the first is selected
// again.
TEST(WorkspaceRegistry, SameBaseNameInAnotherFolderKeepsItsOwnLayout)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/models");
    QDir().mkpath(dir.path() + "/scans");
    WorkspaceRegistry registry;
    registry.select(dir.path().toStdString() + "/models/unit1.ovr");
    registry.set3DGeometry(1, 1, 111, 111);
    registry.select(dir.path().toStdString() + "/scans/unit1.qjc");
    int x = 0, y = 0, w = 0, h = 0;
    registry.get3DGeometry(x, y, w, h);
    EXPECT_NE(w, 111);
    registry.set3DGeometry(2, 2, 222, 222);
    registry.select(dir.path().toStdString() + "/models/unit1.ovr");
    registry.get3DGeometry(x, y, w, h);
    EXPECT_EQ(w, 111);
}

// An index past the end is not kept and leaves no gap: the new record has one window, so index 5
// becomes 1 and index 9 becomes 2.
TEST(WorkspaceRegistry, WindowsAreOverwrittenByIndexOrAppended)
{
    QTemporaryDir dir;
    WorkspaceRegistry registry;
    registry.select(dir.path().toStdString() + "/m.ovr");
    // The setters below change this same record, so the reference sees their results.
    WorkspaceSettings& s = *registry.current();
    ASSERT_TRUE(registry.set2DWindow({ 0, 1, 2, 3, 4, 1.5f }));
    ASSERT_TRUE(registry.set2DWindow({ 5, 10, 20, 30, 40, 2.5f })); // appended as index 1
    ASSERT_TRUE(registry.set2DWindow({ 9, 7, 7, 7, 7, 7.0f })); // appended as index 2
    ASSERT_TRUE(registry.setBubbleWindow({ 0, 9, 8, 7, 6, 0.5f }));
    EXPECT_EQ(s.posX2D, (std::vector<int> { 1, 10, 7 }));
    EXPECT_EQ(s.zoom2D, (std::vector<float> { 1.5f, 2.5f, 7.0f }));
    EXPECT_EQ(s.sizeYBubble, std::vector<int> { 6 });
    ASSERT_TRUE(registry.setPlanState(true, true, false, true));
    // Each flag starts as the opposite of what is expected, so a getter that left one unset would
    // be noticed.
    bool photos = false, scans = true, names = false;
    ASSERT_TRUE(registry.getPlanFlags(photos, scans, names));
    EXPECT_TRUE(photos && !scans && names);

    // The file must match the record after the last setter, with no separate save.
    WorkspaceSettings read;
    ASSERT_TRUE(readWorkspaceSettings(read, dir.path().toStdString() + "/m.lwk"));
    expectSame(s, read);
}
