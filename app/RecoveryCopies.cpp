#include "app/RecoveryCopies.h"

#include "app/DocumentEntry.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "app/WorkingModel.h"
#include "math/Trace.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelRecovery.h"
#include "model/scenetree/RotVkNode.h"
#include "services/MessageKind.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include <QDateTime>
#include <QFileInfo>

std::vector<threeDrawClass_c*> modifiedModelViews()
{
    // Every modified document the program holds, by the view that shows it.
    std::vector<threeDrawClass_c*> views;
    ModelDocuments* documents = modelDocuments();
    if (!documents)
        return views;
    for (ModelDocument* document : documents->all())
        if (threeDrawClass_c* view = document->isModified() ? viewOfDocument(document) : nullptr)
            views.push_back(view);
    return views;
}

namespace {

// The report a view's model is kept in: its own file, else the report its
// Update writes; a model without a folder (one of the model database) has
// its report in the user's folder for such files.
std::string recoveryBaseOf(threeDrawClass_c& view)
{
    std::string report = view.getOwnModelFile();
    if (report.empty()) {
        report = modelReportPathOf(view);
        // A scan's model whose report would be another model's (the
        // registered model beside the scan) is named after the scan, so that
        // it is never offered as, or written over, that model's copy.
        if (!report.empty() && QFileInfo::exists(QString::fromStdString(report)))
            report = view.getModelFileName() + "." + modelReportExtension();
    }
    if (report.find_first_of("/\\") == std::string::npos) {
        const std::string name = report.empty() ? view.getModelName() : report;
        report = localFileOfUnsavedModel(name.empty() ? std::string("model") : name);
        if (QFileInfo(QString::fromStdString(report)).suffix().isEmpty())
            report += "." + modelReportExtension();
    }
    return report;
}

} // namespace

void writeRecoveryCopies()
{
    for (threeDrawClass_c* view : modifiedModelViews()) {
        const std::string report = recoveryBaseOf(*view);
        std::vector<std::string> written;
        std::string error;
        if (!view->document().writeRecoveryCopy(report, written, &error)) {
            logStream() << "writeRecoveryCopies ==> ERROR: model '" << view->getModelName()
                        << "' has no recovery copy: " << error << std::endl;
            continue;
        }
        logStream() << "writeRecoveryCopies ==> model '" << view->getModelName() << "' of " << report
                    << " written to its recovery copy:" << std::endl;
        for (const std::string& file : written)
            logStream() << "writeRecoveryCopies ==> wrote " << file << std::endl;
    }
}

std::string recoveryCopyToOpen(const std::string& reportPath)
{
    const std::string recovery = recoveryReportPathOf(reportPath);
    const QFileInfo copy(QString::fromStdString(recovery));
    const QFileInfo original(QString::fromStdString(reportPath));
    if (recovery == reportPath || !copy.isFile() || copy.lastModified() <= original.lastModified())
        return reportPath;
    const std::string when = copy.lastModified().toString(QStringLiteral("ddd MMMM d yyyy hh:mm:ss")).toStdString();
    const std::string question = "A recovery copy of this model was written when the program was stopped on " + when
        + ":\n" + recovery + "\nDo you wish to open it instead?";
    if (programMessageBox(question.c_str(), MessageQuestion) != 1)
        return reportPath;
    logStream() << "recoveryCopyToOpen ==> " << reportPath << " opened from its recovery copy " << recovery
                << std::endl;
    return recovery;
}
