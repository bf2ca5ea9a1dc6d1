// The model database through the running program: with model reports kept in
// the database, File > Export > Model Report saves the open sample model
// and File > Import > Model Report lists the catalogue and opens the model
// again as it was.
#include "ProgramFixture.h"

#include "annotations/ChooseModel.h"
#include "annotations/ModelDatabase.h"
#include "app/CommandBridge.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/scenetree/RotVkNode.h"
#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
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

} // namespace
