#pragma once

// What the searches of an outlined cloud for a pipe or a sphere share. A
// lasso drawn in a 3D view takes the object's points and whatever else lies
// in the outline from the eye (the wall, floor or ceiling behind or around
// it, other objects, the points of other scans that see past it), and often
// only part of the object's width. So the cloud is split into the surfaces
// it holds (points linked by gaps of a few point spacings), the object is
// the one nearest the middle of the outline as the eye saw it, and its
// figures come from all its points in the scans, not only those the view
// drew inside the outline.

#include "math/Vector3.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

// How a cloud was outlined, in the frame of its points.
struct CloudOutline {
    // The eye the outline was drawn from, and where it saw the outline's
    // middle (a unit direction from it), when they are known.
    bool hasEye = false;
    Vector3d eye;
    bool hasMiddle = false;
    Vector3d middle;
    // Along the middle, how far from the eye the view drew nothing (its near
    // clipping plane): what lies nearer the eye is not in sight.
    double nearest = 0.0;
    // The places the points were scanned from (the scanners'), when known:
    // a scanner's range noise lies along its beams, and the bias it gives a
    // fit of a curved surface turns on their directions. Without them the
    // eye stands for the one scanner.
    std::vector<Vector3d> stations;
    // Every point of the scans the cloud was cut from (not only those the
    // view drew) in the box from low to high; unset when the scans are not
    // at hand.
    std::function<std::vector<Vector3d>(const Vector3d& low, const Vector3d& high)> scanPoints;
    // The points of those scans in the box that the scanner mixed at an
    // edge and scanPoints sets aside (ScanPointReader.h); unset with it.
    std::function<std::vector<Vector3d>(const Vector3d& low, const Vector3d& high)> mixedPoints;
};

namespace cloudsurfaces {

// Points are linked into one surface across gaps of a few times the
// spacing of the sparser points, within these bounds: a missing point or
// two does not break a surface, while a pipe stands clear of a wall half a
// metre behind it and of the next pipe a quarter of a metre away.
constexpr double shortestLink = 0.02;
constexpr double longestLink = 0.15;

// The points of a list by cell, in flat arrays: a cell (its key, first,
// and its points, second, in the order of the list) is found by its key
// in a table of its own, with no hash map node or list of its own per
// cell; walking the cells meets each once, in no set order.
class Cells {
public:
    // The points of one cell.
    struct Members {
        const int* from = nullptr;
        const int* to = nullptr;
        const int* begin() const { return from; }
        const int* end() const { return to; }
        int front() const { return *from; }
        std::size_t size() const { return std::size_t(to - from); }
    };
    struct Cell {
        std::uint64_t first = 0;
        Members second;
    };

    Cells() = default;
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;
    Cells(Cells&&) = default;
    Cells& operator=(Cells&&) = default;

    // The cell of the key, or end().
    const Cell* find(std::uint64_t key) const;
    const Cell* begin() const { return cells.data(); }
    const Cell* end() const { return cells.data() + cells.size(); }
    std::size_t size() const { return cells.size(); }

private:
    friend Cells cellsOf(const std::vector<Vector3d>&, const std::vector<int>&, double, bool);
    std::vector<Cell> cells;
    std::vector<int> members;
    // Open addressing by the key's hash: a cell's place in cells plus one,
    // 0 where none is.
    std::vector<std::uint32_t> table;
};

// The cell of a coordinate: floor(value / size), held within +-2^62 (not a
// number at the lower end).
std::int64_t cellIndex(double value, double size);
std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z);
std::uint64_t keyOf(const Vector3d& p, double size);
// The points of the list by cell: as positions in the list, or (pointIndices)
// as the indices it lists.
Cells cellsOf(const std::vector<Vector3d>& points, const std::vector<int>& list, double size, bool pointIndices = false);

// The distance from each of up to 2,000 of the listed points (evenly taken)
// to its nearest neighbour, at most 5 cm; with the point each is of.
std::vector<std::pair<int, double>> nearestDistances(const std::vector<Vector3d>& points, const std::vector<int>& list);
// The value below which the share of values lies (they are reordered).
double quantile(std::vector<double>& values, double share);
// The distance at which the points' nearest neighbours lie, typically.
double medianSpacing(const std::vector<std::pair<int, double>>& nearest);
// The link distance of points whose nearest neighbours lie as given: a few
// times the spacing of the sparser points, within the bounds above.
double linkDistance(const std::vector<std::pair<int, double>>& nearest);

// The listed points split into surfaces: points closer than link are on
// one. Largest first (the earlier first point first among equals), each a
// list of point indices in the order of the list given.
std::vector<std::vector<int>> surfacesOf(const std::vector<Vector3d>& points, const std::vector<int>& list, double link);
// The same, for points whose spacing differs from place to place (a scan
// near at hand among far ones): the points left in surfaces of fewer than
// fewest points are split again with the link their own spacing gives.
std::vector<std::vector<int>> surfacesOfSparse(
    const std::vector<Vector3d>& points, const std::vector<int>& list, double link, int fewest);
// The points within about link of one of the near points (cells of that
// size, and their neighbours).
std::vector<int> pointsNear(const std::vector<Vector3d>& points, const std::vector<Vector3d>& near, double link);
// The listed points about their middle, as the engine takes them (x, y, z
// one after the other): it keeps its points as floats. The middle in middle.
std::vector<double> aboutTheirMiddle(const std::vector<Vector3d>& points, const std::vector<int>& list, Vector3d& middle);

constexpr std::uint64_t noCell = ~std::uint64_t(0);

// The picture the eye sees of the points: cells about twice the points'
// spacing as seen from it, and in each the points no further from the eye
// than the nearest one there by more than a link (the front surface);
// where the middle of the outline lies, and the front points about it.
class EyePicture {
public:
    // The picture of the points from eye; middle is the middle of the
    // outline as seen (a unit direction), or null: then the middle of what
    // the points span as seen, which they fill. False when the points show
    // nothing from there.
    bool see(const std::vector<Vector3d>& points, const Vector3d& eye, const Vector3d* middle,
        const std::vector<std::pair<int, double>>& nearest, double link);

    bool seen = false;
    Vector3d eye;
    Vector3d middle;
    // How far from the middle two objects count as equally near it (an
    // angle, as a tangent): none when the middle was given.
    double middleSlack = 0.0;
    // Per point: its cell where it is the front surface, else noCell.
    std::vector<std::uint64_t> frontCell;
    // The points about the middle of the outline as seen (within a cell and
    // a half of it, at least the three nearest), the front ones among them
    // (none further than the nearest by more than a link, in the order of
    // the points), and the distance of the nearest from the eye.
    std::vector<int> frontAtMiddle;
    double frontAway = 0.0;

    // The front cells that the listed points take.
    int frontCellsOf(const std::vector<int>& list) const;
    // Where the surface of the listed points lies as the eye saw the
    // outline, for searching the surfaces in order: 0 and the distance of
    // its nearest point about the middle when it reaches the middle (within
    // a cell and a half), else 1 and how far from the middle it comes (an
    // angle). Searched in this order, the object at the middle of the
    // outline is found first, however much else the outline holds.
    std::pair<int, double> placeOf(const std::vector<Vector3d>& points, const std::vector<int>& list) const;

    // The size of the picture's cells: about twice the points' spacing as
    // seen (an angle).
    double cell = 0.0;
};

} // namespace cloudsurfaces
