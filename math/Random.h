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
