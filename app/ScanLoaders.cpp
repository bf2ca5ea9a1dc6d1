// The two scan loaders of the File menu's scan dialog: scanner scans (QJC,
// QJS) open in a bubble viewer with a single-scan 3D view below it, XYZim and
// ASCII-grid scans in a 2D image window with the 3D view below it. Each
// builds a document entry that owns the scan and its windows.
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/RecoveryCopies.h"

#include "bubble/BubblePanoramaBuild.h"
#include "bubble/BubbleViewer.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/SurveyFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ScanStatus.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnitsPopUp.h"
#include "services/Messages.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/TwoDWindowHooks.h"
#include "view3d/OglClassP.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <functional>
#include <new>

namespace {

// The progress box of one load: started with the title and five steps when
// the command object has progress functions, and closed on every way out.
class LoadProgress {
public:
    explicit LoadProgress(const std::string& fileName)
    {
        if (orvFncStartProgress)
            started = orvFncStartProgress("Loading " + getFileName(fileName), 5, false) == 0;
    }
    ~LoadProgress()
    {
        if (orvFncKillProgress)
            orvFncKillProgress();
    }
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    int step() const { return orvFncProgressStep ? orvFncProgressStep() : 0; }
    void setStep(int step) const
    {
        if (orvFncUpdateProgress && step >= 0)
            orvFncUpdateProgress(static_cast<unsigned>(step), 0, false);
    }
    bool isStarted() const { return started; }

private:
    bool started = false;
};

// A scan's single-scan view opened with the scan's window goes 30 pixels
// below that window (below at most the visible height less 400 of a taller
// one), wherever the workspace opened it; a view alone keeps the place the
// workspace gave it.
void placeBelowScanWindow(threeDrawSingle_c* view, const BackingFrame* scanWindow)
{
    if (!scanWindow)
        return;
    WorkspaceAccess* workspace = getWorkspace();
    const int visibleHeight = workspace ? workspace->visibleHeight() : 0;
    int below = scanWindow->height() <= visibleHeight ? scanWindow->height() : visibleHeight - 400;
    if (below < 0)
        below = 0;
    view->placeFrame(scanWindow->x(), scanWindow->y() + below + 30);
}



// The text of a pixel picked in the bubble viewer goes to the 3D view's
// options.
void reportPickText(threeDrawClass_c* view, const std::string& text)
{
    if (view)
        reportFitResultToView(view, text);
}

qint64 lastWriteTime(const std::string& path)
{
    const QFileInfo info(QString::fromLocal8Bit(path.c_str()));
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

// The entry's single-scan view on the workspace, named after the file,
// showing the scan that attach binds to it. False when the view could not be
// made or has no GL (the caller then deletes the entry, and the view with it).
template <class Attach> bool openDocumentView(DocumentEntry* entry, const std::string& name, Attach attach)
{
    threeDrawSingle_c* view = new (std::nothrow) threeDrawSingle_c(getWorkspaceBackground(), "Q+J UK Ltd.", 0, 1);
    entry->view = view;
    if (!view || !viewGlReady(view))
        return false;
    view->setModelFileName(name.c_str());
    view->addSubsampleCombo();
    view->setTitle(nullptr);
    attach(view);
    view->setDocumentEntry(entry);
    return true;
}

// A recovery copy of the scan's own model, written when the program was
// stopped, is offered as the scan opens; taken, its objects are the model's
// again, with changes to save, and the copy goes once they are saved.
void offerScanModelRecoveryCopy(threeDrawSingle_c* view)
{
    ModelDocument& document = view->document();
    const std::string copy = recoveryCopyToOpen(document.recoveryOrigin(), 0);
    ImageNode* scanNode = copy.empty() ? nullptr : view->getOwnScanNode();
    RotVkNode* viewpoint = scanNode ? scanNode->getParentNode() : nullptr;
    if (!viewpoint || !view->getBaseNode())
        return;
    std::string error;
    if (!readScanModelObjects(copy, *view->getBaseNode(), *viewpoint, *scanNode, &error)) {
        showMessage("The recovery copy " + copy + " cannot be read:\n" + error, MessageError);
        return;
    }
    view->setModified(true);
    document.setReadFromRecoveryCopy(copy);
    view->redraw();
}

// A raw scan is presented under the name of its QJC working file.
std::string workingFileName(std::string name)
{
    if (endsWithNoCase(name, ".qjs"))
        name.replace(name.size() - 4, 4, ".qjc");
    return name;
}

} // namespace

// A new view's GL is made when its widget is first shown; the view is
// unusable when that fails. A view that is not on screen (the main window
// hidden) cannot tell yet and is taken as it is.
bool viewGlReady(threeDrawClass_c* view)
{
    OglClassP* widget = view->getWidget();
    if (!widget)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!view->getGlFlag() && widget->isVisible() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    return view->getGlFlag() || !widget->isVisible();
}

namespace {

// The bubble viewer of an opened scanner scan, once its panorama is built:
// the 3D view goes below it. A viewer that cannot be made has said why, and
// the scan closes, as an opening that fails.
void openScannerScanViewer(OrvFunctionality& commands, DocumentEntry* entry)
{
    ScannerScan* scan = entry->scannerScan.get();
    threeDrawSingle_c* view = entry->view;
    const std::string& name = entry->getFullFileName();
    BubbleViewer* viewer = openDocumentBubbleViewer(scan, name, entry, reportPickText, nullptr);
    if (!viewer) {
        // Not from inside the build's own announcement, which the entry owns.
        QMetaObject::invokeMethod(
            qApp,
            [&commands, entry] {
                for (ListNode<DocumentEntry>* node = commands.documents.head; node; node = node->next)
                    if (node->item == entry) {
                        delete entry;
                        return;
                    }
            },
            Qt::QueuedConnection);
        return;
    }
    entry->bubbleViewer = viewer;
    if (scan->getParamKind(15050) != 0)
        viewer->setRangeClipping(scan->getParamInt(15050, 0), scan->getParamInt(15051, 0));
    if (scan->getParamKind(15052) != 0)
        viewer->setIntensityClipping(scan->getParamInt(15052, 0), scan->getParamInt(15053, 0));
    viewer->setTitle(name + (scan->hasIntensity() ? " [intensity]" : " [range]"));
    entry->hasImageWindow = 1;
    if (view) {
        attachDocumentViewer(viewer, view->getOwnScanNode(), entry, reportPickText, view);
        placeBelowScanWindow(view, viewer->getFrame());
    }
    registerViewWithCursorStack(viewer);
}

} // namespace

DocumentEntry* OrvFunctionality::readInScannerScan(const char* fileName)
{
    std::string name = fileName ? fileName : "";
    auto* entry = new (std::nothrow) DocumentEntry;
    if (!entry) {
        reportOutOfMemory();
        return nullptr;
    }
    entry->entryType = 106;
    LoadProgress progress(name);

    ScannerScan* scan = entry->scannerScan.get();
    const int status = scan->openScan(name, {}, false, 24.0f);
    if (status != ScanFileReadOk && status != ScanOperationOk) {
        // The scan module has said why.
        delete entry;
        return nullptr;
    }
    if (gv)
        scan->setLimits(gv->defaultIntensityClippingLow, gv->defaultIntensityClippingHigh,
                        gv->defaultRangeClippingNear, gv->defaultRangeClippingFar, 0);
    name = workingFileName(name);
    entry->setFileName(name.c_str());
    const int n = progress.step() + 1;
    progress.setStep(n);

    const bool hasImage = scan->hasRange() || scan->hasIntensity();
    if (!useBubbleViews && hasImage) {
        // Scanner scans show in a 2D image window while bubble views are off.
        twoDrawClass_c* window = openScannerScanWindow(scan, name, entry);
        if (!window) {
            delete entry;
            return nullptr;
        }
        entry->twoDWindow = window;
        entry->hasImageWindow = 1;
    }
    progress.setStep(n);
    progress.setStep(n + 1);

    if (!openDocumentView(entry, name, [scan](threeDrawSingle_c* v) { v->attachScannerScan(scan); })) {
        delete entry;
        return nullptr;
    }
    threeDrawSingle_c* view = entry->view;
    logStream() << "QJC converted version: " << scan->convertedWith << std::endl;

    if (entry->twoDWindow) {
        linkTwoDWindowToView(entry->twoDWindow, view, view->getOwnScanNode());
        placeBelowScanWindow(view, entry->twoDWindow->getFrame());
    }
    progress.setStep(n + 2);

    entry->hasView = 1;
    entry->fileTime = lastWriteTime(name);
    view->setModified(false);
    offerScanModelRecoveryCopy(view);
    view->setTitle(nullptr);
    view->activateThreeDrawClass();
    documents.addTail(entry);

    if (useBubbleViews && hasImage) {
        // The scan's first frame comes first; its panorama is built in the
        // background after it, and the bubble viewer opens over it once it
        // is there.
        if (OglClassP* widget = view->getWidget())
            widget->repaint();
        entry->panorama = std::make_unique<BubblePanoramaBuild>(scan, changeExtension(name, ".int"));
        entry->panorama->setFinishedCallback([this, entry] { openScannerScanViewer(*this, entry); });
    }
    return entry;
}

DocumentEntry* OrvFunctionality::readInXYZim(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    auto* entry = new (std::nothrow) DocumentEntry;
    if (!entry) {
        reportOutOfMemory();
        return nullptr;
    }
    entry->setFileName(name.c_str());
    entry->entryType = 106;
    LoadProgress progress(name);

    XYZimScan& scan = entry->xyzimScan;
    int status;
    if (endsWithNoCase(name, ".xyzim"))
        status = scan.readXYZimFile(name);
    else
        status = scan.importAsciiGrid(name);
    // An XYZim file reads with status 0, an ASCII grid with its own
    // success status; anything else has been reported by the scan module.
    if (status != ScanReadOk && status != ScanAsciiReadOk) {
        delete entry;
        return nullptr;
    }
    int s = 0;
    if (progress.isStarted()) {
        s = progress.step();
        progress.setStep(s - 2);
    }

    if (scan.hasIntensity() || scan.hasRange()) {
        twoDrawClass_c* window = openXyzimScanWindow(&scan, name, entry);
        if (!window) {
            delete entry;
            return nullptr;
        }
        entry->twoDWindow = window;
        entry->hasImageWindow = 1;
    }
    if (progress.isStarted())
        progress.setStep(s - 1);

    if (scan.hasXYZ()) {
        if (!openDocumentView(entry, name, [&scan](threeDrawSingle_c* v) { v->attachScan(&scan); })) {
            delete entry;
            return nullptr;
        }
        threeDrawSingle_c* view = entry->view;
        // Draw at most about a million points.
        int step = 1;
        while (static_cast<long long>(scan.getWidth() / step) * (scan.getHeight() / step) > 1000000)
            ++step;
        view->setOglClassSubDraw(step);
        if (entry->twoDWindow)
            linkTwoDWindowToView(entry->twoDWindow, view, view->getOwnScanNode());
        placeBelowScanWindow(view, entry->twoDWindow ? entry->twoDWindow->getFrame() : nullptr);
        entry->hasView = 1;
    }

    entry->fileTime = lastWriteTime(name);
    if (entry->view) {
        entry->view->setModified(false);
        offerScanModelRecoveryCopy(entry->view);
        entry->view->setTitle(nullptr);
        entry->view->activateThreeDrawClass();
    }
    documents.addTail(entry);
    return entry;
}

// ---- point files: ASCII points, PTX and binary point records ----

namespace {

// Where a point reader's scan centres its view.
enum class PointCentring { None, Eye, EyeAndRotation };

using PointReader = std::function<int(XYZimScan& scan, const std::string& path)>;

// A document whose single-scan view has read its file: named after the
// file, its view where the workspace opened it, unmodified and active, and
// kept among the open documents.
DocumentEntry* keepSingleViewDocument(OrvFunctionality& commands, DocumentEntry* entry, const std::string& name)
{
    threeDrawSingle_c* view = entry->view;
    entry->setFileName(name.c_str());
    entry->entryType = 106;
    entry->hasView = 1;
    entry->fileTime = lastWriteTime(name);
    view->activateThreeDrawClass();
    view->setModified(false);
    view->setTitle(nullptr);
    commands.documents.addTail(entry);
    return entry;
}

// A point file read into a new entry's scan and shown in a single-scan view
// where the workspace opens it. A file that does not read opens
// nothing (the scan module has said why); one that reads without a single
// point is no point file either.
DocumentEntry* readPointFile(OrvFunctionality& commands, const char* fileName, const PointReader& read,
                             PointCentring centring)
{
    const std::string name = fileName ? fileName : "";
    auto* entry = new (std::nothrow) DocumentEntry;
    if (!entry) {
        reportOutOfMemory();
        return nullptr;
    }
    XYZimScan& scan = entry->xyzimScan;
    if (read(scan, name) != ScanAsciiReadOk) {
        delete entry;
        return nullptr;
    }
    if (static_cast<long long>(scan.getWidth()) * scan.getHeight() <= 0) {
        commands.messageFunction(formatMessage("Cannot open %s:\nit holds no points.", name.c_str()), MessageError);
        delete entry;
        return nullptr;
    }
    if (!openDocumentView(entry, name, [&scan](threeDrawSingle_c* v) { v->attachScan(&scan); })) {
        delete entry;
        return nullptr;
    }
    threeDrawSingle_c* view = entry->view;
    if (centring != PointCentring::None) {
        const Vector3d centre = scan.centroid();
        view->zoomToPoint(centre);
        if (centring == PointCentring::EyeAndRotation)
            view->setViewCentre(centre);
    }
    return keepSingleViewDocument(commands, entry, name);
}

} // namespace

DocumentEntry* OrvFunctionality::readInAsciiScan(const char* fileName)
{
    // The length unit of the file's numbers; a dialog not accepted leaves
    // the numbers as they are.
    float scale = 1.0f;
    if (lengthUnitsPromptBox(&scale, true) != 0)
        scale = 1.0f;
    return readPointFile(
        *this, fileName,
        [scale](XYZimScan& scan, const std::string& path) { return scan.importAsciiPoints(path, scale); },
        PointCentring::EyeAndRotation);
}

// A PTX file is the gridded ASCII form: its grid size, scanner lines,
// transform and one line per grid point.
DocumentEntry* OrvFunctionality::readInPtxScan(const char* fileName)
{
    return readPointFile(
        *this, fileName, [](XYZimScan& scan, const std::string& path) { return scan.importAsciiGrid(path); },
        PointCentring::None);
}

DocumentEntry* OrvFunctionality::readInKPoints(const char* fileName)
{
    return readPointFile(
        *this, fileName, [](XYZimScan& scan, const std::string& path) { return scan.importPointRecords(path); },
        PointCentring::Eye);
}

namespace {

// A file read into the own scan node of a new, empty single-scan view at the
// workspace's visible corner. When read answers false (it has told the user
// why) the view goes with its entry, so nothing empty is left open.
DocumentEntry* readIntoEmptyView(OrvFunctionality& commands, const std::string& name,
                                 const std::function<bool(threeDrawSingle_c& view)>& read)
{
    auto* entry = new (std::nothrow) DocumentEntry;
    if (!entry) {
        reportOutOfMemory();
        return nullptr;
    }
    if (!openDocumentView(entry, name, [](threeDrawSingle_c*) { })) {
        delete entry;
        return nullptr;
    }
    threeDrawSingle_c* view = entry->view;
    if (!read(*view)) {
        delete entry;
        return nullptr;
    }
    return keepSingleViewDocument(commands, entry, name);
}

} // namespace

DocumentEntry* OrvFunctionality::readInASCIIasPoints(const char* fileName)
{
    if (mainWindowDebug)
        logStream() << "OrvFunctionality::readInASCIIasPoints(const char* strng)" << std::endl;
    const std::string name = fileName ? fileName : "";
    return readIntoEmptyView(*this, name, [&](threeDrawSingle_c& view) {
        ImageNode* node = view.getOwnScanNode();
        const int read = node ? readSurveyFile(name, node) : -1;
        if (read != 1) {
            if (read == -1)
                messageFunction(formatMessage("Cannot open %s", name.c_str()), MessageError);
            return false;
        }
        node->setName(getFileName(convertToBackslashes(name)).c_str());
        return true;
    });
}

// ---- objects files ----

DocumentEntry* OrvFunctionality::readInObjects(const char* fileName)
{
    if (mainWindowDebug)
        logStream() << "OrvFunctionality::readInObjects(const char* strng)" << std::endl;
    const std::string name = fileName ? fileName : "";
    return readIntoEmptyView(*this, name, [&](threeDrawSingle_c& view) {
        std::vector<int> skipped;
        if (view.readObjectsFile(name, view.getOwnScanNode(), &skipped) != 1) {
            messageFunction(formatMessage("Cannot open the objects file %s.", name.c_str()), MessageError);
            return false;
        }
        if (!skipped.empty()) {
            std::string lines;
            for (int line : skipped)
                lines += (lines.empty() ? "" : ", ") + std::to_string(line + 1);
            messageFunction(formatMessage("Some lines of %s were skipped: a Pipe line needs seven finite numbers, "
                                          "the last a diameter greater than 0, and an Offset line three finite "
                                          "numbers (lines %s).",
                                          name.c_str(), lines.c_str()),
                            MessageError);
        }
        return true;
    });
}
