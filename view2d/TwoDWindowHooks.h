#pragma once
// What the 2D image windows need of the windows built above them: the main
// window's actions, the bubble views, the 3D views' pick function and
// current-view switch, and the 2D options window. The program installs one
// TwoDWindowHooks at start-up; until then twoDWindowHooks() is null and the
// windows take their "nothing there" path (no action changes, no bubble view
// to deactivate, no pick function, no options window).
//
// What the scene tree's SceneViewHooks already answer of a 3D view (single-
// scan or not, redraw, border colour, camera) is asked there.
//
// The module's message and progress functions are set once by main, before
// any window exists, through the setter functions below.

#include "services/NotAvailable.h"

#include <string>

class Options2D;
class threeDrawClass_c;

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

    // -- 3D views --
    // Makes the view the current 3D view.
    virtual void activateThreeDraw(threeDrawClass_c* /*view*/) { }
    // Whether the view is the registered model view of several scans.
    virtual bool isMultiScanView(threeDrawClass_c* /*view*/) { return false; }
    // The view's pick function, which 2D windows hand printed points to with
    // the view as its object; null when the view has none.
    virtual TwoDPickFunction getPickFunction(threeDrawClass_c* /*view*/) { return nullptr; }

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
