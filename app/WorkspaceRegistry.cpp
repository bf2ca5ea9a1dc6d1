/*
 * Keeps one layout record per file name and hands out the one selected last. Selecting a name
 * finds its record in a map or makes one: defaults from the options and the visible area first,
 * then the values of the ".lwk" file over them. The geometry, splitter, plan and window accessors
 * then work on that current record, so a select must come before them and again whenever the
 * caller turns to another file. Each setter changes the record in memory and at once rewrites its
 * whole file.
 */
#include "app/WorkspaceRegistry.h"

#include "math/Strings.h"
#include "platform/Paths.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/SettingsKeys.h"

#include <cstdlib>

namespace {

// An int option of the options object, or its default from the settings
// table when there is no options object (tests, tools).
int option(int GlobalVariables::*field, const char* key) { return gv ? gv->*field : std::atoi(settingsDefault(key)); }

// Puts one window into five parallel lists. With two windows stored, index 1 overwrites the
// second, while index 7 is appended and becomes entry 2: the caller's index is not kept.
void storeWindow(std::vector<int>& xs, std::vector<int>& ys, std::vector<int>& ws, std::vector<int>& hs,
    std::vector<float>& zooms, const WorkspaceWindow& window)
{
    // An index counts as existing only when all five lists have it, since one index stands for one
    // window in every list.
    if (window.index < xs.size() && window.index < ys.size() && window.index < ws.size() && window.index < hs.size()
        && window.index < zooms.size()) {
        xs[window.index] = window.x;
        ys[window.index] = window.y;
        ws[window.index] = window.w;
        hs[window.index] = window.h;
        zooms[window.index] = window.zoom;
        return;
    }
    xs.push_back(window.x);
    ys.push_back(window.y);
    ws.push_back(window.w);
    hs.push_back(window.h);
    zooms.push_back(window.zoom);
}

} // namespace

// Only stores the pointer, which it does not own. WorkspaceView passes itself while still being
// constructed, so nothing may be called on the workspace here; defaultSettings() asks it later.
WorkspaceRegistry::WorkspaceRegistry(WorkspaceAccess* workspace_)
    : workspace(workspace_)
{
}

WorkspaceRegistry::~WorkspaceRegistry() = default;

// The area is asked for at each call, so a record made after the user scrolled starts at the
// corner in sight then. The fileName stays empty here; readWorkspaceSettings() fills it in before
// anything is written.
WorkspaceSettings WorkspaceRegistry::defaultSettings() const
{
    const int contentsX = workspace ? workspace->contentsX() : 0;
    const int contentsY = workspace ? workspace->contentsY() : 0;
    const int visibleWidth = workspace ? workspace->visibleWidth() : 0;
    const int visibleHeight = workspace ? workspace->visibleHeight() : 0;
    const int windowX = option(&GlobalVariables::defaultWindowSizeX, "DefaultWindowSizeX");
    const int windowY = option(&GlobalVariables::defaultWindowSizeY, "DefaultWindowSizeY");

    WorkspaceSettings s;
    s.posX3D = contentsX;
    s.posY3D = contentsY;
    s.sizeX3D = windowX;
    s.sizeY3D = windowY;
    // The first 2D and bubble windows go beside the default 3D window, on
    // the side with more room.
    const bool toTheRight = visibleHeight - windowY < visibleWidth - windowX;
    // With 1000 x 700 visible and a default window of 600 x 500, 400 pixels are left at the right
    // and 200 below, so the windows go to (600, 0). With equal room they go below.
    const int besideX = toTheRight ? windowX : 0;
    const int besideY = toTheRight ? 0 : windowY;
    s.posX2D = { besideX };
    s.posY2D = { besideY };
    s.sizeX2D = { option(&GlobalVariables::default2DWindowSizeX, "Default2DWindowSizeX") };
    s.sizeY2D = { option(&GlobalVariables::default2DWindowSizeY, "Default2DWindowSizeY") };
    s.zoom2D = { static_cast<float>(option(&GlobalVariables::default2DWindowZoom, "Default2DWindowZoom")) };
    s.posXBubble = { besideX };
    s.posYBubble = { besideY };
    s.sizeXBubble = { option(&GlobalVariables::defaultBubbleSizeX, "DefaultBubbleSizeX") };
    s.sizeYBubble = { option(&GlobalVariables::defaultBubbleSizeY, "DefaultBubbleSizeY") };
    s.zoomBubble = { static_cast<float>(option(&GlobalVariables::defaultBubbleZoom, "DefaultBubbleZoom")) };
    return s;
}

void WorkspaceRegistry::select(const std::string& name)
{
    // The full name, with one kind of separator, is the key: two files of
    // the same base name in different folders are different windows.
    const std::string key = orv::platform::toForwardSlashes(name);
    // A name already met in this run gets its record back without its file being read again, so
    // the values in memory win over a file changed since.
    const auto found = entries.find(key);
    if (found != entries.end()) {
        currentEntry = found->second.get();
        return;
    }
    // The defaults must be in place before reading, because the reader sets only the keys it finds
    // and leaves the other single values as they are.
    auto settings = std::make_unique<WorkspaceSettings>(defaultSettings());
    std::string fileName = changeExtension(key, ".lwk");
    // A name without a folder (a model kept in a database) has no file to
    // lie beside: its layout goes to the private folder, never into the
    // folder the program happened to be started from.
    if (getDirectory(key).empty() && !workspaceFallbackFolder.empty())
        fileName = workspaceFallbackFolder + fileName;
    // False also comes back for a file that ended early. The values read up to there stay in the
    // record, are written back with the remaining defaults, and the record still counts as new.
    if (!readWorkspaceSettings(*settings, fileName)) {
        writeWorkspaceSettings(*settings);
        newEntries.insert(settings.get());
    }
    // The plain pointer is taken before the move empties settings. It stays valid in currentEntry
    // and newEntries because the map owns the record on the heap and no entry is ever removed.
    currentEntry = settings.get();
    entries[key] = std::move(settings);
}

// The answer stays true for the rest of the run: later setters store a place but do not take the
// record out of newEntries.
bool WorkspaceRegistry::currentIsNew() const { return currentEntry && newEntries.count(currentEntry) > 0; }

bool WorkspaceRegistry::get3DGeometry(int& x, int& y, int& w, int& h) const
{
    if (!currentEntry)
        return false;
    x = currentEntry->posX3D;
    y = currentEntry->posY3D;
    w = currentEntry->sizeX3D;
    h = currentEntry->sizeY3D;
    return true;
}

bool WorkspaceRegistry::get3DSplitters(int& top, int& bottom) const
{
    if (!currentEntry)
        return false;
    top = currentEntry->splitterTopProp;
    bottom = currentEntry->splitterBottomProp;
    return true;
}

// The stored showingPlan is not among these flags; it is reached through current().
bool WorkspaceRegistry::getPlanFlags(bool& photos, bool& scans, bool& names) const
{
    if (!currentEntry)
        return false;
    photos = currentEntry->floorShowPhotos;
    scans = currentEntry->floorShowScans;
    names = currentEntry->floorShowNames;
    return true;
}

// As in the other setters, the values are stored before the write. After a false for a failed
// write they are still in the record, and the next setter that succeeds writes them too.
bool WorkspaceRegistry::set3DGeometry(int x, int y, int w, int h)
{
    if (!currentEntry)
        return false;
    currentEntry->posX3D = x;
    currentEntry->posY3D = y;
    currentEntry->sizeX3D = w;
    currentEntry->sizeY3D = h;
    return writeWorkspaceSettings(*currentEntry);
}

bool WorkspaceRegistry::set3DSplitters(int top, int bottom)
{
    if (!currentEntry)
        return false;
    currentEntry->splitterTopProp = top;
    currentEntry->splitterBottomProp = bottom;
    return writeWorkspaceSettings(*currentEntry);
}

bool WorkspaceRegistry::setPlanState(bool showingPlan, bool photos, bool scans, bool names)
{
    if (!currentEntry)
        return false;
    currentEntry->showingPlan = showingPlan;
    currentEntry->floorShowPhotos = photos;
    currentEntry->floorShowScans = scans;
    currentEntry->floorShowNames = names;
    return writeWorkspaceSettings(*currentEntry);
}

bool WorkspaceRegistry::setPlanView(float x, float y, float z, float zoom)
{
    if (!currentEntry)
        return false;
    currentEntry->floorXPos = x;
    currentEntry->floorYPos = y;
    currentEntry->floorZPos = z;
    currentEntry->floorZoom = zoom;
    return writeWorkspaceSettings(*currentEntry);
}

bool WorkspaceRegistry::set2DWindow(const WorkspaceWindow& window)
{
    if (!currentEntry)
        return false;
    WorkspaceSettings& s = *currentEntry;
    // The lists must be passed in the order x, y, width, height, zoom. The first four share one
    // type, so a swap would compile and mix up the values.
    storeWindow(s.posX2D, s.posY2D, s.sizeX2D, s.sizeY2D, s.zoom2D, window);
    return writeWorkspaceSettings(s);
}

bool WorkspaceRegistry::setBubbleWindow(const WorkspaceWindow& window)
{
    if (!currentEntry)
        return false;
    WorkspaceSettings& s = *currentEntry;
    storeWindow(s.posXBubble, s.posYBubble, s.sizeXBubble, s.sizeYBubble, s.zoomBubble, window);
    return writeWorkspaceSettings(s);
}
