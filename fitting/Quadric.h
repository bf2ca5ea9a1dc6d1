#pragma once

// Error quadric of mesh decimation: the symmetric 4 x 4 matrix of the sum of
// squared distances to a set of planes, kept as its ten distinct
// coefficients, plus the area that went into it.
class Quadric
{
public:
    // A new quadric is the plane (0, 0, 0, 0) with area 0: all zero.
    Quadric() { fill(0.0f); }

    // Coefficients from the plane a x + b y + c z + d = 0 and its weight w,
    // which is kept as the area.
    void setFromPlane(double a, double b, double c, double d, double w);
    void fill(float x);
    // Scales the coefficients; the area stays.
    void scale(float f);
    // Adds coefficients and area.
    void add(const Quadric& q);
    float getArea() const { return area; }
    // Error of the point (x, y, z, 1).
    float evaluate(float x, float y, float z) const;

    float aa, ab, ac, ad, bb, bc, bd, cc, cd, dd;
    float area;
};
