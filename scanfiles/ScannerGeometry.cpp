/*
 * Turns encoder counts and a range into a point by following the laser beam: the elevation turns
 * the mirror normal, the beam is reflected at the mirror, and the azimuth turns the result about
 * the vertical. The general path does this afresh for each point, while the per-pixel path keeps
 * the row and column parts and falls back to the general one when corrections tie them together.
 * Both depend on the mirror normal, which is made from the mirror angle and marked current by a
 * flag. Small helpers build 4 x 4 transforms and cross products.
 */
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
    // The reflection takes an arc cosine of a dot product with this vector, so it must have length
    // 1; code that writes the member directly has to keep that.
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
    // Kept beam rows need no clearing here: the gain is part of the geometry they are compared
    // with.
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
    // Nulled because the destructor deletes the table again.
    geometryTable = nullptr;
    // The normal was just zeroed, so it has to be computed again before a beam is reflected.
    mirrorNormalValid = false;
    beamRows.clear();
    beamColumns.clear();
}

// The vector's direction is the axis and its length the angle in radians, right-handed.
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
    // At the default -45 degrees this gives about (0.707, 0, -0.707), which sends a beam arriving
    // along -x straight down.
    mirrorNormal = rotate(mirrorAngle * kAxisY, -kAxisZ);
    return 1;
}

// After changing mirrorAngle, clear mirrorNormalValid or call computeMirrorNormal, else the old
// normal stays in use.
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
    // The flag is not set here, so until ensureMirrorNormal is called every point computes the
    // normal anew.
    if (!mirrorNormalValid)
        computeMirrorNormal();

    // The counts per turn of the model are fixed; scans with other counts
    // are scaled to them by the callers.
    const double az = 2.0 * M_PI * a / 36000.0 - std::sin(2.0 * M_PI * (a / 36000.0 + azimuthEncoderPhase)) * azimuthEncoderGain;
    // With zero gains, b = 5000 is a quarter turn. The encoder gain is in counts and acts before
    // the conversion; the wobble gain and phase are in radians, and the wobble repeats twice per
    // turn of the head.
    const double el = (b + std::sin(b * M_PI / 10000.0) * elevationEncoderGain) / 20000.0 * 2.0 * M_PI + c * M_PI / 180.0
        - std::sin(2.0 * az + elevationWobblePhase) * elevationWobbleGain;

    mirrorRotation = el * kAxisX;
    Vector3d reflected, start;
    reflectedBeam(el, reflected, start);

    // Azimuth counts turn the head clockwise seen from above: a = 9000 takes a beam along +x to
    // -y.
    mirrorRotation = (-az) * kAxisZ;
    const Vector3d direction = rotate(mirrorRotation, reflected);
    return start + d * direction;
}

void ScannerGeometry::reflectedBeam(double el, Vector3d& direction, Vector3d& start) const
{
    const Vector3d n = rotate(el * kAxisX, mirrorNormal);

    // Where the outgoing beam meets the mirror plane.
    const double t = dot(mirrorCentre - laserOrigin, n) / dot(n, beamDirection);
    const Vector3d hit = laserOrigin + t * beamDirection;

    // Reflect by turning the reversed beam twice the incidence angle about
    // the axis normal to both.
    const Vector3d back = -beamDirection;
    const double theta = std::acos(dot(n, back));
    Vector3d axis = cross(back, n);
    normalise(axis);
    direction = rotate(2.0 * theta * axis, back);
    start = mirrorCentre - hit;
}

bool ScannerGeometry::BeamGeometry::operator==(const BeamGeometry& o) const
{
    const auto same = [](const Vector3d& a, const Vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return same(beamDirection, o.beamDirection) && same(laserOrigin, o.laserOrigin)
        && same(mirrorCentre, o.mirrorCentre) && same(mirrorNormal, o.mirrorNormal)
        && elevationEncoderGain == o.elevationEncoderGain;
}

Vector3d ScannerGeometry::pixelBeamPoint(int row, int column, double rowAzimuth, double columnAzimuth, double b,
                                         double c, double d)
{
    // Encoder and wobble corrections tie the elevation to each point's own
    // azimuth: such a scan is computed point by point.
    constexpr int mostKept = 1 << 22;
    // The limit on row and column bounds how far the kept vectors can grow.
    if (azimuthEncoderGain != 0.0 || elevationWobbleGain != 0.0 || row < 0 || column < 0 || row > mostKept
        || column > mostKept || !mirrorNormalValid)
        return beamPoint(rowAzimuth + columnAzimuth, b, c, d);

    const BeamGeometry now {beamDirection, laserOrigin, mirrorCentre, mirrorNormal, elevationEncoderGain};
    // Only the rows depend on this geometry; the columns hold nothing but azimuth sines and
    // cosines and stay valid.
    if (!(now == beamRowsGeometry)) {
        beamRows.clear();
        beamRowsGeometry = now;
    }
    if (std::size_t(row) >= beamRows.size())
        beamRows.resize(std::size_t(row) + 1);
    // Taken after the resize, which may move the rows.
    BeamRow& r = beamRows[std::size_t(row)];
    // Exact comparison is intended: any difference in the inputs makes the row anew.
    if (!r.made || r.b != b || r.c != c || r.rowAzimuth != rowAzimuth) {
        const double el
            = (b + std::sin(b * M_PI / 10000.0) * elevationEncoderGain) / 20000.0 * 2.0 * M_PI + c * M_PI / 180.0;
        reflectedBeam(el, r.direction, r.start);
        const double angle = 2.0 * M_PI * rowAzimuth / 36000.0;
        r.cosine = std::cos(angle);
        r.sine = std::sin(angle);
        r.b = b;
        r.c = c;
        r.rowAzimuth = rowAzimuth;
        r.made = true;
    }
    if (std::size_t(column) >= beamColumns.size())
        beamColumns.resize(std::size_t(column) + 1);
    BeamColumn& k = beamColumns[std::size_t(column)];
    if (!k.made || k.columnAzimuth != columnAzimuth) {
        const double angle = 2.0 * M_PI * columnAzimuth / 36000.0;
        k.cosine = std::cos(angle);
        k.sine = std::sin(angle);
        k.columnAzimuth = columnAzimuth;
        k.made = true;
    }
    // The head's turn by the whole azimuth, from the two parts' sines and
    // cosines: the beam turned by -az about the vertical.
    const double cosine = r.cosine * k.cosine - r.sine * k.sine;
    const double sine = r.sine * k.cosine + r.cosine * k.sine;
    const Vector3d& v = r.direction;
    const Vector3d direction(cosine * v.x + sine * v.y, cosine * v.y - sine * v.x, v.z);
    return r.start + d * direction;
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
    // Supplies the bottom row 0 0 0 1. It overwrites matrix first, so rotation3x3 must not point
    // into it.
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
    // All three components are computed before any is stored, so out may be a or b itself.
    const double x = b[2] * a[1] - b[1] * a[2];
    const double y = b[0] * a[2] - b[2] * a[0];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}
