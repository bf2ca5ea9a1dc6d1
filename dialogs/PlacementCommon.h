#pragma once
// What the placement windows' source files share: the trace line of the
// placement area, the translation context of the windows' texts and the
// factors between degrees (shown) and radians (kept).

#include "math/Trace.h"

#include <QCoreApplication>
#include <QString>

#include <ostream>
#include <string>

namespace placement {

constexpr double degreesToRadians = 0.017453292519943295;
constexpr double radiansToDegrees = 57.29577951308232;

// "x", "y" and "z", for the trace names of the per-axis slots.
inline const char* axisLetter(int axis) { return axis == 0 ? "x" : (axis == 1 ? "y" : "z"); }

// A trace line, written only while placement tracing is on.
inline void trace(const std::string& where)
{
    if (placementDebug)
        logStream() << where << std::endl;
}

// A text of the windows through Qt's translation, context "PlacementPopUp".
inline QString text(const char* source) { return QCoreApplication::translate("PlacementPopUp", source); }

} // namespace placement
