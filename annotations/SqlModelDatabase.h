#pragma once
// The scene tree's model database answered in SQL (ModelDatabase.h): a save
// writes the whole model in one transaction, a read gathers every row before
// the tree is touched. The connection is that of the model's annotation
// store, else the model-database connection; messages go through the
// annotation message function.

#include "annotations/SqlConnection.h"
#include "model/report/ModelDatabaseHooks.h"

class SqlModelDatabase : public ModelDatabaseHooks {
public:
    bool saveModel(threeDrawClass_c* view, const std::string& modelFileName, const ModelDbContent& content) override;
    bool readModel(threeDrawClass_c* view, const std::string& modelName, ModelDbContent& content) override;
};

// The program's one instance.
SqlModelDatabase& sqlModelDatabase();

// Writes content into the selected model database on connection: status 0,
// else the status of the first failing step with its phrase ("inserting
// viewpoint data", ...) in failedStep. A failing target, plan or picture is
// reported through report (when given) and skips the rest of its scan or
// plan; every other failure ends the save. No transaction of its own.
int writeModelRows(const SqlConnection& connection, const ModelDbContent& content, std::string* failedStep,
                   void (*report)(const std::string& step, int status) = nullptr);
// Reads the selected model database (checked before) into content: 0, 29
// when it holds no model row (no export of it ended), or a status.
int readModelRows(const SqlConnection& connection, ModelDbContent& content);
// "Database access failed when " + step + ". " + the status in words, with
// the server's cause (sqlStatusText).
std::string modelDbFailureText(const std::string& step, int status);
