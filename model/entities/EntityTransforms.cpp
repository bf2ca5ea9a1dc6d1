/*
 * Converts a 4x4 transform to a rotation vector and translation and back, negating the rotation
 * vector in both directions because the matrix stores the rotation transposed.
 */
#include "model/entities/EntityTransforms.h"

#include "math/MatFunctions.h"

void entityTransformToPose(const double* transform, Vector3d& rotation, Vector3d& translation)
{
    // The upper-left block holds R(r) transposed (row vectors), that is R(-r).
    double block[9];
    matExtract(4, 4, 0, 0, 3, 3, transform, block);
    double v[3];
    matToExp3(block, v);
    // For a quarter turn about z, v comes out as (0, 0, -pi/2) and the rotation as (0, 0, pi/2).
    rotation = Vector3d(-v[0], -v[1], -v[2]);
    translation = Vector3d(transform[12], transform[13], transform[14]);
}

void poseToEntityTransform(const Vector3d& rotation, const Vector3d& translation, double* transform)
{
    double block[9];
    expToMat3(Vector3d(-rotation.x, -rotation.y, -rotation.z), block);
    // The identity must come first: it supplies the last column, which the later steps leave
    // alone, and would wipe their values if it ran after them.
    matIdentity(4, 4, transform);
    matInsert(3, 3, 4, 4, 0, 0, block, transform);
    transform[12] = translation.x;
    transform[13] = translation.y;
    transform[14] = translation.z;
}
