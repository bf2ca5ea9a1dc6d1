#pragma once
// A triangle mesh read from an SMF or VRML 2.0 file, drawn through display
// lists and a vertex buffer, written back to either format and reduced by
// quadric-error edge collapses.
//
// The mesh is held as it is read: a table of vertices (position, colour)
// and one of faces (corners, grey), both by slot. The per-vertex and
// per-edge bookkeeping that decimation needs (face and edge lists,
// quadrics, the edge table and the cost queue) is made at the first
// decimation and kept from then on, so that a later decimation carries on
// from where the last one stopped. Tables are allocated once and never grow;
// removed elements keep their slots with the in-use or valid flag cleared.
//
// Reading and writing are in MeshIO.cpp, drawing in MeshDraw.cpp (the
// shaded drawing's vertex and index buffers in MeshShadedArrays.h), quadrics, edges and
// decimation in MeshDecimation.cpp.

#include "fitting/MeshElements.h"
#include "fitting/MeshTableAllocator.h"
#include "platform/FileStamp.h"

#include <memory>
#include <string>
#include <vector>

struct MeshShadedArrays;
struct MeshGlOwner;

// Progress hooks of the mesh module: begin(title, total, false) once per read
// or write, then step(count done, 0, false). A hook that is not set is
// skipped.
using MeshProgressBegin = int (*)(const std::string& title, int totalSteps, bool withCancel);
using MeshProgressStep = void (*)(unsigned step, int steps, bool absolute);

extern MeshProgressBegin meshProgressBegin;
extern MeshProgressStep meshProgressStep;
void setMeshProgressBegin(MeshProgressBegin hook);
void setMeshProgressStep(MeshProgressStep hook);
bool meshProgressInstalled();

class Mesh
{
public:
    // Builds the mesh from fileName: ".smf" (any case) is read as SMF, ".wrl"
    // as VRML 2.0, anything else is handed whole to the SMF reader, which adds
    // ".smf". Test loadOk afterwards: false means the file could not be read
    // (missing, or malformed: bad index, truncated list, bad number), and the
    // mesh is then empty. files is always 1 (read one file).
    explicit Mesh(const std::string& fileName, int files = 1);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Writes SMF or VRML chosen by the extension of the last path component:
    // none appends ".smf"; ".smf" gives SMF; ".wrl" gives VRML; any other is
    // replaced by ".smf". transform is null or 16 doubles, row-major, applied
    // to the column (x, y, z, 1). False when the file could not be written;
    // a file that was there before is then left as it was.
    bool save(const std::string& fileName, const double* transform = nullptr);
    // cause (when given) gets the system's account of a failure ("No space
    // left on device", "Input/output error").
    bool saveSmf(const std::string& fileName, const double* transform = nullptr, std::string* cause = nullptr);
    bool saveVrml(const std::string& fileName, const double* transform = nullptr);

    // Readers, run by the constructor: baseName + ".smf" / baseName + ".wrl".
    void loadSmf(const std::string& baseName);
    void loadVrml(const std::string& baseName);

    // Mode 0 draws the shaded faces: each face's white outline of width 2,
    // then the face in its grey, face after face. While polygons are filled
    // and the state is the plain one, from vertex and index buffers filled
    // at the first call (the faces sorted per camera into runs of one
    // facing); otherwise from the shaded list, compiled first when needed.
    // Other modes draw nothing. Needs a current OpenGL context.
    void drawList(int mode);
    // Mode 0 calls the outline list, mode 1 the identifier-colour list (face
    // slot k owns the pick numbers 4(k - 1) .. 4(k - 1) + 3); other modes draw
    // nothing. Needs a current OpenGL context.
    void draw(int mode);
    // Fills the buffers the shaded faces are drawn from (drawList mode 0),
    // when they are not filled yet or were filled before a decimation, so
    // that the first frame only draws;
    // false when the faces cannot be drawn from a buffer (the list is then
    // compiled at the first frame). Needs a current OpenGL context.
    bool prepareShadedArrays();

    // Collapses percent % of the queued edges, cheapest first. The display
    // lists are compiled anew on the next draw. Throws std::bad_alloc with
    // the mesh unchanged (revision() too) when there is no memory for the
    // decimation's state, made at the first decimation.
    void decimate(int percent);

    // The SMF files whose bytes are this mesh: the file it was read from,
    // and the one that a save last wrote it to (or carried it into) from a
    // revision it has kept since, each as the file was then. A save carries
    // those bytes instead of writing them again once it has checked that a
    // file is still so. The newest first; none when the mesh has changed
    // since (or was read from VRML).
    struct SurfaceFile {
        std::string path;
        orv::platform::FileStamp stamp;
    };
    std::vector<const SurfaceFile*> unchangedSurfaceFiles() const;
    // The newest of them; null when there is none.
    const SurfaceFile* unchangedSurfaceFile() const;
    // Counts the changes of the mesh (each decimation); a file written at
    // one revision holds the mesh while the revision stays.
    unsigned long long revision() const { return revision_; }
    // path holds what saveSmf (without a transform) wrote of the mesh at
    // revision writtenAt, moved since to its place by the save: it becomes
    // the mesh's surface file when the mesh has not changed meanwhile.
    void noteSurfaceFile(const std::string& path, unsigned long long writtenAt);

    void computeBoundingBox();
    void shadeFaces();
    void averageVertexColours();
    // Takes out of use every face in use past the second on one edge (in
    // face order), as decimation needs them.
    void dropOverusedFaces();
    // The same over every face slot, in use or not, as the edges that
    // decimation makes count them: what a mesh just read is held as.
    void dropFacesPastSecondOnEdge();
    // Unit normal of face slot f, cross(b - a, c - a); zero for a
    // degenerate face.
    Vector3f faceNormal(int f) const;

    // What decimation works on, made from the faces and vertices when first
    // asked for (by the first decimation) and kept until the mesh is
    // cleared.
    MeshDecimation& decimationState();
    bool hasDecimationState() const { return decimation_ != nullptr; }

    // Frees the tables and deletes the display lists and buffers, in a
    // context of the share group they were made in (made current for the
    // while when another context or none is current, and the one that was
    // current put back); when that group is gone their names are forgotten.
    void clear();

    int colourMode = 0; // 0 computed shades, 1 grey words, 2 15-bit RGB words
    int shadedList = -1;
    // The shaded list as drawn while polygons are rasterised as outlines,
    // where the faces take the outline's line width (compiled when needed).
    int shadedOutlineModeList = -1;
    int outlineList = -1;
    int idList = -1;
    bool loadOk = false;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    int vertexCount = 0;
    MeshTable<DeciVertex> vertices;
    int faceCount = 1;
    MeshTable<DeciTriangle> faces;
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float boxMax[3] = {0.0f, 0.0f, 0.0f};
    float boxCentre[3] = {0.0f, 0.0f, 0.0f};
    bool boxValid = false;

    // Set when decimation changed the faces after the lists were compiled.
    bool listsStale = false;

    // The shaded drawing held in vertex and index buffers (MeshDraw.cpp);
    // null until drawn that way, dropped with the lists.
    std::unique_ptr<MeshShadedArrays> shadedArrays;

private:
    // The share group the lists and buffers were made in; null while there
    // are none.
    std::unique_ptr<MeshGlOwner> glOwner_;
    // Called before drawing in the current context: lists and buffers of
    // another share group are of no use in it, and are given back there (or
    // forgotten when it is gone) to be made anew here.
    void followCurrentContext();

    // The mesh has changed: no file holds it any more.
    void changed();

    std::unique_ptr<MeshDecimation> decimation_;
    SurfaceFile readFrom_;
    SurfaceFile savedTo_;
    unsigned long long revision_ = 0;

    // Allocates the vertex and face tables for the given counts; every face
    // record draws its shade.
    void allocateTables(int vertexSlots, int faceSlots);
    // The empty mesh of a failed read: spare slots only.
    void resetToEmpty();
    void deleteLists();
    void compileShadedList(bool fillOnly);
    bool drawShadedArrays();
    void compileOutlineList(int mode);
};

// The state of a mesh's decimation: the vertices with their edge and face
// lists and quadrics, the edge table and the cost queue. The faces are the
// mesh's own, worked on in place.
struct MeshDecimation {
    explicit MeshDecimation(MeshTable<DeciTriangle>& meshFaces)
        : faces(meshFaces.data()), faceSlots(meshFaces.size())
    {
    }
    MeshDecimation(const MeshDecimation&) = delete;
    MeshDecimation& operator=(const MeshDecimation&) = delete;

    // Makes the vertex records from the mesh's vertices (a face list for
    // every corner of every face slot, in slot order), then the quadrics,
    // the edges and the queue.
    void build(const Mesh& mesh);
    // work is memory for a number per face corner and one more, made larger
    // when it is not.
    void buildEdges(orv::platform::LargeBuffer<int>& work);

    // Queue maintenance used by the collapse.
    void enqueueEdge(int edgeSlot);
    void dequeueEdge(int edgeSlot);
    // Queues the edge with its current cost, taking out an entry it had.
    void requeueEdge(int edgeSlot);
    // The edge is no longer valid: its entry waits out of play.
    void retireEdge(int edgeSlot);

    // Whether every vertex's face list is strictly ascending and holds only
    // faces in use that have the vertex as a corner, and every edge list
    // holds only valid edges from the vertex to distinct other vertices,
    // each also in the other end's list. A collapse keeps this so.
    bool listsTidy() const;
    // Set by build when the lists it made are tidy: every face slot in use
    // once the faces past the second on an edge are dropped, and none with a
    // corner twice. The first decimation then needs no look at every list.
    bool tidyAsBuilt = false;

    // The mesh's face table, which neither grows nor moves.
    DeciTriangle* faces;
    std::size_t faceSlots;
    int faceCount = 1;
    MeshTable<DecimationVertex> vertices;
    int edgeCount = 1;
    MeshTable<DeciEdge> edges;
    MeshCostQueue costQueue;

    // The point the quadrics are kept relative to: the centre of the
    // bounding box when the world origin lies outside the box, else the
    // origin itself. Coefficients then stay of the size of the mesh, not of
    // its distance from the origin, and a cost is not lost in their rounding.
    Vector3d quadricOrigin;
    // Pairs of coinciding faces that the last decimate dropped.
    long long mirroredPairs = 0;

    // Working lists of the edge collapse, kept so that a collapse allocates
    // nothing.
    struct CollapseScratch {
        std::vector<int> list;
        std::vector<int> merged; // only grows
        std::vector<int> around;
        std::vector<std::pair<IndexTriple, int>> seen;
        // Set by decimate while every vertex's lists are tidy (see
        // listsTidy): a collapse then tidies only the lists of the
        // neighbours whose faces or edges it took out of use.
        bool listsTidy = false;
    };
    CollapseScratch scratch;
};
