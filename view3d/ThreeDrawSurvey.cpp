/*
 * Places viewpoints at surveyed scanner locations and thins the points of shown scans to a
 * spacing. The import matches scans to locations by name, sets each viewpoint's position, then
 * turns it by an angle measured from that position, and redraws once at the end. Thinning a view
 * prefers its sampled clouds and falls back to whole scans when it has none. Both ways change
 * masks, so both finish by refreshing the scans concerned.
 */
#include "view3d/ThreeDrawSurvey.h"

#include "view3d/ThreeDrawClass.h"

#include "dialogs/PointsThinningPopUp.h"
#include "math/Strings.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/NamedPoints.h"
#include "scanimage/PointThinning.h"
#include "services/GuiUtilities.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

void importSurvey()
{
    threeDrawClass_c* view = currentThreeDraw;
    RotVkNode* world = view ? view->getBaseNode() : nullptr;
    if (!world)
        return;
    std::string fileName;
    if (!chooseFile(getMainWindow(), true, fileName, "*.crd", "Scanner locations file", std::string()))
        return;
    std::map<std::string, Vector3d> locations;
    if (readNamedPoints(fileName, locations) == 0)
        return;
    for (int i = 0; i < world->getNumChildren(); ++i) {
        RotVkNode* viewpoint = world->getChildNode(i);
        if (viewpoint->getSkipTraversal() || viewpoint->getNameString() == "Survey")
            continue;
        // Each listed scan resets the pose of the whole viewpoint, so with several listed scans
        // under one viewpoint the last one decides.
        for (int j = 0; j < viewpoint->getNumChildren(); ++j) {
            auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(j));
            if (!node)
                continue;
            // The separators are made uniform before the folder and extension are cut off:
            // "scans/hall.qjs" looks up "hall". The match is exact, including case.
            const auto found = locations.find(getBaseName(convertToBackslashes(node->getNameString())));
            if (found == locations.end())
                continue;
            const Vector3d& at = found->second;
            // The location is set with no rotation, and the matrices rebuilt, before the angle is
            // measured. The old rotation is thus gone, and the angle found below is the full
            // rotation, not an addition. A scan without targets or without a found angle keeps
            // this unrotated pose.
            viewpoint->setRT(0, 0, 0, at.x, at.y, at.z);
            viewpoint->rebuildMatrices();
            auto* scan = dynamic_cast<ScannerScan*>(node->getImageInterface());
            if (!scan)
                continue;
            TargetMap targets;
            scan->copyTargetsInto(targets);
            if (targets.empty())
                continue;
            bool angleFound = false;
            bool heightDiffers = false;
            const double angle =
                node->getRegistrationDeltaAngle(targets.begin()->second, angleFound, 0.01, heightDiffers);
            if (angleFound) {
                viewpoint->setRT(0, 0, angle, at.x, at.y, at.z);
                viewpoint->rebuildMatrices();
            }
        }
        viewpoint->updateBubbleMatrices();
    }
    view->redrawHookedPlan();
    view->redraw();
}

namespace {

// A thinned scan shows its new masks in its clouds.
void refreshThinnedScans(const std::vector<ScanImage*>& scans)
{
    for (ScanImage* scan : scans)
        if (scan) {
            // Masks are synchronised first because the clouds are refreshed to show them.
            scan->syncMasks();
            if (auto* scanner = dynamic_cast<ScannerScan*>(scan))
                scanner->refreshPointClouds();
        }
}

} // namespace

void thinViewPoints(threeDrawClass_c& view, double spacing, bool showMask)
{
    // The clouds are thinned where they stand in the world: each keeps its
    // scan node's placement (row-major, translation in the last row, as the
    // thinning expects of a cloud's transform).
    std::vector<threeDrawClass_c::CartTarget> shownClouds;
    view.collectCartTargets(shownClouds, nullptr);
    std::vector<CartImage*> clouds;
    std::vector<ScanImage*> cloudScans;
    for (const threeDrawClass_c::CartTarget& target : shownClouds) {
        if (!target.image || !target.node || !target.image->scan)
            continue;
        double toWorld[16];
        target.node->getTransfToLevel(toWorld, 0, false);
        target.image->setTransform(toWorld);
        clouds.push_back(target.image);
        ScanImage* scan = target.image->scan;
        // An overview and a partial can share one scan; listing it once avoids refreshing it
        // twice.
        if (std::find(cloudScans.begin(), cloudScans.end(), scan) == cloudScans.end())
            cloudScans.push_back(scan);
    }
    // All clouds go into one call, so they are thinned together rather than each by itself. The
    // return keeps the scans below from being thined as well.
    if (!clouds.empty()) {
        thinCartImagePoints(clouds, static_cast<float>(spacing), showMask);
        refreshThinnedScans(cloudScans);
        return;
    }

    const VisibleScanSlots shown = view.collectVisibleScans();
    if (shown.count() <= 0)
        return;
    // Sized in full before the loop because transforms keeps pointers into this vector; growing it
    // later would leave them dangling.
    std::vector<std::array<double, 16>> matrices(shown.count());
    std::vector<const double*> transforms(shown.count());
    for (int k = 0; k < shown.count(); ++k) {
        std::array<double, 16>& m = matrices[k];
        // An entry without node or image keeps the identity, so index k still means the same scan
        // in images and transforms.
        m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (shown.nodes[k] && shown.images[k])
            shown.nodes[k]->getTransfToLevel(m.data(), 0, false);
        transforms[k] = m.data();
    }
    thinVisibleScanPoints(shown.images.data(), transforms.data(), shown.count(), static_cast<float>(spacing), showMask);
    refreshThinnedScans(shown.images);
}

void thinActiveNode(threeDrawClass_c& view)
{
    double spacing = view.getThinningSpacing();
    RotVkNode* node = view.getActiveNode() ? view.getActiveNode() : view.getBaseNode();
    if (!node)
        return;
    // On a cancel the node is still called, with -1 in place of a spacing, and the view's stored
    // spacing stays unchanged.
    if (thinPointsPromptBox(spacing) != promptAccepted) {
        node->thinScanPoints(-1);
        return;
    }
    view.setThinningSpacing(spacing);
    node->thinScanPoints(spacing);
}
