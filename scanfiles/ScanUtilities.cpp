/*
 * Swaps the bytes of single values for readers of binary scan files and builds a table that
 * spreads scanner intensities over the display greys. The table is made by counting the non-zero
 * values, cutting their range into bands of roughly equal population and giving each band the next
 * grey level. The functions keep no state between calls.
 */
#include "scanfiles/ScanUtilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

int getHostByteOrder()
{
    // Every file this system writes says 1; the word only tells files of a
    // foreign writer apart.
    return 1;
}

int swapByteOrder(int size, char* value)
{
    if (size != 2 && size != 4 && size != 8)
        return 0;
    std::reverse(value, value + size);
    return size;
}

bool buildEqualisationTable(const std::uint16_t* values, int count, std::uint8_t* table, int tableSize)
{
    if (!table || tableSize <= 0)
        return true;
    std::memset(table, 0, static_cast<size_t>(tableSize));
    if (!values || count <= 0)
        return true;

    std::vector<std::uint32_t> histogram(65536, 0);
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        if (values[i] != 0) {
            ++histogram[values[i]];
            ++total;
        }
    }
    if (total == 0)
        return true; // nothing to equalise: a table of zeros

    int minValue = 0;
    int maxValue = 0;
    long long distinct = 0;
    for (int v = 1; v < 65536; ++v) {
        if (histogram[v] != 0) {
            if (minValue == 0)
                minValue = v;
            maxValue = v;
            ++distinct;
        }
    }

    // Values seen only once are ignored at both ends so that a few stray
    // samples do not stretch the scale.
    int first = minValue;
    for (int v = 1; v < 65536; ++v) {
        if (histogram[v] > 1) {
            first = v;
            break;
        }
    }
    // If no value above the smallest one repeats, the upper end stays at the largest value.
    int last = maxValue;
    for (int v = 65535; v >= 1 && v > minValue; --v) {
        if (histogram[v] > 1) {
            last = v;
            break;
        }
    }

    // The mean number of samples per distinct value, at least 1: 1000 samples of 50 values close a
    // band after every 20 or more samples.
    const long long perBand = total / distinct;
    std::vector<int> cuts;
    long long sum = 0;
    for (int v = first; v <= last; ++v) {
        sum += histogram[v];
        if (sum >= perBand) {
            cuts.push_back(v);
            sum = 0;
        }
    }
    // Four cuts give a step of 59.75, so the bands get levels 0, 59, 119, 179 and 239 once
    // truncated.
    const double step = cuts.empty() ? 1.0 : 239.0 / static_cast<double>(cuts.size());

    std::vector<std::uint8_t> levels(65536, 0);
    double level = 0.0;
    size_t nextCut = 0;
    for (int v = 0; v < 65536; ++v) {
        // Values below the first cut, 0 among them, stay at level 0. Past the last cut the level
        // keeps growing and the clamp holds it at 239.
        if (nextCut >= cuts.size() || v >= cuts[nextCut]) {
            level += step;
            if (nextCut < cuts.size())
                ++nextCut;
        }
        level = std::clamp(level, 0.0, 239.0);
        levels[v] = static_cast<std::uint8_t>(level);
    }

    // Each entry takes the level of the first value it covers: with 1024 entries the stride is 64
    // and entry 400 shows value 25600.
    const int stride = 65536 / tableSize;
    for (int e = 0; e < tableSize; ++e) {
        const long long v = static_cast<long long>(e) * stride;
        table[e] = v < 65536 ? levels[static_cast<size_t>(v)] : levels[65535];
    }
    return true;
}
