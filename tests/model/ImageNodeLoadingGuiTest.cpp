// Scan nodes finding their scan files along the search path, loading,
// unloading and saving them.
#include "model/ScanNodeFixture.h"

#include "math/MatFunctions.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/SceneTreeState.h"
#include "scanfiles/ScannerScan.h"
#include "services/FileLocator.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iostream>

namespace {

// Opens without QIODevice::Text, so line endings are not translated and two results can be
// compared byte for byte. A file that cannot be opened yields an empty array.
QByteArray bytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

bool moveFile(const std::string& from, const std::string& to)
{
    // QFile::rename does not create folders, so the target's parent is made first; mkpath also
    // succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(QString::fromStdString(to)).path());
    // False when the target already exists, as QFile::rename does not overwrite. Callers have to
    // check the result.
    return QFile::rename(QString::fromStdString(from), QString::fromStdString(to));
}

// The scan of a file as it is on disk now.
std::unique_ptr<ScannerScan> reopen(const std::string& path)
{
    auto scan = std::make_unique<ScannerScan>();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one. After a failed read the caller still gets a scan object,
    // never null.
    EXPECT_EQ(scan->openScanWithoutBoxes(path, false, 24.0f), ScanFileReadOk);
    return scan;
}

} // namespace

// The node keeps the name "Site1\Scan01.qjc" while the file now lies in the second search folder
// as "site1/scan01.qjc". The load therefore has to pass over the first folder and match without
// regard to case, after which the node takes over the spelling found on disk.
TEST_F(ScanNodeTest, FindsAMovedFileWhoseNameChangedCaseThenUnloadsAndReloads)
{
    const std::string written = writeScan("scansA/Site1/Scan01.qjc");
    const std::string moved = searchB + "/site1/scan01.qjc";
    ASSERT_TRUE(moveFile(written, moved));
    ImageNode* node = addScanNode(viewpoint, "Site1\\Scan01.qjc");

    node->loadImage(false, {});

    ASSERT_TRUE(node->hasScan());
    EXPECT_TRUE(QuestionLog::asked.empty()) << "a change of letter case needs no question";
    EXPECT_EQ(node->getNameString(), "site1\\scan01.qjc");
    // Its row shows the name with the system's separator.
    EXPECT_EQ(browser.texts[FakeWindowHooks::itemNumber(node->getTreeObject())], "site1/scan01.qjc");
    EXPECT_EQ(node->getScanFilePath(), moved);
    EXPECT_EQ(node->getImageInterface()->getWidth(), 24);
    EXPECT_EQ(node->getImageInterface()->getHeight(), 16);
    EXPECT_EQ(node->getTargetMap().size(), 3u);
    // In these tests a row reads 102 after a plain load, and 103 after an unload, a failed load or
    // a quiet load.
    EXPECT_EQ(browser.getItemType(node->getTreeObject()), 102);
    EXPECT_TRUE(browser.loaded[FakeWindowHooks::itemNumber(viewpoint->getTreeObject())]);
    EXPECT_EQ(viewpoint->getLoadedCount(), 1);
    EXPECT_TRUE(loadScanReady);
    EXPECT_GE(viewHooks.annotationSaves, 1);

    // Unloading must undo all three effects of the load: the scan itself, the row's item type and
    // the viewpoint's count. Otherwise the reload below would count the same scan twice.
    node->unloadImage();
    EXPECT_FALSE(node->hasScan());
    EXPECT_EQ(browser.getItemType(node->getTreeObject()), 103);
    EXPECT_EQ(viewpoint->getLoadedCount(), 0);

    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());
    EXPECT_EQ(viewpoint->getLoadedCount(), 1);
    EXPECT_EQ(browser.getItemType(node->getTreeObject()), 102);

    // Unloading twice counts once.
    node->unloadImage();
    node->unloadImage();
    EXPECT_EQ(viewpoint->getLoadedCount(), 0);
}

// The viewpoint's row follows its count of loaded scans and not the last event. The count goes 2,
// 1, 0, and the loaded mark may only go at 0.
TEST_F(ScanNodeTest, TwoScansUnderOneViewpointKeepItLoadedUntilBothAreUnloaded)
{
    writeScan("scansA/s1/a.qjc");
    writeScan("scansA/s1/b.qjc");
    ImageNode* a = addScanNode(viewpoint, "s1\\a.qjc");
    ImageNode* b = addScanNode(viewpoint, "s1\\b.qjc");
    a->loadImage(false, {});
    b->loadImage(false, {});
    EXPECT_EQ(viewpoint->getLoadedCount(), 2);
    a->unloadImage();
    EXPECT_TRUE(browser.loaded[FakeWindowHooks::itemNumber(viewpoint->getTreeObject())]);
    b->unloadImage();
    EXPECT_FALSE(browser.loaded[FakeWindowHooks::itemNumber(viewpoint->getTreeObject())]);
    EXPECT_EQ(viewpoint->getLoadedCount(), 0);
}

TEST_F(ScanNodeTest, MovedAndDeletedScanNodesKeepTheViewpointCountsRight)
{
    writeScan("scansA/s1/a.qjc");
    writeScan("scansA/s1/b.qjc");
    ImageNode* a = addScanNode(viewpoint, "s1\\a.qjc");
    ImageNode* b = addScanNode(viewpoint, "s1\\b.qjc");
    RotVkNode* other = scene->addViewpoint("other");
    a->loadImage(false, {});
    b->loadImage(false, {});
    ASSERT_EQ(viewpoint->getLoadedCount(), 2);

    // A loaded scan cut and pasted onto another viewpoint is counted there.
    cutNodeToClipboard(a);
    // The paste moves the node itself: the same pointer gets a new parent and keeps its scan. One
    // loaded scan thus leaves the old viewpoint's count, 2 to 1, and joins the new one's, 0 to 1.
    other->pasteNode();
    EXPECT_EQ(a->getParentNode(), other);
    EXPECT_TRUE(a->hasScan());
    EXPECT_EQ(viewpoint->getLoadedCount(), 1);
    EXPECT_EQ(other->getLoadedCount(), 1);
    // The clipboard is reached through a free function and is not part of the scene, so it is
    // emptied by hand before the nodes it may refer to are deleted.
    nodeClipboard() = NodeClipboard();

    // The bubble windows of the scans two levels below the world view repaint.
    a->displayBubble(false);
    // Drops what opening the bubble logged, so the exact comparison below sees the repaint alone.
    // Only one entry is expected, since b has no bubble window open.
    windows.log.clear();
    scene->world->repaintBubbleWindows();
    EXPECT_EQ(windows.log, (std::vector<std::string> { "repainted bubble" }));

    // A deleted scan node leaves its viewpoint's count; so does its window.
    deleteNodeAndChildren(b);
    EXPECT_EQ(viewpoint->getLoadedCount(), 0);
    EXPECT_FALSE(browser.loaded[FakeWindowHooks::itemNumber(viewpoint->getTreeObject())]);
    // Deleting the viewpoint takes its child a along, and that closes a's bubble window. The
    // pointer a must not be used from here on.
    deleteNodeAndChildren(other);
    EXPECT_NE(std::find(windows.log.begin(), windows.log.end(), "closed bubble"), windows.log.end());
    EXPECT_EQ(scene->world->getNumChildren(), 4);
}

// The unique_ptrs in this test stay the owners and the node only borrows a raw pointer. If the
// node deleted a lent scan, the scan would be freed a second time at the end of the test.
TEST_F(ScanNodeTest, ALentScanIsNeverUnloadedReloadedOrDeletedByTheNode)
{
    const std::string path = writeScan("scansA/s1/lent.qjc");
    auto owned = reopen(path);
    ImageNode* node = addScanNode(viewpoint, "s1\\lent.qjc");
    node->lendScan(owned.get());
    ASSERT_TRUE(node->hasLentScan());

    node->loadImage(false, {});
    EXPECT_EQ(owned.get(), node->getImageInterface()) << "a lent scan was replaced by a load";
    node->unloadImage();
    EXPECT_EQ(owned.get(), node->getImageInterface()) << "a lent scan was unloaded";
    // Taking back hands over the pointer and leaves the node empty, so a second call returns null.
    EXPECT_EQ(owned.get(), node->takeBackLentScan());
    EXPECT_FALSE(node->hasScan());
    EXPECT_EQ(nullptr, node->takeBackLentScan());

    // Another scan lent in its place: the first stays its owner's.
    auto second = reopen(path);
    node->lendScan(owned.get());
    node->lendScan(second.get());
    EXPECT_EQ(second.get(), node->getImageInterface());
    // Reads from the first scan after it was displaced, which is only valid if lending the second
    // one did not delete it.
    EXPECT_EQ(24, owned->getWidth());
    // Taken back before the unique_ptrs go out of scope, so the node is not left holding a pointer
    // to a freed scan.
    EXPECT_EQ(second.get(), node->takeBackLentScan());
}

TEST_F(ScanNodeTest, AFileFoundUnderAnotherFolderIsTheUsersChoice)
{
    // The file lies directly in a search-path folder, not under "s1".
    writeScan("scansB/a.qjc");
    // Four names for one rename: a has the file, b shares its folder "s1", c only shares the
    // leading characters, and the last one shares the folder but hangs under another viewpoint. No
    // files are written for b, c and the last one, so their names can only change through a's
    // rename.
    ImageNode* a = addScanNode(viewpoint, "s1\\a.qjc");
    ImageNode* b = addScanNode(viewpoint, "s1\\b.qjc");
    ImageNode* c = addScanNode(viewpoint, "s12\\c.qjc");
    ImageNode* survey = addScanNode(scene->viewpoints[0], "s1\\d.qjc");

    // Answers are used up in the order asked; 0 is no and 1 is yes. A no leaves the node unloaded
    // under its old name, yet loadScanReady must still be set.
    QuestionLog::answers = { 0 };
    a->loadImage(false, {});
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    // rfind with position 0 can only match at the start, so this is a prefix test. The path after
    // "Found " is not compared.
    EXPECT_EQ(QuestionLog::asked[0].rfind("s1/a.qjc was not found.  Found ", 0), 0u) << QuestionLog::asked[0];
    EXPECT_FALSE(a->hasScan());
    EXPECT_EQ(a->getNameString(), "s1\\a.qjc");
    EXPECT_TRUE(loadScanReady);

    // Yes to the file and yes to the other scans of the old folder: the
    // stub is a whole first component, so "s12" keeps its name.
    QuestionLog::asked.clear();
    QuestionLog::answers = { 1, 1 };
    a->loadImage(false, {});
    EXPECT_EQ(QuestionLog::asked.size(), 2u);
    ASSERT_TRUE(a->hasScan());
    EXPECT_EQ(a->getNameString(), "scansB\\a.qjc");
    EXPECT_EQ(b->getNameString(), "scansB\\b.qjc");
    EXPECT_EQ(c->getNameString(), "s12\\c.qjc");
    EXPECT_EQ(survey->getNameString(), "s1\\d.qjc") << "the Survey viewpoint is not a scan viewpoint";
    // One entry although two nodes were renamed: only the scan that was actually found and loaded
    // has its annotations renamed, b does not.
    ASSERT_EQ(viewHooks.annotationRenames.size(), 1u);
    EXPECT_EQ(viewHooks.annotationRenames[0], "s1\\a.qjc -> scansB\\a.qjc");
}

TEST_F(ScanNodeTest, RenameScanFilesMatchesTheStubAsAWholeComponent)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        { "E:\\scans\\a.qjc", "F:\\scans\\a.qjc" },
        { "E:\\b.qjc", "F:\\b.qjc" },
        { "E:x\\c.qjc", "E:x\\c.qjc" }, // "E:x" is another component
        { "E:\\d.qjs", "E:\\d.qjs" }, // only "qjc" scans
        { "e:\\f.qjc", "e:\\f.qjc" },
    };
    std::vector<ImageNode*> nodes;
    for (const Case& c : cases)
        nodes.push_back(addScanNode(viewpoint, c.name));
    // Only the first components are exchanged: "E:" becomes "F:", while "old" and "new" play no
    // part, so "E:\scans\a.qjc" turns into "F:\scans\a.qjc". The match is case-sensitive, which is
    // why "e:\f.qjc" stays. No scan files exist here; the names alone decide.
    scene->world->renameScanFiles("E:\\old\\x.qjc", "F:\\new\\x.qjc");
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i]->getNameString(), cases[i].expected) << cases[i].name;
}

TEST_F(ScanNodeTest, ADamagedFileLeavesTheNodeWithoutAScanAndSaysSo)
{
    // A file cut short (its data claims more than there is) and a file of
    // a scanner type no reader knows.
    const std::string cut = writeScan("scansA/s2/cut.qjc");
    {
        // The inner block closes the QFile, which flushes the shortened data to disk before any
        // node reads it.
        QByteArray bytes = bytesOf(cut);
        bytes.truncate(bytes.size() / 2);
        QFile file(QString::fromStdString(cut));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The size is spelled out only to reach the last argument, the scanner type 99.
    const std::string unknown = writeScan("scansA/s2/unknown.qjc", 24, 16, 99);
    struct Case {
        const char* name;
        std::string path;
        const char* status;
        // The two failures differ on the row: the truncated file counts as present, while the one
        // with an unknown type is marked missing.
        bool markedMissing;
    };
    const Case cases[] = {
        { "s2\\cut.qjc", cut, "is damaged", false },
        { "s2\\unknown.qjc", unknown, "Unrecognised Read File Format", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the load, so the comparison at the end covers both the failed read and the
        // saveHeader call after it.
        const QByteArray before = bytesOf(c.path);
        ImageNode* node = addScanNode(viewpoint, c.name);
        scanFileMessages.clear();

        node->loadImage(false, {});

        EXPECT_FALSE(node->hasScan());
        EXPECT_TRUE(loadScanReady);
        EXPECT_EQ(browser.getItemType(node->getTreeObject()), 103);
        EXPECT_EQ(browser.missing[FakeWindowHooks::itemNumber(node->getTreeObject())], c.markedMissing);
        EXPECT_EQ(viewpoint->getLoadedCount(), 0);
        EXPECT_NE(statusLine().find(std::string("Scan ") + c.name + " was not loaded: "), std::string::npos)
            << statusLine();
        EXPECT_NE(statusLine().find(c.status), std::string::npos) << statusLine();
        EXPECT_FALSE(scanFileMessages.empty()) << "the reader reports its own status";

        // "Update Scan Header" writes nothing from a failed read.
        node->saveHeader();
        EXPECT_EQ(bytesOf(c.path), before);
    }
}

TEST_F(ScanNodeTest, AMissingFileLeavesTheNodeUnloaded)
{
    ImageNode* node = addScanNode(viewpoint, "s3\\none.qjc");
    node->loadImage(false, {});
    EXPECT_FALSE(node->hasScan());
    EXPECT_TRUE(loadScanReady);
    EXPECT_EQ(browser.getItemType(node->getTreeObject()), 103);

    // A scene read back records that the file is missing without asking.
    auto* readBack = new ImageNode(asView(scene->view), viewpoint, std::string("s3\\none.qjc"));
    EXPECT_FALSE(readBack->getScanFileFound());
    EXPECT_EQ(readBack->getNameString(), "s3\\none.qjc");
    writeScan("scansA/s3/here.qjc");
    auto* present = new ImageNode(asView(scene->view), viewpoint, std::string("s3/here.qjc"));
    EXPECT_TRUE(present->getScanFileFound());
    // Given with a forward slash, the name is stored with a backslash, the form the other node
    // names have.
    EXPECT_EQ(present->getNameString(), "s3\\here.qjc");
    EXPECT_TRUE(QuestionLog::asked.empty());
}

TEST_F(ScanNodeTest, SaveHeaderWritesTheNodesWorldPose)
{
    const std::string path = writeScan("scansA/s4/pose.qjc");
    ImageNode* node = addScanNode(viewpoint, "s4\\pose.qjc");
    // Viewpoint and node both turn about z only, so their angles simply add up: 0.5 + 0.25 gives
    // the 0.75 expected in the file.
    viewpoint->setRT(0.0, 0.0, 0.5, 1.0, 2.0, 3.0);
    // Each setRT is followed by rebuildMatrices, parent before child, so the matrices match the
    // new pose when the header is saved.
    viewpoint->rebuildMatrices();
    node->setRT(0.0, 0.0, 0.25, 0.5, 0.0, 0.0);
    node->rebuildMatrices();
    viewHooks.document.setOriginOffset(Vector3d(10.0, 20.0, 30.0));
    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());

    node->saveHeader();

    Vector3d origin;
    // Carries the node's own origin through its parents up to level 0. The header must hold this
    // point plus the document's origin offset, so the offset of 10, 20, 30 is added in the checks
    // below.
    node->pointToLevel(origin, 0.0, 0.0, 0.0, 0, false);
    auto scan = reopen(path);
    ASSERT_TRUE(scan->hasScannerPose());
    Vector3d position;
    Vector3d orientation;
    scan->getScannerPosition(position);
    scan->getScannerOrientation(orientation);
    EXPECT_NEAR(position.x, origin.x + 10.0, 1e-4);
    EXPECT_NEAR(position.y, origin.y + 20.0, 1e-4);
    EXPECT_NEAR(position.z, origin.z + 30.0, 1e-4);
    EXPECT_NEAR(orientation.x, 0.0, 1e-5);
    EXPECT_NEAR(orientation.y, 0.0, 1e-5);
    EXPECT_NEAR(orientation.z, 0.75, 1e-5);
}

// Each round loads, edits a target and answers the question. The log is not cleared between the
// first two rounds, so only the first and last check its size.
TEST_F(ScanNodeTest, ChangedTargetsAreOfferedOnUnloadAndOnDestruction)
{
    const std::string path = writeScan("scansA/s5/t.qjc");
    ImageNode* node = addScanNode(viewpoint, "s5\\t.qjc");
    viewpoint->setRT(0.0, 0.0, 0.0, 4.0, 5.0, 6.0);
    viewpoint->rebuildMatrices();
    const QByteArray original = bytesOf(path);

    // No: nothing is written.
    node->loadImage(false, {});
    node->updateTarget("alpha", "delta");
    ASSERT_TRUE(node->getTargetsChanged());
    QuestionLog::answers = { 0 };
    node->unloadImage();
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::asked[0], "Targets in this scan have changed. Do you want to save the changes before unloading?");
    // A no also clears the changed flag: the edit is given up and not offered again.
    EXPECT_FALSE(node->getTargetsChanged());
    EXPECT_EQ(bytesOf(path), original);

    // Yes: the rename and the viewpoint's pose reach the file.
    node->loadImage(false, {});
    node->updateTarget("alpha", "delta");
    QuestionLog::answers = { 1 };
    node->unloadImage();
    {
        auto scan = reopen(path);
        EXPECT_TRUE(scan->targets.contains("delta"));
        EXPECT_FALSE(scan->targets.contains("alpha"));
        Vector3d position;
        scan->getScannerPosition(position);
        // The node has no pose of its own set, so the viewpoint's translation of 4, 5, 6 arrives
        // unchanged in the file.
        EXPECT_NEAR(position.x, 4.0, 1e-5);
        EXPECT_NEAR(position.z, 6.0, 1e-5);
    }

    // Destroying the node asks once; no writes nothing.
    const QByteArray saved = bytesOf(path);
    node->loadImage(false, {});
    node->removeTarget("bravo");
    QuestionLog::asked.clear();
    QuestionLog::answers = { 0 };
    // Deletes the node while its scan is still loaded and changed, so the destructor has to ask.
    // Its question ends in "closing" where the unload's ends in "unloading".
    delete node;
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::asked[0], "Targets in this scan have changed. Do you want to save the changes before closing?");
    EXPECT_EQ(bytesOf(path), saved);
}

TEST_F(ScanNodeTest, UnloadAsksNothingWhenTheItemDoesNotShowTheScanLoaded)
{
    writeScan("scansA/s6/t.qjc");
    ImageNode* node = addScanNode(viewpoint, "s6\\t.qjc");
    node->loadImage(true, {}); // quiet: the item is left as it was
    ASSERT_TRUE(node->hasScan());
    EXPECT_EQ(browser.getItemType(node->getTreeObject()), 103);
    node->removeTarget("alpha");
    node->unloadImage();
    EXPECT_TRUE(QuestionLog::asked.empty());
    // The unload goes by the row, which still reads 103 after the quiet load, and so neither asks
    // nor settles the change. Unlike after an answered question, the flag stays set.
    EXPECT_TRUE(node->getTargetsChanged());
    EXPECT_EQ(viewpoint->getLoadedCount(), 0);
}

TEST_F(ScanNodeTest, CollectTargetsLoadsOnceAndLeavesNothingLoaded)
{
    const std::string path = writeScan("scansA/s7/t.qjc");
    ImageNode* node = addScanNode(viewpoint, "s7\\t.qjc");
    TargetMap out;
    node->collectTargets(out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_FALSE(node->hasScan());
    EXPECT_EQ(viewpoint->getLoadedCount(), 0);
    EXPECT_EQ(browser.getItemType(node->getTreeObject()), 103);

    // Gathered once: the file is not needed again.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    // Without this a remembered location could hide that the file is gone. With the file deleted,
    // the second three targets can only come from what the node kept.
    clearFileLocatorCaches();
    TargetMap again;
    node->collectTargets(again);
    EXPECT_EQ(again.size(), 3u);
}

TEST_F(ScanNodeTest, ScanSizeOfTheFileWithoutLoadingIt)
{
    // 30 by 12 differs from the 24 by 16 of the other scans, so the size can only have come from
    // this file.
    writeScan("scansA/s8/size.qjc", 30, 12);
    ImageNode* qjc = addScanNode(viewpoint, "s8\\size.qjc");
    ImageNode* asc = addScanNode(viewpoint, "s8\\points.asc");
    ImageNode* bare = addScanNode(viewpoint, "noextension");
    int w = 0;
    int h = 0;
    qjc->getScanSize(w, h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 12);
    EXPECT_FALSE(qjc->hasScan());
    // w and h still hold 30 and 12 here, so -1 shows that both are overwritten when the size
    // cannot be told.
    asc->getScanSize(w, h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    bare->getScanSize(w, h);
    EXPECT_EQ(w, -1);
}

TEST_F(ScanNodeTest, FindAutoTargetsMarksTheFileAndUnloadsAgain)
{
    const std::string path = writeScan("scansA/s9/auto.qjc");
    ImageNode* node = addScanNode(viewpoint, "s9\\auto.qjc");
    node->findAutoTargets();
    EXPECT_FALSE(node->hasScan());
    EXPECT_EQ(reopen(path)->getParamInt(15901, 0), 1);
    // The prompts flag is global and must be on again after the run, or later loads would be
    // affected.
    EXPECT_TRUE(scanFilePromptsEnabled);
}

TEST_F(ScanNodeTest, FindAutoTargetsAsksBeforeItWritesTheScanFile)
{
    struct Case {
        const char* what;
        bool readOnly;
        std::vector<int> answers;
        // Also the number of entries in answers for the case. A read-only file adds a second
        // question to the first.
        size_t questions; // asked before anything is found
        bool found;
    };
    const Case cases[] = {
        { "yes", false, { 1 }, 1, true },
        { "no", false, { 0 }, 1, false },
        { "a read-only file, go on without writing", true, { 1, 1 }, 2, true },
        { "a read-only file, stop", true, { 1, 0 }, 2, false },
    };
    ImageNode* node = addScanNode(viewpoint, "s11\\auto.qjc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the same node and path are reused and a mark left by
        // the "yes" case would spoil the ones after it.
        const std::string path = writeScan("scansA/s11/auto.qjc");
        const QString file = QString::fromStdString(path);
        if (c.readOnly) {
            QFile::setPermissions(file, QFileDevice::ReadOwner);
            // Some users, such as root, may write in spite of the permissions. The read-only case
            // cannot be set up for them, so it is skipped, with write access given back first so
            // that the next case can rewrite the file.
            if (QFileInfo(file).isWritable()) {
                QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                std::cout << "file permissions are not enforced for this user: " << c.what << " not run\n";
                continue;
            }
        }
        QuestionLog::asked.clear();
        QuestionLog::kinds.clear();
        QuestionLog::answers = c.answers;

        node->findAutoTargets();

        // Fatal, since the lines below index into the log up to c.questions.
        ASSERT_GE(QuestionLog::asked.size(), c.questions);
        EXPECT_EQ(QuestionLog::asked[0],
            "You are about to find the AutoTargets of s11\\auto.qjc.\nThe targets found will be written back to the "
            "source images.\nDo you wish to continue?");
        if (c.readOnly) {
            EXPECT_EQ(QuestionLog::asked[1],
                "Scans are read-only.  The targets found cannot be written.\nDo you wish to continue?");
        }
        for (size_t i = 0; i < c.questions; ++i)
            EXPECT_EQ(QuestionLog::kinds[i], int(MessageWarningYesNo));
        // What was found is said; only a writable file is marked.
        EXPECT_EQ(QuestionLog::asked.size(), c.found ? c.questions + 1 : c.questions);
        if (c.found && c.readOnly) {
            EXPECT_NE(QuestionLog::asked.back().find("(not written: the scan is read-only)"), std::string::npos);
        }
        // Write access is restored before the next case writes the same path again.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Parameter 15901 reads 1 only in the "yes" case; going on with a read-only file finds
        // targets but leaves the file unmarked.
        EXPECT_EQ(reopen(path)->getParamInt(15901, 0), c.found && !c.readOnly ? 1 : 0);
        EXPECT_FALSE(node->hasScan());
    }
}

TEST_F(ScanNodeTest, AsciiScansAreListedWithTheViewAndCopied)
{
    const std::string path = folder("scansA/s10") + "/cloud.asc";
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0 0 0\n1 0 0\n0 1 0\n");
    }
    // The file was created directly, so remembered lookups are dropped before the node searches
    // for it.
    clearFileLocatorCaches();
    ImageNode* node = addScanNode(viewpoint, "s10\\cloud.asc");
    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());
    ASSERT_EQ(viewHooks.loadedScans.size(), 1u);
    EXPECT_EQ(viewHooks.loadedScans[0], node->getImageInterface());

    RotVkNode* other = scene->addViewpoint("other");
    ImageNode* copy = node->copyNode(other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParentNode(), other);
    // Three points in the file give a width of 3. The copy has a scan of its own, which is why the
    // view's list grows to two.
    EXPECT_EQ(copy->getImageInterface()->getWidth(), 3);
    EXPECT_EQ(viewHooks.loadedScans.size(), 2u);
    EXPECT_EQ(node->copyNode(scene->world.get()), nullptr) << "only into a viewpoint";

    // A deleted scan leaves the view's list.
    node->unloadImage();
    // Only the node's own scan leaves the list; the copy's stays, as it does not depend on its
    // source.
    EXPECT_EQ(viewHooks.loadedScans.size(), 1u);
    EXPECT_EQ(node->copyNode(other), nullptr) << "nothing to copy";
}

TEST_F(ScanNodeTest, ScannerScansAreNotCopiedNorReplacedByTheActiveScan)
{
    writeScan("scansA/s11/q.qjc");
    ImageNode* node = addScanNode(viewpoint, "s11\\q.qjc");
    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());
    EXPECT_EQ(node->copyNode(viewpoint), nullptr);
    node->takeActiveScan();
    // A single entry also shows that the load and the refused copy before it asked nothing.
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::asked[0], "Not a Valid Operation for QJC");
    EXPECT_TRUE(node->hasScan());
}

TEST(ScanNodePendingColumns, RangesOfWholeWrappedAndPlainSectors)
{
    struct Case {
        int first, end;
        bool whole, wraps;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        { 10, 20, true, false, { { 0, 100 } } },
        { 90, 10, false, true, { { 0, 10 }, { 90, 100 } } },
        { 10, 20, false, false, { { 10, 20 } } },
    };
    for (const Case& c : cases) {
        // A new node for each case, so the ranges of one call are not mixed with those of another.
        // It needs neither a view nor a parent for this.
        ImageNode node(nullptr, nullptr, "ImageNode");
        node.addPendingColumns(c.first, c.end, c.whole, c.wraps, 100);
        std::vector<std::pair<int, int>> got;
        for (const LoadBox& box : node.getPendingColumns())
            got.emplace_back(box.firstColumn, box.endColumn);
        EXPECT_EQ(got, c.expected);
    }
}
