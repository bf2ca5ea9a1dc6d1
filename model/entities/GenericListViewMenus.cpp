// The pop-up menus of the list views: which menu an item gets, what its
// filter hides, and where a chosen entry goes.
#include "model/entities/GenericListView.h"

#include "model/entities/EntityMenuCommands.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/GenericPopupMenu.h"
#include "model/entities/ListViewHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/BrowserEntryBase.h"
#include "services/Messages.h"

#include <algorithm>

extern std::string listViewApplicationTitle;

namespace {
enum class PageKind { None, Model, Standalones, Infos };

// Sorts a browser page by the type code of its first item. The codes have gaps, so 101, 105 or 109
// falls through all three tests and gives None, and buildPageMenus then builds nothing for that
// page.
PageKind pageKindOf(int firstItemType)
{
    const int t = firstItemType;
    if (t == 100 || t == 102 || t == 103 || (t >= 110 && t <= 113) || (t >= 121 && t <= 125))
        return PageKind::Model;
    if (t == 104 || (t >= 106 && t <= 108) || t == 128)
        return PageKind::Standalones;
    if ((t >= 130 && t <= 134) || t == 136)
        return PageKind::Infos;
    return PageKind::None;
}

// Covers the same codes as the Standalones case of pageKindOf. Change both together, or a page
// gets its menus while its items no longer find theirs in showBrowserPageMenu.
bool isStandaloneType(int t) { return t == 104 || (t >= 106 && t <= 108) || t == 128; }
bool isAnnotationType(int t) { return t >= 110 && t <= 113; }
// Leaves out 136, which shares the page with these rows but pops up menu 1 instead of menu 0.
bool isInfoRowType(int t) { return t >= 130 && t <= 134; }

void logInvalid(const char* what, int index)
{
    logStream() << "GenericListView::showMenu ==> invalid Components Browser " << what << " = " << index << std::endl;
}

// Compares addresses only and never looks into the item, so it can be asked about an item that has
// already been destroyed.
bool stillSelected(const EntityListViewItem* item)
{
    const auto& selection = listViewShared().sharedSelection;
    return std::find(selection.begin(), selection.end(), item) != selection.end();
}

void reportUnknownError()
{
    showMessage(formatMessage("Unknown error, please save your work and restart %s", listViewApplicationTitle.c_str()),
        MessageError);
}
} // namespace

// Viewpoint and scan-node lists own no menus and borrow those of their world list. The result is
// null when no world list is set, so callers have to test it.
std::vector<GenericPopupMenu*>* GenericListView::menuSet()
{
    if (viewKind == ModellingViewpointList || viewKind == ModellingScanNodeList)
        return modCtrlWorldView ? &modCtrlWorldView->popupMenus : nullptr;
    return &popupMenus;
}

void GenericListView::buildPageMenus(int firstItemType)
{
    if (menusBuilt)
        return;
    // Set before the checks below, so the first item settles the matter for good: a page that
    // starts with an item of type 101 stays without menus even if an item of type 104 follows.
    menusBuilt = true;
    const PageKind kind = pageKindOf(firstItemType);
    if (kind == PageKind::None || !browserPageHooks())
        return;
    // showBrowserPageMenu picks menus by fixed position, on a model page 0 to 2 by node level and
    // 3 to 8 by entry type, so it relies on the order of these tables.
    const auto tables = browserPageHooks()->pageMenuTables(firstItemType);
    if (listViewContextMenuDebug) {
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (kind == PageKind::Model)
                logStream() << "EntityListViewItem::EntityListViewItem ==> creating new GenericPopupMenu for entity "
                               "in Components Browser model page."
                            << std::endl;
            else
                logStream() << "EntityListViewItem::EntityListViewItem ==> creating " << i
                            << " new GenericPopupMenu for entity in Components Browser stand-alones page." << std::endl;
        }
    }
    buildMenus(tables);
}

// The common last step of every right click: finds the menu, sets its filters, notes which list
// was clicked and opens the menu at a global position.
void GenericListView::popUp(
    int index, const std::vector<int>& hidden, const std::vector<int>* submenuHidden, const QPoint& point)
{
    std::vector<GenericPopupMenu*>* menus = menuSet();
    // Catches a missing world list, an index outside the menus and an empty slot. A page whose
    // menus were never built has size 0, so even index 0 ends here with a log line and no menu.
    if (!menus || index < 0 || index >= int(menus->size()) || !(*menus)[index]) {
        logStream() << "GenericListView::showMenu exception caught. this=" << static_cast<const void*>(this)
                    << "; modCtrlWorldView=" << static_cast<const void*>(modCtrlWorldView)
                    << " ==> invalid index = " << index << std::endl;
        return;
    }
    GenericPopupMenu* menu = (*menus)[index];
    // The same menu object serves many items, so the filter is set at every pop-up, even when
    // nothing is to be hidden.
    menu->setFilter(int(hidden.size()), hidden.data());
    // The submenu filter applies to the first submenu only. Callers pass null when they have none.
    if (submenuHidden && menu->submenuCount() > 0)
        menu->getSubmenus()[0]->setFilter(int(submenuHidden->size()), submenuHidden->data());
    // Noted before the menu opens, because a world list reads it to hand the highlight and the
    // choice on to the list that was really clicked.
    listViewShared().menuListView = this;
    menu->popUpMenu(point);
}

// A click on empty space arrives as a null item and gets menu 0 in Modelling Control and
// registration lists; the other kinds show nothing there.
void GenericListView::showMenu(QTreeWidgetItem* raw, const QPoint& point, int /*column*/)
{
    auto* item = dynamic_cast<EntityListViewItem*>(raw);
    if (!item) {
        switch (viewKind) {
        case ModellingWorldList:
        case ModellingViewpointList:
        case ModellingScanNodeList:
            // Without this the chosen entry would still run on the item clicked earlier, since
            // runChosenEntry takes its entity from currentItem.
            releaseCurrentItem();
            popUp(0, {}, nullptr, point);
            break;
        case RegistrationList:
            clearCurrentItem();
            popUp(0, {}, nullptr, point);
            break;
        default:
            break;
        }
        return;
    }
    switch (viewKind) {
    case ModellingWorldList:
    case ModellingViewpointList:
    case ModellingScanNodeList: {
        ThreeDEntity* entity = item->entity();
        const int index = menuCodeOf(entity);
        // Index 0 is the menu for empty space, so an entity may only use 1 to 33 of the 34 tables.
        if (index < 1 || index > 33) {
            logStream() << "GenericListView::showMenu ==> invalid index = " << index << std::endl;
            return;
        }
        // Only the first hiddenCount and displayCount slots are copied into vectors below, so the
        // uninitialised rest of the arrays is not read.
        int hidden[masterEntryCount];
        int displayHidden[masterEntryCount];
        int hiddenCount = 0;
        int displayCount = 0;
        computeMenuFilters(entity, &hiddenCount, hidden, &displayCount, displayHidden);
        const std::vector<int> submenuFilter(displayHidden, displayHidden + displayCount);
        popUp(index, std::vector<int>(hidden, hidden + hiddenCount), &submenuFilter, point);
        break;
    }
    case BrowserPageList:
        showBrowserPageMenu(item, point);
        break;
    case RegistrationList:
        popUp(1, {}, nullptr, point);
        break;
    default:
        break;
    }
}

// Chooses the menu from the item type and, for targets and surveys, also from the depth in the
// tree. runChosenBrowserEntry tests the types in the same order, so a change here usually needs
// one there.
void GenericListView::showBrowserPageMenu(EntityListViewItem* item, const QPoint& point)
{
    const int type = item->getItemType();
    BrowserPageHooks* hooks = browserPageHooks();
    BrowserEntryBase* entry = item->browserEntry();
    // Kept as a lambda so that the hook is asked only after the menu index has passed its check.
    // Without an entry or hooks nothing is hidden.
    auto entryFilter = [&]() { return (entry && hooks) ? hooks->entryMenuFilter(*entry) : std::vector<int>(); };

    if (isBrowserNodeItemType(type)) {
        RotVkNode* node = item->node();
        // A missing node becomes -1, so the range check also covers it. A node of level 2 gets
        // menu 2.
        const int index = node ? node->getLevel() : -1;
        if (index < 0 || index > 2) {
            logInvalid("model page menu index", index);
            return;
        }
        popUp(index, hooks ? hooks->nodeMenuFilter(*node) : std::vector<int>(), nullptr, point);
    } else if (isStandaloneType(type)) {
        const int index = entry ? standaloneMenuIndexOfType(type) : -1;
        if (index < 0 || index > 4) {
            logInvalid("stand-alones page index", index);
            return;
        }
        popUp(index, {}, nullptr, point);
    } else if (isAnnotationType(type)) {
        const int index = entry ? modelEntryMenuIndexOfType(type) : -1;
        // Positions 0 to 2 belong to the scene nodes of the same page, which is why entry menus
        // start at 3.
        if (index < 3 || index > 7) {
            logInvalid("model page menu index", index);
            return;
        }
        popUp(index, entryFilter(), nullptr, point);
    } else if (isTargetOrSurveyType(type)) {
        // The depth tells the two pages apart: depth 3 uses the model page's menus, depth 1 those
        // of the stand-alones page. At another depth no menu appears.
        const int depth = item->depth();
        if (depth == 3) {
            const int index = entry ? modelEntryMenuIndexOfType(type) : -1;
            if (index < 3 || index > 8) {
                logInvalid("targets index", index);
                return;
            }
            popUp(index, entryFilter(), nullptr, point);
        } else if (depth == 1) {
            const int index = entry ? standaloneMenuIndexOfType(type) : -1;
            if (index < 0 || index > 4) {
                logInvalid("stand-alones page index", index);
                return;
            }
            popUp(index, {}, nullptr, point);
        }
    } else if (isInfoRowType(type)) {
        popUp(0, {}, nullptr, point);
    } else if (type == 136) {
        popUp(1, standAloneMenuFilter(), nullptr, point);
    }
}

// Turns the highlighted item id into a menu index and remembers it with the entry index. protFunc
// and protFuncSubmenu get no such arguments and depend on this having run before them.
void GenericListView::protFuncHiLite(int itemId, int entryIndex)
{
    ListViewSharedState& shared = listViewShared();
    // The borrowed menus report to the world list, which passes the call on to the list that
    // popped them up. The comparison with this keeps a list from calling itself without end.
    if (viewKind == ModellingWorldList && shared.menuListView && shared.menuListView != this) {
        shared.menuListView->protFuncHiLite(itemId, entryIndex);
        return;
    }
    if (viewKind == RegistrationList) {
        shared.menuTableIndex = 0;
        shared.menuEntryIndex = entryIndex;
    } else if (viewKind <= ModellingScanNodeList || viewKind == BrowserPageList) {
        std::vector<GenericPopupMenu*>* menus = menuSet();
        if (!menus)
            return;
        // The first menu that contains the id wins. If none does, the remembered indices stay as
        // they were.
        for (std::size_t i = 0; i < menus->size(); ++i) {
            if ((*menus)[i] && (*menus)[i]->containsItem(itemId)) {
                shared.menuTableIndex = int(i);
                shared.menuEntryIndex = entryIndex;
                break;
            }
        }
    } else {
        return;
    }
    if (listViewContextMenuDebug)
        logStream() << "GenericListView::protFuncHiLite ==> tableIndex = " << shared.menuTableIndex
                    << "; tableEntryIndex = " << shared.menuEntryIndex << std::endl;
}

void GenericListView::protFunc()
{
    ListViewSharedState& shared = listViewShared();
    if (viewKind == ModellingWorldList && shared.menuListView && shared.menuListView != this) {
        shared.menuListView->protFunc();
        return;
    }
    // An exception from a command ends here as a message, because it must not travel on through
    // the toolkit's event handling.
    try {
        runChosenEntry();
    } catch (...) {
        reportUnknownError();
    }
}

void GenericListView::runChosenEntry()
{
    const ListViewSharedState& shared = listViewShared();
    const int table = shared.menuTableIndex;
    const int entry = shared.menuEntryIndex;
    switch (viewKind) {
    case ModellingWorldList:
    case ModellingViewpointList:
    case ModellingScanNodeList: {
        int out = 0;
        // The final -1 means that no submenu entry was chosen; protFuncSubmenu passes the submenu
        // index in that place. The entity is null after a click on empty space.
        linkCallModCtrl(owner.node, currentItem ? currentItem->entity() : nullptr, table, entry, &out, -1);
        break;
    }
    case BrowserPageList:
        if (currentItem)
            runChosenBrowserEntry(currentItem);
        break;
    case RegistrationList:
        if (owner.registration)
            owner.registration->linkCallRegTable(currentItem ? currentItem->object().registration() : nullptr, table,
                entry);
        else
            logStream() << "linkCallRegTable ==> both regEnt and rlv are NULL !!" << std::endl;
        break;
    default:
        break;
    }
}

// Runs the remembered entry on the clicked item or on the whole selection. The type of the clicked
// item alone decides which kind of command is run for all of them.
void GenericListView::runChosenBrowserEntry(EntityListViewItem* item)
{
    const ListViewSharedState& shared = listViewShared();
    const int table = shared.menuTableIndex;
    const int index = shared.menuEntryIndex;
    const int type = item->getItemType();
    // With no or one selected item the command goes to the clicked item; with three selected it
    // goes to those three.
    const bool one = selectionCount() < 2;
    // The selected items as they are now; an item that goes while the
    // command runs leaves the shared selection and is skipped.
    const std::vector<EntityListViewItem*> selected = shared.sharedSelection;
    BrowserPageHooks* hooks = browserPageHooks();

    auto runEntries = [&](auto&& run) {
        if (one) {
            if (BrowserEntryBase* entry = item->browserEntry())
                run(*entry);
            return;
        }
        // The check must come before each item is used, since the command run for an earlier entry
        // may have destroyed a later one.
        for (EntityListViewItem* each : selected)
            if (stillSelected(each))
                if (BrowserEntryBase* entry = each->browserEntry())
                    run(*entry);
    };
    auto runAnnotations = [&]() {
        if (one) {
            if (BrowserEntryBase* entry = item->browserEntry())
                entry->executeMenuItem(table, index, 0);
            return;
        }
        // Reset first, or a stop left by an earlier command would end this run after one entry. If
        // the second of three entries raises the flag, the third is not run.
        stopMultipleEntries = false;
        for (EntityListViewItem* each : selected) {
            if (!stillSelected(each))
                continue;
            if (BrowserEntryBase* entry = each->browserEntry())
                entry->executeMenuItem(table, index, 0);
            if (stopMultipleEntries)
                break;
        }
    };
    auto runStandalones = [&]() {
        if (hooks)
            runEntries([&](BrowserEntryBase& entry) { hooks->linkCallCmpBrsr(entry, table, index); });
    };

    if (isBrowserNodeItemType(type)) {
        if (!hooks)
            return;
        if (one) {
            hooks->nodeMenuChosen(item->node(), table, index);
            return;
        }
        // The nodes are gathered before any command runs, so the items need no second look at the
        // selection here. The hook gets them all in one call.
        std::vector<RotVkNode*> nodes;
        for (EntityListViewItem* each : selected)
            if (RotVkNode* node = each->node())
                nodes.push_back(node);
        hooks->processNodeSelection(nodes, table, index);
    } else if (isStandaloneType(type)) {
        runStandalones();
    } else if (isAnnotationType(type)) {
        runAnnotations();
    } else if (isTargetOrSurveyType(type)) {
        const int depth = item->depth();
        if (depth == 3)
            runAnnotations();
        else if (depth == 1)
            runStandalones();
    } else if (isInfoRowType(type)) {
        if (hooks)
            runEntries([&](BrowserEntryBase& entry) { hooks->infoRowMenuChosen(entry, table, index); });
    }
}

void GenericListView::protFuncSubmenu(int submenuIndex)
{
    ListViewSharedState& shared = listViewShared();
    if (viewKind == ModellingWorldList && shared.menuListView && shared.menuListView != this) {
        shared.menuListView->protFuncSubmenu(submenuIndex);
        return;
    }
    if (listViewContextMenuDebug) {
        logStream() << "GenericListView::protFuncSubmenu ==> submenuIndex = " << submenuIndex << std::endl;
        logStream() << "GenericListView::protFuncSubmenu ==> tableIndex, tableEntryIndex, submenuIndex = "
                    << shared.menuTableIndex << ", " << shared.menuEntryIndex << ", " << submenuIndex << std::endl;
    }
    try {
        if (viewKind <= ModellingScanNodeList) {
            int out = 0;
            linkCallModCtrl(owner.node, currentItem ? currentItem->entity() : nullptr, shared.menuTableIndex,
                shared.menuEntryIndex, &out, submenuIndex);
        } else if (viewKind == BrowserPageList && currentItem) {
            const int type = currentItem->getItemType();
            // Targets take submenu entries only at depth 3, in a model page; annotations take them
            // without regard to depth.
            const bool targetInModel = isTargetItemType(type) && currentItem->depth() == 3;
            if (isAnnotationType(type) || targetInModel)
                if (BrowserEntryBase* entry = currentItem->browserEntry())
                    entry->executeMenuItem(shared.menuTableIndex, shared.menuEntryIndex, submenuIndex);
        }
    } catch (...) {
        reportUnknownError();
    }
}
