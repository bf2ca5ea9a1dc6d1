// The box-load planner: what is still to be read and what is loaded after
// each request, on a ring of 1000 columns.

#include "scanfiles/ScanFile.h"

#include <gtest/gtest.h>

#include <list>
#include <utility>
#include <vector>

namespace {

using Boxes = std::vector<std::pair<int, int>>;

std::list<LoadBox> toList(const Boxes& boxes)
{
    std::list<LoadBox> list;
    for (const auto& b : boxes) {
        LoadBox box;
        box.firstColumn = b.first;
        box.endColumn = b.second;
        list.push_back(box);
    }
    return list;
}

Boxes toBoxes(const std::list<LoadBox>& list)
{
    Boxes boxes;
    for (const LoadBox& b : list)
        boxes.emplace_back(b.firstColumn, b.endColumn);
    return boxes;
}

// Outcome of one planning step: requested is the queue as the planner left it, so the columns
// still to be read, and loaded is the scan's own record after the step. Keeping both as plain
// pairs lets the tests compare them with literal lists, order included.
struct Plan {
    Boxes requested;
    Boxes loaded;
    bool loadAll;
    bool headerNeeded;
};

// Runs one request through the planner. The queue is edited in place and partialBoxes is updated
// on the scan, so both are copied out after the call; calling again with the same scan continues
// from what the earlier calls loaded.
Plan plan(ScanFile& scan, const Boxes& request)
{
    std::list<LoadBox> q = toList(request);
    // The two flags have no initial values here, so a test may read them only because planBoxLoad
    // writes both.
    Plan p;
    scan.planBoxLoad(q, p.loadAll, p.headerNeeded);
    p.requested = toBoxes(q);
    p.loaded = toBoxes(scan.partialBoxes);
    return p;
}

struct Case {
    const char* what;
    Boxes loaded;
    Boxes request;
    Boxes wantRequested;
    Boxes wantLoaded;
};

} // namespace

TEST(BoxLoadPlanner, SuccessiveRequestsGrowOneArc)
{
    ScanFile scan;
    scan.width = 1000;
    // Only this first step captures the output, because the exact text is compared: one line for
    // what is about to be loaded and one for what is loaded afterwards.
    testing::internal::CaptureStdout();
    Plan p = plan(scan, { { 100, 300 } });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Loading boxes from 100 to 300\nLoaded boxes from 100 to 300\n");
    EXPECT_EQ(p.requested, (Boxes { { 100, 300 } }));
    EXPECT_EQ(p.loaded, (Boxes { { 100, 300 } }));
    EXPECT_TRUE(p.headerNeeded);
    EXPECT_FALSE(p.loadAll);
    EXPECT_FALSE(scan.fileRead);

    // Columns 250 to 300 are already there from the first step, so only 300 to 400 is left to read
    // and the two boxes join into 100 to 400.
    p = plan(scan, { { 250, 400 } });
    EXPECT_EQ(p.requested, (Boxes { { 300, 400 } }));
    EXPECT_EQ(p.loaded, (Boxes { { 100, 400 } }));
    EXPECT_FALSE(p.headerNeeded);
    EXPECT_FALSE(p.loadAll);

    // This request does not touch the loaded box. The gap from 400 to 500 is read as well, which
    // keeps the loaded columns one unbroken arc.
    p = plan(scan, { { 500, 600 } });
    EXPECT_EQ(p.requested, (Boxes { { 400, 600 } }));
    EXPECT_EQ(p.loaded, (Boxes { { 100, 600 } }));

    // The whole ring less 100 to 600 leaves a piece on each side, and together with the loaded box
    // they close up to 0 to 1000.
    p = plan(scan, { { 0, 1000 } });
    EXPECT_EQ(p.requested, (Boxes { { 0, 100 }, { 600, 1000 } }));
    EXPECT_EQ(p.loaded, (Boxes { { 0, 1000 } }));

    // Whole: nothing more is planned.
    p = plan(scan, { { 10, 20 } });
    // With the whole ring loaded the request stays in the queue as it came, so a non-empty queue
    // alone does not mean that columns are missing; fileRead tells the difference.
    EXPECT_EQ(p.requested, (Boxes { { 10, 20 } }));
    EXPECT_EQ(p.loaded, (Boxes { { 0, 1000 } }));
    EXPECT_TRUE(scan.fileRead);
}

TEST(BoxLoadPlanner, RulesForOneAndTwoLoadedBoxes)
{
    // Columns 1000 and 0 meet at the seam, so a request across it comes as two boxes. A request
    // apart from the loaded box is joined to it over the shorter gap: with 700 to 800 loaded and
    // 900 to 1000 plus 0 to 100 asked for, the gap from 800 to 900 is 100 columns and the one from
    // 100 to 700 is 600, so 800 to 1000 is read. With 150 to 250 loaded the gap of 50 before it
    // wins instead.
    const Case cases[] = {
        { "same box", { { 100, 300 } }, { { 100, 300 } }, {}, { { 100, 300 } } },
        { "inside", { { 100, 300 } }, { { 150, 200 } }, {}, { { 100, 300 } } },
        { "before, ending inside", { { 100, 300 } }, { { 50, 150 } }, { { 50, 100 } }, { { 50, 300 } } },
        { "covering", { { 100, 300 } }, { { 50, 400 } }, { { 50, 100 }, { 300, 400 } }, { { 50, 400 } } },
        { "wholly before", { { 500, 600 } }, { { 100, 200 } }, { { 100, 500 } }, { { 100, 600 } } },
        { "over the seam, first ends inside", { { 100, 300 } }, { { 0, 150 }, { 900, 1000 } },
            { { 0, 100 }, { 900, 1000 } }, { { 0, 300 }, { 900, 1000 } } },
        { "over the seam, loaded box between, nearer the end", { { 700, 800 } }, { { 0, 100 }, { 900, 1000 } },
            { { 800, 1000 }, { 0, 100 } }, { { 0, 100 }, { 700, 1000 } } },
        { "over the seam, loaded box between, nearer the start", { { 150, 250 } }, { { 0, 100 }, { 900, 1000 } },
            { { 0, 150 }, { 900, 1000 } }, { { 0, 250 }, { 900, 1000 } } },
        { "two loaded, request over the gap", { { 0, 200 }, { 800, 1000 } }, { { 150, 850 } }, { { 200, 800 } },
            { { 0, 1000 } } },
        { "two loaded, request in the gap nearer the first", { { 0, 200 }, { 800, 1000 } }, { { 300, 400 } },
            { { 200, 400 } }, { { 0, 400 }, { 800, 1000 } } },
        { "two loaded, request in the gap nearer the second", { { 0, 200 }, { 800, 1000 } }, { { 600, 700 } },
            { { 600, 800 } }, { { 0, 200 }, { 600, 1000 } } },
        { "two loaded, request reaching into the second", { { 0, 200 }, { 800, 1000 } }, { { 500, 900 } },
            { { 500, 800 } }, { { 0, 200 }, { 500, 1000 } } },
        { "two loaded, request over the seam", { { 0, 200 }, { 800, 1000 } }, { { 0, 300 }, { 700, 1000 } },
            { { 200, 300 }, { 700, 800 } }, { { 0, 300 }, { 700, 1000 } } },
        { "two loaded, whole request", { { 0, 200 }, { 800, 1000 } }, { { 0, 1000 } }, { { 200, 800 } },
            { { 0, 1000 } } },
        { "two loaded meeting after the request", { { 0, 200 }, { 400, 1000 } }, { { 100, 450 } }, { { 200, 400 } },
            { { 0, 1000 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanFile scan;
        scan.width = 1000;
        // Setting the boxes directly stands in for earlier loads, so every case starts from its
        // own state and no header is asked for.
        scan.partialBoxes = toList(c.loaded);
        // The planner's printed lines are captured here just to keep them out of the test log; the
        // text is dropped.
        testing::internal::CaptureStdout();
        const Plan p = plan(scan, c.request);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.requested, c.wantRequested);
        EXPECT_EQ(p.loaded, c.wantLoaded);
        EXPECT_FALSE(p.headerNeeded);
        EXPECT_FALSE(p.loadAll);
    }
}

// An empty queue means the whole file, and a box loaded before does not change that: the header is
// asked for again. With headerOnly set, loadAll is still given but fileRead stays false, since no
// columns count as read.
TEST(BoxLoadPlanner, EmptyRequestLoadsEverything)
{
    ScanFile scan;
    scan.width = 1000;
    scan.partialBoxes = toList({ { 100, 200 } });
    Plan p = plan(scan, {});
    EXPECT_TRUE(p.loadAll);
    EXPECT_TRUE(p.headerNeeded);
    EXPECT_TRUE(scan.fileRead);

    ScanFile headerOnly;
    headerOnly.width = 1000;
    headerOnly.headerOnly = true;
    p = plan(headerOnly, {});
    EXPECT_TRUE(p.loadAll);
    EXPECT_FALSE(headerOnly.fileRead);
}

TEST(BoxLoadPlanner, MoreThanTwoBoxesAreLoadedAsTheirHull)
{
    ScanFile scan;
    scan.width = 1000;
    testing::internal::CaptureStdout();
    // Three boxes become the one span from the first start to the last end, so the gaps 200 to 300
    // and 400 to 600 are read too.
    const Plan p = plan(scan, { { 100, 200 }, { 300, 400 }, { 600, 700 } });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.requested, (Boxes { { 100, 700 } }));
    EXPECT_EQ(p.loaded, (Boxes { { 100, 700 } }));
}
