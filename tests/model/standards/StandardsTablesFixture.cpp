/*
 * Builds an in-memory table for tests by flattening the (text, data) pairs of each row into one
 * list of strings.
 */
#include "StandardsTablesFixture.h"

StandardsTableData makeStandardsTable(int category, const std::vector<std::string>& columns,
    const std::vector<std::vector<StandardsCell>>& rows, const std::string& discipline, const std::string& standard)
{
    StandardsTableData table(category, std::string(), std::string(), "/tables/Test_Table.sta", "Test_Table",
        std::string(), {});
    std::vector<std::vector<std::string>> cells;
    for (const std::vector<StandardsCell>& row : rows) {
        std::vector<std::string> texts;
        for (const StandardsCell& cell : row) {
            // Text before data: cell k of a row lands at positions 2k and 2k + 1, so 3 cells give
            // 6 strings.
            texts.push_back(cell.first);
            texts.push_back(cell.second);
        }
        cells.push_back(texts);
    }
    table.setContents(discipline, standard, std::string(), columns, cells);
    return table;
}
