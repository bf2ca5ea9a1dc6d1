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

    RunningProgram program;
    threeDrawSingle_c* view = nullptr;
    QString previousFolder;
};

} // namespace

TEST_F(PlanViewInProgram, FloorCornersClickedGiveAnOrthophotoInAPictureWindow)
{
    const std::string scanPath = program.home.file("pipe-room.qjc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
    // Named as on a command line given in the scan's own folder.
    ASSERT_TRUE(openFileAtStart("pipe-room.qjc"));
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 1 && orvFnc->documents.head->item->view; }))
        << "the scan open";
    ASSERT_EQ(1, orvFnc->documents.count);
    view = orvFnc->documents.head->item->view;
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the scan's view painted";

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
