// Workspace layout files (".lwk", beside every model and scan): the reader,
// then the text the writer makes of what was read, read back.

#include "FuzzSupport.h"

#include "app/WorkspaceSettings.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "layout.lwk");
    WorkspaceSettings settings;
    const bool complete = readWorkspaceSettings(settings, path);
    const std::string text = workspaceSettingsText(settings);
    fuzz::writeInput(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "again.lwk");
    WorkspaceSettings again;
    // What the writer makes of anything read is a whole file again.
    if (!readWorkspaceSettings(again, fuzz::folder() + "/again.lwk")) {
        std::fprintf(stderr, "the written layout did not read back whole (first read %s)\n",
            complete ? "whole" : "cut short");
        std::abort();
    }
    // Whole numbers and flags come back as they were read.
    if (again.posX3D != settings.posX3D || again.posY3D != settings.posY3D || again.sizeX3D != settings.sizeX3D
        || again.sizeY3D != settings.sizeY3D || again.splitterTopProp != settings.splitterTopProp
        || again.splitterBottomProp != settings.splitterBottomProp || again.showingPlan != settings.showingPlan
        || again.floorShowPhotos != settings.floorShowPhotos || again.floorShowScans != settings.floorShowScans
        || again.floorShowNames != settings.floorShowNames) {
        std::fprintf(stderr, "the written layout read back other values\n");
        std::abort();
    }
    fuzz::clearFolder();
    return 0;
}
