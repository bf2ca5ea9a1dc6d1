// The list views: one selection shared by all lists and kept in step with the
// Modelling Control and the 3D view, right-click menus that run their
// entries, drags between lists under the drop rules, tool tips, and lists and
// items that go without leaving pointers behind.
#include "model/SceneFixture.h"
#include "model/entities/EntityBeingDragged.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/GenericListView.h"
#include "model/entities/GenericPopupMenu.h"
#include "model/entities/ListViewHooks.h"
#include "services/Messages.h"
#include "services/PopFunction.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string nameOf(const ThreeDEntity* e)
{
    const char* name = e ? e->getName() : nullptr;
    return name ? name : "-";
}

// The windows as the Modelling Control runs them: each node's objects are
// items of the node's list, the current object's item is the list's current
// item, and drops are decided here (an object named "fixed" is refused).
class ListWindowHooks : public FakeWindowHooks {
public:
    EntityListViewItem* createTopItem(ThreeDEntity& entity, RotVkNode& node) override
    {
        const auto layer = layers.find(&node);
        if (layer == layers.end())
            return nullptr;
        return new EntityListViewItem(ItemObject(&entity), layer->second, true, nameOf(&entity),
            entity.getObjectType(), entity.getEntityKind(), true, true, true, false, false, 0);
    }
    EntityListViewItem* createChildItem(
        ThreeDEntity& entity, EntityListViewItem* parentItem, EntityListViewItem* after) override
    {
        if (after)
            return new EntityListViewItem(ItemObject(&entity), after, parentItem, true, nameOf(&entity),
                entity.getObjectType(), entity.getEntityKind(), true, true, true, false, true, false, 0);
        return new EntityListViewItem(ItemObject(&entity), parentItem, true, nameOf(&entity), entity.getObjectType(),
            entity.getEntityKind(), true, true, true, false, true, false, 0);
    }
    void destroyRow(EntityListViewItem* row) override { delete row; }
    void setCurrentEntity(threeDrawClass_c*, ThreeDEntity* entity) override
    {
        if (current && current != entity && current->getListItem())
            current->getListItem()->listView()->clearCurrentItem();
        current = entity;
        if (entity && entity->getListItem())
            entity->getListItem()->listView()->showCurrentItem(entity->getListItem());
    }
    bool copyEntityToModCntrl(RotVkNode* sourceNode, RotVkNode* targetNode, ThreeDEntity* entity,
        ThreeDEntity* target, int move, int kind) override
    {
        drops.push_back(nodeName(sourceNode) + ">" + nodeName(targetNode) + ":" + nameOf(entity) + "@"
            + nameOf(target) + (move ? " move" : " copy") + " kind " + std::to_string(kind));
        return nameOf(entity) != "fixed";
    }

    static std::string nodeName(const RotVkNode* node) { return node ? node->getNameString() : "-"; }

    std::map<RotVkNode*, GenericListView*> layers;
    std::vector<std::string> drops;
};

// A registration list's owner that records what it is asked.
class FakeRegistrationTable : public RegistrationListOwner {
public:
    FakeRegistrationTable()
    {
        for (const char* label : { "Register", "Clear" })
            listMenu.emplace_back(label, nullptr, nullptr);
        for (const char* label : { "Remove", "Use" })
            entryMenu.emplace_back(label, nullptr, nullptr);
    }
    const std::list<PopFunction>* registrationMenuTable(int table) override
    {
        return table == 0 ? &listMenu : &entryMenu;
    }
    int linkCallRegTable(RegistrationEntity*, int table, int item) override
    {
        calls.push_back("menu " + std::to_string(table) + "," + std::to_string(item));
        return 1;
    }
    bool moveEntityWithinRegTable(RegistrationEntity*, RegistrationEntity*) override
    {
        calls.push_back("move within");
        return true;
    }
    bool copyEntityToRegTable(RotVkNode* sourceNode, ThreeDEntity* entity) override
    {
        calls.push_back("copy " + ListWindowHooks::nodeName(sourceNode) + ":" + nameOf(entity));
        return true;
    }
    std::list<PopFunction> listMenu;
    std::list<PopFunction> entryMenu;
    std::vector<std::string> calls;
};

// Where the test's drag runner drops: the list and the point in its
// viewport (an item's centre, or empty space).
GenericListView* dropList = nullptr;
QPoint dropPoint;
QString draggedText;
int dragsRun = 0;

Qt::DropAction dropOnList(QDrag* drag, Qt::DropAction action)
{
    ++dragsRun;
    draggedText = drag->mimeData() ? drag->mimeData()->text() : QString();
    if (!dropList)
        return Qt::IgnoreAction;
    QDragEnterEvent enter(dropPoint, action, drag->mimeData(), Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dropList->viewport(), &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(QPointF(dropPoint), action, drag->mimeData(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dropList->viewport(), &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

std::vector<std::string> commandCalls;
int recordDelete(ThreeDEntity& entity, int)
{
    commandCalls.push_back("delete " + nameOf(&entity));
    return 1;
}
int recordRename(ThreeDEntity& entity, int)
{
    commandCalls.push_back("rename " + nameOf(&entity));
    return 1;
}
int recordNodeEntry(RotVkNode& node, int entry, int*, int submenuIndex)
{
    commandCalls.push_back("node " + node.getNameString() + " " + std::to_string(entry) + "/"
        + std::to_string(submenuIndex));
    return 1;
}

// A pipe as the menus see it: table 2, "&Clone plane ..." hidden.
class PipeEntity : public TestEntity {
public:
    explicit PipeEntity(const char* name)
        : TestEntity(ArPIPE, name, EntityKindGeometric)
    {
    }
    int getPopUpMenuCode() override { return 2; }
    void setPopUpMenuFlags(MenuState& state) override { state[MenuClonePlane] = 1; }
};

class ListViewTest : public SiteModelTest {
protected:
    void SetUp() override
    {
        SiteModelTest::SetUp();
        setModelWindowHooks(&hooks);
        setBrowserEntryHooks(&hooks);
        setStatusTextField(&status);
        setEntityCommand(EntityCommand::Delete, &recordDelete);
        setEntityCommand(EntityCommand::Rename, &recordRename);
        setNodeListMenuHandler(&recordNodeEntry);
        EntityBeingDragged::setDragRunner(&dropOnList);
        commandCalls.clear();
        dropList = nullptr;
        dragsRun = 0;
        draggedText.clear();

        site2 = scene->addViewpoint("site2");
        world = makeList(ListOwner(site), ModellingWorldList);
        viewpointList = makeList(ListOwner(site2), ModellingViewpointList, world);
        hooks.layers[site] = world;
        hooks.layers[site2] = viewpointList;
    }
    void TearDown() override
    {
        // The lists go first; the objects then find no items to delete.
        lists.clear();
        EntityBeingDragged::setDragRunner(nullptr);
        setEntityCommand(EntityCommand::Delete, nullptr);
        setEntityCommand(EntityCommand::Rename, nullptr);
        setNodeListMenuHandler(nullptr);
        setStatusTextField(nullptr);
        ListViewSharedState& shared = listViewShared();
        shared.pendingDrags.clear();
        shared.dragArmed = false;
        shared.mouseDown = false;
        shared.dragMoves = true;
        SiteModelTest::TearDown();
    }

    GenericListView* makeList(ListOwner owner, int kind, GenericListView* worldList = nullptr)
    {
        lists.push_back(std::make_unique<GenericListView>(owner, nullptr, kind, worldList));
        GenericListView* list = lists.back().get();
        list->resize(300, 400);
        list->show();
        return list;
    }
    TestEntity* topIn(RotVkNode* node, const char* name)
    {
        auto* e = new PipeEntity(name);
        node->addObject(e);
        node->getObjectList().addTail(e);
        return e;
    }
    TestEntity* childOf(RotVkNode* node, ThreeDEntity* parent, const char* name)
    {
        auto* e = new TestEntity(ArPIPE, name);
        e->setParent(parent);
        parent->getChildList().addTail(e);
        node->addObject(e);
        return e;
    }

    static QPoint centreOf(GenericListView* list, QTreeWidgetItem* item)
    {
        return item ? list->visualItemRect(item).center() : QPoint(150, 380);
    }
    static void mouse(GenericListView* list, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
        Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), button, buttons,
            Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
    }
    static void click(GenericListView* list, QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = centreOf(list, item);
        mouse(list, QEvent::MouseButtonPress, at, button, button);
        mouse(list, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // A middle press on the item and a move: the drag runs (and drops
    // through the runner) before this returns.
    static void middleDrag(GenericListView* list, QTreeWidgetItem* item)
    {
        const QPoint at = centreOf(list, item);
        mouse(list, QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
        mouse(list, QEvent::MouseMove, at + QPoint(0, 2), Qt::NoButton, Qt::MiddleButton);
        mouse(list, QEvent::MouseButtonRelease, at, Qt::MiddleButton, Qt::NoButton);
    }
    static void key(GenericListView* list, QEvent::Type type)
    {
        QKeyEvent event(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(list, &event);
    }
    std::string lastStatus() const
    {
        const QStringList lines = status.toPlainText().split(QLatin1Char('\n'));
        return lines.isEmpty() ? std::string() : lines.back().toStdString();
    }
    static std::vector<EntityListViewItem*> selection() { return listViewShared().sharedSelection; }

    ListWindowHooks hooks;
    QTextEdit status;
    RotVkNode* site2 = nullptr;
    std::vector<std::unique_ptr<GenericListView>> lists;
    GenericListView* world = nullptr;
    GenericListView* viewpointList = nullptr;
};

} // namespace

TEST_F(ListViewTest, SelectionIsSharedAndKeptInStepWithTheView)
{
    TestEntity* a1 = topIn(site, "a1");
    TestEntity* a2 = topIn(site, "a2");
    TestEntity* b1 = topIn(site2, "b1");
    ASSERT_NE(a1->getListItem(), nullptr);
    ASSERT_EQ(a1->getListItem()->listView(), world);
    ASSERT_EQ(b1->getListItem()->listView(), viewpointList);

    // A click makes the object current in the Modelling Control, which shows
    // its item, and highlights it in 3D.
    click(world, a1->getListItem());
    EXPECT_EQ(hooks.current, a1);
    EXPECT_EQ(world->getCurrentItem(), a1->getListItem());
    EXPECT_EQ(a1->hiLite(), 1);
    EXPECT_EQ(selection(), (std::vector<EntityListViewItem*> { a1->getListItem() }));
    EXPECT_EQ(lastStatus(), "Selected 1 node");

    // A click in the other list takes the selection over.
    click(viewpointList, b1->getListItem());
    EXPECT_EQ(hooks.current, b1);
    EXPECT_FALSE(a1->getListItem()->isSelected());
    EXPECT_EQ(world->getCurrentItem(), nullptr);
    EXPECT_TRUE(b1->getListItem()->isSelected());
    EXPECT_EQ(selection(), (std::vector<EntityListViewItem*> { b1->getListItem() }));
    EXPECT_EQ(listViewShared().selectionListView, viewpointList);
    EXPECT_EQ(lastStatus(), "Selected 1 node");

    // A pick in 3D selects the object's item.
    GenericListView::setCurrentListViewItem(world, a2->getListItem());
    GenericListView::setCurrentListViewItem(nullptr, a2->getListItem());
    EXPECT_EQ(hooks.current, a2);
    EXPECT_EQ(world->getCurrentItem(), a2->getListItem());
    EXPECT_FALSE(b1->getListItem()->isSelected());
    EXPECT_EQ(selection(), (std::vector<EntityListViewItem*> { a2->getListItem() }));

    // A second click on the current item releases it.
    click(world, a2->getListItem());
    EXPECT_EQ(hooks.current, nullptr);
    EXPECT_EQ(world->getCurrentItem(), nullptr);
    EXPECT_EQ(a2->hiLite(), 0);

    // Two siblings selected by the program; a third of another parent is
    // refused by the gate.
    TestEntity* c = childOf(site, a1, "c");
    a1->getListItem()->setSelected(true);
    a2->getListItem()->setSelected(true);
    EXPECT_EQ(lastStatus(), "Selected 2 nodes");
    c->getListItem()->setSelected(true);
    EXPECT_FALSE(c->getListItem()->isSelected());
    EXPECT_EQ(GenericListView::selectionCount(), 2);

    // A left-button move without a middle press cancels the selection.
    const QPoint at = centreOf(world, a1->getListItem());
    mouse(world, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(world, QEvent::MouseMove, at + QPoint(0, 3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(GenericListView::selectionCount(), 0);
    EXPECT_TRUE(world->selectedItems().isEmpty());
    mouse(world, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

TEST_F(ListViewTest, TheToolkitsSelectAllSelectsEveryItemThroughTheGateAtOnce)
{
    TestEntity* a1 = topIn(site, "a1");
    TestEntity* a2 = topIn(site, "a2");
    TestEntity* c = childOf(site, a1, "c");
    TestEntity* b1 = topIn(site2, "b1");
    world->expandAll();
    b1->getListItem()->setSelected(true);
    ASSERT_EQ(listViewShared().selectionListView, viewpointList);
    status.clear();

    // As selectAll(true): the other list's selection goes, the gate keeps
    // siblings only, in list order, and the status line is written once.
    static_cast<QAbstractItemView*>(world)->selectAll();
    EXPECT_EQ(selection(), (std::vector<EntityListViewItem*> { a1->getListItem(), a2->getListItem() }));
    EXPECT_EQ(listViewShared().selectionListView, world);
    EXPECT_TRUE(a1->getListItem()->isSelected());
    EXPECT_TRUE(a2->getListItem()->isSelected());
    EXPECT_FALSE(c->getListItem()->isSelected());
    EXPECT_FALSE(b1->getListItem()->isSelected());
    EXPECT_EQ(status.toPlainText().count(QStringLiteral("Selected")), 1) << status.toPlainText().toStdString();
    EXPECT_EQ(lastStatus(), "Selected 2 nodes");
}

TEST_F(ListViewTest, BrowserPageSelectionHoldsOneMenuKind)
{
    GenericListView* page = makeList(ListOwner(), BrowserPageList);
    auto* viewpointItem = new EntityListViewItem(ItemObject(site), page, true, "site1", 125, 0, true, true, true,
        false, false, 0);
    auto* siteTwoItem = new EntityListViewItem(ItemObject(site2), page, true, "site2", 125, 0, true, true, true,
        false, false, 0);
    // The world answers another menu than the viewpoints.
    auto* worldItem = new EntityListViewItem(ItemObject(scene->world.get()), viewpointItem, true, "world", 100, 0,
        true, true, true, false, true, false, 0);
    viewpointItem->setSelected(true);
    worldItem->setSelected(true);
    EXPECT_FALSE(worldItem->isSelected());
    EXPECT_EQ(lastStatus(), "Selected 1 node");
    siteTwoItem->setSelected(true);
    EXPECT_EQ(selection(), (std::vector<EntityListViewItem*> { viewpointItem, siteTwoItem }));
    EXPECT_EQ(listViewShared().selectionKindKey, site->getPopUpMenuCode());

    // Clearing the selection clears the status line and the kind.
    viewpointItem->setSelected(false);
    siteTwoItem->setSelected(false);
    EXPECT_EQ(GenericListView::selectionCount(), 0);
    EXPECT_EQ(listViewShared().selectionKindKey, 999);
    EXPECT_EQ(lastStatus(), "");
}

TEST_F(ListViewTest, ChosenMenuEntryRunsOnTheClickedObject)
{
    TestEntity* pipe = topIn(site, "pipe");
    TestEntity* other = topIn(site2, "other");

    // The pipe's menu is table 2 without "&Clone plane ...".
    click(world, pipe->getListItem(), Qt::RightButton);
    EXPECT_EQ(world->getCurrentItem(), pipe->getListItem());
    GenericPopupMenu* menu = world->getPopupMenus()[2];
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actionOfEntry(7), nullptr);
    QAction* rename = menu->actionOfEntry(5);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->text().toStdString(), "R&ename ...");
    rename->hover();
    rename->trigger();
    menu->hide();
    EXPECT_EQ(commandCalls, (std::vector<std::string> { "rename pipe" }));

    // The "&Display" submenu hides what would change nothing; its entries
    // run on the object too.
    click(world, pipe->getListItem(), Qt::RightButton);
    QAction* display = menu->actionOfEntry(1);
    ASSERT_NE(display, nullptr);
    auto* submenu = qobject_cast<GenericContextMenu*>(display->menu());
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->actionOfEntry(0), nullptr); // "&Show Object Branch"
    EXPECT_EQ(submenu->actionOfEntry(3), nullptr); // "&Enable Object Branch"
    QAction* hideBranch = submenu->actionOfEntry(1);
    ASSERT_NE(hideBranch, nullptr);
    display->hover();
    hideBranch->trigger();
    menu->hide();
    EXPECT_FALSE(pipe->isVisible());

    // A viewpoint list pops up the world list's menus; the choice runs on
    // the viewpoint list's own current object.
    commandCalls.clear();
    click(viewpointList, other->getListItem(), Qt::RightButton);
    EXPECT_EQ(listViewShared().menuListView, viewpointList);
    EXPECT_TRUE(menu->isVisible());
    QAction* remove = menu->actionOfEntry(3);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text().toStdString(), "Dele&te");
    remove->hover();
    remove->trigger();
    menu->hide();
    EXPECT_EQ(commandCalls, (std::vector<std::string> { "delete other" }));

    // A right click on empty space releases the current object and shows
    // the list menu, whose entries go to the list's node.
    commandCalls.clear();
    click(world, nullptr, Qt::RightButton);
    EXPECT_EQ(world->getCurrentItem(), nullptr);
    GenericPopupMenu* listMenu = world->getPopupMenus()[0];
    EXPECT_TRUE(listMenu->isVisible());
    QAction* groups = listMenu->actionOfEntry(0);
    ASSERT_NE(groups, nullptr);
    auto* groupMenu = qobject_cast<GenericContextMenu*>(groups->menu());
    ASSERT_NE(groupMenu, nullptr);
    groups->hover();
    groupMenu->actionOfEntry(2)->trigger(); // "Structure"
    listMenu->hide();
    EXPECT_EQ(commandCalls, (std::vector<std::string> { "node site1 0/2" }));

    // A right click on the header shows the list menu too.
    {
        QWidget* header = world->header()->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(header->mapToGlobal(QPoint(5, 5))),
            Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header, &press);
        EXPECT_TRUE(listMenu->isVisible());
        listMenu->hide();
    }

    // The group buttons on the header create groups the same way.
    commandCalls.clear();
    world->groupButton(3)->click();
    EXPECT_EQ(commandCalls, (std::vector<std::string> { "node site1 0/3" }));
}

TEST_F(ListViewTest, ListOrItemThatGoesLeavesNoPointerBehind)
{
    TestEntity* a = topIn(site, "a");
    TestEntity* b = topIn(site, "b");
    TestEntity* c = topIn(site, "c");
    a->getListItem()->setSelected(true);
    b->getListItem()->setSelected(true);
    c->getListItem()->setSelected(true);
    ListViewSharedState& shared = listViewShared();
    for (EntityListViewItem* item : shared.sharedSelection)
        shared.pendingDrags.push_back(std::make_unique<EntityBeingDragged>(item, world));

    // An object that goes takes its item out of the selection and the drag.
    delete b;
    EXPECT_EQ(selection(), (std::vector<EntityListViewItem*> { a->getListItem(), c->getListItem() }));
    ASSERT_EQ(shared.pendingDrags.size(), 2u);
    EXPECT_EQ(lastStatus(), "Selected 2 nodes");

    // The list goes with its selection.
    click(world, a->getListItem(), Qt::RightButton); // the list's menu was used last
    a->getListItem()->setSelected(true);
    c->getListItem()->setSelected(true);
    lists.erase(lists.begin());
    world = nullptr;
    EXPECT_EQ(GenericListView::selectionCount(), 0);
    EXPECT_TRUE(shared.sharedSelection.empty());
    EXPECT_EQ(shared.selectionListView, nullptr);
    EXPECT_EQ(shared.menuListView, nullptr);
    EXPECT_TRUE(shared.pendingDrags.empty());
    EXPECT_EQ(a->getListItem(), nullptr);
    EXPECT_EQ(c->getListItem(), nullptr);

    // The other lists carry on.
    TestEntity* d = topIn(site2, "d");
    d->getListItem()->setSelected(true);
    GenericListView::cancelSelections();
    EXPECT_FALSE(d->getListItem()->isSelected());
}

TEST_F(ListViewTest, MiddleDragDropsEverySelectedObjectAsMoveOrCopy)
{
    GenericListView* clipboard = makeList(ListOwner(scene->fixedChildren[1]), ClipboardList);
    TestEntity* a = topIn(site, "a");
    TestEntity* b = topIn(site, "b");
    TestEntity* c = topIn(site, "c");
    TestEntity* onto = topIn(site2, "onto");

    c->getListItem()->setSelected(true);
    a->getListItem()->setSelected(true);
    b->getListItem()->setSelected(true);
    dropList = viewpointList;
    dropPoint = centreOf(viewpointList, onto->getListItem());
    middleDrag(world, a->getListItem());
    EXPECT_EQ(dragsRun, 1);
    EXPECT_EQ(hooks.drops,
        (std::vector<std::string> { "site1>site2:c@onto move kind 1", "site1>site2:a@onto move kind 1",
            "site1>site2:b@onto move kind 1" }));
    EXPECT_EQ(GenericListView::selectionCount(), 0);
    EXPECT_TRUE(listViewShared().pendingDrags.empty());

    // Ctrl held: copies; a drop below the last item has no target object.
    hooks.drops.clear();
    a->getListItem()->setSelected(true);
    dropList = clipboard;
    dropPoint = centreOf(clipboard, nullptr);
    key(world, QEvent::KeyPress);
    middleDrag(world, a->getListItem());
    key(world, QEvent::KeyRelease);
    EXPECT_EQ(hooks.drops, (std::vector<std::string> { "site1>Clipboard:a@- copy kind 4" }));
    EXPECT_TRUE(listViewShared().dragMoves);

    // Passive lists do not arm a drag.
    GenericListView* passive = makeList(ListOwner(site), SingleScanNodeList);
    auto* item = new EntityListViewItem(ItemObject(), passive, true, "x", 103, 0, true, true, true, false, false, 0);
    click(passive, item, Qt::MiddleButton);
    EXPECT_FALSE(listViewShared().dragArmed);
}

TEST_F(ListViewTest, RefusedDropChangesNothing)
{
    TestEntity* fixed = topIn(site, "fixed");
    TestEntity* loose = topIn(site, "loose");
    TestEntity* onto = topIn(site2, "onto");

    // The receiving side refuses the first object: the rest of the drop is
    // abandoned and never dropped later.
    fixed->getListItem()->setSelected(true);
    loose->getListItem()->setSelected(true);
    dropList = viewpointList;
    dropPoint = centreOf(viewpointList, onto->getListItem());
    middleDrag(world, fixed->getListItem());
    EXPECT_EQ(hooks.drops, (std::vector<std::string> { "site1>site2:fixed@onto move kind 1" }));
    EXPECT_TRUE(listViewShared().pendingDrags.empty());
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QDropEvent late(QPointF(dropPoint), Qt::MoveAction, &text, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewpointList->viewport(), &late);
    EXPECT_EQ(hooks.drops.size(), 1u);

    // An item that takes no drops refuses them before anything is asked.
    hooks.drops.clear();
    GenericListView::cancelSelections();
    loose->getListItem()->setSelected(true);
    onto->getListItem()->setDropEnabled(false);
    middleDrag(world, loose->getListItem());
    EXPECT_TRUE(hooks.drops.empty());

    // Lists that take no drops: a browser page and the passive lists.
    GenericListView* page = makeList(ListOwner(), BrowserPageList);
    loose->getListItem()->setSelected(true);
    dropList = page;
    dropPoint = centreOf(page, nullptr);
    middleDrag(world, loose->getListItem());
    EXPECT_TRUE(hooks.drops.empty());
}

TEST_F(ListViewTest, RegistrationListsTakeObjectsAndMoveTheirOwnEntries)
{
    FakeRegistrationTable referenceTable;
    FakeRegistrationTable unregisteredTable;
    GenericListView* reference = makeList(ListOwner(&referenceTable), RegistrationList);
    GenericListView* unregistered = makeList(ListOwner(&unregisteredTable), RegistrationList);
    ASSERT_EQ(reference->getPopupMenus().size(), 2u);
    auto* r1 = new EntityListViewItem(ItemObject(), reference, true, "r1", 114, 0, true, true, true, false, false, 0);
    auto* r2 = new EntityListViewItem(ItemObject(), reference, true, "r2", 114, 0, true, true, true, false, false, 0);
    TestEntity* a = topIn(site, "a");

    // A model object dropped onto a registration list is copied into it.
    a->getListItem()->setSelected(true);
    dropList = reference;
    dropPoint = centreOf(reference, r2);
    middleDrag(world, a->getListItem());
    EXPECT_EQ(referenceTable.calls, (std::vector<std::string> { "copy site1:a" }));

    // Within one registration list the entry moves; between the two lists
    // nothing happens, and nothing goes from them onto a model list.
    referenceTable.calls.clear();
    r1->setSelected(true);
    middleDrag(reference, r1);
    EXPECT_EQ(referenceTable.calls, (std::vector<std::string> { "move within" }));
    r1->setSelected(true);
    dropList = unregistered;
    dropPoint = centreOf(unregistered, nullptr);
    middleDrag(reference, r1);
    r1->setSelected(true);
    dropList = world;
    dropPoint = centreOf(world, nullptr);
    middleDrag(reference, r1);
    EXPECT_EQ(referenceTable.calls.size(), 1u);
    EXPECT_TRUE(unregisteredTable.calls.empty());
    EXPECT_TRUE(hooks.drops.empty());

    // Its menus run through its owner.
    click(reference, r2, Qt::RightButton);
    GenericPopupMenu* entryMenu = reference->getPopupMenus()[1];
    EXPECT_TRUE(entryMenu->isVisible());
    entryMenu->actionOfEntry(1)->hover();
    entryMenu->actionOfEntry(1)->trigger();
    entryMenu->hide();
    EXPECT_EQ(referenceTable.calls.back(), "menu 0,1");
}

TEST_F(ListViewTest, BrowserPageDragsANameAndShowsTips)
{
    GenericListView* page = makeList(ListOwner(), BrowserPageList);
    auto* scan = new EntityListViewItem(ItemObject(), page, true, ":scan7", 104, 0, true, true, true, false, false, 0);
    auto* annotation
        = new EntityListViewItem(ItemObject(), page, true, "note", 110, 0, true, true, true, false, false, 0);
    EXPECT_EQ(scan->columnText(0), "scan7");

    // A middle drag carries the first selected item's name as text, and no
    // records: a model list it lands on drops nothing.
    scan->setSelected(true);
    dropList = viewpointList;
    dropPoint = centreOf(viewpointList, nullptr);
    middleDrag(page, scan);
    EXPECT_EQ(dragsRun, 1);
    EXPECT_EQ(draggedText.toStdString(), "scan7");
    EXPECT_TRUE(hooks.drops.empty());

    // Mouse moves tell the tip of the item under the mouse.
    std::vector<std::string> tips;
    QObject::connect(page, &GenericListView::tip,
        [&tips](const QRect& rect, const QString& text) {
            EXPECT_EQ(rect.size(), QSize(100, 100));
            tips.push_back(text.toStdString());
        });
    mouse(page, QEvent::MouseMove, centreOf(page, annotation), Qt::NoButton, Qt::NoButton);
    mouse(page, QEvent::MouseMove, centreOf(page, scan), Qt::NoButton, Qt::NoButton);
    mouse(page, QEvent::MouseMove, centreOf(page, nullptr), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(tips, (std::vector<std::string> { "Double click to view in 3D and bubble", "", "" }));
}
