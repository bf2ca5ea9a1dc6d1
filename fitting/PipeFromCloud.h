#pragma once

// The pipe in a cloud of points that the user outlined: a lasso drawn over a
// pipe in a 3D view takes the pipe's points and whatever else lies in the
// outline from the eye: the wall, floor or ceiling behind or around it, and
// the points of other scans that see past the pipe. The cylinder with the
// most points within the tolerance then often joins the pipe and what lies
// behind it, and is no pipe at all.
//
// So the cloud is first split into the surfaces it holds (points linked by
// gaps of a few point spacings), and each surface is searched in turn,
// the largest first: each fit's points (a floor, a wall, a pipe) are set
// aside, and what remains of the surface falls apart into the surfaces it
// held, which are searched in their turn; a fit whose points fall apart
// into separate strips is fitted again to each strip. Of the fits the
// points hold (CylinderSupport), those that fix their size firmly come
// first, and of them the one nearest the middle of the outline as the eye
// sees it (of those across the middle, the one in front) is the pipe
// outlined; the others are named. The pipe made is the one the middle of
// the outline shows as its figures come out from every point of the scans
// about it: where no fit of the cloud's points is that pipe (a small line
// before a larger one, a narrow strip down a pipe), the scans' points about
// the middle are searched for it, and where they show something else there
// the fit is refused; a short cylinder that a ball's points hold is no
// pipe. Its size is then checked by a second fit of the same points, which
// must agree with it within the fits' own uncertainty. With the middle of
// the outline known, the pipe given is the surface the eye met first along
// it (OutlinedObject.h), or none: a ball there, a flat face or the wall
// behind are refused, named.
//
// Its figures are given with the bias that the scanner's range noise gives
// a fit of a curved surface taken out, and by its spread with what may
// remain of that bias (FitSpread.h) it is made, put to the user or refused.
//
// Every random choice of the engine comes from the program's generator,
// seeded here: the same points give the same answer every time.

#include "fitting/CloudSurfaces.h"
#include "fitting/CylinderSupport.h"
#include "math/Vector3.h"

#include <string>
#include <vector>

class ModelFit;

struct PipeFromCloud {
    enum class Outcome {
        // A pipe its points hold, confirmed by the second fit, whose spread
        // lies within a hundredth of its diameter and 2.5 mm of its axis.
        Made,
        // A pipe its points hold but far wider than anything drawn round it
        // (CylinderSupport::Verdict::Doubtful): for the user to decide.
        Doubtful,
        // A pipe its points hold, which the bias that a scanner's range
        // noise gives its fit leaves doubtful: with the bias taken out as
        // far as it can be reckoned, what may remain of it puts the spread
        // of the diameter beyond a hundredth of it or that of the axis
        // beyond 2.5 mm; for the user to decide.
        Noisy,
        // A pipe its points hold but fix the size of only loosely, from
        // their scatter and number alone (the spread of the diameter beyond
        // a hundredth of it, or that of the axis beyond 2.5 mm): too few of
        // them lie across it; for the user to decide.
        Loose,
        // A pipe its points hold whose second fit came out at another size,
        // or not at all: for the user to decide.
        Unsteady,
        // No cylinder fitted to the points is held by them; the figures are
        // those of the fit with the most points.
        Refused,
        // A pipe its points hold, but their noise along the scanner's beams
        // bends its fit by more than a tenth of its radius (noiseBiasShare),
        // past reckoning: nothing fixes the diameter.
        Swamped,
        // Without the middle of the outline: the pipe nearest where the
        // points are seen lies behind points on no pipe (frontAway from the
        // eye), which hide it.
        Hidden,
        // The middle of the outline shows a ball (shown), or a cylinder
        // shorter than its diameter past both of whose ends the points
        // close in round its axis, all of them on one sphere: the belt of a
        // ball (a target sphere) that lies on a cylinder, not a pipe.
        Ball,
        // What the eye met first along the middle of the outline (shown,
        // frontAway from it) lies on no pipe the points hold: a flat face,
        // the wall behind, something curved.
        Elsewhere,
        // No cylinder could be fitted at all.
        NoFit
    };

    Outcome outcome = Outcome::NoFit;
    // The pipe (or the refused fit): its axis from start to end, spanning the
    // points it used along it, in the frame of the points given.
    Vector3d start;
    Vector3d end;
    double radius = 0.0;
    // The judgement of the fit by the points it used: its counts are of the
    // cloud's points, or, grown, of the scans' points about the pipe.
    CylinderSupport support;
    // Per point given: non-zero for the points the fit used.
    std::vector<char> used;
    // The points of the surface the pipe was fitted to.
    int surfacePoints = 0;
    // Whether the figures come from the scans' points about the pipe (the
    // outline's scans were at hand), not from the cloud's alone.
    bool grown = false;
    // Hidden, Elsewhere: how far from the eye the front of the outline's
    // middle lies; with the middle known, what it shows there
    // (OutlinedObject::named).
    double frontAway = 0.0;
    std::string shown;
    // Elsewhere: whether the points hold the pipe given back, the one nearest
    // the middle.
    bool elsewhereHeld = false;
    // The second fit of those points: whether it gave a cylinder, and its
    // radius (corrected as the pipe's is).
    bool refitted = false;
    double refitRadius = 0.0;
    // The spread of the pipe given back: how far its diameter and its
    // axis's place across it at either end may be off, each holding with
    // the other 19 times in 20, with what may remain of the bias that the
    // scanner's range noise gives a fit of a curved surface once it is
    // taken out of the figures (FitSpread.h), and, for a second fit that
    // came out at another size, how far apart the two lie. The correction made to the
    // diameter, and the largest bias of the radius reckoned, as a share of
    // it.
    double diameterSpread = 0.0;
    double axisSpread = 0.0;
    double diameterCorrection = 0.0;
    double noiseBiasShare = 0.0;

    // The other pipes the points hold, each with its axis from start to
    // end: beside the pipe given back, or the one refused.
    struct OtherPipe {
        Vector3d start;
        Vector3d end;
        double radius = 0.0;
    };
    std::vector<OtherPipe> others;
    // What the outline held: the separate surfaces of its points large
    // enough to be searched, and the distance at which the points' nearest
    // neighbours typically lie.
    int surfaceCount = 0;
    double spacing = 0.0;

    bool madeWithoutQuestion() const { return outcome == Outcome::Made; }
    double length() const { return ::length(end - start); }
};

// The pipe outlined in points, seen from eye (null: of the fits the points
// hold firmly, the one with the most points). settings gives the inlier
// tolerance, minimum support and iterations of every fit, and the report
// hook, which hears the figures of the fit given back (all the points, those
// it used, their share and their scatter) once. Fits show no messages. The
// eye stands for the scanner the points were taken from (FitSpread.h).
PipeFromCloud fitPipeFromCloud(const std::vector<Vector3d>& points, const Vector3d* eye, const ModelFit& settings);
// The cylinder the engine fits to all the points, polished by least squares
// over those within the tolerance and its band: false when none comes out.
// How many points it used, and their scatter about it (root mean square).
struct CylinderEstimate;
bool cylinderOfPoints(const std::vector<Vector3d>& points, const ModelFit& settings, CylinderEstimate& cylinder,
    int& used, double& scatter);

// Whether the axis of a pipe fitted to points turns along them (a bend):
// the cylinders fitted to the points of its first and its last two fifths
// along it lie at an angle (in angle, radians) beyond a degree and beyond
// what their points' scatter and number leave to chance. A pipe's and a
// cone's run straight.
bool axisBendsAlong(const std::vector<Vector3d>& points, const CylinderEstimate& pipe, double& angle);

// The same with what is known of the outline: the eye, the middle of the
// outline as it saw it (the pipe nearest it is the one fitted), and the
// scans' points, from which the pipe's figures are taken all round it, and
// the places they were scanned from.
PipeFromCloud fitPipeFromCloud(
    const std::vector<Vector3d>& points, const CloudOutline& outline, const ModelFit& settings);
