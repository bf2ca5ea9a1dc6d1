// The 3D view base with a scene laid out as a multi-model view lays it out
// ("CloudBasket" and "Clipboard" first, then the Survey viewpoint and the
// scan viewpoints): the scans it finds by name, and the view's own small
// services (positions as text, model strings, standards, toggles, drawing
// aids).

#include "tests/view3d/SingleViewFixture.h"

#include "view3d/DrawingAids.h"
#include "view3d/OglClassP.h"

#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/LengthUnits.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>

#include <cmath>

namespace {

// A view whose scene has the fixed nodes of a multi-model view and, under
// two scan viewpoints, the scan nodes named in order; each lends one of the
// scans given.
class ModelLayoutView : public threeDrawClass_c {
public:
    // Builds the whole scene in the constructor. A scan list left empty adds no viewpoint, so a
    // view made without arguments has the fixed nodes and "Survey" alone. The scans stay the
    // caller's and must outlive the view.
    explicit ModelLayoutView(const std::vector<std::pair<std::string, ScanObject*>>& firstViewpoint = {},
        const std::vector<std::pair<std::string, ScanObject*>>& secondViewpoint = {})
        : threeDrawClass_c(nullptr)
    {
        baseNode = new RotVkNode(this, nullptr, "baseNode");
        initBaseNode();
        setMultiModel(1);
        for (const char* name : { "CloudBasket", "Clipboard" }) {
            auto* fixed = new RotVkNode(this, baseNode, name);
            fixed->setName(name);
            // Nodes skipped in traversal take no slot: the slot test below counts 8 nodes without
            // these two.
            fixed->setSkipTraversal(1);
        }
        auto* survey = new RotVkNode(this, baseNode, "RotVkNode");
        survey->setName("Survey");
        int index = 0;
        for (const auto* scans : { &firstViewpoint, &secondViewpoint }) {
            if (scans->empty())
                continue;
            auto* viewpoint = new RotVkNode(this, baseNode, "RotVkNode");
            // The index counts the viewpoints made, not the lists given. With an empty first list,
            // the second list's viewpoint would be number 1 and stand at the origin.
            viewpoint->setName(("Viewpoint" + std::to_string(++index)).c_str());
            // The second viewpoint stands 10 along x.
            viewpoint->setRT(0, 0, 0, index == 2 ? 10 : 0, 0, 0);
            viewpoint->rebuildMatrices();
            for (const auto& [name, scan] : *scans) {
                auto* node = new ImageNode(this, viewpoint, "ImageNode");
                node->setName(name.c_str());
                // The node borrows the scan, and the destructor takes it back. A null scan is
                // accepted too; the slot test uses one.
                node->lendScan(scan);
                // The offset adds to that of the viewpoint: scan nodes of the first stand at (1,
                // 2, 3) in the model, those of the second at (11, 2, 3).
                node->setRT(0, 0, 0, 1, 2, 3);
                node->rebuildMatrices();
            }
        }
        frame->show();
    }
    ~ModelLayoutView() override
    {
        // Otherwise the global would keep pointing to a destroyed view. The identity test relies
        // on this when it asks for the current file name after the view is gone.
        if (currentThreeDraw == this)
            currentThreeDraw = nullptr;
        // The scans belong to the fixture, so the nodes give them back before clearNode and the
        // delete take the nodes apart.
        for (RotVkNode* viewpoint : baseNode->getViewpoints())
            for (int i = 0; i < viewpoint->getNumChildren(); ++i)
                if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                    node->takeBackLentScan();
        baseNode->clearNode();
        delete baseNode;
        // The base class destructor runs after this body and must not find a pointer to the
        // deleted root.
        baseNode = nullptr;
    }

    Vector3d nodePointToModel(const Vector3d& point, RotVkNode* node) override
    {
        Vector3d out = point;
        baseNode->transformPointToNode(out, node, point, -2);
        return out;
    }
    Vector3f nodePointToModel(const Vector3f& point, RotVkNode* node) override
    {
        // Goes through the double version, so both overloads use the same transformation.
        return Vector3f(nodePointToModel(Vector3d(point), node));
    }
    RotVkNode* getWorkingNode() override { return baseNode; }
    ScanNodeWindow* getOwnTwoDWindow() override { return nullptr; }
    std::array<double, 16> getReferenceMatrix() override { return {}; }
    std::string getDocumentName() override { return "model"; }
    ImageNode* getOwnScanNode() override { return nullptr; }
    bool isSingleScanView() override { return false; }
    bool isMultiModelView() override { return true; }
};

// Holds three small scans that tests lend to a view's scan nodes. It owns both the scans and the
// view, so TearDown can keep the order they depend on.
class ThreeDrawClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The global is set before the scans are opened and the view is made, and is deleted last
        // in TearDown.
        gv = new GlobalVariables;
        gv->loadOptions();
        for (int i = 0; i < 3; ++i) {
            const std::string path = home.file("scan" + std::to_string(i) + ".qjc");
            ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 8, 6));
            scans.push_back(std::make_unique<ScannerScan>());
            ASSERT_EQ(27, scans.back()->openScan(path, {}, false, 24.0f));
        }
    }
    void TearDown() override
    {
        // The view goes first because its nodes use the scans. Its frame is deleted later by the
        // event loop, so that is flushed before the scans and the global options disappear.
        view.reset();
        flushDeferredDeletes();
        scans.clear();
        delete gv;
        gv = nullptr;
    }
    ScannerScan* scan(int i) { return scans[static_cast<size_t>(i)].get(); }

    // Declared first and so destroyed last, after the view and the scans.
    ViewAnswersInstalled viewAnswers;
    TempHome home;
    std::vector<std::unique_ptr<ScannerScan>> scans;
    std::unique_ptr<ModelLayoutView> view;
};

} // namespace

// "shared.qjc" is under both viewpoints on purpose, with a different scan each time, so the result
// shows which node the search took.
TEST_F(ThreeDrawClassTest, ScansFoundByNameAfterTheFixedNodes)
{
    view = std::make_unique<ModelLayoutView>(
        std::vector<std::pair<std::string, ScanObject*>> { { "ABC.qjc", scan(0) }, { "shared.qjc", scan(1) } },
        std::vector<std::pair<std::string, ScanObject*>> { { "shared.qjc", scan(2) } });
    // The first of two nodes of one name is found.
    EXPECT_EQ(scan(0), view->findScannerScanByName("ABC.qjc"));
    EXPECT_EQ(scan(1), view->findScannerScanByName("shared.qjc"));
    // The whole name has to match, extension included, and a fixed node's name gives no scan.
    EXPECT_EQ(nullptr, view->findScannerScanByName("ABC"));
    EXPECT_EQ(nullptr, view->findScannerScanByName("Clipboard"));
    Vector3d position;
    ASSERT_TRUE(view->getScanPosition("ABC.qjc", position));
    // The first viewpoint is at the origin, so the position is the node's own offset.
    EXPECT_NEAR(0.0, length(position - Vector3d(1, 2, 3)), 1e-9);
    EXPECT_FALSE(view->getScanPosition("Survey", position));
    int column = -1;
    int row = -1;
    double difference = -1;
    // In the frame of the first "shared.qjc" node, at (1, 2, 3), the point (1, 12, 4) becomes (0,
    // 10, 1).
    EXPECT_TRUE(view->projectPointIntoScan("shared.qjc", Vector3d(1, 12, 4), column, row, difference));
    EXPECT_FALSE(view->projectPointIntoScan("missing.qjc", Vector3d(1, 12, 4), column, row, difference));

    // The visible scans by slot: the model root, then each viewpoint with
    // its scan nodes.
    const VisibleScanSlots visible = view->collectVisibleScans();
    std::vector<ScanImage*> images;
    // Slots of nodes without a scan hold null. Dropping them keeps the slot order, which is what
    // the comparison checks.
    for (ScanImage* image : visible.images)
        if (image)
            images.push_back(image);
    EXPECT_EQ((std::vector<ScanImage*> { scan(0), scan(1), scan(2) }), images);
}

TEST_F(ThreeDrawClassTest, OnlyTheFixedNodesFindNothing)
{
    view = std::make_unique<ModelLayoutView>();
    for (const char* name : { "CloudBasket", "Clipboard", "Survey", "" }) {
        Vector3d position;
        EXPECT_EQ(nullptr, view->findScannerScanByName(name)) << name;
        EXPECT_EQ(nullptr, view->findScanWindow(name)) << name;
        EXPECT_FALSE(view->getScanPosition(name, position)) << name;
        EXPECT_EQ(nullptr, view->findScanBubbleWindows(name).first) << name;
    }
    std::vector<Vector3d> points;
    // The node is passed in as the root and must come back null when no active cloud is found, so
    // the argument is also a result.
    RotVkNode* node = view->getBaseNode();
    EXPECT_EQ(0, view->collectActiveCloudPoints(points, node));
    EXPECT_EQ(nullptr, node);
}

TEST_F(ThreeDrawClassTest, PositionsAsText)
{
    view = std::make_unique<ModelLayoutView>();
    // Expected texts use the same length formatter as the view, so they do not depend on the unit
    // set in the options.
    const auto f = [](double v) { return formatLengthString(v, false); };
    struct Case {
        int system;
        Vector3d p;
        int flags;
        std::string expected;
    };
    // In system 0 a minus sign goes in front of the formatted length, and flags 4 and 2 change the
    // separators. In system 1 the sign becomes a letter and y comes before x: (1, -2, 3) reads 2
    // S, 1 E, 3 El.
    const Case cases[] = {
        { 0, Vector3d(-1, 2, -3), 0, "-" + f(1) + "," + f(2) + ",-" + f(3) },
        { 0, Vector3d(-1, 2, -3), 4, "-" + f(1) + ", \n" + f(2) + ", \n-" + f(3) + "\n" },
        { 0, Vector3d(1, -2, 3), 2, ",P X,132," + f(1) + ",  Y,133,-" + f(2) + ",  Z,134," + f(3) },
        { 1, Vector3d(1, -2, 3), 8,
            "<tab><font color =\"darkgreen\">" + f(2) + " S, </font>" + "<tab><font color =\"red\">" + f(1)
                + " E, </font>" + "<tab><font color =\"blue\">" + f(3) + " El </font>" },
    };
    for (const Case& c : cases) {
        gv->coordinateSystem = c.system;
        EXPECT_EQ(c.expected, view->formatPosition(c.p, "P", c.flags)) << "flags " << c.flags;
    }
    // Bit 0 adds the origin offset while positions are shown in world
    // coordinates.
    gv->coordinateSystem = 0;
    gv->objectInfoInWorldCoords = 1;
    view->setOriginOffset(Vector3d(100, 0, 0));
    // 1 along x plus the origin offset of 100 gives 101. With the option off, the same call with
    // the same flag gives 1 again.
    EXPECT_EQ(f(101) + "," + f(2) + "," + f(3), view->formatPosition(Vector3d(1, 2, 3), "", 1));
    gv->objectInfoInWorldCoords = 0;
    EXPECT_EQ(f(1) + "," + f(2) + "," + f(3), view->formatPosition(Vector3d(1, 2, 3), "", 1));
}

TEST_F(ThreeDrawClassTest, ModelIdentityStringsAndStandards)
{
    view = std::make_unique<ModelLayoutView>();
    // getCurrentModelFileName answers for the current view, so this view has to be made current
    // first.
    view->activateThreeDrawClass();
    ASSERT_EQ(view.get(), currentThreeDraw);
    const std::pair<const char*, const char*> paths[] = {
        { "C:\\plant\\Scan7.QJC", "C:\\plant\\Scan7.sat" },
        { "/plant/area.xyzim", "/plant/area.sat" },
        { "/plant/model.sat", "/plant/model.sat" },
        { "/plant/scan.qjs", "/plant/scan.qjs" },
    };
    // The two scan extensions become .sat, also when written in capitals. A .sat path and an
    // extension such as .qjs come back unchanged.
    for (const auto& [path, expected] : paths) {
        view->setModelFileName(path);
        EXPECT_EQ(expected, getCurrentModelFileName()) << path;
    }
    view->setModelFileName("/plant/sub/model.sat");
    EXPECT_EQ("model.sat", view->getModelName());

    std::string text;
    view->setModelString(4, "");
    // An empty string counts as no string: the answer is -1 both here and after "pipe" has been
    // replaced by "".
    EXPECT_EQ(-1, view->getModelString(4, text));
    view->setModelString(4, "pipe");
    ASSERT_EQ(1, view->getModelString(4, text));
    EXPECT_EQ("pipe", text);
    view->setModelString(4, "");
    EXPECT_EQ(-1, view->getModelString(4, text));

    // Just a distinct non-null address to compare; there is no entity behind it, so it must not be
    // used as one.
    auto* table = reinterpret_cast<ThreeDEntity*>(&text);
    view->setStandard(7, table);
    // Index 7 is not accepted and leaves the standards empty, while index 3 below is stored and
    // found again.
    EXPECT_EQ(nullptr, view->getFirstStandard());
    view->setStandard(3, table);
    EXPECT_EQ(table, view->getStandard(3));
    EXPECT_EQ(table, view->getFirstStandard());
    EXPECT_TRUE(view->isCurrentStandard(table));
    view->forgetStandard(table);
    EXPECT_FALSE(view->isCurrentStandard(table));

    view->activateThreeDrawClass();
    view.reset();
    // The view was the current one when it was destroyed, so there must be no current model left
    // to name.
    EXPECT_EQ(std::string(), getCurrentModelFileName());
}

TEST_F(ThreeDrawClassTest, SubsamplingAndDisplayToggles)
{
    view = std::make_unique<ModelLayoutView>();
    view->toggleSubsampling(); // on by default: now off
    ASSERT_EQ(0, view->isSubsampleEnabled());
    // Choosing the variant while subsampling is off also switches subsampling on. Switching it off
    // again below sets the variant back to 0.
    EXPECT_EQ(1, view->toggleSubsampleVariant());
    EXPECT_EQ(1, view->isSubsampleEnabled());
    view->toggleSubsampling();
    EXPECT_EQ(0, view->isSubsampleEnabled());
    EXPECT_EQ(0, view->getSubsampleVariant());

    view->setSubsampleFromText("8");
    EXPECT_EQ(8, view->getSubsampleFactor());
    view->setSubsampleFromText("x");
    // Text that is not a number leaves the last factor in place.
    EXPECT_EQ(8, view->getSubsampleFactor());

    view->toggleDisplay1();
    view->toggleDisplay2();
    EXPECT_EQ(0, view->getDisplayToggle1());
    EXPECT_EQ(0, view->getDisplayToggle2());
    view->setDisplayToggle1(1);
    EXPECT_EQ(1, view->getDisplayToggle1());
}

TEST_F(ThreeDrawClassTest, ZoomPutsTheEyeFourInFrontOfThePoint)
{
    view = std::make_unique<ModelLayoutView>();
    ASSERT_TRUE(waitForGl(*view));
    // The starting eye sets the direction of approach. From the origin towards (10, 0, 0) the eye
    // stops 4 short, at x = 10 - 4 = 6.
    view->setGlobalEyePosn(0, 0, 0);
    EXPECT_EQ(1, view->zoomToPoint(Vector3d(10, 0, 0)));
    EXPECT_NEAR(0.0, length(view->getGlobalEyePosn() - Vector3d(6, 0, 0)), 1e-9);
    const Vector3d window = view->worldToWindow(Vector3d(10, 0, 0));
    const int* port = view->getViewport();
    // Entries 2 and 3 are the viewport's width and height, so the point should appear in the
    // middle, to within a pixel: at 400 in a view 800 wide.
    EXPECT_NEAR(port[2] / 2.0, window.x, 1.0);
    EXPECT_NEAR(port[3] / 2.0, window.y, 1.0);
}

TEST(DrawingAids, ArcSegmentsAndDisplayLists)
{
    const double degree = std::acos(-1.0) / 180.0;
    // One segment for each 10 degrees begun: 5 and 10 degrees give 1, 11 gives 2. Exact multiples
    // such as 90 and 360 must not gain a segment through rounding.
    const std::pair<double, int> arcs[] = { { 90 * degree, 9 }, { 5 * degree, 1 }, { 10 * degree, 1 },
        { 11 * degree, 2 }, { 360 * degree, 36 } };
    for (const auto& [angle, segments] : arcs)
        EXPECT_EQ(segments, arcSegments(angle)) << angle / degree;
}

TEST_F(ThreeDrawClassTest, DisplayListsAreMadeOnce)
{
    view = std::make_unique<ModelLayoutView>();
    ASSERT_TRUE(waitForGl(*view));
    view->makeCurrent();
    int first = 0;
    int second = 0;
    // True says that the two lists were newly made. The second call returns false with the same
    // numbers, so a caller can tell whether the lists still need filling.
    EXPECT_TRUE(view->acquireLists(first, second));
    EXPECT_NE(0, first);
    EXPECT_NE(0, second);
    EXPECT_NE(first, second);
    int again1 = 0;
    int again2 = 0;
    EXPECT_FALSE(view->acquireLists(again1, again2));
    EXPECT_EQ(first, again1);
    EXPECT_EQ(second, again2);
}

TEST_F(ThreeDrawClassTest, DisplayListsGoWithTheObjectsAndTheViewThatMadeThem)
{
    view = std::make_unique<ModelLayoutView>();
    ASSERT_TRUE(waitForGl(*view));
    QOpenGLContext* viewContext = view->getWidget()->context();
    ASSERT_NE(viewContext, nullptr);
    view->makeCurrent();
    int first = 0;
    int second = 0;
    ASSERT_TRUE(view->acquireLists(first, second));
    // A pipe of the view's model compiles its own list.
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1);
    view->getBaseNode()->addObject(pipe);
    ASSERT_TRUE(pipe->compileDisplayList(12));
    const int pipeList = pipe->getDisplayList();
    ASSERT_GT(pipeList, 0);

    // A context of the view's share group outlives the view and tells which
    // lists are still there.
    QOffscreenSurface surface;
    surface.setFormat(viewContext->format());
    surface.create();
    // Display lists are shared within a group and last as long as a context of it does. Without
    // this second context the group would end with the view and its lists could not be asked for.
    QOpenGLContext witness;
    witness.setFormat(viewContext->format());
    // The share context has to be set before create, and the group check below confirms that
    // sharing took effect.
    witness.setShareContext(viewContext);
    ASSERT_TRUE(witness.create());
    ASSERT_TRUE(witness.shareGroup() == viewContext->shareGroup());
    const auto exists = [&](int list) {
        witness.makeCurrent(&surface);
        const bool found = glIsList(GLuint(list)) == GL_TRUE;
        // Leaves no context current, so the pipe's deletion below has to find the view's context
        // by itself.
        witness.doneCurrent();
        return found;
    };
    // Shows that the second context sees the lists while they exist; otherwise their absence later
    // would prove nothing.
    for (int list : { first, second, pipeList })
        ASSERT_TRUE(exists(list)) << list;

    // Deleted as a menu command deletes it, with no context current.
    delete pipe;
    EXPECT_FALSE(exists(pipeList));
    EXPECT_TRUE(exists(first));

    view.reset();
    // The frame is deleted through the event loop, so the check waits until that deletion has run.
    flushDeferredDeletes();
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
}

TEST_F(ThreeDrawClassTest, SlotsNumberViewpointsAndScanNodesWithTheirModelviews)
{
    view = std::make_unique<ModelLayoutView>(
        std::vector<std::pair<std::string, ScanObject*>> {
            { "a.qjc", scan(0) }, { "b.qjc", scan(1) }, { "c.qjc", nullptr } },
        std::vector<std::pair<std::string, ScanObject*>> { { "d.qjc", scan(2) } });
    // Root, the Survey viewpoint, the two viewpoints and their four scan
    // nodes.
    EXPECT_EQ(8, countNodeSlots(view->getBaseNode()));
    // Slots run depth first: 0 root, 1 Survey, 2 first viewpoint, 3 to 5 its scan nodes, 6 second
    // viewpoint, 7 its scan node. The node with a null scan still takes slot 5.
    EXPECT_EQ(8, view->collectVisibleScans().count());
    EXPECT_EQ(1, countNodeSlots(nullptr));

    // Viewpoint 0 is Survey, so index 1 is the first scan viewpoint. Its child 1 is "b.qjc", which
    // has slot 4.
    RotVkNode* second = view->getBaseNode()->getViewpoints()[1]->getChildNode(1);
    second->setVisibility(false);
    const std::vector<std::array<double, 16>> modelviews = view->computeSlotModelviews();
    // Hiding a node does not renumber the others: there are still 8 entries, and slot 4 stays all
    // zeros.
    ASSERT_EQ(8u, modelviews.size());
    // Hidden scan node: left unset.
    EXPECT_EQ((std::array<double, 16> {}), modelviews[4]);
    // The last scan node (under the viewpoint 10 along x, itself at
    // (1, 2, 3)): its slot's model-view takes its points where the camera
    // takes their model positions.
    RotVkNode* last = view->getBaseNode()->getViewpoints()[2]->getChildNode(0);
    const Vector3d p(0.5, -0.25, 0.75);
    const Vector3d model = view->nodePointToModel(p, last);
    // Offsets add up: 0.5 + 10 + 1 = 11.5, -0.25 + 2 = 1.75 and 0.75 + 3 = 3.75.
    EXPECT_LT(length(model - Vector3d(11.5, 1.75, 3.75)), 1e-9);
    const std::array<double, 16> camera = view->getSlotModelview(0);
    const std::array<double, 16> atNode = view->getSlotModelview(7);
    // The matrices are in OpenGL's column order, with the translation in elements 12 to 14.
    auto apply = [](const std::array<double, 16>& m, const Vector3d& q) {
        return Vector3d(m[0] * q.x + m[4] * q.y + m[8] * q.z + m[12], m[1] * q.x + m[5] * q.y + m[9] * q.z + m[13],
            m[2] * q.x + m[6] * q.y + m[10] * q.z + m[14]);
    };
    EXPECT_LT(length(apply(atNode, p) - apply(camera, model)), 1e-9);
    // A slot number past the end gives a zero matrix.
    EXPECT_EQ((std::array<double, 16> {}), view->getSlotModelview(99));

    // The eye in a node's frame is the model eye less the node's offset.
    const Vector3d eye = view->getEyePosition(nullptr);
    // Subtracting (11, 2, 3) is enough because neither the viewpoint nor the scan node is rotated.
    EXPECT_LT(length(view->getEyePosition(last) - (eye - Vector3d(11, 2, 3))), 1e-9);
}
