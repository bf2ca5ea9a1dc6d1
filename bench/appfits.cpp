// Fit Pipe to Cloud through the running program, as a user meets it: a scan
// of 10 million points (4000 x 2500, a Ø0.2 pipe 3 m in front of the
// scanner across a room, 1 mm of range noise) written by the samples' scene
// writer and opened in a model; a lasso drawn tight round the pipe in the
// model's view; then the command from its action until the pipe is made
// (the points of the lasso's cloud, the scans about the outline read for
// the fit, the fit, the pipe put in the model). Beside it in the same run,
// its floor: the engine's Fit Pipe to Cloud of the same points from the
// same outline with no scans to read (fitPipeFromCloud on the lasso's
// points alone), and, between the two, the same fit with the outline's
// scans read as the command reads them, without the program around it.
// Fit Plane, Sphere and Cone to Cloud the same way, each beside the
// engine's fit of its lasso's points: the floor of the room, a ball and a
// hopper's cone behind the scanner. Before each command the program runs
// its event loop until it is idle, as it is when a user gives the command
// after drawing a lasso (the frames and the plan's redraw asked for by the
// lasso are drawn then, not in the command).
//
// Needs an X server (the model's view draws with OpenGL on xcb):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_appfits

#include "ProgramBenchMain.h"

#include "app/FitSweeps.h"
#include "app/ProgramFixture.h"

#include "fitting/ModelFit.h"
#include "fitting/PipeFromCloud.h"
#include "fitting/ShapeFromCloud.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ConeObject.h"
#include "model/entities/PipeObject.h"
#include "plans/DXFHooked.h"
#include "view3d/FitFromCloudCommands.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The room, the scanner at the origin 1.5 m over its floor, the pipe along x
// 3 m in front of it at the scanner's height.
const Vector3d roomLow(-5, -4, -1.5), roomHigh(5, 6, 3.0);
const Vector3d pipePoint(0, 3, 0), pipeAxis(1, 0, 0);
constexpr double pipeRadius = 0.1;
// Behind the scanner: a ball on a stand, and a hopper's cone, its apex
// down, from 0.15 m across at z -0.5 to 0.45 m at z 0.1.
const Vector3d ballCentre(-1.2, -2.5, -0.2);
constexpr double ballRadius = 0.25;
const Vector3d coneApex(1.3, -2.5, -0.8), coneAxis(0, 0, 1);
const double coneSlope = 0.15 / 0.6, coneFrom = 0.3, coneTo = 0.9; // along the axis from the apex

// Where a ray from o along the unit d meets the cone's outside first
// (how far, and the outward normal); false where it does not.
bool coneCrossing(const Vector3d& o, const Vector3d& d, double& t, Vector3d& normal)
{
    const Vector3d w = o - coneApex;
    const double k = 1.0 + coneSlope * coneSlope;
    const double du = dot(d, coneAxis), wu = dot(w, coneAxis);
    const double a = dot(d, d) - k * du * du, b = 2.0 * (dot(d, w) - k * du * wu), c = dot(w, w) - k * wu * wu;
    const double disc = b * b - 4.0 * a * c;
    if (std::fabs(a) < 1e-12 || disc < 0.0)
        return false;
    double roots[2] = { (-b - std::sqrt(disc)) / (2.0 * a), (-b + std::sqrt(disc)) / (2.0 * a) };
    if (roots[0] > roots[1])
        std::swap(roots[0], roots[1]);
    for (double r : roots) {
        const Vector3d v = w + d * r;
        const double along = dot(v, coneAxis);
        if (r <= 0.0 || along < coneFrom || along > coneTo)
            continue;
        const Vector3d radial = v - coneAxis * along;
        normal = unit(unit(radial) - coneAxis * coneSlope);
        if (dot(normal, d) > 0.0)
            continue; // its inside
        t = r;
        return true;
    }
    return false;
}

scenescans::Hit castRay(const Vector3d& o, const Vector3d& d)
{
    scenescans::Hit best;
    fitsweeps::roomWalls(roomLow, roomHigh, o, d, [&best](double t, const Vector3d& normal, int axis) {
        scenescans::keepNearer(best, t, normal, axis == 2 ? 0.35 : 0.6);
    });
    const fitsweeps::TrueSurface pipe { false, pipePoint, pipeAxis, pipeRadius };
    const auto met = fitsweeps::crossings(pipe, o, d);
    if (!met.empty() && met.front().first > 0.0 && std::fabs((o + d * met.front().first).x) <= 4.5)
        scenescans::keepNearer(best, met.front().first, met.front().second, 0.75);
    const fitsweeps::TrueSurface ball { true, ballCentre, Vector3d(), ballRadius };
    const auto ballMet = fitsweeps::crossings(ball, o, d);
    if (!ballMet.empty() && ballMet.front().first > 0.0)
        scenescans::keepNearer(best, ballMet.front().first, ballMet.front().second, 0.7);
    double t = 0.0;
    Vector3d normal;
    if (coneCrossing(o, d, t, normal))
        scenescans::keepNearer(best, t, normal, 0.65);
    return best;
}

// The program with the scene open and the lasso drawn, made once.
struct Scene {
    std::unique_ptr<RunningProgram> program;
    threeDrawMulti_c* view = nullptr;
    std::unique_ptr<fitsweeps::LassoDrawer> drawer;
    std::string error;

    // The lasso tight round the pipe, 1.6 m of it, seen from beside the
    // scanner; false when it could not be drawn.
    bool drawLasso()
    {
        const Vector3d eye(0.3, 0, 0.2), across(0, 0, 1);
        return drawer->draw(1, eye, pipePoint, pipeAxis, across, 0.8, 1.2 * pipeRadius, 1.2 * pipeRadius)
            && view->getFirstActiveCloud() != nullptr;
    }

    // The lasso of a shape (0 a plane, 1 a sphere, 2 a cone) seen from
    // beside the scanner: a patch of the floor ahead, tight round the
    // ball, within the cone's flank.
    bool drawShapeLasso(int shape)
    {
        const Vector3d eye(0.3, 0, 0.2);
        bool drawn = false;
        if (shape == 0)
            drawn = drawer->draw(
                1, eye, Vector3d(-1.0, 2.0, roomLow.z), Vector3d(1, 0, 0), Vector3d(0, 1, 0), 0.3, 0.3, 0.3);
        else if (shape == 1)
            drawn = drawer->draw(1, eye, ballCentre, Vector3d(1, 0, 0), Vector3d(0, 0, 1), 1.1 * ballRadius,
                1.1 * ballRadius, 1.1 * ballRadius);
        else
            drawn
                = drawer->draw(1, eye, coneApex + coneAxis * 0.6, Vector3d(1, 0, 0), Vector3d(0, 0, 1), 0.08, 0.2, 0.2);
        return drawn && view->getFirstActiveCloud() != nullptr;
    }

    // The program idle, as a user finds it after drawing a lasso: its
    // event loop run until the frames and the plan's redraw asked for are
    // drawn.
    void settle()
    {
        orvtest::waitFor(
            [this] {
                const DXFHooked* plan = view->getCurrentHookedPlan();
                return !plan || plan->getRedrawRequests() == 0;
            },
            5000);
        QCoreApplication::processEvents();
    }
};

Scene* made = nullptr;

Scene& scene()
{
    if (!made) {
        made = new Scene;
        Scene* s = made;
        s->program = std::make_unique<RunningProgram>();
        const std::vector<scenescans::Station> stations { { "Tripod", Vector3d(0, 0, 0), Vector3d(0, 0, 0), 7402 } };
        const std::string report = fitsweeps::writeScene(QString::fromStdString(s->program->home.path()) + "/room",
            scenescans::SweepGrid { 4000, 2500 }, stations, 0.001, "a pipe across a room", castRay);
        if (report.empty()) {
            s->error = "the scene could not be written";
            return *s;
        }
        s->view = s->program->openReport(report);
        if (!s->view) {
            s->error = "the scene's model did not open";
            return *s;
        }
        s->view->loadScan("scan-1.qjc");
        if (!orvtest::waitFor([s] { return allScansLoaded(s->view); }, 120000)) {
            s->error = "the scan did not load";
            return *s;
        }
        s->view->getFrame()->resize(1000, 760);
        QMetaObject::invokeMethod(mainWindow, "equipmentTask");
        s->drawer = std::make_unique<fitsweeps::LassoDrawer>(s->view);
        s->program->answer("Make this pipe?", QStringLiteral("&Yes"));
    }
    return *made;
}

// The lasso's points about the first, and its outline as the command makes
// it (with the scans, or without).
struct LassoPoints {
    std::vector<Vector3d> relative;
    CloudOutline outline;
};

bool lassoPoints(Scene& s, bool withScans, LassoPoints& out)
{
    if (!s.drawLasso() || lastSelectedPoints.empty())
        return false;
    const Vector3d origin = lastSelectedPoints.front();
    out.relative.clear();
    for (const Vector3d& p : lastSelectedPoints)
        out.relative.push_back(p - origin);
    out.outline = s.view->cloudOutline(*s.view->getFirstActiveCloud(), origin);
    if (!withScans) {
        out.outline.scanPoints = nullptr;
        out.outline.mixedPoints = nullptr;
    }
    s.view->hideSelectedClouds();
    return true;
}

// The engine's fit of the lasso's points from its outline (range 0: the
// points alone; 1: with the outline's scans read).
void BM_EnginePipeFitOfTheLasso(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const bool withScans = state.range(0) != 0;
    double radius = 0.0;
    std::size_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LassoPoints lasso;
        if (!lassoPoints(s, withScans, lasso)) {
            state.SkipWithError("the lasso could not be drawn");
            return;
        }
        points = lasso.relative.size();
        state.ResumeTiming();
        const PipeFromCloud fit = fitPipeFromCloud(lasso.relative, lasso.outline, ModelFit());
        if (fit.outcome != PipeFromCloud::Outcome::Made) {
            state.SkipWithError("no pipe made");
            return;
        }
        radius = fit.radius;
    }
    state.counters["points"] = double(points);
    state.counters["radius_err_m"] = std::fabs(radius - pipeRadius);
}
BENCHMARK(BM_EnginePipeFitOfTheLasso)->ArgName("scans")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Fit Pipe to Cloud from its action until the pipe is in the model.
void BM_FitPipeToCloudThroughTheProgram(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    double radius = 0.0;
    std::size_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!s.drawLasso()) {
            state.SkipWithError("the lasso could not be drawn");
            return;
        }
        points = lastSelectedPoints.size();
        const std::vector<PipeObject*> before = fitresults::modelObjects<PipeObject>(s.view->getBaseNode());
        s.program->clearBoxes();
        s.settle();
        state.ResumeTiming();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        state.PauseTiming();
        PipeObject* made = nullptr;
        for (PipeObject* pipe : fitresults::modelObjects<PipeObject>(s.view->getBaseNode()))
            if (std::find(before.begin(), before.end(), pipe) == before.end())
                made = pipe;
        s.view->hideSelectedClouds();
        if (!made || !s.program->boxes().empty()) {
            state.SkipWithError("no pipe was made without a question");
            return;
        }
        radius = made->getRadius();
        made->setDeleted(1);
        state.ResumeTiming();
    }
    state.counters["points"] = double(points);
    state.counters["radius_err_m"] = std::fabs(radius - pipeRadius);
}
BENCHMARK(BM_FitPipeToCloudThroughTheProgram)->Unit(benchmark::kMillisecond)->Iterations(5);

const char* const shapeNames[] = { "plane", "sphere", "cone" };

// The engine's fit of a shape's lasso's points (range 0 the shape; range
// 1: the outline's scans read, 0 the points alone), as the command gives
// them.
void BM_EngineShapeFitOfTheLasso(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int shape = int(state.range(0));
    const bool withScans = state.range(1) != 0;
    std::size_t points = 0;
    int fitted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!s.drawShapeLasso(shape)) {
            state.SkipWithError("the lasso could not be drawn");
            return;
        }
        CloudObject* cloud = s.view->getFirstActiveCloud();
        const std::vector<Vector3d> cloudPoints = cloudPointsInModel(*s.view, *cloud);
        CloudOutline outline = s.view->cloudOutline(*cloud, Vector3d());
        if (!withScans) {
            outline.scanPoints = nullptr;
            outline.mixedPoints = nullptr;
        }
        s.view->hideSelectedClouds();
        points = cloudPoints.size();
        state.ResumeTiming();
        const ModelFit settings;
        const ShapeFromCloud fit = shape == 0 ? fitPlaneToCloud(cloudPoints, settings, &outline)
            : shape == 1                      ? fitSphereToCloud(cloudPoints, settings, &outline)
                                              : fitConeToCloud(cloudPoints, settings, &outline);
        fitted += fit.outcome == ShapeFromCloud::Outcome::Fitted ? 1 : 0;
    }
    state.SetLabel(shapeNames[shape]);
    state.counters["points"] = double(points);
    state.counters["fitted"] = double(fitted);
}
BENCHMARK(BM_EngineShapeFitOfTheLasso)
    ->ArgNames({ "shape", "scans" })
    ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Fit Plane, Sphere and Cone to Cloud from their actions until the command
// has given its outcome (a cone in the model; the plane's and the sphere's
// figures in the Log Window, no object holding them).
void BM_FitShapeToCloudThroughTheProgram(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int shape = int(state.range(0));
    const char* const actions[]
        = { "modelFitObjectPlaneAction", "modelFitObjectSphereAction", "modelFitObjectConeAction" };
    const char* const given[] = { "No plane was made: this system has no plane object.",
        "No sphere was made: this system has no sphere object.", "fitted: diameters" };
    std::size_t points = 0;
    int fitted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!s.drawShapeLasso(shape)) {
            state.SkipWithError("the lasso could not be drawn");
            return;
        }
        points = lastSelectedPoints.size();
        const std::vector<ConeObject*> before = fitresults::modelObjects<ConeObject>(s.view->getBaseNode());
        s.program->clearBoxes();
        s.settle();
        state.ResumeTiming();
        mainWindow->action(actions[shape])->trigger();
        state.PauseTiming();
        s.view->hideSelectedClouds();
        for (ConeObject* cone : fitresults::modelObjects<ConeObject>(s.view->getBaseNode()))
            if (std::find(before.begin(), before.end(), cone) == before.end()) {
                ++fitted;
                cone->setDeleted(1);
            }
        if (shape != 2)
            fitted += boxesContaining(s.program->boxes(), given[shape]) > 0 ? 1 : 0;
        state.ResumeTiming();
    }
    state.SetLabel(shapeNames[shape]);
    state.counters["points"] = double(points);
    state.counters["fitted"] = double(fitted);
}
BENCHMARK(BM_FitShapeToCloudThroughTheProgram)
    ->ArgName("shape")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchmain::runWithProgram(argc, argv, [] {
        if (made) {
            if (made->view)
                made->view->setModified(false);
            delete made;
        }
    });
}
