#pragma once
// What a real scanner adds to the ranges it measures of a made-up scene,
// beyond the plain range noise of SceneScans.h: each as an option of its
// own, none by default.
//
// - Mixed pixels: a beam has a width. Where its spot straddles an edge (a
//   pipe's silhouette with a wall a few centimetres behind) the scanner
//   returns one range between the two surfaces, a point floating in the air
//   between them: a few of them on each scan line across the edge.
// - Beam-direction noise: the beam leaves the scanner a little off the
//   direction its angle encoders report, so the point is put along the
//   reported direction at the range measured along the real one.
// - A beam that widens with the range: its spot, a disc of the exit's
//   width growing by the divergence, returns the mean of every range it
//   covers, on one surface as across an edge. On a curved surface seen
//   obliquely (a pipe's or a ball's flanks) the spot's far part lies
//   deeper than its middle, so the range comes out long; at a silhouette
//   part of the spot misses, and the point stands along the beam's middle
//   at the range of the part that met the object, outside its outline.
// - Range noise that grows with the range.
// - A calibration offset: every range too long by the same amount. No fit
//   of one scan can tell it from the scene, so tests report it apart.
//
// The scenes of the samples and of the program's sweeps are written with
// them by SceneScans.h; the fitting tests draw their scans of points through
// the same model.

#include "math/Vector3.h"
#include "samples/SceneNoise.h"

#include <functional>
#include <limits>

namespace scenescans {

// Where a beam meets the scene first: its distance from the beam's origin,
// the surface's normal there and its albedo.
struct Hit {
    double t = std::numeric_limits<double>::infinity();
    Vector3d normal;
    double albedo = 0.0;
};

// best becomes (t, normal, albedo) when t lies beyond the origin and before
// best.
void keepNearer(Hit& best, double t, const Vector3d& normal, double albedo);

// The nearest hit along a ray (origin and unit direction in the scene).
using Cast = std::function<Hit(const Vector3d& origin, const Vector3d& direction)>;

struct Artefacts {
    // The beam's width, in the angular steps between neighbouring beams of
    // the scan: a spot that straddles surfaces further apart along it than
    // mixedFrom, and nearer together than mixedTo, returns a range between
    // them, weighted by what each returns. 0: a beam of no width, no mixed
    // pixels.
    double footprint = 0.0;
    double mixedFrom = 0.02;
    double mixedTo = 0.5;
    // A beam that widens with the range: its spot's diameter is exit plus
    // divergence (radians) times the range, and the range measured is the
    // mean over the spot of what each part of it meets (within mixedTo of
    // the nearest), weighted by what each returns. 0: as footprint says.
    double divergence = 0.0;
    double exit = 0.0;
    // Each beam off the direction reported by up to this, both ways across
    // it (radians).
    double beamNoise = 0.0;
    // Each range off by up to this share of it, on top of the sweep's own
    // range noise.
    double rangeNoisePerMetre = 0.0;
    // Every range too long by this (metres).
    double rangeOffset = 0.0;

    bool any() const
    {
        return footprint > 0.0 || divergence > 0.0 || exit > 0.0 || beamNoise > 0.0 || rangeNoisePerMetre > 0.0
            || rangeOffset != 0.0;
    }
};

// What the scanner measured along one beam.
struct Measured {
    // The range along the direction reported; infinite for no return.
    double range = std::numeric_limits<double>::infinity();
    // What the beam met at its middle (its normal and albedo shade the
    // pixel).
    Hit hit;
    // Whether the spot straddled an edge and the range mixes surfaces.
    bool mixed = false;
};

// The range the scanner measures along the beam from origin in the
// direction reported (unit), step radians from its neighbours, with range
// noise of up to rangeNoise and the artefacts; the noise comes from noise.
Measured measure(const Cast& cast, const Vector3d& origin, const Vector3d& direction, double step,
    double rangeNoise, const Artefacts& artefacts, Noise& noise);

} // namespace scenescans
