/*
 * Checks a popup menu entry's construction, copying and tracing: an empty or null label makes it a
 * separator, and copies keep the same icon and submenu addresses.
 */
#include "services/PopFunction.h"

#include "math/Trace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

TEST(PopFunction, EmptyLabelIsASeparator)
{
    const int submenuTable = 0;
    // An arbitrary non-null address, only stored and compared here; dereferencing or deleting it
    // would crash.
    QIcon* someIcon = reinterpret_cast<QIcon*>(0x10);
    const PopFunction separator("", someIcon, &submenuTable);
    EXPECT_TRUE(separator.separator);
    const PopFunction entry("&Display", nullptr, nullptr);
    EXPECT_FALSE(entry.separator);
    EXPECT_EQ(entry.label, "&Display");
    const PopFunction nullLabel(nullptr, nullptr, nullptr);
    EXPECT_TRUE(nullLabel.separator);
}

TEST(PopFunction, CopiesShareIconAndSubmenu)
{
    const int submenuTable = 0;
    QIcon* someIcon = reinterpret_cast<QIcon*>(0x10);
    std::vector<PopFunction> table;
    {
        PopFunction original("Co&nstrained Fit ...", someIcon, &submenuTable);
        table.push_back(original);
        table.push_back(original);
    }
    // Both the original and one copy are destroyed by now, so the remaining entry shows that
    // destruction leaves the shared pointers alone.
    table.pop_back();
    EXPECT_EQ(table.front().icon, someIcon);
    EXPECT_EQ(table.front().submenu, &submenuTable);
    EXPECT_EQ(table.front().label, "Co&nstrained Fit ...");
}

TEST(PopFunction, TracesUnderTheMenuDebugFlag)
{
    std::ostringstream log;
    setLogStream(&log);
    listViewContextMenuDebug = true;
    {
        // The inner scope makes the destructor run while the flag and log stream are still set.
        PopFunction entry("&Hide", nullptr, nullptr);
    }
    listViewContextMenuDebug = false;
    setLogStream(nullptr);
    const std::string text = log.str();
    EXPECT_NE(text.find("+++ PopFunction::PopFunction &Hide; submenuLst= "), std::string::npos);
    EXPECT_NE(text.find("--- PopFunction::~PopFunction\n"), std::string::npos);
}
