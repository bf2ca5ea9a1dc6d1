/*
 * Builds noisy samples of simple shapes and measures how far a fitted line or axis is from the
 * true one. Each maker seeds one generator, draws its inliers from it and passes the same
 * generator on to have outliers mixed in. An added or removed draw therefore changes the points
 * that follow it for a given seed, and with them the data the tests see.
 */
#include "FitShapes.h"

#include "fitting/AlgebraicFit.h"
#include "math/Matrix.h"

#include <cmath>
#include <random>

namespace fittest {

namespace {

    // Two unit vectors completing axis to an orthonormal frame.
    void frame(const Vector3d& axis, Vector3d& u, Vector3d& v)
    {
        // The axis must not be zero.
        const Vector3d a = unit(axis);
        // The helper must not be nearly parallel to the axis, or the cross product would shrink
        // towards zero and lose its direction. The x axis serves until the axis comes within about
        // 26 degrees of it, then y does.
        const Vector3d helper = std::fabs(a.x) < 0.9 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
        u = unit(cross(a, helper));
        // Needs no normalising, since a and u are perpendicular unit vectors. For the axis +z, u
        // is +y and v is -x.
        v = cross(a, u);
    }

    // Expects the set to hold exactly the inliers, and a share below 1, because the count divides
    // by one minus the share.
    void addOutliers(PointSet& set, int inliers, double outlierShare, std::mt19937& gen)
    {
        if (outlierShare <= 0.0 || inliers <= 0)
            return;
        // The bounds start inside out, so the first point replaces all of them.
        Vector3d lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
        for (int i = 0; i < inliers; ++i) {
            const double* p = &set.xyz[3 * i];
            lo = Vector3d(std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2]));
            hi = Vector3d(std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2]));
        }
        // Widens the box on every side, so that even a flat shape gets outliers off its surface.
        const double margin = 0.3;
        std::uniform_real_distribution<double> ux(lo.x - margin, hi.x + margin);
        std::uniform_real_distribution<double> uy(lo.y - margin, hi.y + margin);
        std::uniform_real_distribution<double> uz(lo.z - margin, hi.z + margin);
        // The share is that of the finished set, not of the inliers: 700 inliers at 0.3 need 700 *
        // 0.3 / 0.7 = 300 outliers, which are 300 of 1000.
        const int outliers = static_cast<int>(std::lround(inliers * outlierShare / (1.0 - outlierShare)));
        // Outliers interleaved with the inliers, as in a real cloud.
        std::vector<double> mixed;
        mixed.reserve(set.xyz.size() + 3 * outliers);
        std::uniform_int_distribution<int> where(0, inliers + outliers - 1);
        std::vector<char> isOutlier(inliers + outliers, 0);
        // k advances only when a free slot is hit, so repeated draws cost time but exactly the
        // wanted number of slots is marked. The loop can end because the inliers leave more slots
        // than there are outliers.
        for (int k = 0; k < outliers;) {
            const int i = where(gen);
            if (!isOutlier[i]) {
                isOutlier[i] = 1;
                ++k;
            }
        }
        // Counts the inliers already placed, which keep their order. The unmarked slots are as
        // many as the inliers, so it never runs past them.
        int next = 0;
        for (int i = 0; i < inliers + outliers; ++i) {
            if (isOutlier[i]) {
                mixed.push_back(ux(gen));
                mixed.push_back(uy(gen));
                mixed.push_back(uz(gen));
            } else {
                mixed.push_back(set.xyz[3 * next]);
                mixed.push_back(set.xyz[3 * next + 1]);
                mixed.push_back(set.xyz[3 * next + 2]);
                ++next;
            }
        }
        set.xyz.swap(mixed);
    }

    void push(PointSet& set, const Vector3d& p)
    {
        set.xyz.push_back(p.x);
        set.xyz.push_back(p.y);
        set.xyz.push_back(p.z);
    }

} // namespace

Vector3d direction(double thetaDeg, double phiDeg)
{
    return anglesToDirection(thetaDeg * M_PI / 180.0, phiDeg * M_PI / 180.0);
}

PointSet makePlane(const Vector3d& normal, const Vector3d& centre, double size, int inliers, double noise,
    double outlierShare, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> uni(-0.5 * size, 0.5 * size);
    std::normal_distribution<double> nd(0.0, noise);
    Vector3d u, v;
    // The frame only fixes how the square patch is turned within its plane; centre is the middle
    // of the patch.
    frame(normal, u, v);
    // Unit length makes the noise a true distance from the plane, whatever the length of the
    // normal passed in.
    const Vector3d n = unit(normal);
    PointSet set;
    for (int i = 0; i < inliers; ++i)
        push(set, centre + u * uni(gen) + v * uni(gen) + n * nd(gen));
    addOutliers(set, inliers, outlierShare, gen);
    return set;
}

PointSet makeSphere(
    const Vector3d& centre, double radius, int inliers, double noise, double outlierShare, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> unitNormal(0.0, 1.0);
    std::normal_distribution<double> nd(0.0, noise);
    PointSet set;
    for (int i = 0; i < inliers; ++i) {
        // Three independent normal values favour no direction, so scaling them to unit length
        // spreads the points evenly over the sphere. Evenly drawn angles would crowd them at the
        // poles.
        Vector3d d(unitNormal(gen), unitNormal(gen), unitNormal(gen));
        d = unit(d);
        push(set, centre + d * (radius + nd(gen)));
    }
    addOutliers(set, inliers, outlierShare, gen);
    return set;
}

PointSet makeCylinder(const Vector3d& axisPoint, const Vector3d& axis, double radius, double length, int inliers,
    double noise, double outlierShare, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    // axisPoint is the middle of the cylinder: a length of 2 reaches from -1 to 1 along the axis.
    std::uniform_real_distribution<double> along(-0.5 * length, 0.5 * length);
    std::normal_distribution<double> nd(0.0, noise);
    Vector3d u, v;
    frame(axis, u, v);
    const Vector3d a = unit(axis);
    PointSet set;
    for (int i = 0; i < inliers; ++i) {
        const double t = angle(gen);
        const Vector3d radial = u * std::cos(t) + v * std::sin(t);
        // radial is perpendicular to the axis, so the noise changes only the distance from it.
        push(set, axisPoint + a * along(gen) + radial * (radius + nd(gen)));
    }
    addOutliers(set, inliers, outlierShare, gen);
    return set;
}

PointSet makeCone(const Vector3d& apex, const Vector3d& axis, double halfAngle, double nearDist, double farDist,
    int inliers, double noise, double outlierShare, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> along(nearDist, farDist);
    std::normal_distribution<double> nd(0.0, noise);
    Vector3d u, v;
    frame(axis, u, v);
    const Vector3d a = unit(axis);
    PointSet set;
    for (int i = 0; i < inliers; ++i) {
        const double t = angle(gen);
        // Measured along the axis, not down the slope. Heights are drawn evenly though the circles
        // grow with height, so the points lie denser near the apex.
        const double h = along(gen);
        const Vector3d radial = u * std::cos(t) + v * std::sin(t);
        // Surface normal of the cone at that point.
        const Vector3d normal = radial * std::cos(halfAngle) - a * std::sin(halfAngle);
        // At height 1 and a half-angle of 30 degrees the surface is tan 30 = 0.577 from the axis.
        // The normal has unit length and is perpendicular to the slope, so the noise is the
        // distance from the surface.
        push(set, apex + a * h + radial * (h * std::tan(halfAngle)) + normal * nd(gen));
    }
    addOutliers(set, inliers, outlierShare, gen);
    return set;
}

PointSet makeCircle(double cx, double cy, double radius, int inliers, double noise, double outlierShare, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::normal_distribution<double> nd(0.0, noise);
    PointSet set;
    for (int i = 0; i < inliers; ++i) {
        const double t = angle(gen);
        const double r = radius + nd(gen);
        push(set, Vector3d(cx + r * std::cos(t), cy + r * std::sin(t), 0.0));
    }
    // The inliers all have z 0, but the box is widened in z too, so the outliers come back with z
    // between -0.3 and 0.3.
    addOutliers(set, inliers, outlierShare, gen);
    // Outliers stay in the plane of the circle.
    for (size_t i = 2; i < set.xyz.size(); i += 3)
        set.xyz[i] = 0.0;
    return set;
}

void circleResidual(const Vector3d& q, const Matrix& params, double* residual, double* gradient)
{
    const double* p = params.data;
    const double dx = q.x - p[0], dy = q.y - p[1];
    // The residual is positive outside the circle and negative inside. For centre (0, 0), radius 1
    // and the point (3, 4), l is 5, the residual 4 and the gradient (-0.6, -0.8, -1).
    const double l = std::sqrt(dx * dx + dy * dy);
    *residual = l - p[2];
    // The derivatives are by the parameters, not by the point, hence the minus signs. A null
    // gradient asks for the residual alone.
    if (gradient) {
        // At the centre itself no direction is defined; the centre's derivatives become zero
        // instead of a division by zero.
        const double inv = l != 0.0 ? 1.0 / l : 0.0;
        gradient[0] = -dx * inv;
        gradient[1] = -dy * inv;
        gradient[2] = -1.0;
    }
}

double pointLineDistance(const Vector3d& q, const Vector3d& linePoint, const Vector3d& lineDir)
{
    const Vector3d a = unit(lineDir);
    const Vector3d e = q - linePoint;
    // Taking away the part of e along the line leaves the perpendicular part. The projection is
    // right only for a unit a, and any point of the line gives the same distance.
    return length(e - a * dot(e, a));
}

double axisAngle(const Vector3d& a, const Vector3d& b)
{
    // The absolute value makes opposite axes count as equal, so the result lies between 0 and
    // pi/2. Rounding can push the product of two unit vectors just above 1, where acos gives NaN,
    // hence the cap.
    return std::acos(std::min(1.0, std::fabs(dot(unit(a), unit(b)))));
}

} // namespace fittest
