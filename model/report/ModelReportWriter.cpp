// Writing the model-report file: the document is built in memory as the
// ISO-8859-1 bytes it declares (or UTF-8, where an object the model keeps
// unread asks for it), then written through a temporary file with its
// checksum line, so that a failed write leaves the old report in place.
#include "model/report/ModelReport.h"
#include "model/scenetree/ModelRecovery.h"

#include "fitting/Mesh.h"
#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "model/report/LightXmlDocument.h"
#include "model/report/ModelDatabaseHooks.h"
#include "model/report/ModelReportFiles.h"
#include "model/report/ModelReportNames.h"
#include "model/report/ReportFile.h"
#include "model/report/ReportObjects.h"
#include "model/report/SurfaceCarry.h"
#include "model/report/UnreadDepth.h"
#include "model/report/UnreadFiles.h"
#include "model/report/UnreadReservations.h"
#include "model/report/UnreadWriting.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/SparseCopy.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"
#include "services/DocumentLock.h"
#include "services/FileLocator.h"
#include "services/MessageKind.h"
#include "services/MessageList.h"
#include "services/NamedFile.h"
#include "services/NotAvailable.h"
#include "services/ProgramInfo.h"
#include "services/Progress.h"
#include "services/SaveFile.h"
#include "targets/TargetRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string programTitle = "orvNT";
std::string programVersionLabel;

constexpr char DQ = '"';

bool xmlSafeByte(unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }

// Whether XML can carry the character at all, as a reference or as it is.
bool xmlCharacter(char32_t u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)
        || (u >= 0x10000 && u <= 0x10FFFF);
}

// The ISO-8859-1 bytes of a text of the model. The program keeps its texts
// as UTF-8; bytes that are no valid UTF-8 (a title read from an old scan
// file) are taken as ISO-8859-1 already. In markup a character ISO-8859-1
// cannot hold becomes its character reference, so that every name comes
// back as it was; in a comment, which takes no reference, it becomes '?',
// as does a character that XML cannot carry at all.
std::string latin1(const std::string& text, bool markup)
{
    bool plain = true;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0x80) || !xmlSafeByte(static_cast<unsigned char>(c))) {
            plain = false;
            break;
        }
    if (plain)
        return text;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    std::string out;
    out.reserve(text.size());
    if (decoder.hasError()) {
        for (char c : text)
            out += xmlSafeByte(static_cast<unsigned char>(c)) ? c : '?';
        return out;
    }
    for (char32_t u : decoded.toUcs4()) {
        if (u < 0x100 && xmlSafeByte(static_cast<unsigned char>(u)))
            out += static_cast<char>(u);
        else if (markup && u >= 0x100 && xmlCharacter(u))
            out += "&#" + std::to_string(static_cast<unsigned long>(u)) + ";";
        else
            out += '?';
    }
    return out;
}

// Text for element content and attribute values.
std::string xmlText(const std::string& text) { return latin1(escapeXml(text), true); }

// Text inside a comment, which may hold no "--" and may not end in "-".
std::string commentText(const std::string& text)
{
    std::string out = latin1(text, false);
    for (size_t at = out.find("--"); at != std::string::npos; at = out.find("--", at))
        out.insert(at + 1, " ");
    if (!out.empty() && out.back() == '-')
        out += ' ';
    return out;
}

// Every real number of the main text: fixed notation with 8 decimals,
// whatever the locale.
std::string fixed8(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 8);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("nan");
}

// A stream's default notation: six significant digits, the shorter form.
std::string general6(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("nan");
}

std::string attribute(const char* indent, const char* name, const std::string& value)
{
    return std::string(indent) + name + " = " + DQ + value + DQ;
}

// A pose as the file keeps it: the column-convention transform of the
// rotation vector and the position, each row on a line of its own.
std::string matrixValue(const Vector3d& rotation, const Vector3d& position)
{
    double m[16];
    makeTransform(rotation, position, m);
    std::string out;
    for (int r = 0; r < 4; ++r) {
        out += '\n';
        for (int c = 0; c < 4; ++c) {
            if (c)
                out += '\t';
            out += fixed8(m[4 * r + c]);
        }
    }
    return out;
}

// A vector's element at indent, its three parts one a line below it.
void writeVector(std::string& out, const std::string& indent, const char* tag, const std::array<const char*, 3>& parts,
    const Vector3d& v)
{
    out += indent + "<" + tag + ">\n";
    const double values[3] = { v.x, v.y, v.z };
    for (int k = 0; k < 3; ++k)
        out += indent + "   <" + parts[std::size_t(k)] + ">" + fixed8(values[k]) + "</" + parts[std::size_t(k)] + ">\n";
    out += indent + "</" + tag + ">\n";
}

std::string tabbedTriple(const Vector3d& v)
{
    return "\n" + fixed8(v.x) + "\t" + fixed8(v.y) + "\t" + fixed8(v.z) + "\t";
}

std::string noDetails(const char* indent, const std::string& bname)
{
    return std::string(indent) + "<!-- No details available for Image node " + commentText(bname) + " -->\n";
}

// The shortest text that reads back as the very same double: the numbers
// of the model objects, which must come back as they were.
std::string exact(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("nan");
}

std::string exactTriple(const Vector3d& v) { return exact(v.x) + "," + exact(v.y) + "," + exact(v.z); }

// Text for an attribute value that keeps its tabs and line ends, which a
// reader would otherwise turn into blanks.
std::string attributeText(const std::string& text)
{
    std::string out;
    for (char c : xmlText(text)) {
        if (c == '\t')
            out += "&#9;";
        else if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
    return out;
}

bool finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Where each object written as a child of an element starts (its '<'), and
// its serial: what the element keeps lies beside them.
using ObjectStarts = std::vector<std::pair<std::size_t, std::uint64_t>>;

// Writes the object trees of the nodes and what the model keeps unread in
// its place, and notes what it leaves out.
class ObjectWriter : public UnreadWriter {
public:
    ObjectWriter(RotVkNode& world, ModelReportSideFiles* side)
        : world(world)
        , side(side)
        , files(side)
    {
    }

    // The top-level objects of node, its element's children at level; in
    // survey and bundle nodes the shown points are the node's survey
    // points, written as such.
    void writeNodeObjects(
        std::string& out, RotVkNode& node, const std::string& indent, bool surveyNode, int level, ObjectStarts& starts)
    {
        for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
            if (const std::size_t at = writeObject(out, *n->item, indent, surveyNode, level); at != std::string::npos)
                starts.emplace_back(at, n->item->getSerial());
    }

    // The shown points of a survey or bundle node, its element's children at
    // level (the node's element's level and one).
    void writeSurveyPoints(std::string& out, RotVkNode& node, int level, ObjectStarts& starts)
    {
        int index = 0;
        for (PointObject* point : shownPointObjects(node)) {
            const Vector3d p = point->getPointPosition();
            const std::size_t start = out.size() + 6;
            out += "      <" + std::string(ovr::SurveyPoint) + " " + ovr::Index + " = " + DQ
                + std::to_string(index++) + DQ + ">\n";
            out += "         <" + std::string(ovr::SurveyPointName) + ">"
                + xmlText(point->getName() ? point->getName() : "") + "</" + ovr::SurveyPointName + ">\n";
            writeVector(out, "         ", ovr::SurveyPointVector, { ovr::SurveyPointX, ovr::SurveyPointY, ovr::SurveyPointZ },
                p);
            placeUnread(out, start, level, &point->unreadChildren(), point->unreadMarkup(), {});
            out += "      </" + std::string(ovr::SurveyPoint) + ">\n";
            starts.emplace_back(start, point->getSerial());
        }
    }

    // The element of node from start in out, its content written: what the
    // node keeps goes in, beside the objects written (starts).
    void nodeWritten(const std::string& out, std::size_t start, int level, RotVkNode& node, const ObjectStarts& starts)
    {
        placeUnread(out, start, level, &node.unreadObjects(), node.unreadMarkup(), starts);
    }

    void elementWritten(
        const std::string& out, std::size_t start, int level, UnreadMarkup* kept, std::uint64_t anchor) override
    {
        placeUnread(out, start, level, nullptr, kept, {});
        if (anchor)
            written.emplace_back(start, anchor);
    }

    // The elements written through elementWritten since the last call, with
    // their anchors: what their parent keeps lies beside them.
    ObjectStarts takeWritten() { return std::exchange(written, {}); }

    // The plan elements written from from in out, one for each of records
    // in order, their pictures with them: what each keeps goes in, and
    // starts takes where each is.
    void plansWritten(const std::string& out, std::size_t from, const std::vector<const ReportPlanRecord*>& records,
        ObjectStarts& starts)
    {
        std::size_t plan = 0;
        for (std::size_t at = out.find('<', from); at != std::string::npos && plan < records.size();
             at = out.find('<', at + 1)) {
            const WrittenElement element = scanWrittenElement(out, at);
            const ReportPlanRecord& record = *records[plan++];
            std::size_t picture = 0;
            for (std::size_t tag : element.childTags)
                if (out.compare(tag + 1, std::strlen(ovr::Picture), ovr::Picture) == 0
                    && picture < record.picturesUnread.size())
                    placeUnread(out, tag, 3, nullptr, record.picturesUnread[picture++].get(), {});
            placeUnread(out, at, 2, nullptr, record.kept.get(), {});
            if (record.anchor)
                starts.emplace_back(at, record.anchor);
            at = out.find('>', element.end);
            if (at == std::string::npos)
                break;
        }
    }

    // Objects of a node that is no part of the report: named as left out.
    void leaveOutNodeObjects(RotVkNode& node, const std::string& reason)
    {
        for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
            if (!n->item->isErased())
                leaveOut(*n->item, reason);
    }

    // Before anything is written: what the model keeps, the save's work.
    void prepare(const std::vector<RotVkNode*>& viewpoints)
    {
        std::vector<UnreadElement*> held;
        std::vector<UnreadMarkup*> markups;
        forEachUnreadElement(world, true, [&held](UnreadElement& e) { held.push_back(&e); });
        forEachUnreadMarkup(world, true, [&markups](UnreadMarkup& kept) { markups.push_back(&kept); });
        std::vector<UnreadElement*> written;
        long long work = 0;
        const auto add = [&](RotVkNode& node) {
            forEachUnreadOfNode(node, false, [&written](UnreadElement& e) { written.push_back(&e); }, nullptr);
            work += meshWork(node.getObjectList());
        };
        add(world);
        for (RotVkNode* viewpoint : viewpoints) {
            add(*viewpoint);
            for (int j = 0; j < viewpoint->getNumChildren(); ++j)
                add(*viewpoint->getChildNode(j));
        }
        files.prepare(held, markups, written, work);
    }

    // Whether the report is UTF-8 (UnreadFiles::utf8).
    bool utf8() const { return files.utf8(); }

    // The report's text with what is kept put in where it goes, in its
    // encoding.
    std::string finish(std::string&& text)
    {
        files.finish();
        return kept.finish(std::move(text), files.utf8());
    }

private:
    // What an element from start in out (its end tag written or not yet) at
    // level keeps: its attributes, and its kept elements (unread and those
    // of kept) and comments in their places among its children, beside the
    // objects written (starts).
    void placeUnread(const std::string& out, std::size_t start, int level, std::vector<UnreadElement>* unread,
        UnreadMarkup* markup, const ObjectStarts& starts)
    {
        if ((!unread || unread->empty()) && (!markup || markup->empty()))
            return;
        const WrittenElement element = scanWrittenElement(out, start);
        if (markup)
            for (const std::string& attribute : markup->attributes) {
                // An attribute this element has as written now is its own.
                const std::string name = attribute.substr(0, attribute.find_first_of("= \t\r\n"));
                if (std::find(element.attributes.begin(), element.attributes.end(), name) == element.attributes.end())
                    kept.insert(element.tagEnd, " " + attribute, markup->utf8);
            }
        std::vector<UnreadElement*> pieces;
        if (unread)
            for (UnreadElement& e : *unread)
                pieces.push_back(&e);
        if (markup) {
            for (UnreadElement& e : markup->elements)
                pieces.push_back(&e);
            for (UnreadElement& e : markup->comments)
                pieces.push_back(&e);
        }
        if (pieces.empty() || element.empty)
            return;
        const std::vector<std::size_t> at
            = unreadPositions(std::vector<const UnreadElement*>(pieces.begin(), pieces.end()), element, starts);
        std::vector<std::size_t> order(pieces.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return at[a] != at[b] ? at[a] < at[b] : pieces[a]->place.order < pieces[b]->place.order;
        });
        for (std::size_t k : order) {
            UnreadElement& piece = *pieces[k];
            if (const std::string deep = unreadDepthProblem(piece, level); !deep.empty()) {
                tooDeep(deep);
                continue;
            }
            const std::string bytes = files.bytesFor(piece);
            const std::size_t where = at[k] < element.children.size() ? element.children[at[k]] : element.end;
            const bool ownLine = where == 0 || out[where - 1] == '\n';
            kept.insert(where, ownLine ? element.indent + bytes + "\n" : bytes, piece.utf8);
        }
    }

    // What is kept lies deeper than a report may nest where it would be
    // written: a recovery copy, written as the program stops, leaves it out
    // and says so; a save writes nothing and says why.
    void tooDeep(const std::string& problem)
    {
        if (!side || side->recoveryOf) {
            if (side)
                side->leftOut.push_back(problem);
            return;
        }
        if (side->failure.empty())
            side->failure = problem + ". Move the group that holds it nearer the top of the model (or undo its "
                                      "nesting) and save again; nothing was saved.";
    }

    void leaveOut(ThreeDEntity& entity, const std::string& reason)
    {
        if (side)
            side->leftOut.push_back(describeReportObject(entity) + ": " + reason);
    }

    // The attributes every object element carries: name, type, colour, the
    // hidden mark and the local transform (its placement).
    static std::string commonAttributes(ThreeDEntity& entity)
    {
        std::string out;
        if (const char* name = entity.getName())
            out += std::string(" ") + ovr::PipeName + "=" + DQ + attributeText(name) + DQ;
        out += std::string(" ") + ovr::ObjectType + "=" + DQ + std::to_string(entity.getObjectType()) + DQ;
        const float* c = entity.getColour();
        out += std::string(" ") + ovr::ObjectColour + "=" + DQ + exact(c[0]) + "," + exact(c[1]) + "," + exact(c[2])
            + DQ;
        // A cloud waiting for its scan to show it is kept as shown.
        const auto* cloud = dynamic_cast<const CloudObject*>(&entity);
        if (!entity.isVisible() && !(cloud && cloud->isShownWhenAttached()))
            out += std::string(" ") + ovr::ObjectHidden + "=" + DQ + "1" + DQ;
        if (entity.usesLocalTransform()) {
            const double* m = entity.getLocalTransform();
            std::string values;
            for (int i = 0; i < 16; ++i)
                values += (i ? " " : "") + exact(m[i]);
            out += std::string(" ") + ovr::ObjectTransform + "=" + DQ + values + DQ;
        }
        return out;
    }

    // Why an object's numbers cannot be written; empty when they can.
    static std::string faultOf(ThreeDEntity& entity)
    {
        if (entity.usesLocalTransform()) {
            const double* m = entity.getLocalTransform();
            for (int i = 0; i < 16; ++i)
                if (!std::isfinite(m[i]))
                    return "its placement is not finite";
        }
        if (auto* pipe = dynamic_cast<PipeObject*>(&entity)) {
            if (!std::isfinite(pipe->getRadius()) || pipe->getRadius() <= 0.0)
                return "it has no positive diameter";
            if (!finite(pipe->getStartPoint()) || !finite(pipe->getEndPoint()))
                return "an end is not finite";
        } else if (auto* cone = dynamic_cast<ConeObject*>(&entity)) {
            const double a = cone->getStartRadius();
            const double b = cone->getEndRadius();
            if (!std::isfinite(a) || !std::isfinite(b) || a < 0.0 || b < 0.0 || (a == 0.0 && b == 0.0))
                return "its radii are not sizes";
            if (!finite(cone->getStartPoint()) || !finite(cone->getEndPoint()))
                return "an end is not finite";
        } else if (auto* point = dynamic_cast<PointObject*>(&entity)) {
            if (!finite(point->getPointPosition()))
                return "its position is not finite";
        }
        return std::string();
    }

    // The scan of the record's mask as its scan node's image element names
    // it: the node whose scan holds the mask, else (the scan not loaded) the
    // node the mask was read for; the name it was read with when no node is.
    std::string scanOfMask(const CloudRecord& record) const
    {
        const ::CloudMask& mask = *record.getMask();
        for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All))
            for (int i = 0; i < viewpoint->getNumChildren(); ++i)
                if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i))) {
                    auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface());
                    const bool holds = mask.scannerScan ? scan && scan->getCloudHost() == mask.scannerScan
                                                        : !record.scanName.empty()
                            && convertToBackslashes(node->getNameString()) == convertToBackslashes(record.scanName);
                    if (holds)
                        return node->recordedScanName();
                }
        return mask.scannerScan ? std::string() : record.scanName;
    }

    // A cloud's mask: its rectangle and the runs of its set bits; open
    // (its end tag to follow) when it keeps elements or comments.
    std::string maskElement(const CloudRecord& record, bool open) const
    {
        const ::CloudMask& mask = *record.getMask();
        const std::string scan = scanOfMask(record);
        std::string runs;
        mask.forEachRun([&runs](long long first, long long count) {
            runs += (runs.empty() ? "" : " ") + std::to_string(first) + "+" + std::to_string(count);
        });
        const int rectangle[8] = { mask.column0, mask.row0, mask.width, mask.height, mask.imageWidth, mask.imageHeight,
            mask.columnStep, mask.rowStep };
        std::string numbers;
        for (int v : rectangle)
            numbers += (numbers.empty() ? "" : " ") + std::to_string(v);
        return "<" + std::string(ovr::CloudMask) + " " + ovr::MaskScan + "=" + DQ + attributeText(scan) + DQ + " "
            + ovr::MaskRectangle + "=" + DQ + numbers + DQ + " " + ovr::MaskInverted + "=" + DQ
            + (mask.inverted ? "1" : "0") + DQ + " " + ovr::MaskRuns + "=" + DQ + runs + DQ + (open ? ">" : "/>");
    }

    // A mask of a cloud, a child at level of the cloud's element, with what
    // its element keeps.
    void writeMask(std::string& out, CloudRecord& record, const std::string& indent, int level)
    {
        UnreadMarkup* markup = record.kept.get();
        const bool open = markup && (!markup->elements.empty() || !markup->comments.empty());
        const std::size_t start = out.size() + indent.size();
        out += indent + maskElement(record, open) + "\n";
        placeUnread(out, start, level, nullptr, markup, {});
        if (open)
            out += indent + "</" + ovr::CloudMask + ">\n";
    }

    static std::string element(const char* tag, const std::string& content)
    {
        return "<" + std::string(tag) + ">" + content + "</" + tag + ">";
    }

    // The file of a mesh's surface in the report's companion folder, staged
    // in the save, as the report names it; empty (with the reason) when it
    // could not be written, which fails the save.
    std::string writeMeshFile(MeshObject& mesh, std::string& reason)
    {
        if (!side || side->reportPath.empty() || !side->save) {
            reason = "there is no report file to put its surface beside";
            return std::string();
        }
        if (side->cancelled) {
            reason = modelReportSaveCancelled;
            return std::string();
        }
        // The save stops at its first failure, which is the one it names:
        // no other surface is tried after it.
        if (!side->failure.empty()) {
            reason = "the save stopped at an earlier failure";
            return std::string();
        }
        const QString companions = QString::fromStdString(modelReportCompanionFolder(side->reportPath));
        const QString path = files.newCompanionFile(reason);
        if (path.isEmpty()) {
            reason = "its surface could not be written: " + reason;
            side->failure = describeReportObject(mesh) + ": " + reason;
            return std::string();
        }
        // A mesh that other objects share is one file, named by each.
        const std::shared_ptr<Mesh> surface = mesh.sharedMesh();
        if (const auto named = surfacesNamed.find(surface.get()); named != surfacesNamed.end()) {
            // Its share of the save's work is done.
            if (!files.progress(surfaceWork(mesh))) {
                reason = modelReportSaveCancelled;
                return std::string();
            }
            return named->second;
        }
        std::string error;
        const std::string staged = side->save->stage(path.toStdString(), &error);
        // An unchanged mesh is carried as the bytes of its file; a changed
        // one is written, in its own frame: it is read back into the same
        // object.
        const unsigned long long revision = surface->revision();
        std::string cause;
        if (staged.empty()
            || (carry(*surface, staged) == SurfaceCarrier::Carried::No
                && !mesh.getMesh()->saveSmf(staged, nullptr, &cause))) {
            if (!staged.empty())
                error = writeFailureReason(path.toStdString(), cause);
            reason = "its surface could not be written in " + companions.toStdString()
                + (error.empty() ? std::string() : ": " + error);
            side->failure = describeReportObject(mesh) + ": " + reason;
            return std::string();
        }
        if (!files.progress(surfaceWork(mesh))) {
            reason = modelReportSaveCancelled;
            return std::string();
        }
        side->surfaces.push_back({ surface, QFileInfo(path).absoluteFilePath().toStdString(), revision });
        const std::string name
            = QFileInfo(companions).fileName().toStdString() + "/" + QFileInfo(path).fileName().toStdString();
        surfacesNamed[surface.get()] = name;
        return name;
    }

    // Carries the bytes of the file that holds surface's mesh into staged.
    SurfaceCarrier::Carried carry(const Mesh& surface, const std::string& staged)
    {
        if (!surfaceCarrier)
            surfaceCarrier = std::make_unique<SurfaceCarrier>(side->ownedFiles);
        return surfaceCarrier->carry(surface, staged);
    }

    // The object's element, at level, and its members; where its '<' is,
    // npos when it is not written.
    std::size_t writeObject(
        std::string& out, ThreeDEntity& entity, const std::string& indent, bool surveyNode, int level)
    {
        if (entity.isErased() || isShownSurveyPoint(entity, surveyNode))
            return std::string::npos;
        // Its element lies at level and the parts that hold its values one
        // deeper, as deep as the reader takes and no deeper: whatever a
        // report held is written back, wherever its groups lie.
        if (level + (partsOf(entity) ? 1 : 0) > maxReportDepth) {
            leaveOut(entity, "it is nested too deep in groups");
            if (side)
                side->workLeftOut = true;
            return std::string::npos;
        }
        const std::string fault = faultOf(entity);
        if (!fault.empty()) {
            leaveOut(entity, fault);
            return std::string::npos;
        }
        const std::string inner = indent + "   ";
        const char* tag = nullptr;
        std::string attributes = commonAttributes(entity);
        std::string content;
        if (auto* pipe = dynamic_cast<PipeObject*>(&entity)) {
            tag = ovr::Pipe;
            attributes += std::string(" ") + ovr::PipeRadius + "=" + DQ + exact(pipe->getRadius()) + DQ;
            content += inner + element(ovr::PipeStart, exactTriple(pipe->getStartPoint())) + "\n";
            content += inner + element(ovr::PipeEnd, exactTriple(pipe->getEndPoint())) + "\n";
        } else if (auto* cone = dynamic_cast<ConeObject*>(&entity)) {
            tag = ovr::Cone;
            attributes += std::string(" ") + ovr::PipeRadius + "=" + DQ + exact(cone->getStartRadius()) + DQ + " "
                + ovr::ConeEndRadius + "=" + DQ + exact(cone->getEndRadius()) + DQ;
            content += inner + element(ovr::PipeStart, exactTriple(cone->getStartPoint())) + "\n";
            content += inner + element(ovr::PipeEnd, exactTriple(cone->getEndPoint())) + "\n";
        } else if (auto* point = dynamic_cast<PointObject*>(&entity)) {
            tag = ovr::PointObject;
            content += inner + element(ovr::PointPosition, exactTriple(point->getPointPosition())) + "\n";
        } else if (auto* mesh = dynamic_cast<MeshObject*>(&entity)) {
            tag = ovr::Mesh;
            if (mesh->hasMesh()) {
                std::string reason;
                const std::string file = writeMeshFile(*mesh, reason);
                if (file.empty()) {
                    leaveOut(entity, reason);
                    return std::string::npos;
                }
                content += inner + element(ovr::MeshFile, xmlText(file)) + "\n";
            }
        } else if (auto* group = dynamic_cast<GenericGroupObjectL*>(&entity)) {
            tag = ovr::Group;
            attributes += std::string(" ") + ovr::GroupFlags + "=" + DQ + std::to_string(group->getGroupFlags()) + DQ;
            for (const auto& property : group->getProperties())
                content += inner + "<" + ovr::Property + " " + ovr::PropertyKey + "=" + DQ
                    + attributeText(property.first) + DQ + " " + ovr::PropertyValue + "=" + DQ
                    + attributeText(property.second) + DQ + "/>\n";
        } else if (dynamic_cast<UnFit*>(&entity)) {
            tag = ovr::Placeholder;
        } else if (auto* cloud = dynamic_cast<CloudObject*>(&entity)) {
            tag = ovr::Cloud;
            attributes += std::string(" ") + ovr::PipeName + "=" + DQ + attributeText(cloud->getCloudName()) + DQ + " "
                + ovr::CloudId + "=" + DQ + std::to_string(cloud->getCloudId()) + DQ;
        } else {
            leaveOut(entity, "objects of its kind are not kept in model reports");
            return std::string::npos;
        }
        const std::size_t start = out.size() + indent.size();
        out += indent + "<" + tag + attributes + ">\n" + content;
        if (auto* cloud = dynamic_cast<CloudObject*>(&entity))
            for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next)
                if (n->item->getMask())
                    writeMask(out, *n->item, inner, level + 1);
        ObjectStarts starts;
        for (ListNode<ThreeDEntity>* n = entity.getChildList().head; n; n = n->next)
            if (const std::size_t at = writeObject(out, *n->item, inner, surveyNode, level + 1);
                at != std::string::npos)
                starts.emplace_back(at, n->item->getSerial());
        placeUnread(out, start, level, &entity.unreadChildren(), entity.unreadMarkup(), starts);
        out += indent + "</" + tag + ">\n";
        return start;
    }

    // Whether the object's element holds parts of its own (its ends, its
    // position, its surface's file, its properties, its masks).
    static bool partsOf(ThreeDEntity& entity)
    {
        if (auto* group = dynamic_cast<GenericGroupObjectL*>(&entity))
            return !group->getProperties().empty();
        if (auto* mesh = dynamic_cast<MeshObject*>(&entity))
            return mesh->hasMesh();
        if (auto* cloud = dynamic_cast<CloudObject*>(&entity)) {
            for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next)
                if (n->item->getMask())
                    return true;
            return false;
        }
        return !dynamic_cast<UnFit*>(&entity);
    }

    // What writing the surface of a mesh takes, for the save's progress:
    // its file is some 40 bytes a vertex and a face.
    static long long surfaceWork(const MeshObject& mesh)
    {
        return 40LL * (mesh.getMesh()->vertexCount + mesh.getMesh()->faceCount);
    }

    // What writing the surfaces of the meshes of the objects takes.
    static long long meshWork(const List<ThreeDEntity>& objects)
    {
        long long bytes = 0;
        for (const ListNode<ThreeDEntity>* n = objects.head; n; n = n->next)
            RotVkNode::traverseObjectTreeSum(n->item, [&bytes](ThreeDEntity* entity) {
                if (auto* mesh = dynamic_cast<MeshObject*>(entity); mesh && mesh->hasMesh() && !mesh->isErased())
                    bytes += surfaceWork(*mesh);
                return 0;
            });
        return bytes;
    }

    RotVkNode& world;
    ModelReportSideFiles* side;
    UnreadFiles files;
    std::unique_ptr<SurfaceCarrier> surfaceCarrier;
    // The companion each mesh written or carried is named by.
    std::map<const Mesh*, std::string> surfacesNamed;
    // What is kept, put in once the report's text is done.
    UnreadText kept;
    ObjectStarts written;
};

// The image element of one child of a viewpoint; where its '<' is.
std::size_t writeImage(
    std::string& out, RotVkNode& node, const TargetMap& survey, const TargetMap& bundle, ObjectWriter& objects)
{
    const std::size_t start = out.size() + 6;
    out += "      <" + std::string(ovr::Image) + "\n";
    out += attribute("         ", ovr::Index, "0") + "\n";
    auto* scanNode = dynamic_cast<ImageNode*>(&node);
    out += attribute(
               "         ", ovr::ImageName, xmlText(scanNode ? scanNode->recordedScanName() : node.getNameString()))
        + "\n";
    out += attribute("         ", ovr::ImageMatrix, matrixValue(node.getRotation(), node.getTranslation())) + "\n";
    const int type = node.getItemType();
    const bool surveyNode = type == SurveyDataItem || type == BundleItem || type == LockedBundleItem;
    ObjectStarts starts;
    if (surveyNode) {
        out += "         >\n";
        objects.writeSurveyPoints(out, node, 4, starts);
    } else if (scanNode) {
        scanNode->exportModelReportImage(out, survey, bundle, &objects);
        starts = objects.takeWritten();
    } else {
        out += ">\n" + noDetails("", convertToBackslashes(node.getNameString()));
    }
    objects.writeNodeObjects(out, node, "         ", surveyNode, 4, starts);
    objects.nodeWritten(out, start, 3, node, starts);
    out += "      </" + std::string(ovr::Image) + ">\n";
    return start;
}

} // namespace

void setModelReportProgramTexts(const std::string& title, const std::string& versionLabel)
{
    programTitle = title;
    programVersionLabel = versionLabel;
}

std::string modelReportProgramTitle() { return programTitle; }
std::string modelReportProgramVersion() { return programVersionLabel.empty() ? versionText : programVersionLabel; }

void writePlanElement(std::string& out, const ReportPlanRecord& plan)
{
    if (plan.fileName.empty())
        return;
    auto line = [&out](const char* indent, const char* name, const std::string& value, const char* tail = "") {
        out += std::string(indent) + name + " = " + DQ + value + DQ + tail + "\n";
    };
    auto triple = [](const Vector3f& v) { return general6(v.x) + " " + general6(v.y) + " " + general6(v.z); };
    out += "\t<" + std::string(ovr::Plan) + "\n";
    line("\t\t", ovr::Origin, triple(plan.origin));
    line("\t\t", ovr::Direction, general6(plan.direction));
    line("\t\t", ovr::ScanSitesLowerLimit, general6(plan.scanSitesLowerLimit));
    line("\t\t", ovr::ScanSitesUpperLimit, general6(plan.scanSitesUpperLimit));
    line("\t\t", ovr::EyeHeightDbleClick, general6(plan.eyeHeightDbleClick));
    line("\t\t", ovr::ModelRefPntX, general6(plan.modelRefPntX));
    line("\t\t", ovr::ModelRefPntY, general6(plan.modelRefPntY));
    line("\t\t", ovr::PlanRefPntX, general6(plan.planRefPntX));
    line("\t\t", ovr::PlanRefPntY, general6(plan.planRefPntY));
    line("\t\t", ovr::Scale, general6(plan.scale), " >");
    out += "\t\t\t<" + std::string(ovr::PlanFilename) + ">" + escapeXml(plan.fileName) + "</" + ovr::PlanFilename
        + ">\n";
    for (const ReportPictureRecord& picture : plan.pictures) {
        out += "\t\t\t<" + std::string(ovr::Picture) + "\n";
        line("\t\t\t\t", ovr::PicPos, triple(picture.position));
        line("\t\t\t\t", ovr::Direction, general6(picture.direction), " >");
        out += "\t\t\t\t<" + std::string(ovr::PictureFilename) + ">" + escapeXml(picture.fileName) + "</"
            + ovr::PictureFilename + ">\n";
        out += "\t\t\t</" + std::string(ovr::Picture) + ">\n";
    }
    out += "\t</" + std::string(ovr::Plan) + ">\n";
}

// ---- the scan-file part of an image ----

bool ImageNode::getRegistrationDelta(const TargetMap& reference, Vector3f& difference, const Target& target)
{
    if (rotVkNodeDebug)
        writeTrace("ImageNode::getRegistrationDelta", getNameString());
    Vector3d mapped;
    pointToLevel(mapped, target.position.x, target.position.y, target.position.z, 1, false);
    return matchTargetOffset(
        reference, target.name, Vector3f(float(mapped.x), float(mapped.y), float(mapped.z)), &difference);
}

namespace {

// One target element: with its world position and displacement when it has
// a counterpart in the survey or bundle set, else with the warning.
void writeTargetElement(std::string& out, ImageNode& node, int index, const Target& t, const TargetMap& survey,
    const TargetMap& bundle, const double* toWorldColumn, UnreadWriter* kept)
{
    const std::size_t start = out.size() + 9;
    Vector3f difference;
    const bool counterpart
        = node.getRegistrationDelta(survey, difference, t) || node.getRegistrationDelta(bundle, difference, t);
    out += "         <" + std::string(ovr::Target) + " " + ovr::Index + " = " + DQ + std::to_string(index) + DQ + "\n";
    if (counterpart)
        out += attribute(
                   "         ", ovr::TargetPosition, tabbedTriple(transformPoint(Vector3d(t.position), toWorldColumn)))
            + "\n";
    out += attribute("         ", ovr::TargetPositionLocal, tabbedTriple(Vector3d(t.position))) + "\n";
    out += attribute("", ovr::PosX, fixed8(t.pixelX)) + "\n";
    out += attribute("", ovr::PosY, fixed8(t.pixelY)) + "\n";
    out += attribute("", ovr::Elev, fixed8(t.elevation)) + "\n";
    out += attribute("", ovr::Azi, fixed8(t.azimuth)) + "\n";
    out += attribute("", ovr::ActiveNormal, t.hasOrientation ? "1" : "0") + "\n";
    out += attribute("", ovr::TargetNormal,
               fixed8(t.orientation.x) + "," + fixed8(t.orientation.y) + "," + fixed8(t.orientation.z))
        + "\n";
    out += attribute("", ovr::TargetType, std::to_string(t.targetType)) + "\n";
    // A target keeps no orientation code of its own.
    out += attribute("", ovr::TargetOrientation, "0");
    if (counterpart)
        out += ">\n";
    else
        out += std::string("\n         ") + ovr::Warning + "=" + DQ + ovr::NoCorrespondenceWarning + DQ + ">\n";
    out += "            <" + std::string(ovr::TargetName) + ">" + xmlText(t.name) + "</" + ovr::TargetName + ">\n";
    if (counterpart) {
        const Vector3d d(difference);
        out += "            <" + std::string(ovr::ResultantDistance) + ">" + fixed8(float(length(d))) + "</"
            + ovr::ResultantDistance + ">\n";
        writeVector(out, "            ", ovr::DisplacementVector, { ovr::TargetX, ovr::TargetY, ovr::TargetZ }, d);
    }
    out += "         </" + std::string(ovr::Target) + ">\n";
    // What the report's element of the target held besides.
    if (kept)
        kept->elementWritten(out, start, 4, t.kept.get(), t.anchor);
}

// The image part of a node whose scan cannot be read (not found, or not
// opened): what the report it was read from held for it, its scan header
// and its targets, stays in the report, followed by the comments that say
// why there are no details. Without anything kept, the comments alone.
void writeUnreadImage(std::string& out, ImageNode& node, const std::string& name, const std::string& comments,
    const TargetMap& survey, const TargetMap& bundle, UnreadWriter* kept)
{
    const auto& targets = node.getReportTargets();
    const auto& header = node.getReportHeader();
    if (targets.empty() && header.empty()) {
        out += comments;
        return;
    }
    // As of a scan: a report keeps the targets used for registration.
    const auto used = std::count_if(
        targets.begin(), targets.end(), [](const std::unique_ptr<Target>& t) { return t->useForRegistration; });
    out += attribute("         ", ovr::NumTargets, std::to_string(used)) + "\n";
    for (const auto& [key, value] : header)
        out += attribute("         ", key.c_str(), attributeText(value)) + "\n";
    out += "         >\n";
    out += "         <" + std::string(ovr::ImageFilename) + ">" + name + "</" + ovr::ImageFilename + ">\n";
    out += comments;
    double toWorldColumn[16];
    worldColumnTransform(node, toWorldColumn);
    int index = -1;
    for (const auto& target : targets) {
        ++index;
        if (target->useForRegistration)
            writeTargetElement(out, node, index, *target, survey, bundle, toWorldColumn, kept);
    }
}

} // namespace

void ImageNode::exportModelReportImage(
    std::string& out, const TargetMap& survey, const TargetMap& bundle, UnreadWriter* kept)
{
    const std::string nodeName = getNameString();
    const std::string name = xmlText(recordedScanName());
    const std::string bname = convertToBackslashes(nodeName);
    if (nodeName.find('.') == std::string::npos) {
        out += ">\n" + noDetails("", bname) + "<!-- (Survey set for registration?) -->\n";
        return;
    }
    // A loaded scan is the file it was read from; only a scan that is not
    // loaded is looked for along the search path, which may ask the user.
    std::string path = imageInterface ? imageInterface->getFilePath() : std::string();
    if (path.empty())
        path = resolveScanFile(nodeName);
    if (path.empty()) {
        if (reportTargets.empty() && reportHeader.empty()) {
            out += "         >\n";
            out += "         <" + std::string(ovr::ImageFilename) + ">" + name + "</" + ovr::ImageFilename + ">\n";
        }
        writeUnreadImage(out, *this, name, noDetails("         ", bname) + "         <!-- (Could not read file.) -->\n",
            survey, bundle, kept);
        return;
    }
    const std::string extension = getExtension(bname);
    if (extension == "asc" || extension == "XYZim") {
        out += "         >\n" + noDetails("         ", bname);
        out += std::string("         <!-- (") + (extension == "asc" ? "ASCII" : "XYZim") + " file: " + commentText(path)
            + ") -->\n";
        return;
    }

    // A "qjc" scan that is not loaded is opened for its header and targets
    // only as long as the report needs them.
    std::unique_ptr<ScannerScan> opened;
    if (extension == "qjc" && !imageInterface) {
        opened = std::make_unique<ScannerScan>();
        const bool progress = scanFileProgressEnabled;
        scanFileProgressEnabled = false;
        const int status = opened->openScanWithoutBoxes(path, true, 24.0f);
        scanFileProgressEnabled = progress;
        if (status != ScanFileReadOk && status != ScanOperationOk) {
            const std::string comments
                = noDetails("", bname) + "<!-- (Error reading QJC file: " + commentText(path) + ") -->\n";
            if (reportTargets.empty() && reportHeader.empty())
                out += ">\n";
            writeUnreadImage(out, *this, name, comments, survey, bundle, kept);
            return;
        }
    }
    ScanObject* scan = opened ? opened.get() : imageInterface;
    auto* scanner = opened ? opened.get() : scannerScan();

    // The targets come from the node while it has gathered them, else from
    // the scan; numTargets counts exactly the target elements that follow.
    TargetMap fromScan;
    TargetMap* source = &targets;
    if (!targetsGathered && scan) {
        scan->copyTargetsInto(fromScan);
        source = &fromScan;
    }
    attachUnreadTargets(*source);
    int used = 0;
    for (const auto& entry : *source)
        if (entry.second.useForRegistration)
            ++used;

    out += attribute("         ", ovr::NumTargets, std::to_string(used)) + "\n";
    // Only a scanner scan's header closes the start tag; any other scan
    // writes no header.
    out += scanner ? latin1(scanner->getHeaderText(false), true) : std::string(">");
    out += "         <" + std::string(ovr::ImageFilename) + ">" + name + "</" + ovr::ImageFilename + ">\n";

    double toWorldColumn[16];
    worldColumnTransform(*this, toWorldColumn);
    int index = -1;
    for (const auto& entry : *source) {
        ++index;
        if (entry.second.useForRegistration)
            writeTargetElement(out, *this, index, entry.second, survey, bundle, toWorldColumn, kept);
    }
}

// ---- the document ----

std::string buildModelReport(RotVkNode& world, ModelReportSideFiles* side)
{
    ObjectWriter objects(world, side);
    const ModelDocument* model = world.getDocument();
    bool angular = false;
    const double threshold = model ? model->registrationThreshold(angular) : 0.003;
    const Vector3d translation = model ? model->originOffset() : Vector3d();
    const std::vector<RotVkNode*> viewpoints = world.getViewpoints(ViewpointSet::All);
    objects.prepare(viewpoints);

    // Built as ISO-8859-1 bytes; a report that must be UTF-8 becomes so
    // once it is done.
    std::string out;
    out += objects.utf8() ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          : "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    out += "<!-- This file created by " + commentText(programTitle) + " Version "
        + commentText(programVersionLabel.empty() ? versionText : programVersionLabel) + "-->\n";
    const std::size_t modelStart = out.size();
    out += "<" + std::string(ovr::Model) + "\n";
    for (const ovr::NamespaceDeclaration& ns : ovr::Namespaces)
        out += std::string("   xmlns") + (*ns.prefix ? ":" : "") + ns.prefix + " = " + DQ + ns.uri + DQ + "\n";
    out += "   " + std::string(ovr::NumViewpoints) + "=" + DQ + std::to_string(viewpoints.size()) + DQ + ">\n";
    // The file being written, when there is one: the report names itself.
    const std::string modelFile = side && !side->reportPath.empty() ? side->reportPath
        : model                                                     ? model->modelPath()
                                                                    : std::string();
    out += "   <" + std::string(ovr::ModelFilename) + ">" + xmlText(modelFile) + "</" + ovr::ModelFilename + ">\n";
    out += "   <" + std::string(ovr::Tolerance) + " " + ovr::ToleranceUnits + "=" + DQ + "metres" + DQ + ">"
        + general6(threshold) + (angular ? "_1" : "_0") + "</" + ovr::Tolerance + ">\n";
    out += "   <" + std::string(ovr::Schema) + ">"
        + xmlText(model ? model->annotationDatabaseName() : std::string()) + "</" + ovr::Schema + ">\n";
    // Annotations that wait for their database are the model's work too:
    // the report keeps them until they are written there.
    if (const std::string kept = model ? model->keptAnnotationsText() : std::string(); !kept.empty())
        out += "   <" + std::string(ovr::KeptAnnotations) + ">" + xmlText(kept) + "</" + ovr::KeptAnnotations + ">\n";
    out += "   <" + std::string(ovr::SystemTranslation) + ">" + fixed8(translation.x) + "," + fixed8(translation.y)
        + "," + fixed8(translation.z) + "</" + ovr::SystemTranslation + ">\n";
    if (const ReportRecoveryOrigin* origin = side ? side->recoveryOf : nullptr) {
        out += "   <" + std::string(ovr::RecoveryOf);
        const std::pair<const char*, const std::string*> parts[]
            = { { ovr::RecoveryKind, &origin->kind }, { ovr::RecoveryPath, &origin->path },
                  { ovr::RecoveryDatabase, &origin->database }, { ovr::RecoverySize, &origin->size },
                  { ovr::RecoveryModified, &origin->modified }, { ovr::RecoveryHash, &origin->sha256 } };
        for (const auto& part : parts)
            if (!part.second->empty())
                out += std::string(" ") + part.first + "=" + DQ + attributeText(*part.second) + DQ;
        out += "/>\n";
    }

    TargetMap survey;
    TargetMap bundle;
    world.gatherReferenceTargets(survey, bundle);
    // Which viewpoint each scan file was first met in.
    std::map<std::string, std::string> imageViewpoints;
    // A viewpoint's index is its child index under the world view.
    int index = world.getNumChildren() - static_cast<int>(viewpoints.size());
    ObjectStarts worldStarts;
    for (RotVkNode* viewpoint : viewpoints) {
        const int m = viewpoint->getNumChildren();
        const std::size_t start = out.size() + 3;
        out += "   <" + std::string(ovr::Viewpoint) + "\n";
        out += attribute("      ", ovr::Index, std::to_string(index++)) + "\n";
        out += attribute("      ", ovr::NumImages, std::to_string(m)) + "\n";
        out += attribute("         ", ovr::ViewpointMatrix,
                   matrixValue(viewpoint->getRotation(), viewpoint->getTranslation()))
            + ">\n";
        out += "      <" + std::string(ovr::ViewpointName) + ">" + xmlText(viewpoint->getNameString()) + "</"
            + ovr::ViewpointName + ">\n";
        ObjectStarts starts;
        for (int j = 0; j < m; ++j) {
            RotVkNode* node = viewpoint->getChildNode(j);
            const std::string key = getFileName(convertToBackslashes(node->getNameString()));
            const auto seen = imageViewpoints.emplace(key, viewpoint->getNameString());
            if (!seen.second && viewpoint->getNameString() != "Survey" && rotVkMsg) {
                const std::string text = "The following Image exists more than once in the model \n" + key + " "
                    + "  " + seen.first->second + "   " + viewpoint->getNameString();
                rotVkMsg(text.c_str(), MessageInformation);
            }
            starts.emplace_back(writeImage(out, *node, survey, bundle, objects), node->unreadAnchor());
        }
        objects.writeNodeObjects(out, *viewpoint, "      ", false, 3, starts);
        objects.nodeWritten(out, start, 2, *viewpoint, starts);
        out += "   </" + std::string(ovr::Viewpoint) + ">\n";
        worldStarts.emplace_back(start, viewpoint->unreadAnchor());
    }
    objects.writeNodeObjects(out, world, "   ", false, 2, worldStarts);
    // The clouds moved into the cloud basket are kept nowhere else.
    for (int i = 0; i < world.getNumChildren(); ++i)
        if (RotVkNode* child = world.getChildNode(i); child->getNameString() == "CloudBasket")
            objects.leaveOutNodeObjects(*child, "the clouds of the Cloud Basket are not kept in model reports");
    std::string plans;
    // The plans in the order their elements are written, each with what its
    // element kept.
    const std::vector<ReportPlanRecord> hooked = model ? model->planRecords() : std::vector<ReportPlanRecord>();
    std::vector<const ReportPlanRecord*> written;
    if (model)
        model->writePlanRecords(plans);
    for (const ReportPlanRecord& plan : hooked)
        written.push_back(&plan);
    // The plans whose files were not found name the places their report
    // named.
    for (const ReportPlanRecord& unfound : world.getUnfoundPlans()) {
        ReportPlanRecord plan = unfound;
        plan.fileName = rebaseRecordedName(plan.nameFolder, world.getModelFolder(), plan.fileName);
        for (ReportPictureRecord& picture : plan.pictures)
            picture.fileName = rebaseRecordedName(picture.nameFolder, world.getModelFolder(), picture.fileName);
        writePlanElement(plans, plan);
        if (!plan.fileName.empty())
            written.push_back(&unfound);
    }
    const std::size_t plansStart = out.size();
    out += latin1(plans, true);
    objects.plansWritten(out, plansStart, written, worldStarts);
    objects.nodeWritten(out, modelStart, 1, world, worldStarts);
    out += "</" + std::string(ovr::Model) + ">\n";
    return objects.finish(std::move(out));
}

std::string fileChecksumComment(const std::string& text)
{
    unsigned char x = 0;
    for (char c : text)
        x ^= static_cast<unsigned char>(c);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<!--%03u%010zu-->\n", unsigned(x), text.size());
    return buffer;
}

bool writeModelReportFile(const std::string& path, const std::string& text, std::string* error)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    const std::string checksum = fileChecksumComment(text);
    const bool written = file.write(text.data(), qint64(text.size())) == qint64(text.size())
        && file.write(checksum.data(), qint64(checksum.size())) == qint64(checksum.size());
    if (!written || !commitSaveFile(file)) {
        if (error)
            *error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    return true;
}

namespace {

// Names the objects a save left out, to the user and in the log.
void reportObjectsLeftOut(const std::string& path, const std::vector<std::string>& leftOut)
{
    if (leftOut.empty())
        return;
    const std::string heading = "These objects are not saved in " + path + ":";
    const std::string text = heading + messageList(leftOut, heading);
    writeTrace("saveModelReport", text);
    if (rotVkMsg)
        rotVkMsg(text.c_str(), MessageInformation);
}

} // namespace

// The report written to path names its files from its folder: the world view
// keeps that folder once the report is written.
bool saveModelReport(RotVkNode& world, const std::string& givenPath, std::string* error,
    std::vector<std::string>* leftOut, const std::vector<ReportCompanionText>& alongside,
    const ReportRecoveryOrigin* recoveryOf, bool* workLeftOut)
{
    // A report kept as a link is written where the link leads.
    const ReportFile report(givenPath);
    const std::string path = report.path();
    if (path.empty()) {
        if (error)
            *error = givenPath + " is a link that leads nowhere";
        return false;
    }
    // A name too long for the files kept beside it is refused before any
    // of them is made.
    if (const std::string tooLong = modelReportNameProblem(path); !tooLong.empty()) {
        if (error)
            *error = tooLong;
        return false;
    }
    // One save of a report at a time, in this program or another.
    DocumentLock lock(path, modelReportLockExtension);
    std::string busy;
    if (!lock.takeSave(saveLockWaitMs, &busy)) {
        if (error)
            *error = busy;
        return false;
    }
    for (const std::string& stale : clearStaleFilesOf(report))
        writeTrace("saveModelReport", "removed " + stale + ", left by a save that did not end");

    const std::string previous = world.getModelFolder();
    // A scan node's relative name stays relative to the folder it was
    // recorded in; the report names it from its own folder.
    if (!previous.empty())
        for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All))
            for (int i = 0; i < viewpoint->getNumChildren(); ++i)
                if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
                    node && node->getNameFolder().empty())
                    node->setNameFolder(previous);
    world.setModelFolder(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());

    // Every file is written beside its place first; none is put in place
    // until all are written. The new companions take names no file has, and
    // the report goes in last: the save's one commit point.
    SaveSet save;
    ModelReportSideFiles side;
    side.reportPath = path;
    side.save = &save;
    side.ownedFiles = modelReportCompanionFiles(path);
    side.recoveryOf = recoveryOf;
    // A save that writes large surfaces or carries large files along shows
    // its progress, with Cancel; a recovery copy, written when the program
    // is told to stop, is never cancelled.
    std::unique_ptr<ProgressGathering> box;
    if (!recoveryOf)
        side.progress = [&box, &path](long long done, long long total) {
            if (!box && total >= saveProgressBytes) {
                box = std::make_unique<ProgressGathering>(
                    "Saving " + QFileInfo(QString::fromStdString(path)).fileName().toStdString(), true);
                box->stage("Writing the surfaces of its meshes and the files of the objects it keeps unread", 0.0, 1.0);
            }
            if (!box)
                return true;
            box->step(done, total);
            return !box->cancelled();
        };
    const std::string text = buildModelReport(world, &side);
    box.reset();
    // A Cancel at any moment fails the save whole: nothing is put in place.
    std::string reason = side.cancelled && side.failure.empty() ? modelReportSaveCancelled : side.failure;
    bool saved = reason.empty();
    // Files of unread objects the report names but cannot read: the user
    // hears which, why and where to put them before the report is in place.
    if (saved && !side.unreadable.empty()) {
        const std::string heading = "Objects the model keeps unread name files that " + path + " cannot read:";
        std::vector<std::string> files;
        for (const ModelReportSideFiles::UnreadableFile& file : side.unreadable)
            files.push_back(file.file + " " + file.why
                + (file.namedAt != file.file ? "; the report names it " + file.namedAt
                            + " instead and reads it once it is put there."
                        : file.readThere ? "; the report names it there and reads it once it can be read there."
                                         : "; the report names it there, outside its own folder, where it reads no file."));
        const std::string shown = heading + messageList(files, heading);
        writeTrace("saveModelReport", shown);
        if (rotVkMsg)
            rotVkMsg(shown.c_str(), MessageInformation);
    }
    for (const ReportCompanionText& file : alongside)
        saved = saved && save.stageBytes(file.path, file.bytes, &reason);
    saved = saved && save.stageBytes(path, text + fileChecksumComment(text), &reason);
    if (saved) {
        // The replaced report's companions go once the new report is in
        // place.
        // Never a file that an object the model kept unread names: the new
        // report names it again.
        const std::set<std::string> kept(side.unreadFiles.begin(), side.unreadFiles.end());
        for (const std::string& owned : side.ownedFiles)
            if (!kept.count(owned))
                save.removeAfterCommit(owned);
        saved = save.commit(&reason);
    }
    if (!saved) {
        world.setModelFolder(previous);
        if (error)
            *error = reason;
        return false;
    }
    // What the saved model no longer names and could not be removed stays
    // where it is: the user hears which files and why.
    if (!save.filesNotRemoved().empty()) {
        const std::string heading = "The model was saved in " + path
            + ". These files it no longer names could not be removed and are left where they are:";
        const std::string text = heading + messageList(save.filesNotRemoved(), heading);
        writeTrace("saveModelReport", text);
        if (rotVkMsg)
            rotVkMsg(text.c_str(), MessageInformation);
    }
    // An emptied companion folder goes too.
    if (companionFolderProblem(path).empty())
        QDir().rmdir(QString::fromStdString(modelReportCompanionFolder(path)));
    // Each mesh is held by the file the report names, until it changes.
    if (!recoveryOf)
        for (const ModelReportSideFiles::SurfaceSaved& surface : side.surfaces)
            surface.mesh->noteSurfaceFile(surface.file, surface.revision);
    // The unread objects whose files this report named anew are written so
    // by its next save. A recovery copy is no report of the model's.
    if (!recoveryOf)
        for (auto& [element, written] : side.rewritten) {
            element->savedIn = path;
            element->savedForm = std::move(written);
        }
    reportObjectsLeftOut(path, side.leftOut);
    if (leftOut)
        *leftOut = side.leftOut;
    if (workLeftOut)
        *workLeftOut = side.workLeftOut;
    return true;
}

void RotVkNode::exportModelReport(std::string& fileName, bool toFile)
{
    if (niveau != 0)
        return;
    // The model's document writes it. A tree its document does not hold
    // (one being read into a view's model) is written with that document's
    // values, and a tree of no document as it stands.
    ModelDocument* model = getDocument();
    ModelDocument standIn;
    if (!model)
        model = &standIn;
    RotVkNode* held = model->worldNode();
    if (held != this)
        model->setWorldNode(this);
    if (!toFile)
        model->saveToDatabase();
    else
        model->exportReport(fileName);
    if (held != this)
        model->setWorldNode(held);
}
