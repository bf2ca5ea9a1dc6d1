#include "fitting/HeadPose.h"
#include "math/MatFunctions.h"
#include "scanfiles/ScanFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

constexpr double toDegrees = 180.0 / M_PI;

void multiply(const double* a, const double* b, double* out) { matMul(3, 3, 3, a, b, out); }

// The header angles (degrees, as stored) of the rotation r = Rz(c) Ry(b)
// Rx(a) with a = -rad(P), b = -rad(P + 1), c = -rad(P + 2).
void headerAngles(const double* r, double* degrees)
{
    const double b = -std::asin(r[6]);
    const double a = std::atan2(r[7], r[8]);
    const double c = std::atan2(r[3], r[0]);
    degrees[0] = -a * toDegrees;
    degrees[1] = -b * toDegrees;
    degrees[2] = -c * toDegrees;
}

TEST(HeadPoseTest, EulerMatrixIsZYX)
{
    double m[9], rx[9], ry[9], rz[9], t[9], expected[9];
    eulerToMatrix(0.3, -0.2, 0.7, m);
    expToMat3(Vector3d(0.3, 0, 0), rx);
    expToMat3(Vector3d(0, -0.2, 0), ry);
    expToMat3(Vector3d(0, 0, 0.7), rz);
    multiply(rz, ry, t);
    multiply(t, rx, expected);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
    eulerToMatrix(1, 2, 3, nullptr); // nothing happens
}

TEST(HeadPoseTest, JacobiSortsEigenpairs)
{
    // A symmetric matrix with eigenvalues 5, 2, -1 along a rotated frame.
    double q[9], d[9] = { 5, 0, 0, 0, 2, 0, 0, 0, -1 }, qt[9], t[9], a[9];
    expToMat3(Vector3d(0.4, -0.3, 0.8), q);
    matTranspose(3, 3, q, qt);
    multiply(q, d, t);
    multiply(t, qt, a); // columns of q are the eigenvectors
    double m[16] = {}, v[16] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = r; c < 3; ++c)
            m[r * 4 + c] = a[r * 3 + c]; // the lower triangle stays 0: only the upper one is read
    ASSERT_EQ(jacobiEigen4(m, v, 3, true), 0);
    const double values[3] = { 5, 2, -1 };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m[i * 4 + i], values[i], 1e-10);
        const double along = v[i * 4] * q[i] + v[i * 4 + 1] * q[3 + i] + v[i * 4 + 2] * q[6 + i];
        EXPECT_NEAR(std::fabs(along), 1.0, 1e-10) << i;
    }
    double big[25] = {};
    EXPECT_EQ(jacobiEigen4(big, nullptr, 5, false), -1);
    // Already diagonal: unsorted, identity vectors.
    double diag[16] = { 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2 };
    double vd[16];
    EXPECT_EQ(jacobiEigen4(diag, vd, 3, true), 0);
    EXPECT_EQ(diag[5], 3.0);
    EXPECT_EQ(vd[0], 1.0);
    EXPECT_EQ(vd[5], 1.0);
}

TEST(HeadPoseTest, LevellingAxisFromKnownTilts)
{
    // Three head orientations turned about one tilted axis: the pose must
    // carry that axis onto z.
    const Vector3d axis = unit(Vector3d(0.03, -0.02, 1.0));
    double base[9];
    eulerToMatrix(0.01, -0.015, 0.2, base);
    std::map<int, double> parameters;
    const double turns[3] = { 0.0, 2.1, 4.0 };
    for (int k = 0; k < 3; ++k) {
        double turn[9], r[9], degrees[3];
        expToMat3(axis * turns[k], turn);
        multiply(turn, base, r);
        headerAngles(r, degrees);
        for (int i = 0; i < 3; ++i)
            parameters[22020 + 100 * k + i] = degrees[i];
    }
    HeaderPose pose;
    ASSERT_TRUE(pose.computeFromParameters([&](int key, double& value) {
        auto found = parameters.find(key);
        if (found == parameters.end())
            return false;
        value = found->second;
        return true;
    }));
    EXPECT_NEAR(std::fabs(dot(pose.levellingAxis, axis)), 1.0, 1e-9);
    EXPECT_GT(pose.levellingAxis.z, 0.0);
    const Vector3d levelled(pose.pose[0] * axis.x + pose.pose[1] * axis.y + pose.pose[2] * axis.z,
        pose.pose[4] * axis.x + pose.pose[5] * axis.y + pose.pose[6] * axis.z,
        pose.pose[8] * axis.x + pose.pose[9] * axis.y + pose.pose[10] * axis.z);
    EXPECT_NEAR(levelled.z, 1.0, 1e-9);
    EXPECT_EQ(pose.pose[15], 1.0);
    EXPECT_EQ(pose.pose[3], 0.0);
    // Column k of the table holds triple k; c_1 is minus the header value.
    EXPECT_NEAR(pose.angles[2][1], -parameters[22122] / toDegrees, 1e-12);
}

TEST(HeadPoseTest, MissingInclinationData)
{
    HeaderPose pose;
    EXPECT_FALSE(pose.compute(nullptr, -0.3373, 2));
    // Only triple 0 and no third angles: no inclination data, pose unchanged.
    std::map<int, double> parameters = { { 22020, 1.0 }, { 22021, 2.0 } };
    auto lookup = [&](int key, double& value) {
        auto found = parameters.find(key);
        if (found == parameters.end())
            return false;
        value = found->second;
        return true;
    };
    EXPECT_FALSE(pose.computeFromParameters(lookup));
    EXPECT_EQ(pose.pose[0], 1.0);
    // Without key 22220 triple 2 is triple 0.
    parameters = { { 22020, 0.5 }, { 22021, -0.3 }, { 22022, 10.0 }, { 22120, 0.2 }, { 22121, 0.4 }, { 22122, 50.0 } };
    EXPECT_TRUE(pose.computeFromParameters(lookup));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(pose.angles[row][2], pose.angles[row][0]);
    // The offset of key 22961 is added to every third angle.
    parameters[22961] = 5.0;
    EXPECT_TRUE(pose.computeFromParameters(lookup));
    EXPECT_NEAR(pose.angles[2][0], (-10.0 + 5.0) / toDegrees, 1e-12);

    ScanFile empty;
    EXPECT_FALSE(pose.compute(&empty, -0.3373, 2));
}

TEST(HeadPoseTest, RotationFromVectorPairsRecoversAKnownRotation)
{
    const Vector3d rotation(0.3, -0.5, 0.9);
    double r[9];
    expToMat3(rotation, r);
    auto apply = [&](const Vector3d& v) {
        return Vector3d(r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
            r[6] * v.x + r[7] * v.y + r[8] * v.z);
    };
    const Vector3d p = unit(Vector3d(1, 0.2, 0)), s0 = unit(Vector3d(0.1, 1, 0.3));
    double out[3] = { 9, 9, 9 };
    ASSERT_EQ(rotationFromVectorPairs(p, apply(p), s0, apply(s0), out), 1);
    EXPECT_NEAR(out[0], rotation.x, 1e-9);
    EXPECT_NEAR(out[1], rotation.y, 1e-9);
    EXPECT_NEAR(out[2], rotation.z, 1e-9);

    double frames[3];
    const double pa[3] = { p.x, p.y, p.z }, qa[3] = { apply(p).x, apply(p).y, apply(p).z };
    const double ra[3] = { s0.x, s0.y, s0.z }, sa[3] = { apply(s0).x, apply(s0).y, apply(s0).z };
    ASSERT_EQ(rotationFromVectorFrames(pa, qa, ra, sa, frames), 1);
    // The frame solve gives the rotation carrying the first frame onto the
    // second: the same rotation.
    double t[9];
    expToMat3(frames, t);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t[i], r[i], 1e-9) << i;
    ASSERT_EQ(rotationFromVectorFrames(pa, pa, ra, ra, frames), 1);
    EXPECT_NEAR(length(Vector3d(frames[0], frames[1], frames[2])), 0.0, 1e-12);
}

TEST(HeadPoseTest, RotationAngleAboutAnAxis)
{
    const double axis[3] = { 0, 0, 1 };
    const double b[3] = { 1, 0, 0 };
    const double a[3] = { std::cos(0.7), std::sin(0.7), 0 };
    EXPECT_NEAR(rotationAngleAbout(a, b, axis), 0.7, 1e-12);
    const double tilted[3] = { std::cos(2.5) * 0.6, std::sin(2.5) * 0.6, 0.8 };
    const double tiltedB[3] = { 0.6, 0, 0.8 };
    EXPECT_NEAR(rotationAngleAbout(tilted, tiltedB, axis), 2.5, 1e-12);
    // b along the axis: no turn.
    EXPECT_EQ(rotationAngleAbout(axis, axis, axis), 0.0);
}

TEST(HeadPoseTest, FramePairRotationVector)
{
    const Vector3d a(1, 0, 0), b(0, 1, 0);
    Vector3d out(5, 5, 5);
    rotationVectorOfFramePair(&a, &a, &b, &b, &out);
    // F1 F2 with F1 = F2 = identity rows: identity, no rotation.
    EXPECT_NEAR(length(out), 0.0, 1e-12);
}

} // namespace
