// Plans hooked into a model view, with a model view made of a few numbers:
// the plan follows the camera, a click turns it, scan sites land where the
// plan's direction puts them, the menus act on the scan or photo under the
// pointer, the pane shows one plan at a time, and the record's fragment
// reads back through the model-report reader.

#include "DxfPeerHelpers.h"

#include "math/Strings.h"
#include "model/report/ModelReport.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "plans/DXFHookedMultiWid.h"
#include "plans/DXFMessages.h"
#include "plans/DXFViewerP.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Initialised before main runs, because Qt wants this attribute set before the application object
// is created. With it, the OpenGL contexts of separate widgets share their resources.
const bool hookedGlSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// The model view as the plans see it: a camera and a list of scans.
class FakePlanHost : public DXFPlanHost {
public:
    Vector3d eye{0, 0, 1.5};
    Vector3d direction{1, 0, 0};
    Vector3d lookedAlong;
    std::vector<DXFScanSite> sites;
    // Scan requests in the order they arrive, each as a verb and the scan's name, so that one
    // comparison checks both what was asked for and in which order.
    std::vector<std::string> actions;
    std::vector<DXFHooked*> plans;
    // Counts plans from 1, unlike the combo box: changePlan(0) leaves 1 here, and adding a second
    // plan leaves 2.
    int current = 0;
    bool minimised = false;

    Vector3d planEyePosition() override { return eye; }
    Vector3d planViewDirection() override { return direction; }
    void planSetEyePosition(const Vector3d& e) override { eye = e; }
    void planLookAlong(const Vector3d& d) override { lookedAlong = d; }
    void planRedrawView() override { }
    void planActivateView() override { }
    // Returns the sites strictly between the two heights; a site exactly on a limit is left out.
    std::vector<DXFScanSite> planScanSites(double low, double high) override
    {
        std::vector<DXFScanSite> in;
        for (const DXFScanSite& s : sites)
            if (s.position.z > low && s.position.z < high)
                in.push_back(s);
        return in;
    }
    void planLoadScan(const std::string& name) override { actions.push_back("load " + name); }
    void planUnloadScan(const std::string& name) override { actions.push_back("unload " + name); }
    void planShowScan(const std::string& name, bool bubble) override
    {
        actions.push_back((bubble ? "bubble " : "2D ") + name);
    }
    std::string planModelName() override { return "room"; }
    int planBorderColour() override { return 2; }
    std::vector<DXFHooked*> planList() override { return plans; }
    void planSetCurrentIndex(int index) override { current = index; }
    void planPaneMinimised(bool m) override { minimised = m; }
    void planFitPaneWidth(int) override { }
    void planRecordView(const Vector3d&, float) override { }
    void planRecordFlags(bool, bool, bool) override { }
};

// Shows a pane of 600 by 400 on a fake host and hooks square plans into it. The pane keeps a
// pointer to the host, and each plan is built on the pane, so the host has to outlive the pane and
// the pane the plans.
class HookedPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        panel = std::make_unique<DXFHookedMultiWid>(&host, nullptr);
        panel->resize(600, 400);
        panel->show();
        // The plans' views are painted, clicked and grabbed by the tests, which needs a window
        // that is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), orvtest::kWaitMilliseconds));
    }
    void TearDown() override
    {
        // The order matters: the host's list holds plain pointers to the plans, so it is emptied
        // before they are destroyed, and the pane goes last because the plans were built on it.
        host.plans.clear();
        owned.clear();
        panel.reset();
    }

    // A 20 x 20 square round the origin, its extents given, hooked with
    // the record's direction and origin.
    DXFHooked* hook(const char* name, float direction = 0, const Vector3f& origin = Vector3f(0, 0, 0))
    {
        const std::string file = dir.filePath(name).toStdString();
        std::string error;
        EXPECT_TRUE(dxftest::writeLinesWithPeer(
            file, {{-10, -10, 10, -10}, {10, -10, 10, 10}, {10, 10, -10, 10}, {-10, 10, -10, -10}}, error))
            << error;
        // Name, direction and origin are set before the plan is constructed, since the constructor
        // already loads the file and isLoaded is asked right after it.
        auto* data = new DXFHookedData;
        data->setFileName(file);
        data->setDirection(direction);
        data->setOrigin(origin);
        owned.push_back(std::make_unique<DXFHooked>(panel.get(), data, 0, nullptr, 1.0f, true,
            Vector3f(-10, -10, 0), Vector3f(10, 10, 0), Vector3d()));
        DXFHooked* plan = owned.back().get();
        // A plan that failed to load is kept and returned but reaches neither the host's list nor
        // the pane, so each test asserts isLoaded before using it.
        if (plan->isLoaded()) {
            host.plans.push_back(plan);
            panel->addDXF(plan, file.c_str());
        }
        return plan;
    }

    QTemporaryDir dir;
    FakePlanHost host;
    std::unique_ptr<DXFHookedMultiWid> panel;
    std::vector<std::unique_ptr<DXFHooked>> owned;
};

TEST_F(HookedPlanTest, PlanIsCentredOnTheEyeAndAClickTurnsTheCamera)
{
    DXFHooked* plan = hook("floor.dxf");
    ASSERT_TRUE(plan->isLoaded());
    EXPECT_FLOAT_EQ(plan->getDrawing()->getViewScale(), 0.06f);
    DXFViewerP* view = plan->getView();
    // A round scale makes the distances easy to follow: one pixel is 0.1 units, so the double
    // click 50 pixels to the right below means 5 units.
    plan->getDrawing()->setViewScale(0.1f);
    host.eye = Vector3d(3, -2, 1.5);
    // The eye was moved behind the plan's back; the new window centre is expected once the view
    // has painted again.
    view->repaint();
    QCoreApplication::processEvents();
    const Vector3f centre = plan->getDrawing()->getWindowCentre();
    EXPECT_NEAR(centre.x, 3, 1e-4);
    EXPECT_NEAR(centre.y, -2, 1e-4);

    struct Click {
        QPoint offset; // from the widget's centre, screen pixels (y down)
        double azimuth;
    };
    // Angles run anticlockwise from the plan's x axis: right of the centre is 0 degrees, up the
    // screen 90 and left 180.
    for (const Click& c : {Click{{40, 0}, 0.0}, Click{{0, -40}, 90.0}, Click{{-40, 0}, 180.0}}) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center() + c.offset);
        // At 40 pixels from the centre one pixel sideways is about 1.4 degrees, so the tolerance
        // of 2 allows for rounding to whole pixels.
        EXPECT_NEAR(lastViewAzimuth, c.azimuth, 2.0) << c.offset.x() << ", " << c.offset.y();
        EXPECT_NEAR(host.lookedAlong.z, 0, 1e-9);
    }

    // A double click moves the eye to the clicked point, keeping its height.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center() + QPoint(50, 0));
    // The eye was at x = 3, so the click should bring it to 3 + 5 = 8. The tolerance of 0.15 is
    // one and a half pixels.
    EXPECT_NEAR(host.eye.x, 3 + 50 * 0.1, 0.15);
    EXPECT_NEAR(host.eye.y, -2, 0.15);
    EXPECT_DOUBLE_EQ(host.eye.z, 1.5);
}

TEST_F(HookedPlanTest, WorldPointsLandWhereTheDirectionAndOriginPutThem)
{
    struct Case {
        float direction;
        Vector3f origin;
        Vector3d world, plan;
    };
    // The direction turns a world point anticlockwise about the origin, so 90 degrees takes (1, 0)
    // to (0, 1). The origin is then an offset: (1, 2) with (5, -3) gives (6, -1). No case combines
    // a turn with an offset.
    const std::vector<Case> cases{
        {90, Vector3f(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)},
        {0, Vector3f(0, 0, 0), Vector3d(1, 2, 0), Vector3d(1, 2, 0)},
        {180, Vector3f(0, 0, 0), Vector3d(1, 2, 0), Vector3d(-1, -2, 0)},
        {0, Vector3f(5, -3, 0), Vector3d(1, 2, 0), Vector3d(6, -1, 0)},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case writes a plan file of its own, so no plan's file is overwritten while the
        // earlier plans are still loaded.
        DXFHooked* plan = hook(("plan" + std::to_string(n++) + ".dxf").c_str(), c.direction, c.origin);
        ASSERT_TRUE(plan->isLoaded());
        const Vector3d p = plan->worldToPlan(c.world);
        EXPECT_NEAR(p.x, c.plan.x, 1e-5) << c.direction;
        EXPECT_NEAR(p.y, c.plan.y, 1e-5) << c.direction;
    }
}

TEST_F(HookedPlanTest, ScanSiteOnThePlanAndItsMenuActOnTheScanUnderThePointer)
{
    DXFHooked* plan = hook("floor.dxf", 90);
    ASSERT_TRUE(plan->isLoaded());
    // Two scans taken at the same place, one loaded; one far away; one
    // outside the height band.
    host.sites = {{"scans\\a.qjc", Vector3d(4, 0, 1.2), true, false, false},
        {"scans\\b.qjc", Vector3d(4, 0, 1.3), true, true, false},
        {"scans\\far.qjc", Vector3d(-8, -8, 1), true, false, false}};
    // The heights of the sites, 1.2, 1.3 and 1, all lie between these limits, so none of the three
    // is dropped for its height.
    plan->getPlanData()->setScanSiteLimits(0, 100);
    DXFViewerP* view = plan->getView();
    plan->getDrawing()->setViewScale(0.05f);
    host.eye = Vector3d(0, 0, 1.5);
    view->repaint();
    QCoreApplication::processEvents();
    // Direction 90: world (4, 0) is plan (0, 4), 80 pixels above the centre,
    // drawn as a disc; the loaded scan's red lies over the other's blue.
    const QImage shown = view->grabFramebuffer();
    const QPoint site = view->rect().center() + QPoint(0, -80);
    const QRgb pixel = shown.pixel(site + QPoint(3, 3));
    EXPECT_GT(qRed(pixel), 200) << qGreen(pixel) << " " << qBlue(pixel);
    EXPECT_LT(qBlue(pixel), 100);
    // World (0, 4) turned by 90 degrees is plan (-4, 0), which is 80 pixels left of the centre. No
    // scan stands there, so the background must show.
    EXPECT_EQ(shown.pixel(view->rect().center() + QPoint(-80, 0)), qRgb(0, 0, 0)) << "nothing at world (0, 4)";

    // With the names box on, the scans' names are written in yellow under
    // their marker (none when it is off).
    auto yellowBelow = [&](const QImage& image) {
        int n = 0;
        // Looks at up to 60 rows from the marker down and 60 columns to either side, cut off at
        // the image's edges so that pixel is only asked for points inside it. Pure yellow alone is
        // counted, so blended text edges do not add to the number.
        for (int y = site.y(); y < std::min(image.height(), site.y() + 60); ++y)
            for (int x = std::max(0, site.x() - 60); x < std::min(image.width(), site.x() + 60); ++x)
                n += image.pixel(x, y) == qRgb(255, 255, 0);
        return n;
    };
    EXPECT_EQ(yellowBelow(shown), 0);
    plan->setShowScanNames(true);
    view->repaint();
    QCoreApplication::processEvents();
    EXPECT_GT(yellowBelow(view->grabFramebuffer()), 20);
    plan->setShowScanNames(false);

    // Grabbed images count rows from the top, but populateMenu takes y from the bottom, so the row
    // is turned round: the top row 0 becomes height - 1.
    const int x = site.x(), y = view->height() - 1 - site.y();
    ASSERT_TRUE(plan->populateMenu(x, y, view->width(), view->height()));
    const QList<QAction*> items = view->getContextMenu()->actions();
    // Each scan under the pointer takes six entries, a.qjc from 0 and b.qjc from 6. The far scan
    // is not under the pointer and adds none.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0]->text(), "a.qjc");
    EXPECT_EQ(items[2]->text(), "Load");
    EXPECT_EQ(items[6]->text(), "b.qjc");
    EXPECT_EQ(items[8]->text(), "Unload");
    EXPECT_EQ(items[10]->text(), "View Bubble");
    // Within a scan's six entries, 2 loads or unloads, 3 shows the scan in 2D and 4 shows the
    // bubble. So 8 = 6 + 2 unloads b.qjc, 9 = 6 + 3 shows it in 2D, and 4 is the bubble of a.qjc.
    plan->menuSelect(2);
    plan->menuSelect(8);
    plan->menuSelect(9);
    plan->menuSelect(4);
    EXPECT_EQ(host.actions,
        (std::vector<std::string>{"load scans\\a.qjc", "unload scans\\b.qjc", "2D scans\\b.qjc", "bubble scans\\a.qjc"}));
}

TEST_F(HookedPlanTest, PhotosAreListedWithTheirDirectionInAFullTurn)
{
    DXFHooked* plan = hook("floor.dxf", 40);
    ASSERT_TRUE(plan->isLoaded());
    plan->setShowPhotos(true);
    // With the scan sites off, the menu can only hold photo entries, so the count of two below is
    // exact.
    plan->setShowScanSites(false);
    struct Photo {
        const char* name;
        float direction;
        const char* listed;
    };
    // The listed angle is the photo's direction plus the plan's 40, brought into 0 to 360: 330 +
    // 40 = 370 becomes 10, and -70 + 40 = -30 becomes 330. The names cover both kinds of path
    // separator.
    for (const Photo& p : {Photo{"C:\\pics\\north.jpg", 330, "north.jpg [10 degs]"},
             Photo{"pics/south.jpg", -70, "south.jpg [330 degs]"}}) {
        auto* picture = new DXFPictureData;
        picture->setName(p.name);
        picture->setDirection(p.direction);
        plan->getPlanData()->addPictureData(picture);
    }
    DXFViewerP* view = plan->getView();
    // Both photos are put at the world point under the view's middle pixel, so a menu asked for at
    // that pixel finds them whatever the scale and direction are.
    const Vector3d centre = plan->planPixelToWorld(view->width() / 2, view->height() / 2, view->width(),
        view->height());
    ListNode<DXFPictureData>* n = plan->getPlanData()->getPictures().head;
    for (int i = 0; i < 2; ++i, n = n->next)
        n->item->setPosition(Vector3f(float(centre.x), float(centre.y), 0));
    ASSERT_TRUE(plan->populateMenu(view->width() / 2, view->height() / 2, view->width(), view->height()));
    const QList<QAction*> items = view->getContextMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "north.jpg [10 degs]");
    EXPECT_EQ(items[1]->text(), "south.jpg [330 degs]");
    // The two photos appear as 1 and 2, in the order in which they were added.
    EXPECT_EQ(plan->getMenuTargets(), (std::vector<int>{1, 2}));
}

TEST_F(HookedPlanTest, PaneShowsOnePlanAtATimeWithItsFlags)
{
    DXFHooked* first = hook("first.dxf");
    DXFHooked* second = hook("second.dxf");
    ASSERT_TRUE(first->isLoaded() && second->isLoaded());
    EXPECT_FALSE(host.minimised) << "the first plan opens the pane";
    EXPECT_EQ(panel->getPlanComboBox()->count(), 2);
    EXPECT_EQ(host.current, 2);
    EXPECT_FALSE(first->getView()->isVisible());
    EXPECT_TRUE(second->getView()->isVisible());

    // Switching the sites off also disables the names box, as names are drawn at the site markers,
    // and the change reaches the first plan although its view is hidden.
    panel->getScanSitesCheckBox()->setChecked(false);
    EXPECT_FALSE(panel->getScanNamesCheckBox()->isEnabled());
    EXPECT_FALSE(first->getShowScanSites());
    panel->getScanSitesCheckBox()->setChecked(true);
    EXPECT_TRUE(panel->getScanNamesCheckBox()->isEnabled());

    panel->getPhotosCheckBox()->setChecked(true);
    EXPECT_TRUE(first->getShowPhotos() && second->getShowPhotos());
    // Makes the two plans differ on purpose. Choosing the first then has to carry its flag to the
    // check box and on to the second plan, which still shows photos.
    first->setShowPhotos(false);
    panel->changePlan(0);
    EXPECT_EQ(host.current, 1);
    EXPECT_TRUE(first->getView()->isVisible());
    EXPECT_FALSE(second->getView()->isVisible());
    EXPECT_FALSE(panel->getPhotosCheckBox()->isChecked());
    EXPECT_FALSE(second->getShowPhotos()) << "the chosen plan's flags go to every plan";

    panel->resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->getView()->size(), panel->planAreaSize());
    // The combo box takes its height off the pane, and the plan's view gets all the rest.
    EXPECT_EQ(panel->planAreaSize(), QSize(600, 400 - panel->getPlanComboBox()->height()));
    // The folder does not count in this search: a path to another place with the same file name
    // still finds the plan.
    EXPECT_EQ(panel->findDxfHooked("D:\\elsewhere\\second.dxf"), second);
}

void expectSameVector(const Vector3f& a, const Vector3f& b)
{
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

// The plan's fragment inside a model report as the reader takes it.
ModelReportData readFragmentBack(const std::string& fragment)
{
    // The fragment uses the plan and picture prefixes without declaring them, so the enclosing
    // model element must declare both for the reader to accept it.
    const std::string report = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model\n"
                               "   xmlns = \"Modeller\"\n   xmlns:plan = \"Modeller/plan\"\n"
                               "   xmlns:picture = \"Modeller/picture\"\n   numViewpoints=\"0\">\n"
        + fragment + "</model>\n";
    ModelReportData data;
    ModelReportError error;
    EXPECT_TRUE(parseModelReport(QByteArray::fromStdString(report), data, error)) << error.message;
    return data;
}

std::string fragmentOf(DXFHooked& plan)
{
    std::ostringstream out;
    // True asks for the record as text in the stream; the database test passes false and gets
    // calls to the row writers instead.
    plan.writePlanRecord(out, true, nullptr, 0);
    return out.str();
}

TEST_F(HookedPlanTest, FragmentReadsBackWithItsPicturesAndAwkwardNames)
{
    DXFHooked* plan = hook("floor.dxf", 12.5f, Vector3f(1, 2, 0));
    ASSERT_TRUE(plan->isLoaded());
    // A "/" path (the plan file's own) keeps its folder, written with a
    // backslash as the report writes every name.
    const std::string folder = ::getFileName(dir.path().toStdString());
    auto* picture = new DXFPictureData;
    picture->setName("/site/photos/a&b<c>\"d'.jpg");
    picture->setPosition(Vector3f(1.5f, -2, 0));
    picture->setDirection(30);
    plan->getPlanData()->addPictureData(picture);

    ModelReportData data = readFragmentBack(fragmentOf(*plan));
    ASSERT_EQ(data.plans.size(), 1u);
    // Only the last folder and the file name are written, joined by a backslash whichever
    // separator the path had.
    EXPECT_EQ(data.plans[0].fileName, folder + "\\floor.dxf");
    EXPECT_EQ(data.plans[0].direction, 12.5f);
    expectSameVector(data.plans[0].origin, Vector3f(1, 2, 0));
    EXPECT_EQ(data.plans[0].scanSitesLowerLimit, -10000000.0f);
    EXPECT_EQ(data.plans[0].eyeHeightDbleClick, 1.5f);
    EXPECT_EQ(data.plans[0].scale, 1.0f);
    ASSERT_EQ(data.plans[0].pictures.size(), 1u);
    // The characters & < > " and ' have a meaning in XML, so they return unchanged only if the
    // writer escapes them and the reader undoes it.
    EXPECT_EQ(data.plans[0].pictures[0].fileName, "photos\\a&b<c>\"d'.jpg");
    expectSameVector(data.plans[0].pictures[0].position, Vector3f(1.5f, -2, 0));

    // Relocated, the new place is written; removed, the picture is gone.
    class Placing : public DXFPictureHooks {
    public:
        // Stands in for the dialog: it fills in the new direction and position, and true means the
        // user accepted them.
        bool askPicturePlace(const std::string&, float& direction, float& x, float& y) override
        {
            direction = 200;
            x = 7;
            y = 8;
            return true;
        }
    } placing;
    setDxfPictureHooks(&placing);
    EXPECT_EQ(picture->relocate(), 0);
    data = readFragmentBack(fragmentOf(*plan));
    ASSERT_EQ(data.plans[0].pictures.size(), 1u);
    expectSameVector(data.plans[0].pictures[0].position, Vector3f(7, 8, 0));
    EXPECT_EQ(data.plans[0].pictures[0].direction, 200.0f);
    EXPECT_EQ(picture->remove(0), 0);
    // Removing took the picture off the plan without destroying it, so the test still holds the
    // object and has to delete it.
    delete picture;
    setDxfPictureHooks(nullptr);
    data = readFragmentBack(fragmentOf(*plan));
    ASSERT_EQ(data.plans.size(), 1u);
    EXPECT_TRUE(data.plans[0].pictures.empty());
    DXFPictureData loose;
    // The result tells the outcomes apart: 0 for removed, 2 for a picture that is on no plan, and
    // 3, in a later test, for a user who refused.
    EXPECT_EQ(loose.remove(0), 2) << "a picture on no plan";
}

TEST_F(HookedPlanTest, PlacesholderAndNamesWithoutAFolderWriteNothing)
{
    DXFHooked* plan = hook("floor.dxf");
    ASSERT_TRUE(plan->isLoaded());
    // Neither name contains a folder separator, and for such a plan the record is left out
    // entirely.
    for (const char* name : {"", "floor.dxf"}) {
        plan->getPlanData()->setFileName(name);
        EXPECT_EQ(fragmentOf(*plan), "") << name;
    }
    plan->getPlanData()->setFileName("D:\\ground.dxf");
    // The name has a separator but no folder to keep, as it lies at the root of the drive, so "."
    // is written in the folder's place.
    EXPECT_NE(fragmentOf(*plan).find("<plan:filename>.\\ground.dxf</plan:filename>"), std::string::npos);
}

TEST_F(HookedPlanTest, ChoosingAPhotoTwiceRaisesItsWindowAndRemovingAsksFirst)
{
    DXFHooked* plan = hook("floor.dxf");
    ASSERT_TRUE(plan->isLoaded());
    plan->setShowPhotos(true);
    plan->setShowScanSites(false);
    class Windows : public DXFPictureHooks {
    public:
        std::vector<std::string> calls;
        // What askQuestion gives back; 0 counts as a refusal.
        int answer = 0;
        // Only its address is used, as a window handle that is not null. The plan needs such a
        // handle to know that the photo is already open.
        int window = 0;
        void* openPictureWindow(DXFPictureData&, const char* caption, int colour) override
        {
            calls.push_back(std::string("open ") + caption + " " + std::to_string(colour));
            return &window;
        }
        void raisePictureWindow(void*) override { calls.push_back("raise"); }
        void closePictureWindow(void*) override { calls.push_back("close"); }
        int askQuestion(const std::string& text) override
        {
            calls.push_back(text);
            return answer;
        }
    } windows;
    setDxfPictureHooks(&windows);
    auto* picture = new DXFPictureData;
    picture->setName("D:\\pics\\east.jpg");
    plan->getPlanData()->addPictureData(picture);
    DXFViewerP* view = plan->getView();
    const Vector3d centre = plan->planPixelToWorld(view->width() / 2, view->height() / 2, view->width(),
        view->height());
    picture->setPosition(Vector3f(float(centre.x), float(centre.y), 0));
    // The same photo is chosen twice, with the menu filled anew each time. The first choice opens
    // a window and the second finds its handle and raises it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(plan->populateMenu(view->width() / 2, view->height() / 2, view->width(), view->height()));
        plan->menuSelect(0);
    }
    ASSERT_EQ(windows.calls.size(), 2u);
    // The caption joins the bare file name with the host's model name, room, and the colour 2 is
    // the host's border colour.
    EXPECT_EQ(windows.calls[0], "open east.jpg [model room] 2");
    EXPECT_EQ(windows.calls[1], "raise");

    // Asked and refused, it stays; without asking it goes.
    EXPECT_EQ(picture->remove(1), 3);
    EXPECT_EQ(windows.calls.back(), "Are you sure you wish to remove \"D:\\pics\\east.jpg\"?");
    EXPECT_EQ(plan->getPlanData()->getPictures().count, 1);
    EXPECT_EQ(picture->remove(0), 0);
    EXPECT_EQ(plan->getPlanData()->getPictures().count, 0);
    delete picture;
    EXPECT_EQ(windows.calls.back(), "close") << "its window goes with it";
    // The hooks are a local object, so the global pointer to them must be cleared before the test
    // returns.
    setDxfPictureHooks(nullptr);
}

// Row writers are installed as plain function pointers, so the recorder's functions are static and
// what they record is shared by all calls. A test has to clear the rows and set failPictures
// itself.
struct RowRecorder {
    static std::vector<std::string> rows;
    // The picture writer's result: 0 lets the writing go on, anything else is reported as a
    // failure.
    static int failPictures;
    static int plan(void*, int, const DXFPlanRow& row)
    {
        rows.push_back("plan " + row.name);
        return 0;
    }
    static int picture(void*, int, const DXFPictureRow& row)
    {
        rows.push_back("picture " + row.name);
        return failPictures;
    }
};
std::vector<std::string> RowRecorder::rows;
int RowRecorder::failPictures = 0;

std::vector<std::string> hookedMessages;
int recordHookedMessage(const char* text, int)
{
    hookedMessages.emplace_back(text);
    return 0;
}

TEST_F(HookedPlanTest, DatabaseRowsGoThroughTheRowWritersAndStopAtTheFirstFailure)
{
    DXFHooked* plan = hook("floor.dxf");
    ASSERT_TRUE(plan->isLoaded());
    // The name is changed after loading, so the record shows the folder plans and not the
    // temporary folder the file was read from.
    plan->getPlanData()->setFileName("D:\\site\\plans\\ground.dxf");
    for (const char* name : {"D:\\p\\one.jpg", "D:\\p\\two.jpg"}) {
        auto* picture = new DXFPictureData;
        picture->setName(name);
        plan->getPlanData()->addPictureData(picture);
    }
    setDxfPlanRowWriters(RowRecorder::plan, RowRecorder::picture);
    const DXFMessageHook old = setDxfViewerMessageHook(recordHookedMessage);
    std::ostringstream unused;
    plan->writePlanRecord(unused, false, nullptr, 1);
    EXPECT_EQ(RowRecorder::rows, (std::vector<std::string>{"plan plans\\ground.dxf", "picture p\\one.jpg", "picture p\\two.jpg"}));
    RowRecorder::rows.clear();
    // The first picture's row is still recorded, since the writer notes it before it returns 3.
    // The second picture is then never offered.
    RowRecorder::failPictures = 3;
    plan->writePlanRecord(unused, false, nullptr, 1);
    EXPECT_EQ(RowRecorder::rows, (std::vector<std::string>{"plan plans\\ground.dxf", "picture p\\one.jpg"}));
    // One message after two runs: the successful run reported nothing and the failed one reported
    // once.
    ASSERT_EQ(hookedMessages.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks the
    // message's beginning and leaves the rest open.
    EXPECT_EQ(hookedMessages[0].rfind("Database access failed when inserting picture data. ", 0), 0u);
    EXPECT_TRUE(unused.str().empty());
    // The message hook and the row writers are global, so they are put back for the tests that run
    // later.
    setDxfViewerMessageHook(old);
    setDxfPlanRowWriters(nullptr, nullptr);
}

} // namespace
