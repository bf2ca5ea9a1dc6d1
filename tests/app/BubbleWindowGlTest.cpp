// The sample scan's window of its panorama in the running program: picks
// across the place where the scan's turn starts and ends read their own
// points, and the factor box of the window's title gives the picture its
// whole window back.
#include "ProgramFixture.h"
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"

#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class ScanBubbleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string scanPath = program.home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
        RunningProgram::settle();
        ASSERT_EQ(orvFnc->documents.count, 1);
        DocumentEntry* entry = orvFnc->documents.head->item;
        ASSERT_NE(entry->bubbleViewer, nullptr);
        viewer = entry->bubbleViewer;
        view = viewer->getView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->getBubbleImage(), nullptr);
        RunningProgram::settle(300);
    }

    // The view's grid at full resolution, as the refresh timer leaves it.
    void settleGrid()
    {
        view->gridDirty = true;
        view->fullResolution = true;
        view->renderImage();
    }

    // A factor chosen in the title's box, as the user chooses it.
    void chooseFactor(const char* factor)
    {
        BackingFrame* frame = viewer->getFrame();
        QComboBox* box = frame ? frame->findChild<QComboBox*>(QStringLiteral("titleCombo")) : nullptr;
        ASSERT_NE(box, nullptr);
        const int index = box->findText(QString::fromLatin1(factor));
        ASSERT_GE(index, 0) << factor;
        box->setCurrentIndex(index);
        emit box->activated(index);
        RunningProgram::settle(100);
    }

    RunningProgram program;
    BubbleViewer* viewer = nullptr;
    ModellerBubbleView* view = nullptr;
};

} // namespace

// The bubble view turned all the way round, at several zooms, with the
// first quick grid and the full one: every pixel of the middle row reads a
// point of the room, and the points run on from one pixel to the next, the
// place where the turn starts again included, as the picture does (a
// widget pixel is a fraction of a degree; scan pixels are 0.36 degrees).
TEST_F(ScanBubbleWindow, PicksAcrossTheSeamReadTheirOwnPoints)
{
    BubbleImage* image = view->getBubbleImage();
    ScannerScan* scan = viewer->getScan();
    view->setViewModeFromMenu(true);
    RunningProgram::settle(100);
    ASSERT_EQ(view->viewMode, 0);
    const int turn = view->perspectiveColumnPeriod();
    ASSERT_GT(turn, 0);
    for (const double zoom : { 1.0, 2.5, 4.0 })
        for (const bool full : { false, true })
            for (int centre = 0; centre < 2 * turn; centre += turn / 20) {
                SCOPED_TRACE("zoom " + std::to_string(zoom) + (full ? ", full grid" : ", quick grid")
                    + ", centre column " + std::to_string(centre));
                view->zoom = zoom;
                view->centreOn(centre, image->getHeight() / 2);
                view->gridDirty = true;
                view->fullResolution = full;
                view->renderImage();
                const int y = view->viewHeight / 2;
                int unread = 0, jumps = 0;
                double worst = 0.0;
                Vector3f previous;
                bool hasPrevious = false;
                for (int x = 1; x < view->viewWidth - 1; ++x) {
                    const Vector3i pixel = view->viewToImagePixel(Vector3i(x, y, 0));
                    Vector3f point;
                    if (pixel.x < 0 || pixel.x >= scan->getWidth() || !scan->getPoint(pixel.x, pixel.y, point)
                        || length(point) < 0.01) {
                        ++unread;
                        hasPrevious = false;
                        continue;
                    }
                    if (hasPrevious) {
                        const double degrees
                            = std::acos(std::clamp(dot(unit(previous), unit(point)), -1.0, 1.0)) * 180.0 / M_PI;
                        worst = std::max(worst, degrees);
                        if (degrees > 1.5)
                            ++jumps;
                    }
                    previous = point;
                    hasPrevious = true;
                }
                EXPECT_EQ(unread, 0);
                EXPECT_EQ(jumps, 0) << "worst step " << worst << " degrees";
            }
}

TEST_F(ScanBubbleWindow, TheFactorBoxGivesThePictureItsWindowBack)
{
    ASSERT_EQ(view->viewMode, 1) << "a scan opens in the flat view";
    const int imageWidth = view->getBubbleImage()->getWidth();
    const int imageHeight = view->getBubbleImage()->getHeight();
    const int roomWidth = view->viewWidth, roomHeight = view->viewHeight;
    ASSERT_GT(roomWidth, 100);
    const struct {
        const char* away;
        const char* back;
    } cases[] = { { "8", "1" }, { "16", "1" }, { "16", "2" }, { "8", "2" }, { "32", "1" }, { "4", "2" },
        { "2", "1" }, { "16", "8" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.away) + " then " + c.back);
        chooseFactor(c.away);
        chooseFactor(c.back);
        const double factor = std::atof(c.back);
        // The whole window, unless the image at that factor is smaller.
        const int width = std::min(roomWidth, static_cast<int>(imageWidth / factor));
        const int height = std::min(roomHeight, static_cast<int>(imageHeight / factor));
        EXPECT_EQ(view->viewWidth, width);
        EXPECT_EQ(view->viewHeight, height);
        EXPECT_EQ(view->drawingArea->width(), width);
        EXPECT_EQ(view->drawingArea->height(), height);
    }
}
