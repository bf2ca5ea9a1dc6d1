/*
 * Builds the synthetic images and scans whose true geometry the tests know. The checkerboard
 * renderer works on a flat image, while the scan builder shoots rays through a scene of boards and
 * spheres and stores the nearest hit as 16-bit range and intensity. Mapping from pixel to
 * direction and back uses one step size and one first azimuth, which the builder sets before it
 * traces anything. Random generators start from given seeds, so the same input gives the same
 * noise.
 */
#include "registration/TargetScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {
constexpr double Degree = M_PI / 180.0;
} // namespace

std::vector<double> renderCheckerboard(
    int width, int height, double x0, double y0, double turn, bool swapped, double noise, double half)
{
    std::vector<double> image(static_cast<std::size_t>(width) * height);
    std::mt19937 random(5);
    // The distribution needs a positive deviation, so 1.0 is used when there is no noise; no value
    // is drawn in that case.
    std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
    const double c = std::cos(turn), s = std::sin(turn);
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    // Samples lie at -0.375, -0.125, 0.125 and 0.375 around the pixel centre. On a
                    // quadrant border this splits them evenly: with x0 = 10 and no turn, column 10
                    // averages 50000 and 8000 to 29000.
                    const double x = k - 0.375 + 0.25 * j - x0, y = r - 0.375 + 0.25 * i - y0;
                    // Rotates the image offset into the pattern's own axes, so the quadrant test
                    // below needs only signs.
                    const double u = c * x + s * y, v = -s * x + c * y;
                    double value = TargetScene::Board;
                    if (std::fabs(u) < half && std::fabs(v) < half)
                        value = ((u * v > 0.0) != swapped) ? TargetScene::Bright : TargetScene::Dark;
                    sum += value;
                }
            image[static_cast<std::size_t>(r) * width + k] = sum / 16.0 + (noise > 0.0 ? gauss(random) : 0.0);
        }
    return image;
}

// The vector must not be zero, since its length is the divisor.
Vector3d unitVector(const Vector3d& v) { return v / length(v); }

Vector3d directionOf(double azimuthDegrees, double polarDegrees)
{
    const double a = azimuthDegrees * Degree, p = polarDegrees * Degree;
    // Azimuth runs from y towards x and polar from the zenith: (0, 90) gives the y axis, (90, 90)
    // the x axis.
    return Vector3d(std::sin(p) * std::sin(a), std::sin(p) * std::cos(a), std::cos(p));
}

void TargetScene::trace(const Vector3d& direction, double& range, double& intensity) const
{
    // Starts at the background and is lowered by each nearer hit, so overlapping surfaces resolve
    // to the nearest whatever their order in the lists.
    range = backgroundRange;
    intensity = Background;
    for (const SceneBoard& board : boards) {
        const Vector3d n = unitVector(board.normal);
        const double along = dot(n, direction);
        // The ray runs parallel to the board, and the division below would have no finite result.
        if (along == 0.0)
            continue;
        // Distance to the board's plane; it is a length in metres only because direction is a unit
        // vector.
        const double t = dot(n, board.centre) / along;
        if (!(t > 0.0 && t < range))
            continue;
        // The pattern's axes: the horizontal of the board turned about n.
        Vector3d u = cross(Vector3d(0.0, 0.0, 1.0), n);
        // A board facing straight up or down has no unique horizontal axis, so the cross product
        // vanishes and x is taken instead.
        if (length(u) < 1e-9)
            u = Vector3d(1.0, 0.0, 0.0);
        u = unitVector(u);
        const Vector3d v0 = cross(n, u);
        const Vector3d a = u * std::cos(board.turn) + v0 * std::sin(board.turn);
        const Vector3d b = cross(n, a);
        const Vector3d offset = direction * t - board.centre;
        const double s = dot(offset, a), w = dot(offset, b);
        // Measured along the turned axes, so the outline turns together with the pattern. Range is
        // not changed until this test passes, which lets rays beside the board reach what lies
        // behind.
        if (std::fabs(s) > board.boardSize / 2 || std::fabs(w) > board.boardSize / 2)
            continue;
        range = t;
        if (std::fabs(s) <= board.squareSize / 2 && std::fabs(w) <= board.squareSize / 2)
            intensity = s * w > 0.0 ? Bright : Dark;
        else
            intensity = Board;
    }
    for (const SceneSphere& sphere : spheres) {
        // |t d - c|^2 = r^2
        const double b = dot(direction, sphere.centre);
        const double disc = b * b - dot(sphere.centre, sphere.centre) + sphere.radius * sphere.radius;
        if (disc < 0.0)
            continue;
        // The smaller root is the front of the sphere. For a centre 3 m away on the ray, disc is
        // 0.075 squared and the hit is at 2.925 m.
        const double t = b - std::sqrt(disc);
        if (!(t > 0.0 && t < range))
            continue;
        range = t;
        intensity = SphereValue;
    }
}

void TargetSceneScan::build(
    const TargetScene& scene, int columns, int rows, double firstAzimuthDegrees, int scannerModel)
{
    width = columns;
    height = rows;
    rowSubsample = 1;
    singleRevolution = 1.0f;
    azimuthCountsPerTurn = AzimuthCountsPerTurn;
    elevationCountsPerTurn = ElevationCountsPerTurn;
    azimuthCountsPerColumn = static_cast<float>(CountsPerColumn);
    elevationStepDeg = static_cast<float>(StepDegrees);
    hasRangeFlag = 1;
    hasIntensityFlag = 1;
    rangeOffsetApplied = 1;
    // Rounded to whole encoder counts, and the angle is then derived from the count, so the line
    // table and pixelDirection agree. -5.4 degrees is -600 counts, and ten counts make one 0.09
    // degree column.
    const int firstCount = static_cast<int>(std::lround(firstAzimuthDegrees / 360.0 * AzimuthCountsPerTurn));
    firstAzimuth = 2.0 * M_PI * firstCount / AzimuthCountsPerTurn;

    intensity.createRaw(columns, rows, 0);
    range.createRaw(columns, rows, 0);
    intensity.encoding = scannerModel;
    std::mt19937 random(scene.seed);
    std::normal_distribution<double> noise(0.0, scene.noise > 0.0 ? scene.noise : 1.0);
    std::vector<std::uint16_t> ranges(static_cast<std::size_t>(rows));
    std::vector<std::uint16_t> values(static_cast<std::size_t>(rows));
    static const double offsets[4] = { -0.375, -0.125, 0.125, 0.375 };
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            double d = 0.0, value = 0.0;
            // Range comes from the central ray alone. A mean across an edge would give a distance
            // at which there is no surface.
            scene.trace(pixelDirection(c, r), d, value);
            // The shared distribution already has the intensity deviation, or 1 without it;
            // dividing that out leaves unit noise to scale by rangeNoise.
            if (scene.rangeNoise > 0.0 && d > 0.0)
                d += scene.rangeNoise * noise(random) / (scene.noise > 0.0 ? scene.noise : 1.0);
            // Stored in millimetres; the cap at 65 m keeps 65000 within 16 bits. This must come
            // before the loop below, which overwrites d.
            ranges[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(std::lround(std::min(d, 65.0) * 1000.0));
            double sum = 0.0;
            for (double dc : offsets)
                for (double dr : offsets) {
                    scene.trace(pixelDirection(c + dc, r + dr), d, value);
                    sum += value;
                }
            double v = sum / 16.0;
            if (scene.noise > 0.0)
                v += noise(random);
            // Noise can push a value outside 16 bits, and without the clamp the conversion would
            // wrap bright to dark.
            values[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0)));
        }
        range.setLine(c, ranges.data());
        intensity.setLine(c, values.data());
    }

    lineInfo.assign(static_cast<std::size_t>(columns), LineInfo());
    for (int c = 0; c < columns; ++c) {
        LineInfo& info = lineInfo[static_cast<std::size_t>(c)];
        info.value[0] = rows;
        info.value[2] = ElevationCountsPerTurn / 2 - 1;
        // Start azimuth of the column in counts: with a first count of -600, column 60 holds 0.
        info.value[3] = firstCount + c * CountsPerColumn;
    }
    // The base class calls these through its own member pointer type, so the casts hold only while
    // the object is a TargetSceneScan.
    rangeProvider = static_cast<RangeProvider>(&TargetSceneScan::sceneRange);
    pointProvider = static_cast<PointProvider>(&TargetSceneScan::scenePoint);
    intensityProvider = &ScanFile::plainIntensity;
    combinedMask.create("scene", DrawMask, columns, rows);
    buildIntensityLookup();
}

Vector3d TargetSceneScan::pixelDirection(double column, double row) const
{
    const double step = StepDegrees * Degree;
    const double azimuth = firstAzimuth + column * step;
    const double polar = (row + 1.0) * step;
    return Vector3d(std::sin(polar) * std::sin(azimuth), std::sin(polar) * std::cos(azimuth), std::cos(polar));
}

void TargetSceneScan::fractionalPixel(const Vector3d& direction, double& column, double& row) const
{
    const double step = StepDegrees * Degree;
    const Vector3d d = unitVector(direction);
    double azimuth = std::atan2(d.x, d.y) - firstAzimuth;
    // Brings the difference into -180 to 180 degrees, so an image starting at -5.4 degrees is
    // continuous across azimuth zero. Directions before the first column give negative columns.
    azimuth -= 2.0 * M_PI * std::floor((azimuth + M_PI) / (2.0 * M_PI));
    column = azimuth / step;
    row = std::acos(d.z) / step - 1.0;
}

bool TargetSceneScan::scenePoint(float column, float row, Vector3f& out)
{
    const int c = static_cast<int>(column), r = static_cast<int>(row);
    // The direction uses the fractional pixel but the range is that of the truncated one; the two
    // describe the same ray only at whole pixels.
    out = Vector3f(pixelDirection(column, row) * sceneRange(c, r));
    return true;
}
