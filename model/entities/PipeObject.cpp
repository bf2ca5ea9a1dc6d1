#include "model/entities/PipeObject.h"

#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/AxialSurface.h"
#include "model/entities/ObjectInfoText.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QOpenGLContext>

#include <GL/gl.h>

#include <cmath>
#include <sstream>

PipeObject::PipeObject(const Vector3d& start, const Vector3d& end, double r, RotVkNode* host)
    : Global3DEntity(host)
    , radius(r)
    , startPoint(start)
    , endPoint(end)
{
    initialise();
}

PipeObject::PipeObject(const Vector3d& start, const Vector3d& end, double r, RotVkNode* host, ThreeDEntity* parent)
    : Global3DEntity(host, parent)
    , radius(r)
    , startPoint(start)
    , endPoint(end)
{
    initialise();
}

PipeObject::PipeObject(const PipeObject& other)
    : Global3DEntity()
    , radius(other.radius)
    , startPoint(other.startPoint)
    , endPoint(other.endPoint)
{
    initialise();
}

void PipeObject::initialise()
{
    facetCount = 0;
    drawnDisplayList = -1;
    displayListId = newDisplayListId();
    displayListDirty = 1;
    objectType = ArPIPE;
}

bool PipeObject::compileDisplayList(int facets)
{
    const bool compile = facetCount == 0 || displayListDirty == 1 || drawnDisplayList == -1;
    if (compile) {
        // Display lists live in a GL context; without one the list stays
        // dirty and is compiled at the next drawing.
        if (!QOpenGLContext::currentContext() || listNameForCompile() <= 0)
            return false;
        facetCount = facets;
    }
    // A trace of every pipe drawn is for the model entities' debugging only:
    // a plant holds hundreds of thousands of them.
    if (modelEntityDebug) {
        std::ostringstream trace;
        trace << "start " << startPoint << ", end " << endPoint << ", radius " << radius;
        if (compile)
            trace << "; list " << displayListId << " of " << static_cast<const void*>(this) << ", " << facets
                  << " facets";
        writeTrace("PipeObject::compileDisplayList", trace.str());
    }
    if (compile) {
        if (drawnDisplayList > 0 && drawnDisplayList != displayListId)
            glDeleteLists(GLuint(drawnDisplayList), 1);
        drawnDisplayList = displayListId;
        // A pipe of a view is drawn as the view's one surface of its colour,
        // placed and scaled to the pipe: the same picture, from no list of
        // its own. The driver keeps small lists in one store whose every
        // new list costs a search through all the others: a plant of pipes
        // would take minutes to compile and much memory to hold.
        SceneViewHooks* hooks = sceneViewHooks(getParentNodeView());
        unitSurface = hooks ? hooks->unitSurfaceList(facets, drawnColour()) : 0;
        if (unitSurface <= 0) {
            glNewList(GLuint(displayListId), GL_COMPILE);
            drawPlacedAxialSurface(startPoint, endPoint, false, radius, radius, facets, SurfaceColour(drawnColour()));
            glEndList();
        }
    }
    displayListDirty = 0;
    return true;
}

void PipeObject::callDisplayList()
{
    if (unitSurface > 0)
        drawScaledUnitSurface(startPoint, endPoint, radius, unitSurface);
    else
        Global3DEntity::callDisplayList();
}

void PipeObject::drawDisplayList(int /*mode*/)
{
    drawInLocalFrame([this] {
        drawPlacedAxialSurface(startPoint, endPoint, false, radius, radius, facetCount, SurfaceColour());
    });
}

std::string PipeObject::getObjectInfoHtml(bool show)
{
    std::string text = "<b><u>Pipe</u></b><br>";
    text += "  <b>Start Point: </b>" + htmlPosition(placedPoint(startPoint), true);
    text += "  <b>End Point: </b>" + htmlPosition(placedPoint(endPoint), true);
    text += "  <b>Diameter: </b>" + lengthWithUnitText(2.0 * radius) + "<br>";
    text += "  <b>Length : </b>" + lengthWithUnitText(length(startPoint - endPoint));
    if (show && entityTraceCallback)
        entityTraceCallback(text.c_str(), 1);
    return text;
}

int PipeObject::writeObjectInfo(bool showPage)
{
    threeDrawClass_c* view = getParentNodeView();
    std::string rows = infoNameAndTypeRows(getName(), "Pipe");
    rows += infoPositionRows(view, placedPoint(startPoint), "Start Point");
    rows += infoPositionRows(view, placedPoint(endPoint), "End Point");
    rows += infoLengthRow("Diameter", 2.0 * radius);
    rows += infoLengthRow("Length", length(startPoint - endPoint));
    showInfoRows(*this, rows, showPage);
    return 0;
}

int PipeObject::matchesObject(ThreeDEntity* other, int, int)
{
    auto* pipe = dynamic_cast<PipeObject*>(other);
    if (!pipe || other->getObjectType() != objectType)
        return 0;
    if (radius > 0.0 && pipe->radius > 0.0) {
        if (radius / pipe->radius < 0.8 || pipe->radius / radius < 0.8)
            return 0;
    } else if (radius != pipe->radius) {
        return 0;
    }
    const double degrees
        = std::fabs(std::acos(dot(getAxisDirection(), pipe->getAxisDirection(), true))) * 57.29577951308232;
    if (degrees > 3.0 && std::fabs(degrees - 180.0) > 3.0)
        return 0;
    const Vector3d d = getAxisDirection();
    const double offAxis = length(cross(pipe->startPoint - startPoint, d));
    return offAxis <= 0.05 ? 1 : 0;
}

Vector3d PipeObject::nearestPointOnAxis(const Vector3d& point, int& found)
{
    const Vector3d d = getAxisDirection();
    if (modelEntityDebug) {
        std::ostringstream trace;
        trace << "start " << startPoint << ", end " << endPoint << ", direction " << d;
        writeTrace("PipeObject::nearestPointOnAxis", trace.str());
    }
    // Where the axis line meets the plane square to it through the point.
    found = 1;
    return startPoint + d * dot(point - startPoint, d);
}

int PipeObject::getBoundingBox(Vector3d& upper, Vector3d& lower, int mode)
{
    axialBoxInMode(startPoint, endPoint, radius, radius, mode, upper, lower);
    return 1;
}

Vector3d PipeObject::getAxisDirection() const { return unit(endPoint - startPoint); }

bool PipeObject::registrationGeometry(Vector3d& point, Vector3d& direction) const
{
    if (length(endPoint - startPoint) <= 0.0)
        return false;
    point = startPoint;
    direction = getAxisDirection();
    return true;
}

void PipeObject::moveNearestEnd(const Vector3d& point, const Vector3d& reference)
{
    if (length(reference - startPoint) < length(reference - endPoint))
        startPoint = point;
    else
        endPoint = point;
    displayListDirty = 1;
}

bool PipeObject::setRadius(double r)
{
    if (r == radius)
        return false;
    radius = r;
    displayListDirty = 1;
    return true;
}

Vector3d PipeObject::project2DPtOnAxis(int x, int y)
{
    if (!hostNode) {
        if (entityTraceCallback)
            entityTraceCallback("Error in PipeObject::project2DPtOnAxis - getHostNode is NULL", 0);
        return Vector3d();
    }
    threeDrawClass_c* view = hostNode->getView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (!view || !hooks) {
        if (entityTraceCallback)
            entityTraceCallback("Error in PipeObject::project2DPtOnAxis - getGraphParent is NULL", 0);
        return Vector3d();
    }
    Vector3d ends[2] = { fromGroupFrame(startPoint, 0), fromGroupFrame(endPoint, 0) };
    Vector3d screen[2];
    for (int k = 0; k < 2; ++k) {
        hostNode->pointToLevel(ends[k], ends[k].x, ends[k].y, ends[k].z, 0, false);
        if (!hooks->projectToScreen(ends[k], screen[k]))
            return Vector3d();
    }

    // The foot of the perpendicular from (x, y) onto the screen line S-E, in
    // a form that holds for lines of every direction; an axis seen end on
    // gives its projected point.
    const double sx = screen[0].x, sy = screen[0].y;
    const double dx = screen[1].x - sx, dy = screen[1].y - sy;
    const double d2 = dx * dx + dy * dy;
    const double s = d2 > 0.0 ? ((x - sx) * dx + (y - sy) * dy) / d2 : 0.0;
    const Vector3d foot(sx + s * dx, sy + s * dy, 0.0);

    Vector3d nearPoint;
    if (!hooks->unprojectScreenPoint(foot, nearPoint))
        return Vector3d();
    const Vector3d eye = hooks->getEyePosition();
    const Vector3d ray = unit(nearPoint - eye);

    // The axis line a + u (b - a) meets the ray eye + v ray in x and y; the
    // height is the ray's. When the two are parallel in plan (a vertical
    // axis, or a ray along the axis) the point of the ray nearest the axis
    // line is taken instead.
    const Vector3d a = ends[0];
    const Vector3d ab = ends[1] - ends[0];
    const double det = ab.x * (-ray.y) - ab.y * (-ray.x);
    double v = 0.0;
    const double scale = length(ab) * length(ray);
    if (std::fabs(det) > 1e-12 * (scale > 0.0 ? scale : 1.0)) {
        const double rx = eye.x - a.x, ry = eye.y - a.y;
        v = (ab.x * ry - ab.y * rx) / det;
    } else {
        const Vector3d w = eye - a;
        const double aa = dot(ab, ab), bb = dot(ab, ray), cc = dot(ray, ray);
        const double dd = dot(ab, w), ee = dot(ray, w);
        const double den = aa * cc - bb * bb;
        if (std::fabs(den) > 1e-12 && aa > 0.0)
            v = (bb * dd - aa * ee) / den;
        else if (cc > 0.0)
            v = dot(a - eye, ray) / cc;
    }
    Vector3d onAxis = eye + ray * v;
    hostNode->pointFromLevel(onAxis, onAxis.x, onAxis.y, onAxis.z, 0, false);
    onAxis = toGroupFrame(onAxis, 0);
    int found = 0;
    return nearestPointOnAxis(onAxis, found);
}
