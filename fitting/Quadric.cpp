/*
 * Builds, fills and scales the ten coefficients of a squared plane distance.
 */
#include "fitting/Quadric.h"

void Quadric::setFromPlane(double a, double b, double c, double d, double w)
{
    // The plane z = 2, given as (0, 0, 1, -2), yields cc = 1, cd = -2, dd = 4.
    aa = a * a;
    ab = a * b;
    ac = a * c;
    ad = a * d;
    bb = b * b;
    bc = b * c;
    bd = b * d;
    cc = c * c;
    cd = c * d;
    dd = d * d;
    area = float(w);
}

void Quadric::fill(float x)
{
    aa = ab = ac = ad = bb = bc = bd = cc = cd = dd = x;
    area = x;
}

void Quadric::scale(float f)
{
    aa *= f;
    ab *= f;
    ac *= f;
    ad *= f;
    bb *= f;
    bc *= f;
    bd *= f;
    cc *= f;
    cd *= f;
    dd *= f;
}
