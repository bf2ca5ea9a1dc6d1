#pragma once
// Small geometric value types: Vector3d (doubles, the program-wide type of
// points and directions in metres), Vector3f (floats: scan-image points, plans,
// targets), Vector3i (ints: grid indices, pixel triples) and the homogeneous
// point Point4f. Plain structs passed by value; every operation is a handful of
// arithmetic operations, because they sit in the inner loops of point-cloud code.
//
// Degenerate input has fixed answers instead of errors: normalising or taking
// the unit of a zero vector gives the zero vector; division by zero follows the
// floating-point rules.
//
// Plane and line functions are in math/Plane.h, VoxelGrid in math/VoxelGrid.h.

#include <cmath>
#include <ostream>

// 180/pi and pi/180. Angles are radians everywhere inside the program; degrees
// appear only at the user interface and in files.
extern const double radToDeg; // 57.29577951308232
extern const double degToRad; // 0.017453292519943295

struct Vector3f;
struct Vector3d;

struct Vector3i {
    int x, y, z;

    Vector3i()
        : x(0)
        , y(0)
        , z(0)
    {
    }
    Vector3i(int x_, int y_, int z_)
        : x(x_)
        , y(y_)
        , z(z_)
    {
    }
    // Truncates each component toward zero: (2.7, -2.7, 0.5) gives (2, -2, 0).
    explicit Vector3i(const Vector3f& v);

    Vector3i& operator+=(const Vector3i& o)
    {
        if (this != &o) {
            x += o.x;
            y += o.y;
            z += o.z;
        }
        return *this;
    }
};

struct Vector3f {
    float x, y, z;

    Vector3f()
        : x(0)
        , y(0)
        , z(0)
    {
    }
    Vector3f(float x_, float y_, float z_)
        : x(x_)
        , y(y_)
        , z(z_)
    {
    }
    // Narrows each component to float.
    Vector3f(const Vector3d& v);

    // Adds o; v += v leaves v unchanged.
    Vector3f& operator+=(const Vector3f& o)
    {
        if (this != &o) {
            x += o.x;
            y += o.y;
            z += o.z;
        }
        return *this;
    }
};

struct Vector3d {
    double x, y, z;

    Vector3d()
        : x(0)
        , y(0)
        , z(0)
    {
    }
    Vector3d(double x_, double y_, double z_)
        : x(x_)
        , y(y_)
        , z(z_)
    {
    }
    // Widens each component.
    Vector3d(const Vector3f& v)
        : x(v.x)
        , y(v.y)
        , z(v.z)
    {
    }

    // Adds o; v += v leaves v unchanged.
    Vector3d& operator+=(const Vector3d& o)
    {
        if (this != &o) {
            x += o.x;
            y += o.y;
            z += o.z;
        }
        return *this;
    }
    // Subtracts o; v -= v leaves v unchanged.
    Vector3d& operator-=(const Vector3d& o)
    {
        if (this != &o) {
            x -= o.x;
            y -= o.y;
            z -= o.z;
        }
        return *this;
    }

    // In place: turns (x, y) about the z axis by angle radians, keeping the
    // radius sqrt(x^2 + y^2); z is unchanged.
    void rotateZ(double angle)
    {
        const double r = std::sqrt(x * x + y * y);
        const double a = std::atan2(y, x) + angle;
        x = r * std::cos(a);
        y = r * std::sin(a);
    }
};

inline Vector3i::Vector3i(const Vector3f& v)
    : x(static_cast<int>(v.x))
    , y(static_cast<int>(v.y))
    , z(static_cast<int>(v.z))
{
}

inline Vector3f::Vector3f(const Vector3d& v)
    : x(static_cast<float>(v.x))
    , y(static_cast<float>(v.y))
    , z(static_cast<float>(v.z))
{
}

// A homogeneous point; callers construct it as (0, 0, 0, 1) by default.
struct Point4f {
    float x, y, z, w;

    Point4f()
        : x(0)
        , y(0)
        , z(0)
        , w(1)
    {
    }
    Point4f(float x_, float y_, float z_, float w_)
        : x(x_)
        , y(y_)
        , z(z_)
        , w(w_)
    {
    }
};

// ---- Vector3i ----
inline Vector3i operator+(const Vector3i& a, const Vector3i& b) { return Vector3i(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3i operator-(const Vector3i& a, const Vector3i& b) { return Vector3i(a.x - b.x, a.y - b.y, a.z - b.z); }
// Each int component times the float, as a Vector3f.
inline Vector3f operator*(const Vector3i& a, float s)
{
    return Vector3f(static_cast<float>(a.x) * s, static_cast<float>(a.y) * s, static_cast<float>(a.z) * s);
}
inline Vector3f operator*(float s, const Vector3i& a) { return a * s; }

// ---- Vector3f ----
inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator-(const Vector3f& a) { return Vector3f(-a.x, -a.y, -a.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
// Multiplies by the reciprocal, computed once; no test for zero.
inline Vector3f operator/(const Vector3f& a, float s)
{
    const float r = 1.0f / s;
    return Vector3f(a.x * r, a.y * r, a.z * r);
}
inline Vector3f operator/(const Vector3f& a, int s) { return a / static_cast<float>(s); }

// ---- Vector3d ----
inline Vector3d operator+(const Vector3d& a, const Vector3d& b) { return Vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3d operator-(const Vector3d& a, const Vector3d& b) { return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3d operator-(const Vector3d& a) { return Vector3d(-a.x, -a.y, -a.z); }
inline Vector3d operator*(const Vector3d& a, double s) { return Vector3d(a.x * s, a.y * s, a.z * s); }
inline Vector3d operator*(double s, const Vector3d& a) { return Vector3d(a.x * s, a.y * s, a.z * s); }
// Multiplies by the reciprocal, computed once; no test for zero.
inline Vector3d operator/(const Vector3d& a, double s)
{
    const double r = 1.0 / s;
    return Vector3d(a.x * r, a.y * r, a.z * r);
}
inline Vector3d operator/(const Vector3d& a, int s) { return a / static_cast<double>(s); }

// ---- products, lengths, directions (Vector3d and Vector3f alike) ----

inline double clampUnit(double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); }

// Unclamped dot product.
inline double dot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// With clamp true the result is clamped to [-1, 1] (cosines of unit vectors).
inline double dot(const Vector3d& a, const Vector3d& b, bool clamp)
{
    const double d = dot(a, b);
    return clamp ? clampUnit(d) : d;
}
inline double dot(const Vector3f& a, const Vector3f& b)
{
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
inline double dot(const Vector3f& a, const Vector3f& b, bool clamp)
{
    const double d = dot(a, b);
    return clamp ? clampUnit(d) : d;
}

// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x)
inline Vector3d cross(const Vector3d& a, const Vector3d& b)
{
    return Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Vector3f cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Euclidean length.
inline double length(const Vector3d& v) { return std::sqrt(dot(v, v)); }
inline double length(const Vector3f& v) { return std::sqrt(dot(v, v)); }

// In place: scales v to unit length when its length is not 0 (a zero vector
// stays zero). Returns a copy of the possibly changed v.
inline Vector3d normalise(Vector3d& v)
{
    const double l = length(v);
    if (l != 0.0) {
        const double r = 1.0 / l;
        v.x *= r;
        v.y *= r;
        v.z *= r;
    }
    return v;
}
inline Vector3f normalise(Vector3f& v)
{
    const double l = length(v);
    if (l != 0.0) {
        const double r = 1.0 / l;
        v.x = static_cast<float>(v.x * r);
        v.y = static_cast<float>(v.y * r);
        v.z = static_cast<float>(v.z * r);
    }
    return v;
}

// Unit-length copy; v is untouched. A zero vector gives the zero vector.
inline Vector3d unit(const Vector3d& v)
{
    Vector3d c = v;
    return normalise(c);
}
inline Vector3f unit(const Vector3f& v)
{
    Vector3f c = v;
    return normalise(c);
}

// Angle in radians in [0, pi] between the directions of a and b; a zero
// vector counts as the zero direction (dot 0, angle pi/2).
inline double angleBetween(const Vector3d& a, const Vector3d& b) { return std::acos(dot(unit(a), unit(b), true)); }
inline double angleBetween(const Vector3f& a, const Vector3f& b) { return std::acos(dot(unit(a), unit(b), true)); }

// A unit vector perpendicular to v: the cross product of unit(v) with the axis
// of its smallest absolute component (x first; a later axis wins only when
// strictly smaller), made unit.
Vector3d perpendicular(const Vector3d& v);

// Write x, ",", y, ",", z with the stream's current settings and flush; no
// line end.
std::ostream& operator<<(std::ostream& out, const Vector3i& v);
std::ostream& operator<<(std::ostream& out, const Vector3f& v);
std::ostream& operator<<(std::ostream& out, const Vector3d& v);
