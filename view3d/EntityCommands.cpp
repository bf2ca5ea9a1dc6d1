/*
 * Carries out the menu commands on a model entity: colour, name, pipe diameter, fitting, deletion,
 * mesh files, cloud visibility and more. connectEntityCommands puts the handlers in the command
 * table, and each is called with the entity and an integer argument that few of them use. A
 * typical handler checks the entity's type, prompts if it needs a value, changes the entity, marks
 * the model as modified and redraws the view found by viewOf. Questions and errors go through one
 * message hook shared by the handlers, while plain outcomes go to the status line.
 */
#include "view3d/EntityCommands.h"

#include "view3d/FitFromCloudCommands.h"
#include "view3d/ThreeDrawClass.h"

#include "math/Strings.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudThinning.h"
#include "model/entities/EntityExportState.h"
#include "model/entities/EntityFactory.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/Global3DEntity.h"
#include "model/entities/MeshObject.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/RotVkNode.h"
#include "options/ColourPalettePopUp.h"
#include "options/GenericDblePopUp.h"
#include "options/GenericStringPopUp.h"
#include "scanimage/CloudMask.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/MessageKind.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace {

MessageFunction entityMessages = nullptr;

// Without a hook the answer is 0. The questions below go ahead only on 1, so with nobody to ask, a
// deletion that needs consent does not happen.
int entityMessage(const char* text, int kind) { return entityMessages ? entityMessages(text, kind) : 0; }

// An entity outside any view falls back on the current one. The result can still be null when
// there is no current view, so callers test it.
threeDrawClass_c* viewOf(ThreeDEntity& entity)
{
    threeDrawClass_c* view = entity.getParentNodeView();
    return view ? view : currentThreeDraw;
}

void redrawViewOf(ThreeDEntity& entity)
{
    if (threeDrawClass_c* view = viewOf(entity))
        view->redraw();
}

// The entity's model has a change of the user's: its node's view hears of
// it through the scene tree, an entity outside any view marks the current
// view.
void markModelOf(ThreeDEntity& entity)
{
    RotVkNode* node = entity.getHostNode();
    if (node && node->getView())
        node->markModelModified();
    else if (threeDrawClass_c* view = viewOf(entity))
        view->setModified(true);
}

// Placeholders keep a name as geometric objects do.
bool isNamedObject(ThreeDEntity& entity)
{
    return entity.getEntityKind() == EntityKindGeometric || dynamic_cast<UnFit*>(&entity) != nullptr;
}

MeshObject* meshOf(ThreeDEntity& entity)
{
    auto* mesh = dynamic_cast<MeshObject*>(&entity);
    // A MeshObject with any other type code is turned away here, and the mesh commands then treat
    // it as no mesh at all.
    return mesh && (mesh->getObjectType() == ArDMESH || mesh->getObjectType() == -1) ? mesh : nullptr;
}

// ---- fitting ----

int constrainedFit(ThreeDEntity& entity, int)
{
    threeDrawClass_c* view = viewOf(entity);
    return view ? view->getFitCommands().fitWithReferenceOrientation(&entity) : 0;
}

int checkFit(ThreeDEntity& entity, int)
{
    threeDrawClass_c* view = viewOf(entity);
    if (!view)
        return 0;
    const int valid = view->getFitCommands().validateFit(&entity);
    showStatusMessage(valid ? "The object holds a valid fit." : "The object holds no valid fit.");
    return valid;
}

// The radius that starts the diameter prompt: a pipe's or flange's own,
// -1 for a bend, else the first one found below.
// The radius of the first pipe or flange of the tree (-1 for a bend); none
// without one. A pipe whose radius is 0 or not finite still counts, so that
// its diameter can be mended.
std::optional<double> diameterSource(ThreeDEntity& entity)
{
    // The search goes depth first and tests an entity before its children, so the nearest match on
    // the first branch that has one wins. The optional keeps "no pipe found" apart from a radius
    // of 0.
    const int type = entity.getObjectType();
    if (entity.getEntityKind() == EntityKindGeometric) {
        // An entity with a pipe or flange type that is not a PipeObject does not end the search;
        // its children are still looked at.
        if (type == ArFLANGE || type == ArPIPE)
            if (auto* pipe = dynamic_cast<PipeObject*>(&entity))
                return pipe->getRadius();
        if (type == ArBEND)
            return -1.0;
    }
    for (ListNode<ThreeDEntity>* n = entity.getChildList().head; n; n = n->next)
        if (const std::optional<double> r = diameterSource(*n->item))
            return r;
    return std::nullopt;
}

// Gives the radius to the pipes and flanges of the tree and tells whether anything changed, which
// changePipeDiameter uses to choose its message.
bool setDiameterTree(ThreeDEntity& entity, double radius)
{
    bool changed = false;
    const int type = entity.getObjectType();
    if (entity.getEntityKind() == EntityKindGeometric) {
        if (type == ArFLANGE || type == ArPIPE) {
            if (auto* pipe = dynamic_cast<PipeObject*>(&entity))
                changed = pipe->setRadius(radius);
        } else if (type == ArBEND) {
            // A bend has no radius set here, yet it counts as a change, so a tree with a bend
            // outside the skipped flanges reports success even when its pipes had the diameter
            // already.
            changed = true;
        }
    }
    for (ListNode<ThreeDEntity>* n = entity.getChildList().head; n; n = n->next) {
        // A flange directly below a pipe is passed over together with its own children; a flange
        // under any other parent gets the radius like a pipe.
        if (type == ArPIPE && n->item->getObjectType() == ArFLANGE)
            continue;
        // The recursive call stands first on purpose: with changed in front, the || would stop
        // calling it after the first change and leave the remaining children at their old radius.
        changed = setDiameterTree(*n->item, radius) || changed;
    }
    return changed;
}

// ---- exports ----

int countAncestors(const ThreeDEntity& entity)
{
    // A root has depth 0, and an entity with a parent and a grandparent has depth 2. The entity
    // itself is not counted.
    int depth = 0;
    for (const ThreeDEntity* p = entity.getParent(); p; p = p->getParent())
        ++depth;
    return depth;
}

// The export commands keep only their state for the groups' traversal; none
// of them writes a file in this version, and the user is told so.
int runExport(ThreeDEntity& entity, int kind, const char* name)
{
    EntityExportState& state = entityExportState();
    // The flags of an earlier export are cleared first, so at most one kind is set afterwards; a
    // kind outside 0 to 2 sets none.
    for (bool& k : state.kinds)
        k = false;
    if (kind >= 0 && kind < 3)
        state.kinds[kind] = true;
    state.running = true;
    state.depth = countAncestors(entity);
    state.running = false;
    state.output = true;
    showStatusMessage(formatMessage("%s: no file was written; this export is not available in this version.", name));
    return 0;
}

int ddpExport(ThreeDEntity& e, int) { return runExport(e, 0, "DDP export"); }
int planExport(ThreeDEntity& e, int) { return runExport(e, 1, "skyPlan export"); }
// The SCAD and PDMS commands share kind 2 and differ only in the name shown to the user.
int scadExport(ThreeDEntity& e, int) { return runExport(e, 2, "SCAD export"); }
int pdmsExport(ThreeDEntity& e, int) { return runExport(e, 2, "PDMS export"); }
int intelligentExport(ThreeDEntity& e, int)
{
    (void)e.getGroupKind();
    return runExport(e, 0, "Intelligent export");
}

// ---- other entries ----

int addFrom3D(ThreeDEntity& entity, int)
{
    entity.addToFrom3D();
    return 1;
}

int objectPlacement(ThreeDEntity& entity, int)
{
    entity.changeTransformCallback();
    return 1;
}

int decimateMesh(ThreeDEntity& entity, int)
{
    MeshObject* mesh = meshOf(entity);
    threeDrawClass_c* view = viewOf(entity);
    // meshOf may have returned null, so this test has to come before the mesh is used.
    if (!mesh || !mesh->hasMesh()) {
        showStatusMessage("Only a loaded mesh can be decimated.");
        return 0;
    }
    std::string why;
    // The view's own reduction setting is used, or 50 without a view. The text in why has two
    // uses: on failure it replaces the general message, and on success it is shown as a note.
    if (!mesh->decimate(view ? view->reduction : 50, &why)) {
        showStatusMessage(!why.empty() ? why.c_str()
                                       : "The mesh shares its surface with other meshes and its file can no longer "
                                         "be read: it is not decimated.");
        return 0;
    }
    if (!why.empty())
        showStatusMessage(why.c_str());
    markModelOf(entity);
    redrawViewOf(entity);
    return 1;
}

// Accepting changes nothing in the mesh: a loaded one is redrawn, and the command reports success
// in either case.
int acceptMesh(ThreeDEntity& entity, int)
{
    MeshObject* mesh = meshOf(entity);
    if (mesh && mesh->hasMesh())
        redrawViewOf(entity);
    return 1;
}

int planCommand(ThreeDEntity& entity, int)
{
    (void)entity.getObjectType();
    showStatusMessage("Plans cannot be attached to objects in this version.");
    return 0;
}

// Runs the action on a cloud object of type ArCLOUD and redraws afterwards, so the actions need no
// redraw of their own. For any other entity nothing runs and the result is 0.
int cloudOnly(ThreeDEntity& entity, const std::function<void(CloudObject&)>& action)
{
    auto* cloud = dynamic_cast<CloudObject*>(&entity);
    if (!cloud || cloud->getObjectType() != ArCLOUD)
        return 0;
    action(*cloud);
    redrawViewOf(entity);
    return 1;
}

int clipCloud(ThreeDEntity& entity, int)
{
    return cloudOnly(entity, [](CloudObject& cloud) {
        // The cloud is switched on before the clip and off after it, so it ends hidden whatever
        // its visibility was before. Without the global settings the mask argument is false.
        cloud.setVisible(1);
        cloud.clipClouds(gv ? gv->isMaskOnViewWhenCreated(3) : false);
        cloud.setVisible(0);
    });
}

int retrieveCloud(ThreeDEntity& entity, int)
{
    return cloudOnly(entity, [](CloudObject& cloud) {
        cloud.setVisible(1);
        cloud.retrieveClouds();
        cloud.setVisible(0);
        // The icon is refreshed last, once the cloud has its final visibility.
        cloud.refreshItemIcon();
    });
}

int loadCloud(ThreeDEntity&, int)
{
    showStatusMessage("(This action disabled in this version.)");
    return 0;
}

// Applies one pixel function to the cloud pixels of each scan visible in the view:
// extendPixelRange for a push, shortenPixelRange for a pull. Unlike after a clip, the cloud stays
// visible. Without a view no scan is touched, though the result is still 1.
int pushOrPull(ThreeDEntity& entity, bool push)
{
    return cloudOnly(entity, [&entity, push](CloudObject& cloud) {
        cloud.setVisible(1);
        if (threeDrawClass_c* view = viewOf(entity))
            for (XYZim* scan : view->collectVisibleScans().xyzims)
                if (scan)
                    scan->forEachCloudPixel(push ? extendPixelRange : shortenPixelRange);
    });
}

int pushCloud(ThreeDEntity& e, int) { return pushOrPull(e, true); }
int pullCloud(ThreeDEntity& e, int) { return pushOrPull(e, false); }

int moveCloudsToBasket(ThreeDEntity& entity, bool unusedOnly)
{
    RotVkNode* node = entity.getHostNode();
    // The traversal starts from the entity's host node, not from the entity, and its total is
    // taken as the number of clouds moved. An entity without a node gives 0 and so ends in the "no
    // clouds" message.
    const int count = node ? (unusedOnly ? node->traverseTreeWithArg(&ThreeDEntity::moveUnusedToCloudBasket, 0, 0)
                                         : node->traverseTreeWithArg(&ThreeDEntity::moveToCloudBasket, 0, 0))
                           : 0;
    if (count < 1) {
        showStatusMessage("No clouds to move to the Cloud Basket.");
        return 0;
    }
    markModelOf(entity);
    showStatusMessage(formatMessage("%d clouds moved to the Cloud Basket.", count));
    return 1;
}

int moveAllClouds(ThreeDEntity& e, int) { return moveCloudsToBasket(e, false); }
int moveUnusedClouds(ThreeDEntity& e, int) { return moveCloudsToBasket(e, true); }

// Walks the entity and everything below it, since clouds may sit at any depth. setVisible is
// called just where the state differs, so clouds already in the wanted state are left alone.
void setCloudsVisible(ThreeDEntity& entity, bool visible)
{
    if (auto* cloud = dynamic_cast<CloudObject*>(&entity); cloud && cloud->getObjectType() == ArCLOUD)
        if (cloud->isVisible() != visible)
            cloud->setVisible(visible ? 1 : 0);
    redrawViewOf(entity);
    for (ListNode<ThreeDEntity>* n = entity.getChildList().head; n; n = n->next)
        setCloudsVisible(*n->item, visible);
}

} // namespace

// A null function removes the hook, after which messages are dropped and questions are answered
// with 0.
void setEntityMessageHook(MessageFunction function) { entityMessages = function; }
MessageFunction entityMessageHook() { return entityMessages; }

int chooseColour(ThreeDEntity& entity, int)
{
    // The dialog opens on the colour the user sees the object in.
    Vector3d colour(0.5, 0.5, 0.5);
    Vector3d own;
    if (auto* geometric = dynamic_cast<Global3DEntity*>(&entity))
        colour = geometric->drawnColour();
    else if (entity.getOwnColour(own))
        colour = own;
    ColourRequest request(entity.getName(), float(colour.x), float(colour.y), float(colour.z));
    // Any result but 0 means that no colour was chosen, and the entity keeps what it has.
    // Otherwise the request carries the chosen colour back.
    if (colourPalettePromptBox(request) != 0)
        return 0;
    entity.setColourTree(Vector3d(request.r, request.g, request.b));
    markModelOf(entity);
    redrawViewOf(entity);
    return 1;
}

int changePipeDiameter(ThreeDEntity& entity, int)
{
    const std::optional<double> source = diameterSource(entity);
    if (!source)
        return 0;
    // An infinite or undefined radius would make a useless starting value, so the prompt starts
    // from 0 instead.
    const double r = std::isfinite(*source) ? *source : 0.0;
    // The user works in diameters while the pipes store radii: a radius of 0.05 is offered as 0.1,
    // and an answer of 0.2 goes to the tree as 0.1.
    double value = 2.0 * r;
    const std::string label = "Change diameter (was " + formatLengthString(2.0 * r, true) + ")";
    // A diameter of 0 makes no pipe: the prompt takes only lengths above it.
    if (genericStringPromptBox(&value, "Change diameter", label.c_str(), 0.0, 100000.0, "Enter diameter", "Diameter",
            220, 120, LowerLimit::Excluded)
        != 0) {
        showStatusMessage("Diameter change cancelled.");
        return 0;
    }
    // Nothing to change is no failure: the pipes have the diameter asked for.
    if (!setDiameterTree(entity, value * 0.5)) {
        showStatusMessage(
            formatMessage("Diameter unchanged: the pipe(s) have %s already.", formatLengthString(value, true).c_str()));
        return 0;
    }
    if (threeDrawClass_c* view = viewOf(entity))
        view->setModified(true);
    redrawViewOf(entity);
    showStatusMessage("Diameter successfully changed.");
    return 1;
}

// Deletes the entity by one of two routes. If its node's world view has it under its object
// connections, deleteObject takes it out there; otherwise the user is asked, and the object is
// destroyed at once. The result is false only when the user declines.
bool deleteFromModel(ThreeDEntity& entity, threeDrawClass_c* view)
{
    // The window lets go of its current entity first, so that it does not go on pointing at an
    // object about to disappear.
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->setCurrentEntity(view, nullptr);
    RotVkNode* host = entity.getHostNode();
    RotVkNode* world = host ? host->getWorldView() : nullptr;
    if (world && world->getObjectConnections().deleteObject(&entity)) {
        // The entity is still used to find its node and view here, so deleteObject has to leave
        // the object itself alive.
        markModelOf(entity);
        if (view)
            view->redraw();
        return true;
    }
    // An object outside its model's history would be gone for good.
    if (entityMessage("Undo cannot bring this object back once it is deleted.\nDelete it?", MessageQuestion) != 1)
        return false;
    // The view holds a plain pointer to its ground plane, which would dangle after the delete
    // below.
    if (view && view->getGroundPlane() == &entity)
        view->setGroundPlane(nullptr);
    // From here on the entity must not be touched. That is why the view comes in as a parameter
    // and is marked directly instead of through markModelOf.
    delete &entity;
    if (view) {
        view->setModified(true);
        view->redraw();
    }
    return true;
}

int deleteGroup(ThreeDEntity& entity, int)
{
    // The view is looked up before the deletion, because the entity may not exist afterwards.
    threeDrawClass_c* view = viewOf(entity);
    if (view) {
        ThreeDEntity* active = view->getFirstStandard();
        // The active group is protected both when it is the entity itself and when it lies
        // somewhere inside it.
        if (active && (active == &entity || entity.containsEntity(active))) {
            entityMessage("Cannot delete the active group", MessageError);
            return 0;
        }
    }
    // Group kind 0 skips this question. An entity of another kind outside the history is asked
    // about twice, here and in deleteFromModel.
    if (entity.getGroupKind() != 0
        && entityMessage("Do you really want to delete this group?", MessageQuestionAlt) != 1)
        return 0;
    return deleteFromModel(entity, view) ? 1 : 0;
}

int showObjectInformation(ThreeDEntity& entity, int)
{
    entity.showObjectInformation(true);
    return 1;
}

// Named objects take the new text as it is, while groups must have a name that is unique in the
// model. The result is 0 whether or not a rename took place; an entity that is neither a named
// object nor a group returns its entity kind.
int renameEntity(ThreeDEntity& entity, int)
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (isNamedObject(entity)) {
        // Objects of type 27 are labelled by their tag, so the prompt shows and changes the tag
        // and leaves the name alone.
        const bool tag = entity.getObjectType() == 27;
        const char* current = tag ? entity.getTag() : entity.getName();
        std::string text = current ? current : "";
        const char* title = tag ? "Set Tag" : "Rename Object";
        // With no window hooks there is nothing to prompt with, and the object stays as it is.
        if (!windows || windows->renameObjectPrompt(text, title, title) != 0)
            return 0;
        if (tag)
            entity.setTag(text.c_str());
        else
            entity.setName(text.c_str());
        markModelOf(entity);
        entity.refreshObjectInformation();
        return 0;
    }
    if (entity.getEntityKind() != EntityKindGroup)
        return entity.getEntityKind();
    if (entity.getGroupKind() == GenericGroupObjectL::KindPipework) {
        showStatusMessage("Pipe runs keep the name of their diameter: this group cannot be renamed.");
        return 0;
    }
    RotVkNode* world = entity.getHostNode() ? entity.getHostNode()->getWorldView() : nullptr;
    // An empty name counts as taken, which sends the user back to the prompt. Without a world view
    // there is no model to search, so any other name is free.
    auto taken = [world](const std::string& name) {
        if (name.empty())
            return true;
        if (!world)
            return false;
        return world->traverseTreeSum(
                   [&name](ThreeDEntity* e) {
                       // The outer traversal hands over entities of the scene tree, and the inner
                       // one searches the object tree of each, so nested objects are compared too.
                       // The name is captured by reference, which is fine as both traversals end
                       // before taken returns.
                       return RotVkNode::traverseObjectTreeAny(
                           e, [&name](ThreeDEntity* o) {
                               const char* own = o->getName();
                               return ((own && name == own) || o->hasName(name.c_str())) ? 1 : 0;
                           });
                   },
                   1)
            > 0;
    };
    const char* own = entity.getName();
    std::string name = own ? own : "";
    // Asked until the user gives a name no object of the model bears, keeps
    // the group's own or gives up.
    for (int round = 0;; ++round) {
        if (round > 0)
            entityMessage("That name is already in use, please choose another", MessageError);
        // Each round starts again from the group's present name, not from the refused answer.
        // Confirming it unchanged therefore leaves the loop before the test, which would find the
        // group's own name in use.
        std::string answer = name;
        if (!windows || windows->renameObjectPrompt(answer, "Rename Object", "Rename Object") != 0 || answer == name)
            return 0;
        if (!taken(answer)) {
            name = answer;
            break;
        }
    }
    entity.setName(name.c_str());
    markModelOf(entity);
    entity.refreshObjectInformation();
    return 0;
}

int clonePlane(ThreeDEntity& entity, int)
{
    CloneRequest request;
    request.count = 1;
    // The clone is asked for under the same node and the same parent as the original.
    request.node = entity.getHostNode();
    request.parent = entity.getParent();
    const int made = entity.multipleClone(request);
    // The model is marked only if a clone was made, so a failed attempt does not leave it looking
    // changed.
    if (made > 0)
        markModelOf(entity);
    redrawViewOf(entity);
    return made;
}

std::string meshFileNameForFilter(const std::string& fileName, const std::string& filter)
{
    // These texts must match the filters offered in saveMeshFile letter for letter; with a filter
    // that matches neither, the file name is kept as typed.
    if (filter == "Virtual Reality Modelling Language (*.wrl)")
        return changeExtension(fileName, ".wrl");
    if (filter == "Simple Model Format (*.smf)")
        return changeExtension(fileName, ".smf");
    return fileName;
}

// Where a mesh file dialog starts: the folder of the mesh's own file, else
// the folder of its model's report, else the user's home folder.
QString meshDialogFolder(const MeshObject& mesh)
{
    // Only the folder part is taken from the path, without a check that the file still exists. The
    // model folder below, by contrast, is used only if it is a directory.
    if (!mesh.getMeshPath().empty())
        return QFileInfo(QString::fromStdString(mesh.getMeshPath())).absolutePath();
    const RotVkNode* host = mesh.getHostNode();
    const RotVkNode* world = host ? host->getWorldView() : nullptr;
    if (world && !world->getModelFolder().empty() && QFileInfo(QString::fromStdString(world->getModelFolder())).isDir())
        return QString::fromStdString(world->getModelFolder());
    return QDir::homePath();
}

int saveMeshFile(ThreeDEntity& entity, int)
{
    MeshObject* mesh = meshOf(entity);
    if (!mesh)
        return 0;
    QFileDialog dialog(nullptr, "Save mesh file name", meshDialogFolder(*mesh),
        "Virtual Reality Modelling Language (*.wrl);;Simple Model Format (*.smf)");
    dialog.setObjectName("Save File Dialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    const std::string chosen = dialog.selectedFiles().front().toStdString();
    if (chosen.empty())
        return 0;
    // The path can differ from the name picked in the dialog, so the save and both messages use
    // this one.
    const std::string path = meshFileNameForFilter(chosen, dialog.selectedNameFilter().toStdString());
    if (!mesh->save(path)) {
        showStatusMessage(("Could not save mesh to " + path
            + ". You may not have write access to this location (check with your system administrator).")
                              .c_str());
        return 0;
    }
    showStatusMessage(("Saved mesh to file: " + path).c_str());
    return 1;
}

int loadMeshFile(ThreeDEntity& entity, int)
{
    MeshObject* mesh = meshOf(entity);
    if (!mesh)
        return 0;
    QFileDialog dialog(nullptr, "Choose a Mesh File to Open", meshDialogFolder(*mesh), "Mesh Files (*.smf *.wrl)");
    dialog.setObjectName("Open mesh file dialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    const std::string path = dialog.selectedFiles().front().toStdString();
    if (path.empty())
        return 0;
    // A failed load returns before the rename and the marking, so the model is not reported as
    // changed.
    if (!mesh->load(path)) {
        showStatusMessage(("Problem reading mesh file: " + path).c_str());
        return 0;
    }
    showStatusMessage(("Loaded mesh from file: " + path).c_str());
    // A mesh object still named as it was made takes the file's name; a
    // name the user gave it stays.
    const char* name = mesh->getName();
    if (!name || !*name || std::string(name) == emptyMeshName)
        mesh->setName(getBaseName(path).c_str());
    // The surface and its name are the model's now: its report keeps them.
    markModelOf(entity);
    redrawViewOf(entity);
    return 1;
}

int activateClouds(ThreeDEntity& entity, int)
{
    setCloudsVisible(entity, true);
    return 1;
}

int deactivateClouds(ThreeDEntity& entity, int)
{
    setCloudsVisible(entity, false);
    return 1;
}

int promptThinningOptions(ThreeDEntity& entity, int)
{
    auto* cloud = dynamic_cast<CloudObject*>(&entity);
    if (!cloud)
        return 0;
    threeDrawClass_c* view = viewOf(entity);
    // The prompt starts from the spacing last used in this view, or from 0.02 m without a view,
    // and accepts 0.0001 to 100 m.
    double spacing = view ? view->getThinningSpacing() : 0.02;
    if (genericDblePromptBox(&spacing, "Points Thining Options", "Spacing", "m", 0.0001, 100, "Enter value here", "",
            270, 140)
        != 0)
        return 0;
    // The view remembers the spacing only after the thinning has worked; a cancelled or failed
    // attempt leaves the old value for the next prompt.
    if (!thinCloudPoints(*cloud, static_cast<float>(spacing)))
        return 0;
    if (view) {
        view->setThinningSpacing(spacing);
        view->setModified(true);
        view->redraw();
    }
    return 1;
}

int activateGroup(ThreeDEntity& entity, int argument)
{
    threeDrawClass_c* view = viewOf(entity);
    if (!view)
        return 0;
    const int kind = entity.getGroupKind();
    // The view keeps one standard group per kind. A nonzero argument puts this group in the place
    // for its kind, and 0 empties that place.
    view->setStandard(kind, argument ? &entity : nullptr);
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->repaintItemList(entity.getListItem());
    return 1;
}

// Connects the handlers when on is true and takes the same ones out again when it is false, by
// registering null for each command and for the entity factory. Both directions run over one
// table, so a command cannot be connected and then forgotten on the way out.
void connectEntityCommands(bool on)
{
    struct Slot {
        EntityCommand command;
        EntityCommandHandler handler;
    };
    static const Slot commandSlots[] = {
        { EntityCommand::Colour, chooseColour },
        { EntityCommand::ConstrainedFit, constrainedFit },
        { EntityCommand::Fit, checkFit },
        { EntityCommand::ChangePipeDiameter, changePipeDiameter },
        { EntityCommand::AddObjectsFrom3D, addFrom3D },
        { EntityCommand::Delete, deleteGroup },
        { EntityCommand::ObjectInformation, showObjectInformation },
        { EntityCommand::Rename, renameEntity },
        { EntityCommand::ObjectPlacement, objectPlacement },
        { EntityCommand::Clone, clonePlane },
        { EntityCommand::Decimate, decimateMesh },
        { EntityCommand::AcceptMesh, acceptMesh },
        { EntityCommand::DdpExport, ddpExport },
        { EntityCommand::PlanExport, planExport },
        { EntityCommand::SaveMeshFile, saveMeshFile },
        { EntityCommand::LoadMeshFile, loadMeshFile },
        { EntityCommand::PlanCommand, planCommand },
        { EntityCommand::CloudActivate, activateClouds },
        { EntityCommand::CloudDeactivate, deactivateClouds },
        { EntityCommand::CloudClip, clipCloud },
        { EntityCommand::CloudRetrieve, retrieveCloud },
        { EntityCommand::CloudLoad, loadCloud },
        { EntityCommand::Push, pushCloud },
        { EntityCommand::Pull, pullCloud },
        { EntityCommand::ThinningOptions, promptThinningOptions },
        { EntityCommand::ScadExport, scadExport },
        { EntityCommand::PdmsExport, pdmsExport },
        { EntityCommand::GroupActivate, activateGroup },
        { EntityCommand::IntelligentExport, intelligentExport },
        { EntityCommand::MoveAllCloudsToBasket, moveAllClouds },
        { EntityCommand::MoveUnusedCloudsToBasket, moveUnusedClouds },
    };
    // A new EntityCommand value without a row here stops the build. The check compares counts
    // alone: a command listed twice in place of another would pass.
    static_assert(std::size(commandSlots) == static_cast<std::size_t>(EntityCommand::Count));
    for (const Slot& slot : commandSlots)
        setEntityCommand(slot.command, on ? slot.handler : nullptr);
    setEntityFactory(on ? createEntityOfType : nullptr);
}
