// Model reports (".ovr"): the model's viewpoints, their scans with targets
// and survey points, and the pipes of the world view.
#include "FuzzSupport.h"

#include "model/scenetree/ModelReport.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelReportData report;
    ModelReportError error;
    parseModelReport(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), report, error);
    return 0;
}
