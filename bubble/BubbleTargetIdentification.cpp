#include "bubble/BubbleTargetIdentification.h"

#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "fitting/HeadPose.h"
#include "model/scenetree/ImageNode.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "targets/TargetRegistration.h"
#include "scanfiles/ScannerScan.h"

#include <cmath>

namespace {

// The rotation of a rotation vector (axis times angle), row-major 3 x 3.
void rotationOfVector(const Vector3d& v, double r[9])
{
    const double angle = length(v);
    const Vector3d k = angle > 1e-12 ? v / angle : Vector3d(1, 0, 0);
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double m[9] = { t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y,
        t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x, t * k.x * k.z - s * k.y,
        t * k.y * k.z + s * k.x, t * k.z * k.z + c };
    for (int i = 0; i < 9; ++i)
        r[i] = m[i];
}

// R transposed times v: a survey direction carried into the scan's frame.
Vector3d intoScan(const double r[9], const Vector3d& v)
{
    return Vector3d(r[0] * v.x + r[3] * v.y + r[6] * v.z, r[1] * v.x + r[4] * v.y + r[7] * v.z,
        r[2] * v.x + r[5] * v.y + r[8] * v.z);
}

ScannerScan* scanOfNode(ImageNode* node)
{
    return node ? dynamic_cast<ScannerScan*>(node->getImageInterface()) : nullptr;
}

} // namespace

bool identifyTargetInScans(const std::vector<ImageNode*>& scanNodes, const Target& target, const TargetMap* survey,
    ImageNode* scanNode, QTreeWidget* documentList)
{
    if (scanNodes.empty())
        return false;
    ImageNode* first = scanNode ? scanNode : scanNodes.front();
    RotVkNode* viewpoint = first ? first->getParentNode() : nullptr;
    // The scans the registration of the viewpoint speaks for.
    std::vector<ImageNode*> ofViewpoint;
    bool result = false;
    for (ImageNode* node : scanNodes) {
        if (!node)
            continue;
        for (ScanNodeWindow* window : { node->getImageBubbleViewer(), node->getBubbleViewer() })
            if (BubbleViewer* viewer = bubbleViewerOf(window))
                if (viewer->getView())
                    viewer->getView()->startTargetNavigation();
        if (!viewpoint || node->getParentNode() != viewpoint)
            continue;
        ofViewpoint.push_back(node);
        // The name leaves the scans only with the predictions that replace
        // their targets below: taken out here, a target just named in a scan
        // whose viewpoint has no pose yet (the first ones a user names) was
        // lost with nothing in its place.
        if (ScannerScan* scan = scanOfNode(node))
            if (scan->targets.findTarget(target.name))
                result = true;
    }
    ScannerScan* firstScan = scanOfNode(first);
    if (!firstScan || !viewpoint || !survey)
        return result;
    TargetMap identified;
    viewpoint->collectTargets(identified);
    if (identified.size() == 0)
        return result;

    Vector3f up(0, 0, 1);
    if (identified.size() > 1 && firstScan->getScannerModel() == 2) {
        HeaderPose head;
        if (head.compute(firstScan, -0.3373, 2)) {
            const Vector3d column(head.pose[2], head.pose[6], head.pose[10]);
            if (length(column) > 1e-12)
                up = Vector3f(unit(column));
        }
    }
    TargetRegistration registration;
    int matches = 0;
    registration.registerImageTargets(*survey, identified, &matches, &up);
    // Without an accepted pose the scans keep the targets they have: there
    // is nothing to predict new ones from.
    if (!registration.valid || matches <= 1)
        return result;
    if (matches == 2)
        first->setRegisteredWithTwoTargets(true);
    else
        first->setRegisteredWithTwoTargets(false);
    first->setRegisteredInBubble(true);
    result = true;

    double rotation[9];
    rotationOfVector(registration.rotation, rotation);
    for (ImageNode* node : ofViewpoint)
        if (ScannerScan* scan = scanOfNode(node))
            scan->targets.clear();
    for (const auto& entry : *survey) {
        const Target& known = entry.second;
        if (!known.useForRegistration)
            continue;
        const Vector3d inScan = intoScan(rotation, Vector3d(known.position) - registration.translation);
        if (dot(inScan, inScan) >= 2809.0)
            continue;
        for (ImageNode* node : ofViewpoint) {
            ScannerScan* scan = scanOfNode(node);
            if (!scan)
                continue;
            Target predicted(known.name, inScan, Vector3d(known.orientation), false);
            predicted.hasOrientation = known.hasOrientation;
            predicted.entityType = 128;
            scan->locateTarget(predicted);
            if (!scan->averageRangeAt(predicted, 0.1f))
                continue;
            if (scan->targets.findTarget(known.name))
                continue;
            if (known.hasOrientation) {
                // A target seen more than 60 degrees off its face is not
                // predicted.
                const Vector3d normal = intoScan(rotation, Vector3d(known.orientation));
                const double n = length(normal) * length(inScan);
                if (n < 1e-12 || std::fabs(dot(normal, inScan) / n) < 0.5)
                    continue;
            }
            Target& stored = scan->targets.insert(predicted).first->second;
            if (documentList)
                stored.setParentListView(documentList);
            else
                stored.setParentNode(node);
            stored.idItem();
        }
    }
    return result;
}
