#pragma once
// The pipe under a picked pixel of a scan, as the bubble windows' pipe
// measurement finds it: the scan pixels connected to the pick within a
// window of 0.5, 1.0 or 2.0 m about it, a cylinder fitted to their points
// and judged against them; the axis found spans the points the cylinder
// holds. Free of windows, so that it can be tried on a scan alone. Points
// are in the scan's own frame.

#include "fitting/PickedPipeCheck.h"
#include "math/Vector3.h"

#include <string>

class ScanImage;

struct PipeAtPixel {
    enum class Outcome {
        Found,
        // The picked pixel holds no scan point.
        NoPoint,
        // No window about the pick holds it (rows at the top of the scan,
        // or a window that comes to nothing at long range).
        NoWindow,
        // The region grown about the pick left the rows of the scan.
        LeftTheScan,
        // No cylinder could be fitted to the region's points.
        NoFit,
        // The fitted cylinder is not held by the points (see check).
        NotAPipe
    };
    Outcome outcome = Outcome::NoPoint;
    Vector3d pick; // the picked pixel's point
    Vector3d axisStart;
    Vector3d axisEnd;
    double radius = 0.0;
    double window = 0.5; // the last window's size (metres)
    double range = 0.0; // of the picked pixel
    double tolerance = 0.0; // the fit's inlier tolerance
    int pointCount = 0; // the points the fit was given
    // The engine's status (fitting/ModelFit.h) of the fit that failed, for
    // NoFit; the fits' own messages are not shown.
    int fitStatus = 0;
    PickedPipeCheck check; // of the last fit
    bool found() const { return outcome == Outcome::Found; }
};

// Runs the scan's mixed-pixel filter first when it has no mask of it.
PipeAtPixel findPipeAtPixel(ScanImage& scan, int column, int row);

// Why no pipe was found, with the figures, as a sentence (in metres); empty
// for a pipe found.
std::string pipeAtPixelRefusal(const PipeAtPixel& found);
