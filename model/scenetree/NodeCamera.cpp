/*
 * Combines a frame's rotation and origin with two offsets into one rigid transform, passes it
 * through exponential form to get a pair of matrices and hands these to the view, whose camera
 * mode decides whether the eye and viewing direction are set as well.
 */
#include "model/scenetree/NodeCamera.h"

#include "math/MatFunctions.h"
#include "model/scenetree/SceneViewHooks.h"

int placeCameraAtPose(threeDrawClass_c* view, const double* rotation3, const Vector3d& origin,
    const Vector3d& rotationOffset, const Vector3d& positionOffset)
{
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (!hooks || !view)
        return 0;
    double offset[9];
    expToMat3(rotationOffset, offset);
    // K = R0 R^T (the inverse of a rotation is its transpose).
    double k[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int m = 0; m < 3; ++m)
                sum += offset[i * 3 + m] * rotation3[j * 3 + m];
            k[i * 3 + j] = sum;
        }
    // Chosen so that K origin + q gives positionOffset back: the frame's origin lands on that
    // offset. With K the identity, origin (1, 2, 3) and no offset, q is (-1, -2, -3).
    const Vector3d q(positionOffset.x - (k[0] * origin.x + k[1] * origin.y + k[2] * origin.z),
        positionOffset.y - (k[3] * origin.x + k[4] * origin.y + k[5] * origin.z),
        positionOffset.z - (k[6] * origin.x + k[7] * origin.y + k[8] * origin.z));
    double r[3];
    matToExp3(k, r);
    double cameraRotation[16];
    double cameraTranslation[16];
    buildTransformPair(Vector3d(r[0], r[1], r[2]), q, cameraRotation, cameraTranslation);
    hooks->setCameraMatrices(cameraRotation, cameraTranslation);
    const int mode = hooks->getCameraMode();
    if (mode != 1)
        return mode;
    hooks->setGlobalEyePosn(Vector3d(-cameraTranslation[12], -cameraTranslation[13], -cameraTranslation[14]));
    return hooks->lookAt(Vector3d(cameraRotation[0], cameraRotation[4], cameraRotation[8]), Vector3d(1.0, 0.0, 0.0));
}
