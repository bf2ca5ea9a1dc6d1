#include "scanfiles/ScannerGeometry.h"

#include "math/MatFunctions.h"

#include <cmath>

namespace {
const Vector3d kAxisX(1.0, 0.0, 0.0);
const Vector3d kAxisY(0.0, 1.0, 0.0);
const Vector3d kAxisZ(0.0, 0.0, 1.0);
} // namespace

ScannerGeometry::ScannerGeometry()
    : mirrorAngle(-M_PI / 4.0)
{
}

ScannerGeometry::~ScannerGeometry()
{
    delete[] geometryTable;
}

void ScannerGeometry::setBeamDirection(const Vector3d& v)
{
    beamDirection = unit(v);
}

void ScannerGeometry::setMirrorCorrectionAngle(double)
{
}

void ScannerGeometry::setRangeToReference(double)
{
}

void ScannerGeometry::setElevationEncoderGain(double g)
{
    elevationEncoderGain = g;
}

void ScannerGeometry::resetGeometry()
{
    rangeToReference = 0.0;
    spare = 0.0;
    beamDirection = Vector3d(-1.0, 0.0, 0.0);
    laserOrigin = Vector3d(0.16, 0.0, 0.43);
    mirrorCentre = Vector3d(0.0, 0.0, 0.43);
    mirrorRotation = Vector3d();
    mirrorNormal = Vector3d();
    mirrorAngle = -M_PI / 4.0;
    azimuthEncoderGain = 0.0;
    azimuthEncoderPhase = 0.0;
    elevationWobbleGain = 0.0;
    elevationWobblePhase = 0.0;
    elevationEncoderGain = 0.0;
    delete[] geometryTable;
    geometryTable = nullptr;
    mirrorNormalValid = false;
}

Vector3d ScannerGeometry::rotate(const Vector3d& rotationVector, const Vector3d& v)
{
    double r[9];
    rotationVectorToMatrix(rotationVector, r);
    const double in[3] = {v.x, v.y, v.z};
    double out[3];
    matMul(3, 3, 1, r, in, out);
    return Vector3d(out[0], out[1], out[2]);
}

int ScannerGeometry::computeMirrorNormal()
{
    mirrorNormal = rotate(mirrorAngle * kAxisY, -kAxisZ);
    return 1;
}

bool ScannerGeometry::ensureMirrorNormal()
{
    if (mirrorNormalValid)
        return false;
    computeMirrorNormal();
    mirrorNormalValid = true;
    return true;
}

Vector3d ScannerGeometry::beamPoint(double a, double b, double c, double d)
{
    if (!mirrorNormalValid)
        computeMirrorNormal();

    // The counts per turn of the model are fixed; scans with other counts
    // are scaled to them by the callers.
    const double az = 2.0 * M_PI * a / 36000.0 - std::sin(2.0 * M_PI * (a / 36000.0 + azimuthEncoderPhase)) * azimuthEncoderGain;
    const double el = (b + std::sin(b * M_PI / 10000.0) * elevationEncoderGain) / 20000.0 * 2.0 * M_PI + c * M_PI / 180.0
        - std::sin(2.0 * az + elevationWobblePhase) * elevationWobbleGain;

    mirrorRotation = el * kAxisX;
    const Vector3d n = rotate(mirrorRotation, mirrorNormal);

    // Where the outgoing beam meets the mirror plane.
    const double t = dot(mirrorCentre - laserOrigin, n) / dot(n, beamDirection);
    const Vector3d hit = laserOrigin + t * beamDirection;

    // Reflect by turning the reversed beam twice the incidence angle about
    // the axis normal to both.
    const Vector3d back = -beamDirection;
    const double theta = std::acos(dot(n, back));
    Vector3d axis = cross(back, n);
    normalise(axis);
    const Vector3d reflected = rotate(2.0 * theta * axis, back);

    mirrorRotation = (-az) * kAxisZ;
    const Vector3d direction = rotate(mirrorRotation, reflected);
    return (mirrorCentre - hit) + d * direction;
}

double* newTransform4x4(const double* rotation3x3, const Vector3d& translation)
{
    double* matrix = nullptr;
    setTransform4x4(matrix, rotation3x3, translation);
    return matrix;
}

bool setTransform4x4(double*& matrix, const double* rotation3x3, const Vector3d& translation)
{
    if (!matrix)
        matrix = new double[16];
    matIdentity(4, 4, matrix);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[r * 4 + c] = rotation3x3[r * 3 + c];
    matrix[3] = translation.x;
    matrix[7] = translation.y;
    matrix[11] = translation.z;
    return true;
}

double* crossProduct(const double* a, const double* b, double* out)
{
    if (!out)
        out = mtmp(3);
    const double x = b[2] * a[1] - b[1] * a[2];
    const double y = b[0] * a[2] - b[2] * a[0];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}
