/*
 * Keeps a typed, named entry in the entity tree for an object without geometry of its own, and
 * finds a plane or sphere for it from the clouds stored beneath it. registrationGeometry gathers
 * the cloud points in the host node's frame and fits them on request. A shallow clone stores that
 * answer, because it takes no clouds along, while a deep clone takes the children and can fit
 * again. The remaining methods choose a menu by type, keep the browser text in step with the name,
 * and check or copy the entry's state.
 */
#include "model/entities/UnFit.h"

#include "fitting/AlgebraicFit.h"
#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CloudMask.h"

#include <cmath>
#include <iostream>
#include <string>

namespace {

// The scan node under (or at) host that shows the scan of mask; null when
// none does.
RotVkNode* scanNodeOfMask(RotVkNode* host, const CloudMask& mask)
{
    RotVkNode* found = nullptr;
    auto shows = [&mask](RotVkNode* node) {
        auto* scanNode = dynamic_cast<ImageNode*>(node);
        ScanObject* image = scanNode ? scanNode->getImageInterface() : nullptr;
        // A scan node matches by whichever of the two scan kinds it shows; a node of another class
        // gives a null image, which fails both casts.
        if (auto* scan = dynamic_cast<ScannerScan*>(image); scan && mask.scannerScan == scan->getCloudHost())
            return true;
        auto* scan = dynamic_cast<XYZimScan*>(image);
        return scan && mask.xyzimScan == static_cast<CloudHost*>(scan);
    };
    if (host && shows(host))
        return host;
    if (host)
        host->applyToTree(
            [&](RotVkNode* node) {
                // The walk is not stopped at a match, so the test on found keeps the first one and
                // spares later nodes the casts.
                if (!found && shows(node))
                    found = node;
            },
            1);
    return found;
}

// The points of every cloud held directly by object, in its host node's
// frame: a mask's points are in its scan's frame, carried up from the scan
// node that shows it (where the host has none, the frames are taken as
// one). Pixels without a return (at the origin) are left out.
std::vector<Vector3d> heldCloudPoints(const ThreeDEntity& object, RotVkNode* host)
{
    std::vector<Vector3d> out;
    for (ListNode<ThreeDEntity>* n = object.getChildList().head; n; n = n->next) {
        auto* cloud = dynamic_cast<CloudObject*>(n->item);
        if (!cloud)
            continue;
        for (ListNode<CloudRecord>* r = cloud->getClouds().head; r; r = r->next) {
            CloudMask* mask = r->item->getMask();
            if (!mask)
                continue;
            double toHost[16]; // row vectors, translation in the last row
            RotVkNode* scanNode = scanNodeOfMask(host, *mask);
            // A scan shown by the host itself already has its points in the host's frame, so it
            // takes the identity as well.
            if (scanNode && scanNode != host)
                scanNode->getTransfToLevel(toHost, host->getLevel() + 1, false);
            else
                matIdentity(4, 4, toHost);
            for (const Vector3f& f : cloudMaskPixels(*mask).points) {
                const Vector3d p(f);
                // Tested before the transform: afterwards a pixel without a return would sit at
                // the matrix's translation and pass for a measured point.
                if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0)
                    continue;
                // With an identity rotation and a last row of (10, 0, 0, 1), the point (1, 2, 3)
                // becomes (11, 2, 3).
                out.emplace_back(p.x * toHost[0] + p.y * toHost[4] + p.z * toHost[8] + toHost[12],
                    p.x * toHost[1] + p.y * toHost[5] + p.z * toHost[9] + toHost[13],
                    p.x * toHost[2] + p.y * toHost[6] + p.z * toHost[10] + toHost[14]);
            }
        }
    }
    return out;
}

// A plane (unit normal and the centroid) or a sphere (centre) through the
// points; false when they do not fix one.
bool fitHeldGeometry(int type, const std::vector<Vector3d>& points, Vector3d& point, Vector3d& direction)
{
    // Three points are the least that fix a plane, four the least that fix a sphere; an empty
    // cloud list ends here too.
    const int needed = type == ArSPHERE ? 4 : 3;
    if (int(points.size()) < needed)
        return false;
    double params[4] = { 0, 0, 0, 0 };
    const AlgebraicFit fit(type == ArSPHERE ? 4 : 1);
    if (fit.solve(points.data(), int(points.size()), params) != AlgebraicFit::Ok)
        return false;
    // All four parameters must be finite, including the fourth of a plane, which is not used
    // below.
    for (double v : params)
        if (!std::isfinite(v))
            return false;
    // The centre is written before the first parameter is tested, so point may be changed even
    // when the result is false; callers must go by the return value.
    if (type == ArSPHERE) {
        point = Vector3d(params[1], params[2], params[3]);
        direction = Vector3d(0, 0, 0);
        return params[0] > 0.0;
    }
    Vector3d sum(0, 0, 0);
    for (const Vector3d& p : points)
        sum += p;
    point = sum / double(points.size());
    direction = Vector3d(params[0], params[1], params[2]);
    // A zero normal has no direction and cannot be scaled to unit length.
    if (length(direction) <= 0.0)
        return false;
    direction = unit(direction);
    return true;
}

// The menu table of each placeholder type.
int menuTableOfType(int type)
{
    // Related sections share a table: an I-beam, a universal beam and a universal column all give
    // 26.
    switch (type) {
    case ArPLANE:
        return 17;
    case ArPIPE:
        return 18;
    case ArCONE:
        return 19;
    case ArSPHERE:
        return 20;
    case ArFLANGE:
        return 21;
    case ArBEND:
        return 22;
    case ArDISHED_END:
        return 23;
    case ArIBEAM:
    case ArUNIVERSAL_BEAM:
    case ArUNIVERSAL_COLUMN:
        return 26;
    case ArCBEAM:
    case ArCHANNEL:
        return 27;
    case ArLBEAM:
    case ArANGLE:
        return 28;
    case ArTBEAM:
        return 29;
    case ArSQUARE_SECTION:
        return 30;
    case ArUSER_DEFINED_PROFILE:
        return 31;
    case ArMESH:
    case ArDMESH:
        return 32;
    case ArROUND_SECTION:
        return 33;
    default:
        return -1;
    }
}

} // namespace

UnFit::UnFit(RotVkNode* node, ThreeDEntity* parent, int /*flag*/, int type, const char* name)
{
    hostNode = node;
    treeObjectParent = parent;
    objectType = type;
    // A null name leaves entityName unset, which getName reports as null, unlike an empty name.
    if (name)
        entityName = name;
}

UnFit::~UnFit()
{
    // The loop always deletes the head, so it relies on each child taking itself off this list as
    // it is destroyed.
    while (children.head)
        delete children.head->item;
}

int UnFit::getPopUpMenuCode()
{
    const int table = menuTableOfType(getObjectType());
    if (table < 0)
        std::cout << " UnFit::getPopUpMenuCode ==> !!!!UNEXPECTED ENTRY INTO THIS FUNCTION!!!!!!!" << std::endl;
    return table;
}

void UnFit::setPopUpMenuFlags(MenuState& /*state*/)
{
    // Every entry of the type's table applies to a placeholder.
    (void)getObjectType();
}

void UnFit::addToFrom3D()
{
    std::cout << "UnFit::addToFrom3D ==> SURPRISED WE EVER GET IN HERE!! EXPECT TO ENTER "
                 "GenericGroupObjectL::addToFrom3D() INSTEAD!!"
              << std::endl;
    ModelWindowHooks* windows = modelWindowHooks();
    if (!windows || !hostNode || !listItem || !windows->modCntrlActive(hostNode))
        return;
    // A placeholder's item carries its object type, never a group's, so no
    // object is picked: the highlight drawing is all that happens.
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* scene = sceneViewHooks(view);
    if (view && scene) {
        scene->drawHiLite();
        scene->drawHiLite();
    }
}

int UnFit::checkEntity(RotVkNode* node)
{
    if (node == hostNode)
        return 0;
    logStream() << "Warning:  UnFit does not have correct " << "RotVkNode parent" << std::endl;
    misplaced = 1;
    refreshIcon(isEnabled() ? 1 : 0, 0);
    const std::string line(52, '#');
    // Either name may be null, and streaming a null character pointer is undefined, hence the
    // empty strings below.
    const char* name = getName();
    const char* typeName = arObjectTypeName(getObjectType());
    logStream() << line << '\n'
                << (name ? name : "") << '\n'
                << "this : " << static_cast<const void*>(this) << '\n'
                << "getHostNode() : " << static_cast<const void*>(hostNode) << '\n'
                << "type : " << (typeName ? typeName : "") << " (" << getObjectType() << ")" << '\n'
                << line << std::endl;
    return 1;
}

void UnFit::setName(const char* text)
{
    if (text)
        entityName = text;
    else
        entityName.reset();
    // The browser item cannot show the difference between no name and an empty one: both give it
    // an empty text.
    if (listItem)
        if (ModelWindowHooks* windows = modelWindowHooks())
            windows->setItemText(listItem, 0, text ? text : "");
}

// The pointer leads into entityName, so it holds only until the name changes or the placeholder is
// deleted.
const char* UnFit::getName() const { return entityName ? entityName->c_str() : nullptr; }

std::string UnFit::getTypeName() const
{
    const char* name = arObjectTypeName(getObjectType());
    return name ? name : std::string();
}

int UnFit::applyVisibilityByType(const int* flagsByType)
{
    // The range is checked before the lookup, so the table needs ArROUND_SECTION + 1 entries. A
    // null table or a type outside the range hides the placeholder.
    if (flagsByType && objectType >= 0 && objectType <= ArROUND_SECTION && flagsByType[objectType])
        showObject();
    else
        hideObject();
    return 0;
}

ThreeDEntity* UnFit::clone(RotVkNode* node, ThreeDEntity* /*parent*/, int deep)
{
    RotVkNode* childNode = node ? node : hostNode;
    // The copy starts without node or parent, so the caller must place it and owns it until then.
    auto* copy = new UnFit(nullptr, nullptr, 0, objectType, getName());
    copyDisplayState(copy);
    // Asked of this placeholder, since the copy has no clouds or host node to fit from. Values
    // already carried are passed on, so a copy of a copy keeps them.
    if (!deep)
        copy->carriesGeometry = registrationGeometry(copy->carriedPoint, copy->carriedDirection);
    if (deep) {
        cloneChildrenInto(copy, childNode);
        // Upward links must lead to the copy rather than to the placeholder the children were
        // cloned from.
        for (ListNode<ThreeDEntity>* n = copy->children.head; n; n = n->next)
            n->item->setParent(copy);
    } else {
        copyUnreadInto(*copy);
    }
    return copy;
}

void UnFit::copyDisplayState(UnFit* target) const
{
    if (!target)
        return;
    target->misplaced = misplaced;
    target->visible = visible;
    // showObject also calls show, so the visibility has to be set after it: an enabled but hidden
    // source would otherwise give a visible copy.
    if (isEnabled()) {
        target->showObject();
        if (isVisible())
            target->show();
        else
            target->hide();
    } else {
        target->hideObject();
    }
    Vector3d own;
    if (hasOwnColour() && getOwnColour(own))
        target->setColour(own);
}

bool UnFit::registrationGeometry(Vector3d& point, Vector3d& direction) const
{
    if (objectType != ArPLANE && objectType != ArSPHERE)
        return false;
    // Carried values come before any held clouds and stay as they were when the copy was made.
    if (carriesGeometry) {
        point = carriedPoint;
        direction = carriedDirection;
        return true;
    }
    // Nothing is cached: each call gathers the points and fits anew. Without clouds there are 0
    // points, fewer than the 3 or 4 needed, and the answer is false.
    return fitHeldGeometry(objectType, heldCloudPoints(*this, hostNode), point, direction);
}
