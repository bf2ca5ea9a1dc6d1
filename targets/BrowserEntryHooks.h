#pragma once
// What the lower libraries need from the components browser and the scene
// tree, which are built later on top of them. The browser and the scene tree
// install one object of each interface at start-up; until they do, the
// pointers are null and every caller takes its "no handler" path (nothing is
// shown, nothing is forwarded).

#include <string>

class BrowserEntryBase;
class EntityListViewItem;
class ImageNode;
class Target;

// Installed by the components browser.
class BrowserEntryHooks {
public:
    virtual ~BrowserEntryHooks() = default;

    // Makes the browser row of an entry (under its parent entry's row, or in
    // its list view / under its scan node) and answers it; null when no row
    // could be made.
    virtual EntityListViewItem* createRow(BrowserEntryBase& entry) = 0;
    // Destroys a row made by createRow.
    virtual void destroyRow(EntityListViewItem* row) = 0;
    // The program-wide icon callback: repaints the entry's row icon with a
    // state value.
    virtual void repaintRowIcon(BrowserEntryBase& entry, int state) = 0;
    // Refreshes what lies above an entry's row (for an entry directly under
    // a scan node: the node's traffic light) and repaints the list view.
    virtual void refreshEntry(BrowserEntryBase& entry) = 0;
    // The browser's delete operation of an entry (calls removeFromOwner and,
    // for a target under a scan node, removes it from the node's scan).
    virtual void deleteEntry(BrowserEntryBase& entry) = 0;
    // The "Enter New Name" prompt of an entry.
    virtual void renameEntry(BrowserEntryBase& entry) = 0;
    // An entry is being destroyed: a command that runs over several selected
    // entries must forget it.
    virtual void entryDestroyed(BrowserEntryBase* entry) = 0;
};

// Installed by the scene tree: what a target needs of the scan node that
// holds it. Every operation tolerates a null node.
class ScanNodeHooks {
public:
    virtual ~ScanNodeHooks() = default;

    virtual bool hasLoadedScan(ImageNode* node) = 0;
    // Passes a target rename on to the node's loaded scan and marks the
    // node's targets as changed.
    virtual void renameScanTarget(ImageNode* node, const std::string& oldName, const std::string& newName) = 0;
    // Passes a target's use-for-registration choice on to the node.
    virtual void setTargetUse(ImageNode* node, const std::string& name, bool use) = 0;
};

// The installed hooks, or null. Installing null removes them.
void setBrowserEntryHooks(BrowserEntryHooks* hooks);
BrowserEntryHooks* browserEntryHooks();
void setScanNodeHooks(ScanNodeHooks* hooks);
ScanNodeHooks* scanNodeHooks();

// Installed by the program: the windows that show a target hear that the
// browser changed it (its use for registration or its name), so that they
// mark its scan changed and draw it again. Unset, an edit says on the status
// line that this is not available.
using TargetEditedFunction = void (*)(Target& target);
void setTargetEditedFunction(TargetEditedFunction function);
TargetEditedFunction targetEditedFunction();
// Tells the installed function of an edit of target.
void notifyTargetEdited(Target& target);
