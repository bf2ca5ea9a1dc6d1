// The scan slots of a model by their model-view matrices, actions over the
// XYZim images of the visible scans, the eye in a node's frame and the
// planes of a section.
#include "view3d/ThreeDrawClass.h"

#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/XYZim.h"
#include "services/Messages.h"

#include <QApplication>

#include <algorithm>

namespace {

// forEachMeshObject writes this into an XYZim header whose ambiguity interval is exactly 0; other
// values stay as they are.
constexpr double defaultAmbiguityInterval = 12.5199;

// One chooser serves all views. It is null until set, so chooseStandardElement tests it before the
// call.
threeDrawClass_c::StandardsTablesChooser standardsTablesChooser = nullptr;

// out = a x b, both kept column by column as OpenGL keeps them (which is
// b x a read row by row).
std::array<double, 16> times(const std::array<double, 16>& a, const double* b)
{
    std::array<double, 16> out {};
    matMul(4, 4, 4, b, a.data(), out.data());
    return out;
}

// For column vectors the product is m x rotation x translation: a point of the node is translated
// first, then rotated, then taken through m. Swapping the two factors would move a node that has
// both.
std::array<double, 16> withNode(const std::array<double, 16>& m, const RotVkNode* node)
{
    return times(times(m, node->getRotationMatrix()), node->getTranslationMatrix());
}

} // namespace

// Slot 0 is the root, then comes each viewpoint followed directly by its children, hidden ones
// included. Two viewpoints with 3 and 1 children give 1 + (1 + 3) + (1 + 1) = 7. A null root still
// counts 1, which leaves computeSlotModelviews a slot for the bare camera.
int countNodeSlots(RotVkNode* root)
{
    if (!root)
        return 1;
    int count = 1;
    for (RotVkNode* viewpoint : root->getViewpoints(ViewpointSet::All))
        count += 1 + viewpoint->getNumChildren();
    return count;
}

std::vector<std::array<double, 16>> threeDrawClass_c::computeSlotModelviews()
{
    std::vector<std::array<double, 16>> out(std::size_t(countNodeSlots(baseNode)), std::array<double, 16> {});
    std::array<double, 16> camera {};
    viewMatrixProduct(camera.data());
    if (!baseNode) {
        out[0] = camera;
        return out;
    }
    const std::array<double, 16> model = withNode(camera, baseNode);
    out[0] = model;
    std::size_t slot = 1;
    // This walk must take the same viewpoint set as countNodeSlots, which sized the vector; a
    // wider set here would write past its end.
    for (RotVkNode* viewpoint : baseNode->getViewpoints(ViewpointSet::All)) {
        const std::array<double, 16> atViewpoint = withNode(model, viewpoint);
        out[slot++] = atViewpoint;
        // The slot advances for a hidden or null child too, so later nodes keep their numbers; the
        // skipped slot stays all zeros. If the first viewpoint (slot 1) has three children and the
        // second is hidden, slot 3 is zeros and the next viewpoint gets slot 5.
        for (int i = 0; i < viewpoint->getNumChildren(); ++i, ++slot) {
            RotVkNode* node = viewpoint->getChildNode(i);
            if (node && node->getVisibility())
                out[slot] = withNode(atViewpoint, node);
        }
    }
    return out;
}

// Builds the whole table on each call, so a caller needing several slots does better with
// computeSlotModelviews. A slot out of range gives the same zero matrix as a hidden node.
std::array<double, 16> threeDrawClass_c::getSlotModelview(int slot)
{
    const std::vector<std::array<double, 16>> all = computeSlotModelviews();
    return slot >= 0 && slot < int(all.size()) ? all[std::size_t(slot)] : std::array<double, 16> {};
}

int threeDrawClass_c::forEachMeshObject(
    const std::function<void(XYZim&, int, int)>& action, int a, int b, bool fixAux)
{
    const VisibleScanSlots scanSlots = collectVisibleScans();
    int visited = 0;
    for (XYZim* image : scanSlots.xyzims) {
        if (!image)
            continue;
        // Done before the action so that it already sees the non-zero interval. The value stays in
        // the header afterwards.
        if (fixAux && image->getHeader().ambiguityInterval == 0.0)
            image->getHeader().ambiguityInterval = defaultAmbiguityInterval;
        action(*image, a, b);
        ++visited;
    }
    // The windows are refreshed once after the loop rather than per image, and not at all when
    // nothing was visited.
    if (visited > 0) {
        refreshScanWindows();
        redraw();
    }
    return visited;
}

void threeDrawClass_c::refacetModel()
{
    RotVkNode* root = getBaseNode();
    if (!root)
        return;
    showStatusMessage("Refaceting model: please wait ...");
    // Qt stacks override cursors, so this call needs its matching restore below; a return added
    // between them would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    root->refacetTree();
    redraw();
    root->repaintBubbleWindows();
    QApplication::restoreOverrideCursor();
    showStatusMessage("Refaceting model: done.");
}

void threeDrawClass_c::setStandardsTablesChooser(StandardsTablesChooser chooser) { standardsTablesChooser = chooser; }
threeDrawClass_c::StandardsTablesChooser threeDrawClass_c::installedStandardsTablesChooser()
{
    return standardsTablesChooser;
}

std::string threeDrawClass_c::chooseStandardElement(int table, double a, double b)
{
    // Without the standards tables dialog there is nothing to choose from.
    if (!standardsTablesChooser) {
        reportNotAvailable("threeDrawClass_c::setStandardsTablesChooser");
        showStatusMessage("Fitting cancelled.");
        return std::string();
    }
    showStatusMessage("Select (double-click) the desired element from the list.");
    std::string name;
    // Zero means an element was chosen. On any other answer the name is dropped, and the empty
    // string tells the caller of the cancel.
    if (standardsTablesChooser(table, a, b, name) != 0) {
        showStatusMessage("Fitting cancelled.");
        return std::string();
    }
    return name;
}

Vector3d threeDrawClass_c::getEyePosition(RotVkNode* node)
{
    if (!node)
        return getEyePosition();
    // The eye is the origin of camera coordinates, so its place in the node's frame is (0, 0, 0)
    // brought over from level -1.
    Vector3d eye;
    node->pointFromLevel(eye, 0, 0, 0, -1, false);
    return eye;
}

RotVkNode* threeDrawClass_c::highlightSectionPlanes(ThreeDEntity* section, ThreeDEntity** first, ThreeDEntity** second)
{
    if (!section)
        return first && *first ? (*first)->getHostNode() : nullptr;
    List<ThreeDEntity>& children = section->getChildList();
    // Nothing is highlighted unless the section has at least two children. The first two are then
    // tested independently: when the first is not a plane, *first keeps its old value and the
    // second can still be taken.
    if (children.count > 1) {
        auto isPlane = [](ThreeDEntity* e) {
            return e && e->getEntityKind() == EntityKindGeometric && e->getObjectType() == ArPLANE;
        };
        ListNode<ThreeDEntity>* n = children.head;
        if (isPlane(n->item)) {
            if (first)
                *first = n->item;
            n->item->setHiLiteFlag(true);
        }
        if (n->next && isPlane(n->next->item)) {
            if (second)
                *second = n->next->item;
            n->next->item->setHiLiteFlag(true);
        }
        drawFrontBuffer();
    }
    return section->getHostNode();
}
