/*
 * Builds the context menus of the three node levels once and decides, for the node at hand, which
 * entries are left out. A caller takes a list from nodeMenu and the positions to omit from
 * nodeMenuFilter, which adjusts labels in the shared list before it computes the flags. Entries
 * are addressed by position throughout, so the lists, the filter rules and viewpointPasteIndex
 * have to change together. The rest carries out commands from the browser: filling the node
 * clipboard, changing visibility, selecting targets and running the node submenus, whose outcome
 * is reported through an out parameter.
 */
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/ModelDocument.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/EntityMenuCommands.h"
#include "services/NotAvailable.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"
#include "services/Messages.h"
#include "services/PopFunction.h"

#include <iostream>

int viewpointPasteIndex = 8;

namespace {

// Entries in these lists are changed in place when a label is adjusted, so all nodes of a level
// share the current wording.
struct NodeMenus {
    bool built = false;
    std::list<PopFunction> world;
    std::list<PopFunction> viewpoint;
    std::list<PopFunction> scanNode;
};

NodeMenus& nodeMenus()
{
    // The static object lives until the program ends, so the list pointers that nodeMenu hands out
    // stay valid.
    static NodeMenus menus;
    return menus;
}

// The longest browser-entry menu has eight entries; the flags of an entry
// are given room for every master entry.
constexpr int entryFlagCount = 47;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string extensionOf(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of("/\\");
    // A dot that lies before the last slash belongs to a folder: "a.b/scan" has no extension,
    // "a.b/scan.qjc" has qjc. Case is kept, so the comparisons in the filter tell QJC from qjc.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return name.substr(dot + 1);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap round for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const RotVkNode* worldOf(const RotVkNode* node)
{
    const RotVkNode* world = node->getWorldView();
    // Falls back to the node itself, so the callers can search from the result without a null
    // test.
    return world ? world : node;
}

bool clipboardStartsWithLevel(int level)
{
    const NodeClipboard& clipboard = nodeClipboard();
    // Only the first node is looked at; it stands for the level of the whole clipboard.
    return !clipboard.nodes.empty() && clipboard.nodes.front() && clipboard.nodes.front()->getLevel() == level;
}

// A flag of 1 means the entry is omitted. Positions outside the list are ignored, which also
// covers viewpointPasteIndex, a variable that other code can change.
void leaveOut(std::vector<char>& flags, std::initializer_list<int> entries)
{
    for (int e : entries)
        if (e >= 0 && e < int(flags.size()))
            flags[e] = 1;
}

void leaveOutRange(std::vector<char>& flags, int first, int last)
{
    for (int e = first; e <= last && e < int(flags.size()); ++e)
        flags[e] = 1;
}

// Takes back an earlier leaveOut, so it has to run after the rule it makes an exception to.
void showAgain(std::vector<char>& flags, std::initializer_list<int> entries)
{
    for (int e : entries)
        if (e >= 0 && e < int(flags.size()))
            flags[e] = 0;
}

// Relabels the first entry whose label holds either text.
void adjustLabel(std::list<PopFunction>& menu, const char* first, const char* second, bool wantSecond,
    const char* firstLabel, const char* secondLabel)
{
    for (PopFunction& entry : menu) {
        const bool hasFirst = contains(entry.label, first);
        const bool hasSecond = contains(entry.label, second);
        if (!hasFirst && !hasSecond)
            continue;
        if (hasFirst && wantSecond)
            entry.label = secondLabel;
        else if (hasSecond && !wantSecond)
            entry.label = firstLabel;
        // Stopping at the first match matters in the world menu: "Register All Scans" also occurs
        // in the label of the following entry, which must keep its own text.
        return;
    }
}

// Appends at *count without resetting it or checking for room, so the caller starts the count at 0
// and supplies an array as long as the flags.
void collect(const std::vector<char>& flags, int* count, int* positions)
{
    for (int i = 0; i < int(flags.size()); ++i)
        if (flags[i] && positions && count)
            positions[(*count)++] = i;
}

} // namespace

// ---- menus ----

void RotVkNode::initNodeMenus()
{
    NodeMenus& m = nodeMenus();
    // A second run would append the entries again, double the menus and spoil the positions the
    // filter relies on.
    if (m.built)
        return;
    m.built = true;
    // The empty strings take up positions too: Paste is entry 3 and Register All Scans entry 12.
    // An entry inserted here shifts the numbers in getTopMenuFilter.
    appendMenuEntries(m.world,
        { "New Empty &Viewpoints", "&New Viewpoints from File", "", "Pa&ste", "", "&Import Model", "",
            "&Placement ...", "Propa&gate", "&Apply Current Transforms to Images",
            "&Write Model Report Targets to Images", "", "&Register All Scans",
            "&Register All Scans and Bundle Adjust", "&Bundle Adjust", "", "&Find AutoTargets in all Scans" });
    appendMenuEntries(m.viewpoint,
        { "&Add Active Scan", "&Registration Reference", "Register &to Reference", "Register with &Objects",
            "Register with &Targets", "", "&Copy", "Cu&t", "Pa&ste", "&Rename ...", "&Delete", "", "Sho&w", "&Hide",
            "", "&Placement ...", "Propa&gate", "", "E&xport nodes as OVO file" });
    appendMenuEntries(m.scanNode,
        { "&Load Scan", "&Reload Scan", "&Unload Scan", "&Update Scan Header", "&View Scan in 2D Image Window",
            "&View Scan in Bubble Window", "&Load Scan, view in 2D Image Window",
            "&Load Scan, view in Bubble Window", "", "&Copy", "Cu&t", "&Delete", "", "Sho&w", "&Hide", "",
            "&Placement ...", "", "&Show Thinned Points", "&Hide Thinned Points", "&Find AutoTargets",
            "Calculate errors to survey", "Lock", "Unlock", "Export as CRD" });
    viewpointPasteIndex = 8;
}

std::list<PopFunction>* nodeMenu(int level)
{
    // Building on demand means callers need not call initNodeMenus first. An unknown level yields
    // null.
    RotVkNode::initNodeMenus();
    NodeMenus& m = nodeMenus();
    switch (level) {
    case 0:
        return &m.world;
    case 1:
        return &m.viewpoint;
    case 2:
        return &m.scanNode;
    default:
        return nullptr;
    }
}

// Sets flags for the entries to omit and relies on the caller to pass a vector of the menu's size,
// cleared to 0. The rules add up in order, and one rule may flag an entry that another has already
// flagged.
void RotVkNode::getTopMenuFilter(std::vector<char>& flags) const
{
    const bool registration = registrationDisciplineActive();
    const RotVkNode* world = worldOf(this);
    switch (niveau) {
    case 0: {
        // Viewpoints are pasted into the world, so Paste and the separator after it go when the
        // clipboard does not start with a level 1 node.
        if (!clipboardStartsWithLevel(1))
            leaveOut(flags, { 3, 4 });
        // A model of a report or of the model database holds the targets its
        // scans are written from.
        std::string modelFile;
        bool fromDatabase = false;
        if (const ModelDocument* model = getDocument()) {
            modelFile = model->modelPath();
            fromDatabase = model->inModelDatabase();
        }
        if (!((endsWith(modelFile, "ovr") || fromDatabase) && registration))
            leaveOut(flags, { 10 });
        if (!registration)
            leaveOut(flags, { 5, 6 });
        // Without a qjc scan there is nothing to register, so the whole group from its separator
        // to the search for targets disappears.
        if (countQjcScans() < 1 || !registration)
            leaveOutRange(flags, 11, 16);
        if (world->findNodeByItemType(142))
            leaveOut(flags, { 13 });
        // Without the registration discipline only entry 7, the placement, is left, whatever the
        // rules above decided.
        if (!registration) {
            for (int i = 0; i < int(flags.size()); ++i)
                if (i != 7)
                    flags[i] = 1;
        }
        break;
    }
    case 1: {
        if (!clipboardStartsWithLevel(2))
            leaveOut(flags, { viewpointPasteIndex });
        // Of Show and Hide only the one that would change something is kept; a visible viewpoint
        // loses Show.
        leaveOut(flags, { isVisible ? 12 : 13 });
        const bool isReference = getReferenceViewpoint() == this;
        // A viewpoint that already is the reference cannot be chosen again, nor can it be
        // registered to itself in the next rule. Both entries also need a loaded first scan.
        if (!firstScanLoaded() || isReference)
            leaveOut(flags, { 1 });
        if (!getReferenceViewpoint() || !firstScanLoaded() || isReference)
            leaveOut(flags, { 2 });
        leaveOut(flags, { 3 });
        if (!registration)
            leaveOut(flags, { 0, 4, 5 });
        if (getItemType() == 124)
            leaveOut(flags, { 3, 4, 6, 7, 9, 10, 11, 14, 15, 16 });
        // What survives here is Placement and one of Show and Hide.
        if (!registration) {
            leaveOutRange(flags, 0, 11);
            leaveOut(flags, { 14, 16, 17, 18 });
        }
        break;
    }
    case 2: {
        const bool loaded = getImageInterface() != nullptr;
        const std::string extension = extensionOf(getName());
        if (getParentNode() && getParentNode()->getItemType() == 124) {
            leaveOut(flags, { 0, 8, 9, 10 });
            leaveOutRange(flags, 15, 20);
        }
        leaveOut(flags, { 15, 17, 20, 21 });
        // An unloaded qjc scan keeps Load Scan and the two entries that load and view in one step;
        // an unloaded scan of another kind keeps only Load Scan out of the first eight.
        if (loaded) {
            leaveOut(flags, { 0, 1, 6, 7 });
            if (extension == "xyz")
                leaveOut(flags, { 3 });
        } else if (extension == "qjc") {
            leaveOutRange(flags, 1, 5);
        } else {
            leaveOutRange(flags, 1, 7);
        }
        leaveOut(flags, { isVisible ? 13 : 14 });
        // Locking, unlocking and export are hidden for all scan nodes first. The node found for
        // type 141 then gets Lock and export back, the one found for type 142 Unlock and export.
        leaveOut(flags, { 18, 19, 21, 22, 23, 24 });
        if (world->findNodeByItemType(141) == this)
            showAgain(flags, { 22, 24 });
        else if (world->findNodeByItemType(142) == this)
            showAgain(flags, { 23, 24 });
        if (!registration)
            leaveOut(flags, { 9, 10, 11, 12, 16, 17 });
        break;
    }
    default:
        logStream() << "RotVkNode::getTopMenuFilter ==> invalid niveau = " << niveau << std::endl;
        break;
    }
}

void createMenuFiltersCmpBrsrNodes(RotVkNode* node, int* count, int* positions)
{
    if (!node)
        return;
    std::list<PopFunction>* menu = nodeMenu(node->getLevel());
    if (!menu) {
        logStream() << "createMenuFiltersCmpBrsrNodes ==> invalid rvk->niveau = " << node->getLevel() << std::endl;
        return;
    }
    const RotVkNode* world = worldOf(node);
    // The list is shared by all nodes of the level and may still carry the label set for the node
    // asked about before, so the label is set in both directions on each call.
    if (node->getLevel() == 1)
        adjustLabel(*menu, "Add Active", "Load Survey", node->getItemType() == 124, "Add Active Scan", "Load Survey");
    else if (node->getLevel() == 0)
        adjustLabel(*menu, "Register All Scans", "Register Bundle to Survey", world->findNodeByItemType(142) != nullptr,
            "&Register All Scans", "&Register Bundle to Survey");
    // One flag for each entry, all cleared, so an entry stays in the menu unless a rule omits it.
    std::vector<char> flags(menu->size(), 0);
    node->getTopMenuFilter(flags);
    collect(flags, count, positions);
}

std::vector<int> nodeMenuFilter(RotVkNode* node)
{
    // The array must hold as many positions as the longest node menu, since collect does not check
    // the bound. A null node or an unknown level leaves the count at 0 and gives an empty result.
    int positions[scanNodeMenuSize];
    int count = 0;
    createMenuFiltersCmpBrsrNodes(node, &count, positions);
    return std::vector<int>(positions, positions + count);
}

void selectedMenuIndices(BrowserEntryBase* owner, int* count, int* positions)
{
    if (!owner)
        return;
    // The entry sets its flags in a plain array without being told its length, so the array must
    // cover the highest position it may set.
    int flags[entryFlagCount] = {};
    owner->setPopUpMenuFlags(flags);
    for (int i = 0; i < entryFlagCount; ++i)
        if (flags[i] && positions && count)
            positions[(*count)++] = i;
}

std::vector<int> entryMenuFilter(BrowserEntryBase* owner)
{
    int positions[entryFlagCount];
    int count = 0;
    selectedMenuIndices(owner, &count, positions);
    return std::vector<int>(positions, positions + count);
}

// The caller owns the returned vector but not the lists it points to. The node menus come first,
// so index 0 to 2 equals the node level, and the entry menus follow from index 3.
std::vector<const std::list<PopFunction>*>* nodeMenuTables()
{
    auto* tables = new std::vector<const std::list<PopFunction>*> { nodeMenu(0), nodeMenu(1), nodeMenu(2) };
    for (const std::list<PopFunction>* menu : modelEntryMenuLists())
        tables->push_back(menu);
    return tables;
}

// ---- the node clipboard ----

void copyNodeToClipboard(RotVkNode* node)
{
    // The node is only noted here; nothing is taken out of the tree, for a cut either. Further
    // nodes are appended, while the mode is one value for the whole clipboard and follows the last
    // call.
    if (!node)
        return;
    NodeClipboard& clipboard = nodeClipboard();
    clipboard.nodes.push_back(node);
    clipboard.mode = NodeClipboard::Copy;
}

void cutNodeToClipboard(RotVkNode* node)
{
    if (!node)
        return;
    NodeClipboard& clipboard = nodeClipboard();
    clipboard.nodes.push_back(node);
    clipboard.mode = NodeClipboard::Cut;
}

// ---- browser entry points ----

void setNodeVisibleFromItem(RotVkNode* node, bool on)
{
    if (!node) {
        std::cout << "rvk NULL" << std::endl;
        return;
    }
    node->setVisibility(on);
    node->redrawView();
}

void refreshAnnotationsAndRedraw(RotVkNode* node)
{
    if (!node)
        return;
    SceneViewHooks* hooks = sceneViewHooks(node->getView());
    // The model's marks are left alone when the view shows a single scan; the redraw happens in
    // both cases.
    if (hooks && node->getView() && !hooks->isSingleScanView())
        if (ModelDocument* model = node->getDocument())
            model->clearAnnotationMarks();
    node->redrawView();
}

void raiseBubbleWindowsOf(RotVkNode* node)
{
    if (node)
        node->raiseBubbleWindows();
}

void updatePlacementOf(RotVkNode* node)
{
    if (!node)
        return;
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->updateViewpointPlacement(*node);
}

bool isViewpointNode(const RotVkNode* node) { return node && node->getLevel() == 1; }

bool isLoadedScanNode(const RotVkNode* node)
{
    return node && node->getLevel() == 2 && node->getImageInterface() != nullptr;
}

// The value -1 for a null node cannot be mistaken for a level, as 0 is the world.
int getNodeLevel(const RotVkNode* node) { return node ? node->getLevel() : -1; }

int getNodeMenuCode(const RotVkNode* node) { return node ? node->getPopUpMenuCode() : 999; }

bool sameEntityMenuCode(ThreeDEntity* a, ThreeDEntity* b)
{
    // Two null entities do not count as equal.
    return a && b && a->getPopUpMenuCode() == b->getPopUpMenuCode();
}

void selectTargetFromItem(RotVkNode* node, Target* target)
{
    if (!target)
        return;
    // The marks of the whole set are cleared before this one is set, which leaves a single marked
    // target. This happens without a node too; only the move to the target needs one.
    target->clearMarksInSet();
    target->mark = true;
    if (!node)
        return;
    // Type 1 moves the bubble view to the position and type 0 moves to the target itself; targets
    // of other types are only marked.
    if (target->targetType == 1)
        node->moveBubbleToTarget(Vector3d(target->position.x, target->position.y, target->position.z));
    else if (target->targetType == 0)
        node->moveToTarget(target);
}

// ---- the node's submenus in the Modelling Control lists ----

namespace {
int createNewSubmenu(RotVkNode& node, int submenuIndex, int* out)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::viewlistCreateNewSubmenu==> calling menu index " << submenuIndex << std::endl;
    const int type = getEntityTypeFromMenuIndex(submenuIndex);
    // The code 666 stands for an index without an entity type. Nothing is created, and out keeps
    // the 1 that linkCallListViewRoot stored.
    if (type == 666)
        return 1;
    EntityFactory factory = entityFactory();
    const std::string noName;
    if (!factory)
        reportNotAvailable("setEntityFactory");
    // The factory's result is reduced to 1 or 0, so out tells whether something was created.
    if (factory && out)
        *out = factory(nullptr, type, &node, submenuIndex, nullptr, &noName, 0) ? 1 : 0;
    return 1;
}

int displaySubmenu(RotVkNode& node, int submenuIndex)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::viewlistDisplaySubmenu ==> calling menu index " << submenuIndex << std::endl;
    // Each index hands a different member function to the same tree walk. An unknown index changes
    // nothing but still leads to a redraw.
    switch (submenuIndex) {
    case 0:
        node.traverseTree(&ThreeDEntity::showBranch, 0);
        break;
    case 1:
        node.traverseTree(&ThreeDEntity::hideBranch, 0);
        break;
    case 2:
        node.traverseTree(&ThreeDEntity::enableBranch, 0);
        break;
    case 3:
        node.traverseTree(&ThreeDEntity::disableBranch, 0);
        break;
    default:
        break;
    }
    node.redrawView();
    return 1;
}

int cloudsSubmenu(RotVkNode& node, int submenuIndex, int* out)
{
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::viewlistCloudsSubmenu ==> calling menu index " << submenuIndex << std::endl;
    // Index 0 moves the clouds and index 1 only the unused ones. With three clouds moved out
    // becomes 1, with none it becomes 0.
    if (submenuIndex == 0 || submenuIndex == 1) {
        // The node's own objects only, not those of its children.
        const int moved = node.traverseTreeWithArg(
            submenuIndex == 0 ? &ThreeDEntity::moveTreeToCloudBasket : &ThreeDEntity::moveUnusedTreeToCloudBasket, 0, 0);
        if (moved < 1)
            showStatusMessage("No clouds to move to the Cloud Basket.");
        else
            showStatusMessage(formatMessage("%d clouds moved to the Cloud Basket.", moved));
        if (out)
            *out = moved > 0 ? 1 : 0;
    }
    node.redrawView();
    return 1;
}
} // namespace

// The return value is 1 in all branches; whether the command had an effect is told through out. It
// is preset to 1, and only the submenus for creating and for clouds may lower it to 0.
int linkCallListViewRoot(RotVkNode& node, int entry, int* out, int submenuIndex)
{
    if (out)
        *out = 1;
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::linkCallListViewRoot ==> calling menu index " << entry << std::endl;
    switch (entry) {
    case 0:
        return createNewSubmenu(node, submenuIndex, out);
    case 1:
        return displaySubmenu(node, submenuIndex);
    case 2:
        return cloudsSubmenu(node, submenuIndex, out);
    case 21:
        node.refreshAllObjectItems();
        return 1;
    default:
        return 1;
    }
}
