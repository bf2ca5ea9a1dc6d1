// Reading the model-report file. The whole file is parsed and checked
// first; only a report found sound is added to the model, so that a damaged
// one changes nothing.
#include "model/report/ModelReport.h"
#include "model/scenetree/ModelDocument.h"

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
#include "model/report/ModelReportElements.h"
#include "model/report/ModelReportFiles.h"
#include "model/report/ModelReportMaking.h"
#include "model/report/ModelReportNames.h"
#include "model/report/UnreadPlaces.h"
#include "model/report/UnreadReading.h"
#include "model/report/UnreadReservations.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "model/scenetree/SurveyFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"
#include "services/FileLocator.h"
#include "services/MessageKind.h"
#include "services/MessageList.h"
#include "services/NamedFile.h"
#include "services/NotAvailable.h"
#include "services/XmlNesting.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <locale>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

QStringList reportread::whitespacePieces(const QString& s)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return s.split(whitespace, Qt::SkipEmptyParts);
}

namespace {

const char* const supportAddress = "support@orvnt.org";

// What an opening keeps aside to tell the user that memory ran out.
constexpr std::size_t outOfMemoryRoom = 8u << 20;

using namespace reportread;
using namespace reportmaking;

// ---- the report's elements, from either document ----

// A pose attribute: 16 numbers, the column-convention transform of the
// pose. completeAxes makes its rotation block a proper frame first.
template <class Element>
bool readMatrix(const Element& element, const char* attribute, bool completeAxes, bool& present, Vector3d& rotation,
    Vector3d& translation, ModelReportError& error)
{
    present = hasAttributeOf(element, attribute);
    if (!present)
        return true;
    const auto values = whitespacePieces(attributeOf(element, attribute));
    if (countOf(values) < 16)
        return fail(error, element,
            std::string(attribute) + " holds " + std::to_string(countOf(values)) + " numbers instead of 16");
    double m[16];
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        m[i] = matrixNumber(values[i], ok);
        if (!ok || !std::isfinite(m[i]))
            return fail(error, element, std::string(attribute) + " holds \"" + text(values[i]) + "\", no number");
    }
    if (completeAxes) {
        double block[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                block[3 * r + c] = m[4 * r + c];
        completeAxisTriple(block);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[4 * r + c] = block[3 * r + c];
    }
    splitTransform(m, rotation, translation);
    return true;
}

// The places of what an element holds among its children, as the program
// reads them.
template <class Element> ChildPlaces placesOf(const Element& element)
{
    ChildrenRead reads(tagOf(element));
    return ChildPlaces(element, [&reads](const Element& child) { return reads(tagOf(child)); });
}

// What an element the program reads keeps besides (unreadMarkupOf): the
// elements it keeps count as objects against what a report may cost. Null
// once the reading stops.
template <class Element>
std::shared_ptr<UnreadMarkup> unreadMarkupFor(const Element& element, const ChildPlaces& places, bool keepElements,
    ReadState& state, const std::function<std::string()>& whose)
{
    std::shared_ptr<UnreadMarkup> kept
        = unreadMarkupOf(element, places, keepElements, &state.skipped, whose, state.partsNotKept);
    if (kept && !state.spendItems(static_cast<long long>(kept->elements.size()), madeObjectBytes))
        return nullptr;
    return kept;
}

template <class Element>
Target readTarget(const Element& element, std::shared_ptr<UnreadMarkup>& kept, ReadState& state)
{
    Target target;
    // The first three numbers; the value starts with a line end.
    const auto local = pieces(attributeOf(element, ovr::TargetPositionLocal), " \t\r\n");
    if (countOf(local) >= 3)
        target.position = Vector3f(float(number(local[0])), float(number(local[1])), float(number(local[2])));
    target.pixelX = float(number(attributeOf(element, ovr::PosX)));
    target.pixelY = float(number(attributeOf(element, ovr::PosY)));
    target.elevation = float(number(attributeOf(element, ovr::Elev)));
    target.azimuth = float(number(attributeOf(element, ovr::Azi)));
    bool ok = false;
    target.hasOrientation = integer(attributeOf(element, ovr::ActiveNormal), &ok) == 1 && ok;
    const auto normal = splitAt(attributeOf(element, ovr::TargetNormal), ',');
    if (countOf(normal) == 3)
        target.orientation = Vector3f(float(number(normal[0])), float(number(normal[1])), float(number(normal[2])));
    target.targetType = integer(attributeOf(element, ovr::TargetType));
    target.entityType = Target::entityTypeForTargetType(target.targetType, target.entityType);
    const Element targetName = childOf(element, ovr::TargetName);
    if (!targetName.isNull())
        target.name = text(targetName.text());
    kept = unreadMarkupFor(
        element, placesOf(element), true, state, [&target] { return "in the target \"" + target.name + "\""; });
    return target;
}

// A survey point when its name and all three coordinates are there, read
// as the readBefore-th child its element's parent reads.
template <class Element>
void readSurveyPoint(const Element& element, std::vector<ReportSurveyPoint>& out,
    std::vector<ReportPointUnread>& kept, std::uint32_t readBefore, ReadState& state)
{
    const Element pointName = childOf(element, ovr::SurveyPointName);
    const Element vector = childOf(element, ovr::SurveyPointVector);
    const Element x = childOf(vector, ovr::SurveyPointX);
    const Element y = childOf(vector, ovr::SurveyPointY);
    const Element z = childOf(vector, ovr::SurveyPointZ);
    if (pointName.isNull() || x.isNull() || y.isNull() || z.isNull())
        return;
    out.push_back({ text(pointName.text()), Vector3d(number(x.text()), number(y.text()), number(z.text())) });
    kept.push_back({ unreadMarkupFor(element, placesOf(element), true, state,
                        [&out] { return "in the survey point \"" + out.back().name + "\""; }),
        readBefore });
}

template <class Element>
void readObjects(const Element& parent, const ChildPlaces& places, std::vector<ReportObject>& out,
    std::vector<UnreadElement>& unread, ReadState& state);

// The scan header's attributes of an image element.
constexpr const char* scanHeaderAttributes[]
    = { ovr::ScannerId, ovr::QjcVersionNumber, ovr::ConvertedWith, ovr::TitleString, ovr::SizeXY, ovr::FilterBank,
          ovr::ElevationVelocity, ovr::ScannerPosition, ovr::ScannerOrientation, ovr::ScannerMatrix };

template <class Element>
bool readImage(const Element& element, ReportImage& image, ReadState& state, ModelReportError& error)
{
    image.name = text(attributeOf(element, ovr::ImageName));
    if (!readMatrix(element, ovr::ImageMatrix, false, image.hasMatrix, image.rotation, image.translation, error))
        return false;
    for (const char* attribute : scanHeaderAttributes)
        if (hasAttributeOf(element, attribute))
            image.header.emplace_back(attribute, text(attributeOf(element, attribute)));
    bool ok = false;
    int claimed = integer(attributeOf(element, ovr::NumTargets), &ok);
    if (!ok || claimed < 0)
        claimed = 0;
    const ChildPlaces places = placesOf(element);
    image.readChildren = places.readCount();
    int k = 0;
    for (Element child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement(), ++k) {
        const bool target = is(child, ovr::Target) && static_cast<int>(image.targets.size()) < claimed;
        if ((target || is(child, ovr::SurveyPoint))
            && !state.spendItems(1, target ? madeTargetBytes : madeObjectBytes))
            return true;
        if (target) {
            std::shared_ptr<UnreadMarkup> kept;
            image.targets.push_back(readTarget(child, kept, state));
            image.targetsReadBefore.push_back(places.readBefore(k));
            if (kept)
                image.targetsUnread.emplace_back(image.targets.back().name, kept);
            image.targets.back().kept = std::move(kept);
        } else if (is(child, ovr::SurveyPoint)) {
            readSurveyPoint(child, image.surveyPoints, image.surveyPointsUnread, places.readBefore(k), state);
        }
    }
    if (static_cast<int>(image.targets.size()) < claimed)
        return fail(error, element,
            "image " + image.name + " holds " + std::to_string(image.targets.size()) + " of the "
                + std::to_string(claimed) + " targets it claims");
    image.kept = unreadMarkupFor(
        element, places, false, state, [&image] { return "in the scan node \"" + image.name + "\""; });
    readObjects(element, places, image.objects, image.unreadObjects, state);
    return true;
}

template <class Element>
bool readViewpoint(const Element& element, ReportViewpoint& viewpoint, ReadState& state, ModelReportError& error)
{
    if (!readMatrix(element, ovr::ViewpointMatrix, true, viewpoint.hasMatrix, viewpoint.rotation,
            viewpoint.translation, error))
        return false;
    const ChildPlaces places = placesOf(element);
    viewpoint.readChildren = places.readCount();
    int k = 0;
    for (Element child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement(), ++k) {
        if (is(child, ovr::ViewpointName)) {
            viewpoint.hasName = true;
            viewpoint.name = text(child.text());
        } else if (is(child, ovr::Image)) {
            if (!state.spendItems(1, madeNodeBytes))
                return true;
            viewpoint.images.emplace_back();
            viewpoint.images.back().readBefore = places.readBefore(k);
            if (!readImage(child, viewpoint.images.back(), state, error))
                return false;
        } else if (is(child, ovr::SurveyPoint)) {
            if (!state.spendItems(1, madeObjectBytes))
                return true;
            readSurveyPoint(child, viewpoint.surveyPoints, viewpoint.surveyPointsUnread, places.readBefore(k), state);
        }
    }
    viewpoint.kept = unreadMarkupFor(
        element, places, false, state, [&viewpoint] { return "in the viewpoint \"" + viewpoint.name + "\""; });
    readObjects(element, places, viewpoint.objects, viewpoint.unreadObjects, state);
    return true;
}

template <class String> Vector3f triple(const String& value, bool& ok)
{
    const auto parts = splitAt(value, ' ');
    ok = countOf(parts) == 3;
    return ok ? Vector3f(float(number(parts[0])), float(number(parts[1])), float(number(parts[2])))
              : Vector3f(0.0f, 0.0f, 0.0f);
}

template <class Element> ReportPlanRecord readPlan(const Element& element, ReadState& state)
{
    ReportPlanRecord plan;
    auto value = [&](const char* attribute) { return float(number(attributeOf(element, attribute))); };
    bool ok = false;
    const Vector3f origin = triple(attributeOf(element, ovr::Origin), ok);
    if (ok)
        plan.origin = origin;
    plan.direction = value(ovr::Direction);
    plan.scanSitesLowerLimit = value(ovr::ScanSitesLowerLimit);
    plan.scanSitesUpperLimit = value(ovr::ScanSitesUpperLimit);
    plan.eyeHeightDbleClick = value(ovr::EyeHeightDbleClick);
    plan.modelRefPntX = value(ovr::ModelRefPntX);
    plan.modelRefPntY = value(ovr::ModelRefPntY);
    plan.planRefPntX = value(ovr::PlanRefPntX);
    plan.planRefPntY = value(ovr::PlanRefPntY);
    plan.scale = value(ovr::Scale);
    for (Element child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (is(child, ovr::PlanFilename)) {
            plan.fileName = text(child.text());
        } else if (is(child, ovr::Picture)) {
            if (!state.spendItems(1, madePlanBytes))
                break;
            ReportPictureRecord picture;
            const Vector3f position = triple(attributeOf(child, ovr::PicPos), ok);
            if (ok)
                picture.position = position;
            picture.direction = float(number(attributeOf(child, ovr::Direction)));
            picture.fileName = text(childOf(child, ovr::PictureFilename).text());
            plan.pictures.push_back(picture);
            plan.picturesUnread.resize(plan.pictures.size());
            plan.picturesUnread.back() = unreadMarkupFor(
                child, placesOf(child), true, state, [] { return std::string("in a picture of a plan"); });
        }
    }
    plan.kept
        = unreadMarkupFor(element, placesOf(element), true, state, [&plan] { return "in the plan " + plan.fileName; });
    return plan;
}

// "x,y,z" of a child element; false unless three finite numbers.
template <class Element> bool readTripleOf(const Element& object, const char* tag, Vector3d& out)
{
    std::string room;
    const auto content = contentOf(childOf(object, tag), room);
    const auto parts = firstPiecesAt<3>(content, ',');
    if (countOf(parts) != 3)
        return false;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = matrixNumber(parts[i], ok);
        if (!ok || !std::isfinite(v[i]))
            return false;
    }
    out = Vector3d(v[0], v[1], v[2]);
    return true;
}

// A finite number of an attribute; false when there is none.
template <class Element> bool readFinite(const Element& element, const char* attribute, double& out)
{
    bool ok = false;
    out = matrixNumber(attributeOf(element, attribute), ok);
    return ok && std::isfinite(out);
}

struct ObjectTag {
    const char* tag;
    ReportObject::Kind kind;
    const char* word; // how a message names an object of the kind
};

constexpr ObjectTag objectTags[] = {
    { ovr::Pipe, ReportObject::Kind::Pipe, "pipe" },
    { ovr::Cone, ReportObject::Kind::Cone, "cone" },
    { ovr::PointObject, ReportObject::Kind::Point, "point" },
    { ovr::Placeholder, ReportObject::Kind::Placeholder, "object" },
    { ovr::Group, ReportObject::Kind::Group, "group" },
    { ovr::Mesh, ReportObject::Kind::Mesh, "mesh" },
    { ovr::Cloud, ReportObject::Kind::Cloud, "cloud" },
};

// The runs of a mask, "first+count" apart by white space, in their grid of
// cells: sorted, apart and inside it. Read without a list of pieces, so that
// what they cost is what the budget counts. Empty when sound.
std::string readMaskRuns(std::string_view runs, long long cells, ReportCloudMask& mask, ReadState& state)
{
    // Each piece between white space, in order.
    auto forEachPiece = [&runs](auto&& take) {
        for (std::size_t k = 0; k < runs.size();) {
            while (k < runs.size() && std::isspace(static_cast<unsigned char>(runs[k])))
                ++k;
            const std::size_t start = k;
            while (k < runs.size() && !std::isspace(static_cast<unsigned char>(runs[k])))
                ++k;
            if (k > start && !take(runs.substr(start, k - start)))
                return false;
        }
        return true;
    };
    // Counted first: the budget is spent before anything is kept.
    long long count = 0;
    forEachPiece([&count](std::string_view) { return ++count > 0; });
    if (!state.spendRuns(count))
        return state.exceeded;
    mask.runs.reserve(static_cast<std::size_t>(count));
    long long end = 0;
    std::string fault;
    forEachPiece([&](std::string_view run) {
        const std::size_t plus = run.find('+');
        long long first = -1;
        long long length = -1;
        auto whole = [](std::string_view digits, long long& value) {
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
        };
        if (plus == std::string_view::npos || !whole(run.substr(0, plus), first)
            || !whole(run.substr(plus + 1), length))
            fault = "a mask run that is not first+count";
        else if (first < 0 || length <= 0 || first > cells || length > cells - first)
            fault = "a mask run outside its rectangle";
        else if (first < end)
            fault = "mask runs that overlap or are out of order";
        if (!fault.empty())
            return false;
        end = first + length;
        // A grid's cells number fewer than 2^31: both fit.
        mask.runs.emplace_back(std::uint32_t(first), std::uint32_t(length));
        return true;
    });
    return fault;
}

// A cloud mask element; empty when it is sound, else what is wrong. Every
// number is checked against the others in 64 bits before anything is kept:
// the rectangle inside its image, the image and the grid within what a scan
// can be, the runs inside the grid.
template <class Element> std::string readCloudMask(const Element& element, ReportCloudMask& mask, ReadState& state)
{
    mask.scan = text(attributeOf(element, ovr::MaskScan));
    const auto numbers = whitespacePieces(attributeOf(element, ovr::MaskRectangle));
    if (countOf(numbers) != 8)
        return "a mask rectangle that is not 8 numbers";
    int v[8];
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        v[i] = integer(numbers[i], &ok);
        if (!ok)
            return "a mask rectangle that is not 8 numbers";
    }
    mask.column0 = v[0];
    mask.row0 = v[1];
    mask.width = v[2];
    mask.height = v[3];
    mask.imageWidth = v[4];
    mask.imageHeight = v[5];
    mask.columnStep = v[6];
    mask.rowStep = v[7];
    for (int i = 2; i < 8; ++i)
        if (v[i] <= 0)
            return "a mask rectangle without a size";
    const long long imageWidth = mask.imageWidth;
    const long long imageHeight = mask.imageHeight;
    if (imageWidth * imageHeight > maxReportImagePixels)
        return "a mask of an image larger than any scan";
    if (mask.column0 < 0 || mask.row0 < 0 || mask.column0 + static_cast<long long>(mask.width) > imageWidth
        || mask.row0 + static_cast<long long>(mask.height) > imageHeight)
        return "a mask rectangle outside its image";
    const long long cells = ((static_cast<long long>(mask.width) + mask.columnStep - 1) / mask.columnStep)
        * ((static_cast<long long>(mask.height) + mask.rowStep - 1) / mask.rowStep);
    if (cells > maxReportMaskGridCells)
        return "a mask larger than any scan";
    if (!state.spendCells(cells))
        return state.exceeded;
    // A mask of a scan draws from an image of its grid, 13 bytes a cell,
    // made when the scan is loaded; masks over the same grid share it.
    if (!mask.scan.empty() && !state.spendImage(convertToBackslashes(mask.scan), mask))
        return state.exceeded;
    bool ok = false;
    mask.inverted = integer(attributeOf(element, ovr::MaskInverted), &ok) == 1 && ok;
    mask.kept
        = unreadMarkupFor(element, placesOf(element), true, state, [] { return std::string("in a mask of a cloud"); });
    if (state.stopped())
        return state.exceeded;
    return readMaskRuns(text(attributeOf(element, ovr::MaskRuns)), cells, mask, state);
}

template <class Element> const ObjectTag* objectTagOf(const Element& element)
{
    for (const ObjectTag& t : objectTags)
        if (is(element, t.tag))
            return &t;
    return nullptr;
}

// An object element that cannot be read, kept as the report has it, named
// as the message that tells of it names it, in its place.
inline UnreadElement unreadOf(const QuickElement& element, const std::string& description, UnreadPlace place)
{
    UnreadElement kept = unreadElementOf(element, description);
    kept.place = place;
    return kept;
}

// Qt's document model, read for the reader's checks only: the element as it
// would write it, its names and files.
void collectNamesAndFiles(const QDomElement& element, UnreadElement& kept)
{
    if (hasAttributeOf(element, ovr::PipeName))
        kept.names.push_back(text(attributeOf(element, ovr::PipeName)));
    if (is(element, ovr::MeshFile))
        kept.files.push_back(trimmedText(text(element.text())));
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        collectNamesAndFiles(child, kept);
}
inline UnreadElement unreadOf(const QDomElement& element, const std::string& description, UnreadPlace place)
{
    UnreadElement kept;
    keepBytesOf(element, kept);
    kept.tag = tagOf(element);
    kept.name = text(attributeOf(element, ovr::PipeName));
    kept.description = description;
    kept.place = place;
    collectNamesAndFiles(element, kept);
    return kept;
}

// What is wrong with an object element; empty when nothing is. The
// object's own values go into object.
template <class Element> std::string readObjectValues(const Element& element, ReportObject& object, ReadState& state)
{
    object.hasName = hasAttributeOf(element, ovr::PipeName);
    object.name = text(attributeOf(element, ovr::PipeName));
    if (hasAttributeOf(element, ovr::ObjectType)) {
        object.type = integer(attributeOf(element, ovr::ObjectType), &object.hasType);
        if (!object.hasType)
            return "its type is no number";
    }
    if (hasAttributeOf(element, ovr::ObjectColour)) {
        const auto parts = firstPiecesAt<3>(attributeOf(element, ovr::ObjectColour), ',');
        if (countOf(parts) != 3)
            return "its colour is not three numbers";
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const double c = matrixNumber(parts[i], ok);
            if (!ok || !std::isfinite(c))
                return "its colour is not three numbers";
            object.colour[i] = float(c);
        }
        object.hasColour = true;
    }
    bool ok = false;
    object.visible = !(integer(attributeOf(element, ovr::ObjectHidden), &ok) == 1 && ok);
    if (hasAttributeOf(element, ovr::ObjectTransform)) {
        const auto values = whitespacePieces(attributeOf(element, ovr::ObjectTransform));
        if (countOf(values) != 16)
            return "its placement is not 16 numbers";
        object.transform.assign(16, 0.0);
        for (int i = 0; i < 16; ++i) {
            object.transform[i] = matrixNumber(values[i], ok);
            if (!ok || !std::isfinite(object.transform[i]))
                return "its placement is not 16 numbers";
        }
        object.hasTransform = true;
    }
    switch (object.kind) {
    case ReportObject::Kind::Pipe:
        if (!readFinite(element, ovr::PipeRadius, object.radius) || object.radius <= 0.0)
            return "a pipe without a positive radius";
        if (!readTripleOf(element, ovr::PipeStart, object.start) || !readTripleOf(element, ovr::PipeEnd, object.end))
            return "a pipe end that is not three numbers";
        break;
    case ReportObject::Kind::Cone:
        if (!readFinite(element, ovr::PipeRadius, object.radius)
            || !readFinite(element, ovr::ConeEndRadius, object.endRadius) || object.radius < 0.0
            || object.endRadius < 0.0 || (object.radius == 0.0 && object.endRadius == 0.0))
            return "a cone without two radii of which one is positive";
        if (!readTripleOf(element, ovr::PipeStart, object.start) || !readTripleOf(element, ovr::PipeEnd, object.end))
            return "a cone end that is not three numbers";
        break;
    case ReportObject::Kind::Point:
        if (!readTripleOf(element, ovr::PointPosition, object.start))
            return "a point whose position is not three numbers";
        break;
    case ReportObject::Kind::Placeholder:
        if (!object.hasType)
            return "an object without a type";
        break;
    case ReportObject::Kind::Group:
        object.groupFlags = integer(attributeOf(element, ovr::GroupFlags), &ok);
        if (!ok)
            object.groupFlags = 0;
        for (Element child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            if (is(child, ovr::Property))
                object.properties[text(attributeOf(child, ovr::PropertyKey))]
                    = text(attributeOf(child, ovr::PropertyValue));
        break;
    case ReportObject::Kind::Mesh: {
        // A name the way another program pads it still names its file.
        const Element file = childOf(element, ovr::MeshFile);
        if (!file.isNull())
            object.fileName = trimmedText(text(file.text()));
        break;
    }
    case ReportObject::Kind::Cloud:
        object.cloudId = integer(attributeOf(element, ovr::CloudId), &ok);
        if (!ok)
            object.cloudId = 0;
        for (Element child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (!is(child, ovr::CloudMask))
                continue;
            if (!state.spendItems(1, madeMaskBytes))
                return state.exceeded;
            object.masks.emplace_back();
            const std::string fault = readCloudMask(child, object.masks.back(), state);
            if (!fault.empty())
                return fault;
        }
        break;
    }
    return std::string();
}

// Takes, as the report streams past, the objects that hold nothing but what
// the program reads (a plant's pipes, cones, points and placeholders): each
// is read where it ends, into the readings of the element that holds it
// (TakenObjects), and the tree keeps only its tag and place. Only the
// objects of elements whose objects are all read are taken (the model, its
// viewpoints and scan nodes, sound groups among their objects): an element
// kept unread is kept with all it holds. Everything else is read from the
// tree (readObjects), as are the taken objects' places.
class ObjectsTaker : public LightXmlDocument::Taker {
public:
    explicit ObjectsTaker(TakenObjects& taken)
        : taken(taken)
        , scratch(scratchSkipped)
    {
    }

    void opened(const QuickElement& element, int depth) override
    {
        holders.resize(std::size_t(depth));
        const Holder parent = depth > 1 ? holders[std::size_t(depth - 2)] : Holder::None;
        Holder self = Holder::None;
        if (depth == 1)
            self = is(element, ovr::Model) ? Holder::Model : Holder::None;
        else if (parent == Holder::Model && is(element, ovr::Viewpoint))
            self = Holder::Viewpoint;
        else if (parent == Holder::Viewpoint && is(element, ovr::Image))
            self = Holder::Image;
        else if (parent != Holder::None && is(element, ovr::Group) && soundGroup(element))
            self = Holder::Group;
        holders.back() = self;
    }

    bool closed(const QuickElement& element, const QuickElement& parent, int depth) override
    {
        if (depth < 2 || holders[std::size_t(depth - 2)] == Holder::None)
            return false;
        const ObjectTag* tag = objectTagOf(element);
        if (!tag
            || (tag->kind != ReportObject::Kind::Pipe && tag->kind != ReportObject::Kind::Cone
                && tag->kind != ReportObject::Kind::Point && tag->kind != ReportObject::Kind::Placeholder))
            return false;
        std::uint32_t children = 0;
        if (!holdsOnlyWhatIsRead(element, children))
            return false;
        const std::size_t key = placeKey(parent);
        if (!objects || key != objectsKey) {
            const std::size_t last = objects ? objects->size() : 0;
            objects = &taken[key];
            objectsKey = key;
            // Room for as many as the element before held (the runs of a
            // plant hold alike): each reading moved again at every doubling
            // otherwise.
            if (objects->empty())
                objects->reserve(std::max<std::size_t>(last, 8));
        }
        ReportObject& object = objects->emplace_back();
        object.kind = tag->kind;
        if (!readObjectValues(element, object, scratch).empty()) {
            // Read again from the tree, where its fault is told.
            objects->pop_back();
            return false;
        }
        object.readChildren = children;
        return true;
    }

private:
    enum class Holder : std::uint8_t { None, Model, Viewpoint, Image, Group };

    // Whether a group is read as one, its objects with it: its start tag
    // holds what a group's reading checks.
    bool soundGroup(const QuickElement& element)
    {
        ReportObject group;
        group.kind = ReportObject::Kind::Group;
        return readObjectValues(element, group, scratch).empty();
    }

    // Whether the object holds nothing that the program keeps or names
    // beside its values (unreadMarkupOf, readObjects): no attribute it does
    // not read, no comment, and only parts it reads, once each, that hold
    // nothing but their text; children counts them.
    static bool holdsOnlyWhatIsRead(const QuickElement& element, std::uint32_t& children)
    {
        const std::string_view tag = element.tagName();
        for (int a = 0; a < element.attributeCount(); ++a)
            if (!readsAttribute(tag, element.attributeName(a)))
                return false;
        if (!element.markup().empty())
            return false;
        ChildrenRead reads(tag);
        for (QuickElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (!reads(child.tagName()) || objectTagOf(child) || child.attributeCount() > 0
                || !child.firstChildElement().isNull() || !child.markup().empty())
                return false;
            ++children;
        }
        return true;
    }

    TakenObjects& taken;
    std::vector<ReportObject>* objects = nullptr; // of the element last taken from
    std::size_t objectsKey = 0;
    std::vector<Holder> holders; // of the elements open, by depth
    // The values of the objects taken spend nothing (only groups and clouds
    // do, which are read from the tree).
    std::vector<std::string> scratchSkipped;
    ReadState scratch;
};

// The object elements among the children of parent, into out. A faulty
// object is named in skipped and kept in unread as the report has it, with
// the objects below it. The reading stops where the report passes what it
// may cost.
template <class Element>
void readObjects(const Element& parent, const ChildPlaces& places, std::vector<ReportObject>& out,
    std::vector<UnreadElement>& unread, ReadState& state)
{
    // The objects read while the report was parsed (ObjectsTaker), in order.
    std::vector<ReportObject>* taken = nullptr;
    if (state.taken) {
        const auto found = state.taken->find(placeKey(parent));
        if (found != state.taken->end())
            taken = &found->second;
    }
    std::size_t nextTaken = 0;
    bool allTaken = false;
    // Room for the objects at once: a pipe run holds thousands, each
    // moved again at every doubling otherwise. Only objects are counted:
    // most elements read hold none (a pipe's ends and radius). Where every
    // object was taken, their readings are the objects.
    if (out.empty()) {
        std::size_t objects = 0;
        for (Element child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            objects += objectTagOf(child) != nullptr;
        if (taken && taken->size() == objects) {
            out.swap(*taken);
            allTaken = true;
        } else if (objects > 1) {
            out.reserve(objects);
        }
    }
    int k = -1;
    for (Element child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        ++k;
        const ObjectTag* tag = objectTagOf(child);
        const bool read = places.readBefore(k + 1) > places.readBefore(k);
        if (!tag && read)
            continue;
        if (!state.spendItems(1, madeObjectBytes))
            return;
        if (takenWhileParsed(child) && tag && (allTaken ? nextTaken < out.size() : taken && nextTaken < taken->size())) {
            ReportObject& object = allTaken ? out[nextTaken] : out.emplace_back(std::move((*taken)[nextTaken]));
            ++nextTaken;
            object.readBefore = places.readBefore(k);
            object.order = places.orderOf(k);
            continue;
        }
        if (!tag) {
            // A later program's object, say: kept as the report has it.
            state.skipped.push_back(unknownElementText(tagOf(child), text(attributeOf(child, ovr::PipeName))));
            unread.push_back(unreadOf(child, state.skipped.back(), places.ofElement(k)));
            continue;
        }
        // Made in its place: a plant holds hundreds of thousands, each read
        // once into the memory that keeps it. out grows no more while it is
        // read (its room was made above; what lies below goes elsewhere).
        ReportObject& object = out.emplace_back();
        object.kind = tag->kind;
        object.readBefore = places.readBefore(k);
        object.order = places.orderOf(k);
        const std::string fault = readObjectValues(child, object, state);
        if (state.stopped()) {
            out.pop_back();
            return;
        }
        if (!fault.empty()) {
            out.pop_back();
            const std::string name = text(attributeOf(child, ovr::PipeName));
            state.skipped.push_back((name.empty() ? std::string("an unnamed ") + tag->word
                                                  : std::string("the ") + tag->word + " \"" + name + "\"")
                + ": " + fault);
            UnreadPlace place = places.ofElement(k);
            place.after = readThenUnread;
            unread.push_back(unreadOf(child, state.skipped.back(), place));
            continue;
        }
        // A mesh whose file turns out not to be readable is kept as it is.
        if (object.kind == ReportObject::Kind::Mesh)
            notePlaceOf(child, object);
        const ChildPlaces inner = placesOf(child);
        object.readChildren = inner.readCount();
        // Named only when it names something: a plant holds millions.
        object.kept = unreadMarkupFor(child, inner, false, state, [&child, tag] {
            const std::string name = text(attributeOf(child, ovr::PipeName));
            return name.empty() ? std::string("in an unnamed ") + tag->word
                                : std::string("in the ") + tag->word + " \"" + name + "\"";
        });
        readObjects(child, inner, object.children, object.unreadChildren, state);
        if (state.stopped()) {
            out.pop_back();
            return;
        }
    }
}

// The children of the document element.
template <class Element>
bool readReport(const Element& root, long long reportBytes, ModelReportData& out, ModelReportError& error,
    TakenObjects* taken = nullptr)
{
    if (!is(root, ovr::Model))
        return fail(error, root, "the document is no model report");
    ReadState state(out.skippedObjects);
    state.partsNotKept = &out.partsNotKept;
    state.taken = taken;
    // Refused as a whole: nothing of a report past the limits is opened.
    auto overLimit = [&] {
        error.message = state.exceeded;
        error.line = 0;
        error.column = 0;
        error.overLimit = true;
        return false;
    };
    const ChildPlaces places = placesOf(root);
    out.readChildren = places.readCount();
    int k = 0;
    for (Element e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++k) {
        if (is(e, ovr::Viewpoint)) {
            if (!state.spendItems(1, madeNodeBytes))
                return overLimit();
            out.viewpoints.emplace_back();
            out.viewpoints.back().readBefore = places.readBefore(k);
            if (!readViewpoint(e, out.viewpoints.back(), state, error))
                return false;
            if (state.stopped())
                return overLimit();
        } else if (is(e, ovr::Plan)) {
            if (!state.spendItems(1, madePlanBytes))
                return overLimit();
            out.plans.push_back(readPlan(e, state));
            out.plans.back().readBefore = places.readBefore(k);
            if (state.stopped())
                return overLimit();
        } else if (is(e, ovr::Schema)) {
            out.hasSchema = true;
            out.schema = text(e.text());
        } else if (is(e, ovr::KeptAnnotations)) {
            out.keptAnnotations = text(e.text());
        } else if (is(e, ovr::RecoveryOf)) {
            ReportRecoveryOrigin& origin = out.recoveryOf;
            origin.present = true;
            origin.kind = text(attributeOf(e, ovr::RecoveryKind));
            origin.path = text(attributeOf(e, ovr::RecoveryPath));
            origin.database = text(attributeOf(e, ovr::RecoveryDatabase));
            origin.size = text(attributeOf(e, ovr::RecoverySize));
            origin.modified = text(attributeOf(e, ovr::RecoveryModified));
            origin.sha256 = text(attributeOf(e, ovr::RecoveryHash));
        } else if (is(e, ovr::SystemTranslation)) {
            const auto content = e.text();
            const auto parts = splitAt(content, ',');
            if (countOf(parts) == 3) {
                out.hasSystemTranslation = true;
                out.systemTranslation = Vector3d(number(parts[0]), number(parts[1]), number(parts[2]));
            }
        }
    }
    out.kept = unreadMarkupFor(root, places, false, state, [] { return std::string("in the model"); });
    readObjects(root, places, out.objects, out.unreadObjects, state);
    if (state.stopped())
        return overLimit();
    // What it holds, once made, against what honest work of its size takes.
    const long long allowed = madeBytesAllowed(reportBytes);
    if (state.madeCost > allowed) {
        state.exceeded = "its " + std::to_string(state.items)
            + " objects, nodes, targets and points would take about " + std::to_string(state.madeCost >> 20)
            + " MB once opened, more than the " + std::to_string(allowed >> 20)
            + " MB that the work a model report of its size holds takes";
        return overLimit();
    }
    return true;
}

std::string vectorText(const Vector3d& v)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

// A file the model database names by its path (modelDbScanPath): found from
// the folder the path gives, else along the search path. False, with the
// name and folder it was recorded by, when it is not found.
bool locateModelDbFile(std::string& stored, std::string& nameFolder, const std::string& modelFolder,
    const char* kind, std::string* refused)
{
    std::string name;
    std::string folder;
    splitModelDbScanPath(stored, name, folder);
    if (folder.empty())
        folder = modelFolder;
    std::string found = findFileAlongSearchPath(name, folder, nullptr);
    std::string whyNot;
    if (!found.empty() && !isRegularFileWithin(found, maxPlanFileBytes, ("a " + std::string(kind)).c_str(), &whyNot)) {
        if (refused)
            *refused = std::string("the ") + kind + " " + name + ": its file " + found + " " + whyNot;
        found.clear();
    }
    if (found.empty()) {
        stored = name;
        nameFolder = folder;
        return false;
    }
    stored = found;
    nameFolder.clear();
    return true;
}

// The plan limits around the model's scan sites, as a model is read last.
void limitPlansToScanSites(SceneViewHooks* hooks);

// The plan and its pictures found along the search path; false when the plan
// file is not found, or (refused, with why not) when what is found is no
// plan file to read. A name not found stays the model's, taken from the
// model's folder.
bool locatePlanFiles(ReportPlanRecord& plan, const std::string& modelFolder, std::string* refused = nullptr)
{
    std::string found = findFileAlongSearchPath(plan.fileName, modelFolder, nullptr);
    std::string whyNot;
    if (!found.empty() && !isRegularFileWithin(found, maxPlanFileBytes, "a plan", &whyNot)) {
        if (refused)
            *refused = "the plan " + plan.fileName + ": its file " + found + " " + whyNot;
        found.clear();
    }
    if (found.empty()) {
        plan.nameFolder = modelFolder;
        for (ReportPictureRecord& picture : plan.pictures)
            picture.nameFolder = modelFolder;
        return false;
    }
    plan.fileName = found;
    std::cout << "filename " << found << std::endl;
    for (ReportPictureRecord& picture : plan.pictures) {
        const std::string picturePath = findFileAlongSearchPath(picture.fileName, modelFolder, nullptr);
        if (!picturePath.empty())
            picture.fileName = picturePath;
        else
            picture.nameFolder = modelFolder;
        std::cout << "Picture!" << std::endl;
        std::cout << "picPos " << Vector3d(picture.position) << std::endl;
        std::cout << "direction " << picture.direction << std::endl;
        std::cout << "filename " << picture.fileName << std::endl;
    }
    return true;
}

// What names the objects of the report fileName that were passed over;
// "" when there are none.
std::string skippedObjectsText(const std::string& fileName, const std::vector<std::string>& skipped)
{
    if (skipped.empty())
        return std::string();
    const std::string heading = "These objects of " + fileName
        + " could not be read; they are kept unread, as the report has them with the files they name, and saved "
          "back unchanged:";
    return heading + messageList(skipped, heading);
}

// Names the objects of the report fileName that were passed over to the
// user (an information) and in the log.
void tellSkippedObjects(const char* reader, const std::string& fileName, const std::vector<std::string>& skipped)
{
    const std::string shown = skippedObjectsText(fileName, skipped);
    if (shown.empty())
        return;
    writeTrace(reader, shown);
    if (rotVkMsg)
        rotVkMsg(shown.c_str(), MessageInformation);
}

} // namespace

std::string fileInReportFolder(const std::string& reportFolder, const std::string& recorded)
{
    const QString name = QString::fromStdString(orv::platform::toForwardSlashes(recorded));
    if (name.isEmpty() || reportFolder.empty() || QDir::isAbsolutePath(name) || isAbsoluteFileName(recorded))
        return std::string();
    const QString folder = QDir::cleanPath(QFileInfo(QString::fromStdString(reportFolder)).absoluteFilePath());
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    const QString relative = QDir(folder).relativeFilePath(path);
    if (relative.isEmpty() || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"))
        || QDir::isAbsolutePath(relative))
        return std::string();
    return path.toStdString();
}

void completeAxisTriple(double* m)
{
    for (int r = 0; r < 2; ++r) {
        const double l = std::sqrt(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2]);
        if (l != 0.0)
            for (int c = 0; c < 3; ++c)
                m[3 * r + c] /= l;
    }
    m[6] = m[1] * m[5] - m[2] * m[4];
    m[7] = m[2] * m[3] - m[0] * m[5];
    m[8] = m[0] * m[4] - m[1] * m[3];
}

bool parseModelReportDocument(const QByteArray& bytes, ModelReportData& out, ModelReportError& error)
{
    out = ModelReportData();
    if (xmlNestedDeeperThan(bytes, maxReportDepth)) {
        error.message = "elements nested more than " + std::to_string(maxReportDepth) + " deep";
        error.line = 0;
        error.column = 0;
        return false;
    }
    QDomDocument document(QStringLiteral("mydocument"));
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(bytes, &message, &line, &column)) {
        error.message = text(message);
        error.line = line;
        error.column = column;
        return false;
    }
    // A refused report keeps nothing of what was read before its fault.
    if (!readReport(document.documentElement(), bytes.size(), out, error)) {
        out = ModelReportData();
        return false;
    }
    return true;
}

namespace {

// What the XML of one report may hold; see ModelReport.h.
LightXmlDocument::Limits reportXmlLimits()
{
    LightXmlDocument::Limits limits;
    limits.depth = maxReportDepth;
    limits.attributesPerElement = maxReportElementAttributes;
    limits.elements = maxReportElements;
    limits.attributes = maxReportAttributes;
    limits.texts = maxReportTexts;
    return limits;
}

// Why a report of size bytes is refused for its size; "" when it is not.
std::string reportSizeFault(qsizetype size)
{
    if (size <= maxReportBytes)
        return std::string();
    return "it is " + std::to_string(size) + " bytes, more than the " + byteCountText(maxReportBytes)
        + " a model report may have";
}

} // namespace

bool parseModelReport(const QByteArray& bytes, ModelReportData& out, ModelReportError& error)
{
    out = ModelReportData();
    error = ModelReportError();
    error.message = reportSizeFault(bytes.size());
    if (!error.message.empty()) {
        error.overLimit = true;
        return false;
    }
    LightXmlDocument document;
    TakenObjects taken;
    ObjectsTaker taker(taken);
    if (!document.parse(bytes, reportXmlLimits(), &taker)) {
        const LightXmlDocument::Error& e = document.error();
        error.message = e.message;
        error.line = e.line;
        error.column = e.column;
        error.overLimit = e.refused;
        return false;
    }
    // A refused report keeps nothing of what was read before its fault.
    if (!readReport(document.documentElement(), bytes.size(), out, error, &taken)) {
        out = ModelReportData();
        return false;
    }
    // Its bytes stay while its meshes are made: one whose file cannot be
    // read is kept as they have it.
    out.sourceUtf8 = document.documentElement().utf8();
    if (!meshFilesNamed(out).empty())
        out.source = bytes;
    return true;
}

bool readModelReportBytes(const std::string& path, QByteArray& bytes, std::string* whyNot)
{
    std::string why;
    if (readRegularFile(path, maxReportBytes, "a model report", bytes, &why))
        return true;
    if (whyNot)
        *whyNot = "the file " + why + ".";
    return false;
}

bool RotVkNode::readModelReport(const std::string& fileName)
{
    if (niveau != 0)
        return false;
    // Room kept aside to tell the user should memory run out while the
    // report is read: whatever was read of it goes first.
    std::unique_ptr<char[]> room(new (std::nothrow) char[outOfMemoryRoom]);
    try {
        ModelReportData data;
        ModelReportError error;
        // A file that is not there or cannot be read, and a report that asks
        // for more than a report may cost, are no parse errors to report.
        auto refuse = [&fileName](const std::string& why) {
            const std::string shown = "Cannot open " + fileName + ":\n" + why;
            writeTrace("RotVkNode::readModelReport", shown);
            if (rotVkMsg)
                rotVkMsg(shown.c_str(), MessageError);
            return false;
        };
        QByteArray bytes;
        std::string whyNot;
        if (!readModelReportBytes(fileName, bytes, &whyNot))
            return refuse(whyNot);
        if (!parseModelReport(bytes, data, error)) {
            if (error.overLimit)
                return refuse(error.message
                    + (error.line > 0
                            ? " (line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ")"
                            : std::string())
                    + ".");
            // The file is named after the first line's words, so that the user
            // knows which report it is when several are open or opening.
            const std::string shown = "Error parsing OVR File " + fileName + "\nPlease report to " + supportAddress
                + "\n" + formatMessage("%s %d,%d", error.message.c_str(), error.line, error.column);
            writeTrace("RotVkNode::readModelReport", shown);
            if (rotVkMsg)
                rotVkMsg(shown.c_str(), MessageError);
            return false;
        }
        bytes = QByteArray();

        // The report's relative names resolve from its own folder.
        const std::string folder = QFileInfo(QString::fromStdString(fileName)).absolutePath().toStdString();
        ReportMaking making(*this, data, folder);
        if (!making.surfaces.prepare(data, folder, whyNot))
            return refuse(whyNot + ".");
        modelFolder = folder;
        SceneViewHooks* hooks = view ? sceneViewHooks(view) : nullptr;
        ModelDocument* model = getDocument();
        if (model) {
            model->setAnnotationDatabaseName(data.hasSchema ? data.schema : std::string());
            model->setKeptAnnotationsRead(data.keptAnnotations);
        }

        making.startProgress(itemsToMake(data), fileName);
        bool made = true;
        // The model's elements that are no objects, each with its anchor,
        // where what the model's element keeps beside them lies.
        MadeAnchors modelMade;
        for (ReportPlanRecord& plan : data.plans) {
            plan.anchor = newUnreadAnchor();
            modelMade.emplace_back(plan.readBefore, plan.anchor);
        }
        for (ReportViewpoint& v : data.viewpoints) {
            if (!(made = making.step()))
                break;
            auto* viewpoint = new RotVkNode(view, this, "ViewNode");
            modelMade.emplace_back(v.readBefore, viewpoint->unreadAnchor());
            MadeAnchors viewpointMade;
            viewpoint->setVisibility(true);
            viewpoint->setSkipTraversal(0);
            if (v.hasMatrix)
                reportmaking::setPose(viewpoint, v.rotation, v.translation);
            if (v.hasName) {
                viewpoint->setName(v.name.c_str());
                makeItems(viewpoint);
            }
            for (ReportImage& i : v.images) {
                if (!(made = making.step()))
                    break;
                auto* image = new ImageNode(view, viewpoint, "ImageNode");
                viewpointMade.emplace_back(i.readBefore, image->unreadAnchor());
                image->setName(i.name.c_str());
                // Its name is the report's: relative to the report's folder.
                image->setNameFolder(folder);
                if (!i.name.empty())
                    makeItems(image);
                if (i.hasMatrix)
                    reportmaking::setPose(image, i.rotation, i.translation);
                MadeAnchors imageMade;
                for (std::size_t t = 0; t < i.targets.size(); ++t) {
                    // Each target takes its anchor, and what its element
                    // kept, with it wherever it goes.
                    Target own(i.targets[t]);
                    own.anchor = newUnreadAnchor();
                    own.kept = adoptUnread(own.kept, folder);
                    image->unreadTargets().push_back({ own.name, own.anchor, own.kept });
                    if (t < i.targetsReadBefore.size())
                        imageMade.emplace_back(i.targetsReadBefore[t], own.anchor);
                    image->addReportTarget(own);
                    made = made && making.step();
                }
                image->setReportHeader(i.header);
                if (!made
                    || !(made = addNodeContent(image, i.surveyPoints, i.surveyPointsUnread, isSurveyData(v, i),
                             i.objects, i.unreadObjects, i.kept, i.readChildren, making, imageMade)))
                    break;
            }
            if (!made
                || !(made = addNodeContent(viewpoint, v.surveyPoints, v.surveyPointsUnread, false, v.objects,
                         v.unreadObjects, v.kept, v.readChildren, making, viewpointMade)))
                break;
        }
        std::vector<ReportSurveyPoint> noSurveyPoints;
        if (made)
            made = addNodeContent(this, noSurveyPoints, {}, false, data.objects, data.unreadObjects, data.kept,
                data.readChildren, making, modelMade);
        if (!made) {
            // Cancelled: the view that was to show the report goes with what
            // was made of it.
            writeTrace("RotVkNode::readModelReport", "the opening of " + fileName + " was cancelled");
            if (rotVkMsg)
                rotVkMsg(
                    ("The model " + fileName + " was not opened: its opening was cancelled.").c_str(), MessageInformation);
            return false;
        }
        making.makeCloudImages();
        making.endProgress();

        std::vector<std::string> refusedPlans;
        if (hooks) {
            // A plan whose file is not found (a drive not mounted) is kept as the
            // report holds it, and written back naming the same place.
            for (ReportPlanRecord plan : data.plans) {
                keepFrom(plan.kept, folder);
                for (const std::shared_ptr<UnreadMarkup>& picture : plan.picturesUnread)
                    keepFrom(picture, folder);
                std::string refused;
                if (locatePlanFiles(plan, modelFolder, &refused)) {
                    hooks->addHookedPlan(plan);
                    continue;
                }
                if (!refused.empty())
                    refusedPlans.push_back(refused);
                unfoundPlans.push_back(std::move(plan));
            }
        }
        // What was not read, in one message.
        std::string shown = skippedObjectsText(fileName, data.skippedObjects);
        if (!data.partsNotKept.empty()) {
            const std::string heading = (shown.empty() ? "" : "\n") + std::string("These parts of ") + fileName
                + " hold what this program neither reads nor keeps; a save of the model leaves it out:";
            shown += heading + messageList(data.partsNotKept, heading);
        }
        if (!refusedPlans.empty()) {
            const std::string heading = (shown.empty() ? "These plans of " + fileName : std::string("\nThese plans"))
                + " are not read; they are kept as the report names them:";
            shown += heading + messageList(refusedPlans, heading);
        }
        if (!shown.empty()) {
            writeTrace("RotVkNode::readModelReport", shown);
            if (rotVkMsg)
                rotVkMsg(shown.c_str(), MessageInformation);
        }
        notKeptParts = std::move(data.partsNotKept);
        if (model && data.hasSystemTranslation) {
            std::cout << "sysT: " << vectorText(data.systemTranslation) << std::endl;
            model->setOriginOffset(data.systemTranslation);
        }
        if (hooks)
            limitPlansToScanSites(hooks);
        return true;
    } catch (const std::bad_alloc&) {
        // The view that was to show the report goes with what was made of
        // it; the program and every other model go on.
        room.reset();
        endNodeProgress();
        const std::string shown = "Cannot open " + fileName
            + ":\nthere is not enough memory to open it; nothing of it was opened, and every other model is as it was.";
        writeTrace("RotVkNode::readModelReport", shown);
        if (rotVkMsg)
            rotVkMsg(shown.c_str(), MessageError);
        return false;
    }
}

bool RotVkNode::readModelDatabase(const std::string& modelName)
{
    if (niveau != 0)
        return false;
    ModelDatabaseHooks* database = modelDatabaseHooks();
    if (!database) {
        reportNotAvailable("setModelDatabaseHooks");
        return false;
    }
    // Everything is read before a node is added: a model that cannot be read
    // whole leaves the tree as it was.
    ModelDbContent content;
    if (!database->readModel(view, modelName, content))
        return false;

    for (const ModelDbViewpoint& v : content.viewpoints) {
        auto* viewpoint = new RotVkNode(view, this, "ViewNode");
        viewpoint->setVisibility(true);
        viewpoint->setSkipTraversal(0);
        Vector3d rotation;
        Vector3d position;
        poseOfModelDbMatrix(v.matrix, rotation, position);
        reportmaking::setPose(viewpoint, rotation, position);
        viewpoint->setName(v.name.c_str());
        makeItems(viewpoint);
        for (const ModelDbImage& i : v.images) {
            auto* image = new ImageNode(view, viewpoint, "ImageNode");
            // A scan file's path gives the node its name and the folder the
            // name is taken from.
            std::string name;
            std::string folder;
            splitModelDbScanPath(i.name, name, folder);
            image->setName(name.c_str());
            image->setNameFolder(folder);
            if (!name.empty())
                makeItems(image);
            poseOfModelDbMatrix(i.matrix, rotation, position);
            reportmaking::setPose(image, rotation, position);
            // The targets and survey data a report's model holds.
            for (const ModelDbTarget& target : i.targets)
                image->addReportTarget(targetOfModelDbRow(target));
            if (isSurveyData(v.name, name, !i.surveyPoints.empty()))
                makeSurveyData(image, i.surveyPoints);
            else
                addSurveyPoints(image, i.surveyPoints);
        }
        addSurveyPoints(viewpoint, v.surveyPoints);
    }

    SceneViewHooks* hooks = view ? sceneViewHooks(view) : nullptr;
    if (hooks) {
        // As a report's: a plan whose file is not found is kept as the
        // database names it, and its pictures with it.
        std::vector<std::string> refusedPlans;
        for (ReportPlanRecord plan : content.plans) {
            std::string refused;
            if (!locateModelDbFile(plan.fileName, plan.nameFolder, modelFolder, "plan", &refused)) {
                for (ReportPictureRecord& picture : plan.pictures) {
                    std::string name;
                    splitModelDbScanPath(picture.fileName, name, picture.nameFolder);
                    picture.fileName = name;
                    if (picture.nameFolder.empty())
                        picture.nameFolder = plan.nameFolder;
                }
                if (!refused.empty())
                    refusedPlans.push_back(refused);
                unfoundPlans.push_back(std::move(plan));
                continue;
            }
            for (ReportPictureRecord& picture : plan.pictures)
                locateModelDbFile(picture.fileName, picture.nameFolder, modelFolder, "picture", nullptr);
            hooks->addHookedPlan(plan);
        }
        if (!refusedPlans.empty() && rotVkMsg) {
            const std::string heading = "These plans of the model " + modelName + " are not read; they are kept as the "
                "model database names them:";
            const std::string shown = heading + messageList(refusedPlans, heading);
            writeTrace("RotVkNode::readModelDatabase", shown);
            rotVkMsg(shown.c_str(), MessageInformation);
        }
    }
    if (ModelDocument* model = getDocument())
        model->setOriginOffset(content.systemTranslation);
    if (hooks)
        limitPlansToScanSites(hooks);
    return true;
}

bool readScanModelObjects(
    const std::string& fileName, RotVkNode& world, RotVkNode& viewpoint, RotVkNode& scan, std::string* error)
{
    ModelReportData data;
    ModelReportError parseError;
    QByteArray bytes;
    std::string whyNot;
    if (!readModelReportBytes(fileName, bytes, &whyNot) || !parseModelReport(bytes, data, parseError)) {
        if (error)
            *error = parseError.message.empty() ? whyNot : parseError.message;
        return false;
    }
    bytes = QByteArray();
    if (data.viewpoints.size() != 1 || data.viewpoints.front().images.size() != 1) {
        if (error)
            *error = "it holds no model of one scan";
        return false;
    }
    const std::string folder = QFileInfo(QString::fromStdString(fileName)).absolutePath().toStdString();
    ReportMaking making(world, data, folder);
    if (!making.surfaces.prepare(data, folder, whyNot)) {
        if (error)
            *error = whyNot;
        return false;
    }
    ReportViewpoint& v = data.viewpoints.front();
    ReportImage& i = v.images.front();
    addNodeContent(
        &scan, i.surveyPoints, i.surveyPointsUnread, false, i.objects, i.unreadObjects, i.kept, i.readChildren, making);
    addNodeContent(&viewpoint, v.surveyPoints, v.surveyPointsUnread, false, v.objects, v.unreadObjects, v.kept,
        v.readChildren, making);
    std::vector<ReportSurveyPoint> none;
    addNodeContent(&world, none, {}, false, data.objects, data.unreadObjects, data.kept, data.readChildren, making);
    tellSkippedObjects("readScanModelObjects", fileName, data.skippedObjects);
    return true;
}

namespace {

void limitPlansToScanSites(SceneViewHooks* hooks)
{
    {
        if (!hooks->hasHookedPlans())
            hooks->initEmptyPlan();
        Vector3d minimum(1e9, 1e9, 1e9);
        Vector3d maximum(-1e9, -1e9, -1e9);
        for (const Vector3d& site : hooks->getScanSitesInHeightBand(-1e9, 1e9)) {
            minimum = Vector3d(std::min(minimum.x, site.x), std::min(minimum.y, site.y), std::min(minimum.z, site.z));
            maximum = Vector3d(std::max(maximum.x, site.x), std::max(maximum.y, site.y), std::max(maximum.z, site.z));
        }
        minimum = minimum - Vector3d(5.0, 5.0, 5.0);
        maximum = maximum + Vector3d(5.0, 5.0, 5.0);
        std::cout << "Plan limits " << vectorText(minimum) << " " << vectorText(maximum) << std::endl;
        hooks->setPlanLimits(minimum, maximum);
    }
}

} // namespace

void RotVkNode::writeModelReportTargetsToImages()
{
    if (niveau != 0)
        return;
    if (!rotVkMsg
        || rotVkMsg("This will clear the existing file search path, then ask you to locate a new set of qjcs.\nThese "
                    "qjcs will be populated with the target information contained in the currently open Model "
                    "Report File.\nProceed?",
               MessageWarningYesNo)
            != 1)
        return;
    clearFileLocatorCaches();
    resetMissingFileSearch();
    for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                node->writeScanRegistration(true);
}
