/*
 * Creates a group, an empty mesh or a placeholder and hooks it into the model and the browser. The
 * parent is settled first: the caller's parent is dropped if it cannot hold the type, then the
 * view's current collection or discipline group may override it. The object is then made and
 * linked to that parent or to the node's top level. Failures return before anything is linked, so
 * the model is left as it was.
 */
#include "model/entities/EntityFactory.h"

#include "math/Strings.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

#include <map>
#include <new>

namespace {

// Whether a group of the given type may hold an object of type.
bool parentTakes(const ThreeDEntity* parent, int type)
{
    const int parentType = parent->getObjectType();
    if (parentType == ArCOMPOSITE_GROUP)
        return true;
    // A composite group takes any type, a pipe flow group these five part types, and any other
    // parent nothing.
    return parentType == ArPIPE_FLOW_GROUP
        && (type == ArDISHED_END || type == ArCONE || type == ArFLANGE || type == ArBEND || type == ArPIPE);
}

// The group kind the active discipline picks; 0 for none.
int kindOfDiscipline(const std::string& name)
{
    if (name == "Pipework")
        return GenericGroupObjectL::KindPipework;
    if (name == "Structure")
        return GenericGroupObjectL::KindStructure;
    if (name == "Equipment")
        return GenericGroupObjectL::KindEquipment;
    return 0;
}

// Fills the prompt's title: discipline 0 gives "Enter New Pipe Run Name".
const char* groupWord(int discipline)
{
    switch (discipline) {
    case 0:
        return "Pipe Run";
    case 1:
        return "Equipment";
    case 2:
        return "Structure";
    case 3:
        return "Collection";
    default:
        return "";
    }
}

} // namespace

bool createEntityOfType(ThreeDEntity* parent, int type, RotVkNode* node, int discipline, ThreeDEntity** out,
    const std::string* name, int /*unused*/)
{
    // Cleared first, so that a false return leaves the caller a null pointer.
    if (out)
        *out = nullptr;
    if (!node)
        return false;
    if (parent && !parentTakes(parent, type))
        parent = nullptr;

    threeDrawClass_c* view = node->getView();
    SceneViewHooks* scene = sceneViewHooks(view);
    ModelWindowHooks* windows = modelWindowHooks();
    if (view && scene) {
        // A current collection wins over the caller's parent, even one that passed parentTakes.
        if (ThreeDEntity* collection = scene->getStandard(GenericGroupObjectL::KindCollection)) {
            parent = collection;
        } else if (discipline != 3) {
            // Without a collection the new object becomes a sibling of the active discipline's
            // current group, hence that group's parent; if it is null, the object goes to the top
            // level.
            const std::string active = windows ? windows->activeDisciplineName() : getActiveDisciplineName();
            if (const int kind = kindOfDiscipline(active))
                if (ThreeDEntity* current = scene->getStandard(kind))
                    parent = current->getParent();
        }
    }

    ThreeDEntity* made = nullptr;
    if (type == ArCOMPOSITE_GROUP || type == ArPIPE_FLOW_GROUP) {
        const std::string word = groupWord(discipline);
        std::string groupName = name ? *name : std::string();
        // A null name and an empty one both lead to the prompt; without window hooks nobody can be
        // asked, and the call fails.
        if (groupName.empty()) {
            const std::string title = formatMessage("Enter New %s Name", word.c_str());
            if (!windows || windows->renameObjectPrompt(groupName, title.c_str(), "New Group") != 0)
                return false;
        }
        auto* group = new (std::nothrow) GenericGroupObjectL(node, parent, 1);
        if (!group)
            return false;
        group->setObjectType(type);
        group->setName(groupName.c_str());
        // A pipe run is known by its nominal size, unspecified until a pipe
        // of a standard size is fitted in it.
        if (discipline == 0)
            group->setProperties({ { "PipeD", "Unspecified" } });
        else if (discipline == 1 || discipline == 2)
            group->setProperties({ { word, word } });
        // The new group becomes the current one of its discipline, stored one above the discipline
        // number (0 goes to 1), so later calls are placed by it.
        if (view && scene)
            scene->setStandard(discipline + 1, group);
        made = group;
    } else if (type == ArDMESH) {
        auto* mesh = new (std::nothrow) MeshObject(node);
        if (!mesh)
            return false;
        mesh->setName(emptyMeshName);
        made = mesh;
    } else {
        made = new (std::nothrow) UnFit(node, parent, 1, type, node->defaultObjectName(type).c_str());
        if (!made)
            return false;
    }

    // The mesh constructor is given no parent, so the link is set here for all three sorts of
    // object.
    made->setParent(parent);
    if (parent)
        parent->getChildList().addTail(made);
    else
        node->getObjectList().addTail(made);
    made->setHostNode(node);
    node->noteObjectName(made->listedName());
    // A new group or object is a change the model's report keeps: closing
    // asks about it and a quit signal writes it to the recovery copy.
    node->markModelModified();
    if (windows && made->getListItem())
        windows->ensureItemVisible(made->getListItem());
    if (out)
        *out = made;
    return true;
}
