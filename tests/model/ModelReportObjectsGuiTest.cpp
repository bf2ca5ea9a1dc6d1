// The model objects in the model report: every kind a user makes written and
// read back into the same node and group, faulty objects left out and named
// while the rest of the model opens, and what a report cannot hold named on
// saving.
#include "ScanNodeFixture.h"
#include "model/ModelObjectsText.h"

#include "fitting/Mesh.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "scanfiles/ScannerScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cfloat>
#include <cstdio>
#include <random>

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
    for (int depth = 0; depth < 30; ++depth) {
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
    EXPECT_EQ(leftOut[0], "the group \"g25\": it is nested too deep in groups");
    EXPECT_EQ(leftOut[1], "the cloud \"Cloud8\": the clouds of the Cloud Basket are not kept in model reports");
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_EQ(QuestionLog::kinds[0], 1);
    EXPECT_NE(QuestionLog::asked[0].find("the cloud \"Cloud8\""), std::string::npos);

    // The groups it could hold open again, and the model's own cloud.
    std::unique_ptr<Scene> read = reopen();
    EXPECT_NE(describeObjects(*read->world).find("name=\"g24\""), std::string::npos);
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
    ImageNode* readNode = nullptr;
    for (RotVkNode* station : read->world->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < station->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(station->getChildNode(i)))
                readNode = node;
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

} // namespace
