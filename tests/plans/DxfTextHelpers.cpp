/*
 * Builds DXF text in memory from pairs of a group code and a value, each on its own line. The
 * builder's calls append to one string and return the builder, so they chain in file order, and
 * str() gives the result. The drawing functions put whole files together from it, starting with
 * shared line-type and layer tables. Nothing checks the order or completeness of the pairs, so the
 * caller must open and close sections properly.
 */
#include "DxfTextHelpers.h"

#include <cstdio>
#include <fstream>

namespace dxftest {

DxfText& DxfText::pair(int code, const std::string& value)
{
    char c[16];
    // Pads short codes with spaces to three columns: 0 becomes two spaces and a 0, 62 one space
    // and 62. Sixteen characters hold any 32-bit int.
    std::snprintf(c, sizeof c, "%3d", code);
    text += c;
    text += '\n';
    text += value;
    text += '\n';
    return *this;
}

// The type of the argument picks the overload, so coordinates must be written as 10.0, which gives
// "10.000000", while a plain 10 gives "10".
DxfText& DxfText::pair(int code, double value)
{
    char v[64];
    std::snprintf(v, sizeof v, "%.6f", value);
    return pair(code, std::string(v));
}

DxfText& DxfText::pair(int code, int value) { return pair(code, std::to_string(value)); }

DxfText& DxfText::raw(const std::string& t)
{
    text += t;
    return *this;
}

DxfText& DxfText::layer(const std::string& name, int colour, const std::string& lineType)
{
    return pair(0, "LAYER").pair(2, name).pair(70, 0).pair(62, colour).pair(6, lineType);
}

DxfText& DxfText::line(const std::string& layerName, double x1, double y1, double x2, double y2, int colour)
{
    pair(0, "LINE").pair(8, layerName);
    // -1000 stands for no colour given. The pair is then left out and the line takes its layer's
    // colour, while 0 (BYBLOCK) and 256 (BYLAYER) are written like other colours.
    if (colour != -1000)
        pair(62, colour);
    return pair(10, x1).pair(20, y1).pair(30, 0.0).pair(11, x2).pair(21, y2).pair(31, 0.0);
}

std::string DxfText::str(bool crlf) const
{
    if (!crlf)
        return text;
    std::string out;
    // Twice the length is enough even if every character were a line end.
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

namespace {

// Writes the whole TABLES section. The 70 pair after each table name holds the number of records
// that follow, so it must be changed together with them.
DxfText& tables(DxfText& d, bool allLayers)
{
    d.section("TABLES");
    d.pair(0, "TABLE").pair(2, "LTYPE").pair(70, 2);
    d.pair(0, "LTYPE").pair(2, "CONTINUOUS").pair(70, 0).pair(3, "Solid line");
    d.pair(0, "LTYPE").pair(2, "DASHED").pair(70, 0).pair(3, "Dashed __ __");
    d.pair(0, "ENDTAB");
    d.pair(0, "TABLE").pair(2, "LAYER").pair(70, allLayers ? 4 : 1);
    d.layer("0", 7, "CONTINUOUS");
    if (allLayers) {
        d.layer("Walls", 1, "CONTINUOUS");
        d.layer("Pipes", 5, "DASHED");
        // A negative colour number marks a layer that is switched off; its colour is the positive
        // value, here 3.
        d.layer("Hidden", -3, "CONTINUOUS");
    }
    d.pair(0, "ENDTAB");
    return d.endSection();
}

} // namespace

std::string everyKindDrawing()
{
    DxfText d;
    d.section("HEADER");
    d.pair(9, "$ACADVER").pair(1, "AC1009");
    d.pair(9, "$EXTMIN").pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
    d.pair(9, "$EXTMAX").pair(10, 100.0).pair(20, 100.0).pair(30, 0.0);
    d.pair(9, "$CECOLOR").pair(62, 256);
    d.pair(9, "$CELTYPE").pair(6, "BYLAYER");
    d.endSection();
    tables(d, true);

    d.section("BLOCKS");
    // "Pump" inserts "Valve", which the file defines after it.
    d.pair(0, "BLOCK").pair(8, "0").pair(2, "Pump").pair(70, 0).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
    // Colour 0 hands on the colour of the insert around it. Pump is inserted below with colour 6,
    // so Valve's line, itself BYBLOCK, ends up in 6 through two levels.
    d.pair(0, "INSERT").pair(8, "0").pair(62, 0).pair(2, "Valve").pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
    d.pair(0, "CIRCLE").pair(8, "0").pair(62, 3).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(40, 8.0);
    d.pair(0, "ENDBLK").pair(8, "0");
    // The base point (1, 1) is what lands on the insertion point. The line from (-4, 1) to (6, 1)
    // therefore runs from -5 to 5 around it, and with Pump at (50, 50) from (45, 50) to (55, 50).
    d.pair(0, "BLOCK").pair(8, "0").pair(2, "Valve").pair(70, 0).pair(10, 1.0).pair(20, 1.0).pair(30, 0.0);
    d.line("0", -4, 1, 6, 1, 0); // BYBLOCK: drawn in the colour of the insert
    d.pair(0, "ENDBLK").pair(8, "0");
    d.endSection();

    d.section("ENTITIES");
    d.line("Walls", 10, 10, 90, 10); // red, from its layer
    d.line("Pipes", 10, 20, 90, 20, 2); // yellow of its own, dashed from its layer
    d.pair(0, "POINT").pair(8, "0").pair(10, 50.0).pair(20, 90.0).pair(30, 0.0);
    d.pair(0, "CIRCLE").pair(8, "0").pair(62, 4).pair(10, 25.0).pair(20, 50.0).pair(30, 0.0).pair(40, 10.0);
    d.pair(0, "ARC").pair(8, "0").pair(62, 6).pair(10, 75.0).pair(20, 50.0).pair(30, 0.0).pair(40, 10.0);
    d.pair(50, 0.0).pair(51, 90.0);
    d.pair(0, "TEXT").pair(8, "0").pair(10, 10.0).pair(20, 80.0).pair(30, 0.0).pair(40, 5.0).pair(1, "Plan A1");
    d.pair(0, "INSERT").pair(8, "0").pair(62, 6).pair(2, "Pump").pair(10, 50.0).pair(20, 50.0).pair(30, 0.0);
    // 66 announces that VERTEX records follow, up to SEQEND, and 70 with 1 closes the outline from
    // the last vertex to the first.
    d.pair(0, "POLYLINE").pair(8, "0").pair(66, 1).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(70, 1);
    d.pair(0, "VERTEX").pair(8, "0").pair(10, 10.0).pair(20, 30.0).pair(30, 2.0).pair(70, 0);
    d.pair(0, "VERTEX").pair(8, "0").pair(10, 20.0).pair(20, 30.0).pair(30, 2.0).pair(70, 0);
    d.pair(0, "VERTEX").pair(8, "0").pair(10, 20.0).pair(20, 40.0).pair(30, 2.0).pair(70, 0);
    d.pair(0, "SEQEND").pair(8, "0");
    d.pair(0, "LWPOLYLINE").pair(8, "Walls").pair(90, 4).pair(70, 1);
    d.pair(10, 80.0).pair(20, 30.0).pair(10, 90.0).pair(20, 30.0).pair(10, 90.0).pair(20, 40.0);
    d.pair(10, 80.0).pair(20, 40.0);
    d.pair(0, "ELLIPSE").pair(8, "0").pair(62, 2).pair(10, 50.0).pair(20, 30.0).pair(30, 0.0);
    // The 11/21/31 end of the major axis is relative to the centre, and 40 is the ratio of the
    // axes, so the half-axes are 10 and 5.
    d.pair(11, 10.0).pair(21, 0.0).pair(31, 0.0).pair(40, 0.5);
    d.line("Hidden", 10, 95, 90, 95); // its layer is switched off
    // The colour comes before the layer name here, so a reader cannot look up the layer's colour
    // at the moment it meets the 256.
    d.pair(0, "LINE").pair(62, 256).pair(8, "Walls").pair(10, 10.0).pair(20, 70.0).pair(30, 0.0); // BYLAYER first
    d.pair(11, 90.0).pair(21, 70.0).pair(31, 0.0);
    d.endSection();
    d.endOfFile();
    return d.str();
}

// The entities go in unchanged, so they must be complete pairs ending in a line end, or the ENDSEC
// after them is misread.
std::string drawingWithEntities(const std::string& entities)
{
    DxfText d;
    tables(d, false);
    d.section("ENTITIES").raw(entities).endSection().endOfFile();
    return d.str();
}

std::string drawingWithBlocks(const std::string& blocks, const std::string& entities)
{
    DxfText d;
    tables(d, false);
    d.section("BLOCKS").raw(blocks).endSection();
    d.section("ENTITIES").raw(entities).endSection().endOfFile();
    return d.str();
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

} // namespace dxftest
