/*
 * Turns the view's active cloud into a model object, along one of two paths that
 * fitObjectFromCloud picks by type. A plane, sphere or cone is computed from the cloud's points,
 * and of these an accepted cone alone becomes an object. The other types get an UnFit that takes
 * the cloud as its child; validateFit then decides whether it stays or is deleted and the cloud
 * put back. The re-fits write parameters into an existing object and answer with validateFit. All
 * the commands work on the borrowed view pointer, which reset makes null, and on the view's
 * current groups, which are read again after the user was asked for one.
 */
#include "view3d/FitFromCloudCommands.h"

#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawClass.h"

#include "fitting/CloudSurfaces.h"
#include "fitting/ModelFit.h"
#include "fitting/ShapeFromCloud.h"
#include "math/Strings.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ConeObject.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/PipeObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanObject.h"
#include "services/ActiveDiscipline.h"
#include "services/Messages.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

// The function is looked up at each call, so one installed later is used from then on. With none
// installed nothing is shown and the answer is 0.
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
    // Answer 1 is "Create". Any other answer opens the Modelling Control and ends the command, so
    // the user has to start the fit again once a group is active.
    if (showMessageButtons(question, "Create", "Activate", nullptr, MessageQuestion) == 1) {
        int made = 0;
        linkCallModCtrl(view.getBaseNode(), nullptr, 0, 0, &made, discipline);
        // True does not prove that a group is current, as made is not read. Callers ask
        // getStandard again and handle null.
        return true;
    }
    view.showModellingControl(1);
    return false;
}

std::string vectorText(const Vector3d& v, int decimals)
{
    return "[" + formatFixed(v.x, decimals) + ", " + formatFixed(v.y, decimals) + ", " + formatFixed(v.z, decimals)
        + "]";
}

// Whatever is neither a plane nor a sphere is called a cone, so this must be called with one of
// the three shape types.
const char* shapeWord(int type) { return type == ArPLANE ? "plane" : (type == ArSPHERE ? "sphere" : "cone"); }

// The figures of a fit, as one line: what it is, then its scatter and
// support.
std::string shapeFigures(int type, const ShapeFromCloud& fit)
{
    // The fit holds radians and radii, the text gives degrees and diameters: a half-angle of 0.1
    // is written as 5.730 degrees and a start radius of 0.05 as a diameter of 0.1000 m.
    std::string text;
    if (type == ArPLANE)
        text = "normal " + vectorText(fit.normal, 6) + ", offset " + formatFixed(fit.offset, 4)
            + " m (normal . x = offset)";
    else if (type == ArSPHERE)
        text = "centre " + vectorText(fit.centre, 4) + " m, radius " + formatFixed(fit.radius, 4) + " m";
    else
        text = "apex " + vectorText(fit.apex, 4) + " m, axis " + vectorText(fit.axis, 6) + ", half-angle "
            + formatFixed(fit.halfAngle * 180.0 / 3.14159265358979323846, 3) + " degrees, diameters "
            + formatFixed(2.0 * fit.startRadius, 4) + " m at " + vectorText(fit.start, 4) + " and "
            + formatFixed(2.0 * fit.endRadius, 4) + " m at " + vectorText(fit.end, 4);
    return text + "; scatter " + formatFixed(fit.scatter, 4) + " m (root mean square), " + shapeFitCountsText(fit);
}

void logShapeFit(int type, const std::string& cloudName, const ShapeFromCloud& fit, const std::string& outcome)
{
    const std::string title = std::string("Fit ") + (type == ArPLANE ? "Plane" : (type == ArSPHERE ? "Sphere" : "Cone"))
        + " to Cloud";
    logMeasurement("<qt><hr></qt>");
    logMeasurement(("<qt><b><u>" + title + "</u></b> (" + cloudName + ", " + std::to_string(fit.pointCount)
        + " points)</qt>")
                       .c_str());
    // A refused fit still has figures and logs them. NoFit has no shape to describe, so this line
    // is left out.
    if (fit.outcome != ShapeFromCloud::Outcome::NoFit)
        logMeasurement(("<qt>The " + std::string(shapeWord(type)) + " fitted: " + shapeFigures(type, fit) + ".</qt>")
                           .c_str());
    logMeasurement(("<qt>" + outcome + "</qt>").c_str());
}

} // namespace

std::vector<Vector3d> cloudPointsInModel(threeDrawClass_c& view, CloudObject& cloud)
{
    // The lasso's points count only for this very cloud and only when there are some; otherwise
    // the masks below are read.
    if (view.getSelectionCloud() == &cloud && !view.selectionPointsInModel().empty())
        return view.selectionPointsInModel();
    std::vector<Vector3d> points;
    for (ListNode<CloudRecord>* r = cloud.getClouds().head; r; r = r->next) {
        // A record is passed over when it has no mask, its mask has no scan, or the scan has no
        // node in this view. The result can therefore hold part of the cloud or be empty, and the
        // fit has to cope with that.
        CloudMask* mask = r->item->getMask();
        CloudHost* host = mask ? (mask->scannerScan ? mask->scannerScan : mask->xyzimScan) : nullptr;
        auto* scan = host ? dynamic_cast<ScanObject*>(host->getCloudScan()) : nullptr;
        RotVkNode* node = scan ? view.findScanNodeOfScan(scan) : nullptr;
        if (!node)
            continue;
        // A pixel without a return is exactly 0, 0, 0 in the scan's own frame. The test must come
        // before the point is carried to the model, where the node's placement could turn that
        // zero into a point that looks real.
        for (const Vector3f& f : cloudMaskPixels(*mask).points)
            if (f.x != 0.0f || f.y != 0.0f || f.z != 0.0f)
                points.push_back(view.nodePointToModel(Vector3d(f), node));
    }
    return points;
}

// The ranges go by the order of the type numbers, so a type added between two ends counts as a
// section as well.
bool isSectionOrGroupType(int type)
{
    return (type >= ArCBEAM && type <= ArUSER_DEFINED_PROFILE) || type == ArCOMPOSITE_GROUP
        || type == ArPIPE_FLOW_GROUP || (type >= ArUNIVERSAL_BEAM && type <= ArROUND_SECTION);
}

// The view is borrowed and not deleted here. The commands test the pointer before they use it, as
// reset may have cleared it.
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
    // The current view is asked only whether it shows a single scan; the cloud and the groups come
    // from this object's own view.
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
    // The engine fits planes, spheres and cones: the figures are what the
    // command gives, and only a cone has an object to hold them.
    if (type == ArPLANE || type == ArSPHERE || type == ArCONE) {
        // Taken before any question about a group: a plane or sphere makes no object and needs
        // none, and a cone asks once its fit has succeeded.
        fitShapeFromCloud(*cloud, type);
        return;
    }
    // Noted before createFitFromClouds moves the cloud, as the way back after a failed fit depends
    // on these two.
    RotVkNode* oldNode = cloud->getHostNode();
    ThreeDEntity* oldParent = cloud->getParent();

    const bool structure = type == ArPLANE && getActiveDisciplineName() == "Structure";
    if (structure) {
        if (!ensureCurrentGroup(*view, 3, "First create a new structure group, or activate an existing one", 2))
            return;
    } else if (!ensureCurrentGroup(*view, 2, "First create a new equipment group, or activate an existing one", 1)) {
        return;
    }
    // Asked again because the user may have been offered a new group without one becoming current.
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
    // Every null return of createFitFromClouds comes before a cloud is moved, so there is nothing
    // to put back here.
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
    // Deleted last, since the cloud had this object as its parent until the lines above.
    delete object;
    view->redraw();
}

// Sorts the fit into no fit, refused, figures only, or a cone to build. The cloud is not moved
// before the cone exists, so each early return leaves it in place, as cloudBack tells the user.
void FitFromCloudCommands::fitShapeFromCloud(CloudObject& cloud, int type)
{
    const std::vector<Vector3d> points = cloudPointsInModel(*view, cloud);
    const ModelFit settings;
    // Each shape is of the surface the outline's middle showed first
    // (fitting/OutlinedObject.h); a sphere is measured on every point of the
    // scans about it.
    const CloudOutline outline = view->cloudOutline(cloud, Vector3d());
    const ShapeFromCloud fit = type == ArPLANE ? fitPlaneToCloud(points, settings, &outline)
        : type == ArSPHERE                     ? fitSphereToCloud(points, settings, &outline)
                                               : fitConeToCloud(points, settings, &outline);
    const std::string word = shapeWord(type);
    const std::string cloudBack = "The cloud is where it was.";
    if (fit.outcome == ShapeFromCloud::Outcome::NoFit) {
        const std::string status = modelFitStatusLine(fit.status);
        // The status goes in brackets only when there is one, so the sentence does not show an
        // empty pair.
        const std::string text = "Fitting was unsuccessful. No " + word + " could be fitted to "
            + shapeCloudCountText(fit) + (status.empty() ? "" : " (" + status + ")") + ". " + cloudBack;
        logShapeFit(type, cloud.getCloudName(), fit, text);
        showStatusOutcome("Fitting was unsuccessful.");
        fitMessage(text.c_str(), MessageError);
        return;
    }
    if (fit.outcome == ShapeFromCloud::Outcome::Refused) {
        const std::string text = "Fitting was unsuccessful. " + fit.why + " No " + word + " was made. " + cloudBack;
        logShapeFit(type, cloud.getCloudName(), fit, text);
        showStatusOutcome("Fitting was unsuccessful.");
        fitMessage(text.c_str(), MessageError);
        return;
    }
    if (type != ArCONE) {
        // No object of this system holds a plane or a sphere: an object
        // standing in for one would show nothing and measure nothing.
        const std::string text = "No " + word + " was made: this system has no " + word + " object. The " + word
            + " fitted to the cloud is in the Log Window: " + shapeFigures(type, fit) + ". " + cloudBack;
        // The log gets this short outcome because logShapeFit writes the figures itself; the
        // message box gets the long text with the figures in it.
        const std::string outcome = "No " + word + " was made: this system has no " + word + " object.";
        logShapeFit(type, cloud.getCloudName(), fit, outcome);
        showStatusOutcome(outcome.c_str());
        fitMessage(text.c_str(), MessageInformation);
        return;
    }
    RotVkNode* base = view->getBaseNode();
    if (!base)
        return;
    // If the user leaves to activate a group, the fitted figures are dropped without being logged,
    // and the command must be run again.
    if (!ensureCurrentGroup(*view, 2, "First create a new equipment group, or activate an existing one", 1))
        return;
    ThreeDEntity* group = view->getStandard(2);
    if (!group)
        group = view->getStandard(3);
    // The cone's node is the group's, or the base node when there is no group or the group has no
    // node.
    RotVkNode* node = group && group->getHostNode() ? group->getHostNode() : base;
    // The figures are the model's; the cone is placed in its node's frame.
    Vector3d start = fit.start, end = fit.end;
    // Only the two end points are converted. The radii are passed on as they are, which holds as
    // long as the node frames do not scale.
    if (node != base) {
        node->transformPointToNode(start, base, fit.start, -2);
        node->transformPointToNode(end, base, fit.end, -2);
    }
    auto* cone = new ConeObject(start, end, fit.startRadius, fit.endRadius, node);
    cone->setParent(group);
    // The cloud goes under its cone, hidden, out of the model's list before
    // the cone is named, so that the default names count the model's
    // objects.
    cloud.setVisible(0);
    cloud.removeListItem();
    cloud.reparent(node, cone, 0);
    cloud.setParent(cone);
    node->addObject(cone);
    // The cone goes into exactly one list: the group's children, or the node's own objects when
    // there is no group.
    if (group)
        group->getChildList().addTail(cone);
    else
        node->getObjectList().addTail(cone);
    // The cone gets its host node before the cloud does, as in createFitFromClouds, because the
    // cloud's row sits under its object's.
    cone->setHostNode(node);
    cloud.setHostNode(node);
    const std::string name = cone->getName() ? cone->getName() : "cone";
    logShapeFit(type, cloud.getCloudName(), fit, name + " was made of it.");
    // The sizes come from the fit in the model's frame, not from the converted points. Radii of
    // 0.05 and 0.025 are shown as diameters of 0.1000 m and 0.0500 m.
    showStatusOutcome((name + " fitted: diameters " + formatFixed(2.0 * fit.startRadius, 4) + " m and "
        + formatFixed(2.0 * fit.endRadius, 4) + " m, " + formatFixed(length(fit.end - fit.start), 4) + " m long.")
                          .c_str());
    view->setModified(true);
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
    // The common node is tested even when a picked pipe or the group replaces it below, so clouds
    // without a usable shared node are refused in either case.
    if (!node || node->getSkipTraversal()) {
        showStatusMessage("Warning! : You cannot fit from this Cloud.");
        return nullptr;
    }
    ThreeDEntity* parent = nullptr;
    // For these two types the group passed in is not used: the picked pipe gives both the parent
    // and the node.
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
        // A group without a host node still becomes the parent, while the object stays in the
        // clouds' common node.
        if (RotVkNode* groupNode = group->getHostNode())
            node = groupNode;
        parent = group;
    }
    // The text behind c_str lasts only until the end of this statement. The name is chosen before
    // the object enters a list and is noted with the node afterwards.
    auto* object = new (std::nothrow) UnFit(node, parent, 0, type, node->defaultObjectName(type).c_str());
    if (!object)
        return nullptr;
    if (parent)
        parent->getChildList().addTail(object);
    else
        node->getObjectList().addTail(object);
    object->setHostNode(node);
    node->noteObjectName(object->listedName());
    // From here on the clouds belong under the new object. A caller that does not keep the object
    // must move them back before deleting it, as fitObjectFromCloud does.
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
    // Clouds and points are turned down before the kind is looked at, so they give 0 even if their
    // kind is geometric.
    if (type == ArCLOUD || type == ArPOINT)
        return 0;
    // Pipes, cones, points and meshes carry the geometry they were fitted
    // with. A placeholder holds none, whatever clouds it holds: it counts
    // as no fit.
    if (object->getEntityKind() == EntityKindGeometric)
        return 1;
    if (!object->getChildList().head)
        return 0;
    // Children help only a section or group. A pipe placeholder that holds just its cloud ends
    // here with 0, which sends fitObjectFromCloud into its way back.
    if (!isSectionOrGroupType(type))
        return 0;
    // The answers are joined with OR, so one valid object at any depth is enough: a group with a
    // cloud, an empty placeholder and a fitted pipe gives 0 | 1 = 1. Direct pipes are checked
    // first, then the other children except clouds, and nested groups recurse.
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
    // A zero length is refused here because unit could not make a direction of it.
    if (!reference->registrationGeometry(point, direction) || length(direction) == 0.0) {
        showStatusMessage("The selected object has no orientation! Fitting cancelled.");
        return -1;
    }
    const Vector3d d = unit(direction);
    showStatusMessage(formatMessage("Calculating model of orientation [%f,%f,%f]...", d.x, d.y, d.z));
    const int type = object->getObjectType();
    // A pipe's direction is kept as two angles in radians: the turn from z towards x, then the
    // tilt against y. Direction (0, 0, 1) gives 0 and 0, (1, 0, 0) gives pi/2 and 0, and (0, 1, 0)
    // gives 0 and -pi/2. A plane keeps the three components of the unit normal instead.
    if (type == ArPIPE) {
        object->setFitParameter(0, std::atan2(d.x, d.z));
        object->setFitParameter(1, std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    } else if (type == ArPLANE) {
        object->setFitParameter(0, d.x);
        object->setFitParameter(1, d.y);
        object->setFitParameter(2, d.z);
    }
    // Other types get no parameters and are simply checked. The result is 0 or 1, so it cannot be
    // mistaken for the -1 of a cancelled pick.
    return validateFit(object);
}

int FitFromCloudCommands::checkObjectTypeForFit(ThreeDEntity* object)
{
    if (!view || !object)
        return -1;
    const int type = object->getObjectType();
    if (type == ArSPHERE) {
        // The list works in diameters and the object's parameter is a radius, hence the half: a
        // chosen 0.2 is stored as 0.1.
        float parameters[1] = { 0.0f };
        if (!view->fitSphereFromList(parameters))
            return -1;
        object->setFitParameter(0, 0.5 * parameters[0]);
    } else if (type == ArPIPE) {
        auto* pipe = dynamic_cast<PipeObject*>(object);
        // The list starts from the pipe's present diameter, 0.1 for a radius of 0.05, or from 0
        // when the object has the pipe type but is no PipeObject.
        float parameters[1] = { pipe ? static_cast<float>(2.0 * pipe->getRadius()) : 0.0f };
        double nominal = 0.0;
        // An empty answer means that nothing was chosen; the object has not been changed at this
        // point.
        if (view->fitPipeFromList(parameters, nominal, true).empty())
            return -1;
        // Parameter 2 is the radius; 0 and 1 are the angles that fitWithReferenceOrientation sets.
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

// Works through the current view's commands, whichever view the object is in. It gives -1 without
// a view or object, and 0 for a mode other than 0 and 1, the same answer as for an unsuitable
// type.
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
