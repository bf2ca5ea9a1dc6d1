#pragma once
// What registration, the traffic lights and the model report share about
// reference targets and the fixed nodes of a world view.

#include "scanimage/ScanCallbacks.h"

class RotVkNode;
class TargetMap;

// Fewer matched targets than this leave a viewpoint's pose not fully
// constrained (the solver makes up the rest).
constexpr int FullyConstrainedMatches = 3;

// A viewpoint that a Register pass placed, and from how many matched
// targets.
struct RegisteredViewpoint {
    RotVkNode* viewpoint;
    int matches;
};

// Adds to map what the model objects of node and its descendants give
// through their target-gathering hook, then the own targets of node and of
// every descendant, placed in the world-view frame. An insert never
// replaces a name already in the map.
void gatherNodeTargets(RotVkNode* node, TargetMap& map);

// The Bundle node of a world view: the unlocked one, else the locked one;
// null when there is none.
RotVkNode* findBundleNode(const RotVkNode* world);

// The Survey viewpoint: the node whose item says so, else (without a
// browser) the first viewpoint of a multi-model world view when it is named
// "Survey"; null when there is none.
RotVkNode* findSurveyViewpoint(const RotVkNode* world);

// While it lives, the scan files ask nothing (every question is answered
// yes) and show no progress; the callbacks in force before come back after.
class ScanFileSilence {
public:
    ScanFileSilence();
    ~ScanFileSilence();
    ScanFileSilence(const ScanFileSilence&) = delete;
    ScanFileSilence& operator=(const ScanFileSilence&) = delete;

private:
    int (*messages)(const char* text, int flag);
    ScanProgressCallbacks progress;
};
