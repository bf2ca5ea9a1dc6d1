/*
 * Represents a point whose picture is a marker list shared through its view. The constructor
 * reserves a list name of the point's own, but compileDisplayList points displayListId at the
 * view's list and fills that list when the view has just created it. The destructor therefore
 * releases the reserved name and leaves the shared list alone. Object Info, matching and the
 * bounding box work from the stored position and radius, not from the marker.
 */
#include "model/entities/PointObject.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/ObjectInfoText.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QOpenGLContext>

#include <GL/gl.h>

#include <iostream>

PointObject::PointObject(const Vector3d& p, RotVkNode* host)
    : Global3DEntity(host)
    , position(p)
{
    objectType = ArPOINT;
    drawnDisplayList = -1;
    // Kept twice because compileDisplayList overwrites displayListId, and the destructor still
    // needs the reserved name.
    displayListId = ownList = newDisplayListId();
    displayListDirty = 1;
}

PointObject::~PointObject()
{
    // The marker list is the view's and stays.
    releaseDisplayList(getParentNodeView(), ownList);
    // May hold the view's shared list by now; cleared so that no reference to it remains when the
    // base destructor runs.
    displayListId = 0;
}

void PointObject::drawMarker()
{
    constexpr double h = markerHalfSize;
    const double corners[4][2] = { { h, h }, { -h, h }, { -h, -h }, { h, -h } };
    glBegin(GL_TRIANGLES);
    int triangle = 0;
    for (double z : { h, -h }) {
        // The counter runs on across both faces while k restarts, and the modulo joins the last
        // corner back to the first.
        for (int k = 0; k < 4; ++k, ++triangle) {
            const Vector3d a(corners[k][0], corners[k][1], z);
            const Vector3d b(corners[(k + 1) % 4][0], corners[(k + 1) % 4][1], z);
            // Outward: away from the centre, on the side of the face.
            Vector3d n = unit(cross(a, b));
            if (dot(n, a + b) < 0.0)
                n = n * -1.0;
            // Colours change every two triangles: 0, 1, 4 and 5 get the lighter green, 2, 3, 6 and
            // 7 the darker, so each face shows both.
            if ((triangle / 2) % 2 == 0)
                glColor3d(0.0, 0.5, 0.0);
            else
                glColor3d(0.0, 0.4, 0.0);
            glNormal3d(n.x, n.y, n.z);
            glVertex3d(0.0, 0.0, 0.0);
            glVertex3d(a.x, a.y, a.z);
            glVertex3d(b.x, b.y, b.z);
        }
    }
    glEnd();
}

bool PointObject::compileDisplayList(int facets)
{
    if (facetCount == 0)
        facetCount = facets;
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    // Checked before asking for the lists, because a newly created list has to be filled at once,
    // which needs a current context. On failure the list stays dirty.
    if (!view || !hooks || !QOpenGLContext::currentContext())
        return false;
    int first = 0;
    int second = 0;
    const bool created = hooks->getPointMarkerLists(first, second);
    if (first <= 0)
        return false;
    markerList = first;
    displayListId = first;
    if (created) {
        glNewList(GLuint(first), GL_COMPILE);
        drawMarker();
        glEndList();
    }
    displayListDirty = 0;
    return true;
}

std::string PointObject::getObjectInfoHtml(bool /*show*/)
{
    std::cout << "Point " << position << " " << radius << "\n";
    return std::string();
}

int PointObject::writeObjectInfo(bool showPage)
{
    std::string rows = infoNameAndTypeRows(getName(), "POINT");
    rows += infoPositionRows(getParentNodeView(), placedPoint(position), "Position");
    rows += infoLengthRow("Radius", radius);
    showInfoRows(*this, rows, showPage);
    return 0;
}

int PointObject::matchesObject(ThreeDEntity* other, int, int)
{
    auto* point = dynamic_cast<PointObject*>(other);
    if (!point || other->getObjectType() != ArPOINT)
        return 0;
    // Compares positions as stored, ignoring radius: offsets of 0.03 in x and y (about 0.042
    // apart) match, offsets of 0.04 (about 0.057) do not.
    return length(point->position - position) <= 0.05 ? 1 : 0;
}

int PointObject::getBoundingBox(Vector3d& upper, Vector3d& lower, int mode)
{
    // With the radius of 0.02, a point at x = 1 spans 0.98 to 1.02 before boxInMode applies the
    // mode.
    const Vector3d r(radius, radius, radius);
    boxInMode(position - r, position + r, mode, upper, lower);
    return 1;
}
