#include "model/report/UnreadDepth.h"

#include "model/report/ModelReport.h"

std::string unreadDepthProblem(const UnreadElement& element, int level)
{
    const int deepest = level + element.depth;
    if (element.markupOnly || deepest <= maxReportDepth)
        return std::string();
    return unreadElementText(element) + ": its elements would lie " + std::to_string(deepest)
        + " levels deep in the report, more than the " + std::to_string(maxReportDepth)
        + " a model report may have (the report could not be opened again); it lies in groups nested "
        + std::to_string(deepest - maxReportDepth) + " level" + (deepest - maxReportDepth == 1 ? "" : "s")
        + " too deep";
}
