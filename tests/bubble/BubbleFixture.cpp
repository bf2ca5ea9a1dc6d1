/*
 * Computes each pixel of the room pattern from its column and row alone, so a test can recompute
 * any expected value, and turns scratch file names into full paths.
 */
#include "BubbleFixture.h"

#include <QFileInfo>

namespace bubbletest {

std::uint16_t roomIntensity(int column, int row)
{
    const bool light = ((column / 30) + (row / 30)) % 2 == 0;
    // With 300 rows the largest value is 40000 + 299 * 40 = 51960, within 16 bits.
    return static_cast<std::uint16_t>((light ? 40000 : 12000) + row * 40);
}

std::uint16_t roomRange(int column, int row)
{
    return static_cast<std::uint16_t>(2000 + 7 * column + 3 * row);
}

void buildRoomScan(TestScannerScan& scan, int columns, int rows)
{
    scan.build(columns, rows, roomRange, roomIntensity, 51, 1000);
    scan.elevationStepDeg = 0.5f;
}

std::string ScratchFolder::path(const std::string& name) const
{
    return dir.filePath(QString::fromStdString(name)).toStdString();
}

bool ScratchFolder::exists(const std::string& name) const
{
    return QFileInfo::exists(QString::fromStdString(path(name)));
}

long long ScratchFolder::size(const std::string& name) const
{
    return QFileInfo(QString::fromStdString(path(name))).size();
}

} // namespace bubbletest
