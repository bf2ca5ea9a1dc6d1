// Refaceting a model's meshes and choosing a standard element in a 3D view.
#include "tests/view3d/SingleViewFixture.h"

#include "math/Trace.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"

#include <sstream>
#include <string>

namespace {

// Keeps the arguments of the latest chooser call, so a test can check they arrive unchanged.
struct ChooserCall {
    int table = 0;
    double a = 0;
    double b = 0;
};
ChooserCall lastCall;
// 0 means an element was picked and the name is filled in; any other value leaves the name alone,
// which the view reports as a cancelled fitting.
int chooserResult = 0;

int fakeChooser(int table, double a, double b, std::string& name)
{
    lastCall = { table, a, b };
    if (chooserResult == 0)
        name = "DN100";
    return chooserResult;
}

class ModelRefacet : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        setLogStream(&log);
    }
    // The chooser is static and the log stream is a member of this fixture, so both are unhooked
    // here, before the stream dies and the next test starts.
    void TearDown() override
    {
        threeDrawClass_c::setStandardsTablesChooser(nullptr);
        setLogStream(nullptr);
        SingleScanViewTest::TearDown();
    }
    std::ostringstream log;
};

} // namespace

TEST_F(ModelRefacet, SettingTwoMarksEveryMeshOfTheTreeAndNothingElse)
{
    RotVkNode* root = view->getBaseNode();
    RotVkNode* viewpoint = view->getOwnScanNode()->getParentNode();
    ASSERT_NE(nullptr, viewpoint);
    // The three entities sit at different depths: the pipe under the root, one mesh under the
    // viewpoint and one as a child of the pipe. They live on the stack while the lists point at
    // them.
    PipeObject pipeObject(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1, root);
    PipeObject* pipe = &pipeObject;
    root->getObjectList().addTail(pipe);
    MeshObject mesh;
    viewpoint->getObjectList().addTail(&mesh);
    MeshObject subMesh;
    pipe->getChildList().addTail(&subMesh);
    for (ThreeDEntity* object : { static_cast<ThreeDEntity*>(pipe), static_cast<ThreeDEntity*>(&mesh),
             static_cast<ThreeDEntity*>(&subMesh) })
        object->setDisplayListDirty(0);

    // The result counts the two meshes; the pipe is walked through for its child but stays
    // unmarked.
    EXPECT_EQ(2, root->refacetTree());
    EXPECT_EQ(1, mesh.isDisplayListDirty());
    EXPECT_EQ(1, subMesh.isDisplayListDirty());
    EXPECT_EQ(0, pipe->isDisplayListDirty());

    // Only this mesh is reset, so the mark seen below must come from controlContentsChanged.
    mesh.setDisplayListDirty(0);
    log.str("");
    view->controlContentsChanged(2);
    EXPECT_EQ(1, mesh.isDisplayListDirty());
    EXPECT_NE(std::string::npos, log.str().find("Refaceting model: please wait ...\n"));
    EXPECT_NE(std::string::npos, log.str().find("Refaceting model: done.\n"));

    // The entities must leave the lists before they go out of scope, or the tree would keep
    // dangling pointers.
    viewpoint->getObjectList().removeItem(&mesh);
    pipe->getChildList().removeItem(&subMesh);
    root->getObjectList().removeItem(pipe);
}

TEST_F(ModelRefacet, ChoosingAStandardElementGoesThroughTheInstalledDialog)
{
    log.str("");
    EXPECT_EQ("", view->chooseStandardElement(7, 0.1, 0.2)) << "no dialog installed";
    EXPECT_EQ("threeDrawClass_c::setStandardsTablesChooser ==> not available\n"
              "showStatusMessage ==> This command is not available in this version.\n"
              "showStatusMessage ==> Fitting cancelled.\n",
        log.str());

    threeDrawClass_c::setStandardsTablesChooser(fakeChooser);
    chooserResult = 0;
    EXPECT_EQ("DN100", view->chooseStandardElement(7, 0.1, 0.2));
    EXPECT_EQ(7, lastCall.table);
    EXPECT_EQ(0.1, lastCall.a);
    EXPECT_EQ(0.2, lastCall.b);

    // With a non-zero result the fake leaves the name unset, so the view must return an empty
    // string.
    chooserResult = 1;
    log.str("");
    EXPECT_EQ("", view->chooseStandardElement(7, 0.1, 0.2));
    EXPECT_NE(std::string::npos, log.str().find("Fitting cancelled."));
}
