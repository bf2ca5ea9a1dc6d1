// The entity commands in the running program, on the sample model: fits
// through the Model menu that leave no placeholder (a cone made in the
// group the user creates, a failed fit putting its cloud back), every
// right-click entry of a placeholder, a group and a cloud acting or saying
// why not, objects picked into a group, a mesh saved and loaded back
// through its menu, an objects file of pipes, a constrained fit
// by a picked object's axis, the section and patch commands, and the plane
// operations with their picks scripted.
#include "ProgramFixture.h"
#include "support/ShownFileDialog.h"
#include "support/TypeKeys.h"
#include "ViewWaits.h"

#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramHooks.h"
#include "app/ProgramGlobals.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "dialogs/PlacementPopUp.h"
#include "dialogs/PlacementPromptBox.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ConeObject.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/EntityTransforms.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/GenericListView.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/RotVkNode.h"
#include "options/ColourPalettePopUp.h"
#include "options/GenericStringPopUp.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"
#include "services/GlobalVariables.h"
#include "services/NestedLoop.h"
#include "services/PopFunction.h"
#include "fitting/Mesh.h"
#include "view3d/FitFromCloudCommands.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include "view3d/ClickScript.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {

class EntityCommandsInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        station = view->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0);
        // The objects get their rows in the Modelling Control's lists.
        view->showModellingControl(1);
        ASSERT_TRUE(orvtest::waitFor([this] { return modellingControlShown(view); }))
            << "the Modelling Control is shown";
    }

    bool statusShown(const std::string& text) const
    {
        return program.log().find("showStatusMessage ==> " + text) != std::string::npos;
    }
    bool boxShown(const std::string& text) const
    {
        for (const std::string& box : program.boxes())
            if (box.find(text) != std::string::npos)
                return true;
        return false;
    }

    // An empty mesh object made in the station as the factory makes one;
    // null (after a test failure) when none was made.
    MeshObject* newMeshObject()
    {
        EntityFactory factory = entityFactory();
        const std::string none;
        ThreeDEntity* made = nullptr;
        if (!factory || !factory(nullptr, ArDMESH, station, 1, &made, &none, 0)) {
            ADD_FAILURE() << "no mesh object was made";
            return nullptr;
        }
        auto* mesh = dynamic_cast<MeshObject*>(made);
        EXPECT_NE(mesh, nullptr) << "the factory's mesh is a mesh object";
        return mesh;
    }

    // A cloud of count pixels in the station, shown: the view's active
    // cloud.
    CloudObject* activeCloud(int count)
    {
        auto* mask = new CloudMask(0, 0, 10, 10, 10, 10);
        for (int i = 0; i < count; ++i)
            mask->add(i, i);
        List<CloudRecord> records;
        records.addTail(new CloudRecord(mask));
        auto* cloud = new CloudObject(records, station, nullptr, 77);
        station->getObjectList().addTail(cloud);
        cloud->setHostNode(station);
        cloud->setVisible(1);
        return cloud;
    }

    // An equipment group made as "Create New Group" makes one, current in
    // the view.
    ThreeDEntity* equipmentGroup(const std::string& name, RotVkNode* node = nullptr)
    {
        ThreeDEntity* group = nullptr;
        EntityFactory factory = entityFactory();
        EXPECT_NE(factory, nullptr);
        if (factory)
            factory(nullptr, ArCOMPOSITE_GROUP, node ? node : station, 1, &group, &name, 0);
        return group;
    }

    // The sample scan loaded and a lasso round the middle of the window, as
    // the area selection takes it: the view's active cloud, or null.
    CloudObject* lassoCloudOfTheSampleScan()
    {
        view->loadScan("pipe-room.qjc");
        EXPECT_TRUE(orvtest::waitFor([this] { return scanLoaded("pipe-room.qjc"); })) << "the scan is loaded";
        view->setGlobalEyePosn(0, 0, 0.5);
        view->lookAt(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
        EXPECT_TRUE(redrawAndWaitForFrame(view)) << "the view drew its new frame";
        const int* port = view->getViewport();
        const int cx = port[2] / 2, cy = port[3] / 2;
        for (const auto& [x, y] :
            { std::pair { cx - 30, cy - 30 }, { cx + 30, cy - 30 }, { cx + 30, cy + 30 }, { cx - 30, cy + 30 } })
            view->addLassoVertex(Vector3d(x, y, 0));
        view->selectCloudPoints(1);
        return view->getFirstActiveCloud();
    }

    // Whether the scan nodes of the model whose name holds the text have
    // their scans loaded (false when there is none).
    bool scanLoaded(const std::string& name) const
    {
        bool found = false;
        RotVkNode* world = view->getBaseNode();
        for (int c = 0; c < world->getNumChildren(); ++c) {
            RotVkNode* viewpoint = world->getChildNode(c);
            for (int i = 0; i < viewpoint->getNumChildren(); ++i)
                if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
                    node && node->getNameString().find(name) != std::string::npos) {
                    if (!node->getImageInterface())
                        return false;
                    found = true;
                }
        }
        return found;
    }

    // The action triggered as its menu entry does; the caller waits for
    // what it does.
    void trigger(const char* action)
    {
        QAction* a = mainWindow->action(action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    bool waitForBox(const std::string& text)
    {
        return orvtest::waitFor([&] { return boxShown(text); });
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    RotVkNode* station = nullptr;
};

// While it lives: Esc to every pick the view waits for and a close to
// every modal dialog but the message boxes (which the program fixture
// answers) and file dialogs with a file to choose.
class DismissEverything {
public:
    DismissEverything(threeDrawClass_c* view, bool keepFileDialogs)
    {
        QObject::connect(&timer, &QTimer::timeout, [view, keepFileDialogs] {
            if (view->isModalPickActive()) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(view->getWidget(), &press);
            }
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal);
                dialog && !modal->inherits("QMessageBox") && !(keepFileDialogs && modal->inherits("QFileDialog")))
                dialog->reject();
        });
        timer.start(20);
    }

private:
    QTimer timer;
};

} // namespace

// No fit leaves an object that holds only its cloud. A bend has no object
// here: the user is asked for a group first ("Activate" fits nothing), and
// with one the fit fails and the cloud goes back. Planes and spheres are
// fitted first and make no object either: clouds without points fit
// nothing, and say so.
TEST_F(EntityCommandsInProgram, FitsLeaveNoObjectHoldingOnlyTheirCloud)
{
    CloudObject* first = activeCloud(5);
    program.answer("First create a new equipment group", "Activate");
    trigger("modelFitObjectBendAction");
    EXPECT_TRUE(waitForBox("First create a new equipment group, or activate an existing one"));
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_TRUE(first->isVisible());

    ThreeDEntity* group = equipmentGroup("Tank");
    ASSERT_NE(group, nullptr);
    const int objects = station->getObjectList().count;
    const struct {
        const char* action;
        const char* said;
    } fits[] = { { "modelFitObjectPlaneAction", "Fitting was unsuccessful. No plane could be fitted to the 0 points" },
        { "modelFitObjectSphereAction", "Fitting was unsuccessful. No sphere could be fitted to the 0 points" },
        { "modelFitObjectBendAction", "Fitting was unsuccessful." } };
    for (const auto& fit : fits) {
        SCOPED_TRACE(fit.action);
        ASSERT_EQ(view->getFirstActiveCloud(), first);
        program.clearBoxes();
        trigger(fit.action);
        EXPECT_TRUE(waitForBox(fit.said)) << (program.boxes().empty() ? "" : program.boxes().front());
        EXPECT_EQ(first->getParent(), nullptr);
        EXPECT_EQ(first->getHostNode(), station);
        EXPECT_NE(first->getListItem(), nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(group->getChildList().count, 0);
        EXPECT_EQ(station->getObjectList().count, objects);
    }
}

// Without a current group the user answers "Create" and names the group:
// the cone fitted (to the points of a reducer put in for the lasso's) goes
// into that group, which lists it as its member.
TEST_F(EntityCommandsInProgram, FitConeToCloudPutsTheConeIntoTheGroupItMade)
{
    view->setStandard(2, nullptr);
    view->setStandard(3, nullptr);
    CloudObject* cloud = lassoCloudOfTheSampleScan();
    ASSERT_NE(cloud, nullptr);
    lastSelectedPoints.clear();
    const double tangent = std::tan(20.0 * M_PI / 180.0);
    for (int i = 0; i <= 30; ++i)
        for (int j = 0; j <= 40; ++j) {
            const double t = 0.5 + 0.5 * i / 30.0;
            const double a = (200.0 + 140.0 * j / 40.0) * M_PI / 180.0;
            lastSelectedPoints.push_back(
                Vector3d(3, 0, 1) + Vector3d(0, 0, -t) + Vector3d(std::cos(a), std::sin(a), 0) * (t * tangent));
        }
    program.answer("First create a new equipment group", QStringLiteral("Create"));
    bool named = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&named] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("renameBox"))) {
                named = true;
                box->setText(QStringLiteral("Plant A"));
                dialog->accept();
            }
    });
    user.start(20);
    trigger("modelFitObjectConeAction");
    EXPECT_TRUE(orvtest::waitFor([&] {
        return named && view->getStandard(2) && dynamic_cast<ConeObject*>(cloud->getParent());
    })) << "the group named and the cone fitted into it";
    user.stop();
    EXPECT_TRUE(named);
    EXPECT_TRUE(boxShown("First create a new equipment group, or activate an existing one"));
    ThreeDEntity* group = view->getStandard(2);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->getName(), "Plant A");
    auto* cone = dynamic_cast<ConeObject*>(cloud->getParent());
    ASSERT_NE(cone, nullptr) << (program.boxes().empty() ? "" : program.boxes().back());
    EXPECT_EQ(cone->getParent(), group);
    ASSERT_EQ(group->getChildList().count, 1);
    EXPECT_EQ(group->getChildList().head->item, cone);
    EXPECT_NE(cone->getListItem(), nullptr);
    EXPECT_NEAR(std::max(cone->getStartRadius(), cone->getEndRadius()), tangent, 0.002);
}

// A cloud is active once, and only while it is shown, whatever command
// shows it: Push, Pull, Clip and Retrieve show their cloud whether or not
// it was shown (Activate only one that was not), and Clip and Retrieve hide
// it again.
TEST_F(EntityCommandsInProgram, ACloudIsActiveOnceWhateverCommandShowsIt)
{
    const auto timesActive = [this](const CloudObject* cloud) {
        int times = 0;
        for (ListNode<CloudObject>* n = view->getSelectedClouds().head; n; n = n->next)
            times += n->item == cloud ? 1 : 0;
        return times;
    };
    const std::pair<EntityCommand, const char*> commands[] = { { EntityCommand::CloudActivate, "Activate" },
        { EntityCommand::Push, "Push" }, { EntityCommand::Pull, "Pull" }, { EntityCommand::CloudClip, "Clip" },
        { EntityCommand::CloudRetrieve, "Retrieve" } };
    for (const auto& [command, name] : commands)
        for (const bool shown : { true, false }) {
            SCOPED_TRACE(std::string(name) + (shown ? ", shown" : ", hidden"));
            CloudObject* cloud = activeCloud(6);
            if (!shown)
                cloud->setVisible(0);
            ASSERT_EQ(timesActive(cloud), shown ? 1 : 0);
            runEntityCommand(command, *cloud);
            runEntityCommand(command, *cloud);
            EXPECT_EQ(timesActive(cloud), cloud->isVisible() ? 1 : 0);
            view->hideSelectedClouds();
            EXPECT_EQ(view->getSelectedClouds().count, 0);
        }
}

TEST_F(EntityCommandsInProgram, AFailedFitPutsTheCloudBack)
{
    ASSERT_NE(equipmentGroup("Pump"), nullptr);
    CloudObject* empty = activeCloud(0);
    const int objects = station->getObjectList().count;
    trigger("modelFitObjectSphereAction");
    EXPECT_TRUE(waitForBox("Fitting was unsuccessful."));
    EXPECT_EQ(empty->getParent(), nullptr);
    EXPECT_EQ(empty->getHostNode(), station);
    EXPECT_EQ(station->getObjectList().count, objects);
    EXPECT_NE(empty->getListItem(), nullptr);
    EXPECT_TRUE(empty->isVisible());
}

TEST_F(EntityCommandsInProgram, EveryRightClickEntryActsOrSaysWhyNot)
{
    ThreeDEntity* group = equipmentGroup("Skid");
    ASSERT_NE(group, nullptr);
    CloudObject* cloud = activeCloud(6);
    // A placeholder holding a cloud, as a model read back may hold one.
    List<CloudObject> clouds;
    clouds.addTail(cloud);
    auto* plane = dynamic_cast<UnFit*>(view->getFitCommands().createFitFromClouds(clouds, ArPLANE, group));
    clouds.clear();
    ASSERT_NE(plane, nullptr);
    CloudObject* loose = activeCloud(3);

    DismissEverything dismiss(view, false);
    for (ThreeDEntity* entity : std::vector<ThreeDEntity*> { plane, group, loose }) {
        const int table = entity->getPopUpMenuCode();
        ASSERT_GE(table, 0);
        const std::list<PopFunction>* entries = ThreeDEntity::getMenuTable(table);
        ASSERT_NE(entries, nullptr);
        int position = 0;
        for (const PopFunction& entry : *entries) {
            const int at = position++;
            // Deleting is looked at on its own below; submenus open their
            // own entries.
            if (entry.separator || entry.submenu || entry.label.find("Dele&te") != std::string::npos)
                continue;
            int out = 0;
            linkCallModCtrl(station, entity, table, at, &out, 0);
            EXPECT_TRUE(orvtest::waitFor([this] {
                return !QApplication::activeModalWidget() && !view->isModalPickActive();
            })) << entry.label << " left a window or a pick open";
        }
    }
    // No entry fell through to a command that is not there.
    EXPECT_EQ(program.log().find("EntityCommand::"), std::string::npos);
    EXPECT_EQ(program.log().find("setEntityFactory"), std::string::npos);
    // The entries that change nothing said so.
    EXPECT_TRUE(statusShown("PDMS export: no file was written"));

    // The active group cannot go; another object can.
    runEntityCommand(EntityCommand::GroupActivate, *group, 1);
    ASSERT_EQ(view->getFirstStandard(), group);
    EXPECT_EQ(runEntityCommand(EntityCommand::Delete, *group), 0);
    EXPECT_TRUE(boxShown("Cannot delete the active group"));
    const int before = group->getChildList().count;
    EXPECT_EQ(runEntityCommand(EntityCommand::Delete, *plane), 1);
    EXPECT_EQ(group->getChildList().count, before - 1);
}

TEST_F(EntityCommandsInProgram, AddFrom3DMovesPickedPipesIntoTheGroup)
{
    // Groups and the objects moved into them live in the model's world
    // view, as "Create New Group" on the world view makes them.
    RotVkNode* world = view->getBaseNode();
    ThreeDEntity* group = equipmentGroup("Rack", world);
    ASSERT_NE(group, nullptr);
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.2, world);
    view->nameEntityInNode(pipe, world, "pipeA");
    pipe->setHostNode(world);
    view->setGlobalEyePosn(0, -4, 0.5);
    view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view drew its new frame";
    const Vector3d at = view->worldToWindow(Vector3d(0, 3, 0.5));
    Script script(view, { leftAt(int(std::lround(at.x)), int(std::lround(at.y))), escape() });
    runEntityCommand(EntityCommand::AddObjectsFrom3D, *group);
    EXPECT_TRUE(script.finished());
    ThreeDEntity* moved = group->getChildList().head ? group->getChildList().head->item : nullptr;
    ASSERT_NE(moved, nullptr) << program.log();
    EXPECT_EQ(moved->getObjectType(), ArPIPE);
    EXPECT_STREQ(moved->getName(), "pipeA");
    EXPECT_EQ(moved->getParent(), group);
}

TEST_F(EntityCommandsInProgram, AMeshSavedFromItsMenuLoadsBackTheSame)
{
    const std::string tetra = program.home.file("tetra.smf");
    {
        QFile file(QString::fromStdString(tetra));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\n");
    }
    EntityFactory factory = entityFactory();
    ASSERT_NE(factory, nullptr);
    const std::string none;
    ThreeDEntity* first = nullptr;
    ThreeDEntity* second = nullptr;
    ASSERT_TRUE(factory(nullptr, ArDMESH, station, 1, &first, &none, 0));
    ASSERT_TRUE(factory(nullptr, ArDMESH, station, 1, &second, &none, 0));
    auto* original = dynamic_cast<MeshObject*>(first);
    auto* copy = dynamic_cast<MeshObject*>(second);
    ASSERT_TRUE(original && copy);
    EXPECT_STREQ(original->getName(), "empty mesh");

    view->setModified(false);
    program.chooseFile(tetra);
    EXPECT_EQ(runEntityCommand(EntityCommand::LoadMeshFile, *original), 1);
    ASSERT_TRUE(original->hasMesh());
    EXPECT_TRUE(view->isModified()) << "a mesh loaded is a change of the model";
    EXPECT_STREQ(original->getName(), "tetra");
    EXPECT_TRUE(statusShown("Loaded mesh from file: " + tetra));
    EXPECT_EQ(program.lastDialogFilters, QStringList { "Mesh Files (*.smf *.wrl)" });

    // Saved under the first filter: the name takes its ".wrl".
    const std::string saved = program.home.file("saved");
    program.chooseFile(saved);
    EXPECT_EQ(runEntityCommand(EntityCommand::SaveMeshFile, *original), 1);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(saved + ".wrl")));
    program.chooseFile(saved + ".wrl");
    EXPECT_EQ(runEntityCommand(EntityCommand::LoadMeshFile, *copy), 1);
    ASSERT_TRUE(copy->hasMesh());
    EXPECT_EQ(copy->getMesh()->faceCount, original->getMesh()->faceCount);
    Vector3d upperA, lowerA, upperB, lowerB;
    original->getBoundingBox(upperA, lowerA, 0);
    copy->getBoundingBox(upperB, lowerB, 0);
    EXPECT_NEAR(length(upperA - upperB), 0, 1e-4);
    EXPECT_NEAR(length(lowerA - lowerB), 0, 1e-4);

    // A file that does not load says so and keeps the mesh.
    const std::string broken = program.home.file("broken.smf");
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v 1 2\nf 1\n");
    }
    view->setModified(false);
    program.chooseFile(broken);
    EXPECT_EQ(runEntityCommand(EntityCommand::LoadMeshFile, *copy), 0);
    EXPECT_FALSE(view->isModified());
    EXPECT_TRUE(statusShown("Problem reading mesh file: "));
    EXPECT_TRUE(copy->hasMesh());
}

// Decimated twice from its menu (the second carrying on from the first),
// saved as SMF and read back: the file holds the decimated mesh's faces,
// and every decimation is a change of the model.
TEST_F(EntityCommandsInProgram, AMeshDecimatedTwiceFromItsMenuSavesAndLoadsBackDecimated)
{
    const std::string grid = program.home.file("grid.smf");
    {
        // A 12 x 12 grid of squares, each two faces, bent into a bowl.
        std::string text;
        for (int y = 0; y <= 12; ++y)
            for (int x = 0; x <= 12; ++x)
                text += "v " + std::to_string(x) + " " + std::to_string(y) + " "
                    + std::to_string(0.05 * ((x - 6) * (x - 6) + (y - 6) * (y - 6))) + "\n";
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const int a = 1 + y * 13 + x, b = a + 1, c = a + 13, d = c + 1;
                text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
                text += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
            }
        QFile file(QString::fromStdString(grid));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
    }
    MeshObject* mesh = newMeshObject();
    MeshObject* back = newMeshObject();
    ASSERT_TRUE(mesh && back);
    program.chooseFile(grid);
    ASSERT_EQ(runEntityCommand(EntityCommand::LoadMeshFile, *mesh), 1);
    const auto facesInUse = [](const Mesh& m) {
        int n = 0;
        for (int f = 1; f < m.faceCount; ++f)
            n += m.faces[std::size_t(f)].inUse ? 1 : 0;
        return n;
    };
    int faces = facesInUse(*mesh->getMesh());
    ASSERT_EQ(faces, 288);
    for (int round = 0; round < 2; ++round) {
        view->setModified(false);
        EXPECT_EQ(runEntityCommand(EntityCommand::Decimate, *mesh), 1) << round;
        EXPECT_TRUE(view->isModified()) << "a decimation is a change of the model";
        const int now = facesInUse(*mesh->getMesh());
        EXPECT_LT(now, faces) << round;
        faces = now;
    }

    // Saved under the SMF filter (the dialog offers VRML first).
    const std::string saved = program.home.file("decimated.smf");
    answerNextFileDialog(QString::fromStdString(saved), QStringLiteral("Simple Model Format (*.smf)"));
    ASSERT_EQ(runEntityCommand(EntityCommand::SaveMeshFile, *mesh), 1);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(saved)));
    program.chooseFile(saved);
    ASSERT_EQ(runEntityCommand(EntityCommand::LoadMeshFile, *back), 1);
    const Mesh& read = *back->getMesh();
    EXPECT_EQ(facesInUse(read), faces);
    Vector3d upperA, lowerA, upperB, lowerB;
    mesh->getBoundingBox(upperA, lowerA, 0);
    back->getBoundingBox(upperB, lowerB, 0);
    // Collapses move vertices to midpoints, inside what was read.
    const double high[2][3] = {{upperA.x, upperA.y, upperA.z}, {upperB.x, upperB.y, upperB.z}};
    const double low[2][3] = {{lowerA.x, lowerA.y, lowerA.z}, {lowerB.x, lowerB.y, lowerB.z}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(high[1][k], high[0][k] + 1e-3) << k;
        EXPECT_GE(low[1][k], low[0][k] - 1e-3) << k;
        EXPECT_GT(high[1][k], low[1][k]) << k;
    }
}

TEST_F(EntityCommandsInProgram, AnObjectsFileImportsItsPipesAndReportsShortLines)
{
    const std::string path = program.home.file("objects.txt");
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Offset 10, 0, 0\n"
                   "# a comment line\n"
                   "Pipe (0 0 0) (1 0 0) 0.1\n"
                   "pipe 0 0 0 5 5 5 1\n"
                   "Pipe 1 2 3\n"
                   "Offset;0;0\n"
                   "\r\n"
                   "Pipe \"0\" \"0\" \"1\" \"0\" \"0\" \"2\" 0.3\r\n");
    }
    program.chooseFile(path);
    ASSERT_EQ(orvFnc->documents.count, 0);
    ASSERT_EQ(runFileAction(*orvFnc, FileAction::ReadObjects, path), 0);
    ASSERT_EQ(orvFnc->documents.count, 1);
    threeDrawSingle_c* single = orvFnc->documents.head->item->view;
    ASSERT_NE(single, nullptr);
    const std::vector<PipeObject*> pipes = shownPipesOf(single->getOwnScanNode());
    ASSERT_EQ(pipes.size(), 2u);
    EXPECT_STREQ(pipes[0]->getName(), "Pipe2");
    EXPECT_NEAR(length(pipes[0]->getStartPoint() - Vector3d(10, 0, 0)), 0, 1e-9);
    EXPECT_NEAR(length(pipes[0]->getEndPoint() - Vector3d(11, 0, 0)), 0, 1e-9);
    EXPECT_NEAR(pipes[0]->getRadius(), 0.05, 1e-9);
    // The short Offset line changed nothing: the last pipe keeps the first
    // offset.
    EXPECT_STREQ(pipes[1]->getName(), "Pipe7");
    EXPECT_NEAR(length(pipes[1]->getStartPoint() - Vector3d(10, 0, 1)), 0, 1e-9);
    EXPECT_TRUE(boxShown("lines 5, 6"));

    program.clearBoxes();
    EXPECT_EQ(runFileAction(*orvFnc, FileAction::ReadObjects, program.home.file("missing.txt")), 1);
    EXPECT_TRUE(boxShown("Cannot open the objects file"));
    EXPECT_EQ(orvFnc->documents.count, 1);
}

TEST_F(EntityCommandsInProgram, PlaneOperationsWithoutPickablePlanesSaySoOnce)
{
    ThreeDEntity* group = equipmentGroup("Walls");
    ASSERT_NE(group, nullptr);
    activeCloud(5);
    trigger("modelFitObjectPlaneAction");
    EXPECT_TRUE(waitForBox("Fitting was unsuccessful."));
    program.clearBoxes();
    trigger("modelPlaneIntersect2PlanesAction");
    EXPECT_TRUE(orvtest::waitFor([this] { return statusShown("Plane intersection cancelled."); }))
        << "the intersection ends";
    int said = 0;
    for (const std::string& box : program.boxes())
        if (box.find("No plane of this model can be picked") != std::string::npos)
            ++said;
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(statusShown("Plane intersection cancelled."));
}

TEST_F(EntityCommandsInProgram, PlaneOperationsFollowTheScriptedPicks)
{
    // Two drawn objects of the plane type side by side stand for planes
    // that can be picked.
    auto* left = new PipeObject(Vector3d(-1.5, 3, 0.5), Vector3d(-0.5, 3, 0.5), 0.3, station);
    auto* right = new PipeObject(Vector3d(0.5, 3, 0.5), Vector3d(1.5, 3, 0.5), 0.3, station);
    for (PipeObject* p : { left, right }) {
        p->setObjectType(ArPLANE);
        view->nameEntityInNode(p, station, "");
        p->setHostNode(station);
    }
    view->setGlobalEyePosn(0, -4, 0.5);
    view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view drew its new frame";
    auto windowAt = [this](const Vector3d& p) {
        const Vector3d w = view->worldToWindow(p);
        return std::make_pair(int(std::lround(w.x)), int(std::lround(w.y)));
    };
    const auto [lx, ly] = windowAt(Vector3d(-1, 3, 0.5));
    const auto [rx, ry] = windowAt(Vector3d(1, 3, 0.5));

    {
        // The same plane twice is refused, then the other one is taken.
        Script script(view, { leftAt(lx, ly), leftAt(lx, ly), leftAt(rx, ry) });
        EXPECT_EQ(view->intersectTwoPlanes(), 1);
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(boxShown("Cannot intersect a plane with itself!"));
        EXPECT_TRUE(statusShown("Planes picked: placeholder planes keep no vertices, so nothing was changed."));
    }
    {
        // The picked plane becomes the ground plane; a redefinition of it is
        // refused, while the other plane may be outlined.
        Script script(view, { leftAt(lx, ly) });
        EXPECT_EQ(view->defineGroundPlane(), 1);
        EXPECT_EQ(view->getGroundPlane(), left);
    }
    {
        Script script(view, { leftAt(lx, ly) });
        EXPECT_EQ(view->redefinePlaneVertices(), 0);
        EXPECT_TRUE(boxShown("The plane selected is too close\nor equal to the ground floor!"));
    }
    {
        // Esc with a ground plane takes the mark off; the plane stays.
        Script script(view, { escape() });
        EXPECT_EQ(view->defineGroundPlane(), 1);
        EXPECT_EQ(view->getGroundPlane(), nullptr);
        EXPECT_TRUE(statusShown("Ground plane removed."));
        EXPECT_TRUE(station->getObjectList().getNodeOf(left) != nullptr);
    }
    {
        Script script(view, { escape() });
        EXPECT_EQ(view->defineGroundPlane(), 0);
        EXPECT_TRUE(statusShown("Ground plane definition cancelled."));
    }
}

TEST_F(EntityCommandsInProgram, AConstrainedFitTakesThePickedObjectsAxis)
{
    ThreeDEntity* frame = equipmentGroup("Frame");
    ASSERT_NE(frame, nullptr);
    CloudObject* cloud = activeCloud(5);
    // A placeholder holding a cloud, as a model read back may hold one.
    List<CloudObject> clouds;
    clouds.addTail(cloud);
    auto* plane = dynamic_cast<UnFit*>(view->getFitCommands().createFitFromClouds(clouds, ArPLANE, frame));
    clouds.clear();
    ASSERT_NE(plane, nullptr);
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.3, station);
    view->nameEntityInNode(pipe, station, "axis");
    pipe->setHostNode(station);
    view->setGlobalEyePosn(0, -4, 0.5);
    view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view drew its new frame";
    const Vector3d at = view->worldToWindow(Vector3d(0, 3, 0.5));
    FitFromCloudCommands& commands = view->getFitCommands();
    {
        Script script(view, { leftAt(int(std::lround(at.x)), int(std::lround(at.y))) });
        // The orientation is taken; a placeholder holds no fit, so the
        // answer is that of validateFit, 0.
        EXPECT_EQ(commands.fitWithReferenceOrientation(plane), 0);
        EXPECT_TRUE(statusShown("Calculating model of orientation [1.000000,0.000000,0.000000]..."));
    }
    {
        Script script(view, { escape() });
        EXPECT_EQ(commands.fitWithReferenceOrientation(plane), -1);
        EXPECT_TRUE(statusShown("No object selected! Fitting cancelled."));
    }
    EXPECT_EQ(commands.checkObjectTypeForFit(plane), 0);
    EXPECT_TRUE(statusShown("No suitable Object Type Selected! Fitting cancelled."));
}

TEST_F(EntityCommandsInProgram, SectionAndPatchCommandsSayWhatTheyDid)
{
    EXPECT_EQ(view->fitSection(nullptr, ArSQUARE_SECTION), 0);
    EXPECT_TRUE(boxShown("No construction planes selected!\nSection fitting cancelled."));
    EXPECT_TRUE(statusShown("No construction planes selected! Section fitting cancelled."));
    EXPECT_EQ(view->fitDishedEndOrFlange(ArDISHED_END), 1);
    EXPECT_TRUE(statusShown("Dished end patch: no dished end was made; the model is unchanged."));
    Script script(view, { escape() });
    EXPECT_EQ(view->fitDishedEndOrFlange(ArFLANGE), 0);
    EXPECT_TRUE(statusShown("No pipe selected! Flange construction cancelled."));
}

// A lasso on the east wall of the sample scan fits to a plane: there is no
// plane object, so the user is told and given the figures, and the cloud
// stays shown where it was. The cloud is freed once as the program closes
// the model with the scan still loaded.
TEST_F(EntityCommandsInProgram, ALassoCloudOfTheSampleScanFitsToAPlaneThatIsGivenNotMade)
{
    CloudObject* cloud = lassoCloudOfTheSampleScan();
    ASSERT_NE(cloud, nullptr);
    ASSERT_GT(cloud->sumPointCounts(), 0);
    RotVkNode* host = cloud->getHostNode();
    ThreeDEntity* parent = cloud->getParent();

    ASSERT_NE(equipmentGroup("Wall", view->getBaseNode()), nullptr);
    trigger("modelFitObjectPlaneAction");
    EXPECT_TRUE(waitForBox("No plane was made: this system has no plane object.")) << program.log();
    ASSERT_EQ(program.boxes().size(), 1u);
    const std::string& box = program.boxes().front();
    const size_t offset = box.find("offset ");
    ASSERT_NE(offset, std::string::npos) << box;
    EXPECT_NEAR(std::fabs(std::atof(box.c_str() + offset + 7)), 7.0, 0.002) << box;
    EXPECT_EQ(cloud->getParent(), parent);
    EXPECT_EQ(cloud->getHostNode(), host);
    EXPECT_TRUE(cloud->isVisible());
    EXPECT_FALSE(boxShown("Fitting was unsuccessful."));
}

TEST_F(EntityCommandsInProgram, AnObjectOfTheModelsHistoryIsDeletedByItsName)
{
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1, station);
    view->nameEntityInNode(pipe, station, "Line 4");
    RotVkNode* world = view->getBaseNode();
    const int before = station->getObjectList().count;
    world->deleteUndoObjectByName("no such object");
    EXPECT_EQ(station->getObjectList().count, before);
    world->deleteUndoObjectByName("Line 4");
    EXPECT_EQ(station->getObjectList().count, before - 1);
    EXPECT_EQ(station->findObjectByName("Line 4"), nullptr);
}

namespace {

// Answers the length prompts that open while it lives: each gets the next
// text typed into it and OK pressed (an empty text: OK on what it shows).
class LengthPromptAnswers {
public:
    explicit LengthPromptAnswers(std::vector<QString> texts)
        : texts(std::move(texts))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* prompt = qobject_cast<GenericStringPopUp*>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            if (next >= this->texts.size()) {
                prompt->reject();
                return;
            }
            // Typed over the field as a user types it; a null text leaves
            // the field as the prompt filled it.
            const QString text = this->texts[next++];
            if (!text.isNull()) {
                prompt->inputTextField->selectAll();
                QTest::keyClick(prompt->inputTextField, Qt::Key_Backspace);
                orvtest::typeKeys(prompt->inputTextField, text);
            }
            prompt->accept();
        });
        timer.start(20);
    }

private:
    std::vector<QString> texts;
    std::size_t next = 0;
    QTimer timer;
};

} // namespace

// A pipe's Colour dialog opens on the colour it is drawn in, and the view
// draws the colour chosen.
TEST_F(EntityCommandsInProgram, AColouredPipeIsDrawnInItsColour)
{
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.3, station);
    view->nameEntityInNode(pipe, station, "Coloured");
    view->setGlobalEyePosn(0, 0, 0.5);
    view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view drew its new frame";

    // "&Colour ..." of its menu: the dialog opens on the pipe's green; the
    // user picks yellow.
    int openedOn = -1;
    float opened[3] = { -1, -1, -1 };
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&openedOn, &opened] {
        auto* dialog = qobject_cast<ColourPalettePopUp*>(QApplication::activeModalWidget());
        if (!dialog || openedOn >= 0)
            return;
        openedOn = dialog->getSelectedIndex();
        if (const float* c = dialog->entryColour(openedOn))
            std::copy(c, c + 3, opened);
        dialog->setColour(10); // (255, 255, 0)
        dialog->okButton->click();
    });
    user.start(20);
    chooseFromMenu(station, pipe, "&Colour ...");
    EXPECT_TRUE(orvtest::waitFor([&] { return openedOn >= 0 && view->isModified(); }))
        << "the colour dialog answered and the model changed";
    user.stop();
    ASSERT_GE(openedOn, 0) << "no colour dialog";
    EXPECT_FLOAT_EQ(opened[0], 0.0f);
    EXPECT_FLOAT_EQ(opened[1], 1.0f);
    EXPECT_FLOAT_EQ(opened[2], 0.0f);

    // The view draws it yellow: red and green alike, no blue.
    const Vector3d at3D = view->worldToWindow(Vector3d(0, 3, 0.5));
    const QImage picture = view->getWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QColor shown = picture.pixelColor(int(std::lround(at3D.x)), int(std::lround(at3D.y)));
    EXPECT_GT(shown.red(), 90);
    EXPECT_NEAR(shown.red(), shown.green(), 8);
    EXPECT_LT(shown.blue(), 20);
    EXPECT_TRUE(view->isModified());
}

// Change Diameter makes no pipe the model cannot hold: the prompt states
// that a diameter must be above 0 and refuses 0, a negative diameter and a
// word in those words, without a message box and without a developer's line
// in the log; the pipe keeps its diameter. A pipe that came with no diameter
// can be given one.
TEST_F(EntityCommandsInProgram, ChangeDiameterRefusesWhatMakesNoPipe)
{
    RotVkNode* world = view->getBaseNode();
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 2), 0.1, world);
    view->nameEntityInNode(pipe, world, "P1");
    const std::string range = "Diameter must be above 0.0000 m and up to 100000.0000 m: ";
    const struct {
        const char* what;
        std::vector<QString> typed;
        std::vector<std::string> said;
    } refused[] = {
        { "0", { QStringLiteral("0") }, { range + "0.0000 m was not taken; the field shows 0.2000 m." } },
        { "-5", { QStringLiteral("-5") }, { range + "-5.0000 m was not taken; the field shows 0.2000 m." } },
        // (A word never reaches the field: its letters are refused as typed.)
        { "an unfinished number, then 0", { QStringLiteral("2e"), QStringLiteral("0") },
            { "\"2e\" is not a length: the field shows 0.2000 m again.",
                range + "0.0000 m was not taken; the field shows 0.2000 m." } },
    };
    for (const auto& c : refused) {
        program.clearBoxes();
        const std::size_t logBefore = program.log().size();
        LengthPromptAnswers answers(c.typed);
        EXPECT_EQ(runEntityCommand(EntityCommand::ChangePipeDiameter, *pipe), 0) << c.what;
        EXPECT_DOUBLE_EQ(pipe->getRadius(), 0.1) << c.what;
        for (const std::string& said : c.said)
            EXPECT_TRUE(statusShown(said)) << c.what << ": " << said;
        EXPECT_TRUE(statusShown("Diameter change cancelled.")) << c.what;
        EXPECT_TRUE(program.boxes().empty()) << c.what;
        const std::string logged = program.log().substr(logBefore);
        EXPECT_EQ(logged.find("INVALID"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("GenericStringPopUp"), std::string::npos) << logged;
    }
    EXPECT_FALSE(statusShown("Diameter successfully changed."));

    // A pipe without a diameter (from a file of an older version) gets one.
    auto* flat = new PipeObject(Vector3d(1, 0, 0), Vector3d(1, 0, 2), 0.0, world);
    view->nameEntityInNode(flat, world, "P2");
    {
        LengthPromptAnswers answers({ QStringLiteral("0.3") });
        EXPECT_EQ(runEntityCommand(EntityCommand::ChangePipeDiameter, *flat), 1);
    }
    EXPECT_DOUBLE_EQ(flat->getRadius(), 0.15);
    EXPECT_TRUE(statusShown("Diameter successfully changed."));
}

// OK on the diameter as the prompt shows it changes nothing and says so,
// never that the change failed; OK on an emptied field says that no length
// was given; a minus sign of another code and a comma that may group
// thousands are read as the guard reads them.
TEST_F(EntityCommandsInProgram, ChangeDiameterSaysWhatHappenedToWhatWasTyped)
{
    RotVkNode* world = view->getBaseNode();
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 2), 0.100004, world);
    view->nameEntityInNode(pipe, world, "P1");
    const struct {
        const char* what;
        std::vector<QString> typed; // a null text: OK on the field as shown
        int result;
        double radius;
        std::vector<std::string> said;
    } cases[] = {
        { "OK on the diameter shown", { QString() }, 0, 0.100004,
            { "Diameter unchanged: the pipe(s) have 0.2000 m already." } },
        { "an emptied field", { QStringLiteral("") }, 0, 0.100004,
            { "Diameter was not taken: no length was given; the field shows 0.2000 m again.",
                "Diameter change cancelled." } },
        { "a minus sign of another code", { QString::fromUtf8("\u22120.3") }, 0, 0.100004,
            { "Diameter must be above 0.0000 m and up to 100000.0000 m: -0.3000 m was not taken" } },
        { "a comma before three digits", { QStringLiteral("1,000") }, 0, 0.100004,
            { "\"1,000\" could be 1.000 or 1000; type the one meant: the field shows 0.2000 m again." } },
        { "a decimal comma", { QStringLiteral("0,3") }, 1, 0.15, { "Diameter successfully changed." } },
        // A unit after the number is read in it: 5 mm is no 5 m pipe.
        { "millimetres", { QStringLiteral("50 mm") }, 1, 0.025, { "Diameter successfully changed." } },
        { "inches", { QStringLiteral("4in") }, 1, 0.0508, { "Diameter successfully changed." } },
        // What is not wholly a number is refused saying why, nothing changed.
        { "a unit no length takes", { QStringLiteral("5 qq") }, 0, 0.0508,
            { "\"5 qq\" names the unit \"qq\", which a length does not take here", "Diameter change cancelled." } },
        { "a sign after the number", { QStringLiteral("5-") }, 0, 0.0508,
            { "\"5-\" was typed, and \"-\" cannot be part of the number", "Diameter change cancelled." } },
        { "hundreds of digits", { QString(300, QLatin1Char('1')) }, 0, 0.0508,
            { "(300 characters) has more than the 31 characters a number here may have",
                "Diameter change cancelled." } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t logBefore = program.log().size();
        LengthPromptAnswers answers(c.typed);
        EXPECT_EQ(runEntityCommand(EntityCommand::ChangePipeDiameter, *pipe), c.result);
        EXPECT_DOUBLE_EQ(pipe->getRadius(), c.radius);
        const std::string logged = program.log().substr(logBefore);
        for (const std::string& said : c.said)
            EXPECT_NE(logged.find(said), std::string::npos) << said << "\nnot in:\n" << logged;
        EXPECT_EQ(logged.find("Failed"), std::string::npos) << logged;
    }
}

namespace {

// The Object Info page's rows as the user reads them: attribute and value.
std::vector<std::pair<std::string, std::string>> objectInfoRows()
{
    std::vector<std::pair<std::string, std::string>> rows;
    ComponentsBrowser* browser = ComponentsBrowser::instance();
    if (!browser || !browser->getInfoPage())
        return rows;
    for (const auto& row : browser->getInfoPage()->getInfoRows())
        rows.emplace_back(row->getName() ? row->getName() : "", row->valueText());
    return rows;
}


// A click on the entity's row in the Modelling Control; the caller waits
// for what it shows.
void clickRowOf(ThreeDEntity* entity)
{
    EntityListViewItem* row = entity->getListItem();
    ASSERT_NE(row, nullptr);
    auto* list = dynamic_cast<GenericListView*>(row->treeWidget());
    ASSERT_NE(list, nullptr);
    list->setCurrentListViewItem(row);
}

// Waits until the Object Info page shows those rows.
bool waitForInfoRows(const std::vector<std::pair<std::string, std::string>>& rows)
{
    return orvtest::waitFor([&rows] { return objectInfoRows() == rows; });
}

using Rows = std::vector<std::pair<std::string, std::string>>;

} // namespace

// Group Information lists what the group holds, and a cloud's row (listed by
// the cloud's name) shows the cloud's name, its points and its scan; names
// with commas and markup characters come through whole.
TEST_F(EntityCommandsInProgram, GroupAndCloudInformationShowWhatTheyHold)
{
    CloudObject* cloud = lassoCloudOfTheSampleScan();
    ASSERT_NE(cloud, nullptr);
    const int points = cloud->sumPointCounts();
    ASSERT_GT(points, 0);
    const std::string cloudName = cloud->getCloudName();
    ASSERT_EQ(cloudName.rfind("cloudNo", 0), 0u) << cloudName;

    // The cloud is listed by its name.
    ASSERT_NE(cloud->getListItem(), nullptr);
    EXPECT_EQ(cloud->getListItem()->text(0).toStdString(), cloudName);

    // Its row shows what it holds.
    clickRowOf(cloud);
    const std::string scanNode = "pipe-room.qjc";
    const Rows cloudRows { { "Name", cloudName }, { "Type", "CLOUD" }, { "Points", std::to_string(points) },
        { "Scan", scanNode } };
    EXPECT_TRUE(waitForInfoRows(cloudRows)) << "the cloud's row shows what it holds";
    EXPECT_EQ(objectInfoRows(), cloudRows);

    // A group with a pipe and a cloud in it.
    ThreeDEntity* group = equipmentGroup("Skid, east <2> & Co");
    ASSERT_NE(group, nullptr);
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 2), 0.1, station, group);
    pipe->setName("Drain D-1");
    group->getChildList().addTail(pipe);
    pipe->setHostNode(station);
    auto* member = new CloudObject(station, group, 9);
    member->setCloudName("cloudNo9");
    group->getChildList().addTail(member);
    member->setHostNode(station);

    program.clearBoxes();
    chooseFromMenu(station, group, "Group Information ...");
    const Rows groupRows { { "Name", "Skid, east <2> & Co" }, { "Type", "GROUP" }, { "Kind", "Equipment" },
        { "Members", "2" }, { "Member", "Drain D-1 (PIPE)" }, { "Member", "cloudNo9 (CLOUD)" } };
    EXPECT_TRUE(waitForInfoRows(groupRows)) << "Group Information shows the group";
    EXPECT_EQ(objectInfoRows(), groupRows);
    EXPECT_TRUE(program.boxes().empty());

    // A member deleted (and kept for undo) is no member.
    pipe->setDeleted(1);
    chooseFromMenu(station, group, "Group Information ...");
    EXPECT_TRUE(orvtest::waitFor([] {
        const Rows shown = objectInfoRows();
        return shown.size() >= 4 && shown[3].second == "1";
    })) << "Group Information shows one member";
    const Rows rows = objectInfoRows();
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string> { "Members", "1" }));
    EXPECT_EQ(rows[4], (std::pair<std::string, std::string> { "Member", "cloudNo9 (CLOUD)" }));
}

// An entry the menus offer whose work is not in this version says so when
// chosen, rather than doing nothing without a word.
TEST_F(EntityCommandsInProgram, EntriesOfferedWithoutWorkSaySo)
{
    ThreeDEntity* group = equipmentGroup("Skid");
    ASSERT_NE(group, nullptr);
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 2), 0.1, station);
    view->nameEntityInNode(pipe, station, "P1");
    const struct {
        ThreeDEntity* entity;
        const char* label;
        const char* said;
    } cases[] = {
        { group, "Order Connected", "Order Connected is not available in this version." },
        { pipe, "Microstation Export", "Microstation Export is not available in this version." },
    };
    for (const auto& c : cases) {
        chooseFromMenu(station, c.entity, c.label);
        EXPECT_TRUE(orvtest::waitFor([&] { return statusShown(c.said); })) << c.label;
    }
}

// The Object Placement window on a pipe: a translation and a rotation typed
// together go to the pipe whole, by Apply or by Return in any input (Apply
// is the window's default button), and the window then shows what the pipe
// holds.
TEST_F(EntityCommandsInProgram, ObjectPlacementAppliesTheTranslationAndTheRotationTypedTogether)
{
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.3, station);
    view->nameEntityInNode(pipe, station, "Placed");
    chooseFromMenu(station, pipe, "Ob&ject Placement ...");
    ASSERT_TRUE(orvtest::waitFor([pipe] {
        return objectPlacementWindow(false) && objectPlacementWindow(false)->isVisible()
            && objectPlacementWindow(false)->getTarget() == pipe;
    })) << "the Object Placement window shows the pipe";
    PlacementPopUp* window = objectPlacementWindow(false);
    ASSERT_NE(window, nullptr);
    auto field = [window](const char* name) { return window->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    const char* const inputs[] = { "xTransInput", "yTransInput", "zTransInput", "xRotInput", "yRotInput", "zRotInput" };
    const struct {
        const char* how;
        std::function<void()> apply;
        double values[6];
    } cases[] = {
        { "Apply",
            [&] { QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("buttonApply")), Qt::LeftButton); },
            { 0.5, -0.25, 1.2, 10, -20, 30 } },
        { "Return in a translation input", [&] { QTest::keyClick(field("yTransInput"), Qt::Key_Return); },
            { 1.5, 0.75, -0.2, -35, 12.5, 170 } },
        { "Return in a rotation input", [&] { QTest::keyClick(field("xRotInput"), Qt::Key_Return); },
            { -2, 0.125, 0.3, 5, 0, -45 } },
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(field(inputs[i]), nullptr) << inputs[i];
            QTest::mouseClick(field(inputs[i]), Qt::LeftButton);
            field(inputs[i])->selectAll();
            QTest::keyClicks(field(inputs[i]), QString::number(c.values[i]));
        }
        c.apply();
        const double degree = M_PI / 180.0;
        EXPECT_TRUE(orvtest::waitFor([&] {
            Vector3d turned;
            Vector3d moved;
            entityTransformToPose(pipe->getLocalTransform(), turned, moved);
            return length(moved - Vector3d(c.values[0], c.values[1], c.values[2])) < 1e-9
                && length(turned - Vector3d(c.values[3], c.values[4], c.values[5]) * degree) < 1e-9;
        })) << c.how << ": the pipe placed";

        Vector3d rotation;
        Vector3d translation;
        entityTransformToPose(pipe->getLocalTransform(), rotation, translation);
        EXPECT_NEAR(length(translation - Vector3d(c.values[0], c.values[1], c.values[2])), 0.0, 1e-9) << c.how;
        EXPECT_NEAR(length(rotation - Vector3d(c.values[3], c.values[4], c.values[5]) * degree), 0.0, 1e-9)
            << c.how;
        EXPECT_TRUE(pipe->usesLocalTransform());
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(field(inputs[i])->text().toDouble(), c.values[i], 1e-6) << c.how << " " << inputs[i];
    }
}

// Object Info follows what is done to the object it describes: after an
// Object Placement Reset it shows where the object is back to, after a Rename
// the new name, at once, without being asked again.
TEST_F(EntityCommandsInProgram, ObjectInfoFollowsAPlacementResetAndARename)
{
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.3, station);
    view->nameEntityInNode(pipe, station, "Placed");
    chooseFromMenu(station, pipe, "O&bject Information ...");
    ASSERT_TRUE(orvtest::waitFor([] { return !objectInfoRows().empty(); })) << "Object Info shows the pipe";
    const Rows before = objectInfoRows();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.front(), (std::pair<std::string, std::string> { "Name", pipe->getName() }));

    chooseFromMenu(station, pipe, "Ob&ject Placement ...");
    ASSERT_TRUE(orvtest::waitFor([pipe] {
        return objectPlacementWindow(false) && objectPlacementWindow(false)->isVisible()
            && objectPlacementWindow(false)->getTarget() == pipe;
    })) << "the Object Placement window shows the pipe";
    PlacementPopUp* window = objectPlacementWindow(false);
    ASSERT_NE(window, nullptr);
    auto* x = window->findChild<QLineEdit*>(QStringLiteral("xTransInput"));
    ASSERT_NE(x, nullptr);
    x->setText(QStringLiteral("2.5"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("buttonApply")), Qt::LeftButton);
    EXPECT_TRUE(orvtest::waitFor([&] { return objectInfoRows() != before; })) << "Object Info follows the move";
    const Rows moved = objectInfoRows();
    EXPECT_NE(moved, before) << "Apply shows the moved pipe";

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("buttonReset")), Qt::LeftButton);
    EXPECT_TRUE(waitForInfoRows(before)) << "Object Info follows the reset";
    EXPECT_EQ(objectInfoRows(), before) << "Reset shows the pipe where it is back to";

    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [] {
        auto* dialog = QApplication::activeModalWidget();
        if (auto* box = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("renameBox")) : nullptr) {
            box->setText(QStringLiteral("Drain D-7"));
            emit box->returnPressed();
        }
    });
    typist.start(20);
    chooseFromMenu(station, pipe, "R&ename ...");
    Rows renamed = before;
    renamed.front().second = "Drain D-7";
    EXPECT_TRUE(orvtest::waitFor([&] {
        return std::string(pipe->getName()) == "Drain D-7" && objectInfoRows() == renamed;
    })) << "the pipe renamed, and Object Info shows the new name";
    typist.stop();
    ASSERT_EQ(std::string(pipe->getName()), "Drain D-7");
    EXPECT_EQ(objectInfoRows(), renamed);
}

// A cloud captured inside a lasso of a scan's 2D image window (its pixels
// ringed) is made like a cloud of the 3D lasso: listed in the Modelling
// Control by its name, and said on the status line.
TEST_F(EntityCommandsInProgram, ACloudCapturedInTheImageWindowIsListedWhereCloudsAre)
{
    auto* scanNode = dynamic_cast<ImageNode*>(station->getChildNode(0));
    ASSERT_NE(scanNode, nullptr);
    scanNode->loadImage(true, {});
    const auto scanOf = [scanNode] { return dynamic_cast<ScannerScan*>(scanNode->getImageInterface()); };
    ASSERT_TRUE(orvtest::waitFor([&] { return scanOf() != nullptr; })) << "the scan loaded";
    ScannerScan* scan = scanOf();
    const int w = scan->getWidth(), h = scan->getHeight();
    List<IndexedPoint> ring;
    for (const auto& [column, row] : { std::pair { w / 4, h / 4 }, { w / 2, h / 4 }, { 3 * w / 8, h / 2 } })
        ring.addTail(new IndexedPoint(Vector3d(column, row, 0), 0));
    view->setModified(false);
    ASSERT_EQ(1, view->createCloudFromPerimeter(ring, scan));
    ring.deleteAll(true);
    CloudObject* cloud = view->getFirstActiveCloud();
    ASSERT_NE(cloud, nullptr);
    ASSERT_GT(cloud->sumPointCounts(), 0);
    EXPECT_EQ(cloud->getHostNode(), scanNode);
    EXPECT_TRUE(view->isModified());
    ASSERT_NE(cloud->getListItem(), nullptr) << "the cloud is listed in the Modelling Control";
    EXPECT_EQ(cloud->getListItem()->text(0).toStdString(), cloud->getCloudName());
    EXPECT_TRUE(statusShown("Cloud " + cloud->getCloudName() + " made of " + std::to_string(cloud->sumPointCounts())
        + " points of " + scanNode->getNameString()))
        << program.log().substr(program.log().size() > 2000 ? program.log().size() - 2000 : 0);
}

// Read Mesh from File: a mesh still named as it was made takes the file's
// name, one the user named keeps its name; the dialog starts in the model's
// folder; and Object Info says what the mesh holds.
TEST_F(EntityCommandsInProgram, AMeshReadFromAFileKeepsTheNameItWasGivenAndItsInfoSaysWhatItHolds)
{
    const std::string tetra = program.home.file("tetra.smf");
    {
        QFile file(QString::fromStdString(tetra));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v 0 0 0\nv 2 0 0\nv 0 1 0\nv 0 0 3\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\n");
    }
    EntityFactory factory = entityFactory();
    ASSERT_NE(factory, nullptr);
    const std::string none;
    ThreeDEntity* made = nullptr;
    ASSERT_TRUE(factory(nullptr, ArDMESH, station, 1, &made, &none, 0));
    auto* mesh = dynamic_cast<MeshObject*>(made);
    ASSERT_NE(mesh, nullptr);
    mesh->setName("Tank T-1");
    program.chooseFile(tetra);
    EXPECT_EQ(runEntityCommand(EntityCommand::LoadMeshFile, *mesh), 1);
    ASSERT_TRUE(mesh->hasMesh());
    EXPECT_STREQ(mesh->getName(), "Tank T-1");
    const QString modelFolder
        = QFileInfo(QString::fromStdString(view->getBaseNode()->getWorldView()->getModelFolder())).absoluteFilePath();
    EXPECT_EQ(QFileInfo(program.lastDialogFolder).absoluteFilePath(), modelFolder);

    clickRowOf(mesh);
    const Rows rows = objectInfoRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>("Name", "Tank T-1")));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>("Type", "Mesh")));
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>("File", tetra)));
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>("Triangles", "4")));
    for (const auto& row : rows)
        EXPECT_EQ(row.second.find("Not implemented"), std::string::npos) << row.first;
}

// Esc ends a pick the view waits for wherever the keyboard focus is in the
// program's windows, not only in the view.
TEST_F(EntityCommandsInProgram, EscEndsAPickWhereverTheFocusIs)
{
    const struct {
        const char* where;
        std::function<QWidget*()> widget;
    } cases[] = {
        { "the main window", [] { return static_cast<QWidget*>(mainWindow); } },
        { "the Modelling Control",
            [this] {
                ModellingControl* control = view->getModellingControl();
                return control && control->getPanel() ? static_cast<QWidget*>(control->getPanel()) : nullptr;
            } },
    };
    RotVkNode* world = view->getBaseNode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ThreeDEntity* group = equipmentGroup(std::string("Rack ") + c.where, world);
        ASSERT_NE(group, nullptr);
        QWidget* target = c.widget();
        ASSERT_NE(target, nullptr);
        bool sent = false;
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (!view->isModalPickActive() || sent)
                return;
            sent = true;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
        });
        escape.start(20);
        runEntityCommand(EntityCommand::AddObjectsFrom3D, *group);
        escape.stop();
        EXPECT_TRUE(sent) << "the pick waited";
        EXPECT_FALSE(view->isModalPickActive());
        EXPECT_EQ(group->getChildList().count, 0);
    }
}

namespace {

// The names of the clouds a report holds, wherever they lie in it.
void reportCloudNames(const std::vector<ReportObject>& objects, std::vector<std::string>& names)
{
    for (const ReportObject& object : objects) {
        if (object.kind == ReportObject::Kind::Cloud)
            names.push_back(object.name);
        reportCloudNames(object.children, names);
    }
}

std::vector<std::string> reportCloudNames(const ModelReportData& data)
{
    std::vector<std::string> names;
    reportCloudNames(data.objects, names);
    for (const ReportViewpoint& viewpoint : data.viewpoints) {
        reportCloudNames(viewpoint.objects, names);
        for (const ReportImage& image : viewpoint.images)
            reportCloudNames(image.objects, names);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<CloudObject*> cloudsOfNode(RotVkNode* node)
{
    std::vector<CloudObject*> clouds;
    for (ListNode<ThreeDEntity>* n = node ? node->getObjectList().head : nullptr; n; n = n->next)
        if (auto* cloud = dynamic_cast<CloudObject*>(n->item))
            clouds.push_back(cloud);
    return clouds;
}

} // namespace

// Capture Cloud Inside Lasso from the main window on a scan's 2D Image Window
// and on its bubble window, the outline clicked in the window as the user
// clicks it: each cloud is said on the status line, is listed under its scan
// when the Modelling Control is opened, and is what the saved report and the
// count of its questions and recovery offer hold.
TEST(LassoCloudsInProgram, ACloudCapturedInTheImageAndBubbleWindowsIsListedAndSavedAsListed)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(view, nullptr);
    const std::string report = view->getModelFileName();
    ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "equipmentTask"));
    auto* node = dynamic_cast<ImageNode*>(view->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0)->getChildNode(0));
    ASSERT_NE(node, nullptr);
    QAction* capture = mainWindow->action("toolsCaptureCloudInside2Action");
    ASSERT_NE(capture, nullptr);

    struct Window {
        const char* what;
        std::function<void()> open;
        std::function<ScanNodeWindow*()> window;
    };
    const std::vector<Window> windows = {
        { "2D Image Window", [&] { node->displayImage(); }, [&] { return node->getImageBubbleViewer(); } },
        { "bubble window", [&] { node->displayBubble(false); }, [&] { return node->getBubbleViewer(); } },
    };
    std::vector<std::string> made;
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        w.open();
        ASSERT_TRUE(orvtest::waitFor([&] {
            BubbleViewer* shown = bubbleViewerOf(w.window());
            return shown && bubbleViewSettled(shown->getView());
        })) << "the window is shown";
        BubbleViewer* viewer = bubbleViewerOf(w.window());
        viewer->activateViewer();
        ASSERT_TRUE(orvtest::waitFor([&] { return capture->isEnabled(); })) << "the capture is offered";

        // Four corners round the middle of the window, then the right click
        // that ends the outline, given once the capture waits for them.
        QWidget* area = viewer->getView()->drawingArea;
        const int cx = area->width() / 2, cy = area->height() / 2;
        const int dx = std::max(8, area->width() / 8), dy = std::max(8, area->height() / 8);
        const std::vector<QPoint> outline
            = { { cx - dx, cy - dy }, { cx + dx, cy - dy }, { cx + dx, cy + dy }, { cx - dx, cy + dy } };
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (NestedLoop::loopLevel() == 0)
                return;
            clicker.stop();
            auto send = [area](QEvent::Type type, QPoint at, Qt::MouseButton button) {
                QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), button,
                    type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(area, &event);
            };
            for (const QPoint& p : outline) {
                send(QEvent::MouseButtonPress, p, Qt::LeftButton);
                send(QEvent::MouseButtonRelease, p, Qt::LeftButton);
            }
            send(QEvent::MouseButtonPress, QPoint(cx, cy), Qt::RightButton);
        });
        clicker.start(20);
        const size_t before = cloudsOfNode(node).size();
        capture->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return cloudsOfNode(node).size() == before + 1; })) << "a cloud made";
        CloudObject* cloud = cloudsOfNode(node).back();
        ASSERT_GT(cloud->sumPointCounts(), 0);
        const std::string said = "Cloud " + cloud->getCloudName() + " made of " + std::to_string(cloud->sumPointCounts())
            + " points of " + node->getNameString() + ": listed under its scan in the Modelling Control.";
        EXPECT_NE(program.log().find("showStatusMessage ==> " + said), std::string::npos)
            << program.log().substr(program.log().size() > 2000 ? program.log().size() - 2000 : 0);
        made.push_back(cloud->getCloudName());
    }
    std::sort(made.begin(), made.end());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0], made[1]);
    EXPECT_TRUE(view->isModified());

    // Listed where the status line says, once the Modelling Control opens.
    view->showModellingControl(1);
    ASSERT_TRUE(orvtest::waitFor([&] { return modellingControlShown(view); })) << "the Modelling Control is shown";
    for (CloudObject* cloud : cloudsOfNode(node)) {
        EntityListViewItem* row = cloud->getListItem();
        ASSERT_NE(row, nullptr) << cloud->getCloudName() << " is not listed";
        EXPECT_EQ(row->text(0).toStdString(), cloud->getCloudName());
        ASSERT_NE(row->treeWidget(), nullptr);
        EXPECT_TRUE(view->getModellingControl()->getPanel()->isAncestorOf(row->treeWidget()));
    }

    // Saved, the report holds those clouds, and what its questions and the
    // recovery offer say it holds counts them.
    mainWindow->action("fileSaveModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return !view->isModified() && !QApplication::activeModalWidget(); }))
        << "the model saved";
    EXPECT_EQ(reportCloudNames(readModelReportAt(report)), made);
    const std::string summary = modelReportSummary(report);
    EXPECT_NE(summary.find("2 clouds"), std::string::npos) << summary;
}
