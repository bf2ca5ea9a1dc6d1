#include "fitting/Quadric.h"

void Quadric::setFromPlane(double a, double b, double c, double d, double w)
{
    aa = float(a * a);
    ab = float(a * b);
    ac = float(a * c);
    ad = float(a * d);
    bb = float(b * b);
    bc = float(b * c);
    bd = float(b * d);
    cc = float(c * c);
    cd = float(c * d);
    dd = float(d * d);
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

void Quadric::add(const Quadric& q)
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

float Quadric::evaluate(float x, float y, float z) const
{
    return aa * x * x + bb * y * y + cc * z * z
           + 2.0f * (ab * x * y + ac * x * z + bc * y * z + ad * x + bd * y + cd * z) + dd;
}
