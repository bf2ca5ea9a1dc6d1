// The ".int" cache of a bubble image: its size and layout, the round trip
// through a complete file, files that cannot be used, a ".create.int" left
// behind or being built, and a disk that runs full.

#include "BubbleFixture.h"

#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "platform/MappedFile.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using bubbletest::ScratchFolder;

namespace {

// Collects what the bubble image module reports.
struct MessageCollector {
    // Saves the current handler before replacing it, so the destructor can put it back even when a
    // failed ASSERT leaves the test early. The list is cleared because it is static and would
    // still hold the messages of an earlier collector.
    MessageCollector()
    {
        messages().clear();
        saved = bubbleMessage;
        // The handler captures nothing, so it can reach only static state. It stores the kind in
        // front of the text: kind 1 with text "x" becomes "1:x".
        bubbleMessage = [](const char* text, int kind) {
            messages().push_back(std::to_string(kind) + ":" + text);
            return 1;
        };
    }
    ~MessageCollector() { bubbleMessage = saved; }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    BubbleMessageFunction saved;
};

// Identifies the file behind a path, so that a test can tell an untouched file from one replaced
// under the same name. A path that cannot be read gives 0.
ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A complete cache of the room scan at folder/room.int; the codes it holds.
std::vector<unsigned char> writeCompleteCache(ScratchFolder& folder, TestScannerScan& scan)
{
    // Step 1 visits every column. That matters because only an image with all columns filled
    // leaves a finished room.int behind.
    BubbleImage* image = buildBubbleImage(&scan, folder.path("room.qjc"), nullptr, 1, true);
    EXPECT_NE(image, nullptr);
    if (!image)
        return {};
    EXPECT_TRUE(image->allColumnsFilled());
    // The codes are copied out before the delete, since the pointer belongs to the image.
    std::vector<unsigned char> codes(image->getCodes(),
                                     image->getCodes() + size_t(image->getWidth()) * image->getHeight());
    // Deleting the image finishes the cache: room.create.int gives way to room.int. Callers can
    // look for the file only after this.
    delete image;
    return codes;
}

} // namespace

TEST(BubbleCache, TheExampleCacheHasItsHeaderCodesAndTiles)
{
    ScratchFolder folder;
    BubbleImage image;
    image.setTileSize(4);
    ASSERT_NE(image.open(folder.path("s1.int"), 10100, 4334), nullptr);
    // The size is an 8192 byte header block, one byte per pixel and two bytes per tile: 8192 +
    // 10100 * 4334 + 2 * 2525 * 1084 = 49255792. The file has its full length as soon as open
    // returns, before a column is computed.
    EXPECT_EQ(image.fileSize, 49255792);
    EXPECT_EQ(folder.size("s1.create.int"), 49255792);
    EXPECT_FALSE(folder.exists("s1.int"));
    EXPECT_TRUE(image.hasHeaderBlock());
    EXPECT_EQ(image.getPath(), folder.path("s1.create.int"));
    EXPECT_EQ(image.getTilesAcross(), 2525);
    // Tile counts round up: 4334 / 4 is 1083.5, so a last, half filled row of tiles makes it 1084.
    EXPECT_EQ(image.getTilesDown(), 1084);
    // The range tiles follow the codes without a gap, 43773400 bytes after the first code.
    EXPECT_EQ(image.getRangeTiles(), reinterpret_cast<std::uint16_t*>(image.getCodes() + 10100 * 4334));
    // Not one column computed: the file goes with the image.
    image.release();
    EXPECT_FALSE(folder.exists("s1.create.int"));
    EXPECT_FALSE(folder.exists("s1.int"));
}

TEST(BubbleCache, ACompleteCacheIsMappedAgainAsItWasWritten)
{
    ScratchFolder folder;
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan);
    const auto codes = writeCompleteCache(folder, scan);
    ASSERT_TRUE(folder.exists("room.int"));
    EXPECT_FALSE(folder.exists("room.create.int"));

    const ino_t before = inodeOf(folder.path("room.int"));
    // Step 16 is deliberate. A fresh build at that step would fill only 45 of the 720 columns, so
    // the comparison of all codes below can hold only if the finished file was mapped.
    BubbleImage* reopened = buildBubbleImage(&scan, folder.path("room.qjc"), nullptr, 16, true);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->getFileVersion(), 3);
    EXPECT_TRUE(reopened->mappedExisting);
    EXPECT_TRUE(reopened->hasHeaderBlock());
    // Mapped read-only: nothing to compute, nothing to fill.
    EXPECT_EQ(reopened->getFilled(), nullptr);
    EXPECT_EQ(reopened->getWidth(), 720);
    EXPECT_EQ(reopened->getHeight(), 300);
    EXPECT_EQ(reopened->getTileSize(), 4);
    ASSERT_EQ(codes.size(), size_t(720) * 300);
    EXPECT_EQ(std::memcmp(reopened->getCodes(), codes.data(), codes.size()), 0);
    EXPECT_NEAR(reopened->hStart, 10.0f, 1e-4);
    EXPECT_NEAR(reopened->vEnd, 150.0f, 1e-3);
    EXPECT_NE(reopened->rangeAt(100, 100), 0.0f);
    delete reopened;
    // The same inode after the delete shows that closing a mapped cache did not write a new file
    // over it.
    EXPECT_EQ(inodeOf(folder.path("room.int")), before);
    EXPECT_FALSE(folder.exists("room.create.int"));
}

namespace {

// A room scan of one revolution: every column one mirror turn, the head's
// whole turn in the scan's own columns, so that its panorama is twice as
// wide as the scan.
void makeOneRevolutionRoomScan(TestScannerScan& scan, int columns)
{
    bubbletest::buildRoomScan(scan, columns, 300);
    scan.singleRevolution = 1.0f;
    for (int c = 0; c < columns; ++c) {
        // The azimuth counts run at 100 to the degree, so the columns are one degree apart: with
        // 360 columns they go from 1000 to 36900, which is 10 to 369 degrees.
        scan.lineInfo[static_cast<size_t>(c)].value[3] = 1000 + c * 100;
        // One count short of half a turn in elevation, the same for every column.
        scan.lineInfo[static_cast<size_t>(c)].value[2] = scan.elevationCountsPerTurn / 2 - 1;
    }
}

} // namespace

TEST(BubbleCache, AScanOfOneRevolutionCompletesItsCacheOnceAndTheNextOpeningMapsIt)
{
    ScratchFolder folder;
    TestScannerScan scan;
    makeOneRevolutionRoomScan(scan, 360);
    int columns = 0, rows = 0;
    // The size comes from the scan alone, before any image exists. The 360 columns of the scan
    // give a panorama of 720, and the loops below rely on columns 360 to 719 lying past the scan.
    bubbleImageSize(&scan, columns, rows);
    ASSERT_EQ(columns, 720);

    // The first opening of its bubble window: built, then every column asked
    // for at step 1 as the perspective view asks.
    bool built = false;
    BubbleImage* first = openBubbleImageOfScan(&scan, folder.path("one.int"), &built);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(built);
    EXPECT_EQ(first->getPath(), folder.path("one.create.int"));
    ASSERT_TRUE(fillBubbleRange(first, &scan, nullptr, 1, 0, first->getWidth()));
    EXPECT_TRUE(first->allColumnsFilled()) << "the columns past the scan hold nothing to compute";
    const std::vector<unsigned char> codes(first->getCodes(), first->getCodes() + size_t(columns) * rows);
    // The scan's columns have their codes; the rest of the panorama is empty.
    EXPECT_NE(codes[size_t(100) * columns + 100], 0);
    // The strides of 37 and 13 take a sample of the empty half instead of testing all its 108000
    // pixels.
    for (int r = 0; r < rows; r += 37)
        for (int c = 360; c < columns; c += 13)
            ASSERT_EQ(codes[size_t(r) * columns + c], 0) << c << "," << r;
    // This is the "no range" tile value 0xFFFF as rangeAt returns it: 65535 raw units at a
    // thousandth each, times the range scale. Column 500 lies past the 360 scanned ones.
    EXPECT_FLOAT_EQ(first->rangeAt(500, 100), 65.535f * first->getRangeScale()) << "no range past the scan";
    delete first;
    ASSERT_TRUE(folder.exists("one.int"));
    EXPECT_FALSE(folder.exists("one.create.int"));
    // Header block, codes and range tiles: 8192 + 216000 + 27000 = 251192 bytes. The tiles are
    // counted over the whole panorama, 720 / 4 by 300 / 4, including its empty half.
    EXPECT_EQ(folder.size("one.int"), 8192 + 720 * 300 + 2 * 180 * 75);

    // Every later opening maps it: nothing computed, the same codes.
    const ino_t inode = inodeOf(folder.path("one.int"));
    for (int opening = 2; opening <= 3; ++opening) {
        BubbleImage* again = openBubbleImageOfScan(&scan, folder.path("one.int"), &built);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(built) << opening;
        EXPECT_TRUE(again->hasHeaderBlock());
        EXPECT_EQ(again->getFilled(), nullptr);
        // The perspective view's request is repeated on an image that has no filled array. The
        // return value is left out of the test; what counts is that the codes stay as they were.
        fillBubbleRange(again, &scan, nullptr, 1, 0, columns);
        EXPECT_EQ(std::memcmp(again->getCodes(), codes.data(), codes.size()), 0) << opening;
        delete again;
        EXPECT_EQ(inodeOf(folder.path("one.int")), inode) << "a complete cache is written once";
        EXPECT_FALSE(folder.exists("one.create.int"));
    }
}

TEST(BubbleCache, UnusableCachesAreRefusedWithoutCrashing)
{
    // One way to damage a finished cache, with what open and the later delete must make of it. The
    // damage is a plain function pointer, which the lambdas in the table can convert to because
    // they capture nothing.
    struct Corruption {
        const char* name;
        void (*apply)(QByteArray& bytes);
        bool codes;       // open still answers codes (in memory)
        bool sizeMismatch; // the image is marked to live without a file
        bool fileRemains; // the file is there after the image goes
    };
    const Corruption corruptions[] = {
        {"cut short", [](QByteArray& b) { b.truncate(b.size() - 1000); }, false, false, true},
        {"another width",
         [](QByteArray& b) {
             // The header table works directly on the bytes it parsed, so setInt changes the array
             // itself and nothing has to be copied back. The file keeps its length; only the
             // stored width disagrees with the 720 asked for.
             BubbleHeader table;
             table.parse(reinterpret_cast<unsigned char*>(b.data()), 8192);
             table.setInt(BubbleKeyWidth, 719);
         },
         false, true, true},
        {"unknown version", [](QByteArray& b) { qToLittleEndian<std::int32_t>(99, b.data()); }, true, false, false},
        {"header larger than the file",
         [](QByteArray& b) { qToLittleEndian<std::int32_t>(1 << 30, b.data() + 4); }, true, false, false},
        {"empty file", [](QByteArray& b) { b.clear(); }, true, false, false},
        {"only a version word", [](QByteArray& b) { b.truncate(4); }, true, false, false},
    };
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan);
    for (const Corruption& c : corruptions) {
        ScratchFolder folder;
        writeCompleteCache(folder, scan);
        QFile file(QString::fromStdString(folder.path("room.int")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The damage is done on a copy in memory and the file is then written anew with Truncate,
        // so that a shortened array also gives a shortened file.
        c.apply(bytes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        auto* image = new BubbleImage();
        image->setTileSize(4);
        // The size asked for is that of the undamaged cache, so a refusal comes from the damage
        // and not from the request.
        unsigned char* codes = image->open(folder.path("room.int"), 720, 300);
        EXPECT_EQ(codes != nullptr, c.codes) << c.name;
        // A header read from a file cut short keeps its version; only the
        // codes are missing.
        EXPECT_EQ(image->getFileVersion(), c.fileRemains && !c.sizeMismatch ? 3 : 0) << c.name;
        EXPECT_EQ(image->noFile, c.sizeMismatch) << c.name;
        // The checks on the folder wait for the delete, as the image settles what happens to its
        // files when it goes. No column was filled here, so no finished cache may appear.
        delete image;
        EXPECT_EQ(folder.exists("room.int"), c.fileRemains) << c.name;
        EXPECT_FALSE(folder.exists("room.create.int")) << c.name;
    }
}

TEST(BubbleCache, AnUnusableCacheIsRebuiltIntoAFileThatReplacesIt)
{
    TestScannerScan scan;
    bubbletest::buildRoomScan(scan);
    // The width also selects the damage: 719 is written into the header of a file of full length,
    // while 720 keeps the header right and cuts the file.
    for (int width : {719, 720}) {
        ScratchFolder folder;
        const auto good = writeCompleteCache(folder, scan);
        // A cache of another width, or one cut short.
        if (width != 720) {
            QFile file(QString::fromStdString(folder.path("room.int")));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // The mapping is shared with the file, so the changed width reaches the disk without a
            // write. It covers only the header block, and is released before the file object
            // closes at the end of the branch.
            uchar* map = file.map(0, 8192);
            BubbleHeader table;
            table.parse(map, 8192);
            table.setInt(BubbleKeyWidth, width);
            file.unmap(map);
        } else {
            // 100000 bytes keep the header block but end within the 216000 bytes of codes, so the
            // header can still be read while its data is incomplete.
            ASSERT_TRUE(QFile::resize(QString::fromStdString(folder.path("room.int")), 100000));
        }
        BubbleImage* rebuilt = buildBubbleImage(&scan, folder.path("room.qjc"), nullptr, 1, true, true);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_TRUE(rebuilt->hasHeaderBlock());
        EXPECT_EQ(rebuilt->getPath(), folder.path("room.create.int"));
        EXPECT_TRUE(rebuilt->allColumnsFilled());
        // The path checked above is still the building name. The delete turns it into room.int,
        // which the next opening needs to find.
        delete rebuilt;
        EXPECT_FALSE(folder.exists("room.create.int"));
        // Opening at step 16 would compute only every sixteenth column if the file were still
        // refused, so equal codes prove that the replacement is complete and was mapped.
        BubbleImage* reopened = buildBubbleImage(&scan, folder.path("room.qjc"), nullptr, 16, true);
        ASSERT_NE(reopened, nullptr);
        EXPECT_GT(reopened->getFileVersion(), 0) << "width " << width;
        EXPECT_EQ(std::memcmp(reopened->getCodes(), good.data(), good.size()), 0);
        delete reopened;
    }
}

TEST(BubbleCache, AStaleBuildIsDeletedAndALiveOneLeftAlone)
{
    ScratchFolder folder;
    const std::string building = folder.path("s2.create.int");
    {
        // Left behind by a builder that stopped: nobody holds its lock.
        QFile stale(QString::fromStdString(building));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    BubbleImage first;
    first.setTileSize(4);
    // The leftover is deleted, but this image does not start a new file in its place: it works in
    // memory, without a header block.
    ASSERT_NE(first.open(folder.path("s2.int"), 64, 32), nullptr);
    EXPECT_FALSE(first.hasHeaderBlock());
    EXPECT_FALSE(folder.exists("s2.create.int"));
    first.release();

    // Another program builds it now and holds the lock.
    orv::platform::MappedFile builder;
    // The lock stays with this object until the test ends, so the building file counts as live
    // during the whole life of the second image.
    ASSERT_TRUE(builder.createNew(building));
    ASSERT_TRUE(builder.tryLockExclusive());
    const ino_t inode = inodeOf(building);
    BubbleImage second;
    second.setTileSize(4);
    ASSERT_NE(second.open(folder.path("s2.int"), 64, 32), nullptr);
    EXPECT_FALSE(second.hasHeaderBlock());
    // Marking all 64 columns as filled creates the condition under which an image finishes its
    // cache. Without it, the missing s2.int below would prove nothing about the lock.
    std::fill_n(second.filledArray, 64, 1);
    second.release();
    EXPECT_EQ(inodeOf(building), inode);
    EXPECT_FALSE(folder.exists("s2.int"));
}

TEST(BubbleCache, AFullDiskLeavesTheImageInMemory)
{
    ScratchFolder folder;
    MessageCollector collector;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignoring
    // it makes the write fail with an error instead, so it has to be ignored before the limit is
    // lowered.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The image needs 8192 + 2000000 + 2 * 500 * 250 = 2258192 bytes, and the limit allows
    // 1048576. Only the soft limit goes down, because an unprivileged process could not raise the
    // hard one again.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto* image = new BubbleImage();
    image->setTileSize(4);
    unsigned char* codes = image->open(folder.path("s3.int"), 2000, 1000);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal are restored before the first assertion on the image, since an ASSERT that
    // fails returns at once and would leave both changed for the tests that follow.
    std::signal(SIGXFSZ, previous);

    ASSERT_NE(codes, nullptr);
    EXPECT_FALSE(image->hasHeaderBlock());
    EXPECT_NE(image->getRangeTiles(), nullptr);
    EXPECT_NE(image->getFilled(), nullptr);
    EXPECT_FALSE(folder.exists("s3.create.int"));
    ASSERT_EQ(MessageCollector::messages().size(), 1u);
    EXPECT_EQ(MessageCollector::messages()[0],
              "1:Failed to create bubble file " + folder.path("s3.create.int") + " !\nDisk Full?");
    // The codes are usable memory.
    codes[2000 * 1000 - 1] = 5;
    // Deleted by hand so that the next check sees the folder after the image has gone: codes held
    // in memory must not become a cache file.
    delete image;
    EXPECT_FALSE(folder.exists("s3.int"));
}

TEST(BubbleCache, AFolderThatCannotBeWrittenGivesAnImageInMemory)
{
    BubbleImage image;
    image.setTileSize(4);
    // Nobody can create a folder under /proc, not even root, so the failure does not depend on the
    // user running the tests. The image still answers codes.
    ASSERT_NE(image.open("/proc/no-such-folder/s4.int", 100, 50), nullptr);
    EXPECT_FALSE(image.hasHeaderBlock());
    BubbleImage inMemory;
    ASSERT_NE(inMemory.open("", 100, 50), nullptr);
    EXPECT_TRUE(inMemory.noFile);
}
