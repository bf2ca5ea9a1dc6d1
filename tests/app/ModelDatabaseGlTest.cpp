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
#include "app/Startup.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/RotVkNode.h"
#include "plans/DXFHooked.h"
#include "plans/DXFHookedData.h"
#include "services/MeasurementLogText.h"
#include "support/PrivateMariaDb.h"
#include "targets/TargetMap.h"
#include "platform/gui/QuitSignals.h"
#include "services/Progress.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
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

// File > Export > Model Info with the models in the database, until the
// status line says where the model is saved (false when it did not).
bool modelDbRoadExport(RunningProgram& program)
{
    const std::size_t from = program.log().size();
    mainWindow->action("fileExportModelInfoAction")->trigger();
    return orvtest::waitFor(
        [&] { return program.log().find("is saved in the model database", from) != std::string::npos; });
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

    // A model from the database keeps its annotation file in the program's
    // folder for database models, never in the remembered model folder
    // beside a report of its name that is not there.
    gv->lastModDir = program.home.path();
    setDatabaseConnectionPrompt(modelDbRoadConnection);
    gv->modelReportsInDatabase = 1;
    program.clearBoxes();
    EXPECT_TRUE(modelDbRoadExport(program)) << "the model is saved in the database";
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
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 1; })) << "the model chosen opened";
    EXPECT_EQ(listed, 1);
    ASSERT_EQ(orvFnc->models.count, 2);
    threeDrawMulti_c* second = orvFnc->models.tail->item->view;
    EXPECT_EQ(second->getModelFileName(), "piperoom");
    const QString modelFiles = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/models/";
    EXPECT_TRUE(QFileInfo::exists(modelFiles + "piperoom.ano"));
    for (const char* name : { "piperoom.ano", "piperoom.alk", "piperoom.lwk" })
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(program.home.file(name)))) << name;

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
    EXPECT_TRUE(modelDbRoadExport(program)) << "the model is saved in the database";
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
    ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty(); })) << "the user is asked";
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
    EXPECT_TRUE(modelDbRoadExport(program)) << "the model is saved in the database";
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
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc->models.count > 1; })) << "the model chosen opened";
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(place, "Models saved in the folder " + dataFolder);
    // The database keeps where the scans are: none is missing, and nothing
    // else is said.
    for (const std::string& box : program.boxes())
        EXPECT_EQ(box.rfind("These scans of the model were not found", 0), 0u) << box;
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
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

namespace {

// The scan rows of the model's database, by name.
std::vector<std::string> modelDbRoadScanRows()
{
    std::vector<std::string> rows;
    SqlConnection connection;
    if (!getModelDatabase(&connection, false) || selectModelDatabase("ORV_piperoom", connection) != 0)
        return rows;
    QSqlQuery q(connection.database());
    if (!q.exec(QStringLiteral("SELECT name FROM db_images ORDER BY idd")))
        return rows;
    while (q.next())
        rows.push_back(q.value(0).toString().toStdString());
    return rows;
}

// The scan file each scan node of the view found ("" for none).
std::vector<std::string> modelDbRoadScanFiles(threeDrawMulti_c* view)
{
    std::vector<std::string> files;
    for (RotVkNode* viewpoint : view->getBaseNode()->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            auto* scan = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
            if (scan && scan->getNameString().find('.') != std::string::npos)
                files.push_back(scan->getScanFileFound() ? scan->getLocatedScanFile() : "");
        }
    return files;
}

threeDrawMulti_c* modelDbRoadImport(RunningProgram& program)
{
    const int before = orvFnc->models.count;
    whenModelListShows([](ChooseModel* dialog) {
        QAbstractItemModel* list = dialog->dataTable->model();
        if (!list || list->rowCount() == 0) {
            dialog->cancelButt->click();
            return;
        }
        dialog->dataTable->setCurrentIndex(list->index(0, 0));
        dialog->okButt->click();
    });
    program.clearBoxes();
    mainWindow->action("fileImportXmlAction")->trigger();
    orvtest::waitFor([before] { return orvFnc->models.count > before; });
    if (orvFnc->models.count != before + 1)
        return nullptr;
    threeDrawMulti_c* view = orvFnc->models.tail->item->view;
    view->setModified(false);
    return view;
}

TEST(ModelDatabaseRoad, AModelReopenedFromTheDatabaseFindsItsScansFromAnotherFolder)
{
    RunningProgram program;
    QTemporaryDir databases;
    modelDbRoadCatalogue = databases.filePath("ORV_MODELS.sqlite");
    QTemporaryDir site;
    const QString scans = site.path() + "/Site A \xc3\xa4";
    threeDrawMulti_c* view
        = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), scans);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> files = { scans.toStdString() + "/pipe-room.qjc",
        scans.toStdString() + "/pipe-room-2.qjc" };
    ASSERT_EQ(modelDbRoadScanFiles(view), files);
    // The search path's folders hold no scan directly.
    ASSERT_TRUE(gv->addSearchPath(site.path().toStdString()));

    gv->lastModDir = program.home.path();
    setDatabaseConnectionPrompt(modelDbRoadConnection);
    gv->modelReportsInDatabase = 1;
    program.clearBoxes();
    EXPECT_TRUE(modelDbRoadExport(program)) << "the model is saved in the database";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    // Each scan row names its file by its path, whose last part is the
    // node's own name.
    const std::vector<std::string> rows = modelDbRoadScanRows();
    const std::vector<std::string> byPath = { scans.toStdString() + "/pipe-room.qjc",
        scans.toStdString() + "/pipe-room-2.qjc" };
    std::vector<std::string> scanRows;
    for (const std::string& row : rows)
        if (row.find('.') != std::string::npos)
            scanRows.push_back(row);
    EXPECT_EQ(scanRows, byPath);

    // Reopened by a program started in another folder: every scan is found
    // where it is, and nothing is said about any.
    QTemporaryDir elsewhere;
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    threeDrawMulti_c* reopened = modelDbRoadImport(program);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(modelDbRoadScanFiles(reopened), files);
    EXPECT_EQ(modelDbRoadNodes(reopened).size(), modelDbRoadNodes(view).size());
    for (const ModelDbRoadNode& node : modelDbRoadNodes(reopened))
        EXPECT_EQ(node.name.find('/'), std::string::npos) << "the node keeps its own name: " << node.name;

    // A row of an older save names its scan by its file name alone, as
    // another machine spelt it. The folder holding the scans, added to the
    // search path now, is searched at once, though the locator has listed
    // the search path already.
    {
        SqlConnection connection;
        ASSERT_TRUE(getModelDatabase(&connection, false));
        ASSERT_EQ(selectModelDatabase("ORV_piperoom", connection), 0);
        QSqlQuery older(connection.database());
        ASSERT_TRUE(older.prepare(QStringLiteral("UPDATE db_images SET name = ? WHERE name = ?")));
        older.addBindValue(QStringLiteral("PIPE-ROOM.QJC"));
        older.addBindValue(QString::fromStdString(byPath[0]));
        ASSERT_TRUE(older.exec());
    }
    threeDrawMulti_c* old = modelDbRoadImport(program);
    ASSERT_NE(old, nullptr);
    const std::vector<std::string> notFound = { "", files[1] };
    EXPECT_EQ(modelDbRoadScanFiles(old), notFound);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front().rfind("These scans of the model were not found", 0), 0u)
        << program.boxes().front();
    EXPECT_NE(program.boxes().front().find("PIPE-ROOM.QJC"), std::string::npos) << program.boxes().front();

    ASSERT_TRUE(gv->addSearchPath(scans.toStdString()));
    threeDrawMulti_c* found = modelDbRoadImport(program);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(modelDbRoadScanFiles(found), files);
    for (const std::string& box : program.boxes())
        EXPECT_EQ(box.find("were not found ("), std::string::npos) << box;

    // Saved again, the older row takes the scan's path: one row a scan.
    program.clearBoxes();
    found->activate();
    EXPECT_TRUE(modelDbRoadExport(program)) << "the model is saved in the database";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(modelDbRoadScanRows(), rows);

    QDir::setCurrent(startedIn);
    gv->removeSearchPath(scans.toStdString());
    gv->removeSearchPath(site.path().toStdString());
    gv->modelReportsInDatabase = 0;
    setDatabaseConnectionPrompt(nullptr);
    forgetModelDatabase();
    view->setModified(false);
}

// A model of the model database keeps its changes when the program is told
// to stop: its recovery copy goes to the program's own folder, never beside
// a report of its name in the folder it was exported from, and it is
// offered when the model is opened from the database again; saved to the
// database, the model's copy goes.
TEST(ModelDatabaseRoad, AQuitSignalKeepsADatabaseModelsChangesForItsNextOpening)
{
    QObject watcherParent;
    ASSERT_TRUE(orv::platform::watchQuitSignals(&watcherParent, onQuitRequest));
    QTemporaryDir databases;
    modelDbRoadCatalogue = databases.filePath("ORV_MODELS.sqlite");
    QTemporaryDir site;
    RunningProgram program;
    threeDrawMulti_c* view
        = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), site.path());
    ASSERT_NE(view, nullptr);
    // The folder the model is exported from is the remembered one.
    gv->lastModDir = site.path().toStdString();
    ASSERT_TRUE(gv->addSearchPath(site.path().toStdString()));
    setDatabaseConnectionPrompt(modelDbRoadConnection);
    gv->modelReportsInDatabase = 1;
    EXPECT_TRUE(modelDbRoadExport(program)) << "the model is saved in the database";
    const QStringList siteBefore = QDir(site.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    threeDrawMulti_c* fromDatabase = modelDbRoadImport(program);
    ASSERT_NE(fromDatabase, nullptr);
    ASSERT_TRUE(fromDatabase->getBaseNode()->getViewpoints(ViewpointSet::Scan).front()->renameNode("Site D"));
    fromDatabase->setModified(true);

    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(runEventLoop(), 0);
    quitRequested = false;
    withdrawOperationsStop();
    const std::string copy = programRecoveryFolder() + "/piperoom.recovery.ovr";
    ASSERT_EQ(copy.rfind(program.home.path(), 0), 0u) << copy;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(copy))) << program.log();
    EXPECT_NE(program.log().find("wrote " + copy), std::string::npos) << program.log();
    // Nothing of the database model was written into the site's folder.
    EXPECT_EQ(QDir(site.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), siteBefore);

    // Closed, and opened from the database again: the copy is offered.
    program.answer("has been modified", QStringLiteral("&Ignore"));
    fromDatabase->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->models.count == 1; })) << "the model closed";
    ASSERT_EQ(orvFnc->models.count, 1);
    program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
    threeDrawMulti_c* reopened = modelDbRoadImport(program);
    ASSERT_NE(reopened, nullptr);
    ASSERT_FALSE(program.boxes().empty());
    EXPECT_NE(program.boxes().front().find(":\n" + copy + "\nIt holds 3 viewpoints, a plan"), std::string::npos)
        << program.boxes().front();
    EXPECT_EQ(reopened->getBaseNode()->getViewpoints(ViewpointSet::Scan).front()->getNameString(), "Site D");
    // Saved to the database, the copy has done its work.
    program.clearBoxes();
    reopened->activate();
    EXPECT_TRUE(modelDbRoadExport(program)) << "the model is saved in the database";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(copy)));

    gv->removeSearchPath(site.path().toStdString());
    gv->modelReportsInDatabase = 0;
    setDatabaseConnectionPrompt(nullptr);
    forgetModelDatabase();
    view->setModified(false);
}

} // namespace

namespace {

// A server of the user's own for the model database: grant tables, a user
// with a password.
SqlConnection modelDbRoadServer(const std::string& name)
{
    return openSqlConnection(name, PrivateMariaDb::withLogin().userLogin());
}

// What a registration of the model gave: where each station went, and the
// deviation from the survey the Log Window shows.
struct ModelDbRoadRegistration {
    std::vector<Vector3d> rotations;
    std::vector<Vector3d> translations;
    double deviationMm = -1.0;
};

double modelDbRoadDeviationMm()
{
    const QString log = mainWindow->getMeasurementLogText()->toPlainText();
    const QRegularExpression line(QStringLiteral("Registration: deviation from the survey ([0-9.]+) mm"));
    double value = -1.0;
    for (auto it = line.globalMatch(log); it.hasNext();)
        value = it.next().captured(1).toDouble();
    return value;
}

// "Register All Scans" of the model's row, from stations moved to the
// origin.
ModelDbRoadRegistration modelDbRoadRegister(RunningProgram& program, threeDrawMulti_c* view)
{
    ModelDbRoadRegistration result;
    RotVkNode* root = view->getBaseNode();
    const std::vector<RotVkNode*> stations = root->getViewpoints(ViewpointSet::Scan);
    for (RotVkNode* station : stations) {
        station->setRT(0, 0, 0, 0, 0, 0);
        station->rebuildMatrices();
    }
    mainWindow->getMeasurementLogText()->clear();
    program.answer("You are about to register the entire model", QStringLiteral("&Yes"));
    nodeMenuChosen(root, 0, 12, 0);
    if (!orvtest::waitFor([] { return modelDbRoadDeviationMm() >= 0.0; }))
        return result;
    for (RotVkNode* station : stations) {
        result.rotations.push_back(station->getRotation());
        result.translations.push_back(station->getTranslation());
    }
    result.deviationMm = modelDbRoadDeviationMm();
    return result;
}

// The targets of the node, by name.
std::vector<std::string> modelDbRoadTargetNames(RotVkNode* node)
{
    std::vector<std::string> names;
    for (const auto& entry : node->getTargetMap())
        names.push_back(entry.first);
    return names;
}

class ModelDatabaseRoundTrip : public ::testing::TestWithParam<std::string> {};

} // namespace

// The sample exported to the model database and imported by a program
// started in another folder comes back whole: its survey with its points as
// survey targets, every scan's targets with their use flags, its plan found
// where it lies, the commands its report's model offers; registered from
// scratch, it gives the figures the report's model gives.
TEST_P(ModelDatabaseRoundTrip, TheSampleComesBackWholeFromAnotherFolderAndRegistersAsItsReportDoes)
{
    const bool server = GetParam() == "MariaDB";
    if (server) {
        std::string problem;
        ASSERT_TRUE(PrivateMariaDb::withLogin().start(&problem)) << "the test needs a MariaDB server: " << problem;
    }
    RunningProgram program;
    QTemporaryDir databases;
    modelDbRoadCatalogue = databases.filePath("ORV_MODELS.sqlite");
    QTemporaryDir site;
    threeDrawMulti_c* original
        = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), site.path());
    ASSERT_NE(original, nullptr);
    const std::vector<int> hiddenEntries = nodeMenuFilter(original->getBaseNode());
    const ModelDbRoadRegistration before = modelDbRoadRegister(program, original);
    ASSERT_EQ(before.rotations.size(), 2u);
    ASSERT_GE(before.deviationMm, 0.0);

    gv->lastModDir = program.home.path();
    setDatabaseConnectionPrompt(server ? modelDbRoadServer : modelDbRoadConnection);
    gv->modelReportsInDatabase = 1;
    program.clearBoxes();
    mainWindow->action("fileExportModelInfoAction")->trigger();
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    // The plan and the scans are named by their paths, with no mark where a
    // bare name begins.
    {
        SqlConnection connection;
        ASSERT_TRUE(getModelDatabase(&connection, false));
        ASSERT_EQ(selectModelDatabase("ORV_piperoom", connection), 0);
        QSqlQuery plans(connection.database());
        ASSERT_TRUE(plans.exec(QStringLiteral("SELECT filename FROM db_plans")));
        ASSERT_TRUE(plans.next());
        EXPECT_EQ(plans.value(0).toString(), site.path() + "/pipe-room-plan.dxf");
        QSqlQuery counts(connection.database());
        ASSERT_TRUE(counts.exec(QStringLiteral("SELECT COUNT(*) FROM db_survey_points WHERE imageId > 0")));
        ASSERT_TRUE(counts.next());
        EXPECT_EQ(counts.value(0).toInt(), 6);
        ASSERT_TRUE(counts.exec(QStringLiteral("SELECT COUNT(*) FROM db_targets WHERE useForRegistration = 1")));
        ASSERT_TRUE(counts.next());
        EXPECT_EQ(counts.value(0).toInt(), 12);
    }

    QTemporaryDir elsewhere;
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    threeDrawMulti_c* imported = modelDbRoadImport(program);
    ASSERT_NE(imported, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();

    // The survey is survey data again, with its six points as targets; each
    // scan holds its six targets, each used.
    RotVkNode* survey = nullptr;
    for (RotVkNode* viewpoint : imported->getBaseNode()->getViewpoints(ViewpointSet::All))
        if (viewpoint->getNameString() == "Survey" && viewpoint->getNumChildren() > 0)
            survey = viewpoint->getChildNode(0);
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(survey->getItemType(), SurveyDataItem);
    const std::vector<std::string> surveyed = {"CB1", "CB2", "CB3", "CB4", "SP1", "SP2"};
    EXPECT_EQ(modelDbRoadTargetNames(survey), surveyed);
    for (RotVkNode* station : imported->getBaseNode()->getViewpoints(ViewpointSet::Scan)) {
        auto* scan = dynamic_cast<ImageNode*>(station->getChildNode(0));
        ASSERT_NE(scan, nullptr);
        ASSERT_EQ(scan->getNumReportTargets(), 6) << station->getNameString();
        for (const auto& target : scan->getReportTargets())
            EXPECT_TRUE(target->useForRegistration) << target->name;
    }
    // The plan is found where it lies, and shown.
    ASSERT_EQ(imported->getHookedPlans().size(), 1u);
    EXPECT_EQ(imported->getHookedPlans().front()->getPlanData()->getFileName(),
              site.path().toStdString() + "/pipe-room-plan.dxf");
    EXPECT_TRUE(imported->getBaseNode()->getUnfoundPlans().empty());
    // Every command the report's model offers, "Write Model Report Targets
    // to Images" too.
    EXPECT_EQ(nodeMenuFilter(imported->getBaseNode()), hiddenEntries);

    const ModelDbRoadRegistration after = modelDbRoadRegister(program, imported);
    ASSERT_EQ(after.rotations.size(), before.rotations.size());
    for (std::size_t i = 0; i < before.rotations.size(); ++i) {
        EXPECT_LT(length(after.rotations[i] - before.rotations[i]), 1e-9) << i;
        EXPECT_LT(length(after.translations[i] - before.translations[i]), 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(after.deviationMm, before.deviationMm);

    QDir::setCurrent(startedIn);
    gv->modelReportsInDatabase = 0;
    setDatabaseConnectionPrompt(nullptr);
    forgetModelDatabase();
    original->setModified(false);
    imported->setModified(false);
}

// Against a server of the user's own: a first export that the server
// refuses says why in the server's words and lists no model to import; a
// server restarted under the program is used again by the next export and
// import, and one still away is said, with its port.
TEST(ModelDatabaseRoad, AFailedFirstExportListsNothingAndARestartedServerIsUsedAgain)
{
    PrivateMariaDb& server = PrivateMariaDb::withLogin();
    std::string problem;
    ASSERT_TRUE(server.start(&problem)) << "the test needs a MariaDB server: " << problem;
    RunningProgram program;
    QTemporaryDir site;
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), site.path());
    ASSERT_NE(view, nullptr);
    gv->lastModDir = program.home.path();
    setDatabaseConnectionPrompt(modelDbRoadServer);
    gv->modelReportsInDatabase = 1;
    const std::string port = "(port " + std::to_string(server.port()) + ")";
    // How many models the chooser lists.
    const auto listed = [&program] {
        int rows = -1;
        whenModelListShows([&rows](ChooseModel* dialog) {
            QAbstractItemModel* list = dialog->dataTable->model();
            rows = list ? list->rowCount() : 0;
            dialog->cancelButt->click();
        });
        program.clearBoxes();
        mainWindow->action("fileImportXmlAction")->trigger();
        orvtest::waitFor([&rows] { return rows >= 0; });
        return rows;
    };

    // A station name longer than the server's column.
    renameAScanViewpoint(view, std::string(300, 'S').c_str());
    program.clearBoxes();
    mainWindow->action("fileExportModelInfoAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&program] { return !program.boxes().empty(); }));
    EXPECT_EQ(program.boxes().front(),
              "Database access failed when inserting viewpoint data. Data too long for column 'name' at row 1 (error "
              "1406)");
    EXPECT_EQ(listed(), 0);

    renameAScanViewpoint(view, "Station B");
    program.clearBoxes();
    EXPECT_TRUE(modelDbRoadExport(program)) << (program.boxes().empty() ? program.log() : program.boxes().front());
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_NE(program.log().find("is saved in the model database ORV_piperoom in the database server \"127.0.0.1\" "
                                 + port + "."),
              std::string::npos);
    EXPECT_EQ(listed(), 1);

    // Away: said, with the port; back: used again without a question.
    server.pause();
    program.clearBoxes();
    mainWindow->action("fileExportModelInfoAction")->trigger();
    ASSERT_TRUE(orvtest::waitFor([&program] { return !program.boxes().empty(); }));
    EXPECT_EQ(program.boxes().front().rfind("Database connection failed: the database server \"127.0.0.1\" " + port
                                                + " does not answer",
                                            0),
              0u)
        << program.boxes().front();
    ASSERT_EQ(server.resume(), "");
    program.clearBoxes();
    EXPECT_TRUE(modelDbRoadExport(program)) << (program.boxes().empty() ? program.log() : program.boxes().front());
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    server.pause();
    ASSERT_EQ(server.resume(), "");
    threeDrawMulti_c* imported = modelDbRoadImport(program);
    ASSERT_NE(imported, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(modelDbRoadNodes(imported).size(), modelDbRoadNodes(view).size());

    {
        SqlConnection connection;
        ASSERT_TRUE(getModelDatabase(&connection, false));
        QSqlQuery drop(connection.database());
        drop.exec(QStringLiteral("DROP DATABASE IF EXISTS ORV_piperoom"));
        drop.exec(QStringLiteral("DROP DATABASE IF EXISTS ORV_MODELS"));
    }
    gv->modelReportsInDatabase = 0;
    setDatabaseConnectionPrompt(nullptr);
    forgetModelDatabase();
    view->setModified(false);
}

INSTANTIATE_TEST_SUITE_P(Backends, ModelDatabaseRoundTrip,
                         ::testing::Values(std::string("SQLite"), std::string("MariaDB")),
                         [](const auto& info) { return info.param; });
