// The model report's own XML reader beside Qt's XML document model: a
// report the reader takes on must give the very data the document model
// gives; a faulty one is refused by both, the reader saying what is wrong
// and where; and what the reader refuses as a form no report has (a
// document type, another encoding) it refuses without reading it twice.
#include "model/report/LightXmlDocument.h"
#include "model/report/ModelReport.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares the bytes and not the values: 0.0 and -0.0 are equal to == but differ here, and a NaN,
// which == never finds equal to itself, matches a NaN of the same bits. The rows for negative zero
// and for "nan" depend on both.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const Vector3d& a, const Vector3d& b)
{
    // Going member by member keeps any padding of the struct out of the comparison.
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}
bool sameBits(const Vector3f& a, const Vector3f& b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

// A target without a name element keeps the default name of its
// construction, which counts up: any two such names are the same here.
bool sameName(const std::string& a, const std::string& b)
{
    // rfind from position 0 can only match at the very start, so this is a test for the prefix.
    // The two readings each construct their own targets, so the counter behind the prefix differs
    // between them even when the report is the same.
    return a == b || (a.rfind("unnamed_", 0) == 0 && b.rfind("unnamed_", 0) == 0);
}

bool sameTarget(const Target& a, const Target& b)
{
    return sameName(a.name, b.name) && sameBits(a.position, b.position) && sameBits(a.pixelX, b.pixelX)
        && sameBits(a.pixelY, b.pixelY) && sameBits(a.elevation, b.elevation) && sameBits(a.azimuth, b.azimuth)
        && a.hasOrientation == b.hasOrientation && sameBits(a.orientation, b.orientation)
        && a.targetType == b.targetType && a.entityType == b.entityType;
}

// Order counts: the same points in another order are a difference.
bool samePoints(const std::vector<ReportSurveyPoint>& a, const std::vector<ReportSurveyPoint>& b)
{
    // The loop runs to the size of a and indexes b with it, so unequal sizes have to leave first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || !sameBits(a[i].position, b[i].position))
            return false;
    return true;
}

// The one definition of "the same data" for this suite. It compares field by field, so a field
// added to the report structures goes unchecked until it is added here.
bool sameData(const ModelReportData& a, const ModelReportData& b)
{
    // The counts of viewpoints and plans are settled before the loops below, which index b by the
    // sizes of a.
    if (a.viewpoints.size() != b.viewpoints.size() || a.plans.size() != b.plans.size() || a.hasSchema != b.hasSchema
        || a.schema != b.schema || a.keptAnnotations != b.keptAnnotations
        || a.hasSystemTranslation != b.hasSystemTranslation
        || !sameBits(a.systemTranslation, b.systemTranslation))
        return false;
    for (std::size_t v = 0; v < a.viewpoints.size(); ++v) {
        const ReportViewpoint& x = a.viewpoints[v];
        const ReportViewpoint& y = b.viewpoints[v];
        // The has flags are compared beside the values, so an absent name and an empty one, or an
        // absent matrix and one equal to the default values, are told apart.
        if (x.hasName != y.hasName || x.name != y.name || x.hasMatrix != y.hasMatrix
            || !sameBits(x.rotation, y.rotation) || !sameBits(x.translation, y.translation)
            || !samePoints(x.surveyPoints, y.surveyPoints) || x.images.size() != y.images.size())
            return false;
        for (std::size_t i = 0; i < x.images.size(); ++i) {
            const ReportImage& p = x.images[i];
            const ReportImage& q = y.images[i];
            // The image's count of targets is part of this condition because the loop after it
            // indexes q.targets by the size of p.targets.
            if (p.name != q.name || p.hasMatrix != q.hasMatrix || !sameBits(p.rotation, q.rotation)
                || !sameBits(p.translation, q.translation) || !samePoints(p.surveyPoints, q.surveyPoints)
                || p.targets.size() != q.targets.size())
                return false;
            for (std::size_t t = 0; t < p.targets.size(); ++t)
                if (!sameTarget(p.targets[t], q.targets[t]))
                    return false;
        }
    }
    for (std::size_t i = 0; i < a.plans.size(); ++i) {
        const ReportPlanRecord& x = a.plans[i];
        const ReportPlanRecord& y = b.plans[i];
        // These numbers come from attributes that a plan may leave out; the template gives only
        // some of them. Comparing all of them also shows whether both readings leave the same
        // value where an attribute is missing.
        if (x.fileName != y.fileName || !sameBits(x.origin, y.origin) || !sameBits(x.direction, y.direction)
            || !sameBits(x.scanSitesLowerLimit, y.scanSitesLowerLimit)
            || !sameBits(x.scanSitesUpperLimit, y.scanSitesUpperLimit)
            || !sameBits(x.eyeHeightDbleClick, y.eyeHeightDbleClick) || !sameBits(x.modelRefPntX, y.modelRefPntX)
            || !sameBits(x.modelRefPntY, y.modelRefPntY) || !sameBits(x.planRefPntX, y.planRefPntX)
            || !sameBits(x.planRefPntY, y.planRefPntY) || !sameBits(x.scale, y.scale)
            || x.pictures.size() != y.pictures.size())
            return false;
        for (std::size_t k = 0; k < x.pictures.size(); ++k)
            if (x.pictures[k].fileName != y.pictures[k].fileName
                || !sameBits(x.pictures[k].position, y.pictures[k].position)
                || !sameBits(x.pictures[k].direction, y.pictures[k].direction))
                return false;
    }
    return true;
}

// A report as the program writes one, with the places the cases below
// change marked: @NAME@ (in element texts and attributes), @TEXT@ (in
// element texts only), @NUM@ (numbers outside the matrices), @MAT@ (a
// number of a matrix) and @LE@ (a line end).
const char* const reportTemplate
    = R"(<?xml version="1.0" encoding="ISO-8859-1"?>@LE@)"
      R"(<!-- This file created by orvNT Version 1.0-->@LE@)"
      R"(<model@LE@)"
      R"(   xmlns = "Modeller"@LE@)"
      R"(   xmlns:Viewpoint = "Modeller/modelviewpoint"@LE@)"
      R"(   numViewpoints="2">@LE@)"
      R"(   <Model:filename>C:\models\plant.mdl</Model:filename>@LE@)"
      R"(   <tolerance units="metres">0.003_1</tolerance>@LE@)"
      R"(   <schema>@TEXT@</schema>@LE@)"
      R"(   <keptAnnotations>StartAnnotation@LE@Type,112@LE@Label,@TEXT@@LE@</keptAnnotations>@LE@)"
      R"(   <SystemTranslation>1000.50000000,@NUM@,-3.12500000</SystemTranslation>@LE@)"
      R"(   <viewpoint@LE@)"
      R"(      index = "2"@LE@)"
      R"(      numImages = "1"@LE@)"
      R"(         viewpointMatrix = "@LE@)"
      "0.99950000\t-0.03000000\t0.00100000\t0.00000000@LE@"
      "0.03000000\t0.99950000\t@MAT@\t0.00000000@LE@"
      "0.00000000\t0.00000000\t1.00000000\t0.00000000@LE@"
      "10.25000000\t0.50000000\t-0.75000000\t1.00000000\">@LE@"
      R"(      <Viewpoint:name>@NAME@</Viewpoint:name>@LE@)"
      R"(      <image@LE@)"
      R"(         index = "0"@LE@)"
      R"(         Image:name = "s1\a&amp;@NAME@.qjc"@LE@)"
      R"(         imageMatrix = "@LE@)"
      "1.00000000\t0.00000000\t0.00000000\t0.00000000@LE@"
      "0.00000000\t1.00000000\t0.00000000\t0.00000000@LE@"
      "0.00000000\t0.00000000\t1.00000000\t0.00000000@LE@"
      "0.10000000\t0.20000000\t0.30000000\t1.00000000\"@LE@"
      R"(         numTargets = "2"@LE@)"
      R"(         scannerID = "7"@LE@)"
      R"(         SizeXY = "16,8">@LE@)"
      R"(         <Image:filename>s1\a.qjc</Image:filename>@LE@)"
      R"(         <target index = "0"@LE@)"
      R"(         targetPositionLocal = "@LE@)"
      "1.50000000\t@NUM@\t3.25000000\t\"@LE@"
      R"(posX = "@NUM@"@LE@)"
      R"(posY = "4.5"@LE@)"
      R"(elev = "-0.25"@LE@)"
      R"(azi = "1e-07"@LE@)"
      R"(activeNormal = "1"@LE@)"
      R"(targetNormal = "0,0,1"@LE@)"
      R"(targetType = "2"@LE@)"
      R"(targetOrientation = "0"@LE@)"
      R"(         warning="No correspondence with survey data exists!">@LE@)"
      R"(            <Target:name>@NAME@</Target:name>@LE@)"
      R"(         </target>@LE@)"
      R"(         <target index = "2" targetPositionLocal = "1 2 3" posX="5" )"
      R"(activeNormal="@NUM@" targetNormal="1,@NUM@,0" targetType="@NUM@">@LE@)"
      R"(            <Target:name>second</Target:name>@LE@)"
      R"(         </target>@LE@)"
      R"(      <surveyPoint index = "0">@LE@)"
      R"(         <SurveyPoint:name>SP @NAME@</SurveyPoint:name>@LE@)"
      R"(         <SurveyPoint:vector>@LE@)"
      R"(            <SurveyPoint:x>1.50000000</SurveyPoint:x>@LE@)"
      R"(            <SurveyPoint:y>@NUM@</SurveyPoint:y>@LE@)"
      R"(            <SurveyPoint:z>0.12500000</SurveyPoint:z>@LE@)"
      R"(         </SurveyPoint:vector>@LE@)"
      R"(      </surveyPoint>@LE@)"
      R"(      </image>@LE@)"
      R"(      <surveyPoint><SurveyPoint:name>@TEXT@</SurveyPoint:name>)"
      R"(<SurveyPoint:vector><SurveyPoint:x>1</SurveyPoint:x><SurveyPoint:y>2</SurveyPoint:y>)"
      R"(<SurveyPoint:z>@NUM@</SurveyPoint:z></SurveyPoint:vector></surveyPoint>@LE@)"
      R"(   </viewpoint>@LE@)"
      R"(   <viewpoint><Viewpoint:name>empty</Viewpoint:name></viewpoint>@LE@)"
      "\t<plan@LE@"
      "\t\torigin = \"1.5 @NUM@ 3\"@LE@"
      "\t\tdirection = \"45\"@LE@"
      "\t\tscanSitesLowerLimit = \"-1e+07\"@LE@"
      "\t\tscale = \"@NUM@\" >@LE@"
      "\t\t\t<plan:filename>plans\\floor @NAME@.dxf</plan:filename>@LE@"
      "\t\t\t<picture@LE@"
      "\t\t\t\tpicPos = \"1 2 @NUM@\"@LE@"
      "\t\t\t\tdirection = \"@NUM@\" >@LE@"
      "\t\t\t\t<picture:filename>pics\\@NAME@.jpg</picture:filename>@LE@"
      "\t\t\t</picture>@LE@"
      "\t</plan>@LE@"
      R"(</model>@LE@)"
      R"(<!--0410000004321-->@LE@)";

// Fills the template. The name also lands in the Image:name attribute, where a bare < is not
// allowed, so markup such as a comment or a CDATA section has to be passed as text. The number
// lands both in attributes and in element texts, sometimes within a comma-separated list: "1,5"
// turns SystemTranslation into 1000.50000000,1,5,-3.12500000, which is four parts instead of
// three.
QByteArray report(const std::string& name, const std::string& number, const std::string& text,
    const std::string& lineEnd = "\n", const std::string& matrixNumber = "0.00100000")
{
    std::string out = reportTemplate;
    // The marks are replaced in this order, each over the whole report, so a value put in early is
    // searched for the later marks: a name holding @LE@ would get a line end there. The pointers
    // refer to the parameters and are good for this call only.
    const std::pair<const char*, const std::string*> marks[] = { { "@NAME@", &name }, { "@NUM@", &number },
        { "@TEXT@", &text }, { "@LE@", &lineEnd }, { "@MAT@", &matrixNumber } };
    for (const auto& mark : marks)
        for (std::size_t at = out.find(mark.first); at != std::string::npos;
             at = out.find(mark.first, at + mark.second->size()))
            out.replace(at, std::strlen(mark.first), *mark.second);
    return QByteArray::fromStdString(out);
}

// One report and whether the quick reader is expected to take it on. The flag says nothing of the
// document model, which may read a report that the quick reader refuses.
struct ReadCase {
    const char* what;
    QByteArray bytes;
    bool read; // the reader takes it on
};

// Reads bytes both ways: what the reader reads must be the document
// model's reading; what it refuses, it says why and where.
void expectSameReading(const ReadCase& c)
{
    ModelReportData read;
    ModelReportError readError;
    // Both readings start from the same bytes and fill data of their own, so nothing of one can
    // show up in the other.
    const bool readOk = parseModelReport(c.bytes, read, readError);
    EXPECT_EQ(readOk, c.read) << c.what << ": " << readError.message;
    ModelReportData model;
    ModelReportError modelError;
    const bool modelOk = parseModelReportDocument(c.bytes, model, modelError);
    // The branch follows what the reader did and not what the row expects, so a row with a wrong
    // expectation still has its data or its error checked. The checks are EXPECTs, so one bad row
    // does not hide the rows after it.
    if (readOk) {
        EXPECT_TRUE(modelOk) << c.what << ": " << modelError.message;
        EXPECT_TRUE(sameData(read, model)) << c.what;
    } else {
        // The document model's result is not looked at here, because a document type or another
        // encoding is refused by the quick reader alone. A caller that needs both to refuse has to
        // check that itself.
        EXPECT_FALSE(readError.message.empty()) << c.what;
        // Line and column have to be above zero even for an empty report, so a place that was
        // never set, or that is counted from zero, fails.
        EXPECT_GT(readError.line, 0) << c.what << ": " << readError.message;
        EXPECT_GT(readError.column, 0) << c.what << ": " << readError.message;
    }
}

TEST(ModelReportQuickRead, NamesNumbersAndLineEndsReadAsTheDocumentModelReadsThem)
{
    // The ordinary number, for the rows that are about something else.
    const std::string n = "2.00000000";
    // A row marked true only claims that both readings agree, not that the value is a sensible
    // one: "0x10" or an empty number is read, and whatever comes out has to be the same bits on
    // both sides. Rows built with replace depend on the exact spelling of the template and on "\n"
    // line ends. If the searched text is not found, the report stays as it was and a true row
    // passes without testing its case, so change the template and these strings together.
    const ReadCase cases[] = {
        { "plain", report("north", n, "notes"), true },
        { "CR LF line ends", report("north", n, "notes", "\r\n"), true },
        { "CR line ends", report("north", n, "notes", "\r"), true },
        { "escapes", report("a &amp; &lt;b&gt; &quot;c&quot; &apos;d&apos;", n, "x&amp;y"), true },
        { "character references", report("Z&#252;rich &#x20AC; &#65;", n, "&#9;tab"), true },
        { "ISO-8859-1 letters", report("Z\xfcrich \xe9\xe8", n, "\xa0notes\xa0"), true },
        { "C1 and no-break characters", report("a\x85\x80\x9f b", n, "n"), true },
        { "blank names", report("", n, ""), true },
        { "names of white space only", report(" \t ", n, "\n\n"), true },
        { "a comment in a name", report("x", n, " a <!-- note --> b "), true },
        { "a comment alone", report("x", n, "<!--x--> "), true },
        { "a referenced blank alone", report("&#32;", n, "&#10;"), true },
        { "a no-break space alone", report("\xa0", n, "t"), true },
        { "a CDATA name", report("x", n, "<![CDATA[ a ]]>"), true },
        { "a processing instruction", report("x", n, "a<?pi x?>b"), true },
        { "negative zero", report("v", "-0.00000000", "t"), true },
        { "exponent forms", report("v", "1.5e-07", "t"), true },
        { "capital exponent", report("v", "2E+3", "t"), true },
        { "integer", report("v", "17", "t"), true },
        { "plus sign", report("v", "+1.5", "t"), true },
        { "leading point", report("v", ".5", "t"), true },
        { "trailing point", report("v", "1.", "t"), true },
        { "blanks round a number", report("v", " 2.5 ", "t"), true },
        { "subnormal", report("v", "1e-320", "t"), true },
        { "underflow", report("v", "1e-400", "t"), true },
        { "overflow", report("v", "1e400", "t"), true },
        { "infinity", report("v", "inf", "t"), true },
        { "not a number", report("v", "nan", "t"), true },
        { "hexadecimal", report("v", "0x10", "t"), true },
        { "decimal comma", report("v", "1,5", "t"), true },
        { "empty number", report("v", "", "t"), true },
        { "leading zeros", report("v", "007", "t"), true },
        { "a huge integer", report("v", "99999999999999999999", "t"), true },
        { "a number beyond ASCII", report("v", "2\xb2", "t"), true },
        { "only a letter beyond ASCII", report("v", "\xb2", "t"), true },
        { "matrix: negative zero", report("v", n, "t", "\n", "-0.00000000"), true },
        { "matrix: exponent", report("v", n, "t", "\n", "-1.5e-07"), true },
        { "matrix: plus sign", report("v", n, "t", "\n", "+0.5"), true },
        { "matrix: trailing point", report("v", n, "t", "\n", "3."), true },
        { "matrix: subnormal", report("v", n, "t", "\n", "4.9e-324"), true },
        { "matrix: huge", report("v", n, "t", "\n", "1e308"), true },
        { "UTF-8 without declaration",
            QByteArray(report("v", n, "t")).replace("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", ""), true },
        { "UTF-8 declared", QByteArray(report("v", n, "t")).replace("ISO-8859-1", "UTF-8"), true },
        { "UTF-8 letters declared", QByteArray(report("Z\xc3\xbc", n, "t")).replace("ISO-8859-1", "UTF-8"), true },
        { "another encoding", QByteArray(report("v", n, "t")).replace("ISO-8859-1", "windows-1252"), false },
        { "single quotes and blanks round =",
            QByteArray(report("v", n, "t")).replace("posY = \"4.5\"", "posY\n=\t'4.5'"), true },
        { "an empty element", QByteArray(report("v", n, "t")).replace("<schema>t</schema>", "<schema/>"), true },
        { "no declaration blanks", QByteArray(report("v", n, "t")).replace("<?xml", "\n <?xml"), false },
        { "a document type", QByteArray(report("v", n, "t")).replace("<model", "<!DOCTYPE model>\n<model"), false },
    };
    // The helper's messages carry the row's what, which is how a failure is traced to its row.
    for (const ReadCase& c : cases)
        expectSameReading(c);
}

TEST(ModelReportQuickRead, FaultyReportsAreRefusedWithWhatIsWrongAndWhere)
{
    const std::string n = "2.00000000";
    // Kept const and copied in each row that alters it, since QByteArray::replace changes the
    // array it is called on.
    const QByteArray good = report("v", n, "t");
    // The rows fall into two groups. Most are not well-formed XML, such as a bare ampersand or a
    // repeated attribute. The others are sound XML that breaks a rule of the report: without
    // "10.25000000\t" the viewpoint's matrix has 15 numbers, and numTargets says 3 where the image
    // holds 2. Spellings that are read elsewhere are fatal in a matrix: 1e400, 0x1 and 1,5 pass as
    // @NUM@ in the test above but are refused as @MAT@ here.
    const ReadCase cases[] = {
        { "cut short", good.left(good.size() / 2), false },
        { "no XML", "this is not a model report <<", false },
        { "empty", "", false },
        { "another document", "<?xml version=\"1.0\"?>\n<options/>\n", false },
        { "mismatched end tag", QByteArray(good).replace("</schema>", "</schemas>"), false },
        { "a bare ampersand", report("a & b", n, "t"), false },
        { "an unknown entity", report("a &nbsp; b", n, "t"), false },
        { "a bad character reference", report("&#0;", n, "t"), false },
        { "a control character", report("a\x01", n, "t"), false },
        { "a repeated attribute", QByteArray(good).replace("posY = \"4.5\"", "posX = \"4.5\""), false },
        { "an attribute without blank", QByteArray(good).replace("posY = \"4.5\"\n", "posY = \"4.5\"elev=\"1\""),
            false },
        { "a less-than in an attribute", QByteArray(good).replace("posY = \"4.5\"", "posY = \"<4.5\""), false },
        { "two document elements", good + "<model/>", false },
        { "text after the document", good + "x", false },
        { "a double hyphen in a comment", QByteArray(good).replace("1.0-->", "1.0 -- 2-->"), false },
        { "a processing instruction's target with a colon", "<?x:y z?>" + good, false },
        { "]]> in text", report("a]]>b", n, "t"), false },
        { "a matrix of 15 numbers", QByteArray(good).replace("10.25000000\t", ""), false },
        { "a matrix with a word in it", QByteArray(good).replace("10.25000000", "ten"), false },
        { "a matrix with infinity", report("v", n, "t", "\n", "inf"), false },
        { "a matrix with an overflow", report("v", n, "t", "\n", "1e400"), false },
        { "a matrix with an underflow", report("v", n, "t", "\n", "1e-400"), false },
        { "a matrix with a hexadecimal", report("v", n, "t", "\n", "0x1"), false },
        { "a matrix with a decimal comma", report("v", n, "t", "\n", "1,5"), false },
        { "fewer targets than claimed", QByteArray(good).replace("numTargets = \"2\"", "numTargets = \"3\""), false },
        { "ISO-8859-1 bytes undeclared",
            QByteArray(report("Z\xfc", n, "t")).replace("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", ""), false },
    };
    for (const ReadCase& c : cases) {
        // Covers the quick reader's side: that it refuses, and that it gives a message, a line and
        // a column.
        expectSameReading(c);
        // No XML reader takes these on either.
        ModelReportData model;
        ModelReportError modelError;
        // Needed beside the helper, which lets the document model do as it likes once the quick
        // reader has refused.
        EXPECT_FALSE(parseModelReportDocument(c.bytes, model, modelError)) << c.what;
    }
}

// Damage at random places: whatever the reader takes on, it reads as the
// document model does, and it takes on nothing the document model refuses.
TEST(ModelReportQuickRead, RandomDamageNeverMakesTheTwoReadersDiffer)
{
    // The starting report holds a letter beyond ASCII, a reference and a negative number, so
    // damage can fall on those forms too.
    const QByteArray good = report("Z\xfcrich &amp; co", "-2.50000000", "notes");
    // Mostly characters that XML or a number gives a meaning to, so that a change tends to hit the
    // syntax. 0xa0 is a no-break space in ISO-8859-1, and 0x01 is no XML character at all. As each
    // element is one byte, sizeof gives the count used below.
    const char replacements[] = { '<', '>', '&', '"', '\'', '/', '=', ' ', '\n', '\r', '\t', '-', '!', '?', ';', '#',
        ':', 'x', '0', '9', '.', 'e', ']', '\xa0', '\x01' };
    // With a fixed seed the engine gives the same sequence on each run, so a failing round comes
    // back. A change to the template, the replacements or the order of the draws gives other
    // damage.
    std::mt19937 random(56);
    // Counts the rounds in which the two readings were really compared; without it a reader that
    // refused everything would pass.
    int taken = 0;
    for (int round = 0; round < 3000; ++round) {
        // Each round starts again from the sound report, so damage does not pile up over the
        // rounds.
        QByteArray bytes = good;
        // One to three changes.
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) {
            // Drawn from the present size, since an earlier change of the round may have made the
            // report longer or shorter. At most 3 times 4 bytes go in a round, far fewer than the
            // report has, so the size is never zero here.
            const int at = int(random() % unsigned(bytes.size()));
            switch (random() % 3) {
            case 0:
                bytes[at] = replacements[random() % sizeof replacements];
                break;
            case 1:
                // Takes out one to four bytes, or fewer where the report ends sooner.
                bytes.remove(at, 1 + int(random() % 4));
                break;
            default:
                // Puts the character before the byte at this position, so nothing is ever appended
                // behind the last byte.
                bytes.insert(at, replacements[random() % sizeof replacements]);
                break;
            }
        }
        ModelReportData read;
        ModelReportError readError;
        ModelReportData model;
        ModelReportError modelError;
        const bool readOk = parseModelReport(bytes, read, readError);
        const bool modelOk = parseModelReportDocument(bytes, model, modelError);
        // The quick reader may be stricter than the document model, so a refusal only has to say
        // why, and the round ends there without a comparison.
        if (!readOk) {
            ASSERT_FALSE(readError.message.empty()) << bytes.toStdString();
            continue;
        }
        ++taken;
        // The other direction is strict: what the quick reader takes on, the document model must
        // take on too. ASSERT ends the test at the first such round, with the damaged report
        // printed.
        ASSERT_TRUE(modelOk) << "the reader took on what the document model refuses (" << modelError.message << "):\n"
                             << bytes.toStdString();
        ASSERT_TRUE(sameData(read, model)) << bytes.toStdString();
    }
    // Most single changes leave a sound report that the reader reads.
    EXPECT_GT(taken, 300);
}

} // namespace

// What the reader keeps for what it does not read: each attribute as the
// document has it (its quotes, references and line ends), the comments and
// processing instructions between an element's children with how many
// children come before each, and how deep an element is. Comments count
// against the pieces of text a report may hold.
TEST(LightXmlDocumentUnread, AttributesCommentsAndDepthAsTheDocumentHasThem)
{
    // The two attributes differ on purpose: one has single quotes and a reference, the other
    // blanks round the equals sign and a line end within its value. Below the root, one branch is
    // three elements deep and its sibling is empty.
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<model a='1 &amp; 2'\n  b = \"x\ny\"><!-- one --><p><q><r/></q></p>"
                             "<?later do?><p/><!--two--></model>";
    LightXmlDocument document;
    ASSERT_TRUE(document.parse(bytes)) << document.error().message;
    const LightXmlDocument::Element root = document.documentElement();
    ASSERT_EQ(root.attributeCount(), 2);
    EXPECT_EQ(root.attributeName(0), "a");
    // The value has its reference resolved, while the source below keeps &amp; and the single
    // quotes as written.
    EXPECT_EQ(root.attributeValue(0), "1 & 2");
    EXPECT_EQ(root.attributeSource(0), "a='1 &amp; 2'");
    // The line end stays in the source; a value read by the rules of XML would have a blank in its
    // place.
    EXPECT_EQ(root.attributeSource(1), "b = \"x\ny\"");
    // The markup comes in document order. elementsBefore counts the children of the root that come
    // earlier: none before the first comment, one <p> before the processing instruction, and two
    // before the last comment.
    const std::vector<LightXmlDocument::Element::Markup> markup = root.markup();
    ASSERT_EQ(markup.size(), 3u);
    EXPECT_EQ(markup[0].bytes, "<!-- one -->");
    EXPECT_EQ(markup[0].elementsBefore, 0);
    EXPECT_EQ(markup[1].bytes, "<?later do?>");
    EXPECT_EQ(markup[1].elementsBefore, 1);
    EXPECT_EQ(markup[2].bytes, "<!--two-->");
    EXPECT_EQ(markup[2].elementsBefore, 2);
    // The depth counts the element itself and follows the deepest branch: model, p, q and r make
    // 4.
    EXPECT_EQ(root.depth(), 4);
    // The second <p> has no children, so it counts only itself.
    EXPECT_EQ(root.firstChildElement().nextSiblingElement().depth(), 1);

    LightXmlDocument::Limits limits;
    // The document has no character data, only two comments and a processing instruction between
    // its elements, and that is already too much for a limit of 2.
    limits.texts = 2;
    LightXmlDocument bounded;
    EXPECT_FALSE(bounded.parse(bytes, limits));
    // The same bytes were read under the default limits above, so the refusal comes from the limit
    // and not from a fault in the XML; refused has to say so.
    EXPECT_TRUE(bounded.error().refused);
}

// An element's text as a view: of the document's bytes where it is one
// piece, else of the room it is put together in; the same text either way.
TEST(LightXmlDocumentUnread, TextIsAViewOfTheDocumentWhereItIsOnePiece)
{
    // The elements a to f stand in the order of the rows below, with white space and both kinds of
    // line end between them that must not show up as elements or text.
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<m>\r\n\t<a>1,2,3</a>\r\n"
                             "  <b>x<!--c-->y</b>\n  <c/>  <d>\r\n\t </d><e>&lt;\r\n</e><f>\xe9</f>\n</m>";
    LightXmlDocument document;
    ASSERT_TRUE(document.parse(bytes)) << document.error().message;
    struct Case {
        const char* what;
        std::string_view text;
        bool inDocument; // a view of the source bytes themselves
    };
    // What the less plain rows expect: the comment in <b> splits its text, and the pieces are
    // joined as "xy"; white space alone in <d> counts as no text; in <e> the reference becomes <
    // and CR LF becomes a single line feed; the byte 0xe9 in <f> becomes the two bytes c3 a9 of
    // UTF-8. In the last two the text differs from the source bytes, so it cannot be a view of
    // them.
    const Case cases[] = {
        { "one piece", "1,2,3", true },
        { "two pieces round a comment", "xy", false },
        { "an empty element", "", true },
        { "white space only", "", true },
        { "a reference and a line end", "<\n", false },
        { "a letter of ISO-8859-1", "\xc3\xa9", false },
    };
    // The range of the source buffer. constData does not detach, so these pointers stay those of
    // the array handed to parse.
    const char* from = bytes.constData();
    const char* to = from + bytes.size();
    // Walks the siblings in step with the rows, so a new row needs its element at the same place
    // in the bytes.
    LightXmlDocument::Element element = document.documentElement().firstChildElement();
    for (const Case& c : cases) {
        ASSERT_FALSE(element.isNull()) << c.what;
        // Has to outlive the view, which may point into it. It is new for each row, so no text is
        // left over from the row before.
        std::string room;
        const std::string_view view = element.textView(room);
        EXPECT_EQ(view, c.text) << c.what;
        // text() gives an owned string and must agree with the view, whichever way the view was
        // made.
        EXPECT_EQ(std::string(view), element.text()) << c.what;
        // An empty view has no bytes to place, so the rows expecting "" are checked for their text
        // only. Rows marked false are not checked for where their view lies.
        if (c.inDocument && !view.empty()) {
            // The end may equal to, one past the last byte, since a view's end is exclusive.
            EXPECT_TRUE(view.data() >= from && view.data() + view.size() <= to) << c.what;
        }
        element = element.nextSiblingElement();
    }
    // No element is left after the last row, so each one in the document has been checked.
    EXPECT_TRUE(element.isNull());
}
