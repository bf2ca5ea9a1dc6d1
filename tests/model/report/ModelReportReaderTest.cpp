// The model-report reader over hostile bytes: what a good report gives, and
// reports cut short, nested without end, claiming counts they do not hold,
// holding bad numbers or a wrong encoding, each refused with the reader's
// error (or read with the value the reader gives a bad number) and no
// crash. The report written by the program and read back is in
// ModelReportGuiTest.

#include "model/report/ModelReport.h"
#include "model/report/ModelReportNames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <numeric>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n";

const QByteArray goodReport = head
    + "<SystemTranslation>1.5,-2,1e3</SystemTranslation><schema>notes</schema>\n"
      "<viewpoint viewpointMatrix=\"1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1\"><Viewpoint:name>site \xe9</Viewpoint:name>\n"
      "<image Image:name=\"s1\\a.qjc\" numTargets=\"1\" imageMatrix=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\">\n"
      "<target targetPositionLocal=\"\n1.5 -2 0.25\" posX=\"12.5\" targetType=\"3\"><Target:name>T1</Target:name>"
      "</target>\n"
      "<surveyPoint><SurveyPoint:name>SP1</SurveyPoint:name><SurveyPoint:vector><SurveyPoint:x>1</SurveyPoint:x>"
      "<SurveyPoint:y>2</SurveyPoint:y><SurveyPoint:z>3</SurveyPoint:z></SurveyPoint:vector></surveyPoint>\n"
      "</image></viewpoint></model>\n<!--042 0000000600-->\n";

QByteArray nested(int depth)
{
    QByteArray text = head;
    for (int i = 0; i < depth; ++i)
        text += "<viewpoint>";
    for (int i = 0; i < depth; ++i)
        text += "</viewpoint>";
    return text + "</model>\n";
}

TEST(ModelReportReader, AGoodReportGivesItsValues)
{
    ModelReportData data;
    ModelReportError error;
    ASSERT_TRUE(parseModelReport(goodReport, data, error)) << error.message;
    ASSERT_EQ(data.viewpoints.size(), 1u);
    const ReportViewpoint& v = data.viewpoints[0];
    EXPECT_EQ(v.name, "site \xc3\xa9");
    EXPECT_TRUE(v.hasMatrix);
    EXPECT_EQ(v.translation.x, 10.0);
    ASSERT_EQ(v.images.size(), 1u);
    ASSERT_EQ(v.images[0].targets.size(), 1u);
    EXPECT_EQ(v.images[0].targets[0].name, "T1");
    EXPECT_EQ(v.images[0].targets[0].position.y, -2.0f);
    EXPECT_EQ(v.images[0].targets[0].pixelX, 12.5f);
    ASSERT_EQ(v.images[0].surveyPoints.size(), 1u);
    EXPECT_EQ(v.images[0].surveyPoints[0].position.z, 3.0);
    EXPECT_TRUE(data.hasSystemTranslation);
    EXPECT_EQ(data.systemTranslation.z, 1000.0);
    EXPECT_EQ(data.schema, "notes");
}

// The nesting is bounded as the report is read: a report nested one level
// deeper than the limit is refused with the limit named.
TEST(ModelReportReader, AReportIsReadOnlyWithinTheNestingLimit)
{
    ModelReportData data;
    ModelReportError error;
    EXPECT_TRUE(parseModelReport(nested(31), data, error)) << error.message;
    for (int depth : { 32, 100000 }) {
        EXPECT_FALSE(parseModelReport(nested(depth), data, error));
        EXPECT_TRUE(error.overLimit);
        EXPECT_EQ(error.message, "elements nested more than 32 deep");
    }
}

TEST(ModelReportReader, HostileReportsGiveTheReadersErrorAndNoCrash)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool read; // read, with the reader's value for what is bad
        const char* message; // part of the error when refused
    };
    const Case cases[] = {
        { "empty", "", false, "" },
        { "cut short in a tag", goodReport.left(goodReport.indexOf("<target") + 4), false, "" },
        { "cut short in the middle", goodReport.left(goodReport.size() / 2), false, "" },
        { "nested deeper than any report", nested(100000), false, "nested more than 32 deep" },
        { "nested as deep as allowed", nested(31), true, "" },
        { "nested one level deeper than allowed", nested(32), false, "nested more than 32 deep" },
        { "claims more targets than it holds",
            head + "<viewpoint><image numTargets=\"2147483647\"><target/></image></viewpoint></model>", false,
            "holds 1 of the 2147483647 targets" },
        { "a count past an int is none",
            head + "<viewpoint><image numTargets=\"99999999999999\"><target/></image></viewpoint></model>", true, "" },
        { "a negative count is none",
            head + "<viewpoint><image numTargets=\"-5\"><target/></image></viewpoint></model>", true, "" },
        { "a matrix number past a double",
            head + "<viewpoint viewpointMatrix=\"1e999 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"/></model>", false,
            "no number" },
        { "a matrix number that is no number",
            head + "<viewpoint viewpointMatrix=\"nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"/></model>", false,
            "no number" },
        { "a matrix of 15 numbers", head + "<viewpoint viewpointMatrix=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0\"/></model>",
            false, "instead of 16" },
        { "a translation of words", head + "<SystemTranslation>a,b,c</SystemTranslation></model>", true, "" },
        { "target numbers of words",
            head + "<viewpoint><image numTargets=\"1\"><target posX=\"x\" targetNormal=\"1,,\" targetType=\"q\"/>"
                   "</image></viewpoint></model>",
            true, "" },
        { "an encoding nobody knows",
            "<?xml version=\"1.0\" encoding=\"no-such-encoding-42\"?>\n<model></model>\n", false, "" },
        { "UTF-16 bytes under a Latin-1 declaration",
            QByteArray("<\0?\0x\0m\0l\0", 10) + " version=\"1.0\" encoding=\"ISO-8859-1\"?><model/>", false, "" },
        { "another document", "<?xml version=\"1.0\"?>\n<options/>\n", false, "no model report" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelReportData data;
        ModelReportError error;
        EXPECT_EQ(parseModelReport(c.bytes, data, error), c.read) << error.message;
        if (!c.read) {
            EXPECT_FALSE(error.message.empty());
            EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        }
    }
}

// What a read did in a child process: whether it ended in time, and what it
// gave.
struct BoundedRead {
    bool ended = false;
    bool read = false;
    bool overLimit = false;
    std::string message;
};

// The address space the process has mapped now, in bytes.
[[maybe_unused]] long long mappedBytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long long kilobytes = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %lld kB", &kilobytes) == 1)
            break;
    if (status)
        std::fclose(status);
    return kilobytes * 1024;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORV_ADDRESS_SANITIZER 1
#endif

// Reads the bytes in a child process that may map at most extraBytes more
// than it has (not under the address sanitizer, which maps far more) and
// use at most a minute of processor time; the child is given up after two
// minutes. Coarse bounds: a reading within them on a loaded machine is far
// within them on a quiet one.
BoundedRead readInBoundedChild(const QByteArray& bytes, [[maybe_unused]] long long extraBytes)
{
    BoundedRead result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
#ifndef ORV_ADDRESS_SANITIZER
        const rlim_t space = rlim_t(mappedBytes() + extraBytes);
        const rlimit as { space, space };
        ::setrlimit(RLIMIT_AS, &as);
#endif
        const rlimit cpu { 60, 60 };
        ::setrlimit(RLIMIT_CPU, &cpu);
        ModelReportData data;
        ModelReportError error;
        const bool read = parseModelReport(bytes, data, error);
        const std::string out = std::string(read ? "1" : "0") + (error.overLimit ? "1" : "0") + error.message;
        const ssize_t written = ::write(pipeEnds[1], out.data(), out.size());
        ::_exit(written == ssize_t(out.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string out;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        pollfd p { pipeEnds[0], POLLIN, 0 };
        const qint64 left = 120000 - timer.elapsed();
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, std::size_t(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (timer.elapsed() >= 120000)
        ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    result.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.size() >= 2;
    if (result.ended) {
        result.read = out[0] == '1';
        result.overLimit = out[1] == '1';
        result.message = out.substr(2);
    }
    return result;
}

QByteArray repeated(const QByteArray& piece, long long times)
{
    QByteArray out;
    out.reserve(qsizetype(piece.size() * times));
    for (long long i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Reports made to cost without end: a document type whose entity would
// expand a few hundred kilobytes to gigabytes, elements of too many
// attributes (whose repeats a careless reader finds in time growing with
// their square), too many elements, attributes or pieces of text, text
// that is no ISO-8859-1 or UTF-8. Each is refused in a child that may map
// no more than 512 MB more than it has (a report's tree at the element
// limit takes about 200 MB), with the limit or the form named.
TEST(ModelReportReader, ReportsMadeToCostWithoutEndAreRefusedWithinBounds)
{
    const QByteArray entity = head.left(head.indexOf('\n') + 1) + "<!DOCTYPE model [<!ENTITY e \""
        + QByteArray(4000, 'A') + "\">]>\n<model numViewpoints=\"0\"><schema>" + repeated("&e;", 200000)
        + "</schema></model>\n";
    QByteArray attributes = head + "<viewpoint";
    for (int i = 0; i < 160000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    attributes += "><![CDATA[" + QByteArray(1000, 'x') + "]]></viewpoint></model>\n";
    QByteArray wide;
    for (int i = 0; i < maxReportElementAttributes; ++i)
        wide += " a" + QByteArray::number(i) + "=\"\"";
    struct Case {
        const char* what;
        QByteArray bytes;
        std::string message; // how the refusal starts
    };
    const Case cases[] = {
        { "an entity referenced 200,000 times", entity,
            "it has a document type declaration, whose entities could make a file any size once read" },
        { "an element of 160,000 attributes", attributes,
            "the element <viewpoint> has more than 64 attributes, the most one element of a model report may have" },
        { "more elements than a report may hold", head + repeated("<x/>", maxReportElements + 1) + "</model>",
            "it holds more than " + std::to_string(maxReportElements)
                + " elements, the most one model report may hold" },
        { "more attributes than a report may hold",
            head + repeated("<x" + wide + "/>", maxReportAttributes / maxReportElementAttributes + 1) + "</model>",
            "it holds more than " + std::to_string(maxReportAttributes)
                + " attributes, the most one model report may hold" },
        { "more pieces of text than a report may hold",
            head + "<schema>" + repeated("x<!---->", maxReportTexts + 1) + "</schema></model>",
            "it holds more than " + std::to_string(maxReportTexts)
                + " pieces of text, the most one model report may hold" },
        { "UTF-16 text", QByteArray("\xff\xfe<\0m\0", 6), "it is UTF-16 or UTF-32 text" },
        { "another encoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<model/>\n",
            "it is in the encoding windows-1252; a model report is ISO-8859-1 or UTF-8" },
        { "a name beyond ASCII", head + "<Z\xfcrich/></model>\n", "it has a name beyond ASCII" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BoundedRead result = readInBoundedChild(c.bytes, 512LL << 20);
        ASSERT_TRUE(result.ended) << "the reading did not end within its bounds";
        EXPECT_FALSE(result.read);
        EXPECT_TRUE(result.overLimit);
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
    }
    // What the program writes stays well within them.
    const BoundedRead good = readInBoundedChild(goodReport, 512LL << 20);
    ASSERT_TRUE(good.ended);
    EXPECT_TRUE(good.read) << good.message;
}

// A report file is read only when it is a regular file no larger than a
// report may be; a FIFO is refused without waiting for a writer.
TEST(ModelReportReader, AReportFileIsReadOnlyWhenItIsARegularFileWithinItsBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string good = (dir.path() + "/good.ovr").toStdString();
    const std::string large = (dir.path() + "/large.ovr").toStdString();
    const std::string fifo = (dir.path() + "/fifo.ovr").toStdString();
    {
        QFile file(QString::fromStdString(good));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(goodReport);
        QFile big(QString::fromStdString(large));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(maxReportBytes + 1)); // sparse: nothing is written
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string whyNot;
    };
    const Case cases[] = {
        { good, "" },
        { large,
            "the file is " + std::to_string(maxReportBytes + 1)
                + " bytes, more than the 512 MB a model report may have." },
        { fifo, "the file is a FIFO." },
        { "/dev/zero", "the file is a device." },
        { (dir.path() + "/nothing.ovr").toStdString(), "the file does not exist." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QByteArray bytes;
        std::string whyNot;
        EXPECT_EQ(readModelReportBytes(c.path, bytes, &whyNot), c.whyNot.empty());
        EXPECT_EQ(whyNot, c.whyNot);
        EXPECT_EQ(bytes, c.whyNot.empty() ? goodReport : QByteArray());
    }
}

// The report that crashed the program: a mask rectangle whose grid wrapped
// to one word of bits, filled by a run of 2^28 cells.
const QByteArray wrappedMask = head
    + "<Model:cloud name=\"c\" id=\"1\"><Model:mask scan=\"s\\a.qjc\" "
      "rectangle=\"0 0 2147483647 134217728 10 10 1073741824 1\" inverted=\"0\" runs=\"0+268435456\"/>"
      "</Model:cloud>\n</model>\n";

QByteArray cloudOfMasks(
    const std::string& rectangle, const std::string& runs, int count = 1, const std::string& scan = "s\\a.qjc")
{
    QByteArray text = head + "<Model:cloud name=\"c\" id=\"1\">";
    for (int i = 0; i < count; ++i)
        text += QByteArray::fromStdString(
            "<Model:mask scan=\"" + scan + "\" rectangle=\"" + rectangle + "\" runs=\"" + runs + "\"/>");
    return text
        + "</Model:cloud>\n<Model:pipe name=\"kept\" radius=\"0.1\"><Model:start>0,0,0</Model:start>"
          "<Model:end>0,0,1</Model:end></Model:pipe>\n</model>\n";
}

long long maskCells(const ReportCloudMask& m)
{
    return ((static_cast<long long>(m.width) + m.columnStep - 1) / m.columnStep)
        * ((static_cast<long long>(m.height) + m.rowStep - 1) / m.rowStep);
}

// A faulty mask leaves its cloud out, named with what is wrong, and the
// rest of the report is read; nothing of it is kept. Qt's document model
// reads the same.
TEST(ModelReportReader, AMaskThatDoesNotHoldTogetherLeavesItsCloudOut)
{
    const std::string square = "0 0 4 4 4 4 1 1"; // 16 cells
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* fault;
    };
    const Case cases[] = {
        { "a rectangle whose grid wraps", wrappedMask, "a mask rectangle outside its image" },
        { "a rectangle past its image", cloudOfMasks("2 0 4 4 4 4 1 1", "0+1"), "a mask rectangle outside its image" },
        { "a rectangle before its image", cloudOfMasks("-1 0 4 4 4 4 1 1", "0+1"),
            "a mask rectangle outside its image" },
        { "a rectangle whose end is past an int", cloudOfMasks("2147483647 0 2147483647 1 2147483647 1 1 1", "0+1"),
            "a mask rectangle outside its image" },
        { "an image of 2^32 pixels", cloudOfMasks("0 0 10 10 65536 65536 1 1", "0+1"),
            "a mask of an image larger than any scan" },
        { "an image of 2^31 pixels", cloudOfMasks("0 0 46341 46341 46341 46341 1 1", "0+1"),
            "a mask of an image larger than any scan" },
        { "a step of none", cloudOfMasks("0 0 4 4 4 4 0 1", "0+1"), "a mask rectangle without a size" },
        { "seven numbers", cloudOfMasks("0 0 4 4 4 4 1", "0+1"), "a mask rectangle that is not 8 numbers" },
        { "overlapping runs", cloudOfMasks(square, "0+10 5+2"), "mask runs that overlap or are out of order" },
        { "runs out of order", cloudOfMasks(square, "8+2 0+2"), "mask runs that overlap or are out of order" },
        { "a run past the grid", cloudOfMasks(square, "10+7"), "a mask run outside its rectangle" },
        { "a run of no cells", cloudOfMasks(square, "3+0"), "a mask run outside its rectangle" },
        { "a run before the grid", cloudOfMasks(square, "-1+2"), "a mask run outside its rectangle" },
        { "a run of words", cloudOfMasks(square, "a+b"), "a mask run that is not first+count" },
        { "a count past 64 bits", cloudOfMasks(square, "0+99999999999999999999"),
            "a mask run that is not first+count" },
        { "a run without its count", cloudOfMasks(square, "5"), "a mask run that is not first+count" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelReportData read;
        ModelReportData model;
        ModelReportError error;
        ASSERT_TRUE(parseModelReport(c.bytes, read, error)) << error.message;
        ASSERT_TRUE(parseModelReportDocument(c.bytes, model, error)) << error.message;
        for (const ModelReportData* data : { &read, &model }) {
            for (const ReportObject& o : data->objects)
                EXPECT_EQ(o.name, "kept");
            ASSERT_EQ(data->skippedObjects.size(), 1u);
            EXPECT_EQ(data->skippedObjects[0], std::string("the cloud \"c\": ") + c.fault);
        }
    }

    // Sound runs, apart and in order, are kept as written.
    ModelReportData data;
    ModelReportError error;
    ASSERT_TRUE(parseModelReport(cloudOfMasks(square, " 0+2\t5+3\n8+8 "), data, error));
    ASSERT_EQ(data.objects.size(), 2u);
    ASSERT_EQ(data.objects[0].masks.size(), 1u);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> runs = { { 0, 2 }, { 5, 3 }, { 8, 8 } };
    EXPECT_EQ(data.objects[0].masks[0].runs, runs);
}

// What a report may cost is counted before anything is made: a report of
// many masks each within its own limit, of more runs or more items than
// one report may hold, of masks whose scans' images would take more than a
// report may, is refused as a whole with the limit named; one at the limit
// is read. Masks of no scan need no image; masks of one scan over one grid
// (steps and where they start) need one image over all their rectangles,
// and only masks over many grids of one scan pass what its images may take.
TEST(ModelReportReader, AReportPastWhatItMayCostIsRefusedWithTheLimitNamed)
{
    const std::string largest = "0 0 16384 16384 16384 16384 1 1"; // 2^28 cells
    const long long largestCells = 1LL << 28;
    ModelReportData data;
    ModelReportError error;
    const long long masksAtTheLimit = maxReportMaskCells / largestCells;
    ASSERT_TRUE(parseModelReport(cloudOfMasks(largest, "0+1", int(masksAtTheLimit), ""), data, error)) << error.message;
    ASSERT_EQ(data.objects.size(), 2u);
    const std::vector<ReportCloudMask>& masks = data.objects[0].masks;
    EXPECT_EQ(std::accumulate(masks.begin(), masks.end(), 0LL,
                  [](long long sum, const ReportCloudMask& m) { return sum + maskCells(m); }),
        maxReportMaskCells);

    // Runs: one mask with every other cell set.
    std::string manyRuns;
    manyRuns.reserve(std::size_t(maxReportMaskRuns + 1) * 10);
    for (long long k = 0; k <= maxReportMaskRuns; ++k)
        manyRuns += std::to_string(2 * k) + "+1 ";
    auto cloudsOfFullMasks = [&](int clouds) {
        QByteArray text = head;
        for (int i = 0; i < clouds; ++i)
            text += QByteArray::fromStdString("<Model:cloud id=\"" + std::to_string(i) + "\"><Model:mask rectangle=\""
                + largest + "\" runs=\"0+268435456\"/></Model:cloud>\n");
        return text + "</model>\n";
    };
    // Items: survey points, which cost an item each however little they hold.
    QByteArray manyItems = head + "<viewpoint>";
    for (long long k = 0; k < maxReportItems; ++k)
        manyItems += "<surveyPoint/>";
    manyItems += "</viewpoint>\n</model>\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        std::string limit;
    };
    // Images: masks of one scan over one grid share an image over all their
    // rectangles, wherever they lie on it.
    const std::string quarter = "0 0 2048 4096 16384 16384 1 1"; // 2^23 cells
    const std::string shifted = "14336 12288 2048 4096 16384 16384 1 1";
    ASSERT_TRUE(parseModelReport(cloudOfMasks(quarter, "0+1", 8), data, error)) << error.message;
    ASSERT_TRUE(parseModelReport(head + "<Model:cloud id=\"1\"><Model:mask scan=\"s\\a.qjc\" rectangle=\""
                        + QByteArray::fromStdString(quarter) + "\" runs=\"0+1\"/><Model:mask scan=\"s/a.qjc\" rectangle=\""
                        + QByteArray::fromStdString(shifted) + "\" runs=\"0+1\"/></Model:cloud>\n</model>\n",
        data, error))
        << error.message;
    ASSERT_TRUE(parseModelReport(cloudOfMasks(largest, "0+1"), data, error)) << error.message;
    // Over grids of their own: steps 1 to 4 along the rows, whole masks or
    // masks of one cell at two corners, which need the same images.
    QByteArray manyGrids = head + "<Model:cloud id=\"1\">";
    QByteArray cornerGrids = head + "<Model:cloud id=\"2\">";
    for (int step = 1; step <= 4; ++step) {
        manyGrids += "<Model:mask scan=\"s\\a.qjc\" rectangle=\"0 0 16384 16384 16384 16384 "
            + QByteArray::number(step) + " 1\" runs=\"0+1\"/>";
        for (const char* corner : { "0 0", "16380 16383" })
            cornerGrids += "<Model:mask scan=\"s\\a.qjc\" rectangle=\"" + QByteArray(corner) + " 1 1 16384 16384 "
                + QByteArray::number(step) + " 1\" runs=\"0+1\"/>";
    }
    manyGrids += "</Model:cloud>\n</model>\n";
    cornerGrids += "</Model:cloud>\n</model>\n";
    const std::string imageLimit = "it holds more than " + std::to_string(maxReportMaskImageScans * largestCells)
        + " cells in the images the cloud masks of the scan s\\a.qjc need once it is loaded ("
        + std::to_string(maxReportMaskImageScans) + " times its " + std::to_string(largestCells) + " pixels)";
    const Case cases[] = {
        { "masks over many grids of one scan", manyGrids, imageLimit },
        { "masks of one cell over many grids of one scan", cornerGrids, imageLimit },
        { "masks each within their own limit", cloudOfMasks(largest, "0+1", int(masksAtTheLimit + 1), ""),
            "it holds more than " + std::to_string(maxReportMaskCells) + " cells in its cloud masks" },
        { "clouds of a full mask", cloudsOfFullMasks(int(masksAtTheLimit + 1)),
            "it holds more than " + std::to_string(maxReportMaskCells) + " cells in its cloud masks" },
        { "more runs than a report may hold", cloudOfMasks("0 0 8192 1024 8192 1024 1 1", manyRuns),
            "it holds more than " + std::to_string(maxReportMaskRuns) + " runs in its cloud masks" },
        { "more items than a report may hold", manyItems,
            "it holds more than " + std::to_string(maxReportItems) + " objects, nodes, targets and points" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelReportData refused;
        ModelReportError why;
        EXPECT_FALSE(parseModelReport(c.bytes, refused, why));
        EXPECT_TRUE(why.overLimit);
        EXPECT_EQ(why.message.rfind(c.limit, 0), 0u) << why.message;
        EXPECT_NE(why.message.find("the most one model report may hold"), std::string::npos);
        EXPECT_TRUE(refused.objects.empty());
    }
}

} // namespace
