#include "services/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool commitSaveFile(QSaveFile& file, std::string* systemText)
{
    const auto failed = [&file, systemText] {
        if (systemText)
            *systemText = file.errorString().toStdString();
        return false;
    };
    if (!file.isOpen())
        return failed();
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // A write cut short (a size limit, the last bytes of a disk) gives no
        // cause; writing the rest does. The file is thrown away either way.
        if (file.error() != QFileDevice::NoError)
            file.flush();
        // Taken before cancelling, which puts its own words in its place.
        failed();
        file.cancelWriting();
        file.commit(); // closes the device; the target stays as it was
        return false;
    }
    return file.commit() || failed();
}

namespace {

// Whether the system's account of a failed write says there is no room left.
bool saysDiskFull(const std::string& systemText)
{
    for (const int code : { ENOSPC, EDQUOT })
        if (systemText == std::strerror(code))
            return true;
    return systemText == "No space left on device";
}

// The folder of path, or the nearest folder above it that is there.
QString nearestFolderOf(const QFileInfo& path)
{
    QString folder = path.absolutePath();
    while (!QFileInfo(folder).exists()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

} // namespace

std::string writeBarrierOf(const std::string& path, const std::string& systemText)
{
    const QFileInfo file(QString::fromStdString(path));
    if (file.exists() && !file.isDir() && !file.isWritable())
        return "This file is protected\n" + path;
    const QString folder = nearestFolderOf(file);
    const QFileInfo folderInfo(folder);
    if (folderInfo.isDir() && !folderInfo.isWritable())
        return "The folder cannot be written\n" + folder.toStdString();
    if (!QFileInfo(file.absolutePath()).isDir())
        return "The folder does not exist\n" + file.absolutePath().toStdString();
    const QStorageInfo disk(folder);
    if (saysDiskFull(systemText) || (disk.isValid() && disk.bytesAvailable() == 0))
        return "The disk is full\n" + path;
    return std::string();
}

std::string writeFailureReason(const std::string& path, const std::string& systemText)
{
    const std::string barrier = writeBarrierOf(path, systemText);
    if (!barrier.empty())
        return barrier;
    return (systemText.empty() ? std::string("It cannot be written") : systemText) + "\n" + path;
}

std::string commitSaveFileOrReason(QSaveFile& file, bool written, const std::string& path)
{
    std::string systemText;
    if (!written)
        systemText = file.errorString().toStdString();
    else if (commitSaveFile(file, &systemText))
        return std::string();
    file.cancelWriting();
    return writeFailureReason(path, systemText);
}

namespace {

QString absoluteName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).absoluteFilePath(); }

// A name beside target that no file has: ".<name>.<tag><n>".
QString unusedNameBeside(const QString& target, const char* tag)
{
    const QFileInfo info(target);
    for (int n = 1;; ++n) {
        const QString name = info.dir().filePath(
            QLatin1Char('.') + info.fileName() + QLatin1Char('.') + QLatin1String(tag) + QString::number(n));
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

void setReason(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
}

} // namespace

SaveSet::~SaveSet()
{
    if (!done)
        discard();
}

std::string SaveSet::stage(const std::string& path, std::string* error)
{
    if (done || path.empty()) {
        setReason(error, "no file to write");
        return std::string();
    }
    const QString target = absoluteName(path);
    const QFileInfo info(target);
    if (info.isDir()) {
        setReason(error, path + " is a folder");
        return std::string();
    }
    for (const Entry& e : entries)
        if (e.target == target)
            return e.staged.toStdString();
    // A file that may not be written is not replaced either.
    if (info.exists() && !info.isWritable()) {
        setReason(error, writeFailureReason(target.toStdString(), std::string()));
        return std::string();
    }
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        // The folders made for the save, outermost first, go again with it.
        QStringList missing;
        for (QString f = folder; !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).absolutePath()) {
            missing.prepend(f);
            if (QFileInfo(f).absolutePath() == f)
                break;
        }
        if (!QDir().mkpath(folder)) {
            const QFileInfo above(nearestFolderOf(info));
            setReason(error,
                above.isDir() && !above.isWritable()
                    ? "The folder cannot be written\n" + above.absoluteFilePath().toStdString()
                    : "The folder cannot be made\n" + folder.toStdString());
            return std::string();
        }
        for (const QString& f : missing)
            madeFolders.push_back(f);
    }
    const QString staged = unusedNameBeside(target, "new");
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setReason(error, writeFailureReason(target.toStdString(), file.errorString().toStdString()));
        return std::string();
    }
    file.close();
    entries.push_back({ target, staged, QString(), false });
    return staged.toStdString();
}

bool SaveSet::stageBytes(const std::string& path, const std::string& bytes, std::string* error)
{
    const std::string staged = stage(path, error);
    if (staged.empty())
        return false;
    QSaveFile file(QString::fromStdString(staged));
    bool written = file.open(QIODevice::WriteOnly);
    // A write cut short says nothing; the next one, of the rest, gives the
    // cause.
    for (qint64 done = 0; written && done < qint64(bytes.size());) {
        const qint64 n = file.write(bytes.data() + done, qint64(bytes.size()) - done);
        written = n > 0;
        done += std::max<qint64>(n, 0);
    }
    const std::string reason = commitSaveFileOrReason(file, written, absoluteName(path).toStdString());
    if (!reason.empty())
        setReason(error, reason);
    return reason.empty();
}

bool SaveSet::holds(const std::string& path) const
{
    const QString target = absoluteName(path);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.target == target; });
}

void SaveSet::removeAfterCommit(const std::string& path)
{
    if (!path.empty() && !holds(path))
        removals.push_back(absoluteName(path));
}

bool SaveSet::commit(std::string* error)
{
    if (done) {
        setReason(error, "the files were put in place already");
        return false;
    }
    for (Entry& e : entries) {
        const QFileInfo old(e.target);
        if (old.exists() || old.isSymLink()) {
            if (old.isDir()) {
                setReason(error, e.target.toStdString() + " is a folder");
                rollBack();
                return false;
            }
            // The new file takes the old one's permissions; the old one
            // stays beside it until every new file is in.
            QFile::setPermissions(e.staged, QFile::permissions(e.target));
            const QString aside = unusedNameBeside(e.target, "old");
            QFile old(e.target);
            if (!old.rename(aside)) {
                setReason(error, writeFailureReason(e.target.toStdString(), old.errorString().toStdString()));
                rollBack();
                return false;
            }
            e.aside = aside;
        }
        QFile staged(e.staged);
        if (!staged.rename(e.target)) {
            setReason(error, writeFailureReason(e.target.toStdString(), staged.errorString().toStdString()));
            rollBack();
            return false;
        }
        e.placed = true;
    }
    done = true;
    for (const Entry& e : entries)
        if (!e.aside.isEmpty())
            QFile::remove(e.aside);
    for (const QString& name : removals)
        QFile::remove(name);
    return true;
}

void SaveSet::rollBack()
{
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->placed) {
            // The new file goes back to its own name and is thrown away.
            QFile::rename(e->target, e->staged);
            e->placed = false;
        }
        if (!e->aside.isEmpty() && QFile::rename(e->aside, e->target))
            e->aside.clear();
    }
    discard();
    done = true;
}

void SaveSet::discard()
{
    for (const Entry& e : entries)
        if (!e.placed)
            QFile::remove(e.staged);
    for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f)
        QDir().rmdir(*f);
    entries.clear();
}
