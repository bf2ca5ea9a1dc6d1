#include "scanimage/ByteBlock.h"

#include <QIODevice>
#include <new>

bool readByteBlock(QDataStream& stream, char*& out, int& length)
{
    out = nullptr;
    qint32 n = 0;
    stream >> n;
    length = 0;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (n < 0) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    // A length larger than what the stream still holds is corrupt data: refuse
    // it before allocating, so a damaged file cannot ask for gigabytes.
    QIODevice* device = stream.device();
    if (device && !device->isSequential() && n > device->bytesAvailable()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    char* buffer = new (std::nothrow) char[n > 0 ? n : 1];
    if (!buffer)
        return false;
    if (n > 0 && stream.readRawData(buffer, n) != n) {
        delete[] buffer;
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    out = buffer;
    length = n;
    return true;
}

void writeByteBlock(QDataStream& stream, const char* data, int length)
{
    stream << static_cast<qint32>(length);
    if (length > 0)
        stream.writeRawData(data, length);
}
