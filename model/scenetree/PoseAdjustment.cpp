#include "model/scenetree/PoseAdjustment.h"

#include "math/MatFunctions.h"

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>

namespace {

Vector3d turn(const std::array<double, 9>& r, const Vector3d& p)
{
    return Vector3d(r[0] * p.x + r[1] * p.y + r[2] * p.z, r[3] * p.x + r[4] * p.y + r[5] * p.z,
        r[6] * p.x + r[7] * p.y + r[8] * p.z);
}

// Where the viewpoints put every target: the survey position of a surveyed
// one, the mean of its observations otherwise; count is how many
// observations a target has.
struct Placement {
    std::vector<Vector3d> position;
    std::vector<int> count;
};

Placement place(const PoseAdjustment& a)
{
    Placement out;
    out.position.assign(a.targets.size(), Vector3d(0, 0, 0));
    out.count.assign(a.targets.size(), 0);
    for (const PoseAdjustment::Viewpoint& v : a.viewpoints)
        for (const PoseAdjustment::Observation& o : v.seen) {
            out.position[size_t(o.target)] += turn(v.rotation, o.local) + v.translation;
            ++out.count[size_t(o.target)];
        }
    for (size_t j = 0; j < a.targets.size(); ++j)
        if (a.targets[j].surveyed)
            out.position[j] = a.targets[j].position;
        else if (out.count[j])
            out.position[j] = out.position[j] / double(out.count[j]);
    return out;
}

// The sum of squared residuals and how many there are.
double sumOfSquares(const PoseAdjustment& a, const Placement& placed, int* count = nullptr)
{
    double sum = 0.0;
    int n = 0;
    for (const PoseAdjustment::Viewpoint& v : a.viewpoints)
        for (const PoseAdjustment::Observation& o : v.seen) {
            const size_t j = size_t(o.target);
            if (!a.targets[j].surveyed && placed.count[j] < 2)
                continue;
            const Vector3d r = turn(v.rotation, o.local) + v.translation - placed.position[j];
            sum += dot(r, r);
            ++n;
        }
    if (count)
        *count = n;
    return sum;
}

// The 3 x 6 Jacobian of a residual R p + t - X by a small turn w (applied as
// exp(w) R) and a shift of t: [-[R p]x  I], row-major.
void residualJacobian(const Vector3d& turned, double* j)
{
    const double m[18]
        = { 0, turned.z, -turned.y, 1, 0, 0, -turned.z, 0, turned.x, 0, 1, 0, turned.y, -turned.x, 0, 0, 0, 1 };
    std::copy(m, m + 18, j);
}

// The reduced normal matrix S (6 x 6 blocks, one block row and column per
// free pose) is as sparse as the site: two poses meet only where their
// viewpoints see a free target in common. Its lower triangle is kept in an
// Eigen column-major matrix whose pattern is fixed for the whole
// adjustment, so the ordering and symbolic factorisation are made once and
// each step only refills the values.
class ReducedSystem {
public:
    ReducedSystem(int freeCount, const std::vector<std::vector<int>>& meetings)
        : blocks(size_t(freeCount))
    {
        // meetings[j]: the free columns that see free target j.
        for (const std::vector<int>& columns : meetings)
            for (int a : columns)
                for (int b : columns)
                    if (a >= b)
                        blocks[size_t(b)].push_back(a);
        std::vector<Eigen::Triplet<double>> pattern;
        for (int b = 0; b < freeCount; ++b) {
            std::vector<int>& rows = blocks[size_t(b)];
            rows.push_back(b);
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            for (int a : rows)
                for (int q = 0; q < 6; ++q)
                    for (int r = 0; r < 6; ++r)
                        pattern.emplace_back(6 * a + r, 6 * b + q, 0.0);
        }
        const int n = 6 * freeCount;
        matrix.resize(n, n);
        matrix.setFromTriplets(pattern.begin(), pattern.end());
        matrix.makeCompressed();
        values.assign(size_t(matrix.nonZeros()), 0.0);
        diagonal.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            diagonal[size_t(i)] = position(i / 6, i / 6, i % 6, i % 6);
        solver.analyzePattern(matrix);
    }

    void clear() { std::fill(values.begin(), values.end(), 0.0); }

    // Adds the 6 x 6 row-major block m at block row a, block column b, a >= b.
    void add(int a, int b, const double* m)
    {
        const std::vector<int>& rows = blocks[size_t(b)];
        const long rank = std::lower_bound(rows.begin(), rows.end(), a) - rows.begin();
        for (int q = 0; q < 6; ++q) {
            double* column = &values[size_t(matrix.outerIndexPtr()[6 * b + q] + 6 * rank)];
            for (int r = 0; r < 6; ++r)
                column[r] += m[6 * r + q];
        }
    }

    // Solves (S + damping diag(S)) x = rhs; false when the damped matrix
    // cannot be factorised.
    bool solve(double damping, const Eigen::VectorXd& rhs, Eigen::VectorXd& x)
    {
        std::copy(values.begin(), values.end(), matrix.valuePtr());
        for (size_t i = 0; i < diagonal.size(); ++i)
            matrix.valuePtr()[diagonal[i]] += damping * values[size_t(diagonal[i])];
        solver.factorize(matrix);
        if (solver.info() != Eigen::Success)
            return false;
        x = solver.solve(rhs);
        return solver.info() == Eigen::Success && x.allFinite();
    }

private:
    long position(int a, int b, int r, int q) const
    {
        const std::vector<int>& rows = blocks[size_t(b)];
        const long rank = std::lower_bound(rows.begin(), rows.end(), a) - rows.begin();
        return matrix.outerIndexPtr()[6 * b + q] + 6 * rank + r;
    }

    std::vector<std::vector<int>> blocks; // per block column, its block rows
    Eigen::SparseMatrix<double> matrix;
    std::vector<double> values; // the undamped lower triangle, in matrix's order
    std::vector<long> diagonal; // where each diagonal element lies in values
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> solver;
};

} // namespace

Vector3d rotationVectorOf(const double* m)
{
    // sin(angle) times the axis is the skew part; cos(angle) comes from the
    // trace. Near a half turn the skew part vanishes and the axis is read
    // from the symmetric part instead.
    const Vector3d skew((m[7] - m[5]) / 2.0, (m[2] - m[6]) / 2.0, (m[3] - m[1]) / 2.0);
    const double s = length(skew);
    const double c = std::clamp((m[0] + m[4] + m[8] - 1.0) / 2.0, -1.0, 1.0);
    const double angle = std::atan2(s, c);
    if (c > -0.9)
        return s < 1e-300 ? Vector3d(0, 0, 0) : skew * (angle / s);
    // R + R^T = 2 cos I + 2 (1 - cos) a a^T: the largest diagonal element
    // gives the best conditioned component of the axis.
    const double d[3] = { m[0], m[4], m[8] };
    const int k = int(std::max_element(d, d + 3) - d);
    double axis[3];
    axis[k] = std::sqrt(std::max(0.0, (d[k] - c) / (1.0 - c)));
    for (int i = 0; i < 3; ++i)
        if (i != k)
            axis[i] = (m[3 * i + k] + m[3 * k + i]) / (2.0 * (1.0 - c) * axis[k]);
    Vector3d a(axis[0], axis[1], axis[2]);
    if (dot(a, skew) < 0.0)
        a = -a;
    return unit(a) * angle;
}

double PoseAdjustment::rms() const
{
    int n = 0;
    const double sum = sumOfSquares(*this, place(*this), &n);
    return n ? std::sqrt(sum / n) : 0.0;
}

bool PoseAdjustment::adjust(int maxIterations, int* iterations)
{
    if (iterations)
        *iterations = 0;
    // A pose is adjusted only when something places one of its targets: a
    // survey position or another viewpoint's observation.
    Placement placed = place(*this);
    std::vector<int> column(viewpoints.size(), -1);
    int freeCount = 0;
    for (size_t s = 0; s < viewpoints.size(); ++s) {
        if (viewpoints[s].fixed)
            continue;
        for (const Observation& o : viewpoints[s].seen)
            if (targets[size_t(o.target)].surveyed || placed.count[size_t(o.target)] > 1) {
                column[s] = freeCount++;
                break;
            }
    }
    if (!freeCount)
        return false;

    // Which free poses meet at which free target.
    std::vector<std::vector<int>> meetings(targets.size());
    for (size_t s = 0; s < viewpoints.size(); ++s)
        if (column[s] >= 0)
            for (const Observation& o : viewpoints[s].seen)
                if (!targets[size_t(o.target)].surveyed && placed.count[size_t(o.target)] > 1)
                    meetings[size_t(o.target)].push_back(column[s]);
    ReducedSystem system(freeCount, meetings);

    const int n = 6 * freeCount;
    Eigen::VectorXd gradient(n);
    Eigen::VectorXd step(n);
    // The coupling of each free pose with each free target it sees: -J^T
    // summed over its observations of the target, 6 x 3 row-major.
    std::vector<std::vector<std::array<double, 18>>> coupling(targets.size());
    double cost = sumOfSquares(*this, placed);
    // How far the site reaches from its frame's origin: a step counts as
    // settled when it moves nothing by more than a relative share of that.
    double reach = 1.0;
    for (const Viewpoint& v : viewpoints)
        reach = std::max(reach, length(v.translation));
    for (const TargetPoint& t : targets)
        if (t.surveyed)
            reach = std::max(reach, length(t.position));
    const double settledMove = RelativeTolerance * reach;
    // Levenberg-Marquardt damping, relative to the diagonal: none while the
    // Gauss-Newton steps succeed, as they do from poses that the passes
    // have placed. A long corridor held at its ends bends about directions
    // so weakly held that any damping left would stall the steps along them.
    double damping = 0.0;
    int taken = 0;
    std::vector<std::array<double, 9>> rotationBefore(viewpoints.size());
    std::vector<Vector3d> translationBefore(viewpoints.size());

    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        if (stop && stop())
            break;
        // Pose blocks J^T J and gradient J^T r, and the couplings.
        system.clear();
        gradient.setZero();
        for (std::vector<int>& m : meetings)
            m.clear();
        for (size_t s = 0; s < viewpoints.size(); ++s) {
            const int c = column[s];
            if (c < 0)
                continue;
            const Viewpoint& v = viewpoints[s];
            double block[36] = {};
            for (const Observation& o : v.seen) {
                const size_t j = size_t(o.target);
                const bool surveyed = targets[j].surveyed;
                if (!surveyed && placed.count[j] < 2)
                    continue;
                const Vector3d turned = turn(v.rotation, o.local);
                const Vector3d r = turned + v.translation - placed.position[j];
                const double res[3] = { r.x, r.y, r.z };
                double jac[18];
                residualJacobian(turned, jac);
                for (int a = 0; a < 6; ++a) {
                    for (int b = 0; b < 6; ++b)
                        block[6 * a + b] += jac[a] * jac[b] + jac[6 + a] * jac[6 + b] + jac[12 + a] * jac[12 + b];
                    gradient[6 * c + a] += jac[a] * res[0] + jac[6 + a] * res[1] + jac[12 + a] * res[2];
                }
                if (!surveyed) {
                    std::vector<int>& seenBy = meetings[j];
                    std::vector<std::array<double, 18>>& blocks = coupling[j];
                    if (seenBy.empty() || seenBy.back() != c) {
                        seenBy.push_back(c);
                        blocks.resize(seenBy.size());
                        blocks.back().fill(0.0);
                    }
                    std::array<double, 18>& into = blocks[seenBy.size() - 1];
                    for (int a = 0; a < 6; ++a)
                        for (int k = 0; k < 3; ++k)
                            into[size_t(3 * a + k)] -= jac[6 * k + a];
                }
            }
            system.add(c, c, block);
        }
        // The targets drop out: S = H - sum C D^-1 C^T with D = count I.
        // (The gradient of a target at its mean is zero, so b = g.)
        for (size_t j = 0; j < targets.size(); ++j) {
            const std::vector<int>& seenBy = meetings[j];
            if (seenBy.empty())
                continue;
            const double inverse = 1.0 / double(placed.count[j]);
            for (size_t x = 0; x < seenBy.size(); ++x)
                for (size_t y = 0; y < seenBy.size(); ++y) {
                    if (seenBy[x] < seenBy[y])
                        continue;
                    const std::array<double, 18>& a = coupling[j][x];
                    const std::array<double, 18>& b = coupling[j][y];
                    double block[36];
                    for (int r = 0; r < 6; ++r)
                        for (int q = 0; q < 6; ++q)
                            block[6 * r + q] = -inverse
                                * (a[size_t(3 * r)] * b[size_t(3 * q)] + a[size_t(3 * r + 1)] * b[size_t(3 * q + 1)]
                                    + a[size_t(3 * r + 2)] * b[size_t(3 * q + 2)]);
                    system.add(seenBy[x], seenBy[y], block);
                }
        }

        // Damped steps until one lowers the cost.
        bool lowered = false;
        double largest = 0.0;
        for (size_t s = 0; s < viewpoints.size(); ++s) {
            rotationBefore[s] = viewpoints[s].rotation;
            translationBefore[s] = viewpoints[s].translation;
        }
        for (int attempt = 0; attempt < 12 && !lowered; ++attempt) {
            if (!system.solve(damping, -gradient, step)) {
                damping = std::max(10.0 * damping, 1e-12);
                continue;
            }
            largest = 0.0;
            for (size_t s = 0; s < viewpoints.size(); ++s) {
                const int c = column[s];
                if (c < 0)
                    continue;
                const Vector3d w(step[6 * c], step[6 * c + 1], step[6 * c + 2]);
                const Vector3d dt(step[6 * c + 3], step[6 * c + 4], step[6 * c + 5]);
                double small[9];
                expToMat3(w, small);
                const std::array<double, 9>& was = rotationBefore[s];
                std::array<double, 9> turned;
                for (int r = 0; r < 3; ++r)
                    for (int q = 0; q < 3; ++q)
                        turned[size_t(3 * r + q)] = small[3 * r] * was[size_t(q)] + small[3 * r + 1] * was[size_t(3 + q)]
                            + small[3 * r + 2] * was[size_t(6 + q)];
                viewpoints[s].rotation = turned;
                viewpoints[s].translation = translationBefore[s] + dt;
                // A turn counts by how far it carries a target 100 m out.
                largest = std::max(largest, std::max(length(w) * 100.0, length(dt)));
            }
            const Placement tried = place(*this);
            const double triedCost = sumOfSquares(*this, tried);
            // Only a step that lowers the cost is taken: one that leaves it
            // as it was has changed nothing worth keeping.
            if (triedCost < cost) {
                lowered = true;
                cost = triedCost;
                placed = tried;
                damping = damping < 1e-12 ? 0.0 : damping / 10.0;
            } else {
                for (size_t s = 0; s < viewpoints.size(); ++s) {
                    viewpoints[s].rotation = rotationBefore[s];
                    viewpoints[s].translation = translationBefore[s];
                }
                damping = std::max(10.0 * damping, 1e-12);
            }
        }
        if (!lowered)
            break;
        // A step that moves nothing by more than a relative share of the
        // site's reach finds the poses settled: it is not taken.
        if (largest <= settledMove) {
            for (size_t s = 0; s < viewpoints.size(); ++s) {
                viewpoints[s].rotation = rotationBefore[s];
                viewpoints[s].translation = translationBefore[s];
            }
            break;
        }
        ++taken;
        if (iterations)
            *iterations = taken;
    }
    return taken > 0;
}
