#pragma once
// Positions in three line edits, as the 3D views show and read them: the
// view writes a position as comma-separated coordinates in the current
// length units (with the model's origin offset added when world coordinates
// are asked for and the option ObjectInfoInWorldCoords is on), and reads the
// three fields back in metres through the number guard.

#include "math/Vector3.h"

#include <QString>

#include <string>

class QLineEdit;
class threeDrawClass_c;

// The view's model origin offset; zero without a view.
Vector3d modelOriginOffset(threeDrawClass_c* view);

// Whether the views show positions with the model's origin offset (the
// option ObjectInfoInWorldCoords is 1).
bool originOffsetShown();

// The view's text of position (formatPosition with flags) split at its
// commas; false, texts untouched, unless it has exactly three parts.
bool positionFieldTexts(threeDrawClass_c* view, const Vector3d& position, int flags, QString texts[3]);

// Reads x, y and z as lengths within [min, max]; false at the first field
// the guard refuses, with unreadable (when given) saying why when the
// field's text cannot be read as a number at all ("" when only the limits
// refused it). With originFlag, each field's bounds move by that coordinate
// of the model origin offset, and the offset is taken off the point. On
// success *out holds the point. refusal (when given) says of the field
// refused what it was and why, as a status line would: "Y must be from -10
// to 10 m: 12 was not taken."
bool readPositionInputs(threeDrawClass_c* view, Vector3d* out, QLineEdit* x, QLineEdit* y, QLineEdit* z,
    double min, double max, bool originFlag, std::string* unreadable = nullptr, std::string* refusal = nullptr);

// Component axis (0 x, 1 y, 2 z) of v; set writes it.
double component(const Vector3d& v, int axis);
void setComponent(Vector3d& v, int axis, double value);
