/*
 * Turns a line-type index into its name through a table ordered like DXFLineTypeIndex.
 */
#include "plans/DXFTableEntries.h"

const char* dxfLineTypeName(int index)
{
    static const char* const names[10] = {"BYLAYER", "BYBLOCK", "CONTINUOUS", "DASHDOT", "DASHED", "DOT", "CENTER2",
        "HIDDEN2", "UNKNOWN", "DEFAULT"};
    return index >= 0 && index < 10 ? names[index] : names[DXFLineDefault];
}
