// Plans through the running program: File > Open > Plan shows a DXF file
// in a stand-alone plan window with its row on the stand-alones page, F10
// prints it to PNG pages through the file dialog, and closing the window
// takes its document along. The sample model's floor plan opens in the
// model view's plan pane, follows the camera, loads a scan from its menu and
// is written again when the model is saved.
#include "ProgramFixture.h"

#include "DxfPeerHelpers.h"

#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/WorkspaceSettings.h"
#include "math/Strings.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/SceneViewHooks.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "plans/DXFHookedMultiWid.h"
#include "plans/DXFSingle.h"
#include "plans/DXFViewerP.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>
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
    ASSERT_TRUE(orvtest::waitFor([] {
        const DocumentEntry* entry = orvFnc->documents.count == 1 ? orvFnc->documents.head->item : nullptr;
        return entry && entry->plan && entry->plan->getView() && entry->plan->getView()->isVisible()
            && entry->plan->getView()->width() == 400;
    })) << "the plan window shown";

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
    ASSERT_TRUE(orvtest::waitFor([&] {
        return QFileInfo::exists(QString::fromStdString(program.home.file("printed0.png")))
            && !QApplication::activeModalWidget();
    })) << "the page printed";
    const QImage page(QString::fromStdString(program.home.file("printed0.png")));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(975, 1280));

    // Closing the window closes the document and its row.
    entry->plan->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 0; })) << "the plan closed";
    EXPECT_EQ(orvFnc->documents.count, 0);
    EXPECT_EQ(activeDxfSingle, nullptr);
    EXPECT_EQ(ComponentsBrowser::instance()->getStandalonesListView()->topLevelItemCount(), 0);
}

// The samples with their floor plan copied under <home>/samples, the home
// on the search path, and the model opened as File > Import > Model Report
// opens it.
threeDrawMulti_c* openSampleModel(RunningProgram& program)
{
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    // The plan window opens after the model's views.
    EXPECT_TRUE(orvtest::waitFor([view] {
        return !view
            || (view->getCurrentHookedPlan() && view->getCurrentHookedPlan()->isLoaded()
                && view->getCurrentHookedPlan()->getView());
    })) << "the model's plan shown";
    return view;
}

TEST(PlanWindows, SampleModelsPlanFollowsTheCameraLoadsScansAndIsSavedAgain)
{
    RunningProgram program;
    threeDrawMulti_c* view = openSampleModel(program);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getHookedPlanCount(), 1);
    DXFHooked* plan = view->getCurrentHookedPlan();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(plan->isLoaded());
    DXFHookedMultiWid* pane = view->getPlanPane();
    EXPECT_FALSE(pane->isMinimised());
    ASSERT_EQ(pane->getPlanComboBox()->count(), 1);
    EXPECT_EQ(pane->getPlanComboBox()->itemText(0), "pipe-room-plan.dxf");
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    // The plan is centred on the camera's eye wherever it goes.
    view->planSetEyePosition(Vector3d(1, 2, view->planEyePosition().z));
    plan->getView()->repaint();
    const Vector3d expected = plan->worldToPlan(Vector3d(1, 2, 0));
    ASSERT_TRUE(orvtest::waitFor([&] {
        const Vector3f centre = plan->getDrawing()->getWindowCentre();
        return std::fabs(centre.x - expected.x) < 1e-3 && std::fabs(centre.y - expected.y) < 1e-3;
    })) << "the plan centred on the eye";
    const Vector3f centre = plan->getDrawing()->getWindowCentre();
    EXPECT_NEAR(centre.x, expected.x, 1e-3);
    EXPECT_NEAR(centre.y, expected.y, 1e-3);

    // Both scan sites are on the plan; the menu at the second station's
    // site loads its scan.
    ASSERT_EQ(plan->getScanSites().size(), 2u);
    const DXFScanSite second = plan->getScanSites()[1];
    EXPECT_FALSE(second.loaded);
    DXFViewerP* widget = plan->getView();
    const DXFDrawing* d = plan->getDrawing();
    const Vector3d at = plan->worldToPlan(second.position);
    const int x = int(std::lround((at.x - d->getWindowMinEdgeCorner().x) / d->getViewScale()));
    const int y = int(std::lround((at.y - d->getWindowMinEdgeCorner().y) / d->getViewScale()));
    ASSERT_TRUE(plan->populateMenu(x, y, widget->width(), widget->height()));
    const QList<QAction*> items = widget->getContextMenu()->actions();
    ASSERT_GE(items.size(), 6);
    EXPECT_EQ(items[0]->text().toStdString(), ::getFileName(second.name));
    EXPECT_EQ(items[2]->text(), "Load");
    plan->menuSelect(2);
    const auto secondLoaded = [&] {
        bool loaded = false;
        for (const threeDrawClass_c::ScanInBand& scan : view->getScansInHeightBand(-1e9, 1e9))
            if (scan.name == second.name)
                loaded = scan.loaded;
        return loaded;
    };
    EXPECT_TRUE(orvtest::waitFor(secondLoaded)) << second.name;

    // The model database takes the same record, under the file found,
    // which it names by its path.
    ASSERT_NE(modelDocumentOf(view), nullptr);
    const std::vector<ReportPlanRecord> rows = modelDocumentOf(view)->planRecords();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileName, program.home.file("samples/pipe-room-plan.dxf"));
    EXPECT_EQ(rows[0].scale, 1.0f);

    // Saving the model writes the plan again, named from the report's
    // folder.
    const std::string saved = program.home.file("samples/saved.ovr");
    ASSERT_EQ(orvFnc->saveModelAs(saved), 0);
    QFile file(QString::fromStdString(saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<plan:filename>pipe-room-plan.dxf</plan:filename>"));
}

// A double click on the plan moves the camera there and keeps the plan's
// view in the model's workspace layout; a plan box keeps the plan state
// there too. Both are read back from the ".lwk" file.
TEST(PlanWindows, SampleModelsPlanKeepsItsViewAndStateInTheWorkspaceLayout)
{
    RunningProgram program;
    threeDrawMulti_c* view = openSampleModel(program);
    ASSERT_NE(view, nullptr);
    DXFHooked* plan = view->getCurrentHookedPlan();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(plan->isLoaded());
    DXFViewerP* widget = plan->getView();
    const Vector3d before = view->planEyePosition();
    QTest::mouseDClick(
        widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2 + 30, widget->height() / 2 - 20));
    ASSERT_TRUE(orvtest::waitFor([&] {
        const Vector3d eye = view->planEyePosition();
        return std::fabs(eye.x - before.x) + std::fabs(eye.y - before.y) > 1e-3;
    })) << "the double click moved nothing";
    const Vector3d eye = view->planEyePosition();
    ASSERT_GT(std::fabs(eye.x - before.x) + std::fabs(eye.y - before.y), 1e-3) << "the double click moved nothing";

    const std::string layoutFile = changeExtension(view->getModelFileName(), ".lwk");
    ASSERT_TRUE(orvtest::waitFor([&] {
        WorkspaceSettings kept;
        return readWorkspaceSettings(kept, layoutFile) && std::fabs(kept.floorXPos - eye.x) < 1e-4;
    })) << "the eye kept in "
        << layoutFile;
    WorkspaceSettings stored;
    ASSERT_TRUE(readWorkspaceSettings(stored, layoutFile)) << layoutFile;
    EXPECT_NEAR(stored.floorXPos, eye.x, 1e-4);
    EXPECT_NEAR(stored.floorYPos, eye.y, 1e-4);
    EXPECT_NEAR(stored.floorZPos, eye.z, 1e-4);
    EXPECT_NEAR(stored.floorZoom, plan->getDrawing()->getViewScale(), 1e-5);

    // The photos box on, then the scan sites off: each change is kept.
    view->getPlanPane()->getPhotosCheckBox()->setChecked(true);
    view->getPlanPane()->getScanSitesCheckBox()->setChecked(false);
    ASSERT_TRUE(orvtest::waitFor([&] {
        WorkspaceSettings kept;
        return readWorkspaceSettings(kept, layoutFile) && kept.floorShowPhotos && !kept.floorShowScans;
    })) << "the boxes kept in "
        << layoutFile;
    WorkspaceSettings flags;
    ASSERT_TRUE(readWorkspaceSettings(flags, layoutFile));
    EXPECT_TRUE(flags.floorShowPhotos);
    EXPECT_FALSE(flags.floorShowScans);
    EXPECT_FALSE(flags.floorShowNames);
    // The first plan is index 0 in the layout.
    EXPECT_FALSE(flags.showingPlan);
    EXPECT_NEAR(flags.floorXPos, eye.x, 1e-4);
}

// The plan's isometric view shows every scan site as an upright solid in the
// site's state colour: a pixel straight above the site's centre, higher than
// any flat marker reaches, is lit in that colour.
TEST(PlanWindows, SampleModelsIsometricPlanShowsScanSitesAsSolids)
{
    RunningProgram program;
    threeDrawMulti_c* view = openSampleModel(program);
    ASSERT_NE(view, nullptr);
    DXFHooked* plan = view->getCurrentHookedPlan();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(plan->isLoaded());
    DXFViewerP* widget = plan->getView();
    widget->repaint();
    ASSERT_TRUE(orvtest::waitFor([&] { return !plan->getScanSites().empty(); })) << "the scan sites on the plan";
    ASSERT_FALSE(plan->getScanSites().empty());
    const DXFScanSite site = plan->getScanSites()[0];
    widget->setIsometricView(true);
    // Zoomed out so that the pane's height holds the whole solid.
    plan->getDrawing()->setViewScale(0.1f);

    // The eye goes where the plan's window centre meets the site's
    // isometric image, so the site is in the middle of the plan.
    const DXFDrawing* d = plan->getDrawing();
    const double* iso = d->getViewMatrix(true);
    ASSERT_NE(iso, nullptr);
    const Vector3d p = plan->worldToPlan(site.position);
    const double sx = iso[0] * p.x + iso[4] * p.y + iso[8] * p.z;
    const double sy = iso[1] * p.x + iso[5] * p.y + iso[9] * p.z;
    const Vector3f m = d->getExtentsCentre();
    const DXFHookedData& record = *plan->getPlanData();
    const double theta = -record.direction * 3.14159265358979323846 / 180;
    const double dx = sx - m.x, dy = sy - m.y;
    const double fps = d->getFloorPlanScale();
    view->planSetEyePosition(Vector3d((m.x + std::cos(theta) * dx - std::sin(theta) * dy - record.origin.x) / fps,
        (m.y + std::sin(theta) * dx + std::cos(theta) * dy - record.origin.y) / fps, view->planEyePosition().z));
    widget->repaint();
    ASSERT_TRUE(orvtest::waitFor([&] {
        const Vector3f centre = d->getWindowCentre();
        const Vector3d eyeOnPlan = plan->worldToPlan(view->planEyePosition());
        return std::fabs(centre.x - eyeOnPlan.x) < 1e-3 && std::fabs(centre.y - eyeOnPlan.y) < 1e-3;
    })) << "the plan centred on the eye";
    const QImage shown = widget->grabFramebuffer();

    const double scale = d->getViewScale();
    const double r = gv->sizeOfScanSitesInPlan * fps;
    const Vector3f wmin = d->getWindowMinEdgeCorner();
    const int x = int(std::lround((sx - wmin.x) / scale));
    const int yUp = int(std::lround((sy + 0.75 * r - wmin.y) / scale));
    const int yDown = int(std::lround((sy - 0.75 * r - wmin.y) / scale));
    ASSERT_TRUE(shown.rect().contains(x, shown.height() - 1 - yUp)) << x << "," << yUp;
    ASSERT_TRUE(shown.rect().contains(x, shown.height() - 1 - yDown)) << x << "," << yDown;
    // Above the centre: the solid's top; below it: its side.
    for (int y : { yUp, yDown }) {
        const QColor c = shown.pixelColor(x, shown.height() - 1 - y);
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " = " << c.red() << "," << c.green() << ","
                                        << c.blue()
                                        << (site.current         ? " current"
                                                   : site.loaded ? " loaded"
                                                                 : ""));
        // Lit and shaded, so the state colour is the strongest channel of
        // a pixel that the flat markers leave black.
        if (site.current) {
            EXPECT_GT(c.red(), c.blue());
            EXPECT_GT(c.green(), c.blue());
        } else if (site.loaded) {
            EXPECT_GT(c.red(), c.green());
            EXPECT_GT(c.red(), c.blue());
        } else {
            EXPECT_GT(c.blue(), c.red());
            EXPECT_GT(c.blue(), c.green());
        }
        EXPECT_GT(std::max({ c.red(), c.green(), c.blue() }), 30);
    }
}

} // namespace
