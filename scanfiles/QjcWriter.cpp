// Writing of QJC working files.
//
// Layout (QDataStream, big-endian, 4-byte floats; offsets of version 2):
//   0   'Q' 'J' 'C', int32 version (2)
//   7   fixed header, 216 bytes, in the order of writeHeaderFields
//   223 parameter block: uint32 size and the raw scanner header records
//       target area (intensity scans only): int32 targetCount, int32 512,
//       512 target records of 164 bytes; version 2 keeps the orientation of
//       an oriented target in the next free slot after the targets
//       line blocks: intensity, range (followed by the LineInfo table),
//       fine range, encoder
//       int32 maskCount and the masks in compressed form
// A version-1 file has no signature (its header starts at offset 4), plain
// legacy line blocks and plain masks; it is only ever written head-only, to
// update the targets of an existing file in place.

#include "scanfiles/QjcInternal.h"
#include "scanfiles/ScanFile.h"

#include "targets/Target.h"
#include "scanfiles/ScanUtilities.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using qjc::good;

void writeHeaderFields(QDataStream& s, ScanFile& f, int version, qint64& tableWordPosition)
{
    s << f.byteOrderWord << f.hasScannerPoseFlag;
    for (float v : f.scannerPosition)
        s << v;
    for (float v : f.scannerOrientation)
        s << v;
    s << f.useElevationRemainder;
    s << f.beamDirection.x << f.beamDirection.y << f.beamDirection.z;
    s << f.elevationOffset << f.elevationVelocity << f.mirrorCorrectionAngle << f.rangeToReference;
    s << f.rangeOffsetApplied << f.rangeOffset << f.headerFlagA << f.headerFlagB << f.scannerID;
    s << f.ambiguityInterval << f.headerFloatA << f.width << f.height << f.rawParam3 << f.rawParam20;
    s << f.fullWidth << f.fullHeight << f.azimuthStepDeg << f.elevationStepDeg << f.rawParam45;
    s << f.columnSubsample << f.rowSubsample << f.filterBank;
    for (float v : f.calibrationFloats)
        s << v;
    s << f.lineStatisticsMarker;
    tableWordPosition = s.device()->pos();
    if (version == 2)
        s << f.columnTablePosition;
    else
        s << f.columnTablePresent;
    s << f.layersPresent << f.singleRevolution;
    s << static_cast<qint32>(f.convertedWith);
    s << f.hasIntensityFlag << f.hasRangeFlag << f.hasXYZFlag << f.headerFlagE << f.headerFlagC << f.headerFlagD;
}

// The target area; version 2 adds the orientation records.
void writeTargetArea(QDataStream& s, ScanFile& f, int version)
{
    QIODevice* device = s.device();
    const qint32 count = static_cast<qint32>(std::min<size_t>(f.targets.size(), qjc::TargetSlotCount));
    s << count << static_cast<qint32>(qjc::TargetSlotCount);
    const qint64 start = device->pos();
    writeTargetBlock(s, f.targets);
    if (version == 2) {
        qint64 slot = count;
        qint32 index = 0;
        // Default records that carry an orientation: one default target
        // serves them all, as it serves the filler slots.
        std::unique_ptr<Target> extra;
        for (const auto& entry : f.targets) {
            if (index++ >= count || slot >= qjc::TargetSlotCount)
                break;
            if (!entry.second.hasOrientation)
                continue;
            if (!extra)
                extra = std::make_unique<Target>();
            extra->position = entry.second.orientation;
            device->seek(start + slot * Target::RecordSize);
            s << *extra;
            ++slot;
        }
    }
    device->seek(start + qint64(qjc::TargetSlotCount) * Target::RecordSize);
}

// Gives a PartialMask its bits back however the writer leaves.
class MaskRestorer {
public:
    MaskRestorer() = default;
    MaskRestorer(const MaskRestorer&) = delete;
    MaskRestorer& operator=(const MaskRestorer&) = delete;
    ~MaskRestorer() { restore(); }
    bool take(ImageMask* mask)
    {
        saved.reset(new (std::nothrow) ImageMask(*mask));
        if (!saved || !saved->isAllocated()) {
            saved.reset();
            return false;
        }
        target = mask;
        return true;
    }
    void restore()
    {
        if (target && saved)
            *target = *saved;
        target = nullptr;
    }
    const ImageMask* copy() const { return saved.get(); }

private:
    ImageMask* target = nullptr;
    std::unique_ptr<ImageMask> saved;
};

// The partials a store is written with. A store of another size than the
// image (the packed fine range layer) cannot be cut to the rectangles: its
// columns are not the image's columns, so it is written whole.
const std::list<PartialRect>& partialsFor(
    const ScanFile& f, const LineStore& store, const std::list<PartialRect>& partials, const ImageMask* mask)
{
    static const std::list<PartialRect> none;
    if (!mask || store.lineCount != f.width || store.lineLength != f.height)
        return none;
    return partials;
}

} // namespace

bool qjc::writeHead(QDataStream& s, ScanFile& f, int version, qint64& tableWordPosition)
{
    qjc::prepareStream(s);
    f.byteOrderWord = getHostByteOrder();
    if (version == 2) {
        s.writeRawData("QJC", 3);
        s << static_cast<qint32>(2);
        if (f.sensorModel == 1005)
            f.elevationOffset = f.remainderElevationOffset;
        // Every line record this system writes carries its statistics, so
        // the file must say so whatever the scan was read from.
        f.lineStatisticsPresent = true;
        f.lineStatisticsMarker = 1.0f;
        f.layersPresent = (f.hasEncoder ? 1.0f : 0.0f) + (f.hasFineRange ? 2.0f : 0.0f);
        f.hasXYZFlag = 0;
    } else {
        s << static_cast<qint32>(1);
        if (f.lineStatisticsPresent)
            f.lineStatisticsMarker = 1.0f;
    }
    writeHeaderFields(s, f, version, tableWordPosition);

    const quint32 size = f.parameterBlock ? static_cast<quint32>(std::max(0, f.parameterBlockSize)) : 0u;
    s << size;
    if (size)
        s.writeRawData(reinterpret_cast<const char*>(f.parameterBlock), static_cast<int>(size));
    if (!good(s))
        return false;
    if (f.hasIntensityFlag == 1)
        writeTargetArea(s, f, version);
    return good(s);
}

bool ScanFile::writeQJC(QDataStream& s, const std::list<PartialRect>& partials, int version)
{
    if (version != 1 && version != 2)
        return false;
    QIODevice* device = s.device();
    if (!device)
        return false;
    qint64 tableWord = 0;

    // The PartialMask is cleared while the blocks mark what they write; the
    // restorer gives it its bits back on every way out.
    MaskRestorer restorer;
    ImageMask* partialMask = nullptr;
    if (version == 2 && !headerOnly && !partials.empty() && hasIntensityFlag == 1) {
        partialMask = findImageMask(PartialMask);
        if (!partialMask) {
            partialMask = getImageMask(PartialMask, true);
            if (partialMask)
                partialMask->create("ScratchPad", PartialMask, width, height);
        }
        if (partialMask && partialMask->getWidth() == width && partialMask->getHeight() == height
            && restorer.take(partialMask))
            partialMask->fill(false);
        else
            partialMask = nullptr;
    }

    if (!qjc::writeHead(s, *this, version, tableWord))
        return false;
    if (version == 1)
        return true;
    if (headerOnly && hasIntensityFlag == 1)
        return true;

    // The positions the file records are 32-bit: a file that would need
    // more is refused (status ScanFileTooLarge) before any is written wrong.
    bool tooLarge = false;
    const auto writeLayer = [&](LineStore& store) {
        const int result = store.writeBlock(s, partialsFor(*this, store, partials, partialMask), partialMask, false);
        tooLarge = result == LineStore::BlockTooLarge;
        return result == 1;
    };
    bool ok = true;
    if (hasIntensityFlag == 1)
        ok = writeLayer(intensity);
    if (ok && good(s)) {
        std::int32_t tablePosition = 0;
        if (hasRangeFlag == 1) {
            ok = writeLayer(range);
            tooLarge = tooLarge || (ok && device->pos() > LineStore::positionLimit);
            ok = ok && !tooLarge;
            if (ok) {
                tablePosition = static_cast<std::int32_t>(device->pos());
                s << static_cast<qint32>(lineInfo.size());
                for (const LineInfo& info : lineInfo)
                    s << info.value[0] << info.value[1] << info.value[2] << info.value[3];
            }
        }
        if (ok && hasFineRange == 1)
            ok = writeLayer(fineRange);
        if (ok && hasEncoder == 1)
            ok = writeLayer(encoder);
        if (ok) {
            columnTablePosition = tablePosition;
            std::memcpy(&columnTablePresent, &tablePosition, 4);
        }
    }
    if (tooLarge)
        status = ScanFileTooLarge;
    if (!ok || !good(s))
        return false;

    // The stored PartialMask keeps what the scan kept inside the partials.
    if (partialMask) {
        const ImageMask kept = *partialMask | *restorer.copy();
        *partialMask = kept;
    }
    qint32 maskCount = 0;
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        if (node->item)
            ++maskCount;
    s << maskCount;
    for (ListNode<ImageMask>* node = masks.head; node && ok; node = node->next)
        if (node->item)
            ok = node->item->writeCompressed(s);
    restorer.restore();
    if (!ok || !good(s))
        return false;

    const qint64 end = device->pos();
    device->seek(tableWord);
    s << columnTablePosition;
    device->seek(end);
    return good(s);
}
