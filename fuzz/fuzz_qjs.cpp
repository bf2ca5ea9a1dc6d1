// Raw QJS scanner files (all formats, the long-range one included).
#include "FuzzSupport.h"

#include "scanfiles/ScanFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "scan.qjs");
    ScanFile scan;
    scan.readQJS(path.c_str(), 24.0, 0);
    fuzz::clearFolder();
    return 0;
}
