// The points of a list by cell (cloudsurfaces::cellsOf): every point found
// in its cell's members, in the order of the list, as a plain map of lists
// keeps them; for points met at the edges of what a scan gives (many in one
// cell, negative and huge coordinates, not-a-number and infinite ones) and
// for an empty list, without a hang or a crash.
#include "fitting/CloudSurfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace cloudsurfaces;

// The cells as a plain map: each key's list in the order of the list.
std::map<std::uint64_t, std::vector<int>> plainCells(const std::vector<Vector3d>& points, double size)
{
    std::map<std::uint64_t, std::vector<int>> cells;
    for (std::size_t k = 0; k < points.size(); ++k)
        cells[keyOf(points[k], size)].push_back(int(k));
    return cells;
}

void expectAsPlain(const std::vector<Vector3d>& points, double size)
{
    std::vector<int> list(points.size());
    for (std::size_t k = 0; k < list.size(); ++k)
        list[k] = int(k);
    const Cells cells = cellsOf(points, list, size);
    const auto plain = plainCells(points, size);
    ASSERT_EQ(cells.size(), plain.size());
    std::size_t walked = 0;
    for (const auto& [key, members] : cells) {
        ++walked;
        const auto found = plain.find(key);
        ASSERT_NE(found, plain.end()) << key;
        EXPECT_EQ(std::vector<int>(members.begin(), members.end()), found->second) << key;
        EXPECT_EQ(cells.find(key)->first, key);
    }
    EXPECT_EQ(walked, plain.size());
    for (const auto& [key, members] : plain) {
        const auto found = cells.find(key);
        ASSERT_NE(found, cells.end()) << key;
        EXPECT_EQ(found->first, key);
        EXPECT_EQ(std::vector<int>(found->second.begin(), found->second.end()), members) << key;
    }
    // A key no point has.
    std::uint64_t absent = 12345;
    while (plain.count(absent))
        ++absent;
    EXPECT_EQ(cells.find(absent), cells.end());
}

} // namespace

TEST(CloudCells, HoldEveryPointInItsCellInTheOrderOfTheList)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<Vector3d> points;
        double size;
    };
    std::vector<Case> cases;
    cases.push_back({ "empty", {}, 0.1 });
    cases.push_back({ "one point", { Vector3d(0.3, -0.2, 5.0) }, 0.1 });
    {
        // Thousands in one cell, and the same point again and again.
        std::vector<Vector3d> one;
        for (int k = 0; k < 5000; ++k)
            one.push_back(k % 2 ? Vector3d(0.01, 0.02, 0.03) : Vector3d(0.001 * (k % 50), 0.0, 0.05));
        cases.push_back({ "many in one cell", one, 0.1 });
    }
    {
        // A grid on both sides of zero: more cells than the table's first
        // size, and cells whose keys wrap.
        std::vector<Vector3d> grid;
        for (int x = -30; x < 30; ++x)
            for (int y = -30; y < 30; ++y)
                grid.push_back(Vector3d(0.1 * x + 0.05, -0.1 * y - 0.05, 0.01 * (x * y % 7)));
        cases.push_back({ "negative and positive cells", grid, 0.1 });
    }
    {
        // Cells 2^21 apart share their key: one cell of the table.
        const double wrap = 0.1 * double(1 << 21);
        cases.push_back({ "keys that wrap", { Vector3d(0.05, 0.05, 0.05), Vector3d(0.05 + wrap, 0.05, 0.05),
            Vector3d(0.05, 0.05 - wrap, 0.05), Vector3d(0.15, 0.05, 0.05) }, 0.1 });
    }
    cases.push_back({ "huge and unusable coordinates",
        { Vector3d(1e300, -1e300, 1e18), Vector3d(inf, -inf, 0.0), Vector3d(nan, nan, nan), Vector3d(nan, 0.0, inf),
            Vector3d(std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 0.0),
            Vector3d(0.0, 0.0, 0.0), Vector3d(nan, nan, nan) },
        0.01 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectAsPlain(c.points, c.size);
    }
}

// A cell index is a whole number for any coordinate: not-a-number, infinite
// and huge coordinates give the first or last index (none is undefined).
TEST(CloudCells, IndexOfAnyCoordinate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(cellIndex(0.25, 0.1), 2);
    EXPECT_EQ(cellIndex(-0.25, 0.1), -3);
    EXPECT_EQ(cellIndex(nan, 0.1), cellIndex(nan, 0.1));
    EXPECT_GT(cellIndex(inf, 0.1), std::int64_t(1) << 60);
    EXPECT_LT(cellIndex(-inf, 0.1), -(std::int64_t(1) << 60));
    EXPECT_GT(cellIndex(1e300, 0.1), std::int64_t(1) << 60);
    EXPECT_LT(cellIndex(-1e300, 1e-300), -(std::int64_t(1) << 60));
    EXPECT_EQ(cellIndex(1.0, 0.0), cellIndex(1.0, 0.0));
}
