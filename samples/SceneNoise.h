#pragma once
// The noise of the scans of made-up scenes: a fixed sequence of numbers from
// -1 to 1, so that a scan comes out the same every time. The samples' scans
// and the tests' scenes and point sets draw from it.

#include <cstdint>

namespace scenescans {

class Noise {
public:
    explicit Noise(std::uint64_t seed)
        : state(seed)
    {
    }
    double next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }

private:
    std::uint64_t state;
};

} // namespace scenescans
