// SMF and VRML 2.0 meshes; the first byte picks the reader.
#include "FuzzSupport.h"

#include "fitting/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string path = fuzz::writeInput(data + 1, size - 1, data[0] & 1 ? "mesh.wrl" : "mesh.smf");
    Mesh mesh(path);
    fuzz::clearFolder();
    return 0;
}
