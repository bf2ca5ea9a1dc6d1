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

#include "fitting/CylinderSupport.h"
#include "math/Vector3.h"

#include <string>
#include <vector>

// The cross-section figures are those of the points the fit used; the plane
// along the axis that fits them best stands for a flat surface.
struct PickedPipeCheck : CylinderCrossSection {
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
        // The picked point lies off the fitted surface, or the surface the
        // scanner met there, grown from the pick, does not lie on it
        // (OutlinedObject.h): the fit is of another surface.
        OffThePick,
        // The surface the scanner met at the pick is a ball.
        Ball,
        // The points fix the diameter only loosely: its spread (below) lies
        // beyond pickedPipeLoosestDiameter of it (a thin pipe a few pixels
        // across, or one seen through noise deep for its curve).
        Loose,
        // The scanner's noise along its beams bends a fit to the points by
        // more than a tenth of the radius, past reckoning (FitSpread.h):
        // nothing fixes the diameter.
        Swamped
    };

    Verdict verdict = Verdict::TooFewPoints;
    int pointCount = 0; // the points given
    int usedCount = 0; // those the fit used
    // Those the pipe was measured on (below): the used ones, and those that
    // lie as close to it as they do.
    int measuredCount = 0;
    // The pipe measured: the cylinder fitted by least squares to the used
    // points and those as close to it, with the bias that the scanner's
    // range noise gives a fit of a curved surface taken out (FitSpread.h);
    // its axis from start to end as given, moved onto the axis measured.
    // The cylinder as given where the points do not fix it.
    Vector3d start;
    Vector3d end;
    double radius = 0.0;
    // How far its diameter and its axis's place across it at either end of
    // the used points may be off, each holding with the other 19 times in
    // 20, with what may remain of that bias; infinite where the points do
    // not fix them. The largest bias of the radius reckoned, as a share of
    // it.
    double diameterSpread = 0.0;
    double axisSpread = 0.0;
    double noiseBiasShare = 0.0;
    // How far the picked point lies from the cylinder's surface; 0 without
    // a pick. What the pick shows (OutlinedObject::named), with a pick.
    double pickOffset = 0.0;
    std::string shown;

    bool held() const { return verdict == Verdict::Held; }
};

// A pipe is measured at a pick only where its points fix its diameter to
// within this share of it (its spread, FitSpread.h: with its axis 19 times
// in 20, with what the bias of the scanner's range noise may leave). A
// pick sees the pipe across a window of at most 2 m, at the scan's own
// spacing, and no more: a pipe some ten pixels across through a scanner's
// millimetre of noise is fixed to a percent or two.
constexpr double pickedPipeLoosestDiameter = 0.025;

// The check of a cylinder of radius about the axis through start and end,
// fitted with the inlier tolerance given to the points (used: non-zero for
// the points the fit used) that a scanner standing at station measured,
// picked at pick when one is given: then the pipe must be the surface the
// scanner met at the pick, grown from there (OutlinedObject.h).
PickedPipeCheck checkPickedPipe(const std::vector<Vector3d>& points, const std::vector<char>& used,
    const Vector3d& start, const Vector3d& end, double radius, double tolerance, const Vector3d& station,
    const Vector3d* pick);

// Why the pipe (fitted with the tolerance) is not taken, with the figures:
// a sentence that follows "No pipe was measured: ", in metres, naming the
// pipe as pipe does; empty for a pipe that is held.
std::string pickedPipeRefusal(
    const PickedPipeCheck& check, double tolerance, const std::string& pipe = "the pipe fitted about the pick");
