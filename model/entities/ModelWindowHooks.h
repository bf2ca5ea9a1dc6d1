#pragma once
// What model objects and scene-tree nodes need of the windows built on top of
// them: the Modelling Control and its lists, the components browser's items
// and Object Info page, and the placement and registration dialogs. Those
// install one ModelWindowHooks at start-up; until they do, modelWindowHooks()
// is null and callers take their "no window" path: no item is made, nothing is
// shown, no dialog is told anything.
//
// Items are destroyed through the browser's destroyRow (BrowserEntryHooks of
// targets), the one place that deletes browser rows.
//
// The defaults answer as if the window were not open, so an installer
// overrides only what it has; a dialog the user asked for says on the status
// line that it is not available in this version (and answers failure, never
// success).

#include <string>

#include "services/ActiveDiscipline.h"
#include "services/NotAvailable.h"

class EntityListViewItem;
class RotVkNode;
class ThreeDEntity;
class threeDrawClass_c;

// The state values an item's icon is chosen from.
struct ItemIconState {
    int enabled = 1;
    int on = 1;
    int misplaced = 0;
    int ticked = 0;
    int crossed = 0;
    int alternate = 0;
    int groupKind = 0;
};

class ModelWindowHooks {
public:
    virtual ~ModelWindowHooks() = default;

    // -- Modelling Control --
    // Whether the node's view has its Modelling Control panel (items of
    // objects are made only then).
    virtual bool modCntrlActive(RotVkNode* /*node*/) { return false; }
    // The item of an object that sits directly under its node, in the list of
    // the node's Modelling Control layer (made first when the node has none).
    // Null when the item could not be made.
    virtual EntityListViewItem* createTopItem(ThreeDEntity& /*entity*/, RotVkNode& /*node*/) { return nullptr; }
    // The item of a sub-object, under its parent's item after the item after
    // (null: first). Null when the item could not be made.
    virtual EntityListViewItem* createChildItem(
        ThreeDEntity& /*entity*/, EntityListViewItem* /*parentItem*/, EntityListViewItem* /*after*/)
    {
        return nullptr;
    }
    // Makes entity (null: none) the current object of the view's Modelling
    // Control.
    virtual void setCurrentEntity(threeDrawClass_c* /*view*/, ThreeDEntity* /*entity*/) { }
    // A node goes: its layer leaves the Modelling Control, and a layer that
    // stays forgets the node.
    virtual void removeNodeLayer(RotVkNode& /*node*/) { }
    // Repaints the lists of the view's Modelling Control panel.
    virtual void refreshModellingLists(threeDrawClass_c* /*view*/) { }
    // Copies (move 0) or moves entity from its layer into target (null: the
    // layer of targetNode) as a drop of the given kind would; true when it
    // was done. Refused while there is no Modelling Control.
    virtual bool copyEntityToModCntrl(RotVkNode* /*sourceNode*/, RotVkNode* /*targetNode*/, ThreeDEntity* /*entity*/,
        ThreeDEntity* /*target*/, int /*move*/, int /*kind*/)
    {
        return false;
    }
    // A viewpoint's page in the Modelling Control takes the node's new name.
    virtual void renameNodeLayer(RotVkNode& /*node*/) { }

    // -- components browser --
    virtual void setItemIcon(EntityListViewItem* /*item*/, const ItemIconState& /*state*/) { }
    // Sets the text of one column of an item.
    virtual void setItemText(EntityListViewItem* /*item*/, int /*column*/, const std::string& /*text*/) { }
    // The item's type code (scan nodes: 102 with a scan in memory, 103
    // without; 140 survey, 141 and 142 Bundle); 0 without a browser.
    virtual int getItemType(const EntityListViewItem* /*item*/) { return 0; }
    // Switches a scan node's item between loaded (102) and not loaded (103).
    virtual void setItemLoaded(EntityListViewItem* /*item*/, bool /*loaded*/) { }
    // A node's icon with its visibility and whether its scan file is missing.
    virtual void setNodeItemMissing(EntityListViewItem* /*item*/, bool /*visible*/, bool /*missing*/) { }
    // A node's item shows the node's visibility.
    virtual void setNodeItemVisible(EntityListViewItem* /*item*/, bool /*visible*/) { }
    // Object Info rows: comma-separated triples (attribute, row type, value).
    virtual void showObjectInfoRows(const std::string& /*rows*/, bool /*showPage*/) { }
    // The Object Info page drops every row that points at entity, and the
    // rows that describe it.
    virtual void forgetObjectInfoRows(const ThreeDEntity* /*entity*/) { }
    // The Object Info rows shown next describe entity (until other rows are
    // shown).
    virtual void describeObjectInfoOf(const ThreeDEntity* /*entity*/) { }
    // Whether the Object Info rows shown now describe entity.
    virtual bool objectInfoDescribes(const ThreeDEntity* /*entity*/) { return false; }

    // Gives an item another type code (124 the Survey viewpoint, 125 a
    // registered viewpoint, 141 and 142 the Bundle node) and refreshes its
    // icon.
    virtual void setItemType(EntityListViewItem* /*item*/, int /*type*/) { }
    // A node the scene tree made on its own (the Bundle node, the nodes a
    // model report adds) gets its browser item and Modelling Control layer.
    virtual void makeNodeItems(RotVkNode& /*node*/) { }
    // Scrolls the list view that shows the item until the item is visible.
    virtual void ensureItemVisible(EntityListViewItem* /*item*/) { }
    // Repaints the list view that shows the item.
    virtual void repaintItemList(EntityListViewItem* /*item*/) { }

    // -- main window --
    // The active discipline: "Pipework", "Structure", "Equipment",
    // "Registration" or "Miscellaneous"; by default the one the main window
    // installed or the options keep.
    virtual std::string activeDisciplineName() { return getActiveDisciplineName(); }
    // Shows a model report just written in the report viewer, in place of
    // the one shown before.
    virtual void showModelReport(const std::string& /*path*/) { reportNotAvailable("ModelWindowHooks::showModelReport"); }

    // -- dialogs (populate, show, clear and hide answer 0 on success) --
    // The Object Placement dialog (made on first use) takes entity, shown
    // under title with the view's border colour; then it is shown.
    virtual int populateObjectPlacement(ThreeDEntity& /*entity*/, const char* /*title*/, int /*borderColour*/)
    {
        reportNotAvailable("ModelWindowHooks::populateObjectPlacement");
        return -1;
    }
    virtual int showObjectPlacement() { return -1; }
    virtual bool objectPlacementShows(const ThreeDEntity* /*entity*/) { return false; }
    virtual int clearObjectPlacement() { return 0; }
    virtual int hideObjectPlacement() { return 0; }
    // The same for the Viewpoint Placement dialog and a node.
    virtual int populateViewpointPlacement(RotVkNode& /*node*/, const char* /*title*/, int /*borderColour*/)
    {
        reportNotAvailable("ModelWindowHooks::populateViewpointPlacement");
        return -1;
    }
    virtual int showViewpointPlacement() { return -1; }
    virtual bool viewpointPlacementShows(const RotVkNode* /*node*/) { return false; }
    virtual int clearViewpointPlacement() { return 0; }
    virtual int hideViewpointPlacement() { return 0; }
    // The Viewpoint Placement dialog shows its node's pose again.
    virtual void refreshViewpointPlacement() { }
    // The node's pose has changed (a registration, an import, the dialog
    // itself): the Viewpoint Placement dialog, when it shows that node,
    // shows the new pose, without counting it as a change of its own.
    virtual void viewpointPoseChanged(const RotVkNode& /*node*/) { }
    // The rename prompt: shows name with the text and caption; 0 when
    // accepted (name then holds the new text), -1 when cancelled, -2 for
    // invalid input. Without a dialog: cancelled.
    virtual int renameObjectPrompt(std::string& /*name*/, const char* /*text*/, const char* /*caption*/)
    {
        reportNotAvailable("ModelWindowHooks::renameObjectPrompt");
        return -1;
    }
    // Fills the Viewpoint Placement dialog with node when the dialog
    // exists; 0 on success.
    virtual int updateViewpointPlacement(RotVkNode& /*node*/) { return 0; }
    // The Viewpoint Registration window drops node when it works on it.
    virtual void registrationForgetNode(RotVkNode* /*node*/) { }
    // Opens the shared Viewpoint Registration window (made on first use) on
    // a viewpoint: it takes the model name, the border colour and the node's
    // name, empties its two lists, takes the node and shows. 0 when shown;
    // non-zero when it could not be made or shown (without the window).
    virtual int showViewpointRegistration(RotVkNode& /*node*/, const std::string& /*modelName*/, int /*borderColour*/)
    {
        reportNotAvailable("ModelWindowHooks::showViewpointRegistration");
        return -1;
    }
};

// The installed hooks, or null. Installing null removes them; the caller
// keeps the object alive while it is installed.
void setModelWindowHooks(ModelWindowHooks* hooks);
ModelWindowHooks* modelWindowHooks();
