// "Add" of the Viewpoint Registration dialog: pairs picked in the 3D view,
// the first in the viewpoint being registered, the second elsewhere; Esc
// ends the command at either pick.

#include "view3d/ClickScript.h"
#include "view3d/SingleViewFixture.h"

#include "model/entities/PipeObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "registration/RegistrationTable.h"
#include "scanfiles/ScannerScan.h"

#include <gtest/gtest.h>

namespace {

// A pipe whose highlight the test can see.
class RegistrationPickPipe : public PipeObject {
public:
    using PipeObject::PipeObject;
    bool lit() const { return hiLiteFlag != 0; }
};

class RegistrationPicksGlTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        // A failed ASSERT in the base SetUp merely returns from that function. Without this check
        // the code below would go on with a view that may not be set up.
        if (HasFatalFailure())
            return;
        viewpoint = view->getOwnScanNode()->getParentNode();
        reference = new RotVkNode(view, view->getBaseNode(), "ViewNode");
        reference->setName("reference");
        // The pipes lie along x, side by side and at different heights, so a click on the middle
        // of one cannot land on the other.
        moving = put(viewpoint, new RegistrationPickPipe(Vector3d(-1.0, 0, 1.3), Vector3d(-0.2, 0, 1.3), 0.1));
        fixed = put(reference, new RegistrationPickPipe(Vector3d(0.2, 0, 1.7), Vector3d(1.0, 0, 1.7), 0.1));
        lookAtScan();
        // The lists are made directly, without the dialog that openFor would bring up.
        table.createLists();
        table.setNode(viewpoint);
    }
    RegistrationPickPipe* put(RotVkNode* node, RegistrationPickPipe* pipe)
    {
        node->addObject(pipe);
        node->getObjectList().addTail(pipe);
        return pipe;
    }
    // Turns a 3D position into a click at its pixel in the current view. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    Step clickOn(const Vector3d& p)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(projectScanNodePoint(*view, p, x, y));
        return leftAt(x, y);
    }

    RotVkNode* viewpoint = nullptr;
    RotVkNode* reference = nullptr;
    RegistrationPickPipe* moving = nullptr;
    RegistrationPickPipe* fixed = nullptr;
    RegistrationTable table;
};

} // namespace

TEST_F(RegistrationPicksGlTest, APickedPairJoinsBothLists)
{
    // The clicks aim at the middle of each pipe, 0.1 off its axis and so on its side. One complete
    // pair does not end the command, hence the Esc at the end.
    Script script(view, { clickOn({ -0.6, -0.1, 1.3 }), clickOn({ 0.6, -0.1, 1.7 }), escape() });
    EXPECT_TRUE(table.addMatchings());
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(table.getUnregisteredList()->getEntries().count, 1);
    ASSERT_EQ(table.getReferenceList()->getEntries().count, 1);
    EXPECT_EQ(table.getUnregisteredList()->getEntries().head->item->getEntity(), moving);
    EXPECT_EQ(table.getReferenceList()->getEntries().head->item->getEntity(), fixed);
    EXPECT_TRUE(moving->lit());
    EXPECT_TRUE(fixed->lit());
}

TEST_F(RegistrationPicksGlTest, EscapeAtEitherPickEndsTheCommand)
{
    {
        Script script(view, { escape() });
        EXPECT_TRUE(table.addMatchings());
        EXPECT_TRUE(script.finished());
    }
    EXPECT_TRUE(table.getUnregisteredList()->getEntries().isEmpty());
    {
        Script script(view, { clickOn({ -0.6, -0.1, 1.3 }), escape() });
        EXPECT_TRUE(table.addMatchings());
        EXPECT_TRUE(script.finished());
    }
    // The first pick alone must leave nothing behind: no entry without a partner, and no highlight
    // on the pipe.
    EXPECT_TRUE(table.getUnregisteredList()->getEntries().isEmpty());
    EXPECT_FALSE(moving->lit());
}
