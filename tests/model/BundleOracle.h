#pragma once
// An independent least-squares adjustment of a target network, for checking
// the scene tree's bundle adjustment: Gauss-Newton over every station pose
// and every target position that no control point fixes, the target
// positions eliminated per step (each is seen through the identity, so its
// block of the normal equations is a multiple of the identity). It shares
// nothing with the program's registration code.
//
// A station maps its own coordinates p into the site as R p + t. The
// adjustment minimises the sum over all observations of |R p + t - X|^2,
// X being the control position of a controlled target and a free unknown
// otherwise.

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <Eigen/SparseCholesky>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bundleoracle {

struct Observation {
    std::string name;
    Eigen::Vector3d local; // in the station's own frame
};

struct Station {
    std::vector<Observation> seen;
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity(); // the start of the iteration
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    bool fixed = false; // keeps its start pose (the datum of a network without control)
};

struct Network {
    std::vector<Station> stations;
    std::map<std::string, Eigen::Vector3d> control;
};

struct Solution {
    std::vector<Eigen::Matrix3d> rotations;
    std::vector<Eigen::Vector3d> translations;
    std::map<std::string, Eigen::Vector3d> points; // free targets and control alike
    double rms = 0.0; // over every observation, metres
    int iterations = 0;
    bool converged = false;
};

inline Eigen::Matrix3d crossMatrix(const Eigen::Vector3d& v)
{
    Eigen::Matrix3d m;
    m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
    return m;
}

inline Eigen::Matrix3d rotationFromVector(const Eigen::Vector3d& w)
{
    const double angle = w.norm();
    if (angle < 1e-300)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, w / angle).toRotationMatrix();
}

// The root mean square of the observation residuals for given poses and
// points.
inline double networkRms(const Network& network, const std::vector<Eigen::Matrix3d>& rotations,
    const std::vector<Eigen::Vector3d>& translations, const std::map<std::string, Eigen::Vector3d>& points)
{
    double sum = 0.0;
    long count = 0;
    for (size_t s = 0; s < network.stations.size(); ++s)
        for (const Observation& o : network.stations[s].seen) {
            const auto p = points.find(o.name);
            if (p == points.end())
                continue;
            sum += (rotations[s] * o.local + translations[s] - p->second).squaredNorm();
            ++count;
        }
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

inline Solution solve(const Network& network, int maxIterations = 50)
{
    Solution out;
    const int stationCount = int(network.stations.size());
    for (const Station& s : network.stations) {
        out.rotations.push_back(s.rotation);
        out.translations.push_back(s.translation);
    }

    // Unknown poses get six columns each; free points are indexed apart.
    std::vector<int> poseIndex(size_t(stationCount), -1);
    int poseCount = 0;
    for (int s = 0; s < stationCount; ++s)
        if (!network.stations[size_t(s)].fixed)
            poseIndex[size_t(s)] = poseCount++;
    std::map<std::string, int> freeIndex;
    for (const Station& s : network.stations)
        for (const Observation& o : s.seen)
            if (!network.control.count(o.name) && !freeIndex.count(o.name)) {
                const int next = int(freeIndex.size());
                freeIndex[o.name] = next;
            }
    const int freeCount = int(freeIndex.size());

    // Free points start at the mean of where the stations put them.
    std::vector<Eigen::Vector3d> freePoints(size_t(freeCount), Eigen::Vector3d::Zero());
    std::vector<int> seenBy(size_t(freeCount), 0);
    for (int s = 0; s < stationCount; ++s)
        for (const Observation& o : network.stations[size_t(s)].seen) {
            const auto f = freeIndex.find(o.name);
            if (f == freeIndex.end())
                continue;
            freePoints[size_t(f->second)] += out.rotations[size_t(s)] * o.local + out.translations[size_t(s)];
            ++seenBy[size_t(f->second)];
        }
    for (int j = 0; j < freeCount; ++j)
        freePoints[size_t(j)] /= double(seenBy[size_t(j)]);

    const int n = 6 * poseCount;
    // Past a few hundred poses the reduced system is held and solved as
    // the sparse one it is; a dense one would take minutes to factor.
    const bool sparse = poseCount > 150;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        // Normal equations: pose blocks H, point blocks seenBy * I, the
        // coupling C (pose rows, point columns), gradients g and h.
        Eigen::MatrixXd H = Eigen::MatrixXd::Zero(sparse ? 0 : n, sparse ? 0 : n);
        std::vector<Eigen::Triplet<double>> entries;
        const auto add = [&](int row, int column, const Eigen::Matrix<double, 6, 6>& block) {
            if (!sparse) {
                H.block<6, 6>(6 * row, 6 * column) += block;
                return;
            }
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c)
                    entries.emplace_back(6 * row + r, 6 * column + c, block(r, c));
        };
        Eigen::VectorXd g = Eigen::VectorXd::Zero(n);
        std::vector<std::vector<std::pair<int, Eigen::Matrix<double, 6, 3>>>> coupling(static_cast<size_t>(freeCount));
        std::vector<Eigen::Vector3d> h(size_t(freeCount), Eigen::Vector3d::Zero());
        for (int s = 0; s < stationCount; ++s) {
            const int column = poseIndex[size_t(s)];
            std::map<int, Eigen::Matrix<double, 6, 3>> stationCoupling;
            for (const Observation& o : network.stations[size_t(s)].seen) {
                const Eigen::Vector3d turned = out.rotations[size_t(s)] * o.local;
                const auto f = freeIndex.find(o.name);
                const Eigen::Vector3d target
                    = f != freeIndex.end() ? freePoints[size_t(f->second)] : network.control.at(o.name);
                const Eigen::Vector3d r = turned + out.translations[size_t(s)] - target;
                // d r / d (small rotation w, applied as exp(w) R) = -[R p]x.
                Eigen::Matrix<double, 3, 6> J;
                J.leftCols<3>() = -crossMatrix(turned);
                J.rightCols<3>() = Eigen::Matrix3d::Identity();
                if (column >= 0) {
                    add(column, column, J.transpose() * J);
                    g.segment<6>(6 * column) += J.transpose() * r;
                }
                if (f != freeIndex.end()) {
                    h[size_t(f->second)] -= r;
                    if (column >= 0) {
                        auto it = stationCoupling.find(f->second);
                        if (it == stationCoupling.end())
                            stationCoupling[f->second] = -J.transpose();
                        else
                            it->second -= J.transpose();
                    }
                }
            }
            for (const auto& entry : stationCoupling)
                coupling[size_t(entry.first)].emplace_back(column, entry.second);
        }
        // Reduce to the poses: S = H - C D^-1 C^T, b = g - C D^-1 h.
        for (int j = 0; j < freeCount; ++j) {
            const double inverse = 1.0 / double(seenBy[size_t(j)]);
            for (const auto& a : coupling[size_t(j)]) {
                g.segment<6>(6 * a.first) -= inverse * a.second * h[size_t(j)];
                for (const auto& b : coupling[size_t(j)])
                    add(a.first, b.first, -inverse * a.second * b.second.transpose());
            }
        }
        Eigen::VectorXd step;
        if (sparse) {
            Eigen::SparseMatrix<double> S(n, n);
            S.setFromTriplets(entries.begin(), entries.end());
            const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> factor(S);
            step = factor.solve(-g);
        } else if (n) {
            step = H.ldlt().solve(-g);
        }
        double largest = 0.0;
        for (int s = 0; s < stationCount; ++s) {
            const int column = poseIndex[size_t(s)];
            if (column < 0)
                continue;
            const Eigen::Vector3d w = step.segment<3>(6 * column);
            const Eigen::Vector3d dt = step.segment<3>(6 * column + 3);
            out.rotations[size_t(s)] = rotationFromVector(w) * out.rotations[size_t(s)];
            out.translations[size_t(s)] += dt;
            largest = std::max(largest, std::max(w.norm() * 100.0, dt.norm()));
        }
        for (int j = 0; j < freeCount; ++j) {
            Eigen::Vector3d back = -h[size_t(j)];
            for (const auto& a : coupling[size_t(j)])
                back -= a.second.transpose() * step.segment<6>(6 * a.first);
            const Eigen::Vector3d dx = back / double(seenBy[size_t(j)]);
            freePoints[size_t(j)] += dx;
            largest = std::max(largest, dx.norm());
        }
        out.iterations = iteration + 1;
        if (largest < 1e-10) {
            out.converged = true;
            break;
        }
    }
    out.points = network.control;
    for (const auto& entry : freeIndex)
        out.points[entry.first] = freePoints[size_t(entry.second)];
    out.rms = networkRms(network, out.rotations, out.translations, out.points);
    return out;
}

} // namespace bundleoracle
