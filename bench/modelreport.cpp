// Model report benchmarks (a model of meshes saved: see below): a
// plant-sized model saved and opened again with the program's own save and
// open (the reading of its report beside a plain streaming XML reader over
// the same bytes),
//   200,000 pipes in 1,000 groups (pipe runs),
//   a mesh of 2,000,000 triangles (a surface file of about 70 MB), and
//   200 lasso clouds of 3,200 x 2,700 pixels over 10 scans of 10,000 x
//   5,000 pixels,
// each figure with the process's peak memory (getrusage ru_maxrss, the
// model held included) and what the save or open took on top of what the
// process held before it (VmHWM after resetting it) as counters, next to
// its floor: the report's and the surface's bytes written
// to a file and read back. The same model is opened again over its ten
// scans, loaded: each mask is taken by its scan as the model opens. No
// display is needed (Qt's offscreen platform).
//   build/bench/bench_modelreport --benchmark_min_time=1

#include "FileFloor.h"
#include "ProcessMemory.h"

#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"

#include "../tests/model/LargeContent.h"
#include "LargeQjcScan.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int pipeCount = 200000;
constexpr int pipesPerRun = 200;
constexpr int meshSide = 1001; // 1001 x 1000 vertices: 2,000,000 triangles
constexpr int cloudCount = 200;
constexpr int scanCount = 10;
constexpr int scanColumns = 10000;
constexpr int scanRows = 5000;

// The most memory the process has held so far, in megabytes.
double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A world view as a model window holds it, with its cloud basket.
std::unique_ptr<RotVkNode> makeWorld()
{
    auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "baseNode");
    for (const char* name : { "CloudBasket", "Clipboard" }) {
        auto* fixed = new RotVkNode(nullptr, world.get(), "ViewNode");
        fixed->setName(name);
        fixed->setVisibility(false);
        fixed->setSkipTraversal(1);
    }
    return world;
}

// The surfaces the report put beside itself.
std::vector<std::string> companionFiles(const std::string& report)
{
    std::vector<std::string> files;
    const QDir folder(QString::fromStdString(modelReportCompanionFolder(report)));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files))
        files.push_back(file.absoluteFilePath().toStdString());
    return files;
}

double megabytesOf(const std::vector<std::string>& files)
{
    double bytes = 0.0;
    for (const std::string& file : files)
        bytes += double(QFileInfo(QString::fromStdString(file)).size());
    return bytes / 1048576.0;
}

struct Plant {
    QTemporaryDir folder;
    std::string report;
    std::string surface;
    std::unique_ptr<RotVkNode> world;
};
Plant* plant = nullptr;

Plant& thePlant()
{
    if (plant)
        return *plant;
    plant = new Plant;
    plant->report = plant->folder.filePath(QStringLiteral("plant.ovr")).toStdString();
    plant->surface = plant->folder.filePath(QStringLiteral("tank.smf")).toStdString();
    plant->world = makeWorld();
    RotVkNode& world = *plant->world;
    // Each object is named before it joins the model, which would otherwise
    // look for a default name for it among all the names it holds.
    for (int r = 0; r < pipeCount / pipesPerRun; ++r) {
        auto* run = new GenericGroupObjectL(&world, nullptr);
        run->setName(("run " + std::to_string(r)).c_str());
        modeltext::place(&world, nullptr, run);
        for (int i = 0; i < pipesPerRun; ++i) {
            const Vector3d start(0.5 * i, 0.5 * r, 1.0 + 0.001 * (i % 7));
            auto* pipe = new PipeObject(start, start + Vector3d(0.45, 0.0, 0.0), 0.05, &world, run);
            pipe->setName(("P" + std::to_string(r * pipesPerRun + i)).c_str());
            modeltext::place(&world, run, pipe);
        }
    }
    if (largecontent::writeGridSurface(plant->surface, meshSide, meshSide - 1)) {
        auto* mesh = new MeshObject();
        mesh->setName("tank");
        modeltext::place(&world, nullptr, mesh);
        if (!mesh->load(plant->surface))
            std::fprintf(stderr, "the surface %s could not be read\n", plant->surface.c_str());
    }
    for (int c = 0; c < cloudCount; ++c)
        largecontent::lassoCloud(&world, c, "scans\\s" + std::to_string(c % scanCount) + ".qjc", 100 * (c / scanCount),
            50 * (c / scanCount), 3200, 2700);
    return *plant;
}

void BM_SavePlantModel(benchmark::State& state)
{
    Plant& p = thePlant();
    double growth = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const double before = statusMegabytes("VmRSS");
        state.ResumeTiming();
        std::string error;
        if (!saveModelReport(*p.world, p.report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        growth = std::max(growth, statusMegabytes("VmHWM") - before);
    }
    state.counters["save_peak_MB"] = growth;
    state.counters["report_MB"] = QFileInfo(QString::fromStdString(p.report)).size() / 1048576.0;
    state.counters["meshes_MB"] = megabytesOf(companionFiles(p.report));
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_SavePlantModel)->Unit(benchmark::kMillisecond)->Iterations(2);

// The plant's report on disk, saved once for the opening rows; false (the
// row skipped with the error) when it cannot be saved.
bool plantSaved(Plant& p, benchmark::State& state)
{
    if (QFileInfo::exists(QString::fromStdString(p.report)))
        return true;
    std::string error;
    if (saveModelReport(*p.world, p.report, &error))
        return true;
    state.SkipWithError(error.c_str());
    return false;
}

void BM_OpenPlantModel(benchmark::State& state)
{
    Plant& p = thePlant();
    if (!plantSaved(p, state))
        return;
    long long objects = 0;
    double growth = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const double before = statusMegabytes("VmRSS");
        state.ResumeTiming();
        std::unique_ptr<RotVkNode> world = makeWorld();
        if (!world->readModelReport(p.report)) {
            state.SkipWithError("the model did not open");
            return;
        }
        objects = world->getObjectList().count;
        if (!world->unreadObjects().empty()) {
            state.SkipWithError("objects were left unread");
            return;
        }
        state.PauseTiming();
        growth = std::max(growth, statusMegabytes("VmHWM") - before);
        world.reset();
        state.ResumeTiming();
    }
    state.counters["top_objects"] = double(objects);
    state.counters["open_peak_MB"] = growth;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_OpenPlantModel)->Unit(benchmark::kMillisecond)->Iterations(2);

// The plant's ten scans, loaded: one QJC scan of 10,000 x 5,000 pixels
// written once and read ten times, a scan for each scan node the clouds
// name.
struct LoadedScans {
    std::vector<std::unique_ptr<ScannerScan>> scans;
    double megabytes = 0.0; // what the ten scans hold
};
LoadedScans* loadedScans = nullptr;

LoadedScans* theLoadedScans(Plant& p)
{
    if (loadedScans)
        return loadedScans;
    const QString path = p.folder.filePath(QStringLiteral("scan.qjc"));
    {
        std::vector<std::vector<unsigned char>> compressed;
        benchscan::writeLargeQjc(path, scanColumns, scanRows, compressed);
    }
    auto* loaded = new LoadedScans;
    const double before = statusMegabytes("VmRSS");
    for (int k = 0; k < scanCount; ++k) {
        auto scan = std::make_unique<ScannerScan>();
        if (scan->openScanWithoutBoxes(path.toStdString(), false, 24.0f) != ScanFileReadOk)
            return nullptr;
        loaded->scans.push_back(std::move(scan));
    }
    loaded->megabytes = statusMegabytes("VmRSS") - before;
    loadedScans = loaded;
    return loaded;
}

// The plant opened into a world whose scan nodes hold their scans loaded:
// every mask is taken by its scan as it is made, its bits made and its
// scan's image of its grid grown to take it in.
void BM_OpenPlantModelOverLoadedScans(benchmark::State& state)
{
    Plant& p = thePlant();
    if (!plantSaved(p, state))
        return;
    LoadedScans* scans = theLoadedScans(p);
    if (!scans) {
        state.SkipWithError("the scans could not be loaded");
        return;
    }
    long long attached = 0;
    double growth = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<RotVkNode> world = makeWorld();
        std::vector<ImageNode*> nodes;
        for (int k = 0; k < scanCount; ++k) {
            auto* viewpoint = new RotVkNode(nullptr, world.get(), "ViewNode");
            viewpoint->setName(("Station " + std::to_string(k)).c_str());
            auto* node = new ImageNode(nullptr, viewpoint, "ImageNode");
            node->setName(("scans\\s" + std::to_string(k) + ".qjc").c_str());
            node->lendScan(scans->scans[std::size_t(k)].get());
            nodes.push_back(node);
        }
        resetPeak();
        const double before = statusMegabytes("VmRSS");
        state.ResumeTiming();
        if (!world->readModelReport(p.report)) {
            state.SkipWithError("the model did not open");
            return;
        }
        state.PauseTiming();
        growth = std::max(growth, statusMegabytes("VmHWM") - before);
        attached = 0;
        for (ListNode<ThreeDEntity>* n = world->getObjectList().head; n; n = n->next)
            if (auto* cloud = dynamic_cast<CloudObject*>(n->item))
                for (ListNode<CloudRecord>* r = cloud->getClouds().head; r; r = r->next)
                    attached += r->item->getMask() && r->item->getMask()->scannerScan ? 1 : 0;
        for (ImageNode* node : nodes)
            node->takeBackLentScan();
        world->clearNode();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["masks_taken"] = double(attached);
    state.counters["scans_MB"] = scans->megabytes;
    state.counters["open_peak_MB"] = growth;
    state.counters["peak_MB"] = peakMegabytes();
    // The scans go: what follows is measured without them.
    delete loadedScans;
    loadedScans = nullptr;
}
BENCHMARK(BM_OpenPlantModelOverLoadedScans)->Unit(benchmark::kMillisecond)->Iterations(1);

// Of the open, the reading of the report's text alone (checked against its
// bounds, nothing made).
void BM_ReadPlantReport(benchmark::State& state)
{
    Plant& p = thePlant();
    if (!plantSaved(p, state))
        return;
    QByteArray bytes;
    std::string whyNot;
    if (!readModelReportBytes(p.report, bytes, &whyNot)) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    for (auto _ : state) {
        ModelReportData data;
        ModelReportError error;
        if (!parseModelReport(bytes, data, error)) {
            state.SkipWithError(error.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(data.objects.size());
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReadPlantReport)->Unit(benchmark::kMillisecond)->Iterations(2);

// The XML of a report passed through a plain streaming reader (expat)
// whose handlers only count the elements, attributes and text bytes: the
// floor of its reading. False when expat refuses it.
bool countWithExpat(const char* bytes, std::size_t size, long long& counted)
{
    struct Counts {
        long long elements = 0, attributes = 0, textBytes = 0;
    };
    Counts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char*, const XML_Char** attributes) {
            auto* c = static_cast<Counts*>(data);
            ++c->elements;
            for (int i = 0; attributes[i]; i += 2)
                ++c->attributes;
        },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(
        parser, [](void* data, const XML_Char*, int length) { static_cast<Counts*>(data)->textBytes += length; });
    const bool parsed = XML_Parse(parser, bytes, int(size), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    counted = counts.elements + counts.attributes + counts.textBytes;
    return parsed;
}

// The floor of the reading: the same bytes through countWithExpat.
void BM_ReportStreamingFloor(benchmark::State& state)
{
    Plant& p = thePlant();
    if (!plantSaved(p, state))
        return;
    QByteArray bytes;
    std::string whyNot;
    if (!readModelReportBytes(p.report, bytes, &whyNot)) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    for (auto _ : state) {
        long long counted = 0;
        if (!countWithExpat(bytes.constData(), std::size_t(bytes.size()), counted)) {
            state.SkipWithError("the report is no XML to expat");
            return;
        }
        benchmark::DoNotOptimize(counted);
    }
    state.counters["report_MB"] = bytes.size() / 1048576.0;
}
BENCHMARK(BM_ReportStreamingFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- a report of pipes ----
//
// A model of 300,000 pipes in 1,500 pipe runs (a report of about 60 MB,
// nothing beside it) opened as the program opens it (RotVkNode::
// readModelReport: the file read, its XML read and checked, the objects
// made), beside its floor in the same iteration: the file's bytes read and
// passed through a plain streaming XML reader (expat) whose handlers only
// count elements, attributes and text bytes. The two alternate, and the
// row gives the median of their ratios (open_vs_floor) with each one's
// median time; and what the opened model holds of the heap (in use after
// the opening less before it, held_MB), beside the file's size
// (held_per_file_byte), and the most the process held on top of what it
// held before while it opened (open_peak_MB).

constexpr int reportPipes = 300000;
constexpr int reportPipesPerRun = 200;

struct PipeReport {
    QTemporaryDir folder;
    std::string report;
    bool made = false;
};
PipeReport* pipeReport = nullptr;

// The report of pipes, saved once; null (the row skipped) when it cannot be.
PipeReport* thePipeReport(benchmark::State& state)
{
    if (pipeReport)
        return pipeReport->made ? pipeReport : nullptr;
    pipeReport = new PipeReport;
    pipeReport->report = pipeReport->folder.filePath(QStringLiteral("pipes.ovr")).toStdString();
    std::unique_ptr<RotVkNode> world = makeWorld();
    for (int r = 0; r < reportPipes / reportPipesPerRun; ++r) {
        auto* run = new GenericGroupObjectL(world.get(), nullptr);
        run->setName(("line " + std::to_string(r)).c_str());
        modeltext::place(world.get(), nullptr, run);
        for (int i = 0; i < reportPipesPerRun; ++i) {
            const Vector3d start(0.5 * i + 0.013 * r, 0.37 * r, 1.0 + 0.001 * (i % 7));
            auto* pipe = new PipeObject(start, start + Vector3d(0.45, 0.01 * (i % 3), 0.0), 0.05 + 0.001 * (i % 5),
                world.get(), run);
            pipe->setName(("P-" + std::to_string(r) + "-" + std::to_string(i)).c_str());
            modeltext::place(world.get(), run, pipe);
        }
    }
    std::string error;
    if (!saveModelReport(*world, pipeReport->report, &error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    pipeReport->made = true;
    return pipeReport;
}

// The bytes the heap has handed out and not taken back.
double heapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks) + double(heap.hblkhd);
}

// The floor: the file read with the plain system calls and its XML passed
// through expat with counting handlers; false when either fails.
bool streamReportFloor(const std::string& path, long long& counted)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return false;
    }
    const auto bytes = std::make_unique<char[]>(std::size_t(status.st_size) + 1);
    std::size_t size = 0;
    while (size < std::size_t(status.st_size)) {
        const ssize_t n = ::read(fd, bytes.get() + size, std::size_t(status.st_size) - size);
        if (n <= 0)
            break;
        size += std::size_t(n);
    }
    ::close(fd);
    return countWithExpat(bytes.get(), size, counted);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void BM_OpenPipeReportBesideStreaming(benchmark::State& state)
{
    PipeReport* p = thePipeReport(state);
    if (!p)
        return;
    std::vector<double> opens, floors, ratios;
    double held = 0.0;
    double growth = 0.0;
    for (auto _ : state) {
        long long counted = 0;
        const auto floorStart = std::chrono::steady_clock::now();
        if (!streamReportFloor(p->report, counted)) {
            state.SkipWithError("the report is no XML to expat");
            return;
        }
        const double floorMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - floorStart).count();
        benchmark::DoNotOptimize(counted);
        state.PauseTiming();
        resetPeak();
        const double before = statusMegabytes("VmRSS");
        std::unique_ptr<RotVkNode> world = makeWorld();
        const double heapBefore = heapInUse();
        state.ResumeTiming();
        const auto openStart = std::chrono::steady_clock::now();
        const bool opened = world->readModelReport(p->report);
        const double openMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - openStart).count();
        state.PauseTiming();
        if (!opened || !world->unreadObjects().empty()) {
            state.SkipWithError("the model did not open whole");
            return;
        }
        held = (heapInUse() - heapBefore) / 1048576.0;
        growth = std::max(growth, statusMegabytes("VmHWM") - before);
        opens.push_back(openMs);
        floors.push_back(floorMs);
        ratios.push_back(openMs / floorMs);
        if (std::getenv("ORV_BENCH_PAIRS"))
            std::fprintf(stderr, "open %.0f ms, floor %.0f ms\n", openMs, floorMs);
        // What it held goes back to the system, so that the next opening
        // meets fresh memory, as the first opening of a program does.
        world.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    const double fileMB = QFileInfo(QString::fromStdString(p->report)).size() / 1048576.0;
    state.counters["open_ms"] = median(opens);
    state.counters["floor_ms"] = median(floors);
    state.counters["open_vs_floor"] = median(ratios);
    state.counters["report_MB"] = fileMB;
    state.counters["held_MB"] = held;
    state.counters["held_per_file_byte"] = held / fileMB;
    state.counters["open_peak_MB"] = growth;
}
BENCHMARK(BM_OpenPipeReportBesideStreaming)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the bytes of the report and its surface written to a file and
// read back, nothing made of them.
void BM_FloorCopyTheBytes(benchmark::State& state)
{
    Plant& p = thePlant();
    QByteArray bytes;
    std::vector<std::string> files = companionFiles(p.report);
    files.push_back(p.report);
    for (const std::string& path : files) {
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    const QString copy = p.folder.filePath(QStringLiteral("copy.bin"));
    for (auto _ : state) {
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            state.SkipWithError("the copy could not be written");
            return;
        }
        out.close();
        QFile in(copy);
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the copy could not be read");
            return;
        }
        benchmark::DoNotOptimize(in.readAll().size());
    }
    state.counters["bytes_MB"] = bytes.size() / 1048576.0;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_FloorCopyTheBytes)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- a model of meshes ----
//
// A model of meshes of 2,000,000 triangles each (ORV_BENCH_MESHES of them,
// 2 unless set; a surface file of about 70 MB each), opened from its report
// as a user opens it, then saved: unchanged over itself (each surface the
// same file under its next name), unchanged as a new report (each surface
// a copy, or a clone where the file system gives one), and with every mesh
// changed (each surface written from the mesh). Beside them the floor: the
// same bytes, the report's and its surfaces', written to new files with
// the plain system calls and synced, as a save syncs them.

struct MeshModel {
    QTemporaryDir folder;
    std::string report;
    std::unique_ptr<RotVkNode> world;
    int saves = 0;
};
MeshModel* meshModel = nullptr;

int meshModelMeshes()
{
    const int n = qEnvironmentVariableIntValue("ORV_BENCH_MESHES");
    return n > 0 ? n : 2;
}

MeshModel* theMeshModel(benchmark::State& state)
{
    if (meshModel)
        return meshModel->world ? meshModel : nullptr;
    meshModel = new MeshModel;
    meshModel->report = meshModel->folder.filePath(QStringLiteral("meshes.ovr")).toStdString();
    std::unique_ptr<RotVkNode> made = makeWorld();
    for (int k = 0; k < meshModelMeshes(); ++k) {
        const std::string surface
            = meshModel->folder.filePath(QStringLiteral("s%1.smf").arg(k)).toStdString();
        auto* mesh = new MeshObject();
        mesh->setName(("tank " + std::to_string(k)).c_str());
        modeltext::place(made.get(), nullptr, mesh);
        if (!largecontent::writeGridSurface(surface, meshSide, meshSide - 1) || !mesh->load(surface)) {
            state.SkipWithError("the surfaces could not be made");
            return nullptr;
        }
    }
    std::string error;
    if (!saveModelReport(*made, meshModel->report, &error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    made.reset();
    for (int k = 0; k < meshModelMeshes(); ++k)
        QFile::remove(meshModel->folder.filePath(QStringLiteral("s%1.smf").arg(k)));
    meshModel->world = makeWorld();
    if (!meshModel->world->readModelReport(meshModel->report)) {
        meshModel->world.reset();
        state.SkipWithError("the model of meshes did not open");
        return nullptr;
    }
    return meshModel;
}

void countMeshModel(benchmark::State& state, const std::string& report)
{
    state.counters["report_MB"] = QFileInfo(QString::fromStdString(report)).size() / 1048576.0;
    state.counters["meshes_MB"] = megabytesOf(companionFiles(report));
}

// Unchanged, saved over itself.
void BM_SaveUnchangedMeshes(benchmark::State& state)
{
    MeshModel* m = theMeshModel(state);
    if (!m)
        return;
    for (auto _ : state) {
        std::string error;
        if (!saveModelReport(*m->world, m->report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    countMeshModel(state, m->report);
}
BENCHMARK(BM_SaveUnchangedMeshes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Unchanged, saved as a new report in another folder.
void BM_SaveUnchangedMeshesAs(benchmark::State& state)
{
    MeshModel* m = theMeshModel(state);
    if (!m)
        return;
    std::string as;
    for (auto _ : state) {
        state.PauseTiming();
        as = m->folder.filePath(QStringLiteral("as%1/meshes.ovr").arg(++m->saves)).toStdString();
        QDir().mkpath(QFileInfo(QString::fromStdString(as)).path());
        state.ResumeTiming();
        std::string error;
        if (!saveModelReport(*m->world, as, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        countMeshModel(state, as);
        // Back to its own report, and the copy gone.
        if (!saveModelReport(*m->world, m->report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        QDir(QFileInfo(QString::fromStdString(as)).path()).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveUnchangedMeshesAs)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every mesh changed since the last save: each surface written anew.
void BM_SaveChangedMeshes(benchmark::State& state)
{
    MeshModel* m = theMeshModel(state);
    if (!m)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        // A decimation of nothing: the mesh as it was, but changed.
        for (ListNode<ThreeDEntity>* n = m->world->getObjectList().head; n; n = n->next)
            if (auto* mesh = dynamic_cast<MeshObject*>(n->item); mesh && mesh->hasMesh())
                mesh->getMesh()->decimate(0);
        state.ResumeTiming();
        std::string error;
        if (!saveModelReport(*m->world, m->report, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    countMeshModel(state, m->report);
}
BENCHMARK(BM_SaveChangedMeshes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the report's and its surfaces' bytes written to new files
// beside them and synced, the folder synced.
void BM_FloorWriteAndSyncTheBytes(benchmark::State& state)
{
    MeshModel* m = theMeshModel(state);
    if (!m)
        return;
    std::vector<std::string> files = companionFiles(m->report);
    files.push_back(m->report);
    std::vector<QByteArray> bytes;
    double total = 0.0;
    for (const std::string& path : files) {
        QFile file(QString::fromStdString(path));
        bytes.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        total += double(bytes.back().size());
    }
    const std::string folder = m->folder.filePath(QStringLiteral("floor")).toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    for (auto _ : state) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::string path = folder + "/f" + std::to_string(i);
            if (!writeAndSyncFile(path, bytes[i].constData(), std::size_t(bytes[i].size()))) {
                state.SkipWithError("the bytes could not be written");
                return;
            }
        }
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
        state.PauseTiming();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            ::unlink((folder + "/f" + std::to_string(i)).c_str());
        state.ResumeTiming();
    }
    state.counters["bytes_MB"] = total / 1048576.0;
}
BENCHMARK(BM_FloorWriteAndSyncTheBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Scan nodes make their cursors: a GUI application, on Qt's offscreen
    // platform unless another is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete loadedScans;
    delete plant;
    delete meshModel;
    delete pipeReport;
    return 0;
}
