// An item that cannot be made is reported as the program's out-of-memory
// message, and the entity stays without one.
#include "model/SceneFixture.h"
#include "services/BoxAnswerer.h"

using ThreeDEntityGuiTest = ModelTest;

TEST_F(ThreeDEntityGuiTest, ItemThatCannotBeMadeIsReported)
{
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    windowHooks.failItems = true;
    TestEntity entity(ArPIPE, "p");
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    EXPECT_EQ(entity.idItemCommon(site), 0);
    EXPECT_TRUE(seen.seen);
    EXPECT_NE(seen.text.toStdString().find("needs more memory!"), std::string::npos);
    EXPECT_EQ(entity.getListItem(), nullptr);
    EXPECT_EQ(entity.getHostNode(), site);
}
