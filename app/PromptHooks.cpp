/*
 * Connects hooks to dialogs that ask the user for values: the 3D views reach theirs through
 * overrides, the edge extraction through a function pointer.
 */
#include "app/PromptHooks.h"

#include "dialogs/MaskMixedPixelsPopUp.h"
#include "dialogs/PointPlacementPopUp.h"
#include "dialogs/SegmentationTolerancePopUp.h"
#include "math/DeviationTest.h"
#include "scanimage/EdgeExtraction.h"

int PromptThreeDrawHooks::mixedPixelPrompt(float& rejectionAngle, int& neighbours)
{
    // The dialog works on this copy, so the caller's values change only on acceptance.
    DeviationTest test;
    test.mode = neighbours;
    test.deviation = rejectionAngle;
    const promptBoxResult result = mlPromptBox(test);
    if (result == promptAccepted) {
        neighbours = test.mode;
        rejectionAngle = test.deviation;
    }
    return result;
}

int PromptThreeDrawHooks::pointPlacementPrompt(Vector3d& position) { return pointPlacementPromptBox(position); }

void installPromptHooks()
{
    // Read, changed and set back whole, which keeps the record's other hooks.
    EdgeExtractionHooks hooks = getEdgeExtractionHooks();
    hooks.tolerancePrompt = segmentationTolerancePromptBox;
    setEdgeExtractionHooks(hooks);
}

void removePromptHooks()
{
    EdgeExtractionHooks hooks = getEdgeExtractionHooks();
    if (hooks.tolerancePrompt == segmentationTolerancePromptBox) {
        hooks.tolerancePrompt = nullptr;
        setEdgeExtractionHooks(hooks);
    }
}
