#pragma once
// Files that a document names (a model report's plans, pictures, surfaces
// and scans, the report itself) are read only when they are what they claim
// to be: a regular file, judged by where a link leads, of no more bytes than
// a file of its kind may have. A device, a FIFO or a socket is never opened
// for reading (a FIFO would hold the program in open() until a writer
// comes; a device gives bytes without end), and a file is opened without
// waiting and checked again once open, so that one swapped for a FIFO
// after the check is not waited on either.

#include <QByteArray>

#include <string>

// The most bytes a DXF plan may have: a floor plan is a few megabytes, and
// its drawing takes a few times its bytes once read.
constexpr long long maxPlanFileBytes = 128LL << 20;

// Whether path, followed through links, names a regular file of at most
// maxBytes bytes (a negative maxBytes sets no bound); otherwise why not, in
// words that follow "it" in a message: "does not exist", "is a device",
// "is a FIFO", "is a socket", "is a folder", "is 300000000 bytes, more
// than the 256 MB a plan may have" (kind names what the file is: "a plan").
// size gets the file's length when it is one.
bool isRegularFileWithin(const std::string& path, long long maxBytes, const char* kind, std::string* whyNot = nullptr,
    long long* size = nullptr);

// Opens such a file for reading: a descriptor, without O_NONBLOCK once it
// is known to be a regular file, or -1 with why not.
int openRegularFile(const std::string& path, long long maxBytes, const char* kind, std::string* whyNot = nullptr);

// Reads the whole of such a file; false with why not (also when it cannot
// be read).
bool readRegularFile(
    const std::string& path, long long maxBytes, const char* kind, QByteArray& bytes, std::string* whyNot = nullptr);

// A bound in bytes for a message: "256 MB", "3 KB" when it is a whole
// number of such units (of 1024), else "1000 bytes".
std::string byteCountText(long long bytes);
