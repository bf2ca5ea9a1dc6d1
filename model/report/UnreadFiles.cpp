#include "model/report/UnreadFiles.h"

#include "math/Strings.h"
#include "model/report/LightXmlDocument.h"
#include "model/report/ModelReportNames.h"
#include "model/report/UnreadReading.h"
#include "model/report/UnreadReservations.h"
#include "model/report/UnreadWriting.h"
#include "platform/SparseCopy.h"
#include "services/NamedFile.h"
#include "services/SaveFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Text for markup in ASCII alone, whatever the report's encoding: what
// lies beyond ASCII becomes its character reference.
std::string asciiMarkup(const std::string& text)
{
    const std::string escaped = escapeXml(text);
    if (!beyondAscii(escaped))
        return escaped;
    std::string out;
    for (char32_t u : QString::fromUtf8(escaped.data(), qsizetype(escaped.size())).toUcs4()) {
        if (u < 0x80)
            out += static_cast<char>(u);
        else
            out += "&#" + std::to_string(static_cast<unsigned long>(u)) + ";";
    }
    return out;
}

// Whether name, as an element read in folder names a file, leads to a file
// the report of that folder could read itself: in the folder or below it,
// where its links lead too. Only such a file is read to be carried along,
// so that no file of the user's elsewhere is read (and copied beside a
// report) because a report from outside named it.
bool namedWithin(const std::string& folder, const std::string& name)
{
    const std::string path = fileInReportFolder(folder, name);
    if (path.empty())
        return false;
    const QString real = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    if (real.isEmpty())
        return true; // nothing there to read
    const QString realFolder = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    return !realFolder.isEmpty() && nameFrom(realFolder, real) != real.toStdString();
}

// Whether two folders are one, by name or through links.
bool sameFolder(const std::string& a, const QString& b)
{
    const QString first = QDir::cleanPath(QFileInfo(QString::fromStdString(a)).absoluteFilePath());
    if (first == b)
        return true;
    const QString real = QFileInfo(first).canonicalFilePath();
    return !real.isEmpty() && real == QFileInfo(b).canonicalFilePath();
}

} // namespace

bool numberedSurfaceName(const QString& name, const QString& prefix)
{
    if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".smf")))
        return false;
    const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - 4);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
}

bool numberedCompanionOfAnother(const QString& path, const std::string& report)
{
    const QFileInfo file(path);
    const QString folder = QDir::cleanPath(file.absolutePath());
    const QFileInfo reportInfo(QString::fromStdString(report));
    if (folder.endsWith(QLatin1String(modelReportCompanionFolderEnding))
        && numberedSurfaceName(file.fileName(), QStringLiteral("mesh")))
        return folder != QString::fromStdString(modelReportCompanionFolder(report));
    const int cut = file.fileName().lastIndexOf(QLatin1String("-mesh"));
    if (cut > 0 && numberedSurfaceName(file.fileName(), file.fileName().left(cut) + QStringLiteral("-mesh")))
        return folder != QDir::cleanPath(reportInfo.absolutePath())
            || file.fileName().left(cut) != reportInfo.completeBaseName();
    return false;
}

std::string nameFrom(const QString& folder, const QString& path)
{
    const QString relative = QDir(folder).relativeFilePath(path);
    if (relative.isEmpty() || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))
        || QDir::isAbsolutePath(relative))
        return path.toStdString();
    return relative.toStdString();
}

UnreadFiles::UnreadFiles(ModelReportSideFiles* side)
    : side(side)
{
    if (side && !side->reportPath.empty())
        reportFolder = QDir::cleanPath(QFileInfo(QString::fromStdString(side->reportPath)).absolutePath());
}

void UnreadFiles::reserve(const QString& path)
{
    reserved.insert(path);
    // In the report's folder: no save removes it.
    if (nameFrom(reportFolder, path) != path.toStdString())
        side->unreadFiles.push_back(path.toStdString());
}

void UnreadFiles::prepare(const std::vector<UnreadElement*>& held, const std::vector<UnreadMarkup*>& markups,
    const std::vector<UnreadElement*>& written, long long meshWork)
{
    work = meshWork;
    for (const UnreadElement* element : written)
        utf8Report = utf8Report || (formOf(*element).utf8 && beyondAscii(formOf(*element).bytes));
    for (const UnreadMarkup* kept : markups) {
        bool holds = false;
        for (const std::string& attribute : kept->attributes)
            holds = holds || beyondAscii(attribute);
        for (const UnreadElement& comment : kept->comments)
            holds = holds || beyondAscii(comment.bytes);
        utf8Report = utf8Report || (kept->utf8 && holds);
    }
    if (!side || side->reportPath.empty())
        return;
    // Every name and file of what is kept, as read and as this report last
    // wrote it, is the model's own.
    for (const UnreadElement* element : held)
        for (const UnreadElement* form : { element, &formOf(*element) })
            for (const QString& path : reservedPathsOf(*form, reportFolder.toStdString()))
                reserve(path);
    for (const UnreadMarkup* kept : markups)
        for (const QString& path : reservedPathsOf(*kept, reportFolder.toStdString()))
            reserve(path);
    // The files the report carries along, counted once, and those it names
    // where it cannot read them.
    std::set<QString> counted;
    for (const UnreadElement* written_ : written) {
        const UnreadElement& element = formOf(*written_);
        for (const std::string& name : element.files) {
            const FileFate fate = fateOf(element, name);
            if (fate.carried && counted.insert(fate.path).second) {
                const int descriptor = openRegularFile(fate.path.toStdString(), -1, "a mesh file");
                if (descriptor >= 0) {
                    work += std::max(0LL, orv::platform::dataBytesOf(descriptor));
                    ::close(descriptor);
                }
            }
            if (fate.stays
                && (!sameFolder(element.folder, reportFolder)
                    || numberedCompanionOfAnother(fate.path, side->reportPath)))
                noteUnreadable(fate, fate.path);
        }
    }
    // The save's total, before any of it is done: a Cancel in the box as
    // it appears fails the save as every later Cancel does.
    progress(0);
}

UnreadFiles::FileFate UnreadFiles::fateOf(const UnreadElement& element, const std::string& name) const
{
    FileFate fate;
    const std::string own = element.folder.empty() ? reportFolder.toStdString() : element.folder;
    fate.path = fileNamedFrom(own, name);
    fate.inFolder = nameFrom(reportFolder, fate.path) != fate.path.toStdString();
    const bool anothers = numberedCompanionOfAnother(fate.path, side->reportPath);
    if (fate.inFolder && !anothers)
        return fate;
    if (!namedWithin(own, name)) {
        fate.stays = true;
        fate.why = "lies outside the folder of the report that names it";
        return fate;
    }
    if (isRegularFileWithin(fate.path.toStdString(), -1, "a mesh file", &fate.why)) {
        if (QFileInfo(fate.path).isReadable()) {
            fate.carried = true;
            return fate;
        }
        fate.why = "cannot be read";
    }
    // Another report's surface, even beside this one, is that report's to
    // name: a copy never shares a name it cannot read with the report it
    // came from, which may give the name to a surface of its own later.
    fate.placed = true;
    return fate;
}

const UnreadElement& UnreadFiles::formOf(const UnreadElement& element) const
{
    if (element.savedForm && side && !side->reportPath.empty() && element.savedIn == side->reportPath)
        return *element.savedForm;
    return element;
}

void UnreadFiles::noteUnreadable(const FileFate& fate, const QString& namedAt)
{
    unreadable.emplace(fate.path.toStdString(),
        ModelReportSideFiles::UnreadableFile {
            fate.path.toStdString(), fate.why, namedAt.toStdString(), fate.inFolder || namedAt != fate.path });
}

std::string UnreadFiles::bytesFor(UnreadElement& element)
{
    const UnreadElement& form = formOf(element);
    if (!side || !side->save || side->reportPath.empty() || form.markupOnly)
        return form.bytes;
    std::vector<std::string> files;
    std::string bytes = namedBytes(form, files);
    if (bytes != form.bytes || !sameFolder(form.folder, reportFolder)) {
        auto written = std::make_shared<UnreadElement>(form);
        written->bytes = bytes;
        written->files = files;
        written->folder = reportFolder.toStdString();
        written->savedIn.clear();
        written->savedForm.reset();
        side->rewritten.emplace_back(&element, std::move(written));
    }
    return bytes;
}

std::string UnreadFiles::namedBytes(const UnreadElement& element, std::vector<std::string>& files)
{
    files = element.files;
    if (element.files.empty())
        return element.bytes;
    std::map<std::string, std::string> renamed;
    files.clear();
    for (const std::string& name : element.files) {
        const FileFate fate = fateOf(element, name);
        // A name that leads to its file from the report's folder stays as
        // the element has it.
        std::string now = name;
        if (fate.carried)
            now = carry(fate.path);
        else if (fate.placed)
            now = place(fate);
        else if (fileNamedFrom(reportFolder.toStdString(), name) != fate.path)
            now = nameFrom(reportFolder, fate.path);
        if (now.empty())
            return element.bytes; // the save fails: side->failure says why
        side->unreadFiles.push_back(fileNamedFrom(reportFolder.toStdString(), now).toStdString());
        files.push_back(now);
        if (now != name)
            renamed[name] = now;
    }
    if (renamed.empty())
        return element.bytes;
    // The element read again on its own, to find its file names: every
    // <Model:file> in it, whatever holds it.
    const QByteArray declared
        = element.utf8 ? QByteArray() : QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    LightXmlDocument document;
    if (!document.parse(declared + QByteArray::fromStdString(element.bytes)) || document.documentElement().isNull())
        return element.bytes;
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string>> edits;
    const std::size_t base = document.documentElement().offset();
    const auto find = [&](const LightXmlDocument::Element& e, const auto& self) -> void {
        if (e.tagName() == ovr::MeshFile)
            if (const auto to = renamed.find(trimmedText(e.text())); to != renamed.end()) {
                const auto range = e.contentRange();
                const std::size_t at = e.offset() - base;
                edits.push_back({ { at + range.first, at + range.second }, asciiMarkup(to->second) });
            }
        for (LightXmlDocument::Element child = e.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            self(child, self);
    };
    find(document.documentElement(), find);
    std::string bytes = element.bytes;
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& edit : edits)
        bytes.replace(edit.first.first, edit.first.second - edit.first.first, edit.second);
    return bytes;
}

std::string UnreadFiles::carry(const QString& path)
{
    if (const auto done = carried.find(path); done != carried.end())
        return done->second;
    // The save stops at its first failure, which is the one it names.
    if (!side->failure.empty())
        return std::string();
    std::string reason;
    const QString target = newCompanionFile(reason);
    std::string staged;
    if (!target.isEmpty())
        staged = side->save->stage(target.toStdString(), &reason);
    if (staged.empty() || !copyCarried(path.toStdString(), staged, reason)) {
        if (!side->cancelled)
            side->failure = "the file " + path.toStdString() + " of an object kept unread could not be carried "
                + "along: " + reason;
        return std::string();
    }
    const std::string name = nameFrom(reportFolder, target);
    carried[path] = name;
    return name;
}

bool UnreadFiles::copyCarried(const std::string& from, const std::string& to, std::string& whyNot)
{
    const int in = openRegularFile(from, -1, "a mesh file", &whyNot);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        whyNot = writeFailureReason(to, std::strerror(errno));
        ::close(in);
        return false;
    }
    int code = 0;
    const bool copied = orv::platform::copyKeepingHoles(
        in, out, [this](long long bytes) { return progress(bytes); }, &code);
    const bool closed = ::close(out) == 0;
    ::close(in);
    if (copied && closed)
        return true;
    if (side->cancelled)
        whyNot = modelReportSaveCancelled;
    else
        whyNot = writeFailureReason(to, std::strerror(code ? code : errno));
    return false;
}

std::string UnreadFiles::place(const FileFate& fate)
{
    if (const auto done = carried.find(fate.path); done != carried.end())
        return done->second;
    std::string reason;
    const QString target = newCompanionFile(reason);
    if (target.isEmpty()) {
        side->failure = "the file " + fate.path.toStdString() + " of an object kept unread could not be named in "
            + modelReportCompanionFolder(side->reportPath) + ": " + reason;
        return std::string();
    }
    reserved.insert(target);
    noteUnreadable(fate, target);
    const std::string name = nameFrom(reportFolder, target);
    carried[fate.path] = name;
    return name;
}

bool UnreadFiles::progress(long long bytes)
{
    done += bytes;
    if (side && side->progress && !side->cancelled && !side->progress(done, work))
        side->cancelled = true;
    if (side && side->cancelled && side->failure.empty())
        side->failure = modelReportSaveCancelled;
    return !(side && side->cancelled);
}

QString UnreadFiles::newCompanionFile(std::string& whyNot)
{
    if (const std::string problem = companionFolderProblem(side->reportPath); !problem.empty()) {
        whyNot = problem;
        return QString();
    }
    const QString companions = QString::fromStdString(modelReportCompanionFolder(side->reportPath));
    QString path;
    do {
        path = companions + QStringLiteral("/mesh") + QString::number(++meshCount) + QStringLiteral(".smf");
    } while (side->save->holds(path.toStdString()) || QFileInfo::exists(path) || QFileInfo(path).isSymLink()
        || reserved.count(path));
    return path;
}

void UnreadFiles::finish()
{
    if (side)
        for (auto& [file, note] : unreadable)
            side->unreadable.push_back(std::move(note));
}
