/*
 * Measures targets in a scan near a predicted pixel and stores them under the same name.
 * locateTarget checks the scan and picks one of three ways: meet a fitted plane with the pixel's
 * ray, fit a sphere to a region grown from the pixel, or hand points and intensities to the patch
 * locator. Each way cuts a box round the pixel, makes a fresh target and ends in store; null
 * stands for failure. The message function and the repeat tracker are shared by the whole process,
 * and locateListedTargets replaces the one and resets the other while it runs.
 */
#include "registration/TargetLocation.h"

#include "fitting/FitDrivers.h"
#include "fitting/GrowingWindow.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"
#include "math/Plane.h"
#include "registration/PatchTargetLocator.h"
#include "targets/Target.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int FlatTargetType = 4;
constexpr int SphereTargetType = 2;
constexpr int SmallPatchTargetType = 5;

// Physical sizes (metres) the patch windows are cut for.
constexpr double PatchTargetSize = 0.45;
constexpr double SmallPatchTargetSize = 0.2;
// The flat-target box: at most this many pixels across before the 0.8 margin.
constexpr int LargestFlatBox = 80;

// The mixed-pixel filter the locators run before they take points.
constexpr float MixedPixelAngle = 5.0f;
constexpr int MixedPixelNeighbours = 2;

// The sphere fit takes at most about this many points.
constexpr int SpherePointBudget = 1000;

int printLocationMessage(const char* text, int kind)
{
    std::cout << text << " " << kind << std::endl;
    return 0;
}

TargetLocationMessageFunction messageFunction = printLocationMessage;

int showLocationMessage(const std::string& text, int kind) { return messageFunction(text.c_str(), kind); }

void reportProblem(const std::string& name, const char* detail = "")
{
    showLocationMessage("Problem locating target " + name + " !\n" + detail, MessageInformation);
}

double flatTargetSize() { return gv ? gv->flatTargetSize : 0.17; }
double sphereTargetSize() { return gv ? gv->sphereTargetSize : 0.15; }

// Converting a double outside the int range is undefined in C++, so such values stop at the
// nearest limit and NaN becomes 0. Others are cut towards zero: 12.9 gives 12 and -0.5 gives 0.
int truncToInt(double v)
{
    if (!(v > -2147483648.0))
        return std::isnan(v) ? 0 : std::numeric_limits<int>::min();
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Exactly zero is the scanner's own place, so it can stand for having no position.
bool isZero(const Vector3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

void attachReport(ModelFit& fit, const TargetFitReport* report)
{
    if (!report)
        return;
    fit.report = report->callback;
    fit.reportContext = report->context;
}

// A fresh measured target of the predicted one's name; the running counter
// of default names is left alone.
Target measuredTarget(const Target& predicted, int type)
{
    Target t(predicted.name, Vector3d(0.0, 0.0, 0.0), Vector3d(0.0, 0.0, 0.0), false);
    t.hasOrientation = false;
    t.targetType = type;
    return t;
}

// The pixel and its angles, stored the way ScannerScan::locateTarget does.
void placeAtPixel(ScannerScan& scan, Target& t, int column, int row)
{
    t.pixelX = static_cast<float>(column);
    t.pixelY = static_cast<float>(row);
    t.elevation = scan.rowToElevationCount(t.pixelX, t.pixelY);
    t.azimuth = scan.pixelToAzimuthCount(t.pixelX, t.pixelY);
}

// Adds the target to the scan's main list and marks the copy's browser row
// by its type.
Target* store(ScannerScan& scan, const Target& t)
{
    // An unnamed target is not stored, and the caller gets the same null as for a failed location.
    if (t.name.empty())
        return nullptr;
    Target* stored = scan.addTarget(t, false);
    if (stored)
        stored->entityType = Target::entityTypeForTargetType(t.targetType, stored->entityType);
    return stored;
}

// An existing mask keeps the visibility it has. Otherwise the global setting for new masks
// decides, and without settings the mask is shown.
bool mixedPixelMaskShown(ScanImage& image)
{
    if (ImageMask* mask = image.findImageMask(MixedPixelMask))
        return mask->isShown();
    return gv ? gv->isMaskOnViewWhenCreated(MixedPixelMask) : true;
}

} // namespace

// Null brings back printing to standard output. The former function is returned so that a caller
// can restore it, as locateListedTargets does.
TargetLocationMessageFunction setTargetLocationMessageFunction(TargetLocationMessageFunction function)
{
    const TargetLocationMessageFunction previous = messageFunction;
    messageFunction = function ? function : printLocationMessage;
    return previous;
}

// Narrows the patch when the same spot is tried again. Calls on one pixel give 40, 20, 20, 20 and
// then 10, because repeats is tested before it is raised. The distance is taken from the last
// call, so a slow drift counts as repeating too; a step of 10 pixels or more starts over at 40.
int PatchRepeatTracker::limitFor(int column, int row)
{
    const long long dc = static_cast<long long>(column) - lastColumn;
    const long long dr = static_cast<long long>(row) - lastRow;
    int limit = 40;
    if (hasLast && dc * dc + dr * dr < 100) {
        limit = repeats < 3 ? 20 : 10;
        ++repeats;
    } else {
        repeats = 0;
    }
    hasLast = true;
    lastColumn = column;
    lastRow = row;
    return limit;
}

// One tracker serves the process, so repeats are counted across scans and targets. A call with a
// distant pixel gives a fresh start.
PatchRepeatTracker& patchRepeatTracker()
{
    static PatchRepeatTracker tracker;
    return tracker;
}

// Types 2 and 4 have fits of their own; 0, 1, 3 and 5 go to the patch locator. Unless keepType is
// set, the target takes the given type even when the checks that follow turn the scan away.
Target* locateTarget(Target& target, bool keepType, ScanImage* scan, int type, const TargetFitReport* fitReport)
{
    if (!keepType)
        target.targetType = type;
    if (!scan || scan->getScanType() != 1 || !scan->hasIntensity() || type < 0 || type > 5)
        return nullptr;
    auto* scannerScan = dynamic_cast<ScannerScan*>(scan);
    if (!scannerScan)
        return nullptr;
    switch (type) {
    case SphereTargetType:
        return locateSphereTarget(*scannerScan, target, fitReport);
    case FlatTargetType:
        return locatePlaneTarget(*scannerScan, target, fitReport);
    default:
        return locatePatchTarget(target, *scannerScan, type);
    }
}

// ------------------------------------------------------------ flat targets

Target* locatePlaneTarget(ScannerScan& scan, const Target& target, const TargetFitReport* fitReport)
{
    const int c = truncToInt(target.pixelX);
    const int r = truncToInt(target.pixelY);
    int columns = 0, rows = 0;
    scan.projectPixel(static_cast<float>(c), static_cast<float>(r), flatTargetSize(), columns, rows);
    // The cap is even, so rounding up to an even size cannot pass it. The 0.8 then acts on the
    // half width: 31 by 27 pixels give b = 32 and h = 25, a box 50 pixels across.
    int b = std::min(std::max(columns, rows), LargestFlatBox);
    if (b % 2 != 0)
        ++b;
    const int h = static_cast<int>(0.8 * b);

    const int width = scan.getWidth(), height = scan.getHeight();
    const auto clampTo = [](long long v, int last) { return static_cast<int>(std::clamp<long long>(v, 0, last)); };
    const int left = clampTo(static_cast<long long>(c) - h, width - 1);
    const int right = clampTo(static_cast<long long>(c) + h, width - 1);
    const int top = clampTo(static_cast<long long>(r) - h, height - 1);
    const int bottom = clampTo(static_cast<long long>(r) + h, height - 1);
    // Happens when the pixel lies so far outside that both sides clamp to one edge, or when h is
    // 0.
    if (right <= left || bottom <= top) {
        reportProblem(target.name, "(Probably too near edge of image.)");
        return nullptr;
    }

    scan.applyRangeMixedPixelFilter(
        MixedPixelAngle, MixedPixelNeighbours, left, top, right, bottom, mixedPixelMaskShown(scan), 0);

    std::unique_ptr<PlaneCore> plane;
    try {
        std::vector<double> xyz;
        xyz.reserve(3 * static_cast<std::size_t>(right - left) * static_cast<std::size_t>(bottom - top));
        for (int row = top; row < bottom; ++row)
            for (int column = left; column < right; ++column) {
                // The row comes first here, while getPoint takes the column first.
                if (!scan.isPixelValid(row, column))
                    continue;
                Vector3f p(0.0f, 0.0f, 0.0f);
                scan.getPoint(column, row, p);
                xyz.push_back(p.x);
                xyz.push_back(p.y);
                xyz.push_back(p.z);
            }
        ModelFit fit(xyz.data(), static_cast<int>(xyz.size() / 3), nullptr, 1);
        attachReport(fit, fitReport);
        if (fit.status != ModelFitOk) {
            showLocationMessage("Plane fit failed", MessageError);
            return nullptr;
        }
        plane.reset(fitPlane(fit, false));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!plane)
        return nullptr;

    // The ray of the predicted pixel, met with the plane turned to face the
    // scanner.
    Vector3f ray(0.0f, 0.0f, 0.0f);
    // The scanner sits at the origin, so the point at the pixel is also the direction of its ray.
    // A positive dot product means that the normal points away from the scanner: ray (0, 0, 5) and
    // normal (0, 0, 1) give 5, and the plane is flipped.
    scan.getPoint(static_cast<float>(c), static_cast<float>(r), ray);
    const Vector3d direction(ray);
    if (dot(plane->normal, direction) > 0.0)
        plane->flip();
    const Vector3d position = intersectLinePlane(Vector3d(0.0, 0.0, 0.0), direction, plane->normal, plane->distance);
    // Without a ray (no point at the pixel) or with one along the plane
    // there is no centre to store.
    if (isZero(position)) {
        reportProblem(target.name);
        return nullptr;
    }

    Target t = measuredTarget(target, FlatTargetType);
    placeAtPixel(scan, t, c, r);
    t.flags |= 1;
    t.position = Vector3f(position);
    t.orientation = Vector3f(plane->normal);
    t.hasOrientation = true;
    return store(scan, t);
}

// ---------------------------------------------------------- sphere targets

namespace {

// The region of valid pixels connected to the seed inside a box, grown ring
// by ring round the seed.
class SphereRegion {
public:
    SphereRegion(ScanImage& image, int seedColumn, int seedRow, int left, int top, int right, int bottom)
        : image_(image)
        , seedColumn_(seedColumn)
        , seedRow_(seedRow)
        , left_(left)
        , top_(top)
        , right_(right)
        , bottom_(bottom)
        , marks_(static_cast<std::size_t>(std::max(0, right - left)) * std::max(0, bottom - top), 0)
    {
    }

    void grow();
    // The box test has to come first, because index is meaningful inside the box alone.
    bool contains(int column, int row) const { return inBox(column, row) && marks_[index(column, row)] != 0; }
    int left() const { return left_; }
    int top() const { return top_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }

private:
    bool inBox(int column, int row) const { return column >= left_ && column < right_ && row >= top_ && row < bottom_; }
    std::size_t index(int column, int row) const
    {
        return static_cast<std::size_t>(row - top_) * (right_ - left_) + (column - left_);
    }
    bool touchesRegion(int column, int row) const
    {
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if ((dr != 0 || dc != 0) && contains(column + dc, row + dr))
                    return true;
        return false;
    }

    ScanImage& image_;
    int seedColumn_, seedRow_;
    int left_, top_, right_, bottom_;
    std::vector<char> marks_;
};

// Walks the rings outwards and marks a valid pixel when it touches a marked one. A pixel is looked
// at when its ring passes and not again, so one that connects to the seed just by a path from
// farther out stays unmarked.
void SphereRegion::grow()
{
    // Marked without a validity test, since the first ring needs something to touch.
    if (inBox(seedColumn_, seedRow_))
        marks_[index(seedColumn_, seedRow_)] = 1;
    GrowingWindow window(1.0f, 1.0f, 1.0f);
    window.grow(); // the seed cell
    window.clearLevels();
    window.grow(); // the first ring: the eight neighbours
    for (;;) {
        int minColumn = std::numeric_limits<int>::max(), maxColumn = std::numeric_limits<int>::min();
        int minRow = std::numeric_limits<int>::max(), maxRow = std::numeric_limits<int>::min();
        for (const auto& cell : window.getCells()) {
            Vector3f centre;
            cell->getCentre(centre, false);
            const int column = seedColumn_ + static_cast<int>(std::lround(centre.x));
            const int row = seedRow_ + static_cast<int>(std::lround(centre.y));
            minColumn = std::min(minColumn, column);
            maxColumn = std::max(maxColumn, column);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            if (inBox(column, row) && image_.isPixelValid(row, column) && touchesRegion(column, row))
                marks_[index(column, row)] = 1;
        }
        // The next ring is grown before the sides are locked, so a lock takes hold from the ring
        // after it.
        window.clearLevels();
        window.grow();
        // A side stops for good once a ring has passed the box on that side.
        if (minColumn < left_)
            window.setLeftLocked(true);
        if (maxColumn > right_)
            window.setRightLocked(true);
        if (minRow < top_)
            window.setTopLocked(true);
        if (maxRow > bottom_)
            window.setBottomLocked(true);
        if (window.isLeftLocked() && window.isRightLocked() && window.isTopLocked() && window.isBottomLocked())
            return;
    }
}

} // namespace

// Fits in a box round the pixel and doubles the box while it is smaller than the sphere, in at
// most three passes. With a diameter of 0.15 and the radius held, reach starts at 0.07875, is
// doubled to 0.1575 and then suffices. A pass that succeeds overwrites centre, and a later one can
// still fail, so centre counts only when the answer is true.
bool fitSphereCentre(ScanImage& image, int c, int r, const TargetFitReport* fitReport, Vector3d& centre)
{
    const double radius = sphereTargetSize() / 2.0;
    double reach = 1.05 * radius;
    // The filter runs when the scan has no such mask yet; an existing one is kept as it is.
    if (!image.findImageMask(MixedPixelMask))
        image.applyMixedPixelFilter(MixedPixelAngle, MixedPixelNeighbours, false);

    const double d = image.getRange(c, r);
    const double columnStep = std::fabs(image.getColumnAngle(c + 1) - image.getColumnAngle(c)) * degToRad;
    const double rowStep = std::fabs(image.getAngularSpan()) * degToRad;
    // A pixel without range, or a scan without angle steps, gives no box.
    if (!(d > 0.0) || !(columnStep > 0.0) || !(rowStep > 0.0))
        return false;
    // Grows with the range: 0.007 at 7 m and 0.015 at 35 m.
    const double tolerance = 0.005 + d / 3500.0;
    const int width = image.getWidth(), height = image.getHeight();

    bool fitted = false;
    for (int pass = 1;; ++pass) {
        // Half the box in pixels, for a box about reach across. At 10 m with column steps of
        // 0.0005 rad, a reach of 0.07875 gives 7.875 and so 7 columns to each side. Close up the
        // quotient can become large and is cut to the scan's size.
        const int hc = std::min(truncToInt(reach / (2.0 * d * std::tan(columnStep))), width);
        const int hr = std::min(truncToInt(std::atan(reach / (2.0 * d)) / rowStep), height);
        const int left = std::max(c - hc, 0);
        const int right = std::min(c + hc, width);
        const int top = std::max(r - hr, 0);
        const int bottom = std::min(r + hr, height);

        std::unique_ptr<SphereCore> sphere;
        try {
            SphereRegion region(image, c, r, left, top, right, bottom);
            region.grow();
            std::vector<Vector3f> points;
            for (int column = left; column < right; ++column)
                for (int row = top; row < bottom; ++row) {
                    if (!region.contains(column, row))
                        continue;
                    const double p = image.getRange(column, row);
                    // The second limit matters once reach has been doubled: at 10 m with a radius
                    // of 0.075, ranges between 9.8425 and 10.085 are taken. The visible side of a
                    // sphere ends about a radius behind its nearest point, so what lies farther
                    // back is background.
                    if (std::fabs(p - d) < reach && p < d + radius + 0.01) {
                        Vector3f point(0.0f, 0.0f, 0.0f);
                        image.getPoint(column, row, point);
                        points.push_back(point);
                    }
                }
            // Integer division sets the step: 2500 points give 2 and leave 1250, while 1999 are
            // kept whole. It is at least 1, or the loop below would not advance.
            const int every = std::max<int>(1, static_cast<int>(points.size()) / SpherePointBudget);
            std::vector<double> xyz;
            xyz.reserve(3 * (points.size() / every + 1));
            for (std::size_t i = 0; i < points.size(); i += every) {
                xyz.push_back(points[i].x);
                xyz.push_back(points[i].y);
                xyz.push_back(points[i].z);
            }
            ModelFit fit(xyz.data(), static_cast<int>(xyz.size() / 3), nullptr, 1);
            fit.setTolerance(tolerance);
            attachReport(fit, fitReport);
            // Has to precede fitSphere: the size of the sphere is known, so the radius is held and
            // the centre is sought.
            fit.fixParameter(0, radius);
            sphere.reset(fitSphere(fit));
        } catch (const std::bad_alloc&) {
            sphere.reset();
        }
        fitted = sphere != nullptr;
        if (fitted)
            centre = sphere->centre;
        if (fitted && pass <= 2 && 2.0 * sphere->radius > reach) {
            reach *= 2.0;
            continue;
        }
        return fitted;
    }
}

Target* locateSphereTarget(ScannerScan& scan, const Target& target, const TargetFitReport* fitReport)
{
    const int c = truncToInt(target.pixelX);
    const int r = truncToInt(target.pixelY);
    Vector3d centre(0.0, 0.0, 0.0);
    if (!fitSphereCentre(scan, c, r, fitReport, centre)) {
        reportProblem(target.name);
        return nullptr;
    }
    Target t = measuredTarget(target, SphereTargetType);
    // The stored pixel is the predicted one, although the position is the fitted centre.
    placeAtPixel(scan, t, c, r);
    t.position = Vector3f(centre);
    t.flags |= 1;
    return store(scan, t);
}

// ---------------------------------------------------------- patch targets

Target* locatePatchTarget(const Target& target, ScannerScan& scan, int type)
{
    const int c = truncToInt(target.pixelX);
    const int r = truncToInt(target.pixelY);
    const double size = type == SmallPatchTargetType ? SmallPatchTargetSize : PatchTargetSize;
    int w = 0, v = 0;
    scan.projectPixel(static_cast<float>(c), static_cast<float>(r), size, w, v);
    int hw = static_cast<int>(0.5 * w);
    int hv = static_cast<int>(0.5 * v);
    // Asked even when the box is small enough, because the tracker has to see each attempt to
    // count repeats.
    const int limit = patchRepeatTracker().limitFor(c, r);
    if (hw > limit) {
        // The height shrinks in the same ratio and is worked out before hw is replaced: 80 by 60
        // with a limit of 40 becomes 40 by 30.
        hv = static_cast<int>(static_cast<double>(limit) / hw * hv);
        hw = limit;
    }

    // The value is first brought to within one step of the scan, so that the cast to int is
    // defined; the scan's own clamp then settles the edge.
    const auto clampColumn = [&scan](long long v) {
        return scan.clampColumn(static_cast<int>(std::clamp<long long>(v, -1, scan.getWidth())));
    };
    const auto clampRow = [&scan](long long v) {
        return scan.clampRow(static_cast<int>(std::clamp<long long>(v, -1, scan.getHeight())));
    };
    const int left = clampColumn(static_cast<long long>(c) - hw);
    const int top = clampRow(static_cast<long long>(r) - hv);
    const int right = clampColumn(static_cast<long long>(c) + hw);
    const int bottom = clampRow(static_cast<long long>(r) + hv);
    const int columns = right - left, rows = bottom - top;

    PatchTargetLocator locator;
    double columnOffset = 0.0, rowOffset = 0.0;
    Vector3f position(0.0f, 0.0f, 0.0f);
    bool found = false;
    try {
        // Negative sizes count as 0, or the product would turn into a huge unsigned number.
        const std::size_t count = static_cast<std::size_t>(std::max(columns, 0)) * std::max(rows, 0);
        std::vector<Vector3f> points(count, Vector3f(0.0f, 0.0f, 0.0f));
        std::vector<double> values(count, 0.0);
        for (int column = left; column < right; ++column)
            for (int row = top; row < bottom; ++row) {
                // Stored column by column: with 10 rows, the third column and fourth row give 2 *
                // 10 + 3 = 23. Points and intensities share this order.
                const std::size_t i = static_cast<std::size_t>(column - left) * rows + (row - top);
                scan.getPoint(column, row, points[i]);
                values[i] = scan.getIntensity(column, row);
            }
        locator.setData(points.data(), values.data(), columns, rows, scan.getScannerModel() == 2 ? 1 : 0);
        found = locator.locate(columnOffset, rowOffset, position);
    } catch (const std::bad_alloc&) {
        found = false;
    }
    // A centre whose direction met no fitted plane has no position to store.
    if (!found || !locator.hasPosition() || target.name.empty()) {
        reportProblem(target.name);
        return nullptr;
    }

    Target t = measuredTarget(target, type);
    t.position = position;
    // Sets pixel and angles from the position, so the measured centre, a fraction of a pixel fine,
    // is written after it and would be lost the other way round. The offsets count from the corner
    // of the box.
    scan.locateTarget(t);
    t.pixelX = static_cast<float>(left + columnOffset);
    t.pixelY = static_cast<float>(top + rowOffset);
    t.flags |= 1;
    return store(scan, t);
}

namespace {

int keepLocationQuiet(const char*, int) { return 0; }

} // namespace

// Measures the listed targets again in place. Types outside 0 to 5 are skipped and not counted, so
// listed minus found is the number of targets put back with their old values.
AutoTargetCount locateListedTargets(ScannerScan& scan)
{
    AutoTargetCount count;
    // A copy, because the loop below erases from scan.targets and adds to it, which would upset an
    // iteration over it.
    std::vector<Target> listed;
    for (const auto& entry : scan.targets)
        listed.push_back(entry.second);
    // One message for the whole scan, from the caller: the locators' own
    // failure texts would ask for a click each.
    const TargetLocationMessageFunction previous = setTargetLocationMessageFunction(keepLocationQuiet);
    for (const Target& old : listed) {
        if (old.targetType < 0 || old.targetType > SmallPatchTargetType)
            continue;
        ++count.listed;
        // The measured target takes the listed one's place; a target that
        // is not found again stays as it was.
        scan.targets.erase(old.name);
        Target predicted(old);
        // Pixels in the scan lie far from this one, so the patch limit starts at 40 even for
        // targets close together.
        patchRepeatTracker().limitFor(-100000, -100000); // each target afresh
        Target* found = locateTarget(predicted, true, &scan, old.targetType);
        if (found) {
            // The measured target is built afresh, so the listed choice would be lost without
            // this.
            found->useForRegistration = old.useForRegistration;
            ++count.found;
        } else {
            // Clears the name first, so that the old target goes back without meeting another
            // entry under it.
            scan.targets.erase(old.name);
            scan.addTarget(old, false);
        }
    }
    // Later calls would stay silent if the former function were not put back.
    setTargetLocationMessageFunction(previous);
    return count;
}
