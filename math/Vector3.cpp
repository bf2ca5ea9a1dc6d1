/*
 * Defines the angle factors, finds a direction perpendicular to a given one and writes the vector
 * types as comma-separated text.
 */
#include "math/Vector3.h"

const double radToDeg = 57.29577951308232;
const double degToRad = 0.017453292519943295;

Vector3d perpendicular(const Vector3d& v)
{
    const Vector3d u = unit(v);
    int axis = 0;
    double smallest = std::fabs(u.x);
    if (std::fabs(u.y) < smallest) {
        axis = 1;
        smallest = std::fabs(u.y);
    }
    if (std::fabs(u.z) < smallest)
        axis = 2;
    // Dropping the smallest component means the two that are kept cannot both be near zero: (0, 0,
    // 1) picks axis 0 and gives (0, 1, 0). A zero vector gives zero.
    switch (axis) {
    case 0:
        return unit(Vector3d(0.0, u.z, -u.y));
    case 1:
        return unit(Vector3d(-u.z, 0.0, u.x));
    default:
        return unit(Vector3d(u.y, -u.x, 0.0));
    }
}

template <class V> static std::ostream& writeVector(std::ostream& out, const V& v)
{
    out << v.x << "," << v.y << "," << v.z;
    out.flush();
    return out;
}

std::ostream& operator<<(std::ostream& out, const Vector3i& v) { return writeVector(out, v); }
std::ostream& operator<<(std::ostream& out, const Vector3f& v) { return writeVector(out, v); }
std::ostream& operator<<(std::ostream& out, const Vector3d& v) { return writeVector(out, v); }
