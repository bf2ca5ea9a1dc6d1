#pragma once
// Per-area debug flags and the program's log stream.
//
// Trace lines have the form "Class::method ==> message" and go to logStream()
// only while the area's flag is set; errors are written whatever the flags say.
// main clears the flags at start-up and prints them under their names, which is
// what debugFlagTable is for.

#include <ostream>
#include <string>

extern bool unspecifiedDebug;
extern bool mainWindowDebug;
extern bool domainCommsDebug;
extern bool twoDrawDebug;
extern bool threeDrawDebug;
extern bool threeDrawOptionsDebug;
extern bool dxfPlanDebug;
extern bool dxfPlan2Debug;
extern bool dxfPlan3Debug;
extern bool windowingDebug;
extern bool listViewDebug;
extern bool listViewContextMenuDebug;
extern bool listViewContextMenu2Debug;
extern bool rotVkNodeDebug;
extern bool modelEntityDebug;
extern bool userProfilesDebug;
extern bool numberFirewallDebug;
extern bool colourPaletteDebug;
extern bool placementDebug;
extern bool standardsDebug;
extern bool modellingControlDebug;
extern bool registrationDebug;
extern bool progressBoxDebug;
extern bool meshingDebug;
extern bool componentsBrowserDebug;

// One row per debug flag, in the order they are printed at start-up.
struct DebugFlagEntry {
    const char* name;
    bool* flag;
};

extern const DebugFlagEntry debugFlagTable[];
extern const int debugFlagCount; // 25

// Sets every flag of debugFlagTable to false.
void clearDebugFlags();

// The run's log stream. Until setLogStream installs the log file it is std::cerr.
std::ostream& logStream();

// Installs the stream trace lines go to; null goes back to std::cerr.
// The caller keeps the stream alive for as long as it is installed.
void setLogStream(std::ostream* stream);

// Writes "where ==> message" and a line end to logStream(), flushed.
// Typical use: if (windowingDebug) writeTrace("BackingFrame::show", "shown");
void writeTrace(const char* where, const std::string& message);

