#pragma once
// Small standards tables made by the tests themselves: a header, column
// names and rows given as (cell text, data string) pairs.

#include "model/standards/StandardsTableData.h"

#include <string>
#include <utility>
#include <vector>

using StandardsCell = std::pair<std::string, std::string>;

StandardsTableData makeStandardsTable(int category, const std::vector<std::string>& columns,
    const std::vector<std::vector<StandardsCell>>& rows, const std::string& discipline = "Piping",
    const std::string& standard = "Test Standard");
