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

RandomStream::RandomStream(unsigned int seed, unsigned int piece)
{
    // Neighbouring pieces must not start on neighbouring states, whose first
    // draws would be almost the same: mix the pair into the start state.
    std::uint64_t x = (static_cast<std::uint64_t>(seed) << 32) | piece;
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    state = static_cast<std::uint32_t>(x >> 32);
}
