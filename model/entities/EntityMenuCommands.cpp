#include "model/entities/EntityMenuCommands.h"

#include <array>

namespace {
std::array<EntityCommandHandler, static_cast<std::size_t>(EntityCommand::Count)> commandHandlers {};
EntityFactory installedFactory = nullptr;
NodeListMenuHandler installedNodeHandler = nullptr;

std::size_t slotOf(EntityCommand command) { return static_cast<std::size_t>(command); }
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

int runEntityCommand(EntityCommand command, ThreeDEntity& entity, int argument)
{
    EntityCommandHandler handler = entityCommand(command);
    return handler ? handler(entity, argument) : 0;
}

void setEntityFactory(EntityFactory factory) { installedFactory = factory; }
EntityFactory entityFactory() { return installedFactory; }
void setNodeListMenuHandler(NodeListMenuHandler handler) { installedNodeHandler = handler; }
NodeListMenuHandler nodeListMenuHandler() { return installedNodeHandler; }
