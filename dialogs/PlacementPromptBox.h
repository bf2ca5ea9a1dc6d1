#pragma once
// The prompt functions of the placement windows, and the two windows of the
// run that model objects and scene-tree nodes are placed with.
//
// The model reaches the windows through its ModelWindowHooks: start-up
// installs a PlacementWindowHooks (or forwards the placement calls of its
// own hooks object to one). Results follow the prompt convention: 0, or
// promptInvalidInput (-2) when no window is given.

#include "model/entities/ModelWindowHooks.h"

class PlacementPopUp;
class RotVkNode;
class ThreeDEntity;

// A new object window (forObject) or node window on the workspace; null,
// after the out-of-memory report, when it cannot be made.
PlacementPopUp* createPlacementPromptBox(bool forObject);
// The window takes the target: its frame title is the last component of
// title followed by " [placement]", its fields show the target. A window of
// the other kind is refused (-2).
int populatePlacementPromptBox(ThreeDEntity* target, PlacementPopUp* window, const char* title, int borderColour);
int populatePlacementPromptBox(RotVkNode* target, PlacementPopUp* window, const char* title, int borderColour);
// Raises and shows the window; a node window is editable only in the
// "Registration" discipline, an object window always. A node window shown
// outside it says why, in the window and on the status line.
int showPlacementPromptBox(PlacementPopUp* window);
// What a node window shown outside the "Registration" discipline says.
extern const char* const viewpointPlacementLockedReason;
// Enables the window by the active discipline as showing it does, without
// showing it; answers whether it is editable.
bool applyPlacementDiscipline(PlacementPopUp* window);
// The same for the run's two windows, when the discipline changes.
void applyPlacementDisciplineToWindows();
// Closes the window as its Close button does.
int hidePlacementPromptBox(PlacementPopUp* window);
// The window forgets its target and shows "[nothing selected]".
int clearPlacementPromptBox(PlacementPopUp* window);

// The run's object window and node window; create makes one on first use.
// Null when there is none (or it cannot be made).
PlacementPopUp* objectPlacementWindow(bool create);
PlacementPopUp* viewpointPlacementWindow(bool create);
// Deletes both windows with their frames.
void deletePlacementWindows();

// The placement calls of the model's window hooks, answered by the run's
// two windows, on top of a hooks class that answers the other calls
// (instantiated for ModelWindowHooks and for the Modelling Control's hooks).
template <class Hooks> class PlacementHooksOn : public Hooks {
public:
    int populateObjectPlacement(ThreeDEntity& entity, const char* title, int borderColour) override;
    int showObjectPlacement() override;
    bool objectPlacementShows(const ThreeDEntity* entity) override;
    int clearObjectPlacement() override;
    int hideObjectPlacement() override;
    int populateViewpointPlacement(RotVkNode& node, const char* title, int borderColour) override;
    int showViewpointPlacement() override;
    bool viewpointPlacementShows(const RotVkNode* node) override;
    int clearViewpointPlacement() override;
    int hideViewpointPlacement() override;
    // The node window shows its node's pose again and counts it as changed.
    void refreshViewpointPlacement() override;
    void viewpointPoseChanged(const RotVkNode& node) override;
    // Fills the node window with node again when the window exists.
    int updateViewpointPlacement(RotVkNode& node) override;
};

// The placement calls alone.
using PlacementWindowHooks = PlacementHooksOn<ModelWindowHooks>;
