// The 2D image window's tools in the running program: with bubble views off
// the sample scan opens in its 2D window, the Tools menu measures in it
// (points, and pipes without a box of the fits before their answer),
// finds its region boundaries and fits a region, Save Scan writes it back,
// and File > Open > Picture opens photos.
#include "ProgramFixture.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "scanfiles/ScannerScan.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "view2d/Picture.h"
#include "view2d/QDrawingArea.h"
#include "view2d/Segmentation.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/ThreeDrawClass.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

void twoDToolsMouse(QWidget* area, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
}

void twoDToolsEscape(QWidget* widget)
{
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Accepts the segmentation tolerance prompt once it shows.
void twoDToolsAcceptTolerance(int triesLeft = 12000)
{
    QTimer::singleShot(5, qApp, [triesLeft] {
        QDialog* prompt = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("SegmentationTolerancePopUp"))
                prompt = qobject_cast<QDialog*>(widget);
        if (!prompt) {
            if (triesLeft > 0)
                twoDToolsAcceptTolerance(triesLeft - 1);
            return;
        }
        prompt->accept();
    });
}

class TwoDTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetMissingFileSearch();
        useBubbleViews = false;
        scanPath = home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
        ASSERT_TRUE(orvtest::waitFor([] {
            return orvFnc->documents.count == 1 && orvFnc->documents.head->item->twoDWindow
                && orvFnc->documents.head->item->twoDWindow->getQjcScan();
        })) << "the scan open in its window";
        ASSERT_EQ(orvFnc->documents.count, 1);
        entry = orvFnc->documents.head->item;
        window = entry->twoDWindow;
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->getQjcScan(), nullptr);
        EXPECT_EQ(entry->bubbleViewer, nullptr);
        window->activate();
        statusTextField()->clear();
    }
    void TearDown() override
    {
        useBubbleViews = true;
        resetMissingFileSearch();
    }
    std::string status() const { return statusTextField()->toPlainText().toStdString(); }
    void trigger(const char* action) { mainWindow->action(action)->trigger(); }

    RunningProgram program;
    TempHome& home = program.home;
    std::string scanPath;
    DocumentEntry* entry = nullptr;
    twoDrawClass_c* window = nullptr;
};

} // namespace

TEST_F(TwoDTools, MeasuringInTheScansWindowShowsThePointsInItsView)
{
    QWidget* area = window->getDrawingArea();
    const int w = window->imageWidth;
    const int h = window->imageHeight;
    QTimer::singleShot(0, qApp, [&] {
        twoDToolsMouse(area, QEvent::MouseMove, QPoint(w / 3, h / 2), Qt::NoButton, Qt::NoButton);
        twoDToolsMouse(area, QEvent::MouseButtonPress, QPoint(w / 3, h / 2), Qt::LeftButton, Qt::LeftButton);
        twoDToolsMouse(area, QEvent::MouseButtonPress, QPoint(w / 2, h / 2), Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(entry->view->getPointMarker().has_value());
        twoDToolsEscape(area);
    });
    trigger("toolsMeasure1Action");
    EXPECT_NE(status().find("Point 1: ["), std::string::npos) << status();
    EXPECT_NE(status().find("Distance: "), std::string::npos) << status();
    EXPECT_FALSE(entry->view->getDistanceLine().has_value());
}

// "Intensity: Measure Points" waiting for its first point, then the
// toolbar's "Intensity: Single Pipe Diameter" without Esc: the point
// measurement ends with nothing measured, and the next click in the window
// is the pipe measurement's.
TEST_F(TwoDTools, ChoosingAnotherToolEndsTheMeasurementThatWaits)
{
    QWidget* area = window->getDrawingArea();
    QWidget* onePipe = nullptr;
    for (QToolBar* bar : mainWindow->findChildren<QToolBar*>())
        if (QWidget* button = bar->widgetForAction(mainWindow->action("toolsMeasure4Action"));
            button && button->isVisible())
            onePipe = button;
    ASSERT_NE(onePipe, nullptr);
    QTimer::singleShot(0, qApp, [&] {
        const QPoint at(onePipe->width() / 2, onePipe->height() / 2);
        twoDToolsMouse(onePipe, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        twoDToolsMouse(onePipe, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    });
    // A measurement the press did not end is ended by Esc (and the test
    // fails).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the point measurement went on waiting";
        twoDToolsEscape(area);
    });
    guard.start(orvtest::kWaitMilliseconds);
    trigger("toolsMeasure1Action");
    guard.stop();
    EXPECT_EQ(status().find("Point 1"), std::string::npos) << status();
    // The press reaches its button once the point measurement is over.
    std::string afterClick;
    bool clicked = false;
    QTimer::singleShot(100, qApp, [&] {
        const QPoint at(window->imageWidth / 3, window->imageHeight / 2);
        twoDToolsMouse(area, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        twoDToolsMouse(area, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        afterClick = status();
        twoDToolsEscape(area);
        clicked = true;
    });
    ASSERT_TRUE(orvtest::waitFor([&] { return clicked; })) << "the click in the window";
    EXPECT_EQ(afterClick.find("Point 1"), std::string::npos) << afterClick;
    EXPECT_TRUE(afterClick.find("pipe") != std::string::npos || afterClick.find("Pipe") != std::string::npos)
        << afterClick;
}

TEST_F(TwoDTools, SegmentationFindsBoundariesAndReportsAFit)
{
    twoDToolsAcceptTolerance();
    trigger("toolsDataPointsSegmentApplyAction");
    ASSERT_TRUE(window->segmentationActive) << status();
    EXPECT_NE(status().find("Segmentation is active."), std::string::npos) << status();
    EXPECT_FALSE(mainWindow->action("toolsDataPointsSegmentApplyAction")->isChecked());

    // A line across the floor below the scanner.
    QWidget* area = window->getDrawingArea();
    const QPoint from(window->imageWidth / 2 - 6, window->imageHeight - 12);
    const QPoint to(window->imageWidth / 2 + 6, window->imageHeight - 10);
    QTimer::singleShot(0, qApp, [&] {
        twoDToolsMouse(area, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        twoDToolsMouse(area, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        twoDToolsMouse(area, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    });
    trigger("toolsDataPointsSegmentPlaneAction");
    EXPECT_NE(status().find("Plane fitted: normal ["), std::string::npos) << status();
    EXPECT_EQ(window->getSegmentation()->extractor.getRegions().size(), 1u);
}

TEST_F(TwoDTools, SaveScanWritesTheScanBackAndSaysSo)
{
    program.answer("OK to update Targets", "&Yes");
    trigger("fileSaveScanAction");
    EXPECT_NE(status().find("The scan was saved in " + scanPath), std::string::npos) << status();
}

TEST_F(TwoDTools, PhotosOpenFromTheFileMenu)
{
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const std::string photoPath = home.file("site.png");
    ASSERT_TRUE(photo.save(QString::fromStdString(photoPath)));
    program.chooseFile(photoPath);
    trigger("fileOpenPictureAction");
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 2 && getActivePicture(); }))
        << "the picture open";
    ASSERT_EQ(orvFnc->documents.count, 2);
    Picture* picture = getActivePicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->getTitle(), "site.png");
    EXPECT_DOUBLE_EQ(picture->scale, 0.5);
    EXPECT_STREQ(picture->getNameFile(), "site.png");
    EXPECT_TRUE(picture->isVisible());

    // Closing it closes its document.
    picture->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 1 && !getActivePicture(); }))
        << "the picture closed";
    EXPECT_EQ(orvFnc->documents.count, 1);
    EXPECT_EQ(getActivePicture(), nullptr);

    // A file that is no picture is reported and opens nothing.
    const std::string junk = home.file("notes.png");
    QFile file(QString::fromStdString(junk));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();
    program.clearBoxes();
    program.chooseFile(junk);
    trigger("fileOpenPictureAction");
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty() && !QApplication::activeModalWidget(); }))
        << "the user told why";
    EXPECT_EQ(orvFnc->documents.count, 1);
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_NE(program.boxes().front().find("could not be read"), std::string::npos) << program.boxes().front();
}

// "Intensity: Single Pipe Diameter" in the scan's window, picked on the east
// and north walls and then low on the tank (1.80 m across, at (3, 2) on
// the floor), where the windows about the pick take in the floor: the walls
// are refused and the tank measured, each with its answer on the status
// line, and no box of the fitting engine comes before either.
TEST_F(TwoDTools, PipePicksOnWallsAndTheTankShowNoBoxOfTheFitsBeforeTheirAnswer)
{
    QWidget* area = window->getDrawingArea();
    ScannerScan* scan = window->getQjcScan();
    // The position of the window whose pixel's point lies nearest target
    // among those that pass the test.
    const auto positionOf = [&](const Vector3d& target, const std::function<bool(const Vector3d&)>& wanted) {
        std::optional<QPoint> best;
        double nearest = 0.05;
        for (int y = 2; y < area->height() - 2; ++y)
            for (int x = 2; x < area->width() - 2; ++x) {
                const Vector3i pixel = window->get3Dpixel(x, y, nullptr);
                Vector3d p;
                if (pixel.x < 0 || pixel.y < 1 || pixel.x >= scan->getWidth() || pixel.y >= scan->getHeight()
                    || !scan->isPixelValid(pixel.y, pixel.x) || !scan->getPoint(pixel.x, pixel.y, p) || !wanted(p))
                    continue;
                if (length(p - target) < nearest) {
                    nearest = length(p - target);
                    best = QPoint(x, y);
                }
            }
        return best;
    };
    const Vector3d tankFront = Vector3d(3.0, 2.0, -1.3) - Vector3d(3.0, 2.0, 0.0) * (0.9 / std::hypot(3.0, 2.0));
    const std::optional<QPoint> eastWall
        = positionOf(Vector3d(7.0, 0.5, 0.0), [](const Vector3d& p) { return std::fabs(p.x - 7.0) < 0.005; });
    const std::optional<QPoint> northWall
        = positionOf(Vector3d(1.0, 5.0, 0.8), [](const Vector3d& p) { return std::fabs(p.y - 5.0) < 0.005; });
    const std::optional<QPoint> tank = positionOf(tankFront, [](const Vector3d& p) {
        return std::fabs(std::hypot(p.x - 3.0, p.y - 2.0) - 0.9) < 0.01 && p.z < -1.0;
    });
    ASSERT_TRUE(eastWall && northWall && tank);
    std::vector<std::string> said;
    QTimer::singleShot(0, qApp, [&] {
        for (const QPoint at : { *eastWall, *northWall, *tank }) {
            twoDToolsMouse(area, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            twoDToolsMouse(area, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            said.push_back(status());
        }
        twoDToolsEscape(area);
    });
    program.clearBoxes();
    trigger("toolsMeasure4Action");
    EXPECT_EQ(boxesContaining(program.boxes(), "support for the desired model"), 0u) << program.boxes().front();
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[0].find("No pipe was measured at this pixel: "), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("No pipe was measured at this pixel: "), std::string::npos) << said[1];
    const std::string diameter = "Pipe diameter: ";
    ASSERT_NE(said[2].find(diameter), std::string::npos) << said[2];
    EXPECT_NEAR(std::atof(said[2].c_str() + said[2].find(diameter) + diameter.size()), 1.80, 0.018) << said[2];
}
