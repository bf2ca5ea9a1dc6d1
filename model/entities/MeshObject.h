#pragma once
// MeshObject: the model object that holds a triangle mesh read from an SMF
// or VRML 2.0 file. The mesh draws itself through its own display lists,
// under the translation of the offset it was read with. A loaded mesh has
// the type ArDMESH; a new mesh object has no type (-1) until one is loaded.

#include "model/entities/Global3DEntity.h"

#include <memory>
#include <string>

class Mesh;

class MeshObject : public Global3DEntity {
public:
    // No mesh, no host, no parent; host is not kept.
    explicit MeshObject(RotVkNode* host = nullptr);
    ~MeshObject() override;

    // Hands the facet argument to the mesh's list drawing; nothing (false)
    // without a mesh.
    bool compileDisplayList(int facets) override;
    // A loaded mesh is drawn when it is visible, not erased and passes the
    // bubble views' filter; any other mesh object draws as every geometric
    // object does. 1, or 0 when the filter refuses it.
    int draw3D() override;
    // The mesh's outline (mode 0) or identifier-colour (mode 1) drawing.
    void drawDisplayList(int mode) override;
    // draw3D, then the children whatever it answered.
    void drawTree() override;
    void callDisplayList() override;
    std::string getTypeName() const override { return "MESH"; }
    std::string getObjectInfoHtml(bool show) override;
    // The mesh's rows on the Object Info page: name, type, the file its
    // surface was read from, its triangles and the size of its box.
    int writeObjectInfo(bool showPage) override;
    ThreeDEntity* clone(RotVkNode*, ThreeDEntity*, int) override { return nullptr; }
    int matchesObject(ThreeDEntity*, int, int) override { return 0; }
    int getBoundingBox(Vector3d& upper, Vector3d& lower, int mode) override;

    bool hasMesh() const { return mesh != nullptr; }
    // The file the mesh was read from ("" while it holds none).
    const std::string& getMeshPath() const { return meshPath; }
    Mesh* getMesh() const { return mesh.get(); }
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh; }
    // Reduces the mesh by percent of its edges. A mesh shared with other
    // objects is first read again from its file for this object alone, so
    // that the others keep theirs; false (nothing changed) when that file
    // can no longer be read. Out of memory, false with why saying so when
    // the mesh is unchanged, true with why saying so when the collapses
    // stopped part-way.
    bool decimate(int percent, std::string* why = nullptr);
    // Reads the mesh file (".smf" or ".wrl"); true when it loaded, and the
    // object becomes an ArDMESH. A file that does not load leaves the
    // mesh held before (if any) in place.
    bool load(const std::string& path);
    // Takes a mesh read from path that other objects may hold as well (the
    // meshes of a report that name one file share its mesh); the object
    // becomes an ArDMESH. Nothing for a mesh that did not load.
    void share(const std::shared_ptr<Mesh>& loaded, const std::string& path);
    // Whether another object holds the same mesh.
    bool isShared() const { return mesh && mesh.use_count() > 1; }
    // Writes the mesh moved into the frame of the host node's world view;
    // false without a mesh or when the file could not be written.
    bool save(const std::string& path);

private:
    // The mesh drawn in its offset frame with the drawing given.
    template <class Draw> void drawOffset(Draw draw);
    bool isLoadedMesh() const;

    std::shared_ptr<Mesh> mesh;
    std::string meshPath; // the file the mesh was read from
};
