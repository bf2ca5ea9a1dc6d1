#pragma once
// PipeObject: the model's straight pipe, a cylinder of one radius between a
// start point and an end point given in the object's frame (the frame of its
// group inside its host node). Drawn as a tessellated cylinder through its
// display list, in its own colour or else green; the interactive operations of the 3D view create and
// edit pipes, the model readers recreate them.

#include "model/entities/Global3DEntity.h"

class PipeObject : public Global3DEntity {
public:
    // No host and no parent; host is not kept.
    PipeObject(const Vector3d& start, const Vector3d& end, double radius, RotVkNode* host = nullptr);
    PipeObject(const Vector3d& start, const Vector3d& end, double radius, RotVkNode* host, ThreeDEntity* parent);
    // The same ends and radius: no host, parent or name, a new display list.
    PipeObject(const PipeObject& other);
    PipeObject& operator=(const PipeObject&) = delete;
    ~PipeObject() override = default;

    // Compiles when the list is dirty or was never compiled, with the given
    // facet count; a clean list keeps its facets. A pipe of a view that
    // keeps unit surfaces (SceneViewHooks::unitSurfaceList) compiles no list
    // of its own: it is drawn as the view's surface of its colour, placed
    // and scaled (callDisplayList).
    bool compileDisplayList(int facets) override;
    void callDisplayList() override;
    // The surface drawn directly, without colours (for picking).
    void drawDisplayList(int mode) override;
    std::string getObjectInfoHtml(bool show) override;
    int writeObjectInfo(bool showPage) override;
    // A pipe of the same ends and radius with this one's name, colour and
    // frame.
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren) override
    {
        return finishClone(new PipeObject(*this), node, parent, copyChildren);
    }
    // 1 when other is a pipe of about the same radius (ratio at least 0.8
    // both ways) on about the same axis (within 3 degrees, either way round,
    // its start within 0.05 of this axis).
    int matchesObject(ThreeDEntity* other, int a, int b) override;
    // The orthogonal projection of point onto the axis line.
    Vector3d nearestPointOnAxis(const Vector3d& point, int& found) override;
    int getBoundingBox(Vector3d& upper, Vector3d& lower, int mode) override;
    // The start point and the unit axis; false for a pipe without length.
    bool registrationGeometry(Vector3d& point, Vector3d& direction) const override;

    Vector3d getStartPoint() const { return startPoint; }
    Vector3d getEndPoint() const { return endPoint; }
    double getRadius() const { return radius; }
    int getFacetCount() const { return facetCount; }
    // Unit vector from start to end.
    Vector3d getAxisDirection() const;
    // Replaces the end nearer to reference by point (the end point on a tie).
    void moveNearestEnd(const Vector3d& point, const Vector3d& reference);
    // Stores r when it differs and marks the list dirty; whether it differed.
    bool setRadius(double r);
    // The point of the axis under window position (x, y) of the host node's
    // view (y counted from the top), in the object's frame; (0, 0, 0) with a
    // message when there is no host node or view.
    Vector3d project2DPtOnAxis(int x, int y);
    // Called by the valve patch operation with the valve geometry.
    void patchValveHook(const double* /*words*/, int /*count*/) { }

protected:
    Vector3d kindColour() const override { return Vector3d(0.0, 1.0, 0.0); }

private:
    void initialise();

    double radius;
    Vector3d startPoint;
    Vector3d endPoint;
    int facetCount = 0;
    // The view's unit surface the pipe is drawn as; 0 while it draws its
    // own list.
    int unitSurface = 0;
};
