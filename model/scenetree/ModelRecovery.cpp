#include "model/scenetree/ModelRecovery.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/report/ModelReport.h"
#include "model/report/ReportFile.h"
#include "model/report/UnreadReservations.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>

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

// More copies of one model than anyone keeps: the names looked at end here.
constexpr int maxRecoveryCopies = 20;

// The n-th name (from 1) of a recovery copy for the file base:
// "x.recovery.ovr", "x.recovery-2.ovr", ...
std::string recoveryNameAt(const std::string& base, int n)
{
    if (n <= 1)
        return recoveryReportPathOf(base);
    const QFileInfo file(QString::fromStdString(base));
    const QString suffix = file.suffix().isEmpty() ? QStringLiteral("ovr") : file.suffix();
    const QString stem = file.suffix().isEmpty() ? file.fileName() : file.completeBaseName();
    return QDir(file.path())
        .filePath(stem + QStringLiteral(".recovery-") + QString::number(n) + QLatin1Char('.') + suffix)
        .toStdString();
}

// A name of the model's that a file may have: what the system allows in
// any folder.
std::string fileNameOfModel(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    while (!out.empty() && out.front() == '.')
        out.erase(out.begin());
    return out.empty() ? std::string("model") : out;
}

// The bytes a file name takes on the disk.
int nameBytes(const QString& name) { return int(QFile::encodeName(name).size()); }

// Whether a copy may have the name of path: a copy is a model report, with
// the files a report keeps beside it.
bool copyNameFits(const std::string& path) { return modelReportNameProblem(path).empty(); }

// The name of a model's copies in the program's folder: the name the model
// would have there (name), or, where its copies' names would be longer than
// a report's may be (a report of a long name, maybe written by another
// program), the start of it and a digest of the model's whole path, which
// tells models of one start apart. The same model always gives the same
// name, so that its copies are found again.
std::string ownFolderBase(const QString& folder, const QString& name, const std::string& modelPath)
{
    const std::string whole = QDir(folder).filePath(name).toStdString();
    if (copyNameFits(recoveryNameAt(whole, maxRecoveryCopies)))
        return whole;
    const QString tag = QLatin1Char('-')
        + QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(modelPath), QCryptographicHash::Sha256).toHex().left(8))
        + QStringLiteral(".ovr");
    const QFileInfo file(name);
    QString stem = file.suffix().isEmpty() ? file.fileName() : file.completeBaseName();
    // The longest copy's name of the tag alone: the stem takes the rest.
    const int room = modelReportNameByteLimit
        - nameBytes(QFileInfo(QString::fromStdString(recoveryNameAt(tag.toStdString(), maxRecoveryCopies))).fileName());
    while (!stem.isEmpty() && nameBytes(stem) > room) {
        stem.chop(1);
        // Never half a character.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return QDir(folder).filePath(stem + tag).toStdString();
}

// The names a copy of the model of origin may have, place by place in the
// order they are tried: beside the model's file, then in the program's
// folder. Names too long for a report are left out: a place whose names
// are all too long gives none.
std::vector<std::vector<std::string>> recoveryPlaces(const ReportRecoveryOrigin& origin)
{
    const QString own = QString::fromStdString(programRecoveryFolder());
    // A model's file kept as a link is saved where the link leads: its copy
    // goes there too, where every name of the file finds it. Beside the link
    // is the next place. In the program's folder it is named after the file
    // the link leads to, found by every name too.
    const std::string ledTo = ReportFile(origin.path).path();
    const std::string known = ledTo.empty() ? origin.path : ledTo;
    const QFileInfo file(QString::fromStdString(known));
    std::vector<std::string> besideFile;
    if (!ledTo.empty())
        besideFile.push_back(ledTo);
    if (ledTo != origin.path)
        besideFile.push_back(origin.path);
    std::vector<std::string> bases;
    if (origin.kind == "report" && !origin.path.empty()) {
        bases = besideFile;
        bases.push_back(ownFolderBase(own, file.fileName(), known));
    } else if (origin.kind == "scan" && !origin.path.empty()) {
        for (const std::string& path : besideFile)
            bases.push_back(path + ".ovr");
        bases.push_back(ownFolderBase(own, file.fileName() + QStringLiteral(".ovr"), known));
    } else {
        bases.push_back(ownFolderBase(
            own, QString::fromStdString(fileNameOfModel(origin.path)) + QStringLiteral(".ovr"), origin.path));
    }
    std::vector<std::vector<std::string>> places;
    for (const std::string& base : bases) {
        std::vector<std::string> names;
        for (int n = 1; n <= maxRecoveryCopies; ++n)
            if (const std::string name = recoveryNameAt(base, n); copyNameFits(name))
                names.push_back(name);
        places.push_back(std::move(names));
    }
    return places;
}

// Whether two places of the model database are one: the same words, or a
// server named without its port (as copies written before the port was
// named have it) and the same server with one.
bool sameDatabasePlace(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const std::string server = "the database server ";
    const auto withoutPort = [&server](const std::string& place) {
        const std::size_t at = place.rfind(" (");
        return place.compare(0, server.size(), server) == 0 && at != std::string::npos && place.back() == ')'
            ? place.substr(0, at)
            : place;
    };
    return (withoutPort(a) == b && withoutPort(b) == b) || (withoutPort(b) == a && withoutPort(a) == a);
}

bool nameTaken(const std::string& path)
{
    const QFileInfo file(QString::fromStdString(path));
    return file.exists() || file.isSymLink()
        || QFileInfo::exists(QString::fromStdString(modelReportCompanionFolder(path)));
}

} // namespace

ReportRecoveryOrigin reportRecoveryOrigin(const std::string& report, const ReportStamp& stamp)
{
    ReportRecoveryOrigin origin;
    origin.present = true;
    origin.kind = "report";
    origin.path = cleanAbsolutePath(report);
    if (stamp.exists) {
        origin.size = std::to_string(stamp.size);
        origin.modified = std::to_string(stamp.modified);
        origin.sha256 = stamp.hash;
    }
    return origin;
}

ReportRecoveryOrigin scanRecoveryOrigin(const std::string& scan)
{
    ReportRecoveryOrigin origin;
    origin.present = true;
    origin.kind = "scan";
    origin.path = cleanAbsolutePath(scan);
    return origin;
}

ReportRecoveryOrigin databaseRecoveryOrigin(const std::string& modelName, const std::string& place)
{
    ReportRecoveryOrigin origin;
    origin.present = true;
    origin.kind = "database";
    origin.path = modelName;
    origin.database = place;
    return origin;
}

bool sameRecoveryOrigin(const ReportRecoveryOrigin& a, const ReportRecoveryOrigin& b)
{
    if (!a.present || !b.present || a.kind != b.kind || a.path.empty())
        return false;
    if (a.kind == "database")
        return a.path == b.path && sameDatabasePlace(a.database, b.database);
    return sameReport(a.path, b.path);
}

std::string programRecoveryFolder()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share/orvNT");
    return QDir(data).filePath(QStringLiteral("recovery")).toStdString();
}

bool writeRecoveryReport(
    RotVkNode& world, const ReportRecoveryOrigin& origin, std::vector<std::string>& written, std::string* error)
{
    written.clear();
    if (!origin.present || origin.path.empty()) {
        if (error)
            *error = "it does not say which model it is";
        return false;
    }
    // The report names its files from its own folder; the model keeps the
    // folder it was read from or saved to.
    const std::string folder = world.getModelFolder();
    const RotVkMsgFunction shown = rotVkMsg;
    rotVkSetMsgFunction(logRecoveryMessage);
    std::string reason;
    bool saved = false;
    for (const std::vector<std::string>& place : recoveryPlaces(origin)) {
        if (!place.empty())
            QDir().mkpath(QFileInfo(QString::fromStdString(place.front())).absolutePath());
        for (const std::string& copy : place) {
            // Never over a file: a copy not yet taken stays as it is.
            if (nameTaken(copy))
                continue;
            saved = saveModelReport(world, copy, &reason, nullptr, {}, &origin);
            if (saved) {
                written.push_back(copy);
                for (const std::string& companion : modelReportCompanionFiles(copy))
                    written.push_back(companion);
            }
            // Written, or the folder takes no copy: the next place.
            if (saved || !nameTaken(copy))
                break;
        }
        if (saved)
            break;
    }
    rotVkSetMsgFunction(shown);
    world.setModelFolder(folder);
    if (!saved && error)
        *error = reason.empty() ? std::string("no free name for it") : reason;
    return saved;
}

namespace {

// "a plan", "3 plans", "30,000 pipes"; nothing for none.
void appendCount(std::string& text, size_t count, const char* singular, const char* plural)
{
    if (count == 0)
        return;
    if (!text.empty())
        text += ", ";
    const bool vowel = std::string("aeiou").find(singular[0]) != std::string::npos;
    text += count == 1 ? std::string(vowel ? "an " : "a ") + singular : countWithCommas(count) + " " + plural;
}

// The objects of a report by the words a user counts them in.
struct ObjectCounts {
    size_t pipes = 0, cones = 0, points = 0, meshes = 0, clouds = 0, pipeRuns = 0, groups = 0, others = 0, unread = 0;

    void add(const std::vector<ReportObject>& objects)
    {
        for (const ReportObject& object : objects) {
            switch (object.kind) {
            case ReportObject::Kind::Pipe:
                ++pipes;
                break;
            case ReportObject::Kind::Cone:
                ++cones;
                break;
            case ReportObject::Kind::Point:
                ++points;
                break;
            case ReportObject::Kind::Mesh:
                ++meshes;
                break;
            case ReportObject::Kind::Cloud:
                ++clouds;
                break;
            case ReportObject::Kind::Group:
                // A pipe run is a group of pipework: of a nominal size, or
                // of the pipe-flow kind.
                if (object.properties.count("PipeD") || (object.hasType && object.type == ArPIPE_FLOW_GROUP))
                    ++pipeRuns;
                else
                    ++groups;
                break;
            case ReportObject::Kind::Placeholder:
                ++others;
                break;
            }
            add(object.children);
        }
    }

    void appendTo(std::string& text) const
    {
        appendCount(text, pipes, "pipe", "pipes");
        appendCount(text, cones, "cone", "cones");
        appendCount(text, points, "point", "points");
        appendCount(text, meshes, "mesh", "meshes");
        appendCount(text, clouds, "cloud", "clouds");
        appendCount(text, pipeRuns, "pipe run", "pipe runs");
        appendCount(text, groups, "group", "groups");
        appendCount(text, others, "other object", "other objects");
        appendCount(text, unread, "object kept unread", "objects kept unread");
    }
};

// What a model report holds, counted the same way by every question that
// replaces or offers a model: its viewpoints, plans and the objects the user
// made, groups and pipe runs among them (a survey's points came with the
// survey).
std::string summaryOf(const ModelReportData& data)
{
    std::string summary;
    appendCount(summary, data.viewpoints.size(), "viewpoint", "viewpoints");
    appendCount(summary, data.plans.size(), "plan", "plans");
    ObjectCounts objects;
    objects.add(data.objects);
    for (const ReportViewpoint& v : data.viewpoints) {
        objects.add(v.objects);
        for (const ReportImage& i : v.images)
            objects.add(i.objects);
    }
    // What could not be read is the model's all the same, and is said so,
    // wherever in the report it lies.
    forEachUnreadElement(data, [&objects](const UnreadElement&) { ++objects.unread; });
    objects.appendTo(summary);
    if (summary.empty())
        summary = "no viewpoints";
    // What it keeps for the annotation store is named: a question that
    // offers it says which annotations come back with it.
    const std::vector<std::string> kept = annotationLabelsOfText(data.keptAnnotations);
    if (!kept.empty()) {
        constexpr std::size_t named = 5;
        std::string labels;
        for (std::size_t i = 0; i < kept.size() && i < named; ++i)
            labels += (i == 0 ? "\"" : ", \"") + kept[i] + "\"";
        if (kept.size() > named)
            labels += " and " + countWithCommas(kept.size() - named) + " more";
        summary += (kept.size() == 1 ? std::string(" and an annotation its annotation database or file did not hold yet: ")
                                     : " and " + countWithCommas(kept.size())
                            + " annotations its annotation database or file did not hold yet: ")
            + labels;
    }
    return summary;
}


bool readReportAt(const std::string& path, ModelReportData& data)
{
    QByteArray bytes;
    ModelReportError error;
    return readModelReportBytes(path, bytes) && parseModelReport(bytes, data, error);
}

} // namespace

std::vector<RecoveryCopy> recoveryCopiesOf(const ReportRecoveryOrigin& origin)
{
    std::vector<RecoveryCopy> copies;
    for (const std::vector<std::string>& place : recoveryPlaces(origin))
        for (const std::string& path : place) {
            const QFileInfo file(QString::fromStdString(path));
            if (!file.isFile() || sameReport(path, origin.path))
                continue;
            ModelReportData data;
            if (!readReportAt(path, data) || !sameRecoveryOrigin(data.recoveryOf, origin)) {
                writeTrace("recoveryCopiesOf", path + " is no recovery copy of " + origin.path);
                continue;
            }
            copies.push_back({ path, file.lastModified().toMSecsSinceEpoch(), summaryOf(data), data.recoveryOf });
        }
    std::stable_sort(copies.begin(), copies.end(),
        [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.written > b.written; });
    return copies;
}

bool reportIsWhatCopyRead(const std::string& reportPath, const ReportRecoveryOrigin& origin)
{
    if (origin.size.empty() || origin.modified.empty() || origin.sha256.empty())
        return false;
    const ReportStamp now = ReportStamp::of(reportPath);
    return now.exists && std::to_string(now.size) == origin.size && std::to_string(now.modified) == origin.modified
        && now.hash == origin.sha256;
}

std::vector<std::string> removeRecoveryCopy(const std::string& copyPath)
{
    std::vector<std::string> removed;
    if (!QFileInfo(QString::fromStdString(copyPath)).isFile())
        return removed;
    const std::vector<std::string> companions = modelReportCompanionFiles(copyPath);
    if (!QFile::remove(QString::fromStdString(copyPath)))
        return removed;
    removed.push_back(copyPath);
    for (const std::string& companion : companions)
        if (QFile::remove(QString::fromStdString(companion)))
            removed.push_back(companion);
    QDir().rmdir(QString::fromStdString(modelReportCompanionFolder(copyPath)));
    return removed;
}

std::vector<std::string> modelReportPartsNotKept(const std::string& path)
{
    ModelReportData data;
    return readReportAt(path, data) ? std::move(data.partsNotKept) : std::vector<std::string>();
}

std::string modelReportSummary(const std::string& path)
{
    ModelReportData data;
    if (!readReportAt(path, data))
        return {};
    return summaryOf(data);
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

std::vector<std::string> annotationLabelsOfText(const std::string& text)
{
    std::vector<std::string> labels;
    bool inBlock = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "StartAnnotation" || line == "StartAnnotation,") {
            labels.emplace_back();
            inBlock = true;
        } else if (line == "EndAnnotation" || line == "EndAnnotation,") {
            inBlock = false;
        } else if (inBlock && line.compare(0, 6, "Label,") == 0) {
            labels.back() = line.substr(6);
        }
    }
    return labels;
}
