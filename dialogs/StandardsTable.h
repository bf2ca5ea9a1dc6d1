#pragma once
// One standards table shown as a read-only grid on a page of the standards
// dialog: a grid row per table row, a grid column per table column, the
// column names as the header and the cell texts in the cells. The user
// picks a component by selecting a whole row; a double click accepts the
// dialog. The table also does the per-table work of the dialog: the row
// closest to a requested size, hiding the rows and columns that do not fit
// requested values and constraints, the connection-type test and the
// parameters of the current row.

#include "model/standards/StandardsTableData.h"

#include <QPointer>
#include <QTableWidget>

#include <map>
#include <string>
#include <utility>

class StandardsTable : public QTableWidget {
    Q_OBJECT
public:
    // A grid of rows x columns on parentPage (which gets a box layout
    // holding it); no table data yet.
    StandardsTable(QWidget* parentPage, const std::string& caption, int rows, int columns);
    ~StandardsTable() override;

    // The data shown; not owned.
    void setTableData(StandardsTableData* data) { tableData = data; }
    StandardsTableData* getTableData() const { return tableData; }
    std::string getCaption() const { return caption; }
    QWidget* getParentPage() const { return parentPage; }

    std::string getFullFileName() const;
    std::string getObjectName() const;
    std::string getDisciplineName() const;
    std::string getStandardName() const;
    std::string getComponentName() const;

    // Fills header and cells from the table data; 0, or -1 (with a message
    // and log lines) when it has no rows or no columns.
    int populateFields();

    void selectFirstRow() { selectRow(0); }
    // Selects the whole row, shows it and makes its first cell current.
    void selectRow(int row);

    // Select the row closest to a size; the table data's status (0, or -2
    // for a table of another category, row 0 then selected).
    int setClosestPipe(float diameter);
    int setClosestSphere(float diameter);
    double setClosestStructure(int category, int mode, int& row, double first, double second);

    // The parameters of the current row (its first cell); 0.
    int getPipeParameters(float& diameter, std::string& component);
    int getStructureParameters(
        int category, float& h, float& w, float& wb, float& fg, float& slope, std::string& component);
    int getSphereParameters(float& diameter, void* unused);

    // Hides the columns whose parameters fail the constraints and the rows
    // whose size does not match values; values[0] = 0 shows every row.
    // True when a row and a column stay, or for values[0] = 0.
    bool filterRows(const double values[2], const StandardsParameters& constraints);
    // Whether the first column whose row 0 has "ct" offers one of the
    // required (type -> (x, y)) connection types with the same y; true when
    // no column has "ct".
    bool connectionTypesMatch(const std::map<int, std::pair<int, int>>& required);

    int visibleRowCount() const;
    int visibleColumnCount() const;

public slots:
    void clickInTable(int row, int column, int button, const QPoint& position);
    void doubleClickInTable(int row, int column, int button, const QPoint& position);

protected:
    // A selection is not dragged across rows.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* parentPage;
    std::string caption;
    StandardsTableData* tableData = nullptr;
};

// The table last clicked per object category; the dialog shows its page
// again for a new request of that category.
extern std::map<int, QPointer<StandardsTable>> lastTableOfCategory;
