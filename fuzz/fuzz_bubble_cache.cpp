// Bubble cache files (".int", beside every scan): the header table over any
// bytes, then an image opened on the file as a bubble window opens it, with
// the conversions between pixels and directions that the views make from
// the header's values. The first four input bytes are the scan's width and
// height (two little-endian 16-bit numbers, as small as the fuzzer likes);
// the rest is the file.

#include "FuzzSupport.h"

#include "bubble/BubbleHeader.h"
#include "bubble/BubbleImage.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int quietBubbleMessage(const char*, int) { return 1; }

int dimension(const uint8_t* p) { return (p[0] | (p[1] << 8)) & 0x3ff; }

void convert(BubbleImage& image)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    const int columns[] = { 0, 1, w / 2 - 1, w / 2, w / 2 + 1, w - 1, image.getColumnsPerTurn() - 1 };
    const int rows[] = { 0, 1, h / 2, h - 1 };
    for (int c : columns)
        for (int r : rows) {
            double d[3];
            Vector3f first, second;
            image.pixelToDirection(c, r, d);
            image.pixelToRays(c, r, first, second, (c & 1) != 0);
            image.rangeAt(c, r);
        }
    const Vector3d points[] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0, 0, -1 }, { -1, -1, 0.5 }, { 1e-3, -2, -7 } };
    for (const Vector3d& p : points) {
        int column = 0, row = 0;
        image.pointToPixel(p, column, row, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    bubbleMessage = quietBubbleMessage;
    // A palette of an old header is dumped as a picture into the temporary
    // folder and as text on standard output: both into the private folder.
    setenv("TMPDIR", fuzz::folder().c_str(), 1);
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = dimension(data);
    const int height = dimension(data + 2);
    data += 4;
    size -= 4;

    // The table alone over a copy of the bytes, written to as a header is.
    {
        std::vector<unsigned char> block(data, data + size);
        BubbleHeader header;
        header.parse(block.data(), static_cast<int>(block.size()));
        header.getInt(20000, 10100);
        header.getDouble(20002, 0.0);
        header.setInt(20000, width);
        header.setDouble(20010, 1.5);
        header.setInt(30255, height);
    }

    const std::string path = fuzz::writeInput(data, size, "scan.int");
    {
        BubbleImage image;
        if (image.open(path, width, height))
            convert(image);
    }
    fuzz::clearFolder();
    return 0;
}
