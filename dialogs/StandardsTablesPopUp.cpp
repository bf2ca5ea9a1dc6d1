/*
 * Runs the dialog in which the user picks a component from standards tables, one tab per table.
 * addTable files a table by object name in allTables and, for a listed category, in that
 * category's list, and records its discipline, standard and category in standardsCatalogue, which
 * fills the combos. A combo choice or setRequiredCategories sets the working values and ends in
 * refreshTables, which takes the tabs away and adds the matching ones again. The setClosest and
 * parameter methods then work on what is left, so tables have to be loaded before requirements are
 * set.
 */
#include "dialogs/StandardsTablesPopUp.h"

#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsTable.h"
#include "dialogs/StandardsViewHooks.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/standards/StandardsFolder.h"
#include "model/standards/StandardsTableFile.h"
#include "services/Messages.h"
#include "services/Progress.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <new>
#include <set>

// True while refreshTables rebuilds the tabs. Adding and removing tabs makes the tab widget emit
// currentChanged, and tableChanged ignores those signals as long as this is set.
bool standardsRefreshing = false;
// Outcome of the last filtering in showTablesOfCategory: true when its filters dropped every
// table. The setClosest and parameter methods test it right after setRequiredCategories and give
// up with -1.
bool noCompatibleComponents = false;
// Discipline -> standard -> entry with a category. A standard occurs once per category it offers,
// so code that lists standards has to remove repeats. Filled by addTable, emptied by the dialog's
// destructor.
StandardsCatalogue standardsCatalogue;

namespace {

// Points to a flag that belongs to the caller. addTraversedTables resets the flag to false after a
// walk, so setting it traces one walk.
bool* tablesTraceFlag = nullptr;

// The categories with a list of their own; every other code lives in
// allTables only.
const int listedCategories[] = { 2, 4, 5, 7, 14, 26, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 43, 44 };

struct NewTableCaption {
    int category;
    const char* caption;
};

// Titles of the file browser that newTableButton opens. A category without a row here, such as 44,
// gets an empty title.
const NewTableCaption newTableCaptions[] = {
    { 2, "New Standard Dished End Tables" }, { 4, "New Standard Spheres Tables" },
    { 5, "New Standard Flange Tables" }, { 7, "New Standard Pipes Tables" },
    { 14, "New Standard Square Section Tables" }, { 26, "New Standard Valve Tables" },
    { 28, "New Standard Elbow Tables" }, { 29, "New Standard Reducer Tables" }, { 30, "New Standard Tee Tables" },
    { 31, "New Standard Universal Beams Tables" }, { 32, "New Standard Universal Columns Tables" },
    { 33, "New Standard Channel Tables" }, { 34, "New Standard Angle Tables" },
    { 35, "New Standard Round Section Tables" }, { 36, "New Standard Actuators Tables" },
    { 38, "New Standard Nozzles Tables" }, { 39, "New Standard Equipment Tables" },
    { 40, "New Standard Olets Tables" }, { 41, "New Standard Bend Tables" }, { 43, "New Standard Spacers Tables" },
};

// 38 is here although selectWorkingDiscipline gives it the equipment discipline: a later test
// there overrides the piping one.
const int pipingCategories[] = { 2, 5, 7, 26, 28, 29, 30, 36, 38, 39, 40, 41 };
const int structuralCategories[] = { 10, 11, 12, 13, 14, 31, 32, 33, 34, 35 };

template <std::size_t N> bool oneOf(int code, const int (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

void logLine(const std::string& text) { logStream() << text << std::endl; }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Keeps the list ordered by object name. upper_bound puts a table behind those with an equal name,
// so tables of the same name stay in the order they were added.
void insertSorted(StandardsTableList& list, StandardsTable* table)
{
    const std::string name = table->getObjectName();
    const auto at = std::upper_bound(list.begin(), list.end(), name,
        [](const std::string& n, const StandardsTable* t) { return n < t->getObjectName(); });
    list.insert(at, table);
}

// Selects, from the last item down, the item whose text is text; the first
// item when none is.
void selectItemText(QComboBox* combo, const std::string& text)
{
    // Item 0 is never compared: the search stops there, which makes it the fallback. With three
    // items it tests 2, then 1, then settles on 0. An empty combo starts at -1 and is left alone.
    int n = combo->count() - 1;
    while (n > 0 && combo->itemText(n).toStdString() != text)
        --n;
    if (combo->count() > 0)
        combo->setCurrentIndex(std::max(n, 0));
}

// An empty value drops the label too. Label "Diameter" with value "100" gives a text ending in
// "Diameter: 100".
std::string noComponentsMessage(const std::string& label, const std::string& value)
{
    if (value.empty())
        return "No compatible components found.\n";
    return "No compatible components found for\n\n " + label + ": " + value + "\n\n";
}

} // namespace

void setStandardsTablesTraceFlag(bool* flag) { tablesTraceFlag = flag; }
bool* standardsTablesTraceFlag() { return tablesTraceFlag; }

// Builds the widgets first, then sets the texts, and connects the signals last, so that nothing
// done while building reaches the slots.
StandardsTablesPopUp::StandardsTablesPopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? name : "StandardsTablesPopUp");
    setModal(modal);
    // Indexing creates an empty list per listed category. addTable looks lists up without creating
    // them, so a category missing here stays in allTables alone and listOrAll falls back to that.
    for (int code : listedCategories)
        categoryLists[code];

    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->setObjectName("StandardsTablesPopUpLayout");
    dialogLayout->setContentsMargins(11, 11, 11, 11);
    dialogLayout->setSpacing(6);

    tablesGroupBox = new QGroupBox(this);
    tablesGroupBox->setObjectName("tablesGroupBox");
    tablesGroupBox->setMinimumSize(450, 120);
    QFont bold = tablesGroupBox->font();
    bold.setWeight(QFont::Bold);
    tablesGroupBox->setFont(bold);
    auto* groupGrid = new QGridLayout(tablesGroupBox);
    groupGrid->setSpacing(6);
    groupGrid->setContentsMargins(11, 11, 11, 11);
    groupGrid->setAlignment(Qt::AlignTop);

    auto* layout8 = new QGridLayout();
    layout8->setObjectName("layout8");
    layout8->setSpacing(0);
    QFont normal = font();
    normal.setWeight(QFont::Normal);
    auto label = [&](const char* objectName) {
        auto* l = new QLabel(tablesGroupBox);
        l->setObjectName(objectName);
        l->setFont(normal);
        return l;
    };
    auto combo = [&](const char* objectName) {
        auto* c = new QComboBox(tablesGroupBox);
        c->setObjectName(objectName);
        c->setEditable(false);
        c->setDuplicatesEnabled(false);
        c->setFont(normal);
        return c;
    };
    disciplineLabel = label("DisciplineLabel");
    standardLabel = label("StandardLabel");
    categoryLabel = label("CategoryLabel");
    disciplineCombo = combo("disciplineCombo");
    standardCombo = combo("standardCombo");
    categoryComboBox = combo("categoryComboBox");
    QFont italic = normal;
    italic.setItalic(true);
    categoryComboBox->setFont(italic);
    layout8->addWidget(disciplineLabel, 0, 1);
    layout8->addWidget(disciplineCombo, 0, 3);
    layout8->addWidget(standardLabel, 1, 1);
    layout8->addWidget(standardCombo, 1, 3);
    layout8->addWidget(categoryLabel, 1, 5);
    layout8->addWidget(categoryComboBox, 1, 7);
    // Row and column of the stretching gaps: labels and combos sit in the odd columns 1, 3, 5 and
    // 7, the gaps in the even ones.
    const int spacers[][2] = { { 0, 0 }, { 1, 0 }, { 0, 2 }, { 1, 2 }, { 1, 4 }, { 1, 6 }, { 1, 8 } };
    for (const auto& at : spacers)
        layout8->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), at[0], at[1]);
    groupGrid->addLayout(layout8, 0, 0, 1, 3);

    tablesTabWidget = new QTabWidget(tablesGroupBox);
    tablesTabWidget->setObjectName("tablesTabWidget");
    QFont small = normal;
    small.setPointSize(8);
    tablesTabWidget->setFont(small);
    tablesTabWidget->setTabPosition(QTabWidget::South);
    tablesTabWidget->setTabShape(QTabWidget::Triangular);
    groupGrid->addWidget(tablesTabWidget, 2, 0, 1, 3);
    dialogLayout->addWidget(tablesGroupBox);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("Layout110");
    buttons->setSpacing(6);
    auto button = [&](const char* objectName) {
        auto* b = new QPushButton(this);
        b->setObjectName(objectName);
        // Qt makes push buttons in a dialog auto-default, so Enter could press one of them. With
        // it off, Enter does not trigger a button.
        b->setAutoDefault(false);
        return b;
    };
    okPushButton = button("okPushButton");
    cancelPushButton = button("cancelPushButton");
    closePushButton = button("closePushButton");
    buttons->addWidget(okPushButton);
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(cancelPushButton);
    buttons->addWidget(closePushButton);
    dialogLayout->addLayout(buttons);

    resize(600, 500);
    setWidgetTexts();

    connect(cancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(closePushButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(okPushButton, &QPushButton::clicked, this, &StandardsTablesPopUp::accept);
    // activated comes from a choice by the user, not from setCurrentIndex or from filling a combo.
    // The code can therefore set up the combos without starting a refresh at each step;
    // currentIndexChanged would start one.
    connect(disciplineCombo, qOverload<int>(&QComboBox::activated), this,
        &StandardsTablesPopUp::disciplineCategoryChanged);
    connect(standardCombo, qOverload<int>(&QComboBox::activated), this, &StandardsTablesPopUp::standardCategoryChanged);
    connect(categoryComboBox, qOverload<int>(&QComboBox::activated), this,
        &StandardsTablesPopUp::objectCategoryChanged);
    // currentChanged also comes when code changes the tabs. For no page the index is -1 and the
    // widget null, which matches no table and leaves currentTable null.
    connect(tablesTabWidget, &QTabWidget::currentChanged, this,
        [this](int index) { tableChanged(tablesTabWidget->widget(index)); });
    setTabOrder(disciplineCombo, standardCombo);
    setTabOrder(standardCombo, categoryComboBox);
    setTabOrder(categoryComboBox, tablesTabWidget);
    setTabOrder(tablesTabWidget, okPushButton);
    setTabOrder(okPushButton, cancelPushButton);
}

// removeTab does not delete a page, and the page stays a descendant of the tab widget. Deleting
// the tab widget therefore also frees the tables that have no tab at the moment.
StandardsTablesPopUp::~StandardsTablesPopUp()
{
    // The table widgets go with their pages (children of the tab widget);
    // their data goes with tableData after them.
    delete tablesTabWidget;
    tablesTabWidget = nullptr;
    currentTable = nullptr;
    // The catalogue told what these tables offer.
    standardsCatalogue.clear();
}

// Also empties the three combos, so calling it again later loses their items until the fill
// methods run.
void StandardsTablesPopUp::setWidgetTexts()
{
    setWindowTitle(tr("Standard Objects Tables"));
    tablesGroupBox->setTitle(tr("Object Tables"));
    disciplineLabel->setText(tr("Discipline"));
    disciplineLabel->setToolTip(tr("Discipline"));
    standardLabel->setText(tr("Standard"));
    standardLabel->setToolTip(tr("Appropriate Standard for 'Discipline'"));
    categoryLabel->setText(tr("Category"));
    categoryLabel->setToolTip(tr("Object Categories available within 'Standard'"));
    okPushButton->setText(tr("OK"));
    okPushButton->setToolTip(tr("Fit the selected object."));
    cancelPushButton->setText(tr("Cancel"));
    cancelPushButton->setToolTip(tr("Cancel the fit."));
    closePushButton->setText(tr("Close"));
    closePushButton->setToolTip(tr("Quit the dialogue."));
    disciplineCombo->clear();
    standardCombo->clear();
    categoryComboBox->clear();
}

// ---- tables ----

const StandardsTableList* StandardsTablesPopUp::categoryList(int code) const
{
    const auto it = categoryLists.find(code);
    return it == categoryLists.end() ? nullptr : &it->second;
}

// For a code without a list the result is allTables itself, not a copy. refreshTables compares
// addresses to recognise this case.
const StandardsTableList& StandardsTablesPopUp::listOrAll(int code) const
{
    const StandardsTableList* list = categoryList(code);
    return list ? *list : allTables;
}

// Means that the table has a tab, not that its tab is the current one.
bool StandardsTablesPopUp::pageShown(const StandardsTable* table) const
{
    return table && tablesTabWidget->indexOf(table->getParentPage()) >= 0;
}

// Takes away the tab alone. The page and its table live on in the lists, so showTablesOfCategory
// can add them again; a table without a tab is left as it is.
void StandardsTablesPopUp::removePage(StandardsTable* table)
{
    const int index = tablesTabWidget->indexOf(table->getParentPage());
    if (index >= 0)
        tablesTabWidget->removeTab(index);
}

// Takes ownership of raw at once, so every failure after the null test frees it. Returns 0, -1 for
// null, -2 for an unreadable file, -3 when memory runs out and -4 when the grid cannot be filled.
// Lists and catalogue are touched only after the grid is filled, so a failed table leaves no
// pointer behind.
int StandardsTablesPopUp::addTable(StandardsTableData* raw)
{
    if (!raw) {
        logLine("StandardsTablesPopUp::addTable ==> tableData is NULL!");
        return -1;
    }
    std::unique_ptr<StandardsTableData> data(raw);
    // A table made from a file name alone is read here; one from the
    // folder walk comes filled.
    if (data->getColumnCount() == 0 && data->getRowCount() == 0) {
        const StandardsFileResult read = readStandardsTableFile(data->getFullFileName(), *data);
        if (!read.ok()) {
            logLine("StandardsTablesPopUp::addTable ==> failed to extract data from file!");
            logLine("StandardsTablesPopUp::addTable ==> " + data->getFullFileName() + ": " + read.text());
            showStatusMessage(("The standards table " + data->getFullFileName() + " cannot be read: " + read.text())
                                  .c_str());
            return -2;
        }
    }
    const std::string caption = replaceAllOf(getBaseName(data->getFullFileName()), "_", " ");
    const int rows = data->getRowCount();
    const int columns = data->getColumnCount();
    QWidget* page = nullptr;
    StandardsTable* table = nullptr;
    try {
        page = new QWidget(tablesTabWidget);
        page->setObjectName("tab");
        page->resize(200, 200);
        table = new StandardsTable(page, caption, rows, columns);
    } catch (const std::bad_alloc&) {
        // page is still null when its own allocation failed, and deleting null does nothing.
        // Otherwise the page exists but its table does not.
        delete page;
        reportOutOfMemory();
        return -3;
    }
    // The page is a child of the tab widget but not yet a tab. Unless hidden, it would appear on
    // top of the tabs as soon as the tab widget is shown.
    page->hide();
    table->setTableData(data.get());
    if (standardsDebug)
        logStream() << "StandardsTablesPopUp::addTable ==> new table " << static_cast<const void*>(table)
                    << " has caption, numRows, numColumns = " << caption << " " << rows << " " << columns
                    << std::endl;
    if (table->populateFields() != 0) {
        // The table sits on the page and goes with it. The data is still held by data and is freed
        // on return.
        delete page;
        logLine("StandardsTablesPopUp::addTable ==> input values are invalid!!");
        return -4;
    }
    // Every table goes into allTables; one of category 7 also goes into the list of 7, while one
    // of category 10, which has no list, does not go anywhere else.
    insertSorted(allTables, table);
    const auto list = categoryLists.find(data->getCategory());
    if (list != categoryLists.end())
        insertSorted(list->second, table);
    table->selectFirstRow();

    // The catalogue offers what the tables hold.
    auto& standards = standardsCatalogue[data->getDisciplineName()];
    // One entry per pair of standard and category: two pipe tables of one standard give a single
    // entry with 7, and an elbow table of that standard adds a second one with 28.
    bool known = false;
    const auto range = standards.equal_range(data->getStandardName());
    for (auto it = range.first; it != range.second; ++it)
        known = known || it->second.category == data->getCategory();
    if (!known)
        standards.emplace(data->getStandardName(), StandardsCatalogueEntry { data->getCategory() });
    // Comes last because the move empties data, which the lines above still use. The object itself
    // does not move, so the pointer given to the table stays valid.
    tableData.push_back(std::move(data));
    return 0;
}

// Loads the tables found under the standards directory and offers their disciplines. A table that
// addTable rejects does not stop the walk.
void StandardsTablesPopUp::addTraversedTables()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    StandardsFolderWalk walk(StandardsTableData::getStandardsDirectory());
    unsigned i = 0;
    while (std::unique_ptr<StandardsTableData> table = walk.next()) {
        // Name and sizes are read before addTable takes the table, since it may already be freed
        // when the trace line is written.
        const std::string file = table->getFullFileName();
        const int rows = table->getRowCount();
        const int columns = table->getColumnCount();
        const int added = addTable(table.release());
        if (tablesTraceFlag && *tablesTraceFlag)
            logStream() << "StandardsTablesPopUp::addTraversedTables ==> " << file << ": " << rows << " rows, "
                        << columns << " columns, result " << added << std::endl;
        updateProgressMeter(i++, 0, false);
    }
    killProgressMeter();
    QGuiApplication::restoreOverrideCursor();
    if (tablesTraceFlag)
        *tablesTraceFlag = false;
    // Files the walk could not read are reported after it, once the progress meter is gone and the
    // normal cursor is back.
    for (const std::string& skipped : walk.skipped())
        showStatusMessage(("Standards table not read: " + skipped).c_str());
    disciplineCombo->clear();
    standardCombo->clear();
    categoryComboBox->clear();
    // selectWorkingDiscipline copies these into workingDiscipline, which is compared exactly with
    // the disciplines of the tables. A different spelling here would make those tables fail the
    // filter.
    pipingName = "Piping";
    structuralName = "Structural";
    equipmentName = "Equipment";
    // Fills just the first combo. The standards and categories follow when a discipline is chosen
    // or required.
    fillDisciplineCombo();
}

// Returns 0 when there is nothing to add, -1 when no table data can be created for a file and -2
// when addTable fails. It stops at the first failure, before the refresh; tables added up to then
// stay in the lists.
int StandardsTablesPopUp::addTablesOfCategory(const QStringList& files, int category)
{
    if (files.isEmpty())
        return 0;
    logStream() << "Adding " << files.size() << " standard object tables: " << std::endl;
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        logStream() << " adding " << file.toStdString() << std::endl;
        StandardsTableData* data = createStandardsTableData(file.toStdString().c_str(), category);
        if (!data)
            return -1;
        if (addTable(data) != 0)
            return -2;
    }
    refreshTables();
    return 0;
}

void StandardsTablesPopUp::deleteTableButton() { }

void StandardsTablesPopUp::newTableButton()
{
    const int category = getCurrentCategory();
    if (category == 1) {
        logLine("StandardsTablesPopUp::newTableButton ==> unknown object category!");
        return;
    }
    QString caption;
    for (const NewTableCaption& entry : newTableCaptions)
        if (entry.category == category)
            caption = tr(entry.caption);
    // A cancelled browser returns no files, which addTablesOfCategory answers with 0, so
    // cancelling does not log an error.
    const QStringList files = popupFileBrowser(QString(), "*.sta", caption);
    if (addTablesOfCategory(files, category) != 0)
        logLine("StandardsTablesPopUp::newTableButton ==> unable to add tables!");
}

QStringList StandardsTablesPopUp::popupFileBrowser(
    const QString& directory, const QString& filter, const QString& caption)
{
    // Qt writes the filter the user ends up with through this pointer, so it gets a local copy
    // instead of the constant argument.
    QString selected = filter;
    return QFileDialog::getOpenFileNames(
        this, caption, directory, filter, &selected, QFileDialog::DontResolveSymlinks);
}

// Finds the table on a page and makes it current. Without a hit currentTable stays as it is, so
// tableChanged can search several lists in a row without losing an earlier hit. index is then the
// length of the list.
bool StandardsTablesPopUp::findTableOfCategory(const StandardsTableList& list, QWidget* page, int& index)
{
    index = 0;
    for (StandardsTable* table : list) {
        if (table->getParentPage() == page) {
            currentTable = table;
            return true;
        }
        ++index;
    }
    return false;
}

void StandardsTablesPopUp::tableChanged(QWidget* page)
{
    if (standardsRefreshing)
        return;
    // A change of page disables OK; enableOkButton turns it on again.
    okPushButton->setEnabled(false);
    currentTable = nullptr;
    int index = 0;
    for (const std::string& name : requiredCategoryNames) {
        const int code = StandardsTableData::getCategoryCode(name);
        // Codes 0 and 1 stand for no particular category, so the page is looked up among all
        // tables.
        if (code == 0 || code == 1)
            findTableOfCategory(allTables, page, index);
        else if (const StandardsTableList* list = categoryList(code))
            findTableOfCategory(*list, page, index);
    }
    if (requiredCategoryNames.empty())
        findTableOfCategory(allTables, page, index);
}

void StandardsTablesPopUp::hideTablesOfCategory(const StandardsTableList& list)
{
    const double all[2] = { 0.0, 0.0 };
    for (StandardsTable* table : list) {
        // A first value of 0 shows every row again. This undoes what an earlier setClosestData
        // hid, so that the next request starts from full tables.
        table->filterRows(all, StandardsParameters());
        removePage(table);
    }
}

// Filters list by discipline, standard, category and connection types and gives each table kept a
// tab. It adds to the tabs already there, since refreshTables calls it once per required category.
// When nothing is kept it sets noCompatibleComponents, hides the dialog and tells the user.
void StandardsTablesPopUp::showTablesOfCategory(const StandardsTableList& list, unsigned requiredIndex)
{
    const int n = static_cast<int>(list.size());
    if (n < 1) {
        logStream() << "StandardsTablesPopUp::showTablesOfCategory ==> invalid number of files = " << n << std::endl;
        currentTable = nullptr;
        return;
    }
    if (requiredIndex >= static_cast<unsigned>(n))
        logStream() << "StandardsTablesPopUp::showTablesOfCategory ==> invalid requiredIndex = " << requiredIndex
                    << "! Num files = " << n << ". Setting index to 0." << std::endl;
    // An empty name and "All" both switch a filter off, as do the category codes -1, 0 and 1.
    const bool byDiscipline = !workingDiscipline.empty() && workingDiscipline != "All";
    const bool byStandard = !workingStandard.empty() && workingStandard != "All";
    const bool byCategory = requiredCategory != -1 && requiredCategory != 0 && requiredCategory != 1;
    const bool byConnection = !connectionConstraints.empty();

    // The list's own order (by object name), so that the tabs come in the
    // same order every time.
    StandardsTableList candidates = list;
    // Counts tables whose data is not populated yet; it decides whether a progress box is shown
    // and how long it runs. Tables without data are not counted.
    auto pendingOf = [](const StandardsTableList& tables) {
        return static_cast<int>(std::count_if(tables.begin(), tables.end(),
            [](const StandardsTable* t) { return t->getTableData() && !t->getTableData()->isPopulated(); }));
    };
    int pending = pendingOf(candidates);
    const bool progress = byConnection && pending > 0;
    if (progress) {
        startProgressPromptBox("Populating Standard Component Table", pending + 1, false);
        updateProgressMeter(0, 0, false);
        updateProgressMeter(1, 0, false);
    }
    StandardsTableList kept;
    unsigned step = 1;
    for (StandardsTable* table : candidates) {
        StandardsTableData* data = table->getTableData();
        bool drop = (byDiscipline && table->getDisciplineName() != workingDiscipline)
            || (byStandard && table->getStandardName() != workingStandard);
        // The category is tested only for data that has points; a table without any passes. The
        // code of its object name has to equal that of one required name, so with 31 and 32
        // required a table of either stays.
        if (!drop && data) {
            std::vector<Vector3f> points;
            data->getPoints(points);
            if (!points.empty() && byCategory) {
                const int code = StandardsTableData::getCategoryCode(data->getObjectName());
                bool offered = false;
                for (const std::string& name : requiredCategoryNames)
                    offered = offered || StandardsTableData::getCategoryCode(name) == code;
                drop = !offered;
            }
        }
        // Looked at last and skipped for tables already dropped, because this test has to go into
        // the cells of the table.
        if (!drop && byConnection && !table->connectionTypesMatch(connectionConstraints))
            drop = true;
        if (!drop)
            kept.push_back(table);
        if (progress)
            updateProgressMeter(++step, 0, false);
    }
    if (progress)
        killProgressMeter();
    if (kept.empty()) {
        noCompatibleComponents = true;
        const std::string message = noComponentsMessage(constraintLabel, constraintValue)
            + "Please check your working standards.\n" + "3D Options -> Standards";
        hide();
        standardsMessage(message.c_str(), MessageInformation);
        return;
    }
    noCompatibleComponents = false;
    // Counted again, because tables dropped by the filters no longer matter for the second
    // progress box.
    pending = pendingOf(kept);
    if (pending > 0) {
        startProgressPromptBox("Populating Standard Component Table", pending + 1, false);
        updateProgressMeter(0, 0, false);
    }
    step = 0;
    for (StandardsTable* table : kept) {
        // The tab shows the object name, whereas the table's caption comes from its file name.
        const QString label = qs(replaceAllOf(table->getObjectName(), "_", " "));
        tablesTabWidget->addTab(table->getParentPage(), label);
        tablesTabWidget->setCurrentWidget(table->getParentPage());
        // With both a category and a discipline set, the row selected before is kept; otherwise
        // the selection goes back to the first row.
        if (!byCategory || !byDiscipline)
            table->selectFirstRow();
        // Ends up as the last table added. refreshTables afterwards moves to the first tab and
        // sets the current table from there.
        currentTable = table;
        if (pending > 0)
            updateProgressMeter(++step, 0, false);
    }
    if (pending > 0)
        killProgressMeter();
}

// Rebuilds the tabs from the working discipline, the working standard and the required category
// names. All tabs go first, then each name adds its tables. The tab widget is hidden meanwhile and
// stays hidden when no tab results.
void StandardsTablesPopUp::refreshTables()
{
    currentTable = nullptr;
    standardsRefreshing = true;
    tablesTabWidget->hide();
    hideTablesOfCategory(allTables);
    for (const std::string& name : requiredCategoryNames) {
        const int code = StandardsTableData::getCategoryCode(name);
        const StandardsTableList& candidates = listOrAll(code);
        const auto discipline = standardsCatalogue.find(workingDiscipline);
        if (discipline != standardsCatalogue.end()) {
            bool offered = false;
            // A category is offered when an entry of the working discipline has its code under the
            // working standard. With "All" as the standard, one entry with 7 under whichever
            // standard is enough for pipes.
            for (const auto& [standard, entry] : discipline->second)
                if ((workingStandard == "All" || standard == workingStandard)
                    && StandardsTableData::getCategoryCode(entry) == code)
                    offered = true;
            if (offered) {
                showTablesOfCategory(candidates, 0);
                continue;
            }
        }
        // Not offered: a category with its own list gets no tabs here, while a code that fell back
        // to allTables still shows what passes the filters.
        if (&candidates == &allTables)
            showTablesOfCategory(candidates, 0);
    }
    if (requiredCategoryNames.empty())
        showTablesOfCategory(allTables, 0);
    // Has to be off before the tableChanged call below, which would otherwise return at once and
    // leave OK and the current table unset.
    standardsRefreshing = false;
    if (tablesTabWidget->count() > 0) {
        tablesTabWidget->show();
        tablesTabWidget->setCurrentIndex(0);
        // Called directly because setCurrentIndex emits no signal when tab 0 is already the
        // current one, as with a single tab.
        tableChanged(tablesTabWidget->widget(0));
    }
    adjustComboWidths();
}

// ---- requirements and combos ----

void StandardsTablesPopUp::fillDisciplineCombo()
{
    // Appends without clearing, so the caller empties the combo first.
    for (const auto& [discipline, standards] : standardsCatalogue)
        disciplineCombo->addItem(qs(discipline));
    disciplineCombo->setEnabled(!standardsCatalogue.empty());
}

// Offers "All" and then the standards of the discipline. The category combo is emptied as well,
// since its items belonged to the standard chosen before.
void StandardsTablesPopUp::fillStandardCombo(const std::string& discipline)
{
    standardCombo->clear();
    categoryComboBox->clear();
    if (!standardsCatalogue.empty())
        standardCombo->addItem("All");
    const auto found = standardsCatalogue.find(discipline);
    if (found != standardsCatalogue.end()) {
        // The catalogue repeats a standard for each of its categories; the set leaves one item per
        // name, in sorted order.
        std::set<std::string> names;
        for (const auto& [standard, entry] : found->second)
            names.insert(standard);
        for (const std::string& name : names)
            standardCombo->addItem(qs(name));
    }
    standardCombo->setEnabled(standardCombo->count() > 0);
}

// Reads workingDiscipline as well as the argument, so the discipline has to be set before this is
// called.
void StandardsTablesPopUp::fillCategoryCombo(const std::string& standard)
{
    categoryComboBox->clear();
    std::set<std::string> names;
    const auto found = standardsCatalogue.find(workingDiscipline);
    if (found != standardsCatalogue.end())
        for (const auto& [name, entry] : found->second)
            if (standard == "All" || name == standard)
                names.insert(StandardsTableData::getEntryCategoryName(entry));
    if (!names.empty())
        categoryComboBox->addItem("All");
    for (const std::string& name : names)
        categoryComboBox->addItem(qs(name));
    categoryComboBox->setEnabled(categoryComboBox->count() > 0);
}

// The tests run in order and a later one wins: 38 first gets the piping name, then the equipment
// name. A code in none of them, such as 4, keeps the discipline already set, and 0 or 1 takes the
// first one in the catalogue.
void StandardsTablesPopUp::selectWorkingDiscipline(const int& category)
{
    if (oneOf(category, pipingCategories))
        workingDiscipline = pipingName;
    if (oneOf(category, structuralCategories))
        workingDiscipline = structuralName;
    if (category == 38)
        workingDiscipline = equipmentName;
    if (category == 0 || category == 1)
        workingDiscipline = standardsCatalogue.empty() ? std::string() : standardsCatalogue.begin()->first;
    selectItemText(disciplineCombo, workingDiscipline);
    fillStandardCombo(workingDiscipline);
}

void StandardsTablesPopUp::selectWorkingStandard(const int& category)
{
    StandardsViewHooks* hooks = standardsViewHooks();
    if (hooks && hooks->hasCurrentView()) {
        std::string name;
        // With a current view its answer replaces the standard, or empties it when the view has
        // none for the category. Without a view the standard already set stays.
        workingStandard = hooks->workingStandard(category, name) ? name : std::string();
    }
    selectItemText(standardCombo, workingStandard);
    fillCategoryCombo(workingStandard);
}

int StandardsTablesPopUp::getCurrentCategory() const
{
    return StandardsTableData::getCategoryCode(categoryComboBox->currentText().toStdString());
}

// Tries the items from the last one up. setCurrentIndex does not emit activated, so the only
// refresh is the one at the end. Without a match n is -1, and objectCategoryChanged then refreshes
// without changing the requirement.
void StandardsTablesPopUp::setCurrentCategory(int category)
{
    int n = categoryComboBox->count() - 1;
    for (; n >= 0; --n) {
        categoryComboBox->setCurrentIndex(n);
        if (StandardsTableData::getCategoryCode(categoryComboBox->itemText(n).toStdString()) == category)
            break;
    }
    objectCategoryChanged(n);
}

// Sets what the dialog offers: the first code picks discipline, standard and category, further
// codes only add names. An empty vector counts as 0. Returns the first code; whether anything fits
// is told by noCompatibleComponents.
int StandardsTablesPopUp::setRequiredCategories(const std::vector<int>& codes)
{
    const int c = codes.empty() ? 0 : codes.front();
    const std::string name = StandardsTableData::getCategoryName(c);
    requiredCategory = StandardsTableData::getCategoryCode(name);
    requiredCategoryNames.assign(1, name);
    for (std::size_t i = 1; i < codes.size(); ++i)
        addRequiredCategory(codes[i]);
    // The order matters: the discipline fills the standards, the standard fills the categories,
    // and choosing the category refreshes the tabs with all three in place.
    selectWorkingDiscipline(c);
    selectWorkingStandard(c);
    setCurrentCategory(c);
    return c;
}

void StandardsTablesPopUp::addRequiredCategory(int code)
{
    requiredCategoryNames.push_back(StandardsTableData::getCategoryName(code));
}

void StandardsTablesPopUp::clearRequirements()
{
    workingDiscipline.clear();
    workingStandard.clear();
    requiredCategory = 1;
    // One name is left in the list on purpose of the size test in objectCategoryChanged, which
    // replaces the name only when there is exactly one.
    requiredCategoryNames.assign(1, std::string());
}

void StandardsTablesPopUp::clearConstraints()
{
    parameterConstraints.clear();
    connectionConstraints.clear();
    constraintValue.clear();
    constraintLabel.clear();
}

void StandardsTablesPopUp::adjustComboWidths()
{
    // The width of the widest item in the drop-down list, so that long names are not cut off.
    for (QComboBox* combo : { disciplineCombo, standardCombo, categoryComboBox })
        combo->setMinimumWidth(combo->view()->sizeHintForColumn(0));
}

void StandardsTablesPopUp::setCategoryComboEnabled(bool enabled) { categoryComboBox->setEnabled(enabled); }

void StandardsTablesPopUp::enableOkButton(bool on) { okPushButton->setEnabled(on); }

// A request for a component can be accepted or cancelled; plain browsing can just be closed.
void StandardsTablesPopUp::showRequestButtons(bool request)
{
    okPushButton->setVisible(request);
    cancelPushButton->setVisible(request);
    closePushButton->setVisible(!request);
}

void StandardsTablesPopUp::enableCombos(bool discipline, bool standard, bool category)
{
    disciplineCombo->setEnabled(discipline);
    standardCombo->setEnabled(standard);
    categoryComboBox->setEnabled(category);
}

// Starts a chain: the first standard is chosen, which chooses the first category, which refreshes.
// A step whose combo stays empty refreshes directly, so one choice causes one refresh.
void StandardsTablesPopUp::disciplineCategoryChanged(int index)
{
    clearRequirements();
    const std::string text = index >= 0 ? disciplineCombo->itemText(index).toStdString() : std::string();
    if (!text.empty()) {
        workingDiscipline = text;
        fillStandardCombo(text);
    }
    if (standardCombo->count() > 0)
        standardCategoryChanged(0);
    else
        refreshTables();
}

void StandardsTablesPopUp::standardCategoryChanged(int index)
{
    workingStandard.clear();
    const std::string text = index >= 0 ? standardCombo->itemText(index).toStdString() : std::string();
    if (!text.empty()) {
        workingStandard = text;
        fillCategoryCombo(text);
    }
    if (categoryComboBox->count() > 0)
        objectCategoryChanged(0);
    else
        refreshTables();
}

void StandardsTablesPopUp::objectCategoryChanged(int index)
{
    const std::string text = index >= 0 ? categoryComboBox->itemText(index).toStdString() : std::string();
    if (!text.empty()) {
        // With several required categories the names stay as they are and just requiredCategory
        // changes; a single name is replaced by the chosen one.
        if (requiredCategoryNames.size() == 1)
            requiredCategoryNames.front() = text;
        requiredCategory = StandardsTableData::getCategoryCode(text);
    }
    refreshTables();
}

// ---- sizes and parameters ----

bool StandardsTablesPopUp::setClosestData(int category, const double values[2])
{
    // Narrows the tables to the requested size and takes away the tabs of those that do not fit.
    // The result is false when none is left, which includes an empty list.
    const StandardsTableList& candidates = listOrAll(category);
    int removed = 0;
    for (StandardsTable* table : candidates) {
        const bool standardOk = workingStandard == "All" || workingStandard.empty()
            || table->getStandardName() == workingStandard;
        // For a table of another standard the rows are not filtered at all; it counts as unmatched
        // and loses its tab.
        const bool matched = standardOk && table->filterRows(values, parameterConstraints);
        // A table without a component name passes the component filter.
        const bool mismatch = !componentFilter.empty() && !table->getComponentName().empty()
            && table->getComponentName() != componentFilter;
        if (mismatch || !matched
            || (!connectionConstraints.empty() && !table->connectionTypesMatch(connectionConstraints))) {
            removePage(table);
            ++removed;
        }
    }
    // Constraints hold for one request. They are cleared after the loop, which still reads them;
    // componentFilter is not among them and stays.
    clearConstraints();
    return removed < static_cast<int>(candidates.size());
}

// Selects the closest row in every pipe table and takes away the tabs of tables that report a
// status other than 0. Returns 1 when at least one table could be set, otherwise -1.
int StandardsTablesPopUp::setClosestPipe(float diameter)
{
    setRequiredCategories({ 7 });
    if (noCompatibleComponents)
        return -1;
    int count = 0;
    for (StandardsTable* table : listOrAll(7)) {
        if (table->setClosestPipe(diameter) != 0)
            removePage(table);
        else
            ++count;
    }
    if (count > 0)
        return 1;
    logLine("StandardsTablesPopUp::setClosestPipe ==> no table within which to set closest row!");
    return -1;
}

int StandardsTablesPopUp::setClosestSphere(float diameter)
{
    setRequiredCategories({ 4 });
    if (noCompatibleComponents)
        return -1;
    // Unlike pipes, just the current table is searched, which after the refresh is the one on the
    // first tab. Its own status is returned.
    if (currentTable)
        return currentTable->setClosestSphere(diameter);
    logLine("StandardsTablesPopUp::setClosestSphere ==> no table within which to set closest row!");
    return -1;
}

int StandardsTablesPopUp::setClosestStructure(const std::vector<int>& codes, double first, double second)
{
    setRequiredCategories(codes);
    if (noCompatibleComponents)
        return -1;
    double best = 1000000.0;
    StandardsTable* bestTable = nullptr;
    // Each table with a tab is measured for each code. -2.0 marks a table of another category and
    // is not a distance. On equal distances the earlier table wins: 3.0, 1.5, 1.5 picks the
    // second.
    for (StandardsTable* table : allTables) {
        if (!pageShown(table))
            continue;
        for (int code : codes) {
            int row = 0;
            const double d = table->setClosestStructure(code, 0, row, first, second);
            if (d != -2.0 && d < best) {
                best = d;
                bestTable = table;
            }
        }
    }
    if (bestTable) {
        show();
        tablesTabWidget->setCurrentWidget(bestTable->getParentPage());
    }
    return 1;
}

int StandardsTablesPopUp::getPipeParameters(float& diameter, std::string& component)
{
    // The requirement is set only when the combo is on another category. Setting it rebuilds the
    // tabs, which could replace the table and row the user has picked.
    if (getCurrentCategory() != 7) {
        setRequiredCategories({ 7 });
        if (noCompatibleComponents)
            return -1;
    }
    if (currentTable)
        return currentTable->getPipeParameters(diameter, component);
    logLine("StandardsTablesPopUp:getPipeParameters()");
    return -1;
}

int StandardsTablesPopUp::getStructureParameters(
    int category, float& h, float& w, float& wb, float& fg, float& slope, std::string& component)
{
    // As for pipes, the tabs are rebuilt only when the combo shows another category, so that an
    // existing choice is kept. On -1 the output parameters are untouched.
    if (getCurrentCategory() != category) {
        setRequiredCategories({ category });
        if (noCompatibleComponents)
            return -1;
    }
    if (currentTable)
        return currentTable->getStructureParameters(category, h, w, wb, fg, slope, component);
    logLine("StandardsTablesPopUp::getStructureParameters ==> no table to get parameters from!");
    return -1;
}

int StandardsTablesPopUp::getSphereParameters(float& diameter, void* unused)
{
    if (getCurrentCategory() != 4) {
        setRequiredCategories({ 4 });
        if (noCompatibleComponents)
            return -1;
    }
    if (currentTable)
        return currentTable->getSphereParameters(diameter, unused);
    logLine("StandardsTablesPopUp::getSphereParameters ==> no table to get parameters from!");
    return -1;
}

void StandardsTablesPopUp::showLastTableOfCategory(const std::vector<int>& codes)
{
    if (codes.empty())
        return;
    // Only the first code is looked up. The stored pointer turns null when its table is deleted,
    // and the table also needs a tab, because filtering may have taken it away.
    const auto it = lastTableOfCategory.find(codes.front());
    if (it != lastTableOfCategory.end() && it->second && pageShown(it->second))
        tablesTabWidget->setCurrentWidget(it->second->getParentPage());
}

// Returns the text of the one cell left when a single tab with a single visible row and column
// remains, and makes it the chosen one. In every other case the result is empty and nothing is
// selected.
std::string StandardsTablesPopUp::getSingleCandidate()
{
    StandardsTable* only = nullptr;
    int shown = 0;
    for (StandardsTable* table : allTables)
        if (pageShown(table)) {
            only = table;
            ++shown;
        }
    // only is null when no tab is shown; testing the count first keeps it from being used then.
    if (shown != 1 || only->visibleRowCount() != 1 || only->visibleColumnCount() != 1)
        return std::string();
    // Row and column numbers include the hidden ones: if rows 0 to 4 are hidden, the one visible
    // row is 5.
    int row = 0;
    while (row < only->rowCount() && only->isRowHidden(row))
        ++row;
    int column = 0;
    while (column < only->columnCount() && only->isColumnHidden(column))
        ++column;
    const QTableWidgetItem* item = only->item(row, column);
    // The candidate is what the caller reads next: its row becomes current.
    only->selectRow(row);
    // Runs the same slot as a click by the user, so the cell is handled as if it had been picked
    // by hand.
    only->clickInTable(row, column, 0, QPoint());
    return item ? item->text().toStdString() : std::string();
}

void StandardsTablesPopUp::accept() { QDialog::accept(); }
