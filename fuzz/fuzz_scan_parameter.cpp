// Parameter blocks of a scan file header, walked record by record as the
// readers do.
#include "FuzzSupport.h"

#include "scanimage/ScanParameter.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so that any read past the block end is
    // seen by the address checker.
    std::vector<unsigned char> block(data, data + size);
    ScanParameterMap map;
    walkParameterBlock(block.empty() ? nullptr : block.data(), static_cast<int>(block.size()), map);
    return 0;
}
