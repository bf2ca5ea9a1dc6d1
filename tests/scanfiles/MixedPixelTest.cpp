#include "scanfiles/ScanFile.h"

#include "scanfiles/ScanUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

using PixelValue = std::function<std::uint16_t(int column, int row)>;

void fillLayer(LineStore& store, int columns, int rows, const PixelValue& value)
{
    ASSERT_TRUE(store.createRaw(columns, rows, 0));
    std::vector<std::uint16_t> line(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r)
            line[static_cast<size_t>(r)] = value(c, r);
        store.setLine(c, line.data());
    }
}

// A scan with 1 mm ranges and its intensities as they are stored.
void makeScan(ScanFile& scan, int width, int height, const PixelValue& rangeMm, const PixelValue& intensity)
{
    scan.width = width;
    scan.height = height;
    scan.hasRangeFlag = 1;
    scan.hasIntensityFlag = 1;
    scan.rangeOffsetApplied = 1;
    scan.azimuthCountsPerColumn = 10.0f;
    fillLayer(scan.range, width, height, rangeMm);
    fillLayer(scan.intensity, width, height, intensity);
    scan.combinedMask.create("mixed", DrawMask, width, height);
    scan.selectRangeEncoding(-1); // plain intensities ...
    scan.rangeProvider = &ScanFile::millimetreRange; // ... and plain 1 mm ranges
}

using Pixels = std::set<std::pair<int, int>>; // (column, row)

Pixels clearedPixels(const ImageMask& mask)
{
    Pixels cleared;
    for (int c = 0; c < mask.getWidth(); ++c)
        for (int r = 0; r < mask.getHeight(); ++r)
            if (!mask.testBit(r, c))
                cleared.insert({c, r});
    return cleared;
}

PixelValue constant(std::uint16_t v)
{
    return [v](int, int) { return v; };
}

} // namespace

TEST(MixedPixels, RangeStepMasksThePixelsOnBothSidesOfTheEdge)
{
    ScanFile scan;
    makeScan(scan, 12, 8, [](int c, int) { return c < 6 ? 10000 : 20000; }, constant(1000));
    scan.applyMixedPixelFilter(5.0f, 2, true);

    ImageMask* mask = scan.findImageMask(MixedPixelMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isShown());
    Pixels expected;
    for (int r = 2; r <= 5; ++r) {
        expected.insert({5, r});
        expected.insert({6, r});
    }
    EXPECT_EQ(clearedPixels(*mask), expected);
    EXPECT_FALSE(scan.isPixelValid(3, 5));
    EXPECT_TRUE(scan.isPixelValid(3, 4));

    // Allowing three failures keeps them all; a gentler edge passes too.
    scan.applyMixedPixelFilter(5.0f, 3, false);
    EXPECT_TRUE(clearedPixels(*mask).empty());
    EXPECT_FALSE(mask->isShown());
    ScanFile gentle;
    makeScan(gentle, 12, 8, [](int c, int) { return static_cast<std::uint16_t>(10000 + c); }, constant(1000));
    gentle.applyMixedPixelFilter(5.0f, 0, true);
    EXPECT_TRUE(clearedPixels(*gentle.findImageMask(MixedPixelMask)).empty());
}

TEST(MixedPixels, ZeroRangesNeverFailAndWeakBordersAreCleared)
{
    ScanFile scan;
    // One lone return in the middle, nothing around it; weak intensities in
    // column 0 and row 4 only.
    makeScan(
        scan, 10, 8, [](int c, int r) { return c == 4 && r == 3 ? 15000 : 0; },
        [](int c, int r) { return c == 0 || r == 4 ? 150 : 1000; });
    scan.applyMixedPixelFilter(10.0f, 0, true);
    ImageMask* mask = scan.findImageMask(MixedPixelMask);
    ASSERT_NE(mask, nullptr);
    Pixels expected;
    for (int r = 0; r < 8; ++r)
        expected.insert({0, r});
    for (int c : {0, 1, 8, 9}) // only the two outer columns on each side
        expected.insert({c, 4});
    EXPECT_EQ(clearedPixels(*mask), expected);

    // Eight failures allowed: no interior pixel can be masked.
    ScanFile noisy;
    makeScan(
        noisy, 10, 8, [](int c, int r) { return static_cast<std::uint16_t>((c + r) % 2 ? 5000 : 30000); },
        constant(1000));
    noisy.applyMixedPixelFilter(10.0f, 8, true);
    EXPECT_TRUE(clearedPixels(*noisy.findImageMask(MixedPixelMask)).empty());
    noisy.applyMixedPixelFilter(10.0f, 3, true); // four neighbours fail
    EXPECT_FALSE(clearedPixels(*noisy.findImageMask(MixedPixelMask)).empty());
}

namespace {

// Points of a wall 10 m in front of the scanner, with one pixel thrown 5 m
// behind it as a mixed return would be.
class WallScan : public ScanFile {
public:
    bool wallPoint(float column, float row, Vector3f& out)
    {
        const int c = static_cast<int>(column), r = static_cast<int>(row);
        const float y = (c == 5 && r == 4) ? 15.0f : 10.0f;
        out = Vector3f(c * 0.1f, y, r * 0.1f);
        return true;
    }
};

} // namespace

TEST(MixedPixels, DirectionTestForScansWithPoints)
{
    WallScan scan;
    makeScan(scan, 10, 8, constant(10000), constant(1000));
    scan.pointProvider = static_cast<ScanFile::PointProvider>(&WallScan::wallPoint);
    scan.headerFlagD = 1;
    ImageMask* mask = scan.getImageMask(MixedPixelMask, false);
    mask->clearBit(2, 2); // set again by the test

    // The incidence-angle test does nothing to such scans.
    scan.maskMixedPixelsByAngle(1, 1, 9, 7, 5.0f, 0, false);
    EXPECT_EQ(clearedPixels(*mask), (Pixels {{2, 2}}));
    EXPECT_TRUE(mask->isShown());

    scan.applyMixedPixelFilter(80.0f, 2, true);
    Pixels expected {{5, 4}};
    for (int c = 0; c < 10; ++c) {
        expected.insert({c, 0});
        expected.insert({c, 7});
    }
    for (int r = 0; r < 8; ++r) {
        expected.insert({0, r});
        expected.insert({9, r});
    }
    EXPECT_EQ(clearedPixels(*mask), expected);
    EXPECT_FALSE(scan.isPixelValid(4, 5));
}

TEST(MixedPixels, IntensityLookupSamplesTheValidPixels)
{
    struct Case {
        int width, height, step;
    };
    // A small scan is sampled whole; a larger one every second pixel.
    for (const Case& t : {Case {64, 64, 1}, Case {600, 300, 2}}) {
        ScanFile scan;
        const PixelValue intensity = [](int c, int r) { return static_cast<std::uint16_t>((c * 131 + r * 17) % 60000); };
        makeScan(scan, t.width, t.height, constant(10000), intensity);
        // Invalid pixels, with intensities that would show in the table.
        for (int c = 0; c < t.width; c += 2)
            for (int r = 0; r < 10; r += 2)
                scan.combinedMask.clearBit(r, c);
        std::vector<std::uint16_t> samples;
        for (int c = 0; c < t.width; c += t.step)
            for (int r = 0; r < t.height; r += t.step)
                if (scan.combinedMask.testBit(r, c))
                    samples.push_back(intensity(c, r));
        std::vector<std::uint8_t> expected(1024);
        buildEqualisationTable(samples.data(), static_cast<int>(samples.size()), expected.data(), 1024);

        scan.buildIntensityLookup();
        EXPECT_EQ(std::memcmp(scan.lookupBuffer, expected.data(), 1024), 0) << t.width;
    }
}
