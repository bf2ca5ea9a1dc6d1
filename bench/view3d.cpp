// 3D view benchmarks on a view's own GL widget: the time of one frame of
// 1, 5 and 10 million points drawn through display lists at sub-sampling 1
// and 4, and of a GL-selection pick at the window centre over the same
// scene, each next to its floor, a bare glDrawArrays of the same points from
// client memory. Then a whole frame of a single-scan view showing a
// 10-million-point QJC scan (4000 x 2500, the whole scan loaded as one area)
// at each sub-sampling of the view, next to the same floor for the number of
// points that frame draws. Last, one scan-point pick at the window centre
// over that whole scan, next to its floor, a plain CPU projection of the
// same points with one matrix. A pick on a decimated mesh of about a
// million triangles through the colour pass and the refinement pass, next
// to the colour pass alone. And a switch of the point colour source and
// of the sub-draw factor made on the Points page of the view's options
// window, each with the frame that shows it (floor: the frame alone,
// FrameSingleScanFloor). And a whole frame of a multi-model view of 8 scans
// of 2 million points (one 2000 x 1000 QJC opened eight times, each at a
// viewpoint of its own around the eye), next to its floor, the same 16
// million points placed in the model and drawn from client memory.
//
// Needs an X server (the views draw with OpenGL on xcb):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_view3d

#include "LargeQjcScan.h"

#include "view3d/OglClass.h"
#include "view3d/OglClassP.h"
#include "view3d/ViewSplitter.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSceneHooks.h"
#include "view3d/ThreeDrawSingle.h"
#include "view3d/ViewState.h"

#include "fitting/Mesh.h"
#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/MeshObject.h"
#include "model/scenetree/ImageNode.h"
#include "options/Options3DPopUp.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "services/GlobalVariables.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <GL/gl.h>

#include <cmath>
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
    // Given points (x, y, z each), for drawArrays only.
    void useClientPoints(std::vector<float> xyz)
    {
        release();
        points = std::move(xyz);
        pointCount = int(points.size() / 3);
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

// ---- the single-scan view ----

constexpr int scanColumns = 4000;
constexpr int scanRows = 2500; // 10,000,000 points

struct SingleScanScene {
    QTemporaryDir home;
    ScannerScan scan;
    threeDrawSingle_c* view = nullptr;
    bool ready = false;

    SingleScanScene()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        gv = new GlobalVariables;
        gv->loadOptions();
        const QString path = home.filePath("bench.qjc");
        std::vector<std::vector<unsigned char>> compressed;
        benchscan::writeLargeQjc(path, scanColumns, scanRows, compressed);
        if (scan.openScan(path.toStdString(), {}, false, 24.0f) != 27) {
            std::fprintf(stderr, "bench_view3d: the 10-million-point scan did not open\n");
            return;
        }
        // The whole scan as one loaded area, so that the view's sub-sampling
        // decides how many of its points a frame draws.
        scan.addPartial(0, 0, scanColumns, scanRows);
        view = new threeDrawSingle_c(nullptr);
        view->setContentSize(windowWidth, windowHeight);
        QElapsedTimer timer;
        timer.start();
        while (!(view->getWidget()->isValid() && view->getWidget()->getWidth() == windowWidth)
            && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        view->attachScannerScan(&scan);
        ready = view->getWidget()->isValid();
    }
    ~SingleScanScene()
    {
        delete view;
        delete gv;
        gv = nullptr;
    }
    // The points of the loaded area at the present sub-sampling.
    int drawnPoints()
    {
        const ListNode<ScanPartial>* area = scan.getPartials().head;
        return area ? area->item->overview.nCols * area->item->overview.nRows : 0;
    }
};

// Made on first use and gone before the application (and its GL contexts).
std::unique_ptr<SingleScanScene> singleScene;

SingleScanScene& singleScanScene()
{
    if (!singleScene)
        singleScene = std::make_unique<SingleScanScene>();
    return *singleScene;
}

void singleFrame(threeDrawSingle_c& v)
{
    v.beginOffscreenPass();
    v.renderFrame();
    glFinish();
    v.endOffscreenPass();
}

// The single-scan view at a sub-sampling, after the first frame at it, which
// fills the area's points; null (the benchmark skipped) without a view.
threeDrawSingle_c* prepareSingleScan(benchmark::State& state, int factor)
{
    SingleScanScene& scene = singleScanScene();
    if (!scene.ready) {
        state.SkipWithError("no single-scan view");
        return nullptr;
    }
    threeDrawSingle_c& v = *scene.view;
    v.makeCurrent();
    v.setSubsampleFactor(factor);
    if (!v.isSubsampleEnabled())
        v.toggleSubsampling();
    singleFrame(v);
    return &v;
}

void frameSingleScanView(benchmark::State& state, int factor)
{
    threeDrawSingle_c* single = prepareSingleScan(state, factor);
    if (!single)
        return;
    SingleScanScene& scene = singleScanScene();
    threeDrawSingle_c& v = *single;
    for (auto _ : state)
        singleFrame(v);
    state.counters["points"] = scene.drawnPoints();
    state.SetItemsProcessed(state.iterations() * scene.drawnPoints());
}

// Its floor: the points that frame drew, from client memory, seen by the
// same camera.
void frameSingleScanFloor(benchmark::State& state, int factor)
{
    threeDrawSingle_c* single = prepareSingleScan(state, factor);
    if (!single)
        return;
    SingleScanScene& scene = singleScanScene();
    threeDrawSingle_c& v = *single;
    std::vector<float> xyz;
    if (const ListNode<ScanPartial>* area = scene.scan.getPartials().head) {
        const CartImage& cart = area->item->overview;
        xyz.reserve(std::size_t(cart.nCols) * std::size_t(cart.nRows) * 3);
        for (long i = 0; i < long(cart.nCols) * cart.nRows; ++i)
            xyz.insert(xyz.end(), { cart.cells[i].x, cart.cells[i].y, cart.cells[i].z });
    }
    const int count = int(xyz.size() / 3);
    double rotation[16];
    double translation[16];
    v.getRotationMatrix(rotation);
    v.getTranslationMatrix(translation);
    view->makeCurrent();
    view->setRotationMatrix(rotation);
    view->setTranslationMatrix(translation);
    view->scene.useClientPoints(std::move(xyz));
    view->fromLists = false;
    view->step = 1;
    frame();
    for (auto _ : state)
        frame();
    view->scene.release();
    state.counters["points"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

// One scan-point pick at the window centre over the whole scan at
// sub-sampling 1 (every one of the 10 million points a candidate).
void pickScanPointSingleScan(benchmark::State& state)
{
    threeDrawSingle_c* single = prepareSingleScan(state, 1);
    if (!single)
        return;
    SingleScanScene& scene = singleScanScene();
    int found = 0;
    for (auto _ : state) {
        RotVkNode* node = nullptr;
        found += single->pickScanPoint(windowWidth / 2, windowHeight / 2, &node) ? 1 : 0;
    }
    state.counters["points"] = scene.drawnPoints();
    state.counters["found"] = found > 0 ? 1 : 0;
}

// Its floor: the same points projected on the CPU with one matrix, nothing
// kept but a count.
void pickScanPointFloor(benchmark::State& state)
{
    threeDrawSingle_c* single = prepareSingleScan(state, 1);
    if (!single)
        return;
    SingleScanScene& scene = singleScanScene();
    const ListNode<ScanPartial>* area = scene.scan.getPartials().head;
    if (!area) {
        state.SkipWithError("no loaded area");
        return;
    }
    const CartImage& cart = area->item->overview;
    const long count = long(cart.nCols) * cart.nRows;
    double clip[16];
    matMul(4, 4, 4, single->getModelViewMatrix(), single->getProjectionMatrix(), clip);
    for (auto _ : state) {
        long inside = 0;
        for (long i = 0; i < count; ++i) {
            const Vector3f& p = cart.cells[i];
            const double x = clip[0] * p.x + clip[4] * p.y + clip[8] * p.z + clip[12];
            const double w = clip[3] * p.x + clip[7] * p.y + clip[11] * p.z + clip[15];
            inside += (w > 0.0 && std::fabs(x) < w) ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.counters["points"] = double(count);
}

// A switch made on the Points page of the view's options window, timed with
// the frame that shows it: the colour source between intensity and a fixed
// colour, and the sub-draw factor between 4 and 8. Their floor is the frame
// alone at the same sub-sampling (FrameSingleScanFloor).
Options3DPopUp* pointsTab(benchmark::State& state, threeDrawSingle_c& v)
{
    if (!v.popUp && options3DPromptBox(&v, "bench", 0) != 0) {
        state.SkipWithError("no options window");
        return nullptr;
    }
    Options3DPopUp* window = v.popUp.data();
    window->setCurrentTab(Options3DPopUp::pointsTab);
    window->pointSubDrawCheckBox->setChecked(true);
    return window;
}

void switchPointColour(benchmark::State& state)
{
    threeDrawSingle_c* single = prepareSingleScan(state, 4);
    if (!single)
        return;
    Options3DPopUp* window = pointsTab(state, *single);
    if (!window)
        return;
    window->poinComboBoxFactor->setCurrentIndex(1);
    window->pointSubDrawFactor(1);
    int item = 0;
    for (auto _ : state) {
        item = item == 0 ? 7 : 0; // "Intensity", "Cyan"
        window->pointColour(item);
        singleFrame(*single);
    }
    state.counters["points"] = singleScanScene().drawnPoints();
}

void switchSubDrawFactor(benchmark::State& state)
{
    threeDrawSingle_c* single = prepareSingleScan(state, 4);
    if (!single)
        return;
    Options3DPopUp* window = pointsTab(state, *single);
    if (!window)
        return;
    int item = 1;
    for (auto _ : state) {
        item = item == 1 ? 2 : 1; // factors 4 and 8
        window->poinComboBoxFactor->setCurrentIndex(item);
        window->pointSubDrawFactor(item);
        singleFrame(*single);
    }
    state.counters["points"] = singleScanScene().drawnPoints();
}

// ---- the multi-model view ----

constexpr int multiScans = 8;
constexpr int multiColumns = 2000;
constexpr int multiRows = 1000; // 2,000,000 points each

struct MultiModelScene {
    QTemporaryDir home;
    std::vector<std::unique_ptr<ScannerScan>> scans;
    threeDrawMulti_c* view = nullptr;
    bool ready = false;
    bool ownsOptions = false;

    MultiModelScene()
    {
        if (!gv) {
            qputenv("HOME", home.path().toLocal8Bit());
            gv = new GlobalVariables;
            gv->loadOptions();
            ownsOptions = true;
        }
        // The scene tree draws its scans through the views' answers, as the
        // program installs them.
        setSceneViewLayer(&threeDrawViewLayer());
        // One file, opened once per scan: the data costs one write.
        const QString path = home.filePath("multi.qjc");
        std::vector<std::vector<unsigned char>> compressed;
        benchscan::writeLargeQjc(path, multiColumns, multiRows, compressed);
        view = new threeDrawMulti_c(nullptr, nullptr);
        view->setContentSize(windowWidth, windowHeight);
        QElapsedTimer timer;
        timer.start();
        while (!(view->getWidget()->isValid() && view->getWidget()->getWidth() == windowWidth)
            && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < multiScans; ++i) {
            auto scan = std::make_unique<ScannerScan>();
            if (scan->openScan(path.toStdString(), {}, false, 24.0f) != 27) {
                std::fprintf(stderr, "bench_view3d: the 2-million-point scan did not open\n");
                return;
            }
            scan->addPartial(0, 0, multiColumns, multiRows);
            // The stations stand on a 2 m circle around the eye, turned
            // towards it.
            const double angle = 2.0 * M_PI * i / multiScans;
            auto* viewpoint = new RotVkNode(view, view->getBaseNode(), "ViewNode");
            viewpoint->setName(("Station " + std::to_string(i + 1)).c_str());
            viewpoint->setRT(0, 0, angle, 2.0 * std::cos(angle), 2.0 * std::sin(angle), 0);
            viewpoint->rebuildMatrices();
            auto* node = new ImageNode(view, viewpoint, "ImageNode");
            node->lendScan(scan.get());
            scans.push_back(std::move(scan));
        }
        ready = view->getWidget()->isValid();
    }
    ~MultiModelScene()
    {
        // The scans are the scene's: the nodes give them back first.
        if (view)
            for (RotVkNode* viewpoint : view->getBaseNode()->getViewpoints(ViewpointSet::All))
                if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(0)))
                    node->takeBackLentScan();
        delete view;
        setSceneViewLayer(nullptr);
        if (ownsOptions) {
            delete gv;
            gv = nullptr;
        }
    }
    long long drawnPoints() const
    {
        long long count = 0;
        for (const auto& scan : scans)
            if (const ListNode<ScanPartial>* area = scan->getPartials().head)
                count += static_cast<long long>(area->item->overview.nCols) * area->item->overview.nRows;
        return count;
    }
};

std::unique_ptr<MultiModelScene> multiScene;

threeDrawMulti_c* prepareMultiModel(benchmark::State& state)
{
    if (!multiScene)
        multiScene = std::make_unique<MultiModelScene>();
    if (!multiScene->ready) {
        state.SkipWithError("no multi-model view");
        return nullptr;
    }
    threeDrawMulti_c& v = *multiScene->view;
    v.makeCurrent();
    v.setSubsampleFactor(1);
    if (v.isSubsampleEnabled())
        v.toggleSubsampling();
    // The first frame fills the scans' points.
    v.beginOffscreenPass();
    v.renderFrame();
    glFinish();
    v.endOffscreenPass();
    return &v;
}

void frameMultiModelView(benchmark::State& state)
{
    threeDrawMulti_c* multi = prepareMultiModel(state);
    if (!multi)
        return;
    for (auto _ : state) {
        multi->beginOffscreenPass();
        multi->renderFrame();
        glFinish();
        multi->endOffscreenPass();
    }
    state.counters["points"] = double(multiScene->drawnPoints());
    state.SetItemsProcessed(state.iterations() * multiScene->drawnPoints());
}

// Its floor: every point of the eight scans placed in the model once, then
// drawn from client memory by the same camera.
void frameMultiModelFloor(benchmark::State& state)
{
    threeDrawMulti_c* multi = prepareMultiModel(state);
    if (!multi)
        return;
    std::vector<float> xyz;
    xyz.reserve(std::size_t(multiScene->drawnPoints()) * 3);
    const std::vector<RotVkNode*> stations = multi->getBaseNode()->getViewpoints(ViewpointSet::All);
    for (std::size_t s = 0; s < stations.size() && s < multiScene->scans.size(); ++s) {
        const ListNode<ScanPartial>* area = multiScene->scans[s]->getPartials().head;
        if (!area)
            continue;
        double m[16]; // row vectors: (p, 1) m
        stations[s]->getChildNode(0)->getTransfToLevel(m, 0, false);
        const CartImage& cart = area->item->overview;
        for (long i = 0; i < long(cart.nCols) * cart.nRows; ++i) {
            const double x = cart.cells[i].x, y = cart.cells[i].y, z = cart.cells[i].z;
            xyz.insert(xyz.end(), { float(x * m[0] + y * m[4] + z * m[8] + m[12]),
                                      float(x * m[1] + y * m[5] + z * m[9] + m[13]),
                                      float(x * m[2] + y * m[6] + z * m[10] + m[14]) });
        }
    }
    const int count = int(xyz.size() / 3);
    double rotation[16];
    double translation[16];
    multi->getRotationMatrix(rotation);
    multi->getTranslationMatrix(translation);
    view->makeCurrent();
    view->setRotationMatrix(rotation);
    view->setTranslationMatrix(translation);
    view->scene.useClientPoints(std::move(xyz));
    view->fromLists = false;
    view->step = 1;
    frame();
    for (auto _ : state)
        frame();
    view->scene.release();
    state.counters["points"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

// ---- picks on a decimated mesh ----

// A wavy wall 10 m wide and 6 m high across y = 0, 1000 x 590 squares of
// two triangles, decimated by 5 % of its edges to about a million
// triangles, in the scan node of a single-scan view that looks at it from
// 8 m away.
struct MeshPickScene {
    QTemporaryDir home;
    threeDrawSingle_c* view = nullptr;
    MeshObject* mesh = nullptr;
    bool ownsGlobals = false;
    bool ready = false;
    int faces = 0;

    MeshPickScene()
    {
        if (!gv) {
            qputenv("HOME", home.path().toLocal8Bit());
            gv = new GlobalVariables;
            gv->loadOptions();
            ownsGlobals = true;
        }
        const std::string path = home.filePath("wall.smf").toStdString();
        constexpr int across = 1000;
        constexpr int up = 590;
        {
            QFile file(QString::fromStdString(path));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            QByteArray text;
            char line[96];
            for (int j = 0; j <= up; ++j)
                for (int i = 0; i <= across; ++i) {
                    const double x = -5.0 + 10.0 * i / across;
                    const double z = -3.0 + 6.0 * j / up;
                    const int n = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x,
                        0.2 * std::sin(2.0 * x) * std::cos(2.0 * z), z);
                    text.append(line, n);
                }
            for (int j = 0; j < up; ++j)
                for (int i = 0; i < across; ++i) {
                    const int a = j * (across + 1) + i + 1;
                    const int b = a + 1;
                    const int c = a + across + 2;
                    const int d = a + across + 1;
                    text.append(line, std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d));
                }
            file.write(text);
        }
        view = new threeDrawSingle_c(nullptr);
        view->setContentSize(windowWidth, windowHeight);
        QElapsedTimer timer;
        timer.start();
        while (!(view->getWidget()->isValid() && view->getWidget()->getWidth() == windowWidth)
            && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        mesh = new MeshObject;
        if (!view->getWidget()->isValid() || !mesh->load(path)) {
            delete mesh;
            mesh = nullptr;
            return;
        }
        mesh->decimate(5);
        for (int f = 1; f < mesh->getMesh()->faceCount; ++f)
            faces += mesh->getMesh()->faces[std::size_t(f)].inUse ? 1 : 0;
        ImageNode* node = view->getOwnScanNode();
        node->getObjectList().addTail(mesh);
        node->addObject(mesh);
        mesh->setHostNode(node);
        view->setGlobalEyePosn(0, -8, 0);
        view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
        view->makeCurrent();
        singleFrame(*view);
        // The first pick compiles the mesh's two pick lists.
        Vector3d p;
        view->pickObjectAt(windowWidth / 2, windowHeight / 2, ArDMESH, &p);
        ready = true;
    }
    ~MeshPickScene()
    {
        delete view;
        if (ownsGlobals) {
            delete gv;
            gv = nullptr;
        }
    }
};

std::unique_ptr<MeshPickScene> meshScene;

MeshPickScene* meshPickScene(benchmark::State& state)
{
    if (!meshScene)
        meshScene = std::make_unique<MeshPickScene>();
    if (!meshScene->ready) {
        state.SkipWithError("no view with a mesh");
        return nullptr;
    }
    return meshScene.get();
}

// The pick a user's click makes (refine: the colour pass, then the
// refinement of the decimated mesh found, which keeps the colour pass's
// depth), or its floor, the colour pass alone.
void pickMesh(benchmark::State& state, bool refine)
{
    MeshPickScene* scene = meshPickScene(state);
    if (!scene)
        return;
    int found = 0;
    for (auto _ : state) {
        Vector3d p;
        ThreeDEntity* picked = refine ? scene->view->pickObjectAt(windowWidth / 2, windowHeight / 2, ArDMESH, &p)
                                      : scene->view->colourPick(windowWidth / 2, windowHeight / 2, ArDMESH, &p);
        found += picked == scene->mesh ? 1 : 0;
        glFinish();
    }
    state.counters["faces"] = scene->faces;
    state.counters["found"] = found == int(state.iterations()) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // What the program's start-up installs for its 3D views: without it a
    // scan node has no draw settings and draws none of its points.
    setSceneViewLayer(&threeDrawViewLayer());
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
    for (const int factor : { 1, 2, 4, 8, 16, 32 }) {
        const std::string suffix = "/10M/subsample:" + std::to_string(factor);
        benchmark::RegisterBenchmark(("FrameSingleScanView" + suffix).c_str(), frameSingleScanView, factor)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FrameSingleScanFloor" + suffix).c_str(), frameSingleScanFloor, factor)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("SwitchPointColour/10M/subsample:4", switchPointColour)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SwitchSubDrawFactor/10M/subsample:4-8", switchSubDrawFactor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameMultiModelView/8x2M", frameMultiModelView)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameMultiModelFloor/8x2M", frameMultiModelFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PickScanPoint/10M", pickScanPointSingleScan)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PickScanPointFloor/10M", pickScanPointFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PickMeshRefined/1M", pickMesh, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PickMeshColourOnly/1M", pickMesh, false)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    multiScene.reset();
    singleScene.reset();
    meshScene.reset();

    benchView.makeCurrent();
    benchView.scene.release();
    benchView.releaseWidget();
    delete splitter;
    setSceneViewLayer(nullptr);
    return 0;
}
