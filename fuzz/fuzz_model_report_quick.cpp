// The model report: any bytes must give either the report's data or the
// reader's error, never a crash; and whatever the reader takes on, it must
// read exactly as Qt's XML document model does. The document model reads
// only what the reader took on: the reader bounds what the document model
// would not (entities, repeated attributes), so its cost stays bounded.
#include "FuzzSupport.h"

#include "model/report/ModelReport.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

namespace {

template <class T> bool sameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

bool sameVector(const Vector3d& a, const Vector3d& b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

// The parts of the data every reading fills; the unit tests compare the
// rest field by field.
bool sameShape(const ModelReportData& a, const ModelReportData& b)
{
    if (a.viewpoints.size() != b.viewpoints.size() || a.plans.size() != b.plans.size() || a.schema != b.schema
        || a.keptAnnotations != b.keptAnnotations
        || a.hasSchema != b.hasSchema || !sameVector(a.systemTranslation, b.systemTranslation))
        return false;
    for (std::size_t v = 0; v < a.viewpoints.size(); ++v) {
        const ReportViewpoint& x = a.viewpoints[v];
        const ReportViewpoint& y = b.viewpoints[v];
        if (x.name != y.name || !sameVector(x.rotation, y.rotation) || !sameVector(x.translation, y.translation)
            || x.images.size() != y.images.size() || x.surveyPoints.size() != y.surveyPoints.size())
            return false;
        for (std::size_t i = 0; i < x.images.size(); ++i)
            if (x.images[i].name != y.images[i].name || x.images[i].targets.size() != y.images[i].targets.size()
                || !sameVector(x.images[i].translation, y.images[i].translation))
                return false;
    }
    for (std::size_t p = 0; p < a.plans.size(); ++p)
        if (a.plans[p].fileName != b.plans[p].fileName || a.plans[p].pictures.size() != b.plans[p].pictures.size())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ModelReportData read;
    ModelReportError readError;
    if (!parseModelReport(bytes, read, readError)) {
        if (readError.message.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    ModelReportData model;
    ModelReportError error;
    if (!parseModelReportDocument(bytes, model, error) || !sameShape(read, model))
        std::abort();
    return 0;
}
