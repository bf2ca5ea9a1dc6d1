/*
 * Adapts the edge extraction's region records to growRegionFromLine and regrowRegion, which work
 * on SegmentedRegion. Growing from a line starts from an empty record and copies the outcome back;
 * growing again first loads the caller's region into a temporary record. Either way the caller's
 * bounds, pixels and model are replaced only after growth reports no failure. Installation puts
 * both adapters into the hook table.
 */
#include "fitting/RegionGrowingInstall.h"

#include "fitting/ModelFit.h"
#include "fitting/RegionGrowing.h"
#include "scanimage/EdgeExtraction.h"
#include "scanimage/ScanImage.h"

namespace {

void copyToEdgeRegion(const SegmentedRegion& from, EdgeRegion& to)
{
    // Copied as a bare value, so the kinds of both records must use the same numbers.
    to.kind = from.kind;
    // Order is least row, least column, greatest row, greatest column; growAndFitHook reads the
    // bounds back by the same indices.
    to.bounds[0] = from.minRow;
    to.bounds[1] = from.minColumn;
    to.bounds[2] = from.maxRow;
    to.bounds[3] = from.maxColumn;
    to.pixels.clear();
    to.pixels.reserve(from.pixels.size());
    for (const PixelPos& p : from.pixels)
        to.pixels.emplace_back(p.column, p.row);
    if (from.kind == SegmentedRegion::KindPlane)
        to.setPlane(from.plane.normal, from.plane.distance); // both n . x = distance
    else if (from.kind == SegmentedRegion::KindCylinder)
        to.setCylinder(
            from.cylinder.radius, from.cylinder.axisStart, unit(from.cylinder.axisEnd - from.cylinder.axisStart));
}

} // namespace

int growRegionInBoxHook(ScanImage* scan, std::uint8_t* edgeImage, int* labelImage, int row0, int col0, int row1,
    int col1, int regionId, EdgeRegion& region, const EdgeFitSelection* selection, ModelFit& fitter)
{
    region.kind = EdgeRegion::KindNone;
    // Without a selection both flags are 0, so no model is requested.
    const char flags[2] = { char(selection && selection->plane), char(selection && selection->cylinder) };
    SegmentedRegion grown;
    const int result
        = growRegionFromLine(scan, edgeImage, labelImage, row0, col0, row1, col1, regionId, grown, flags, fitter);
    // Both -1 (line rejected) and -2 (failed) end here; region then has no kind but keeps its
    // former bounds and pixels.
    if (result < 0)
        return -1;
    copyToEdgeRegion(grown, region);
    // Answered from the copied kind rather than from result, so 1 means that region really holds a
    // model.
    return region.kind != EdgeRegion::KindNone ? 1 : 0;
}

void growAndFitHook(int* labelImage, EdgeRegion& region, int regionId, ScanImage* scan, const Vector3d& planeNormal,
    double planeDistance)
{
    if (region.kind != EdgeRegion::KindPlane || !scan)
        return;
    SegmentedRegion grown;
    grown.kind = SegmentedRegion::KindPlane;
    // The hook passes n . x = distance; setPlane takes n . x + d = 0.
    grown.setPlane(planeNormal, -planeDistance);
    grown.minRow = region.bounds[0];
    grown.minColumn = region.bounds[1];
    grown.maxRow = region.bounds[2];
    grown.maxColumn = region.bounds[3];
    grown.pixels.reserve(region.pixels.size());
    for (const auto& p : region.pixels)
        grown.pixels.push_back(PixelPos { p.first, p.second });
    // The hook is handed no fitter, so the acceptance distance is the one a default ModelFit
    // carries.
    ModelFit settings;
    if (regrowRegion(scan, labelImage, regionId, grown, settings) == RegionGrowMade)
        copyToEdgeRegion(grown, region);
}

void installRegionGrowing()
{
    EdgeExtractionHooks hooks = getEdgeExtractionHooks();
    hooks.growRegionInBox = growRegionInBoxHook;
    hooks.growAndFit = growAndFitHook;
    setEdgeExtractionHooks(hooks);
}
