// Drawing the model through the scene tree on Mesa: pipes, points, cones
// and meshes appear where the projection of their node's pose puts them,
// hidden and erased objects draw nothing, display lists are compiled as the
// objects ask, and picks draw the bare surface.
#include "model/SceneFixture.h"

#include "math/MatFunctions.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "support/OffscreenGl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The view's display lists come from the current context.
class GlViewHooks : public FakeViewHooks {
public:
    int newDisplayListId() override { return int(glGenLists(1)); }
    bool getPointMarkerLists(int& first, int& second) override
    {
        const bool created = markers == 0;
        if (created)
            markers = int(glGenLists(2));
        first = markers;
        second = markers + 1;
        return created;
    }
    void releaseDisplayList(int list) override
    {
        released.push_back(list);
        glDeleteLists(GLuint(list), 1);
    }
    bool isHighlightPass() override { return highlightPass; }
    int markers = 0;
    bool highlightPass = false;
    std::vector<int> released;
};

constexpr int frameSize = 240;
// The orthographic box shows x and y from -6 to 6: 20 pixels to one unit.
constexpr double halfWidth = 6.0;

// The site is turned a quarter about z and moved by (1, 0, 0).
const Vector3d siteRotation(0, 0, M_PI / 2);
const Vector3d siteTranslation(1, 0, 0);

class ModelDrawingGlTest : public OffscreenGlTest {
protected:
    ModelDrawingGlTest()
        : OffscreenGlTest(frameSize)
    {
    }
    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        if (HasFatalFailure())
            return;
        setSceneViewLayer(&hooks);
        setModelWindowHooks(&windows);
        setBrowserEntryHooks(&windows);
        scene = makeMultiModelScene();
        site = scene->addViewpoint("site1");
        site->setRT(
            siteRotation.x, siteRotation.y, siteRotation.z, siteTranslation.x, siteTranslation.y, siteTranslation.z);
        site->rebuildMatrices();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-halfWidth, halfWidth, -halfWidth, halfWidth, -20, 20);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override
    {
        scene.reset();
        setSceneViewLayer(nullptr);
        setModelWindowHooks(nullptr);
        setBrowserEntryHooks(nullptr);
        OffscreenGlTest::TearDown();
    }
    template <class T> T* addTo(RotVkNode* node, T* e)
    {
        node->addObject(e);
        node->getObjectList().addTail(e);
        return e;
    }
    void drawScene()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        scene->world->drawNode(0);
        glFinish();
    }
    // The colour at the window position of a world point.
    std::array<int, 4> colourAt(const Vector3d& world)
    {
        double model[16];
        double projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        double x = 0, y = 0, z = 0;
        gluProject(world.x, world.y, world.z, model, projection, viewport, &x, &y, &z);
        return rgbaAt(int(std::floor(x)), int(std::floor(y)));
    }
    static bool isGreen(const std::array<int, 4>& c) { return c[1] > 90 && c[0] < 20 && c[2] < 20; }
    static bool isRed(const std::array<int, 4>& c) { return c[0] > 90 && c[1] < 20 && c[2] < 20; }
    static bool isGrey(const std::array<int, 4>& c)
    {
        return c[0] > 20 && std::abs(c[0] - c[1]) < 8 && std::abs(c[1] - c[2]) < 8;
    }
    static bool isBlack(const std::array<int, 4>& c) { return c[0] == 0 && c[1] == 0 && c[2] == 0; }
    // A point of the site in world coordinates.
    static Vector3d inWorld(const Vector3d& p) { return poseApply(siteRotation, siteTranslation, p); }

    // A square mesh of two faces from (x0, y0) to (x0 + 1, y0 + 1) at z = 0.
    std::string squareMeshFile(double x0, double y0)
    {
        const QString path = QDir(files.path()).filePath(QString("square%1.smf").arg(meshFiles++));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return std::string();
        f.write(QString("v %1 %2 0\nv %3 %2 0\nv %3 %4 0\nv %1 %4 0\nf 1 2 3\nf 1 3 4\n")
                    .arg(x0)
                    .arg(y0)
                    .arg(x0 + 1)
                    .arg(y0 + 1)
                    .toUtf8());
        return path.toStdString();
    }
    void savePicture(const char* name)
    {
        const QByteArray dir = qgetenv("ORV_TEST_PICTURES");
        if (!dir.isEmpty())
            fbo->toImage().save(QDir(QString::fromUtf8(dir)).filePath(name));
    }

    GlViewHooks hooks;
    FakeWindowHooks windows;
    std::unique_ptr<Scene> scene;
    RotVkNode* site = nullptr;
    QTemporaryDir files;
    int meshFiles = 0;
};
} // namespace

TEST_F(ModelDrawingGlTest, ObjectsAppearWhereTheirNodesPoseProjectsThem)
{
    // In the site's frame: a pipe along x, a point, a cone along x and a
    // square mesh; the quarter turn puts them along y in the world.
    addTo(site, new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3));
    addTo(site, new PointObject(Vector3d(1.5, 3, 0)));
    addTo(site, new ConeObject(Vector3d(0, -3, 0), Vector3d(3, -3, 0), 0.1, 0.6));
    auto* mesh = addTo(site, new MeshObject());
    ASSERT_TRUE(mesh->load(squareMeshFile(-3, -0.5)));
    drawScene();
    savePicture("model-objects.png");

    EXPECT_TRUE(isGreen(colourAt(inWorld(Vector3d(1.5, 0, 0)))));
    EXPECT_TRUE(isGreen(colourAt(inWorld(Vector3d(1.5, 3, 0)))));
    EXPECT_TRUE(isRed(colourAt(inWorld(Vector3d(2.5, -3, 0)))));
    EXPECT_TRUE(isGrey(colourAt(inWorld(Vector3d(-2.3, 0.2, 0)))));
    // Where the objects would be without the pose there is nothing.
    EXPECT_TRUE(isBlack(colourAt(Vector3d(2.0, 0, 0))));
    EXPECT_TRUE(isBlack(colourAt(Vector3d(2.5, -3, 0))));
    EXPECT_TRUE(isBlack(colourAt(Vector3d(-2.3, 0.2, 0))));
    EXPECT_EQ(hooks.markers > 0, true);
}

TEST_F(ModelDrawingGlTest, DeletedObjectsGiveBackTheirOwnListsButNotTheSharedMarker)
{
    auto* pipe = addTo(site, new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3));
    auto* cone = addTo(site, new ConeObject(Vector3d(0, -3, 0), Vector3d(3, -3, 0), 0.1, 0.6));
    auto* point = addTo(site, new PointObject(Vector3d(1.5, 3, 0)));
    const int pointName = point->getDisplayList();
    drawScene();
    const std::vector<int> own = { pipe->getDisplayList(), cone->getDisplayList(), pointName };
    for (int list : own)
        ASSERT_GT(list, 0);
    ASSERT_EQ(point->getDisplayList(), hooks.markers);
    ASSERT_TRUE(glIsList(GLuint(hooks.markers)));

    delete pipe;
    delete cone;
    delete point;
    std::vector<int> released = hooks.released;
    std::sort(released.begin(), released.end());
    std::vector<int> expected = own;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(released, expected);
    EXPECT_FALSE(glIsList(GLuint(own[0])));
    EXPECT_FALSE(glIsList(GLuint(own[1])));
    // The other points of the view still draw the marker.
    EXPECT_TRUE(glIsList(GLuint(hooks.markers)));
}

TEST_F(ModelDrawingGlTest, ObjectsInAMovedGroupDrawInTheGroupsFrame)
{
    auto* group = addTo(site, new GenericGroupObjectL(site, nullptr));
    double m[16];
    matIdentity(4, 4, m);
    m[13] = 2.0; // the group moves its objects by (0, 2, 0)
    group->setLocalTransform(m);
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3, site, group);
    group->getChildList().addTail(pipe);
    site->addObject(pipe);
    drawScene();
    EXPECT_TRUE(isGreen(colourAt(inWorld(Vector3d(1.5, 2, 0)))));
    EXPECT_TRUE(isBlack(colourAt(inWorld(Vector3d(1.5, 0, 0)))));
}

TEST_F(ModelDrawingGlTest, HiddenAndErasedObjectsDrawNothing)
{
    auto* pipe = addTo(site, new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3));
    auto* point = addTo(site, new PointObject(Vector3d(1.5, 3, 0)));
    auto* mesh = addTo(site, new MeshObject());
    ASSERT_TRUE(mesh->load(squareMeshFile(-3, -0.5)));
    drawScene();
    ASSERT_GT(litPixels(), 0);

    pipe->hideObject();
    point->setErased(1);
    mesh->hideObject();
    drawScene();
    EXPECT_EQ(litPixels(), 0);

    // The mesh's own drawing skips it as well, while hidden or erased.
    mesh->showObject();
    mesh->setErased(1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(mesh->draw3D(), 1);
    EXPECT_EQ(litPixels(), 0);
    mesh->setErased(0);
    EXPECT_EQ(mesh->draw3D(), 1);
    EXPECT_GT(litPixels(), 0);

    // A hidden viewpoint draws none of its objects.
    pipe->showObject();
    point->setErased(0);
    site->setVisibility(false);
    drawScene();
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(ModelDrawingGlTest, TheBubbleViewFilterSkipsUnmarkedObjects)
{
    auto* marked = addTo(site, new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3));
    addTo(site, new PipeObject(Vector3d(0, 3, 0), Vector3d(3, 3, 0), 0.3));
    marked->setStateFlags(4);
    bubbleDrawMask = 4;
    drawScene();
    bubbleDrawMask = 0;
    EXPECT_TRUE(isGreen(colourAt(inWorld(Vector3d(1.5, 0, 0)))));
    EXPECT_TRUE(isBlack(colourAt(inWorld(Vector3d(1.5, 3, 0)))));
}

TEST_F(ModelDrawingGlTest, DrawingAnObjectItself)
{
    auto* pipe = addTo(site, new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3));
    ASSERT_TRUE(pipe->compileDisplayList(12));
    // Directly, in the node's frame: no pose here.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pipe->draw3D(), 1);
    EXPECT_TRUE(isGreen(colourAt(Vector3d(1.5, 0, 0))));

    // A highlight pass skips an object that is not highlighted but answers 1.
    hooks.highlightPass = true;
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pipe->draw3D(), 1);
    EXPECT_EQ(litPixels(), 0);
    pipe->setHiLite(true);
    EXPECT_EQ(pipe->draw3D(), 1);
    EXPECT_GT(litPixels(), 0);
    hooks.highlightPass = false;

    pipe->hideObject();
    EXPECT_EQ(pipe->draw3D(), 0);

    // A pick draws the bare surface in the caller's colour.
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(10, 20, 30);
    pipe->drawDisplayList(0);
    const std::array<int, 4> c = colourAt(Vector3d(1.5, 0, 0));
    EXPECT_EQ(c[0], 10);
    EXPECT_EQ(c[1], 20);
    EXPECT_EQ(c[2], 30);
}

TEST_F(ModelDrawingGlTest, ObjectsAreDrawnInTheirOwnColour)
{
    auto* pipe = addTo(site, new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3));
    auto* cone = addTo(site, new ConeObject(Vector3d(0, -3, 0), Vector3d(3, -3, 0), 0.1, 0.6));
    const Vector3d onPipe = inWorld(Vector3d(1.5, 0, 0));
    const Vector3d onCone = inWorld(Vector3d(2.5, -3, 0));
    // Facets are shaded between 0.5 and 0.8 of the colour: the pixel is the
    // colour scaled, its channels in the colour's proportions.
    const auto drawnIn = [](const std::array<int, 4>& c, const Vector3d& colour) {
        const double scale = c[0] + c[1] + c[2];
        const double sum = colour.x + colour.y + colour.z;
        return scale > 90 && std::abs(c[0] / scale - colour.x / sum) < 0.06
            && std::abs(c[1] / scale - colour.y / sum) < 0.06 && std::abs(c[2] / scale - colour.z / sum) < 0.06;
    };
    const struct {
        const char* what;
        Vector3d pipeColour;
        Vector3d coneColour;
        Vector3d pipeShown;
        Vector3d coneShown;
    } cases[] = {
        // Every new object carries the entity's grey, and a model file keeps
        // it: such a pipe is still green, a cone red.
        { "no colour of their own", Vector3d(0.5, 0.5, 0.5), Vector3d(0.5, 0.5, 0.5), Vector3d(0, 1, 0),
            Vector3d(1, 0, 0) },
        { "coloured", Vector3d(1, 1, 0), Vector3d(0, 0.4, 1), Vector3d(1, 1, 0), Vector3d(0, 0.4, 1) },
        { "given another colour after drawing", Vector3d(0.8, 0, 0.8), Vector3d(1, 0.5, 0), Vector3d(0.8, 0, 0.8),
            Vector3d(1, 0.5, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pipe->setColourTree(c.pipeColour);
        cone->setColourTree(c.coneColour);
        drawScene();
        savePicture("model-colours.png");
        EXPECT_TRUE(drawnIn(colourAt(onPipe), c.pipeShown));
        EXPECT_TRUE(drawnIn(colourAt(onCone), c.coneShown));
        EXPECT_NEAR(length(pipe->drawnColour() - c.pipeShown), 0.0, 1e-6);
    }
}

TEST_F(ModelDrawingGlTest, ListsAreCompiledWhenDirty)
{
    auto* pipe = addTo(site, new PipeObject(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.3));
    const int list = pipe->getDisplayList();
    ASSERT_GT(list, 0);
    drawScene(); // compiled by the node drawing with its own count
    EXPECT_EQ(pipe->getFacetCount(), 20);
    EXPECT_EQ(pipe->getDrawnDisplayList(), list);
    EXPECT_EQ(pipe->isDisplayListDirty(), 0);
    EXPECT_TRUE(isGreen(colourAt(inWorld(Vector3d(1.5, 0, 0)))));
    // A clean list keeps its facets; a dirty one takes the new count.
    pipe->compileDisplayList(6);
    EXPECT_EQ(pipe->getFacetCount(), 20);
    pipe->setRadius(0.5);
    pipe->compileDisplayList(6);
    EXPECT_EQ(pipe->getFacetCount(), 6);
    EXPECT_EQ(pipe->getDisplayList(), list);

    // The cone keeps its first count and its list name.
    auto* cone = addTo(site, new ConeObject(Vector3d(0, -3, 0), Vector3d(3, -3, 0), 0.1, 0.6));
    const int coneList = cone->getDisplayList();
    ASSERT_TRUE(cone->compileDisplayList(16));
    ASSERT_TRUE(cone->compileDisplayList(8));
    EXPECT_EQ(cone->getFacetCount(), 16);
    EXPECT_EQ(cone->getDisplayList(), coneList);
    EXPECT_EQ(cone->getDrawnDisplayList(), coneList);

    // Points share the view's marker list.
    auto* a = addTo(site, new PointObject(Vector3d(0, 2, 0)));
    auto* b = addTo(site, new PointObject(Vector3d(0, 4, 0)));
    drawScene();
    EXPECT_EQ(a->getDisplayList(), hooks.markers);
    EXPECT_EQ(b->getMarkerList(), hooks.markers);

    // A mesh object without a mesh compiles nothing and stays dirty.
    auto* empty = addTo(site, new MeshObject());
    EXPECT_FALSE(empty->compileDisplayList(20));
    EXPECT_EQ(empty->isDisplayListDirty(), 1);
    drawScene();
}

TEST_F(ModelDrawingGlTest, UndoKeepsInStepWithACompiledCone)
{
    ModelUndoHistory& history = scene->world->getUndoHistory();
    auto* cone = addTo(site, new ConeObject(Vector3d(0, -3, 0), Vector3d(3, -3, 0), 0.1, 0.6));
    history.beginStep();
    history.recordChange(cone, 1); // made by an operation, not drawn yet
    drawScene();
    EXPECT_TRUE(isRed(colourAt(inWorld(Vector3d(2.5, -3, 0)))));
    history.undoLastStep();
    EXPECT_EQ(cone->isErased(), 1);
    drawScene();
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(ModelDrawingGlTest, TheCameraNodeIsToldWhereTheEyeIs)
{
    scene->view.activeNode = site;
    site->setDynamicPlacement(0);
    drawScene();
    EXPECT_EQ(scene->view.nodeCameraUpdates, 1);
    // The eye at (0, 0, 10) of the world, in the turned and moved site.
    const Vector3d eye(0, 0, 10);
    const Vector3d expected = rotate(Vector3d(0, 0, -M_PI / 2), eye - siteTranslation);
    expectNear(scene->view.nodeEye, expected, 1e-9);
    EXPECT_EQ(scene->view.nodeOrientation[0], 1.0);
    EXPECT_EQ(scene->view.nodeOrientation[4], 1.0);
}

namespace {

// What the process holds now, in bytes; -1 when the system does not say.
long long residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

} // namespace

// A pipe's ends are drawn whole with its facets, in the pipe's colour, and
// its display list costs the driver little: every primitive it held apart
// from the facets (each end, given its colour between primitives) took a
// store of its own. Here on Mesa 2000 pipes took 74 MB that way, 18 MB now.
TEST_F(ModelDrawingGlTest, APipesEndsAreDrawnWithItsFacetsAtLittleCost)
{
    // Seen end on: the end towards the eye is a disc of the pipe's colour.
    auto* pipe = addTo(site, new PipeObject(Vector3d(0, 0, -1), Vector3d(0, 0, 1), 1.0));
    pipe->setColourTree(Vector3d(1, 1, 0));
    drawScene();
    savePicture("pipe-end.png");
    for (const Vector3d& p : { Vector3d(0, 0, 1), Vector3d(0.9, 0, 1), Vector3d(0, -0.9, 1), Vector3d(-0.6, 0.6, 1) }) {
        const std::array<int, 4> c = colourAt(inWorld(p));
        EXPECT_GT(c[0], 200) << p;
        EXPECT_GT(c[1], 200) << p;
        EXPECT_LT(c[2], 20) << p;
    }
    EXPECT_TRUE(isBlack(colourAt(inWorld(Vector3d(1.2, 0, 1)))));

    for (int i = 0; i < 2000; ++i)
        addTo(site, new PipeObject(Vector3d(i % 10, 0, 0), Vector3d(i % 10, 1, 0), 0.1));
    const long long before = residentBytes();
    drawScene();
    const long long after = residentBytes();
    if (before > 0 && after > 0) {
        EXPECT_LT(after - before, 32LL << 20);
    }
}
