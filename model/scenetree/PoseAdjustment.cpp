#include "model/scenetree/PoseAdjustment.h"

#include "math/MatFunctions.h"
#include "math/PrincipalAxes.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>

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

// The eigenpairs of a small symmetric k x k matrix a (row-major), by the
// math library's Jacobi decomposition: values in increasing order, vectors
// k x k row-major with one eigenvector per column in the same order. The
// matrices here are stiffnesses, never negative but for rounding, so the
// order of the decomposition (by decreasing size) is simply reversed.
void symmetricEigen(int k, const std::vector<double>& a, std::vector<double>& values, std::vector<double>& vectors)
{
    PrincipalAxes axes;
    std::vector<double> rows(size_t(k * k));
    axes.eigenN(k, a.data(), rows.data());
    values.assign(size_t(k), 0.0);
    vectors.assign(size_t(k * k), 0.0);
    for (int i = 0; i < k; ++i) {
        const int from = k - 1 - i;
        values[size_t(i)] = axes.eigenvalues[from];
        for (int r = 0; r < k; ++r)
            vectors[size_t(k * r + i)] = rows[size_t(k * from + r)];
    }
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

    // The diagonal block of column c: what holds that pose with every other
    // pose held.
    Eigen::Matrix<double, 6, 6> diagonalBlock(int c) const
    {
        Eigen::Matrix<double, 6, 6> block;
        for (int r = 0; r < 6; ++r)
            for (int q = 0; q < 6; ++q)
                block(r, q) = values[size_t(position(c, c, r, q))];
        return block;
    }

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

    // The lowest eigenpairs of D S D (D the diagonal of scale), at most
    // count of them, by subspace iteration on the factorised matrix: the
    // directions that S holds most weakly, with how much it holds them.
    // Empty when the matrix cannot be factorised.
    std::vector<std::pair<double, Eigen::VectorXd>> weakestDirections(const Eigen::VectorXd& scale, int count) const
    {
        Eigen::SparseMatrix<double> scaled = matrix;
        std::copy(values.begin(), values.end(), scaled.valuePtr());
        for (int c = 0; c < scaled.outerSize(); ++c)
            for (Eigen::SparseMatrix<double>::InnerIterator it(scaled, c); it; ++it)
                it.valueRef() *= scale[it.row()] * scale[c];
        // A small shift keeps a singular matrix factorisable; well below the
        // stiffness that counts as held, it leaves the order of the
        // directions as it is.
        Eigen::SparseMatrix<double> shifted = scaled;
        for (int i = 0; i < shifted.outerSize(); ++i)
            shifted.coeffRef(i, i) += 1e-3 * PoseAdjustment::UndeterminedStiffness;
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> factor(shifted);
        std::vector<std::pair<double, Eigen::VectorXd>> out;
        if (factor.info() != Eigen::Success)
            return out;
        const int n = int(scaled.rows());
        const int k = std::min({ n, count, MaxDirections });
        // A fixed seed: the same poses give the same answer.
        std::mt19937 random(1);
        std::normal_distribution<double> normal(0.0, 1.0);
        Eigen::MatrixXd x(n, k);
        for (int c = 0; c < k; ++c)
            for (int r = 0; r < n; ++r)
                x(r, c) = normal(random);
        orthonormalise(x);
        // Each pass shrinks what the subspace holds of the stiffer
        // directions by the ratio of the stiffnesses.
        for (int pass = 0; pass < 8; ++pass) {
            x = factor.solve(x);
            if (factor.info() != Eigen::Success || !x.allFinite())
                return out;
            orthonormalise(x);
        }
        const Eigen::MatrixXd sx = scaled.selfadjointView<Eigen::Lower>() * x;
        std::vector<double> projected(size_t(k * k));
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < k; ++c)
                projected[size_t(k * r + c)] = x.col(r).dot(sx.col(c));
        std::vector<double> values;
        std::vector<double> vectors;
        symmetricEigen(k, projected, values, vectors);
        for (int i = 0; i < k; ++i) {
            Eigen::VectorXd direction = Eigen::VectorXd::Zero(n);
            for (int c = 0; c < k; ++c)
                direction += vectors[size_t(k * c + i)] * x.col(c);
            out.emplace_back(values[size_t(i)], direction);
        }
        return out;
    }

    static constexpr int MaxDirections = 12;

private:
    // Makes the columns orthonormal (Gram-Schmidt, twice over for the
    // rounding).
    static void orthonormalise(Eigen::MatrixXd& x)
    {
        for (int c = 0; c < x.cols(); ++c)
            for (int twice = 0; twice < 2; ++twice) {
                for (int e = 0; e < c; ++e)
                    x.col(c) -= x.col(e).dot(x.col(c)) * x.col(e);
                x.col(c) /= std::max(x.col(c).norm(), 1e-300);
            }
    }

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

using Coupling = std::vector<std::vector<std::array<double, 18>>>;

bool stays(const PoseAdjustment::Viewpoint& v) { return v.fixed || v.held != PoseAdjustment::Held::No; }

// Whether an observation of target j counts: the survey or a second
// observation places it.
bool placesTarget(const PoseAdjustment& a, const Placement& placed, size_t j)
{
    return a.targets[j].surveyed || placed.count[j] > 1;
}

// The column of each free pose in the reduced system, -1 for the others:
// a pose is adjusted only when something places one of its targets (a
// survey position or another viewpoint's observation); one that nothing
// places is held. Answers the number of columns.
int freeColumns(PoseAdjustment& a, const Placement& placed, std::vector<int>& column)
{
    column.assign(a.viewpoints.size(), -1);
    int count = 0;
    for (size_t s = 0; s < a.viewpoints.size(); ++s) {
        PoseAdjustment::Viewpoint& v = a.viewpoints[s];
        if (stays(v))
            continue;
        for (const PoseAdjustment::Observation& o : v.seen)
            if (placesTarget(a, placed, size_t(o.target))) {
                column[s] = count++;
                break;
            }
        if (column[s] < 0)
            v.held = PoseAdjustment::Held::Unplaced;
    }
    return count;
}

// Holds the free poses of every group of viewpoints, linked by the
// targets they share, that reaches neither a surveyed target nor a pose
// that stays: the whole group can move as one. Answers whether it held
// any.
bool holdIslands(PoseAdjustment& a, const std::vector<int>& column)
{
    std::vector<size_t> root(a.viewpoints.size());
    std::iota(root.begin(), root.end(), size_t(0));
    auto find = [&root](size_t s) {
        while (root[s] != s)
            s = root[s] = root[root[s]];
        return s;
    };
    std::vector<long> firstSeenBy(a.targets.size(), -1);
    std::vector<bool> anchored(a.viewpoints.size(), false);
    for (size_t s = 0; s < a.viewpoints.size(); ++s) {
        const PoseAdjustment::Viewpoint& v = a.viewpoints[s];
        if (stays(v))
            anchored[s] = true;
        for (const PoseAdjustment::Observation& o : v.seen) {
            const size_t j = size_t(o.target);
            if (a.targets[j].surveyed) {
                anchored[s] = true;
                continue;
            }
            if (firstSeenBy[j] < 0)
                firstSeenBy[j] = long(s);
            else
                root[find(s)] = find(size_t(firstSeenBy[j]));
        }
    }
    std::vector<bool> groupAnchored(a.viewpoints.size(), false);
    for (size_t s = 0; s < a.viewpoints.size(); ++s)
        if (anchored[s])
            groupAnchored[find(s)] = true;
    bool held = false;
    for (size_t s = 0; s < a.viewpoints.size(); ++s)
        if (column[s] >= 0 && !groupAnchored[find(s)]) {
            a.viewpoints[s].held = PoseAdjustment::Held::Island;
            held = true;
        }
    return held;
}

// Which free poses meet at which target that no survey fixes.
std::vector<std::vector<int>> meetingsOf(
    const PoseAdjustment& a, const Placement& placed, const std::vector<int>& column)
{
    std::vector<std::vector<int>> meetings(a.targets.size());
    for (size_t s = 0; s < a.viewpoints.size(); ++s)
        if (column[s] >= 0)
            for (const PoseAdjustment::Observation& o : a.viewpoints[s].seen)
                if (!a.targets[size_t(o.target)].surveyed && placed.count[size_t(o.target)] > 1)
                    meetings[size_t(o.target)].push_back(column[s]);
    return meetings;
}

// The normal equations reduced to the free poses at the poses as they
// stand: the pose blocks J^T J and the gradient J^T r, less what the
// targets that no survey fixes couple between the poses.
void assemble(const PoseAdjustment& a, const std::vector<int>& column, const Placement& placed, ReducedSystem& system,
    Eigen::VectorXd& gradient, std::vector<std::vector<int>>& meetings, Coupling& coupling)
{
    system.clear();
    gradient.setZero();
    for (std::vector<int>& m : meetings)
        m.clear();
    // The coupling of each free pose with each free target it sees: -J^T
    // summed over its observations of the target, 6 x 3 row-major.
    coupling.resize(a.targets.size());
    for (size_t s = 0; s < a.viewpoints.size(); ++s) {
        const int c = column[s];
        if (c < 0)
            continue;
        const PoseAdjustment::Viewpoint& v = a.viewpoints[s];
        double block[36] = {};
        for (const PoseAdjustment::Observation& o : v.seen) {
            const size_t j = size_t(o.target);
            const bool surveyed = a.targets[j].surveyed;
            if (!surveyed && placed.count[j] < 2)
                continue;
            const Vector3d turned = turn(v.rotation, o.local);
            const Vector3d r = turned + v.translation - placed.position[j];
            const double res[3] = { r.x, r.y, r.z };
            double jac[18];
            residualJacobian(turned, jac);
            for (int p = 0; p < 6; ++p) {
                for (int q = 0; q < 6; ++q)
                    block[6 * p + q] += jac[p] * jac[q] + jac[6 + p] * jac[6 + q] + jac[12 + p] * jac[12 + q];
                gradient[6 * c + p] += jac[p] * res[0] + jac[6 + p] * res[1] + jac[12 + p] * res[2];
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
                for (int p = 0; p < 6; ++p)
                    for (int k = 0; k < 3; ++k)
                        into[size_t(3 * p + k)] -= jac[6 * k + p];
            }
        }
        system.add(c, c, block);
    }
    // The targets drop out: S = H - sum C D^-1 C^T with D = count I.
    // (The gradient of a target at its mean is zero, so b = g.)
    for (size_t j = 0; j < a.targets.size(); ++j) {
        const std::vector<int>& seenBy = meetings[j];
        if (seenBy.empty())
            continue;
        const double inverse = 1.0 / double(placed.count[j]);
        for (size_t x = 0; x < seenBy.size(); ++x)
            for (size_t y = 0; y < seenBy.size(); ++y) {
                if (seenBy[x] < seenBy[y])
                    continue;
                const std::array<double, 18>& p = coupling[j][x];
                const std::array<double, 18>& q = coupling[j][y];
                double block[36];
                for (int r = 0; r < 6; ++r)
                    for (int k = 0; k < 6; ++k)
                        block[6 * r + k] = -inverse
                            * (p[size_t(3 * r)] * q[size_t(3 * k)] + p[size_t(3 * r + 1)] * q[size_t(3 * k + 1)]
                                + p[size_t(3 * r + 2)] * q[size_t(3 * k + 2)]);
                system.add(seenBy[x], seenBy[y], block);
            }
    }
}

// The directions along which the poses are held: per column, each a
// functional f of the column's six parameters (turn, then shift) scaled by
// the square root of its stiffness, so that f f^T added to the column's
// block holds any step x to f.x = 0.
using HeldDirections = std::vector<std::vector<std::array<double, 6>>>;

void addHeldDirections(ReducedSystem& system, const HeldDirections& held)
{
    for (size_t c = 0; c < held.size(); ++c)
        for (const std::array<double, 6>& f : held[c]) {
            double block[36];
            for (int r = 0; r < 6; ++r)
                for (int q = 0; q < 6; ++q)
                    block[6 * r + q] = f[size_t(r)] * f[size_t(q)];
            system.add(int(c), int(c), block);
        }
}

// Holds every direction of the free poses that the reduced system barely
// holds, in each pose that it moves: the pose keeps what it came with along
// that direction and is adjusted along the others. First each pose with the
// others held (targets on a line, one or two targets); then directions that
// move a few poses together (a pair hanging on one target each). A
// direction that bends a long chain of poses a little each is weak but
// determined: the survey at its ends holds it. Answers whether it held any;
// a direction held may leave another to be found, so the caller asks again.
bool holdUndetermined(PoseAdjustment& a, const Placement& placed, const std::vector<int>& column, int freeCount,
    const ReducedSystem& system, HeldDirections& held)
{
    // A turn of a pose counts by how far it carries the targets that place
    // it: the root mean square of their distances from the viewpoint.
    Eigen::VectorXd scale = Eigen::VectorXd::Ones(6 * freeCount);
    std::vector<size_t> viewpointOf(static_cast<size_t>(freeCount), 0);
    for (size_t s = 0; s < a.viewpoints.size(); ++s) {
        const int c = column[s];
        if (c < 0)
            continue;
        viewpointOf[size_t(c)] = s;
        double sum = 0.0;
        int n = 0;
        for (const PoseAdjustment::Observation& o : a.viewpoints[s].seen)
            if (placesTarget(a, placed, size_t(o.target))) {
                sum += dot(o.local, o.local);
                ++n;
            }
        const double reach = std::max(std::sqrt(sum / std::max(n, 1)), 1e-6);
        for (int r = 0; r < 3; ++r)
            scale[6 * c + r] = 1.0 / reach;
    }
    // Holds the part in column c of a direction given in scaled terms.
    auto hold = [&](int c, const Eigen::Matrix<double, 6, 1>& direction) {
        // The step x of the column moves along the direction by f.x, f the
        // direction back in radians and metres; f f^T, a million times as
        // stiff as the pose's block, holds it there.
        std::array<double, 6> f;
        double norm = 0.0;
        for (int r = 0; r < 6; ++r) {
            f[size_t(r)] = direction[r] / scale[6 * c + r];
            norm += f[size_t(r)] * f[size_t(r)];
        }
        const double stiff = std::sqrt(1e6 * std::max(system.diagonalBlock(c).trace(), 1e-12) / norm);
        for (double& v : f)
            v *= stiff;
        held[size_t(c)].push_back(f);
        a.viewpoints[viewpointOf[size_t(c)]].held = PoseAdjustment::Held::Undetermined;
    };

    bool found = false;
    for (int c = 0; c < freeCount; ++c) {
        const Eigen::Matrix<double, 6, 6> block = system.diagonalBlock(c);
        std::vector<double> scaled(36);
        for (int r = 0; r < 6; ++r)
            for (int q = 0; q < 6; ++q)
                scaled[size_t(6 * r + q)] = scale[6 * c + r] * block(r, q) * scale[6 * c + q];
        std::vector<double> values;
        std::vector<double> vectors;
        symmetricEigen(6, scaled, values, vectors);
        for (int i = 0; i < 6; ++i)
            if (values[size_t(i)] < PoseAdjustment::UndeterminedStiffness) {
                Eigen::Matrix<double, 6, 1> direction;
                for (int r = 0; r < 6; ++r)
                    direction[r] = vectors[size_t(6 * r + i)];
                hold(c, direction);
                found = true;
            }
    }
    if (found)
        return true;

    for (const auto& [stiffness, direction] : system.weakestDirections(scale, ReducedSystem::MaxDirections)) {
        double largest = 0.0;
        for (int c = 0; c < freeCount; ++c)
            largest = std::max(largest, direction.segment(6 * c, 6).squaredNorm());
        // Stiffness per square metre that the pose it moves most is moved.
        if (largest < 0.2 || stiffness >= PoseAdjustment::UndeterminedStiffness * largest)
            continue;
        for (int c = 0; c < freeCount; ++c) {
            // What the noise couples into the neighbours of the poses is no
            // part of the direction.
            const Eigen::Matrix<double, 6, 1> part = direction.segment<6>(6 * c);
            if (part.squaredNorm() >= 0.05 * largest) {
                hold(c, part);
                found = true;
            }
        }
    }
    return found;
}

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
    for (Viewpoint& v : viewpoints)
        v.held = Held::No;
    // The poses that nothing places, and the groups tied to nothing, are
    // held whole, round by round: a pose held counts as fixed for the
    // others. Then the directions that the observations leave free are
    // held in the poses they move.
    const Placement start = place(*this);
    std::vector<int> column;
    int freeCount = 0;
    std::vector<std::vector<int>> meetings;
    std::unique_ptr<ReducedSystem> system;
    Eigen::VectorXd gradient;
    Coupling coupling;
    HeldDirections heldDirections;
    for (;;) {
        freeCount = freeColumns(*this, start, column);
        if (!freeCount)
            return false;
        if (!holdIslands(*this, column))
            break;
    }
    const std::vector<std::vector<int>> pattern = meetingsOf(*this, start, column);
    meetings = pattern;
    system = std::make_unique<ReducedSystem>(freeCount, pattern);
    gradient = Eigen::VectorXd::Zero(6 * freeCount);
    heldDirections.assign(size_t(freeCount), {});
    // Each round holds at least one more of the 6 directions of a pose.
    for (int round = 0; round <= 6 * freeCount; ++round) {
        assemble(*this, column, start, *system, gradient, meetings, coupling);
        addHeldDirections(*system, heldDirections);
        if (!holdUndetermined(*this, start, column, freeCount, *system, heldDirections))
            break;
    }
    Placement placed = start;

    const int n = 6 * freeCount;
    Eigen::VectorXd step(n);
    double cost = sumOfSquares(*this, placed);
    // How far the site reaches about its middle: a step counts as settled
    // when it moves nothing by more than a relative share of that. Where the
    // site lies does not count: in a survey's frame it lies thousands of
    // kilometres from the origin, and a share of that distance would pass
    // over corrections of millimetres that the same site near the origin
    // is given.
    Vector3d middle(0, 0, 0);
    int spots = 0;
    for (const Viewpoint& v : viewpoints) {
        middle += v.translation;
        ++spots;
    }
    for (const TargetPoint& t : targets)
        if (t.surveyed) {
            middle += t.position;
            ++spots;
        }
    if (spots > 0)
        middle = middle / double(spots);
    double reach = 1.0;
    for (const Viewpoint& v : viewpoints)
        reach = std::max(reach, length(v.translation - middle));
    for (const TargetPoint& t : targets)
        if (t.surveyed)
            reach = std::max(reach, length(t.position - middle));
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
        assemble(*this, column, placed, *system, gradient, meetings, coupling);
        addHeldDirections(*system, heldDirections);

        // Damped steps until one lowers the cost.
        bool lowered = false;
        double largest = 0.0;
        for (size_t s = 0; s < viewpoints.size(); ++s) {
            rotationBefore[s] = viewpoints[s].rotation;
            translationBefore[s] = viewpoints[s].translation;
        }
        for (int attempt = 0; attempt < 12 && !lowered; ++attempt) {
            if (!system->solve(damping, -gradient, step)) {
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
        // site's reach about its middle finds the poses settled: it is not
        // taken.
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
