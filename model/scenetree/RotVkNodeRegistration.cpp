// Registration of the scene tree: every scan viewpoint is placed in the
// frame of the survey (and of the bundle of all scans' targets) through the
// targets its scans share with them. The solver is the registration core's;
// this file decides which targets are compared, in which order the
// viewpoints go, how often the passes run, where a solved pose is written
// and which messages the user sees.
#include "model/scenetree/RotVkNode.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/BundleConvergence.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/PoseAdjustment.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScanFile.h"
#include "services/Messages.h"
#include "services/Progress.h"
#include "targets/TargetRegistration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>

namespace {

int say(const char* text, int kind) { return rotVkMsg ? rotVkMsg(text, kind) : 1; }

// Registration moves the viewpoints, and the scans with them: the view of
// the model, and the 2D and bubble windows of its scans, draw them where
// they now stand as soon as a registration is over, whatever it came to
// (a cancelled run puts them back).
class RedrawWhenDone {
public:
    explicit RedrawWhenDone(const RotVkNode* node) : view(node ? node->getView() : nullptr) { }
    ~RedrawWhenDone()
    {
        if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
            hooks->refreshAfterOperation();
    }
    RedrawWhenDone(const RedrawWhenDone&) = delete;
    RedrawWhenDone& operator=(const RedrawWhenDone&) = delete;

private:
    threeDrawClass_c* view;
};

// The text of the shown message and of the deferred one for an outcome of
// one registration; either may be empty.
struct RegistrationMessages {
    std::string shown;
    std::string deferred;
};

RegistrationMessages registrationMessages(bool valid, int matches, const std::string& name)
{
    RegistrationMessages m;
    const char* node = name.c_str();
    if (valid) {
        if (matches >= 3) {
            m.shown = formatMessage(
                "%d image targets match against survey.\nThese correspondences will be used to register %s .",
                matches, node);
            return m;
        }
        m.shown = formatMessage("%d image targets match against survey.\nWARNING: Registration is not fully "
                                "constrained!\nThese correspondences will be used to register %s .",
            matches, node);
        if (matches == 2)
            m.deferred = formatMessage("%d image targets match against survey. WARNING: Registration is not fully "
                                       "constrained! These correspondences will be used to register %s .\n",
                matches, node);
        return m;
    }
    if (matches == 0) {
        m.shown = formatMessage("No targets match with the survey.\nThis cannot be used to register %s", node);
        m.deferred = formatMessage("No targets match with the survey. This cannot be used to register %s\n", node);
        return m;
    }
    m.shown = formatMessage("%d targets match with the survey but registration failed.\nCheck targets.", matches);
    m.deferred = m.shown;
    return m;
}

// Shows text as a warning; a text of 1000 characters or more is written to
// the log instead and the short note is shown.
void showOrLog(const std::string& text, const std::string& tooLong)
{
    if (text.size() < 1000) {
        say(text.c_str(), MessageWarningOk);
        return;
    }
    say(tooLong.c_str(), MessageWarningOk);
    logStream() << text << std::endl;
}

// Every used target of a viewpoint that a registration could not place, and
// of its scan nodes, shows a red residual light: where it stands says
// nothing about where it belongs.
void markUnregistered(RotVkNode* viewpoint)
{
    ModelWindowHooks* windows = modelWindowHooks();
    EntityListViewItem* shownIn = nullptr;
    auto mark = [&shownIn](RotVkNode* node) {
        for (auto& entry : node->getTargetMap())
            if (entry.second.useForRegistration) {
                entry.second.trafficLight2 = 2;
                if (entry.second.listItem())
                    shownIn = entry.second.listItem();
            }
    };
    mark(viewpoint);
    for (int i = 0; i < viewpoint->getNumChildren(); ++i)
        mark(viewpoint->getChildNode(i));
    if (windows && shownIn)
        windows->repaintItemList(shownIn);
}

// The poses of every node of a tree, to be put back when a model
// registration fails part way.
class PoseSnapshot {
public:
    explicit PoseSnapshot(RotVkNode& world) { take(&world); }
    void restore() const
    {
        for (const Pose& pose : poses) {
            pose.node->setRT(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.translation.x,
                pose.translation.y, pose.translation.z);
            pose.node->rebuildMatrices();
            pose.node->updateBubbleMatrices();
        }
    }

private:
    // Every node, the fixed children included: moving the bundle onto the
    // survey moves them too.
    void take(RotVkNode* node)
    {
        poses.push_back(Pose(node));
        for (int i = 0; i < node->getNumChildren(); ++i)
            take(node->getChildNode(i));
    }

    struct Pose {
        explicit Pose(RotVkNode* n)
            : node(n)
            , rotation(n->getRotation())
            , translation(n->getTranslation())
        {
        }
        RotVkNode* node;
        Vector3d rotation;
        Vector3d translation;
    };
    std::vector<Pose> poses;
};

// A copy of a target moved by a rigid column-convention transform: its
// position, and its orientation by the rotation alone.
Target placedTarget(const Target& target, const double* pose)
{
    Target copy(target);
    copy.position = transformPoint(target.position, pose);
    if (target.hasOrientation) {
        const Vector3d o(target.orientation);
        copy.orientation = Vector3f(float(pose[0] * o.x + pose[1] * o.y + pose[2] * o.z),
            float(pose[4] * o.x + pose[5] * o.y + pose[6] * o.z),
            float(pose[8] * o.x + pose[9] * o.y + pose[10] * o.z));
    }
    return copy;
}

void setPose(RotVkNode* node, const Vector3d& rotation, const Vector3d& translation)
{
    node->setRT(rotation.x, rotation.y, rotation.z, translation.x, translation.y, translation.z);
    node->rebuildMatrices();
    node->markModelModified();
}

// The column-convention transform of a pose, and the pose of a rigid one.
void poseMatrix(const Vector3d& rotation, const Vector3d& translation, double* out)
{
    makeTransform(rotation, translation, out);
}

// The inverse of a rigid column-convention transform [R t]: [R^T  -R^T t].
void invertRigid(const double* m, double* out)
{
    matIdentity(4, 4, out);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = m[4 * c + r];
    for (int r = 0; r < 3; ++r)
        out[4 * r + 3] = -(out[4 * r] * m[3] + out[4 * r + 1] * m[7] + out[4 * r + 2] * m[11]);
}

// The column-convention transform that maps a node's points into the
// world-view frame.
void toWorldView(const RotVkNode* node, double* column)
{
    double row[16];
    node->getTransfToLevel(row, 1, false);
    matTranspose(4, 4, row, column);
}

// The bundle's target of a viewpoint's target (placed by the viewpoint's
// map into the world-view frame) at a position there.
Target bundleTarget(const Target& seen, const double* pose, const Vector3d& at)
{
    Target target = placedTarget(seen, pose);
    target.position = Vector3f(float(at.x), float(at.y), float(at.z));
    target.useForRegistration = true;
    target.fromSurvey = false;
    target.trafficLight1 = target.trafficLight2 = -1;
    return target;
}

// A viewpoint placed after the passes lends the bundle the used targets
// that neither the bundle nor the survey holds yet, where it puts them, so
// that the viewpoints tried after it can meet them.
void lendTargets(RotVkNode* viewpoint, const TargetMap& survey, TargetMap& bundle)
{
    double pose[16];
    toWorldView(viewpoint, pose);
    for (const auto& own : viewpoint->getTargetMap()) {
        const Target* fixed = survey.findTarget(own.first);
        if (!own.second.useForRegistration || bundle.contains(own.first) || (fixed && fixed->useForRegistration))
            continue;
        bundle.insert(bundleTarget(own.second, pose, transformPoint(Vector3d(own.second.position), pose)));
    }
}

// Rebuilds the bundle from the viewpoints placed in the last pass: every
// used target name that the survey does not fix gets the mean of its
// positions in the world-view frame. Only viewpoints registered from enough
// targets to fix their pose go into it: one held by two targets and a
// made-up vertical can be turned far about the line between them, and its
// other targets would then drag every viewpoint that sees them. Answers the
// deviation of the state the pass leaves: the root mean square distance of
// every placed viewpoint's used targets from their survey or bundle
// positions (targets with neither are left out).
double rebuildBundle(const std::vector<RegisteredViewpoint>& placed, const TargetMap& survey, TargetMap& bundle)
{
    struct Sum {
        Vector3d position;
        int count = 0;
        const Target* first = nullptr;
        const RotVkNode* pose = nullptr; // the node of first
    };
    std::map<std::string, Sum> sums;
    auto surveyFixes = [&](const std::string& name) {
        const Target* s = survey.findTarget(name);
        return s && s->useForRegistration;
    };
    // Each used target of a placed viewpoint where it stands, named by its
    // key in the viewpoint's map.
    std::vector<std::pair<const std::string*, Vector3d>> placedTargets;
    size_t observed = 0;
    for (const RegisteredViewpoint& entry : placed)
        observed += entry.viewpoint->getTargetMap().size();
    placedTargets.reserve(observed);
    for (const RegisteredViewpoint& entry : placed) {
        RotVkNode* viewpoint = entry.viewpoint;
        const bool constrained = entry.matches >= FullyConstrainedMatches;
        double pose[16];
        toWorldView(viewpoint, pose);
        for (const auto& own : viewpoint->getTargetMap()) {
            const Target& t = own.second;
            if (!t.useForRegistration)
                continue;
            const Vector3d world = transformPoint(Vector3d(t.position), pose);
            placedTargets.emplace_back(&own.first, world);
            if (!constrained || surveyFixes(own.first))
                continue;
            Sum& sum = sums[own.first];
            sum.position += world;
            ++sum.count;
            if (!sum.first) {
                sum.first = &t;
                sum.pose = viewpoint;
            }
        }
    }
    bundle.clear();
    for (const auto& entry : sums) {
        double pose[16];
        toWorldView(entry.second.pose, pose);
        bundle.insert(bundleTarget(*entry.second.first, pose, entry.second.position / double(entry.second.count)));
    }
    double sumSquares = 0.0;
    int n = 0;
    for (const auto& entry : placedTargets) {
        const std::string& name = *entry.first;
        const Target* reference = surveyFixes(name) ? survey.findTarget(name) : bundle.findTarget(name);
        if (!reference)
            continue;
        const Vector3d d = entry.second - Vector3d(reference->position);
        sumSquares += dot(d, d);
        ++n;
    }
    return n ? std::sqrt(sumSquares / n) : 0.0;
}

// Where each viewpoint stands: its map into the world-view frame.
using StandPoints = std::map<const RotVkNode*, std::array<double, 16>>;

StandPoints standPoints(const std::vector<RotVkNode*>& viewpoints)
{
    StandPoints out;
    for (const RotVkNode* viewpoint : viewpoints)
        toWorldView(viewpoint, out[viewpoint].data());
    return out;
}

// How far a pass moved the poses: the largest displacement of a used target
// of a placed viewpoint between where its viewpoint stood before the pass
// and where it stands now. A turn counts by how far it carries the targets.
double poseMovement(const std::vector<RegisteredViewpoint>& placed, const StandPoints& before)
{
    double largest = 0.0;
    for (const RegisteredViewpoint& entry : placed) {
        const auto was = before.find(entry.viewpoint);
        if (was == before.end())
            continue;
        double now[16];
        toWorldView(entry.viewpoint, now);
        for (const auto& own : entry.viewpoint->getTargetMap()) {
            if (!own.second.useForRegistration)
                continue;
            const Vector3d p(own.second.position);
            largest = std::max(largest, length(transformPoint(p, now) - transformPoint(p, was->second.data())));
        }
    }
    return largest;
}

// The pose of a node from a column-convention transform into the
// world-view frame.
void setPoseFromColumn(RotVkNode* node, const double* column)
{
    const double rotation[9]
        = { column[0], column[1], column[2], column[4], column[5], column[6], column[8], column[9], column[10] };
    setPose(node, rotationVectorOf(rotation), Vector3d(column[3], column[7], column[11]));
    node->updateBubbleMatrices();
}

// What the user is told of a viewpoint that the least-squares adjustment
// held where the passes placed it.
std::string heldPoseMessage(PoseAdjustment::Held why, const char* name)
{
    switch (why) {
    case PoseAdjustment::Held::Unplaced:
        return formatMessage("%s shares no target with the survey or the other placed viewpoints: the least-squares "
                             "adjustment left it where the passes placed it.\n",
            name);
    case PoseAdjustment::Held::Island:
        return formatMessage("%s shares targets only with viewpoints that reach neither a surveyed target nor the "
                             "viewpoint that gives the frame: together they could stand anywhere, so the "
                             "least-squares adjustment left it where the passes placed it.\n",
            name);
    default:
        return formatMessage("The targets that %s shares with the survey and the other viewpoints lie on or near one "
                             "line, or are too few: they do not fix its pose, so the least-squares adjustment left it "
                             "where the passes placed it.\n",
            name);
    }
}

// Passes that have not settled leave the poses short of the least-squares
// optimum, the farther the longer the chain of viewpoints between the
// surveyed ends (see PoseAdjustment); passes that settled may still stand
// off it along a weakly held direction. Adjusts every placed viewpoint's
// pose at once over its used targets, the survey's fixed, the anchor (the
// datum without a survey) kept; answers the steps taken, 0 when nothing
// moved (no pose is then written). stop is asked between the steps.
// A viewpoint's matches become the number of its targets that the survey or
// another viewpoint places: those hold its adjusted pose. A viewpoint whose
// pose they do not fix keeps the pose the passes gave it, lends the bundle
// none of its targets, and the user is told why; held receives how many.
int finishPoses(std::vector<RegisteredViewpoint>& placed, const TargetMap& survey, const RotVkNode* anchor,
    const std::function<bool()>& stop, int* held)
{
    PoseAdjustment adjustment;
    adjustment.stop = stop;
    std::map<std::string, int> index;
    for (const RegisteredViewpoint& entry : placed) {
        PoseAdjustment::Viewpoint v;
        double pose[16];
        toWorldView(entry.viewpoint, pose);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                v.rotation[size_t(3 * r + c)] = pose[4 * r + c];
        v.translation = Vector3d(pose[3], pose[7], pose[11]);
        v.fixed = entry.viewpoint == anchor;
        for (const auto& own : entry.viewpoint->getTargetMap()) {
            if (!own.second.useForRegistration)
                continue;
            auto found = index.find(own.first);
            if (found == index.end()) {
                found = index.emplace(own.first, int(adjustment.targets.size())).first;
                PoseAdjustment::TargetPoint point;
                const Target* s = survey.findTarget(own.first);
                point.surveyed = s && s->useForRegistration;
                if (point.surveyed)
                    point.position = Vector3d(s->position);
                adjustment.targets.push_back(point);
            }
            v.seen.push_back({ found->second, Vector3d(own.second.position) });
        }
        adjustment.viewpoints.push_back(v);
    }
    std::vector<int> seenBy(adjustment.targets.size(), 0);
    for (const PoseAdjustment::Viewpoint& v : adjustment.viewpoints)
        for (const PoseAdjustment::Observation& o : v.seen)
            ++seenBy[size_t(o.target)];
    for (size_t i = 0; i < placed.size(); ++i)
        placed[i].matches = int(std::count_if(adjustment.viewpoints[i].seen.begin(),
            adjustment.viewpoints[i].seen.end(), [&](const PoseAdjustment::Observation& o) {
                return adjustment.targets[size_t(o.target)].surveyed || seenBy[size_t(o.target)] > 1;
            }));
    int steps = 0;
    const bool adjusted = adjustment.adjust(50, &steps);
    if (held)
        *held = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        const PoseAdjustment::Held why = adjustment.viewpoints[i].held;
        const char* name = placed[i].viewpoint->getName();
        if (why == PoseAdjustment::Held::No) {
            // What an earlier adjustment said of it no longer holds.
            for (PoseAdjustment::Held earlier :
                { PoseAdjustment::Held::Unplaced, PoseAdjustment::Held::Island, PoseAdjustment::Held::Undetermined })
                registrationWarnings().erase(heldPoseMessage(earlier, name));
            continue;
        }
        placed[i].matches = std::min(placed[i].matches, FullyConstrainedMatches - 1);
        registrationWarnings().emplace(heldPoseMessage(why, name), placed[i].viewpoint->getNameString());
        if (held)
            ++*held;
    }
    if (!adjusted || (stop && stop()))
        return 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        const PoseAdjustment::Viewpoint& v = adjustment.viewpoints[i];
        if (v.fixed || v.held != PoseAdjustment::Held::No)
            continue;
        setPose(placed[i].viewpoint, rotationVectorOf(v.rotation.data()), v.translation);
        placed[i].viewpoint->updateBubbleMatrices();
    }
    return steps;
}

// Without a survey the anchor's pose is the frame the user chose. The
// passes register the anchor like any other viewpoint and so move it: every
// placed viewpoint is carried by the rigid motion that brings the anchor
// back to where it stood, which changes no distance between them, and the
// anchor gets its pose back exactly.
void carryBackToAnchor(
    const std::vector<RegisteredViewpoint>& placed, RotVkNode* anchor, const Vector3d& rotation, const Vector3d& translation)
{
    const Vector3d turnedBy = anchor->getRotation() - rotation;
    const Vector3d shiftedBy = anchor->getTranslation() - translation;
    if (dot(turnedBy, turnedBy) == 0.0 && dot(shiftedBy, shiftedBy) == 0.0)
        return;
    double now[16];
    toWorldView(anchor, now);
    double was[16];
    poseMatrix(rotation, translation, was);
    double back[16];
    invertRigid(now, back);
    double motion[16];
    matMul(4, 4, 4, was, back, motion);
    for (const RegisteredViewpoint& entry : placed) {
        if (entry.viewpoint == anchor)
            continue;
        double pose[16];
        toWorldView(entry.viewpoint, pose);
        double carried[16];
        matMul(4, 4, 4, motion, pose, carried);
        setPoseFromColumn(entry.viewpoint, carried);
    }
    setPose(anchor, rotation, translation);
    anchor->updateBubbleMatrices();
}

// Why a viewpoint cannot be placed against the survey and the bundle, as a
// message naming it; empty when it can.
std::string whyNotPlaced(RotVkNode* viewpoint, const TargetMap& survey, const TargetMap& bundle)
{
    TargetMap own;
    viewpoint->collectTargets(own);
    TargetRegistration registration;
    int matches = 0;
    registration.registerImage(survey, bundle, &own, &matches, nullptr, true);
    const char* name = viewpoint->getName();
    if (registration.valid && matches >= FullyConstrainedMatches)
        return std::string();
    if (registration.pairedNames < FullyConstrainedMatches)
        return formatMessage("%s shares %d targets with the survey and the placed viewpoints: too few to place it.\n",
            name, registration.pairedNames);
    if (matches < registration.pairedNames)
        return formatMessage("%s shares %d targets with the survey and the placed viewpoints, but %d of them are not "
                             "laid out as theirs: the layout does not match.\n",
            name, registration.pairedNames, registration.pairedNames - matches);
    return formatMessage("%s shares %d targets with the survey and the placed viewpoints, but its residual against "
                         "them is out of bounds.\n",
        name, registration.pairedNames);
}

// Forgets the warnings that a viewpoint's failed registrations deferred,
// once it is placed after all.
void forgetFailures(RotVkNode* viewpoint)
{
    const std::string name = viewpoint->getNameString();
    auto& warnings = registrationWarnings();
    for (int matches = 0; matches <= int(viewpoint->getTargetMap().size()); ++matches) {
        const auto found = warnings.find(registrationMessages(false, matches, name).deferred);
        if (found != warnings.end() && found->second == name)
            warnings.erase(found);
    }
}

// The bundle's targets, given in the world-view frame, become the bundle
// node's own targets in its frame, each with a browser row under the node.
void storeBundleTargets(RotVkNode* bundleNode, const TargetMap& bundle)
{
    TargetMap& own = bundleNode->getTargetMap();
    own.clear();
    double toWorld[16];
    toWorldView(bundleNode, toWorld);
    double fromWorld[16];
    invertRigid(toWorld, fromWorld);
    for (const auto& entry : bundle)
        own.insert(placedTarget(entry.second, fromWorld));
    bundleNode->setTargetsGathered(true);
    auto* scanNode = dynamic_cast<ImageNode*>(bundleNode);
    for (auto& entry : own) {
        if (scanNode)
            entry.second.setParentNode(scanNode);
        entry.second.idItem();
    }
}

} // namespace

// ---- reference targets and nodes ----

void gatherNodeTargets(RotVkNode* node, TargetMap& map)
{
    if (!node)
        return;
    node->traverseTreeWithTwoArgs(&ThreeDEntity::gatherTargets, &map, 0, 1);
    node->applyToTree(
        [&map](RotVkNode* n) {
            double pose[16];
            toWorldView(n, pose);
            for (const auto& entry : n->getTargetMap())
                map.insert(placedTarget(entry.second, pose));
        },
        1);
}

RotVkNode* findBundleNode(const RotVkNode* world)
{
    if (!world)
        return nullptr;
    if (RotVkNode* node = world->findNodeByItemType(BundleItem))
        return node;
    return world->findNodeByItemType(LockedBundleItem);
}

RotVkNode* findSurveyViewpoint(const RotVkNode* world)
{
    if (!world)
        return nullptr;
    if (RotVkNode* node = world->findNodeByItemType(SurveyViewpointItem))
        return node;
    // Without a browser no item carries the code: the Survey viewpoint of a
    // multi-model view is its first viewpoint, named so.
    const std::vector<RotVkNode*> viewpoints = world->getViewpoints(ViewpointSet::All);
    if (!viewpoints.empty() && world->countViewpoints(ViewpointSet::Scan) < world->countViewpoints()
        && viewpoints.front()->getNameString() == "Survey")
        return viewpoints.front();
    return nullptr;
}

ScanFileSilence::ScanFileSilence()
    : messages(ScanFile::setScanFileMessageCallback([](const char*, int) { return 1; }))
    , progress(scanProgressCallbacks)
{
    scanProgressCallbacks.begin = nullptr;
    scanProgressCallbacks.step = nullptr;
    scanProgressCallbacks.end = nullptr;
}

ScanFileSilence::~ScanFileSilence()
{
    ScanFile::setScanFileMessageCallback(messages);
    scanProgressCallbacks.begin = progress.begin;
    scanProgressCallbacks.step = progress.step;
    scanProgressCallbacks.end = progress.end;
}

int RotVkNode::getItemType() const
{
    ModelWindowHooks* windows = modelWindowHooks();
    return (windows && theTreeObject) ? windows->getItemType(theTreeObject) : 0;
}

std::vector<RotVkNode*> RotVkNode::findNodesWithItemType(int type) const
{
    std::vector<RotVkNode*> found;
    const RotVkNode* world = niveau == 0 ? this : getWorldView();
    if (!world)
        return found;
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All)) {
        if (viewpoint->getItemType() == type)
            found.push_back(viewpoint);
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (viewpoint->getChildNode(i)->getItemType() == type)
                found.push_back(viewpoint->getChildNode(i));
    }
    return found;
}

RotVkNode* RotVkNode::findNodeByItemType(int type) const
{
    const RotVkNode* world = niveau == 0 ? this : getWorldView();
    if (!world)
        return nullptr;
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All)) {
        if (viewpoint->getItemType() == type)
            return viewpoint;
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (viewpoint->getChildNode(i)->getItemType() == type)
                return viewpoint->getChildNode(i);
    }
    return nullptr;
}

void RotVkNode::gatherReferenceTargets(TargetMap& survey, TargetMap& bundle) const
{
    const RotVkNode* world = niveau == 0 ? this : getWorldView();
    if (!world)
        return;
    for (RotVkNode* node : world->findNodesWithItemType(SurveyDataItem))
        gatherNodeTargets(node, survey);
    gatherNodeTargets(findBundleNode(world), bundle);
}

// ---- progress ----

void RotVkNode::startNodeProgress(int total, const std::string& title, bool cancellable)
{
    progressOpen = rotVkStartProgress && rotVkStartProgress(title, total, cancellable ? 1 : 0) == 0;
    progressJoined = !progressOpen && rotVkStartProgress;
    progressCancelled = false;
    if (progressOpen) {
        progressTotal = total;
        progressStep = 0;
    }
}

bool RotVkNode::nodeProgressCancelled()
{
    if (progressCancelled)
        return true;
    if (!progressOpen) {
        // The steps went to a progress that was running already (the box of
        // an opening that gathers its parts): its Cancel is this one's.
        progressCancelled = progressJoined && rotVkProgressStep && rotVkProgressStep() < 0;
        return progressCancelled;
    }
    // Showing the step again lets the box take a click on Cancel.
    if (rotVkUpdateProgress)
        rotVkUpdateProgress(progressStep > 0 ? progressStep - 1 : 0, 0, 0);
    progressCancelled = rotVkProgressStep && rotVkProgressStep() < 0;
    return progressCancelled;
}

void RotVkNode::stepNodeProgress()
{
    if (rotVkUpdateProgress)
        rotVkUpdateProgress(progressStep, 0, 0);
    ++progressStep;
}

void RotVkNode::endNodeProgress()
{
    progressJoined = false;
    if (!progressOpen || !rotVkKillProgress)
        return;
    progressOpen = false;
    progressTotal = progressStep = 0;
    rotVkKillProgress();
}

// ---- one registration ----

TargetMap& RotVkNode::collectTargets(TargetMap& out)
{
    targets.clear();
    for (int i = 0; i < getNumChildren(); ++i) {
        RotVkNode* child = getChildNode(i);
        double pose[16];
        makeTransform(child->getRotation(), child->getTranslation(), pose);
        TargetMap childTargets;
        child->collectTargets(childTargets);
        for (const auto& entry : childTargets)
            targets.insert(placedTarget(entry.second, pose));
    }
    targetsGathered = true;
    if (getNumChildren() > 1)
        for (auto& entry : targets)
            entry.second.idItem();
    out = targets;
    return out;
}

bool RotVkNode::reRegistration(TargetMap& survey, TargetMap& bundle, Vector3d& rotationOut, Vector3d& translationOut,
    RotVkNode* receiver, bool batch, int* matchCount)
{
    if (!receiver)
        receiver = this;
    if (rotVkNodeDebug)
        logStream() << "RotVkNode::reRegistration " << getName() << " being put into Viewpoint "
                    << receiver->getName() << std::endl;
    TargetMap scanTargets;
    collectTargets(scanTargets);
    const RotVkNode* world = getWorldView();
    if (survey.empty() && bundle.empty() && world)
        if (RotVkNode* bundleNode = world->findNodeByItemType(BundleItem))
            gatherNodeTargets(bundleNode, bundle);

    TargetRegistration registration;
    int matches = 0;
    registration.registerImage(survey, bundle, &scanTargets, &matches, nullptr, batch);
    const bool valid = registration.valid;
    if (matchCount)
        *matchCount = matches;

    const RegistrationMessages messages = registrationMessages(valid, matches, getNameString());
    if (!batch) {
        if (!messages.shown.empty())
            say(messages.shown.c_str(), MessageInformation);
    } else if (!messages.deferred.empty()) {
        registrationWarnings().emplace(messages.deferred, getNameString());
    }

    if (valid) {
        setPose(receiver, registration.rotation, registration.translation);
        if (receiver != this)
            setPose(this, Vector3d(0, 0, 0), Vector3d(0, 0, 0));
        rotationOut = registration.rotation;
        translationOut = registration.translation;
        updateBubbleMatrices();
        computeTargetLights(survey, bundle);
    } else {
        rotationOut = Vector3d(0, 0, 0);
        translationOut = Vector3d(0, 0, 0);
    }
    transferTargetOrientations(survey);
    return valid;
}

void RotVkNode::registerInPlace(TargetMap& survey, TargetMap& bundle)
{
    Vector3d rotationOut;
    Vector3d translationOut;
    reRegistration(survey, bundle, rotationOut, translationOut, this, true);
}

void RotVkNode::transferTargetOrientations(TargetMap& survey)
{
    // Orientations are directions: the rotation of the node-to-world map
    // turns them into the survey's frame (its inverse would turn them the
    // other way).
    double toWorld[16];
    toWorldView(this, toWorld);
    for (const auto& entry : targets) {
        const Target& t = entry.second;
        Target* s = survey.findTarget(entry.first);
        if (!s || !t.useForRegistration || !t.hasOrientation)
            continue;
        s->orientation = placedTarget(t, toWorld).orientation;
        s->hasOrientation = true;
    }
}

// ---- passes ----

namespace {

// The order of a Register pass: the viewpoints that share most names with
// the survey go first; of equal ones the later child goes first.
std::vector<RotVkNode*> passOrder(const RotVkNode& world, const TargetMap& survey)
{
    std::multimap<int, RotVkNode*> order;
    for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::Scan)) {
        int shared = 0;
        for (const auto& entry : viewpoint->getTargetMap())
            if (survey.contains(entry.first))
                ++shared;
        order.emplace(shared, viewpoint);
    }
    std::vector<RotVkNode*> out;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        out.push_back(it->second);
    return out;
}

} // namespace

void RotVkNode::registerPass(
    TargetMap& survey, TargetMap& bundle, bool showProgress, std::vector<RegisteredViewpoint>* registered)
{
    if (showProgress) {
        startNodeProgress(getNumChildren() - 2, "Register", true);
        stepNodeProgress();
    }
    for (RotVkNode* viewpoint : passOrder(*this, survey)) {
        if (showProgress) {
            stepNodeProgress();
            if (nodeProgressCancelled())
                break;
        }
        Vector3d rotationOut;
        Vector3d translationOut;
        int matches = 0;
        if (viewpoint->reRegistration(survey, bundle, rotationOut, translationOut, viewpoint, true, &matches)
            && registered)
            registered->push_back({ viewpoint, matches });
    }
    if (showProgress)
        endNodeProgress();
}

int RotVkNode::bundleAdjust(TargetMap& survey, TargetMap& bundle, int passes, std::vector<RotVkNode*>* unregistered)
{
    const ScanFileSilence silence;
    if (passes > 1) {
        startNodeProgress(passes, "Bundle Adjust", true);
        stepNodeProgress();
    }
    RotVkNode* bundleNode = findBundleNode(this);
    bundle.clear();

    // Without a survey the bundle's frame is that of the registration
    // reference (else the first scan viewpoint) as it stands.
    const std::vector<RotVkNode*> viewpoints = getViewpoints(ViewpointSet::Scan);
    RotVkNode* anchor = nullptr;
    if (survey.empty()) {
        for (RotVkNode* viewpoint : viewpoints)
            if (viewpoint->isRegistrationReference())
                anchor = viewpoint;
        if (!anchor && !viewpoints.empty())
            anchor = viewpoints.front();
    }
    const Vector3d anchorRotation = anchor ? anchor->getRotation() : Vector3d(0, 0, 0);
    const Vector3d anchorTranslation = anchor ? anchor->getTranslation() : Vector3d(0, 0, 0);

    // The loop ends when the poses have settled, not when the deviation
    // has: see BundleConvergence.
    BundleConvergence convergence;
    double deviation = 0.0;
    int run = 0;
    double lastMove = 0.0;
    bool settled = false;
    std::vector<RegisteredViewpoint> placed;
    std::vector<const RotVkNode*> placedBefore;
    // Every viewpoint some pass placed, with its matches then: on a long
    // corridor a viewpoint whose neighbours drifted can fail a late pass
    // and still belongs in the adjustment that finishes the run.
    std::map<RotVkNode*, int> everPlaced;
    for (int k = 0; k < passes; ++k) {
        if (passes > 1) {
            if (k == 1)
                logMeasurement(formatMessage("Initial Deviation: %f m", deviation));
            stepNodeProgress();
            if (nodeProgressCancelled())
                break;
        }
        const StandPoints before = standPoints(viewpoints);
        placed.clear();
        registerPass(survey, bundle, passes == 1, &placed);
        ++run;
        if (anchor && std::none_of(placed.begin(), placed.end(), [anchor](const RegisteredViewpoint& p) {
                return p.viewpoint == anchor;
            }))
            placed.push_back({ anchor, FullyConstrainedMatches });
        deviation = rebuildBundle(placed, survey, bundle);
        for (const RegisteredViewpoint& p : placed)
            everPlaced[p.viewpoint] = p.matches;
        if (nodeProgressCancelled())
            break;

        // While viewpoints still join or leave, the bundle they make is not
        // the one the earlier moves were heading for.
        std::vector<const RotVkNode*> placedNow;
        for (const RegisteredViewpoint& p : placed)
            placedNow.push_back(p.viewpoint);
        std::sort(placedNow.begin(), placedNow.end());
        if (placedNow != placedBefore)
            convergence.reset();
        placedBefore.swap(placedNow);
        lastMove = poseMovement(placed, before);
        settled = convergence.converged(lastMove);
        if (settled)
            break;
    }

    // The passes end near the least-squares optimum, not at it: one
    // adjustment of all poses together finishes the run. Then the
    // viewpoints no pass could place (their targets' positions in the
    // bundle drifted too far apart, as where the fronts from the two ends
    // of a surveyed corridor meet) are tried once more against the survey
    // and the adjusted bundle, each one placed lending its targets to those
    // after it, and the adjustment is made again with them.
    int finishingSteps = 0;
    int placedLate = 0;
    int heldPoses = 0;
    const auto cancelled = [this] { return nodeProgressCancelled(); };
    if (passes > 1 && !nodeProgressCancelled()) {
        std::vector<RegisteredViewpoint> candidates;
        for (RotVkNode* viewpoint : viewpoints)
            if (everPlaced.count(viewpoint))
                candidates.push_back({ viewpoint, everPlaced[viewpoint] });
        if (anchor)
            carryBackToAnchor(candidates, anchor, anchorRotation, anchorTranslation);
        finishingSteps = finishPoses(candidates, survey, anchor, cancelled, &heldPoses);
        placed.swap(candidates);
        deviation = rebuildBundle(placed, survey, bundle);
        for (bool more = true; more && !nodeProgressCancelled();) {
            more = false;
            for (RotVkNode* viewpoint : passOrder(*this, survey)) {
                if (everPlaced.count(viewpoint))
                    continue;
                const Vector3d rotation = viewpoint->getRotation();
                const Vector3d translation = viewpoint->getTranslation();
                Vector3d rotationOut;
                Vector3d translationOut;
                int matches = 0;
                if (!viewpoint->reRegistration(survey, bundle, rotationOut, translationOut, viewpoint, true, &matches))
                    continue;
                if (matches < FullyConstrainedMatches) {
                    // Not determined by its targets: it keeps its pose.
                    setPose(viewpoint, rotation, translation);
                    viewpoint->updateBubbleMatrices();
                    continue;
                }
                everPlaced[viewpoint] = matches;
                placed.push_back({ viewpoint, matches });
                ++placedLate;
                more = true;
                lendTargets(viewpoint, survey, bundle);
            }
            if (more) {
                finishingSteps += finishPoses(placed, survey, anchor, cancelled, &heldPoses);
                deviation = rebuildBundle(placed, survey, bundle);
            }
        }
        if (!nodeProgressCancelled())
            for (const RegisteredViewpoint& p : placed)
                p.viewpoint->computeTargetLights(survey, bundle);
    }
    if (nodeProgressCancelled()) {
        endNodeProgress();
        return run;
    }
    // The logs tell the state the user is left with, whether the poses
    // settled or the passes ran out, and what finished the run.
    if (passes > 1) {
        logMeasurement(formatMessage("Final Deviation: %f m", deviation));
        logMeasurement(formatMessage("Terminated after: %d loops", run - 1));
        if (!settled)
            logMeasurement(formatMessage(
                "The poses had not settled: the last pass still moved them by %.2f mm", lastMove * 1000.0));
        if (finishingSteps)
            logMeasurement(
                formatMessage("Finished by a least-squares adjustment of the poses in %d steps", finishingSteps));
        else if (settled)
            logMeasurement("Finished by the passes: the poses settled");
        else
            logMeasurement("Finished by the passes: no least-squares adjustment of the poses could be made");
        if (placedLate)
            logMeasurement(formatMessage(
                "%d viewpoints that no pass could place were placed against the adjusted bundle", placedLate));
        if (heldPoses == 1)
            logMeasurement("1 viewpoint whose targets do not fix its pose was left where the passes placed it");
        else if (heldPoses > 1)
            logMeasurement(formatMessage(
                "%d viewpoints whose targets do not fix their poses were left where the passes placed them",
                heldPoses));
        endNodeProgress();
    }
    if (bundleNode)
        storeBundleTargets(bundleNode, bundle);
    // What a pass could not do for a viewpoint that is placed in the end
    // no longer holds.
    if (passes > 1)
        for (const RegisteredViewpoint& p : placed)
            forgetFailures(p.viewpoint);
    for (RotVkNode* viewpoint : viewpoints)
        if (std::none_of(placed.begin(), placed.end(),
                [viewpoint](const RegisteredViewpoint& p) { return p.viewpoint == viewpoint; })) {
            if (unregistered)
                unregistered->push_back(viewpoint);
            // Why it is left out, beside the warnings of its passes.
            if (passes > 1) {
                const std::string reason = whyNotPlaced(viewpoint, survey, bundle);
                if (!reason.empty())
                    registrationWarnings().emplace(reason, viewpoint->getNameString());
            }
        }
    return run;
}

// ---- commands ----

RotVkNode* RotVkNode::ensureBundleNode(bool force)
{
    RotVkNode* world = niveau == 0 ? this : getWorldView();
    RotVkNode* bundleNode = findBundleNode(world);
    ModelWindowHooks* windows = modelWindowHooks();
    if (!force && (!windows || windows->activeDisciplineName() != "Miscellaneous"))
        return bundleNode;
    if (bundleNode)
        return bundleNode;
    RotVkNode* surveyViewpoint = findSurveyViewpoint(world);
    if (!surveyViewpoint)
        return nullptr;
    auto* node = new ImageNode(surveyViewpoint->getView(), surveyViewpoint, "ImageNode");
    node->setName("Bundle");
    if (windows) {
        windows->makeNodeItems(*node);
        if (node->getTreeObject())
            windows->setItemType(node->getTreeObject(), BundleItem);
    }
    return node;
}

void RotVkNode::propagate(bool fromMenu)
{
    // The whole pose goes into the children, so that nothing moves in the
    // world; only the Survey viewpoint keeps its pose when the bundle is put
    // onto the survey.
    const RotVkNode* surveyViewpoint = (!fromMenu && niveau == 0) ? findSurveyViewpoint(this) : nullptr;
    for (int i = 0; i < getNumChildren(); ++i) {
        RotVkNode* child = getChildNode(i);
        if (child == surveyViewpoint)
            continue;
        composeTransforms(child->getRotationMatrix(), rotationMatrix, child->getTranslationMatrix(),
            translationMatrix, child->getRotationMatrix(), child->getTranslationMatrix());
        child->refreshVectorsFromMatrices();
        child->updateBubbleMatrices();
    }
    setPose(this, Vector3d(0, 0, 0), Vector3d(0, 0, 0));
    updateTrafficLight();
}

void RotVkNode::makeRegistrationReference()
{
    if (niveau != 1)
        return;
    if (RotVkNode* world = getWorldView())
        for (int i = 0; i < world->getNumChildren(); ++i)
            world->getChildNode(i)->setRegistrationReference(false);
    setRegistrationReference(true);
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->refreshBrowser();
}

namespace {

// How far the used targets of the viewpoints lie, as the viewpoints now
// stand, from their surveyed positions (without any, from the bundle's): the
// root mean square distance over the targets that have one.
struct TargetDeviation {
    const char* reference = "survey";
    double rms = 0.0; // metres
    int count = 0;
};

TargetDeviation deviationOfTargets(
    const std::vector<RotVkNode*>& viewpoints, const TargetMap& survey, const TargetMap& bundle)
{
    TargetDeviation deviation;
    for (const TargetMap* reference : { &survey, &bundle }) {
        double sumSquares = 0.0;
        for (RotVkNode* viewpoint : viewpoints) {
            double pose[16];
            toWorldView(viewpoint, pose);
            for (const auto& own : viewpoint->getTargetMap()) {
                const Target* fixed = reference->findTarget(own.first);
                if (!own.second.useForRegistration || !fixed || !fixed->useForRegistration)
                    continue;
                const Vector3d d = transformPoint(Vector3d(own.second.position), pose) - Vector3d(fixed->position);
                sumSquares += dot(d, d);
                ++deviation.count;
            }
        }
        if (deviation.count > 0) {
            deviation.rms = std::sqrt(sumSquares / deviation.count);
            deviation.reference = reference == &survey ? "survey" : "bundle";
            break;
        }
    }
    return deviation;
}

// Tells the user, on the status line and in the measurement log, how far
// the registered targets lie from their reference, in millimetres.
void reportDeviation(const std::string& what, const TargetDeviation& deviation)
{
    if (deviation.count == 0)
        return;
    const std::string text = formatMessage("%s: deviation from the %s %.1f mm (root mean square of %d targets)",
        what.c_str(), deviation.reference, deviation.rms * 1000.0, deviation.count);
    showStatusMessage(text.c_str());
    logMeasurement(text.c_str());
}

} // namespace

void RotVkNode::registerWithTargets()
{
    if (niveau != 1)
        return;
    RotVkNode* world = getWorldView();
    if (!world)
        return;
    // The viewpoint keeps its pose until a registration replaces it.
    TargetMap survey;
    TargetMap bundle;
    for (RotVkNode* node : world->findNodesWithItemType(SurveyDataItem))
        gatherNodeTargets(node, survey);
    RotVkNode* bundleNode = findBundleNode(world);
    if (bundleNode) {
        gatherNodeTargets(bundleNode, bundle);
    } else if (!findSurveyViewpoint(world)) {
        say("No Survey Node Present", MessageError);
        return;
    } else {
        world->ensureBundleNode(true);
    }

    const RedrawWhenDone redraw(world);
    registeringWithTargets = true;
    Vector3d rotationOut;
    Vector3d translationOut;
    if (reRegistration(survey, bundle, rotationOut, translationOut, this, false))
        reportDeviation(getNameString(), deviationOfTargets({ this }, survey, bundle));
    updateTrafficLight();
    if (bundleNode && bundleNode->getItemType() == BundleItem)
        bundleNode->computeTargetLights(bundle, TargetMap());
    registeringWithTargets = false;

    if (ModelWindowHooks* windows = modelWindowHooks(); windows && theTreeObject)
        windows->setItemType(theTreeObject, RegisteredViewpointItem);
}

bool RotVkNode::updateScanHeaders(bool silent)
{
    if (niveau != 0)
        return false;
    if (silent) {
        // A probe must not touch the files: the first scan file found tells
        // whether the headers can be written at all.
        for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::Scan))
            for (int i = 0; i < viewpoint->getNumChildren(); ++i)
                if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i))) {
                    const int writable = node->scanRegistrationWritable();
                    if (writable >= 0)
                        return writable == 1;
                }
        return true;
    }
    startNodeProgress(getNumChildren(), "Updating Scan Headers");
    stepNodeProgress();
    const bool prompts = scanFilePromptsEnabled;
    scanFilePromptsEnabled = false;
    for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::Scan)) {
        stepNodeProgress();
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                node->writeScanRegistration(false);
    }
    scanFilePromptsEnabled = prompts;
    endNodeProgress();
    return true;
}

bool RotVkNode::registerModel(int mode)
{
    if (niveau != 0)
        return false;
    const bool registering = mode == 0 || mode == 1;
    const bool adjusting = mode == 1 || mode == 2;
    registrationWarnings().clear();

    if (say("       You are about to register the entire model\nThe transforms will be written back to the "
            "source images.\n                Do you wish to continue?",
            MessageWarningYesNo)
        == 0)
        return false;
    const RedrawWhenDone redraw(this);
    const bool writable = updateScanHeaders(true);
    if (!writable
        && say("Scans are read-only.  Registration data cannot be written.\nDo you wish to continue?",
               MessageWarningYesNo)
            == 0)
        return false;

    TargetMap survey;
    TargetMap bundle;
    const std::vector<RotVkNode*> surveyNodes = findNodesWithItemType(SurveyDataItem);
    for (RotVkNode* node : surveyNodes)
        gatherNodeTargets(node, survey);
    RotVkNode* bundleNode = findBundleNode(this);
    const bool locked = bundleNode && bundleNode->getItemType() == LockedBundleItem;

    // Nothing changes before it is known that the bundle has a place to go.
    if ((!bundleNode || (registering && !locked)) && !findSurveyViewpoint(this)) {
        say("No Survey Node Present", MessageError);
        return false;
    }
    // Registering alone, without a locked bundle, places the scans on the
    // survey's targets: with none there is nothing to place them on, and
    // the scan headers are not rewritten for nothing.
    if (mode == 0 && !locked && survey.empty()) {
        say("The model holds no survey data: no scan can be registered to the survey.\nNothing was changed and no "
            "scan header was written.",
            MessageError);
        return false;
    }
    // A fresh registration makes a fresh bundle; the old one's targets come
    // back when the user cancels.
    TargetMap bundleBefore;
    if (registering && !locked && bundleNode) {
        gatherNodeTargets(bundleNode, bundleBefore);
        bundleNode->clearNode();
        delete bundleNode;
        bundleNode = nullptr;
    }
    progressCancelled = false;

    const PoseSnapshot before(*this);
    bool failed = false;
    if (locked) {
        TargetMap bundleOwn = bundleNode->getTargetMap();
        if (!surveyNodes.empty()) {
            int shared = 0;
            for (const auto& entry : survey)
                if (bundleOwn.contains(entry.first))
                    ++shared;
            if (shared <= 1)
                say(formatMessage("%d bundle targets match against survey.\nThis cannot be used to register the "
                                  "bundle to the survey.",
                        shared),
                    MessageInformation);
            else if (shared == 2)
                say(formatMessage("%d bundle targets match against survey.\nWARNING: Registration is not fully "
                                  "constrained!\nThese correspondences will be used to register the bundle to the "
                                  "survey.",
                        shared),
                    MessageInformation);
            if (shared < 2) {
                failed = true;
            } else {
                TargetRegistration registration;
                int matches = 0;
                registration.registerImage(survey, bundleOwn, nullptr, &matches, nullptr, false);
                if (registration.valid) {
                    std::cout << "poseR.sr: " << registration.rotation << std::endl;
                    std::cout << "poseR.st: " << registration.translation << std::endl;
                    // The scans were placed in the bundle's frame as it stood;
                    // only the change of the bundle's pose moves them.
                    double solved[16];
                    double current[16];
                    double currentInverse[16];
                    double change[16];
                    poseMatrix(registration.rotation, registration.translation, solved);
                    poseMatrix(bundleNode->getRotation(), bundleNode->getTranslation(), current);
                    invertRigid(current, currentInverse);
                    matMul(4, 4, 4, solved, currentInverse, change);
                    Vector3d changeRotation;
                    Vector3d changeTranslation;
                    splitTransform(change, changeRotation, changeTranslation);
                    setPose(this, changeRotation, changeTranslation);
                    propagate(false);
                    setPose(bundleNode, registration.rotation, registration.translation);
                    ensureBundleNode(true);
                } else {
                    say("Registration of bundle to survey failed.  The bundle targets do not match the survey.",
                        MessageInformation);
                    failed = true;
                }
            }
        }
        bundle.clear();
    } else if (!bundleNode) {
        ensureBundleNode(true);
    }

    if (failed) {
        before.restore();
        return false;
    }
    std::vector<RotVkNode*> unregistered;
    if (!locked) {
        if (registering && !surveyNodes.empty())
            bundleAdjust(survey, bundle, 1, &unregistered);
        if (adjusting && !progressCancelled) {
            unregistered.clear();
            bundleAdjust(survey, bundle, 200, &unregistered);
        }
    }
    if (progressCancelled) {
        // Everything goes back as it was: the poses, the bundle's targets
        // and the lights; no scan header is written.
        before.restore();
        if (RotVkNode* fresh = findBundleNode(this); fresh && !bundleBefore.empty())
            storeBundleTargets(fresh, bundleBefore);
        updateTrafficLights();
        showStatusMessage("Registration cancelled: every viewpoint keeps its previous placement.");
        logStream() << "RotVkNode::registerModel ==> "
                    << (operationsStopRequested() ? "stopped: the program was told to quit" : "cancelled by the user")
                    << std::endl;
        return false;
    }
    updateTrafficLights();
    if (!locked) {
        std::vector<RotVkNode*> registered;
        for (RotVkNode* viewpoint : getViewpoints(ViewpointSet::Scan))
            if (std::find(unregistered.begin(), unregistered.end(), viewpoint) == unregistered.end())
                registered.push_back(viewpoint);
        reportDeviation("Registration", deviationOfTargets(registered, survey, bundle));
    }
    for (RotVkNode* viewpoint : unregistered)
        markUnregistered(viewpoint);
    if (writable)
        updateScanHeaders(false);

    if (!registrationWarnings().empty()) {
        std::string text = "The following warnings were suppressed during registration:\n";
        for (const auto& entry : registrationWarnings())
            text += entry.second + " : " + entry.first;
        showOrLog(
            text, "Warnings were suppressed during registration, too many to display here.  See log file for details.");
    }
    // A run that leaves a viewpoint where it was has not registered the
    // model: it says which ones, and does not count as done.
    if (!unregistered.empty()) {
        std::string text = "The following viewpoints could not be registered and keep their previous placement:\n";
        for (const RotVkNode* viewpoint : unregistered)
            text += viewpoint->getNameString() + "\n";
        logStream() << text;
        showOrLog(text,
            formatMessage("%d viewpoints could not be registered and keep their previous placement.  See log file "
                          "for details.",
                int(unregistered.size())));
        return false;
    }
    return true;
}
