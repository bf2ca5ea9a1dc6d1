#pragma once
// Entries of the LTYPE and LAYER tables of a DXF drawing, and the line-type
// index table that entities, layers and the plot share.

#include "math/List.h"

#include <string>

// Line-type indices; the plot stipples by them (DXFEntity) and dump lines
// print their names.
enum DXFLineTypeIndex {
    DXFLineByLayer = 0,
    DXFLineByBlock = 1,
    DXFLineContinuous = 2,
    DXFLineDashDot = 3,
    DXFLineDashed = 4,
    DXFLineDot = 5,
    DXFLineCenter2 = 6,
    DXFLineHidden2 = 7,
    DXFLineUnknown = 8,
    DXFLineDefault = 9,
};

// "BYLAYER", "BYBLOCK", "CONTINUOUS", "DASHDOT", "DASHED", "DOT", "CENTER2",
// "HIDDEN2", "UNKNOWN", "DEFAULT"; an index outside 0..9 gives "DEFAULT".
const char* dxfLineTypeName(int index);

// One LTYPE table entry.
class DXFLineType : public MyNode {
public:
    std::string name;
};

// One LAYER table entry. The colour number indexes the palette; a negative
// number is the DXF way of saying the layer is switched off (its colour is
// then the number's magnitude).
class DXFLayer : public MyNode {
public:
    int colour = 0;
    int lineType = DXFLineDefault;
    std::string name;

    bool isOff() const { return colour < 0; }
    void reset()
    {
        colour = 0;
        lineType = DXFLineDefault;
        name.clear();
    }
};
