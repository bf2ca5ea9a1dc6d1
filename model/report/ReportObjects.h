#pragma once
// How the model report and the model database's export name and choose the
// objects of a node they write.

#include <string>
#include <vector>

class PointObject;
class RotVkNode;
class ThreeDEntity;
struct ReportSurveyPoint;

// "the pipe \"P1\"", "an unnamed cone" and the like: an object in the
// lists of what a save or an export leaves out.
std::string describeReportObject(ThreeDEntity& entity);
// Whether a report keeps the object as one of a survey or bundle node's
// survey points (surveyNode) rather than as an object.
bool isShownSurveyPoint(ThreeDEntity& entity, bool surveyNode);
// The shown point objects of a survey or bundle node: its survey points;
// and the same as a report holds them.
std::vector<PointObject*> shownPointObjects(RotVkNode& node);
std::vector<ReportSurveyPoint> shownSurveyPoints(RotVkNode& node);
// The node's world transform in the column convention.
void worldColumnTransform(RotVkNode& node, double* toWorldColumn);
