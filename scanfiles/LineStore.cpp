#include "scanfiles/LineStore.h"

#include "math/WorkerPool.h"
#include "platform/LargeBuffer.h"
#include "scanimage/ImageMask.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"
#include "scanimage/ZlibBlock.h"
#include "scanfiles/ScanUtilities.h"

#include <QFileDevice>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <limits>
#include <cmath>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

namespace {

// Limit of the offset count a block may declare.
constexpr std::int32_t kOffsetCountLimit = 0x3fffffff;
// Bytes of samples inflated into one shared piece of memory.
constexpr std::int64_t kSamplesRun = std::int64_t(6) << 20;

// Bytes a line record takes at the least: its length word and one byte,
// after the two statistics doubles when the records carry them.
qint64 minimumRecordSize()
{
    return (lineStatisticsPresent ? 16 : 0) + 4 + 1;
}

// Bytes left in the stream's device, or -1 when it cannot tell (a sequential
// device); sizes read from a block are checked against it before anything is
// allocated.
qint64 bytesLeft(QDataStream& stream)
{
    QIODevice* device = stream.device();
    if (!device || device->isSequential())
        return -1;
    return device->size() - device->pos();
}

bool streamOk(const QDataStream& stream)
{
    return stream.status() == QDataStream::Ok;
}

} // namespace

qint64 LineStore::positionLimit = std::numeric_limits<std::int32_t>::max();
qint64 LineStore::readPieceBytes = qint64(16) << 20;

LineStore::LineStore() = default;

LineStore::~LineStore()
{
    release();
}

void LineStore::fail(bool memory)
{
    release();
    storeStatus = 0;
    outOfMemory = memory;
}

bool LineStore::makeLines(std::int32_t count, std::int32_t length, bool plain)
{
    // Storage offsets are ints (as in the files): a store reaching past them
    // cannot be held.
    const qint64 span = count > 0 ? qint64(count - 1) * length * 2 : 0;
    if (span > std::numeric_limits<std::int32_t>::max()
        || qint64(storageBase) + span > std::numeric_limits<std::int32_t>::max())
        return false;
    try {
        lines.clear();
        lines.reserve(static_cast<size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            const int offset = static_cast<int>(storageBase + qint64(i) * length * 2);
            std::unique_ptr<ScanLine> line;
            if (plain) {
                line = std::make_unique<ScanLine>(length, offset, ScanLineRaw, i, owner);
                if (line->getStatus() != ScanLineRaw && length > 0)
                    return false; // its values could not be allocated
            } else {
                line = std::make_unique<ScanLine>(length, offset, i, owner);
            }
            lines.push_back(std::move(line));
        }
        lineOffsets.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void LineStore::create(std::int32_t count, std::int32_t length, std::int32_t, std::int32_t base)
{
    storeStatus = 1;
    columnsPerCell = 1;
    rowsPerCell = 1;
    bitsPerPixel = 16;
    encoding = 0;
    storageBase = base;
    if (count == 0) {
        release();
        lineLength = length;
        return;
    }
    release();
    if (count < 0 || count > MaxLineCount || length < 0) {
        fail();
        return;
    }
    lineCount = count;
    lineLength = length;
    statisticsValid = false;
    if (!makeLines(count, length, false))
        fail(true);
}

bool LineStore::createRaw(std::int32_t count, std::int32_t length, std::int32_t base)
{
    storeStatus = 1;
    columnsPerCell = 1;
    rowsPerCell = 1;
    bitsPerPixel = 16;
    encoding = 0;
    storageBase = base;
    release();
    if (count < 0 || count > MaxLineCount || length < 0) {
        fail();
        return false;
    }
    lineCount = count;
    lineLength = length;
    statisticsValid = false;
    if (!makeLines(count, length, true)) {
        fail(true);
        return false;
    }
    return true;
}

void LineStore::release()
{
    lineCount = 0;
    lineLength = 0;
    lines.clear();
    lines.shrink_to_fit();
    lineOffsets.clear();
    lineOffsets.shrink_to_fit();
}

void LineStore::setOwner(ScanImage* newOwner, DecompressNotice notice)
{
    owner = newOwner;
    decompressNotice = notice;
}

ScanLine* LineStore::getLine(int i) const
{
    if (lines.empty() || i < 0 || i >= lineCount || static_cast<size_t>(i) >= lines.size())
        return nullptr;
    return lines[static_cast<size_t>(i)].get();
}

bool LineStore::hasData(int i) const
{
    const ScanLine* l = getLine(i);
    return l && l->getStatus() != ScanLineEmpty;
}

void LineStore::setLine(int i, const std::uint16_t* values)
{
    ScanLine* line = getLine(i);
    if (!line || !values)
        return;
    const ScanLineStatus s = line->getStatus();
    if (s != ScanLineDecompressed && s != ScanLineRaw)
        return;
    if (s == ScanLineDecompressed && !line->makeRaw())
        return;
    line->setSamples(values);
}

void LineStore::lineStatistics(int i)
{
    if (ScanLine* line = getLine(i))
        line->computeStatistics();
}

std::uint16_t LineStore::get(int column, int row) const
{
    if (lines.empty() || column < 0 || row < 0)
        return 0;
    if (static_cast<long long>(column) >= static_cast<long long>(lineCount) * columnsPerCell)
        return 0;
    ScanLine* line = getLine(column / columnsPerCell);
    if (!line)
        return 0;
    switch (line->getStatus()) {
    case ScanLineEmpty:
        return 0;
    case ScanLineCompressed:
        // Inflated on first touch and kept plain: neighbouring pixels of the
        // same column are nearly always read next.
        if (!line->makeRaw())
            return 0;
        break;
    default:
        break;
    }
    if (!isPacked())
        return line->getSample(row);
    const std::uint16_t cell = line->getSample(row / rowsPerCell);
    const int slot = (column % columnsPerCell) * rowsPerCell + row % rowsPerCell;
    return static_cast<std::uint16_t>((cell >> (slot * bitsPerPixel)) & 0xF);
}

void LineStore::getColumn(int column, int rows, std::uint16_t* out) const
{
    if (rows <= 0)
        return;
    ScanLine* line = nullptr;
    if (!lines.empty() && column >= 0 && static_cast<long long>(column) < static_cast<long long>(lineCount) * columnsPerCell)
        line = getLine(column / columnsPerCell);
    bool readable = line != nullptr;
    if (readable && line->getStatus() == ScanLineEmpty)
        readable = false;
    else if (readable && line->getStatus() == ScanLineCompressed)
        readable = line->makeRaw();
    if (!readable) {
        std::fill(out, out + rows, std::uint16_t(0));
        return;
    }
    if (isPacked()) {
        for (int row = 0; row < rows; ++row)
            out[row] = get(column, row);
        return;
    }
    const std::uint16_t* samples = line->getSamples();
    const int present = samples ? std::max(0, std::min(rows, line->getSampleCount())) : 0;
    std::copy(samples, samples + present, out);
    std::fill(out + present, out + rows, std::uint16_t(0));
}

const std::uint16_t* LineStore::columnValues(int column, int rows, std::uint16_t* room) const
{
    if (rows > 0 && !isPacked()) {
        const ScanLine* line = getLine(column);
        const ScanLineStatus s = line ? line->getStatus() : ScanLineEmpty;
        if ((s == ScanLineRaw || s == ScanLineDecompressed) && line->getSamples() && line->getSampleCount() >= rows)
            return line->getSamples();
    }
    getColumn(column, rows, room);
    return room;
}

int LineStore::inflateLines(int first, int end)
{
    first = std::max(first, 0);
    end = std::min(end, static_cast<int>(lines.size()));
    if (first >= end)
        return 0;
    // Each line owns its data, so lines can be inflated side by side; what
    // each ends as is what get leaves, whatever the number of threads. The
    // samples of a run of lines go into one piece of memory the run shares,
    // large enough to come in huge pages: fresh memory taken a line at a
    // time costs a page fault every few kilobytes, and on some machines the
    // faults take longer than the inflating.
    const std::int64_t lineBytes = std::max<std::int64_t>(64, 2LL * lineLength);
    const std::int64_t perRun = std::max<std::int64_t>(8, kSamplesRun / lineBytes);
    std::atomic<int> failed{0};
    parallelBlocks(end - first, perRun, [&](std::int64_t, std::int64_t from, std::int64_t to) {
        size_t values = 0;
        for (std::int64_t i = first + from; i < first + to; ++i) {
            const ScanLine* line = lines[static_cast<size_t>(i)].get();
            if (line && line->getStatus() == ScanLineCompressed && !line->isDamaged())
                values += static_cast<size_t>(line->getSampleCount());
        }
        std::shared_ptr<void> run;
        if (values > 0)
            run.reset(orv::platform::allocateLarge(values * sizeof(std::uint16_t)), orv::platform::freeLarge);
        std::uint16_t* place = static_cast<std::uint16_t*>(run.get());
        for (std::int64_t i = first + from; i < first + to; ++i) {
            ScanLine* line = lines[static_cast<size_t>(i)].get();
            if (!line || line->getStatus() != ScanLineCompressed)
                continue;
            if (place && !line->isDamaged()) {
                if (line->makeRawIn(place, run))
                    place += line->getSampleCount();
                else
                    ++failed;
            } else if (!line->makeRaw()) {
                ++failed;
            }
        }
    });
    return failed;
}

std::uint16_t LineStore::getByIndex(int index) const
{
    if (lineCount <= 0 || index < 0)
        return 0;
    return get(index % lineCount, index / lineCount);
}

void LineStore::setPacking(int imageWidth, int imageHeight)
{
    if (storeStatus != 1 || lines.empty() || lineLength == 0)
        return;
    // A factor below 1 would divide by zero in every later read; such a
    // store is read unpacked.
    columnsPerCell = std::max(1, imageWidth / lineCount);
    rowsPerCell = std::max(1, imageHeight / lineLength);
    bitsPerPixel = 16 / (columnsPerCell * rowsPerCell);
    if (bitsPerPixel < 1)
        bitsPerPixel = 1;
}

int LineStore::computeStatistics(int& low, int& high, int columnStep)
{
    low = 1000000;
    high = -1;
    double sum = 0.0;
    double sumSquares = 0.0;
    long long count = 0;
    if (columnStep < 1)
        columnStep = 1;
    const long long columns = static_cast<long long>(lineCount) * columnsPerCell;
    const long long rows = static_cast<long long>(lineLength) * rowsPerCell;
    for (long long c = 0; c < columns; c += columnStep) {
        for (long long r = 0; r < rows; r += 4) {
            const int v = get(static_cast<int>(c), static_cast<int>(r));
            if (v == 0 || (v & 1) == 0)
                continue;
            ++count;
            sum += v / 2.0;
            const double half = v / 2;
            sumSquares += half * half;
            if (v > high)
                high = v;
            else if (v < low)
                low = v;
        }
    }
    double mean = 0.0;
    double deviation = 0.0;
    if (count >= 3) {
        mean = sum / count;
        const double variance = (sumSquares - sum * sum / count) / (count - 1);
        deviation = variance > 0.0 ? std::sqrt(variance) : 5e3;
    }
    if (mean - 2.0 * deviation > low)
        low = static_cast<int>(mean - 2.0 * deviation);
    const double upper = mean + (encoding != 0 ? 1.5 : 3.0) * deviation;
    if (upper < high)
        high = static_cast<int>(upper);
    if (high <= low) {
        high = 1;
        low = 0;
    }
    high *= 2;
    low *= 2;
    highValue = high;
    lowValue = low;
    statisticsValid = true;
    return high;
}

std::uint16_t LineStore::rangeScaledIntensity(int column, int row, const LineStore& rangeStore, bool longRange) const
{
    double d = rangeStore.get(column, row) * 0.001;
    if (longRange)
        d += 65.536;
    double v = get(column, row);
    if (encoding == 1 && d < 3.0) {
        if (d < 0.0001)
            d = 0.0001;
        v = std::min(65535.0, std::trunc(v / d * 3.0));
    }
    if (d > 5.0) {
        if (encoding != 1)
            v = v * std::exp(0.1082215 * (d - 5.0));
        v = std::trunc(std::min(v, 65535.0));
    }
    return static_cast<std::uint16_t>(v);
}

std::uint16_t LineStore::rangeScaledIntensityByIndex(int index, const LineStore& rangeStore) const
{
    if (lineCount <= 0 || index < 0)
        return 0;
    return rangeScaledIntensity(index % lineCount, index / lineCount, rangeStore, false);
}

void LineStore::compressAll()
{
    for (auto& line : lines)
        if (line)
            line->compress();
}

bool LineStore::clampBoxes(std::list<LoadBox>& boxes) const
{
    const auto count = static_cast<std::uint32_t>(lineCount);
    const auto length = static_cast<std::uint32_t>(lineLength);
    for (LoadBox& box : boxes) {
        if (static_cast<std::uint32_t>(box.firstColumn) > count)
            box.firstColumn = 0;
        if (static_cast<std::uint32_t>(box.endColumn) > count)
            box.endColumn = lineCount;
        if (box.hasRows) {
            if (static_cast<std::uint32_t>(box.firstRow) > length)
                box.firstRow = 0;
            if (static_cast<std::uint32_t>(box.endRow) > length)
                box.endRow = lineLength;
        }
        if (static_cast<std::uint32_t>(box.endColumn) < static_cast<std::uint32_t>(box.firstColumn))
            box.endColumn = box.firstColumn;
        if (static_cast<std::uint32_t>(box.endRow) < static_cast<std::uint32_t>(box.firstRow))
            box.endRow = box.firstRow;
    }
    return true;
}

bool LineStore::halve(int factor)
{
    if (factor < 1 || lines.empty())
        return factor >= 1;
    std::vector<int> kept;
    try {
        const int half = lineCount / 2;
        for (int i = 0; i < half - 1; i += factor)
            kept.push_back(i);
        for (int i = half; i < lineCount - 1; i += factor)
            kept.push_back(i);
        std::vector<std::unique_ptr<ScanLine>> newLines;
        newLines.reserve(kept.size());
        for (int i : kept)
            newLines.push_back(std::move(lines[static_cast<size_t>(i)]));
        const int newCount = static_cast<int>(newLines.size());
        for (int i = 0; i < newCount; ++i) {
            // The front half of a revolution runs the other way round, so
            // its lines keep the last value of each step.
            lineSubsampleFromStepEnd = i < newCount / 2;
            if (newLines[static_cast<size_t>(i)])
                newLines[static_cast<size_t>(i)]->subsample(factor);
        }
        lineSubsampleFromStepEnd = false;
        lines = std::move(newLines);
        lineCount = newCount;
        lineLength /= factor;
        storeStatus = 1;
        lineOffsets.assign(static_cast<size_t>(newCount), 0);
        statisticsValid = false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void LineStore::pack(int cellColumns, int cellRows)
{
    if (cellColumns == 3)
        cellColumns = 4;
    if (cellRows == 3)
        cellRows = 4;
    if (cellColumns < 1 || cellRows < 1)
        return;
    storeStatus = 1;
    bitsPerPixel = std::max(1, 16 / (cellColumns * cellRows));
    const int newCount = lineCount / cellColumns;
    const int newLength = lineLength / cellRows;
    if (newCount == 0 || lines.empty())
        return;
    std::vector<std::unique_ptr<ScanLine>> packed;
    std::vector<std::uint16_t> values(static_cast<size_t>(newLength));
    try {
        packed.reserve(static_cast<size_t>(newCount));
        for (int i = 0; i < newCount; ++i) {
            auto line = std::make_unique<ScanLine>(newLength, storageBase + i * newLength * 2, ScanLineRaw, i, owner);
            if (newLength > 0 && line->getStatus() != ScanLineRaw)
                throw std::bad_alloc();
            // The source lines of this cell column, found and inflated once
            // rather than for every pixel as get would (a large scan has
            // hundreds of millions of pixels); an unpacked store only.
            ScanLine* sources[4] = {nullptr, nullptr, nullptr, nullptr};
            const bool direct = !isPacked() && cellColumns <= 4;
            if (direct) {
                for (int k = 0; k < cellColumns; ++k) {
                    ScanLine* source = getLine(k + cellColumns * i);
                    if (source && source->getStatus() == ScanLineCompressed && !source->makeRaw())
                        source = nullptr;
                    if (source && source->getStatus() == ScanLineEmpty)
                        source = nullptr;
                    sources[k] = source;
                }
            }
            // A cell column whose source lines are all empty packs to zeros;
            // sparse scans have many such lines, and walking their pixels
            // one by one would only add zeros.
            const bool allEmpty = direct && std::none_of(sources, sources + cellColumns, [](ScanLine* s) { return s; });
            if (allEmpty)
                std::fill(values.begin(), values.end(), std::uint16_t(0));
            for (int j = 0; !allEmpty && j < newLength; ++j) {
                std::uint32_t cell = 0;
                int n = 0;
                for (int k = 0; k < cellColumns; ++k)
                    for (int l = 0; l < cellRows; ++l, ++n) {
                        const int row = l + cellRows * j;
                        const std::uint16_t value = direct
                            ? (sources[k] ? sources[k]->getSample(row) : std::uint16_t(0))
                            : get(k + cellColumns * i, row);
                        cell += static_cast<std::uint32_t>(value) << (n * bitsPerPixel);
                    }
                values[static_cast<size_t>(j)] = static_cast<std::uint16_t>(cell);
            }
            if (newLength > 0)
                line->setSamples(values.data());
            packed.push_back(std::move(line));
        }
    } catch (const std::bad_alloc&) {
        fail(true);
        return;
    }
    columnsPerCell = cellColumns;
    rowsPerCell = cellRows;
    lines = std::move(packed);
    lineCount = newCount;
    lineLength = newLength;
    lineOffsets.assign(static_cast<size_t>(newCount), 0);
    statisticsValid = false;
}

void LineStore::printStatus() const
{
    std::cout << "Image Size [X,Y]: " << lineCount << " " << lineLength << std::endl;
    int compressed = 0;
    int decompressed = 0;
    int empty = 0;
    int raw = 0;
    long long memory = 0;
    bool pass = true;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const ScanLine* line = lines[static_cast<size_t>(i)].get();
        if (!line) {
            std::cout << "Error: Invalid line pointer " << i << std::endl;
            pass = false;
            continue;
        }
        if (!line->checkConsistency(lineLength, true)) {
            std::cout << "Error on Line: " << i << std::endl;
            pass = false;
        }
        switch (line->getStatus()) {
        case ScanLineCompressed:
            ++compressed;
            break;
        case ScanLineDecompressed:
            ++decompressed;
            break;
        case ScanLineEmpty:
            ++empty;
            break;
        case ScanLineRaw:
            ++raw;
            break;
        }
        memory += line->getCompressedLength();
        if (line->getSamples())
            memory += 2LL * line->getSampleCount();
    }
    std::cout << (pass ? "ImageStatus: Pass " : "ImageStatus: Fail ") << std::endl;
    std::cout << "   Compressed Lines: " << compressed << std::endl;
    std::cout << "   Decompressed Lines: " << decompressed << std::endl;
    std::cout << "   Empty Lines: " << empty << std::endl;
    std::cout << "   Raw Lines: " << raw << std::endl;
    std::cout << "   Memory usage: " << memory << " bytes" << std::endl;
    std::cout << std::endl;
}

int LineStore::writeBlock(QDataStream& stream, const std::list<PartialRect>& partials, ImageMask* mask,
                          bool keepMaskedPixels)
{
    QIODevice* device = stream.device();
    if (!device)
        return 0;
    const bool maskMatches = mask && mask->getWidth() == lineCount && mask->getHeight() == lineLength;
    const int start = scanProgressQuery();

    stream << static_cast<qint32>(lineCount) << static_cast<qint32>(lineLength);
    blockPosition = device->pos();
    lineOffsets.resize(static_cast<size_t>(std::max(0, lineCount)), 0);
    const auto writeOffsets = [&]() {
        stream << static_cast<qint32>(lineOffsets.size());
        for (std::int32_t offset : lineOffsets)
            stream << static_cast<qint32>(offset);
    };
    writeOffsets();

    ScanLine emptyLine(lineLength, 0, 0, owner);
    const int step = std::max(1, lineCount / 50);
    bool ok = true;
    if (!partials.empty()) {
        std::vector<char> marked(static_cast<size_t>(std::max(0, lineCount)), 0);
        for (const PartialRect& rect : partials) {
            const int first = std::max(0, rect.firstColumn);
            const int end = std::min(lineCount, rect.endColumn);
            for (int c = first; c < end; ++c) {
                marked[static_cast<size_t>(c)] = 1;
                // Only a mask of the store's own size can be marked: any
                // other would be addressed outside its bits.
                if (!keepMaskedPixels && maskMatches) {
                    const int rowEnd = std::min(lineLength, rect.endRow);
                    for (int r = std::max(0, rect.firstRow); r < rowEnd; ++r)
                        mask->setBit(r, c);
                }
            }
        }
        for (int c = 0; c < lineCount; ++c) {
            if (device->pos() > positionLimit)
                return BlockTooLarge;
            lineOffsets[static_cast<size_t>(c)] = static_cast<std::int32_t>(device->pos());
            ScanLine* line = lines[static_cast<size_t>(c)].get();
            if (marked[static_cast<size_t>(c)] && line) {
                ScanLine copy;
                if (copy.assign(*line) && copy.getStatus() != ScanLineEmpty && copy.makeRaw()) {
                    if (decompressNotice)
                        decompressNotice(owner, c);
                    const int n = copy.getSampleCount();
                    for (int r = 0; r < n; ++r)
                        if (!maskMatches || !mask->testBit(r, c))
                            copy.setSample(r, 0);
                }
                ok = copy.write(stream) && ok;
            } else {
                ok = emptyLine.write(stream) && ok;
            }
            if (c % step == 0)
                scanProgressStep(static_cast<unsigned>(start + c / 2));
        }
    } else {
        for (int c = 0; c < lineCount; ++c) {
            if (device->pos() > positionLimit)
                return BlockTooLarge;
            lineOffsets[static_cast<size_t>(c)] = static_cast<std::int32_t>(device->pos());
            ScanLine* line = lines[static_cast<size_t>(c)].get();
            ok = (line ? line->write(stream) : emptyLine.write(stream)) && ok;
            if ((c / 2) % step == 0)
                scanProgressStep(static_cast<unsigned>(start + c / 2));
        }
    }

    const qint64 end = device->pos();
    device->seek(blockPosition);
    writeOffsets();
    device->seek(end);
    return ok ? 1 : 0;
}

bool LineStore::readRecord(QDataStream& stream, int line)
{
    ScanLine* target = lines[static_cast<size_t>(line)].get();
    return target && target->read(stream) && streamOk(stream);
}

// The records are read from the device in large pieces instead of one read
// and one copy through the stream's device buffer per record, and the lines
// take their records on all cores. Each line gets the very bytes, lengths and
// statistics that reading record after record gives it. The bulk read stops
// at the first record it cannot take whole (cut short, a length the file
// cannot hold, or a device it cannot read in pieces): the device is then left
// at that record and next at its line, and the record-by-record read goes on
// from there and meets the fault as it always has.
namespace {

// Slices of a piece read side by side.
constexpr qint64 kReadSlice = qint64(1) << 20;

// Reads up to bytes bytes of device, which stands at the file position at,
// into into and leaves the device after them. A plain file open for reading
// only is read in slices on all cores: copying out of the page cache into
// fresh memory, and the kernel clearing that memory on its first touch, is
// most of the time of a bulk read, and one thread does it at a fraction of
// what the memory allows. Returns what device->read would: the bytes read,
// or -1 when nothing could be.
qint64 readPiece(QIODevice* device, qint64 at, unsigned char* into, size_t bytes)
{
    auto* file = qobject_cast<QFileDevice*>(device);
    const int fd = file && !(device->openMode() & QIODevice::WriteOnly) ? file->handle() : -1;
    const qint64 want = static_cast<qint64>(bytes);
    if (fd < 0 || want < 2 * kReadSlice || workerThreadCount() < 2 || device->pos() != at)
        return device->read(reinterpret_cast<char*>(into), want);
    std::vector<qint64> got(static_cast<size_t>(blockCount(want, kReadSlice)), 0);
    parallelBlocks(want, kReadSlice, [&](std::int64_t block, std::int64_t from, std::int64_t to) {
        got[static_cast<size_t>(block)] = orv::platform::readFileAt(fd, at + from, into + from, to - from);
    });
    // Only the bytes up to the first short slice are whole: the file may end
    // inside the piece.
    qint64 total = 0;
    for (const qint64 slice : got) {
        if (slice < 0) {
            if (total == 0)
                return -1;
            break;
        }
        // Every slice before this one came back whole, so this one starts at total.
        const qint64 asked = std::min(kReadSlice, want - total);
        total += slice;
        if (slice < asked)
            break;
    }
    if (!device->seek(at + total))
        return -1;
    return total;
}

} // namespace

bool LineStore::readRecordsInBulk(QDataStream& stream, int& next)
{
    QIODevice* device = stream.device();
    // The statistics are two doubles of eight bytes in the streams of this
    // format; a stream set to write doubles as floats is read record by
    // record.
    const bool eightByteDoubles = stream.version() < QDataStream::Qt_4_6
        || stream.floatingPointPrecision() == QDataStream::DoublePrecision;
    if (!device || device->isSequential() || !eightByteDoubles || next >= lineCount)
        return true;
    const bool bigEndian = stream.byteOrder() == QDataStream::BigEndian;
    const auto word = [bigEndian](const unsigned char* p, int bytes) {
        std::uint64_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v = bigEndian ? (v << 8) | p[k] : v | (std::uint64_t(p[k]) << (8 * k));
        return v;
    };
    const auto toDouble = [](std::uint64_t bits) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    const size_t head = lineStatisticsPresent ? 16 : 0;
    const qint64 fileSize = device->size();

    struct Record {
        size_t at; // of the bytes, in the piece
        std::int32_t length;
        double mean, variance;
    };
    std::vector<Record> records;
    // The lines point into the piece their record came in: a piece stays
    // while a line needs it, and a new one is taken for what follows.
    std::shared_ptr<void> piece;
    unsigned char* bytes = nullptr;
    size_t room = 0; // bytes the piece can hold
    qint64 base = device->pos(); // file position of piece[0]
    size_t have = 0; // bytes read into the piece
    size_t at = 0; // start of the next record in the piece
    bool memory = true;
    for (;;) {
        // Every whole record in the piece.
        records.clear();
        bool stop = false;
        size_t needed = head + 4;
        while (next + static_cast<qint64>(records.size()) < lineCount) {
            const size_t left = have - at;
            if (left < head + 4)
                break;
            const unsigned char* p = bytes + at;
            const std::int32_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(word(p + head, 4)));
            const qint64 after = base + static_cast<qint64>(at + head + 4);
            if (n < 0 || n > fileSize - after) {
                stop = true;
                break;
            }
            if (left < head + 4 + static_cast<size_t>(n)) {
                needed = head + 4 + static_cast<size_t>(n);
                break;
            }
            records.push_back({at + head + 4, n, head ? toDouble(word(p, 8)) : 0.0, head ? toDouble(word(p + 8, 8)) : 0.0});
            at += head + 4 + static_cast<size_t>(n);
        }
        if (!records.empty()) {
            std::atomic<bool> failed{false};
            const int first = next;
            parallelBlocks(static_cast<std::int64_t>(records.size()), 32,
                [&](std::int64_t, std::int64_t from, std::int64_t to) {
                    for (std::int64_t k = from; k < to; ++k) {
                        const Record& r = records[static_cast<size_t>(k)];
                        ScanLine* line = lines[static_cast<size_t>(first + k)].get();
                        if (head)
                            line->setStatistics(r.mean, r.variance);
                        if (!line->setRecord(bytes + r.at, r.length, piece))
                            failed = true;
                    }
                });
            next += static_cast<int>(records.size());
            if (failed) {
                memory = false;
                break;
            }
        }
        if (stop || next >= lineCount)
            break;
        // A new piece, no larger than what is left of the file unless one
        // record needs more, begins with the part of a record the last one
        // ended with and is filled up from the device.
        const qint64 rest = fileSize - base - static_cast<qint64>(at);
        room = std::max(needed, static_cast<size_t>(std::max<qint64>(0, std::min(readPieceBytes, rest))));
        std::shared_ptr<void> fresh(orv::platform::allocateLarge(room), orv::platform::freeLarge);
        if (!fresh.get())
            break;
        unsigned char* freshBytes = static_cast<unsigned char*>(fresh.get());
        if (have > at)
            std::memcpy(freshBytes, bytes + at, have - at);
        piece = std::move(fresh);
        bytes = freshBytes;
        base += static_cast<qint64>(at);
        have -= at;
        at = 0;
        const qint64 got = readPiece(device, base + static_cast<qint64>(have), bytes + have, room - have);
        if (got <= 0)
            break;
        have += static_cast<size_t>(got);
    }
    device->seek(base + static_cast<qint64>(at));
    return memory;
}

int LineStore::readBlock(QDataStream& stream)
{
    release();
    qint32 count = 0;
    qint32 length = 0;
    qint32 offsetCount = 0;
    stream >> count >> length >> offsetCount;
    // A damaged block ends the read of the layer with a failure rather than
    // leaving an empty layer and reading on from the wrong place.
    if (!streamOk(stream) || count < 0 || count > MaxLineCount || length < 0 || offsetCount < 0
        || offsetCount >= kOffsetCountLimit || offsetCount != count) {
        fail();
        return 0;
    }
    const qint64 left = bytesLeft(stream);
    if (left >= 0 && 4LL * offsetCount + minimumRecordSize() * count > left) {
        fail();
        return 0;
    }
    std::vector<std::int32_t> offsets;
    try {
        offsets.resize(static_cast<size_t>(offsetCount));
    } catch (const std::bad_alloc&) {
        fail(true);
        return 0;
    }
    for (auto& offset : offsets)
        stream >> offset;
    if (!streamOk(stream)) {
        fail();
        return 0;
    }
    lineCount = count;
    lineLength = length;
    if (!makeLines(count, length, false)) {
        fail(true);
        return 0;
    }
    lineOffsets = std::move(offsets);
    int bulk = 0;
    if (!readRecordsInBulk(stream, bulk)) {
        fail(true);
        return 0;
    }
    for (int i = bulk; i < count; ++i) {
        if (!readRecord(stream, i)) {
            fail(streamOk(stream)); // a record the stream still holds: memory
            return 0;
        }
    }
    storeStatus = 1;
    statisticsValid = false;
    return 1;
}

std::list<LoadBox> LineStore::linesOfColumns(const std::list<LoadBox>& boxes, int imageWidth) const
{
    const long long perLine = imageWidth > 0 && lineCount > 0 ? std::max(1, imageWidth / lineCount) : 1;
    std::list<LoadBox> out(boxes);
    if (perLine > 1) {
        for (LoadBox& box : out) {
            // A line holds the columns [perLine * i, perLine * (i + 1)): the
            // box needs every line that holds one of its columns.
            const long long end = (static_cast<long long>(box.endColumn) + perLine - 1) / perLine;
            box.firstColumn = static_cast<std::int32_t>(box.firstColumn / perLine);
            box.endColumn = static_cast<std::int32_t>(std::min<long long>(end, std::numeric_limits<std::int32_t>::max()));
        }
    }
    clampBoxes(out);
    return out;
}

int LineStore::readBlockBoxes(QDataStream& stream, const std::list<LoadBox>& boxes, int imageWidth)
{
    QIODevice* device = stream.device();
    if (!device) {
        fail();
        return 0;
    }
    const bool firstLoad = lines.empty();
    if (firstLoad) {
        // First load of the file: sizes and offsets come from the block.
        release();
        qint32 count = 0;
        qint32 length = 0;
        stream >> count >> length;
        if (!streamOk(stream) || count < 0 || count > MaxLineCount || length < 0) {
            fail();
            return 0;
        }
        lineCount = count;
        lineLength = length;
        blockPosition = device->pos();
        qint32 offsetCount = 0;
        stream >> offsetCount;
        if (!streamOk(stream) || offsetCount < 0 || offsetCount >= kOffsetCountLimit || offsetCount != count) {
            fail();
            return 0;
        }
        const qint64 left = bytesLeft(stream);
        if (left >= 0 && 4LL * offsetCount + minimumRecordSize() * count > left) {
            fail();
            return 0;
        }
        std::vector<std::int32_t> offsets;
        try {
            offsets.resize(static_cast<size_t>(offsetCount));
        } catch (const std::bad_alloc&) {
            fail(true);
            return 0;
        }
        for (auto& offset : offsets)
            stream >> offset;
        if (!streamOk(stream)) {
            fail();
            return 0;
        }
        // Every record lies after the table and inside the file; an offset
        // elsewhere means the table is damaged.
        const qint64 firstRecord = device->pos();
        const qint64 size = device->isSequential() ? -1 : device->size();
        for (std::int32_t offset : offsets) {
            if (offset < firstRecord || (size >= 0 && offset >= size)) {
                fail();
                return 0;
            }
        }
        if (!makeLines(count, length, false)) {
            fail(true);
            return 0;
        }
        lineOffsets = std::move(offsets);
        lineCount = count;
        lineLength = length;
        storeStatus = 1;
        statisticsValid = false;
    }

    // A first load that fails leaves nothing; a later one leaves the lines
    // earlier loads read (the line being read stays empty).
    const auto failed = [this, firstLoad, &stream]() {
        const bool memory = streamOk(stream); // a record the stream still holds
        if (firstLoad)
            fail(memory);
        outOfMemory = memory;
        return 0;
    };
    const size_t stored = std::min(lineOffsets.size(), lines.size());
    for (const LoadBox& box : linesOfColumns(boxes, imageWidth)) {
        for (int c = box.firstColumn; c < box.endColumn && static_cast<size_t>(c) < stored; ++c) {
            const ScanLine* line = lines[static_cast<size_t>(c)].get();
            if (line && line->getStatus() != ScanLineEmpty)
                continue;
            if (!device->seek(lineOffsets[static_cast<size_t>(c)]) || !readRecord(stream, c))
                return failed();
        }
    }

    // Leave the stream after the block: the last record is read (again). A
    // last line loaded before is passed over, not read into: a damaged file
    // must not cost it.
    if (stored > 0) {
        const size_t last = stored - 1;
        const ScanLine* line = lines[last].get();
        bool ok = device->seek(lineOffsets[last]);
        if (ok && line && line->getStatus() != ScanLineEmpty) {
            ScanLine passed(lineLength, 0, static_cast<int>(last), owner);
            ok = passed.read(stream) && streamOk(stream);
        } else if (ok) {
            ok = readRecord(stream, static_cast<int>(last));
        }
        if (!ok)
            return failed();
    }
    return 1;
}

bool LineStore::readLegacyBlock(QDataStream& stream, int fileByteOrder, qint64 maxValues)
{
    qint32 count = 0;
    qint32 length = 0;
    qint32 base = 0;
    stream >> count >> length >> base;
    if (!streamOk(stream) || count < 0 || length < 0) {
        fail();
        return false;
    }
    const bool rowsFollow = fileByteOrder == getHostByteOrder();
    const qint64 left = bytesLeft(stream);
    // Each line costs memory of its own (its record and buffers) even when
    // short or empty: it counts as 32 values at least.
    const qint64 values = qint64(count) * std::max<qint32>(length, 32);
    // Row records are deflated, so they cannot be much shorter than a
    // thousandth of the values they hold.
    if (rowsFollow && left >= 0
        && (minimumRecordSize() * length > left || 2 * values > 1100LL * std::max<qint64>(left, 1))) {
        fail();
        return false;
    }
    if (!rowsFollow && values > std::max<qint64>(maxValues, 0)) {
        fail();
        return false;
    }
    if (!createRaw(count, length, base))
        return false;
    if (!rowsFollow)
        return true;

    ScanLine row(count, 0, 0, owner);
    // Rows whose data holds values, and rows that gave at least one: a block
    // whose rows hold data but gave none is damaged, not a blank layer.
    int rowsWithData = 0;
    int rowsGivingValues = 0;
    std::vector<std::uint16_t> part;
    for (int i = 0; i < length; ++i) {
        if (!row.read(stream) || !streamOk(stream)) {
            fail(streamOk(stream)); // a record the stream still holds: memory
            return false;
        }
        if (row.getStatus() == ScanLineEmpty)
            continue; // the row's values stay 0
        ++rowsWithData;
        if (row.decompress()) {
            for (int j = 0; j < count; ++j)
                lines[static_cast<size_t>(j)]->setSample(i, row.getSample(j));
            row.dropSamples();
            ++rowsGivingValues;
            continue;
        }
        if (!row.isDamaged()) {
            fail(true);
            return false;
        }
        // A row that is not a whole row keeps the values its data inflates
        // to, from the first line on (a row of another width, or cut short);
        // the lines it does not reach, and a row whose data does not inflate
        // at all, stay 0.
        try {
            part.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            fail(true);
            return false;
        }
        const std::size_t values = inflatePrefix(row.getCompressedData(), static_cast<size_t>(row.getCompressedLength()),
                                       part.data(), part.size() * sizeof(std::uint16_t))
            / sizeof(std::uint16_t);
        for (std::size_t j = 0; j < values; ++j)
            lines[j]->setSample(i, qFromLittleEndian(part[j]));
        if (values > 0)
            ++rowsGivingValues;
    }
    if (rowsWithData > 0 && rowsGivingValues == 0) {
        fail();
        return false;
    }
    return true;
}

std::uint16_t getDisplayValue(LineStore& store, bool wantHigh)
{
    if (!store.statisticsValid) {
        int low = 0;
        int high = 0;
        store.computeStatistics(low, high, 4);
    }
    return static_cast<std::uint16_t>((wantHigh ? store.highValue : store.lowValue) & 0xffff);
}

std::uint16_t rangeScaledIntensity(const LineStore& intensity, int column, int row, const LineStore* rangeStore)
{
    if (rangeStore)
        return intensity.rangeScaledIntensity(column, row, *rangeStore, false);
    return intensity.get(column, row);
}
