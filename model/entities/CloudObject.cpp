#include "model/entities/CloudObject.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ObjectInfoText.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CloudMask.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

CloudObject::CloudObject(RotVkNode* host, ThreeDEntity* parent, int id)
    : cloudId(id)
{
    hostNode = host;
    treeObjectParent = parent;
    entityKind = EntityKindCloud;
}

CloudObject::CloudObject(List<CloudRecord>& records, RotVkNode* host, ThreeDEntity* parent, int id)
    : CloudObject(host, parent, id)
{
    areaFlag = 0;
    while (records.head) {
        CloudRecord* record = records.head->item;
        records.deleteNode(records.head);
        clouds.addTail(record);
    }
}

CloudObject::~CloudObject()
{
    // A shown cloud leaves its view's active clouds first.
    if (cloudVisible)
        setVisible(0);
    while (children.head)
        delete children.head->item;
    clouds.deleteAll(true);
    selectionArea.reset();
}

int CloudObject::getObjectType() const { return ArCLOUD; }

void CloudObject::setPopUpMenuFlags(MenuState& state)
{
    if (!isEnabled())
        state.fill(1);
}

void CloudObject::reparent(RotVkNode* node, ThreeDEntity* parent, int /*flag*/)
{
    List<ThreeDEntity>* from
        = treeObjectParent ? &treeObjectParent->getChildList() : (hostNode ? &hostNode->getObjectList() : nullptr);
    if (from)
        from->removeItem(this);
    // Without a parent entity the object goes to the top level of the node it
    // is moving to, so that it is owned where it will be hosted.
    RotVkNode* target = node ? node : hostNode;
    List<ThreeDEntity>* to = parent ? &parent->getChildList() : (target ? &target->getObjectList() : nullptr);
    if (to && !to->getNodeOf(this))
        to->addTail(this);
    treeObjectParent = parent;
}

int CloudObject::setHostNode(RotVkNode* node)
{
    const int made = idItemCommon(node);
    if (made == 1 && !isEnabled())
        refreshIcon(0, 0);
    return made;
}

int CloudObject::moveToCloudBasket(int /*arg*/)
{
    if (treeObjectParent && treeObjectParent->getObjectType() == ArCLOUD)
        return 0; // sub-clouds move with their parent
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    RotVkNode* world = (view && hooks) ? hooks->getBaseNode() : nullptr;
    RotVkNode* basket = world ? world->getChildNode(0) : nullptr;
    if (!basket)
        return 0;
    reparent(basket, nullptr, 0);
    return RotVkNode::traverseObjectTreeSum(this, [basket](ThreeDEntity* e) { return e->detachFromBrowser(basket); });
}

ThreeDEntity* CloudObject::clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren)
{
    auto* copy = new CloudObject(node ? node : hostNode, parent, cloudId);
    copy->cloudName = cloudName;
    for (ListNode<CloudRecord>* n = clouds.head; n; n = n->next) {
        CloudRecord* record = n->item->copy();
        // The copy starts hidden, and so do its masks.
        if (record->getMask())
            record->getMask()->setVisible(false);
        copy->addCloud(record);
    }
    if (copyChildren)
        cloneChildrenInto(copy, node);
    else
        copyUnreadInto(*copy);
    return copy;
}

void CloudObject::refreshItemIcon()
{
    if (listItem)
        refreshIcon(isVisible() ? 1 : 0, 0);
}

void CloudObject::setVisible(int flag)
{
    shownWhenAttached = false;
    cloudVisible = flag;
    for (ListNode<CloudRecord>* n = clouds.head; n; n = n->next)
        if (CloudMask* mask = n->item->getMask())
            mask->setVisible(flag != 0);
    threeDrawClass_c* view = getParentNodeView();
    if (SceneViewHooks* hooks = sceneViewHooks(view); view && hooks)
        hooks->setCloudActive(this, flag != 0);
    refreshItemIcon();
}

void CloudObject::setSelectionArea(CloudSelectionArea* area)
{
    selectionArea.reset(area);
    hasAreaBounds = 0;
    areaPointCount = 0;
    CloudRecord* last = nullptr;
    for (ListNode<CloudRecord>* n = clouds.head; n; n = n->next) {
        CloudRecord* record = n->item;
        if (!record->getMask())
            continue;
        record->polygonFlag = 1;
        record->polygon.clear();
        if (area) {
            record->polygon = area->points;
            record->polygon.push_back(area->closingPoint);
        }
        last = record;
    }
    if (!last)
        return;
    if (last->validCount != 0) {
        hasAreaBounds = 1;
        areaLower = last->lowerCorner;
        areaUpper = last->upperCorner;
    }
    areaPointCount = last->statisticsPointCount;
}

void CloudObject::redrawScanWindow()
{
    if (hostNode && hostNode->getLevel() == 2)
        hostNode->redrawImageWindow();
}

void CloudObject::retrieveClouds()
{
    threeDrawClass_c* view = getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    // Scans that hold their own clouds bring them back themselves.
    if (view && hooks && hooks->forEachScanCloudPixel(restorePixelByIndex, false) >= 1)
        return;
    for (ListNode<CloudRecord>* n = clouds.head; n; n = n->next)
        if (CloudMask* mask = n->item->getMask())
            mask->restorePoints();
    redrawScanWindow();
}

void CloudObject::clipClouds(bool state)
{
    threeDrawClass_c* view = getParentNodeView();
    if (SceneViewHooks* hooks = sceneViewHooks(view); view && hooks)
        hooks->forEachScanCloudPixel(deletePixelByIndex, false);
    for (ListNode<CloudRecord>* n = clouds.head; n; n = n->next)
        if (CloudMask* mask = n->item->getMask())
            mask->deletePoints(state);
    redrawScanWindow();
}

int CloudObject::sumPointCounts()
{
    totalPointCount = 0;
    for (ListNode<CloudRecord>* n = clouds.head; n; n = n->next)
        if (CloudMask* mask = n->item->getMask())
            totalPointCount += mask->pointCount;
    return totalPointCount;
}

void CloudObject::addCloud(CloudRecord* record)
{
    if (record)
        clouds.addTail(record);
}

int CloudObject::attachToLoadedScan(const std::string& nodeName, ScannerScan* scan, bool withImages)
{
    if (!scan || nodeName.empty())
        return 0;
    int attached = 0;
    for (ListNode<CloudRecord>* n = clouds.head; n; n = n->next) {
        CloudMask* mask = n->item->getMask();
        // Node names take backslashes; a report may name the scan with either.
        if (!mask || mask->scannerScan || mask->xyzimScan
            || convertToBackslashes(n->item->scanName) != convertToBackslashes(nodeName))
            continue;
        // A mask made for an image of another size would index pixels the
        // scan does not have: it stays unattached.
        if (mask->imageWidth != scan->getWidth() || mask->imageHeight != scan->getHeight()) {
            writeTrace("CloudObject::attachToLoadedScan",
                getCloudName() + ": a mask of a " + std::to_string(mask->imageWidth) + " x "
                    + std::to_string(mask->imageHeight) + " image does not fit the scan " + nodeName);
            continue;
        }
        // It stays kept as its runs, and its scan's image of its grid grows
        // to take it in; where memory runs out it stays unattached.
        try {
            mask->attachToScannerScan(scan->getCloudHost());
            if (withImages)
                scan->makeCartImage(*mask);
        } catch (const std::bad_alloc&) {
            mask->attachToScannerScan(nullptr);
            writeTrace("CloudObject::attachToLoadedScan",
                getCloudName() + ": there is not enough memory to show a mask of it over the scan " + nodeName);
            continue;
        }
        ++attached;
    }
    if (attached && shownWhenAttached) {
        shownWhenAttached = false;
        setVisible(1);
    }
    return attached;
}

namespace {

// The name of the scan node whose scan a record's pixels belong to: the
// name the record was read with, else the node under world that holds the
// mask's scan; empty when neither is known.
std::string scanNodeNameOf(const CloudRecord& record, const RotVkNode* world)
{
    if (!record.scanName.empty())
        return record.scanName;
    const CloudMask* mask = record.getMask();
    CloudHost* host = mask ? (mask->scannerScan ? mask->scannerScan : mask->xyzimScan) : nullptr;
    const ScanImage* scan = host ? host->getCloudScan() : nullptr;
    if (!scan || !world)
        return std::string();
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            const RotVkNode* node = viewpoint->getChildNode(i);
            const ScanImage* held = node ? node->getImageInterface() : nullptr;
            if (held && held == scan)
                return node->getNameString();
        }
    return std::string();
}

} // namespace

int CloudObject::writeObjectInfo(bool showPage)
{
    std::string rows = infoNameAndTypeRows(cloudName.c_str(), "CLOUD");
    rows += infoTextRow("Points", std::to_string(sumPointCounts()));
    std::vector<std::string> scans;
    const RotVkNode* world = hostNode ? hostNode->getWorldView() : nullptr;
    for (const ListNode<CloudRecord>* n = clouds.head; n; n = n->next) {
        const std::string scan = scanNodeNameOf(*n->item, world);
        if (!scan.empty() && std::find(scans.begin(), scans.end(), scan) == scans.end())
            scans.push_back(scan);
    }
    for (const std::string& scan : scans)
        rows += infoTextRow("Scan", scan);
    showInfoRows(*this, rows, showPage);
    return 0;
}
