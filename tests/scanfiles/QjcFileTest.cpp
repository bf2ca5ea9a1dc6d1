// QJC reader and writer: round trips of both versions, the header's exact
// bytes, box loads against the full load, and damaged files.

#include "QjcFixture.h"

#include "targets/Target.h"
#include "scanimage/ScanLine.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qjctest;

namespace {

std::vector<std::string> messages;

int captureMessage(const char* text, int kind)
{
    messages.push_back(std::string(text) + "|" + std::to_string(kind));
    return 1;
}

struct QjcFile : ::testing::Test {
    void SetUp() override
    {
        messages.clear();
        previous = ScanFile::setScanFileMessageCallback(captureMessage);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ScanFile::setScanFileMessageCallback(previous); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    ScanFileMessageCallback previous = nullptr;
    QTemporaryDir dir;
};

void putBE32(QByteArray& bytes, int offset, qint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((static_cast<quint32>(value) >> (24 - 8 * i)) & 0xff);
}

qint32 getBE32(const QByteArray& bytes, int offset)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<quint8>(bytes[offset + i]);
    return static_cast<qint32>(v);
}

// Positions inside a version-2 file of the test scan.
struct Layout {
    int parameterSize;
    int targetArea; // targetCount word
    int intensityBlock; // lineCount word
};

Layout layoutOf(const QByteArray& bytes)
{
    Layout l;
    l.parameterSize = getBE32(bytes, 223);
    l.targetArea = 227 + l.parameterSize;
    l.intensityBlock = l.targetArea + 8 + 512 * Target::RecordSize;
    return l;
}

// Overwrites the deflate data of a compressed record after its two-byte
// zlib header: a block type zlib refuses.
void damageDeflateData(char* data, int length)
{
    for (int i = 2; i < length; ++i)
        data[i] = static_cast<char>(0xff);
}

// A version-1 file of the scan: the head as the version-1 writer makes it,
// then the row-wise legacy line blocks, the column records and plain masks.
// damagedRow: a row of the intensity block whose data does not inflate
// (-2: every row). lineCountFactor multiplies the line count the intensity
// block claims, its rows staying as wide as the scan.
QByteArray version1File(SyntheticScan& scan, int damagedRow = -1, int lineCountFactor = 1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream s(&buffer);
    EXPECT_TRUE(scan.writeQJC(s, {}, 1));
    auto legacyBlock = [&](LineStore& store) {
        const int claimed = &store == &scan.intensity ? scan.width * lineCountFactor : scan.width;
        s << qint32(claimed) << qint32(scan.height) << qint32(0);
        std::vector<std::uint16_t> row(static_cast<size_t>(scan.width));
        for (int r = 0; r < scan.height; ++r) {
            for (int c = 0; c < scan.width; ++c)
                row[static_cast<size_t>(c)] = store.get(c, r);
            ScanLine line(scan.width, 0, ScanLineRaw, 0, nullptr);
            line.setSamples(row.data());
            QByteArray record;
            QDataStream rs(&record, QIODevice::WriteOnly);
            line.write(rs);
            if (&store == &scan.intensity && (r == damagedRow || damagedRow == -2))
                damageDeflateData(record.data() + 20, static_cast<int>(record.size() - 20));
            // Version-1 records carry no statistics: drop the two doubles.
            s.writeRawData(record.constData() + 16, static_cast<int>(record.size() - 16));
        }
    };
    legacyBlock(scan.intensity);
    legacyBlock(scan.range);
    s << qint32(scan.lineInfo.size());
    for (const LineInfo& info : scan.lineInfo)
        s << info.value[0] << info.value[1] << info.value[2] << info.value[3];
    s << qint32(scan.masks.count);
    for (ListNode<ImageMask>* node = scan.masks.head; node; node = node->next)
        node->item->writeTo(s);
    return bytes;
}

} // namespace

TEST_F(QjcFile, Version2RoundTripKeepsEveryLayerMaskTargetAndRecord)
{
    SyntheticScan scan;
    buildFullScan(scan, 40, 30);
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));

    ScanFile back;
    EXPECT_EQ(readFile(back, path("a.qjc")), ScanFileReadOk);
    expectSameScan(scan, back);
    EXPECT_EQ(back.loadedFormat, 2);
    EXPECT_EQ(back.qjcVersionNumber, 2);
    EXPECT_EQ(back.scannerID, 4711);
    EXPECT_EQ(back.convertedWith, 3960006u);
    EXPECT_EQ(back.scannerPosition[0], 1.5f);
    EXPECT_EQ(back.scannerOrientation[2], 0.25f);
    EXPECT_EQ(back.elevationVelocity, 12.5f);
    EXPECT_EQ(back.parameterBlockSize, scan.parameterBlockSize);
    EXPECT_EQ(0, std::memcmp(back.parameterBlock, scan.parameterBlock, static_cast<size_t>(scan.parameterBlockSize)));
    EXPECT_GT(back.columnTablePosition, 223);
    EXPECT_TRUE(back.lineStatisticsPresent);
    // records 4 and 18 of 40, seven counts apart per column
    EXPECT_FLOAT_EQ(back.azimuthCountsPerColumn, 7.0f);
    EXPECT_EQ(back.clipWindow[0], 1);
    EXPECT_EQ(back.clipWindow[3], 27);
    EXPECT_DOUBLE_EQ(back.elevationEncoderGain, 0.5);
    ASSERT_EQ(back.rangeWrapMasks.size(), 1u);
    EXPECT_EQ(back.rangeWrapMasks[0]->getType(), LongRangeMask);
    EXPECT_TRUE(back.limitMasksCreated);
    for (int type : { TooNearMask, TooFarMask, TooLowMask, TooHighMask })
        EXPECT_EQ(maskCountOfType(back, type), 1) << type;
    EXPECT_EQ(back.getSourceKind(), ScanImage::SourceScannerFile);
    // the combined mask is rebuilt from the applied masks
    EXPECT_FALSE(back.combinedMask.testBit(0, 0));
    EXPECT_TRUE(back.combinedMask.testBit(1, 1)); // the clip mask is not applied

    // A second write of what was read gives the same bytes.
    back.limitMasksCreated = false;
    ScanFile again;
    ASSERT_TRUE(writeFile(back, path("b.qjc")));
    ASSERT_EQ(readFile(again, path("b.qjc")), ScanFileReadOk);
    expectSameScan(back, again);
    EXPECT_FALSE(again.limitMasksCreated);
}

TEST_F(QjcFile, HeaderBytesAreTheDocumentedLayout)
{
    ScanFile scan;
    scan.width = 3;
    scan.height = 2;
    scan.scannerID = 0x01020304;
    scan.beamDirection = Vector3d(-1.0, 0.0, 0.5);
    scan.rangeToReference = 2.0;
    scan.azimuthStepDeg = 0.5f;
    scan.elevationStepDeg = 0.25f;
    scan.convertedWith = 3960006;
    scan.hasXYZFlag = 1; // never written as set
    setParameters(scan, parameterBlock({}));
    const QByteArray bytes = writeBytes(scan);

    QByteArray want;
    auto i32 = [&want](quint32 v) {
        for (int i = 0; i < 4; ++i)
            want.append(static_cast<char>((v >> (24 - 8 * i)) & 0xff));
    };
    auto f32 = [&](float f) {
        quint32 v;
        std::memcpy(&v, &f, 4);
        i32(v);
    };
    auto f64 = [&](double d) {
        quint64 v;
        std::memcpy(&v, &d, 8);
        i32(static_cast<quint32>(v >> 32));
        i32(static_cast<quint32>(v));
    };
    want.append("QJC", 3);
    i32(2); // 3 version
    i32(1); // 7 byte order
    i32(0); // 11 scanner pose
    for (int i = 0; i < 6; ++i)
        f32(0.0f); // 15 position, 27 orientation
    i32(1); // 39 elevation remainder
    f64(-1.0); // 43 beam direction
    f64(0.0);
    f64(0.5);
    f32(0.0f); // 67 elevation offset
    f32(0.0f); // 71 velocity
    f32(0.0f); // 75 mirror correction
    f64(2.0); // 79 range to reference
    i32(0); // 87 range offset applied
    f32(0.0f); // 91 range offset
    i32(1); // 95 flag A
    i32(1); // 99 flag B
    i32(0x01020304); // 103 scanner id
    f32(0.0f); // 107 ambiguity
    f32(0.0f); // 111 float A
    i32(3); // 115 width
    i32(2); // 119 height
    i32(5); // 123
    i32(0); // 127
    i32(0); // 131 full width
    i32(0); // 135 full height
    f32(0.5f); // 139 azimuth step
    f32(0.25f); // 143 elevation step
    f32(0.0f); // 147
    i32(1); // 151 column subsample
    i32(1); // 155 row subsample
    i32(0); // 159 filter bank
    for (int i = 0; i < 4; ++i)
        f32(0.0f); // 163 calibration
    f32(1.0f); // 179 line statistics marker
    i32(0); // 183 table position: no range block
    f32(0.0f); // 187 layers
    f32(0.0f); // 191 single revolution
    i32(3960006); // 195 converted with
    i32(0); // 199 intensity
    i32(0); // 203 range
    i32(0); // 207 xyz
    i32(1); // 211 flag E
    i32(1); // 215 flag C
    i32(0); // 219 flag D
    ASSERT_EQ(want.size(), 223);
    i32(24); // 223 parameter block: preamble and end record
    want.append(QByteArray(8, '\0'));
    want.append("\xff\xff", 2);
    want.append(QByteArray(14, '\0'));
    i32(0); // no masks
    EXPECT_EQ(bytes.toHex().toStdString(), want.toHex().toStdString());
}

TEST_F(QjcFile, BoxLoadsMatchTheFullLoadAndHoldEachMaskOnce)
{
    SyntheticScan scan;
    buildFullScan(scan, 60, 20);
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    ScanFile full;
    ASSERT_EQ(readFile(full, path("a.qjc")), ScanFileReadOk);

    ScanFile boxed;
    ASSERT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 10, 20 } }), ScanFileReadOk);
    expectSameColumns(full, boxed, 10, 20);
    EXPECT_EQ(boxed.intensity.get(30, 3), 0); // not loaded
    const int masksAfterFirst = boxed.masks.count;
    ImageMask* partial = boxed.findImageMask(PartialMask);
    ASSERT_NE(partial, nullptr);
    EXPECT_TRUE(partial->testBit(4, 15));
    EXPECT_FALSE(partial->testBit(4, 25));

    ASSERT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 15, 35 } }), ScanFileReadOk);
    expectSameColumns(full, boxed, 10, 35);
    EXPECT_EQ(boxed.masks.count, masksAfterFirst);
    EXPECT_EQ(maskCountOfType(boxed, DeletionMask), 1);
    EXPECT_TRUE(partial->testBit(4, 25));
    ASSERT_EQ(boxed.partialBoxes.size(), 1u);
    EXPECT_EQ(boxed.partialBoxes.front().firstColumn, 10);
    EXPECT_EQ(boxed.partialBoxes.front().endColumn, 35);
    EXPECT_EQ(boxed.targets.size(), full.targets.size());

    // the rest of the ring, over the seam
    ASSERT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 0, 60 } }), ScanFileReadOk);
    expectSameScan(full, boxed);
    EXPECT_EQ(boxed.masks.count, masksAfterFirst);
}

namespace {

// What a version-1 file can hold of the full test scan: no fine range or
// encoder layer; the plain mask form knows neither the newer mask types nor
// a mask shown but not applied, and version 1 keeps no orientations.
void keepVersion1Content(SyntheticScan& scan)
{
    scan.hasFineRange = 0;
    scan.hasEncoder = 0;
    delete scan.masks.tail->item; // the range-wrap mask leaves the list
    scan.masks.tail->item->setApplied(true);
    for (auto& entry : scan.targets)
        entry.second.hasOrientation = false;
}

} // namespace

TEST_F(QjcFile, Version1FileReadsInFull)
{
    SyntheticScan scan;
    buildFullScan(scan, 24, 10);
    keepVersion1Content(scan);
    // counts that wrap between the records at 10% and 45%
    for (size_t c = 0; c < scan.lineInfo.size(); ++c)
        scan.lineInfo[c].value[3] = (35990 + 4 * static_cast<int>(c)) % 36000;
    putFileBytes(path("old.qjc"), version1File(scan));

    ScanFile back;
    ASSERT_EQ(readFile(back, path("old.qjc")), ScanFileReadOk);
    EXPECT_EQ(back.loadedFormat, 1);
    EXPECT_EQ(back.qjcVersionNumber, 1);
    EXPECT_EQ(back.convertedWith, 0u);
    EXPECT_TRUE(back.fileRead);
    expectSameScan(scan, back);
    EXPECT_FLOAT_EQ(back.azimuthCountsPerColumn, 4.0f);

    // Cut inside the plain masks, the rows or the head: each is reported.
    const QByteArray bytes = fileBytes(path("old.qjc"));
    for (int cut : { static_cast<int>(bytes.size()) - 3, static_cast<int>(bytes.size()) / 2, 300 }) {
        SCOPED_TRACE(cut);
        putFileBytes(path("cut.qjc"), bytes.left(cut));
        ScanFile damaged;
        EXPECT_EQ(readFile(damaged, path("cut.qjc")), ScanFileDamaged);
    }
}

TEST_F(QjcFile, Version1ScanGetsTheProvidersOfItsScannerType)
{
    for (int type : { 14, 114 }) {
        SCOPED_TRACE(type);
        SyntheticScan scan;
        buildFullScan(scan, 24, 10);
        keepVersion1Content(scan);
        setParameters(scan, parameterBlock({ { 1, type }, { 4, 12 } }));
        putFileBytes(path("old.qjc"), version1File(scan));
        ASSERT_TRUE(writeFile(scan, path("new.qjc")));

        ScanFile v1;
        ASSERT_EQ(readFile(v1, path("old.qjc")), ScanFileReadOk);
        ScanFile v2;
        ASSERT_EQ(readFile(v2, path("new.qjc")), ScanFileReadOk);
        EXPECT_EQ(v1.getScannerModel(), v2.getScannerModel());
        ASSERT_GT(v2.getRange(5, 3), 1.0);
        for (int c = 0; c < scan.width; ++c)
            for (int r = 0; r < scan.height; ++r) {
                ASSERT_DOUBLE_EQ(v1.getRange(c, r), v2.getRange(c, r)) << c << "," << r;
                Vector3f a;
                Vector3f b;
                ASSERT_TRUE(v1.getPoint(c, r, a));
                ASSERT_TRUE(v2.getPoint(c, r, b));
                ASSERT_EQ(a.x, b.x);
                ASSERT_EQ(a.y, b.y);
                ASSERT_EQ(a.z, b.z);
                ASSERT_EQ(v1.getSecondIntensity(c, r), v2.getSecondIntensity(c, r));
            }
    }
}

TEST_F(QjcFile, AzimuthCountsPerColumnCorrectsOnlyARealWrap)
{
    // Counts run forwards, or backwards (model-2 scans of older
    // converters), and may pass the end of the turn between the records at
    // 10% and 45% of the columns.
    struct Case {
        const char* what;
        int first;
        int step;
    };
    const Case cases[] = { { "rising", 1000, 3 }, { "rising over the wrap", 35995, 3 }, { "falling", 20000, -5 },
        { "falling over the wrap", 5, -3 } };
    for (int version : { 1, 2 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in version " + std::to_string(version));
            SyntheticScan scan;
            buildFullScan(scan, 20, 4);
            for (size_t col = 0; col < scan.lineInfo.size(); ++col)
                scan.lineInfo[col].value[3] = ((c.first + c.step * static_cast<int>(col)) % 36000 + 36000) % 36000;
            if (version == 1) {
                keepVersion1Content(scan);
                putFileBytes(path("a.qjc"), version1File(scan));
            } else {
                ASSERT_TRUE(writeFile(scan, path("a.qjc")));
            }
            ScanFile back;
            ASSERT_EQ(readFile(back, path("a.qjc")), ScanFileReadOk);
            EXPECT_FLOAT_EQ(back.azimuthCountsPerColumn, static_cast<float>(c.step));
        }
    }
}

TEST_F(QjcFile, OrientationRecordsFillTheFreeSlotsInNameOrder)
{
    SyntheticScan scan;
    buildFullScan(scan, 8, 4);
    scan.targets.clear();
    char name[16];
    for (int i = 0; i < 500; ++i) {
        std::snprintf(name, sizeof name, "t%03d", i);
        Target t(name, Vector3d(i, 0, 0), Vector3d(0, 0, i), false);
        t.hasOrientation = i % 25 == 0; // 20 oriented targets
        scan.targets.insert(t);
    }
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    ScanFile back;
    ASSERT_EQ(readFile(back, path("a.qjc")), ScanFileReadOk);
    ASSERT_EQ(back.targets.size(), 500u);
    int kept = 0;
    for (int i = 0; i < 500; i += 25) {
        std::snprintf(name, sizeof name, "t%03d", i);
        const Target* t = back.targets.findTarget(name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->hasOrientation, kept < 12) << name;
        if (t->hasOrientation) {
            EXPECT_EQ(t->orientation.z, static_cast<float>(i));
        }
        ++kept;
    }
}

// The filler and orientation slots of a save are default records, one
// default target for all of them: the "unnamed_" numbers of the program do
// not run on by hundreds a save.
TEST_F(QjcFile, SavingTakesNoDefaultNameASlot)
{
    SyntheticScan scan;
    buildFullScan(scan, 8, 4);
    auto numberOf = [](const Target& t) { return std::stoi(t.name.substr(std::strlen("unnamed_"))); };
    const int before = numberOf(Target());
    for (int save = 0; save < 3; ++save)
        ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    EXPECT_LE(numberOf(Target()) - before, 1 + 3 * 2);
}

TEST_F(QjcFile, HeaderOnlyReadStopsAfterTheTargets)
{
    SyntheticScan scan;
    buildFullScan(scan, 16, 8);
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    ScanFile back;
    back.headerOnly = true;
    EXPECT_EQ(readFile(back, path("a.qjc")), ScanFileReadOk);
    EXPECT_EQ(back.targets.size(), 3u);
    EXPECT_FALSE(back.intensity.hasLines());
    EXPECT_EQ(back.masks.count, 0);
    EXPECT_EQ(back.width, 16);
}

TEST_F(QjcFile, SignaturesAndVersions)
{
    ScanFile scan;
    QByteArray qjs("QJS\0\0\0\1 and more", 17);
    putFileBytes(path("raw.qjc"), qjs);
    EXPECT_EQ(readFile(scan, path("raw.qjc")), ScanIsQjsNotQjc);
    EXPECT_EQ(scan.qjcVersionNumber, 0);

    // Neither version: nothing is read, and that is no success.
    QByteArray v3("QJC\0\0\0\3", 7);
    v3.append(QByteArray(300, '\0'));
    putFileBytes(path("v3.qjc"), v3);
    EXPECT_EQ(readFile(scan, path("v3.qjc")), ScanUnrecognisedFormat);
    putFileBytes(path("text.qjc"), QByteArray("hello world, not a scan"));
    EXPECT_EQ(readFile(scan, path("text.qjc")), ScanUnrecognisedFormat);

    ScanFile none;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    EXPECT_FALSE(none.writeQJC(stream, {}, 3));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(QjcFile, HeaderParametersSelectModelAndCorrections)
{
    struct Case {
        std::vector<std::pair<int, int>> ints;
        std::vector<std::pair<int, double>> doubles;
        std::uint32_t convertedWith;
        int width;
        int wantStatus;
        bool wantReversed;
        int wantSensorModel;
        int wantDivisor;
    };
    const Case cases[] = {
        { { { 1, 215 }, { 4, 4 } }, {}, 3960005, 8, ScanFileReadOk, true, 1, 1 },
        { { { 1, 215 }, { 4, 4 } }, {}, 3960006, 8, ScanFileReadOk, false, 1, 1 },
        { { { 1, int(0x80000000u | 114) }, { 4, 8 } }, { { 15001, 1005.7 } }, 0, 8, ScanFileReadOk, false, 1005, 2 },
        { { { 1, 999 } }, {}, 0, 8, ScanUnrecognisedFormat, false, 1, 1 },
        // no columns: the divisor keeps its value
        { { { 1, 14 }, { 4, 50 } }, {}, 0, 0, ScanFileReadOk, false, 1, 1 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        ScanFile scan;
        scan.width = c.width;
        scan.height = c.width ? 2 : 0;
        scan.convertedWith = c.convertedWith;
        setParameters(scan, parameterBlock(c.ints, c.doubles));
        ASSERT_TRUE(writeFile(scan, path("p.qjc")));
        ScanFile back;
        EXPECT_EQ(readFile(back, path("p.qjc")), c.wantStatus);
        EXPECT_EQ(back.reversedAzimuth, c.wantReversed);
        EXPECT_EQ(back.sensorModel, c.wantSensorModel);
        EXPECT_EQ(back.columnDivisor, c.wantDivisor);
    }
}

TEST_F(QjcFile, TruncatedFilesFailWithoutCrashing)
{
    SyntheticScan scan;
    buildFullScan(scan, 20, 10);
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    const QByteArray bytes = fileBytes(path("a.qjc"));
    const Layout l = layoutOf(bytes);
    const int cuts[] = { 10, 100, 224, 240, l.targetArea + 4, l.targetArea + 5000, l.intensityBlock + 6,
        l.intensityBlock + 200, static_cast<int>(bytes.size()) / 2, static_cast<int>(bytes.size()) - 3 };
    for (int cut : cuts) {
        SCOPED_TRACE(cut);
        putFileBytes(path("cut.qjc"), bytes.left(cut));
        ScanFile whole;
        EXPECT_EQ(readFile(whole, path("cut.qjc")), ScanFileDamaged);
        ScanFile boxed;
        EXPECT_EQ(readFile(boxed, path("cut.qjc"), { LoadBox { 2, 6 } }), ScanFileDamaged);
    }
    putFileBytes(path("tiny.qjc"), bytes.left(2));
    ScanFile tiny;
    EXPECT_EQ(readFile(tiny, path("tiny.qjc")), ScanUnrecognisedFormat);
}

TEST_F(QjcFile, DamagedCountsAndOffsetsAreRejected)
{
    SyntheticScan scan;
    buildFullScan(scan, 20, 10);
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    const QByteArray bytes = fileBytes(path("a.qjc"));
    const Layout l = layoutOf(bytes);
    const int firstOffset = l.intensityBlock + 12;
    struct Patch {
        const char* what;
        int offset;
        qint32 value;
    };
    const Patch patches[] = {
        { "target count far beyond the slots", l.targetArea, 100000 },
        { "target count one past the slots", l.targetArea, 513 },
        { "negative slot count", l.targetArea + 4, -1 },
        { "slot count beyond the file", l.targetArea + 4, 1000000 },
        { "parameter block beyond the file", 223, 0x7ffffff0 },
        { "line offset beyond the file", firstOffset + 4 * 5, 0x7fffff00 },
        { "line offset before the block", firstOffset + 4 * 5, 10 },
        { "line count beyond the file", l.intensityBlock, 5000000 },
        { "table position beyond the file", 183, 0x7fffff00 },
        { "negative width", 115, -5 },
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.what);
        QByteArray damaged = bytes;
        putBE32(damaged, p.offset, p.value);
        putFileBytes(path("bad.qjc"), damaged);
        ScanFile whole;
        EXPECT_EQ(readFile(whole, path("bad.qjc")), ScanFileDamaged);
        ScanFile boxed;
        EXPECT_EQ(readFile(boxed, path("bad.qjc"), { LoadBox { 3, 9 } }), ScanFileDamaged);
    }

    // A mask count the file cannot hold, found after the line blocks.
    QByteArray damaged = bytes;
    int maskCountAt = -1;
    for (int at = static_cast<int>(bytes.size()) - 12; at > l.intensityBlock; --at)
        if (getBE32(bytes, at) == 3 && bytes.mid(at + 8, 6) == "scan A") {
            maskCountAt = at; // count 3, then the first mask's name
            break;
        }
    ASSERT_GT(maskCountAt, 0);
    putBE32(damaged, maskCountAt, 0x10000000);
    putFileBytes(path("bad.qjc"), damaged);
    ScanFile masks;
    EXPECT_EQ(readFile(masks, path("bad.qjc")), ScanFileDamaged);
}

namespace {

// A device that fails every write after `limit` bytes.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit)
        : limit(limit)
    {
        open(QIODevice::WriteOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return data.size(); }
    bool seek(qint64 pos) override
    {
        QIODevice::seek(pos);
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 length) override
    {
        if (pos() + length > limit)
            return -1;
        const qint64 at = pos();
        if (data.size() < at + length)
            data.resize(static_cast<int>(at + length));
        std::memcpy(data.data() + at, bytes, static_cast<size_t>(length));
        return length;
    }

private:
    qint64 limit;
    QByteArray data;
};

std::vector<std::uint32_t> bitsOf(const ImageMask& mask)
{
    return std::vector<std::uint32_t>(mask.getBits(), mask.getBits() + mask.getWordCount());
}

} // namespace

TEST_F(QjcFile, PartialWriteKeepsThePartialMaskOnEveryPath)
{
    SyntheticScan scan;
    buildFullScan(scan, 20, 10);
    ImageMask* partial = scan.getImageMask(PartialMask, true);
    ASSERT_NE(partial, nullptr);
    partial->clearBit(2, 4);
    const std::vector<std::uint32_t> before = bitsOf(*partial);
    const std::list<PartialRect> partials { PartialRect { 2, 1, 8, 6 } };

    QByteArray whole;
    {
        QDataStream stream(&whole, QIODevice::WriteOnly);
        ASSERT_TRUE(scan.writeQJC(stream, partials, 2));
    }
    EXPECT_EQ(bitsOf(*partial), before);
    const qint64 headEnd = 227 + scan.parameterBlockSize + 8 + 512 * Target::RecordSize;
    for (qint64 limit : { qint64(300), headEnd + 100, qint64(whole.size()) - 30, qint64(whole.size()) - 1 }) {
        SCOPED_TRACE(limit);
        FailingDevice device(limit);
        QDataStream stream(&device);
        EXPECT_FALSE(scan.writeQJC(stream, partials, 2));
        EXPECT_EQ(bitsOf(*partial), before);
    }

    ASSERT_TRUE(writeFile(scan, path("p.qjc"), partials));
    EXPECT_EQ(bitsOf(*partial), before);
    ScanFile back;
    ASSERT_EQ(readFile(back, path("p.qjc")), ScanFileReadOk);
    // Pixels inside the rectangle keep their values; the rest of the written
    // columns and the columns outside are empty.
    EXPECT_EQ(back.intensity.get(3, 2), scan.intensity.get(3, 2));
    EXPECT_EQ(back.range.get(7, 5), scan.range.get(7, 5));
    EXPECT_EQ(back.range.get(7, 8), 0);
    EXPECT_EQ(back.range.get(12, 2), 0);
    const ImageMask* stored = back.findImageMask(PartialMask);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->testBit(3, 3));
    EXPECT_FALSE(stored->testBit(2, 4)); // masked before the write
    EXPECT_FALSE(stored->testBit(8, 3)); // outside the rectangle
}

TEST_F(QjcFile, PartialWriteKeepsAPackedFineRangeWhole)
{
    SyntheticScan scan;
    buildFullScan(scan, 20, 10);
    scan.fineRange.pack(2, 2);
    ASSERT_EQ(scan.fineRange.lineCount, 10);
    ASSERT_TRUE(writeFile(scan, path("p.qjc"), { PartialRect { 2, 1, 8, 6 } }));
    ScanFile back;
    ASSERT_EQ(readFile(back, path("p.qjc")), ScanFileReadOk);
    for (int c = 0; c < 20; ++c)
        for (int r = 0; r < 10; ++r)
            ASSERT_EQ(back.fineRange.get(c, r), scan.fineRange.get(c, r)) << c << "," << r;
}

TEST_F(QjcFile, ColumnsAreLoadedOnlyByAReadThatReachesThem)
{
    SyntheticScan scan;
    buildFullScan(scan, 30, 6);
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    ScanFile full;
    ASSERT_EQ(readFile(full, path("a.qjc")), ScanFileReadOk);

    ScanFile boxed;
    boxed.headerOnly = true;
    ASSERT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 5, 10 } }), ScanFileReadOk);
    EXPECT_TRUE(boxed.partialBoxes.empty());
    boxed.headerOnly = false;
    ASSERT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 5, 10 } }), ScanFileReadOk);
    expectSameColumns(full, boxed, 5, 10);

    // A damaged file loads nothing more and keeps the arc as it was.
    QByteArray bytes = fileBytes(path("a.qjc"));
    putFileBytes(path("a.qjc"), bytes.left(bytes.size() / 2));
    EXPECT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 20, 25 } }), ScanFileDamaged);
    ASSERT_EQ(boxed.partialBoxes.size(), 1u);
    EXPECT_EQ(boxed.partialBoxes.front().endColumn, 10);
}

namespace {

// The columns of every box of a request, as a list of column numbers
// (a box may run over the end of the scan).
std::vector<int> columnsOf(const std::list<LoadBox>& boxes, int width)
{
    std::vector<int> columns;
    for (const LoadBox& box : boxes)
        for (int c = std::max(0, box.firstColumn); c < std::min(width, box.endColumn); ++c)
            columns.push_back(c);
    return columns;
}

} // namespace

TEST_F(QjcFile, BoxLoadsOfAPackedFineRangeMatchTheWholeLoad)
{
    // The fine range of the long-range scanner is stored two columns to a
    // line (and two rows to a value); the other layers a column to a line.
    SyntheticScan scan;
    buildFullScan(scan, 40, 12);
    scan.fineRange.pack(2, 2);
    ASSERT_EQ(scan.fineRange.lineCount, 20);
    ASSERT_TRUE(writeFile(scan, path("packed.qjc")));
    ScanFile full;
    ASSERT_EQ(readFile(full, path("packed.qjc")), ScanFileReadOk);
    ASSERT_EQ(full.fineRange.columnsPerCell, 2);

    const std::vector<std::vector<std::list<LoadBox>>> sequences {
        { { LoadBox { 2, 6 } } },
        { { LoadBox { 3, 8 } }, { LoadBox { 21, 29 } } },
        { { LoadBox { 30, 36 } }, { LoadBox { 10, 25 } }, { LoadBox { 0, 40 } } },
        { { LoadBox { 35, 40 }, LoadBox { 0, 3 } }, { LoadBox { 15, 23 } } },
    };
    int n = 0;
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(n++);
        ScanFile boxed;
        std::vector<int> loaded;
        for (const std::list<LoadBox>& request : sequence) {
            ASSERT_EQ(readFile(boxed, path("packed.qjc"), request), ScanFileReadOk);
            const std::vector<int> more = columnsOf(request, 40);
            loaded.insert(loaded.end(), more.begin(), more.end());
            EXPECT_EQ(boxed.hasFineRange, 1);
            for (int c : loaded)
                expectSameColumns(full, boxed, c, c + 1);
        }
        // The saved file holds every column, as the whole load does.
        boxed.setFilePath(path("packed.qjc").toStdString());
        const std::string saved = path("saved.qjc").toStdString();
        QFile::remove(path("saved.qjc"));
        ASSERT_EQ(boxed.saveQJC(saved, false, false), ScanFileWriteOk);
        ScanFile back;
        ASSERT_EQ(readFile(back, path("saved.qjc")), ScanFileReadOk);
        expectSameColumns(full, back, 0, 40);
    }
}

TEST_F(QjcFile, ABoxLoadThatCannotBeServedKeepsTheLoadedColumns)
{
    SyntheticScan scan;
    buildFullScan(scan, 30, 6);
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    ScanFile full;
    ASSERT_EQ(readFile(full, path("a.qjc")), ScanFileReadOk);

    // A first box wholly beyond the scan reads every column; a later box
    // that runs past the end reads what there is.
    ScanFile beyond;
    ASSERT_EQ(readFile(beyond, path("a.qjc"), { LoadBox { 40, 50 } }), ScanFileReadOk);
    ASSERT_EQ(readFile(beyond, path("a.qjc"), { LoadBox { 0, 5 } }), ScanFileReadOk);
    expectSameColumns(full, beyond, 0, 30);

    ScanFile boxed;
    ASSERT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 5, 10 } }), ScanFileReadOk);
    ASSERT_EQ(readFile(boxed, path("a.qjc"), { LoadBox { 25, 40 } }), ScanFileReadOk);
    expectSameColumns(full, boxed, 5, 10);
    expectSameColumns(full, boxed, 25, 30);

    // The file is damaged behind the scan's back: the next load fails and
    // every column loaded before stays in memory.
    const QByteArray bytes = fileBytes(path("a.qjc"));
    putFileBytes(path("a.qjc"), bytes.left(bytes.size() * 2 / 3));
    for (const LoadBox& box : { LoadBox { 0, 3 }, LoadBox { 12, 20 } }) {
        SCOPED_TRACE(box.firstColumn);
        EXPECT_NE(readFile(boxed, path("a.qjc"), { box }), ScanFileReadOk);
        expectSameColumns(full, boxed, 5, 30);
        EXPECT_EQ(boxed.hasFineRange, 1);
        EXPECT_EQ(boxed.hasEncoder, 1);
    }
}

TEST_F(QjcFile, ADamagedMaskOrRowIsReadAndTheFileOpens)
{
    SyntheticScan scan;
    buildFullScan(scan, 24, 10);

    // Version 2: the deflated words of the first mask (the deletion mask)
    // do not inflate. The mask is kept, keeping every pixel, and every
    // mask after it reads as written.
    ASSERT_TRUE(writeFile(scan, path("a.qjc")));
    QByteArray bytes = fileBytes(path("a.qjc"));
    // Only the three masks carry the name in the file; the first is the
    // deletion mask.
    const int nameAt = bytes.indexOf(QByteArray("scan A"));
    ASSERT_GT(nameAt, 0);
    const int packedLengthAt = nameAt + 256 + 5 * 4;
    const qint32 packedLength = getBE32(bytes, packedLengthAt);
    ASSERT_GT(packedLength, 4);
    damageDeflateData(bytes.data() + packedLengthAt + 4, packedLength);
    putFileBytes(path("mask.qjc"), bytes);
    ScanFile masked;
    ASSERT_EQ(readFile(masked, path("mask.qjc")), ScanFileReadOk);
    expectSameColumns(scan, masked, 0, 24);
    const ImageMask* deletion = masked.findImageMask(DeletionMask);
    ASSERT_NE(deletion, nullptr);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 24; ++c)
            ASSERT_TRUE(deletion->testBit(r, c)) << r << "," << c;
    const ImageMask* clip = masked.findImageMask(VolumeClipMask);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->testBit(1, 1));
    EXPECT_EQ(masked.rangeWrapMasks.size(), 1u);

    // Version 1: one row of the intensity block does not inflate. The row
    // reads as blank, every other one as written.
    keepVersion1Content(scan);
    putFileBytes(path("row.qjc"), version1File(scan, 4));
    ScanFile rows;
    ASSERT_EQ(readFile(rows, path("row.qjc")), ScanFileReadOk);
    for (int c = 0; c < 24; ++c)
        for (int r = 0; r < 10; ++r) {
            ASSERT_EQ(rows.intensity.get(c, r), r == 4 ? 0 : scan.intensity.get(c, r)) << c << "," << r;
            ASSERT_EQ(rows.range.get(c, r), scan.range.get(c, r)) << c << "," << r;
        }
}

// A version-1 intensity block that claims far more lines than its rows
// hold keeps what the rows hold; one whose rows all fail to inflate is
// damaged, not a blank layer of a good scan.
TEST_F(QjcFile, Version1RowsKeepWhatTheyHoldAndNoneHoldingAnythingIsDamage)
{
    SyntheticScan scan;
    buildFullScan(scan, 24, 10);
    keepVersion1Content(scan);

    putFileBytes(path("wide.qjc"), version1File(scan, -1, 1000));
    ScanFile wide;
    ASSERT_EQ(readFile(wide, path("wide.qjc")), ScanFileReadOk);
    int lit = 0;
    for (int c = 0; c < 24; ++c)
        for (int r = 0; r < 10; ++r) {
            ASSERT_EQ(wide.intensity.get(c, r), scan.intensity.get(c, r)) << c << "," << r;
            lit += wide.intensity.get(c, r) != 0;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(wide.intensity.get(24, 3), 0);

    putFileBytes(path("blank.qjc"), version1File(scan, -2));
    ScanFile blank;
    EXPECT_EQ(readFile(blank, path("blank.qjc")), ScanFileDamaged);
}

TEST_F(QjcFile, LayersPresentNamesItsLayersByItsLowBits)
{
    struct Case {
        bool encoder;
        bool fineRange;
        float stored;
    };
    const Case cases[] = { { true, false, 5.0f }, { false, true, 6.0f }, { true, true, -1.0f },
        { true, true, 7.0f }, { false, false, 4.0f } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SyntheticScan scan;
        buildFullScan(scan, 16, 6);
        scan.hasEncoder = c.encoder ? 1 : 0;
        scan.hasFineRange = c.fineRange ? 1 : 0;
        ASSERT_TRUE(writeFile(scan, path("layers.qjc")));
        QByteArray bytes = fileBytes(path("layers.qjc"));
        quint32 word = 0;
        std::memcpy(&word, &c.stored, 4);
        putBE32(bytes, 187, static_cast<qint32>(word));
        putFileBytes(path("layers.qjc"), bytes);

        ScanFile back;
        ASSERT_EQ(readFile(back, path("layers.qjc")), ScanFileReadOk);
        EXPECT_EQ(back.hasEncoder, scan.hasEncoder);
        EXPECT_EQ(back.hasFineRange, scan.hasFineRange);
        expectSameScan(scan, back);
    }
}
