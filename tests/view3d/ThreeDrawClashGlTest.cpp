// The clash-detection volume and the cloud slices of a 3D view, on a
// single-scan view of a small QJC scan and on views of XYZim scans made here.
#include "tests/view3d/SingleViewFixture.h"
#include "tests/view3d/ClickScript.h"

#include "dialogs/ClashDetectionVolumePopUp.h"
#include "options/OptionsFixture.h"
#include "dialogs/CloudSlicerPopUp.h"
#include "math/MatFunctions.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/ImageMask.h"
#include "support/DialogDriver.h"

#include <QFile>

#include <GL/gl.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using dialogdriver::Driver;

namespace {

// Global because the message function is a plain function pointer with no place for a fixture.
// SetUp empties it, so a test sees just the messages of its own run.
std::vector<std::string> clashViewMessages;
// Null text is kept as an empty string, so the size of the list still counts the calls.
int keepClashViewMessage(const char* text, int)
{
    clashViewMessages.emplace_back(text ? text : "");
    return 1;
}

// Four decimals are typed, so 0.05 becomes "0.0500" and anything finer is lost. A test that
// computes its own expected result has to round its corners the same way.
void clashFieldText(QLineEdit* field, double value) { field->setText(QString::number(value, 'f', 4)); }

// The world points of a scan node's valid pixels.
std::vector<Vector3d> clashWorldPoints(ScanImage& scan, RotVkNode& node, std::vector<std::pair<int, int>>* pixels)
{
    // The node's matrix is transposed before transformPoint takes it. The pick test below prepares
    // its matrix in the same way.
    double rows[16], T[16];
    node.getTransfToLevel(rows, 0, false);
    matTranspose(4, 4, rows, T);
    std::vector<Vector3d> points;
    for (int c = 0; c < scan.getWidth(); ++c)
        for (int r = 0; r < scan.getHeight(); ++r) {
            Vector3f p;
            // The argument orders differ: isPixelValid takes row then column, getPoint takes
            // column then row. A skipped pixel adds to neither list, so points[k] and pixels[k]
            // stay the same pixel, stored as (column, row).
            if (!scan.isPixelValid(r, c) || !scan.getPoint(c, r, p))
                continue;
            points.push_back(transformPoint(Vector3d(p), T));
            if (pixels)
                pixels->emplace_back(c, r);
        }
    return points;
}

// Lines that do not start with three numbers are skipped, and a file that cannot be opened gives
// an empty list. Callers therefore compare the size with the count reported by the export.
std::vector<Vector3d> readSliceFile(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Vector3d> points;
    std::string line;
    while (std::getline(in, line)) {
        Vector3d p;
        if (std::sscanf(line.c_str(), "%lf %lf %lf", &p.x, &p.y, &p.z) == 3)
            points.push_back(p);
    }
    return points;
}

// Adds two things to the single-scan fixture: the view's messages are collected instead of going
// to the function installed before, and tests can open further views on XYZim scans built in
// memory. The fixture owns those views and scans, and TearDown removes the views first.
class ThreeDrawClashTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        // The message function is static to the class and outlives this test's view, so the old
        // one is kept here and put back in TearDown.
        saved = threeDrawClass_c::getThreeDrawMessageFunction();
        threeDrawClass_c::setThreeDrawMessageFunction(keepClashViewMessage);
        clashViewMessages.clear();
    }
    void TearDown() override
    {
        // The extra views were given bare pointers to the scans in images. They go here, while
        // those scans still exist; images is destroyed later, with the fixture itself.
        for (auto& v : extraViews)
            delete v;
        extraViews.clear();
        threeDrawClass_c::setThreeDrawMessageFunction(saved);
        SingleScanViewTest::TearDown();
    }

    // Runs the clash command with the box typed into the window, then the
    // button; the view's own cells come back.
    void runClash(const Vector3d& low, const Vector3d& high, double grain, QPushButton* ClashDetectionVolumePopUp::*button)
    {
        // The steps are handed over before defineClashVolume is called, because they act on the
        // window that command shows. The corners, grain and button are captured by copy.
        Driver<ClashDetectionVolumePopUp>::run({ [=](ClashDetectionVolumePopUp* d) {
            const double values[2][3] = { { low.x, low.y, low.z }, { high.x, high.y, high.z } };
            for (int c = 0; c < 2; ++c)
                for (int a = 0; a < 3; ++a)
                    clashFieldText(d->cornerInputs[c][a], values[c][a]);
            clashFieldText(d->grainSizeTextField, grain);
            // Apply comes before the chosen button, so the typed values are taken over whichever
            // button ends the window. The test that ends with Cancel counts on this: its corners
            // are shown again on the next use.
            QTest::mouseClick(d->buttonApply, Qt::LeftButton);
            QTest::mouseClick(d->*button, Qt::LeftButton);
        } });
        view->defineClashVolume();
    }

    // A view of an XYZim scan of columns x rows points made by place
    // (column, row) -> point; intensity by intensity (column, row).
    template <class Place, class Intensity>
    threeDrawSingle_c* xyzimView(int columns, int rows, Place place, Intensity intensity)
    {
        auto image = std::make_unique<XYZimScan>();
        EXPECT_TRUE(image->allocateImage(columns, rows, true, false, true));
        // Both layers are stored row after row. With 20 columns, column 3 of row 2 is element 2 *
        // 20 + 3 = 43.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                image->xyzLayer()[r * columns + c] = place(c, r);
                image->intensityLayer()[r * columns + c] = intensity(c, r);
            }
        // The scan and the view get the same path, but no file is written there; the points exist
        // in memory alone.
        image->setFileName(home.file("scans/plane.XYZim"));
        auto* v = new threeDrawSingle_c(nullptr);
        v->setModelFileName(home.file("scans/plane.XYZim").c_str());
        EXPECT_TRUE(waitForGl(*v));
        v->attachScan(image.get());
        // Moving the unique_ptr leaves the scan at the same address, so the pointer passed to
        // attachScan stays valid. Tests reach the newest scan through images.back().
        images.push_back(std::move(image));
        extraViews.push_back(v);
        return v;
    }

    threeDrawClass_c::MessageFunction saved = nullptr;
    std::vector<threeDrawSingle_c*> extraViews;
    // Must outlive extraViews, which use these scans without owning them.
    std::vector<std::unique_ptr<XYZimScan>> images;
};

} // namespace

// The expected count is worked out here from the scan's world points, independently of the view,
// and compared with the view's cells and clip mask. The same box is then detected again, widened
// to hold the whole scan, and finally cleared.
TEST_F(ThreeDrawClashTest, ClashCellsCountThePointsInTheBoxAndClipTheRest)
{
    ImageNode* node = view->getOwnScanNode();
    std::vector<std::pair<int, int>> pixels;
    const std::vector<Vector3d> points = clashWorldPoints(*scan, *node, &pixels);
    ASSERT_GT(points.size(), 20u);
    // A box around the middle of the points' extent.
    Vector3d lo = points[0], hi = points[0];
    for (const Vector3d& p : points) {
        lo = Vector3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // As the window's fields show them, to four decimals.
    const auto shown = [](const Vector3d& v) {
        // Without this rounding the box compared here and the box typed into the window could
        // differ: a corner at 0.12348 is typed as 0.1235, and a point between the two would be
        // counted on one side only.
        return Vector3d(std::round(v.x * 1e4) / 1e4, std::round(v.y * 1e4) / 1e4, std::round(v.z * 1e4) / 1e4);
    };
    // The box is the middle half of the extent on each axis: an extent from 0 to 4 gives 1 to 3.
    const Vector3d boxLow = shown(lo + 0.25 * (hi - lo)), boxHigh = shown(lo + 0.75 * (hi - lo));
    std::vector<bool> inside;
    long long expected = 0;
    for (const Vector3d& p : points) {
        // Points and corners are both narrowed to float before comparing, which decides points
        // close to a face. Both faces belong to the box, hence >= and <=.
        const float x = float(p.x), y = float(p.y), z = float(p.z);
        inside.push_back(x >= float(boxLow.x) && y >= float(boxLow.y) && z >= float(boxLow.z)
            && x <= float(boxHigh.x) && y <= float(boxHigh.y) && z <= float(boxHigh.z));
        expected += inside.back();
    }
    // Points must lie both inside and outside the box, or the count and the clipping below would
    // prove nothing.
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, (long long)points.size());

    runClash(boxLow, boxHigh, 0.05, &ClashDetectionVolumePopUp::buttonProcess);
    long long counted = 0;
    // The second part of a cell entry is its number of points, so the sum over the cells is the
    // number of points in the box, whatever the grain.
    for (const auto& cell : view->getClashCells())
        counted += cell.second;
    EXPECT_EQ(counted, expected);
    EXPECT_GE(view->getClashDisplayList(), 0);
    ImageMask* clip = scan->findImageMask(VolumeClipMask);
    ASSERT_NE(clip, nullptr);
    // The pixel pairs are (column, row), so second is passed first. A pixel stays valid exactly
    // when its point was found inside the box above.
    for (size_t k = 0; k < pixels.size(); ++k)
        EXPECT_EQ(scan->isPixelValid(pixels[k].second, pixels[k].first), bool(inside[k])) << k;

    // A second detection forgets the first one's display list.
    const int firstList = view->getClashDisplayList();
    runClash(boxLow, boxHigh, 0.05, &ClashDetectionVolumePopUp::buttonProcess);
    // glIsList asks the current context, so the view's context has to be current first. The two
    // checks can hold together only if the new list has a different number from the old one.
    ASSERT_TRUE(view->makeCurrent());
    EXPECT_FALSE(glIsList(GLuint(firstList)));
    EXPECT_TRUE(glIsList(GLuint(view->getClashDisplayList())));

    // A detection over every point gives back what the smaller box clipped.
    runClash(lo - Vector3d(1, 1, 1), hi + Vector3d(1, 1, 1), 0.5, &ClashDetectionVolumePopUp::buttonProcess);
    // The box was widened by 1 on each side, so rounding to four decimals cannot leave out the
    // outermost points. Pixels clipped by the smaller box must be valid again, so a detection may
    // not build on the clipping before it.
    for (size_t k = 0; k < pixels.size(); ++k)
        EXPECT_TRUE(scan->isPixelValid(pixels[k].second, pixels[k].first)) << k;

    // Clear: no cells, no list; the clipping stays until it is cancelled.
    runClash(boxLow, boxHigh, 0.05, &ClashDetectionVolumePopUp::buttonClear);
    EXPECT_TRUE(view->getClashCells().empty());
    // -1 stands for no list; after a detection the number is checked to be 0 or more.
    EXPECT_EQ(view->getClashDisplayList(), -1);
    EXPECT_EQ(clashDetectionVolume.exitCode, 2);
}

TEST_F(ThreeDrawClashTest, TheWindowShowsTheUsersCornersOnEveryUse)
{
    runClash(Vector3d(-1, -2, 0.5), Vector3d(1.5, 2, 3), 0.2, &ClashDetectionVolumePopUp::buttonCancel);
    std::vector<QString> shown;
    // Two uses show that opening and cancelling the window leaves the corners alone. If the grown
    // grid were written back, the second use would show -1.2000 instead of -1.0000.
    for (int use = 0; use < 2; ++use) {
        Driver<ClashDetectionVolumePopUp>::run({ [&](ClashDetectionVolumePopUp* d) {
            shown.push_back(d->cornerInputs[0][0]->text() + " " + d->cornerInputs[1][2]->text() + " "
                + d->grainSizeTextField->text());
            QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
        } });
        view->defineClashVolume();
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "-1.0000 3.0000 0.2000");
    EXPECT_EQ(shown[1], shown[0]);
    // The grid the view draws is the box grown by one cell.
    EXPECT_NEAR(view->getClashGrid().lower.x, -1.2, 1e-5);
    // With a grain of 0.2 the lower x goes from -1 to -1.2 and the upper z from 3 to 3.2.
    EXPECT_NEAR(view->getClashGrid().upper.z, 3.2, 1e-5);
}

// Each layer has 20 x 5 = 100 points, and the two layers share their x and y. Columns 0 to 3 have
// intensity 10, so clipping below 20 leaves 16 x 5 = 80 points of a layer.
TEST_F(ThreeDrawClashTest, ASliceThroughAKnownPlaneReadsBack)
{
    // Two layers of points, z 0.5 and z 1.0, on a 10 cm grid.
    threeDrawSingle_c* v = xyzimView(
        20, 10, [](int c, int r) { return Vector3f(0.1f * c, 0.1f * (r % 5), r < 5 ? 0.5f : 1.0f); },
        [](int c, int) { return uint16_t(c < 4 ? 10 : 1000); });
    const std::vector<Vector3d> world = clashWorldPoints(*images.back(), *v->getOwnScanNode(), nullptr);
    // With 200 valid points, world[0] is column 0, row 0, which makes it a corner of the lower
    // layer.
    ASSERT_EQ(world.size(), 200u);

    CloudSlicerParameters r;
    r.removeNoise = false;
    r.centre = world[0]; // a point of the lower layer
    // Much finer than the 0.1 between points, so thinning to one point a cell removes none.
    r.grainSize = 0.001;
    const std::string file = home.file("slice.asc");
    long long count = 0;

    const struct {
        const char* what;
        std::function<void(CloudSlicerParameters&)> set;
        int points;
    } cases[] = {
        { "the lower layer, intensities below 20 clipped", [](CloudSlicerParameters&) {}, 80 },
        { "every intensity", [](CloudSlicerParameters& p) { p.intensityClipLow = 0; }, 100 },
        { "a narrow strip along x", [](CloudSlicerParameters& p) {
              // The centre lies on the first row of y and the neighbouring row is 0.1 away,
              // outside a strip 0.05 wide. One row of 20 points is left.
              p.intensityClipLow = 0;
              p.width = 0.05; // across the in-plane direction x: one row of y
          },
          20 },
        { "the strip turned a quarter", [](CloudSlicerParameters& p) {
              p.intensityClipLow = 0;
              p.width = 0.05;
              p.rotate90 = true; // now one column of x
          },
          5 },
        { "a grain coarser than the points: one a cell", [](CloudSlicerParameters& p) {
              p.intensityClipLow = 0;
              // One point is written for a cell, so 8 x 3 cells give 24 of the layer's 100 points.
              p.grainSize = 0.25; // 8 cells along x, 3 across y
          },
          24 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one case's settings out of the next, which is why the
        // later cases set intensityClipLow again.
        CloudSlicerParameters p = r;
        c.set(p);
        // The cases write to the same file, so the count read back also shows that the previous
        // slice was replaced.
        ASSERT_EQ(1, v->exportSlice(p, file, &count));
        const std::vector<Vector3d> back = readSliceFile(file);
        EXPECT_EQ((long long)back.size(), count);
        EXPECT_EQ(count, c.points);
        for (const Vector3d& q : back)
            EXPECT_NEAR(q.z, world[0].z, 1e-4);
    }

    // Points in the slice's own plane: x (the normal) 0, the rest about the
    // centre.
    CloudSlicerParameters plane = r;
    plane.intensityClipLow = 0;
    plane.export2DPlaneOn = true;
    ASSERT_EQ(1, v->exportSlice(plane, file, &count));
    for (const Vector3d& q : readSliceFile(file)) {
        EXPECT_NEAR(q.x, 0.0, 1e-4);
        // From the centre the layer reaches 1.9 along x but only 0.4 across y. The limit of 0.5
        // therefore also checks that the shorter direction is written as the second coordinate.
        EXPECT_LE(std::fabs(q.y), 0.5);
    }
}

TEST_F(ThreeDrawClashTest, RemoveNoiseMasksMixedPixelsBeforeSlicing)
{
    CloudSlicerParameters r;
    r.centre = Vector3d(0, 0, 1.5);
    // The thickness and the open intensity and range limits let the noise mask be the one
    // difference between the two exports.
    r.thickness = 10;
    r.intensityClipLow = 0;
    r.intensityClipHigh = 65535;
    r.rangeClipNear = 0;
    r.rangeClipFar = 65535;
    const std::string file = home.file("noise.asc");
    long long kept = 0, filtered = 0;
    // The export without the filter comes first, so that the missing mask can be checked before
    // the filter creates it.
    r.removeNoise = false;
    ASSERT_EQ(1, view->exportSlice(r, file, &kept));
    EXPECT_EQ(scan->findImageMask(MixedPixelMask), nullptr);
    r.removeNoise = true;
    ASSERT_EQ(1, view->exportSlice(r, file, &filtered));
    EXPECT_NE(scan->findImageMask(MixedPixelMask), nullptr);
    // Not strictly less, because a scan may hold no mixed pixels to remove.
    EXPECT_LE(filtered, kept);
}

TEST_F(ThreeDrawClashTest, ASliceOfMoreThanAMillionPointsIsWrittenWhole)
{
    // 1001 x 1000 is 1,001,000 points, just over a million. The grain of 0.0001 is a tenth of the
    // spacing, so no two points share a cell.
    const int columns = 1001, rows = 1000;
    threeDrawSingle_c* v = xyzimView(
        columns, rows, [](int c, int r) { return Vector3f(0.001f * c, 0.001f * r, 2.0f); },
        [](int, int) { return uint16_t(500); });
    CloudSlicerParameters r;
    r.removeNoise = false;
    r.centre = Vector3d(0, 0, 2);
    r.grainSize = 0.0001;
    const std::string file = home.file("big.asc");
    long long count = 0;
    ASSERT_EQ(1, v->exportSlice(r, file, &count));
    EXPECT_EQ(count, (long long)columns * rows);
    // The count alone could be right for a file cut short, so the points are also read back.
    EXPECT_EQ(readSliceFile(file).size(), size_t(columns) * rows);
}

TEST_F(ThreeDrawClashTest, AnUnwritableFolderIsReportedAndNothingIsLeft)
{
    CloudSlicerParameters r;
    r.removeNoise = false;
    EXPECT_EQ(0, view->exportSlice(r, home.path() + "/missing/slice.asc"));
    // Asserted, not expected, because the next line reads the first message.
    ASSERT_EQ(clashViewMessages.size(), 1u);
    EXPECT_NE(clashViewMessages[0].find("The slice could not be written to"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.path() + "/missing/slice.asc")));

    // An existing slice is replaced whole or not at all.
    const std::string good = home.file("kept.asc");
    {
        std::ofstream out(good);
        out << "1.0000 2.0000 3.0000\n";
    }
    r.centre = Vector3d(0, 0, 1.5);
    r.thickness = 10;
    ASSERT_EQ(1, view->exportSlice(r, good));
    // The old file held exactly one point, so a different number shows that its contents were
    // replaced.
    EXPECT_NE(readSliceFile(good).size(), 1u);
}

TEST_F(ThreeDrawClashTest, APickGivesTheClickedScanPointInWorldCoordinates)
{
    // Has to come before projectScanPoint, which gives the pixel for the eye position of the
    // moment.
    lookAtScan();
    const std::vector<Vector3d> drawn = drawnScanPoints();
    ASSERT_FALSE(drawn.empty());
    const Vector3d target = drawn[drawn.size() / 2];
    int x = 0, y = 0;
    ASSERT_TRUE(projectScanPoint(target, x, y));
    LogCapture log;

    Vector3d picked;
    {
        // The click is set up before the pick that consumes it, and the block ends this script
        // before the one with Escape is made.
        Script script(view, { leftAt(x, y) });
        ASSERT_TRUE(view->pickClashVolumePosition(picked));
    }
    // The world position of a drawn point near the click.
    double rows[16], T[16];
    view->getOwnScanNode()->getTransfToLevel(rows, 0, false);
    matTranspose(4, 4, rows, T);
    // The nearest drawn point is taken, not the target itself, because a neighbour drawn at the
    // same pixel may be the one picked.
    double nearest = 1e9;
    for (const Vector3d& p : drawn)
        nearest = std::min(nearest, length(transformPoint(p, T) - picked));
    EXPECT_LT(nearest, 1e-4);
    EXPECT_NE(log.statusLines().find("Click the required position in the 3D Modelling Window."), std::string::npos);

    // Emptied so that the search below sees just the messages of the cancelled pick.
    log.clear();
    {
        Script script(view, { escape() });
        EXPECT_FALSE(view->pickClashVolumePosition(picked));
    }
    EXPECT_NE(log.statusLines().find("No position selected! Clash detection volume creation cancelled."),
        std::string::npos);
}
