// Reading and writing .XYZim files: the length rule, the two header
// versions, whole and partial reads in either byte order, and the writers.

#include "scanimage/XYZimFile.h"

#include "math/Strings.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"
#include "services/FileNames.h"
#include "services/MessageKind.h"
#include "services/SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

// Moves images between XYZim objects and .XYZim files. Both readers open the file, empty the
// image, bring the header into the version 4 layout in this machine's byte order, and hold the
// file's length against that header before they allocate a layer; layers and then masks follow in
// file order. All writing ends in writeXYZimCommon, which writes a version 4 header, the layers
// and the masks, holds the bytes written against the same length rule and only then commits. Each
// outcome is left in the image's status and returned.
static_assert(sizeof(Vector3f) == 12, "XYZ layers are read and written as packed floats");

namespace {

// Turns round each of count neighbouring fields on its own, so reverseAt(h, 88, 4, 2) reverses
// bytes 88 to 91 and then 92 to 95. The headers mix field sizes, so every run needs its own call
// with the right size.
void reverseAt(unsigned char* base, int offset, int size, int count = 1)
{
    for (int i = 0; i < count; ++i) {
        unsigned char* p = base + offset + i * size;
        std::reverse(p, p + size);
    }
}

// count is in single values, not points: a float layer of n points passes 3 * n with size 4. Sizes
// other than 2, 4 and 8 leave the data as it is.
void swapValues(void* data, long long count, int size)
{
    if (size == 2) {
        auto* p = static_cast<uint16_t*>(data);
        for (long long i = 0; i < count; ++i)
            p[i] = __builtin_bswap16(p[i]);
    } else if (size == 4) {
        auto* p = static_cast<uint32_t*>(data);
        for (long long i = 0; i < count; ++i)
            p[i] = __builtin_bswap32(p[i]);
    } else if (size == 8) {
        auto* p = static_cast<uint64_t*>(data);
        for (long long i = 0; i < count; ++i)
            p[i] = __builtin_bswap64(p[i]);
    }
}

// Reads exactly bytes bytes; QFile::read may answer less on a single call.
bool readExactly(QFile& file, void* target, long long bytes)
{
    char* p = static_cast<char*>(target);
    while (bytes > 0) {
        const qint64 got = file.read(p, bytes);
        // End of file (0) and a read error (-1) both fail here. What was read before stays in
        // target, so the caller must discard it.
        if (got <= 0)
            return false;
        p += got;
        bytes -= got;
    }
    return true;
}

// A failed write counts as 0 bytes rather than -1. The total then falls short of the expected
// length, and that is how writeXYZimCommon notices the failure before it commits.
long long writeCounted(QIODevice& file, const void* data, long long bytes)
{
    const qint64 written = file.write(static_cast<const char*>(data), bytes);
    return written > 0 ? written : 0;
}

bool hasSuffixIgnoringCase(const std::string& text, const std::string& suffix)
{
    // The comparison below runs backwards over the whole suffix and would pass the start of a
    // shorter text.
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Asks for at least one element, so an empty rectangle still gets a pointer and null means only
// that memory ran out. Numbers are left uninitialised; the caller must fill them.
template <class T> T* newArray(long long n) { return new (std::nothrow) T[n > 0 ? n : 1]; }

// A progress meter of our own, or the steps of one already running.
class ReadProgress {
public:
    ReadProgress(const std::string& title, int total)
    {
        own = scanProgressBegin(title, total) == 0;
        // A meter started by someone else keeps its position and only gets our total.
        if (!own)
            scanProgressStep(static_cast<unsigned>(scanProgressQuery()), total, false);
    }
    void step() { scanProgressAdvance(); }
    void end()
    {
        // Runs twice after a normal read, once by the explicit call and once from the destructor;
        // the flag keeps the second from closing a meter again. The destructor serves the early
        // returns that do not call end(). A meter that is not ours is left running.
        if (own && !ended)
            scanProgressEnd();
        ended = true;
    }
    ~ReadProgress() { end(); }

private:
    bool own = false;
    bool ended = false;
};

// What the shared first steps of both readers leave behind.
struct OpenedXYZim {
    QFile file;
    // True when the file's values are in the other byte order and must be turned after reading.
    bool swap = false;
    // The byte-order mark as it stands in the file. It is kept here because the header's own mark
    // is overwritten with the machine's.
    int firstByte = -1;
    // The file's own version. The header is in version 4 layout after reading, so the later steps
    // ask this field where the data starts and whether bare mask bits follow the points.
    int version = 0;
    long long fileLength = 0;
};

// Open, replace the image's contents, read and convert the header. 0, or the
// status left in the image (the message is shown).
int openAndReadHeader(XYZim& image, OpenedXYZim& opened, const std::string& path)
{
    opened.file.setFileName(toQtFileName(path));
    if (!opened.file.open(QIODevice::ReadOnly)) {
        // Up to here the image still holds its old layers and masks; only the status changes when
        // the file cannot be opened.
        image.setStatus(ScanCannotOpen);
        xyzimMessage(scanStatusMessage(ScanCannotOpen, path).c_str(), MessageError);
        return ScanCannotOpen;
    }
    // Always start empty: reading into an image that still held layers would
    // leak them and mix masks of two files.
    image.clear();
    image.setStatus(ScanUnoccupied);

    opened.fileLength = opened.file.size();
    unsigned char raw[xyzimV3HeaderSize] = {};
    // One read of the version 3 header size serves both versions, since the version is known only
    // from bytes 4 to 7. It can run past a version 4 header, so the readers seek to the start of
    // the data themselves.
    const qint64 got = opened.file.read(reinterpret_cast<char*>(raw), xyzimV3HeaderSize);
    // The byte-order mark and the version lie in the first 8 bytes; with fewer there is nothing to
    // decide on.
    if (got < 8) {
        image.setStatus(ScanLengthMismatch);
        xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
        return ScanLengthMismatch;
    }
    opened.firstByte = raw[0];
    opened.swap = raw[0] != static_cast<unsigned char>(machineByteOrder());
    int32_t version;
    std::memcpy(&version, raw + 4, 4);
    // Version 4 written in the other byte order arrives as 0x04000000, that is 67108864, and
    // becomes 4 again here. The version must be turned before it is compared below.
    if (opened.swap)
        version = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(version)));
    opened.version = version;

    XYZimHeader& header = image.getHeader();
    const int needed = version == 3 ? xyzimV3HeaderSize : xyzimV4HeaderSize;
    if (version != 3 && version != 4) {
        image.setStatus(ScanUnknownFormat);
        xyzimMessage(scanStatusText(ScanUnknownFormat), MessageError);
        return ScanUnknownFormat;
    }
    if (got < needed) {
        image.setStatus(ScanLengthMismatch);
        xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
        return ScanLengthMismatch;
    }
    if (version == 3) {
        convertXYZimV3Header(raw, opened.swap, header);
    } else {
        // A version 4 header has the same layout as XYZimHeader, so it is copied whole and swapped
        // in place.
        std::memcpy(&header, raw, xyzimV4HeaderSize);
        if (opened.swap)
            swapXYZimHeader(header);
        header.byteOrder = machineByteOrder();
    }
    return 0;
}

// Steps 8 and 9 of the readers: a zero size and the length rule.
int checkSizeAndLength(XYZim& image, const OpenedXYZim& opened, const std::string& path)
{
    const XYZimHeader& header = image.getHeader();
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass for an
    // empty image. A negative side gets past this test but not past the length rule, which answers
    // -2 for it.
    if (static_cast<long long>(header.width) * header.height == 0) {
        image.setStatus(ScanZeroSize);
        return ScanZeroSize;
    }
    switch (checkFileLength(header, opened.version, opened.fileLength)) {
    case XYZimLengthEqual:
        return 0;
    // No message here, because checkFileLength has already shown one for this case.
    case XYZimLengthUnknown:
        image.setStatus(ScanUnknownFormat);
        return ScanUnknownFormat;
    case XYZimLengthDiffers:
        break;
    }
    image.setStatus(ScanLengthMismatch);
    xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
    return ScanLengthMismatch;
}

// Reads count doubles (3 per point) and stores them as floats.
bool readDoublePoints(QFile& file, Vector3f* target, long long points, bool swap)
{
    // Doubles go through a small buffer instead of a second full layer of 24 bytes a point. 40000
    // points are read in runs of 16384, 16384 and 7232.
    constexpr long long chunkPoints = 1 << 14;
    std::vector<double> buffer(static_cast<size_t>(std::min(points, chunkPoints)) * 3);
    while (points > 0) {
        const long long now = std::min(points, chunkPoints);
        if (!readExactly(file, buffer.data(), now * 24))
            return false;
        // Must come before the narrowing to float: the bytes to turn are those of the 8-byte
        // double.
        if (swap)
            swapValues(buffer.data(), now * 3, 8);
        for (long long i = 0; i < now; ++i)
            target[i] = Vector3f(static_cast<float>(buffer[i * 3]), static_cast<float>(buffer[i * 3 + 1]),
                static_cast<float>(buffer[i * 3 + 2]));
        target += now;
        points -= now;
    }
    return true;
}

} // namespace

std::string scanStatusMessage(int status, const std::string& name)
{
    std::string text = scanStatusText(status);
    // Only the first "%s" is replaced, and the name goes in as plain text, so percent signs in a
    // path do no harm. A text without the marker comes back unchanged.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

// Gives the exact size in bytes a file with this header must have, -1 for an unknown version, or
// -2 for values no file can have; neither can equal a real length. Example: version 4, 100 x 50
// pixels, intensity, float points and one mask give n = 5000 and 157 mask words, so the header
// plus 10000 + 60000 + 901 bytes.
long long expectedXYZimFileLength(const XYZimHeader& h, int version)
{
    if (version != 3 && version != 4)
        return -1;
    if (h.width < 0 || h.height < 0 || h.maskCount < 0)
        return -2;
    const long long n = static_cast<long long>(h.width) * h.height;
    // No file holds more than 2^40 pixels; this keeps every product below
    // the range of a long long.
    if (n > (1LL << 40))
        return -2;
    const long long words = (n + 31) / 32;
    long long length = version == 3 ? xyzimV3HeaderSize : xyzimV4HeaderSize;
    if (h.hasIntensity)
        length += 2 * n;
    if (h.hasRange)
        length += 2 * n;
    // Masks belong to the XYZ part. Without points none are counted, whatever maskCount says, and
    // the readers and the writer keep to the same rule.
    if (h.hasXYZ) {
        // Points are float (0) or double (1). Any other precision is no
        // file's: were it let through with no points counted, a short file
        // would pass and the reader would allocate points it cannot read.
        if (h.xyzPrecision != 0 && h.xyzPrecision != 1)
            return -2;
        length += (h.xyzPrecision == 1 ? 24 : 12) * n;
        // Version 3 has one set of bare mask bits right after the points, without a record header.
        if (version == 3)
            length += 4 * words;
        // Every mask record takes at least its header, so a count this large
        // is no file's; checked before the product can overflow.
        const long long perMask = 4 * words + 273;
        if (h.maskCount > (1LL << 62) / perMask)
            return -2;
        length += static_cast<long long>(h.maskCount) * perMask;
    }
    return length;
}

// Shared by the readers, before they allocate, and the writer, before it commits. An unknown
// version is reported here; a differing length is left to the caller, whose message can name the
// file.
XYZimLengthCheck checkFileLength(const XYZimHeader& header, int version, long long fileLength)
{
    const long long expected = expectedXYZimFileLength(header, version);
    if (expected == -1) {
        xyzimMessage(scanStatusText(ScanUnknownFormat), MessageError);
        return XYZimLengthUnknown;
    }
    return expected == fileLength ? XYZimLengthEqual : XYZimLengthDiffers;
}

void convertXYZimV3Header(const unsigned char* source, bool swap, XYZimHeader& out)
{
    // Works on a copy, so the caller's raw bytes stay as they were read.
    unsigned char v3[xyzimV3HeaderSize];
    std::memcpy(v3, source, sizeof v3);
    if (swap) {
        reverseAt(v3, 4, 4);
        reverseAt(v3, 88, 4, 2);
        // Runs are grouped by value size, not by meaning: these five doubles, bytes 96 to 135, are
        // the two fields of view and the three direction values. The title, from byte 8, is text
        // and is not turned.
        reverseAt(v3, 96, 8, 5);
        reverseAt(v3, 136, 4, 8);
        reverseAt(v3, 168, 8, 3);
        reverseAt(v3, 264, 8, 3);
        reverseAt(v3, 360, 4, 5);
        reverseAt(v3, 384, 8, 2);
        reverseAt(v3, 400, 4, 2);
        reverseAt(v3, 408, 4, 18);
    }
    // Copies the bytes out rather than casting, since the array promises no alignment for an int.
    auto int32At = [&](int offset) {
        int32_t v;
        std::memcpy(&v, v3 + offset, 4);
        return v;
    };
    // Must come first. Fields not taken from version 3, such as the mask counts, keep their
    // defaults, and the copies below overwrite the others.
    out.setDefaults();
    std::memcpy(out.title, v3 + 8, sizeof out.title);
    out.width = int32At(88);
    out.height = int32At(92);
    std::memcpy(&out.horizontalFieldOfView, v3 + 96, 8);
    std::memcpy(&out.verticalFieldOfView, v3 + 104, 8);
    std::memcpy(out.direction, v3 + 112, 24);
    std::memcpy(out.captureTime, v3 + 136, 16);
    std::memcpy(out.captureDate, v3 + 152, 12);
    // Looks at one byte of the four at 164, after the swap above has turned them as the last of
    // the eight values from 136.
    out.posePresent = v3[164] != 0;
    std::memcpy(out.position, v3 + 168, 24);
    std::memcpy(out.orientation, v3 + 264, 24);
    out.hasIntensity = int32At(364) != 0;
    out.hasRange = int32At(368) != 0;
    out.hasXYZ = int32At(372) != 0;
    out.xyzPrecision = int32At(376);
    std::memcpy(&out.ambiguityInterval, v3 + 384, 8);
    std::memcpy(&out.standOffRange, v3 + 392, 8);
    out.numberOfBits = int32At(400);
}

// The offsets are those of the fields in XYZimHeader itself, so a change to that struct has to be
// followed here. Bytes outside the listed runs, such as 8 to 87, stay as they are. The mark is set
// last, so that it describes the turned header.
void swapXYZimHeader(XYZimHeader& header)
{
    auto* h = reinterpret_cast<unsigned char*>(&header);
    reverseAt(h, 4, 4);
    reverseAt(h, 88, 4, 2);
    reverseAt(h, 96, 8, 5);
    reverseAt(h, 136, 4, 7);
    reverseAt(h, 168, 8, 6);
    reverseAt(h, 220, 4, 2);
    reverseAt(h, 232, 8, 2);
    reverseAt(h, 248, 4, 3);
    reverseAt(h, 272, 4);
    reverseAt(h, 280, 4, 18);
    header.byteOrder = machineByteOrder();
}

int XYZim::readXYZimFile(const std::string& path)
{
    if (!hasSuffixIgnoringCase(path, ".XYZim")) {
        // Refused before anything is opened or cleared, so the image keeps its contents.
        status = ScanBadExtension;
        xyzimMessage(scanStatusText(ScanBadExtension), MessageError);
        return status;
    }
    OpenedXYZim opened;
    if (int failed = openAndReadHeader(*this, opened, path))
        return failed;
    fileByteOrder = opened.firstByte;
    QFile& file = opened.file;
    // The header read may have gone past the end of a version 4 header, so go back to where the
    // data starts.
    if (!file.seek(opened.version == 3 ? xyzimV3HeaderSize : xyzimV4HeaderSize)) {
        status = ScanLengthMismatch;
        return status;
    }

    std::cout << "Reading XYZim scan ... " << (header.hasIntensity ? "Intensity image present. " : "")
              << (header.hasRange ? "Range image present. " : "") << (header.hasXYZ ? "XYZim image present. " : "")
              << std::endl;
    ReadProgress progress(
        "Loading " + path, 1 + (header.hasIntensity ? 1 : 0) + (header.hasRange ? 1 : 0) + (header.hasXYZ ? 2 : 0));

    if (int failed = checkSizeAndLength(*this, opened, path))
        return failed;

    const long long n = static_cast<long long>(header.width) * header.height;
    const bool swap = opened.swap;
    auto outOfMemory = [&]() {
        // Frees the layers and masks taken in so far, so a failed read does not leave half an
        // image behind.
        clear();
        status = ScanNoMemory;
        xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
        progress.end();
        return status;
    };
    // The length was right when we measured it; a read that falls short now
    // means the file changed or the disk failed under us.
    auto cutShort = [&]() {
        clear();
        status = ScanLengthMismatch;
        xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
        return status;
    };

    for (int layer = 0; layer < 2; ++layer) {
        const bool present = layer == 0 ? header.hasIntensity : header.hasRange;
        if (!present)
            continue;
        // The array goes into its member before it is filled, so that clear() in cutShort frees it
        // when the read falls short.
        uint16_t* values = newArray<uint16_t>(n);
        if (!values)
            return outOfMemory();
        (layer == 0 ? intensity : range) = values;
        if (!readExactly(file, values, 2 * n))
            return cutShort();
        if (swap)
            swapValues(values, n, 2);
        progress.step();
    }

    if (header.hasXYZ) {
        xyz = newArray<Vector3f>(n);
        if (!xyz)
            return outOfMemory();
        if (header.xyzPrecision == 1) {
            if (!readDoublePoints(file, xyz, n, swap))
                return cutShort();
            // The layer in memory is float from here on and the header has to say so; the writer
            // puts out points only for precision 0.
            header.xyzPrecision = 0;
            xyzimMessage("Image has been converted from DOUBLE to FLOAT", MessageInformation);
        } else {
            if (!readExactly(file, xyz, 12 * n))
                return cutShort();
            if (swap)
                swapValues(xyz, 3 * n, 4);
        }
        progress.step();

        const int words = imageMaskWordCount(header.width, header.height);
        // Version 3 keeps its deleted pixels as bare bits. They become an ordinary DeletionMask in
        // the list, so the later steps need not know the version.
        if (opened.version == 3) {
            std::unique_ptr<uint32_t[]> bits(newArray<uint32_t>(words));
            if (!bits)
                return outOfMemory();
            if (!readExactly(file, bits.get(), 4LL * words))
                return cutShort();
            if (swap)
                swapValues(bits.get(), words, 4);
            auto* deletion = new (std::nothrow)
                ImageMask(path.c_str(), DeletionMask, header.width, header.height, bits.get(), true, true);
            // The object can exist without its bits when memory ran out, so both are tested before
            // the list takes it.
            if (!deletion || !deletion->getBits()) {
                delete deletion;
                return outOfMemory();
            }
            masks.addTail(deletion);
        }
        for (int i = 0; i < header.maskCountRead; ++i) {
            ImageMask raw;
            // Records follow one another directly, so after one that cannot be read the start of
            // the next is unknown. The loop ends there, the masks already listed stay, and the
            // load itself does not fail.
            if (!raw.readRaw(file, swap))
                break;
            // A mask of another size belongs to no pixel of this image.
            if (raw.getWidth() != header.width || raw.getHeight() != header.height)
                continue;
            // raw lives for one turn of the loop only; the list needs a mask on the heap that the
            // image can own.
            auto* copy = new (std::nothrow) ImageMask(raw);
            if (copy && copy->getBits())
                masks.addTail(copy);
            else
                delete copy;
        }
        // The combined mask must have the image's size before syncMasks brings it in line with the
        // masks just listed.
        if (!combinedMask.create(path.c_str(), DrawMask, header.width, header.height, true, true))
            return outOfMemory();
        syncMasks();
    }
    progress.step();

    status = ScanReadOk;
    file.close();
    setFileName(path);
    activeRegion[0] = activeRegion[1] = 0;
    activeRegion[2] = header.width;
    activeRegion[3] = header.height;
    progress.end();
    computeIntensityLimits(0);
    return status;
}

int XYZim::readXYZimPart(const std::string& path, int column0, int row0, int column1, int row1)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.compare(dot, std::string::npos, ".XYZim") != 0) {
        status = ScanBadExtension;
        xyzimMessage(scanStatusText(ScanBadExtension), MessageError);
        return status;
    }
    OpenedXYZim opened;
    if (int failed = openAndReadHeader(*this, opened, path))
        return failed;
    fileByteOrder = opened.firstByte;
    if (int failed = checkSizeAndLength(*this, opened, path))
        return failed;

    // The size of the whole image in the file. The header keeps it until everything is read,
    // because layer offsets and mask records are measured by it.
    const int width = header.width;
    const int height = header.height;
    if (column1 == -1 && row1 == -1) {
        // The whole image, whatever the near corner says.
        column0 = row0 = 0;
        column1 = width;
        row1 = height;
    }
    // Far edges are exclusive: for width 100, column0 may be 0 to 99 and column1 may be column0 to
    // 100. Equal edges pass and give an empty rectangle.
    const bool badColumn0 = column0 < 0 || column0 >= width;
    const bool badRow0 = row0 < 0 || row0 >= height;
    const bool badColumn1 = column1 < column0 || column1 > width;
    const bool badRow1 = row1 < row0 || row1 > height;
    if (badColumn0 || badRow0 || badColumn1 || badRow1) {
        status = ScanSubImageOutOfRange;
        if (xyzimMessage(scanStatusText(ScanSubImageOutOfRange), MessageWarningYesNo) == 0)
            return status;
        // After a "yes" only the bad edges are replaced and the good ones kept: with width 100,
        // columns 20 to 130 become 20 to 100.
        if (badColumn0)
            column0 = 0;
        if (badRow0)
            row0 = 0;
        if (badColumn1)
            column1 = width;
        if (badRow1)
            row1 = height;
    }

    // n counts the pixels in the file and moves the offsets; subN counts those of the rectangle
    // and sizes the arrays.
    const long long n = static_cast<long long>(width) * height;
    const int subWidth = column1 - column0;
    const int subHeight = row1 - row0;
    const long long subN = static_cast<long long>(subWidth) * subHeight;
    const bool swap = opened.swap;
    QFile& file = opened.file;
    auto outOfMemory = [&]() {
        clear();
        status = ScanNoMemory;
        xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
        return status;
    };
    auto cutShort = [&]() {
        clear();
        status = ScanLengthMismatch;
        xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
        return status;
    };

    // Reads the rectangle of one layer of value size bytes starting at
    // layerStart into target (subWidth values per row).
    auto readRect = [&](long long layerStart, int size, void* target) {
        char* out = static_cast<char*>(target);
        const long long rowBytes = static_cast<long long>(subWidth) * size;
        for (int r = row0; r < row1; ++r) {
            // Jumps to the first wanted value of each row. With width 1000, row 2, column0 = 10
            // and 2-byte values, that is 2010 * 2 = 4020 bytes into the layer.
            if (!file.seek(layerStart + (static_cast<long long>(r) * width + column0) * size))
                return false;
            if (!readExactly(file, out, rowBytes))
                return false;
            out += rowBytes;
        }
        return true;
    };

    // The start of each layer is counted here, because readRect leaves the file position somewhere
    // inside the layer.
    long long offset = opened.version == 3 ? xyzimV3HeaderSize : xyzimV4HeaderSize;
    for (int layer = 0; layer < 2; ++layer) {
        const bool present = layer == 0 ? header.hasIntensity : header.hasRange;
        if (!present)
            continue;
        uint16_t* values = newArray<uint16_t>(subN);
        if (!values)
            return outOfMemory();
        (layer == 0 ? intensity : range) = values;
        if (!readRect(offset, 2, values))
            return cutShort();
        if (swap)
            swapValues(values, subN, 2);
        // Moves on by the whole layer in the file, not by the part that was read.
        offset += 2 * n;
    }

    if (header.hasXYZ) {
        xyz = newArray<Vector3f>(subN);
        if (!xyz)
            return outOfMemory();
        if (header.xyzPrecision == 1) {
            std::unique_ptr<double[]> doubles(newArray<double>(3 * subN));
            if (!doubles)
                return outOfMemory();
            if (!readRect(offset, 24, doubles.get()))
                return cutShort();
            if (swap)
                swapValues(doubles.get(), 3 * subN, 8);
            for (long long i = 0; i < subN; ++i)
                xyz[i] = Vector3f(static_cast<float>(doubles[i * 3]), static_cast<float>(doubles[i * 3 + 1]),
                    static_cast<float>(doubles[i * 3 + 2]));
            header.xyzPrecision = 0;
            xyzimMessage("Image has been converted from DOUBLE to FLOAT", MessageInformation);
            offset += 24 * n;
        } else {
            if (!readRect(offset, 12, xyz))
                return cutShort();
            if (swap)
                swapValues(xyz, 3 * subN, 4);
            offset += 12 * n;
        }
        // The masks are read one after another from the current position, which must first be
        // moved past the last point.
        if (!file.seek(offset))
            return cutShort();

        // Copies a mask of the full size and cuts the copy to the rectangle. One that cannot be
        // copied or cut is dropped and reading goes on.
        auto appendCut = [&](const ImageMask& whole) {
            auto* cut = new (std::nothrow) ImageMask(whole);
            if (cut && cut->getBits() && cut->getPartial(whole, column0, row0, column1, row1, false))
                masks.addTail(cut);
            else
                delete cut;
        };
        // Mask bits are packed over the whole image without padding at row ends, so a rectangle's
        // rows need not start at a word. The full mask is read and then cut.
        const int words = imageMaskWordCount(width, height);
        if (opened.version == 3) {
            std::unique_ptr<uint32_t[]> bits(newArray<uint32_t>(words));
            if (!bits)
                return outOfMemory();
            if (!readExactly(file, bits.get(), 4LL * words))
                return cutShort();
            if (swap)
                swapValues(bits.get(), words, 4);
            ImageMask deletion(path.c_str(), DeletionMask, width, height, bits.get(), true, true);
            if (!deletion.getBits())
                return outOfMemory();
            appendCut(deletion);
        }
        for (int i = 0; i < header.maskCountRead; ++i) {
            ImageMask raw;
            if (!raw.readRaw(file, swap))
                break;
            if (raw.getWidth() == width && raw.getHeight() == height)
                appendCut(raw);
        }
        if (!combinedMask.create(path.c_str(), DrawMask, subWidth, subHeight, true, true))
            return outOfMemory();
    }
    // Only now may the header take the smaller size; everything above measured the file by the
    // full one.
    header.width = subWidth;
    header.height = subHeight;
    // Comes after the size change, since the listed masks and the combined mask already have the
    // size of the rectangle.
    if (header.hasXYZ)
        syncMasks();
    status = ScanReadOk;
    file.close();
    setFileName(path);
    activeRegion[0] = column0;
    activeRegion[1] = row0;
    activeRegion[2] = column1;
    activeRegion[3] = row1;
    computeIntensityLimits(0);
    return status;
}

namespace {

// The file-name rules, the existing-file question and the safe write shared
// by both writers. region is the rectangle to write, in image coordinates.
int writeXYZimCommon(XYZim& image, const std::string& name, int column0, int row0, int column1, int row1)
{
    XYZimHeader& header = image.getHeader();
    {
        QFile existing(toQtFileName(name));
        if (existing.open(QIODevice::ReadOnly)) {
            existing.close();
            // Returned as it is when the user keeps the old file. After a "yes" a later exit
            // replaces it.
            image.setStatus(ScanFileExists);
            if (xyzimMessage(scanStatusText(ScanFileExists), MessageWarningYesNo) == 0)
                return ScanFileExists;
        }
    }
    // Written beside the old file and renamed over it only when complete, so
    // that a failed write leaves the old file as it was.
    QSaveFile file(toQtFileName(name));
    if (!file.open(QIODevice::WriteOnly)) {
        image.setStatus(ScanNoWritePermission);
        xyzimMessage(writeFailureReason(name, file.errorString().toStdString()).c_str(), MessageError);
        return ScanNoWritePermission;
    }
    // Kept so that a refused length or a failed commit can put the image's counts back.
    const int32_t oldCounts[2] = { header.maskCount, header.maskCountRead };
    const int maskCount = image.getMasks().count;
    header.maskCount = header.maskCountRead = maskCount;

    const int width = header.width;
    const int subWidth = column1 - column0;
    const int subHeight = row1 - row0;
    const bool whole = column0 == 0 && row0 == 0 && column1 == width && row1 == header.height;

    // Size, version and byte order of the file are set in a copy, so writing a part leaves the
    // image's own size alone.
    XYZimHeader written = header;
    written.byteOrder = machineByteOrder();
    written.version = 4;
    written.width = subWidth;
    written.height = subHeight;
    long long bytes = writeCounted(file, &written, sizeof written);

    if (!header.hasIntensity && !header.hasRange && !header.hasXYZ) {
        // The header is already in the temporary file; cancelling discards it and leaves an
        // existing file untouched.
        file.cancelWriting();
        image.setStatus(ScanNothingToWrite);
        xyzimMessage(scanStatusText(ScanNothingToWrite), MessageError);
        return ScanNothingToWrite;
    }

    auto writeRect = [&](const void* layer, int size) {
        // A layer the header promises but memory lacks adds no bytes, so the length check below
        // refuses the file.
        if (!layer)
            return;
        const char* base = static_cast<const char*>(layer);
        // A whole layer lies in one piece and goes out in a single call; a part has to be gathered
        // row by row.
        if (whole) {
            bytes += writeCounted(file, base, static_cast<long long>(subWidth) * subHeight * size);
            return;
        }
        for (int r = row0; r < row1; ++r)
            bytes += writeCounted(file, base + (static_cast<long long>(r) * width + column0) * size,
                static_cast<long long>(subWidth) * size);
    };
    if (header.hasIntensity)
        writeRect(image.intensityLayer(), 2);
    if (header.hasRange)
        writeRect(image.rangeLayer(), 2);
    if (header.hasXYZ) {
        // The layer in memory is always float; a header that still says
        // double makes the length check below refuse the file.
        if (header.xyzPrecision == 0)
            writeRect(image.xyzLayer(), 12);
        for (ListNode<ImageMask>* node = image.getMasks().head; node; node = node->next) {
            // The size of a mask record is taken from how far the file position moves.
            const long long before = file.pos();
            if (whole) {
                node->item->writeRaw(file);
            } else {
                ImageMask cut(*node->item);
                // A mask that cannot be cut writes nothing but is still in maskCount. With two
                // masks counted and one written, the total is a record short and the file is
                // refused.
                if (cut.getPartial(*node->item, column0, row0, column1, row1, false))
                    cut.writeRaw(file);
            }
            bytes += file.pos() - before;
        }
    }

    // Every short write and missing piece above shows up here as a wrong total. The test uses the
    // written header, whose size is that of the rectangle, and comes before the commit, so an old
    // file survives a failure.
    if (checkFileLength(written, 4, bytes) != XYZimLengthEqual) {
        file.cancelWriting();
        header.maskCount = oldCounts[0];
        header.maskCountRead = oldCounts[1];
        image.setStatus(ScanWriteLengthMismatch);
        xyzimMessage(scanStatusMessage(ScanWriteLengthMismatch, name).c_str(), MessageError);
        return ScanWriteLengthMismatch;
    }
    // Passes true because the byte count has already vouched for the writes; an empty reason means
    // success.
    if (const std::string reason = commitSaveFileOrReason(file, true, name); !reason.empty()) {
        header.maskCount = oldCounts[0];
        header.maskCountRead = oldCounts[1];
        image.setStatus(ScanNoWritePermission);
        xyzimMessage(reason.c_str(), MessageError);
        return ScanNoWritePermission;
    }
    image.setStatus(ScanWriteOk);
    return ScanWriteOk;
}

} // namespace

int XYZim::writeXYZimFile(const std::string& path)
{
    std::string name = path;
    // A name without a dot gets the extension, so "room" becomes "room.XYZim"; the question and
    // the messages then use the full name.
    if (name.find('.') == std::string::npos) {
        name += ".XYZim";
    } else if (name.find("XYZim") == std::string::npos) {
        status = ScanBadWriteExtension;
        xyzimMessage(scanStatusText(ScanBadWriteExtension), MessageError);
        return status;
    }
    return writeXYZimCommon(*this, name, 0, 0, header.width, header.height);
}

int XYZim::writeXYZimRegion(const std::string& path, int column0, int row0, int column1, int row1)
{
    if (path.find("XYZim") == std::string::npos) {
        status = ScanBadWriteExtension;
        xyzimMessage(scanStatusText(ScanBadWriteExtension), MessageError);
        return status;
    }
    // The rectangle often comes from partials nobody checked: keep it inside
    // the image so that no layer is read outside its bounds.
    column0 = std::clamp(column0, 0, header.width);
    // The lower bound is column0, so a reversed rectangle becomes empty instead of negative: with
    // width 100, columns 80 to 30 become 80 to 80 and end in ScanNothingToWrite below.
    column1 = std::clamp(column1, column0, header.width);
    row0 = std::clamp(row0, 0, header.height);
    row1 = std::clamp(row1, row0, header.height);
    if (column1 == column0 || row1 == row0) {
        status = ScanNothingToWrite;
        xyzimMessage(scanStatusText(ScanNothingToWrite), MessageError);
        return status;
    }
    return writeXYZimCommon(*this, path, column0, row0, column1, row1);
}

int XYZim::writeActiveRegion(const std::string& path)
{
    int c0, r0, c1, r1;
    getActiveRegion(c0, r0, c1, r1);
    // The region is passed on unchecked; writeXYZimRegion clamps it and refuses an empty one.
    return writeXYZimRegion(path, c0, r0, c1, r1);
}
