#pragma once
// The commands behind the entity menus that live outside the menu dispatch:
// the entity commands (colour, rename, delete, exports, cloud commands...),
// the entity factory behind "Create New Group", and the handler of the
// entries a world or viewpoint answers in the Modelling Control lists.
//
// The code that implements them installs them at start-up (or when it is
// linked in); until then a menu choice of that command tells the user that
// it is not available in this version and answers 0, as a command that did
// not run.

#include <string>
#include <vector>

class RotVkNode;
class ThreeDEntity;

enum class EntityCommand {
    Colour,
    ConstrainedFit,
    Fit,
    ChangePipeDiameter,
    AddObjectsFrom3D,
    Delete, // may destroy the entity
    ObjectInformation,
    Rename,
    ObjectPlacement,
    Clone,
    Decimate,
    AcceptMesh,
    DdpExport,
    PlanExport,
    SaveMeshFile,
    LoadMeshFile,
    PlanCommand, // argument: the master entry (attach, relocate or detach)
    CloudActivate,
    CloudDeactivate,
    CloudClip,
    CloudRetrieve,
    CloudLoad,
    Push,
    Pull,
    ThinningOptions,
    ScadExport,
    PdmsExport,
    GroupActivate, // argument: 1 activate, 0 de-activate
    IntelligentExport,
    MoveAllCloudsToBasket, // answers non-zero when a cloud moved
    MoveUnusedCloudsToBasket,
    Count
};

// A command run on an entity; argument as noted above (0 otherwise). The
// answer is the command's result.
using EntityCommandHandler = int (*)(ThreeDEntity& entity, int argument);

// Installs (null: removes) the handler of a command.
void setEntityCommand(EntityCommand command, EntityCommandHandler handler);
EntityCommandHandler entityCommand(EntityCommand command);
// Runs the command's handler; without one says "not available" and answers 0.
int runEntityCommand(EntityCommand command, ThreeDEntity& entity, int argument = 0);

// The entity factory: makes an object of a type for node under parent (null:
// at the node's top level) for a discipline (0 pipework, 1 equipment,
// 2 structure, 3 collection), named name (empty: asks or chooses); the new
// object in out when given. True when an object was made. Without one the
// entries that make objects say "not available".
using EntityFactory = bool (*)(ThreeDEntity* parent, int type, RotVkNode* node, int discipline, ThreeDEntity** out,
    const std::string* name, int unused);
void setEntityFactory(EntityFactory factory);
EntityFactory entityFactory();

// The handler of a world's or viewpoint's menu in the Modelling Control
// lists: entry is the master entry minus 24 (0 "Create New Group",
// 1 "Display Objects", 2 "Clouds", 21 "Update connection status"). It writes
// its result to out.
using NodeListMenuHandler = int (*)(RotVkNode& node, int entry, int* out, int submenuIndex);
void setNodeListMenuHandler(NodeListMenuHandler handler);
NodeListMenuHandler nodeListMenuHandler();

// The filter list of the components browser's stand-alone entries' menu:
// position 1 (its second entry).
std::vector<int> standAloneMenuFilter();
// The placement dialog's value for one of its three targets (index 0, 1
// or 2); the targets keep no such value, so nothing changes.
void applyPlacementValue(int index, ThreeDEntity* first, ThreeDEntity* second, ThreeDEntity* third, double value);
