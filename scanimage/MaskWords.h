#pragma once
// The memory of a mask's words, for the mask's own sources.

#include <cstdint>

// count words, uninitialised (one word for a count below 1); null when they
// cannot be had. Masks of large scans come in huge pages: fresh memory in
// small pages costs a page fault every 4 KB.
uint32_t* allocateMaskWords(long long count);
void freeMaskWords(uint32_t* words);
