// Lassos drawn through the program's own view over every pipe of the sample
// model and both sphere targets, as users draw them: from eyes all round
// each object at two heights, from well inside its outline to three times
// as wide, with every scan point drawn and with every 2nd to 32nd, both
// scans shown; then Fit Pipe or Fit Sphere to Cloud. Each lasso counts as
// made right (the diameter within 2 % of the truth of
// samples/MakeSampleScan.cpp, the axis or centre within 5 mm), asked (a
// question, answered by its default, No), refused, or made wrong. None may
// be made wrong, and of the lassos that hold at least 30 points of the
// object, 95 % must be made right without a question.
//
// The lassos come from one seeded generator. The test run by default takes
// a seeded share of them that covers every object at every subsampling,
// with the cases users reported; ORV_FIT_SWEEP=full runs them all and
// prints the table per object and subsampling. The sweep runs in five
// parts, each a test in a process of its own (the upper rack pipe and the
// tank; the lower rack pipe and the small line; the header and the riser;
// the drain; the sphere targets), so that no one test holds a busy machine
// for long; each part keeps both rules.
#include "FitResults.h"
#include "FitSweeps.h"
#include "ProgramFixture.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fitsweep {

using fitresults::modelObjects;
using fitsweeps::crossings;
using fitsweeps::offAxis;
using fitsweeps::offSurface;

// ---- the truth ----

struct SweepObject {
    const char* name;
    bool sphere;
    Vector3d axis; // pipes: the unit axis
    Vector3d point; // pipes: a point on the axis; spheres: the centre
    double radius;
    // Pipes: where along the axis (from point) the lasso's middle may lie.
    double from, to;
    // The heights of the eyes: absolute, or about the lasso's middle for
    // upright pipes.
    double eyeHeights[2];
    bool heightsAboutMiddle;
};

const SweepObject sweepObjects[] = {
    { "upper rack pipe", false, Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.8), 0.15, -3.0, 5.0, { 0.2, 1.2 }, false },
    { "lower rack pipe", false, Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.3), 0.10, -3.0, 5.0, { 0.0, 1.3 }, false },
    { "small line", false, Vector3d(1, 0, 0), Vector3d(0, 3.7, 1.8), 0.08, -3.0, 5.0, { 0.2, 1.3 }, false },
    { "header", false, Vector3d(0, 1, 0), Vector3d(-4.2, 0, 0.2), 0.20, -3.0, 4.0, { -0.8, 0.9 }, false },
    // Below the flange and above it (the lasso keeps clear of it).
    { "riser", false, Vector3d(0, 0, 1), Vector3d(3.5, -2.5, 0), 0.25, -1.0, 1.9, { -0.6, 0.6 }, true },
    { "drain", false, Vector3d(0, 0, 1), Vector3d(-2, 3, 0), 0.06, -1.0, 2.0, { -0.6, 0.6 }, true },
    { "tank", false, Vector3d(0, 0, 1), Vector3d(3, 2, 0), 0.90, -0.9, 0.2, { -0.6, 0.6 }, true },
    { "sphere SP1", true, Vector3d(), Vector3d(1.0, 1.2, -0.4), 0.075, 0, 0, { -0.9, 0.4 }, false },
    { "sphere SP2", true, Vector3d(), Vector3d(-2.5, -1.5, -0.6), 0.075, 0, 0, { -1.1, 0.3 }, false },
};

// What else stands in the room, for lines of sight: upright and level
// cylinders (the flange too) and the sphere targets.
struct Obstacle {
    Vector3d axis; // null for a ball
    Vector3d point;
    double radius;
    double from, to; // along the axis
};

const Obstacle obstacles[] = {
    { Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.8), 0.15, -5, 7 },
    { Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.3), 0.10, -5, 7 },
    { Vector3d(1, 0, 0), Vector3d(0, 3.7, 1.8), 0.08, -5, 7 },
    { Vector3d(0, 1, 0), Vector3d(-4.2, 0, 0.2), 0.20, -4, 5 },
    { Vector3d(0, 0, 1), Vector3d(3.5, -2.5, 0), 0.25, -1.5, 2.5 },
    { Vector3d(0, 0, 1), Vector3d(3.5, -2.5, 0), 0.36, 0.42, 0.52 }, // the flange
    { Vector3d(0, 0, 1), Vector3d(-2, 3, 0), 0.06, -1.5, 2.5 },
    { Vector3d(0, 0, 1), Vector3d(3, 2, 0), 0.90, -1.5, 0.8 },
    { Vector3d(), Vector3d(1.0, 1.2, -0.4), 0.075, 0, 0 },
    { Vector3d(), Vector3d(-2.5, -1.5, -0.6), 0.075, 0, 0 },
    // The boards on their stands, as balls round them.
    { Vector3d(), Vector3d(1.0, -2.5, -0.3), 0.65, 0, 0 },
    { Vector3d(), Vector3d(-4.0, 2.0, 0.9), 0.65, 0, 0 },
};

// Where the scanners stood (samples/MakeSampleScan.cpp).
const Vector3d stations[] = { Vector3d(0.0, 0.0, 0.0), Vector3d(-2.0, 1.5, 0.25) };

const double roomLow[3] = { -5.0, -4.0, -1.5 };
const double roomHigh[3] = { 7.0, 5.0, 2.5 };

// The distance from q to the obstacle's surface region: to its axis
// segment (or centre), less its radius.
double clearance(const Obstacle& o, const Vector3d& q)
{
    if (length(o.axis) == 0.0)
        return length(q - o.point) - o.radius;
    const double t = std::clamp(dot(q - o.point, o.axis), o.from, o.to);
    return length(q - (o.point + o.axis * t)) - o.radius;
}

// Whether the segment from a to b keeps clear of the obstacle by margin
// (sampled every centimetre).
bool segmentClear(const Obstacle& o, const Vector3d& a, const Vector3d& b, double margin)
{
    const int steps = std::max(2, int(length(b - a) / 0.01));
    for (int k = 0; k <= steps; ++k)
        if (clearance(o, a + (b - a) * (double(k) / steps)) < margin)
            return false;
    return true;
}

bool sameObstacle(const Obstacle& o, const SweepObject& s)
{
    return length(o.point - s.point) < 1e-9 && std::fabs(o.radius - s.radius) < 1e-9
        && length(o.axis - s.axis) < 1e-9;
}

// The object's true surface.
fitsweeps::TrueSurface surfaceOf(const SweepObject& s) { return { s.sphere, s.point, s.axis, s.radius }; }

// Whether a scanner saw the surface point with that outward normal: it
// faces the scanner at less than 75 degrees (beams more oblique than that
// leave a scan's points too far apart to show the surface) and nothing of
// the room stands between.
bool scanned(const Vector3d& p, const Vector3d& normal, const SweepObject& s)
{
    for (const Vector3d& station : stations) {
        if (!(dot(normal, unit(station - p)) > std::cos(75.0 * M_PI / 180.0)))
            continue;
        bool clear = true;
        for (const Obstacle& ob : obstacles)
            if (!sameObstacle(ob, s) && !segmentClear(ob, p + normal * 0.01, station, 0.0))
                clear = false;
        if (clear)
            return true;
    }
    return false;
}

// ---- the lassos ----

struct SweepLasso {
    int object; // into sweepObjects
    int step; // the view's subsampling
    Vector3d eye;
    Vector3d middle; // of the lasso, on the axis or at the centre
    double halfLength; // along the axis (spheres: up and down as seen)
    double halfWidth; // across it as seen
    const char* note = nullptr; // a case a user reported
};

const int sweepSteps[] = { 1, 2, 4, 8, 16, 32 };
const double widthsInRadii[] = { 0.4, 0.8, 1.5, 2.2, 3.0 };

// Every lasso of the sweep, seeded: for each object, eyes every 45 degrees
// round it (jittered) at each of its two heights, 1.2 to 3.5 m away, inside
// the room, clear of every other object and seeing the lasso's middle past
// them (level pipes not seen within 35 degrees of end on); from each eye
// one lasso of each width at each subsampling.
std::vector<SweepLasso> allLassos()
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit01(0.0, 1.0);
    std::vector<SweepLasso> lassos;
    for (int o = 0; o < int(std::size(sweepObjects)); ++o) {
        const SweepObject& s = sweepObjects[o];
        for (int k = 0; k < 8; ++k)
            for (int h = 0; h < 2; ++h) {
                bool placed = false;
                SweepLasso lasso;
                for (int attempt = 0; attempt < 12 && !placed; ++attempt) {
                    const double along = s.sphere ? 0.0 : s.from + (s.to - s.from) * unit01(random);
                    // The riser's lassos keep away from its flange.
                    if (std::string(s.name) == "riser" && along > 0.15 && along < 0.8)
                        continue;
                    const Vector3d middle = s.point + s.axis * along;
                    const double azimuth = (45.0 * k + (unit01(random) - 0.5) * 24.0) * M_PI / 180.0;
                    const double away = 1.2 + 2.3 * unit01(random);
                    const double height = s.heightsAboutMiddle ? middle.z + s.eyeHeights[h] : s.eyeHeights[h];
                    const Vector3d eye(middle.x + away * std::cos(azimuth), middle.y + away * std::sin(azimuth),
                        std::clamp(height, roomLow[2] + 0.3, roomHigh[2] - 0.3));
                    bool inside = true;
                    const double e[3] = { eye.x, eye.y, eye.z };
                    for (int a = 0; a < 3; ++a)
                        inside = inside && e[a] > roomLow[a] + 0.25 && e[a] < roomHigh[a] - 0.25;
                    if (!inside)
                        continue;
                    if (!s.sphere && std::fabs(dot(unit(middle - eye), s.axis)) > std::cos(35.0 * M_PI / 180.0))
                        continue;
                    bool clear = true;
                    for (const Obstacle& ob : obstacles) {
                        if (clearance(ob, eye) < 0.3)
                            clear = false;
                        // The sight line to the object's near side.
                        const Vector3d near = middle + unit(eye - middle) * s.radius;
                        if (!sameObstacle(ob, s) && !segmentClear(ob, eye, near, 0.03))
                            clear = false;
                    }
                    // The middle of the outline shows a side of the object
                    // that a scanner saw: its points are what the eye sees
                    // there.
                    bool shown = false;
                    const Vector3d sight = unit(middle - eye);
                    for (const auto& [at, normal] : crossings(surfaceOf(s), eye, sight))
                        shown = shown || scanned(eye + sight * at, normal, s);
                    if (!clear || !shown)
                        continue;
                    lasso.object = o;
                    lasso.eye = eye;
                    lasso.middle = middle;
                    lasso.halfLength = s.sphere ? 0.0 : 0.25 + 0.25 * unit01(random);
                    placed = true;
                }
                if (!placed)
                    continue;
                // Upright pipes: the lasso stays on the pipe, and on the
                // riser clear of its flange.
                if (!s.sphere && s.axis.z != 0) {
                    double low = -1.45, high = std::string(s.name) == "tank" ? 0.75 : 2.45;
                    const double at = dot(lasso.middle - s.point, s.axis);
                    if (std::string(s.name) == "riser")
                        (at < 0.47 ? high : low) = at < 0.47 ? 0.37 : 0.57;
                    lasso.halfLength = std::min({ lasso.halfLength, at - low, high - at });
                    if (!(lasso.halfLength > 0.1))
                        continue;
                }
                for (double width : widthsInRadii)
                    for (int step : sweepSteps) {
                        SweepLasso l = lasso;
                        l.step = step;
                        l.halfWidth = width * s.radius;
                        if (s.sphere)
                            l.halfLength = l.halfWidth;
                        lassos.push_back(l);
                    }
            }
    }
    return lassos;
}

// The lassos users reported, as rows of the sweep: the sphere target SP1
// from (1.5, -1) with a lasso just round it at every point and a loose one
// at the view's default subsampling, and from the scanner's place with one
// wholly inside its outline; the drain from (0, 0, 0.25) with narrow
// lassos inside its sides (about 5 x 70 pixels at 3.6 m) at the default
// subsampling, from 4 m in front with one of +/-0.048 m x +/-0.30 m at
// every other point, and from the eyes of the earlier checks at the
// default subsampling, inside its sides and across them.
std::vector<SweepLasso> reportedLassos()
{
    const int sp1 = 7, drain = 5;
    const Vector3d ball = sweepObjects[sp1].point;
    const double r = sweepObjects[sp1].radius;
    std::vector<SweepLasso> rows = {
        { sp1, 1, Vector3d(1.5, -1, 0.0), ball, 1.2 * r, 1.2 * r, "SP1 from (1.5, -1), just round it" },
        { sp1, 16, Vector3d(1.5, -1, 0.0), ball, 2.0 * r, 2.0 * r, "SP1 from (1.5, -1), loose" },
        { sp1, 1, Vector3d(0, 0, 0), ball, 0.6 * r, 0.6 * r, "SP1 from the scanner, inside its outline" },
        { sp1, 2, Vector3d(0, 0, 0), ball, 0.6 * r, 0.6 * r, "SP1 from the scanner, inside its outline" },
        { drain, 16, Vector3d(0, 0, 0.25), Vector3d(-2, 3, 0.25), 0.1, 0.007, "drain, 5 x 70 pixels" },
        { drain, 16, Vector3d(0, 0, 0.25), Vector3d(-2, 3, 0.25), 0.1, 0.012, "drain, narrow" },
        { drain, 16, Vector3d(0, 0, 0.25), Vector3d(-2, 3, 0.25), 0.1, 0.02, "drain, narrow" },
        { drain, 2, Vector3d(-2, -1, 0), Vector3d(-2, 3, 0), 0.3, 0.048, "drain from 4 m" },
    };
    for (const Vector3d& eye : { Vector3d(0, 0, 0.5), Vector3d(-1, -2, 0.5) })
        for (double across : { 0.6, 1.6 })
            rows.push_back({ drain, 16, eye, Vector3d(-2, 3, 0.5), 0.6, across * 0.06, "drain, default subsampling" });
    return rows;
}

// The seeded share of the lassos the default run takes: for every object
// and subsampling, three of its lassos.
std::vector<SweepLasso> sharedLassos(const std::vector<SweepLasso>& all)
{
    std::mt19937 random(7);
    std::vector<SweepLasso> chosen;
    for (int o = 0; o < int(std::size(sweepObjects)); ++o)
        for (int step : sweepSteps) {
            std::vector<const SweepLasso*> these;
            for (const SweepLasso& l : all)
                if (l.object == o && l.step == step)
                    these.push_back(&l);
            std::shuffle(these.begin(), these.end(), random);
            for (std::size_t k = 0; k < these.size() && k < 3; ++k)
                chosen.push_back(*these[k]);
        }
    return chosen;
}

enum class Outcome { Right, Asked, Refused, Wrong, NotDrawn };

struct Counts {
    int lassos = 0;
    int held = 0; // with at least 30 points of the object
    int right = 0;
    int heldRight = 0;
    int asked = 0;
    int refused = 0;
    int wrong = 0;
};

class FitSweep : public fitsweeps::SweepProgram {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        view->loadScan("pipe-room.qjc");
        view->loadScan("pipe-room-2.qjc");
        view->getFrame()->resize(1000, 760);
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "equipmentTask"));
        drawer = fitsweeps::LassoDrawer(view);
    }

    // The lasso drawn from its eye and fitted; its outcome, with the points
    // of the object its cloud held and what was made or said.
    Outcome run(const SweepLasso& l, int& objectPoints, std::string& said)
    {
        const SweepObject& s = sweepObjects[l.object];
        const fitsweeps::TrueSurface surface = surfaceOf(s);
        const Vector3d sight = unit(l.middle - l.eye);
        const Vector3d axis = s.sphere ? unit(cross(sight, unit(cross(Vector3d(0, 0, 1), sight)))) : s.axis;
        if (!drawer.draw(l.step, l.eye, l.middle, axis, unit(cross(axis, sight)), l.halfLength, l.halfWidth,
                l.halfWidth))
            return Outcome::NotDrawn;
        objectPoints = 0;
        for (const Vector3d& p : lastSelectedPoints)
            if (offSurface(surface, p) < 0.005)
                ++objectPoints;
        program.clearBoxes();
        measurementLog()->clear();
        const std::vector<PipeObject*> before = modelObjects<PipeObject>(view->getBaseNode());
        mainWindow->action(s.sphere ? "modelFitObjectSphereAction" : "modelFitObjectPipeAction")->trigger();
        const std::vector<std::string> boxes = program.boxes();
        said = boxes.empty() ? std::string() : boxes.back();
        view->hideSelectedClouds();
        const bool asked = boxesContaining(boxes, "?\n") + boxesContaining(boxes, "Make this pipe?") > 0;
        if (s.sphere) {
            const fitsweeps::GivenSphere sphere = fitsweeps::givenSphere(boxes);
            if (!sphere.given)
                return asked ? Outcome::Asked : Outcome::Refused;
            said = sphere.log;
            return std::fabs(sphere.radius - s.radius) <= 0.02 * s.radius && length(sphere.centre - s.point) <= 0.005
                ? Outcome::Right
                : Outcome::Wrong;
        }
        PipeObject* made = nullptr;
        for (PipeObject* pipe : modelObjects<PipeObject>(view->getBaseNode()))
            if (std::find(before.begin(), before.end(), pipe) == before.end())
                made = pipe;
        if (!made)
            return asked ? Outcome::Asked : Outcome::Refused;
        said = std::string(made->getName()) + ": diameter " + std::to_string(2.0 * made->getRadius()) + ", ends off "
            + std::to_string(offAxis(surface, made->getStartPoint())) + " and "
            + std::to_string(offAxis(surface, made->getEndPoint()));
        // A made pipe is taken away again, so that the model stays small.
        made->setDeleted(1);
        return std::fabs(made->getRadius() - s.radius) <= 0.02 * s.radius
                && offAxis(surface, made->getStartPoint()) <= 0.005 && offAxis(surface, made->getEndPoint()) <= 0.005
            ? Outcome::Right
            : Outcome::Wrong;
    }

    // Runs the lassos, tells each outcome that is not right, and adds up
    // the table per object and subsampling.
    std::map<std::pair<int, int>, Counts> sweep(const std::vector<SweepLasso>& lassos, bool verbose)
    {
        std::map<std::pair<int, int>, Counts> table;
        for (const SweepLasso& l : lassos) {
            int objectPoints = 0;
            std::string said;
            const Outcome outcome = run(l, objectPoints, said);
            if (outcome == Outcome::NotDrawn)
                continue;
            Counts& c = table[{ l.object, l.step }];
            ++c.lassos;
            const bool held = objectPoints >= 30;
            c.held += held ? 1 : 0;
            c.right += outcome == Outcome::Right ? 1 : 0;
            c.heldRight += held && outcome == Outcome::Right ? 1 : 0;
            c.asked += outcome == Outcome::Asked ? 1 : 0;
            c.refused += outcome == Outcome::Refused ? 1 : 0;
            c.wrong += outcome == Outcome::Wrong ? 1 : 0;
            const char* word = outcome == Outcome::Right ? "right"
                : outcome == Outcome::Asked              ? "asked"
                : outcome == Outcome::Refused            ? "refused"
                                                         : "WRONG";
            if (verbose || l.note || outcome == Outcome::Wrong || (held && outcome != Outcome::Right))
                std::printf("%s%s%s, subsampling %d, eye (%.2f, %.2f, %.2f), middle (%.2f, %.2f, %.2f), %.3f x %.3f, "
                            "%d of %zu points on it: %s%s%s\n",
                    l.note ? l.note : "", l.note ? ": " : "", sweepObjects[l.object].name, l.step, l.eye.x, l.eye.y, l.eye.z, l.middle.x, l.middle.y,
                    l.middle.z, l.halfLength, l.halfWidth, objectPoints, lastSelectedPoints.size(), word,
                    said.empty() ? "" : ": ", said.substr(0, 400).c_str());
        }
        return table;
    }

    static void printTable(const std::map<std::pair<int, int>, Counts>& table)
    {
        std::printf("| object | subsampling | lassos | with 30+ points of it | made right | of those with 30+ "
                    "| asked | refused | made wrong |\n|---|---|---|---|---|---|---|---|---|\n");
        Counts all;
        for (const auto& [key, c] : table) {
            std::printf("| %s | %d | %d | %d | %d | %d | %d | %d | %d |\n", sweepObjects[key.first].name, key.second,
                c.lassos, c.held, c.right, c.heldRight, c.asked, c.refused, c.wrong);
            all.lassos += c.lassos;
            all.held += c.held;
            all.right += c.right;
            all.heldRight += c.heldRight;
            all.asked += c.asked;
            all.refused += c.refused;
            all.wrong += c.wrong;
        }
        std::printf("| all | | %d | %d | %d | %d | %d | %d | %d |\n", all.lassos, all.held, all.right, all.heldRight,
            all.asked, all.refused, all.wrong);
        std::fflush(stdout);
    }

};

// A part of the sweep: the objects whose lassos it runs.
struct SweepPart {
    const char* name;
    std::vector<int> objects; // into sweepObjects
};

// Named by its name, so that the test's name is the same in every build.
void PrintTo(const SweepPart& part, std::ostream* out) { *out << part.name; }

const SweepPart sweepParts[] = {
    { "UpperRackPipeAndTank", { 0, 6 } },
    { "LowerRackPipeAndSmallLine", { 1, 2 } },
    { "HeaderAndRiser", { 3, 4 } },
    { "Drain", { 5 } },
    { "SphereTargets", { 7, 8 } },
};

class FitSweepPart : public FitSweep, public ::testing::WithParamInterface<SweepPart> { };

TEST_P(FitSweepPart, NoLassoMakesAWrongPipeOrSphereAndThoseOnAnObjectMakeIt)
{
    const std::vector<int>& objects = GetParam().objects;
    const std::vector<SweepLasso> all = allLassos();
    const bool full = std::getenv("ORV_FIT_SWEEP") && std::string(std::getenv("ORV_FIT_SWEEP")) == "full";
    // The share is drawn from the whole sweep, so that each lasso is the
    // same whichever part runs it.
    std::vector<SweepLasso> lassos;
    for (const SweepLasso& l : full ? all : sharedLassos(all))
        lassos.push_back(l);
    for (const SweepLasso& l : reportedLassos())
        lassos.push_back(l);
    lassos.erase(std::remove_if(lassos.begin(), lassos.end(),
                     [&](const SweepLasso& l) {
                         return std::find(objects.begin(), objects.end(), l.object) == objects.end();
                     }),
        lassos.end());
    ASSERT_FALSE(lassos.empty());
    const auto table = sweep(lassos, std::getenv("ORV_FIT_SWEEP_VERBOSE") != nullptr);
    printTable(table);
    Counts total;
    for (const auto& [key, c] : table) {
        total.held += c.held;
        total.heldRight += c.heldRight;
        total.wrong += c.wrong;
    }
    EXPECT_EQ(total.wrong, 0);
    EXPECT_GT(total.held, 0);
    EXPECT_GE(total.heldRight, 0.95 * total.held);
}

INSTANTIATE_TEST_SUITE_P(Parts, FitSweepPart, ::testing::ValuesIn(sweepParts),
    [](const ::testing::TestParamInfo<SweepPart>& info) { return std::string(info.param.name); });

} // namespace fitsweep
