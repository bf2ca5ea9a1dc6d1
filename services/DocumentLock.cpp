#include "services/DocumentLock.h"

#include "platform/SystemInfo.h"
#include "services/ProgramInfo.h"
#include "services/SaveFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <charconv>

#include <unistd.h>

namespace {

// The bytes of the lock file the two locks are taken on.
constexpr long long openByte = 0;
constexpr long long saveByte = 1;
// More than any lock file this program writes holds.
constexpr long long lockTextLimit = 4096;
// How often a save waiting for another looks again.
constexpr int saveRetryMs = 20;
// A program that closes the document holds the whole lock file for a moment
// while it takes the file along: a lock seen held is looked at again for
// this long before the document is said to be open elsewhere.
constexpr int closingWaitMs = 250;
constexpr int closingRetryMs = 10;

const char* const programKey = "Program";
const char* const userKey = "User";
const char* const hostKey = "Host";
const char* const processKey = "Process";

// A value as a line of the file holds it: no line end, no comma.
std::string oneLine(const std::string& value)
{
    std::string line;
    for (char c : value)
        line += c == '\n' || c == '\r' || c == ',' ? ' ' : c;
    return line;
}

} // namespace

std::string DocumentLockHolder::description() const
{
    std::string text = program.empty() ? std::string("another program") : program;
    if (!user.empty())
        text += " of " + user;
    if (!host.empty())
        text += " on " + host;
    if (process > 0)
        text += " (process " + std::to_string(process) + ")";
    return text;
}

DocumentLockHolder thisDocumentLockHolder()
{
    DocumentLockHolder holder;
    if (QCoreApplication::instance())
        holder.program = QCoreApplication::applicationName().toStdString();
    if (holder.program.empty() && programName && std::string(programName) != " ")
        holder.program = programName;
    holder.user = orv::platform::loginName();
    holder.host = orv::platform::hostName();
    holder.process = static_cast<long long>(::getpid());
    return holder;
}

std::string documentLockText(const DocumentLockHolder& holder)
{
    return std::string(programKey) + "," + oneLine(holder.program) + "\n" + userKey + "," + oneLine(holder.user) + "\n"
        + hostKey + "," + oneLine(holder.host) + "\n" + processKey + "," + std::to_string(holder.process) + "\n";
}

DocumentLockHolder parseDocumentLockText(const std::string& text)
{
    DocumentLockHolder holder;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const std::string key = line.substr(0, comma);
        const std::string value = line.substr(comma + 1);
        if (key == programKey)
            holder.program = value;
        else if (key == userKey)
            holder.user = value;
        else if (key == hostKey)
            holder.host = value;
        else if (key == processKey) {
            long long process = 0;
            const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), process);
            holder.process = error == std::errc() && rest == value.data() + value.size() && process > 0 ? process : 0;
        }
    }
    return holder;
}

std::string DocumentLock::lockFileOf(const std::string& document, const std::string& extension)
{
    // After the whole name: "plant" and "plant.ovr", or "plant.ovr" and
    // "plant.OVR", are two documents with a lock each.
    const std::string file = SaveSet::fileLeadTo(document);
    return (file.empty() ? document : file) + extension;
}

DocumentLock::DocumentLock(const std::string& document, const std::string& extension)
    : path(lockFileOf(document, extension))
{
}

DocumentLock::~DocumentLock() { letGo(); }

bool DocumentLock::openFile()
{
    if (file.isOpen() && file.isStillAt(path))
        return true;
    // A file its last holder removed is made again; one that cannot be made
    // (a folder that takes no file, a link at its name) leaves the document
    // unguarded.
    openHeld = saveHeld = false;
    return file.openLockFile(path);
}

bool DocumentLock::lockByte(long long byte)
{
    // The file may go between its opening and the lock (its last holder let
    // go): the lock counts only on the file the name still leads to.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!openFile())
            return false;
        if (!file.tryLockRange(byte, 1))
            return false;
        if (file.isStillAt(path))
            return true;
        file.close();
        openHeld = saveHeld = false;
    }
    return false;
}

void DocumentLock::readHolder() { otherHolder = parseDocumentLockText(file.readText(lockTextLimit)); }

DocumentLock::Claim DocumentLock::takeOpen()
{
    if (openHeld)
        return Claim::Taken;
    otherHolder = DocumentLockHolder();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lockByte(openByte)) {
            // Free, or stale: this program takes it over and says so.
            openHeld = true;
            file.replaceText(documentLockText(thisDocumentLockHolder()));
            return Claim::Taken;
        }
        if (!file.isOpen())
            return Claim::NoLock;
        const int code = file.lastErrorCode();
        const bool held = file.isWritable() ? code == EAGAIN || code == EACCES : file.lockedElsewhere(openByte, 1);
        if (!held)
            return Claim::NoLock;
        if (waited.elapsed() >= closingWaitMs)
            break;
        QThread::msleep(closingRetryMs);
    }
    readHolder();
    return Claim::OpenElsewhere;
}

bool DocumentLock::openElsewhere(DocumentLockHolder* holder)
{
    if (openHeld)
        return false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (!file.isOpen() || !file.isStillAt(path)) {
            file.close();
            if (!QFileInfo::exists(QString::fromStdString(path)))
                return false;
            if (!openFile())
                return false;
        }
        if (!file.lockedElsewhere(openByte, 1))
            return false;
        if (waited.elapsed() >= closingWaitMs)
            break;
        QThread::msleep(closingRetryMs);
    }
    readHolder();
    if (holder)
        *holder = otherHolder;
    return true;
}

bool DocumentLock::takeSave(int waitMs, std::string* error)
{
    if (saveHeld)
        return true;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lockByte(saveByte)) {
            saveHeld = true;
            return true;
        }
        // No lock this program can take (a link or another user's file at
        // its name, a folder that takes no file): nothing tells it that no
        // other save runs, so it does not go on.
        if (!file.isOpen() || !file.isWritable()) {
            // A folder still to be made (the save makes it) holds no save.
            const QFileInfo lock(QString::fromStdString(path));
            if (!lock.exists() && !lock.isSymLink() && !QFileInfo::exists(lock.absolutePath()))
                return true;
            if (error)
                *error = whyNoLock();
            return false;
        }
        const int code = file.lastErrorCode();
        if ((code != EAGAIN && code != EACCES) || waited.elapsed() >= waitMs)
            break;
        QThread::msleep(saveRetryMs);
    }
    readHolder();
    if (error)
        *error = "another program is saving it: " + otherHolder.description();
    return false;
}

std::string DocumentLock::whyNoLock() const
{
    const QFileInfo info(QString::fromStdString(path));
    const std::string cannot = "its lock file " + path + " cannot be taken: ";
    if (info.isSymLink())
        return cannot + "a link is at its name";
    if (info.exists() && !info.isFile())
        return cannot + "something that is not a file is at its name";
    if (info.exists() && !info.isWritable())
        return cannot + "it is another user's file, which this user may not change";
    // A folder that takes no file, a full disk: said as for any file.
    if (const std::string barrier = writeBarrierOf(path, std::string()); !barrier.empty())
        return barrier;
    return cannot + "no file can be made there";
}

void DocumentLock::releaseSave()
{
    if (!saveHeld)
        return;
    file.unlockRange(saveByte, 1);
    saveHeld = false;
}

void DocumentLock::letGo()
{
    if (!file.isOpen())
        return;
    // The last holder takes the lock file along: only when no one else holds
    // any of it, and while this object holds all of it, so that no program
    // can take it between the check and the removal (one that opened it
    // meanwhile finds it gone once it has its lock, and makes a new one).
    if (file.tryLockRange(0, 0) && file.isStillAt(path))
        QFile::remove(QString::fromStdString(path));
    file.close();
    openHeld = saveHeld = false;
}
