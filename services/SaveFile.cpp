#include "services/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

bool commitSaveFile(QSaveFile& file)
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit(); // closes the device; the target stays as it was
        return false;
    }
    return file.commit();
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
            setReason(error, "the folder " + folder.toStdString() + " cannot be made");
            return std::string();
        }
        for (const QString& f : missing)
            madeFolders.push_back(f);
    }
    const QString staged = unusedNameBeside(target, "new");
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setReason(error, file.errorString().toStdString());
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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())
        || !commitSaveFile(file)) {
        setReason(error, file.errorString().toStdString());
        file.cancelWriting();
        return false;
    }
    return true;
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
            if (!QFile::rename(e.target, aside)) {
                setReason(error, e.target.toStdString() + " cannot be replaced");
                rollBack();
                return false;
            }
            e.aside = aside;
        }
        if (!QFile::rename(e.staged, e.target)) {
            setReason(error, e.target.toStdString() + " cannot be written");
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
