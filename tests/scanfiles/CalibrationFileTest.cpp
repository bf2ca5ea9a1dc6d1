/*
 * Checks the two text files that adjust a scan's calibration: the key file read into a
 * CalibrationRecord and the cal.ini file read into a scan's parameters. The fixture points HOME at
 * a temporary directory, where each test writes the file it needs under a name made from the
 * scanner's number. For cal.ini the test first builds a header in memory and walks it into the
 * scan's parameter table, because only parameters already present can be overwritten. Messages
 * from the reader go to a shared list that the tests can inspect.
 */
#include "QjsWriter.h"
#include "scanfiles/CalibrationRecord.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/ScanFile.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Has to live outside the fixture, since the callback is a plain function with no object to write
// to; SetUp empties it so that one test's messages do not show in the next.
std::vector<std::string> messages;

int recordMessage(const char* text, int)
{
    messages.emplace_back(text ? text : "");
    return 1;
}

class CalibrationFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // HOME belongs to the whole process, so the old value is kept for TearDown, as is the
        // message callback.
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        oldCallback = ScanFile::setScanFileMessageCallback(recordMessage);
        messages.clear();
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        ScanFile::setScanFileMessageCallback(oldCallback);
    }
    void writeHomeFile(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the line ends as written; text mode could turn LF into CR LF on some
        // platforms and blur the cases that compare the two.
        std::ofstream out(home.path().toStdString() + "/" + name, std::ios::binary);
        out << text;
    }
    // A scan whose header holds the given records, loaded as the readers do.
    void loadHeader(ScanFile& scan, const qjstest::QjsFile& file)
    {
        std::vector<unsigned char> bytes = file.headerBytes();
        // The block gets 256 zero bytes after the header. The walk below is given the size without
        // them, so they are room behind the data and not part of it.
        bytes.resize(bytes.size() + 256, 0);
        // The scan's earlier block is released before the new one takes its place, and it must
        // come from new[] to match this delete[].
        delete[] scan.parameterBlock;
        scan.parameterBlock = new unsigned char[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), scan.parameterBlock);
        scan.parameterBlockSize = static_cast<int>(bytes.size());
        scan.parameters.clear();
        scan.parameterEndIndex = walkParameterBlock(scan.parameterBlock, static_cast<int>(bytes.size()) - 256,
                                                    scan.parameters);
    }

    QTemporaryDir home;
    QByteArray oldHome;
    ScanFileMessageCallback oldCallback = nullptr;
};

} // namespace

TEST_F(CalibrationFiles, KeyFileFillsNamedPositions)
{
    // Mixes the separators on purpose: commas, blanks, a tab, a semicolon and both line ends. Skew
    // takes three values, for positions 0 to 2, while the other known keys here take one; the
    // unknown key is passed over without upsetting the key after it.
    writeHomeFile("77.ini", "Skew 1, 0, 0.001\n"
                            "elevationOffset1K3_12_5rps 0.01\n"
                            "MirrorCorrectionAngle\t0.5;CotanCorrection 0.25\r\n"
                            "unknownKey 9 azimumthEncoderGain 3\n"
                            "elevationEncoderPhase 1\nelevationEncoderPhase 2\n"
                            "rangeToReference");
    CalibrationRecord record;
    ASSERT_TRUE(record.readKeyFile(CalibrationRecord::keyFileName(77).c_str()));
    EXPECT_DOUBLE_EQ(record.values[0], 1.0);
    EXPECT_DOUBLE_EQ(record.values[1], 0.0);
    EXPECT_DOUBLE_EQ(record.values[2], 0.001);
    EXPECT_DOUBLE_EQ(record.values[25], 0.01);
    EXPECT_DOUBLE_EQ(record.values[3], 0.5);
    EXPECT_DOUBLE_EQ(record.values[4], 0.25);
    EXPECT_DOUBLE_EQ(record.values[26], 3.0);
    EXPECT_DOUBLE_EQ(record.values[29], 2.0); // the last value of a repeated key
    // A key at the end without its value keeps the default.
    EXPECT_DOUBLE_EQ(record.values[CalibrationRecord::RangeToReference], 0.112);

    // The key's name carries the speed it is for, 12.5. The speed has to match closely: 12.502,
    // only 0.002 away, already gets no offset.
    EXPECT_DOUBLE_EQ(record.elevationOffsetFor(1300, 12.5), 0.01);
    EXPECT_DOUBLE_EQ(record.elevationOffsetFor(1300, 12.502), 0.0);
    EXPECT_DOUBLE_EQ(record.elevationOffsetFor(159000, 25.0), 0.0); // read, not applied
}

// The file is read token by token: a key's value is the next token whatever
// it says (another key's name reads as 0), across line ends, and a Skew cut
// short by the end of the file leaves its three positions alone.
TEST_F(CalibrationFiles, KeyValuesAreTheTokensThatFollowThem)
{
    writeHomeFile("78.ini", "CotanCorrection MirrorCorrectionAngle 0.5\nazimumthEncoderGain\r\n\t7;Skew 1 2");
    CalibrationRecord record;
    // The starting values differ from anything the file could set, so a position that was left
    // alone (9 in position 3) can be told from one overwritten with 0 (position 4).
    record.values[0] = -1.0;
    record.values[3] = 9.0;
    record.values[4] = 9.0;
    ASSERT_TRUE(record.readKeyFile(CalibrationRecord::keyFileName(78).c_str()));
    EXPECT_DOUBLE_EQ(record.values[4], 0.0);
    EXPECT_DOUBLE_EQ(record.values[3], 9.0); // its name was a value; 0.5 belongs to nothing
    EXPECT_DOUBLE_EQ(record.values[26], 7.0);
    EXPECT_DOUBLE_EQ(record.values[0], -1.0);
    EXPECT_DOUBLE_EQ(record.values[1], 0.0);
}

TEST_F(CalibrationFiles, MissingKeyFileLeavesTheDefaults)
{
    CalibrationRecord record;
    // A changed value shows that a failed read neither clears nor resets the record; going back to
    // the defaults takes an explicit reset, which gives -1 in position 0 and 0.112 in position 30.
    record.values[5] = 4.0;
    EXPECT_FALSE(record.readKeyFile(CalibrationRecord::keyFileName(12).c_str()));
    EXPECT_DOUBLE_EQ(record.values[5], 4.0);
    record.reset();
    EXPECT_DOUBLE_EQ(record.values[0], -1.0);
    EXPECT_DOUBLE_EQ(record.values[5], 0.0);
    EXPECT_DOUBLE_EQ(record.values[30], 0.112);
}

TEST_F(CalibrationFiles, CalIniOverwritesOnlyExistingParameters)
{
    qjstest::QjsFile header;
    header.setDouble(15002, -1.0);
    header.setDouble(15003, 0.0);
    header.setDouble(15004, 0.0);
    header.setDouble(70, 25.0);
    header.setInt(15100, 3);
    header.setDouble(425, 100.0);
    header.setInt(66, 2);
    ScanFile scan;
    loadHeader(scan, header);
    scan.scannerID = 1234;

    // Small numbers such as 66, 70 and 425 name the parameter itself, while 5002 names 15002. By
    // the same shift 15002 names 25002, which the header lacks, so that line does nothing.
    // Malformed lines, a number too large to hold and a line of bare separators are skipped
    // without a message or an early stop: 5003, which follows some of the bad lines, still takes
    // effect.
    writeHomeFile("1234cal.ini", "5002=-0.9999\n"
                                 "15002,1\n"
                                 "5100,9\n"
                                 "70 12.5\n"
                                 "425\n"
                                 "66;7\r\n"
                                 "66;8\n"
                                 "70,\"12.5\"\n"
                                 "70,30\n"
                                 "5003=0.01\n"
                                 "\"\"\"\n,,,;;==\n"
                                 "abc=def\n"
                                 "99999999999999999999=1\n"
                                 "5004=");
    ASSERT_TRUE(scan.readCalIni());
    EXPECT_DOUBLE_EQ(rawscan::paramDouble(scan, 15002), -0.9999);
    EXPECT_DOUBLE_EQ(rawscan::paramDouble(scan, 15003), 0.01);
    EXPECT_EQ(scan.parameters.count(25002), 0u);       // never added
    EXPECT_EQ(rawscan::paramInt(scan, 15100), 3);          // the table size is never changed
    EXPECT_DOUBLE_EQ(rawscan::paramDouble(scan, 425), 100.0);
    EXPECT_EQ(rawscan::paramInt(scan, 66), 7);             // the first line wins
    EXPECT_DOUBLE_EQ(rawscan::paramDouble(scan, 70), 12.5); // quotes end tokens
    // The beam direction is refreshed from the new values (as a unit vector).
    EXPECT_LT(scan.beamDirection.x, 0.0);
    // Scaling to unit length changes both components alike, so their ratio still shows the file's
    // 0.01 and -0.9999.
    EXPECT_NEAR(scan.beamDirection.y / scan.beamDirection.x, 0.01 / -0.9999, 1e-12);
    EXPECT_FLOAT_EQ(scan.rangeOffsetBase, 0.1f);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CalibrationFiles, MissingCalIniGivesStatusTwo)
{
    ScanFile scan;
    scan.scannerID = 99;
    // Set to the good state first, so that the change to ScanCannotOpen must come from the failed
    // read.
    scan.status = ScanOperationOk;
    EXPECT_FALSE(scan.readCalIni());
    EXPECT_EQ(scan.status, ScanCannotOpen);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("99cal.ini"), std::string::npos);
}

TEST_F(CalibrationFiles, CalIniEmptyValueSetsZeroWhateverTheLineEnds)
{
    // The same file is tried with both line ends because the CR before the LF must not count as a
    // value: "5006=" sets 0 either way. All parameters start away from 0, so a zero can only come
    // from the file.
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        qjstest::QjsFile header;
        header.setDouble(15005, 0.25);
        header.setDouble(15006, 0.5);
        header.setDouble(15007, 0.75);
        header.setDouble(425, 100.0);
        header.setInt(66, 2);
        ScanFile scan;
        loadHeader(scan, header);
        scan.scannerID = 4321;
        const std::string text = std::string("5006=") + lineEnd + "5005=\t" + lineEnd + "66;" + lineEnd + "425"
            + lineEnd + "5007" + lineEnd;
        writeHomeFile("4321cal.ini", text);
        ASSERT_TRUE(scan.readCalIni());
        // A separator and then nothing is an empty value: 0.
        EXPECT_EQ(rawscan::paramDouble(scan, 15006), 0.0);
        EXPECT_EQ(rawscan::paramDouble(scan, 15005), 0.0);
        EXPECT_EQ(rawscan::paramInt(scan, 66), 0);
        // A number alone names no value: the parameter keeps its own.
        EXPECT_EQ(rawscan::paramDouble(scan, 425), 100.0);
        EXPECT_EQ(rawscan::paramDouble(scan, 15007), 0.75);
        EXPECT_EQ(scan.rangeToReference, 0.0);
    }
}
