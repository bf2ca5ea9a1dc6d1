#pragma once
// Small GL drawings shared by the 3D views and their operations: circles,
// discs and arcs about an axis, the axes glyph, boxes between two corners,
// and the pair of display lists a view hands to its point markers. Each draws
// into the current GL context with the current matrices and colour.

#include "math/Vector3.h"

// Two display-list names made on first request (0: not made yet).
class DisplayListPair {
public:
    DisplayListPair() = default;
    // Makes each list that does not exist yet and gives both names; true
    // when one of them was made by this call.
    bool acquireLists(int& first, int& second);
    // Deletes the lists that were made (in the current GL context, which
    // holds them) and forgets their names.
    void releaseLists();
    int getFirstList() const { return firstList; }
    int getSecondList() const { return secondList; }

private:
    int firstList = 0;
    int secondList = 0;
};

// A circle of 36 vertices (one every 10 degrees) in the plane through centre
// normal to normal, as one line loop.
void drawCircle(const Vector3d& centre, double radius, const Vector3d& normal);
// The same vertices as one filled polygon, both faces; the polygon mode is
// left at GL_LINE.
void drawDisc(const Vector3d& centre, double radius, const Vector3d& normal);
// The arc about axis through centre from start to the direction of end, one
// segment per 10 degrees or less.
void drawArc(const Vector3d& centre, const Vector3d& axis, const Vector3d& start, const Vector3d& end);
// The number of segments drawArc uses for an angle (radians).
int arcSegments(double angle);
// Lines from the origin: white to (-0.5, 0, 0) (yellow to (-1.5, 0, 0) when
// long), red to (0.5, 0, 0), green to (0, 0.5, 0), blue to (0, 0, 0.5).
void drawAxesGlyph(bool longAxis);
// Red edges around the faces at the lower and upper y, green edges along y;
// the corners are ordered per axis first.
void drawVolumeBox(const Vector3f& a, const Vector3f& b);
// The same box in doubles under a 4x4 transform (row-major, translation in
// the last column).
void drawTransformedBox(const Vector3d& a, const Vector3d& b, const double* transform);
