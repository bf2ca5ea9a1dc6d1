#pragma once
// The scene tree's handler of the node menus (world view, viewpoint, scan
// node): the confirmation of deletions, the node clipboard rule and the walk
// over a multiple selection. RotVkNode::executeNodeMenuItem runs the entry.

#include <vector>

class RotVkNode;

// One node: unless quiet or the entry is Paste, the node clipboard is
// emptied first; unless quiet, Delete asks first. 0 for a null node or a
// declined question, else the entry's result.
int nodeMenuChosen(RotVkNode* node, int menu, int index, int quiet);
// Every node of a selection, Delete asked once for all. 0.
int processNodeSelection(const std::vector<RotVkNode*>& nodes, int menu, int index);
// Hands the two to the components browser's node menus.
void installNodeMenuCommands();
