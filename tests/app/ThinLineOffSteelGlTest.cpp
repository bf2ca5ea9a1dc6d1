// A thin instrument line before steel, through the program's own lassos: a
// room with a 0.3 m column, and two Ø0.0334 lines upright before its
// flange, 15 mm and 30 mm clear of it, scanned from two stations 2.5 to 3
// m off with a beam a step wide (the scanner mixes the lines' silhouettes
// with the flange behind them), its direction off by up to 0.05 mrad and 1
// mm of range noise.
//
// From the first station's place and from an eye beside it, lassos narrow
// inside a line, inside it, tight round it, loose round it (taking the
// flange) and half over it, at subsamplings 1, 2 and 16; then Fit Pipe to
// Cloud. Each line is made right or asked with its own diameter and a
// spread that holds it, never made as the column or anything else; only an
// outline too sparse to hold 30 of its points may be refused. The default
// run draws a seeded share that tries each line at every subsampling;
// ORV_FIT_SWEEP=full draws them all (ORV_FIT_SWEEP_VERBOSE tells each).
#include "FitSweeps.h"

#include "samples/SceneBoxes.h"
#include "samples/SceneScans.h"
#include "view3d/LassoSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace thinlineoffsteel {

using fitsweeps::Kind;

// An upright line.
struct Shape {
    const char* name;
    Vector3d point;
    Vector3d axis;
    double radius;
};

struct Scene {
    Vector3d low, high; // the room
    Vector3d columnLow, columnHigh; // the column, a box
    std::vector<Shape> shapes;
    std::vector<scenescans::Station> stations;
};

// 0.09 degrees between beams both ways: 4 to 5 mm on the lines.
const scenescans::SweepGrid sweepGrid { 4000, 2000 };

constexpr double lineRadius = 0.0167;
constexpr double flangeY = 2.7;

Scene columnAndLines()
{
    return { Vector3d(-4, -3.5, -1.5), Vector3d(5, 5, 2.5), Vector3d(-0.15, flangeY, -1.5),
        Vector3d(0.15, flangeY + 0.3, 2.5),
        {
            { "line 15 mm off the flange", Vector3d(0.07, flangeY - 0.015 - lineRadius, 0), Vector3d(0, 0, 1),
                lineRadius },
            { "line 30 mm off the flange", Vector3d(-0.07, flangeY - 0.03 - lineRadius, 0), Vector3d(0, 0, 1),
                lineRadius },
        },
        { { "Station 1", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 13611 },
            { "Station 2", Vector3d(0, 0, 0.4), Vector3d(1.2, 0.4, 0.3), 13612 } } };
}

fitsweeps::TrueSurface surfaceOf(const Shape& s) { return { false, s.point, s.axis, s.radius }; }

double hitLine(const Shape& s, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    const double endless = std::numeric_limits<double>::infinity();
    return fitsweeps::firstHit(surfaceOf(s), -endless, endless, false, o, d, normal);
}

// Where a ray enters the column, or infinity; the face's normal.
double hitColumn(const Scene& scene, const Vector3d& o, const Vector3d& d, Vector3d& normal)
{
    return scenescans::rayEntersBox(scene.columnLow, scene.columnHigh, o, d, normal, 1e-6, 1e-12);
}

scenescans::Hit castRay(const Scene& scene, const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    fitsweeps::roomWalls(scene.low, scene.high, o, d, [&best](double t, const Vector3d& normal, int axis) {
        scenescans::keepNearer(best, t, normal, axis == 2 ? 0.35 : 0.6);
    });
    Vector3d normal;
    const double t = hitColumn(scene, o, d, normal);
    scenescans::keepNearer(best, t, normal, 0.7);
    for (const Shape& s : scene.shapes) {
        const double at = hitLine(s, o, d, normal);
        scenescans::keepNearer(best, at, normal, 0.75);
    }
    return best;
}

struct Lasso {
    int shape;
    Kind kind;
    int step;
    Vector3d eye, centre, along, across;
    double halfLength, left, right;
};

const Vector3d eyes[] = { Vector3d(0, 0, 0), Vector3d(0.5, 0.4, 0.3) };

std::vector<Lasso> lassosOf(const Scene& scene)
{
    std::vector<Lasso> lassos;
    for (int k = 0; k < int(scene.shapes.size()); ++k)
        for (const Vector3d& eye : eyes)
            for (const int step : fitsweeps::sweepSteps)
                for (const Kind kind : { Kind::Narrow, Kind::Inside, Kind::Tight, Kind::Loose, Kind::HalfOver }) {
                    const Shape& s = scene.shapes[std::size_t(k)];
                    const Vector3d centre = s.point + s.axis * 0.2;
                    const Vector3d sight = unit(centre - eye);
                    Lasso l { k, kind, step, eye, centre, s.axis, unit(cross(s.axis, sight)), 0.25, 0.0, 0.0 };
                    fitsweeps::lassoWidths(kind, s.radius, nullptr, 0.0, l.across, l.left, l.right);
                    lassos.push_back(l);
                }
    return lassos;
}

class ThinLineOffSteel : public fitsweeps::SweepProgram {
protected:
    void open(const Scene& scene)
    {
        scenescans::Artefacts artefacts;
        artefacts.footprint = 1.0;
        artefacts.beamNoise = 0.00005;
        const std::string report = fitsweeps::writeScene(
            QString::fromStdString(program.home.path()) + "/scene", sweepGrid, scene.stations, 0.001,
            "column and lines", [&scene](const Vector3d& o, const Vector3d& d) { return castRay(scene, o, d); },
            artefacts);
        ASSERT_FALSE(report.empty());
        openScene(report, scene.stations.size());
    }
};

TEST_F(ThinLineOffSteel, AThinLineOffAColumnsFlangeIsMadeOrAskedWithItsOwnDiameter)
{
    const Scene scene = columnAndLines();
    open(scene);
    if (HasFatalFailure())
        return;
    const bool full = fitsweeps::fullSweep();
    const std::vector<Lasso> all = lassosOf(scene);
    const std::vector<Lasso> lassos
        = full ? all : fitsweeps::sharedLassos(all, [](const Lasso& l) { return l.kind == Kind::Tight; }, 1, false);
    fitsweeps::Counts counts;
    for (const Lasso& l : lassos) {
        ASSERT_TRUE(drawer.draw(l.step, l.eye, l.centre, l.along, l.across, l.halfLength, l.left, l.right));
        const Shape& s = scene.shapes[std::size_t(l.shape)];
        const int points = pointsOn([&](const Vector3d& p) { return fitsweeps::offSurface(surfaceOf(s), p); });
        const fitsweeps::Result result = fitPipe(scene, l.shape, [](const Shape&) { return true; });
        const bool clear = points >= 30;
        const bool right = counts.add(result, false, clear);
        if (!right || fitsweeps::everyLassoTold())
            std::printf("%s, %s, subsampling %d, eye (%.1f, %.1f, %.1f), %d of %zu points on it: %s: %s\n", s.name,
                fitsweeps::kindName(l.kind), l.step, l.eye.x, l.eye.y, l.eye.z, points, lastSelectedPoints.size(),
                result.outcome == fitsweeps::Outcome::Right ? "right"
                    : result.outcome == fitsweeps::Outcome::Asked
                    ? (result.spreadHolds ? "asked" : "ASKED, SPREAD MISSES")
                    : result.outcome == fitsweeps::Outcome::Refused ? (clear ? "REFUSED, CLEAR" : "refused")
                    : result.outcome == fitsweeps::Outcome::Another ? "ANOTHER OBJECT"
                                                                    : "WRONG",
                result.said.substr(0, 400).c_str());
    }
    std::printf("lassos %d, right %d, asked %d (spread holds %d), refused %d (clear %d), wrong %d, another %d\n",
        counts.lassos, counts.right, counts.asked, counts.askedHeld, counts.refused, counts.clearRefused,
        counts.wrong, counts.another);
    std::fflush(stdout);
    EXPECT_GE(counts.lassos, int(scene.shapes.size()) * 3);
    EXPECT_EQ(counts.wrong, 0);
    EXPECT_EQ(counts.another, 0);
    EXPECT_GE(20 * counts.askedHeld, 19 * counts.asked) << counts.asked - counts.askedHeld << " of "
                                                        << counts.asked << " questions' spreads miss";
    EXPECT_LE(20 * counts.clearRefused, counts.clear) << counts.clearRefused << " of " << counts.clear
                                                      << " clear outlines refused";
    EXPECT_GT(counts.clear, 0);
}

} // namespace thinlineoffsteel
