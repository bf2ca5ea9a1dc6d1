// SimpleScan files, through the plain reader and through the XYZim road.
#include "FuzzSupport.h"

#include "scanimage/SimpleScan.h"
#include "scanimage/XYZim.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "scan.sim");
    {
        SimpleScan scan;
        scan.read(path, false);
    }
    {
        // The same file is read again with the flag the other way, into a new object, so that no
        // member filled by the first reading carries over into this one.
        SimpleScan header;
        header.read(path, true);
    }
    {
        XYZim image;
        image.readSimpleScanFile(path, false);
    }
    fuzz::clearFolder();
    return 0;
}
