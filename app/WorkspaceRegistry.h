#pragma once
// The window layouts of the models and scans opened in this run, one ".lwk"
// record per file, keyed by the file's full name so that a scan and a model
// of the same base name in different folders keep layouts of their own.
// A caller selects its file (WorkspaceView::registerFrameName) and then uses
// the accessors, which act on the record selected last.

#include "app/WorkspaceSettings.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class WorkspaceAccess;

class WorkspaceRegistry {
public:
    // workspace gives the defaults that depend on the visible area; null
    // counts as an area of 0 x 0 at the origin.
    explicit WorkspaceRegistry(WorkspaceAccess* workspace = nullptr);
    ~WorkspaceRegistry();
    WorkspaceRegistry(const WorkspaceRegistry&) = delete;
    WorkspaceRegistry& operator=(const WorkspaceRegistry&) = delete;

    // Makes the record of the file name current: the one already made in
    // this run, else a new one with the defaults, read from the file's
    // ".lwk" (written with the defaults when it cannot be read whole).
    void select(const std::string& name);

    // The current record; null when none was selected.
    WorkspaceSettings* current() const { return currentEntry; }
    // Whether the current record was made in this run with the defaults
    // (its ".lwk" could not be read): the file's windows have no place of
    // their own yet.
    bool currentIsNew() const;

    // Each of these answers false and changes nothing without a current
    // record; the setters store the values and write the file, answering
    // whether it was written.
    bool get3DGeometry(int& x, int& y, int& w, int& h) const;
    bool get3DSplitters(int& top, int& bottom) const;
    bool getPlanFlags(bool& photos, bool& scans, bool& names) const;
    bool set3DGeometry(int x, int y, int w, int h);
    bool set3DSplitters(int top, int bottom);
    bool setPlanState(bool showingPlan, bool photos, bool scans, bool names);
    // The plan pane's view: the camera eye and the plan's view scale.
    bool setPlanView(float x, float y, float z, float zoom);
    // Overwrites window index when it exists, else appends the window as the
    // last one (whatever its index).
    bool set2DWindow(const WorkspaceWindow& window);
    bool setBubbleWindow(const WorkspaceWindow& window);

    // A record with the defaults of the options and the visible area.
    WorkspaceSettings defaultSettings() const;

private:
    WorkspaceAccess* workspace;
    std::map<std::string, std::unique_ptr<WorkspaceSettings>> entries;
    WorkspaceSettings* currentEntry = nullptr;
    std::set<const WorkspaceSettings*> newEntries;
};
