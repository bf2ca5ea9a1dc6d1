#include "model/entities/UnFit.h"

#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

#include <iostream>
#include <string>

namespace {

// The menu table of each placeholder type.
int menuTableOfType(int type)
{
    switch (type) {
    case ArPLANE:
        return 17;
    case ArPIPE:
        return 18;
    case ArCONE:
        return 19;
    case ArSPHERE:
        return 20;
    case ArFLANGE:
        return 21;
    case ArBEND:
        return 22;
    case ArDISHED_END:
        return 23;
    case ArIBEAM:
    case ArUNIVERSAL_BEAM:
    case ArUNIVERSAL_COLUMN:
        return 26;
    case ArCBEAM:
    case ArCHANNEL:
        return 27;
    case ArLBEAM:
    case ArANGLE:
        return 28;
    case ArTBEAM:
        return 29;
    case ArSQUARE_SECTION:
        return 30;
    case ArUSER_DEFINED_PROFILE:
        return 31;
    case ArMESH:
    case ArDMESH:
        return 32;
    case ArROUND_SECTION:
        return 33;
    default:
        return -1;
    }
}

} // namespace

UnFit::UnFit(RotVkNode* node, ThreeDEntity* parent, int /*flag*/, int type, const char* name)
{
    hostNode = node;
    treeObjectParent = parent;
    objectType = type;
    if (name)
        entityName = name;
}

UnFit::~UnFit()
{
    while (children.head)
        delete children.head->item;
}

int UnFit::getPopUpMenuCode()
{
    const int table = menuTableOfType(getObjectType());
    if (table < 0)
        std::cout << " UnFit::getPopUpMenuCode ==> !!!!UNEXPECTED ENTRY INTO THIS FUNCTION!!!!!!!" << std::endl;
    return table;
}

void UnFit::setPopUpMenuFlags(MenuState& /*state*/)
{
    // Every entry of the type's table applies to a placeholder.
    (void)getObjectType();
}

void UnFit::addToFrom3D()
{
    std::cout << "UnFit::addToFrom3D ==> SURPRISED WE EVER GET IN HERE!! EXPECT TO ENTER "
                 "GenericGroupObjectL::addToFrom3D() INSTEAD!!"
              << std::endl;
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows || !hostNode || !listItem || !windows->modCntrlActive(hostNode))
        return;
    // A placeholder's item carries its object type, never a group's, so no
    // object is picked: the highlight drawing is all that happens.
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* scene = sceneViewHooks();
    if (view && scene) {
        scene->drawHiLite(view);
        scene->drawHiLite(view);
    }
}

int UnFit::checkEntity(RotVkNode* node)
{
    if (node == hostNode)
        return 0;
    logStream() << "Warning:  UnFit does not have correct " << "RotVkNode parent" << std::endl;
    misplaced = 1;
    refreshIcon(isEnabled() ? 1 : 0, 0);
    const std::string line(52, '#');
    const char* name = getName();
    const char* typeName = arObjectTypeName(getObjectType());
    logStream() << line << '\n'
                << (name ? name : "") << '\n'
                << "this : " << static_cast<const void*>(this) << '\n'
                << "getHostNode() : " << static_cast<const void*>(hostNode) << '\n'
                << "type : " << (typeName ? typeName : "") << " (" << getObjectType() << ")" << '\n'
                << line << std::endl;
    return 1;
}

void UnFit::setName(const char* text)
{
    if (text)
        entityName = text;
    else
        entityName.reset();
    if (listItem)
        if (ModelWindowHooks* windows = modelWindowHooks())
            windows->setItemText(listItem, 0, text ? text : "");
}

const char* UnFit::getName() const { return entityName ? entityName->c_str() : nullptr; }

std::string UnFit::getTypeName() const
{
    const char* name = arObjectTypeName(getObjectType());
    return name ? name : std::string();
}

int UnFit::applyVisibilityByType(const int* flagsByType)
{
    if (flagsByType && objectType >= 0 && objectType <= ArROUND_SECTION && flagsByType[objectType])
        showObject();
    else
        hideObject();
    return 0;
}

ThreeDEntity* UnFit::clone(RotVkNode* node, ThreeDEntity* /*parent*/, int deep)
{
    RotVkNode* childNode = node ? node : hostNode;
    auto* copy = new UnFit(nullptr, nullptr, 0, objectType, getName());
    copyDisplayState(copy);
    if (deep)
        for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
            if (ThreeDEntity* child = n->item->clone(childNode, copy, 1)) {
                child->setParent(copy);
                copy->children.addTail(child);
            }
    return copy;
}

void UnFit::copyDisplayState(UnFit* target) const
{
    if (!target)
        return;
    target->misplaced = misplaced;
    target->visible = visible;
    if (isEnabled()) {
        target->showObject();
        if (isVisible())
            target->show();
        else
            target->hide();
    } else {
        target->hideObject();
    }
    Vector3d own;
    if (hasOwnColour() && getOwnColour(own))
        target->setColour(own);
}
