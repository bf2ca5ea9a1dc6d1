/*
 * Copies and prints a pick. Copy constructor and assignment each name the fields one by one, so a
 * field added to the class must be added to both or copies silently keep its default or old value.
 */
#include "view2d/PickPoint.h"

#include <iostream>

PickPoint::PickPoint(bool clicked_)
    : clicked(clicked_)
{
}

PickPoint::PickPoint(const PickPoint& other)
    : MyNode()
    , clicked(other.clicked)
    , frame(other.frame)
    , x(other.x)
    , y(other.y)
    , point(other.point)
    , planeDistance(other.planeDistance)
    , normal(other.normal)
{
}

PickPoint& PickPoint::operator=(const PickPoint& other)
{
    if (this == &other)
        return *this;
    clicked = other.clicked;
    frame = other.frame;
    x = other.x;
    y = other.y;
    point = other.point;
    planeDistance = other.planeDistance;
    normal = other.normal;
    return *this;
}

void PickPoint::print()
{
    std::cout << "Clicked " << (clicked ? 1 : 0) << "\n";
    std::cout << "  Frame " << frame << "\n";
    std::cout << "  X,Y: " << x << "," << y << "    3D: " << point << "\n";
    std::cout << "  Plane Distance: " << planeDistance << "  Normal: " << normal << "\n";
    // The endl also flushes, so the whole block appears at once.
    std::cout << " " << std::endl;
}
