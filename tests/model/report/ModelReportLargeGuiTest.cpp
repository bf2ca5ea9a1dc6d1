// What the program saves it opens again whole at the size of a plant: each
// kind of large content (many pipes, a large mesh, a large lasso cloud over
// a large scan, clouds in several large scans) made in code, saved with the
// program's own save and read back with its own open, sizes just past the
// bounds that once refused them. And what a model could not read is kept
// as its report had it, with its files, and saved back unchanged.
#include "model/ScanNodeFixture.h"
#include "model/LargeContent.h"
#include "model/ModelObjectsText.h"

#include "fitting/Mesh.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "scanimage/CloudMask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using modeltext::describeObjects;
using largecontent::lassoCloud;
using largecontent::writeGridSurface;
using modeltext::place;

QByteArray readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long long sizeOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).size(); }

// The masks of the clouds of a node: their rectangles, set cells and runs.
std::string masksOf(RotVkNode& node)
{
    std::string out;
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
        if (auto* cloud = dynamic_cast<CloudObject*>(n->item))
            for (ListNode<CloudRecord>* r = cloud->getClouds().head; r; r = r->next) {
                const CloudMask& m = *r->item->getMask();
                out += r->item->scanName + " " + std::to_string(m.column0) + " " + std::to_string(m.row0) + " "
                    + std::to_string(m.width) + " " + std::to_string(m.height) + " "
                    + std::to_string(m.pointCount) + " ";
                unsigned long long hash = 1469598103934665603ULL;
                m.forEachRun([&hash](long long first, long long count) {
                    hash = (hash ^ static_cast<unsigned long long>(first)) * 1099511628211ULL;
                    hash = (hash ^ static_cast<unsigned long long>(count)) * 1099511628211ULL;
                });
                out += std::to_string(hash) + "\n";
            }
    return out;
}

class ModelReportLargeTest : public ScanNodeTest {
protected:
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        reportPath = folder("models") + "/plant.ovr";
    }

    // The model as a new view opens it, asked nothing.
    std::unique_ptr<Scene> reopen()
    {
        std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
        QuestionLog::asked.clear();
        QuestionLog::kinds.clear();
        EXPECT_TRUE(read->world->readModelReport(reportPath));
        return read;
    }

    std::string reportPath;
};

} // namespace

// Each kind of large content saved and opened again whole, nothing left
// out and nothing asked: the model read back is the model saved.
TEST_F(ModelReportLargeTest, LargeContentComesBackWhole)
{
    struct Case {
        const char* what;
        std::function<void(RotVkNode& world)> build;
        // What must be true of the report's files (sizes past the old bounds).
        std::function<void()> files;
    };
    const std::string meshFile = folder("surfaces") + "/tank.smf";
    const Case cases[] = {
        { "175,000 pipes: more items and elements than a report once took",
            [](RotVkNode& world) {
                for (int i = 0; i < 175000; ++i) {
                    const Vector3d start(0.5 * (i % 500), 0.5 * (i / 500), 1.0 + 0.001 * (i % 7));
                    auto* pipe = place(&world, nullptr, new PipeObject(start, start + Vector3d(0.3, 0.0, 0.1), 0.05));
                    pipe->setName(("P" + std::to_string(i)).c_str());
                }
            },
            [] {} },
        { "a mesh of 160,000 vertices: a surface file of more than 8 MB",
            [&meshFile](RotVkNode& world) {
                ASSERT_TRUE(writeGridSurface(meshFile, 400, 400));
                auto* mesh = place(&world, nullptr, new MeshObject());
                mesh->setName("tank");
                ASSERT_TRUE(mesh->load(meshFile));
            },
            [this] {
                EXPECT_GT(sizeOf(modelReportCompanionFolder(reportPath) + "/mesh1.smf"), 8LL << 20);
            } },
        { "a lasso cloud of 3,200 x 2,700 pixels of a 10,000 x 5,000 scan",
            [](RotVkNode& world) { lassoCloud(&world, 1, "s1\\a.qjc", 4000, 1200, 3200, 2700); }, [] {} },
        { "four clouds of 1,500 x 1,500 pixels in four 10,000 x 5,000 scans",
            [](RotVkNode& world) {
                for (int s = 1; s <= 4; ++s)
                    lassoCloud(&world, s, "s" + std::to_string(s) + "\\a.qjc", 1000 * s, 500 * s, 1500, 1500);
            },
            [] {} },
        { "clouds over one grid of a scan, wherever they lie",
            [](RotVkNode& world) {
                for (int c = 0; c < 40; ++c)
                    lassoCloud(&world, c, "s1\\a.qjc", 200 * c, 100 * (c % 20), 1800, 2400);
            },
            [] {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string saved;
        std::string savedMasks;
        {
            std::unique_ptr<Scene> made = makeEmptyMultiModelScene();
            c.build(*made->world);
            if (HasFatalFailure())
                return;
            std::string error;
            std::vector<std::string> leftOut;
            QuestionLog::asked.clear();
            ASSERT_TRUE(saveModelReport(*made->world, reportPath, &error, &leftOut)) << error;
            EXPECT_TRUE(leftOut.empty());
            EXPECT_TRUE(QuestionLog::asked.empty()) << QuestionLog::asked.front();
            saved = describeObjects(*made->world);
            savedMasks = masksOf(*made->world);
        }
        c.files();
        std::unique_ptr<Scene> read = reopen();
        EXPECT_TRUE(QuestionLog::asked.empty()) << QuestionLog::asked.front();
        EXPECT_TRUE(read->world->unreadObjects().empty());
        EXPECT_EQ(describeObjects(*read->world), saved);
        EXPECT_EQ(masksOf(*read->world), savedMasks);
    }
}

// An object the model cannot read (a mesh whose file is too large to read,
// a pipe of no radius, alone or in a group) is kept as its report has it,
// with its file: the message says so, the next save writes it back byte
// for byte and removes no file it names, and once its file can be read
// again the mesh opens.
TEST_F(ModelReportLargeTest, AnObjectThatCannotBeReadIsKeptWithItsFiles)
{
    {
        RotVkNode* world = scene->world.get();
        const std::string surface = folder("surfaces") + "/small.smf";
        ASSERT_TRUE(writeGridSurface(surface, 3, 3));
        for (const char* name : { "tank", "vessel" }) {
            auto* mesh = place(world, nullptr, new MeshObject());
            mesh->setName(name);
            ASSERT_TRUE(mesh->load(surface));
        }
        ASSERT_TRUE(saveModelReport(*world, reportPath));
    }
    const std::string companions = modelReportCompanionFolder(reportPath);
    const std::string tankFile = companions + "/mesh1.smf";
    const std::string vesselFile = companions + "/mesh2.smf";
    const QByteArray tankSurface = readAll(tankFile);
    ASSERT_FALSE(tankSurface.isEmpty());
    // The tank's surface grows past what a mesh file may have (sparse:
    // nothing is written), and faulty pipes join the report.
    {
        QFile file(QString::fromStdString(tankFile));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(maxReportMeshBytes + 1));
    }
    const QByteArray badPipe = "<Model:pipe name=\"d\xe9j\xe0 vu\" radius=\"0\"><Model:start>0,0,0</Model:start>"
                               "<Model:end>0,0,1</Model:end></Model:pipe>";
    const QByteArray group = "<Model:group name=\"run\" type=\"21\"><Model:pipe name=\"good\" radius=\"0.2\">"
                             "<Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end></Model:pipe>"
                             "<Model:pipe name=\"bad in run\" radius=\"-1\"><Model:start>0,0,0</Model:start>"
                             "<Model:end>0,0,1</Model:end></Model:pipe></Model:group>";
    QByteArray report = readAll(reportPath);
    report.truncate(report.lastIndexOf("</model>"));
    report += badPipe + "\n" + group + "\n</model>\n";
    {
        QFile file(QString::fromStdString(reportPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(report);
    }
    const qsizetype tankAt = report.indexOf("<Model:mesh name=\"tank\"");
    ASSERT_GE(tankAt, 0);
    const QByteArray tankElement
        = report.mid(tankAt, report.indexOf("</Model:mesh>", tankAt) + qsizetype(sizeof "</Model:mesh>") - 1 - tankAt);

    std::unique_ptr<Scene> read = reopen();
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    const std::string& message = QuestionLog::asked[0];
    EXPECT_EQ(message.rfind("These objects of " + reportPath
                      + " could not be read; they are kept unread, as the report has them with the files they "
                        "name, and saved back unchanged:",
                  0),
        0u)
        << message;
    for (const char* named : { "the mesh \"tank\": its file", "the pipe \"d\xc3\xa9j\xc3\xa0 vu\"",
             "the pipe \"bad in run\"" })
        EXPECT_NE(message.find(named), std::string::npos) << named << "\n" << message;
    EXPECT_EQ(read->world->unreadObjects().size(), 2u);
    const std::string objects = describeObjects(*read->world);
    EXPECT_NE(objects.find("vessel"), std::string::npos) << objects;
    EXPECT_EQ(objects.find("tank"), std::string::npos) << objects;

    // Saved again: the kept elements as they were, the tank's file kept, the
    // vessel's surface written anew and its old file gone.
    ASSERT_TRUE(saveModelReport(*read->world, reportPath));
    const QByteArray again = readAll(reportPath);
    EXPECT_TRUE(again.contains(tankElement)) << tankElement.toStdString();
    EXPECT_TRUE(again.contains(badPipe));
    EXPECT_TRUE(again.contains("<Model:pipe name=\"bad in run\" radius=\"-1\"><Model:start>0,0,0</Model:start>"
                               "<Model:end>0,0,1</Model:end></Model:pipe>"));
    EXPECT_EQ(sizeOf(tankFile), maxReportMeshBytes + 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(vesselFile)));

    // And again, read from its own save: nothing is lost on the way.
    read = reopen();
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    ASSERT_TRUE(saveModelReport(*read->world, reportPath));
    EXPECT_TRUE(readAll(reportPath).contains(tankElement));
    EXPECT_EQ(sizeOf(tankFile), maxReportMeshBytes + 1);

    // Its file readable again, the tank opens.
    {
        QFile file(QString::fromStdString(tankFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tankSurface);
    }
    read = reopen();
    EXPECT_NE(describeObjects(*read->world).find("tank"), std::string::npos);
    EXPECT_TRUE(read->world->unreadObjects().size() == 1u); // the faulty pipe
}
