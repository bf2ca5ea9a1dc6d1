#include "model/report/ReportFile.h"

#include "model/report/ModelReport.h"
#include "model/scenetree/ModelRecovery.h"
#include "services/DocumentLock.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

ReportFile::ReportFile(const std::string& name)
{
    if (name.empty())
        return;
    const std::string end = SaveSet::fileLeadTo(name);
    if (end.empty())
        return;
    // The folder through its links too, so that a report reached through
    // a linked folder is the report itself; a folder not there yet keeps
    // its clean name.
    const QFileInfo info(QString::fromStdString(end));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    file = folder.isEmpty() ? end : QDir(folder).filePath(info.fileName()).toStdString();
}

std::string ReportFile::folder() const
{
    return file.empty() ? std::string() : QFileInfo(QString::fromStdString(file)).absolutePath().toStdString();
}

std::string ReportFile::fileName() const
{
    return file.empty() ? std::string() : QFileInfo(QString::fromStdString(file)).fileName().toStdString();
}

std::string ReportFile::lockFile() const
{
    return file.empty() ? std::string() : DocumentLock::lockFileOf(file, modelReportLockExtension);
}

std::string ReportFile::companionFolder() const
{
    return file.empty() ? std::string() : modelReportCompanionFolder(file);
}

std::string ReportFile::recoveryCopy() const { return file.empty() ? std::string() : recoveryReportPathOf(file); }

std::vector<SaveSet::LeftOver> ReportFile::leftOvers() const
{
    std::vector<SaveSet::LeftOver> found;
    if (file.empty())
        return found;
    // Beside the report: only what was staged for it or kept aside from it,
    // by its whole name.
    for (SaveSet::LeftOver& left : SaveSet::leftOversIn(folder(), fileName()))
        if (left.target == file)
            found.push_back(std::move(left));
    // In its companion folder: everything left there is a save's of this
    // report, which alone writes there.
    const QString companions = QString::fromStdString(companionFolder());
    if (QFileInfo(companions).isDir() && companionFolderProblem(file).empty())
        for (SaveSet::LeftOver& left : SaveSet::leftOversIn(companions.toStdString(), std::string()))
            found.push_back(std::move(left));
    return found;
}

bool sameReport(const std::string& a, const std::string& b)
{
    const ReportFile first(a);
    return !first.isNull() && first == ReportFile(b);
}
