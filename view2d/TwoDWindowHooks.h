#pragma once
// What the 2D image windows need of the windows built above them: the main
// window's actions, the bubble views, the registration library's target
// detectors, the placed pictures of plans and the 2D options window. The
// program installs one TwoDWindowHooks at start-up; until then
// twoDWindowHooks() is null and the windows take their "nothing there" path
// (no action changes, no bubble view to deactivate, no options window).
//
// The 3D views lie below the 2D windows, which call them directly (their
// pick function, annotation store, scan windows, survey targets and Tools
// actions) or through the scene tree's SceneViewHooks (single-scan or not,
// multi-model or not, redraw, border colour, camera, becoming the current
// view, its measuring line and point marker).
//
// The module's message and progress functions are set once by main, before
// any window exists, through the setter functions below.

#include "math/Vector3.h"
#include "services/NotAvailable.h"

#include <cstdint>
#include <string>

class DXFPictureData;
class Options2D;

// What the checkerboard detector found: the score at its peak (0: nothing),
// the peak pixel and its refinement.
struct TwoDCheckerboardPeak {
    int score = 0;
    int row = 0;
    int column = 0;
    double refinedRow = 0.0;
    double refinedColumn = 0.0;
};

// One candidate centre of the centre fit, within its window.
struct TwoDCentreCandidate {
    double column = 0.0;
    double row = 0.0;
    double score = 0.0;
};

// Receives the text "x y z intensity" of a printed point.
using TwoDPickFunction = void (*)(void* object, const char* text);

class TwoDWindowHooks {
public:
    virtual ~TwoDWindowHooks() = default;

    // -- main window --
    // The actions that act on the active 2D image window.
    virtual void enableImageWindowActions(bool /*enable*/, bool /*multiScanView*/) { }
    // The "Save Scan" action.
    virtual void enableSaveScanAction(bool /*enable*/) { }
    // The capture-cloud and intensity-measuring actions.
    virtual void enableScanImageActions(bool /*capture*/, bool /*measure*/) { }

    // -- bubble views --
    // Deactivates the active bubble view, when there is one.
    virtual void deactivateActiveBubbleView() { }

    // -- bubble views --
    // What saving the active bubble view's scan came to.
    enum BubbleSave { NoActiveBubbleView = -1, BubbleViewWithoutDocument = -2, BubbleSaveNotAvailable = -3 };
    // Marks the active bubble view's scan modified and saves it over its
    // stand-alone document's file (named in fileName): the save's status, or
    // a BubbleSave value.
    virtual int saveActiveBubbleViewScan(std::string& /*fileName*/)
    {
        reportNotAvailable("TwoDWindowHooks::saveActiveBubbleViewScan");
        return BubbleSaveNotAvailable;
    }

    // -- target detectors (the registration library, above this one) --
    // The checkerboard detector over a rows x columns patch of intensities
    // (the patch is used as working storage) with window n and polarity;
    // false when it is not installed.
    virtual bool detectCheckerboard(std::int32_t* /*image*/, int /*rows*/, int /*columns*/, int /*n*/,
                                    bool /*polarity*/, TwoDCheckerboardPeak& /*peak*/)
    {
        reportNotAvailable("TwoDWindowHooks::detectCheckerboard");
        return false;
    }
    // The centre fit of the 2D windows over a width x height window of
    // normalised values: four candidate centres; false when not installed.
    virtual bool fitTargetCentre(const double* /*values*/, int /*width*/, int /*height*/, int /*median*/,
                                 int /*window*/, int /*refinement*/, TwoDCentreCandidate* /*candidates*/)
    {
        reportNotAvailable("TwoDWindowHooks::fitTargetCentre");
        return false;
    }

    // -- plans: the placed pictures of picture windows --
    // The current plan of the current model view attaches the active
    // picture; 0 with the model's name, else the plan side has said why not.
    virtual int attachActivePictureToPlan(std::string& /*modelName*/)
    {
        reportNotAvailable("TwoDWindowHooks::attachActivePictureToPlan");
        return 1;
    }
    // Asks for and applies a new place of the placed picture on its plan: 0
    // done, 1 no plan object, 3 cancelled.
    virtual int relocatePlanPicture(DXFPictureData* /*picture*/)
    {
        reportNotAvailable("TwoDWindowHooks::relocatePlanPicture");
        return 1;
    }
    // Takes the placed picture off its plan after the user's confirmation;
    // 0 when it went.
    virtual int removePlanPicture(DXFPictureData* /*picture*/)
    {
        reportNotAvailable("TwoDWindowHooks::removePlanPicture");
        return 1;
    }
    // The window of the placed picture goes (dismissed: by the user).
    virtual void planPictureWindowGone(DXFPictureData* /*picture*/, bool /*dismissed*/) { }
    // The placed picture's file name with its path.
    virtual std::string planPictureFileName(DXFPictureData* /*picture*/) { return std::string(); }

    // -- 2D options window --
    // Opens the options window of the record with the caption and border
    // colour; false when it could not be opened.
    virtual bool openOptions2D(Options2D& /*record*/, const std::string& /*caption*/, int /*colour*/)
    {
        reportNotAvailable("TwoDWindowHooks::openOptions2D");
        return false;
    }
};

// The installed hooks, or null. Installing null removes them; the caller
// keeps the object alive while it is installed.
void setTwoDWindowHooks(TwoDWindowHooks* hooks);
TwoDWindowHooks* twoDWindowHooks();

// -- the module's message and progress functions --
using TwoDStartProgressFunction = void (*)(const std::string& text, int total, int flag);
using TwoDUpdateProgressFunction = void (*)(int step, int total, int flag);
using TwoDKillProgressFunction = void (*)();
using TwoDMessageFunction = int (*)(const char* text, int kind);

extern TwoDStartProgressFunction twoDrawStartProgress;
extern TwoDUpdateProgressFunction twoDrawUpdateProgress;
extern TwoDKillProgressFunction twoDrawKillProgress;
extern TwoDMessageFunction twoDrawMsg;

void twoDrawSetStartProgress(TwoDStartProgressFunction f);
void twoDrawSetUpdateProgress(TwoDUpdateProgressFunction f);
void twoDrawSetKillProgress(TwoDKillProgressFunction f);
void twoDrawSetMsgFunction(TwoDMessageFunction f);

// Shows the text through twoDrawMsg, or writes it to the log stream while
// no message function is installed.
int twoDrawMessage(const char* text, int kind);

// Whether scanner scans are shown in bubble views instead of 2D windows:
// the scene tree's setting of the same meaning (imageTypeShownInBubble),
// true at start.
extern bool& useBubbleViews;
