#pragma once
// DXF drawings written by the tests themselves: a builder of group-code /
// value pairs and a few complete drawings, also used as fuzz seeds.

#include <string>

namespace dxftest {

class DxfText {
public:
    // One pair, the code right-aligned in three columns as DXF writers do.
    DxfText& pair(int code, const std::string& value);
    DxfText& pair(int code, double value);
    DxfText& pair(int code, int value);
    DxfText& raw(const std::string& text);

    DxfText& section(const std::string& name) { return pair(0, "SECTION").pair(2, name); }
    DxfText& endSection() { return pair(0, "ENDSEC"); }
    DxfText& layer(const std::string& name, int colour, const std::string& lineType);
    DxfText& line(const std::string& layer, double x1, double y1, double x2, double y2, int colour = -1000);
    DxfText& endOfFile() { return pair(0, "EOF"); }

    // The text with LF line ends, or CR LF.
    std::string str(bool crlf = false) const;

private:
    std::string text;
};

// Header, line-type and layer tables (layers "0" white, "Walls" red,
// "Pipes" blue dashed, "Hidden" switched off), two blocks ("Pump" inserting
// "Valve", defined after it) and one entity of every kind in 0..100.
std::string everyKindDrawing();
// Tables with layer "0" only and the given pairs as the ENTITIES section.
std::string drawingWithEntities(const std::string& entities);
// Tables with layer "0" only, the given BLOCKS section body and ENTITIES
// section body.
std::string drawingWithBlocks(const std::string& blocks, const std::string& entities);

// Writes text to path (binary, as it stands); false on failure.
bool writeFile(const std::string& path, const std::string& text);

} // namespace dxftest
