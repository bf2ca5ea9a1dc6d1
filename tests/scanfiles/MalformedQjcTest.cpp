// QJC files whose header words no valid file holds: the reader gives its
// status and leaves the file as it was.

#include "QjcFixture.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace qjctest;

namespace {

// The layer flag float follows the table word in a version-2 header.
constexpr int layerFlagOffset = 187;

QByteArray withLayerFlag(QByteArray bytes, float value)
{
    quint32 word = 0;
    std::memcpy(&word, &value, 4);
    qToBigEndian(word, bytes.data() + layerFlagOffset);
    return bytes;
}

} // namespace

// A layer flag far outside the int range (or not a number) once went through
// a float-to-int conversion with no defined result.
TEST(MalformedQjc, LayerFlagOutsideAnyIntReadsWithoutConversionFault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SyntheticScan scan;
    buildFullScan(scan, 8, 6);
    const QByteArray good = writeBytes(scan);
    ASSERT_GT(good.size(), layerFlagOffset + 4);

    const float values[] = {2.14748365e9f, -3.0e9f, 1.0e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : values) {
        SCOPED_TRACE(v);
        const QString path = dir.filePath("bad.qjc");
        const QByteArray bad = withLayerFlag(good, v);
        putFileBytes(path, bad);
        ScanFile back;
        readFile(back, path);
        EXPECT_EQ(fileBytes(path), bad);
    }
}
