// The model-report file: a registered model written and read back, the
// file's checksum, its escaping and encoding, and damaged reports refused.
#include "model/ScanNodeFixture.h"

#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/report/ModelDatabaseHooks.h"
#include "model/report/ModelReportNames.h"
#include "services/FileLocator.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

// Exact comparison: the report must give back the very floats it was given.
bool operator==(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

namespace {

using orvtest::writeBytes;
QByteArray readBytes(const std::string& path) { return orvtest::bytesAt(path); }

void setPose(RotVkNode* node, const Vector3d& r, const Vector3d& t)
{
    node->setRT(r.x, r.y, r.z, t.x, t.y, t.z);
    node->rebuildMatrices();
}

// An outside XML reader's view of a file: every viewpoint name as it
// decodes it (UTF-8, one a line), or the reader's complaint.
std::string outsideReading(const std::string& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                           "root = E.parse(sys.argv[1]).getroot()\n"
                           "for e in root.iter('{Modeller/modelviewpoint}name'):\n"
                           "    sys.stdout.buffer.write((e.text or '').encode('utf-8') + b'\\n')\n"),
            QString::fromStdString(path) });
    // A generous deadline: on a loaded machine the reader's start alone can
    // take tens of seconds.
    if (!python.waitForFinished(300000))
        return "python3 did not finish";
    const QByteArray out = python.readAllStandardOutput();
    if (python.exitCode() != 0)
        return "python3: " + python.readAllStandardError().toStdString();
    return out.toStdString();
}

class ModelReportTest : public ScanNodeTest {
protected:
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        reportPath = home.file("models/plant.ovr");
        QDir().mkpath(QFileInfo(QString::fromStdString(reportPath)).path());
    }

    // Survey viewpoint with a survey node (a survey point and targets), the
    // site viewpoint with a scan, and a second scan viewpoint with a scan
    // and a scan that cannot be found; every node with a pose of its own.
    void buildRegisteredModel()
    {
        RotVkNode* surveyViewpoint = scene->viewpoints[0];
        auto* survey = new ImageNode(asView(scene->view), surveyViewpoint, "ImageNode");
        survey->setName("survey");
        survey->setTreeObject(browser.newItem(SurveyDataItem));
        Target alpha;
        alpha.name = "alpha";
        alpha.position = Vector3f(11.25f, 2.0f, 3.0f);
        survey->getTargetMap().insert(alpha);
        auto* point = new PointObject(Vector3d(1.5, -2.25, 0.125));
        point->setName("SP & 1");
        survey->addObject(point);
        survey->getObjectList().addTail(point);

        writeScan("scansA/s1/a.qjc");
        writeScan("scansA/s1/b.qjc");
        viewpoint->setName("site");
        setPose(viewpoint, Vector3d(0.01, -0.02, 0.3), Vector3d(10.25, 0.5, -0.75));
        ImageNode* a = addScanNode(viewpoint, "s1\\a.qjc");
        setPose(a, Vector3d(0, 0, 0.05), Vector3d(0.1, 0.2, 0.3));

        RotVkNode* north = scene->addViewpoint("north & <west> Zürich");
        setPose(north, Vector3d(0, 0, -1.1), Vector3d(-4, 7.5, 0.25));
        addScanNode(north, "s1\\b.qjc");
        addScanNode(north, "gone\\c.qjc");

        // The model's fitted pipes sit in the world view; an erased one (taken
        // back by undo, or replaced) is no longer part of the model.
        RotVkNode* world = scene->world.get();
        auto* pipe = new PipeObject(Vector3d(1.125, -2.5, 0.75), Vector3d(1.125, 3.5, 0.75), 0.0625, world);
        pipe->setName("pipe <1> & co");
        scene->world->addObject(pipe);
        scene->world->getObjectList().addTail(pipe);
        auto* replaced = new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.5, world);
        replaced->setErased(1);
        scene->world->addObject(replaced);
        scene->world->getObjectList().addTail(replaced);

        viewHooks.document.setWorldNode(scene->world.get());
        viewHooks.document.setModelPath("C:\\models\\plant & co.mdl");
        viewHooks.document.setAnnotationDatabaseName("notes<1>");
        viewHooks.document.setOriginOffset(Vector3d(1000.5, 2000.25, -3.125));
        viewHooks.setThreshold(0.003);
        viewHooks.setAngular(true);
    }

    std::string reportPath;
};

// Stands in for the SQL answer of the model database: keeps what the scene
// tree saves and gives it back when asked, or fails the read.
class RecordingModelDatabase : public ModelDatabaseHooks {
public:
    bool saveModel(threeDrawClass_c*, const std::string& modelFileName, const ModelDbContent& content) override
    {
        savedFile = modelFileName;
        saved = content;
        ++saves;
        return true;
    }
    bool readModel(threeDrawClass_c*, const std::string& modelName, ModelDbContent& content) override
    {
        askedName = modelName;
        if (!readable)
            return false;
        content = saved;
        return true;
    }
    ModelDbContent saved;
    std::string savedFile;
    std::string askedName;
    int saves = 0;
    bool readable = true;
};

} // namespace

TEST_F(ModelReportTest, TheModelDatabaseGetsTheModelsRowsAndAReadRebuildsItOnlyWhole)
{
    buildRegisteredModel();
    RecordingModelDatabase database;
    setModelDatabaseHooks(&database);
    std::string unused;
    scene->world->exportModelReport(unused, false);
    ASSERT_EQ(database.saves, 1);
    EXPECT_EQ(database.savedFile, viewHooks.document.modelPath());
    // The pipe has no table and is named to the user; the survey point has
    // one, and the erased pipe is no part of the model.
    EXPECT_EQ(database.saved.notKept, std::vector<std::string> { "the pipe \"pipe <1> & co\"" });
    expectNear(database.saved.systemTranslation, Vector3d(1000.5, 2000.25, -3.125));
    const std::vector<RotVkNode*> before = scene->world->getViewpoints();
    ASSERT_EQ(database.saved.viewpoints.size(), before.size());
    // Storage order: the translation in the last row.
    const ModelDbMatrix& site = database.saved.viewpoints[1].matrix;
    expectNear(Vector3d(site.m[12], site.m[13], site.m[14]), Vector3d(10.25, 0.5, -0.75));
    // The survey node's points belong to its own scan row.
    ASSERT_EQ(database.saved.viewpoints[0].images.size(), 1u);
    const std::vector<ReportSurveyPoint>& points = database.saved.viewpoints[0].images[0].surveyPoints;
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name, "SP & 1");
    expectNear(points[0].position, Vector3d(1.5, -2.25, 0.125));
    EXPECT_TRUE(database.saved.viewpoints[0].surveyPoints.empty());

    // A read that fails leaves the new model's tree as it was.
    database.readable = false;
    std::unique_ptr<Scene> failed = makeEmptyMultiModelScene();
    const int fixedChildren = failed->world->getNumChildren();
    EXPECT_FALSE(failed->world->readModelDatabase("plant"));
    EXPECT_EQ(failed->world->getNumChildren(), fixedChildren);

    database.readable = true;
    viewHooks.document.setOriginOffset(Vector3d());
    std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
    ASSERT_TRUE(read->world->readModelDatabase("plant"));
    EXPECT_EQ(database.askedName, "plant");
    expectNear(viewHooks.document.originOffset(), Vector3d(1000.5, 2000.25, -3.125));
    const std::vector<RotVkNode*> after = read->world->getViewpoints();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i]->getNameString(), before[i]->getNameString());
        expectNear(after[i]->getRotation(), before[i]->getRotation(), 1e-9);
        expectNear(after[i]->getTranslation(), before[i]->getTranslation(), 1e-9);
        ASSERT_EQ(after[i]->getNumChildren(), before[i]->getNumChildren()) << before[i]->getNameString();
        for (int j = 0; j < before[i]->getNumChildren(); ++j) {
            EXPECT_EQ(after[i]->getChildNode(j)->getNameString(), before[i]->getChildNode(j)->getNameString());
            expectNear(after[i]->getChildNode(j)->getTranslation(), before[i]->getChildNode(j)->getTranslation(),
                1e-9);
        }
    }
    // The survey node is survey data again, its point a survey target the
    // registration compares with.
    RotVkNode* surveyData = after[0]->getChildNode(0);
    EXPECT_EQ(surveyData->getObjectList().count, 1) << "the survey point, on its survey node";
    EXPECT_EQ(after[0]->getObjectList().count, 0);
    EXPECT_EQ(browser.getItemType(surveyData->getTreeObject()), SurveyDataItem);
    EXPECT_TRUE(surveyData->getTargetMap().contains("SP & 1"));

    // Saved again, the point is the survey node's still, and nothing is
    // left out.
    database.saved = ModelDbContent();
    read->world->exportModelReport(unused, false);
    ASSERT_FALSE(database.saved.viewpoints.empty());
    ASSERT_EQ(database.saved.viewpoints[0].images.size(), 1u);
    ASSERT_EQ(database.saved.viewpoints[0].images[0].surveyPoints.size(), 1u);
    EXPECT_EQ(database.saved.viewpoints[0].images[0].surveyPoints[0].name, "SP & 1");
    expectNear(database.saved.viewpoints[0].images[0].surveyPoints[0].position, Vector3d(1.5, -2.25, 0.125));
    EXPECT_TRUE(database.saved.notKept.empty()) << database.saved.notKept.front();
    setModelDatabaseHooks(nullptr);
}

// A scan row names its file by its path, with the node's relative name
// marked in it, and gives the node's name and folder back; an older row
// (the node's name alone) and a full name read as they are.
TEST(ModelDbScanPath, NamesTheScanByItsPathAndGivesTheNodesNameBack)
{
    struct Case {
        std::string folder;
        std::string name;
        std::string stored;
        std::string readName;
        std::string readFolder;
    };
    const Case cases[] = {
        { "/site", "scans\\s1.qjc", "/site/./scans/s1.qjc", "scans\\s1.qjc", "/site" },
        // A bare name needs no mark.
        { "/site/", ".\\s1.qjc", "/site/s1.qjc", "s1.qjc", "/site" },
        { "/site x/\xc3\xa4", "a b/s1.qjc", "/site x/\xc3\xa4/./a b/s1.qjc", "a b\\s1.qjc", "/site x/\xc3\xa4" },
        { "C:\\site", "s1.qjc", "C:/site/s1.qjc", "s1.qjc", "C:/site" },
        { "/site", "/data/s1.qjc", "/data/s1.qjc", "s1.qjc", "/data" },
        { "models", "s1.qjc", "s1.qjc", "s1.qjc", "" },
        { "", "samples\\pipe-room.qjc", "samples\\pipe-room.qjc", "samples\\pipe-room.qjc", "" },
        { "/site", "", "", "", "" },
    };
    // Rows an earlier program wrote with the mark before a bare name.
    std::string earlierName;
    std::string earlierFolder;
    splitModelDbScanPath("/site/./s1.qjc", earlierName, earlierFolder);
    EXPECT_EQ(earlierName, "s1.qjc");
    EXPECT_EQ(earlierFolder, "/site");
    for (const Case& c : cases) {
        EXPECT_EQ(modelDbScanPath(c.folder, c.name), c.stored) << c.folder << " " << c.name;
        std::string name = "x";
        std::string folder = "x";
        splitModelDbScanPath(c.stored, name, folder);
        EXPECT_EQ(name, c.readName) << c.stored;
        EXPECT_EQ(folder, c.readFolder) << c.stored;
    }
    // A file right under the root.
    std::string name;
    std::string folder;
    splitModelDbScanPath(modelDbScanPath("/", "s1.qjc"), name, folder);
    EXPECT_EQ(name, "s1.qjc");
    EXPECT_EQ(folder, "/");

    // A plan or picture found at a path: named as the report in the folder
    // names it, in the same form.
    const std::pair<std::string, std::string> files[][2] = {
        { { "/site", "/site/plans/ground.dxf" }, { "/site/./plans/ground.dxf", "plans\\ground.dxf" } },
        { { "/site", "/site/ground.dxf" }, { "/site/ground.dxf", "ground.dxf" } },
        { { "/site", "/other/ground.dxf" }, { "/other/ground.dxf", "ground.dxf" } },
        { { "", "/other/ground.dxf" }, { "/other/ground.dxf", "ground.dxf" } },
        { { "/site", "ground.dxf" }, { "ground.dxf", "ground.dxf" } },
    };
    for (const auto& f : files) {
        const std::string stored = modelDbFilePath(f[0].first, f[0].second);
        EXPECT_EQ(stored, f[1].first) << f[0].first << " " << f[0].second;
        splitModelDbScanPath(stored, name, folder);
        EXPECT_EQ(name, f[1].second) << stored;
    }
}

TEST_F(ModelReportTest, ARegisteredModelComesBackAsItWasWritten)
{
    buildRegisteredModel();
    std::string error;
    ASSERT_TRUE(saveModelReport(*scene->world, reportPath, &error)) << error;

    // An outside reader takes it as the ISO-8859-1 it declares.
    EXPECT_EQ(outsideReading(reportPath), "Survey\nsite\nnorth & <west> Zürich\n");

    // Read into the empty model of a new view.
    std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
    viewHooks.document.setOriginOffset(Vector3d());
    viewHooks.document.setAnnotationDatabaseName("something else");
    ASSERT_TRUE(read->world->readModelReport(reportPath));

    const std::vector<RotVkNode*> before = scene->world->getViewpoints();
    const std::vector<RotVkNode*> after = read->world->getViewpoints();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i]->getNameString(), before[i]->getNameString());
        expectNear(after[i]->getRotation(), before[i]->getRotation(), 1e-7);
        expectNear(after[i]->getTranslation(), before[i]->getTranslation(), 1e-7);
        ASSERT_EQ(after[i]->getNumChildren(), before[i]->getNumChildren()) << before[i]->getNameString();
        for (int j = 0; j < before[i]->getNumChildren(); ++j) {
            RotVkNode* was = before[i]->getChildNode(j);
            RotVkNode* is = after[i]->getChildNode(j);
            EXPECT_EQ(is->getNameString(), was->getNameString());
            expectNear(is->getRotation(), was->getRotation(), 1e-7);
            expectNear(is->getTranslation(), was->getTranslation(), 1e-7);
        }
    }

    // The scan's used targets, exactly as its file holds them.
    auto* a = dynamic_cast<ImageNode*>(after[1]->getChildNode(0));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getNumReportTargets(), 3);
    const char* names[] = { "alpha", "bravo", "charlie" };
    for (int i = 0; i < 3; ++i) {
        const Target& t = *a->getReportTargets()[size_t(i)];
        EXPECT_EQ(t.name, names[i]);
        EXPECT_EQ(t.position, Vector3f(1.0f + 3 * i, 2.0f + 3 * i, 3.0f + 3 * i));
        EXPECT_EQ(t.pixelX, 2.0f + i);
        EXPECT_EQ(t.pixelY, 3.0f + i);
        EXPECT_FALSE(t.hasOrientation);
    }
    // The scan that was not found has no targets to give.
    EXPECT_EQ(dynamic_cast<ImageNode*>(after[2]->getChildNode(1))->getNumReportTargets(), 0);

    // The survey point comes back on the node it was written from.
    RotVkNode* survey = after[0]->getChildNode(0);
    ASSERT_NE(survey->getObjectList().head, nullptr);
    auto* point = dynamic_cast<PointObject*>(survey->getObjectList().head->item);
    ASSERT_NE(point, nullptr);
    EXPECT_STREQ(point->getName(), "SP & 1");
    expectNear(point->getPointPosition(), Vector3d(1.5, -2.25, 0.125));
    // It is survey data again, its point a survey target the registration
    // compares with.
    EXPECT_EQ(survey->getItemType(), SurveyDataItem);
    const Target* surveyed = survey->getTargetMap().findTarget("SP & 1");
    ASSERT_NE(surveyed, nullptr);
    EXPECT_TRUE(surveyed->fromSurvey);
    EXPECT_EQ(surveyed->position, Vector3f(1.5f, -2.25f, 0.125f));
    TargetMap surveySet, bundleSet;
    read->world->gatherReferenceTargets(surveySet, bundleSet);
    EXPECT_NE(surveySet.findTarget("SP & 1"), nullptr);

    // The fitted pipe comes back into the world view, the erased one not.
    std::vector<PipeObject*> pipes;
    for (ListNode<ThreeDEntity>* n = read->world->getObjectList().head; n; n = n->next)
        if (auto* pipe = dynamic_cast<PipeObject*>(n->item))
            pipes.push_back(pipe);
    ASSERT_EQ(pipes.size(), 1u);
    EXPECT_STREQ(pipes[0]->getName(), "pipe <1> & co");
    expectNear(pipes[0]->getStartPoint(), Vector3d(1.125, -2.5, 0.75));
    expectNear(pipes[0]->getEndPoint(), Vector3d(1.125, 3.5, 0.75));
    EXPECT_DOUBLE_EQ(pipes[0]->getRadius(), 0.0625);

    expectNear(viewHooks.document.originOffset(), Vector3d(1000.5, 2000.25, -3.125));
    EXPECT_EQ(viewHooks.document.annotationDatabaseName(), "notes<1>");
}

TEST_F(ModelReportTest, TheFileSaysWhatItHoldsWhereTheReaderLooksForIt)
{
    buildRegisteredModel();
    ASSERT_TRUE(saveModelReport(*scene->world, reportPath));
    const std::string text = readBytes(reportPath).toStdString();

    // The report names the file it was written to, not the model's earlier
    // file.
    const std::string ownName = "   numViewpoints=\"3\">\n   <Model:filename>" + reportPath + "</Model:filename>\n";
    for (const std::string& piece :
        std::vector<std::string> {
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- This file created by ",
            ownName,
            "   <tolerance units=\"metres\">0.003_1</tolerance>\n   <schema>notes&lt;1&gt;</schema>\n",
            "   <SystemTranslation>1000.50000000,2000.25000000,-3.12500000</SystemTranslation>\n",
            "   <viewpoint\n      index = \"2\"\n      numImages = \"1\"\n",
            "      index = \"4\"\n      numImages = \"2\"\n",
            "      <Viewpoint:name>north &amp; &lt;west&gt; Z\xfcrich</Viewpoint:name>\n",
            "      <image\n         index = \"0\"\n         Image:name = \"s1\\a.qjc\"\n",
            // The survey node's point, not its targets.
            "         >\n      <surveyPoint index = \"0\">\n         <SurveyPoint:name>SP &amp; 1</SurveyPoint:name>\n",
            "            <SurveyPoint:x>1.50000000</SurveyPoint:x>\n",
            // alpha is surveyed; the other targets are not.
            "         <target index = \"0\"\n         targetPosition = \"\n",
            "            <Target:name>alpha</Target:name>\n            <resultantDistance>",
            "targetOrientation = \"0\"\n         warning=\"No correspondence with survey data exists!\">\n"
            "            <Target:name>bravo</Target:name>\n",
            "         <!-- (Could not read file.) -->\n",
        })
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

TEST_F(ModelReportTest, TheChecksumLineFollowsTheDocument)
{
    EXPECT_EQ(fileChecksumComment("abc"), "<!--0960000000003-->\n");

    buildRegisteredModel();
    ASSERT_TRUE(saveModelReport(*scene->world, reportPath));
    const QByteArray bytes = readBytes(reportPath);
    const int lastLine = bytes.lastIndexOf("<!--");
    ASSERT_GT(lastLine, 0);
    const QByteArray document = bytes.left(lastLine);
    unsigned char x = 0;
    for (char c : document)
        x ^= static_cast<unsigned char>(c);
    char expected[64];
    std::snprintf(expected, sizeof expected, "<!--%03u%010d-->\n", unsigned(x), int(document.size()));
    EXPECT_EQ(bytes.mid(lastLine).toStdString(), expected);
    EXPECT_TRUE(document.endsWith("</model>\n"));
}

// Every character of a name comes back: what ISO-8859-1 cannot hold is
// written as a character reference, which the program's readers and an
// outside reader both take.
TEST_F(ModelReportTest, EveryCharacterOfANameComesBack)
{
    const std::string names[] = {
        "Halle \xe2\x82\xac 5 \xc3\xa9t\xc3\xa9", // "Halle € 5 été"
        "Line \xe2\x82\xac"
        "12 \xe9\x85\x8d\xe7\xae\xa1", // "Line €12 配管"
        "<a & \"b\"> &#8364; \xf0\x9f\x94\xa7", // markup, a reference's text, a character past 16 bits
    };
    std::string expected = "Survey\n";
    for (size_t i = 0; i < std::size(names); ++i) {
        RotVkNode* station = i == 0 ? viewpoint : scene->addViewpoint(names[i].c_str());
        station->setName(names[i].c_str());
        expected += names[i] + "\n";
    }
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.1, scene->world.get());
    pipe->setName(names[1].c_str());
    scene->world->addObject(pipe);
    scene->world->getObjectList().addTail(pipe);
    ASSERT_TRUE(saveModelReport(*scene->world, reportPath));

    const QByteArray bytes = readBytes(reportPath);
    EXPECT_EQ(bytes.indexOf('?', bytes.indexOf("<model")), -1) << "a character was lost";
    EXPECT_NE(bytes.indexOf("Line &#8364;12 &#37197;&#31649;"), -1);
    EXPECT_EQ(outsideReading(reportPath), expected);
    for (bool reader : { true, false }) {
        SCOPED_TRACE(reader ? "the report's reader" : "document model");
        ModelReportData data;
        ModelReportError error;
        ASSERT_TRUE(reader ? parseModelReport(bytes, data, error) : parseModelReportDocument(bytes, data, error));
        ASSERT_EQ(data.viewpoints.size(), std::size(names) + 1);
        for (size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(data.viewpoints[i + 1].name, names[i]);
        ASSERT_EQ(data.objects.size(), 1u);
        EXPECT_EQ(data.objects[0].name, names[1]);
    }
    std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
    ASSERT_TRUE(read->world->readModelReport(reportPath));
    EXPECT_EQ(read->world->getViewpoints()[2]->getNameString(), names[1]);
    ASSERT_NE(read->world->getObjectList().head, nullptr);
    EXPECT_STREQ(read->world->getObjectList().head->item->getName(), names[1].c_str());
}

// A scan that is not found (its drive not mounted) keeps the place its name
// gives and what the report held for it: saved again where it is, it keeps
// its targets and scan header; saved as a report in a third folder, it is
// named by its full path, where the copy finds it once the drive is back.
TEST_F(ModelReportTest, AMissingScanKeepsItsPlaceAndTargetsAcrossSaveAs)
{
    const std::string scan = writeScan("models/scans/a.qjc");
    addScanNode(viewpoint, "scans\\a.qjc");
    ASSERT_TRUE(saveModelReport(*scene->world, reportPath));
    ModelReportData written;
    ModelReportError error;
    ASSERT_TRUE(parseModelReport(readBytes(reportPath), written, error));
    const ReportImage& saved = written.viewpoints.at(1).images.at(0);
    ASSERT_EQ(saved.name, "scans\\a.qjc");
    ASSERT_EQ(saved.targets.size(), 3u);
    ASSERT_EQ(saved.header.size(), 10u);

    // The drive goes; the report is opened and saved again, where it is and
    // in a third folder.
    const QString scans = QFileInfo(QString::fromStdString(scan)).path();
    const QString away = QString::fromStdString(home.file("unmounted"));
    ASSERT_TRUE(QDir().rename(scans, away));
    clearFileLocatorCaches();
    std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
    ASSERT_TRUE(read->world->readModelReport(reportPath));
    const std::string copyPath = home.file("third/copy.ovr");
    ASSERT_TRUE(saveModelReport(*read->world, reportPath));
    ASSERT_TRUE(saveModelReport(*read->world, copyPath));
    struct Case {
        std::string report;
        std::string name;
    };
    const Case cases[] = { { reportPath, "scans\\a.qjc" }, { copyPath, scan } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        ModelReportData data;
        ASSERT_TRUE(parseModelReport(readBytes(c.report), data, error)) << error.message;
        const ReportImage& image = data.viewpoints.at(1).images.at(0);
        EXPECT_EQ(image.name, c.name);
        EXPECT_EQ(image.header, saved.header);
        ASSERT_EQ(image.targets.size(), saved.targets.size());
        for (size_t i = 0; i < saved.targets.size(); ++i) {
            EXPECT_EQ(image.targets[i].name, saved.targets[i].name);
            EXPECT_EQ(image.targets[i].position, saved.targets[i].position);
            EXPECT_EQ(image.targets[i].pixelX, saved.targets[i].pixelX);
        }
    }

    // The drive is back: the copy, opened from its own folder, finds the scan
    // where it always was.
    ASSERT_TRUE(QDir().rename(away, scans));
    clearFileLocatorCaches();
    std::unique_ptr<Scene> copy = makeEmptyMultiModelScene();
    ASSERT_TRUE(copy->world->readModelReport(copyPath));
    auto* node = dynamic_cast<ImageNode*>(copy->world->getViewpoints().at(1)->getChildNode(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(QFileInfo(QString::fromStdString(node->locateScanFile())).canonicalFilePath(),
        QFileInfo(QString::fromStdString(scan)).canonicalFilePath());
    EXPECT_FALSE(node->getScanFoundElsewhere());
    node->loadImage(true, {});
    EXPECT_TRUE(node->hasScan());
}

TEST_F(ModelReportTest, PlansAndTheirPicturesAreFoundAlongTheSearchPathWhenRead)
{
    ReportPlanRecord plan;
    plan.fileName = "plans\\ground & yard.dxf";
    plan.origin = Vector3f(12.5f, -3.25f, 0.0f);
    plan.direction = 45.0f;
    plan.scale = 1000.0f;
    plan.pictures.push_back({ "pics\\p1.jpg", Vector3f(1.5f, 2.5f, 0.0f), 90.0f, {} });
    viewHooks.plans = { plan };
    ASSERT_TRUE(saveModelReport(*scene->world, reportPath));
    EXPECT_NE(readBytes(reportPath).indexOf("\t\tscanSitesLowerLimit = \"-1e+07\"\n"), -1);
    writeBytes(home.file("scansA/plans/ground & yard.dxf"), "0\nEOF\n");
    writeBytes(home.file("scansB/pics/p1.jpg"), "jpg");
    clearFileLocatorCaches();
    viewHooks.plans.clear();
    viewHooks.scanSites = { Vector3d(1, 2, 3), Vector3d(-4, 6, 0) };

    std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
    ASSERT_TRUE(read->world->readModelReport(reportPath));

    ASSERT_EQ(viewHooks.plans.size(), 1u);
    const ReportPlanRecord& back = viewHooks.plans[0];
    EXPECT_EQ(QFileInfo(QString::fromStdString(back.fileName)).fileName(), "ground & yard.dxf");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(back.fileName))) << back.fileName;
    EXPECT_EQ(back.origin, plan.origin);
    EXPECT_EQ(back.direction, 45.0f);
    EXPECT_EQ(back.scanSitesLowerLimit, -10000000.0f);
    EXPECT_EQ(back.scale, 1000.0f);
    ASSERT_EQ(back.pictures.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(back.pictures[0].fileName)));
    EXPECT_EQ(back.pictures[0].position, plan.pictures[0].position);
    EXPECT_EQ(viewHooks.emptyPlans, 0);
    // The plans are centred on the scan sites, five metres round.
    expectNear(viewHooks.planMinimum, Vector3d(-9, -3, -5));
    expectNear(viewHooks.planMaximum, Vector3d(6, 11, 8));
}

TEST_F(ModelReportTest, ADamagedOrShortReportIsRefusedAndChangesNothing)
{
    buildRegisteredModel();
    ASSERT_TRUE(saveModelReport(*scene->world, reportPath));
    const QByteArray good = readBytes(reportPath);
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n";
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "no XML", "this is not a model report <<" },
        { "cut short", good.left(good.size() / 2) },
        { "another document", "<?xml version=\"1.0\"?>\n<options/>\n" },
        { "a matrix of 15 numbers",
            head + "<viewpoint viewpointMatrix=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0\"><Viewpoint:name>v</Viewpoint:name>"
                   "</viewpoint></model>\n" },
        { "a matrix with a word in it",
            head + "<viewpoint viewpointMatrix=\"1 0 0 0 0 1 0 0 0 0 one 0 0 0 0 1\"></viewpoint></model>\n" },
        { "fewer targets than claimed",
            head + "<viewpoint><image Image:name=\"s\\a.qjc\" numTargets=\"3\">"
                   "<target><Target:name>a</Target:name></target><target><Target:name>b</Target:name></target>"
                   "</image></viewpoint></model>\n" },
    };
    for (const Case& c : cases) {
        writeBytes(reportPath, c.bytes);
        std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
        QuestionLog::asked.clear();
        QuestionLog::kinds.clear();
        EXPECT_FALSE(read->world->readModelReport(reportPath)) << c.what;
        EXPECT_EQ(read->world->getNumChildren(), 2) << c.what;
        ASSERT_EQ(QuestionLog::asked.size(), 1u) << c.what;
        EXPECT_EQ(QuestionLog::asked[0].rfind("Error parsing OVR File " + reportPath + "\nPlease report to ", 0), 0u)
            << c.what << ": " << QuestionLog::asked[0];
        EXPECT_EQ(QuestionLog::kinds[0], 0) << c.what;
    }
}

TEST_F(ModelReportTest, TheOldReportStaysWhenTheUserSaysNoOrTheWriteFails)
{
    writeBytes(reportPath, "old report");
    std::string name = reportPath;

    QuestionLog::answers = { 0 };
    scene->world->exportModelReport(name, true);
    EXPECT_EQ(readBytes(reportPath), "old report");
    EXPECT_TRUE(browser.reportsShown.empty());

    scene->world->exportModelReport(name, true);
    EXPECT_TRUE(readBytes(reportPath).startsWith("<?xml"));
    EXPECT_EQ(browser.reportsShown, std::vector<std::string> { reportPath });

    // A folder that takes no new file: the old report stays.
    writeBytes(reportPath, "old report");
    const QString folder = QFileInfo(QString::fromStdString(reportPath)).path();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool enforced = !QFile(folder + "/probe").open(QIODevice::WriteOnly);
    std::string error;
    const bool saved = saveModelReport(*scene->world, reportPath, &error);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!enforced)
        GTEST_SKIP() << "file permissions are not enforced for this user";
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readBytes(reportPath), "old report");
}
