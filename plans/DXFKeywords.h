/*
 * Turns the text of a DXF value into a table entry by comparing prefixes without regard to case.
 * The small tables are searched in order by match, while matchEntity uses an index by first letter
 * to try fewer keys. Both return a pointer into a constant table, valid for the whole run, or null
 * when no key fits. As a key needs only to begin the value, trailing characters are ignored, and
 * the order of a table decides when two keys fit.
 */
#pragma once
// The keyword tables of the DXF reader and the way values match them.

#include <cstddef>
#include <string_view>

namespace dxf {

// True when the value begins with the keyword, letters compared without
// regard to case.
inline bool beginsWith(std::string_view value, std::string_view keyword)
{
    // A value shorter than the keyword can't begin with it, and the check keeps value[i] below in
    // range. The reverse is allowed: "Lines" begins with LINE.
    if (value.size() < keyword.size())
        return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char a = value[i], b = keyword[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

// The first letter of a value as beginsWith compares it: a keyword can
// begin the value only when its first letter is this.
inline char upperInitial(std::string_view value)
{
    // No entity key starts with a NUL, so an empty value finds an empty chain in matchEntity.
    if (value.empty())
        return '\0';
    const char a = value[0];
    return a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a;
}

struct Keyword {
    const char* key;
    const char* display;
};

// The first entry of the table the value begins with, or null.
template <std::size_t N> const Keyword* match(const Keyword (&table)[N], std::string_view value)
{
    // Table order counts: where one key is the beginning of another, the one listed first wins for
    // values that fit both.
    for (const Keyword& k : table)
        if (beginsWith(value, k.key))
            return &k;
    return nullptr;
}

// What an entity keyword stands for. PassedOver is shared by the types that are known by name but
// have no kind of their own.
enum class EntityKind {
    Line,
    Point,
    Circle,
    Arc,
    Text,
    Insert,
    AttributeDefinition,
    Attribute,
    PolyLine,
    Vertex,
    SeqEnd,
    Ellipse,
    LwPolyLine,
    PassedOver,
};

struct EntityKeyword {
    const char* key;
    const char* display;
    EntityKind kind;
};

// Keys must be upper case, as matchEntity files them under their first letter as written but looks
// up the upper-case one. Display texts aren't unique (POLYLINE and SEQEND share one), so tell
// entities apart by kind.
inline const EntityKeyword entityKeywords[] = {
    {"LINE", "Line", EntityKind::Line},
    {"POINT", "Point", EntityKind::Point},
    {"CIRCLE", "Circle", EntityKind::Circle},
    {"ARC", "Arc", EntityKind::Arc},
    {"TEXT", "Text", EntityKind::Text},
    {"INSERT", "Block insertion point", EntityKind::Insert},
    {"ATTDEF", "Attributes Definition", EntityKind::AttributeDefinition},
    {"ATTRIB", "Attributes", EntityKind::Attribute},
    {"POLYLINE", "PolyLine", EntityKind::PolyLine},
    {"VERTEX", "Vertex", EntityKind::Vertex},
    {"SEQEND", "PolyLine", EntityKind::SeqEnd},
    {"ELLIPSE", "Ellipse", EntityKind::Ellipse},
    {"LWPOLYLINE", "Lightweight PolyLine", EntityKind::LwPolyLine},
    {"TRACE", "Trace", EntityKind::PassedOver},
    {"SOLID", "Solid", EntityKind::PassedOver},
    {"SHAPE", "Shape", EntityKind::PassedOver},
    {"3DFACE", "3D Face", EntityKind::PassedOver},
    {"VIEWPORT", "ViewPort", EntityKind::PassedOver},
    {"DIMENSION", "Dimension", EntityKind::PassedOver},
    {"3DSOLID", "3D Solid", EntityKind::PassedOver},
    {"ACAD_PROXY_ENTITY", "ACAD Proxy", EntityKind::PassedOver},
    {"BODY", "Body", EntityKind::PassedOver},
    {"HATCH", "Hatch", EntityKind::PassedOver},
    {"IMAGE", "Image", EntityKind::PassedOver},
    {"LEADER", "Leader", EntityKind::PassedOver},
    {"MLINE", "MLine", EntityKind::PassedOver},
    {"MTEXT", "MText", EntityKind::PassedOver},
    {"OLEFRAME", "OLE Frame", EntityKind::PassedOver},
    {"OLE2FRAME", "OLE 2 Frame", EntityKind::PassedOver},
    {"RAY", "Ray", EntityKind::PassedOver},
    {"REGION", "Region", EntityKind::PassedOver},
    {"SPLINE", "Spline", EntityKind::PassedOver},
    {"TOLERANCE", "Tolerance", EntityKind::PassedOver},
    {"XLINE", "XLine", EntityKind::PassedOver},
    {"BHATCH", "Boundary Hatch", EntityKind::PassedOver},
};

inline const EntityKeyword* matchEntity(std::string_view value)
{
    // Every key is upper case, so one that begins the value has the value's
    // initial: only the keys of that initial are tried, in the table's order.
    constexpr int count = static_cast<int>(sizeof entityKeywords / sizeof entityKeywords[0]);
    // Chains of table indices, one for each first letter, with -1 as the end. For L, first gives 0
    // (LINE), next[0] gives 12 (LWPOLYLINE), next[12] gives 24 (LEADER) and next[24] is -1.
    // Indices are kept in a signed char, so the table can't grow beyond 128 entries.
    struct ByInitial {
        signed char first[256];
        signed char next[count];
        std::string_view key[count]; // measured once
    };
    // Built once, on the first call; later calls only read it.
    static const ByInitial byInitial = [] {
        ByInitial b{};
        for (signed char& f : b.first)
            f = -1;
        // For each letter, the slot where the next index is to be written: first[c] to begin with,
        // then the next entry of the key added last. Appending this way keeps each chain in table
        // order.
        signed char* last[256];
        for (int c = 0; c < 256; ++c)
            last[c] = &b.first[c];
        for (int i = 0; i < count; ++i) {
            // Cast to unsigned, since a plain char may be negative and would index before the
            // array; the lookup below does the same.
            const auto c = static_cast<unsigned char>(entityKeywords[i].key[0]);
            *last[c] = static_cast<signed char>(i);
            b.next[i] = -1;
            b.key[i] = entityKeywords[i].key;
            last[c] = &b.next[i];
        }
        return b;
    }();
    // The value "lwpolyline" tries LINE, fails, then matches LWPOLYLINE at index 12 without
    // touching the keys of other letters.
    for (int i = byInitial.first[static_cast<unsigned char>(upperInitial(value))]; i >= 0; i = byInitial.next[i])
        if (beginsWith(value, byInitial.key[i]))
            return &entityKeywords[i];
    return nullptr;
}

// Section names overlap these keys: CLASSES begins with CLASS, TABLES with TABLE and BLOCKS with
// BLOCK. A section name matched against this table would be taken for a marker, so it has to be
// looked up in sections.
inline const Keyword markers[] = {
    {"SECTION", ""},
    {"ENDSEC", ""},
    {"EOF", ""},
    {"CLASS", ""},
    {"TABLE", ""},
    {"ENDTAB", ""},
    {"BLOCK", ""},
    {"ENDBLK", ""},
};

inline const Keyword sections[] = {
    {"HEADER", "Header"},
    {"CLASSES", "Classes"},
    {"TABLES", "Tables"},
    {"BLOCKS", "Blocks"},
    {"ENTITIES", "Entities"},
    {"OBJECTS", "Objects"},
};

// The dollar sign is part of the key. A variable not listed here gives null from match.
inline const Keyword variables[] = {
    {"$CECOLOR", "$CECOLOR"},
    {"$CELTYPE", "$CELTYPE"},
    {"$EXTMAX", "$EXTMAX"},
    {"$EXTMIN", "$EXTMIN"},
};

// Some names, such as HATCH and LWPOLYLINE, are also entity keywords with display texts of their
// own; a change in one table doesn't reach the other.
inline const Keyword classes[] = {
    {"LWPOLYLINE", "LwPolyLine"},
    {"IMAGE", "Image"},
    {"OLE2FRAME", "Ole2Frame"},
    {"HATCH", "Hatch"},
    {"DICTIONARYVAR", "DictionaryVar"},
    {"RASTERVARIABLES", "RasterVariables"},
    {"IMAGEDEF", "ImageDef"},
    {"IMAGEDEF_REACTOR", "ImageDef_Reactor"},
    {"IDBUFFER", "IdBuffer"},
    {"SPATIAL_FILTER", "Spatial_Filter"},
    {"XRECORD", "XRecord"},
    {"SORTENTSTABLE", "SortEntStable"},
    {"LAYER_INDEX", "Layer_Index"},
    {"SPATIAL_INDEX", "Spatial_Index"},
    {"OBJECT_PTR", "Object_Ptr"},
    {"LAYOUT", "Layout"},
    {"PLOTSETTINGS", "PlotSettings"},
};

// BLOCK_RECORD also begins with the marker BLOCK, so which table is tried decides what it is taken
// for.
inline const Keyword tables[] = {
    {"VPORT", "VPort"},
    {"LTYPE", "LType"},
    {"LAYER", "Layer"},
    {"STYLE", "Style"},
    {"VIEW", "View"},
    {"DIMSTYLE", "DimStyle"},
    {"UCS", "UCS"},
    {"APPID", "Appid"},
    {"BLOCK_RECORD", "Block_Record"},
};

// Line types in index order 0 to 7; anything else is DEFAULT (9).
inline const char* const lineTypeKeys[] = {"BYLAYER", "BYBLOCK", "CONTINUOUS", "DASHDOT", "DASHED", "DOT", "CENTER2",
    "HIDDEN2"};

} // namespace dxf
