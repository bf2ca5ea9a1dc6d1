#include "model/report/ModelReportFiles.h"

#include "fitting/Mesh.h"
#include "math/Trace.h"
#include "model/report/ModelReport.h"
#include "model/report/ReportFile.h"
#include "model/report/UnreadFiles.h"
#include "model/report/UnreadReservations.h"
#include "platform/FileReplace.h"
#include "services/DocumentLock.h"
#include "services/NamedFile.h"
#include "services/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

void collectMeshNames(
    const std::vector<ReportObject>& objects, std::vector<std::string>& out, std::set<std::string>& seen)
{
    for (const ReportObject& o : objects) {
        if (o.kind == ReportObject::Kind::Mesh && !o.fileName.empty() && seen.insert(o.fileName).second)
            out.push_back(o.fileName);
        collectMeshNames(o.children, out, seen);
    }
}

// Whether path lies in folder or below it (both cleaned, absolute).
bool liesIn(const QString& path, const QString& folder)
{
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

std::vector<std::string> meshFilesNamed(const ModelReportData& data)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    collectMeshNames(data.objects, names, seen);
    for (const ReportViewpoint& v : data.viewpoints) {
        collectMeshNames(v.objects, names, seen);
        for (const ReportImage& i : v.images)
            collectMeshNames(i.objects, names, seen);
    }
    return names;
}

bool ReportSurfaces::prepare(const ModelReportData& data, const std::string& reportFolder, std::string& whyNot)
{
    folder = reportFolder;
    named.clear();
    read.clear();
    const std::vector<std::string> names = meshFilesNamed(data);
    const QString realFolder = QFileInfo(QString::fromStdString(reportFolder)).canonicalFilePath();
    std::map<std::string, long long> sizes; // of the distinct files
    for (const std::string& name : names) {
        File& file = named[name];
        file.path = fileInReportFolder(reportFolder, name);
        if (file.path.empty()) {
            file.fault = "its file " + name + " lies outside the report's folder";
            continue;
        }
        const QFileInfo info(QString::fromStdString(file.path));
        const QString real = info.canonicalFilePath();
        if (real.isEmpty()) {
            file.fault = "its file " + file.path + (info.isSymLink() ? " is a link to nothing" : " does not exist");
            continue;
        }
        // A link is judged by where it leads.
        if (realFolder.isEmpty() || !liesIn(real, realFolder)) {
            file.fault = "its file " + name + " leads to " + real.toStdString() + ", outside the report's folder";
            continue;
        }
        std::string why;
        long long size = 0;
        if (!isRegularFileWithin(
                real.toStdString(), maxReportMeshBytes, "the mesh files of a model report", &why, &size)) {
            file.fault = "its file " + file.path + " " + why;
            continue;
        }
        file.real = real.toStdString();
        sizes[file.real] = size;
    }
    long long total = 0;
    for (const auto& [path, size] : sizes)
        total += size;
    if (total > maxReportMeshBytes) {
        whyNot = "its meshes name " + std::to_string(sizes.size()) + " files of " + std::to_string(total)
            + " bytes, more than the " + byteCountText(maxReportMeshBytes) + " of mesh files one model report may read";
        return false;
    }
    return true;
}

std::shared_ptr<Mesh> ReportSurfaces::surface(const std::string& recorded, std::string& path, std::string& whyNot)
{
    const auto found = named.find(recorded);
    if (found == named.end()) {
        whyNot = "its file " + recorded + " was not looked at";
        return nullptr;
    }
    const File& file = found->second;
    path = file.path;
    if (file.real.empty()) {
        whyNot = file.fault;
        return nullptr;
    }
    std::shared_ptr<Mesh>& mesh = read[file.real];
    if (!mesh)
        mesh = std::make_shared<Mesh>(file.path);
    if (!mesh->loadOk) {
        whyNot = "its file " + file.path + " could not be read";
        return nullptr;
    }
    return mesh;
}

std::string modelReportCompanionFolder(const std::string& reportPath)
{
    return QDir::cleanPath(QFileInfo(QString::fromStdString(reportPath)).absoluteFilePath()).toStdString()
        + modelReportCompanionFolderEnding;
}

std::string modelReportNameProblem(const std::string& path)
{
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    const int bytes = int(QFile::encodeName(name).size());
    if (bytes <= modelReportNameByteLimit)
        return std::string();
    return "The name is too long to be saved: a model report keeps files beside it under its name and up to "
        + std::to_string(fileNameByteLimit - modelReportNameByteLimit) + " bytes more (its surfaces in \"<name>"
        + modelReportCompanionFolderEnding + "\"), and a file name may have at most "
        + std::to_string(fileNameByteLimit) + " bytes, so this name may have at most "
        + std::to_string(modelReportNameByteLimit) + " and has " + std::to_string(bytes) + "\n" + path;
}

std::string modelReportLockFile(const std::string& reportPath)
{
    return DocumentLock::lockFileOf(reportPath, modelReportLockExtension);
}

std::string companionFolderProblem(const std::string& reportPath)
{
    const QString companions = QString::fromStdString(modelReportCompanionFolder(reportPath));
    const QFileInfo folder(companions);
    if (!folder.isSymLink())
        return std::string();
    // A link is followed only into the report's own folder: the surfaces of
    // a report never go anywhere else, nor are removed from there.
    const QString leads = folder.canonicalFilePath();
    const QString reportFolder
        = QFileInfo(QFileInfo(QString::fromStdString(reportPath)).absolutePath()).canonicalFilePath();
    if (!leads.isEmpty() && !reportFolder.isEmpty() && QFileInfo(leads).isDir()
        && leads.startsWith(reportFolder + QLatin1Char('/')))
        return std::string();
    return "the folder " + companions.toStdString() + " is a link that leads out of the report's folder"
        + (leads.isEmpty() ? std::string() : " (to " + leads.toStdString() + ")");
}

namespace {

// modelReportCompanionFiles of the report bytes for a report at reportPath,
// and whether they could be read (false when they cannot: they name
// nothing).
// Every name the report data records for a file: the files of its meshes,
// and those what it keeps unread names or could name.
std::vector<std::string> namesRecorded(const ModelReportData& data)
{
    std::vector<std::string> named = meshFilesNamed(data);
    forEachUnreadElement(data, [&named](const UnreadElement& element) {
        named.insert(named.end(), element.files.begin(), element.files.end());
        named.insert(named.end(), element.mentions.begin(), element.mentions.end());
    });
    forEachUnreadMarkup(data,
        [&named](const UnreadMarkup& kept) { named.insert(named.end(), kept.mentions.begin(), kept.mentions.end()); });
    return named;
}

std::vector<std::string> companionFilesNamed(const std::string& reportPath, const QByteArray& bytes, bool& readable)
{
    std::vector<std::string> owned;
    readable = false;
    ModelReportData data;
    ModelReportError error;
    if (!parseModelReport(bytes, data, error))
        return owned;
    readable = true;
    // A save carries what it names into its companions too, and removes
    // none of them.
    const std::vector<std::string> named = namesRecorded(data);
    // Only the names the program gives companions, and only where it puts
    // them: whatever else a report names is no file of its own. Nothing in
    // a companion folder that leads out of the report's folder is.
    const QFileInfo report(QString::fromStdString(reportPath));
    const QString folder = QDir::cleanPath(report.absolutePath());
    const QString companions = QString::fromStdString(modelReportCompanionFolder(reportPath));
    const bool companionsOwn = companionFolderProblem(reportPath).empty();
    std::set<std::string> taken;
    for (const std::string& name : named) {
        const QString path = QString::fromStdString(fileInReportFolder(folder.toStdString(), name));
        const QFileInfo info(path);
        const QString parent = QDir::cleanPath(info.absolutePath());
        const bool current
            = companionsOwn && parent == companions && numberedSurfaceName(info.fileName(), QStringLiteral("mesh"));
        const bool first = parent == folder
            && numberedSurfaceName(info.fileName(), report.completeBaseName() + QStringLiteral("-mesh"));
        if (!path.isEmpty() && (current || first) && taken.insert(path.toStdString()).second)
            owned.push_back(path.toStdString());
    }
    return owned;
}

// The bytes of the report at path, read as a report is read (a regular
// file within a report's size); none when it cannot be.
QByteArray bytesOf(const std::string& path)
{
    QByteArray bytes;
    return readModelReportBytes(path, bytes) ? bytes : QByteArray();
}

std::vector<std::string> companionFilesOf(const std::string& reportPath, const std::string& readFrom)
{
    bool readable = false;
    return companionFilesNamed(reportPath, bytesOf(readFrom), readable);
}

// Every file the report at reportPath names, whatever its name and wherever
// in its folder it lies (its meshes' files, and whatever what it keeps
// unread names), as clean absolute paths; readable false when the report is
// there and cannot be read (then what it names is not known).
std::set<QString> everyFileNamedBy(const std::string& reportPath, bool& readable)
{
    std::set<QString> files;
    readable = !QFileInfo::exists(QString::fromStdString(reportPath));
    if (readable)
        return files;
    ModelReportData data;
    ModelReportError error;
    if (!parseModelReport(bytesOf(reportPath), data, error))
        return files;
    readable = true;
    const std::string folder = QFileInfo(QString::fromStdString(reportPath)).absolutePath().toStdString();
    for (const std::string& name : namesRecorded(data))
        if (const std::string path = fileInReportFolder(folder, name); !path.empty())
            files.insert(QDir::cleanPath(QString::fromStdString(path)));
    return files;
}

// The report's name without its ending, as the files saved with it share
// it ("plant" of "plant.ovr"; a name without an ending is its own).
QString baseNameOf(const QFileInfo& report)
{
    return report.suffix().isEmpty() ? report.fileName() : report.completeBaseName();
}

// Whether a file of folder is saved with the report (a model taking its
// annotations to a new name saves them with it): its base name with
// another ending, which is no report's.
bool savedWith(const QFileInfo& report, const QString& file)
{
    const QString prefix = baseNameOf(report) + QLatin1Char('.');
    const QFileInfo info(file);
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(report.absolutePath()) || info == report
        || !info.fileName().startsWith(prefix))
        return false;
    const QString ending = info.fileName().mid(prefix.size());
    return !ending.isEmpty() && !ending.contains(QLatin1Char('.'))
        && ending.compare(QLatin1String("ovr"), Qt::CaseInsensitive) != 0;
}

// The save locks of every other report of the folder that saves files of
// the same base name beside it ("plant", "plant.OVR" for "plant.ovr"),
// held from now on: none of their saves runs while they are held. False,
// holding nothing, when one of them saves now.
bool holdNamesakeSaveLocks(const QFileInfo& report, std::vector<std::unique_ptr<DocumentLock>>& held)
{
    const QString base = baseNameOf(report);
    const QString lockEnding = QString::fromLatin1(modelReportLockExtension);
    const QDir folder(report.absolutePath());
    for (const QString& name : folder.entryList({ base + QStringLiteral("*") + lockEnding }, QDir::Files | QDir::Hidden)) {
        const QString document = name.left(name.size() - lockEnding.size());
        if (document == report.fileName()
            || !(document == base || baseNameOf(QFileInfo(folder.filePath(document))) == base))
            continue;
        auto lock = std::make_unique<DocumentLock>(folder.filePath(document).toStdString(), modelReportLockExtension);
        if (!lock->takeSave(0)) {
            held.clear();
            return false;
        }
        held.push_back(std::move(lock));
    }
    return true;
}

} // namespace

// Finishes what a save of report left when its program died, while this
// program holds the report's save lock: only the files of that very report
// (ReportFile::leftOvers), and the files saved with it (its annotations)
// only when it shows a save of its own that died and no save of another
// report of its base name runs. A save puts its new companions in place
// under names no file had, then the report (kept as a staged file until
// then) in one step, then removes what the old report named, then the old
// files it kept aside. So:
// - a staged report left means the save died before its report went in: the
//   companions it names that the report does not were put there by it and
//   go, and the files it replaced before the report (the annotations a
//   model takes to a new name) get their old contents back;
// - an old report kept aside means it died after: the companions that old
//   report names and the report does not are the superseded ones, and go.
// What a save staged in the report's companion folder goes whenever it is
// found there, unless the report names it. Any other file of the folder is never touched: the
// companions are known by the reports that name them. The files removed
// (or put back).
std::vector<std::string> clearStaleFilesOf(const ReportFile& reportFile, bool* lastSaveLost)
{
    std::vector<std::string> cleared;
    if (lastSaveLost)
        *lastSaveLost = false;
    const std::string report = reportFile.path();
    const QFileInfo info(QString::fromStdString(report));
    const QString companions = QString::fromStdString(reportFile.companionFolder());
    // A file the report names is the model's own, whatever its name looks
    // like (an object kept unread may name ".data.bin.new1"): it is no
    // left-over and never goes. A report that cannot be read names files
    // nobody knows: then nothing goes.
    bool readable = false;
    const std::set<QString> namedByReport = everyFileNamedBy(report, readable);
    if (!readable)
        return cleared;
    const auto isOwn = [&namedByReport](const std::string& file) {
        return namedByReport.count(QDir::cleanPath(QFileInfo(QString::fromStdString(file)).absoluteFilePath())) > 0;
    };
    const auto removeFile = [&cleared, &isOwn](const std::string& file) {
        if (!isOwn(file) && QFile::remove(QString::fromStdString(file)))
            cleared.push_back(file);
    };
    std::vector<SaveSet::LeftOver> leftOvers;
    for (const SaveSet::LeftOver& left : reportFile.leftOvers()) {
        if (isOwn(left.file))
            continue;
        if (QDir::cleanPath(QFileInfo(QString::fromStdString(left.file)).absolutePath()) == companions)
            removeFile(left.file); // staged in its companion folder
        else
            leftOvers.push_back(left);
    }
    if (leftOvers.empty()) {
        // Only what it staged in the companion folder: the save died
        // before its report (staged last, beside it) was written.
        if (lastSaveLost)
            *lastSaveLost = !cleared.empty();
        if (companionFolderProblem(report).empty())
            QDir().rmdir(companions);
        return cleared;
    }
    // The files saved with it, under the save locks of the other reports
    // that save them too.
    std::vector<std::unique_ptr<DocumentLock>> namesakes;
    if (holdNamesakeSaveLocks(info, namesakes)) {
        bool another = false;
        std::vector<SaveSet::LeftOver> with;
        for (const SaveSet::LeftOver& left :
            SaveSet::leftOversIn(info.absolutePath().toStdString(), (baseNameOf(info) + QLatin1Char('.')).toStdString())) {
            if (isOwn(left.file))
                continue;
            const QString target = QString::fromStdString(left.target);
            if (savedWith(info, target))
                with.push_back(left);
            else if (target != QString::fromStdString(report) && baseNameOf(QFileInfo(target)) == baseNameOf(info))
                another = true; // another report of its base name died saving: whose these are is not known
        }
        if (!another)
            leftOvers.insert(leftOvers.end(), with.begin(), with.end());
    }
    const std::vector<std::string> named = companionFilesOf(report, report);
    const auto isNamed
        = [&named](const std::string& file) { return std::find(named.begin(), named.end(), file) != named.end(); };
    bool diedBeforeReport = false;
    bool reportLeftOver = false;
    for (const SaveSet::LeftOver& left : leftOvers) {
        diedBeforeReport = diedBeforeReport || (left.staged && left.target == report);
        reportLeftOver = reportLeftOver || left.target == report;
    }
    // The save died before its report went in when it left the report
    // staged, or had not come to the report at all.
    if (lastSaveLost)
        *lastSaveLost = diedBeforeReport || !reportLeftOver;
    for (const SaveSet::LeftOver& left : leftOvers) {
        if (left.temporary) {
            // Half of a staged file, as its writer left it: it names nothing
            // to clear.
            removeFile(left.file);
        } else if (left.target == report) {
            // The companions the died save added, or the ones it left
            // behind once its report was in.
            if (left.staged || !diedBeforeReport)
                for (const std::string& companion : companionFilesOf(report, left.file))
                    if (!isNamed(companion))
                        removeFile(companion);
            removeFile(left.file);
        } else if (!left.staged && diedBeforeReport) {
            // Kept aside before it was replaced, or not replaced after all
            // (then both names name one file, and the second one goes).
            if (orv::platform::identityOf(left.file) == orv::platform::identityOf(left.target))
                removeFile(left.file);
            else if (orv::platform::replaceFile(left.file, left.target))
                cleared.push_back(left.target);
        } else if (!left.staged && !QFileInfo::exists(QString::fromStdString(left.target))) {
            // The only copy of its file: it takes its name back.
            if (orv::platform::placeNewFile(left.file, left.target))
                cleared.push_back(left.target);
        } else {
            removeFile(left.file);
        }
    }
    if (companionFolderProblem(report).empty())
        QDir().rmdir(companions);
    return cleared;
}



std::vector<std::string> modelReportCompanionFiles(const std::string& reportPath)
{
    return companionFilesOf(reportPath, reportPath);
}

std::vector<std::string> clearStaleModelReportFiles(const std::string& reportPath, bool* lastSaveLost)
{
    if (lastSaveLost)
        *lastSaveLost = false;
    const ReportFile report(reportPath);
    if (report.isNull())
        return {};
    // Never under a save that runs now: what it staged is not stale.
    DocumentLock lock(report.path(), modelReportLockExtension);
    if (!lock.takeSave(0))
        return {};
    return clearStaleFilesOf(report, lastSaveLost);
}
