#include "annotations/SqlModelDatabase.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/ModelDatabase.h"
#include "annotations/SqlErrors.h"
#include "math/Trace.h"
#include "services/MessageList.h"
#include "services/Messages.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

const char* const connectionFailed = "Database connection failed";
const char* const notKeptIntroduction = "The model database keeps viewpoints, scans, targets, survey points and "
                                        "plans: these objects and annotations are not saved in it:";
const char* const notKeptAdvice = "Save the model as a file to keep them.";

void showModelDbFailure(const std::string& step, int status)
{
    annotationMessage(modelDbFailureText(step, status).c_str(), MessageError);
}

// No connection, or one whose database does not answer: why, when known.
void showConnectionFailure(const std::string& why)
{
    const std::string text
        = why.empty() ? std::string(connectionFailed) : std::string(connectionFailed) + ": " + why + ".";
    annotationMessage(text.c_str(), MessageError);
}

AnnotationStore* storeOfView(threeDrawClass_c* view)
{
    AnnotationViewHooks* hooks = annotationViewHooks();
    return hooks && view ? hooks->annotationStore(view) : nullptr;
}

// The annotations of the model that its database does not keep: those of
// an annotation file (the database's own annotation tables keep the rest).
void nameAnnotationsNotKept(AnnotationStore* store, std::vector<std::string>& names)
{
    if (!store || AnnotationStore::inDatabaseMode())
        return;
    for (AnnotationScan* a : store->list()) {
        if (store->isFolder(a))
            continue;
        names.push_back("the " + annotationKindName(a->type) + " \"" + a->label + "\"");
    }
}

// Names what the database will not keep, in a box and the log, and asks
// whether to save all the same. True to go on (nothing left out, or the
// user chose to save).
bool acceptWhatIsNotKept(const std::vector<std::string>& names)
{
    if (names.empty())
        return true;
    // A box lists the first names; the log gets every one.
    const std::string list = messageList(names, notKeptIntroduction);
    std::string all;
    for (const std::string& name : names)
        all += "\n" + name;
    logStream() << "SqlModelDatabase::saveModel ==> not kept in the model database:" << all << std::endl;
    const std::string text = std::string(notKeptIntroduction) + list + "\n" + notKeptAdvice;
    if (showMessageButtons(text.c_str(), "Save to Database", "Cancel", nullptr, MessageWarningYesNo) == 1)
        return true;
    logStream() << "SqlModelDatabase::saveModel ==> cancelled: nothing written" << std::endl;
    return false;
}

// The model's matrix rows read for every viewpoint and scan row.
int readMatrixInto(const SqlConnection& connection, int idd, ModelDbMatrix& matrix)
{
    return selectMatrix(connection, idd, matrix.m);
}

struct KeyedRow {
    std::string name;
    int idd = 0;
    int matrixId = 0;
};

int readKeyedRows(const SqlConnection& connection, const SqlStatementTable& table, const QVariantList& values,
                  std::vector<KeyedRow>& rows)
{
    QSqlQuery query = runModelDbStatement(connection, table, values);
    if (!query.isActive())
        return modelDbStatus(query, connection);
    while (query.next())
        rows.push_back({query.value(0).toString().toStdString(), query.value(1).toInt(), query.value(2).toInt()});
    return 0;
}

// The target rows of the model by their scan row. The columns are found by
// their names: a database an earlier program made lacks the scan values and
// use flags, whose targets come back used, with the values a report without
// them gives.
int readTargetRows(const SqlConnection& connection, std::map<int, std::vector<ModelDbTarget>>& targets)
{
    QSqlQuery query = runModelDbStatement(connection, modelDb::selectTargets);
    if (!query.isActive())
        return modelDbStatus(query, connection);
    const QSqlRecord columns = query.record();
    const auto column = [&columns](const char* name) { return columns.indexOf(QString::fromLatin1(name)); };
    const int name = column("name");
    const int image = column("imageId");
    const int position[3] = {column("posX"), column("posY"), column("posZ")};
    const int local[3] = {column("posLocalX"), column("posLocalY"), column("posLocalZ")};
    const int discrepancy[3] = {column("discrepancyX"), column("discrepancyY"), column("discrepancyZ")};
    const int normal[3] = {column("normalX"), column("normalY"), column("normalZ")};
    const int pixelX = column("pixelX");
    const int pixelY = column("pixelY");
    const int elevation = column("elevation");
    const int azimuth = column("azimuth");
    const int activeNormal = column("activeNormal");
    const int targetType = column("targetType");
    const int used = column("useForRegistration");
    if (name < 0 || image < 0 || local[0] < 0 || local[1] < 0 || local[2] < 0)
        return 32;
    const auto real = [&query](int index) { return index >= 0 ? query.value(index).toDouble() : 0.0; };
    const auto floats = [&real](const int (&index)[3]) {
        return Vector3f(float(real(index[0])), float(real(index[1])), float(real(index[2])));
    };
    while (query.next()) {
        ModelDbTarget t;
        t.name = query.value(name).toString().toStdString();
        t.position = Vector3d(real(position[0]), real(position[1]), real(position[2]));
        t.localPosition = floats(local);
        t.discrepancy = floats(discrepancy);
        t.pixelX = float(real(pixelX));
        t.pixelY = float(real(pixelY));
        t.elevation = float(real(elevation));
        t.azimuth = float(real(azimuth));
        t.hasOrientation = activeNormal >= 0 && query.value(activeNormal).toInt() == 1;
        t.orientation = floats(normal);
        t.targetType = targetType >= 0 ? query.value(targetType).toInt() : 0;
        t.used = used < 0 || query.value(used).isNull() || query.value(used).toInt() != 0;
        targets[query.value(image).toInt()].push_back(std::move(t));
    }
    return 0;
}

} // namespace

std::string modelDbFailureText(const std::string& step, int status)
{
    return "Database access failed when " + step + ". " + sqlStatusText(status);
}

int writeModelRows(const SqlConnection& connection, const ModelDbContent& content, std::string* failedStep,
                   void (*report)(const std::string& step, int status))
{
    auto fail = [failedStep](const char* step, int status) {
        if (failedStep)
            *failedStep = step;
        return status;
    };
    // One object for every statement of the save, gone before the caller
    // commits.
    ModelDbStatements statements(connection);
    int status = saveModelRecord(statements, content.systemTranslation);
    if (status != 0)
        return fail("inserting model data", status);
    for (const ModelDbViewpoint& v : content.viewpoints) {
        int viewpointId = 0;
        status = saveViewpoint(statements, v.name, v.matrix.m, &viewpointId);
        if (status != 0)
            return fail("inserting viewpoint data", status);
        for (const ModelDbImage& image : v.images) {
            int imageId = 0;
            status = saveImage(statements, image.name, viewpointId, image.matrix.m, &imageId, image.formerName);
            if (status != 0)
                return fail("inserting image data", status);
            // A failing target skips the rest of its scan only.
            status = saveScanTargets(statements, imageId, image.targets);
            if (status != 0 && report)
                report("inserting target data", status);
            for (const ReportSurveyPoint& point : image.surveyPoints) {
                status = saveSurveyPoint(statements, point.name, viewpointId, point.position, imageId);
                if (status != 0)
                    return fail("inserting survey point data", status);
            }
        }
        for (const ReportSurveyPoint& point : v.surveyPoints) {
            status = saveSurveyPoint(statements, point.name, viewpointId, point.position);
            if (status != 0)
                return fail("inserting survey point data", status);
        }
    }
    for (const ReportPlanRecord& plan : content.plans) {
        int planId = 0;
        status = savePlan(statements, plan, &planId);
        if (status != 0) {
            if (report)
                report("inserting plan data", status);
            continue;
        }
        for (const ReportPictureRecord& picture : plan.pictures) {
            status = savePicture(statements, planId, picture.position, picture.direction, picture.fileName);
            if (status != 0) {
                if (report)
                    report("inserting picture data", status);
                break;
            }
        }
    }
    return 0;
}

int readModelRows(const SqlConnection& connection, ModelDbContent& content)
{
    content = ModelDbContent();
    int status = selectModelRecord(connection, &content.systemTranslation);
    if (status != 0)
        return status;

    // The targets of every scan row, in the order they were stored.
    std::map<int, std::vector<ModelDbTarget>> targets;
    status = readTargetRows(connection, targets);
    if (status != 0)
        return status;

    std::vector<KeyedRow> viewpoints;
    status = readKeyedRows(connection, modelDb::selectViewpoints, {}, viewpoints);
    if (status != 0)
        return status;
    for (const KeyedRow& row : viewpoints) {
        ModelDbViewpoint v;
        v.name = row.name;
        status = readMatrixInto(connection, row.matrixId, v.matrix);
        if (status != 0)
            return status;
        std::vector<KeyedRow> images;
        status = readKeyedRows(connection, modelDb::selectImages, {row.idd}, images);
        if (status != 0)
            return status;
        std::map<int, std::size_t> imageIndex;
        for (const KeyedRow& imageRow : images) {
            ModelDbImage image;
            image.name = imageRow.name;
            status = readMatrixInto(connection, imageRow.matrixId, image.matrix);
            if (status != 0)
                return status;
            if (auto found = targets.find(imageRow.idd); found != targets.end())
                image.targets = std::move(found->second);
            imageIndex[imageRow.idd] = v.images.size();
            v.images.push_back(std::move(image));
        }
        QSqlQuery points = runModelDbStatement(connection, modelDb::selectSurveyPoints, {row.idd});
        if (!points.isActive())
            return modelDbStatus(points, connection);
        const QSqlRecord columns = points.record();
        const int name = columns.indexOf(QStringLiteral("name"));
        const int x = columns.indexOf(QStringLiteral("pointX"));
        const int y = columns.indexOf(QStringLiteral("pointY"));
        const int z = columns.indexOf(QStringLiteral("pointZ"));
        const int imageColumn = columns.indexOf(QStringLiteral("imageId"));
        if (name < 0 || x < 0 || y < 0 || z < 0)
            return 32;
        while (points.next()) {
            ReportSurveyPoint point{points.value(name).toString().toStdString(),
                                    Vector3d(points.value(x).toDouble(), points.value(y).toDouble(),
                                             points.value(z).toDouble())};
            // A point of a scan row goes to its scan, one of the viewpoint
            // (0) to the viewpoint. An earlier program named no scan row
            // (null) and saved the points of the Survey's survey data under
            // the viewpoint: they go to its first scan row that is no Bundle.
            const QVariant imageId = imageColumn >= 0 ? points.value(imageColumn) : QVariant();
            auto image = imageIndex.find(imageId.toInt());
            if (imageId.isNull() && v.name == "Survey")
                image = std::find_if(imageIndex.begin(), imageIndex.end(),
                                     [&v](const auto& entry) { return v.images[entry.second].name != "Bundle"; });
            if (image != imageIndex.end())
                v.images[image->second].surveyPoints.push_back(std::move(point));
            else
                v.surveyPoints.push_back(std::move(point));
        }
        content.viewpoints.push_back(std::move(v));
    }

    QSqlQuery plans = runModelDbStatement(connection, modelDb::selectPlans);
    if (!plans.isActive())
        return modelDbStatus(plans, connection);
    std::vector<int> planIds;
    while (plans.next()) {
        ReportPlanRecord plan;
        plan.fileName = plans.value(0).toString().toStdString();
        plan.origin = Vector3f(plans.value(1).toFloat(), plans.value(2).toFloat(), plans.value(3).toFloat());
        plan.direction = plans.value(4).toFloat();
        plan.scanSitesLowerLimit = plans.value(5).toFloat();
        plan.scanSitesUpperLimit = plans.value(6).toFloat();
        plan.eyeHeightDbleClick = plans.value(7).toFloat();
        plan.modelRefPntX = plans.value(8).toFloat();
        plan.modelRefPntY = plans.value(9).toFloat();
        plan.planRefPntX = plans.value(10).toFloat();
        plan.planRefPntY = plans.value(11).toFloat();
        plan.scale = plans.value(12).toFloat();
        planIds.push_back(plans.value(13).toInt());
        content.plans.push_back(std::move(plan));
    }
    for (std::size_t i = 0; i < content.plans.size(); ++i) {
        QSqlQuery pictures = runModelDbStatement(connection, modelDb::selectPictures, {planIds[i]});
        if (!pictures.isActive())
            return modelDbStatus(pictures, connection);
        while (pictures.next()) {
            ReportPictureRecord picture;
            picture.fileName = pictures.value(0).toString().toStdString();
            picture.position
                = Vector3f(pictures.value(1).toFloat(), pictures.value(2).toFloat(), pictures.value(3).toFloat());
            picture.direction = pictures.value(4).toFloat();
            content.plans[i].pictures.push_back(std::move(picture));
        }
    }
    return 0;
}

bool SqlModelDatabase::saveModel(threeDrawClass_c* view, const std::string& modelFileName,
                                 const ModelDbContent& content)
{
    AnnotationStore* store = storeOfView(view);
    std::vector<std::string> notKept = content.notKept;
    nameAnnotationsNotKept(store, notKept);
    if (!acceptWhatIsNotKept(notKept))
        return false;
    SqlConnection connection = store ? store->getConnection() : SqlConnection();
    std::string why;
    if ((connection.isNull() || !connection.database().isValid()) && !getModelDatabase(&connection, false, &why)) {
        showConnectionFailure(why);
        return false;
    }
    // A server that went away since the connection was made is connected
    // to again; one still away is said at once, not as a failed step.
    if (!reachSqlConnection(connection, &why)) {
        showConnectionFailure(why);
        return false;
    }

    std::string databaseName = store ? store->getName() : std::string();
    if (databaseName.empty()) {
        databaseName = makeDatabaseName(modelFileName);
        if (store)
            store->setName(databaseName);
    }
    // The catalogue names the model without the prefix, and the model's
    // database is always the prefix and that name: check, create and fill
    // that one database.
    std::string modelName = databaseName.compare(0, 4, "ORV_") == 0 ? databaseName.substr(4) : databaseName;
    databaseName = "ORV_" + modelName;

    if (checkModelSchema(databaseName, connection) != 0) {
        const int status = createModelSchema(databaseName, connection);
        if (status != 0) {
            showModelDbFailure("creating model database tables", status);
            return false;
        }
    }
    int status = upgradeModelSchema(connection);
    if (status != 0) {
        showModelDbFailure("creating model database tables", status);
        return false;
    }

    // The rows land together or not at all, and the catalogue lists the
    // model only once they have: a first export that fails leaves no model
    // to choose, and one that fails again keeps the export before it.
    {
        SqlTransaction transaction(connection);
        std::string step;
        status = writeModelRows(connection, content, &step, showModelDbFailure);
        if (status != 0) {
            showModelDbFailure(step, status);
            return false;
        }
        if (!transaction.commit()) {
            const QSqlError error = connection.database().lastError();
            if (error.isValid())
                sqlErrorToStatus(error, connection.dialect());
            else
                noteSqlFailure(27, "the database did not take the model's rows as one change");
            showModelDbFailure("inserting model data", 27);
            return false;
        }
    }
    status = registerModelName(connection, modelName);
    if (status != 0) {
        showModelDbFailure("inserting model name to ORV_MODELS", status);
        return false;
    }
    // Where it went, so that the user can find it again.
    const std::string saved = "The model \"" + modelName.substr(4) + "\" is saved in the model database " + modelName
        + " in " + modelDatabasePlace(connection) + ".";
    showStatusMessage(saved.c_str());
    return true;
}

bool SqlModelDatabase::readModel(threeDrawClass_c* view, const std::string& modelName, ModelDbContent& content)
{
    SqlConnection connection;
    std::string why;
    if (!getModelDatabase(&connection, false, &why)) {
        showConnectionFailure(why);
        return false;
    }
    const std::string databaseName = "ORV_" + modelName;
    if (AnnotationStore* store = storeOfView(view)) {
        store->setName(databaseName);
        store->setConnection(connection);
    }
    int status = checkModelSchema(databaseName, connection);
    if (status == 30 || status == 34) {
        // Listed, but not there as a model: said as such, not as a failed
        // read.
        const std::string text = "The model \"" + modelName + "\" cannot be opened: the catalogue of "
            + modelDatabasePlace(connection) + " lists it, but "
            + (status == 30 ? "its database " + databaseName + " is not there."
                            : "its database " + databaseName + " lacks tables of a model (" + sqlStatusText(status)
                        + "): it is incomplete.");
        annotationMessage(text.c_str(), MessageError);
        return false;
    }
    if (status == 0)
        status = readModelRows(connection, content);
    if (status == 29) {
        // Every export writes the model's own row first, in the transaction
        // of its other rows: without it no export of the model ended.
        const std::string text = "The model \"" + modelName + "\" cannot be opened: its database " + databaseName
            + " in " + modelDatabasePlace(connection)
            + " holds nothing of it; an export of it did not end. Export the model again from its report.";
        annotationMessage(text.c_str(), MessageError);
        return false;
    }
    if (status != 0) {
        std::cout << "SqlModelDatabase::readModel ==> " << databaseName << ": status " << status << std::endl;
        showModelDbFailure("reading model data", status);
        return false;
    }
    return true;
}

SqlModelDatabase& sqlModelDatabase()
{
    static SqlModelDatabase database;
    return database;
}
