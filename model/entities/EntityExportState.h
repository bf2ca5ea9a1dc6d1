#pragma once
// The state of an entity export: set by the export commands of the entity
// menus for the time they run, read by the groups as an export traversal
// leaves them. GUI thread only.

#include <iosfwd>

struct EntityExportState {
    bool running = false;
    bool kinds[3] = { false, false, false };
    bool output = true;
    // The number of ancestors of the entity the export started from.
    int depth = 0;
    // Where the export writes; nothing is written without one.
    std::ostream* stream = nullptr;
};

EntityExportState& entityExportState();
