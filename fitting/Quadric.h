#pragma once

// Error quadric of mesh decimation: the symmetric 4 x 4 matrix of the sum of
// squared distances to a set of planes, kept as its ten distinct
// coefficients, plus the area that went into it.
//
// The coefficients are doubles. The error of an edge on a fine mesh is the
// small difference of large terms: a face of a few millimetres a metre from
// where the quadric is measured has terms near 1e-5 and errors near 1e-16,
// so coefficients rounded to floats, and sums of them, would give costs of
// pure noise and collapse edges in random order.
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
    void add(const Quadric& q)
    {
        aa += q.aa;
        ab += q.ab;
        ac += q.ac;
        ad += q.ad;
        bb += q.bb;
        bc += q.bc;
        bd += q.bd;
        cc += q.cc;
        cd += q.cd;
        dd += q.dd;
        area += q.area;
    }
    float getArea() const { return area; }
    // Error of the point (x, y, z, 1).
    double evaluate(double x, double y, double z) const
    {
        return error(aa, ab, ac, ad, bb, bc, bd, cc, cd, dd, x, y, z);
    }
    // What evaluate gives for a fresh quadric that p and q were added to,
    // without making it: each coefficient is summed from a zero, as the
    // additions would, so that even the sign of a zero comes out the same.
    static double evaluateSum(const Quadric& p, const Quadric& q, double x, double y, double z)
    {
        return error(0.0 + p.aa + q.aa, 0.0 + p.ab + q.ab, 0.0 + p.ac + q.ac, 0.0 + p.ad + q.ad,
                     0.0 + p.bb + q.bb, 0.0 + p.bc + q.bc, 0.0 + p.bd + q.bd, 0.0 + p.cc + q.cc,
                     0.0 + p.cd + q.cd, 0.0 + p.dd + q.dd, x, y, z);
    }

    double aa, ab, ac, ad, bb, bc, bd, cc, cd, dd;
    float area;

private:
    static double error(double aa, double ab, double ac, double ad, double bb, double bc, double bd, double cc,
                        double cd, double dd, double x, double y, double z)
    {
        return aa * x * x + bb * y * y + cc * z * z
               + 2.0 * (ab * x * y + ac * x * z + bc * y * z + ad * x + bd * y + cd * z) + dd;
    }
};
