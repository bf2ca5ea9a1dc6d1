// View sequence files read as outside bytes: every view the writer makes
// reads back, and numbers no bubble view can show are left out.

#include "bubble/ViewSequenceFile.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

TEST(ViewSequenceFile, WhatIsWrittenReadsBack)
{
    const std::vector<StoredView> views
        = { { 0, 0, 1.0 }, { 10, 20, 0.125 }, { -300, 450, 2.5 }, { 131072, -131072, 64.0 }, { 5, 6, 1.0 / 64 } };
    const std::string text = storedViewsText(views);
    EXPECT_EQ(text.substr(0, 20), "0,0,1\n10,20,0.125\n-3");
    int outOfRange = -1;
    EXPECT_EQ(parseStoredViews(text, &outOfRange), views);
    EXPECT_EQ(outOfRange, 0);
    EXPECT_EQ(storedViewsText({}), "");
    EXPECT_TRUE(parseStoredViews("").empty());
}

TEST(ViewSequenceFile, NumbersNoViewCanShowAreLeftOut)
{
    struct Case {
        const char* line;
        bool kept;
    };
    const Case cases[] = {
        { "10,20,nan", false },
        { "10,20,inf", false },
        { "10,20,1e300", false },
        { "10,20,1e-300", false },
        { "10,20,0", false },
        { "10,20,-1", false },
        { "10,20,65", false },
        { "2147483647,20,1", false },
        { "-2147483648,20,1", false },
        { "10,131073,1", false },
        { "99999999999999999999,20,1", true }, // too long for an int: read as 0
        { "10,20,32", true },
        { "-10,-20,0.0625", true },
    };
    for (const Case& c : cases) {
        int outOfRange = -1;
        const std::vector<StoredView> views = parseStoredViews(std::string(c.line) + "\n", &outOfRange);
        EXPECT_EQ(views.size(), c.kept ? 1u : 0u) << c.line;
        EXPECT_EQ(outOfRange, c.kept ? 0 : 1) << c.line;
        for (const StoredView& view : views)
            EXPECT_TRUE(storedViewInRange(view)) << c.line;
    }
    // Lines of other than three fields are skipped without being counted.
    int outOfRange = -1;
    EXPECT_EQ(
        parseStoredViews("1,2\n1,2,3,4\n\n,,\r\n7,8,2", &outOfRange), (std::vector<StoredView> { { 7, 8, 2.0 } }));
    EXPECT_EQ(outOfRange, 1) << "\",,\" reads as zoom 0";
}
