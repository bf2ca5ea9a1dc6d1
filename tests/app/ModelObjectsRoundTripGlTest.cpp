// The main road of a model's objects through the running program: the
// sample model given one object of every kind the program makes (in the
// world view, a station and a scan node, in groups and a pipe run, coloured,
// placed and hidden; a cloud; a mesh) and a station moved, saved under a new name in another
// folder, closed and opened again: every object and the pose come back.
#include "ProgramFixture.h"

#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/ModelObjectsText.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/CloudMask.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

// The model's text with each scan node named by its file alone: a report
// saved away from its scans names them by their full path, which a scan
// node then carries as its name.
std::string withScanFileNames(std::string text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind("node ", 0) == 0) {
            const std::size_t cut = line.find_last_of("\\/");
            if (cut != std::string::npos)
                line = "node " + line.substr(cut + 1);
        }
        out += line + "\n";
        at = end + 1;
    }
    return out;
}

threeDrawMulti_c* importModel(RunningProgram& program, const std::string& report)
{
    if (!QMetaObject::invokeMethod(mainWindow, "registrationTask"))
        return nullptr;
    program.chooseFile(report);
    mainWindow->action("fileImportXmlAction")->trigger();
    RunningProgram::settle(200);
    return orvFnc->models.count == 1 ? orvFnc->models.head->item->view : nullptr;
}

} // namespace

TEST(ModelObjectsInProgram, EveryKindOfObjectComesBackFromTheSavedModel)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(view, nullptr);
    view->showModellingControl(1);
    RunningProgram::settle(100);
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
    const std::string smf = program.home.file("tank.smf");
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

    // The station moved, as the placement window moves it.
    station->setRT(0.0, 0.0, 0.25, 1.5, -0.75, 0.125);
    station->rebuildMatrices();
    const Vector3d stationRotation = station->getRotation();
    const Vector3d stationTranslation = station->getTranslation();
    const std::string before = modeltext::describeModel(*world);

    // Saved under a new name in another folder; nothing is left out.
    const std::string saved = program.home.file("elsewhere/moved room.ovr");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(saved)).path()));
    program.clearBoxes();
    program.chooseFile(saved);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    RunningProgram::settle(200);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(saved)));
    for (const std::string& box : program.boxes())
        EXPECT_EQ(box.find("not saved"), std::string::npos) << box;
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(QString::fromStdString(saved)).dir().filePath("moved room-mesh1.smf")));

    // Closed, and opened again from the saved report.
    view->getFrame()->dismiss();
    RunningProgram::settle(200);
    ASSERT_EQ(orvFnc->models.count, 0);
    program.clearBoxes();
    threeDrawMulti_c* reopened = importModel(program, saved);
    ASSERT_NE(reopened, nullptr);
    for (const std::string& box : program.boxes())
        EXPECT_EQ(box.find("left out"), std::string::npos) << box;
    RotVkNode* read = reopened->getBaseNode();
    EXPECT_EQ(withScanFileNames(modeltext::describeModel(*read)), withScanFileNames(before));
    for (RotVkNode* station : read->getViewpoints(ViewpointSet::Scan))
        for (int i = 0; i < station->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(station->getChildNode(i)))
                EXPECT_TRUE(node->getScanFileFound()) << node->getNameString();
    RotVkNode* readStation = read->getViewpoints(ViewpointSet::Scan).at(0);
    EXPECT_NEAR(length(readStation->getRotation() - stationRotation), 0.0, 1e-7);
    EXPECT_NEAR(length(readStation->getTranslation() - stationTranslation), 0.0, 1e-7);
}
