// Targets named in bubble windows, in the program as start-up assembles it:
// a target located in a scan opened on its own is listed in its document's
// components-browser list (from the main view and from its inset), and a
// target named in one scan's window of the sample model takes every loaded
// scan's window into target navigation while the scans of another
// viewpoint keep their targets.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ListViewHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QTreeWidgetItemIterator>

#include <map>
#include <string>
#include <vector>

namespace {

// Whether a row of the list shows the text.
bool bubbleTargetsListHasRow(QTreeWidget* list, const QString& text)
{
    for (QTreeWidgetItemIterator it(list); *it; ++it)
        if ((*it)->text(0) == text)
            return true;
    return false;
}

// A pick at the middle of the view, on the room's points.
Target bubbleTargetsPickAtMiddle(ModellerBubbleView& view, const std::string& name)
{
    Target pick;
    pick.name = name;
    const Vector3i pixel = view.viewToImagePixelAt(view.viewWidth / 2, view.viewHeight / 2);
    pick.pixelX = static_cast<float>(pixel.x);
    pick.pixelY = static_cast<float>(pixel.y);
    return pick;
}

// Where a target cross of the painter's red is drawn within reach of a
// widget position: the centre of two red lines of 21 pixels, one upright
// and one across; (-1, -1) when there is none.
QPoint bubbleTargetsRedCrossNear(const QImage& picture, int x, int y, int reach)
{
    const auto red
        = [&](int px, int py) { return picture.valid(px, py) && (picture.pixel(px, py) & 0xFFFFFFu) == 0xFF0000u; };
    for (int Y = y - reach; Y <= y + reach; ++Y)
        for (int X = x - reach; X <= x + reach; ++X) {
            int upright = 0, across = 0;
            for (int d = -10; d <= 10; ++d) {
                upright += red(X, Y + d) ? 1 : 0;
                across += red(X + d, Y) ? 1 : 0;
            }
            if (upright >= 19 && across >= 19)
                return QPoint(X, Y);
        }
    return QPoint(-1, -1);
}

class BubbleTargetsInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        useBubbleViews = true;
        report = program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_FALSE(report.empty());
    }
    void TearDown() override { bubbleTargetType = savedTargetType; }

    // File > Open Scan's two calls for the sample scan: its document, with a
    // bubble viewer; null (the test failed) otherwise.
    DocumentEntry* openSampleScan()
    {
        if (setOrvFnc(commandValue(0.0), 1, 1, 1, 0) != 0)
            return nullptr;
        std::string name = program.home.path() + "/samples/pipe-room.qjc";
        if (setOrvFnc(commandText(&name), 2, 0, 0, 0) != 0)
            return nullptr;
        orvtest::waitFor([] {
            const DocumentEntry* shown = orvFnc->documents.count > 0 ? orvFnc->documents.head->item : nullptr;
            return shown && shown->bubbleViewer && bubbleViewSettled(shown->bubbleViewer->getView());
        });
        DocumentEntry* document = orvFnc->documents.count == 1 ? orvFnc->documents.head->item : nullptr;
        if (!document || !document->bubbleViewer || !document->bubbleViewer->getView()) {
            ADD_FAILURE() << "the sample scan did not open in a bubble window";
            return nullptr;
        }
        return document;
    }

    // The sample model through File > Import: its scan viewpoints.
    std::vector<RotVkNode*> importSampleModel()
    {
        threeDrawMulti_c* view = program.openReport(report);
        return view ? view->getBaseNode()->getViewpoints(ViewpointSet::Scan) : std::vector<RotVkNode*>();
    }

    RunningProgram program;
    std::string report;
    int savedTargetType = bubbleTargetType;
};

} // namespace

TEST_F(BubbleTargetsInProgram, ATargetLocatedInAScanOpenedOnItsOwnIsListedInItsDocumentsList)
{
    DocumentEntry* document = openSampleScan();
    ASSERT_NE(document, nullptr);
    ModellerBubbleView* view = document->bubbleViewer->getView();
    QTreeWidget* list = document->getEntryListView();
    ASSERT_NE(list, nullptr);

    bubbleTargetType = 4; // a flat target: the pick laid onto the plane about it
    // The middle of the scan (the view's middle is the image's corner until
    // its size has come through): a wall of the room.
    Target pick;
    pick.name = "S1";
    pick.pixelX = static_cast<float>(document->scannerScan->getWidth() / 2);
    pick.pixelY = static_cast<float>(document->scannerScan->getHeight() / 2);
    ASSERT_EQ(view->locateTargetAtPick(pick, 0).flags & 1, 1) << pick.pixelX << ", " << pick.pixelY;
    EXPECT_TRUE(bubbleTargetsListHasRow(list, QStringLiteral("S1")));

    // The inset lists its targets in its main view's document.
    pick.name = "S2";
    view->startTargetNavigation();
    ASSERT_NE(view->insetView, nullptr);
    ASSERT_EQ(view->insetView->locateTargetAtPick(pick, 0).flags & 1, 1) << pick.pixelX << ", " << pick.pixelY;
    EXPECT_TRUE(bubbleTargetsListHasRow(list, QStringLiteral("S2")));
    EXPECT_NE(document->scannerScan->targets.findTarget("S2"), nullptr);
    EXPECT_EQ(program.log().find("not available"), std::string::npos) << program.log();
}

TEST_F(BubbleTargetsInProgram, ATargetNamedInOneScanTakesEveryLoadedScanIntoNavigationButNoOtherViewpointsTargets)
{
    const std::vector<RotVkNode*> stations = importSampleModel();
    ASSERT_GE(stations.size(), 2u);
    auto* first = dynamic_cast<ImageNode*>(stations[0]->getChildNode(0));
    auto* second = dynamic_cast<ImageNode*>(stations[1]->getChildNode(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->displayBubble(false);
    second->displayBubble(false);
    ASSERT_TRUE(orvtest::waitFor([&] {
        for (ImageNode* node : { first, second }) {
            BubbleViewer* shown = bubbleViewerOf(node->getBubbleViewer());
            if (!shown || !bubbleViewSettled(shown->getView()))
                return false;
        }
        return true;
    })) << "both bubble windows are shown";
    BubbleViewer* firstViewer = bubbleViewerOf(first->getBubbleViewer());
    BubbleViewer* secondViewer = bubbleViewerOf(second->getBubbleViewer());
    ASSERT_NE(firstViewer, nullptr);
    ASSERT_NE(secondViewer, nullptr);
    auto* secondScan = dynamic_cast<ScannerScan*>(second->getImageInterface());
    ASSERT_NE(secondScan, nullptr);
    // The other station has a target of the same name, identified from its
    // own place.
    Target there("N1", Vector3d(1, 2, 0.5), Vector3d(0, 0, 0), false);
    secondScan->targets.insert(there);
    std::vector<std::string> before;
    for (const auto& entry : secondScan->targets)
        before.push_back(entry.first);

    bubbleTargetType = 4;
    ModellerBubbleView* view = firstViewer->getView();
    Target pick = bubbleTargetsPickAtMiddle(*view, "N1");
    view->identifyTarget(&pick, true);
    EXPECT_TRUE(view->navigationMode);
    EXPECT_TRUE(secondViewer->getView()->navigationMode) << "every loaded scan's window looks for targets";
    std::vector<std::string> after;
    for (const auto& entry : secondScan->targets)
        after.push_back(entry.first);
    EXPECT_EQ(after, before);
    ASSERT_NE(secondScan->targets.findTarget("N1"), nullptr);
    EXPECT_FLOAT_EQ(secondScan->targets.findTarget("N1")->position.x, 1.0f);
}

TEST_F(BubbleTargetsInProgram, SelectingAStandAloneScansTargetTurnsItsBubbleWindowToIt)
{
    DocumentEntry* document = openSampleScan();
    ASSERT_NE(document, nullptr);
    ModellerBubbleView* view = document->bubbleViewer->getView();
    ScannerScan* scan = document->scannerScan.get();
    ASSERT_NE(scan, nullptr);

    bubbleTargetType = 4;
    Target pick;
    pick.name = "C1";
    pick.pixelX = static_cast<float>(scan->getWidth() / 2 + 40);
    pick.pixelY = static_cast<float>(scan->getHeight() / 2 - 20);
    ASSERT_EQ(view->locateTargetAtPick(pick, 0).flags & 1, 1);
    // Listed under the document, as opening a scan lists the targets it has.
    scan->addTargetsToBrowser(document);
    Target* row = scan->targets.findTarget("C1");
    ASSERT_NE(row, nullptr);
    // The panorama's pixel of the target's position: the middle of the
    // view once the target is selected.
    int column = -1;
    int line = -1;
    ASSERT_TRUE(scan->directionToPixel(Vector3d(row->position), column, line));
    view->centreOn(5, 5);
    ASSERT_TRUE(orvtest::waitFor([&] { return view->centreRow != line; })) << "the view is turned away from the target";

    BrowserPageHooks* browser = browserPageHooks();
    ASSERT_NE(browser, nullptr);
    browser->targetClicked(*row);
    EXPECT_TRUE(orvtest::waitFor([&] { return scan->targets.findTarget("C1")->mark && view->centreRow == line; }))
        << "the target is marked and the view turned to it";
    EXPECT_TRUE(scan->targets.findTarget("C1")->mark);
    EXPECT_EQ(view->centreRow, line);
    const Vector3i middle = view->viewToImagePixelAt(view->viewWidth / 2, view->viewHeight / 2);
    EXPECT_NEAR(middle.x, column, 2.0);
    EXPECT_NEAR(middle.y, line, 2.0);
    EXPECT_EQ(program.log().find("not available"), std::string::npos) << program.log();
}

TEST_F(BubbleTargetsInProgram, ATargetEditedInTheBrowserMarksItsScanChangedAndRepaintsTheScansBubbleViews)
{
    const std::vector<RotVkNode*> stations = importSampleModel();
    ASSERT_FALSE(stations.empty());
    auto* node = dynamic_cast<ImageNode*>(stations[0]->getChildNode(0));
    ASSERT_NE(node, nullptr);
    node->displayBubble(false);
    ASSERT_TRUE(orvtest::waitFor([node] {
        BubbleViewer* shown = bubbleViewerOf(node->getBubbleViewer());
        return shown && bubbleViewSettled(shown->getView());
    })) << "the bubble window is shown";
    BubbleViewer* viewer = bubbleViewerOf(node->getBubbleViewer());
    ASSERT_NE(viewer, nullptr);
    auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface());
    ASSERT_NE(scan, nullptr);
    ModellerBubbleView* view = viewer->getView();
    view->startTargetNavigation();
    ASSERT_NE(view->insetView, nullptr);
    ASSERT_TRUE(orvtest::waitFor([view] { return bubbleViewSettled(view) && bubbleViewSettled(view->insetView); }))
        << "the inset view is shown";

    // A target of the scan, listed under its node.
    Target t("E1", Vector3d(1, 2, 0.5), Vector3d(0, 0, 0), false);
    t.pixelX = 40;
    t.pixelY = 30;
    scan->targets.insert(t);
    node->reloadTargets();
    Target* entry = node->getTargetMap().findTarget("E1");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isUsedForRegistration());
    scan->modified = false;
    // What the views had waiting is painted now, so that the counters see
    // only the paints the edit brings.
    view->repaint();
    view->insetView->repaint();
    PaintCounter mainPaints(view);
    PaintCounter insetPaints(view->insetView);

    // "Do not use" from the target's menu.
    entry->executeMenuItem(3, 0, 0);
    EXPECT_TRUE(orvtest::waitFor([&] { return scan->modified && mainPaints.paints > 0 && insetPaints.paints > 0; }))
        << "the scan is marked changed and both views repaint";
    EXPECT_TRUE(scan->modified);
    EXPECT_FALSE(scan->targets.findTarget("E1")->useForRegistration);
    EXPECT_GT(mainPaints.paints, 0);
    EXPECT_GT(insetPaints.paints, 0) << "the inset view shows the scan's targets too";
    EXPECT_EQ(program.log().find("not available"), std::string::npos) << program.log();
}

// The sample scan in its bubble view ("Switch to Bubble View", "Show
// Targets") turned all round, also past the start of its turn either way as
// a drag turns it, at the view's first zoom and closer: every one of the
// six targets of the room whose pixel the window shows has its cross drawn
// there; the view places the target's true position (from the sample's
// maker) at the cross, and a pick at the cross reads the board about the
// target's centre or the sphere's surface. The view's mapping of points
// never fails on a heading.
TEST_F(BubbleTargetsInProgram, EveryTargetInTheBubbleViewShowsItsCrossAtEveryHeading)
{
    DocumentEntry* document = openSampleScan();
    ASSERT_NE(document, nullptr);
    ModellerBubbleView* view = document->bubbleViewer->getView();
    view->linkCallBubbleWindow(BubbleMenu::SwitchToBubble, -1);
    view->linkCallBubbleWindow(BubbleMenu::ShowTargets, -1);
    ASSERT_TRUE(orvtest::waitFor([view] {
        return view->viewMode == 0 && view->targetsShown && bubbleViewSettled(view);
    })) << "the bubble view is shown with its targets";
    ASSERT_EQ(view->viewMode, 0);
    ASSERT_TRUE(view->targetsShown);
    struct Truth {
        const char* name;
        Vector3d centre;
        double radius; // 0 for a board
        QPoint pixel = QPoint(); // the target's pixel in the scan's list
    } truth[] = {
        { "CB1", Vector3d(-4.99, -1.0, 0.9), 0.0 },
        { "CB2", Vector3d(-1.0, 4.99, 0.0), 0.0 },
        { "CB3", Vector3d(1.0, -2.5, -0.3), 0.0 },
        { "CB4", Vector3d(-4.0, 2.0, 0.9), 0.0 },
        { "SP1", Vector3d(1.0, 1.2, -0.4), 0.075 },
        { "SP2", Vector3d(-2.5, -1.5, -0.6), 0.075 },
    };
    for (Truth& t : truth) {
        const Target* listed = document->scannerScan->targets.findTarget(t.name);
        ASSERT_NE(listed, nullptr) << t.name;
        t.pixel = QPoint(
            static_cast<int>(std::floor(listed->pixelX + 0.5)), static_cast<int>(std::floor(listed->pixelY + 0.5)));
    }

    const int turn = view->perspectiveColumnPeriod();
    const int level = view->getBubbleImage()->getHeight() / 2;
    std::map<std::string, int> shown;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const double zoom : { 2.0, 5.0 })
        for (int k = 0; k < 24; ++k) {
            // Every fifteenth degree, every other one reached by turning
            // back past the turn's start.
            const int centre = turn * k / 24 - (k % 2 ? turn : 0);
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", centre column " + std::to_string(centre));
            view->zoom = zoom;
            view->centreOn(centre, level);
            const QImage picture = view->drawingArea->grab().toImage();
            // Where the window shows each target's pixel, by the picks.
            std::map<std::string, QPoint> seenAt;
            for (int y = 25; y < view->viewHeight - 25; ++y)
                for (int x = 25; x < view->viewWidth - 25; ++x) {
                    const Vector3i pixel = view->viewToImagePixel(Vector3i(x, y, 0));
                    for (const Truth& t : truth)
                        if (pixel.x == t.pixel.x() && pixel.y == t.pixel.y() && !seenAt.count(t.name))
                            seenAt[t.name] = QPoint(x, y);
                }
            for (const Truth& t : truth) {
                if (!seenAt.count(t.name))
                    continue;
                SCOPED_TRACE(t.name);
                const QPoint at = seenAt[t.name];
                const QPoint cross = bubbleTargetsRedCrossNear(picture, at.x(), at.y(), 6);
                // (No assertion ends the test while its output is captured.)
                EXPECT_NE(cross.x(), -1) << "no cross at " << at.x() << ", " << at.y();
                if (cross.x() == -1)
                    continue;
                ++shown[t.name];
                int x = -1, y = -1;
                view->get3DLocationInBubble(&x, &y, Vector3f(t.centre));
                EXPECT_LE(std::abs(x - cross.x()) + std::abs(y - cross.y()), 16)
                    << "the true centre maps to " << x << ", " << y << ", the cross is at " << cross.x() << ", "
                    << cross.y();
                const double off = length(Vector3d(view->viewPixelToScanPoint(cross.x(), cross.y())) - t.centre);
                if (t.radius > 0)
                    EXPECT_NEAR(off, t.radius, 0.03);
                else
                    EXPECT_LT(off, 0.05);
            }
        }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Each target is in the window at a quarter of the headings or more.
    for (const Truth& t : truth)
        EXPECT_GE(shown[t.name], 6) << t.name;
    EXPECT_EQ(out.find("r3solved"), std::string::npos) << out.substr(0, 300);
    EXPECT_EQ(err.find("initial conditions not met"), std::string::npos) << err.substr(0, 300);
}
