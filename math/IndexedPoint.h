#pragma once
// A 3D point with an integer index (a pixel index, a vertex number or a
// sequence number) that can sit in any number of the program's own lists:
// picked points, polygon corners, computed target centres.

#include "math/List.h"
#include "math/Vector3.h"

class IndexedPoint : public MyNode {
public:
    IndexedPoint() = default;
    IndexedPoint(const Vector3d& position_, int index_)
        : position(position_)
        , index(index_)
    {
    }
    // A copy takes position and index but belongs to no list.
    IndexedPoint(const IndexedPoint& other)
        : MyNode()
        , position(other.position)
        , index(other.index)
    {
    }
    // Leaves every list that holds the point.
    ~IndexedPoint() override = default;

    // Takes position and index from other; list memberships stay.
    IndexedPoint& operator=(const IndexedPoint& other)
    {
        position = other.position;
        index = other.index;
        return *this;
    }

    // Takes position and index from other and answers a copy of the result.
    IndexedPoint assign(IndexedPoint other)
    {
        position = other.position;
        index = other.index;
        return *this;
    }

    // Sets the position and answers a copy of the result.
    IndexedPoint assignAndCopy(const Vector3d& p)
    {
        position = p;
        return *this;
    }

    void print() override {}

    Vector3d position;
    int index = 0;
};
