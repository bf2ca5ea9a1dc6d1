#pragma once
// What the 3D views need of the parts of the program built above them: the
// main window's actions and model commands, the workspace layout, the 3D
// options tool window and the main window's Save As (the model's files are
// its document's, ModelDocument.h). The program installs one
// ThreeDrawHooks at start-up; until then threeDrawHooks() is null and a view
// takes its "nothing there" path: no action changes, no window opens, and a
// model that cannot be saved says so.
//
// The defaults answer as if the part were missing, so an installer overrides
// only what it has; an operation the user asked for says on the status line
// that it is not available in this version and names the hook in the log.

#include "services/NotAvailable.h"

#include <string>

class Options3D;
#include "math/Vector3.h"

class ScanNodeWindow;
class threeDrawClass_c;

class ThreeDrawHooks {
public:
    virtual ~ThreeDrawHooks() = default;

    // The main window enables (or disables) the actions of a 3D view of the
    // kind (multi-model or single-scan).
    virtual void enable3DWindowActions(bool /*enable*/, bool /*multiModel*/) { }
    // Opens the view's 3D options tool window (for the record, the model
    // name and the border colour), or brings it back when it is open; false
    // when no window could be shown.
    virtual bool showOptions3DWindow(threeDrawClass_c* /*view*/)
    {
        reportNotAvailable("ThreeDrawHooks::showOptions3DWindow");
        return false;
    }
    // The tab of the open 3D options window.
    virtual void setOptions3DTab(threeDrawClass_c* /*view*/, int /*index*/) { }
    // The main window's "Save As" of the current model; false when the
    // model was not saved.
    virtual bool saveModelAs(threeDrawClass_c* /*view*/)
    {
        reportNotAvailable("ThreeDrawHooks::saveModelAs");
        return false;
    }
    // The same after a save over the model's report was refused: the
    // dialog proposes no name, as the model's own was refused.
    virtual bool saveModelElsewhere(threeDrawClass_c* view) { return saveModelAs(view); }
    // Keeps a frame's geometry in the workspace layout under name; false
    // when it could not be stored.
    virtual bool storeFrameGeometry(const std::string& /*name*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/)
    {
        return false;
    }
    // Keeps the two pane sizes of a model view's splitter in the workspace
    // layout under name; false when they could not be stored.
    virtual bool storeSplitterSizes(const std::string& /*name*/, int /*top*/, int /*bottom*/) { return false; }
    // Keeps the plan pane's view (the camera eye, world metres, and the
    // plan's view scale) and its state (the current plan, 0-based, and the
    // photos, scan sites and scan names flags) in the workspace layout
    // under name; false when they could not be stored.
    virtual bool storePlanView(const std::string& /*name*/, const Vector3d& /*eye*/, float /*viewScale*/)
    {
        return false;
    }
    virtual bool storePlanState(
        const std::string& /*name*/, int /*planIndex*/, bool /*photos*/, bool /*scans*/, bool /*names*/)
    {
        return false;
    }
    // The mixed-pixel parameters dialog: edits the angle and the neighbour
    // count; negative when cancelled. Without it the present values are
    // used as they stand.
    virtual bool hasMixedPixelPrompt() { return false; }
    virtual int mixedPixelPrompt(float& /*rejectionAngle*/, int& /*neighbours*/) { return -1; }
    // The prompt for a typed position in world coordinates: 0 accepted
    // (position holds it), -1 cancelled, -2 when there is no prompt.
    virtual int pointPlacementPrompt(Vector3d& /*position*/)
    {
        reportNotAvailable("ThreeDrawHooks::pointPlacementPrompt");
        return -2;
    }
    // Shows a text as the information of a scan's 2D image window (its
    // options window's information text).
    virtual void setScanWindowInformation(ScanNodeWindow* /*window*/, const std::string& /*text*/)
    {
        reportNotAvailable("ThreeDrawHooks::setScanWindowInformation");
    }
};

// The installed hooks, or null. Installing null removes them; the caller
// keeps the object alive while it is installed.
void setThreeDrawHooks(ThreeDrawHooks* hooks);
ThreeDrawHooks* threeDrawHooks();

// The program-wide mixed-pixel parameters the mask command uses.
struct MixedPixelParameters {
    int neighbourCount = 2;
    float rejectionAngle = 5.0f;
};
MixedPixelParameters& mixedPixelParameters();
// The minimum-size factor of the processing parameters: a scan is filtered
// for mixed pixels only when its size value exceeds twice the factor.
int& minimumSizeFactor();
