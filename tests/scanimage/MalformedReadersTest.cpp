// Inputs that once broke the scan image readers: each must give the
// reader's error, never undefined behaviour or a crash.

#include "scanimage/ScanStatus.h"
#include "scanimage/XYZim.h"
#include "scanimage/XYZimFile.h"
#include "scanimage/XYZimHeader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

XYZimHeader pointHeader(int width, int height, int maskCount)
{
    XYZimHeader h;
    std::memset(&h, 0, sizeof h);
    h.width = width;
    h.height = height;
    h.hasIntensity = 1;
    h.hasRange = 1;
    h.hasXYZ = 1;
    h.xyzPrecision = 1;
    h.maskCount = maskCount;
    return h;
}

} // namespace

// A header claiming billions of masks over a huge image used to overflow the
// length computation; no file can hold it, so the length is "impossible".
TEST(MalformedXYZim, HugeMaskCountIsNoFileLength)
{
    struct Case {
        int width, height, maskCount;
    };
    const Case cases[] = {
        {1 << 20, 1 << 20, INT_MAX}, // the largest image allowed
        {1094189056, 25, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(expectedXYZimFileLength(pointHeader(c.width, c.height, c.maskCount), 4), -2);
        EXPECT_EQ(expectedXYZimFileLength(pointHeader(c.width, c.height, c.maskCount), 3), -2);
    }
    // Ordinary counts still give the sum of the parts.
    const long long n = 6, words = 1;
    EXPECT_EQ(expectedXYZimFileLength(pointHeader(3, 2, 2), 4),
              xyzimV4HeaderSize + 2 * n + 2 * n + 24 * n + 2 * (4 * words + 273));
}

// Points are float or double; a header with any other precision once had
// no points counted, so a short file with a huge image passed the length
// rule and had its points allocated before the read failed.
TEST(MalformedXYZim, OddPointPrecisionIsNoFileLength)
{
    XYZimHeader h = pointHeader(3, 2, 0);
    const long long n = 6;
    for (int precision : {2, -1, 1000}) {
        SCOPED_TRACE(precision);
        h.xyzPrecision = precision;
        EXPECT_EQ(expectedXYZimFileLength(h, 4), -2);
    }
    h.xyzPrecision = 0;
    EXPECT_EQ(expectedXYZimFileLength(h, 4), xyzimV4HeaderSize + 4 * n + 12 * n);
    h.xyzPrecision = 1;
    EXPECT_EQ(expectedXYZimFileLength(h, 4), xyzimV4HeaderSize + 4 * n + 24 * n);
}

// Grid sides whose product no long long holds were multiplied before they
// were checked; the import must refuse them as a bad file.
TEST(MalformedPointImport, GridSidesTooLargeToMultiply)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char* contents[] = {
        "1111111111111 1111111111\n1 2 3\n",
        "9223372036854775807 9223372036854775807\n",
        "3 3037000500\n0 0 0\n",
    };
    for (const char* text : contents) {
        SCOPED_TRACE(text);
        const QString path = dir.filePath("grid.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        XYZim image;
        EXPECT_EQ(image.importAsciiGrid(path.toStdString()), ScanLengthMismatch);
        EXPECT_EQ(image.xyzLayer(), nullptr);
    }
}
