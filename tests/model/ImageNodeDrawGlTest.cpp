// A scan node's drawing: the cross of its scan position and its scan's
// points under the node poses.
#include "model/SceneFixture.h"

#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"
#include "support/OffscreenGl.h"

#include <QDir>
#include <QFile>

namespace {

// The tests steer drawing through the two public fields, which the overrides hand out unchanged at
// each call.
class DrawingViewHooks : public FakeViewHooks {
public:
    ScanDrawSettings getScanDrawSettings() override { return settings; }
    bool bubbleRendersModel() override { return bubbleRenders; }
    ScanDrawSettings settings;
    bool bubbleRenders = false;
};

// 64 x 64 pixels over [-2, 2] x [-2, 2]: 16 pixels per model unit.
class ImageNodeDrawGlTest : public OffscreenGlTest {
protected:
    ImageNodeDrawGlTest()
        : OffscreenGlTest(64)
    {
    }

    void SetUp() override
    {
        // The base set-up comes first because the GL calls below need its context.
        OffscreenGlTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glOrtho(-2.0, 2.0, -2.0, 2.0, -10.0, 10.0);
        // The projection is done, so later matrix calls, such as those for node poses, must go to
        // the model view matrix.
        glMatrixMode(GL_MODELVIEW);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Installed before the scene is made, so that everything created in it finds these hooks.
        setSceneViewLayer(&hooks);
        scene = makeMultiModelScene();
        viewpoint = scene->addViewpoint("site");
        node = new ImageNode(asView(scene->view), viewpoint, "ImageNode");
    }

    void TearDown() override
    {
        // The scene goes first, while the hooks and the GL context its nodes may use still exist.
        scene.reset();
        setSceneViewLayer(nullptr);
        OffscreenGlTest::TearDown();
    }

    // The window pixel of a model point.
    std::array<int, 4> colourAt(double x, double y) { return rgbaAt(int((x + 2.0) * 16.0), int((y + 2.0) * 16.0)); }

    DrawingViewHooks hooks;
    std::unique_ptr<Scene> scene;
    RotVkNode* viewpoint = nullptr;
    ImageNode* node = nullptr;
};

const std::array<int, 4> red { 255, 0, 0, 255 };
const std::array<int, 4> green { 0, 255, 0, 255 };
const std::array<int, 4> black { 0, 0, 0, 255 };

} // namespace

TEST_F(ImageNodeDrawGlTest, TheScanPositionCrossSpansOneModelUnit)
{
    // The scan position on pixel centres: (40.5, 36.5).
    const double x = 0.53125;
    const double y = 0.28125;
    viewpoint->setRT(0.0, 0.0, 0.0, x, y, 0.0);
    viewpoint->rebuildMatrices();
    scene->world->drawScanPosition(0);

    // Each arm is half a unit or 8 pixels long. A probe at 0.45 is 7.2 pixels from the centre and
    // hits it; one at 0.6 is 9.6 pixels away and misses. Red lies along x, green along y.
    EXPECT_EQ(colourAt(x - 0.45, y), red);
    EXPECT_EQ(colourAt(x + 0.45, y), red);
    EXPECT_EQ(colourAt(x - 0.6, y), black);
    EXPECT_EQ(colourAt(x + 0.6, y), black);
    EXPECT_EQ(colourAt(x, y - 0.45), green);
    EXPECT_EQ(colourAt(x, y + 0.45), green);
    EXPECT_EQ(colourAt(x, y - 0.6), black);
    EXPECT_EQ(colourAt(x, y + 0.6), black);

    // A hidden node draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    node->setVisibility(false);
    scene->world->drawScanPosition(0);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(ImageNodeDrawGlTest, ScanPointsAreDrawnUnderTheNodePoseUnlessFiltered)
{
    TempHome home;
    gv = new GlobalVariables;
    gv->loadOptions();
    const std::string folder = home.file("scans");
    QDir().mkpath(QString::fromStdString(folder + "/pts"));
    gv->addSearchPath(folder);
    // Cached lookups from before the new search path could hide the file, so they are dropped
    // here, and again at the end when the folder goes away.
    clearFileLocatorCaches();
    {
        QFile file(QString::fromStdString(folder + "/pts/cloud.asc"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A single point at the scan's origin, so the node's pose alone decides where it appears.
        file.write("0 0 0\n");
    }
    node->setName("pts\\cloud.asc");
    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());
    node->setRT(0.0, 0.0, 0.0, -1.0, 1.0, 0.0);
    node->rebuildMatrices();
    hooks.settings.drawScanPoints = true;
    hooks.settings.hasFixedColour = true;
    hooks.settings.fixedColour = { 255, 255, 255 };
    hooks.settings.pointSize = 3.0f;

    scene->world->drawNode(0);
    // The pose puts the point at (-1, 1), which is pixel (16, 48).
    EXPECT_NE(colourAt(-1.0, 1.0), black);
    EXPECT_EQ(litPixels(), 9) << "one point of 3 x 3 pixels";

    // While a bubble view draws the model (with a filter of object kinds, or
    // a sphere view drawing the model over its panorama), scans are left out.
    glClear(GL_COLOR_BUFFER_BIT);
    drawObjectFilter = 1;
    scene->world->drawNode(0);
    // This is a global, so it is put back at once; otherwise the next drawing would be filtered
    // too and the bubble case would prove nothing.
    drawObjectFilter = 0;
    EXPECT_EQ(litPixels(), 0);
    glClear(GL_COLOR_BUFFER_BIT);
    hooks.bubbleRenders = true;
    scene->world->drawNode(0);
    hooks.bubbleRenders = false;
    EXPECT_EQ(litPixels(), 0);

    // The nodes must go before the options they may read. The second reset in TearDown then finds
    // an empty pointer and does nothing.
    scene.reset();
    delete gv;
    gv = nullptr;
    clearFileLocatorCaches();
}
