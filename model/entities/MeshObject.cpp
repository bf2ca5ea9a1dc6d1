#include "model/entities/MeshObject.h"

#include "fitting/Mesh.h"
#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ObjectInfoText.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"

#include <QOpenGLContext>

#include <new>

#include <GL/gl.h>

MeshObject::MeshObject(RotVkNode* host)
    : Global3DEntity(host)
{
}

MeshObject::~MeshObject() = default;

bool MeshObject::isLoadedMesh() const { return objectType == ArDMESH && mesh; }

template <class Draw> void MeshObject::drawOffset(Draw draw)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(double(mesh->offset[0]), double(mesh->offset[1]), double(mesh->offset[2]));
    draw();
    glPopMatrix();
}

bool MeshObject::compileDisplayList(int facets)
{
    if (!mesh || !QOpenGLContext::currentContext())
        return false;
    mesh->drawList(facets);
    // What the first frame of the mesh would make, made now: a mesh of
    // millions of faces is not held up in one paint.
    mesh->prepareShadedArrays();
    displayListDirty = 0;
    return true;
}

int MeshObject::draw3D()
{
    if (!passesViewFilter(viewMask))
        return 0;
    if (!isLoadedMesh()) {
        Global3DEntity::draw3D();
        return 1;
    }
    // A hidden or erased mesh is not drawn, like every other object.
    if (isVisible() && !erased)
        drawOffset([this] { mesh->drawList(0); });
    return 1;
}

void MeshObject::drawDisplayList(int mode)
{
    if (!isLoadedMesh() || !passesViewFilter(viewMask))
        return;
    drawOffset([this, mode] { mesh->draw(mode); });
}

void MeshObject::drawTree()
{
    draw3D();
    for (ListNode<ThreeDEntity>* n = children.head; n; n = n->next)
        n->item->drawTree();
}

void MeshObject::callDisplayList()
{
    if (isLoadedMesh())
        drawOffset([this] { mesh->drawList(0); });
}

std::string MeshObject::getObjectInfoHtml(bool show)
{
    const std::string text = "Type of fit: MESH\n\nThis is a mesh.\n";
    if (show && entityTraceCallback)
        entityTraceCallback(text.c_str(), 1);
    return text;
}

int MeshObject::writeObjectInfo(bool showPage)
{
    std::string rows = infoNameAndTypeRows(getName(), "Mesh");
    if (!mesh) {
        rows += infoTextRow("Surface", "none read");
        showInfoRows(*this, rows, showPage);
        return 0;
    }
    if (!meshPath.empty())
        rows += infoTextRow("File", meshPath);
    long long triangles = 0;
    for (int f = 1; f < mesh->faceCount; ++f)
        triangles += mesh->faces[std::size_t(f)].inUse ? 1 : 0;
    rows += infoTextRow("Triangles", std::to_string(triangles));
    if (mesh->boxValid) {
        rows += infoLengthRow("Size X", double(mesh->boxMax[0]) - double(mesh->boxMin[0]));
        rows += infoLengthRow("Size Y", double(mesh->boxMax[1]) - double(mesh->boxMin[1]));
        rows += infoLengthRow("Size Z", double(mesh->boxMax[2]) - double(mesh->boxMin[2]));
    }
    showInfoRows(*this, rows, showPage);
    return 0;
}

int MeshObject::getBoundingBox(Vector3d& upper, Vector3d& lower, int mode)
{
    if (!mesh || !mesh->boxValid)
        return Global3DEntity::getBoundingBox(upper, lower, mode);
    const Vector3d offset(mesh->offset[0], mesh->offset[1], mesh->offset[2]);
    const Vector3d low(mesh->boxMin[0], mesh->boxMin[1], mesh->boxMin[2]);
    const Vector3d high(mesh->boxMax[0], mesh->boxMax[1], mesh->boxMax[2]);
    boxInMode(low + offset, high + offset, mode, upper, lower);
    return 1;
}

bool MeshObject::decimate(int percent, std::string* why)
{
    if (!mesh)
        return false;
    // The file that holds the shared mesh now, while it is still so (the
    // one a save put it in since it was read, where the file it was read
    // from may be gone), else the file it was read from.
    const Mesh::SurfaceFile* file = mesh->unchangedSurfaceFile();
    const bool held = file && orv::platform::stampOf(file->path) == file->stamp;
    if (isShared() && !load(held ? file->path : meshPath))
        return false;
    Mesh& m = *mesh;
    const unsigned long long before = m.revision();
    try {
        m.decimate(percent);
    } catch (const std::bad_alloc&) {
        const bool changed = m.revision() != before;
        if (changed)
            displayListDirty = 1;
        if (why)
            *why = changed ? "There was not enough memory to finish decimating the mesh: it is decimated in part."
                           : "There is not enough memory to decimate the mesh: it is unchanged.";
        return changed;
    }
    return true;
}

bool MeshObject::load(const std::string& path)
{
    auto loaded = std::make_shared<Mesh>(path);
    if (!loaded->loadOk)
        return false;
    share(loaded, path);
    return true;
}

void MeshObject::share(const std::shared_ptr<Mesh>& loaded, const std::string& path)
{
    if (!loaded || !loaded->loadOk)
        return;
    mesh = loaded;
    meshPath = path;
    objectType = ArDMESH;
    displayListDirty = 1;
}

bool MeshObject::save(const std::string& path)
{
    if (!mesh)
        return false;
    double transform[16];
    if (hostNode) {
        // The node's pose into its world view, turned from the row-vector
        // form into the column form the mesh writer applies.
        double rowForm[16];
        hostNode->getTransfToLevel(rowForm, 1, false);
        matTranspose(4, 4, rowForm, transform);
    } else {
        matIdentity(4, 4, transform);
    }
    return mesh->save(path, transform);
}
