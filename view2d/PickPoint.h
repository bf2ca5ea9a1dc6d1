#pragma once
// One pick of an interactive measurement: where it was taken (window or view,
// pixel column and row), its 3D point, its distance to the measurement's
// reference plane and the surface normal there. A clicked pick was taken
// with the mouse button; an unclicked one is the tracking pick that follows
// the cursor.

#include "math/List.h"
#include "math/Vector3.h"

class BubbleViewer;

class PickPoint : public MyNode {
public:
    explicit PickPoint(bool clicked = false);
    // Copies every field into a new item, which is in no list.
    PickPoint(const PickPoint& other);
    // Copies every field; the lists this pick is in stay as they are.
    PickPoint& operator=(const PickPoint& other);
    ~PickPoint() override = default;

    bool isClicked() const { return clicked; }
    void setClicked(bool on) { clicked = on; }
    // One item per line on standard output.
    void print() override;

    bool clicked = false;
    // The bubble viewer the pick was taken in (null for the picks of a 2D
    // window); not owned, cleared by the pick loop when the viewer goes.
    BubbleViewer* frame = nullptr;
    int x = -1;
    int y = -1;
    Vector3d point;
    double planeDistance = 0.0;
    Vector3d normal;
};
