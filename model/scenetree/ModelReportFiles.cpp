/*
 * Resolves the mesh files a parsed model report names and loads them on demand, keeping to files
 * inside the report's folder. prepare has to run first: it looks at each recorded name, where it
 * leads and how large it is, and notes a path or a fault for it. surface then answers from those
 * notes and loads a mesh the first time it is wanted. Only the size of all the files together
 * makes prepare fail; a single bad file is reported when its surface is asked for.
 */
#include "model/scenetree/ModelReportFiles.h"

#include "fitting/Mesh.h"
#include "model/scenetree/ModelReport.h"
#include "services/NamedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <set>
#include <vector>

namespace {

// Takes a parent before its children and keeps the order of first appearance. seen is shared over
// the whole report, so a name used by three objects is listed once.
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
    // The slash matters: without it the folder /data/report would also take in /data/report2/a.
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
    // Empty when the folder does not exist; each file that does exist is then refused below.
    const QString realFolder = QFileInfo(QString::fromStdString(reportFolder)).canonicalFilePath();
    // Keyed by real path, so two names leading to one file of 10 MB add 10 MB to the total, not
    // 20.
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
    // Names that lead to one file share one Mesh. A failed load is kept as well, so the file is
    // not read again for the next object naming it.
    std::shared_ptr<Mesh>& mesh = read[file.real];
    if (!mesh)
        mesh = std::make_shared<Mesh>(file.path);
    if (!mesh->loadOk) {
        whyNot = "its file " + file.path + " could not be read";
        return nullptr;
    }
    return mesh;
}
