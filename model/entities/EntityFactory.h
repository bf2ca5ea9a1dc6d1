#pragma once
// The entity factory behind the "Create &New Group" menus: a group, an empty
// mesh or a placeholder of a type, placed where the view's current groups
// and the active discipline say.

#include <string>

class RotVkNode;
class ThreeDEntity;

// The name the factory gives a new mesh object, until a surface is read into
// it (Read Mesh from File then names it after the file).
inline constexpr char emptyMeshName[] = "empty mesh";

// Makes an object of type for node for a discipline (0 pipework,
// 1 equipment, 2 structure, 3 collection) under parent (kept only where a
// group may hold that type), named name (groups: empty asks the user; other
// objects take the node's default name). True, with the object in *out when
// out is given, when one was made: it is appended to its parent or the
// node's top level and has its browser item. A pipework group is a pipe run
// of unspecified nominal size. False for a cancelled name or no node.
bool createEntityOfType(ThreeDEntity* parent, int type, RotVkNode* node, int discipline, ThreeDEntity** out,
    const std::string* name, int unused);
