#pragma once

#include "scanimage/XYZimHeader.h"

#include <cstdint>
#include <string>

// Layout facts of .XYZim files shared by the readers, the writers and the
// tests. The readers and writers themselves are members of XYZim.

constexpr int xyzimV3HeaderSize = 480;
constexpr int xyzimV4HeaderSize = 352;

enum XYZimLengthCheck { XYZimLengthEqual = 0, XYZimLengthDiffers = 1, XYZimLengthUnknown = 2 };

// The length a file of the given version with this header must have:
// header + intensity + range + (points + version-3 deletion words + masks).
// -1 for a version other than 3 and 4; -2 when the header's sizes or counts
// are negative or so large that no file could hold them.
long long expectedXYZimFileLength(const XYZimHeader& header, int version);

// Compares fileLength with the expected length. An unknown version shows
// "Unknown Scan file format!" through the XYZim message callback.
XYZimLengthCheck checkFileLength(const XYZimHeader& header, int version, long long fileLength);

// The header of a version-3 file (480 bytes as read, in the file's byte
// order) converted into a version-4 header of this machine's byte order.
// swap reverses the bytes of the multi-byte fields first.
void convertXYZimV3Header(const unsigned char* v3, bool swap, XYZimHeader& out);

// Reverses the bytes of every multi-byte field of a version-4 header held in
// the other byte order; the byte-order word becomes this machine's.
void swapXYZimHeader(XYZimHeader& header);

// A status text with its "%s" replaced by name (the file name may itself
// hold '%', so it is never used as a format).
std::string scanStatusMessage(int status, const std::string& name);
