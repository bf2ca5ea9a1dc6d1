// The node menus' commands: the entry points the browser calls and the
// dispatch of each menu entry to the node's operation.

#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/ModelDocument.h"

#include "math/Trace.h"
#include "model/entities/ComponentsBrowserHooks.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/Messages.h"
#include "services/NotAvailable.h"

#include <string>

namespace {
enum NodeMenuNumber { WorldViewMenu = 0, ViewpointMenu = 1, ScanNodeMenu = 2 };

// The paste entries are told apart by menu as well as index, since the same index means something
// else in another menu. They must find the node clipboard still filled.
bool isPaste(int menu, int index)
{
    return (menu == WorldViewMenu && index == 3) || (menu == ViewpointMenu && index == viewpointPasteIndex);
}

// These pairs must match the cases of executeNodeMenuItem that call deleteNodeAndChildren; a pair
// missed here would delete without a question.
bool isDelete(int menu, int index)
{
    return (menu == ViewpointMenu && index == 10) || (menu == ScanNodeMenu && index == 11);
}

// The user's answer to a question of kind 2 (yes 1).
bool confirmed(const std::string& question) { return rotVkMsg && rotVkMsg(question.c_str(), MessageQuestion) == 1; }

// Does nothing without window hooks or when the node has no tree item.
void setBundleItemType(RotVkNode* node, int type)
{
    if (ModelWindowHooks* windows = modelWindowHooks(); windows && node->getTreeObject())
        windows->setItemType(node->getTreeObject(), type);
}
} // namespace

// The clipboard is emptied before the null test and before the question, so a declined Delete
// still leaves it empty. Copy and Cut fit this order because the node goes in afterwards, when the
// entry runs.
int nodeMenuChosen(RotVkNode* node, int menu, int index, int quiet)
{
    if (!quiet && !isPaste(menu, index))
        nodeClipboard().nodes.clear();
    if (!node)
        return 0;
    if (!quiet && isDelete(menu, index)
        && !confirmed("Are you sure you wish to\ndelete '" + node->getShownName() + "'?"))
        return 0;
    return node->executeNodeMenuItem(menu, index);
}

// Runs one entry over many nodes, calling executeNodeMenuItem directly rather than nodeMenuChosen,
// which would empty the clipboard and ask again for each node.
int processNodeSelection(const std::vector<RotVkNode*>& nodes, int menu, int index)
{
    if (!isPaste(menu, index))
        nodeClipboard().nodes.clear();
    if (isDelete(menu, index) && !confirmed("Are you sure you wish to\ndelete multiple nodes?"))
        return 0;
    // Cleared before the walk because an operation may set it to end the walk after its own node,
    // as exportNodes does.
    stopNodeSelection = false;
    std::vector<RotVkNode*>& selection = multiNodeSelection();
    // The walk runs over the shared list, not the caller's vector, because nodes that are deleted
    // are taken out of the shared one.
    selection = nodes;
    // A node that goes (with the nodes below it) leaves the selection; the
    // walk then starts again on what is left.
    for (std::size_t i = 0; i < selection.size() && !stopNodeSelection;) {
        RotVkNode* node = selection[i];
        const std::size_t before = selection.size();
        if (node)
            node->executeNodeMenuItem(menu, index);
        // With a viewpoint and its two scans selected, deleting the viewpoint shrinks the list
        // from 3 to 0 and the walk ends. Going on at i + 1 after a smaller loss would skip nodes
        // that moved down.
        i = selection.size() != before ? 0 : i + 1;
    }
    selection.clear();
    showStatusMessage("");
    return 0;
}

void installNodeMenuCommands() { setNodeMenuCommands(nodeMenuChosen, processNodeSelection); }

// Entry numbers must agree with the menus that send them, so a new entry needs its number here
// and, if it deletes or pastes, in isDelete or isPaste. An unknown menu or index does nothing and
// still gives 1.
int RotVkNode::executeNodeMenuItem(int menu, int index)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::executeNodeMenuItem ==> menu = " << menu << "; index = " << index << std::endl;
    if (menu == WorldViewMenu) {
        switch (index) {
        case 0:
        case 1:
            addToTheseNodes(index == 0);
            break;
        case 9:
            applyTransformsToScans();
            break;
        case 3:
            pasteNode();
            break;
        case 5:
            showNotAvailable("Import Model");
            break;
        case 7:
            placement();
            break;
        case 8:
            propagate(true);
            break;
        case 10:
            writeModelReportTargetsToImages();
            break;
        case 12:
        case 13:
        case 14:
            registerModel(index - 12);
            break;
        case 16:
            findAutoTargets();
            break;
        default:
            break;
        }
    } else if (menu == ViewpointMenu) {
        switch (index) {
        case 0:
            addToThisNode();
            break;
        case 18:
            exportNodes();
            break;
        case 1:
            makeRegistrationReference();
            break;
        case 2:
            showNotAvailable("Register to Reference");
            break;
        case 3:
            registerWithObjects();
            break;
        case 4:
            registerWithTargets();
            break;
        case 6:
            copyNodeToClipboard(this);
            break;
        case 7:
            cutNodeToClipboard(this);
            break;
        case 9:
            rename();
            break;
        case 10:
            // Returns at once afterwards, since no member may be touched once the node has deleted
            // itself.
            deleteNodeAndChildren(this);
            return 1; // this node is gone
        case 12:
            show();
            break;
        case 13:
            hide();
            break;
        case 15:
            placement();
            break;
        case 16:
            propagate(true);
            break;
        default:
            // Tested by name rather than as a numbered case; isPaste uses the same name, so both
            // follow one number.
            if (index == viewpointPasteIndex)
                pasteNode();
            break;
        }
    } else if (menu == ScanNodeMenu) {
        switch (index) {
        case 0:
            loadImage(false, {});
            break;
        case 1:
            takeActiveScan();
            break;
        case 2:
            unloadImage();
            break;
        case 3:
            saveHeader();
            break;
        case 4:
        case 6:
            displayImage();
            break;
        case 5:
        case 7:
            displayBubble(false);
            break;
        case 9:
            copyNodeToClipboard(this);
            break;
        case 10:
            cutNodeToClipboard(this);
            break;
        case 11:
            deleteNodeAndChildren(this);
            return 1; // this node is gone
        case 13:
            show();
            break;
        case 14:
            hide();
            break;
        case 16:
            placement();
            break;
        case 18:
        case 19:
            showThinnedPoints(index == 18);
            break;
        case 20:
            findAutoTargets();
            break;
        case 21:
            calculateErrorsToSurvey();
            break;
        case 24:
            exportCrd();
            break;
        case 22:
            ensureBundleNode(true);
            setBundleItemType(this, LockedBundleItem);
            break;
        case 23:
            setBundleItemType(this, BundleItem);
            break;
        default:
            break;
        }
    }
    return 1;
}

// Asks until a name is accepted or the prompt gives -1. newName carries the last text into the
// next prompt, so a refused name can be corrected instead of typed again.
void RotVkNode::rename()
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::rename" << std::endl;
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows)
        return;
    std::string newName = getNameString();
    for (;;) {
        const int answer = windows->renameObjectPrompt(newName, "Enter New Name", "New Name");
        if (answer == -1)
            return;
        if (answer != 0 || newName.empty()) {
            rotVkMsg("Invalid Viewpoint name!\nPlease use a different name.", MessageError);
        } else if (renameNode(newName.c_str())) {
            // Reached only after renameNode took the name, so a cancelled or refused rename does
            // not mark the model.
            markModelModified();
            return;
        } else {
            rotVkMsg("A Viewpoint with this name already exists!\nPlease use a different name.", MessageError);
        }
    }
}

// Acts only on nodes at niveau 1. Missing window hooks and a non-zero answer from the dialogue end
// in the same log line; the null test stands first in that condition so that the call is not
// reached without hooks.
void RotVkNode::registerWithObjects()
{
    if (niveau != 1)
        return;
    SceneViewHooks* hooks = sceneViewHooks(view);
    ModelWindowHooks* windows = modelWindowHooks();
    const std::string modelName = getDocument() ? getDocument()->modelPath() : std::string();
    const int borderColour = (view && hooks) ? hooks->getBorderColour() : 0;
    if (!windows || windows->showViewpointRegistration(*this, modelName, borderColour) != 0)
        logStream() << "RotVkNode::registerWithObjects ==> error popping-up 'Viewpoint Registration' dialogue!"
                    << std::endl;
}
