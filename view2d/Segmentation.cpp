/*
 * Splits a scan into regions between borders and fits a plane or cylinder to a region the user
 * picks. findBoundaries comes first: it has markNormalBreaks clear mask bits where the surface
 * normal turns sharply, then runs the extractor on the scan. selectRegion works only after that,
 * handing a picked line to the same extractor and reporting the fit in world coordinates, while
 * paintRegions turns the extractor's edge and label images into overlay codes. The steps share the
 * window's Segmentation, whose active and selecting flags are mirrored in the window's
 * segmentationActive and regionSelecting.
 */
#include "view2d/Segmentation.h"

#include "fitting/ModelFit.h"
#include "math/PrincipalAxes.h"
#include "math/Strings.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ImageMask.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view2d/twoDrawClass_c.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

constexpr unsigned char segmentationBorderCode = 65;
constexpr int segmentationFittedCode = 66;
// In radians, about 34 degrees: two unit normals are a break when their dot product is below
// cos(0.6), about 0.825.
constexpr double segmentationBreakAngle = 0.6;

// The segmentation's messages: every one goes to standard output; the
// report of a fit is also the user's.
void segmentationMessage(const std::string& text, bool toUser)
{
    std::cout << text << std::endl;
    if (toUser)
        showStatusMessage(text.c_str());
}

// Moments of a set of points: sums of the coordinates and their products.
struct SegmentationMoments {
    double s[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}; // x y z xx xy xz yy yz zz
    // With sign -1 a point or a whole column leaves the sums again, so a sliding window is updated
    // rather than summed anew.
    void add(const Vector3d& p, double sign)
    {
        s[0] += sign * p.x;
        s[1] += sign * p.y;
        s[2] += sign * p.z;
        s[3] += sign * p.x * p.x;
        s[4] += sign * p.x * p.y;
        s[5] += sign * p.x * p.z;
        s[6] += sign * p.y * p.y;
        s[7] += sign * p.y * p.z;
        s[8] += sign * p.z * p.z;
    }
    void add(const SegmentationMoments& o, double sign)
    {
        for (int i = 0; i < 9; ++i)
            s[i] += sign * o.s[i];
    }
};

} // namespace

// Finds the smallest eigenvalue of the symmetric 3 x 3 matrix c in closed form, then a vector that
// c scales by it. The result is not of unit length; callers normalise it.
Vector3d leastSpreadDirection(const double* c, PrincipalAxes& axes)
{
    const double offDiagonal = c[1] * c[1] + c[2] * c[2] + c[5] * c[5];
    const double q = (c[0] + c[4] + c[8]) / 3.0;
    double smallest;
    if (offDiagonal == 0.0) {
        smallest = std::min({c[0], c[4], c[8]});
    } else {
        // Trigonometric solution for a symmetric matrix. For rows (2,1,0), (1,2,0), (0,0,3): q =
        // 7/3, p = 2/3, r = -1, phi = pi/3, so smallest = 7/3 + 4/3 * cos(pi) = 1. A nonzero
        // offDiagonal keeps p above zero for the divisions below.
        const double p2 = (c[0] - q) * (c[0] - q) + (c[4] - q) * (c[4] - q) + (c[8] - q) * (c[8] - q)
            + 2.0 * offDiagonal;
        const double p = std::sqrt(p2 / 6.0);
        const double b[9] = {(c[0] - q) / p, c[1] / p, c[2] / p, c[3] / p, (c[4] - q) / p,
                             c[5] / p, c[6] / p, c[7] / p, (c[8] - q) / p};
        const double det = b[0] * (b[4] * b[8] - b[5] * b[7]) - b[1] * (b[3] * b[8] - b[5] * b[6])
            + b[2] * (b[3] * b[7] - b[4] * b[6]);
        // Rounding can push det / 2 slightly outside [-1, 1], where acos gives NaN.
        const double r = std::max(-1.0, std::min(1.0, det / 2.0));
        const double phi = std::acos(r) / 3.0;
        smallest = q + 2.0 * p * std::cos(phi + 2.0 * M_PI / 3.0);
    }
    // The rows of c minus smallest times the identity are all perpendicular to the wanted
    // direction, so the cross product of two of them lies along it. The longest of the three is
    // the most accurate, as parallel rows give nearly zero. For a diagonal of 4, 1, 9 the rows are
    // (3,0,0), (0,0,0), (0,0,8), and r0 x r2 = (0,-24,0), the y axis.
    const Vector3d r0(c[0] - smallest, c[1], c[2]);
    const Vector3d r1(c[3], c[4] - smallest, c[5]);
    const Vector3d r2(c[6], c[7], c[8] - smallest);
    const Vector3d candidates[3] = {cross(r0, r1), cross(r0, r2), cross(r1, r2)};
    const Vector3d* best = &candidates[0];
    for (const Vector3d& v : candidates)
        if (dot(v, v) > dot(*best, *best))
            best = &v;
    // The squared length of a cross product grows with the fourth power of the matrix entries,
    // hence the four factors. Below the threshold the two smallest eigenvalues nearly coincide and
    // no single direction stands out, so the general solver decides.
    const double scaleOf = std::max({std::fabs(c[0]), std::fabs(c[4]), std::fabs(c[8]), 1e-300});
    if (dot(*best, *best) > 1e-20 * scaleOf * scaleOf * scaleOf * scaleOf)
        return *best;
    double out[9];
    axes.eigen3(c, out);
    return Vector3d(out[6], out[7], out[8]);
}

namespace {

// The direction of least spread of the count points whose moments are m
// (covariance divided by count - 1), turned towards the scanner at the
// origin of the scan's frame so that neighbouring normals compare.
Vector3d segmentationNormal(const SegmentationMoments& m, int count, PrincipalAxes& axes)
{
    const double n = count;
    const Vector3d mean(m.s[0] / n, m.s[1] / n, m.s[2] / n);
    const double d = n - 1.0;
    double c[9];
    // Each entry is (sum of products - n * product of means) / (n - 1), so the points themselves
    // are not needed again; count must be at least 2.
    c[0] = (m.s[3] - n * mean.x * mean.x) / d;
    c[1] = c[3] = (m.s[4] - n * mean.x * mean.y) / d;
    c[2] = c[6] = (m.s[5] - n * mean.x * mean.z) / d;
    c[4] = (m.s[6] - n * mean.y * mean.y) / d;
    c[5] = c[7] = (m.s[7] - n * mean.y * mean.z) / d;
    c[8] = (m.s[8] - n * mean.z * mean.z) / d;
    Vector3d normal = leastSpreadDirection(c, axes);
    // A zero vector cannot be normalised; it is passed on and later counts as a break.
    if (length(normal) == 0.0)
        return normal;
    normalise(normal);
    // The mean is also the vector from the scanner to the points, so a positive dot product means
    // the normal points away. With mean (0,0,10), a normal (0,0,1) becomes (0,0,-1).
    if (dot(normal, mean) > 0.0)
        normal = -1.0 * normal;
    return normal;
}

// Whether two normals (unit or zero) are more than the break angle apart;
// a zero normal counts as a right angle.
bool segmentationBreakBetween(const Vector3f& a, const Vector3f& b)
{
    static const double limit = std::cos(segmentationBreakAngle);
    return dot(a, b) < limit;
}

} // namespace

// Computes a normal for each n x n window of pixels, then clears the mask bit of a pixel whose
// normal differs too much from one in its neighbourhood. Returns whether a mask exists, so a scan
// smaller than the window gives true with nothing marked.
bool markNormalBreaks(twoDrawClass_c* window, int n)
{
    if (n < 2 || !window)
        return false;
    ScanObject* scan = window->getScanObject();
    if (!scan)
        return false;
    // The window needs a centre pixel, so an even n grows by one: 4 becomes 5, with h = 2.
    if (n % 2 == 0)
        ++n;
    const int h = n / 2;
    const int width = scan->getWidth();
    const int height = scan->getHeight();
    // The breaks are recorded in the mixed-pixel mask; without one the
    // scan's own filter makes it first, as the extraction would.
    ImageMask* mask = findMaskWithoutCreating(*scan, MixedPixelMask);
    if (!mask) {
        scan->applyMixedPixelFilter(5.0f, 2, false);
        mask = findMaskWithoutCreating(*scan, MixedPixelMask);
    }
    if (!mask || width < n || height < n)
        return mask != nullptr;

    std::vector<Vector3f> normals(static_cast<size_t>(width) * height, Vector3f(0, 0, 0));
    // Rows of points in a ring of n rows, and per column the moments of the
    // n rows in the ring.
    std::vector<std::vector<Vector3d>> ring(n, std::vector<Vector3d>(width));
    auto loadRow = [&](int row, std::vector<Vector3d>& into) {
        for (int c = 0; c < width; ++c) {
            Vector3d p(0, 0, 0);
            // An invalid pixel enters as the origin and still counts among the n * n points. The
            // ring keeps the value that was added, so the same value is subtracted later.
            if (scan->isPixelValid(row, c))
                scan->getPoint(c, row, p);
            into[c] = p;
        }
    };
    std::vector<SegmentationMoments> columns(width);
    for (int r = 0; r < n; ++r) {
        loadRow(r, ring[r]);
        for (int c = 0; c < width; ++c)
            columns[c].add(ring[r][c], 1.0);
    }
    PrincipalAxes axes(0, nullptr, 1);
    for (int row = h; row < height - h; ++row) {
        std::cout << "Line " << row << std::endl;
        SegmentationMoments window2;
        for (int c = 0; c < n; ++c)
            window2.add(columns[c], 1.0);
        for (int column = h; column < width - h; ++column) {
            // Stepping right drops one column and adds one, so the cost per pixel does not depend
            // on n.
            if (column > h) {
                window2.add(columns[column - h - 1], -1.0);
                window2.add(columns[column + h], 1.0);
            }
            normals[static_cast<size_t>(row) * width + column] = Vector3f(segmentationNormal(window2, n * n, axes));
        }
        // Move the ring one row down.
        const int next = row + h + 1;
        if (next < height) {
            // Row r lives in slot r % n. The row leaving and the row entering are n apart and
            // share a slot: for n = 5 and row = 2, row 0 leaves slot 0 and row 5 takes it. The old
            // points must be subtracted before loadRow overwrites them.
            std::vector<Vector3d>& oldest = ring[(row - h) % n];
            for (int c = 0; c < width; ++c)
                columns[c].add(oldest[c], -1.0);
            loadRow(next, oldest);
            for (int c = 0; c < width; ++c)
                columns[c].add(oldest[c], 1.0);
        }
    }
    // A second pass, because a neighbourhood reaches rows below and columns to the right whose
    // normals must already be known.
    for (int row = h; row < height - h; ++row)
        for (int column = h; column < width - h; ++column) {
            const Vector3f& own = normals[static_cast<size_t>(row) * width + column];
            bool broken = false;
            // Pixels nearer than h to the image edge keep a zero normal, which counts as a break,
            // so pixels whose neighbourhood touches them are cleared too. For n = 5, rows 2 and 3
            // are cleared and row 4 is the first judged on computed normals alone; rows 0 and 1
            // are not visited.
            for (int dy = -h; dy <= h && !broken; ++dy)
                for (int dx = -h; dx <= h && !broken; ++dx)
                    broken = segmentationBreakBetween(own, normals[static_cast<size_t>(row + dy) * width + column + dx]);
            if (broken)
                mask->clearBit(row, column);
        }
    scan->syncMasks();
    return true;
}

bool findBoundaries(twoDrawClass_c* window)
{
    if (!window)
        return false;
    Segmentation* segmentation = window->getSegmentation();
    // A newly committed box starts the segmentation over: the flags are reset and the commit is
    // consumed, so the next call does not restart for the same box. Without one, a window already
    // selecting regions in either kind of scan is refused.
    if (window->boxCommitted) {
        if (segmentation) {
            segmentation->active = false;
            segmentation->selecting = false;
        }
        window->segmentationActive = false;
        window->regionSelecting = false;
        window->boxCommitted = false;
    } else if (window->regionSelecting) {
        if (window->getXyzimScan()) {
            showStatusMessage("Segmentation is already active.");
            return false;
        }
        if (window->getQjcScan()) {
            showStatusMessage("Segmentation is already active.\n To start again select a new partial view.");
            return false;
        }
    }
    if (!segmentation || !window->getScanObject()) {
        window->segmentationActive = false;
        return false;
    }
    // The breaks must be in the mask before the extractor gets the scan. The return value is not
    // checked, so extraction also runs when nothing was marked.
    markNormalBreaks(window, 5);
    segmentation->active = segmentation->extractor.extract(window->getScanObject());
    window->refreshImage();
    if (segmentation->active)
        showStatusMessage(formatMessage("Segmentation is %sactive.", ""));
    else
        showStatusMessage("");
    window->segmentationActive = segmentation->active;
    return segmentation->active;
}

// ---- the window's side ----

void twoDrawClass_c::selectRegion(int kind)
{
    Segmentation* regions = segmentation.get();
    if (!regions)
        return;
    if (!regions->active) {
        showStatusMessage("Segmentation is not active.\n Apply segmentation first.");
        return;
    }
    regions->selecting = true;
    int line[4] = {0, 0, 0, 0};
    pickLine(line);
    // The pick gives column, row, column, row; sorting makes the result independent of the drawing
    // direction. From (40,10) to (15,30) gives rows 10 to 30 and columns 15 to 40.
    int row0 = std::min(line[1], line[3]);
    int col0 = std::min(line[0], line[2]);
    int row1 = std::max(line[1], line[3]);
    int col1 = std::max(line[0], line[2]);
    EdgeFitSelection selection;
    selection.plane = kind == 1;
    selection.cylinder = kind == 2;
    ModelFit fitter;
    // A result of zero or more is the label of the region, looked up below; negative values mean
    // there is no region to report.
    const int result = regions->extractor.segmentRegion(row0, col0, row1, col1, &selection, segmentationFittedCode,
                                                        fitter);
    if (result == -2) {
        segmentationMessage("The chosen line crosses a border or a region.", true);
    } else if (result >= 0) {
        const auto found = regions->extractor.getRegions().find(result);
        if (found != regions->extractor.getRegions().end()) {
            const EdgeRegion& region = found->second;
            if (region.kind == EdgeRegion::KindPlane) {
                // The plane n . x = d in world coordinates.
                const EdgePlane& plane = region.getPlane();
                // The foot is a point on the plane, and the normal is the difference of two
                // transformed points, so any shift of the origin cancels. If the world lies 5
                // higher in z, normal (0,0,1) with distance 2 gives foot (0,0,7), the same normal
                // and distance 7.
                const Vector3d foot = scanPointToWorld(plane.normal * plane.distance);
                Vector3d normal = scanPointToWorld(plane.normal) - scanPointToWorld(Vector3d());
                normalise(normal);
                segmentationMessage(formatMessage("Plane fitted: normal [%.4f, %.4f, %.4f], distance %s.", normal.x,
                                                  normal.y, normal.z,
                                                  formatLengthString(dot(foot, normal), true).c_str()),
                                    true);
            } else if (region.kind == EdgeRegion::KindCylinder) {
                const EdgeCylinder& cylinder = region.getCylinder();
                const Vector3d a = scanPointToWorld(cylinder.axisPoint);
                // A direction must not be shifted, so a second point on the axis is transformed
                // and the first subtracted. The radius is used as it is, which requires
                // scanPointToWorld to keep lengths.
                Vector3d axis = scanPointToWorld(cylinder.axisPoint + cylinder.axisDirection) - a;
                normalise(axis);
                // The point the axis runs through is a position, in the
                // units chosen, as the diameter is a length.
                segmentationMessage(formatMessage("Cylinder fitted: diameter %s, axis [%.4f, %.4f, %.4f] through %s.",
                                        formatLengthString(2.0 * cylinder.radius, true).c_str(), axis.x, axis.y, axis.z,
                                        formatPositionString(a.x, a.y, a.z).c_str()),
                    true);
            } else {
                segmentationMessage("No surface could be fitted to the region.", true);
            }
        }
    }
    if (result == -1)
        showStatusMessage("");
    refreshImage();
    addPartialsToScan();
    showStatusMessage("Select a region to fit in the 2D window.");
    // Read back rather than set to true, so a reset of selecting during the pick reaches the
    // window as well.
    regionSelecting = regions->selecting;
}

void twoDrawClass_c::overlayFilled(unsigned char* codes)
{
    // The overlay of a top window of an image held in memory covers the
    // whole scan; zoom windows show no regions.
    if (!isChild() && xyzimScan)
        paintRegions(segmentation.get(), codes);
}

// Writes only cells that are a border or carry a label; the others keep what the overlay held. The
// overlay must have a byte per scan pixel for an image in memory, otherwise one per displayed
// cell.
void twoDrawClass_c::paintRegions(Segmentation* regions, unsigned char* overlay)
{
    if (!regions || !regions->active || !overlay)
        return;
    const EdgeExtractor& extractor = regions->extractor;
    const uint8_t* edges = extractor.getEdgeImage();
    const int* labels = extractor.getLabelImage();
    const int width = extractor.getWidth();
    const int height = extractor.getHeight();
    if (!edges || !labels || width <= 0 || height <= 0)
        return;
    // A border wins over a label. A label without a region gives 0, which is written, while -1
    // leaves the cell untouched. Codes are stored in one byte, so display values must stay within
    // 255.
    const auto codeOf = [&](size_t index) -> int {
        if (edges[index])
            return segmentationBorderCode;
        if (labels[index] >= 0) {
            const auto found = extractor.getRegions().find(labels[index]);
            return found != extractor.getRegions().end() ? found->second.getDisplayValue() : 0;
        }
        return -1;
    };
    if (xyzimScan) {
        const size_t cells = static_cast<size_t>(width) * height;
        for (size_t index = 0; index < cells; ++index) {
            const int code = codeOf(index);
            if (code >= 0)
                overlay[index] = static_cast<unsigned char>(code);
        }
        return;
    }
    // A reduced display shows every k-th pixel. At scale 0.25, k is 4: a width of 1002 gives 250
    // cells across, the last two columns are dropped, and cell (2,3) takes its code from scan row
    // 8, column 12. Scales of 1 and above use k = 1.
    const int k = std::max(1, static_cast<int>(1.0 / scale));
    const int cellsAcross = width / k;
    const int rows = height / k;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cellsAcross; ++j) {
            const int code = codeOf(static_cast<size_t>(i) * k * width + static_cast<size_t>(j) * k);
            if (code >= 0)
                overlay[static_cast<size_t>(i) * cellsAcross + j] = static_cast<unsigned char>(code);
        }
}
