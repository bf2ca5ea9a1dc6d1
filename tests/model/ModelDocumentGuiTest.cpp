// The model document: the registry of open documents found by file, and
// the document's save (what it changes when it works, and that it changes
// nothing when it does not; a report changed on disk is replaced only on a
// yes).

#include "SceneFixture.h"
#include "model/ModelObjectsText.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/SceneTreeState.h"
#include "services/MessageKind.h"
#include "services/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The questions and errors the document shows, answered from answer.
struct DocumentMessages {
    static std::vector<std::pair<std::string, int>> shown;
    static int answer;
    static int record(const char* text, int kind)
    {
        shown.emplace_back(text ? text : "", kind);
        return answer;
    }
};
std::vector<std::pair<std::string, int>> DocumentMessages::shown;
int DocumentMessages::answer = 1;

QByteArray reportBytesOnDisk(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool overwriteReport(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

class ModelDocumentTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        DocumentMessages::shown.clear();
        DocumentMessages::answer = 1;
        previousMessage = rotVkSetMsgFunction(DocumentMessages::record);
        scene = makeMultiModelScene();
        scene->addViewpoint("site1");
        document.setWorldNode(scene->world.get());
        document.addChangeListener(this, [this] { ++changes; });
    }
    void TearDown() override
    {
        document.removeChangeListener(this);
        document.setWorldNode(nullptr);
        scene.reset();
        rotVkSetMsgFunction(previousMessage);
        ModelTest::TearDown();
    }

    TempHome home;
    std::unique_ptr<Scene> scene;
    ModelDocument document;
    int changes = 0;
    RotVkMsgFunction previousMessage = nullptr;
};

} // namespace

TEST(ModelDocuments, FindsADocumentByItsFileHoweverThePathIsWritten)
{
    TempHome home;
    QDir().mkpath(QString::fromStdString(home.file("models/sub")));
    ModelDocuments registry;
    setModelDocuments(&registry);
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(home.file("models")));
    {
        ModelDocument alpha;
        ModelDocument beta;
        alpha.setModelPath(home.file("models/alpha.ovr"));
        // A model known by a relative name is found by its absolute one.
        beta.setModelPath("sub/../beta.ovr");
        ASSERT_EQ(registry.all().size(), 2u);

        struct Case {
            std::string asked;
            ModelDocument* expected;
        };
        const Case cases[] = {
            { home.file("models/alpha.ovr"), &alpha },
            { "alpha.ovr", &alpha },
            { "./sub/../alpha.ovr", &alpha },
            { home.file("models/sub/../alpha.ovr"), &alpha },
            { home.file("models/beta.ovr"), &beta },
            { "beta.ovr", &beta },
            { home.file("models/sub/beta.ovr"), nullptr },
            { home.file("models/gamma.ovr"), nullptr },
            { "", nullptr },
        };
        for (const Case& c : cases)
            EXPECT_EQ(findModelDocument(c.asked), c.expected) << c.asked;

        // The report it read or wrote last names it too.
        ModelDocument scan;
        scan.setModelPath(home.file("models/room.qjc"));
        scan.setOwnReport(home.file("models/room.ovr"));
        EXPECT_EQ(findModelDocument("room.ovr"), &scan);
        EXPECT_EQ(findModelDocument("room.qjc"), &scan);
    }
    // Documents that went are no longer found.
    EXPECT_TRUE(registry.all().empty());
    EXPECT_EQ(findModelDocument(home.file("models/alpha.ovr")), nullptr);
    QDir::setCurrent(previousFolder);
    setModelDocuments(nullptr);
    // Without a registry nothing is found.
    ModelDocument unregistered;
    unregistered.setModelPath(home.file("models/alpha.ovr"));
    EXPECT_EQ(findModelDocument(home.file("models/alpha.ovr")), nullptr);
}

TEST(ModelDocuments, ARegistryThatGoesFirstLeavesItsDocumentsUsable)
{
    auto registry = std::make_unique<ModelDocuments>();
    setModelDocuments(registry.get());
    ModelDocument document;
    ASSERT_EQ(registry->all().size(), 1u);
    registry.reset();
    EXPECT_EQ(modelDocuments(), nullptr);
    document.setModelPath("a.ovr"); // no registry to touch any more
    EXPECT_EQ(document.modelName(), "a.ovr");
}

TEST_F(ModelDocumentTest, ASaveMakesTheReportTheModelsFileAndTheModelUnmodified)
{
    document.setModelPath(home.file("scans/room.qjc"));
    document.setOriginOffset(Vector3d(100.5, -20.25, 3.0));
    document.setAnnotationDatabaseName("notes");
    document.markModified();
    changes = 0;
    const std::string report = home.file("saved/room.ovr");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.file("saved"))));

    ASSERT_TRUE(document.save(report));
    EXPECT_EQ(document.modelPath(), report);
    EXPECT_EQ(document.modelName(), "room.ovr");
    EXPECT_EQ(document.ownReport(), cleanAbsolutePath(report));
    EXPECT_EQ(document.reportFolder(), QFileInfo(QString::fromStdString(report)).absolutePath().toStdString());
    EXPECT_FALSE(document.isModified());
    EXPECT_GE(changes, 1) << "the windows showing the model were not told";
    EXPECT_TRUE(document.ownReportStamp().exists);
    EXPECT_EQ(document.ownReportStamp(), ReportStamp::of(report));
    EXPECT_FALSE(document.ownReportChangedOnDisk());
    EXPECT_TRUE(DocumentMessages::shown.empty());

    // What the document holds besides the tree is in the report.
    ModelReportData data;
    ModelReportError error;
    ASSERT_TRUE(parseModelReport(reportBytesOnDisk(report), data, error)) << error.message;
    ASSERT_EQ(data.viewpoints.size(), 2u);
    EXPECT_EQ(data.viewpoints[1].name, "site1");
    EXPECT_EQ(data.schema, "notes");
    ASSERT_TRUE(data.hasSystemTranslation);
    expectNear(data.systemTranslation, Vector3d(100.5, -20.25, 3.0), 1e-6);
}

TEST_F(ModelDocumentTest, AFailedSaveChangesNothingInTheDocument)
{
    const std::string first = home.file("first.ovr");
    ASSERT_TRUE(document.save(first));
    document.markModified();
    const ReportStamp stamp = document.ownReportStamp();
    const std::string folder = document.reportFolder();

    // A folder where the report would go: nothing can be written there.
    const std::string blocked = home.file("blocked.ovr");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked)));
    EXPECT_FALSE(document.save(blocked));
    EXPECT_EQ(document.modelPath(), first);
    EXPECT_EQ(document.ownReport(), cleanAbsolutePath(first));
    EXPECT_EQ(document.ownReportStamp(), stamp);
    EXPECT_EQ(document.reportFolder(), folder);
    EXPECT_TRUE(document.isModified());
    ASSERT_FALSE(DocumentMessages::shown.empty());
    EXPECT_EQ(DocumentMessages::shown.back().second, MessageError);
    EXPECT_NE(DocumentMessages::shown.back().first.find("The model was not saved in " + blocked),
        std::string::npos);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(blocked)).isDir());

    // A document without a model saves nothing and says so.
    ModelDocument empty;
    DocumentMessages::shown.clear();
    EXPECT_FALSE(empty.save(home.file("empty.ovr")));
    ASSERT_EQ(DocumentMessages::shown.size(), 1u);
    EXPECT_EQ(DocumentMessages::shown[0].first, "The model was not saved:\nthere is no model to save.");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.file("empty.ovr"))));
}

// Groups nested deeper than a report may hold are named as the save ends
// and are not in the report: they are still only in the model, so the
// model stays changed and a close asks before they go. What the report
// holds of them opens again.
TEST_F(ModelDocumentTest, ASaveThatLeavesOutGroupsNestedTooDeepKeepsTheModelChanged)
{
    RotVkNode* world = scene->world.get();
    const std::string report = home.file("deep.ovr");
    ThreeDEntity* parent = nullptr;
    for (int depth = 0; depth < 35; ++depth) {
        auto* group = modeltext::place(world, parent, new GenericGroupObjectL(world, parent));
        group->setName(("g" + std::to_string(depth)).c_str());
        group->setObjectType(ArCOMPOSITE_GROUP);
        parent = group;
    }
    document.markModified();
    ASSERT_TRUE(document.save(report));
    EXPECT_TRUE(document.isModified());
    ASSERT_FALSE(DocumentMessages::shown.empty());
    EXPECT_NE(DocumentMessages::shown.back().first.find("the group \"g31\": it is nested too deep in groups"),
        std::string::npos);
    EXPECT_NE(reportBytesOnDisk(report).indexOf("name=\"g30\""), -1);
    EXPECT_EQ(reportBytesOnDisk(report).indexOf("name=\"g31\""), -1);

    // A save with nothing left out leaves the model unchanged, as ever.
    world->getObjectList().head->item->setErased(true);
    document.markModified();
    ASSERT_TRUE(document.save(report));
    EXPECT_FALSE(document.isModified());
}

TEST_F(ModelDocumentTest, AReportChangedOnDiskSinceItWasSavedIsReplacedOnlyOnAYes)
{
    const std::string report = home.file("model.ovr");
    ASSERT_TRUE(document.save(report));
    const QByteArray theirs = reportBytesOnDisk(report) + "<!-- another writer -->\n";
    ASSERT_TRUE(overwriteReport(report, theirs));
    EXPECT_TRUE(document.ownReportChangedOnDisk());
    document.markModified();

    // It says what the report holds now, as every question before a model
    // is replaced does, and Return answers No.
    const std::string question = report
        + " was changed on disk since this model was read or saved.\nIt now holds 2 viewpoints.\nDo you wish to "
          "overwrite it?";
    DocumentMessages::answer = 0;
    DocumentMessages::shown.clear();
    EXPECT_FALSE(document.save(report));
    ASSERT_EQ(DocumentMessages::shown.size(), 1u);
    EXPECT_EQ(DocumentMessages::shown[0].first, question);
    EXPECT_EQ(DocumentMessages::shown[0].second, MessageReplaceQuestion);
    EXPECT_EQ(reportBytesOnDisk(report), theirs) << "the other writer's report was replaced";
    EXPECT_TRUE(document.isModified());

    DocumentMessages::answer = 1;
    DocumentMessages::shown.clear();
    EXPECT_TRUE(document.save(report));
    ASSERT_EQ(DocumentMessages::shown.size(), 1u);
    EXPECT_EQ(DocumentMessages::shown[0].first, question);
    EXPECT_NE(reportBytesOnDisk(report), theirs);
    EXPECT_FALSE(document.isModified());

    // Saved again, the report is this document's: the next save asks nothing.
    DocumentMessages::shown.clear();
    EXPECT_TRUE(document.save(report));
    EXPECT_TRUE(DocumentMessages::shown.empty());

    // A report that was removed holds nothing to lose either.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(report)));
    EXPECT_FALSE(document.ownReportChangedOnDisk());
    EXPECT_TRUE(document.save(report));
    EXPECT_TRUE(DocumentMessages::shown.empty());
}

TEST_F(ModelDocumentTest, TheSceneTreeFindsItsModelThroughTheWorldNode)
{
    RotVkNode* site = scene->viewpoints.back();
    EXPECT_EQ(scene->world->getDocument(), &document);
    EXPECT_EQ(site->getDocument(), &document);
    EXPECT_EQ(document.undoHistory(), &scene->world->getUndoHistory());
    changes = 0;
    site->markModelModified();
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(changes, 1);

    // The node no longer names a document that lets it go.
    document.setWorldNode(nullptr);
    EXPECT_EQ(scene->world->getDocument(), nullptr);
    document.setWorldNode(scene->world.get());
}

namespace {

// An annotation store whose database could not be reached: it keeps text
// for it, as the model sees it.
class DocumentKeptAnnotations : public ModelAnnotationStore {
public:
    void appendTieInLines(std::string&, bool) const override { }
    bool saveToOwnFile() override { return true; }
    void clearAnnotationMarks() override { }
    void renameAnnotationScans(const std::string&, const std::string&) override { }
    std::string annotationFile() const override { return std::string(); }
    bool keptInDatabase() const override { return true; }
    int saveAnnotationsWith(const std::string&, const std::function<bool(const std::string&)>&) override { return 8; }
    std::string writeAnnotationsKeptInModel() override
    {
        return kept.empty() ? std::string() : "1 annotation is kept in the model only.";
    }
    std::string keptAnnotationsText() const override { return kept; }
    std::string keptAnnotationsNote() const override
    {
        return kept.empty() ? std::string() : "1 annotation is kept in this model only, not saved yet.";
    }
    std::string kept;
};

ModelReportData documentKeptReportRead(const QByteArray& bytes, bool documentModel)
{
    ModelReportData data;
    ModelReportError error;
    EXPECT_TRUE(documentModel ? parseModelReportDocument(bytes, data, error) : parseModelReport(bytes, data, error))
        << error.message;
    return data;
}

} // namespace

// Annotations that wait for their database are the model's work: every
// report and recovery copy of the model holds them, as both readers read
// them, and the reader hands them to the model read. A close that gives up
// the model's changes is told where they are: in the report saved last
// (nothing more is written), else in a recovery copy it writes.
TEST_F(ModelDocumentTest, AnnotationsKeptForTheirDatabaseAreInEveryReportAndCopyOfTheModel)
{
    const std::string first = "StartAnnotation\nType,112\nCategory,Pumps\nLabel,Valve & <7> \"x\" \xC3\xB8 "
                              "\xE9\x85\x8D\xE7\xAE\xA1 \xF0\x9F\x98\x80\nEndAnnotation\n";
    const std::string second = "StartAnnotation\nType,110\nCategory,None\nLabel,Gap 3\nEndAnnotation\n";
    auto* store = new DocumentKeptAnnotations;
    store->kept = first;
    document.setKeepsAnnotations(true);
    document.setAnnotationStore(std::unique_ptr<ModelAnnotationStore>(store));
    document.markModified();
    EXPECT_NE(document.keptAnnotationsQuestion().find("\nUpdate or Save As keeps it in the model report; Ignore "
                                                      "keeps it in a recovery copy"),
        std::string::npos)
        << document.keptAnnotationsQuestion();

    // Saved: the report holds it; the model keeps a change to save, and the
    // user is told where it is.
    const std::string report = home.file("kept/plant.ovr");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.file("kept"))));
    DocumentMessages::shown.clear();
    EXPECT_TRUE(document.save(report));
    EXPECT_TRUE(document.isModified());
    ASSERT_EQ(DocumentMessages::shown.size(), 1u);
    EXPECT_EQ(DocumentMessages::shown[0].first,
        "The model was saved in " + report
            + ", but 1 annotation is kept in the model only.\nThe model report holds it: the next opening of the "
              "model writes it to the database, as does the next save once the database can be reached. Until then "
              "the model has changes to save.");
    for (const bool documentModel : { false, true }) {
        const ModelReportData data = documentKeptReportRead(reportBytesOnDisk(report), documentModel);
        EXPECT_EQ(data.keptAnnotations, first);
        // Read as what it is, not kept again as an element of an unknown kind.
        EXPECT_TRUE(data.unreadObjects.empty()) << data.unreadObjects.front().description;
        EXPECT_TRUE(data.skippedObjects.empty()) << data.skippedObjects.front();
    }
    EXPECT_NE(document.keptAnnotationsQuestion().find("\nThe model report saved last holds it: the next opening "
                                                      "of the model writes it to the database."),
        std::string::npos)
        << document.keptAnnotationsQuestion();
    std::vector<std::string> written;
    std::string error;
    EXPECT_TRUE(document.keepAnnotationsOfDiscardedModel(written, &error)) << error;
    EXPECT_TRUE(written.empty()) << written.front();

    // Read again, the model is given them.
    {
        std::unique_ptr<Scene> reading = makeMultiModelScene();
        ModelDocument read;
        read.setWorldNode(reading->world.get());
        ASSERT_TRUE(reading->world->readModelReport(report));
        EXPECT_EQ(read.takeKeptAnnotationsRead(), first);
        EXPECT_EQ(read.takeKeptAnnotationsRead(), "");
        read.setWorldNode(nullptr);
    }

    // One more kept since the save: the report does not hold it, the copy a
    // close that gives up the changes writes does.
    store->kept = first + second;
    EXPECT_NE(document.keptAnnotationsQuestion().find("Ignore keeps them"), std::string::npos);
    EXPECT_TRUE(document.keepAnnotationsOfDiscardedModel(written, &error)) << error;
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), recoveryReportPathOf(report));
    EXPECT_EQ(documentKeptReportRead(reportBytesOnDisk(written.front()), false).keptAnnotations, first + second);

    // Written to their database, nothing is kept: no element at all.
    store->kept.clear();
    DocumentMessages::shown.clear();
    EXPECT_TRUE(document.save(report));
    EXPECT_TRUE(DocumentMessages::shown.empty());
    EXPECT_FALSE(document.isModified());
    EXPECT_FALSE(reportBytesOnDisk(report).contains("keptAnnotations"));
    EXPECT_EQ(document.keptAnnotationsQuestion(), "");
    document.dropAnnotationStore();
}

// A recovery copy of a model of the model database written before the
// server's place named its port is still that model's; another port's is
// not.
TEST(ModelRecoveryOrigins, AServersPlaceWithoutItsPortIsTheSameServer)
{
    const std::string server = "the database server \"db1\"";
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        { server + " (port 3307)", server + " (port 3307)", true },
        { server, server + " (port 3307)", true },
        { server + " (its usual port)", server, true },
        { server + " (port 3307)", server + " (port 3308)", false },
        { "the database server \"db2\"", server + " (port 3307)", false },
        { "the folder /data (x)", "the folder /data", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameRecoveryOrigin(databaseRecoveryOrigin("plant", c.a), databaseRecoveryOrigin("plant", c.b)), c.same)
            << c.a << " / " << c.b;
        EXPECT_EQ(sameRecoveryOrigin(databaseRecoveryOrigin("plant", c.b), databaseRecoveryOrigin("plant", c.a)), c.same)
            << c.b << " / " << c.a;
    }
}
