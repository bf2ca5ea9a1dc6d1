#pragma once
// threeDrawMulti_c: the 3D view of a registered model, opened from a model
// report. Its scene is the root "baseNode" with two fixed children,
// "CloudBasket" and "Clipboard" (hidden, skipped by the walks), then the
// model's viewpoints with their scan nodes. The view owns the model's page in
// the components browser (the scene tree's rows and the annotation rows land
// there) and its hooked DXF plans, which it keeps below the GL widget in a
// lower pane of its splitter; the model's document holds the annotation and
// tie-in store and reads the plans' records from the view.
//
// The document that opened the model (a model entry of the program) owns the
// view: deleting the document deletes the view, and dismissing the view
// destroys the document. While an operation runs a nested loop with the
// view, the view ends the operation first and goes once it has returned.
//
// How the program opens a model in a view:
//     auto* view = new threeDrawMulti_c(workspace, page, "threeDrawMulti_c");
//     view->setModelFileName(path.c_str());
//     view->setDocumentEntry(document);
//     view->loadModelReport(path);

#include "math/List.h"
#include "plans/DXFHookedMultiWid.h"
#include "view3d/ThreeDrawClass.h"

#include <QList>

#include <memory>
#include <string>
#include <vector>

class ComponentsBrowserPage;
class DXFHooked;
class ScanNodeWindow;
class ThreeDEntity;
struct ReportPlanRecord;

// What the document that owns a multi-model view offers the view.
class MultiModelDocument {
public:
    virtual ~MultiModelDocument() = default;
    // The model's name: its model-report file.
    virtual std::string getDocumentName() const = 0;
    // Destroys the document, which destroys the view.
    virtual void destroyDocument() = 0;
};

class threeDrawMulti_c : public threeDrawClass_c, public MyNode, public DXFPlanHost, public ModelPlanSource {
public:
    // The view on the workspace with its model page (may be null in a
    // program without a components browser), its empty scene made, current.
    threeDrawMulti_c(QWidget* workspace, ComponentsBrowserPage* page, const char* name = "threeDrawMulti_c");
    ~threeDrawMulti_c() override;

    void setDocumentEntry(MultiModelDocument* document) { documentEntry = document; }
    MultiModelDocument* getDocumentEntry() const { return documentEntry; }
    ComponentsBrowserPage* getBrowserPage() const { return browserPage; }

    // Reads the model report into the scene and marks the scan nodes whose
    // files are not found along the search path. False (the reader has said
    // why) when the report could not be read; the scene is then empty.
    bool loadModelReport(const std::string& fileName);
    // The model of that name read from the model database; false, with
    // nothing added, when it cannot be read whole.
    bool loadModelDatabase(const std::string& modelName);

    // ---- hooked plans ----
    // A plan whose file could not be read is not kept. The first real plan
    // goes into the placeholder of a model without plans.
    void addHookedPlan(const ReportPlanRecord& plan) override;
    // The placeholder plan ("Empty Plan") of a model without plans.
    void initEmptyPlan() override;
    const std::vector<std::unique_ptr<DXFHooked>>& getHookedPlans() const { return hookedPlans; }
    int getHookedPlanCount() const { return static_cast<int>(hookedPlans.size()); }
    // The plan shown (1-based index), null when none.
    DXFHooked* getCurrentHookedPlan() const;
    void setCurrentHookedPlanIndex(int index) { currentPlanIndex = index; }

    // ---- the plan pane ----
    // Minimised, the plan pane gives its room to the GL widget (the sizes
    // before are kept for all multi-model views); restored, they come back.
    void setPlanPaneMinimised(bool minimised);
    // The two pane sizes, which are also what a restore brings back.
    void setSplitterSizes(int first, int second);
    void resizeFrameWidth(int width);
    DXFHookedMultiWid* getPlanPane() const { return planWidget; }

    // ---- annotations and tie-ins ----
    // The name of the model's annotation database, as the model report has
    // it ("" for none).
    std::string getAnnotationDatabaseName() const { return document().annotationDatabaseName(); }
    void setAnnotationDatabaseName(const std::string& name) { document().setAnnotationDatabaseName(name); }
    // Places tie-ins: the point-entry dialog is asked until the user cancels
    // or gives a label the model has no tie-in of.
    void addTieIn(int);

    // The path, relative to the model, of a scan file found along the search
    // path.
    void recordRelocationPath(const std::string& located);
    const std::string& getRelocationPath() const { return relocationPath; }

    // ---- what the scene tree asks of a multi-model view (SceneViewHooks):
    // its page and hooked plans ----
    GenericListView* getNodeListView() override;
    bool hasHookedPlans() override { return !hookedPlans.empty(); }
    void setPlanLimits(const Vector3d& minimum, const Vector3d& maximum) override;
    // ---- the hooked plans' records, as the model's document reads them
    // (ModelPlanSource) ----
    // The plan element of every hooked plan, named from the report's folder.
    void writePlanRecords(std::string& out);
    // The records of the hooked plans with their pictures, in list order.
    std::vector<ReportPlanRecord> getPlanRecords();
    std::vector<ReportPlanRecord> planRecords() override { return getPlanRecords(); }
    void writePlanElements(std::string& out) override { writePlanRecords(out); }

    // ---- threeDrawClass_c ----
    Vector3d getViewCentre() override;
    // The line goes over the current plan too.
    void drawDistanceLine(const Vector3d& a, const Vector3d& b) override;
    void redrawHookedPlan() override;
    void activeNodeChanged() override { markHookedPlansForUpdate(); }
    // Every hooked plan refreshes its scans on its next display.
    void markHookedPlansForUpdate();
    void splitterMoved(int upper, int lower) override;
    // Writes the points of every visible scan in model coordinates: the
    // active clouds where there are any, else the whole scans or their
    // selected partials. 1 when written, 0 when not (the user declined or
    // the file could not be written; an existing file is then as it was).
    int exportActiveCloudsAscii(const std::string& fileName) override;
    int exportScanImage(const std::string& fileName) override;
    // Writes every visible scanner scan as a PTX section placed in model
    // coordinates; 1 when written, 0 when not (as exportActiveCloudsAscii).
    int exportScansPtx(const std::string& fileName, int flag) override;
    // The visible scans of the model that the export writes.
    int scansToExport(bool ptx, int* activeClouds = nullptr) override;
    void toggleAxesMarker() override;
    // Activates the view; it stays open.
    void quit() override;
    // The caption, and the model page takes the name.
    void setTitle(const char* text) override;
    Vector3d nodePointToModel(const Vector3d& point, RotVkNode* node) override;
    Vector3f nodePointToModel(const Vector3f& point, RotVkNode* node) override;
    RotVkNode* getWorkingNode() override;
    ScanNodeWindow* getOwnTwoDWindow() override { return nullptr; }
    int refreshScanWindows() override;
    std::array<double, 16> getReferenceMatrix() override;
    std::string getDocumentName() override;
    ImageNode* getOwnScanNode() override { return nullptr; }
    bool isSingleScanView() override { return false; }
    bool isMultiModelView() override { return true; }
    // Yellow points at every whole (x, y) of -20 .. 19, z = 0.
    void drawReferenceGrid();

    // ---- ParentFunctions ----
    void dismiss() override;

    // ---- DXFPlanHost: what the plan pane and its plans ask ----
    Vector3d planEyePosition() override;
    Vector3d planViewDirection() override;
    void planSetEyePosition(const Vector3d& eye) override;
    void planLookAlong(const Vector3d& direction) override;
    void planRedrawView() override;
    void planActivateView() override;
    std::vector<DXFScanSite> planScanSites(double low, double high) override;
    void planLoadScan(const std::string& name) override;
    void planUnloadScan(const std::string& name) override;
    void planShowScan(const std::string& name, bool bubble) override;
    std::string planModelName() override;
    int planBorderColour() override;
    std::vector<DXFHooked*> planList() override;
    void planSetCurrentIndex(int index) override;
    void planPaneMinimised(bool minimised) override;
    void planFitPaneWidth(int width) override;
    // The plan view and the plan state go to the model's workspace layout.
    void planRecordView(const Vector3d& eye, float viewScale) override;
    void planRecordFlags(bool scanSites, bool scanNames, bool photos) override;

protected:
    // The document goes, and the view with it; without one the view alone.
    void closeNow() override;

private:
    MultiModelDocument* documentEntry = nullptr;
    ComponentsBrowserPage* browserPage = nullptr;
    bool planUpdatesSuspended = false;
    bool constructing = false;
    DXFHookedMultiWid* planWidget = nullptr;
    // The pane sizes before the plan pane was minimised, given back as it
    // is restored.
    QList<int> savedPaneSizes { 300, 100 };
    // The plan list holds only the placeholder (an empty record).
    bool placeholderOnly = false;
    std::vector<std::unique_ptr<DXFHooked>> hookedPlans;
    int currentPlanIndex = 0;
    std::string relocationPath;
};

// ---- the progress services start-up installs ----
using MultiViewProgressText = void (*)(const char* text, int total, int flags);
using MultiViewProgressStep = void (*)();
void multiViewSetProgressText(MultiViewProgressText function);
void multiViewSetProgressHandle(void* handle);
void multiViewSetProgressStep(MultiViewProgressStep function);
MultiViewProgressText multiViewProgressTextFunction();
MultiViewProgressStep multiViewProgressStepFunction();

// ---- the current view, when it is a multi-model view ----
threeDrawMulti_c* currentMultiView();
// The current plan and, into modelName, the model's name; null without a
// multi-model view or a plan.
DXFHooked* currentHookedPlanWithModelName(std::string& modelName);
void resizeCurrentMultiView(int width);
void recordRelocationPathOfCurrentView(const std::string& path);
// The dialect index of the current model's annotation store; 1 without a
// multi-model view.
int currentAnnotationDialect();
// Every multi-model view that exists now, in order of creation.
std::vector<threeDrawMulti_c*> allMultiViews();
