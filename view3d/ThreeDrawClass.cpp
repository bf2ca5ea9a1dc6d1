// The 3D view's life cycle, frame, menus and activation, its model identity,
// scene root, standards and model strings.
#include "view3d/ThreeDrawClass.h"

#include "view3d/FitFromCloudCommands.h"
#include "view3d/OglClassP.h"
#include "view3d/ScanNodeWalk.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ThreeDrawSceneHooks.h"
#include "view3d/ViewSplitter.h"

#include "annotations/AnnotationStore.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "options/Options3DPopUp.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModellingControl.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"
#include "services/Messages.h"
#include "services/NestedLoop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

threeDrawClass_c* currentThreeDraw = nullptr;

namespace {

std::vector<threeDrawClass_c*>& viewList()
{
    static std::vector<threeDrawClass_c*> views;
    return views;
}

std::vector<ThreeDrawGoneFunction>& viewGoneFunctions()
{
    static std::vector<ThreeDrawGoneFunction> functions;
    return functions;
}

unsigned long nextSerial = 1;
int frameCounter = 0;
threeDrawClass_c::MessageFunction viewMessage = nullptr;
int lastContentWidth = -1;
int lastContentHeight = -1;

// The message function of a program that has not installed one: every
// question is answered yes.
int answerYes(const char*, int) { return 1; }

void trace(const char* where)
{
    if (threeDrawDebug)
        logStream() << where << std::endl;
}

void sendEscape(OglClassP* widget)
{
    if (!widget)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(widget, &press);
}

void subsampleChosen(void* data, std::string text)
{
    static_cast<threeDrawClass_c*>(data)->setSubsampleFromText(text);
}

void frameGeometryChanged(void* data, int x, int y, int width, int height)
{
    auto* view = static_cast<threeDrawClass_c*>(data);
    ThreeDrawHooks* hooks = threeDrawHooks();
    if (!hooks || !hooks->storeFrameGeometry(view->getModelFileName(), x, y, width, height))
        std::printf("Failed to save new size\n");
}

} // namespace

// ---- life cycle ----

threeDrawClass_c::threeDrawClass_c(QWidget* parent)
{
    serial = nextSerial++;
    shownDocument = std::make_unique<ModelDocument>();
    shownDocument->addChangeListener(this, [this] { modelDocumentChanged(); });
    // Another model of the same file name came or went, or the model became
    // read-only: the titles say so.
    shownDocument->addShownNameListener(this, [this] { setTitle(nullptr); });
    // The record's values from the options, applied to this view.
    setDefaults();
    shownDocument->setRegistrationThreshold(registrationThreshold, registrationThresholdAngular);

    frame = new BackingFrame(parent, frameCounter++, 0, 0);
    frame->setFocusProxy(frame->centreArea());
    historyMenu = nullptr;
    splitter = new ViewSplitter(frame->centreArea(), this);
    createGLWidget(splitter);
    widget->resize(256, 100);
    splitter->setStretchFactor(0, 1);
    frame->setFocusProxy(splitter);
    frame->setBorder(256, 256, false, -1, -1);

    loadedScans.clear();
    if (!viewMessage)
        viewMessage = answerYes;

    perspective = 1;
    axesMarkerShown = gv && gv->defaultShowCoordAxes ? 1 : 0;
    pointSize = gv ? gv->globalPointSize : 2;
    displayToggle1 = 1;
    displayToggle2 = 1;
    multiModel = 0;
    baseNode = nullptr;
    activeNode = nullptr;
    viewCentre = Vector3d(0, 0, 0);
    thinningSpacing = 0.02;
    resetColour();
    resetPulseColour();
    std::fill(std::begin(standards), std::end(standards), nullptr);
    fitCommands = std::make_unique<FitFromCloudCommands>(this);
    viewList().push_back(this);
    // The record shows the sub-sampling the view starts with, and changes
    // to it from here on are the view's own.
    subDrawEnabled = subsampleEnabled && subsampleFactor > 1;
    subDrawFromRecord = true;
    if (threeDrawDebug)
        logStream() << "++++ threeDrawClass_c::threeDrawClass_c" << std::endl;
}

threeDrawClass_c::~threeDrawClass_c()
{
    // A pick still waiting in this view ends; the operation around it finds
    // the view gone (ViewOperationGuard).
    if (isModalPickActive()) {
        setModalPickActive(false);
        NestedLoop::exitLoop();
    }
    shownDocument->removeChangeListener(this);
    // The annotations go while the model and its browser rows are whole.
    shownDocument->dropAnnotationStore();
    fitCommands->reset();
    if (frame)
        frame->hide();
    modellingControl.reset();
    // The view's own display lists go with its context.
    if (makeCurrent()) {
        releaseLists();
        for (const auto& surface : unitSurfaces)
            oglDeleteLists(surface.second, 1);
        unitSurfaces.clear();
    }
    releaseWidget();
    if (threeDrawDebug)
        logStream() << "threeDrawClass_c::~threeDrawClass_c(void)" << std::endl;
    measuredPoints.deleteAll(true);
    selectedClouds.clear();
    destroyMenus();
    std::fill(std::begin(standards), std::end(standards), nullptr);
    auto& views = viewList();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    for (ThreeDrawGoneFunction gone : viewGoneFunctions())
        gone(this);
    // Nothing may keep pointing at a view that is gone.
    if (currentThreeDraw == this)
        currentThreeDraw = nullptr;
    releaseSphereViews(sphereViewRecord);
    if (frame) {
        frame->nullParent();
        // The frame may be on its way out itself (its destruction dismisses
        // the view): it goes from the event loop, never twice.
        frame->deleteLater();
        frame = nullptr;
    }
}

const std::vector<threeDrawClass_c*>& threeDrawClass_c::allViews() { return viewList(); }

bool threeDrawClass_c::confirmAsciiExportContent(int activeClouds)
{
    const char* question = activeClouds > 0
        ? "There are active clouds present.\nThese will be exported as ASCII points."
        : "There are no active clouds present.\nThe whole Scan or selected Partial will be exported as ASCII points.";
    return getThreeDrawMessageFunction()(question, MessageWarningYesNo) != 0;
}

void addThreeDrawGoneFunction(ThreeDrawGoneFunction function)
{
    auto& functions = viewGoneFunctions();
    if (function && std::find(functions.begin(), functions.end(), function) == functions.end())
        functions.push_back(function);
}

bool threeDrawClass_c::isLiveView(const threeDrawClass_c* view, unsigned long viewSerial)
{
    const auto& views = viewList();
    return view && std::find(views.begin(), views.end(), view) != views.end() && view->serial == viewSerial;
}

void threeDrawClass_c::setThreeDrawMessageFunction(MessageFunction function) { viewMessage = function; }

threeDrawClass_c::MessageFunction threeDrawClass_c::getThreeDrawMessageFunction()
{
    return viewMessage ? viewMessage : answerYes;
}

// ---- closing ----

bool threeDrawClass_c::isBusy() const { return operationDepth > 0 || isModalPickActive(); }

void threeDrawClass_c::leaveOperation()
{
    if (operationDepth > 0)
        --operationDepth;
    if (operationDepth > 0 || !closePending)
        return;
    // The operation is still on its way out: the view goes once it is back
    // in the event loop.
    const unsigned long id = serial;
    QTimer::singleShot(0, QApplication::instance(), [this, id] {
        if (isLiveView(this, id) && !isBusy())
            closeNow();
    });
}

void threeDrawClass_c::requestClose()
{
    // A model whose save failed keeps its view.
    if (!offerToSaveModifiedModel())
        return;
    if (!isBusy()) {
        closeNow();
        return;
    }
    // A running operation waits in a nested loop with this view: Esc ends
    // it, and the view stops being the one commands act on at once.
    closePending = true;
    if (currentThreeDraw == this) {
        deactivateFrame();
        currentThreeDraw = nullptr;
    }
    const bool pickWaited = isModalPickActive();
    sendEscape(getWidget());
    if (!isBusy()) {
        closePending = false;
        closeNow();
        return;
    }
    // A pick that waited has ended and its operation is on its way out:
    // the window goes with it. Anything else that runs is told.
    if (!pickWaited || isModalPickActive())
        showStatusMessage("The model window closes once the operation running in it ends.");
}

void threeDrawClass_c::closeNow() { delete this; }

ViewOperationGuard::ViewOperationGuard(threeDrawClass_c* view)
    : guarded(view)
    , serial(view ? view->getSerial() : 0)
{
    if (guarded)
        guarded->enterOperation();
}

ViewOperationGuard::~ViewOperationGuard()
{
    if (threeDrawClass_c* v = view())
        v->leaveOperation();
}

threeDrawClass_c* ViewOperationGuard::view() const
{
    return threeDrawClass_c::isLiveView(guarded, serial) ? guarded : nullptr;
}

// ---- ParentFunctions ----

void threeDrawClass_c::dismiss() { requestClose(); }

void threeDrawClass_c::activate() { activateThreeDrawClass(); }

void threeDrawClass_c::hideFrame() { hideWidget(); }

void threeDrawClass_c::showFrame() { showWidget(); }

void threeDrawClass_c::setUpMenus()
{
    trace("threeDrawClass_c::setUpMenus()");
    if (!frame || !frame->getMenu())
        return;
    delete historyMenu;
    historyMenu = new QMenu(QObject::tr("&History"));
    // No operation can be redone: the history offers Undo alone.
    historyMenu->addAction(QObject::tr("&Undo"), frame, &BackingFrame::f1);
    frame->getMenu()->addMenu(historyMenu);
    frame->getMenu()->addAction(QObject::tr("&Options"), frame, &BackingFrame::f3);
}

void threeDrawClass_c::destroyMenus()
{
    trace("void threeDrawClass_c::destroyMenus()");
    delete historyMenu;
    historyMenu = nullptr;
}

void threeDrawClass_c::resizeFrame(int width, int height)
{
    if (splitter)
        splitter->resize(width, height);
}

void threeDrawClass_c::f1()
{
    trace("void threeDrawClass_c::f1()");
    undoLastOperation();
}

void threeDrawClass_c::f2()
{
    trace("threeDrawClass_c::f2()");
    redo();
}

void threeDrawClass_c::f3()
{
    trace("void threeDrawClass_c::f3()");
    if (ThreeDrawHooks* hooks = threeDrawHooks())
        hooks->showOptions3DWindow(this);
}

// ---- frame and activation ----

void threeDrawClass_c::activateFrame()
{
    if (frame)
        frame->activateButton();
    if (ThreeDrawHooks* hooks = threeDrawHooks())
        hooks->enable3DWindowActions(true, isMultiModelView());
}

void threeDrawClass_c::deactivateFrame()
{
    if (frame)
        frame->deActivateButton();
    if (ThreeDrawHooks* hooks = threeDrawHooks())
        hooks->enable3DWindowActions(false, isMultiModelView());
}

void threeDrawClass_c::activateThreeDrawClass()
{
    trace("threeDrawClass_c::activateThreeDrawClass");
    if (currentThreeDraw) {
        currentThreeDraw->deactivateFrame();
        currentThreeDraw = nullptr;
    }
    makeCurrent();
    currentThreeDraw = this;
    activateFrame();
}

void threeDrawClass_c::mousePressed()
{
    threeDrawClass_c* previous = currentThreeDraw;
    activateThreeDrawClass();
    if (!previous || previous == this)
        return;
    // The view left behind ends whatever it was waiting for.
    OglClassP* previousWidget = previous->getWidget();
    sendEscape(previousWidget);
    if (previousWidget && previousWidget->getClickToCentre())
        armClickToCentre();
}

void threeDrawClass_c::placeFrame(int x, int y)
{
    if (frame)
        frame->move(x, y);
}

void threeDrawClass_c::setContentSize(int width, int height)
{
    if (width == lastContentWidth && height == lastContentHeight)
        return;
    if (frame)
        frame->setBorder(width + 8, height + 28, false, -1, -1);
    lastContentWidth = width;
    lastContentHeight = height;
}

void threeDrawClass_c::registerFrameResize(int width, int height)
{
    if (!frame)
        return;
    frame->setBorder(width, height, false, -1, -1);
    frame->setGeometryCallback(this, frameGeometryChanged);
}

void threeDrawClass_c::addSubsampleCombo()
{
    if (frame)
        frame->setChoices({ "1", "2", "4", "8", "16", "32" }, subsampleChosen, this, "Subsample factor");
}

void threeDrawClass_c::setSubsampleFromText(const std::string& text)
{
    const int n = std::atoi(text.c_str());
    if (n == 0)
        return;
    subsampleFactor = std::max(n, 1);
    redraw();
}

int threeDrawClass_c::getBorderColour() const { return frame ? frame->getBorderColour() : 0; }

int getViewBorderColour(threeDrawClass_c* view) { return view ? view->getBorderColour() : 0; }

// ---- model identity ----

std::string threeDrawClass_c::shownModelName() const
{
    return modelName == shownDocument->modelName() ? shownDocument->shownName() : modelName;
}

void threeDrawClass_c::setTitle(const char* text)
{
    if (text)
        modelName = text;
    // Two models of one file name are told apart by their folders; a model
    // that may not be saved over its report says so.
    const std::string shown = shownModelName();
    const std::string title
        = shown + (shownDocument->isReadOnly() ? " (read-only)" : "") + (isModified() ? " (modified)" : "");
    if (frame)
        frame->setTitle(title.c_str());
    // The model's other windows go by its name too: after Save As they show
    // the new one.
    if (modellingControl)
        modellingControl->setTitle(shown);
    if (popUp)
        popUp->setFrameTitle(shown.c_str());
}

void threeDrawClass_c::setModified(bool on) { shownDocument->setModified(on); }

void threeDrawClass_c::modelDocumentChanged()
{
    // A change made after the user let the model go is asked about again.
    if (shownDocument->isModified())
        closeAgreed = false;
    // A model saved under a new name shows that name.
    if (shownDocument->modelPath() != namedAfter) {
        namedAfter = shownDocument->modelPath();
        modelName = shownDocument->modelName();
    }
    setTitle(nullptr);
}

void threeDrawClass_c::setModelFileName(const char* path)
{
    if (path)
        shownDocument->setModelPath(path);
}

std::string getCurrentModelFileName()
{
    if (!currentThreeDraw)
        return std::string();
    const std::string& path = currentThreeDraw->getModelFileName();
    for (const char* ending : { ".qjc", ".XYZim" })
        if (endsWithNoCase(path, ending))
            return path.substr(0, path.size() - std::string(ending).size()) + ".sat";
    return path;
}

// ---- scene tree ----

void threeDrawClass_c::initBaseNode()
{
    if (!baseNode)
        return;
    baseNode->setView(this);
    shownDocument->setWorldNode(baseNode);
    activeNode = baseNode;
    baseNode->setDynamicPlacement(0);
}

void threeDrawClass_c::setActiveNode(RotVkNode* node)
{
    activeNode = node ? node : baseNode;
    activeNodeChanged();
    if (activeNode && activeNode != baseNode && activeNode->getLevel() == 0)
        setNavigationMatrices(activeNode->getRotationMatrix(), activeNode->getTranslationMatrix());
    else
        setNavigationMatrices(ownRotation, ownTranslation);
}

void threeDrawClass_c::addLoadedScan(ScanObject* scan)
{
    if (scan && std::find(loadedScans.begin(), loadedScans.end(), scan) == loadedScans.end())
        loadedScans.push_back(scan);
}

void threeDrawClass_c::forgetLoadedScan(ScanObject* scan)
{
    loadedScans.erase(std::remove(loadedScans.begin(), loadedScans.end(), scan), loadedScans.end());
}

ScanObject* threeDrawClass_c::getOwnScan()
{
    ImageNode* node = getOwnScanNode();
    return node ? node->getImageInterface() : nullptr;
}

ScannerScan* threeDrawClass_c::getOwnScannerScan() { return dynamic_cast<ScannerScan*>(getOwnScan()); }

XYZimScan* threeDrawClass_c::getOwnXYZimScan() { return dynamic_cast<XYZimScan*>(getOwnScan()); }

std::vector<threeDrawClass_c::ScanInBand> threeDrawClass_c::getScansInHeightBand(double low, double high)
{
    std::vector<ScanInBand> scans;
    visitScanNodes(baseNode, [&](RotVkNode* viewpoint, ImageNode* node) {
        Vector3d p;
        node->getScanPosition(p);
        if (!(low < p.z && p.z < high) || node->getNameString().find(".qjc") == std::string::npos)
            return false;
        ScanInBand scan;
        scan.name = node->getNameString();
        scan.position = p;
        scan.loaded = node->getImageInterface() != nullptr;
        scan.active = activeNode == node || activeNode == viewpoint;
        scan.shown = node->getVisibility();
        scans.push_back(scan);
        return false;
    });
    return scans;
}

int threeDrawClass_c::countScansInHeightBand(double low, double high)
{
    return static_cast<int>(getScansInHeightBand(low, high).size());
}

bool threeDrawClass_c::isNameFree(const std::string& name)
{
    if (name.empty())
        return false;
    bool taken = false;
    if (baseNode)
        baseNode->applyToTree(
            [&](RotVkNode* node) {
                if (!taken && node->findObjectByName(name.c_str()))
                    taken = true;
            },
            1);
    return !taken;
}

VisibleScanSlots threeDrawClass_c::collectVisibleScans()
{
    VisibleScanSlots scanSlots;
    auto addSlot = [&scanSlots](RotVkNode* node, ScanObject* scan) {
        scanSlots.images.push_back(scan);
        scanSlots.xyzims.push_back(dynamic_cast<XYZim*>(scan));
        scanSlots.scannerScans.push_back(dynamic_cast<ScannerScan*>(scan));
        scanSlots.nodes.push_back(node);
    };
    addSlot(nullptr, nullptr);
    if (!baseNode)
        return scanSlots;
    for (RotVkNode* viewpoint : baseNode->getViewpoints(ViewpointSet::All)) {
        addSlot(nullptr, nullptr);
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            RotVkNode* node = viewpoint->getChildNode(i);
            const bool shown = viewpoint->getVisibility() && node->getVisibility();
            addSlot(node, shown ? node->getImageInterface() : nullptr);
        }
    }
    return scanSlots;
}

void threeDrawClass_c::setCloudActive(CloudObject* cloud, bool active)
{
    if (!cloud)
        return;
    // A cloud is active once, however often it is shown: Push, Pull, Clip
    // and Retrieve show their cloud whether or not it was shown, and a fit
    // hides the first active cloud, so that a second entry of it would give
    // the next fit the same points again.
    if (active) {
        if (!selectedClouds.getNodeOf(cloud))
            selectedClouds.addTail(cloud);
    } else {
        selectedClouds.removeItem(cloud);
    }
}

// ---- model data ----

int threeDrawClass_c::getModelString(int key, std::string& out) const
{
    const auto found = strings.find(key);
    if (found == strings.end())
        return -1;
    out = found->second;
    return 1;
}

void threeDrawClass_c::setModelString(int key, const std::string& text)
{
    const auto found = strings.find(key);
    if (found == strings.end()) {
        // An empty text on an absent key adds nothing.
        if (!text.empty())
            strings[key] = text;
        return;
    }
    if (text.empty())
        strings.erase(found);
    else
        found->second = text;
}

double threeDrawClass_c::getStoredScalar(bool& isSet) const
{
    isSet = storedScalarSet != 0;
    return storedScalar;
}

std::string modelReportExtension()
{
    std::string folder;
    std::vector<std::string> extensions;
    if (gv && gv->getFileType("Model Report", folder, extensions) && !extensions.empty() && !extensions.front().empty())
        return extensions.front();
    return "ovr";
}

std::string modelReportPathOf(const threeDrawClass_c& view)
{
    const std::string& path = view.getModelFileName();
    if (path.empty())
        return path;
    const std::string extension = modelReportExtension();
    if (endsWithNoCase(path, "." + extension))
        return path;
    const std::string folderAndName = convertToBackslashes(path);
    const size_t nameStart = folderAndName.find_last_of('\\');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

void reportFitResultToView(threeDrawClass_c* view, const std::string& text)
{
    if (view)
        view->reportFitResult(text.c_str());
}

void reportFitToViewAt(void* viewSlot, int dataSize, int acceptCount, double percent, double residual)
{
    if (threeDrawClass_c* view = viewSlot ? *static_cast<threeDrawClass_c**>(viewSlot) : nullptr)
        view->showFitStatistics(dataSize, acceptCount, percent, residual);
}

// ---- standards ----

void threeDrawClass_c::setStandard(int kind, ThreeDEntity* table)
{
    if (kind < 0 || kind > 4)
        return;
    std::fill(std::begin(standards), std::end(standards), nullptr);
    standards[kind] = table;
}

ThreeDEntity* threeDrawClass_c::getStandard(int kind) const { return kind >= 0 && kind <= 4 ? standards[kind] : nullptr; }

ThreeDEntity* threeDrawClass_c::getFirstStandard() const
{
    for (ThreeDEntity* table : standards)
        if (table)
            return table;
    return nullptr;
}

bool threeDrawClass_c::isCurrentStandard(const ThreeDEntity* table) const
{
    return table && std::find(std::begin(standards), std::end(standards), table) != std::end(standards);
}

// An object that goes is neither a current group nor a pick any more.
void threeDrawClass_c::forgetStandard(const ThreeDEntity* table)
{
    for (ThreeDEntity*& slot : standards)
        if (slot == table)
            slot = nullptr;
    forgetPickedEntity(table);
}

bool threeDrawClass_c::checkStandardSet(const std::string& name)
{
    if (name != "No standard set")
        return true;
    getThreeDrawMessageFunction()("Please set Appropriate Standard and Retry", MessageError);
    showStandardsOptions();
    return false;
}

void threeDrawClass_c::showStandardsOptions()
{
    if (ThreeDrawHooks* hooks = threeDrawHooks()) {
        if (!popUp)
            f3();
        hooks->showOptions3DWindow(this);
        hooks->setOptions3DTab(this, 2);
    }
}
