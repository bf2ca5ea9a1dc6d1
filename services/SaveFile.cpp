#include "services/SaveFile.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

SyncFault syncFault = nullptr;

} // namespace

void setSyncFault(SyncFault fault) { syncFault = fault; }

int syncOpenFile(int descriptor, const std::string& path)
{
    if (syncFault)
        if (const int code = syncFault(path))
            return code;
    return ::fdatasync(descriptor) == 0 ? 0 : errno;
}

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
    // QSaveFile syncs the file as it commits but lets a failure pass: the
    // system says it once, and then the file seems good.
    if (const int code = syncOpenFile(file.handle(), file.fileName().toStdString())) {
        if (systemText)
            *systemText = std::strerror(code);
        file.cancelWriting();
        file.commit();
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

// The bytes a file name takes on the disk.
int nameBytes(const QString& name) { return int(QFile::encodeName(name).size()); }

// The first part of path (a folder's name or the file's) with more bytes
// than a file name may have; "" when none has.
QString partTooLong(const QString& path)
{
    for (const QString& part : QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (nameBytes(part) > fileNameByteLimit)
            return part;
    return QString();
}

std::string nameLimitText() { return "a file name may have at most " + std::to_string(fileNameByteLimit) + " bytes"; }

} // namespace

std::string writeBarrierOf(const std::string& path, const std::string& systemText)
{
    if (const QString part = partTooLong(QString::fromStdString(path)); !part.isEmpty())
        return "The name is too long: " + nameLimitText() + ", and this one has "
            + std::to_string(nameBytes(part)) + "\n" + path;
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

// Set by tests only, to stand in for a program that dies during a commit.
SaveSet::StepHook commitStepHook = nullptr;

QString absoluteName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).absoluteFilePath(); }

// The file a save of path writes: path, or where its links lead.
QString targetOf(const std::string& path)
{
    const std::string target = SaveSet::fileLeadTo(path);
    return target.empty() ? QString() : QString::fromStdString(target);
}

// The name ".<name>.<tag><n>" beside target.
QString nameBeside(const QString& target, const char* tag, int n)
{
    const QFileInfo info(target);
    return info.dir().filePath(
        QLatin1Char('.') + info.fileName() + QLatin1Char('.') + QLatin1String(tag) + QString::number(n));
}

// Whether name is one nameBeside gives for a file called fileName.
bool isNameBeside(const QString& name, const QString& fileName)
{
    const QString prefix = QLatin1Char('.') + fileName + QLatin1Char('.');
    if (!name.startsWith(prefix))
        return false;
    const QString rest = name.mid(prefix.size());
    for (const QLatin1String tag : { QLatin1String("new"), QLatin1String("old") }) {
        if (!rest.startsWith(tag) || rest.size() == tag.size())
            continue;
        const QString digits = rest.mid(tag.size());
        if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            return true;
    }
    return false;
}

// Whether name is that of the temporary a QSaveFile (or QTemporaryFile)
// writes a staged file through: "<staged name>.XXXXXX", the X letters or
// digits. stagedName gets the staged file's name.
bool isTemporaryOfStaged(const QString& name, QString& stagedName)
{
    constexpr int letters = 6;
    const int dot = name.size() - letters - 1;
    if (dot <= 1 || name.at(dot) != QLatin1Char('.'))
        return false;
    for (int i = dot + 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    stagedName = name.left(dot);
    const int tagDot = stagedName.lastIndexOf(QLatin1Char('.'));
    return tagDot > 1 && stagedName.mid(tagDot + 1).startsWith(QLatin1String("new"))
        && isNameBeside(stagedName, stagedName.mid(1, tagDot - 1));
}

void setReason(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
}

std::string systemText(int code) { return code ? std::string(std::strerror(code)) : std::string(); }

// Puts what was written to the file or folder at path on the disk; 0 when it
// is there, else the system's error code. A folder whose file system cannot
// sync folders (EINVAL) has nothing more to put there.
int syncToDisk(const QString& path, bool folder)
{
    if (syncFault)
        if (const int code = syncFault(path.toStdString()))
            return code;
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (descriptor < 0)
        return errno;
    int code = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    if (folder && (code == EINVAL || code == ENOTSUP))
        code = 0;
    return code;
}

} // namespace

void SaveSet::setStepHook(StepHook hook) { commitStepHook = hook; }

std::string SaveSet::fileLeadTo(const std::string& path)
{
    QString name = absoluteName(path);
    // As many links as the system itself follows.
    for (int links = 0; links <= 40; ++links) {
        const QFileInfo info(name);
        if (!info.isSymLink())
            return QDir::cleanPath(name).toStdString();
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            return QDir::cleanPath(name).toStdString();
        name = next;
    }
    return std::string();
}

std::vector<SaveSet::LeftOver> SaveSet::leftOversIn(const std::string& folder, const std::string& prefix)
{
    std::vector<LeftOver> found;
    const QDir dir(QString::fromStdString(folder));
    const QString start = QLatin1Char('.') + QString::fromStdString(prefix);
    for (const QString& name :
        dir.entryList({ start + QStringLiteral("*") }, QDir::Files | QDir::Hidden | QDir::System)) {
        LeftOver left;
        left.file = dir.filePath(name).toStdString();
        // ".<target>.<tag><digits>", or the temporary of a staged one.
        QString stagedName;
        if (isTemporaryOfStaged(name, stagedName)) {
            left.target = dir.filePath(stagedName.mid(1, stagedName.lastIndexOf(QLatin1Char('.')) - 1)).toStdString();
            left.staged = true;
            left.temporary = true;
            found.push_back(left);
            continue;
        }
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot <= 1)
            continue;
        const QString target = name.mid(1, dot - 1);
        if (!isNameBeside(name, target))
            continue;
        left.target = dir.filePath(target).toStdString();
        left.staged = name.mid(dot + 1).startsWith(QLatin1String("new"));
        found.push_back(left);
    }
    return found;
}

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
    const QString target = targetOf(path);
    if (target.isEmpty()) {
        setReason(error, path + " is a link that leads nowhere");
        return std::string();
    }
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
            if (!partTooLong(folder).isEmpty())
                setReason(error, writeBarrierOf(folder.toStdString(), std::string()));
            else if (above.isDir() && !above.isWritable())
                setReason(error, "The folder cannot be written\n" + above.absoluteFilePath().toStdString());
            else
                setReason(error, "The folder cannot be made\n" + folder.toStdString());
            return std::string();
        }
        for (const QString& f : missing)
            madeFolders.push_back(f);
    }
    // The names a save gives a file beside it (".<name>.new1" for the new
    // contents, ".<name>.old1" for the old ones while the new go in) are
    // longer than the name: a name the system takes may be too long for
    // them, which is said before anything is written.
    const int extra = nameBytes(QFileInfo(nameBeside(target, "new", 1)).fileName()) - nameBytes(info.fileName());
    if (nameBytes(info.fileName()) + extra > fileNameByteLimit) {
        setReason(error,
            "The name is too long to be saved: a save writes the file first under its name and "
                + std::to_string(extra) + " bytes more, and " + nameLimitText() + ", so this name may have at most "
                + std::to_string(fileNameByteLimit - extra) + " and has " + std::to_string(nameBytes(info.fileName()))
                + "\n" + target.toStdString());
        return std::string();
    }
    // A name no other save (of this program or another) holds: the file is
    // made only where none is.
    QString staged;
    QFile file;
    for (int n = 1;; ++n) {
        staged = nameBeside(target, "new", n);
        file.setFileName(staged);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!QFileInfo::exists(staged) && !QFileInfo(staged).isSymLink()) {
            setReason(error, writeFailureReason(target.toStdString(), file.errorString().toStdString()));
            return std::string();
        }
    }
    file.close();
    entries.push_back({ target, staged, QString(), false, 0, 0 });
    return staged.toStdString();
}

bool SaveSet::stageBytes(const std::string& path, const std::string& bytes, std::string* error)
{
    const std::string staged = stage(path, error);
    if (staged.empty())
        return false;
    // The staged file is the save's own and goes when the save fails (or,
    // half written by a program that died, at the next open or save): it
    // is written as it is, unbuffered, so that each failed write gives its
    // cause.
    QFile file(QString::fromStdString(staged));
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    // A write cut short says nothing; the next one, of the rest, gives the
    // cause.
    for (qint64 done = 0; written && done < qint64(bytes.size());) {
        const qint64 n = file.write(bytes.data() + done, qint64(bytes.size()) - done);
        written = n > 0;
        done += std::max<qint64>(n, 0);
    }
    std::string cause = written ? std::string() : file.errorString().toStdString();
    // On the disk before it takes the place of a file.
    if (written)
        if (const int code = syncOpenFile(file.handle(), staged)) {
            cause = systemText(code);
            written = false;
        }
    file.close();
    if (!written)
        setReason(error, writeFailureReason(absoluteName(path).toStdString(), cause));
    return written;
}

bool SaveSet::holds(const std::string& path) const
{
    const QString target = targetOf(path);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.target == target; });
}

void SaveSet::removeAfterCommit(const std::string& path)
{
    if (!path.empty() && !holds(path))
        removals.push_back(absoluteName(path));
}

void SaveSet::step(const std::string& what)
{
    ++steps;
    if (commitStepHook)
        commitStepHook(steps, what);
}

bool SaveSet::commit(std::string* error)
{
    if (done) {
        setReason(error, "the files were put in place already");
        return false;
    }
    steps = 0;
    const auto fail = [&](const QString& target, int code) {
        setReason(error, writeFailureReason(target.toStdString(), systemText(code)));
        rollBack();
        return false;
    };
    // Every new file, and the folders that hold it and the folders made for
    // it, is on the disk before any file takes a place: a power cut after
    // the document goes in never leaves it naming a file with nothing in it.
    std::vector<QString> folders;
    const auto addFolder = [&folders](const QString& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    for (const Entry& e : entries) {
        step("sync " + e.target.toStdString());
        if (const int code = syncToDisk(e.staged, false))
            return fail(e.target, code);
        addFolder(QFileInfo(e.staged).absolutePath());
    }
    for (const QString& made : madeFolders)
        addFolder(QFileInfo(made).absolutePath());
    const auto syncFolders = [&]() {
        for (const QString& folder : folders) {
            step("sync " + folder.toStdString() + "/");
            if (const int code = syncToDisk(folder, true)) {
                setReason(error, writeFailureReason(folder.toStdString(), systemText(code)));
                return false;
            }
        }
        folders.clear();
        return true;
    };
    if (!syncFolders()) {
        rollBack();
        return false;
    }
    for (Entry& e : entries) {
        // What was put in place before the document (staged last) is on the
        // disk under its new name before the document names it.
        if (&e == &entries.back() && !syncFolders()) {
            rollBack();
            return false;
        }
        const std::string staged = e.staged.toStdString();
        const std::string target = e.target.toStdString();
        const orv::platform::FileIdentity placing = orv::platform::identityOf(staged);
        if (!placing.known)
            return fail(e.target, ENOENT);
        const QFileInfo old(e.target);
        int code = 0;
        if (old.exists() || old.isSymLink()) {
            if (old.isDir()) {
                setReason(error, target + " is a folder");
                rollBack();
                return false;
            }
            // The new file takes the old one's permissions; the old one keeps
            // a second name until every new file is in.
            QFile::setPermissions(e.staged, QFile::permissions(e.target));
            for (int n = 1; e.aside.isEmpty(); ++n) {
                const QString aside = nameBeside(e.target, "old", n);
                step("keep " + target + " as " + aside.toStdString());
                if (orv::platform::keepSecondName(target, aside.toStdString(), &code))
                    e.aside = aside;
                else if (code != EEXIST && QFile::copy(e.target, aside))
                    e.aside = aside; // a folder that takes no second names
                else if (code != EEXIST)
                    return fail(e.target, code);
            }
            step("replace " + target);
            if (!orv::platform::replaceFile(staged, target, &code))
                return fail(e.target, code);
        } else {
            step("add " + target);
            if (!orv::platform::placeNewFile(staged, target, &code)) {
                if (code == EEXIST) {
                    setReason(error, target + " was made by another program while this save ran");
                    rollBack();
                    return false;
                }
                return fail(e.target, code);
            }
        }
        e.placed = true;
        addFolder(QFileInfo(e.target).absolutePath());
        // Its staged name is free again, for any save to take.
        e.staged.clear();
        e.device = placing.device;
        e.inode = placing.inode;
    }
    // The save is on the disk as it is reported done; the files it put in
    // place stay where they are should this last sync fail.
    syncFolders();
    done = true;
    // What the new files replace goes; the old files' second names last, so
    // that while any of it is left the old document that names it is there
    // to say so.
    for (const QString& name : removals) {
        if (QFileInfo(name).isDir())
            continue;
        step("remove " + name.toStdString());
        removeOrSay(name);
    }
    for (const Entry& e : entries)
        if (!e.aside.isEmpty()) {
            step("remove " + e.aside.toStdString());
            removeOrSay(e.aside);
        }
    return true;
}

void SaveSet::removeOrSay(const QString& name)
{
    const QByteArray file = QFile::encodeName(name);
    if (::unlink(file.constData()) != 0 && errno != ENOENT)
        notRemoved.push_back(name.toStdString() + ": " + systemText(errno));
}

void SaveSet::rollBack()
{
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        const std::string target = e->target.toStdString();
        // Only what this save put there goes back: a file another program
        // has put under the name since is its own.
        const orv::platform::FileIdentity now = orv::platform::identityOf(target);
        const bool ours = e->placed && now.known && now.device == e->device && now.inode == e->inode;
        if (ours && !e->aside.isEmpty()) {
            // The old file takes its name back in one step; should that
            // fail, its second name is what is left of it and stays.
            if (orv::platform::replaceFile(e->aside.toStdString(), target))
                e->aside.clear();
        } else if (ours) {
            QFile::remove(e->target);
        } else if (!e->aside.isEmpty()) {
            // The old file (or another program's) is under the name: its
            // second name goes.
            QFile::remove(e->aside);
            e->aside.clear();
        }
        e->placed = false;
    }
    discard();
    done = true;
}

void SaveSet::discard()
{
    for (const Entry& e : entries)
        if (!e.staged.isEmpty())
            QFile::remove(e.staged);
    for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f)
        QDir().rmdir(*f);
    entries.clear();
}
