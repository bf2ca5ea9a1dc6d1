// Plans through the running program: File > Open > Plan shows a DXF file
// in a stand-alone plan window with its row on the stand-alones page, F10
// prints it to PNG pages through the file dialog, and closing the window
// takes its document along.
#include "ProgramFixture.h"

#include "DxfPeerHelpers.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/GenericListView.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFSingle.h"
#include "plans/DXFViewerP.h"
#include "services/BackingFrame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <string>

namespace {

// The program shares its GL contexts' display lists (orvMain sets this
// before the application is made; so does this test program).
const bool planWindowsGlSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

TEST(PlanWindows, OpenPlanShowsItPrintsPagesAndClosesWithItsDocument)
{
    RunningProgram program;
    const std::string path = program.home.file("floor.dxf");
    std::string error;
    ASSERT_TRUE(dxftest::writeLinesWithPeer(
        path, {{0, 0, 200, 0}, {200, 0, 200, 100}, {200, 100, 0, 100}, {0, 100, 0, 0}}, error))
        << error;

    program.chooseFile(path);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "fileOpenPlan"));
    RunningProgram::settle(300);

    ASSERT_EQ(orvFnc->documents.count, 1);
    DocumentEntry* entry = orvFnc->documents.head->item;
    ASSERT_NE(entry->plan, nullptr);
    EXPECT_EQ(entry->entryType, 108);
    EXPECT_STREQ(entry->getName(), "floor.dxf");
    ASSERT_NE(entry->getListViewItem(), nullptr);
    EXPECT_EQ(entry->getListViewItem()->treeWidget(), ComponentsBrowser::instance()->getStandalonesListView());
    EXPECT_EQ(activeDxfSingle, entry->plan);
    DXFViewerP* view = entry->plan->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    // 400 wide; as high as the measured aspect (about 2) gives.
    EXPECT_EQ(view->width(), 400);
    EXPECT_NEAR(view->height(), 200, 3);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    // The plan on screen: its outline lit on black.
    const QImage shown = view->grabFramebuffer();
    int lit = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            lit += qGray(shown.pixel(x, y)) > 100;
    EXPECT_GT(lit, 400);

    // F10 asks for the file and prints the one page.
    const std::string printed = program.home.file("printed.png");
    program.chooseFile(printed);
    QTest::keyClick(view, Qt::Key_F10);
    RunningProgram::settle(200);
    const QImage page(QString::fromStdString(program.home.file("printed0.png")));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(975, 1280));

    // Closing the window closes the document and its row.
    entry->plan->getFrame()->dismiss();
    RunningProgram::settle(100);
    EXPECT_EQ(orvFnc->documents.count, 0);
    EXPECT_EQ(activeDxfSingle, nullptr);
    EXPECT_EQ(ComponentsBrowser::instance()->getStandalonesListView()->topLevelItemCount(), 0);
}

} // namespace
