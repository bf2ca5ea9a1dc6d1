#pragma once
// One object of every kind the program makes, added to a model's view as
// its commands add them: in the world view, a station and a scan node, in
// groups and a pipe run, coloured, placed and hidden; a cloud of a scan's
// pixels and a mesh.
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ConeObject.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/CloudMask.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

// Fails (fatally) when an object could not be made; smf is where the mesh's
// surface is written first.
inline void addEveryKindOfObject(threeDrawMulti_c* view, const std::string& smf)
{
    RotVkNode* world = view->getBaseNode();
    RotVkNode* station = world->getViewpoints(ViewpointSet::Scan).at(0);
    ASSERT_GT(station->getNumChildren(), 0);
    RotVkNode* scanNode = station->getChildNode(0);

    // Groups and placeholders as "Create New Group" and the fits make them.
    EntityFactory factory = entityFactory();
    ASSERT_NE(factory, nullptr);
    const std::string skidName = "Skid";
    ThreeDEntity* skid = nullptr;
    ASSERT_TRUE(factory(nullptr, ArCOMPOSITE_GROUP, world, 1, &skid, &skidName, 0));
    ThreeDEntity* plane = nullptr;
    ASSERT_TRUE(factory(skid, ArPLANE, world, 1, &plane, nullptr, 0));
    ThreeDEntity* sphere = nullptr;
    ASSERT_TRUE(factory(nullptr, ArSPHERE, world, 0, &sphere, nullptr, 0));
    ThreeDEntity* section = nullptr;
    ASSERT_TRUE(factory(nullptr, ArSQUARE_SECTION, world, 2, &section, nullptr, 0));

    // A pipe, coloured and placed as the colour and placement commands do.
    auto* pipe = new PipeObject(Vector3d(0.5, 1.25, 0), Vector3d(0.5, 1.25, 2.75), 0.0625, world);
    view->nameEntityInNode(pipe, world, "riser");
    pipe->setColourTree(Vector3d(0.25, 0.75, 0.125));
    double placement[16] = { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1.5, -2.0, 0.25, 1 };
    pipe->setLocalTransform(placement);

    // A pipe run with its pipes, a cone, a hidden point in the station, a
    // point in the scan node and a mesh.
    auto* run = new GenericGroupObjectL(world, nullptr);
    run->setObjectType(ArPIPE_FLOW_GROUP);
    view->nameEntityInNode(run, world, "run 1");
    for (int i = 0; i < 2; ++i) {
        auto* member = new PipeObject(Vector3d(i, 0, 1), Vector3d(i + 1, 0, 1), 0.05, world, run);
        run->getChildList().addTail(member);
        world->addObject(member);
    }
    view->nameEntityInNode(new ConeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 0.3), 0.1, 0.05), world, "reducer");
    auto* marker = new PointObject(Vector3d(2.5, -1, 0.5));
    view->nameEntityInNode(marker, station, "marker");
    marker->hide();
    view->nameEntityInNode(new PointObject(Vector3d(0.125, 0.25, 1.5)), scanNode, "tie");
    {
        QFile file(QString::fromStdString(smf));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.5\nf 1 2 3\nf 2 4 3\n");
    }
    auto* mesh = new MeshObject();
    ASSERT_TRUE(mesh->load(smf));
    view->nameEntityInNode(mesh, world, "tank");

    // A cloud of a scan's pixels, as the area selection leaves one.
    auto* mask = new CloudMask(3, 2, 10, 10, 24, 16);
    for (int i = 0; i < 6; ++i)
        mask->add(2 + i, 3 + i);
    List<CloudRecord> records;
    records.addTail(new CloudRecord(mask));
    auto* cloud = new CloudObject(records, world, nullptr, 77);
    cloud->setCloudName("cloudNo9");
    world->getObjectList().addTail(cloud);
    world->addObject(cloud);
}
