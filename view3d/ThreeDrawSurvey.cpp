#include "view3d/ThreeDrawSurvey.h"

#include "view3d/ThreeDrawClass.h"

#include "dialogs/PointsThinningPopUp.h"
#include "math/Strings.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "registration/core/Target.h"
#include "registration/core/TargetMap.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/NamedPoints.h"
#include "scanimage/PointThinning.h"
#include "services/GuiUtilities.h"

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
        for (int j = 0; j < viewpoint->getNumChildren(); ++j) {
            auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(j));
            if (!node)
                continue;
            const auto found = locations.find(getBaseName(convertToBackslashes(node->getNameString())));
            if (found == locations.end())
                continue;
            const Vector3d& at = found->second;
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

void thinShownScans(threeDrawClass_c& view, double spacing, bool showMask)
{
    const VisibleScanSlots shown = view.collectVisibleScans();
    if (shown.count() <= 0)
        return;
    std::vector<std::array<double, 16>> matrices(shown.count());
    std::vector<const double*> transforms(shown.count());
    for (int k = 0; k < shown.count(); ++k) {
        std::array<double, 16>& m = matrices[k];
        m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (shown.nodes[k] && shown.images[k])
            shown.nodes[k]->getTransfToLevel(m.data(), 0, false);
        transforms[k] = m.data();
    }
    thinVisibleScanPoints(shown.images.data(), transforms.data(), shown.count(), static_cast<float>(spacing), showMask);
    for (ScanImage* scan : shown.images)
        if (scan) {
            scan->syncMasks();
            if (auto* scanner = dynamic_cast<ScannerScan*>(scan))
                scanner->refreshPointClouds();
        }
}

void thinActiveNode(threeDrawClass_c& view)
{
    double spacing = view.getThinningSpacing();
    RotVkNode* node = view.getActiveNode() ? view.getActiveNode() : view.getBaseNode();
    if (!node)
        return;
    if (thinPointsPromptBox(spacing) != promptAccepted) {
        node->thinScanPoints(-1);
        return;
    }
    view.setThinningSpacing(spacing);
    node->thinScanPoints(spacing);
}
