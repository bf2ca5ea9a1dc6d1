// The shared annotation file and its lock file.
//
// Every user's program opens the same ".ano" file from a shared folder. Its
// writers take turns through the lock of the ".alk" file beside it: an
// exclusive lock on an open file description, which the system lets go when
// the holder closes the file or its process ends, so a crashed program never
// leaves the model locked. The data file is read under the lock and written
// only by save, to a temporary file that is renamed into place.

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "math/libs/MD5/md5.h"
#include "platform/MappedFile.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/SaveFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

AnnotationLockWaitFunction lockWaitFunction = nullptr;
int lockTimeoutMs = 120000;
AnnotationMessageFunction messageFunction = nullptr;

// The lock is retried this often while another user holds it.
constexpr int lockRetryMs = 1000;

// Restores the cursor on every return.
struct BusyCursor {
    BusyCursor()
        : active(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (active)
            setBusyCursor();
    }
    ~BusyCursor()
    {
        if (active)
            QApplication::restoreOverrideCursor();
    }
    bool active;
};

// The cause a write failure gives on its first line, as part of a
// sentence: "the folder cannot be written".
std::string causeClause(const std::string& reason)
{
    std::string cause = reason.substr(0, reason.find('\n'));
    if (cause.size() > 1 && cause[0] >= 'A' && cause[0] <= 'Z' && cause[1] >= 'a' && cause[1] <= 'z')
        cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
    return cause;
}

QByteArray readWhole(const std::string& path, bool* ok)
{
    QFile file(QString::fromStdString(path));
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

} // namespace

void setAnnotationLockWaitFunction(AnnotationLockWaitFunction function) { lockWaitFunction = function; }
AnnotationLockWaitFunction annotationLockWaitFunction() { return lockWaitFunction; }
void setAnnotationLockTimeout(int milliseconds) { lockTimeoutMs = milliseconds; }
int annotationLockTimeout() { return lockTimeoutMs; }
void setAnnotationMessageFunction(AnnotationMessageFunction function) { messageFunction = function; }
AnnotationMessageFunction annotationMessageFunction() { return messageFunction; }

int annotationMessage(const char* text, int kind)
{
    if (messageFunction)
        return messageFunction(text, kind);
    std::cout << text << std::endl;
    return 1;
}

AnnotationDigest AnnotationStore::digestOf(const QByteArray& data)
{
    MD5 md5;
    md5.update(data.constData(), static_cast<std::size_t>(data.size()));
    md5.finalize();
    AnnotationDigest result;
    std::copy(md5.digest, md5.digest + 16, result.begin());
    return result;
}

std::string AnnotationStore::lockFileName() const { return changeExtension(dataFileName, ".alk"); }

int AnnotationStore::acquireLock(bool create)
{
    if (lockFile || lockPending)
        return 33;
    const std::string name = lockFileName();
    if (create && !QFileInfo::exists(QString::fromStdString(name))) {
        // Made once by whoever opens the model first; its contents are
        // never read, only its lock counts.
        QFile made(QString::fromStdString(name));
        if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            made.write("1\n");
    }
    auto file = std::make_unique<orv::platform::MappedFile>();
    if (!file->open(name, true, false))
        return 3;
    if (file->tryLockExclusive()) {
        lockFile = std::move(file);
        return 7;
    }

    // Another user holds it: retry on a timer so that the program stays
    // alive, until the lock comes, the user gives up or the timeout passes.
    lockPending = true;
    int result = 15;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer timer;
    std::unique_ptr<QProgressDialog> dialog;
    if (!lockWaitFunction && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        dialog = std::make_unique<QProgressDialog>(
            QStringLiteral("Another user is changing the annotations.\nWaiting for the annotations file..."),
            QStringLiteral("Cancel"), 0, 0);
        dialog->setWindowTitle(QStringLiteral("Annotations"));
        dialog->setMinimumDuration(0);
        QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [&] {
            result = -1;
            loop.quit();
        });
        dialog->show();
    }
    std::cout << "Locked, waiting" << std::endl;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (file->tryLockExclusive()) {
            result = 7;
            loop.quit();
            return;
        }
        const int elapsed = static_cast<int>(waited.elapsed());
        std::cout << "Locked, waiting" << std::endl;
        if (elapsed >= lockTimeoutMs) {
            result = 15;
            loop.quit();
        } else if (lockWaitFunction && !lockWaitFunction(elapsed)) {
            result = -1;
            loop.quit();
        }
    });
    timer.start(std::min(lockRetryMs, std::max(1, lockTimeoutMs)));
    loop.exec();
    timer.stop();
    dialog.reset();
    lockPending = false;

    if (result == 7) {
        lockFile = std::move(file);
        return 7;
    }
    // A wait the user cancelled needs no message of its own.
    if (result == 15)
        annotationMessage(statusMessageTable[15].text, MessageError);
    return 15;
}

void AnnotationStore::releaseLock()
{
    // Closing the lock file lets the lock go.
    lockFile.reset();
}

int AnnotationStore::openFile(const std::string& fileName)
{
    BusyCursor busy;
    dataFileName = fileName;
    const QString path = QString::fromStdString(fileName);
    if (!QFileInfo::exists(path)) {
        QFile made(path);
        made.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (lockFile) {
        annotationMessage("File already locked", MessageInformation);
        return 33;
    }
    if (!QFileInfo::exists(path)) {
        // No file, and none may be made here (a folder the user may not
        // write): the model has no annotations yet and nothing to write
        // until one is made, whose writing then says why it cannot be kept.
        // Its opening is no failure.
        reloadFrom(QByteArray(), false);
        listRead = true;
        return 7;
    }

    QFile probe(path);
    const bool mayChange = probe.open(QIODevice::ReadWrite);
    probe.close();
    // A file we may not change, or one beside which no lock file is or may
    // be made (a folder the user may not write), is still read, without the
    // lock: nobody can have it half written while we read, as its writers
    // rename a whole new file into place.
    const int locked = mayChange ? acquireLock(true) : 3;
    if (locked == 3) {
        bool ok = false;
        const QByteArray data = readWhole(fileName, &ok);
        if (!ok)
            return 3;
        reloadFrom(data, false);
        listRead = true;
        return 7;
    }
    if (locked != 7)
        return locked;
    bool ok = false;
    const QByteArray data = readWhole(fileName, &ok);
    if (ok)
        reloadFrom(data, false);
    releaseLock();
    listRead = ok;
    return ok ? 7 : 3;
}

int AnnotationStore::refresh(bool* changed)
{
    BusyCursor busy;
    *changed = false;
    if (inDatabaseMode())
        return refreshDatabase(changed);
    if (lockFile || lockPending)
        return 33;
    // Without a lock file (none may be made beside the file) a change stays
    // in this program only: writeFile then keeps it in the model. A store
    // that keeps changes its file could not take makes the lock file once
    // it may, so that they are written as soon as the folder takes them.
    lockUnavailable = !fileIsBehind() && !QFileInfo::exists(QString::fromStdString(lockFileName()));
    if (lockUnavailable)
        return 3;
    const int locked = acquireLock(fileIsBehind());
    lockUnavailable = locked == 3;
    if (locked != 7)
        return locked;

    bool ok = false;
    const QByteArray data = readWhole(dataFileName, &ok);
    if (!ok) {
        // The file is gone: the next save makes it anew from the list.
        return 7;
    }
    // The bytes we read or wrote last are still there: nothing changed, and
    // no digest is needed to say so.
    if (storedDigestPending && static_cast<std::size_t>(data.size()) == fileBytes.size()
        && std::memcmp(data.constData(), fileBytes.data(), fileBytes.size()) == 0)
        return 7;
    if (digestOf(data) == digest())
        return 7;
    // On the status line: a box here would take the click of the very pick
    // or command that asked for the refresh.
    showStatusMessage("The annotations file has changed, refreshing");
    reloadFrom(data, true);
    *changed = true;
    return 7;
}

void AnnotationStore::catchUp()
{
    bool changed = false;
    const int status = refresh(&changed);
    // Nothing of ours changed under the lock: the file stays as it is.
    if (!inDatabaseMode() && status == 7)
        releaseLock();
}

void AnnotationStore::reload(bool merge)
{
    if (inDatabaseMode()) {
        reloadWith([this] { return loadFromDatabase(); }, merge);
        return;
    }
    bool ok = false;
    const QByteArray data = readWhole(dataFileName, &ok);
    reloadFrom(data, merge);
}

int AnnotationStore::save()
{
    // Every change of the database kept the tables' digest in step as it
    // was stored (changeDatabase): taken now, it could hold another user's
    // change that the list does not.
    if (inDatabaseMode())
        return 8;
    const int status = writeFile();
    if (status == 3 && fileIsBehind())
        tellUnwritten();
    return status;
}

std::string AnnotationStore::fileText() const
{
    std::string text;
    // A model opened read-only writes none of those its report kept.
    const auto written = [this](const AnnotationScan* a) { return !writesHeldBack(a); };
    text += "AnnotationCount,";
    text += std::to_string(std::count_if(annotations.begin(), annotations.end(), written));
    text += '\n';
    const std::size_t afterCount = text.size();
    for (const AnnotationScan* annotation : annotations)
        if (written(annotation))
            annotation->appendToText(text);
    std::vector<std::string> loaded;
    if (AnnotationViewHooks* hooks = annotationViewHooks(); hooks && view)
        loaded = hooks->loadedQjcScans(view);
    text += "LoadedScansCount,";
    text += std::to_string(loaded.size());
    text += '\n';
    for (const std::string& name : loaded) {
        text += "LoadedScan,";
        text += utf8OrLatin1ToUtf8(name);
        text += '\n';
    }
    // The texts are UTF-8; a file that holds text outside ASCII says so on
    // its second line, which readers that know nothing of it pass over as
    // they pass over every key they do not know. Older programs drop the
    // line when they write the file again, and their labels are Latin-1:
    // the reader takes any line that is no UTF-8 as Latin-1, marked or not.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        text.insert(afterCount, annotationFileEncodingLine);
    return text;
}

void AnnotationStore::writeTo(std::ostream& stream) const
{
    const std::string text = fileText();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

const AnnotationDigest& AnnotationStore::digest() const
{
    if (storedDigestPending) {
        storedDigest = digestOf(QByteArray::fromRawData(fileBytes.data(), static_cast<int>(fileBytes.size())));
        storedDigestPending = false;
    }
    return storedDigest;
}

void AnnotationStore::setFileBytes(std::string bytes)
{
    fileBytes = std::move(bytes);
    storedDigestPending = true;
    fileBlocksPending = true;
}

void AnnotationStore::setStoredDigest(const AnnotationDigest& value)
{
    storedDigest = value;
    storedDigestPending = false;
    fileBytes = std::string();
    fileBlocksPending = true;
}

int AnnotationStore::writeFile()
{
    BusyCursor busy;
    if (!lockFile) {
        // The change was made without the lock, none being to be had: it
        // stays in the model.
        if (!lockUnavailable || dataFileName.empty() || inDatabaseMode())
            return 33;
        const std::string why = whyNoLock();
        logStream() << "AnnotationStore::writeFile ==> " << why << std::endl;
        keepUnwritten(why);
        return 3;
    }
    std::string bytes = fileText();

    // Written whole beside the file and put in its place in one step, under
    // the names every save of this program gives the files it writes.
    int result = 8;
    SaveSet save;
    std::string reason;
    if (save.stageBytes(dataFileName, bytes, &reason) && save.commit(&reason)) {
        setFileBytes(std::move(bytes));
        fileHoldsAll();
    } else {
        logStream() << "AnnotationStore::writeFile ==> " << reason << std::endl;
        keepUnwritten(reason);
        result = 3;
    }
    releaseLock();
    return result;
}

void AnnotationStore::fileHoldsAll()
{
    // Those kept in the model while it could not be written too (but
    // those a model opened read-only holds back).
    for (AnnotationScan* annotation : annotations)
        if (!writesHeldBack(annotation))
            annotation->keptInModel = false;
    unwrittenBecause.clear();
    toldUnwritten.clear();
    changedOutsideFile = 0;
}

std::string AnnotationStore::unwrittenCause() const
{
    return causeClause(unwrittenBecause.empty() ? whyNoLock() : unwrittenBecause);
}

std::string AnnotationStore::whyNoLock() const
{
    for (const std::string& file : { dataFileName, lockFileName() })
        if (std::string why = writeBarrierOf(file, std::string()); !why.empty())
            return why;
    return "Its lock file cannot be made or opened\n" + lockFileName();
}

const std::unordered_multimap<std::string, std::string>& AnnotationStore::blocksInFile() const
{
    if (fileBlocksPending) {
        fileBlocks.clear();
        // Read and written again as this program writes them, so that the
        // blocks of a file an older program wrote compare with the list's.
        readBlocks(fileBytes, false, [this](std::unique_ptr<AnnotationScan> read) {
            std::string block;
            read->appendToText(block);
            fileBlocks.emplace(identityOf(read.get()), std::move(block));
        });
        fileBlocksPending = false;
    }
    return fileBlocks;
}

bool AnnotationStore::keepUnwritten(const std::string& because)
{
    if (inDatabaseMode())
        return false;
    // Each annotation of the list is looked for in the file: the same
    // block there (unchanged), another block of its identity (changed), or
    // none (made or renamed here: kept in the model, so that every report
    // and recovery copy holds it). What the file holds beyond them was
    // deleted or renamed here.
    std::unordered_multimap<std::string, std::string> left = blocksInFile();
    std::vector<AnnotationScan*> unmatched;
    std::string block;
    for (AnnotationScan* annotation : annotations) {
        block.clear();
        annotation->appendToText(block);
        const auto range = left.equal_range(identityOf(annotation));
        const auto same = std::find_if(range.first, range.second, [&block](const auto& in) { return in.second == block; });
        if (same == range.second) {
            unmatched.push_back(annotation);
            continue;
        }
        left.erase(same);
        annotation->keptInModel = false;
    }
    int changed = 0;
    for (AnnotationScan* annotation : unmatched) {
        const auto earlier = left.find(identityOf(annotation));
        annotation->keptInModel = earlier == left.end();
        if (earlier != left.end()) {
            left.erase(earlier);
            ++changed;
        }
    }
    changedOutsideFile = changed + static_cast<int>(left.size());
    const bool behind = changedOutsideFile > 0 || keptAnnotationCount() > 0;
    unwrittenBecause = behind ? because : std::string();
    if (behind && owner)
        owner->markModified();
    return behind;
}

void AnnotationStore::tellUnwritten()
{
    if (!fileIsBehind())
        return;
    const std::string place = "the annotation file " + dataFileName;
    if (toldUnwritten == unwrittenBecause) {
        // Told once for this cause: each further change says so where it
        // takes no click.
        const std::string text = "The change is kept in the model only: " + place + " cannot be written ("
            + unwrittenCause() + ").";
        showStatusMessage(text.c_str());
        return;
    }
    toldUnwritten = unwrittenBecause;
    const int kept = keptAnnotationCount();
    const int changes = kept + changedOutsideFile;
    std::string what;
    if (changes == 1 && kept == 1) {
        const auto one = std::find_if(
            annotations.begin(), annotations.end(), [](const AnnotationScan* a) { return a->keptInModel; });
        what = "The " + annotationKindName((*one)->type) + " \"" + textBeginning((*one)->label) + "\" is";
    } else if (changes == 1) {
        what = "The change to the annotations is";
    } else {
        what = "The changes to " + std::to_string(changes) + " annotations are";
    }
    const std::string it = changes == 1 ? "it" : "them";
    const std::string text = what + " kept in the model: " + (changes == 1 ? "it" : "they")
        + " could not be written to " + place + ".\n" + unwrittenBecause + "\n"
        + (changes == 1 ? "It is" : "They are")
        + " written there at the next change of the model's annotations once the file can be written; Save As "
          "writes "
        + it + " with the model in another folder. Until then the model has changes to save.";
    annotationMessage(text.c_str(), MessageWarningOk);
}

int AnnotationStore::saveAs(const std::string& fileName) { return saveAs(fileName, nullptr); }

int AnnotationStore::saveAs(const std::string& fileName, const std::function<bool(const std::string&)>& put)
{
    if (inDatabaseMode())
        return 8;
    if (lockFile || lockPending)
        return 33;
    const std::string oldFileName = dataFileName;
    dataFileName = fileName;
    // A save that does not go through leaves no lock file of its own behind.
    const QString lock = QString::fromStdString(lockFileName());
    const bool lockExisted = QFileInfo::exists(lock);
    const int locked = acquireLock(true);
    if (locked != 7) {
        if (!lockExisted && !lockPending)
            QFile::remove(lock);
        dataFileName = oldFileName;
        return locked;
    }
    int written = 3;
    if (put) {
        // The new file takes every annotation, those its old file could not
        // take too: the report saved with it keeps none of them apart.
        std::vector<AnnotationScan*> kept;
        for (AnnotationScan* annotation : annotations)
            if (annotation->keptInModel) {
                kept.push_back(annotation);
                annotation->keptInModel = false;
            }
        std::string bytes = fileText();
        if (put(bytes)) {
            setFileBytes(std::move(bytes));
            fileHoldsAll();
            written = 8;
        } else {
            for (AnnotationScan* annotation : kept)
                annotation->keptInModel = true;
        }
        releaseLock();
        if (written != 8 && !lockExisted)
            QFile::remove(lock);
    } else {
        written = writeFile();
    }
    if (written != 8)
        dataFileName = oldFileName;
    return written;
}
