/*
 * Shows one standards table as a read-only grid and answers questions about its chosen row.
 * populateFields copies the table data into cells; after that the closest-row functions select a
 * row, filterRows hides what does not fit a request, and the parameter getters read from the
 * current row. The current row is thus the link between selecting and reading. Clicks report back
 * to the standards dialog, which enables its OK button or accepts. Most functions also cope with
 * having no table data.
 */
#include "dialogs/StandardsTable.h"

#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsTablesPopUp.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "services/Messages.h"

#include <QHBoxLayout>
#include <QHeaderView>

#include <algorithm>
#include <charconv>
#include <vector>

// Holds the table last clicked in each category. The QPointer entries turn null when their table
// is destroyed, so an entry that exists can still be null.
std::map<int, QPointer<StandardsTable>> lastTableOfCategory;

namespace {

// A connection-type field as a decimal int; 0 when it is none.
int connectionNumber(const std::string& text)
{
    // The whole text has to be a number that fits an int: "12" gives 12, while "12a", " 12", an
    // empty text and an overflowing number give 0.
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end ? value : 0;
}

} // namespace

StandardsTable::StandardsTable(QWidget* parentPage, const std::string& caption, int rows, int columns)
    : QTableWidget(parentPage)
    , parentPage(parentPage)
    , caption(caption)
{
    setWindowTitle(QString::fromStdString(caption));
    // Negative counts are raised to 0. The sizes are provisional, since populateFields sets them
    // again from the data.
    setRowCount(std::max(rows, 0));
    setColumnCount(std::max(columns, 0));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->setSectionsMovable(false);
    verticalHeader()->setSectionsMovable(false);
    if (parentPage) {
        // A layout constructed with a widget installs itself on it, so the table fills its page
        // and resizes with it.
        auto* layout = new QHBoxLayout(parentPage);
        layout->setContentsMargins(11, 11, 11, 11);
        layout->setSpacing(6);
        layout->setObjectName("tabLayout");
        layout->addWidget(this);
    }
    // The signals carry only row and column, so the button and the position are passed as
    // placeholders.
    connect(this, &QTableWidget::cellDoubleClicked, this,
        [this](int row, int column) { doubleClickInTable(row, column, 0, QPoint()); });
    connect(this, &QTableWidget::cellClicked, this,
        [this](int row, int column) { clickInTable(row, column, 0, QPoint()); });
}

StandardsTable::~StandardsTable() = default;

std::string StandardsTable::getFullFileName() const { return tableData ? tableData->getFullFileName() : std::string(); }
std::string StandardsTable::getObjectName() const { return tableData ? tableData->getObjectName() : std::string(); }
std::string StandardsTable::getDisciplineName() const
{
    return tableData ? tableData->getDisciplineName() : std::string();
}
std::string StandardsTable::getStandardName() const { return tableData ? tableData->getStandardName() : std::string(); }
std::string StandardsTable::getComponentName() const
{
    return tableData ? tableData->getComponentName() : std::string();
}

int StandardsTable::populateFields()
{
    const int rows = tableData ? tableData->getRowCount() : 0;
    const int columns = tableData ? tableData->getColumnCount() : 0;
    // An empty table is an error here: it is reported and logged, and the grid keeps its former
    // size and contents.
    if (rows <= 0 || columns <= 0) {
        showMessage(formatMessage("Failure to populate Standard Objects Table\nPLEASE REPORT TO Q+J UK THESE CODES: "
                                  "%d  %d",
                        rows, columns),
            MessageError);
        std::ostream& log = logStream();
        log << "StandardsTable::populateFields ==> strange num rows, columns = " << rows << " " << columns << "\n";
        log << "Full Filename: " << getFullFileName() << "\n";
        log << "Standard Name: " << getStandardName() << "\n";
        log << "Discipline Name: " << getDisciplineName() << "\n";
        log << "Object Name: " << getObjectName() << "\n";
        log << "Object Category: " << (tableData ? tableData->getCategory() : 0) << std::endl;
        return -1;
    }
    setRowCount(rows);
    setColumnCount(columns);
    const std::vector<std::string>& names = tableData->getColumnNames();
    // The grid takes ownership of each item and deletes the one it replaces, so filling it again
    // does not leak.
    for (int c = 0; c < columns; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromStdString(names[static_cast<std::size_t>(c)])));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            setItem(r, c, new QTableWidgetItem(QString::fromStdString(tableData->getCellText(r, c))));
    // Done last, because the widths are measured from the items just set.
    resizeColumnsToContents();
    return 0;
}

void StandardsTable::selectRow(int row)
{
    const int n = tableData ? tableData->getColumnCount() : columnCount();
    // A row out of range leaves the earlier selection standing.
    if (row < 0 || row >= rowCount() || n <= 0)
        return;
    clearSelection();
    setRangeSelected(QTableWidgetSelectionRange(row, 0, row, n - 1), true);
    scrollTo(model()->index(row, 0));
    // The getters read currentRow(), so highlighting the row is not enough. The Current flag moves
    // the current cell without touching the selection made above.
    setCurrentCell(row, 0, QItemSelectionModel::Current);
}

int StandardsTable::setClosestPipe(float diameter)
{
    // The row is selected whatever the status; without data the status is -2 and the first row is
    // selected.
    int row = 0;
    const int status = tableData ? tableData->getClosestPipeRow(row, diameter) : -2;
    selectRow(row);
    return status;
}

int StandardsTable::setClosestSphere(float diameter)
{
    int row = 0;
    const int status = tableData ? tableData->getClosestSphereRow(row, diameter) : -2;
    selectRow(row);
    return status;
}

double StandardsTable::setClosestStructure(int category, int mode, int& row, double first, double second)
{
    // The caller's row goes in and out: without data it is left as it came, and that row is
    // selected.
    const double result = tableData ? tableData->getClosestStructureRow(category, mode, row, first, second) : -2.0;
    selectRow(row);
    return result;
}

int StandardsTable::getPipeParameters(float& diameter, std::string& component)
{
    const int row = currentRow();
    bool found = false;
    // Outputs are cleared first, so without data the caller gets 0 and an empty component rather
    // than old values, and the return value is 0 either way.
    diameter = 0.0f;
    component.clear();
    if (!tableData)
        return 0;
    // 0 when the row has no "da" or it is no number.
    tableData->getParametersFromDataString(row, 0, "da", diameter, found);
    component = tableData->getCellDataString(row, 0);
    return 0;
}

int StandardsTable::getStructureParameters(
    int, float& h, float& w, float& wb, float& fg, float& slope, std::string& component)
{
    // All values come from the parameter string in column 0 of the current row; a row must
    // therefore have been clicked or selected beforehand.
    const int row = currentRow();
    bool found = false;
    h = w = wb = fg = 0.0f;
    component.clear();
    if (tableData) {
        tableData->getParametersFromDataString(row, 0, "h", h, found);
        tableData->getParametersFromDataString(row, 0, "w", w, found);
        tableData->getParametersFromDataString(row, 0, "wb", wb, found);
        tableData->getParametersFromDataString(row, 0, "fg", fg, found);
        component = tableData->getCellDataString(row, 0);
    }
    // Five degrees, whatever the table.
    slope = 0.0872665f;
    return 0;
}

int StandardsTable::getSphereParameters(float& diameter, void*)
{
    bool found = false;
    diameter = 0.0f;
    if (tableData)
        tableData->getParametersFromDataString(currentRow(), 0, "da", diameter, found);
    return 0;
}

bool StandardsTable::filterRows(const double values[2], const StandardsParameters& constraints)
{
    // Only the first value switches row filtering off; at 0 every row is shown and the function
    // returns true, even if the constraints hid every column.
    const bool all = values[0] == 0.0;
    const bool noConstraints = constraints.empty();
    const int columns = tableData ? tableData->getColumnCount() : 0;
    int shownColumns = 0;
    int shownRows = 0;
    int lastColumn = 0;
    for (int c = 0; c < columnCount(); ++c) {
        if (noConstraints) {
            setColumnHidden(c, false);
            ++shownColumns;
            if (tableData)
                tableData->markAllColumnsCompatible();
        } else if (tableData && tableData->columnMatchesConstraints(constraints, c)) {
            setColumnHidden(c, false);
            ++shownColumns;
            // Ends up as the last column that met the constraints, and stays 0 when there are no
            // constraints; the row test below is given it.
            lastColumn = c;
        } else {
            setColumnHidden(c, true);
        }
    }
    for (int r = 0; r < rowCount(); ++r) {
        if (all || (tableData && tableData->rowMatchesValues(values, r, lastColumn, columns))) {
            setRowHidden(r, false);
            ++shownRows;
        } else {
            setRowHidden(r, true);
        }
    }
    // With a value requested, at least one row and one column must remain visible for the table to
    // count as a match.
    return (shownRows > 0 && shownColumns > 0) || all;
}

bool StandardsTable::connectionTypesMatch(const std::map<int, std::pair<int, int>>& required)
{
    if (!tableData)
        return true;
    // Only the first column with a "ct" entry decides, read from row 0; a table without such an
    // entry matches every request.
    for (int c = 0; c < tableData->getColumnCount(); ++c) {
        std::string text;
        bool found = false;
        tableData->getParametersFromDataString(0, c, "ct", text, found);
        if (!found)
            continue;
        std::vector<std::string> fields;
        splitStringEscaped(fields, text, ",", '\\');
        // The text is a list of triples, a type followed by two numbers, so a count that is not a
        // multiple of three cannot be read.
        if (fields.size() % 3 != 0)
            return false;
        std::map<int, std::pair<int, int>> own;
        // "1,100,2,5,150,3" becomes 1 -> (100, 2) and 5 -> (150, 3). When a type occurs twice,
        // emplace keeps the first.
        for (std::size_t i = 0; i + 2 < fields.size(); i += 3)
            own.emplace(connectionNumber(fields[i]),
                std::make_pair(connectionNumber(fields[i + 1]), connectionNumber(fields[i + 2])));
        int count = 0;
        for (const auto& [type, pair] : required) {
            const auto it = own.find(type);
            // Only the type and the second number are compared. Against the example above, a
            // required 5 -> (80, 3) matches although 80 differs from 150.
            if (it != own.end() && it->second.second == pair.second)
                ++count;
        }
        // One matching type is enough; an empty requirement matches nothing here.
        return count > 0;
    }
    return true;
}

int StandardsTable::visibleRowCount() const
{
    // Counts what filterRows left visible, not the rows of the data.
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        n += isRowHidden(r) ? 0 : 1;
    return n;
}

int StandardsTable::visibleColumnCount() const
{
    int n = 0;
    for (int c = 0; c < columnCount(); ++c)
        n += isColumnHidden(c) ? 0 : 1;
    return n;
}

void StandardsTable::clickInTable(int, int, int, const QPoint&)
{
    if (tableData)
        lastTableOfCategory[tableData->getCategory()] = this;
    // The prompt functions switch OK off before a request; choosing a row is what switches it on
    // again.
    if (standardsTablesBox)
        standardsTablesBox->enableOkButton(true);
}

void StandardsTable::doubleClickInTable(int row, int column, int button, const QPoint& position)
{
    // Handled as a click first, so the table is remembered for its category before the dialog
    // closes.
    clickInTable(row, column, button, position);
    if (standardsTablesBox)
        standardsTablesBox->accept();
}

// Left empty to keep the base class from seeing mouse moves, so dragging with the button down does
// not carry the selection to other rows.
void StandardsTable::mouseMoveEvent(QMouseEvent*) { }
