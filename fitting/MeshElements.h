#pragma once
// The elements of a triangle mesh: vertices, faces and edges as they sit in
// the tables of a Mesh, the keys used to find edges and faces by their
// vertices, and the colour words.
//
// Elements refer to each other by slot number. The tables are allocated once
// and never grow, so a slot number stays valid for the life of the mesh;
// removing an element only clears its in-use or valid flag.

#include "fitting/MeshCostQueue.h"
#include "fitting/MeshSlotList.h"
#include "fitting/Quadric.h"
#include "math/Vector3.h"

#include <cstdint>
#include <utility>
#include <vector>

class Mesh;
struct MeshDecimation;

// A vertex of the mesh as it is held and drawn: its position, whether it is
// in use and its colour word. What decimation needs of a vertex besides
// (its edges, faces and quadric) is in DecimationVertex, made only when a
// decimation runs.
struct DeciVertex
{
    Vector3f position;
    std::uint16_t colour = 0;
    std::int8_t inUse = 0;
    bool colourDone = false;
};

// A face of the mesh: its corners (vertex slots), whether it is in use, its
// grey and, while it is shaded, its colour word. Held and drawn as it is,
// and worked on in place by the collapse.
class DeciTriangle
{
public:
    // Draws a fresh shade, as every new face record does.
    DeciTriangle();

    // Sets the corners to vertex slots a, b, c and puts the face in use. The
    // slots must have been checked against the vertex table by the caller.
    void setCorners(int a, int b, int c)
    {
        corners[0] = a;
        corners[1] = b;
        corners[2] = c;
        inUse = 1;
    }
    // Runs DecimationVertex::check on the three corners.
    void checkVertices(const MeshDecimation& mesh) const;

    // What a collapse reads and writes first.
    int corners[3] = {0, 0, 0};
    float shade = 0.0f;
    std::uint16_t colour = 0;
    std::int8_t inUse = 0;
    int mark = 0;
};

// A vertex as decimation works on it. Records start on cache lines: a
// collapse reads a few fields of many records, each most likely from memory,
// and a record cut by a line boundary costs two loads where one would do.
class alignas(64) DecimationVertex
{
public:
    // Collapses edge edgeSlot, which must end at this vertex, into the other
    // end of the edge. Does nothing for an edge that is not valid, is
    // degenerate or does not end here.
    void collapse(int edgeSlot, MeshDecimation& mesh);
    // Writes a warning to standard output for every face in faceList that is
    // not in use; changes nothing.
    void check(const MeshDecimation& mesh) const;

    // What a collapse reads of a neighbour comes first: the position and
    // the quadric, which cost the edges to it, fill the first two cache
    // lines; the edge and face lists, read only at the ends of the edge and
    // at the neighbours whose lists it tidies, follow to the third. A
    // collapse visits many neighbours and little of each. What the mesh
    // takes back after the collapses (position, in use) is in the first.
    Vector3f position;
    int index = 0;
    std::int8_t inUse = 0;
    Quadric quadric;
    MeshSlotList edgeList; // edge slots ending here
    MeshSlotList faceList; // face slots having this vertex as a corner
};

// Four edge records share one cache line, each within it: a collapse reads
// the edges of both ends and of the neighbours it tidies, and fewer lines
// for them leave room for the other loads in flight.
class alignas(16) DeciEdge
{
public:
    // Stores the two vertex slots with the smaller one in vLo.
    void setVertices(int a, int b)
    {
        vLo = a < b ? a : b;
        vHi = a < b ? b : a;
    }
    // The end that is not v.
    int otherEnd(int v) const { return vLo == v ? vHi : vLo; }

    int vLo = 0;
    int vHi = 0;
    float cost = 0.0f;
    // Flags and the face count (0 to 2) as bytes, to keep the record small.
    std::int8_t valid = 0;
    std::int8_t sharedBy = 0;
    std::int8_t collapsed = 0;
    // Whether the edge has an entry in the cost queue (found there by slot).
    bool queued = false;
};

// Key of an edge: its two vertex slots in ascending order.
struct IndexPair
{
    IndexPair() = default;
    IndexPair(int a, int b) { set(a, b); }
    void set(int a, int b)
    {
        first = a < b ? a : b;
        second = a < b ? b : a;
    }
    bool operator<(const IndexPair& o) const
    {
        return first != o.first ? first < o.first : second < o.second;
    }

    int first = 0;
    int second = 0;
};

// Key of a face: its three corner slots in ascending order. Building one from
// a face whose first two corners are the same vertex writes "Error".
struct IndexTriple
{
    IndexTriple(int a, int b, int c)
    {
        if (a == b)
            reportRepeatedCorner();
        v[0] = a;
        v[1] = b;
        v[2] = c;
        // Three elements: a small exchange sort.
        if (v[0] > v[1])
            std::swap(v[0], v[1]);
        if (v[1] > v[2])
            std::swap(v[1], v[2]);
        if (v[0] > v[1])
            std::swap(v[0], v[1]);
    }
    bool operator==(const IndexTriple& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
    bool operator<(const IndexTriple& o) const
    {
        if (v[0] != o.v[0])
            return v[0] < o.v[0];
        if (v[1] != o.v[1])
            return v[1] < o.v[1];
        return v[2] < o.v[2];
    }

    int v[3];

private:
    // Writes "Error" (kept out of line: a collapse builds a key for every
    // face it keeps).
    static void reportRepeatedCorner();
};

// Decodes a 15-bit RGB colour word (red in bits 10-14, green 5-9, blue 0-4;
// bit 15 ignored) into three components in [0, 1). Equal fields below 16 are
// lifted by 15, so dark greys, black included, come out as mid greys.
void colourWordToRgb(std::uint16_t word, float rgb[3]);

// Builds the three shared 32768-entry decoding tables on first use; later
// calls do nothing. colourWordToRgb calls it itself.
void buildColourTables();
