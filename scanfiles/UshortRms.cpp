#include "scanfiles/ScanUtilities.h"

#include <cmath>

double ushortRms(const std::uint16_t* values, int count, double* mean)
{
    if (!values || count < 2) {
        if (mean)
            *mean = 0.0;
        return 0.0;
    }
    // Extended precision: the sum of squares of a whole scan line exceeds
    // what a double holds exactly.
    long double sum = 0.0L;
    long double squares = 0.0L;
    for (int i = 0; i < count; ++i) {
        const long double v = values[i];
        sum += v;
        squares += v * v;
    }
    if (mean)
        *mean = static_cast<double>(sum / count);
    const long double variance = (squares - sum * sum / count) / (count - 1);
    return variance > 0.0L ? static_cast<double>(std::sqrt(variance)) : 0.0;
}
