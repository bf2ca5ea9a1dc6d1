// The model's placement commands reach the run's two placement windows
// through the window hooks: opening on an object or a viewpoint, the
// refills of the scene tree, and a target that is destroyed.
#include "dialogs/PlacementFixture.h"

#include "dialogs/ModelDialogHooks.h"

#include "model/entities/PointObject.h"
#include "services/ActiveDiscipline.h"
#include "services/BackingFrame.h"
#include "services/BoxAnswerer.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString nameShown(PlacementPopUp* window)
{
    return window->findChild<QLineEdit*>(QStringLiteral("nameTextBox"))->text();
}

} // namespace

TEST_F(PlacementTest, AnObjectsPlacementCommandOpensTheObjectWindowOnIt)
{
    EXPECT_EQ(objectPlacementWindow(false), nullptr);
    object->changeTransformCallback();
    PlacementPopUp* window = objectPlacementWindow(false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isObjectPlacement());
    EXPECT_EQ(window->getTarget(), object);
    EXPECT_EQ(nameShown(window), QStringLiteral("flange 12"));
    EXPECT_EQ(window->getFrame()->getBorderColour(), 7);
    EXPECT_TRUE(window->getFrame()->isVisible());
    EXPECT_TRUE(windowHooks.objectPlacementShows(object));

    // The same window serves the next object.
    auto* other = new PointObject(Vector3d(1, 1, 1));
    other->setName("valve 3");
    site->addObject(other);
    site->getObjectList().addTail(other);
    other->changeTransformCallback();
    EXPECT_EQ(objectPlacementWindow(false), window);
    EXPECT_EQ(window->getTarget(), other);

    // An object that goes clears the window and hides it.
    click(window, "xTransSpinBoxUpArrow");
    answerNextBox(clickStandard(QMessageBox::Yes));
    delete other;
    EXPECT_EQ(window->getTarget(), nullptr);
    EXPECT_EQ(nameShown(window), QStringLiteral("[nothing selected]"));
    EXPECT_FALSE(window->getFrame()->isVisible());
    EXPECT_FALSE(windowHooks.objectPlacementShows(object));
}

TEST_F(PlacementTest, AViewpointsPlacementCommandOpensTheViewpointWindowOnIt)
{
    setActiveDisciplineSource([] { return std::string("Registration"); });
    site->placement();
    setActiveDisciplineSource(nullptr);
    PlacementPopUp* window = viewpointPlacementWindow(false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isViewpointPlacement());
    EXPECT_EQ(window->getTarget(), site);
    EXPECT_EQ(scene->view.activeNode, site);
    EXPECT_TRUE(window->getFrame()->isVisible());

    // A rename fills the window again; the way back stays where it was.
    click(window, "xTransSpinBoxUpArrow");
    EXPECT_TRUE(site->renameNode("site9"));
    EXPECT_EQ(nameShown(window), QStringLiteral("site9"));
    click(window, "buttonReset");
    EXPECT_EQ(site->getTranslation().x, siteTranslation.x);

    // The node moved in its view: the window shows it and counts a change.
    site->setRT(siteRotation.x, siteRotation.y, siteRotation.z, 7.0, 8.0, 9.0);
    ASSERT_TRUE(windowHooks.viewpointPlacementShows(site));
    windowHooks.refreshViewpointPlacement();
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("yTransInput"))->text(), QStringLiteral("8.0000"));
    EXPECT_TRUE(window->hasChanged());

    // A node that goes clears the window; the question about the change is
    // still asked, and answered, before it hides.
    SeenBox seen;
    answerNextBox(clickStandard(QMessageBox::No), &seen);
    delete site;
    site = nullptr;
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(window->getTarget(), nullptr);
    EXPECT_FALSE(window->getFrame()->isVisible());
}

TEST_F(PlacementTest, WithoutAWindowTheSceneTreeRefillsNothing)
{
    EXPECT_EQ(windowHooks.updateViewpointPlacement(*site), 0);
    EXPECT_EQ(viewpointPlacementWindow(false), nullptr);
    EXPECT_EQ(windowHooks.showObjectPlacement(), -2);
    EXPECT_FALSE(windowHooks.viewpointPlacementShows(site));
}

TEST_F(PlacementTest, TheProgramsModelHooksOpenThePlacementWindowsToo)
{
    ModelDialogHooks& hooks = installModelDialogHooks();
    EXPECT_EQ(modelWindowHooks(), &hooks);
    site->placement();
    PlacementPopUp* window = viewpointPlacementWindow(false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTarget(), site);
    EXPECT_TRUE(hooks.viewpointPlacementShows(site));
    EXPECT_TRUE(site->renameNode("site9"));
    EXPECT_EQ(nameShown(window), QStringLiteral("site9"));
    setRenamePromptFunction(nullptr);
}
