/*
 * Keeps one mask per record, duplicates it on request and turns it into points. copy builds a
 * second mask in the storage form of the first, attaches it to the same scans and then carries the
 * report data and statistics over. cloudMaskPixels walks a mask's rectangle and pairs each
 * selected pixel with its point, which is what thinning works from.
 */
#include "model/entities/CloudRecord.h"

#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/XYZim.h"

#include <algorithm>

CloudRecord::CloudRecord(CloudMask* m)
    : mask(m)
{
}

CloudRecord::~CloudRecord()
{
    // The record owns its cloud: it leaves the cloud list of the scan it is
    // attached to before it goes, so the scan never holds a freed cloud.
    if (mask) {
        // Both lists are left here because the mask member is destroyed only after this body has
        // run.
        mask->attachToScannerScan(nullptr);
        mask->attachToXYZimScan(nullptr);
    }
}

CloudRecord* CloudRecord::copy() const
{
    CloudMask* copied = nullptr;
    if (mask) {
        const CloudMask& m = *mask;
        if (m.keptAsRuns()) {
            // Kept as runs, as the original is.
            CloudMask::CellRuns runs;
            m.forEachRun([&runs](long long first, long long count) {
                runs.emplace_back(std::uint32_t(first), std::uint32_t(count));
            });
            copied = new CloudMask(m.column0, m.row0, m.width, m.height, m.imageWidth, m.imageHeight, m.columnStep,
                m.rowStep, std::move(runs));
        } else {
            copied = new CloudMask(
                m.column0, m.row0, m.width, m.height, m.imageWidth, m.imageHeight, m.columnStep, m.rowStep);
            // The smaller word count bounds the copy, so neither bit array is overrun if their
            // sizes differ.
            std::copy(m.bits, m.bits + std::min(m.wordCount, copied->wordCount), copied->bits);
            copied->touch();
        }
        copied->pointCount = m.pointCount;
        copied->inverted = m.inverted;
        copied->visible = m.visible;
        if (m.regions.count)
            copied->setRegions(&m.regions);
        // Attaching comes last, so the scans receive a mask whose pixels, count and flags are
        // already set.
        if (m.xyzimScan)
            copied->attachToXYZimScan(m.xyzimScan);
        if (m.scannerScan)
            copied->attachToScannerScan(m.scannerScan);
    }
    auto* record = new CloudRecord(copied);
    record->scanName = scanName;
    record->kept = copyOf(kept);
    record->polygonFlag = polygonFlag;
    record->polygon = polygon;
    record->validCount = validCount;
    record->statisticsPointCount = statisticsPointCount;
    record->lowerCorner = lowerCorner;
    record->upperCorner = upperCorner;
    return record;
}

MaskPixels cloudMaskPixels(CloudMask& mask)
{
    MaskPixels out;
    XYZim* xyzim = nullptr;
    if (mask.xyzimScan)
        xyzim = dynamic_cast<XYZim*>(mask.xyzimScan->getCloudScan());
    const Vector3f* layer = xyzim ? xyzim->xyzLayer() : nullptr;
    CartImage* cart = (!layer && mask.scannerScan) ? mask.scannerScan->getCartImage(mask) : nullptr;
    if (cart && cart->isEmpty())
        cart = nullptr;
    if (!layer && !cart)
        return out;
    // The rectangle is clipped to the image: row0 90 with height 20 in an image of 100 rows ends
    // at row 100, not 110. A step of 0 counts as 1, since the loops would otherwise never advance.
    const int rowEnd = std::min(mask.row0 + mask.height, mask.imageHeight);
    const int columnEnd = std::min(mask.column0 + mask.width, mask.imageWidth);
    const long long layerSize = xyzim ? static_cast<long long>(xyzim->getWidth()) * xyzim->getHeight() : 0;
    for (int row = std::max(mask.row0, 0); row < rowEnd; row += std::max(mask.rowStep, 1))
        for (int column = std::max(mask.column0, 0); column < columnEnd; column += std::max(mask.columnStep, 1)) {
            if (!mask.contains(row, column))
                continue;
            const long long index = static_cast<long long>(row) * mask.imageWidth + column;
            Vector3f p;
            if (layer) {
                // A point layer smaller than the mask's image has no point for this pixel, which
                // is then left out of both vectors.
                if (index >= layerSize)
                    continue;
                p = layer[index];
            } else {
                cart->getPointAtPixel(p, static_cast<int>(index));
            }
            // Both vectors grow together, so one index names a pixel and its point;
            // thinCloudPoints relies on this.
            out.pixels.emplace_back(row, column);
            out.points.push_back(p);
        }
    return out;
}
