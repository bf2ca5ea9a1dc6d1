#include "model/entities/CloudRecord.h"

#include "scanimage/CloudMask.h"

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
        mask->attachToScannerScan(nullptr);
        mask->attachToXYZimScan(nullptr);
    }
}

CloudRecord* CloudRecord::copy() const
{
    CloudMask* copied = nullptr;
    if (mask) {
        const CloudMask& m = *mask;
        copied
            = new CloudMask(m.column0, m.row0, m.width, m.height, m.imageWidth, m.imageHeight, m.columnStep, m.rowStep);
        std::copy(m.bits, m.bits + std::min(m.wordCount, copied->wordCount), copied->bits);
        copied->pointCount = m.pointCount;
        copied->inverted = m.inverted;
        copied->visible = m.visible;
        if (m.regions.count)
            copied->setRegions(&m.regions);
        if (m.xyzimScan)
            copied->attachToXYZimScan(m.xyzimScan);
        if (m.scannerScan)
            copied->attachToScannerScan(m.scannerScan);
    }
    auto* record = new CloudRecord(copied);
    record->polygonFlag = polygonFlag;
    record->polygon = polygon;
    record->validCount = validCount;
    record->statisticsPointCount = statisticsPointCount;
    record->lowerCorner = lowerCorner;
    record->upperCorner = upperCorner;
    return record;
}
