#include "model/report/ModelReportMaking.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SurveyFile.h"
#include "scanimage/CloudMask.h"

namespace reportmaking {

namespace {

// Its row says it is survey data.
void markSurveyData(ImageNode* node)
{
    ModelWindowHooks* windows = modelWindowHooks();
    if (windows && node->getTreeObject())
        windows->setItemType(node->getTreeObject(), SurveyDataItem);
}

// The loaded scanner scan of the model's scan node of that name; null when
// it is not loaded.
ScannerScan* loadedScannerScan(RotVkNode* node, const std::string& name)
{
    RotVkNode* world = node ? node->getWorldView() : nullptr;
    if (!world || name.empty())
        return nullptr;
    for (RotVkNode* viewpoint : world->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* scanNode = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i));
                scanNode && convertToBackslashes(scanNode->getNameString()) == convertToBackslashes(name))
                if (auto* scan = dynamic_cast<ScannerScan*>(scanNode->getImageInterface()))
                    return scan;
    return nullptr;
}

// The entity of a report object, with its members, made for node under
// parent (null: the node's top level) and added there, with the objects
// below it. A mesh takes the surface of its file, read once for every mesh
// that names it; a mesh whose file cannot be used is named in skipped and
// kept unread. What the object holds (mask runs, unread elements) moves
// into the model. False once the user has cancelled.
bool addReportObject(RotVkNode* node, ThreeDEntity* parent, ReportObject& o, ReportMaking& making, MadeChildren& made)
{
    if (!making.step())
        return false;
    std::vector<std::string>& skipped = making.skipped;
    ThreeDEntity* entity = nullptr;
    switch (o.kind) {
    case ReportObject::Kind::Pipe:
        entity = new PipeObject(o.start, o.end, o.radius, node, parent);
        break;
    case ReportObject::Kind::Cone:
        entity = new ConeObject(o.start, o.end, o.radius, o.endRadius);
        entity->setParent(parent);
        break;
    case ReportObject::Kind::Point:
        entity = new PointObject(o.start);
        entity->setParent(parent);
        break;
    case ReportObject::Kind::Placeholder:
        entity = new UnFit(node, parent, 0, o.type, nullptr);
        break;
    case ReportObject::Kind::Group: {
        auto* group = new GenericGroupObjectL(node, parent, o.groupFlags);
        group->setProperties(o.properties);
        entity = group;
        break;
    }
    case ReportObject::Kind::Cloud: {
        // Each mask takes its scan's pixels again once that scan is loaded:
        // now, or when its scan node loads it.
        auto* cloud = new CloudObject(node, parent, o.cloudId);
        cloud->setCloudName(o.name);
        for (ReportCloudMask& m : o.masks) {
            // Kept as the report has it, its runs, until its cells are
            // changed: the reader has checked the rectangle and the runs
            // against each other, and every run lies inside the mask's grid.
            auto* mask = new CloudMask(m.column0, m.row0, m.width, m.height, m.imageWidth, m.imageHeight,
                m.columnStep, m.rowStep, std::move(m.runs));
            mask->inverted = m.inverted;
            auto* record = new CloudRecord(mask);
            record->scanName = m.scan;
            record->kept = adoptUnread(m.kept, making.folder);
            cloud->addCloud(record);
        }
        entity = cloud;
        break;
    }
    case ReportObject::Kind::Mesh: {
        auto* mesh = new MeshObject();
        mesh->setParent(parent);
        if (!o.fileName.empty()) {
            // Only a file of the report's own, in its folder or below it.
            const std::string named = o.name.empty() ? std::string("an unnamed mesh") : "the mesh \"" + o.name + "\"";
            std::string path;
            std::string whyNot;
            const std::shared_ptr<Mesh> surface = making.surfaces.surface(o.fileName, path, whyNot);
            if (!surface) {
                // Kept as the report has it, naming its file, for the next
                // save to write back.
                delete mesh;
                skipped.push_back(named + ": " + whyNot);
                (parent ? parent->unreadChildren() : node->unreadObjects())
                    .push_back(making.unreadMesh(o, skipped.back()));
                return true;
            }
            mesh->share(surface, path);
        }
        entity = mesh;
        break;
    }
    }
    // Pipes keep their type (a flange is a pipe's); placeholders and groups
    // take theirs from it. Cones, points and meshes know their own.
    const bool pipeType = o.type == ArPIPE || o.type == ArFLANGE;
    if (o.hasType
        && ((o.kind == ReportObject::Kind::Pipe && pipeType) || o.kind == ReportObject::Kind::Placeholder
            || o.kind == ReportObject::Kind::Group))
        entity->setObjectType(o.type);
    if (o.hasName)
        entity->setName(o.name.c_str());
    if (o.hasColour)
        entity->setColour(Vector3d(o.colour[0], o.colour[1], o.colour[2]));
    if (o.hasTransform)
        entity->setLocalTransform(o.transform.data());
    entity->setUnreadMarkup(adoptUnread(o.kept, making.folder));
    made.made(o.readBefore, entity->getSerial());
    if (parent)
        parent->getChildList().addTail(entity);
    else
        node->getObjectList().addTail(entity);
    if (!entity->getName()) {
        const std::string name = making.defaultName(*node, entity->getObjectType());
        if (!name.empty())
            entity->setName(name.c_str());
    }
    node->addObject(entity);
    if (auto* cloud = dynamic_cast<CloudObject*>(entity)) {
        // A cloud is shown only with a scan to draw it from.
        cloud->setShownWhenAttached(o.visible);
        for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next)
            if (ScannerScan* scan = loadedScannerScan(node, n->item->scanName))
                if (cloud->attachToLoadedScan(n->item->scanName, scan, false) > 0)
                    making.scanOfClouds(scan);
    } else if (!o.visible) {
        entity->hide();
    }
    MadeChildren inner(o.readChildren);
    for (ReportObject& child : o.children)
        if (!addReportObject(node, entity, child, making, inner))
            return false;
    // The readings of its children go once they are made, so that the
    // objects made next take their memory rather than fresh pages.
    std::vector<ReportObject>().swap(o.children);
    making.keepUnread(o.unreadChildren, entity->unreadChildren());
    inner.place({ &entity->unreadChildren(), entity->unreadMarkup() ? &entity->unreadMarkup()->comments : nullptr });
    return true;
}

// What the making of a report's model steps through: its nodes, objects,
// targets and points.
long long objectsToMake(const std::vector<ReportObject>& objects)
{
    long long n = 0;
    for (const ReportObject& o : objects)
        n += 1 + objectsToMake(o.children);
    return n;
}

} // namespace

// A survey point of the report, added to its node as a point object.
void addSurveyPoints(RotVkNode* node, const std::vector<ReportSurveyPoint>& points)
{
    for (const ReportSurveyPoint& p : points) {
        auto* point = new PointObject(p.position);
        point->setName(p.name.c_str());
        node->addObject(point);
        node->getObjectList().addTail(point);
    }
}

void makeItems(RotVkNode* node)
{
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->makeNodeItems(*node);
}

// A scan node of the Survey viewpoint that holds surveyed points (other than
// the Bundle) is the survey data the registration compares with.
bool isSurveyData(const std::string& viewpointName, const std::string& imageName, bool holdsPoints)
{
    return viewpointName == "Survey" && imageName != "Bundle" && holdsPoints;
}

bool isSurveyData(const ReportViewpoint& viewpoint, const ReportImage& image)
{
    return viewpoint.hasName && isSurveyData(viewpoint.name, image.name, !image.surveyPoints.empty());
}

// Its points become survey targets as a survey file's do.
void makeSurveyData(ImageNode* node, const std::vector<ReportSurveyPoint>& points)
{
    for (const ReportSurveyPoint& p : points)
        addSurveyPoint(node, p.name, p.position);
    markSurveyData(node);
}

void setPose(RotVkNode* node, const Vector3d& rotation, const Vector3d& translation)
{
    node->setRT(rotation.x, rotation.y, rotation.z, translation.x, translation.y, translation.z);
    node->rebuildMatrices();
}

// What a node holds: its survey points (as survey data, its survey targets
// too), its objects, those it holds unread and what else its element kept,
// each kept thing in its place among what was made. False once the user
// has cancelled.
bool addNodeContent(RotVkNode* node, std::vector<ReportSurveyPoint>& points,
    const std::vector<ReportPointUnread>& pointsUnread, bool surveyData, std::vector<ReportObject>& objects,
    std::vector<UnreadElement>& unread, const std::shared_ptr<UnreadMarkup>& kept, std::uint32_t readChildren,
    ReportMaking& making, const MadeAnchors& others)
{
    MadeChildren made(readChildren);
    for (const auto& [readBefore, anchor] : others)
        made.made(readBefore, anchor);
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (surveyData)
            addSurveyPoint(node, points[k].name, points[k].position);
        else
            addSurveyPoints(node, { points[k] });
        if (k < pointsUnread.size()) {
            ThreeDEntity* point = node->getObjectList().tail->item;
            point->setUnreadMarkup(adoptUnread(pointsUnread[k].kept, making.folder));
            made.made(pointsUnread[k].readBefore, point->getSerial());
        }
        if (!making.step())
            return false;
    }
    if (surveyData)
        if (auto* image = dynamic_cast<ImageNode*>(node))
            markSurveyData(image);
    for (ReportObject& o : objects)
        if (!addReportObject(node, nullptr, o, making, made))
            return false;
    node->setUnreadMarkup(adoptUnread(kept, making.folder));
    making.keepUnread(unread, node->unreadObjects());
    made.place({ &node->unreadObjects(), node->unreadMarkup() ? &node->unreadMarkup()->comments : nullptr });
    return true;
}

long long itemsToMake(const ModelReportData& data)
{
    long long n = objectsToMake(data.objects);
    for (const ReportViewpoint& v : data.viewpoints) {
        n += 1 + static_cast<long long>(v.surveyPoints.size()) + objectsToMake(v.objects);
        for (const ReportImage& i : v.images)
            n += 1 + static_cast<long long>(i.targets.size() + i.surveyPoints.size()) + objectsToMake(i.objects);
    }
    return n;
}

} // namespace reportmaking
