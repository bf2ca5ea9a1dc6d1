#pragma once

#include <QDataStream>

// Length-prefixed byte blocks of the scan streams: a 32-bit length followed
// by that many raw bytes.

// Reads one block into a new array that the caller frees with delete[].
// Returns false with a null array when the length is negative, larger than
// the data left in the stream, or the array cannot be allocated; the stream
// is then marked ReadCorruptData (except for an allocation failure). A
// length of 0 gives an empty array and true.
bool readByteBlock(QDataStream& stream, char*& out, int& length);

// Writes a block: the 32-bit length, then the bytes.
void writeByteBlock(QDataStream& stream, const char* data, int length);
