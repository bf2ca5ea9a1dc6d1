#pragma once
// A closed polygon handed from the lasso and plane operations to their
// callers: the vertices (one IndexedPoint each), a point (the eye of a lifted
// lasso) and two ints (the first the vertex count).

#include "math/IndexedPoint.h"
#include "math/List.h"
#include "math/Vector3.h"

#include <memory>

class PointLoop {
public:
    PointLoop() = default;
    // The loop owns its vertex list: deleting the loop deletes the list and
    // its vertices.
    ~PointLoop();
    PointLoop(const PointLoop&) = delete;
    PointLoop& operator=(const PointLoop&) = delete;

    // Takes the list over; the previous one (and its vertices) is deleted.
    void setVertices(List<IndexedPoint>* list);
    // Deletes the vertices; the (then empty) list stays.
    void clear();

    std::unique_ptr<List<IndexedPoint>> vertices; // null until set
    Vector3d point;
    int first = 0; // the vertex count where the loop comes from a lasso
    int second = 0;
};
