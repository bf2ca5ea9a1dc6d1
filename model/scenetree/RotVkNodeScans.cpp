// Scene-tree bookkeeping of names and scan files: renames, the placement
// dialog, the loaded-scan count of viewpoints and the marks of scan files
// that cannot be found.
#include "model/scenetree/RotVkNode.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "platform/Paths.h"
#include "services/FileLocator.h"
#include "services/MessageKind.h"
#include "services/MessageList.h"

#include <QFileInfo>

#include <iostream>

namespace {
// The first component of a path (the part before its first backslash).
std::string stubOf(const std::string& path)
{
    // A path without a backslash is its own stub, since find then answers npos and substr takes
    // the whole string. "s1\a\scan.qjc" gives "s1", and "s1" gives "s1".
    const std::string p = convertToBackslashes(path);
    return p.substr(0, p.find('\\'));
}

// A scan that was not found, as the user can look for it: its name, and
// the full path where its name points when that is not from the model's
// own folder (a model kept in the model database has none).
std::string missingScanText(const ImageNode& node, const std::string& modelFolder)
{
    const std::string name = node.getShownName();
    const std::string& folder = node.getNameFolder();
    if (folder.empty() || isAbsoluteFileName(name) || orv::platform::samePath(folder, modelFolder))
        return name;
    return name + "  (" + orv::platform::shownPath(orv::platform::joinPath(folder, name)) + ")";
}
} // namespace

// Answers false, with nothing changed, for a null name or for a level-1 name that nameExists
// reports as taken. After that the rename counts as done: trouble in the windows is traced but
// does not turn the answer to false.
bool RotVkNode::renameNode(const char* newName)
{
    if (!newName)
        return false;
    if (rotVkNodeDebug)
        writeTrace("RotVkNode::renameNode", std::string("neuName = ") + newName);
    // Only level-1 nodes are held to unique names here. The backslash form is used for this test
    // alone; setName gets the name as it was passed in.
    if (niveau == 1 && nameExists(convertToBackslashes(newName)) == 1)
        return false;
    // The name is set before any window call, because the tree item, the layer and the placement
    // dialog are all filled from the node itself.
    setName(newName);
    ModelWindowHooks* windows = modelWindowHooks();
    if (windows) {
        if (theTreeObject)
            windows->setItemText(theTreeObject, 0, getShownName());
        if (niveau == 1 && modCtrlLayer && windows->modCntrlActive(this))
            windows->renameNodeLayer(*this);
        if (windows->updateViewpointPlacement(*this) != 0)
            writeTrace("RotVkNode::updateViewpointPlacement", "Error populating Viewpoint Placement pop-up dialogue !!");
    }
    return true;
}

void RotVkNode::placement()
{
    if (rotVkNodeDebug)
        writeTrace("RotVkNode::placement", getNameString());
    // The node becomes current even when no window hooks are installed; only the dialog steps
    // below depend on them.
    makeCurrent();
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows)
        return;
    SceneViewHooks* hooks = sceneViewHooks(view);
    const int borderColour = (view && hooks) ? hooks->getBorderColour() : 0;
    if (windows->populateViewpointPlacement(*this, getName(), borderColour) != 0)
        writeTrace("RotVkNode::placement", "Error populating Viewpoint Placement pop-up dialogue !!");
    // The dialog is shown even if filling it failed, so one call can trace both errors.
    if (windows->showViewpointPlacement() != 0)
        writeTrace("RotVkNode::placement", "Error showing Viewpoint Placement pop-up dialogue !!");
}

// Moves scans from one top folder name to another. Only the first component of each path counts:
// with "s1\a.qjc" and "s2\b.qjc", a child named "s1\scan.qjc" becomes "s2\scan.qjc", and the
// "b.qjc" part is never used.
void RotVkNode::renameScanFiles(const std::string& oldPath, const std::string& newPath)
{
    const std::string oldStub = stubOf(oldPath);
    const std::string newStub = stubOf(newPath);
    std::cout << "oldStubPart: " << oldStub << std::endl;
    std::cout << "newStubPart: " << newStub << std::endl;
    // The stub must be the whole first component of a name: "s1" is not the
    // first component of "s12\scan.qjc".
    const std::string prefix = oldStub + "\\";
    for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::Scan)) {
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            RotVkNode* node = viewpoint->getChildNode(i);
            const std::string name = node->getNameString();
            if (name.find(".qjc") == std::string::npos || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::cout << "before: " << name << std::endl;
            // Cutting at the stub's length, not the prefix's, keeps the backslash: "s1\scan.qjc"
            // leaves "\scan.qjc", which goes behind the new stub.
            const std::string renamed = newStub + name.substr(oldStub.size());
            std::cout << "after: " << renamed << std::endl;
            // Going through renameNode rather than setName keeps the tree item's text in step with
            // the name. Its answer is not looked at, so a refused name leaves that node as it was
            // and the loop goes on.
            node->renameNode(renamed.c_str());
        }
    }
}

// Looks for the file of each scan node under the viewpoints and records the outcome on the node
// and in the tree. The answer is this node's own number of children, not the number of scans
// checked or missing.
int RotVkNode::checkScanFiles()
{
    for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::All)) {
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
            if (!node)
                continue;
            const bool found = node->scanFileExists();
            // The outcome is stored because tellScanLocations does not search for scans itself but
            // reads getScanFileFound, so this check has to run before that report.
            node->setScanFileFound(found);
            node->markMissingScan(!found);
        }
    }
    return getNumChildren();
}

// Gathers up to three lists into one message, so the user gets a single box instead of one per
// file. Nothing is logged or shown when all three are empty.
void RotVkNode::tellScanLocations()
{
    std::vector<std::string> missing;
    std::vector<std::string> moved;
    for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::All)) {
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
            const std::string name = node ? node->getNameString() : std::string();
            // A child that is no scan node, or whose name has no dot and so no file extension,
            // goes into neither list.
            if (!node || name.find('.') == std::string::npos)
                continue;
            if (!node->getScanFileFound())
                missing.push_back(missingScanText(*node, modelFolder));
            else if (node->getScanFoundElsewhere())
                moved.push_back(node->getShownName() + "  ->  " + orv::platform::shownPath(node->getLocatedScanFile()));
        }
    }
    // The plans not found are kept as the model names them, and shown in no
    // plan pane (one found that is no file to read has been named already).
    std::vector<std::string> plans;
    for (const ReportPlanRecord& plan : unfoundPlans) {
        // Folder "plans/" with file "a\b.dxf" is looked for as "plans/a/b.dxf". Without a folder
        // the name is used as it stands, and a relative one is then tested against the current
        // directory.
        const std::string path = plan.nameFolder.empty() || isAbsoluteFileName(plan.fileName)
            ? plan.fileName
            : orv::platform::withoutTrailingSeparator(plan.nameFolder) + "/"
                + orv::platform::toForwardSlashes(plan.fileName);
        if (!QFileInfo::exists(QString::fromStdString(path)))
            plans.push_back(orv::platform::shownPath(path));
    }
    std::string text;
    // The blank line goes in front of a section only when text already holds one, so the message
    // never starts with empty lines, whichever list comes first.
    const auto add = [&text](const std::string& heading, const std::vector<std::string>& items) {
        if (!items.empty())
            text += std::string(text.empty() ? "" : "\n\n") + heading + messageList(items, heading);
    };
    add("These scans of the model were not found (their nodes are marked \"!\"):", missing);
    add("These scans were not found where the model records them; these files are used instead:", moved);
    add("These plans of the model were not found; they are kept as the model names them:", plans);
    if (text.empty())
        return;
    logStream() << "RotVkNode::tellScanLocations ==> " << text << std::endl;
    // The log line above is written even when no message function is installed.
    if (rotVkMsg)
        rotVkMsg(text.c_str(), MessageError);
}

// Each call that leaves the count above zero refreshes the item and the plans, not only the step
// from 0 to 1.
void RotVkNode::incrementLoaded()
{
    ++loadedCount;
    if (loadedCount <= 0)
        return;
    if (ModelWindowHooks* windows = modelWindowHooks(); windows && theTreeObject)
        windows->setItemLoaded(theTreeObject, true);
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->redrawHookedPlans();
    markMissingScan(false);
}

// The count never drops below zero here, and the item changes only when the last scan goes: from 2
// the first call just leaves 1, and the second reaches 0 and clears the loaded state.
void RotVkNode::decrementLoaded()
{
    if (loadedCount <= 0)
        return;
    if (--loadedCount > 0)
        return;
    if (ModelWindowHooks* windows = modelWindowHooks(); windows && theTreeObject)
        windows->setItemLoaded(theTreeObject, false);
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->redrawHookedPlans();
    markMissingScan(false);
}

// Sets or clears the mark on this node and on its ancestors down to level 1, so a scan's state
// also shows on the viewpoint above it. The walk ends at level 0 or at the first node without a
// tree item.
void RotVkNode::markMissingScan(bool missing)
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows)
        return;
    for (RotVkNode* node = this; node && node->niveau > 0 && node->theTreeObject; node = node->getParentNode())
        windows->setNodeItemMissing(node->theTreeObject, node->isVisible, missing);
}

// Reaches exactly two levels down, the children of this node's children; scan nodes at other
// depths are not repainted.
void RotVkNode::repaintBubbleWindows()
{
    for (int i = 0; i < getNumChildren(); ++i) {
        RotVkNode* child = getChildNode(i);
        for (int k = 0; k < child->getNumChildren(); ++k) {
            if (auto* scanNode = dynamic_cast<ImageNode*>(child->getChildNode(k)))
                scanNode->repaintBubbleViewers();
        }
    }
}
