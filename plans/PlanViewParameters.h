#pragma once
// What the orthophoto dialog asks of the plan-view image generator: the
// plane, the slab around it, the pixel grid, the files and the options.

#include "math/IndexedPoint.h"
#include "math/Vector3.h"

#include <list>
#include <string>

class PlanViewParameters {
public:
    PlanViewParameters() = default;
    PlanViewParameters(const PlanViewParameters& other) = default;
    PlanViewParameters& operator=(const PlanViewParameters& other) = default;

    double pixelDimension = 0.01; // metres between pixel centres
    double depthForward = 1.0;    // slab in front of the plane (normal side)
    double depthBackward = 1.0;   // slab behind it
    std::string imageName;        // the PNG to write
    Vector3f planeNormal;         // unit; the plane's points p have n.p = d
    double planeDistance = 0;
    // The plane's outline in world coordinates, in order around the polygon;
    // only the positions count.
    std::list<IndexedPoint> outline;
    bool shrinkPlane = false;
    bool useLoadedImages = false;
    bool useSelectedPartials = false;
    bool preview = false;
    bool addToExisting = false;
    bool enlargePixels = false;
    bool normaliseIntensity = false;
    int fillCount = 0;        // fill holes of up to this many empty neighbours
    std::string existingName; // the PNG that "Add to existing" continues
    int reserved = 0;         // carried with the record, read nowhere
};
