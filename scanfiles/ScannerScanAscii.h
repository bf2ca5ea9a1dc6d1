#pragma once
// ASCII point lists of a scanner scan: the same lines as the XYZim image's
// ASCII writer ("X Y Z" or "X Y Z value"), so that either kind of scan
// exports to files the ASCII point reader takes back.

#include <iosfwd>

class ScannerScan;

// Appends the scan's points, transformed by the row-major 4 x 4 matrix
// (column vectors; null for none), to an open stream: the pixels of the
// visible clouds when cloudsOnly, else the valid pixels of the active region
// (the whole scan or the selected partial). withValue adds the intensity
// when the scan has one. Answers the number of lines written.
long long writeScannerScanAscii(
    ScannerScan& scan, std::ostream& stream, const double* matrix, bool cloudsOnly, bool withValue);
