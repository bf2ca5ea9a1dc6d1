#pragma once
// The tessellated surface that pipes and cones are drawn as: n facets between
// two rings of points around the axis, closed by a flat cap at each end.
//
// The surface is built in a local frame whose x axis runs from the end point
// towards the start point, with the origin at the end point: ring A (radius
// endRadius) lies in the plane x = 0, ring B (radius startRadius) in the
// plane x = length. Point i of a ring is (0, 0, 1) turned by i * 2pi/n about
// the local x axis. Facet i is drawn in its shade cos(4pi i/n) * 0.15 + 0.65
// times the surface's colour; the caps are drawn in the colour itself.

#include "math/Vector3.h"

// The colour a surface is drawn in, or none: no colour calls at all, so
// that the caller's colour stays (picking).
struct SurfaceColour {
    SurfaceColour() = default;
    explicit SurfaceColour(const Vector3d& rgb)
        : given(true)
        , colour(rgb)
    {
    }
    bool given = false;
    Vector3d colour;
};

// The local frame of a surface between start and end, column-major as
// glMultMatrixd takes it. The second axis is perpendicular to the first;
// the third is first x second, or second x first when mirrored. length gets
// |start - end|.
void axialPlacement(const Vector3d& start, const Vector3d& end, bool mirrored, double* glMatrix, double& length);

// The shade of ring index i of n.
double facetShade(int i, int n);

// Draws the surface in the current matrix, which must hold the placement.
// Fewer than three facets draw nothing.
void drawAxialSurface(double length, double endRadius, double startRadius, int facets, const SurfaceColour& colour);

// Pushes the model-view matrix, multiplies by the placement of start and
// end, draws the surface and pops.
void drawPlacedAxialSurface(const Vector3d& start, const Vector3d& end, bool mirrored, double startRadius,
    double endRadius, int facets, const SurfaceColour& colour);

// The surface of a pipe from start to end of radius as the display list
// unitList (a surface of length 1 and radius 1 drawn by drawAxialSurface)
// placed and scaled: the same vertices drawPlacedAxialSurface draws.
void drawScaledUnitSurface(const Vector3d& start, const Vector3d& end, double radius, int unitList);
