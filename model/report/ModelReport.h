#pragma once
// The model-report file (".ovr"): the XML file in which a registered model is
// saved and from which it is opened again. It holds the viewpoints of the
// scene tree with their poses, the scan nodes of every viewpoint with their
// poses, the registration targets of every scan with their comparison to the
// survey, the survey points, the hooked plans with their pictures, the
// model's annotation database and its system translation.
//
// The file is ISO-8859-1, as its declaration says; a character that cannot
// hold is written as a character reference (as '?' in a comment). A model
// that keeps an object unread whose text came in UTF-8 beyond ASCII is
// written in UTF-8, so that its CDATA sections and comments come back byte
// for byte. A checksum comment follows the document. Element names are
// those of ModelReportNames.h.
//
// The interactive operations (asking before a file is replaced, showing the
// errors) are the model document's (ModelDocument.h: save, exportReport,
// saveToDatabase) and RotVkNode::readModelReport; the functions here ask
// nothing.

#include "math/Vector3.h"
#include "model/report/UnreadElement.h"
#include "model/report/UnreadMarkup.h"
#include "services/SaveFile.h"
#include "targets/Target.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Mesh;
class RotVkNode;
class SaveSet;

// ---- hooked plans ----

struct ReportPictureRecord {
    std::string fileName;
    Vector3f position { 0.0f, 0.0f, 0.0f };
    float direction = 0.0f;
    // Read back and not found: the folder of the report whose name fileName
    // is (a relative name names its file from there). Empty when fileName is
    // the file found.
    std::string nameFolder;
};

// A hooked plan as the report holds it. Written, fileName is the plan's last
// folder and file name; read back, the full path found along the search
// path (the same for the pictures), or, when not found, the name as the
// report holds it with the report's folder as nameFolder.
struct ReportPlanRecord {
    std::string fileName;
    std::string nameFolder;
    Vector3f origin { 0.0f, 0.0f, 0.0f };
    float direction = 0.0f;
    float scanSitesLowerLimit = -10000000.0f;
    float scanSitesUpperLimit = 10000000.0f;
    float eyeHeightDbleClick = 1.5f;
    float modelRefPntX = 0.0f;
    float modelRefPntY = 0.0f;
    float planRefPntX = 0.0f;
    float planRefPntY = 0.0f;
    float scale = 0.0f;
    std::vector<ReportPictureRecord> pictures;
    // What its element, and that of each picture, held that the program
    // does not read (UnreadMarkup.h); null for none.
    std::shared_ptr<UnreadMarkup> kept;
    std::vector<std::shared_ptr<UnreadMarkup>> picturesUnread;
    // How many of the elements beside it that the program reads came
    // before it in the report; and once made, its number among the serials
    // of objects (newUnreadAnchor), after or before which what the model's
    // element keeps beside it lies.
    std::uint32_t readBefore = 0;
    std::uint64_t anchor = 0;
};

// Appends the plan element of a plan and its pictures (UTF-8, as the
// program keeps its texts; the report writer makes it ISO-8859-1), with
// what their elements held that the program does not read in its place. A
// plan without a file name leaves no trace.
void writePlanElement(std::string& out, const ReportPlanRecord& plan);

// ---- writing ----

// The program's title and version label for the report's first comment;
// start-up sets them.
void setModelReportProgramTexts(const std::string& title, const std::string& versionLabel);
// The two texts as set (the target report names the program with them).
std::string modelReportProgramTitle();
std::string modelReportProgramVersion();

// The folder beside a report that holds the files only that report refers
// to (the surfaces of its meshes): "<report file name>-meshes".
std::string modelReportCompanionFolder(const std::string& reportPath);
inline constexpr char modelReportCompanionFolderEnding[] = "-meshes";
// The full path of a file a report in reportFolder names, when it lies in
// that folder or below it; "" for a name that leads anywhere else (a full
// path, "..").
std::string fileInReportFolder(const std::string& reportFolder, const std::string& recorded);
// The files the report at reportPath wrote beside itself and names: the mesh
// surfaces in its companion folder, and those of the first reports
// ("<report name>-mesh<n>.smf" beside it). Empty when there is no report
// there or it cannot be read.
std::vector<std::string> modelReportCompanionFiles(const std::string& reportPath);

// The model a recovery copy was written from (ModelRecovery.h), as the copy
// names it: kind "report", "scan" or "database"; the report's or scan's
// path, or the database model's name; the database's place; and for a
// report its size, modification time (milliseconds since the epoch) and
// SHA-256 as the model last read or wrote it. Texts as the file holds them.
struct ReportRecoveryOrigin {
    bool present = false;
    std::string kind;
    std::string path;
    std::string database;
    std::string size;
    std::string modified;
    std::string sha256;
};

// The file beside a model report that programs lock while they have the
// report open or save it (DocumentLock): "pipe-room.ovr.olk" beside
// "pipe-room.ovr", where the report leads when it is a link.
std::string modelReportLockFile(const std::string& reportPath);
inline constexpr char modelReportLockExtension[] = ".olk";
// The most bytes the name of a model report may have. A report keeps files
// beside it under its name and a few bytes more, and each must be a name
// the system takes (fileNameByteLimit): the longest is its surfaces folder
// ("plant.ovr-meshes"), before the names a save writes it under first
// (".plant.ovr.new1") and its lock ("plant.ovr.olk"). Its annotation file
// and layout take its name with another ending of the same length.
inline constexpr int modelReportNameByteLimit = fileNameByteLimit - int(sizeof modelReportCompanionFolderEnding - 1);
static_assert(sizeof modelReportLockExtension <= sizeof modelReportCompanionFolderEnding,
    "the lock's name is no longer than the surfaces folder's");
// Why no model report may be written at path: its name is too long for the
// files kept beside it (modelReportNameByteLimit). In words for the user,
// the limit named, then the path on a line of its own; "" when it may.
std::string modelReportNameProblem(const std::string& path);
// Why the report at reportPath cannot keep files in its companion folder:
// the folder is a link that leads out of the report's folder. "" when it
// can (the folder is not there, is a folder of its own, or a link to one
// inside the report's folder).
std::string companionFolderProblem(const std::string& reportPath);
// Removes what saves of the report at reportPath left when their program
// died on the way: staged and kept-aside files beside the report and in its
// companion folder, and companion files the report does not name. Nothing
// while a save of the report runs; the files removed. lastSaveLost (when
// given) tells whether a save died before its report went in: the report is
// then the one of the save before, and the work that save was to keep is not
// in it.
std::vector<std::string> clearStaleModelReportFiles(const std::string& reportPath, bool* lastSaveLost = nullptr);

// What a report puts beside itself, and what it could not hold.
struct ModelReportSideFiles {
    // The report's own path: its meshes' surfaces go into its companion
    // folder, staged in save. Empty (or no save): meshes are left out.
    std::string reportPath;
    SaveSet* save = nullptr;
    // The companion files of the report being replaced: they go once the
    // new report is in its place. The new report's companions take names no
    // file has.
    std::vector<std::string> ownedFiles;
    // Every object the report does not hold, named with the reason.
    std::vector<std::string> leftOut;
    // Whether any of them is sound work that only this report could not
    // hold (a group nested deeper than a report may be): the model keeps it
    // as a change to save, so that no close loses it unasked.
    bool workLeftOut = false;
    // The files named by the objects the model kept unread and the report
    // holds again (carried into its companion folder where it may not
    // name them where they lie), and those in the report's folder that
    // unread objects of deleted objects name, which Undo can bring back:
    // no save removes them.
    std::vector<std::string> unreadFiles;
    // A file of an unread object that the report cannot read although it
    // names it (Save As of an object whose file is missing or no file to
    // read, from another folder or another report's surfaces): the user is
    // told before the save which, why, and where the report names it,
    // where it reads it once the file can be read there.
    struct UnreadableFile {
        std::string file; // where the object names it now
        std::string why; // "does not exist", "is a FIFO", ...
        std::string namedAt; // the file itself, or its place in the report's companion folder
        bool readThere = true; // the report reads it there once it can be read (it lies in the report's folder)
    };
    std::vector<UnreadableFile> unreadable;
    // Unread objects whose files the report names anew (carried along, or
    // given a place), each with the element as the report writes it: once
    // the report is in place, the next save of it writes them so again.
    std::vector<std::pair<UnreadElement*, std::shared_ptr<UnreadElement>>> rewritten;
    // The surfaces of meshes the report names, with the revision of the
    // mesh each holds: once the report is in place, each mesh is held by
    // its file until it changes.
    struct SurfaceSaved {
        std::shared_ptr<Mesh> mesh;
        std::string file;
        unsigned long long revision = 0;
    };
    std::vector<SurfaceSaved> surfaces;
    // The save's progress: the bytes of surfaces written and files carried,
    // of the total, told first with none done; false ends the save (the
    // user cancelled), which then fails as cancelled.
    std::function<bool(long long done, long long total)> progress;
    bool cancelled = false;
    // Why a companion file could not be written; the save then fails.
    std::string failure;
    // A recovery copy: the model it was written from, which it names.
    const ReportRecoveryOrigin* recoveryOf = nullptr;
};

// The report of a world view, as the file holds it (ISO-8859-1 bytes) but
// without its checksum line. Shows an information for every scan file met
// under two viewpoints. side (when given) gets the objects left out, and
// the mesh files are staged in side->save; <Model:filename> names
// side->reportPath (else the view's model file).
std::string buildModelReport(RotVkNode& world, ModelReportSideFiles* side = nullptr);
// The checksum line that follows a report: "<!--", the XOR of all bytes as a
// decimal of at least 3 digits, their number as a decimal of at least 10
// digits, "-->" and a line end.
std::string fileChecksumComment(const std::string& text);
// Writes text and its checksum line to path through a temporary file that
// replaces the old one only when everything was written. False (with the
// reason in error) when it could not be written; the old file then stays.
bool writeModelReportFile(const std::string& path, const std::string& text, std::string* error = nullptr);
// A file saved together with a report (the annotations a model takes to
// its new name): its path and its bytes.
struct ReportCompanionText {
    std::string path;
    std::string bytes;
};
// buildModelReport and the writing of the report, its companion files and
// alongside in one, asking nothing: what the save commands call once they
// know the file may be replaced. All or nothing: every file is written
// first and put in place only when all were; a failed save (false, with the
// reason in error) leaves every file as it was. Once the report is in
// place the companions of the replaced report it no longer names are
// removed. Objects the report could not hold are named to the user (an
// information) and in the log, and given in leftOut.
// The report is saved where path leads when it is a link (the link stays),
// its companions in the companion folder beside that file, and no two saves
// of one report run at once, in this program or another (the report's lock,
// waited for up to saveLockWaitMs). What saves that died left beside the
// report goes first. A recovery copy names the model it was written from
// (recoveryOf).
bool saveModelReport(RotVkNode& world, const std::string& path, std::string* error = nullptr,
    std::vector<std::string>* leftOut = nullptr, const std::vector<ReportCompanionText>& alongside = {},
    const ReportRecoveryOrigin* recoveryOf = nullptr, bool* workLeftOut = nullptr);
// How long a save waits for another save of the same report to end.
constexpr int saveLockWaitMs = 30000;
// The reason a save gives when its user cancelled it: nothing was written.
inline constexpr char modelReportSaveCancelled[] = "its saving was cancelled";
// A save of more work than this (surfaces to write, files of unread objects
// to copy) shows its progress, with Cancel.
constexpr long long saveProgressBytes = 32LL << 20;

// Sends the model of the world view to the installed model database (its
// viewpoints, scan nodes and targets, survey points, hooked plans and
// system translation); says so when none is installed. True when it was
// saved there.
bool exportModelDatabase(RotVkNode& world);

// ---- reading ----

// An object of a node's entity tree as the report holds it, in the frame
// of its group inside the node. Pipes, cones, points, the placeholders of
// the fitted kinds (planes, spheres, sections, ...), groups (pipe runs
// among them), clouds (their scans' pixel masks) and meshes; a mesh's
// surface is a file beside the report.
// One scan's part of a cloud: the rectangle of the scan's pixels its mask
// covers and the runs of its set bits (first bit, count) over the grid of
// the rectangle.
struct ReportCloudMask {
    std::string scan; // the name of the scan node whose pixels it selects
    int column0 = 0;
    int row0 = 0;
    int width = 0;
    int height = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int columnStep = 1;
    int rowStep = 1;
    bool inverted = false;
    // The cloud's mask takes them as they are (CloudMask::CellRuns).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::shared_ptr<UnreadMarkup> kept; // what the program does not read of it
};

struct ReportObject {
    // A plant's report holds hundreds of thousands of these at once while
    // it is read: the flags and small numbers lie together, and the parts
    // only some kinds have take no room where they are not.
    enum class Kind : std::uint8_t { Pipe, Cone, Point, Placeholder, Group, Mesh, Cloud };
    Kind kind = Kind::Pipe;
    bool hasName = false;
    bool hasType = false;
    bool hasColour = false;
    bool visible = true;
    bool hasTransform = false;
    int type = 0; // the object type code (ArObjectType.h)
    float colour[3] = { 0.5f, 0.5f, 0.5f };
    int groupFlags = 0;
    int cloudId = 0;
    // Its place: how many of the elements beside it that the program reads
    // came before it, and its order among its element's children; and how
    // many of its own children the program reads.
    std::uint32_t readBefore = 0;
    std::uint32_t order = 0;
    std::uint32_t readChildren = 0;
    // Meshes: where the element lies in the report's bytes
    // (ModelReportData::source; a report is less than 4 GB), kept in the
    // model as the report has it when its file cannot be read. Only a
    // place: no mesh, however deep it nests, holds a copy of its text.
    std::uint32_t sourceAt = 0;
    std::uint32_t sourceSize = 0;
    std::string name;
    // The local transform, translation in the last row: 16 numbers when
    // hasTransform, else none.
    std::vector<double> transform;
    // Pipes and cones: the two ends and the radius (a cone's at its start);
    // points: start is the position.
    Vector3d start;
    Vector3d end;
    double radius = 0.0;
    double endRadius = 0.0;
    std::map<std::string, std::string> properties; // groups: the discipline pair
    std::string fileName; // meshes: the file as the report names it; read back, the path found
    std::vector<ReportCloudMask> masks; // clouds
    std::vector<ReportObject> children;
    // The objects below it that could not be read, as the report has them.
    std::vector<UnreadElement> unreadChildren;
    // What else its element held that the program does not read (its
    // attributes and comments).
    std::shared_ptr<UnreadMarkup> kept;
};

// A pipe of the world view itself, as the first reports held them.
using ReportPipe = ReportObject;

struct ReportSurveyPoint {
    std::string name;
    Vector3d position;
};

// What the element of a survey point held that the program does not read,
// and its place, as a ReportObject's.
struct ReportPointUnread {
    std::shared_ptr<UnreadMarkup> kept;
    std::uint32_t readBefore = 0;
};

struct ReportImage {
    std::string name;
    // The scan header's attributes as the report holds them (attribute,
    // value), in the order of ModelReportNames.h.
    std::vector<std::pair<std::string, std::string>> header;
    bool hasMatrix = false;
    Vector3d rotation;
    Vector3d translation;
    std::vector<Target> targets; // numTargets of them, each with what its element kept (Target::kept)
    // What the element of each target held that the program does not
    // read, by the target's name.
    std::vector<std::pair<std::string, std::shared_ptr<UnreadMarkup>>> targetsUnread;
    // How many of the elements beside each target that the program reads
    // came before it, and before the image itself.
    std::vector<std::uint32_t> targetsReadBefore; // one a target
    std::uint32_t readBefore = 0;
    std::vector<ReportSurveyPoint> surveyPoints;
    std::vector<ReportPointUnread> surveyPointsUnread; // one a survey point
    std::vector<ReportObject> objects;
    std::vector<UnreadElement> unreadObjects; // as ReportObject::unreadChildren
    std::shared_ptr<UnreadMarkup> kept; // as ReportObject's
    std::uint32_t readChildren = 0;
};

struct ReportViewpoint {
    bool hasName = false;
    std::string name;
    bool hasMatrix = false;
    Vector3d rotation;
    Vector3d translation;
    std::vector<ReportImage> images;
    std::vector<ReportSurveyPoint> surveyPoints; // directly under the viewpoint
    std::vector<ReportPointUnread> surveyPointsUnread; // one a survey point
    std::vector<ReportObject> objects;
    std::vector<UnreadElement> unreadObjects; // as ReportObject::unreadChildren
    std::shared_ptr<UnreadMarkup> kept; // as ReportObject's
    std::uint32_t readChildren = 0;
    std::uint32_t readBefore = 0; // as ReportImage's
};

struct ModelReportData {
    std::vector<ReportViewpoint> viewpoints;
    std::vector<ReportObject> objects; // of the world view itself
    std::vector<UnreadElement> unreadObjects; // as ReportObject::unreadChildren
    std::shared_ptr<UnreadMarkup> kept; // as ReportObject's
    std::uint32_t readChildren = 0;
    std::vector<ReportPlanRecord> plans;
    bool hasSchema = false;
    std::string schema;
    // The annotations kept for the annotation database (annotation file
    // text), "" for none.
    std::string keptAnnotations;
    bool hasSystemTranslation = false;
    Vector3d systemTranslation;
    // A recovery copy: the model it was written from.
    ReportRecoveryOrigin recoveryOf;
    // The report's bytes, kept while its meshes are made (a mesh whose file
    // cannot be read is kept as they have it), and whether they are UTF-8
    // (else ISO-8859-1). The reader of Qt's document model keeps none.
    QByteArray source;
    bool sourceUtf8 = false;
    // The objects passed over as faulty (a pipe without a positive radius,
    // a number that is none) or of a kind this program does not know, each
    // named with what is wrong with it (an unknown element by its tag and
    // name). Each is kept unread, as the report has it, in unreadObjects or
    // unreadChildren of what holds it.
    std::vector<std::string> skippedObjects;
    // What the parts of the elements it reads (a pipe's end, a viewpoint's
    // name) hold besides their values: unknown attributes, comments and
    // elements, which are neither read nor kept, each named with where it
    // lies. The Qt reader names none.
    std::vector<std::string> partsNotKept;
};

struct ModelReportError {
    std::string message;
    int line = 0;
    int column = 0;
    // The report is refused rather than faulty: it passes one of the limits
    // below, or holds what no report holds (a document type, an encoding
    // other than ISO-8859-1 and UTF-8, a name beyond ASCII); message names
    // the limit or the form.
    bool overLimit = false;
};

// What one report may cost before anything is made of it, each limit
// counted before it is paid and named when a report passes it. The rule is
// the writer's as much as the reader's: whatever the program writes at the
// size of a plant (hundreds of thousands of objects, hundreds of lasso
// clouds over whole scans, meshes of millions of triangles) comes back
// whole, and what a large model costs to open grows with what it holds.
// The limits catch what a file can cost beyond its own size:
// - its bytes: a plant model of a million pipes is about 250 MB;
// - its XML: elements, attributes, attributes of one element (the writer's
//   widest element has 14) and pieces of text; an honest report has about
//   3 elements, 4 attributes and 2 pieces of text an object (a target has
//   more, but a model has few targets for its objects);
// - the objects, nodes, targets, points, masks, plans and pictures it makes
//   (items): a pipe takes about 3 KB once made, so that a model at the
//   limit takes a few gigabytes;
// - the cells of all its cloud masks (one bit each; a run of a few bytes
//   can stand for a whole scan): hundreds of lasso clouds over scans of
//   50 million pixels, 2 GB of bits at the limit; and the runs that fill
//   them (a lasso cloud has a run or two a row);
// - the images the masks need once their scans are loaded (13 bytes a
//   cell): one image a scan and grid (steps and where the steps start),
//   over the rectangles of all the masks on that grid, however many clouds
//   there are; the images of one scan's grids together may take at most
//   maxReportMaskImageScans times the scan's pixels, so that what they cost
//   grows with the scans loaded, never with the masks named;
// - the mesh files it names: each file read once, however many meshes name
//   it, and no file larger than a mesh of tens of millions of triangles.
// One mask's grid is at most maxReportMaskGridCells cells (its bit numbers
// fit an int), and its scan image at most maxReportImagePixels pixels.
constexpr long long maxReportBytes = 512LL << 20;
// How many levels deep its elements may nest, the model element the first:
// the writer's report is seven deep (model, viewpoint, image, target,
// displacement, ...), objects in groups and what is kept unread deeper.
// The reader refuses a report nested deeper; the writer never writes one
// (nor what it keeps unread where it would lie deeper).
constexpr int maxReportDepth = 32;
constexpr long long maxReportElements = 1LL << 22;
constexpr long long maxReportAttributes = 1LL << 23;
constexpr int maxReportElementAttributes = 64;
constexpr long long maxReportTexts = 1LL << 22;
constexpr long long maxReportItems = 1LL << 20;
constexpr long long maxReportMaskCells = 1LL << 34;
constexpr long long maxReportMaskRuns = 1LL << 23;
constexpr long long maxReportMaskImageScans = 2;
constexpr long long maxReportMeshBytes = 4LL << 30;
constexpr long long maxReportMaskGridCells = 0x7fffffffLL;
constexpr long long maxReportImagePixels = 0x7fffffffLL;

// And what it holds once made, counted as it is read, against its size:
// an object (a pipe, group, cloud, point, ...) takes about 1.5 KB with its
// reading and its place in the model, a viewpoint or scan node 4 KB, a
// target or a mask 512 bytes, a run of a mask's cells 16 bytes (a mask is
// kept as its runs, its scan loaded or not), a plan or picture 1 KB. A
// report may hold what takes madeBytesAllowed of its size once made:
// honest work (the writer's pipes are about 130 bytes each, targets and
// scan nodes several hundred) takes less than a third of it, so that only
// a report of bare elements that make an object of every few bytes is
// refused, and no report of a megabyte takes more than about a hundred
// megabytes to open.
constexpr long long madeObjectBytes = 1536;
constexpr long long madeNodeBytes = 4096;
constexpr long long madeTargetBytes = 512;
constexpr long long madeMaskBytes = 512;
constexpr long long madeRunBytes = 16;
constexpr long long madePlanBytes = 1024;
constexpr long long madeBytesPerReportByte = 32;
constexpr long long madeBytesBase = 64LL << 20;
constexpr long long madeBytesAllowed(long long reportBytes)
{
    return madeBytesBase + madeBytesPerReportByte * reportBytes;
}

// Reads a report's bytes, once, with the report's own XML reader
// (LightXmlDocument), every limit above checked before it is paid. False,
// with what is wrong and where, for text that is no XML, a document that is
// no model report, a matrix of fewer than 16 numbers, an image holding fewer
// targets than it claims, or a report refused (overLimit). A faulty object
// (a pipe without two ends of three numbers and a positive radius, a
// number that is none), and an element of a kind this program does not
// know where objects lie, is named in skippedObjects and kept unread, with
// the objects below it, as the report has it.
bool parseModelReport(const QByteArray& bytes, ModelReportData& out, ModelReportError& error);
// The same report read through Qt's XML document model, for the reader's
// checks only (tests and the fuzz target compare the two readings): it
// bounds neither entity expansion nor the cost of many attributes, so the
// program never reads a report with it.
bool parseModelReportDocument(const QByteArray& bytes, ModelReportData& out, ModelReportError& error);

// The mesh files the meshes of a report name, as the report names them,
// each once, in the order they are first named.
std::vector<std::string> meshFilesNamed(const ModelReportData& data);

// The bytes of the report at path: read only when it is a regular file
// (judged through links) of at most maxReportBytes bytes; false, with the
// reason, otherwise ("Cannot open <path>:\n<why>.").
bool readModelReportBytes(const std::string& path, QByteArray& bytes, std::string* whyNot = nullptr);

// Reads the objects of the model report at fileName, a recovery copy of the
// model of one scan opened on its own, into that model: the report's own
// objects into world, those of its one viewpoint into viewpoint and those
// of its one image into scan. False (nothing read, the reason in error)
// when the report cannot be read or holds no model of one scan.
bool readScanModelObjects(
    const std::string& fileName, RotVkNode& world, RotVkNode& viewpoint, RotVkNode& scan, std::string* error = nullptr);

// Replaces rows 0 and 1 of a 3x3 rotation block (row-major) by their unit
// vectors (each only when not zero) and row 2 by their cross product.
void completeAxisTriple(double* rotation3x3);
