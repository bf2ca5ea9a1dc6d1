#pragma once
// What the sweeps of fits over lassos share: the true surface of an object
// (a pipe's cylinder or a ball), where a sight line meets it and how far a
// point lies off it; the lasso drawn through the program's own view at a
// subsampling; the pipe Fit Pipe to Cloud made and the sphere Fit Sphere to
// Cloud gave, judged against the truth; a scene's scans written by the
// samples' scene writer; the lassos of each kind a sweep draws from an eye,
// and the seeded share of them its default run takes; the sweep of a part's
// lassos; and the table of what the lassos gave.

#include "FitResults.h"
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "math/Vector3.h"
#include "model/entities/PipeObject.h"
#include "samples/SceneScans.h"
#include "services/BackingFrame.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fitsweeps {

// A pipe's surface (the cylinder about point along the unit axis, without
// ends) or a ball's (about point).
struct TrueSurface {
    bool ball;
    Vector3d point;
    Vector3d axis;
    double radius;
};

// Where a ray from eye along the unit direction d enters and leaves the
// surface (how far along it), with the surface's outward normal there.
inline std::vector<std::pair<double, Vector3d>> crossings(const TrueSurface& s, const Vector3d& eye, const Vector3d& d)
{
    std::vector<std::pair<double, Vector3d>> out;
    const Vector3d w = eye - s.point;
    const Vector3d axis = s.ball ? Vector3d() : s.axis;
    const Vector3d m = d - axis * dot(d, axis), q = w - axis * dot(w, axis);
    const double a = dot(m, m), b = 2.0 * dot(m, q), c = dot(q, q) - s.radius * s.radius;
    const double disc = b * b - 4.0 * a * c;
    if (!(a > 0.0) || disc < 0.0)
        return out;
    for (double sign : { -1.0, 1.0 }) {
        const double t = (-b + sign * std::sqrt(disc)) / (2.0 * a);
        const Vector3d v = eye + d * t - s.point;
        out.emplace_back(t, unit(v - axis * dot(v, axis)));
    }
    return out;
}

// The distance of q from the axis line (a ball's centre), and from the
// surface.
inline double offAxis(const TrueSurface& s, const Vector3d& q)
{
    const Vector3d w = q - s.point;
    return s.ball ? length(w) : length(w - s.axis * dot(w, s.axis));
}

inline double offSurface(const TrueSurface& s, const Vector3d& q) { return std::fabs(offAxis(s, q) - s.radius); }

// Where a ray from o along the unit d first meets the surface beyond o: a
// pipe's only between from and to along its axis, its ends closed flat
// when closedEnds. How far, and the outward normal there (left as it was
// where the ray meets nothing); infinity for nowhere.
inline double firstHit(const TrueSurface& s, double from, double to, bool closedEnds, const Vector3d& o,
    const Vector3d& d, Vector3d& normal)
{
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [t, n] : crossings(s, o, d)) {
        const double along = s.ball ? 0.0 : dot(o + d * t - s.point, s.axis);
        if (t > 1e-6 && t < best && along >= from && along <= to) {
            best = t;
            normal = n;
        }
    }
    if (!closedEnds || s.ball)
        return best;
    const double speed = dot(d, s.axis);
    if (std::fabs(speed) > 1e-12)
        for (const double end : { from, to }) {
            const double t = (end - dot(o - s.point, s.axis)) / speed;
            const Vector3d v = o + d * t - s.point;
            if (t > 1e-6 && t < best && length(v - s.axis * dot(v, s.axis)) <= s.radius) {
                best = t;
                normal = s.axis * (end == to ? 1.0 : -1.0);
            }
        }
    return best;
}

// Each wall, the floor and the ceiling of the room from low to high that a
// ray from o inside it along d heads for: wall(t, normal, axis), with how
// far along the ray it lies, its normal into the room and the axis square
// to it (2: the floor or the ceiling).
template <class Wall>
void roomWalls(const Vector3d& low, const Vector3d& high, const Vector3d& o, const Vector3d& d, Wall wall)
{
    const double lows[3] = { low.x, low.y, low.z };
    const double highs[3] = { high.x, high.y, high.z };
    const double origin[3] = { o.x, o.y, o.z }, direction[3] = { d.x, d.y, d.z };
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(direction[axis]) < 1e-12)
            continue;
        const double at = direction[axis] > 0 ? highs[axis] : lows[axis];
        Vector3d normal;
        (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = direction[axis] > 0 ? -1.0 : 1.0;
        wall((at - origin[axis]) / direction[axis], normal, axis);
    }
}

// The frame of a shape that is a box turned to axes of its own: its axis,
// its side and the two's cross; half its size along each (its half length
// `to`, its half width and half height).
template <class Shape> void boxFrame(const Shape& s, Vector3d axes[3], double halves[3])
{
    axes[0] = s.axis;
    axes[1] = s.side;
    axes[2] = unit(cross(s.axis, s.side));
    halves[0] = s.to;
    halves[1] = s.halfWidth;
    halves[2] = s.halfHeight;
}

// The planes of a room from low to high, its walls, floor and ceiling, and
// of each face of the shapes that are boxes (isBox(s), their frames by
// boxFrame): each as its normal and a point on it. What a plane fitted
// elsewhere than the lassoed face may have taken.
template <class Shape, class IsBox>
std::vector<std::pair<Vector3d, Vector3d>> roomAndBoxPlanes(
    const Vector3d& low, const Vector3d& high, const std::vector<Shape>& shapes, IsBox isBox)
{
    std::vector<std::pair<Vector3d, Vector3d>> planes;
    for (int axis = 0; axis < 3; ++axis)
        for (const Vector3d& corner : { low, high }) {
            Vector3d n;
            (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = 1.0;
            planes.emplace_back(n, corner);
        }
    for (const Shape& s : shapes)
        if (isBox(s)) {
            Vector3d axes[3];
            double halves[3];
            boxFrame(s, axes, halves);
            for (int k = 0; k < 3; ++k)
                for (const double sign : { -1.0, 1.0 })
                    planes.emplace_back(axes[k], s.point + axes[k] * (sign * halves[k]));
        }
    return planes;
}

// Lassos drawn in a view as a user draws them.
class LassoDrawer {
public:
    explicit LassoDrawer(threeDrawClass_c* drawn)
        : view(drawn)
    {
    }

    // The view at the subsampling, drawn once so that the points it draws
    // are those a lasso takes.
    void drawAt(int step)
    {
        if (view->getSubsampleFactor() == step && drawnOnce)
            return;
        view->setSubsampleFactor(step);
        view->getWidget()->grabFramebuffer();
        drawnOnce = true;
    }

    // From eye, at subsampling step, the lasso about centre halfLength
    // along and from -left to right across (unit directions), the view
    // looking at its middle; closed into a cloud. False when a corner lies
    // outside the view.
    bool draw(int step, const Vector3d& eye, const Vector3d& centre, const Vector3d& along, const Vector3d& across,
        double halfLength, double left, double right)
    {
        drawAt(step);
        const Vector3d middle = centre + across * (0.5 * (right - left));
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(unit(middle - eye), Vector3d(0, 0, 1));
        const Vector3d a = along * halfLength;
        for (const Vector3d& corner : { centre - a - across * left, centre + a - across * left,
                 centre + a + across * right, centre - a + across * right }) {
            const Vector3d w = view->worldToWindow(corner);
            if (!(w.z > 0.0 && w.z < 1.0))
                return false;
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        view->selectCloudPoints(1);
        return true;
    }

private:
    threeDrawClass_c* view;
    bool drawnOnce = false;
};

// The sphere Fit Sphere to Cloud gave, as the Log Window has it (no
// object holds one): whether it gave one (the boxes shown say so), its
// centre and radius, and what the log says.
struct GivenSphere {
    bool given = false;
    Vector3d centre;
    double radius = 0.0;
    std::string log;
};

inline GivenSphere givenSphere(const std::vector<std::string>& boxes)
{
    GivenSphere sphere;
    sphere.log = measurementLog()->toPlainText().toStdString();
    sphere.given = boxesContaining(boxes, "No sphere was made: this system has no sphere object.") > 0;
    if (sphere.given) {
        sphere.centre = fitresults::tripleAfter(sphere.log, "centre ");
        sphere.radius = fitresults::numberAfter(sphere.log, "radius ");
    }
    return sphere;
}


// The kinds of lasso the sweeps draw about an object: narrow inside its
// sides, inside them, tight round it, loose round it (taking what lies
// about it), half over it, and across it and its neighbour.
enum class Kind { Narrow, Inside, Tight, Loose, HalfOver, AcrossTwo };
inline const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Narrow:
        return "narrow";
    case Kind::Inside:
        return "inside";
    case Kind::Tight:
        return "tight";
    case Kind::Loose:
        return "loose";
    case Kind::HalfOver:
        return "half over";
    case Kind::AcrossTwo:
        return "across two";
    }
    return "";
}

// How far a lasso of the kind reaches across an object of radius r either
// side of the centre it is drawn about (left, right; right along across):
// narrow inside its sides, inside them, tight round it, loose round it (to
// a metre beyond its side at most), from a fifth of a radius short of the
// axis to eight tenths of one beyond the side (its middle inside the
// side), or over the neighbour (toNeighbour from the object's axis to
// its, of radius neighbourRadius) to beyond its far side, the middle 0.4
// radii off the object's axis, across turned towards it. False for a
// lasso across two without a neighbour.
inline bool lassoWidths(Kind kind, double r, const Vector3d* toNeighbour, double neighbourRadius, Vector3d& across,
    double& left, double& right)
{
    switch (kind) {
    case Kind::Narrow:
        left = right = 0.3 * r;
        return true;
    case Kind::Inside:
        left = right = 0.8 * r;
        return true;
    case Kind::Tight:
        left = right = 1.2 * r;
        return true;
    case Kind::Loose:
        left = right = std::min(std::max(3.0 * r, r + 0.05), r + 1.0);
        return true;
    case Kind::HalfOver:
        left = 0.2 * r;
        right = 1.8 * r;
        return true;
    case Kind::AcrossTwo:
        if (!toNeighbour)
            return false;
        if (dot(*toNeighbour, across) < 0.0)
            across = across * -1.0;
        right = dot(*toNeighbour, across) + 1.2 * neighbourRadius;
        left = right - 0.8 * r;
        return true;
    }
    return false;
}

// The subsamplings every lasso is drawn at, and the kinds drawn from every
// eye.
inline constexpr int sweepSteps[] = { 1, 2, 16 };
inline constexpr Kind kinds[]
    = { Kind::Narrow, Kind::Inside, Kind::Tight, Kind::Loose, Kind::HalfOver, Kind::AcrossTwo };

// The eye away from centre at the azimuth and elevation (radians).
inline Vector3d eyeAt(const Vector3d& centre, double azimuth, double elevation, double away)
{
    return centre
        + Vector3d(
              std::cos(azimuth) * std::cos(elevation), std::sin(azimuth) * std::cos(elevation), std::sin(elevation))
        * away;
}

// Whether the eye stands at least a quarter metre inside the room from low
// to high, where a user could stand.
inline bool insideRoom(const Vector3d& eye, const Vector3d& low, const Vector3d& high)
{
    return !(eye.x < low.x + 0.25 || eye.y < low.y + 0.25 || eye.z < low.z + 0.25 || eye.x > high.x - 0.25
        || eye.y > high.y - 0.25 || eye.z > high.z - 0.25);
}

// The lassos of a scene of shapes shapes, seeded: from each eye e of
// each shape k (eyes of them), those fromEye(lassos, k, e, unit01) adds,
// unit01 drawing from the one generator in turn.
template <class Lasso, class FromEye>
std::vector<Lasso> seededLassos(std::size_t shapes, unsigned seed, int eyes, FromEye fromEye)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::function<double()> unit01 = [&] { return unit(random); };
    std::vector<Lasso> lassos;
    for (int k = 0; k < int(shapes); ++k)
        for (int e = 0; e < eyes; ++e)
            fromEye(lassos, k, e, unit01);
    return lassos;
}

// From a lasso placed about shape k of the scene (its eye, centre, along,
// across and half length set), one lasso of each kind at each subsampling,
// its widths by half width r (lassoWidths), reaching to a side unit01 draws
// (turned towards the neighbour for one across two); a ball's as long as it
// is wide. A lasso is kept where shows(l) says its middle shows the shape.
template <class Scene, class Lasso, class Shows>
void addKinds(std::vector<Lasso>& lassos, const Scene& scene, int k, const Lasso& placed, double r, bool ball,
    const std::function<double()>& unit01, Shows shows)
{
    const auto& s = scene.shapes[std::size_t(k)];
    for (Kind kind : kinds) {
        Lasso l = placed;
        l.kind = kind;
        if (unit01() < 0.5)
            l.across = l.across * -1.0;
        const Vector3d toNeighbour
            = s.neighbour >= 0 ? scene.shapes[std::size_t(s.neighbour)].point - s.point : Vector3d();
        if (!lassoWidths(kind, r, s.neighbour >= 0 ? &toNeighbour : nullptr,
                s.neighbour >= 0 ? scene.shapes[std::size_t(s.neighbour)].radius : 0.0, l.across, l.left, l.right))
            continue;
        if (ball)
            l.halfLength = std::max(l.left, l.right);
        if (!shows(l))
            continue;
        for (int step : sweepSteps) {
            l.step = step;
            lassos.push_back(l);
        }
    }
}

// The seeded share of a sweep's lassos its default run takes: for every
// shape and subsampling one of its lassos, and of the lassos reported(l)
// names (the kinds users reported) up to most. With firstAgain the lasso
// taken for the shape and subsampling may be taken again as a reported one,
// and run twice: a sweep whose share has always done so keeps the share its
// figures were read from.
template <class Lasso, class Reported>
std::vector<Lasso> sharedLassos(const std::vector<Lasso>& all, Reported reported, int most, bool firstAgain)
{
    std::mt19937 random(11);
    std::map<std::pair<int, int>, std::vector<const Lasso*>> groups;
    for (const Lasso& l : all)
        groups[{ l.shape, l.step }].push_back(&l);
    std::vector<Lasso> chosen;
    for (auto& [key, these] : groups) {
        std::shuffle(these.begin(), these.end(), random);
        chosen.push_back(*these.front());
        int reportedTaken = 0;
        for (const Lasso* l : these)
            if (reported(*l) && reportedTaken < most && (firstAgain || l != these.front())) {
                chosen.push_back(*l);
                ++reportedTaken;
            }
    }
    return chosen;
}

// Whether the whole sweep runs (ORV_FIT_SWEEP=full) rather than the share,
// and whether every lasso is told (ORV_FIT_SWEEP_VERBOSE).
inline bool fullSweep()
{
    const char* sweep = std::getenv("ORV_FIT_SWEEP");
    return sweep && std::string(sweep) == "full";
}

inline bool everyLassoTold() { return std::getenv("ORV_FIT_SWEEP_VERBOSE") != nullptr; }

// A part of a sweep: a scene and the shapes whose lassos it runs. A part
// whose rule does not hold yet says why (notYet) and runs with the whole
// sweep only, kept in view.
template <class Scene> struct SweepPart {
    const char* name;
    Scene (*scene)();
    std::vector<const char*> shapes;
    const char* notYet = nullptr;
};

// Named by its name, so that the test's name is the same in every build.
template <class Scene> void PrintTo(const SweepPart<Scene>& part, std::ostream* out) { *out << part.name; }

// A part's test named by the part, for INSTANTIATE_TEST_SUITE_P.
struct PartName {
    template <class Info> std::string operator()(const Info& info) const { return info.param.name; }
};

// The lassos among from of the part's shapes, subsampling by subsampling,
// so that the view draws each once.
template <class Scene, class Lasso>
std::vector<Lasso> partLassos(const Scene& scene, const std::vector<Lasso>& from, const SweepPart<Scene>& part)
{
    std::vector<Lasso> lassos;
    for (const Lasso& l : from)
        for (const char* name : part.shapes)
            if (std::string(scene.shapes[std::size_t(l.shape)].name) == name)
                lassos.push_back(l);
    std::stable_sort(lassos.begin(), lassos.end(), [](const Lasso& a, const Lasso& b) { return a.step < b.step; });
    return lassos;
}

// What a fit of a lasso gave: its outcome, what was said or made; for a
// question, whether it stated the spreads and whether they hold the truth.
enum class Outcome { Right, Asked, Refused, Wrong, Another, NotDrawn };

struct Result {
    Outcome outcome = Outcome::NotDrawn;
    std::string said;
    bool spreadStated = false;
    bool spreadHolds = false;
};

// The numbers after each "+/- " in text, in metres.
inline std::vector<double> spreadsIn(const std::string& text)
{
    std::vector<double> found;
    for (std::size_t at = text.find("+/- "); at != std::string::npos; at = text.find("+/- ", at + 1))
        found.push_back(std::atof(text.c_str() + at + 4));
    return found;
}

// What the lassos of one row of a sweep's table gave: made right, asked
// (and of those, the questions whose stated spread holds the truth),
// refused, made wrong, another object made; and the clear outlines among
// them with those refused.
struct Counts {
    int lassos = 0;
    int right = 0;
    int asked = 0;
    int askedHeld = 0;
    int refused = 0;
    int wrong = 0;
    int another = 0;
    int clear = 0;
    int clearRefused = 0;
    // Lassos with at least 30 points of the object; of those inside a
    // pipe's sides (narrow or inside it), how many, and how many gave it
    // (made or asked).
    int held = 0;
    int inside = 0;
    int insideGiven = 0;

    // Counts a lasso's result (right when it made nothing, for a fit that
    // should make nothing); whether it was right.
    bool add(const Result& result, bool nothingAsked, bool isClear)
    {
        const bool isRight
            = result.outcome == Outcome::Right || (nothingAsked && result.outcome == Outcome::Refused);
        ++lassos;
        right += isRight ? 1 : 0;
        asked += result.outcome == Outcome::Asked ? 1 : 0;
        askedHeld += result.outcome == Outcome::Asked && result.spreadHolds ? 1 : 0;
        refused += result.outcome == Outcome::Refused && !isRight ? 1 : 0;
        wrong += result.outcome == Outcome::Wrong ? 1 : 0;
        another += result.outcome == Outcome::Another ? 1 : 0;
        clear += isClear ? 1 : 0;
        clearRefused += isClear && result.outcome == Outcome::Refused ? 1 : 0;
        return isRight;
    }
    void add(const Counts& c)
    {
        lassos += c.lassos;
        right += c.right;
        asked += c.asked;
        askedHeld += c.askedHeld;
        refused += c.refused;
        wrong += c.wrong;
        another += c.another;
        clear += c.clear;
        clearRefused += c.clearRefused;
        held += c.held;
        inside += c.inside;
        insideGiven += c.insideGiven;
    }
};

// The table of a sweep: per row (an object, and the fit where it has more
// than one) and subsampling.
using Table = std::map<std::pair<std::string, int>, Counts>;

// The table per object and subsampling, printed with a row of the whole;
// the whole is given back.
inline Counts printTable(const Table& table)
{
    std::printf("| object | subsampling | lassos | made right | asked | of those, spread holds | refused | made wrong "
                "| another object | clear outlines | of those, refused |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    Counts all;
    for (const auto& [key, c] : table) {
        std::printf("| %s | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n", key.first.c_str(), key.second,
            c.lassos, c.right, c.asked, c.askedHeld, c.refused, c.wrong, c.another, c.clear, c.clearRefused);
        all.add(c);
    }
    std::printf("| all | | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n", all.lassos, all.right, all.asked,
        all.askedHeld, all.refused, all.wrong, all.another, all.clear, all.clearRefused);
    std::fflush(stdout);
    return all;
}

// A scene's scans, one a station, and its report, written in folder by the
// samples' scene writer, with the scanner's artefacts given: the report's
// path, or empty (after a test failure).
inline std::string writeScene(const QString& folder, const scenescans::SweepGrid& grid,
    const std::vector<scenescans::Station>& stations, double noise, const std::string& title,
    const std::function<scenescans::Hit(const Vector3d&, const Vector3d&)>& cast,
    const scenescans::Artefacts& artefacts = {})
{
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "cannot make " << folder.toStdString();
        return {};
    }
    scenescans::Beams beams;
    if (!beams.probe(folder, grid)) {
        ADD_FAILURE() << "the probe scans could not be written and read back";
        return {};
    }
    std::vector<QString> scans;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        scenescans::Sweep sweep;
        sweep.cast = cast;
        sweep.rangeNoise = noise;
        sweep.artefacts = artefacts;
        sweep.title = title;
        scans.push_back(folder + QStringLiteral("/scan-%1.qjc").arg(i + 1));
        int hits = 0;
        std::string error;
        if (!scenescans::writeSweep(beams, stations[i], sweep, scans.back(), hits, error)) {
            ADD_FAILURE() << error;
            return {};
        }
    }
    const QString report = folder + "/scene.ovr";
    std::string error;
    if (!scenescans::writeModelReport(scans, stations, {}, QString(), report, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    return report.toStdString();
}

// The pipe Fit Pipe to Cloud made of the lasso's cloud (null for none,
// then refused), whether it asked, and what it said.
struct MadePipe {
    PipeObject* made = nullptr;
    bool asked = false;
    std::string question;
    Result result;
};

// A made pipe judged against the true pipe: asked, with its stated spreads
// checked (the diameter's, then the axis's), or made right (its diameter
// within 2 % of the truth, its ends within 5 mm of the axis) or wrong.
inline void judgePipe(Result& result, const MadePipe& made, const TrueSurface& truth)
{
    const double diameter = 2.0 * made.made->getRadius();
    const double startOff = offAxis(truth, made.made->getStartPoint());
    const double endOff = offAxis(truth, made.made->getEndPoint());
    if (made.asked) {
        const std::vector<double> spreads = spreadsIn(made.question);
        result.outcome = Outcome::Asked;
        result.spreadStated = spreads.size() >= 2;
        result.spreadHolds = result.spreadStated && std::fabs(diameter - 2.0 * truth.radius) <= spreads[0]
            && std::max(startOff, endOff) <= spreads[1];
        return;
    }
    result.outcome = std::fabs(diameter - 2.0 * truth.radius) <= 0.02 * 2.0 * truth.radius && startOff <= 0.005
            && endOff <= 0.005
        ? Outcome::Right
        : Outcome::Wrong;
}

// A sweep's program: the program started, the view of the model it
// sweeps (opened by the sweep) and the lassos drawn in it.
class SweepProgram : public ::testing::Test {
protected:
    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    LassoDrawer drawer { nullptr };

    // The scene's report opened, its scans loaded, in a view of the
    // sweeps' size; questions answered Yes, so that what they would make
    // is seen.
    void openScene(const std::string& report, std::size_t scans)
    {
        view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        for (std::size_t i = 0; i < scans; ++i)
            view->loadScan("scan-" + std::to_string(i + 1) + ".qjc");
        ASSERT_TRUE(orvtest::waitFor([this] { return allScansLoaded(view); })) << "the scans loaded";
        view->getFrame()->resize(1000, 760);
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "equipmentTask"));
        drawer = LassoDrawer(view);
        program.answer("Make this pipe?", QStringLiteral("&Yes"));
    }

    // Fit Pipe to Cloud on the lasso's cloud; a pipe made is taken away
    // again, so that the model stays small.
    MadePipe madePipe()
    {
        MadePipe out;
        program.clearBoxes();
        const std::vector<PipeObject*> before = fitresults::modelObjects<PipeObject>(view->getBaseNode());
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        const std::vector<std::string> boxes = program.boxes();
        out.asked = boxesContaining(boxes, "Make this pipe?") > 0;
        out.question = boxes.empty() ? std::string() : boxes.back();
        out.result.said = out.question;
        for (PipeObject* pipe : fitresults::modelObjects<PipeObject>(view->getBaseNode()))
            if (std::find(before.begin(), before.end(), pipe) == before.end())
                out.made = pipe;
        view->hideSelectedClouds();
        if (!out.made) {
            out.result.outcome = Outcome::Refused;
            return out;
        }
        out.result.said += (out.result.said.empty() ? "" : " / ") + std::string(out.made->getName()) + ": diameter "
            + std::to_string(2.0 * out.made->getRadius());
        out.made->setDeleted(1);
        return out;
    }

    // Fit Sphere to Cloud on the lasso's cloud.
    GivenSphere givenSphere()
    {
        program.clearBoxes();
        measurementLog()->clear();
        mainWindow->action("modelFitObjectSphereAction")->trigger();
        const std::vector<std::string> boxes = program.boxes();
        view->hideSelectedClouds();
        GivenSphere sphere = fitsweeps::givenSphere(boxes);
        if (!sphere.given)
            sphere.log = boxes.empty() ? std::string() : boxes.back();
        return sphere;
    }

    // Fit Plane to Cloud on the lasso's cloud: the plane given, as the Log
    // Window has it; the box's words where none is.
    struct GivenPlane {
        bool given = false;
        Vector3d normal;
        double offset = 0.0;
        std::string said;
    };
    GivenPlane givenPlane()
    {
        program.clearBoxes();
        measurementLog()->clear();
        mainWindow->action("modelFitObjectPlaneAction")->trigger();
        const std::vector<std::string> boxes = program.boxes();
        view->hideSelectedClouds();
        const std::string log = measurementLog()->toPlainText().toStdString();
        GivenPlane plane;
        plane.given = boxesContaining(boxes, "No plane was made: this system has no plane object.") > 0;
        plane.said = plane.given ? log : boxes.empty() ? std::string() : boxes.back();
        plane.normal = fitresults::tripleAfter(log, "normal ");
        plane.offset = fitresults::numberAfter(log, "offset ");
        return plane;
    }

    // The pipe of the scene a made pipe is, other than the one outlined:
    // its diameter within a tenth of the shape's, its ends within a third
    // of its radius (at least a centimetre) of its axis; -1 for none.
    template <class Scene, class IsPipe>
    static int pipeMatched(const Scene& scene, int outlined, const PipeObject& made, IsPipe isPipe)
    {
        for (int k = 0; k < int(scene.shapes.size()); ++k) {
            const auto& s = scene.shapes[std::size_t(k)];
            if (k == outlined || !isPipe(s))
                continue;
            const TrueSurface surface { false, s.point, s.axis, s.radius };
            const double near = std::max(0.01, s.radius / 3.0);
            if (std::fabs(made.getRadius() - s.radius) <= 0.1 * s.radius
                && offAxis(surface, made.getStartPoint()) <= near && offAxis(surface, made.getEndPoint()) <= near)
                return k;
        }
        return -1;
    }

    // Fit Pipe to Cloud on the lasso's cloud about shape outlined: another
    // pipe of the scene made or asked about; any pipe of what is no pipe
    // (isPipe) is wrong.
    template <class Scene, class IsPipe> Result fitPipe(const Scene& scene, int outlined, IsPipe isPipe)
    {
        const auto& s = scene.shapes[std::size_t(outlined)];
        const MadePipe made = madePipe();
        Result result = made.result;
        if (!made.made)
            return result;
        const int other = pipeMatched(scene, outlined, *made.made, isPipe);
        if (other >= 0)
            result.said += " (" + std::string(scene.shapes[std::size_t(other)].name) + ")";
        if (other >= 0 || !isPipe(s)) {
            result.outcome = other >= 0 ? Outcome::Another : Outcome::Wrong;
            return result;
        }
        judgePipe(result, made, { false, s.point, s.axis, s.radius });
        return result;
    }

    // Fit Sphere to Cloud on the lasso's cloud about ball outlined: right
    // with the radius within 2 % and the centre within 5 mm; another ball
    // of the scene (isBall) where it is that one, its radius within a tenth
    // and its centre within a third of it.
    template <class Scene, class IsBall> Result fitSphere(const Scene& scene, int outlined, IsBall isBall)
    {
        const auto& s = scene.shapes[std::size_t(outlined)];
        Result result;
        const GivenSphere sphere = givenSphere();
        result.said = sphere.log;
        if (!sphere.given) {
            result.outcome = Outcome::Refused;
            return result;
        }
        result.outcome
            = std::fabs(sphere.radius - s.radius) <= 0.02 * s.radius && length(sphere.centre - s.point) <= 0.005
            ? Outcome::Right
            : Outcome::Wrong;
        for (int k = 0; k < int(scene.shapes.size()) && result.outcome == Outcome::Wrong; ++k) {
            const auto& other = scene.shapes[std::size_t(k)];
            if (k != outlined && isBall(other) && std::fabs(sphere.radius - other.radius) <= 0.1 * other.radius
                && length(sphere.centre - other.point) <= other.radius / 3.0)
                result.outcome = Outcome::Another;
        }
        return result;
    }

    // The points of the last lasso's cloud within 8 mm of a surface
    // (offSurface(p), how far p lies off it).
    template <class OffSurface> static int pointsOn(OffSurface offSurface)
    {
        int count = 0;
        for (const Vector3d& p : lastSelectedPoints)
            count += offSurface(p) < 0.008 ? 1 : 0;
        return count;
    }

    // A fit a lasso is drawn for: the row of the table it counts in, how it
    // is run, whether it should make nothing (a pipe fit on what is no
    // pipe), and whether it is a pipe's (its lassos inside the sides are
    // counted).
    struct Fit {
        std::string row;
        std::function<Result()> run;
        bool nothingAsked = false;
        bool onPipe = false;
    };

    // How a sweep runs its lassos: the fits each is drawn for, the points of
    // its shape its cloud holds, what is told of its eye before the eye
    // ("" for nothing), whether its clear outlines (30 points of the
    // object, not across two, a fit that should make something) are counted
    // and told, and how much of what a fit said is told.
    template <class Lasso> struct Run {
        std::function<std::vector<Fit>(const Lasso&)> fitsOf;
        std::function<int(const Lasso&)> points;
        std::function<std::string(const Lasso&)> eyeTold;
        bool clearCounted = false;
        std::size_t saidTold = 500;
    };

    // Runs the lassos, drawn again for each of their fits, tells each that
    // is not made right (every one when verbose), and adds up the table.
    template <class Lasso> Table sweepLassos(const std::vector<Lasso>& lassos, const Run<Lasso>& run, bool verbose)
    {
        Table table;
        for (const Lasso& l : lassos) {
            for (const Fit& fit : run.fitsOf(l)) {
                if (!drawer.draw(l.step, l.eye, l.centre, l.along, l.across, l.halfLength, l.left, l.right))
                    break;
                const int points = run.points(l);
                const Result result = fit.run();
                const bool clear = run.clearCounted && points >= 30 && l.kind != Kind::AcrossTwo && !fit.nothingAsked;
                Counts& c = table[{ fit.row, l.step }];
                const bool right = c.add(result, fit.nothingAsked, clear);
                c.held += points >= 30 ? 1 : 0;
                if (fit.onPipe && points >= 30 && (l.kind == Kind::Narrow || l.kind == Kind::Inside)) {
                    ++c.inside;
                    c.insideGiven += result.outcome == Outcome::Right || result.outcome == Outcome::Asked ? 1 : 0;
                }
                const char* word = right                 ? "right"
                    : result.outcome == Outcome::Asked   ? (result.spreadHolds ? "asked" : "ASKED, SPREAD MISSES")
                    : result.outcome == Outcome::Refused ? (clear ? "REFUSED, CLEAR" : "refused")
                    : result.outcome == Outcome::Another ? "ANOTHER OBJECT"
                                                         : "WRONG";
                if (verbose || !right)
                    std::printf("%s, %s, subsampling %d, %seye (%.2f, %.2f, %.2f), centre (%.2f, %.2f, %.2f), "
                                "%.3f x (%.3f, %.3f), %d of %zu points on it: %s: %s\n",
                        fit.row.c_str(), kindName(l.kind), l.step, run.eyeTold(l).c_str(), l.eye.x, l.eye.y, l.eye.z,
                        l.centre.x, l.centre.y, l.centre.z, l.halfLength, l.left, l.right, points,
                        lastSelectedPoints.size(), word, result.said.substr(0, run.saidTold).c_str());
            }
        }
        return table;
    }
};

} // namespace fitsweeps
