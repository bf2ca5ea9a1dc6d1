/*
 * Keeps the handlers behind the entity menus in a table and a few pointers shared by the whole
 * program, and runs entity commands by their number. setEntityCommand fills a slot and
 * runEntityCommand looks the slot up at each call, so a handler can be replaced between two menu
 * choices. An empty slot ends in a not-available report instead of a call.
 */
#include "model/entities/EntityMenuCommands.h"

#include "services/NotAvailable.h"

#include <array>
#include <iterator>
#include <string>

namespace {
// Value-initialised, so each slot starts null, which runEntityCommand takes as not installed.
std::array<EntityCommandHandler, static_cast<std::size_t>(EntityCommand::Count)> commandHandlers {};
EntityFactory installedFactory = nullptr;
NodeListMenuHandler installedNodeHandler = nullptr;

std::size_t slotOf(EntityCommand command) { return static_cast<std::size_t>(command); }

// The names the log gives a command that has no handler, in the order of
// EntityCommand.
const char* const commandNames[] = { "Colour", "ConstrainedFit", "Fit", "ChangePipeDiameter", "AddObjectsFrom3D",
    "Delete", "ObjectInformation", "Rename", "ObjectPlacement", "Clone", "Decimate", "AcceptMesh", "DdpExport",
    "PlanExport", "SaveMeshFile", "LoadMeshFile", "PlanCommand", "CloudActivate", "CloudDeactivate", "CloudClip",
    "CloudRetrieve", "CloudLoad", "Push", "Pull", "ThinningOptions", "ScadExport", "PdmsExport", "GroupActivate",
    "IntelligentExport", "MoveAllCloudsToBasket", "MoveUnusedCloudsToBasket" };
// Checks just the number of names; a name in the wrong place still compiles and would mislabel the
// report.
static_assert(std::size(commandNames) == static_cast<std::size_t>(EntityCommand::Count));
} // namespace

void setEntityCommand(EntityCommand command, EntityCommandHandler handler)
{
    if (slotOf(command) < commandHandlers.size())
        commandHandlers[slotOf(command)] = handler;
}

EntityCommandHandler entityCommand(EntityCommand command)
{
    return slotOf(command) < commandHandlers.size() ? commandHandlers[slotOf(command)] : nullptr;
}

// A number outside the table, such as EntityCommand::Count, also ends up without a handler and is
// reported as "EntityCommand::?".
int runEntityCommand(EntityCommand command, ThreeDEntity& entity, int argument)
{
    EntityCommandHandler handler = entityCommand(command);
    if (!handler) {
        const std::string name
            = std::string("EntityCommand::") + (slotOf(command) < std::size(commandNames) ? commandNames[slotOf(command)] : "?");
        return reportNotAvailable(name.c_str());
    }
    return handler(entity, argument);
}

void setEntityFactory(EntityFactory factory) { installedFactory = factory; }
EntityFactory entityFactory() { return installedFactory; }
void setNodeListMenuHandler(NodeListMenuHandler handler) { installedNodeHandler = handler; }
NodeListMenuHandler nodeListMenuHandler() { return installedNodeHandler; }

std::vector<int> standAloneMenuFilter() { return { 1 }; }

void applyPlacementValue(int /*index*/, ThreeDEntity* /*first*/, ThreeDEntity* /*second*/, ThreeDEntity* /*third*/,
    double /*value*/)
{
}
