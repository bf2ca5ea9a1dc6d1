#pragma once
// Pieces shared by the QJC reader, the writer and the open and save
// operations of ScanFile. Not for use outside scanfiles/.

#include <QDataStream>

#include <cstdint>
#include <string>

class ScanFile;

namespace qjc {

// Bytes before the fixed header: the signature and the version word of a
// version-2 file; a version-1 file has only the version word.
constexpr int SignatureSize = 3;
constexpr int HeaderFieldsSize = 216;
// Offset of the parameter block.
constexpr int ParameterBlockOffsetV2 = 7 + HeaderFieldsSize;
constexpr int ParameterBlockOffsetV1 = 4 + HeaderFieldsSize;
// Offsets (version 2) of header words the open and save operations look at.
constexpr int HasIntensityOffsetV2 = 199;
constexpr int TargetSlotCount = 512;

// The file name without its folder, noted by the open operation for the
// "Loading " progress text.
extern std::string loadingName;

// Sets the data-stream conventions of the format: big-endian, 4-byte floats.
void prepareStream(QDataStream& stream);

// Whether every read or write of the stream so far succeeded.
inline bool good(const QDataStream& stream) { return stream.status() == QDataStream::Ok; }

// The version of the file on the stream's device, which is rewound to its
// start afterwards: 1, the version word of a signed file, -1 for a raw
// scanner file's signature, 0 for anything else.
int detectVersion(QDataStream& stream);

// Bytes left on the stream's device; -1 when it cannot tell.
qint64 bytesLeft(QDataStream& stream);

// One progress step of a read or write: progressCount + 1 shown, unless in
// header-only mode or without a step callback.
void progressStep(ScanFile& scan);

} // namespace qjc

namespace qjc {

// Writes the signature (version 2), the version word, the fixed header, the
// parameter block and, when the scan has an intensity layer, the target
// area. tableWordPosition receives the position of the header word that
// holds the LineInfo table position (version 2) or its presence (version 1).
// False on a device error.
bool writeHead(QDataStream& stream, ScanFile& scan, int version, qint64& tableWordPosition);

// Offset of the table word in a file of the version.
constexpr qint64 tableWordOffset(int version) { return version == 2 ? 183 : 180; }

} // namespace qjc
