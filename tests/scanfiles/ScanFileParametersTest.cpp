/*
 * Tests how a ScanFile reads and changes its parameter records, labels them from a name file, and
 * keeps its targets and masks. Most parameter tests follow one path: BlockWriter lays raw records
 * into the block, finish() ends the block and decodes it into scan.parameters, and the test then
 * reads or sets values. Where a change must also reach the bytes, reload() decodes the block
 * afresh into a separate map. ParameterFixture sends messages to a shared list, so tests can check
 * their text and answer questions without a user. finish() has to follow the last record added,
 * since BlockWriter decodes nothing before it.
 */
#include "scanfiles/ScanFile.h"

#include "targets/Target.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace scanfileparameterstest {

namespace {

// Shared by the tests because the callback is a plain function pointer and can carry no state;
// SetUp empties it.
std::vector<std::string> messages;
// What captureMessage returns to the scan: for the question about replacing a target, 0 declines
// and 1 accepts.
int answer = 1;

// Joins text and flag with a bar, so one string comparison checks both; a notice with flag 0 ends
// in "|0", the replace question in "|2".
int captureMessage(const char* text, int flag)
{
    messages.push_back(std::string(text) + "|" + std::to_string(flag));
    return answer;
}

// The callback belongs to ScanFile as a whole and not to one scan, so it is installed before each
// test and the previous one is put back afterwards, also when an assertion has ended the test
// early.
struct ParameterFixture : ::testing::Test {
    void SetUp() override
    {
        messages.clear();
        answer = 1;
        previous = ScanFile::setScanFileMessageCallback(captureMessage);
    }
    void TearDown() override { ScanFile::setScanFileMessageCallback(previous); }
    ScanFileMessageCallback previous = nullptr;
};

// Writes raw records into a scan's block the way a scanner header holds them.
struct BlockWriter {
    // Zeroing first matters beyond tidiness: addText writes no terminator, so the zero that ends a
    // text is one left by this memset.
    explicit BlockWriter(ScanFile& s) : scan(s) { std::memset(scan.parameterBlock, 0, scan.parameterBlockSize); }

    // The block starts with 8 bytes that belong to no record, followed by units of 16 bytes: unit
    // 2 starts at byte 8 + 32 = 40. The index is not checked against the block size.
    unsigned char* unitAt(int u) { return scan.parameterBlock + 8 + 16 * u; }
    // Fills the first four bytes of the current unit: the id with its low byte first, the length,
    // and the text flag. The length is cut to one byte, so a text may have at most 255 characters.
    // It does not advance unit; the callers do that once the value is written.
    void header(int id, int length, bool text)
    {
        unsigned char* r = unitAt(unit);
        r[0] = static_cast<unsigned char>(id & 0xff);
        r[1] = static_cast<unsigned char>((id >> 8) & 0xff);
        r[2] = static_cast<unsigned char>(length);
        r[3] = text ? 1 : 0;
    }
    void addInt(int id, std::int32_t v)
    {
        header(id, 4, false);
        std::memcpy(unitAt(unit) + 4, &v, 4); // the tests run on a little-endian host
        ++unit;
    }
    // The value takes bytes 4 to 11 of the unit, so a double still fits in one record.
    void addDouble(int id, double v)
    {
        header(id, 8, false);
        std::memcpy(unitAt(unit) + 4, &v, 8);
        ++unit;
    }
    // Length 9 is not a byte count but the mark of a pair: the two values fill 8 bytes, and 9
    // tells them from a double's 8.
    void addPair(int id, std::int32_t a, float b)
    {
        header(id, 9, false);
        std::memcpy(unitAt(unit) + 4, &a, 4);
        std::memcpy(unitAt(unit) + 8, &b, 4);
        ++unit;
    }
    // The characters start in the unit after the header, not at byte 4 as numbers do.
    void addText(int id, const std::string& text)
    {
        header(id, static_cast<int>(text.size()), true);
        std::memcpy(unitAt(unit + 1), text.data(), text.size());
        // One unit for the header, plus size / 16 + 1 for the characters, which leaves room for at
        // least one zero behind them. 40 characters take 2 + 2 = 4 units, and 16 take 3 although
        // they would fill just one unit exactly.
        unit += static_cast<int>(text.size()) / 16 + 2;
    }
    // Ends the block at the current unit and decodes it into the scan.
    void finish()
    {
        // The end record has id 0xffff and takes the current unit without advancing it, so
        // parameterEndIndex comes out as the number of units used before it.
        unsigned char* r = unitAt(unit);
        r[0] = 0xff;
        r[1] = 0xff;
        r[2] = 4;
        // Cleared so that the map holds just what the walk finds in the block.
        scan.parameters.clear();
        scan.parameterEndIndex = walkParameterBlock(scan.parameterBlock, scan.parameterBlockSize, scan.parameters);
    }

    ScanFile& scan;
    int unit = 0;
};

// The parameters as a reader would find them in the saved block.
ScanParameterMap reload(ScanFile& scan, int& endIndex)
{
    ScanParameterMap map;
    endIndex = walkParameterBlock(scan.parameterBlock, scan.parameterBlockSize, map);
    return map;
}

} // namespace

TEST_F(ParameterFixture, ReadsEveryKindAndDefaults)
{
    ScanFile scan;
    BlockWriter w(scan);
    w.addInt(2, 4000);
    w.addDouble(410, 12.5);
    w.addPair(710, 300, 0.75f);
    w.addText(30, "Scanner in the pump house");
    w.finish();

    EXPECT_EQ(scan.getParamInt(2, -1), 4000);
    EXPECT_EQ(scan.getParamInt(99, -1), -1);
    EXPECT_DOUBLE_EQ(scan.getParamDouble(410, 0.0), 12.5);
    EXPECT_DOUBLE_EQ(scan.getParamDouble(99, 7.0), 7.0);
    EXPECT_EQ(scan.getParamString(30, "none"), "Scanner in the pump house");
    EXPECT_EQ(scan.getParamString(99, "none"), "none");
    int a = -5, b = -5;
    // An id that is not in the block leaves the caller's values as they were.
    scan.getParamIntPair(99, a, b);
    EXPECT_EQ(a, -5);
    scan.getParamIntPair(710, a, b);
    EXPECT_EQ(a, 300);
    float f;
    // The second half of a pair is handed out as an int holding the raw bits, so the float has to
    // be copied out of it rather than converted.
    std::memcpy(&f, &b, 4);
    EXPECT_FLOAT_EQ(f, 0.75f);

    // The kind is the length byte for numbers (4, 8 or 9), 1 for a text and 0 for a missing id.
    EXPECT_EQ(scan.getParamKind(2), 4);
    EXPECT_EQ(scan.getParamKind(410), 8);
    EXPECT_EQ(scan.getParamKind(710), 9);
    EXPECT_EQ(scan.getParamKind(30), 1);
    EXPECT_EQ(scan.getParamKind(99), 0);
    // findParam gives the address of the record's header inside the block, not of its value.
    EXPECT_EQ(scan.findParam(2), w.unitAt(0));
    EXPECT_EQ(scan.findParam(99), nullptr);
}

TEST_F(ParameterFixture, SetValuesSurviveAReload)
{
    ScanFile scan;
    BlockWriter w(scan);
    w.addInt(2, 4000);
    w.addDouble(410, 12.5);
    w.finish();

    EXPECT_TRUE(scan.setParamInt(2, -123456));
    EXPECT_TRUE(scan.setParamDouble(410, -0.125));
    // The ids 15050 and 15051 are new, so each adds a record at the end and moves the end record
    // one unit on, from 2 to 4.
    EXPECT_TRUE(scan.setParamInt(15050, 77));
    EXPECT_TRUE(scan.setParamDouble(15051, 3.25e9));
    EXPECT_TRUE(scan.modified);
    EXPECT_EQ(scan.parameterEndIndex, 4);

    int end = 0;
    ScanParameterMap map = reload(scan, end);
    EXPECT_EQ(end, 4);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[2].getInt(), -123456);
    EXPECT_DOUBLE_EQ(map[410].getDouble(), -0.125);
    EXPECT_EQ(map[15050].getInt(), 77);
    EXPECT_DOUBLE_EQ(map[15051].getDouble(), 3.25e9);
    EXPECT_EQ(scan.getParamInt(15050, 0), 77);
    EXPECT_DOUBLE_EQ(scan.getParamDouble(15051, 0), 3.25e9);
}

TEST_F(ParameterFixture, IntegerOverADoubleKeepsTheHighBytes)
{
    ScanFile scan;
    BlockWriter w(scan);
    w.addDouble(410, 1.0);
    w.finish();
    ASSERT_TRUE(scan.setParamInt(410, 5));
    EXPECT_EQ(scan.getParamKind(410), 4);
    EXPECT_EQ(scan.getParamInt(410, 0), 5);
    // The 64-bit value at the same place: 1.0's high word with 5 below it.
    double expected = 1.0;
    std::int32_t five = 5;
    // On a little-endian host the first four bytes are the low half of the double, the part that
    // the 4-byte integer overwrites.
    std::memcpy(&expected, &five, 4);
    EXPECT_EQ(scan.getParamDouble(410, 0.0), expected);
    int end = 0;
    EXPECT_EQ(reload(scan, end)[410].getInt(), 5);
}

// A text parameter given a number: the record and the units of its
// characters become one numeric record, and nothing left of the text may be
// read back as records of its own.
TEST_F(ParameterFixture, TextParameterShrinksToOneNumericRecord)
{
    for (bool asDouble : {false, true}) {
        SCOPED_TRACE(asDouble ? "double" : "int");
        ScanFile scan;
        BlockWriter w(scan);
        w.addInt(1, 114);
        // Characters that would decode as records with ids 0x4141 if left.
        w.addText(30, std::string(40, 'A'));
        w.addInt(2, 4000);
        w.addText(31, "tail text");
        w.finish();
        // One unit for id 1, four for the 40 characters, one for id 2 and two for the 9 characters
        // of "tail text".
        ASSERT_EQ(scan.parameterEndIndex, 1 + 4 + 1 + 2);

        ASSERT_TRUE(asDouble ? scan.setParamDouble(30, 2.5) : scan.setParamInt(30, 42));
        // The text shrinks from four units to one, so everything behind it moves down by three and
        // the end goes from 8 to 5.
        EXPECT_EQ(scan.parameterEndIndex, 1 + 1 + 1 + 2);
        EXPECT_EQ(scan.getParamKind(30), asDouble ? 8 : 4);
        EXPECT_EQ(scan.getParamString(31, ""), "tail text");
        // Id 2 moved from unit 5 to unit 2, and the lookup has to follow it there instead of
        // keeping its old address.
        EXPECT_EQ(scan.findParam(2), w.unitAt(2));

        int end = 0;
        ScanParameterMap map = reload(scan, end);
        EXPECT_EQ(end, scan.parameterEndIndex);
        ASSERT_EQ(map.size(), 4u);
        EXPECT_EQ(map.count(0x4141), 0u);
        if (asDouble)
            EXPECT_DOUBLE_EQ(map[30].getDouble(), 2.5);
        else
            EXPECT_EQ(map[30].getInt(), 42);
        EXPECT_EQ(map[1].getInt(), 114);
        EXPECT_EQ(map[2].getInt(), 4000);
        EXPECT_STREQ(map[31].getText(), "tail text");

        // The block stays usable: a new parameter lands behind the others.
        ASSERT_TRUE(scan.setParamInt(500, 9));
        map = reload(scan, end);
        EXPECT_EQ(map[500].getInt(), 9);
        EXPECT_STREQ(map[31].getText(), "tail text");
    }
}

TEST_F(ParameterFixture, FullBlockRefusesANewIdAndChangesNothing)
{
    // With 510 units used, a new record takes unit 510 and the end record moves to 511, the last
    // place for it. With 511 used, the end record already stands there and nothing can be added.
    for (int endUnit : {510, 511}) {
        SCOPED_TRACE(endUnit);
        ScanFile scan;
        BlockWriter w(scan);
        for (int i = 0; i < endUnit; ++i)
            w.addInt(1000 + i, i);
        w.finish();
        ASSERT_EQ(scan.parameterEndIndex, endUnit);
        std::vector<unsigned char> before(scan.parameterBlock, scan.parameterBlock + scan.parameterBlockSize);
        // Cleared so that a refused addition can be seen to leave it alone.
        scan.modified = false;

        const bool added = scan.setParamInt(7, 70);
        if (endUnit == 510) {
            EXPECT_TRUE(added);
            EXPECT_EQ(scan.parameterEndIndex, 511);
            const unsigned char* endRecord = scan.parameterBlock + 8 + 16 * 511;
            EXPECT_EQ(endRecord[0], 0xff);
            EXPECT_EQ(endRecord[1], 0xff);
            EXPECT_EQ(endRecord + 4, scan.parameterBlock + 8188); // its first four bytes end at byte 8187
            int end = 0;
            EXPECT_EQ(reload(scan, end)[7].getInt(), 70);
        } else {
            EXPECT_FALSE(added);
            EXPECT_FALSE(scan.modified);
            EXPECT_EQ(scan.parameters.count(7), 0u);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), scan.parameterBlock));
            // A parameter already there is still rewritten in place.
            EXPECT_TRUE(scan.setParamInt(1000, -1));
        }
    }
}

TEST_F(ParameterFixture, ElevationOffsetFromTheVelocityTable)
{
    struct Case {
        float velocity;
        int filterBank;
        bool sampleRateAsDouble;
        double expectedDeg;
    };
    const double radians = 0.01;
    const double deg = radians * 57.29577951308232;
    const Case cases[] = {
        {25.0f, 3, false, deg},      // velocity 25.0004 within 0.001
        {24.998f, 3, false, 0.0},    // 0.0024 away
        {25.0f, 3, true, deg},       // sample rate stored as a double
        {25.0f, 4, false, 0.0},      // another sample rate
        {30.0f, 5, false, 2 * deg},  // the second triplet
    };
    for (const Case& c : cases) {
        ScanFile scan;
        BlockWriter w(scan);
        // Counts values, not triplets.
        w.addInt(15100, 6);
        w.addDouble(15101, 25.0004);
        if (c.sampleRateAsDouble)
            w.addDouble(15102, 3.7);
        else
            w.addInt(15102, 3);
        w.addDouble(15103, radians);
        w.addDouble(15104, 30.0);
        w.addInt(15105, 5);
        w.addDouble(15106, 2 * radians);
        w.finish();
        scan.elevationVelocity = c.velocity;
        scan.filterBank = c.filterBank;
        EXPECT_NEAR(scan.lookupElevationOffset(), c.expectedDeg, 1e-12) << c.velocity << " " << c.filterBank;
    }
    ScanFile empty;
    EXPECT_EQ(empty.lookupElevationOffset(), 0.0);
}

// In the first 8 columns the raw row counts down from 500: 500 - 3 - 7 - 1 = 489. From column 8 on
// it counts up, 500 + 7 - 3 = 504, and the column restarts, 11 - 8 = 3. The shift of 3 is 3.5 /
// (0.5 * 2) = 3.5 with the fraction dropped.
TEST_F(ParameterFixture, RawPixelOfAnImagePixel)
{
    ScanFile scan;
    BlockWriter w(scan);
    w.addInt(2, 1000);
    w.addInt(4, 10); // 8 raw columns
    w.finish();
    scan.rowSubsample = 2;
    scan.elevationStepDeg = 0.5f;
    scan.elevationOffset = 3.5f; // 3 row steps

    int c = 0, r = 0;
    EXPECT_TRUE(scan.imageToRawPixel(5, 7, c, r));
    EXPECT_EQ(c, 5);
    EXPECT_EQ(r, 500 - 3 - 7 - 1);
    EXPECT_TRUE(scan.imageToRawPixel(11, 7, c, r));
    EXPECT_EQ(c, 3);
    EXPECT_EQ(r, 500 + 7 - 3);

    // Headers that cannot place a pixel answer false instead of dividing by 0.
    ScanFile noColumns;
    // On failure both outputs are set to -1, so values from an earlier call cannot be taken for a
    // result.
    EXPECT_FALSE(noColumns.imageToRawPixel(5, 7, c, r));
    EXPECT_EQ(c, -1);
    EXPECT_EQ(r, -1);
    scan.elevationStepDeg = 0.0f;
    EXPECT_FALSE(scan.imageToRawPixel(5, 7, c, r));
}

// A row needs at least three fields. The first ends at a comma, '=' or ';', the later ones at
// commas alone, which is why "px;note" stays whole. The table row holds the id, the fourth field,
// an empty place for the value, and the third field; the second field is not kept.
TEST_F(ParameterFixture, NameFileFillsTheParameterTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(QDir(dir.path()).filePath("qjs.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12,beam,3.5\r\n"
               "12=beam,3.5,m\n"   // a repeated id keeps the first row
               "13,a\n"            // too few fields
               "14 ; beam\n"       // the first field ends at ';': two fields
               "2=width,columns,px;note\n"
               "410,\"mean range\",m,mm\n"
               "\n");
    file.close();

    ScanFile scan;
    scan.iniDirectory = dir.path().toStdString();
    ASSERT_TRUE(scan.readIniTable(false));
    using Row = std::array<std::string, 4>;
    // Checked before the lookups below, because operator[] would add a missing row and spoil the
    // count.
    ASSERT_EQ(scan.iniTable.size(), 3u);
    // The line has no fourth field, so a blank stands in for it; had the repeated line won, this
    // would be "m".
    EXPECT_EQ(scan.iniTable[12], (Row {"12", " ", "", "3.5"}));
    EXPECT_EQ(scan.iniTable[2], (Row {"2", "px;note", "", "columns"}));
    EXPECT_EQ(scan.iniTable[410], (Row {"410", "mm", "", "m"}));

    ScanFile other;
    other.iniDirectory = dir.path().toStdString();
    ASSERT_TRUE(other.readIniTable(false));
    EXPECT_EQ(other.iniTable.count(13), 0u);
    EXPECT_EQ(other.iniTable.count(14), 0u);

    BlockWriter w(scan);
    w.addInt(2, 4000);
    w.addDouble(410, 12.5);
    std::int32_t oneAndAHalf;
    const float value = 1.5f;
    // Puts the float's bits into the pair's integer half; the table must show 1.5 and not the
    // integer those bits make.
    std::memcpy(&oneAndAHalf, &value, 4);
    w.addPair(12, oneAndAHalf, 0.5f); // a pair of two floats
    w.addText(20, "no row");
    w.finish();
    std::map<int, std::array<std::string, 4>> table;
    // A row from an earlier use must be gone afterwards: the table is replaced, not added to.
    table[999] = {"stale", "", "", ""};
    ASSERT_TRUE(scan.showParameters(table));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[2], (Row {"2", "px;note", "4000", "columns"}));
    EXPECT_EQ(table[410], (Row {"410", "mm", "12.5", "m"}));
    EXPECT_EQ(table[12], (Row {"12", " ", "1.5\t0.5", "3.5"}));
    // A parameter without a row in the name file still gets an entry, but all four strings are
    // empty, its id and value included.
    EXPECT_EQ(table[20], (Row {"", "", "", ""}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ParameterFixture, MissingNameFileIsReportedAndLeavesTheTable)
{
    QTemporaryDir dir;
    ScanFile scan;
    scan.iniDirectory = (dir.path() + "/nowhere").toStdString();
    std::map<int, std::array<std::string, 4>> table;
    table[1] = {"kept", "", "", ""};
    // The name file is missing, so the call fails before it touches the caller's table, unlike the
    // successful case, which drops old rows.
    EXPECT_FALSE(scan.showParameters(table));
    EXPECT_EQ(scan.status, ScanCannotOpen);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not open file '" + scan.iniDirectory + "/qjs.ini' |0");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[1][0], "kept");
}

// The limit holds for each of the two maps on its own: the 513th target is refused in the first
// without a message, yet the second still takes it. The lookups by name do not cross over either.
TEST_F(ParameterFixture, TargetMapsHoldAtMost512)
{
    ScanFile scan;
    for (int i = 0; i < 512; ++i) {
        Target t;
        t.name = "T" + std::to_string(i);
        ASSERT_NE(scan.addTarget(t, false), nullptr) << i;
    }
    Target extra;
    extra.name = "extra";
    EXPECT_EQ(scan.addTarget(extra, false), nullptr);
    EXPECT_EQ(scan.targets.size(), 512u);
    EXPECT_TRUE(messages.empty());
    Target* second = scan.addTarget(extra, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ownerMap, &scan.secondTargets);
    EXPECT_EQ(scan.findSecondTargetByName("extra"), second);
    EXPECT_EQ(scan.findTargetByName("extra"), nullptr);
    EXPECT_NE(scan.findTargetByName("T511"), nullptr);
}

TEST_F(ParameterFixture, ReplacingATargetAsksFirst)
{
    ScanFile scan;
    Target t;
    t.name = "A.1";
    t.pixelX = 1.0f;
    ASSERT_NE(scan.addTarget(t, false), nullptr);
    // Adding the first target may have set this, so it is cleared to show that a declined
    // replacement leaves the scan unmodified.
    scan.modified = false;

    t.pixelX = 2.0f;
    answer = 0;
    EXPECT_EQ(scan.addTarget(t, false), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "A Target of name \"A.1\" already exists\n      Do you want to replace it?|2");
    EXPECT_FLOAT_EQ(scan.findTargetByName("A.1")->pixelX, 1.0f);
    EXPECT_FALSE(scan.modified);

    answer = 1;
    Target* stored = scan.addTarget(t, false);
    ASSERT_NE(stored, nullptr);
    EXPECT_FLOAT_EQ(stored->pixelX, 2.0f);
    // The stored copy points to the map that holds it, whatever the target passed in said.
    EXPECT_EQ(stored->ownerMap, &scan.targets);
    EXPECT_EQ(scan.targets.size(), 1u);
    EXPECT_TRUE(scan.modified);

    // Handing in the stored target itself replaces it by an equal copy.
    stored = scan.addTarget(*stored, false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "A.1");
    EXPECT_FLOAT_EQ(stored->pixelX, 2.0f);
}

// The base is the part before the first dot, so "C.1" and "C.2.3" share "C". A name without a dot
// has no base and matches nothing, and "AB.1" does not match "A.2". When nothing is found the
// output is emptied, not left at "junk".
TEST_F(ParameterFixture, DuplicateBaseNames)
{
    struct Case {
        std::vector<std::string> names;
        bool found;
        std::string base;
    };
    const Case cases[] = {
        {{"A.1", "A.2"}, true, "A"},
        {{"A", "A.1"}, false, ""},
        {{"AB.1", "A.2", "C"}, false, ""},
        {{"B.x", "C.1", "C.2.3"}, true, "C"},
    };
    for (const Case& c : cases) {
        ScanFile scan;
        for (const std::string& name : c.names) {
            Target t;
            t.name = name;
            scan.addTarget(t, false);
        }
        std::string base = "junk";
        EXPECT_EQ(scan.findDuplicateTargetName(base), c.found) << c.names[0];
        EXPECT_EQ(base, c.base);
    }
}

TEST_F(ParameterFixture, TargetListsAndMaskLookups)
{
    ScanFile scan;
    for (const char* name : {"b", "a", "c"}) {
        Target t;
        t.name = name;
        scan.addTarget(t, false);
    }
    // The null entry shows that copyTargets appends to the list it is given; the new entries
    // follow in name order, not in the order added.
    std::list<Target*> list {nullptr};
    scan.copyTargets(list);
    ASSERT_EQ(list.size(), 4u);
    list.pop_front();
    std::string order;
    for (Target* t : list)
        order += t->name;
    EXPECT_EQ(order, "abc");
    // The list points at the stored targets themselves, so a change made through it changes the
    // scan.
    EXPECT_EQ(list.front(), scan.findTargetByName("a"));

    scan.width = 4;
    scan.height = 3;
    ImageMask* first = scan.getImageMask(LongRangeMask, true);
    scan.getImageMask(ClipMask, true);
    ImageMask* second = scan.getImageMask(LongRangeMask, true);
    // Both masks of the type come back in the order they were requested, with the clip mask
    // between them left out.
    EXPECT_EQ(scan.getMasksOfType(LongRangeMask), (std::vector<ImageMask*> {first, second}));
    EXPECT_TRUE(scan.getMasksOfType(TooFarMask).empty());
}

TEST_F(ParameterFixture, NameFileFromTheHomeFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(QDir(dir.path()).filePath("QJS.INI")); // written on a machine that ignores case
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("7;pulse,Hz,rate\n");
    file.close();
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    ScanFile scan;
    const bool read = scan.readIniTable(true);
    // Restored before the assertion below, because a failing ASSERT leaves the function at once
    // and later tests would run with the temporary folder as home.
    qputenv("HOME", oldHome);
    ASSERT_TRUE(read);
    EXPECT_EQ(scan.iniTable[7], (std::array<std::string, 4> {"7", "rate", "", "Hz"}));
}

TEST_F(ParameterFixture, HeaderSummaryListsTheTargets)
{
    ScanFile scan;
    scan.intensity.encoding = 1;
    scan.scannerID = 4711;
    // Only one capture of stdout can be active at a time, so each is collected before the next one
    // starts.
    testing::internal::CaptureStdout();
    scan.printHeaderSummary();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n   Scanner Type:      Vistar 7160\n   Scanner Serial No: 4711\n"
                   "   QJC Version No.    2\n   Target List:       Empty\n");

    Target t;
    t.name = "T1";
    scan.addTarget(t, false);
    testing::internal::CaptureStdout();
    scan.printHeaderSummary();
    out = testing::internal::GetCapturedStdout();
    // Searches for the start of the target's line rather than comparing everything, so the columns
    // after the name are left open.
    EXPECT_NE(out.find("   Target List:       Contains 1 targets \nT1 "), std::string::npos) << out;
}

} // namespace scanfileparameterstest
