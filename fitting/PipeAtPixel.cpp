#include "fitting/PipeAtPixel.h"

#include "fitting/CylinderCore.h"
#include "fitting/FitDrivers.h"
#include "fitting/GrowingWindow.h"
#include "fitting/ModelFit.h"
#include "math/Numerical.h"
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

// The pixels of the window connected to the pick through valid pixels whose
// ranges differ by less than step from a neighbour's, grown ring by ring;
// false when a ring leaves the rows of the scan. The step keeps the region
// on the surface picked: a pipe's edge against the wall behind it, or
// against a pipe in front of it, is a jump in range, while the ranges over
// one surface change from pixel to pixel by a few times the pixels'
// spacing at the most.
bool growRegion(ScanImage& scan, int c, int r, const PixelWindow& win, double step, std::vector<char>& bits)
{
    const int ww = win.endColumn - win.firstColumn;
    const int wh = win.endRow - win.firstRow;
    const int H = scan.getHeight();
    bits.assign(static_cast<size_t>(ww) * wh, 0);
    auto bit = [&](int column, int row) -> char& {
        return bits[static_cast<size_t>(row - win.firstRow) * ww + (column - win.firstColumn)];
    };
    bit(c, r) = 1;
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
            const int column = c + dx;
            const int row = r + dy;
            if (row < 0 || row > H)
                return false;
            if (!win.holds(column, row) || !scan.isPixelValid(row, column))
                continue;
            const double range = scan.getRange(column, row);
            for (const auto& [ox, oy] : neighbours)
                if (win.holds(column + ox, row + oy) && bit(column + ox, row + oy)
                    && std::fabs(scan.getRange(column + ox, row + oy) - range) < step) {
                    bit(column, row) = 1;
                    break;
                }
        }
        grower.clearLevels();
        grower.grow();
        if (minDy + r < win.firstRow)
            grower.setTopLocked(true);
        if (maxDy + r > win.endRow)
            grower.setBottomLocked(true);
        if (minDx + c < win.firstColumn)
            grower.setLeftLocked(true);
        if (maxDx + c > win.endColumn)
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
};

CylinderFit fitCylinderWith(const std::vector<Vector3d>& points, double tolerance, double minSupport)
{
    CylinderFit out;
    if (points.size() < 6)
        return out;
    std::vector<double> xyz;
    xyz.reserve(points.size() * 3);
    for (const Vector3d& p : points) {
        xyz.push_back(p.x);
        xyz.push_back(p.y);
        xyz.push_back(p.z);
    }
    ModelFit settings;
    settings.setTolerance(tolerance);
    settings.setMinSupport(minSupport);
    ModelFit fit(xyz.data(), static_cast<int>(points.size()), &settings, 1);
    out.cylinder.reset(fitCylinder(fit));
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
    // The distance of p from the surface, with its axial place and the
    // unit vector from the axis towards it.
    struct Offset {
        double t = 0.0;
        double residual = 0.0;
        Vector3d radial;
    };
    auto offsetOf = [&](const Vector3d& p) {
        Offset o;
        const Vector3d d = p - c;
        o.t = dot(d, u);
        const Vector3d across = d - u * o.t;
        const double distance = length(across);
        o.residual = distance - r;
        o.radial = distance > 0.0 ? across / distance : Vector3d();
        return o;
    };
    for (int iteration = 0; iteration < polishIterations; ++iteration) {
        std::vector<double> distances;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double d = std::fabs(offsetOf(points[i]).residual);
            if (d < tolerance && (iteration > 0 || (i < used.size() && used[i])))
                distances.push_back(d);
        }
        if (distances.size() < polishMinimumPoints)
            return;
        cut = std::clamp(3.0 * medianScale * medianOf(distances), polishLeastCut, tolerance);
        // The turns of the axis pivot on the middle of the weighted points.
        double weightSum = 0.0, middle = 0.0;
        for (const Vector3d& p : points) {
            const Offset o = offsetOf(p);
            if (std::fabs(o.residual) >= cut)
                continue;
            const double w = tukeyWeight(o.residual, cut);
            weightSum += w;
            middle += w * o.t;
        }
        if (!(weightSum > 0.0))
            return;
        c = c + u * (middle / weightSum);
        const Vector3d e1 = perpendicular(u);
        const Vector3d e2 = cross(u, e1);
        double a[5][5] = {};
        double g[5] = {};
        for (const Vector3d& p : points) {
            const Offset o = offsetOf(p);
            if (std::fabs(o.residual) >= cut)
                continue;
            const double w = tukeyWeight(o.residual, cut);
            // The residual's change with the radius, two shifts of the axis
            // across itself and two turns of it about the pivot.
            const double row[5]
                = { -1.0, -dot(o.radial, e1), -dot(o.radial, e2), -o.t * dot(o.radial, e1), -o.t * dot(o.radial, e2) };
            for (int i = 0; i < 5; ++i) {
                for (int j = 0; j < 5; ++j)
                    a[i][j] += w * row[i] * row[j];
                g[i] -= w * row[i] * o.residual;
            }
        }
        double inverse[25];
        if (!minv(5, &a[0][0], inverse))
            return;
        double step[5] = {};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                step[i] += inverse[5 * i + j] * g[j];
        r += step[0];
        c = c + e1 * step[1] + e2 * step[2];
        u = unit(u + e1 * step[3] + e2 * step[4]);
        if (std::fabs(step[0]) + std::fabs(step[1]) + std::fabs(step[2]) < 1e-7
            && std::fabs(step[3]) + std::fabs(step[4]) < 1e-8)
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
        used[i] = std::fabs(offsetOf(points[i]).residual) < cut ? 1 : 0;
}

} // namespace

PipeAtPixel findPipeAtPixel(ScanImage& scan, int c, int r)
{
    PipeAtPixel out;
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
    const double step = std::max(leastContinuityStep, continuityInSpacings * spacing);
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
        std::vector<char> bits;
        if (!growRegion(scan, c, r, win, step, bits)) {
            if (!out.found())
                out.outcome = PipeAtPixel::Outcome::LeftTheScan;
            break;
        }
        const int ww = win.endColumn - win.firstColumn;
        std::vector<Vector3d> points;
        for (int row = win.firstRow; row < win.endRow; ++row)
            for (int column = win.firstColumn; column < win.endColumn; ++column) {
                if (!bits[static_cast<size_t>(row - win.firstRow) * ww + (column - win.firstColumn)])
                    continue;
                if (std::fabs(scan.getRange(column, row) - r0) >= h)
                    continue;
                Vector3d p;
                if (scan.getPoint(column, row, p))
                    points.push_back(p);
            }
        const size_t n = points.size();
        const size_t stride = std::max<size_t>(1, n / 1000);
        std::vector<Vector3d> thinned;
        for (size_t i = 0; i < n; i += stride)
            thinned.push_back(points[i]);
        CylinderFit fit = fitCylinderWith(thinned, out.tolerance, firstSupport);
        if (!fit.cylinder) {
            if (!out.found()) {
                out.outcome = PipeAtPixel::Outcome::NoFit;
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
        found.check = checkPickedPipe(
            thinned, fit.used, found.axisStart, found.axisEnd, found.radius, found.tolerance, &found.pick);
        found.outcome = found.check.held() ? PipeAtPixel::Outcome::Found : PipeAtPixel::Outcome::NotAPipe;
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
        return "no pipe could be fitted to the " + std::to_string(found.pointCount) + " points about the pick.";
    case PipeAtPixel::Outcome::NotAPipe:
        return pickedPipeRefusal(found.check, found.radius, found.tolerance);
    }
    return std::string();
}
