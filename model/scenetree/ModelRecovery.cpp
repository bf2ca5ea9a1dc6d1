#include "model/scenetree/ModelRecovery.h"

#include "model/scenetree/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "math/Trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::string recoveryReportPathOf(const std::string& reportPath)
{
    const QFileInfo report(QString::fromStdString(reportPath));
    const QString suffix = report.suffix();
    const QString name = suffix.isEmpty() ? report.fileName() + QStringLiteral(".recovery.ovr")
                                          : report.completeBaseName() + QStringLiteral(".recovery.") + suffix;
    return QDir(report.path()).filePath(name).toStdString();
}

namespace {

// No one is there to read a message while the program is being stopped:
// what the report writer would show goes to the log.
int logRecoveryMessage(const char* text, int)
{
    writeTrace("writeRecoveryReport", text ? text : "");
    return 1;
}

} // namespace

bool writeRecoveryReport(
    RotVkNode& world, const std::string& reportPath, std::vector<std::string>& written, std::string* error)
{
    written.clear();
    const std::string recovery = recoveryReportPathOf(reportPath);
    if (reportPath.empty() || recovery == reportPath) {
        if (error)
            *error = "there is no file name for its recovery copy";
        return false;
    }
    // The report names its files from its own folder; the model keeps the
    // folder it was read from or saved to.
    const std::string folder = world.getModelFolder();
    const RotVkMsgFunction shown = rotVkMsg;
    rotVkSetMsgFunction(logRecoveryMessage);
    const bool saved = saveModelReport(world, recovery, error);
    rotVkSetMsgFunction(shown);
    world.setModelFolder(folder);
    if (!saved)
        return false;
    written.push_back(recovery);
    for (const std::string& companion : modelReportCompanionFiles(recovery))
        written.push_back(companion);
    return true;
}

std::vector<std::string> removeRecoveryReport(const std::string& reportPath)
{
    std::vector<std::string> removed;
    const std::string recovery = recoveryReportPathOf(reportPath);
    if (recovery == reportPath || !QFileInfo(QString::fromStdString(recovery)).isFile())
        return removed;
    const std::vector<std::string> companions = modelReportCompanionFiles(recovery);
    if (!QFile::remove(QString::fromStdString(recovery)))
        return removed;
    removed.push_back(recovery);
    for (const std::string& companion : companions)
        if (QFile::remove(QString::fromStdString(companion)))
            removed.push_back(companion);
    QDir().rmdir(QString::fromStdString(modelReportCompanionFolder(recovery)));
    return removed;
}

namespace {

// "a plan", "3 plans"; nothing for none.
void appendCount(std::string& text, size_t count, const char* singular)
{
    if (count == 0)
        return;
    if (!text.empty())
        text += ", ";
    text += count == 1 ? std::string("a ") + singular : std::to_string(count) + " " + singular + "s";
}

} // namespace

std::string modelReportSummary(const std::string& path)
{
    QByteArray bytes;
    ModelReportData data;
    ModelReportError error;
    if (!readModelReportBytes(path, bytes) || !parseModelReport(bytes, data, error))
        return {};
    std::string summary;
    appendCount(summary, data.viewpoints.size(), "viewpoint");
    appendCount(summary, data.plans.size(), "plan");
    return summary.empty() ? std::string("no viewpoints") : summary;
}

std::string anotherModelNote(const std::string& path)
{
    const std::string summary = modelReportSummary(path);
    if (summary.empty())
        return summary;
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString() + " holds another model: " + summary;
}

std::string replaceReportQuestion(const std::string& path, const std::string& note)
{
    if (note.empty())
        return "A file with this name already exists.\nDo you wish to overwrite it?\n" + path;
    return note + ". Replace it?\n" + path;
}

std::string replaceReportQuestion(const std::string& path) { return replaceReportQuestion(path, anotherModelNote(path)); }
