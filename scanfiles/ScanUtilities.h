#pragma once
// Byte-order word of the binary scan files, the byte swap readers apply when a
// file was written with another order, and the display equalisation table of
// scanner intensities.

#include <cstdint>

// The byte-order word of this system; writers of binary scan files store it,
// readers compare the word they find with it.
int getHostByteOrder();

// Reverses the `size` bytes at `value` in place for sizes 2, 4 and 8 and
// answers size; any other size changes nothing and answers 0.
int swapByteOrder(int size, char* value);

// Sample standard deviation of count 16-bit values (mean into *mean); both
// 0 for fewer than two values. Kept in its own source so that a program
// linking another definition of it from the scan images does not pull both.
double ushortRms(const std::uint16_t* values, int count, double* mean);

// Fills `table` with `tableSize` display levels 0 to 239 that spread the
// non-zero values evenly over the grey scale. All-zero input gives a table of
// zeros. Always true.
bool buildEqualisationTable(const std::uint16_t* values, int count, std::uint8_t* table, int tableSize);
