#pragma once

// Whether the points about a pick show the pipe fitted to them. The pipe
// measurements of the scan windows grow a patch of the scan about a pick
// (or walk across it between two picks) and fit a cylinder to what they
// find. On a wall, a floor or any flat stretch, a robust fit still finds a
// cylinder: one so wide that it runs within its tolerance of the flat
// points, hundreds of metres across, with a small residual. What tells a
// pipe from a flat surface is how far the points the fit used bend away
// from the plane that fits them best, compared with how closely they lie on
// the cylinder: on a pipe they bend by many times their scatter about it, on
// a flat surface the plane holds them as closely as any cylinder. And a fit
// that the pick itself is not on found something else than what the user
// pointed at (a wall behind, the pipe beside it).

#include "math/Vector3.h"

#include <string>
#include <vector>

struct PickedPipeCheck {
    enum class Verdict {
        Held,
        // Fewer used points than make a cylinder's size a measurement.
        TooFewPoints,
        // A plane holds the used points about as closely as the cylinder.
        Flat,
        // The used points lie in separate strips round the axis (two walls
        // meeting in a corner, a pipe and a surface beside it), more of the
        // arc between them empty than covered: cylinders of any size join
        // them.
        SeparateStrips,
        // The picked point lies off the fitted surface.
        OffThePick,
        // The points fix the diameter only loosely: they see too little of
        // the pipe's curve (a thin pipe a few pixels across).
        Loose
    };

    Verdict verdict = Verdict::TooFewPoints;
    int pointCount = 0; // the points given
    int usedCount = 0; // those the fit used
    // The root mean square distance of the used points from the cylinder's
    // surface, and from the plane that fits them best.
    double scatter = 0.0;
    double planeScatter = 0.0;
    // The standard error of the diameter, from the scatter and the spread
    // of the used points over the surface (the fit's covariance); infinite
    // where the points do not fix it at all.
    double diameterError = 0.0;
    // The arc round the axis the used points span, and the largest empty
    // stretch inside it, in degrees.
    double spannedArc = 0.0;
    double largestGap = 0.0;
    // How far the picked point lies from the cylinder's surface; 0 without
    // a pick.
    double pickOffset = 0.0;

    bool held() const { return verdict == Verdict::Held; }
};

// The loosest fix of a diameter that is still a measurement: its standard
// error, as a share of it.
constexpr double pickedPipeLoosestDiameter = 0.025;

// The check of a cylinder of radius about the axis through start and end,
// fitted with the inlier tolerance given to the points (used: non-zero for
// the points the fit used), picked at pick when one is given.
PickedPipeCheck checkPickedPipe(const std::vector<Vector3d>& points, const std::vector<char>& used,
    const Vector3d& start, const Vector3d& end, double radius, double tolerance, const Vector3d* pick);

// Why the pipe (of radius, fitted with the tolerance) is not taken, with the
// figures: a sentence that follows "No pipe was measured: ", in metres,
// naming the pipe as pipe does; empty for a pipe that is held.
std::string pickedPipeRefusal(const PickedPipeCheck& check, double radius, double tolerance,
    const std::string& pipe = "the pipe fitted about the pick");
