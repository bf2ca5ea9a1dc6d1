// A menu choice on its way to the command: from (table, position) to the
// master entry, and from the master entry to the entity's command or the
// node's handler.
#include "model/entities/EntityMenuCommands.h"
#include "services/NotAvailable.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/ThreeDEntity.h"

#include "math/Trace.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

namespace {
// The master entries from MenuCreateNewGroup on belong to a world or viewpoint.
constexpr int firstNodeEntry = MenuCreateNewGroup;

void traceIndex(const char* where, int index)
{
    if (modelEntityDebug)
        logStream() << where << index << std::endl;
}

// Unlike redrawHostView, this goes through the hooks of the entity's own view; without a view or
// hooks nothing is refreshed.
void refreshAfterOperation(ThreeDEntity& entity)
{
    threeDrawClass_c* view = entity.getParentNodeView();
    if (SceneViewHooks* hooks = sceneViewHooks(view); view && hooks)
        hooks->refreshAfterOperation();
}

void redrawHostView(ThreeDEntity& entity)
{
    if (RotVkNode* node = entity.getHostNode())
        node->redrawView();
}
} // namespace

// Resolves a table position and hands it to the entity, or to the node's handler if there is no
// entity. Position 3 of table 0 is master entry 45, "Update connection status", which reaches the
// node handler as 45 - 24 = 21. The entity wins when both are given.
int linkCallModCtrl(RotVkNode* node, ThreeDEntity* entity, int tableIndex, int tableEntryIndex, int* out,
    int submenuIndex)
{
    MenuState flags {};
    // Rebuilds the flags the table was built from, so both count the same entries. The position
    // must therefore count the table's entries before computeMenuFilters hides some of them.
    ThreeDEntity::setMenuPopulationFlags(flags.data(), tableIndex);
    const int master = filteredToMasterMenuIndex(flags.data(), tableEntryIndex);
    // Has to come before the dispatch below: once this is passed, a null entity means that node
    // can be dereferenced.
    if (!entity && !node) {
        logStream() << "linkCallModCtrl ==> both threeD and rvk are NULL !!" << std::endl;
        return -1;
    }
    if (master < 0) {
        // Only a position that the shown menu had can be chosen; anything
        // else runs nothing.
        logStream() << "linkCallModCtrl ==> no entry at position " << tableEntryIndex << " of table " << tableIndex
                    << " !!" << std::endl;
        return -1;
    }
    if (entity)
        return entity->linkCallModCtrl(master, out, submenuIndex);
    // Gives the handler a place to write when the caller passed no out. With no handler installed
    // the answer is 0.
    int ignored = 0;
    NodeListMenuHandler handler = nodeListMenuHandler();
    return handler ? handler(*node, master - firstNodeEntry, out ? out : &ignored, submenuIndex) : 0;
}

// The return value is 1 for each choice, even an unknown one; a command's result can only come
// back through out. That is set to 1 beforehand, and just the fit, diameter, group creation and
// cloud basket branches replace it. Results of the other commands are dropped.
int ThreeDEntity::linkCallModCtrl(int masterIndex, int* out, int submenuIndex)
{
    traceIndex("ThreeDEntity::linkCallModCtrl ==> calling menu index ", masterIndex);
    // Lets the branches below and the submenu methods write through out without testing it for
    // null.
    int ignored = 0;
    if (!out)
        out = &ignored;
    *out = 1;
    switch (masterIndex) {
    case MenuColour:
        runEntityCommand(EntityCommand::Colour, *this);
        break;
    case MenuConstrainedFit:
        *out = runEntityCommand(EntityCommand::ConstrainedFit, *this);
        break;
    case MenuDisplay:
        displaySubmenu(submenuIndex, out);
        break;
    case MenuFit:
        *out = runEntityCommand(EntityCommand::Fit, *this);
        break;
    case MenuChangeDiameter:
        *out = runEntityCommand(EntityCommand::ChangePipeDiameter, *this);
        break;
    // Entries offered whose work is not in this version say so.
    case MenuSave:
        showNotAvailable("Save");
        break;
    case MenuRead:
        showNotAvailable("Read");
        break;
    case MenuMicrostationExport:
        showNotAvailable("Microstation Export");
        break;
    case MenuOrderConnected:
        showNotAvailable("Order Connected");
        break;
    case MenuAddObjectsFrom3D:
        runEntityCommand(EntityCommand::AddObjectsFrom3D, *this);
        break;
    // Returns at once instead of leaving the switch, so code added after the switch can't touch a
    // deleted entity.
    case MenuDelete:
        // The entity may be gone after this.
        runEntityCommand(EntityCommand::Delete, *this);
        return 1;
    case MenuObjectInformation:
    case MenuGroupInformation:
        runEntityCommand(EntityCommand::ObjectInformation, *this);
        break;
    // Four entries share one handler, which gets argument 0 each time and so can't tell them apart
    // by it.
    case MenuRename:
    case MenuRenameNode:
    case MenuChangeProperties:
    case MenuSetTag:
        runEntityCommand(EntityCommand::Rename, *this);
        break;
    case MenuObjectPlacement:
        runEntityCommand(EntityCommand::ObjectPlacement, *this);
        break;
    case MenuClonePlane:
        runEntityCommand(EntityCommand::Clone, *this);
        break;
    case MenuDecimate:
        runEntityCommand(EntityCommand::Decimate, *this);
        break;
    case MenuAcceptMesh:
        runEntityCommand(EntityCommand::AcceptMesh, *this);
        break;
    case MenuAddDefaultConnectors:
        addDefaultConnectors();
        break;
    case MenuDdpExport:
        runEntityCommand(EntityCommand::DdpExport, *this);
        break;
    case MenuSkyPlan:
        runEntityCommand(EntityCommand::PlanExport, *this);
        break;
    case MenuSaveMeshToFile:
        runEntityCommand(EntityCommand::SaveMeshFile, *this);
        break;
    case MenuReadMeshFromFile:
        runEntityCommand(EntityCommand::LoadMeshFile, *this);
        break;
    case MenuAttachActivePlan:
    case MenuRelocatePlan:
    case MenuDetachPlan:
        runEntityCommand(EntityCommand::PlanCommand, *this, masterIndex);
        break;
    case MenuCreateNewGroup:
        viewlistCreateNewSubmenu(submenuIndex, out);
        break;
    case MenuDisplayObjects:
        viewlistDisplaySubmenu(submenuIndex, out);
        break;
    case MenuClouds:
        viewlistCloudsSubmenu(submenuIndex, out);
        break;
    case MenuCloudActivate:
        runEntityCommand(EntityCommand::CloudActivate, *this);
        break;
    case MenuCloudDeactivate:
        runEntityCommand(EntityCommand::CloudDeactivate, *this);
        break;
    case MenuCloudClip:
        runEntityCommand(EntityCommand::CloudClip, *this);
        break;
    case MenuCloudRetrieve:
        runEntityCommand(EntityCommand::CloudRetrieve, *this);
        break;
    case MenuCloudLoad:
        runEntityCommand(EntityCommand::CloudLoad, *this);
        break;
    case MenuPush:
        runEntityCommand(EntityCommand::Push, *this);
        break;
    case MenuPull:
        runEntityCommand(EntityCommand::Pull, *this);
        break;
    case MenuThin:
        runEntityCommand(EntityCommand::ThinningOptions, *this);
        break;
    case MenuScadExport:
        runEntityCommand(EntityCommand::ScadExport, *this);
        break;
    case MenuPdmsExport:
        runEntityCommand(EntityCommand::PdmsExport, *this);
        break;
    case MenuGroupActivate:
        runEntityCommand(EntityCommand::GroupActivate, *this, 1);
        break;
    case MenuGroupDeactivate:
        runEntityCommand(EntityCommand::GroupActivate, *this, 0);
        break;
    case MenuIntelligentExport:
        runEntityCommand(EntityCommand::IntelligentExport, *this);
        break;
    default:
        logStream() << "ThreeDEntity::linkCallModCtrl ==> ERROR! menuIndex = " << masterIndex << std::endl;
        break;
    }
    return 1;
}

// The cases follow the order of the display labels in fillSubmenus, so the two must change
// together. out isn't written, so the 1 stored by linkCallModCtrl stays.
int ThreeDEntity::displaySubmenu(int submenuIndex, int* /*out*/)
{
    traceIndex("ThreeDEntity::displaySubmenu ==> calling menu index ", submenuIndex);
    switch (submenuIndex) {
    case 0:
        showBranch();
        break;
    case 1:
        hideBranch();
        break;
    // The order matters: swapping the two steps would hide the branch that was just shown.
    case 2:
        // Every object tree of the host node goes, then this branch comes back.
        if (hostNode)
            hostNode->traverseTree(&ThreeDEntity::hideBranch, 0);
        showBranch();
        break;
    case 3:
        enableBranch();
        break;
    case 4:
        disableBranch();
        break;
    // No branch was changed, so the refresh below is skipped.
    default:
        return 1;
    }
    refreshAfterOperation(*this);
    return 1;
}

// Acts through the host node rather than on one branch, and has its own numbering: position 2
// enables here, while in displaySubmenu it means show only this branch.
int ThreeDEntity::viewlistDisplaySubmenu(int submenuIndex, int* /*out*/)
{
    traceIndex("ThreeDEntity::viewlistDisplaySubmenu ==> calling menu index ", submenuIndex);
    // Indexed by the position in the displayObjects labels of fillSubmenus, so the order must
    // match theirs.
    static void (ThreeDEntity::*const operations[])() = { &ThreeDEntity::showBranch, &ThreeDEntity::hideBranch,
        &ThreeDEntity::enableBranch, &ThreeDEntity::disableBranch };
    if (submenuIndex >= 0 && submenuIndex <= 3 && hostNode)
        hostNode->traverseTree(operations[submenuIndex], 0);
    redrawHostView(*this);
    return 1;
}

// Writes through out untested; linkCallModCtrl passes a non-null one. The command's answer is
// reduced to 0 or 1, so 5 becomes 1. Another position leaves the 1 already stored there, and the
// view is redrawn either way.
int ThreeDEntity::viewlistCloudsSubmenu(int submenuIndex, int* out)
{
    traceIndex("ThreeDEntity::viewlistCloudsSubmenu ==> calling menu index ", submenuIndex);
    if (submenuIndex == 0)
        *out = runEntityCommand(EntityCommand::MoveAllCloudsToBasket, *this) ? 1 : 0;
    else if (submenuIndex == 1)
        *out = runEntityCommand(EntityCommand::MoveUnusedCloudsToBasket, *this) ? 1 : 0;
    redrawHostView(*this);
    return 1;
}

// The submenu position does two jobs: it picks the type and is passed on as the discipline.
// Position 2, "Structure", gives type 20 and discipline 2.
int ThreeDEntity::viewlistCreateNewSubmenu(int submenuIndex, int* out)
{
    traceIndex("ThreeDEntity::viewlistCreateNewSubmenu==> calling menu index ", submenuIndex);
    const int type = getEntityTypeFromMenuIndex(submenuIndex);
    // 666 is what getEntityTypeFromMenuIndex answers outside 0 to 3; nothing is made then and out
    // isn't touched.
    if (type == 666)
        return 1;
    const std::string noName;
    EntityFactory factory = entityFactory();
    // The report doesn't leave the method; the test on factory below turns the missing factory
    // into 0 in out.
    if (!factory)
        reportNotAvailable("setEntityFactory");
    *out = (factory && factory(this, type, hostNode, submenuIndex, nullptr, &noName, 0)) ? 1 : 0;
    return 1;
}
