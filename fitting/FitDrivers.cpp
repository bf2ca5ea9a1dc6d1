/*
 * Fits planes, spheres and cylinders to point sets and measures how far a point lies from such a
 * surface or from a cone. The residual functions give one point's signed distance and, on request,
 * its derivatives by the model's parameters. The drivers set the parameter and sample counts on a
 * ModelFit, hand it the matching residual, then build a heap object from the parameters it leaves
 * in params. Two further entry points start from raw coordinates, build their own ModelFit and
 * copy plain numbers out. The counts must be set before the fit runs, and status decides whether a
 * driver goes on.
 */
#include "fitting/FitDrivers.h"

#include "fitting/AlgebraicFit.h"
#include "fitting/CylinderCore.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"
#include "math/Matrix.h"
#include "services/MessageKind.h"

#include <cmath>
#include <new>
#include <vector>

// ---- residuals ----

namespace {

// The sines and cosines of an axis's two angles. A classification evaluates
// every point with the same angles, so each residual keeps those of the last
// angles it saw, per thread.
struct AxisAngles {
    // NaN equals nothing, itself included, so the first update on a thread cannot match and
    // computes all four values.
    double theta = std::nan(""), phi = std::nan("");
    double ct = 1.0, st = 0.0, cp = 1.0, sp = 0.0;
    void update(double newTheta, double newPhi)
    {
        if (newTheta == theta && newPhi == phi)
            return;
        ct = std::cos(newTheta);
        st = std::sin(newTheta);
        cp = std::cos(newPhi);
        sp = std::sin(newPhi);
        theta = newTheta;
        phi = newPhi;
    }
};

} // namespace

// The distance is s / n, with s the plane equation at q and n the normal's length, so the
// parameters may have any scale. With (0, 0, 2, -4) and z = 5, s is 6 and the residual 3.
void planeResidual(const Vector3d& q, const Matrix& params, double* residual, double* gradient)
{
    const double* p = params.data;
    const double a = p[0], b = p[1], c = p[2], d = p[3];
    // A classification evaluates every point with the same normal: keep the
    // inverse length of the last one.
    thread_local double lastA = std::nan(""), lastB = std::nan(""), lastC = std::nan("");
    thread_local double inv = 0.0, inv2 = 0.0;
    // Written as a negated equality so that the initial NaNs count as a change; a plain test on !=
    // joined by "and" could miss a change in one component alone.
    if (!(a == lastA && b == lastB && c == lastC)) {
        const double n2 = a * a + b * b + c * c;
        const double n = std::sqrt(n2);
        // A zero normal has no distance: residual 0 and a zero gradient.
        inv = n != 0.0 ? 1.0 / n : 0.0;
        inv2 = n2 != 0.0 ? 1.0 / n2 : 0.0;
        lastA = a;
        lastB = b;
        lastC = c;
    }
    const double s = a * q.x + b * q.y + c * q.z + d;
    *residual = s * inv;
    if (gradient) {
        // The quotient rule on s / n: the second term accounts for n growing with a. In the
        // example above the derivative by c is (5 - 6 * 2 * 0.25) * 0.5 = 1.
        gradient[0] = (q.x - s * a * inv2) * inv;
        gradient[1] = (q.y - s * b * inv2) * inv;
        gradient[2] = (q.z - s * c * inv2) * inv;
        gradient[3] = inv;
    }
}

// Negative inside the sphere, positive outside. For radius 2 about the origin, the point (3, 0, 4)
// gives 5 - 2 = 3 and the gradient (-1, -0.6, 0, -0.8).
void sphereResidual(const Vector3d& q, const Matrix& params, double* residual, double* gradient)
{
    const double* p = params.data;
    const Vector3d e = q - Vector3d(p[1], p[2], p[3]);
    const double l = length(e);
    *residual = l - p[0];
    if (gradient) {
        // At the centre no direction is outward: the three centre derivatives become 0 instead of
        // dividing by zero, while the radius keeps its -1.
        const double inv = l != 0.0 ? 1.0 / l : 0.0;
        gradient[0] = -1.0;
        gradient[1] = -e.x * inv;
        gradient[2] = -e.y * inv;
        gradient[3] = -e.z * inv;
    }
}

// Measures the point in the plane across the axis: t is its distance from the axis, and the radius
// is taken off. With both angles 0 the axis is z, so an offset of (3, 4, 7) and radius 2 give 5 -
// 2 = 3; the 7 plays no part.
void cylinderResidual(const Vector3d& q, const Matrix& params, double* residual, double* gradient)
{
    const double* p = params.data;
    const double theta = p[0], phi = p[1], r = p[2];
    thread_local AxisAngles axis;
    axis.update(theta, phi);
    const double ct = axis.ct, st = axis.st, cp = axis.cp, sp = axis.sp;
    const Vector3d e = q - Vector3d(p[3], p[4], p[5]);
    // (U, V, D) is an orthonormal frame around the axis direction D.
    const double u = e.x * ct - e.z * st;
    const double v = e.x * sp * st + e.y * cp + e.z * sp * ct;
    const double t = std::sqrt(u * u + v * v);
    *residual = t - r;
    if (gradient) {
        // On the axis itself t is 0, and the derivatives by the angles and the axis point are set
        // to 0.
        const double inv = t != 0.0 ? 1.0 / t : 0.0;
        // Chain rule on t: (u u' + v v') / t. By theta, v changes by sp * u; by phi, u does not
        // change at all and v changes by the height along D.
        gradient[0] = (u * (-st * e.x - ct * e.z) + v * sp * u) * inv;
        gradient[1] = v * (cp * (ct * e.z + st * e.x) - sp * e.y) * inv;
        gradient[2] = -1.0;
        gradient[3] = (-ct * u - st * sp * v) * inv;
        gradient[4] = -cp * v * inv;
        gradient[5] = (st * u - ct * sp * v) * inv;
    }
}

// Splits the offset from the apex into t across the axis and h along it. With a half-angle of
// cosine 0.8 and sine 0.6, t = 3 and h = 4 give 2.4 - 2.4 = 0, a point on the surface.
void coneResidual(const Vector3d& q, const Matrix& params, double* residual, double* gradient)
{
    const double* p = params.data;
    const double theta = p[0], phi = p[1], alpha = p[2];
    // The axis frame and the half-angle's sine and cosine are the same for
    // every point of a classification: keep those of the last parameters.
    thread_local AxisAngles axis;
    axis.update(theta, phi);
    const double ct = axis.ct, st = axis.st, cp = axis.cp, sp = axis.sp;
    thread_local double lastAlpha = std::nan(""), ca = 1.0, sa = 0.0;
    if (!(alpha == lastAlpha)) {
        ca = std::cos(alpha);
        sa = std::sin(alpha);
        lastAlpha = alpha;
    }
    const double ex = q.x - p[3], ey = q.y - p[4], ez = q.z - p[5];
    // (U, V, D) is an orthonormal frame around the axis direction D.
    const double u = ex * ct - ez * st;
    const double v = ex * sp * st + ey * cp + ez * sp * ct;
    const double h = ex * cp * st - ey * sp + ez * cp * ct;
    const double t = std::sqrt(u * u + v * v);
    *residual = t * ca - h * sa;
    if (gradient) {
        const double inv = t != 0.0 ? 1.0 / t : 0.0;
        // Derivatives of D by theta and by phi, dotted with the point.
        const double hTheta = ex * cp * ct - ez * cp * st;
        const double hPhi = -ex * sp * st - ey * cp - ez * sp * ct;
        // Turning the axis about the apex keeps t * t + h * h constant, so t changes by -h / t
        // times the change of h. Both angle derivatives therefore share this one factor.
        const double k = h * ca * inv + sa;
        gradient[0] = -hTheta * k;
        gradient[1] = -hPhi * k;
        gradient[2] = -t * sa - h * ca;
        // The radial unit vector is (u U + v V) / t.
        const double rx = (u * ct + v * sp * st) * inv;
        const double ry = v * cp * inv;
        const double rz = (-u * st + v * sp * ct) * inv;
        // Moving the apex moves the point the other way: minus the cosine times the radial unit
        // vector, plus the sine times D, whose components are (cp * st, -sp, cp * ct).
        gradient[3] = -ca * rx + sa * cp * st;
        gradient[4] = -ca * ry - sa * sp;
        gradient[5] = -ca * rz + sa * cp * ct;
    }
}

// ---- drivers ----

namespace {

constexpr double retryAngle = 0.8726646259971648; // 50 degrees

// Out of memory is left out because noMemory shows that message itself when it sets the status.
void showFailure(const ModelFit& fit)
{
    const int s = fit.status;
    if (s == ModelFitOk || s == ModelFitAborted || s == ModelFitNoMemory)
        return;
    if (modelFitMessageCallback)
        modelFitMessageCallback(modelFitStatusText(s), MessageError);
}

void noMemory(ModelFit& fit)
{
    fit.status = ModelFitNoMemory;
    if (modelFitMessageCallback)
        modelFitMessageCallback(modelFitStatusText(ModelFitNoMemory), MessageError);
}

void rotateAboutZ(Vector3d& p, double angle) { p.rotateZ(angle); }

} // namespace

// The caller owns the returned plane. Unlike the sphere and cylinder drivers, this one clears an
// earlier status other than out of memory, so a ModelFit whose last fit failed can be used again.
PlaneCore* fitPlane(ModelFit& fit, bool quiet)
{
    fit.setParameterCount(4);
    fit.setSampleSize(3);
    if (fit.status == ModelFitNoMemory)
        return nullptr;
    fit.status = ModelFitOk;
    if (!fit.fit(FitKindPlane, planeResidual)) {
        if (!quiet)
            showFailure(fit);
        return nullptr;
    }
    Vector3d n(fit.params[0], fit.params[1], fit.params[2]);
    // The plane object takes normal . x = distance, so d changes sign: (0, 0, 2, -6) becomes the
    // normal (0, 0, 1) at distance 3.
    double distance = -fit.params[3];
    const double len = length(n);
    if (len != 0.0) {
        distance /= len;
        n = n / len;
    }
    PlaneCore* plane = new (std::nothrow) PlaneCore(n, distance);
    if (!plane) {
        noMemory(fit);
        return nullptr;
    }
    plane->centroid = fit.centroid(false);
    return plane;
}

SphereCore* fitSphere(ModelFit& fit)
{
    fit.setParameterCount(4);
    fit.setSampleSize(4);
    // Any status already set ends the driver here, without a message.
    if (fit.status != ModelFitOk)
        return nullptr;
    if (!fit.fit(FitKindSphere, sphereResidual)) {
        showFailure(fit);
        return nullptr;
    }
    SphereCore* sphere = new (std::nothrow) SphereCore(fit.params.data());
    if (!sphere) {
        noMemory(fit);
        return nullptr;
    }
    return sphere;
}

// Makes up to three attempts, moving the fit's own points in place between them, so each move has
// to be undone on the points and on the parameters found. The radius needs no such step, as
// turning and shifting keep lengths.
CylinderCore* fitCylinder(ModelFit& fit)
{
    fit.setParameterCount(6);
    fit.setSampleSize(6);
    if (fit.status != ModelFitOk)
        return nullptr;

    if (!fit.fit(FitKindCylinder, cylinderResidual)) {
        if (fit.status == ModelFitAborted || fit.status == ModelFitNoMemory)
            return nullptr;
        // The algebraic estimate depends on the position of the points: try
        // again with them turned about z, then also shifted.
        fit.status = ModelFitOk;
        fit.rotatePointsAboutZ(retryAngle);
        if (!fit.fit(FitKindCylinder, cylinderResidual)) {
            if (fit.status == ModelFitAborted || fit.status == ModelFitNoMemory)
                return nullptr;
            fit.status = ModelFitOk;
            fit.translatePoints(Vector3f(-100.0f, -100.0f, -100.0f));
            const bool ok = fit.fit(FitKindCylinder, cylinderResidual);
            // Undone before the result is looked at, so that success and failure both go on with
            // points that are only turned.
            fit.translatePoints(Vector3f(100.0f, 100.0f, 100.0f));
            if (!ok) {
                fit.rotatePointsAboutZ(-retryAngle);
                showFailure(fit);
                return nullptr;
            }
            // The axis point was found among the shifted points: an x of -97 there is 3 here.
            fit.params[3] += 100.0;
            fit.params[4] += 100.0;
            fit.params[5] += 100.0;
        }
        // Back to the points as given: turn the axis back with them.
        fit.rotatePointsAboutZ(-retryAngle);
        Vector3d p(fit.params[3], fit.params[4], fit.params[5]);
        // A second point one unit along the axis carries the direction through the turn; the
        // angles are read back from the difference of the two turned points.
        Vector3d q = p + anglesToDirection(fit.params[0], fit.params[1]);
        rotateAboutZ(p, -retryAngle);
        rotateAboutZ(q, -retryAngle);
        fit.params[3] = p.x;
        fit.params[4] = p.y;
        fit.params[5] = p.z;
        directionToAngles(unit(q - p), fit.params[0], fit.params[1]);
    }

    CylinderCore* cylinder = new (std::nothrow) CylinderCore(fit.params.data());
    if (!cylinder) {
        noMemory(fit);
        return nullptr;
    }
    return cylinder;
}

namespace {

// Null outputs are skipped. Flags are written up to the smaller of count and the fit's own point
// count; bytes beyond that keep their old values.
void copyResults(const ModelFit& fit, char* flagsOut, int count, double* ratioOut, double* rmsOut)
{
    if (ratioOut)
        *ratioOut = fit.inlierRatio;
    if (rmsOut)
        *rmsOut = fit.rms;
    if (flagsOut && count > 0) {
        for (int i = 0; i < count && i < fit.pointCount; ++i)
            flagsOut[i] = fit.inlierFlags[i] ? 1 : 0;
    }
}

} // namespace

// Outputs are written only after a successful fit, so on false they hold what the caller put
// there.
bool fitPlaneToPoints(const double* xyz, char* inlierFlagsOut, int count, const ModelFit* settings, Vector3d* normalOut,
    double* distanceOut, double* ratioOut, double* rmsOut)
{
    ModelFit fit(xyz, count, settings, 1);
    fit.setParameterCount(4);
    fit.setSampleSize(3);
    if (fit.status != ModelFitOk)
        return false;
    if (!fit.fit(FitKindPlane, planeResidual)) {
        showFailure(fit);
        return false;
    }
    Vector3d n(fit.params[0], fit.params[1], fit.params[2]);
    // The sign of d is kept here: (0, 0, 2, -6) gives the normal (0, 0, 1) and distance -3.
    double distance = fit.params[3];
    const double len = length(n);
    if (len != 0.0) {
        n = n / len;
        distance /= len;
    }
    if (normalOut)
        *normalOut = n;
    if (distanceOut)
        *distanceOut = distance;
    copyResults(fit, inlierFlagsOut, count, ratioOut, rmsOut);
    return true;
}

bool fitCylinderToPoints(const double* xyz, char* inlierFlagsOut, int count, const ModelFit* settings,
    Vector3d* startOut, Vector3d* endOut, double* radiusOut, double* ratioOut, double* rmsOut)
{
    ModelFit fit(xyz, count, settings, 1);
    CylinderCore* cylinder = fitCylinder(fit);
    if (!cylinder)
        return false;
    Vector3d start = cylinder->getAxisStart();
    Vector3d end = cylinder->getAxisEnd();
    const double radius = cylinder->getRadius();
    // The numbers needed are copied out above, so the returns below have nothing to free.
    delete cylinder;

    // The axis segment spans the inliers' extent along the axis.
    const Vector3d a = unit(end - start);
    std::vector<Vector3d> inliers;
    try {
        fit.getInlierPoints(inliers);
    } catch (const std::bad_alloc&) {
        noMemory(fit);
        return false;
    }
    // Without inliers the segment keeps the ends the cylinder object gave.
    if (!inliers.empty()) {
        double tmin = dot(a, inliers[0] - start);
        double tmax = tmin;
        for (size_t i = 1; i < inliers.size(); ++i) {
            const double t = dot(a, inliers[i] - start);
            if (t < tmin)
                tmin = t;
            else if (t > tmax)
                tmax = t;
        }
        // Both extents are measured from the old start, so end must be set first. With start at 0,
        // tmin = 2 and tmax = 9 the segment runs from 2 to 9; moving start first would put end at
        // 11.
        end = start + a * tmax;
        start = start + a * tmin;
    }
    if (startOut)
        *startOut = start;
    if (endOut)
        *endOut = end;
    if (radiusOut)
        *radiusOut = radius;
    copyResults(fit, inlierFlagsOut, count, ratioOut, rmsOut);
    return true;
}

// Point i starts at index 3 * i. The count that goes with the array is the number of points, a
// third of its size.
std::vector<double> pointTriples(const std::vector<Vector3d>& points)
{
    std::vector<double> xyz;
    xyz.reserve(points.size() * 3);
    for (const Vector3d& p : points) {
        xyz.push_back(p.x);
        xyz.push_back(p.y);
        xyz.push_back(p.z);
    }
    return xyz;
}
