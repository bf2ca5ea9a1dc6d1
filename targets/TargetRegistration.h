#pragma once
// Registration of one set of targets onto another: targets are paired by
// name, checked for a consistent layout, completed with pseudo-targets when
// fewer than three pairs exist, and the rigid rotation and translation that
// carry scan coordinates onto reference coordinates are solved by a
// least-squares absolute orientation (SVD). A scan point p maps to R p + t.
// A registration is accepted only when its mean residual r is 0 < r < 0.04.

#include <string>
#include <utility>

#include "math/Vector3.h"

class Matrix;
class TargetMap;

// Largest mean residual (metres) a registration may have.
constexpr double MaxRegistrationResidual = 0.04;
// Below this smallest singular value the pairing does not fix a rotation.
constexpr double MinRegistrationSingularValue = 0.0001;
// The triangle of the first three pairs gives its normal as a direction only
// when its angle at the first is wider than this sine (about 3 degrees).
constexpr double MinTriangleSine = 0.05;

using RegistrationMessageCallback = void (*)(void* context, const char* text);

// The message-box function main installs (text, kind; 1 for Yes or OK). It
// asks whether to go on without inconsistently placed targets; while none is
// installed the answer is No.
using RegistrationMessageHook = int (*)(const char* text, int kind);
void setTargetRegistrationMessageHook(RegistrationMessageHook hook);
RegistrationMessageHook targetRegistrationMessageHook();

struct RegistrationPose {
    // The reset state: not valid, identity matrix, zero rotation and
    // translation, no callback.
    RegistrationPose();

    bool valid = false;
    double matrix[16]; // 4x4 row-major; the registration never writes it
    Vector3d rotation { 0, 0, 0 }; // rotation vector (axis times angle), scan to reference
    Vector3d translation { 0, 0, 0 }; // scan to reference
    RegistrationMessageCallback messageCallback = nullptr;
};

struct TargetRegistration : RegistrationPose {
    void* callbackContext = nullptr;
    // The names registerImage paired, before the layout check dropped any:
    // with matchCount it tells a registration refused for too few targets
    // from one refused for their layout or its residual.
    int pairedNames = 0;

    // Registers `scan` against `second`, then `first` (a scan target pairs
    // with the first target of the same name in `second`, else in `first`;
    // both must be used for registration). Without a scan map, registers
    // `second` onto `first`. matchCount receives the number of real pairs
    // after the consistency check. singleMatchOffset is the offset of the
    // extra pseudo-pair of a single match; null means no offset (0, 0, 0).
    // With noQuestion false, inconsistently placed names are put to the user
    // and dropped only on Yes. On acceptance sets valid, rotation and
    // translation; otherwise the object is unchanged.
    void registerImage(const TargetMap& first, const TargetMap& second, const TargetMap* scan, int* matchCount,
        const Vector3f* singleMatchOffset, bool noQuestion);

    // Registers the targets identified in an image against the reference
    // targets. scanUp is the vertical in scan coordinates. No consistency
    // check. A single match is solved only when both of its targets have
    // an orientation (matchCount 2), else matchCount is 0.
    void registerImageTargets(
        const TargetMap& reference, const TargetMap& image, int* matchCount, const Vector3f* scanUp);
};

// One correspondence: first in reference coordinates, second in scan
// coordinates, each a 3x1 matrix.
using RegistrationPair = std::pair<Matrix, Matrix>;

// Least-squares rotation and translation carrying the scan members of the
// pairs onto the reference members. Points are centred on their centroids;
// directions are taken as unit vectors, not centred. The rotation is always
// proper (determinant +1). Returns the mean residual, or -1 when the problem
// is degenerate (outputs untouched) or the residual exceeds 0.04 (outputs
// written). rotation becomes 3x3, translation 3x1.
double solveAbsoluteOrientation(const RegistrationPair* pointPairs, const RegistrationPair* directionPairs,
    int pairCount, int directionCount, Matrix& rotation, Matrix& translation);

// Mean over the pairs of |first - R second|; -1 when it exceeds 0.04.
double registrationResidual(const Matrix& rotation, const RegistrationPair* pairs, int count);

// For the target of that name with use-for-registration set: offset = its
// position minus `position`; false when there is none.
bool matchTargetOffset(const TargetMap& map, const std::string& name, const Vector3f& position, Vector3f* offset);

// Horizontal angle (0 to 2 pi) at `origin` from `point` to the target of
// that name, and whether their heights differ by more than the tolerance.
// False when no target has that name.
bool matchTargetBearing(const TargetMap& map, const std::string& name, const Vector3f& point, double* angle,
    const Vector3f& origin, const double* heightTolerance, bool* outOfTolerance);
