/*
 * Puts scene objects into words for messages and gathers what a report needs from a node: its
 * visible points and its transform to the world. The list of names and positions is built from the
 * list of point objects, so both hold the same points in the same order.
 */
#include "model/report/ReportObjects.h"

#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"

std::string describeReportObject(ThreeDEntity& entity)
{
    // Stays "object" when no cast matches and the type has no name either.
    std::string kind = "object";
    if (dynamic_cast<CloudObject*>(&entity))
        kind = "cloud";
    else if (dynamic_cast<PipeObject*>(&entity))
        kind = "pipe";
    else if (dynamic_cast<ConeObject*>(&entity))
        kind = "cone";
    else if (dynamic_cast<PointObject*>(&entity))
        kind = "point";
    else if (dynamic_cast<MeshObject*>(&entity))
        kind = "mesh";
    else if (dynamic_cast<GenericGroupObjectL*>(&entity))
        kind = "group";
    else if (const char* type = arObjectTypeName(entity.getObjectType()))
        kind = type;
    // Clouds are asked for their cloud name; for the others a null name counts as empty.
    std::string name;
    if (auto* cloud = dynamic_cast<CloudObject*>(&entity))
        name = cloud->getCloudName();
    else if (const char* own = entity.getName())
        name = own;
    // A pipe named P1 gives: the pipe "P1"; without a name it gives: an unnamed pipe.
    return name.empty() ? "an unnamed " + kind : "the " + kind + " \"" + name + "\"";
}

// The caller says whether the node is a survey node; the object itself must pass the same type and
// visibility test as in shownPointObjects.
bool isShownSurveyPoint(ThreeDEntity& entity, bool surveyNode)
{
    auto* point = dynamic_cast<PointObject*>(&entity);
    return surveyNode && point && point->getObjectType() == ArPOINT && point->isVisible();
}

// The pointers are borrowed from the node's object list, so use them only while those objects
// live.
std::vector<PointObject*> shownPointObjects(RotVkNode& node)
{
    std::vector<PointObject*> points;
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next) {
        // The total is dropped; the result is what the lambda appends to points.
        RotVkNode::traverseObjectTreeSum(n->item, [&](ThreeDEntity* entity) {
            auto* point = dynamic_cast<PointObject*>(entity);
            if (!point || point->getObjectType() != ArPOINT || !point->isVisible())
                return 0;
            points.push_back(point);
            return 1;
        });
    }
    return points;
}

std::vector<ReportSurveyPoint> shownSurveyPoints(RotVkNode& node)
{
    std::vector<ReportSurveyPoint> points;
    // A point with a null name is kept, with an empty one. Positions are passed on as the object
    // gives them, with no node transform applied here.
    for (PointObject* point : shownPointObjects(node))
        points.push_back({ point->getName() ? point->getName() : "", point->getPointPosition() });
    return points;
}

// toWorldColumn must have room for 16 doubles.
void worldColumnTransform(RotVkNode& node, double* toWorldColumn)
{
    double toWorld[16];
    node.getTransfToLevel(toWorld, 0, false);
    // Swaps rows and columns, so the entry at index 3 ends up at index 12.
    matTranspose(4, 4, toWorld, toWorldColumn);
}
