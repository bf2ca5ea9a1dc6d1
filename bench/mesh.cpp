// Mesh benchmarks on a closed torus of 1,000,000 triangles written as SMF:
//   reading the file's bytes and finding its lines (the floor),
//   parsing it into a Mesh (quadrics, edges and cost queue included), and
//   parsing and decimating it to about 10 % of its faces, reporting the
//   largest distance of a remaining vertex from the torus.
// Built with the project, run by hand: bench_mesh --benchmark_min_time=1x

#include "fitting/Mesh.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

} // namespace

BENCHMARK_MAIN();
