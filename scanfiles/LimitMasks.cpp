// Range and intensity limit masks: the pixels whose raw range or intensity
// lies outside the scan's limits are removed by the TooNear/TooFar and
// TooLow/TooHigh masks. The limits go into the header parameters so that a
// saved file carries them.
#include "scanfiles/ScanFile.h"

#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Whether any of the n values lies outside [low, high]. Most columns of a
// scan lie wholly inside its limits, so a column is first looked at as a
// whole; blocks of a fixed size let the compiler compare many values at once.
bool anyValueOutside(const std::uint16_t* values, int n, std::int32_t low, std::int32_t high)
{
    constexpr int block = 64;
    int i = 0;
    for (; i + block <= n; i += block) {
        std::uint16_t least = 0xffff;
        std::uint16_t most = 0;
        for (int k = 0; k < block; ++k) {
            const std::uint16_t v = values[i + k];
            least = v < least ? v : least;
            most = v > most ? v : most;
        }
        if (least < low || most > high)
            return true;
    }
    for (; i < n; ++i)
        if (values[i] < low || values[i] > high)
            return true;
    return false;
}

// Every pixel of the column above high is cleared in highMask, every other
// pixel below low in lowMask.
template <typename Value>
void clearOutside(const Value* values, int rows, int column, const LimitSetting& limit, ImageMask* lowMask,
                  ImageMask* highMask)
{
    for (int j = 0; j < rows; ++j) {
        const long long v = values[j];
        if (v > limit.high) {
            if (highMask)
                highMask->clearBit(j, column);
        } else if (v < limit.low) {
            if (lowMask)
                lowMask->clearBit(j, column);
        }
    }
}

// One pass over the columns: every pixel above high is cleared in highMask,
// every other pixel below low in lowMask. Columns without data keep all
// their bits. The compared values are the layer's own, or, given
// columnValues, what it makes of a whole column, one per row.
void limitPass(ScanFile& scan, const char* title, LineStore& store, int lowType, int highType,
               const LimitSetting& limit, bool showProgress,
               const std::function<void(int column, long long* values)>* columnValues)
{
    const bool started = showProgress && scanProgressBegin(title, 25, false) == 0;
    if (started)
        scanProgressStep(0, 25, false);

    ImageMask* lowMask = scan.getImageMask(lowType, false);
    ImageMask* highMask = scan.getImageMask(highType, false);
    for (ImageMask* mask : {lowMask, highMask}) {
        if (!mask)
            continue;
        mask->fill(true);
        if (mask->isShown())
            mask->setShown(false);
    }

    // Every pixel is read, so every line ends up plain: inflate them all
    // first, side by side, rather than one by one on first touch.
    store.inflateLines(0, scan.width);

    // A scan narrower than 25 columns still reports every column.
    const int interval = std::max(scan.width / 25, 1);
    const int rows = std::max(scan.height, 0);
    unsigned step = 0;
    std::vector<long long> values(columnValues ? static_cast<size_t>(rows) : 0);
    std::vector<std::uint16_t> room(columnValues ? 0 : static_cast<size_t>(rows));
    for (int i = 0; i < scan.width; ++i) {
        if (i % interval == 0 && showProgress)
            scanProgressStep(step++, 0, false);
        const ScanLine* line = store.getLine(i);
        if (!line || line->getStatus() == ScanLineEmpty)
            continue;
        if (columnValues) {
            (*columnValues)(i, values.data());
            clearOutside(values.data(), rows, i, limit, lowMask, highMask);
        } else {
            const std::uint16_t* samples = store.columnValues(i, rows, room.data());
            if (anyValueOutside(samples, rows, limit.low, limit.high))
                clearOutside(samples, rows, i, limit, lowMask, highMask);
        }
    }
    if (started)
        scanProgressEnd();
}

} // namespace

void ScanFile::applyRangeIntensityLimits(bool doRange, bool doIntensity, bool showProgress)
{
    if (doIntensity) {
        limitPass(*this, "Limiting Intensity ...", intensity, TooLowMask, TooHighMask, intensityLimit, showProgress,
                  nullptr);
        setParamInt(15052, intensityLimit.high);
        setParamInt(15053, intensityLimit.low);
        // With the range limits as well, the table is built once, after both.
        if (!doRange)
            buildIntensityLookup();
    }
    if (doRange) {
        const int model = getScannerModel();
        std::vector<std::uint16_t> column(static_cast<size_t>(std::max(height, 0)));
        // The ranges of one sensor are compared as it measures them; any
        // other's are the stored values themselves.
        const std::function<void(int, long long*)> sensorRanges = [this, model, &column](int i, long long* values) {
            range.getColumn(i, height, column.data());
            for (int j = 0; j < height; ++j) {
                const long long r = column[size_t(j)];
                long long v = r;
                if (!hasFineRange)
                    v = r + 65536LL * rangeWrapCount(i, j);
                else if (model == 1)
                    v = r * 8 / 5;
                else if (model == 2)
                    v = r * 16 / 5;
                values[j] = v;
            }
        };
        limitPass(*this, "Limiting Range ...", range, TooNearMask, TooFarMask, rangeLimit, showProgress,
                  sensorModel == 1005 ? &sensorRanges : nullptr);
        setParamInt(15050, rangeLimit.low);
        setParamInt(15051, rangeLimit.high);
        buildIntensityLookup();
    }
}
