/*
 * Holds the debug switches of the program's areas and the stream its log lines go to. The flags
 * are plain globals; the table pairs them with their names, so clearDebugFlags can reset them in
 * one loop. writeTrace does not look at the flags, so the test is up to its caller. It asks
 * logStream for the stream on each call, so a change made by setLogStream takes effect from the
 * next line.
 */
#include "math/Trace.h"

#include <iostream>

bool unspecifiedDebug = false;
bool mainWindowDebug = false;
bool domainCommsDebug = false;
bool twoDrawDebug = false;
bool threeDrawDebug = false;
bool threeDrawOptionsDebug = false;
bool dxfPlanDebug = false;
bool dxfPlan2Debug = false;
bool dxfPlan3Debug = false;
bool windowingDebug = false;
bool listViewDebug = false;
bool listViewContextMenuDebug = false;
bool listViewContextMenu2Debug = false;
bool rotVkNodeDebug = false;
bool modelEntityDebug = false;
bool userProfilesDebug = false;
bool numberFirewallDebug = false;
bool colourPaletteDebug = false;
bool placementDebug = false;
bool standardsDebug = false;
bool modellingControlDebug = false;
bool registrationDebug = false;
bool progressBoxDebug = false;
bool meshingDebug = false;
bool componentsBrowserDebug = false;

// Rows hold addresses, so a change to a flag shows through the table at once. A new flag needs a
// row here as well as its definition, or clearDebugFlags would not reach it.
const DebugFlagEntry debugFlagTable[] = {
    { "unspecifiedDebug", &unspecifiedDebug },
    { "mainWindowDebug", &mainWindowDebug },
    { "domainCommsDebug", &domainCommsDebug },
    { "twoDrawDebug", &twoDrawDebug },
    { "threeDrawDebug", &threeDrawDebug },
    { "threeDrawOptionsDebug", &threeDrawOptionsDebug },
    { "dxfPlanDebug", &dxfPlanDebug },
    { "dxfPlan2Debug", &dxfPlan2Debug },
    { "dxfPlan3Debug", &dxfPlan3Debug },
    { "windowingDebug", &windowingDebug },
    { "listViewDebug", &listViewDebug },
    { "listViewContextMenuDebug", &listViewContextMenuDebug },
    { "listViewContextMenu2Debug", &listViewContextMenu2Debug },
    { "rotVkNodeDebug", &rotVkNodeDebug },
    { "modelEntityDebug", &modelEntityDebug },
    { "userProfilesDebug", &userProfilesDebug },
    { "numberFirewallDebug", &numberFirewallDebug },
    { "colourPaletteDebug", &colourPaletteDebug },
    { "placementDebug", &placementDebug },
    { "standardsDebug", &standardsDebug },
    { "modellingControlDebug", &modellingControlDebug },
    { "registrationDebug", &registrationDebug },
    { "progressBoxDebug", &progressBoxDebug },
    { "meshingDebug", &meshingDebug },
    { "componentsBrowserDebug", &componentsBrowserDebug },
};

const int debugFlagCount = static_cast<int>(sizeof(debugFlagTable) / sizeof(debugFlagTable[0]));

void clearDebugFlags()
{
    for (int i = 0; i < debugFlagCount; ++i)
        *debugFlagTable[i].flag = false;
}

// Not owned: nothing here closes or deletes it.
static std::ostream* installedLogStream = nullptr;

std::ostream& logStream() { return installedLogStream ? *installedLogStream : std::cerr; }

void setLogStream(std::ostream* stream) { installedLogStream = stream; }

void writeTrace(const char* where, const std::string& message)
{
    std::ostream& out = logStream();
    // Streaming a null char pointer is undefined, so a null where is written as an empty text.
    out << (where ? where : "") << " ==> " << message << std::endl;
}

