#pragma once
// The model database: a registered model kept in SQL tables, one database per
// model ("ORV_" + the model name) and the catalogue "ORV_MODELS" whose table
// db_models lists the model names.
//
// A model database holds eight tables: db_model (one row: the model record
// with its system translation), db_matrices (4x4 transforms, 16 doubles in
// storage order: row-major, translation in the last row), db_viewpoints,
// db_images (scan nodes), db_survey_points, db_targets, db_plans and
// db_pictures. Every transform equal to the identity refers to one shared
// identity row of db_matrices, which is never rewritten.
//
// On a server every database lives on the one connection and is selected by
// name. SQLite keeps a file per database: "<database>.sqlite" in the folder
// of the connection's file when it was opened on one named with its folder,
// else in the options' model folder when that is a full path, else in the
// user's data folder (~/.local/share/orvNT); selecting a database reopens
// the connection on its file.
//
// Every operation takes the connection (which carries its dialect) and
// returns a status code of statusMessageTable: 0 success, 29 no records, else
// what sqlErrorToStatus made of the server's error. Values are always bound;
// every statement is logged in its SQL Server form (SqlStatements.h). A
// connection of a dialect the tables have no text for is refused (27).

#include "annotations/SqlConnection.h"
#include "annotations/SqlStatements.h"
#include "math/Vector3.h"

#include <QSqlQuery>

#include <map>
#include <memory>
#include <set>

#include <string>
#include <vector>

struct ReportPlanRecord;
struct ModelDbTarget;

// ---- statements (the text of each dialect: MySQL, SQL Server, Oracle, SQLite) ----
namespace modelDb {
extern const SqlStatementTable createCatalogue;
extern const SqlStatementTable selectCatalogue;
extern const SqlStatementTable createCatalogueTable;
extern const SqlStatementTable findModelName;
extern const SqlStatementTable addModelName;
extern const SqlStatementTable listModelNames;
extern const SqlStatementTable findDatabase;
// The probes and CREATE TABLE statements of the eight tables, in the order
// db_model, db_matrices, db_viewpoints, db_images, db_survey_points,
// db_targets, db_plans, db_pictures.
extern const SqlStatementTable probeTables[8];
extern const SqlStatementTable createTables[8];
// The indexes of the keys rows are looked up by, made with the tables.
extern const SqlStatementTable createKeyIndexes[3];
extern const SqlStatementTable insertIdentityMatrix;
extern const SqlStatementTable findIdentityMatrix;

extern const SqlStatementTable probeModelRecord;
extern const SqlStatementTable updateModelRecord;
extern const SqlStatementTable insertModelRecord;
extern const SqlStatementTable selectModelRecord;
extern const SqlStatementTable insertMatrix;
extern const SqlStatementTable updateMatrix;
extern const SqlStatementTable selectMatrixElements;
extern const SqlStatementTable findViewpoint;
extern const SqlStatementTable insertViewpoint;
extern const SqlStatementTable updateViewpoint;
extern const SqlStatementTable findImage;
extern const SqlStatementTable insertImage;
extern const SqlStatementTable updateImage;
extern const SqlStatementTable renameImage;
extern const SqlStatementTable findSurveyPoint;
extern const SqlStatementTable insertSurveyPoint;
extern const SqlStatementTable moveSurveyPoint;
extern const SqlStatementTable findTarget;
extern const SqlStatementTable selectStoredTargets;
extern const SqlStatementTable insertTarget;
extern const SqlStatementTable updateTarget;
extern const SqlStatementTable findPlan;
extern const SqlStatementTable insertPlan;
extern const SqlStatementTable updatePlan;
extern const SqlStatementTable findPicture;
extern const SqlStatementTable insertPicture;
extern const SqlStatementTable updatePicture;

// What the model reader selects.
extern const SqlStatementTable savedKeys[6];
extern const SqlStatementTable deleteSaved[6];
extern const SqlStatementTable selectViewpointNames;
extern const SqlStatementTable renameViewpoint;
extern const SqlStatementTable selectViewpoints;
extern const SqlStatementTable selectImages;
extern const SqlStatementTable selectSurveyPoints;
extern const SqlStatementTable selectTargets;
extern const SqlStatementTable selectPlans;
extern const SqlStatementTable selectPictures;
} // namespace modelDb

// The idd of the shared identity row of the database selected last
// (checkModelSchema, createModelSchema); -1 while none is known.
extern int identityMatrixId;

// Runs one statement of the tables above with its values bound; the caller
// tests the query for being active. A connection that is not open, or of a
// dialect without a text, runs nothing (the query stays inactive).
QSqlQuery runModelDbStatement(const SqlConnection& connection, const SqlStatementTable& table,
                              const QVariantList& values = {});
// The status of a statement that did not run: what the server said, 27 when
// nothing ran at all.
int modelDbStatus(const QSqlQuery& query, const SqlConnection& connection);

// The statements of one save on one connection: each statement is prepared
// on its first use and run again with new values after, as a save of
// thousands of scans runs tens of thousands of them. Every run is logged as
// runModelDbStatement logs it. The queries end with the object: let it go
// before the transaction is committed.
class ModelDbStatements {
public:
    explicit ModelDbStatements(const SqlConnection& connection);
    ~ModelDbStatements();
    ModelDbStatements(const ModelDbStatements&) = delete;
    ModelDbStatements& operator=(const ModelDbStatements&) = delete;

    const SqlConnection& connection() const { return conn; }
    // Runs the statement with its values bound (a statement without values
    // runs unprepared, as runStatement runs it): the query, the statement's
    // until it runs again, to read rows from; null when it failed or could
    // not run at all (failure() then says why).
    QSqlQuery* run(const SqlStatementTable& table, const QVariantList& values = {});
    // The statement's query as its last run left it (inactive when it failed
    // or never ran), handed over: a later run prepares the statement anew.
    QSqlQuery takeQuery(const SqlStatementTable& table);
    // Runs a statement that returns no rows: 0 or its status.
    int write(const SqlStatementTable& table, const QVariantList& values);
    // The status of the last run that failed: what the server said, 27 when
    // nothing ran.
    int failure() const { return lastFailure; }
    // A statement made while saving, for the MySQL dialect only: kept (and
    // prepared once) for as long as the object lives.
    const SqlStatementTable& mySqlStatement(const std::string& text);

private:
    struct Prepared;
    SqlConnection conn;
    QSqlDatabase db;
    bool usable = false;
    int lastFailure = 0;
    std::map<const SqlStatementTable*, std::unique_ptr<Prepared>> prepared;
    struct Made;
    std::map<std::string, std::unique_ptr<Made>> made;
};

// The cached model-database connection, registered as "mysql" whatever its
// driver. Without reopen a cached one is returned as long as Qt still holds
// that very connection (one registered over it since is refused and the cache
// dropped) and its database answers: a connection its server lost, or one
// closed, is made again (reachSqlConnection); one whose server still does
// not answer gives false with why in words, and the cache stays for when it
// is back.
// Otherwise the connection dialog is asked. False when none is available; a
// cancelled request keeps what the cache held.
bool getModelDatabase(SqlConnection* connection, bool reopen, std::string* why = nullptr);
// Makes connection the cached model-database connection (the reader hands
// it on to the annotation store of the model it opens).
void setModelDatabase(const SqlConnection& connection);
void forgetModelDatabase();

// The folder SQLite database files go in when no folder of their own is
// named: the options' model folder when it is a full path, else the user's
// data folder (made when missing); "" when there is none that can be made.
std::string sqliteDatabaseFolder();

// Where the model databases of the connection are, in words for the user:
// the folder of the SQLite files ("the folder /home/ann/.local/share/orvNT"),
// else the server with its port or the data source the connection reaches
// ('the database server "db1" (port 3307)').
std::string modelDatabasePlace(const SqlConnection& connection);

// Selects a database by name (SQLite: opens its file, which create makes when
// missing). A name with characters outside dbNameAllowedChars is refused.
int selectModelDatabase(const std::string& name, const SqlConnection& connection, bool create = false);
// Whether the connection's server (for SQLite, its folder of database
// files) holds a database of that name: 0, or a status.
int databaseExists(const std::string& name, const SqlConnection& connection, bool* exists);
// The first of base, base2, base3, ... that no database has yet: 0, or a
// status (25 when all of them are taken).
int freeDatabaseName(const std::string& base, const SqlConnection& connection, std::string* name);
// Selects "ORV_MODELS".
int useModelDatabase(const SqlConnection& connection);
// Selects the model's database and probes the eight tables: 0 when all
// answer; then identityMatrixId names the database's identity row (-1 when it
// has none yet; the first identity transform written adds it).
int checkModelSchema(const std::string& name, const SqlConnection& connection);
// Creates and selects the database, creates the eight tables with the
// indexes of their keys and the identity row; an existing table ends it
// with 35.
int createModelSchema(const std::string& name, const SqlConnection& connection);
// Gives the tables of the selected model database the columns this program
// keeps that an earlier one did not make (the targets' scan values and use
// flags, the scan row of a survey point): 0 or a status.
int upgradeModelSchema(const SqlConnection& connection);
// Adds the model name to the catalogue (made first when missing) unless it
// is there, then selects "ORV_" + name; name is given that prefix.
int registerModelName(const SqlConnection& connection, std::string& name);
// The model names of the catalogue, in the server's order.
int listModelNames(const SqlConnection& connection, std::vector<std::string>* names);

// ---- the records ----
// A matrix is the identity when elements 0, 5, 10 and 15 are exactly 1 and
// every other is exactly 0.
bool isIdentityMatrix(const double* matrix);
int saveModelRecord(ModelDbStatements& statements, const Vector3d& systemTranslation);
int selectModelRecord(const SqlConnection& connection, Vector3d* systemTranslation);
// idd out: the row of the matrix (the identity row for the identity).
int insertMatrix(ModelDbStatements& statements, const double* matrix, int* idd);
// idd in: the row referenced now; out: the row to reference. The shared
// identity row is never rewritten: a transform that leaves it gets a row of
// its own.
int updateMatrix(ModelDbStatements& statements, const double* matrix, int* idd);
int selectMatrix(const SqlConnection& connection, int idd, double* matrix);
// Rows keyed by name: an existing row keeps its idd and is updated.
int saveViewpoint(ModelDbStatements& statements, const std::string& name, const double* matrix, int* idd);
// A scan row of formerName (the name an older save keyed it by) that has
// no row of the new name yet takes the new name.
int saveImage(ModelDbStatements& statements, const std::string& name, int viewpointId, const double* matrix,
              int* idd, const std::string& formerName = std::string());
// A point already stored under that name at that position adds nothing (it
// goes to the viewpoint and scan row given); a moved point gets a row of its
// own. imageId is the scan row of the survey node holding the point, 0 for a
// point of the viewpoint itself.
// rowId, when given, gets the point's row.
int saveSurveyPoint(ModelDbStatements& statements, const std::string& name, int viewpointId,
                    const Vector3d& position, int imageId = 0, int* rowId = nullptr);
// The targets of the scan row imageId saved in their order, each keyed by its
// name and the scan row (the same name in another scan is another target):
// a stored target keeps its row and gets the new values, a new one is
// inserted. The first failure ends the scan's targets and is returned. On
// MySQL the targets stored under exactly their name are written many rows to
// a statement.
int saveScanTargets(ModelDbStatements& statements, int imageId, const std::vector<ModelDbTarget>& targets);
// The plan row of plan.fileName (the short name the plan is saved under),
// updated or inserted; planId out: its idd, which its pictures refer to. The
// plan's pictures are not written here.
int savePlan(ModelDbStatements& statements, const ReportPlanRecord& plan, int* planId);
// A picture of the plan planId, keyed by its name.
int savePicture(ModelDbStatements& statements, int planId, const Vector3f& position, double direction,
                const std::string& name);

// The rows one save of a model wrote (their keys, and the names of the
// targets of each scan row and of the pictures of each plan row).
struct ModelDbSaved {
    std::set<int> viewpoints;
    std::set<int> images;
    std::set<int> surveyPoints;
    std::set<int> plans;
    std::map<int, std::set<std::string>> targets;
    std::map<int, std::set<std::string>> pictures;
    // False when a plan could not be saved: the rows of plans and pictures
    // are then left as they are.
    bool plansWhole = true;
};
// Removes the rows of the model's database that the save did not write:
// those of viewpoints, scans, targets, survey points, plans and pictures the
// model no longer has (renamed, removed, moved). A save replaces the
// model's rows: the model read back is the model saved. (A transform row
// no row refers to any more stays, as a transform set to the identity
// leaves its row: no reader reaches it.) 0 or a status.
int removeRowsNotSaved(ModelDbStatements& statements, const ModelDbSaved& saved);
// Before a save of the viewpoints names (in the model's order): a viewpoint
// without a row of its name takes over, in order, a row of a name the model
// no longer has (a viewpoint renamed), so that it keeps its place among the
// rows and the model reads back in its order. 0 or a status.
int takeOverViewpointRows(ModelDbStatements& statements, const std::vector<std::string>& names);
