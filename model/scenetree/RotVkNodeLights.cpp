// Target traffic lights: every used target of a scan node or viewpoint gets
// a consistency light (how well its distances to the other matched targets
// agree with the reference's) and a residual light (how far it lies from its
// reference after registration), each green, yellow or red against the
// view's registration threshold.
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/ModelDocument.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// 0 green below the limit, 1 yellow below twice the limit, else 2 red.
int light(double value, double limit)
{
    if (value < limit)
        return 0;
    return value < 2.0 * limit ? 1 : 2;
}

struct Judge {
    double threshold = 0.003;
    bool angular = false;
    double angle = 0.0; // what the threshold subtends at 10 m

    // The residual light of a target at own (node frame) whose reference is
    // at expected; -1 when not eligible. A residual beyond ten limits brings
    // the target's row into view whatever its light.
    int residual(const Target& target, const Vector3d& own, const Vector3d& expected, bool eligible) const
    {
        double q = 0.0;
        double limit = threshold;
        const double range = length(own);
        if (angular && range > 10.0) {
            q = std::fabs(std::atan(length(own - expected) / range));
            limit = angle;
        } else {
            q = length(own - expected);
        }
        if (q > 10.0 * limit)
            if (ModelWindowHooks* windows = modelWindowHooks(); windows && target.listItem())
                windows->ensureItemVisible(target.listItem());
        return eligible ? light(q, limit) : -1;
    }
};

} // namespace

bool RotVkNode::computeTargetLights(
    const TargetMap& first, const TargetMap& second, std::vector<std::pair<double, std::string>>* results)
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows || windows->activeDisciplineName() != "Registration") {
        for (auto& entry : targets)
            entry.second.trafficLight1 = entry.second.trafficLight2 = -1;
        return true;
    }
    std::vector<std::pair<double, std::string>> local;
    std::vector<std::pair<double, std::string>>& values = results ? *results : local;
    const size_t firstNew = values.size();

    // The reference sets are in the world-view frame; they are compared in
    // the node's frame.
    double toWorld[16];
    getTransfToLevel(toWorld, 1, false);
    double fromWorldRow[16];
    if (!minv(4, toWorld, fromWorldRow))
        matIdentity(4, 4, fromWorldRow);
    double fromWorld[16];
    matTranspose(4, 4, fromWorldRow, fromWorld);

    std::vector<std::string> names;
    std::vector<Vector3d> own;
    std::vector<Vector3d> reference;
    std::map<std::string, Vector3d> expected; // the first reference of each name
    for (auto& entry : targets) {
        Target& t = entry.second;
        if (!t.useForRegistration) {
            t.trafficLight1 = t.trafficLight2 = -1;
            continue;
        }
        for (const TargetMap* set : { &first, &second }) {
            const Target* r = set->findTarget(entry.first);
            if (!r || !r->useForRegistration)
                continue;
            const Vector3d p = transformPoint(Vector3d(r->position), fromWorld);
            names.push_back(entry.first);
            own.push_back(Vector3d(t.position));
            reference.push_back(p);
            expected.emplace(entry.first, p);
        }
    }
    std::vector<double> means;
    meanDistanceMismatch(own, reference, means);
    for (size_t i = 0; i < means.size(); ++i)
        values.emplace_back(means[i], names[i]);

    Judge judge;
    if (const ModelDocument* model = getDocument())
        judge.threshold = model->registrationThreshold(judge.angular);
    judge.angle = std::fabs(std::atan(0.1 * judge.threshold));

    EntityListViewItem* shownIn = nullptr;
    for (size_t i = firstNew; i < values.size(); ++i) {
        const std::string& name = values[i].second;
        Target* p = targets.findTarget(name);
        if (!p)
            continue;
        const Target* inSecond = second.findTarget(name);
        bool eligible = first.contains(name) || (inSecond && (inSecond->fromSurvey || registeringWithTargets));
        if (p->entityType == TargetEntityLoose) {
            eligible = false;
            p->trafficLight1 = -1;
        } else {
            p->trafficLight1 = eligible ? light(values[i].first, judge.threshold) : -1;
        }
        const Vector3d k(p->position);
        const auto e = expected.find(name);
        if (length(k) >= 0.001 && e != expected.end())
            p->trafficLight2 = judge.residual(*p, k, e->second, eligible);
        if (p->listItem())
            shownIn = p->listItem();
    }
    if (values.size() == firstNew) {
        // Fewer than two matches: no consistency to judge, and the residual
        // of a lone match is judged without asking whether it is eligible.
        for (auto& entry : targets) {
            Target& p = entry.second;
            const Vector3d k(p.position);
            if (length(k) < 0.001)
                continue;
            const auto e = expected.find(entry.first);
            p.trafficLight2 = e != expected.end() ? judge.residual(p, k, e->second, true) : -1;
        }
    }
    if (shownIn)
        windows->repaintItemList(shownIn);
    return true;
}

void RotVkNode::computeNodeLights()
{
    const RotVkNode* world = getWorldView();
    TargetMap survey;
    TargetMap bundle;
    if (world)
        world->gatherReferenceTargets(survey, bundle);
    if (getItemType() == SurveyDataItem)
        computeTargetLights(bundle, TargetMap());
    else if (this == findBundleNode(world))
        computeTargetLights(survey, TargetMap());
    else
        computeTargetLights(survey, bundle);
}

bool RotVkNode::updateTrafficLight()
{
    if (niveau == 0) {
        startNodeProgress(getNumChildren(), "Updating Traffic Lights");
        stepNodeProgress();
        for (int i = 0; i < getNumChildren(); ++i) {
            stepNodeProgress();
            getChildNode(i)->computeNodeLights();
        }
        endNodeProgress();
    } else if (niveau == 1) {
        for (int i = 0; i < getNumChildren(); ++i)
            getChildNode(i)->computeNodeLights();
        computeNodeLights();
    }
    return true;
}

bool RotVkNode::updateTrafficLights()
{
    const RotVkNode* world = niveau == 0 ? this : getWorldView();
    if (!world)
        return true;
    TargetMap survey;
    TargetMap bundle;
    world->gatherReferenceTargets(survey, bundle);
    const std::vector<RotVkNode*> surveyNodes = world->findNodesWithItemType(SurveyDataItem);
    const RotVkNode* unlockedBundle = world->findNodeByItemType(BundleItem);
    auto isSurveyNode = [&](const RotVkNode* node) {
        return std::find(surveyNodes.begin(), surveyNodes.end(), node) != surveyNodes.end();
    };

    startNodeProgress(world->getNumChildren(), "Updating Traffic Lights");
    stepNodeProgress();
    for (int i = 0; i < world->getNumChildren(); ++i) {
        stepNodeProgress();
        RotVkNode* v = world->getChildNode(i);
        for (int j = 0; j < v->getNumChildren(); ++j) {
            auto* u = dynamic_cast<ImageNode*>(v->getChildNode(j));
            if (!u)
                continue;
            const bool reference = isSurveyNode(u) || u == unlockedBundle;
            // A scan is loaded for its targets only for the time it takes,
            // and never when its file is known to be missing.
            bool loadedHere = false;
            if (!reference && !u->hasScan() && u->getScanFileFound()) {
                if (rotVkNodeDebug)
                    logStream() << "RotVkNode::getName" << std::endl;
                u->loadScan(u->getNameString().c_str(), {}, true);
                loadedHere = u->hasScan();
            }
            u->rebuildTargetMap();
            if (isSurveyNode(u))
                u->computeTargetLights(bundle, TargetMap());
            else if (u == unlockedBundle)
                u->computeTargetLights(survey, TargetMap());
            else
                u->computeTargetLights(survey, bundle);
            if (loadedHere)
                u->unloadImage();
        }
        if (v->getNumChildren() > 0)
            v->computeTargetLights(survey, bundle);
    }
    endNodeProgress();

    SceneViewHooks* hooks = sceneViewHooks(view);
    if (hooks && view)
        hooks->refreshBrowser();
    return true;
}

void RotVkNode::updateLightsOfHeldTargets()
{
    RotVkNode* world = niveau == 0 ? this : getWorldView();
    if (!world)
        return;
    for (int i = 0; i < world->getNumChildren(); ++i)
        world->getChildNode(i)->updateTrafficLight();
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (hooks && view)
        hooks->refreshBrowser();
}

EntityListViewItem* RotVkNode::refreshStatusItem(RotVkNode* node)
{
    if (!node)
        return nullptr;
    node->updateTrafficLight();
    EntityListViewItem* item = node->getTreeObject();
    if (item)
        if (ModelWindowHooks* windows = modelWindowHooks())
            windows->repaintItemList(item);
    return item;
}

void refreshNodeTrafficLight(RotVkNode* node)
{
    if (node)
        node->updateTrafficLight();
}
