#include "fitting/Mesh.h"
#include "fitting/MeshShadedArrays.h"

#include "math/Strings.h"
#include "targets/Target.h"

#include <iostream>

// ---- elements ----

DeciTriangle::DeciTriangle()
{
    // The generator's range is 0..32767 and randomUnit scales by 1/32767;
    // the clamp keeps the shade a valid colour component whatever happens
    // to that scale.
    const double r = randomUnit();
    shade = r < 0.0 ? 0.0f : (r > 1.0 ? 1.0f : float(r));
}

void DeciTriangle::computeNormal(const Mesh& mesh)
{
    const Vector3f& a = mesh.vertices[corners[0]].position;
    const Vector3f& b = mesh.vertices[corners[1]].position;
    const Vector3f& c = mesh.vertices[corners[2]].position;
    Vector3f n = cross(b - a, c - a);
    normal = normalise(n);
}

void DeciTriangle::setCorners(int a, int b, int c, Mesh& mesh)
{
    corners[0] = a;
    corners[1] = b;
    corners[2] = c;
    computeNormal(mesh);
    mesh.vertices[a].faceList.push_back(index);
    mesh.vertices[b].faceList.push_back(index);
    mesh.vertices[c].faceList.push_back(index);
    inUse = 1;
}

void DeciTriangle::checkVertices(const Mesh& mesh) const
{
    for (int k = 0; k < 3; ++k)
        mesh.vertices[corners[k]].check(mesh);
}

void IndexTriple::reportRepeatedCorner()
{
    std::cout << "Error" << std::endl;
}

// ---- colour words ----

namespace {

// One byte per component and 15-bit word: the 5-bit field times 8, after
// lifting equal dark fields. Built once, kept until the program ends.
unsigned char* colourTables[3] = {nullptr, nullptr, nullptr};

} // namespace

void buildColourTables()
{
    if (colourTables[0])
        return;
    static unsigned char storage[3][32768];
    for (int w = 0; w < 32768; ++w) {
        int r = (w >> 10) & 31;
        int g = (w >> 5) & 31;
        int b = w & 31;
        if (r == g && g == b && r < 16) {
            r += 15;
            g += 15;
            b += 15;
        }
        storage[0][w] = static_cast<unsigned char>(r * 8);
        storage[1][w] = static_cast<unsigned char>(g * 8);
        storage[2][w] = static_cast<unsigned char>(b * 8);
    }
    colourTables[0] = storage[0];
    colourTables[1] = storage[1];
    colourTables[2] = storage[2];
}

void colourWordToRgb(std::uint16_t word, float rgb[3])
{
    buildColourTables();
    const int w = word & 0x7fff;
    for (int k = 0; k < 3; ++k)
        rgb[k] = colourTables[k][w] / 256.0f;
}

// ---- the mesh ----

MeshProgressBegin meshProgressBegin = nullptr;
MeshProgressStep meshProgressStep = nullptr;

void setMeshProgressBegin(MeshProgressBegin hook)
{
    meshProgressBegin = hook;
}

void setMeshProgressStep(MeshProgressStep hook)
{
    meshProgressStep = hook;
}
bool meshProgressInstalled() { return meshProgressBegin && meshProgressStep; }

Mesh::Mesh(const std::string& fileName, int /*files*/)
{
    try {
        // The readers add their own extension.
        if (endsWithNoCase(fileName, ".smf"))
            loadSmf(getDirectory(fileName) + getBaseName(fileName));
        else if (endsWithNoCase(fileName, ".wrl"))
            loadVrml(getDirectory(fileName) + getBaseName(fileName));
        else
            loadSmf(fileName);

        computeBoundingBox();
        computeQuadrics();
        buildEdges();
        if (colourMode == 0) {
            shadeFaces();
            averageVertexColours();
        }
    } catch (...) {
        // Out of memory part-way: give everything back before the exception
        // goes on to the caller (the destructor does not run).
        clear();
        costQueue.clear();
        throw;
    }
}

Mesh::~Mesh()
{
    clear();
    costQueue.clear();
}

void Mesh::allocateTables(int vertexSlots, int faceSlots)
{
    vertices.assign(std::size_t(vertexSlots), DeciVertex());
    for (int i = 0; i < vertexSlots; ++i)
        vertices[std::size_t(i)].index = i;
    // Every face record draws its shade when it is made, in slot order.
    faces.clear();
    faces.resize(std::size_t(faceSlots));
    for (int i = 0; i < faceSlots; ++i)
        faces[std::size_t(i)].index = i;
    // The edges are counted by buildEdges, which makes their table; until
    // then only the spare slot.
    edges.assign(1, DeciEdge());
    faceCount = 1;
    edgeCount = 1;
}

void Mesh::resetToEmpty()
{
    colourMode = 0;
    vertexCount = 0;
    allocateTables(1, 1);
}

void Mesh::computeBoundingBox()
{
    bool first = true;
    for (int i = 0; i < vertexCount; ++i) {
        const DeciVertex& v = vertices[std::size_t(i)];
        if (!v.inUse)
            continue;
        const float p[3] = {v.position.x, v.position.y, v.position.z};
        if (first) {
            for (int k = 0; k < 3; ++k)
                boxMin[k] = boxMax[k] = p[k];
            first = false;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (p[k] < boxMin[k])
                boxMin[k] = p[k];
            else if (p[k] > boxMax[k])
                boxMax[k] = p[k];
        }
    }
    for (int k = 0; k < 3; ++k)
        boxCentre[k] = boxMin[k] + (boxMax[k] - boxMin[k]) / 2.0f;
    boxValid = true;
}

void Mesh::shadeFaces()
{
    const Vector3f light(0.577f, 0.577f, 0.577f);
    for (int f = 0; f < faceCount; ++f) {
        DeciTriangle& t = faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        const double level = (dot(t.normal, light) + 1.0) * 0.3 + 0.4;
        t.colour = static_cast<std::uint16_t>(level * 65535);
    }
}

void Mesh::averageVertexColours()
{
    for (int i = 0; i < vertexCount; ++i) {
        DeciVertex& v = vertices[std::size_t(i)];
        if (!v.inUse || v.colourDone)
            continue;
        unsigned long sum = 0;
        unsigned long count = 0;
        for (int f : v.faceList) {
            const DeciTriangle& t = faces[std::size_t(f)];
            if (!t.inUse)
                continue;
            sum += t.colour;
            ++count;
        }
        if (count > 0) {
            v.colour = static_cast<std::uint16_t>(sum / count);
            v.colourDone = true;
        }
    }
}

std::vector<const Mesh::SurfaceFile*> Mesh::unchangedSurfaceFiles() const
{
    std::vector<const SurfaceFile*> files;
    for (const SurfaceFile* f : { &savedTo_, &readFrom_ })
        if (f->stamp.known && !f->path.empty())
            files.push_back(f);
    return files;
}

const Mesh::SurfaceFile* Mesh::unchangedSurfaceFile() const
{
    const std::vector<const SurfaceFile*> files = unchangedSurfaceFiles();
    return files.empty() ? nullptr : files.front();
}

void Mesh::noteSurfaceFile(const std::string& path, unsigned long long writtenAt)
{
    if (writtenAt != revision_)
        return;
    savedTo_.path = path;
    savedTo_.stamp = orv::platform::stampOf(path);
}

void Mesh::changed()
{
    ++revision_;
    readFrom_ = SurfaceFile();
    savedTo_ = SurfaceFile();
}

void Mesh::clear()
{
    changed();
    vertices.clear();
    vertices.shrink_to_fit();
    faces.clear();
    faces.shrink_to_fit();
    edges.clear();
    edges.shrink_to_fit();
    costQueue.clear(); // its entries name edge slots that are gone now
    vertexCount = 0;
    faceCount = 0;
    edgeCount = 0;
    deleteLists();
}
