/*
 * Fills, shows, clears and hides the two placement windows, one for model objects and one for
 * viewpoint nodes, and answers the model's placement hooks through them. A window is made when a
 * populate hook first needs it; the show, clear and hide hooks never make one and return
 * promptInvalidInput while there is none. The hooks only pick the window, the prompt functions do
 * the work, and populateWindow serves both kinds of target. Whether a window can be edited is
 * worked out again at every show and whenever applyPlacementDisciplineToWindows runs.
 */
#include "dialogs/PlacementPromptBox.h"

#include "dialogs/ObjectPlacementPopUp.h"
#include "dialogs/PlacementCommon.h"
#include "dialogs/ViewpointPlacementPopUp.h"
#include "math/Trace.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ModellingControlHooks.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "options/PromptBox.h"
#include "targets/Target.h"
#include "services/ActiveDiscipline.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"

#include <QPointer>

#include <new>
#include <string>

using placement::trace;

// A const at namespace scope is local to its source file unless an extern declaration comes first,
// so other files can link to this text only because the header above is included here.
const char* const viewpointPlacementLockedReason
    = "Viewpoints are moved in the Registration task: choose Task > Registration to move this one.";

namespace {

// A QPointer turns null when its window is destroyed, whoever deletes it, so the next create call
// makes a new window instead of handing out a dangling pointer.
QPointer<PlacementPopUp> objectWindow;
QPointer<PlacementPopUp> viewpointWindow;

void errorLine(const char* line) { logStream() << line << std::endl; }

// The target arrives as void*, so its type can no longer be checked here; both callers compare the
// window's kind with the target's first.
int populateWindow(void* target, PlacementPopUp* window, const char* title, int borderColour)
{
    // Building a std::string from a null pointer is undefined, so a null title becomes an empty
    // name.
    const char* name = title ? title : "";
    trace(std::string("populatePlacementPromptBox : title = ") + name);
    if (!window) {
        errorLine("populatePlacementPromptBox ==> no pop-up box to populate !!");
        return promptInvalidInput;
    }
    // However long the name, the title keeps all of it.
    const std::string frameTitle = std::string(stripPath(name)) + " [placement]";
    // A window without a frame still takes the target and the fields; only the title and the
    // border colour are left out.
    if (BackingFrame* frame = window->getFrame())
        frame->setTitle(frameTitle.c_str());
    // populateFields is passed the name alone, so the target is set before it.
    window->setTarget(target);
    window->populateFields(name);
    if (BackingFrame* frame = window->getFrame())
        frame->setBorderColour(borderColour);
    return 0;
}

// Gives 0 when there is no view or the view has no hooks.
int borderColourOf(threeDrawClass_c* view)
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    return (view && hooks) ? hooks->getBorderColour() : 0;
}

} // namespace

PlacementPopUp* createPlacementPromptBox(bool forObject)
{
    trace("createPlacementPromptBox start ...");
    // Only bad_alloc is turned into null; other exceptions from the constructors reach the caller.
    try {
        if (forObject)
            return new ObjectPlacementPopUp(getWorkspaceBackground());
        return new ViewpointPlacementPopUp(getWorkspaceBackground());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        errorLine("createPlacementPromptBox ==> Memory allocation failure when attempting to create new "
                  "PlacementPopUp");
        return nullptr;
    }
}

int populatePlacementPromptBox(ThreeDEntity* target, PlacementPopUp* window, const char* title, int borderColour)
{
    // A null window passes this test and is refused by populateWindow with a message of its own.
    if (window && !window->isObjectPlacement()) {
        errorLine("populatePlacementPromptBox ==> an object cannot be placed in a viewpoint pop-up box !!");
        return promptInvalidInput;
    }
    return populateWindow(target, window, title, borderColour);
}

int populatePlacementPromptBox(RotVkNode* target, PlacementPopUp* window, const char* title, int borderColour)
{
    if (window && !window->isViewpointPlacement()) {
        errorLine("populatePlacementPromptBox ==> a viewpoint cannot be placed in an object pop-up box !!");
        return promptInvalidInput;
    }
    return populateWindow(target, window, title, borderColour);
}

bool applyPlacementDiscipline(PlacementPopUp* window)
{
    if (!window)
        return false;
    // Viewpoints are moved only while registering; objects always. A window
    // that cannot move its target says why.
    const bool editable
        = !window->isViewpointPlacement() || getActiveDisciplineName() == registrationDisciplineName;
    // For an object window the discipline is not even asked, as the first half of the condition is
    // already true. A viewpoint window in another discipline gets false together with the reason.
    window->setEditable(editable, editable ? QString() : QString::fromLatin1(viewpointPlacementLockedReason));
    return editable;
}

void applyPlacementDisciplineToWindows()
{
    // Passing false keeps a change of discipline from creating windows; a window that does not
    // exist arrives as null and is skipped.
    applyPlacementDiscipline(objectPlacementWindow(false));
    applyPlacementDiscipline(viewpointPlacementWindow(false));
}

int showPlacementPromptBox(PlacementPopUp* window)
{
    trace("showPlacementPromptBox");
    if (!window) {
        errorLine("showPlacementPromptBox ==> no pop-up box to show !!");
        return promptInvalidInput;
    }
    // Settled before the frame is raised, so the window does not come up with the state of an
    // earlier discipline.
    const bool editable = applyPlacementDiscipline(window);
    window->keepPlacementOnShow();
    if (BackingFrame* frame = window->getFrame()) {
        frame->activateButton();
        frame->showRestored();
        frame->moveIntoView();
    }
    // Null was turned away above, so only a viewpoint window can be locked here and the viewpoint
    // text fits.
    if (!editable)
        showStatusMessage(viewpointPlacementLockedReason);
    return 0;
}

int hidePlacementPromptBox(PlacementPopUp* window)
{
    trace("hidePlacementPromptBox");
    if (!window) {
        errorLine("hidePlacementPromptBox ==> no pop-up box to hide !!");
        return promptInvalidInput;
    }
    window->dismiss();
    return 0;
}

int clearPlacementPromptBox(PlacementPopUp* window)
{
    trace("clearPlacementPromptBox");
    if (!window) {
        errorLine("clearPlacementPromptBox ==> no pop-up box to clear !!");
        return promptInvalidInput;
    }
    if (BackingFrame* frame = window->getFrame())
        frame->setTitle("- [placement]");
    // With no target, the two "Shows" hooks answer false until the window is populated again.
    window->setTarget(nullptr);
    window->blankFields();
    return 0;
}

PlacementPopUp* objectPlacementWindow(bool create)
{
    // When creation fails the pointer stays null, so a later call with create tries again.
    if (!objectWindow && create)
        objectWindow = createPlacementPromptBox(true);
    return objectWindow;
}

PlacementPopUp* viewpointPlacementWindow(bool create)
{
    if (!viewpointWindow && create)
        viewpointWindow = createPlacementPromptBox(false);
    return viewpointWindow;
}

void deletePlacementWindows()
{
    for (QPointer<PlacementPopUp>* window : { &objectWindow, &viewpointWindow }) {
        if (!*window)
            continue;
        // The frame is fetched while the window still exists to be asked for it. If deleting the
        // window destroys the frame too, this QPointer turns null and the second delete does
        // nothing, so the frame is not deleted twice.
        QPointer<BackingFrame> frame = (*window)->getFrame();
        delete window->data();
        delete frame.data();
    }
}

// ---- the model's placement calls ----

template <class Hooks> int PlacementHooksOn<Hooks>::populateObjectPlacement(ThreeDEntity& entity, const char* title, int borderColour)
{
    // If the window cannot be made, the null goes on to populateWindow and comes back as
    // promptInvalidInput.
    return populatePlacementPromptBox(&entity, objectPlacementWindow(true), title, borderColour);
}

template <class Hooks> int PlacementHooksOn<Hooks>::showObjectPlacement() { return showPlacementPromptBox(objectPlacementWindow(false)); }

template <class Hooks> bool PlacementHooksOn<Hooks>::objectPlacementShows(const ThreeDEntity* entity)
{
    PlacementPopUp* window = objectPlacementWindow(false);
    // A cleared window has a null target, so without the test of entity a null entity would match
    // it.
    return entity && window && window->getTarget() == entity;
}

template <class Hooks> int PlacementHooksOn<Hooks>::clearObjectPlacement() { return clearPlacementPromptBox(objectPlacementWindow(false)); }
template <class Hooks> int PlacementHooksOn<Hooks>::hideObjectPlacement() { return hidePlacementPromptBox(objectPlacementWindow(false)); }

template <class Hooks> int PlacementHooksOn<Hooks>::populateViewpointPlacement(RotVkNode& node, const char* title, int borderColour)
{
    return populatePlacementPromptBox(&node, viewpointPlacementWindow(true), title, borderColour);
}

template <class Hooks> int PlacementHooksOn<Hooks>::showViewpointPlacement()
{
    return showPlacementPromptBox(viewpointPlacementWindow(false));
}

template <class Hooks> bool PlacementHooksOn<Hooks>::viewpointPlacementShows(const RotVkNode* node)
{
    PlacementPopUp* window = viewpointPlacementWindow(false);
    // Nodes are compared by address: another node with the same name or pose does not match.
    return node && window && window->getTarget() == node;
}

template <class Hooks> int PlacementHooksOn<Hooks>::clearViewpointPlacement()
{
    return clearPlacementPromptBox(viewpointPlacementWindow(false));
}

template <class Hooks> int PlacementHooksOn<Hooks>::hideViewpointPlacement()
{
    return hidePlacementPromptBox(viewpointPlacementWindow(false));
}

template <class Hooks> void PlacementHooksOn<Hooks>::refreshViewpointPlacement()
{
    if (PlacementPopUp* window = viewpointPlacementWindow(false)) {
        window->updateTransformFields();
        window->markChanged();
    }
}

// Unlike refreshViewpointPlacement, this acts only when the window holds this very node, and it
// does not mark the placement as changed.
template <class Hooks> void PlacementHooksOn<Hooks>::viewpointPoseChanged(const RotVkNode& node)
{
    if (PlacementPopUp* window = viewpointPlacementWindow(false); window && window->getTarget() == &node)
        window->updateTransformFields();
}

template <class Hooks> int PlacementHooksOn<Hooks>::updateViewpointPlacement(RotVkNode& node)
{
    PlacementPopUp* window = viewpointPlacementWindow(false);
    // Having no window is no error here: there is nothing to update, so the result is 0 and not
    // promptInvalidInput.
    if (!window)
        return 0;
    // The window switches to this node even if it held another, with title and border colour taken
    // from the node and its view.
    return populatePlacementPromptBox(&node, window, node.getName(), borderColourOf(node.getView()));
}

// The member bodies are in this source file, so a further Hooks class needs its own line here, or
// code using it will not link.
template class PlacementHooksOn<ModelWindowHooks>;
template class PlacementHooksOn<ModellingControlHooks>;
