// The plane path of ModelFit: planes estimated and refined from sums over
// their inliers.
//
// A plane's algebraic estimate (the gradient-weighted fit of x, y, z, 1) is
// the least-squares plane of the points: through their mean, normal to their
// direction of least spread. Both need only the count, the sums and the
// sums of products of the points, and a classification gathers those of its
// inliers while it reads each point anyway. The refinement's least-squares
// steps converge to the same plane, which the sums give at once. So a plane
// fit over a million points costs one pass per classification and nothing
// per estimate or refinement step.

#include "fitting/AlgebraicFit.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "math/Matrix.h"
#include "math/PrincipalAxes.h"
#include "math/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Points per block of the passes: the sums are kept per block and added in
// block order, so they do not depend on the number of threads.
constexpr std::int64_t planeBlock = 16384;

// Two doubles worked on at once, and a mask of all ones or all zeros per
// lane, as comparisons of them give.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

// v where the mask is set, +0 elsewhere: exactly nothing, even for a value
// that is not finite.
inline Pair keep(Pair v, PairMask m) { return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(v) & m); }

inline Pair magnitude(Pair v)
{
    const PairMask noSign = { INT64_MAX, INT64_MAX };
    return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(v) & noSign);
}

inline Pair larger(Pair a, Pair b) { return a > b ? a : b; }

// Two points of a block: their coordinates by lane.
struct PointPair {
    Pair x, y, z;
    PointPair(const Vector3f& p, const Vector3f& q)
        : x(Pair { p.x, q.x })
        , y(Pair { p.y, q.y })
        , z(Pair { p.z, q.z })
    {
    }
};

// Sums of the points of one block, two points at a time in two lanes whose
// sums are added at the end, kept in registers. A point enters or not by its
// lane's mask rather than through a branch: which way it goes is as good as
// random where a cloud holds many outliers.
struct BlockSums {
    Pair count {}, x {}, y {}, z {}, xx {}, xy {}, xz {}, yy {}, yz {}, zz {}, squares {}, largest {};
    void add(const PointPair& q, const Pair origin[3], Pair r2, PairMask in)
    {
        const Pair one = { 1.0, 1.0 };
        const Pair ex = keep(q.x - origin[0], in), ey = keep(q.y - origin[1], in), ez = keep(q.z - origin[2], in);
        count += keep(one, in);
        x += ex;
        y += ey;
        z += ez;
        xx += ex * ex;
        xy += ex * ey;
        xz += ex * ez;
        yy += ey * ey;
        yz += ey * ez;
        zz += ez * ez;
        squares += keep(r2, in);
        largest = larger(largest, keep(larger(magnitude(q.x), larger(magnitude(q.y), magnitude(q.z))), in));
    }
    ModelFit::PlaneSums sums() const
    {
        ModelFit::PlaneSums s;
        s.count = static_cast<std::int64_t>(count[0] + count[1]);
        const Pair* first[3] = { &x, &y, &z };
        for (int k = 0; k < 3; ++k)
            s.s[k] = (*first[k])[0] + (*first[k])[1];
        const Pair* second[6] = { &xx, &xy, &xz, &yy, &yz, &zz };
        for (int k = 0; k < 6; ++k)
            s.ss[k] = (*second[k])[0] + (*second[k])[1];
        s.largest = std::max(largest[0], largest[1]);
        return s;
    }
};

} // namespace

namespace {

// A plane's residual as planeResidual reckons it, for two points at once,
// so that a point is an inlier here exactly when it would be there.
struct PlaneDistance {
    Pair a, b, c, d, inv;
    explicit PlaneDistance(const double* p)
    {
        const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double i = n != 0.0 ? 1.0 / n : 0.0;
        a = Pair { p[0], p[0] };
        b = Pair { p[1], p[1] };
        c = Pair { p[2], p[2] };
        d = Pair { p[3], p[3] };
        inv = Pair { i, i };
    }
    Pair operator()(const PointPair& q) const { return magnitude((a * q.x + b * q.y + c * q.z + d) * inv); }
};

} // namespace

void ModelFit::PlaneSums::add(const PlaneSums& o)
{
    count += o.count;
    for (int k = 0; k < 3; ++k)
        s[k] += o.s[k];
    for (int k = 0; k < 6; ++k)
        ss[k] += o.ss[k];
    largest = std::max(largest, o.largest);
}

void ModelFit::startPlanePath(int kind, FitModelFunction model)
{
    // Only the plane residual's own parameters are known here: any fixed
    // parameter, or another residual, takes the general path.
    planePath = kind == FitKindPlane && model == planeResidual && paramCount == 4 && pointCount > 0;
    for (int i = 0; i < 4 && planePath; ++i)
        planePath = freeFlags[i];
    // The first sums are taken from the first point that is a point at all:
    // a coordinate that is not a number would spoil every sum taken from it.
    planeOrigin = Vector3d();
    for (int i = 0; planePath && i < pointCount; ++i) {
        const Vector3d q(points[static_cast<size_t>(i)]);
        if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) {
            planeOrigin = q;
            break;
        }
    }
    forgetPlaneFlags();
}

void ModelFit::forgetPlaneFlags()
{
    planeSumsCurrent = false;
    planeFlagsClassified = false;
}

bool ModelFit::classifyPlane()
{
    const PlaneDistance distance(params.data());
    const double tol = tolerance;
    const Vector3d origin = planeOrigin;
    struct Tally {
        double squares = 0.0;
        bool changed = false;
        PlaneSums sums;
    };
    std::vector<Tally> tally(static_cast<size_t>(blockCount(pointCount, planeBlock)));
    const Vector3f* const pts = points.data();
    char* const flags = inlierFlags.data();
    parallelBlocks(pointCount, planeBlock, [=, &tally](std::int64_t block, std::int64_t begin, std::int64_t end) {
        const Pair o[3] = { { origin.x, origin.x }, { origin.y, origin.y }, { origin.z, origin.z } };
        const Pair limit = { tol, tol };
        BlockSums bs;
        int changes = 0;
        for (std::int64_t i = begin; i < end; i += 2) {
            // A block of odd length has a last point alone: its second lane
            // repeats it and is left out.
            const bool pair = i + 1 < end;
            const PointPair q(pts[i], pts[pair ? i + 1 : i]);
            const Pair r = distance(q);
            // A NaN residual fails the test and so counts as an outlier.
            PairMask in = r < limit;
            if (!pair)
                in[1] = 0;
            bs.add(q, o, r * r, in);
            for (int k = 0; k < (pair ? 2 : 1); ++k) {
                const char inlier = in[k] ? 1 : 0;
                changes += flags[i + k] != inlier;
                flags[i + k] = inlier;
            }
        }
        Tally& t = tally[static_cast<size_t>(block)];
        t.sums = bs.sums();
        t.squares = bs.squares[0] + bs.squares[1];
        t.changed = changes > 0;
    });
    double sum = 0.0;
    bool changed = false;
    PlaneSums sums;
    sums.origin = origin;
    for (const Tally& t : tally) {
        sum += t.squares;
        changed = changed || t.changed;
        sums.add(t.sums);
    }
    takePlaneSums(sums);
    inlierCount = static_cast<int>(planeSums.count);
    planeFlagsClassified = true;
    planeClassifiedWith = params;
    rms = inlierCount > 0 ? std::sqrt(sum / inlierCount) : 0.0;
    inlierRatio = pointCount > 0 ? static_cast<double>(inlierCount) / pointCount : 0.0;
    if (reportContext && report)
        report(reportContext, pointCount, inlierCount, pointCount > 0 ? inlierCount * 100.0 / pointCount : 0.0, rms);
    return changed;
}

void ModelFit::sumFlaggedPoints()
{
    const Vector3d origin = planeOrigin;
    std::vector<PlaneSums> partial(static_cast<size_t>(blockCount(pointCount, planeBlock)));
    const Vector3f* const pts = points.data();
    const char* const flags = inlierFlags.data();
    parallelBlocks(pointCount, planeBlock, [=, &partial](std::int64_t block, std::int64_t begin, std::int64_t end) {
        const Pair o[3] = { { origin.x, origin.x }, { origin.y, origin.y }, { origin.z, origin.z } };
        const Pair none = { 0.0, 0.0 };
        BlockSums bs;
        for (std::int64_t i = begin; i < end; i += 2) {
            const bool pair = i + 1 < end;
            const PairMask in = { flags[i] ? -1 : 0, pair && flags[i + 1] ? -1 : 0 };
            bs.add(PointPair(pts[i], pts[pair ? i + 1 : i]), o, none, in);
        }
        partial[static_cast<size_t>(block)] = bs.sums();
    });
    PlaneSums sums;
    sums.origin = origin;
    for (const PlaneSums& t : partial)
        sums.add(t);
    takePlaneSums(sums);
}

void ModelFit::takePlaneSums(const PlaneSums& sums)
{
    planeSums = sums;
    planeSumsCurrent = true;
    // The next pass keeps points near the plane these sums give, which runs
    // through their mean: sums taken from there hold no large terms to
    // cancel, however far the first point lay (a stray one kilometres away
    // would cost the inliers' covariance its last digits, and the plane its
    // accuracy).
    if (sums.count > 0) {
        const double n = static_cast<double>(sums.count);
        const Vector3d mean = sums.origin + Vector3d(sums.s[0] / n, sums.s[1] / n, sums.s[2] / n);
        if (std::isfinite(mean.x) && std::isfinite(mean.y) && std::isfinite(mean.z))
            planeOrigin = mean;
    }
}

int ModelFit::planeFromSums(const PlaneSums& sums, double* out) const
{
    // Fewer than two points, or points that all coincide or lie on one line
    // (within what single-precision coordinates tell apart), determine no
    // plane: the same test as the algebraic estimate's.
    if (sums.count < 2)
        return AlgebraicFit::NoSolution;
    const double n = static_cast<double>(sums.count);
    const Vector3d m(sums.s[0] / n, sums.s[1] / n, sums.s[2] / n);
    const double* q = sums.ss;
    const double cov[9] = { q[0] / n - m.x * m.x, q[1] / n - m.x * m.y, q[2] / n - m.x * m.z, //
        q[1] / n - m.x * m.y, q[3] / n - m.y * m.y, q[4] / n - m.y * m.z, //
        q[2] / n - m.x * m.z, q[4] / n - m.y * m.z, q[5] / n - m.z * m.z };
    Matrix vectors(3, 3, 0.0);
    Matrix values(3, 1, 0.0);
    PrincipalAxes axes;
    axes.eigenDecompose(3, cov, vectors, values);
    if (!vectors.data || !values.data)
        return AlgebraicFit::NoMemory;
    if (spreadIsDegenerate(values.data[0], values.data[1], sums.largest))
        return AlgebraicFit::NoSolution;
    // The direction of least spread is the last row.
    Vector3d normal(vectors.data[6], vectors.data[7], vectors.data[8]);
    const double len = length(normal);
    if (!(len > 0.0) || !std::isfinite(len))
        return AlgebraicFit::NoSolution;
    normal = normal / len;
    const Vector3d mean = sums.origin + m;
    double p[4] = { normal.x, normal.y, normal.z, -dot(normal, mean) };
    // The side of the plane is the algebraic estimate's: its eigenvector is
    // scaled by the modulus of its largest component, so its sign is what
    // the QZ steps leave, and the same steps on the same moments leave the
    // same. Where they find no plane, the largest parameter is positive.
    const double products[6] = { cov[0] + mean.x * mean.x, cov[1] + mean.x * mean.y, cov[2] + mean.x * mean.z,
        cov[4] + mean.y * mean.y, cov[5] + mean.y * mean.z, cov[8] + mean.z * mean.z };
    double taubin[4];
    const int side = AlgebraicFit(FitKindPlane).planeCoefficientsFromMoments(mean, products, taubin);
    if (side == AlgebraicFit::NoMemory)
        return side;
    double sign = 1.0;
    if (side == AlgebraicFit::Ok) {
        sign = taubin[0] * p[0] + taubin[1] * p[1] + taubin[2] * p[2] < 0.0 ? -1.0 : 1.0;
    } else {
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(p[k]) > std::fabs(p[largest]))
                largest = k;
        sign = p[largest] < 0.0 ? -1.0 : 1.0;
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = sign * p[k];
        if (!std::isfinite(out[k]))
            return AlgebraicFit::NoSolution;
    }
    return AlgebraicFit::Ok;
}

double ModelFit::planeSquaredResiduals(const PlaneSums& sums, const double* p) const
{
    // Taken about the points' mean: the spread along the normal and the
    // mean's own distance, each without the large terms of far coordinates.
    const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (sums.count == 0 || len == 0.0)
        return 0.0;
    const double n = static_cast<double>(sums.count);
    const Vector3d u(p[0] / len, p[1] / len, p[2] / len);
    const Vector3d m(sums.s[0] / n, sums.s[1] / n, sums.s[2] / n);
    const double* q = sums.ss;
    const double cxx = q[0] / n - m.x * m.x, cxy = q[1] / n - m.x * m.y, cxz = q[2] / n - m.x * m.z;
    const double cyy = q[3] / n - m.y * m.y, cyz = q[4] / n - m.y * m.z, czz = q[5] / n - m.z * m.z;
    const double spread = u.x * u.x * cxx + u.y * u.y * cyy + u.z * u.z * czz
        + 2.0 * (u.x * u.y * cxy + u.x * u.z * cxz + u.y * u.z * cyz);
    const double mean = dot(u, sums.origin + m) + p[3] / len;
    return n * (std::max(spread, 0.0) + mean * mean);
}

void ModelFit::refinePlaneStep(bool& improved)
{
    improved = false;
    if (!planeSumsCurrent)
        sumFlaggedPoints();
    double p[4];
    // No plane from the inliers is no step, as a singular least-squares
    // system is.
    if (planeFromSums(planeSums, p) != AlgebraicFit::Ok)
        return;
    // A least-squares step never turns the plane over.
    if (p[0] * params[0] + p[1] * params[1] + p[2] * params[2] < 0.0)
        for (double& x : p)
            x = -x;
    const double before = planeSquaredResiduals(planeSums, params.data());
    const double after = planeSquaredResiduals(planeSums, p);
    if (!(before - after > negligibleGain * before))
        return;
    std::copy(p, p + 4, params.begin());
    improved = true;
}
