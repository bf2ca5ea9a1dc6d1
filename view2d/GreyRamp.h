#pragma once
// The grey level of a value on a linear ramp from low (black) to high
// (white): 0 below low, 255 above high, (value - low) * 255 / (high - low)
// between, and 0 when low and high are the same. Pictures take it for
// millions of pixels with the same ramp, so the division is made once, as a
// multiplier that gives the very same quotients.

#include <cstdint>

class GreyRamp {
public:
    GreyRamp(int low, int high)
        : low_(low)
        , high_(high)
    {
        const long long span = static_cast<long long>(high) - low;
        // With span up to 2^16 every numerator lies below 2^24, where the
        // rounded-up reciprocal at 40 bits is exact.
        if (span > 0 && span <= 65535) {
            multiplier = (std::uint64_t(1) << 40) / static_cast<std::uint64_t>(span) + 1;
            exact = true;
        }
    }

    int grey(int value) const
    {
        if (value < low_)
            return 0;
        if (value > high_)
            return 255;
        if (high_ == low_)
            return 0;
        if (exact)
            return static_cast<int>((static_cast<std::uint64_t>(value - low_) * 255u * multiplier) >> 40);
        return (value - low_) * 255 / (high_ - low_);
    }

private:
    int low_, high_;
    std::uint64_t multiplier = 0;
    bool exact = false;
};
