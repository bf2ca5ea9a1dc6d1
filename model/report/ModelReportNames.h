#pragma once
// The element and attribute names of the model-report file (".ovr"). The
// report's writer and reader (this folder), the plan fragment of hooked
// plans and the registration report viewer all take them from here, so that
// a name is spelt in one place only.

namespace ovr {

// ---- document ----
inline constexpr char Model[] = "model";
inline constexpr char NumViewpoints[] = "numViewpoints";
inline constexpr char ModelFilename[] = "Model:filename";
inline constexpr char Tolerance[] = "tolerance";
inline constexpr char ToleranceUnits[] = "units";
inline constexpr char Schema[] = "schema";
inline constexpr char SystemTranslation[] = "SystemTranslation";
// Annotations a model keeps for its annotation database while it cannot be
// reached, as the annotation file writes them: the next opening gives them
// back to the database.
inline constexpr char KeptAnnotations[] = "keptAnnotations";
// A recovery copy names the model it was written from: a model report
// (its path and its stamp as the model last read or wrote it), a scan
// opened on its own (its path) or a model of the model database (its name
// and the database's place).
inline constexpr char RecoveryOf[] = "recoveryOf";
inline constexpr char RecoveryKind[] = "kind";
inline constexpr char RecoveryPath[] = "path";
inline constexpr char RecoveryDatabase[] = "database";
inline constexpr char RecoverySize[] = "size";
inline constexpr char RecoveryModified[] = "modified";
inline constexpr char RecoveryHash[] = "sha256";

// The namespace declarations of the model element: prefix, then URI.
struct NamespaceDeclaration {
    const char* prefix; // empty for the default namespace
    const char* uri;
};
inline constexpr NamespaceDeclaration Namespaces[] = {
    { "", "Modeller" },
    { "Model", "Modeller/model" },
    { "Viewpoint", "Modeller/modelviewpoint" },
    { "Image", "Modeller/image" },
    { "Target", "Modeller/target" },
    { "SurveyPoint", "Modeller/surveypoint" },
    { "plan", "Modeller/plan" },
    { "picture", "Modeller/picture" },
};

// ---- viewpoints ----
inline constexpr char Viewpoint[] = "viewpoint";
inline constexpr char Index[] = "index";
inline constexpr char NumImages[] = "numImages";
inline constexpr char ViewpointMatrix[] = "viewpointMatrix";
inline constexpr char ViewpointName[] = "Viewpoint:name";

// ---- images (scan nodes) ----
inline constexpr char Image[] = "image";
inline constexpr char ImageName[] = "Image:name";
inline constexpr char ImageMatrix[] = "imageMatrix";
inline constexpr char NumTargets[] = "numTargets";
inline constexpr char ImageFilename[] = "Image:filename";
// The scan header's attributes of an image.
inline constexpr char ScannerId[] = "scannerID";
inline constexpr char QjcVersionNumber[] = "qjcVersionNumber";
inline constexpr char ConvertedWith[] = "ConvertedWith";
inline constexpr char TitleString[] = "titleString";
inline constexpr char SizeXY[] = "SizeXY";
inline constexpr char FilterBank[] = "filterBank";
inline constexpr char ElevationVelocity[] = "elevationVelocity";
inline constexpr char ScannerPosition[] = "scannerPosition";
inline constexpr char ScannerOrientation[] = "scannerOrientation";
inline constexpr char ScannerMatrix[] = "scannerMatrix";

// ---- targets of an image ----
inline constexpr char Target[] = "target";
inline constexpr char TargetPosition[] = "targetPosition"; // world frame, with a survey counterpart only
inline constexpr char TargetPositionLocal[] = "targetPositionLocal"; // scan frame
inline constexpr char PosX[] = "posX";
inline constexpr char PosY[] = "posY";
inline constexpr char Elev[] = "elev";
inline constexpr char Azi[] = "azi";
inline constexpr char ActiveNormal[] = "activeNormal";
inline constexpr char TargetNormal[] = "targetNormal";
inline constexpr char TargetType[] = "targetType";
inline constexpr char TargetOrientation[] = "targetOrientation";
inline constexpr char Warning[] = "warning";
inline constexpr char NoCorrespondenceWarning[] = "No correspondence with survey data exists!";
inline constexpr char TargetName[] = "Target:name";
inline constexpr char ResultantDistance[] = "resultantDistance";
inline constexpr char DisplacementVector[] = "displacementVector";
inline constexpr char TargetX[] = "Target:x";
inline constexpr char TargetY[] = "Target:y";
inline constexpr char TargetZ[] = "Target:z";

// ---- survey points (in the images of survey and bundle nodes) ----
inline constexpr char SurveyPoint[] = "surveyPoint";
inline constexpr char SurveyPointName[] = "SurveyPoint:name";
inline constexpr char SurveyPointVector[] = "SurveyPoint:vector";
inline constexpr char SurveyPointX[] = "SurveyPoint:x";
inline constexpr char SurveyPointY[] = "SurveyPoint:y";
inline constexpr char SurveyPointZ[] = "SurveyPoint:z";

// ---- model objects, in the frame of their node ----
// The world view's own objects follow the viewpoints; a viewpoint's and an
// image's objects follow its other elements. A group holds its members.
// The first readers took only the world view's pipes and passed over the
// rest; this one keeps an element of a kind it does not know where objects
// lie (a later program's object) unread, as the report has it, and names
// it when the report opens.
inline constexpr char Pipe[] = "Model:pipe";
inline constexpr char PipeName[] = "name";
inline constexpr char PipeRadius[] = "radius";
inline constexpr char PipeStart[] = "Model:start";
inline constexpr char PipeEnd[] = "Model:end";
inline constexpr char Cone[] = "Model:cone";
inline constexpr char ConeEndRadius[] = "endRadius";
inline constexpr char PointObject[] = "Model:point";
inline constexpr char PointPosition[] = "Model:position";
inline constexpr char Placeholder[] = "Model:placeholder";
inline constexpr char Group[] = "Model:group";
inline constexpr char GroupFlags[] = "flags";
inline constexpr char Property[] = "Model:property";
inline constexpr char PropertyKey[] = "key";
inline constexpr char PropertyValue[] = "value";
inline constexpr char Mesh[] = "Model:mesh";
inline constexpr char MeshFile[] = "Model:file";
inline constexpr char Cloud[] = "Model:cloud";
inline constexpr char CloudId[] = "id";
inline constexpr char CloudMask[] = "Model:mask";
inline constexpr char MaskScan[] = "scan";
inline constexpr char MaskRectangle[] = "rectangle"; // column0 row0 width height imageWidth imageHeight steps
inline constexpr char MaskInverted[] = "inverted";
inline constexpr char MaskRuns[] = "runs"; // first+count of every run of set bits
// Attributes of every object element.
inline constexpr char ObjectType[] = "type";
inline constexpr char ObjectColour[] = "colour";
inline constexpr char ObjectHidden[] = "hidden";
inline constexpr char ObjectTransform[] = "transform";

// ---- hooked plans and their pictures ----
inline constexpr char Plan[] = "plan";
inline constexpr char Origin[] = "origin";
inline constexpr char Direction[] = "direction";
inline constexpr char ScanSitesLowerLimit[] = "scanSitesLowerLimit";
inline constexpr char ScanSitesUpperLimit[] = "scanSitesUpperLimit";
inline constexpr char EyeHeightDbleClick[] = "eyeHeightDbleClick";
inline constexpr char ModelRefPntX[] = "modelRefPntX";
inline constexpr char ModelRefPntY[] = "modelRefPntY";
inline constexpr char PlanRefPntX[] = "planRefPntX";
inline constexpr char PlanRefPntY[] = "planRefPntY";
inline constexpr char Scale[] = "scale";
inline constexpr char PlanFilename[] = "plan:filename";
inline constexpr char Picture[] = "picture";
inline constexpr char PicPos[] = "picPos";
inline constexpr char PictureFilename[] = "picture:filename";

} // namespace ovr
