#pragma once
// Installs the region growing of this library into the edge extraction of the
// scan images (scanimage/EdgeExtraction.h), which cannot call it directly.
// Start-up calls it once; the tolerance prompt hook already installed is kept.

#include <cstdint>

class EdgeRegion;
class ModelFit;
class ScanImage;
struct EdgeFitSelection;
struct Vector3d;

void installRegionGrowing();

// The two hooks themselves. The box corners are the ends of the user's line.
// Answers 1 (region made), 0 (no model), -1 (line rejected or growing failed).
int growRegionInBoxHook(ScanImage* scan, std::uint8_t* edgeImage, int* labelImage, int row0, int col0, int row1,
    int col1, int regionId, EdgeRegion& region, const EdgeFitSelection* selection, ModelFit& fitter);
// planeDistance in the form n . x = distance of the region's plane.
void growAndFitHook(int* labelImage, EdgeRegion& region, int regionId, ScanImage* scan, const Vector3d& planeNormal,
    double planeDistance);
