#pragma once
// ConeObject: a truncated cone (a reducer, or a cone fitted to a cloud)
// between a start point and an end point, with a radius at each end. Drawn
// as a tessellated surface through its display list, in its own colour or
// else red.
//
// The cone keeps the display-list name it was made with: undo entries
// recorded before its first drawing name it by that list, so the list is
// compiled in place rather than under a new name.

#include "model/entities/Global3DEntity.h"

class ConeObject : public Global3DEntity {
public:
    // No host, parent or name; host is not kept.
    ConeObject(
        const Vector3d& start, const Vector3d& end, double startRadius, double endRadius, RotVkNode* host = nullptr);
    ~ConeObject() override = default;

    // The first compilation fixes the facet count that drawDisplayList
    // uses; later ones rebuild the list with the count given.
    bool compileDisplayList(int facets) override;
    void drawDisplayList(int mode) override;
    std::string getObjectInfoHtml(bool show) override;
    int writeObjectInfo(bool showPage) override;
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren) override
    {
        return finishClone(
            new ConeObject(startPoint, endPoint, startRadius, endRadius), node, parent, copyChildren);
    }
    int matchesObject(ThreeDEntity*, int, int) override { return 0; }
    // The projection of point onto the axis line; beyond an end where the
    // extrapolated radius turns negative, the apex.
    Vector3d nearestPointOnAxis(const Vector3d& point, int& found) override;
    int getBoundingBox(Vector3d& upper, Vector3d& lower, int mode) override;

    Vector3d getStartPoint() const { return startPoint; }
    Vector3d getEndPoint() const { return endPoint; }
    double getStartRadius() const { return startRadius; }
    double getEndRadius() const { return endRadius; }
    int getFacetCount() const { return facetCount; }

protected:
    Vector3d kindColour() const override { return Vector3d(1.0, 0.0, 0.0); }

private:
    double endRadius;
    double startRadius;
    Vector3d startPoint;
    Vector3d endPoint;
    int facetCount = 0;
};
