#pragma once

// What an outline means. A lasso drawn in a 3D view takes whatever lies
// inside it as the eye saw it: the object, and whatever stands before it,
// beside it and behind it (the wall 2 m behind a beam's face, a pipe of the
// same size crossing 3 m behind, the wall a conduit runs along). Which of
// them is the object is one rule, the same for every fit from an outline
// (a pipe, a plane, a sphere, a cone) and from a pick: the surface the eye
// meets first along its ray through the outline's middle (through the pick),
// grown from there as one surface. The fit is of that surface; where that
// surface is not of the kind asked, the fit is refused, naming what it is:
// a flat face, a ball, a pipe, something curved, or the wall behind.
//
// Where the eye meets it is looked for in every point of the scans about
// the middle where they are at hand (the view draws a share of them), else
// in the cloud's. What it is comes from the surface grown from there as a
// smooth patch (a quadric seen from the eye, its band three times its
// scatter): points on another surface (a wall behind, a pipe beside, the
// floor a pipe stands on) leave it, and how it bends tells a flat face
// from a pipe (curved one way) and a ball (curved alike every way).

#include "fitting/CloudSurfaces.h"
#include "math/Vector3.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class OutlinedObject {
public:
    enum class Kind {
        // The middle of the outline is not known, or the eye meets nothing
        // there.
        Unseen,
        // A flat face: a wall, a floor, a board, a beam's face.
        Flat,
        // A surface curved one way, about an axis: a pipe, a vessel.
        Pipe,
        // A surface curved alike every way: a ball.
        Ball,
        // Something curved that is none of these.
        Curved,
        // A surface that shows too little of itself to tell what it is: a
        // few points, or a scan line or two that grazed it (which any plane
        // holds).
        Unclear
    };

    // The object the cloud's points were outlined round (its points in the
    // frame of outline's), points within tolerance of a fitted surface
    // lying on it; nearest and link are those CloudSurfaces gives the
    // cloud's points. Without the outline's middle, nothing is seen: the
    // fits go by the points alone.
    OutlinedObject(const std::vector<Vector3d>& cloud, const CloudOutline& outline, double tolerance,
        const std::vector<std::pair<int, double>>& nearest, double link);

    // The object a pick shows: the surface the scanner at station met at the
    // picked point, grown from there over the points given.
    static OutlinedObject atPick(
        const std::vector<Vector3d>& points, const Vector3d& station, const Vector3d& pick, double tolerance);

    // Whether the middle of the outline is known and the eye meets a
    // surface there.
    bool seen() const { return hasFront; }
    // How the eye saw the cloud's points (set whenever the eye is known).
    const cloudsurfaces::EyePicture& picture() const { return eyePicture; }

    // How far from the eye the middle meets the surface, and where; the
    // points there (those within a few spacings of the middle's ray, no
    // further than the nearest by more than a link).
    double frontAway() const { return away; }
    const Vector3d& frontPoint() const { return meets; }
    const std::vector<Vector3d>& frontPoints() const { return front; }
    // Whether what the middle meets came from the scans' points, which the
    // view did not all draw, rather than from the cloud's.
    bool frontFromScans() const { return fromScans; }
    // Whether the middle's ray passes beside the points nearest it, which
    // ring it as no one surface does, and no nearer than about their
    // spacing: through a gap between objects, or a hole in a surface's
    // points (a shadow). A surface fitted there is the object only where
    // the ray meets it; else the middle shows a gap (gapNamed).
    bool besideItsPoints() const { return between; }
    std::string gapNamed() const;

    // The scans' points about the middle as the eye saw it: in a cone from
    // the eye, reach across at the front and a reach beyond it; empty when
    // the scans are not at hand. Their spacing, link and the reach.
    const std::vector<Vector3d>& aboutMiddle() const { return about; }
    double aboutSpacing() const { return aboutPointSpacing; }
    double aboutLink() const { return aboutPointLink; }
    double reach() const { return middleReach; }

    // Whether a surface is the one the eye meets first, grown: at least
    // half of the points where the middle meets it lie within band of it
    // (distance: a point's distance from the surface), and half of the
    // patch grown from there.
    bool shows(const std::function<double(const Vector3d&)>& distance, double band) const;
    // The second half of that alone: half of the patch grown from where the
    // middle meets it lies within band of the surface, as closely as it
    // scatters about its own shape.
    bool holdsThePatch(const std::function<double(const Vector3d&)>& distance, double band) const;

    // Whether a fitted surface that the middle's ray meets this far from the
    // eye (near the surface's own points) lies before what the points show
    // there by more than a link: the eye meets it first, on a side no
    // scanner saw (a pipe's near side seen from behind the scanners). Such
    // a surface is the object, whatever the points behind it show.
    bool before(double along) const;

    // The cloud's points on a surface (within band of it) linked to where
    // the middle meets it through points on it: the object's points within
    // the outline, on that surface.
    std::vector<int> grownOn(const std::function<double(const Vector3d&)>& distance, double band) const;

    // What the surface the eye meets first is, from how the patch grown from
    // where the middle meets it bends; its size across (a pipe's or a
    // ball's diameter, for naming only).
    Kind kind() const;
    double sizeAcross() const;
    // What it is, for a refusal: "a flat face 3.214 m from the eye", "a
    // ball about 0.30 m across 2.100 m from the eye".
    std::string named() const;

    // The points of the patch grown from where the middle meets it (of the
    // scans' about the middle where they are at hand, else of the cloud's).
    const std::vector<Vector3d>& patch() const;

private:
    OutlinedObject() = default;
    void lookAtTheMiddle(const CloudOutline& outline);
    void findTheFront(const std::vector<Vector3d>& points, double beside);
    bool sparserBefore(const std::vector<Vector3d>& points, double widest);
    bool metInParts(const std::vector<std::vector<int>>& parts, const std::vector<Vector3d>& nearer,
        const std::vector<int>& nearerIndex, const std::vector<double>& alongs, const std::vector<double>& xs,
        const std::vector<double>& ys, double beside, double across);
    bool ringedByOneSurface(const std::vector<Vector3d>& points, const std::vector<int>& nearest) const;
    void growThePatch() const;
    // The patch read with its depth along depthAlong, linked across
    // stretch times the points' link.
    void growThePatchAlong(const Vector3d& depthAlong, double stretch) const;

    const std::vector<Vector3d>* cloud = nullptr;
    double tolerance = 0.0;
    double link = 0.0;
    double spacing = 0.0;
    cloudsurfaces::EyePicture eyePicture;
    bool hasFront = false;
    bool fromScans = false;
    // The front is only the points nearest the middle's ray, which passes
    // beside them (besideItsPoints).
    bool between = false;
    double away = 0.0;
    Vector3d meets;
    Vector3d looking; // unit, from the eye through the middle
    std::vector<Vector3d> front;
    // The front's points as places in about (frontInAbout), else in the
    // cloud.
    std::vector<int> frontIndex;
    bool frontInAbout = false;
    // Where the front is a surface swept more sparsely than the points
    // about it (by a far station, before what near ones saw densely): its
    // own spacing and link, and how deep its points about the ray reach
    // beyond where the ray meets it; 0 otherwise.
    double frontSpacing = 0.0;
    double frontLink = 0.0;
    double frontDepth = 0.0;
    std::vector<Vector3d> about;
    double aboutPointSpacing = 0.0;
    double aboutPointLink = 0.0;
    double middleReach = 0.0;
    // Worked out when first asked.
    mutable bool patchGrown = false;
    mutable std::vector<Vector3d> patchPoints;
    mutable Kind patchKind = Kind::Unseen;
    mutable double patchSize = 0.0;
    mutable double patchScatter = 0.0;
    // How far the scan's lines lie apart on a surface seen obliquely where
    // the middle meets it, beyond what its points' spacing shows (1 where
    // it was seen squarely): the patch, and the object's points, are
    // linked across them.
    mutable double patchStretch = 1.0;
    // The scanners' places (the eye where none are known).
    std::vector<Vector3d> stations;
};

namespace outlinedobject {

// The scans' points about the middle of an outline reach this many times
// the outline's half width as seen at the front, and no less and no more
// than these many of the cloud's point spacings: enough of a pipe's curve
// round it to fix the pipe, of a vessel 3 m across too.
constexpr double reachInWidths = 4.0;
constexpr double leastReachInSpacings = 8.0;
constexpr double mostReachInSpacings = 80.0;

// The reach about the middle of an outline whose points spread halfWidth
// across as the eye saw them at the front, their spacing given.
double middleReach(double halfWidth, double spacing);

// The sphere through the points by least squares (about their first point,
// for its precision) and their scatter about it (root mean square); false
// when they fix none.
bool sphereThrough(const std::vector<Vector3d>& points, Vector3d& centre, double& radius, double& scatter);

// The listed points that lie on a fitted surface as one surface with it:
// those whose own neighbourhood (the points within reach of each, of all
// given) lies along it, the normal of the plane that fits the neighbourhood
// within a few tens of degrees of the surface's there (normalAt). Where the
// surface runs into another at a seam (a ball sunk in the floor, or resting
// on it), its band holds a ring of the other's points, which face as the
// other does and pull the fit off. A point with too few neighbours to say
// is kept, and all are where they scatter about the surface (distance:
// a point's from it) too deeply for the reach to fix a plane about each.
std::vector<int> facingAlike(const std::vector<Vector3d>& points, const std::vector<int>& list, double reach,
    const std::function<Vector3d(const Vector3d&)>& normalAt, const std::function<double(const Vector3d&)>& distance);

// How much further apart than along them a scan's lines lie on a surface
// of the normal given where it meets the surface at, seen from the
// stations: one over the cosine of its incidence from the station that
// sees it most squarely, beyond a share of it that the link's few
// spacings already bridge, up to the scan's own limit (87 degrees).
double linesStretch(const Vector3d& normal, const Vector3d& at, const std::vector<Vector3d>& stations);

// The root mean square distance of the points from the plane that fits them
// best, with that plane (unit normal . x = offset); 0 with fewer than three.
double planeScatter(const std::vector<Vector3d>& points, Vector3d* normal = nullptr, double* offset = nullptr);

} // namespace outlinedobject
