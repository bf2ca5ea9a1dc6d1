// Lassos drawn through the program's own view on surfaces a tripod sees at
// a grazing angle: a long hall's floor 1.5 m under the scanner, outlined
// 20 and 25 m away (an incidence of 86 degrees, its scan lines half a metre
// apart on it), with Fit Plane to Cloud; and a Ø0.2 pipe run 1 m over the
// floor seen along its length, outlined 3 to 6 m along it where the eye
// looks 16 to 20 degrees off its axis (the middle's ray through the axis),
// with Fit Pipe to Cloud. The floor is given, the run made right or asked
// with a spread that holds the truth; neither is refused as a surface that
// shows too little of itself or as a gap between objects.
#include "FitResults.h"
#include "FitSweeps.h"
#include "ProgramFixture.h"

#include "services/MeasurementLogText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace grazinglassos {

using fitsweeps::Outcome;

// The hall: 60 m long in y, the tripod at the origin 1.5 m over the floor
// (z = -1.5), the run along y 1 m over the floor and 0.8 m to the east.
const Vector3d hallLow(-6, -4, -1.5), hallHigh(6, 56, 4.5);
const double runX = 0.8, runZ = -0.5, runRadius = 0.1;

struct Shape {
    const char* name;
    bool ball;
    Vector3d point, axis;
    double radius;
};

struct Scene {
    std::vector<Shape> shapes;
};

const Scene hall { { { "run 0.2", false, Vector3d(runX, 0, runZ), Vector3d(0, 1, 0), runRadius } } };

scenescans::Hit castRay(const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    fitsweeps::roomWalls(hallLow, hallHigh, o, d, [&best](double t, const Vector3d& normal, int axis) {
        scenescans::keepNearer(best, t, normal, axis == 2 ? 0.35 : 0.6);
    });
    // The run from 0.5 m to 50 m along y.
    const double wx = o.x - runX, wz = o.z - runZ;
    const double qa = d.x * d.x + d.z * d.z, qb = 2.0 * (d.x * wx + d.z * wz);
    const double qc = wx * wx + wz * wz - runRadius * runRadius;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (qa > 0.0 && disc >= 0.0) {
        const double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
        const Vector3d p = o + d * t;
        if (p.y >= 0.5 && p.y <= 50.0)
            scenescans::keepNearer(best, t, unit(Vector3d(p.x - runX, 0, p.z - runZ)), 0.75);
    }
    return best;
}

class GrazingLassos : public fitsweeps::SweepProgram {
protected:
    void SetUp() override
    {
        // 0.09 degrees between beams both ways, 1 mm of range noise.
        const std::vector<scenescans::Station> stations { { "Tripod", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7401 } };
        const std::string report = fitsweeps::writeScene(QString::fromStdString(program.home.path()) + "/hall",
            scenescans::SweepGrid { 4000, 2000 }, stations, 0.001, "a long hall", castRay);
        ASSERT_FALSE(report.empty());
        openScene(report, stations.size());
    }
};

// From the tripod, a lasso 6 m along and 2 m across the floor about a
// point 20 m away at subsamplings 1 and 2, and 25 m away with every point
// drawn: Fit Plane to Cloud gives the floor, within a degree and 5 mm.
TEST_F(GrazingLassos, AFloorTwentyAndTwentyFiveMetresAwayIsGiven)
{
    struct Seen {
        double away;
        int step;
    };
    for (const Seen seen : { Seen { 20.0, 1 }, Seen { 20.0, 2 }, Seen { 25.0, 1 } }) {
        SCOPED_TRACE(std::to_string(seen.away) + " m, subsampling " + std::to_string(seen.step));
        const Vector3d centre(-1.5, seen.away, -1.5);
        ASSERT_TRUE(
            drawer.draw(seen.step, Vector3d(0, 0, 0), centre, Vector3d(0, 1, 0), Vector3d(1, 0, 0), 3.0, 1.0, 1.0))
            << "the lasso's corners lie in the view";
        const GivenPlane plane = givenPlane();
        ASSERT_TRUE(plane.given) << plane.said;
        EXPECT_GE(std::fabs(plane.normal.z), std::cos(M_PI / 180.0)) << plane.said;
        // The plane's offset is of its normal's side: the floor's points
        // lie on it.
        EXPECT_LE(std::fabs(dot(plane.normal, centre) - plane.offset), 0.005) << plane.said;
    }
}

// From the tripod, a lasso tight round the run 3 to 6 m along it, 16 to 20
// degrees off its axis where its middle meets it, at subsamplings 1 and 2:
// Fit Pipe to Cloud makes the run right or asks with a spread that holds
// the truth; it names no gap between objects.
TEST_F(GrazingLassos, ARunSeenAlongItsLengthIsMadeOrAsked)
{
    struct Seen {
        double along, degrees;
    };
    const Vector3d tripod(0, 0, 0);
    for (const int step : { 1, 2 })
        for (const Seen s : { Seen { 3.0, 16.0 }, Seen { 3.0, 20.0 }, Seen { 4.0, 18.0 }, Seen { 6.0, 16.0 } }) {
            // The eye beside the tripod, as far off the run's axis as
            // makes its ray to the axis at the distance along lie the
            // angle given off it.
            const Vector3d centre(runX, s.along, runZ);
            const double off = s.along * std::tan(s.degrees * M_PI / 180.0);
            const Vector3d sideways = unit(Vector3d(runX - tripod.x, 0, runZ - tripod.z));
            const Vector3d eye = Vector3d(runX, 0, runZ) - sideways * off;
            SCOPED_TRACE(std::to_string(s.along) + " m along, " + std::to_string(s.degrees) + " degrees, subsampling "
                + std::to_string(step));
            const Vector3d sight = unit(centre - eye);
            const Vector3d across = unit(cross(Vector3d(0, 1, 0), sight));
            ASSERT_TRUE(
                drawer.draw(step, eye, centre, Vector3d(0, 1, 0), across, 0.3, 1.3 * runRadius, 1.3 * runRadius))
                << "the lasso's corners lie in the view";
            const fitsweeps::Result result = fitPipe(hall, 0, [](const Shape&) { return true; });
            EXPECT_TRUE(result.outcome == Outcome::Right || (result.outcome == Outcome::Asked && result.spreadHolds))
                << int(result.outcome) << ": " << result.said;
            EXPECT_EQ(result.said.find("a gap between objects"), std::string::npos) << result.said;
        }
}

} // namespace grazinglassos
