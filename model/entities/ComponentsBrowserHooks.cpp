/*
 * Answers what the components browser's rows and pages ask for: making and repainting rows,
 * deleting and renaming entries, picking menu tables and running menu commands. Most methods of
 * the hooks object only forward, to free functions or to the browser host when there is one. The
 * state here is three function pointers, set through setNodeMenuCommands and
 * setRenamePromptFunction. While they are null, node commands fall back on the clipboard's copy
 * and cut, and a rename counts as cancelled. Deleting and renaming can destroy the entry they were
 * given, so both fetch what they need afterwards before that happens.
 */
#include "model/entities/ComponentsBrowserHooks.h"
#include "model/scenetree/ModelDocument.h"

#include "model/scenetree/RotVkNode.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ObjectInfoText.h"
#include "model/report/UnreadMarkup.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/MessageKind.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"

#include <memory>

namespace {
NodeMenuCommand nodeMenuCommand = nullptr;
NodeSelectionCommand nodeSelectionCommand = nullptr;

// The scene-tree node an entry's row hangs under, directly or through its
// parent entries; null when there is none.
RotVkNode* nodeOfEntry(const BrowserEntryBase& entry)
{
    // Climbs from the entry towards the root, and the nearest level with a node wins. Within one
    // level an attached node comes before the parent node.
    for (const BrowserEntryBase* e = &entry; e; e = e->parentEntry()) {
        if (const auto* comp = dynamic_cast<const CompBrowserEntry*>(e); comp && comp->attachedNode())
            return comp->attachedNode();
        if (e->parentNode())
            return e->parentNode();
    }
    return nullptr;
}

void repaintRowList(EntityListViewItem* row)
{
    // A null row, or one that is in no list, is skipped. The whole viewport is updated, not just
    // the one row.
    if (QTreeWidget* list = row ? row->treeWidget() : nullptr)
        list->viewport()->update();
}

std::vector<const std::list<PopFunction>*> takeTables(std::vector<const std::list<PopFunction>*>* tables)
{
    // Takes ownership of the vector, so it is freed on return while the caller gets a copy. The
    // lists it points to are not freed. Null gives an empty result.
    std::unique_ptr<std::vector<const std::list<PopFunction>*>> owned(tables);
    return owned ? *owned : std::vector<const std::list<PopFunction>*>();
}

// Paste needs the clipboard's contents, so callers use this test to decide whether to empty the
// clipboard first.
bool isPasteEntry(int menu, int index) { return (menu == 0 && index == 3) || (menu == 1 && index == viewpointPasteIndex); }

// What the browser runs of a node menu entry when no scene-tree handler is
// installed: the clipboard's own entries.
void runClipboardEntry(RotVkNode* node, int menu, int index)
{
    // Copy and cut sit at different indices in each menu: 6 and 7 in menu 1, 9 and 10 in menu 2.
    // Any other pair does nothing here.
    if ((menu == 1 && index == 6) || (menu == 2 && index == 9))
        copyNodeToClipboard(node);
    else if ((menu == 1 && index == 7) || (menu == 2 && index == 10))
        cutNodeToClipboard(node);
}

RenamePromptFunction renamePrompt = nullptr;
} // namespace

void setRenamePromptFunction(RenamePromptFunction function) { renamePrompt = function; }
RenamePromptFunction renamePromptFunction() { return renamePrompt; }

int ComponentsBrowserHooks::renameObjectPrompt(std::string& name, const char* text, const char* caption)
{
    return renamePrompt ? renamePrompt(name, text, caption) : -1;
}

void setNodeMenuCommands(NodeMenuCommand single, NodeSelectionCommand selection)
{
    nodeMenuCommand = single;
    nodeSelectionCommand = selection;
}
NodeMenuCommand nodeMenuCommandInstalled() { return nodeMenuCommand; }

void ComponentsBrowserHooks::updateTrafficLight(RotVkNode& node) { refreshNodeTrafficLight(&node); }

ComponentsBrowserHooks& installComponentsBrowserHooks()
{
    // A function-local static is made on the first call and lives until the program ends, so the
    // pointers registered below stay valid. Later calls register the same object again.
    static ComponentsBrowserHooks hooks;
    setBrowserEntryHooks(&hooks);
    setBrowserPageHooks(&hooks);
    // Hooks that are already installed stay in place, as they may answer more than this object
    // does.
    if (!modelWindowHooks())
        setModelWindowHooks(&hooks);
    return hooks;
}

// ---- delete and rename ----

void deleteBrowserEntry(BrowserEntryBase& entry)
{
    // Undo cannot bring an entry back: the user agrees first.
    const char* name = entry.getName();
    // Only the answer 1 goes on; with any other the entry is left untouched.
    if (compBrowserMessage(formatMessage("Are you sure you wish to\ndelete '%s'?", name ? name : ""), MessageQuestion)
        != 1)
        return;
    // Looked up before the removal, because the search reads the entry and its parents. The host
    // likewise drops its overlay while the entry still exists.
    RotVkNode* node = nodeOfEntry(entry);
    if (ComponentsBrowserHost* host = componentsBrowserHost())
        host->removeBubbleOverlayEntry(entry);
    if (auto* target = dynamic_cast<Target*>(&entry)) {
        // The node's map owns its targets: taking the target out of the node
        // (and its scan) destroys it with its row.
        const std::string name = target->name;
        // The name was copied first because removeTarget destroys the target, and with it the
        // string that a reference would point to.
        if (target->parentNode())
            target->parentNode()->removeTarget(name);
        else
            target->removeFromOwner();
    } else {
        // The owner lets go of the entry before it is deleted, so it is not left holding a
        // dangling pointer. From here on only the node may be used.
        entry.removeFromOwner();
        delete &entry; // its row goes with it
    }
    if (node) {
        if (EntityListViewItem* row = node->getListItem(false))
            repaintRowList(row);
        node->redrawImageWindow();
        node->redrawView();
    }
}

void renameBrowserEntry(BrowserEntryBase& entry)
{
    const char* current = entry.getName();
    std::string name = current ? current : "";
    ModelWindowHooks* windows = modelWindowHooks();
    // Asks through the installed window hooks rather than calling the prompt directly, so an
    // object installed in place of this one gives the answer. Without hooks the answer is -1, the
    // same as cancelling.
    const int answer = windows ? windows->renameObjectPrompt(name, "Enter New Name", "New Name") : -1;
    bool renamed = false;
    if (answer == 0) {
        // When setName refuses the name, the row keeps its old text and the user is told. The
        // activation further down runs in either case, and after a cancelled prompt too.
        if (entry.setName(name.c_str(), false)) {
            if (EntityListViewItem* row = entry.listItem())
                row->setColumnText(0, name);
            renamed = true;
        } else {
            compBrowserMessage("A target of this name already exists", MessageInformation);
        }
    }
    // The activation may re-key the renamed target itself, which replaces
    // the entry (and its row) with a copy: only the map is used afterwards.
    auto* target = dynamic_cast<Target*>(&entry);
    // Read before the activation, since the target may no longer exist after it.
    TargetMap* map = target ? target->ownerMap : nullptr;
    if (ComponentsBrowserHost* host = componentsBrowserHost())
        host->activateTargetInBubble(entry);
    // A renamed target must also be found under its new name in its map.
    if (renamed && map && !map->empty())
        map->begin()->second.rekeyRenamedTarget();
    // Looks the target up again by its new name instead of using the earlier pointer, which may be
    // stale. When nothing is found, nobody is notified.
    if (Target* edited = renamed && map ? map->findTarget(name) : nullptr)
        notifyTargetEdited(*edited);
}

// ---- BrowserEntryHooks ----

EntityListViewItem* ComponentsBrowserHooks::createRow(BrowserEntryBase& entry) { return createEntryRow(entry); }

void ComponentsBrowserHooks::destroyRow(EntityListViewItem* row) { destroyListItem(row); }

void ComponentsBrowserHooks::repaintRowIcon(BrowserEntryBase& entry, int state)
{
    refreshTargetIcon(&entry, state != 0);
}

void ComponentsBrowserHooks::refreshEntry(BrowserEntryBase& entry) { repaintRowList(entry.listItem()); }

void ComponentsBrowserHooks::deleteEntry(BrowserEntryBase& entry) { deleteBrowserEntry(entry); }

void ComponentsBrowserHooks::renameEntry(BrowserEntryBase& entry) { renameBrowserEntry(entry); }

void ComponentsBrowserHooks::entryDestroyed(BrowserEntryBase*)
{
    // Nothing to forget: a multiple-selection command walks the selected
    // rows, and a row leaves the selection when its entry destroys it.
}

// ---- BrowserPageHooks ----

std::vector<const std::list<PopFunction>*> ComponentsBrowserHooks::pageMenuTables(int t)
{
    // Sorts the item type into one of three table sets. For example 112 gets the node tables, 107
    // the standalone ones and 131 the info ones, while 105 and 135 fall in the gaps and get no
    // tables.
    if (t == 100 || t == 102 || t == 103 || (t >= 110 && t <= 113) || (t >= 121 && t <= 125))
        return takeTables(nodeMenuTables());
    if (t == 104 || (t >= 106 && t <= 108) || t == 128)
        return takeTables(standaloneMenuLists());
    if ((t >= 130 && t <= 134) || t == 136)
        return takeTables(infoMenuLists());
    return {};
}

// The leading :: reaches the free function; a plain name would find this method instead.
std::vector<int> ComponentsBrowserHooks::nodeMenuFilter(RotVkNode& node) { return ::nodeMenuFilter(&node); }

std::vector<int> ComponentsBrowserHooks::entryMenuFilter(BrowserEntryBase& entry) { return ::entryMenuFilter(&entry); }

int ComponentsBrowserHooks::nodeMenuChosen(RotVkNode* node, int menu, int index)
{
    // An installed command takes over completely: its result is returned, and the clipboard is not
    // touched here.
    if (nodeMenuCommand)
        return nodeMenuCommand(node, menu, index, 0);
    if (!node)
        return 0;
    // Comes after the null check, so a call without a node leaves the clipboard as it was.
    // Commands other than paste empty it even when they do nothing else; copy and cut then fill it
    // afresh.
    if (!isPasteEntry(menu, index))
        nodeClipboard().nodes.clear();
    runClipboardEntry(node, menu, index);
    return 1;
}

int ComponentsBrowserHooks::processNodeSelection(const std::vector<RotVkNode*>& nodes, int menu, int index)
{
    if (nodeSelectionCommand)
        return nodeSelectionCommand(nodes, menu, index);
    // Emptied once, ahead of the loop. Doing it for each node would throw away what the earlier
    // nodes of the selection had put there.
    if (!isPasteEntry(menu, index))
        nodeClipboard().nodes.clear();
    for (RotVkNode* node : nodes)
        runClipboardEntry(node, menu, index);
    return 0;
}

int ComponentsBrowserHooks::linkCallCmpBrsr(BrowserEntryBase& entry, int table, int item)
{
    return linkCallEntry(entry, table, item);
}

int ComponentsBrowserHooks::infoRowMenuChosen(BrowserEntryBase& entry, int table, int item)
{
    // Only a CompBrowserEntry has these menu actions; for another kind of entry the result is 0.
    // Table 0, item 0 goes straight to its copy method, and the rest goes through executeMenuItem.
    auto* comp = dynamic_cast<CompBrowserEntry*>(&entry);
    if (!comp)
        return 0;
    if (table == 0 && item == 0)
        return comp->copyToClipboard(0, 0);
    return comp->executeMenuItem(table, item, 0);
}

void ComponentsBrowserHooks::clearAnnotationHighlights(threeDrawClass_c* view)
{
    if (ModelDocument* model = modelDocumentOf(view))
        model->clearAnnotationMarks();
}

void ComponentsBrowserHooks::annotationClicked(BrowserEntryBase& entry)
{
    if (ComponentsBrowserHost* host = componentsBrowserHost())
        host->activateAnnotation(entry);
}

void ComponentsBrowserHooks::annotationScanClicked(BrowserEntryBase& entry)
{
    if (ComponentsBrowserHost* host = componentsBrowserHost())
        host->activateAnnotationScan(entry);
}

void ComponentsBrowserHooks::showAnnotation(BrowserEntryBase& entry)
{
    if (ComponentsBrowserHost* host = componentsBrowserHost())
        host->goToAnnotation(entry);
}

void ComponentsBrowserHooks::targetClicked(BrowserEntryBase& entry)
{
    // What the target's element in the model report held that the program
    // does not read is shown where an object's is: on the Object Info page.
    if (auto* target = dynamic_cast<Target*>(&entry); target && target->kept)
        showInfoRows(infoNameAndTypeRows(target->name.c_str(), "TARGET") + infoUnreadRows(target->kept.get()), false);
    // Runs for every entry clicked, whether or not it is a target with kept content.
    if (ComponentsBrowserHost* host = componentsBrowserHost())
        host->activateTargetInBubble(entry);
}

void ComponentsBrowserHooks::showEntryThroughParent(BrowserEntryBase& entry, const ItemObject& parentObject)
{
    // Entries that are not targets are ignored.
    if (auto* target = dynamic_cast<Target*>(&entry))
        selectTargetFromItem(parentObject.node(), target);
}

// ---- ModelWindowHooks: the browser's half ----

void ComponentsBrowserHooks::showObjectInfoRows(const std::string& rows, bool showPage)
{
    ::showObjectInfoRows(rows, showPage);
}

void ComponentsBrowserHooks::forgetObjectInfoRows(const ThreeDEntity* entity) { clearObjectInfoOf(entity); }
// Without the :: this method would call itself without end, as the free function has the same name
// and parameter. The same holds for objectInfoDescribes below.
void ComponentsBrowserHooks::describeObjectInfoOf(const ThreeDEntity* entity) { ::describeObjectInfoOf(entity); }
bool ComponentsBrowserHooks::objectInfoDescribes(const ThreeDEntity* entity) { return ::objectInfoDescribes(entity); }
