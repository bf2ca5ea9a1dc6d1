// The program's own opening of a plant-sized model, as a user opens it: the
// sample model (its viewpoints, scans and plan) with 200,000 pipes in 1,000
// pipe runs (a report of about 39 MB), alone (mesh:0) and with a mesh of
// 2,000,000 triangles (mesh:1, its surface about 70 MB), opened with File >
// Open > Model in the running program (its composition root, main window and
// 3D view) until its first frame is painted. Next to it the reading alone
// (the report made into a scene tree, no window), the measure the opening is
// held to: the model is on screen within twice the time the reading takes.
// And a frame of the model once it is shown.
//
// A scanner scan of 10.5 million points (4200 x 2500, QJC) opened with File >
// Open > Scan until the first frame of its 3D view is painted, beside its
// floor in the same run: the file's bytes read and every line of both layers
// inflated (one thread, plain zlib). The panorama of its bubble window is
// built after that frame; the opening as a whole (until the bubble window
// holds its panorama) is measured too.
//
// Counters of the opening: the heap the opened model holds a pipe
// (bytes_per_pipe: in use after the opening less before it; with the mesh,
// the mesh's share too), the most the process held on top of what it
// held before while it opened (open_peak_MB; VmHWM after resetting it), and
// what it wrote to the terminal (stdout_bytes).
//
// Needs an X server (the model's view draws with OpenGL on xcb):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_app

#include "LargeQjcScan.h"
#include "ProcessMemory.h"
#include "ProgramBenchMain.h"

#include "app/PlantReport.h"
#include "app/ProgramFixture.h"

#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "model/scenetree/RotVkNode.h"
#include "services/GlobalVariables.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>

namespace {

constexpr int plantPipes = 200000;
constexpr int meshColumns = 1001; // 1001 x 1000 vertices: 2,000,000 triangles

// The bytes the heap has handed out and not taken back.
double heapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks) + double(heap.hblkhd);
}

// The sample model the plants were made from.
std::string sampleModel;

// The plants, made once: 0 the pipes alone, 1 the pipes and the mesh.
struct Plants {
    std::unique_ptr<RunningProgram> program;
    std::string reports[2];
};
Plants* plants = nullptr;

const std::string& plantReport(bool withMesh)
{
    if (!plants) {
        plants = new Plants;
        plants->program = std::make_unique<RunningProgram>();
        const std::string sample = plants->program->copySampleModel(QStringLiteral(ORV_SAMPLES_DIR));
        sampleModel = sample;
        const QDir folder = QFileInfo(QString::fromStdString(sample)).dir();
        for (int mesh = 0; mesh < 2; ++mesh) {
            const std::string report
                = folder.filePath(mesh ? QStringLiteral("p200k-mesh.ovr") : QStringLiteral("p200k.ovr")).toStdString();
            if (!sample.empty() && writePlantReport(sample, report, plantPipes, mesh ? meshColumns : 0))
                plants->reports[mesh] = report;
        }
    }
    return plants->reports[withMesh ? 1 : 0];
}

// What the process writes to standard output while it lives goes to a file
// of its own, whose size counts it.
class StandardOutputCount {
public:
    StandardOutputCount()
    {
        std::fflush(stdout);
        std::cout.flush();
        kept = ::dup(1);
        std::FILE* file = std::tmpfile();
        if (file && kept >= 0 && ::dup2(::fileno(file), 1) >= 0)
            into = file;
        else if (file)
            std::fclose(file);
    }
    ~StandardOutputCount() { end(); }
    // The bytes written; standard output is the terminal again.
    long long end()
    {
        if (!into)
            return written;
        std::cout.flush();
        std::fflush(stdout);
        struct stat status {};
        written = ::fstat(::fileno(into), &status) == 0 ? status.st_size : -1;
        ::dup2(kept, 1);
        ::close(kept);
        std::fclose(into);
        into = nullptr;
        return written;
    }

private:
    int kept = -1;
    std::FILE* into = nullptr;
    long long written = -1;
};

// The model's view once it is open; null when it did not open.
threeDrawMulti_c* openModel(const std::string& report)
{
    gv->currentFileReadType = 3; // File > Open > Model
    orvFnc->fileSelect("", report);
    return orvFnc->models.count == 1 ? orvFnc->models.head->item->view : nullptr;
}

void closeModels()
{
    QElapsedTimer waited;
    waited.start();
    while (orvFnc->models.head && waited.elapsed() < 60000) {
        threeDrawMulti_c* view = orvFnc->models.head->item->view;
        view->setModified(false);
        view->dismiss();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The reading alone: the report made into a scene tree, with no window.
void BM_ReadPlantReport(benchmark::State& state)
{
    const std::string& report = plantReport(state.range(0) != 0);
    if (report.empty()) {
        state.SkipWithError("no plant report");
        return;
    }
    for (auto _ : state) {
        auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "baseNode");
        for (const char* name : { "CloudBasket", "Clipboard" }) {
            auto* fixed = new RotVkNode(nullptr, world.get(), "ViewNode");
            fixed->setName(name);
        }
        if (!world->readModelReport(report)) {
            state.SkipWithError("the report was not read");
            return;
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["pipes"] = plantPipes;
}
BENCHMARK(BM_ReadPlantReport)->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// File > Open > Model until the first frame of the model is painted: the
// opening returns only then.
void BM_OpenPlantReportUntilShown(benchmark::State& state)
{
    const std::string& report = plantReport(state.range(0) != 0);
    if (report.empty()) {
        state.SkipWithError("no plant report");
        return;
    }
    double perPipe = 0.0;
    double peak = 0.0;
    double console = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        closeModels();
        resetPeak();
        const double before = statusMegabytes("VmRSS");
        const double heapBefore = heapInUse();
        StandardOutputCount written;
        state.ResumeTiming();
        threeDrawMulti_c* view = openModel(report);
        state.PauseTiming();
        console = double(written.end());
        if (!view) {
            state.ResumeTiming();
            state.SkipWithError("the model did not open");
            return;
        }
        perPipe = (heapInUse() - heapBefore) / plantPipes;
        peak = statusMegabytes("VmHWM") - before;
        state.ResumeTiming();
    }
    state.counters["bytes_per_pipe"] = perPipe;
    state.counters["open_peak_MB"] = peak;
    state.counters["stdout_bytes"] = console;
}
BENCHMARK(BM_OpenPlantReportUntilShown)
    ->ArgName("mesh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Draws a frame of the view, and with finished, waits until the GL driver
// has drawn it (what it holds while it draws let go).
void drawFrame(threeDrawMulti_c* view, bool finished)
{
    OglClassP* widget = view->getWidget();
    view->redraw();
    widget->repaint();
    if (finished) {
        widget->makeCurrent();
        glFinish();
        widget->doneCurrent();
    }
}

// Frames of the model as it stands once it is shown.
void drawFrames(benchmark::State& state, const std::string& report, bool finished)
{
    closeModels();
    threeDrawMulti_c* view = report.empty() ? nullptr : openModel(report);
    if (!view || !view->getWidget()) {
        state.SkipWithError("no model shown");
        return;
    }
    for (auto _ : state)
        drawFrame(view, finished);
}

// One frame of the model as it stands once it is shown.
void BM_FramePlantModel(benchmark::State& state)
{
    drawFrames(state, plantReport(state.range(0) != 0), false);
}
BENCHMARK(BM_FramePlantModel)->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- a mesh model's memory ----
//
// The sample model with the mesh of 2,000,000 triangles and no pipes, opened
// with File > Open > Model until shown and a frame more (the mesh read and
// its faces drawn in the 3D view, the frame finished), beside the sample
// model alone opened the same way in the same run: what the process holds
// more with the mesh (held_MB: resident memory, the allocator's free memory
// given back before each look; the model alone holds without_mesh_MB) beside
// the size of the mesh's surface file (file_MB), and the most the process
// held on top of what it held before while it opened (open_peak_MB). What
// the GL driver keeps of a frame counts as drawn: a software rasteriser (as
// under xvfb) keeps some tens of megabytes after a frame of millions of
// faces, the same for one mesh as for many.
//
// A frame of that model as it stands once it is shown, finished.
//
// And a model of meshes whose surface files come to 1.5 GiB (the same
// surface under as many names, hard links where the file system has them),
// opened and drawn the same way: what the process holds more once it is
// shown (held_MB, and held_per_file beside the surfaces' size), the most the
// whole process held (process_peak_MB, its VmHWM) and the time to open it.
// Run it under a bound of the machine's size, e.g.
//   prlimit --as=$((8 << 30)) xvfb-run -a build/bench/bench_app
//       --benchmark_filter=LargeMeshModel

// Resident memory after the allocator has given back what it keeps free.
double heldMegabytes()
{
    malloc_trim(0);
    return statusMegabytes("VmRSS");
}

struct MeshModels {
    std::string bare, withMesh, large;
    qint64 surfaceBytes = 0, largeBytes = 0;
    int largeMeshes = 0;
};
MeshModels* meshModels = nullptr;

// The sample model's report with its one mesh given count times, each mesh
// a name of its own for the surface file.
bool writeManyMeshModel(const std::string& oneMesh, const std::string& out, int count)
{
    QFile in(QString::fromStdString(oneMesh));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();
    const QByteArray open = "   <Model:mesh ", close = "</Model:mesh>\n";
    const qsizetype from = text.indexOf(open), to = text.indexOf(close, from);
    const qsizetype fileAt = text.indexOf("<Model:file>", from) + qsizetype(std::strlen("<Model:file>"));
    const qsizetype fileEnd = text.indexOf("</Model:file>", fileAt);
    if (from < 0 || to < 0 || fileAt < from || fileEnd < 0)
        return false;
    const QDir folder = QFileInfo(QString::fromStdString(out)).dir();
    const QString surface = folder.filePath(QString::fromUtf8(text.mid(fileAt, fileEnd - fileAt)));
    QByteArray many = text.left(from);
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("large-%1.smf").arg(k);
        const QString path = folder.filePath(name);
        QFile::remove(path);
        if (::link(QFile::encodeName(surface).constData(), QFile::encodeName(path).constData()) != 0
            && !QFile::copy(surface, path))
            return false;
        many += "   <Model:mesh name=\"tank " + QByteArray::number(k) + "\" type=\"25\" colour=\"0.5,0.5,0.5\">\n"
            + "      <Model:file>" + name.toUtf8() + "</Model:file>\n   </Model:mesh>\n";
    }
    many += text.mid(to + close.size());
    QFile file(QString::fromStdString(out));
    return file.open(QIODevice::WriteOnly) && file.write(many) == many.size();
}

const MeshModels& meshModelReports(bool large)
{
    if (!meshModels) {
        plantReport(false); // the program and its sample model
        meshModels = new MeshModels;
        const QDir folder = QFileInfo(QString::fromStdString(sampleModel)).dir();
        const std::string bare = folder.filePath(QStringLiteral("bare.ovr")).toStdString();
        const std::string withMesh = folder.filePath(QStringLiteral("meshmodel.ovr")).toStdString();
        if (!sampleModel.empty() && writePlantReport(sampleModel, bare, 0, 0)
            && writePlantReport(sampleModel, withMesh, 0, meshColumns)) {
            meshModels->bare = bare;
            meshModels->withMesh = withMesh;
            meshModels->surfaceBytes = QFileInfo(folder.filePath(QStringLiteral("meshmodel-mesh.smf"))).size();
        }
    }
    if (large && meshModels->large.empty() && meshModels->surfaceBytes > 0) {
        const qint64 target = qint64(3) << 29; // 1.5 GiB
        const int count = int((target + meshModels->surfaceBytes - 1) / meshModels->surfaceBytes);
        const std::string report
            = QFileInfo(QString::fromStdString(sampleModel)).dir().filePath(QStringLiteral("large.ovr")).toStdString();
        if (writeManyMeshModel(meshModels->withMesh, report, count)) {
            meshModels->large = report;
            meshModels->largeMeshes = count;
            meshModels->largeBytes = count * meshModels->surfaceBytes;
        }
    }
    return *meshModels;
}

// Opens the model and draws a frame more once it is shown; false when it
// did not open.
bool openAndDraw(const std::string& report)
{
    threeDrawMulti_c* view = openModel(report);
    if (!view || !view->getWidget())
        return false;
    drawFrame(view, true);
    return true;
}

// The same, timed, from within a paused iteration, which it leaves paused;
// false (the benchmark skipped) when the model did not open.
bool openAndDrawTimed(benchmark::State& state, const std::string& report)
{
    state.ResumeTiming();
    const bool shown = openAndDraw(report);
    state.PauseTiming();
    if (!shown) {
        state.ResumeTiming();
        state.SkipWithError("the model did not open");
    }
    return shown;
}

void BM_MeshModelHeldAndDrawn(benchmark::State& state)
{
    const MeshModels& models = meshModelReports(false);
    if (models.withMesh.empty()) {
        state.SkipWithError("no mesh model");
        return;
    }
    double held = 0.0, peak = 0.0, bare = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        closeModels();
        double before = heldMegabytes();
        if (!openAndDraw(models.bare)) {
            state.ResumeTiming();
            state.SkipWithError("the model without the mesh did not open");
            return;
        }
        bare = heldMegabytes() - before;
        closeModels();
        before = heldMegabytes();
        resetPeak();
        if (!openAndDrawTimed(state, models.withMesh))
            return;
        peak = statusMegabytes("VmHWM") - before;
        held = heldMegabytes() - before - bare;
        closeModels();
        state.ResumeTiming();
    }
    const double file = double(models.surfaceBytes) / 1048576.0;
    state.counters["held_MB"] = held;
    state.counters["file_MB"] = file;
    state.counters["held_per_file"] = held / file;
    state.counters["open_peak_MB"] = peak;
    state.counters["without_mesh_MB"] = bare;
}
BENCHMARK(BM_MeshModelHeldAndDrawn)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FrameMeshModel(benchmark::State& state)
{
    drawFrames(state, meshModelReports(false).withMesh, true);
    closeModels();
}
BENCHMARK(BM_FrameMeshModel)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_LargeMeshModelOpened(benchmark::State& state)
{
    const MeshModels& models = meshModelReports(true);
    if (models.large.empty()) {
        state.SkipWithError("no large mesh model");
        return;
    }
    double held = 0.0, process = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        closeModels();
        const double before = heldMegabytes();
        if (!openAndDrawTimed(state, models.large))
            return;
        process = heldMegabytes();
        held = process - before;
        closeModels();
        state.ResumeTiming();
    }
    const double surfaces = double(models.largeBytes) / 1048576.0;
    state.counters["meshes"] = models.largeMeshes;
    state.counters["surfaces_MB"] = surfaces;
    state.counters["held_MB"] = held;
    state.counters["held_per_file"] = held / surfaces;
    state.counters["process_held_MB"] = process;
    state.counters["process_peak_MB"] = statusMegabytes("VmHWM");
}
BENCHMARK(BM_LargeMeshModelOpened)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- a scanner scan's first frame ----

constexpr int scanColumns = 4200;
constexpr int scanRows = 2500; // 10,500,000 points

struct LargeScan {
    QTemporaryDir folder;
    std::string path;
    qint64 fileBytes = 0;
    std::vector<std::vector<unsigned char>> compressed;
};
LargeScan* largeScan = nullptr;

const LargeScan& scanFile()
{
    if (!largeScan) {
        plantReport(false); // the program
        largeScan = new LargeScan;
        largeScan->path = largeScan->folder.filePath("large.qjc").toStdString();
        largeScan->fileBytes = benchscan::writeLargeQjc(
            QString::fromStdString(largeScan->path), scanColumns, scanRows, largeScan->compressed);
    }
    return *largeScan;
}

// Stamps the moment the first paint of a 3D view's widget has been drawn:
// the filter delivers that paint itself and notes the time after it.
class FirstFrameClock : public QObject {
public:
    explicit FirstFrameClock(const QElapsedTimer& clock)
        : clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~FirstFrameClock() override { qApp->removeEventFilter(this); }
    qint64 at = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (at >= 0 || event->type() != QEvent::Paint || !qobject_cast<OglClassP*>(watched))
            return false;
        for (threeDrawClass_c* view : threeDrawClass_c::allViews())
            if (view->getWidget() == watched && dynamic_cast<threeDrawSingle_c*>(view)) {
                qApp->removeEventFilter(this);
                watched->event(event); // QObject::event is public: the widget paints here
                at = clock.nsecsElapsed();
                return true;
            }
        return false;
    }

private:
    const QElapsedTimer& clock;
};

void closeDocuments()
{
    QElapsedTimer waited;
    waited.start();
    while (orvFnc->documents.head && waited.elapsed() < 60000) {
        DocumentEntry* entry = orvFnc->documents.head->item;
        if (entry->view)
            entry->view->setModified(false);
        entry->destroyDocument();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// File > Open > Scan until the first frame of the scan's 3D view; the time
// until the opening has returned (the bubble window holding its panorama)
// is the counter opened_ms.
void BM_OpenScanUntilFirstFrame(benchmark::State& state)
{
    const LargeScan& scan = scanFile();
    double opened = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        closeDocuments();
        gv->currentFileReadType = 2; // File > Open > Scan
        QElapsedTimer clock;
        FirstFrameClock frame(clock);
        state.ResumeTiming();
        clock.start();
        orvFnc->fileSelect("", scan.path);
        const qint64 returned = clock.nsecsElapsed();
        while (frame.at < 0 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        if (frame.at < 0 || orvFnc->documents.count != 1) {
            state.ResumeTiming();
            state.SkipWithError("the scan was not shown");
            return;
        }
        state.SetIterationTime(double(frame.at) / 1e9);
        opened = double(returned) / 1e6;
        state.ResumeTiming();
    }
    state.counters["opened_ms"] = opened;
    state.counters["file_mb"] = double(scan.fileBytes) / 1e6;
}
BENCHMARK(BM_OpenScanUntilFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Its floor: the file's bytes read from the page cache and every line of
// both layers inflated.
void BM_ReadAndInflateScanFloor(benchmark::State& state)
{
    const LargeScan& scan = scanFile();
    std::vector<char> bytes(static_cast<size_t>(scan.fileBytes));
    std::vector<unsigned char> out;
    for (auto _ : state) {
        QFile file(QString::fromStdString(scan.path));
        if (!file.open(QIODevice::ReadOnly) || file.read(bytes.data(), scan.fileBytes) != scan.fileBytes) {
            state.SkipWithError("read failed");
            return;
        }
        benchscan::inflateLines(scan.compressed, scanRows, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * scan.fileBytes);
}
BENCHMARK(BM_ReadAndInflateScanFloor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return benchmain::runWithProgram(argc, argv, [] {
        if (largeScan) {
            closeDocuments();
            delete largeScan;
        }
        if (plants) {
            closeModels();
            delete plants;
        }
    });
}
