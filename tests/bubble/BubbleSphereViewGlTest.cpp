// The sphere view of a bubble window on a scan that sees a wall 5 m away in
// every direction, with pipes of the scan's model view: what it hides and
// shows, the visibility survey and its bits, the flat and sphere switch, the
// clipping planes and keys of the GL view, the point file, and the readout
// and fly-to of picked pixels.

#include "BubbleFixture.h"

#include "bubble/BubbleGlView.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleSphereView.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"
#include "services/LengthUnits.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawSceneHooks.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using bubbletest::ScratchFolder;

namespace {

// As in the program, the GL contexts share their display lists, so that a
// model object compiled in one window draws in every other.
const bool sphereTestSharesContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// The range every pixel of the sphere scan sees, in millimetres.
std::uint16_t sphereScanRangeMm = 5000;
std::uint16_t sphereScanRange(int, int) { return sphereScanRangeMm; }
std::uint16_t sphereScanIntensity(int column, int row) { return bubbletest::roomIntensity(column, row); }

// A multi-scan model view holding one scan node at the world origin.
class SphereModelView : public threeDrawClass_c {
public:
    explicit SphereModelView(ScannerScan* scan)
        : threeDrawClass_c(nullptr)
    {
        baseNode = new RotVkNode(this, nullptr, "baseNode");
        initBaseNode();
        setMultiModel(1);
        auto* viewpoint = new RotVkNode(this, baseNode, "RotVkNode");
        viewpoint->setName("Viewpoint1");
        node = new ImageNode(this, viewpoint, "ImageNode");
        node->setName("sphere.qjc");
        node->lendScan(scan);
    }
    ~SphereModelView() override
    {
        if (currentThreeDraw == this)
            currentThreeDraw = nullptr;
        node->takeBackLentScan();
        baseNode->clearNode();
        delete baseNode;
        baseNode = nullptr;
    }
    Vector3d nodePointToModel(const Vector3d& point, RotVkNode*) override { return point; }
    Vector3f nodePointToModel(const Vector3f& point, RotVkNode*) override { return point; }
    RotVkNode* getWorkingNode() override { return baseNode; }
    ScanNodeWindow* getOwnTwoDWindow() override { return nullptr; }
    std::array<double, 16> getReferenceMatrix() override { return {}; }
    std::string getDocumentName() override { return "model"; }
    ImageNode* getOwnScanNode() override { return nullptr; }
    bool isSingleScanView() override { return false; }
    bool isMultiModelView() override { return true; }

    // A red pipe of the world from a to b.
    PipeObject* addPipe(const Vector3d& a, const Vector3d& b, double radius)
    {
        auto* pipe = new PipeObject(a, b, radius);
        baseNode->addObject(pipe);
        baseNode->getObjectList().addTail(pipe);
        pipe->setColour(Vector3d(1, 0, 0));
        return pipe;
    }

    ImageNode* node = nullptr;
};

struct SphereRecordClient : SphereViewClient {
    void sphereViewSourceGone() override { gone = true; }
    bool gone = false;
};

class BubbleSphereViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sphereScanRangeMm = 5000;
        drawGLPoints = 0;
        writePointFile = false;
        setBubbleViewerHooks(&hooks);
        setSceneViewLayer(&threeDrawViewLayer());
        setStatusTextField(&status);
        setMeasurementLogWindow(&log, nullptr);
        scan.build(720, 300, sphereScanRange, sphereScanIntensity, 51, 1000);
        scan.elevationStepDeg = 0.5f;
        model = std::make_unique<SphereModelView>(&scan);
        currentThreeDraw = model.get();
    }
    void TearDown() override
    {
        for (BubbleViewer* viewer : std::vector<BubbleViewer*>(bubbleWindows))
            delete viewer;
        model.reset();
        currentThreeDraw = nullptr;
        setMeasurementLogWindow(nullptr, nullptr);
        setStatusTextField(nullptr);
        setSceneViewLayer(nullptr);
        setBubbleViewerHooks(nullptr);
        drawGLPoints = 0;
        writePointFile = false;
    }
    // A perspective bubble window on the scan, at the world origin.
    ModellerBubbleView* open(const std::string& name = "sphere.qjc")
    {
        auto* viewer = new BubbleViewer(nullptr, model->node, &scan, folder.path(name), true);
        viewer->resizeFrame(320, 240);
        ModellerBubbleView* view = viewer->getView();
        bubbletest::applyPendingResize(*view);
        const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
        view->setScanTransform(identity);
        view->setViewMode(0);
        viewer->showFrame();
        QApplication::processEvents();
        return view;
    }
    static QImage paint(ModellerBubbleView* view)
    {
        return view->sphereView->glWidget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    // Pixels of a model object's colour about the widget position of a world point
    // in the last paint; -1 when the point is not in the picture.
    static int modelPixelsAt(ModellerBubbleView* view, const QImage& picture, const Vector3d& world)
    {
        BubbleSphereView* sphere = view->sphereView;
        double x = 0, y = 0, z = 0;
        gluProject(
            world.x, world.y, world.z, sphere->modelViewMatrix, sphere->projectionMatrix, sphere->viewport, &x, &y, &z);
        const int cx = static_cast<int>(x);
        const int cy = picture.height() - 1 - static_cast<int>(y);
        // A point outside the picture shows nothing to count.
        if (!picture.valid(cx, cy) || z <= 0 || z >= 1)
            return -1;
        int coloured = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                if (!picture.valid(cx + dx, cy + dy))
                    continue;
                // The panorama is grey; the model's objects are not.
                const QColor c = picture.pixelColor(cx + dx, cy + dy);
                const int high = std::max({ c.red(), c.green(), c.blue() });
                const int low = std::min({ c.red(), c.green(), c.blue() });
                if (high - low > 40)
                    ++coloured;
            }
        return coloured;
    }

    BubbleViewerHooks hooks;
    QTextEdit status;
    MeasurementLogText log;
    TestScannerScan scan;
    ScratchFolder folder;
    std::unique_ptr<SphereModelView> model;
};

} // namespace

TEST_F(BubbleSphereViewTest, ThePanoramaHidesWhatLiesBehindItsSurface)
{
    struct Case {
        const char* file;
        std::uint16_t rangeMm;
        bool behindShown;
    };
    const Case cases[] = {
        { "wall.qjc", 5000, false },
        { "open.qjc", 65535, true },
    };
    Vector3d onSurface, behind;
    bool pipesAdded = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        sphereScanRangeMm = c.rangeMm;
        scan.build(720, 300, sphereScanRange, sphereScanIntensity, 51, 1000);
        ModellerBubbleView* view = open(c.file);
        view->switchToSphereView(false);
        ASSERT_NE(view->sphereView, nullptr);
        if (!pipesAdded) {
            const Vector3d forward = unit(view->sphereView->forwardDirection());
            const Vector3d side = unit(cross(forward, Vector3d(0, 0, 1)));
            // Across the line of sight: one on the scanned surface (5 m),
            // one well behind it (8 m).
            onSurface = forward * 4.95 - side * 0.3;
            behind = forward * 8.0 + side * 0.5;
            model->addPipe(onSurface - Vector3d(0, 0, 0.5), onSurface + Vector3d(0, 0, 0.5), 0.05);
            model->addPipe(behind - Vector3d(0, 0, 0.8), behind + Vector3d(0, 0, 0.8), 0.08);
            pipesAdded = true;
            // Objects added after a switch are drawn from the next one on.
            view->switchToSphereView(true);
            view->switchToSphereView(false);
        }
        const QImage picture = paint(view);
        EXPECT_GT(modelPixelsAt(view, picture, onSurface), 4);
        if (c.behindShown)
            EXPECT_GT(modelPixelsAt(view, picture, behind), 4);
        else
            EXPECT_EQ(modelPixelsAt(view, picture, behind), 0);
        delete view->getViewer();
    }
}

TEST_F(BubbleSphereViewTest, TheSurveyMarksWhatTheScanCanSeeWithTheViewsOwnBit)
{
    PipeObject* above = model->addPipe(Vector3d(-0.5, 0, 3), Vector3d(0.5, 0, 3), 0.1);
    PipeObject* far = model->addPipe(Vector3d(35, -0.5, 0), Vector3d(35, 0.5, 0), 0.1);
    ModellerBubbleView* first = open();
    first->switchToSphereView(false);
    paint(first);
    const int firstBit = first->sphereView->getVisibilityMask();
    ASSERT_NE(firstBit, 0);
    EXPECT_NE(above->getViewMask() & firstBit, 0);
    EXPECT_EQ(far->getViewMask() & firstBit, 0);

    ModellerBubbleView* second = open();
    second->switchToSphereView(false);
    paint(second);
    const int secondBit = second->sphereView->getVisibilityMask();
    EXPECT_NE(secondBit, 0);
    EXPECT_NE(secondBit, firstBit);
    EXPECT_NE(above->getViewMask() & secondBit, 0);

    // The first window goes: its bit leaves every object and is free again.
    delete first->getViewer();
    EXPECT_EQ(above->getViewMask() & firstBit, 0);
    EXPECT_NE(above->getViewMask() & secondBit, 0);
    SphereViewRecord* record = model->getSphereViewRecord();
    SphereRecordClient another;
    EXPECT_EQ(registerSphereView(*record, &another), firstBit);
    unregisterSphereView(*record, &another);
    // Nothing is left drawing through the 3D view.
    EXPECT_FALSE(record->rendering);
    EXPECT_EQ(bubbleDrawMask, 0);
    EXPECT_FALSE(visibilitySurveyActive);
}

// The objects that a selection pass of the whole model hits in some survey
// direction from the scanner at the origin: every object drawn in every
// pass.
std::vector<ThreeDEntity*> objectsSomeWholePassHits(BubbleSphereView* sphere, threeDrawClass_c* model)
{
    std::vector<ThreeDEntity*> seen;
    std::vector<GLuint> buffer(4000000);
    makeViewCurrent(sphere);
    const Vector3d eye = sphere->getEyePosition();
    const Vector3d forward = sphere->forwardDirection();
    SphereViewRecord* record = model->getSphereViewRecord();
    record->rendering = true;
    for (const Vector3d& direction : BubbleSphereView::surveyDirections()) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, 1.0, 0.01, 30.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        sphere->setEyePosition(0, 0, 0);
        sphere->lookInDirection(unit(direction));
        glMultMatrixd(sphere->cameraRotation);
        glMultMatrixd(sphere->cameraTranslation);
        glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(static_cast<GLuint>(-1));
        clearSurveyNames();
        visibilitySurveyActive = true;
        bubbleDrawMask = -1;
        model->getBaseNode()->drawNode(0);
        visibilitySurveyActive = false;
        bubbleDrawMask = 0;
        const GLint hits = glRenderMode(GL_RENDER);
        EXPECT_GE(hits, 0);
        size_t k = 0;
        for (GLint hit = 0; hit < hits; ++hit) {
            for (GLuint n = 0; n < buffer[k]; ++n)
                if (ThreeDEntity* object = surveyObjectOfName(buffer[k + 3 + n]))
                    seen.push_back(object);
            k += 3 + buffer[k];
        }
        clearSurveyNames();
    }
    record->rendering = false;
    sphere->setEyePosition(eye.x, eye.y, eye.z);
    sphere->lookInDirection(unit(forward));
    return seen;
}

TEST_F(BubbleSphereViewTest, TheSurveyMarksExactlyWhatAWholePassInSomeDirectionHits)
{
    // Pipes of every size and slant scattered round the scanner out to 45 m,
    // many of them across the edges of the survey's view volumes and its
    // far limit, some very close to the scanner.
    std::vector<PipeObject*> pipes;
    unsigned state = 12345u;
    auto next = [&state](double low, double high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * double(state >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 800; ++i) {
        const double reach = i < 40 ? 0.5 : 45.0;
        const Vector3d centre(next(-reach, reach), next(-reach, reach), next(-reach, reach));
        const Vector3d axis = unit(Vector3d(next(-1, 1), next(-1, 1), next(-1, 1)) + Vector3d(1e-3, 0, 0));
        const double half = next(0.05, 4.0);
        pipes.push_back(model->addPipe(centre - half * axis, centre + half * axis, next(0.01, 0.6)));
    }
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    paint(view);
    BubbleSphereView* sphere = view->sphereView;
    const int bit = sphere->getVisibilityMask();
    ASSERT_NE(bit, 0);

    std::vector<ThreeDEntity*> seen = objectsSomeWholePassHits(sphere, model.get());
    int marked = 0;
    for (PipeObject* pipe : pipes) {
        const bool hit = std::find(seen.begin(), seen.end(), pipe) != seen.end();
        EXPECT_EQ(hit, (pipe->getViewMask() & bit) != 0) << pipe->getStartPoint() << " " << pipe->getEndPoint();
        marked += hit ? 1 : 0;
    }
    EXPECT_GT(marked, 100);
    EXPECT_LT(marked, 700);

    // Surveyed again to clear: the bit leaves every object it was on.
    ASSERT_TRUE(sphere->surveyVisibleObjects(false));
    for (PipeObject* pipe : pipes)
        EXPECT_EQ(pipe->getViewMask() & bit, 0);
}

TEST_F(BubbleSphereViewTest, AFullTableOfSphereViewsGivesNoBit)
{
    SphereViewRecord record;
    std::vector<SphereRecordClient> owners(33);
    std::vector<int> bits;
    for (SphereRecordClient& owner : owners)
        bits.push_back(registerSphereView(record, &owner));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(bits[static_cast<size_t>(i)], static_cast<int>(1u << i));
    EXPECT_EQ(bits.back(), 0);
    // A 3D view that goes tells every sphere view that holds a bit.
    releaseSphereViews(record);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(owners[static_cast<size_t>(i)].gone, i < 32) << i;
    EXPECT_EQ(registerSphereView(record, &owners[32]), 1);
}

TEST_F(BubbleSphereViewTest, AWindowOutlivingIts3DViewDrawsThePanoramaAlone)
{
    // The sphere view takes the 3D view active at its first switch, which
    // need not be its scan's own.
    TestScannerScan otherScan;
    bubbletest::buildRoomScan(otherScan);
    auto active = std::make_unique<SphereModelView>(&otherScan);
    currentThreeDraw = active.get();
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    paint(view);
    BubbleSphereView* sphere = view->sphereView;
    EXPECT_EQ(sphere->getView3D(), active.get());
    active.reset();
    EXPECT_EQ(sphere->getView3D(), nullptr);
    EXPECT_EQ(sphere->getVisibilityMask(), 0);
    EXPECT_FALSE(paint(view).isNull());
    delete view->getViewer();
}

TEST_F(BubbleSphereViewTest, SwitchingBackAndForthKeepsOneSphereView)
{
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    paint(view);
    BubbleSphereView* made = view->sphereView;
    const float* table = made->rayCosines.data();
    view->switchToSphereView(true);
    EXPECT_FALSE(view->sphereMode);
    EXPECT_TRUE(made->glWidget->isHidden());
    view->switchToSphereView(false);
    EXPECT_TRUE(view->sphereMode);
    EXPECT_EQ(view->sphereView, made);
    EXPECT_EQ(view->glView, made);
    EXPECT_EQ(view->sphereGlWidget(), made->glWidget);
    EXPECT_TRUE(made->sizeChanged);
    EXPECT_EQ(made->rayCosines.data(), table);
}

TEST_F(BubbleSphereViewTest, WithoutAnActive3DViewTheSwitchIsRefused)
{
    ModellerBubbleView* view = open();
    currentThreeDraw = nullptr;
    view->switchToSphereView(false);
    EXPECT_EQ(view->sphereView, nullptr);
    EXPECT_EQ(view->sphereGlWidget(), nullptr);
    EXPECT_FALSE(view->sphereMode);
    EXPECT_NE(status.toPlainText().toStdString().find("No 3D view is active"), std::string::npos);
}

TEST_F(BubbleSphereViewTest, TheCameraAndTheFlatViewsCentreColumnAgree)
{
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    BubbleSphereView* sphere = view->sphereView;
    for (int column : { 60, 180, 300 }) {
        SCOPED_TRACE(column);
        view->centreOn(column, 150);
        paint(view);
        EXPECT_NEAR(view->centreColumn, column, 2);
        // A whole turn of the camera comes back to the same column.
        const Vector3d d = sphere->forwardDirection();
        const double a = 2 * M_PI;
        sphere->lookInDirection(
            unit(Vector3d(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a), d.z)));
        paint(view);
        EXPECT_NEAR(view->centreColumn, column, 2);
    }
    // Straight up the camera keeps an up axis.
    sphere->lookInDirection(Vector3d(0, 0, 1));
    for (int i : { 0, 1, 2, 4, 5, 6, 8, 9, 10 })
        EXPECT_TRUE(std::isfinite(sphere->cameraRotation[i]));
    EXPECT_NEAR(
        length(Vector3d(sphere->cameraRotation[1], sphere->cameraRotation[5], sphere->cameraRotation[9])), 1.0, 1e-9);
}

TEST_F(BubbleSphereViewTest, TheRayTableHoldsEachPixelsAngleToTheAxis)
{
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    BubbleSphereView* sphere = view->sphereView;
    const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    // Zoom 1 is a 90 degree view, far from the axis at its corners; a zoom
    // in takes effect at the next paint.
    for (float zoomStep : { -1.0f, 3.0f }) {
        SCOPED_TRACE(zoomStep);
        view->zoomBy(zoomStep);
        paint(view);
        const int w = sphere->rayTableWidth, h = sphere->rayTableHeight;
        ASSERT_EQ(sphere->rayCosines.size(), static_cast<size_t>(w) * h);
        for (const auto& [x, y] : { std::pair<int, int> { 0, 0 }, { w - 1, h - 1 }, { w / 2, h / 2 }, { 10, h - 5 } }) {
            double px, py, pz;
            gluUnProject(x, y, 0.5, identity, sphere->projectionMatrix, sphere->viewport, &px, &py, &pz);
            const double expected = std::fabs(pz) / std::sqrt(px * px + py * py + pz * pz);
            EXPECT_NEAR(sphere->rayCosines[static_cast<size_t>(y) * w + x], expected, 1e-5) << x << "," << y;
        }
    }
    EXPECT_GT(sphere->rayCosines[0], 0.9f);
}

TEST_F(BubbleSphereViewTest, ClippingPlanesKeepTheirOrder)
{
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    BubbleSphereView* sphere = view->sphereView;
    struct Case {
        bool near;
        double value, nearBefore, farBefore, nearAfter, farAfter;
    };
    const Case cases[] = {
        { true, 0.0, 0.3, 100.0, 0.001, 100.0 },
        { true, 200.0, 0.3, 100.0, 99.998, 100.0 },
        { false, 0.1, 0.3, 100.0, 0.3, 0.302 },
        { false, 0.0, 0.0005, 100.0, 0.0005, 0.001 },
        { false, 50.0, 0.3, 100.0, 0.3, 50.0 },
    };
    for (const Case& c : cases) {
        sphere->nearPlane = c.nearBefore;
        sphere->farPlane = c.farBefore;
        if (c.near)
            sphere->setNear(c.value, false);
        else
            sphere->setFar(c.value, false);
        EXPECT_NEAR(sphere->nearPlane, c.nearAfter, 1e-12) << c.value;
        EXPECT_NEAR(sphere->farPlane, c.farAfter, 1e-12) << c.value;
    }
}

TEST_F(BubbleSphereViewTest, KeysStepTheSubsamplingAndEndAModalPick)
{
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    BubbleSphereView* sphere = view->sphereView;
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sphere->glWidget, &event);
    };
    auto factors = [&](int key, int times) {
        std::vector<int> seen;
        for (int i = 0; i < times; ++i) {
            press(key);
            seen.push_back(sphere->subSampFactor);
        }
        return seen;
    };
    EXPECT_EQ(factors(Qt::Key_Up, 5), (std::vector<int> { 8, 4, 2, 1, 1 }));
    sphere->subSampFactor = 16;
    EXPECT_EQ(factors(Qt::Key_Down, 2), (std::vector<int> { 32, 32 }));
    EXPECT_EQ(sphere->glWidget->lastKey, Qt::Key_Down);

    sphere->modalPick = true;
    sphere->subSampFactor = 16;
    press(Qt::Key_Up);
    EXPECT_EQ(sphere->subSampFactor, 16);
    EXPECT_EQ(sphere->glWidget->lastModeKey, Qt::Key_Up);
    press(Qt::Key_Escape);
    EXPECT_EQ(sphere->anchorX, -1);
}

TEST_F(BubbleSphereViewTest, F3WritesOnePointFileIntoTheUsersTemporaryFolder)
{
    const QByteArray keptTemp = qgetenv("TEMP");
    qputenv("TEMP", QByteArray::fromStdString(folder.path("")));
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    BubbleSphereView* sphere = view->sphereView;
    const std::string name = BubbleSphereView::pointFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.rfind(folder.path(""), 0), 0u) << name;
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(sphere->glWidget, &f3);
    EXPECT_TRUE(writePointFile);
    drawGLPoints = 1;
    paint(view);
    EXPECT_FALSE(writePointFile);
    QFile file(QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> first = file.readLine().trimmed().split(',');
    ASSERT_EQ(first.size(), 4);
    const double x = first[0].toDouble(), y = first[1].toDouble(), z = first[2].toDouble();
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 5.0, 0.01);
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    if (keptTemp.isNull())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", keptTemp);
}

TEST_F(BubbleSphereViewTest, PixelReadoutsGoToTheMeasurementLog)
{
    ModellerBubbleView* view = open();
    struct Case {
        const char* what;
        bool world;
        bool restart;
        const char* expected;
        bool distance;
    };
    const Case cases[] = {
        { "first local pick", false, true, "Local Position: [", false },
        { "second local pick", false, false, "Local Pos'n: [", true },
        { "first world pick after a restart", true, true, "World Position: [", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.restart)
            c.world ? view->startWorldPickReadout() : view->startPickReadout();
        log.clear();
        view->pixelPicked(Vector3i(100, 150, 0));
        const std::string text = log.toPlainText().toStdString();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_NE(text.find("Image Coords: [100, 150]"), std::string::npos) << text;
        EXPECT_NE(text.find("Range: " + formatLengthString(5.0, true)), std::string::npos) << text;
        // The position with its unit after its brackets, as the 3D view's.
        EXPECT_NE(text.find(withLengthUnit("]") + ". Range: "), std::string::npos) << text;
        // The distance with its unit, as every length of a readout.
        EXPECT_EQ(text.find("Dist. from previous pos'n: " + formatLengthString(0.0, true) + ".") != std::string::npos,
            c.distance)
            << text;
    }
    // A pixel without a scan point: the short form.
    log.clear();
    view->pixelPicked(Vector3i(5000, 5000, 0));
    const std::string shortForm = log.toPlainText().toStdString();
    EXPECT_EQ(shortForm.find("Range: "), 0u) << shortForm;
    EXPECT_EQ(shortForm.find("Position"), std::string::npos) << shortForm;
}

TEST_F(BubbleSphereViewTest, ADoubleClickTurnsThe3DViewTowardsThePoint)
{
    ModellerBubbleView* view = open();
    view->startPickReadout();
    const Vector3i pixel = view->viewToImagePixel(Vector3i(160, 120, 0));
    Vector3f point;
    ASSERT_TRUE(scan.getPoint(pixel.x, pixel.y, point));
    const QPointF at(160, 120);
    QMouseEvent click(
        QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &click);
    const Vector3d dir = unit(Vector3d(point));
    EXPECT_NEAR(dot(model->getViewDirection(), dir), 1.0, 1e-6);
    const Vector3d eye = model->OglClass::getGlobalEyePosn();
    EXPECT_NEAR(length(eye - (-4.0 * dir)), 0.0, 1e-6);
    // A target straight above the scanner still gives a camera.
    view->flyToPoint(Vector3f(0, 0, 3));
    EXPECT_NEAR(dot(model->getViewDirection(), Vector3d(0, 0, 1)), 1.0, 1e-6);
    EXPECT_TRUE(std::isfinite(model->getEyeAxis(0).x));
}

TEST_F(BubbleSphereViewTest, TheFlatViewsTargetsAreDrawnIntoTheSphereView)
{
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    paint(view);
    // A target at the centre pixel and one whose cross would touch the edge.
    const int column = view->centreColumn, row = view->centreRow;
    Target centre;
    centre.name = "T1";
    centre.pixelX = static_cast<float>(column);
    centre.pixelY = static_cast<float>(row);
    scan.targets.insert(centre);
    view->targetsShown = true;
    const QImage picture = paint(view);
    scan.targets.clear();
    int x = -1, y = -1;
    ASSERT_TRUE(view->markerPosition(column, row, true, &x, &y));
    auto isRed = [&](int px, int py) {
        const QColor c = picture.pixelColor(px, py);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    // The two arms of the cross, 10 pixels each way (a line may land on
    // either pixel beside its position).
    auto nearRed = [&](int px, int py) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (isRed(px + dx, py + dy))
                    return true;
        return false;
    };
    int arms = 0;
    for (int d : { -8, -5, 5, 8 })
        arms += (nearRed(x + d, y) ? 1 : 0) + (nearRed(x, y + d) ? 1 : 0);
    EXPECT_EQ(arms, 8);
    EXPECT_FALSE(nearRed(x + 8, y + 8));
}

TEST_F(BubbleSphereViewTest, RubberBandsCombineByExclusiveOr)
{
    ModellerBubbleView* view = open();
    view->switchToSphereView(false);
    BubbleSphereView* sphere = view->sphereView;
    sphere->anchorX = 10;
    sphere->anchorY = 10;
    // Without picked points a line from the anchor draws nothing.
    sphere->drawRubberLine(-1, 0, 50, 50);
    EXPECT_EQ(sphere->xorFigureCount(), 0u);
    EXPECT_FALSE(sphere->xorLinesDrawn);

    sphere->addPickPoint(Vector3d(20, 20, 0));
    sphere->addPickPoint(Vector3d(100, 20, 0));
    sphere->addPickPoint(Vector3d(100, 100, 0));
    sphere->drawRubberLine(-1, 0, 50, 50);
    EXPECT_EQ(sphere->xorFigureCount(), 1u);
    sphere->drawRubberLine(50, 50, 60, 60);
    EXPECT_EQ(sphere->xorFigureCount(), 1u);
    // A redraw starts a new frame without them.
    sphere->redraw(true);
    EXPECT_EQ(sphere->xorFigureCount(), 0u);

    // Two corner drawings at the same place leave the legs drawn once.
    sphere->glWidget->previousMouseX = 70;
    sphere->glWidget->previousMouseY = 40;
    sphere->xorLinesDrawn = false;
    sphere->drawRubberCorner(70, 40);
    sphere->drawRubberCorner(70, 40);
    EXPECT_EQ(sphere->xorFigureCount(), 2u);
    EXPECT_TRUE(sphere->xorLinesDrawn);

    // The pick polyline of three points is two blue segments, 1 to 2 and
    // 2 to 3, and no closing one.
    sphere->redraw(true);
    const QImage picture = paint(view);
    auto isBlue = [&](int px, int py) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = picture.pixelColor(px + dx, py + dy);
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(isBlue(60, 20));
    EXPECT_TRUE(isBlue(100, 60));
    EXPECT_FALSE(isBlue(60, 60));
    sphere->clearPickPoints();
    EXPECT_TRUE(sphere->lassoPoints.empty());
}

TEST(BubbleBendArc, TheArcIsAcceptedOnlyWithItsTangentsOnTheLegs)
{
    const Vector3d first(0, 0, 0), corner(100, 0, 0), last(100, 100, 0);
    struct Case {
        Vector3d cursor;
        bool accepted;
    };
    // The bisector runs from the corner into the bend; a cursor near the
    // corner gives a small arc, one far out puts its tangents past the legs.
    const Case cases[] = {
        { Vector3d(90, 10, 0), true },
        { Vector3d(60, 40, 0), true },
        { Vector3d(-20, 120, 0), false },
    };
    for (const Case& c : cases) {
        Vector3d centre, t1, t2;
        EXPECT_EQ(computeBendArc(c.cursor, first, corner, last, true, &centre, &t1, &t2), c.accepted)
            << c.cursor.x << "," << c.cursor.y;
        if (!c.accepted)
            continue;
        // The centre lies on the bisector and the arc touches both legs at
        // the same distance from it.
        EXPECT_NEAR(centre.x - corner.x, -(centre.y - corner.y), 1e-9);
        EXPECT_NEAR(t1.y, 0.0, 1e-9);
        EXPECT_NEAR(t2.x, 100.0, 1e-9);
        EXPECT_NEAR(length(t1 - centre), length(t2 - centre), 1e-9);
        const std::vector<QPointF> arc = bendArcPoints(centre, t1, t2);
        EXPECT_GE(arc.size(), 10u); // a quarter turn in steps of at most 10 degrees
        EXPECT_NEAR(arc.front().x(), t1.x, 1e-9);
        EXPECT_NEAR(arc.back().y(), t2.y, 1e-9);
    }
}
