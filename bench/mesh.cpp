// Mesh benchmarks on a closed torus of 1,000,000 triangles written as SMF:
//   reading the file's bytes and finding its lines (the floor),
//   parsing it into a Mesh (quadrics, edges and cost queue included),
//   writing it as SMF and syncing it, beside the same bytes written and
//   synced (the floor), and what the mesh holds beside its file's size,
//   parsing and decimating it to about 10 % of its faces, reporting the
//   largest distance of a remaining vertex from the torus.
// Built with the project, run by hand: bench_mesh --benchmark_min_time=1x
//
// With ORV_PEER_DATA naming the folder of the shared comparison data sets,
// the torus of those sets (1,000,000 triangles, 2 m from the origin) is
// decimated to a tenth of its faces as well and measured as the other
// libraries' programs measure it: the largest distance of a kept vertex from
// the analytic torus, and the largest and RMS distance over 45 points of a
// barycentric grid on every kept face. The time is that of the decimation
// alone (the mesh is read and its quadrics, edges and queue built first);
// the building is timed on its own, next to the bare parse.
//
// With ORV_PEER_BIN naming the folder of the other libraries' programs as
// well, each repetition of the decimation also runs meshoptimizer's
// simplification of the same file to a tenth (the fastest of them) and
// reports peer_ms, the median of its own five runs, and ratio, this
// repetition's decimation time over it; the aggregates then give the median
// ratio of the pairs.

#include "fitting/Mesh.h"

#include "BenchMain.h"
#include "FileFloor.h"
#include "ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "PeerData.h"

namespace {

constexpr int ringSegments = 1000; // around the torus axis
constexpr int tubeSegments = 500;  // around the tube: 2 x 1000 x 500 faces
constexpr double majorRadius = 2.0;
constexpr double minorRadius = 0.75;
constexpr double pi = 3.14159265358979323846;

// Each collapse removes one vertex and two faces; the queue holds 1.5 edges
// per face, so 30 % of it leaves about a tenth of the faces.
constexpr int decimatePercent = 30;

const std::string& torusFile()
{
    static const std::string path = [] {
        const std::string p = QDir::temp().filePath("orv_bench_torus.smf").toStdString();
        QByteArray text;
        text.reserve(64 * ringSegments * tubeSegments);
        char line[128];
        for (int i = 0; i < ringSegments; ++i) {
            const double u = 2 * pi * i / ringSegments;
            for (int j = 0; j < tubeSegments; ++j) {
                const double v = 2 * pi * j / tubeSegments;
                const double w = majorRadius + minorRadius * std::cos(v);
                const int n = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", w * std::cos(u), w * std::sin(u),
                                            minorRadius * std::sin(v));
                text.append(line, n);
            }
        }
        auto at = [](int i, int j) { return (i % ringSegments) * tubeSegments + (j % tubeSegments) + 1; };
        for (int i = 0; i < ringSegments; ++i)
            for (int j = 0; j < tubeSegments; ++j) {
                const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                text.append(line, std::snprintf(line, sizeof line, "f %d %d %d\n", a, b, c));
                text.append(line, std::snprintf(line, sizeof line, "f %d %d %d\n", a, c, d));
            }
        QFile f(QString::fromStdString(p));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        return p;
    }();
    return path;
}

double distanceFromTorus(const Vector3f& p)
{
    const double ring = std::sqrt(double(p.x) * p.x + double(p.y) * p.y) - majorRadius;
    return std::fabs(std::sqrt(ring * ring + double(p.z) * p.z) - minorRadius);
}

int facesInUse(const Mesh& m)
{
    int n = 0;
    for (int f = 1; f < m.faceCount; ++f)
        n += m.faces[std::size_t(f)].inUse;
    return n;
}

// Floor: the file's bytes read and its line ends found.
void BM_ReadLinesFloor(benchmark::State& state)
{
    const std::string& path = torusFile();
    for (auto _ : state) {
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::ReadOnly);
        const QByteArray data = f.readAll();
        long lines = 0;
        for (const char* p = data.constData(), *end = p + data.size();
             (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) != nullptr; ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadLinesFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseMesh(benchmark::State& state)
{
    const std::string& path = torusFile();
    for (auto _ : state) {
        Mesh m(path);
        benchmark::DoNotOptimize(m.faceCount);
        state.counters["faces"] = facesInUse(m);
    }
}
BENCHMARK(BM_ParseMesh)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ParseAndDecimate(benchmark::State& state)
{
    const std::string& path = torusFile();
    double deviation = 0;
    double kept = 0;
    for (auto _ : state) {
        Mesh m(path);
        const int before = facesInUse(m);
        m.decimate(decimatePercent);
        state.PauseTiming();
        deviation = 0;
        for (int i = 0; i < m.vertexCount; ++i)
            if (m.vertices[std::size_t(i)].inUse)
                deviation = std::max(deviation, distanceFromTorus(m.vertices[std::size_t(i)].position));
        kept = 100.0 * facesInUse(m) / before;
        state.ResumeTiming();
    }
    state.counters["maxDeviation"] = deviation;
    state.counters["facesKeptPercent"] = kept;
}
BENCHMARK(BM_ParseAndDecimate)->Unit(benchmark::kMillisecond)->Iterations(1);

// The decimation alone, as the Decimate command waits for it on a mesh
// already read: its edges, quadrics and queue made (at a mesh's first
// decimation) and the collapses.
void BM_Decimate(benchmark::State& state)
{
    const std::string& path = torusFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Mesh>(path);
        state.ResumeTiming();
        m->decimate(decimatePercent);
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Decimate)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The collapses alone (the edges, quadrics and queue made beforehand).
void BM_DecimateCollapses(benchmark::State& state)
{
    const std::string& path = torusFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Mesh>(path);
        m->decimationState();
        state.ResumeTiming();
        m->decimate(decimatePercent);
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecimateCollapses)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The torus written as SMF by the mesh writer (its numbers formatted as
// printf would), synced as a save syncs it, beside the floor: the same
// bytes written with the plain system calls and synced.
std::string writtenTorus()
{
    return QDir::temp().filePath("orv_bench_torus_written.smf").toStdString();
}

void syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void BM_SaveSmf(benchmark::State& state)
{
    Mesh m(torusFile());
    for (auto _ : state) {
        if (!m.saveSmf(writtenTorus())) {
            state.SkipWithError("the mesh could not be written");
            return;
        }
        syncFile(writtenTorus());
    }
    state.counters["file_MB"] = QFileInfo(QString::fromStdString(writtenTorus())).size() / 1048576.0;
}
BENCHMARK(BM_SaveSmf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveSmfFloor(benchmark::State& state)
{
    QFile written(QString::fromStdString(writtenTorus()));
    const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    const std::string copy = QDir::temp().filePath("orv_bench_torus_floor.smf").toStdString();
    for (auto _ : state) {
        if (!writeAndSyncFile(copy, bytes.constData(), std::size_t(bytes.size()))) {
            state.SkipWithError("the bytes could not be written");
            return;
        }
    }
    state.counters["file_MB"] = bytes.size() / 1048576.0;
}
BENCHMARK(BM_SaveSmfFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a mesh of 1,000,000 triangles holds (the process's resident memory
// grown while it is read and held, its reading done) beside the size of its
// file; and what it holds once decimated, when it keeps what a further
// decimation carries on from.
// Memory the allocator keeps free (left by earlier benchmarks or by the
// reading's passing buffers) is given back before each look, so that only
// what is held counts.
double heldMegabytes()
{
    malloc_trim(0);
    return statusMegabytes("VmRSS");
}

void BM_MeshHeld(benchmark::State& state)
{
    const std::string& path = torusFile();
    double held = 0.0, decimated = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = heldMegabytes();
        state.ResumeTiming();
        auto m = std::make_unique<Mesh>(path);
        state.PauseTiming();
        held = heldMegabytes() - before;
        m->decimate(decimatePercent);
        decimated = heldMegabytes() - before;
        m.reset();
        state.ResumeTiming();
    }
    const double file = QFileInfo(QString::fromStdString(path)).size() / 1048576.0;
    state.counters["held_MB"] = held;
    state.counters["file_MB"] = file;
    state.counters["held_per_file"] = held / file;
    state.counters["decimated_MB"] = decimated;
}
BENCHMARK(BM_MeshHeld)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the shared torus ----

struct PeerTorus {
    std::string file; // the shared data set
    std::string smf; // the mesh written as SMF for the reader
    double centre[3];
    double major = 0, minor = 0;
    int faces = 0;
};

const PeerTorus* peerTorus()
{
    static std::unique_ptr<PeerTorus> torus;
    static bool tried = false;
    if (tried)
        return torus.get();
    tried = true;
    peerdata::MeshData data;
    const peerdata::Truth truth = peerdata::readTruth("torus_1m");
    if (!truth.valid() || !peerdata::readMesh(peerdata::path("torus_1m", ".mesh"), data)) {
        std::fprintf(stderr, "torus_1m: not found or unreadable, left out\n");
        return nullptr;
    }
    torus = std::make_unique<PeerTorus>();
    torus->file = peerdata::path("torus_1m", ".mesh");
    truth.vector("center", torus->centre);
    torus->major = truth.number("R");
    torus->minor = truth.number("r");
    torus->faces = int(data.triangles.size() / 3);
    torus->smf = QDir::temp().filePath("orv_bench_peer_torus.smf").toStdString();
    QByteArray text;
    text.reserve(int(40 * data.vertices.size()));
    char line[128];
    // Nine digits give back the float the reader makes of each coordinate.
    for (size_t i = 0; i + 2 < data.vertices.size(); i += 3)
        text.append(line,
            std::snprintf(
                line, sizeof line, "v %.9g %.9g %.9g\n", data.vertices[i], data.vertices[i + 1], data.vertices[i + 2]));
    for (size_t i = 0; i + 2 < data.triangles.size(); i += 3)
        text.append(line,
            std::snprintf(line, sizeof line, "f %u %u %u\n", data.triangles[i] + 1, data.triangles[i + 1] + 1,
                data.triangles[i + 2] + 1));
    QFile f(QString::fromStdString(torus->smf));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        torus.reset();
    return torus.get();
}

double peerTorusDistance(const PeerTorus& t, double x, double y, double z)
{
    x -= t.centre[0];
    y -= t.centre[1];
    z -= t.centre[2];
    const double q = std::sqrt(x * x + y * y) - t.major;
    return std::fabs(std::sqrt(q * q + z * z) - t.minor);
}

// The faces in use of a decimated mesh measured against the analytic torus.
void measureAgainstTorus(const Mesh& m, const PeerTorus& t, benchmark::State& state)
{
    const int k = 8;
    double surfaceMax = 0, sum2 = 0, vertexMax = 0;
    long long samples = 0;
    int faces = 0;
    std::vector<char> used(std::size_t(m.vertexCount), 0);
    for (int f = 1; f < m.faceCount; ++f) {
        const DeciTriangle& tri = m.faces[std::size_t(f)];
        if (!tri.inUse)
            continue;
        ++faces;
        const Vector3f& a = m.vertices[std::size_t(tri.corners[0])].position;
        const Vector3f& b = m.vertices[std::size_t(tri.corners[1])].position;
        const Vector3f& c = m.vertices[std::size_t(tri.corners[2])].position;
        for (int i = 0; i <= k; ++i)
            for (int j = 0; i + j <= k; ++j) {
                const double wa = double(k - i - j) / k, wb = double(i) / k, wc = double(j) / k;
                const double d = peerTorusDistance(
                    t, wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y, wa * a.z + wb * b.z + wc * c.z);
                surfaceMax = std::max(surfaceMax, d);
                sum2 += d * d;
                ++samples;
            }
        for (int corner : tri.corners)
            used[std::size_t(corner)] = 1;
    }
    for (int v = 0; v < m.vertexCount; ++v)
        if (used[std::size_t(v)]) {
            const Vector3f& p = m.vertices[std::size_t(v)].position;
            vertexMax = std::max(vertexMax, peerTorusDistance(t, p.x, p.y, p.z));
        }
    state.counters["triangles_out"] = faces;
    state.counters["vertex_max_mm"] = vertexMax * 1e3;
    state.counters["surface_max_mm"] = surfaceMax * 1e3;
    state.counters["surface_rms_mm"] = samples ? std::sqrt(sum2 / double(samples)) * 1e3 : 0.0;
    // The faces in use (slot and corners) and the kept positions' bits, as a
    // 64-bit FNV-1a folded to the 48 bits a counter holds exactly: a change
    // of speed that moves one collapse shows here.
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](const void* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<const unsigned char*>(data)[i];
            h *= 0x100000001b3ull;
        }
    };
    for (int f = 1; f < m.faceCount; ++f)
        if (m.faces[std::size_t(f)].inUse) {
            mix(&f, sizeof f);
            mix(m.faces[std::size_t(f)].corners, sizeof m.faces[std::size_t(f)].corners);
        }
    for (int v = 0; v < m.vertexCount; ++v)
        if (used[std::size_t(v)]) {
            mix(&v, sizeof v);
            mix(&m.vertices[std::size_t(v)].position, 3 * sizeof(float));
        }
    state.counters["result_digest48"] = double((h ^ (h >> 48)) & ((std::uint64_t(1) << 48) - 1));
}

void BM_PeerTorusBuild(benchmark::State& state)
{
    const PeerTorus* t = peerTorus();
    for (auto _ : state) {
        Mesh m(t->smf);
        benchmark::DoNotOptimize(m.faceCount);
    }
}

void BM_PeerTorusDecimate(benchmark::State& state)
{
    const PeerTorus* t = peerTorus();
    const bool peer = !peerdata::programFolder().empty();
    for (auto _ : state) {
        state.PauseTiming();
        const double peerMs = peer ? peerdata::peerTime("meshopt_peer", { t->file, "0.1" }, "meshopt_simplify") : 0.0;
        auto m = std::make_unique<Mesh>(t->smf);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        m->decimate(decimatePercent);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        if (peer) {
            state.counters["peer_ms"] = peerMs;
            state.counters["ratio"] = ms / peerMs;
        }
        measureAgainstTorus(*m, *t, state);
        m.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!benchmain::start(argc, argv))
        return 1;
    if (peerdata::folder().empty()) {
        std::fprintf(stderr, "ORV_PEER_DATA not set: the shared torus is left out\n");
    } else if (peerTorus()) {
        benchmark::RegisterBenchmark("BM_PeerTorusBuild", BM_PeerTorusBuild)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_PeerTorusDecimate", BM_PeerTorusDecimate)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
