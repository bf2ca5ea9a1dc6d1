#include "view3d/ThreeDrawSingle.h"

#include "view3d/OglClassP.h"
#include "view3d/ViewSplitter.h"

#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/ScannerScanAscii.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/AsciiPoints.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"
#include "services/SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>

threeDrawSingle_c::threeDrawSingle_c(QWidget* workspace, const char*, int, int)
    : threeDrawClass_c(workspace)
{
    if (threeDrawDebug)
        logStream() << "++++ threeDrawSingle_c::threeDrawSingle_c" << std::endl;
    baseNode = new RotVkNode(this, nullptr, "baseNode");
    initBaseNode();
    singleView = true;

    auto* basket = new RotVkNode(this, baseNode, "CloudBasket");
    basket->setName("CloudBasket");
    basket->setVisibility(false);
    basket->setSkipTraversal(1);
    auto* viewpoint = new RotVkNode(this, baseNode, "RotVkNode");
    new ImageNode(this, viewpoint, "ImageNode");

    createModellingControl(0);

    splitter->show();
    frame->show();
    frame->setParent(static_cast<ParentFunctions*>(this));
    const int width = gv ? gv->defaultWindowSizeX : 400;
    const int height = gv ? gv->defaultWindowSizeY : 400;
    frame->setBorder(width + 8, (3 * height) / 4 + 28, false, -1, -1);
    activateThreeDrawClass();
}

threeDrawSingle_c::~threeDrawSingle_c()
{
    // The question about a modified model was asked when the user closed
    // the view (offerToSaveModifiedModel); at the program's end the exit
    // question has said that modified models are not saved.
    if (currentThreeDraw == this) {
        deactivateFrame();
        currentThreeDraw = nullptr;
    }
    makeCurrent();
    // The scan is the document's: the tree gives it back before it goes.
    if (ImageNode* node = getOwnScanNode())
        node->takeBackLentScan();
    // The panel's lists go before the objects whose items they hold.
    deleteModellingControl();
    if (baseNode) {
        baseNode->clearNode();
        delete baseNode;
        baseNode = nullptr;
    }
    activeNode = nullptr;
    loadedScans.clear();
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->showObjectInfoRows(std::string(), false);
    if (threeDrawDebug)
        logStream() << "---- threeDrawSingle_c::~threeDrawSingle_c" << std::endl;
}

void deleteSingleView(threeDrawSingle_c* view) { delete view; }

// ---- the scan ----

void threeDrawSingle_c::placeScanNode(const ScanImage& scan)
{
    ImageNode* node = getOwnScanNode();
    Vector3d orientation;
    Vector3d position;
    scan.getScannerOrientation(orientation);
    scan.getScannerPosition(position);
    double ex = 0, ey = 0, ez = 0;
    getOglClassGlobalEyePosn(ex, ey, ez);
    const Vector3d t = position - Vector3d(ex, ey, ez);
    node->setRT(orientation.x, orientation.y, orientation.z, t.x, t.y, t.z);
    node->rebuildMatrices();
    // The camera keeps its pose relative to the scan: the view looks out as
    // the scanner did.
    double rotation[16];
    double translation[16];
    getRotationMatrix(rotation);
    getTranslationMatrix(translation);
    Vector3d r;
    Vector3d p;
    decomposeTransform(rotation, translation, r, p);
    node->viewFromNode(r, p);
}

namespace {

// The node takes the scan's folder and file name; a scan opened by a bare
// file name has no folder, and the node then takes the name as given rather
// than none (the commands that tell scans by their extension need one).
std::string singleViewScanNodeName(const ScanImage& scan)
{
    const std::string name = scan.getFileName();
    return name.empty() ? scan.getFilePath() : name;
}

} // namespace

void threeDrawSingle_c::attachScan(XYZimScan* scan)
{
    ImageNode* node = getOwnScanNode();
    if (!scan || !node)
        return;
    addLoadedScan(scan);
    node->lendScan(scan);
    node->setName(singleViewScanNodeName(*scan).c_str());
    placeScanNode(*scan);
    resetColour();
    refreshPopUp();
}

void threeDrawSingle_c::attachScannerScan(ScannerScan* scan)
{
    ImageNode* node = getOwnScanNode();
    if (!scan || !node)
        return;
    node->lendScan(scan);
    node->setName(singleViewScanNodeName(*scan).c_str());
    placeScanNode(*scan);
    // As after any load: the points colour from the scan's own layers, and
    // an open options window starts from the position the scan opens at.
    resetColour();
    refreshPopUp();
}

ImageNode* threeDrawSingle_c::getOwnScanNode()
{
    RotVkNode* viewpoint = baseNode ? baseNode->getChildNode(1) : nullptr;
    return viewpoint ? dynamic_cast<ImageNode*>(viewpoint->getChildNode(0)) : nullptr;
}

RotVkNode* threeDrawSingle_c::getWorkingNode() { return getOwnScanNode(); }

ScanNodeWindow* threeDrawSingle_c::getOwnTwoDWindow() { return documentEntry ? documentEntry->getTwoDWindow() : nullptr; }

ScanNodeWindow* threeDrawSingle_c::getOwnBubbleWindow()
{
    return documentEntry ? documentEntry->getBubbleWindow() : nullptr;
}

std::string threeDrawSingle_c::getDocumentName() { return documentEntry ? documentEntry->getDocumentName() : ""; }

Vector3d threeDrawSingle_c::nodePointToModel(const Vector3d& point, RotVkNode* node)
{
    Vector3d out = point;
    if (baseNode && node)
        baseNode->transformPointToNode(out, node, point, -2);
    return out;
}

Vector3f threeDrawSingle_c::nodePointToModel(const Vector3f& point, RotVkNode* node)
{
    return Vector3f(nodePointToModel(Vector3d(point), node));
}

std::array<double, 16> threeDrawSingle_c::getReferenceMatrix()
{
    // Column by column, as glMultMatrixd multiplies them: m x n there is
    // n x m read row by row.
    std::array<double, 16> m {};
    viewMatrixProduct(m.data());
    RotVkNode* viewpoint = baseNode ? baseNode->getChildNode(1) : nullptr;
    for (RotVkNode* node : { baseNode, viewpoint })
        if (node)
            for (const double* factor : { node->getRotationMatrix(), node->getTranslationMatrix() }) {
                double product[16];
                matMul(4, 4, 4, factor, m.data(), product);
                std::copy(product, product + 16, m.begin());
            }
    return m;
}

// ---- windows of the scan ----

int threeDrawSingle_c::refreshScanWindows()
{
    ScanObject* scan = getOwnScan();
    if (ScanNodeWindow* window = getOwnTwoDWindow()) {
        if (auto* scanner = dynamic_cast<ScannerScan*>(scan))
            scanner->renderMaskOverview(-1);
        window->refreshImage();
    } else if (ScanNodeWindow* bubble = getOwnBubbleWindow()) {
        documentEntry->refreshBubbleMasks();
        bubble->repaintViews();
    }
    return 1;
}

namespace {

// Writes into a fresh file of its own beside the target (made exclusively,
// so nothing planted under a guessable name is followed and two exports to
// one target never share it), which takes the target's place only when it is
// complete: a failed export never leaves a cut-off file where a good one
// was. False (after saying so) when it cannot be written.
template <typename Writer> bool writeReplacing(const std::string& fileName, Writer write)
{
    QSaveFile file(QString::fromStdString(fileName));
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        DeviceOStream stream(file);
        write(stream);
        stream.flush();
        written = stream.good();
    }
    // Put in place, or the user is told why: a protected file, a folder that
    // is not there or takes no file, a full disk, or the system's account.
    const std::string reason = commitSaveFileOrReason(file, written, fileName);
    if (!reason.empty())
        threeDrawClass_c::getThreeDrawMessageFunction()(reason.c_str(), MessageError);
    return reason.empty();
}

} // namespace

int threeDrawSingle_c::exportScansPtx(const std::string& fileName, int flag)
{
    const QFileInfo info(QString::fromStdString(fileName));
    if (info.exists()) {
        if (getThreeDrawMessageFunction()(
                "A file with this name already exists.\nDo you wish to overwrite it?", MessageWarningYesNo)
            == 0)
            return 0;
        if (!info.isWritable()) {
            getThreeDrawMessageFunction()("This file is protected", MessageError);
            return 0;
        }
    }
    if (!writeReplacing(fileName, [&](std::ostream& stream) {
            if (auto* scan = dynamic_cast<ScannerScan*>(getOwnScan())) {
                double identity[16];
                matIdentity(4, 4, identity);
                scan->exportPTX(stream, identity, 1, flag);
            }
        }))
        return 0;
    return 1;
}

int threeDrawSingle_c::scansToExport(bool ptx, int* activeClouds)
{
    int clouds = 0;
    int scans = 0;
    ScanImage* own = getOwnScan();
    if (auto* image = dynamic_cast<XYZimScan*>(own); image && !ptx) {
        scans = 1;
        clouds = image->countActiveCloudMasks();
    } else if (auto* scan = dynamic_cast<ScannerScan*>(own)) {
        scans = 1;
        clouds = scan->countActiveClouds();
    }
    if (activeClouds)
        *activeClouds = clouds;
    return scans;
}

int threeDrawSingle_c::exportActiveCloudsAscii(const std::string& fileName)
{
    // The 2D window and the bubble window of the document show the view's
    // own scan, so the scan is written whichever window the user works in.
    // The user is told whether the clouds or the whole scan are written.
    ScanImage* own = getOwnScan();
    if (auto* image = dynamic_cast<XYZimScan*>(own)) {
        const bool cloudsOnly = image->countActiveCloudMasks() > 0;
        if (!confirmAsciiExportContent(image->countActiveCloudMasks()))
            return 0;
        writeReplacing(
            fileName, [&](std::ostream& stream) { image->writeAsciiPoints(stream, nullptr, cloudsOnly, true, 1); });
    } else if (auto* scan = dynamic_cast<ScannerScan*>(own)) {
        const bool cloudsOnly = scan->countActiveClouds() > 0;
        if (!confirmAsciiExportContent(scan->countActiveClouds()))
            return 0;
        writeReplacing(
            fileName, [&](std::ostream& stream) { writeScannerScanAscii(*scan, stream, nullptr, cloudsOnly, true); });
    } else {
        getThreeDrawMessageFunction()(noScanToExportText, MessageError);
    }
    return 0;
}

int threeDrawSingle_c::exportScanImage(const std::string& fileName)
{
    // The scan writer and the image writer ask before replacing a file.
    ScanImage* own = getOwnScan();
    if (auto* scan = dynamic_cast<ScannerScan*>(own); scan && getOwnBubbleWindow())
        scan->saveScan(fileName, 0, 0);
    else if (auto* image = dynamic_cast<XYZimScan*>(own); image && getOwnTwoDWindow())
        image->writeXYZimFile(fileName);
    return 0;
}

// ---- closing ----

void threeDrawSingle_c::dismiss() { requestClose(); }

void threeDrawSingle_c::quit()
{
    activateThreeDrawClass();
    requestClose();
}

void threeDrawSingle_c::closeNow()
{
    if (documentEntry) {
        // The document deletes this view.
        documentEntry->destroyDocument();
        return;
    }
    delete this;
}
