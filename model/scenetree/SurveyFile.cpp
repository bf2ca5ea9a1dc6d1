/*
 * Takes a survey file into a scene tree node in stages: the file is parsed, its names are checked
 * against each other and against the survey nodes already in the world view, and then the points
 * are added. An accepted point becomes an object of the node, and the node's target map, keyed by
 * name, gets a target to match. An origin offset set by the file goes to the model last. The file
 * dialog stands apart from this: it gives back a path and reads nothing.
 */
#include "model/scenetree/SurveyFile.h"
#include "model/scenetree/ModelDocument.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"
#include "scanimage/SurveyPoints.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"

#include <set>
#include <vector>

namespace {

// The survey data nodes of a world view: the nodes whose item says so, else
// (without a browser) every scan node of the Survey viewpoint but the Bundle.
std::vector<RotVkNode*> surveyDataNodesOfFromFile(const RotVkNode* world)
{
    // Nodes marked by their item type win outright. The viewpoint's children are a fallback for
    // when no node is marked, so the two sets are not mixed.
    std::vector<RotVkNode*> nodes = world->findNodesWithItemType(SurveyDataItem);
    if (!nodes.empty())
        return nodes;
    if (RotVkNode* surveyViewpoint = findSurveyViewpoint(world))
        for (int i = 0; i < surveyViewpoint->getNumChildren(); ++i)
            if (RotVkNode* child = surveyViewpoint->getChildNode(i);
                child && child->getNameString() != "Bundle" && child->getItemType() != BundleItem
                && child->getItemType() != LockedBundleItem)
                nodes.push_back(child);
    return nodes;
}

void logSurveyNamesFromFile(const char* heading, const std::vector<std::string>& names)
{
    std::string text = std::string(heading) + "\n";
    for (const std::string& name : names)
        text += name + " ";
    text += "\n";
    logMeasurement(text.c_str());
}

} // namespace

void addSurveyPoint(RotVkNode* node, const std::string& name, const Vector3d& position)
{
    // The object joins the node before the target map is looked at, so a name the map already
    // holds still gets a new point object, but no second target.
    auto* point = new PointObject(position);
    point->setName(name.c_str());
    node->addObject(point);
    node->getObjectList().addTail(point);

    Target target(name, position, Vector3d(), true);
    target.hasOrientation = false;
    target.targetType = 150;
    target.useForRegistration = point->isEnabled();
    TargetMap& targets = node->getTargetMap();
    // A target of that name already in the node stays as it is.
    if (targets.contains(name))
        return;
    targets.insert(target);
    // Parent and id are set on the entry found in the map, as the local target ends with this
    // function. A node that is no ImageNode keeps its target without this step.
    auto* scanNode = dynamic_cast<ImageNode*>(node);
    if (Target* entry = targets.findTarget(name); entry && scanNode) {
        entry->setParentNode(scanNode);
        entry->idItem();
    }
}

bool checkSurveyDuplicates(const std::multimap<std::string, Vector3d>& points, const RotVkNode* world)
{
    // Repeats within the file end the check here, so the log then names those and says nothing
    // about clashes with the model.
    const std::vector<std::string> repeated = repeatedSurveyNames(points);
    if (!repeated.empty()) {
        logSurveyNamesFromFile("Duplicate points in survey:", repeated);
        return true;
    }
    if (!world)
        return false;
    TargetMap surveyed;
    for (RotVkNode* node : surveyDataNodesOfFromFile(world))
        gatherNodeTargets(node, surveyed);
    std::vector<std::string> known;
    // upper_bound steps to the next distinct name, so a name is looked up and listed once however
    // many points carry it.
    for (auto it = points.begin(); it != points.end(); it = points.upper_bound(it->first))
        if (surveyed.contains(it->first))
            known.push_back(it->first);
    if (known.empty())
        return false;
    logSurveyNamesFromFile("Points in this survey are already in the model:", known);
    return true;
}

int readSurveyFile(const std::string& fileName, RotVkNode* node, threeDrawClass_c* view)
{
    // A null node gives the same -1 as a file that cannot be opened, and neither shows a message
    // here, unlike the refusals that return 0.
    if (!node)
        return -1;
    const SurveyPointRead read = readSurveyPoints(fileName);
    if (read.status == SurveyReadStatus::CannotOpen)
        return -1;
    if (read.status == SurveyReadStatus::BadLine) {
        rotVkMsg(read.message.c_str(), MessageError);
        return 0;
    }
    // A caller without a view reads into the node's own model, if it has one.
    if (!view)
        view = node->getView();
    // The view decides just whether the model is looked at; the world itself comes from the node.
    // With a null world the check below covers repeats inside the file alone.
    const RotVkNode* world = view ? node->getWorldView() : nullptr;
    if (checkSurveyDuplicates(read.points, world)) {
        rotVkMsg("Survey file contains duplicate points.  See measurement log area for details.", MessageError);
        return 0;
    }
    // Nothing below can refuse the file. Adding has no undo, so a new check belongs above this
    // loop, or a refusal would leave part of the survey in the node.
    for (const auto& [name, position] : read.points)
        addSurveyPoint(node, name, position);
    // The result is 1 even when the view leads to no model document and the offset has nowhere to
    // go.
    if (read.setsOriginOffset)
        if (ModelDocument* model = modelDocumentOf(view))
            model->setOriginOffset(read.offset);
    return 1;
}

int readSurveyFile(const std::string& fileName, RotVkNode* node) { return readSurveyFile(fileName, node, nullptr); }

std::string askSurveyFile()
{
    std::vector<std::string> extensions;
    if (gv)
        splitString(extensions, gv->defaultSurveyExt, " ");
    else
        logStream() << "OrvInterface::setStartingFilters ==> problem getting orvFunctionality" << std::endl;
    std::string all;
    std::string each;
    for (const std::string& extension : extensions) {
        // An empty piece would otherwise add a bare "*." pattern to the filter.
        if (extension.empty())
            continue;
        all += (all.empty() ? "*." : " *.") + extension;
        each += ";;*." + extension;
    }
    // The extensions "a b" give "*.a *.b;;*.a;;*.b": one entry for all of them together, then one
    // for each, parted by ";;" as in Qt's file dialogs. With no extensions the filter is "*".
    const std::string filter = all.empty() ? std::string("*") : all + each;
    std::string directory;
    if (gv)
        directory = gv->lastSurveyDir.empty() ? gv->defaultSurveyDir : gv->lastSurveyDir;
    else
        logStream() << "OrvInterface::fileImportSurvey ==> problem getting orvFunctionality" << std::endl;
    std::string fileName;
    if (!chooseFile(getMainWindow(), true, fileName, filter, "Load Survey", directory))
        return std::string();
    return fileName;
}
