/*
 * Sorts what an element of a report holds into what the program reads and what it only keeps, by
 * two tables of tags: one for attributes, one for child elements. ChildrenRead answers for the
 * children one after another, ChildPlaces holds those answers as counts and orders, and
 * unreadMarkupOf uses the tables and the places to copy unknown attributes, comments and child
 * elements into an UnreadMarkup. collectHeld walks a kept element down to its leaves for the
 * names, files and other texts in it. What lies unknown inside a part is only named in a list, not
 * kept.
 */
#include "model/report/UnreadReading.h"

#include "model/report/ModelReportNames.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

// The attributes the program reads on each element it reads: those the
// report writer writes there.
struct ReadAttributes {
    const char* tag;
    // Slots a row leaves out are null pointers, which among passes over; a row of more than 16
    // names does not compile.
    std::array<const char*, 16> names;
};

// readsAttribute goes by the first row of a tag. An attribute missing here counts as unknown and
// is kept as the report has it, so one the writer begins to write needs its entry, or a save would
// have it from both sides. Those common to all objects stand in objectElementAttributes instead of
// in each row.
constexpr ReadAttributes readAttributes[] = {
    { ovr::Model, { ovr::NumViewpoints } },
    { ovr::Viewpoint, { ovr::Index, ovr::NumImages, ovr::ViewpointMatrix } },
    { ovr::Image,
        { ovr::Index, ovr::ImageName, ovr::ImageMatrix, ovr::NumTargets, ovr::ScannerId, ovr::QjcVersionNumber,
            ovr::ConvertedWith, ovr::TitleString, ovr::SizeXY, ovr::FilterBank, ovr::ElevationVelocity,
            ovr::ScannerPosition, ovr::ScannerOrientation, ovr::ScannerMatrix } },
    { ovr::Target,
        { ovr::Index, ovr::TargetPosition, ovr::TargetPositionLocal, ovr::PosX, ovr::PosY, ovr::Elev, ovr::Azi,
            ovr::ActiveNormal, ovr::TargetNormal, ovr::TargetType, ovr::TargetOrientation, ovr::Warning } },
    { ovr::SurveyPoint, { ovr::Index } },
    { ovr::Pipe, { ovr::PipeRadius } },
    { ovr::Cone, { ovr::PipeRadius, ovr::ConeEndRadius } },
    { ovr::PointObject, {} },
    { ovr::Placeholder, {} },
    { ovr::Group, { ovr::GroupFlags } },
    { ovr::Mesh, {} },
    { ovr::Cloud, { ovr::CloudId } },
    { ovr::CloudMask, { ovr::MaskScan, ovr::MaskRectangle, ovr::MaskInverted, ovr::MaskRuns } },
    { ovr::Plan,
        { ovr::Origin, ovr::Direction, ovr::ScanSitesLowerLimit, ovr::ScanSitesUpperLimit, ovr::EyeHeightDbleClick,
            ovr::ModelRefPntX, ovr::ModelRefPntY, ovr::PlanRefPntX, ovr::PlanRefPntY, ovr::Scale } },
    { ovr::Picture, { ovr::PicPos, ovr::Direction } },
    // Parts the program reads with their attributes.
    { ovr::Tolerance, { ovr::ToleranceUnits } },
    { ovr::Property, { ovr::PropertyKey, ovr::PropertyValue } },
    { ovr::RecoveryOf,
        { ovr::RecoveryKind, ovr::RecoveryPath, ovr::RecoveryDatabase, ovr::RecoverySize, ovr::RecoveryModified,
            ovr::RecoveryHash } },
};

// The attributes every object element carries.
constexpr const char* objectElementAttributes[]
    = { ovr::PipeName, ovr::ObjectType, ovr::ObjectColour, ovr::ObjectHidden, ovr::ObjectTransform };

// A tag listed here is read wherever a rule of readChildren has objects set, accepts the common
// object attributes, and is never a part to isPart.
constexpr const char* objectElementTags[]
    = { ovr::Pipe, ovr::Cone, ovr::PointObject, ovr::Placeholder, ovr::Group, ovr::Mesh, ovr::Cloud };

bool isObjectElementTag(std::string_view tag)
{
    return std::any_of(
        std::begin(objectElementTags), std::end(objectElementTags), [&tag](const char* t) { return tag == t; });
}

} // namespace

// The elements an element of the report holds besides objects that the
// program reads (or passes over as the first readers did); objects where
// objects lie come on top. Parts are read once: the first of its tag.
struct ReadChildrenRule {
    const char* parent;
    bool objects; // objects lie here
    std::array<const char*, 8> children;
    // A tag given here has to stand in children too, since ChildrenRead looks there first; its
    // slot number is its bit in partsSeen.
    std::array<const char*, 4> parts; // of children, read once
};

namespace {

// A tag without a row reads no children at all. Where objects is false, as in a target, even a
// pipe counts as unread. Children that may come many times, such as the properties of a group or
// the images of a viewpoint, are left out of parts, or all but the first would be taken for
// unknown.
constexpr ReadChildrenRule readChildren[] = {
    { ovr::Model, true,
        { ovr::Viewpoint, ovr::Plan, ovr::Schema, ovr::KeptAnnotations, ovr::RecoveryOf, ovr::SystemTranslation,
            ovr::ModelFilename, ovr::Tolerance },
        {} },
    { ovr::Viewpoint, true, { ovr::ViewpointName, ovr::Image, ovr::SurveyPoint }, {} },
    { ovr::Image, true, { ovr::Target, ovr::SurveyPoint, ovr::ImageFilename }, {} },
    { ovr::Pipe, true, { ovr::PipeStart, ovr::PipeEnd }, { ovr::PipeStart, ovr::PipeEnd } },
    { ovr::Cone, true, { ovr::PipeStart, ovr::PipeEnd }, { ovr::PipeStart, ovr::PipeEnd } },
    { ovr::PointObject, true, { ovr::PointPosition }, { ovr::PointPosition } },
    { ovr::Placeholder, true, {}, {} },
    { ovr::Group, true, { ovr::Property }, {} },
    { ovr::Mesh, true, { ovr::MeshFile }, { ovr::MeshFile } },
    { ovr::Cloud, true, { ovr::CloudMask }, {} },
    { ovr::Target, false, { ovr::TargetName, ovr::ResultantDistance, ovr::DisplacementVector },
        { ovr::TargetName, ovr::ResultantDistance, ovr::DisplacementVector } },
    { ovr::SurveyPoint, false, { ovr::SurveyPointName, ovr::SurveyPointVector },
        { ovr::SurveyPointName, ovr::SurveyPointVector } },
    { ovr::CloudMask, false, {}, {} },
    { ovr::Plan, false, { ovr::PlanFilename, ovr::Picture }, { ovr::PlanFilename } },
    { ovr::Picture, false, { ovr::PictureFilename }, { ovr::PictureFilename } },
    // Parts of parts: the three values of a vector.
    { ovr::DisplacementVector, false, { ovr::TargetX, ovr::TargetY, ovr::TargetZ },
        { ovr::TargetX, ovr::TargetY, ovr::TargetZ } },
    { ovr::SurveyPointVector, false, { ovr::SurveyPointX, ovr::SurveyPointY, ovr::SurveyPointZ },
        { ovr::SurveyPointX, ovr::SurveyPointY, ovr::SurveyPointZ } },
};

// Null for a tag without a row, which callers take as reading nothing.
const ReadChildrenRule* readChildrenOf(std::string_view parent)
{
    for (const ReadChildrenRule& r : readChildren)
        if (parent == r.parent)
            return &r;
    return nullptr;
}

// Compares the characters, not the pointers, and skips the null slots that short table rows leave,
// so a whole array can be passed whatever its row fills.
bool among(const char* const* first, const char* const* last, std::string_view tag)
{
    return std::any_of(first, last, [&tag](const char* t) { return t && tag == t; });
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The writer's own comments in an image: why it has no details.
constexpr const char* imageComments[] = { "<!-- No details available for Image node ",
    "<!-- (Survey set for registration?) -->", "<!-- (Could not read file.) -->",
    "<!-- (ASCII file: ", "<!-- (XYZim file: ", "<!-- (Error reading QJC file: " };

// A text of blanks alone is dropped, as it can name nothing; the same text found twice is added
// twice.
void addMention(std::vector<std::string>& out, std::string_view text)
{
    std::string trimmed = trimmedText(text);
    if (!trimmed.empty())
        out.push_back(std::move(trimmed));
}

// The names, files and mentions of an element and those below it.
void collectHeld(const LightXmlDocument::Element& element, UnreadElement& kept)
{
    const std::string_view tag = element.tagName();
    for (int a = 0; a < element.attributeCount(); ++a) {
        const std::string_view value = element.attributeValue(a);
        if (element.attributeName(a) == ovr::PipeName) {
            kept.names.emplace_back(value);
            // Both spellings are held when they differ: a name of " P1 " gives " P1 " and "P1", so
            // that a comparison with either finds it. The loop adds "P1" to the mentions as well.
            if (const std::string trimmed = trimmedText(value); !trimmed.empty() && trimmed != value)
                kept.names.push_back(trimmed);
        }
        addMention(kept.mentions, value);
    }
    const LightXmlDocument::Element first = element.firstChildElement();
    const std::string text = element.text();
    // The text of a mesh file goes to the files and not to the mentions. Any other text counts
    // only in an element without child elements; in one with children, the recursion below gathers
    // the texts of its leaves.
    if (tag == ovr::MeshFile)
        addMention(kept.files, text);
    else if (first.isNull())
        addMention(kept.mentions, text);
    for (LightXmlDocument::Element child = first; !child.isNull(); child = child.nextSiblingElement())
        collectHeld(child, kept);
}

// The elements read with what they keep of their own (unreadMarkupOf of
// each); every other element an element reads but objects is one of its
// parts (a pipe's end, a viewpoint's name), whose own content the program
// does not keep.
constexpr const char* keepingTags[] = { ovr::Viewpoint, ovr::Image, ovr::Target, ovr::SurveyPoint, ovr::Plan,
    ovr::Picture, ovr::CloudMask };

// Tells parts only among elements the program reads: an unknown tag would pass as a part too, so
// unreadMarkupOf first checks that the child was read.
bool isPart(std::string_view tag)
{
    return !isObjectElementTag(tag) && !among(std::begin(keepingTags), std::end(keepingTags), tag);
}

// A comment as one short line: it may run over many.
std::string markupLine(std::string_view bytes)
{
    constexpr std::size_t longest = 60;
    // With no line break, find_first_of gives npos and the minimum becomes longest. A one-line
    // comment of 80 bytes is thus shown as its first 60 and " ...", and one broken after 10 bytes
    // as those 10 and " ...".
    std::string line(bytes.substr(0, std::min(bytes.find_first_of("\r\n"), longest)));
    return line.size() < bytes.size() ? line + " ..." : line;
}

// What a part holds that the program neither reads nor keeps, named with
// where it lies: its unknown attributes, comments and elements, and those
// of its own parts.
void nameNotKeptInPart(const LightXmlDocument::Element& part, std::vector<std::string>& out, const std::string& whose)
{
    // Goes down only into children that are read, such as the three values of a vector; an unknown
    // child is named by its tag alone, without what it holds. A repeated once-only part is named
    // in the same way, as the program reads just the first.
    const std::string_view tag = part.tagName();
    const std::string in = " in <" + std::string(tag) + ">" + (whose.empty() ? "" : " (" + whose + ")");
    for (int a = 0; a < part.attributeCount(); ++a)
        if (!readsAttribute(tag, part.attributeName(a)))
            out.push_back("the attribute " + std::string(part.attributeSource(a)) + in);
    for (const LightXmlDocument::Element::Markup& m : part.markup())
        out.push_back("the comment " + markupLine(m.bytes) + in);
    // Made anew for each part, because it remembers which once-only children it has seen.
    ChildrenRead reads(tag);
    for (LightXmlDocument::Element child = part.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (reads(child.tagName()))
            nameNotKeptInPart(child, out, whose);
        else
            out.push_back("the element <" + std::string(child.tagName()) + ">" + in);
}

} // namespace

// Namespace declarations are settled first, and only on the model element: one that is in
// ovr::Namespaces is read, another is kept. An empty prefix there stands for plain "xmlns". For
// other tags the common object attributes are tried before the tag's own row, so a pipe accepts
// its name from the first and its radius from the second.
bool readsAttribute(std::string_view tag, std::string_view attribute)
{
    if (tag == ovr::Model && (attribute == "xmlns" || attribute.substr(0, 6) == "xmlns:")) {
        // The namespaces the writer declares; another is a later program's.
        for (const ovr::NamespaceDeclaration& ns : ovr::Namespaces)
            if (attribute == (*ns.prefix ? "xmlns:" + std::string(ns.prefix) : std::string("xmlns")))
                return true;
        return false;
    }
    if (isObjectElementTag(tag)
        && among(std::begin(objectElementAttributes), std::end(objectElementAttributes), attribute))
        return true;
    for (const ReadAttributes& r : readAttributes)
        if (tag == r.tag)
            return among(r.names.data(), r.names.data() + r.names.size(), attribute);
    return false;
}

// Answers by the tags alone and remembers nothing, so a second start of a pipe still counts as
// read here; ChildrenRead is the one that tells repeats apart.
bool readsChild(std::string_view parent, std::string_view child)
{
    const ReadChildrenRule* read = readChildrenOf(parent);
    if (!read)
        return false;
    // The 8 is the size of ReadChildrenRule::children and has to change with it.
    return (read->objects && isObjectElementTag(child))
        || among(read->children.data(), read->children.data() + 8, child);
}

// The rule is looked up once and points into the static table, so each child costs only the
// comparison of its tag.
ChildrenRead::ChildrenRead(std::string_view parent)
    : read(readChildrenOf(parent))
{
}

// Asking changes the answer for once-only parts, so it is to be called exactly once for each
// child, in document order. Under a pipe the first start sets bit 1 and is read, the end sets bit
// 2 and is read, and a second start finds bit 1 set and is kept as unread.
bool ChildrenRead::operator()(std::string_view child)
{
    if (!read)
        return false;
    if (read->objects && isObjectElementTag(child))
        return true;
    if (!among(read->children.data(), read->children.data() + read->children.size(), child))
        return false;
    for (std::size_t p = 0; p < read->parts.size(); ++p)
        if (read->parts[p] && child == read->parts[p]) {
            // A part a second time: the program reads the first.
            const std::uint32_t bit = 1u << p;
            if (partsSeen & bit)
                return false;
            partsSeen |= bit;
            return true;
        }
    // A child that is no part may repeat without limit.
    return true;
}

// Compares only the beginning, since some of the writer's comments go on with words that vary. On
// tags other than the image's, the same text is kept like any other comment.
bool writerComment(std::string_view tag, std::string_view comment)
{
    if (tag != ovr::Image)
        return false;
    return std::any_of(std::begin(imageComments), std::end(imageComments),
        [&comment](const char* own) { return comment.substr(0, std::strlen(own)) == own; });
}

// The second loop stops at from, so a text of blanks alone gives an empty string.
std::string trimmedText(std::string_view text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return std::string(text.substr(from, to - from));
}

// A tag of valve with the name V1 gives: the element <valve> "V1": an object of a kind this
// program does not know. Without a name it begins with "an element <valve>".
std::string unknownElementText(std::string_view tag, std::string_view name)
{
    const std::string shown = "<" + std::string(tag) + ">";
    return (name.empty() ? "an element " + shown : "the element " + shown + " \"" + std::string(name) + "\"")
        + ": an object of a kind this program does not know";
}

// Copies the strings out of the document, then has collectHeld add the names and texts of the
// element and all below it. Its place and folder are not set here: unreadMarkupOf gives the place,
// and keepFrom or adoptUnread the folder.
UnreadElement unreadElementOf(const LightXmlDocument::Element& element, const std::string& description)
{
    UnreadElement kept;
    kept.bytes = std::string(element.bytes());
    kept.utf8 = element.utf8();
    kept.tag = std::string(element.tagName());
    kept.name = std::string(element.attribute(ovr::PipeName));
    kept.description = description;
    kept.depth = element.depth();
    collectHeld(element, kept);
    return kept;
}

UnreadElement unreadElementOfBytes(const std::string& bytes, bool utf8, const std::string& description)
{
    // Read on its own, in its report's encoding.
    const QByteArray declared = utf8 ? QByteArray() : QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    // XML without a declaration is read as UTF-8, so bytes in ISO-8859-1 get a declaration in
    // front, or their letters beyond ASCII would be misread.
    LightXmlDocument document;
    if (document.parse(declared + QByteArray::fromStdString(bytes)) && !document.documentElement().isNull())
        return unreadElementOf(document.documentElement(), description);
    // Bytes that do not parse are still kept whole, but without tag, names, files or mentions.
    UnreadElement kept;
    kept.bytes = bytes;
    kept.utf8 = utf8;
    kept.description = description;
    return kept;
}

// Valid for k from 0 to childCount() - 1. Only index and order are set; the serials of the
// neighbours follow in MadeChildren::place, once the objects are made.
UnreadPlace ChildPlaces::ofElement(int k) const
{
    UnreadPlace place;
    place.index = knownBefore[std::size_t(k)];
    place.order = orderOf(k);
    return place;
}

std::vector<UnreadElement> ChildPlaces::comments(std::string_view tag, bool utf8) const
{
    std::vector<UnreadElement> out;
    for (std::size_t m = 0; m < markup.size(); ++m) {
        // The writer writes these anew, so keeping them would double them at each save.
        if (writerComment(tag, markup[m].bytes))
            continue;
        UnreadElement comment;
        comment.bytes = std::string(markup[m].bytes);
        comment.utf8 = utf8;
        comment.markupOnly = true;
        comment.depth = 0;
        // knownBefore has one entry more than there are children, for a comment behind the last.
        // With children read, unknown, read it is {0, 1, 1, 2}: a single comment at the end has
        // elementsBefore 3, hence index 2 and order 3.
        comment.place.index = knownBefore[std::size_t(markup[m].elementsBefore)];
        comment.place.order = markupAt[m];
        out.push_back(std::move(comment));
    }
    return out;
}

// Expects places made from this same element, as it pairs child k of the element with entry k
// there. The order is: name what parts hold, leave early if nothing is to be kept, then copy
// attributes, comments and, if asked, elements. The folder of the result is left for keepFrom or
// adoptUnread.
std::shared_ptr<UnreadMarkup> unreadMarkupOf(const LightXmlDocument::Element& element, const ChildPlaces& places,
    bool keepElements, std::vector<std::string>* skipped, const std::function<std::string()>& whose,
    std::vector<std::string>* notKept)
{
    const std::string_view tag = element.tagName();
    // Done ahead of the early return below, since a part can hold something unknown while the
    // element itself keeps nothing.
    if (notKept) {
        // What its parts hold besides their values: told before a part
        // that holds nothing more costs more than a look.
        int k = 0;
        for (LightXmlDocument::Element child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement(), ++k)
            if (places.readBefore(k + 1) > places.readBefore(k) && isPart(child.tagName())
                && (child.attributeCount() > 0 || !child.firstChildElement().isNull() || !child.markup().empty()))
                nameNotKeptInPart(child, *notKept, whose());
    }
    // Most elements keep nothing: told before anything is made.
    bool keeps = places.commentCount() > 0 || (keepElements && places.readCount() < places.childCount());
    for (int a = 0; a < element.attributeCount() && !keeps; ++a)
        keeps = !readsAttribute(tag, element.attributeName(a));
    if (!keeps)
        return nullptr;
    auto kept = std::make_shared<UnreadMarkup>();
    kept->utf8 = element.utf8();
    for (int a = 0; a < element.attributeCount(); ++a)
        if (!readsAttribute(tag, element.attributeName(a))) {
            kept->attributes.emplace_back(element.attributeSource(a));
            // The source goes back into the report as it stood, while the value is held apart as a
            // mention, without the blanks round it.
            addMention(kept->mentions, element.attributeValue(a));
        }
    kept->comments = places.comments(tag, kept->utf8);
    if (keepElements) {
        int k = 0;
        for (LightXmlDocument::Element child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement(), ++k) {
            // An equal count means child k was not read, and that includes a once-only part met
            // again. k moves on in the loop head, so it stays in step with the child when one is
            // passed over.
            if (places.readBefore(k + 1) > places.readBefore(k))
                continue;
            std::string description = unknownElementText(child.tagName(), child.attribute(ovr::PipeName));
            if (const std::string where = whose(); !where.empty())
                description += " (" + where + ")";
            kept->elements.push_back(unreadElementOf(child, description));
            kept->elements.back().place = places.ofElement(k);
            // The same words go to the list and to the kept element, so both name it alike.
            if (skipped)
                skipped->push_back(description);
        }
    }
    // Reached with nothing in it when the only markup was the writer's own comments; callers then
    // get null, as for an element that never had any.
    if (kept->empty())
        return nullptr;
    return kept;
}
