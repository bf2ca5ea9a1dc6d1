#pragma once
// What the components browser answers to the libraries below it: the rows
// of browser entries (BrowserEntryHooks of targets), the menus and
// actions of its pages (BrowserPageHooks) and the browser half of the model
// window hooks (the Object Info page; the item calls come with
// ListItemWindowHooks).
//
// The browser installs one instance as the entry and page hooks when it is
// made, and as the model window hooks while nobody else has installed them.
// The Modelling Control, which answers the other half of ModelWindowHooks,
// derives from this class so that one object answers both halves.

#include "model/entities/ListViewHooks.h"
#include "model/entities/ListItemWindowHooks.h"
#include "targets/BrowserEntryHooks.h"

#include <vector>

class ComponentsBrowserHooks : public ListItemWindowHooks, public BrowserEntryHooks, public BrowserPageHooks {
public:
    // ---- BrowserEntryHooks ----
    EntityListViewItem* createRow(BrowserEntryBase& entry) override;
    void destroyRow(EntityListViewItem* row) override;
    void repaintRowIcon(BrowserEntryBase& entry, int state) override;
    void refreshEntry(BrowserEntryBase& entry) override;
    void deleteEntry(BrowserEntryBase& entry) override;
    void renameEntry(BrowserEntryBase& entry) override;
    void entryDestroyed(BrowserEntryBase* entry) override;

    // ---- BrowserPageHooks ----
    std::vector<const std::list<PopFunction>*> pageMenuTables(int firstItemType) override;
    std::vector<int> nodeMenuFilter(RotVkNode& node) override;
    std::vector<int> entryMenuFilter(BrowserEntryBase& entry) override;
    int nodeMenuChosen(RotVkNode* node, int menu, int index) override;
    int processNodeSelection(const std::vector<RotVkNode*>& nodes, int menu, int index) override;
    int linkCallCmpBrsr(BrowserEntryBase& entry, int table, int item) override;
    int infoRowMenuChosen(BrowserEntryBase& entry, int table, int item) override;
    void clearAnnotationHighlights(threeDrawClass_c* view) override;
    void annotationClicked(BrowserEntryBase& entry) override;
    void annotationScanClicked(BrowserEntryBase& entry) override;
    void targetClicked(BrowserEntryBase& entry) override;
    void showAnnotation(BrowserEntryBase& entry) override;
    void showEntryThroughParent(BrowserEntryBase& entry, const ItemObject& parentObject) override;
    void updateTrafficLight(RotVkNode& node) override;

    // ---- ModelWindowHooks: the browser's half (the item calls are the
    // list items' own) ----
    void showObjectInfoRows(const std::string& rows, bool showPage) override;
    void forgetObjectInfoRows(const ThreeDEntity* entity) override;
    void describeObjectInfoOf(const ThreeDEntity* entity) override;
    bool objectInfoDescribes(const ThreeDEntity* entity) override;
    // Through the installed rename prompt; cancelled without one.
    int renameObjectPrompt(std::string& name, const char* text, const char* caption) override;
};

// The rename dialog (name in and out, dialog title, caption) -> 0 accepted,
// -1 cancelled, -2 invalid input. Start-up installs the dialogs' prompt.
using RenamePromptFunction = int (*)(std::string& name, const char* title, const char* caption);
void setRenamePromptFunction(RenamePromptFunction function);
RenamePromptFunction renamePromptFunction();

// The browser's instance; installs it as the entry and page hooks, and as
// the model window hooks when none are installed. Idempotent.
ComponentsBrowserHooks& installComponentsBrowserHooks();

// The node menu commands (world view, viewpoint, scan node), run by the
// scene tree's node-menu handler: one node, or every node of a multiple
// selection. Until one is installed, the browser itself runs Copy and Cut
// (into the node clipboard, which is emptied before every node command but
// Paste) and nothing else.
using NodeMenuCommand = int (*)(RotVkNode* node, int menu, int index, int quiet);
using NodeSelectionCommand = int (*)(const std::vector<RotVkNode*>& nodes, int menu, int index);
void setNodeMenuCommands(NodeMenuCommand single, NodeSelectionCommand selection);
NodeMenuCommand nodeMenuCommandInstalled();

// The browser's delete and rename of any entry (targets included).
void deleteBrowserEntry(BrowserEntryBase& entry);
void renameBrowserEntry(BrowserEntryBase& entry);
