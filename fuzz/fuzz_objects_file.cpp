// The objects file of File > Import Object: the whole input is the file's
// text.
#include "FuzzSupport.h"

#include "view3d/ObjectsFile.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ObjectsFileContents contents = parseObjectsFile(std::string(reinterpret_cast<const char*>(data), size));
    (void)contents;
    return 0;
}
