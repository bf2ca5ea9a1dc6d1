/*
 * Keeps a model's records in an SQL database of any of four dialects and manages the catalogue
 * that lists the models. Statement tables hold one text per dialect; ModelDbStatements runs them,
 * keeps prepared queries for reuse and turns failures into status numbers, 0 being success. A save
 * looks each row up by its key, updates or inserts it, and hands back its idd for the rows that
 * refer to it, so owners are written before what they own. The cached connection and
 * identityMatrixId are shared by the whole program, and the latter belongs to the database last
 * checked or created.
 */
#include "annotations/ModelDatabase.h"

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/SqlErrors.h"
#include "model/report/ModelDatabaseHooks.h"
#include "model/report/ModelReport.h"
#include "platform/Paths.h"
#include "services/GlobalVariables.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QStandardPaths>

#include <iostream>
#include <utility>

// One text for every dialect.
#define ORV_MODEL_DB_SAME(text)                                                                                        \
    {                                                                                                                  \
        text, text, text, text                                                                                         \
    }

namespace modelDb {

// The null slot is SQLite's: it has no CREATE DATABASE, and ModelDbStatements::run refuses a null
// text with 27. SQLite therefore goes through selectModelDatabase, which opens a file instead.
const SqlStatementTable createCatalogue = {{"CREATE DATABASE ORV_MODELS", "CREATE DATABASE ORV_MODELS",
                                            "CREATE DATABASE ORV_MODELS", nullptr}};
const SqlStatementTable selectCatalogue = {{"USE ORV_MODELS", "USE ORV_MODELS", "USE ORV_MODELS", nullptr}};
// The name column has no unique key, so the database accepts a name twice; registerModelName looks
// for the name before it adds one.
const SqlStatementTable createCatalogueTable = ORV_MODEL_DB_SAME("CREATE TABLE db_models(name varchar(255))");
const SqlStatementTable findModelName = ORV_MODEL_DB_SAME("SELECT name FROM db_models WHERE name = ?");
const SqlStatementTable addModelName = ORV_MODEL_DB_SAME("INSERT INTO db_models (name) VALUES (?)");
const SqlStatementTable listModelNames = ORV_MODEL_DB_SAME("SELECT name FROM db_models");
// Whether a database of the name is there; SQLite looks for its file.
const SqlStatementTable findDatabase = {{"SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = ?",
                                         "SELECT name FROM sys.databases WHERE name = ?",
                                         "SELECT username FROM all_users WHERE username = UPPER(?)", nullptr}};

// checkModelSchema runs these just for their status: a table that can't be read fails its
// statement, and no row is fetched. They stand in the same order as createTables.
const SqlStatementTable probeTables[8] = {
    ORV_MODEL_DB_SAME("SELECT * FROM db_model"),         ORV_MODEL_DB_SAME("SELECT * FROM db_matrices"),
    ORV_MODEL_DB_SAME("SELECT * FROM db_viewpoints"),    ORV_MODEL_DB_SAME("SELECT * FROM db_images"),
    ORV_MODEL_DB_SAME("SELECT * FROM db_survey_points"), ORV_MODEL_DB_SAME("SELECT * FROM db_targets"),
    ORV_MODEL_DB_SAME("SELECT * FROM db_plans"),         ORV_MODEL_DB_SAME("SELECT * FROM db_pictures"),
};

#define ORV_MODEL_DB_CREATE(mysql, sqlServer, sqlite)                                                                  \
    {                                                                                                                  \
        mysql, sqlServer, mysql, sqlite                                                                                \
    }

// Each table numbers its rows itself in idd, and other tables point at them through plain INT
// columns such as matrixId, viewpointId, imageId and planId. No foreign key guards those
// references, so they stay right only through the order in which a save writes and
// removeRowsNotSaved clears. A column added here also needs its insert, update and select texts,
// and upgradeModelSchema for databases already made.
const SqlStatementTable createTables[8] = {
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_model(\t\tidd INT NOT NULL AUTO_INCREMENT,\t\tcreatedDate DATETIME,\t\tmodifiedTime "
        "DATETIME,\t\tcreatedBy varchar(255),\t\tmodifiedBy varchar(255),\t\tsystemTransX DOUBLE, \t\tsystemTransY "
        "DOUBLE, \t\tsystemTransZ DOUBLE, \t\tprimary key(idd))",
        "CREATE TABLE db_model( idd INT IDENTITY(1,1) primary key CLUSTERED, createdDate DATETIME, modifiedTime "
        "DATETIME, createdBy varchar(255), modifiedBy varchar(255), systemTransX REAL, systemTransY REAL, "
        "systemTransZ REAL)",
        "CREATE TABLE db_model(idd INTEGER PRIMARY KEY AUTOINCREMENT, createdDate DATETIME, modifiedTime DATETIME, "
        "createdBy varchar(255), modifiedBy varchar(255), systemTransX DOUBLE, systemTransY DOUBLE, systemTransZ "
        "DOUBLE)"),
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_matrices( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\telem1 DOUBLE, \t\telem2 DOUBLE, "
        "\t\telem3 DOUBLE, \t\telem4 DOUBLE, \t\telem5 DOUBLE, \t\telem6 DOUBLE, \t\telem7 DOUBLE, \t\telem8 "
        "DOUBLE, \t\telem9 DOUBLE, \t\telem10 DOUBLE, \t\telem11 DOUBLE, \t\telem12 DOUBLE, \t\telem13 DOUBLE, "
        "\t\telem14 DOUBLE, \t\telem15 DOUBLE, \t\telem16 DOUBLE, \t\tprimary key(idd))",
        "CREATE TABLE db_matrices( idd INT IDENTITY(1,1) primary key CLUSTERED, elem1 REAL, elem2 REAL, elem3 "
        "REAL, elem4 REAL, elem5 REAL, elem6 REAL, elem7 REAL, elem8 REAL, elem9 REAL, elem10 REAL, elem11 REAL, "
        "elem12 REAL, elem13 REAL, elem14 REAL, elem15 REAL, elem16 REAL)",
        "CREATE TABLE db_matrices(idd INTEGER PRIMARY KEY AUTOINCREMENT, elem1 DOUBLE, elem2 DOUBLE, elem3 DOUBLE, "
        "elem4 DOUBLE, elem5 DOUBLE, elem6 DOUBLE, elem7 DOUBLE, elem8 DOUBLE, elem9 DOUBLE, elem10 DOUBLE, "
        "elem11 DOUBLE, elem12 DOUBLE, elem13 DOUBLE, elem14 DOUBLE, elem15 DOUBLE, elem16 DOUBLE)"),
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_viewpoints( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\tname varchar(255) NOT NULL, "
        "\t\tmatrixId INT NOT NULL, \t\tprimary key(idd))",
        "CREATE TABLE db_viewpoints( idd INT IDENTITY(1,1) primary key CLUSTERED, name varchar(255) NOT NULL, "
        "matrixId INT NOT NULL)",
        "CREATE TABLE db_viewpoints(idd INTEGER PRIMARY KEY AUTOINCREMENT, name varchar(255) NOT NULL, matrixId "
        "INT NOT NULL)"),
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_images( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\tname varchar(255) NOT NULL, "
        "\t\tviewpointId INT,  \t\tmatrixId INT NOT NULL, \t\tprimary key(idd))",
        "CREATE TABLE db_images(idd INT IDENTITY(1,1) primary key CLUSTERED, name varchar(255) NOT NULL, "
        "viewpointId INT, matrixId INT NOT NULL)",
        "CREATE TABLE db_images(idd INTEGER PRIMARY KEY AUTOINCREMENT, name varchar(255) NOT NULL, viewpointId "
        "INT, matrixId INT NOT NULL)"),
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_survey_points( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\tname varchar(255) NOT NULL, "
        "\t\tviewpointId INT, \t\tpointX DOUBLE, \t\tpointY DOUBLE, \t\tpointZ DOUBLE, \t\timageId INT, "
        "\t\tprimary key(idd))",
        "CREATE TABLE db_survey_points( idd INT IDENTITY(1,1) primary key CLUSTERED, name varchar(255) NOT NULL, "
        "viewpointId INT, pointX REAL, pointY REAL, pointZ REAL, imageId INT)",
        "CREATE TABLE db_survey_points(idd INTEGER PRIMARY KEY AUTOINCREMENT, name varchar(255) NOT NULL, "
        "viewpointId INT, pointX DOUBLE, pointY DOUBLE, pointZ DOUBLE, imageId INT)"),
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_targets( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\tname varchar(255) NOT NULL, "
        "\t\timageId INT, \t\tposX DOUBLE, \t\tposY DOUBLE, \t\tposZ DOUBLE, \t\tposLocalX DOUBLE, \t\tposLocalY "
        "DOUBLE, \t\tposLocalZ DOUBLE, \t\tdiscrepancyX DOUBLE, \t\tdiscrepancyY DOUBLE, \t\tdiscrepancyZ DOUBLE, "
        "\t\tpixelX DOUBLE, \t\tpixelY DOUBLE, \t\televation DOUBLE, \t\tazimuth DOUBLE, \t\tactiveNormal INT, "
        "\t\tnormalX DOUBLE, \t\tnormalY DOUBLE, \t\tnormalZ DOUBLE, \t\ttargetType INT, \t\tuseForRegistration "
        "INT, \t\tprimary key(idd))",
        "CREATE TABLE db_targets(idd INT IDENTITY(1,1) primary key CLUSTERED, name varchar(255) NOT NULL, imageId "
        "INT, posX REAL, posY REAL, posZ REAL, posLocalX REAL, posLocalY REAL, posLocalZ REAL, discrepancyX REAL, "
        "discrepancyY REAL, discrepancyZ REAL, pixelX REAL, pixelY REAL, elevation REAL, azimuth REAL, activeNormal "
        "INT, normalX REAL, normalY REAL, normalZ REAL, targetType INT, useForRegistration INT)",
        "CREATE TABLE db_targets(idd INTEGER PRIMARY KEY AUTOINCREMENT, name varchar(255) NOT NULL, imageId INT, "
        "posX DOUBLE, posY DOUBLE, posZ DOUBLE, posLocalX DOUBLE, posLocalY DOUBLE, posLocalZ DOUBLE, discrepancyX "
        "DOUBLE, discrepancyY DOUBLE, discrepancyZ DOUBLE, pixelX DOUBLE, pixelY DOUBLE, elevation DOUBLE, azimuth "
        "DOUBLE, activeNormal INT, normalX DOUBLE, normalY DOUBLE, normalZ DOUBLE, targetType INT, useForRegistration "
        "INT)"),
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_plans( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\toriginX DOUBLE, \t\toriginY DOUBLE, "
        "\t\toriginZ DOUBLE, \t\tdirection DOUBLE, \t\tscanSitesLowerLimit DOUBLE, \t\tscanSitesUpperLimit DOUBLE, "
        "\t\teyeHeightDbleClick DOUBLE, \t\tmodelRefPntX DOUBLE, \t\tmodelRefPntY DOUBLE, \t\tplanRefPntX DOUBLE, "
        "\t\tplanRefPntY DOUBLE, \t\tscale DOUBLE, \t\tfilename varchar(255) NOT NULL, \t\tprimary key(idd))",
        "CREATE TABLE db_plans(idd INT IDENTITY(1,1) primary key CLUSTERED, originX REAL, originY REAL, originZ "
        "REAL, direction REAL, scanSitesLowerLimit REAL, scanSitesUpperLimit REAL, eyeHeightDbleClick REAL, "
        "modelRefPntX REAL, modelRefPntY REAL, planRefPntX REAL, planRefPntY REAL, scale REAL, filename "
        "varchar(255) NOT NULL)",
        "CREATE TABLE db_plans(idd INTEGER PRIMARY KEY AUTOINCREMENT, originX DOUBLE, originY DOUBLE, originZ "
        "DOUBLE, direction DOUBLE, scanSitesLowerLimit DOUBLE, scanSitesUpperLimit DOUBLE, eyeHeightDbleClick "
        "DOUBLE, modelRefPntX DOUBLE, modelRefPntY DOUBLE, planRefPntX DOUBLE, planRefPntY DOUBLE, scale DOUBLE, "
        "filename varchar(255) NOT NULL)"),
    ORV_MODEL_DB_CREATE(
        "CREATE TABLE db_pictures( \t\tidd INT NOT NULL AUTO_INCREMENT, \t\tplanId INT, \t\tname varchar(255) NOT "
        "NULL, \t\tposX DOUBLE, \t\tposY DOUBLE, \t\tposZ DOUBLE, \t\tdirection DOUBLE, \t\tprimary key(idd))",
        "CREATE TABLE db_pictures(idd INT IDENTITY(1,1) primary key CLUSTERED, planId INT, name varchar(255) NOT "
        "NULL, posX REAL, posY REAL, posZ REAL, direction REAL)",
        "CREATE TABLE db_pictures(idd INTEGER PRIMARY KEY AUTOINCREMENT, planId INT, name varchar(255) NOT NULL, "
        "posX DOUBLE, posY DOUBLE, posZ DOUBLE, direction DOUBLE)"),
};

#undef ORV_MODEL_DB_CREATE

// Every save looks each viewpoint, scan and target up by its key before it
// writes: without these a save grows with the square of the model's size.
const SqlStatementTable createKeyIndexes[3] = {
    ORV_MODEL_DB_SAME("CREATE INDEX db_viewpoints_name ON db_viewpoints(name)"),
    ORV_MODEL_DB_SAME("CREATE INDEX db_images_name ON db_images(name)"),
    ORV_MODEL_DB_SAME("CREATE INDEX db_targets_scan_name ON db_targets(imageId, name)"),
};

// The ones land in elem1, elem6, elem11 and elem16, the diagonal, which are the same columns
// findIdentityMatrix tests for 1.
const SqlStatementTable insertIdentityMatrix = ORV_MODEL_DB_SAME(
    "INSERT INTO db_matrices(elem1, elem2, elem3, elem4, elem5, elem6, elem7, elem8, elem9, elem10, elem11, elem12, "
    "elem13, elem14, elem15, elem16) VALUES (1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1)");
// A node's own row never holds the identity (updateMatrix turns it into the
// shared reference), so the first row with the identity's values is the
// shared one, in whichever program run it was made.
const SqlStatementTable findIdentityMatrix = ORV_MODEL_DB_SAME(
    "SELECT idd FROM db_matrices WHERE elem1 = 1 AND elem2 = 0 AND elem3 = 0 AND elem4 = 0 AND elem5 = 0 AND "
    "elem6 = 1 AND elem7 = 0 AND elem8 = 0 AND elem9 = 0 AND elem10 = 0 AND elem11 = 1 AND elem12 = 0 AND elem13 "
    "= 0 AND elem14 = 0 AND elem15 = 0 AND elem16 = 1 ORDER BY idd");

// Whether this gives a row decides between updateModelRecord and insertModelRecord, which keeps
// db_model at one row.
const SqlStatementTable probeModelRecord = ORV_MODEL_DB_SAME("SELECT * FROM db_model");
// There is no WHERE because the table is meant to hold a single row. Every dialect's text has the
// same three placeholders in the same order, so one value list fits whichever is chosen.
const SqlStatementTable updateModelRecord = {
    {"UPDATE db_model SET modifiedTime = now(), modifiedBy = user(), systemTransX = ?, systemTransY = ?, "
     "systemTransZ = ?",
     "UPDATE db_model SET modifiedTime = getDate(), modifiedBy = user, systemTransX = ?, systemTransY = ?, "
     "systemTransZ = ?",
     "UPDATE db_model SET modifiedTime = now(), modifiedBy = user(), systemTransX = ?, systemTransY = ?, "
     "systemTransZ = ?",
     // SQLite has no users.
     "UPDATE db_model SET modifiedTime = datetime('now'), systemTransX = ?, systemTransY = ?, systemTransZ = ?"}};
// The times and users come from the server, so the three translation values are the only ones
// bound here too. The SQLite text leaves createdBy and modifiedBy out, and they stay null.
const SqlStatementTable insertModelRecord = {
    {"INSERT INTO db_model(createdDate, modifiedTime, createdBy, modifiedBy, systemTransX, systemTransY, "
     "systemTransZ) VALUES (now(), now(), user(), user(), ?, ?, ?)",
     "INSERT INTO db_model(createdDate, modifiedTime, createdBy, modifiedBy, systemTransX, systemTransY, "
     "systemTransZ) VALUES (getDate(), getDate(), user, user, ?, ?, ?)",
     "INSERT INTO db_model(createdDate, modifiedTime, createdBy, modifiedBy, systemTransX, systemTransY, "
     "systemTransZ) VALUES (now(), now(), user(), user(), ?, ?, ?)",
     "INSERT INTO db_model(createdDate, modifiedTime, systemTransX, systemTransY, systemTransZ) VALUES "
     "(datetime('now'), datetime('now'), ?, ?, ?)"}};
const SqlStatementTable selectModelRecord
    = ORV_MODEL_DB_SAME("SELECT systemTransX, systemTransY, systemTransZ FROM db_model");

// The sixteen placeholders follow elem1 to elem16, the order in which matrixValues lists the
// array.
const SqlStatementTable insertMatrix = ORV_MODEL_DB_SAME(
    "INSERT INTO db_matrices(elem1, elem2, elem3, elem4, elem5, elem6, elem7, elem8, elem9, elem10, elem11, elem12, "
    "elem13, elem14, elem15, elem16) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// The row's idd is the seventeenth placeholder, so updateMatrix appends it after the sixteen
// elements.
const SqlStatementTable updateMatrix = ORV_MODEL_DB_SAME(
    "UPDATE db_matrices SET elem1 = ?, elem2 = ?, elem3 = ?, elem4 = ?, elem5 = ?, elem6 = ?, elem7 = ?, elem8 = "
    "?, elem9 = ?, elem10 = ?, elem11 = ?, elem12 = ?, elem13 = ?, elem14 = ?, elem15 = ?, elem16 = ? WHERE idd = "
    "?");
const SqlStatementTable selectMatrixElements = ORV_MODEL_DB_SAME(
    "SELECT elem1, elem2, elem3, elem4, elem5, elem6, elem7, elem8, elem9, elem10, elem11, elem12, elem13, elem14, "
    "elem15, elem16 FROM db_matrices WHERE idd = ?");
// readKeys takes matrixId from column 0 and idd from column 1, so this text and findImage must
// keep that column order.
const SqlStatementTable findViewpoint = ORV_MODEL_DB_SAME("SELECT matrixId, idd FROM db_viewpoints WHERE name = ?");
const SqlStatementTable insertViewpoint
    = ORV_MODEL_DB_SAME("INSERT INTO db_viewpoints(name,\tmatrixId) VALUES (?, ?)");
// saveKeyedRow binds an update as the leading columns, then matrixId, then the name. A viewpoint
// has no leading columns, which leaves these two placeholders; updateImage has viewpointId in
// front of them.
const SqlStatementTable updateViewpoint = ORV_MODEL_DB_SAME("UPDATE db_viewpoints SET matrixId = ? WHERE name = ?");
const SqlStatementTable findImage = ORV_MODEL_DB_SAME("SELECT matrixId, idd FROM db_images WHERE name = ?");
const SqlStatementTable insertImage
    = ORV_MODEL_DB_SAME("INSERT INTO db_images(name, viewpointId, matrixId) VALUES (?, ?, ?)");
const SqlStatementTable updateImage
    = ORV_MODEL_DB_SAME("UPDATE db_images SET viewpointId = ?, matrixId = ? WHERE name = ?");
// The new name is bound first and the former one second.
const SqlStatementTable renameImage = ORV_MODEL_DB_SAME("UPDATE db_images SET name = ? WHERE name = ?");
// A survey point is known by its name together with its three coordinates. A point that was moved
// therefore matches no row and is inserted anew, and its old row is left for removeRowsNotSaved.
const SqlStatementTable findSurveyPoint = ORV_MODEL_DB_SAME(
    "SELECT idd, viewpointId, imageId FROM db_survey_points WHERE name = ? AND pointX = ? AND pointY = ? AND "
    "pointZ = ?");
const SqlStatementTable insertSurveyPoint = ORV_MODEL_DB_SAME(
    "INSERT INTO db_survey_points(name, viewpointId, pointX, pointY, pointZ, imageId) VALUES (?, ?, ?, ?, ?, ?)");
const SqlStatementTable moveSurveyPoint
    = ORV_MODEL_DB_SAME("UPDATE db_survey_points SET viewpointId = ?, imageId = ? WHERE idd = ?");
const SqlStatementTable findTarget = ORV_MODEL_DB_SAME("SELECT name FROM db_targets WHERE name = ? AND imageId = ?");
// Reads the names with their row numbers for a whole scan at once, so that saveScanTargets needn't
// ask for each target by itself.
const SqlStatementTable selectStoredTargets = ORV_MODEL_DB_SAME("SELECT name, idd FROM db_targets WHERE imageId = ?");
// Twenty-one placeholders: the name and the scan row, then the nineteen values in the order of
// targetValues. updateTarget takes the same nineteen first and the name and scan row last.
const SqlStatementTable insertTarget = ORV_MODEL_DB_SAME(
    "INSERT INTO db_targets(name, imageId, posX, posY, posZ, posLocalX, posLocalY, posLocalZ, discrepancyX, "
    "discrepancyY, discrepancyZ, pixelX, pixelY, elevation, azimuth, activeNormal, normalX, normalY, normalZ, "
    "targetType, useForRegistration) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// The row of that name in that scan only: the same target name is met in
// every scan that saw the target.
const SqlStatementTable updateTarget = ORV_MODEL_DB_SAME(
    "UPDATE db_targets SET posX = ?, posY = ?, posZ = ?, posLocalX = ?, posLocalY = ?, posLocalZ = ?, discrepancyX "
    "= ?, discrepancyY = ?, discrepancyZ = ?, pixelX = ?, pixelY = ?, elevation = ?, azimuth = ?, activeNormal = ?, "
    "normalX = ?, normalY = ?, normalZ = ?, targetType = ?, useForRegistration = ? WHERE name = ? AND imageId = ?");
// The file name is the key of a plan; savePlan reads the idd from column 1.
const SqlStatementTable findPlan = ORV_MODEL_DB_SAME("SELECT filename, idd FROM db_plans WHERE filename = ?");
// The file name comes last here although it is the key, so that it stands where updatePlan has it
// in its WHERE. One list of thirteen values then serves both statements.
const SqlStatementTable insertPlan = ORV_MODEL_DB_SAME(
    "INSERT INTO db_plans(originX, originY, originZ, direction, scanSitesLowerLimit, scanSitesUpperLimit, "
    "eyeHeightDbleClick, modelRefPntX, modelRefPntY, planRefPntX, planRefPntY, scale, filename) VALUES (?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const SqlStatementTable updatePlan = ORV_MODEL_DB_SAME(
    "UPDATE db_plans SET originX = ?, originY = ?, originZ = ?, direction = ?, scanSitesLowerLimit = ?, "
    "scanSitesUpperLimit = ?, eyeHeightDbleClick = ?, modelRefPntX = ?, modelRefPntY = ?, planRefPntX = ?, "
    "planRefPntY = ?, scale = ? WHERE filename = ?");
const SqlStatementTable findPicture = ORV_MODEL_DB_SAME("SELECT idd FROM db_pictures WHERE name = ?");
const SqlStatementTable insertPicture = ORV_MODEL_DB_SAME(
    "INSERT INTO db_pictures(planId, name, posX, posY, posZ, direction) VALUES (?, ?, ?, ?, ?, ?)");
const SqlStatementTable updatePicture
    = ORV_MODEL_DB_SAME("UPDATE db_pictures SET posX = ?, posY = ?, posZ = ?, direction = ? WHERE idd = ?");

// The rows a save looks over after it has written the model, to remove
// those of objects the model no longer has.
const SqlStatementTable savedKeys[6] = {
    ORV_MODEL_DB_SAME("SELECT idd FROM db_viewpoints"),
    ORV_MODEL_DB_SAME("SELECT idd FROM db_images"),
    ORV_MODEL_DB_SAME("SELECT idd, name, imageId FROM db_targets"),
    ORV_MODEL_DB_SAME("SELECT idd FROM db_survey_points"),
    ORV_MODEL_DB_SAME("SELECT idd FROM db_plans"),
    ORV_MODEL_DB_SAME("SELECT idd, name, planId FROM db_pictures"),
};
// Indexed by the same number as savedKeys and the enum in removeRowsNotSaved. The three must keep
// one order, or rows found in one table would be deleted from another.
const SqlStatementTable deleteSaved[6] = {
    ORV_MODEL_DB_SAME("DELETE FROM db_viewpoints WHERE idd = ?"),
    ORV_MODEL_DB_SAME("DELETE FROM db_images WHERE idd = ?"),
    ORV_MODEL_DB_SAME("DELETE FROM db_targets WHERE idd = ?"),
    ORV_MODEL_DB_SAME("DELETE FROM db_survey_points WHERE idd = ?"),
    ORV_MODEL_DB_SAME("DELETE FROM db_plans WHERE idd = ?"),
    ORV_MODEL_DB_SAME("DELETE FROM db_pictures WHERE idd = ?"),
};

// Ordered by idd so that takeOverViewpointRows gives away the unused rows in a settled order, the
// lowest number first.
const SqlStatementTable selectViewpointNames = ORV_MODEL_DB_SAME("SELECT idd, name FROM db_viewpoints ORDER BY idd");
const SqlStatementTable renameViewpoint = ORV_MODEL_DB_SAME("UPDATE db_viewpoints SET name = ? WHERE idd = ?");

// The reading side follows the references downwards: the idd read here selects a viewpoint's scans
// and survey points, and matrixId is what selectMatrix takes.
const SqlStatementTable selectViewpoints = ORV_MODEL_DB_SAME("SELECT name, idd, matrixId FROM db_viewpoints");
const SqlStatementTable selectImages
    = ORV_MODEL_DB_SAME("SELECT name, idd, matrixId FROM db_images WHERE viewpointId = ?");
// Every column, so that a database made before a column was added reads
// too: the columns are found by their names.
const SqlStatementTable selectSurveyPoints
    = ORV_MODEL_DB_SAME("SELECT * FROM db_survey_points WHERE viewpointId = ? ORDER BY idd");
// Targets of all scans come in one pass; the imageId column of each row tells which scan it
// belongs to.
const SqlStatementTable selectTargets = ORV_MODEL_DB_SAME("SELECT * FROM db_targets ORDER BY idd");
const SqlStatementTable selectPlans = ORV_MODEL_DB_SAME(
    "SELECT filename, originX, originY, originZ, direction, scanSitesLowerLimit, scanSitesUpperLimit, "
    "eyeHeightDbleClick, modelRefPntX, modelRefPntY, planRefPntX, planRefPntY, scale, idd FROM db_plans");
const SqlStatementTable selectPictures
    = ORV_MODEL_DB_SAME("SELECT name, posX, posY, posZ, direction FROM db_pictures WHERE planId = ?");

} // namespace modelDb

#undef ORV_MODEL_DB_SAME

// The idd of the shared identity matrix row, or -1 while none is known. Each database numbers its
// own rows, so the value must be found again after a change of database: checkModelSchema looks it
// up and createModelSchema makes the row.
int identityMatrixId = -1;

namespace {

// Pairs the connection with a mark that shows whether it is still the one that was cached. The
// connection is registered under a name, and the name alone would not show that another had taken
// its place.
struct CachedModelDatabase {
    SqlConnection connection;
    // The driver object Qt held for the connection when it was cached: a
    // connection registered over it since has another.
    const QSqlDriver* driver = nullptr;
};

// The one cache of the program, made on first use and shared by getModelDatabase, setModelDatabase
// and forgetModelDatabase.
CachedModelDatabase& modelDbCache()
{
    static CachedModelDatabase cache;
    return cache;
}

// Element i of the array goes to column elem(i+1), with no transposing; selectMatrix reads back in
// the same order, so a matrix returns as it was stored.
QVariantList matrixValues(const double* m)
{
    QVariantList values;
    for (int i = 0; i < 16; ++i)
        values << m[i];
    return values;
}

// Both forms give three doubles, so a float position and a double one bind to the same kind of
// column and can be chained into a longer value list.
QVariantList tripleValues(const Vector3d& v) { return {v.x, v.y, v.z}; }
QVariantList tripleValues(const Vector3f& v) { return {double(v.x), double(v.y), double(v.z)}; }

// The first column of the first row of the last-insert-id statement.
int lastInsertId(ModelDbStatements& statements, int* idd)
{
    // Has to run on the same connection directly after the insert it asks about: another insert in
    // between would make the answer that other row's number.
    QSqlQuery* query = statements.run(sqlLastInsertId);
    if (!query)
        return statements.failure();
    // Status 29 is what this code answers when a statement ran but the row it counted on is not
    // there; selectModelRecord and selectMatrix use it alike.
    if (!query->next())
        return 29;
    *idd = query->value(0).toInt();
    return 0;
}

// Runs a statement that returns no rows: 0 or its status.
int runWrite(const SqlConnection& connection, const SqlStatementTable& table, const QVariantList& values)
{
    // For statements outside a save. The query is active when the statement ran, so a refused or
    // failed one falls through to its status, which modelDbStatus never lets be 0.
    const QSqlQuery query = runModelDbStatement(connection, table, values);
    return query.isActive() ? 0 : modelDbStatus(query, connection);
}

// identityMatrixId is set only after both the insert and the reading of its number succeeded; a
// failure leaves the value as it was.
int insertIdentityRow(ModelDbStatements& statements)
{
    int status = statements.write(modelDb::insertIdentityMatrix, {});
    int idd = -1;
    if (status == 0)
        status = lastInsertId(statements, &idd);
    if (status == 0)
        identityMatrixId = idd;
    return status;
}

// The identity row, added when the database has none yet.
int identityRow(ModelDbStatements& statements, int* idd)
{
    // A database opened without an identity row has -1 here, and the row is made the first time a
    // matrix needs it. Later calls in the same database use the remembered number and run no
    // statement.
    if (identityMatrixId < 0) {
        const int status = insertIdentityRow(statements);
        if (status != 0)
            return status;
    }
    *idd = identityMatrixId;
    return 0;
}

// Looks the shared identity row up by its values.
int locateIdentityRow(const SqlConnection& connection)
{
    // Cleared before the search, so that a failed statement or an empty result leaves -1 and not
    // the row number of the database used before.
    identityMatrixId = -1;
    QSqlQuery query = runModelDbStatement(connection, modelDb::findIdentityMatrix);
    if (!query.isActive())
        return modelDbStatus(query, connection);
    // No row is no error: the status is 0, and identityRow adds the row when it is first wanted.
    if (query.next())
        identityMatrixId = query.value(0).toInt();
    return 0;
}

// A key column read back: matrixId and idd of a viewpoint or scan row.
bool readKeys(QSqlQuery& query, int* first, int* second)
{
    // False means that the key has no row yet, which tells saveKeyedRow to insert; the outputs are
    // left untouched then.
    if (!query.next())
        return false;
    *first = query.value(0).toInt();
    *second = query.value(1).toInt();
    return true;
}

// saveViewpoint and saveImage: the row of name (found by find) keeps its idd
// and gets the matrix; a new row is inserted with it.
int saveKeyedRow(ModelDbStatements& statements, const SqlStatementTable& find, const SqlStatementTable& insert,
                 const SqlStatementTable& update, const std::string& name, const QVariantList& leading,
                 const double* matrix, int* idd)
{
    // Example: a scan \"S1\" stored with idd 3 and matrixId 7 keeps idd 3. Its matrix is written
    // to row 7, and the scan row is then updated with viewpointId, 7 and the name. A scan not yet
    // stored gets its matrix row first, because matrixId may not be null, then its own row, whose
    // number is asked for last.
    const QString qname = QString::fromStdString(name);
    QSqlQuery* found = statements.run(find, {qname});
    if (!found)
        return statements.failure();
    int matrixId = 0;
    int rowId = 0;
    if (readKeys(*found, &matrixId, &rowId)) {
        // The two keys have been copied out, so the result is released before other statements
        // write; the query itself stays prepared for the next name.
        found->finish();
        *idd = rowId;
        // updateMatrix may change matrixId: to the shared row when the matrix became the identity,
        // or to a new row when it no longer is. That is why the reference is written again below
        // even if the matrix row itself was just rewritten.
        int status = updateMatrix(statements, matrix, &matrixId);
        if (status != 0)
            return status;
        // The value order must match the update text: leading columns, matrixId, then the name for
        // the WHERE. The insert further down starts with the name instead.
        return statements.write(update, QVariantList(leading) << matrixId << qname);
    }
    found->finish();
    int status = insertMatrix(statements, matrix, &matrixId);
    if (status != 0)
        return status;
    status = statements.write(insert, QVariantList {qname} << leading << matrixId);
    if (status != 0)
        return status;
    // Gives the number of the row just inserted. The matrix's own number was fetched inside
    // insertMatrix, before this insert could replace it as the last one.
    return lastInsertId(statements, idd);
}

} // namespace

// Runs one statement outside a save. The query is moved out before the temporary ModelDbStatements
// ends, so the caller owns its rows; a caller tests isActive to see whether it ran.
QSqlQuery runModelDbStatement(const SqlConnection& connection, const SqlStatementTable& table,
                              const QVariantList& values)
{
    ModelDbStatements once(connection);
    // The returned pointer isn't needed: after a refusal or failure takeQuery still hands over the
    // statement's query, which is then inactive, and modelDbStatus reads the reason from it.
    once.run(table, values);
    return once.takeQuery(table);
}

// One query with a flag for whether its text has been prepared. The flag stays false after a
// failed prepare, so the next run tries again.
struct ModelDbStatements::Prepared {
    explicit Prepared(const QSqlDatabase& db)
        : query(db)
    {
    }
    QSqlQuery query;
    bool ready = false;
};

// Whether the connection is open is asked once, here. An object made while it was closed goes on
// refusing its statements even if the connection is opened later, so it is made after the database
// was selected.
ModelDbStatements::ModelDbStatements(const SqlConnection& connection)
    : conn(connection)
    , db(connection.database())
    , usable(connection.isOpen())
{
}

// run adds its statements to the log without flushing, which keeps a long save quick; they are
// flushed here at the latest.
ModelDbStatements::~ModelDbStatements() { flushSqlLog(); }

// A statement whose text is built while the program runs. The table points into the string beside
// it, and run uses the table's address as its key, so the object must not move: it is kept behind
// a unique_ptr.
struct ModelDbStatements::Made {
    std::string text;
    SqlStatementTable table {};
};

// One table per distinct text, so that asking again for the same text finds the query already
// prepared. Only the MySQL slot is filled; under another dialect run would meet a null text and
// refuse it.
const SqlStatementTable& ModelDbStatements::mySqlStatement(const std::string& text)
{
    std::unique_ptr<Made>& slot = made[text];
    if (!slot) {
        slot = std::make_unique<Made>();
        slot->text = text;
        slot->table.text[DialectMySql] = slot->text.c_str();
    }
    return slot->table;
}

// The address of the table, not its text, finds the prepared query, so a table must outlive this
// object. The result belongs to this object and holds until the same table is run again or taken
// with takeQuery; null means failure, with the status in failure().
QSqlQuery* ModelDbStatements::run(const SqlStatementTable& table, const QVariantList& values)
{
    // The slots hold pointers, so a query returned earlier stays where it is while statements for
    // other tables are added. removeRowsNotSaved and others depend on this when they run several
    // statements.
    std::unique_ptr<Prepared>& slot = prepared[&table];
    if (!slot)
        slot = std::make_unique<Prepared>(db);
    QSqlQuery& query = slot->query;
    const char* text = usable ? table[conn.dialect()] : nullptr;
    bool ran = false;
    // Reached with a closed connection, and also on an open one whose dialect has a null text in
    // this table. The statement is still logged, without a dialect, and 27 is kept for failure().
    if (!text) {
        std::cout << "runModelDbStatement ==> refused: no open connection of a known dialect" << std::endl;
        appendSqlLog(loggedStatement(table, values));
        noteSqlFailure(27, "there is no open connection to the database");
        lastFailure = 27;
        return nullptr;
    }
    // Without values the text is executed directly and not prepared, which suits the CREATE and
    // USE statements as well as plain selects.
    if (values.isEmpty()) {
        ran = query.exec(QString::fromLatin1(text));
    } else {
        if (!slot->ready)
            slot->ready = query.prepare(QString::fromLatin1(text));
        // A query prepared once stays active after a later run fails: the
        // run's own answer tells.
        ran = slot->ready && runPrepared(query, values);
    }
    // Flushed when the save's statements end.
    if (sqlLogEnabled())
        appendSqlLog(loggedStatement(table, values, QString(), conn.dialect()), false);
    // The status is taken at once, while the query still holds the error of this run; the same
    // query may be run again later and lose it.
    if (!ran) {
        lastFailure = modelDbStatus(query, conn);
        return nullptr;
    }
    return &query;
}

// Moves the query out and drops its slot, so the next run of that table starts with a new query. A
// table that was never run gives an inactive query on the same database.
QSqlQuery ModelDbStatements::takeQuery(const SqlStatementTable& table)
{
    const auto found = prepared.find(&table);
    if (found == prepared.end())
        return QSqlQuery(db);
    QSqlQuery query = std::move(found->second->query);
    prepared.erase(found);
    return query;
}

int ModelDbStatements::write(const SqlStatementTable& table, const QVariantList& values)
{
    return run(table, values) ? 0 : failure();
}

// Called when a statement has failed, so it never gives 0: an error without details, or one that
// sqlErrorToStatus maps to 0, becomes 27. Callers can therefore return the result as it is.
int modelDbStatus(const QSqlQuery& query, const SqlConnection& connection)
{
    if (!query.lastError().isValid())
        return 27;
    const int status = sqlErrorToStatus(query, connection.dialect());
    return status == 0 ? 27 : status;
}

// ---- the connection ----

bool getModelDatabase(SqlConnection* connection, bool reopen, std::string* why)
{
    // With reopen false the cached connection is used if it is still the registered one; otherwise
    // the user is asked. False is returned both when the user gave no connection and when the
    // server could not be reached, and why is filled in just the latter case.
    CachedModelDatabase& cache = modelDbCache();
    if (why)
        why->clear();
    if (!reopen && !cache.connection.isNull()) {
        const QSqlDatabase held = cache.connection.database();
        // The driver pointer is compared and never followed, since the object it named may be
        // gone. A different one means that another connection was registered under the name,
        // perhaps to another server.
        if (held.isValid() && held.driver() == cache.driver) {
            // A server that went away and came back is connected to again;
            // one still away is said, not asked about: the user's login
            // stays good for when it is back.
            std::string problem;
            // The cache is kept on failure, so a later call tries the same login again without a
            // question.
            if (!reachSqlConnection(cache.connection, &problem)) {
                std::cout << "getModelDatabase ==> " << problem << std::endl;
                if (why)
                    *why = problem;
                return false;
            }
            *connection = cache.connection;
            return true;
        }
        std::cout << "getModelDatabase ==> the cached connection was replaced; asking again" << std::endl;
        // Emptied before the user is asked, so that giving up leaves no stale connection behind
        // for the next call.
        cache = CachedModelDatabase();
    }
    SqlDialect dialect = DialectNone;
    // \"mysql\" is the name the connection is registered under whatever its driver; the dialect
    // that comes back isn't used here, as the connection carries its own.
    const SqlConnection made = openDatabaseConnection("mysql", &dialect, std::string());
    if (made.isNull())
        return false;
    setModelDatabase(made);
    *connection = made;
    return true;
}

void setModelDatabase(const SqlConnection& connection)
{
    // Connection and driver are set together, because getModelDatabase trusts the one only as long
    // as the other matches. Prompting and setting from elsewhere both end here.
    CachedModelDatabase& cache = modelDbCache();
    cache.connection = connection;
    const QSqlDatabase db = connection.database();
    cache.driver = db.isValid() ? db.driver() : nullptr;
}

void forgetModelDatabase() { modelDbCache() = CachedModelDatabase(); }

// ---- databases and schema ----

// The model folder of the options when it is a folder of its own (the
// default "./" would be whatever folder the program was started in, where
// the files could not be found again from anywhere else); else the user's
// data folder. Never the root of the file system.
std::string sqliteDatabaseFolder()
{
    // The backslashes are turned first, so that a folder written in Windows style is judged the
    // same way. An option of \"./\" is relative and falls to the data folder, and so does a name
    // that is no existing folder: the option's folder is never created.
    QString folder = gv ? QString::fromStdString(orv::platform::toForwardSlashes(gv->defaultModDir)) : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isAbsolute() || !QFileInfo(folder).isDir() || QDir(folder).isRoot())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // mkpath also succeeds when the folder is already there, so an empty result means that no
    // folder was named or that it could not be made.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::string();
    return QDir(folder).absolutePath().toStdString();
}

namespace {

// Where SQLite keeps the files of the model databases: beside the file the
// connection was opened on when one was named with its folder; else
// sqliteDatabaseFolder. Never the root of the file system, which a
// connection without a file would give.
QString sqliteModelFolder(const QSqlDatabase& db)
{
    // Example: a connection opened on /data/ORV_MODELS.sqlite gives /data, so the catalogue and
    // the model files stay together as the connection moves from one to another. A relative name
    // or \":memory:\" names no lasting folder and goes to the default one.
    const QString current = db.databaseName();
    if (!current.isEmpty() && current != QLatin1String(":memory:") && QFileInfo(current).isAbsolute()) {
        const QString folder = QFileInfo(current).absolutePath();
        if (!QDir(folder).isRoot())
            return folder;
    }
    return QString::fromStdString(sqliteDatabaseFolder());
}

} // namespace

std::string modelDatabasePlace(const SqlConnection& connection)
{
    const QSqlDatabase db = connection.database();
    if (!db.isValid())
        return "no database connection";
    // For SQLite the folder is named and not the file, because the file changes with each model
    // selected.
    if (connection.dialect() == DialectSqlite) {
        const QString folder = sqliteModelFolder(db);
        return folder.isEmpty() ? "no folder that can be written" : "the folder " + folder.toStdString();
    }
    // A server is named with its port: two servers may share a host.
    return sqlConnectionPlace(connection);
}

int selectModelDatabase(const std::string& name, const SqlConnection& connection, bool create)
{
    // For SQLite the name becomes part of a file path, so it is checked before anything is built
    // from it. A refused name reads as a database that is not there (30) when selecting, and as a
    // general failure (27) when creating.
    if (!isValidDatabaseName(name)) {
        std::cout << "selectModelDatabase ==> refused database name \"" << name << '"' << std::endl;
        return create ? 27 : 30;
    }
    if (!connection.isOpen())
        return 27;
    if (connection.dialect() != DialectSqlite)
        return create ? createDatabase(name, connection) : useDatabase(name, connection);

    QSqlDatabase db = connection.database();
    const QFileInfo current(db.databaseName());
    // Worked out from the file that is open now, before the connection is pointed elsewhere, which
    // keeps the new file in the same folder.
    const QString folder = sqliteModelFolder(db);
    if (folder.isEmpty()) {
        std::cout << "selectModelDatabase ==> no folder for the model database files" << std::endl;
        return create ? 27 : 30;
    }
    const QString file = folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".sqlite");
    // SQLite has no USE; the line is written so that the log shows which database the following
    // statements went to.
    appendSqlLog("USE " + name);
    // The file is open already. Returning here spares closing the connection, which would end the
    // queries still held on it.
    if (current.absoluteFilePath() == QFileInfo(file).absoluteFilePath())
        return 0;
    // Opening a missing file would make SQLite create an empty one, so its presence is checked
    // first unless creating is what was asked for.
    if (!create && !QFileInfo::exists(file))
        return 30;
    // A new database name takes effect when the connection is next opened, hence the close before
    // it. Queries prepared on the old file can't be used after this, so a ModelDbStatements is
    // made after the selection. If the open fails, the connection stays closed.
    db.close();
    db.setDatabaseName(file);
    if (!db.open()) {
        std::cout << "selectModelDatabase ==> " << db.lastError().text().toStdString() << std::endl;
        return 27;
    }
    return 0;
}

// The status says whether the question could be answered, and exists holds the answer. A missing
// database is thus status 0 with exists false.
int databaseExists(const std::string& name, const SqlConnection& connection, bool* exists)
{
    *exists = false;
    if (!isValidDatabaseName(name))
        return 30;
    if (!connection.isOpen())
        return 27;
    // The file is looked for without being opened, so that asking neither creates it nor moves the
    // connection.
    if (connection.dialect() == DialectSqlite) {
        const QString folder = sqliteModelFolder(connection.database());
        if (folder.isEmpty())
            return 27;
        *exists = QFileInfo::exists(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".sqlite"));
        return 0;
    }
    QSqlQuery query = runModelDbStatement(connection, modelDb::findDatabase, {QString::fromStdString(name)});
    if (!query.isActive())
        return modelDbStatus(query, connection);
    *exists = query.next();
    return 0;
}

int freeDatabaseName(const std::string& base, const SqlConnection& connection, std::string* name)
{
    // ORV_plant, ORV_plant2, ORV_plant3, ...: far more than any site has
    // models of one name.
    constexpr int tries = 1000;
    // The first try is the bare name and the numbers start at 2: with ORV_plant and ORV_plant2
    // present, the third try gives ORV_plant3. A failed lookup ends the search at once, since a
    // name that could not be checked must not be taken for free.
    for (int i = 1; i <= tries; ++i) {
        const std::string candidate = i == 1 ? base : base + std::to_string(i);
        bool exists = false;
        if (const int status = databaseExists(candidate, connection, &exists); status != 0)
            return status;
        if (!exists) {
            *name = candidate;
            return 0;
        }
    }
    // 25 is returned when all 1000 names are taken; name is then unchanged. The name found is not
    // reserved, it is merely free at the time of asking.
    return 25;
}

// Moves the connection to the catalogue. Whatever model database was selected before has to be
// selected again afterwards.
int useModelDatabase(const SqlConnection& connection)
{
    if (connection.dialect() == DialectSqlite)
        return selectModelDatabase("ORV_MODELS", connection);
    return runWrite(connection, modelDb::selectCatalogue, {});
}

// Leaves the connection in the named database and learns its identity row, so it comes before any
// matrix is saved there. The first table that can't be read ends it with that statement's status.
int checkModelSchema(const std::string& name, const SqlConnection& connection)
{
    int status = selectModelDatabase(name, connection);
    if (status != 0)
        return status;
    for (const SqlStatementTable& probe : modelDb::probeTables) {
        status = runWrite(connection, probe, {});
        if (status != 0)
            return status;
    }
    return locateIdentityRow(connection);
}

// Makes the tables, then the indexes, then the identity row, stopping at the first failure with
// what was made so far left in place.
int createModelSchema(const std::string& name, const SqlConnection& connection)
{
    int status = selectModelDatabase(name, connection, true);
    if (status != 0)
        return status;
    for (const SqlStatementTable& create : modelDb::createTables) {
        status = runWrite(connection, create, {});
        if (status != 0)
            return status;
    }
    for (const SqlStatementTable& create : modelDb::createKeyIndexes) {
        status = runWrite(connection, create, {});
        if (status != 0)
            return status;
    }
    ModelDbStatements statements(connection);
    // The new database's identity row is inserted at once, and its number replaces the one
    // remembered for the database used before.
    return insertIdentityRow(statements);
}

int upgradeModelSchema(const SqlConnection& connection)
{
    // SQL Server has no DOUBLE; its tables hold REAL.
    const char* real = connection.dialect() == DialectSqlServer ? "REAL" : "DOUBLE";
    // Works on the database selected at the moment, so that one must be the model's. The lists of
    // names and types run in step: the tenth name, useForRegistration, takes the tenth type, INT.
    int status = addMissingColumns(connection, "db_survey_points", {"imageId"}, {"INT"});
    if (status != 0)
        return status;
    return addMissingColumns(connection, "db_targets",
                             {"pixelX", "pixelY", "elevation", "azimuth", "activeNormal", "normalX", "normalY",
                              "normalZ", "targetType", "useForRegistration"},
                             {real, real, real, real, "INT", real, real, real, "INT", "INT"});
}

// The name goes in as the catalogue lists it and comes out as the database's: \"plant\" is listed
// as such, and name becomes \"ORV_plant\". The connection leaves the catalogue for that database,
// and when it does not exist yet the status says so, with the catalogue row already in place.
int registerModelName(const SqlConnection& connection, std::string& name)
{
    int status = useModelDatabase(connection);
    // A catalogue that can't be selected is taken to be missing: it is created, selected and given
    // its table, and the first of these steps that fails decides the status.
    if (status != 0) {
        status = connection.dialect() == DialectSqlite ? selectModelDatabase("ORV_MODELS", connection, true)
                                                        : runWrite(connection, modelDb::createCatalogue, {});
        if (status == 0)
            status = useModelDatabase(connection);
        if (status == 0)
            status = runWrite(connection, modelDb::createCatalogueTable, {});
        if (status != 0)
            return status;
    }
    // An SQLite file is there as soon as it is opened: the catalogue may
    // still lack its table.
    if (connection.dialect() == DialectSqlite
        && !connection.database().tables().contains(QStringLiteral("db_models"), Qt::CaseInsensitive)) {
        status = runWrite(connection, modelDb::createCatalogueTable, {});
        if (status != 0)
            return status;
    }
    const QString qname = QString::fromStdString(name);
    QSqlQuery found = runModelDbStatement(connection, modelDb::findModelName, {qname});
    if (!found.isActive())
        return modelDbStatus(found, connection);
    // A name listed already is left alone, so saving a model again does not list it twice.
    if (!found.next()) {
        status = runWrite(connection, modelDb::addModelName, {qname});
        if (status != 0)
            return status;
    }
    name = "ORV_" + name;
    return selectModelDatabase(name, connection);
}

int listModelNames(const SqlConnection& connection, std::vector<std::string>* names)
{
    // Cleared first, so that a failure leaves an empty list and not the former one. The connection
    // stays in the catalogue afterwards.
    names->clear();
    int status = useModelDatabase(connection);
    if (status != 0)
        return status;
    QSqlQuery query = runModelDbStatement(connection, modelDb::listModelNames);
    if (!query.isActive())
        return modelDbStatus(query, connection);
    while (query.next())
        names->push_back(query.value(0).toString().toStdString());
    return 0;
}

// ---- records ----

bool isIdentityMatrix(const double* m)
{
    // In a 4 by 4 array the diagonal is at 0, 5, 10 and 15, the multiples of 5. The comparison is
    // exact: a matrix that differs from the identity by a rounding error gets a row of its own.
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0 : 0.0))
            return false;
    return true;
}

int saveModelRecord(ModelDbStatements& statements, const Vector3d& systemTranslation)
{
    QSqlQuery* probe = statements.run(modelDb::probeModelRecord);
    if (!probe)
        return statements.failure();
    const bool exists = probe->next();
    // Released before the same table is written.
    probe->finish();
    return statements.write(exists ? modelDb::updateModelRecord : modelDb::insertModelRecord,
                            tripleValues(systemTranslation));
}

int selectModelRecord(const SqlConnection& connection, Vector3d* systemTranslation)
{
    QSqlQuery query = runModelDbStatement(connection, modelDb::selectModelRecord);
    if (!query.isActive())
        return modelDbStatus(query, connection);
    // A database without a model record gives 29 and leaves the translation as the caller set it.
    if (!query.next())
        return 29;
    *systemTranslation = Vector3d(query.value(0).toDouble(), query.value(1).toDouble(), query.value(2).toDouble());
    return 0;
}

int insertMatrix(ModelDbStatements& statements, const double* matrix, int* idd)
{
    // An identity matrix stores nothing new: idd becomes the shared row's number, so many nodes
    // may point at that one row.
    if (isIdentityMatrix(matrix))
        return identityRow(statements, idd);
    const int status = statements.write(modelDb::insertMatrix, matrixValues(matrix));
    if (status != 0)
        return status;
    return lastInsertId(statements, idd);
}

// idd goes in as the row the node refers to and comes out as the one it must refer to, so the
// caller has to store it. With the shared row 1: a node on row 7 that turns to the identity gets
// 1, a node on row 1 that is moved gets a new row, and a node on row 7 that is moved keeps 7 with
// new elements.
int updateMatrix(ModelDbStatements& statements, const double* matrix, int* idd)
{
    if (isIdentityMatrix(matrix))
        return identityRow(statements, idd);
    // A reference to the shared row, or to no row this database knows of
    // (-1 from a run that did not know the identity row), gets a row of its
    // own: the shared row is never rewritten.
    if (*idd == identityMatrixId || *idd <= 0)
        return insertMatrix(statements, matrix, idd);
    return statements.write(modelDb::updateMatrix, matrixValues(matrix) << *idd);
}

int selectMatrix(const SqlConnection& connection, int idd, double* matrix)
{
    QSqlQuery query = runModelDbStatement(connection, modelDb::selectMatrixElements, {idd});
    if (!query.isActive())
        return modelDbStatus(query, connection);
    // The array is filled only after the row was found; with 29 it keeps what it held.
    if (!query.next())
        return 29;
    for (int i = 0; i < 16; ++i)
        matrix[i] = query.value(i).toDouble();
    return 0;
}

// The empty list stands for the leading columns, which a viewpoint does not have; idd returns the
// row that its scans and survey points refer to.
int saveViewpoint(ModelDbStatements& statements, const std::string& name, const double* matrix, int* idd)
{
    return saveKeyedRow(statements, modelDb::findViewpoint, modelDb::insertViewpoint, modelDb::updateViewpoint, name,
                        {}, matrix, idd);
}

int saveImage(ModelDbStatements& statements, const std::string& name, int viewpointId, const double* matrix,
              int* idd, const std::string& formerName)
{
    // The row an earlier save keyed by the former name becomes this scan's,
    // so that the scan keeps its targets and is not listed twice.
    if (!formerName.empty() && formerName != name) {
        // The rename is done only when the new name has no row, as otherwise two rows would carry
        // it. When the former name has no row either, the update changes nothing and saveKeyedRow
        // inserts the scan.
        QSqlQuery* found = statements.run(modelDb::findImage, {QString::fromStdString(name)});
        if (!found)
            return statements.failure();
        const bool stored = found->next();
        found->finish();
        if (!stored) {
            const int status = statements.write(
                modelDb::renameImage, {QString::fromStdString(name), QString::fromStdString(formerName)});
            if (status != 0)
                return status;
        }
    }
    // viewpointId is the leading column here, so a scan that moved to another viewpoint is placed
    // there by the same update.
    return saveKeyedRow(statements, modelDb::findImage, modelDb::insertImage, modelDb::updateImage, name,
                        {viewpointId}, matrix, idd);
}

int saveSurveyPoint(ModelDbStatements& statements, const std::string& name, int viewpointId,
                    const Vector3d& position, int imageId, int* rowId)
{
    const QString qname = QString::fromStdString(name);
    QSqlQuery* found = statements.run(modelDb::findSurveyPoint, QVariantList {qname} << tripleValues(position));
    if (!found)
        return statements.failure();
    // The row is found by name and position, so what may differ is where it hangs: viewpoint and
    // scan. Both are compared, and a row that is right already costs no write.
    if (found->next()) {
        const int idd = found->value(0).toInt();
        // rowId may be null for a caller that doesn't need the number; a save that later calls
        // removeRowsNotSaved needs it to mark the row as kept.
        if (rowId)
            *rowId = idd;
        // An earlier save kept no scan row: the row is given the one it has
        // now, so that the point comes back where the model holds it.
        const bool placed = found->value(1).toInt() == viewpointId && !found->value(2).isNull()
            && found->value(2).toInt() == imageId;
        found->finish();
        return placed ? 0 : statements.write(modelDb::moveSurveyPoint, {viewpointId, imageId, idd});
    }
    found->finish();
    const int status
        = statements.write(modelDb::insertSurveyPoint, QVariantList { qname, viewpointId } << tripleValues(position) << imageId);
    if (status != 0 || !rowId)
        return status;
    return lastInsertId(statements, rowId);
}

namespace {

// Name to the rows stored under it for one scan row.
using StoredTargets = std::map<std::string, std::vector<int>>;

int readStoredTargets(ModelDbStatements& statements, int imageId, StoredTargets* stored)
{
    // One name may have several rows in a scan, so their numbers are gathered in a list. The map
    // is empty when the scan has no targets stored.
    stored->clear();
    QSqlQuery* query = statements.run(modelDb::selectStoredTargets, {imageId});
    if (!query)
        return statements.failure();
    while (query->next())
        (*stored)[query->value(0).toString().toStdString()].push_back(query->value(1).toInt());
    query->finish();
    return 0;
}

// The columns of a target row after its name and scan, in the order
// targetValues gives their values.
constexpr const char* targetValueColumns[] = {"posX", "posY", "posZ", "posLocalX", "posLocalY", "posLocalZ",
    "discrepancyX", "discrepancyY", "discrepancyZ", "pixelX", "pixelY", "elevation", "azimuth", "activeNormal",
    "normalX", "normalY", "normalZ", "targetType", "useForRegistration"};

// Nineteen values in the order of targetValueColumns; insertTarget, updateTarget and the batch
// statement all rely on it. The two flags are stored as 1 or 0.
QVariantList targetValues(const ModelDbTarget& t)
{
    return tripleValues(t.position) << tripleValues(t.localPosition) << tripleValues(t.discrepancy)
                                    << double(t.pixelX) << double(t.pixelY) << double(t.elevation)
                                    << double(t.azimuth) << int(t.hasOrientation ? 1 : 0)
                                    << tripleValues(t.orientation) << t.targetType << int(t.used ? 1 : 0);
}

// One target row by row: looked up where the set of stored names cannot
// tell (a server may compare names without case), then updated or inserted.
int saveTarget(ModelDbStatements& statements, StoredTargets& stored, int imageId, const ModelDbTarget& t)
{
    const QString qname = QString::fromStdString(t.name);
    bool known = stored.count(t.name) != 0;
    // The extra lookup is left out where it could tell nothing new: a scan without stored targets
    // has no row to match, and SQLite compares names exactly, as the map does. Elsewhere \"T1\"
    // may find a row stored as \"t1\", which is then updated and not doubled.
    if (!known && !stored.empty() && statements.connection().dialect() != DialectSqlite) {
        QSqlQuery* found = statements.run(modelDb::findTarget, {qname, imageId});
        if (!found)
            return statements.failure();
        known = found->next();
        found->finish();
    }
    // Updates by name within the scan, so several rows of the same name would all get these
    // values.
    if (known)
        return statements.write(modelDb::updateTarget, targetValues(t) << qname << imageId);
    int status = statements.write(modelDb::insertTarget, QVariantList {qname, imageId} << targetValues(t));
    if (status != 0)
        return status;
    // Only the server's own names may be sent as stored rows: the name is
    // known from now on, its row found by the server where asked.
    stored[t.name];
    return 0;
}

// The MySQL statement that gives rows rows of db_targets their new values by
// their idd.
std::string targetUpdateText(int rows)
{
    // For two rows the text has two groups of 22 placeholders: idd, name, imageId and the nineteen
    // values. The idd sent exists already, so MySQL takes the update branch; name and imageId are
    // needed for a complete row but are not among the columns updated. The text depends on the row
    // count alone, which lets mySqlStatement reuse it.
    std::string text = "INSERT INTO db_targets(idd, name, imageId";
    std::string row = "(?, ?, ?";
    std::string update;
    for (const char* column : targetValueColumns) {
        text += std::string(", ") + column;
        row += ", ?";
        update += std::string(update.empty() ? "" : ", ") + column + " = VALUES(" + column + ")";
    }
    text += ") VALUES ";
    row += ")";
    for (int i = 0; i < rows; ++i)
        text += (i == 0 ? "" : ", ") + row;
    return text + " ON DUPLICATE KEY UPDATE " + update;
}

// Whether the server's comparison of the scan's stored names is sure to be
// the exact one: plain ASCII without trailing spaces, no two alike but for
// case. Other names (accents, spaces a server ignores) go row by row.
bool namesCompareExactly(const StoredTargets& stored)
{
    // Example: \"T1\" beside \"t1\" fold to the same key and give false, and so does a name ending
    // in a space. Only stored names need the test, because a target whose name isn't among them is
    // looked up by saveTarget.
    std::set<std::string> folded;
    for (const auto& entry : stored) {
        std::string key = entry.first;
        if (key.empty() || key.back() == ' ')
            return false;
        for (char& c : key) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
                return false;
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        if (!folded.insert(key).second)
            return false;
    }
    return true;
}

// Rows of one MySQL batch at most (22 values each, far under the
// protocol's 65535).
constexpr int maxTargetRowsPerStatement = 256;

} // namespace

int saveScanTargets(ModelDbStatements& statements, int imageId, const std::vector<ModelDbTarget>& targets)
{
    if (targets.empty())
        return 0;
    StoredTargets stored;
    int status = readStoredTargets(statements, imageId, &stored);
    if (status != 0)
        return status;
    // Writes target by target where the batch statement does not exist or where the map's exact
    // names might disagree with the server's comparison.
    if (statements.connection().dialect() != DialectMySql || !namesCompareExactly(stored)) {
        for (const ModelDbTarget& t : targets)
            if ((status = saveTarget(statements, stored, imageId, t)) != 0)
                return status;
        return 0;
    }
    // Stored rows of the exact name are gathered and written together, the
    // rows before any other target first, so every row ends as the same
    // steps one by one would leave it.
    QVariantList batch;
    int rows = 0;
    // Writes the gathered rows and empties the batch; with nothing gathered it is a plain success.
    // It runs before every single-row step and once at the end.
    auto flush = [&]() {
        if (rows == 0)
            return 0;
        const int result = statements.write(statements.mySqlStatement(targetUpdateText(rows)), batch);
        batch.clear();
        rows = 0;
        return result;
    };
    for (const ModelDbTarget& t : targets) {
        const auto found = stored.find(t.name);
        // Either the name is new, or it was added earlier in this call and its row number is
        // unknown. The batch goes out first, so that a target named twice ends with its later
        // values.
        if (found == stored.end() || found->second.empty()) {
            if ((status = flush()) != 0 || (status = saveTarget(statements, stored, imageId, t)) != 0)
                return status;
            continue;
        }
        const QVariantList values = QVariantList {QString::fromStdString(t.name), imageId} << targetValues(t);
        // Every row stored under the name gets the values, just as updateTarget would do it.
        for (int idd : found->second) {
            batch << idd << values;
            // The limit is tested after each row. With 600 stored rows the batches are 256, 256
            // and 88, so two texts are prepared, and the 88 go out with the last flush.
            if (++rows == maxTargetRowsPerStatement && (status = flush()) != 0)
                return status;
        }
    }
    return flush();
}

int savePlan(ModelDbStatements& statements, const ReportPlanRecord& plan, int* planId)
{
    const QString fileName = QString::fromStdString(plan.fileName);
    // Listed in the column order that insertPlan and updatePlan share, with the file name last.
    const QVariantList values = QVariantList {double(plan.origin.x), double(plan.origin.y), double(plan.origin.z),
                                              double(plan.direction), double(plan.scanSitesLowerLimit),
                                              double(plan.scanSitesUpperLimit), double(plan.eyeHeightDbleClick),
                                              double(plan.modelRefPntX), double(plan.modelRefPntY),
                                              double(plan.planRefPntX), double(plan.planRefPntY), double(plan.scale)}
        << fileName;
    QSqlQuery* found = statements.run(modelDb::findPlan, {fileName});
    if (!found)
        return statements.failure();
    // planId is set from the row found, so the pictures saved afterwards hang on the same plan row
    // as before.
    if (found->next()) {
        *planId = found->value(1).toInt();
        found->finish();
        return statements.write(modelDb::updatePlan, values);
    }
    found->finish();
    const int status = statements.write(modelDb::insertPlan, values);
    if (status != 0)
        return status;
    return lastInsertId(statements, planId);
}

int savePicture(ModelDbStatements& statements, int planId, const Vector3f& position, double direction,
                const std::string& name)
{
    // No row number is handed back, because removeRowsNotSaved knows a picture by its name within
    // its plan. The two statements bind in different orders: the insert begins with plan and name,
    // the update ends with the row's idd.
    const QString qname = QString::fromStdString(name);
    QSqlQuery* found = statements.run(modelDb::findPicture, {qname});
    if (!found)
        return statements.failure();
    if (found->next()) {
        const int idd = found->value(0).toInt();
        found->finish();
        return statements.write(modelDb::updatePicture, tripleValues(position) << direction << idd);
    }
    found->finish();
    return statements.write(modelDb::insertPicture, QVariantList {planId, qname} << tripleValues(position) << direction);
}

// To be called after the whole model was written: a row that saved doesn't mention is deleted, so
// an entry left out there costs the stored object.
int removeRowsNotSaved(ModelDbStatements& statements, const ModelDbSaved& saved)
{
    // The rows of each table that the save did not write, found first and
    // removed after: a query is not read while its table changes.
    enum { Viewpoints, Images, Targets, SurveyPoints, Plans, Pictures };
    for (int table = Viewpoints; table <= Pictures; ++table) {
        // Unless the caller says that its plans are complete, their rows and those of the pictures
        // are left as they are, since a missing entry would prove nothing.
        if ((table == Plans || table == Pictures) && !saved.plansWhole)
            continue;
        QSqlQuery* rows = statements.run(modelDb::savedKeys[table]);
        if (!rows)
            return statements.failure();
        std::vector<int> gone;
        // A row of a table keyed by its idd; a target or picture by its
        // name within its scan or plan row.
        const auto saveSaw = [](const std::set<int>& keys, int idd) { return keys.count(idd) != 0; };
        // Reads the row the query stands on, so it serves only the two selects that have a name in
        // column 1 and an owner in column 2. An owner missing from the map means that its scan or
        // plan was not saved, and its targets or pictures go with it.
        const auto namedIn = [&rows](const std::map<int, std::set<std::string>>& names) {
            const auto owner = names.find(rows->value(2).toInt());
            return owner != names.end() && owner->second.count(rows->value(1).toString().toStdString()) != 0;
        };
        while (rows->next()) {
            const int idd = rows->value(0).toInt();
            const bool keep = table == Viewpoints ? saveSaw(saved.viewpoints, idd)
                : table == Images                 ? saveSaw(saved.images, idd)
                : table == SurveyPoints           ? saveSaw(saved.surveyPoints, idd)
                : table == Plans                  ? saveSaw(saved.plans, idd)
                : table == Targets                ? namedIn(saved.targets)
                                                  : namedIn(saved.pictures);
            if (!keep)
                gone.push_back(idd);
        }
        rows->finish();
        // Stops at the first delete that fails; rows removed before it stay removed.
        for (int idd : gone)
            if (const int status = statements.write(modelDb::deleteSaved[table], { idd }); status != 0)
                return status;
    }
    return 0;
}

// Example: rows \"A\" (1) and \"B\" (2) are stored and the model now has \"A\" and \"C\". Row 2 is
// renamed to \"C\", so saveViewpoint finds it and keeps its number, and the rows that refer to 2
// stay attached. This has to come before the viewpoints are saved, or \"C\" would already have a
// row of its own.
int takeOverViewpointRows(ModelDbStatements& statements, const std::vector<std::string>& names)
{
    QSqlQuery* rows = statements.run(modelDb::selectViewpointNames);
    if (!rows)
        return statements.failure();
    const std::set<std::string> saved(names.begin(), names.end());
    std::set<std::string> stored;
    std::vector<int> unused;
    while (rows->next()) {
        const std::string name = rows->value(1).toString().toStdString();
        stored.insert(name);
        if (saved.count(name) == 0)
            unused.push_back(rows->value(0).toInt());
    }
    rows->finish();
    std::size_t next = 0;
    for (const std::string& name : names) {
        // A name that has a row keeps it. Once the unused rows are spent the remaining names are
        // passed over, and saveViewpoint inserts them.
        if (stored.count(name) != 0 || next == unused.size())
            continue;
        if (const int status = statements.write(modelDb::renameViewpoint, { QString::fromStdString(name), unused[next] });
            status != 0)
            return status;
        ++next;
        // Noted as stored, so that the same name occurring again in the list does not take a
        // second row.
        stored.insert(name);
    }
    return 0;
}
