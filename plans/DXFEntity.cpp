/*
 * Stores, copies, resets, describes and draws the drawing's entities with immediate-mode OpenGL.
 * The class's operator new writes a tag word before each entity and operator delete reads it back,
 * so one delete expression serves heap and arena rooms alike. A prototype is reset, filled by its
 * user and then cloned into its final home. The plots skip hidden entities, set colour, stipple
 * and width, and emit vertices or, for an insert, call the block's display list. That GL state
 * outlives the entity, so whatever a plot leaves unset comes from the one drawn before it.
 */
#include "plans/DXFEntity.h"

#include "plans/DXFArena.h"
#include "plans/DXFBlock.h"
#include "plans/DXFMessages.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <new>

namespace {

// The word before an entity's room: where the room came from. It takes a
// whole alignment unit so the entity stays aligned.
constexpr std::size_t entityTagSize = DXFArena::Alignment;
// The two tags only have to differ: delete frees a room that carries the heap value and leaves a
// room with another value alone.
constexpr std::uintptr_t heapRoomTag = 0x48656170;
constexpr std::uintptr_t arenaRoomTag = 0x4172656e;

// raw must be non-null and hold entityTagSize bytes more than the entity needs. The returned
// pointer lies exactly that far in, and operator delete steps back by the same amount.
void* taggedRoom(void* raw, std::uintptr_t tag)
{
    *static_cast<std::uintptr_t*>(raw) = tag;
    return static_cast<char*>(raw) + entityTagSize;
}

// A copy of an entity, in the arena when one is given; null when memory
// runs out.
template <class T> DXFEntity* copyOf(const T& e, DXFArena* arena)
{
    // The arena form of new reports exhaustion as null, the heap form throws, and copying a member
    // such as an insert's block name can throw in either case. Catching here turns all of these
    // into a null result.
    try {
        return arena ? new (*arena) T(e) : new T(e);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void vertex(const Vector3f& p) { glVertex3f(p.x, p.y, p.z); }

// The points of a circle in the object coordinates of the extrusion, every
// 0.05 radians (counted in single precision) from `from` while not beyond
// `to`, as a GL primitive of the given mode in world coordinates.
void plotObjectArc(const Vector3f& extrusion, const Vector3f& centre, float radius, float from, float to, GLenum mode)
{
    // The object axes are the columns of m, so each world coordinate is one row of m times (x, y,
    // z).
    double m[9];
    dxfObjectToWorld(extrusion, m);
    glBegin(mode);
    for (float t = from; t <= to; t += 0.05f) {
        const double x = centre.x + radius * std::cos(t), y = centre.y + radius * std::sin(t), z = centre.z;
        glVertex3d(m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z);
    }
    glEnd();
}

// The line stipple of a line type. BYLAYER, BYBLOCK, CENTER2, HIDDEN2 and
// UNKNOWN keep the pattern set last.
void setStipple(int lineType)
{
    switch (lineType) {
    case DXFLineContinuous:
        glDisable(GL_LINE_STIPPLE);
        return;
    case DXFLineDashDot:
        // Patterns are read from the lowest bit: this one gives four pixels off, one on, four off
        // and seven on, then repeats.
        glLineStipple(1, 0xFE10);
        break;
    case DXFLineDashed:
        glLineStipple(1, 0xFFC0);
        break;
    case DXFLineDot:
        glLineStipple(1, 0x0101);
        break;
    case DXFLineDefault:
        glLineStipple(1, 0xFFF0);
        break;
    // Stippling is still switched on below for these types, even when a continuous line has just
    // switched it off.
    default:
        break;
    }
    glEnable(GL_LINE_STIPPLE);
}

// Angles are periodic; bringing far-off ones back into one turn keeps the
// single-precision walk along an arc finite.
double oneTurn(double a)
{
    // Angles within one turn come back unchanged, negative ones included. Beyond that 7 becomes
    // about 0.717, and -7 becomes -0.717 and then about 5.566. An infinite or NaN angle ends up as
    // NaN, for which the stepping loop draws no point.
    const double twoPi = 6.283185307179586;
    if (std::fabs(a) <= twoPi)
        return a;
    a = std::fmod(a, twoPi);
    return a < 0 ? a + twoPi : a;
}

} // namespace

void dxfObjectToWorld(const Vector3f& extrusion, double m[9])
{
    Vector3d n(extrusion);
    const double l = length(n);
    // Written as a negated test so that a NaN length also falls back to (0, 0, 1).
    if (!(l > 0) || !std::isfinite(l))
        n = Vector3d(0, 0, 1);
    else
        n = n / l;
    // A direction close to the world z axis is crossed with world y instead of z, because two
    // nearly parallel vectors give no usable cross product. For (0, 0, 1) this yields ax (1, 0, 0)
    // and ay (0, 1, 0); for (0, 0, -1) it yields ax (-1, 0, 0) and ay (0, 1, 0), which mirrors x.
    const double limit = 1.0 / 64.0;
    Vector3d ax = (std::fabs(n.x) < limit && std::fabs(n.y) < limit) ? cross(Vector3d(0, 1, 0), n)
                                                                    : cross(Vector3d(0, 0, 1), n);
    normalise(ax);
    const Vector3d ay = cross(n, ax);
    const double r[9] = {ax.x, ay.x, n.x, ax.y, ay.y, n.y, ax.z, ay.z, n.z};
    for (int i = 0; i < 9; ++i)
        m[i] = r[i];
}

// ---- DXFEntity ----

void* DXFEntity::operator new(std::size_t size)
{
    // Inside the class this name finds the class's own nothrow form, which writes the tag. A room
    // taken straight from the global operator would have no tag for delete to read.
    void* room = operator new(size, std::nothrow);
    if (!room)
        throw std::bad_alloc();
    return room;
}

void* DXFEntity::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Keeps the addition below from wrapping round to a small size.
    if (size > SIZE_MAX - entityTagSize)
        return nullptr;
    void* raw = ::operator new(size + entityTagSize, std::nothrow);
    return raw ? taggedRoom(raw, heapRoomTag) : nullptr;
}

// Being noexcept, this form makes a new-expression test for null and skip the constructor, which
// clone relies on.
void* DXFEntity::operator new(std::size_t size, DXFArena& arena) noexcept
{
    if (size > SIZE_MAX - entityTagSize)
        return nullptr;
    void* raw = arena.allocate(size + entityTagSize);
    return raw ? taggedRoom(raw, arenaRoomTag) : nullptr;
}

void DXFEntity::operator delete(void* room) noexcept
{
    // Null must leave before the step back to the tag, since there is no word in front of it.
    if (!room)
        return;
    void* raw = static_cast<char*>(room) - entityTagSize;
    // The arena's rooms go with the arena.
    if (*static_cast<const std::uintptr_t*>(raw) == heapRoomTag)
        ::operator delete(raw);
}

void DXFEntity::operator delete(void* room, const std::nothrow_t&) noexcept { operator delete(room); }

// A new-expression calls this when the constructor throws. The room stays taken until the arena
// itself goes.
void DXFEntity::operator delete(void*, DXFArena&) noexcept { }

// A prototype is used again for the next entity, so a field left out here would carry its old
// value over. The derived resets call this first and then clear their own fields; a new field
// needs a line in one of them.
void DXFEntity::reset(int lineNumber)
{
    line = lineNumber;
    colour = Vector3f(1, 1, 1);
    lineType = DXFLineDefault;
    thickness = 1.0f;
    layer = nullptr;
    extrusion = Vector3f(0, 0, 1);
    colourByBlock = false;
    colourByLayerPending = false;
    hidden = false;
}

void DXFEntity::setPlotColour() const
{
    if (!colourByBlock)
        glColor3f(colour.x, colour.y, colour.z);
}

void DXFEntity::beginPlot() const
{
    setPlotColour();
    setStipple(lineType);
    // A width the GL refuses (0 or less) leaves the one set last in force.
    glLineWidth(thickness);
}

void DXFEntity::writeBaseTail(std::ostream& out) const
{
    out << "; lineType = " << dxfLineTypeName(lineType) << "; thickness = " << thickness
        << "; layer = " << (layer ? layer->name : std::string("(none)"));
}

void DXFEntity::writeBase(std::ostream& out, const char* kind) const
{
    out << kind << " (@ " << line << "): BASE ATTRIBS: colour(r,g,b) = " << colour;
    writeBaseTail(out);
}

// ---- DXFLine ----

DXFEntity* DXFLine::clone(DXFArena* arena) const { return copyOf(*this, arena); }

void DXFLine::plot() const
{
    if (hidden)
        return;
    beginPlot();
    glBegin(GL_LINE_STRIP);
    vertex(start);
    vertex(end);
    glEnd();
}

void DXFLine::setEdgeCorners(std::ostream* dump)
{
    if (!dump)
        return;
    writeBase(*dump, "Line");
    *dump << "; SPECIFICS: start(x,y,z) = " << start << "; end(x,y,z) = " << end << "\n\n";
}

void DXFLine::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    start = Vector3f();
    end = Vector3f();
}

// ---- DXFPoint ----

DXFEntity* DXFPoint::clone(DXFArena* arena) const { return copyOf(*this, arena); }

void DXFPoint::plot() const
{
    if (hidden)
        return;
    setPlotColour();
    glLineWidth(thickness);
    glBegin(GL_POINTS);
    vertex(position);
    glEnd();
}

void DXFPoint::setEdgeCorners(std::ostream* dump)
{
    if (!dump)
        return;
    writeBase(*dump, "Point");
    *dump << "; SPECIFICS: point(x,y,z) = " << position << "\n\n";
}

void DXFPoint::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    position = Vector3f();
}

// ---- DXFCircle ----

DXFEntity* DXFCircle::clone(DXFArena* arena) const { return copyOf(*this, arena); }

void DXFCircle::plot() const
{
    if (hidden)
        return;
    beginPlot();
    // The walk ends near 6.25 after 126 points, and the line loop closes the short gap back to
    // angle 0.
    plotObjectArc(extrusion, centre, radius, 0.0f, 6.28319f, GL_LINE_LOOP);
}

void DXFCircle::setEdgeCorners(std::ostream* dump)
{
    if (!dump)
        return;
    writeBase(*dump, "Circle");
    *dump << "; SPECIFICS: centre(x,y,z) = " << centre << "; radius = " << radius << "\n\n";
}

void DXFCircle::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    centre = Vector3f();
    radius = 0;
}

// ---- DXFArc ----

DXFEntity* DXFArc::clone(DXFArena* arena) const { return copyOf(*this, arena); }

void DXFArc::plot() const
{
    if (hidden)
        return;
    beginPlot();
    // Counterclockwise from start to end; an arc over angle 0 ends a turn
    // later. The last point is the last step not beyond the end.
    const float from = static_cast<float>(oneTurn(startAngle));
    float to = static_cast<float>(oneTurn(endAngle));
    // An arc from 270 to 90 degrees has from = 4.712 and to = 1.571; adding a turn gives 7.854, so
    // the walk covers the half turn through angle 0.
    if (to < from)
        to += 6.2831853f;
    plotObjectArc(extrusion, centre, radius, from, to, GL_LINE_STRIP);
}

void DXFArc::setEdgeCorners(std::ostream* dump)
{
    if (!dump)
        return;
    writeBase(*dump, "Arc");
    *dump << "; SPECIFICS: centre(x,y,z) = " << centre << "; radius = " << radius << "; startAng(rads) = " << startAngle
          << "; endAng(rads) = " << endAngle << "\n\n";
}

void DXFArc::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    centre = Vector3f();
    radius = 0;
    startAngle = 0;
    endAngle = 0;
}

// ---- DXFInsert ----

DXFEntity* DXFInsert::clone(DXFArena* arena) const { return copyOf(*this, arena); }

void DXFInsert::plot() const
{
    if (hidden)
        return;
    if (!block) {
        dxfEntityMessage("DXFInsert::plot() ==> No associated DXFBlock!!");
        return;
    }
    // The insert's colour is the one its block's BYBLOCK entities draw in.
    setPlotColour();
    // GL applies the last transform first: base point to the origin, scale, rotate about z, then
    // move to the insertion point. With base point (1, 0), scale 2, angle 90 and insertion (10,
    // 10), the block point (3, 0) goes through (2, 0), (4, 0) and (0, 4) to (10, 14).
    glPushMatrix();
    glTranslatef(insertion.x, insertion.y, insertion.z);
    glRotatef(angle, 0, 0, 1);
    glScalef(scale.x, scale.y, scale.z);
    glTranslatef(-block->basePoint.x, -block->basePoint.y, -block->basePoint.z);
    // While an outer list is being compiled this records the call, not the block's contents, so
    // the block's list is looked up when the outer one runs.
    glCallList(static_cast<GLuint>(block->index));
    glPopMatrix();
}

void DXFInsert::setEdgeCorners(std::ostream* dump)
{
    // Tested before dump, so the missing block is reported even when no description is wanted.
    if (!block) {
        dxfEntityMessage("DXFInsert::setEdgeCorners() ==> No associated DXFBlock!!");
        return;
    }
    if (!dump)
        return;
    writeBase(*dump, "Insert");
    *dump << "; SPECIFICS: block = " << block->name << " [" << block->index << "]; insertionPnt(x,y,z) = " << insertion
          << "; scaleFactors(x,y,z) = " << scale << "; angle(degs) = " << angle << "\n\n";
}

void DXFInsert::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    block = nullptr;
    blockName.clear();
    insertion = Vector3f();
    // Factors never set for an insert must leave the block at its own size, hence 1 and not 0.
    scale = Vector3f(1, 1, 1);
    angle = 0;
}

// ---- DXFPolyLine ----

void DXFPolyLine::addVertex(const Vector3f& point)
{
    try {
        vertices.push_back(point);
    } catch (const std::bad_alloc&) {
        dxfEntityMessage("DXFPolyLine::addVertex() ==> Insufficient memory!!");
    }
}

DXFEntity* DXFPolyLine::clone(DXFArena* arena) const
{
    // The copy starts empty with its own allocator and is filled afterwards, so its vertices go
    // where the copy lives and not where the prototype keeps its own.
    DXFPolyLine* copy = arena ? new (*arena) DXFPolyLine(arena) : new (std::nothrow) DXFPolyLine();
    if (!copy)
        return nullptr;
    // Assigning through the base reference copies only the shared fields. The polyline's own
    // members are copied one by one, so a new member must be added here too.
    static_cast<DXFEntity&>(*copy) = static_cast<const DXFEntity&>(*this);
    copy->closed = closed;
    // Running out of memory here still returns the copy, without its vertices, and tells the hook;
    // null means that the entity itself found no room.
    try {
        copy->vertices = vertices;
    } catch (const std::bad_alloc&) {
        dxfEntityMessage("DXFPolyLine::DXFPolyLine() ==> Insufficient memory!!");
    }
    return copy;
}

void DXFPolyLine::plot() const
{
    if (hidden)
        return;
    beginPlot();
    glBegin(closed ? GL_LINE_LOOP : GL_LINE_STRIP);
    for (const Vector3f& v : vertices)
        vertex(v);
    glEnd();
}

void DXFPolyLine::setEdgeCorners(std::ostream* dump)
{
    if (!dump)
        return;
    writeBase(*dump, "PolyLine/LWPolyLine");
    *dump << "; SPECIFICS: numVertices = " << vertices.size();
    for (std::size_t i = 0; i < vertices.size(); ++i)
        *dump << "; Vertex " << i + 1 << " (x,y,z) = " << vertices[i];
    *dump << "; closed loop? " << (closed ? 1 : 0) << "\n\n";
}

void DXFPolyLine::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    vertices.clear();
    closed = false;
}

// ---- DXFEllipse ----

DXFEntity* DXFEllipse::clone(DXFArena* arena) const { return copyOf(*this, arena); }

void DXFEllipse::plot() const
{
    if (hidden)
        return;
    beginPlot();
    // The centre and the major axis are world coordinates; the minor axis
    // is the extrusion direction crossed with the major one.
    double m[9];
    dxfObjectToWorld(extrusion, m);
    // The third column of m is the extrusion at unit length, already replaced by (0, 0, 1) when it
    // was unusable.
    const Vector3d n(m[2], m[5], m[8]);
    const Vector3d major(majorEnd);
    const double l = length(major);
    // Avoids dividing by zero. With l = 0 every point below falls on the centre.
    const Vector3d u = l > 0 ? major / l : Vector3d(1, 0, 0);
    const Vector3d v = cross(n, u);
    const Vector3d c(centre);
    glBegin(GL_LINE_LOOP);
    // With majorEnd (4, 0, 0), ratio 0.5 and an upward extrusion, u is (1, 0, 0) and v is (0, 1,
    // 0): the walk starts 4 to the right of the centre and passes 2 above it a quarter turn later.
    for (float t = 0; t <= 6.28319f; t += 0.05f) {
        const Vector3d p = c + u * (l * std::cos(t)) + v * (l * ratio * std::sin(t));
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();
}

void DXFEllipse::setEdgeCorners(std::ostream* dump)
{
    if (!dump)
        return;
    writeBase(*dump, "Ellipse");
    *dump << "; SPECIFICS: centre(x,y,z) = " << centre << "; axes ratio = " << ratio
          << "; major axis endpoint(x,y,z) = " << majorEnd << "\n\n";
}

void DXFEllipse::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    centre = Vector3f();
    ratio = 1.0f;
    majorEnd = Vector3f();
}
