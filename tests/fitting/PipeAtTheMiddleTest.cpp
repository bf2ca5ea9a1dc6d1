// The pipe fitted to an outlined cloud is the object the outline shows at
// its middle as the eye saw it, whatever else the outline holds: scenes of
// uprights, balls and a wall scanned from one or two stations (every point
// of their scans at hand, as the view hands them over), outlined as a view
// draws them (every n-th of the scan's beams, those inside an outline seen
// from an eye that need not be a scanner's).
#include "FitShapes.h"

#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/ShapeFromCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pipeatthemiddletest {

using fittest::RangeNoise;
using Outcome = PipeFromCloud::Outcome;

// An upright pipe (from low to high, its top closed when capped) or a ball.
struct Shape {
    bool ball;
    Vector3d at; // the axis at z = 0, or the centre
    double radius;
    double low = -1.5, high = 2.0;
    bool capped = false;
};

Shape upright(double x, double y, double diameter) { return { false, Vector3d(x, y, 0), 0.5 * diameter }; }
Shape ball(const Vector3d& centre, double diameter) { return { true, centre, 0.5 * diameter }; }

// Where a ray meets the shape first, or infinity.
double hit(const Shape& s, const Vector3d& o, const Vector3d& d)
{
    double best = std::numeric_limits<double>::infinity();
    const Vector3d w = o - s.at;
    const Vector3d m = s.ball ? d : Vector3d(d.x, d.y, 0), q = s.ball ? w : Vector3d(w.x, w.y, 0);
    const double a = dot(m, m), b = 2.0 * dot(m, q), c = dot(q, q) - s.radius * s.radius;
    const double disc = b * b - 4.0 * a * c;
    if (a > 0.0 && disc >= 0.0) {
        const double t = (-b - std::sqrt(disc)) / (2.0 * a);
        const double z = o.z + d.z * t;
        if (t > 0.0 && (s.ball || (z >= s.low && z <= s.high)))
            best = t;
    }
    if (s.capped && std::fabs(d.z) > 1e-12) {
        const double t = (s.high - o.z) / d.z;
        const Vector3d p = o + d * t - s.at;
        if (t > 0.0 && t < best && p.x * p.x + p.y * p.y <= s.radius * s.radius)
            best = t;
    }
    return best;
}

// Each range's error, of up to the noise.
RangeNoise rangeNoise() { return RangeNoise(20250125); }

// A scan of the pixel: its point and its place in the scan's grid.
struct ScanPoint {
    Vector3d p;
    int column, row;
};

// One sweep from a station over the shapes before a wall at y = wall (the
// floor at z = -1.5 below), a beam every step radians over the azimuths
// and elevations given, each range off by up to noise along its beam.
std::vector<ScanPoint> sweep(const Vector3d& station, const std::vector<Shape>& shapes, double step, double noise,
    double azimuthLow, double azimuthHigh, double elevationLow, double elevationHigh, double wall = 5.0)
{
    RangeNoise error = rangeNoise();
    std::vector<ScanPoint> points;
    int column = 0;
    for (double a = azimuthLow; a <= azimuthHigh; a += step, ++column) {
        int row = 0;
        for (double e = elevationLow; e <= elevationHigh; e += step, ++row) {
            const Vector3d beam(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
            double t = beam.y > 0.0 ? (wall - station.y) / beam.y : std::numeric_limits<double>::infinity();
            if (beam.z < 0.0)
                t = std::min(t, (-1.5 - station.z) / beam.z);
            for (const Shape& s : shapes)
                t = std::min(t, hit(s, station, beam));
            if (std::isfinite(t))
                points.push_back({ station + beam * (t + noise * error.next()), column, row });
        }
    }
    return points;
}

// An outline as a view draws it: seen from eye, a rectangle about middle
// (a point) halfLength up and down and from -left to right across as seen
// (metres at the middle's distance); the cloud holds the scan points the
// view draws inside it (every step-th column and row).
struct Outlined {
    std::vector<Vector3d> cloud;
    CloudOutline outline;
};

Outlined outline(const std::vector<std::vector<ScanPoint>>& scans, const Vector3d& eye, const Vector3d& middle,
    double halfLength, double left, double right, int step)
{
    Outlined o;
    const Vector3d forward = unit(middle - eye);
    const Vector3d across = unit(cross(forward, Vector3d(0, 0, 1)));
    const Vector3d up = cross(across, forward);
    const double distance = length(middle - eye);
    for (const std::vector<ScanPoint>& scan : scans)
        for (const ScanPoint& s : scan) {
            if (s.column % step != 0 || s.row % step != 0)
                continue;
            const Vector3d w = s.p - eye;
            const double depth = dot(w, forward);
            if (!(depth > 0.0))
                continue;
            const double x = dot(w, across) / depth * distance, y = dot(w, up) / depth * distance;
            if (x >= -left && x <= right && std::fabs(y) <= halfLength)
                o.cloud.push_back(s.p);
        }
    // The middle of the outline as drawn.
    const Vector3d drawn = middle + across * (0.5 * (right - left));
    o.outline.hasEye = true;
    o.outline.eye = eye;
    o.outline.hasMiddle = true;
    o.outline.middle = unit(drawn - eye);
    o.outline.scanPoints = [scans](const Vector3d& low, const Vector3d& high) {
        std::vector<Vector3d> found;
        for (const std::vector<ScanPoint>& scan : scans)
            for (const ScanPoint& s : scan)
                if (s.p.x >= low.x && s.p.y >= low.y && s.p.z >= low.z && s.p.x <= high.x && s.p.y <= high.y
                    && s.p.z <= high.z)
                    found.push_back(s.p);
        return found;
    };
    return o;
}

// A pipe is given (made or put to the user).
bool given(const PipeFromCloud& fit)
{
    return fit.outcome == Outcome::Made || fit.outcome == Outcome::Loose || fit.outcome == Outcome::Noisy
        || fit.outcome == Outcome::Unsteady || fit.outcome == Outcome::Doubtful;
}

// The distance of a point from the upright's axis.
double offAxis(const Shape& s, const Vector3d& p) { return std::hypot(p.x - s.at.x, p.y - s.at.y); }

} // namespace pipeatthemiddletest

using namespace pipeatthemiddletest;

// Outlines whose middle shows a small pipe with larger ones behind it or
// beside it, drawn as a user draws them, loose, narrow inside it and half
// over it, every point drawn and every other: the pipe given is the one at
// the middle, at its size, never the one behind or beside it; where the
// points cannot give it, the fit is refused and names the larger pipe the
// outline holds.
TEST(PipeAtTheMiddle, ThePipeGivenIsTheOneTheMiddleShowsNotTheOneBehindOrBeside)
{
    const Shape small = upright(0.0, 2.4, 0.05), large = upright(0.0, 2.77, 0.61);
    const Shape west = upright(-0.8, 2.6, 0.08), east = upright(-0.67, 2.6, 0.08);
    const Shape strip = upright(0.9, 2.2, 0.168);
    const std::vector<Shape> shapes { small, large, west, east, strip };
    const Vector3d station(0, 0, 0);
    const double step = 0.003;
    const std::vector<std::vector<ScanPoint>> scans { sweep(station, shapes, step, 0.002, -0.55, 0.55, -0.3, 0.3) };
    const struct {
        const char* what;
        Shape outlined;
        Vector3d eye;
        double left, right; // across the outlined pipe as seen, in its radii
        int step;
    } cases[] = {
        { "small before large, loose", small, Vector3d(0.3, 0.2, 0.2), 3.0, 3.0, 2 },
        { "small before large, tight", small, Vector3d(-0.4, 0.3, -0.2), 1.2, 1.2, 1 },
        { "small before large, half over", small, Vector3d(0.3, 0.2, 0.2), -0.2, 1.8, 1 },
        { "west behind east, its neighbour before it", west, Vector3d(2.0, 1.3, 0.1), 1.2, 1.2, 2 },
        { "a narrow strip inside a pipe", strip, Vector3d(0.4, 0.1, 0.0), 0.3, 0.3, 1 },
        { "a narrow strip inside a pipe, every other point", strip, Vector3d(0.4, 0.1, 0.0), 0.3, 0.3, 2 },
    };
    const ModelFit settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3d middle(c.outlined.at.x, c.outlined.at.y, 0.0);
        const Outlined o = outline(scans, c.eye, middle, 0.3, c.left * c.outlined.radius,
            c.right * c.outlined.radius, c.step);
        const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, settings);
        ASSERT_TRUE(given(fit)) << int(fit.outcome) << ", diameter " << 2.0 * fit.radius;
        EXPECT_NEAR(fit.radius, c.outlined.radius, 0.05 * c.outlined.radius);
        EXPECT_LT(offAxis(c.outlined, fit.start), 0.005);
        EXPECT_LT(offAxis(c.outlined, fit.end), 0.005);
    }
}

// A pipe that another stands before as one of two scanners sees it: the
// points of both scans on it leave an empty stretch of its arc between
// them, the other's shadow, 40 degrees of the 175 they span, and each side
// holds the same pipe, the sliver the second scanner saw beside the
// shadow too narrow to show a curve of its own. It is given at its size.
TEST(PipeAtTheMiddle, APipeInAnothersShadowIsGivenWhereItsSidesAgree)
{
    const Shape pipe = upright(0.0, 3.0, 0.08);
    RangeNoise error = rangeNoise();
    // The first scanner's arc faces the eye (south, -y), the second's
    // sliver lies 40 degrees round from its end.
    std::vector<ScanPoint> scan;
    const double r = pipe.radius;
    const auto arc = [&](double from, double to, int column) {
        for (double a = from; a <= to; a += 0.004 / r, ++column)
            for (double z = 0.6; z <= 1.4; z += 0.004)
                scan.push_back({ Vector3d(pipe.at.x + (r + 0.001 * error.next()) * std::cos(a),
                                     pipe.at.y + (r + 0.001 * error.next()) * std::sin(a), z),
                    column, int(std::lround((z - 0.6) / 0.004)) });
        return column;
    };
    const double south = -0.5 * M_PI, degree = M_PI / 180.0;
    const int next = arc(south - 60.0 * degree, south + 60.0 * degree, 0);
    arc(south + 100.0 * degree, south + 115.0 * degree, next + 20);
    const Outlined o = outline({ scan }, Vector3d(0.0, 0.5, 1.0), Vector3d(0.0, 3.0, 1.0), 0.25, 1.2 * r, 1.2 * r, 1);
    const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, ModelFit());
    ASSERT_TRUE(given(fit)) << int(fit.outcome) << ", diameter " << 2.0 * fit.radius;
    EXPECT_NEAR(fit.radius, r, 0.02 * r);
    EXPECT_LT(offAxis(pipe, fit.start), 0.002);
    EXPECT_LT(offAxis(pipe, fit.end), 0.002);
}

// A target sphere outlined for a pipe, with a large pipe 5 m behind it: the
// short cylinder its points hold about its middle is the belt of a ball,
// refused as such, and the large pipe behind is named, not made. A pipe's
// capped top outlined over less than its diameter is still given: its
// points close in beyond one end only, and not on one sphere with it.
TEST(PipeAtTheMiddle, ABallIsNoPipeAndThePipeBehindItIsNamedNotMade)
{
    const Shape target = ball(Vector3d(0.3, 1.5, 0.1), 0.15), line = upright(0.3, 6.5, 0.61);
    Shape capped = upright(-0.6, 2.0, 0.3);
    capped.high = 0.0;
    capped.capped = true;
    const std::vector<Shape> shapes { target, line, capped };
    const ModelFit settings;
    for (const double noise : { 0.001, 0.003 }) {
        SCOPED_TRACE("range noise " + std::to_string(noise));
        // The wall stands beyond the line.
        const std::vector<std::vector<ScanPoint>> scans { sweep(
            Vector3d(0, 0, 0.2), shapes, 0.002, noise, -0.4, 0.3, -0.25, 0.15, 8.0) };
        for (const auto& [left, right] : { std::pair { 1.2, 1.2 }, { 3.0, 3.0 }, { -0.2, 1.8 } }) {
            const Outlined o = outline(scans, Vector3d(0.2, 0.1, 0.2), target.at, 0.075, left * 0.075,
                right * 0.075, 1);
            const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, settings);
            EXPECT_FALSE(given(fit)) << "a pipe of diameter " << 2.0 * fit.radius;
            if (fit.outcome == Outcome::Ball) {
                EXPECT_NEAR(fit.radius, target.radius, 0.25 * target.radius);
            }
        }
        const Outlined o = outline(scans, Vector3d(0.2, 0.1, 0.2), target.at, 0.075, 3.0 * 0.075, 3.0 * 0.075, 1);
        const PipeFromCloud loose = fitPipeFromCloud(o.cloud, o.outline, settings);
        EXPECT_EQ(loose.outcome, Outcome::Ball);
        ASSERT_EQ(loose.others.size(), 1u);
        EXPECT_NEAR(loose.others.front().radius, line.radius, 0.02 * line.radius);
        const Outlined top = outline(scans, Vector3d(-0.3, 0.2, 0.3), Vector3d(-0.6, 2.0, -0.12), 0.12,
            1.2 * capped.radius, 1.2 * capped.radius, 1);
        const PipeFromCloud stub = fitPipeFromCloud(top.cloud, top.outline, settings);
        ASSERT_TRUE(given(stub)) << int(stub.outcome);
        EXPECT_NEAR(stub.radius, capped.radius, 0.02 * capped.radius);
    }
}

// A ball resting on the floor, or sunk in it to its middle: the floor meets
// it in a ring, or runs under it within a band of it, and is no part of
// it. The ball is given at its size, or put to the user with a spread that
// holds the truth.
TEST(PipeAtTheMiddle, ABallOnTheFloorIsMeasuredWithoutTheFloor)
{
    const ModelFit settings;
    for (const double diameter : { 0.1, 0.2 })
        for (const double sunk : { 0.0, 0.5 }) {
            SCOPED_TRACE("diameter " + std::to_string(diameter) + ", sunk " + std::to_string(sunk));
            const Shape target = ball(Vector3d(0.0, 2.5, -1.5 + (1.0 - 2.0 * sunk) * 0.5 * diameter), diameter);
            const std::vector<std::vector<ScanPoint>> scans { sweep(
                Vector3d(0, 0, 0), { target }, 0.001, 0.001, -0.1, 0.1, -0.65, -0.45) };
            const Outlined o = outline(scans, Vector3d(0.3, 0.3, 0.2), target.at, 0.6 * diameter, 0.6 * diameter,
                0.6 * diameter, 1);
            const ShapeFromCloud fit = fitSphereToCloud(o.cloud, settings, &o.outline);
            const double error = std::fabs(2.0 * fit.radius - diameter), off = length(fit.centre - target.at);
            if (fit.fitted()) {
                EXPECT_LE(error, 0.01 * diameter) << "diameter " << 2.0 * fit.radius;
                EXPECT_LE(off, 0.0025);
            } else {
                ASSERT_NE(fit.why.find("fix its diameter only"), std::string::npos) << fit.why;
                EXPECT_LE(error, fit.diameterSpread) << "diameter " << 2.0 * fit.radius;
                EXPECT_LE(off, fit.centreSpread);
            }
        }
}

// Two small pipes side by side with nothing behind them, outlined together
// with the outline's middle in the gap between them: the middle's ray meets
// no surface, so no pipe is the object. The fit is refused, never made of
// the pipe that happens to lie nearest the ray, drawn every point or every
// other, the middle halfway between them or nearer one.
TEST(PipeAtTheMiddle, AMiddleBetweenTwoPipesWithNothingBehindGivesNoPipe)
{
    const Shape west = upright(-0.15, 2.5, 0.1), east = upright(0.15, 2.5, 0.1);
    const double infinitelyFar = std::numeric_limits<double>::infinity();
    // Only upward beams, so that no floor lies behind the pipes either.
    const std::vector<std::vector<ScanPoint>> scans { sweep(
        Vector3d(0, 0, 0), { west, east }, 0.003, 0.002, -0.15, 0.15, 0.0, 0.2, infinitelyFar) };
    const ModelFit settings;
    for (const double drawnAt : { 0.0, 0.03, 0.06, -0.06 }) // across the gap, from its middle
        for (const int step : { 1, 2 }) {
            SCOPED_TRACE("middle at " + std::to_string(drawnAt) + ", every " + std::to_string(step));
            const Outlined o = outline(scans, Vector3d(0.05, 0.1, 0.25), Vector3d(0.0, 2.5, 0.25), 0.2,
                0.25 + std::max(0.0, -2.0 * drawnAt), 0.25 + std::max(0.0, 2.0 * drawnAt), step);
            const PipeFromCloud fit = fitPipeFromCloud(o.cloud, o.outline, settings);
            EXPECT_FALSE(given(fit)) << "a pipe of diameter " << 2.0 * fit.radius << " at x "
                                     << 0.5 * (fit.start.x + fit.end.x);
        }
}
