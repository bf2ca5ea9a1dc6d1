/*
 * Checks applyRangeIntensityLimits, whose three flags ask for range limits, intensity limits and
 * progress reports. Each scan is filled from simple formulas, so the tests can work out for every
 * pixel whether it should be kept and compare that with the masks. A set mask bit means the pixel
 * stays. The limits used are also expected among the scan's parameters, and the progress test
 * records the callbacks in a shared list.
 */
#include "scanfiles/ScanFile.h"

#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using PixelValue = std::function<std::uint16_t(int column, int row)>;

// Stores the layer column by column: each line holds one column, with a value per row. A failed
// assertion here leaves only this helper, not the test that called it.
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

// Gives values from 0 to 699. Column 2, row 1 gives 74 + 101 = 175 and column 5, row 3 gives 185 +
// 303 = 488, so limits placed there fall exactly on pixels.
std::uint16_t intensityAt(int c, int r)
{
    return static_cast<std::uint16_t>((c * 37 + r * 101) % 700);
}

// Stays below 40000, so the raw value fits 16 bits.
std::uint16_t rangeAt(int c, int r)
{
    return static_cast<std::uint16_t>((c * 997 + r * 1301) % 40000);
}

constexpr int W = 30, H = 10, EmptyColumn = 7;

void makeScan(ScanFile& scan, int width = W)
{
    scan.width = width;
    scan.height = H;
    scan.hasIntensityFlag = 1;
    scan.hasRangeFlag = 1;
    fillLayer(scan.intensity, width, H, intensityAt);
    fillLayer(scan.range, width, H, rangeAt);
    // One cleared column stands for missing data, which no limit may remove. A scan of 7 columns
    // or fewer has no such column.
    if (width > EmptyColumn) {
        scan.intensity.getLine(EmptyColumn)->clear();
        scan.range.getLine(EmptyColumn)->clear();
    }
    scan.combinedMask.create("limits", DrawMask, width, H);
}

} // namespace

TEST(LimitMasks, IntensityMasksRemoveExactlyThePixelsOutsideTheLimits)
{
    ScanFile scan;
    makeScan(scan);
    scan.intensityLimit = {true, 175, 488}; // the intensities of (2, 1) and (5, 3)
    ImageMask* low = scan.getImageMask(TooLowMask, false);
    // Its intensity is 111 + 303 = 414, inside the limits, so the bit has to be set again.
    low->clearBit(3, 3); // a pixel removed earlier comes back when inside the limits
    ASSERT_TRUE(low->isShown());

    scan.applyRangeIntensityLimits(false, true, false);

    ImageMask* high = scan.findImageMask(TooHighMask);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(scan.findImageMask(TooLowMask), low);
    EXPECT_FALSE(low->isShown());
    EXPECT_FALSE(high->isShown());
    int atLimit = 0, removed = 0;
    for (int c = 0; c < W; ++c) {
        for (int r = 0; r < H; ++r) {
            const int v = intensityAt(c, r);
            const bool data = c != EmptyColumn;
            // The comparison is strict, so a pixel exactly on a limit stays in both masks.
            EXPECT_EQ(low->testBit(r, c) != 0, !(data && v < 175)) << c << "," << r << " " << v;
            EXPECT_EQ(high->testBit(r, c) != 0, !(data && v > 488)) << c << "," << r << " " << v;
            atLimit += data && (v == 175 || v == 488);
            removed += data && (v < 175 || v > 488);
        }
    }
    // Guards against an empty check: some pixels must lie on a limit and some outside.
    EXPECT_GT(atLimit, 0);
    EXPECT_GT(removed, 0);
    EXPECT_FALSE(low->testBit(0, 0)); // intensity 0
    // The upper intensity limit comes first, in 15052, and the lower in 15053; the range limits
    // are the other way round, with the lower in 15050.
    EXPECT_EQ(scan.getParamInt(15052, 0), 488);
    EXPECT_EQ(scan.getParamInt(15053, 0), 175);
    EXPECT_EQ(scan.getParamKind(15050), 0);
    EXPECT_EQ(scan.findImageMask(TooNearMask), nullptr);
}

struct RangeLimitCase {
    // Also becomes the end of the test's name, so it may hold only letters, digits and underscores
    // and must differ from the other cases.
    const char* name;
    int sensorModel;
    int scannerModel;
    bool fine;
    int low, high;
    // The value compared with the limits, from the raw range and the number
    // of wrap masks that keep the pixel.
    long long (*value)(long long raw, int wraps);
};

// Cases print by their names.
void PrintTo(const RangeLimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class RangeLimits : public ::testing::TestWithParam<RangeLimitCase> {};

TEST_P(RangeLimits, RangeMasksRemoveExactlyThePixelsOutsideTheLimits)
{
    const RangeLimitCase& t = GetParam();
    ScanFile scan;
    makeScan(scan);
    scan.sensorModel = t.sensorModel;
    scan.intensity.encoding = t.scannerModel;
    scan.hasFineRange = t.fine;
    // Two wrap masks: the first keeps even columns, the second every fourth.
    for (int every : {2, 4}) {
        // The two passes need separate masks; with a shared one the second fill would wipe the
        // even columns set by the first.
        ImageMask* wrap = scan.getImageMask(LongRangeMask, true);
        wrap->fill(false);
        for (int c = 0; c < W; c += every)
            for (int r = 0; r < H; ++r)
                wrap->setBit(r, c);
        scan.rangeWrapMasks.push_back(wrap);
    }
    scan.rangeLimit = {true, t.low, t.high};
    scan.applyRangeIntensityLimits(true, false, false);

    ImageMask* nearMask = scan.findImageMask(TooNearMask);
    ImageMask* farMask = scan.findImageMask(TooFarMask);
    ASSERT_NE(nearMask, nullptr);
    ASSERT_NE(farMask, nullptr);
    int removedNear = 0, removedFar = 0;
    for (int c = 0; c < W; ++c) {
        // Column 4 is kept by both masks and counts 2 wraps, column 6 by the first alone and
        // counts 1, column 5 by neither.
        const int wraps = c % 4 == 0 ? 2 : (c % 2 == 0 ? 1 : 0);
        for (int r = 0; r < H; ++r) {
            const long long v = t.value(rangeAt(c, r), wraps);
            const bool data = c != EmptyColumn;
            EXPECT_EQ(nearMask->testBit(r, c) != 0, !(data && v < t.low)) << c << "," << r << " " << v;
            EXPECT_EQ(farMask->testBit(r, c) != 0, !(data && v > t.high)) << c << "," << r << " " << v;
            removedNear += data && v < t.low;
            removedFar += data && v > t.high;
        }
    }
    EXPECT_GT(removedNear, 0);
    EXPECT_GT(removedFar, 0);
    EXPECT_EQ(scan.getParamInt(15050, 0), t.low);
    EXPECT_EQ(scan.getParamInt(15051, 0), t.high);
    EXPECT_EQ(scan.findImageMask(TooLowMask), nullptr);
}

// The fine range is scaled only for scanner models 1 and 2: raw 10000 becomes 16000 or 32000, in
// whole-number arithmetic. Without it, sensor 1005 adds 65536 for each wrap mask that keeps the
// pixel, so raw 30000 with one wrap is 95536 and beyond 90000, while with none it is inside. The
// plain sensor ignores the wrap masks, though they are set there too.
INSTANTIATE_TEST_SUITE_P(
    SensorModels, RangeLimits,
    ::testing::Values(
        RangeLimitCase {"plain", 1, 0, false, 10000, 30000, [](long long r, int) { return r; }},
        RangeLimitCase {"calibratedFine16", 1005, 1, true, 10000, 50000, [](long long r, int) { return r * 8 / 5; }},
        RangeLimitCase {"calibratedFine32", 1005, 2, true, 20000, 90000, [](long long r, int) { return r * 16 / 5; }},
        RangeLimitCase {"calibratedFineOtherModel", 1005, 0, true, 10000, 30000, [](long long r, int) { return r; }},
        RangeLimitCase {"calibratedWrapped", 1005, 1, false, 10000, 90000,
                        [](long long r, int wraps) { return r + 65536LL * wraps; }}),
    [](const ::testing::TestParamInfo<RangeLimitCase>& info) { return std::string(info.param.name); });

TEST(LimitMasks, NothingAskedNothingChanged)
{
    ScanFile scan;
    makeScan(scan);
    scan.modified = false;
    // Even with progress asked for, no limits means no masks, no parameters and no modified mark.
    scan.applyRangeIntensityLimits(false, false, true);
    EXPECT_TRUE(scan.masks.isEmpty());
    EXPECT_TRUE(scan.parameters.empty());
    EXPECT_FALSE(scan.modified);
}

namespace {
// Shared by the three callbacks below, which each add one line, so the order of the calls can be
// checked as well as their arguments.
std::vector<std::string> progress;
int beginProgress(const std::string& title, int total, bool)
{
    progress.push_back("begin " + title + " " + std::to_string(total));
    return 0;
}
void stepProgress(unsigned step, int steps, bool absolute)
{
    progress.push_back("step " + std::to_string(step) + " " + std::to_string(steps) + " " + std::to_string(absolute));
}
bool endProgress()
{
    progress.push_back("end");
    return true;
}
} // namespace

TEST(LimitMasks, ProgressStepsForNarrowAndWideScans)
{
    struct Case {
        int width;
        int columnSteps;
    };
    // Under 25 columns every column is a step.
    for (const Case& c : {Case {7, 7}, Case {24, 24}, Case {50, 25}, Case {60, 30}}) {
        ScanFile scan;
        makeScan(scan, c.width);
        const auto oldBegin = setScanProgressBeginCallback(beginProgress);
        const auto oldStep = setScanProgressStepCallback(stepProgress);
        const auto oldEnd = setScanProgressEndCallback(endProgress);
        progress.clear();
        scan.applyRangeIntensityLimits(true, false, true);
        // Holds the calls made with the third argument true; the run after it, with false, must
        // make none.
        const std::vector<std::string> quiet = progress;
        progress.clear();
        scan.applyRangeIntensityLimits(true, false, false);
        // The callbacks go back before the checks, since a failed ASSERT leaves the test at once
        // and would otherwise keep them installed for later tests.
        setScanProgressBeginCallback(oldBegin);
        setScanProgressStepCallback(oldStep);
        setScanProgressEndCallback(oldEnd);

        EXPECT_TRUE(progress.empty());
        // Three calls come on top of the column steps: the begin, the step that sets the total,
        // and the end.
        ASSERT_EQ(quiet.size(), static_cast<size_t>(c.columnSteps + 3)) << c.width;
        EXPECT_EQ(quiet.front(), "begin Limiting Range ... 25");
        EXPECT_EQ(quiet[1], "step 0 25 0");
        EXPECT_EQ(quiet[2], "step 0 0 0");
        EXPECT_EQ(quiet[quiet.size() - 2], "step " + std::to_string(c.columnSteps - 1) + " 0 0");
        EXPECT_EQ(quiet.back(), "end");
    }
}
