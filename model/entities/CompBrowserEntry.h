#pragma once
// CompBrowserEntry: what the components browser lists that is not a model
// object and not a scene-tree node: documents, annotations, the rows of the
// Object Info page (InfoRowEntry) and the like. Targets and survey points are
// browser entries too, but they live below this library (BrowserEntryBase of
// targets); every free function here takes the base so that they
// are handled alike.
//
// An entry's row goes under the row of a scene-tree node (attachToNode),
// under the row of a parent entry (setParentEntry), or, with neither, at the
// top of the entry's list view. idItem makes the row through the installed
// browser (BrowserEntryHooks); the entry owns its row and destroys it with
// itself.
//
// The menus of the browser pages are lists of PopFunction built once, the
// first time an entry is made or a page asks for them; they live until the
// program ends.

#include "targets/BrowserEntryBase.h"

#include <list>
#include <string>
#include <vector>

class EntityListViewItem;
class GenericListView;
class PopFunction;
class RotVkNode;

class CompBrowserEntry : public BrowserEntryBase {
public:
    // Under parentEnt's row, or (null) at the top of the entry's list view.
    explicit CompBrowserEntry(CompBrowserEntry* parentEnt = nullptr);
    // Same place, no row of its own.
    CompBrowserEntry(const CompBrowserEntry& right);
    // Takes the other's place; this entry's row is let go, not destroyed.
    CompBrowserEntry& operator=(const CompBrowserEntry& right);
    ~CompBrowserEntry() override;

    // ---- where the row goes (before idItem) ----
    void attachToNode(RotVkNode* node);
    void setParentEntry(CompBrowserEntry* parent);
    // The node the row goes under, or null.
    RotVkNode* attachedNode() const { return attachNode; }
    void setEntryListView(GenericListView* view);
    GenericListView* getEntryListView() const { return entryListView; }
    EntityListViewItem* getListViewItem() const { return listItem(); }

    // Makes the row: 1 when done or when no row was to be made, 0 when the
    // place for it is missing (no node row, no parent row, no list view) or
    // no browser is installed.
    int idItem();

    // ---- what the entry shows ----
    const char* getName() const override;
    // The column texts of the entry's row.
    virtual std::vector<std::string>* getMenuEntries();
    virtual int getHandle() const { return 0; }
    // Renames the entry; false when the entry refuses the name.
    virtual bool changeName(const char* name, int flag);
    // The browser's rename goes through changeName.
    bool setName(const char* newName, bool force) override { return changeName(newName, force ? 1 : 0); }
    int getEntryType() const override { return 104; }
    virtual bool isEnabled() const { return true; }
    virtual bool isVisible() const { return true; }
    virtual bool isItemUsable() const;
    virtual bool isItemOpen() const;
    virtual bool isItemAlternate() const;
    // Column 0 of the row, when there is one.
    virtual void setItemText(const char* text);
    // Copies what the entry shows to the system clipboard; the answer is the
    // entry's result (0 here).
    virtual int copyToClipboard(int a, int b);
    int getMenuTableId() const override { return 999; }

    // The stand-alones page's menu actions on this entry; always 1.
    int linkCallCmpBrsr(int table, int item);
    // "&Delete" confirmed on the entry's row: the entry goes. An entry that
    // holds open windows may first close them in its own way (and stay when
    // the user keeps them).
    virtual void deleteConfirmed() { delete this; }

    // Builds the browser-entry menus (once).
    static void initialiseMenus();

private:
    RotVkNode* attachNode = nullptr;
    GenericListView* entryListView = nullptr;
};

// A row of the Object Info page: an attribute and its value, of a row type
// from 130 on (130 name, 131 text, 132-134 the three coordinates of a
// position, 135 a connector group, 136 a connector, 137 a connector
// property).
class InfoRowEntry : public CompBrowserEntry {
public:
    InfoRowEntry(const std::string& attribute, const std::string& value, int type, GenericListView* view);

    const char* getName() const override { return rowTexts.empty() ? nullptr : rowTexts[0].c_str(); }
    std::vector<std::string>* getMenuEntries() override { return &rowTexts; }
    // The value read as a hexadecimal number; 0 when it does not read.
    int getHandle() const override;
    int getEntryType() const override { return rowType; }
    // "Copy" of the row's menu: a or b non-zero copies nothing.
    int copyToClipboard(int a, int b) override;
    int getMenuTableId() const override { return 2; }

    // The value text, empty when the row has none.
    const std::string& valueText() const;

private:
    std::vector<std::string> rowTexts;
    int rowType;
};

// ---- the browser-entry menus (built by CompBrowserEntry::initialiseMenus) ----
// The stand-alones page: targets, scans, pictures, plans, other entries
// (indices 0..4). The caller owns the vector, not the lists.
std::vector<const std::list<PopFunction>*>* standaloneMenuLists();
// The Object Info page: the row menu and the connector menu.
std::vector<const std::list<PopFunction>*>* infoMenuLists();
// The six entry menus of a model page (targets, annotations of items 110 and
// 111, categories, annotation scans, survey points), after its node menus.
std::vector<const std::list<PopFunction>*> modelEntryMenuLists();

// ---- which menu an entry gets: -1 for null, -2 for a type without one ----
// By item type: the stand-alones page's menus, and a model page's entry
// menus (counted after its three node menus).
int standaloneMenuIndexOfType(int type);
int modelEntryMenuIndexOfType(int type);
int getIndexCmpBrsrStandAlones(const BrowserEntryBase* entry);
int getIndexCmpBrsrModelEntries(const BrowserEntryBase* entry);
int getIndexCmpBrsrInfos(const BrowserEntryBase* entry);
// Entries hide nothing of their page menus by themselves.
void computeEntryMenuFilters(const BrowserEntryBase* entry, int* count, int* positions);

// ---- the stand-alones page's menu actions, for any entry ----
// Table 0 targets (delete, rename), 1 scans, 2 pictures and 3 plans (delete
// after asking), 4 other entries (delete after asking, rename). Always 1.
int linkCallEntry(BrowserEntryBase& entry, int table, int item);
// Asks "Are you sure you wish to\ndelete '<name>'?" and destroys the entry
// (with its row) on Yes. Nothing for null.
void confirmDelete(BrowserEntryBase* entry);

// ---- null-safe forms ----
int linkCallCmpBrsrOf(CompBrowserEntry* entry, int table, int item);
int executeMenuItemOf(BrowserEntryBase* entry, int table, int index, int submenu);
int copyToClipboardOf(CompBrowserEntry* entry, int a, int b);
int getMenuTableIdOf(const BrowserEntryBase* entry);

// ---- a multiple selection (null pointers skipped); each answers 0 ----
int linkCallCmpBrsrAll(const std::vector<CompBrowserEntry*>& entries, int table, int item);
int copyToClipboardAll(const std::vector<CompBrowserEntry*>& entries, int a, int b);
// Stops after the entry that set stopMultipleEntries (it dealt with the whole
// selection at once); frees the vector's storage.
int executeMenuItemAll(std::vector<BrowserEntryBase*>& entries, int table, int index, int submenu);

// The row icon of a target or survey point after its registration use
// changed.
void refreshTargetIcon(BrowserEntryBase* entry, bool used);

// The message function of the browser entries (text, kind as showMessage
// takes them) -> the button pressed. Start-up sets the program's message
// function; until then it is showMessage itself.
using CompBrowserMessageFunction = int (*)(const char* text, int kind);
void setCompBrowserTraceCallback(CompBrowserMessageFunction function);
CompBrowserMessageFunction compBrowserTraceCallback();
int compBrowserMessage(const char* text, int kind);

// Whether the active discipline (services/ActiveDiscipline.h) is
// "Registration".
bool registrationDisciplineActive();

// ---- for the browser that installs BrowserEntryHooks ----
// Makes the row of any entry where it belongs (under its node's row, its
// parent entry's row, or at the top of its list view); null when no row was
// made, which CompBrowserEntry::idItem tells apart.
EntityListViewItem* createEntryRow(BrowserEntryBase& entry);
// The Object Info page was cleared: the connector rows are gone.
void forgetConnectorRows();
