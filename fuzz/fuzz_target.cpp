// Target records and ".tgt" lists, in either byte order (first byte).
#include "FuzzSupport.h"

#include "targets/Target.h"

#include <QBuffer>
#include <QDataStream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // The order must be set before the first read, since QDataStream applies it only to what is
    // read afterwards. Bit 0 picks it and bit 1 picks the reader: 3 reads one big-endian record, 0
    // a little-endian list.
    stream.setByteOrder(data[0] & 1 ? QDataStream::BigEndian : QDataStream::LittleEndian);
    if (data[0] & 2) {
        Target target;
        stream >> target;
    } else {
        std::vector<Target> targets;
        readTargetList(stream, targets);
    }
    fuzz::clearFolder();
    return 0;
}
