#pragma once
// The program's one source of pseudo-random numbers. It has exactly the range
// of the C library's rand() (0 to 32767) but does not depend on the C library,
// so results are the same everywhere and tests can fix the seed.

constexpr int ORV_RAND_MAX = 32767;

// Next number in 0 .. ORV_RAND_MAX.
int orvRand();

// Restarts the sequence; the sequence after orvSrand(1) is the one a fresh
// program starts with.
void orvSrand(unsigned int seed);

#include <cstdint>

// The same generator with a state of its own, for work split into pieces
// that may run on any thread: piece k draws from the stream made from
// (seed, k), so what a piece draws does not depend on which thread runs it or
// on the order in which the pieces run.
class RandomStream {
public:
    RandomStream(unsigned int seed, unsigned int piece);
    // Next number in 0 .. ORV_RAND_MAX.
    int next()
    {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state / 65536u) % 32768u);
    }

private:
    std::uint32_t state;
};
