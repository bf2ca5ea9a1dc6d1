#pragma once
// The right-click menus of scene-tree nodes in the components browser: the
// world-view menu (17 entries), the viewpoint menu (19) and the scan-node
// menu (25), built once; which entries a node's state and the active
// discipline leave out; the node clipboard's copy and cut; and the small
// entry points the browser calls on nodes.

#include <list>
#include <vector>

class PopFunction;
class RotVkNode;
class Target;
class ThreeDEntity;

// The node menus by level: 0 world view, 1 viewpoint, 2 scan node (built on
// first use). Null for another level.
std::list<PopFunction>* nodeMenu(int level);
// Entry counts of the three menus.
constexpr int worldViewMenuSize = 17;
constexpr int viewpointMenuSize = 19;
constexpr int scanNodeMenuSize = 25;
// The position of "Pa&ste" in the viewpoint menu.
extern int viewpointPasteIndex;

// Chooses the node's menu by its level, adjusts the two labels that follow
// the scene ("Add Active Scan" / "Load Survey", "&Register All Scans" /
// "&Register Bundle to Survey"), and appends the index of every entry left
// out to positions, counting them in count. Another level only traces.
void createMenuFiltersCmpBrsrNodes(RotVkNode* node, int* count, int* positions);
// The same as a vector.
std::vector<int> nodeMenuFilter(RotVkNode* node);
// The positions that an entry's own menu flags leave out (flags of the
// length of the longest browser-entry menu).
class BrowserEntryBase;
void selectedMenuIndices(BrowserEntryBase* owner, int* count, int* positions);
std::vector<int> entryMenuFilter(BrowserEntryBase* owner);

// The menu tables of a model page: the three node menus, then the six
// browser-entry menus. The caller owns the vector, not the menus.
std::vector<const std::list<PopFunction>*>* nodeMenuTables();

// Append the node to the node clipboard; the clipboard is then in copy (0)
// or cut (1) mode. Nothing for null.
void copyNodeToClipboard(RotVkNode* node);
void cutNodeToClipboard(RotVkNode* node);

// ---- browser entry points (each takes a node that may be null) ----
void setNodeVisibleFromItem(RotVkNode* node, bool on);
void refreshAnnotationsAndRedraw(RotVkNode* node);
void raiseBubbleWindowsOf(RotVkNode* node);
void updatePlacementOf(RotVkNode* node);
bool isViewpointNode(const RotVkNode* node);
bool isLoadedScanNode(const RotVkNode* node);
int getNodeLevel(const RotVkNode* node);
int getNodeMenuCode(const RotVkNode* node);
bool sameEntityMenuCode(ThreeDEntity* a, ThreeDEntity* b);
// Marks the target alone in its set and shows it: kind 1 in the node's
// bubble view, kind 0 by turning the node's view to it.
void selectTargetFromItem(RotVkNode* node, Target* target);

// ---- the node's submenus in the Modelling Control lists ----
// Entry 0 "Create New", 1 "Display Objects", 2 "Clouds", 21 the objects'
// connection status; 1 in out first. Answers 1.
int linkCallListViewRoot(RotVkNode& node, int entry, int* out, int submenuIndex);
