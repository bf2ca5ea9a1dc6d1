// The bubble cache of the sample model's scans (scans of one revolution) in
// the program as start-up assembles it: the first bubble window of a scan
// leaves a complete ".int" beside the scan when it closes, and the next
// window maps it rather than filling the panorama from the scan again.
#include "ProgramFixture.h"

#include "bubble/BubbleImage.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>

namespace {

ino_t bubbleCacheRoadInode(const QString& path)
{
    struct stat st { };
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(BubbleCacheRoad, TheFirstBubbleWindowOfAOneRevolutionScanLeavesACompleteCacheThatTheNextOneMaps)
{
    RunningProgram program;
    useBubbleViews = true;
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(view, nullptr);
    const std::vector<RotVkNode*> stations = view->getBaseNode()->getViewpoints(ViewpointSet::Scan);
    ASSERT_FALSE(stations.empty());
    auto* node = dynamic_cast<ImageNode*>(stations.front()->getChildNode(0));
    ASSERT_NE(node, nullptr);
    const QString samples = QString::fromStdString(program.home.path()) + "/samples/";
    const QString cache = samples + "pipe-room.int";
    ASSERT_FALSE(QFileInfo::exists(cache));

    node->displayBubble(false);
    ASSERT_TRUE(orvtest::waitFor([node] {
        BubbleViewer* shown = bubbleViewerOf(node->getBubbleViewer());
        return shown && shown->getBubbleImage() && shown->getBubbleImage()->allColumnsFilled();
    })) << "the first bubble window shows its whole panorama";
    BubbleViewer* first = bubbleViewerOf(node->getBubbleViewer());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getBubbleImage(), nullptr);
    EXPECT_EQ(first->getBubbleImage()->getPath(), (samples + "pipe-room.create.int").toStdString());
    EXPECT_TRUE(first->getBubbleImage()->allColumnsFilled()) << "the window asks for every column it shows";
    first->dismiss();
    EXPECT_TRUE(orvtest::waitFor([node] { return node->getBubbleViewer() == nullptr; })) << "the first window closed";
    ASSERT_TRUE(QFileInfo::exists(cache)) << "the cache is complete once the first window closes";
    EXPECT_FALSE(QFileInfo::exists(samples + "pipe-room.create.int"));
    const ino_t written = bubbleCacheRoadInode(cache);

    node->displayBubble(false);
    ASSERT_TRUE(orvtest::waitFor([node] { return bubbleViewerOf(node->getBubbleViewer()) != nullptr; }))
        << "the second bubble window opened";
    BubbleViewer* second = bubbleViewerOf(node->getBubbleViewer());
    ASSERT_NE(second, nullptr);
    BubbleImage* image = second->getBubbleImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->hasHeaderBlock());
    EXPECT_GT(image->getFileVersion(), 0);
    EXPECT_EQ(image->getFilled(), nullptr) << "mapped, nothing computed from the scan";
    EXPECT_EQ(image->getPath(), cache.toStdString());
    second->dismiss();
    ASSERT_TRUE(orvtest::waitFor([node] { return node->getBubbleViewer() == nullptr; })) << "the second window closed";
    // Shows that nothing happens once it has gone: no new cache, no box.
    RunningProgram::settle(100);
    EXPECT_EQ(bubbleCacheRoadInode(cache), written) << "a complete cache is written once";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

} // namespace
