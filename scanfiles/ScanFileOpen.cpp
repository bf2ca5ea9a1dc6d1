// Opening a scan file by its extension and saving it as a QJC file.
//
// Saving never writes into the user's file directly: the new file is written
// beside it and renamed into place (QSaveFile), so a failed save leaves the
// old file as it was. The in-place target update, which rewrites only the
// head of the file the scan was read from, does the same: it writes the new
// head and copies the rest of the old file after it.

#include "scanfiles/QjcInternal.h"
#include "scanfiles/ScanFile.h"
#include "services/MessageKind.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "platform/Paths.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"
#include "services/FileNames.h"
#include "services/NamedFile.h"
#include "services/SaveFile.h"
#include "targets/Target.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace {

QString localPath(const std::string& name) { return toQtFileName(orv::platform::toForwardSlashes(name)); }

// The save name: kept when it ends in ".qjc", else the file name's
// extension replaced or ".qjc" appended.
std::string qjcName(const std::string& name)
{
    if (endsWithNoCase(name, ".qjc"))
        return name;
    return replaceExtension(name, ".qjc");
}

bool canRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    const QString ca = first.canonicalFilePath();
    const QString cb = second.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return first.absoluteFilePath() == second.absoluteFilePath();
}

int showWithName(const char* text, const std::string& name, int kind)
{
    return ScanFile::scanFileMessage(formatMessage(text, stripPath(name.c_str())), kind);
}

// Why the file could not be opened for writing, in words: a folder that is
// not there, a protected file, a full disk, else the system's account.
void showWriteFailure(const std::string& name, const QFileDevice& file)
{
    ScanFile::scanFileMessage(writeFailureReason(name, file.errorString().toStdString()).c_str(), MessageError);
}

// Where the head of an existing QJC file of `version` ends (after its target
// area, or its parameter block when it has none), and the three header words
// that describe the rest of the file (line statistics, LineInfo table,
// layers). False when the file is not such a file or its head is damaged.
bool readOldHead(QFile& file, int version, qint64& headEnd, QByteArray& layoutWords)
{
    QDataStream s(&file);
    qjc::prepareStream(s);
    if (qjc::detectVersion(s) != version)
        return false;
    const qint64 size = file.size();
    const qint64 shift = version == 2 ? 0 : -3;
    if (!file.seek(qjc::tableWordOffset(version) - 4))
        return false;
    layoutWords = file.read(12);
    qint32 hasIntensity = 0;
    quint32 blockSize = 0;
    file.seek(qjc::HasIntensityOffsetV2 + shift);
    s >> hasIntensity;
    file.seek(qjc::ParameterBlockOffsetV2 + shift);
    s >> blockSize;
    if (s.status() != QDataStream::Ok || layoutWords.size() != 12)
        return false;
    qint64 end = qjc::ParameterBlockOffsetV2 + shift + 4 + qint64(blockSize);
    if (end > size)
        return false;
    if (hasIntensity == 1) {
        qint32 targetCount = 0;
        qint32 slotCount = 0;
        file.seek(end);
        s >> targetCount >> slotCount;
        if (s.status() != QDataStream::Ok || slotCount < 0)
            return false;
        end += 8 + qint64(slotCount) * Target::RecordSize;
        if (end > size)
            return false;
    }
    headEnd = end;
    return true;
}

// Progress of a save: begin with the image width as total.
bool beginSaveProgress(const std::string& path, int width)
{
    if (!scanProgressCallbacks.begin)
        return false;
    if (scanProgressBegin("Saving " + getFileName(path), width, false) != 0)
        return false;
    scanProgressStep(0, width, false);
    return true;
}

} // namespace

int ScanFile::openByExtension(
    const std::string& fileName, std::list<LoadBox>& requestedBoxes, bool headerOnlyRead, double blindAngle)
{
    // A file read into this scan replaces the lines work in the background reads.
    finishBackgroundReaders();
    const bool isQjc = endsWithNoCase(fileName, ".qjc");
    const bool isQjs = !isQjc && endsWithNoCase(fileName, ".qjs");
    if (!isQjc && !isQjs) {
        status = ScanUnrecognisedFormat;
        return status;
    }
    // Only a regular file is opened: a FIFO would hold the program in its
    // open, a device give bytes without end. A scan may be of any size; its
    // reader checks what its header claims against what the file holds.
    std::string whyNot;
    if (QFileInfo::exists(localPath(fileName))
        && !isRegularFileWithin(localPath(fileName).toStdString(), -1, "a scan", &whyNot)) {
        status = ScanCannotOpen;
        writeTrace("ScanFile::openByExtension", fileName + ": the file " + whyNot);
        showWithName(scanStatusText(ScanCannotOpen), fileName, MessageError);
        return status;
    }

    if (isQjs) {
        headerOnly = headerOnlyRead;
        int result = ScanCannotOpen;
        try {
            result = readQJS(fileName.c_str(), blindAngle, 0);
        } catch (...) {
            status = ScanCannotOpen;
            showWithName("corrupt file found. %s", fileName, MessageError);
            result = ScanCannotOpen;
        }
        headerOnly = false;
        return result;
    }

    QFile file(localPath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        status = ScanCannotOpen;
        showWithName(scanStatusText(ScanCannotOpen), fileName, MessageError);
        return status;
    }
    headerOnly = headerOnlyRead;
    qjc::loadingName = ::getFileName(fileName);
    QDataStream stream(&file);
    readQJC(stream, requestedBoxes);

    if (status == ScanFileReadOk || status == ScanOperationOk) {
        azimuthEncoderGain = calibrationFloats[0];
        azimuthEncoderPhase = calibrationFloats[1];
        elevationWobbleGain = calibrationFloats[2];
        elevationWobblePhase = calibrationFloats[3];
        lineStatisticsPresent = lineStatisticsMarker > 0.0f;
        ::lineStatisticsPresent = lineStatisticsPresent;
        qjc::progressStep(*this);
        setFilePath(fileName);
        file.close();
        if (headerOnly) {
            headerOnly = false;
            return ScanFileReadOk;
        }
        if (hasIntensityFlag) {
            int low = 0;
            int high = 0;
            intensity.computeStatistics(low, high, 32);
            intensityLow = low;
            intensityHigh = high;
        }
        if (hasRangeFlag) {
            int low = 0;
            int high = 0;
            range.computeStatistics(low, high, 32);
            rangeLow = low;
            rangeHigh = high;
        }
        if (progressShown)
            scanProgressEnd();
        progressShown = false;
        modified = false;
        syncMasks();
        return status;
    }

    headerOnly = false;
    if (progressShown)
        scanProgressEnd();
    progressShown = false;
    // A file named as a QJC scan whose contents are not one (a text file
    // given the extension, say): "Must be either qjc or qjs" would not tell
    // the user why it does not open.
    if (status == ScanUnrecognisedFormat)
        showWithName("Cannot open %s:\nit is named as a QJC scan, but its contents are not those of a scan.", fileName,
            MessageError);
    else
        showWithName(scanStatusText(status), fileName, MessageError);
    return status;
}

// ---- saving ----

namespace {

// Refuses (with the status) to save a scan whose lines were not all read
// from its QJC file: the columns a box load left out are read now, so that
// the saved file never holds empty columns where the source has data.
int completeLoadedColumns(ScanFile& f)
{
    if (f.loadedFormat == 0 || f.width <= 0 || f.height <= 0)
        return 0;
    const bool wholeLoaded = f.partialBoxes.size() == 1 && f.partialBoxes.front().firstColumn == 0
        && f.partialBoxes.front().endColumn == f.width;
    const bool partial = !f.partialBoxes.empty() && !wholeLoaded && !f.fileRead;
    const bool layersMissing
        = (f.hasIntensityFlag == 1 && !f.intensity.hasLines()) || (f.hasRangeFlag == 1 && !f.range.hasLines());
    if (!partial && !layersMissing)
        return 0;
    if (!partial) {
        // Only the head of the file was read: there are no lines to save.
        f.status = ScanNothingToWrite;
        ScanFile::scanFileMessage(scanStatusText(ScanNothingToWrite), MessageError);
        return f.status;
    }
    const std::string source = f.getFilePath();
    QFile file(localPath(source));
    if (source.empty() || !endsWithNoCase(source, ".qjc") || !file.open(QIODevice::ReadOnly)) {
        f.status = ScanCannotOpen;
        showWithName(scanStatusText(ScanCannotOpen), source, MessageError);
        return f.status;
    }
    QDataStream stream(&file);
    LoadBox all;
    all.endColumn = f.width;
    std::list<LoadBox> boxes(1, all);
    f.headerOnly = false;
    f.readQJC(stream, boxes);
    if (f.status != ScanFileReadOk && f.status != ScanOperationOk) {
        showWithName(scanStatusText(f.status), source, MessageError);
        return f.status;
    }
    f.status = ScanFileWriteOk;
    return 0;
}

int writeFailed(ScanFile& f, bool progressStarted)
{
    f.status = ScanWriteError;
    ScanFile::scanFileMessage(scanStatusText(ScanWriteError), MessageError);
    if (progressStarted)
        scanProgressEnd();
    return f.status;
}

// Rewrites header, parameter block and targets of the scan's own file; the
// lines and masks after them are copied unchanged.
int updateInPlace(ScanFile& f, const std::string& name, int version)
{
    const QString path = localPath(name);
    QFile original(path);
    if (!original.open(QIODevice::ReadWrite)) {
        f.status = ScanNoWritePermission;
        if (scanFilePromptsEnabled)
            showWriteFailure(name, original);
        return f.status;
    }
    if (!f.modified)
        return -1;
    if (scanFilePromptsEnabled) {
        const std::string question = "OK to update Targets in QJC file?\n" + name;
        if (ScanFile::scanFileMessage(question.c_str(), MessageQuestion) != 1)
            return -1;
    }

    qint64 oldHeadEnd = 0;
    QByteArray layoutWords;
    QBuffer head;
    head.open(QIODevice::WriteOnly);
    bool ok = readOldHead(original, version, oldHeadEnd, layoutWords);
    if (ok) {
        QDataStream stream(&head);
        qint64 tableWord = 0;
        f.headerOnly = true;
        ok = qjc::writeHead(stream, f, version, tableWord);
        f.headerOnly = false;
    }
    // The new head must take exactly the place of the old one, and the
    // header words that describe the kept lines stay those of the file.
    if (ok && head.size() != oldHeadEnd)
        ok = false;
    if (!ok)
        return writeFailed(f, false);
    QByteArray bytes = head.data();
    bytes.replace(static_cast<int>(qjc::tableWordOffset(version) - 4), 12, layoutWords);

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        f.status = ScanNoWritePermission;
        if (scanFilePromptsEnabled)
            showWriteFailure(name, out);
        return f.status;
    }
    const bool progressStarted = beginSaveProgress(name, f.width);
    ok = out.write(bytes) == bytes.size() && original.seek(oldHeadEnd);
    std::vector<char> chunk(4 << 20);
    while (ok && !original.atEnd()) {
        const qint64 got = original.read(chunk.data(), static_cast<qint64>(chunk.size()));
        ok = got >= 0 && out.write(chunk.data(), got) == got;
        if (got == 0)
            break;
    }
    original.close();
    if (!ok || !commitSaveFile(out)) {
        out.cancelWriting();
        return writeFailed(f, progressStarted);
    }
    f.modified = false;
    if (progressStarted)
        scanProgressEnd();
    return f.status;
}

} // namespace

int ScanFile::saveQJC(const std::string& fileNameIn, bool updateTargetsOnly, bool forceUpgrade)
{
    // Writing compresses the lines that work in the background reads.
    finishBackgroundReaders();
    status = ScanFileWriteOk;
    const std::string name = qjcName(fileNameIn);
    const QString path = localPath(name);
    const bool exists = canRead(path);
    // Only the file this scan was read from can have its head rewritten in
    // place; any other file of the name is a full save with its question.
    const bool ownFile = (loadedFormat == 1 || loadedFormat == 2) && !getFilePath().empty()
        && endsWithNoCase(getFilePath(), ".qjc") && sameFile(localPath(getFilePath()), path);
    const bool inPlace = updateTargetsOnly && exists && ownFile;

    int version = 2;
    if (loadedFormat == 1) {
        if (inPlace) {
            version = 1;
        } else {
            const std::string question = "OK to upgrade QJC1 to QJC2?\n" + name;
            const int answer = scanFileMessage(question.c_str(), MessageQuestion);
            if (!forceUpgrade && answer != 1)
                return ScanCannotWriteQjc1;
            qjcVersionNumber = 2;
        }
    }
    if (inPlace)
        return updateInPlace(*this, name, version);

    if (exists) {
        status = ScanFileExists;
        if (scanFileMessage(scanStatusText(ScanFileExists), MessageWarningYesNo) != 1)
            return status;
        status = ScanFileWriteOk;
    }
    if (const int refused = completeLoadedColumns(*this))
        return refused;

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        status = ScanNoWritePermission;
        showWriteFailure(name, out);
        return status;
    }
    std::list<PartialRect> partials;
    copyPartialBoxes(partials);
    lineStatisticsMarker = 1.0f;
    lineStatisticsPresent = true;
    const bool progressStarted = beginSaveProgress(name, width);

    QDataStream stream(&out);
    bool ok = writeQJC(stream, partials, version);
    if (ok)
        ok = commitSaveFile(out);
    else
        out.cancelWriting();
    if (!ok && status == ScanFileTooLarge) {
        // Nothing reached the file of that name: the old one stays.
        showWithName(scanStatusText(ScanFileTooLarge), name, MessageError);
        if (progressStarted)
            scanProgressEnd();
        return status;
    }
    if (!ok)
        return writeFailed(*this, progressStarted);
    modified = false;
    if (progressStarted)
        scanProgressEnd();
    return status;
}
