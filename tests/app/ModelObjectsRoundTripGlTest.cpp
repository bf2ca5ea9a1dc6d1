// The main road of a model's objects through the running program: the
// sample model given one object of every kind the program makes (in the
// world view, a station and a scan node, in groups and a pipe run, coloured,
// placed and hidden; a cloud; a mesh) and a station moved, saved under a new name in another
// folder, closed and opened again: every object and the pose come back.
#include "EveryKindOfObject.h"
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/ModelObjectsText.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <string>

TEST(ModelObjectsInProgram, EveryKindOfObjectComesBackFromTheSavedModel)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(view, nullptr);
    view->showModellingControl(1);
    ASSERT_TRUE(orvtest::waitFor([view] { return modellingControlShown(view); })) << "the Modelling Control is shown";
    ASSERT_NO_FATAL_FAILURE(addEveryKindOfObject(view, program.home.file("tank.smf")));
    RotVkNode* world = view->getBaseNode();
    RotVkNode* station = world->getViewpoints(ViewpointSet::Scan).at(0);

    // The station moved, as the placement window moves it.
    station->setRT(0.0, 0.0, 0.25, 1.5, -0.75, 0.125);
    station->rebuildMatrices();
    const Vector3d stationRotation = station->getRotation();
    const Vector3d stationTranslation = station->getTranslation();
    const std::string before = modeltext::describeModel(*world, true);

    // Saved under a new name in another folder; nothing is left out.
    const std::string saved = program.home.file("elsewhere/moved room.ovr");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(saved)).path()));
    program.clearBoxes();
    program.chooseFile(saved);
    mainWindow->action("fileSaveAsModelAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&] { return QFileInfo::exists(QString::fromStdString(saved)); }))
        << "the model is saved";
    for (const std::string& box : program.boxes())
        EXPECT_EQ(box.find("not saved"), std::string::npos) << box;
    EXPECT_TRUE(
        QFileInfo::exists(QFileInfo(QString::fromStdString(saved)).dir().filePath("moved room.ovr-meshes/mesh1.smf")));

    // Closed, and opened again from the saved report.
    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 0; })) << "the model closed";
    ASSERT_EQ(orvFnc->models.count, 0);
    program.clearBoxes();
    threeDrawMulti_c* reopened = program.openReport(saved);
    ASSERT_NE(reopened, nullptr);
    for (const std::string& box : program.boxes())
        EXPECT_EQ(box.find("left out"), std::string::npos) << box;
    RotVkNode* read = reopened->getBaseNode();
    EXPECT_EQ(modeltext::describeModel(*read, true), before);
    RotVkNode* readStation = read->getViewpoints(ViewpointSet::Scan).at(0);
    EXPECT_NEAR(length(readStation->getRotation() - stationRotation), 0.0, 1e-7);
    EXPECT_NEAR(length(readStation->getTranslation() - stationTranslation), 0.0, 1e-7);
}
