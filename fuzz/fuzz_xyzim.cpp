// XYZim scan images, read whole and in part, in either byte order.
#include "FuzzSupport.h"

#include "scanimage/XYZim.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "scan.XYZim");
    {
        XYZim whole;
        whole.readXYZimFile(path);
    }
    {
        XYZim part;
        part.readXYZimPart(path, 1, 1, 9, 7);
    }
    fuzz::clearFolder();
    return 0;
}
