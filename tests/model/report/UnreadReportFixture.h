#pragma once
// The model of a report held as the program holds one it opened: a scene
// read from the report's file, the test's document holding it, for the
// tests of what a report keeps that the program does not read.

#include "model/ScanNodeFixture.h"

#include "model/report/ModelDatabaseHooks.h"
#include "model/scenetree/ModelDocument.h"
#include "support/FileBytes.h"

#include <memory>
#include <string>
#include <vector>

// Stands in for the model database: keeps what an export names as left
// out, and writes nothing.
class NotKeptRecorder : public ModelDatabaseHooks {
public:
    bool saveModel(threeDrawClass_c*, const std::string&, const ModelDbContent& content) override
    {
        notKept = content.notKept;
        return false;
    }
    bool readModel(threeDrawClass_c*, const std::string&, ModelDbContent&) override { return false; }
    std::vector<std::string> notKept;
};

// What the model database export of world names as left out, before it
// writes anything.
inline std::vector<std::string> databaseLeavesOut(RotVkNode& world)
{
    NotKeptRecorder database;
    setModelDatabaseHooks(&database);
    std::string unused;
    world.exportModelReport(unused, false);
    setModelDatabaseHooks(nullptr);
    return database.notKept;
}

class UnreadReportTest : public ScanNodeTest {
protected:
    void TearDown() override
    {
        document.setWorldNode(nullptr);
        ScanNodeTest::TearDown();
    }

    // The model of the report at path, as the program opens it and holds it.
    std::unique_ptr<Scene> open(const std::string& path)
    {
        std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
        QuestionLog::asked.clear();
        EXPECT_TRUE(read->world->readModelReport(path)) << path;
        document.setWorldNode(read->world.get());
        document.setModelPath(path);
        document.setOwnReport(path);
        return read;
    }

    // The model held, saved over its report: the report's bytes then. The
    // document lets the model go.
    QByteArray save(const std::string& path)
    {
        document.markModified();
        EXPECT_TRUE(document.save(path)) << path;
        document.setWorldNode(nullptr);
        return orvtest::bytesAt(path);
    }

    // Opened and saved over itself.
    QByteArray openAndSave(const std::string& path)
    {
        std::unique_ptr<Scene> model = open(path);
        return save(path);
    }

    ModelDocument document;
};
