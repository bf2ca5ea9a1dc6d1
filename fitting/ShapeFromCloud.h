#pragma once
// A plane, a sphere or a cone fitted to the points of a cloud the user cut
// out, judged against them: the robust fit of the engine (its messages
// held, its status given back), then whether the points hold what it found.
// A robust fit always finds something on a wall (a sphere or a cone
// hundreds of metres across, through the flat points within its tolerance)
// or on a pipe (a cone whose apex lies kilometres away): those are refused
// with their figures, so that no shape the points do not hold is made.
//
// The points are fitted about their centroid, so that the engine's float
// points keep their precision far from the origin; every figure is in the
// frame of the points given.

#include "math/Vector3.h"

#include <functional>
#include <string>
#include <vector>

class ModelFit;
struct CloudOutline;

struct ShapeFromCloud {
    enum class Outcome {
        // The engine found nothing (status says why).
        NoFit,
        // The engine's shape is not held by the points (why says how).
        Refused,
        // The shape is held by the points.
        Fitted
    };
    Outcome outcome = Outcome::NoFit;
    int status = 0; // the engine's (fitting/ModelFit.h)
    // The counts add up: of the cloud's pointCount, mixedCount were set
    // aside as the scanner's mixed pixels and strayCount as far astray;
    // every thinStep-th of the rest (cloudPointsFitted, or none where the
    // shape was fitted to the scans' points alone) and scanPointCount
    // points of the scans about the outline's middle were fitted
    // (fittedCount, their sum), and inlierCount of those lie on the shape.
    int pointCount = 0; // of the cloud
    int mixedCount = 0; // of the cloud, set aside as mixed at an edge
    int strayCount = 0; // of the cloud, set aside as far astray
    int thinStep = 1;
    int cloudPointsFitted = 0;
    int scanPointCount = 0;
    int fittedCount = 0; // given to the fit
    int inlierCount = 0; // of those, on the shape within the tolerance
    double support = 0.0; // inlierCount / fittedCount
    double scatter = 0.0; // rms distance of the inliers from the shape
    double tolerance = 0.0;
    std::string why; // for Refused, a sentence with the figures

    // A plane: normal . x = offset, the unit normal.
    Vector3d normal;
    double offset = 0.0;
    // A sphere.
    Vector3d centre;
    double radius = 0.0;
    // A cone: its apex, the unit axis from the apex into the points and the
    // half-angle (radians); start and end span the inliers along the axis,
    // with the cone's radius at each.
    Vector3d apex;
    Vector3d axis;
    double halfAngle = 0.0;
    Vector3d start;
    Vector3d end;
    double startRadius = 0.0;
    double endRadius = 0.0;
    // A sphere: one standard deviation of its radius and the largest of its
    // centre's, and whether its figures come from every point of the scans
    // about it (the scans were at hand), not from the cloud's alone.
    double radiusUncertainty = 0.0;
    double centreUncertainty = 0.0;
    bool grown = false;
    // A sphere (a cone: its diameters and its axis across it at either
    // end, from its points' scatter and number): how far its diameter and
    // its centre may be off, each
    // holding with the other 19 times in 20, with what may remain of the
    // bias that a scanner's range noise gives a fit of a curved surface
    // once it is taken out of the figures (FitSpread.h).
    double diameterSpread = 0.0;
    double centreSpread = 0.0;

    bool fitted() const { return outcome == Outcome::Fitted; }
};

// settings gives the tolerance, minimum support and iterations. With the
// outline's middle known (OutlinedObject.h), the plane is that of the
// surface the eye met first along it, grown as one surface within the
// outline (a beam's face, not the wall behind it), and a surface there
// that is not flat (a pipe, a ball) is refused, named; without, the plane
// the engine finds among all the points. Each of the three is fitted to
// the cloud less the points the outline's scans set aside as mixed
// (fitLessTheMixed below).
ShapeFromCloud fitPlaneToCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline = nullptr);
// The sphere the cloud was outlined round (fitting/CloudSurfaces.h): the
// cloud split into its surfaces, each searched for spheres; the one nearest
// the middle of the outline as its eye saw it (without an eye, the one the
// points hold with the most points), its figures from every point of the
// scans about it where they are at hand, with the bias that a scanner's
// range noise gives its fit taken out. It is given only where its points
// hold it, fix its diameter to within a hundredth and its centre to within
// 2.5 mm (together 19 times in 20, with what may remain of that bias), and
// a second fit agrees; otherwise it is refused, saying why.
ShapeFromCloud fitSphereToCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline = nullptr);
// The cone: with the outline's middle known, fitted to the surface the eye
// met first along it (the points linked to it), and refused where the cone
// does not hold what the middle meets.
ShapeFromCloud fitConeToCloud(
    const std::vector<Vector3d>& points, const ModelFit& settings, const CloudOutline* outline = nullptr);

// The fit of the points of a cloud less those the outline's scans set aside
// as the scanner's mixed pixels at an edge (ScanPointReader.h) and those
// far astray of the rest (pointsFarAstray); its point count that of the
// whole cloud, with the counts set aside. Each shape's fit is made through
// it.
ShapeFromCloud fitLessTheMixed(const std::vector<Vector3d>& points, const CloudOutline* outline,
    const std::function<ShapeFromCloud(const std::vector<Vector3d>& kept)>& fit);

// The cloud's points as a fit's figures count them: the inliers among the
// points fitted, and where those came from ("on 412 of the 980 points
// fitted (the cloud's 1000 points less 20 set aside: mixed at an edge)").
std::string shapeFitCountsText(const ShapeFromCloud& fit);
// The cloud's point count with those set aside before the fit ("the 1000
// points of the cloud (20 set aside: mixed at an edge)").
std::string shapeCloudCountText(const ShapeFromCloud& fit);

// Flags (1) for the points lying far astray of the cloud's body, their
// number in count: what a fit sets aside before it starts.
std::vector<char> pointsFarAstray(const std::vector<Vector3d>& points, int& count);
// Why the points fix no shape of the kind (a word: "plane") where they lie
// along a line (spread across it by no more than the tolerance): a
// sentence with their length and width; empty where they do not.
std::string pointsAlongALine(const std::vector<Vector3d>& points, double tolerance, const char* kind);

// The engine fits at most this many of a cloud's points, taken evenly
// through it.
constexpr int shapeFromCloudMostPoints = 20000;
