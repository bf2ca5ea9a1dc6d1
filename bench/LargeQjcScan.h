#pragma once
// A large two-layer QJC scan for the benchmarks that load one: smooth
// ranges and noisy intensities, so that the lines compress about as well as
// a real scan's. Only benchmark programs include it.

#include "targets/TargetMap.h"
#include "scanfiles/ScanFile.h"
#include "scanimage/ScanLine.h"

#include <QDataStream>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <cstring>
#include <vector>

namespace benchscan {

// Writes columns x rows to path and gives the file's size; the compressed
// lines of both layers, as the file holds them, go to compressed. The scan
// carries the targets given.
inline qint64 writeLargeQjc(const QString& path, int columns, int rows,
    std::vector<std::vector<unsigned char>>& compressed, const TargetMap* targets = nullptr)
{
    ScanFile scan;
    if (targets)
        scan.targets = *targets;
    scan.width = columns;
    scan.height = rows;
    scan.hasIntensityFlag = 1;
    scan.hasRangeFlag = 1;
    // Parameter 1 (the scanner type) = 14, then the end record.
    std::vector<unsigned char> block(8 + 32, 0);
    block[8] = 1;
    block[10] = 4;
    block[12] = 14;
    block[24] = 0xff;
    block[25] = 0xff;
    delete[] scan.parameterBlock;
    scan.parameterBlock = new unsigned char[block.size()];
    std::memcpy(scan.parameterBlock, block.data(), block.size());
    scan.parameterBlockSize = static_cast<std::int32_t>(block.size());
    scan.parameters.clear();
    scan.parameterEndIndex = walkParameterBlock(scan.parameterBlock, scan.parameterBlockSize, scan.parameters);
    scan.intensity.create(columns, rows, 0, 0);
    scan.range.create(columns, rows, 0, 0);
    std::vector<std::uint16_t> values(static_cast<size_t>(rows));
    unsigned seed = 12345;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r)
            values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(2000 + ((c * 3 + r * 7) % 4000));
        ScanLine* line = scan.range.getLine(c);
        line->makeRaw();
        line->setSamples(values.data());
        line->compress();
        for (int r = 0; r < rows; ++r) {
            seed = seed * 1103515245u + 12345u;
            values[static_cast<size_t>(r)] = static_cast<std::uint16_t>(30000 + ((seed >> 16) & 0x3ff));
        }
        line = scan.intensity.getLine(c);
        line->makeRaw();
        line->setSamples(values.data());
        line->compress();
    }
    scan.lineInfo.assign(static_cast<size_t>(columns), LineInfo());
    for (LineStore* store : { &scan.intensity, &scan.range })
        for (int c = 0; c < columns; ++c) {
            const ScanLine* line = store->getLine(c);
            compressed.emplace_back(line->getCompressedData(), line->getCompressedData() + line->getCompressedLength());
        }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream stream(&file);
    scan.writeQJC(stream, {}, 2);
    const qint64 size = file.size();
    file.close();
    // Bring the file into the page cache.
    QFile warm(path);
    warm.open(QIODevice::ReadOnly);
    while (!warm.read(1 << 22).isEmpty()) { }
    return size;
}

// Inflates every line of compressed into a buffer of rows samples.
inline void inflateLines(const std::vector<std::vector<unsigned char>>& compressed, int rows,
    std::vector<unsigned char>& out)
{
    out.resize(2 * static_cast<size_t>(rows) + 64);
    for (const auto& line : compressed) {
        z_stream z {};
        inflateInit(&z);
        z.next_in = const_cast<unsigned char*>(line.data());
        z.avail_in = static_cast<uInt>(line.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_SYNC_FLUSH);
        inflateEnd(&z);
    }
}

} // namespace benchscan
