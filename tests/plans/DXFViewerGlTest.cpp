// The plan viewer and the stand-alone plan window on real drawings written
// by ezdxf: the window sizes, the extents search, printing pages and the
// navigation that must not move the view.

#include "DxfPeerHelpers.h"

#include "plans/DXFDrawing.h"
#include "plans/DXFPixmapView.h"
#include "plans/DXFReader.h"
#include "plans/DXFSingle.h"
#include "plans/DXFViewer.h"
#include "plans/DXFViewerP.h"
#include "services/BackingFrame.h"
#include "plans/DXFMessages.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using dxftest::writeLinesWithPeer;

namespace {

// The program shares display lists between every GL context; so must the
// widgets and the off-screen views here (set before the application).
const bool viewerGlSharing = [] {
    // The initialiser runs before main, so the attribute is in place before an application object
    // can be built. The constant exists only to trigger it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

using Lines = std::vector<std::array<double, 4>>;

// The four edges run head to tail around the rectangle, so the last one ends at the corner where
// the first began.
Lines rectangleLines(double x0, double y0, double x1, double y1)
{
    return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

// SetUp empties this before each test, so back() in a test is a message from that same test.
std::vector<std::string> viewerMessages;
// Takes the place of the viewer's own message hook for the length of a test. A null text is kept
// as an empty string, since a std::string must not be built from null.
int recordViewerMessage(const char* text, int)
{
    viewerMessages.emplace_back(text ? text : "");
    return 0;
}

// A controller that counts what the widget asks of it.
struct ViewerProbe : DXFViewer {
    int redirects = 0;
    int repositions = 0;
    // Both overrides only count and do not call the base class, so the numbers show what the
    // widget asked for and nothing is carried out by the base controller.
    void redirectView(float, float) override { ++redirects; }
    void repositionView(int, int, int, int) override { ++repositions; }
};

// Gives each test a folder of its own for drawings, a shown parent widget and the recording
// message hook. Plans held by a test's local variables are gone before TearDown puts the hook back
// and before the workspace is destroyed.
class DxfViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        viewerMessages.clear();
        // Setting a hook hands back the one it replaces, which TearDown needs to restore it.
        savedMessage = setDxfViewerMessageHook(recordViewerMessage);
        workspace.resize(900, 700);
        workspace.show();
    }
    void TearDown() override { setDxfViewerMessageHook(savedMessage); }

    std::string write(const char* name, const Lines& lines)
    {
        const std::string p = dir.filePath(name).toStdString();
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // The path is returned even when writing failed, and the test then goes on to fail on the
        // missing drawing.
        EXPECT_TRUE(writeLinesWithPeer(p, lines, error)) << error;
        return p;
    }

    QTemporaryDir dir;
    QWidget workspace;
    DXFMessageHook savedMessage = nullptr;
};

TEST_F(DxfViewerTest, StandalonePlanOpensAtItsAspect)
{
    struct Case {
        const char* name;
        Lines lines;
        int width, height, tolerance;
    };
    // The square is expected at 400 x 300, not at its own 1:1. The wide one keeps its 4:1 as 400 x
    // 100, give or take 2 pixels. The flat one is a single level line with no height at all, and
    // still has to get 40 pixels.
    const std::vector<Case> cases{
        {"square.dxf", rectangleLines(0, 0, 100, 100), 400, 300, 0},
        {"wide.dxf", rectangleLines(0, 0, 400, 100), 400, 100, 2},
        {"flat.dxf", {{0, 50, 300, 50}}, 400, 40, 0},
    };
    for (const Case& c : cases) {
        // The plan lives for one pass of the loop, so each case starts after the previous plan was
        // destroyed, and the check after the loop sees what the last destruction left behind.
        std::unique_ptr<DXFSingle> plan(createStandaloneDXF(&workspace, write(c.name, c.lines).c_str(), nullptr));
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->getView()->width(), c.width) << c.name;
        EXPECT_NEAR(plan->getView()->height(), c.height, c.tolerance) << c.name;
        EXPECT_EQ(activeDxfSingle, plan.get()) << c.name;
        EXPECT_TRUE(plan->getDrawing()->isExtentsKnown()) << c.name;
    }
    EXPECT_EQ(activeDxfSingle, nullptr);
}

TEST_F(DxfViewerTest, ClosingTheFrameDestroysTheDocumentAndLeavesNoActivePlan)
{
    DXFSingle* plan = nullptr;
    bool documentGone = false;
    // The callback captures plan by reference because the pointer is assigned only when the call
    // returns. It runs later, from dismiss(), and deletes the plan, so plan must not be used after
    // that.
    plan = createStandaloneDXF(&workspace, write("a.dxf", rectangleLines(0, 0, 10, 10)).c_str(), [&] {
        documentGone = true;
        delete plan;
    });
    ASSERT_TRUE(plan);
    DXFSingle* other = createStandaloneDXF(&workspace, write("b.dxf", rectangleLines(0, 0, 10, 10)).c_str(), nullptr);
    ASSERT_TRUE(other);
    // The plan opened last would otherwise be the active one. Making the first active again means
    // that the frame dismissed below belongs to the active plan.
    plan->activate();
    ASSERT_EQ(activeDxfSingle, plan);
    plan->getFrame()->dismiss();
    EXPECT_TRUE(documentGone);
    // The other plan is still open here, yet it is not expected to become active in its place.
    EXPECT_EQ(activeDxfSingle, nullptr);
    delete other;
}

TEST_F(DxfViewerTest, UnreadablePlanIsReportedAndLeavesNoWindow)
{
    const std::string missing = dir.filePath("missing.dxf").toStdString();
    EXPECT_EQ(createStandaloneDXF(&workspace, missing.c_str(), nullptr), nullptr);
    ASSERT_FALSE(viewerMessages.empty());
    // The message carries the bare file name, not the full path that was passed in.
    EXPECT_EQ(viewerMessages.back(), "Failed to read DXF Plan: missing.dxf");
    EXPECT_EQ(activeDxfSingle, nullptr);
}

// Reads a drawing off screen as loading does, with the reader's default
// extents, and searches for the drawn area.
int searchExtents(const std::string& file, Vector3f& bl, Vector3f& tr, DxfExtentsSearch& search, float& finalScale)
{
    DXFPixmapView view(120, 120);
    EXPECT_TRUE(view.isValid());
    DXFDrawing drawing(file, 1.0f);
    EXPECT_EQ(readDxfPlan(dxfPlanReader(), view, drawing, false), 0);
    // The reader is shared and outlives this function, while the view is a local, so the reader
    // must let go of it before it is destroyed.
    dxfPlanReader().setViewer(nullptr);
    // Drawing units per pixel: the full width of the drawing's current extents is spread over the
    // 120 pixels of the image.
    drawing.setViewScale((drawing.getMaxEdgeCorner().x - drawing.getMinEdgeCorner().x) / 120.0f);
    const int found = DXFViewerP::GXLPixmapFindExtents(view, drawing, bl, tr, &search);
    finalScale = drawing.getViewScale();
    return found;
}

TEST_F(DxfViewerTest, ExtentsOfASmallDrawingAreItsTightBox)
{
    Vector3f bl, tr;
    DxfExtentsSearch search;
    float pixel = 0;
    ASSERT_EQ(searchExtents(write("small.dxf", rectangleLines(10, 20, 50, 40)), bl, tr, search, pixel), 1);
    EXPECT_EQ(search.failedPhase, "");
    // The tolerance is one and a half pixels in drawing units. With 40 units over about 109
    // pixels, a pixel is about 0.37 units and the tolerance about 0.55.
    EXPECT_NEAR(bl.x, 10, 1.5 * pixel);
    EXPECT_NEAR(bl.y, 20, 1.5 * pixel);
    EXPECT_NEAR(tr.x, 50, 1.5 * pixel);
    EXPECT_NEAR(tr.y, 40, 1.5 * pixel);
    // The longer side fills about 1/1.1 of the image.
    EXPECT_NEAR(40 / pixel, 120 / 1.1, 3);
}

TEST_F(DxfViewerTest, EmptyDrawingFailsAfterItsRendersWithTheStartingExtents)
{
    // These values differ from the expected results, so the checks below prove that a failed
    // search still writes both corners.
    Vector3f bl(1, 2, 0), tr(3, 4, 0);
    DxfExtentsSearch search;
    float pixel = 0;
    EXPECT_EQ(searchExtents(write("empty.dxf", {}), bl, tr, search, pixel), 0);
    EXPECT_EQ(search.failedPhase, "1A");
    EXPECT_EQ(search.renders, 161);
    EXPECT_FLOAT_EQ(bl.x, -6e10f);
    EXPECT_FLOAT_EQ(tr.y, 6e10f);
}

TEST_F(DxfViewerTest, PrintingAGridWritesEveryPageWithTheLineWhereItFalls)
{
    Lines lines = rectangleLines(0, 0, 100, 100);
    // An upright line to the right of the middle of the 100-unit square, so it falls on the
    // right-hand column of pages.
    lines.push_back({75, 0, 75, 100});
    std::unique_ptr<DXFSingle> plan(createStandaloneDXF(&workspace, write("plan.dxf", lines).c_str(), nullptr));
    ASSERT_TRUE(plan);
    DXFViewerP* view = plan->getView();
    view->setPages(2, 3);
    const std::string chosen = dir.filePath("out/plan.png").toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    EXPECT_EQ(view->printToFiles(chosen), 0);

    // Pages of 975 x 1280 pixels (the grid was never shown); page 1 is the
    // second across on the bottom row: its left edge is the view centre.
    const DXFDrawing* d = plan->getDrawing();
    // Drawing units per page pixel. The grid is 1950 x 3840 pixels, and the smaller enlargement is
    // the one at which the whole view still fits. For a 400 x 300 view the ratios are 4.875 and
    // 12.8, so 4.875 counts.
    const double t = d->getViewScale() / std::min(2 * 975.0 / view->width(), 3 * 1280.0 / view->height());
    const Vector3f c = d->getExtentsCentre();
    const int column = int(std::lround((75 - c.x) / t));
    // With three rows the view centre lies halfway down the middle one, so the bottom row starts
    // half a page, 640 pixels, below it.
    const double top = c.y - 0.5 * 1280 * t; // the bottom row's upper edge
    const int row = int(std::lround((top - 10) / t)); // y = 10 on the line
    for (int page = 0; page < 6; ++page) {
        const QString name = dir.filePath(QString("out/plan%1.png").arg(page));
        QImage image(name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.size(), QSize(975, 1280));
        if (page == 1) {
            // Three neighbouring pixels are tried, because rounding may put the line one pixel to
            // either side of the computed column.
            int dark = 0;
            for (int dx = -1; dx <= 1; ++dx)
                dark += qGray(image.pixel(column + dx, row)) < 128;
            EXPECT_GT(dark, 0) << "the line on page 1 at " << column << ", " << row;
            // Twenty pixels further right there must be light background, so a page that is dark
            // all over does not pass.
            EXPECT_GT(qGray(image.pixel(column + 20, row)), 200);
        }
    }
    // Two by three pages are numbered 0 to 5, so a seventh file would mean a page too many.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/plan6.png")));
}

TEST_F(DxfViewerTest, NavigationThatMustNotMoveOrResize)
{
    ViewerProbe probe;
    probe.createDXF(false, &workspace);
    ASSERT_EQ(probe.popUp(write("nav.dxf", rectangleLines(0, 0, 100, 100)), "nav.dxf", false, Vector3f(), Vector3f()),
        0);
    DXFViewerP* view = probe.getView();
    view->resize(200, 200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, orvtest::kWaitMilliseconds));
    DXFDrawing* d = probe.getDrawing();
    // Starting from 1, the scale after the two wheel steps is the bare product: 1 x 0.7 = 0.7,
    // then 0.7 x 1.3 = 0.91.
    d->setViewScale(1.0f);

    // A wheel step forward and one back: 0.7 x 1.3, not the start.
    QWheelEvent forward(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &forward);
    QWheelEvent back(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &back);
    EXPECT_FLOAT_EQ(d->getViewScale(), 0.91f);

    // A press, a drag and a release is a drag, not a click.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(120, 110));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(120, 110));
    EXPECT_EQ(probe.redirects, 0);
    // Only more than zero is asked, as the number of move requests during one drag is not part of
    // the rule.
    EXPECT_GT(probe.repositions, 0);
    // Press and release at the same point make a click, which asks for exactly one redirect. The
    // count was still zero after the drag.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(probe.redirects, 1);

    // Without the page grid the arrows and F8 change nothing; with it the
    // counts never go below one.
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_F8);
    EXPECT_EQ(view->getPagesAcross(), 1);
    EXPECT_FALSE(view->isPagePortrait());
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_TRUE(view->isPageGridShown());
    // The grid is still one page by one here, so both keys try to go below the lowest count and
    // must leave it at one.
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->getPagesAcross(), 1);
    EXPECT_EQ(view->getPagesDown(), 1);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->getPagesAcross(), 2);
    // The width is taken with two pages across and the grid shown. Hiding the grid must not change
    // it.
    const int fitted = view->width();
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_EQ(view->width(), fitted);
}

} // namespace
