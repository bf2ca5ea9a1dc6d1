// The components-browser dock: its pages, tab labels and colours, and the
// Object Info page filled from the triples the model objects write.
#include "BrowserFixture.h"

#include "model/entities/CompBrowserEntry.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/PipeObject.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Drives the dock through its pages and reads back what the widgets show. Text made of attribute,
// type and value triples goes in through showInfoRows, directly or by way of a model object, and
// comes out as rows of the Object Info list, which a helper collects into plain structs for
// comparison. Other tests follow the tab widget as pages are added, removed, renamed or tied to a
// view. The dock and the options behind it come from the fixture, so a test that unsets the
// options puts them back.
struct InfoRow {
    std::string attribute;
    std::string value;
    int type;
};

// Reads the widget's rows and not the page's own entries, so the two can be checked against each
// other.
std::vector<InfoRow> shownRows(const ComponentsBrowserPage& page)
{
    std::vector<InfoRow> rows;
    const QTreeWidget* list = page.getListView();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        auto* item = dynamic_cast<EntityListViewItem*>(list->topLevelItem(i));
        rows.push_back({ item->columnText(0), item->columnText(1), item->getItemType() });
    }
    return rows;
}

std::vector<std::string> tabTexts(const QTabWidget* tabs)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts.push_back(tabs->tabText(i).toStdString());
    return texts;
}

} // namespace

using ComponentsBrowserTest = BrowserTest;

TEST_F(ComponentsBrowserTest, DockHoldsTheObjectInfoPageFirstAndOneScansPage)
{
    EXPECT_EQ(browser->windowTitle(), "Model Components Browser");
    QTabWidget* tabs = browser->getTabWidget();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->objectName(), "componentsBrowserTabWidget");
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    // Only the info page exists at first; asking for the stand-alones list below adds the second
    // tab.
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Object Info");
    GenericListView* info = browser->getInfoPage()->getListView();
    EXPECT_EQ(info->getViewKind(), BrowserPageList);
    EXPECT_EQ(info->headerItem()->text(0), "Object Info");
    EXPECT_EQ(info->headerItem()->text(1), "Value");

    GenericListView* scans = browser->getStandalonesListView();
    ASSERT_NE(scans, nullptr);
    // A second request returns the same list, so the tab count below is 2 and not 3.
    EXPECT_EQ(browser->getStandalonesListView(), scans);
    EXPECT_EQ(browser->getScansPage(), browser->pageOfList(scans));
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(scans->headerItem()->text(0), "Scans");
    EXPECT_EQ(scans->columnCount(), 1);
}

TEST_F(ComponentsBrowserTest, ObjectInfoRowsAreReadAsTriples)
{
    struct Case {
        // A flat list of attribute, type and value separated by commas. A backslash keeps a comma
        // inside a value, a trailing comma adds nothing, and an incomplete last triple is dropped:
        // "Name,130,p1,left,over" gives one row.
        const char* text;
        std::vector<InfoRow> rows;
    };
    const std::vector<Case> cases = {
        { "Object Info,130,Not implemented", { { "Object Info", "Not implemented", 130 } } },
        { "Name,130,p1,Length,131,2.5", { { "Name", "p1", 130 }, { "Length", "2.5", 131 } } },
        { "Name,130,p1,Length,131,2.5,", { { "Name", "p1", 130 }, { "Length", "2.5", 131 } } },
        { "Note,131,a\\,b", { { "Note", "a,b", 131 } } },
        { "Name,130,p1,left,over", { { "Name", "p1", 130 } } },
        { "", {} },
        { "Name,130", {} },
    };
    ComponentsBrowserPage* page = browser->getInfoPage();
    for (const Case& c : cases) {
        // Rows of an earlier text must not survive.
        page->showInfoRows("Old,130,row,Old,130,row");
        page->showInfoRows(c.text);
        const std::vector<InfoRow> rows = shownRows(*page);
        // An assertion, because the loop below indexes the expected rows by the shown ones.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.text;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].attribute, c.rows[i].attribute) << c.text;
            EXPECT_EQ(rows[i].value, c.rows[i].value) << c.text;
            EXPECT_EQ(rows[i].type, c.rows[i].type) << c.text;
        }
        EXPECT_EQ(page->getInfoRows().size(), c.rows.size()) << c.text;
    }
}

TEST_F(ComponentsBrowserTest, ObjectInfoOfASelectedPipeShowsItsRowsAndTheInfoPage)
{
    browser->getScansPage();
    // The scans page is brought forward first, so that index 0 at the end proves the info page was
    // raised.
    browser->getTabWidget()->setCurrentIndex(1);
    PipeObject pipe(Vector3d(0, 0, 0), Vector3d(0, 0, 2), 0.05);
    pipe.setName("pipe7");
    pipe.writeObjectInfo(true);

    const std::vector<InfoRow> rows = shownRows(*browser->getInfoPage());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].attribute, "Name");
    EXPECT_EQ(rows[0].value, "pipe7");
    EXPECT_EQ(rows[1].attribute, "Type");
    EXPECT_EQ(rows[1].value, "Pipe");
    EXPECT_EQ(rows[2].attribute, "Diameter");
    EXPECT_EQ(rows[2].type, 131);
    EXPECT_EQ(rows[3].attribute, "Length");
    EXPECT_EQ(browser->getTabWidget()->currentIndex(), 0);

    // An empty text clears the page and never brings it forward.
    browser->getTabWidget()->setCurrentIndex(1);
    // The same flag of true as a selected object would pass; with no rows to show, the current tab
    // stays at 1.
    showObjectInfoRows("", true);
    EXPECT_TRUE(shownRows(*browser->getInfoPage()).empty());
    EXPECT_EQ(browser->getTabWidget()->currentIndex(), 1);
}

TEST_F(ComponentsBrowserTest, ModelPageTabsDropTheModelExtension)
{
    ComponentsBrowserPage* plant = browser->addPage("plant.ovr");
    ComponentsBrowserPage* other = browser->addPage("plant.xyz");
    QTabWidget* tabs = browser->getTabWidget();
    // Only ".ovr" is cut from the label, and the list header keeps the full name in both cases.
    EXPECT_EQ(tabTexts(tabs), (std::vector<std::string> { "Object Info", "plant", "plant.xyz" }));
    EXPECT_EQ(plant->getListView()->headerItem()->text(0), "plant.ovr");
    EXPECT_EQ(other->getListView()->headerItem()->text(0), "plant.xyz");

    plant->setModelName("renamed.ovr");
    EXPECT_EQ(tabs->tabText(1), "renamed");
    EXPECT_EQ(plant->getListView()->headerItem()->text(0), "renamed.ovr");
    // Renaming the model changes the label and the header, but the page keeps the name it was
    // added under.
    EXPECT_EQ(plant->getName(), "plant.ovr");

    // Without the options the label stays whole.
    gv = nullptr;
    EXPECT_EQ(pageTabLabel("plant.ovr"), "plant.ovr");
    // The pointer is global, so it is restored before the fixture or another test needs it.
    gv = &options;
}

TEST_F(ComponentsBrowserTest, RemovingAPageRemovesExactlyItsTab)
{
    ComponentsBrowserPage* a = browser->addPage("a.ovr");
    ComponentsBrowserPage* b = browser->addPage("b.ovr");
    ComponentsBrowserPage* c = browser->addPage("c.ovr");
    browser->removePage(b);
    EXPECT_EQ(tabTexts(browser->getTabWidget()), (std::vector<std::string> { "Object Info", "a", "c" }));
    EXPECT_EQ(browser->pageAt(1), a);
    EXPECT_EQ(browser->pageAt(2), c);
    // Pages and tabs must stay in step by index: after the removal, c stands at 2 in both.
    EXPECT_EQ(browser->getTabWidget()->widget(2), c->getPageWidget());
}

TEST_F(ComponentsBrowserTest, ThePageOfAViewTakesTheViewsColour)
{
    ComponentsBrowserPage* plant = browser->addPage("plant.ovr");
    ComponentsBrowserPage* loose = browser->addPage("loose.ovr");
    FakeView view;
    plant->setView(asView(view));
    QTabWidget* tabs = browser->getTabWidget();

    tabs->setCurrentIndex(1);
    // Changing the tab is what updates the colour: the page with a view supplies 2, and the one
    // without gives -1.
    EXPECT_EQ(browser->getColourIndex(), 2);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(browser->getColourIndex(), -1);
    EXPECT_EQ(loose->getView(), nullptr);

    // A double click on the tabs while the Object Info page is current only
    // sets colour 0.
    tabs->setCurrentIndex(0);
    // Set to something other than 0 so that the double click visibly changes it.
    browser->setColourIndex(3);
    QTabBar* bar = tabs->tabBar();
    const QPoint at = bar->tabRect(0).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    // Delivered synchronously, so the event can live on the stack and its effect can be checked on
    // the next line.
    QApplication::sendEvent(bar, &click);
    EXPECT_EQ(browser->getColourIndex(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(ComponentsBrowserTest, CopyOfAnInfoRowPutsItsValueOrItsPositionOnTheClipboard)
{
    ComponentsBrowserPage* page = browser->getInfoPage();
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto copyRow = [&](int index) {
        // A marker put in before each copy shows whether the call wrote to the clipboard at all.
        clipboard->setText("untouched");
        page->getInfoRows()[index]->copyToClipboard(0, 0);
        return clipboard->text().toStdString();
    };

    page->showInfoRows("Name,130,p1,X,132,1.5,Y,133,2.5,Z,134,3.5,Group,135,1a");
    EXPECT_EQ(copyRow(0), "p1");
    // Any of the three coordinate rows copies the whole position, not just its own value.
    for (int row : { 1, 2, 3 })
        EXPECT_EQ(copyRow(row), "1.5,2.5,3.5") << row;
    EXPECT_EQ(copyRow(4), "untouched");
    // The group's value is read as hexadecimal: 1a is 1 * 16 + 10 = 26. A row of another type has
    // the handle 0.
    EXPECT_EQ(page->getInfoRows()[4]->getHandle(), 26);
    EXPECT_EQ(page->getInfoRows()[0]->getHandle(), 0);
    // Any non-zero argument copies nothing.
    clipboard->setText("untouched");
    // The return value is 1 although nothing was copied, so it does not tell whether the clipboard
    // changed.
    EXPECT_EQ(page->getInfoRows()[0]->copyToClipboard(1, 0), 1);
    EXPECT_EQ(clipboard->text(), "untouched");

    // (Northing, Easting, Elevation): the group starts with the 133 row.
    options.coordinateSystem = 1;
    page->showInfoRows("N,133,10,E,132,20,Z,134,30");
    for (int row : { 0, 1, 2 })
        EXPECT_EQ(copyRow(row), "10,20,30") << row;

    // A coordinate without its value copies nothing.
    options.coordinateSystem = 0;
    // The Y row has an empty value, so the position is incomplete and copying from the X row
    // leaves the marker in place.
    page->showInfoRows("X,132,1,Y,133,,Z,134,3");
    EXPECT_EQ(copyRow(0), "untouched");
}
