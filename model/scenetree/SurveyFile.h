#pragma once
// Survey files brought into the scene tree: every surveyed point becomes a
// point object (a survey ball) and a survey target of a node, which the
// registration matches against scan targets by name. The file layouts are
// those of scanimage/SurveyPoints.h.

#include "math/Vector3.h"

#include <map>
#include <string>

class RotVkNode;
class threeDrawClass_c;

// Reads the survey file into node: 1 read; 0 refused (a bad line, or names
// repeated in the file or already surveyed in the model: the message is
// shown and nothing is added); -1 when the file cannot be opened. Without a
// view the node's own view is used; a node without a view skips the model
// check and the origin offset.
int readSurveyFile(const std::string& fileName, RotVkNode* node, threeDrawClass_c* view);
int readSurveyFile(const std::string& fileName, RotVkNode* node);

// One surveyed point of node: its point object, and its survey target
// unless the node holds a target of that name already.
void addSurveyPoint(RotVkNode* node, const std::string& name, const Vector3d& position);

// True when names repeat in points or are already surveyed under the survey
// data nodes of world (null: only the first check); the names go to the
// measurement log.
bool checkSurveyDuplicates(const std::multimap<std::string, Vector3d>& points, const RotVkNode* world);

// The "Load Survey" file dialog over the main window, in the survey
// directory, one filter per survey extension; the file chosen, or "".
std::string askSurveyFile();
