// Image masks in their three stored forms: raw (inside XYZim files, either
// byte order), plain data stream and compressed data stream. The first byte
// picks the form.
#include "FuzzSupport.h"

#include "scanimage/ImageMask.h"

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
    ImageMask mask;
    switch (data[0] % 4) {
    case 0:
    case 1:
        mask.readRaw(buffer, data[0] % 4 == 1);
        break;
    case 2: {
        QDataStream stream(&buffer);
        mask.readFrom(stream);
        break;
    }
    default: {
        QDataStream stream(&buffer);
        mask.readCompressed(stream);
        break;
    }
    }
    fuzz::clearFolder();
    return 0;
}
