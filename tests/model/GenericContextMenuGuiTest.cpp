// The pop-up menu widget: filters that hide entries, full indices handed to
// the owner, the bubble view's "nothing chosen", and submenus.
#include "model/entities/GenericContextMenu.h"
#include "model/entities/GenericPopupMenu.h"
#include "services/PopFunction.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include <list>
#include <memory>
#include <string>
#include <vector>

// An owner whose class name makes the menu talk to a bubble view.
class ModellerBubbleView : public QWidget {
    Q_OBJECT
};

namespace {

// What the owners were told: "hilite:<id>:<full>", "root", "sub:<full>".
std::vector<std::string> told;
int lastItemId = 0;

// Only the full index goes into the log, so entry 2 is logged as "hilite:2"; the item id is kept
// apart in lastItemId.
void recordHiLite(QObject*, int itemId, int full)
{
    lastItemId = itemId;
    told.push_back("hilite:" + std::to_string(full));
}
void recordRoot(QObject*) { told.push_back("root"); }
void recordSubmenu(QObject*, int full) { told.push_back("sub:" + std::to_string(full)); }

// The submenu is attached to the third label, position 2; with fewer labels it is dropped without
// notice. The entry stores just the pointer, so the submenu's list must outlive the returned one.
std::list<PopFunction> entries(const std::vector<const char*>& labels, const void* submenuAt2 = nullptr)
{
    std::list<PopFunction> list;
    int i = 0;
    for (const char* label : labels)
        list.emplace_back(label, nullptr, i++ == 2 ? submenuAt2 : nullptr);
    return list;
}

// Lists every action in the menu without asking whether it is visible, so a filtered entry must
// have no action at all to be missing here. Separators read as "--".
std::vector<std::string> shownLabels(const QMenu& menu)
{
    std::vector<std::string> labels;
    for (const QAction* action : menu.actions())
        labels.push_back(action->isSeparator() ? std::string("--") : action->text().toStdString());
    return labels;
}

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is a global shared by all tests and must start empty.
        told.clear();
        // Both kinds of owner get the same three recorders, so the log does not show which set was
        // called; that follows from the owner each test creates.
        const ContextMenuHandlers handlers { &recordHiLite, &recordRoot, &recordSubmenu };
        setScanWindowMenuHandlers(handlers);
        setBubbleViewMenuHandlers(handlers);
    }
    void TearDown() override
    {
        // The handlers outlast the fixture, so they are emptied to keep later tests from writing
        // to this log.
        setScanWindowMenuHandlers({});
        setBubbleViewMenuHandlers({});
    }
    // What the user does: hovers the item, then clicks it.
    static void choose(QAction* action)
    {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(action, nullptr);
        action->hover();
        action->trigger();
    }
};

} // namespace

TEST_F(ContextMenuTest, FilterHidesEntriesAndChoicesComeBackAsFullIndices)
{
    const auto list = entries({ "zero", "one", "two", "three", "four" });
    QWidget scanWindow;
    GenericContextMenu menu(&scanWindow, &list, nullptr);
    menu.regenerate(true);
    // The filter takes positions in the full list, not positions among the entries still shown.
    const int hide[] = { 0, 3 };
    menu.setFilter(2, hide);
    menu.popUpMenu(QPoint(10, 10));
    EXPECT_EQ(shownLabels(menu), (std::vector<std::string> { "one", "two", "four" }));
    // With 0 and 3 hidden, the shown positions 0, 1, 2 stand for the full indices 1, 2, 4.
    // Position 3 is past the end and gives -1.
    EXPECT_EQ(menu.fullIndexOf(1), 2);
    EXPECT_EQ(menu.fullIndexOf(2), 4);
    EXPECT_EQ(menu.fullIndexOf(3), -1);

    choose(menu.actions()[1]);
    // The hover reports the highlight once, and the trigger reports it again before the choice
    // itself, so the owner knows the index when "root" arrives.
    EXPECT_EQ(told, (std::vector<std::string> { "hilite:2", "hilite:2", "root" }));
    menu.hide();

    // A filter of nothing shows every entry, whatever was hidden before.
    menu.setFilter(0, nullptr);
    menu.popUpMenu(QPoint(10, 10));
    EXPECT_EQ(shownLabels(menu), (std::vector<std::string> { "zero", "one", "two", "three", "four" }));
    told.clear();
    choose(menu.actions()[3]);
    EXPECT_EQ(told.back(), "root");
    EXPECT_EQ(told[told.size() - 2], "hilite:3");
    menu.hide();

    // A menu whose entries are all hidden shows nothing.
    const int all[] = { 0, 1, 2, 3, 4 };
    menu.setFilter(5, all);
    // popUpMenu() answers 0 at once, without opening an empty menu.
    EXPECT_EQ(menu.popUpMenu(QPoint(10, 10)), 0);
    EXPECT_FALSE(menu.isVisible());
}

// A separator takes up a full index like any entry: "a" is 0, the separator 1, "b" 2 and "c" 3.
// With "a" hidden, "c" is the third action but must still come back as 3.
TEST_F(ContextMenuTest, SeparatorsKeepLaterPositionsAligned)
{
    const auto list = entries({ "a", "", "b", "c" });
    QWidget scanWindow;
    GenericContextMenu menu(&scanWindow, &list, nullptr);
    menu.regenerate(true);
    const int hide[] = { 0 };
    menu.setFilter(1, hide);
    menu.popUpMenu(QPoint(0, 0));
    EXPECT_EQ(shownLabels(menu), (std::vector<std::string> { "--", "b", "c" }));
    choose(menu.actions()[2]);
    EXPECT_EQ(told.back(), "root");
    EXPECT_EQ(told[told.size() - 2], "hilite:3");
    menu.hide();
}

TEST_F(ContextMenuTest, SubmenuChoiceReachesAScanWindowButNotABubbleView)
{
    const auto sub = entries({ "s0", "s1", "s2" });
    const auto list = entries({ "a", "b", "more" }, &sub);
    for (const bool bubble : { false, true }) {
        SCOPED_TRACE(bubble ? "bubble view" : "scan window");
        told.clear();
        // The owner is declared before the menu that holds a pointer to it, so the menu is
        // destroyed first.
        std::unique_ptr<QWidget> owner = bubble ? std::make_unique<ModellerBubbleView>() : std::make_unique<QWidget>();
        GenericContextMenu menu(owner.get(), &list, nullptr);
        menu.regenerate(true);
        // Stops here if the submenu was not built, since the next steps take the first one.
        ASSERT_EQ(menu.submenuCount(), 1);
        menu.popUpMenu(QPoint(0, 0));
        GenericContextMenu* submenu = menu.getSubmenus()[0];
        const int hide[] = { 0 };
        submenu->setFilter(1, hide);
        // The filter is set after the menu popped up, so the submenu's actions have to be rebuilt
        // for it to show.
        submenu->regenerate(false);
        EXPECT_EQ(shownLabels(*submenu), (std::vector<std::string> { "s1", "s2" }));
        // The second shown action is "s2", full index 2. "more" also sits at 2 in the root menu,
        // so the two 2s in the expected log mean different entries.
        choose(submenu->actions()[1]);
        if (bubble)
            EXPECT_EQ(told, (std::vector<std::string> { "hilite:2" }));
        else
            // The root entry that opened the submenu, then the submenu's
            // full index.
            EXPECT_EQ(told, (std::vector<std::string> { "hilite:2", "sub:2" }));
        menu.hide();
    }
}

TEST_F(ContextMenuTest, BubbleViewIsToldWhenItsMenuClosesWithoutAChoice)
{
    const auto list = entries({ "a", "b" });
    ModellerBubbleView bubble;
    GenericContextMenu bubbleMenu(&bubble, &list, nullptr);
    bubbleMenu.regenerate(true);
    bubbleMenu.popUpMenu(QPoint(0, 0));
    // Closing without a choice sends the bubble view index -1 followed by "root", the same order
    // as a real choice.
    bubbleMenu.hide();
    EXPECT_EQ(told, (std::vector<std::string> { "hilite:-1", "root" }));

    // A scan window's menu closing without a choice does nothing.
    told.clear();
    QWidget scanWindow;
    GenericContextMenu scanMenu(&scanWindow, &list, nullptr);
    scanMenu.regenerate(true);
    scanMenu.popUpMenu(QPoint(0, 0));
    scanMenu.hide();
    EXPECT_TRUE(told.empty());

    // Highlights while the menu hides are ignored.
    scanMenu.hiding();
    // The hover comes after hiding(), so even a highlight that a scan window would otherwise get
    // is dropped.
    scanMenu.actions()[0]->hover();
    EXPECT_TRUE(told.empty());
}

TEST_F(ContextMenuTest, PopupMenuBuildsItsSubmenusAnewAndKeepsTheirFilter)
{
    const auto sub = entries({ "s0", "s1", "s2" });
    const auto list = entries({ "a", "b", "more" }, &sub);
    QWidget owner;
    GenericPopupMenu menu(&owner, &list, nullptr);
    menu.regenerate(true);
    ASSERT_EQ(menu.submenuCount(), 1);
    const int hide[] = { 1 };
    // The filter is set once, on the submenu made by regenerate(); the submenus built later must
    // take it over.
    menu.getSubmenus()[0]->setFilter(1, hide);
    for (int popUps = 1; popUps <= 2; ++popUps) {
        menu.popUpMenu(QPoint(0, 0));
        // Each pop-up adds a submenu and keeps the earlier ones in the list: 1 after regenerate(),
        // then 2, then 3.
        EXPECT_EQ(menu.submenuCount(), 1 + popUps);
        auto* shown = qobject_cast<GenericContextMenu*>(menu.actions()[2]->menu());
        ASSERT_NE(shown, nullptr);
        // The root entry must open the newest submenu, not one left from an earlier pop-up.
        EXPECT_EQ(shown, menu.getSubmenus().back());
        EXPECT_EQ(shownLabels(*shown), (std::vector<std::string> { "s0", "s2" }));
        menu.hide();
    }
}

#include "GenericContextMenuGuiTest.moc"
