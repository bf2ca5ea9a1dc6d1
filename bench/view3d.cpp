// 3D view benchmarks on a view's own GL widget: the time of one frame of
// 1, 5 and 10 million points drawn through display lists at sub-sampling 1
// and 4, and of a GL-selection pick at the window centre over the same
// scene, each next to its floor, a bare glDrawArrays of the same points from
// client memory.
//
// Needs an X server (the views draw with OpenGL on xcb):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_view3d

#include "view3d/OglClass.h"
#include "view3d/OglClassP.h"
#include "view3d/ViewSplitter.h"
#include "view3d/ViewState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;

// Points in a 20 x 20 x 14 box 30 in front of the eye.
class PointScene {
public:
    void build(int count)
    {
        if (count == pointCount)
            return;
        release();
        points.assign(std::size_t(count) * 3, 0.0f);
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> across(-10.0f, 10.0f), up(-7.0f, 7.0f);
        for (int i = 0; i < count; ++i) {
            points[3 * std::size_t(i)] = across(gen);
            points[3 * std::size_t(i) + 1] = across(gen);
            points[3 * std::size_t(i) + 2] = up(gen);
        }
        pointCount = count;
        lists = oglGenLists(2);
        for (int k = 0; k < 2; ++k) {
            oglNewList(lists + k, GL_COMPILE);
            drawArrays(k == 0 ? 1 : 4);
            glEndList();
        }
    }
    void release()
    {
        if (lists)
            oglDeleteLists(lists, 2);
        lists = 0;
        pointCount = 0;
        points.clear();
        points.shrink_to_fit();
    }
    // Every step-th point straight from client memory.
    void drawArrays(int step) const
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, GLsizei(step * 3 * sizeof(float)), points.data());
        glDrawArrays(GL_POINTS, 0, pointCount / step);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    void callList(int step) const { oglCallList(lists + (step == 1 ? 0 : 1)); }
    int drawn(int step) const { return pointCount / step; }

private:
    std::vector<float> points;
    int pointCount = 0;
    int lists = 0;
};

class BenchView : public OglClass {
public:
    void draw(int) override
    {
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        if (fromLists)
            scene.callList(step);
        else
            scene.drawArrays(step);
    }
    void setUpLighting() override { }

    PointScene scene;
    bool fromLists = true;
    int step = 1;
};

BenchView* view = nullptr;

// One frame as the widget paints it, into the view's off-screen buffer so
// that nothing waits for the screen.
void frame()
{
    view->beginOffscreenPass();
    view->renderFrame();
    glFinish();
    view->endOffscreenPass();
}

void prepare(int count, int step, bool fromLists)
{
    view->makeCurrent();
    view->scene.build(count);
    view->fromLists = fromLists;
    view->step = step;
    // The first frame of a scene pays for compiling the pipeline.
    frame();
}

void frameDisplayLists(benchmark::State& state, int count, int step)
{
    prepare(count, step, true);
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * view->scene.drawn(step));
}

// The floor: the same points drawn from client memory.
void frameClientArraysFloor(benchmark::State& state, int count, int step)
{
    prepare(count, step, false);
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * view->scene.drawn(step));
}

void pickSelection(benchmark::State& state, int count, int step)
{
    prepare(count, step, true);
    for (auto _ : state) {
        const Vector3d p = view->pick(windowWidth / 2, windowHeight / 2, true);
        benchmark::DoNotOptimize(p);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * view->scene.drawn(step));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BenchView benchView;
    view = &benchView;
    auto* splitter = new ViewSplitter(nullptr, &benchView);
    benchView.createGLWidget(splitter);
    splitter->resize(windowWidth, windowHeight);
    splitter->show();
    QElapsedTimer timer;
    timer.start();
    while (!(benchView.getWidget()->isValid() && benchView.getWidget()->getWidth() == windowWidth)
        && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!benchView.getWidget()->isValid()) {
        std::fprintf(stderr, "bench_view3d: no OpenGL context (run under an X server)\n");
        return 1;
    }
    benchView.setGlobalEyePosn(0, -30, 0);

    benchmark::Initialize(&argc, argv);
    for (const int millions : { 1, 5, 10 }) {
        for (const int step : { 1, 4 }) {
            const std::string suffix = "/" + std::to_string(millions) + "M/subsample:" + std::to_string(step);
            const int count = millions * 1000000;
            benchmark::RegisterBenchmark(("FrameDisplayLists" + suffix).c_str(), frameDisplayLists, count, step)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(
                ("FrameClientArraysFloor" + suffix).c_str(), frameClientArraysFloor, count, step)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("PickSelection" + suffix).c_str(), pickSelection, count, step)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchView.makeCurrent();
    benchView.scene.release();
    benchView.releaseWidget();
    delete splitter;
    return 0;
}
