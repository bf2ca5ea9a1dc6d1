// Registration by targets: the absolute-orientation solve against Eigen's
// closed-form solve, and the two entry points on scans placed by known poses.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <random>
#include <string>
#include <vector>

#include "math/MatFunctions.h"
#include "math/Matrix.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "targets/TargetRegistration.h"

namespace {

// A pose that carries scan coordinates onto reference coordinates: p_ref = R p_scan + t.
struct Pose {
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
};

Pose makePose(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& t)
{
    return { Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix(), t };
}

Eigen::Vector3d toScan(const Pose& pose, const Eigen::Vector3d& reference)
{
    return pose.R.transpose() * (reference - pose.t);
}

Vector3d vec(const Eigen::Vector3d& v) { return Vector3d(v.x(), v.y(), v.z()); }

Eigen::Matrix3d rotationOf(const Vector3d& rotationVector)
{
    double m[9];
    expToMat3(rotationVector, m);
    Eigen::Matrix3d r;
    r << m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8];
    return r;
}

Target makeTarget(const std::string& name, const Eigen::Vector3d& p)
{
    Target t(name, vec(p), Vector3d(0, 0, 0), false);
    t.hasOrientation = false;
    return t;
}

// Reference targets and the same targets seen from a scan placed by `pose`,
// with optional noise (metres, per coordinate) on the scan side.
struct Scene {
    TargetMap reference;
    TargetMap scan;
};

Scene makeScene(const std::vector<std::pair<std::string, Eigen::Vector3d>>& points, const Pose& pose,
    double noise = 0.0, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
    Scene scene;
    for (const auto& [name, p] : points) {
        scene.reference.insert(makeTarget(name, p));
        Eigen::Vector3d q = toScan(pose, p);
        if (noise > 0.0)
            q += Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)) * noise;
        scene.scan.insert(makeTarget(name, q));
    }
    return scene;
}

const std::vector<std::pair<std::string, Eigen::Vector3d>> siteTargets = {
    { "T01", { 12.0, 3.0, 1.5 } },
    { "T02", { -4.0, 9.0, 2.2 } },
    { "T03", { 3.5, -11.0, 0.4 } },
    { "T04", { 8.0, 8.0, 4.1 } },
    { "T05", { -7.5, -6.0, 1.0 } },
    { "T06", { 0.5, 15.0, 3.3 } },
};

std::vector<RegistrationPair> pairsOf(
    const std::vector<Eigen::Vector3d>& reference, const std::vector<Eigen::Vector3d>& scan)
{
    std::vector<RegistrationPair> pairs;
    for (size_t i = 0; i < reference.size(); ++i)
        pairs.emplace_back(Matrix(vec(reference[i])), Matrix(vec(scan[i])));
    return pairs;
}

Eigen::Matrix3d toEigen(const Matrix& m)
{
    Eigen::Matrix3d r;
    r << m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8];
    return r;
}

// Eigen's solve of the same pairs (no scaling): the oracle.
Pose umeyamaPose(const std::vector<Eigen::Vector3d>& reference, const std::vector<Eigen::Vector3d>& scan)
{
    Eigen::Matrix3Xd src(3, scan.size()), dst(3, reference.size());
    for (size_t i = 0; i < scan.size(); ++i) {
        src.col(Eigen::Index(i)) = scan[i];
        dst.col(Eigen::Index(i)) = reference[i];
    }
    const Eigen::Matrix4d T = Eigen::umeyama(src, dst, false);
    return { T.topLeftCorner<3, 3>(), T.topRightCorner<3, 1>() };
}

struct Collected {
    std::vector<std::string> lines;
    static void callback(void* context, const char* text)
    {
        static_cast<Collected*>(context)->lines.emplace_back(text);
    }
};

int answer = 0;
std::string lastQuestion;
int askedCount = 0;
int answering(const char* text, int kind)
{
    EXPECT_EQ(kind, 2);
    lastQuestion = text;
    ++askedCount;
    return answer;
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        answer = 0;
        askedCount = 0;
        lastQuestion.clear();
        setTargetRegistrationMessageHook(&answering);
    }
    void TearDown() override { setTargetRegistrationMessageHook(nullptr); }

    void expectPose(const TargetRegistration& reg, const Pose& pose, double tolerance)
    {
        ASSERT_TRUE(reg.valid);
        EXPECT_LT((rotationOf(reg.rotation) - pose.R).cwiseAbs().maxCoeff(), tolerance);
        EXPECT_LT(
            (Eigen::Vector3d(reg.translation.x, reg.translation.y, reg.translation.z) - pose.t).cwiseAbs().maxCoeff(),
            tolerance);
    }

    void expectUnchanged(const TargetRegistration& reg)
    {
        EXPECT_FALSE(reg.valid);
        EXPECT_EQ(reg.rotation.x, 0.0);
        EXPECT_EQ(reg.rotation.y, 0.0);
        EXPECT_EQ(reg.rotation.z, 0.0);
        EXPECT_EQ(reg.translation.x, 0.0);
        EXPECT_EQ(reg.translation.y, 0.0);
        EXPECT_EQ(reg.translation.z, 0.0);
    }

    const Pose pose = makePose(0.7, { 1.0, 2.0, 3.0 }, { 10.0, -5.0, 2.0 });
    // Scans are levelled: the poses that pseudo-targets rely on turn about z.
    const Pose levelled = makePose(1.1, { 0.0, 0.0, 1.0 }, { -3.0, 7.5, 0.25 });
};

} // namespace

// ------------------------------------------------------------------ the solve

TEST(AbsoluteOrientation, RecoversAKnownPoseExactly)
{
    const Pose pose = makePose(2.3, { -0.3, 0.9, 0.1 }, { 100.0, 250.0, -12.0 });
    std::vector<Eigen::Vector3d> ref, scan;
    for (const auto& [name, p] : siteTargets) {
        ref.push_back(p);
        scan.push_back(toScan(pose, p));
    }
    const auto pairs = pairsOf(ref, scan);
    Matrix R(3, 3, 0.0), t(3, 1, 0.0);
    const double r = solveAbsoluteOrientation(pairs.data(), nullptr, int(pairs.size()), 0, R, t);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1e-9);
    EXPECT_LT((toEigen(R) - pose.R).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((Eigen::Vector3d(t[0], t[1], t[2]) - pose.t).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(AbsoluteOrientation, MatchesTheClosedFormSolveOnNoisyPoints)
{
    const Pose pose = makePose(-1.2, { 0.5, -0.2, 1.0 }, { 3.0, 4.0, 5.0 });
    std::mt19937 rng(42);
    std::normal_distribution<double> gauss(0.0, 0.004);
    std::vector<Eigen::Vector3d> ref, scan;
    for (const auto& [name, p] : siteTargets) {
        ref.push_back(p);
        scan.push_back(toScan(pose, p) + Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)));
    }
    const auto pairs = pairsOf(ref, scan);
    Matrix R(3, 3, 0.0), t(3, 1, 0.0);
    const double r = solveAbsoluteOrientation(pairs.data(), nullptr, int(pairs.size()), 0, R, t);
    EXPECT_GT(r, 0.0);
    EXPECT_LT(r, MaxRegistrationResidual);
    const Pose oracle = umeyamaPose(ref, scan);
    EXPECT_LT((toEigen(R) - oracle.R).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((Eigen::Vector3d(t[0], t[1], t[2]) - oracle.t).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((toEigen(R) - pose.R).cwiseAbs().maxCoeff(), 2e-3);
}

TEST(AbsoluteOrientation, NearPlanarPointsNeverGiveAMirrorPose)
{
    // Targets on a wall, nearly flat; the scan side sees the small heights
    // with the opposite sign, so the best orthogonal fit is a reflection.
    // The best rotation must come out instead.
    const std::vector<Eigen::Vector3d> ref
        = { { 0, 0, 0.010 }, { 4, 0, -0.012 }, { 4, 3, 0.011 }, { 0, 3, -0.009 }, { 2, 1.5, 0.004 }, { 1, 2, -0.006 } };
    std::vector<Eigen::Vector3d> scan;
    for (const auto& p : ref)
        scan.emplace_back(p.x(), p.y(), -p.z());
    const auto pairs = pairsOf(ref, scan);
    Matrix R(3, 3, 0.0), t(3, 1, 0.0);
    const double r = solveAbsoluteOrientation(pairs.data(), nullptr, int(pairs.size()), 0, R, t);
    const Eigen::Matrix3d solved = toEigen(R);
    EXPECT_NEAR(solved.determinant(), 1.0, 1e-12);
    const Pose oracle = umeyamaPose(ref, scan);
    EXPECT_LT((solved - oracle.R).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((Eigen::Vector3d(t[0], t[1], t[2]) - oracle.t).cwiseAbs().maxCoeff(), 1e-9);
    // The fit of the rotation is about the size of the heights, well inside
    // the tolerance: without the sign correction a mirror would be accepted.
    EXPECT_GT(r, 0.0);
    EXPECT_LT(r, MaxRegistrationResidual);
}

TEST(AbsoluteOrientation, DegenerateGeometryLeavesTheOutputsAlone)
{
    // Points on one line fix no rotation about it.
    const std::vector<Eigen::Vector3d> ref = { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 5, 0, 0 } };
    const auto pairs = pairsOf(ref, ref);
    Matrix R(3, 3, 7.0), t(3, 1, 7.0);
    EXPECT_EQ(solveAbsoluteOrientation(pairs.data(), nullptr, 4, 0, R, t), -1.0);
    EXPECT_EQ(R[4], 7.0);
    EXPECT_EQ(t[2], 7.0);
    EXPECT_EQ(solveAbsoluteOrientation(nullptr, nullptr, 0, 0, R, t), -1.0);
}

TEST(AbsoluteOrientation, ResidualIsTheMeanDistanceUpToTheLimit)
{
    Matrix identity(3, 3, 0.0);
    identity.setid();
    auto pairs = pairsOf({ { 0, 0, 0 }, { 1, 0, 0 } }, { { 0, 0, 0.01 }, { 1, 0, 0.03 } });
    EXPECT_NEAR(registrationResidual(identity, pairs.data(), 2), 0.02, 1e-15);
    pairs = pairsOf({ { 0, 0, 0 }, { 1, 0, 0 } }, { { 0, 0, 0.05 }, { 1, 0, 0.05 } });
    EXPECT_EQ(registrationResidual(identity, pairs.data(), 2), -1.0);
}

// ------------------------------------------------------ registration of scans

TEST_F(Registration, ScanPlacedByAKnownPose)
{
    Scene scene = makeScene(siteTargets, pose);
    TargetMap empty;
    TargetRegistration reg;
    Collected report;
    reg.messageCallback = &Collected::callback;
    reg.callbackContext = &report;
    int matches = -1;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, 6);
    // Positions are floats: the pose is as good as they are.
    expectPose(reg, pose, 1e-5);
    EXPECT_EQ(askedCount, 0);

    // The report: each side lists every pair of targets, each with itself first.
    ASSERT_EQ(report.lines.size(), 2 + 21 + 1 + 21 + 1u);
    EXPECT_EQ(report.lines[0], "Registering Image");
    EXPECT_EQ(report.lines[1], "Survey");
    EXPECT_EQ(report.lines[2], "T01 --- T01 0.000000");
    EXPECT_EQ(report.lines[3].rfind("T01 --- T02 ", 0), 0u);
    EXPECT_EQ(report.lines[23], "Scan");
    EXPECT_EQ(report.lines.back(), "\n");
    // The registration fills in rotation and translation only.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(reg.matrix[i], i % 5 == 0 ? 1.0 : 0.0);
}

TEST_F(Registration, TargetsOnOneWallGiveTheRotationNotItsMirror)
{
    // Targets spread over one wall (heights off the wall of a few mm), the
    // usual layout in a plant room.
    const std::vector<std::pair<std::string, Eigen::Vector3d>> wall
        = { { "W1", { 0.0, 5.000, 0.5 } }, { "W2", { 6.0, 5.004, 0.7 } }, { "W3", { 6.0, 4.997, 3.1 } },
              { "W4", { 0.5, 5.002, 2.9 } }, { "W5", { 3.0, 4.998, 1.8 } } };
    for (const Pose& p : { pose, levelled }) {
        Scene scene = makeScene(wall, p, 0.002, 11);
        TargetMap empty;
        TargetRegistration reg;
        int matches = 0;
        reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
        EXPECT_EQ(matches, 5);
        expectPose(reg, p, 5e-3);
        EXPECT_NEAR(rotationOf(reg.rotation).determinant(), 1.0, 1e-9);
    }
}

TEST_F(Registration, FirstThreeTargetsInARowNeitherRefuseNorBendTheRegistration)
{
    // The three names that sort first lie in a row along a wall, the rest
    // anywhere: their triangle has no normal worth the name.
    const std::vector<std::pair<std::string, Eigen::Vector3d>> row = { { "A1", { 0.0, 5.0, 1.5 } },
        { "A2", { 4.0, 5.0, 1.5 } }, { "A3", { 8.0, 5.0, 1.5 } }, { "B1", { -6.0, -4.0, 0.8 } },
        { "B2", { 10.0, -7.0, 2.6 } }, { "B3", { 3.0, 12.0, 0.3 } }, { "B4", { -9.0, 9.0, 3.9 } } };
    for (unsigned seed : { 1u, 2u, 3u, 4u, 5u }) {
        Scene scene = makeScene(row, pose, 0.002, seed);
        TargetMap empty;
        TargetRegistration reg;
        int matches = 0;
        reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
        EXPECT_EQ(matches, 7);
        expectPose(reg, pose, 2e-3);
    }
}

TEST_F(Registration, PoseFromExactTargetPositionsIsRecoveredTo1e9)
{
    // A quarter turn and a translation that keep every scan position an
    // exact float, so the pose is recovered to the solver's own precision.
    Pose quarter;
    quarter.R << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    quarter.t = Eigen::Vector3d(10.0, -5.0, 2.0);
    const std::vector<std::pair<std::string, Eigen::Vector3d>> exact
        = { { "E1", { 12.0, 3.0, 1.5 } }, { "E2", { -4.0, 9.0, 2.25 } }, { "E3", { 3.5, -11.0, 0.5 } },
              { "E4", { 8.0, 8.0, 4.125 } }, { "E5", { -7.5, -6.0, 1.0 } }, { "E6", { 0.5, 15.0, 3.375 } } };
    Scene scene = makeScene(exact, quarter);
    TargetMap empty;
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, 6);
    expectPose(reg, quarter, 1e-9);
    EXPECT_NEAR(reg.rotation.z, M_PI / 2, 1e-9);
}

TEST_F(Registration, SurveyFallbackAndTheUseFlag)
{
    // Scan targets pair with the second map first, then with the first map,
    // and only targets used for registration on both sides pair.
    Scene scene = makeScene(siteTargets, pose);
    TargetMap survey, bundle;
    int i = 0;
    for (const auto& e : scene.reference)
        (i++ % 2 ? survey : bundle).insert(e.second);
    survey.insert(makeTarget("T01", { 99, 99, 99 })); // T01 is in the bundle
    bundle.findTarget("T03")->useForRegistration = false;
    survey.insert(scene.reference.find("T03")->second); // ...so it pairs with the survey's
    scene.scan.findTarget("T06")->useForRegistration = false;
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(survey, bundle, &scene.scan, &matches, nullptr, true);
    EXPECT_EQ(matches, 5);
    expectPose(reg, pose, 1e-5);
}

TEST_F(Registration, WithoutAScanMapTheSecondIsRegisteredOntoTheFirst)
{
    Scene scene = makeScene(siteTargets, pose);
    scene.scan.findTarget("T02")->useForRegistration = false; // flags are not looked at here
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(scene.reference, scene.scan, nullptr, &matches, nullptr, false);
    EXPECT_EQ(matches, 6);
    expectPose(reg, pose, 1e-5);
}

TEST_F(Registration, NoiseWithinTheToleranceIsAccepted)
{
    Scene scene = makeScene(siteTargets, pose, 0.005, 3);
    TargetMap empty;
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, 6);
    expectPose(reg, pose, 5e-3);
}

TEST_F(Registration, AMisplacedTargetIsPutToTheUser)
{
    Scene scene = makeScene(siteTargets, pose);
    Target* wrong = scene.scan.findTarget("T04");
    wrong->position = wrong->position + Vector3f(0.0f, 0.5f, 0.0f);
    TargetMap empty;

    // No: the registration ends and nothing changes, not even the count.
    TargetRegistration reg;
    int matches = -7;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(askedCount, 1);
    EXPECT_EQ(lastQuestion,
        "The following targets in the scan are inconsistently named: T04.\n"
        "Do you wish to continue adding the Viewpoint with them removed?");
    EXPECT_EQ(matches, -7);
    expectUnchanged(reg);

    // Without a message function nobody says Yes.
    setTargetRegistrationMessageHook(nullptr);
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, -7);
    expectUnchanged(reg);
    setTargetRegistrationMessageHook(&answering);

    // Yes (or no question at all): solved without it.
    answer = 1;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, 5);
    expectPose(reg, pose, 1e-5);
    TargetRegistration quiet;
    quiet.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, true);
    EXPECT_EQ(matches, 5);
    expectPose(quiet, pose, 1e-5);
    EXPECT_EQ(askedCount, 2);
}

TEST_F(Registration, OfThreeMatchesTheMisplacedOneIsDroppedAndTwoAreSolved)
{
    // With three names no triple agrees; the pairs of names then decide.
    Scene scene = makeScene({ { "A", { 5, 1, 1.2 } }, { "B", { -2, 6, 0.8 } }, { "C", { 1, -4, 2.0 } } }, levelled);
    // B moved away from both A and C, so both of its distances disagree.
    Target* wrong = scene.scan.findTarget("B");
    const Vector3d b(wrong->position);
    const Vector3d away = unit(
        (b - Vector3d(scene.scan.findTarget("A")->position)) + (b - Vector3d(scene.scan.findTarget("C")->position)));
    wrong->position = Vector3f(b + away * 0.5);
    answer = 1;
    TargetMap empty;
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(lastQuestion.rfind("The following targets in the scan are inconsistently named: B.\n", 0), 0u)
        << lastQuestion;
    EXPECT_EQ(matches, 2);
    expectPose(reg, levelled, 1e-5);
}

TEST_F(Registration, LooseTargetsWidenTheLayoutTolerance)
{
    Scene scene = makeScene(siteTargets, pose);
    Target* moved = scene.scan.findTarget("T04");
    moved->position = moved->position + Vector3f(0.0f, 0.5f, 0.0f);
    moved->entityType = TargetEntityLoose;
    TargetMap empty;
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(askedCount, 0);
    EXPECT_EQ(matches, 6);
    // It takes part in the solve, and spoils it.
    EXPECT_FALSE(reg.valid);
}

TEST_F(Registration, MismatchedTargetsAmongManyAreRefusedByTheResidual)
{
    // From 20 matches on the layout is not checked; a target named wrongly
    // then shows only in the residual, which refuses the pose.
    std::vector<std::pair<std::string, Eigen::Vector3d>> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(
            { "M" + std::to_string(10 + i), { 10.0 * std::cos(0.7 * i), 10.0 * std::sin(0.7 * i), 0.2 * i } });
    Scene scene = makeScene(many, pose);
    TargetRegistration good;
    TargetMap empty;
    int matches = 0;
    good.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, 20);
    expectPose(good, pose, 1e-5);

    std::swap(scene.scan.findTarget("M10")->position, scene.scan.findTarget("M20")->position);
    TargetRegistration reg;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(askedCount, 0);
    EXPECT_EQ(matches, 20);
    expectUnchanged(reg);
}

TEST_F(Registration, TwoMatchesAreCompletedByAPseudoPair)
{
    Scene scene = makeScene({ { "A", { 5, 1, 1.2 } }, { "B", { -2, 6, 0.8 } } }, levelled);
    TargetMap empty;
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, 2);
    expectPose(reg, levelled, 1e-5);
}

TEST_F(Registration, RealTargetsNamedLikePseudoTargetsKeepTheirPairs)
{
    // "false15" sorts between "false1" and "false2"; such names must neither
    // split a pseudo-pair nor be taken for one.
    const std::vector<std::vector<std::pair<std::string, Eigen::Vector3d>>> layouts = {
        { { "false1", { 5, 1, 1.2 } }, { "false15", { -2, 6, 0.8 } } },
        { { "false3", { 5, 1, 1.2 } }, { "false35", { -2, 6, 0.8 } } },
        { { "false1", { 5, 1, 1.2 } }, { "false2", { -2, 6, 0.8 } }, { "false3", { 1, -4, 2.0 } },
            { "false4", { 3, 3, 0.1 } } },
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout[1].first);
        Scene scene = makeScene(layout, levelled);
        TargetMap empty;
        TargetRegistration reg;
        int matches = 0;
        reg.registerImage(empty, scene.reference, &scene.scan, &matches, nullptr, false);
        EXPECT_EQ(matches, int(layout.size()));
        expectPose(reg, levelled, 1e-5);

        TargetRegistration fromImage;
        const Vector3f up(0, 0, 1);
        fromImage.registerImageTargets(scene.reference, scene.scan, &matches, &up);
        expectPose(fromImage, levelled, 1e-5);
    }
}

TEST_F(Registration, OneMatchUsesTheCallersOffsetAndNoneMeansNoOffset)
{
    Scene scene = makeScene({ { "A", { 5, 1, 1.2 } } }, levelled);
    const Eigen::Vector3d facing = Eigen::Vector3d(-1, -0.2, 0).normalized();
    Target& r = *scene.reference.findTarget("A");
    Target& s = *scene.scan.findTarget("A");
    r.hasOrientation = s.hasOrientation = true;
    r.orientation = Vector3f(vec(facing));
    s.orientation = Vector3f(vec(levelled.R.transpose() * facing));
    TargetMap empty;

    // The offset is the same vector in both frames: up, for a levelled scan.
    const Vector3f up(0, 0, 1);
    TargetRegistration reg;
    int matches = 0;
    reg.registerImage(empty, scene.reference, &scene.scan, &matches, &up, false);
    EXPECT_EQ(matches, 1);
    expectPose(reg, levelled, 1e-5);

    // No offset: the extra pair lies on the match itself, one direction is
    // all that is known, and the pose is refused rather than guessed.
    const Vector3f zero(0, 0, 0);
    for (const Vector3f* offset : { static_cast<const Vector3f*>(nullptr), &zero }) {
        TargetRegistration none;
        matches = 0;
        none.registerImage(empty, scene.reference, &scene.scan, &matches, offset, false);
        EXPECT_EQ(matches, 1);
        expectUnchanged(none);
    }
}

TEST_F(Registration, ImageTargetsWithOneMatchNeedOrientationsOnBothSides)
{
    Scene scene = makeScene({ { "A", { 5, 1, 1.2 } }, { "Z", { 1, 1, 1 } } }, levelled);
    scene.reference.erase("Z"); // not in the reference: no pair
    const Eigen::Vector3d facing = Eigen::Vector3d(-1, -0.2, 0).normalized();
    Target& r = *scene.reference.findTarget("A");
    Target& s = *scene.scan.findTarget("A");
    r.hasOrientation = true;
    r.orientation = Vector3f(vec(facing));
    const Vector3f up(0, 0, 1);

    TargetRegistration without;
    int matches = -1;
    without.registerImageTargets(scene.reference, scene.scan, &matches, &up);
    EXPECT_EQ(matches, 0);
    expectUnchanged(without);

    s.hasOrientation = true;
    s.orientation = Vector3f(vec(levelled.R.transpose() * facing));
    TargetRegistration with;
    with.registerImageTargets(scene.reference, scene.scan, &matches, &up);
    EXPECT_EQ(matches, 2);
    expectPose(with, levelled, 1e-5);

    // An image target not used for registration does not pair.
    s.useForRegistration = false;
    TargetRegistration unused;
    unused.registerImageTargets(scene.reference, scene.scan, &matches, &up);
    EXPECT_EQ(matches, 0);
    expectUnchanged(unused);
}

TEST_F(Registration, ImageTargetsWithManyMatches)
{
    Scene scene = makeScene(siteTargets, pose);
    scene.reference.findTarget("T02")->useForRegistration = false; // the reference flag is not looked at
    TargetRegistration reg;
    int matches = 0;
    const Vector3f up(0, 0, 1);
    reg.registerImageTargets(scene.reference, scene.scan, &matches, &up);
    EXPECT_EQ(matches, 6);
    expectPose(reg, pose, 1e-5);
}

TEST_F(Registration, NoMatchesLeaveTheObjectAlone)
{
    Scene scene = makeScene(siteTargets, pose);
    TargetMap other;
    other.insert(makeTarget("X1", { 0, 0, 0 }));
    TargetRegistration reg;
    int matches = -1;
    reg.registerImage(other, other, &scene.scan, &matches, nullptr, false);
    EXPECT_EQ(matches, 0);
    expectUnchanged(reg);
    reg.registerImageTargets(other, scene.scan, &matches, nullptr);
    EXPECT_EQ(matches, 0);
    expectUnchanged(reg);
}

// ---------------------------------------------------------- offsets, bearings

TEST(TargetLookups, OffsetOfAUsedTarget)
{
    TargetMap map;
    map.insert(makeTarget("A", { 1, 2, 3 }));
    Target unused = makeTarget("B", { 0, 0, 0 });
    unused.useForRegistration = false;
    map.insert(unused);
    Vector3f offset(9, 9, 9);
    EXPECT_TRUE(matchTargetOffset(map, "A", Vector3f(0.5f, 0.5f, 0.5f), &offset));
    EXPECT_EQ(offset.x, 0.5f);
    EXPECT_EQ(offset.y, 1.5f);
    EXPECT_EQ(offset.z, 2.5f);
    EXPECT_FALSE(matchTargetOffset(map, "B", Vector3f(0, 0, 0), &offset));
    EXPECT_FALSE(matchTargetOffset(map, "C", Vector3f(0, 0, 0), &offset));
}

TEST(TargetLookups, BearingFromAnOrigin)
{
    TargetMap map;
    map.insert(makeTarget("N", { 1, 11, 5 })); // north of the origin (1, 1)
    Target unused = makeTarget("U", { 1, 11, 5 });
    unused.useForRegistration = false; // not looked at
    map.insert(unused);
    const Vector3f origin(1, 1, 0);
    const double tolerance = 0.5;
    const struct {
        const char* name;
        Vector3f point;
        double angle;
        bool out;
    } table[] = {
        { "N", { 11, 1, 5.2f }, M_PI / 2, false }, // east: a quarter turn anticlockwise
        { "N", { -9, 1, 4.0f }, 3 * M_PI / 2, true }, // west: three quarters
        { "N", { 1, 21, 5.0f }, 0.0, false }, // same direction: exactly 0, never NaN
        { "N", { 1, -3, 5.0f }, M_PI, false },
        { "U", { 1, 3, 5.0f }, 0.0, false },
    };
    for (const auto& row : table) {
        double angle = -1.0;
        bool out = !row.out;
        ASSERT_TRUE(matchTargetBearing(map, row.name, row.point, &angle, origin, &tolerance, &out));
        EXPECT_NEAR(angle, row.angle, 1e-12);
        EXPECT_EQ(out, row.out);
    }
    double angle = 0.0;
    bool out = false;
    EXPECT_FALSE(matchTargetBearing(map, "X", Vector3f(0, 0, 0), &angle, origin, &tolerance, &out));
}
