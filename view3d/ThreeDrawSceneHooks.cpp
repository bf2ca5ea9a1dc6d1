// What the scene tree and the model objects ask of the 3D view that holds
// them, answered by the view.
#include "view3d/ThreeDrawSceneHooks.h"

#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSurvey.h"
#include "view3d/ViewState.h"

#include "annotations/AnnotationStore.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/GenericListView.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelReport.h"
#include "model/scenetree/SceneViewHooks.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "registration/core/TargetMap.h"
#include "scanimage/XYZim.h"
#include "services/FileLocator.h"

#include <QFileInfo>
#include <QOpenGLContext>

#include <sstream>

namespace {

threeDrawMulti_c* asMulti(threeDrawClass_c* view)
{
    return view && view->isMultiModelView() ? dynamic_cast<threeDrawMulti_c*>(view) : nullptr;
}

class ViewAnswers : public SceneViewHooks {
public:
    RotVkNode* getBaseNode(threeDrawClass_c* view) override { return view->getBaseNode(); }
    RotVkNode* getActiveNode(threeDrawClass_c* view) override { return view->getActiveNode(); }
    void setActiveNode(threeDrawClass_c* view, RotVkNode* node) override { view->setActiveNode(node); }
    void redraw(threeDrawClass_c* view) override { view->redraw(); }
    void markModified(threeDrawClass_c* view) override
    {
        if (view)
            view->setModified(true);
    }
    bool getCameraMatrices(threeDrawClass_c* view, double* rotation, double* translation) override
    {
        view->getRotationMatrix(rotation);
        view->getTranslationMatrix(translation);
        return true;
    }
    ThreeDEntity* getStandard(threeDrawClass_c* view, int kind) override { return view->getStandard(kind); }
    void drawHiLite(threeDrawClass_c* view) override { view->drawHiLite(); }
    void drawFrontBuffer(threeDrawClass_c* view) override { view->drawFrontBuffer(); }
    int newDisplayListId() override { return QOpenGLContext::currentContext() ? oglGenLists(1) : 0; }
    // In the view's own context when it has one (the program's views share
    // one list namespace, tests' views need not); else in the current one.
    // Without any context there is no list left to delete.
    void releaseDisplayList(threeDrawClass_c* view, int list) override
    {
        if (list > 0 && ((view && view->makeCurrent()) || QOpenGLContext::currentContext()))
            oglDeleteLists(list, 1);
    }

    // The highlight drawn over a frame draws only highlighted objects; a
    // whole frame drawn in the highlight pass takes the highlights off.
    bool isHighlightPass(threeDrawClass_c* view) override
    {
        return view->getHighlightPass() && view->getFrontBufferPass();
    }
    bool isClearHighlightPass(threeDrawClass_c* view) override
    {
        return view->getHighlightPass() && !view->getFrontBufferPass();
    }
    bool isNormalRender(threeDrawClass_c* view) override { return !view->isPicking(); }
    bool drawsUndoObjects(threeDrawClass_c* view) override { return view->getDisplayToggle1() != 0; }
    // The user's threshold from the view's 3D options, so that the traffic
    // lights and the model report judge by it.
    double getRegistrationThreshold(threeDrawClass_c* view, bool& angular) override
    {
        angular = view->registrationThresholdAngular;
        return view->registrationThreshold;
    }
    bool bubbleRendersModel(threeDrawClass_c* view) override { return view->getSphereViewRecord()->rendering; }
    void drawNodeAxes(threeDrawClass_c* view, int highlight) override
    {
        if (view->coordAxes && !bubbleRendersModel(view))
            drawAxesGlyph(highlight != 0);
    }
    void setEntityDrawColour(
        threeDrawClass_c* view, bool hiLite, const float* rgba, bool ownColour, int /*colourIndex*/) override
    {
        view->applyObjectMaterial(hiLite, rgba, ownColour);
    }
    bool getPointMarkerLists(threeDrawClass_c* view, int& first, int& second) override
    {
        if (!QOpenGLContext::currentContext()) {
            first = second = 0;
            return false;
        }
        return view->acquireLists(first, second);
    }

    Vector3d getEyePosition(threeDrawClass_c* view) override { return view->getEyePosition(); }
    void setCameraMatrices(threeDrawClass_c* view, const double* rotation, const double* translation) override
    {
        view->setRotationMatrix(rotation);
        view->setTranslationMatrix(translation);
    }
    int getCameraMode(threeDrawClass_c* view) override { return view->getNavigationStyle() == 1 ? 1 : 0; }
    void setEyePoint(threeDrawClass_c* view, const Vector3d& eye) override
    {
        view->OglClass::setGlobalEyePosn(eye.x, eye.y, eye.z);
    }
    void setGlobalEyePosn(threeDrawClass_c* view, const Vector3d& eye) override
    {
        view->OglClass::setGlobalEyePosn(eye.x, eye.y, eye.z);
    }
    int lookAt(threeDrawClass_c* view, const Vector3d& direction, const Vector3d& up) override
    {
        return view->lookAt(direction, up);
    }
    void setViewCentre(threeDrawClass_c* view, const Vector3d& centre) override { view->setViewCentre(centre); }
    void prepareOperation(threeDrawClass_c* view) override { view->prepareOperation(); }
    void refreshAfterOperation(threeDrawClass_c* view) override { view->refreshAfterOperation(); }

    bool projectToScreen(threeDrawClass_c* view, const Vector3d& world, Vector3d& screen) override
    {
        screen = view->worldToWindow(world);
        return true;
    }
    bool unprojectScreenPoint(threeDrawClass_c* view, const Vector3d& screen, Vector3d& world) override
    {
        world = view->windowToNearPlane(screen);
        return true;
    }
    std::string formatPosition(
        threeDrawClass_c* view, const Vector3d& position, const std::string& label, int mode) override
    {
        return view->formatPosition(position, label, mode);
    }

    void setStandard(threeDrawClass_c* view, int kind, ThreeDEntity* group) override { view->setStandard(kind, group); }
    void forgetStandard(threeDrawClass_c* view, const ThreeDEntity* entity) override
    {
        view->forgetStandard(entity);
        view->forgetPickedEntity(entity);
    }
    void setCloudActive(threeDrawClass_c* view, CloudObject* cloud, bool active) override
    {
        view->setCloudActive(cloud, active);
    }
    int forEachScanCloudPixel(threeDrawClass_c* view, PixelOperation operation, bool /*adjust*/) override
    {
        int count = 0;
        for (XYZim* scan : view->collectVisibleScans().xyzims)
            if (scan) {
                scan->forEachCloudPixel(operation);
                ++count;
            }
        if (count > 0)
            view->redraw();
        return count;
    }

    ThreeDEntity* pickObjectOfType(threeDrawClass_c* view, int type) override
    {
        return view->pickObjectOfType(type, nullptr);
    }
    bool isPickedEntity(threeDrawClass_c* view, const ThreeDEntity* entity) override
    {
        return view->isPickedEntity(entity);
    }
    threeDrawClass_c* getCurrentView() override { return currentThreeDraw; }
    void pickEndPoint(threeDrawClass_c* view, Vector3d* result, int* status, Vector3d* axis,
                      double* diameter) override
    {
        view->pickEndPoint(result, status, axis, diameter);
    }
    bool isSingleScanView(threeDrawClass_c* view) override { return view->isSingleScanView(); }
    ScanObject* getOwnScan(threeDrawClass_c* view) override { return view->getOwnScan(); }
    std::string getModelFileName(threeDrawClass_c* view) override { return view->getModelFileName(); }
    int getBorderColour(threeDrawClass_c* view) override { return view->getBorderColour(); }
    Vector3d getOriginOffset(threeDrawClass_c* view) override { return view->getOriginOffset(); }
    void addLoadedScan(threeDrawClass_c* view, ScanObject* scan) override { view->addLoadedScan(scan); }
    void forgetLoadedScan(threeDrawClass_c* view, ScanObject* scan) override { view->forgetLoadedScan(scan); }
    void setPointSubsampling(threeDrawClass_c* view, int factor) override { view->setOglClassSubDraw(factor); }
    void resetDefaultColour(threeDrawClass_c* view) override { view->resetColour(); }
    void redrawHookedPlans(threeDrawClass_c* view) override { view->redrawHookedPlan(); }
    ScanDrawSettings getScanDrawSettings(threeDrawClass_c* view) override
    {
        ScanDrawSettings settings;
        settings.drawScanPoints = true;
        settings.hasFixedColour = view->pointColour[0] >= 0;
        if (settings.hasFixedColour)
            settings.fixedColour = ScanColour { view->pointColour[0], view->pointColour[1], view->pointColour[2] };
        settings.pointsMode = view->scatterMode;
        settings.defaultSubsampling = view->getSubDraw();
        // Front and highlight passes draw unsubsampled.
        settings.currentSubsampling = view->isSubsampleEnabled() ? view->getSubsampleFactor() : 1;
        settings.pointSize = float(view->getPointSize() > 0 ? view->getPointSize() : 1);
        settings.cloudMode = 0;
        return settings;
    }
    void setCurrentSubsampling(threeDrawClass_c* view, int factor) override { view->setSubsampleFactor(factor); }
    void thinViewScans(threeDrawClass_c* view, double spacing, bool showMask) override
    {
        thinViewPoints(*view, spacing, showMask);
    }
    void writeTieInLines(threeDrawClass_c* view, std::string& out, bool selectedOnly) override
    {
        if (AnnotationStore* store = view->isMultiModelView() ? view->getAnnotationStore() : nullptr) {
            std::ostringstream lines;
            store->writeTieInLines(lines, selectedOnly);
            out += lines.str();
        }
    }
    void reportFitResult(threeDrawClass_c* view, const std::string& text) override
    {
        view->Options3D::reportFitResult(text.c_str());
    }

    // ---- what only a multi-model view has: its page, annotations, plans
    // and the model report's values ----
    GenericListView* getNodeListView(threeDrawClass_c* view) override
    {
        threeDrawMulti_c* multi = asMulti(view);
        ComponentsBrowserPage* page = multi ? multi->getBrowserPage() : nullptr;
        return page ? page->getListView() : nullptr;
    }
    // The rows of the view's page show what the tree holds now.
    void refreshBrowser(threeDrawClass_c* view) override
    {
        if (GenericListView* list = getNodeListView(view))
            list->viewport()->update();
    }
    // A store that was never made has nothing to save.
    bool saveAnnotations(threeDrawClass_c* view) override
    {
        threeDrawMulti_c* multi = asMulti(view);
        AnnotationStore* store = multi ? multi->getAnnotationStore() : nullptr;
        if (!store || store->getFileName().empty())
            return true;
        const int status = store->saveAll();
        return status == 7 || status == 8;
    }
    void clearAnnotationMarks(threeDrawClass_c* view) override
    {
        if (threeDrawMulti_c* multi = asMulti(view))
            if (AnnotationStore* store = multi->getAnnotationStore())
                store->clearHighlights();
    }
    void renameAnnotationScans(threeDrawClass_c* view, const std::string& oldName, const std::string& newName) override
    {
        if (threeDrawMulti_c* multi = asMulti(view))
            if (AnnotationStore* store = multi->getAnnotationStore())
                store->renameScan(oldName, newName);
    }
    void setOriginOffset(threeDrawClass_c* view, const Vector3d& offset) override { view->setOriginOffset(offset); }
    std::string getAnnotationDatabaseName(threeDrawClass_c* view) override
    {
        threeDrawMulti_c* multi = asMulti(view);
        return multi ? multi->getAnnotationDatabaseName() : std::string();
    }
    void setAnnotationDatabaseName(threeDrawClass_c* view, const std::string& name) override
    {
        if (threeDrawMulti_c* multi = asMulti(view))
            multi->setAnnotationDatabaseName(name);
    }
    int countSingleModelTargets() override
    {
        const std::vector<threeDrawMulti_c*> views = allMultiViews();
        if (views.size() != 1 || !views.front()->getBaseNode())
            return -1;
        TargetMap targets;
        views.front()->getBaseNode()->collectTargets(targets);
        return static_cast<int>(targets.size());
    }
    bool hasHookedPlans(threeDrawClass_c* view) override
    {
        threeDrawMulti_c* multi = asMulti(view);
        return multi && multi->getHookedPlanCount() > 0;
    }
    void addHookedPlan(threeDrawClass_c* view, const ReportPlanRecord& plan) override
    {
        if (threeDrawMulti_c* multi = asMulti(view))
            multi->addHookedPlan(plan);
    }
    void writePlanRecords(threeDrawClass_c* view, std::string& out) override
    {
        threeDrawMulti_c* multi = asMulti(view);
        if (!multi)
            return;
        // A plan and its pictures are named as the report names its scans:
        // from the report's folder where they lie in it or below it.
        const RotVkNode* world = multi->getBaseNode();
        const std::string folder = world ? world->getModelFolder() : std::string();
        for (const auto& plan : multi->getHookedPlans()) {
            ReportPlanRecord record;
            const DXFHookedData* data = plan->getPlanData();
            if (folder.empty() || !data || !plan->getPlanRecord(record)) {
                std::ostringstream fragment;
                plan->writePlanRecord(fragment, true, nullptr, 0);
                out += fragment.str();
                continue;
            }
            // A file that was not found keeps the name it was recorded by.
            auto rename = [&folder](std::string& recorded, const std::string& path) {
                if (QFileInfo::exists(QString::fromStdString(path)))
                    recorded = documentFileName(folder, path);
            };
            rename(record.fileName, data->getFileName());
            const List<DXFPictureData>& pictures = data->getPictures();
            ListNode<DXFPictureData>* n = pictures.head;
            for (size_t i = 0; i < record.pictures.size() && n; ++i, n = n->next)
                rename(record.pictures[i].fileName, n->item->getName());
            writePlanElement(out, record);
        }
    }
    std::vector<ReportPlanRecord> getPlanRecords(threeDrawClass_c* view) override
    {
        std::vector<ReportPlanRecord> records;
        if (threeDrawMulti_c* multi = asMulti(view))
            for (const auto& plan : multi->getHookedPlans()) {
                ReportPlanRecord record;
                if (plan->getPlanRecord(record))
                    records.push_back(std::move(record));
            }
        return records;
    }
    void initEmptyPlan(threeDrawClass_c* view) override
    {
        if (threeDrawMulti_c* multi = asMulti(view))
            multi->initEmptyPlan();
    }
    void setPlanLimits(threeDrawClass_c* view, const Vector3d& minimum, const Vector3d& maximum) override
    {
        if (threeDrawMulti_c* multi = asMulti(view))
            for (const auto& plan : multi->getHookedPlans())
                plan->setPlanLimits(Vector3f(minimum), Vector3f(maximum));
    }
    std::vector<Vector3d> getScanSitesInHeightBand(threeDrawClass_c* view, double low, double high) override
    {
        std::vector<Vector3d> sites;
        for (const threeDrawClass_c::ScanInBand& scan : view->getScansInHeightBand(low, high))
            sites.push_back(scan.position);
        return sites;
    }
};

} // namespace

SceneViewHooks& threeDrawSceneHooks()
{
    static ViewAnswers answers;
    return answers;
}
