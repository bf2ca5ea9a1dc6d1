// The objects of a model report read as it streams past (a plant's pipes,
// cones, points and placeholders that hold nothing but what the program
// reads): each reads as Qt's document model reads it, in the same place
// among its neighbours; and whatever holds more (a comment, an attribute or
// element the program does not know, a fault), or lies in an element kept
// unread, is read from the tree with all it keeps, and the names of what an
// unread element holds stay reserved.
#include "model/report/UnreadReading.h"
#include "model/report/ModelReport.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Named: the tests of a folder are built together.
namespace streamedreport {

// Compares the bytes of the two numbers, not their values: 0 and -0 differ although == calls them
// equal, and a NaN matches a NaN of the same bits although == never does. The cases with
// radius="NaN" and with -0 among the coordinates depend on this.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const Vector3d& a, const Vector3d& b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

// What both readers give of an object and all below it: its values, its
// place, and what it holds unread (tag, name, names held, place). Empty when
// the same, else where they differ.
// Whether an object's order among its element's children is compared: the
// document model counts no comments.
bool compareOrder = true;

// Compares two objects field by field, then goes into their children, and stops at the first thing
// that differs. The path grows by one name at each level, so a wrong transform on P2 in the group
// run reads "model/run/P2: transform". What an object holds in kept or properties is not compared
// here; the cases look at those in their own checks.
std::string difference(const ReportObject& a, const ReportObject& b, const std::string& where)
{
    const std::string at = where + "/" + a.name;
    if (a.kind != b.kind || a.hasName != b.hasName || a.name != b.name || a.hasType != b.hasType || a.type != b.type)
        return at + ": kind, name or type";
    if (a.hasColour != b.hasColour || std::memcmp(a.colour, b.colour, sizeof a.colour) != 0 || a.visible != b.visible)
        return at + ": colour or visibility";
    // The sizes are compared before std::equal, which walks as many numbers of b as a has and
    // would read past the end of a shorter b.
    if (a.hasTransform != b.hasTransform || a.transform.size() != b.transform.size()
        || !std::equal(a.transform.begin(), a.transform.end(), b.transform.begin(), [](double x, double y) {
               return sameBits(x, y);
           }))
        return at + ": transform";
    if (!sameBits(a.start, b.start) || !sameBits(a.end, b.end) || !sameBits(a.radius, b.radius)
        || !sameBits(a.endRadius, b.endRadius))
        return at + ": ends or radii";
    // The message gives all three numbers even when order is left out of the comparison, as
    // (readBefore,order,readChildren) of a against the same of b.
    if (a.readBefore != b.readBefore || (compareOrder && a.order != b.order) || a.readChildren != b.readChildren)
        return at + ": place (" + std::to_string(a.readBefore) + "," + std::to_string(a.order) + ","
            + std::to_string(a.readChildren) + ") against (" + std::to_string(b.readBefore) + ","
            + std::to_string(b.order) + "," + std::to_string(b.readChildren) + ")";
    // The counts must agree before the loop, which takes its end from a and indexes b with it.
    if (a.unreadChildren.size() != b.unreadChildren.size())
        return at + ": what it holds unread";
    for (std::size_t u = 0; u < a.unreadChildren.size(); ++u) {
        const UnreadElement& x = a.unreadChildren[u];
        const UnreadElement& y = b.unreadChildren[u];
        // Here place.order is compared whatever compareOrder says; that switch loosens only the
        // order of the objects that were read.
        if (x.tag != y.tag || x.name != y.name || x.names != y.names || x.place.index != y.place.index
            || x.place.order != y.place.order || x.place.after != y.place.after)
            return at + ": unread " + x.tag;
    }
    if (a.children.size() != b.children.size())
        return at + ": " + std::to_string(a.children.size()) + " objects below it against "
            + std::to_string(b.children.size());
    // Children are compared by position, so two neighbours that changed places show as a
    // difference of name at the first of them. The recursion is as deep as the groups are.
    for (std::size_t c = 0; c < a.children.size(); ++c)
        if (std::string d = difference(a.children[c], b.children[c], at); !d.empty())
            return d;
    return std::string();
}

// The same comparison for a level that is no ReportObject itself: the model, a viewpoint or an
// image. It takes the lists of read objects and of unread elements separately, and where is the
// name the path starts with. An empty result means the level and all below it agree.
std::string difference(const std::vector<ReportObject>& a, const std::vector<ReportObject>& b,
    const std::vector<UnreadElement>& ua, const std::vector<UnreadElement>& ub, const std::string& where)
{
    if (a.size() != b.size())
        return where + ": " + std::to_string(a.size()) + " objects against " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::string d = difference(a[i], b[i], where); !d.empty())
            return d;
    if (ua.size() != ub.size())
        return where + ": " + std::to_string(ua.size()) + " unread against " + std::to_string(ub.size());
    for (std::size_t u = 0; u < ua.size(); ++u)
        if (ua[u].tag != ub[u].tag || ua[u].names != ub[u].names || ua[u].place.index != ub[u].place.index
            || ua[u].place.order != ub[u].place.order || ua[u].place.after != ub[u].place.after)
            return where + ": unread " + ua[u].tag;
    return std::string();
}

// Every object in the data, depth first.
void forEachObject(std::vector<ReportObject>& objects, const std::function<void(ReportObject&)>& f)
{
    // The object is handed to f before its children are walked, which gives document order within
    // one list. f may change the object, but must not add to or remove from the list it lies in,
    // since the loop is still walking that list.
    for (ReportObject& o : objects) {
        f(o);
        forEachObject(o.children, f);
    }
}

// Searches the model's objects, then each viewpoint's own, then those of its images, at any depth.
// It does not stop at a match, so of several objects with one name the last is returned. Names
// held by unread elements are not searched, which is why a null result can show that an object was
// left unread. The pointer leads into data and is good only as long as the lists there are not
// changed.
ReportObject* objectNamed(ModelReportData& data, const std::string& name)
{
    ReportObject* found = nullptr;
    auto look = [&](ReportObject& o) {
        if (o.name == name)
            found = &o;
    };
    forEachObject(data.objects, look);
    for (ReportViewpoint& v : data.viewpoints) {
        forEachObject(v.objects, look);
        for (ReportImage& i : v.images)
            forEachObject(i.objects, look);
    }
    return found;
}

// Gives the first element with this tag in the one list passed, without going deeper, or null. The
// pointer leads into that list.
const UnreadElement* unreadTagged(const std::vector<UnreadElement>& unread, const std::string& tag)
{
    for (const UnreadElement& u : unread)
        if (u.tag == tag)
            return &u;
    return nullptr;
}

// Builds a sound pipe of three elements, two attributes and two texts; the sums in the test of the
// limits count on these numbers. The name goes in as it is, so the caller must escape it. The
// attributes need a blank in front, as in " type=\"7\"", and inside comes after both ends.
std::string pipe(const std::string& name, const std::string& inside = "", const std::string& attributes = "")
{
    return "<Model:pipe name=\"" + name + "\" radius=\"0.05\"" + attributes
        + "><Model:start>0,0,1</Model:start><Model:end>1.5,0.25,1</Model:end>" + inside + "</Model:pipe>\n";
}

// Wraps the objects in a model with one viewpoint and one image. The viewpoint comes first, so it
// takes the first place among the model's children and the objects follow it. viewpointObjects is
// written twice, once in the image and once straight below the viewpoint, so one pipe passed there
// is read as two objects of the same name.
QByteArray reportOf(const std::string& objects, const std::string& viewpointObjects = "")
{
    return QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model numViewpoints=\"1\">\n"
                                     "<viewpoint index=\"0\"><Viewpoint:name>V</Viewpoint:name>"
                                     "<image index=\"0\" Image:name=\"s.qjc\" numTargets=\"0\">"
        + viewpointObjects + "</image>" + viewpointObjects + "</viewpoint>\n" + objects + "</model>\n");
}

struct StreamCase {
    // Added to the failure messages, since all cases of a test run through the same comparison and
    // could not be told apart otherwise.
    const char* what;
    QByteArray bytes;
    // What the reading must show beside reading as the document model
    // reads; null: nothing more.
    std::function<void(ModelReportData&)> check;
    // Comments lie between the objects: their order is the reader's own.
    bool comments = false;
};

// Reads c both ways: the same objects, places and what is kept unread.
void expectReadAsTheDocumentModelReadsIt(const StreamCase& c)
{
    // The switch is shared by every comparison, so it is set anew for each case; otherwise one
    // case with comments would loosen all that come after it.
    compareOrder = !c.comments;
    ModelReportData read;
    ModelReportError readError;
    // A failed ASSERT leaves only this function, not the test that called it, so the remaining
    // cases still run.
    ASSERT_TRUE(parseModelReport(c.bytes, read, readError)) << c.what << ": " << readError.message;
    ModelReportData model;
    ModelReportError modelError;
    // The reference: the same bytes through the reading that uses Qt's document model, into data
    // of its own.
    ASSERT_TRUE(parseModelReportDocument(c.bytes, model, modelError)) << c.what << ": " << modelError.message;
    EXPECT_EQ(difference(read.objects, model.objects, read.unreadObjects, model.unreadObjects, "model"), "")
        << c.what;
    // Must hold before the loop, which counts the viewpoints of the one reading and indexes the
    // other with the same number. The images below need the same.
    ASSERT_EQ(read.viewpoints.size(), model.viewpoints.size()) << c.what;
    for (std::size_t v = 0; v < read.viewpoints.size(); ++v) {
        ReportViewpoint& x = read.viewpoints[v];
        ReportViewpoint& y = model.viewpoints[v];
        EXPECT_EQ(difference(x.objects, y.objects, x.unreadObjects, y.unreadObjects, "viewpoint"), "") << c.what;
        ASSERT_EQ(x.images.size(), y.images.size()) << c.what;
        for (std::size_t i = 0; i < x.images.size(); ++i)
            EXPECT_EQ(difference(x.images[i].objects, y.images[i].objects, x.images[i].unreadObjects,
                          y.images[i].unreadObjects, "image"),
                "")
                << c.what;
    }
    // What was reported as skipped must agree too, not just what was read.
    EXPECT_EQ(read.skippedObjects, model.skippedObjects) << c.what;
    // The check gets the streamed reading only. It covers what the comparison leaves out, such as
    // kept, and guards against both readers agreeing on a wrong result.
    if (c.check)
        c.check(read);
}

TEST(ModelReportStreamed, ObjectsReadAsTheDocumentModelReadsThemWithAllTheyKeep)
{
    const StreamCase cases[] = {
        { "pipes, a cone, a point and a placeholder at every level",
            reportOf(pipe("P1") + "<Model:group name=\"run\" flags=\"2\">" + pipe("P2")
                    + "<Model:property key=\"line\" value=\"L-1\"/>" + pipe("P3", "", " type=\"7\" colour=\"1,0,0.5\"")
                    + "<Model:cone name=\"C1\" radius=\"0.1\" endRadius=\"0.05\"><Model:start>0,0,0</Model:start>"
                      "<Model:end>0,0,1</Model:end></Model:cone>"
                      "<Model:point name=\"X1\"><Model:position>1,2,3</Model:position></Model:point>"
                      "<Model:placeholder name=\"H1\" type=\"12\"/>"
                      "<Model:group name=\"inner\">"
                    + pipe("P4", "", " hidden=\"1\" transform=\"1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\"")
                    + "</Model:group></Model:group>\n",
                pipe("V1")),
            [](ModelReportData& data) {
                for (const char* name : { "P1", "P2", "P3", "P4", "C1", "X1", "H1", "V1" }) {
                    // V1 is there twice, in the viewpoint and in its image; objectNamed gives the
                    // one in the image, as it looks there last.
                    ReportObject* o = objectNamed(data, name);
                    ASSERT_NE(o, nullptr) << name;
                    // A null kept means the object carried nothing beyond what the program reads.
                    EXPECT_EQ(o->kept, nullptr) << name;
                }
                EXPECT_EQ(objectNamed(data, "run")->properties.at("line"), "L-1");
                // The V1 below the viewpoint itself must not be counted among the image's objects.
                EXPECT_EQ(data.viewpoints.at(0).images.at(0).objects.size(), 1u);
            } },
        { "a pipe with a comment, another with an attribute this program does not know",
            reportOf("<Model:group name=\"run\">" + pipe("P1", "<!-- checked -->") + pipe("P2")
                + pipe("P3", "", " insulation=\"50 mm\"") + "</Model:group>\n"),
            [](ModelReportData& data) {
                // A comment inside a pipe belongs to that pipe: its kept holds it, with the bytes
                // as they stood in the report, marks included.
                ReportObject* commented = objectNamed(data, "P1");
                ASSERT_NE(commented, nullptr);
                ASSERT_NE(commented->kept, nullptr);
                ASSERT_EQ(commented->kept->comments.size(), 1u);
                EXPECT_EQ(commented->kept->comments[0].bytes, "<!-- checked -->");
                ReportObject* insulated = objectNamed(data, "P3");
                ASSERT_NE(insulated, nullptr);
                ASSERT_NE(insulated->kept, nullptr);
                // The unknown attribute is kept as one piece of source text, name, quotes and
                // value together.
                EXPECT_EQ(insulated->kept->attributes, std::vector<std::string> { "insulation=\"50 mm\"" });
                // P2 stands between the two pipes that hold more and has nothing kept, so what one
                // pipe keeps does not spread to its neighbours.
                EXPECT_EQ(objectNamed(data, "P2")->kept, nullptr);
            } },
        { "comments between pipes: the pipes' order counts them (the document model keeps no comments)",
            reportOf("<!-- first -->" + pipe("P1") + "<!-- second -->" + pipe("P2")),
            [](ModelReportData& data) {
                ASSERT_EQ(data.objects.size(), 2u);
                // After the viewpoint and a comment, and after another.
                EXPECT_EQ(data.objects[0].order, 2u);
                // Counting from 0: the viewpoint is 0, the first comment 1, P1 is 2, the second
                // comment 3 and P2 is 4.
                EXPECT_EQ(data.objects[1].order, 4u);
                ASSERT_NE(data.kept, nullptr);
                // Comments between top-level objects belong to the model, so they are in its own
                // kept and not in that of a pipe.
                EXPECT_EQ(data.kept->comments.size(), 2u);
            },
            true },
        { "a pipe holding an element this program does not know, a second end, a pipe below it",
            reportOf(pipe("P1", "<Model:valve name=\"V-7\"/>") + pipe("P2", "<Model:end>9,9,9</Model:end>")
                + pipe("P3", pipe("P3a")) + pipe("P4")),
            [](ModelReportData& data) {
                ReportObject* valved = objectNamed(data, "P1");
                ASSERT_NE(valved, nullptr);
                // An unknown element does not make the pipe unreadable: the pipe is read, and the
                // valve is held among its unread children under its own name.
                const UnreadElement* valve = unreadTagged(valved->unreadChildren, "Model:valve");
                ASSERT_NE(valve, nullptr);
                EXPECT_EQ(valve->name, "V-7");
                ReportObject* twice = objectNamed(data, "P2");
                ASSERT_NE(twice, nullptr);
                // A pipe has one end to read, so of the two Model:end elements one is left over
                // and held unread, while the pipe itself still counts as an object.
                ASSERT_NE(unreadTagged(twice->unreadChildren, "Model:end"), nullptr);
                // A pipe below a pipe is read as an object of its own, and objectNamed finds it
                // among the children of P3.
                EXPECT_NE(objectNamed(data, "P3a"), nullptr);
            } },
        { "an end with an attribute: named as not kept",
            reportOf("<Model:pipe name=\"P1\" radius=\"0.05\"><Model:start units=\"m\">0,0,1</Model:start>"
                     "<Model:end>1,0,1</Model:end></Model:pipe>\n"
                + pipe("P2")),
            [](ModelReportData& data) {
                // The start is read into the object's numbers, which leave no room for its units
                // attribute. The loss is therefore named, once, with the attribute's text in the
                // message.
                ASSERT_EQ(data.partsNotKept.size(), 1u);
                EXPECT_NE(data.partsNotKept[0].find("units=\"m\""), std::string::npos) << data.partsNotKept[0];
            } },
        { "a faulty pipe among sound ones: kept unread in its place",
            reportOf(pipe("P1") + "<Model:pipe name=\"bad\"><Model:start>0,0,0</Model:start></Model:pipe>\n"
                + pipe("P2")),
            [](ModelReportData& data) {
                // This pipe has neither a radius nor an end. It must not appear as an object, but
                // be held unread at the model's level.
                const UnreadElement* bad = unreadTagged(data.unreadObjects, "Model:pipe");
                ASSERT_NE(bad, nullptr);
                EXPECT_EQ(bad->name, "bad");
                // The place says that the unread pipe follows an object that was read, here P1, so
                // that it can go back between P1 and P2.
                EXPECT_EQ(bad->place.after, readThenUnread);
                EXPECT_EQ(data.skippedObjects.size(), 1u);
            } },
        { "pipes in a group that cannot be read and in an element this program does not know",
            reportOf("<Model:group name=\"odd\" type=\"x\">" + pipe("G1") + pipe("G2") + "</Model:group>\n"
                + "<Model:tank name=\"T-1\">" + pipe("K1") + "</Model:tank>\n" + pipe("P1")),
            [](ModelReportData& data) {
                // Both pipes are sound by themselves, but lie in elements kept unread, so they
                // must not turn up as objects even though they pass by first in the stream.
                EXPECT_EQ(objectNamed(data, "G1"), nullptr);
                EXPECT_EQ(objectNamed(data, "K1"), nullptr);
                const UnreadElement* group = unreadTagged(data.unreadObjects, "Model:group");
                ASSERT_NE(group, nullptr);
                // The element's own name comes first, then the names it holds in document order.
                // Were G1 and G2 missing, they would no longer be reserved.
                EXPECT_EQ(group->names, (std::vector<std::string> { "odd", "G1", "G2" }));
                // The kept bytes must still hold the pipes in full, since nothing else has them.
                EXPECT_NE(group->bytes.find("name=\"G2\""), std::string::npos);
                const UnreadElement* tank = unreadTagged(data.unreadObjects, "Model:tank");
                ASSERT_NE(tank, nullptr);
                EXPECT_EQ(tank->names, (std::vector<std::string> { "T-1", "K1" }));
                // Three levels: the tank, the pipe K1 in it, and the start and end in the pipe.
                EXPECT_EQ(tank->depth, 3);
            } },
        { "pipes in a viewpoint outside the model's element: not a viewpoint of the model",
            QByteArray::fromStdString("<model><Model:group name=\"run\"><viewpoint>" + pipe("P1")
                + "</viewpoint></Model:group>" + pipe("P2") + "</model>"),
            [](ModelReportData& data) {
                // An element called viewpoint counts as one only straight below the model. Inside
                // a group it is unknown and kept unread, and its pipe with it.
                EXPECT_EQ(objectNamed(data, "P1"), nullptr);
                ReportObject* run = objectNamed(data, "run");
                ASSERT_NE(run, nullptr);
                const UnreadElement* viewpoint = unreadTagged(run->unreadChildren, "viewpoint");
                ASSERT_NE(viewpoint, nullptr);
                // This viewpoint has no name, so the list starts with the pipe's.
                EXPECT_EQ(viewpoint->names, std::vector<std::string> { "P1" });
            } },
    };
    for (const StreamCase& c : cases)
        expectReadAsTheDocumentModelReadsIt(c);
}

// The forms the same XML may take, and the odd numbers and names a report
// may hold: each object reads as the document model reads it, however it
// was read.
TEST(ModelReportStreamed, EveryFormOfTheSameXmlReadsAlike)
{
    const std::string start = "<Model:start>0,0,1</Model:start>";
    const std::string end = "<Model:end>1.5,0.25,1</Model:end>";
    // Joins the pieces as they are, so that a case can write the tags themselves in an unusual
    // form, which pipe() cannot do.
    auto pipeWith = [](const std::string& startTag, const std::string& inside, const std::string& endTag) {
        return startTag + inside + endTag + "\n";
    };
    const std::string longName(70000, 'n');
    std::string deep;
    std::string deepEnd;
    // Each round opens a group with a pipe in it and adds one end tag to deepEnd, so the two
    // strings must be used together. The result is g0 holding D0 and g1, down to g27 holding D27,
    // which has 28 groups above it.
    for (int d = 0; d < 28; ++d) {
        deep += "<Model:group name=\"g" + std::to_string(d) + "\">" + pipe("D" + std::to_string(d));
        deepEnd += "</Model:group>";
    }
    const StreamCase cases[] = {
        { "CDATA in the parts, references in the name and values",
            reportOf(pipeWith("<Model:pipe name=\"A&amp;B&#x41;&#66;&lt;\" radius=\"0&#46;05\">",
                         "<Model:start><![CDATA[0,0,1]]></Model:start><Model:end>1&#x2e;5,0.25,1</Model:end>", "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"cd\" radius=\"0.05\">", "<Model:start>0,<![CDATA[0]]>,1</Model:start>" + end,
                    "</Model:pipe>")),
            [](ModelReportData& data) {
                // The references resolve to one name: &amp; gives &, &#x41; gives A, &#66; gives B
                // and &lt; gives <, with the plain B after the first, so A&BAB<.
                ReportObject* o = objectNamed(data, "A&BAB<");
                ASSERT_NE(o, nullptr);
                // The point of the number is itself a reference here, 1&#x2e;5, and must be
                // resolved before the number is read.
                EXPECT_EQ(o->end.x, 1.5);
            } },
        { "attributes in another order, blanks and line ends inside the tags, an end tag with a blank",
            reportOf(pipeWith("<Model:pipe\n\tradius = '0.05'\r\n  name=\"P\"\n>", "<Model:start >0,0,1</Model:start\n>" + end,
                "</Model:pipe  >")),
            [](ModelReportData& data) { EXPECT_NE(objectNamed(data, "P"), nullptr); } },
        { "an empty part, a part as an empty element, a part missing",
            reportOf(pipeWith("<Model:pipe name=\"E1\" radius=\"0.05\">", "<Model:start/>" + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"E2\" radius=\"0.05\">", "<Model:start></Model:start>" + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"E3\" radius=\"0.05\">", start, "</Model:pipe>")
                + "<Model:placeholder name=\"H1\" type=\"3\"></Model:placeholder><Model:placeholder name=\"H2\" type=\"3\"/>"
                + pipe("P")),
            nullptr },
        { "a processing instruction or comment between the parts, and in a part",
            reportOf(pipeWith("<Model:pipe name=\"I1\" radius=\"0.05\">", start + "<?mark here?>" + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"I2\" radius=\"0.05\">", "<!--a-->" + start + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"I3\" radius=\"0.05\">", "<Model:start>0,0,<?x?>1</Model:start>" + end, "</Model:pipe>")
                + pipe("P")),
            [](ModelReportData& data) {
                // I1 holds a processing instruction and I2 a comment; both are counted in
                // kept->comments. I3, with an instruction inside its start, is only compared with
                // the other reading.
                for (const char* name : { "I1", "I2" }) {
                    ReportObject* o = objectNamed(data, name);
                    ASSERT_NE(o, nullptr) << name;
                    ASSERT_NE(o->kept, nullptr) << name;
                    EXPECT_EQ(o->kept->comments.size(), 1u) << name;
                }
            },
            true },
        { "text beside the parts, a part holding an element",
            reportOf(pipeWith("<Model:pipe name=\"T1\" radius=\"0.05\">", "loose" + start + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"T2\" radius=\"0.05\">", "<Model:start>0,0,1<b/></Model:start>" + end, "</Model:pipe>")
                + pipe("P")),
            nullptr },
        { "numbers in odd forms",
            reportOf(pipe("N1", "", "") + pipeWith("<Model:pipe name=\"N2\" radius=\"1e-3\">", "<Model:start>+1,-0,1E3</Model:start>" + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"N3\" radius=\"NaN\">", start + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"N4\" radius=\"inf\">", start + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"N5\" radius=\" 0.05 \">", "<Model:start> 0 , 0 , 1 </Model:start>" + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"N6\" radius=\".5\">", "<Model:start>0x10,0,1</Model:start>" + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"N7\" radius=\"5.\">", "<Model:start>1e999,0,1</Model:start>" + end, "</Model:pipe>")
                + pipeWith("<Model:pipe name=\"N8\" radius=\"0.05\" type=\"+7\" colour=\"1e0,-0,.5\" hidden=\" 1\""
                           " transform=\"1 0 0 0 0 1 0 0 0 0 1 0 -0 +1 1e2 1\">", start + end, "</Model:pipe>")
                + pipeWith("<Model:cone name=\"C1\" radius=\"0\" endRadius=\"-0\">", start + end, "</Model:cone>")
                + "<Model:placeholder name=\"H1\" type=\"1.0\"/><Model:placeholder name=\"H2\" type=\" 4\"/>"),
            nullptr },
        { "a very long name, groups deep within groups",
            reportOf(pipe(longName) + deep + deepEnd + "\n"),
            [&longName](ModelReportData& data) {
                // longName is captured by reference, which holds because the string is declared
                // before the cases and lives until the test ends.
                EXPECT_NE(objectNamed(data, longName), nullptr);
                EXPECT_NE(objectNamed(data, "D27"), nullptr);
            } },
        { "objects after and inside elements this program does not know, at the model's level",
            reportOf(pipe("P1") + "<Model:valve name=\"V\"/>" + pipe("P2") + "<other:thing xmlns:other=\"urn:x\">"
                + pipe("K1") + "</other:thing>" + pipe("P3", "", " xmlns:Model=\"urn:y\"") + pipe("P4")),
            [](ModelReportData& data) {
                // These are P1 to P4. K1 lies in an unknown element and is not among them, and the
                // reading goes on with P3 after it.
                EXPECT_EQ(data.objects.size(), 4u);
                // A namespace declaration on the pipe is one more attribute the program does not
                // read, so it is kept like any other.
                EXPECT_NE(objectNamed(data, "P3")->kept, nullptr);
            } },
        { "objects of two viewpoints, of two scan nodes and of groups in them",
            QByteArray::fromStdString("<model><viewpoint index=\"0\">" + pipe("A1")
                + "<image index=\"0\" Image:name=\"a.qjc\">" + pipe("A2") + "<Model:group name=\"ga\">" + pipe("A3")
                + "</Model:group></image><image index=\"1\" Image:name=\"b.qjc\">" + pipe("A4") + "</image>" + pipe("A5")
                + "</viewpoint><viewpoint index=\"1\">" + pipe("B1") + "</viewpoint>" + pipe("M1") + "</model>"),
            [](ModelReportData& data) {
                // Covers each level before, inside and after an image or group: A5 follows the
                // images and M1 the viewpoints, so the reading must be back at the right level
                // when an element closes.
                for (const char* name : { "A1", "A2", "A3", "A4", "A5", "B1", "M1" })
                    EXPECT_NE(objectNamed(data, name), nullptr) << name;
            } },
        { "a report in ISO-8859-1 with a name beyond ASCII",
            QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model>") + QByteArray::fromStdString(pipe("Pumpe \xc4"))
                + "</model>",
            [](ModelReportData& data) { EXPECT_NE(objectNamed(data, "Pumpe \xc3\x84"), nullptr); } },
    };
    for (const StreamCase& c : cases)
        expectReadAsTheDocumentModelReadsIt(c);
}

// A report whose fault lies after objects read as it streamed past is
// refused as a whole, with the message the reading of the whole tree gives.
TEST(ModelReportStreamed, AFaultAfterTakenObjectsRefusesTheReportAsAWhole)
{
    // Sound XML with the group closed again, so the fault in each report comes from its tail
    // alone. By then P1 and P2 have already streamed past.
    const std::string pipes = pipe("P1") + "<Model:group name=\"g\">" + pipe("P2") + "</Model:group>";
    // In turn: a second root element, an end tag with no start, an end inside a pipe, an attribute
    // given twice, an entity never declared, and a model that is not closed.
    const std::string tails[] = {
        pipe("P3") + "</model>\n<more/>",
        pipe("P3") + "</Model:group></model>",
        pipe("P3") + "<Model:pipe name=\"x\" radius=\"0.05\"><Model:start>0,0,1</Model:start>",
        pipe("P3") + "<Model:pipe name=\"x\" name=\"y\"/></model>",
        pipe("P3") + "&bogus;</model>",
        pipe("P3"),
    };
    for (const std::string& tail : tails) {
        const QByteArray bytes = QByteArray::fromStdString("<model>" + pipes) + QByteArray::fromStdString(tail);
        ModelReportData read;
        ModelReportError error;
        EXPECT_FALSE(parseModelReport(bytes, read, error)) << tail;
        // P1 and P2 were complete before the fault, so this fails if objects already taken are
        // left in the result of a refused report.
        EXPECT_TRUE(read.objects.empty()) << tail;
        EXPECT_TRUE(read.skippedObjects.empty()) << tail;
        // Parses the same bytes without a taker to get the fault as the whole tree reports it. It
        // must fail as well, or there would be no message to compare with.
        LightXmlDocument whole;
        ASSERT_FALSE(whole.parse(bytes)) << tail;
        EXPECT_EQ(error.message, whole.error().message) << tail;
        EXPECT_EQ(error.line, whole.error().line) << tail;
        // The position must count the bytes of the objects taken before the fault, or the column
        // would point too early.
        EXPECT_EQ(error.column, whole.error().column) << tail;
    }
}

// A report past what one may hold is refused as before, however much of it
// was read as it streamed past: the elements the tree no longer holds
// count against the limits.
TEST(ModelReportStreamed, TakenElementsCountAgainstTheLimits)
{
    std::string pipes;
    for (int i = 0; i < 3; ++i)
        pipes += pipe("P" + std::to_string(i));
    const QByteArray bytes = reportOf(pipes);
    // Each limit is set one below what the report holds, and lifted before the next is tried. For
    // elements that is 12 against 13.
    LightXmlDocument::Limits limits;
    // The document's elements: the model, viewpoint, its name, image, and
    // three of each pipe.
    limits.elements = 4 + 3 * 3 - 1;
    struct TakeEveryPipe : LightXmlDocument::Taker {
        void opened(const LightXmlDocument::Element&, int) override { }
        bool closed(const LightXmlDocument::Element& e, const LightXmlDocument::Element&, int) override
        {
            // Returning true takes the element just closed. The start and end of a pipe close
            // before it and are not taken themselves, but go with it.
            return e.tagName() == "Model:pipe";
        }
    } taker;
    // One document serves all four parses, so a refused parse must leave nothing behind that
    // spoils the next.
    LightXmlDocument document;
    EXPECT_FALSE(document.parse(bytes, limits, &taker));
    EXPECT_TRUE(document.error().refused);
    EXPECT_NE(document.error().message.find("elements"), std::string::npos) << document.error().message;
    // Now exactly the 13 the report holds, and left so to the end: the last parse succeeds with
    // it, so a limit may be reached but not passed.
    limits.elements = 4 + 3 * 3;
    // 5 + 6 - 1 = 10 allowed against 11 held. If the taken pipes were not counted, only 5 would
    // remain and the parse would succeed.
    limits.attributes = 5 + 2 * 3 - 1; // the model's, the viewpoint's, the image's three, the pipes' two each
    EXPECT_FALSE(document.parse(bytes, limits, &taker));
    EXPECT_NE(document.error().message.find("attributes"), std::string::npos) << document.error().message;
    limits.attributes = LLONG_MAX;
    // 1 + 6 - 1 = 6 allowed against 7 held. The line breaks between the elements are not part of
    // this sum.
    limits.texts = 1 + 2 * 3 - 1; // the viewpoint's name, the pipes' ends
    EXPECT_FALSE(document.parse(bytes, limits, &taker));
    EXPECT_NE(document.error().message.find("pieces of text"), std::string::npos) << document.error().message;
    limits.texts = LLONG_MAX;
    ASSERT_TRUE(document.parse(bytes, limits, &taker)) << document.error().message;
    // What is taken keeps its tag and place, nothing it held.
    int taken = 0;
    // Walks the model's own children; the viewpoint is among them and was not taken, so it is
    // passed over.
    for (LightXmlDocument::Element e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        if (!e.taken())
            continue;
        ++taken;
        EXPECT_EQ(e.tagName(), "Model:pipe");
        EXPECT_EQ(e.attributeCount(), 0);
        EXPECT_TRUE(e.firstChildElement().isNull());
        // The bytes are still those of the report, from the start tag on. The 12 characters
        // include the blank before the first attribute.
        EXPECT_EQ(e.bytes().substr(0, 12), "<Model:pipe ");
        // The bytes stop at the end tag; the line break that pipe() adds after it is not part of
        // the element.
        EXPECT_EQ(e.bytes().back(), '>');
    }
    // Without this count the loop would pass even if no element had been taken.
    EXPECT_EQ(taken, 3);
}

} // namespace streamedreport
