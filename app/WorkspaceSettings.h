#pragma once
// The window layout of one model or scan: the ".lwk" file kept beside it.
// Positions, sizes and zooms of its 3D window, 2D image windows and bubble
// windows, the 3D window's splitter proportions and the floor-plan settings.
//
// The file is text, one "key,value" line per value between the lines
// "startWorkspaceSettings" and "endWorkspaceSettings"; each 2D and bubble
// window adds five lines of its own. Numbers are written and read in the C
// locale whatever the user's locale.

#include <string>
#include <vector>

struct WorkspaceSettings {
    std::string fileName;
    int posX3D = 0;
    int posY3D = 0;
    int sizeX3D = 0;
    int sizeY3D = 0;
    int splitterTopProp = 300;
    int splitterBottomProp = 100;
    bool showingPlan = false;
    float floorXPos = 0;
    float floorYPos = 0;
    float floorZPos = 0;
    float floorZoom = 0;
    bool floorShowPhotos = false;
    bool floorShowScans = true;
    bool floorShowNames = false;
    // One entry per 2D window; index i is the same window in all five.
    std::vector<int> posX2D, posY2D, sizeX2D, sizeY2D;
    std::vector<float> zoom2D;
    // One entry per bubble window.
    std::vector<int> posXBubble, posYBubble, sizeXBubble, sizeYBubble;
    std::vector<float> zoomBubble;
};

// One 2D or bubble window's place: index into the five lists.
struct WorkspaceWindow {
    unsigned index = 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    float zoom = 0;
};

// Where a ".lwk" file goes when it cannot be written beside its model or
// scan: the user's private temporary folder (with a trailing "/"). Empty
// leaves no fallback. Start-up sets it to the run-log folder.
extern std::string workspaceFallbackFolder;

// The ".lwk" text of the settings (the lines in file order, LF ends).
std::string workspaceSettingsText(const WorkspaceSettings& settings);

// Reads fileName into settings (fileName is kept in it). A file that cannot
// be opened is looked for under its own name in workspaceFallbackFolder; when
// found there, settings.fileName becomes that path. The per-window lists are
// emptied first. True when the end line was reached; false when the file
// could not be opened or ended early (the values read so far stay).
bool readWorkspaceSettings(WorkspaceSettings& settings, const std::string& fileName);

// Writes settings.fileName through a temporary file renamed into place, so a
// failed write never leaves half a file; when that folder cannot be written,
// the file goes to workspaceFallbackFolder under its own name (fileName is
// not changed). False when neither could be written.
bool writeWorkspaceSettings(WorkspaceSettings& settings);
