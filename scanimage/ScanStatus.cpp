/*
 * Holds the message of each scan status and looks it up by row position. The code written in a row
 * is not consulted, so inserting or dropping a row would give the statuses after it the wrong
 * message. Texts come back raw: one with a placeholder still has to be formatted by the caller.
 */
#include "scanimage/ScanStatus.h"

// Rows without a text are codes no scan operation reports.
const ScanStatusEntry scanStatusTable[scanStatusCount] = {
    {0, "Successful read of Scan file."},
    {1, "Unoccupied Scan, ready for images."},
    {2, "Could not open file '%s' "},
    {3, "Invalid Scan file extension!"},
    {4, "Length of Scan file '%s' does not match declared contents!"},
    {5, "Invalid Scan file extension!"},
    {6, "Do not have permission to write file '%s'"},
    {7, "Successful write of Scan file."},
    {8, "Nothing to write!"},
    {9, "Length of Scan file '%s' does not match declared contents!"},
    {10, "[XYZim copy constructor being called.]"},
    {11, "Unknown Scan file format!"},
    {12, ""},
    {13, "A file with this name already exists\nDo you wish to overwrite existing file?"},
    {14, "Could not open ASCII Scan file '%s'!"},
    {15, ""},
    {16, "Cannot allocate memory!"},
    {17, ""},
    {18, ""},
    {19, ""},
    {20, "The Scan has zero size!"},
    {21, "The sub-image size is out of range!\nHit OK to truncate the sub-image."},
    {22, ""},
    {23, ""},
    {24, ""},
    {25, ""},
    {26, ""},
    {27, "Successful read of Scan file."},
    {28, "Successful write of Scan file."},
    {29, "Operation cancelled: Unable to allocate enough memory"},
    {30, "Scan operation successful."},
    {31, ""},
    {32, ""},
    {33, "Signature indicates the file is a QJS and not a QJC"},
    {34, "Signature indicates the file is NOT really a QJS"},
    {35, "No offset found in for this Scan. Will try .ini file"},
    {36, ""},
    {37, "Write error. Output file removed. \n   File System may be full "},
    {38, "Cannot write out a QJC1 format file"},
    {39, "Unrecognised Read File Format.\n  Must be either qjc or qjs"},
    {40, "QJS file corrupted"},
    {41, "Scan file '%s' is damaged"},
    {42, "Scan '%s' is too large for a QJC file (2 GB at most): nothing was saved"},
    {43, ""},
};

// Returns a pointer to a string literal, so the caller must not free or change it. The answer is
// never null, and an empty text can also mean a row without a message.
const char* scanStatusText(int status)
{
    // Guards the array access at both ends: 43 is the last row, while -1 and 44 get the empty
    // text.
    if (status < 0 || status >= scanStatusCount)
        return "";
    return scanStatusTable[status].text;
}
