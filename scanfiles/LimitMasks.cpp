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

// One pass over the columns: every pixel above high is cleared in highMask,
// every other pixel below low in lowMask. Columns without data keep all
// their bits. columnValues gives the compared values of a whole column, one
// per row.
void limitPass(ScanFile& scan, const char* title, LineStore& store, int lowType, int highType,
               const LimitSetting& limit, bool showProgress,
               const std::function<void(int column, long long* values)>& columnValues)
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
    unsigned step = 0;
    std::vector<long long> values(static_cast<size_t>(std::max(scan.height, 0)));
    for (int i = 0; i < scan.width; ++i) {
        if (i % interval == 0 && showProgress)
            scanProgressStep(step++, 0, false);
        const ScanLine* line = store.getLine(i);
        if (!line || line->getStatus() == ScanLineEmpty)
            continue;
        columnValues(i, values.data());
        for (int j = 0; j < scan.height; ++j) {
            const long long v = values[size_t(j)];
            if (v > limit.high) {
                if (highMask)
                    highMask->clearBit(j, i);
            } else if (v < limit.low) {
                if (lowMask)
                    lowMask->clearBit(j, i);
            }
        }
    }
    if (started)
        scanProgressEnd();
}

} // namespace

void ScanFile::applyRangeIntensityLimits(bool doRange, bool doIntensity, bool showProgress)
{
    if (doIntensity) {
        std::vector<std::uint16_t> column(static_cast<size_t>(std::max(height, 0)));
        limitPass(*this, "Limiting Intensity ...", intensity, TooLowMask, TooHighMask, intensityLimit, showProgress,
                  [this, &column](int i, long long* values) {
                      intensity.getColumn(i, height, column.data());
                      std::copy(column.begin(), column.end(), values);
                  });
        setParamInt(15052, intensityLimit.high);
        setParamInt(15053, intensityLimit.low);
        buildIntensityLookup();
    }
    if (doRange) {
        const int model = getScannerModel();
        std::vector<std::uint16_t> column(static_cast<size_t>(std::max(height, 0)));
        limitPass(*this, "Limiting Range ...", range, TooNearMask, TooFarMask, rangeLimit, showProgress,
                  [this, model, &column](int i, long long* values) {
                      range.getColumn(i, height, column.data());
                      for (int j = 0; j < height; ++j) {
                          const long long r = column[size_t(j)];
                          long long v = r;
                          if (sensorModel == 1005) {
                              if (!hasFineRange)
                                  v = r + 65536LL * rangeWrapCount(i, j);
                              else if (model == 1)
                                  v = r * 8 / 5;
                              else if (model == 2)
                                  v = r * 16 / 5;
                          }
                          values[j] = v;
                      }
                  });
        setParamInt(15050, rangeLimit.low);
        setParamInt(15051, rangeLimit.high);
        buildIntensityLookup();
    }
}
