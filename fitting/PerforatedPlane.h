#pragma once

// A flat surface with holes through it: a floor grating (bars with the
// floor far below seen between them), a perforated plate. Its points do not
// link into one surface where the holes are wider than the scan's spacing,
// so the patch grown where the outline's middle meets it is one bar, or the
// side of one seen through a hole, or a few points of the plate between
// holes. As the eye sees it, though, it is a plane in front of everything
// else about the middle: nothing of the cloud lies before it, and over the
// whole of what the outline shows about the middle, every part of the view
// holds some of its points (a bar or the web between holes), however much
// is seen through it. A rack of pipes, a ball, a beam's face before a wall
// or a vessel give no such plane: a plane that touches them leaves parts of
// the view with none of their points, or has points before it.

#include "math/Vector3.h"

#include <vector>

namespace perforatedplane {

struct Plane {
    Vector3d normal; // unit, towards the eye
    double offset = 0.0; // normal . x = offset
    double scatter = 0.0; // rms of its points about it
    std::vector<int> on; // the points on it (within its band)
    // Where its points are the round tops of things lying side by side (a
    // row of pipes, cables in a tray), the size across of those things;
    // 0 where its tops are flat (bars, a plate's web).
    double roundAcross = 0.0;
    // The share of the parts of the view holding its points that also show
    // something behind it, further than its band: what is seen through its
    // holes (the floor under a grating, its bars' sides). A surface without
    // holes curving away from where a plane touches it (one big pipe's top)
    // shows it only where it has curved away.
    double seenThrough = 0.0;
};

// The plane before every point of the cloud about where the eye looks along
// looking (a unit direction), meeting the ray no further than away (where
// it meets the points first) and holding points in every part of the view
// about the middle; tolerance bounds its band. False where there is none.
bool planeWithHoles(const std::vector<Vector3d>& points, const Vector3d& eye, const Vector3d& looking, double away,
    double tolerance, Plane& plane);

} // namespace perforatedplane
