#include "math/Random.h"

#include <cstdint>

// The linear congruential generator the C standard gives as its example
// rand(): fixed constants, 15 bits out.
static std::uint32_t randomState = 1;

int orvRand()
{
    randomState = randomState * 1103515245u + 12345u;
    return static_cast<int>((randomState / 65536u) % 32768u);
}

void orvSrand(unsigned int seed) { randomState = seed; }
