/*
 * Collects cell boxes ring by ring around a centre cell. Each call of grow() moves the unlocked
 * sides out by one and lays cells along them, and addCell() turns the integer offsets into a box
 * in the plane z = 0. The extents carry the state from one ring to the next, independently of the
 * stored cells.
 */
#include "fitting/GrowingWindow.h"

#include "math/MatFunctions.h"

GrowingLevel::GrowingLevel()
{
    for (int i = 0; i < 16; ++i)
        transform[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

namespace {

void copyPoint(const GrowingLevel& cell, const Vector3f& p, Vector3f& out, bool transformed)
{
    // The transform is row-major with the translation in the last column.
    out = transformed ? transformPoint(p, cell.transform) : p;
}

void writeVector(std::ostream& s, const Vector3f& v) { s << v.x << ", " << v.y << ", " << v.z; }

} // namespace

void GrowingLevel::getCentre(Vector3f& out, bool transformed) const { copyPoint(*this, centre, out, transformed); }
void GrowingLevel::getCorner1(Vector3f& out, bool transformed) const { copyPoint(*this, corners[0], out, transformed); }
// Corner 4 has all signs opposite to corner 0, so the two span the whole box.
void GrowingLevel::getCorner2(Vector3f& out, bool transformed) const { copyPoint(*this, corners[4], out, transformed); }

GrowingWindow::GrowingWindow(float x, float y, float z)
    : cellSize { x, y, z }
    , halfCellSize { x * 0.5f, y * 0.5f, z * 0.5f }
{
}

GrowingWindow::~GrowingWindow() { clearLevels(); }

// As the level and extents remain, the next grow() delivers only the following ring and not the
// centre again.
void GrowingWindow::clearLevels() { cells.clear(); }

void GrowingWindow::addCell(int x, int y)
{
    static const float signs[8][3] = { { 1, 1, 1 }, { 1, -1, 1 }, { -1, -1, 1 }, { -1, 1, 1 }, { -1, -1, -1 },
        { -1, 1, -1 }, { 1, 1, -1 }, { 1, -1, -1 } };
    auto cell = std::make_unique<GrowingLevel>();
    // Offsets count whole cells, so neighbouring boxes share a face: with size 2, x = 3 is centred
    // at 6 and reaches from 5 to 7.
    cell->centre = Vector3f(x * cellSize[0], y * cellSize[1], 0.0f);
    for (int i = 0; i < 8; ++i)
        cell->corners[i] = Vector3f(cell->centre.x + signs[i][0] * halfCellSize[0],
            cell->centre.y + signs[i][1] * halfCellSize[1], cell->centre.z + signs[i][2] * halfCellSize[2]);
    trace << "Centre ";
    writeVector(trace, cell->centre);
    trace << "\n   Corner1 ";
    writeVector(trace, cell->corners[0]);
    trace << "\n   Corner2 ";
    writeVector(trace, cell->corners[4]);
    trace << "\n";
    cells.push_back(std::move(cell));
}

bool GrowingWindow::grow()
{
    // The centre cell is made whatever the locks say.
    if (level == 0) {
        trace << "\nLevel Zero";
        addCell(0, 0);
        level = 1;
        return true;
    }
    // The level counts calls, so it rises even when all four sides are locked and no cell is
    // added.
    ++level;
    if (lockRight) {
        trace << "\nRight Locked";
    } else {
        trace << "\nRight Free";
        // The extent moves before its side is laid, and later sides run up to the moved extents,
        // so each corner cell is made once. The first ring gets 1 cell on the right, 2 on top, 2
        // on the left and 3 at the bottom, 8 in all.
        ++rightExtent;
        for (int y = bottomExtent; y >= topExtent; --y)
            addCell(rightExtent, y);
    }
    if (lockTop) {
        trace << "\nTop Locked";
    } else {
        trace << "\nTop Free";
        --topExtent;
        for (int x = rightExtent; x >= leftExtent; --x)
            addCell(x, topExtent);
    }
    if (lockLeft) {
        trace << "\nLeft Locked";
    } else {
        trace << "\nLeft Free ";
        --leftExtent;
        for (int y = topExtent; y <= bottomExtent; ++y)
            addCell(leftExtent, y);
    }
    if (lockBottom) {
        trace << "\nBottom Locked ";
    } else {
        trace << "\nBottom Free ";
        ++bottomExtent;
        for (int x = leftExtent; x <= rightExtent; ++x)
            addCell(x, bottomExtent);
    }
    trace << "\n\n\nCurrent Level is == > " << level << "\n";
    return true;
}
