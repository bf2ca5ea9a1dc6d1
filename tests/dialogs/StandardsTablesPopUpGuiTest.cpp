// The standards dialog on tables of a standards folder written by the test:
// the combos and per-category lists, a choice by double click, the closest
// rows, the requests that find nothing and the event filter of a running 3D
// operation, which every request lets go of again on each way out.
#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsTable.h"
#include "dialogs/StandardsTablesPopUp.h"
#include "dialogs/StandardsViewHooks.h"
#include "model/standards/StandardsTableFile.h"
#include "model/standards/StandardsTablesFixture.h"
#include "services/GlobalVariables.h"
#include "services/ModalCapture.h"
#include "services/ProgramInfo.h"
#include "services/TempHome.h"
#include "services/BoxAnswerer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

// A plain function has no captures, so the messages it catches land in this file-scope vector.
// SetUp empties it for each test, and the loop over the failing requests empties it again for each
// case.
std::vector<std::string> shownMessages;

// Takes the place of the dialog's message display through setStandardsMessageFunction. It returns
// at once, so a request that reports a failure does not wait for a user.
int catchMessage(const char* text, int)
{
    shownMessages.push_back(text);
    return 1;
}

// A current view whose model keeps a working standard per category.
class FakeStandardsView : public StandardsViewHooks {
public:
    bool hasCurrentView() override { return present; }
    // A category without an entry returns false and leaves name as it was. Tests erase an entry to
    // get the "no working standard" outcome and change its text to name a standard that no table
    // has.
    bool workingStandard(int category, std::string& name) override
    {
        const auto it = standards.find(category);
        if (it == standards.end())
            return false;
        name = it->second;
        return true;
    }
    // Counted rather than shown, so a test can tell whether a failed request sent the user on to
    // the options.
    void showStandardsOptions() override { ++optionsShown; }

    bool present = true;
    std::map<int, std::string> standards;
    int optionsShown = 0;
};

// Returns the entries in combo order, so the position of a text in the expected list is also the
// index that the tests pass to activated().
std::vector<std::string> comboTexts(const QComboBox* combo)
{
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.push_back(combo->itemText(i).toStdString());
    return texts;
}

std::vector<std::string> tabTexts(const QTabWidget* tabs)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts.push_back(tabs->tabText(i).toStdString());
    return texts;
}

// Runs action inside the next modal loop (the dialog's exec; the dialog may
// be shown before it runs).
void whenModal(std::function<void()> action, int triesLeft = 3000)
{
    // Polls about once a millisecond until the dialog is visible and an event loop runs in this
    // thread. The request blocks its caller, so whenModal must be called before it. Actions may
    // capture the test's locals by reference because the test function is still waiting in the
    // request. After the last try the action is dropped without a failure, so tests also check
    // what it should have set.
    QTimer::singleShot(1, [action, triesLeft] {
        if (standardsTablesBox && standardsTablesBox->isVisible() && QThread::currentThread()->loopLevel() > 0)
            action();
        else if (triesLeft > 0)
            whenModal(action, triesLeft - 1);
    });
}

// Gives each test a private standards folder, a fake view and fresh globals. It does not create
// the dialog: tests call box() for that, which lets one of them run every function without it.
class StandardsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        gv = new GlobalVariables;
        // The program directory is a global that outlives the test, so its value is kept here and
        // put back in TearDown.
        savedProgramDirectory = programDirectory;
        QDir root(QString::fromStdString(home.path()));
        ASSERT_TRUE(root.mkpath("program/bin"));
        ASSERT_TRUE(root.mkpath("program/standards/Piping"));
        programDirectory = home.file("program/bin/");
        // Each cell is a pair of shown text and component data. Only the NPS cells carry data
        // here, with da in metres beside the millimetres of the second column: 48.3 and da=0.0483.
        write("Piping/Small_Pipes.sta",
            makeStandardsTable(7, { "NPS", "OD (mm)" },
                { { { "1", "Pipe 1;da=0.0334" }, { "33.4", "" } }, { { "1 1/2", "Pipe 1 1/2;da=0.0483" }, { "48.3", "" } },
                    { { "2", "Pipe 2;da=0.0603" }, { "60.3", "" } } },
                "Piping", "P-Std"));
        write("Piping/Large_Pipes.sta",
            makeStandardsTable(7, { "NPS" },
                { { { "6", "Pipe 6;da=0.1683" } }, { { "8", "Pipe 8;da=0.2191" } } }, "Piping", "P-Std"));
        // Same category as the two tables above but another standard. With P-Std as the working
        // standard, a pipe request must leave this table out.
        write("Piping/Other_Pipes.sta",
            makeStandardsTable(7, { "NPS" }, { { { "3", "da=0.0889" } } }, "Piping", "Q-Std"));
        write("Piping/Flanges.sta",
            makeStandardsTable(5, { "NPS", "Bolts" }, { { { "2", "da=0.0603;m_rating=150" }, { "4", "m_rating=150" } } },
                "Piping", "F-Std"));
        write("Beams.sta",
            makeStandardsTable(31, { "Size" },
                { { { "100x55", "IPE 100;h=0.1;w=0.055" } }, { { "200x100", "IPE 200;h=0.2;w=0.1" } } }, "Structural",
                "EN 10365"));
        // Shares its standard with the beams but has its own category, so a search over categories
        // 31 and 32 has to compare rows of two tables.
        write("Columns.sta",
            makeStandardsTable(32, { "Size" }, { { { "190x200", "HE 200 A;h=0.19;w=0.2" } } }, "Structural",
                "EN 10365"));
        // The view belongs to the fixture, so the hook must be cleared in TearDown before the
        // fixture is destroyed.
        setStandardsViewHooks(&view);
        setStandardsMessageFunction(catchMessage);
        shownMessages.clear();
        // Both flags are globals that requests read or change, so they are set here rather than
        // inherited from the test that ran before.
        standardsClosestPass = true;
        noCompatibleComponents = false;
        view.standards = { { 7, "P-Std" }, { 5, "F-Std" }, { 31, "EN 10365" }, { 32, "EN 10365" } };
    }
    void TearDown() override
    {
        // The dialog goes first, while the hooks, the program directory and gv are still in place.
        // The map below refers to the dialog's tables, so its entries must not reach the next
        // test.
        deleteStandardsTablesPromptBox();
        lastTableOfCategory.clear();
        setStandardsViewHooks(nullptr);
        setStandardsMessageFunction(nullptr);
        programDirectory = savedProgramDirectory;
        delete gv;
        gv = nullptr;
    }

    void write(const std::string& name, const StandardsTableData& table)
    {
        // The file is flushed and closed when it leaves scope, before any dialog reads the folder.
        // A failed ASSERT leaves only this helper, and SetUp goes on with the next table.
        QFile file(QString::fromStdString(home.file("program/standards/" + name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(writeStandardsTable(table).c_str());
    }

    StandardsTablesPopUp* box()
    {
        // Returns the shared dialog pointer, which the tests also use directly. Creating the
        // dialog reads the folder, so the tables must have been written by then.
        EXPECT_EQ(0, createStandardsTablesPromptBox());
        return standardsTablesBox;
    }

    TempHome home;
    std::string savedProgramDirectory;
    FakeStandardsView view;
};

} // namespace

TEST_F(StandardsDialogTest, TheFolderFillsTheListsAndCombos)
{
    StandardsTablesPopUp* dialog = box();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("quill", dialog->objectName().toStdString());
    EXPECT_EQ("Standard Objects Tables", dialog->windowTitle().toStdString());
    // Four piping tables and two structural ones.
    EXPECT_EQ(6u, dialog->getAllTables().size());
    // Every table sits in the list of its own category.
    EXPECT_EQ(3u, dialog->categoryList(7)->size());
    EXPECT_EQ(1u, dialog->categoryList(5)->size());
    EXPECT_EQ(1u, dialog->categoryList(31)->size());
    // A category for which no table was loaded gives a null list, not an empty one.
    EXPECT_EQ(nullptr, dialog->categoryList(13));
    EXPECT_EQ((std::vector<std::string> { "Piping", "Structural" }), comboTexts(dialog->disciplineBox()));
    EXPECT_TRUE(dialog->disciplineBox()->isEnabled());

    // The user narrows the offer as the combos allow.
    dialog->disciplineBox()->setCurrentIndex(0);
    // QComboBox sends activated() only for a user's choice, not for setCurrentIndex(), so the test
    // emits it to stand for the click.
    emit dialog->disciplineBox()->activated(0);
    EXPECT_EQ((std::vector<std::string> { "All", "F-Std", "P-Std", "Q-Std" }), comboTexts(dialog->standardBox()));
    EXPECT_EQ((std::vector<std::string> { "All", "Flange", "Pipe" }), comboTexts(dialog->categoryBox()));
    EXPECT_EQ(4, dialog->tabWidget()->count()); // every piping table
    // Index 2 is "Pipe" in All, Flange, Pipe. Choosing it drops the flange table and leaves the
    // three pipe tables of both standards.
    emit dialog->categoryBox()->activated(2);
    EXPECT_EQ(7, dialog->getRequiredCategory());
    EXPECT_EQ((std::vector<std::string> { "Pipe" }), dialog->getRequiredCategoryNames());
    // Tabs are sorted and show spaces where the file names have underscores. The object name keeps
    // the underscore, as the check on Small_Pipes below shows.
    EXPECT_EQ((std::vector<std::string> { "Large Pipes", "Other Pipes", "Small Pipes" }),
        tabTexts(dialog->tabWidget()));
    // Index 3 is "Q-Std": narrowing to pipes did not shorten the list of standards. Its tables are
    // all pipes, so the category combo shrinks to All and Pipe.
    emit dialog->standardBox()->activated(3);
    EXPECT_EQ((std::vector<std::string> { "All", "Pipe" }), comboTexts(dialog->categoryBox()));
    EXPECT_EQ((std::vector<std::string> { "Other Pipes" }), tabTexts(dialog->tabWidget()));
    emit dialog->standardBox()->activated(2);
    // The category combo now holds only All and Pipe, so Pipe has moved from index 2 to index 1.
    emit dialog->categoryBox()->activated(1);
    EXPECT_EQ(7, dialog->getRequiredCategory());
    EXPECT_EQ((std::vector<std::string> { "Large Pipes", "Small Pipes" }), tabTexts(dialog->tabWidget()));
    // The page shown is the current table.
    dialog->tabWidget()->setCurrentIndex(1);
    ASSERT_TRUE(dialog->getCurrentTable());
    EXPECT_EQ("Small_Pipes", dialog->getCurrentTable()->getObjectName());
    EXPECT_FALSE(dialog->okButton()->isEnabled());

    // A second creation finds the dialog and makes nothing.
    EXPECT_EQ(0, createStandardsTablesPromptBox());
    EXPECT_EQ(dialog, standardsTablesBox.data());
}

TEST_F(StandardsDialogTest, ADoubleClickedPipeIsTheChoice)
{
    ASSERT_TRUE(box());
    // Makes the row nearest to 0.05 m current in the pipe tables. In Small_Pipes that is row 1,
    // since 0.0483 is 0.0017 away and 0.0603 is 0.0103 away.
    ASSERT_EQ(1, setClosestPipeData(0.05f));
    const double none[2] = { 0.0, 0.0 };
    whenModal([&] {
        EXPECT_TRUE(standardsTablesBox->okButton()->isVisible());
        EXPECT_FALSE(standardsTablesBox->closeButton()->isVisible());
        // The request fixes the category, so the user cannot switch to another one while choosing.
        EXPECT_FALSE(standardsTablesBox->categoryBox()->isEnabled());
        // The pipe tables of the working standard, each at its closest row.
        const std::vector<std::string> tabs = tabTexts(standardsTablesBox->tabWidget());
        ASSERT_EQ((std::vector<std::string> { "Large Pipes", "Small Pipes" }), tabs);
        standardsTablesBox->tabWidget()->setCurrentIndex(1);
        StandardsTable* table = standardsTablesBox->getCurrentTable();
        ASSERT_TRUE(table);
        // Still the row set before the request, because the request was told to skip its own
        // closest pass.
        EXPECT_EQ(1, table->currentRow());
        // A double click: the press makes the row current, then the click
        // itself.
        table->setCurrentCell(2, 0);
        // Emitting the signal does not move the current cell by itself, hence the setCurrentCell()
        // before it. The slot accepts the choice and ends the modal loop.
        emit table->cellDoubleClicked(2, 0);
    });
    // Lets one request keep the rows already current instead of searching for the closest ones
    // again. The request turns the flag back on.
    standardsClosestPass = false;
    EXPECT_EQ(0, showStandardsTablesPromptBox({ 7 }, -1.0, -1.0, none));
    EXPECT_TRUE(standardsClosestPass); // skipped once, set again
    float diameter = 0.0f;
    std::string component;
    EXPECT_EQ(0, getStandardPipeData(diameter, component));
    EXPECT_FALSE(standardsTablesBox->isVisible());
    EXPECT_FLOAT_EQ(0.0603f, diameter);
    EXPECT_EQ("Pipe 2;da=0.0603", component);
    // An accepted choice is remembered per category, here the table whose page was in front.
    ASSERT_EQ(1u, lastTableOfCategory.count(7));
    EXPECT_EQ("Small_Pipes", lastTableOfCategory[7]->getObjectName());
}

TEST_F(StandardsDialogTest, ClosestRowsOfPipesAndStructures)
{
    StandardsTablesPopUp* dialog = box();
    ASSERT_EQ(1, setClosestPipeData(0.05f));
    for (StandardsTable* table : *dialog->categoryList(7)) {
        if (table->getStandardName() == "P-Std") {
            // In Large_Pipes the nearest row to 0.05 is the first one, with 0.1683 against 0.2191.
            EXPECT_EQ(table->getObjectName() == "Small_Pipes" ? 1 : 0, table->currentRow()) << table->getObjectName();
        }
    }

    // The table with the nearest section comes to the front.
    EXPECT_EQ(1, setClosestStructureData({ 31, 32 }, 0.19, 0.2));
    EXPECT_EQ("Columns", dialog->getCurrentTable()->getObjectName());
    float h = 0, w = 0, wb = 0, fg = 0, slope = 0;
    std::string component;
    EXPECT_EQ(0, getStandardStructureData(32, h, w, wb, fg, slope, component));
    EXPECT_FLOAT_EQ(0.19f, h);
    EXPECT_FLOAT_EQ(0.2f, w);
    // The row's data names only h and w, so this slope is not read from the table.
    EXPECT_FLOAT_EQ(0.0872665f, slope);
    EXPECT_EQ("HE 200 A;h=0.19;w=0.2", component);
    // IPE 200 is 0.01 off in height and exact in width; IPE 100 is off by 0.11 and 0.045.
    EXPECT_EQ(1, setClosestStructureData({ 31 }, 0.21, 0.1));
    EXPECT_EQ(0, getStandardStructureData(31, h, w, wb, fg, slope, component));
    EXPECT_EQ("IPE 200;h=0.2;w=0.1", component);
}

TEST_F(StandardsDialogTest, RequestsThatCannotBeMetSayWhy)
{
    ASSERT_TRUE(box());
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::vector<int> codes;
        double values[2];
        std::string message;
        int optionsShown;
    };
    const std::vector<Case> cases = {
        { "no working standard", [this] { view.standards.erase(7); }, { 7 }, { 0, 0 },
            "No working standard set for Pipe.\nPlease choose a standard from:\n3D Options -> Standards", 1 },
        { "no row of the size", [] {}, { 7 }, { 99, 0 },
            "No compatible components found.\nPlease check your component constraints.\n", 0 },
        { "no table of the working standard", [this] { view.standards[7] = "Nobody's"; }, { 7 }, { 0, 0 },
            "No compatible components found.\nPlease check your component constraints.\n", 0 },
    };
    for (const Case& c : cases) {
        // Every case starts from the same working standard, and its setUp then changes it, so one
        // case's change cannot leak into the next.
        view.standards = { { 7, "P-Std" } };
        view.optionsShown = 0;
        shownMessages.clear();
        // Shown beforehand so that finding it hidden afterwards proves that the failed request
        // closed it.
        standardsTablesBox->show();
        c.setUp();
        // No action is queued for a modal loop, so the request has to fail before it starts one;
        // otherwise nothing would end the wait.
        EXPECT_EQ(-1, showStandardsTablesPromptBox(c.codes, -1.0, -1.0, c.values)) << c.what;
        ASSERT_FALSE(shownMessages.empty()) << c.what;
        EXPECT_EQ(c.message, shownMessages.front()) << c.what;
        EXPECT_EQ(c.optionsShown, view.optionsShown) << c.what;
        EXPECT_FALSE(standardsTablesBox->isVisible()) << c.what;
        EXPECT_FALSE(noCompatibleComponents) << c.what; // reported, so cleared
    }
}

TEST_F(StandardsDialogTest, ASingleRowLeftIsAcceptedWithoutAsking)
{
    ASSERT_TRUE(box());
    // Of the working standard's pipes only the second row of a one-column
    // table is size 8; the table's first row was current until then.
    const double eight[2] = { 8, 0 };
    // The size 8 is matched against the NPS text. One row fits, so the request returns 0 without a
    // modal loop, and the diameter 0.2191 shows that the current row moved off the first one,
    // 0.1683.
    EXPECT_EQ(0, showStandardsTablesPromptBox({ 7 }, -1.0, -1.0, eight));
    float diameter = 0;
    std::string component;
    EXPECT_EQ(0, getStandardPipeData(diameter, component));
    EXPECT_FLOAT_EQ(0.2191f, diameter);
    EXPECT_EQ("Pipe 8;da=0.2191", component);
}

TEST_F(StandardsDialogTest, BrowsingOffersCloseOnly)
{
    ASSERT_TRUE(box());
    bool closeShown = false;
    bool combosEnabled = false;
    whenModal([&] {
        // Read while the dialog is open, because a child's isVisible() is false once its window is
        // hidden.
        closeShown = standardsTablesBox->closeButton()->isVisible() && !standardsTablesBox->okButton()->isVisible()
            && !standardsTablesBox->cancelButton()->isVisible();
        combosEnabled = standardsTablesBox->disciplineBox()->isEnabled() && standardsTablesBox->standardBox()->isEnabled();
        standardsTablesBox->closeButton()->click();
    });
    const double none[2] = { 0.0, 0.0 };
    // Category 0 asks for browsing instead of a choice, so closing returns -1, the same code as a
    // cancelled request.
    EXPECT_EQ(-1, showStandardsTablesPromptBox({ 0 }, -1.0, -1.0, none));
    EXPECT_TRUE(closeShown);
    EXPECT_TRUE(combosEnabled);
}

TEST_F(StandardsDialogTest, EveryWayOutLetsTheOperationFilterGo)
{
    ASSERT_TRUE(box());
    // A 3D operation holds the input while the requests run.
    QWidget viewWidget;
    OperationEventFilter filter(&viewWidget);
    ASSERT_EQ(&filter, OperationEventFilter::current());
    const double none[2] = { 0.0, 0.0 };
    const double tooBig[2] = { 99, 0 };

    view.standards.erase(7); // an early way out: no working standard
    EXPECT_EQ(-1, showStandardsTablesPromptBox({ 7 }, -1.0, -1.0, none));
    EXPECT_EQ(0, filter.suspendCount());
    // The polish function reports differently from the show function: 0 is its failure and 1 its
    // success.
    EXPECT_EQ(0, polishStandardsTablesPromptBox({ 7 }, none));
    EXPECT_EQ(0, filter.suspendCount());

    view.standards[7] = "P-Std";
    EXPECT_EQ(-1, showStandardsTablesPromptBox({ 7 }, -1.0, -1.0, tooBig)); // nothing compatible
    EXPECT_EQ(0, filter.suspendCount());

    // Starts at 0, so the check for 1 also fails if the queued action never ran.
    int suspendedWhileShown = 0;
    whenModal([&] {
        suspendedWhileShown = filter.suspendCount();
        standardsTablesBox->cancelButton()->click();
    });
    EXPECT_EQ(-1, showStandardsTablesPromptBox({ 7 }, -1.0, -1.0, none)); // cancelled
    // Exactly one suspension is held while the dialog is open, and one release brings the count
    // back to 0.
    EXPECT_EQ(1, suspendedWhileShown);
    EXPECT_EQ(0, filter.suspendCount());
    EXPECT_EQ(1, polishStandardsTablesPromptBox({ 7 }, none));
    EXPECT_EQ(0, filter.suspendCount());
}

TEST_F(StandardsDialogTest, WithoutTheDialogEveryFunctionFails)
{
    const double none[2] = { 0.0, 0.0 };
    float f = 0;
    std::string s;
    EXPECT_EQ(-1, showStandardsTablesPromptBox({ 7 }, -1.0, -1.0, none));
    EXPECT_EQ(0, polishStandardsTablesPromptBox({ 7 }, none));
    EXPECT_EQ(-1, setClosestPipeData(0.1f));
    // This overload takes a category and the size values and answers with a bool, unlike the one
    // above, which returns a code.
    EXPECT_FALSE(setClosestPipeData(7, none));
    EXPECT_EQ(-1, setClosestStructureData({ 31 }, 0.1, 0.1));
    EXPECT_EQ(-1, setClosestSphereData(0.1f));
    EXPECT_EQ(-1, getStandardPipeData(f, s));
    EXPECT_EQ(-1, getStandardStructureData(31, f, f, f, f, f, s));
    EXPECT_EQ(-1, getStandardSphereData(f, nullptr));
}

TEST_F(StandardsDialogTest, TablesThatCannotBeShownAreRefused)
{
    StandardsTablesPopUp* dialog = box();
    const std::size_t before = dialog->getAllTables().size();
    EXPECT_EQ(-1, dialog->addTable(nullptr));
    // A file that is no table.
    const std::string broken = home.file("broken.sta");
    QFile file(QString::fromStdString(broken));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("orvNT standards table 1\nrows\tmany\n");
    file.close();
    // The row count in the file is a word, so no table can be read from it, and -2 tells this
    // apart from the null table's -1.
    EXPECT_EQ(-2, dialog->addTable(createStandardsTableData(broken.c_str(), 7)));
    // Rows but no columns: the populate failure, told to the user.
    const std::string empty = home.file("empty.sta");
    QFile emptyFile(QString::fromStdString(empty));
    ASSERT_TRUE(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.write(writeStandardsTable(makeStandardsTable(7, {}, { {} })).c_str());
    emptyFile.close();
    SeenBox seen;
    // Queued before the call, because the message box blocks addTable() until it is answered.
    answerNextBox(clickStandard(QMessageBox::Ok), &seen);
    EXPECT_EQ(-4, dialog->addTable(createStandardsTableData(empty.c_str(), 7)));
    EXPECT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.contains("Failure to populate Standard Objects Table"));
    // The row and column counts of the refused table: one row, no columns.
    EXPECT_TRUE(seen.text.contains("1  0"));
    EXPECT_EQ(before, dialog->getAllTables().size());
    // Files the user picks are added to their category.
    QFile more(QString::fromStdString(home.file("More_Flanges.sta")));
    ASSERT_TRUE(more.open(QIODevice::WriteOnly));
    more.write(writeStandardsTable(makeStandardsTable(5, { "NPS" }, { { { "3", "da=0.0889" } } })).c_str());
    more.close();
    // Adds to the flange table loaded from the folder, which makes two in category 5. Refused
    // files change no list.
    EXPECT_EQ(0, dialog->addTablesOfCategory({ QString::fromStdString(home.file("More_Flanges.sta")) }, 5));
    EXPECT_EQ(2u, dialog->categoryList(5)->size());
    EXPECT_EQ(-2, dialog->addTablesOfCategory({ QString::fromStdString(broken) }, 5));
}

TEST(StandardsTableWidget, RowsAndColumnsFollowValuesAndConstraints)
{
    QWidget page;
    StandardsTableData data = makeStandardsTable(7, { "Sch 40", "Sch 80" },
        { { { "2", "da=0.0603;m_sch=40" }, { "2", "da=0.0603;m_sch=80" } },
            { { "3", "da=0.0889;m_sch=40" }, { "-", "m_sch=80" } } });
    // The table lives on the stack with page as its Qt parent. Declared after page and data, it is
    // destroyed before them, so page never tries to delete it and the data it was given outlives
    // it.
    StandardsTable table(&page, "Pipes", data.getRowCount(), data.getColumnCount());
    table.setTableData(&data);
    ASSERT_EQ(0, table.populateFields());
    EXPECT_EQ("Sch 80", table.horizontalHeaderItem(1)->text().toStdString());
    EXPECT_EQ("3", table.item(1, 0)->text().toStdString());

    const double three[2] = { 3, 0 };
    EXPECT_TRUE(table.filterRows(three, {}));
    EXPECT_EQ(1, table.visibleRowCount());
    EXPECT_TRUE(table.isRowHidden(0));
    // Row 1 has m_sch=40 in its first cell and m_sch=80 in its second, so only the first column
    // still has a fitting cell.
    EXPECT_TRUE(table.filterRows(three, { { "m_sch", "40" } }));
    EXPECT_EQ(1, table.visibleColumnCount());
    EXPECT_TRUE(table.isColumnHidden(1));
    const double four[2] = { 4, 0 };
    // No row has size 4, so false tells the caller that this table has nothing to offer.
    EXPECT_FALSE(table.filterRows(four, {}));
    const double all[2] = { 0, 0 };
    EXPECT_TRUE(table.filterRows(all, { { "m_sch", "99" } })); // every row, whatever matched
    EXPECT_EQ(2, table.visibleRowCount());
    // Filtering without constraints brings back the columns that an earlier call had hidden.
    EXPECT_TRUE(table.filterRows(all, {}));
    EXPECT_EQ(2, table.visibleColumnCount());
}

TEST(StandardsTableWidget, ConnectionTypes)
{
    struct Case {
        const char* ct;
        // The key is matched against the first number of a triple in "ct" and the pair against the
        // other two, of which only the last decides. In "1,2,3", { 1, { 9, 3 } } matches because 3
        // equals 3, though 9 is not 2.
        std::map<int, std::pair<int, int>> required;
        bool matches;
    };
    const Case cases[] = {
        { "1,2,3", { { 1, { 9, 3 } } }, true }, // the first number takes no part
        { "1,2,3,4,5,6", { { 4, { 0, 6 } } }, true },
        { "1,2,3", { { 1, { 2, 4 } } }, false },
        { "1,2,3,4", { { 1, { 2, 3 } } }, false }, // not triples
        { "1,2,3", {}, false },
        { "x,2,3", { { 0, { 0, 3 } } }, true }, // no number reads as 0
        { "1\\,2,3,4", { { 0, { 3, 4 } } }, true }, // an escaped comma does not cut
        { nullptr, {}, true }, // no "ct" at all
    };
    for (const Case& c : cases) {
        QWidget page;
        // "ct" sits in the second cell of the only row, so looking at the first cell alone would
        // not find it. A null ct leaves that cell without data, and then nothing restricts the
        // match.
        StandardsTableData data = makeStandardsTable(
            7, { "A", "B" }, { { { "1", "da=1" }, { "1", c.ct ? std::string("ct=") + c.ct : std::string() } } });
        StandardsTable table(&page, "T", 1, 2);
        table.setTableData(&data);
        EXPECT_EQ(c.matches, table.connectionTypesMatch(c.required)) << (c.ct ? c.ct : "none");
    }
}
