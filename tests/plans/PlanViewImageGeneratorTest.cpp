// The plan-view image generator over small in-memory scans: where points
// land in the PNG and the depth file, which point a pixel keeps, the slab,
// the pixel grid, the filling of holes, "Add to existing", the refusals and
// the files left alone, and the placement log.
#include "math/MatFunctions.h"
#include "math/Plane.h"
#include "plans/PlanViewHost.h"
#include "plans/PlanViewImageGenerator.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct PlanViewTestPoint {
    Vector3f p;
    uint16_t intensity;
};

class PlanViewTestHost : public PlanViewHost {
public:
    bool hasCurrentView() override { return true; }
    bool pickPlane(PlanViewParameters&) override { return false; }
    void redrawHighlight() override { }
    std::vector<PlanViewScanSlot> visibleScans() override { return {}; }
    bool openPictureDocument(const std::string& name) override
    {
        opened.push_back(name);
        return true;
    }
    std::vector<std::string> opened;
};

std::vector<std::string> planViewTestMessages;
int planViewTestAnswer = 1;
int planViewTestMessage(const char* text, int)
{
    planViewTestMessages.push_back(text);
    return planViewTestAnswer;
}

class PlanViewGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        previousHost = setPlanViewHost(&host);
        previousMessage = setPlanViewMessageHook(planViewTestMessage);
        planViewTestMessages.clear();
        planViewTestAnswer = 1;
    }
    void TearDown() override
    {
        setPlanViewHost(previousHost);
        setPlanViewMessageHook(previousMessage);
        QDir::setCurrent(previousFolder);
    }

    std::string file(const char* name) const { return (dir.path() + "/" + name).toStdString(); }

    // A floor (normal up, through z = 0) of 1 m by 0.5 m at 1 cm pixels:
    // 100 x 50 pixels.
    PlanViewParameters floorRequest(const char* name = "floor.png") const
    {
        PlanViewParameters r;
        r.planeNormal = Vector3f(0, 0, 1);
        r.planeDistance = 0;
        r.pixelDimension = 0.01f;
        r.imageName = file(name);
        for (const Vector3d& corner : { Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 0.5, 0), Vector3d(0, 0.5, 0) })
            r.outline.emplace_back(corner, 0);
        return r;
    }

    // A scan of the points (one column each) in the world frame.
    std::unique_ptr<CloudTestScan> scanOf(const std::vector<PlanViewTestPoint>& points, int low = 0,
                                          int high = 1000) const
    {
        auto scan = std::make_unique<CloudTestScan>(int(points.size()), 1);
        scan->setPoints([&](int c, int) { return points[std::size_t(c)].p; });
        scan->setIntensities([&](int c, int) { return points[std::size_t(c)].intensity; });
        scan->intensityLow = low;
        scan->intensityHigh = high;
        return scan;
    }

    // prepare, one window over the whole scan, generate.
    int run(PlanViewImageGenerator& generator, ScanImage* scan)
    {
        if (!generator.prepare())
            return -1;
        if (scan) {
            auto window = std::make_unique<PlanViewScanWindow>();
            window->image = scan;
            matIdentity(4, 4, window->scanToWorld);
            matIdentity(4, 4, window->worldToScan);
            window->endColumn = 9999;
            window->endRow = scan->getHeight();
            generator.windows.push_back(std::move(window));
        }
        return generator.generate();
    }

    // The floor image of one point written, as a first run leaves it: the
    // bytes of its picture and depth file.
    std::pair<QByteArray, QByteArray> writeFloorOfOnePoint()
    {
        const auto scan = scanOf({ { Vector3f(0.105f, 0.105f, 0), 1000 } });
        PlanViewImageGenerator generator(floorRequest());
        EXPECT_EQ(1, run(generator, scan.get()));
        return { bytesOf(file("floor.png")), bytesOf(file("floor.zBuffer")) };
    }

    static QByteArray bytesOf(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static float depthAt(const QByteArray& bytes, int offset)
    {
        return qFromLittleEndian<float>(bytes.constData() + offset);
    }

    QTemporaryDir dir;
    QString previousFolder;
    PlanViewTestHost host;
    PlanViewHost* previousHost = nullptr;
    PlanViewMessageFunction previousMessage = nullptr;
};

} // namespace

TEST_F(PlanViewGenerator, FloorImageShowsWorldXRightAndYUpWithItsDepthFile)
{
    const PlanViewParameters request = floorRequest();
    // A bright point near the top-left of the floor and a dark one near its
    // bottom-right, each 0.25 m above the plane.
    const auto scan = scanOf({ { Vector3f(0.105f, 0.405f, 0.25f), 1000 }, { Vector3f(0.805f, 0.105f, 0.25f), 0 } });
    PlanViewImageGenerator generator(request);
    ASSERT_EQ(1, run(generator, scan.get()));
    EXPECT_EQ(100, generator.width);
    EXPECT_EQ(50, generator.height);

    const QImage png(QString::fromStdString(request.imageName));
    ASSERT_EQ(QSize(100, 50), png.size());
    // Depth row 40 is image row 50 - 1 - 40.
    EXPECT_EQ(qRgb(255, 255, 255) & 0xffffffu, png.pixel(10, 9) & 0xffffff);
    EXPECT_EQ(qRgb(0, 0, 0) & 0xffffffu, png.pixel(80, 39) & 0xffffff);
    EXPECT_TRUE(isPlanViewPixelEmpty(png.pixel(50, 25)));

    const QByteArray depth = bytesOf(file("floor.zBuffer"));
    ASSERT_EQ(20000, depth.size());
    EXPECT_FLOAT_EQ(-0.25f, depthAt(depth, 4 * (40 * 100 + 10)));
    EXPECT_FLOAT_EQ(-0.25f, depthAt(depth, 4 * (10 * 100 + 80)));
    // The image's top-left pixel is depth row 49, column 0: never reached.
    EXPECT_FLOAT_EQ(1000.0f, depthAt(depth, 4 * (49 * 100)));
    EXPECT_EQ(std::vector<std::string> { request.imageName }, host.opened);
}

TEST_F(PlanViewGenerator, NearerPointWinsAndTheSlabFacesAreOutside)
{
    PlanViewParameters request = floorRequest();
    request.depthForward = 1.0;
    request.depthBackward = 0.5;
    const float x = 0.305f, y = 0.205f;
    const auto scan = scanOf({
        { Vector3f(x, y, -0.25f), 100 },  // behind the plane: depth 0.25
        { Vector3f(x, y, 0.375f), 900 },  // in front: depth -0.375, nearer the viewer
        { Vector3f(x, y, 0.25f), 500 },   // between: loses to the one before
        { Vector3f(0.505f, y, 0.5f), 800 },  // on the face on the normal's side
        { Vector3f(0.605f, y, -1.0f), 800 }, // on the far face
        { Vector3f(0.705f, y, 0.125f), 300 }, // two at one depth: the first stays
        { Vector3f(0.705f, y, 0.125f), 700 },
    });
    PlanViewImageGenerator generator(request);
    ASSERT_EQ(1, run(generator, scan.get()));
    const QImage png(QString::fromStdString(request.imageName));
    const int row = 50 - 1 - 20;
    EXPECT_EQ(qRgb(229, 229, 229) & 0xffffffu, png.pixel(30, row) & 0xffffff);
    EXPECT_TRUE(isPlanViewPixelEmpty(png.pixel(50, row)));
    EXPECT_TRUE(isPlanViewPixelEmpty(png.pixel(60, row)));
    EXPECT_EQ(qRgb(76, 76, 76) & 0xffffffu, png.pixel(70, row) & 0xffffff);
    const QByteArray depth = bytesOf(file("floor.zBuffer"));
    EXPECT_FLOAT_EQ(-0.375f, depthAt(depth, 4 * (20 * 100 + 30)));
    EXPECT_FLOAT_EQ(1000.0f, depthAt(depth, 4 * (20 * 100 + 50)));
}

TEST_F(PlanViewGenerator, PixelsPerMetreAreTheTruncatedInverseOfTheSinglePrecisionSize)
{
    const struct {
        float pixel;
        int perMetre;
    } cases[] = { { 0.001f, 999 }, { 0.01f, 100 }, { 0.1f, 9 } };
    for (const auto& c : cases) {
        PlanViewParameters request = floorRequest();
        request.pixelDimension = c.pixel;
        PlanViewImageGenerator generator(request);
        ASSERT_EQ(1, generator.prepare()) << c.pixel;
        EXPECT_EQ(c.perMetre, generator.pixelsPerMetre) << c.pixel;
        EXPECT_EQ(c.perMetre, generator.width) << c.pixel;
        EXPECT_EQ(int(0.5f * float(c.perMetre)), generator.height) << c.pixel;
    }
}

TEST_F(PlanViewGenerator, WallUsesTheVerticalAsUpAndAFloorSeenFromBelowTheWorldY)
{
    // A wall facing -y: the viewer stands south of it, x runs right, z up.
    double frame[16];
    planViewFrame(Vector3f(0, -1, 0), frame);
    Vector3d f;
    matApplyAffine(frame, Vector3d(1, 0, 0), f);
    EXPECT_NEAR(1.0, f.y, 1e-12);
    matApplyAffine(frame, Vector3d(0, 0, 1), f);
    EXPECT_NEAR(1.0, f.z, 1e-12);
    // Near straight up or straight down the up reference is the world's y.
    for (const Vector3f n : { Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0.05f, 0, -0.99875f) }) {
        planViewFrame(n, frame);
        matApplyAffine(frame, Vector3d(0, 1, 0), f);
        EXPECT_NEAR(1.0, f.z, 1e-12) << n.z;
    }
}

TEST_F(PlanViewGenerator, FlatIntensityRangeGivesMidGrey)
{
    const PlanViewParameters request = floorRequest();
    const auto scan = scanOf({ { Vector3f(0.505f, 0.255f, 0), 400 } }, 400, 400);
    PlanViewImageGenerator generator(request);
    ASSERT_EQ(1, run(generator, scan.get()));
    EXPECT_EQ(qRgb(128, 128, 128) & 0xffffffu, generator.image->pixel(50, 50 - 1 - 25) & 0xffffff);
}

TEST_F(PlanViewGenerator, FillingTakesHolesOfUpToTheCountAndLeavesTheBorderAndDepths)
{
    PlanViewImageGenerator generator(floorRequest());
    generator.width = 6;
    generator.height = 5;
    const struct {
        int count;
        std::vector<QPoint> holes;
        std::vector<bool> filled;
    } cases[] = {
        { 1, { QPoint(2, 2) }, { true } },
        { 1, { QPoint(2, 2), QPoint(3, 2) }, { false, false } },
        { 2, { QPoint(2, 2), QPoint(3, 2) }, { true, true } },
        { 3, { QPoint(0, 2), QPoint(5, 4) }, { false, false } },
    };
    for (const auto& c : cases) {
        generator.image = std::make_unique<QImage>(6, 5, QImage::Format_RGB32);
        generator.image->fill(qRgb(90, 90, 90));
        for (const QPoint& h : c.holes)
            generator.image->setPixel(h, planViewEmptyPixel);
        generator.depthBuffer.assign(30, 1000.0f);
        generator.fillMissingPixels(c.count);
        for (std::size_t i = 0; i < c.holes.size(); ++i) {
            const QRgb p = generator.image->pixel(c.holes[i]);
            EXPECT_EQ(c.filled[i], !isPlanViewPixelEmpty(p)) << c.count << " hole " << i;
            if (c.filled[i]) {
                EXPECT_EQ(qRgb(90, 90, 90) & 0xffffffu, p & 0xffffff);
            }
        }
        EXPECT_EQ(std::vector<float>(30, 1000.0f), generator.depthBuffer);
    }
    // Nine allows a hole with every neighbour empty: nothing to average, so
    // it stays as it is.
    generator.image = std::make_unique<QImage>(6, 5, QImage::Format_RGB32);
    generator.image->fill(planViewEmptyPixel);
    generator.fillMissingPixels(9);
    EXPECT_TRUE(isPlanViewPixelEmpty(generator.image->pixel(2, 2)));
}

TEST_F(PlanViewGenerator, AddToExistingContinuesTheImageOrStartsBlankAtAnotherSize)
{
    const auto first = scanOf({ { Vector3f(0.105f, 0.105f, 0), 1000 } });
    const auto second = scanOf({ { Vector3f(0.705f, 0.305f, 0), 1000 } });
    {
        PlanViewImageGenerator generator(floorRequest("a.png"));
        ASSERT_EQ(1, run(generator, first.get()));
    }
    // From the files alone: the generator that made them is gone.
    PlanViewParameters more = floorRequest("b.png");
    more.addToExisting = true;
    more.existingName = file("a.png");
    // Kept, as the dialog keeps its generator between runs.
    PlanViewImageGenerator generator(more);
    ASSERT_EQ(1, run(generator, second.get()));
    QImage both(QString::fromStdString(file("b.png")));
    EXPECT_FALSE(isPlanViewPixelEmpty(both.pixel(10, 50 - 1 - 10)));
    EXPECT_FALSE(isPlanViewPixelEmpty(both.pixel(70, 50 - 1 - 30)));
    const QByteArray depth = bytesOf(file("b.zBuffer"));
    EXPECT_FLOAT_EQ(0.0f, depthAt(depth, 4 * (10 * 100 + 10)));

    // Another size: a blank image with only the new points.
    PlanViewParameters larger = more;
    larger.imageName = file("c.png");
    larger.outline.back().position = Vector3d(0, 1, 0);
    larger.outline.begin()->position = Vector3d(0, 0, 0);
    std::next(larger.outline.begin(), 2)->position = Vector3d(1, 1, 0);
    generator.parameters = larger;
    ASSERT_EQ(1, run(generator, second.get()));
    const QImage blank(QString::fromStdString(file("c.png")));
    ASSERT_EQ(QSize(100, 100), blank.size());
    EXPECT_TRUE(isPlanViewPixelEmpty(blank.pixel(10, 100 - 1 - 10)));
    EXPECT_FALSE(isPlanViewPixelEmpty(blank.pixel(70, 100 - 1 - 30)));
}

// The image a generator builds goes with it: a later generator asked to add
// to a file continues that file, never the picture another run left behind.
TEST_F(PlanViewGenerator, AddToExistingOfANewGeneratorContinuesTheNamedFile)
{
    const auto first = scanOf({ { Vector3f(0.105f, 0.105f, 0), 1000 } });
    const auto other = scanOf({ { Vector3f(0.705f, 0.305f, 0), 1000 } });
    const auto third = scanOf({ { Vector3f(0.405f, 0.205f, 0), 1000 } });
    {
        PlanViewImageGenerator generator(floorRequest("a.png"));
        ASSERT_EQ(1, run(generator, first.get()));
    }
    {
        PlanViewImageGenerator generator(floorRequest("other.png"));
        ASSERT_EQ(1, run(generator, other.get()));
    }
    PlanViewParameters more = floorRequest("b.png");
    more.addToExisting = true;
    more.existingName = file("a.png");
    PlanViewImageGenerator generator(more);
    ASSERT_EQ(1, run(generator, third.get()));
    const QImage both(QString::fromStdString(file("b.png")));
    EXPECT_FALSE(isPlanViewPixelEmpty(both.pixel(10, 50 - 1 - 10)));
    EXPECT_FALSE(isPlanViewPixelEmpty(both.pixel(40, 50 - 1 - 20)));
    EXPECT_TRUE(isPlanViewPixelEmpty(both.pixel(70, 50 - 1 - 30)));
}

TEST_F(PlanViewGenerator, RefusalsSayWhyAndLeaveTheFilesAsTheyWere)
{
    const auto scan = scanOf({ { Vector3f(0.105f, 0.105f, 0), 1000 } });
    const auto [png, depth] = writeFloorOfOnePoint();
    ASSERT_FALSE(png.isEmpty());

    // Overwriting declined.
    planViewTestAnswer = 0;
    {
        PlanViewImageGenerator generator(floorRequest());
        EXPECT_EQ(-1, run(generator, scan.get()));
    }
    EXPECT_EQ(std::vector<std::string> { "A file with this name already exists.\nDo you wish to overwrite it?" },
              planViewTestMessages);
    EXPECT_EQ(png, bytesOf(file("floor.png")));
    EXPECT_EQ(depth, bytesOf(file("floor.zBuffer")));
    EXPECT_EQ(QStringList({ "floor.png", "floor.zBuffer", "orthophotoData.log" }),
              QDir(dir.path()).entryList(QDir::Files, QDir::Name));

    // "Add to existing" without its files, and with a short depth file.
    planViewTestAnswer = 1;
    const struct {
        const char* existing;
        QByteArray depthBytes;
        const char* message;
    } cases[] = {
        { "missing.png", QByteArray(), "Existing png and zBuffer files must exist for 'Add to existing' option to work" },
        { "short.png", QByteArray(19996, '\0'), "Existing zBuffer file corrupt." },
    };
    for (const auto& c : cases) {
        if (!c.depthBytes.isNull()) {
            QFile::copy(QString::fromStdString(file("floor.png")), QString::fromStdString(file(c.existing)));
            QFile f(dir.path() + "/short.zBuffer");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.depthBytes);
        }
        planViewTestMessages.clear();
        PlanViewParameters request = floorRequest("other.png");
        request.addToExisting = true;
        request.existingName = file(c.existing);
        PlanViewImageGenerator generator(request);
        EXPECT_EQ(0, generator.prepare());
        EXPECT_EQ(std::vector<std::string> { c.message }, planViewTestMessages);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file("other.png"))));
    }

    // A folder that cannot be written.
    planViewTestMessages.clear();
    PlanViewParameters request = floorRequest();
    request.imageName = file("no-such-folder/x.png");
    PlanViewImageGenerator generator(request);
    EXPECT_EQ(0, generator.prepare());
    EXPECT_EQ(std::vector<std::string> { "Couldn't open " + request.imageName + "\n" }, planViewTestMessages);
}

TEST_F(PlanViewGenerator, PixelSizesTheImageCannotHoldAreRefusedAndTheFilesKept)
{
    const auto [png, depth] = writeFloorOfOnePoint();
    ASSERT_FALSE(depth.isEmpty());
    const QByteArray log = bytesOf(file("orthophotoData.log"));

    // Over a metre: no pixel at all; below 1 / INT_MAX: no whole number of
    // pixels a metre; 10 um over 1 m: wider than an image side.
    for (float pixel : { 1.5f, 2.0f, 1e-10f, 4e-10f, 0.00001f }) {
        SCOPED_TRACE(pixel);
        planViewTestMessages.clear();
        PlanViewParameters request = floorRequest();
        request.pixelDimension = pixel;
        PlanViewImageGenerator generator(request);
        EXPECT_EQ(0, generator.prepare());
        ASSERT_EQ(planViewTestMessages.size(), 1u);
        EXPECT_EQ(planViewTestMessages[0].rfind("A pixel size of ", 0), 0u) << planViewTestMessages[0];
        EXPECT_EQ(png, bytesOf(file("floor.png")));
        EXPECT_EQ(depth, bytesOf(file("floor.zBuffer")));
        EXPECT_EQ(log, bytesOf(file("orthophotoData.log")));
    }
    // A metre exactly is one pixel a metre: the 1 m x 0.5 m floor has no row.
    PlanViewParameters metre = floorRequest();
    metre.pixelDimension = 1.0f;
    PlanViewImageGenerator refused(metre);
    EXPECT_EQ(0, refused.prepare());

    struct Size {
        double width, height;
        bool allowed;
    };
    for (const Size& c : { Size { 1, 1, true }, Size { 32767, 16384, true }, Size { 0, 50, false },
             Size { 32768, 2, false }, Size { 30000, 30000, false }, Size { 1e300, 1e300, false } })
        EXPECT_EQ(planViewImageSizeAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
}

TEST_F(PlanViewGenerator, AnImageThatCannotBeWrittenLeavesBothFilesAsTheyWere)
{
    const auto [png, depth] = writeFloorOfOnePoint();
    ASSERT_FALSE(png.isEmpty());
    planViewTestMessages.clear();
    PlanViewImageGenerator generator(floorRequest());
    ASSERT_EQ(1, generator.prepare());
    // The picture is lost on the way (as when it cannot be encoded).
    generator.image = std::make_unique<QImage>();
    EXPECT_EQ(1, generator.generate());
    EXPECT_EQ((std::vector<std::string> { "A file with this name already exists.\nDo you wish to overwrite it?",
                  "Couldn't open " + file("floor.png") + "\n" }),
        planViewTestMessages);
    EXPECT_EQ(png, bytesOf(file("floor.png")));
    EXPECT_EQ(depth, bytesOf(file("floor.zBuffer")));
    EXPECT_EQ(QStringList({ "floor.png", "floor.zBuffer", "orthophotoData.log" }),
        QDir(dir.path()).entryList(QDir::Files, QDir::Name));
}

TEST_F(PlanViewGenerator, PlacementLogGivesTheImageCornerAndItsSides)
{
    PlanViewParameters request = floorRequest();
    // The floor at 2 m up, 3 m east.
    request.planeDistance = 2;
    for (IndexedPoint& p : request.outline)
        p.position = p.position + Vector3d(3, 0, 2);
    PlanViewImageGenerator generator(request);
    ASSERT_EQ(1, generator.prepare());
    QFile log(dir.path() + "/orthophotoData.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(log.readAll()).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("floor.png")) << lines[0].toStdString();
    const QStringList expected[3] = { { "3", "0", "2" }, { "1", "0", "0" }, { "0", "0.5", "0" } };
    for (int i = 0; i < 3; ++i) {
        const QStringList parts = lines[i + 1].split(',');
        ASSERT_EQ(3, parts.size()) << lines[i + 1].toStdString();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[i][k].toDouble(), parts[k].toDouble(), 1e-6) << i << " " << k;
    }
}

// The normal of a plane picked in a view points to the side the view showed
// it from: a perspective view's eye; an orthographic view's way of looking,
// wherever its camera sits (a view whose camera lies at the world's origin,
// below a floor at a site's height, still shows the floor from above).
TEST_F(PlanViewGenerator, PlaneFromClickedCornersFacesTheViewer)
{
    // Four floor corners clicked with a little noise.
    const std::vector<Vector3d> corners
        = { Vector3d(0, 0, -1.5), Vector3d(2, 0, -1.49), Vector3d(2, 1, -1.5), Vector3d(0, 1, -1.51) };
    const Vector3d down(0, 0, -1);
    const struct {
        const char* what;
        PlanViewViewer viewer;
        double normalZ;
    } cases[] = {
        { "from an eye above", { Vector3d(1, 0.5, 0), down, false }, 1.0 },
        { "from an eye below", { Vector3d(1, 0.5, -5), down * -1.0, false }, -1.0 },
        { "an eye above looking along the floor", { Vector3d(-20, 0.5, 0), Vector3d(1, 0, 0), false }, 1.0 },
        { "orthographic, looking down, its camera below", { Vector3d(1, 0.5, -30), down, true }, 1.0 },
        { "orthographic, looking down, its camera above", { Vector3d(1, 0.5, 30), down, true }, 1.0 },
        { "orthographic, looking up, its camera above", { Vector3d(1, 0.5, 30), down * -1.0, true }, -1.0 },
    };
    for (const auto& c : cases) {
        PlanViewParameters request;
        ASSERT_TRUE(fitPlanViewPlane(corners, c.viewer, request)) << c.what;
        EXPECT_NEAR(c.normalZ, request.planeNormal.z, 1e-3) << c.what;
        EXPECT_NEAR(-1.5 * c.normalZ, request.planeDistance, 0.01) << c.what;
        ASSERT_EQ(4u, request.outline.size());
        EXPECT_NEAR(2.0, std::next(request.outline.begin())->position.x, 0.01);
    }
    // Too few corners, or corners on one line: no plane, nothing changed.
    PlanViewParameters untouched;
    EXPECT_FALSE(fitPlanViewPlane({ corners[0], corners[1] }, PlanViewViewer(), untouched));
    EXPECT_FALSE(
        fitPlanViewPlane({ Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0) }, PlanViewViewer(), untouched));
    EXPECT_TRUE(untouched.outline.empty());
}

// Every orientation a plane may have, seen from the side its normal points
// to: a point to the viewer's right of the plane's middle shows right of the
// image's middle, one above it above; the image is never mirrored. The
// directions are the viewer's, as a person standing there sees them.
TEST_F(PlanViewGenerator, EveryOrientationShowsTheViewersRightOnTheRightAndUpAtTheTop)
{
    const Vector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const struct {
        const char* what;
        Vector3d normal;
        Vector3d right; // to the viewer's right
        Vector3d up; // up in the image, along the plane
    } cases[] = {
        { "a floor seen from above: east right, north up", z, x, y },
        { "a ceiling seen from below: west right, north up", z * -1.0, x * -1.0, y },
        { "a floor tilted a little, seen from above", unit(Vector3d(0.05, 0, 1)), unit(Vector3d(1, 0, -0.05)), y },
        { "the north face of a wall, seen from the south: east right", y * -1.0, x, z },
        { "the south face of a wall, seen from the north: west right", y, x * -1.0, z },
        { "the west face of a wall, seen from the east: north right", x, y, z },
        { "the east face of a wall, seen from the west: south right", x * -1.0, y * -1.0, z },
        { "a slope facing south and up: east right, uphill up", unit(Vector3d(0, -1, 1)), x, unit(Vector3d(0, 1, 1)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlanViewParameters request;
        request.planeNormal = Vector3f(float(c.normal.x), float(c.normal.y), float(c.normal.z));
        request.planeDistance = 0;
        request.pixelDimension = 0.01f;
        request.imageName = file("plane.png");
        // 2 m by 2 m about the origin, as high as it is wide whatever the
        // slope (its up direction runs along the plane).
        const double rise = dot(c.up, z) > 0.1 && std::fabs(c.normal.z) < 0.9 ? 1.0 / dot(c.up, z) : 1.0;
        for (const Vector3d& corner : { c.right * -1.0 + c.up * -rise, c.right + c.up * -rise, c.right + c.up * rise,
                 c.right * -1.0 + c.up * rise })
            request.outline.emplace_back(corner, 0);
        // A bright point to the right of the middle, a dark one above it, a
        // mid-grey one at it, each in the middle of its pixel (right and up
        // by half a pixel) and a little in front of the plane.
        const auto at = [&c, rise](double right, double up) {
            return Vector3f(c.right * (right + 0.005) + c.up * ((up + 0.005) * rise) + c.normal * 0.1);
        };
        const auto scan = scanOf({ { at(0.5, 0), 1000 }, { at(0, 0.5), 0 }, { at(0, 0), 500 } });
        PlanViewImageGenerator generator(request);
        ASSERT_EQ(1, run(generator, scan.get()));
        ASSERT_EQ(200, generator.width);
        ASSERT_EQ(200, generator.height);
        const QImage png(QString::fromStdString(request.imageName));
        ASSERT_EQ(QSize(200, 200), png.size());
        EXPECT_EQ(qRgb(127, 127, 127) & 0xffffffu, png.pixel(100, 99) & 0xffffff) << "the middle";
        EXPECT_EQ(qRgb(255, 255, 255) & 0xffffffu, png.pixel(150, 99) & 0xffffff) << "the point on the right";
        EXPECT_EQ(qRgb(0, 0, 0) & 0xffffffu, png.pixel(100, 49) & 0xffffff) << "the point above";
        // Where a mirrored image would have put them: nothing.
        EXPECT_TRUE(isPlanViewPixelEmpty(png.pixel(50, 99)));
        EXPECT_TRUE(isPlanViewPixelEmpty(png.pixel(100, 149)));
        host.opened.clear();
    }
}

TEST(PlanViewDepthFile, ReadsLittleEndianFloatsAndRefusesAShortFile)
{
    QByteArray bytes;
    for (const float v : { 1000.0f, -0.25f, 0.5f, 1.0f, -2.0f, 1000.0f }) {
        char b[4];
        qToLittleEndian<float>(v, b);
        bytes.append(b, 4);
    }
    const struct {
        int drop; // bytes cut from the end
        bool read;
    } cases[] = { { 0, true }, { 1, false }, { 4, false }, { 24, false } };
    for (const auto& c : cases) {
        QByteArray file = bytes.left(bytes.size() - c.drop);
        QBuffer device(&file);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        std::vector<float> out { 7.0f };
        EXPECT_EQ(c.read, readPlanViewDepthFile(device, 6, out)) << c.drop;
        if (c.read)
            EXPECT_EQ((std::vector<float> { 1000.0f, -0.25f, 0.5f, 1.0f, -2.0f, 1000.0f }), out);
        else
            EXPECT_EQ(std::vector<float> { 7.0f }, out) << c.drop;
    }
}

TEST_F(PlanViewGenerator, PreviewDrawsEveryEighthPointAsAnEightPixelBlock)
{
    PlanViewParameters request = floorRequest();
    request.preview = true;
    // Columns 0 and 8 are drawn; column 1 is skipped.
    std::vector<PlanViewTestPoint> points(9, { Vector3f(0.805f, 0.405f, 0), 0 });
    points[0] = { Vector3f(0.105f, 0.105f, 0), 1000 };
    points[8] = { Vector3f(0.505f, 0.205f, 0), 1000 };
    points[1] = { Vector3f(0.305f, 0.105f, 0), 1000 };
    const auto scan = scanOf(points);
    PlanViewImageGenerator generator(request);
    ASSERT_EQ(1, run(generator, scan.get()));
    const QImage& image = *generator.image;
    for (const QPoint& corner : { QPoint(10, 10), QPoint(50, 20) })
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                EXPECT_EQ(qRgb(255, 255, 255) & 0xffffffu, image.pixel(corner.x() + i, 50 - 1 - corner.y() - j) & 0xffffff)
                    << corner.x() + i << " " << corner.y() + j;
    EXPECT_TRUE(isPlanViewPixelEmpty(image.pixel(18, 50 - 1 - 10)));
    EXPECT_TRUE(isPlanViewPixelEmpty(image.pixel(30, 50 - 1 - 10)));
    EXPECT_TRUE(isPlanViewPixelEmpty(image.pixel(80, 50 - 1 - 40)));
}

TEST_F(PlanViewGenerator, FarPointsAreEnlargedDeeperSoANearOneReplacesThem)
{
    PlanViewParameters request = floorRequest();
    request.enlargePixels = true;
    request.planeDistance = -0.5;
    for (IndexedPoint& p : request.outline)
        p.position.z = -0.5;
    // Column 0 sets the enlargement distances: seen 120 degrees from the
    // normal with 1 degree steps, a point covers a pixel up to about 0.14 m
    // and three beyond about 0.22 m. Column 1 is far (0.5 m), column 2 near
    // (0.1 m) and inside the first one's block.
    const auto scan = scanOf({ { Vector3f(0.866f, 0.0f, -0.5f), 0 }, { Vector3f(0.305f, 0.205f, -0.5f), 1000 },
        { Vector3f(0.315f, 0.215f, -0.5f), 0 } });
    scan->rangeLayer()[0] = 100;
    scan->rangeLayer()[1] = 500;
    scan->rangeLayer()[2] = 100;
    PlanViewImageGenerator generator(request);
    ASSERT_EQ(1, run(generator, scan.get()));
    const QImage& image = *generator.image;
    auto at = [&](int x, int y) { return image.pixel(x, 50 - 1 - y) & 0xffffff; };
    EXPECT_EQ(qRgb(255, 255, 255) & 0xffffffu, at(30, 20));
    EXPECT_EQ(qRgb(255, 255, 255) & 0xffffffu, at(32, 22));
    EXPECT_EQ(qRgb(0, 0, 0) & 0xffffffu, at(31, 21));
    EXPECT_TRUE(isPlanViewPixelEmpty(image.pixel(33, 50 - 1 - 20)));
    EXPECT_FLOAT_EQ(0.1f, generator.depthBuffer[20 * 100 + 30]);
    EXPECT_FLOAT_EQ(0.0f, generator.depthBuffer[21 * 100 + 31]);
}

// A scan standing turned and away from the origin, over a sloping plane:
// every point lands in the pixel, and with the depth, that the scan's pose,
// the projection onto the plane and the plane's frame give one after the
// other.
TEST_F(PlanViewGenerator, APosedScanOverASlopeLandsWhereItsPoseAndThePlaneSay)
{
    PlanViewParameters request;
    const Vector3d normal = unit(Vector3d(0.2, -0.3, 1));
    request.planeNormal = Vector3f(float(normal.x), float(normal.y), float(normal.z));
    request.planeDistance = 0.4;
    request.pixelDimension = 0.01f;
    PlanViewImageGenerator generator(request);
    planViewFrame(request.planeNormal, generator.worldToFrame);
    generator.minX = generator.minY = -3.0f;
    generator.maxX = generator.maxY = 3.0f;
    generator.pixelsPerMetre = 100;
    generator.width = generator.height = 600;
    generator.intensityMin = 0;
    generator.intensityMax = 1000;
    generator.image = planViewBlankImage(600, 600);
    ASSERT_TRUE(planViewBlankDepths(generator.depthBuffer, 600 * 600));

    // The scan's pose: turned about a slanted axis, 0.5 m east, 0.4 m south and
    // 1.5 m up (column convention, translation in the last column).
    PlanViewScanWindow window;
    double scanToWorld[16];
    makeTransform(Vector3d(0.1, -0.2, 0.7), Vector3d(0.5, -0.4, 1.5), scanToWorld);
    std::copy(scanToWorld, scanToWorld + 16, window.scanToWorld);
    const Vector3d n(request.planeNormal.x, request.planeNormal.y, request.planeNormal.z);

    // Points scattered around the scanner, below it on the slope and a
    // little off it.
    std::vector<PlanViewTestPoint> points;
    for (int i = 0; i < 400; ++i) {
        const double a = i * 0.37, r = 0.3 + 0.004 * i;
        points.push_back({ Vector3f(float(r * std::cos(a)), float(r * std::sin(a)), float(-1.2 - 0.1 * std::sin(3 * a))),
            uint16_t(i * 2) });
    }
    const auto scan = scanOf(points);
    window.image = scan.get();
    window.endColumn = 9999;
    window.endRow = 1;
    generator.renderScanWindow(window);

    int checked = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3f& pf = points[i].p;
        Vector3d world;
        matApplyAffine(scanToWorld, Vector3d(pf.x, pf.y, pf.z), world);
        double s = 0;
        const Vector3d q = projectOntoPlane(world, n, request.planeDistance, s);
        Vector3d framed;
        matApplyAffine(generator.worldToFrame, q, framed);
        const double px = (framed.y - generator.minX) * 100, py = (framed.z - generator.minY) * 100;
        // Points too near a pixel's edge could go either way.
        if (std::fabs(px - std::round(px)) < 1e-6 || std::fabs(py - std::round(py)) < 1e-6)
            continue;
        ASSERT_GT(px, 0);
        ASSERT_LT(px, 599);
        const int column = int(px), row = int(py);
        const float depth = generator.depthBuffer[std::size_t(row) * 600 + std::size_t(column)];
        // Another point may have taken the pixel: it is then nearer.
        EXPECT_LE(depth, float(s) + 1e-6f) << i;
        if (std::fabs(depth - float(s)) < 1e-6f) {
            const int g = points[i].intensity * 255 / 1000;
            EXPECT_EQ(qRgb(g, g, g), generator.image->pixel(column, 599 - row)) << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
}
