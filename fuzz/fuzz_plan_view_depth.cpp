// The depth file of a plan-view image, read as "Add to existing" reads it:
// the first two bytes give the image's width and height, the rest is the file.
#include "FuzzSupport.h"

#include "plans/PlanViewImageGenerator.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t cells = std::size_t(data[0]) * std::size_t(data[1]);
    QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    std::vector<float> depths;
    if (readPlanViewDepthFile(file, cells, depths) && depths.size() != cells)
        std::abort();
    return 0;
}
