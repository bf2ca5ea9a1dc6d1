#pragma once
// One standards table: a catalogue of the standard components of one object
// category (pipes, flanges, beams, ...) as one standard of one discipline
// lays them down, read from one ".sta" file (StandardsTableFile.h).
//
// A table has columns (their names) and rows; every cell holds two texts:
// the cell text shown in the table (for the first columns also the size
// text that rowMatchesValues reads, "2", "1 1/2", "200x100") and the cell's
// data string, the description of the component with its named parameters
// ("da=0.0603;dn=50"; see parseStandardsDataString). The parameters of every
// cell are kept apart, parsed once when the table is filled.
//
// Row and column indices are 0-based; nothing reads outside the table: a
// cell outside it finds nothing. No widgets here: the table widget and the
// dialog live in dialogs/.

#include "math/Vector3.h"

#include <map>
#include <string>
#include <vector>

// A cell's named parameters, or the constraints a column is tested against.
using StandardsParameters = std::map<std::string, std::string>;

// What one standard of a discipline offers: one object category.
struct StandardsCatalogueEntry {
    int category = 1;
};
// Discipline name -> standard name -> the categories that standard offers.
using StandardsCatalogue = std::map<std::string, std::multimap<std::string, StandardsCatalogueEntry>>;

class StandardsTableData {
public:
    StandardsTableData(int category, const std::string& disciplineName, const std::string& standardName,
        const std::string& fullFileName, const std::string& objectName, const std::string& componentName,
        const std::vector<Vector3f>& points);

    int getCategory() const { return category; }
    std::string getDisciplineName() const { return disciplineName; }
    std::string getStandardName() const { return standardName; }
    std::string getFullFileName() const { return fullFileName; }
    std::string getObjectName() const { return objectName; }
    std::string getComponentName() const { return componentName; }
    bool isPopulated() const { return populated; }
    // Appends every point to out.
    void getPoints(std::vector<Vector3f>& out) const;

    int getRowCount() const { return static_cast<int>(rows.size()); }
    int getColumnCount() const { return static_cast<int>(columnNames.size()); }
    const std::vector<std::string>& getColumnNames() const { return columnNames; }
    // Two texts per column: text 2c the cell text, 2c+1 the data string.
    const std::vector<std::vector<std::string>>& getRows() const { return rows; }
    // The cell text of (row, column); "" outside the table.
    std::string getCellText(int row, int column) const;

    // Fills the table: the header texts, the column names and the rows, each
    // row with two texts per column (cell text, data string). The cells'
    // parameters are parsed from their data strings; the column flags start
    // again; the table counts as populated. False, and nothing changed, when
    // a row does not hold exactly two texts per column.
    bool setContents(const std::string& discipline, const std::string& standard, const std::string& component,
        const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& cells);

    // ---- category names and codes ----
    // 2 "Dished End", 5 "Flange", 7 "Pipe", 13 "TBeam", ... 44 "Gasket";
    // every other code (4, the sphere, included) "ArUNKNOWN".
    static std::string getCategoryName(int code);
    // The code whose name getCategoryName gives; 1 for any other text (and
    // for "ArUNKNOWN").
    static int getCategoryCode(const std::string& name);
    static int getCategoryCode(const StandardsCatalogueEntry& entry) { return entry.category; }
    static std::string getEntryCategoryName(const StandardsCatalogueEntry& entry);
    // The folder the shipped tables are looked for in, with a trailing "/":
    // "standards" beside the program's own folder (../standards from it),
    // else "orvNT/standards" in the user's data folder, else the options'
    // Standard path (whether it exists or not).
    static std::string getStandardsDirectory();

    // ---- cell parameters ----
    // The named parameter of cell (row, column). Text form: value set and
    // true when the cell has it; value left alone otherwise. Number form
    // (C locale): found tells whether the cell has it; value is its number,
    // 0 when it is missing or no number; true only for a number.
    bool getParametersFromDataString(const int& row, const int& column, const std::string& name, std::string& value,
        bool& found) const;
    bool getParametersFromDataString(
        const int& row, const int& column, const std::string& name, float& value, bool& found) const;
    // The data string of cell (row, column); "" outside the table.
    std::string getCellDataString(const int& row, const int& column) const;
    // Copies the cell's parameters whose key holds "m_" into out (a key out
    // already has keeps its value); true when at least one was copied.
    bool collectMarkedParameters(const int& row, const int& column, StandardsParameters& out) const;

    // ---- rows ----
    // The row whose column-0 "da" lies closest to value (the first of equal
    // ones; row 0 for an empty table or when every row lies 10000000 or
    // more away). 0, or -2 (row unchanged, a log line) for a table of
    // another category. mode does not change the result.
    int getClosestRow(int category, int mode, int& row, double value) const;
    int getClosestPipeRow(int& row, float diameter) const { return getClosestRow(7, 1, row, diameter); }
    int getClosestSphereRow(int& row, float diameter) const { return getClosestRow(4, 1, row, diameter); }
    // The row whose column-0 "h" and "w" lie closest to (first, second),
    // the distance being sqrt(dh^2 + dw^2); a dimension given as -1 does not
    // count, and rows without "h" are passed over. Answers the distance
    // (10000000 with row 0 when no row can be compared), or -2 (row
    // unchanged, a log line) for a table of another category.
    double getClosestStructureRow(int category, int mode, int& row, double first, double second) const;
    // Whether the row's size text matches values[0] (and values[1]: -1 any
    // second value, 0 only the first piece); column is not used. The size
    // text is the cell text of the first compatible column that is not "-".
    bool rowMatchesValues(const double values[2], int row, int column, int columnCount) const;

    // ---- columns ----
    // Tests the column's "m_" parameters against the constraints (a key
    // "not_<name>" negates the constraint) and keeps the answer as the
    // column's flag.
    bool columnMatchesConstraints(const StandardsParameters& constraints, int column);
    // Every existing column flag true; the number of flags (0 before the
    // first constraint test made them).
    int markAllColumnsCompatible();
    // A column is compatible while the flags do not exist yet.
    bool isColumnCompatible(int column) const;

private:
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> columnNames;
    std::string fullFileName;
    std::string disciplineName;
    std::string standardName;
    std::string objectName;
    int category;
    std::vector<std::vector<StandardsParameters>> cellParameters;
    bool populated = false;
    std::vector<bool> columnFlags;
    std::string componentName;
    std::vector<Vector3f> points;

    const StandardsParameters* parametersOf(int row, int column) const;
};

// A new table of the category for the file: header texts empty but the file
// name and the object name (the file's base name); no rows. Null, after the
// out-of-memory report, when it cannot be made.
StandardsTableData* createStandardsTableData(const char* fileName, int category);

// The named parameters of a data string: its "key=value" pieces, cut at
// ";" (pieces without "=" are description only). A key given twice keeps
// its first value.
StandardsParameters parseStandardsDataString(const std::string& data);

// The parameter name of the map, else "m_" + name (prefixed then true);
// false, with value "" and prefixed false, when the map has neither.
bool findStandardsValue(const StandardsParameters& parameters, std::string name, std::string& value, bool& prefixed);
