// The bubble viewer: its image from the cache or the scan, the cache faults
// it mends, its lists and window numbers, child viewers, masks, frame
// geometry, the creators' sequences and a rendered view of a fixture scan.

#include "BubbleFixture.h"

#include "bubble/BubbleFill.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "math/MatFunctions.h"
#include "model/scenetree/RotVkNode.h"
#include "platform/MappedFile.h"

#include <QApplication>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using bubbletest::ScratchFolder;

namespace {

// Runs BubbleViewer on a small synthetic scan and checks its files, window lists and pixels, with
// a hook object that stores what the viewer reports. The fixture installs the hooks before a
// viewer is opened and afterwards expects both window lists and the active viewer to be empty, so
// a test has to delete what it opened; deleting a parent also closes its children. Cache tests
// follow one path: the image is built as room.create.int and takes the name room.int when the last
// viewer holding the completely filled image is deleted. Progress tests count calls through
// globals that they reset themselves.
struct RecordingHooks : BubbleViewerHooks {
    struct Record {
        bool asBubble;
        int index, x, y, width, height;
        float zoom;
    };
    // Appends one record per call, in call order. Opening or moving a window may add records of
    // its own, so the tests clear the list just before the action they examine.
    bool recordFrameGeometry(threeDrawClass_c*, bool asBubble, int index, int x, int y, int width, int height,
                             float zoom) override
    {
        records.push_back({asBubble, index, x, y, width, height, zoom});
        return true;
    }
    // Keeps only the address, which is enough to tell which viewer's options were asked for.
    void showOptions2D(Options2D* record, const std::string&, int) override { optionsShown.push_back(record); }
    std::vector<Record> records;
    std::vector<Options2D*> optionsShown;
};

class BubbleViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBubbleViewerHooks(&hooks);
        bubbletest::buildRoomScan(scan);
    }
    // The hook object is a member of the fixture, so the global pointer to it is cleared before
    // the fixture goes. The list checks make a viewer left open fail the test that left it, not a
    // later one.
    void TearDown() override
    {
        setBubbleViewerHooks(nullptr);
        EXPECT_TRUE(bubbleWindows.empty());
        EXPECT_TRUE(imageWindows.empty());
        EXPECT_EQ(activeBubbleViewer, nullptr);
    }
    // The caller owns the viewer. The default name is the same on each call, so a second open() in
    // one test meets the cache that the first one left in the scratch folder.
    BubbleViewer* open(const std::string& name = "room.qjc", bool bubbleWindow = true)
    {
        return new BubbleViewer(nullptr, nullptr, &scan, folder.path(name), bubbleWindow);
    }
    // Gives 0 when the file cannot be examined. Mapping an existing file keeps its inode, while
    // putting a newly built file in its place changes it, which size and name alone would not
    // show.
    static ino_t inodeOf(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The terms are 8192, then 720 x 300 = 216000 for the full image, then 2 x 180 x 75 = 27000
    // for two parts of a quarter the width and height: 251192 bytes in all.
    long long completeCacheSize() const { return 8192 + 720 * 300 + 2 * 180 * 75; }

    RecordingHooks hooks;
    // Viewers are given the address of this scan, so they must be deleted before the fixture is
    // destroyed.
    TestScannerScan scan;
    ScratchFolder folder;
};

// Scene-tree nodes with poses: a world, a viewpoint and a scan node.
struct PosedNodes {
    // Each level has its own rotation and translation, so a transform that skips a level or loses
    // a translation gives a visibly different point. The matrices are rebuilt after each setRT,
    // parents before children.
    PosedNodes()
    {
        world.setRT(0.0, 0.0, 0.3, 5.0, -2.0, 1.0);
        world.rebuildMatrices();
        viewpoint->setRT(0.1, -0.2, 0.5, 1.0, 2.0, 3.0);
        viewpoint->rebuildMatrices();
        scanNode->setRT(0.0, 0.0, -0.4, -0.5, 0.25, 1.5);
        scanNode->rebuildMatrices();
    }
    // The child goes before its parent. The world node is a member and is destroyed after this
    // body, so it outlives both.
    ~PosedNodes()
    {
        delete scanNode;
        delete viewpoint;
    }
    // The declaration order matters: members are initialised from top to bottom, and each of the
    // two nodes below takes the one above it as its parent.
    RotVkNode world {nullptr, nullptr, "baseNode"};
    RotVkNode* viewpoint = new RotVkNode(nullptr, &world, "ViewNode");
    RotVkNode* scanNode = new RotVkNode(nullptr, viewpoint, "ImageNode");
};

} // namespace

// The first viewer builds the file and the second must take it as it stands. The inode is compared
// after the second viewer is deleted too, so neither opening nor closing may replace a complete
// cache.
TEST_F(BubbleViewerTest, OpeningBuildsTheCacheAndReopeningMapsIt)
{
    BubbleViewer* viewer = open();
    ASSERT_NE(viewer->getView(), nullptr);
    BubbleImage* image = viewer->getBubbleImage();
    EXPECT_EQ(image->getPath(), folder.path("room.create.int"));
    // A new image gets every sixteenth column (and the view the columns it
    // shows).
    for (int c = 0; c < 720; c += 16)
        ASSERT_EQ(image->getFilled()[c], 1) << c;
    EXPECT_EQ(activeBubbleViewer, viewer);
    // The arguments are the column step, the first column, the end column and whether to fill even
    // if this range was the last one filled. Step 1 over 0 to 720 completes the image, which the
    // rename on deletion depends on.
    viewer->fillColumns(1, 0, 720, true);
    ASSERT_TRUE(image->allColumnsFilled());
    delete viewer;
    ASSERT_TRUE(folder.exists("room.int"));
    EXPECT_FALSE(folder.exists("room.create.int"));
    EXPECT_EQ(folder.size("room.int"), completeCacheSize());

    const ino_t inode = inodeOf(folder.path("room.int"));
    BubbleViewer* again = open();
    ASSERT_NE(again->getView(), nullptr);
    EXPECT_TRUE(again->getBubbleImage()->hasHeaderBlock());
    EXPECT_EQ(again->getBubbleImage()->getFileVersion(), 3);
    // A mapped complete cache carries no per-column fill flags, so callers must expect null here,
    // unlike the new image above.
    EXPECT_EQ(again->getBubbleImage()->getFilled(), nullptr);
    EXPECT_FALSE(folder.exists("room.create.int"));
    delete again;
    EXPECT_EQ(inodeOf(folder.path("room.int")), inode);
}

TEST_F(BubbleViewerTest, ACacheCutShortIsRebuiltAndReplaced)
{
    BubbleViewer* first = open();
    first->fillColumns(1, 0, 720, true);
    delete first;
    // 9000 bytes keeps the first 8192 and 808 more, far short of the 251192 of a complete cache,
    // so the start of the file is intact and the pixels are missing.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(folder.path("room.int")), 9000));

    BubbleViewer* viewer = open();
    ASSERT_NE(viewer->getView(), nullptr) << "the opening must not fail the same way every time";
    // The building name shows that the viewer turned to a rebuild and did not map the short file.
    // The short room.int is replaced only when the viewer is deleted.
    EXPECT_EQ(viewer->getBubbleImage()->getPath(), folder.path("room.create.int"));
    viewer->fillColumns(1, 0, 720, true);
    delete viewer;
    EXPECT_EQ(folder.size("room.int"), completeCacheSize());
    EXPECT_FALSE(folder.exists("room.create.int"));
}

TEST_F(BubbleViewerTest, ACacheBeingBuiltElsewhereIsLeftAlone)
{
    // Plays the other builder: it holds the file under construction, locked, and lives to the end
    // of the test, so the file stays held while the viewer opens, fills and closes.
    orv::platform::MappedFile builder;
    ASSERT_TRUE(builder.createNew(folder.path("room.create.int")));
    ASSERT_TRUE(builder.tryLockExclusive());
    BubbleViewer* viewer = open();
    ASSERT_NE(viewer->getView(), nullptr);
    // With the building file taken, the image has no header block. Even when filled completely it
    // must neither publish room.int nor remove the other builder's file.
    EXPECT_FALSE(viewer->getBubbleImage()->hasHeaderBlock());
    viewer->fillColumns(1, 0, 720, true);
    delete viewer;
    EXPECT_TRUE(folder.exists("room.create.int"));
    EXPECT_FALSE(folder.exists("room.int"));
}

TEST_F(BubbleViewerTest, TitlesKeepTheEndOfLongNames)
{
    // 56 letters and the extension make 60 characters. The title drops the first 13 and puts \"
    // ...\" before the remaining 47, so the extension stays readable.
    const std::string longName = std::string(56, 'a') + ".qjc";
    ASSERT_EQ(longName.size(), 60u);
    BubbleViewer* viewer = open(longName);
    QStringList texts;
    for (QLabel* label : viewer->getFrame()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString(" ..." + longName.substr(13)))) << texts.join("|").toStdString();
    delete viewer;
}

// The viewer index is the window's place in the list. Closing number 1 moves number 2 down to 1,
// and its frame geometry has to be recorded again under the new index.
TEST_F(BubbleViewerTest, ClosingAWindowRenumbersTheOnesBehindIt)
{
    PosedNodes nodes;
    std::vector<BubbleViewer*> viewers;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(open());
        viewers.back()->setScanNode(nodes.scanNode);
        EXPECT_EQ(viewers.back()->getViewerIndex(), i);
    }
    // A known position lets the record be matched to this window. The list is cleared after the
    // move, since the move may be recorded as well.
    viewers[2]->getFrame()->move(40, 50);
    hooks.records.clear();
    delete viewers[1];
    EXPECT_EQ(viewers[2]->getViewerIndex(), 1);
    // Exactly one record: the window ahead of the closed one keeps its index 0 and is not recorded
    // again.
    ASSERT_EQ(hooks.records.size(), 1u);
    EXPECT_EQ(hooks.records[0].index, 1);
    EXPECT_EQ(hooks.records[0].x, 40);
    EXPECT_EQ(hooks.records[0].y, 50);
    EXPECT_EQ(bubbleWindows.size(), 2u);
    delete viewers[0];
    delete viewers[2];
}

TEST_F(BubbleViewerTest, ChildViewersCloseWithTheirParentAndAskItForOptions)
{
    BubbleViewer* parent = open();
    // Both children work on a share of the parent's image. The parent closes them, so this test
    // deletes the parent alone; deleting a child afterwards would free it twice.
    auto* first = new BubbleViewer(nullptr, nullptr, &scan, folder.path("room.qjc"), parent->getBubbleImage()->share(),
                                   100, 300, 50, 150, parent, false);
    auto* second = new BubbleViewer(nullptr, nullptr, &scan, folder.path("room.qjc"),
                                    parent->getBubbleImage()->share(), 0, 100, 0, 100, parent, false);
    ASSERT_TRUE(first->isChildViewer());
    EXPECT_TRUE(first->getBubbleImage()->isSharedFrom(parent->getBubbleImage()));
    // A region window may zoom below one image pixel per widget pixel.
    EXPECT_TRUE(first->getView()->allowsZoomBelowOne());
    EXPECT_FALSE(parent->getView()->allowsZoomBelowOne());
    second->f1();
    ASSERT_EQ(hooks.optionsShown.size(), 1u);
    // The hook receives the Options2D base of the viewer, whose address can differ from that of
    // the whole object, hence the cast before the comparison.
    EXPECT_EQ(hooks.optionsShown[0], static_cast<Options2D*>(parent));
    EXPECT_EQ(imageWindows.size(), 2u);
    delete parent;
    EXPECT_TRUE(imageWindows.empty());
}

TEST_F(BubbleViewerTest, ShownMasksGiveTheirCodesInOrder)
{
    ImageMask* tooFar = scan.getImageMask(TooFarMask, true);
    ImageMask* partial = scan.getImageMask(PartialMask, true);
    ASSERT_TRUE(tooFar && partial);
    // A cleared bit means masked. clearBit takes the row first while maskCodeAt takes the column
    // first, so row 10, column 20 here is maskCodeAt(20, 10) below.
    tooFar->clearBit(10, 20);
    tooFar->clearBit(11, 20);
    partial->clearBit(11, 20);
    BubbleViewer* viewer = open();
    // Masks not on view draw nothing.
    for (auto& entry : viewer->masksOnView)
        entry.shown = false;
    // The entries are edited directly, so the change flag is set by hand before applyOptions2D,
    // and again after the second edit.
    viewer->masksChanged = 1;
    viewer->applyOptions2D(true);
    EXPECT_EQ(viewer->maskCodeAt(20, 10), 0);
    EXPECT_EQ(viewer->maskCodeAt(20, 11), 0);
    for (auto& entry : viewer->masksOnView)
        entry.shown = true;
    viewer->masksChanged = 1;
    viewer->applyOptions2D(true);
    EXPECT_EQ(viewer->shownMaskCount, 2);
    // Where only the first mask applies the code is 254, and where both do it is 252. A pixel that
    // neither covers gives 0, the same as when no mask is shown.
    EXPECT_EQ(viewer->maskCodeAt(20, 10), 254);
    EXPECT_EQ(viewer->maskCodeAt(20, 11), 252);
    EXPECT_EQ(viewer->maskCodeAt(21, 10), 0);
    EXPECT_EQ(viewer->getView()->overlayColourIndex(20, 10), 254);
    delete viewer;
}

TEST_F(BubbleViewerTest, ScanTransformOfANodeCarriesItsTranslation)
{
    PosedNodes nodes;
    BubbleViewer* viewer = open();
    viewer->setScanTransformFromNode(nodes.scanNode);
    for (const Vector3d& p : {Vector3d(0, 0, 0), Vector3d(1, 2, 3), Vector3d(-4, 0.5, 2)}) {
        Vector3d expected;
        // The node's own conversion serves as the reference. The point (0, 0, 0) isolates the
        // translation, the others bring in the rotations, and the way back checks the inverse.
        nodes.scanNode->pointToLevel(expected, p.x, p.y, p.z, 0, false);
        const Vector3d world = viewer->getView()->scanToWorldPoint(p);
        EXPECT_NEAR(world.x, expected.x, 1e-9);
        EXPECT_NEAR(world.y, expected.y, 1e-9);
        EXPECT_NEAR(world.z, expected.z, 1e-9);
        const Vector3d back = viewer->getView()->worldToScanPoint(world);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
        EXPECT_NEAR(back.z, p.z, 1e-9);
    }
    // The scanner's origin sits at the node's origin in the world.
    const Vector3d origin = viewer->getView()->scanToWorldPoint(Vector3d(0, 0, 0));
    // Guards against a hollow pass: if the translations were lost on both sides, the comparisons
    // above would still agree.
    EXPECT_GT(length(origin), 1.0);
    delete viewer;
}

TEST_F(BubbleViewerTest, AFileMenuScanRecordsItsFrameAsA2DWindowWhileFlat)
{
    PosedNodes nodes;
    // Opening comes before the scan has a node, so the viewer starts flat, in the list of 2D
    // windows and with an identity transform. attachDocumentViewer then supplies the node and
    // makes the viewer active.
    BubbleViewer* viewer = openDocumentBubbleViewer(&scan, folder.path("room.qjc"), nullptr, nullptr, nullptr);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->getView()->isFlatMode());
    EXPECT_EQ(imageWindows.size(), 1u);
    // Identity until the scan has its node.
    EXPECT_EQ(viewer->getView()->scanToWorldPoint(Vector3d(1, 2, 3)).x, 1.0);
    attachDocumentViewer(viewer, nodes.scanNode, nullptr, nullptr, nullptr);
    EXPECT_EQ(activeBubbleViewer, viewer);
    // Cleared after attaching, so the last record is sure to come from the move.
    hooks.records.clear();
    viewer->getFrame()->move(70, 80);
    ASSERT_FALSE(hooks.records.empty());
    EXPECT_FALSE(hooks.records.back().asBubble);
    EXPECT_EQ(hooks.records.back().x, 70);
    delete viewer;
}

TEST_F(BubbleViewerTest, AScanNodeGetsABubbleWindowAndASecondWindowSharingItsImage)
{
    PosedNodes nodes;
    BubbleViewer* bubbleWindow = nullptr;
    BubbleViewer* imageWindow = nullptr;
    // The flag chooses the window: false makes the bubble window and true the 2D window. The new
    // viewer is returned and also stored in the matching pointer, which later calls read to find
    // what is already open.
    BubbleViewer* made = openNodeBubbleViewer(nodes.scanNode, &scan, folder.path("room.qjc"), false, bubbleWindow,
                                              imageWindow, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, bubbleWindow);
    EXPECT_EQ(bubbleWindow->getView()->getViewMode(), 0);
    // The perspective view asked for every column at full resolution.
    EXPECT_TRUE(bubbleWindow->getBubbleImage()->allColumnsFilled());

    BubbleViewer* second = openNodeBubbleViewer(nodes.scanNode, &scan, folder.path("room.qjc"), true, bubbleWindow,
                                                imageWindow, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, imageWindow);
    EXPECT_TRUE(imageWindow->getBubbleImage()->isSharedFrom(bubbleWindow->getBubbleImage()));
    EXPECT_TRUE(imageWindow->getView()->isFlatMode());
    EXPECT_NEAR(imageWindow->getView()->getZoom(), 1.0, 1e-9);
    // The 2D window exists already, so no second one is made and the result is null.
    EXPECT_EQ(openNodeBubbleViewer(nodes.scanNode, &scan, folder.path("room.qjc"), true, bubbleWindow, imageWindow,
                                   nullptr),
              nullptr);
    // The image is shared, so the cache is finished by whichever holder goes last. Deleting the
    // first window must leave room.int absent.
    delete bubbleWindow;
    EXPECT_FALSE(folder.exists("room.int")) << "the second window still holds the image";
    delete imageWindow;
    EXPECT_TRUE(folder.exists("room.int"));
}

TEST_F(BubbleViewerTest, AFlatViewOfTheFixtureShowsEveryColumnItCovers)
{
    BubbleViewer* viewer = open();
    ModellerBubbleView* view = viewer->getView();
    view->switchToSphereView(true);
    viewer->setGeometry(0, 0, 360, 200, 1.0f);
    viewer->getFrame()->show();
    // A resize waits for a timer. Sending that timer event by hand makes the view take its new
    // size now, without running an event loop.
    bubbletest::applyPendingResize(*view);
    ASSERT_EQ(view->image.size(), QSize(360, 200));
    // Every column the view shows was computed at step 1 for it: no pixel
    // shows "nothing computed" (code 0, dark red).
    int dark = 0;
    // Counted over all 72000 pixels and checked once, so a gap gives one failure with its size and
    // not one message per pixel.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 360; ++x)
            dark += view->image.pixel(x, y) == 0xFF400000u;
    EXPECT_EQ(dark, 0);
    // The checkerboard of the scan is there: blocks of 30 columns alternate.
    const Vector3i a = view->viewToImagePixel(Vector3i(100, 100, 0));
    // 30 widget pixels at zoom 1 are 30 columns, so the two points fall in neighbouring blocks.
    const Vector3i b = view->viewToImagePixel(Vector3i(130, 100, 0));
    ASSERT_EQ(a.z, 0);
    // The two comparisons point opposite ways, so they must differ: if the scan is brighter at a,
    // the right side is false and the left has to be true.
    EXPECT_NE(view->image.pixel(100, 100) > view->image.pixel(130, 100),
              bubbletest::roomIntensity(a.x, a.y) < bubbletest::roomIntensity(b.x, b.y));
    delete viewer;
}

namespace {

// The progress callbacks are plain function pointers without state, so their counts and the box
// they hand out live in globals.
int progressStarts = 0;
int progressSteps = 0;
int progressEnds = 0;
ProgressBox* fillBox = nullptr;

// Hands the fill the box that the test prepared, so fillBox must be set before a fill that shows
// progress.
int countStart(const std::string&, int, bool, ProgressBox** out, bool)
{
    ++progressStarts;
    *out = fillBox;
    return 0;
}
void countStep(ProgressMeter*, unsigned, int, bool) { ++progressSteps; }
bool countEnd(ProgressMeter*)
{
    ++progressEnds;
    return true;
}

} // namespace

TEST_F(BubbleViewerTest, AFillOfTheLastRangeAgainDoesNothing)
{
    setBubbleProgressStart(countStart);
    setBubbleProgressStep(countStep);
    setBubbleProgressEnd(countEnd);
    // Globals keep their values from one test to the next, so the counts start from zero here.
    progressStarts = progressSteps = progressEnds = 0;
    ProgressBox box("fill", 100, false, nullptr);
    fillBox = &box;
    BubbleViewer* viewer = open();
    viewer->showProgress = true;
    viewer->fillColumns(2, 0, 300, false);
    // The same step and range with the last argument false is skipped, which leaves one start and
    // one end. The call below passes true and runs again.
    viewer->fillColumns(2, 0, 300, false);
    EXPECT_EQ(progressStarts, 1);
    EXPECT_EQ(progressEnds, 1);
    viewer->fillColumns(2, 0, 300, true);
    EXPECT_EQ(progressStarts, 2);
    EXPECT_GT(progressSteps, 0);
    // Progress is turned off and the callbacks are removed before the box, a local, goes out of
    // scope; fillBox would otherwise be left pointing at it.
    viewer->showProgress = false;
    delete viewer;
    setBubbleProgressStart(nullptr);
    setBubbleProgressStep(nullptr);
    setBubbleProgressEnd(nullptr);
    fillBox = nullptr;
}

TEST_F(BubbleViewerTest, RefreshingRefillsAnImageInMemoryAndStepsTheContrastOfACache)
{
    // A folder that cannot be written: the image lives in memory.
    auto* inMemory = new BubbleViewer(nullptr, nullptr, &scan, "/proc/no-such-folder/room.qjc", true);
    ASSERT_NE(inMemory->getView(), nullptr);
    ASSERT_FALSE(inMemory->getBubbleImage()->hasHeaderBlock());
    EXPECT_FALSE(inMemory->getBubbleImage()->allColumnsFilled());
    // A bubble window finds itself among the bubble windows: every column
    // again, at step 1.
    inMemory->refreshBubble();
    EXPECT_TRUE(inMemory->getBubbleImage()->allColumnsFilled());
    EXPECT_EQ(inMemory->subSample, 1);
    delete inMemory;

    BubbleViewer* cached = open();
    std::vector<std::pair<double, double>> slopes;
    for (int i = 0; i < 3; ++i) {
        cached->refreshBubble();
        slopes.emplace_back(cached->getView()->contrastSlopeLow, cached->getView()->contrastSlopeMid);
    }
    // Compared exactly, without a tolerance, so the literals must equal the values that the view
    // assigns. Three refreshes run through the whole cycle, as contrastMode is back at 0
    // afterwards.
    EXPECT_EQ(slopes, (std::vector<std::pair<double, double>> {{1.7, 0.5875}, {2.5, 0.5875}, {1.0625, 1.0625}}));
    EXPECT_EQ(cached->getView()->contrastMode, 0);
    delete cached;
}

TEST_F(BubbleViewerTest, ClippingGoesToTheScanOnlyWhenItChanged)
{
    BubbleViewer* viewer = open();
    // 15050 and 15051 hold the near and far range, but 15052 holds the high intensity and 15053
    // the low one. The expectations below fix that crossed order.
    scan.setParamInt(15050, 100);
    scan.setParamInt(15051, 9000);
    scan.setParamInt(15052, 30000);
    scan.setParamInt(15053, 500);
    int intensityLow = -1, intensityHigh = -1, rangeNear = -1, rangeFar = -1;
    viewer->getScanClipping(intensityLow, intensityHigh, rangeNear, rangeFar);
    EXPECT_EQ(intensityLow, 500);
    EXPECT_EQ(intensityHigh, 30000);
    EXPECT_EQ(rangeNear, 100);
    EXPECT_EQ(rangeFar, 9000);

    viewer->rangeClipOn = true;
    viewer->rangeClipNear = 2500;
    viewer->rangeClipFar = 4000;
    // The intensity settings are copied from the scan itself, so the range is the only difference
    // that applyClipping finds.
    viewer->intClipOn = scan.intensityLimit.enabled;
    viewer->intClipLow = scan.intensityLimit.low;
    viewer->intClipHigh = scan.intensityLimit.high;
    EXPECT_TRUE(viewer->applyClipping());
    EXPECT_EQ(scan.rangeLimit.low, 2500);
    EXPECT_EQ(scan.getParamInt(15050, 0), 2500);
    EXPECT_EQ(scan.getParamInt(15051, 0), 4000);
    // Pixels nearer than 2.5 m are now masked as too near.
    ImageMask* tooNear = scan.findImageMask(TooNearMask);
    ASSERT_NE(tooNear, nullptr);
    EXPECT_FALSE(tooNear->testBit(0, 0));
    EXPECT_TRUE(tooNear->testBit(100, 100));
    // Nothing has changed since the first call, so the second reports false.
    EXPECT_FALSE(viewer->applyClipping());
    delete viewer;
}
