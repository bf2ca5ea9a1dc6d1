#pragma once
// Thinning of scan points to at most one point per cubic cell of a given
// spacing, over several scans at once, in world coordinates. The scans are
// not changed: a thinned pixel loses its bit in the scan's ThinPointsMask.
//
// Cells are counted from the lower corner of the points' own bounding box
// (grown by one cell), in double precision, and a cell's key is its three
// 64-bit indices, so keys never wrap and georeferenced scans far from the
// world origin thin as well as local ones.

#include "math/Vector3.h"
#include "scanimage/CartImage.h"

#include <iosfwd>
#include <vector>

class ScanImage;

CloudProgressStart setCloudStartCallback(CloudProgressStart callback);
CloudProgressUpdate setCloudUpdateCallback(CloudProgressUpdate callback);
CloudProgressText setCloudTextCallback(CloudProgressText callback);
CloudProgressKill setCloudKillCallback(CloudProgressKill callback);

// Thins count scans (null entries skipped). transforms: count blocks of 16
// doubles, row-major with the translation in the last row (the scene node
// form), or null for the identity. The scan's ThinPointsMask starts as a copy
// of its DrawMask; pixels are visited over the active region, rows outer.
void thinPoints(ScanImage* const* scans, const double* transforms, int count, float spacing, bool showMask);
// Thins the sampled clouds; each CartImage brings its scan and its transform
// (the view's model-view matrix). CartImages without cells are skipped.
void thinCartImagePoints(const std::vector<CartImage*>& images, float spacing, bool showMask);
// Thins the scanner scans (getScanType 1) among count entries; transforms[k]
// belongs to scans[k] (null: identity). Columns outer over the whole image.
void thinVisibleScanPoints(ScanImage* const* scans, const double* const* transforms, int count, float spacing,
                           bool showMask);
// Writes the first point of every occupied cell, in cell order, as "x y z"
// with four decimals.
void writeThinnedPoints(const Vector3f* points, int count, float spacing, std::ostream& out);
