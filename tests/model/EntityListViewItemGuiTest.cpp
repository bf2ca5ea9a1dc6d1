// List items: the icon chosen for a type and its states, texts, placement
// among siblings, the loaded switch of scan nodes, the check box of nodes on
// browser pages, and painting of every kind of row.
#include "model/SceneFixture.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ItemIcons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

using namespace ItemIcons;

namespace {

// One row of the icon table: type and kind build the probe item, the seven flags and groupKind go
// to pickIcon() and setIcon(), and picture with palette give the expected set through setIndex().
// The text in what only labels a failure.
struct IconCase {
    const char* what;
    int type;
    int kind;
    // The rows fill these flags by position, so changing the order here silently changes the
    // meaning of every row.
    bool enabled, on, misplaced, ticked, crossed, alternate, usable;
    int groupKind;
    Picture picture;
    Palette palette;
    // The expected position within the set. A pipe gives 0 in its ordinary state, 1 when on is
    // false and 6 when enabled is false, while the cloud row stays at 0 although on is false. The
    // unusable target is also ticked, yet expects 7 and not the 2 of a ticked one, so usable =
    // false outranks the tick.
    int variant;
};

// The states in order: enabled, on, misplaced, ticked, crossed, alternate,
// usable.
const IconCase iconCases[] = {
    { "geometric pipe", 7, 1, true, true, false, false, false, false, true, 0, PicturePipe, Palette::Green, 0 },
    { "hidden pipe", 7, 1, true, false, false, false, false, false, true, 0, PicturePipe, Palette::Green, 1 },
    { "disabled pipe", 7, 1, false, true, false, false, false, false, true, 0, PicturePipe, Palette::Green, 6 },
    { "placeholder plane", 9, 0, true, true, false, false, false, false, true, 0, PicturePlane, Palette::Blue, 0 },
    { "misplaced plane", 9, 0, true, true, true, false, false, false, true, 0, PicturePlane, Palette::Blue, 4 },
    { "alternate plane", 9, 1, true, true, false, false, false, true, true, 0, PicturePlaneMarked, Palette::Green,
        0 },
    { "group kind 5", 20, 2, true, true, false, false, false, false, true, 5, PictureGreySquare, Palette::Fixed, 0 },
    { "cloud hidden", 22, 3, true, false, false, false, false, false, true, 0, PictureCloud, Palette::Fixed, 0 },
    { "mesh", 25, 1, true, true, false, false, false, false, true, 0, PictureMesh, Palette::Green, 0 },
    { "odd object type", 60, 1, true, true, false, false, false, false, true, 0, PictureGreySquareOutline,
        Palette::Fixed, 0 },
    { "confirmed target", 114, 0, true, true, false, true, false, false, true, 0, PictureTarget114, Palette::Fixed,
        2 },
    { "rejected target", 115, 0, true, true, false, false, true, false, true, 0, PictureTarget115, Palette::Fixed,
        3 },
    { "unusable target", 116, 0, true, true, false, true, false, false, false, 0, PictureTarget116, Palette::Fixed,
        7 },
    { "viewpoint", 125, 0, true, true, false, false, false, false, true, 0, PictureFlagBlack, Palette::Fixed, 0 },
    { "unknown entry", 199, 0, true, true, false, false, false, false, true, 0, PictureGreySquareOutline,
        Palette::Fixed, 0 },
};

// Gives each test two empty lists that differ in their list kind, because check boxes and row
// painting depend on it.
class ItemTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        list = std::make_unique<GenericListView>(ListOwner(), nullptr, ModellingWorldList);
        page = std::make_unique<GenericListView>(ListOwner(), nullptr, BrowserPageList);
    }
    void TearDown() override
    {
        // The lists go before the base fixture is taken down, the reverse of SetUp(). Items still
        // in them are deleted with them.
        list.reset();
        page.reset();
        ModelTest::TearDown();
    }
    // The new item belongs to the list, so the returned pointer is good only until the list is
    // cleared or reset. The default type and kind are those of the pipe rows in the icon table.
    EntityListViewItem* top(GenericListView* in, const char* name, int type = 7, int kind = 1)
    {
        return new EntityListViewItem(ItemObject(), in, true, name, type, kind, true, true, true, false, false, 0);
    }
    // The constructor for a nested item takes one flag more than the one for a top-level item, so
    // the argument lists of these two helpers are not interchangeable.
    static EntityListViewItem* child(EntityListViewItem* parent, const char* name)
    {
        return new EntityListViewItem(ItemObject(), parent, true, name, 7, 1, true, true, true, false, true, false, 0);
    }
    // Reads column 0 in sibling order. A null parent means the top level of the list; with a
    // parent, the list argument is not used.
    static std::vector<std::string> texts(QTreeWidgetItem* parent, GenericListView* in)
    {
        std::vector<std::string> out;
        const int n = parent ? parent->childCount() : in->topLevelItemCount();
        for (int i = 0; i < n; ++i)
            out.push_back((parent ? parent->child(i) : in->topLevelItem(i))->text(0).toStdString());
        return out;
    }
    std::unique_ptr<GenericListView> list;
    std::unique_ptr<GenericListView> page;
};

} // namespace

// Checks each row twice: first the indices pickIcon() returns, then the picture setIcon() really
// puts on the item for the same states.
TEST_F(ItemTest, IconFollowsTypeAndStates)
{
    ASSERT_TRUE(pixmapsReady());
    for (const IconCase& c : iconCases) {
        SCOPED_TRACE(c.what);
        // The probe lives on the stack and takes itself out of the list when the iteration ends,
        // so each row starts with an empty list.
        EntityListViewItem probe(ItemObject(), list.get(), true, "probe", c.type, c.kind, true, true, false, false,
            false, 0);
        // No row expects variant -2, so an output that pickIcon() left unwritten would fail the
        // comparison.
        int set = -2;
        int variant = -2;
        probe.pickIcon(
            c.enabled, c.on, c.misplaced, c.ticked, c.crossed, c.alternate, c.usable, c.groupKind, set, variant);
        EXPECT_EQ(set, setIndex(c.picture, c.palette));
        EXPECT_EQ(variant, c.variant);
        // The icon shown is that variant of that set.
        probe.setIcon(c.enabled, c.on, c.misplaced, c.ticked, c.crossed, c.alternate, c.usable, c.groupKind);
        const QPixmap* expected = iconVariant(set, variant);
        ASSERT_NE(expected, nullptr);
        const QPixmap shown = probe.data(0, Qt::DecorationRole).value<QPixmap>();
        // QPixmap has no comparison of its own, so both sides are turned into images and compared
        // pixel by pixel.
        EXPECT_EQ(shown.toImage(), expected->toImage());
        // Variants with a mark are twice as wide as high.
        const bool square = variant == 0 || variant == 5;
        // The misplaced plane, variant 4, must be 2 * iconSize wide, and the ordinary one, variant
        // 0, just iconSize. No row of the table expects variant 5; the next test covers that one.
        EXPECT_EQ(expected->width(), square ? iconSize : 2 * iconSize);
        EXPECT_EQ(expected->height(), iconSize);
    }
    // A variant that does not exist gives nothing.
    EXPECT_EQ(iconVariant(0, 10), nullptr);
    EXPECT_EQ(iconVariant(-1, 0), nullptr);
}

TEST_F(ItemTest, CrossedOutVariantsCarryTheRedDiagonal)
{
    const QPixmap base = makeBackedPixmap(PicturePipe, Palette::Green, Qt::white);
    // The pixel positions below are computed from iconSize and hold only for a base of that width.
    ASSERT_EQ(base.width(), iconSize);
    QPixmap plain;
    QPixmap crossed;
    ASSERT_TRUE(createModifiedPixmap(&base, 0, plain));
    ASSERT_TRUE(createModifiedPixmap(&base, 5, crossed));
    // Variant 0 is the base picture unchanged, pixel for pixel.
    EXPECT_EQ(plain.toImage(), base.toImage());
    const QImage image = crossed.toImage();
    // From the bottom-left to the top-right corner, and a frame.
    EXPECT_EQ(QColor(image.pixel(0, iconSize - 1)), QColor(Qt::red));
    // On the diagonal x + y is iconSize - 1. With a size of 16, for example, the three points
    // tested are (0, 15), (8, 7) and (15, 0).
    EXPECT_EQ(QColor(image.pixel(iconSize / 2, iconSize / 2 - 1)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(iconSize - 1, 0)), QColor(Qt::red));
    QPixmap none;
    // A missing source picture is reported by the return value.
    EXPECT_FALSE(createModifiedPixmap(nullptr, 1, none));
}

TEST_F(ItemTest, TextsAndPlacementAmongSiblings)
{
    EntityListViewItem* a = top(list.get(), ":tag:name");
    // Only the leading colon is dropped from the displayed name; the one inside stays.
    EXPECT_EQ(a->columnText(0), "tag:name");
    a->setColumnText(1, "second");
    EXPECT_EQ(a->text(1).toStdString(), "second");

    // One top-level item: displace does nothing.
    a->displace(nullptr);
    EXPECT_EQ(texts(nullptr, list.get()), (std::vector<std::string> { "tag:name" }));

    EntityListViewItem* b = top(list.get(), "b");
    EntityListViewItem* c = top(list.get(), "c");
    EXPECT_EQ(texts(nullptr, list.get()), (std::vector<std::string> { "tag:name", "b", "c" }));
    // The item moves to just behind the given sibling: from a, b, c to b, a, c.
    a->displace(b);
    EXPECT_EQ(texts(nullptr, list.get()), (std::vector<std::string> { "b", "tag:name", "c" }));
    // A null sibling means the end of the row: b, a, c becomes a, c, b.
    displaceItem(b, nullptr);
    EXPECT_EQ(texts(nullptr, list.get()), (std::vector<std::string> { "tag:name", "c", "b" }));
    // A null item has to be tolerated; the call only needs to return.
    displaceItem(nullptr, b);

    // New children go after the existing ones; the "after" form places one
    // right after a sibling, or first when that item is no sibling.
    EntityListViewItem* c1 = child(c, "c1");
    child(c, "c2");
    // c1 is a child of c, so c1b lands between c1 and c2.
    new EntityListViewItem(ItemObject(), c1, c, true, "c1b", 7, 1, true, true, true, false, true, false, 0);
    // b is a top-level item and no child of c, so the new item goes to the front.
    new EntityListViewItem(ItemObject(), b, c, true, "first", 7, 1, true, true, true, false, true, false, 0);
    EXPECT_EQ(texts(c, list.get()), (std::vector<std::string> { "first", "c1", "c1b", "c2" }));
    EXPECT_EQ(c1->depth(), 1);
    EXPECT_EQ(c1->parentEntityItem(), c);

    setItemProperty(c1, "service", "steam");
    EXPECT_EQ(getItemProperty(c1, "service"), "steam");
    // A property that was never set and a null item both read as an empty string, so a caller
    // cannot tell them from a property stored empty.
    EXPECT_EQ(getItemProperty(c1, "missing"), "");
    EXPECT_EQ(getItemProperty(nullptr, "service"), "");

    // The subtree walk visits the item, then its descendants, depth first.
    c1->setSelected(true);
    // Makes c1 the current item. The walk below starts at its parent c, so it must go down to the
    // children for the list to forget c1.
    list->showCurrentItem(c1);
    forEachItemInSubtree(c, list.get(), &GenericListView::forgetItem);
    EXPECT_EQ(list->getCurrentItem(), nullptr);
}

TEST_F(ItemTest, ScanNodeItemsSwitchWithTheirScanAndTickTheNode)
{
    // The scene is a local and is gone when the test body ends, but the page lives until
    // TearDown(). That is why the page is cleared by hand at the end.
    auto scene = makeMultiModelScene();
    RotVkNode* site = scene->addViewpoint("site1");
    auto* viewpoint = new EntityListViewItem(ItemObject(site), page.get(), true, "site1", 125, 0, true, true, true,
        false, false, 0);
    // Loading leaves a viewpoint's type at 125; only the scan item below changes its type with the
    // loaded flag.
    viewpoint->setLoaded(true);
    EXPECT_EQ(viewpoint->getItemType(), 125);
    EXPECT_TRUE(viewpoint->isLoaded());

    auto* scan = new EntityListViewItem(ItemObject(), viewpoint, true, "scan", 103, 0, true, true, true, false, true,
        false, 0);
    scan->setLoaded(true);
    // The type number itself carries the loaded state: 102 when loaded, 103 when not. Code that
    // compares types has to accept both for a scan.
    EXPECT_EQ(scan->getItemType(), 102);
    scan->setLoaded(false);
    EXPECT_EQ(scan->getItemType(), 103);

    // On a browser page a node's box shows and hides the node; the program
    // setting the box changes nothing.
    EXPECT_TRUE(site->getVisibility());
    // Setting the check state stands for the user's click and reaches the node, unlike showOn()
    // further down.
    viewpoint->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(viewpoint->isOn());
    EXPECT_FALSE(site->getVisibility());
    viewpoint->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(site->getVisibility());
    // The node was made visible just before, so it would be hidden now if showOn() passed the flag
    // on.
    viewpoint->showOn(false);
    EXPECT_TRUE(site->getVisibility());

    // A model object's box in a Modelling Control list only stores the flag.
    TestEntity pipe(ArPIPE, "p");
    auto* objectItem = new EntityListViewItem(ItemObject(&pipe), list.get(), true, "p", 7, 1, true, true, true, false,
        false, 0);
    objectItem->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(objectItem->isOn());
    EXPECT_TRUE(pipe.isVisible());
    // The item refers to pipe, a local that ends with this test, while the list lasts until
    // TearDown(). Deleting the item here also takes it out of the list.
    delete objectItem;
    // The items go before the nodes they show.
    page->clear();
}

// Mostly a check that painting gets through each kind of row; the yellow highlight is the only
// colour looked at.
TEST_F(ItemTest, RowsOfEveryKindPaint)
{
    list->resize(300, 400);
    page->resize(300, 400);
    EntityListViewItem* selected = top(list.get(), "selected");
    top(list.get(), "plain", 3, 1);
    // Each type gets its own top-level row on the browser page, and kind 0 as in the placeholder
    // rows of the icon table.
    for (int type : { 100, 102, 104, 110, 114, 121, 130, 132, 133, 134, 136, 140, 150 }) {
        auto* item = top(page.get(), "row", type, 0);
        item->setColumnText(1, "value");
        // One row gets a child, so that a row with something below it is painted too.
        if (type == 114)
            child(item, "child");
    }
    // With two columns the "value" texts are part of the painted rows as well.
    page->setColumnCount(2);
    selected->setSelected(true);
    // grab() renders the widget into a pixmap, so the list need not be shown on screen.
    const QImage image = list->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // A selected row of a Modelling Control list is highlighted in yellow.
    bool yellow = false;
    // Both loops stop at the first hit. The match is exact, so a blended or lighter yellow does
    // not count.
    for (int y = 0; y < image.height() && !yellow; ++y)
        for (int x = 0; x < image.width() && !yellow; ++x)
            yellow = QColor(image.pixel(x, y)) == QColor(Qt::yellow);
    EXPECT_TRUE(yellow);
    EXPECT_FALSE(page->grab().isNull());
}
