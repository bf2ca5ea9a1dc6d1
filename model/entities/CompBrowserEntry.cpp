/*
 * Creates the rows of browser entries, holds their menus and carries out the menu commands.
 * createEntryRow places a row under a scene tree node, under a parent entry or directly in a list
 * view, in that order of preference, and leaves its result for CompBrowserEntry::idItem to return.
 * The menu lists are filled once and shared, and the index functions translate an entry's type
 * into a menu number. Rows of connector properties depend on the rows made before them, through
 * two file-wide variables.
 */
#include "model/entities/CompBrowserEntry.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ListViewHooks.h"
#include "model/scenetree/ImageNode.h"
#include "targets/BrowserEntryHooks.h"
#include "services/ActiveDiscipline.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/PopFunction.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

namespace {

void traceEntry(const char* text, const void* entry)
{
    if (componentsBrowserDebug)
        logStream() << text << entry << std::endl;
}

int showMessageBox(const char* text, int kind) { return showMessage(text, kind); }

// Every question and warning of this code goes through this pointer, so a replacement can answer
// without showing a box. It is never null, because the setter puts showMessageBox back for a null
// function.
CompBrowserMessageFunction messageFunction = showMessageBox;

// The browser-entry menus, built once and kept for the run.
struct EntryMenus {
    bool built = false;
    std::list<PopFunction> targetStandaloneMenu;
    std::list<PopFunction> scanStandaloneMenu;
    std::list<PopFunction> pictureStandaloneMenu;
    std::list<PopFunction> planStandaloneMenu;
    std::list<PopFunction> genericStandaloneMenu;
    std::list<PopFunction> modelTargetMenu;
    std::list<PopFunction> annotationMenu;
    std::list<PopFunction> annotationMenu2;
    std::list<PopFunction> categoryMenu;
    std::list<PopFunction> annotationScanMenu;
    std::list<PopFunction> surveyPointMenu;
    std::list<PopFunction> infoRowMenu;
    std::list<PopFunction> connectorRowMenu;
};

// The static object lives until the program ends, so the list addresses handed out by the menu
// functions stay valid.
EntryMenus& entryMenus()
{
    static EntryMenus menus;
    return menus;
}

// Type 128 counts as a target for placing rows, whereas the menu index functions test
// isTargetItemType alone.
bool isTargetRowType(int type) { return isTargetItemType(type) || type == 128; }

// What a plain base entry (a target) answers for the row flags that only
// CompBrowserEntry lets a subclass choose.
struct RowFlags {
    bool enabled = true;
    bool visible = true;
    bool open = false;
    bool alternate = false;
    bool usable = false;
};

// Asks a CompBrowserEntry for all five flags; any other entry keeps the defaults above except for
// usable.
RowFlags rowFlagsOf(const BrowserEntryBase& entry)
{
    RowFlags flags;
    if (const auto* comp = dynamic_cast<const CompBrowserEntry*>(&entry)) {
        flags.enabled = comp->isEnabled();
        flags.visible = comp->isVisible();
        flags.open = comp->isItemOpen();
        flags.alternate = comp->isItemAlternate();
        flags.usable = comp->isItemUsable();
    } else {
        // A target's row shows whether it is used for registration.
        flags.usable = entry.isUsedForRegistration();
    }
    return flags;
}

// Turns a null name into an empty string, and gives the caller a copy that does not depend on the
// entry.
std::string nameOf(const BrowserEntryBase& entry)
{
    const char* name = entry.getName();
    return name ? name : std::string();
}

void sortChildren(EntityListViewItem* item)
{
    if (item)
        item->sortChildren(0, Qt::AscendingOrder);
}

// The Object Info connector rows: the handle of the connector group being
// listed and the connector row that takes the properties after it.
long connectorRootHandle = 0;
// Not owned: the row belongs to its list view. forgetConnectorRows has to clear it when that
// list's rows go, or the next property row would write to a deleted one.
EntityListViewItem* currentConnectorItem = nullptr;

// Set by createEntryRow and read by CompBrowserEntry::idItem: 1 for success, 0 when there was
// nowhere to put the row.
int lastRowResult = 1;

} // namespace

// ---- messages and discipline ----

void setCompBrowserTraceCallback(CompBrowserMessageFunction function)
{
    // Passing null restores the message box.
    messageFunction = function ? function : showMessageBox;
}
CompBrowserMessageFunction compBrowserTraceCallback() { return messageFunction; }

// Returns the answer of the installed function; confirmDelete takes 1 as consent.
int compBrowserMessage(const char* text, int kind) { return messageFunction(text, kind); }

bool registrationDisciplineActive() { return getActiveDisciplineName() == registrationDisciplineName; }

// ---- CompBrowserEntry ----

CompBrowserEntry::CompBrowserEntry(CompBrowserEntry* parentEnt)
    : BrowserEntryBase(parentEnt)
{
    traceEntry("CompBrowserEntry::CompBrowserEntry(CompBrowserEntry *parentEnt) ", this);
    // The first entry constructed fills the shared menus; later calls return at once.
    initialiseMenus();
}

CompBrowserEntry::CompBrowserEntry(const CompBrowserEntry& right)
    : BrowserEntryBase(right)
    , attachNode(right.attachNode)
    , entryListView(right.entryListView)
{
    traceEntry("CompBrowserEntry::CompBrowserEntry( const CompBrowserEntry &right )", this);
}

// Unlike the copy constructor, which takes the list view over too, assignment changes only the
// base part and the node.
CompBrowserEntry& CompBrowserEntry::operator=(const CompBrowserEntry& right)
{
    traceEntry("CompBrowserEntry::operator= ", this);
    // The list view stays this entry's own.
    GenericListView* ownView = entryListView;
    BrowserEntryBase::operator=(right);
    attachNode = right.attachNode;
    entryListView = ownView;
    return *this;
}

CompBrowserEntry::~CompBrowserEntry() { traceEntry("CompBrowserEntry::~CompBrowserEntry( void ) ", this); }

// An entry hangs under a node or under a parent entry, not both, so setting one clears the other.
void CompBrowserEntry::attachToNode(RotVkNode* node)
{
    BrowserEntryBase::setParentEntry(nullptr);
    attachNode = node;
}

void CompBrowserEntry::setParentEntry(CompBrowserEntry* parent)
{
    BrowserEntryBase::setParentEntry(parent);
    // makeEntryRow looks for a node before a parent, so a node left here would keep the row in its
    // old place.
    attachNode = nullptr;
}

void CompBrowserEntry::setEntryListView(GenericListView* view) { entryListView = view; }

int CompBrowserEntry::idItem()
{
    // Without installed hooks no row can be made, which is reported as failure.
    if (!browserEntryHooks())
        return 0;
    // Reset first, so that a result left by another entry's row is not returned for this one.
    lastRowResult = 1;
    BrowserEntryBase::idItem();
    return lastRowResult;
}

const char* CompBrowserEntry::getName() const { return "(unknown)"; }

std::vector<std::string>* CompBrowserEntry::getMenuEntries()
{
    // One vector for every caller, refilled at each call.
    static std::vector<std::string> unknown;
    unknown.assign(1, "(unknown)");
    return &unknown;
}

bool CompBrowserEntry::changeName(const char*, int) { return false; }

bool CompBrowserEntry::isItemUsable() const { return false; }
bool CompBrowserEntry::isItemOpen() const { return false; }
bool CompBrowserEntry::isItemAlternate() const { return false; }

// Changes only the row on screen, and does nothing while the entry has no row; null blanks the
// text.
void CompBrowserEntry::setItemText(const char* text)
{
    if (EntityListViewItem* row = listItem())
        row->setColumnText(0, text ? text : "");
}

int CompBrowserEntry::copyToClipboard(int, int) { return 0; }

int CompBrowserEntry::linkCallCmpBrsr(int table, int item) { return linkCallEntry(*this, table, item); }

// The position of a text in its list is the item number the commands receive: in the standalone
// menus Delete is 0 and Rename is 1, as linkCallEntry expects. Reordering the texts would
// therefore change what a click does.
void CompBrowserEntry::initialiseMenus()
{
    EntryMenus& m = entryMenus();
    if (m.built)
        return;
    m.built = true;
    appendMenuEntries(m.targetStandaloneMenu, { "&Delete", "&Rename" });
    appendMenuEntries(m.scanStandaloneMenu, { "&Delete" });
    appendMenuEntries(m.pictureStandaloneMenu, { "&Delete" });
    appendMenuEntries(m.planStandaloneMenu, { "&Delete" });
    appendMenuEntries(m.genericStandaloneMenu, { "&Delete", "&Rename" });
    appendMenuEntries(m.modelTargetMenu,
        { "&Do not use for registration", "&Use for registration", "&Delete", "&Rename", "Image not Loaded" });
    appendMenuEntries(m.annotationMenu, { "&Delete", "&Rename", "&Go To", "&Add Active Measurement", "Show", "Hide",
                               "Refresh from database", "E&xport nodes as OVO file" });
    appendMenuEntries(m.annotationMenu2,
        { "&Delete", "&Rename", "&Go To", "Show", "Hide", "Refresh from database", "E&xport nodes as OVO file" });
    // This is a copy, so it must follow the filling of annotationMenu2; texts added to that list
    // later would not appear here.
    m.categoryMenu = m.annotationMenu2;
    appendMenuEntries(m.annotationScanMenu, { "Load", "Unload", "View 2D", "View Bubble", "Remove scan from tie-in" });
    appendMenuEntries(m.surveyPointMenu, { "&Do not use for registration", "&Use for registration", "&Delete", "&Rename" });
    appendMenuEntries(m.infoRowMenu, { "&Copy" });
    appendMenuEntries(m.connectorRowMenu, { "&Break Connection", "&Add Actuator" });
}

// ---- InfoRowEntry ----

InfoRowEntry::InfoRowEntry(const std::string& attribute, const std::string& value, int type, GenericListView* view)
    : rowTexts { attribute, value }
    , rowType(type)
{
    setEntryListView(view);
}

// Returns a reference, so a row without a value yields a static empty string rather than a
// temporary.
const std::string& InfoRowEntry::valueText() const
{
    static const std::string none;
    return rowTexts.size() > 1 ? rowTexts[1] : none;
}

// Reads the value text as hexadecimal, with or without 0x: "1F4" gives 500. Text that does not
// start with a hexadecimal number gives 0, as does a missing value.
int InfoRowEntry::getHandle() const
{
    unsigned int value = 0;
    if (rowTexts.size() < 2 || std::sscanf(rowTexts[1].c_str(), "%x", &value) != 1)
        return 0;
    return static_cast<int>(value);
}

namespace {
// The value of the row at offset rows from row in its list; null when there
// is no such row or it has no value.
const std::string* neighbourValue(EntityListViewItem* row, int offset)
{
    QTreeWidget* list = row->treeWidget();
    if (!list)
        return nullptr;
    const int index = list->indexOfTopLevelItem(row) + offset;
    if (index < 0 || index >= list->topLevelItemCount())
        return nullptr;
    auto* other = dynamic_cast<EntityListViewItem*>(list->topLevelItem(index));
    // A row of another kind fails the cast and counts as having no value.
    auto* entry = other ? dynamic_cast<InfoRowEntry*>(other->browserEntry()) : nullptr;
    if (!entry || entry->valueText().empty())
        return nullptr;
    // Points into the neighbouring entry, so it is valid only while that entry exists and its
    // texts are unchanged.
    return &entry->valueText();
}
} // namespace

// Copies only for the arguments (0, 0). Every path returns 1, so the result does not tell whether
// anything reached the clipboard.
int InfoRowEntry::copyToClipboard(int a, int b)
{
    if (a != 0 || b != 0)
        return 1;
    std::string text;
    if (rowType >= 132 && rowType <= 134) {
        EntityListViewItem* row = listItem();
        if (!row)
            return 1;
        // The three rows of a position: normally X (132), Y (133), Z (134);
        // in (Northing, Easting, Elevation) the group starts with 133.
        const bool northingFirst = gv && gv->coordinateSystem != 0;
        // start is the offset from this row to the first of its group. On row 133 in normal order
        // it is -1, so offsets -1, 0 and 1 read X, Y and Z. With northing first, row 132 is the
        // second one and also gets -1, which reads 133, 132 and 134.
        int start = 0;
        if (!northingFirst)
            start = rowType == 132 ? 0 : rowType == 133 ? -1 : -2;
        else
            start = rowType == 133 ? 0 : rowType == 132 ? -1 : -2;
        const std::string* values[3];
        for (int i = 0; i < 3; ++i) {
            // One missing or empty neighbour cancels the whole copy, so a partial position is
            // never put on the clipboard.
            values[i] = neighbourValue(row, start + i);
            if (!values[i])
                return 1;
        }
        // The values keep the order of the rows, so three rows 1, 2 and 3 become "1,2,3".
        text = *values[0] + "," + *values[1] + "," + *values[2];
    } else if (rowType == 130 || rowType == 131 || rowType == 136) {
        // These types stand alone, so only their own value is copied.
        text = valueText();
        if (text.empty())
            return 1;
    } else {
        return 1;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
    return 1;
}

// ---- rows ----

namespace {
// Tries a node, then a parent entry, then a list view. A null row has two meanings, told apart by
// result: 0 when the place for the row is missing, 1 when this type deliberately gets no row of
// its own at this moment.
EntityListViewItem* makeEntryRow(BrowserEntryBase& entry, int& result)
{
    result = 1;
    if (componentsBrowserDebug)
        logStream() << "Global3DEntity::idItem()" << std::endl;
    auto* comp = dynamic_cast<CompBrowserEntry*>(&entry);
    const int type = entry.getEntryType();
    const RowFlags flags = rowFlagsOf(entry);
    const std::string name = nameOf(entry);

    // The node set by attachToNode comes before the one the base class knows; an entry that is no
    // CompBrowserEntry has only the latter.
    RotVkNode* node = comp ? comp->attachedNode() : nullptr;
    if (!node && entry.parentNode())
        node = entry.parentNode();

    if (node) {
        EntityListViewItem* nodeRow = node->getListItem(false);
        if (!nodeRow) {
            result = 0;
            return nullptr;
        }
        bool sort = false;
        EntityListViewItem* row = nullptr;
        // Target rows appear only while the registration discipline is active. Without it row
        // stays null and the result is still 1, because nothing went wrong.
        if (isTargetRowType(type)) {
            // Only children of a level 2 node are sorted, and only when a target is added.
            sort = node->getLevel() == 2;
            if (registrationDisciplineActive())
                row = new EntityListViewItem(&entry, nodeRow, false, name, type, 0, flags.enabled, flags.visible,
                    flags.open, flags.alternate, flags.usable, false, 1);
        } else {
            row = new EntityListViewItem(&entry, nodeRow, false, name, type, 0, flags.enabled, flags.visible,
                flags.open, flags.alternate, flags.usable, false, 1);
        }
        if (sort)
            sortChildren(nodeRow);
        if (type == 128)
            nodeRow->setExpanded(true);
        return row;
    }

    if (BrowserEntryBase* parent = entry.parentEntry()) {
        EntityListViewItem* parentRow = parent->listItem();
        if (!parentRow) {
            if (componentsBrowserDebug)
                logStream() << "Global3DEntity::idItem ==> treeObjectParent is NULL !!" << std::endl;
            result = 0;
            return nullptr;
        }
        EntityListViewItem* row = nullptr;
        // Under a parent entry the open, alternate and usable flags are fixed at false, false and
        // true; only enabled and visible come from the entry.
        if (!isTargetRowType(type) || registrationDisciplineActive())
            row = new EntityListViewItem(
                &entry, parentRow, false, name, type, 0, flags.enabled, flags.visible, false, false, true, false, 1);
        if (isTargetRowType(type))
            sortChildren(parentRow);
        return row;
    }

    // A CompBrowserEntry names its own view. For another entry the cast gives null if its list is
    // not a GenericListView, which ends in the failure below.
    GenericListView* list = comp ? comp->getEntryListView() : qobject_cast<GenericListView*>(entry.listView());
    if (!list) {
        if (componentsBrowserDebug)
            logStream() << "CompBrowserEntry::idItem ==> no GenericListView to add to !!" << std::endl;
        result = 0;
        return nullptr;
    }
    std::vector<std::string> texts;
    // Copied, because getMenuEntries may return a vector shared by all callers, which the next
    // call refills.
    if (comp && type >= 130 && type <= 137)
        texts = *comp->getMenuEntries();
    if (type >= 130 && type <= 134)
        return new EntityListViewItem(&entry, list, false, texts, type, 0, flags.enabled, flags.visible, true, false,
            false, 1);
    // A group entry makes no row but leaves its handle for the connector row after it. The entries
    // must therefore arrive in the order 135, 136, 137.
    if (type == 135) {
        connectorRootHandle = comp ? comp->getHandle() : 0;
        return nullptr;
    }
    if (type == 136) {
        // The connector row shows the handle of its connector group, not the
        // entry; the entry still owns it.
        auto* row = new EntityListViewItem(ItemObject::handle(connectorRootHandle), list, false, texts, type, 0,
            flags.enabled, flags.visible, true, false, false, 1);
        // Only a row labelled "Connector" becomes the target of later properties; another row of
        // type 136 leaves the current one in place.
        if (row->columnText(0) == "Connector")
            currentConnectorItem = row;
        return row;
    }
    // A property is stored on the current connector row as a name and value pair. With no such row
    // yet it is dropped, and the result stays 1.
    if (type == 137) {
        if (currentConnectorItem && texts.size() >= 2)
            currentConnectorItem->setProperty(texts[0], texts[1]);
        return nullptr;
    }
    // Remaining types show the entry's name instead of an attribute and a value.
    return new EntityListViewItem(
        &entry, list, false, name, type, 0, flags.enabled, flags.visible, true, false, false, 1);
}

} // namespace

// Publishes the result for idItem beside returning the row, as a null row alone does not say
// whether the call failed.
EntityListViewItem* createEntryRow(BrowserEntryBase& entry)
{
    int result = 1;
    EntityListViewItem* row = makeEntryRow(entry, result);
    lastRowResult = result;
    return row;
}

// Both are cleared together, so a new listing cannot pick up the handle or the row of the previous
// one.
void forgetConnectorRows()
{
    connectorRootHandle = 0;
    currentConnectorItem = nullptr;
}

// ---- menus ----

std::vector<const std::list<PopFunction>*>* standaloneMenuLists()
{
    // The menus may be asked for before any entry has been constructed, so they are filled here if
    // need be.
    CompBrowserEntry::initialiseMenus();
    const EntryMenus& m = entryMenus();
    // The order has to match standaloneMenuIndexOfType: index 0 is the target menu, 1 scan, 2
    // picture, 3 plan and 4 generic. The vector is newly allocated at each call, while the lists
    // it points to belong to the shared menus and must not be deleted.
    return new std::vector<const std::list<PopFunction>*> { &m.targetStandaloneMenu, &m.scanStandaloneMenu,
        &m.pictureStandaloneMenu, &m.planStandaloneMenu, &m.genericStandaloneMenu };
}

std::vector<const std::list<PopFunction>*>* infoMenuLists()
{
    CompBrowserEntry::initialiseMenus();
    const EntryMenus& m = entryMenus();
    // Position 0 is the menu getIndexCmpBrsrInfos picks for types 130 to 134, position 1 the one
    // for type 136.
    return new std::vector<const std::list<PopFunction>*> { &m.infoRowMenu, &m.connectorRowMenu };
}

std::vector<const std::list<PopFunction>*> modelEntryMenuLists()
{
    CompBrowserEntry::initialiseMenus();
    const EntryMenus& m = entryMenus();
    // Six lists for the six indices 3 to 8 of modelEntryMenuIndexOfType, which start at 3 and not
    // at 0.
    return { &m.modelTargetMenu, &m.annotationMenu, &m.annotationMenu2, &m.categoryMenu, &m.annotationScanMenu,
        &m.surveyPointMenu };
}

// The result is a position in standaloneMenuLists, so type 106 gives 1, the scan menu. A type
// without a menu gives -2, distinct from the -1 the wrapper below returns for a null entry.
int standaloneMenuIndexOfType(int type)
{
    switch (type) {
    case 104:
        return 4;
    case 106:
        return 1;
    case 107:
        return 2;
    case 108:
        return 3;
    default:
        return isTargetItemType(type) ? 0 : -2;
    }
}

int modelEntryMenuIndexOfType(int type)
{
    switch (type) {
    case 110:
        return 4;
    case 111:
        return 5;
    case 112:
        return 6;
    case 113:
        return 7;
    case 150:
        return 8;
    default:
        // Targets are tested last, after the types with a number of their own; 3 is the lowest
        // index in use here.
        return isTargetItemType(type) ? 3 : -2;
    }
}

int getIndexCmpBrsrStandAlones(const BrowserEntryBase* entry)
{
    return entry ? standaloneMenuIndexOfType(entry->getEntryType()) : -1;
}

int getIndexCmpBrsrModelEntries(const BrowserEntryBase* entry)
{
    return entry ? modelEntryMenuIndexOfType(entry->getEntryType()) : -1;
}

// Types 135 and 137 fall through to -2, in keeping with makeEntryRow, which gives them no row in a
// list view.
int getIndexCmpBrsrInfos(const BrowserEntryBase* entry)
{
    if (!entry)
        return -1;
    const int type = entry->getEntryType();
    if (type >= 130 && type <= 134)
        return 0;
    if (type == 136)
        return 1;
    return -2;
}

// Filters nothing: both integers keep the values the caller gave them.
void computeEntryMenuFilters(const BrowserEntryBase*, int*, int*) { }

// ---- menu actions ----

int linkCallEntry(BrowserEntryBase& entry, int table, int item)
{
    if (componentsBrowserDebug)
        logStream() << "CompBrowserEntry::linkCallCmpBrsr ==> table = " << table << "; item = " << item
                    << std::endl;
    // The table numbers are the positions in standaloneMenuLists, and item is the position within
    // that menu. An unknown table or item does nothing, and the result is 1 all the same.
    switch (table) {
    case 0:
        // Only entries whose menu table id is 1 are deleted or renamed from the target menu. The
        // entry may be gone after deleteEntry, so nothing below touches it again.
        if (entry.getMenuTableId() == 1) {
            if (item == 0)
                entry.deleteEntry(); // may destroy the entry
            else if (item == 1)
                entry.rename();
        } else {
            compBrowserMessage("Warning Please Identify This Operation", MessageWarningYesNo);
        }
        break;
    case 1:
        // Entries with table id 1 are left alone here, the reverse of the condition in table 0.
        if (entry.getMenuTableId() != 1 && item == 0)
            confirmDelete(&entry);
        break;
    case 2:
    case 3:
        if (item == 0)
            confirmDelete(&entry);
        break;
    case 4:
        if (item == 0)
            confirmDelete(&entry);
        else if (item == 1)
            entry.rename();
        break;
    default:
        break;
    }
    return 1;
}

void confirmDelete(BrowserEntryBase* entry)
{
    if (!entry)
        return;
    // An entry without a name is asked about with empty quotes.
    const std::string name = nameOf(*entry);
    // Any answer other than 1 keeps the entry. After consent the caller must treat its pointer as
    // invalid, since a plain entry is deleted outright and a CompBrowserEntry decides through
    // deleteConfirmed.
    if (compBrowserMessage(formatMessage("Are you sure you wish to\ndelete '%s'?", name.c_str()), MessageQuestion) != 1)
        return;
    // Its row goes with it.
    if (auto* comp = dynamic_cast<CompBrowserEntry*>(entry))
        comp->deleteConfirmed();
    else
        delete entry;
}

int linkCallCmpBrsrOf(CompBrowserEntry* entry, int table, int item)
{
    return entry ? entry->linkCallCmpBrsr(table, item) : 0;
}

int executeMenuItemOf(BrowserEntryBase* entry, int table, int index, int submenu)
{
    return entry ? entry->executeMenuItem(table, index, submenu) : 0;
}

int copyToClipboardOf(CompBrowserEntry* entry, int a, int b) { return entry ? entry->copyToClipboard(a, b) : 0; }

// For a null entry 999 stands in for a table id, so it does not match the id 1 tested above.
int getMenuTableIdOf(const BrowserEntryBase* entry) { return entry ? entry->getMenuTableId() : 999; }

// Null entries are skipped and each entry asks its own question. The vector is not emptied, so
// after a Delete it may hold pointers that must no longer be followed.
int linkCallCmpBrsrAll(const std::vector<CompBrowserEntry*>& entries, int table, int item)
{
    for (CompBrowserEntry* entry : entries)
        if (entry)
            entry->linkCallCmpBrsr(table, item);
    return 0;
}

int copyToClipboardAll(const std::vector<CompBrowserEntry*>& entries, int a, int b)
{
    for (CompBrowserEntry* entry : entries)
        if (entry)
            entry->copyToClipboard(a, b);
    return 0;
}

int executeMenuItemAll(std::vector<BrowserEntryBase*>& entries, int table, int index, int submenu)
{
    // The flag is shared, so a stop left over from an earlier run would otherwise end this one
    // after its first entry.
    stopMultipleEntries = false;
    for (BrowserEntryBase* entry : entries) {
        if (!entry)
            continue;
        entry->executeMenuItem(table, index, submenu);
        // Tested after the command, so the entry that raised the flag has been handled and only
        // the later ones are skipped.
        if (stopMultipleEntries)
            break;
    }
    // Empties the caller's vector and releases its memory, also after an early stop, so no pointer
    // to an entry the command destroyed remains in it.
    std::vector<BrowserEntryBase*>().swap(entries);
    return 0;
}

void refreshTargetIcon(BrowserEntryBase* entry, bool used)
{
    // Does nothing for a null entry or one without a row. Only the used flag varies; the other
    // icon arguments are fixed, so they do not reflect the entry's own state.
    if (entry && entry->listItem())
        entry->listItem()->setIcon(true, true, false, false, false, false, used, 1);
}
