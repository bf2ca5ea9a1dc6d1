#pragma once
// A small in-memory scan for the cloud, thinning, grid and scan-box tests:
// an XYZim with a scan object's point queries, a configurable angular grid
// and a count of azimuth records.

#include "scanimage/CloudMask.h"
#include "scanimage/ScanBox.h"
#include "scanimage/ScanObject.h"
#include "scanimage/XYZim.h"

#include <functional>

class CloudTestScan : public XYZim, public ScanObject, public AzimuthRecordSource, public CloudHost {
public:
    CloudTestScan(int w, int h)
    {
        allocateImage(w, h, true, true, true);
        cloudHost = this;
    }

    // Sets every point from f(column, row) and every intensity from g.
    void setPoints(const std::function<Vector3f(int, int)>& f)
    {
        for (int r = 0; r < getHeight(); ++r)
            for (int c = 0; c < getWidth(); ++c)
                xyzLayer()[r * getWidth() + c] = f(c, r);
    }
    void setIntensities(const std::function<uint16_t(int, int)>& g)
    {
        for (int r = 0; r < getHeight(); ++r)
            for (int c = 0; c < getWidth(); ++c)
                intensityLayer()[r * getWidth() + c] = g(c, r);
    }
    // Marks a pixel invalid through the DeletionMask.
    void invalidate(int row, int column)
    {
        deletePixel(row, column);
        syncMasks();
    }

    int getValidPoint(int column, int row, Vector3f& out) override
    {
        if (!isPixelValid(row, column))
            return 0;
        return getPoint(column, row, out) ? 1 : 0;
    }
    bool getPointWithinRange(int column, int row, double nearRange, double farRange, Vector3f& out) override
    {
        Vector3f p;
        if (!isPixelValid(row, column) || !getPoint(column, row, p))
            return false;
        const double r = length(p);
        if (!(nearRange < r && r < farRange))
            return false;
        out = p;
        return true;
    }
    double getColumnAngle(int column) override { (void)column;
        return startDegrees; }
    double getHorizontalSpan() override { return spanDegrees; }
    double getAngularSpan() override { return rowStepDegrees; }
    int getScanType() const override { return scanType; }
    // The scan-box tests need only the size of a scan, not its pixels.
    int getWidth() const override { return fakeWidth > 0 ? fakeWidth : XYZim::getWidth(); }
    int getHeight() const override { return fakeHeight > 0 ? fakeHeight : XYZim::getHeight(); }
    void applyMixedPixelFilter(float angle, int count, bool shown) override
    {
        ++mixedFilterRuns;
        XYZim::applyMixedPixelFilter(angle, count, shown);
    }
    int getAzimuthRecordCount() const override { return azimuthRecords; }

    // CloudHost
    List<CloudMask>& getCloudList() override { return cloudMasks; }
    ScanImage* getCloudScan() override { return this; }
    CartImage* getCartImage(CloudMask&) override { return cart; }
    void renderMaskOverview(int factor) override { lastOverviewFactor = factor; }

    double startDegrees = 0;
    double spanDegrees = 360;
    double rowStepDegrees = 1;
    int azimuthRecords = 0;
    int scanType = 2;
    List<CloudMask>& clouds = cloudMasks; // the scan's own list
    CartImage* cart = nullptr;
    int lastOverviewFactor = 0;
    int fakeWidth = 0;
    int fakeHeight = 0;
    int mixedFilterRuns = 0;
};
