// The point-file commands of the 3D views: the QJC save of a single-scan
// view's scan, points as tie-ins and the tunnel profiles, on the single-scan
// view of a small QJC scan.
#include "tests/view3d/SingleViewFixture.h"

#include "view3d/ThreeDrawAnnotations.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/ListViewHooks.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "targets/BrowserEntryHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"

#include <QFile>
#include <QWidget>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the point-file commands against the fixture's view and checks their return values, the
// files they leave in its temporary home folder and the messages they show. A message function
// swapped in for each test collects the texts in this shared vector, which set-up empties so that
// a test can compare its whole contents. The scan save and the points import take their view from
// the global currentThreeDraw, so a test sets that before calling them, while the tunnel profiles
// are handed the view directly.
std::vector<std::string> pointFileMessages;
// Answers 1 to every message, whatever its kind. A null text is kept as an empty string, since a
// std::string cannot be built from null.
int keepPointFileMessage(const char* text, int)
{
    pointFileMessages.emplace_back(text ? text : "");
    return 1;
}

// The single-scan view taken for a multi-model view, which is where the
// points import runs.
class MultiModelStandIn : public threeDrawSingle_c {
public:
    using threeDrawSingle_c::threeDrawSingle_c;
    bool isMultiModelView() override { return true; }
};

class PointFilesTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        // The base goes first, so the function saved next is the one in force once its set-up is
        // done.
        SingleScanViewTest::SetUp();
        saved = threeDrawClass_c::getThreeDrawMessageFunction();
        threeDrawClass_c::setThreeDrawMessageFunction(keepPointFileMessage);
        pointFileMessages.clear();
    }
    void TearDown() override
    {
        // Put back before the base tears down, so a message raised during that no longer lands in
        // the vector.
        threeDrawClass_c::setThreeDrawMessageFunction(saved);
        SingleScanViewTest::TearDown();
    }
    threeDrawClass_c::MessageFunction saved = nullptr;
};

} // namespace

TEST_F(PointFilesTest, TheOwnScanIsSavedAsQjcOnlyFromASingleScanView)
{
    const std::string copy = home.file("copy.qjc");
    currentThreeDraw = view;
    ASSERT_EQ(0, saveOwnScanAsQjc(copy));
    ScannerScan back;
    ASSERT_EQ(27, back.openScan(copy, {}, false, 24.0f));
    EXPECT_EQ(back.getWidth(), scan->getWidth());
    EXPECT_EQ(back.getHeight(), scan->getHeight());
    EXPECT_TRUE(pointFileMessages.empty());

    currentThreeDraw = nullptr;
    const std::string none = home.file("none.qjc");
    EXPECT_EQ(1, saveOwnScanAsQjc(none));
    // Comparing the whole vector also proves that the refusal is told exactly once.
    EXPECT_EQ(pointFileMessages, std::vector<std::string> { "No active 2D Image Window selected!" });
    EXPECT_FALSE(QFile::exists(QString::fromStdString(none)));
}

TEST_F(PointFilesTest, TunnelProfilesAreCutPerRecordOfTheList)
{
    const std::string folder = home.path();
    {
        std::ofstream list(folder + "/room_profile.asc");
        list << "0,0,0,1,0,0\n"
                "1,2,3,4,5\n" // five tokens: no record, no number
                "(0; 0; 1)\t(0, 1, 0)\textra\n";
    }
    // Three lines give two records: the five-token line uses up no index, so the third line
    // becomes room_1.asc and no room_2.asc may appear. Brackets, semicolons, a tab and a trailing
    // word do not spoil a record.
    EXPECT_EQ(2, cutTunnelProfiles(view, folder));
    for (const char* name : { "/room_0.asc", "/room_1.asc" }) {
        std::ifstream in(folder + name);
        ASSERT_TRUE(in) << name;
        std::string first, bins;
        std::getline(in, first);
        // Each pass overwrites the last, so after the first line and four more, bins holds the
        // fifth line of the file.
        for (int k = 0; k < 4; ++k)
            std::getline(in, bins);
        EXPECT_EQ(bins, "1250") << name; // the profile grid's bins per slice
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/room_2.asc")));
    // Each cut leaves the scan unclipped.
    const ImageMask* clip = scan->findImageMask(VolumeClipMask);
    // A scan without a clip mask counts as unclipped too: a null clip ends the loop before its
    // first pass.
    for (int c = 0; clip && c < scan->getWidth(); ++c)
        for (int r = 0; r < scan->getHeight(); ++r)
            ASSERT_TRUE(const_cast<ImageMask*>(clip)->testBit(r, c));
    EXPECT_EQ(0, cutTunnelProfiles(view, home.file("nowhere")));
}

TEST_F(PointFilesTest, ListedPointsBecomeTieInsWithTheNextFreeLabel)
{
    // The import runs in a multi-model view only.
    currentThreeDraw = view;
    EXPECT_EQ(importPointsAsTieIns(home.file("all.asc")), nullptr);

    auto mainWindow = std::make_unique<QWidget>();
    auto* multi = new MultiModelStandIn(nullptr);
    ASSERT_TRUE(waitForGl(*multi));
    auto* browser = new ComponentsBrowser(mainWindow.get(), 248, 572, mainWindow.get());
    ComponentsBrowserPage* page = browser->addPage("room");
    page->setView(multi);
    setAnnotationViewHooks(&threeDrawAnnotationHooks());
    AnnotationStore* store = multi->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->openFile(home.file("room.ano")), 7);
    ASSERT_EQ(store->addAnnotation("pt1", Vector3d(9, 9, 9), Vector3d(0, 0, 1), 0), TieInAdded::Added);
    {
        std::ofstream list(home.file("all.asc"));
        // The line of words gives no point but the one with four numbers does, so three tie-ins
        // join the existing "pt1".
        list << "1,2,3\n4,5,6,7\nskipped,line\n7,8,9\n";
    }
    currentThreeDraw = multi;
    EXPECT_EQ(importPointsAsTieIns(home.file("all.asc")), multi);
    std::vector<std::string> labels;
    for (AnnotationScan* a = store->firstAnnotation(); a; a = store->nextAnnotation())
        labels.push_back(a->label);
    // "pt1" is taken: the second point tries it, then the prefix "pt0".
    EXPECT_EQ(labels, (std::vector<std::string> { "pt1", "pt0", "pt02", "pt03" }));

    // The global is moved off the multi-model view before that is deleted, so it does not point to
    // a dead view.
    currentThreeDraw = view;
    delete multi;
    flushDeferredDeletes();
    // Hooks set through free functions would outlast the test. They are cleared only after the
    // objects that may call them: these after the view, the browser's after the main window.
    setAnnotationViewHooks(nullptr);
    mainWindow.reset();
    setBrowserEntryHooks(nullptr);
    setBrowserPageHooks(nullptr);
    setModelWindowHooks(nullptr);
}
