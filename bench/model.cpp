// Model drawing benchmarks: one frame of the scene tree drawn off screen
// (glFinish included) with
//   10,000 pipes of 20 facets under a turned and moved viewpoint, each
//   called through its display list by the node drawing, and
//   a mesh object of 1,000,000 triangles (also with the camera turned a
//   little between frames),
// each next to its floor, a bare client vertex-array draw of the same
// geometry (the same quads, caps, lines and triangles, already placed).
//
// and the scene tree's text exports and scan import, each beside its floor:
//   the target report of 200 scans x 30 targets (scan headers read from
//   their files, survey and bundle compared, CSV written) beside writing the
//   same bytes, and
//   the import of 100 QJC scans as viewpoints (headers, pose, targets)
//   beside reading the same files raw.
//
// Needs an X server for its OpenGL context:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_model

#include "math/MatFunctions.h"
#include "model/entities/AxialSurface.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/ScanNodeFixture.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanStatus.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Draws a scene tree of pipes and a mesh into an off-screen framebuffer, and runs a report and a
// scan import on files in a temporary folder, each beside a floor that handles the same geometry
// or bytes directly. main makes the OpenGL context, builds both scenes as its own locals and
// publishes them through the pointers bench and exportBench, because a benchmark function receives
// nothing but its State. The drawing benchmarks share one tree and one GL state, so each first
// chooses its visible node with showOnly or draws its arrays instead. The scenes have to exist
// before the runs start and are taken down while the context is still current.
constexpr int frameWidth = 1024;
constexpr int frameHeight = 768;
constexpr int pipeRows = 100; // 100 x 100 pipes
constexpr int pipeFacets = 20;
constexpr int meshColumns = 1000; // 1000 x 500 cells of two triangles
constexpr int meshRows = 500;

// The view the scene tree draws for: display lists from the current context.
char viewToken;
// Just an address to tell the view by: there is no threeDrawClass_c object behind it, so it must
// not be dereferenced. BenchHooks::viewOf ignores the pointer it is given.
threeDrawClass_c* const benchView = reinterpret_cast<threeDrawClass_c*>(&viewToken);

// Plays both parts the tree asks for: the layer that finds the hooks of a view, and the hooks
// themselves. One object is enough because there is a single view.
class BenchHooks : public SceneViewHooks, public SceneViewLayer {
public:
    SceneViewHooks* viewOf(threeDrawClass_c*) override { return this; }
    // Nothing is freed one by one; the display lists go with the context.
    void releaseDisplayList(int) override { }
    RotVkNode* getBaseNode() const override { return world; }
    // glGenLists needs a current context, so no list may be asked for before main has made it
    // current.
    int newDisplayListId() override { return int(glGenLists(1)); }
    // Not owned; main points it at the root held by Bench::world.
    RotVkNode* world = nullptr;
};

// Vertices and colours for glDrawArrays.
struct ClientArrays {
    // Three floats per vertex here and three per colour in the other array. add extends both
    // together, which count and draw rely on: glDrawArrays reads count() entries from each.
    std::vector<float> vertices;
    std::vector<float> colours;
    void add(const Vector3d& p, double r, double g, double b)
    {
        vertices.insert(vertices.end(), { float(p.x), float(p.y), float(p.z) });
        colours.insert(colours.end(), { float(r), float(g), float(b) });
    }
    int count() const { return int(vertices.size() / 3); }
    void draw(GLenum mode) const
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // These are plain memory addresses, which GL accepts as such while no buffer object is
        // bound to GL_ARRAY_BUFFER. The vertices are read during glDrawArrays, so the vectors need
        // to stay unchanged just for that call.
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glColorPointer(3, GL_FLOAT, 0, colours.data());
        glDrawArrays(mode, 0, count());
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
};

// Members are destroyed in reverse order, so on an early return from main the tree goes before the
// hooks and the framebuffer before its surface and context. The order of declaration must keep
// that.
struct Bench {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    BenchHooks hooks;
    std::unique_ptr<RotVkNode> world;
    // Not owned here; both nodes are made as children of world.
    RotVkNode* pipesNode = nullptr;
    RotVkNode* meshNode = nullptr;
    ClientArrays pipeQuads;
    ClientArrays pipeCaps; // triangles
    ClientArrays meshLines;
    ClientArrays meshTriangles;
    std::string meshFile;
};
Bench* bench = nullptr;

// The rotation as a vector, axis times angle: 0.3 radians about z. main gives the same six numbers
// to setRT, and placed applies them for the floor; if the two parted, the floor would draw other
// geometry.
const Vector3d pose(0.0, 0.0, 0.3);
const Vector3d poseTranslation(-20.0, -10.0, 0.0);

// A point of the pipes' node in the world.
Vector3d placed(const Vector3d& p)
{
    // Used row by row, unlike the column-wise 4 x 4 matrices of buildPipeFloor. The node's origin
    // lands on (-20, -10, 0).
    double r[9];
    expToMat3(pose, r);
    return Vector3d(r[0] * p.x + r[1] * p.y + r[2] * p.z, r[3] * p.x + r[4] * p.y + r[5] * p.z,
               r[6] * p.x + r[7] * p.y + r[8] * p.z)
        + poseTranslation;
}

Vector3d pipeStart(int i, int j) { return Vector3d(0.4 * i, 0.4 * j, 0.0); }
// The axis is (0.3, 0.1, 0.2) for each pipe, about 0.374 long, so the pipes differ in position
// alone.
Vector3d pipeEnd(int i, int j) { return Vector3d(0.4 * i + 0.3, 0.4 * j + 0.1, 0.2); }

// The same quads and caps the pipe lists hold, placed in the world.
void buildPipeFloor()
{
    for (int i = 0; i < pipeRows; ++i)
        for (int j = 0; j < pipeRows; ++j) {
            double m[16];
            double length = 0;
            // Fills m, column by column with the translation in m[12] to m[14], and the length.
            // Local x runs along the pipe, from 0 at the start to length at the end.
            axialPlacement(pipeStart(i, j), pipeEnd(i, j), false, m, length);
            // Corner k of the cross-section at x, taken from the pipe's frame to the node's by m
            // and on to the world by placed. With 20 facets the step is 18 degrees: corner 0 is
            // (x, 0, 0.05) and corner 5 is (x, -0.05, 0). The radius has to equal the one main
            // gives PipeObject.
            auto ring = [&](int k, double x) {
                const double a = k * 2.0 * M_PI / pipeFacets;
                const Vector3d local(x, -0.05 * std::sin(a), 0.05 * std::cos(a));
                return placed(Vector3d(m[0] * local.x + m[4] * local.y + m[8] * local.z + m[12],
                    m[1] * local.x + m[5] * local.y + m[9] * local.z + m[13],
                    m[2] * local.x + m[6] * local.y + m[10] * local.z + m[14]));
            };
            for (int k = 0; k < pipeFacets; ++k) {
                // Wraps so that the last facet, k = 19, closes on corner 0.
                const int n = (k + 1) % pipeFacets;
                // A facet takes the shade of each of its two edges. The second shade of facet k is
                // the first of facet k + 1, so the colour runs on without a step around the pipe.
                const double s = facetShade(k, pipeFacets), t = facetShade(n, pipeFacets);
                bench->pipeQuads.add(ring(k, 0), 0, s, 0);
                bench->pipeQuads.add(ring(k, length), 0, s, 0);
                bench->pipeQuads.add(ring(n, length), 0, t, 0);
                bench->pipeQuads.add(ring(n, 0), 0, t, 0);
            }
            // Each end is a fan around corner 0, k from 1 to 18: 18 triangles a cap and 36 a pipe,
            // beside its 20 quads.
            for (double x : { 0.0, length })
                for (int k = 1; k + 1 < pipeFacets; ++k) {
                    bench->pipeCaps.add(ring(0, x), 0, 1, 0);
                    bench->pipeCaps.add(ring(k, x), 0, 1, 0);
                    bench->pipeCaps.add(ring(k + 1, x), 0, 1, 0);
                }
        }
}

Vector3d meshVertex(int i, int j)
{
    // The sheet spans x from -15 to 15 and y from -8 to 7 with z within 0.2 of zero, which lies
    // inside the view volume of setUpFrame.
    return Vector3d(-15.0 + 0.03 * i, -8.0 + 0.03 * j, 0.2 * std::sin(0.05 * i) * std::cos(0.07 * j));
}

// A wavy sheet of 1,000,000 triangles as SMF, and the floor's arrays.
void buildMesh()
{
    bench->meshFile = QDir::temp().filePath("orv_bench_model_sheet.smf").toStdString();
    QByteArray text;
    // An estimate to avoid regrowing the text: 40 bytes for each of 1001 x 501 vertices and 30 for
    // each of 1,000,000 faces, about 50 MB.
    text.reserve(40 * (meshColumns + 1) * (meshRows + 1) + 30 * 2 * meshColumns * meshRows);
    char line[128];
    for (int i = 0; i <= meshColumns; ++i)
        for (int j = 0; j <= meshRows; ++j) {
            const Vector3d p = meshVertex(i, j);
            // The first argument is merely the buffer's address, so append reads the finished text
            // whichever argument is evaluated first.
            text.append(line, std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", p.x, p.y, p.z));
        }
    // Numbers a vertex as the loops above wrote it, j running fastest and counting from 1 as SMF
    // does: at(0, 0) is 1, at(1, 0) is 502 and at(1000, 500) is 501501, the last one.
    auto at = [](int i, int j) { return i * (meshRows + 1) + j + 1; };
    auto triangle = [&](int a, int b, int c, const Vector3d& pa, const Vector3d& pb, const Vector3d& pc) {
        text.append(line, std::snprintf(line, sizeof line, "f %d %d %d\n", a, b, c));
        // Three edges as separate point pairs for GL_LINES. An edge shared by two triangles is
        // entered by both, which makes 3,000,000 lines.
        for (const Vector3d* e : { &pa, &pb, &pb, &pc, &pc, &pa })
            bench->meshLines.add(*e, 1, 1, 1);
        for (const Vector3d* e : { &pa, &pb, &pc })
            bench->meshTriangles.add(*e, 0.6, 0.6, 0.6);
    };
    for (int i = 0; i < meshColumns; ++i)
        for (int j = 0; j < meshRows; ++j) {
            const Vector3d a = meshVertex(i, j), b = meshVertex(i + 1, j), c = meshVertex(i + 1, j + 1),
                           d = meshVertex(i, j + 1);
            // Both triangles share the diagonal from a to c and run around the cell in the same
            // direction.
            triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), a, b, c);
            triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), a, c, d);
        }
    QFile f(QString::fromStdString(bench->meshFile));
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

void setUpFrame()
{
    glViewport(0, 0, frameWidth, frameHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 48 by 36 units on 1024 by 768 pixels, both 4:3, so nothing is stretched.
    glOrtho(-24, 24, -18, 18, -50, 50);
    // The matrix mode stays on the model view from here on; the glLoadIdentity in frame depends on
    // it.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

void frame(const std::function<void()>& draw)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Drops what the last frame left in the matrix; otherwise the turns of meshTurnedEachFrame
    // would add up.
    glLoadIdentity();
    draw();
    // Waits until the drawing is done, so that the time covers the rendering and not just the
    // handing over of commands.
    glFinish();
}

// Visibility outlasts a benchmark, so each one that draws the tree calls this first. Just one of
// the two nodes is left visible.
void showOnly(RotVkNode* node)
{
    bench->pipesNode->setVisibility(node == bench->pipesNode);
    bench->meshNode->setVisibility(node == bench->meshNode);
}

void drawTree() { bench->world->drawNode(0); }

void pipesThroughNodeDrawing(benchmark::State& state)
{
    showOnly(bench->pipesNode);
    frame(drawTree); // compiles the lists
    for (auto _ : state)
        frame(drawTree);
    state.SetItemsProcessed(state.iterations() * pipeRows * pipeRows);
}

void pipesVertexArrayFloor(benchmark::State& state)
{
    auto draw = [] {
        bench->pipeQuads.draw(GL_QUADS);
        bench->pipeCaps.draw(GL_TRIANGLES);
    };
    // One frame outside the timing, as the node drawing gets.
    frame(draw);
    for (auto _ : state)
        frame(draw);
    state.SetItemsProcessed(state.iterations() * pipeRows * pipeRows);
}

void meshThroughNodeDrawing(benchmark::State& state)
{
    showOnly(bench->meshNode);
    frame(drawTree); // compiles the mesh's list
    for (auto _ : state)
        frame(drawTree);
    state.SetItemsProcessed(state.iterations() * 2 * meshColumns * meshRows);
}

// The camera turned a little between frames, as while the user turns the
// view: what is drawn for one camera cannot be reused for the next.
void meshTurnedEachFrame(benchmark::State& state)
{
    showOnly(bench->meshNode);
    int frameNumber = 0;
    auto turned = [&frameNumber] {
        // The angle alternates between 0.002 and 0.001 degrees: frame 1 gives 1 % 2 + 1 = 2, frame
        // 2 gives 1. Two frames in a row thus differ, while the picture stays practically the
        // same.
        glRotated(0.001 * (++frameNumber % 2 + 1), 0.0, 0.0, 1.0);
        drawTree();
    };
    frame(turned);
    for (auto _ : state)
        frame(turned);
    state.SetItemsProcessed(state.iterations() * 2 * meshColumns * meshRows);
}

void meshVertexArrayFloor(benchmark::State& state)
{
    auto draw = [] {
        glLineWidth(2.0f);
        bench->meshLines.draw(GL_LINES);
        // Put back because the line width is GL state that would carry over into later drawing.
        glLineWidth(1.0f);
        bench->meshTriangles.draw(GL_TRIANGLES);
    };
    frame(draw);
    for (auto _ : state)
        frame(draw);
    state.SetItemsProcessed(state.iterations() * 2 * meshColumns * meshRows);
}

// ---- text exports and scan import ----

constexpr int reportScans = 200;
constexpr int reportTargets = 30;
// Must not exceed reportScans: the import takes the first 100 of the scan files written for the
// report.
constexpr int importScans = 100;

// Browser item types of the bench's scene: fake items numbered by node.
class ExportBenchWindows : public ModelWindowHooks {
public:
    int getItemType(const EntityListViewItem* item) override
    {
        const auto found = types.find(item);
        // 0 stands for an item that was not registered, such as a null pointer from a node without
        // one.
        return found == types.end() ? 0 : found->second;
    }
    std::map<const EntityListViewItem*, int> types;
};

// folder is declared first and so destroyed last; its destructor removes the directory with the
// scans and reports in it.
struct ExportBench {
    QTemporaryDir folder;
    ExportBenchWindows windows;
    std::unique_ptr<RotVkNode> reportWorld;
    std::vector<std::string> importFiles;
    std::string reportPath;
    // The report as written once during set-up; the floor writes these same bytes.
    std::string reportBytes;
};
ExportBench* exportBench = nullptr;

// Answers 1 to whatever message the tree puts up, so that a run does not wait for a user.
int answerYes(const char*, int) { return 1; }

std::string exportBenchTargetName(int k) { return "T" + std::to_string(k); }

// A small QJC scan at path whose header carries reportTargets targets.
bool writeBenchScan(const std::string& path)
{
    // The file is written, opened again, given its targets and saved over itself; the first step
    // that fails ends it with false.
    if (!scannode::writeQjcScan(QString::fromStdString(path), 24, 16))
        return false;
    ScannerScan scan;
    if (scan.openScanWithoutBoxes(path, false, 24.0f) != ScanFileReadOk)
        return false;
    // Clears what the opened scan may hold, so that the header ends up with the 30 targets made
    // here.
    scan.clearAllTargets();
    for (int k = 0; k < reportTargets; ++k) {
        // A grid of five columns and six rows; k / 5 is an integer division, so T7 stands at (2,
        // 1, 0.7). The survey targets in buildReportWorld use the same names and positions.
        Target t(exportBenchTargetName(k), Vector3d(k % 5, k / 5, 0.1 * k), Vector3d(), false);
        t.hasOrientation = false;
        scan.insertTarget(t);
    }
    return scan.saveQJC(path, false, false) == ScanFileWriteOk;
}

// The world of the report: a Survey viewpoint with the survey data node and
// the Bundle, then one viewpoint per scan, placed 10 m apart.
bool buildReportWorld(ExportBench& b)
{
    auto item = [&b](RotVkNode* node, int type) {
        // The node's own address serves as its list item: unique per node and good as a map key,
        // but it must not be dereferenced. The node and the map have to get the same pointer,
        // since getItemType looks it up.
        auto* fake = reinterpret_cast<EntityListViewItem*>(reinterpret_cast<std::uintptr_t>(node));
        node->setTreeObject(fake);
        b.windows.types[fake] = type;
    };
    b.reportWorld = std::make_unique<RotVkNode>(nullptr, nullptr, "baseNode");
    for (const char* fixed : {"CloudBasket", "Clipboard"})
        (new RotVkNode(nullptr, b.reportWorld.get(), fixed))->setSkipTraversal(1);
    auto* survey = new RotVkNode(nullptr, b.reportWorld.get(), "ViewNode");
    survey->setName("Survey");
    item(survey, SurveyViewpointItem);
    auto* surveyData = new ImageNode(nullptr, survey, "ImageNode");
    surveyData->setName("survey.crd");
    item(surveyData, SurveyDataItem);
    for (int k = 0; k < reportTargets; ++k) {
        Target t(exportBenchTargetName(k), Vector3d(k % 5, k / 5, 0.1 * k), Vector3d(), true);
        surveyData->getTargetMap().insert(t);
    }
    const std::string folder = b.folder.path().toStdString() + "/site";
    for (int i = 0; i < reportScans; ++i) {
        const std::string name = "scan" + std::to_string(i) + ".qjc";
        if (!writeBenchScan(folder + "/" + name))
            return false;
        // The image node below the viewpoint names its scan relative to the temporary folder, as
        // in site\scan0.qjc. setUpExportBench adds that folder to the search path before this
        // runs.
        auto* viewpoint = new RotVkNode(nullptr, b.reportWorld.get(), "ViewNode");
        viewpoint->setName(("Station " + std::to_string(i)).c_str());
        viewpoint->rebuildMatrices();
        (new ImageNode(nullptr, viewpoint, "ImageNode"))->setName(("site\\" + name).c_str());
    }
    return true;
}

void targetReport(benchmark::State& state)
{
    ExportBench& b = *exportBench;
    for (auto _ : state)
        b.reportWorld->writeTargetReport(b.reportPath);
    state.SetItemsProcessed(state.iterations() * reportScans * reportTargets);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.reportBytes.size()));
}

void targetReportWriteFloor(benchmark::State& state)
{
    ExportBench& b = *exportBench;
    const std::string path = b.reportPath + ".floor";
    for (auto _ : state) {
        // The stream is closed at the end of each pass, so flushing its buffer is part of the
        // time.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(b.reportBytes.data(), static_cast<std::streamsize>(b.reportBytes.size()));
    }
    state.SetItemsProcessed(state.iterations() * reportScans * reportTargets);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.reportBytes.size()));
}

void importQjcScans(benchmark::State& state)
{
    ExportBench& b = *exportBench;
    for (auto _ : state) {
        // A new world per pass, since imported viewpoints would otherwise pile up. Making and
        // clearing it is timed too.
        RotVkNode world(nullptr, nullptr, "baseNode");
        for (const char* fixed : {"CloudBasket", "Clipboard", "Survey"})
            new RotVkNode(nullptr, &world, fixed);
        world.importScanFiles(b.importFiles, nullptr);
        // Three fixed nodes and one viewpoint per file: 103 children.
        if (world.getNumChildren() != 3 + importScans)
            state.SkipWithError("the import did not make every viewpoint");
        world.clearNode();
    }
    state.SetItemsProcessed(state.iterations() * importScans);
}

void importReadRawFloor(benchmark::State& state)
{
    ExportBench& b = *exportBench;
    // Kept across files and passes so that its memory is reused and the reading dominates.
    std::vector<char> buffer;
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& path : b.importFiles) {
            std::ifstream in(path, std::ios::binary);
            buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            total += buffer.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * importScans);
}

// Sets up the scene of the export benchmarks; false when it cannot be made.
bool setUpExportBench(ExportBench& b)
{
    if (!b.folder.isValid())
        return false;
    gv = new GlobalVariables;
    // The search path has to be in place before the first report, and the locator's caches are
    // emptied after it is added so that no earlier lookup hides the new folder.
    gv->addSearchPath(b.folder.path().toStdString());
    clearFileLocatorCaches();
    setIgnoreAllMissingFiles(true);
    setModelWindowHooks(&b.windows);
    rotVkSetMsgFunction(&answerYes);
    if (!buildReportWorld(b))
        return false;
    b.reportPath = b.folder.path().toStdString() + "/report.csv";
    // An untimed run that supplies the floor's bytes and the text checked at the end.
    b.reportWorld->writeTargetReport(b.reportPath);
    std::ifstream in(b.reportPath, std::ios::binary);
    b.reportBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    for (int i = 0; i < importScans; ++i)
        b.importFiles.push_back(b.folder.path().toStdString() + "/site/scan" + std::to_string(i) + ".qjc");
    // Without this section the report would have compared nothing and its time would mean little.
    // An unreadable report leaves the bytes empty and fails here as well.
    return b.reportBytes.find("Differences from Bundle:") != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Bench state;
    bench = &state;
    QSurfaceFormat format;
    format.setVersion(2, 1);
    // Display lists, client arrays and GL_QUADS do not exist in a core profile.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    state.context = std::make_unique<QOpenGLContext>();
    state.context->setFormat(format);
    state.surface = std::make_unique<QOffscreenSurface>();
    if (!state.context->create()) {
        std::fprintf(stderr, "bench_model: no OpenGL context (run under an X server)\n");
        return 1;
    }
    // Takes the format the context really got, which may differ from the one requested, so that
    // surface and context match.
    state.surface->setFormat(state.context->format());
    state.surface->create();
    if (!state.context->makeCurrent(state.surface.get())) {
        std::fprintf(stderr, "bench_model: the OpenGL context cannot be made current\n");
        return 1;
    }
    // setUpFrame turns the depth test on, which needs a depth buffer in the framebuffer drawn to.
    QOpenGLFramebufferObject::Attachment depth = QOpenGLFramebufferObject::Depth;
    state.fbo = std::make_unique<QOpenGLFramebufferObject>(frameWidth, frameHeight, depth);
    state.fbo->bind();
    setUpFrame();

    // Set before the first node is made for benchView, so that the tree can find its hooks from
    // the start.
    setSceneViewLayer(&state.hooks);
    state.world = std::make_unique<RotVkNode>(benchView, nullptr, "baseNode");
    state.hooks.world = state.world.get();
    state.pipesNode = new RotVkNode(benchView, state.world.get(), "ViewNode");
    state.pipesNode->setRT(pose.x, pose.y, pose.z, poseTranslation.x, poseTranslation.y, poseTranslation.z);
    state.pipesNode->rebuildMatrices();
    // Left without a pose of its own, which is why the mesh floor uses meshVertex unplaced.
    state.meshNode = new RotVkNode(benchView, state.world.get(), "ViewNode");

    // The pipes write their compilation to standard output; keep it out of
    // the figures.
    std::ostringstream discard;
    std::streambuf* out = std::cout.rdbuf(discard.rdbuf());
    for (int i = 0; i < pipeRows; ++i)
        for (int j = 0; j < pipeRows; ++j) {
            auto* pipe = new PipeObject(pipeStart(i, j), pipeEnd(i, j), 0.05);
            state.pipesNode->addObject(pipe);
            state.pipesNode->getObjectList().addTail(pipe);
        }
    showOnly(state.pipesNode);
    // Drawn while the output is still diverted, because this first frame compiles the pipes'
    // lists.
    frame(drawTree);
    // discard is a local of main and std::cout outlives it, so the old buffer must be put back.
    std::cout.rdbuf(out);
    buildPipeFloor();

    buildMesh();
    auto* mesh = new MeshObject();
    if (!mesh->load(state.meshFile)) {
        std::fprintf(stderr, "bench_model: the benchmark mesh did not load\n");
        return 1;
    }
    state.meshNode->addObject(mesh);
    state.meshNode->getObjectList().addTail(mesh);

    ExportBench exports;
    exportBench = &exports;
    if (!setUpExportBench(exports)) {
        std::fprintf(stderr, "bench_model: the export benchmarks' scene could not be made\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("FramePipes10k/node drawing", pipesThroughNodeDrawing)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FramePipes10k/vertex array floor", pipesVertexArrayFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameMesh1M/node drawing", meshThroughNodeDrawing)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameMesh1M/node drawing, camera turned each frame", meshTurnedEachFrame)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameMesh1M/vertex array floor", meshVertexArrayFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TargetReport200x30/report", targetReport)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TargetReport200x30/write floor", targetReportWriteFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ImportQjc100/import", importQjcScans)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ImportQjc100/raw read floor", importReadRawFloor)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The report's nodes go before the window hooks are withdrawn, and the drawn tree below goes
    // while its layer is set and the context is current.
    exports.reportWorld->clearNode();
    exports.reportWorld.reset();
    setModelWindowHooks(nullptr);
    state.world->clearNode();
    state.world.reset();
    setSceneViewLayer(nullptr);
    QFile::remove(QString::fromStdString(state.meshFile));
    state.fbo->release();
    // Deleting the framebuffer frees GL objects, which needs the context current, so it comes
    // before doneCurrent.
    state.fbo.reset();
    state.context->doneCurrent();
    return 0;
}
