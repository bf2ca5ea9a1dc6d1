#pragma once
// The entity menus. Every right-click menu of a model object, and the menu of
// a world or viewpoint in the Modelling Control lists, is cut from one master
// list of 47 entries (MasterMenuEntry, MenuState.h). The tables are built once
// (ThreeDEntity::initialiseModCntrlMenus, run by the first entity or the first
// ThreeDEntity::getMenuTable) and live for the run: table IDs 0..33 and 36,
// each holding the master entries one kind of object offers, in master order.
// An object names its table with getPopUpMenuCode and hides entries for its
// state with setPopUpMenuFlags; a choice comes back as (table ID, position in
// the table) and linkCallModCtrl turns it into the master entry and runs it.

#include "model/entities/MenuState.h"
#include "services/PopFunction.h"

#include <list>

class QIcon;
class RotVkNode;
class ThreeDEntity;

using MenuEntryList = std::list<PopFunction>;

// Set when the build starts, so that it runs once.
extern bool menusInitialised;
// The number of tables built: 35.
extern int menuTableCount;

// The submenus the master entries point to (entries in order):
// "Create &New Group": "Pipework", "Equipment", "Structure", "Collection";
// "&Display": show, hide, show only, enable, disable the object branch;
// "&Display Objects": show, hide, enable, disable all objects;
// "&Clouds": move all, move unused clouds to the cloud basket.
MenuEntryList& createGroupSubmenu();
MenuEntryList& displaySubmenuList();
MenuEntryList& displayObjectsSubmenu();
MenuEntryList& cloudsSubmenu();
// The icon of a "Create &New Group" entry (0 pipework, 1 equipment,
// 2 structure, 3 collection; null otherwise). Empty until the list views
// have drawn their icons, which fill it.
QIcon* createGroupIcon(int discipline);

// The master index of the k-th (from 0) set flag of flags (masterEntryCount
// chars); -1 (no entry) when fewer than k + 1 flags are set or k < 0.
int filteredToMasterMenuIndex(const char* flags, int k);
// Appends a copy of every master entry whose flag is set, in master order,
// and counts one more table in menuTableCount.
void copyFlaggedEntries(const MenuEntryList& master, MenuEntryList& target, const char* flags);

// The single entry point of a menu choice: table tableIndex, position
// tableEntryIndex. With an entity the entity runs the master entry
// (ThreeDEntity::linkCallModCtrl); else with a node the node's handler runs
// it (master index - 24); with neither: -1 and an error line. A position the
// table does not have runs nothing: -1 and an error line.
int linkCallModCtrl(RotVkNode* node, ThreeDEntity* entity, int tableIndex, int tableEntryIndex, int* out,
    int submenuIndex);

// 20 (composite group) for the "Create New Group" entries 0..3; 666 otherwise.
int getEntityTypeFromMenuIndex(int submenuIndex);

// What the entity's menu hides: the positions in its table whose master entry
// the entity's setPopUpMenuFlags marks, and the positions of its "&Display"
// submenu that do not apply (show when visible, else hide; enable when
// enabled, else disable), ascending. The arrays hold one slot per master
// entry and per "&Display" entry. A null entity hides nothing.
void computeMenuFilters(ThreeDEntity* entity, int* hiddenCount, int* hiddenPositions, int* displayHiddenCount,
    int* displayHiddenPositions);
