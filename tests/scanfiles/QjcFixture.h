#pragma once
// QJC test scans: a synthetic scan with every layer, header parameters,
// masks, targets and column records, and helpers that write it, read it back
// and compare two scans.

#include "SyntheticScan.h"

#include <QByteArray>
#include <QString>

#include <list>
#include <utility>
#include <vector>

namespace qjctest {

// A raw parameter block: the 8-byte preamble, one 16-byte record per value,
// the end record.
std::vector<unsigned char> parameterBlock(
    const std::vector<std::pair<int, int>>& ints, const std::vector<std::pair<int, double>>& doubles = {});
// Replaces the scan's block and parses it.
void setParameters(ScanFile& scan, const std::vector<unsigned char>& block);

// columns x rows with intensity, range, fine range and encoder layers, four
// masks (one with holes), three targets (one oriented) and column records.
void buildFullScan(SyntheticScan& scan, int columns, int rows);

bool writeFile(ScanFile& scan, const QString& path, const std::list<PartialRect>& partials = {}, int version = 2);
QByteArray writeBytes(ScanFile& scan);
// readQJC on the file; answers the scan's status.
int readFile(ScanFile& scan, const QString& path, std::list<LoadBox> boxes = {});
QByteArray fileBytes(const QString& path);
void putFileBytes(const QString& path, const QByteArray& bytes);

// Every pixel of the four layers, the first four fields of the column
// records, the targets and the non-limit masks.
void expectSameScan(ScanFile& expected, ScanFile& actual);
// The pixels of columns [first, end) of every layer.
void expectSameColumns(ScanFile& expected, ScanFile& actual, int first, int end);

int maskCountOfType(ScanFile& scan, int type);

} // namespace qjctest
