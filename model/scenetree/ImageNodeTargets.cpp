// The targets of a scan node: the node's target map mirrors the loaded
// scan's targets, the user's edits reach the scan by name and are recorded
// so that they are written back into the scan file.
#include "model/scenetree/ImageNode.h"

#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "scanimage/ScanObject.h"

#include <cmath>
#include <iostream>
#include <map>
#include <new>

// Returns true only when a name, a position or a use flag differs from before; without a loaded
// scan it returns false and leaves the map alone. The map is emptied and refilled, so pointers to
// its entries must not be held across the call.
bool ImageNode::rebuildTargetMap()
{
    if (!imageInterface)
        return false;
    struct Held {
        Vector3f position;
        bool used;
        qint32 lights[2];
    };
    std::map<std::string, Held> before;
    for (const auto& entry : targets)
        before.emplace(entry.first,
            Held { entry.second.position, entry.second.useForRegistration,
                { entry.second.trafficLight1, entry.second.trafficLight2 } });
    targets.clear();
    // The scan's own targets take what the report kept of them first, so
    // that a rename in the scan's window keeps it too.
    if (TargetMap* own = imageInterface->getTargetMap())
        attachUnreadTargets(*own);
    imageInterface->copyTargetsInto(targets);
    attachUnreadTargets(targets);
    targetsGathered = true;
    // The size test catches a target that went away, which the loop cannot see: with A and B
    // before and only A now, A matches but 2 != 1 reports the change.
    bool changed = before.size() != targets.size();
    for (auto& entry : targets) {
        Target& target = entry.second;
        const auto was = before.find(entry.first);
        if (was != before.end() && was->second.position.x == target.position.x
            && was->second.position.y == target.position.y && was->second.position.z == target.position.z
            && was->second.used == target.useForRegistration) {
            // The lights survive only for a target whose name, position and use flag are all
            // unchanged; any other keeps what the copy from the scan brought.
            target.trafficLight1 = was->second.lights[0];
            target.trafficLight2 = was->second.lights[1];
        } else {
            changed = true;
        }
        target.setParentNode(this);
        target.idItem();
    }
    return changed;
}

// The result tells whether there was a scan to read, not whether anything changed.
bool ImageNode::reloadTargets()
{
    if (!imageInterface)
        return false;
    rebuildTargetMap();
    return true;
}

void ImageNode::removeTarget(const std::string& name)
{
    targets.erase(name);
    if (imageInterface)
        imageInterface->removeTarget(name);
    targetsChanged = true;
}

void ImageNode::updateTarget(const std::string& oldName, const std::string& newName)
{
    attachUnreadTargets(targets);
    Target* target = targets.findTarget(oldName);
    if (!target)
        return;
    // A refused name (another target holds it, or a rename is already on
    // its way to the scan) changes nothing: not the scan, not the map and
    // not the browser row.
    if (!target->setName(newName.c_str(), false))
        return;
    // The entry moves under its new key and gets a row with the new name.
    target->rekeyRenamedTarget();
    targetsChanged = true;
}

// Works on the scan's list; the node's own map is not touched here and takes over the new name
// when it is next rebuilt.
void ImageNode::renameScanTarget(const std::string& oldName, const std::string& newName)
{
    if (!imageInterface)
        return;
    if (TargetMap* own = imageInterface->getTargetMap())
        attachUnreadTargets(*own);
    imageInterface->renameTarget(oldName, newName);
    targetsChanged = true;
}

void renameScanNodeTarget(ImageNode* node, const std::string& oldName, const std::string& newName)
{
    if (node)
        node->renameScanTarget(oldName, newName);
}

// Writes the flag straight into the node's map, and only for a SurveyDataItem; unlike setTargetUse
// it changes neither the scan nor targetsChanged. The result is true on every path, so it does not
// tell whether the name was found.
bool ImageNode::setTargetUsed(const std::string& name, bool used)
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (!theTreeObject || !windows)
        return true;
    const int type = windows->getItemType(theTreeObject);
    if (type == SurveyDataItem) {
        if (Target* target = targets.findTarget(name))
            target->useForRegistration = used;
        updateTrafficLight();
    } else if (type == BundleItem) {
        std::cout << "Bundle" << std::endl;
    }
    return true;
}

void ImageNode::setTargetUse(const std::string& name, bool use)
{
    if (imageInterface) {
        if (TargetMap* list = imageInterface->getTargetMap())
            if (Target* target = list->findTarget(name))
                target->setUseForRegistration(use);
    } else {
        if (Target* target = targets.findTarget(name))
            target->setUseForRegistration(use);
        ThreeDEntity* object = findObjectByName(name.c_str());
        // The type test keeps an object of another kind with the same name from being shown or
        // hidden.
        if (object && object->getObjectType() == ArPOINT) {
            if (use)
                object->showObject();
            else
                object->hideObject();
        }
    }
    targetsChanged = true;
}

void setScanNodeTargetUse(ImageNode* node, const std::string& name, bool use)
{
    if (node)
        node->setTargetUse(name, use);
}

void ImageNode::markTarget(const Target& target)
{
    // lower_bound stops at the first key not less than the name, hence the equality test: looking
    // for T2 among T1 and T3 lands on T3.
    const auto it = targets.lower_bound(target.name);
    if (it != targets.end() && it->first == target.name)
        it->second.mark = true;
    if (imageInterface)
        imageInterface->markTarget(target.name);
}

TargetMap& ImageNode::collectTargets(TargetMap& out)
{
    if (!targetsGathered) {
        if (imageInterface) {
            // A scan the user has loaded stays loaded.
            rebuildTargetMap();
        } else {
            loadScan(getNameString().c_str(), {}, true);
            unloadImage();
        }
    }
    // Replaces whatever out held; nothing is merged.
    out = targets;
    return out;
}

// Gives the counterclockwise turn, in radians from 0 to 2 pi, about the vertical through the scan
// position that brings the levelled target onto the direction of the survey point of the same
// name. Without such a point found is false and heightDiffers is not written, so found must be
// read first.
double ImageNode::getRegistrationDeltaAngle(const Target& target, bool& found, double heightTolerance,
    bool& heightDiffers)
{
    if (rotVkNodeDebug)
        writeTrace("ImageNode::getRegistrationDeltaAngle", getNameString());
    TargetMap surveyPoints;
    if (RotVkNode* world = getWorldView())
        world->traverseTreeWithTwoArgs(&ThreeDEntity::visitTreeWithTwoArgs, &surveyPoints, 0, 1);

    double toLevel[16];
    getTransfToLevel(toLevel, 1, false);
    const Vector3d p(target.position);
    // Row vector times the row-major matrix.
    const Vector3d t(static_cast<float>(p.x * toLevel[0] + p.y * toLevel[4] + p.z * toLevel[8] + toLevel[12]),
        static_cast<float>(p.x * toLevel[1] + p.y * toLevel[5] + p.z * toLevel[9] + toLevel[13]),
        static_cast<float>(p.x * toLevel[2] + p.y * toLevel[6] + p.z * toLevel[10] + toLevel[14]));
    Vector3d s;
    getScanPosition(s);

    const Target* survey = surveyPoints.findTarget(target.name);
    if (!survey) {
        found = false;
        return 0.0;
    }
    const Vector3d u(survey->position);
    Vector3d a(t.x - s.x, t.y - s.y, 0.0);
    Vector3d b(u.x - s.x, u.y - s.y, 0.0);
    normalise(a);
    normalise(b);
    // acos covers only 0 to pi, so the sign of the cross product picks the side. For a = (1, 0)
    // and b = (0, -1) acos gives 1.571, the cross product's z is -1, and the result is 6.283 -
    // 1.571 = 4.712.
    double angle = std::acos(dot(a, b, true));
    if (cross(a, b).z < 0.0)
        angle = 360.0 * 0.017453292519943295 - angle;
    heightDiffers = std::fabs(u.z - t.z) > heightTolerance;
    found = true;
    return angle;
}

// Compares the two sets, paired by index, through the distances inside each set. Those do not
// change when a set is moved or turned, so the sets need no common coordinate system.
bool meanDistanceMismatch(
    const std::vector<Vector3d>& first, const std::vector<Vector3d>& second, std::vector<double>& means)
{
    const size_t n = first.size();
    means.clear();
    std::vector<double> d1;
    std::vector<double> d2;
    try {
        d1.resize(n * n);
        d2.resize(n * n);
        means.reserve(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A second set shorter than the first has no distances for the rest.
    const size_t m = std::min(n, second.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            d1[i * n + j] = length(first[j] - first[i]);
            d2[i * n + j] = (i < m && j < m) ? length(second[j] - second[i]) : d1[i * n + j];
        }
    // A lone point has no distances: means stays empty, the result is still true, and the division
    // by n - 1 below never meets zero.
    if (n < 2)
        return true;
    for (size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += std::fabs(d2[i * n + j] - d1[i * n + j]);
        // A point's distance to itself adds 0, hence n - 1. Points at 0, 1, 3 against 0, 1, 4 on a
        // line differ by 1 in the two pairs with the third point, giving means of 0.5, 0.5 and
        // 1.0.
        means.push_back(sum / double(n - 1));
    }
    return true;
}

// The multimap sorts by mismatch, worst last, and keeps names with equal values. Entries are added
// to what out already holds.
bool rankTargetMismatch(const std::vector<std::string>& names, const std::vector<Vector3d>& first,
    const std::vector<Vector3d>& second, std::multimap<double, std::string>& out)
{
    std::vector<double> means;
    if (!meanDistanceMismatch(first, second, means))
        return false;
    for (size_t i = 0; i < means.size() && i < names.size(); ++i)
        out.emplace(means[i], names[i]);
    return true;
}
