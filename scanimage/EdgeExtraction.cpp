/*
 * Splits a scan image into regions bounded by the pixels that its masks take out. A successful
 * extract() comes first: it binds the scan, sizes the label and edge images to it and marks every
 * invalid pixel as an edge. Each segmentRegion() call then has a hook grow one region inside a
 * box, refines it if it is a plane and stores it under a free id. The growing, the plane refit and
 * the tolerance question are all reached through one set of hooks shared by the whole program.
 */
#include "scanimage/EdgeExtraction.h"

#include "scanimage/CloudMask.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanImage.h"
#include "services/Messages.h"

#include <algorithm>
#include <new>

namespace {
EdgeExtractionHooks hooks;
}

void setEdgeExtractionHooks(const EdgeExtractionHooks& h) { hooks = h; }
const EdgeExtractionHooks& getEdgeExtractionHooks() { return hooks; }

RegionGrowerState::~RegionGrowerState() = default;

// The grower state is cloned, not shared, so each copy of a region owns its own; a null grower
// stays null.
EdgeRegion::EdgeRegion(const EdgeRegion& other)
    : pixels(other.pixels)
    , working(other.working)
    , kind(other.kind)
    , grower(other.grower ? other.grower->clone() : nullptr)
    , plane(other.plane)
    , cylinder(other.cylinder)
    , displayValue(other.displayValue)
{
    std::copy(other.bounds, other.bounds + 4, bounds);
}

EdgeRegion& EdgeRegion::operator=(const EdgeRegion& other)
{
    if (this == &other)
        return *this;
    std::copy(other.bounds, other.bounds + 4, bounds);
    pixels = other.pixels;
    working = other.working;
    kind = other.kind;
    grower = other.grower ? other.grower->clone() : nullptr;
    plane = other.plane;
    cylinder = other.cylinder;
    displayValue = other.displayValue;
    return *this;
}

void EdgeRegion::setPlane(const Vector3d& normal, double distance)
{
    plane.normal = normal;
    plane.distance = distance;
}

void EdgeRegion::setCylinder(double radius, const Vector3d& axisPoint, const Vector3d& axisDirection)
{
    cylinder.radius = radius;
    cylinder.axisPoint = axisPoint;
    cylinder.axisDirection = axisDirection;
}

void EdgeRegion::refinePlane(int* labelImage, int regionId, ScanImage* scan)
{
    if (kind == KindPlane && hooks.growAndFit)
        hooks.growAndFit(labelImage, *this, regionId, scan, plane.normal, plane.distance);
}

EdgeExtractor::~EdgeExtractor() { clear(); }

// Also the failure path of extract(): either image may still be null here, which delete[] accepts.
void EdgeExtractor::clear()
{
    delete[] labelImage;
    delete[] edgeImage;
    labelImage = nullptr;
    edgeImage = nullptr;
    regions.clear();
    ready = 0;
    width = height = 0;
    scan = nullptr;
}

// Finds the lowest unused id from 0 up, relying on the map's ascending key order: with ids 0, 1
// and 3 stored, the loop stops at 3 and returns 2.
int EdgeExtractor::nextFreeRegionId() const
{
    int id = 0;
    for (const auto& entry : regions) {
        if (entry.first < id)
            continue;
        if (entry.first != id)
            break;
        ++id;
    }
    return id;
}

bool EdgeExtractor::extract(ScanImage* scan_)
{
    clear();
    if (!scan_)
        return false;
    scan = scan_;
    width = std::max(0, scan->getWidth());
    height = std::max(0, scan->getHeight());
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    labelImage = new (std::nothrow) int[n > 0 ? n : 1];
    edgeImage = new (std::nothrow) uint8_t[n > 0 ? n : 1];
    if (!labelImage || !edgeImage) {
        clear();
        return false;
    }
    // Ids start at 0, so -1 can't be mistaken for a region's label.
    std::fill(labelImage, labelImage + n, -1);
    std::fill(edgeImage, edgeImage + n, uint8_t(0));
    ready = 1;

    double asked = 0.02;
    if (!hooks.tolerancePrompt || hooks.tolerancePrompt(asked) != 0)
        return false;
    tolerance = asked;
    showStatusMessage("Extracting edges. Please wait ...");
    // The filter runs only if the scan has no such mask yet, and before the loop below, which
    // reads the validity it affects.
    if (!findMaskWithoutCreating(*scan, MixedPixelMask))
        scan->applyMixedPixelFilter(5.0f, 2, true);
    // The pixels the masks take out (mixed pixels and breaks of the surface
    // normal among them) are the borders between the regions.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (!scan->isPixelValid(row, column))
                edgeImage[static_cast<size_t>(row) * width + column] = 1;
    return true;
}

int EdgeExtractor::segmentRegion(int& row0, int& col0, int& row1, int& col1, const EdgeFitSelection* selection,
                                 int displayValue, ModelFit& fitter)
{
    if (!ready || width <= 0 || height <= 0)
        return -1;
    // The corners are references, so the caller sees the clamped values: with height 100, row 120
    // becomes 99. The size check above keeps the upper limit from falling below 0.
    auto clampRow = [&](int& r) { r = std::clamp(r, 0, height - 1); };
    auto clampColumn = [&](int& c) { c = std::clamp(c, 0, width - 1); };
    clampRow(row0);
    clampRow(row1);
    clampColumn(col0);
    clampColumn(col1);

    const int id = nextFreeRegionId();
    EdgeRegion region;
    if (!hooks.growRegionInBox)
        return -2;
    const int found =
        hooks.growRegionInBox(scan, edgeImage, labelImage, row0, col0, row1, col1, id, region, selection, fitter);
    if (found < 0)
        return -2;
    if (found == 0)
        return -1;
    // Refined before the copy below, so that the stored region holds the refitted plane.
    if (region.kind == EdgeRegion::KindPlane)
        region.refinePlane(labelImage, id, scan);
    EdgeRegion& stored = regions[id];
    stored = region;
    stored.setDisplayValue(displayValue);
    return id;
}
