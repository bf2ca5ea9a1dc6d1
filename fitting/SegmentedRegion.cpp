/*
 * Stores a region's fitted plane or cylinder, and hands the stored plane to the outline tracing.
 */
#include "fitting/SegmentedRegion.h"

void SegmentedRegion::setPlane(const Vector3d& unitNormal, double d)
{
    // PlaneCore holds n . x = distance.
    plane.setPlane(unitNormal.x, unitNormal.y, unitNormal.z, -d);
}

void SegmentedRegion::setCylinder(const Vector3d& axisStart, const Vector3d& axisEnd, double radius)
{
    cylinder.setCylinder(radius, axisStart, axisEnd);
    // Written after setCylinder, so the unit vector from start to end is what remains.
    cylinder.direction = unit(axisEnd - axisStart);
}

void SegmentedRegion::extractBoundary(const int* regionIdMap, int regionId, ScanImage* scan)
{
    // Neither setter changes kind: unless the caller has set KindPlane, no outline is traced.
    if (kind != KindPlane)
        return;
    boundary.extract(regionIdMap, *this, regionId, scan, plane.normal, planeOffset());
}
