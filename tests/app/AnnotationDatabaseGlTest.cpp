// Annotations kept in a database, through the running program: the model
// report's link to its annotation database made once, kept across opens and
// saves, and written only by the user's Save; an annotation typed while the
// database server is stopped, kept and written once the server is back;
// the store switched between text file and database with the annotations
// moved or left, and no tie-in shown that no folder lists.
#include "ProgramFixture.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/ModelDatabase.h"
#include "annotations/SqlConnection.h"
#include "annotations/SqlErrors.h"
#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "dialogs/GlobalOptionsPathTab.h"
#include "dialogs/GlobalOptionsPopUp.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "support/PrivateMariaDb.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <algorithm>

#include <string>
#include <vector>

namespace {

QString annotationRoadFolder;

// The connection the user makes in the dialog: an SQLite file in a folder of
// the test's, beside which the annotation databases go.
SqlConnection annotationRoadSqlite(const std::string& name)
{
    return openSqliteConnection(name, (annotationRoadFolder + "/connection.sqlite").toStdString());
}

// A server of the user's own: grant tables, a user with a password.
SqlConnection annotationRoadServer(const std::string& name)
{
    return openSqlConnection(name, PrivateMariaDb::withLogin().userLogin());
}

QByteArray annotationRoadBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Closes the model's window as a user does, its changes given up.
bool annotationRoadClose(RunningProgram& program, threeDrawMulti_c* view)
{
    program.answer("has been modified", QStringLiteral("&Ignore"));
    view->getFrame()->dismiss();
    return orvtest::waitFor([] { return orvFnc->models.count == 0; });
}

// The labels the model's store holds.
std::vector<std::string> annotationRoadLabels(threeDrawMulti_c* view)
{
    std::vector<std::string> labels;
    for (const AnnotationScan* annotation : view->getAnnotationStore()->list())
        labels.push_back(annotation->label);
    return labels;
}

size_t annotationRoadTieInObjects(threeDrawMulti_c* view, const std::string& label)
{
    size_t count = 0;
    for (ListNode<ThreeDEntity>* n = view->getBaseNode()->getObjectList().head; n; n = n->next)
        if (std::string(n->item->getName()) == "Tie-In_" + label)
            ++count;
    return count;
}

// Saves the model as File > Save Model does.
void annotationRoadSave(threeDrawMulti_c* view)
{
    view->activate();
    mainWindow->action("fileSaveModelAction")->trigger();
}

class AnnotationDatabaseRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        annotationRoadFolder = databases.path();
        report = program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_FALSE(report.empty());
        gv->annotationsInDatabase = 1;
        setDatabaseConnectionPrompt(annotationRoadSqlite);
    }
    void TearDown() override
    {
        gv->annotationsInDatabase = 0;
        setDatabaseConnectionPrompt(nullptr);
        annotationRoadFolder.clear();
    }

    RunningProgram program;
    QTemporaryDir databases;
    std::string report;
};

} // namespace

// The sample's report names no annotation database: the question says what
// Yes does, the model takes a new database's name and has a change to save,
// and its report is not touched until the user saves it. Saved, reopened
// and saved again, the link stays, with no question and no warning of a
// change the program made itself.
TEST_F(AnnotationDatabaseRoad, TheLinkIsMadeOnceKeptAcrossOpensAndSavesAndNoReportIsWrittenUnasked)
{
    const QByteArray read = annotationRoadBytes(report);
    const QString folder = QFileInfo(QString::fromStdString(report)).absolutePath();
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    program.answer("names no annotation database", QStringLiteral("&Yes"));
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(boxesContaining(program.boxes(), "names no annotation database"), 1u) << program.log();
    for (const std::string& box : program.boxes()) {
        if (box.find("names no annotation database") != std::string::npos) {
            EXPECT_NE(box.find("Yes makes a new annotation database for this model, named after it "
                               "(\"ORV_piperoom\", or the first such name no database has yet); the model keeps its "
                               "name when you save it."),
                      std::string::npos)
                << box;
        }
    }
    EXPECT_EQ(view->document().annotationDatabaseName(), "ORV_piperoom");
    EXPECT_TRUE(view->document().isModified());
    EXPECT_TRUE(QFileInfo::exists(databases.filePath("ORV_piperoom.sqlite")));
    // The report as it was read, and nothing new beside it but the model's
    // own files.
    EXPECT_EQ(annotationRoadBytes(report), read);
    for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(files.contains(file) || file.endsWith(".lwk") || file.endsWith(".olk")) << file.toStdString();

    program.clearBoxes();
    annotationRoadSave(view);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(view->document().isModified());
    EXPECT_TRUE(annotationRoadBytes(report).contains("<schema>ORV_piperoom</schema>"));

    ASSERT_TRUE(annotationRoadClose(program, view));
    program.clearBoxes();
    view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(view->document().annotationDatabaseName(), "ORV_piperoom");
    EXPECT_FALSE(view->document().isModified());
    EXPECT_TRUE(view->getAnnotationStore()->getConnection().isOpen());

    // A change and a save: the link is written back as it was read.
    ASSERT_EQ(view->getAnnotationStore()->addAnnotation("Valve 7", Vector3d(0, 3, 0.5), Vector3d(0, 0, 1), 0.1),
              TieInAdded::Added);
    view->setModified(true);
    annotationRoadSave(view);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_TRUE(annotationRoadBytes(report).contains("<schema>ORV_piperoom</schema>"));
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.bak")}, QDir::Files).isEmpty());
    ASSERT_TRUE(annotationRoadClose(program, view));

    // Another model whose name makes the same database name, in another
    // folder, gets a database of its own.
    QTemporaryDir other;
    const std::string copied
        = program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), other.path());
    const std::string otherReport = other.filePath("pipe room.ovr").toStdString();
    ASSERT_TRUE(QFile::rename(QString::fromStdString(copied), QString::fromStdString(otherReport)));
    threeDrawMulti_c* second = program.openReport(otherReport);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->document().annotationDatabaseName(), "ORV_piperoom2");
    EXPECT_TRUE(annotationRoadLabels(second).empty());
    second->setModified(false);
}

// A server of the user's own, with a password, stopped while the model is
// open: a tie-in made meanwhile is kept in the model, which has a change to
// save, and the box names the cause; a Save says what it could not write;
// with the server started again the next Save writes it, and the model
// opened again holds it.
TEST_F(AnnotationDatabaseRoad, AnAnnotationTypedWhileTheServerIsStoppedIsKeptAndWrittenWhenItIsBack)
{
    PrivateMariaDb& server = PrivateMariaDb::withLogin();
    std::string problem;
    ASSERT_TRUE(server.start(&problem)) << "the test needs a MariaDB server of its own: " << problem;
    setDatabaseConnectionPrompt(annotationRoadServer);
    program.answer("names no annotation database", QStringLiteral("&Yes"));
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->document().annotationDatabaseName(), "ORV_piperoom");
    annotationRoadSave(view);
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_EQ(store->addAnnotation("Valve 7", Vector3d(0, 3, 0.5), Vector3d(0, 0, 1), 0.1), TieInAdded::Added);
    view->setModified(false);

    server.pause();
    program.clearBoxes();
    ASSERT_EQ(store->addAnnotation("Valve 8 \xC3\xB8", Vector3d(1, 3, 0.5), Vector3d(0, 0, 1), 0.1),
              TieInAdded::Added);
    EXPECT_EQ(annotationRoadLabels(view), std::vector<std::string>({"Valve 7", "Valve 8 \xC3\xB8"}));
    EXPECT_TRUE(view->document().isModified());
    ASSERT_EQ(program.boxes().size(), 1u) << program.log();
    EXPECT_NE(program.boxes().front().find("The annotation \"Valve 8 \xC3\xB8\" is kept in the model: it could not "
                                           "be written to the annotation database \"ORV_piperoom\", because the "
                                           "database server \"127.0.0.1\" (port "
                                           + std::to_string(server.port()) + ") does not answer"),
              std::string::npos)
        << program.boxes().front();
    EXPECT_EQ(program.log().find("The database has changed, refreshing"), std::string::npos);

    // Saved while the server is away: the report is written, the annotation
    // stays a change to save, and the user is told.
    program.clearBoxes();
    annotationRoadSave(view);
    ASSERT_EQ(program.boxes().size(), 1u) << program.log();
    EXPECT_EQ(program.boxes().front().rfind("The model was saved in ", 0), 0u) << program.boxes().front();
    EXPECT_NE(program.boxes().front().find(", but 1 annotation is kept in the model only: the annotation database "
                                           "\"ORV_piperoom\" could not be reached (the database server"),
              std::string::npos)
        << program.boxes().front();
    EXPECT_TRUE(view->document().isModified());

    // Back: the next save writes it.
    ASSERT_EQ(server.resume(), "");
    program.clearBoxes();
    annotationRoadSave(view);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_FALSE(view->document().isModified());
    EXPECT_EQ(store->keptAnnotationCount(), 0);

    ASSERT_TRUE(annotationRoadClose(program, view));
    view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(annotationRoadLabels(view), std::vector<std::string>({"Valve 7", "Valve 8 \xC3\xB8"}));
    view->setModified(false);
    server.stop();
}

// "Store Annotations in" switched with a model open: the box says where the
// model's annotations are and offers to move them. Moved, the database
// holds them; left, the file keeps them and the model shows only what the
// store now in force holds: no tie-in object stays that no folder lists.
TEST_F(AnnotationDatabaseRoad, SwitchingTheStoreSaysWhereTheAnnotationsAreAndOffersToMoveThem)
{
    gv->annotationsInDatabase = 0;
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_EQ(store->addAnnotation("Valve 7", Vector3d(0, 3, 0.5), Vector3d(0, 0, 1), 0.1), TieInAdded::Added);
    ASSERT_EQ(annotationRoadTieInObjects(view, "Valve 7"), 1u);
    const std::string file = store->getFileName();

    mainWindow->action("optionsGlobalOptionsAction")->trigger();
    GlobalOptionsPopUp* options = globalOptionsWindow();
    ASSERT_NE(options, nullptr);
    QTreeWidgetItem* row = options->pathTab->findRow("Store Annotations in ");
    ASSERT_NE(row, nullptr);

    // Cancel: nothing changes.
    program.clearBoxes();
    program.answer("keeps 1 annotation", QStringLiteral("&Cancel"));
    options->pathTab->slotDoubleClicked(row);
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_EQ(program.boxes().front().rfind("The model pipe-room.ovr keeps 1 annotation in the file " + file + ".", 0),
              0u)
        << program.boxes().front();
    EXPECT_EQ(gv->annotationsInDatabase, 0);
    EXPECT_EQ(annotationRoadLabels(view), std::vector<std::string>({"Valve 7"}));

    // Moved: the model's new database holds the tie-in, and its object is
    // the one it had.
    program.clearBoxes();
    program.answer("keeps 1 annotation", QStringLiteral("&Move"));
    program.answer("names no annotation database", QStringLiteral("&Yes"));
    options->pathTab->slotDoubleClicked(row);
    EXPECT_EQ(gv->annotationsInDatabase, 1);
    EXPECT_EQ(row->text(1), "Database");
    EXPECT_EQ(view->document().annotationDatabaseName(), "ORV_piperoom");
    EXPECT_EQ(annotationRoadLabels(view), std::vector<std::string>({"Valve 7"}));
    EXPECT_EQ(annotationRoadTieInObjects(view, "Valve 7"), 1u);
    {
        SqlConnection check = openSqliteConnection("road_check", databases.filePath("ORV_piperoom.sqlite").toStdString());
        QSqlQuery rows(check.database());
        ASSERT_TRUE(rows.exec(QStringLiteral("SELECT label FROM db_annotations")));
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toString(), "Valve 7");
        rows.finish();
        removeSqlConnection(check.name());
    }

    // Back to the file, the database's annotations left where they are: a
    // tie-in made in the database is not in the file, and neither is its
    // object in the model.
    ASSERT_EQ(store->addAnnotation("Valve 9", Vector3d(2, 3, 0.5), Vector3d(0, 0, 1), 0.1), TieInAdded::Added);
    ASSERT_EQ(annotationRoadTieInObjects(view, "Valve 9"), 1u);
    program.clearBoxes();
    program.answer("keeps 2 annotations", QStringLiteral("&Leave"));
    options->pathTab->slotDoubleClicked(row);
    ASSERT_EQ(program.boxes().size(), 1u) << program.log();
    EXPECT_EQ(program.boxes().front().rfind(
                  "The model pipe-room.ovr keeps 2 annotations in the annotation database \"ORV_piperoom\".", 0),
              0u)
        << program.boxes().front();
    EXPECT_EQ(gv->annotationsInDatabase, 0);
    EXPECT_EQ(annotationRoadLabels(view), std::vector<std::string>({"Valve 7"}));
    EXPECT_EQ(annotationRoadTieInObjects(view, "Valve 7"), 1u);
    EXPECT_EQ(annotationRoadTieInObjects(view, "Valve 9"), 0u);
    hideGlobalVariablesPromptBox();
    view->setModified(false);
}

// An annotation typed while the server is away is never lost at Exit. The
// question names it, never says it is saved, and says where it goes:
// Ignore keeps it in a recovery copy; after a save the report saved last
// holds it and Ignore writes nothing more. The next opening, once the server
// is back, writes it to the database.
namespace {

// Ignore at Exit straight away, or after a save that could not write the
// annotation to its database.
class AnnotationDatabaseExit : public ::testing::TestWithParam<bool> { };

} // namespace

TEST_P(AnnotationDatabaseExit, AnAnnotationKeptInTheModelIsNeverLostAtExit)
{
    PrivateMariaDb& server = PrivateMariaDb::withLogin();
    std::string problem;
    ASSERT_TRUE(server.start(&problem)) << "the test needs a MariaDB server of its own: " << problem;
    const std::string label = "Valve 8 \xC3\xB8";
    const bool savedFirst = GetParam();
    {
        QTemporaryDir site;
        std::string report;
        std::string database;
        {
            RunningProgram program;
            report = program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), site.path());
            ASSERT_FALSE(report.empty());
            gv->annotationsInDatabase = 1;
            setDatabaseConnectionPrompt(annotationRoadServer);
            program.answer("names no annotation database", QStringLiteral("&Yes"));
            threeDrawMulti_c* view = program.openReport(report);
            ASSERT_NE(view, nullptr);
            database = view->document().annotationDatabaseName();
            annotationRoadSave(view);
            ASSERT_FALSE(view->document().isModified());

            server.pause();
            ASSERT_EQ(view->getAnnotationStore()->addAnnotation(label, Vector3d(1, 3, 0.5), Vector3d(0, 0, 1), 0.1),
                      TieInAdded::Added);
            ASSERT_EQ(view->getAnnotationStore()->keptAnnotationCount(), 1);
            ASSERT_TRUE(view->document().isModified());
            if (savedFirst) {
                program.clearBoxes();
                annotationRoadSave(view);
                ASSERT_EQ(program.boxes().size(), 1u);
                EXPECT_NE(program.boxes().front().find("\nThe model report holds it: the next opening of the model "
                                                       "writes it to the database"),
                          std::string::npos)
                    << program.boxes().front();
                EXPECT_TRUE(annotationRoadBytes(report).contains("<keptAnnotations>"));
            }

            if (!savedFirst) {
                // An Exit given up at a later model (a scan with changes,
                // Cancel): the model stays open with its annotation, and the
                // copy the Ignore wrote goes again.
                const std::string scan
                    = QFileInfo(QString::fromStdString(report)).dir().filePath("pipe-room.qjc").toStdString();
                ASSERT_TRUE(openFileAtStart(scan.c_str()));
                ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count > 0; })) << "the scan opened";
                orvFnc->documents.head->item->view->setModified(true);
                program.clearBoxes();
                program.answer("'pipe-room.ovr' has been modified", QStringLiteral("&Ignore"));
                program.answer("'pipe-room.qjc' has been modified", RunningProgram::escapeKey());
                mainWindow->close();
                ASSERT_TRUE(orvtest::waitFor([&] {
                    return boxesContaining(program.boxes(), "has been modified") == 2;
                })) << program.log();
                EXPECT_EQ(orvFnc->models.count, 1);
                EXPECT_EQ(view->getAnnotationStore()->keptAnnotationCount(), 1);
                EXPECT_NE(program.log().find("wrote " + recoveryReportPathOf(report)), std::string::npos);
                EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(recoveryReportPathOf(report))));
                program.answer("'pipe-room.qjc' has been modified", QStringLiteral("&Ignore"));
            }

            program.clearBoxes();
            program.answer("has been modified", QStringLiteral("&Ignore"));
            mainWindow->close();
            ASSERT_TRUE(orvtest::waitFor(
                [&] { return boxesContaining(program.boxes(), "'pipe-room.ovr' has been modified") == 1; }));
            std::string question;
            for (const std::string& box : program.boxes())
                if (box.find("'pipe-room.ovr' has been modified") != std::string::npos)
                    question = box;
            EXPECT_NE(question.find("\n1 annotation is kept in this model only, not saved yet: \"" + label
                                    + "\". Its annotation database \"" + database
                                    + "\" could not be reached (the database server \"127.0.0.1\" (port "
                                    + std::to_string(server.port()) + ") does not answer"),
                      std::string::npos)
                << question;
            EXPECT_EQ(question.find("saved as they are made"), std::string::npos) << question;
            const std::string recovery = recoveryReportPathOf(report);
            if (savedFirst) {
                EXPECT_NE(question.find("\nThe model report saved last holds it: the next opening of the model writes "
                                        "it to the database."),
                          std::string::npos)
                    << question;
                EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(recovery)));
            } else {
                EXPECT_NE(question.find("\nUpdate or Save As keeps it in the model report; Ignore keeps it in a "
                                        "recovery copy of the model as it is now, which the next opening of the "
                                        "model offers."),
                          std::string::npos)
                    << question;
                ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(recovery))) << program.log();
                EXPECT_NE(readModelReportAt(recovery).keptAnnotations.find("Label," + label), std::string::npos);
                EXPECT_FALSE(annotationRoadBytes(report).contains("<keptAnnotations>"));
            }
            setDatabaseConnectionPrompt(nullptr);
        }

        // The next session, the server back.
        ASSERT_EQ(server.resume(), "");
        {
            RunningProgram program;
            gv->annotationsInDatabase = 1;
            setDatabaseConnectionPrompt(annotationRoadServer);
            program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
            threeDrawMulti_c* view = program.openReport(report);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(boxesContaining(program.boxes(), "A recovery copy of this model"), savedFirst ? 0u : 1u);
            const std::vector<std::string> labels = annotationRoadLabels(view);
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end());
            EXPECT_EQ(view->getAnnotationStore()->keptAnnotationCount(), 0);
            // What the report or the copy kept is in the database now: the
            // model has a change to save, so that its report stops keeping it.
            EXPECT_TRUE(view->document().isModified());
            {
                SqlConnection check = openSqlConnection("exit_check", server.userLogin());
                ASSERT_EQ(useDatabase(database, check), 0);
                QSqlQuery rows(check.database());
                ASSERT_TRUE(rows.exec(QStringLiteral("SELECT label FROM db_annotations")));
                std::vector<std::string> stored;
                while (rows.next())
                    stored.push_back(rows.value(0).toString().toStdString());
                EXPECT_EQ(stored, std::vector<std::string>({label}));
                rows.finish();
                removeSqlConnection(check.name());
            }
            // Saved, the report keeps nothing for the database any more.
            program.clearBoxes();
            annotationRoadSave(view);
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
            EXPECT_FALSE(view->document().isModified());
            EXPECT_FALSE(annotationRoadBytes(report).contains("<keptAnnotations>"));
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(recoveryReportPathOf(report))));
            setDatabaseConnectionPrompt(nullptr);
            gv->annotationsInDatabase = 0;
        }
    }
    server.stop();
}

INSTANTIATE_TEST_SUITE_P(Ways, AnnotationDatabaseExit, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "SavedThenIgnored" : "Ignored"); });
