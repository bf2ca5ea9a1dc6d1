#include "fitting/PipeAtPixel.h"

#include "fitting/CylinderCore.h"
#include "fitting/CylinderLeastSquares.h"
#include "fitting/FitDrivers.h"
#include "fitting/GrowingWindow.h"
#include "fitting/ModelFit.h"
#include "scanimage/ScanImage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// The polish: at most this many steps, on at least this many points, and
// no bound on the distance from the surface below a millimetre (the
// ranges' own resolution).
constexpr int polishIterations = 30;
constexpr std::size_t polishMinimumPoints = 12;
constexpr double polishLeastCut = 0.001;
// The scatter of normally distributed distances is their median size
// times this.
constexpr double medianScale = 1.4826;

// A robust fit accepts a cylinder on which this share of the points lies;
// one that leaves more of them off is tried again, asking for more, so
// that the cylinder the most points lie on is found rather than one
// through parts of two surfaces.
constexpr double firstSupport = 0.3;
constexpr double fullSupport = 0.9;
constexpr double supportStep = 0.1;
constexpr int supportAttempts = 2;

// Ranges over one surface change from pixel to pixel by less than this many
// times the pixels' spacing, and never less than this in metres.
constexpr double continuityInSpacings = 4.0;
constexpr double leastContinuityStep = 0.05;

double tukeyWeight(double residual, double cut)
{
    const double q = 1.0 - (residual / cut) * (residual / cut);
    return q * q;
}

struct PixelWindow {
    int firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
    bool holds(int c, int r) const { return c >= firstColumn && c < endColumn && r >= firstRow && r < endRow; }
};

PixelWindow windowAround(int c, int r, int w, int H, double h, double r0, double rowStep, double columnWidth)
{
    int rh = static_cast<int>(std::atan(h / (2.0 * r0)) / rowStep);
    const int ch = static_cast<int>(h / (2.0 * columnWidth));
    PixelWindow win;
    win.firstColumn = std::max(0, c - ch);
    win.endColumn = c + ch > w - 1 ? w : c + ch;
    if (r - rh - 5 < 0)
        rh = r - 5;
    win.firstRow = r - rh;
    win.endRow = r + rh > H - 1 ? H : r + rh;
    return win;
}

// The pixels of the window that the region about a pick looks at: every
// stride-th column and row, counted from the pick, so that a window at
// close range on a dense scan (millions of pixels) is looked at in about
// gridCells of them. i and j count the grid's columns and rows from the
// pick's.
struct PixelGrid {
    int column = 0, row = 0; // the pick
    int stride = 1;
    int firstI = 0, endI = 0, firstJ = 0, endJ = 0;
    int columns() const { return endI - firstI; }
    int rows() const { return endJ - firstJ; }
    bool holds(int i, int j) const { return i >= firstI && i < endI && j >= firstJ && j < endJ; }
    size_t index(int i, int j) const { return static_cast<size_t>(j - firstJ) * columns() + (i - firstI); }
    int columnOf(int i) const { return column + i * stride; }
    int rowOf(int j) const { return row + j * stride; }
};

// Enough grid points for the region of a thin pipe across a wide window to
// keep many more points than the fit is given.
constexpr double gridCells = 100000.0;
// The points the fit is given, about.
constexpr size_t fittedPoints = 1000;

PixelGrid gridOver(const PixelWindow& win, int c, int r)
{
    PixelGrid grid;
    grid.column = c;
    grid.row = r;
    const double pixels
        = static_cast<double>(win.endColumn - win.firstColumn) * static_cast<double>(win.endRow - win.firstRow);
    grid.stride = std::max(1, static_cast<int>(std::floor(std::sqrt(pixels / gridCells))));
    const int s = grid.stride;
    grid.firstI = -((c - win.firstColumn) / s);
    grid.endI = (win.endColumn - 1 - c) / s + 1;
    grid.firstJ = -((r - win.firstRow) / s);
    grid.endJ = (win.endRow - 1 - r) / s + 1;
    return grid;
}

// The grid's pixels connected to the pick through valid pixels whose
// ranges differ by less than step from a neighbour's, grown ring by ring;
// false when a ring leaves the rows of the scan. The step keeps the region
// on the surface picked: a pipe's edge against the wall behind it, or
// against a pipe in front of it, is a jump in range, while the ranges over
// one surface change from pixel to pixel by a few times the pixels'
// spacing at the most.
bool growRegion(ScanImage& scan, const PixelWindow& win, const PixelGrid& grid, double step, std::vector<char>& bits)
{
    const int H = scan.getHeight();
    bits.assign(static_cast<size_t>(grid.columns()) * grid.rows(), 0);
    auto bit = [&](int i, int j) -> char& { return bits[grid.index(i, j)]; };
    bit(0, 0) = 1;
    GrowingWindow grower(1.0f, 1.0f, 1.0f);
    grower.grow();
    grower.clearLevels();
    grower.grow();
    std::vector<std::pair<int, int>> neighbours;
    for (const auto& cell : grower.getCells()) {
        Vector3f centre;
        cell->getCentre(centre, false);
        neighbours.emplace_back(static_cast<int>(centre.x), static_cast<int>(centre.y));
    }
    while (!(grower.isTopLocked() && grower.isBottomLocked() && grower.isLeftLocked() && grower.isRightLocked())) {
        int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
        bool first = true;
        for (const auto& cell : grower.getCells()) {
            Vector3f centre;
            cell->getCentre(centre, false);
            const int dx = static_cast<int>(centre.x);
            const int dy = static_cast<int>(centre.y);
            if (first || dx < minDx)
                minDx = dx;
            if (first || dx > maxDx)
                maxDx = dx;
            if (first || dy < minDy)
                minDy = dy;
            if (first || dy > maxDy)
                maxDy = dy;
            first = false;
            const int column = grid.columnOf(dx);
            const int row = grid.rowOf(dy);
            if (row < 0 || row > H)
                return false;
            if (!grid.holds(dx, dy) || !scan.isPixelValid(row, column))
                continue;
            const double range = scan.getRange(column, row);
            for (const auto& [ox, oy] : neighbours)
                if (grid.holds(dx + ox, dy + oy) && bit(dx + ox, dy + oy)
                    && std::fabs(scan.getRange(grid.columnOf(dx + ox), grid.rowOf(dy + oy)) - range) < step) {
                    bit(dx, dy) = 1;
                    break;
                }
        }
        grower.clearLevels();
        grower.grow();
        if (grid.rowOf(minDy) < win.firstRow)
            grower.setTopLocked(true);
        if (grid.rowOf(maxDy) > win.endRow)
            grower.setBottomLocked(true);
        if (grid.columnOf(minDx) < win.firstColumn)
            grower.setLeftLocked(true);
        if (grid.columnOf(maxDx) > win.endColumn)
            grower.setRightLocked(true);
    }
    return true;
}

// The angle (radians) between the beams of two pixels, from their points;
// 0 when either has none.
double beamAngle(ScanImage& scan, int c1, int r1, int c2, int r2)
{
    Vector3d a, b;
    if (c2 < 0 || r2 < 0 || c2 >= scan.getWidth() || r2 >= scan.getHeight() || !scan.getPoint(c1, r1, a)
        || !scan.getPoint(c2, r2, b) || !(length(a) > 0.0) || !(length(b) > 0.0))
        return 0.0;
    return std::acos(std::clamp(dot(unit(a), unit(b)), -1.0, 1.0));
}

struct CylinderFit {
    std::unique_ptr<CylinderCore> cylinder;
    std::vector<char> used;
    double support = 0.0;
    int status = ModelFitOk; // the engine's, of a fit that failed
};

CylinderFit fitCylinderWith(const std::vector<Vector3d>& points, double tolerance, double minSupport)
{
    CylinderFit out;
    if (points.size() < 6) {
        out.status = ModelFitCloudTooSmall;
        return out;
    }
    std::vector<double> xyz = pointTriples(points);
    ModelFit settings;
    settings.setTolerance(tolerance);
    settings.setMinSupport(minSupport);
    ModelFit fit(xyz.data(), static_cast<int>(points.size()), &settings, 1);
    out.cylinder.reset(fitCylinder(fit));
    out.status = fit.status;
    if (out.cylinder) {
        out.used = fit.inlierFlags;
        out.support = fit.inlierRatio;
    }
    return out;
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The fit polished on the points that lie on it: the robust fit classifies
// points within its tolerance, which is wide against a scan's own scatter,
// and a least-squares fit over all of them leans towards whatever else
// lies within the tolerance (a flange beside the pipe, a floor or a wall
// where the pipe meets it). Reweighted least squares with weights that
// fall to nothing at three times the scatter of the points about the
// cylinder (Tukey's), the scatter estimated from their median distance,
// leaves those points out. used becomes the points within that bound.
void polishCylinder(const std::vector<Vector3d>& points, std::vector<char>& used, Vector3d& start, Vector3d& end,
    double& radius, double tolerance)
{
    Vector3d u = unit(end - start);
    Vector3d c = start;
    double r = radius;
    double cut = tolerance;
    // The distance of p from the surface.
    const auto residualOf = [&](const Vector3d& p) {
        const Vector3d d = p - c;
        return length(d - u * dot(d, u)) - r;
    };
    for (int iteration = 0; iteration < polishIterations; ++iteration) {
        std::vector<double> distances;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double d = std::fabs(residualOf(points[i]));
            if (d < tolerance && (iteration > 0 || (i < used.size() && used[i])))
                distances.push_back(d);
        }
        if (distances.size() < polishMinimumPoints)
            return;
        cut = std::clamp(3.0 * medianScale * medianOf(distances), polishLeastCut, tolerance);
        std::vector<Vector3d> near;
        std::vector<double> weights;
        for (const Vector3d& p : points) {
            const double residual = residualOf(p);
            if (std::fabs(residual) >= cut)
                continue;
            near.push_back(p);
            weights.push_back(tukeyWeight(residual, cut));
        }
        CylinderEstimate estimate;
        estimate.point = c;
        estimate.direction = u;
        estimate.radius = r;
        const CylinderNormals normals = cylinderNormals(near, estimate, &weights);
        double step[5];
        if (!solveCylinderNormals(normals, step))
            return;
        const CylinderEstimate moved = stepCylinder(normals.at, step);
        r = moved.radius;
        c = moved.point;
        u = moved.direction;
        if (std::fabs(step[2]) + std::fabs(step[3]) + std::fabs(step[4]) < 1e-7
            && std::fabs(step[0]) + std::fabs(step[1]) < 1e-8)
            break;
    }
    if (!(r > 0.0))
        return;
    const double half = 0.5 * length(end - start);
    start = c - u * half;
    end = c + u * half;
    radius = r;
    used.assign(points.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i)
        used[i] = std::fabs(residualOf(points[i])) < cut ? 1 : 0;
}

// The axis from start to end cut to the extent along it of the points
// used: a pipe measured at a pick spans what it was measured on, not the
// window it was looked for in. Unchanged without such points.
void spanUsedPoints(const std::vector<Vector3d>& points, const std::vector<char>& used, Vector3d& start, Vector3d& end)
{
    const Vector3d u = unit(end - start);
    double low = 0.0, high = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < points.size() && i < used.size(); ++i) {
        if (!used[i])
            continue;
        const double t = dot(points[i] - start, u);
        low = any ? std::min(low, t) : t;
        high = any ? std::max(high, t) : t;
        any = true;
    }
    if (!any || !(high > low))
        return;
    const Vector3d origin = start;
    start = origin + u * low;
    end = origin + u * high;
}

} // namespace

PipeAtPixel findPipeAtPixel(ScanImage& scan, int c, int r)
{
    PipeAtPixel out;
    // A wider window, or a fit asking for more support, mends the failure
    // of a fit before it: what reaches the user is the outcome given back,
    // with the status of the fit that gave it.
    const ModelFitMessagesHeld quiet;
    if (!scan.findImageMask(4))
        scan.applyMixedPixelFilter(5.0f, 2, false);
    const int w = scan.getWidth();
    const int H = scan.getHeight();
    if (r == 0 || c < 0 || c >= w - 1 || r < 0 || r >= H || !scan.isPixelValid(r, c)) {
        out.outcome = PipeAtPixel::Outcome::NoPoint;
        return out;
    }
    const double r0 = scan.getRange(c, r);
    out.range = r0;
    double rowStep = scan.getAngularSpan() * pi / 180.0;
    double columnWidth = r0 * std::tan((scan.getColumnAngle(c + 1) - scan.getColumnAngle(c)) * pi / 180.0);
    // A scan that does not describe its angles: the angles between the
    // beams of neighbouring pixels.
    if (!(std::fabs(rowStep) > 0.0) || !std::isfinite(rowStep))
        rowStep = beamAngle(scan, c, r, c, r + 1 < H ? r + 1 : r - 1);
    if (!(std::fabs(columnWidth) > 0.0) || !std::isfinite(columnWidth))
        columnWidth = r0 * std::tan(beamAngle(scan, c, r, c + 1, r));
    if (!(std::fabs(rowStep) > 0.0) || !(std::fabs(columnWidth) > 0.0)) {
        out.outcome = PipeAtPixel::Outcome::NoWindow;
        return out;
    }
    scan.getPoint(c, r, out.pick);
    out.tolerance = r0 * 0.00028571428571428574 + 0.005;
    const double spacing = std::max(std::fabs(r0 * rowStep), std::fabs(columnWidth));
    double h = 0.5;
    int retries = 0;
    for (;;) {
        const PixelWindow win = windowAround(c, r, w, H, h, r0, std::fabs(rowStep), std::fabs(columnWidth));
        // A window that cannot hold the pick (rows near the top, or a
        // half-extent that comes to nothing at long range) finds no pipe.
        if (!win.holds(c, r) || !(r0 > 0.0)) {
            if (!out.found())
                out.outcome = PipeAtPixel::Outcome::NoWindow;
            break;
        }
        // The fit takes about a thousand points of the region: the region
        // is looked at on a grid that holds some hundred times as many,
        // however many pixels the window spans.
        const PixelGrid grid = gridOver(win, c, r);
        const double step = std::max(leastContinuityStep, continuityInSpacings * spacing * grid.stride);
        std::vector<char> bits;
        if (!growRegion(scan, win, grid, step, bits)) {
            if (!out.found())
                out.outcome = PipeAtPixel::Outcome::LeftTheScan;
            break;
        }
        std::vector<Vector3d> points;
        for (int j = grid.firstJ; j < grid.endJ; ++j)
            for (int i = grid.firstI; i < grid.endI; ++i) {
                if (!bits[grid.index(i, j)])
                    continue;
                const int column = grid.columnOf(i);
                const int row = grid.rowOf(j);
                if (std::fabs(scan.getRange(column, row) - r0) >= h)
                    continue;
                Vector3d p;
                if (scan.getPoint(column, row, p))
                    points.push_back(p);
            }
        const size_t n = points.size();
        const size_t stride = std::max<size_t>(1, n / fittedPoints);
        std::vector<Vector3d> thinned;
        for (size_t i = 0; i < n; i += stride)
            thinned.push_back(points[i]);
        CylinderFit fit = fitCylinderWith(thinned, out.tolerance, firstSupport);
        if (!fit.cylinder) {
            if (!out.found()) {
                out.outcome = PipeAtPixel::Outcome::NoFit;
                out.fitStatus = fit.status;
                out.window = h;
                out.pointCount = static_cast<int>(thinned.size());
            }
            break;
        }
        for (int attempt = 0; attempt < supportAttempts && fit.support < fullSupport; ++attempt) {
            CylinderFit better = fitCylinderWith(thinned, out.tolerance, std::min(1.0, fit.support + supportStep));
            if (!better.cylinder || better.support <= fit.support)
                break;
            fit = std::move(better);
        }
        PipeAtPixel found = out;
        found.window = h;
        found.pointCount = static_cast<int>(thinned.size());
        found.radius = fit.cylinder->getRadius();
        found.axisStart = fit.cylinder->getAxisStart();
        found.axisEnd = fit.cylinder->getAxisEnd();
        polishCylinder(thinned, fit.used, found.axisStart, found.axisEnd, found.radius, found.tolerance);
        // The scanner stood at the origin of its scan's frame.
        found.check = checkPickedPipe(thinned, fit.used, found.axisStart, found.axisEnd, found.radius,
            found.tolerance, Vector3d(0, 0, 0), &found.pick);
        found.radius = found.check.radius;
        found.axisStart = found.check.start;
        found.axisEnd = found.check.end;
        found.outcome = found.check.held() ? PipeAtPixel::Outcome::Found : PipeAtPixel::Outcome::NotAPipe;
        spanUsedPoints(thinned, fit.used, found.axisStart, found.axisEnd);
        // A wider window that takes in more than the pipe (the floor a
        // tank stands on) keeps the pipe the narrower one found.
        if (!found.found() && out.found())
            break;
        out = found;
        // A pipe wider than the window is looked at again in one twice as
        // wide, twice at the most.
        if (retries >= 2 || !(2.0 * out.radius > h))
            break;
        ++retries;
        h *= 2.0;
    }
    return out;
}

std::string pipeAtPixelRefusal(const PipeAtPixel& found)
{
    switch (found.outcome) {
    case PipeAtPixel::Outcome::Found:
        return std::string();
    case PipeAtPixel::Outcome::NoPoint:
        return "the scan holds no point at the picked pixel (where the beam met the edge of a surface and what lies "
               "behind it, the point is left out). Pick the pipe away from its edge.";
    case PipeAtPixel::Outcome::NoWindow:
        return "no window about the picked pixel holds it (it lies too near the top of the scan, or too far away).";
    case PipeAtPixel::Outcome::LeftTheScan:
        return "the surface about the pick runs off the top or the bottom of the scan.";
    case PipeAtPixel::Outcome::NoFit:
    {
        std::string why = "no pipe could be fitted to the " + std::to_string(found.pointCount) + " points about the pick";
        const std::string status = modelFitStatusLine(found.fitStatus);
        if (found.fitStatus != ModelFitOk && !status.empty())
            why += " (" + status + ")";
        return why + ".";
    }
    case PipeAtPixel::Outcome::NotAPipe:
        return pickedPipeRefusal(found.check, found.tolerance);
    }
    return std::string();
}
