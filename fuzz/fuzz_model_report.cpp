// Model-report files (".ovr", opened from other users): the whole road of
// opening one into an empty world of a scene tree without a view, parse and
// check first, then the viewpoints, scan nodes, poses, targets and survey
// points made from it.

#include "FuzzSupport.h"

#include "model/scenetree/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"

#include <cstdio>
#include <memory>

namespace {

int quietSceneMessage(const char*, int) { return 1; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Scan nodes make their cursors: a GUI application.
    fuzz::setUp(true);
    rotVkMsg = quietSceneMessage;
    // The reader names the plans and pictures it finds on standard output.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "model.ovr");
    {
        auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "World");
        world->readModelReport(path);
        // Nodes own no children: the world clears its tree first.
        world->clearNode();
    }
    fuzz::clearFolder();
    return 0;
}
