// The model database through the running program: with model reports kept in
// the database, File > Export > Model Report saves the open sample model
// and File > Import > Model Report lists the catalogue and opens the model
// again as it was.
#include "ProgramFixture.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/ChooseModel.h"
#include "annotations/ModelDatabase.h"
#include "app/CommandBridge.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

QString modelDbRoadCatalogue;

// The connection the user makes in the connection dialog: an SQLite folder.
SqlConnection modelDbRoadConnection(const std::string& name)
{
    return openSqliteConnection(name, modelDbRoadCatalogue.toStdString());
}

// The connection the user makes when the dialog's file field is left empty.
SqlConnection modelDbRoadConnectionWithoutFile(const std::string& name)
{
    return openSqliteConnection(name, std::string());
}

// The SQLite files in a folder.
QStringList modelDbRoadFilesIn(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.sqlite") }, QDir::Files);
}

// A viewpoint or scan node as the tree holds it.
struct ModelDbRoadNode {
    std::string name;
    Vector3d rotation;
    Vector3d translation;
    int depth = 0;
};

std::vector<ModelDbRoadNode> modelDbRoadNodes(threeDrawMulti_c* view)
{
    std::vector<ModelDbRoadNode> nodes;
    for (RotVkNode* viewpoint : view->getBaseNode()->getViewpoints(ViewpointSet::All)) {
        nodes.push_back({viewpoint->getNameString(), viewpoint->getRotation(), viewpoint->getTranslation(), 1});
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            RotVkNode* node = viewpoint->getChildNode(i);
            nodes.push_back({node->getNameString(), node->getRotation(), node->getTranslation(), 2});
        }
    }
    return nodes;
}

void whenModelListShows(std::function<void(ChooseModel*)> act)
{
    QTimer::singleShot(50, qApp, [act] {
        ChooseModel* dialog = chooseModelDialog();
        if (dialog && dialog->isVisible())
            act(dialog);
        else
            whenModelListShows(act);
    });
}

TEST(ModelDatabaseRoad, ExportSavesTheModelAndImportListsAndReopensItUnchanged)
{
    RunningProgram program;
    QTemporaryDir folder;
    modelDbRoadCatalogue = folder.filePath("ORV_MODELS.sqlite");

    // The sample model, opened from its report.
    threeDrawMulti_c* first = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(first, nullptr);
    const std::vector<ModelDbRoadNode> saved = modelDbRoadNodes(first);
    ASSERT_GE(saved.size(), 4u);

    // A model from the database keeps its annotation file in the remembered
    // model folder.
    gv->lastModDir = program.home.path();
    setDatabaseConnectionPrompt(modelDbRoadConnection);
    gv->modelReportsInDatabase = 1;
    program.clearBoxes();
    mainWindow->action("fileExportModelInfoAction")->trigger();
    RunningProgram::settle(100);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("ORV_piperoom.sqlite")));

    // Import: the catalogue lists the model; choosing it opens a second view.
    int listed = 0;
    whenModelListShows([&listed](ChooseModel* dialog) {
        QAbstractItemModel* list = dialog->dataTable->model();
        listed = list ? list->rowCount() : 0;
        if (listed == 0) {
            dialog->cancelButt->click();
            return;
        }
        dialog->dataTable->setCurrentIndex(list->index(0, 0));
        dialog->okButt->click();
    });
    mainWindow->action("fileImportXmlAction")->trigger();
    RunningProgram::settle(300);
    EXPECT_EQ(listed, 1);
    ASSERT_EQ(orvFnc->models.count, 2);
    threeDrawMulti_c* second = orvFnc->models.tail->item->view;
    EXPECT_EQ(second->getModelFileName(), "piperoom");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(program.home.file("piperoom.ano"))));

    const std::vector<ModelDbRoadNode> read = modelDbRoadNodes(second);
    ASSERT_EQ(read.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(read[i].name, saved[i].name);
        EXPECT_EQ(read[i].depth, saved[i].depth) << saved[i].name;
        EXPECT_NEAR(length(read[i].rotation - saved[i].rotation), 0.0, 1e-9) << saved[i].name;
        EXPECT_NEAR(length(read[i].translation - saved[i].translation), 0.0, 1e-9) << saved[i].name;
    }

    // The command of a chosen model answers success for a model opened, so
    // that the slot logs no failure line.
    std::string chosen = "piperoom";
    EXPECT_EQ(setOrvFnc(commandText(&chosen), 1003, 0, 0, 0), 0);
    ASSERT_EQ(orvFnc->models.count, 3);
    orvFnc->models.tail->item->view->setModified(false);

    // Saving the reopened model again writes into the same database.
    program.clearBoxes();
    second->activate();
    mainWindow->action("fileExportModelInfoAction")->trigger();
    RunningProgram::settle(100);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    std::vector<std::string> names;
    SqlConnection connection;
    ASSERT_TRUE(getModelDatabase(&connection, false));
    ASSERT_EQ(listModelNames(connection, &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"piperoom"});

    gv->modelReportsInDatabase = 0;
    setDatabaseConnectionPrompt(nullptr);
}

TEST(ModelDatabaseRoad, ASaveNamesWhatItLeavesOutCancelWritesNothingAndTheModelIsFoundFromAnyFolder)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(view, nullptr);
    // What a user adds in an afternoon: a pipe and a tie-in.
    const std::vector<RotVkNode*> stations = view->getBaseNode()->getViewpoints(ViewpointSet::Scan);
    ASSERT_FALSE(stations.empty());
    auto* pipe = new PipeObject(Vector3d(-1, 3, 0.5), Vector3d(1, 3, 0.5), 0.1, stations.front());
    view->nameEntityInNode(pipe, stations.front(), "P1");
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_NE(store, nullptr);
    store->append(new AnnotationScan(111, "Valve 7", "None", Vector3d(0, 3, 0.5), "pipe-room.qjc", 10, 10, view));

    // Started in a folder of its own, with the options' model folder "./" as
    // a fresh options file has it.
    QTemporaryDir start;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir::setCurrent(start.path()));
    gv->defaultModDir = "./";
    gv->lastModDir = "./";
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    ASSERT_TRUE(dataFolder.startsWith(QString::fromStdString(program.home.path()))) << dataFolder.toStdString();
    setDatabaseConnectionPrompt(modelDbRoadConnectionWithoutFile);
    gv->modelReportsInDatabase = 1;

    program.answer("not saved in it", QStringLiteral("Cancel"));
    mainWindow->action("fileExportModelInfoAction")->trigger();
    RunningProgram::settle(100);
    ASSERT_EQ(program.boxes().size(), 1u) << program.log();
    const std::string asked = program.boxes().front();
    EXPECT_EQ(asked.rfind("The model database keeps viewpoints, scans, targets, survey points and plans: these objects "
                          "and annotations are not saved in it:",
                  0),
        0u)
        << asked;
    EXPECT_NE(asked.find("the pipe \"P1\""), std::string::npos) << asked;
    EXPECT_NE(asked.find("the tie-in \"Valve 7\""), std::string::npos) << asked;
    EXPECT_NE(asked.find("Save the model as a file to keep them."), std::string::npos) << asked;
    EXPECT_EQ(asked.find("CB1"), std::string::npos) << "the survey points are kept: " << asked;
    EXPECT_NE(program.log().find("the tie-in \"Valve 7\""), std::string::npos) << "the box reaches the log";
    EXPECT_TRUE(modelDbRoadFilesIn(dataFolder).isEmpty()) << modelDbRoadFilesIn(dataFolder).join(' ').toStdString();
    EXPECT_TRUE(modelDbRoadFilesIn(start.path()).isEmpty());

    // Saved all the same: into the user's data folder, never the start
    // folder, and the status line says where.
    program.clearBoxes();
    program.answer("not saved in it", QStringLiteral("Save to Database"));
    mainWindow->action("fileExportModelInfoAction")->trigger();
    RunningProgram::settle(100);
    EXPECT_EQ(program.boxes().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(dataFolder + "/ORV_piperoom.sqlite"));
    EXPECT_TRUE(QFileInfo::exists(dataFolder + "/ORV_MODELS.sqlite"));
    EXPECT_TRUE(modelDbRoadFilesIn(start.path()).isEmpty()) << modelDbRoadFilesIn(start.path()).join(' ').toStdString();
    const std::string said = "The model \"piperoom\" is saved in the model database ORV_piperoom in the folder "
        + dataFolder.toStdString() + ".";
    EXPECT_NE(program.log().find(said), std::string::npos) << program.log();

    // Found again from another folder: the list says where it looked, and
    // the model opens without leaving a file in the folder started in.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    int listed = 0;
    QString place;
    whenModelListShows([&](ChooseModel* dialog) {
        QAbstractItemModel* list = dialog->dataTable->model();
        listed = list ? list->rowCount() : 0;
        place = dialog->placeLabel->text();
        if (listed == 0) {
            dialog->cancelButt->click();
            return;
        }
        dialog->dataTable->setCurrentIndex(list->index(0, 0));
        dialog->okButt->click();
    });
    program.clearBoxes();
    mainWindow->action("fileImportXmlAction")->trigger();
    RunningProgram::settle(300);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(place, "Models saved in the folder " + dataFolder);
    // (The database keeps the scans' names, not their folder: the user is
    // told which scans were not found, and nothing else.)
    for (const std::string& box : program.boxes())
        EXPECT_EQ(box.rfind("These scans of the model were not found", 0), 0u) << box;
    ASSERT_EQ(orvFnc->models.count, 2);
    orvFnc->models.tail->item->view->setModified(false);
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();

    gv->modelReportsInDatabase = 0;
    setDatabaseConnectionPrompt(nullptr);
    forgetModelDatabase();
    view->setModified(false);
}

} // namespace
