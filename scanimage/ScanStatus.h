#pragma once

// The scan status codes shared by the scanner scan files and the XYZim
// images. A status is the row index of the table; its text is the message
// shown for it (texts holding "%s" are formatted with the file name first).

enum ScanStatus : int {
    ScanReadOk = 0,
    ScanUnoccupied = 1,
    ScanCannotOpen = 2,
    ScanBadExtension = 3,
    ScanLengthMismatch = 4,
    ScanBadWriteExtension = 5,
    ScanNoWritePermission = 6,
    ScanWriteOk = 7,
    ScanNothingToWrite = 8,
    ScanWriteLengthMismatch = 9,
    ScanCopyConstructed = 10,
    ScanUnknownFormat = 11,
    ScanFileExists = 13,
    ScanAsciiCannotOpen = 14,
    ScanAsciiReadOk = 15,
    ScanNoMemory = 16,
    ScanZeroSize = 20,
    ScanSubImageOutOfRange = 21,
    ScanFileReadOk = 27,
    ScanFileWriteOk = 28,
    ScanOutOfMemory = 29,
    ScanOperationOk = 30,
    ScanIsQjsNotQjc = 33,
    ScanNotReallyQjs = 34,
    ScanNoOffsetFound = 35,
    ScanWriteError = 37,
    ScanCannotWriteQjc1 = 38,
    ScanUnrecognisedFormat = 39,
    ScanQjsCorrupted = 40,
    // A scan file whose structure is broken (cut short, counts or positions
    // that do not fit the file); memory exhaustion keeps its own code 29.
    ScanFileDamaged = 41,
    // A QJC file keeps its line positions in 32 bits: a scan that would need
    // a larger file is not written.
    ScanFileTooLarge = 42,
};

struct ScanStatusEntry {
    int code;
    const char* text;
};

constexpr int scanStatusCount = 44;

// One row per code, code == row index.
extern const ScanStatusEntry scanStatusTable[scanStatusCount];

// The text of a status; an empty text for a code outside the table.
const char* scanStatusText(int status);
