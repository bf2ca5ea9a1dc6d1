// The segmentation state of the 2D windows: images, region ids, clamping and
// the paths taken while the fitting engine has not installed its region
// growing.

#include "scanimage/EdgeExtraction.h"
#include "tests/scanimage/CloudScan.h"

#include <gtest/gtest.h>

namespace {

// The clone is made with the copy constructor, so value travels with it. That lets the tests tell
// a region's own copy of the state from a shared one.
struct FakeGrowerState : RegionGrowerState {
    int value = 0;
    std::unique_ptr<RegionGrowerState> clone() const override { return std::make_unique<FakeGrowerState>(*this); }
    void reset() override { value = 0; }
};

// Stands in for the prompt, the region growing and the plane refinement. The functions are static
// and have no object, so the answers they give and the calls they record are static too and must
// be reset for each test.
struct Fake {
    static inline int promptAnswer = 0;
    static inline int growAnswer = 1;
    static inline int refined = 0;
    static inline int lastBox[4] = {0, 0, 0, 0};
    static int prompt(double& tolerance)
    {
        // The tolerance comes in by reference: 0.02 is what the extractor offers and 0.05 is what
        // the user is taken to have typed.
        EXPECT_EQ(tolerance, 0.02);
        tolerance = 0.05;
        return promptAnswer;
    }
    static int grow(ScanImage*, uint8_t* edge, int* label, int row0, int col0, int row1, int col1, int id,
                    EdgeRegion& region, const EdgeFitSelection* selection, ModelFit&)
    {
        // Keeps the box as it arrives here, which shows whether it was clamped before the growing
        // was called.
        lastBox[0] = row0;
        lastBox[1] = col0;
        lastBox[2] = row1;
        lastBox[3] = col1;
        label[0] = id;
        edge[1] = 1;
        region.kind = selection && selection->cylinder ? EdgeRegion::KindCylinder : EdgeRegion::KindPlane;
        if (region.kind == EdgeRegion::KindPlane)
            region.setPlane(Vector3d(0, 0, 1), 2.0);
        else
            region.setCylinder(0.5, Vector3d(1, 2, 3), Vector3d(0, 0, 1));
        auto state = std::make_unique<FakeGrowerState>();
        // Ties the state to its region: id 0 gives 40, which the test later reads back through the
        // stored region.
        state->value = 40 + id;
        region.grower = std::move(state);
        region.pixels.push_back({col0, row0});
        return growAnswer;
    }
    static void growAndFit(int*, EdgeRegion& region, int, ScanImage*, const Vector3d& n, double d)
    {
        ++refined;
        EXPECT_EQ(n.z, 1.0);
        // Moves the plane by one, so a grown distance of 2.0 ends as 3.0 only if the refinement
        // ran and its result was kept.
        region.setPlane(n, d + 1);
    }
};

// Installs the fakes for one scope and resets their answers. The destructor puts default hooks
// back, because the hooks outlive a test and other tests here rely on finding none installed.
struct InstalledHooks {
    explicit InstalledHooks(bool all)
    {
        EdgeExtractionHooks h;
        h.tolerancePrompt = Fake::prompt;
        if (all) {
            h.growRegionInBox = Fake::grow;
            h.growAndFit = Fake::growAndFit;
        }
        setEdgeExtractionHooks(h);
        Fake::promptAnswer = 0;
        Fake::growAnswer = 1;
        Fake::refined = 0;
    }
    ~InstalledHooks() { setEdgeExtractionHooks(EdgeExtractionHooks()); }
};

// The fitter is only passed through to the region growing, which the fakes
// do not fit with; the fitting engine's class is out of reach here.
ModelFit& noFitter()
{
    alignas(64) static unsigned char storage[64];
    return *reinterpret_cast<ModelFit*>(storage);
}

} // namespace

TEST(EdgeExtraction, NothingBeforeExtractAndNoPromptMeansNoRun)
{
    CloudTestScan scan(6, 5);
    EdgeExtractor extractor;
    int r0 = 0, c0 = 0, r1 = 2, c1 = 2;
    // The box is valid here; the -1 comes from there being no images yet.
    EXPECT_EQ(extractor.segmentRegion(r0, c0, r1, c1, nullptr, 66, noFitter()), -1);
    // No prompt installed: the run is not started, the images exist.
    EXPECT_FALSE(extractor.extract(&scan));
    EXPECT_TRUE(extractor.isReady());
    ASSERT_NE(extractor.getLabelImage(), nullptr);
    // Index 29 is the last of the 6 x 5 = 30 pixels, so the fill has to reach the end. A label of
    // -1 means no region, since ids start at 0.
    EXPECT_EQ(extractor.getLabelImage()[29], -1);
    EXPECT_EQ(extractor.getEdgeImage()[29], 0);
    // No region growing installed: the growing "fails".
    EXPECT_EQ(extractor.segmentRegion(r0, c0, r1, c1, nullptr, 66, noFitter()), -2);
    EXPECT_TRUE(extractor.getRegions().empty());
}

TEST(EdgeExtraction, RegionsGetIdsFromZeroWithClampedBoxes)
{
    InstalledHooks hooks(true);
    CloudTestScan scan(6, 5);
    EdgeExtractor extractor;
    ASSERT_TRUE(extractor.extract(&scan));
    EXPECT_EQ(extractor.getTolerance(), 0.05);
    EXPECT_EQ(scan.mixedFilterRuns, 1);

    // The corners are passed by reference and clamped in place to inclusive limits: rows 0 to 4
    // and columns 0 to 5.
    int r0 = -5, c0 = -5, r1 = 5 + 3, c1 = 99;
    EdgeFitSelection plane;
    plane.plane = true;
    EXPECT_EQ(extractor.segmentRegion(r0, c0, r1, c1, &plane, 66, noFitter()), 0);
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(r1, 4);
    EXPECT_EQ(c1, 5);
    EXPECT_EQ(Fake::lastBox[2], 4);
    EXPECT_EQ(Fake::refined, 1);

    EdgeFitSelection cylinder;
    cylinder.cylinder = true;
    EXPECT_EQ(extractor.segmentRegion(r0, c0, r1, c1, &cylinder, 12, noFitter()), 1);
    // Still 1: a cylinder does not go through the plane refinement.
    EXPECT_EQ(Fake::refined, 1);
    const EdgeRegion& first = extractor.getRegions().at(0);
    EXPECT_EQ(first.getDisplayValue(), 66);
    EXPECT_EQ(first.getPlane().distance, 3.0);
    ASSERT_NE(first.grower, nullptr);
    EXPECT_EQ(static_cast<const FakeGrowerState&>(*first.grower).value, 40);
    EXPECT_EQ(extractor.getRegions().at(1).getCylinder().radius, 0.5);

    // A growing answer of 0 becomes -1 and a negative one becomes -2. Neither failure uses up an
    // id, so after regions 0 and 1 the next free one is still 2.
    Fake::growAnswer = 0;
    EXPECT_EQ(extractor.segmentRegion(r0, c0, r1, c1, &plane, 66, noFitter()), -1);
    Fake::growAnswer = -1;
    EXPECT_EQ(extractor.segmentRegion(r0, c0, r1, c1, &plane, 66, noFitter()), -2);
    EXPECT_EQ(extractor.nextFreeRegionId(), 2);

    // A new run clears; the scan now has a mixed-pixel mask, so the filter
    // is not run again.
    Fake::growAnswer = 1;
    // The fake prompt checks for 0.02 again, so a second run must not offer the 0.05 accepted in
    // the first.
    ASSERT_TRUE(extractor.extract(&scan));
    EXPECT_EQ(scan.mixedFilterRuns, 1);
    EXPECT_TRUE(extractor.getRegions().empty());
    EXPECT_EQ(extractor.segmentRegion(r0, c0, r1, c1, &plane, 66, noFitter()), 0);
    extractor.clear();
    EXPECT_FALSE(extractor.isReady());
    EXPECT_EQ(extractor.getWidth(), 0);
    EXPECT_EQ(extractor.nextFreeRegionId(), 0);
}

TEST(EdgeExtraction, CancelledPromptKeepsTheImages)
{
    InstalledHooks hooks(true);
    Fake::promptAnswer = -1;
    CloudTestScan scan(3, 3);
    EdgeExtractor extractor;
    // The prompt comes after the images are made and before the mixed-pixel filter, so cancelling
    // leaves the images in place and the filter not run.
    EXPECT_FALSE(extractor.extract(&scan));
    EXPECT_TRUE(extractor.isReady());
    EXPECT_EQ(scan.mixedFilterRuns, 0);
}

TEST(EdgeExtraction, RegionsAreValuesWithTheirOwnGrowerState)
{
    EdgeRegion a;
    a.kind = EdgeRegion::KindPlane;
    a.pixels = {{1, 2}};
    auto state = std::make_unique<FakeGrowerState>();
    state->value = 9;
    a.grower = std::move(state);
    EdgeRegion b(a);
    // Changing the copy must leave the source at 9. The assignment below has to clone in the same
    // way as the copy constructor.
    static_cast<FakeGrowerState&>(*b.grower).value = 10;
    EXPECT_EQ(static_cast<FakeGrowerState&>(*a.grower).value, 9);
    EdgeRegion c;
    c = b;
    EXPECT_EQ(static_cast<FakeGrowerState&>(*c.grower).value, 10);
    EXPECT_EQ(c.pixels.size(), 1u);
    // Without the installed stage, refining a plane changes nothing.
    c.setPlane(Vector3d(1, 0, 0), 4);
    c.refinePlane(nullptr, 0, nullptr);
    EXPECT_EQ(c.getPlane().distance, 4.0);
}

// The pixels the masks take out are the borders between the regions.
TEST(EdgeExtraction, PixelsTakenOutByTheMasksAreBorders)
{
    InstalledHooks hooks(true);
    CloudTestScan scan(6, 5);
    scan.invalidate(2, 3);
    EdgeExtractor extractor;
    ASSERT_TRUE(extractor.extract(&scan));
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(extractor.getEdgeImage()[row * 6 + column] != 0, !scan.isPixelValid(row, column))
                << column << ", " << row;
    // The loop would also pass if no pixel were invalid. This pins the one taken out, at index 2 *
    // 6 + 3 = 15.
    EXPECT_NE(extractor.getEdgeImage()[2 * 6 + 3], 0);
}
