// The model database's export of a model: the rows of its viewpoints, scan
// nodes, targets, survey points and plans, and the names of all it holds
// that no table keeps.
#include "model/report/ModelReport.h"

#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/report/ModelDatabaseHooks.h"
#include "model/report/ReportObjects.h"
#include "model/report/UnreadMarkup.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/SceneTreeState.h"
#include "platform/Paths.h"
#include "scanimage/ScanObject.h"
#include "services/FileLocator.h"
#include "services/NotAvailable.h"
#include "targets/TargetRegistration.h"

void ImageNode::exportModelDatabaseTargets(const TargetMap& survey, const TargetMap& bundle,
                                           std::vector<ModelDbTarget>& out)
{
    TargetMap source;
    if (targetsGathered)
        source = targets;
    else if (imageInterface)
        imageInterface->copyTargetsInto(source);
    else
        for (const auto& target : reportTargets)
            source.insert(*target);

    double toWorldColumn[16];
    worldColumnTransform(*this, toWorldColumn);
    for (const auto& entry : source) {
        const Target& t = entry.second;
        Vector3f difference;
        if (!getRegistrationDelta(survey, difference, t) && !getRegistrationDelta(bundle, difference, t))
            difference = Vector3f();
        out.push_back(modelDbTargetOf(t, transformPoint(Vector3d(t.position), toWorldColumn), difference));
    }
}

namespace {

void nameUnreadParts(const UnreadMarkup* kept, const std::string& whose, std::vector<std::string>& names)
{
    if (kept)
        for (std::string& part : unreadPartTexts(*kept, whose))
            names.push_back(std::move(part));
}

// What an object keeps unread, at any depth below it, named: the objects
// it holds unread, and every attribute, element and comment of its element
// and its masks' that the program does not read. No table keeps them, and
// the name of a group that holds one says nothing of it.
void nameUnreadNotKept(ThreeDEntity& entity, std::vector<std::string>& names)
{
    for (const UnreadElement& element : entity.unreadChildren())
        names.push_back(unreadElementText(element));
    const std::string whose = describeReportObject(entity);
    nameUnreadParts(entity.unreadMarkup(), whose, names);
    if (auto* cloud = dynamic_cast<CloudObject*>(&entity))
        for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next)
            nameUnreadParts(n->item->kept.get(), "a mask of " + whose, names);
    for (ListNode<ThreeDEntity>* n = entity.getChildList().head; n; n = n->next)
        if (!n->item->isErased())
            nameUnreadNotKept(*n->item, names);
}

// What of a node the model database cannot keep, named: the objects it
// reads and those it keeps unread, as the opening named them, and what its
// own element, its survey points' and its targets' held that the program
// does not read. whose names the node ("the viewpoint \"A\"").
void nameObjectsNotKept(RotVkNode& node, bool surveyNode, std::vector<std::string>& names, const std::string& whose)
{
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next) {
        if (n->item->isErased())
            continue;
        if (isShownSurveyPoint(*n->item, surveyNode)) {
            // The point is kept as a survey point; what it keeps besides is
            // not.
            const char* name = n->item->getName();
            for (const UnreadElement& element : n->item->unreadChildren())
                names.push_back(unreadElementText(element));
            nameUnreadParts(
                n->item->unreadMarkup(), "the survey point \"" + std::string(name ? name : "") + "\"", names);
            continue;
        }
        names.push_back(describeReportObject(*n->item));
        nameUnreadNotKept(*n->item, names);
    }
    for (const UnreadElement& element : node.unreadObjects())
        names.push_back(unreadElementText(element));
    nameUnreadParts(node.unreadMarkup(), whose, names);
    if (auto* scanNode = dynamic_cast<ImageNode*>(&node))
        for (const ImageNode::TargetUnread& target : scanNode->unreadTargets())
            nameUnreadParts(target.kept.get(), "the target \"" + target.name + "\"", names);
}

// What a plan's element and its pictures' held that the program does not
// read, named.
void namePlanNotKept(const ReportPlanRecord& plan, std::vector<std::string>& names)
{
    const std::string whose = "the plan " + plan.fileName;
    nameUnreadParts(plan.kept.get(), whose, names);
    for (const std::shared_ptr<UnreadMarkup>& picture : plan.picturesUnread)
        nameUnreadParts(picture.get(), "a picture of " + whose, names);
}

// The rows of the model: the viewpoints with their scan nodes and targets,
// the survey points, the hooked plans and the system translation; and the
// names of the objects no table keeps.
ModelDbContent modelDatabaseContent(RotVkNode& world)
{
    ModelDbContent content;
    const ModelDocument* model = world.getDocument();
    if (model)
        content.systemTranslation = model->originOffset();
    TargetMap survey;
    TargetMap bundle;
    world.gatherReferenceTargets(survey, bundle);
    for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All)) {
        ModelDbViewpoint v;
        v.name = viewpoint->getNameString();
        v.matrix = modelDbMatrixOfPose(viewpoint->getRotation(), viewpoint->getTranslation());
        for (int j = 0; j < viewpoint->getNumChildren(); ++j) {
            RotVkNode* node = viewpoint->getChildNode(j);
            ModelDbImage image;
            image.name = node->getNameString();
            // A scan file by its path: found again from any folder.
            if (auto* scanNode = dynamic_cast<ImageNode*>(node)) {
                image.name = scanNode->databaseScanName();
                if (image.name != node->getNameString())
                    image.formerName = node->getNameString();
            }
            image.matrix = modelDbMatrixOfPose(node->getRotation(), node->getTranslation());
            const int type = node->getItemType();
            const bool surveyNode = type == SurveyDataItem || type == BundleItem || type == LockedBundleItem;
            if (surveyNode) {
                image.surveyPoints = shownSurveyPoints(*node);
            } else if (auto* scanNode = dynamic_cast<ImageNode*>(node)) {
                scanNode->exportModelDatabaseTargets(survey, bundle, image.targets);
            }
            nameObjectsNotKept(*node, surveyNode, content.notKept, "the scan node \"" + node->getNameString() + "\"");
            v.images.push_back(std::move(image));
        }
        // The points the database reader puts on a viewpoint go back to the
        // viewpoint's rows, so that a model read from the database keeps them.
        for (ReportSurveyPoint& point : shownSurveyPoints(*viewpoint))
            v.surveyPoints.push_back(std::move(point));
        nameObjectsNotKept(*viewpoint, true, content.notKept, "the viewpoint \"" + viewpoint->getNameString() + "\"");
        content.viewpoints.push_back(std::move(v));
    }
    nameObjectsNotKept(world, false, content.notKept, "the model");
    // What the parts of the report's elements held besides their values,
    // which the model never held.
    content.notKept.insert(content.notKept.end(), world.partsNotKept().begin(), world.partsNotKept().end());
    for (int i = 0; i < world.getNumChildren(); ++i)
        if (RotVkNode* child = world.getChildNode(i); child->getNameString() == "CloudBasket")
            nameObjectsNotKept(*child, false, content.notKept, std::string());
    // The plans and pictures by their paths, as the scans are named; those
    // the model could not find under the names they were recorded by.
    const std::string folder = world.getModelFolder();
    const auto stored = [&folder](const std::string& name, const std::string& nameFolder) {
        const std::string path = nameFolder.empty() || isAbsoluteFileName(name)
            ? name
            : orv::platform::withoutTrailingSeparator(nameFolder) + "/" + orv::platform::toForwardSlashes(name);
        return modelDbFilePath(folder, path);
    };
    std::vector<ReportPlanRecord> plans = model ? model->planRecords() : std::vector<ReportPlanRecord>();
    plans.insert(plans.end(), world.getUnfoundPlans().begin(), world.getUnfoundPlans().end());
    for (ReportPlanRecord& plan : plans) {
        namePlanNotKept(plan, content.notKept);
        plan.fileName = stored(plan.fileName, plan.nameFolder);
        plan.nameFolder.clear();
        for (ReportPictureRecord& picture : plan.pictures) {
            picture.fileName = stored(picture.fileName, picture.nameFolder);
            picture.nameFolder.clear();
        }
    }
    content.plans = std::move(plans);
    return content;
}

} // namespace

bool exportModelDatabase(RotVkNode& world)
{
    ModelDatabaseHooks* database = modelDatabaseHooks();
    if (!database) {
        reportNotAvailable("setModelDatabaseHooks");
        return false;
    }
    const ModelDocument* model = world.getDocument();
    const std::string modelFile = model ? model->modelPath() : std::string();
    logStream() << "Sending report of model '" << modelFile << "' to the model database\n\n";
    return database->saveModel(world.getView(), modelFile, modelDatabaseContent(world));
}
