// The model-report reader over hostile bytes: what a good report gives, and
// reports cut short, nested without end, claiming counts they do not hold,
// holding bad numbers or a wrong encoding, each refused with the reader's
// error (or read with the value the reader gives a bad number) and no
// crash. The report written by the program and read back is in
// ModelReportGuiTest.

#include "model/scenetree/ModelReport.h"
#include "model/scenetree/ModelReportNames.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

namespace {

// The model element is left open here, so whatever is built on this must append its own closing
// tag. The declared ISO-8859-1 encoding is what makes a lone byte above 0x7f, such as the \xe9
// below, a valid letter.
const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n";

// One value of each kind the first test reads back. The matrix is written row by row, so the
// translation 10, 20, 30 stands at the fourth, eighth and twelfth numbers. numTargets agrees with
// the single target, and the target position starts with a line end that the reader has to skip.
// The truncation cases below cut this same text, so a change here moves where they cut.
const QByteArray goodReport = head
    + "<SystemTranslation>1.5,-2,1e3</SystemTranslation><schema>notes</schema>\n"
      "<viewpoint viewpointMatrix=\"1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1\"><Viewpoint:name>site \xe9</Viewpoint:name>\n"
      "<image Image:name=\"s1\\a.qjc\" numTargets=\"1\" imageMatrix=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\">\n"
      "<target targetPositionLocal=\"\n1.5 -2 0.25\" posX=\"12.5\" targetType=\"3\"><Target:name>T1</Target:name>"
      "</target>\n"
      "<surveyPoint><SurveyPoint:name>SP1</SurveyPoint:name><SurveyPoint:vector><SurveyPoint:x>1</SurveyPoint:x>"
      "<SurveyPoint:y>2</SurveyPoint:y><SurveyPoint:z>3</SurveyPoint:z></SurveyPoint:vector></surveyPoint>\n"
      "</image></viewpoint></model>\n<!--042 0000000600-->\n";

// The viewpoints sit inside the model element, which counts as a level too: nested(31) is 32
// elements deep and nested(32) is 33.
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
    // The size checks on the vectors are ASSERTs because the lines after them index element 0,
    // which would be undefined on an empty vector.
    ASSERT_EQ(data.viewpoints.size(), 1u);
    const ReportViewpoint& v = data.viewpoints[0];
    // The single Latin-1 byte e9 comes back as the two UTF-8 bytes c3 a9.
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

// The quick reader gives up where the nesting passes the limit, leaving the
// report to the document model's reading, which refuses it.
TEST(ModelReportReader, TheQuickReaderTakesOnlyReportsWithinTheNestingLimit)
{
    ModelReportData data;
    // With the model element this is exactly 32 levels, the deepest that is accepted; one
    // viewpoint more must fail.
    EXPECT_TRUE(parseModelReportQuickly(nested(31), data));
    EXPECT_FALSE(parseModelReportQuickly(nested(32), data));
    EXPECT_FALSE(parseModelReportQuickly(nested(100000), data));
}

TEST(ModelReportReader, HostileReportsGiveTheReadersErrorAndNoCrash)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool read; // read, with the reader's value for what is bad
        const char* message; // part of the error when refused
    };
    // The counts probe both sides of the int range: 2147483647 still fits, so it is compared with
    // the one target present and refused, while 99999999999999 does not fit and is read as no
    // count at all. Bad numbers differ by place: in a viewpoint matrix they refuse the report, in
    // a translation or a target they do not. The UTF-16 bytes are given with their length, 10,
    // because a plain C string would end at the first zero byte.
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
        // Fresh for each case, so that a message left by an earlier refusal cannot satisfy the
        // checks of a later one.
        ModelReportData data;
        ModelReportError error;
        EXPECT_EQ(parseModelReport(c.bytes, data, error), c.read) << error.message;
        if (!c.read) {
            // Needed beside the search below: an empty expected text is found in any string, so
            // for those cases this is the only check that the refusal gave a message.
            EXPECT_FALSE(error.message.empty());
            EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        }
    }
}

} // namespace
