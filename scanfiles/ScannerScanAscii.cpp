/*
 * Exports a scan's points as text, one line for each chosen pixel that is valid and yields a
 * point. The pixels come either from the masks of the visible clouds or from the active region.
 * Both ways clamp their rectangles to the image and feed the same lambda, which writes the line
 * and counts it, so the count returned leaves out skipped pixels.
 */
#include "scanfiles/ScannerScanAscii.h"

#include "scanfiles/ScannerScan.h"
#include "scanimage/AsciiPoints.h"
#include "scanimage/CloudMask.h"

#include <algorithm>
#include <ostream>

long long writeScannerScanAscii(
    ScannerScan& scan, std::ostream& stream, const double* matrix, bool cloudsOnly, bool withValue)
{
    const int width = scan.getWidth();
    const int height = scan.getHeight();
    const bool values = withValue && scan.hasIntensity();
    long long written = 0;
    auto writePixel = [&](int row, int column) {
        Vector3f point;
        if (!scan.isPixelValid(row, column) || !scan.getPoint(column, row, point))
            return;
        writeAsciiPointLine(stream, point, matrix, values, values ? scan.getIntensity(column, row) : 0u);
        ++written;
    };
    // Rectangles come from clouds and partials the user drew: keep them
    // inside the image.
    auto clampRect = [&](int& c0, int& r0, int& c1, int& r1) {
        // Each end is clamped from the already clamped start, so a rectangle outside the image
        // becomes empty instead of reversed: with a width of 100, columns 120 to 150 become 100 to
        // 100.
        c0 = std::clamp(c0, 0, width);
        c1 = std::clamp(c1, c0, width);
        r0 = std::clamp(r0, 0, height);
        r1 = std::clamp(r1, r0, height);
    };

    if (cloudsOnly) {
        // Clouds are walked one after another, so a pixel held by two visible clouds is written
        // and counted twice.
        for (ListNode<CloudMask>* node = scan.getClouds().head; node; node = node->next) {
            const CloudMask& cloud = *node->item;
            if (!cloud.visible)
                continue;
            int c0 = cloud.column0;
            int r0 = cloud.row0;
            int c1 = cloud.column0 + cloud.width;
            int r1 = cloud.row0 + cloud.height;
            clampRect(c0, r0, c1, r1);
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    if (cloud.contains(r, c))
                        writePixel(r, c);
        }
        return written;
    }

    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    scan.getActiveRegion(c0, r0, c1, r1);
    clampRect(c0, r0, c1, r1);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            writePixel(r, c);
    return written;
}
