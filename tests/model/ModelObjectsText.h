#pragma once
// The model objects of a scene tree as text, one line per object indented
// by its depth, with every number exact: two models describe alike only when
// every object is the same, in the same node and group. What the model
// tests and the program's round trips compare.

#include "fitting/Mesh.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/CloudMask.h"

#include <cstdio>
#include <string>

namespace modeltext {

// Places an object as the modelling commands do: in its parent group, or at
// the node's top level, then registered with the node.
template <class T> T* place(RotVkNode* node, ThreeDEntity* parent, T* e)
{
    e->setParent(parent);
    if (parent)
        parent->getChildList().addTail(e);
    else
        node->getObjectList().addTail(e);
    node->addObject(e);
    return e;
}

// Exact text of a number: two trees describe alike only when every number
// is the very same.
inline std::string hex(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

inline std::string hex(const Vector3d& v) { return hex(v.x) + " " + hex(v.y) + " " + hex(v.z); }

// One line per object, indented by its depth: everything a user sees of it.
inline void describe(ThreeDEntity& e, int depth, std::string& out)
{
    out += std::string(size_t(depth) * 2, ' ');
    const char* name = e.getName();
    out += std::string("name=") + (name ? "\"" + std::string(name) + "\"" : "none");
    out += " type=" + std::to_string(e.getObjectType());
    const float* c = e.getColour();
    out += " colour=" + hex(c[0]) + "," + hex(c[1]) + "," + hex(c[2]);
    out += e.isVisible() ? " shown" : " hidden";
    if (e.usesLocalTransform()) {
        out += " transform=";
        for (int i = 0; i < 16; ++i)
            out += hex(e.getLocalTransform()[i]) + " ";
    }
    if (auto* pipe = dynamic_cast<PipeObject*>(&e))
        out += " pipe " + hex(pipe->getStartPoint()) + " / " + hex(pipe->getEndPoint()) + " r "
            + hex(pipe->getRadius());
    else if (auto* cone = dynamic_cast<ConeObject*>(&e))
        out += " cone " + hex(cone->getStartPoint()) + " / " + hex(cone->getEndPoint()) + " r "
            + hex(cone->getStartRadius()) + " " + hex(cone->getEndRadius());
    else if (auto* point = dynamic_cast<PointObject*>(&e))
        out += " point " + hex(point->getPointPosition());
    else if (auto* mesh = dynamic_cast<MeshObject*>(&e))
        out += std::string(" mesh ")
            + (mesh->hasMesh() ? std::to_string(mesh->getMesh()->vertexCount) + " vertices "
                        + std::to_string(mesh->getMesh()->faceCount) + " faces"
                               : "empty");
    else if (auto* group = dynamic_cast<GenericGroupObjectL*>(&e)) {
        out += " group flags=" + std::to_string(group->getGroupFlags());
        for (const auto& p : group->getProperties())
            out += " [" + p.first + "=" + p.second + "]";
    } else if (dynamic_cast<UnFit*>(&e)) {
        out += " placeholder";
    } else if (auto* cloud = dynamic_cast<CloudObject*>(&e)) {
        out += " cloud \"" + cloud->getCloudName() + "\" id=" + std::to_string(cloud->getCloudId());
        for (ListNode<CloudRecord>* n = cloud->getClouds().head; n; n = n->next) {
            const CloudMask* m = n->item->getMask();
            if (!m)
                continue;
            out += " [" + std::to_string(m->column0) + " " + std::to_string(m->row0) + " " + std::to_string(m->width)
                + " " + std::to_string(m->height) + " " + std::to_string(m->imageWidth) + " "
                + std::to_string(m->imageHeight) + " " + std::to_string(m->columnStep) + " "
                + std::to_string(m->rowStep) + (m->inverted ? " inverted" : "") + " " + std::to_string(m->pointCount)
                + " points:";
            // By its runs: a mask read back is kept as them until a scan
            // takes it.
            m->forEachRun([&out](long long first, long long count) {
                out += " " + std::to_string(first) + "+" + std::to_string(count);
            });
            out += "]";
        }
    }
    out += "\n";
    for (ListNode<ThreeDEntity>* n = e.getChildList().head; n; n = n->next)
        describe(*n->item, depth + 1, out);
}

inline std::string describeObjects(RotVkNode& node)
{
    std::string out;
    for (ListNode<ThreeDEntity>* n = node.getObjectList().head; n; n = n->next)
        describe(*n->item, 0, out);
    return out;
}

// The objects of the world view, of every viewpoint and of every node below.
// With fileNamesOnly a node is named by its scan's file name without its
// folder, which a model saved in another folder names from there.
inline std::string describeModel(RotVkNode& world, bool fileNamesOnly = false)
{
    std::string out = "world:\n" + describeObjects(world);
    for (RotVkNode* viewpoint : world.getViewpoints(ViewpointSet::All)) {
        out += "viewpoint " + viewpoint->getNameString() + ":\n" + describeObjects(*viewpoint);
        for (int i = 0; i < viewpoint->getNumChildren(); ++i) {
            std::string name = viewpoint->getChildNode(i)->getNameString();
            if (fileNamesOnly)
                name = name.substr(name.find_last_of("\\/") + 1);
            out += "node " + name + ":\n" + describeObjects(*viewpoint->getChildNode(i));
        }
    }
    return out;
}

} // namespace modeltext
