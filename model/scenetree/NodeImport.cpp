// The node commands that bring nodes in: new viewpoints, scan nodes made from
// scan files and placed by the pose their scans store, survey files, the
// comparison of a scan's targets with a survey, thinning and the writing of
// viewpoint poses into the scan files.

#include "fitting/HeadPose.h"
#include "model/scenetree/ModelDocument.h"
#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "model/scenetree/SurveyFile.h"
#include "options/NodeCreation.h"
#include "targets/Target.h"
#include "scanfiles/ScanFile.h"
#include "scanimage/PointThinning.h"
#include "scanimage/ScanObject.h"
#include "scanimage/SurveyPoints.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "scanimage/ImageMask.h"
#include "services/MessageList.h"
#include "services/Messages.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

// Does nothing when no window hooks are installed, so a node can be created without a browser
// item. Code that needs the item therefore tests getTreeObject first.
void giveNodeItemsForImport(RotVkNode* node)
{
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->makeNodeItems(*node);
}

// With no message hook installed the answer is 1, which the callers below take as consent. Without
// a user interface the warnings count as accepted.
int askRotVkForImport(const std::string& text, int kind) { return rotVkMsg ? rotVkMsg(text.c_str(), kind) : 1; }

// A level 1 node counts as the survey viewpoint by the type of its browser item. A node without an
// item is compared with the one the search of the world finds. A node that has an item of another
// type is refused even if that search would return it.
bool isSurveyViewpointForImport(const RotVkNode* node)
{
    if (node->getLevel() != 1)
        return false;
    if (node->getItemType() == SurveyViewpointItem)
        return true;
    return node->getTreeObject() == nullptr && findSurveyViewpoint(node->getWorldView()) == node;
}

// The trailing run of decimal digits of the base name, as a number (0 when
// there is none).
long long trailingScanNumberForImport(const std::string& file)
{
    // A base name Scan_012 gives 12, while Scan_12b gives 0 because its last character is no
    // digit.
    const std::string base = getBaseName(convertToBackslashes(file));
    std::size_t start = base.size();
    while (start > 0 && base[start - 1] >= '0' && base[start - 1] <= '9')
        --start;
    long long value = 0;
    // The loop stops once the value reaches 10^15, so the result stays below 10^16 and cannot
    // overflow a long long. Longer digit runs are cut after that point, and two names that differ
    // only later yield the same number.
    for (std::size_t i = start; i < base.size() && value < 1000000000000000LL; ++i)
        value = value * 10 + (base[i] - '0');
    return value;
}

// The viewpoint pose a scan brings: the pose its header stores, else the
// levelling of a scanner of kind 2. False when it has neither.
bool storedViewpointPoseForImport(ScanObject* scan, const Vector3d& originOffset, Vector3d& rotation, Vector3d& translation)
{
    // The header position is in the scan's own coordinates; the model's origin offset is taken off
    // so that the translation fits the shifted model. The rotation is used as stored.
    if (scan->hasScannerPose()) {
        Vector3d position;
        scan->getScannerOrientation(rotation);
        scan->getScannerPosition(position);
        translation = position - originOffset;
        return true;
    }
    if (scan->getScannerModel() != 2)
        return false;
    HeaderPose pose;
    if (!pose.compute(dynamic_cast<ScanFile*>(scan), -0.3373, 2))
        return false;
    // The third axis of the levelling rotation (its third column, the image
    // of the scanner's own vertical).
    Vector3d up(pose.pose[2], pose.pose[6], pose.pose[10]);
    // The axis must have unit length for the projection below, and a zero vector gives no
    // direction to divide by, so it counts as no pose.
    const double length = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    if (length == 0.0)
        return false;
    up = Vector3d(up.x / length, up.y / length, up.z / length);
    const Vector3d xAxis(1, 0, 0);
    // For a unit up vector this double cross product is the x axis less its part along up, so b is
    // perpendicular to up. With up = (0.6, 0, 0.8) it yields (0.64, 0, -0.48). The levelling tells
    // only the vertical, and b supplies the heading that the rotation still needs.
    const Vector3d b = cross(cross(up, xAxis), up);
    const double p[3] = {b.x, b.y, b.z};
    const double q[3] = {1, 0, 0};
    const double r[3] = {up.x, up.y, up.z};
    const double s[3] = {0, 0, 1};
    double out[3];
    // The two frames pair b with the x axis and up with the z axis.
    rotationFromVectorFrames(p, q, r, s, out);
    rotation = Vector3d(out[0], out[1], out[2]);
    // Levelling knows no position, so the viewpoint stays at the model's origin and the origin
    // offset is not applied.
    translation = Vector3d();
    return true;
}

} // namespace

// Orders the files by name, then by trailing number if no two files share one. Scan10 and Scan2
// sort as text in that order and are then turned round to Scan2, Scan10. With a1 and b1 the
// numbers collide and the text order stands, as it does when two names have no number and both
// count as 0.
void sortScanFilesByNumber(std::vector<std::string>& files)
{
    std::sort(files.begin(), files.end());
    std::set<long long> numbers;
    for (const std::string& file : files)
        numbers.insert(trailingScanNumberForImport(file));
    if (numbers.size() != files.size())
        return;
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return trailingScanNumberForImport(a) < trailingScanNumberForImport(b);
    });
}

// Works on the model of the current view. It ends silently if there is no such view, no world node
// or no node of that name.
void loadScanNodeByName(const std::string& name)
{
    threeDrawClass_c* view = currentSceneView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    RotVkNode* world = hooks ? hooks->getBaseNode() : nullptr;
    if (!world)
        return;
    if (RotVkNode* node = world->findNodeByName(name.c_str()))
        node->loadImage(false, {});
}

// What is added depends on the level: the world gets an empty viewpoint, the survey viewpoint a
// survey read from a file, another viewpoint a scan node. Other levels yield null, as do a
// cancelled dialog and a failed read. Surveys and imported scans already have their browser items
// on return; a new viewpoint does not, and addToThisNode supplies them.
RotVkNode* RotVkNode::addNode(bool fromMenu)
{
    RotVkNode* world = getWorldView();
    if (niveau == 0) {
        auto* viewpoint = new RotVkNode(view, this, "ViewNode");
        if (rotVkNodeDebug)
            logStream() << "RotVkNode::addNode ==> adding neu Viewpoint RotVkNode " << viewpoint << std::endl;
        // setName makes the name unique among the viewpoints.
        for (int attempt = 0; attempt < 100; ++attempt) {
            ++viewpointCounter;
            if (viewpoint->nameExists("Survey") != 1)
                break;
        }
        viewpoint->setName("Survey");
        viewpoint->idItemModCtrlSetup(false);
        return viewpoint;
    }
    if (niveau != 1)
        return nullptr;

    if (isSurveyViewpointForImport(this)) {
        // The question is put only when an unlocked bundle already holds targets. A locked or
        // empty bundle lets the survey in without asking.
        if (RotVkNode* bundle = findBundleNode(world); bundle && bundle->getItemType() != LockedBundleItem) {
            TargetMap bundleTargets;
            gatherNodeTargets(bundle, bundleTargets);
            if (!bundleTargets.empty()
                && askRotVkForImport("The Bundle is not locked.  Adding a survey now will add data to the bundle and may "
                            "corrupt it.\nDo you want to continue to add a survey?",
                       MessageWarningYesNo)
                    != 1)
                return nullptr;
        }
        const std::string fileName = askSurveyFile();
        if (fileName.empty())
            return nullptr;
        auto* node = new ImageNode(view, this, "ImageNode");
        const std::string backslashed = convertToBackslashes(fileName);
        node->setName(getFileName(backslashed).c_str());
        // The reader fills an existing node, so the node has to be made first and is taken down
        // again below when the read fails.
        const int read = readSurveyFile(fileName, node, view);
        if (read != 1) {
            // Nothing of a survey that was not read stays in the model.
            if (read == -1)
                askRotVkForImport("The survey file '" + fileName + "' cannot be opened.", MessageError);
            node->clearNode();
            delete node;
            return nullptr;
        }
        // The survey type is set on the browser item, so the items have to be made before it.
        giveNodeItemsForImport(node);
        if (node->getTreeObject())
            if (ModelWindowHooks* windows = modelWindowHooks())
                windows->setItemType(node->getTreeObject(), SurveyDataItem);
        if (world)
            world->updateTrafficLights();
        return node;
    }

    // The menu path imports the file of the active scan; otherwise an empty scan node is made at
    // the end of this method.
    if (fromMenu) {
        // The scan of the current single-scan view joins this viewpoint.
        SceneViewHooks* current = sceneViewHooks(currentSceneView());
        ScanObject* scan = (current && current->isSingleScanView()) ? current->getOwnScan() : nullptr;
        if (!scan) {
            askRotVkForImport("No active Scan! Please select an active Scan.", MessageError);
            return nullptr;
        }
        // Only the file name goes on to the import, so a selection of partials cannot be carried
        // over. The user has to agree to the whole scan before anything is added.
        partialCount = scan->getNumPartials();
        if (partialCount > 1) {
            if (askRotVkForImport("You have selected multiple partials. These will be ignored and\nthe entire Scan will be "
                         "added. Do you wish to continue with add?",
                    MessageWarningYesNo)
                != 1)
                return nullptr;
            partialCount = 0;
        }
        // The import opens scans by path, so a scan without a file name cannot be added, and
        // neither can one when there is no world to run the import.
        const std::string path = scan->getFileName();
        if (path.empty() || !world) {
            askRotVkForImport("No active Scan! Please select an active Scan.", MessageError);
            return nullptr;
        }
        // The import may add further nodes for linked scan files. The node of the requested file
        // is created first, so it sits at the old child count, and an unchanged count means
        // nothing was added.
        const int before = getNumChildren();
        world->importScanFiles({path}, this);
        return getNumChildren() > before ? getChildNode(before) : nullptr;
    }

    auto* node = new ImageNode(view, this, "ImageNode");
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::addNode ==> adding neu ImageNode RotVkNode " << node << std::endl;
    // The counter of the world is used so that the numbering runs on across viewpoints; a node
    // without a world counts for itself.
    int& counter = world ? world->scanNodeCounter : scanNodeCounter;
    ++counter;
    node->setName(("ImageNode " + std::to_string(counter)).c_str());
    node->idItemModCtrlSetup(false);
    node->checkTargetGeometry();
    return node;
}

void RotVkNode::addToThisNode()
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::addToThisNode" << std::endl;
    // A null result means the user declined or nothing could be read; the model is then neither
    // marked as modified nor redrawn.
    RotVkNode* added = addNode(true);
    if (added) {
        if (niveau == 0)
            giveNodeItemsForImport(added);
        added->markModelModified();
        added->redrawView();
    }
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::addToThisNode DONE" << std::endl;
}

// With empty set, asks for a name and a quantity and creates that many bare viewpoints. Otherwise
// the user chooses scan files, and each of them gets a viewpoint of its own through
// importScanFiles. Only the world node accepts either.
void RotVkNode::addToTheseNodes(bool empty)
{
    if (niveau != 0)
        return;
    if (empty) {
        NodeCreation dialog(getMainWindow(), "NodeCreation", true);
        std::string baseName = "Viewpoint";
        dialog.popUp(baseName);
        if (dialog.result() != QDialog::Accepted)
            return;
        const std::string base = dialog.getName();
        const int quantity = dialog.getValue();
        // The number runs on over the whole batch and skips names in use. With base VP, quantity 3
        // and an existing VP-2 the new viewpoints are VP-1, VP-3 and VP-4.
        int k = 1;
        for (int made = 0; made < quantity; ++made) {
            auto* viewpoint = new RotVkNode(view, this, "ViewNode");
            std::string candidate = base + "-" + std::to_string(k);
            while (viewpoint->nameExists(candidate) == 1)
                candidate = base + "-" + std::to_string(++k);
            viewpoint->setName(candidate.c_str());
            giveNodeItemsForImport(viewpoint);
            ++k;
        }
        if (quantity > 0)
            markModelModified();
        redrawView();
        return;
    }
    std::string filter = "*.qjc;;*.qjs;;*.xyz";
    std::string directory;
    if (gv) {
        std::vector<std::string> extensions;
        // The configured extensions replace the built-in filter, with xyz added at the end: "qjc
        // qjs" becomes "*.qjc;;*.qjs;;*.xyz". If the first extension is empty, the built-in filter
        // stays.
        splitString(extensions, gv->defaultScanExt, " ");
        if (!extensions.empty() && !extensions[0].empty()) {
            filter.clear();
            for (const std::string& e : extensions)
                if (!e.empty())
                    filter += (filter.empty() ? "*." : ";;*.") + e;
            filter += ";;*.xyz";
        }
        directory = gv->lastScanDir.empty() ? gv->defaultScanDir : gv->lastScanDir;
    } else {
        logStream() << "OrvInterface::fileOpenScan ==> problem getting orvFunctionality" << std::endl;
    }
    const QStringList chosen = chooseFiles(getMainWindow(), filter, "Select Image Files", directory);
    if (chosen.isEmpty())
        return;
    std::vector<std::string> files;
    for (const QString& file : chosen)
        files.push_back(file.toStdString());
    // The viewpoints are created in the order of this list, so sorting here settles their order in
    // the tree.
    sortScanFilesByNumber(files);
    if (gv)
        gv->lastScanDir = getDirectory(files.front());
    // Only a start that returned 0 counts as opened, and only then is the progress display closed
    // again below.
    const bool opened = rotVkStartProgress && rotVkStartProgress("Adding scans to model", static_cast<int>(files.size()), 0) == 0;
    if (rotVkUpdateProgress)
        rotVkUpdateProgress(0, 0, 0);
    importScanFiles(files, nullptr);
    if (opened && rotVkKillProgress)
        rotVkKillProgress();
}

// With a null target each file gets a new viewpoint, placed by the scan's stored pose if there is
// one. With a target the scans join that viewpoint and its pose is left alone. A file that cannot
// be loaded still leaves its node in the tree, marked as not found.
void RotVkNode::importScanFiles(const std::vector<std::string>& files, RotVkNode* target)
{
    if (niveau != 0)
        return;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // The nested call for linked files has a target and must not move the progress back to its
        // own index.
        if (!target && rotVkUpdateProgress)
            rotVkUpdateProgress(static_cast<int>(k), 0, 0);
        const std::string c = convertToBackslashes(files[k]);
        RotVkNode* viewpoint = target;
        if (!viewpoint) {
            viewpoint = new RotVkNode(view, this, "ViewNode");
            const std::string base = getBaseName(c);
            std::string candidate = base;
            // The first free name wins: a second import of Scan becomes Scan-1, a third Scan-2.
            for (int u = 1; viewpoint->nameExists(candidate) == 1; ++u)
                candidate = base + "-" + std::to_string(u);
            viewpoint->setName(candidate.c_str());
            giveNodeItemsForImport(viewpoint);
        }

        auto* node = new ImageNode(view, viewpoint, "ImageNode");
        // loadImage receives no path, so the node bears the full path while it loads; the folder
        // name that is displayed replaces it afterwards.
        node->setName(c.c_str());
        node->loadImage(true, {});
        ScanObject* scan = node->getImageInterface();
        node->setName(getFolderName(c).c_str());
        node->setScanFileFound(scan != nullptr);
        if (scan && !target) {
            Vector3d rotation;
            Vector3d translation;
            const Vector3d offset = getDocument() ? getDocument()->originOffset() : Vector3d();
            if (storedViewpointPoseForImport(scan, offset, rotation, translation)) {
                viewpoint->setRT(rotation.x, rotation.y, rotation.z, translation.x, translation.y, translation.z);
                // setRT changes the pose values, and the matrices have to follow before the
                // viewpoint is drawn.
                viewpoint->rebuildMatrices();
            }
        }
        // The linked names are copied while the scan is still loaded, because the scan is not used
        // again after unloadImage.
        std::vector<std::string> linked;
        if (scan)
            for (const std::string& file : scan->listLinkedScanFiles())
                linked.push_back(file);
        node->unloadImage();
        if (viewpoint->getTreeObject())
            if (ModelWindowHooks* windows = modelWindowHooks())
                windows->setItemType(viewpoint->getTreeObject(), RegisteredViewpointItem);
        giveNodeItemsForImport(node);
        // Linked scans go into the viewpoint of the scan that names them, so the pose applied
        // above holds for them too. Links found in those scans lead to the same viewpoint.
        if (!linked.empty())
            importScanFiles(linked, viewpoint);
        redrawView();
    }
}

// Returns the sum, not the mean, of the distances between targets and survey points of equal name.
// A cancelled dialog, an unopened file or a bad line gives -1. If no name matches the result is 0,
// the same as for a perfect fit.
double RotVkNode::calculateErrorsToSurvey()
{
    if (!targetsGathered) {
        // A scan never loaded has its targets read once.
        TargetMap own;
        collectTargets(own);
    }
    TargetMap scanTargets;
    gatherNodeTargets(this, scanTargets);
    const std::string fileName = askSurveyFile();
    if (fileName.empty())
        return -1;
    const SurveyPointRead survey = readSurveyPoints(fileName);
    if (survey.status == SurveyReadStatus::CannotOpen) {
        askRotVkForImport("The survey file '" + fileName + "' cannot be opened.", MessageError);
        return -1;
    }
    if (survey.status == SurveyReadStatus::BadLine) {
        askRotVkForImport(survey.message, MessageError);
        return -1;
    }
    // Both sides in the frame the registration compares in: the node's
    // targets under its pose, the survey as the model places its survey
    // points (the file's own offset given back, the model's origin offset
    // taken off).
    const Vector3d modelOffset = getDocument() ? getDocument()->originOffset() : Vector3d();
    double total = 0;
    for (const auto& [name, position] : survey.points) {
        const Target* target = scanTargets.findTarget(name);
        if (!target)
            continue;
        const Vector3d placed(target->position.x, target->position.y, target->position.z);
        // A survey value of 5.2 with a file offset of 1000 and a model offset of 900 lies at 105.2
        // in the model; a target placed at 105.5 is then 0.3 off along that axis.
        const Vector3d d = placed - (position + survey.offset - modelOffset);
        total += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    logMeasurement(formatMessage("Total deviation from survey: %lf m", total));
    return total;
}

void RotVkNode::thinScanPoints(double spacing)
{
    // The value -1 stands for a cancelled entry and leaves the scans as they are.
    if (spacing == -1) {
        showStatusMessage("Points thinning cancelled.");
        return;
    }
    const bool showMask = gv && gv->isMaskOnViewWhenCreated(ThinPointsMask);
    const bool opened = rotVkStartProgress && rotVkStartProgress("Thin points", 100, 0) == 0;

    int count = 0;
    std::vector<ScanObject*> scans;
    std::vector<std::array<double, 16>> matrices;
    std::vector<RotVkNode*> nodes;
    // The three lists run in parallel: entry i of each belongs to the same visible scan.
    collectVisibleScans(count, 0, &scans, &matrices, &nodes, 1);
    if (!scans.empty()) {
        std::vector<ScanImage*> images(scans.begin(), scans.end());
        // The matrices are laid end to end, 16 values each, so the one for image i starts at index
        // 16 * i. Both arrays must keep the same order.
        std::vector<double> transforms;
        for (const auto& m : matrices)
            transforms.insert(transforms.end(), m.begin(), m.end());
        thinPoints(images.data(), transforms.data(), static_cast<int>(images.size()), static_cast<float>(spacing),
            showMask);
        for (RotVkNode* node : nodes)
            if (auto* scanNode = dynamic_cast<ImageNode*>(node))
                scanNode->refreshTwoDImage();
    }
    // The scans held by the view itself are thinned separately, even when the tree has no visible
    // scan.
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->thinViewScans(spacing, showMask);
    redrawView();
    if (opened && rotVkKillProgress)
        rotVkKillProgress();
}

// Writes the poses for the scan nodes whose names end in qjc and returns how many succeeded. The
// result is also 0 when the node is not the world or the user declines.
int RotVkNode::applyTransformsToScans()
{
    if (niveau != 0)
        return 0;
    if (askRotVkForImport(
            "All viewpoint transforms will be written to the scans.\nDo you wish to continue?", MessageWarningYesNo)
        != 1)
        return 0;
    std::vector<std::string> refused;
    int written = 0;
    {
        // The scans' own questions would stop the walk at every file; what
        // could not be written is told once at the end instead.
        const ScanFileSilence silence;
        // The step count is kept at 1 or more for models with few children.
        startNodeProgress(std::max(getNumChildren() - 3, 1), "Write Transforms");
        stepNodeProgress();
        for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::Scan)) {
            stepNodeProgress();
            for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
                auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
                if (!node || !endsWithNoCase(node->getNameString(), "qjc"))
                    continue;
                // A scan whose file cannot be located is passed over; it appears neither in the
                // count nor in the list of refused scans.
                if (node->locateScanFile().empty())
                    continue;
                const int status = node->writeScanRegistration(false);
                // Two different status codes mean success, and testing only one would list written
                // scans as refused.
                if (status == ScanFileWriteOk || status == ScanWriteOk)
                    ++written;
                else
                    refused.push_back(node->getNameString());
            }
        }
        endNodeProgress();
    }
    // The silence ended with the block above, so this message comes after the scans may ask their
    // own questions again.
    if (!refused.empty()) {
        const std::string heading = "The transforms could not be written into these scans:";
        askRotVkForImport(heading + messageList(refused, heading), MessageError);
    }
    return written;
}
