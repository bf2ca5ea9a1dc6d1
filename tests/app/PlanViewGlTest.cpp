// Tools > Generate Orthophoto in the program as it starts, on the sample
// scan: the floor's corners clicked in the 3D view, the thickness and pixel
// size set, the image generated; the image opens in a picture window, and the
// depth file and the placement log are written.
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "plans/PlanViewImageGenerator.h"
#include "plans/PlanViewPopUp.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "view2d/Picture.h"
#include "view3d/ThreeDrawSingle.h"

#include "view3d/ClickScript.h"
#include "view3d/SingleViewFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <string>
#include <vector>

namespace {

class PlanViewInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder = QDir::currentPath();
        // The placement log goes to the working folder.
        QDir::setCurrent(QString::fromStdString(program.home.file("")));
    }
    void TearDown() override { QDir::setCurrent(previousFolder); }

    QPoint onScreen(const Vector3d& p)
    {
        int x = 0;
        int y = 0;
        EXPECT_TRUE(projectScanNodePoint(*view, p, x, y)) << "not in view: " << p.x << " " << p.y << " " << p.z;
        return QPoint(x, y);
    }

    // The drawn overview point of the scan nearest the direction of p.
    Vector3d drawnPointToward(const Vector3d& p)
    {
        const CartImage& overview = orvFnc->documents.head->item->scannerScan->getOverview();
        const Vector3d direction = unit(p);
        Vector3d best;
        double bestCos = -2.0;
        for (int k = 0; k < overview.cellCount(); ++k) {
            const Vector3d cell(overview.cells[k].x, overview.cells[k].y, overview.cells[k].z);
            if (length(cell) < 0.1)
                continue;
            const double c = dot(unit(cell), direction);
            if (c > bestCos) {
                bestCos = c;
                best = cell;
            }
        }
        return best;
    }

    // The drawn overview point of the floor (z = -1.5) nearest (x, y).
    Vector3d drawnFloorPointNear(double x, double y)
    {
        const CartImage& overview = orvFnc->documents.head->item->scannerScan->getOverview();
        Vector3d best;
        double nearest = 1e9;
        for (int k = 0; k < overview.cellCount(); ++k) {
            const Vector3d cell(overview.cells[k].x, overview.cells[k].y, overview.cells[k].z);
            const double d = std::hypot(cell.x - x, cell.y - y);
            if (std::fabs(cell.z + 1.5) < 0.02 && d < nearest) {
                nearest = d;
                best = cell;
            }
        }
        return best;
    }

    // The sample scan opened as named on a command line given in the scan's
    // own folder, its view painted (view).
    void openSampleScan()
    {
        const std::string scanPath = program.home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart("pipe-room.qjc"));
        ASSERT_TRUE(
            orvtest::waitFor([] { return orvFnc->documents.count == 1 && orvFnc->documents.head->item->view; }))
            << "the scan open";
        ASSERT_EQ(1, orvFnc->documents.count);
        view = orvFnc->documents.head->item->view;
        ASSERT_NE(nullptr, view);
        ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the scan's view painted";
    }

    RunningProgram program;
    threeDrawSingle_c* view = nullptr;
    QString previousFolder;
};

} // namespace

TEST_F(PlanViewInProgram, FloorCornersClickedGiveAnOrthophotoInAPictureWindow)
{
    ASSERT_NO_FATAL_FAILURE(openSampleScan());

    QAction* action = mainWindow->action("toolsMiscGeneratePlanViewAction");
    ASSERT_NE(nullptr, action);
    action->trigger();
    ASSERT_TRUE(orvtest::waitFor([] { return planViewPopUp && planViewPopUp->isVisible(); }))
        << "the plan view window shown";
    ASSERT_NE(nullptr, planViewPopUp);
    ASSERT_TRUE(planViewPopUp->isVisible());
    // From a single-scan view the loaded scan is used.
    EXPECT_TRUE(planViewPopUp->checkUseLoaded->isChecked());

    // Four corners of a stretch of floor (1.5 m below the scanner) in front
    // of the scanner, then Esc.
    std::vector<Step> steps;
    for (const Vector3d& corner :
         { Vector3d(-1, 4.2, -1.5), Vector3d(1, 4.2, -1.5), Vector3d(1, 4.9, -1.5), Vector3d(-1, 4.9, -1.5) }) {
        const QPoint at = onScreen(drawnPointToward(corner));
        steps.push_back(leftAt(at.x(), at.y()));
    }
    steps.push_back(escape());
    {
        Script script(view, steps);
        emit planViewPopUp->thinButtonSelectPlane->pressed();
        EXPECT_TRUE(orvtest::waitFor([&] { return script.finished() && !view->isModalPickActive(); }))
            << "the corners clicked and the pick ended";
        EXPECT_TRUE(script.finished());
    }
    const PlanViewParameters& request = planViewPopUp->getRequest();
    ASSERT_EQ(4u, request.outline.size());
    EXPECT_NEAR(1.0, request.planeNormal.z, 0.02);
    EXPECT_NEAR(-1.5, request.planeDistance, 0.05);
    ASSERT_TRUE(planViewPopUp->thinButtonOk->isEnabled());

    planViewPopUp->planViewDepthForwardField->setText(QStringLiteral("0.2"));
    planViewPopUp->planViewDepthBackwardField->setText(QStringLiteral("0.2"));
    planViewPopUp->planViewGridSizeField->setText(QStringLiteral("0.02"));
    const std::string png = program.home.file("floor plan.png");
    planViewPopUp->planViewPNGFilename->setText(QString::fromStdString(png));
    emit planViewPopUp->thinButtonOk->pressed();
    ASSERT_TRUE(orvtest::waitFor([] { return !planViewPopUp->isVisible() && orvFnc->documents.count == 2; }))
        << "the orthophoto made and shown";
    EXPECT_FALSE(planViewPopUp->isVisible());

    // Saved as "floor_plan.png": about 2 m by 0.7 m at 2 cm.
    const std::string saved = program.home.file("floor_plan.png");
    const QImage image(QString::fromStdString(saved));
    ASSERT_FALSE(image.isNull()) << saved;
    EXPECT_NEAR(100, image.width(), 8);
    EXPECT_NEAR(35, image.height(), 6);
    int captured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            captured += isPlanViewPixelEmpty(image.pixel(x, y)) ? 0 : 1;
    EXPECT_GT(captured, image.width() * image.height() / 2);

    QFile depth(QString::fromStdString(program.home.file("floor_plan.zBuffer")));
    EXPECT_EQ(qint64(image.width()) * image.height() * 4, depth.size());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(program.home.file("orthophotoData.log"))));

    // The picture document, with its picture window.
    ASSERT_EQ(2, orvFnc->documents.count);
    DocumentEntry* entry = orvFnc->documents.tail->item;
    EXPECT_EQ(107, entry->entryType);
    auto* picture = dynamic_cast<Picture*>(entry->twoDWindow);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(image.size(), picture->getImage().size());
}

// A floor plan of a stretch of the room with the tank on its east side at
// (3, 2), the floor's corners clicked as the user clicks them: the image
// shows world x to the right and y up, seen from above. Where the tank's
// wall stands, the depth file holds points above the floor.
TEST_F(PlanViewInProgram, TheFloorPlanShowsEastRightAndNorthUpAsSeenFromAbove)
{
    ASSERT_NO_FATAL_FAILURE(openSampleScan());
    // The user looks down at the floor east of the scanner from behind it,
    // north ahead.
    const Vector3d eye(-3.0, -3.0, 2.3);
    view->setGlobalEyePosn(eye);
    const Vector3d ahead = unit(Vector3d(3.45, 1.7, -1.5) - eye);
    view->lookAt(ahead, cross(unit(cross(ahead, Vector3d(0, 0, 1))), ahead));
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the scan's view painted";
    mainWindow->action("toolsMiscGeneratePlanViewAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([] { return planViewPopUp && planViewPopUp->isVisible(); }));

    std::vector<Step> steps;
    // Round the tank's side the scanner saw, off the middle of the outline
    // both ways, on floor the scanner saw past the tank.
    for (const auto& [x, y] : { std::pair(1.9, 0.2), std::pair(5.0, 0.2), std::pair(5.0, 1.0), std::pair(1.9, 3.2) }) {
        const QPoint at = onScreen(drawnFloorPointNear(x, y));
        steps.push_back(leftAt(at.x(), at.y()));
    }
    steps.push_back(escape());
    {
        Script script(view, steps);
        emit planViewPopUp->thinButtonSelectPlane->pressed();
        EXPECT_TRUE(orvtest::waitFor([&] { return script.finished() && !view->isModalPickActive(); }));
    }
    const PlanViewParameters& request = planViewPopUp->getRequest();
    ASSERT_EQ(4u, request.outline.size());
    EXPECT_NEAR(1.0, request.planeNormal.z, 0.02) << "the normal points to the viewer, above";
    // The slab from 0.1 m below the floor to 0.3 m above it (the viewer's
    // side counts as behind the plane).
    planViewPopUp->planViewDepthForwardField->setText(QStringLiteral("0.1"));
    planViewPopUp->planViewDepthBackwardField->setText(QStringLiteral("0.3"));
    planViewPopUp->planViewGridSizeField->setText(QStringLiteral("0.05"));
    const std::string png = program.home.file("plan.png");
    planViewPopUp->planViewPNGFilename->setText(QString::fromStdString(png));
    emit planViewPopUp->thinButtonOk->pressed();
    ASSERT_TRUE(orvtest::waitFor([] { return !planViewPopUp->isVisible() && orvFnc->documents.count == 2; }));
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    QFile depthFile(QString::fromStdString(program.home.file("plan.zBuffer")));
    ASSERT_TRUE(depthFile.open(QIODevice::ReadOnly));
    const QByteArray depths = depthFile.readAll();
    ASSERT_EQ(qint64(image.width()) * image.height() * 4, depths.size());

    // The outline as clicked: its west and south edges are the image's left
    // and bottom when it is the right way round.
    double minX = 1e9, minY = 1e9;
    for (const IndexedPoint& p : request.outline) {
        minX = std::min(minX, p.position.x);
        minY = std::min(minY, p.position.y);
    }
    // Every pixel that holds points standing more than 0.1 m above the
    // floor is one of the tank's wall (0.9 m round (3, 2)), the one thing
    // there that stands on the floor: where the image shows it, the world
    // position its column and row stand for lies on that circle. An image
    // mirrored either way would show the wall elsewhere.
    int raised = 0;
    int onTheTank = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            float depth = 0;
            std::memcpy(&depth, depths.constData() + 4 * ((image.height() - 1 - row) * image.width() + column), 4);
            if (!(depth < -0.1f))
                continue;
            ++raised;
            const double x = minX + (column + 0.5) * 0.05;
            const double y = minY + (image.height() - row - 0.5) * 0.05;
            onTheTank += std::fabs(std::hypot(x - 3.0, y - 2.0) - 0.9) < 0.15 ? 1 : 0;
        }
    EXPECT_GE(onTheTank, 20) << raised << " raised";
    EXPECT_GE(onTheTank, raised * 9 / 10) << "of " << raised << " raised pixels, " << onTheTank << " on the tank";
}
