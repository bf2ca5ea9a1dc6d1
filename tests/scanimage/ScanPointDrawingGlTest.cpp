// XYZim scans drawn as points: layer scaling, first-draw intensity limits,
// clouds over the scan and the picking names.

#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanPointDrawing.h"
#include "tests/scanimage/CloudScan.h"

#include "support/OffscreenGl.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace scanpointdrawinggltest {

namespace {

constexpr int Size = 32;

// A 4 x 4 scan whose pixel (c, r) lies at (c, r, 0), drawn at window pixel
// (4 + 8c, 4 + 8r).
struct GridScan : CloudTestScan {
    GridScan()
        : CloudTestScan(4, 4)
    {
        setPoints([](int c, int r) { return Vector3f(float(c), float(r), 0); });
        setIntensities([](int c, int r) { return uint16_t(100 * (4 * r + c)); });
    }
};

class ScanDrawing : public OffscreenGlTest {
protected:
    ScanDrawing()
        : OffscreenGlTest(Size)
    {
    }
    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        if (HasFatalFailure())
            return;
        projection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        clear();
    }
    static void projection()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-0.5, 3.5, -0.5, 3.5, -1, 1);
        glMatrixMode(GL_MODELVIEW);
    }
    static void clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::array<int, 3> pixelOf(int c, int r)
    {
        const auto rgba = rgbaAt(4 + 8 * c, 4 + 8 * r);
        return {rgba[0], rgba[1], rgba[2]};
    }
    template <class Draw> std::vector<GLuint> pick(int c, int r, Draw draw)
    {
        return pickNames(
            4 + 8 * c, 4 + 8 * r, [] { glOrtho(-0.5, 3.5, -0.5, 3.5, -1, 1); }, [] { projection(); }, draw, 1024);
    }
};

} // namespace

TEST(ScanPointColour, LayerValuesScaleBetweenTheLimits)
{
    EXPECT_EQ(scaleLayerValue(50, 100, 300), 0.0f);
    EXPECT_EQ(scaleLayerValue(400, 100, 300), 1.0f);
    EXPECT_EQ(scaleLayerValue(200, 100, 300), 0.5f);
}

TEST_F(ScanDrawing, FirstDrawComputesIntensityLimitsAndKeepsThem)
{
    GridScan scan;
    ASSERT_EQ(scan.intensityHigh, 65535);
    ScanDrawRequest request;
    request.step = 0;
    draw3D(scan, nullptr, request);
    EXPECT_EQ(scan.displayLayer, scan.intensityLayer());
    EXPECT_LT(scan.intensityHigh, 65535);
    const int low = scan.intensityLow, high = scan.intensityHigh;
    EXPECT_LT(low, high);
    // Every pixel drawn (step 0 counts as 1), grey by intensity.
    EXPECT_EQ(pixelOf(3, 3), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(pixelOf(0, 0), (std::array<int, 3>{0, 0, 0}));
    const int mid = pixelOf(2, 1)[0];
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 255);
    draw3D(scan, nullptr, request);
    EXPECT_EQ(scan.intensityLow, low);
    EXPECT_EQ(scan.intensityHigh, high);
}

TEST_F(ScanDrawing, CloudsOnlyDrawsJustTheCloudsInGreen)
{
    GridScan scan;
    scan.intensityLow = 0;
    scan.intensityHigh = 1500;
    CloudMask cloud(1, 1, 2, 2, 4, 4);
    cloud.clear();
    cloud.add(2, 2);
    cloud.attachToXYZimScan(&scan);
    ScanDrawRequest request;
    request.cloudsOnly = 1;
    draw3D(scan, &scan.clouds, request);
    EXPECT_EQ(pixelOf(3, 3), (std::array<int, 3>{0, 0, 0}));
    const std::array<int, 3> green = pixelOf(2, 2);
    EXPECT_EQ(green[0], 0);
    EXPECT_NEAR(green[1], 255 * 1000 / 1500, 1);
    EXPECT_EQ(green[2], 0);
}

TEST_F(ScanDrawing, PickingNamesScanAndCloudPixels)
{
    GridScan scan;
    scan.invalidate(1, 1);
    EXPECT_EQ(pick(2, 3, [&] { drawForPicking(scan, nullptr, 0, 1); }), std::vector<GLuint>{3 * 4 + 2});
    EXPECT_TRUE(pick(1, 1, [&] { drawForPicking(scan, nullptr, 0, 1); }).empty());
    CloudMask cloud(0, 0, 4, 4, 4, 4);
    cloud.clear();
    cloud.add(3, 0);
    scan.clouds.addTail(&cloud);
    EXPECT_TRUE(pick(2, 3, [&] { drawForPicking(scan, &scan.clouds, 1, 1); }).empty());
    EXPECT_EQ(pick(0, 3, [&] { drawForPicking(scan, &scan.clouds, 1, 1); }), std::vector<GLuint>{12});
}

namespace {

// A scanner scan's drawing services that record what the drawing asks of
// them.
struct FakeScannerScan : ScannerScanDrawing {
    GridScan image;
    CartImage overview, filledArea, emptyArea, fixedArea, lockedArea;
    std::vector<PartialArea> areas;
    std::vector<std::pair<int, int>> refills;
    int recolours = 0;
    int colourSource = -1;
    List<CloudMask> clouds;

    FakeScannerScan()
    {
        uint8_t table[1024] = {};
        for (CartImage* c : {&overview, &filledArea, &fixedArea, &lockedArea}) {
            c->allocate(4, 4, 0, 0, 4, 4, 1, 1, &image);
            c->fill(table, 0, false);
        }
        areas = {{&filledArea, false, false, 2}, {&emptyArea, false, false, 1}, {&fixedArea, false, true, 3},
                 {&lockedArea, true, false, 5}};
    }
    ScanImage* getDrawnScan() override { return &image; }
    bool hasColourSource() override { return colourSource >= 0; }
    void setColourSource(bool intensity) override { colourSource = intensity ? 1 : 0; }
    CartImage* getOverview() override { return &overview; }
    int getPartialAreaCount() override { return int(areas.size()); }
    PartialArea getPartialArea(int i) override { return areas[size_t(i)]; }
    void refillPartialArea(int i, int step) override { refills.emplace_back(i, step); }
    void recolourPartialArea(int) override { ++recolours; }
    List<CloudMask>& getDrawnClouds() override { return clouds; }
    int getTargetCount() override { return 1; }
    // Placed so that its lines run through pixel centres.
    TargetMark getTarget(int) override { return {Vector3d(1.0625, 1.0625, 0), true}; }
};

} // namespace

TEST_F(ScanDrawing, ScannerScanRefillsStaleAreasAndMarksTargets)
{
    FakeScannerScan scan;
    scan.image.intensityLow = scan.image.intensityHigh = 7;
    ScanDrawRequest request;
    request.step = 2;
    request.drawOverview = true;
    draw3D(scan, request);
    EXPECT_EQ(scan.colourSource, 1);
    EXPECT_EQ(scan.image.intensityHigh, 8);
    // The filled area at the requested step and the fixed one keep their
    // cells; the empty one is refilled; the locked one is left alone.
    EXPECT_EQ(scan.refills, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(scan.recolours, 3);
    // The target's cross is yellow (marked) through its centre.
    EXPECT_EQ(pixelOf(1, 1), (std::array<int, 3>{255, 255, 0}));

    scan.refills.clear();
    request.cloudsOnly = 1;
    request.step = 4;
    draw3D(scan, request);
    EXPECT_TRUE(scan.refills.empty());
}

TEST_F(ScanDrawing, ScannerScanPointsTakeTheRequestsColour)
{
    // One scan drawn frame after frame as the options change: its points
    // (grey 0 in every area) show the fixed colour while one is chosen, and
    // their own grey again once it is taken away.
    FakeScannerScan scan;
    const ScanColour red { 255, 0, 0 };
    const ScanColour blue { 0, 0, 255 };
    const struct {
        const ScanColour* colour;
        bool highlight;
        std::array<int, 3> shown;
    } frames[] = {
        { nullptr, false, { 0, 0, 0 } },
        { &red, false, { 255, 0, 0 } },
        { &red, true, { 255, 0, 0 } }, // selected, the colour chosen still holds
        { &blue, false, { 0, 0, 255 } },
        { nullptr, false, { 0, 0, 0 } },
    };
    for (const auto& f : frames) {
        clear();
        ScanDrawRequest request;
        request.colour = f.colour;
        request.highlight = f.highlight;
        request.drawOverview = true;
        draw3D(scan, request);
        EXPECT_EQ(pixelOf(2, 3), f.shown) << (f.colour ? f.colour->red : -1) << " " << f.highlight;
        EXPECT_EQ(pixelOf(3, 0), f.shown);
    }
}

} // namespace scanpointdrawinggltest
