#pragma once
// The model database: what the scene tree writes of a model into SQL tables
// and reads back. The database layer sits above this library, so the scene
// tree hands it the model as plain rows through this hook and rebuilds its
// nodes from the rows it gets back; the program installs the SQL answer at
// start-up. Unset, saving and reading say "not available".

#include "math/Vector3.h"
#include "model/report/ModelReport.h"

#include <string>
#include <vector>

class Target;
class threeDrawClass_c;

// A registration target of a scan: every target the scan holds, used for
// registration or not, so that the model read back holds what the report's
// model does.
struct ModelDbTarget {
    std::string name;
    Vector3d position;      // in the model
    Vector3f localPosition; // in the scan's own frame
    Vector3f discrepancy;   // against the survey; zero without a counterpart there
    // What a report keeps of a target besides its positions.
    float pixelX = 0.0f;
    float pixelY = 0.0f;
    float elevation = 0.0f;
    float azimuth = 0.0f;
    bool hasOrientation = false;
    Vector3f orientation { 0.0f, 0.0f, 0.0f };
    int targetType = 0;
    bool used = true;
};

// A transform in storage order: row-major, the translation in the last row.
struct ModelDbMatrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ModelDbImage {
    // What the scan row names: for a scan file, its path (modelDbScanPath).
    std::string name;
    ModelDbMatrix matrix;
    std::vector<ModelDbTarget> targets;
    // The node's own name when the row names it otherwise: older saves kept
    // the node's name, and their row is taken over rather than left beside.
    std::string formerName;
    // The points of a survey or bundle node.
    std::vector<ReportSurveyPoint> surveyPoints {};
};

struct ModelDbViewpoint {
    std::string name;
    ModelDbMatrix matrix;
    std::vector<ModelDbImage> images;
    // The points the viewpoint holds itself (a scan node's are its own).
    std::vector<ReportSurveyPoint> surveyPoints;
};

struct ModelDbContent {
    Vector3d systemTranslation;
    std::vector<ModelDbViewpoint> viewpoints;
    // The hooked plans under the short names they are saved by.
    std::vector<ReportPlanRecord> plans;
    // What the model holds that none of the tables keeps: its objects, each
    // named as "the pipe \"P1\"" (a group with what it holds), and those it
    // keeps unread, each as the opening named it ("the element
    // <Model:gizmo> \"Gizmo1\": an object of a kind ..."), a group's among
    // them. Only told to the user; never written.
    std::vector<std::string> notKept;
};

class ModelDatabaseHooks {
public:
    virtual ~ModelDatabaseHooks() = default;
    // Writes the model of view into its database, all of it or nothing of
    // it; the model is named by the view's annotation database, else by
    // modelFileName. What the database cannot keep is named to the user
    // first, who may cancel. Shows its own messages; false when nothing was
    // saved.
    virtual bool saveModel(threeDrawClass_c* view, const std::string& modelFileName, const ModelDbContent& content)
        = 0;
    // Reads the model of that name (without "ORV_") and makes its database
    // the view's annotation database; false, content unspecified, when the
    // database lacks a table or a row cannot be read.
    virtual bool readModel(threeDrawClass_c* view, const std::string& modelName, ModelDbContent& content) = 0;
};

// The installed hooks, or null. The caller keeps the object alive while it is
// installed.
void setModelDatabaseHooks(ModelDatabaseHooks* hooks);
ModelDatabaseHooks* modelDatabaseHooks();

// A scan's target as its row keeps it (position: in the model; discrepancy:
// against the survey, zero without a counterpart), and the row as a report
// target of its scan.
ModelDbTarget modelDbTargetOf(const Target& target, const Vector3d& position, const Vector3f& discrepancy);
Target targetOfModelDbRow(const ModelDbTarget& row);

// The storage-order matrix of a pose (rotation vector, position) and back.
ModelDbMatrix modelDbMatrixOfPose(const Vector3d& rotation, const Vector3d& position);
void poseOfModelDbMatrix(const ModelDbMatrix& matrix, Vector3d& rotation, Vector3d& position);

// How a scan row names its scan file: by its full path, so that a model kept
// in the database finds its scans from whatever folder the program starts
// in, as a model report does. Where the node's name is relative to a folder
// through folders of its own ("scans\s1.qjc" in /site), "/./" marks where
// that name begins ("/site/./scans/s1.qjc"): still a path that opens as it
// stands, from which the reader gets the node's name and its folder back. A
// bare name needs no mark ("/site/s1.qjc"). A full name, or one without a
// full folder, is kept as it is.
std::string modelDbScanPath(const std::string& folder, const std::string& name);
// How a row names a file the model refers to (a plan, a picture) found at
// path: as a report in folder names it (relative where it lies in that
// folder or below it), in the form modelDbScanPath gives, so that it is
// found again from any folder.
std::string modelDbFilePath(const std::string& folder, const std::string& path);
// The node's name (a relative one with "\" separators, as reports record
// them) and the folder it is relative to: a full path without the mark gives
// its file name and folder; a name that is no full path is kept as it is,
// with no folder.
void splitModelDbScanPath(const std::string& stored, std::string& name, std::string& folder);
