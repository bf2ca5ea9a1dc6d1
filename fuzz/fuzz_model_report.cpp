// Model-report files (".ovr", opened from other users): the whole road of
// opening one into an empty world of a scene tree without a view, parse and
// check first, then the viewpoints, scan nodes, poses, targets, survey
// points and model objects made from it, with a mesh surface beside the
// report in either of the places a report names them, and a plan beside it.

#include "FuzzSupport.h"

#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {

int quietSceneMessage(const char*, int) { return 1; }

void writeSurface(const std::string& path)
{
    QDir().mkpath(QString::fromStdString(path).section(QLatin1Char('/'), 0, -2));
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly))
        file.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
}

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
    writeSurface(fuzz::folder() + "/model.ovr-meshes/mesh1.smf");
    writeSurface(fuzz::folder() + "/model-mesh1.smf");
    {
        QFile plan(QString::fromStdString(fuzz::folder() + "/plan.dxf"));
        if (plan.open(QIODevice::WriteOnly))
            plan.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n");
    }
    {
        auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "World");
        world->readModelReport(path);
        // Nodes own no children: the world clears its tree first.
        world->clearNode();
    }
    fuzz::clearFolder();
    return 0;
}
