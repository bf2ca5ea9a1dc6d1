#pragma once
// The entities of a DXF drawing: line, point, circle, arc, text, insert,
// polyline and ellipse. Each copies, plots (emits its OpenGL commands, as a
// rule into the display list being compiled), measures and describes
// itself. The reader fills one prototype per kind and copies it when the
// entity ends; drawings and blocks own the copies.
//
// An entity lives on the heap or, as the reader's copies do, in its
// drawing's store (DXFArena): `delete` is right for both, and frees the heap
// ones only.
//
// Coordinates are drawing units, z is kept. Circles, arcs and ellipses are
// computed in the entity's object coordinate system (the DXF arbitrary axis
// rule) and turned into world coordinates.

#include "math/List.h"
#include "math/Vector3.h"
#include "plans/DXFArena.h"
#include "plans/DXFTableEntries.h"

#include <cstddef>
#include <new>
#include <ostream>
#include <string>
#include <vector>

class DXFBlock;
class DXFCharsSet;

class DXFEntity : public MyNode {
public:
    int line = 0; // line of the entity's group 0 code in the file
    Vector3f colour{1, 1, 1};
    int lineType = DXFLineDefault;
    float thickness = 1.0f; // the DXF thickness, used as the GL line width
    DXFLayer* layer = nullptr; // not owned; the drawing keeps its layers
    Vector3f extrusion{0, 0, 1};
    // Colour 0 (BYBLOCK) inside a block: the entity takes the colour of the
    // insert that draws the block, so it sets no colour of its own.
    bool colourByBlock = false;
    // Colour 256 (BYLAYER) seen before the entity's layer: it takes the
    // layer's colour once the layer is known.
    bool colourByLayerPending = false;
    // The entity lies on a layer that is switched off: kept, never drawn.
    bool hidden = false;

    ~DXFEntity() override = default;

    // Every entity's room carries a word before it that says where the room
    // came from, so that `delete` gives the heap's back and leaves the
    // arena's to the arena.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    // Room in the arena; a new-expression gives null when memory runs out.
    static void* operator new(std::size_t size, DXFArena& arena) noexcept;
    static void operator delete(void* room) noexcept;
    static void operator delete(void* room, const std::nothrow_t&) noexcept;
    static void operator delete(void* room, DXFArena& arena) noexcept;

    // A new copy, in arena when one is given, else on the heap; null when
    // memory runs out.
    virtual DXFEntity* clone(DXFArena* arena) const = 0;
    // Emits the entity's GL commands.
    virtual void plot() const = 0;
    // Computes the entity's edge box (texts only) and, when dump is not
    // null, writes the entity's description to it.
    virtual void setEdgeCorners(std::ostream* dump) = 0;
    // The reader's reset of a prototype at the entity's group 0.
    virtual void reset(int lineNumber);

protected:
    // Colour, line stipple by line type and line width: the start of every
    // plot except the point's.
    void beginPlot() const;
    void setPlotColour() const;
    // "<kind> (@ <line>): BASE ATTRIBS: colour(r,g,b) = ..." up to the layer.
    void writeBase(std::ostream& out, const char* kind) const;
    // "; lineType = ...; thickness = ...; layer = ...".
    void writeBaseTail(std::ostream& out) const;
};

class DXFLine : public DXFEntity {
public:
    Vector3f start, end;

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

class DXFPoint : public DXFEntity {
public:
    Vector3f position;

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

class DXFCircle : public DXFEntity {
public:
    Vector3f centre;
    float radius = 0;

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

class DXFArc : public DXFEntity {
public:
    Vector3f centre;
    float radius = 0;
    float startAngle = 0; // radians
    float endAngle = 0;

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

// TEXT, and ATTDEF and ATTRIB read as text; drawn with the stroke font.
class DXFText : public DXFEntity {
public:
    Vector3f insertion;
    float height = 0;
    std::string value;
    float xScale = 1.0f;
    float angle = 0; // degrees
    std::vector<int> glyphs; // index of each character in the font, -1 when absent
    Vector3f maxEdge{-1e8f, -1e8f, -1e8f};
    Vector3f minEdge{1e8f, 1e8f, 1e8f};

    DXFText() { lineType = DXFLineContinuous; }
    // A copy is always drawn with solid strokes and starts from an empty
    // edge box.
    DXFText(const DXFText& other);
    DXFText& operator=(const DXFText&) = delete;

    // Stores the value and the glyph index of each of its characters in the
    // font (all -1 without a font).
    void setValue(const std::string& text, const DXFCharsSet* font);
    int getCount() const { return static_cast<int>(value.size()); }
    void setGlyph(int position, int index);
    const Vector3f& getMaxEdge() const { return maxEdge; }
    const Vector3f& getMinEdge() const { return minEdge; }

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

class DXFInsert : public DXFEntity {
public:
    DXFBlock* block = nullptr; // not owned
    // The block's name as the INSERT gave it; inserts inside blocks are tied
    // to their block by it once every block of the section is known.
    std::string blockName;
    Vector3f insertion;
    Vector3f scale{1, 1, 1};
    float angle = 0; // degrees

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

// POLYLINE with its VERTEX records, and LWPOLYLINE.
class DXFPolyLine : public DXFEntity {
public:
    // In the drawing's store for the reader's copies, else on the heap.
    std::vector<Vector3f, DXFArenaAllocator<Vector3f>> vertices;
    bool closed = false;

    DXFPolyLine() = default;
    // A polyline whose vertices go in store (the heap when null).
    explicit DXFPolyLine(DXFArena* store)
        : vertices(DXFArenaAllocator<Vector3f>(store))
    {
    }

    int getCount() const { return static_cast<int>(vertices.size()); }
    // Appends a vertex (amortised constant time). On exhausted memory the
    // polyline stays as it was and the entities' hook is told.
    void addVertex(const Vector3f& point);

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

class DXFEllipse : public DXFEntity {
public:
    Vector3f centre;
    float ratio = 1.0f; // minor to major axis
    Vector3f majorEnd; // end of the major axis, relative to the centre

    DXFEntity* clone(DXFArena* arena) const override;
    void plot() const override;
    void setEdgeCorners(std::ostream* dump) override;
    void reset(int lineNumber) override;
};

// The drawing's store aligns its rooms, and the word before each entity,
// for a pointer: enough for every entity and list node.
static_assert(alignof(DXFLine) <= DXFArena::Alignment && alignof(DXFPoint) <= DXFArena::Alignment
        && alignof(DXFCircle) <= DXFArena::Alignment && alignof(DXFArc) <= DXFArena::Alignment
        && alignof(DXFText) <= DXFArena::Alignment && alignof(DXFInsert) <= DXFArena::Alignment
        && alignof(DXFPolyLine) <= DXFArena::Alignment && alignof(DXFEllipse) <= DXFArena::Alignment
        && alignof(ListNode<DXFEntity>) <= DXFArena::Alignment,
    "entities and their nodes fit the store's alignment");

// The 3x3 rotation (row-major) whose columns are the object coordinate
// axes Ax, Ay and N of an extrusion direction by the DXF arbitrary axis
// rule; the identity for (0, 0, 1). A zero direction counts as (0, 0, 1).
void dxfObjectToWorld(const Vector3f& extrusion, double m[9]);
