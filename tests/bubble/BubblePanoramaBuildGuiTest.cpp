// The panorama of a scan built in the background: the same image as the
// build on the spot, bit for bit; broken off without a crash or a leftover
// cache; a bubble window opened before it is ready waits for it rather than
// building a second copy.

#include "BubbleFixture.h"

#include "support/WaitFor.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubblePanoramaBuild.h"
#include "scanimage/ImageMask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// A room scan with a loaded part, a clipped block and deleted pixels, so
// that every kind of pixel the fill tells apart is there.
void buildMaskedRoomScan(TestScannerScan& scan)
{
    bubbletest::buildRoomScan(scan);
    ImageMask* partial = scan.getImageMask(PartialMask, true);
    ImageMask* clip = scan.getImageMask(ClipMask, true);
    ImageMask* deleted = scan.getImageMask(DeletionMask, true);
    ASSERT_TRUE(partial && clip && deleted);
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 720; ++c) {
            if (c < 40)
                partial->clearBit(r, c);
            else if (c < 90 && r < 120)
                clip->clearBit(r, c);
            else if ((c * 7 + r * 3) % 29 == 0)
                deleted->clearBit(r, c);
        }
    scan.syncMasks();
}

// The build's thread held before its first column until released (or the
// build is stopped); reached tells that it got there.
struct HeldBuilds {
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
    HeldBuilds()
    {
        setBubblePanoramaGate([this](const std::atomic<bool>& stop) {
            reached = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!released && !stop && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        });
    }
    ~HeldBuilds() { setBubblePanoramaGate(nullptr); }
};

QStringList cacheFiles(const QTemporaryDir& folder)
{
    return QDir(folder.path()).entryList({ QStringLiteral("*.int") }, QDir::Files);
}

void expectSameImage(const BubbleImage& built, const BubbleImage& background)
{
    ASSERT_EQ(built.getWidth(), background.getWidth());
    ASSERT_EQ(built.getHeight(), background.getHeight());
    const size_t pixels = static_cast<size_t>(built.getWidth()) * built.getHeight();
    EXPECT_EQ(std::memcmp(built.getCodes(), background.getCodes(), pixels), 0);
    const size_t tiles = static_cast<size_t>(built.getTilesAcross()) * built.getTilesDown();
    for (size_t i = 0; i < tiles; ++i)
        ASSERT_EQ(built.rangeTile(static_cast<int>(i)), background.rangeTile(static_cast<int>(i))) << i;
    EXPECT_EQ(std::memcmp(built.getFilled(), background.getFilled(), static_cast<size_t>(built.getWidth())), 0);
    EXPECT_EQ(built.getColumnOffset(), background.getColumnOffset());
    EXPECT_EQ(built.isDoubled(), background.isDoubled());
    EXPECT_EQ(built.getVersionToWrite(), background.getVersionToWrite());
    EXPECT_EQ(built.getRangeScale(), background.getRangeScale());
    EXPECT_EQ(built.hStart, background.hStart);
    EXPECT_EQ(built.hEnd, background.hEnd);
    EXPECT_EQ(built.vEnd, background.vEnd);
    EXPECT_EQ(built.hasLineGeometry, background.hasLineGeometry);
}

} // namespace

TEST(BubblePanoramaBuild, TheImageBuiltInTheBackgroundIsTheOneBuiltOnTheSpotBitForBit)
{
    // In memory and into a cache file.
    for (const bool cached : { false, true }) {
        TestScannerScan scan;
        buildMaskedRoomScan(scan);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::string spot = cached ? folder.filePath("spot.int").toStdString() : std::string();
        const std::string background = cached ? folder.filePath("background.int").toStdString() : std::string();

        bool builtOnTheSpot = false;
        std::unique_ptr<BubbleImage> expected(openBubbleImageOfScan(&scan, spot, &builtOnTheSpot));
        ASSERT_NE(expected, nullptr) << cached;
        ASSERT_TRUE(builtOnTheSpot);

        BubblePanoramaBuild build(&scan, background);
        EXPECT_EQ(pendingBubblePanorama(&scan, background), &build);
        ASSERT_TRUE(orvtest::waitFor([&build] { return build.isFinished(); })) << cached;
        bool built = false;
        std::unique_ptr<BubbleImage> image(build.take(&built));
        ASSERT_NE(image, nullptr) << cached;
        EXPECT_TRUE(built);
        EXPECT_EQ(build.columnsComputed(), build.columnsToCompute());
        expectSameImage(*expected, *image);
        // Taken: no longer waiting for a window.
        EXPECT_EQ(pendingBubblePanorama(&scan, background), nullptr);
        EXPECT_EQ(build.take(&built), nullptr);
    }
}

TEST(BubblePanoramaBuild, BrokenOffItLeavesNoCacheBehind)
{
    // Stopped while held before its first column, and once let go.
    for (const bool release : { false, true }) {
        HeldBuilds held;
        TestScannerScan scan;
        bubbletest::buildRoomScan(scan);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::string cache = folder.filePath("room.int").toStdString();
        auto build = std::make_unique<BubblePanoramaBuild>(&scan, cache);
        ASSERT_TRUE(orvtest::waitFor([&held] { return held.reached.load(); }));
        // Being built: under its ".create.int" name only.
        EXPECT_EQ(cacheFiles(folder), QStringList { QStringLiteral("room.create.int") });
        held.released = release;
        build->stop();
        EXPECT_TRUE(build->isFinished());
        bool built = true;
        EXPECT_EQ(build->take(&built), nullptr);
        EXPECT_FALSE(built);
        build.reset();
        EXPECT_TRUE(cacheFiles(folder).isEmpty()) << release;
        EXPECT_EQ(pendingBubblePanorama(&scan, cache), nullptr);
    }
}

TEST(BubblePanoramaBuild, AWindowOpenedBeforeThePanoramaIsReadyWaitsForIt)
{
    HeldBuilds held;
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string cache = folder.filePath("room.int").toStdString();
    BubblePanoramaBuild build(&scan, cache);
    ASSERT_TRUE(orvtest::waitFor([&held] { return held.reached.load(); }));
    EXPECT_FALSE(build.isFinished());
    // The window's opening finds the build under way and waits for it; the
    // build goes on once released while the window waits.
    held.released = true;
    BubblePanoramaBuild* pending = pendingBubblePanorama(&scan, cache);
    ASSERT_EQ(pending, &build);
    bool built = false;
    std::unique_ptr<BubbleImage> image(pending->take(&built));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(built);
    EXPECT_TRUE(build.isFinished());
    EXPECT_EQ(build.columnsComputed(), build.columnsToCompute());
    // One cache, the build's own.
    EXPECT_EQ(cacheFiles(folder), QStringList { QStringLiteral("room.create.int") });
}

TEST(BubblePanoramaBuild, ASaveOfTheScanWaitsForTheBuild)
{
    // Writing the scan compresses the lines the build reads: the save first
    // lets the build end, and the panorama is still there to take.
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string cache = folder.filePath("room.int").toStdString();
    BubblePanoramaBuild build(&scan, cache);
    scan.finishBackgroundReaders();
    EXPECT_TRUE(build.isFinished());
    bool built = false;
    std::unique_ptr<BubbleImage> image(build.take(&built));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(build.columnsComputed(), build.columnsToCompute());
}

namespace {

// Notes a queued call delivered to a plain QObject (how a build announces
// its end) as it is about to run.
class QueuedCalls : public QObject {
public:
    QueuedCalls() { qApp->installEventFilter(this); }
    ~QueuedCalls() override { qApp->removeEventFilter(this); }
    int delivered = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && watched->metaObject() == &QObject::staticMetaObject)
            ++delivered;
        return false;
    }
};

} // namespace

TEST(BubblePanoramaBuild, ItsEndAnnouncedWhileAWindowWaitsForItLeavesTheImageToThatWindow)
{
    // A bubble window opened from another menu waits for the build; the
    // build's end is announced while it waits (its owner then opens the
    // scan's own window, which asks for the image as well). The window that
    // waits gets the image; the owner is told once the wait is over.
    HeldBuilds held;
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string cache = folder.filePath("room.int").toStdString();
    BubblePanoramaBuild build(&scan, cache);
    ASSERT_TRUE(orvtest::waitFor([&held] { return held.reached.load(); }));

    int announced = 0;
    bool waitOver = false;
    bool announcedDuringWait = false;
    bool ownerFoundBuild = true;
    build.setFinishedCallback([&] {
        ++announced;
        announcedDuringWait = !waitOver;
        BubblePanoramaBuild* pending = pendingBubblePanorama(&scan, cache);
        ownerFoundBuild = pending != nullptr;
        if (pending)
            delete pending->take(nullptr);
    });
    // While the window waits: the build is let go and its end delivered.
    QueuedCalls calls;
    QTimer::singleShot(0, [&] {
        held.released = true;
        orvtest::waitFor([&] { return build.isFinished() && calls.delivered > 0; });
    });
    bool built = false;
    std::unique_ptr<BubbleImage> image(build.take(&built));
    waitOver = true;
    ASSERT_NE(image, nullptr) << "the waiting window gets the panorama";
    EXPECT_TRUE(built);
    EXPECT_GT(calls.delivered, 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return announced > 0; })) << "the owner is told";
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(announcedDuringWait);
    EXPECT_FALSE(ownerFoundBuild) << "taken already";
}
