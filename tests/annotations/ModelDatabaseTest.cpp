// The model database against a real SQLite folder and a real MariaDB server:
// a small model saved through the program's hook and read back as a fresh
// program would, saved again in place, a save broken half-way by a trigger,
// and the refusals (names, dialects, a replaced connection). SQL Server and
// Oracle are checked as statement text.

#include "annotations/ModelDatabase.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationStore.h"
#include "annotations/SqlErrors.h"
#include "annotations/SqlModelDatabase.h"
#include "math/MatFunctions.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"
#include "support/PrivateMariaDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <unistd.h>

namespace {

std::vector<std::string> modelDbShownMessages;

int recordModelDbMessage(const char* text, int)
{
    modelDbShownMessages.push_back(text ? text : "");
    return 1;
}

ModelDbMatrix modelDbTestPose(double angle, const Vector3d& position)
{
    return modelDbMatrixOfPose(Vector3d(0.0, 0.0, angle), position);
}

// The sample's shape in small: a survey viewpoint with a point, two stations
// whose scans saw the same targets (the same names in both), awkward names,
// a system translation and a plan with two pictures.
ModelDbContent modelDbSampleContent()
{
    ModelDbContent c;
    c.systemTranslation = Vector3d(1000.25, -2000.5, 3.125);

    ModelDbViewpoint survey;
    survey.name = "Survey";
    survey.images.push_back({"Survey data", ModelDbMatrix(), {}, {}});
    survey.images.back().surveyPoints.push_back({"SP 'north'", Vector3d(1.5, 2.5, 0.75)});
    survey.images.back().surveyPoints.push_back({"SP \"süd\" 配管", Vector3d(-3.0, 4.0, 1.0)});
    // A point the viewpoint holds itself.
    survey.surveyPoints.push_back({"BM 1", Vector3d(0.25, -0.5, 2.0)});
    c.viewpoints.push_back(survey);

    for (int station = 1; station <= 2; ++station) {
        ModelDbViewpoint v;
        v.name = "Station " + std::to_string(station) + " O'Neill";
        v.matrix = modelDbTestPose(0.25 * station, Vector3d(station, -2.0 * station, 0.5));
        ModelDbImage scan;
        scan.name = "samples\\pipe-room" + std::string(station == 1 ? "" : "-2") + ".qjc";
        scan.matrix = station == 1 ? ModelDbMatrix() : modelDbTestPose(-0.5, Vector3d(0.1, 0.2, 0.3));
        for (const char* name : {"T1", "T2 'ü'"}) {
            scan.targets.push_back({name, Vector3d(station, 2.0, 3.0), Vector3f(0.5f * station, 1.5f, 2.5f),
                                    Vector3f(0.001f, -0.002f, 0.003f * station)});
            ModelDbTarget& t = scan.targets.back();
            t.pixelX = 718.25f + float(station);
            t.pixelY = 222.5f;
            t.elevation = 14440.0f;
            t.azimuth = 25873.99f;
            t.hasOrientation = station == 2;
            t.orientation = Vector3f(0.0f, 0.6f, 0.8f);
            t.targetType = 3;
            // The second scan does not use its second target.
            t.used = station == 1 || name[1] == '1';
        }
        v.images.push_back(scan);
        c.viewpoints.push_back(v);
    }

    ReportPlanRecord plan;
    plan.fileName = "plans\\ground floor.dxf";
    plan.origin = Vector3f(1.0f, 2.0f, 3.0f);
    plan.direction = 90.0f;
    plan.scale = 0.5f;
    plan.pictures.push_back({"pump 'A'.jpg", Vector3f(4.0f, 5.0f, 6.0f), 45.0f, {}});
    plan.pictures.push_back({"valve.jpg", Vector3f(-1.0f, 0.0f, 1.0f), 180.0f, {}});
    c.plans.push_back(plan);
    return c;
}

void expectSameMatrix(const ModelDbMatrix& a, const ModelDbMatrix& b, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(a.m[i], b.m[i]) << what << " element " << i;
}

void expectSamePoints(const std::vector<ReportSurveyPoint>& read, const std::vector<ReportSurveyPoint>& saved,
                      const std::string& where)
{
    ASSERT_EQ(read.size(), saved.size()) << where;
    for (std::size_t j = 0; j < saved.size(); ++j) {
        EXPECT_EQ(read[j].name, saved[j].name) << where;
        EXPECT_DOUBLE_EQ(read[j].position.x, saved[j].position.x) << where;
        EXPECT_DOUBLE_EQ(read[j].position.y, saved[j].position.y) << where;
        EXPECT_DOUBLE_EQ(read[j].position.z, saved[j].position.z) << where;
    }
}

void expectSameTargets(const std::vector<ModelDbTarget>& read, const std::vector<ModelDbTarget>& saved,
                       const std::string& where)
{
    ASSERT_EQ(read.size(), saved.size()) << where;
    for (std::size_t j = 0; j < saved.size(); ++j) {
        const ModelDbTarget& r = read[j];
        const ModelDbTarget& t = saved[j];
        EXPECT_EQ(r.name, t.name) << where;
        EXPECT_FLOAT_EQ(r.localPosition.x, t.localPosition.x) << where << " " << t.name;
        EXPECT_FLOAT_EQ(r.localPosition.z, t.localPosition.z) << where << " " << t.name;
        EXPECT_DOUBLE_EQ(r.position.x, t.position.x) << where << " " << t.name;
        EXPECT_FLOAT_EQ(r.discrepancy.z, t.discrepancy.z) << where << " " << t.name;
        EXPECT_FLOAT_EQ(r.pixelX, t.pixelX) << where << " " << t.name;
        EXPECT_FLOAT_EQ(r.pixelY, t.pixelY) << where << " " << t.name;
        EXPECT_FLOAT_EQ(r.elevation, t.elevation) << where << " " << t.name;
        EXPECT_FLOAT_EQ(r.azimuth, t.azimuth) << where << " " << t.name;
        EXPECT_EQ(r.hasOrientation, t.hasOrientation) << where << " " << t.name;
        EXPECT_FLOAT_EQ(r.orientation.y, t.orientation.y) << where << " " << t.name;
        EXPECT_EQ(r.targetType, t.targetType) << where << " " << t.name;
        EXPECT_EQ(r.used, t.used) << where << " " << t.name;
    }
}

// What the reader gives back: the model as it was saved, its targets with
// their use flags and the survey points where the model held them.
void expectSameModel(const ModelDbContent& read, const ModelDbContent& saved)
{
    EXPECT_DOUBLE_EQ(read.systemTranslation.x, saved.systemTranslation.x);
    EXPECT_DOUBLE_EQ(read.systemTranslation.y, saved.systemTranslation.y);
    EXPECT_DOUBLE_EQ(read.systemTranslation.z, saved.systemTranslation.z);
    ASSERT_EQ(read.viewpoints.size(), saved.viewpoints.size());
    for (std::size_t i = 0; i < saved.viewpoints.size(); ++i) {
        const ModelDbViewpoint& r = read.viewpoints[i];
        const ModelDbViewpoint& s = saved.viewpoints[i];
        EXPECT_EQ(r.name, s.name);
        expectSameMatrix(r.matrix, s.matrix, s.name);
        ASSERT_EQ(r.images.size(), s.images.size()) << s.name;
        for (std::size_t j = 0; j < s.images.size(); ++j) {
            EXPECT_EQ(r.images[j].name, s.images[j].name);
            expectSameMatrix(r.images[j].matrix, s.images[j].matrix, s.images[j].name);
            expectSameTargets(r.images[j].targets, s.images[j].targets, s.images[j].name);
            expectSamePoints(r.images[j].surveyPoints, s.images[j].surveyPoints, s.images[j].name);
        }
        expectSamePoints(r.surveyPoints, s.surveyPoints, s.name);
    }
    ASSERT_EQ(read.plans.size(), saved.plans.size());
    for (std::size_t i = 0; i < saved.plans.size(); ++i) {
        EXPECT_EQ(read.plans[i].fileName, saved.plans[i].fileName);
        EXPECT_FLOAT_EQ(read.plans[i].origin.y, saved.plans[i].origin.y);
        EXPECT_FLOAT_EQ(read.plans[i].scale, saved.plans[i].scale);
        ASSERT_EQ(read.plans[i].pictures.size(), saved.plans[i].pictures.size());
        for (std::size_t j = 0; j < saved.plans[i].pictures.size(); ++j) {
            EXPECT_EQ(read.plans[i].pictures[j].fileName, saved.plans[i].pictures[j].fileName);
            EXPECT_FLOAT_EQ(read.plans[i].pictures[j].position.z, saved.plans[i].pictures[j].position.z);
            EXPECT_FLOAT_EQ(read.plans[i].pictures[j].direction, saved.plans[i].pictures[j].direction);
        }
    }
}

int modelDbCount(const SqlConnection& c, const char* table)
{
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))) || !q.next())
        return -1;
    return q.value(0).toInt();
}

class ModelDatabase : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<TempHome>();
        qputenv("TEMP", QByteArray::fromStdString(home->path()));
        setAnnotationMessageFunction(recordModelDbMessage);
    }
    static void TearDownTestSuite()
    {
        setAnnotationMessageFunction(nullptr);
        PrivateMariaDb::instance().stop();
        home.reset();
    }

    void SetUp() override
    {
        static int counter = 0;
        modelName = "test" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        modelDbShownMessages.clear();
        if (GetParam() == "MariaDB") {
            std::string problem;
            ASSERT_TRUE(PrivateMariaDb::instance().start(&problem)) << "MariaDB tests need a server: " << problem;
        }
        connection = connect("mysql");
        ASSERT_TRUE(connection.isOpen());
        setModelDatabase(connection);
    }
    void TearDown() override
    {
        forgetModelDatabase();
        identityMatrixId = -1;
        if (GetParam() == "MariaDB") {
            SqlConnection admin = openSqlConnection("orv_model_admin", PrivateMariaDb::instance().rootLogin());
            QSqlQuery drop(admin.database());
            drop.exec(QString::fromStdString("DROP DATABASE IF EXISTS ORV_" + modelName));
            drop.exec(QStringLiteral("DROP DATABASE IF EXISTS ORV_MODELS"));
            removeSqlConnection(admin.name());
        }
        removeSqlConnection(QStringLiteral("mysql"));
    }

    // A new connection of its own, as a program started afresh makes it.
    SqlConnection connect(const std::string& name)
    {
        std::string error;
        SqlConnection c = GetParam() == "MariaDB"
            ? openSqlConnection(name, PrivateMariaDb::instance().rootLogin(), &error)
            : openSqliteConnection(name, folder.filePath("ORV_MODELS.sqlite").toStdString(), &error);
        EXPECT_FALSE(c.isNull()) << error;
        return c;
    }

    // A later run of the program: nothing of this one is remembered.
    void startAfresh()
    {
        forgetModelDatabase();
        identityMatrixId = -1;
        removeSqlConnection(QStringLiteral("mysql"));
        connection = connect("mysql");
        setModelDatabase(connection);
    }

    bool save(const ModelDbContent& content) { return sqlModelDatabase().saveModel(nullptr, modelName, content); }
    bool readBack(ModelDbContent& content) { return sqlModelDatabase().readModel(nullptr, modelName, content); }

    std::string database() const { return "ORV_" + modelName; }

    static std::unique_ptr<TempHome> home;
    QTemporaryDir folder;
    std::string modelName;
    SqlConnection connection;
};

std::unique_ptr<TempHome> ModelDatabase::home;

TEST_P(ModelDatabase, AModelSavedIsReadBackByAFreshProgramAsItWasSaved)
{
    const ModelDbContent saved = modelDbSampleContent();
    ASSERT_TRUE(save(saved)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());
    EXPECT_TRUE(modelDbShownMessages.empty());

    startAfresh();
    ModelDbContent back;
    ASSERT_TRUE(readBack(back)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());
    expectSameModel(back, saved);

    // The catalogue lists the model once; the targets that share names stay
    // one row per scan, each with its own values.
    std::vector<std::string> names;
    ASSERT_EQ(listModelNames(connection, &names), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), modelName), 1);
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    QSqlQuery targets(connection.database());
    ASSERT_TRUE(targets.exec(QStringLiteral("SELECT name, posLocalX FROM db_targets ORDER BY imageId, name")));
    std::vector<std::pair<std::string, double>> rows;
    while (targets.next())
        rows.emplace_back(targets.value(0).toString().toStdString(), targets.value(1).toDouble());
    const std::vector<std::pair<std::string, double>> expected
        = {{"T1", 0.5}, {"T2 'ü'", 0.5}, {"T1", 1.0}, {"T2 'ü'", 1.0}};
    EXPECT_EQ(rows, expected);
}

TEST_P(ModelDatabase, AnEarlierProgramsDatabaseReadsWholeAndTakesTheNewColumnsAtItsNextSave)
{
    const ModelDbContent saved = modelDbSampleContent();
    ASSERT_TRUE(save(saved));
    // The tables as an earlier program made them: no scan row for a survey
    // point, no scan values or use flags for a target.
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const char* const newColumns[][2] = {{"db_survey_points", "imageId"}, {"db_targets", "pixelX"},
        {"db_targets", "pixelY"}, {"db_targets", "elevation"}, {"db_targets", "azimuth"},
        {"db_targets", "activeNormal"}, {"db_targets", "normalX"}, {"db_targets", "normalY"},
        {"db_targets", "normalZ"}, {"db_targets", "targetType"}, {"db_targets", "useForRegistration"}};
    for (const auto& column : newColumns) {
        QSqlQuery drop(connection.database());
        ASSERT_TRUE(drop.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                  .arg(QLatin1String(column[0]), QLatin1String(column[1]))))
            << drop.lastError().text().toStdString();
    }

    // Read as it is: the survey's points go to its survey data, the targets
    // are used, with no scan values.
    startAfresh();
    ModelDbContent back;
    ASSERT_TRUE(readBack(back)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());
    ASSERT_EQ(back.viewpoints.size(), saved.viewpoints.size());
    std::vector<ReportSurveyPoint> surveyData = saved.viewpoints[0].images[0].surveyPoints;
    surveyData.push_back(saved.viewpoints[0].surveyPoints[0]);
    expectSamePoints(back.viewpoints[0].images[0].surveyPoints, surveyData, "the survey data");
    EXPECT_TRUE(back.viewpoints[0].surveyPoints.empty());
    const std::vector<ModelDbTarget>& targets = back.viewpoints[2].images[0].targets;
    ASSERT_EQ(targets.size(), 2u);
    for (const ModelDbTarget& t : targets) {
        EXPECT_TRUE(t.used) << t.name;
        EXPECT_EQ(t.pixelX, 0.0f) << t.name;
        EXPECT_FLOAT_EQ(t.localPosition.x, 1.0f) << t.name;
    }

    // The next save gives the tables the columns and the rows their values.
    startAfresh();
    ASSERT_TRUE(save(saved)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());
    startAfresh();
    ASSERT_TRUE(readBack(back));
    expectSameModel(back, saved);
}

TEST_P(ModelDatabase, ASecondSaveUpdatesInPlaceAndNeverRewritesTheIdentityRow)
{
    ModelDbContent content = modelDbSampleContent();
    ASSERT_TRUE(save(content));
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const char* const tables[] = {"db_model", "db_matrices", "db_viewpoints", "db_images", "db_survey_points",
                                  "db_targets", "db_plans", "db_pictures"};
    std::map<std::string, int> before;
    for (const char* table : tables)
        before[table] = modelDbCount(connection, table);

    // Another run moves a station, turns the identity scan and keeps the
    // rest; its identity row is found again by its values.
    startAfresh();
    content.viewpoints[1].matrix = modelDbTestPose(1.0, Vector3d(9.0, 8.0, 7.0));
    content.viewpoints[1].images[0].matrix = modelDbTestPose(0.75, Vector3d());
    content.viewpoints[2].matrix = ModelDbMatrix();
    content.systemTranslation = Vector3d(1.0, 2.0, 3.0);
    ASSERT_TRUE(save(content)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());

    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    for (const char* table : tables)
        EXPECT_EQ(modelDbCount(connection, table), before[table] + (std::string(table) == "db_matrices" ? 1 : 0))
            << table << ": only the turned scan gets a matrix row of its own";
    QSqlQuery identity(connection.database());
    ASSERT_TRUE(identity.exec(QStringLiteral("SELECT COUNT(*) FROM db_matrices WHERE elem1 = 1 AND elem6 = 1 AND "
                                             "elem11 = 1 AND elem16 = 1 AND elem2 = 0 AND elem13 = 0")));
    ASSERT_TRUE(identity.next());
    EXPECT_EQ(identity.value(0).toInt(), 1) << "one shared identity row, unchanged";

    startAfresh();
    ModelDbContent back;
    ASSERT_TRUE(readBack(back));
    expectSameModel(back, content);
}

// A model changed and exported again is read back as it was exported: the
// rows of what it no longer has (a viewpoint renamed, a scan and a plan
// removed, a target dropped, a survey point moved, a picture taken off) go,
// and nothing stale comes back beside it.
TEST_P(ModelDatabase, AReExportReplacesTheModelsRows)
{
    ModelDbContent content = modelDbSampleContent();
    ModelDbViewpoint extra;
    extra.name = "Station 3";
    extra.images.push_back({"samples\\annex.qjc", modelDbTestPose(0.5, Vector3d(3.0, 0.0, 0.0)), {}, {}});
    content.viewpoints.push_back(extra);
    ReportPlanRecord second;
    second.fileName = "plans\\roof.dxf";
    content.plans.push_back(second);
    ASSERT_TRUE(save(content));

    startAfresh();
    content.viewpoints[1].name = "Station 1 renamed";
    content.viewpoints[2].images[0].targets.pop_back();
    content.viewpoints[0].images[0].surveyPoints[0].position = Vector3d(1.5, 2.5, 0.875);
    content.viewpoints.pop_back();
    content.plans.pop_back();
    content.plans[0].pictures.pop_back();
    ASSERT_TRUE(save(content)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());

    startAfresh();
    ModelDbContent back;
    ASSERT_TRUE(readBack(back));
    // A moved point is a row of its own, read after those that stayed.
    for (ModelDbContent* model : { &back, &content }) {
        std::vector<ReportSurveyPoint>& points = model->viewpoints[0].images[0].surveyPoints;
        std::sort(points.begin(), points.end(),
            [](const ReportSurveyPoint& a, const ReportSurveyPoint& b) { return a.name < b.name; });
    }
    expectSameModel(back, content);
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const std::map<std::string, int> rows = { { "db_viewpoints", 3 }, { "db_images", 3 }, { "db_targets", 3 },
        { "db_survey_points", 3 }, { "db_plans", 1 }, { "db_pictures", 1 } };
    for (const auto& [table, count] : rows)
        EXPECT_EQ(modelDbCount(connection, table.c_str()), count) << table;
}

TEST_P(ModelDatabase, ASaveThatFailsHalfWayLeavesNoRows)
{
    ASSERT_TRUE(save(ModelDbContent())); // the schema, the catalogue and the model row
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const int matrices = modelDbCount(connection, "db_matrices");
    QSqlQuery trigger(connection.database());
    ASSERT_TRUE(trigger.exec(GetParam() == "MariaDB"
            ? QStringLiteral("CREATE TRIGGER refuse_second_scan BEFORE INSERT ON db_images FOR EACH ROW BEGIN IF "
                             "NEW.name LIKE '%-2.qjc' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; "
                             "END IF; END")
            : QStringLiteral("CREATE TRIGGER refuse_second_scan BEFORE INSERT ON db_images WHEN NEW.name LIKE "
                             "'%-2.qjc' BEGIN SELECT RAISE(ABORT, 'refused'); END")))
        << trigger.lastError().text().toStdString();

    EXPECT_FALSE(save(modelDbSampleContent()));
    ASSERT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_EQ(modelDbShownMessages[0].rfind("Database access failed when inserting image data. refused (error ", 0), 0u)
        << modelDbShownMessages[0];
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    EXPECT_EQ(modelDbCount(connection, "db_viewpoints"), 0);
    EXPECT_EQ(modelDbCount(connection, "db_images"), 0);
    EXPECT_EQ(modelDbCount(connection, "db_survey_points"), 0);
    EXPECT_EQ(modelDbCount(connection, "db_matrices"), matrices);
}

// The target rows of one scan, in the order they were made.
struct TargetRow {
    std::string name;
    int idd = 0;
    double posX = 0.0;
    float discrepancyZ = 0.0f;
};

std::vector<TargetRow> modelDbTargetRows(const SqlConnection& c, const std::string& scan)
{
    std::vector<TargetRow> rows;
    QSqlQuery q(c.database());
    q.prepare(QStringLiteral("SELECT t.name, t.idd, t.posX, t.discrepancyZ FROM db_targets t, db_images i WHERE "
                             "t.imageId = i.idd AND i.name = ? ORDER BY t.idd"));
    q.addBindValue(QString::fromStdString(scan));
    if (!q.exec())
        return rows;
    while (q.next())
        rows.push_back({q.value(0).toString().toStdString(), q.value(1).toInt(), q.value(2).toDouble(),
                        q.value(3).toFloat()});
    return rows;
}

ModelDbTarget modelDbTestTarget(const std::string& name, double x)
{
    return {name, Vector3d(x, 2.0, 3.0), Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, float(x) / 1000.0f)};
}

// One station of two turned scans holding these targets.
ModelDbContent modelDbTwoScans(const std::string& first, std::vector<ModelDbTarget> firstTargets,
                               const std::string& second, std::vector<ModelDbTarget> secondTargets)
{
    ModelDbViewpoint station;
    station.name = "Station";
    station.images = {{first, modelDbTestPose(0.5, Vector3d(1.0, 2.0, 3.0)), std::move(firstTargets), {}},
                      {second, modelDbTestPose(0.25, Vector3d(4.0, 5.0, 6.0)), std::move(secondTargets), {}}};
    ModelDbContent content;
    content.viewpoints.push_back(std::move(station));
    return content;
}

// A save again with new values, a new target, a name given twice, a name
// that differs from a stored one only in case, and a scan of more targets
// than one statement carries: every stored target keeps its row and ends
// with the values the last of its entries gave, as saving them one by one
// leaves them; a name the server holds equal to a stored one (MySQL ignores
// case, SQLite does not) updates that row.
TEST_P(ModelDatabase, TargetsKeepTheirRowsAndEndAsSavingThemOneByOneLeavesThem)
{
    std::vector<ModelDbTarget> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(modelDbTestTarget("P" + std::to_string(i), i));
    ModelDbContent content = modelDbTwoScans(
        "small.qjc", {modelDbTestTarget("T1", 1.0), modelDbTestTarget("T2", 2.0)}, "big.qjc", many);
    ASSERT_TRUE(save(content));
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const std::vector<TargetRow> smallBefore = modelDbTargetRows(connection, "small.qjc");
    const std::vector<TargetRow> bigBefore = modelDbTargetRows(connection, "big.qjc");
    ASSERT_EQ(smallBefore.size(), 2u);
    ASSERT_EQ(bigBefore.size(), 300u);

    QSqlQuery same(connection.database());
    ASSERT_TRUE(same.exec(QStringLiteral("SELECT CASE WHEN 't2' = 'T2' THEN 1 ELSE 0 END")) && same.next());
    const bool serverIgnoresCase = same.value(0).toInt() == 1;
    same.finish();

    startAfresh();
    ModelDbImage& smallAgain = content.viewpoints[0].images[0];
    smallAgain.targets = {modelDbTestTarget("T1", 10.0), modelDbTestTarget("T2", 20.0), modelDbTestTarget("T3", 30.0),
                          modelDbTestTarget("t2", 22.0), modelDbTestTarget("T1", 11.0)};
    for (ModelDbTarget& t : content.viewpoints[0].images[1].targets)
        t = modelDbTestTarget(t.name, t.position.x + 1000.0);
    ASSERT_TRUE(save(content)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());
    EXPECT_TRUE(modelDbShownMessages.empty());

    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const std::vector<TargetRow> smallAfter = modelDbTargetRows(connection, "small.qjc");
    ASSERT_EQ(smallAfter.size(), serverIgnoresCase ? 3u : 4u);
    EXPECT_EQ(smallAfter[0].name, "T1");
    EXPECT_EQ(smallAfter[0].idd, smallBefore[0].idd);
    EXPECT_EQ(smallAfter[0].posX, 11.0);
    EXPECT_FLOAT_EQ(smallAfter[0].discrepancyZ, 0.011f);
    EXPECT_EQ(smallAfter[1].name, "T2");
    EXPECT_EQ(smallAfter[1].idd, smallBefore[1].idd);
    EXPECT_EQ(smallAfter[1].posX, serverIgnoresCase ? 22.0 : 20.0);
    EXPECT_EQ(smallAfter[2].name, "T3");
    EXPECT_EQ(smallAfter[2].posX, 30.0);
    if (!serverIgnoresCase) {
        EXPECT_EQ(smallAfter[3].name, "t2");
        EXPECT_EQ(smallAfter[3].posX, 22.0);
    }

    const std::vector<TargetRow> bigAfter = modelDbTargetRows(connection, "big.qjc");
    ASSERT_EQ(bigAfter.size(), 300u);
    for (std::size_t i = 0; i < bigAfter.size(); ++i) {
        EXPECT_EQ(bigAfter[i].idd, bigBefore[i].idd) << bigBefore[i].name;
        EXPECT_EQ(bigAfter[i].name, bigBefore[i].name);
        EXPECT_EQ(bigAfter[i].posX, bigBefore[i].posX + 1000.0) << bigBefore[i].name;
    }
}

// A target the server refuses skips the rest of its scan only: it is named,
// the targets before it and the other scans are saved, and so is the model.
TEST_P(ModelDatabase, ARefusedTargetSkipsTheRestOfItsScanOnly)
{
    ModelDbContent content = modelDbTwoScans("first.qjc", {modelDbTestTarget("A1", 1.0), modelDbTestTarget("A2", 2.0)},
                                             "second.qjc", {modelDbTestTarget("B1", 1.0)});
    ASSERT_TRUE(save(content));
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    QSqlQuery trigger(connection.database());
    ASSERT_TRUE(trigger.exec(GetParam() == "MariaDB"
            ? QStringLiteral("CREATE TRIGGER refuse_bad_target BEFORE INSERT ON db_targets FOR EACH ROW BEGIN IF "
                             "NEW.name = 'BAD' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END")
            : QStringLiteral("CREATE TRIGGER refuse_bad_target BEFORE INSERT ON db_targets WHEN NEW.name = 'BAD' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")))
        << trigger.lastError().text().toStdString();
    trigger.finish();

    startAfresh();
    content.viewpoints[0].images[0].targets
        = {modelDbTestTarget("A1", 10.0), modelDbTestTarget("BAD", 0.0), modelDbTestTarget("A2", 20.0)};
    content.viewpoints[0].images[1].targets = {modelDbTestTarget("B1", 10.0), modelDbTestTarget("B2", 20.0)};
    EXPECT_TRUE(save(content));
    ASSERT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_EQ(
        modelDbShownMessages[0].rfind("Database access failed when inserting target data. refused (error ", 0), 0u)
        << modelDbShownMessages[0];

    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const std::vector<TargetRow> firstRows = modelDbTargetRows(connection, "first.qjc");
    ASSERT_EQ(firstRows.size(), 2u);
    EXPECT_EQ(firstRows[0].posX, 10.0) << "saved before the refused target";
    EXPECT_EQ(firstRows[1].posX, 2.0) << "skipped after it";
    const std::vector<TargetRow> secondRows = modelDbTargetRows(connection, "second.qjc");
    ASSERT_EQ(secondRows.size(), 2u);
    EXPECT_EQ(secondRows[0].posX, 10.0);
    EXPECT_EQ(secondRows[1].name, "B2");
}

// The scans' idd and name in row order.
std::vector<std::pair<int, std::string>> modelDbScanRows(const SqlConnection& c)
{
    std::vector<std::pair<int, std::string>> rows;
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("SELECT idd, name FROM db_images ORDER BY idd")))
        return rows;
    while (q.next())
        rows.emplace_back(q.value(0).toInt(), q.value(1).toString().toStdString());
    return rows;
}

// An older save keyed a scan by the node's name alone; a later one names it
// by its path. The older row takes the new name and keeps its idd and its
// targets (the scan is not listed twice); a scan whose name is unchanged,
// and every later save, leave the rows as they are; a row the new name has
// already is the one kept, the older row is left alone.
TEST_P(ModelDatabase, AnOlderScanRowTakesTheNameItIsSavedByNowAndKeepsItsTargets)
{
    ModelDbContent content = modelDbTwoScans("s1.qjc", {modelDbTestTarget("T1", 1.0), modelDbTestTarget("T2", 2.0)},
                                             "s2.qjc", {modelDbTestTarget("B1", 1.0)});
    ASSERT_TRUE(save(content));
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const std::vector<std::pair<int, std::string>> before = modelDbScanRows(connection);
    ASSERT_EQ(before.size(), 2u);
    const std::vector<TargetRow> targetsBefore = modelDbTargetRows(connection, "s1.qjc");
    ASSERT_EQ(targetsBefore.size(), 2u);

    const std::string path = "/site/./scans/s1 'O\'Neill'.qjc";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first save by path" : "saved again");
        startAfresh();
        content.viewpoints[0].images[0].name = path;
        content.viewpoints[0].images[0].formerName = "s1.qjc";
        content.viewpoints[0].images[0].matrix = modelDbTestPose(0.125 * (run + 1), Vector3d(7.0, 8.0, 9.0));
        ASSERT_TRUE(save(content)) << (modelDbShownMessages.empty() ? "" : modelDbShownMessages.back());
        ASSERT_EQ(selectModelDatabase(database(), connection), 0);
        const std::vector<std::pair<int, std::string>> rows = modelDbScanRows(connection);
        const std::vector<std::pair<int, std::string>> expected
            = {{before[0].first, path}, {before[1].first, "s2.qjc"}};
        EXPECT_EQ(rows, expected);
        const std::vector<TargetRow> targets = modelDbTargetRows(connection, path);
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(targets[0].idd, targetsBefore[0].idd);
        EXPECT_EQ(targets[1].idd, targetsBefore[1].idd);
        EXPECT_TRUE(modelDbTargetRows(connection, "s1.qjc").empty());
    }
    startAfresh();
    ModelDbContent back;
    ASSERT_TRUE(readBack(back));
    expectSameModel(back, content);

    // Rows of both names (an older program saved the model again): the row
    // of the new name is updated, and the older one, of a scan the model no
    // longer has by that name, goes: the model read back is the one saved.
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    QSqlQuery older(connection.database());
    ASSERT_TRUE(older.prepare(QStringLiteral("INSERT INTO db_images(name, viewpointId, matrixId) "
                                             "SELECT ?, viewpointId, matrixId FROM db_images WHERE idd = ?")));
    older.addBindValue(QStringLiteral("s1.qjc"));
    older.addBindValue(before[0].first);
    ASSERT_TRUE(older.exec()) << older.lastError().text().toStdString();
    older.finish();
    startAfresh();
    ASSERT_TRUE(save(content));
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    const std::vector<std::pair<int, std::string>> both = modelDbScanRows(connection);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], (std::pair<int, std::string>(before[0].first, path)));
    EXPECT_EQ(both[1].second, "s2.qjc");
}

TEST_P(ModelDatabase, AModelWithoutAllItsTablesIsNotRead)
{
    ASSERT_TRUE(save(modelDbSampleContent()));
    ASSERT_EQ(selectModelDatabase(database(), connection), 0);
    QSqlQuery drop(connection.database());
    ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE db_pictures")));
    ModelDbContent back;
    EXPECT_FALSE(readBack(back));
    EXPECT_NE(checkModelSchema(database(), connection), 0);
    // Creating it again stops at the first table that is there.
    EXPECT_EQ(createModelSchema(database(), connection), 35);
}

TEST_P(ModelDatabase, RegisteringANameTwiceListsItOnce)
{
    for (int i = 0; i < 2; ++i) {
        std::string name = modelName;
        ASSERT_EQ(registerModelName(connection, name), 30) << "no database of that name exists yet";
        EXPECT_EQ(name, database());
    }
    std::vector<std::string> names;
    ASSERT_EQ(listModelNames(connection, &names), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), modelName), 1);
    // Where the catalogue is, as the user is told.
    EXPECT_EQ(modelDatabasePlace(connection),
        GetParam() == "MariaDB" ? "the database server \"" + PrivateMariaDb::instance().rootLogin().host + "\" (port "
                + std::to_string(PrivateMariaDb::instance().port()) + ")"
                                : "the folder " + folder.path().toStdString());
}

TEST_P(ModelDatabase, DatabaseNamesOutsideTheAllowedCharactersAreRefused)
{
    for (const char* name : {"ORV_a;DROP DATABASE ORV_MODELS", "../ORV_x", "ORV_a b", ""}) {
        EXPECT_EQ(selectModelDatabase(name, connection), 30) << name;
        EXPECT_EQ(selectModelDatabase(name, connection, true), 27) << name;
    }
    std::string quoted = "it's \"mine\"";
    EXPECT_EQ(registerModelName(connection, quoted), 30);
    std::vector<std::string> names;
    ASSERT_EQ(listModelNames(connection, &names), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string("it's \"mine\"")), 1)
        << "the name itself is a bound value";
}

// The catalogue lists a model once an export of it committed, and only
// then: a first export that fails leaves nothing to choose, one that fails
// later keeps the export before it. A model the catalogue lists whose
// database holds nothing of it (an export of an earlier program that did not
// end) or is not there is said to be so, not opened empty.
TEST_P(ModelDatabase, TheCatalogueListsAModelOnlyOnceAnExportOfItCommitted)
{
    const auto listed = [this] {
        std::vector<std::string> names;
        listModelNames(connection, &names);
        return std::count(names.begin(), names.end(), modelName) == 1;
    };
    const auto refuseViewpoints = [this](bool on) {
        ASSERT_EQ(selectModelDatabase(database(), connection), 0);
        QSqlQuery trigger(connection.database());
        if (!on) {
            ASSERT_TRUE(trigger.exec(QStringLiteral("DROP TRIGGER refuse_viewpoint")));
            return;
        }
        ASSERT_TRUE(trigger.exec(GetParam() == "MariaDB"
                ? QStringLiteral("CREATE TRIGGER refuse_viewpoint BEFORE INSERT ON db_viewpoints FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no viewpoints today'")
                : QStringLiteral("CREATE TRIGGER refuse_viewpoint BEFORE INSERT ON db_viewpoints BEGIN SELECT "
                                 "RAISE(ABORT, 'no viewpoints today'); END")))
            << trigger.lastError().text().toStdString();
    };
    // The tables are there (an export made them) when the first export
    // fails half-way.
    ASSERT_EQ(createModelSchema(database(), connection), 0);
    refuseViewpoints(true);
    const ModelDbContent first = modelDbSampleContent();
    EXPECT_FALSE(save(first));
    ASSERT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_EQ(modelDbShownMessages[0].rfind(
                  "Database access failed when inserting viewpoint data. no viewpoints today (error ", 0),
        0u)
        << modelDbShownMessages[0];
    EXPECT_FALSE(listed());

    // Nothing to open either, and nothing of it is said to be there.
    modelDbShownMessages.clear();
    ModelDbContent back;
    EXPECT_FALSE(readBack(back));
    ASSERT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_NE(modelDbShownMessages[0].find(
                  "The model \"" + modelName + "\" cannot be opened: its database " + database() + " in "),
        std::string::npos)
        << modelDbShownMessages[0];
    EXPECT_NE(modelDbShownMessages[0].find("holds nothing of it; an export of it did not end."), std::string::npos)
        << modelDbShownMessages[0];

    refuseViewpoints(false);
    ASSERT_TRUE(save(first));
    EXPECT_TRUE(listed());

    // A later export that fails keeps the one before.
    refuseViewpoints(true);
    ModelDbContent later = first;
    later.viewpoints.push_back(first.viewpoints.back());
    later.viewpoints.back().name = "Station 3";
    modelDbShownMessages.clear();
    EXPECT_FALSE(save(later));
    EXPECT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_TRUE(listed());
    startAfresh();
    ASSERT_TRUE(readBack(back));
    expectSameModel(back, first);

    // A model an earlier program listed before its export ended.
    std::string name = modelName + "_unended";
    ASSERT_EQ(createModelSchema("ORV_" + name, connection), 0);
    const std::string unended = name;
    ASSERT_EQ(registerModelName(connection, name), 0);
    modelDbShownMessages.clear();
    EXPECT_FALSE(sqlModelDatabase().readModel(nullptr, unended, back));
    ASSERT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_NE(modelDbShownMessages[0].find("holds nothing of it; an export of it did not end. Export the model again "
                                           "from its report."),
        std::string::npos)
        << modelDbShownMessages[0];
    // And one listed whose database is not there at all.
    std::string gone = modelName + "_gone";
    EXPECT_EQ(registerModelName(connection, gone), 30);
    modelDbShownMessages.clear();
    EXPECT_FALSE(sqlModelDatabase().readModel(nullptr, modelName + "_gone", back));
    ASSERT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_NE(modelDbShownMessages[0].find(" lists it, but its database " + gone + " is not there."), std::string::npos)
        << modelDbShownMessages[0];
    if (GetParam() == "MariaDB") {
        SqlConnection admin = openSqlConnection("orv_model_unended", PrivateMariaDb::instance().rootLogin());
        QSqlQuery drop(admin.database());
        drop.exec(QString::fromStdString("DROP DATABASE IF EXISTS ORV_" + unended));
        removeSqlConnection(admin.name());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ModelDatabase, ::testing::Values("SQLite", "MariaDB"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- without a server ----

int modelDbPromptCalls = 0;
SqlConnection modelDbCancelledPrompt(const std::string&)
{
    ++modelDbPromptCalls;
    return {};
}

TEST(ModelDatabaseConnection, SqliteFilesLiveInTheModelFolderElseTheUsersDataFolder)
{
    // A connection made without a file, as the dialog makes one when its
    // field is left empty.
    for (const bool withModelFolder : { true, false }) {
        SCOPED_TRACE(withModelFolder ? "model folder" : "no model folder");
        TempHome home;
        qputenv("XDG_DATA_HOME", (home.path() + "/data").c_str());
        QTemporaryDir models;
        GlobalVariables options;
        GlobalVariables* savedGv = gv;
        gv = &options;
        gv->defaultModDir = withModelFolder ? models.path().toStdString() : std::string();
        SqlServerLogin login;
        login.driver = "QSQLITE3";
        std::string error;
        const SqlConnection c = openSqlConnection("orv_sqlite_folder", login, &error);
        ASSERT_TRUE(c.isOpen()) << error;

        // As a save makes them: the model's database, then its catalogue row.
        if (checkModelSchema("ORV_piperoom", c) != 0) {
            EXPECT_EQ(createModelSchema("ORV_piperoom", c), 0);
        }
        std::string name = "piperoom";
        EXPECT_EQ(registerModelName(c, name), 0);
        EXPECT_EQ(name, "ORV_piperoom");
        const QString folder
            = withModelFolder ? models.path() : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        EXPECT_TRUE(folder.startsWith(withModelFolder ? models.path() : QString::fromStdString(home.path())))
            << folder.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "/ORV_MODELS.sqlite")) << folder.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "/ORV_piperoom.sqlite")) << folder.toStdString();
        EXPECT_FALSE(QFileInfo::exists("/ORV_MODELS.sqlite"));
        EXPECT_FALSE(QFileInfo::exists("/ORV_piperoom.sqlite"));
        QFile::remove("/ORV_MODELS.sqlite");
        QFile::remove("/ORV_piperoom.sqlite");
        removeSqlConnection(c.name());
        gv = savedGv;
        qunsetenv("XDG_DATA_HOME");
    }
}

TEST(ModelDatabaseConnection, AModelFolderGivenRelativeIsNeverTheStartFolderAndTheModelIsFoundFromAnywhere)
{
    // "./" is the model folder of a fresh options file: relative to
    // whatever folder the program happens to start in.
    for (const char* modelFolder : { "./", "models", "" }) {
        SCOPED_TRACE(modelFolder);
        TempHome home;
        qputenv("XDG_DATA_HOME", (home.path() + "/data").c_str());
        QTemporaryDir start;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(QDir(start.path()).mkdir("models"));
        const QString startedIn = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(start.path()));
        GlobalVariables options;
        GlobalVariables* savedGv = gv;
        gv = &options;
        gv->defaultModDir = modelFolder;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);

        const SqlConnection saving = openSqliteConnection("orv_sqlite_relative", std::string());
        ASSERT_TRUE(saving.isOpen());
        if (checkModelSchema("ORV_piperoom", saving) != 0) {
            EXPECT_EQ(createModelSchema("ORV_piperoom", saving), 0);
        }
        std::string name = "piperoom";
        EXPECT_EQ(registerModelName(saving, name), 0);
        EXPECT_EQ(modelDatabasePlace(saving), "the folder " + data.toStdString());
        removeSqlConnection(saving.name());
        EXPECT_TRUE(QFileInfo::exists(data + "/ORV_MODELS.sqlite")) << data.toStdString();
        EXPECT_TRUE(QFileInfo::exists(data + "/ORV_piperoom.sqlite"));
        EXPECT_TRUE(QDir(start.path()).entryList({ "*.sqlite" }, QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(start.path() + "/models").entryList({ "*.sqlite" }, QDir::Files).isEmpty());

        // A program started in another folder finds it.
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
        const SqlConnection reading = openSqliteConnection("orv_sqlite_relative", std::string());
        std::vector<std::string> names;
        EXPECT_EQ(listModelNames(reading, &names), 0);
        EXPECT_EQ(names, std::vector<std::string> { "piperoom" });
        EXPECT_EQ(checkModelSchema("ORV_piperoom", reading), 0);
        removeSqlConnection(reading.name());

        QDir::setCurrent(startedIn);
        gv = savedGv;
        qunsetenv("XDG_DATA_HOME");
    }
}

TEST(ModelDatabaseConnection, ACachedConnectionReplacedInQtIsNotUsed)
{
    QTemporaryDir folder;
    const SqlConnection first = openSqliteConnection("mysql", folder.filePath("ORV_MODELS.sqlite").toStdString());
    ASSERT_TRUE(first.isOpen());
    setModelDatabase(first);
    setDatabaseConnectionPrompt(modelDbCancelledPrompt);
    modelDbPromptCalls = 0;

    SqlConnection got;
    EXPECT_TRUE(getModelDatabase(&got, false));
    EXPECT_EQ(modelDbPromptCalls, 0) << "a cached connection asks nothing";

    // Another part of the program registers its own "mysql".
    const SqlConnection other = openSqliteConnection("mysql", folder.filePath("other.sqlite").toStdString());
    ASSERT_TRUE(other.isOpen());
    EXPECT_FALSE(getModelDatabase(&got, false));
    EXPECT_EQ(modelDbPromptCalls, 1) << "the replaced one is dropped and the user asked again";

    setDatabaseConnectionPrompt(nullptr);
    forgetModelDatabase();
    removeSqlConnection(QStringLiteral("mysql"));
}

TEST(ModelDatabaseConnection, AConnectionOfNoKnownDialectRunsNothing)
{
    QTemporaryDir folder;
    const SqlConnection sqlite = openSqliteConnection("orv_model_dialect", folder.filePath("x.sqlite").toStdString());
    ASSERT_TRUE(sqlite.isOpen());
    const SqlConnection unknown(sqlite.name(), DialectNone);
    EXPECT_FALSE(runModelDbStatement(unknown, modelDb::probeTables[0]).isActive());
    double m[16] = {};
    EXPECT_EQ(selectMatrix(unknown, 1, m), 27);
    removeSqlConnection(sqlite.name());
}

// The statement texts of the servers this machine has none of.
TEST(ModelDatabaseStatements, SqlServerAndOracleTextsAreThePartsOwnWithBoundValues)
{
    struct Case {
        const SqlStatementTable* table;
        const char* sqlServer;
        const char* oracle;
    };
    const Case cases[] = {
        {&modelDb::createCatalogue, "CREATE DATABASE ORV_MODELS", "CREATE DATABASE ORV_MODELS"},
        {&modelDb::selectCatalogue, "USE ORV_MODELS", "USE ORV_MODELS"},
        {&modelDb::createCatalogueTable, "CREATE TABLE db_models(name varchar(255))",
         "CREATE TABLE db_models(name varchar(255))"},
        {&modelDb::addModelName, "INSERT INTO db_models (name) VALUES (?)",
         "INSERT INTO db_models (name) VALUES (?)"},
        {&modelDb::listModelNames, "SELECT name FROM db_models", "SELECT name FROM db_models"},
        // The key of the row inserted last, asked after every insert.
        {&sqlLastInsertId, "SELECT @@IDENTITY", "SELECT LAST_INSERT_ID()"},
        {&modelDb::findModelName, "SELECT name FROM db_models WHERE name = ?",
         "SELECT name FROM db_models WHERE name = ?"},
        {&modelDb::updateModelRecord,
         "UPDATE db_model SET modifiedTime = getDate(), modifiedBy = user, systemTransX = ?, systemTransY = ?, "
         "systemTransZ = ?",
         "UPDATE db_model SET modifiedTime = now(), modifiedBy = user(), systemTransX = ?, systemTransY = ?, "
         "systemTransZ = ?"},
        {&modelDb::createTables[2],
         "CREATE TABLE db_viewpoints( idd INT IDENTITY(1,1) primary key CLUSTERED, name varchar(255) NOT NULL, "
         "matrixId INT NOT NULL)",
         "CREATE TABLE db_viewpoints( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\tname varchar(255) NOT NULL, "
         "\t\tmatrixId INT NOT NULL, \t\tprimary key(idd))"},
        {&modelDb::insertViewpoint, "INSERT INTO db_viewpoints(name,\tmatrixId) VALUES (?, ?)",
         "INSERT INTO db_viewpoints(name,\tmatrixId) VALUES (?, ?)"},
        {&modelDb::updateTarget,
         "UPDATE db_targets SET posX = ?, posY = ?, posZ = ?, posLocalX = ?, posLocalY = ?, posLocalZ = ?, "
         "discrepancyX = ?, discrepancyY = ?, discrepancyZ = ?, pixelX = ?, pixelY = ?, elevation = ?, azimuth = ?, "
         "activeNormal = ?, normalX = ?, normalY = ?, normalZ = ?, targetType = ?, useForRegistration = ? WHERE "
         "name = ? AND imageId = ?",
         nullptr},
        {&modelDb::insertPicture,
         "INSERT INTO db_pictures(planId, name, posX, posY, posZ, direction) VALUES (?, ?, ?, ?, ?, ?)", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ((*c.table)[DialectSqlServer], c.sqlServer);
        EXPECT_STREQ((*c.table)[DialectOracle], c.oracle ? c.oracle : c.sqlServer);
    }
    // Every statement a save or a read runs has its Oracle text.
    namespace db = modelDb;
    std::vector<const SqlStatementTable*> all = {&db::createCatalogue, &db::selectCatalogue, &db::createCatalogueTable,
        &db::findModelName, &db::addModelName, &db::listModelNames, &db::insertIdentityMatrix,
        &db::findIdentityMatrix, &db::probeModelRecord, &db::updateModelRecord, &db::insertModelRecord,
        &db::selectModelRecord, &db::insertMatrix, &db::updateMatrix, &db::selectMatrixElements, &db::findViewpoint,
        &db::insertViewpoint, &db::updateViewpoint, &db::findImage, &db::insertImage, &db::updateImage,
        &db::findSurveyPoint, &db::insertSurveyPoint, &db::moveSurveyPoint, &db::findTarget, &db::insertTarget, &db::updateTarget,
        &db::findPlan, &db::insertPlan, &db::updatePlan, &db::findPicture, &db::insertPicture, &db::updatePicture,
        &db::selectViewpoints, &db::selectImages, &db::selectSurveyPoints, &db::selectTargets, &db::selectPlans,
        &db::selectPictures,
        &sqlLastInsertId};
    for (int i = 0; i < 8; ++i)
        all.insert(all.end(), {&db::probeTables[i], &db::createTables[i]});
    for (const SqlStatementTable& index : db::createKeyIndexes)
        all.push_back(&index);
    for (const SqlStatementTable* table : all)
        EXPECT_NE((*table)[DialectOracle], nullptr) << (*table)[DialectMySql];
    // The log shows the SQL Server form with the values written in, quoted.
    EXPECT_EQ(loggedStatement(modelDb::insertImage, {QStringLiteral("O'Brien.qjc"), 3, 7}),
              "INSERT INTO db_images(name, viewpointId, matrixId) VALUES ('O''Brien.qjc', 3, 7)");
}

TEST(ModelDatabaseStatements, OnlyTheExactIdentityIsTheIdentity)
{
    ModelDbMatrix m;
    EXPECT_TRUE(isIdentityMatrix(m.m));
    m.m[0] = 0.9999999;
    EXPECT_FALSE(isIdentityMatrix(m.m));
    EXPECT_TRUE(isIdentityMatrix(modelDbMatrixOfPose(Vector3d(), Vector3d()).m));
    // A pose goes into storage order (translation in the last row) and back.
    const ModelDbMatrix stored = modelDbMatrixOfPose(Vector3d(0.1, -0.2, 0.3), Vector3d(4.0, 5.0, 6.0));
    EXPECT_DOUBLE_EQ(stored.m[12], 4.0);
    EXPECT_DOUBLE_EQ(stored.m[14], 6.0);
    Vector3d r;
    Vector3d p;
    poseOfModelDbMatrix(stored, r, p);
    EXPECT_NEAR(r.y, -0.2, 1e-12);
    EXPECT_NEAR(p.y, 5.0, 1e-12);
}

} // namespace

// The model database across a restart of its server: an export while the
// server is away says why, naming it with its port; once it is back the
// next export and read connect again by themselves.
TEST(ModelDatabaseConnection, AServerThatComesBackIsUsedAgain)
{
    PrivateMariaDb& server = PrivateMariaDb::instance();
    std::string problem;
    ASSERT_TRUE(server.start(&problem)) << "the test needs a MariaDB server: " << problem;
    TempHome home;
    setAnnotationMessageFunction(recordModelDbMessage);
    modelDbShownMessages.clear();
    const std::string model = "restart" + std::to_string(::getpid());
    std::string error;
    const SqlConnection connection = openSqlConnection("mysql", server.rootLogin(), &error);
    ASSERT_TRUE(connection.isOpen()) << error;
    setModelDatabase(connection);
    const ModelDbContent content = modelDbSampleContent();
    ASSERT_TRUE(sqlModelDatabase().saveModel(nullptr, model, content)) << modelDbShownMessages.front();

    server.pause();
    EXPECT_FALSE(sqlModelDatabase().saveModel(nullptr, model, content));
    ASSERT_EQ(modelDbShownMessages.size(), 1u);
    EXPECT_EQ(modelDbShownMessages[0].rfind("Database connection failed: the database server \"127.0.0.1\" (port "
                      + std::to_string(server.port()) + ") does not answer",
                  0),
        0u)
        << modelDbShownMessages[0];

    ASSERT_EQ(server.resume(), "");
    modelDbShownMessages.clear();
    EXPECT_TRUE(sqlModelDatabase().saveModel(nullptr, model, content))
        << (modelDbShownMessages.empty() ? std::string() : modelDbShownMessages.front());
    // A server restarted under a connection that did not notice: the lost
    // connection is made again too.
    server.pause();
    ASSERT_EQ(server.resume(), "");
    ModelDbContent back;
    EXPECT_TRUE(sqlModelDatabase().readModel(nullptr, model, back))
        << (modelDbShownMessages.empty() ? std::string() : modelDbShownMessages.front());
    expectSameModel(back, content);
    std::vector<std::string> names;
    ASSERT_EQ(listModelNames(connection, &names), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), model), 1);
    EXPECT_TRUE(modelDbShownMessages.empty());

    QSqlQuery drop(connection.database());
    drop.exec(QString::fromStdString("DROP DATABASE IF EXISTS ORV_" + model));
    drop.exec(QStringLiteral("DROP DATABASE IF EXISTS ORV_MODELS"));
    forgetModelDatabase();
    identityMatrixId = -1;
    removeSqlConnection(QStringLiteral("mysql"));
    setAnnotationMessageFunction(nullptr);
    server.stop();
}
