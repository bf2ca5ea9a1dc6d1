/*
 * Builds the popup menus of the entities and converts between positions in a menu and entries of
 * the master list. tableContents says which master entries a table offers, and
 * setMenuPopulationFlags turns that into one flag per master entry. The same flags select the
 * entries copied into a table and later turn a chosen position back into its master entry, so both
 * sides agree on the numbering. The finished lists and their submenus live in one static
 * MenuStore, filled once by initialiseModCntrlMenus, which getMenuTable calls before it looks up a
 * table.
 */
#include "model/entities/EntityMenuTables.h"

#include "math/Trace.h"
#include "model/entities/ThreeDEntity.h"

#include <QIcon>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

bool menusInitialised = false;
// Raised by copyFlaggedEntries for each table filled; initialisation adds 35, for tables 0 to 33
// and the empty one.
int menuTableCount = 0;

namespace {

// Sizes the table array. Slots 34 and 35 get no table, so they hold null.
constexpr int highestTableId = 36;

// The master entries each table offers (in master order).
struct TableContents {
    int id;
    std::vector<int> entries;
};

const std::vector<int> objectEntries { MenuColour, MenuDisplay, MenuDelete, MenuObjectInformation, MenuRename,
    MenuObjectPlacement, MenuClonePlane, MenuMicrostationExport };
// Differs from objectEntries just by MenuChangeDiameter, which moves the later entries down one:
// MenuDelete is at position 2 there and at 3 here.
const std::vector<int> diameterEntries { MenuColour, MenuDisplay, MenuChangeDiameter, MenuDelete,
    MenuObjectInformation, MenuRename, MenuObjectPlacement, MenuClonePlane, MenuMicrostationExport };
const std::vector<int> placeholderEntries { MenuDisplay, MenuDelete, MenuObjectInformation, MenuRename };
const std::vector<int> placeholderDiameterEntries { MenuDisplay, MenuChangeDiameter, MenuDelete,
    MenuObjectInformation, MenuRename };

// The rows copy the entry lists above at the first call, so that call must come after those lists
// are initialised. Lookup goes by id, so the order of the rows doesn't matter.
const std::vector<TableContents>& tableContents()
{
    static const std::vector<TableContents> tables {
        { 0, { MenuCreateNewGroup, MenuDisplayObjects, MenuClouds, MenuUpdateConnectionStatus } },
        { 1,
            { MenuColour, MenuDisplay, MenuDelete, MenuObjectInformation, MenuRename, MenuObjectPlacement,
                MenuClonePlane, MenuMicrostationExport, MenuAttachActivePlan, MenuRelocatePlan, MenuDetachPlan } },
        { 2, diameterEntries },
        { 3, objectEntries },
        { 4, objectEntries },
        { 5, objectEntries },
        { 6, diameterEntries },
        { 7, diameterEntries },
        { 8, objectEntries },
        { 9, objectEntries },
        { 10, objectEntries },
        { 11, objectEntries },
        { 12, objectEntries },
        { 13, objectEntries },
        { 14, objectEntries },
        { 15,
            { MenuColour, MenuDisplay, MenuDelete, MenuObjectInformation, MenuRename, MenuObjectPlacement,
                MenuClonePlane, MenuDecimate, MenuAcceptMesh, MenuMicrostationExport, MenuSaveMeshToFile,
                MenuReadMeshFromFile } },
        { 16,
            { MenuColour, MenuDisplay, MenuDelete, MenuObjectInformation, MenuObjectPlacement, MenuClonePlane,
                MenuMicrostationExport, MenuSetTag } },
        { 17, objectEntries },
        { 18, placeholderDiameterEntries },
        { 19, placeholderEntries },
        { 20, placeholderEntries },
        { 21, placeholderDiameterEntries },
        { 22, placeholderDiameterEntries },
        { 23, placeholderEntries },
        { 24,
            { MenuColour, MenuDisplay, MenuAddObjectsFrom3D, MenuDelete, MenuObjectPlacement, MenuClonePlane,
                MenuMicrostationExport, MenuPdmsExport, MenuGroupActivate, MenuGroupDeactivate,
                MenuIntelligentExport, MenuGroupInformation, MenuChangeProperties, MenuOrderConnected } },
        { 25,
            { MenuColour, MenuDisplay, MenuAddObjectsFrom3D, MenuDelete, MenuRename, MenuObjectPlacement,
                MenuClonePlane, MenuPdmsExport } },
        { 26, placeholderEntries },
        { 27, placeholderEntries },
        { 28, placeholderEntries },
        { 29, placeholderEntries },
        { 30, placeholderEntries },
        { 31, placeholderEntries },
        { 32,
            { MenuDisplay, MenuDelete, MenuObjectInformation, MenuRename, MenuSaveMeshToFile,
                MenuReadMeshFromFile } },
        { 33, { MenuCloudActivate, MenuCloudDeactivate, MenuCloudClip, MenuCloudRetrieve, MenuCloudLoad, MenuThin } },
    };
    return tables;
}

// Master entries are made with the addresses of these submenu lists and then copied into the
// tables, so the store has to stay in one place while the menus are in use. store() ensures that
// with a static local.
struct MenuStore {
    MenuEntryList createGroup;
    MenuEntryList display;
    MenuEntryList displayObjects;
    MenuEntryList clouds;
    std::array<std::unique_ptr<MenuEntryList>, highestTableId + 1> tables;
    std::array<QIcon*, 4> groupIcons {};
};

MenuStore& store()
{
    static MenuStore menus;
    return menus;
}

// Appends without clearing, so a second run would double the entries. The order of the labels is
// the numbering that the submenu methods of ThreeDEntity act on, and for the groups it is also the
// discipline.
void fillSubmenus(MenuStore& menus)
{
    static const char* const groupLabels[] = { "Pipework", "Equipment", "Structure", "Collection" };
    for (int i = 0; i < 4; ++i) {
        // The icons are drawn by the list views, which need a GUI; until then
        // they stay empty.
        if (!menus.groupIcons[i])
            menus.groupIcons[i] = new QIcon;
        menus.createGroup.emplace_back(groupLabels[i], menus.groupIcons[i], nullptr);
    }
    for (const char* label : { "&Show Object Branch", "&Hide Object Branch", "Show &Only this Object Branch",
             "&Enable Object Branch", "&Disable Object Branch" })
        menus.display.emplace_back(label, nullptr, nullptr);
    for (const char* label : { "&Show All Objects", "&Hide All Objects", "&Enable All Objects", "&Disable All Objects" })
        menus.displayObjects.emplace_back(label, nullptr, nullptr);
    for (const char* label : { "Move &All Clouds to Cloudbasket", "Move &Unused Clouds to Cloudbasket" })
        menus.clouds.emplace_back(label, nullptr, nullptr);
}

// Each label's place is its master entry number, so the labels must stay in step with the Menu
// constants that the tables and the dispatch use. More labels than masterEntryCount won't compile;
// fewer would leave null ones at the end.
void fillMasterList(MenuStore& menus, MenuEntryList& master)
{
    // The labels as the menus show them, accelerator marks and trailing
    // blanks included.
    static const char* const labels[masterEntryCount] = { "&Colour ...", "Co&nstrained Fit ...", "&Display",
        "&Fit", "Chan&ge Diameter ...", "&Save ...", "&Read ...", "&Add Objects from 3D ...", "Dele&te",
        "O&bject Information ...", "R&ename ...", "Ob&ject Placement ...", "&Clone plane ...", "Dec&imate",
        "Accept Mes&h", "Microstation Export", "Add Defa&ult Connectors", "DDP export ", "skyPlan ",
        "Save Mesh to File", "Read Mesh from File ", "Attach Acti&ve Plan ...", "Relocate &Plan ...",
        "Detach P&lan", "Create &New Group", "&Display Objects", "&Clouds", "&Activate", "&De-activate", "&Clip",
        "&Retrieve", "&Load ...", "&Rename ...", "&Push ...", "Pu&ll ...", "&Thin", "SCAD export", "PDMS export ",
        "Activate ", "Deactivate ", "Intelligent Export ", "Group Information ...", "Change properties ...",
        "Set Tag ...", "Order Connected", "Update connection status", "Update Reference Objects" };
    for (int i = 0; i < masterEntryCount; ++i) {
        const void* submenu = nullptr;
        if (i == MenuDisplay)
            submenu = &menus.display;
        else if (i == MenuCreateNewGroup)
            submenu = &menus.createGroup;
        else if (i == MenuDisplayObjects)
            submenu = &menus.displayObjects;
        else if (i == MenuClouds)
            submenu = &menus.clouds;
        master.emplace_back(labels[i], nullptr, submenu);
    }
}

} // namespace

MenuEntryList& createGroupSubmenu() { return store().createGroup; }
MenuEntryList& displaySubmenuList() { return store().display; }
MenuEntryList& displayObjectsSubmenu() { return store().displayObjects; }
MenuEntryList& cloudsSubmenu() { return store().clouds; }

// Works before the menus are initialised too, making the icon on demand; fillSubmenus then keeps
// that icon.
QIcon* createGroupIcon(int discipline)
{
    if (discipline < 0 || discipline > 3)
        return nullptr;
    MenuStore& menus = store();
    if (!menus.groupIcons[discipline])
        menus.groupIcons[discipline] = new QIcon;
    return menus.groupIcons[discipline];
}

void ThreeDEntity::initialiseModCntrlMenus()
{
    if (menusInitialised)
        return;
    menusInitialised = true;
    MenuStore& menus = store();
    fillSubmenus(menus);
    MenuEntryList master;
    fillMasterList(menus, master);

    std::vector<int> ids;
    for (int id = 0; id <= 33; ++id)
        ids.push_back(id);
    ids.push_back(highestTableId); // the empty table
    MenuState flags {};
    for (int id : ids) {
        setMenuPopulationFlags(flags.data(), id);
        menus.tables[id] = std::make_unique<MenuEntryList>();
        copyFlaggedEntries(master, *menus.tables[id], flags.data());
    }
    if (modelEntityDebug)
        logStream() << "ThreeDEntity::initialiseModCntrlMenus ==> have created " << menuTableCount
                    << " menus, and " << masterEntryCount << " total available entries" << std::endl;
    // The master list goes; the tables keep their copies.
}

// Null outside 0 to 36, and also for 34 and 35, whose slots are never filled. The list remains
// owned by the store.
const std::list<PopFunction>* ThreeDEntity::getMenuTable(int tableId)
{
    initialiseModCntrlMenus();
    if (tableId < 0 || tableId > highestTableId)
        return nullptr;
    return store().tables[tableId].get();
}

// flags must have room for masterEntryCount chars. It is cleared first, so one buffer can serve
// table after table, and an unknown id leaves it all zero. Table 33, for example, sets 27 to 31
// and 35.
void ThreeDEntity::setMenuPopulationFlags(char* flags, int tableId)
{
    std::memset(flags, 0, masterEntryCount);
    // The highest table is the empty one the menus are built with on
    // purpose: no entries, and nothing wrong.
    bool known = tableId == highestTableId;
    for (const TableContents& table : tableContents()) {
        if (table.id != tableId)
            continue;
        for (int entry : table.entries)
            flags[entry] = 1;
        known = true;
        break;
    }
    if (!known)
        logStream() << "ThreeDEntity::setMenuPopulationFlags ==> ERROR!! unknown table ID " << tableId << std::endl;
    // No table offers the two fit entries.
    flags[MenuConstrainedFit] = 0;
    flags[MenuFit] = 0;
}

// Finds the flagged entry at position k, counted from 0. For table 33 and k 5, the flagged entries
// 27 to 31 bring k down to 0 and 35 is returned. A k past the last flagged entry gives -1.
int filteredToMasterMenuIndex(const char* flags, int k)
{
    if (!flags || k < 0)
        return -1;
    for (int i = 0; i < masterEntryCount; ++i) {
        if (flags[i] && k-- == 0)
            return i;
    }
    return -1;
}

// Walks the master list, so a table's menu comes out in master order whatever order its entries
// are listed in. Entries are added to what target already holds.
void copyFlaggedEntries(const MenuEntryList& master, MenuEntryList& target, const char* flags)
{
    int i = 0;
    for (const PopFunction& entry : master) {
        if (i < masterEntryCount && flags[i])
            target.push_back(entry);
        ++i;
    }
    ++menuTableCount;
}

// The four group positions all map to type 20; 666 tells viewlistCreateNewSubmenu that there is
// nothing to make.
int getEntityTypeFromMenuIndex(int submenuIndex)
{
    if (modelEntityDebug)
        logStream() << "getEntityTypeFromMenuIndex ==> calling menu index " << submenuIndex << std::endl;
    return (submenuIndex >= 0 && submenuIndex <= 3) ? 20 : 666;
}

// Lists what to hide as positions within the entity's table. The caller's arrays need room for as
// many positions as the table has entries, and for two display positions.
void computeMenuFilters(ThreeDEntity* entity, int* hiddenCount, int* hiddenPositions, int* displayHiddenCount,
    int* displayHiddenPositions)
{
    *hiddenCount = 0;
    *displayHiddenCount = 0;
    if (!entity)
        return;
    // The two flag sets mean opposite things: a flag in state hides the entry, a flag in
    // tableFlags offers it.
    MenuState state {};
    entity->setPopUpMenuFlags(state);
    MenuState tableFlags {};
    ThreeDEntity::setMenuPopulationFlags(tableFlags.data(), entity->getPopUpMenuCode());
    // Moves on for hidden entries as well, so positions are those of the full table. In table 3,
    // with MenuDelete flagged in state, position 2 is recorded.
    int position = 0;
    for (int i = 0; i < masterEntryCount; ++i) {
        if (!tableFlags[i])
            continue;
        if (state[i])
            hiddenPositions[(*hiddenCount)++] = position;
        ++position;
    }
    // "&Display": show or hide, then enable or disable, whichever already holds.
    displayHiddenPositions[(*displayHiddenCount)++] = entity->isVisible() ? 0 : 1;
    // A visible and enabled entity gets positions 0 and 3, which leaves hide, show only and
    // disable in the submenu.
    displayHiddenPositions[(*displayHiddenCount)++] = entity->isEnabled() ? 3 : 4;
}
