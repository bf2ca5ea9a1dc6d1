// Finding a scan node's file along the search path, loading it as a scan
// object, showing it in a 2D or bubble window, writing the node's pose into
// it and unloading it.
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDocument.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/report/ModelDatabaseHooks.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "platform/Paths.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/MessageList.h"
#include "services/Messages.h"
#include "services/NamedFile.h"
#include "services/NotAvailable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {
// Scanner scans have no blind zone worth cutting at load.
constexpr float loadBlindAngle = 24.0f;
// An "xyz" scan is drawn with at most this many points.
constexpr long long xyzPointBudget = 1000000;

const char* const noScanLoadedText = "No Scan has been loaded for this node.\nPlease select \"Load Scan\" first.";

// Both callers fold names only to compare them; the folded text is never stored. The cast through
// unsigned char matters because std::tolower is undefined for the negative values that bytes above
// 127 take as plain char.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The extension of a node name: the part of its file name after the last ".".
std::string nodeExtension(const std::string& name) { return getExtension(convertToBackslashes(name)); }

// The extension from the options is used when it is set, and "XYZim" when there are no options or
// the entry is empty. The loaders therefore never compare a node's extension with an empty string.
std::string xyzimFileExtension()
{
    return (gv && !gv->xyzimExtension.empty()) ? gv->xyzimExtension : std::string("XYZim");
}

// The status line names a scan that could not be loaded and why.
void showLoadFailure(const std::string& nodeName, int status)
{
    std::string text = "Scan " + nodeName + " was not loaded";
    const char* why = scanStatusText(status);
    // The status text is itself a format string and receives the file name as its argument. A
    // status without a text leaves the message at "was not loaded".
    if (why && *why)
        text += std::string(": ") + formatMessage(why, getFileName(nodeName).c_str());
    showStatusMessage(text.c_str());
}
} // namespace

// ---- finding the file ----

std::string findFileAlongSearchPath(const std::string& fileName)
{
    // With an empty model folder only the search path of the options is left, so this form returns
    // an empty string at once when the options are not there.
    return findFileAlongSearchPath(fileName, std::string(), nullptr);
}

// Returns an empty string when nothing is found. The optional elsewhere flag is cleared before the
// first return, so a caller may read it after a failed search too. The search may put a question
// to the user unless missing files are being ignored.
std::string findFileAlongSearchPath(const std::string& fileName, const std::string& modelFolder, bool* elsewhere)
{
    if (elsewhere)
        *elsewhere = false;
    // Without the options there is no search path, but the model's own
    // folder still holds its files.
    if (!gv && modelFolder.empty())
        return std::string();
    std::vector<std::string> active;
    if (gv) {
        std::vector<bool> enabled;
        const std::vector<std::string> entries = gv->getSearchPath(enabled);
        collectActiveSearchPaths(entries, enabled, active);
    }
    // Nobody is asked about a missing file while "Ignore All" is in force.
    return findDocumentFile(modelFolder, active, convertToBackslashes(fileName), !isIgnoreAllMissingFiles(), elsewhere);
}

// Gives the path of a scan file, or an empty string. The answer is remembered only for the node's
// own name. A search for another name, such as the file name a loaded scan reports, leaves
// locatedScanFile and scanFoundElsewhere alone. Because locatedFor holds the name that was
// searched for, renaming the node makes the remembered path invalid without any further step.
std::string ImageNode::resolveScanFile(const std::string& nodeName)
{
    const bool ownName = nodeName == getNameString();
    // The file found before stays the scan's file while it is there, even
    // when the model has since been written to another folder.
    if (ownName && locatedFor == nodeName && !locatedScanFile.empty()
        && QFileInfo::exists(QString::fromStdString(locatedScanFile)))
        return locatedScanFile;
    // The folder the name was recorded in goes before the folder of the model, since a relative
    // name was meant from there. Without a folder or a world node the search path alone has to
    // answer.
    const RotVkNode* world = getWorldView();
    bool elsewhere = false;
    const std::string folder = !nameFolder.empty() ? nameFolder : world ? world->getModelFolder() : std::string();
    std::string found = findFileAlongSearchPath(nodeName, folder, &elsewhere);
    // Only a regular file is a scan to read: a FIFO would hold the program
    // in its open, a device give bytes without end. The node then misses
    // its scan.
    std::string whyNot;
    if (!found.empty() && !isRegularFileWithin(found, -1, "a scan", &whyNot)) {
        writeTrace("ImageNode::resolveScanFile", "the scan " + found + " is not read: the file " + whyNot);
        found.clear();
    }
    // A failed search is stored as well, as an empty path. The test at the top takes only a path
    // that is not empty and still exists, so the next call searches again and a file that has come
    // back is found.
    if (ownName) {
        locatedFor = nodeName;
        locatedScanFile = found;
        scanFoundElsewhere = elsewhere;
    }
    return found;
}

// Gives the name to record for the scan in a model kept in the world node's folder. It is built
// from the file actually in use, so a name recorded from another folder is turned into one that
// fits this folder. A name without a dot names no file and is returned unchanged.
std::string ImageNode::recordedScanName()
{
    const std::string name = getNameString();
    const RotVkNode* world = getWorldView();
    const std::string folder = world ? world->getModelFolder() : std::string();
    if (folder.empty() || name.find('.') == std::string::npos)
        return name;
    // The path of the loaded scan goes first, and only when there is none is the file searched
    // for. Asking for the name may therefore start a search, with its question to the user.
    std::string path = imageInterface ? imageInterface->getFilePath() : std::string();
    if (path.empty())
        path = resolveScanFile(name);
    // Not found (a drive not mounted): a relative name goes on naming the
    // place it named from the folder it was recorded in.
    if (path.empty())
        return rebaseRecordedName(nameFolder, folder, name);
    const std::string recorded = documentFileName(folder, path);
    // A relative name that the search path answered finds its file the same
    // way from any folder: it stays as it was recorded.
    if (isAbsoluteFileName(recorded) && !isAbsoluteFileName(name) && scanFoundElsewhere)
        return name;
    return recorded;
}

// Gives the scan's name for the model database. A file that was found is stored by its absolute
// path, split into folder and relative name where the node's name allows it. A relative name that
// was not found is stored with the folder it is meant from.
std::string ImageNode::databaseScanName()
{
    const std::string name = getNameString();
    if (name.find('.') == std::string::npos)
        return name;
    std::string path = imageInterface ? imageInterface->getFilePath() : std::string();
    if (path.empty())
        path = resolveScanFile(name);
    // Starting from the node's own name means that an absolute name whose file is not found is
    // stored unchanged.
    std::string stored = name;
    if (!path.empty()) {
        const std::string file
            = QDir::cleanPath(QFileInfo(QString::fromStdString(orv::platform::toForwardSlashes(path))).absoluteFilePath())
                  .toStdString();
        stored = file;
        // The node's relative name stays its name where the file found ends
        // in it (in whatever letter case the file system spells it).
        std::string relative = orv::platform::toForwardSlashes(name);
        // cleanPath has already taken "./" out of the file's path, so the comparison of endings
        // below would fail for "./a.qjc" if the prefix stayed. The loop also handles a repeated
        // prefix such as "././a.qjc".
        while (relative.compare(0, 2, "./") == 0)
            relative.erase(0, 2);
        // Finds where the relative name would begin in the path. For "/data/job/scans/a.qjc" (21
        // characters) and "scans/a.qjc" (11) start is 10, the character before it is "/", and the
        // split gives "/data/job" and "scans/a.qjc". The slash test keeps "a.qjc" from matching
        // the end of "/data/ba.qjc". A path no longer than the name gives 0, which also keeps
        // start - 1 from running below zero.
        const std::size_t start = file.size() > relative.size() ? file.size() - relative.size() : 0;
        if (!isAbsoluteFileName(name) && start > 0 && file[start - 1] == '/'
            && lowerCase(file.substr(start)) == lowerCase(relative))
            stored = modelDbScanPath(file.substr(0, start - 1), file.substr(start));
    } else if (!isAbsoluteFileName(name)) {
        // No file was found, so the folder is chosen in the same order as in resolveScanFile: the
        // one the name was recorded in, then the model's.
        const RotVkNode* world = getWorldView();
        stored = modelDbScanPath(!nameFolder.empty() ? nameFolder : world ? world->getModelFolder() : std::string(),
            name);
    }
    // The column holds 255 characters.
    if (QString::fromStdString(stored).size() > 255)
        return name;
    return stored;
}

// A name that is empty or has no dot names no file that could be missing, so it counts as present.
// For other names this is a real search: it may ask the user, and for the node's own name it
// renews the remembered path.
bool ImageNode::fileExistsInPath(std::string fileName)
{
    if (fileName.empty() || fileName.find('.') == std::string::npos)
        return true;
    if (resolveScanFile(fileName).empty()) {
        writeTrace("ImageNode::fileExistsInPath", "could not build filename of Scan ! ");
        return false;
    }
    return true;
}

// Copies the clipping defaults of the options into the loaded scan. loadImage also calls it for a
// scan that is already there, so that changed defaults reach it without a new load. Without a scan
// or options nothing happens.
void ImageNode::applyLimitSettings()
{
    if (!imageInterface || !gv)
        return;
    imageInterface->setLimits(gv->defaultIntensityClippingLow, gv->defaultIntensityClippingHigh,
        gv->defaultRangeClippingNear, gv->defaultRangeClippingFar, gv->isMaskOnViewWhenCreated(ClipMask) ? 1 : 0);
}

// The step counter is kept in the node because loadImage starts the progress display while
// loadScan moves it on. Both have to be given the same quiet flag, or a display that was never
// started would be moved.
void ImageNode::stepProgress(bool quiet)
{
    if (quiet || !rotVkUpdateProgress)
        return;
    rotVkUpdateProgress(++progressStep, 0, 0);
}

// ---- loading ----

void ImageNode::loadImage(bool quiet, std::list<LoadBox> columnRanges)
{
    if (rotVkNodeDebug)
        writeTrace("ImageNode::loadImage", getNameString());
    // A lent scan is its owner's to load.
    if (scanLent)
        return;
    // For a scan already loaded, a call without column ranges ends after renewing the limits. With
    // ranges it goes on, and loadScan unloads the scan and opens the file again for those columns;
    // adding columns to a scan that stays loaded is the work of loadImage2.
    if (imageInterface) {
        applyLimitSettings();
        if (columnRanges.empty())
            return;
    }
    // Lifts an "Ignore All" given earlier. findFileAlongSearchPath would otherwise stay silent
    // about a missing file in this load as well.
    setIgnoreAllMissingFiles(false);
    const std::string nodeName = getNameString();
    if (!quiet) {
        progressStep = 0;
        // A return value of 0 means that the display was opened. progressOpen keeps that answer,
        // so that at the end only a display opened here is closed.
        progressOpen = rotVkStartProgress && rotVkStartProgress("Loading " + nodeName, 2, 0) == 0;
        if (progressOpen)
            progressTotal = 2;
        progressStep = 1;
        if (rotVkUpdateProgress)
            rotVkUpdateProgress(1, 0, 0);
    }
    loadScan(nodeName.c_str(), columnRanges, quiet);
    // Targets just read from the file hold nothing unsaved. If the flag stayed set from before,
    // unloadImage would offer to save changes that no longer exist.
    targetsChanged = false;
    // The targets of the scan show their lights at once, judged where the
    // model places the scan; its viewpoint's with them.
    if (imageInterface) {
        if (RotVkNode* viewpoint = getParentNode(); viewpoint && viewpoint->getLevel() == 1)
            viewpoint->updateTrafficLight();
        else
            computeNodeLights();
    }
    resetMissingFileSearch();
    if (SceneViewHooks* hooks = sceneViewHooks(view))
        hooks->resetColour();
    redrawView();
    if (!quiet) {
        if (progressOpen && rotVkKillProgress)
            rotVkKillProgress();
        progressOpen = false;
        progressTotal = progressStep = 0;
    }
}

// Replaces the node's scan by the file its name stands for: the old scan is unloaded, the file
// found, the node renamed if the file has another name, and the reader picked by extension.
// acceptOpenedScan then decides whether the result is kept. The overload without the quiet flag
// can add columns to a loaded scan instead.
void ImageNode::loadScan(const char* nodeNameText, std::list<LoadBox> columnRanges, bool quiet)
{
    const std::string nodeName = nodeNameText ? nodeNameText : "";
    if (rotVkNodeDebug)
        writeTrace("ImageNode::loadScan", "imageNodeName = ||" + nodeName + "||");
    SceneViewHooks* hooks = sceneViewHooks(view);

    // Everything from here on ends with the icon and the annotations.
    auto finish = [&] {
        setBitMap();
        if (!quiet && hooks && !hooks->isSingleScanView() && getDocument() && !getDocument()->saveAnnotations())
            showStatusMessage("The annotations of this model were not saved.");
    };
    if (nodeName.empty()) {
        finish();
        return;
    }
    // This comes before the file is searched for, so a search that fails leaves the node without
    // its former scan. unloadImage also offers to save changed targets and takes the node off the
    // loaded count.
    if (imageInterface)
        unloadImage();
    if (!loadScanReady) {
        finish();
        return;
    }
    // From here until the end, another call for this node turns back at the test above. Each
    // return below has to set the flag again first, or the node would refuse all later loads.
    loadScanReady = false;

    const std::string extension = nodeExtension(nodeName);
    if (extension.empty()) {
        loadScanReady = true;
        return;
    }
    const std::string found = resolveScanFile(nodeName);
    if (found.empty()) {
        writeTrace("ImageNode::loadScan", "could not build filename of Scan ! ");
        loadScanReady = true;
        return;
    }

    // A file found under another name: the same name in other letters is
    // taken as it is; anything else is the user's choice.
    const std::string foundName = convertToBackslashes(found);
    // The found path normally contains the node's name, as "D:\job\a.qjc" contains "a.qjc", and
    // then nothing needs renaming. nodeName keeps the old name throughout this block, even after
    // renameNode.
    if (foundName.find(nodeName) == std::string::npos) {
        const std::string newName = convertToBackslashes(getFolderName(found));
        // Only the letter case differs, as when "A.qjc" is found as "a.qjc". The node takes the
        // spelling of the file without a question.
        if (lowerCase(foundName).find(lowerCase(nodeName)) != std::string::npos) {
            renameNode(newName.c_str());
        } else {
            const char* question = formatMessage(
                "%s was not found.  Found %s instead.\nDo you wish to use this and update the model file?",
                orv::platform::shownPath(nodeName).c_str(), orv::platform::shownPath(found).c_str());
            // When there is no message box to ask with, the answer counts as a refusal. This test
            // is also why rotVkMsg can be called further down without checking it again.
            if (!rotVkMsg || rotVkMsg(question, MessageQuestion) != 1) {
                writeTrace("ImageNode::loadScan", "user rejected use of stub-less filename");
                loadScanReady = true;
                return;
            }
            // The node has to be renamed before the annotations and the other nodes are updated,
            // because those calls take the old name from nodeName and the new one from
            // getNameString().
            renameNode(newName.c_str());
            if (GlobalOptionsUi* ui = globalOptionsUi())
                ui->promptBox(gv);
            globalVariablesAddSearchPath(newName, found);
            if (ModelDocument* model = getDocument())
                model->renameAnnotationScans(nodeName, getNameString());
            // The answer decides only about the other nodes of the model. After a "no" this node
            // keeps its new name and its scan is still loaded.
            if (rotVkMsg("Do you wish to update the model for other similar changes?", MessageQuestion) == 1) {
                if (RotVkNode* world = getWorldView())
                    world->renameScanFiles(nodeName, getNameString());
            } else {
                writeTrace("ImageNode::loadScan", "user rejected use of stub-less filename");
            }
        }
    }

    // An extension that matches no branch creates no scan object and leaves this value standing.
    // In each branch the node takes the new object before the file is read, so that
    // acceptOpenedScan can delete it through the node when the read fails.
    int status = ScanUnoccupied;
    if (extension == "asc") {
        auto* scan = new XYZimScan();
        imageInterface = scan;
        status = scan->importAsciiPoints(found, 1.0);
    } else if (extension == "points") {
        auto* scan = new XYZimScan();
        imageInterface = scan;
        status = scan->importPointRecords(found);
    } else if (extension == xyzimFileExtension()) {
        // An XYZim file is read as one; the scanner-file opener of an XYZim
        // scan object reads nothing.
        auto* scan = new XYZimScan();
        imageInterface = scan;
        status = scan->readXYZimFile(found);
    } else if (extension == "xyz") {
        auto* scan = new XYZimScan();
        imageInterface = scan;
        // The qualified name calls the reader of the base class XYZim directly, whatever XYZimScan
        // declares under the same name.
        status = scan->XYZim::readSimpleScanFile(found, quiet);
        scanFilePath = found;
        // The sizes are widened before they are multiplied: 50000 by 50000 is 2.5 billion, which
        // does not fit in a 32-bit int.
        const long long w = scan->getWidth();
        const long long h = scan->getHeight();
        // n is the step at which points are drawn in both directions, raised until the budget is
        // kept. For 4000 by 3000 points, n = 2 leaves 3,000,000, n = 3 leaves 1333 * 1000 =
        // 1,333,000 and n = 4 leaves 750,000, so the loop stops at 4. A scan within the budget
        // keeps 1, which draws every point.
        int n = 1;
        if (w * h > xyzPointBudget)
            while ((h / n) * (w / n) > xyzPointBudget)
                ++n;
        if (hooks)
            hooks->setOglClassSubDraw(n);
    } else if (extension == "qjc" || extension == "qjs") {
        auto* scan = new ScannerScan();
        imageInterface = scan;
        status = columnRanges.empty() ? scan->openScanWithoutBoxes(found, quiet, loadBlindAngle)
                                      : scan->openScan(found, columnRanges, quiet, loadBlindAngle);
        scanFilePath = found;
        // Out of memory or a damaged file: the file is there, so the node is
        // not marked as missing its scan.
        if (status == ScanOutOfMemory || status == ScanFileDamaged) {
            deleteScan();
            showLoadFailure(nodeName, status);
            loadScanReady = true;
            return;
        }
        // A quiet load does not put the defaults of the options over the limits the scan has after
        // opening.
        if (!quiet)
            applyLimitSettings();
    }

    stepProgress(quiet);
    // The scan may be deleted in this call, so nothing after it may use a pointer obtained while
    // opening. The icon is set in finish, afterwards, and so shows the final outcome.
    acceptOpenedScan(nodeName, status, !quiet);
    stepProgress(quiet);
    loadScanReady = true;
    finish();
}

// Brings the tree item, the browser and the missing-scan mark into line with the result of a load.
// A failed load stops after these; only a successful one goes on to the check of the model's scan
// files and to the count.
void ImageNode::showLoadedState(bool loaded, bool checkFiles)
{
    ModelWindowHooks* windows = modelWindowHooks();
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (windows)
        windows->setItemLoaded(theTreeObject, loaded);
    if (hooks)
        hooks->refreshBrowser();
    markMissingScan(!loaded);
    if (!loaded)
        return;
    if (checkFiles)
        if (RotVkNode* world = getWorldView())
            world->checkScanFiles();
    // The counterpart is leaveLoadedCount in unloadImage. acceptOpenedScan does not come here for
    // a quiet load, which therefore stays out of the count.
    enterLoadedCount();
}

namespace {

// The masks of the clouds anywhere in node's subtree that were saved for the
// scan node nodeName and have no scan yet, attached to scan (without
// images: the scan makes them once all are attached).
void attachSavedCloudsToScan(RotVkNode* node, const std::string& nodeName, ScannerScan* scan)
{
    // Ends the walk when the scan's node has no world node to start from.
    if (!node)
        return;
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        RotVkNode::traverseObjectTreeSum(n->item, [&](ThreeDEntity* e) {
            auto* cloud = dynamic_cast<CloudObject*>(e);
            return cloud ? cloud->attachToLoadedScan(nodeName, scan, false) : 0;
        });
    for (int i = 0; i < node->getNumChildren(); ++i)
        attachSavedCloudsToScan(node->getChildNode(i), nodeName, scan);
}

} // namespace

// Decides whether a freshly opened scan is kept. An XYZim scan is judged by whether it holds data,
// a scanner scan by the status of its open alone. A scan that fails is deleted, so afterwards the
// node has either a usable scan or none. With showLoaded false the views and the tree are not
// told.
void ImageNode::acceptOpenedScan(const std::string& nodeName, int status, bool showLoaded)
{
    if (XYZimScan* scan = xyzimScan()) {
        if (!scan->isLoaded()) {
            deleteScan();
            showLoadFailure(nodeName, status);
        } else if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && showLoaded) {
            hooks->addLoadedScan(scan);
        }
    } else if (scannerScan()) {
        // Two different values report success, so a test for only one of them would throw away
        // scans that were read properly.
        const bool opened = status == ScanOperationOk || status == ScanFileReadOk;
        if (opened) {
            rebuildTargetMap();
            // Clouds saved for this node, under the name it was read with
            // or the one it took for the file found.
            for (const std::string& name : { nodeName, getNameString() })
                attachSavedCloudsToScan(getWorldView(), name, scannerScan());
            // Their images, once all are attached: one a grid over all of them.
            if (const int without = scannerScan()->makeCloudImages())
                writeTrace("ImageNode::acceptOpenedScan",
                    std::to_string(without) + " masks of clouds have no image of " + nodeName + " to be drawn from");
        } else {
            // What a failed read left is no scan: nothing may be shown from
            // it or written back into the file.
            deleteScan();
            showLoadFailure(nodeName, status);
        }
        // A scanner scan that was refused gets its node marked as missing here. The quiet-flag
        // overload of loadScan returns before this point for a damaged file or a lack of memory,
        // and so avoids the mark.
        if (showLoaded && theTreeObject)
            showLoadedState(opened, true);
    }
}

// The load behind loadImage2. It takes only "asc", "qjc" and XYZim files, never renames the node,
// and is the one path that reads further columns into a scanner scan that is already open.
void ImageNode::loadScan(const char* nodeNameText, std::list<LoadBox> columnRanges)
{
    const std::string nodeName = nodeNameText ? nodeNameText : "";
    if (rotVkNodeDebug)
        writeTrace("ImageNode::loadScan", "imageNodeName = ||" + nodeName + "||");
    if (nodeName.empty() || !loadScanReady) {
        setBitMap();
        return;
    }
    loadScanReady = false;
    const size_t dot = nodeName.rfind('.');
    if (dot == std::string::npos) {
        loadScanReady = true;
        return;
    }
    const std::string extension = nodeName.substr(dot + 1);
    const std::string found = resolveScanFile(nodeName);
    if (found.empty()) {
        writeTrace("ImageNode::loadScan", "could not build filename of Scan ! ");
        loadScanReady = true;
        return;
    }
    // The extension is compared exactly as it is written in the name, so "a.QJC" is turned away
    // here just as "xyz" and "points" files are. The scan the node already has is left untouched.
    if (extension != "asc" && extension != xyzimFileExtension() && extension != "qjc") {
        loadScanReady = true;
        setBitMap();
        return;
    }

    int status = ScanUnoccupied;
    ScannerScan* loaded = scannerScan();
    if (extension == "qjc" && loaded) {
        // More columns of the scan already loaded: the box loader reads only
        // the columns it does not hold yet, and the windows keep their scan.
        const bool progress = scanFileProgressEnabled;
        // The open is called as not quiet, so its progress display is held back through this
        // global flag. The former value is put back rather than true, which keeps a setting made
        // by a caller.
        scanFileProgressEnabled = false;
        status = loaded->openScan(found, columnRanges, false, loadBlindAngle);
        scanFileProgressEnabled = progress;
    } else {
        // Any other scan is replaced, never leaked or left in a window.
        deleteScan();
        if (extension == "qjc") {
            auto* scan = new ScannerScan();
            imageInterface = scan;
            const bool progress = scanFileProgressEnabled;
            scanFileProgressEnabled = false;
            status = scan->openScan(found, columnRanges, false, loadBlindAngle);
            scanFileProgressEnabled = progress;
        } else {
            auto* scan = new XYZimScan();
            imageInterface = scan;
            status = extension == "asc" ? scan->importAsciiPoints(found, 1.0) : scan->readXYZimFile(found);
        }
    }
    // The limits go in before acceptOpenedScan, so that the scan already has them when the views
    // and the tree are told about it.
    if (scannerScan())
        applyLimitSettings();

    acceptOpenedScan(nodeName, status, true);
    loadScanReady = true;
    setBitMap();
}

// Queues column ranges for loadImage2; ranges queued before are kept. The end column is not part
// of a range, as the whole scan is 0 to columnCount. With 1000 columns, a selection from 900
// across the seam to 100 becomes 0 to 100 and 900 to 1000. wholeScan goes before wraps.
void ImageNode::addPendingColumns(int firstColumn, int endColumn, bool wholeScan, bool wraps, int columnCount)
{
    auto range = [](int first, int end) {
        LoadBox box;
        box.firstColumn = first;
        box.endColumn = end;
        return box;
    };
    if (wholeScan) {
        pendingColumnRanges.push_back(range(0, columnCount));
    } else if (wraps) {
        pendingColumnRanges.push_back(range(0, endColumn));
        pendingColumnRanges.push_back(range(firstColumn, columnCount));
    } else {
        pendingColumnRanges.push_back(range(firstColumn, endColumn));
    }
}

void ImageNode::loadImage2()
{
    // With nothing queued there is no work. An empty list must not reach the loader, where it
    // would no longer say which columns are wanted.
    if (pendingColumnRanges.empty() || scanLent)
        return;
    if (rotVkNodeDebug)
        writeTrace("ImageNode::loadImage2", getNameString());
    setIgnoreAllMissingFiles(false);
    const std::string nodeName = getNameString();
    loadScan(nodeName.c_str(), pendingColumnRanges);
    resetMissingFileSearch();
    if (SceneViewHooks* hooks = sceneViewHooks(view))
        hooks->resetColour();
    // The queue is emptied whatever the load gave, so ranges that failed are not tried again with
    // the next request. loadScan had its own copy of the list.
    pendingColumnRanges.clear();
}

void ImageNode::unloadImage()
{
    // A lent scan stays as long as its owner keeps it.
    if (scanLent)
        return;
    ModelWindowHooks* windows = modelWindowHooks();
    // The offer has to come before deleteScan, because the changed targets go with the scan.
    if (targetsChanged && theTreeObject && windows && windows->getItemType(theTreeObject) == 102)
        offerToSaveTargets("Targets in this scan have changed. Do you want to save the changes before unloading?");
    deleteScan();
    if (theTreeObject) {
        if (windows)
            windows->setItemLoaded(theTreeObject, false);
        if (SceneViewHooks* hooks = sceneViewHooks(view))
            hooks->refreshBrowser();
    }
    // Only a load the viewpoint counted is taken off its count, so that
    // quiet and temporary loads never make it drift.
    leaveLoadedCount();
    setBitMap();
    redrawView();
}

// ---- showing ----

void ImageNode::displayImage()
{
    if (!imageInterface) {
        loadImage(false, {});
        if (scanFilePath.empty())
            return;
    }
    WorkspaceGeometry space;
    ScanWindowHooks* windows = scanWindowHooks();
    if (windows)
        windows->getWorkspaceGeometry(space);
    if (rotVkNodeDebug)
        writeTrace("ImageNode::displayImageX", getNameString());
    if (!imageInterface) {
        if (rotVkMsg)
            rotVkMsg(noScanLoadedText, MessageInformation);
        return;
    }
    if (imageTypeShownInBubble && imageInterface->getScanType() == 1) {
        displayBubble(true);
        return;
    }
    if (rotVkNodeDebug)
        writeTrace("ImageNode::displayImageY", getNameString());
    // A node has at most one 2D window of its own: a second request brings the existing one
    // forward instead of opening another.
    if (twoDImage) {
        twoDImage->activate();
        return;
    }
    imageInterface->syncMasks();
    if (scannerScan())
        imageInterface->setIniDirectory(std::string());
    SceneViewHooks* hooks = sceneViewHooks(view);
    TwoDWindowRequest request;
    request.node = this;
    request.scan = imageInterface;
    request.view = view;
    request.windowName = "Q+J UK Ltd.";
    request.title = getNameString();
    request.x = space.contentsX;
    request.y = space.contentsY;
    request.borderColour = hooks ? hooks->getBorderColour() : 0;
    // The pointer stays null when no window could be opened, so the next request tries again
    // instead of activating a window that does not exist.
    twoDImage = windows ? windows->openTwoDWindow(request) : nullptr;
    if (twoDImage && hooks && !hooks->isSingleScanView() && getDocument() && !getDocument()->saveAnnotations())
        showStatusMessage("The annotations of this model were not saved.");
}

// Shows the scan as a panorama, or as a flat image when imageStyle is set. Each style has its own
// window pointer, so both can be open at once for one node. A panorama request for a scan without
// angles is turned into an image request before the window is chosen.
void ImageNode::displayBubble(bool imageStyle)
{
    if (!imageInterface) {
        loadImage(false, {});
        if (scanFilePath.empty() || !imageInterface)
            return;
    }
    if (!imageStyle) {
        // Without angle data a scan cannot be shown as a panorama.
        float start = 0.0f;
        float end = 0.0f;
        int first = 0;
        int second = 0;
        int columns = 0;
        imageInterface->getAngularExtent(true, start, end, first, second, columns);
        // The value -999999 marks an extent that the scan does not have. Comparing floats for
        // equality works here because whole numbers of this size are held exactly in a float.
        if (start == -999999.0f || first == -999999)
            imageStyle = true;
    }
    ScanWindowHooks* windows = scanWindowHooks();
    WorkspaceGeometry space;
    if (windows) {
        windows->registerBubbleFrameName(view);
        windows->getWorkspaceGeometry(space);
    }
    int width = gv ? gv->defaultBubbleSizeX : 400;
    int height = gv ? gv->defaultBubbleSizeY : 400;
    float zoom = static_cast<float>(gv ? gv->defaultBubbleZoom : 1);
    if (imageStyle) {
        width = gv ? gv->default2DWindowSizeX : 630;
        height = gv ? gv->default2DWindowSizeY : 270;
        const int scanWidth = imageInterface->getWidth();
        // The zoom is a whole number of scan columns for each window column: a scan 5000 wide in a
        // window of 630 gives 7. The tests before it prevent a division by zero and keep a
        // negative width from turning into a huge unsigned one.
        zoom = (width > 0 && scanWidth >= 0) ? static_cast<float>(unsigned(scanWidth) / unsigned(width)) : 1.0f;
    }
    if (rotVkNodeDebug) {
        writeTrace("ImageNode::displayImageX", getNameString());
        writeTrace("ImageNode::displayImageY", getNameString());
    }
    // This is a reference to the member pointer, so the assignment from openBubbleWindow below is
    // what makes the node remember its window.
    ScanNodeWindow*& viewer = imageStyle ? imageBubbleViewer : bubbleViewer;
    if (viewer) {
        raiseBubbleWindows();
        return;
    }
    BubbleWindowRequest request;
    request.node = this;
    request.scan = imageInterface;
    request.view = view;
    request.filePath = scanFilePath;
    request.imageStyle = imageStyle;
    // The new window is told of the node's window in the other style; this is null when that one
    // is not open.
    request.linkedTo = imageStyle ? bubbleViewer : imageBubbleViewer;
    bubbleScanTransform(request.scanToWorld);
    request.x = space.contentsX;
    request.y = space.contentsY;
    request.width = width;
    request.height = height;
    request.zoom = zoom;
    viewer = windows ? windows->openBubbleWindow(request) : nullptr;
    if (!viewer)
        return;
    if (scannerScan())
        imageInterface->setIniDirectory(std::string());
    raiseBubbleWindows();
}

// ---- replacing, saving and querying ----

void ImageNode::takeActiveScan()
{
    // Replaces the node's XYZim scan by one made from the scan in the active single-scan view. All
    // the checks come before deleteScan, so a request that is refused leaves the node as it was.
    if (!imageInterface) {
        if (rotVkMsg)
            rotVkMsg(noScanLoadedText, MessageInformation);
        return;
    }
    if (!xyzimScan()) {
        if (rotVkMsg)
            rotVkMsg("Not a Valid Operation for QJC", MessageInformation);
        return;
    }
    SceneViewHooks* current = sceneViewHooks(currentSceneView());
    ScanObject* own = current && current->isSingleScanView() ? current->getOwnScan() : nullptr;
    if (!own) {
        if (rotVkMsg)
            rotVkMsg("No active image. Please select an active 3D image.", MessageError);
        return;
    }
    partialCount = own->getNumPartials();
    deleteScan();
    auto* scan = new XYZimScan();
    imageInterface = scan;
    // Only a source with exactly one partial, and of the XYZim kind, is copied. In other cases the
    // node keeps the newly constructed scan as it is.
    if (partialCount == 1)
        if (auto* source = dynamic_cast<XYZim*>(own))
            scan->makeSubImage(*source);
    const ModelDocument* currentModel = current->getModelDocument();
    setName(getFolderName(currentModel ? currentModel->modelPath() : std::string()).c_str());
    if (SceneViewHooks* hooks = sceneViewHooks(view))
        hooks->addLoadedScan(scan);
    setBitMap();
    redrawView();
}

void ImageNode::saveHeader()
{
    if (rotVkNodeDebug)
        writeTrace("ImageNode::registration", "storing registration data in the scan file ...");
    // The pose can be written only through a loaded scan object, so unlike writeScanRegistration
    // this method does not open the file itself.
    ScannerScan* scan = scannerScan();
    if (!scan) {
        // Only a loaded scanner scan has a header to write.
        writeTrace("ImageNode::saveHeader", "no scan file loaded for this node");
        return;
    }
    const std::string path = resolveScanFile(getNameString());
    if (path.empty()) {
        writeTrace("ImageNode::saveHeader", "could not build filename of Scan ! ");
        return;
    }
    double toWorld[16];
    // Elements 12 to 14 hold the position. Reading 0, 4, 8 as the first row turns the block over:
    // a quarter turn about z is stored as rows (0, 1, 0) and (-1, 0, 0), and becomes (0, -1, 0)
    // and (1, 0, 0), the form for column vectors.
    getTransfToLevel(toWorld, 0, false);
    // Row-vector convention: the upper-left block is the rotation transposed.
    const double rotationMatrix3[9] = {toWorld[0], toWorld[4], toWorld[8], toWorld[1], toWorld[5], toWorld[9],
        toWorld[2], toWorld[6], toWorld[10]};
    double r[3];
    matToExp3(rotationMatrix3, r);
    // The model keeps its coordinates reduced by an origin offset, which has to be added back for
    // the file. A position of 10 with an offset of 500000 is written as 500010.
    Vector3d position(toWorld[12], toWorld[13], toWorld[14]);
    if (const ModelDocument* model = getDocument())
        position = position + model->originOffset();
    scan->setScannerPose(position, Vector3d(r[0], r[1], r[2]));
    const int status = scan->saveQJC(path, true, false);
    // Changed targets stay marked until they really are in the file.
    if (status == ScanFileWriteOk)
        targetsChanged = false;
}

// Writes the pose of the parent node into the scan file and returns the status of the save, or 0
// when it stops before saving. A scan that is not loaded is opened for the time of the call only.
int ImageNode::writeScanRegistration(bool withReportTargets)
{
    const std::string nodeName = getNameString();
    if (nodeName.find('.') == std::string::npos)
        return 0;
    const std::string path = resolveScanFile(nodeName);
    if (path.empty() || nodeExtension(nodeName) != "qjc")
        return 0;
    bool temporary = false;
    if (!imageInterface) {
        auto* scan = new ScannerScan();
        // The temporary scan takes the node's own place so that scannerScan() finds it below.
        // Every way out from here has to remove it again when temporary is set.
        imageInterface = scan;
        temporary = true;
        if (scan->openScanWithoutBoxes(path, true, loadBlindAngle) != ScanFileReadOk) {
            deleteScan();
            return 0;
        }
    }
    ScannerScan* scan = scannerScan();
    if (!scan)
        return 0;
    // The report targets replace those in the scan. An empty list stops the call before
    // clearAllTargets, since going on would write a file that has lost its targets.
    if (withReportTargets) {
        if (reportTargets.empty()) {
            if (temporary)
                deleteScan();
            return 0;
        }
        scan->clearAllTargets();
        for (const auto& target : reportTargets)
            scan->insertTarget(*target);
    }
    // Without a parent node these zeros stand, and the scan is written without rotation at the
    // model's origin offset.
    double rx = 0, ry = 0, rz = 0, tx = 0, ty = 0, tz = 0;
    if (RotVkNode* parent = getParentNode())
        parent->getRT(rx, ry, rz, tx, ty, tz);
    Vector3d position(tx, ty, tz);
    if (const ModelDocument* model = getDocument())
        position = position + model->originOffset();
    // The file written is the one the loaded scan names, which may differ from the one the node's
    // name leads to. If that one cannot be found, the node's file is used.
    std::string ownPath = resolveScanFile(scan->getFileName());
    if (ownPath.empty())
        ownPath = path;
    scan->setScannerPose(position, Vector3d(rx, ry, rz));
    const int result = scan->saveQJC(ownPath, true, false);
    if (temporary)
        unloadImage();
    return result;
}

// The result has three values: 1 for a file that can be written, 0 for one that is read-only, and
// -1 when the node has no "qjc" file that can be found. Testing it as a plain yes or no would take
// -1 for writable.
int ImageNode::scanRegistrationWritable()
{
    const std::string nodeName = getNameString();
    if (nodeName.find('.') == std::string::npos || nodeExtension(nodeName) != "qjc")
        return -1;
    const std::string path = resolveScanFile(nodeName);
    if (path.empty())
        return -1;
    return QFileInfo(QString::fromStdString(path)).isWritable() ? 1 : 0;
}

void ImageNode::getScanSize(int& width, int& height)
{
    // Both sizes stay at -1 when they cannot be told, which is also the answer for "asc" and XYZim
    // names.
    width = height = -1;
    const std::string nodeName = getNameString();
    if (nodeName.find('.') == std::string::npos)
        return;
    const std::string extension = nodeExtension(nodeName);
    if (extension == "asc" || extension == xyzimFileExtension())
        return;
    if (extension == "qjc" && !imageInterface) {
        const std::string path = resolveScanFile(nodeName);
        if (path.empty())
            return;
        // The file is opened into a local object and not into the node, so the icon, the count and
        // the windows are not affected. The unique_ptr frees it on each return.
        auto scan = std::make_unique<ScannerScan>();
        const bool progress = scanFileProgressEnabled;
        scanFileProgressEnabled = false;
        const int status = scan->openScanWithoutBoxes(path, true, loadBlindAngle);
        scanFileProgressEnabled = progress;
        if (status != ScanFileReadOk)
            return;
        width = scan->getWidth();
        height = scan->getHeight();
        return;
    }
    if (imageInterface) {
        width = imageInterface->getWidth();
        height = imageInterface->getHeight();
    }
}

void ImageNode::showThinnedPoints(bool show)
{
    // Without a mask of thinned points there is nothing to switch, and thinnedPointsShown keeps
    // its value.
    if (!imageInterface || !imageInterface->hasImageMask(ThinPointsMask))
        return;
    thinnedPointsShown = show;
    if (ImageMask* mask = imageInterface->getImageMask(ThinPointsMask, false))
        mask->setShown(show);
    imageInterface->syncMasks();
    redrawView();
}

namespace {

// One finder serves the whole program. Until setAutoTargetFinder is called it is null, and
// findAutoTargetsQuietly then reports that no finder is available.
AutoTargetFinder installedAutoTargetFinder = nullptr;

} // namespace

void setAutoTargetFinder(AutoTargetFinder finder) { installedAutoTargetFinder = finder; }
AutoTargetFinder autoTargetFinder() { return installedAutoTargetFinder; }

// Finds the targets of one scan and returns a line of text for the caller's message. The question
// whether files may be written belongs to the callers, which pass the answer in write. A scan
// loaded for this purpose is unloaded at the end.
std::string ImageNode::findAutoTargetsQuietly(bool write)
{
    const std::string scanName = getNameString();
    bool loadedHere = false;
    if (!imageInterface) {
        loadImage(false, {});
        if (scanFilePath.empty() || !imageInterface)
            return scanName + ": the scan could not be loaded";
        loadedHere = true;
    }
    std::string line = scanName + ": not a scanner scan, no targets found";
    if (ScannerScan* scan = scannerScan()) {
        scan->setParamInt(15901, 1);
        int listed = 0;
        int found = 0;
        if (AutoTargetFinder finder = autoTargetFinder()) {
            finder(*scan, listed, found);
            line = formatMessage("%d of %d targets found in %s", found, listed, scanName.c_str());
        } else {
            reportNotAvailable("setAutoTargetFinder");
            line = scanName + ": no target finder, no targets found";
        }
        if (write) {
            // The scan's own file name is tried first; the path it was loaded from is the
            // fallback, so the save has a target even when the search finds nothing.
            std::string path = resolveScanFile(scan->getFileName());
            if (path.empty())
                path = scanFilePath;
            // The user has already agreed to the writing, so prompts are turned off while saving
            // and then set back to what they were.
            const bool prompts = scanFilePromptsEnabled;
            scanFilePromptsEnabled = false;
            scan->saveQJC(path, true, false);
            if (gv && !gv->readAutotargetCodes && countSingleModelTargets() >= 1) {
                scan->setModified(true);
                scan->saveQJC(path, true, false);
            }
            scanFilePromptsEnabled = prompts;
        } else {
            line += " (not written: the scan is read-only)";
        }
        // The node's targets are those found, judged anew where they
        // moved; the others keep their lights.
        rebuildTargetMap();
        computeNodeLights();
    }
    // Only a scan loaded by this call is unloaded; one that was already open stays for its
    // windows. The target map and the lights are renewed before this, while the scan is still
    // there.
    if (loadedHere)
        unloadImage();
    return line;
}

namespace {

// Asks before Find AutoTargets writes scan files, as a model registration
// does: false when the user declines. writable says whether the files can
// be written; when they cannot, the user is asked whether to find the
// targets without writing them.
bool confirmAutoTargetWriting(const std::string& what, bool writable)
{
    // Without a message box the work goes on unasked. loadScan decides the other way: there, a
    // missing message box counts as a refusal.
    if (!rotVkMsg)
        return true;
    const std::string question = "You are about to find the AutoTargets of " + what
        + ".\nThe targets found will be written back to the source images.\nDo you wish to continue?";
    // An answer of 0 means no. The second question follows only when the files cannot be written,
    // so a writable scan needs one answer and a read-only one needs two.
    if (rotVkMsg(question.c_str(), MessageWarningYesNo) == 0)
        return false;
    return writable
        || rotVkMsg("Scans are read-only.  The targets found cannot be written.\nDo you wish to continue?",
               MessageWarningYesNo)
        != 0;
}

} // namespace

void ImageNode::findAutoTargets()
{
    // The result -1, for a node without a "qjc" file to be found, passes as writable here. Only a
    // file known to be read-only leads to the second question.
    const bool writable = scanRegistrationWritable() != 0;
    if (!confirmAutoTargetWriting(getNameString(), writable))
        return;
    const std::string line = findAutoTargetsQuietly(writable);
    if (rotVkMsg)
        rotVkMsg(("Find AutoTargets: " + line + ".").c_str(), MessageInformation);
}

void RotVkNode::findAutoTargets()
{
    // Works only from the node at level 0, as the run covers the scans of the whole model.
    if (niveau != 0)
        return;
    // The scan nodes are collected before any work starts. An empty model can then be reported
    // without a question, and the tree is not being walked while scans are loaded and unloaded.
    std::vector<ImageNode*> scanNodes;
    for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::Scan))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* scanNode = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                scanNodes.push_back(scanNode);
    std::string text;
    if (scanNodes.empty()) {
        text = "\nThe model has no scans.";
    } else {
        // This single answer holds for the whole run: when it is false and the user still agrees,
        // each scan is searched but none is written.
        const bool writable = updateScanHeaders(true);
        if (!confirmAutoTargetWriting("every scan of the model", writable))
            return;
        std::vector<std::string> lines;
        // The scans are handled one after another, and a scan that cannot be loaded only adds its
        // own line to the report without ending the run.
        for (ImageNode* scanNode : scanNodes)
            lines.push_back(scanNode->findAutoTargetsQuietly(writable));
        text = messageList(lines, "Find AutoTargets in all Scans:");
    }
    if (rotVkMsg)
        rotVkMsg(("Find AutoTargets in all Scans:" + text).c_str(), MessageInformation);
}
