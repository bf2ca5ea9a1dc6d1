#pragma once
// The geometric model of the mirror scanner: the laser leaves the head along
// beamDirection from laserOrigin, is turned by a mirror that spins about the
// x axis at mirrorCentre, and the head turns about the vertical z axis.
// beamPoint turns encoder counts and a range into a point in the scanner
// frame; ScanFile derives from this class.

#include "math/Vector3.h"

#include <vector>

class ScannerGeometry {
public:
    ScannerGeometry();
    virtual ~ScannerGeometry();
    ScannerGeometry(const ScannerGeometry&) = delete;
    ScannerGeometry& operator=(const ScannerGeometry&) = delete;

    // Virtual operations in slot order (after the destructor).
    virtual void setBeamDirection(const Vector3d& v);
    virtual void setMirrorCorrectionAngle(double a);
    virtual void setRangeToReference(double d);
    virtual void setElevationEncoderGain(double g);

    // Restores the constructor's values and frees the geometry table.
    void resetGeometry();

    // R(rotationVector) v.
    static Vector3d rotate(const Vector3d& rotationVector, const Vector3d& v);

    // mirrorNormal := the mirror normal at elevation 0. Returns 1.
    int computeMirrorNormal();
    // Computes the normal unless it is current; true when it computed it.
    bool ensureMirrorNormal();

    // The point at range d along the beam for azimuth count a and elevation
    // count b (36000 and 20000 counts per turn), with an extra elevation
    // offset of c degrees.
    Vector3d beamPoint(double a, double b, double c, double d);

    // The same point for the pixel in row and column whose azimuth count is
    // rowAzimuth + columnAzimuth (the part that changes along a column as the
    // head turns while the mirror sweeps, and the column's own), equal to
    // beamPoint within 1e-12 relative. What depends on the row alone (the
    // mirror's turn and the reflected beam) and the sines and cosines of each
    // azimuth part are kept per row and per column, each with the values it
    // was made from, so a change of counts or geometry makes it anew and it
    // is never stale. Like beamPoint it writes members: one thread at a time.
    Vector3d pixelBeamPoint(int row, int column, double rowAzimuth, double columnAzimuth, double b, double c,
                            double d);

    double rangeToReference = 0.0;
    double spare = 0.0;
    Vector3d beamDirection {-1.0, 0.0, 0.0};
    Vector3d laserOrigin {0.16, 0.0, 0.43};
    Vector3d mirrorCentre {0.0, 0.0, 0.43};
    Vector3d mirrorRotation {0.0, 0.0, 0.0};
    Vector3d mirrorNormal {0.0, 0.0, 0.0};
    double mirrorAngle;
    double azimuthEncoderGain = 0.0;
    double azimuthEncoderPhase = 0.0; // in turns
    double elevationWobbleGain = 0.0;
    double elevationWobblePhase = 0.0;
    double elevationEncoderGain = 0.0; // in counts
    unsigned char* geometryTable = nullptr; // 48-byte records, owned
    bool mirrorNormalValid = false;

private:
    // The reflected beam for elevation el: its direction before the head's
    // turn, and the offset of its start from the mirror centre.
    void reflectedBeam(double el, Vector3d& direction, Vector3d& start) const;

    struct BeamRow {
        double b = 0, c = 0, rowAzimuth = 0;
        Vector3d direction, start;
        double cosine = 1, sine = 0;
        bool made = false;
    };
    struct BeamColumn {
        double columnAzimuth = 0;
        double cosine = 1, sine = 0;
        bool made = false;
    };
    // What every kept row was made with.
    struct BeamGeometry {
        Vector3d beamDirection, laserOrigin, mirrorCentre, mirrorNormal;
        double elevationEncoderGain = 0;
        bool operator==(const BeamGeometry& o) const;
    };
    std::vector<BeamRow> beamRows;
    std::vector<BeamColumn> beamColumns;
    BeamGeometry beamRowsGeometry;
};

// A new row-major 4 x 4 transform (delete[] by the caller): the rotation in
// the upper-left 3 x 3 block, the translation in elements 3, 7 and 11.
double* newTransform4x4(const double* rotation3x3, const Vector3d& translation);
// The same into matrix, allocating one when it is null. True.
bool setTransform4x4(double*& matrix, const double* rotation3x3, const Vector3d& translation);
// (b.z a.y - b.y a.z, b.x a.z - b.z a.x, a.x b.y - a.y b.x) into out, or
// into three doubles of the matrix scratch stack when out is null.
double* crossProduct(const double* a, const double* b, double* out);
