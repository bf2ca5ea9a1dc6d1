#pragma once
// Putting a 3D view's camera at a pose of the scene tree: the camera looks
// out of a frame given by its rotation R (3x3, row-major, mapping the frame
// into the parent: p' = R p + origin) and origin, turned by a rotation offset
// and moved by a position offset.

#include "math/Vector3.h"

class threeDrawClass_c;

// Camera rotation K = R(rotationOffset) R^-1 and translation
// positionOffset - K origin, written into the view as a pose pair. Gives the
// view's camera mode; in mode 1 the eye goes to the negated camera
// translation and the view looks along the camera rotation's first column
// with up (1, 0, 0), and the answer of that lookAt is given. 0 without view
// hooks.
int placeCameraAtPose(threeDrawClass_c* view, const double* rotation3, const Vector3d& origin,
    const Vector3d& rotationOffset, const Vector3d& positionOffset);
