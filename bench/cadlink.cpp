// CAD-link benchmarks: one "viewpoint" + "Picture" exchange at 1280 x 1024
// through a loopback socket, as a plug-in makes it, and its parts measured
// alone: rendering the view off screen, reading the frame back into the
// picture map, and the plug-in's copy of the 5 MiB out of the map. The floor
// is a bare glReadPixels of the same frame buffer plus one 5 MiB memcpy.
// The view shows 100,000 triangles sent through the render map.
//
// Lines: a thousand command lines sent at once and their replies read,
// through the link's splitting, queue and dispatcher: lines it runs
// ("checkVersion"), and lines it refuses past the hundred it names, whose
// output is held and dropped. The floor is a bare loopback server that
// answers every newline with four bytes and reads nothing else.
//
// Needs an X server (the views draw with OpenGL on xcb):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_cadlink

#include "cadlink/CadCommands.h"
#include "cadlink/CadReply.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/OffscreenRenderer.h"
#include "cadlink/QJSimpleServer.h"
#include "scanimage/MappedStorage.h"
#include "services/GlobalVariables.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawSingle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int width = 1280;
constexpr int height = 1024;
constexpr int triangleCount = 100000;

threeDrawSingle_c* view = nullptr;
QTcpSocket* client = nullptr;
std::vector<unsigned char> pluginCopy(sharedMapSize);

bool waitFor(qint64 bytes)
{
    QDeadlineTimer deadline(30000);
    while (client->bytesAvailable() < bytes && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return client->bytesAvailable() >= bytes;
}

const QByteArray viewpointLine = "viewpoint 1 0 0 0 0 1 0 -1 0 0 0 0 0 0 0 20 16 0 1280 1024\n";

void pictureExchange(benchmark::State& state)
{
    for (auto _ : state) {
        client->write(viewpointLine + "Picture\n");
        client->flush();
        if (!waitFor(20)) {
            state.SkipWithError("no picture reply");
            return;
        }
        client->readAll();
        std::memcpy(pluginCopy.data(), pictureMapFile, std::size_t(width) * height * 4);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}

void renderOnly(benchmark::State& state)
{
    OffscreenRenderer* r = cadOffscreenRenderer();
    centreDisplayOnViewpoint(cadViewpoint);
    for (auto _ : state) {
        r->activate(width, height);
        view->resetProjection(-1, 0);
        view->paintForRender();
        glFinish();
        r->deactivate();
    }
}

void readBackOnly(benchmark::State& state)
{
    OffscreenRenderer* r = cadOffscreenRenderer();
    r->activate(width, height);
    for (auto _ : state)
        r->readPixels(pictureMapFile);
    r->deactivate();
    state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}

void copyOnly(benchmark::State& state)
{
    for (auto _ : state) {
        std::memcpy(pluginCopy.data(), pictureMapFile, sharedMapSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(sharedMapSize));
}

constexpr int linesAtOnce = 1000;

// A thousand lines sent on the client, their thousand four-byte replies
// read back.
void linesThrough(benchmark::State& state, QTcpSocket* to, const QByteArray& line)
{
    QByteArray lines;
    for (int i = 0; i < linesAtOnce; ++i)
        lines += line;
    for (auto _ : state) {
        to->write(lines);
        to->flush();
        QDeadlineTimer deadline(30000);
        while (to->bytesAvailable() < 4 * linesAtOnce && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (to->bytesAvailable() < 4 * linesAtOnce) {
            state.SkipWithError("not every line was answered");
            return;
        }
        to->read(4 * linesAtOnce);
    }
    state.SetItemsProcessed(state.iterations() * linesAtOnce);
    state.SetBytesProcessed(state.iterations() * std::int64_t(lines.size()));
}

void linesRun(benchmark::State& state) { linesThrough(state, client, "checkVersion 3 80 0 4\n"); }

void linesRefused(benchmark::State& state) { linesThrough(state, client, "viewpoint 1 2\n"); }

// The floor of the lines: a server that reads the bytes and answers each
// newline, nothing more.
void floorLoopbackLines(benchmark::State& state)
{
    QTcpServer bare;
    bare.listen(QHostAddress::LocalHost, 0);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, bare.serverPort());
    QDeadlineTimer deadline(10000);
    while (!bare.hasPendingConnections() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTcpSocket* served = bare.nextPendingConnection();
    if (!served) {
        state.SkipWithError("no loopback connection");
        return;
    }
    QObject::connect(served, &QTcpSocket::readyRead, [served] {
        const QByteArray bytes = served->readAll();
        const qsizetype lines = bytes.count('\n');
        served->write(QByteArray(4 * lines, '\0'));
    });
    linesThrough(state, &peer, "checkVersion 3 80 0 4\n");
}

// The floor: what any picture costs at the least.
void floorReadPixelsMemcpy(benchmark::State& state)
{
    OffscreenRenderer* r = cadOffscreenRenderer();
    std::vector<unsigned char> frame(sharedMapSize);
    r->activate(width, height);
    for (auto _ : state) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        std::memcpy(pluginCopy.data(), frame.data(), sharedMapSize);
        benchmark::ClobberMemory();
    }
    r->deactivate();
    state.SetBytesProcessed(state.iterations() * std::int64_t(sharedMapSize));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QDir::setCurrent(home.path());
    gv = new GlobalVariables;
    gv->loadOptions();
    buildCadCommands(cadCommands);
    installCadLinkViewHooks();

    view = new threeDrawSingle_c(nullptr);
    view->setContentSize(320, 240);
    QElapsedTimer timer;
    timer.start();
    while (!view->getWidget()->isValid() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view->getWidget()->isValid()) {
        std::fprintf(stderr, "bench_cadlink: no OpenGL context (run under an X server)\n");
        return 1;
    }
    currentThreeDraw = view;

    QObject owner;
    auto* server = new QJSimpleServer(0, &owner, CadPortRole::render);
    client = new QTcpSocket(&owner);
    client->connectToHost(QHostAddress::LocalHost, server->serverPort());
    QDeadlineTimer deadline(10000);
    while (!renderSocket && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!renderSocket || !renderMapFile) {
        std::fprintf(stderr, "bench_cadlink: the link did not come up\n");
        return 1;
    }

    // A strip of triangles across the pictured box.
    auto* vertices = reinterpret_cast<double*>(renderMapFile);
    auto* triangles = reinterpret_cast<int*>(renderMapFile + 65536);
    const int columns = 1300;
    for (int k = 0; k < 2 * columns; ++k) {
        vertices[3 * k] = -10.0 + 20.0 * (k / 2) / columns;
        vertices[3 * k + 1] = 0.0;
        vertices[3 * k + 2] = (k % 2) ? 6.0 : -6.0;
    }
    for (int t = 0; t < triangleCount; ++t) {
        const int base = (t / 2) % (columns - 1) * 2 + 1;
        triangles[3 * t] = base;
        triangles[3 * t + 1] = base + 1 + (t % 2);
        triangles[3 * t + 2] = base + 2 + (t % 2);
    }
    client->write("renderObject " + QByteArray::number(triangleCount) + "\n" + viewpointLine + "Picture\n");
    client->flush();
    if (!waitFor(24)) {
        std::fprintf(stderr, "bench_cadlink: no reply to the first picture\n");
        return 1;
    }
    client->readAll();
    if (!offscreenEnabled || !cadOffscreenRenderer()) {
        std::fprintf(stderr, "bench_cadlink: no off-screen rendering\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("CadPicture/viewpoint+Picture/1280x1024", pictureExchange)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CadPicture/part:render", renderOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CadPicture/part:readBack", readBackOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CadPicture/part:copy5MiB", copyOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/glReadPixels+memcpy5MiB", floorReadPixelsMemcpy)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CadLines/checkVersion/1000", linesRun)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CadLines/refusedPastTheNamed/1000", linesRefused)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/loopback4BytesALine/1000", floorLoopbackLines)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    delete client;
    client = nullptr;
    currentThreeDraw = nullptr;
    delete view;
    return 0;
}
