#include "model/scenetree/PoseAdjustment.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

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
    const int n = 6 * freeCount;
    const size_t size = static_cast<size_t>(n);
    std::vector<double> normal(size * size);
    std::vector<double> gradient(size);
    std::vector<double> system(size * size);
    std::vector<double> step(size);
    std::vector<int> pivots(size);
    double cost = sumOfSquares(*this, placed);
    double damping = 1e-6;

    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        // Pose blocks J^T J and gradient J^T r; for a free target, the
        // coupling -J^T of each free viewpoint that sees it, summed.
        std::fill(normal.begin(), normal.end(), 0.0);
        std::fill(gradient.begin(), gradient.end(), 0.0);
        std::map<int, std::map<int, std::array<double, 18>>> coupling; // target, column
        for (size_t s = 0; s < viewpoints.size(); ++s) {
            const int c = column[s];
            if (c < 0)
                continue;
            const Viewpoint& v = viewpoints[s];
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
                    double* row = &normal[size_t(6 * c + a) * size_t(n) + size_t(6 * c)];
                    for (int b = 0; b < 6; ++b)
                        row[b] += jac[a] * jac[b] + jac[6 + a] * jac[6 + b] + jac[12 + a] * jac[12 + b];
                    gradient[size_t(6 * c + a)] += jac[a] * res[0] + jac[6 + a] * res[1] + jac[12 + a] * res[2];
                }
                if (!surveyed) {
                    std::array<double, 18>& block = coupling[o.target][c];
                    for (int a = 0; a < 6; ++a)
                        for (int k = 0; k < 3; ++k)
                            block[size_t(3 * a + k)] -= jac[6 * k + a];
                }
            }
        }
        // The targets drop out: S = H - sum C D^-1 C^T with D = count I.
        // (The gradient of a target at its mean is zero, so b = g.)
        for (const auto& target : coupling) {
            const double inverse = 1.0 / double(placed.count[size_t(target.first)]);
            for (const auto& a : target.second)
                for (const auto& b : target.second)
                    for (int r = 0; r < 6; ++r) {
                        double* row = &normal[size_t(6 * a.first + r) * size_t(n) + size_t(6 * b.first)];
                        for (int q = 0; q < 6; ++q)
                            row[q] -= inverse
                                * (a.second[size_t(3 * r)] * b.second[size_t(3 * q)]
                                    + a.second[size_t(3 * r + 1)] * b.second[size_t(3 * q + 1)]
                                    + a.second[size_t(3 * r + 2)] * b.second[size_t(3 * q + 2)]);
                    }
        }

        // Damped steps until one lowers the cost.
        bool lowered = false;
        double largest = 0.0;
        const std::vector<Viewpoint> before = viewpoints;
        for (int attempt = 0; attempt < 12 && !lowered; ++attempt, damping *= 10.0) {
            system = normal;
            for (int i = 0; i < n; ++i)
                system[size_t(i) * size_t(n) + size_t(i)]
                    += damping * normal[size_t(i) * size_t(n) + size_t(i)] + 1e-12;
            for (int i = 0; i < n; ++i)
                step[size_t(i)] = -gradient[size_t(i)];
            double** rows = matRowPointers(n, n, system.data());
            if (!rows)
                return false;
            double parity = 0.0;
            const int status = ludcmp(n, rows, pivots.data(), parity);
            if (status == 0)
                luBackSubstitute(n, rows, pivots.data(), step.data());
            std::free(rows);
            if (status != 0)
                continue;
            largest = 0.0;
            for (size_t s = 0; s < viewpoints.size(); ++s) {
                const int c = column[s];
                if (c < 0)
                    continue;
                const Vector3d w(step[size_t(6 * c)], step[size_t(6 * c + 1)], step[size_t(6 * c + 2)]);
                const Vector3d dt(step[size_t(6 * c + 3)], step[size_t(6 * c + 4)], step[size_t(6 * c + 5)]);
                double small[9];
                expToMat3(w, small);
                std::array<double, 9> turned;
                for (int r = 0; r < 3; ++r)
                    for (int q = 0; q < 3; ++q)
                        turned[size_t(3 * r + q)] = small[3 * r] * before[s].rotation[size_t(q)]
                            + small[3 * r + 1] * before[s].rotation[size_t(3 + q)]
                            + small[3 * r + 2] * before[s].rotation[size_t(6 + q)];
                viewpoints[s].rotation = turned;
                viewpoints[s].translation = before[s].translation + dt;
                // A turn counts by how far it carries a target 100 m out.
                largest = std::max(largest, std::max(length(w) * 100.0, length(dt)));
            }
            const Placement tried = place(*this);
            const double triedCost = sumOfSquares(*this, tried);
            if (triedCost <= cost) {
                lowered = true;
                cost = triedCost;
                placed = tried;
                damping = std::max(damping / 100.0, 1e-9); // the loop's *10 follows
            } else {
                viewpoints = before;
            }
        }
        if (iterations)
            *iterations = iteration + 1;
        if (!lowered)
            return iteration > 0;
        if (largest < 1e-9)
            break;
    }
    return true;
}
