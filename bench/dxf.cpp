// DXF plan reading: a drawing of lines and polylines (100 MB by default)
// read into its drawing model, printed next to its floor, reading the same
// file through a buffer and splitting it into lines without looking at them.
// The first read of a run also pays for the pages its entities are the first
// to use; it is left out of the timing so that the figure is the steady one.
//
// The plan viewer's extents search on the same drawing (compiled once into a
// display list), printed next to its floor, one off-screen render of the
// whole drawing into the search's 120 x 120 image. These need an X display
// with GL (run under xvfb-run).
//
//   bench_dxf --benchmark_min_time=1
//   ORV_DXF_BENCH_MB=20 bench_dxf      (a smaller file)

#include "plans/DXFCharsSet.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFPixmapView.h"
#include "plans/DXFReader.h"
#include "plans/DXFViewerCore.h"
#include "plans/DXFViewerP.h"

#include <QGuiApplication>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long fileMegabytes()
{
    const char* text = std::getenv("ORV_DXF_BENCH_MB");
    const long long mb = text ? std::atoll(text) : 100;
    return mb > 0 ? mb : 100;
}

struct Fixture {
    QTemporaryDir dir;
    std::string path;
    long long bytes = 0;
    long long entities = 0;

    Fixture()
    {
        path = dir.filePath("plan.dxf").toStdString();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        std::fputs("  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n2\n"
                   "  0\nLAYER\n  2\n0\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"
                   "  0\nLAYER\n  2\nPipes\n 70\n0\n 62\n5\n  6\nDASHED\n  0\nENDTAB\n  0\nENDSEC\n"
                   "  0\nSECTION\n  2\nENTITIES\n",
            f);
        const long long target = fileMegabytes() * 1000000;
        char buffer[512];
        for (long long i = 0; bytes < target; ++i) {
            const double x = (i % 1000) * 1.25, y = (i / 1000) * 0.75;
            int n;
            if (i % 4 == 3)
                n = std::snprintf(buffer, sizeof buffer,
                    "  0\nLWPOLYLINE\n  8\nPipes\n 90\n4\n 70\n1\n 10\n%.4f\n 20\n%.4f\n 10\n%.4f\n 20\n%.4f\n"
                    " 10\n%.4f\n 20\n%.4f\n 10\n%.4f\n 20\n%.4f\n",
                    x, y, x + 1, y, x + 1, y + 0.5, x, y + 0.5);
            else
                n = std::snprintf(buffer, sizeof buffer,
                    "  0\nLINE\n  8\n0\n 62\n%d\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 11\n%.4f\n 21\n%.4f\n 31\n0.0\n",
                    int(1 + i % 255), x, y, x + 0.8, y + 0.3);
            std::fwrite(buffer, 1, n, f);
            bytes += n;
            ++entities;
        }
        std::fputs("  0\nENDSEC\n  0\nEOF\n", f);
        bytes = std::ftell(f);
        std::fclose(f);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadDxf(benchmark::State& state)
{
    Fixture& f = fixture();
    DXFReader reader;
    DXFViewerCore viewer;
    reader.setViewer(&viewer);
    if (reader.getCharsSet()->parseCharsSet() != 0)
        state.SkipWithError("font");
    { // warm-up read, untimed
        DXFDrawing drawing(f.path, 1.0f);
        reader.setDrawing(&drawing);
        reader.openFile(&drawing);
        reader.readFile(false);
        reader.closeFile();
    }
    for (auto _ : state) {
        DXFDrawing drawing(f.path, 1.0f);
        reader.setDrawing(&drawing);
        if (reader.openFile(&drawing) != 0 || reader.readFile(false) != 0)
            state.SkipWithError("read failed");
        reader.closeFile();
        if (drawing.getEntities().count != f.entities)
            state.SkipWithError("entities lost");
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.SetItemsProcessed(state.iterations() * f.entities);
}

// The floor: the file read through a buffer of the reader's size and split
// at its line ends.
void BM_SplitLines(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<char> buffer(1 << 18);
    for (auto _ : state) {
        std::FILE* file = std::fopen(f.path.c_str(), "rb");
        long long lines = 0;
        std::size_t got;
        while (file && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            const char* p = buffer.data();
            const char* end = p + got;
            while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
                ++p;
                ++lines;
            }
        }
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// The drawing read once into an off-screen view, its display list compiled,
// with the extents the reader gives it.
struct Compiled {
    DXFPixmapView view{120, 120};
    DXFDrawing drawing{fixture().path, 1.0f};
    Vector3f readMin, readMax;
    bool ok = false;

    Compiled()
    {
        ok = view.isValid() && readDxfPlan(dxfPlanReader(), view, drawing, false) == 0;
        dxfPlanReader().setViewer(nullptr);
        readMin = drawing.getMinEdgeCorner();
        readMax = drawing.getMaxEdgeCorner();
    }
    // Back to what loading hands the search.
    void reset()
    {
        drawing.setMinEdgeCorner(readMin);
        drawing.setMaxEdgeCorner(readMax);
        drawing.setViewScale((readMax.x - readMin.x) / 120.0f);
    }
};

// Kept for the whole run: its GL objects must not go after the application.
Compiled& compiled()
{
    static Compiled* c = new Compiled;
    return *c;
}

void BM_FindExtents(benchmark::State& state)
{
    Compiled& c = compiled();
    if (!c.ok) {
        state.SkipWithError("no off-screen GL or the drawing did not read");
        return;
    }
    int renders = 0;
    for (auto _ : state) {
        c.reset();
        Vector3f bl, tr;
        DxfExtentsSearch search;
        if (DXFViewerP::GXLPixmapFindExtents(c.view, c.drawing, bl, tr, &search) != 1)
            state.SkipWithError("the search failed");
        renders = search.renders;
    }
    state.counters["renders"] = renders;
}

// The floor: one render of the whole drawing into the image, read back.
void BM_RenderWhole(benchmark::State& state)
{
    Compiled& c = compiled();
    if (!c.ok) {
        state.SkipWithError("no off-screen GL or the drawing did not read");
        return;
    }
    c.drawing.setWindowMinEdgeCorner(c.readMin);
    c.drawing.setWindowMaxEdgeCorner(c.readMax);
    for (auto _ : state) {
        c.view.makeCurrent();
        c.drawing.plotFromGLList(false);
        benchmark::DoNotOptimize(c.view.readPixels().data());
    }
}

BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ReadDxf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_RenderWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindExtents)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The plan views share their display lists as the program's do.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
