// QJC working scan files read from a stream, whole or by column boxes.
#include "FuzzSupport.h"

#include "scanfiles/ScanFile.h"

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
    std::list<LoadBox> boxes;
    // The low bit of the first byte asks for a single column box and its high four bits place it:
    // 0x35 gives firstColumn 3 and endColumn 7. An even byte leaves the list empty, so readQJC
    // gets no box.
    if (data[0] & 1) {
        LoadBox box;
        box.firstColumn = data[0] >> 4;
        box.endColumn = box.firstColumn + 4;
        boxes.push_back(box);
    }
    ScanFile scan;
    scan.readQJC(stream, boxes);
    fuzz::clearFolder();
    return 0;
}
