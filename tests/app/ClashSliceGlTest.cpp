// The clash volume and the slice in the running program, assembled as
// start-up assembles it, on the sample scan opened as the command line opens
// it: Tools' clash volume marks the cells of the box and clips the rest,
// Tools' slice writes a file that reads back, and the QJC save kind writes
// the scan.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"

#include "dialogs/ClashDetectionVolumePopUp.h"
#include "dialogs/CloudSlicerPopUp.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"
#include "support/DialogDriver.h"
#include "view3d/ThreeDrawClass.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using dialogdriver::Driver;

namespace {

void clashSliceType(QLineEdit* field, const char* text)
{
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
}

class ClashAndSlice : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string scanPath = program.home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
        ASSERT_TRUE(orvtest::waitFor([] { return viewShown(currentThreeDraw); })) << "the scan's view is shown";
        program.clearBoxes();
        view = currentThreeDraw;
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isSingleScanView());
    }

    RunningProgram program;
    threeDrawClass_c* view = nullptr;
};

} // namespace

TEST_F(ClashAndSlice, TheClashVolumeMarksTheCellsOfTheBoxAndClipsTheRest)
{
    QAction* action = mainWindow->action("toolsMiscVolumeClippingAction");
    ASSERT_NE(action, nullptr);
    // Held back from the menus and toolbars, as the action table has it; the
    // command runs when its action is triggered.
    EXPECT_FALSE(action->isVisible());
    // A box of 6 m around the scanner.
    Vector3d scanner;
    view->getOwnScanNode()->getScanPosition(scanner);
    Driver<ClashDetectionVolumePopUp>::run({ [scanner](ClashDetectionVolumePopUp* d) {
        const double middle[3] = { scanner.x, scanner.y, scanner.z };
        for (int c = 0; c < 2; ++c)
            for (int a = 0; a < 3; ++a)
                clashSliceType(d->cornerInputs[c][a],
                    QString::number(middle[a] + (c == 0 ? -3 : 3), 'f', 4).toLatin1().constData());
        clashSliceType(d->grainSizeTextField, "0.25");
        QTest::mouseClick(d->buttonApply, Qt::LeftButton);
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
    } });
    action->trigger();

    EXPECT_FALSE(view->getClashCells().empty());
    EXPECT_GE(view->getClashDisplayList(), 0);
    ScannerScan* scan = view->getOwnScannerScan();
    ASSERT_NE(scan, nullptr);
    ImageMask* clip = scan->findImageMask(VolumeClipMask);
    ASSERT_NE(clip, nullptr);
    long long clipped = 0;
    for (int c = 0; c < scan->getWidth(); ++c)
        for (int r = 0; r < scan->getHeight(); ++r)
            clipped += !clip->testBit(r, c);
    EXPECT_GT(clipped, 0);

    // Cancel Volume Clipping gives the scan back.
    mainWindow->action("toolsMiscCancelVolumeClippingAction")->trigger();
    for (int c = 0; c < scan->getWidth(); ++c)
        for (int r = 0; r < scan->getHeight(); ++r)
            ASSERT_TRUE(clip->testBit(r, c));
}

// 10 km at 0.1 mm: each side's count fits an int, the grid's does not fit
// a key. The user is told and nothing is marked or clipped.
TEST_F(ClashAndSlice, ABoxOfMoreCellsThanCanBeCountedIsRefused)
{
    Driver<ClashDetectionVolumePopUp>::run({ [](ClashDetectionVolumePopUp* d) {
        for (int c = 0; c < 2; ++c)
            for (int a = 0; a < 3; ++a)
                clashSliceType(d->cornerInputs[c][a], c == 0 ? "-5000" : "5000");
        clashSliceType(d->grainSizeTextField, "0.0001");
        QTest::mouseClick(d->buttonApply, Qt::LeftButton);
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
    } });
    mainWindow->action("toolsMiscVolumeClippingAction")->trigger();

    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_NE(program.boxes()[0].find("too small for this clash volume"), std::string::npos) << program.boxes()[0];
    EXPECT_EQ(view->getClashGrid().cellCount, 0);
    EXPECT_TRUE(view->getClashCells().empty());
    EXPECT_LT(view->getClashDisplayList(), 0);
    ScannerScan* scan = view->getOwnScannerScan();
    ASSERT_NE(scan, nullptr);
    if (ImageMask* clip = scan->findImageMask(VolumeClipMask)) {
        for (int c = 0; c < scan->getWidth(); ++c)
            for (int r = 0; r < scan->getHeight(); ++r)
                ASSERT_TRUE(clip->testBit(r, c));
    }
}

TEST_F(ClashAndSlice, CreateSliceWritesAFileThatReadsBack)
{
    const std::string folder = program.home.path();
    Driver<CloudSlicerPopUp>::run({ [&](CloudSlicerPopUp* d) {
        clashSliceType(d->thicknessLineEdit, "0.5");
        d->directoryLineEdit->setText(QString::fromStdString(folder));
        clashSliceType(d->filenamesLineEdit, "room-slice.asc");
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
    } });
    mainWindow->action("toolsMiscCreateSliceAction")->trigger();

    std::ifstream in(folder + "/room-slice.asc");
    ASSERT_TRUE(in);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        double x, y, z;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z), 3) << line;
        EXPECT_LE(std::fabs(z), 0.25 + 1e-4);
    }
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(program.boxes().empty());
}

TEST_F(ClashAndSlice, TheQjcSaveKindWritesTheScan)
{
    const std::string copy = program.home.file("copy.qjc");
    ASSERT_EQ(setOrvFnc(commandValue(0.0), 1, 1, 112, 0), 0);
    std::string name = copy;
    setOrvFnc(commandText(&name), 2, 0, 0, 0);
    ScannerScan back;
    EXPECT_EQ(27, back.openScan(copy, {}, false, 24.0f));
    EXPECT_EQ(back.getWidth(), view->getOwnScannerScan()->getWidth());
}
