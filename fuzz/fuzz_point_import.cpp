// The point-list imports: ASCII points, point records and gridded points.
// The first byte picks the importer, the rest is the file.
#include "FuzzSupport.h"

#include "scanimage/XYZim.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string path = fuzz::writeInput(data + 1, size - 1, "points.txt");
    XYZim image;
    switch (data[0] % 3) {
    case 0:
        image.importAsciiPoints(path, 0.001);
        break;
    case 1:
        image.importPointRecords(path);
        break;
    default:
        image.importAsciiGrid(path);
        break;
    }
    fuzz::clearFolder();
    return 0;
}
