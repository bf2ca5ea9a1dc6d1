#include "FitShapes.h"

#include "fitting/AlgebraicFit.h"
#include "fitting/CylinderCore.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"
#include "math/Matrix.h"
#include "math/Random.h"
#include "math/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace fittest;

namespace {

// Noise of the synthetic surfaces; the engine's inlier tolerance is 5 sigma.
constexpr double sigma = 0.001;
constexpr int inlierPoints = 400;

// Messages the engine shows, captured instead of printed.
std::vector<std::pair<std::string, int>> shown;
int captureMessage(const char* text, int value)
{
    shown.emplace_back(text ? text : "", value);
    return 1;
}

class ModelFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = modelFitMessageCallback;
        setModelFitMessageCallback(captureMessage);
        shown.clear();
        orvSrand(12345);
    }
    void TearDown() override { setModelFitMessageCallback(previous); }

    ModelFitMessageFunction previous = nullptr;
};

// Tolerance on a fitted length: the noise averaged over the inliers, with a
// generous factor for the few outliers that fall within the band.
double lengthTolerance() { return 5.0 * sigma; }

std::string describeCase(const char* shape, double share, int variant)
{
    return std::string(shape) + " outliers " + std::to_string(static_cast<int>(share * 100)) + "% variant "
        + std::to_string(variant);
}

} // namespace

// ---- synthetic shapes with noise and gross outliers ----

TEST_F(ModelFitTest, PlanesInSeveralOrientations)
{
    const Vector3d normals[] = { Vector3d(0, 0, 1), unit(Vector3d(1, 2, -2)), Vector3d(1, 0, 0) };
    int variant = 0;
    for (const Vector3d& n : normals) {
        for (double share : { 0.0, 0.2, 0.4 }) {
            SCOPED_TRACE(describeCase("plane", share, variant));
            const Vector3d centre(2.0, -1.0, 0.5);
            const PointSet set = makePlane(n, centre, 1.0, inlierPoints, sigma, share, 100 + variant);
            ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
            std::unique_ptr<PlaneCore> plane(fitPlane(fit, false));
            ASSERT_TRUE(plane);
            EXPECT_EQ(fit.status, ModelFitOk);
            EXPECT_LT(axisAngle(plane->normal, n), lengthTolerance());
            EXPECT_NEAR(dot(plane->normal, centre), plane->distance, lengthTolerance());
            EXPECT_NEAR(length(plane->normal), 1.0, 1e-12);
            EXPECT_GE(fit.inlierRatio, (1.0 - share) * 0.95);
            EXPECT_LT(fit.rms, 2.0 * sigma);
            EXPECT_LT(length(plane->centroid - centre), 0.1);
        }
        ++variant;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModelFitTest, SpheresWithOutliers)
{
    int variant = 0;
    for (double radius : { 0.1, 0.5 }) {
        for (double share : { 0.0, 0.2, 0.4 }) {
            SCOPED_TRACE(describeCase("sphere", share, variant));
            const Vector3d centre(-1.0, 3.0, 1.5);
            const PointSet set = makeSphere(centre, radius, inlierPoints, sigma, share, 200 + variant);
            ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
            std::unique_ptr<SphereCore> sphere(fitSphere(fit));
            ASSERT_TRUE(sphere);
            EXPECT_NEAR(sphere->getRadius(), radius, lengthTolerance());
            EXPECT_LT(length(sphere->centre - centre), lengthTolerance());
            EXPECT_GE(fit.inlierRatio, (1.0 - share) * 0.95);
        }
        ++variant;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModelFitTest, CylindersInSeveralOrientations)
{
    const Vector3d axes[] = { Vector3d(0, 0, 1), Vector3d(1, 0, 0), direction(40, 25), direction(-70, 60) };
    int variant = 0;
    for (const Vector3d& axis : axes) {
        for (double share : { 0.0, 0.2, 0.4 }) {
            SCOPED_TRACE(describeCase("cylinder", share, variant));
            const Vector3d point(1.0, 2.0, -0.5);
            const double radius = 0.2;
            const PointSet set = makeCylinder(point, axis, radius, 1.5, inlierPoints, sigma, share, 300 + variant);
            ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
            std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
            ASSERT_TRUE(cylinder);
            EXPECT_NEAR(cylinder->getRadius(), radius, lengthTolerance());
            EXPECT_LT(axisAngle(cylinder->direction, axis), 0.01);
            EXPECT_LT(pointLineDistance(point, cylinder->getAxisStart(), cylinder->direction), lengthTolerance());
            EXPECT_NEAR(length(cylinder->getAxisEnd() - cylinder->getAxisStart()), 1.0, 1e-9);
            EXPECT_GE(fit.inlierRatio, (1.0 - share) * 0.9);
        }
        ++variant;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModelFitTest, ConesAndCircles)
{
    int variant = 0;
    for (double share : { 0.0, 0.2, 0.4 }) {
        SCOPED_TRACE(describeCase("cone", share, variant));
        const Vector3d apex(0.2, 0.1, 1.0);
        const Vector3d axis = direction(30, -20);
        const double halfAngle = 0.35;
        const PointSet set = makeCone(apex, axis, halfAngle, 0.4, 1.2, inlierPoints, sigma, share, 400 + variant);
        ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
        fit.setParameterCount(6);
        fit.setSampleSize(6);
        ASSERT_TRUE(fit.fit(FitKindCone, coneResidual));
        EXPECT_LT(axisAngle(anglesToDirection(fit.params[0], fit.params[1]), axis), 0.01);
        EXPECT_NEAR(fit.params[2], halfAngle, 0.01);
        EXPECT_LT(length(Vector3d(fit.params[3], fit.params[4], fit.params[5]) - apex), 0.02);
        ++variant;
    }
    for (double share : { 0.0, 0.2, 0.4 }) {
        SCOPED_TRACE(describeCase("circle", share, variant));
        const PointSet set = makeCircle(0.5, -2.0, 0.3, inlierPoints, sigma, share, 500 + variant);
        ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
        fit.setParameterCount(3);
        fit.setSampleSize(3);
        ASSERT_TRUE(fit.fit(FitKindCircle, circleResidual));
        EXPECT_NEAR(fit.params[0], 0.5, lengthTolerance());
        EXPECT_NEAR(fit.params[1], -2.0, lengthTolerance());
        EXPECT_NEAR(fit.params[2], 0.3, lengthTolerance());
        ++variant;
    }
}

TEST_F(ModelFitTest, CylinderRetryReportsTheGivenPoints)
{
    // A small cloud, half outliers, on which the first fit fails with this
    // seed: the driver's retries with the points turned (and shifted) must
    // still describe the cylinder where the points are.
    const Vector3d axis = direction(5, 25);
    const Vector3d point(0.3, -0.2, 0.1);
    const PointSet set = makeCylinder(point, axis, 0.1, 0.6, 20, sigma, 0.5, 1);
    orvSrand(1);
    ModelFit first(set.xyz.data(), set.count(), nullptr, 1);
    first.setParameterCount(6);
    first.setSampleSize(6);
    ASSERT_FALSE(first.fit(FitKindCylinder, cylinderResidual)) << "the case no longer needs a retry";

    orvSrand(1);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
    ASSERT_TRUE(cylinder);
    EXPECT_EQ(fit.status, ModelFitOk);
    EXPECT_NEAR(cylinder->getRadius(), 0.1, lengthTolerance());
    EXPECT_LT(axisAngle(cylinder->direction, axis), 0.01);
    EXPECT_LT(pointLineDistance(point, cylinder->getAxisStart(), cylinder->direction), lengthTolerance());
    // The points are back where they were.
    for (int i = 0; i < fit.pointCount; ++i)
        EXPECT_LT(
            length(Vector3d(fit.points[i]) - Vector3d(set.xyz[3 * i], set.xyz[3 * i + 1], set.xyz[3 * i + 2])), 1e-5);
    EXPECT_TRUE(shown.empty());
}

// ---- fixed parameters ----

TEST_F(ModelFitTest, FixedSphereRadiusStaysFixed)
{
    const PointSet set = makeSphere(Vector3d(0.5, 0.5, 0.5), 0.1, inlierPoints, sigma, 0.2, 11);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    fit.fixParameter(0, 0.1015);
    std::unique_ptr<SphereCore> sphere(fitSphere(fit));
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->getRadius(), 0.1015);
    EXPECT_LT(length(sphere->centre - Vector3d(0.5, 0.5, 0.5)), 0.003);
}

TEST_F(ModelFitTest, FixedCylinderRadiusStaysFixed)
{
    const Vector3d axis = direction(10, 80);
    const PointSet set = makeCylinder(Vector3d(0, 0, 0), axis, 0.25, 1.0, inlierPoints, sigma, 0.2, 12);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    EXPECT_EQ(fit.fixParameter(2, 0.252), 1);
    std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
    ASSERT_TRUE(cylinder);
    EXPECT_EQ(cylinder->getRadius(), 0.252);
    EXPECT_LT(axisAngle(cylinder->direction, axis), 0.01);
}

TEST_F(ModelFitTest, FixedPlaneNormalRunsAsDistanceFit)
{
    const Vector3d n = unit(Vector3d(0.2, -0.3, 1.0));
    const PointSet set = makePlane(n, Vector3d(0, 0, 2), 1.0, inlierPoints, sigma, 0.3, 13);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    // A normal that is a little off: it must survive the fit unchanged.
    const Vector3d fixedNormal = unit(Vector3d(0.21, -0.3, 1.0));
    fit.fixParameter(0, fixedNormal.x);
    fit.fixParameter(1, fixedNormal.y);
    EXPECT_EQ(fit.fixParameter(2, fixedNormal.z), 3);
    std::unique_ptr<PlaneCore> plane(fitPlane(fit, false));
    ASSERT_TRUE(plane);
    EXPECT_EQ(fit.params[0], fixedNormal.x);
    EXPECT_EQ(fit.params[1], fixedNormal.y);
    EXPECT_EQ(fit.params[2], fixedNormal.z);
    EXPECT_NEAR(plane->distance, dot(n, Vector3d(0, 0, 2)), 0.005);
}

TEST_F(ModelFitTest, FixedZeroNormalIsRejected)
{
    const PointSet set = makePlane(Vector3d(0, 0, 1), Vector3d(0, 0, 2), 1.0, 50, sigma, 0.0, 15);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    for (int i = 0; i < 3; ++i)
        fit.fixParameter(i, 0.0);
    EXPECT_EQ(fitPlane(fit, false), nullptr);
    EXPECT_EQ(fit.status, ModelFitNoSupport);
    ASSERT_EQ(shown.size(), 1u);
}

TEST_F(ModelFitTest, FixedPlanePointStartsThePlaneThere)
{
    const Vector3d n = unit(Vector3d(1, 1, 0));
    const Vector3d through(1.0, 0.0, 0.3);
    const PointSet set = makePlane(n, through, 1.0, inlierPoints, sigma, 0.0, 14);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    fit.fixParameter(3, through.x);
    fit.fixParameter(4, through.y);
    fit.fixParameter(5, through.z);
    std::unique_ptr<PlaneCore> plane(fitPlane(fit, false));
    ASSERT_TRUE(plane);
    EXPECT_NEAR(dot(plane->normal, through), plane->distance, 0.002);
}

TEST_F(ModelFitTest, FixParameterIndexRange)
{
    ModelFit fit;
    EXPECT_EQ(fit.fixParameter(9, 1.0), 1);
    EXPECT_EQ(fit.fixParameter(9, 2.0), 2); // counts twice
    EXPECT_EQ(fit.fixParameter(10, 1.0), 10);
    EXPECT_EQ(fit.fixParameter(-1, 1.0), -1);
    EXPECT_FALSE(fit.freeFlags[9]);
    EXPECT_EQ(fit.fixedValues[9], 2.0);
    fit.setDefaults();
    EXPECT_TRUE(fit.freeFlags[9]);
    EXPECT_EQ(fit.fixedCount, 0);
}

// ---- degenerate input ----

TEST_F(ModelFitTest, DegenerateSetsFailCleanly)
{
    struct Case {
        const char* name;
        std::vector<double> xyz;
        int kind; // 1 plane, 4 sphere, 3 cylinder
        int status;
    };
    std::vector<double> line, same, two;
    for (int i = 0; i < 50; ++i) {
        line.insert(line.end(), { 1.0 + 0.02 * i, 2.0 - 0.01 * i, 0.5 + 0.03 * i });
        same.insert(same.end(), { 3.0, 2.0, 1.0 });
    }
    two = { 0, 0, 0, 1, 0, 0 };
    const std::vector<double> fivePoints = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1 };
    const Case cases[] = {
        { "collinear plane", line, 1, ModelFitNoSupport },
        { "coincident plane", same, 1, ModelFitNoSupport },
        { "collinear sphere", line, 4, ModelFitNoSupport },
        { "coincident sphere", same, 4, ModelFitNoSupport },
        { "collinear cylinder", line, 3, ModelFitNoSupport },
        { "two points for a plane", two, 1, ModelFitTooFewInliers },
        { "three points for a sphere", { 0, 0, 0, 1, 0, 0, 0, 1, 0 }, 4, ModelFitTooFewInliers },
        { "five points for a cylinder", fivePoints, 3, ModelFitTooFewInliers },
        { "no points", {}, 1, ModelFitTooFewInliers },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        ModelFit fit(c.xyz.data(), static_cast<int>(c.xyz.size() / 3), nullptr, 1);
        bool made = false;
        if (c.kind == 1) {
            std::unique_ptr<PlaneCore> r(fitPlane(fit, false));
            made = r != nullptr;
        } else if (c.kind == 4) {
            std::unique_ptr<SphereCore> r(fitSphere(fit));
            made = r != nullptr;
        } else {
            std::unique_ptr<CylinderCore> r(fitCylinder(fit));
            made = r != nullptr;
        }
        EXPECT_FALSE(made);
        EXPECT_EQ(fit.status, c.status);
        // The driver shows the status text once with the value 0.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, modelFitStatusText(c.status));
        EXPECT_EQ(shown[0].second, 0);
    }
}

// A point with a coordinate that is not a finite number (or too large for
// single precision) is no point: the fit sets it aside as an outlier, on the
// plane path and the general path alike, instead of letting it spoil the
// estimate over all points and refusing a cloud that holds the model well.
// Too few points left is refused as too few inliers.
TEST_F(ModelFitTest, PointsThatAreNoPointsAreSetAside)
{
    const Vector3d normal = unit(Vector3d(0.2, -0.3, 1)), centre(1, 2, 3);
    const double bad[] = { std::nan(""), INFINITY, -1e300 };
    for (int kind : { 1, 4 }) {
        for (double value : bad) {
            for (int at : { 0, 211, inlierPoints - 1 }) {
                for (int coordinate = 0; coordinate < 3; coordinate += 2) {
                    SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(value) + " at " + std::to_string(at) + "."
                        + std::to_string(coordinate));
                    PointSet set = kind == 1 ? makePlane(normal, centre, 1.0, inlierPoints, sigma, 0.2, 90)
                                             : makeSphere(centre, 0.5, inlierPoints, sigma, 0.2, 91);
                    set.xyz[static_cast<size_t>(3 * at + coordinate)] = value;
                    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
                    if (kind == 1) {
                        std::unique_ptr<PlaneCore> plane(fitPlane(fit, false));
                        ASSERT_TRUE(plane) << fit.status;
                        EXPECT_LT(axisAngle(plane->normal, normal), 0.002);
                        EXPECT_NEAR(dot(plane->normal, centre), plane->distance, lengthTolerance());
                    } else {
                        std::unique_ptr<SphereCore> sphere(fitSphere(fit));
                        ASSERT_TRUE(sphere) << fit.status;
                        EXPECT_NEAR(sphere->getRadius(), 0.5, lengthTolerance());
                        EXPECT_LT(length(sphere->centre - centre), lengthTolerance());
                    }
                    EXPECT_EQ(fit.inlierFlags[static_cast<size_t>(at)], 0);
                    EXPECT_TRUE(std::isfinite(fit.rms));
                    EXPECT_EQ(fit.inlierCount, std::count(fit.inlierFlags.begin(), fit.inlierFlags.end(), 1));
                }
            }
        }
    }
    EXPECT_TRUE(shown.empty());

    // Two points left of five: too few for a plane, and said so.
    const std::vector<double> mostlyNone = { 0, 0, 0, NAN, 0, 0, 1, 0, 0, 0, INFINITY, 0, 0, 0, NAN };
    ModelFit few(mostlyNone.data(), 5, nullptr, 1);
    few.setParameterCount(4);
    few.setSampleSize(3);
    EXPECT_FALSE(few.fit(FitKindPlane, planeResidual));
    EXPECT_EQ(few.status, ModelFitTooFewInliers);

    // The mean of all points is that of the points.
    const std::vector<double> xyz = { 0, 0, 0, NAN, 5, 5, 2, 0, 0 };
    ModelFit three(xyz.data(), 3, nullptr, 1);
    const Vector3d mean = three.centroid(true);
    EXPECT_EQ(mean.x, 1.0);
    EXPECT_EQ(mean.y, 0.0);
    EXPECT_EQ(mean.z, 0.0);
}

// While messages are held a failing driver shows nothing and leaves its
// status; the status reads as one line, and the message function in place
// before comes back.
TEST_F(ModelFitTest, HeldMessagesShowNothingAndTheStatusReadsAsOneLine)
{
    std::vector<double> line;
    for (int i = 0; i < 50; ++i)
        line.insert(line.end(), { 1.0 + 0.02 * i, 2.0 - 0.01 * i, 0.5 + 0.03 * i });
    {
        const ModelFitMessagesHeld held;
        ModelFit fit(line.data(), 50, nullptr, 1);
        std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
        EXPECT_EQ(cylinder, nullptr);
        EXPECT_EQ(fit.status, ModelFitNoSupport);
        EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(modelFitMessageFunction(), &captureMessage);
    const struct {
        int status;
        const char* line;
    } lines[] = {
        { ModelFitNoSupport, "The data does not provide enough support for the desired model." },
        { ModelFitTooFewInliers, "There are not enough inliers to fit the desired model." },
        { ModelFitAborted, "Fitting aborted by user." },
        { ModelFitCloudTooSmall, "Insufficient cloud size." },
        { 42, "" },
    };
    for (const auto& l : lines)
        EXPECT_EQ(modelFitStatusLine(l.status), l.line) << l.status;
}

TEST_F(ModelFitTest, FitWithoutRoomForParametersFails)
{
    const PointSet set = makeSphere(Vector3d(0, 0, 0), 0.2, 100, sigma, 0.0, 24);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    fit.setSampleSize(4);
    EXPECT_FALSE(fit.fit(FitKindSphere, sphereResidual)); // no setParameterCount
    EXPECT_EQ(fit.status, ModelFitNoSupport);
    fit.setParameterCount(4);
    EXPECT_FALSE(fit.fit(FitKindSphere, nullptr));
    EXPECT_FALSE(fit.fit(6, sphereResidual));
    EXPECT_EQ(fit.status, ModelFitNoSupport);
    EXPECT_TRUE(fit.fit(FitKindSphere, sphereResidual));
    EXPECT_EQ(fit.status, ModelFitOk);
}

TEST_F(ModelFitTest, QuietPlaneFailureShowsNothing)
{
    const std::vector<double> line = { 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3 };
    ModelFit fit(line.data(), 4, nullptr, 1);
    EXPECT_EQ(fitPlane(fit, true), nullptr);
    EXPECT_EQ(fit.status, ModelFitNoSupport);
    EXPECT_TRUE(shown.empty());
}

// ---- the robust search itself ----

TEST_F(ModelFitTest, TrialCountsOfRandomSampling)
{
    ModelFit fit;
    const int expected[][2] = { { 3, 22 }, { 4, 46 }, { 6, 190 } };
    for (const auto& e : expected) {
        fit.setSampleSize(e[0]);
        EXPECT_EQ(fit.ransacTrials(0.5), e[1]) << "sample size " << e[0];
    }
    fit.setSampleSize(3);
    EXPECT_EQ(fit.ransacTrials(1.0), 1);
    EXPECT_EQ(fit.ransacTrials(0.0), 10000); // ln q = 0
}

TEST_F(ModelFitTest, RandomIndicesCoverEveryPoint)
{
    orvSrand(1);
    for (int n : { 1, 2, 7, 32767, 32768, 32769, 1000000 }) {
        int lowest = n, highest = -1;
        const int draws = n < 100 ? 2000 : 400000;
        for (int k = 0; k < draws; ++k) {
            const int i = randomPointIndex(n);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, n);
            lowest = std::min(lowest, i);
            highest = std::max(highest, i);
        }
        EXPECT_EQ(lowest, 0) << n;
        if (n < 100)
            EXPECT_EQ(highest, n - 1) << "the last point must be drawable, n = " << n;
        else
            EXPECT_GT(highest, n - n / 1000) << n;
    }
    // With 10^6 points, indices beyond the 15-bit grid are reached.
    bool offGrid = false;
    for (int k = 0; k < 1000 && !offGrid; ++k)
        offGrid = randomPointIndex(1000000) % 31 != 0 && randomPointIndex(1000000) % 30 != 0;
    EXPECT_TRUE(offGrid);
}

TEST_F(ModelFitTest, CollinearSamplesAreFailedTrialsOnly)
{
    // 40 % of the points lie exactly on one line away from the plane: many
    // random samples of three points are collinear and give no estimate.
    // Those trials fail, the search goes on, and the plane is found.
    PointSet set = makePlane(Vector3d(0, 0, 1), Vector3d(0, 0, 0), 1.0, 300, sigma, 0.0, 41);
    for (int i = 0; i < 200; ++i) {
        const double t = (i % 50) * 0.02; // four copies of 50 points on the line
        set.xyz.insert(set.xyz.end(), { -0.5 + t, 0.3, 0.4 + 0.5 * t });
    }
    orvSrand(3);
    const int untouched = orvRand();
    orvSrand(3);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    std::unique_ptr<PlaneCore> plane(fitPlane(fit, false));
    ASSERT_TRUE(plane);
    EXPECT_NE(orvRand(), untouched) << "the random-sample pass was not reached";
    EXPECT_LT(axisAngle(plane->normal, Vector3d(0, 0, 1)), 0.01);
    EXPECT_NEAR(plane->distance, 0.0, lengthTolerance());
}

TEST_F(ModelFitTest, NoRandomSamplingWhenTheFirstPassFindsSupport)
{
    const PointSet set = makePlane(Vector3d(0, 0, 1), Vector3d(0, 0, 0), 1.0, inlierPoints, sigma, 0.0, 21);
    orvSrand(77);
    const int expectedNext = orvRand();
    orvSrand(77);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    std::unique_ptr<PlaneCore> plane(fitPlane(fit, false));
    ASSERT_TRUE(plane);
    EXPECT_EQ(orvRand(), expectedNext);
}

TEST_F(ModelFitTest, ResultsRepeatForAFixedSeed)
{
    const PointSet set = makeCylinder(Vector3d(0, 0, 0), direction(20, 30), 0.1, 1.0, 300, sigma, 0.4, 22);
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
        orvSrand(99);
        ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
        std::unique_ptr<CylinderCore> c(fitCylinder(fit));
        ASSERT_TRUE(c);
        if (run == 0)
            first = fit.params;
        else
            EXPECT_EQ(fit.params, first);
    }
}

TEST_F(ModelFitTest, ResultsDoNotDependOnTheThreadCount)
{
    // Clouds large enough that classification and refinement run in many
    // blocks and the random samples are scored on a subset: each kind must
    // come out the same to the last bit on one thread and on several.
    struct Case {
        const char* name;
        PointSet set;
        int kind;
    };
    const Case cases[] = {
        { "plane", makePlane(unit(Vector3d(1, -2, 3)), Vector3d(4, -2, 1), 2.0, 20000, sigma, 0.4, 61), FitKindPlane },
        { "sphere", makeSphere(Vector3d(-3, 5, 1), 0.4, 20000, sigma, 0.4, 62), FitKindSphere },
        { "cylinder", makeCylinder(Vector3d(6, 1, 2), direction(35, 20), 0.15, 2.0, 20000, sigma, 0.4, 63),
            FitKindCylinder },
        { "cone", makeCone(Vector3d(2, -4, 3), direction(-20, 50), 0.4, 0.3, 1.2, 20000, sigma, 0.4, 64), FitKindCone },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> params[2];
        std::vector<char> flags[2];
        double rms[2] = { 0, 0 };
        for (int run = 0; run < 2; ++run) {
            setWorkerThreadCount(run == 0 ? 1 : 6);
            orvSrand(31);
            ModelFit fit(c.set.xyz.data(), c.set.count(), nullptr, 1);
            bool ok = false;
            if (c.kind == FitKindPlane) {
                ok = std::unique_ptr<PlaneCore>(fitPlane(fit, false)) != nullptr;
            } else if (c.kind == FitKindSphere) {
                ok = std::unique_ptr<SphereCore>(fitSphere(fit)) != nullptr;
            } else if (c.kind == FitKindCylinder) {
                ok = std::unique_ptr<CylinderCore>(fitCylinder(fit)) != nullptr;
            } else {
                fit.setParameterCount(6);
                fit.setSampleSize(6);
                ok = fit.fit(FitKindCone, coneResidual);
            }
            ASSERT_TRUE(ok);
            params[run] = fit.params;
            flags[run] = fit.inlierFlags;
            rms[run] = fit.rms;
        }
        setWorkerThreadCount(0);
        EXPECT_EQ(params[0], params[1]);
        EXPECT_TRUE(flags[0] == flags[1]);
        EXPECT_EQ(rms[0], rms[1]);
    }
    EXPECT_TRUE(shown.empty());
}

namespace {
// The plane's residual under another name: the engine then fits it by the
// general path, iterative least squares included.
void planeResidualElsewhere(const Vector3d& q, const Matrix& params, double* residual, double* gradient)
{
    planeResidual(q, params, residual, gradient);
}
} // namespace

TEST_F(ModelFitTest, PlanesFromInlierSumsMatchTheGeneralPath)
{
    // Planes are estimated and refined from sums their classifications
    // gather. Against the general path on the same points and seed: clean and
    // with outliers, an odd count (a block ends on a point alone), points far
    // from the origin, and a point with a coordinate that is not a number,
    // which both set aside alike.
    // A stray point far from the plane comes first in some clouds: the sums
    // must not lose the plane's millimetres to its kilometres. Planes through
    // the origin and a cloud of four points come out on the same side as the
    // general path's estimate puts them.
    struct Case {
        const char* name;
        Vector3d normal;
        Vector3d centre;
        double size;
        int inliers;
        double share;
        bool unreadable;
        double noise;
        Vector3d stray; // put first when not zero
    };
    const Case cases[] = {
        { "clean", unit(Vector3d(0.2, -0.3, 1)), Vector3d(1, 2, 3), 1.0, 5001, 0.0, false, sigma, Vector3d() },
        { "outliers", unit(Vector3d(1, 2, -2)), Vector3d(-2, 1, 0.5), 2.0, 30000, 0.4, false, sigma, Vector3d() },
        { "far", unit(Vector3d(0.25, -0.35, 0.9)), Vector3d(6000, -3500, 120), 4.0, 20001, 0.4, false, sigma,
            Vector3d() },
        { "not a number", unit(Vector3d(0, 1, 1)), Vector3d(0, 0, 2), 1.0, 20000, 0.2, true, sigma, Vector3d() },
        { "exact floor, stray point first", Vector3d(0, 0, 1), Vector3d(0.25, 0.25, 0.5), 0.5, 20000, 0.0, false, 0.0,
            Vector3d(1e4, 1e4, 1e4) },
        { "stray point first", unit(Vector3d(0.2, -0.3, 1)), Vector3d(1, 2, 3), 1.0, 20000, 0.0, false, sigma,
            Vector3d(1e5, 5e4, 3e4) },
        { "floor through the origin", Vector3d(0, 0, 1), Vector3d(0, 0, 0), 2.0, 20000, 0.4, false, sigma, Vector3d() },
        { "wall through the origin", unit(Vector3d(1, 1, 0)), Vector3d(0, 0, 1), 2.0, 20000, 0.4, false, sigma,
            Vector3d() },
        { "four points", unit(Vector3d(0.2, -0.3, 1)), Vector3d(1, 2, 3), 1.0, 4, 0.0, false, 0.0, Vector3d() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointSet set = makePlane(c.normal, c.centre, c.size, c.inliers, c.noise, c.share, 70);
        if (c.unreadable)
            set.xyz[3 * 777 + 1] = std::nan("");
        if (length(c.stray) > 0.0)
            set.xyz.insert(set.xyz.begin(), { c.stray.x, c.stray.y, c.stray.z });
        std::vector<double> params[2];
        int inliers[2] = { 0, 0 };
        double rms[2] = { 0, 0 };
        for (int path = 0; path < 2; ++path) {
            orvSrand(5);
            ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
            fit.setParameterCount(4);
            fit.setSampleSize(3);
            const bool ok = fit.fit(FitKindPlane, path == 0 ? planeResidual : planeResidualElsewhere);
            ASSERT_TRUE(ok) << fit.status;
            if (c.unreadable) {
                EXPECT_EQ(fit.inlierFlags[777], 0);
            }
            const double len = length(Vector3d(fit.params[0], fit.params[1], fit.params[2]));
            for (int i = 0; i < 4; ++i)
                params[path].push_back(fit.params[i] / len);
            inliers[path] = fit.inlierCount;
            rms[path] = fit.rms;
            EXPECT_EQ(fit.inlierCount, std::count(fit.inlierFlags.begin(), fit.inlierFlags.end(), 1));
            EXPECT_TRUE(std::isfinite(fit.rms));
        }
        // Both converge on the least-squares plane of the same inliers, on
        // the same side of it.
        const Vector3d n0(params[0][0], params[0][1], params[0][2]), n1(params[1][0], params[1][1], params[1][2]);
        EXPECT_GT(dot(n0, n1), 0.0);
        EXPECT_LT(axisAngle(n0, n1), 1e-6);
        EXPECT_NEAR(params[0][3], params[1][3], 1e-6 * (1.0 + length(c.centre)));
        EXPECT_LE(std::abs(inliers[0] - inliers[1]), set.count() / 1000);
        EXPECT_LT(axisAngle(n0, c.normal), 0.002);
        // The spread each states is the same, and on an exact plane no more
        // than the rounding of the coordinates to single precision.
        EXPECT_NEAR(rms[0], rms[1], 1e-6 * sigma);
        if (c.noise == 0.0) {
            EXPECT_LT(rms[0], 1e-4 * sigma);
        }
    }
}

TEST_F(ModelFitTest, ConeOfManyPointsWithOutliers)
{
    // A cone seen from one side over a short stretch far from its apex, as a
    // scan of a reducer gives it, with 40 % outliers: the apex is found from
    // the surface alone. Several generator seeds, since a search that finds
    // the cone only for some would fail users at random.
    const Vector3d apex(3.3, -9.1, 4.0);
    const Vector3d axis = unit(Vector3d(0.3, -0.2, -0.93));
    const double halfAngle = 25.0 * M_PI / 180.0;
    const PointSet set = makeCone(apex, axis, halfAngle, 0.3, 1.2, 30000, 0.002, 0.4, 65);
    ModelFit settings;
    settings.setTolerance(0.006);
    for (unsigned seed : { 1u, 2u, 3u, 4u, 5u }) {
        SCOPED_TRACE(seed);
        orvSrand(seed);
        ModelFit fit(set.xyz.data(), set.count(), &settings, 1);
        fit.setParameterCount(6);
        fit.setSampleSize(6);
        ASSERT_TRUE(fit.fit(FitKindCone, coneResidual));
        EXPECT_LT(length(Vector3d(fit.params[3], fit.params[4], fit.params[5]) - apex), 0.002);
        EXPECT_LT(axisAngle(anglesToDirection(fit.params[0], fit.params[1]), axis), 0.001);
        EXPECT_NEAR(fit.params[2], halfAngle, 0.001);
        EXPECT_GT(fit.inlierRatio, 0.55);
    }
}

namespace {
struct ReportLog {
    int calls = 0;
    int total = 0;
    int inliers = 0;
    double percent = 0;
    double rms = 0;
};
void recordReport(void* context, int total, int inliers, double percent, double rms)
{
    auto* log = static_cast<ReportLog*>(context);
    ++log->calls;
    log->total = total;
    log->inliers = inliers;
    log->percent = percent;
    log->rms = rms;
}
} // namespace

TEST_F(ModelFitTest, ReportHookSeesEveryClassification)
{
    const PointSet set = makeSphere(Vector3d(0, 0, 0), 0.2, 300, sigma, 0.2, 23);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    ReportLog log;
    fit.report = recordReport;
    std::unique_ptr<SphereCore> none;
    // Without a context the hook stays silent.
    none.reset(fitSphere(fit));
    EXPECT_EQ(log.calls, 0);

    ModelFit again(set.xyz.data(), set.count(), nullptr, 1);
    again.report = recordReport;
    again.reportContext = &log;
    std::unique_ptr<SphereCore> sphere(fitSphere(again));
    ASSERT_TRUE(sphere);
    EXPECT_GT(log.calls, 1);
    EXPECT_EQ(log.total, set.count());
    EXPECT_EQ(log.inliers, again.inlierCount);
    EXPECT_DOUBLE_EQ(log.percent, again.inlierCount * 100.0 / set.count());
    EXPECT_DOUBLE_EQ(log.rms, again.rms);
}

TEST_F(ModelFitTest, SettingsTemplateAndStep)
{
    ModelFit settings;
    settings.setTolerance(0.01);
    settings.setMinSupport(0.5);
    settings.iterations = 4;
    const std::vector<double> xyz = { 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4 };
    ModelFit fit(xyz.data(), 5, &settings, 2);
    EXPECT_EQ(fit.pointCount, 2);
    EXPECT_EQ(fit.points[1].x, 2.0f); // every second point
    EXPECT_EQ(fit.getTolerance(), 0.01);
    EXPECT_EQ(fit.minSupport, 0.5);
    EXPECT_EQ(fit.iterations, 4);
    // A step below 1 takes every point instead of dividing by zero.
    ModelFit all(xyz.data(), 5, nullptr, 0);
    EXPECT_EQ(all.pointCount, 5);
    EXPECT_EQ(all.inlierFlags.size(), 5u);
}

TEST_F(ModelFitTest, PointHelpers)
{
    const std::vector<double> xyz = { 1, 0, 5, 0, 2, 5, -3, 0, 5 };
    ModelFit fit(xyz.data(), 3, nullptr, 1);
    EXPECT_NEAR(length(fit.centroid(true) - Vector3d(-2.0 / 3.0, 2.0 / 3.0, 5.0)), 0.0, 1e-6);
    fit.inlierFlags = { 1, 0, 1 };
    fit.inlierCount = 2;
    EXPECT_NEAR(length(fit.centroid(false) - Vector3d(-1.0, 0.0, 5.0)), 0.0, 1e-6);
    std::vector<Vector3d> in;
    EXPECT_EQ(fit.getInlierPoints(in), 2);
    EXPECT_EQ(in[1].x, -3.0);
    fit.rotatePointsAboutZ(M_PI / 2.0);
    EXPECT_NEAR(fit.points[0].x, 0.0, 1e-6);
    EXPECT_NEAR(fit.points[0].y, 1.0, 1e-6);
    EXPECT_EQ(fit.points[0].z, 5.0f);
    fit.translatePoints(Vector3f(1, 1, 1));
    EXPECT_NEAR(fit.points[0].y, 2.0, 1e-6);
}

// ---- array-level drivers ----

TEST_F(ModelFitTest, PlaneDriversUseOppositeDistanceSigns)
{
    const Vector3d n(0, 0, 1);
    const PointSet set = makePlane(n, Vector3d(0, 0, 1.5), 1.0, inlierPoints, sigma, 0.2, 31);
    ModelFit fit(set.xyz.data(), set.count(), nullptr, 1);
    std::unique_ptr<PlaneCore> plane(fitPlane(fit, false));
    ASSERT_TRUE(plane);

    std::vector<char> flags(set.count(), 7);
    Vector3d normal;
    double distance = 0, ratio = 0, rms = 0;
    ASSERT_TRUE(fitPlaneToPoints(set.xyz.data(), flags.data(), set.count(), nullptr, &normal, &distance, &ratio, &rms));
    EXPECT_NEAR(std::fabs(dot(normal, plane->normal)), 1.0, 1e-6);
    // Same orientation of the normal: the distances have opposite signs.
    const double sign = dot(normal, plane->normal) > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(sign * distance, -plane->distance, 1e-3);
    int count = 0;
    for (char f : flags) {
        EXPECT_TRUE(f == 0 || f == 1);
        count += f;
    }
    EXPECT_NEAR(ratio, static_cast<double>(count) / set.count(), 1e-12);
    EXPECT_GT(ratio, 0.75);
    EXPECT_LT(rms, 2.0 * sigma);
}

TEST_F(ModelFitTest, CylinderSegmentSpansTheInliers)
{
    const Vector3d axis = direction(0, 90); // along -y
    const Vector3d centre(0.5, 1.0, 0.0);
    const PointSet set = makeCylinder(centre, axis, 0.1, 2.0, inlierPoints, sigma, 0.2, 32);
    Vector3d start, end;
    double radius = 0, ratio = 0, rms = 0;
    std::vector<char> flags(set.count());
    ASSERT_TRUE(
        fitCylinderToPoints(set.xyz.data(), flags.data(), set.count(), nullptr, &start, &end, &radius, &ratio, &rms));
    EXPECT_NEAR(radius, 0.1, lengthTolerance());
    // The segment covers the 2 m of points, centred where they are.
    EXPECT_NEAR(length(end - start), 2.0, 0.05);
    EXPECT_LT(length((start + end) / 2.0 - centre), 0.05);
    EXPECT_GT(ratio, 0.7);
}
