/*
 * Lets the user pick a standard section, pipe or sphere from the standards dialog, and answers
 * that dialog's questions from currentThreeDraw. The choosers share one order: make the dialog,
 * mark the closest row, show it, then read the chosen row back. The choice is not handed over by
 * the show call, so reading must come after it. A section comes back as text, a sphere as a
 * diameter in parameters[0], and a pipe as both.
 */
#include "view3d/ThreeDrawStandards.h"

#include "view3d/ThreeDrawClass.h"

#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsViewHooks.h"
#include "model/entities/ArObjectType.h"
#include "services/Messages.h"

#include <vector>

namespace {

// Keeps no view of its own but looks up currentThreeDraw at each call, so the single instance
// serves whichever view is current. Without one, workingStandard answers false and leaves name
// alone.
class ViewStandardsHooks : public StandardsViewHooks {
public:
    bool hasCurrentView() override { return currentThreeDraw != nullptr; }
    bool workingStandard(int category, std::string& name) override
    {
        return currentThreeDraw && currentThreeDraw->getModelString(category, name) == 1;
    }
    void showStandardsOptions() override
    {
        if (currentThreeDraw)
            currentThreeDraw->showStandardsOptions();
    }
};

ViewStandardsHooks viewStandardsHooks;

const char* const pipeCancelled = "Pipe not selected! Pipe fitting cancelled.";

} // namespace

StandardsViewHooks& threeDrawStandardsHooks() { return viewStandardsHooks; }

int chooseStandardFromTables(int category, double a, double b, std::string& name)
{
    if (createStandardsTablesPromptBox() != 0)
        return -1;
    const std::vector<int> codes { category };
    setClosestStructureData(codes, a, b);
    const double values[2] = { 0.0, 0.0 };
    if (showStandardsTablesPromptBox(codes, a, b, values) != 0)
        return -1;
    // The read-back call fills the dimensions as well, but this function passes on just the name.
    float h = 0.0f, w = 0.0f, wb = 0.0f, fg = 0.0f, slope = 0.0f;
    getStandardStructureData(category, h, w, wb, fg, slope, name);
    return 0;
}

std::string threeDrawClass_c::fitPipeFromList(float* parameters, double& nominalSize, bool showList)
{
    showStatusMessage("Select (double-click) the desired pipe from the list.");
    auto cancel = [] {
        showStatusMessage(pipeCancelled);
        return std::string();
    };
    if (createStandardsTablesPromptBox() != 0)
        return cancel();
    const std::vector<int> codes { ArPIPE };
    // A non-zero nominal size decides the marked row, even when a diameter is given too. With
    // nominalSize 0 and a diameter in parameters[0], the diameter decides; with both 0 no row is
    // marked. The two setClosestPipeData overloads report failure differently, one by -1 and the
    // other by a zero result.
    if (nominalSize == 0.0 && parameters[0] != 0.0f) {
        if (setClosestPipeData(parameters[0]) == -1)
            return cancel();
    } else if (nominalSize != 0.0) {
        const double nominal[2] = { nominalSize, -1.0 };
        if (!setClosestPipeData(ArPIPE, nominal))
            return cancel();
    }
    if (showList) {
        standardsClosestPass = false;
        const double none[2] = { 0.0, 0.0 };
        if (showStandardsTablesPromptBox(codes, -1.0, -1.0, none) != 0)
            return cancel();
    } else {
        // Without the list, the row is settled from the nominal size alone. Success is non-zero
        // here, while showStandardsTablesPromptBox reports it as 0.
        const double nominal[2] = { nominalSize, -1.0 };
        if (!polishStandardsTablesPromptBox(codes, nominal))
            return cancel();
    }
    std::string name;
    // parameters[0] was the search hint on entry and from here on holds the diameter of the chosen
    // row.
    if (getStandardPipeData(parameters[0], name) != 0)
        return cancel();
    if (parameters[0] == 0.0f) {
        showStatusMessage("Diameter is zero! Pipe fitting cancelled.");
        return std::string();
    }
    return name;
}

bool threeDrawClass_c::fitSphereFromList(float* parameters)
{
    showStatusMessage("Select (double-click) the desired Sphere from the list.");
    auto cancel = [] {
        showStatusMessage("Sphere not selected! Sphere fitting cancelled.");
        return false;
    };
    if (createStandardsTablesPromptBox() != 0)
        return cancel();
    // The starting row is fixed and does not depend on what the caller left in parameters[0].
    setClosestSphereData(37.5f);
    const std::vector<int> codes { ArSPHERE };
    const double none[2] = { 0.0, 0.0 };
    if (showStandardsTablesPromptBox(codes, -1.0, -1.0, none) != 0)
        return cancel();
    if (getStandardSphereData(parameters[0], nullptr) != 0)
        return cancel();
    if (parameters[0] == 0.0f) {
        showStatusMessage("Diameter is zero! Sphere fitting cancelled.");
        return false;
    }
    return true;
}
