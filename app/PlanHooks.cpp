/*
 * Connects the plan code to picture windows through one static object that implements both hook
 * interfaces, and offers free functions for calls in the other direction. A placed photo and its
 * window point at each other, so whichever goes first has to be unlinked from the other. Windows
 * cross the hook interface as untyped pointers and are cast back to Picture here. Nothing reaches
 * the object until connectPlanHooks(true) has run.
 */
#include "app/PlanHooks.h"

#include "app/PictureLoader.h"
#include "app/Startup.h"
#include "dialogs/AttachPicturePopUp.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "services/BackingFrame.h"
#include "services/MessageKind.h"
#include "view2d/Picture.h"
#include "view3d/ThreeDrawMulti.h"

namespace {

class ProgramPlanPictures : public DXFPictureHooks, public DXFActivePicture {
public:
    void* openPictureWindow(DXFPictureData& picture, const char* caption, int borderColour) override
    {
        // The leading :: selects the free function; without it the name would find this member. No
        // document is passed, since the window belongs to the placed picture.
        Picture* window = ::openPictureWindow(picture.getName(), caption ? caption : "", &picture, nullptr);
        if (window && window->getFrame())
            window->getFrame()->setBorderColour(borderColour);
        return window;
    }
    void raisePictureWindow(void* window) override
    {
        if (auto* picture = static_cast<Picture*>(window))
            showPictureAtScrollPosition(picture);
    }
    void closePictureWindow(void* window) override
    {
        if (auto* picture = static_cast<Picture*>(window)) {
            // The window drops its placed picture at once, because deleteLater destroys it only
            // when control returns to the event loop, and the record may be gone by then.
            picture->setPlanPicture(nullptr);
            picture->deleteLater();
        }
    }
    bool askPicturePlace(const std::string& name, float& direction, float& x, float& y) override
    {
        PicturePlacementData data;
        data.fileName = name.c_str();
        data.direction = direction;
        data.x = x;
        data.y = y;
        // The prompt works on a copy, so the caller's direction and position stay untouched unless
        // it is accepted.
        if (attachPicturePromptBox(data) != promptAccepted)
            return false;
        direction = data.direction;
        x = data.x;
        y = data.y;
        return true;
    }
    int askQuestion(const std::string& text) override { return programMessageBox(text.c_str(), MessageWarningYesNo); }

    bool activePicture(std::string& fileName, bool& onPlan) override
    {
        Picture* picture = getActivePicture();
        if (!picture)
            return false;
        const char* name = picture->getFullNameFile();
        fileName = name ? name : "";
        onPlan = picture->getPlanPicture() != nullptr;
        return true;
    }
    void linkActivePicture(DXFPictureData* placed) override
    {
        if (Picture* picture = getActivePicture()) {
            // Both directions of the link are set together. With an active picture, placed must
            // not be null, as it is dereferenced.
            picture->setPlanPicture(placed);
            placed->setViewer(picture);
        }
    }
};

ProgramPlanPictures planPictures;

} // namespace

int attachActivePictureToCurrentPlan(std::string& modelName) { return attachPictureToPlan(modelName); }

int relocatePlacedPicture(DXFPictureData* picture) { return picture ? picture->relocate() : 1; }

// Result 0 means the record has been deleted, so the caller must not use the pointer again. With
// any other result, including 1 for null, nothing is deleted here.
int removePlacedPicture(DXFPictureData* picture)
{
    if (!picture)
        return 1;
    const int result = picture->remove(1);
    if (result == 0) {
        // The window closes itself; the record goes with nothing left on it.
        picture->clearViewer();
        delete picture;
    }
    return result;
}

void placedPictureWindowGone(DXFPictureData* picture)
{
    if (picture)
        picture->clearViewer();
}

std::string placedPictureFileName(DXFPictureData* picture) { return picture ? picture->getName() : std::string(); }

void connectPlanHooks(bool on)
{
    setDxfPictureHooks(on ? &planPictures : nullptr);
    setDxfActivePicture(on ? &planPictures : nullptr);
    setDxfCurrentPlanFinder(on ? currentHookedPlanWithModelName : nullptr);
}
