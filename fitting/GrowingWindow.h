#pragma once
// Square rings of cells of growing size around a centre cell, for the
// measurement tools that search outwards from a picked pixel: the centre
// first, then the eight cells around it, then the sixteen around those. A
// locked side no longer widens, so later rings stay open on that side.
//
// x is the column offset (growing to the right), y the row offset (growing
// towards higher rows); the sides are right (+x), top (-y), left (-x) and
// bottom (+y).

#include "math/Vector3.h"

#include <memory>
#include <ostream>
#include <vector>

// One cell box; the 3D view draws it from its transform and two corners.
class GrowingLevel {
public:
    GrowingLevel();
    virtual ~GrowingLevel() = default;

    double transform[16]; // row-major, identity
    Vector3f centre;
    // centre plus the half sizes with the signs (+,+,+), (+,-,+), (-,-,+),
    // (-,+,+), (-,-,-), (-,+,-), (+,+,-), (+,-,-).
    Vector3f corners[8];

    void getCentre(Vector3f& out, bool transformed) const;
    void getCorner1(Vector3f& out, bool transformed) const; // (+,+,+)
    void getCorner2(Vector3f& out, bool transformed) const; // (-,-,-)
};

class GrowingWindow {
public:
    GrowingWindow(float cellSizeX, float cellSizeY, float cellSizeZ);
    ~GrowingWindow();
    GrowingWindow(const GrowingWindow&) = delete;
    GrowingWindow& operator=(const GrowingWindow&) = delete;

    // Adds the next ring to the cells; returns true.
    bool grow();
    // Destroys the cells; level, extents and locks stay.
    void clearLevels();

    void setRightLocked(bool locked) { lockRight = locked; }
    void setTopLocked(bool locked) { lockTop = locked; }
    void setLeftLocked(bool locked) { lockLeft = locked; }
    void setBottomLocked(bool locked) { lockBottom = locked; }
    bool isRightLocked() const { return lockRight; }
    bool isTopLocked() const { return lockTop; }
    bool isLeftLocked() const { return lockLeft; }
    bool isBottomLocked() const { return lockBottom; }

    int getLevel() const { return level; }
    int getRightExtent() const { return rightExtent; }
    int getLeftExtent() const { return leftExtent; }
    int getTopExtent() const { return topExtent; }
    int getBottomExtent() const { return bottomExtent; }
    // The cells produced since the last clearLevels, in production order.
    const std::vector<std::unique_ptr<GrowingLevel>>& getCells() const { return cells; }

private:
    void addCell(int x, int y);

    float cellSize[3];
    float halfCellSize[3];
    int level = 0;
    bool lockRight = false;
    bool lockTop = false;
    bool lockLeft = false;
    bool lockBottom = false;
    int rightExtent = 0;
    int leftExtent = 0;
    int topExtent = 0;
    int bottomExtent = 0;
    std::vector<std::unique_ptr<GrowingLevel>> cells;
    // Never attached to anything: the trace texts go nowhere.
    std::ostream trace { nullptr };
};
