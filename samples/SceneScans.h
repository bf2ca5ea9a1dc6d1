#pragma once
// Scans of a scene made up in code, written with the program's own QJC and
// model-report writers: one scanner sweep per station, a column for every
// step of azimuth over a whole turn and a row for every step of elevation
// over half a mirror turn, each range the distance along its beam to the
// nearest surface of the scene, off by up to the station's noise.
//
// The beam directions are not worked out here: a probe scan of the same
// grid is written and read back through the QJC reader, and each pixel's
// point is taken at two ranges. So the ranges written are the ones the
// program's own point model turns back into the scene. The sample scans
// (MakeSampleScan.cpp) and the tests' scenes are written so.

#include "math/Vector3.h"
#include "samples/SceneArtefacts.h"
#include "samples/SceneNoise.h"
#include "targets/Target.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace scenescans {

// The steps of a sweep: columns over a whole turn of azimuth (they divide
// 36000 counts), rows over half a turn of the mirror (they divide 10000).
// The sample's: 0.36 degrees apart both ways.
struct SweepGrid {
    int columns = 1000;
    int rows = 500;
};

// Where a scan's scanner stands in the scene: p_scene = R(rotation) p +
// position (rotation a rotation vector, axis times angle); the viewpoint
// of the model report that holds its scan, and the seed of its noise.
struct Station {
    std::string viewpoint;
    Vector3d rotation;
    Vector3d position;
    std::uint64_t seed = 0;
};

// r (a 3 x 3 matrix by rows) times v.
Vector3d rotateBy(const double* r, const Vector3d& v);

// Every pixel's beam of a grid, in the scanner's frame, as the program's
// reader turns a range into a point.
class Beams {
public:
    // Probe scans of the grid at 1 m and 2 m, written in folder and read
    // back; false when they cannot be.
    bool probe(const QString& folder, const SweepGrid& grid);

    const SweepGrid& grid() const { return steps; }
    std::size_t size() const { return near.size(); }
    // The beam of the pixel (column * rows + row): its origin, unit
    // direction and the length of a metre of range along it; false for a
    // pixel without one.
    bool beam(std::size_t pixel, Vector3d& origin, Vector3d& direction, double& metre) const;

private:
    SweepGrid steps;
    std::vector<Vector3d> near, far;
};

// The intensity of a hit seen along direction: its albedo, lit from the
// scanner, fading with distance.
double shadedIntensity(const Hit& hit, const Vector3d& direction);

// What a sweep sees and writes.
struct Sweep {
    // The scene: the nearest hit along a ray (origin and unit direction in
    // the scene's frame).
    std::function<Hit(const Vector3d& origin, const Vector3d& direction)> cast;
    // A pixel's intensity (before its noise) for its beam in the scene's
    // frame and what the beam hit; unset: shadedIntensity.
    std::function<double(std::size_t pixel, const Vector3d& origin, const Vector3d& direction, const Hit& hit)>
        intensity;
    // Each range is off by up to this many metres along its beam.
    double rangeNoise = 0.0015;
    // What a real scanner adds (SceneArtefacts.h): none unless set.
    Artefacts artefacts;
    std::string title = "sample plant room";
    std::vector<Target> targets;
};

// The sweep from the station written to output as a QJC scan; false (with
// the reason in error) when it cannot be. hits: the pixels with a return;
// mixed: of those, how many mix surfaces (with the sweep's artefacts).
bool writeSweep(const Beams& beams, const Station& station, const Sweep& sweep, const QString& output, int& hits,
    std::string& error, int* mixed = nullptr);

// A point of the model's Survey viewpoint.
struct SurveyPoint {
    std::string name;
    Vector3d position;
};

// The model report at output: a viewpoint per station holding its scan (the
// scans in the stations' order), the Survey viewpoint with its points
// before them when there are any, and the floor plan when one is named. The
// report names its files from its own folder, so that it opens wherever
// they are copied together. False (with the reason in error) when it
// cannot be written.
bool writeModelReport(const std::vector<QString>& scans, const std::vector<Station>& stations,
    const std::vector<SurveyPoint>& survey, const QString& plan, const QString& output, std::string& error);

} // namespace scenescans
