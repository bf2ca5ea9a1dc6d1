/*
 * Detects the machine's byte order at run time and fills a header with the defaults that a new
 * image starts from.
 */
#include "scanimage/XYZimHeader.h"

#include <cstring>

int machineByteOrder()
{
    const uint32_t probe = 0x01020304u;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    if (first == 0x04)
        return 1;
    if (first == 0x01)
        return 0;
    return 999;
}

void XYZimHeader::setDefaults()
{
    std::memset(this, 0, sizeof *this);
    byteOrder = machineByteOrder();
    version = 4;
    direction[2] = 1.0;
}
