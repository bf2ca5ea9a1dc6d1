// What the scene tree and the model objects ask of the 3D view that holds
// them (SceneViewHooks), answered by the view itself, and the view layer
// that turns the scene tree's view handles into those answers.
#include "view3d/ThreeDrawSceneHooks.h"

#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSurvey.h"
#include "view3d/ViewState.h"

#include "annotations/AnnotationStore.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/GenericListView.h"
#include "model/entities/AxialSurface.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/SceneViewHooks.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "targets/TargetMap.h"
#include "scanimage/XYZim.h"
#include "services/FileLocator.h"

#include <QFileInfo>
#include <QOpenGLContext>
#include <QTimer>

#include <sstream>

// ---- threeDrawClass_c: SceneViewHooks ----

bool threeDrawClass_c::getCameraMatrices(double* rotation, double* translation)
{
    getRotationMatrix(rotation);
    getTranslationMatrix(translation);
    return true;
}

void threeDrawClass_c::drawHiLite() { OglClass::drawHiLite(); }
void threeDrawClass_c::drawFrontBuffer() { OglClass::drawFrontBuffer(); }

// In the view's own context when it has one (the program's views share one
// list namespace, tests' views need not); else in the current one. Without
// any context there is no list left to delete.
void threeDrawClass_c::releaseDisplayList(int list)
{
    if (list > 0 && (makeCurrent() || QOpenGLContext::currentContext()))
        oglDeleteLists(list, 1);
}

// The highlight drawn over a frame draws only highlighted objects; a whole
// frame drawn in the highlight pass takes the highlights off.
bool threeDrawClass_c::isHighlightPass() { return getHighlightPass() && getFrontBufferPass(); }
bool threeDrawClass_c::isClearHighlightPass() { return getHighlightPass() && !getFrontBufferPass(); }
bool threeDrawClass_c::isNormalRender() { return !isPicking(); }

void threeDrawClass_c::drawRestLater()
{
    // Not from inside the frame: the widget's next paint, after the events
    // that wait (a click on Cancel, a key), which the frame let come first.
    if (OglClassP* widget = getWidget())
        QTimer::singleShot(0, widget, [widget] { widget->update(); });
}
bool threeDrawClass_c::drawsUndoObjects() { return getDisplayToggle1() != 0; }

bool threeDrawClass_c::bubbleRendersModel() { return getSphereViewRecord()->rendering; }

void threeDrawClass_c::drawNodeAxes(int highlight)
{
    if (coordAxes && !bubbleRendersModel())
        drawAxesGlyph(highlight != 0);
}

void threeDrawClass_c::setEntityDrawColour(bool hiLite, const float* rgba, bool ownColour, int /*colourIndex*/)
{
    applyObjectMaterial(hiLite, rgba, ownColour);
}

bool threeDrawClass_c::getPointMarkerLists(int& first, int& second)
{
    if (!QOpenGLContext::currentContext()) {
        first = second = 0;
        return false;
    }
    return acquireLists(first, second);
}

int threeDrawClass_c::unitSurfaceList(int facets, const Vector3d& colour)
{
    if (!QOpenGLContext::currentContext())
        return 0;
    const auto key = std::make_tuple(facets, colour.x, colour.y, colour.z);
    const auto known = unitSurfaces.find(key);
    if (known != unitSurfaces.end())
        return known->second;
    const int list = oglGenLists(1);
    if (list <= 0)
        return 0;
    // Never asked for while another list is being compiled.
    glNewList(GLuint(list), GL_COMPILE);
    drawAxialSurface(1.0, 1.0, 1.0, facets, SurfaceColour(colour));
    glEndList();
    unitSurfaces.emplace(key, list);
    return list;
}

void threeDrawClass_c::setCameraMatrices(const double* rotation, const double* translation)
{
    setRotationMatrix(rotation);
    setTranslationMatrix(translation);
}

int threeDrawClass_c::getCameraMode() { return getNavigationStyle() == 1 ? 1 : 0; }
void threeDrawClass_c::setGlobalEyePosn(const Vector3d& eye) { OglClass::setGlobalEyePosn(eye.x, eye.y, eye.z); }
int threeDrawClass_c::lookAt(const Vector3d& direction, const Vector3d& up) { return OglClass::lookAt(direction, up); }
void threeDrawClass_c::setViewCentre(const Vector3d& centre) { OglClass::setViewCentre(centre); }
void threeDrawClass_c::prepareOperation() { OglClass::prepareOperation(); }

bool threeDrawClass_c::projectToScreen(const Vector3d& world, Vector3d& screen)
{
    screen = worldToWindow(world);
    return true;
}

bool threeDrawClass_c::unprojectScreenPoint(const Vector3d& screen, Vector3d& world)
{
    world = windowToNearPlane(screen);
    return true;
}

ThreeDEntity* threeDrawClass_c::pickObjectOfType(int type) { return pickObjectOfType(type, nullptr); }

int threeDrawClass_c::forEachScanCloudPixel(PixelOperation operation, bool /*adjust*/)
{
    int count = 0;
    for (XYZim* scan : collectVisibleScans().xyzims)
        if (scan) {
            scan->forEachCloudPixel(operation);
            ++count;
        }
    if (count > 0)
        redraw();
    return count;
}

void threeDrawClass_c::resetColour() { Options3D::resetColour(); }

// The rows of the view's page show what the tree holds now.
void threeDrawClass_c::refreshBrowser()
{
    if (GenericListView* list = getNodeListView())
        list->viewport()->update();
}

void threeDrawClass_c::redrawHookedPlans() { redrawHookedPlan(); }

ScanDrawSettings threeDrawClass_c::getScanDrawSettings()
{
    ScanDrawSettings settings;
    settings.drawScanPoints = true;
    settings.hasFixedColour = pointColour[0] >= 0;
    if (settings.hasFixedColour)
        settings.fixedColour = ScanColour { pointColour[0], pointColour[1], pointColour[2] };
    settings.pointsMode = scatterMode;
    settings.defaultSubsampling = getSubDraw();
    // Front and highlight passes draw unsubsampled.
    settings.currentSubsampling = isSubsampleEnabled() ? getSubsampleFactor() : 1;
    settings.pointSize = float(getPointSize() > 0 ? getPointSize() : 1);
    settings.cloudMode = 0;
    return settings;
}

void threeDrawClass_c::setCurrentSubsampling(int factor) { setSubsampleFactor(factor); }
void threeDrawClass_c::thinViewScans(double spacing, bool showMask) { thinViewPoints(*this, spacing, showMask); }

void threeDrawClass_c::reportFitResult(const std::string& text) { Options3D::reportFitResult(text.c_str()); }

std::vector<Vector3d> threeDrawClass_c::getScanSitesInHeightBand(double low, double high)
{
    std::vector<Vector3d> sites;
    for (const ScanInBand& scan : getScansInHeightBand(low, high))
        sites.push_back(scan.position);
    return sites;
}

// ---- threeDrawMulti_c: its page and plans ----

GenericListView* threeDrawMulti_c::getNodeListView()
{
    ComponentsBrowserPage* page = getBrowserPage();
    return page ? page->getListView() : nullptr;
}

void threeDrawMulti_c::writePlanRecords(std::string& out)
{
    // A plan and its pictures are named as the report names its scans: from
    // the report's folder where they lie in it or below it.
    const RotVkNode* world = getBaseNode();
    const std::string folder = world ? world->getModelFolder() : std::string();
    for (const auto& plan : getHookedPlans()) {
        ReportPlanRecord record;
        const DXFHookedData* data = plan->getPlanData();
        if (folder.empty() || !data || !plan->getPlanRecord(record)) {
            std::ostringstream fragment;
            plan->writePlanRecord(fragment, true, nullptr, 0);
            out += fragment.str();
            continue;
        }
        // A file found is named by where it was found, there or not now; a
        // name that was never found keeps naming the place it named from the
        // folder it was recorded in.
        auto rename = [&folder](std::string& recorded, const std::string& path, const std::string& nameFolder) {
            if (!nameFolder.empty())
                recorded = rebaseRecordedName(nameFolder, folder, path);
            else if (QFileInfo(QString::fromStdString(path)).isAbsolute())
                recorded = documentFileName(folder, path);
        };
        rename(record.fileName, data->getFileName(), std::string());
        const List<DXFPictureData>& pictures = data->getPictures();
        ListNode<DXFPictureData>* n = pictures.head;
        for (size_t i = 0; i < record.pictures.size() && n; ++i, n = n->next)
            rename(record.pictures[i].fileName, n->item->getName(), n->item->getNameFolder());
        writePlanElement(out, record);
    }
}

std::vector<ReportPlanRecord> threeDrawMulti_c::getPlanRecords()
{
    // Each file under the path it was found at; a picture never found under
    // the name it was recorded by, from the folder it was recorded in.
    std::vector<ReportPlanRecord> records;
    for (const auto& plan : getHookedPlans()) {
        ReportPlanRecord record;
        const DXFHookedData* data = plan->getPlanData();
        if (!plan->getPlanRecord(record))
            continue;
        if (data) {
            record.fileName = data->getFileName();
            const List<DXFPictureData>& pictures = data->getPictures();
            ListNode<DXFPictureData>* n = pictures.head;
            for (size_t i = 0; i < record.pictures.size() && n; ++i, n = n->next) {
                record.pictures[i].fileName = n->item->getName();
                record.pictures[i].nameFolder = n->item->getNameFolder();
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

void threeDrawMulti_c::setPlanLimits(const Vector3d& minimum, const Vector3d& maximum)
{
    for (const auto& plan : getHookedPlans())
        plan->setPlanLimits(Vector3f(minimum), Vector3f(maximum));
}

// ---- the view layer ----

namespace {

// The program's views answer the scene tree themselves; the layer adds what
// is asked of no view in particular.
class ThreeDrawViewLayer : public SceneViewLayer {
public:
    SceneViewHooks* viewOf(threeDrawClass_c* view) override { return view; }
    int newDisplayListId() override { return QOpenGLContext::currentContext() ? oglGenLists(1) : 0; }
    // A list of no view any more goes in the current context.
    void releaseDisplayList(int list) override
    {
        if (list > 0 && QOpenGLContext::currentContext())
            oglDeleteLists(list, 1);
    }
    threeDrawClass_c* getCurrentView() override { return currentThreeDraw; }
    int countSingleModelTargets() override
    {
        const std::vector<threeDrawMulti_c*> views = allMultiViews();
        if (views.size() != 1 || !views.front()->getBaseNode())
            return -1;
        TargetMap targets;
        views.front()->getBaseNode()->collectTargets(targets);
        return static_cast<int>(targets.size());
    }
};

} // namespace

SceneViewLayer& threeDrawViewLayer()
{
    static ThreeDrawViewLayer layer;
    return layer;
}
