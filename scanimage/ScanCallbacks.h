#pragma once

#include "services/MessageKind.h"

#include <string>

// Message and progress hooks of the scan modules. The scan code never talks
// to the GUI itself: main installs the real message box and progress meter
// through these setters once at start-up. Until then the XYZim module uses a
// default message function that ignores the text and answers 1.

using ScanMessageCallback = int (*)(const char* text, int kind);

using ScanProgressBeginCallback = int (*)(const std::string& title, int totalSteps, bool withCancel);
using ScanProgressStepCallback = void (*)(unsigned step, int steps, bool absolute);
using ScanProgressEndCallback = bool (*)();
using ScanProgressQueryCallback = int (*)();
using ScanProgressTextCallback = void (*)(const std::string& text);

// The progress family shared by the XYZim readers, the scan files and the
// scanner scans. Any member may be unset; call it only through the helpers
// below, which skip an unset hook.
struct ScanProgressCallbacks {
    ScanProgressBeginCallback begin = nullptr;
    ScanProgressStepCallback step = nullptr;
    ScanProgressEndCallback end = nullptr;
    ScanProgressQueryCallback query = nullptr;
    ScanProgressTextCallback text = nullptr;
};

extern ScanProgressCallbacks scanProgressCallbacks;

// The message function of the XYZim module (text, kind); kind 3 asks a
// question and an answer of 0 means the user declined.
extern ScanMessageCallback xyzimMessageCallback;

// Ignores the text and answers 1: the state before main installs a message box.
int defaultScanMessage(const char* text, int kind);

ScanMessageCallback setXYZimMessageCallback(ScanMessageCallback callback);
ScanProgressBeginCallback setScanProgressBeginCallback(ScanProgressBeginCallback callback);
ScanProgressStepCallback setScanProgressStepCallback(ScanProgressStepCallback callback);
ScanProgressEndCallback setScanProgressEndCallback(ScanProgressEndCallback callback);
// Stores the current-step query of the progress family.
ScanProgressQueryCallback setScanCancelCallback(ScanProgressQueryCallback callback);
ScanProgressTextCallback setScanProgressTextCallback(ScanProgressTextCallback callback);

// Sends a text through xyzimMessageCallback (installing the default first
// when nothing is set) and returns its answer.
int xyzimMessage(const char* text, int kind = MessageError);

// Progress helpers: each does nothing when its hook is unset.
// scanProgressBegin answers 1 (as a running meter would) when unset, so the
// caller never ends a meter it did not start.
int scanProgressBegin(const std::string& title, int totalSteps, bool withCancel = false);
void scanProgressStep(unsigned step, int steps = 0, bool absolute = false);
void scanProgressAdvance();
bool scanProgressEnd();
int scanProgressQuery();
void scanProgressText(const std::string& text);
