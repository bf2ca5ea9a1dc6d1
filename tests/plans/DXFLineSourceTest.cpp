// The DXF reader's input: only a regular file of a plan's size is opened,
// never waited on, and a line longer than a DXF line may be ends the read
// with its result instead of growing the buffer without end.
#include "DxfReadFixture.h"

#include "plans/DXFLineSource.h"
#include "plans/DXFMessages.h"
#include "services/NamedFile.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using dxftest::DxfReading;

class DxfLineSourceFiles : public ::testing::Test, public DxfReading { };

TEST_F(DxfLineSourceFiles, OnlyARegularFileOfAPlansSizeIsOpenedAndNeverWaitedOn)
{
    const std::string fifo = path("fifo.dxf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = path("large.dxf");
    {
        QFile file(QString::fromStdString(large));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(maxPlanFileBytes + 1)); // sparse: nothing is written
    }
    const std::string device = path("device.dxf");
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    std::string said;
    static std::string* sink = nullptr;
    sink = &said;
    const DXFMessageHook old = setDxfReaderMessageHook([](const char* text, int) {
        *sink = text;
        return 0;
    });
    struct Case {
        std::string file;
        std::string why;
    };
    const Case cases[] = {
        { fifo, "is a FIFO" },
        { device, "is a device" },
        { large, "is " + std::to_string(maxPlanFileBytes + 1) + " bytes, more than the 128 MB a plan may have" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QElapsedTimer timer;
        timer.start();
        DXFLineSource source;
        std::string whyNot;
        EXPECT_FALSE(source.open(c.file, &whyNot));
        EXPECT_EQ(whyNot, c.why);
        DXFDrawing drawing(c.file, 1.0f);
        EXPECT_EQ(reader.openFile(&drawing), 2);
        EXPECT_EQ(said, "Failure to read Dxf Plan (cannot open):\n" + c.file + "\nThe file " + c.why + ".");
        EXPECT_LT(timer.elapsed(), 5000);
    }
    setDxfReaderMessageHook(old);
}

TEST_F(DxfLineSourceFiles, ALineLongerThanADxfLineMayBeEndsTheRead)
{
    const std::string text = "0\nSECTION\n2\nENTITIES\n999\n" + std::string(DXFLineSource::maxLineLength, 'c')
        + "\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
    std::string said;
    static std::string* sink = nullptr;
    sink = &said;
    const DXFMessageHook old = setDxfReaderMessageHook([](const char* message, int) {
        *sink = message;
        return 0;
    });
    EXPECT_EQ(read(text), DXFReader::readLineTooLong);
    EXPECT_EQ(said,
        "Failure to read Dxf Plan (line 6 is longer than 4 MB, the longest a DXF line may be):\n" + path("plan.dxf"));
    setDxfReaderMessageHook(old);

    // One byte shorter, the line is read and so is the rest.
    const std::string shorter = "0\nSECTION\n2\nENTITIES\n999\n" + std::string(DXFLineSource::maxLineLength - 1, 'c')
        + "\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
    EXPECT_EQ(read(shorter), 0);
    EXPECT_EQ(entities().size(), 1u);
}

} // namespace
