// Reading the model-report file. The whole file is parsed and checked
// first; only a report found sound is added to the model, so that a damaged
// one changes nothing.
#include "model/scenetree/ModelReport.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelReportNames.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/FileLocator.h"
#include "services/XmlNesting.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>

namespace {

const char* const supportAddress = "support@orvnt.org";

// A report is five levels deep (model, viewpoint, image, target, its name);
// one nested far deeper is refused before the DOM is built (XmlNesting.h).
constexpr int maxReportDepth = 32;

QString name(const char* text) { return QString::fromLatin1(text); }

std::string text(const QString& s) { return s.toStdString(); }

// A number of the file; 0 when the text is none.
double number(const QString& s)
{
    bool ok = false;
    const double value = s.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// Gives 0 when the text is no integer; a caller that must tell that from a written 0 passes ok.
int integer(const QString& s, bool* ok = nullptr)
{
    return s.trimmed().toInt(ok);
}

// Splits at any one of the separator characters by building a character class of them, each
// escaped. Empty pieces are dropped, so "\n0.5  1.25 3\n" split at white space gives just the
// three numbers.
QStringList pieces(const QString& s, const char* separators)
{
    QString pattern = QStringLiteral("[");
    for (const char* c = separators; *c; ++c)
        pattern += QRegularExpression::escape(QString(QChar::fromLatin1(*c)));
    pattern += QStringLiteral("]");
    return s.split(QRegularExpression(pattern), Qt::SkipEmptyParts);
}

// Fails a parse: what is wrong and where.
bool fail(ModelReportError& error, const QDomNode& where, const std::string& message)
{
    // Returns false so that a reader can end with "return fail(...)". The place is that of the
    // element given, so an error inside an attribute is reported at its element.
    error.message = message;
    error.line = where.lineNumber();
    error.column = where.columnNumber();
    return false;
}

// A pose attribute: 16 numbers, the column-convention transform of the
// pose. completeAxes makes its rotation block a proper frame first.
bool readMatrix(const QDomElement& element, const char* attribute, bool completeAxes, bool& present,
    Vector3d& rotation, Vector3d& translation, ModelReportError& error)
{
    // A missing attribute is no error: the result is true with present false, and rotation and
    // translation are left as they were. Callers have to look at present before using the pose.
    present = element.hasAttribute(name(attribute));
    if (!present)
        return true;
    const QStringList values = element.attribute(name(attribute)).split(QRegularExpression(QStringLiteral("\\s+")),
        Qt::SkipEmptyParts);
    // Only too few numbers are refused; any after the sixteenth are ignored.
    if (values.size() < 16)
        return fail(error, element,
            std::string(attribute) + " holds " + std::to_string(values.size()) + " numbers instead of 16");
    double m[16];
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        m[i] = values[i].toDouble(&ok);
        if (!ok || !std::isfinite(m[i]))
            return fail(error, element, std::string(attribute) + " holds \"" + text(values[i]) + "\", no number");
    }
    if (completeAxes) {
        // The rotation is the upper left 3x3 of the 4x4 matrix, packed into nine numbers for
        // completeAxisTriple and put back afterwards: m[9], row 2 and column 1, travels as
        // block[7]. The other seven numbers of m stay as read.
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

// Lenient, unlike the pose and pipe readers: nothing here fails the parse. A missing or unreadable
// number becomes 0, and position and orientation keep the defaults of Target unless three parts
// are there.
Target readTarget(const QDomElement& element)
{
    Target target;
    // The first three numbers; the value starts with a line end.
    const QStringList local = pieces(element.attribute(name(ovr::TargetPositionLocal)), " \t\r\n");
    if (local.size() >= 3)
        target.position = Vector3f(float(number(local[0])), float(number(local[1])), float(number(local[2])));
    target.pixelX = float(number(element.attribute(name(ovr::PosX))));
    target.pixelY = float(number(element.attribute(name(ovr::PosY))));
    target.elevation = float(number(element.attribute(name(ovr::Elev))));
    target.azimuth = float(number(element.attribute(name(ovr::Azi))));
    bool ok = false;
    // Only a readable 1 switches the orientation on; a missing attribute or any other number
    // leaves it off.
    target.hasOrientation = integer(element.attribute(name(ovr::ActiveNormal)), &ok) == 1 && ok;
    // Empty parts are kept here, so "0,,1" still counts as three and its middle part reads as 0.
    const QStringList normal = element.attribute(name(ovr::TargetNormal)).split(QLatin1Char(','));
    if (normal.size() == 3)
        target.orientation = Vector3f(float(number(normal[0])), float(number(normal[1])), float(number(normal[2])));
    target.targetType = integer(element.attribute(name(ovr::TargetType)));
    // Has to follow the line above, since the entity type is derived from the target type just
    // read.
    target.entityType = Target::entityTypeForTargetType(target.targetType, target.entityType);
    const QDomElement targetName = element.firstChildElement(name(ovr::TargetName));
    if (!targetName.isNull())
        target.name = text(targetName.text());
    return target;
}

// A survey point when its name and all three coordinates are there.
void readSurveyPoint(const QDomElement& element, std::vector<ReportSurveyPoint>& out)
{
    // A null element gives null children, so a point without its vector element needs no test of
    // its own: x, y and z come out null and the point is passed over.
    const QDomElement pointName = element.firstChildElement(name(ovr::SurveyPointName));
    const QDomElement vector = element.firstChildElement(name(ovr::SurveyPointVector));
    const QDomElement x = vector.firstChildElement(name(ovr::SurveyPointX));
    const QDomElement y = vector.firstChildElement(name(ovr::SurveyPointY));
    const QDomElement z = vector.firstChildElement(name(ovr::SurveyPointZ));
    if (pointName.isNull() || x.isNull() || y.isNull() || z.isNull())
        return;
    out.push_back({ text(pointName.text()), Vector3d(number(x.text()), number(y.text()), number(z.text())) });
}

// Reads an image with its targets and survey points. The name is read first because the message
// about missing targets quotes it. Fails on a bad matrix or on fewer targets than the image
// claims.
bool readImage(const QDomElement& element, ReportImage& image, ModelReportError& error)
{
    image.name = text(element.attribute(name(ovr::ImageName)));
    if (!readMatrix(element, ovr::ImageMatrix, false, image.hasMatrix, image.rotation, image.translation, error))
        return false;
    bool ok = false;
    int claimed = integer(element.attribute(name(ovr::NumTargets)), &ok);
    // A count that is missing, unreadable or negative is taken as 0, and then no target of the
    // image is read.
    if (!ok || claimed < 0)
        claimed = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        // The claimed count is an upper limit as well: with 2 claimed and 3 present, the third
        // matches neither branch and is ignored. With 3 claimed and 2 present the check after the
        // loop fails the report.
        if (tag == name(ovr::Target) && static_cast<int>(image.targets.size()) < claimed)
            image.targets.push_back(readTarget(child));
        else if (tag == name(ovr::SurveyPoint))
            readSurveyPoint(child, image.surveyPoints);
    }
    if (static_cast<int>(image.targets.size()) < claimed)
        return fail(error, element,
            "image " + image.name + " holds " + std::to_string(image.targets.size()) + " of the "
                + std::to_string(claimed) + " targets it claims");
    return true;
}

bool readViewpoint(const QDomElement& element, ReportViewpoint& viewpoint, ModelReportError& error)
{
    // The axes are completed for a viewpoint only; an image's matrix is split just as it was
    // written.
    if (!readMatrix(element, ovr::ViewpointMatrix, true, viewpoint.hasMatrix, viewpoint.rotation,
            viewpoint.translation, error))
        return false;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == name(ovr::ViewpointName)) {
            viewpoint.hasName = true;
            viewpoint.name = text(child.text());
        } else if (tag == name(ovr::Image)) {
            // The image is filled in place, so a failure leaves a partly read one in the list.
            // That does no harm as long as the caller drops the whole data on false, as
            // readModelReport does.
            viewpoint.images.emplace_back();
            if (!readImage(child, viewpoint.images.back(), error))
                return false;
        } else if (tag == name(ovr::SurveyPoint)) {
            readSurveyPoint(child, viewpoint.surveyPoints);
        }
    }
    return true;
}

// Takes exactly two single spaces between three parts; a doubled space makes a fourth, empty part
// and ok becomes false. The parts themselves are read leniently, a bad one as 0.
Vector3f triple(const QString& value, bool& ok)
{
    const QStringList parts = value.split(QLatin1Char(' '));
    ok = parts.size() == 3;
    return ok ? Vector3f(float(number(parts[0])), float(number(parts[1])), float(number(parts[2])))
              : Vector3f(0.0f, 0.0f, 0.0f);
}

ReportPlanRecord readPlan(const QDomElement& element)
{
    ReportPlanRecord plan;
    // An attribute that is missing or no number gives 0, which then replaces the record's own
    // default. Only the origin keeps its default when it cannot be read.
    auto value = [&](const char* attribute) { return float(number(element.attribute(name(attribute)))); };
    bool ok = false;
    const Vector3f origin = triple(element.attribute(name(ovr::Origin)), ok);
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
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == name(ovr::PlanFilename)) {
            plan.fileName = text(child.text());
        } else if (child.tagName() == name(ovr::Picture)) {
            ReportPictureRecord picture;
            const Vector3f position = triple(child.attribute(name(ovr::PicPos)), ok);
            if (ok)
                picture.position = position;
            picture.direction = float(number(child.attribute(name(ovr::Direction))));
            // Takes the first child element whatever its tag; without one the name is empty.
            picture.fileName = text(child.firstChildElement().text());
            plan.pictures.push_back(picture);
        }
    }
    return plan;
}

// "x,y,z" of a pipe end; false unless three numbers.
bool readPipeEnd(const QDomElement& pipe, const char* tag, Vector3d& out)
{
    // A missing end element has empty text, which splits into one part and so fails the count. out
    // is set only after all three numbers have been read.
    const QStringList parts = pipe.firstChildElement(name(tag)).text().split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return false;
    }
    out = Vector3d(v[0], v[1], v[2]);
    return true;
}

// A pipe is either complete or fails the whole report, because its axis and radius are its
// geometry. Only the name may be missing; it is then empty and readModelReport sets none.
bool readPipe(const QDomElement& element, ReportPipe& pipe, ModelReportError& error)
{
    pipe.name = text(element.attribute(name(ovr::PipeName)));
    bool ok = false;
    pipe.radius = element.attribute(name(ovr::PipeRadius)).toDouble(&ok);
    if (!ok || !std::isfinite(pipe.radius) || pipe.radius <= 0.0)
        return fail(error, element, "a pipe without a positive radius");
    if (!readPipeEnd(element, ovr::PipeStart, pipe.start) || !readPipeEnd(element, ovr::PipeEnd, pipe.end))
        return fail(error, element, "a pipe end that is not three numbers");
    return true;
}

std::string vectorText(const Vector3d& v)
{
    // The classic locale keeps the decimal point and leaves out digit grouping, whatever the
    // program's global locale is.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

// A survey point of the report, added to its node as a point object.
void addSurveyPoints(RotVkNode* node, const std::vector<ReportSurveyPoint>& points)
{
    for (const ReportSurveyPoint& p : points) {
        // Each point is entered twice, with addObject and at the tail of the node's object list,
        // just as readModelReport does with the pipes.
        auto* point = new PointObject(p.position);
        point->setName(p.name.c_str());
        node->addObject(point);
        node->getObjectList().addTail(point);
    }
}

// Does nothing when no window hooks are installed, so a report can be read without windows. Called
// after setName, so that the node has its name when its items are made.
void makeItems(RotVkNode* node)
{
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->makeNodeItems(*node);
}

void setPose(RotVkNode* node, const Vector3d& rotation, const Vector3d& translation)
{
    node->setRT(rotation.x, rotation.y, rotation.z, translation.x, translation.y, translation.z);
    node->rebuildMatrices();
}

// The plan and its pictures found along the search path; false when the plan
// file is not found.
bool locatePlanFiles(ReportPlanRecord& plan)
{
    // A plan whose file is not found is given up, and the caller leaves it out. A picture that is
    // not found keeps the name the report recorded, and its plan stays.
    const std::string found = findFileAlongSearchPath(plan.fileName);
    if (found.empty())
        return false;
    plan.fileName = found;
    std::cout << "filename " << found << std::endl;
    for (ReportPictureRecord& picture : plan.pictures) {
        const std::string picturePath = findFileAlongSearchPath(picture.fileName);
        if (!picturePath.empty())
            picture.fileName = picturePath;
        std::cout << "Picture!" << std::endl;
        std::cout << "picPos " << Vector3d(picture.position) << std::endl;
        std::cout << "direction " << picture.direction << std::endl;
        std::cout << "filename " << picture.fileName << std::endl;
    }
    return true;
}

} // namespace

// Scales the first two rows of the 3x3 block to unit length and replaces the third by their cross
// product, whatever it held. Rows (2,0,0) and (0,3,0) become (1,0,0) and (0,1,0), and the third
// (0,0,1). The first two must be perpendicular for the third to come out at unit length.
void completeAxisTriple(double* m)
{
    for (int r = 0; r < 2; ++r) {
        const double l = std::sqrt(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2]);
        // A row of zeros is left as it is, which avoids a division by zero; the third row then
        // becomes zero too.
        if (l != 0.0)
            for (int c = 0; c < 3; ++c)
                m[3 * r + c] /= l;
    }
    m[6] = m[1] * m[5] - m[2] * m[4];
    m[7] = m[2] * m[3] - m[0] * m[5];
    m[8] = m[0] * m[4] - m[1] * m[3];
}

// Turns the bytes into plain records and touches no node, so the model can stay as it is until the
// whole report has been accepted. On false, out may hold what was read before the error and must
// not be used.
bool parseModelReport(const QByteArray& bytes, ModelReportData& out, ModelReportError& error)
{
    // Reset first, so that nothing of an earlier parse is mixed in and the has... flags start from
    // their defaults.
    out = ModelReportData();
    if (xmlNestedDeeperThan(bytes, maxReportDepth)) {
        error.message = "elements nested more than " + std::to_string(maxReportDepth) + " deep";
        // There is no element yet to take a place from, so the place is given as 0,0.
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
    const QDomElement root = document.documentElement();
    if (root.tagName() != name(ovr::Model))
        return fail(error, root, "the document is no model report");
    // Each kind keeps its order in the file, and elements with other tags are skipped without an
    // error. Only a viewpoint or a pipe can fail the report here; plans are read leniently.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == name(ovr::Viewpoint)) {
            out.viewpoints.emplace_back();
            if (!readViewpoint(e, out.viewpoints.back(), error))
                return false;
        } else if (tag == name(ovr::Pipe)) {
            out.pipes.emplace_back();
            if (!readPipe(e, out.pipes.back(), error))
                return false;
        } else if (tag == name(ovr::Plan)) {
            out.plans.push_back(readPlan(e));
        } else if (tag == name(ovr::Schema)) {
            out.hasSchema = true;
            out.schema = text(e.text());
        } else if (tag == name(ovr::SystemTranslation)) {
            const QStringList parts = e.text().split(QLatin1Char(','));
            // Without exactly three parts the translation is ignored and its flag stays unset, so
            // no offset is passed to the view. Should the element occur twice, the last good one
            // counts.
            if (parts.size() == 3) {
                out.hasSystemTranslation = true;
                out.systemTranslation = Vector3d(number(parts[0]), number(parts[1]), number(parts[2]));
            }
        }
    }
    return true;
}

bool RotVkNode::readModelReport(const std::string& fileName)
{
    // Only a node with niveau 0 takes in a report, since the viewpoints and pipes are added
    // directly under it.
    if (niveau != 0)
        return false;
    ModelReportData data;
    ModelReportError error;
    QFile file(QString::fromStdString(fileName));
    bool parsed = false;
    // A file that cannot be opened takes the same way out as a parse error, with its reason in
    // error.message.
    if (!file.open(QIODevice::ReadOnly))
        error.message = "the file cannot be opened: " + file.errorString().toStdString();
    else
        parsed = parseModelReport(file.readAll(), data, error);
    if (!parsed) {
        const std::string shown = std::string("Error parsing OVR File \nPlease report to ") + supportAddress + "\n"
            + formatMessage("%s %d,%d", error.message.c_str(), error.line, error.column);
        // The trace gets the file name as well. The user sees the message only where a message
        // function is set; without one the trace and the false result are all there is.
        writeTrace("RotVkNode::readModelReport", fileName + ": " + shown);
        if (rotVkMsg)
            rotVkMsg(shown.c_str(), 0);
        return false;
    }

    // Null when the node has no view or no hooks are installed. Viewpoints, images and pipes are
    // then still added, while schema, plans, origin offset and plan limits are passed over.
    SceneViewHooks* hooks = view ? sceneViewHooks() : nullptr;
    if (hooks)
        hooks->setAnnotationDatabaseName(view, data.hasSchema ? data.schema : std::string());

    // Rebuilds the tree the records describe: a node for each viewpoint under this one, an image
    // node for each image under its viewpoint. Without a matrix a node keeps the pose it was built
    // with, and without a name it gets no window items.
    for (const ReportViewpoint& v : data.viewpoints) {
        auto* viewpoint = new RotVkNode(view, this, "ViewNode");
        viewpoint->setVisibility(true);
        viewpoint->setSkipTraversal(0);
        if (v.hasMatrix)
            setPose(viewpoint, v.rotation, v.translation);
        if (v.hasName) {
            viewpoint->setName(v.name.c_str());
            makeItems(viewpoint);
        }
        for (const ReportImage& i : v.images) {
            auto* image = new ImageNode(view, viewpoint, "ImageNode");
            image->setName(i.name.c_str());
            if (!i.name.empty())
                makeItems(image);
            if (i.hasMatrix)
                setPose(image, i.rotation, i.translation);
            for (const Target& target : i.targets)
                image->addReportTarget(target);
            addSurveyPoints(image, i.surveyPoints);
        }
        addSurveyPoints(viewpoint, v.surveyPoints);
    }

    // The model's pipes go back into the world view itself.
    for (const ReportPipe& p : data.pipes) {
        auto* pipe = new PipeObject(p.start, p.end, p.radius, this);
        if (!p.name.empty())
            pipe->setName(p.name.c_str());
        addObject(pipe);
        objects.addTail(pipe);
    }

    if (hooks) {
        // Taken by value, because locatePlanFiles replaces the recorded names by the paths found
        // and data should keep what was read.
        for (ReportPlanRecord plan : data.plans)
            if (locatePlanFiles(plan))
                hooks->addHookedPlan(view, plan);
        if (data.hasSystemTranslation) {
            std::cout << "sysT: " << vectorText(data.systemTranslation) << std::endl;
            hooks->setOriginOffset(view, data.systemTranslation);
        }
        // Asked only after the report's plans were added: it covers a report without plans and one
        // whose plan files were not found, while a plan the view already had also counts.
        if (!hooks->hasHookedPlans(view))
            hooks->initEmptyPlan(view);
        // Starts inside out, so that the first site replaces both corners. Sites at (0,0,0) and
        // (10,4,2) give limits from (-5,-5,-5) to (15,9,7) once the margin of 5 is added on each
        // axis.
        Vector3d minimum(1e9, 1e9, 1e9);
        Vector3d maximum(-1e9, -1e9, -1e9);
        // The band from -1e9 to 1e9 is meant to leave no site out for its height.
        for (const Vector3d& site : hooks->getScanSitesInHeightBand(view, -1e9, 1e9)) {
            minimum = Vector3d(std::min(minimum.x, site.x), std::min(minimum.y, site.y), std::min(minimum.z, site.z));
            maximum = Vector3d(std::max(maximum.x, site.x), std::max(maximum.y, site.y), std::max(maximum.z, site.z));
        }
        minimum = minimum - Vector3d(5.0, 5.0, 5.0);
        maximum = maximum + Vector3d(5.0, 5.0, 5.0);
        std::cout << "Plan limits " << vectorText(minimum) << " " << vectorText(maximum) << std::endl;
        hooks->setPlanLimits(view, minimum, maximum);
    }
    return true;
}

// Writes the registration of the scans of all viewpoints, after the user has agreed. It works on
// the image nodes already in the tree, so a report has to be read beforehand for its targets to be
// there.
void RotVkNode::writeModelReportTargetsToImages()
{
    if (niveau != 0)
        return;
    // Without a message function nobody can agree, so nothing is written; any answer but 1 also
    // stops here, before the caches are cleared.
    if (!rotVkMsg
        || rotVkMsg("This will clear the existing file search path, then ask you to locate a new set of qjcs.\nThese "
                    "qjcs will be populated with the target information contained in the currently open Model "
                    "Report File.\nProceed?",
               3)
            != 1)
        return;
    // Both come before the first scan is written, as the question announces a new search path;
    // results remembered from the old one should not decide where the scans are found.
    clearFileLocatorCaches();
    resetMissingFileSearch();
    for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                node->writeScanRegistration(true);
}
