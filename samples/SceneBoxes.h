#pragma once
// Where a ray meets a box of a made-up scene: a box square to the axes
// (columns, bars, steps) and one turned to axes of its own (the sweeps'
// plant). The scenes of the fitting tests and of the program's sweeps cast
// their rays through these.

#include "math/Vector3.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace scenescans {

// Where the ray from o along d enters the box from low to high, beyond
// `beyond` along it; infinity where it does not. normal becomes the face it
// enters by, outward, when it does. A direction under `parallel` across a
// pair of faces counts as parallel to them: the ray misses unless it runs
// between them.
inline double rayEntersBox(const Vector3d& low, const Vector3d& high, const Vector3d& o, const Vector3d& d,
    Vector3d& normal, double beyond = 0.0, double parallel = 1e-15)
{
    const double none = std::numeric_limits<double>::infinity();
    double enter = -none, leave = none;
    Vector3d enterNormal;
    const double lows[3] = { low.x, low.y, low.z }, highs[3] = { high.x, high.y, high.z };
    const double os[3] = { o.x, o.y, o.z }, ds[3] = { d.x, d.y, d.z };
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(ds[k]) < parallel) {
            if (os[k] < lows[k] || os[k] > highs[k])
                return none;
            continue;
        }
        double ta = (lows[k] - os[k]) / ds[k], tb = (highs[k] - os[k]) / ds[k];
        if (ta > tb)
            std::swap(ta, tb);
        if (ta > enter) {
            enter = ta;
            enterNormal = Vector3d(k == 0 ? 1 : 0, k == 1 ? 1 : 0, k == 2 ? 1 : 0) * (ds[k] > 0 ? -1.0 : 1.0);
        }
        leave = std::min(leave, tb);
    }
    if (!(enter <= leave && enter > beyond))
        return none;
    normal = enterNormal;
    return enter;
}

// Where a ray crosses a box turned to axes of its own.
struct BoxCrossing {
    bool crosses = false;
    double enter = 0.0, leave = 0.0; // along the ray, either side of its origin
    Vector3d enterNormal, leaveNormal; // the faces', outward
};

// The ray from o along d through the box about centre, its unit axes
// `axes` and half its size along each `halves`. A direction under 1e-12
// along an axis counts as parallel to the faces across it.
inline BoxCrossing rayThroughBox(
    const Vector3d& centre, const Vector3d axes[3], const double halves[3], const Vector3d& o, const Vector3d& d)
{
    BoxCrossing out;
    double enter = -std::numeric_limits<double>::infinity(), leave = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        const double at = dot(o - centre, axes[k]), speed = dot(d, axes[k]);
        if (std::fabs(speed) < 1e-12) {
            if (std::fabs(at) > halves[k])
                return out;
            continue;
        }
        double near = (-halves[k] - at) / speed, far = (halves[k] - at) / speed;
        Vector3d nearNormal = axes[k] * -1.0, farNormal = axes[k];
        if (near > far) {
            std::swap(near, far);
            std::swap(nearNormal, farNormal);
        }
        if (near > enter) {
            enter = near;
            out.enterNormal = nearNormal;
        }
        if (far < leave) {
            leave = far;
            out.leaveNormal = farNormal;
        }
    }
    out.crosses = enter <= leave;
    out.enter = enter;
    out.leave = leave;
    return out;
}

} // namespace scenescans
