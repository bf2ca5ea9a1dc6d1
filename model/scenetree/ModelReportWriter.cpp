// Writing the model-report file: the document is built in memory as the
// ISO-8859-1 bytes it declares, then written through a temporary file with
// its checksum line, so that a failed write leaves the old report in place.
#include "model/scenetree/ModelReport.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDatabaseHooks.h"
#include "model/scenetree/ModelReportNames.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "registration/core/TargetRegistration.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "services/NotAvailable.h"
#include "services/ProgramInfo.h"
#include "services/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Both texts are replaced together by setModelReportProgramTexts. An empty version label is not an
// error: the report and modelReportProgramVersion() then fall back to versionText.
std::string programTitle = "orvNT";
std::string programVersionLabel;

constexpr char DQ = '"';

// Of the control characters below 0x20, XML 1.0 allows just these three. Bytes from 0x80 up pass,
// since each is a character of its own in ISO-8859-1.
bool xmlSafeByte(unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }

// The ISO-8859-1 bytes of a text of the model. The program keeps its texts
// as UTF-8; bytes that are no valid UTF-8 (a title read from an old scan
// file) are taken as ISO-8859-1 already. A character ISO-8859-1 cannot hold,
// or that XML cannot carry, becomes '?'.
std::string latin1(const std::string& text)
{
    // Plain ASCII has the same bytes in UTF-8 and ISO-8859-1, so such a text is returned unchanged
    // without going through the decoder.
    bool plain = true;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0x80) || !xmlSafeByte(static_cast<unsigned char>(c))) {
            plain = false;
            break;
        }
    if (plain)
        return text;

    // Stateless makes a sequence cut off at the end of the text count as an error, instead of
    // being held back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to the QString, so hasError() may only be
    // asked after this line.
    const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    std::string out;
    out.reserve(text.size());
    // One invalid sequence switches the whole text to byte-by-byte copying. In a text that also
    // holds a lone E9, a valid C3 A9 therefore comes out as two characters, not one.
    if (decoder.hasError()) {
        for (char c : text)
            out += xmlSafeByte(static_cast<unsigned char>(c)) ? c : '?';
        return out;
    }
    // Going through whole code points gives one '?' for each character that does not fit, even for
    // one that takes two UTF-16 units. U+00E9 becomes the byte E9, while U+20AC becomes '?'.
    for (char32_t u : decoded.toUcs4())
        out += (u < 0x100 && xmlSafeByte(static_cast<unsigned char>(u))) ? static_cast<char>(u) : '?';
    return out;
}

// Text for element content and attribute values.
std::string xmlText(const std::string& text) { return latin1(escapeXml(text)); }

// Text inside a comment, which may hold no "--" and may not end in "-".
std::string commentText(const std::string& text)
{
    // The search goes on from the dash just handled, so runs of dashes are split completely: "---"
    // becomes "- --", then "- - -", and the closing test adds a space to give "- - - ".
    std::string out = latin1(text);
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
    // The longest double in fixed notation has 309 digits before the point. With sign, point and 8
    // decimals that makes 319 characters, so the buffer holds any value.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 8);
    // to_chars writes no terminating zero, so the end of the number is taken from result.ptr.
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("nan");
}

// A stream's default notation: six significant digits, the shorter form.
std::string general6(double value)
{
    // For example 0.003 stays "0.003" and 1234567 becomes "1.23457e+06".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("nan");
}

// The value goes in as it stands, so texts must come through xmlText first. No line break or ">"
// is added: the caller decides whether the start tag goes on or ends here.
std::string attribute(const char* indent, const char* name, const std::string& value)
{
    return std::string(indent) + name + " = " + DQ + value + DQ;
}

// A pose as the file keeps it: the column-convention transform of the
// rotation vector and the position, each row on a line of its own.
std::string matrixValue(const Vector3d& rotation, const Vector3d& position)
{
    // Element r, c is read at m[4 * r + c]. The value begins with a line break, so the first row
    // also starts a line, and tabs stand between the numbers but not after the last one.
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

// Unlike a matrix row, the triple also ends in a tab, after the third number.
std::string tabbedTriple(const Vector3d& v)
{
    return "\n" + fixed8(v.x) + "\t" + fixed8(v.y) + "\t" + fixed8(v.z) + "\t";
}

std::string noDetails(const char* indent, const std::string& bname)
{
    return std::string(indent) + "<!-- No details available for Image node " + commentText(bname) + " -->\n";
}

// The shown point objects of a survey or bundle node.
std::vector<ReportSurveyPoint> shownSurveyPoints(RotVkNode& node)
{
    // The points are collected as a side effect of the traversal. The callback returns 1 for a
    // point taken and 0 for anything else, and the traversal's own result is not used here.
    std::vector<ReportSurveyPoint> points;
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next) {
        RotVkNode::traverseObjectTreeSum(n->item, [&](ThreeDEntity* entity) {
            auto* point = dynamic_cast<PointObject*>(entity);
            // The cast also accepts classes derived from PointObject, so the object type is
            // compared as well. Hidden points are left out of both the report and the database,
            // which share this function.
            if (!point || point->getObjectType() != ArPOINT || !point->isVisible())
                return 0;
            const char* name = point->getName();
            points.push_back({name ? name : "", point->getPointPosition()});
            return 1;
        });
    }
    return points;
}

void writeSurveyPoints(std::string& out, RotVkNode& node)
{
    // The index counts only the points written, so it runs from 0 without gaps, unlike the index
    // of the targets in exportModelReportImage.
    int index = 0;
    for (const ReportSurveyPoint& point : shownSurveyPoints(node)) {
        const Vector3d& p = point.position;
        out += "      <" + std::string(ovr::SurveyPoint) + " " + ovr::Index + " = " + DQ + std::to_string(index++)
            + DQ + ">\n";
        out += "         <" + std::string(ovr::SurveyPointName) + ">" + xmlText(point.name) + "</"
            + ovr::SurveyPointName + ">\n";
        out += "         <" + std::string(ovr::SurveyPointVector) + ">\n";
        const std::pair<const char*, double> coordinates[3]
            = { { ovr::SurveyPointX, p.x }, { ovr::SurveyPointY, p.y }, { ovr::SurveyPointZ, p.z } };
        for (const auto& c : coordinates)
            out += "            <" + std::string(c.first) + ">" + fixed8(c.second) + "</" + c.first + ">\n";
        out += "         </" + std::string(ovr::SurveyPointVector) + ">\n";
        out += "      </" + std::string(ovr::SurveyPoint) + ">\n";
    }
}

// The pipes kept in the world view itself (the model's fitted pipes; an
// erased one is gone from the model), in the world view's frame. A reader
// that does not know the element passes it over.
void writeWorldPipes(std::string& out, RotVkNode& world)
{
    // Only the entries of the list itself are looked at; there is no descent into their children
    // as in shownSurveyPoints. Entries that are no pipes give a null cast and are skipped.
    for (ListNode<ThreeDEntity>* n = world.getObjectList().head; n; n = n->next) {
        auto* pipe = dynamic_cast<PipeObject*>(n->item);
        if (!pipe || pipe->isErased())
            continue;
        const char* name = pipe->getName();
        const auto triple = [](const Vector3d& v) { return fixed8(v.x) + "," + fixed8(v.y) + "," + fixed8(v.z); };
        out += "   <" + std::string(ovr::Pipe) + " " + ovr::PipeName + "=" + DQ + xmlText(name ? name : "") + DQ
            + " " + ovr::PipeRadius + "=" + DQ + fixed8(pipe->getRadius()) + DQ + ">\n";
        out += "      <" + std::string(ovr::PipeStart) + ">" + triple(pipe->getStartPoint()) + "</" + ovr::PipeStart
            + ">\n";
        out += "      <" + std::string(ovr::PipeEnd) + ">" + triple(pipe->getEndPoint()) + "</" + ovr::PipeEnd
            + ">\n";
        out += "   </" + std::string(ovr::Pipe) + ">\n";
    }
}

// The image element of one child of a viewpoint.
void writeImage(std::string& out, RotVkNode& node, const TargetMap& survey, const TargetMap& bundle)
{
    // The start tag stays open through the name and matrix attributes. Each branch below must
    // write its ">" exactly once, because a scan node still adds attributes of its own before
    // closing it.
    out += "      <" + std::string(ovr::Image) + "\n";
    // Images are not numbered: each one gets index 0, whatever its place in the viewpoint.
    out += attribute("         ", ovr::Index, "0") + "\n";
    // The cast gives null for a child that is no scan node. Its node name is then written in place
    // of the recorded scan name.
    auto* scanNode = dynamic_cast<ImageNode*>(&node);
    out += attribute(
               "         ", ovr::ImageName, xmlText(scanNode ? scanNode->recordedScanName() : node.getNameString()))
        + "\n";
    out += attribute("         ", ovr::ImageMatrix, matrixValue(node.getRotation(), node.getTranslation())) + "\n";
    // The item type is tested before the cast result, so a survey or bundle node is written as a
    // list of points even if it is an ImageNode too.
    const int type = node.getItemType();
    if (type == SurveyDataItem || type == BundleItem || type == LockedBundleItem) {
        out += "         >\n";
        writeSurveyPoints(out, node);
    } else if (scanNode) {
        scanNode->exportModelReportImage(out, survey, bundle);
    } else {
        out += ">\n" + noDetails("", convertToBackslashes(node.getNameString()));
    }
    out += "      </" + std::string(ovr::Image) + ">\n";
}

} // namespace

// The texts are read while a report is being built, so they have to be set before buildModelReport
// runs to appear in its opening comment.
void setModelReportProgramTexts(const std::string& title, const std::string& versionLabel)
{
    programTitle = title;
    programVersionLabel = versionLabel;
}

std::string modelReportProgramTitle() { return programTitle; }
std::string modelReportProgramVersion() { return programVersionLabel.empty() ? versionText : programVersionLabel; }

void writePlanElement(std::string& out, const ReportPlanRecord& plan)
{
    // A plan without a file name writes nothing at all, and its pictures are dropped with it.
    if (plan.fileName.empty())
        return;
    // The tail goes behind the closing quote. The last attribute of an element passes " >" there
    // to end the start tag, so an attribute added later must come before that one.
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
    // The file name is escaped but stays UTF-8, unlike names that go through xmlText. Whoever puts
    // this text into a report has to convert it, as buildModelReport does for the plan text as a
    // whole.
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
    // The scan's own target position is mapped to level 1 and narrowed to float before it is
    // matched with the reference map. The difference may be used only when the result is true.
    Vector3d mapped;
    pointToLevel(mapped, target.position.x, target.position.y, target.position.z, 1, false);
    return matchTargetOffset(
        reference, target.name, Vector3f(float(mapped.x), float(mapped.y), float(mapped.z)), &difference);
}

void ImageNode::exportModelReportImage(std::string& out, const TargetMap& survey, const TargetMap& bundle)
{
    // writeImage has left the start tag open, so every way out of this method, the early returns
    // included, has to write the ">" that ends it.
    const std::string nodeName = getNameString();
    const std::string name = xmlText(recordedScanName());
    const std::string bname = convertToBackslashes(nodeName);
    // A name without a dot has no file extension, so no scan file is looked for. The element then
    // holds only the comments.
    if (nodeName.find('.') == std::string::npos) {
        out += ">\n" + noDetails("", bname) + "<!-- (Survey set for registration?) -->\n";
        return;
    }
    // A loaded scan is the file it was read from; only a scan that is not
    // loaded is looked for along the search path, which may ask the user.
    std::string path = imageInterface ? imageInterface->getFilePath() : std::string();
    if (path.empty())
        path = resolveScanFile(nodeName);
    // A scan that is not found still gets its file name element, so the report keeps the
    // reference. It has no target count, as nothing could be counted.
    if (path.empty()) {
        out += "         >\n";
        out += "         <" + std::string(ovr::ImageFilename) + ">" + name + "</" + ovr::ImageFilename + ">\n";
        out += noDetails("         ", bname) + "         <!-- (Could not read file.) -->\n";
        return;
    }
    // The extension comes from the node's name, not from the resolved path. These two formats end
    // here with a comment, before any target is written.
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
        // The progress switch is shared by the whole program. It is put back right after the call
        // and before the status is tested, so that the error return cannot leave it switched off.
        const bool progress = scanFileProgressEnabled;
        scanFileProgressEnabled = false;
        const int status = opened->openScanWithoutBoxes(path, true, 24.0f);
        scanFileProgressEnabled = progress;
        if (status != ScanFileReadOk && status != ScanOperationOk) {
            out += ">\n" + noDetails("", bname) + "<!-- (Error reading QJC file: " + commentText(path) + ") -->\n";
            return;
        }
    }
    // The scan may be null here, for a file of another extension that is not loaded. The scanner
    // pointer is null too when the scan is not a scanner scan, and this decides below who closes
    // the start tag.
    ScanObject* scan = opened ? opened.get() : imageInterface;
    auto* scanner = opened ? opened.get() : scannerScan();

    // The targets come from the node while it has gathered them, else from
    // the scan; numTargets counts exactly the target elements that follow.
    TargetMap fromScan;
    // The source is a pointer, so gathered targets are not copied; fromScan is declared outside
    // the branch because the pointer may go on referring to it. Without gathered targets and
    // without a scan, the node's own map is used as it is.
    const TargetMap* source = &targets;
    if (!targetsGathered && scan) {
        scan->copyTargetsInto(fromScan);
        source = &fromScan;
    }
    int used = 0;
    for (const auto& entry : *source)
        if (entry.second.useForRegistration)
            ++used;

    // The count is an attribute and has to come before the header text, which closes the start
    // tag.
    out += attribute("         ", ovr::NumTargets, std::to_string(used)) + "\n";
    // Only a scanner scan's header closes the start tag; any other scan
    // writes no header.
    out += scanner ? latin1(scanner->getHeaderText(false)) : std::string(">");
    out += "         <" + std::string(ovr::ImageFilename) + ">" + name + "</" + ovr::ImageFilename + ">\n";

    // The matrix is fetched and transposed once for all targets, into the layout handed to
    // transformPoint.
    double toWorld[16];
    getTransfToLevel(toWorld, 0, false);
    double toWorldColumn[16];
    matTranspose(4, 4, toWorld, toWorldColumn);
    int index = -1;
    for (const auto& entry : *source) {
        // The index counts unused targets too, so it keeps a target's place in the map. With three
        // targets of which the second is unused, the indexes are 0 and 2 and the count is 2.
        ++index;
        const Target& t = entry.second;
        if (!t.useForRegistration)
            continue;
        // The survey is asked first and the bundle only if the survey has no match, so the
        // difference belongs to the survey whenever both know the target.
        Vector3f difference;
        const bool counterpart = getRegistrationDelta(survey, difference, t)
            || getRegistrationDelta(bundle, difference, t);
        out += "         <" + std::string(ovr::Target) + " " + ovr::Index + " = " + DQ + std::to_string(index) + DQ
            + "\n";
        // The position at level 0 is written only for a target with a counterpart; the local
        // position follows in either case.
        if (counterpart)
            out += attribute("         ", ovr::TargetPosition,
                       tabbedTriple(transformPoint(Vector3d(t.position), toWorldColumn)))
                + "\n";
        out += attribute("         ", ovr::TargetPositionLocal, tabbedTriple(Vector3d(t.position))) + "\n";
        out += attribute("", ovr::PosX, fixed8(t.pixelX)) + "\n";
        out += attribute("", ovr::PosY, fixed8(t.pixelY)) + "\n";
        out += attribute("", ovr::Elev, fixed8(t.elevation)) + "\n";
        out += attribute("", ovr::Azi, fixed8(t.azimuth)) + "\n";
        // The flag tells whether the normal is meaningful. The three numbers of the normal are
        // written even when it is 0.
        out += attribute("", ovr::ActiveNormal, t.hasOrientation ? "1" : "0") + "\n";
        out += attribute("", ovr::TargetNormal,
                   fixed8(t.orientation.x) + "," + fixed8(t.orientation.y) + "," + fixed8(t.orientation.z))
            + "\n";
        out += attribute("", ovr::TargetType, std::to_string(t.targetType)) + "\n";
        // A target keeps no orientation code of its own.
        out += attribute("", ovr::TargetOrientation, "0");
        // The orientation attribute above ends without a line break, so that either the ">"
        // follows directly or the warning is added as one more attribute before it.
        if (counterpart)
            out += ">\n";
        else
            out += std::string("\n         ") + ovr::Warning + "=" + DQ + ovr::NoCorrespondenceWarning + DQ + ">\n";
        out += "            <" + std::string(ovr::TargetName) + ">" + xmlText(t.name) + "</" + ovr::TargetName + ">\n";
        if (counterpart) {
            const Vector3d d(difference);
            // The length is narrowed to float before printing. A displacement of 0.003, 0.004 and
            // 0 gives 0.00500000.
            out += "            <" + std::string(ovr::ResultantDistance) + ">" + fixed8(float(length(d))) + "</"
                + ovr::ResultantDistance + ">\n";
            out += "            <" + std::string(ovr::DisplacementVector) + ">\n";
            const std::pair<const char*, double> parts[3]
                = { { ovr::TargetX, d.x }, { ovr::TargetY, d.y }, { ovr::TargetZ, d.z } };
            for (const auto& p : parts)
                out += "               <" + std::string(p.first) + ">" + fixed8(p.second) + "</" + p.first + ">\n";
            out += "            </" + std::string(ovr::DisplacementVector) + ">\n";
        }
        out += "         </" + std::string(ovr::Target) + ">\n";
    }
}

// ---- the model database ----

void ImageNode::exportModelDatabaseTargets(const TargetMap& survey, const TargetMap& bundle,
                                           std::vector<ModelDbTarget>& out)
{
    // The targets come from the first source available: those gathered by the node, those of the
    // loaded scan, or else reportTargets. Unlike the report, this method opens no scan file.
    TargetMap source;
    if (targetsGathered)
        source = targets;
    else if (imageInterface)
        imageInterface->copyTargetsInto(source);
    else
        for (const auto& target : reportTargets)
            source.insert(*target);

    double toWorld[16];
    getTransfToLevel(toWorld, 0, false);
    double toWorldColumn[16];
    matTranspose(4, 4, toWorld, toWorldColumn);
    for (const auto& entry : source) {
        const Target& t = entry.second;
        Vector3f difference;
        // A target becomes a row only if the survey or the bundle has its counterpart.
        // useForRegistration is not asked here, so the rows can differ from the target elements of
        // the report.
        if (!getRegistrationDelta(survey, difference, t) && !getRegistrationDelta(bundle, difference, t))
            continue;
        out.push_back({t.name, transformPoint(Vector3d(t.position), toWorldColumn), t.position, difference});
    }
}

namespace {

// The rows of the model: the viewpoints with their scan nodes and targets,
// the survey points, the hooked plans and the system translation.
ModelDbContent modelDatabaseContent(RotVkNode& world, SceneViewHooks* hooks)
{
    ModelDbContent content;
    // Without hooks or a view, the translation keeps its initial value and no plans are added; the
    // viewpoints are gathered all the same.
    threeDrawClass_c* view = world.getView();
    if (hooks && view)
        content.systemTranslation = hooks->getOriginOffset(view);
    // The reference targets are gathered once, before the loop, because the targets of every scan
    // node are matched against them.
    TargetMap survey;
    TargetMap bundle;
    world.gatherReferenceTargets(survey, bundle);
    for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All)) {
        ModelDbViewpoint v;
        v.name = viewpoint->getNameString();
        v.matrix = modelDbMatrixOfPose(viewpoint->getRotation(), viewpoint->getTranslation());
        for (int j = 0; j < viewpoint->getNumChildren(); ++j) {
            RotVkNode* node = viewpoint->getChildNode(j);
            ModelDbImage image;
            image.name = node->getNameString();
            image.matrix = modelDbMatrixOfPose(node->getRotation(), node->getTranslation());
            const int type = node->getItemType();
            if (type == SurveyDataItem || type == BundleItem || type == LockedBundleItem) {
                // The points go to the viewpoint, not to the image. The list is a temporary that
                // lives until the loop ends, so its entries can be moved out.
                for (ReportSurveyPoint& point : shownSurveyPoints(*node))
                    v.surveyPoints.push_back(std::move(point));
            } else if (auto* scanNode = dynamic_cast<ImageNode*>(node)) {
                scanNode->exportModelDatabaseTargets(survey, bundle, image.targets);
            }
            // Each child gives an image row, also a survey node or one without targets.
            v.images.push_back(std::move(image));
        }
        content.viewpoints.push_back(std::move(v));
    }
    if (hooks && view)
        content.plans = hooks->getPlanRecords(view);
    return content;
}

void exportModelDatabase(RotVkNode& world, SceneViewHooks* hooks)
{
    // The database is asked for first, so that without one the content is not gathered at all.
    ModelDatabaseHooks* database = modelDatabaseHooks();
    if (!database) {
        reportNotAvailable("setModelDatabaseHooks");
        return;
    }
    threeDrawClass_c* view = world.getView();
    const std::string modelFile = (hooks && view) ? hooks->getModelFileName(view) : std::string();
    logStream() << "Sending report of model '" << modelFile << "' to the model database\n\n";
    database->saveModel(view, modelFile, modelDatabaseContent(world, hooks));
}

} // namespace

// ---- the document ----

std::string buildModelReport(RotVkNode& world)
{
    SceneViewHooks* hooks = sceneViewHooks();
    threeDrawClass_c* view = world.getView();
    const bool withView = hooks && view;
    // Stays false unless the threshold call sets it. Without a view the tolerance is therefore
    // written as "0.003_0"; an angular threshold gets the ending "_1".
    bool angular = false;
    const double threshold = withView ? hooks->getRegistrationThreshold(view, angular) : 0.003;
    const Vector3d translation = withView ? hooks->getOriginOffset(view) : Vector3d();
    const std::vector<RotVkNode*> viewpoints = world.getViewpoints(ViewpointSet::All);

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    out += "<!-- This file created by " + commentText(programTitle) + " Version "
        + commentText(programVersionLabel.empty() ? versionText : programVersionLabel) + "-->\n";
    out += "<" + std::string(ovr::Model) + "\n";
    // An empty prefix gives the default namespace, written as plain xmlns without the colon.
    for (const ovr::NamespaceDeclaration& ns : ovr::Namespaces)
        out += std::string("   xmlns") + (*ns.prefix ? ":" : "") + ns.prefix + " = " + DQ + ns.uri + DQ + "\n";
    out += "   " + std::string(ovr::NumViewpoints) + "=" + DQ + std::to_string(viewpoints.size()) + DQ + ">\n";
    out += "   <" + std::string(ovr::ModelFilename) + ">"
        + xmlText(withView ? hooks->getModelFileName(view) : std::string()) + "</" + ovr::ModelFilename + ">\n";
    out += "   <" + std::string(ovr::Tolerance) + " " + ovr::ToleranceUnits + "=" + DQ + "metres" + DQ + ">"
        + general6(threshold) + (angular ? "_1" : "_0") + "</" + ovr::Tolerance + ">\n";
    out += "   <" + std::string(ovr::Schema) + ">"
        + xmlText(withView ? hooks->getAnnotationDatabaseName(view) : std::string()) + "</" + ovr::Schema + ">\n";
    out += "   <" + std::string(ovr::SystemTranslation) + ">" + fixed8(translation.x) + "," + fixed8(translation.y)
        + "," + fixed8(translation.z) + "</" + ovr::SystemTranslation + ">\n";

    TargetMap survey;
    TargetMap bundle;
    world.gatherReferenceTargets(survey, bundle);
    // Which viewpoint each scan file was first met in.
    std::map<std::string, std::string> imageViewpoints;
    // A viewpoint's index is its child index under the world view.
    int index = world.getNumChildren() - static_cast<int>(viewpoints.size());
    for (RotVkNode* viewpoint : viewpoints) {
        const int m = viewpoint->getNumChildren();
        out += "   <" + std::string(ovr::Viewpoint) + "\n";
        // With five children under the world view and three viewpoints, the numbers run 2, 3, 4.
        // This matches the child index as long as the viewpoints are the last children.
        out += attribute("      ", ovr::Index, std::to_string(index++)) + "\n";
        out += attribute("      ", ovr::NumImages, std::to_string(m)) + "\n";
        out += attribute("         ", ovr::ViewpointMatrix,
                   matrixValue(viewpoint->getRotation(), viewpoint->getTranslation()))
            + ">\n";
        out += "      <" + std::string(ovr::ViewpointName) + ">" + xmlText(viewpoint->getNameString()) + "</"
            + ovr::ViewpointName + ">\n";
        for (int j = 0; j < m; ++j) {
            RotVkNode* node = viewpoint->getChildNode(j);
            const std::string key = getFileName(convertToBackslashes(node->getNameString()));
            // emplace leaves an existing entry alone, so the message names the viewpoint where the
            // file was first met. The key leaves out the folder, so equal file names from two
            // folders count as the same image.
            const auto seen = imageViewpoints.emplace(key, viewpoint->getNameString());
            // Images in the viewpoint named "Survey" give no message, but they are entered in the
            // map. The message changes nothing in the document: a repeated image is written like
            // any other.
            if (!seen.second && viewpoint->getNameString() != "Survey" && rotVkMsg) {
                const std::string text = "The following Image exists more than once in the model \n" + key + " "
                    + "  " + seen.first->second + "   " + viewpoint->getNameString();
                rotVkMsg(text.c_str(), 1);
            }
            writeImage(out, *node, survey, bundle);
        }
        out += "   </" + std::string(ovr::Viewpoint) + ">\n";
    }
    writeWorldPipes(out, world);
    if (withView) {
        std::string plans;
        hooks->writePlanRecords(view, plans);
        // The plan text is converted here in one go, which is why it must arrive as UTF-8. A part
        // already converted would make the whole text count as ISO-8859-1 and spoil the rest.
        out += latin1(plans);
    }
    out += "</" + std::string(ovr::Model) + ">\n";
    return out;
}

std::string fileChecksumComment(const std::string& text)
{
    // The comment holds the XOR of all bytes in three digits, then the byte count in at least ten.
    // The text "AB" gives 0x41 ^ 0x42 = 3 and the line <!--0030000000002-->. The line itself is
    // not counted.
    unsigned char x = 0;
    for (char c : text)
        x ^= static_cast<unsigned char>(c);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<!--%03u%010zu-->\n", unsigned(x), text.size());
    return buffer;
}

bool writeModelReportFile(const std::string& path, const std::string& text, std::string* error)
{
    // The old file is replaced only by the commit, so any return before it leaves the old report
    // as it was. The error pointer may be null.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    const std::string checksum = fileChecksumComment(text);
    // write returns the number of bytes taken, or -1, so a short write counts as failure. The
    // checksum line is tried only after the text went in whole.
    const bool written = file.write(text.data(), qint64(text.size())) == qint64(text.size())
        && file.write(checksum.data(), qint64(checksum.size())) == qint64(checksum.size());
    if (!written || !commitSaveFile(file)) {
        // The message is fetched before cancelWriting, while it still describes the failed write
        // or commit.
        if (error)
            *error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    return true;
}

namespace {

// The report written to path names its files from path's folder: the world
// view keeps that folder once the report is written.
bool writeReportInto(RotVkNode& world, const std::string& path, std::string* error)
{
    // The folder has to be set before buildModelReport runs, since the names in the document
    // depend on it. If writing fails, the old folder is put back, so the model still belongs to
    // the report it had before.
    const std::string previous = world.getModelFolder();
    world.setModelFolder(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString());
    if (writeModelReportFile(path, buildModelReport(world), error))
        return true;
    world.setModelFolder(previous);
    return false;
}

} // namespace

bool saveModelReport(RotVkNode& world, const std::string& path, std::string* error)
{
    // Replaces an existing file without asking and opens no report window; exportModelReport does
    // both around the same writing step.
    return writeReportInto(world, path, error);
}

void RotVkNode::exportModelReport(std::string& fileName, bool toFile)
{
    // Only the node at level 0 can be exported; a call on any other node does nothing and gives no
    // message.
    if (niveau != 0)
        return;
    SceneViewHooks* hooks = sceneViewHooks();
    // The database export does not use the file name.
    if (!toFile) {
        exportModelDatabase(*this, hooks);
        return;
    }
    const std::string modelFile = (hooks && view) ? hooks->getModelFileName(view) : std::string();
    logStream() << "Sending report of model '" << modelFile << "' to file: " << fileName << "\n\n";
    // A file counts as existing if it opens for reading. It is closed before the question, so that
    // no open handle stands in the way when the new report replaces it.
    QFile existing(QString::fromStdString(fileName));
    if (existing.open(QIODevice::ReadOnly)) {
        existing.close();
        // Only the answer 1 goes on to overwrite. Without a message function nobody can be asked,
        // and the existing file is kept.
        if (!rotVkMsg || rotVkMsg("A file with this name already exists.\nDo you wish to overwrite it?", 3) != 1)
            return;
    }
    std::string error;
    if (!writeReportInto(*this, fileName, &error)) {
        // The actual error goes to the trace; the user gets a fixed text whatever the cause.
        writeTrace("RotVkNode::exportModelReport", fileName + ": " + error);
        if (rotVkMsg)
            rotVkMsg("This file is protected", 0);
        return;
    }
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->showModelReport(fileName);
}
