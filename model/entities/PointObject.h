#pragma once
// PointObject: a surveyed or picked 3D point, shown as a small dark-green
// marker. Every point of a 3D view shares the view's marker display list;
// the node drawing translates to the point's position before calling it, so
// every marker has the same size whatever the point's radius.

#include "model/entities/Global3DEntity.h"

class PointObject : public Global3DEntity {
public:
    // No host and no parent; host is not kept.
    explicit PointObject(const Vector3d& position, RotVkNode* host = nullptr);
    ~PointObject() override;

    // Takes the view's shared marker list (compiling the marker when the
    // view has just made it); false without a view to share one.
    bool compileDisplayList(int facets) override;
    // Writes the point to standard output; no HTML.
    std::string getObjectInfoHtml(bool show) override;
    int writeObjectInfo(bool showPage) override;
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren) override
    {
        return finishClone(new PointObject(position), node, parent, copyChildren);
    }
    // 1 when other is a point at most 0.05 away.
    int matchesObject(ThreeDEntity* other, int a, int b) override;
    int getBoundingBox(Vector3d& upper, Vector3d& lower, int mode) override;
    bool registrationGeometry(Vector3d& point, Vector3d& direction) const override
    {
        point = position;
        direction = Vector3d(0, 0, 0);
        return true;
    }

    // The position (the same getter as a pipe's first end).
    Vector3d getStartPoint() const { return position; }
    Vector3d getPointPosition() const { return position; }
    double getRadius() const { return radius; }
    int getMarkerList() const { return markerList; }
    int getFacetCount() const { return facetCount; }

    // The marker: eight triangles from the origin to the edges of the top and
    // bottom faces of a cube of half-size markerHalfSize, in two dark greens.
    static void drawMarker();
    static constexpr double markerHalfSize = 0.05;

private:
    // The name the point was given; it draws the view's marker list instead
    // but keeps its name while it lives, so that no other object takes it.
    int ownList = 0;
    int markerList = 0;
    double radius = 0.02;
    Vector3d position;
    int facetCount = 0;
};
