#include "view3d/FitFromCloudCommands.h"

#include "view3d/ThreeDrawClass.h"

#include "math/Strings.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/PipeObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/RotVkNode.h"
#include "services/ActiveDiscipline.h"
#include "services/Messages.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

int fitMessage(const char* text, int kind)
{
    threeDrawClass_c::MessageFunction function = threeDrawClass_c::getThreeDrawMessageFunction();
    return function ? function(text, kind) : 0;
}

// Whether a group of the kind (2 equipment, 3 structure) is current in the
// view; when not, asks to create one (made through the node menus' "Create
// New Group" entry, submenu index discipline) or shows the Modelling
// Control for the user to activate one. False when the user went to
// activate one.
bool ensureCurrentGroup(threeDrawClass_c& view, int kind, const char* question, int discipline)
{
    if (view.getStandard(kind))
        return true;
    if (showMessageButtons(question, "Create", "Activate", nullptr, MessageQuestion) == 1) {
        int made = 0;
        linkCallModCtrl(view.getBaseNode(), nullptr, 0, 0, &made, discipline);
        return true;
    }
    view.showModellingControl(1);
    return false;
}

bool holdsCloudWithPoints(ThreeDEntity& object)
{
    for (ListNode<ThreeDEntity>* n = object.getChildList().head; n; n = n->next)
        if (auto* cloud = dynamic_cast<CloudObject*>(n->item); cloud && cloud->sumPointCounts() > 0)
            return true;
    return false;
}

} // namespace

bool isSectionOrGroupType(int type)
{
    return (type >= ArCBEAM && type <= ArUSER_DEFINED_PROFILE) || type == ArCOMPOSITE_GROUP
        || type == ArPIPE_FLOW_GROUP || (type >= ArUNIVERSAL_BEAM && type <= ArROUND_SECTION);
}

FitFromCloudCommands::FitFromCloudCommands(threeDrawClass_c* owner)
    : view(owner)
{
}

void FitFromCloudCommands::fitPlaneFromCloud() { fitObjectFromCloud(ArPLANE); }
void FitFromCloudCommands::fitPipeFromCloud() { fitObjectFromCloud(ArPIPE); }
void FitFromCloudCommands::fitSphereFromCloud() { fitObjectFromCloud(ArSPHERE); }
void FitFromCloudCommands::fitConeFromCloud() { fitObjectFromCloud(ArCONE); }
void FitFromCloudCommands::fitDMeshFromCloud() { fitObjectFromCloud(ArDMESH); }
void FitFromCloudCommands::fitDishedEndFromCloud() { fitObjectFromCloud(ArDISHED_END); }
void FitFromCloudCommands::fitBendFromCloud() { fitObjectFromCloud(ArBEND); }
void FitFromCloudCommands::fitFlangeFromCloud() { fitObjectFromCloud(ArFLANGE); }

void FitFromCloudCommands::fitObjectFromCloud(int type)
{
    showStatusMessage(" ");
    threeDrawClass_c* current = currentThreeDraw;
    if (!current || !view)
        return;
    if (current->isSingleScanView()) {
        fitMessage("Invalid operation on a standalone scan", MessageError);
        return;
    }
    CloudObject* cloud = view->getFirstActiveCloud();
    if (!cloud) {
        showStatusOutcome("No active Cloud");
        return;
    }
    RotVkNode* oldNode = cloud->getHostNode();
    ThreeDEntity* oldParent = cloud->getParent();

    const bool structure = type == ArPLANE && getActiveDisciplineName() == "Structure";
    if (structure) {
        if (!ensureCurrentGroup(*view, 3, "First create a new structure group, or activate an existing one", 2))
            return;
    } else if (!ensureCurrentGroup(*view, 2, "First create a new equipment group, or activate an existing one", 1)) {
        return;
    }
    if (!view->getStandard(2) && !view->getStandard(3))
        return;
    // The new object joins the group the user was asked for.
    ThreeDEntity* group = view->getStandard(structure ? 3 : 2);
    if (!group)
        group = view->getStandard(structure ? 2 : 3);

    List<CloudObject> clouds;
    clouds.addTail(cloud);
    ThreeDEntity* object = createFitFromClouds(clouds, type, group);
    clouds.clear();
    if (!object)
        return;
    cloud->setVisible(0);
    if (validateFit(object)) {
        view->setModified(true);
        view->redraw();
        // A fit made leaves no earlier refusal on the status line.
        withdrawStatusOutcome();
        return;
    }
    showStatusOutcome("Fitting was unsuccessful.");
    fitMessage("Fitting was unsuccessful.", MessageError);
    // The cloud goes back where it was, with its item, and shows again.
    cloud->removeListItem();
    cloud->reparent(oldNode, oldParent, 0);
    cloud->setParent(oldParent);
    cloud->setHostNode(oldNode);
    cloud->setVisible(1);
    delete object;
    view->redraw();
}

ThreeDEntity* FitFromCloudCommands::createFitFromClouds(List<CloudObject>& clouds, int type, ThreeDEntity* group)
{
    if (!clouds.head || !view)
        return nullptr;
    std::vector<const RotVkNode*> hosts;
    for (ListNode<CloudObject>* n = clouds.head; n; n = n->next)
        hosts.push_back(n->item->getHostNode());
    auto* node = const_cast<RotVkNode*>(commonAncestorOfNodes(hosts.data(), static_cast<int>(hosts.size())));
    if (!node || node->getSkipTraversal()) {
        showStatusMessage("Warning! : You cannot fit from this Cloud.");
        return nullptr;
    }
    ThreeDEntity* parent = nullptr;
    if (type == ArFLANGE || type == ArDISHED_END) {
        view->drawHiLite();
        showStatusMessage("Select the cylinder to which you want add to.");
        ThreeDEntity* pipe = view->pickObjectOfType(ArPIPE, nullptr);
        if (!pipe) {
            showStatusMessage("The flange can't be implicitly linked to parent pipe");
            return nullptr;
        }
        pipe->setHiLite(true);
        view->drawFrontBuffer();
        node = pipe->getHostNode();
        parent = pipe;
    } else if (group) {
        if (RotVkNode* groupNode = group->getHostNode())
            node = groupNode;
        parent = group;
    }
    auto* object = new (std::nothrow) UnFit(node, parent, 0, type, node->defaultObjectName(type).c_str());
    if (!object)
        return nullptr;
    if (parent)
        parent->getChildList().addTail(object);
    else
        node->getObjectList().addTail(object);
    object->setHostNode(node);
    for (ListNode<CloudObject>* n = clouds.head; n; n = n->next) {
        CloudObject* cloud = n->item;
        cloud->removeListItem();
        cloud->reparent(node, object, 0);
        cloud->setParent(object);
        // The cloud's row sits under its new object's.
        cloud->setHostNode(node);
    }
    return object;
}

int FitFromCloudCommands::validateFit(ThreeDEntity* object)
{
    if (!object)
        return 0;
    const int type = object->getObjectType();
    if (type == ArCLOUD || type == ArPOINT)
        return 0;
    // Pipes, cones, points and meshes carry the geometry they were fitted
    // with.
    if (object->getEntityKind() == EntityKindGeometric)
        return 1;
    if (!object->getChildList().head)
        return 0;
    // A placeholder stands for the fitted object by holding its cloud.
    if (dynamic_cast<UnFit*>(object) && holdsCloudWithPoints(*object))
        return 1;
    if (!isSectionOrGroupType(type))
        return 0;
    int answer = 0;
    bool otherChildren = false;
    for (ListNode<ThreeDEntity>* n = object->getChildList().head; n; n = n->next) {
        const int childType = n->item->getObjectType();
        if (childType == ArPIPE)
            answer |= validateFit(n->item);
        if (childType != ArCLOUD)
            otherChildren = true;
    }
    if (otherChildren)
        for (ListNode<ThreeDEntity>* n = object->getChildList().head; n; n = n->next) {
            const int childType = n->item->getObjectType();
            if (childType != ArPIPE && childType != ArCLOUD)
                answer |= validateFit(n->item);
        }
    return answer;
}

int FitFromCloudCommands::fitWithReferenceOrientation(ThreeDEntity* object)
{
    if (!view || !object)
        return -1;
    showStatusMessage("Select the object providing the reference orientation.\n(E.g. plane, pipe, or any other "
                      "other referencing object.)");
    ThreeDEntity* reference = view->pickObjectOfType(0, nullptr);
    if (!reference) {
        showStatusMessage("No object selected! Fitting cancelled.");
        return -1;
    }
    if (reference == object) {
        showStatusMessage("The same object was selected. Fitting cancelled.");
        return -1;
    }
    reference->setHiLite(true);
    view->drawFrontBuffer();
    // The reference's own direction: a pipe's axis or a plane's normal.
    Vector3d point;
    Vector3d direction;
    if (!reference->registrationGeometry(point, direction) || length(direction) == 0.0) {
        showStatusMessage("The selected object has no orientation! Fitting cancelled.");
        return -1;
    }
    const Vector3d d = unit(direction);
    showStatusMessage(formatMessage("Calculating model of orientation [%f,%f,%f]...", d.x, d.y, d.z));
    const int type = object->getObjectType();
    if (type == ArPIPE) {
        object->setFitParameter(0, std::atan2(d.x, d.z));
        object->setFitParameter(1, std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    } else if (type == ArPLANE) {
        object->setFitParameter(0, d.x);
        object->setFitParameter(1, d.y);
        object->setFitParameter(2, d.z);
    }
    return validateFit(object);
}

int FitFromCloudCommands::checkObjectTypeForFit(ThreeDEntity* object)
{
    if (!view || !object)
        return -1;
    const int type = object->getObjectType();
    if (type == ArSPHERE) {
        float parameters[1] = { 0.0f };
        if (!view->fitSphereFromList(parameters))
            return -1;
        object->setFitParameter(0, 0.5 * parameters[0]);
    } else if (type == ArPIPE) {
        auto* pipe = dynamic_cast<PipeObject*>(object);
        float parameters[1] = { pipe ? static_cast<float>(2.0 * pipe->getRadius()) : 0.0f };
        double nominal = 0.0;
        if (view->fitPipeFromList(parameters, nominal, true).empty())
            return -1;
        object->setFitParameter(2, 0.5 * parameters[0]);
        // A fitted pipe takes the standard diameter on its own axis.
        if (pipe) {
            pipe->setRadius(0.5 * static_cast<double>(parameters[0]));
            view->setModified(true);
            view->redraw();
        }
    } else {
        showStatusMessage("No suitable Object Type Selected! Fitting cancelled.");
        return 0;
    }
    return validateFit(object);
}

int refitThroughFitCommands(ThreeDEntity* object, int mode)
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view || !object)
        return -1;
    FitFromCloudCommands& commands = view->getFitCommands();
    if (mode == 0)
        return commands.fitWithReferenceOrientation(object);
    if (mode == 1)
        return commands.checkObjectTypeForFit(object);
    return 0;
}
