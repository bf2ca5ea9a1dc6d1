// The multi-model view: life cycle, model page and plan pane, the model
// report, tie-ins and the exports of every scan of the model.
#include "view3d/ThreeDrawMulti.h"

#include "view3d/OglClassP.h"
#include "view3d/PipeFitting.h"
#include "view3d/ScanNodeWalk.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ViewSplitter.h"

#include "annotations/AnnotationStore.h"
#include "dialogs/EnterPointDlg.h"
#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "plans/DXFViewerP.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/ScannerScanAscii.h"
#include "scanimage/AsciiPoints.h"
#include "scanimage/XYZim.h"
#include "services/BackingFrame.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"
#include "services/SaveFile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <GL/gl.h>

#include <algorithm>
#include <iostream>
#include <new>

namespace {

// All three stay null until the setters further down fill them, so code that reports progress
// tests a pointer before it calls through it, as exportScansPtx does.
MultiViewProgressText progressText = nullptr;
void* progressHandle = nullptr;
MultiViewProgressStep progressStep = nullptr;

void traceMulti(const char* text)
{
    if (threeDrawDebug)
        logStream() << text << std::endl;
}

// Asks before an existing file is replaced; false when the user says no.
bool mayReplace(const std::string& fileName)
{
    // A name that is not on disk yet needs no question, so the user is only asked when something
    // would really be replaced.
    if (!QFileInfo::exists(QString::fromStdString(fileName)))
        return true;
    return threeDrawClass_c::getThreeDrawMessageFunction()(
               "A file with this name already exists.\nDo you wish to overwrite it?", MessageWarningYesNo)
        != 0;
}

// The scan node's map into the model's frame, row-major for column vectors
// (translation in the last column), as the point writers take it.
void nodeToModelColumnMatrix(RotVkNode* node, double out[16])
{
    // The node gives its matrix with the translation in the last row, and the transpose moves it
    // to the last column: a shift in x held at index 12 ends up at index 3, the one in y goes from
    // 13 to 7.
    double rowVector[16];
    node->getTransfToLevel(rowVector, 1, false);
    matTranspose(4, 4, rowVector, out);
    std::cout << node->getNameString() << std::endl;
    matPrint(4, 4, out);
}

// The export goes into a fresh file beside the target, which takes the
// target's place only once it is complete: a file the user kept, or a good
// one, is never left cut off. False (after saying so) when it could not be
// written.
template <typename Writer> bool writeBesideAndRename(const std::string& fileName, Writer write)
{
    // QSaveFile collects the data in a temporary file and renames it onto the target only when
    // committed; destroyed without a commit, it drops what was written and the old file stays.
    QSaveFile file(QString::fromStdString(fileName));
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // The stream lives in this inner block, so it is gone before the file is committed. The
        // flush comes before the test of the state, because a full disk may show only when the
        // last buffered bytes go out.
        DeviceOStream stream(file);
        write(stream);
        stream.flush();
        written = stream.good();
    }
    // Put in place, or the user is told why: a protected file, a folder that
    // is not there or takes no file, a full disk, or the system's account.
    const std::string reason = commitSaveFileOrReason(file, written, fileName);
    // An empty reason stands for success. Any other text is shown to the user as it is, and the
    // caller gets false.
    if (!reason.empty())
        threeDrawClass_c::getThreeDrawMessageFunction()(reason.c_str(), MessageError);
    return reason.empty();
}

} // namespace

// ---- progress services ----

void multiViewSetProgressText(MultiViewProgressText function) { progressText = function; }
void multiViewSetProgressHandle(void* handle) { progressHandle = handle; }
void multiViewSetProgressStep(MultiViewProgressStep function) { progressStep = function; }
MultiViewProgressText multiViewProgressTextFunction() { return progressText; }
MultiViewProgressStep multiViewProgressStepFunction() { return progressStep; }

// ---- life cycle ----

threeDrawMulti_c::threeDrawMulti_c(QWidget* workspace, ComponentsBrowserPage* page, const char*)
    : threeDrawClass_c(workspace)
{
    traceMulti("++++ threeDrawMulti_c::threeDrawMulti_c");
    initModelStandards(this);

    // While this is set, splitterMoved and planRecordFlags return at once, so the pane sizes and
    // flags that the set-up itself causes are not stored over those kept for the model.
    constructing = true;
    createModellingControl(1);
    singleView = false;
    browserPage = page;
    if (browserPage)
        browserPage->setView(this);
    // A registered model keeps its annotations and tie-ins; its report
    // holds the records of the plans this view draws.
    document().setKeepsAnnotations(true);
    // The model's document now holds a pointer to this view; the destructor sets it back to null
    // before anything is taken down.
    document().setPlanSource(this);

    baseNode = new RotVkNode(this, nullptr, "baseNode");
    initBaseNode();
    clearFileLocatorCaches();
    // Two fixed children of the root, which exist in every multi-model view. They start hidden and
    // are marked to be skipped by traversals, so what lies in them does not count as part of the
    // drawn model.
    for (const char* fixed : { "CloudBasket", "Clipboard" }) {
        auto* node = new RotVkNode(this, baseNode, fixed);
        node->setName(fixed);
        node->setVisibility(false);
        node->setSkipTraversal(1);
    }

    splitter->setChildrenCollapsible(false);
    // Plan indices count from 1 here, so 0 means that no plan is current and getCurrentHookedPlan
    // gives null.
    currentPlanIndex = 0;
    // The plan pane: the hooked plans are drawn there; it starts collapsed.
    splitter->setSizes({ 300, 100 });
    planWidget = new DXFHookedMultiWid(this, splitter);
    planWidget->show();

    planUpdatesSuspended = false;
    setMultiModel(1);
    baseNode->idItem();

    splitter->show();
    frame->show();
    frame->setParent(static_cast<ParentFunctions*>(this));
    // Without the global settings the view falls back to 400 by 400. The frame is made larger than
    // the drawing area by 8 and 28 pixels, which gives 408 by 428 in that case.
    const int width = gv ? gv->defaultWindowSizeX : 400;
    const int height = gv ? gv->defaultWindowSizeY : 400;
    frame->setBorder(width + 8, height + 28, false, -1, -1);

    activateThreeDrawClass();
    if (browserPage && browserPage->getListView())
        browserPage->getListView()->update();
    // From here on, moves of the splitter and changes of the plan flags are the user's own and are
    // passed to the hooks.
    constructing = false;
}

// The order matters: the view first stops being reachable as plan source and current view, then
// the annotations and the Modelling Control go, then the node tree they refer to, then the browser
// page, and last the scan and plan lists. Members are set to null on the way, since methods called
// during the tear-down test them.
threeDrawMulti_c::~threeDrawMulti_c()
{
    // Set again as in the constructor, so that splitter moves and plan flags caused by the
    // tear-down are not recorded as the user's wishes.
    constructing = true;
    traceMulti("threeDrawMulti_c::~threeDrawMulti_c");
    document().setPlanSource(nullptr);
    if (frame)
        frame->hide();
    // The question about a modified model was asked when the user closed
    // the view (offerToSaveModifiedModel).
    if (currentThreeDraw == this) {
        // Once the pointer is null, currentMultiView and the free functions built on it answer
        // with nothing instead of a view that is half gone.
        deactivateFrame();
        currentThreeDraw = nullptr;
    }
    // OpenGL objects are released in whatever context is current, so this view's own has to be
    // made current before the parts that may hold such objects are deleted.
    makeCurrent();
    // The annotations and the Modelling Control go while the tree and its
    // browser rows are whole; their rows are the page's.
    dropAnnotationStore();
    deleteModellingControl();
    if (baseNode) {
        // Emptying the tree can set off plan updates; with this flag set, planRecordFlags stores
        // nothing. The children are cleared first, while the root is still a whole object, and
        // only then is the root deleted.
        planUpdatesSuspended = true;
        baseNode->clearNode();
        delete baseNode;
        baseNode = nullptr;
    }
    activeNode = nullptr;
    if (browserPage) {
        // The page forgets the view before it is removed, so nothing that happens during the
        // removal can lead back into an object under destruction.
        browserPage->setView(nullptr);
        if (ComponentsBrowser* browser = ComponentsBrowser::instance())
            browser->removePage(browserPage);
        browserPage = nullptr;
    }
    loadedScans.clear();
    hookedPlans.clear();
    constructing = false;
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->showObjectInfoRows(std::string(), false);
}

// ---- closing ----

void threeDrawMulti_c::dismiss()
{
    traceMulti("threeDrawMulti_c::dismiss()");
    // An operation running a nested loop with the view ends first; the view
    // goes, once, when it has returned.
    requestClose();
}

void threeDrawMulti_c::quit()
{
    activateThreeDrawClass();
    traceMulti("threeDrawMulti_c::quit");
}

void threeDrawMulti_c::closeNow()
{
    // With a document entry, the document owns the closing and deletes this view inside the call,
    // so no member may be touched afterwards. Without one the view deletes itself, which means it
    // must have been created with new.
    if (documentEntry) {
        // The document deletes this view.
        documentEntry->destroyDocument();
        return;
    }
    delete this;
}

// ---- the model ----

bool threeDrawMulti_c::loadModelReport(const std::string& fileName)
{
    // False covers both a missing root node and a report that could not be read. The scan files
    // are checked and their locations told only after a good read, when the tree has its nodes.
    if (!baseNode || !baseNode->readModelReport(fileName))
        return false;
    baseNode->checkScanFiles();
    baseNode->tellScanLocations();
    return true;
}

bool threeDrawMulti_c::loadModelDatabase(const std::string& modelName)
{
    if (!baseNode || !baseNode->readModelDatabase(modelName))
        return false;
    baseNode->checkScanFiles();
    baseNode->tellScanLocations();
    return true;
}

std::string threeDrawMulti_c::getDocumentName()
{
    return documentEntry ? documentEntry->getDocumentName() : getModelFileName();
}

void threeDrawMulti_c::setTitle(const char* text)
{
    threeDrawClass_c::setTitle(text);
    // The page's tab and header name the model as its window does: with its
    // folder beside a model of its file name.
    if (browserPage)
        browserPage->setModelName(shownModelName());
}

void threeDrawMulti_c::recordRelocationPath(const std::string& located)
{
    // An empty result means no relative folder was found, and the path recorded earlier then
    // stays. Otherwise folder and file name are joined as they are, with no separator added in
    // between.
    const std::string folder = relativeDirectory(getDocumentName(), located);
    if (!folder.empty())
        relocationPath = folder + getFileName(located);
}

// ---- hooked plans and the plan pane ----

namespace {

// Turns the record read from the report into the data object a plan works on. The caller receives
// a raw pointer and owns it; addHookedPlan puts it into a unique_ptr straight away.
DXFHookedData* hookedDataOf(const ReportPlanRecord& plan)
{
    auto* data = new DXFHookedData;
    data->setFileName(plan.fileName);
    data->setOrigin(plan.origin);
    data->setDirection(plan.direction);
    data->setScanSiteLimits(plan.scanSitesLowerLimit, plan.scanSitesUpperLimit);
    data->setEyeHeight(plan.eyeHeightDbleClick);
    data->setModelRefPnt(plan.modelRefPntX, plan.modelRefPntY);
    data->setPlanRefPnt(plan.planRefPntX, plan.planRefPntY);
    for (std::size_t k = 0; k < plan.pictures.size(); ++k) {
        const ReportPictureRecord& p = plan.pictures[k];
        auto* picture = new DXFPictureData;
        picture->setName(p.fileName);
        picture->setNameFolder(p.nameFolder);
        picture->setPosition(p.position);
        picture->setDirection(p.direction);
        // The list of unread parts runs parallel to the pictures but may be shorter: with three
        // pictures and one entry, only the first picture gets its kept part and the other two stay
        // at their default.
        if (k < plan.picturesUnread.size())
            picture->kept = plan.picturesUnread[k];
        data->addPictureData(picture);
    }
    // What the reader could not interpret travels along with the plan, as it does for the pictures
    // above.
    data->kept = plan.kept;
    data->anchor = plan.anchor;
    return data;
}

} // namespace

void threeDrawMulti_c::addHookedPlan(const ReportPlanRecord& plan)
{
    if (dxfPlanDebug)
        logStream() << "threeDrawMulti_c::addHookedPlan()" << std::endl;
    makeCurrent();
    // A zero or negative scale in the record would be of no use for drawing, so it is replaced by
    // 1.
    const float scale = plan.scale > 0 ? plan.scale : 1.0f;
    std::unique_ptr<DXFHookedData> data(hookedDataOf(plan));
    int status = 0;
    DXFHooked* added = nullptr;
    // While only the placeholder from initEmptyPlan is there, its object is reused and the list
    // stays at one entry. If the reload fails, with a status other than 0, the placeholder flag
    // stays set, so the next plan tries the same way.
    if (placeholderOnly && !hookedPlans.empty()) {
        // The first real plan goes into the placeholder.
        status = hookedPlans.front()->reload(
            planWidget, data.release(), 0, nullptr, scale, false, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        if (status == 0) {
            placeholderOnly = false;
            added = hookedPlans.front().get();
            // The placeholder's entry has to leave the combo box before addDXF below enters the
            // real plan, or the positions in the box would no longer match those in hookedPlans.
            planWidget->getPlanComboBox()->clear();
        }
    } else {
        auto hooked = std::make_unique<DXFHooked>(planWidget, data.release(), 0, nullptr, scale, false,
            Vector3f(0, 0, 0), Vector3f(0, 0, 0), getOriginOffset());
        // A plan that did not load is not moved into the list; it is destroyed with the unique_ptr
        // at the end of this block, and added stays null.
        if (hooked->isLoaded()) {
            added = hooked.get();
            hookedPlans.push_back(std::move(hooked));
        }
    }
    // Both branches meet here: a null pointer means the plan could not be read, whichever way it
    // was tried, and the widget is then not told about it.
    if (!added) {
        getThreeDrawMessageFunction()(
            formatMessage("Failed to read DXF Plan: %s", getFileName(plan.fileName).c_str()), MessageError);
        logStream() << "threeDrawMulti_c::addHookedPlan ==> Failed to read DXF Plan: " << plan.fileName
                    << std::endl;
        return;
    }
    planWidget->addDXF(added, plan.fileName.c_str());
}

void threeDrawMulti_c::initEmptyPlan()
{
    // One plan of either kind is enough, so calling this again, or after a real plan was added,
    // changes nothing.
    if (!hookedPlans.empty())
        return;
    makeCurrent();
    // The plan is created empty with limits of a thousand million units either way; the visible
    // limits are narrowed to a square from -5 to 5 once it has been added.
    auto plan = std::make_unique<DXFHooked>(planWidget, new DXFHookedData, 0, nullptr, 1.0f, true,
        Vector3f(-1000000000.0f, -1000000000.0f, 0), Vector3f(1000000000.0f, 1000000000.0f, 0), getOriginOffset());
    if (!plan->isLoaded())
        return;
    DXFHooked* added = plan.get();
    hookedPlans.push_back(std::move(plan));
    // Tells addHookedPlan to load the first real plan into this object instead of adding a second
    // one.
    placeholderOnly = true;
    planWidget->addDXF(added, "");
    added->setPlanLimits(Vector3f(-5, -5, 0), Vector3f(5, 5, 0));
    // The placeholder leaves the pane as it was: collapsed.
    if (!planWidget->isMinimised())
        planWidget->minMaxPlan();
}

DXFHooked* threeDrawMulti_c::getCurrentHookedPlan() const
{
    // The index counts from 1: with two plans, 1 gives the first and 2 the second, while 0 and 3
    // both give null. The upper test also covers an index that has outlived its plan.
    if (currentPlanIndex < 1 || currentPlanIndex > static_cast<int>(hookedPlans.size()))
        return nullptr;
    return hookedPlans[static_cast<size_t>(currentPlanIndex - 1)].get();
}

void threeDrawMulti_c::redrawHookedPlan()
{
    if (dxfPlanDebug)
        logStream() << "threeDrawMulti_c::redrawHookedPlan()" << std::endl;
    // Every plan is marked, though only the current one is redrawn; the others find their scan
    // list stale when they are next drawn.
    markHookedPlansForUpdate();
    if (DXFHooked* plan = getCurrentHookedPlan())
        plan->requestRedraw();
}

void threeDrawMulti_c::markHookedPlansForUpdate()
{
    for (auto& plan : hookedPlans)
        plan->markScanListStale();
}

void threeDrawMulti_c::drawDistanceLine(const Vector3d& a, const Vector3d& b)
{
    threeDrawClass_c::drawDistanceLine(a, b);
    if (DXFHooked* plan = getCurrentHookedPlan())
        plan->drawLine(a, b);
}

// ---- what the plans ask ----

Vector3d threeDrawMulti_c::planEyePosition() { return getEyePosition(); }
Vector3d threeDrawMulti_c::planViewDirection() { return getViewDirection(); }

void threeDrawMulti_c::planSetEyePosition(const Vector3d& eye) { setGlobalEyePosn(eye.x, eye.y, eye.z); }

void threeDrawMulti_c::planLookAlong(const Vector3d& direction) { lookAt(direction, Vector3d(0, 0, 1)); }

void threeDrawMulti_c::planRedrawView()
{
    makeCurrent();
    redraw();
    redrawHookedPlan();
}

void threeDrawMulti_c::planActivateView() { activateThreeDrawClass(); }

std::vector<DXFScanSite> threeDrawMulti_c::planScanSites(double low, double high)
{
    std::vector<DXFScanSite> sites;
    for (const ScanInBand& scan : getScansInHeightBand(low, high))
        sites.push_back(DXFScanSite{scan.name, scan.position, scan.shown, scan.loaded, scan.active});
    return sites;
}

void threeDrawMulti_c::planLoadScan(const std::string& name) { loadScan(name); }
void threeDrawMulti_c::planUnloadScan(const std::string& name) { unloadScan(name); }
void threeDrawMulti_c::planShowScan(const std::string& name, bool bubble) { showScan(name, bubble); }
std::string threeDrawMulti_c::planModelName() { return getModelName(); }
int threeDrawMulti_c::planBorderColour() { return getBorderColour(); }

// The pointers are borrowed: the view keeps ownership in hookedPlans, so a caller must not delete
// them or hold them longer than the view.
std::vector<DXFHooked*> threeDrawMulti_c::planList()
{
    std::vector<DXFHooked*> plans;
    for (auto& plan : hookedPlans)
        plans.push_back(plan.get());
    return plans;
}

void threeDrawMulti_c::planSetCurrentIndex(int index) { currentPlanIndex = index; }
void threeDrawMulti_c::planPaneMinimised(bool minimised) { setPlanPaneMinimised(minimised); }
void threeDrawMulti_c::planFitPaneWidth(int width) { resizeFrameWidth(width); }

void threeDrawMulti_c::setPlanPaneMinimised(bool minimised)
{
    if (!splitter)
        return;
    if (minimised) {
        // The sizes are saved just before the pane is collapsed, and the other branch puts them
        // back. QSplitter shares out its real width or height in proportion to the numbers, so
        // 3000 to 100 leaves the plan pane only a narrow strip.
        savedPaneSizes = splitter->sizes();
        splitter->setSizes({ 3000, 100 });
    } else {
        splitter->setSizes(savedPaneSizes);
    }
}

void threeDrawMulti_c::setSplitterSizes(int first, int second)
{
    if (!splitter)
        return;
    splitter->setSizes({ first, second });
    // Collapsing and restoring at once leaves the new sizes on screen, but also puts them into
    // savedPaneSizes, so a later restore of the pane comes back to them.
    setPlanPaneMinimised(true);
    setPlanPaneMinimised(false);
}

void threeDrawMulti_c::planRecordView(const Vector3d& eye, float viewScale)
{
    if (ThreeDrawHooks* hooks = threeDrawHooks())
        hooks->storePlanView(getModelFileName(), eye, viewScale);
}

void threeDrawMulti_c::planRecordFlags(bool scanSites, bool scanNames, bool photos)
{
    if (planUpdatesSuspended || constructing)
        return;
    // The hook is given the plan counted from 0, so the first plan is stored as 0 and no current
    // plan as -1.
    if (ThreeDrawHooks* hooks = threeDrawHooks())
        hooks->storePlanState(getModelFileName(), currentPlanIndex - 1, photos, scanSites, scanNames);
}

void threeDrawMulti_c::splitterMoved(int upper, int lower)
{
    if (constructing)
        return;
    if (ThreeDrawHooks* hooks = threeDrawHooks())
        hooks->storeSplitterSizes(getModelFileName(), upper, lower);
}

void threeDrawMulti_c::resizeFrameWidth(int width)
{
    if (!frame)
        return;
    std::cout << "Resizing " << frame->width() << "x" << frame->height() << " to " << width << "x"
              << frame->height() << std::endl;
    frame->setBorder(width + 8, frame->height(), false, -1, -1);
}

// ---- view operations ----

Vector3d threeDrawMulti_c::getViewCentre()
{
    Vector3d centre = OglClass::getViewCentre();
    RotVkNode* node = baseNode ? baseNode->getCurrentNode() : nullptr;
    // When a node other than the root is current, the centre is handed out in that node's own
    // frame. The receiver of the call is the frame wanted: here the node, in nodePointToModel the
    // root.
    if (node && node != baseNode) {
        Vector3d mapped;
        node->transformPointToNode(mapped, baseNode, centre, -2);
        return mapped;
    }
    return centre;
}

Vector3d threeDrawMulti_c::nodePointToModel(const Vector3d& point, RotVkNode* node)
{
    Vector3d out = point;
    // Without a root or a node there is nothing to map, and the point comes back unchanged.
    if (baseNode && node)
        baseNode->transformPointToNode(out, node, point, -2);
    return out;
}

Vector3f threeDrawMulti_c::nodePointToModel(const Vector3f& point, RotVkNode* node)
{
    return Vector3f(nodePointToModel(Vector3d(point), node));
}

RotVkNode* threeDrawMulti_c::getWorkingNode() { return baseNode ? baseNode->getCurrentNode() : nullptr; }

std::array<double, 16> threeDrawMulti_c::getReferenceMatrix()
{
    // Column by column, as glMultMatrixd multiplies them: m x n there is
    // n x m read row by row.
    std::array<double, 16> m {};
    viewMatrixProduct(m.data());
    // Each factor is multiplied on from the left in row order, which is from the right in OpenGL's
    // column order. The result is view x rotation x translation, so a point is shifted first, then
    // turned, then viewed. Without a root it is the view matrix alone.
    if (baseNode)
        for (const double* factor : { baseNode->getRotationMatrix(), baseNode->getTranslationMatrix() }) {
            // The product needs its own buffer, because m is still being read as a factor while
            // the result is formed.
            double product[16];
            matMul(4, 4, 4, factor, m.data(), product);
            std::copy(product, product + 16, m.begin());
        }
    return m;
}

int threeDrawMulti_c::refreshScanWindows()
{
    visitScanNodes(baseNode, [](RotVkNode*, ImageNode* node) {
        if (ScanNodeWindow* window = node->getTwoDImage())
            window->refreshImage();
        // A scan may have no window or bubble viewer open, in which case the pointer is null and
        // is passed over.
        for (ScanNodeWindow* bubble : { node->getBubbleViewer(), node->getImageBubbleViewer() })
            if (bubble)
                bubble->repaintViews();
        return false;
    });
    return 1;
}

void threeDrawMulti_c::toggleAxesMarker()
{
    setAxesMarkerShown(!isAxesMarkerShown());
    redraw();
}

void threeDrawMulti_c::drawReferenceGrid()
{
    glColor3f(1.0f, 1.0f, 0.0f);
    glBegin(GL_POINTS);
    // The upper bound is excluded, so the points run from -20 to 19 on both axes: 40 x 40 = 1600
    // points, one unit apart in the plane z = 0.
    for (int x = -20; x < 20; ++x)
        for (int y = -20; y < 20; ++y)
            glVertex3d(x, y, 0.0);
    glEnd();
}

// ---- tie-ins ----

void threeDrawMulti_c::addTieIn(int)
{
    if (isSingleScanView())
        return;
    traceMulti("void addTieIn");
    AnnotationStore* store = getAnnotationStore();
    if (!store)
        return;
    // These stand outside the loop, so after a refused label the dialog is given the user's last
    // entries again and not empty ones.
    Vector3d position(0, 0, 0);
    Vector3d direction(0, 0, 0);
    double diameter = 0.0;
    std::string label;
    // Taken before the dialog opens. The address alone would not do for the later check, since a
    // new view could be created at the same place; the serial tells the two apart.
    const unsigned long id = getSerial();
    for (;;) {
        if (enterPointPromptBox(&position, &direction, &diameter, &label, this) == 0)
            return;
        // The dialog's picks run nested loops: the view may have gone.
        if (!isLiveView(this, id))
            return;
        // Added and NotStored both end the loop, a refused label goes round again without a
        // further message, and what remains is a label already in use, which is reported before
        // the dialog returns.
        const TieInAdded added = store->addAnnotation(label, position, direction, diameter);
        if (added == TieInAdded::Added)
            return;
        if (added == TieInAdded::NotStored)
            return;
        // The store has said how long a label it keeps: asked again.
        if (added == TieInAdded::LabelRefused)
            continue;
        getThreeDrawMessageFunction()("That label is already in use for a tie-in.", MessageError);
    }
}

// ---- exports ----

int threeDrawMulti_c::exportScanImage(const std::string&) { return 0; }

int threeDrawMulti_c::scansToExport(bool ptx, int* activeClouds)
{
    const VisibleScanSlots scanSlots = collectVisibleScans();
    int clouds = 0;
    int scans = 0;
    // Slot 0 is left out here and in both exports, and a slot without a node is passed over.
    for (int i = 1; i < scanSlots.count(); ++i) {
        if (!scanSlots.nodes[static_cast<size_t>(i)])
            continue;
        // A slot counts once, and its image comes before its scanner scan. For PTX images do not
        // count: with two slots holding images and one holding a scanner scan, the result is 3 for
        // ASCII and 1 for PTX.
        if (XYZim* image = scanSlots.xyzims[static_cast<size_t>(i)]; image && !ptx) {
            ++scans;
            clouds += image->countActiveCloudMasks();
        } else if (ScannerScan* scan = scanSlots.scannerScans[static_cast<size_t>(i)]) {
            ++scans;
            clouds += scan->countActiveClouds();
        }
    }
    if (activeClouds)
        *activeClouds = clouds;
    return scans;
}

int threeDrawMulti_c::exportActiveCloudsAscii(const std::string& fileName)
{
    // Without a visible scan there is nothing to write: no empty file.
    int activeClouds = 0;
    if (scansToExport(false, &activeClouds) == 0) {
        getThreeDrawMessageFunction()(noScanToExportText, MessageError);
        return 0;
    }
    if (!mayReplace(fileName))
        return 0;
    const VisibleScanSlots scanSlots = collectVisibleScans();
    // All questions are settled before the writer below opens a file, so a user who says no leaves
    // the disk untouched.
    if (!confirmAsciiExportContent(activeClouds))
        return 0;
    const bool written = writeBesideAndRename(fileName, [&](std::ostream& stream) {
        for (int i = 1; i < scanSlots.count(); ++i) {
            RotVkNode* node = scanSlots.nodes[static_cast<size_t>(i)];
            XYZim* image = scanSlots.xyzims[static_cast<size_t>(i)];
            ScannerScan* scan = scanSlots.scannerScans[static_cast<size_t>(i)];
            if (!node || (!image && !scan))
                continue;
            double matrix[16];
            nodeToModelColumnMatrix(node, matrix);
            // The choice is made for each scan: one that has no active clouds of its own gets
            // false, even when other scans in the same export have some.
            if (image)
                image->writeAsciiPoints(stream, matrix, activeClouds > 0 && image->countActiveCloudMasks() > 0, true, 1);
            else
                writeScannerScanAscii(*scan, stream, matrix, activeClouds > 0 && scan->countActiveClouds() > 0, true);
        }
    });
    return written ? 1 : 0;
}

int threeDrawMulti_c::exportScansPtx(const std::string& fileName, int flag)
{
    if (scansToExport(true) == 0) {
        getThreeDrawMessageFunction()(noScanToExportText, MessageError);
        return 0;
    }
    if (!mayReplace(fileName))
        return 0;
    const VisibleScanSlots scanSlots = collectVisibleScans();
    // Counted ahead of the writing so that the text can name the total, as in "Writing file 2 of
    // 5". Only scanner scans count, as only they are written.
    int total = 0;
    for (int i = 1; i < scanSlots.count(); ++i)
        if (scanSlots.nodes[static_cast<size_t>(i)] && scanSlots.scannerScans[static_cast<size_t>(i)])
            ++total;
    const bool written = writeBesideAndRename(fileName, [&](std::ostream& stream) {
        int count = 0;
        for (int i = 1; i < scanSlots.count(); ++i) {
            RotVkNode* node = scanSlots.nodes[static_cast<size_t>(i)];
            if (!node)
                continue;
            double matrix[16];
            nodeToModelColumnMatrix(node, matrix);
            if (ScannerScan* scan = scanSlots.scannerScans[static_cast<size_t>(i)]) {
                ++count;
                if (progressText) {
                    const std::string text
                        = "Writing file " + std::to_string(count) + " of " + std::to_string(total);
                    progressText(text.c_str(), scanSlots.count(), 0);
                }
                scan->exportPTX(stream, matrix, 1, flag);
            }
            // The step is made for each slot with a node, also when it holds no scanner scan,
            // whereas the number in the text rises only with the scans written.
            if (progressStep)
                progressStep();
        }
    });
    return written ? 1 : 0;
}

// ---- the current view ----

std::vector<threeDrawMulti_c*> allMultiViews()
{
    std::vector<threeDrawMulti_c*> views;
    for (threeDrawClass_c* view : threeDrawClass_c::allViews())
        if (auto* multi = dynamic_cast<threeDrawMulti_c*>(view))
            views.push_back(multi);
    return views;
}

threeDrawMulti_c* currentMultiView()
{
    // Null when there is no current view or when it is not a multi-model view, so each caller has
    // to test the result.
    return currentThreeDraw && currentThreeDraw->isMultiModelView() ? dynamic_cast<threeDrawMulti_c*>(currentThreeDraw)
                                                                    : nullptr;
}

DXFHooked* currentHookedPlanWithModelName(std::string& modelName)
{
    threeDrawMulti_c* view = currentMultiView();
    if (!view)
        return nullptr;
    // The name is filled in as soon as there is a view, even if no plan is current and null is
    // returned. Without a view it keeps the caller's value.
    modelName = view->getDocumentName();
    return view->getCurrentHookedPlan();
}

void resizeCurrentMultiView(int width)
{
    if (threeDrawMulti_c* view = currentMultiView())
        view->resizeFrameWidth(width);
}

void recordRelocationPathOfCurrentView(const std::string& path)
{
    if (threeDrawMulti_c* view = currentMultiView())
        view->recordRelocationPath(path);
}

int currentAnnotationDialect()
{
    threeDrawMulti_c* view = currentMultiView();
    AnnotationStore* store = view ? view->getAnnotationStore() : nullptr;
    // Without a current multi-model view, or with one that has no annotation store, the answer is
    // dialect 1.
    return store ? store->getConnection().dialect() : 1;
}
