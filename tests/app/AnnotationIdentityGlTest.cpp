// One annotation is one row, through the running program: a model opened
// while its database server is stopped reaches it once the server is back;
// an annotation its report kept is written once, never by a program that
// opened the model read-only; and the question before the model's changes
// are given up says what is kept as it stands then.
#include "ProgramFixture.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/SqlConnection.h"
#include "annotations/SqlErrors.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/report/ModelReport.h"
#include "services/BackingFrame.h"
#include "services/DocumentLock.h"
#include "services/GlobalVariables.h"
#include "support/PrivateMariaDb.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {

int identityRoadPrompts = 0;

// The connection the user makes in the dialog: the server with its
// password, when it answers.
SqlConnection identityRoadServer(const std::string& name)
{
    ++identityRoadPrompts;
    return openSqlConnection(name, PrivateMariaDb::withLogin().userLogin());
}

QByteArray identityRoadBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The labels of the database's rows.
std::vector<std::string> identityRoadRows(const std::string& database)
{
    std::vector<std::string> labels;
    SqlConnection check = openSqlConnection("identity_road_check", PrivateMariaDb::withLogin().userLogin());
    if (useDatabase(database, check) == 0) {
        QSqlQuery rows(check.database());
        if (rows.exec(QStringLiteral("SELECT label FROM db_annotations")))
            while (rows.next())
                labels.push_back(rows.value(0).toString().toStdString());
    }
    removeSqlConnection(check.name());
    std::sort(labels.begin(), labels.end());
    return labels;
}

std::vector<std::string> identityRoadLabels(threeDrawMulti_c* view)
{
    std::vector<std::string> labels;
    for (const AnnotationScan* annotation : view->getAnnotationStore()->list())
        labels.push_back(annotation->label);
    std::sort(labels.begin(), labels.end());
    return labels;
}

void identityRoadSave(threeDrawMulti_c* view)
{
    view->activate();
    mainWindow->action("fileSaveModelAction")->trigger();
}

// Closes the model's window as a user does, its changes given up.
bool identityRoadClose(RunningProgram& program, threeDrawMulti_c* view)
{
    program.answer("has been modified", QStringLiteral("&Ignore"));
    view->getFrame()->dismiss();
    return orvtest::waitFor([] { return orvFnc->models.count == 0; });
}

std::string identityRoadBox(const RunningProgram& program, const std::string& key)
{
    for (const std::string& box : program.boxes())
        if (box.find(key) != std::string::npos)
            return box;
    return std::string();
}

// The sample model in a folder of the test's own, with an annotation
// database on the test's server made for it and named in its report.
class AnnotationIdentityRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        ASSERT_TRUE(server.start(&problem)) << "the test needs a MariaDB server of its own: " << problem;
        report = program.copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), site.path());
        ASSERT_FALSE(report.empty());
        gv->annotationsInDatabase = 1;
        setDatabaseConnectionPrompt(identityRoadServer);
        program.answer("names no annotation database", QStringLiteral("&Yes"));
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        database = view->document().annotationDatabaseName();
        identityRoadSave(view);
        ASSERT_TRUE(identityRoadBytes(report).contains(QByteArray::fromStdString("<schema>" + database)));
        ASSERT_TRUE(identityRoadClose(program, view));
        program.clearBoxes();
    }
    void TearDown() override
    {
        server.resume();
        gv->annotationsInDatabase = 0;
        setDatabaseConnectionPrompt(nullptr);
        if (!database.empty()) {
            SqlConnection admin = openSqlConnection("identity_road_drop", server.userLogin());
            {
                QSqlQuery drop(admin.database());
                drop.exec(QString::fromStdString("DROP DATABASE IF EXISTS " + database));
            }
            removeSqlConnection(admin.name());
        }
    }

    PrivateMariaDb& server = PrivateMariaDb::withLogin();
    QTemporaryDir site;
    RunningProgram program;
    std::string report;
    std::string database;
};

// Another program that has the report open: this test program run again
// as the child test below, holding the report's lock until told.
class ReportHolder {
public:
    explicit ReportHolder(const std::string& report)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_IDENTITY_ROAD_REPORT", QString::fromStdString(report));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=AnnotationIdentityRoadChild.Run" });
    }
    ~ReportHolder() { letGo(); }
    bool holds()
    {
        return orvtest::waitFor([this] {
            output += process.readAll();
            return output.contains("holding") || process.state() == QProcess::NotRunning;
        }) && output.contains("holding");
    }
    void letGo()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.write("go\n");
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QProcess process;
    QByteArray output;
};

} // namespace

// The model opened while its server is stopped: it opens without the
// database's annotations, as the box says; a tie-in made then is kept in
// the model; with the server back the Save the box spoke of reaches the
// database, writes the tie-in and shows the database's annotations.
TEST_F(AnnotationIdentityRoad, AModelOpenedWhileItsServerIsStoppedReachesItWhenItIsBack)
{
    server.pause();
    identityRoadPrompts = 0;
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    const std::string opened = identityRoadBox(program, "is opened without the annotations of its annotation database");
    EXPECT_NE(opened.find("the connection is asked for again at the next change of the model's annotations, when the "
                          "model is saved, and at Refresh."),
        std::string::npos)
        << program.log();
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_EQ(store->addAnnotation("Valve 7", Vector3d(0, 3, 0.5), Vector3d(0, 0, 1), 0.1), TieInAdded::Added);
    EXPECT_EQ(store->keptAnnotationCount(), 1);
    EXPECT_TRUE(view->document().isModified());

    ASSERT_EQ(server.resume(), "");
    program.clearBoxes();
    const int asked = identityRoadPrompts;
    identityRoadSave(view);
    EXPECT_EQ(identityRoadPrompts, asked + 1);
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    EXPECT_EQ(store->keptAnnotationCount(), 0);
    EXPECT_FALSE(view->document().isModified());
    EXPECT_EQ(identityRoadRows(database), std::vector<std::string>({ "Valve 7" }));
    EXPECT_EQ(identityRoadLabels(view), std::vector<std::string>({ "Valve 7" }));
    ASSERT_TRUE(identityRoadClose(program, view));
}

// The model opened while another client holds its annotation tables: after
// a bounded wait it opens as with a server away, the box naming the lock;
// once the lock goes, a tie-in made and saved reaches the database.
TEST_F(AnnotationIdentityRoad, AModelOpenedWhileAnotherClientHoldsItsTablesOpensAfterABoundedWait)
{
    SqlConnection holder = openSqlConnection("identity_road_holder", server.userLogin());
    ASSERT_EQ(useDatabase(database, holder), 0);
    {
        QSqlQuery hold(holder.database());
        ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLES db_annotations WRITE, db_annotation_scans WRITE, "
                                             "db_fonts WRITE")));
        threeDrawMulti_c* view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        const std::string opened
            = identityRoadBox(program, "is opened without the annotations of its annotation database");
        EXPECT_NE(opened.find("Lock wait timeout"), std::string::npos) << program.log();
        ASSERT_TRUE(hold.exec(QStringLiteral("UNLOCK TABLES")));

        AnnotationStore* store = view->getAnnotationStore();
        ASSERT_EQ(store->addAnnotation("Valve 8", Vector3d(0, 3, 0.5), Vector3d(0, 0, 1), 0.1), TieInAdded::Added);
        identityRoadSave(view);
        EXPECT_EQ(store->keptAnnotationCount(), 0);
        EXPECT_EQ(identityRoadRows(database), std::vector<std::string>({ "Valve 8" }));
        ASSERT_TRUE(identityRoadClose(program, view));
    }
    removeSqlConnection(holder.name());
}

// A tie-in its database could not take is kept in the report. A second
// program that opens the report read-only (another holds it) shows the
// tie-in and writes nothing; the program that has it open writes it once,
// however often it is opened after.
TEST_F(AnnotationIdentityRoad, AReportsKeptAnnotationIsWrittenOnceAndNeverByAReadOnlyProgram)
{
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    server.pause();
    ASSERT_EQ(view->getAnnotationStore()->addAnnotation("Valve 8", Vector3d(1, 3, 0.5), Vector3d(0, 0, 1), 0.1),
        TieInAdded::Added);
    identityRoadSave(view);
    ASSERT_TRUE(identityRoadBytes(report).contains("<keptAnnotations>"));
    ASSERT_TRUE(identityRoadClose(program, view));
    ASSERT_EQ(server.resume(), "");

    {
        ReportHolder other(report);
        ASSERT_TRUE(other.holds()) << other.output.constData();
        program.clearBoxes();
        program.answer("is open in another program", QStringLiteral("Open &Read-Only"));
        view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->document().isReadOnly());
        EXPECT_EQ(identityRoadLabels(view), std::vector<std::string>({ "Valve 8" }));
        EXPECT_TRUE(identityRoadRows(database).empty()) << "a program that opened the model read-only wrote it";
        // A refresh of the read-only model writes nothing either.
        bool changed = false;
        view->getAnnotationStore()->refresh(&changed);
        view->getAnnotationStore()->save();
        EXPECT_TRUE(identityRoadRows(database).empty());
        ASSERT_TRUE(identityRoadClose(program, view));
    }
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        view = program.openReport(report);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->document().isReadOnly());
        EXPECT_EQ(identityRoadLabels(view), std::vector<std::string>({ "Valve 8" }));
        EXPECT_EQ(identityRoadRows(database), std::vector<std::string>({ "Valve 8" }));
        ASSERT_TRUE(identityRoadClose(program, view));
    }
}

// The server back before the model is closed: the question says nothing of
// a database that does not answer, the tie-in is written, and no recovery
// copy is made for it. Away still, the question names the tie-in and the
// cause, and the recovery copy's question at the next opening names it.
TEST_F(AnnotationIdentityRoad, TheQuestionsSayWhatIsKeptAsItStandsNow)
{
    threeDrawMulti_c* view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    server.pause();
    ASSERT_EQ(view->getAnnotationStore()->addAnnotation("Valve 9", Vector3d(2, 3, 0.5), Vector3d(0, 0, 1), 0.1),
        TieInAdded::Added);
    ASSERT_EQ(server.resume(), "");
    program.clearBoxes();
    ASSERT_TRUE(identityRoadClose(program, view));
    const std::string asked = identityRoadBox(program, "has been modified");
    EXPECT_EQ(asked.find("Valve 9"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("does not answer"), std::string::npos) << asked;
    EXPECT_EQ(identityRoadRows(database), std::vector<std::string>({ "Valve 9" }));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(recoveryReportPathOf(report))));

    view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    server.pause();
    ASSERT_EQ(view->getAnnotationStore()->addAnnotation("Valve 10", Vector3d(3, 3, 0.5), Vector3d(0, 0, 1), 0.1),
        TieInAdded::Added);
    program.clearBoxes();
    ASSERT_TRUE(identityRoadClose(program, view));
    const std::string away = identityRoadBox(program, "has been modified");
    EXPECT_NE(away.find("1 annotation is kept in this model only, not saved yet: \"Valve 10\""), std::string::npos)
        << away;
    EXPECT_NE(away.find("does not answer"), std::string::npos) << away;
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(recoveryReportPathOf(report)))) << program.log();

    ASSERT_EQ(server.resume(), "");
    program.clearBoxes();
    program.answer("A recovery copy of this model", QStringLiteral("&Yes"));
    view = program.openReport(report);
    ASSERT_NE(view, nullptr);
    const std::string offered = identityRoadBox(program, "A recovery copy of this model");
    EXPECT_NE(offered.find("and an annotation its annotation database or file did not hold yet: \"Valve 10\""),
        std::string::npos)
        << offered;
    EXPECT_EQ(identityRoadRows(database), std::vector<std::string>({ "Valve 10", "Valve 9" }));
    ASSERT_TRUE(identityRoadClose(program, view));
}

// The other program of the read-only test; skipped when run on its own.
TEST(AnnotationIdentityRoadChild, Run)
{
    const QByteArray report = qgetenv("ORV_IDENTITY_ROAD_REPORT");
    if (report.isEmpty())
        GTEST_SKIP() << "runs only as the other program of an identity test";
    DocumentLock lock(report.toStdString(), modelReportLockExtension);
    ASSERT_EQ(lock.takeOpen(), DocumentLock::Claim::Taken);
    std::cout << "holding" << std::endl;
    std::string go;
    std::getline(std::cin, go);
}
