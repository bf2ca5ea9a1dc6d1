#pragma once
// Once a target has been named in a bubble window of a scan, the scan's
// viewpoint is registered to the survey and every scan of the viewpoint is
// told which survey targets it should see, for the next ones to be found.

#include <vector>

class ImageNode;
class Target;
class TargetMap;

// Every node's bubble windows go into target navigation and the target's
// name leaves each node's scan; then the first node's viewpoint is
// registered to the survey (the survey targets of the one open model; null
// when there is not exactly one). With a pose from more than one matched
// target each scan's targets are replaced by the survey targets predicted
// within 53 m that the scan's ranges confirm and that face the scanner;
// without one every scan keeps its targets and nothing is predicted.
// True when the registration succeeded or a name was removed.
bool identifyTargetInScans(const std::vector<ImageNode*>& scanNodes, const Target& target, const TargetMap* survey);
