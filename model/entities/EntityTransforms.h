#pragma once
// A model object's local transform as a pose and back. The transform is the
// row-major 4x4 of the object frame in the pose-pair convention of the scene
// tree (row vectors, translation in the last row):
//     (p, 1) x transform = (R(r) p + t, 1)
// with r the rotation vector (axis times angle, radians) and t the
// translation of the pose.

#include "math/Vector3.h"

// The rotation vector r and the translation t of the transform (16 doubles).
void entityTransformToPose(const double* transform, Vector3d& rotation, Vector3d& translation);

// The transform (16 doubles) of rotation vector r and translation t.
void poseToEntityTransform(const Vector3d& rotation, const Vector3d& translation, double* transform);
