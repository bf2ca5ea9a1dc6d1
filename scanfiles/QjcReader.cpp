// Reading of QJC working files, versions 1 and 2 (layout: QjcWriter.cpp).
//
// Every count, size and offset the file declares is checked against the data
// that is really there before anything is allocated or indexed; a damaged
// file ends the read with the damaged-file status and keeps what was read
// before it, and 29 is kept for memory that cannot be had. Data that is
// damaged inside a line, a row or a mask's words does not end the read: the
// line reads as blank and the mask keeps its pixels.

#include "scanfiles/QjcInternal.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/ScanFile.h"

#include "targets/Target.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"

#include <QIODevice>

#include <cmath>
#include <cstring>
#include <new>

bool scanFileProgressEnabled = true;
bool scanFilePromptsEnabled = true;

namespace qjc {

std::string loadingName;

void prepareStream(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_3_3);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

int detectVersion(QDataStream& stream)
{
    QIODevice* device = stream.device();
    if (!device || !device->seek(0))
        return 0;
    char head[7] = {};
    const int got = stream.readRawData(head, 7);
    device->seek(0);
    stream.resetStatus();
    if (got < 4)
        return 0;
    auto word = [](const char* p) {
        return static_cast<qint32>((quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16)
            | (quint32(quint8(p[2])) << 8) | quint32(quint8(p[3])));
    };
    if (word(head) == 1)
        return 1;
    if (std::memcmp(head, "QJC", 3) == 0)
        return got == 7 ? word(head + 3) : 0;
    if (std::memcmp(head, "QJS", 3) == 0)
        return -1;
    return 0;
}

qint64 bytesLeft(QDataStream& stream)
{
    QIODevice* device = stream.device();
    if (!device || device->isSequential())
        return -1;
    return device->size() - device->pos();
}

void progressStep(ScanFile& scan)
{
    if (scan.headerOnly || !scanProgressCallbacks.step)
        return;
    ++scan.progressCount;
    scanProgressStep(static_cast<unsigned>(scan.progressCount), 0, false);
}

} // namespace qjc

namespace {

constexpr int kCorrupt = ScanFileDamaged;
// A compressed or plain mask record takes at least its name length, five
// header words and its word-block length.
constexpr qint64 kMinimumMaskRecord = 4 + 5 * 4 + 4;

using qjc::good;

// ---- header parameters by id (absent ids give the fallback) ----

// The raw readers' rules: a real value outside the int range reads as 0.
using rawscan::paramDouble;
using rawscan::paramInt;

int paramKind(const ScanFile& scan, int id)
{
    const auto it = scan.parameters.find(id);
    return it == scan.parameters.end() ? 0 : it->second.kind;
}

// ---- sections ----

bool readHeaderFields(QDataStream& s, ScanFile& f, int version)
{
    s >> f.byteOrderWord >> f.hasScannerPoseFlag;
    for (float& v : f.scannerPosition)
        s >> v;
    for (float& v : f.scannerOrientation)
        s >> v;
    s >> f.useElevationRemainder;
    double beam[3] = { 0, 0, 0 };
    s >> beam[0] >> beam[1] >> beam[2];
    f.beamDirection = Vector3d(beam[0], beam[1], beam[2]);
    s >> f.elevationOffset >> f.elevationVelocity >> f.mirrorCorrectionAngle >> f.rangeToReference;
    s >> f.rangeOffsetApplied >> f.rangeOffset >> f.headerFlagA >> f.headerFlagB >> f.scannerID;
    s >> f.ambiguityInterval >> f.headerFloatA >> f.width >> f.height >> f.rawParam3 >> f.rawParam20;
    s >> f.fullWidth >> f.fullHeight >> f.azimuthStepDeg >> f.elevationStepDeg >> f.rawParam45;
    s >> f.columnSubsample >> f.rowSubsample >> f.filterBank;
    for (float& v : f.calibrationFloats)
        s >> v;
    s >> f.lineStatisticsMarker;
    // One word, read as the float presence flag and (version 2) as the
    // table's file position.
    quint32 tableWord = 0;
    s >> tableWord;
    std::memcpy(&f.columnTablePresent, &tableWord, 4);
    if (version == 2)
        f.columnTablePosition = static_cast<std::int32_t>(tableWord);
    s >> f.layersPresent >> f.singleRevolution;
    if (version == 2) {
        qint32 converted = 0;
        s >> converted;
        f.convertedWith = static_cast<std::uint32_t>(converted);
    } else {
        float unused = 0;
        s >> unused;
        f.convertedWith = 0;
    }
    s >> f.hasIntensityFlag >> f.hasRangeFlag >> f.hasXYZFlag >> f.headerFlagE >> f.headerFlagC >> f.headerFlagD;
    if (!good(s))
        return false;
    // The image size decides the size of every mask made for the scan.
    return f.width >= 0 && f.height >= 0 && imageMaskWordCount(f.width, f.height) >= 0;
}

// 0 when the block was read; else the status. A block whose memory cannot be
// had clears the scan.
int readParameterBlock(QDataStream& s, ScanFile& f)
{
    quint32 size = 0;
    s >> size;
    const qint64 left = qjc::bytesLeft(s);
    if (!good(s) || size > 0x7fffffffu || (left >= 0 && qint64(size) > left))
        return kCorrupt;
    unsigned char* block = new (std::nothrow) unsigned char[size ? size : 1]();
    if (!block) {
        f.clear(false);
        return ScanOutOfMemory;
    }
    if (size && s.readRawData(reinterpret_cast<char*>(block), static_cast<int>(size)) != static_cast<int>(size)) {
        delete[] block;
        return kCorrupt;
    }
    // The parsed records point into the block they came from.
    f.parameters.clear();
    delete[] f.parameterBlock;
    f.parameterBlock = block;
    f.parameterBlockSize = static_cast<std::int32_t>(size);
    f.parameterEndIndex = walkParameterBlock(block, static_cast<int>(size), f.parameters);
    return 0;
}

void applyMirrorCorrection(ScanFile& f)
{
    if (f.mirrorCorrectionAngle == 0.0f)
        f.mirrorCorrectionAngle = static_cast<float>(paramDouble(f, 15005, 0.0));
    f.setMirrorCorrectionAngle(f.mirrorCorrectionAngle);
}

// The target area: targetCount, slotCount and slotCount slots. Version 2
// keeps the orientation of an oriented target in the next free slot after
// the targets. Answers false (nothing added after the fault) when the counts
// do not fit the area or a record is damaged.
bool readTargetArea(QDataStream& s, ScanFile& f, int version)
{
    QIODevice* device = s.device();
    qint32 targetCount = 0;
    qint32 slotCount = 0;
    s >> targetCount >> slotCount;
    const qint64 left = qjc::bytesLeft(s);
    if (!good(s) || slotCount < 0 || targetCount < 0 || targetCount > slotCount
        || (left >= 0 && qint64(slotCount) * Target::RecordSize > left))
        return false;
    const qint64 start = device->pos();
    qint32 nextExtra = targetCount;
    for (qint32 i = 0; i < targetCount; ++i) {
        if (!device->seek(start + qint64(i) * Target::RecordSize))
            return false;
        Target target;
        s >> target;
        if (!good(s))
            return false;
        if (version == 2 && target.hasOrientation) {
            if (nextExtra < slotCount) {
                Target extra;
                device->seek(start + qint64(nextExtra) * Target::RecordSize);
                s >> extra;
                if (!good(s))
                    return false;
                ++nextExtra;
                target.orientation = extra.position;
            } else {
                target.hasOrientation = false;
            }
        }
        f.addTargetToMap(f.targets, target);
    }
    return device->seek(start + qint64(slotCount) * Target::RecordSize);
}

// The column records after the range block: count, then four int32 each.
// 0, or the status of the failure.
int readLineInfoTable(QDataStream& s, std::vector<LineInfo>& out)
{
    qint32 count = 0;
    s >> count;
    const qint64 left = qjc::bytesLeft(s);
    if (!good(s) || count < 0 || (left >= 0 && qint64(count) * 16 > left))
        return kCorrupt;
    try {
        out.reserve(out.size() + static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return ScanOutOfMemory;
    }
    for (qint32 i = 0; i < count; ++i) {
        LineInfo info;
        s >> info.value[0] >> info.value[1] >> info.value[2] >> info.value[3];
        out.push_back(info);
    }
    return good(s) ? 0 : kCorrupt;
}

// The status of a line store that did not end in its good state.
int storeFailure(const LineStore& store)
{
    return store.outOfMemory ? ScanOutOfMemory : kCorrupt;
}

// Azimuth encoder counts from one column to the next, from the records at
// 10% and 45% of the scan. The counts rise, or fall for the model-2 scans of
// older converters, and the counter wraps once a turn. Between the two
// records the head turns about 126 degrees (a third of the columns, which
// cover half a turn when split into front and back, a whole turn when not),
// so a jump of more than half a turn either way is the counter wrapping,
// and only that is taken out.
float countsPerColumn(const ScanFile& f)
{
    const size_t n = f.lineInfo.size();
    const long long l = static_cast<long long>(0.1 * n);
    const long long h = static_cast<long long>(0.45 * n);
    if (n == 0 || h - l <= 0)
        return 0.0f;
    const double cl = f.lineInfo[static_cast<size_t>(l)].value[3];
    const double ch = f.lineInfo[static_cast<size_t>(h)].value[3];
    const double turn = f.azimuthCountsPerTurn;
    double counts = ch - cl;
    if (counts < -turn / 2)
        counts += turn;
    else if (counts > turn / 2)
        counts -= turn;
    return static_cast<float>(counts / static_cast<double>(h - l));
}

// The offset table a whole block read kept must point into the block just
// read; anything else is a damaged table that a later load would follow.
bool offsetsInside(const LineStore& store, qint64 blockStart, qint64 blockEnd)
{
    for (std::int32_t offset : store.lineOffsets)
        if (offset < blockStart || offset >= blockEnd)
            return false;
    return true;
}

// 0, or the status of the failure.
int readLineBlock(QDataStream& s, LineStore& store, bool loadAll, const std::list<LoadBox>& boxes, int width)
{
    if (!loadAll)
        return store.readBlockBoxes(s, boxes, width) == 1 && store.storeStatus == 1 ? 0 : storeFailure(store);
    const qint64 start = s.device()->pos();
    if (store.readBlock(s) != 1 || store.storeStatus != 1)
        return storeFailure(store);
    if (!offsetsInside(store, start, s.device()->pos())) {
        store.release();
        store.storeStatus = 0;
        return kCorrupt;
    }
    return 0;
}

void beginProgress(ScanFile& f, int total)
{
    if (!scanFileProgressEnabled || !scanProgressCallbacks.begin)
        return;
    if (scanProgressBegin("Loading " + qjc::loadingName, total, false) == 0) {
        f.progressShown = true;
        f.progressCount = scanProgressQuery();
        if (!f.headerOnly)
            scanProgressStep(static_cast<unsigned>(f.progressCount), total, false);
    }
}

bool sameMask(const ImageMask& a, const ImageMask& b)
{
    return a.getType() == b.getType() && std::strcmp(a.getScanName(), b.getScanName()) == 0;
}

bool holdsMaskLike(ScanFile& f, const ImageMask& mask, int firstNew)
{
    int i = 0;
    for (ListNode<ImageMask>* node = f.masks.head; node && i < firstNew; node = node->next, ++i)
        if (node->item && sameMask(*node->item, mask))
            return true;
    return false;
}

bool appendNewMask(ScanFile& f, int type)
{
    ImageMask* mask = new (std::nothrow) ImageMask("", type, f.width, f.height, true, true);
    if (!mask || !mask->isAllocated() || !f.masks.addTail(mask)) {
        delete mask;
        return false;
    }
    return true;
}

// Reads maskCount masks. On a later load of the same file the masks it
// already holds (same type and scan name) are not appended a second time.
int readMaskList(QDataStream& s, ScanFile& f, bool compressed, bool reloading, std::string& lastName)
{
    qint32 count = 0;
    s >> count;
    const qint64 left = qjc::bytesLeft(s);
    if (!good(s) || count < 0 || (left >= 0 && qint64(count) * kMinimumMaskRecord > left))
        return kCorrupt;
    const int heldBefore = f.masks.count;
    for (qint32 i = 0; i < count; ++i) {
        ImageMask* mask = new (std::nothrow) ImageMask();
        if (!mask)
            return ScanOutOfMemory;
        const int result = compressed ? mask->readCompressed(s) : mask->readFrom(s);
        if (result != 0 || !good(s)) {
            delete mask;
            return result == ScanOutOfMemory ? ScanOutOfMemory : kCorrupt;
        }
        lastName = mask->getScanName();
        if ((reloading && holdsMaskLike(f, *mask, heldBefore)) || !f.masks.addTail(mask))
            delete mask;
    }
    if (count == 0 && !(reloading && f.hasImageMask(DeletionMask)))
        appendNewMask(f, DeletionMask);
    return 0;
}

int stop(ScanFile& f, int statusValue)
{
    f.status = statusValue;
    return statusValue;
}

// The values of an image as the line stores hold them: a column counts as 32
// values at least, as each has memory of its own however short it is.
qint64 storedValues(const ScanFile& f)
{
    return qint64(std::max(f.width, 0)) * qint64(std::max(f.height, 32));
}

// An image this file could not hold is damaged: every pixel has at least two
// bytes in one layer, and deflate shrinks them at most about 1032 to 1.
bool imageFitsFile(QDataStream& s, const ScanFile& f)
{
    const qint64 fileBytes = s.device() ? s.device()->size() : 0;
    return f.width >= 0 && f.height >= 0 && storedValues(f) * 2 <= (fileBytes + 1024) * 1032;
}

// The image's pixels have to come from a layer. Without a layer that holds
// lines only a small image passes (as in the raw readers, before their first
// sample): the masks made over a larger one (a whole-image bit array each)
// would follow the header's claim alone.
bool layersCanFillImage(const ScanFile& f)
{
    if ((f.hasIntensityFlag == 1 && f.intensity.hasLines()) || (f.hasRangeFlag == 1 && f.range.hasLines())
        || (f.hasFineRange && f.fineRange.hasLines()) || (f.hasEncoder && f.encoder.hasLines()))
        return true;
    return rawscan::imageFillable(qint64(f.width) * f.height, 0);
}

bool applyHeaderParameters(ScanFile& f);

int readVersion1(QDataStream& s, ScanFile& f)
{
    f.loadedFormat = 1;
    qint32 version = 0;
    s >> version;
    f.qjcVersionNumber = version;
    if (!readHeaderFields(s, f, 1))
        return stop(f, kCorrupt);
    f.lineStatisticsPresent = false;
    lineStatisticsPresent = false;
    beginProgress(f, (f.hasIntensityFlag ? 4 : 2) + (f.hasRangeFlag ? 1 : 0));
    f.setMirrorCorrectionAngle(f.mirrorCorrectionAngle);
    if (const int failed = readParameterBlock(s, f))
        return stop(f, failed);
    applyMirrorCorrection(f);
    // The header names the scanner type as in version 2; without its range,
    // point and intensity providers every pixel would sit at the scanner.
    if (!applyHeaderParameters(f))
        return f.status;

    if (f.hasIntensityFlag == 1) {
        if (!readTargetArea(s, f, 1))
            return stop(f, kCorrupt);
        qjc::progressStep(f);
    }
    if (f.headerOnly)
        return f.status;

    // As in version 2: an image larger than the file could hold is damaged.
    const qint64 pixels = storedValues(f);
    if (!imageFitsFile(s, f))
        return stop(f, kCorrupt);

    if (f.hasIntensityFlag == 1) {
        // The store is made anew and would forget the scanner model its
        // encoding field holds.
        const std::int32_t model = f.intensity.encoding;
        if (!f.intensity.readLegacyBlock(s, f.byteOrderWord, pixels) || f.intensity.storeStatus != 1)
            return stop(f, storeFailure(f.intensity));
        f.intensity.encoding = model;
        qjc::progressStep(f);
    }
    if (f.hasRangeFlag == 1) {
        if (!f.range.readLegacyBlock(s, f.byteOrderWord, pixels) || f.range.storeStatus != 1)
            return stop(f, storeFailure(f.range));
        if (const int failed = readLineInfoTable(s, f.lineInfo))
            return stop(f, failed);
        f.azimuthCountsPerColumn = countsPerColumn(f);
        qjc::progressStep(f);
    }
    if (!layersCanFillImage(f))
        return stop(f, kCorrupt);
    std::string lastName;
    if (const int failed = readMaskList(s, f, false, false, lastName))
        return stop(f, failed);
    f.combinedMask.create(lastName.c_str(), DrawMask, f.width, f.height);
    f.ensureMirrorNormal();
    f.fileRead = true;
    qjc::progressStep(f);
    return 1;
}

// Header parameters that select the scanner model and its corrections.
// False (status 39) for an unknown scanner type.
bool applyHeaderParameters(ScanFile& f)
{
    if (!f.headerOnly) {
        const int type = paramInt(f, 1, 0) & 0x7fffffff;
        int model = 0;
        switch (type) {
        case 14:
            model = 0;
            break;
        case 114:
        case 115:
            model = 1;
            break;
        case 214:
        case 215:
        case 216:
            model = 2;
            if (f.convertedWith < 3960006u)
                f.reversedAzimuth = true;
            break;
        case 7100:
            model = -1;
            break;
        default:
            f.status = ScanUnrecognisedFormat;
            return false;
        }
        f.selectRangeEncoding(model);
    }
    const long long twiceColumns = 2LL * paramInt(f, 4, 0);
    // A header without columns gives no divisor; the default stays.
    if (twiceColumns != f.width && f.width != 0)
        f.columnDivisor = static_cast<std::int32_t>(twiceColumns / f.width);
    f.setElevationEncoderGain(paramDouble(f, 15011, 0.0));
    f.azimuthCountsPerTurn = paramInt(f, 74, 36000);
    f.elevationCountsPerTurn = paramInt(f, 73, 20000);
    const int kind = paramKind(f, 15001);
    if (kind == ScanParameter::Int)
        f.sensorModel = paramInt(f, 15001, f.sensorModel);
    else if (kind == ScanParameter::Double)
        f.sensorModel = paramInt(f, 15001, 0);
    if (f.sensorModel == 1005) {
        f.remainderElevationOffset = f.elevationOffset;
        static const int entries[][2] = { { 0, 15500 }, { 1, 15501 }, { 2, 15518 }, { 3, 15519 }, { 4, 15502 },
            { 5, 15503 }, { 8, 15504 }, { 9, 15505 }, { 10, 15514 }, { 11, 15515 }, { 12, 15516 }, { 13, 15506 },
            { 14, 15507 }, { 15, 15517 }, { 18, 15508 }, { 19, 15509 }, { 20, 15510 }, { 21, 15511 }, { 22, 15512 },
            { 23, 15513 } };
        for (const auto& entry : entries)
            f.calibration[entry[0]] = paramDouble(f, entry[1], 0.0);
        if (std::fabs(paramDouble(f, 15500, 0.0)) > 1000.0)
            for (double& value : f.calibration)
                value = 0.0;
        f.calibrationValid = true;
    }
    f.rangeDriftStart = paramDouble(f, 428, 0.0);
    f.rangeDriftPerColumn = paramDouble(f, 427, 0.0);
    f.rangeOffsetBase = static_cast<float>(paramDouble(f, 425, 0.0));
    f.rangeOffsetZero = static_cast<float>(paramDouble(f, 410, 0.0));
    return true;
}

int readVersion2(QDataStream& s, ScanFile& f, std::list<LoadBox>& boxes)
{
    f.loadedFormat = 2;
    QIODevice* device = s.device();
    const bool hadLoadedBoxes = !f.partialBoxes.empty();
    bool loadAll = false;
    bool headerNeeded = false;
    f.planBoxLoad(boxes, loadAll, headerNeeded);
    const bool reloading = !headerNeeded || hadLoadedBoxes;

    if (headerNeeded) {
        char signature[3];
        qint32 version = 0;
        s.readRawData(signature, 3);
        s >> version;
        f.qjcVersionNumber = version;
        if (!readHeaderFields(s, f, 2))
            return stop(f, kCorrupt);
        if (f.columnTablePresent != 0.0f) {
            const qint64 back = device->pos();
            const qint64 size = device->size();
            if (f.columnTablePosition < qjc::ParameterBlockOffsetV2 || f.columnTablePosition > size - 4
                || !device->seek(f.columnTablePosition))
                return stop(f, kCorrupt);
            f.lineInfo.clear();
            if (const int failed = readLineInfoTable(s, f.lineInfo))
                return stop(f, failed);
            device->seek(back);
        }
        f.lineStatisticsPresent = f.lineStatisticsMarker > 0.0f;
        lineStatisticsPresent = f.lineStatisticsPresent;
        // The flag word is a float in the file whose truncated value names
        // the layers in its low two bits, whatever its other bits hold; a
        // value no int can hold (or NaN) names none rather than being
        // converted.
        const float lp = f.layersPresent;
        const int layers = lp > -2147483648.0f && lp < 2147483648.0f ? static_cast<int>(lp) : 0;
        f.hasEncoder = layers & 1;
        f.hasFineRange = (layers >> 1) & 1;
        if (!f.headerOnly)
            beginProgress(f, (f.hasIntensityFlag ? 4 : 2) + (f.hasRangeFlag ? 1 : 0) + (f.hasEncoder ? 1 : 0));
        f.setMirrorCorrectionAngle(f.mirrorCorrectionAngle);
        if (const int failed = readParameterBlock(s, f))
            return stop(f, failed);
        applyMirrorCorrection(f);
        if (!applyHeaderParameters(f))
            return f.status;
        if (f.hasIntensityFlag == 1 && !readTargetArea(s, f, 2))
            return stop(f, kCorrupt);
        qjc::progressStep(f);
        qjc::progressStep(f);
    } else {
        lineStatisticsPresent = f.lineStatisticsPresent;
        device->seek(0);
    }

    if (f.headerOnly) {
        f.setSourceKind(ScanImage::SourceScannerFile);
        return f.status;
    }

    // Checked before the per-pixel masks below are made and filled.
    if (!imageFitsFile(s, f))
        return stop(f, kCorrupt);
    // The boxes as asked for; the line stores clamp the list to their lines.
    const std::list<LoadBox> requested = boxes;

    if (f.hasIntensityFlag == 1) {
        if (const int failed = readLineBlock(s, f.intensity, loadAll, boxes, f.width))
            return stop(f, failed);
        qjc::progressStep(f);
        qjc::progressStep(f);
    }
    if (f.hasRangeFlag == 1) {
        if (const int failed = readLineBlock(s, f.range, loadAll, boxes, f.width))
            return stop(f, failed);
        f.lineInfo.clear();
        if (const int failed = readLineInfoTable(s, f.lineInfo))
            return stop(f, failed);
        f.azimuthCountsPerColumn = countsPerColumn(f);
        qjc::progressStep(f);
        qjc::progressStep(f);
    }
    if (f.hasFineRange) {
        if (const int failed = readLineBlock(s, f.fineRange, loadAll, boxes, f.width))
            return stop(f, failed);
        f.fineRange.setPacking(f.width, f.height);
        if (f.fineRange.storeStatus != 1)
            return stop(f, kCorrupt);
    }
    if (f.hasEncoder) {
        if (const int failed = readLineBlock(s, f.encoder, loadAll, boxes, f.width))
            return stop(f, failed);
    }
    if (!layersCanFillImage(f))
        return stop(f, kCorrupt);

    // The columns this load adds, for the scan's PartialMask.
    ImageMask loadedColumns("", PartialMask, f.width, f.height, true, true);
    if (!requested.empty()) {
        loadedColumns.fill(false);
        for (const LoadBox& box : requested) {
            const int first = std::max(0, box.firstColumn);
            const int end = std::min(f.width, box.endColumn);
            // A box outside the image marks nothing: the header's row count
            // alone (unbounded when the image has no columns) sets no pace.
            if (first >= end)
                continue;
            for (int r = 0; r < f.height; ++r)
                loadedColumns.setBits(r, first, end);
        }
    }

    std::string lastName;
    if (const int failed = readMaskList(s, f, true, reloading, lastName))
        return stop(f, failed);

    f.rangeWrapMasks.clear();
    for (ListNode<ImageMask>* node = f.masks.head; node; node = node->next)
        if (node->item && node->item->getType() == LongRangeMask)
            f.rangeWrapMasks.push_back(node->item);

    f.limitMasksCreated = false;
    for (int type : { TooNearMask, TooFarMask, TooLowMask, TooHighMask })
        if (!f.hasImageMask(type) && appendNewMask(f, type))
            f.limitMasksCreated = true;
    qjc::progressStep(f);

    if (!boxes.empty()) {
        if (ImageMask* partial = f.findImageMask(PartialMask)) {
            partial->realBitwiseOr(loadedColumns);
        } else {
            ImageMask* mask = new (std::nothrow) ImageMask("", PartialMask, f.width, f.height, true, true);
            if (mask && mask->isAllocated() && f.masks.addTail(mask))
                *mask = loadedColumns;
            else
                delete mask;
        }
    }

    if (headerNeeded)
        f.combinedMask.create(lastName.c_str(), DrawMask, f.width, f.height);
    else
        f.ensureMirrorNormal();
    qjc::progressStep(f);
    return 1;
}

} // namespace

int ScanFile::readQJC(QDataStream& stream, std::list<LoadBox>& requestedBoxes)
{
    qjc::prepareStream(stream);
    status = ScanFileReadOk;
    progressShown = false;
    const int version = qjc::detectVersion(stream);
    if (version < 0) {
        qjcVersionNumber = 0;
        return stop(*this, ScanIsQjsNotQjc);
    }
    int result = 1;
    if (version == 1) {
        result = readVersion1(stream, *this);
    } else if (version == 2) {
        // The planner notes the requested columns as loaded; a read that
        // stops before the lines (header only, or a damaged file) has not
        // loaded them, and a later request must still read them.
        const std::list<LoadBox> loadedBefore = partialBoxes;
        const bool fileReadBefore = fileRead;
        result = readVersion2(stream, *this, requestedBoxes);
        if (result != 1) {
            partialBoxes = loadedBefore;
            fileRead = fileReadBefore;
        }
    } else {
        // Neither version: nothing of the file is read, and the open must
        // not report a successful read of it.
        qjcVersionNumber = version;
        return stop(*this, ScanUnrecognisedFormat);
    }
    if (result != 1)
        return result;

    for (int i = 0; i < 4; ++i)
        clipWindow[i] = paramInt(*this, 61 + i, 0);
    syncMasks();
    setSourceKind(SourceScannerFile);
    buildIntensityLookup();
    return 1;
}
