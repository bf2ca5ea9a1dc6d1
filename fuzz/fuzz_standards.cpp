// Standards table files (".sta"), and the row and column look-ups on what
// they hold.
#include "FuzzSupport.h"

#include "model/standards/StandardsTableData.h"
#include "model/standards/StandardsTableFile.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    StandardsTableData table(1, "", "", "", "", "", {});
    int category = 0;
    if (!readStandardsTable(text, table, &category).ok())
        return 0;
    // The category is known only once the text has been read, while a table takes it at
    // construction. So the contents move to a second table built with the category read, and the
    // look-ups below ask for that same category.
    StandardsTableData typed(category, "", "", "", "", "", {});
    typed.setContents(table.getDisciplineName(), table.getStandardName(), table.getComponentName(),
        table.getColumnNames(), table.getRows());
    int row = 0;
    typed.getClosestRow(category, 1, row, 0.05);
    typed.getClosestStructureRow(category, 1, row, 0.2, -1.0);
    const double values[2][2] = { { 2.0, -1.0 }, { 50.0, 5.0 } };
    // The answers are dropped; the calls only have to get through whatever the file held. A table
    // without rows skips this loop.
    for (int r = 0; r < typed.getRowCount(); ++r)
        for (const auto& v : values)
            typed.rowMatchesValues(v, r, 0, typed.getColumnCount());
    for (int c = 0; c < typed.getColumnCount(); ++c)
        typed.columnMatchesConstraints({ { "not_m_grade", "S355" }, { "m_rating", "150" } }, c);
    // What is written of a table read back is the same table.
    StandardsTableData again(1, "", "", "", "", "", {});
    // Only the rows and column names are compared, and only after the second reading succeeded.
    // The trap ends the process, which the fuzzer records as a crash.
    if (!readStandardsTable(writeStandardsTable(typed), again).ok() || again.getRows() != typed.getRows()
        || again.getColumnNames() != typed.getColumnNames())
        __builtin_trap();
    return 0;
}
