#include "fitting/Mesh.h"
#include "fitting/MeshGlOwner.h"
#include "fitting/MeshShadedArrays.h"

#include "math/Strings.h"
#include "targets/Target.h"

#include <algorithm>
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

void DeciTriangle::checkVertices(const MeshDecimation& mesh) const
{
    for (int k = 0; k < 3; ++k)
        mesh.vertices[std::size_t(corners[k])].check(mesh);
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
        // Faces past the second on one edge go at once, as the edges that
        // decimation makes would have them go: the mesh is drawn and written
        // as it will be decimated.
        dropFacesPastSecondOnEdge();
        if (colourMode == 0) {
            shadeFaces();
            averageVertexColours();
        }
    } catch (...) {
        // Out of memory part-way: give everything back before the exception
        // goes on to the caller (the destructor does not run).
        clear();
        throw;
    }
}

Mesh::~Mesh()
{
    clear();
}

void Mesh::allocateTables(int vertexSlots, int faceSlots)
{
    decimation_.reset();
    vertices.assign(std::size_t(vertexSlots), DeciVertex());
    // Every face record draws its shade when it is made, in slot order.
    faces.clear();
    faces.resize(std::size_t(faceSlots));
    faceCount = 1;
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
        const double level = (dot(faceNormal(f), light) + 1.0) * 0.3 + 0.4;
        t.colour = static_cast<std::uint16_t>(level * 65535);
    }
}

namespace {

// Every face edge grouped by its lower vertex in face order (a counting
// sort), then within a vertex by its higher one: each run is one edge, and
// its faces after the second go. A face that goes still counts on its other
// edges, as walking the faces in order and counting would have it. Faces out
// of use count too unless inUseOnly.
void dropPastSecondOnEdge(MeshTable<DeciTriangle>& faces, int faceCount, std::size_t vertexSlots, bool inUseOnly)
{
    std::vector<int> start(vertexSlots + 1, 0);
    for (int f = 1; f < faceCount; ++f) {
        const DeciTriangle& t = faces[std::size_t(f)];
        if (inUseOnly && !t.inUse)
            continue;
        for (int k = 0; k < 3; ++k)
            ++start[std::size_t(std::min(t.corners[k], t.corners[(k + 1) % 3])) + 1];
    }
    for (std::size_t v = 0; v < vertexSlots; ++v)
        start[v + 1] += start[v];
    struct Side {
        int high;
        int face;
    };
    std::vector<Side> sides(static_cast<std::size_t>(start[vertexSlots]));
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int f = 1; f < faceCount; ++f) {
            const DeciTriangle& t = faces[std::size_t(f)];
            if (inUseOnly && !t.inUse)
                continue;
            for (int k = 0; k < 3; ++k) {
                const int a = t.corners[k], b = t.corners[(k + 1) % 3];
                sides[std::size_t(fill[std::size_t(std::min(a, b))]++)] = {std::max(a, b), f};
            }
        }
    }
    for (std::size_t v = 0; v < vertexSlots; ++v) {
        const auto first = sides.begin() + start[v], last = sides.begin() + start[v + 1];
        if (last - first < 3)
            continue;
        std::sort(first, last, [](const Side& x, const Side& y) { return x.high != y.high ? x.high < y.high : x.face < y.face; });
        for (auto at = first + 2; at < last; ++at)
            if (at->high == (at - 2)->high)
                faces[std::size_t(at->face)].inUse = 0;
    }
}

} // namespace

void Mesh::dropFacesPastSecondOnEdge()
{
    dropPastSecondOnEdge(faces, faceCount, vertices.size(), false);
}

void Mesh::dropOverusedFaces()
{
    dropPastSecondOnEdge(faces, faceCount, vertices.size(), true);
}

Vector3f Mesh::faceNormal(int f) const
{
    const DeciTriangle& t = faces[std::size_t(f)];
    const Vector3f& a = vertices[std::size_t(t.corners[0])].position;
    const Vector3f& b = vertices[std::size_t(t.corners[1])].position;
    const Vector3f& c = vertices[std::size_t(t.corners[2])].position;
    Vector3f n = cross(b - a, c - a);
    return normalise(n);
}

void Mesh::averageVertexColours()
{
    // Each vertex takes the mean of the faces in use it is a corner of, a
    // face counted once for each of its corners at the vertex.
    std::vector<std::uint64_t> sum(vertices.size(), 0);
    std::vector<std::uint32_t> count(vertices.size(), 0);
    for (int f = 1; f < faceCount; ++f) {
        const DeciTriangle& t = faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        for (int c : t.corners) {
            sum[std::size_t(c)] += t.colour;
            ++count[std::size_t(c)];
        }
    }
    for (int i = 0; i < vertexCount; ++i) {
        DeciVertex& v = vertices[std::size_t(i)];
        if (!v.inUse || v.colourDone || count[std::size_t(i)] == 0)
            continue;
        v.colour = static_cast<std::uint16_t>(sum[std::size_t(i)] / count[std::size_t(i)]);
        v.colourDone = true;
    }
}

MeshDecimation& Mesh::decimationState()
{
    if (!decimation_) {
        auto state = std::make_unique<MeshDecimation>(faces);
        state->build(*this);
        decimation_ = std::move(state);
    }
    return *decimation_;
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
    decimation_.reset();
    vertices.clear();
    vertices.shrink_to_fit();
    faces.clear();
    faces.shrink_to_fit();
    vertexCount = 0;
    faceCount = 0;
    deleteLists();
}
