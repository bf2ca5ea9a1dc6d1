// What a model report holds that the program does not read stays the
// model's own through the program's own open and save: attributes and
// children of the elements it reads (a pipe's insulation, a target's
// calibration, a plan's revision) and the comments between objects come
// back byte for byte where they lay among their siblings; every name and
// file what is kept holds is taken before a new one is chosen; what is
// kept never makes a report too deep to read; copies carry it or say what
// they leave.
#include "UnreadReportFixture.h"
#include "model/ModelObjectsText.h"

#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/ComponentsBrowserHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/report/ModelDatabaseHooks.h"
#include "model/scenetree/ModelDocument.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ModellingControlHooks.h"
#include "scanimage/ScanObject.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kept {

using modeltext::describeObjects;
using modeltext::place;

using orvtest::bytesAt;
using orvtest::writeBytes;

// A surface of one triangle.
const QByteArray triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A pipe element of the report, its name and what goes inside it after its
// start (between its ends) and at its end.
std::string pipe(const std::string& name, const std::string& attributes = "", const std::string& between = "",
    const std::string& inside = "")
{
    return "<Model:pipe name=\"" + name + "\" radius=\"0.1\"" + attributes + "><Model:start>0,0,0</Model:start>"
        + between + "<Model:end>0,0,1</Model:end>" + inside + "</Model:pipe>\n";
}

// A report of the model's elements; ISO-8859-1 unless utf8.
std::string report(const std::string& body, const std::string& modelAttributes = "", bool utf8 = false)
{
    return std::string("<?xml version=\"1.0\" encoding=\"") + (utf8 ? "UTF-8" : "ISO-8859-1")
        + "\"?>\n<model numViewpoints=\"1\"" + modelAttributes + ">\n" + body + "</model>\n";
}

// A viewpoint with a scan node whose scan is nowhere: its target T1 and
// what goes into the target, the node and the viewpoint.
std::string station(const std::string& inTarget, const std::string& inImage = "", const std::string& inViewpoint = "",
    const std::string& viewpointAttributes = "", const std::string& targetAttributes = "")
{
    return "<viewpoint index=\"2\" numImages=\"1\"" + viewpointAttributes
        + "><Viewpoint:name>station</Viewpoint:name>\n"
          "<image index=\"0\" Image:name=\"gone.qjc\" numTargets=\"1\"><Image:filename>gone.qjc</Image:filename>\n"
          "<target index=\"0\" targetPositionLocal=\"1 2 3\" posX=\"1\" posY=\"2\" elev=\"0\" azi=\"0\" "
          "activeNormal=\"0\" targetNormal=\"0,0,1\" targetType=\"1\" targetOrientation=\"0\""
        + targetAttributes + "><Target:name>T1</Target:name>" + inTarget + "</target>\n" + inImage + "</image>\n"
        + inViewpoint + "</viewpoint>\n";
}

// A plan whose drawing is nowhere, with a picture.
std::string plan(const std::string& inPlan, const std::string& inPicture = "", const std::string& attributes = "")
{
    return "<plan origin=\"0 0 0\" scale=\"1\"" + attributes + "><plan:filename>gone\\plan.dxf</plan:filename>"
        + inPlan + "<picture picPos=\"1 2 3\" direction=\"0\"><picture:filename>gone\\p.jpg</picture:filename>"
        + inPicture + "</picture></plan>\n";
}

// A cloud with one mask and what goes into the mask.
std::string cloud(const std::string& inMask, const std::string& maskAttributes = "")
{
    return "<Model:cloud name=\"C1\" id=\"3\"><Model:mask scan=\"gone.qjc\" rectangle=\"0 0 4 4 8 8 1 1\" "
           "inverted=\"0\" runs=\"0+2\""
        + maskAttributes + (inMask.empty() ? "/>" : ">" + inMask + "</Model:mask>") + "</Model:cloud>\n";
}

using UnreadParts = UnreadReportTest;

// Each part of a report the program reads but for what it does not know: a
// pipe's unknown attribute, an element between a pipe's ends, an element
// and a comment between two objects, a target's, a survey point's, a
// mask's, a plan's and a picture's unknown children and attributes, a
// group's and the model's, in a UTF-8 report text beyond ISO-8859-1. Saved
// over itself, every kept piece is there byte for byte, between the same
// neighbours as before; saved again, the report does not change; the
// unknown elements are named when the report opens. Before, they were
// dropped at the next save (all but the pipe's child), an unknown element
// went after its known siblings, and comments were lost.
TEST_F(UnreadParts, WhatAnElementHoldsBesidesComesBackInItsPlace)
{
    struct Case {
        const char* what;
        std::string report;
        // Texts of the saved report that must come in this order, the kept
        // pieces among them byte for byte.
        std::vector<std::string> inOrder;
        const char* named; // in the opening message; "" for none
    };
    const Case cases[] = {
        { "an unknown attribute of a pipe", report(pipe("P1", " insulation=\"50 mm\"")),
            { "<Model:pipe name=\"P1\"", " insulation=\"50 mm\">", "<Model:start>" }, "" },
        { "an unknown element between a pipe's ends",
            report(pipe("P1", "", "<Future:lining mm='2'/>")),
            { "<Model:start>", "<Future:lining mm='2'/>", "<Model:end>" }, "an element <Future:lining>" },
        { "an unknown element and a comment between two pipes",
            report(pipe("P1") + "<Future:valve name=\"V1\"><Future:seat/></Future:valve>\n<!-- pumps follow -->\n"
                + pipe("P2")),
            { "name=\"P1\"", "<Future:valve name=\"V1\"><Future:seat/></Future:valve>", "<!-- pumps follow -->",
                "name=\"P2\"" },
            "the element <Future:valve> \"V1\"" },
        { "a comment and an element among a group's members",
            report("<Model:group name=\"run\"><!-- first -->" + pipe("P1") + "<Future:tag/>" + pipe("P2")
                + "</Model:group>\n"),
            { "name=\"run\"", "<!-- first -->", "name=\"P1\"", "<Future:tag/>", "name=\"P2\"" },
            "an element <Future:tag>" },
        { "a target's unknown child and attribute",
            report(station("<Future:calibration by=\"lab 4\"/>", "", "", "", " accuracy=\"1 mm\"")),
            { "<target index", " accuracy=\"1 mm\">", "<Target:name>T1</Target:name>",
                "<Future:calibration by=\"lab 4\"/>", "</target>" },
            "<Future:calibration>" },
        { "a scan node's and a viewpoint's unknown children and attributes",
            report(station("", "<Future:sensor id=\"7\"/>\n", "<!-- station notes -->\n", " owner=\"A. Smith\"")),
            { " owner=\"A. Smith\">", "<Viewpoint:name>station</Viewpoint:name>", "<Target:name>T1",
                "<Future:sensor id=\"7\"/>", "</image>", "<!-- station notes -->", "</viewpoint>" },
            "<Future:sensor>" },
        { "a mask's unknown child and attribute", report(cloud("<Future:lasso points=\"3\"/>", " tool=\"lasso\"")),
            { "<Model:cloud", "<Model:mask", " tool=\"lasso\">", "<Future:lasso points=\"3\"/>", "</Model:mask>",
                "</Model:cloud>" },
            "<Future:lasso>" },
        { "a plan's and a picture's unknown children and attributes",
            report(plan("<Future:layer name=\"L1\"/>", "<!-- taken at noon -->", " revision=\"B\"")),
            { "<plan", " revision=\"B\"", "<plan:filename>", "<Future:layer name=\"L1\"/>", "<picture",
                "<picture:filename>", "<!-- taken at noon -->", "</picture>", "</plan>" },
            "the element <Future:layer> \"L1\"" },
        { "the model's namespace and element of a later program",
            report("<Future:settings unit=\"mm\"/>\n" + pipe("P1"), " xmlns:Future=\"Modeller/future\""),
            { " xmlns:Future=\"Modeller/future\"", "<Future:settings unit=\"mm\"/>", "name=\"P1\"" },
            "<Future:settings>" },
        { "text beyond ASCII in an ISO-8859-1 report, in every kind of holder",
            report(station("<Future:reglage par=\"\xe9quipe\"/>", "", "", " lieu=\"Gen\xe8ve\"",
                       " precision=\"\xb1" "1\"")
                + pipe("P1", " note=\"caf\xe9\"") + "<!-- d\xe9j\xe0 vu -->\n"
                + plan("<Future:calque nom=\"\xe9tage\"/>")),
            { "encoding=\"ISO-8859-1\"", " lieu=\"Gen\xe8ve\"", " precision=\"\xb1" "1\"",
                "<Future:reglage par=\"\xe9quipe\"/>", " note=\"caf\xe9\"", "<!-- d\xe9j\xe0 vu -->",
                "<Future:calque nom=\"\xe9tage\"/>" },
            "<Future:reglage>" },
        { "text beyond ISO-8859-1 in a UTF-8 report",
            report(pipe("P1", " note=\"\xe9\x85\x8d\xe7\xae\xa1\"") + "<!-- \xe9\x85\x8d -->\n", "", true),
            { "encoding=\"UTF-8\"", " note=\"\xe9\x85\x8d\xe7\xae\xa1\"", "<!-- \xe9\x85\x8d -->" }, "" },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder("kept" + std::to_string(round++)) + "/plant.ovr";
        writeBytes(path, QByteArray::fromStdString(c.report));
        const QByteArray saved = openAndSave(path);
        if (*c.named) {
            ASSERT_FALSE(QuestionLog::asked.empty());
            EXPECT_NE(QuestionLog::asked.front().find(c.named), std::string::npos) << QuestionLog::asked.front();
        }
        qsizetype at = 0;
        for (const std::string& text : c.inOrder) {
            const qsizetype found = saved.indexOf(QByteArray::fromStdString(text), at);
            EXPECT_GE(found, at) << "\"" << text << "\" is not where it was in\n" << saved.toStdString();
            if (found >= 0)
                at = found + qsizetype(text.size());
        }
        // A save of what was saved changes nothing but the file's own name.
        EXPECT_EQ(openAndSave(path), saved);
    }
}

} // namespace kept

namespace kept {

// The file the element of the mesh name names in report, as its folder
// leads to it; "" when there is none.
std::string meshFileIn(const std::string& report, const std::string& name)
{
    const QByteArray bytes = bytesAt(report);
    const qsizetype at = bytes.indexOf(QByteArray::fromStdString("<Model:mesh name=\"" + name + "\""));
    const qsizetype from = bytes.indexOf("<Model:file>", at) + 12;
    const qsizetype to = bytes.indexOf("</Model:file>", from);
    if (at < 0 || from < 12 || to < 0)
        return std::string();
    return QDir::cleanPath(QFileInfo(QString::fromStdString(report)).absolutePath() + "/"
        + QString::fromLatin1(bytes.mid(from, to - from)))
        .toStdString();
}

// Every file and name what is kept holds, wherever it lies and however it
// is written, is the model's own: a new mesh's surface never takes the
// file (there or missing), a new object never the name, and no save
// removes the file. Before, a kept element's second <Model:file>, a bare
// <Model:file> under a pipe, a name with blanks or line ends round it and
// a file named in an attribute were given to new surfaces, and a save of a
// copy later removed one of them.
TEST_F(UnreadParts, EveryNameAndFileOfWhatIsKeptIsReserved)
{
    const std::string file = "plant.ovr-meshes/mesh1.smf";
    struct Case {
        const char* what;
        std::string body; // "@" stands for the report's folder
        std::string name; // an object name it holds; "" for none
        std::string reportName = "plant.ovr"; // in UTF-8
    };
    const Case cases[] = {
        { "the second <Model:file> of an unknown element",
            "<Future:part name=\"f\"><Model:file>plant.ovr-meshes/mesh7.smf</Model:file><Model:file>" + file
                + "</Model:file></Future:part>\n",
            "" },
        { "a bare <Model:file> under a pipe", pipe("P0", "", "", "<Model:file>" + file + "</Model:file>"), "" },
        { "a file and a name with blanks and line ends round them",
            "<Future:part name=\" pipe1\n\"><Model:file>\n   " + file + " \n</Model:file></Future:part>\n", "pipe1" },
        { "a file named in an attribute of an unknown element",
            "<Future:part drawing=\"" + file + "\"/>\n<Future:label name=\"pipe1\"/>\n", "pipe1" },
        { "a file named in an unknown attribute of a pipe", pipe("P0", " sketch=\" " + file + "\""), "" },
        { "a file named in a target's unknown element", station("<Future:photo file='" + file + "'/>"), "" },
        { "a file and a name in a plan's unknown element",
            plan("<Future:overlay name=\"pipe1\"><Model:file>" + file + "</Model:file></Future:overlay>"), "pipe1" },
        { "the second <Model:file> of a mesh",
            "<Model:mesh name=\"M0\"><Model:file>plant.ovr-meshes/mesh7.smf</Model:file><Model:file>" + file
                + "</Model:file></Model:mesh>\n",
            "" },
        { "a file named with backslashes",
            "<Future:part name=\"f\"><Model:file>plant.ovr-meshes\\mesh1.smf</Model:file></Future:part>\n", "" },
        { "a file named through another folder",
            "<Future:part name=\"f\"><Model:file>gone/../plant.ovr-meshes/./mesh1.smf</Model:file></Future:part>\n",
            "" },
        { "a file named by its full path",
            "<Future:part name=\"f\"><Model:file>@/" + file + "</Model:file></Future:part>\n", "" },
        { "a report's name beyond ASCII, in an ISO-8859-1 report",
            "<Future:part name=\"f\"><Model:file>Anlage-\xe4.ovr-meshes/mesh1.smf</Model:file></Future:part>\n", "",
            "Anlage-\xc3\xa4.ovr" },
    };
    int round = 0;
    for (const Case& c : cases)
        for (const bool present : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (present ? ", the file there" : ", the file missing"));
            const std::string models = folder("reserved" + std::to_string(round++));
            const std::string path = models + "/" + c.reportName;
            const std::string kept = models + "/" + c.reportName + "-meshes/mesh1.smf";
            std::string body = c.body;
            if (const std::size_t at = body.find('@'); at != std::string::npos)
                body.replace(at, 1, models);
            writeBytes(path, QByteArray::fromStdString(report(body)));
            writeBytes(models + "/plant.ovr-meshes/mesh7.smf", triangle);
            if (present)
                writeBytes(kept, "keep me\n");
            writeBytes(folder("surfaces") + "/vessel.smf", triangle);
            {
                std::unique_ptr<Scene> model = open(path);
                RotVkNode* world = model->world.get();
                auto* mesh = place(world, nullptr, new MeshObject());
                mesh->setName("vessel");
                ASSERT_TRUE(mesh->load(folder("surfaces") + "/vessel.smf"));
                auto* added = place(world, nullptr, new PipeObject(Vector3d(2, 0, 0), Vector3d(2, 0, 1), 0.1, world));
                added->setName(world->defaultObjectName(ArPIPE).c_str());
                if (!c.name.empty()) {
                    EXPECT_NE(added->getName(), c.name);
                }
                document.markModified();
                ASSERT_TRUE(document.save(path));
                document.setWorldNode(nullptr);
            }
            const std::string vessel = meshFileIn(path, "vessel");
            EXPECT_FALSE(vessel.empty());
            EXPECT_NE(vessel, kept) << "the new surface took a kept file";
            if (present) {
                EXPECT_EQ(bytesAt(kept), "keep me\n") << "the save removed a kept file";
            }
            // A mesh read from mesh7.smf is saved anew; an unknown element's
            // first file stays.
            if (c.body.find("<Model:mesh") == std::string::npos) {
                EXPECT_EQ(bytesAt(models + "/plant.ovr-meshes/mesh7.smf"), triangle);
            }
            // Opened again, the vessel is its own surface.
            std::unique_ptr<Scene> again = open(path);
            bool vesselRead = false;
            for (ListNode<ThreeDEntity>* n = again->world->getObjectList().head; n; n = n->next)
                if (auto* m = dynamic_cast<MeshObject*>(n->item); m && m->listedName() == "vessel")
                    vesselRead = m->hasMesh();
            EXPECT_TRUE(vesselRead);
            document.setWorldNode(nullptr);
        }
}

} // namespace kept

namespace kept {

// Elements nested n deep, the innermost empty.
std::string nested(int n)
{
    std::string open;
    std::string close;
    for (int k = 1; k <= n; ++k) {
        open += "<Future:d" + std::to_string(k) + (k == 1 ? " name=\"deep\"" : "") + ">";
        close = "</Future:d" + std::to_string(k) + ">" + close;
    }
    return open + close;
}

GenericGroupObjectL* groupNamed(RotVkNode& node, const std::string& name)
{
    GenericGroupObjectL* found = nullptr;
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
        RotVkNode::traverseObjectTreeSum(n->item, [&](ThreeDEntity* e) {
            if (auto* group = dynamic_cast<GenericGroupObjectL*>(e); group && e->listedName() == name)
                found = group;
            return 0;
        });
    return found;
}

// Moves the object from the node's top level into group, as nesting does.
void nestInto(RotVkNode& node, ThreeDEntity& object, ThreeDEntity& group)
{
    node.getObjectList().removeItem(&object);
    object.setParent(&group);
    group.getChildList().addTail(&object);
}

// Back to the node's top level.
void takeOut(RotVkNode& node, ThreeDEntity& object)
{
    object.getParent()->getChildList().removeItem(&object);
    object.setParent(nullptr);
    node.getObjectList().addTail(&object);
}

// An element of a kind the program does not know, 30 levels deep in itself,
// in a group at the top of the model: its innermost element lies 32 deep,
// as deep as a report may nest. Nested once more by the user, a save
// refuses before anything is written, naming the element and how deep it
// would lie: the report stays as it was and the model keeps its changes. A
// recovery copy, written as the program is told to stop, leaves it out and
// says so, and opens again. Taken out again, the model saves and the
// element comes back. Before, the save said yes and wrote a report the
// reader refuses whole.
TEST_F(UnreadParts, WhatIsKeptNeverMakesAReportTooDeepToRead)
{
    const std::string path = folder("deep") + "/plant.ovr";
    writeBytes(path, QByteArray::fromStdString(report("<Model:group name=\"G\">" + nested(30) + "</Model:group>\n")));
    std::unique_ptr<Scene> model = open(path);
    RotVkNode* world = model->world.get();
    GenericGroupObjectL* group = groupNamed(*world, "G");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->unreadChildren().size(), 1u);
    document.markModified();
    ASSERT_TRUE(document.save(path)) << "as deep as a report may be";

    auto* outer = place(world, nullptr, new GenericGroupObjectL(world, nullptr, 0));
    outer->setName("outer");
    nestInto(*world, *group, *outer);
    const QByteArray before = bytesAt(path);
    document.markModified();
    QuestionLog::asked.clear();
    EXPECT_FALSE(document.save(path));
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    const std::string& said = QuestionLog::asked.front();
    EXPECT_NE(said.find("The model was not saved in " + path), std::string::npos) << said;
    EXPECT_NE(said.find("<Future:d1> \"deep\""), std::string::npos) << said;
    EXPECT_NE(said.find("33 levels deep"), std::string::npos) << said;
    EXPECT_EQ(bytesAt(path), before);
    EXPECT_TRUE(document.isModified());

    // A recovery copy keeps the rest of the model, and opens.
    const std::string copy = folder("deep") + "/plant.recovery.ovr";
    ReportRecoveryOrigin origin;
    origin.present = true;
    origin.kind = "report";
    origin.path = path;
    std::string error;
    std::vector<std::string> leftOut;
    ASSERT_TRUE(saveModelReport(*world, copy, &error, &leftOut, {}, &origin)) << error;
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_NE(leftOut.front().find("<Future:d1> \"deep\""), std::string::npos) << leftOut.front();
    std::unique_ptr<Scene> recovered = makeEmptyMultiModelScene();
    ASSERT_TRUE(recovered->world->readModelReport(copy));
    EXPECT_NE(groupNamed(*recovered->world, "outer"), nullptr);

    takeOut(*world, *group);
    document.markModified();
    ASSERT_TRUE(document.save(path));
    document.setWorldNode(nullptr);
    std::unique_ptr<Scene> again = open(path);
    GenericGroupObjectL* back = groupNamed(*again->world, "G");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->unreadChildren().size(), 1u);
}

// A group copied (dropped with the copy key) takes what it keeps: its
// unknown attribute, its comment and its unknown element, each in its place
// among the copies of its members; the mesh among its members, which is not
// copied, is named in one message. Saved and opened again, both groups hold
// the same. Before, the copy left what the group kept behind without a
// word.
TEST_F(UnreadParts, ACopyCarriesWhatItsObjectKeepsOrSaysWhatItLeaves)
{
    const std::string path = folder("copies") + "/plant.ovr";
    writeBytes(folder("copies") + "/plant.ovr-meshes/mesh7.smf", triangle);
    writeBytes(path,
        QByteArray::fromStdString(report("<Model:group name=\"run\" type=\"20\" owner=\"A\"><!-- first -->" + pipe("P1")
            + "<Future:tag name=\"T\"/>" + pipe("P2")
            + "<Model:mesh name=\"M\"><Model:file>plant.ovr-meshes/mesh7.smf</Model:file></Model:mesh>"
            + "</Model:group>\n")));
    std::unique_ptr<Scene> model = open(path);
    RotVkNode* world = model->world.get();
    GenericGroupObjectL* run = groupNamed(*world, "run");
    ASSERT_NE(run, nullptr);
    browser.renameAnswer = 0;
    browser.renameTo = "run2";
    QuestionLog::asked.clear();
    ASSERT_TRUE(copyEntityToModCntrl(world, world, run, nullptr, 0, 0));
    GenericGroupObjectL* copy = groupNamed(*world, "run2");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    EXPECT_NE(QuestionLog::asked.front().find("The copy leaves out:\nthe mesh \"M\""), std::string::npos)
        << QuestionLog::asked.front();
    EXPECT_EQ(copy->unreadChildren().size(), 1u);
    ASSERT_NE(copy->unreadMarkup(), nullptr);
    EXPECT_EQ(copy->unreadMarkup()->attributes, std::vector<std::string> { "owner=\"A\"" });
    document.markModified();
    ASSERT_TRUE(document.save(path));
    document.setWorldNode(nullptr);

    const QByteArray saved = bytesAt(path);
    qsizetype at = 0;
    for (const char* group : { "name=\"run\"", "name=\"run2\"" }) {
        SCOPED_TRACE(group);
        for (const char* text : { group, " owner=\"A\">", "<!-- first -->", "name=\"P1\"", "<Future:tag name=\"T\"/>",
                 "name=\"P2\"", "</Model:group>" }) {
            const qsizetype found = saved.indexOf(text, at);
            EXPECT_GE(found, at) << text << " in\n" << saved.toStdString();
            at = std::max(at, found);
        }
    }
    std::unique_ptr<Scene> again = open(path);
    ASSERT_NE(groupNamed(*again->world, "run2"), nullptr);
    EXPECT_EQ(groupNamed(*again->world, "run2")->unreadChildren().size(), 1u);
}

} // namespace kept

namespace kept {

// A report of three thousand elements of a kind the program does not know
// opens with one message that names how many and the first few, the run
// log every one; all three thousand are kept. Before, the message listed
// every one, a box 32,767 pixels tall with its OK off the screen.
TEST_F(UnreadParts, TheOpeningNamesACountOfManyUnreadElements)
{
    std::string body;
    for (int k = 1; k <= 3000; ++k)
        body += "<Future:valve name=\"V" + std::to_string(k) + "\"/>\n";
    const std::string path = folder("many") + "/plant.ovr";
    writeBytes(path, QByteArray::fromStdString(report(body)));
    std::unique_ptr<Scene> model = open(path);
    EXPECT_EQ(model->world->unreadObjects().size(), 3000u);
    ASSERT_EQ(QuestionLog::asked.size(), 1u);
    const std::string& said = QuestionLog::asked.front();
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 14) << said;
    EXPECT_NE(said.find("the element <Future:valve> \"V12\""), std::string::npos) << said;
    EXPECT_EQ(said.find("\"V13\""), std::string::npos) << said;
    EXPECT_NE(said.find("and 2,988 more, named in the run log."), std::string::npos) << said;
}

} // namespace kept

namespace kept {

// What a target's element keeps stays with that target through a rename,
// however the target is renamed: in the node's targets (the browser), in
// its loaded scan (the scan's window), or in a scan not loaded yet whose
// file a save already holds under the new name. Another target that takes
// the old name takes nothing of it. Before, what was kept was found by the
// target's name and dropped at the next save after a rename.
TEST_F(UnreadParts, WhatATargetKeepsFollowsItThroughARename)
{
    struct Case {
        const char* what;
        std::function<void(ImageNode&)> rename; // alpha -> delta, then bravo -> alpha
    };
    const Case cases[] = {
        { "the node's targets",
            [](ImageNode& node) {
                node.loadImage(false, {});
                node.updateTarget("alpha", "delta");
                node.updateTarget("bravo", "alpha");
            } },
        { "the loaded scan's targets, as its window renames them",
            [](ImageNode& node) {
                node.loadImage(false, {});
                node.getImageInterface()->renameTarget("alpha", "delta");
                node.getImageInterface()->renameTarget("bravo", "alpha");
                node.reloadTargets();
            } },
        { "the scan's file, renamed and saved, loaded again",
            [](ImageNode& node) {
                node.loadImage(false, {});
                node.updateTarget("alpha", "delta");
                node.updateTarget("bravo", "alpha");
                QuestionLog::answers = { 1 };
                node.unloadImage();
                node.loadImage(false, {});
            } },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string where = "renamed" + std::to_string(round++);
        writeScan(where + "/s.qjc");
        const std::string path = folder(where) + "/plant.ovr";
        writeBytes(path,
            QByteArray::fromStdString(report(
                "<viewpoint index=\"2\" numImages=\"1\"><Viewpoint:name>station</Viewpoint:name>\n"
                "<image index=\"0\" Image:name=\"s.qjc\" numTargets=\"1\"><Image:filename>s.qjc</Image:filename>\n"
                "<target index=\"0\" targetPositionLocal=\"1 2 3\" posX=\"1\" posY=\"2\" elev=\"0\" azi=\"0\" "
                "activeNormal=\"0\" targetNormal=\"0,0,1\" targetType=\"1\" targetOrientation=\"0\" accuracy=\"1 mm\">"
                "<Target:name>alpha</Target:name><Future:calibration by=\"lab 4\"/></target>\n"
                "</image>\n</viewpoint>\n")));
        std::unique_ptr<Scene> model = open(path);
        ImageNode* node = nullptr;
        for (RotVkNode* viewpoint : model->world->getViewpoints(ViewpointSet::All))
            for (int i = 0; i < viewpoint->getNumChildren() && !node; ++i)
                node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
        ASSERT_NE(node, nullptr);
        c.rename(*node);
        const QByteArray saved = save(path);
        const qsizetype delta = saved.indexOf("<Target:name>delta</Target:name>");
        const qsizetype alpha = saved.indexOf("<Target:name>alpha</Target:name>");
        ASSERT_GE(delta, 0) << saved.toStdString();
        ASSERT_GE(alpha, 0) << saved.toStdString();
        const qsizetype deltaStart = saved.lastIndexOf("<target", delta);
        const QByteArray deltaElement = saved.mid(deltaStart, saved.indexOf("</target>", delta) - deltaStart);
        const qsizetype alphaStart = saved.lastIndexOf("<target", alpha);
        const QByteArray alphaElement = saved.mid(alphaStart, saved.indexOf("</target>", alpha) - alphaStart);
        EXPECT_TRUE(deltaElement.contains(" accuracy=\"1 mm\">")) << saved.toStdString();
        EXPECT_TRUE(deltaElement.contains("<Future:calibration by=\"lab 4\"/>")) << saved.toStdString();
        EXPECT_FALSE(alphaElement.contains("accuracy")) << saved.toStdString();
        EXPECT_FALSE(alphaElement.contains("Future:calibration")) << saved.toStdString();
    }
}

} // namespace kept

namespace kept {

// The scan node of the first viewpoint of model that has one.
ImageNode* firstScanNode(RotVkNode& world)
{
    for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                return node;
    return nullptr;
}

// A target element of the report named name.
std::string targetElement(const std::string& name)
{
    return "<target index=\"0\" targetPositionLocal=\"1 2 3\" posX=\"1\" posY=\"2\" elev=\"0\" azi=\"0\" "
           "activeNormal=\"0\" targetNormal=\"0,0,1\" targetType=\"1\" targetOrientation=\"0\"><Target:name>"
        + name + "</Target:name></target>\n";
}

// What lies between viewpoints, between targets or between plans stays
// beside the one it followed, or the one it preceded when that one goes,
// as what lies between objects does: a viewpoint, a target or a plan
// deleted or renamed before it moves it nowhere else. Before, it was put
// back by how many elements came before it, one place off once one of
// them went.
TEST_F(UnreadParts, WhatLiesBesideAViewpointATargetOrAPlanStaysBesideIt)
{
    const std::string scanStation = "<viewpoint index=\"2\" numImages=\"1\"><Viewpoint:name>station</Viewpoint:name>\n"
                                    "<image index=\"0\" Image:name=\"s.qjc\" numTargets=\"3\">"
                                    "<Image:filename>s.qjc</Image:filename>\n"
        + targetElement("alpha") + "<!-- beside -->\n" + targetElement("bravo") + targetElement("charlie")
        + "</image>\n</viewpoint>\n";
    const std::string twoViewpoints
        = "<viewpoint index=\"2\" numImages=\"0\"><Viewpoint:name>A</Viewpoint:name></viewpoint>\n<!-- beside -->\n"
          "<viewpoint index=\"3\" numImages=\"0\"><Viewpoint:name>B</Viewpoint:name></viewpoint>\n";
    const std::string twoPlans = "<plan origin=\"0 0 0\" scale=\"1\"><plan:filename>a.dxf</plan:filename></plan>\n"
                                 "<!-- beside -->\n"
                                 "<plan origin=\"0 0 0\" scale=\"1\"><plan:filename>b.dxf</plan:filename></plan>\n";
    const auto viewpointNamed = [](RotVkNode& world, const char* name) -> RotVkNode* {
        for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All))
            if (viewpoint->getNameString() == name)
                return viewpoint;
        return nullptr;
    };
    struct Case {
        const char* what;
        std::string body;
        std::function<void(RotVkNode&)> edit;
        bool before; // the piece lies right before its neighbour, else right after it
        const char* element; // the neighbour's tag
        const char* nameTag; // the element of the neighbour's name
        const char* name;
    };
    const Case cases[] = {
        { "the viewpoint it followed deleted", twoViewpoints,
            [&](RotVkNode& world) { deleteNodeAndChildren(viewpointNamed(world, "A")); }, true, "viewpoint",
            "<Viewpoint:name>", "B" },
        { "the viewpoint it preceded deleted", twoViewpoints,
            [&](RotVkNode& world) { deleteNodeAndChildren(viewpointNamed(world, "B")); }, false, "viewpoint",
            "<Viewpoint:name>", "A" },
        { "the target it followed deleted", scanStation,
            [](RotVkNode& world) {
                ImageNode* node = firstScanNode(world);
                node->loadImage(false, {});
                node->removeTarget("alpha");
            },
            true, "target", "<Target:name>", "bravo" },
        { "the target it followed renamed", scanStation,
            [](RotVkNode& world) {
                ImageNode* node = firstScanNode(world);
                node->loadImage(false, {});
                node->updateTarget("alpha", "zulu");
            },
            false, "target", "<Target:name>", "zulu" },
        { "the plan it followed gone", twoPlans,
            [this](RotVkNode&) { viewHooks.plans.erase(viewHooks.plans.begin()); }, true, "plan",
            "<plan:filename>", "b.dxf" },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string where = "beside" + std::to_string(round++);
        writeScan(where + "/s.qjc");
        writeBytes(folder(where) + "/a.dxf", "0\nEOF\n");
        writeBytes(folder(where) + "/b.dxf", "0\nEOF\n");
        const std::string path = folder(where) + "/plant.ovr";
        writeBytes(path, QByteArray::fromStdString(report(c.body)));
        viewHooks.plans.clear();
        document.setPlanSource(&viewHooks);
        std::unique_ptr<Scene> model = open(path);
        c.edit(*model->world);
        const std::string saved = save(path).toStdString();
        const std::size_t piece = saved.find("<!-- beside -->");
        // The name of the element whose name tag starts at, without its
        // folder.
        const auto nameIn = [&saved, &c](std::size_t at) {
            if (at == std::string::npos)
                return std::string();
            const std::size_t from = at + std::strlen(c.nameTag);
            const std::string name = saved.substr(from, saved.find('<', from) - from);
            return name.substr(name.find_last_of('/') + 1);
        };
        ASSERT_NE(piece, std::string::npos) << saved;
        if (c.before) {
            const std::size_t next = saved.find_first_not_of(" \t\r\n", piece + 15);
            EXPECT_EQ(saved.compare(next, std::strlen(c.element) + 1, "<" + std::string(c.element)), 0) << saved;
            EXPECT_EQ(nameIn(saved.find(c.nameTag, piece)), c.name) << saved;
        } else {
            const std::string end = "</" + std::string(c.element) + ">";
            const std::size_t last = saved.find_last_not_of(" \t\r\n", piece - 1);
            EXPECT_EQ(saved.compare(last + 1 - end.size(), end.size(), end), 0) << saved;
            EXPECT_EQ(nameIn(saved.rfind(c.nameTag, piece)), c.name) << saved;
        }
    }
    document.setPlanSource(nullptr);
}

} // namespace kept

namespace kept {

// A report whose every kind of element keeps something the program does
// not read: the model's comment, a viewpoint's attribute, a target's
// attribute and child, a survey point's child, a pipe's attribute, a
// mask's attribute, a plan's child and a picture's comment.
std::string keepingEverywhere()
{
    return report(pipe("P1", " insulation=\"50 mm\"") + "<!-- pumps follow -->\n"
        + station("<Future:calibration by=\"lab 4\"/>", "",
            "<surveyPoint index=\"0\"><SurveyPoint:name>S1</SurveyPoint:name><SurveyPoint:vector><SurveyPoint:x>1"
            "</SurveyPoint:x><SurveyPoint:y>2</SurveyPoint:y><SurveyPoint:z>3</SurveyPoint:z></SurveyPoint:vector>"
            "<Future:benchmark/></surveyPoint>\n",
            " owner=\"A. Smith\"", " accuracy=\"1 mm\"")
        + cloud("", " tool=\"lasso\"") + plan("<Future:layer name=\"L1\"/>", "<!-- taken at noon -->"));
}

// The model database keeps none of what a report's elements hold besides:
// its export names every such part, where it lies, among what it leaves
// out, before it writes anything. Before, it named the unread objects only:
// attributes, comments and the children of targets, survey points and
// plans went without a word.
TEST_F(UnreadParts, TheDatabaseExportNamesEveryKeptPartItLeavesOut)
{
    const std::string path = folder("export") + "/plant.ovr";
    writeBytes(path, QByteArray::fromStdString(keepingEverywhere()));
    std::unique_ptr<Scene> model = open(path);
    std::string all;
    for (const std::string& name : databaseLeavesOut(*model->world))
        all += name + "\n";
    for (const char* part : { "the attribute insulation=\"50 mm\" of the pipe \"P1\"",
             "the comment <!-- pumps follow --> of the model",
             "the attribute owner=\"A. Smith\" of the viewpoint \"station\"",
             "the attribute accuracy=\"1 mm\" of the target \"T1\"",
             "<Future:calibration>: an object of a kind this program does not know (in the target \"T1\")",
             "<Future:benchmark>: an object of a kind this program does not know (in the survey point \"S1\")", "the attribute tool=\"lasso\" of a mask of the cloud",
             "<Future:layer> \"L1\"", "the comment <!-- taken at noon --> of a picture of the plan" }) {
        EXPECT_NE(all.find(part), std::string::npos) << part << " in\n" << all;
    }
}

// Object Info shows what an object's element held besides, as it shows the
// objects it keeps unread: a survey point's and a pipe's, and a target's
// when its row is clicked. Before, it showed the unread objects only.
TEST_F(UnreadParts, ObjectInfoShowsEveryKeptPart)
{
    const std::string path = folder("info") + "/plant.ovr";
    writeBytes(path, QByteArray::fromStdString(keepingEverywhere()));
    std::unique_ptr<Scene> model = open(path);
    struct Case {
        const char* object;
        const char* row;
    };
    const Case cases[] = {
        { "P1", ",Kept unread,130,the attribute insulation=\"50 mm\"" },
        { "S1", ",Kept unread,130,an element <Future:benchmark>" },
        { "C1", ",Kept unread,130,the attribute tool=\"lasso\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        ThreeDEntity* object = nullptr;
        std::vector<RotVkNode*> nodes = model->world->getViewpoints(ViewpointSet::All);
        nodes.push_back(model->world.get());
        for (RotVkNode* node : nodes)
            for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n && !object; n = n->next)
                if (n->item->listedName() == c.object)
                    object = n->item;
        ASSERT_NE(object, nullptr);
        browser.infoRows.clear();
        object->writeObjectInfo(true);
        EXPECT_NE(browser.infoRows.find(c.row), std::string::npos) << browser.infoRows;
    }
    ImageNode* node = firstScanNode(*model->world);
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->getReportTargets().empty());
    browser.infoRows.clear();
    ComponentsBrowserHooks hooks;
    hooks.targetClicked(*node->getReportTargets().front());
    EXPECT_NE(browser.infoRows.find(",Kept unread,130,the attribute accuracy=\"1 mm\""), std::string::npos)
        << browser.infoRows;
    EXPECT_NE(browser.infoRows.find(",Kept unread,130,an element <Future:calibration>"), std::string::npos)
        << browser.infoRows;
}

} // namespace kept

namespace kept {

// Reports whose parts (a pipe's end, a viewpoint's name, a group's
// property, a target's displacement and the parts of its parts, the
// model's tolerance) hold something besides their values, and how the
// opening names it.
struct PartCase {
    const char* what;
    std::string report;
    const char* named;
};

std::vector<PartCase> partsHoldingMore()
{
    return {
        { "an attribute of a pipe's end",
            report("<Model:pipe name=\"P1\" radius=\"0.1\"><Model:start unit=\"m\">0,0,0</Model:start>"
                   "<Model:end>0,0,1</Model:end></Model:pipe>\n"),
            "the attribute unit=\"m\" in <Model:start> (in the pipe \"P1\")" },
        { "a comment in a viewpoint's name",
            report("<viewpoint index=\"2\" numImages=\"0\"><Viewpoint:name>A<!-- north --></Viewpoint:name>"
                   "</viewpoint>\n"),
            "the comment <!-- north --> in <Viewpoint:name> (in the viewpoint \"A\")" },
        { "an element in a group's property",
            report("<Model:group name=\"run\"><Model:property key=\"k\" value=\"v\"><Future:source/>"
                   "</Model:property></Model:group>\n"),
            "the element <Future:source> in <Model:property> (in the group \"run\")" },
        { "an element in a part of a part of a target",
            report(station("<resultantDistance>0</resultantDistance><displacementVector><Target:x>0<Future:sigma/>"
                           "</Target:x><Target:y>0</Target:y><Target:z>0</Target:z></displacementVector>")),
            "the element <Future:sigma> in <Target:x> (in the target \"T1\")" },
        { "an attribute of the model's tolerance",
            report("<tolerance units=\"metres\" basis=\"ISO\">0.003_0</tolerance>\n"),
            "the attribute basis=\"ISO\" in <tolerance> (in the model)" },
    };
}

// What the parts of an element hold besides their values (a pipe's end, a
// viewpoint's name, a group's property, a target's displacement and the
// parts of its parts) is neither read nor kept: the opening names each,
// with where it lies, as what a save leaves out. Before, it was dropped at
// the next save without a word.
TEST_F(UnreadParts, WhatAPartHoldsBesidesItsValueIsNamedWhenTheReportOpens)
{
    int round = 0;
    for (const PartCase& c : partsHoldingMore()) {
        SCOPED_TRACE(c.what);
        const std::string path = folder("parts" + std::to_string(round++)) + "/plant.ovr";
        writeBytes(path, QByteArray::fromStdString(c.report));
        std::unique_ptr<Scene> model = open(path);
        ASSERT_FALSE(QuestionLog::asked.empty());
        const std::string& said = QuestionLog::asked.front();
        EXPECT_NE(said.find("neither reads nor keeps; a save of the model leaves it out:"), std::string::npos) << said;
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
    }
}

} // namespace kept

namespace kept {

// What the parts of an element hold besides their values is gone once a
// save writes over the report it came from: that save asks first, No the
// default, and No writes nothing and keeps the model changed; Yes saves,
// and the report then holds none of it, so the next save asks nothing. A
// save under another name leaves the report it came from whole, and asks
// nothing; the model database export names each part among what it leaves
// out. A model read from its recovery copy asks as one read from the report
// does. Before, a save dropped it without a word.
TEST_F(UnreadParts, ASaveOverTheReportAsksBeforeItLeavesOutWhatAPartHolds)
{
    const std::string asked = "neither reads nor keeps in these parts of it; saving over it leaves that out:";
    const auto askedAbout = [&asked](const char* named) {
        for (const std::string& said : QuestionLog::asked)
            if (said.find(asked) != std::string::npos && said.find(named) != std::string::npos)
                return true;
        return false;
    };
    // A save over the report answered No: nothing written, the model still
    // changed.
    const auto declined = [&](const std::string& path, const QByteArray& original, const char* named) {
        document.markModified();
        QuestionLog::asked.clear();
        QuestionLog::answers = { 0 };
        EXPECT_FALSE(document.save(path));
        EXPECT_TRUE(askedAbout(named));
        EXPECT_EQ(bytesAt(path), original);
        EXPECT_TRUE(document.isModified());
    };
    int round = 0;
    for (const PartCase& c : partsHoldingMore()) {
        SCOPED_TRACE(c.what);
        const std::string path = folder("leave" + std::to_string(round++)) + "/plant.ovr";
        const QByteArray original = QByteArray::fromStdString(c.report);
        writeBytes(path, original);
        {
            std::unique_ptr<Scene> model = open(path);
            const std::vector<std::string> notKept = databaseLeavesOut(*model->world);
            EXPECT_NE(std::find(notKept.begin(), notKept.end(), c.named), notKept.end());

            declined(path, original, c.named);

            // Yes: saved, and asked no more.
            QuestionLog::asked.clear();
            QuestionLog::answers = { 1 };
            EXPECT_TRUE(document.save(path));
            EXPECT_TRUE(askedAbout(c.named));
            EXPECT_NE(bytesAt(path), original);
            QuestionLog::asked.clear();
            document.markModified();
            EXPECT_TRUE(document.save(path));
            EXPECT_FALSE(askedAbout(c.named));
            document.setWorldNode(nullptr);
        }
        // Saved under another name: the report it came from is whole, and
        // the new one holds none of it.
        writeBytes(path, original);
        std::unique_ptr<Scene> model = open(path);
        const std::string other = folder("leave-other" + std::to_string(round)) + "/copy.ovr";
        QuestionLog::asked.clear();
        document.markModified();
        EXPECT_TRUE(document.save(other));
        document.markModified();
        EXPECT_TRUE(document.save(other));
        EXPECT_FALSE(askedAbout(c.named));
        EXPECT_EQ(bytesAt(path), original);
        document.setWorldNode(nullptr);

        // Read from a recovery copy, which holds none of it: a save over the
        // report asks all the same.
        std::unique_ptr<Scene> held = open(path);
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(document.writeRecoveryCopy(written, &error)) << error;
        ASSERT_FALSE(written.empty());
        document.setWorldNode(nullptr);
        std::unique_ptr<Scene> recovered = makeEmptyMultiModelScene();
        ASSERT_TRUE(recovered->world->readModelReport(written.front()));
        EXPECT_TRUE(recovered->world->partsNotKept().empty());
        document.setWorldNode(recovered->world.get());
        document.setModelPath(path);
        document.setOwnReport(path);
        document.setReadFromRecoveryCopy(written.front());
        declined(path, original, c.named);
        document.setWorldNode(nullptr);
    }
}

} // namespace kept
