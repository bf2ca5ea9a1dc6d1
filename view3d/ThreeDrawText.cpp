// Positions as text, labels in the view, and the projections between model
// points and window positions.
#include "view3d/ThreeDrawClass.h"

#include "view3d/OglClassP.h"

#include "math/MatFunctions.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/numbers/NumberField.h"

#include <QPainter>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

namespace {

// One coordinate on its way to text. With sign false the minus is left out, because a direction
// letter in the suffix stands for it.
struct Part {
    std::string prefix;
    double value = 0;
    bool sign = false;
    std::string suffix;
};

// The number is formatted from its absolute value, so the minus lands between prefix and digits:
// -2.5 becomes prefix, "-", then the text for 2.5.
std::string partText(const Part& part, const std::string& lineEnd)
{
    std::string text = part.prefix;
    if (part.sign && part.value < 0)
        text += "-";
    return text + formatLengthString(std::fabs(part.value), false) + part.suffix + lineEnd;
}

std::string colourPrefix(const char* colour) { return std::string("<tab><font color =\"") + colour + "\">"; }

} // namespace

// The flags are bits: 1 adds the origin offset, provided the global setting asks for world
// coordinates, 2 gives labelled lines, 4 ends each coordinate with a newline, and 8 gives coloured
// markup. Bit 2 wins over bit 8, so 10 is formatted as labelled.
std::string threeDrawClass_c::formatPosition(const Vector3d& position, const std::string& label, int flags)
{
    Vector3d p = position;
    if ((flags & 1) && gv && gv->objectInfoInWorldCoords)
        p = p + getOriginOffset();
    const bool labelled = (flags & 2) != 0;
    const bool coloured = !labelled && (flags & 8) != 0;
    // Only flags 0 and 1 give the compact "x,y,z". A value of 4 gives "x, " with the blank before
    // each newline.
    const std::string space = flags == 0 || flags == 1 ? "" : " ";
    const std::string lineEnd = (flags & 4) ? "\n" : "";
    // As wide as the label, so the lines that do not repeat it still align with the one that does.
    const std::string blanks(label.size(), ' ');
    const bool survey = gv && gv->coordinateSystem == 1;

    if (!survey) {
        Part x { "", p.x, true, "" }, y { "", p.y, true, "" }, z { "", p.z, true, "" };
        if (labelled) {
            x.prefix = "," + label + " X,132,";
            y.prefix = "," + blanks + " Y,133,";
            z.prefix = "," + blanks + " Z,134,";
        } else if (coloured) {
            x.prefix = colourPrefix("red");
            x.suffix = "</font>, ";
            y.prefix = colourPrefix("darkgreen");
            y.suffix = "</font>, ";
            z.prefix = colourPrefix("blue");
            z.suffix = "</font>";
        } else {
            x.suffix = "," + space;
            y.suffix = "," + space;
        }
        return partText(x, lineEnd) + partText(y, lineEnd) + partText(z, lineEnd);
    }

    // Easting (x) and northing (y) carry their direction letter instead of
    // a sign.
    const char* east = p.x < 0 ? " W" : " E";
    // Zero counts as east and north. A position of (-3, 5, 2) reads 3 W, 5 N and 2 El, each number
    // in the current length format.
    const char* north = p.y < 0 ? " S" : " N";
    Part easting { "", p.x, false, "" }, northing { "", p.y, false, "" }, elevation { "", p.z, true, "" };
    if (labelled) {
        easting.prefix = "," + blanks + ",132,";
        easting.suffix = east;
        northing.prefix = "," + label + ",133,";
        northing.suffix = north;
        elevation.prefix = "," + blanks + ",134,";
        elevation.suffix = " El";
    } else if (coloured) {
        easting.prefix = colourPrefix("red");
        easting.suffix = std::string(east) + ", </font>";
        northing.prefix = colourPrefix("darkgreen");
        northing.suffix = std::string(north) + ", </font>";
        elevation.prefix = colourPrefix("blue");
        elevation.suffix = " El </font>";
    } else {
        easting.suffix = std::string(east) + "," + space;
        northing.suffix = std::string(north) + "," + space;
        elevation.suffix = " El ";
        // Plain text puts easting first, while the labelled and coloured forms below put northing
        // first. That is why the label sits on the northing line above.
        return partText(easting, lineEnd) + partText(northing, lineEnd) + partText(elevation, lineEnd);
    }
    return partText(northing, lineEnd) + partText(easting, lineEnd) + partText(elevation, lineEnd);
}

// The limits are in model coordinates and move with the offset, as the typed numbers include it.
// With an x offset of 1000 and limits -50 to 50, the field accepts 950 to 1050, and 1010 is
// returned as 10. The first field refused ends the reading and leaves out untouched.
bool threeDrawClass_c::readPositionInputs(Vector3d& out, QLineEdit* xField, QLineEdit* yField, QLineEdit* zField,
    double minimum, double maximum, bool withOffset)
{
    const Vector3d shift = withOffset ? getOriginOffset() : Vector3d(0, 0, 0);
    double values[3] = { 0, 0, 0 };
    QLineEdit* fields[3] = { xField, yField, zField };
    const double shifts[3] = { shift.x, shift.y, shift.z };
    for (int i = 0; i < 3; ++i)
        if (numberInputApplyGuard(fields[i], true, &values[i], minimum + shifts[i], maximum + shifts[i]) != 0)
            return false;
    out = Vector3d(values[0] - shift.x, values[1] - shift.y, values[2] - shift.z);
    return true;
}

// ---- projections ----

void threeDrawClass_c::projectionModelView(double out[16]) const
{
    // While an end point is picked in mode 0, the saved navigation matrices replace the current
    // ones. worldToWindow and windowToNearPlane both come through here, so they always agree on
    // the view.
    if (endPointPickState && endPointPickMode == 0) {
        // Column by column, rotation x translation is the row-major product
        // taken the other way round.
        matMul(4, 4, 4, savedNavTranslation, savedNavRotation, out);
        return;
    }
    viewMatrixProduct(out);
}

Vector3d threeDrawClass_c::worldToWindow(const Vector3d& point)
{
    double modelView[16];
    projectionModelView(modelView);
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(point.x, point.y, point.z, modelView, projectionMatrix, viewport, &wx, &wy, &wz);
    // OpenGL counts y from the bottom and Qt from the top: in a viewport 600 high, 100 becomes
    // 500. The depth is kept so that callers can drop points beyond the far plane.
    return Vector3d(wx, viewport[3] - wy, wz);
}

Vector3d threeDrawClass_c::windowToNearPlane(const Vector3d& windowPoint)
{
    double modelView[16];
    projectionModelView(modelView);
    GLdouble x = 0, y = 0, z = 0;
    // Undoes the flip of worldToWindow. Depth 0.0 is the near plane, so windowPoint.z has no
    // influence.
    gluUnProject(windowPoint.x, viewport[3] - windowPoint.y, 0.0, modelView, projectionMatrix, viewport, &x, &y, &z);
    return Vector3d(x, y, z);
}

void threeDrawClass_c::drawPolyline(const List<PointItem>& points)
{
    glColor3d(1.0, 1.0, 0.5);
    // Draws one segment fewer than there are points; an empty list or a single point draws
    // nothing.
    for (const ListNode<PointItem>* n = points.head; n && n->next; n = n->next)
        drawLine(n->item->point, n->next->item->point);
}

// ---- labels ----

void threeDrawClass_c::drawText3D(double x, double y, double z, const std::string& text)
{
    // Inside a frame the text belongs to that frame, at the matrices the
    // scene drawing has on the stack; outside, it stays over the picture
    // until the next redraw.
    double modelView[16];
    double projection[16];
    int port[4];
    const bool inFrame = isPainting();
    if (inFrame) {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, port);
    } else {
        std::memcpy(modelView, modelViewMatrix, sizeof modelView);
        std::memcpy(projection, projectionMatrix, sizeof projection);
        std::memcpy(port, viewport, sizeof port);
    }
    GLdouble wx = 0, wy = 0, wz = 0;
    // A depth of 1 or more lies on or beyond the far plane, and in a perspective view also behind
    // the eye, where a label would appear at a false place.
    if (gluProject(x, y, z, modelView, projection, port, &wx, &wy, &wz) != GL_TRUE || wz >= 1.0)
        return;
    // The label starts 3 pixels right of and below the point: with a height of 600 and wy 200, its
    // y is 403.
    TextLabel label { QPointF(wx + 3, port[3] - wy + 3), QString::fromStdString(text), QColor("yellow") };
    if (inFrame) {
        textLabels.push_back(label);
    } else {
        overlayLabels.push_back(label);
        // Outside a frame nothing would paint the new label by itself, so a repaint is scheduled.
        // With no widget the label is just stored.
        if (widget)
            widget->update();
    }
}

// Has to test the same three sources that paintTextOverlay draws; a source added there belongs
// here too.
bool threeDrawClass_c::hasTextOverlay() const
{
    return !textLabels.empty() || !overlayLabels.empty() || distanceLine.has_value();
}

void threeDrawClass_c::paintTextOverlay(QPainter& painter)
{
    painter.setFont(QFont());
    auto paint = [&painter](const TextLabel& label) {
        painter.setPen(label.colour);
        // The position is the text's left end on its base line, as bitmap
        // text at a raster position was.
        painter.drawText(label.position, label.text);
    };
    for (const TextLabel& label : textLabels)
        paint(label);
    for (const TextLabel& label : overlayLabels)
        paint(label);
    if (distanceLine) {
        const Vector3d& a = distanceLine->first;
        const Vector3d& b = distanceLine->second;
        // One tenth of the way from a to b: for a at 0 and b at 10 along x, the text stands at 1.
        // It still shows the full length, 10.
        const Vector3d at = a - 0.1 * (a - b);
        const Vector3d w = worldToWindow(at);
        // The same depth limit as in drawText3D. The y from worldToWindow is already flipped, so
        // the 3 pixels are simply added.
        if (w.z < 1.0)
            paint({ QPointF(w.x + 3, w.y + 3), QString::fromStdString(formatLengthString(length(a - b), true)),
                QColor::fromRgbF(0.9f, 0.7f, 0.3f) });
    }
}
