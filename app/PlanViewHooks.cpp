/*
 * Answers the plan-view image code's requests from the current 3D view and the main window,
 * through one static host object. Each answer checks that the view or window exists and otherwise
 * reports false, does nothing or returns an empty list. Message and progress boxes are passed as
 * plain function pointers beside the host, and all of them are installed or cleared in one call.
 */
#include "app/PlanViewHooks.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"

#include "plans/PlanViewHost.h"
#include "plans/PlanViewImageGenerator.h"
#include "services/Messages.h"
#include "services/Progress.h"
#include "view3d/ThreeDrawClass.h"

namespace {

class ProgramPlanViewHost : public PlanViewHost {
public:
    bool hasCurrentView() override { return currentThreeDraw != nullptr; }
    bool pickPlane(PlanViewParameters& request) override
    {
        return currentThreeDraw && currentThreeDraw->pickPlanViewPlane(request);
    }
    void redrawHighlight() override
    {
        if (currentThreeDraw)
            currentThreeDraw->drawHiLite();
    }
    std::vector<PlanViewScanSlot> visibleScans() override
    {
        std::vector<PlanViewScanSlot> scanSlots;
        if (!currentThreeDraw)
            return scanSlots;
        // The view returns parallel lists in which index i describes one scan across nodes, images
        // and scanner scans; each index is packed into one slot, in the same order.
        const VisibleScanSlots found = currentThreeDraw->collectVisibleScans();
        for (int i = 0; i < found.count(); ++i) {
            PlanViewScanSlot slot;
            slot.node = found.nodes[std::size_t(i)];
            slot.image = found.images[std::size_t(i)];
            slot.scannerScan = found.scannerScans[std::size_t(i)];
            scanSlots.push_back(slot);
        }
        return scanSlots;
    }
    bool openPictureDocument(const std::string& imageName) override
    {
        if (!mainWindow || !mainWindow->commands)
            return false;
        // The loader has already put the entry in the documents list when it returns; only the row
        // in the window remains to be added. A null entry therefore adds no row.
        DocumentEntry* entry = mainWindow->commands->readInGif(imageName.c_str());
        if (!entry)
            return false;
        addDocumentRow(entry);
        return true;
    }
};

ProgramPlanViewHost planViewHostOfProgram;

} // namespace

void connectPlanViewHooks(bool on)
{
    setPlanViewHost(on ? &planViewHostOfProgram : nullptr);
    setPlanViewMessageHook(on ? programMessageBox : nullptr);
    // The casts fix the exact function type for each hook, which also picks the right overload
    // should the name have several.
    setPlanViewProgressStartHook(on ? static_cast<OwnProgressBeginFunction>(startProgressPromptBox) : nullptr);
    setPlanViewProgressStepHook(on ? static_cast<OwnProgressStepFunction>(updateProgressMeter) : nullptr);
    setPlanViewProgressTextHook(on ? static_cast<OwnProgressTextFunction>(updateProgressBox) : nullptr);
    setPlanViewProgressEndHook(on ? static_cast<OwnProgressEndFunction>(killProgressMeter) : nullptr);
}
