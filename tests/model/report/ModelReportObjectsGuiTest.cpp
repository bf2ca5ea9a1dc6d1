// The model objects in the model report: every kind a user makes written and
// read back into the same node and group, faulty objects left out and named
// while the rest of the model opens, and what a report cannot hold named on
// saving.
#include "model/ScanNodeFixture.h"
#include "model/ModelObjectsText.h"
#include "support/FileBytes.h"
#include "support/FilesUnder.h"
#include "support/ReportElements.h"

#include "fitting/Mesh.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "platform/FileReplace.h"
#include "scanfiles/ScannerScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cfloat>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using modeltext::describeModel;
using modeltext::describeObjects;

using modeltext::place;

// The scanner scan a scan node has loaded; null when none.
ScannerScan* scannerScanOf(ImageNode* node) { return dynamic_cast<ScannerScan*>(node->getImageInterface()); }

// A small SMF surface: two triangles.
std::string writeSmf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return std::string();
    file.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.5\nf 1 2 3\nf 2 4 3\n");
    return path;
}

// The last scan node of a model's viewpoints; null when there is none.
ImageNode* lastScanNodeOf(RotVkNode& world)
{
    ImageNode* last = nullptr;
    for (RotVkNode* station : world.getViewpoints(ViewpointSet::All))
        for (int i = 0; i < station->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(station->getChildNode(i)))
                last = node;
    return last;
}

// A surface of one triangle whose highest corner is at z.
std::string writeSurfaceAt(const std::string& path, double z)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return std::string();
    file.write(QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 ") + QByteArray::number(z) + "\nf 1 2 3\n");
    return path;
}

void writeFileAt(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The highest corner of a mesh's surface.
double topOfMesh(MeshObject& mesh)
{
    double top = -DBL_MAX;
    for (const auto& v : mesh.getMesh()->vertices)
        if (v.inUse)
            top = std::max(top, double(v.position.z));
    return top;
}

// Runs the body while no file may grow past limit bytes: every write past
// that fails as it would on a full disk.
void withFileSizeLimit(rlim_t limit, const std::function<void()>& body)
{
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small { limit, before.rlim_max };
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
}

// Random models with the edge values a user's model can hold: numbers near
// zero and far out, negative zero, names with markup, blanks, tabs, line
// ends and letters outside ASCII, groups inside groups.
class RandomModel {
public:
    RandomModel(unsigned seed, const std::string& smfPath)
        : random(seed)
        , smf(smfPath)
    {
    }

    void fill(RotVkNode* node, int count)
    {
        for (int i = 0; i < count; ++i)
            add(node, nullptr, 0);
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    double number()
    {
        static const double edges[]
            = { 0.0, -0.0, 1e-300, -1e300, 1e300, 0.1, 1.0 / 3.0, -123456.789, DBL_MIN, 4.9e-324, -2.5e-7, 1e15 + 0.5 };
        if (pick(2) == 0)
            return edges[pick(int(std::size(edges)))];
        return std::uniform_real_distribution<double>(-1000.0, 1000.0)(random);
    }

    double size()
    {
        static const double edges[] = { 1e-300, 4.9e-324, 1e300, 0.0125, 1.0 / 3.0, DBL_MAX };
        if (pick(2) == 0)
            return edges[pick(int(std::size(edges)))];
        return std::uniform_real_distribution<double>(1e-4, 10.0)(random);
    }

    Vector3d triple() { return Vector3d(number(), number(), number()); }

    std::string name()
    {
        static const char* names[] = { "", "P1", "a & b <c> \"d\" 'e'", "Z\xc3\xbcrich", "tab\there", "line\nend\r\n",
            "  spaced  ", "--comment-like--" };
        if (pick(6) == 0)
            return std::string(300, 'x');
        return names[pick(int(std::size(names)))];
    }

    void decorate(ThreeDEntity* e)
    {
        if (pick(4) != 0)
            e->setName(name().c_str());
        if (pick(2) == 0) {
            const float edges[] = { 0.0f, 1.0f, 1e-8f, 0.1f };
            auto component = [&] {
                return pick(2) == 0 ? edges[pick(4)] : std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
            };
            e->setColour(Vector3d(component(), component(), component()));
        }
        if (pick(3) == 0) {
            double m[16];
            for (double& v : m)
                v = number();
            e->setLocalTransform(m);
        }
        if (pick(4) == 0)
            e->hide();
    }

    void add(RotVkNode* node, ThreeDEntity* parent, int depth)
    {
        ThreeDEntity* e = nullptr;
        switch (pick(depth < 3 ? 10 : 8)) {
        case 0:
            e = place(node, parent, new PipeObject(triple(), triple(), size(), node, parent));
            break;
        case 1: {
            // A flange is a pipe of its own type.
            auto* flange = new PipeObject(triple(), triple(), size(), node, parent);
            flange->setObjectType(ArFLANGE);
            e = place(node, parent, flange);
            break;
        }
        case 2:
            e = place(node, parent, new ConeObject(triple(), triple(), size(), pick(3) == 0 ? 0.0 : size()));
            break;
        case 3:
            e = place(node, parent, new PointObject(triple()));
            break;
        case 4: {
            const int types[] = { ArPLANE, ArSPHERE, ArSQUARE_SECTION, ArIBEAM, ArBEND, ArDISHED_END };
            e = place(node, parent, new UnFit(node, parent, 0, types[pick(6)], nullptr));
            break;
        }
        case 5: {
            auto* mesh = new MeshObject();
            if (pick(2) == 0)
                mesh->load(smf);
            e = place(node, parent, mesh);
            break;
        }
        case 6: {
            // A fitted object's placeholder holds what it was fitted from.
            auto* holder = place(node, parent, new UnFit(node, parent, 0, ArPLANE, "plane"));
            place(node, holder, new PointObject(triple()));
            e = holder;
            break;
        }
        case 7: {
            // A cloud of a scan or two: its masks' rectangles and pixels.
            auto* cloud = new CloudObject(node, parent, pick(1000));
            cloud->setCloudName(name());
            const int records = 1 + pick(2);
            for (int r = 0; r < records; ++r) {
                auto* mask
                    = new CloudMask(pick(50), pick(50), 1 + pick(70), 1 + pick(40), 400, 300, 1 + pick(3), 1 + pick(3));
                const int pixels = pick(60);
                for (int i = 0; i < pixels; ++i)
                    mask->add(mask->row0 + pick(mask->height), mask->column0 + pick(mask->width));
                mask->recount();
                mask->inverted = pick(4) == 0;
                cloud->addCloud(new CloudRecord(mask));
            }
            place(node, parent, cloud);
            // A cloud keeps no name or colour of the object kind.
            return;
        }
        default: {
            // Groups of a discipline, and pipe runs holding their pipes.
            auto* group = new GenericGroupObjectL(node, parent, pick(3));
            const bool run = pick(2) == 0;
            group->setObjectType(run ? ArPIPE_FLOW_GROUP : ArCOMPOSITE_GROUP);
            if (!run && pick(2) == 0)
                group->setProperties({ { "Equipment", "Equipment" } });
            place(node, parent, group);
            const int members = pick(4);
            for (int i = 0; i < members; ++i) {
                if (run)
                    place(node, group, new PipeObject(triple(), triple(), size(), node, group));
                else
                    add(node, group, depth + 1);
            }
            e = group;
            break;
        }
        }
        decorate(e);
    }

    std::mt19937 random;
    std::string smf;
};

class ModelReportObjectsTest : public ScanNodeTest {
protected:
    void SetUp() override
    {
        ScanNodeTest::SetUp();
        reportPath = folder("models") + "/plant.ovr";
        smfPath = writeSmf(folder("meshes") + "/surface.smf");
        writeScan("scansA/s1/a.qjc");
        scanNode = addScanNode(viewpoint, "s1\\a.qjc");
    }

    // The model as a new view opens it.
    std::unique_ptr<Scene> reopen()
    {
        std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
        QuestionLog::asked.clear();
        QuestionLog::kinds.clear();
        EXPECT_TRUE(read->world->readModelReport(reportPath));
        return read;
    }

    std::string reportPath;
    std::string smfPath;
    ImageNode* scanNode = nullptr;
};

// Any model, however odd its values, comes back exactly: every object in its
// node and group, with its name, type, colour, visibility, placement and
// geometry.
TEST_F(ModelReportObjectsTest, RandomModelsComeBackEqual)
{
    for (unsigned seed = 1; seed <= 24; ++seed) {
        for (RotVkNode* node : { scene->world.get(), viewpoint, static_cast<RotVkNode*>(scanNode) })
            while (node->getObjectList().head)
                delete node->getObjectList().head->item;
        RandomModel model(seed, smfPath);
        model.fill(scene->world.get(), 6);
        model.fill(viewpoint, 3);
        model.fill(scanNode, 3);
        const std::string written = describeModel(*scene->world);

        std::string error;
        std::vector<std::string> leftOut;
        ASSERT_TRUE(saveModelReport(*scene->world, reportPath, &error, &leftOut)) << error;
        EXPECT_TRUE(leftOut.empty()) << "seed " << seed << ": " << leftOut.front();

        std::unique_ptr<Scene> read = reopen();
        EXPECT_EQ(describeModel(*read->world), written) << "seed " << seed;
        EXPECT_TRUE(QuestionLog::asked.empty()) << "seed " << seed << ": " << QuestionLog::asked.front();
    }
}

// The report stays readable by the first readers: the world view's pipes are
// where they were, with the attributes those readers took.
TEST_F(ModelReportObjectsTest, TheWorldsPipesKeepTheirFirstForm)
{
    RotVkNode* world = scene->world.get();
    auto* pipe = place(world, nullptr, new PipeObject(Vector3d(1, 2, 3), Vector3d(1, 2, 4.5), 0.25, world));
    pipe->setName("P1");
    auto* run = place(world, nullptr, new GenericGroupObjectL(world, nullptr));
    run->setObjectType(ArPIPE_FLOW_GROUP);
    place(world, run, new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.5, world, run));
    ASSERT_TRUE(saveModelReport(*world, reportPath));

    QFile file(QString::fromStdString(reportPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    EXPECT_NE(text.find("   <Model:pipe name=\"P1\" type=\"7\" colour=\"0.5,0.5,0.5\" radius=\"0.25\">\n"
                        "      <Model:start>1,2,3</Model:start>\n      <Model:end>1,2,4.5</Model:end>\n"
                        "   </Model:pipe>\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("   <Model:group"), std::string::npos);
}

// A faulty object is left out, named in a message and the log, and every
// other object and the rest of the model open.
TEST_F(ModelReportObjectsTest, AFaultyObjectIsLeftOutAndTheRestOpens)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n"
                             "<viewpoint><Viewpoint:name>v</Viewpoint:name>"
                             "<Model:point name=\"kept point\"><Model:position>1,2,3</Model:position></Model:point>"
                             "</viewpoint>\n"
                             "<Model:pipe name=\"kept\" radius=\"0.1\"><Model:start>0,0,0</Model:start>"
                             "<Model:end>0,0,1</Model:end></Model:pipe>\n";
    const std::string ends = "<Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end>";
    struct Case {
        const char* what;
        std::string object;
        const char* named; // what the message says of it
    };
    const Case cases[] = {
        { "a pipe of radius 0", "<Model:pipe name=\"bad\" radius=\"0.00000000\">" + ends + "</Model:pipe>",
            "the pipe \"bad\": a pipe without a positive radius" },
        { "a pipe of negative radius", "<Model:pipe name=\"bad\" radius=\"-5\">" + ends + "</Model:pipe>",
            "the pipe \"bad\": a pipe without a positive radius" },
        { "a pipe without a radius", "<Model:pipe name=\"bad\">" + ends + "</Model:pipe>",
            "the pipe \"bad\": a pipe without a positive radius" },
        { "a pipe of radius nan", "<Model:pipe name=\"bad\" radius=\"nan\">" + ends + "</Model:pipe>",
            "the pipe \"bad\": a pipe without a positive radius" },
        { "a pipe of radius inf", "<Model:pipe radius=\"inf\">" + ends + "</Model:pipe>",
            "an unnamed pipe: a pipe without a positive radius" },
        { "a pipe with an end of two numbers",
            "<Model:pipe name=\"bad\" radius=\"0.1\"><Model:start>0,0</Model:start><Model:end>0,0,1</Model:end>"
            "</Model:pipe>",
            "the pipe \"bad\": a pipe end that is not three numbers" },
        { "a cone without any radius", "<Model:cone name=\"c\" radius=\"0\" endRadius=\"0\">" + ends + "</Model:cone>",
            "the cone \"c\": a cone without two radii of which one is positive" },
        { "a point at infinity", "<Model:point name=\"p\"><Model:position>1,inf,3</Model:position></Model:point>",
            "the point \"p\": a point whose position is not three numbers" },
        { "a placeholder without a type", "<Model:placeholder name=\"plane\"/>",
            "the object \"plane\": an object without a type" },
        { "a colour that is a word", "<Model:pipe name=\"bad\" radius=\"0.1\" colour=\"red\">" + ends + "</Model:pipe>",
            "the pipe \"bad\": its colour is not three numbers" },
        { "a placement of 15 numbers",
            "<Model:group name=\"g\" transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0\"><Model:pipe name=\"in g\" "
            "radius=\"0.1\">"
                + ends + "</Model:pipe></Model:group>",
            "the group \"g\": its placement is not 16 numbers" },
    };
    for (const Case& c : cases) {
        QFile file(QString::fromStdString(reportPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(head + c.object + "\n</model>\n"));
        file.close();

        std::unique_ptr<Scene> read = reopen();
        std::string objects = describeObjects(*read->world);
        EXPECT_NE(objects.find("name=\"kept\""), std::string::npos) << c.what;
        EXPECT_EQ(objects.find("bad"), std::string::npos) << c.what;
        EXPECT_EQ(objects.find("in g"), std::string::npos) << c.what;
        const std::vector<RotVkNode*> viewpoints = read->world->getViewpoints(ViewpointSet::All);
        ASSERT_EQ(viewpoints.size(), 1u) << c.what;
        EXPECT_NE(describeObjects(*viewpoints[0]).find("kept point"), std::string::npos) << c.what;
        ASSERT_EQ(QuestionLog::asked.size(), 1u) << c.what;
        EXPECT_EQ(QuestionLog::kinds[0], 1) << c.what;
        EXPECT_NE(QuestionLog::asked[0].find(c.named), std::string::npos) << c.what << ": " << QuestionLog::asked[0];
    }

    // A faulty member is left out of its group, which opens with the rest.
    QFile file(QString::fromStdString(reportPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(head + "<Model:group name=\"run\" type=\"21\">"
        + "<Model:pipe name=\"bad\" radius=\"0\">" + ends + "</Model:pipe>"
        + "<Model:pipe name=\"good\" radius=\"0.2\">" + ends + "</Model:pipe></Model:group>\n</model>\n"));
    file.close();
    std::unique_ptr<Scene> read = reopen();
    const std::string objects = describeObjects(*read->world);
    EXPECT_NE(objects.find("name=\"run\" type=21"), std::string::npos) << objects;
    EXPECT_NE(objects.find("  name=\"good\""), std::string::npos) << objects;
    EXPECT_EQ(objects.find("bad"), std::string::npos) << objects;
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
}

// Objects a report gives no name take their default names as new objects
// do: none of them one that the model or the report already holds.
TEST_F(ModelReportObjectsTest, UnnamedObjectsTakeDefaultNamesNoOtherObjectHas)
{
    const std::string ends = "<Model:start>0,0,0</Model:start><Model:end>0,0,1</Model:end>";
    const std::string unnamed = "<Model:pipe radius=\"0.1\">" + ends + "</Model:pipe>\n";
    QFile file(QString::fromStdString(reportPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
        + unnamed + unnamed + "<Model:group name=\"run\" type=\"21\">" + unnamed + "</Model:group>\n"
        + "<Model:pipe name=\"pipe2\" radius=\"0.1\">" + ends + "</Model:pipe>\n" + unnamed + "</model>\n"));
    file.close();
    std::unique_ptr<Scene> read = reopen();
    std::vector<std::string> names;
    for (ListNode<ThreeDEntity>* n = read->world->getObjectList().head; n; n = n->next) {
        names.push_back(n->item->listedName());
        for (ListNode<ThreeDEntity>* c = n->item->getChildList().head; c; c = c->next)
            names.push_back(c->item->listedName());
    }
    // In the order read, each numbered by the world's objects so far: the
    // second steps past the "pipe2" read later, the group's member (the
    // group counts, not what it holds) past the second.
    const std::vector<std::string> expected = { "pipe1", "pipe3", "run", "pipe4", "pipe2", "pipe5" };
    EXPECT_EQ(names, expected);
}

// What the report cannot hold is named when it is saved, never dropped
// without a word: the clouds of the Cloud Basket, a mesh whose surface
// cannot be put beside the report, groups nested deeper than a report may
// be.
TEST_F(ModelReportObjectsTest, ObjectsTheReportCannotHoldAreNamedOnSaving)
{
    RotVkNode* world = scene->world.get();
    auto* cloud = place(world, nullptr, new CloudObject(world, nullptr, 7));
    cloud->setCloudName("cloudNo7");
    RotVkNode* basket = scene->fixedChildren.at(0);
    ASSERT_EQ(basket->getNameString(), "CloudBasket");
    place(basket, nullptr, new CloudObject(basket, nullptr, 8))->setCloudName("Cloud8");
    ThreeDEntity* parent = nullptr;
    for (int depth = 0; depth < 35; ++depth) {
        auto* group = place(world, parent, new GenericGroupObjectL(world, parent));
        group->setName(("g" + std::to_string(depth)).c_str());
        group->setObjectType(ArCOMPOSITE_GROUP);
        parent = group;
    }
    std::string error;
    std::vector<std::string> leftOut;
    QuestionLog::asked.clear();
    QuestionLog::kinds.clear();
    ASSERT_TRUE(saveModelReport(*world, reportPath, &error, &leftOut)) << error;
    ASSERT_EQ(leftOut.size(), 2u);
    // The model's element is the first level, its objects the second: the
    // 31st group lies at the 32nd, as deep as a report may be.
    EXPECT_EQ(leftOut[0], "the group \"g31\": it is nested too deep in groups");
    EXPECT_EQ(leftOut[1], "the cloud \"Cloud8\": the clouds of the Cloud Basket are not kept in model reports");
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::kinds[0], 1);
    EXPECT_NE(QuestionLog::asked[0].find("the cloud \"Cloud8\""), std::string::npos);

    // The groups it could hold open again, and the model's own cloud.
    std::unique_ptr<Scene> read = reopen();
    EXPECT_NE(describeObjects(*read->world).find("name=\"g30\""), std::string::npos);
    EXPECT_NE(describeObjects(*read->world).find("cloud \"cloudNo7\" id=7"), std::string::npos);

    // A mesh with nowhere to put its surface.
    auto* mesh = place(world, nullptr, new MeshObject());
    mesh->setName("tank surface");
    ASSERT_TRUE(mesh->load(smfPath));
    ModelReportSideFiles side;
    buildModelReport(*world, &side);
    ASSERT_EQ(side.leftOut.size(), 3u);
    EXPECT_EQ(side.leftOut[1], "the mesh \"tank surface\": there is no report file to put its surface beside");
}

// A mesh's surface lies beside the report; a missing one leaves the mesh out
// with its name and the file it looked for.
TEST_F(ModelReportObjectsTest, AMeshSurfaceLiesBesideTheReport)
{
    RotVkNode* world = scene->world.get();
    auto* mesh = place(world, nullptr, new MeshObject());
    mesh->setName("tank");
    ASSERT_TRUE(mesh->load(smfPath));
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    const QString surface = QFileInfo(QString::fromStdString(reportPath)).dir().filePath("plant.ovr-meshes/mesh1.smf");
    EXPECT_TRUE(QFileInfo::exists(surface));

    std::unique_ptr<Scene> read = reopen();
    EXPECT_EQ(describeObjects(*read->world), describeObjects(*world));

    ASSERT_TRUE(QFile::remove(surface));
    read = reopen();
    EXPECT_EQ(describeObjects(*read->world), "");
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_NE(QuestionLog::asked[0].find("the mesh \"tank\": its file " + surface.toStdString()), std::string::npos)
        << QuestionLog::asked[0];
}

// An unchanged surface is carried by its bytes, a changed one written anew.
// The report's own surface, saved again, is the same file under its new name
// (the old name goes); a surface from outside the report (a mesh the user
// read, the surfaces of the report a Save As leaves) is a copy of its bytes,
// a file of its own, so that nothing written into one changes the other; a
// decimated mesh, and one whose file was written over since it was read,
// are written from the mesh as it is held.
TEST_F(ModelReportObjectsTest, AnUnchangedSurfaceIsCarriedByItsBytes)
{
    RotVkNode* world = scene->world.get();
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    // Written as no save of this program would: carried, it stays so.
    const std::string outside = folder("meshes") + "/own.smf";
    writeFileAt(QString::fromStdString(outside),
        "# a surface\nv 0 0 0\nv 1.000001 0 0\nv 0 1 2.5\nv 1 1 0.25\nf 1 2 3\nf 2 4 3\n");
    auto* mesh = place(world, nullptr, new MeshObject());
    mesh->setName("tank");
    ASSERT_TRUE(mesh->load(outside));
    auto* twin = place(world, nullptr, new MeshObject());
    twin->setName("twin");
    twin->share(mesh->sharedMesh(), outside);
    // The one surface file of the report, its bytes and the file itself.
    auto surfaceOf = [&models](const QString& report) {
        const QDir companions(models + "/" + report + "-meshes");
        const QStringList names = companions.entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const std::string path = names.isEmpty() ? std::string() : companions.filePath(names[0]).toStdString();
        return std::make_pair(orvtest::bytesAt(path).toStdString(), orv::platform::identityOf(path));
    };

    ASSERT_TRUE(saveModelReport(*world, reportPath));
    const auto first = surfaceOf("plant.ovr");
    EXPECT_EQ(first.first, orvtest::bytesAt(outside).toStdString()) << "a copy of the user's file";
    EXPECT_NE(first.second, orv::platform::identityOf(outside)) << "never the user's file itself";

    // Saved again unchanged: the same file, under the next name.
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    const auto second = surfaceOf("plant.ovr");
    EXPECT_EQ(second.first, first.first);
    EXPECT_EQ(second.second, first.second);

    // Opened and saved: the same file again, read back the same.
    std::unique_ptr<Scene> read = reopen();
    EXPECT_EQ(describeObjects(*read->world), describeObjects(*world));
    ASSERT_TRUE(saveModelReport(*read->world, reportPath));
    const auto third = surfaceOf("plant.ovr");
    EXPECT_EQ(third.first, first.first);
    EXPECT_EQ(third.second, first.second);

    // Save As: a copy of its own; the first report keeps its file as it was.
    const std::string other = folder("models") + "/other.ovr";
    ASSERT_TRUE(saveModelReport(*read->world, other));
    const auto copied = surfaceOf("other.ovr");
    EXPECT_EQ(copied.first, first.first);
    EXPECT_NE(copied.second, third.second);
    EXPECT_EQ(surfaceOf("plant.ovr"), third);

    // A surface file written over in place behind the model's back is not
    // the mesh: the mesh is written as it is held.
    read = reopen();
    {
        const QDir companions(models + "/plant.ovr-meshes");
        QFile file(companions.filePath(companions.entryList(QDir::Files)[0]));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(file.size() - 2));
        file.write("1\n"); // f 2 4 3 -> f 2 4 1
    }
    auto* held = dynamic_cast<MeshObject*>(read->world->getObjectList().tail->item);
    ASSERT_NE(held, nullptr);
    const std::string asHeld = folder("meshes") + "/held.smf";
    ASSERT_TRUE(held->getMesh()->saveSmf(asHeld));
    ASSERT_TRUE(saveModelReport(*read->world, reportPath));
    const auto rewritten = surfaceOf("plant.ovr");
    EXPECT_EQ(rewritten.first, orvtest::bytesAt(asHeld).toStdString());
    EXPECT_NE(rewritten.second, third.second);

    // One of the two decimated: written anew, as its mesh now is; the
    // other keeps the surface file, still the same file.
    ASSERT_TRUE(held->decimate(100));
    ASSERT_TRUE(held->getMesh()->saveSmf(asHeld));
    ASSERT_TRUE(saveModelReport(*read->world, reportPath));
    const QDir companions(models + "/plant.ovr-meshes");
    const QStringList names = companions.entryList(QDir::Files);
    ASSERT_EQ(names.size(), 2);
    std::map<std::string, orv::platform::FileIdentity> files;
    for (const QString& name : names)
        files[orvtest::bytesAt(companions.filePath(name).toStdString()).toStdString()]
            = orv::platform::identityOf(companions.filePath(name).toStdString());
    ASSERT_EQ(files.count(orvtest::bytesAt(asHeld).toStdString()), 1u);
    ASSERT_EQ(files.count(rewritten.first), 1u);
    EXPECT_EQ(files[rewritten.first], rewritten.second);
    // Read back: the kept surface and the decimated one.
    auto facesInUse = [](ThreeDEntity* entity) {
        int n = 0;
        auto* m = dynamic_cast<MeshObject*>(entity);
        for (int f = 1; m && f < m->getMesh()->faceCount; ++f)
            n += m->getMesh()->faces[std::size_t(f)].inUse ? 1 : 0;
        return n;
    };
    const int decimated = facesInUse(held);
    ASSERT_LT(decimated, 2);
    read = reopen();
    EXPECT_EQ(facesInUse(read->world->getObjectList().head->item), 2);
    EXPECT_EQ(facesInUse(read->world->getObjectList().tail->item), decimated);
}

// A cloud is kept as its scan's pixels: read back while that scan is not
// loaded it waits, hidden, and takes the scan's points again, shown as it was
// saved, once the scan node loads its scan; saved while waiting it keeps its
// scan and its shown state.
TEST_F(ModelReportObjectsTest, ACloudTakesItsScanWhenTheScanLoads)
{
    RotVkNode* world = scene->world.get();
    scanNode->loadImage(false, {});
    ASSERT_TRUE(scanNode->hasScan());
    CloudHost* host = scannerScanOf(scanNode)->getCloudHost();
    std::vector<std::vector<Vector3f>> points;
    for (int shown = 1; shown >= 0; --shown) {
        auto* mask = new CloudMask(2, 1, 12, 9, 24, 16);
        for (int i = 0; i < 7; ++i)
            mask->add(1 + i, 2 + i + shown);
        mask->recount();
        // Cut from a partial of its own, as the lasso cuts one.
        mask->attachToScannerScan(host);
        ASSERT_NE(scannerScanOf(scanNode)->makeCartImage(*mask), nullptr);
        auto* cloud = place(world, nullptr, new CloudObject(world, nullptr, 5 + shown));
        cloud->setCloudName(shown ? "shown" : "hidden");
        cloud->addCloud(new CloudRecord(mask));
        cloud->setVisible(shown);
        points.push_back(cloudMaskPixels(*mask).points);
        ASSERT_EQ(points.back().size(), 7u);
    }
    const std::string written = describeObjects(*world);
    ASSERT_TRUE(saveModelReport(*world, reportPath));

    // Read back and saved again in another folder before the scan is loaded.
    std::unique_ptr<Scene> waiting = reopen();
    for (ListNode<ThreeDEntity>* n = waiting->world->getObjectList().head; n; n = n->next) {
        auto* cloud = dynamic_cast<CloudObject*>(n->item);
        ASSERT_NE(cloud, nullptr);
        EXPECT_FALSE(cloud->isVisible());
        EXPECT_EQ(cloud->getClouds().head->item->getMask()->scannerScan, nullptr);
    }
    reportPath = folder("elsewhere/models") + "/plant.ovr";
    ASSERT_TRUE(saveModelReport(*waiting->world, reportPath));
    waiting.reset();

    std::unique_ptr<Scene> read = reopen();
    ImageNode* readNode = lastScanNodeOf(*read->world);
    ASSERT_NE(readNode, nullptr);
    readNode->loadImage(false, {});
    ASSERT_TRUE(readNode->hasScan());
    EXPECT_EQ(describeObjects(*read->world), written);
    int k = 0;
    for (ListNode<ThreeDEntity>* n = read->world->getObjectList().head; n; n = n->next, ++k) {
        CloudMask* mask = static_cast<CloudObject*>(n->item)->getClouds().head->item->getMask();
        EXPECT_EQ(mask->scannerScan, scannerScanOf(readNode)->getCloudHost());
        const std::vector<Vector3f> again = cloudMaskPixels(*mask).points;
        ASSERT_EQ(again.size(), points[std::size_t(k)].size());
        for (std::size_t i = 0; i < again.size(); ++i) {
            const Vector3f& p = points[std::size_t(k)][i];
            EXPECT_TRUE(again[i].x == p.x && again[i].y == p.y && again[i].z == p.z) << k << " " << i;
        }
    }

    // A report read where its scan is already loaded (imported into this
    // model) attaches its clouds at once, shown as saved.
    ASSERT_TRUE(read->world->readModelReport(reportPath));
    ASSERT_EQ(read->world->getObjectList().count, 4);
    ListNode<ThreeDEntity>* n = read->world->getObjectList().head->next->next;
    for (int shown = 1; shown >= 0; --shown, n = n->next) {
        auto* cloud = static_cast<CloudObject*>(n->item);
        EXPECT_EQ(cloud->isVisible(), shown == 1);
        EXPECT_EQ(cloud->getClouds().head->item->getMask()->scannerScan, scannerScanOf(readNode)->getCloudHost());
    }
}

// A save that fails changes no file: the earlier report and its surfaces
// stay byte for byte, nothing of the failed save is left beside them, and
// the earlier report opens with its own surfaces.
TEST_F(ModelReportObjectsTest, AFailedSaveLeavesEveryFileOfTheEarlierSaveAsItWas)
{
    RotVkNode* world = scene->world.get();
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    // Enough pipes that the report is far larger than the surface.
    for (int i = 0; i < 100; ++i)
        place(world, nullptr, new PipeObject(Vector3d(i, 0, 0), Vector3d(i, 0, 1), 0.1, world));
    auto* mesh = place(world, nullptr, new MeshObject());
    mesh->setName("tank");
    ASSERT_TRUE(mesh->load(writeSurfaceAt(folder("meshes") + "/five.smf", 5.0)));

    // The first save fails: it leaves nothing at all.
    std::string error;
    bool saved = true;
    withFileSizeLimit(2048, [&] { saved = saveModelReport(*world, reportPath, &error); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(filesUnder(models).empty());

    ASSERT_TRUE(saveModelReport(*world, reportPath, &error)) << error;
    const std::map<QString, QByteArray> earlier = filesUnder(models);
    ASSERT_EQ(earlier.count("plant.ovr-meshes/mesh1.smf"), 1u);
    ASSERT_GT(earlier.at("plant.ovr").size(), 4 * earlier.at("plant.ovr-meshes/mesh1.smf").size());

    // The disk takes the new surface but not the new report.
    ASSERT_TRUE(mesh->load(writeSurfaceAt(folder("meshes") + "/nine.smf", 9.0)));
    delete world->getObjectList().head->item; // a pipe deleted
    withFileSizeLimit(
        rlim_t(earlier.at("plant.ovr").size() / 2), [&] { saved = saveModelReport(*world, reportPath, &error); });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(filesUnder(models), earlier);

    std::unique_ptr<Scene> read = reopen();
    MeshObject* surface = nullptr;
    int pipes = 0;
    for (ListNode<ThreeDEntity>* n = read->world->getObjectList().head; n; n = n->next) {
        if (auto* m = dynamic_cast<MeshObject*>(n->item))
            surface = m;
        pipes += dynamic_cast<PipeObject*>(n->item) != nullptr;
    }
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(topOfMesh(*surface), 5.0);
    EXPECT_EQ(pipes, 100);

    // Saved once the disk has room, the new surface is the report's.
    ASSERT_TRUE(saveModelReport(*world, reportPath, &error)) << error;
    read = reopen();
    EXPECT_EQ(describeObjects(*read->world), describeObjects(*world));
    EXPECT_EQ(topOfMesh(*dynamic_cast<MeshObject*>(read->world->getObjectList().tail->item)), 9.0);
}

// A report's surfaces are its own: they lie in a folder named after it, a
// file there or beside it that the report did not write is never written
// over or removed, the surfaces of meshes the model no longer has go with
// the next save, and a report of the first form, with its surfaces beside
// it, opens and is saved in the new form.
TEST_F(ModelReportObjectsTest, ASurfaceFileBelongsToItsReport)
{
    RotVkNode* world = scene->world.get();
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    // The user's own files that happen to have a surface's name.
    writeFileAt(models + "/plant-mesh1.smf", "the user's own file, first form");
    writeFileAt(models + "/plant.ovr-meshes/mesh1.smf", "the user's own file");
    const std::map<QString, QByteArray> users = filesUnder(models);

    auto* five = place(world, nullptr, new MeshObject());
    five->setName("five");
    ASSERT_TRUE(five->load(writeSurfaceAt(folder("meshes") + "/five.smf", 5.0)));
    auto* nine = place(world, nullptr, new MeshObject());
    nine->setName("nine");
    ASSERT_TRUE(nine->load(writeSurfaceAt(folder("meshes") + "/nine.smf", 9.0)));
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    std::map<QString, QByteArray> files = filesUnder(models);
    for (const auto& [name, bytes] : users)
        EXPECT_EQ(files[name], bytes) << name.toStdString();
    EXPECT_EQ(files.size(), users.size() + 3); // the report and two surfaces
    std::unique_ptr<Scene> read = reopen();
    EXPECT_EQ(describeObjects(*read->world), describeObjects(*world));

    // The first mesh deleted: its surface goes, the user's files stay.
    delete five;
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    files = filesUnder(models);
    for (const auto& [name, bytes] : users)
        EXPECT_EQ(files[name], bytes) << name.toStdString();
    EXPECT_EQ(files.size(), users.size() + 2); // the report and one surface
    read = reopen();
    ASSERT_EQ(read->world->getObjectList().count, 1);
    auto* back = dynamic_cast<MeshObject*>(read->world->getObjectList().head->item);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->getName(), "nine");
    EXPECT_EQ(topOfMesh(*back), 9.0);
    EXPECT_TRUE(QuestionLog::asked.empty());

    // No mesh left: no surface of the report's is left either.
    delete nine;
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    files = filesUnder(models);
    files.erase("plant.ovr");
    EXPECT_EQ(files, users);

    // A report of the first form names a surface beside itself.
    QDir(models).removeRecursively();
    writeSurfaceAt(models.toStdString() + "/plant-mesh1.smf", 7.0);
    writeFileAt(QString::fromStdString(reportPath),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
        "   <Model:mesh name=\"seven\" type=\"24\" colour=\"0.5,0.5,0.5\">\n"
        "      <Model:file>plant-mesh1.smf</Model:file>\n   </Model:mesh>\n</model>\n");
    read = reopen();
    ASSERT_EQ(read->world->getObjectList().count, 1);
    auto* seven = dynamic_cast<MeshObject*>(read->world->getObjectList().head->item);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(topOfMesh(*seven), 7.0);
    read->world->setModelFolder(models.toStdString());
    ASSERT_TRUE(saveModelReport(*read->world, reportPath));
    const std::string written = describeObjects(*read->world);
    files = filesUnder(models);
    EXPECT_EQ(files.count("plant-mesh1.smf"), 0u) << "the first form's surface stays behind";
    EXPECT_EQ(files.count("plant.ovr-meshes/mesh1.smf"), 1u);
    read = reopen();
    EXPECT_EQ(describeObjects(*read->world), written);
}

// A report's mesh is read from the report's own folder or below it; a name
// that leads anywhere else is refused with a message and the mesh left out.
TEST_F(ModelReportObjectsTest, AMeshFileOutsideTheReportsFolderIsRefused)
{
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    writeSurfaceAt(models.toStdString() + "/sub/inside.smf", 2.0);
    const std::string outside = writeSurfaceAt(folder("elsewhere") + "/outside.smf", 3.0);
    struct Case {
        std::string file;
        bool read;
    };
    const Case cases[] = {
        { "sub/inside.smf", true },
        { "sub\\inside.smf", true },
        { "./sub/../sub/inside.smf", true },
        { "../elsewhere/outside.smf", false },
        { "sub/../../elsewhere/outside.smf", false },
        { "..\\elsewhere\\outside.smf", false },
        { outside, false },
        { "C:\\elsewhere\\outside.smf", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFileAt(QString::fromStdString(reportPath),
            QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n"
                                      "<Model:mesh name=\"m\"><Model:file>"
                + c.file + "</Model:file></Model:mesh>\n</model>\n"));
        std::unique_ptr<Scene> read = reopen();
        EXPECT_EQ(read->world->getObjectList().count, c.read ? 1 : 0);
        if (c.read) {
            EXPECT_TRUE(QuestionLog::asked.empty());
            continue;
        }
        ASSERT_EQ(QuestionLog::asked.size(), 1u);
        EXPECT_NE(
            QuestionLog::asked[0].find("the mesh \"m\": its file " + c.file + " lies outside the report's folder"),
            std::string::npos)
            << QuestionLog::asked[0];
    }
}

// Hostile masks never crash the model: the mask whose grid wrapped is left
// out with a message, a report past what a report may cost is refused as a
// whole and changes nothing, and a mask made for an image of another size
// than its scan's never takes that scan's pixels.
TEST_F(ModelReportObjectsTest, HostileMasksNeverReachTheModel)
{
    RotVkNode* world = scene->world.get();
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"0\">\n";
    writeFileAt(QString::fromStdString(reportPath),
        head
            + "<Model:cloud name=\"c\" id=\"1\"><Model:mask scan=\"s\\a.qjc\" "
              "rectangle=\"0 0 2147483647 134217728 10 10 1073741824 1\" inverted=\"0\" runs=\"0+268435456\"/>"
              "</Model:cloud>\n</model>\n");
    std::unique_ptr<Scene> read = reopen();
    EXPECT_EQ(read->world->getObjectList().count, 0);
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_NE(QuestionLog::asked[0].find("the cloud \"c\": a mask rectangle outside its image"), std::string::npos);

    QByteArray costly = head;
    for (long long i = 0; i <= maxReportMaskCells >> 28; ++i)
        costly += "<Model:cloud id=\"" + QByteArray::number(i) + "\"><Model:mask scan=\"s1\\a.qjc\" "
            + "rectangle=\"0 0 16384 16384 16384 16384 1 1\" runs=\"0+268435456\"/></Model:cloud>\n";
    writeFileAt(QString::fromStdString(reportPath), costly + "</model>\n");
    read = makeEmptyMultiModelScene();
    QuestionLog::asked.clear();
    QuestionLog::kinds.clear();
    EXPECT_FALSE(read->world->readModelReport(reportPath));
    EXPECT_EQ(read->world->getObjectList().count, 0);
    EXPECT_EQ(read->world->getNumChildren(), 2);
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::kinds[0], 0);
    EXPECT_EQ(QuestionLog::asked[0],
        "Cannot open " + reportPath + ":\nit holds more than " + std::to_string(maxReportMaskCells)
            + " cells in its cloud masks, the most one model report may hold.");

    // A sound mask of a 400 x 300 image waits for a scan of 24 x 16 pixels
    // for ever.
    auto* cloud = place(world, nullptr, new CloudObject(world, nullptr, 3));
    cloud->setCloudName("wrong size");
    auto* mask = new CloudMask(300, 200, 10, 10, 400, 300);
    mask->add(205, 305);
    mask->recount();
    auto* record = new CloudRecord(mask);
    record->scanName = "s1\\a.qjc";
    cloud->addCloud(record);
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    read = reopen();
    ImageNode* readNode = lastScanNodeOf(*read->world);
    ASSERT_NE(readNode, nullptr);
    readNode->loadImage(false, {});
    ASSERT_TRUE(readNode->hasScan());
    auto* readCloud = dynamic_cast<CloudObject*>(read->world->getObjectList().head->item);
    ASSERT_NE(readCloud, nullptr);
    EXPECT_EQ(readCloud->getClouds().head->item->getMask()->scannerScan, nullptr);
    EXPECT_FALSE(readCloud->isVisible());
}

} // namespace

namespace {


// The names of the top-level meshes of a node, in order.
std::vector<std::string> meshNames(RotVkNode& node)
{
    std::vector<std::string> names;
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
        if (auto* mesh = dynamic_cast<MeshObject*>(n->item))
            names.emplace_back(mesh->getName() ? mesh->getName() : "");
    return names;
}

} // namespace

// The files a report names are read only when they are regular files, and a
// mesh's only when it lies in the report's folder where its links lead: a
// device or a FIFO named as a plan or a mesh, or a link out of the folder,
// is named with why it is not read, and the rest of the model opens (no
// open waits on a FIFO).
TEST_F(ModelReportObjectsTest, NamedFilesAreReadOnlyWhenTheyAreRegularFilesOfTheReport)
{
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    writeSurfaceAt(models.toStdString() + "/in.smf", 1.0);
    const std::string outside = writeSurfaceAt(folder("elsewhere") + "/outside.smf", 3.0);
    ASSERT_EQ(::symlink("/dev/zero", (models + "/zero.smf").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (models + "/outside.smf").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::mkfifo((models + "/fifo.smf").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo((models + "/fifo.dxf").toLocal8Bit().constData(), 0600), 0);
    const std::string large = models.toStdString() + "/large.smf";
    {
        QFile file(QString::fromStdString(large));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(maxReportMeshBytes + 1)); // sparse: nothing is written
    }
    writeFileAt(QString::fromStdString(reportPath),
        reportHead + meshElement("zero", "zero.smf") + meshElement("outside", "outside.smf")
            + meshElement("fifo", "fifo.smf") + meshElement("large", "large.smf") + meshElement("in", "in.smf")
            + planElement("/dev/zero") + planElement("fifo.dxf") + "</model>\n");
    std::unique_ptr<Scene> read = reopen();
    EXPECT_EQ(meshNames(*read->world), std::vector<std::string> { "in" });
    EXPECT_TRUE(viewHooks.plans.empty());
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::asked[0],
        "These objects of " + reportPath
            + " could not be read; they are kept unread, as the report has them with the files they name, and saved "
              "back unchanged:\n"
            + "the mesh \"zero\": its file zero.smf leads to /dev/zero, outside the report's folder\n"
            + "the mesh \"outside\": its file outside.smf leads to " + outside + ", outside the report's folder\n"
            + "the mesh \"fifo\": its file " + models.toStdString() + "/fifo.smf is a FIFO\n"
            + "the mesh \"large\": its file " + large + " is " + std::to_string(maxReportMeshBytes + 1)
            + " bytes, more than the 4 GB the mesh files of a model report may have\n"
            + "These plans are not read; they are kept as the report names them:\n"
            + "the plan /dev/zero: its file /dev/zero is a device\n" + "the plan fifo.dxf: its file "
            + models.toStdString() + "/fifo.dxf is a FIFO");
}

// A surface named by many meshes is read once and shared: the meshes of a
// report cost what their distinct files cost, and those files together are
// held to the report's bound before any is read. Decimating one mesh of a
// shared surface leaves the others as they are.
TEST_F(ModelReportObjectsTest, ASurfaceNamedManyTimesIsReadOnce)
{
    const QString models = QFileInfo(QString::fromStdString(reportPath)).path();
    QDir().mkpath(models + "/sub");
    writeSmf(models.toStdString() + "/sub/s.smf");
    QByteArray report = reportHead;
    const char* names[] = { "sub/s.smf", "./sub/s.smf", "sub\\s.smf", "sub/../sub/s.smf" };
    for (int i = 0; i < 40; ++i)
        report += meshElement("m" + std::to_string(i), names[i % 4]);
    writeFileAt(QString::fromStdString(reportPath), report + "</model>\n");
    std::unique_ptr<Scene> read = reopen();
    EXPECT_TRUE(QuestionLog::asked.empty());
    std::vector<MeshObject*> meshes;
    for (ListNode<ThreeDEntity>* n = read->world->getObjectList().head; n; n = n->next)
        meshes.push_back(dynamic_cast<MeshObject*>(n->item));
    ASSERT_EQ(meshes.size(), 40u);
    for (MeshObject* mesh : meshes) {
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getMesh(), meshes[0]->getMesh());
    }
    auto faces = [](MeshObject& m) {
        int n = 0;
        for (int f = 1; f < m.getMesh()->faceCount; ++f)
            n += m.getMesh()->faces[std::size_t(f)].inUse ? 1 : 0;
        return n;
    };
    ASSERT_EQ(faces(*meshes[0]), 2);
    ASSERT_TRUE(meshes[0]->decimate(100));
    EXPECT_NE(meshes[0]->getMesh(), meshes[1]->getMesh());
    EXPECT_EQ(faces(*meshes[1]), 2);
    EXPECT_EQ(meshes[1]->getMesh(), meshes[39]->getMesh());

    // Two files that together pass the bound: nothing is read.
    for (const char* name : { "/a.smf", "/b.smf" }) {
        QFile file(models + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(maxReportMeshBytes / 2 + 1));
    }
    writeFileAt(QString::fromStdString(reportPath),
        reportHead + meshElement("a", "a.smf") + meshElement("b", "b.smf") + meshElement("a again", "./a.smf")
            + "</model>\n");
    read = makeEmptyMultiModelScene();
    QuestionLog::asked.clear();
    EXPECT_FALSE(read->world->readModelReport(reportPath));
    EXPECT_EQ(read->world->getObjectList().count, 0);
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::asked[0],
        "Cannot open " + reportPath + ":\nits meshes name 2 files of " + std::to_string(maxReportMeshBytes + 2)
            + " bytes, more than the 4 GB of mesh files one model report may read.");
}

// The masks of a scan over one grid draw from one image once the scan is
// loaded, however many there are.
TEST_F(ModelReportObjectsTest, MasksOverOneGridShareTheImageOfTheirLoadedScan)
{
    RotVkNode* world = scene->world.get();
    for (int c = 0; c < 120; ++c) {
        auto* cloud = place(world, nullptr, new CloudObject(world, nullptr, c));
        cloud->setCloudName("c" + std::to_string(c));
        auto* mask = new CloudMask(0, 0, 24, 16, 24, 16, 1, 1);
        mask->add(c % 16, c % 24);
        mask->recount();
        auto* record = new CloudRecord(mask);
        record->scanName = "s1\\a.qjc";
        cloud->addCloud(record);
    }
    ASSERT_TRUE(saveModelReport(*world, reportPath));
    std::unique_ptr<Scene> read = reopen();
    ImageNode* node = lastScanNodeOf(*read->world);
    ASSERT_NE(node, nullptr);
    node->loadImage(false, {});
    ScannerScan* scan = scannerScanOf(node);
    ASSERT_NE(scan, nullptr);
    std::set<const CartImage*> images;
    int attached = 0;
    for (ListNode<ThreeDEntity>* n = read->world->getObjectList().head; n; n = n->next)
        if (auto* cloud = dynamic_cast<CloudObject*>(n->item)) {
            CloudMask* mask = cloud->getClouds().head->item->getMask();
            attached += mask->scannerScan ? 1 : 0;
            images.insert(scan->getCartImage(*mask));
        }
    EXPECT_EQ(attached, 120);
    EXPECT_EQ(images.size(), 1u);
    EXPECT_EQ(images.count(nullptr), 0u);
}

// Groups as deep as a report may nest them, at the model's level and in a
// scan node: whatever opens is saved whole and opens again the same.
// Before, a save left out every group nested more than 24 deep wherever it
// lay, though the model's own report held groups some levels deeper.
TEST_F(ModelReportObjectsTest, GroupsAReportHoldsAreSavedWhole)
{
    const std::string scan = writeScan("scansA/deep/a.qjc");
    for (const bool inScanNode : { false, true }) {
        int deepestOpened = 0;
        for (int nesting = 22; nesting <= 31; ++nesting) {
            SCOPED_TRACE((inScanNode ? "in a scan node, " : "in the model, ") + std::to_string(nesting) + " deep");
            std::string groups;
            for (int k = 0; k < nesting; ++k)
                groups += "<Model:group name=\"g" + std::to_string(k) + "\" flags=\"0\">";
            groups += "<Model:pipe name=\"deepest\" radius=\"0.1\"><Model:start>0,0,0</Model:start>"
                      "<Model:end>0,0,1</Model:end></Model:pipe>";
            for (int k = 0; k < nesting; ++k)
                groups += "</Model:group>";
            const std::string body = inScanNode
                ? "<viewpoint index=\"2\" numImages=\"1\"><Viewpoint:name>station</Viewpoint:name>"
                  "<image index=\"0\" Image:name=\"a.qjc\" numTargets=\"0\"><Image:filename>"
                    + scan + "</Image:filename>" + groups + "</image></viewpoint>\n"
                : groups + "\n";
            orvtest::writeBytes(reportPath,
                QByteArray::fromStdString(
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n" + body
                    + "</model>\n"));
            std::unique_ptr<Scene> read = makeEmptyMultiModelScene();
            if (!read->world->readModelReport(reportPath))
                continue; // deeper than a report may be: refused whole, saved never
            deepestOpened = nesting;
            const std::string before = describeModel(*read->world);
            ASSERT_NE(before.find("deepest"), std::string::npos);
            std::string error;
            std::vector<std::string> leftOut;
            ASSERT_TRUE(saveModelReport(*read->world, reportPath, &error, &leftOut)) << error;
            EXPECT_TRUE(leftOut.empty()) << leftOut.front();
            std::unique_ptr<Scene> again = reopen();
            EXPECT_TRUE(describeModel(*again->world) == before);
        }
        // The pipe's ends lie at the 32nd level, as deep as a report may be:
        // the model's objects are its second level, a scan node's its fourth.
        EXPECT_EQ(deepestOpened, inScanNode ? 27 : 29);
    }
}
