#pragma once
// Once a target has been named in a bubble window of a scan, the scan's
// viewpoint is registered to the survey and every scan of the viewpoint is
// told which survey targets it should see, for the next ones to be found.

#include <vector>

class ImageNode;
class QTreeWidget;
class Target;
class TargetMap;

// scanNodes are the loaded scan nodes of the scene and scanNode the one the
// target was named in (null: the first listed). Every listed node's bubble
// windows go into target navigation. The viewpoint of scanNode is
// registered to the survey (the survey targets of the one open model; null
// when there is not exactly one), and only the listed scans of that
// viewpoint take part: the target's name leaves each of them, and with a
// pose from more than one matched target their targets are replaced by the
// survey targets predicted within 53 m that the scan's ranges confirm and
// that face the scanner; without one they keep their targets and nothing is
// predicted. Scans of other viewpoints are left as they are: a pose of this
// viewpoint says nothing of where their targets lie. A predicted target is
// listed in documentList when one is given (the scan was opened on its
// own), else under its scan node. True when the registration succeeded or a
// name was removed.
bool identifyTargetInScans(const std::vector<ImageNode*>& scanNodes, const Target& target, const TargetMap* survey,
    ImageNode* scanNode = nullptr, QTreeWidget* documentList = nullptr);
