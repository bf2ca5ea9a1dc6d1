/*
 * Draws, measures and describes a cone given by two axis points and a radius at each. The
 * constructor reserves a display-list name but compiles nothing; compileDisplayList fills the list
 * once there is an OpenGL context and fixes the facet count that drawDisplayList reads. The points
 * are stored in the cone's own frame, and the info texts convert them with placedPoint.
 */
#include "model/entities/ConeObject.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/AxialSurface.h"
#include "model/entities/ObjectInfoText.h"
#include "math/Trace.h"

#include <QOpenGLContext>

#include <GL/gl.h>

#include <sstream>

ConeObject::ConeObject(const Vector3d& start, const Vector3d& end, double startR, double endR, RotVkNode* host)
    : Global3DEntity(host)
    , endRadius(endR)
    , startRadius(startR)
    , startPoint(start)
    , endPoint(end)
{
    // No list has been drawn yet. The first successful compilation replaces the -1 with
    // displayListId.
    drawnDisplayList = -1;
    displayListId = newDisplayListId();
    displayListDirty = 1;
    objectType = ArCONE;
}

bool ConeObject::compileDisplayList(int facets)
{
    // OpenGL list calls need a current context. Returning early leaves displayListDirty set, so
    // the list still counts as out of date.
    if (!QOpenGLContext::currentContext() || listNameForCompile() <= 0)
        return false;
    // A facet count of 0 marks a cone that was never compiled. Compiling with 20 and later with 40
    // rebuilds the list with 40 facets, but facetCount stays 20.
    const bool first = facetCount == 0;
    if (first)
        facetCount = facets;
    if (first)
        drawnDisplayList = displayListId;
    // For the model entities' debugging only, as a pipe's.
    if (modelEntityDebug) {
        std::ostringstream trace;
        trace << "start " << startPoint << ", end " << endPoint;
        if (first)
            trace << "; list " << displayListId << " of " << static_cast<const void*>(this) << ", " << facets
                  << " facets";
        writeTrace("ConeObject::compileDisplayList", trace.str());
    }
    // GL_COMPILE records without drawing, and replaces whatever the list held under the same name.
    // The colour is recorded too, so a new colour shows only after another compilation.
    glNewList(GLuint(displayListId), GL_COMPILE);
    drawPlacedAxialSurface(startPoint, endPoint, true, startRadius, endRadius, facets, SurfaceColour(drawnColour()));
    glEndList();
    displayListDirty = 0;
    return true;
}

void ConeObject::drawDisplayList(int /*mode*/)
{
    // Draws the surface directly instead of calling the compiled list, and passes no colour of its
    // own.
    drawInLocalFrame([this] {
        drawPlacedAxialSurface(startPoint, endPoint, true, startRadius, endRadius, facetCount, SurfaceColour());
    });
}

Vector3d ConeObject::nearestPointOnAxis(const Vector3d& point, int& found)
{
    found = 1;
    const double l = length(endPoint - startPoint);
    // Coinciding ends give no direction to normalise, so the start point is the answer; found is 1
    // here too.
    if (l == 0.0)
        return startPoint;
    const Vector3d d = unit(endPoint - startPoint);
    Vector3d p = startPoint + d * dot(point - startPoint, d);
    // Between the ends the two vectors point opposite ways and the product is negative. On an axis
    // from 0 to 10, p at 4 gives 4 * -6 = -24, and p at 12 gives 12 * 2 = 24.
    if (dot(p - startPoint, p - endPoint) > 0.0) {
        // Beyond an end: the radius the cone would have there.
        const double ds = length(p - startPoint);
        const double de = length(p - endPoint);
        const double delta = endRadius - startRadius;
        // Outside the ends, ds and de differ by the axis length, so the divisor is not zero. With
        // length 10, radii 5 and 3 and p at 30, r = 3 + (-2) * 20 / 10 = -1, and p moves to the
        // apex at 10 * 5 / 2 = 25.
        const double r = ds < de ? startRadius - delta * ds / (de - ds) : endRadius + delta * de / (ds - de);
        if (r < 0.0 && delta != 0.0)
            p = startPoint - d * (l * startRadius / delta);
    }
    return p;
}

int ConeObject::getBoundingBox(Vector3d& upper, Vector3d& lower, int mode)
{
    axialBoxInMode(startPoint, endPoint, startRadius, endRadius, mode, upper, lower);
    return 1;
}

std::string ConeObject::getObjectInfoHtml(bool show)
{
    std::string text = "<b><u>Cone</u></b><br>";
    text += "  <b>Start Point: </b>" + htmlPosition(placedPoint(startPoint), false);
    text += "  <b>End Point: </b>" + htmlPosition(placedPoint(endPoint), false);
    text += "  <b>Start radius: </b>" + lengthWithUnitText(startRadius);
    text += "  <b>End radius: </b>" + lengthWithUnitText(endRadius);
    if (show && entityTraceCallback)
        entityTraceCallback(text.c_str(), 1);
    return text;
}

int ConeObject::writeObjectInfo(bool showPage)
{
    threeDrawClass_c* view = getParentNodeView();
    std::string rows = infoNameAndTypeRows(getName(), "CONE");
    rows += infoPositionRows(view, placedPoint(startPoint), "Start Point");
    rows += infoPositionRows(view, placedPoint(endPoint), "End Point");
    rows += infoLengthRow("Start radius", startRadius);
    rows += infoLengthRow("End radius", endRadius);
    showInfoRows(*this, rows, showPage);
    return 0;
}
