#pragma once
// A scanner scan rendered from a small scene for the target tests and the
// benchmark: checkerboard boards and spheres in front of a distant
// background, seen by a scanner whose pixels are 0.09 degrees apart in both
// directions. Column c looks along azimuth firstAzimuth + c * 0.09 degrees
// (from the y axis towards x), row r at (r + 1) * 0.09 degrees from the
// zenith, as the scanner's own geometry has it. Ranges are stored to the
// millimetre; intensities are averaged over 4 x 4 rays across each pixel.

#include "math/Vector3.h"
#include "scanfiles/ScannerScan.h"

#include <cstdint>
#include <vector>

struct SceneBoard {
    Vector3d centre; // where the four quadrants meet
    Vector3d normal; // towards the scanner
    double turn = 0.0; // of the pattern about the normal, radians
    double squareSize = 0.2; // side of the four-quadrant pattern
    double boardSize = 0.8; // side of the flat board carrying it
};

struct SceneSphere {
    Vector3d centre;
    double radius = 0.075;
};

struct TargetScene {
    std::vector<SceneBoard> boards;
    std::vector<SceneSphere> spheres;
    double backgroundRange = 25.0;
    double noise = 0.0; // standard deviation of the intensities
    double rangeNoise = 0.0; // and of the ranges, metres
    unsigned seed = 1;

    static constexpr std::uint16_t Bright = 50000;
    static constexpr std::uint16_t Dark = 8000;
    static constexpr std::uint16_t Board = 30000;
    static constexpr std::uint16_t SphereValue = 40000;
    static constexpr std::uint16_t Background = 15000;

    // The first surface the ray from the scanner along the unit direction
    // meets: its range and intensity.
    void trace(const Vector3d& direction, double& range, double& intensity) const;
};

class TargetSceneScan : public ScannerScan {
public:
    static constexpr double StepDegrees = 0.09;
    static constexpr int AzimuthCountsPerTurn = 40000;
    static constexpr int ElevationCountsPerTurn = 4000;
    static constexpr int CountsPerColumn = 10;

    // columns x rows pixels; scannerModel 2 makes the patch method resample.
    void build(const TargetScene& scene, int columns, int rows, double firstAzimuthDegrees, int scannerModel = 0);

    // The unit direction of a fractional pixel, and back.
    Vector3d pixelDirection(double column, double row) const;
    void fractionalPixel(const Vector3d& direction, double& column, double& row) const;

    double firstAzimuth = 0.0; // radians
    double sceneRange(int column, int row) { return range.get(column, row) * 0.001; }
    bool scenePoint(float column, float row, Vector3f& out);
};

// A flat checkerboard image, width x height, row-major: the quadrants meet
// at (x0, y0) with pixel centres on whole numbers, the pattern turned by
// `turn` radians and `half` pixels wide each way, each pixel the mean of
// 4 x 4 samples plus Gaussian noise (fixed seed). The top-left and
// bottom-right quadrants are bright unless swapped.
std::vector<double> renderCheckerboard(
    int width, int height, double x0, double y0, double turn, bool swapped, double noise, double half);

// A unit vector.
Vector3d unitVector(const Vector3d& v);
// The direction (unit) of azimuth and polar angle in degrees.
Vector3d directionOf(double azimuthDegrees, double polarDegrees);
