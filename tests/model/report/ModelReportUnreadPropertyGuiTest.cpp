// Seeded random reports with what the program does not read (elements of
// kinds it does not know, nested up to four deep, naming files and holding
// names; attributes it does not know; comments) at random places among the
// objects, nodes, targets and plans it reads: opened, edited (an object
// moved, renamed, nested in a new group, copied, deleted, deleted and
// brought back by Undo; the viewpoint renamed) and saved, each report
// equals the original but for the edit, and every name and file of what is
// kept stays reserved.
//
// "But for the edit" is told by a second road to the same report: the
// report without what is kept, opened, edited alike and saved, with every
// kept piece put into it where it lay: in the element that held it, after
// the object, viewpoint, scan node, target or plan it followed, else before
// the one it preceded, else after as many elements as lay before it.
//
// A share of the reports runs in every test run; ORV_KEPT_REPORTS sets how
// many (thousands for the whole).
#include "UnreadReportFixture.h"
#include "model/ModelObjectsText.h"

#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/report/LightXmlDocument.h"
#include "model/scenetree/ModelDocument.h"
#include "model/report/ModelReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace unreadproperty {

using modeltext::place;

using orvtest::bytesAt;

void writeBytes(const std::string& path, const std::string& bytes)
{
    orvtest::writeBytes(path, QByteArray::fromStdString(bytes));
}

// A report's text as two roads compare it: without its checksum line, and
// with the report's own name (the file it was saved as) left out.
std::string comparable(const QByteArray& bytes)
{
    std::string text = bytes.toStdString();
    const std::size_t checksum = text.rfind("<!--");
    if (checksum != std::string::npos && text.find("</model>") < checksum)
        text.erase(checksum);
    const std::size_t from = text.find("<Model:filename>");
    const std::size_t to = text.find("</Model:filename>");
    if (from != std::string::npos && to != std::string::npos)
        text.erase(from + 16, to - from - 16);
    return text;
}

constexpr const char* objectTags[]
    = { "Model:pipe", "Model:cone", "Model:point", "Model:group", "Model:placeholder", "Model:mesh", "Model:cloud" };

bool isObject(std::string_view tag)
{
    return std::find(std::begin(objectTags), std::end(objectTags), tag) != std::end(objectTags);
}

// An element of a report's text: who it is (an object by its name, a node,
// a target, a plan or picture by its file; "" for the parts that are none
// of these), where its start tag ends and where its children start.
struct Container {
    std::string id;
    bool object = false;
    bool empty = false; // "<tag .../>"
    int level = 0;
    std::size_t tagEnd = 0; // its '>' ('/' of "/>")
    std::string indent; // of its children
    std::vector<std::size_t> children; // the line each child starts
    std::vector<std::string> childIds;
    std::vector<bool> childObjects;
    std::size_t end = 0; // the line its end tag starts
};

std::size_t lineStart(const std::string& text, std::size_t at)
{
    std::size_t k = at;
    while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t'))
        --k;
    return k == 0 || text[k - 1] == '\n' ? k : at;
}

std::string idOf(const LightXmlDocument::Element& e, const std::string& parent)
{
    const std::string tag(e.tagName());
    if (tag == "model")
        return "model";
    if (tag == "viewpoint")
        return "viewpoint:" + e.firstChildElement("Viewpoint:name").text();
    if (tag == "image")
        return "image:" + std::string(e.attribute("Image:name"));
    if (tag == "target")
        return parent + "/target:" + e.firstChildElement("Target:name").text();
    if (tag == "plan")
        return "plan:" + e.firstChildElement("plan:filename").text();
    if (tag == "picture")
        return parent + "/picture:" + e.firstChildElement("picture:filename").text();
    if (isObject(tag))
        return "object:" + std::string(e.attribute("name"));
    return std::string();
}

// Every element of the text that holds what the program reads, by who it
// is.
std::map<std::string, Container> containersOf(const std::string& text)
{
    std::map<std::string, Container> out;
    LightXmlDocument document;
    const QByteArray bytes = QByteArray::fromStdString(text);
    if (!document.parse(bytes))
        return out;
    const auto walk = [&](const LightXmlDocument::Element& e, const std::string& parent, int level,
                          const auto& self) -> void {
        const std::string id = idOf(e, parent);
        if (!id.empty()) {
            Container c;
            c.id = id;
            c.object = isObject(e.tagName());
            c.level = level;
            const std::size_t start = e.offset();
            const auto content = e.contentRange();
            c.empty = content.first == e.bytes().size();
            const std::size_t close = LightXmlDocument::tagClose(text, start);
            c.tagEnd = c.empty ? close - 1 : close;
            const std::size_t line = lineStart(text, start);
            c.indent = text.substr(line, start - line) + "   ";
            for (LightXmlDocument::Element child = e.firstChildElement(); !child.isNull();
                 child = child.nextSiblingElement()) {
                c.children.push_back(lineStart(text, child.offset()));
                c.childIds.push_back(idOf(child, id));
                c.childObjects.push_back(isObject(child.tagName()));
            }
            c.end = c.empty ? close + 1 : lineStart(text, start + content.second);
            out[id] = c;
        }
        for (LightXmlDocument::Element child = e.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            self(child, id.empty() ? parent : id, level + 1, self);
    };
    walk(document.documentElement(), std::string(), 1, walk);
    return out;
}

// Whether what lies beside child k of c stays beside it: an object, a
// viewpoint, a scan node, a target or a plan (a picture's place among its
// plan's children is its order).
bool anchors(const Container& c, std::size_t k)
{
    return c.childObjects[k] || (!c.childIds[k].empty() && c.childIds[k].find("/picture:") == std::string::npos);
}

// A piece of what is kept, as it was put into a report: in which element,
// after how many of its children, beside which objects.
struct Piece {
    enum Kind { Attribute, Element, Comment } kind = Element;
    std::string bytes;
    std::string owner;
    int index = 0;
    std::string after; // the object child before it, "" for none
    std::string before; // the object child after it
    int seq = 0; // put in in this order
    // The object names and files it holds.
    std::set<std::string> names;
    std::set<std::string> files;
};

// The text with the pieces put in: attributes at the end of their
// element's start tag, the others on lines of their own among its children
// by their places. Pieces whose element is not there go nowhere.
std::string withPieces(const std::string& text, const std::vector<Piece>& pieces)
{
    const std::map<std::string, Container> containers = containersOf(text);
    struct Insert {
        std::size_t at;
        int rank; // where several go at one place: attributes first, then by place, then in order
        int seq;
        std::string bytes;
    };
    std::vector<Insert> inserts;
    for (const Piece& piece : pieces) {
        const auto found = containers.find(piece.owner);
        if (found == containers.end())
            continue;
        const Container& c = found->second;
        if (piece.kind == Piece::Attribute) {
            inserts.push_back({ c.tagEnd, -1, piece.seq, " " + piece.bytes });
            continue;
        }
        const auto position = [&c](const std::string& id) {
            return std::find(c.childIds.begin(), c.childIds.end(), id) - c.childIds.begin();
        };
        std::size_t p = std::min<std::size_t>(piece.index, c.children.size());
        if (!piece.after.empty() && std::size_t(position(piece.after)) < c.children.size())
            p = position(piece.after) + 1;
        else if (!piece.before.empty() && std::size_t(position(piece.before)) < c.children.size())
            p = position(piece.before);
        const std::size_t at = p < c.children.size() ? c.children[p] : c.end;
        inserts.push_back({ at, piece.index, piece.seq, c.indent + piece.bytes + "\n" });
    }
    std::stable_sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) {
        if (a.at != b.at)
            return a.at > b.at;
        return a.rank != b.rank ? a.rank > b.rank : a.seq > b.seq;
    });
    std::string out = text;
    for (const Insert& insert : inserts)
        out.insert(insert.at, insert.bytes);
    return out;
}

// The seeded generator of one report.
class RandomReport {
public:
    explicit RandomReport(unsigned seed)
        : random(seed)
    {
    }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(int percent) { return below(100) < percent; }

    // The report of random objects in the model, a viewpoint and its scan
    // node (whose scan is nowhere, with targets), and a plan not found.
    std::string base()
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model numViewpoints=\"1\">\n";
        text += "<viewpoint index=\"2\" numImages=\"1\"><Viewpoint:name>station</Viewpoint:name>\n"
                "<image index=\"0\" Image:name=\"gone.qjc\" numTargets=\"2\"><Image:filename>gone.qjc"
                "</Image:filename>\n";
        for (const char* target : { "T1", "T2" })
            text += std::string("<target index=\"0\" targetPositionLocal=\"1 2 3\" posX=\"1\" posY=\"2\" elev=\"0\" "
                                "azi=\"0\" activeNormal=\"0\" targetNormal=\"0,0,1\" targetType=\"1\" "
                                "targetOrientation=\"0\"><Target:name>")
                + target + "</Target:name></target>\n";
        text += objects(1 + below(3), 2) + "</image>\n" + objects(1 + below(3), 2) + "</viewpoint>\n";
        text += objects(2 + below(5), 3);
        text += "<plan origin=\"0 0 0\" scale=\"1\"><plan:filename>gone\\plan.dxf</plan:filename><picture "
                "picPos=\"1 2 3\" direction=\"0\"><picture:filename>gone\\p.jpg</picture:filename></picture></plan>\n";
        return text + "</model>\n";
    }

    // count objects, groups nested at most depth.
    std::string objects(int count, int depth)
    {
        std::string text;
        for (int k = 0; k < count; ++k) {
            const std::string name = "o" + std::to_string(++named);
            const std::string a = std::to_string(below(9)) + ",0," + std::to_string(below(9));
            switch (below(depth > 0 ? 4 : 3)) {
            case 0:
                text += "<Model:pipe name=\"" + name + "\" radius=\"0.1\"><Model:start>" + a
                    + "</Model:start><Model:end>9,9,9</Model:end></Model:pipe>\n";
                break;
            case 1:
                text += "<Model:cone name=\"" + name + "\" radius=\"0.2\" endRadius=\"0.1\"><Model:start>" + a
                    + "</Model:start><Model:end>1,1,1</Model:end></Model:cone>\n";
                break;
            case 2:
                text += "<Model:point name=\"" + name + "\"><Model:position>" + a + "</Model:position></Model:point>\n";
                break;
            default:
                text += "<Model:group name=\"" + name + "\">" + objects(1 + below(3), depth - 1) + "</Model:group>\n";
                break;
            }
        }
        return text;
    }

    // A piece of what is kept: attributes and texts that name a file of the
    // report's surfaces or an object by a default name, blanks round some,
    // entities, CDATA and comments inside, nested up to depth.
    std::string element(int depth)
    {
        const int n = ++kept;
        std::string text = "<Later:thing" + std::to_string(below(3)) + " name=\"" + unreadName(n) + "\"";
        if (chance(40))
            text += " drawing=\"" + unreadFile(n) + "\"";
        text += ">";
        const int parts = below(3);
        for (int k = 0; k < parts; ++k) {
            switch (below(5)) {
            case 0:
                text += "<Model:file>" + std::string(chance(50) ? "\n  " : "") + unreadFile(++kept) + "</Model:file>";
                break;
            case 1:
                text += "<![CDATA[ <a & b> ]]>";
                break;
            case 2:
                text += "<!-- " + std::to_string(n) + " -->";
                break;
            case 3:
                text += "a &amp; b &#233;";
                break;
            default:
                if (depth > 1)
                    text += element(depth - 1);
                break;
            }
        }
        return text + "</Later:thing" + text.substr(12, 1) + ">";
    }

    std::string attribute()
    {
        const int n = ++kept;
        return "later" + std::to_string(n) + "=\"" + (chance(50) ? " " + unreadFile(n) + " " : unreadName(n)) + "\"";
    }

    std::string comment() { return "<!-- kept " + std::to_string(++kept) + " -->"; }

    // The names and files what is kept holds: default names and the
    // report's first surfaces, which a new object or surface would take.
    std::string unreadName(int n)
    {
        names.insert("pipe" + std::to_string(n % 7 + 1));
        return chance(30) ? " pipe" + std::to_string(n % 7 + 1) + " " : "pipe" + std::to_string(n % 7 + 1);
    }
    std::string unreadFile(int n)
    {
        files.insert("plant.ovr-meshes/mesh" + std::to_string(n % 5 + 1) + ".smf");
        return "plant.ovr-meshes/mesh" + std::to_string(n % 5 + 1) + ".smf";
    }

    std::mt19937 random;
    int named = 0;
    int kept = 0;
    std::set<std::string> names;
    std::set<std::string> files;
};

// What is kept, put into the text at random places.
std::vector<Piece> randomPieces(const std::string& text, RandomReport& random)
{
    const std::map<std::string, Container> containers = containersOf(text);
    std::vector<const Container*> all;
    for (const auto& entry : containers)
        all.push_back(&entry.second);
    std::vector<Piece> pieces;
    const int count = 1 + random.below(8);
    for (int k = 0; k < count; ++k) {
        const Container& c = *all[std::size_t(random.below(int(all.size())))];
        Piece piece;
        piece.owner = c.id;
        piece.seq = k;
        random.names.clear();
        random.files.clear();
        const int kind = c.empty ? 0 : random.below(3);
        if (kind == 0) {
            piece.kind = Piece::Attribute;
            piece.bytes = random.attribute();
        } else {
            piece.kind = kind == 1 ? Piece::Element : Piece::Comment;
            piece.bytes = kind == 1 ? random.element(1 + random.below(std::min(4, maxReportDepth - c.level)))
                                    : random.comment();
            piece.index = random.below(int(c.children.size()) + 1);
            if (piece.index > 0 && anchors(c, std::size_t(piece.index - 1)))
                piece.after = c.childIds[std::size_t(piece.index - 1)];
            if (std::size_t(piece.index) < c.children.size() && anchors(c, std::size_t(piece.index)))
                piece.before = c.childIds[std::size_t(piece.index)];
        }
        piece.names = random.names;
        piece.files = random.files;
        pieces.push_back(piece);
    }
    return pieces;
}

// The object of that name anywhere in the model; null when there is none.
ThreeDEntity* objectNamed(RotVkNode& node, const std::string& name, RotVkNode** host = nullptr)
{
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next) {
        ThreeDEntity* found = nullptr;
        RotVkNode::traverseObjectTreeAny(n->item, [&](ThreeDEntity* e) {
            if (e->listedName() != name)
                return 0;
            found = e;
            return 1;
        });
        if (found) {
            if (host)
                *host = &node;
            return found;
        }
    }
    for (int i = 0; i < node.getNumChildren(); ++i)
        if (ThreeDEntity* found = objectNamed(*node.getChildNode(i), name, host))
            return found;
    return nullptr;
}

std::vector<std::string> objectNames(RotVkNode& node)
{
    std::vector<std::string> out;
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
        RotVkNode::traverseObjectTreeSum(n->item, [&out](ThreeDEntity* e) {
            out.push_back(e->listedName());
            return 0;
        });
    for (int i = 0; i < node.getNumChildren(); ++i)
        for (const std::string& name : objectNames(*node.getChildNode(i)))
            out.push_back(name);
    return out;
}

// An edit, made alike on both roads.
struct Edit {
    enum Kind { None, Move, Rename, Nest, Copy, Delete, Undo, RenameViewpoint } kind = None;
    std::string object;
    std::string second; // nested with object
    std::string name; // the new name, of the object or of what the edit makes
};

const char* const editNames[]
    = { "none", "move", "rename", "nest", "copy", "delete", "delete and undo", "rename the viewpoint" };

// Makes the edit on the model of world; a name the edit gives a new object
// is chosen there when edit.name is empty.
void applyEdit(RotVkNode& world, Edit& edit)
{
    RotVkNode* host = nullptr;
    ThreeDEntity* object = objectNamed(world, edit.object, &host);
    ASSERT_NE(object, nullptr) << edit.object;
    List<ThreeDEntity>& owner = object->getParent() ? object->getParent()->getChildList() : host->getObjectList();
    switch (edit.kind) {
    case Edit::None:
        break;
    case Edit::Move: {
        double m[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5, -1, 0.25, 1 };
        object->setLocalTransform(m);
        break;
    }
    case Edit::Rename:
        object->setName(edit.name.c_str());
        break;
    case Edit::Nest: {
        ThreeDEntity* second = objectNamed(world, edit.second);
        ASSERT_NE(second, nullptr);
        auto* group = place(host, object->getParent(), new GenericGroupObjectL(host, object->getParent(), 0));
        if (edit.name.empty())
            edit.name = host->defaultObjectName(group->getObjectType());
        group->setName(edit.name.c_str());
        for (ThreeDEntity* member : { object, second }) {
            owner.removeItem(member);
            member->setParent(group);
            group->getChildList().addTail(member);
        }
        break;
    }
    case Edit::Copy: {
        ThreeDEntity* copy = object->clone(host, object->getParent(), 1);
        ASSERT_NE(copy, nullptr);
        if (edit.name.empty())
            edit.name = host->defaultObjectName(object->getObjectType());
        copy->setName(edit.name.c_str());
        place(host, object->getParent(), copy);
        break;
    }
    case Edit::Delete:
        ASSERT_TRUE(world.getUndoHistory().deleteObject(object));
        break;
    case Edit::Undo:
        ASSERT_TRUE(world.getUndoHistory().deleteObject(object));
        world.getUndoHistory().undoLastStep();
        break;
    case Edit::RenameViewpoint:
        for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All))
            if (viewpoint->getNameString() == "station")
                viewpoint->setName(edit.name.c_str());
        break;
    }
}

// The pieces as the edit leaves them: those in a deleted object go, those
// in a copied one are copied too, those of a renamed one are its.
std::vector<Piece> piecesAfter(const std::vector<Piece>& pieces, const Edit& edit)
{
    const std::string object = "object:" + edit.object;
    std::vector<Piece> out;
    for (Piece piece : pieces) {
        const bool own = piece.owner == object;
        if (edit.kind == Edit::Delete && own)
            continue;
        if (edit.kind == Edit::Rename || edit.kind == Edit::RenameViewpoint) {
            const std::string renamed = edit.kind == Edit::Rename ? object : "viewpoint:station";
            const std::string prefix = edit.kind == Edit::Rename ? "object:" : "viewpoint:";
            for (std::string* id : { &piece.owner, &piece.after, &piece.before })
                if (*id == renamed)
                    *id = prefix + edit.name;
        }
        out.push_back(piece);
        if (edit.kind == Edit::Copy && own) {
            piece.owner = "object:" + edit.name;
            out.push_back(piece);
        }
    }
    return out;
}

using UnreadProperty = UnreadReportTest;

} // namespace unreadproperty

namespace unreadproperty {

TEST_F(UnreadProperty, EveryReportComesBackButForTheEditWithEveryNameReserved)
{
    const char* asked = std::getenv("ORV_KEPT_REPORTS");
    const int reports = asked ? std::max(1, std::atoi(asked)) : 120;
    for (int seed = 1; seed <= reports; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomReport random { static_cast<unsigned>(seed) };
        const std::string folderName = folder("reports/" + std::to_string(seed));
        const std::string plain = folderName + "/plain/plant.ovr";
        const std::string kept = folderName + "/kept/plant.ovr";

        // The report as the program writes it, without what is kept.
        writeBytes(plain, random.base());
        std::string base;
        {
            std::unique_ptr<Scene> model = open(plain);
            base = comparable(save(plain));
        }
        {
            std::unique_ptr<Scene> model = open(plain);
            ASSERT_EQ(comparable(save(plain)), base) << "the program's own report comes back as it is";
        }

        // With what is kept at random places.
        const std::vector<Piece> pieces = randomPieces(base, random);
        const std::string original = withPieces(base, pieces);
        writeBytes(kept, original);

        Edit edit;
        edit.kind = Edit::Kind(random.below(8));
        std::vector<std::string> names;
        {
            std::unique_ptr<Scene> model = makeEmptyMultiModelScene();
            ASSERT_TRUE(model->world->readModelReport(plain));
            names = objectNames(*model->world);
        }
        edit.object = names[std::size_t(random.below(int(names.size())))];
        if (edit.kind == Edit::Rename || edit.kind == Edit::RenameViewpoint)
            edit.name = "renamed" + std::to_string(seed);
        if (edit.kind == Edit::Nest) {
            // A sibling of the object, when it has one.
            std::unique_ptr<Scene> model = makeEmptyMultiModelScene();
            ASSERT_TRUE(model->world->readModelReport(plain));
            RotVkNode* host = nullptr;
            ThreeDEntity* object = objectNamed(*model->world, edit.object, &host);
            const List<ThreeDEntity>& owner
                = object->getParent() ? object->getParent()->getChildList() : host->getObjectList();
            for (const ListNode<ThreeDEntity>* n = owner.head; n; n = n->next)
                if (n->item != object)
                    edit.second = n->item->listedName();
            if (edit.second.empty())
                edit.kind = Edit::Move;
        }
        if (edit.kind == Edit::Copy) {
            // Leaves only: a copied group's members would take their names.
            std::unique_ptr<Scene> model = makeEmptyMultiModelScene();
            ASSERT_TRUE(model->world->readModelReport(plain));
            if (dynamic_cast<GenericGroupObjectL*>(objectNamed(*model->world, edit.object)))
                edit.kind = Edit::Move;
        }
        SCOPED_TRACE(std::string("edit: ") + editNames[edit.kind] + " " + edit.object + " " + edit.second);

        // The first road: the report with what is kept, edited and saved.
        std::string saved;
        {
            std::unique_ptr<Scene> model = open(kept);
            applyEdit(*model->world, edit);
            saved = comparable(save(kept));
        }
        // The second: the report without it, edited alike, what is kept
        // put in after.
        std::string expected;
        {
            std::unique_ptr<Scene> model = open(plain);
            applyEdit(*model->world, edit);
            expected = withPieces(comparable(save(plain)), piecesAfter(pieces, edit));
        }
        EXPECT_EQ(saved, expected);
        if (edit.kind == Edit::None || edit.kind == Edit::Undo) {
            EXPECT_EQ(saved, comparable(QByteArray::fromStdString(original))) << "byte for byte as it was";
        }

        // Every name and file of what is kept stays the model's own: of
        // what the saved report still holds.
        std::set<std::string> unreadNames;
        std::set<std::string> unreadFiles;
        const std::map<std::string, Container> holders = containersOf(saved);
        for (const Piece& piece : piecesAfter(pieces, edit)) {
            if (!holders.count(piece.owner))
                continue; // in an object deleted
            unreadNames.insert(piece.names.begin(), piece.names.end());
            unreadFiles.insert(piece.files.begin(), piece.files.end());
        }
        {
            std::unique_ptr<Scene> model = open(kept);
            RotVkNode* world = model->world.get();
            auto* pipe = place(world, nullptr, new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.1, world));
            pipe->setName(world->defaultObjectName(ArPIPE).c_str());
            EXPECT_EQ(unreadNames.count(pipe->listedName()), 0u) << pipe->listedName();
            writeBytes(folderName + "/triangle.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
            auto* mesh = place(world, nullptr, new MeshObject());
            mesh->setName("new mesh");
            ASSERT_TRUE(mesh->load(folderName + "/triangle.smf"));
            const QByteArray withMesh = save(kept);
            const qsizetype at = withMesh.indexOf("<Model:mesh name=\"new mesh\"");
            const qsizetype from = withMesh.indexOf("<Model:file>", at) + 12;
            const std::string file = withMesh.mid(from, withMesh.indexOf("</Model:file>", from) - from).toStdString();
            EXPECT_EQ(unreadFiles.count(file), 0u) << file;
        }
        if (HasFailure())
            break; // one seed's story is enough
    }
}

} // namespace unreadproperty
