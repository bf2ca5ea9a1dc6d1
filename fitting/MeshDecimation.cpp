// Quadric-error decimation of a Mesh: face quadrics, the edge table, the
// cost queue and the edge collapse.

#include "fitting/Mesh.h"

#include "math/WorkerPool.h"
#include "platform/LargeBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>

// The records' layouts that the collapse's loads are planned around (see
// MeshElements.h).
static_assert(sizeof(DeciEdge) == 16, "four edge records to a cache line");
static_assert(sizeof(DecimationVertex) == 192 && offsetof(DecimationVertex, quadric) + sizeof(Quadric) <= 128,
              "a vertex's position and quadric in its first two cache lines");

namespace {

// Cost of collapsing the edge between vertices u and v into their midpoint:
// the error of the midpoint under both quadrics, taken relative to the point
// the quadrics are kept relative to.
void costEdge(DeciEdge& edge, const DecimationVertex& u, const DecimationVertex& v, const Vector3d& origin)
{
    // The sum of the two quadrics, evaluated without making it.
    const Vector3f midpoint = (u.position + v.position) / 2.0f;
    edge.cost = float(Quadric::evaluateSum(u.quadric, v.quadric, midpoint.x - origin.x, midpoint.y - origin.y,
                                           midpoint.z - origin.z));
}

// The quadric of face t (its plane weighted by its area), its corners
// taken from the vertex records at, relative to origin.
Quadric faceQuadric(const DeciTriangle& t, const DeciVertex* at, const Vector3d& origin)
{
    const Vector3d a = Vector3d(at[t.corners[0]].position) - origin;
    const Vector3d b = Vector3d(at[t.corners[1]].position) - origin;
    const Vector3d c = Vector3d(at[t.corners[2]].position) - origin;
    Vector3d n = cross(b - a, c - a);
    const double len = length(n);
    const double area = len / 2.0;
    if (len > 0.0)
        n = n / len;
    const double d = -dot(n, a);
    Quadric k;
    k.setFromPlane(n.x, n.y, n.z, d, area);
    k.scale(float(area));
    return k;
}

void warnFaceNotInUse(int f)
{
    std::cout << "DeciVertex::check Warning Triangle !inUse " << f << std::endl;
}

// Each value once, in ascending order. Lists are mostly in order already
// (the collapse keeps them so): those are only looked over.
void sortUnique(MeshSlotList& list)
{
    if (std::adjacent_find(list.begin(), list.end(), std::greater_equal<int>()) == list.end())
        return;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool ascending(const int* first, const int* last)
{
    for (; first + 1 < last; ++first)
        if (first[0] >= first[1])
            return false;
    return true;
}

// The values of both lists, each once and in ascending order, into work
// (which only grows: resizing it each time would clear it each time); the
// end of them is returned. Two lists in order are merged, others sorted.
// The lists themselves are left as they are: the union is mostly larger
// than what is kept of it, and made in place it would move a list out of
// its record for good.
int* mergeUnique(const MeshSlotList& a, const MeshSlotList& b, std::vector<int>& work)
{
    if (work.size() < a.size() + b.size())
        work.resize(a.size() + b.size());
    int* out = work.data();
    if (ascending(a.begin(), a.end()) && ascending(b.begin(), b.end())) {
        const int* x = a.begin();
        const int* const xEnd = a.end();
        const int* y = b.begin();
        const int* const yEnd = b.end();
        while (x != xEnd && y != yEnd) {
            const int u = *x, v = *y;
            *out++ = u < v ? u : v;
            x += u <= v;
            y += v <= u;
        }
        while (x != xEnd)
            *out++ = *x++;
        while (y != yEnd)
            *out++ = *y++;
        return out;
    }
    out = std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), out));
    std::sort(work.data(), out);
    return std::unique(work.data(), out);
}

void removeValue(MeshSlotList& list, int value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

void touchFreshMemory(void* memory, std::size_t bytes)
{
    unsigned char* const at = static_cast<unsigned char*>(memory);
    constexpr std::int64_t part = std::int64_t(2) << 20; // a huge page
    if (std::int64_t(bytes) <= part) {
        std::memset(at, 0, bytes);
        return;
    }
    parallelBlocks(std::int64_t(bytes), part, [&](std::int64_t, std::int64_t begin, std::int64_t end) {
        std::memset(at + begin, 0, std::size_t(end - begin));
    });
}

void MeshDecimation::enqueueEdge(int edgeSlot)
{
    DeciEdge& e = edges[std::size_t(edgeSlot)];
    // A NaN would break the queue's ordering; such an edge goes last.
    const float key = std::isnan(e.cost) ? std::numeric_limits<float>::infinity() : e.cost;
    costQueue.push(key, edgeSlot);
    e.queued = true;
}

void MeshDecimation::retireEdge(int edgeSlot)
{
    if (edges[std::size_t(edgeSlot)].queued)
        costQueue.retire(edgeSlot);
}

void MeshDecimation::requeueEdge(int edgeSlot)
{
    DeciEdge& e = edges[std::size_t(edgeSlot)];
    if (!e.queued) {
        enqueueEdge(edgeSlot);
        return;
    }
    costQueue.update(edgeSlot, std::isnan(e.cost) ? std::numeric_limits<float>::infinity() : e.cost);
}

void MeshDecimation::dequeueEdge(int edgeSlot)
{
    DeciEdge& e = edges[std::size_t(edgeSlot)];
    if (!e.queued)
        return;
    costQueue.remove(edgeSlot);
    e.queued = false;
}

void MeshDecimation::build(const Mesh& mesh)
{
    faceCount = mesh.faceCount;
    // A mesh around the world origin keeps its coordinates; one far from it
    // is measured from the middle of its box.
    quadricOrigin = Vector3d();
    if (mesh.boxValid) {
        bool holdsOrigin = true;
        for (int k = 0; k < 3; ++k)
            holdsOrigin = holdsOrigin && mesh.boxMin[k] <= 0.0f && mesh.boxMax[k] >= 0.0f;
        if (!holdsOrigin)
            quadricOrigin = Vector3d(mesh.boxCentre[0], mesh.boxCentre[1], mesh.boxCentre[2]);
    }

    // Every face slot is on its corners' lists, those out of use too (a
    // face the reading took out of use is taken off by the collapses): the
    // face slots at each vertex in slot order, by a counting sort.
    const std::size_t vertexSlots = mesh.vertices.size();
    const std::size_t faceCorners = 3 * std::size_t(std::max(0, faceCount - 1));
    orv::platform::LargeBuffer<int> firstFace(vertexSlots + 1);
    std::fill(firstFace.data(), firstFace.data() + firstFace.size(), 0);
    for (int f = 1; f < faceCount; ++f)
        for (int c : faces[std::size_t(f)].corners)
            ++firstFace[std::size_t(c) + 1];
    for (std::size_t v = 0; v < vertexSlots; ++v)
        firstFace[v + 1] += firstFace[v];
    // One more than the corners: the edges are numbered in it afterwards.
    orv::platform::LargeBuffer<int> cornerFaces(faceCorners + 1);
    {
        orv::platform::LargeBuffer<int> fill(std::max<std::size_t>(vertexSlots, 1));
        std::copy(firstFace.data(), firstFace.data() + vertexSlots, fill.data());
        for (int f = 1; f < faceCount; ++f)
            for (int c : faces[std::size_t(f)].corners)
                cornerFaces[std::size_t(fill[std::size_t(c)]++)] = f;
    }

    // Each vertex record is made on its own, its quadric the sum of its
    // faces' in slot order (the order a pass over the faces adds them in),
    // so that the vertices are shared among the worker threads and the sums
    // are the same on any number of them.
    MeshTable<DecimationVertex> table;
    makeMeshTable(table, vertexSlots);
    const Vector3d origin = quadricOrigin;
    const DeciVertex* const from = mesh.vertices.data();
    const DeciTriangle* const faceTable = faces;
    parallelBlocks(std::int64_t(vertexSlots), 8192, [&](std::int64_t, std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
            const std::size_t v = std::size_t(i);
            DecimationVertex& x = table[v];
            x.index = int(i);
            x.inUse = from[v].inUse;
            x.position = from[v].position;
            const int* const first = cornerFaces.data() + firstFace[v];
            const int* const last = cornerFaces.data() + firstFace[v + 1];
            x.faceList.assign(first, last);
            for (const int* f = first; f != last; ++f)
                x.quadric.add(faceQuadric(faceTable[std::size_t(*f)], from, origin));
        }
    });
    vertices.swap(table);
    buildEdges(cornerFaces);
    // Made so, every list is tidy when no face is out of use and none has a
    // corner twice (which would list the face twice and make an edge from a
    // vertex to itself).
    bool tidy = true;
    for (int f = 1; f < faceCount && tidy; ++f) {
        const DeciTriangle& t = faces[std::size_t(f)];
        tidy = t.inUse && t.corners[0] != t.corners[1] && t.corners[1] != t.corners[2] && t.corners[0] != t.corners[2];
    }
    tidyAsBuilt = tidy;
}

void MeshDecimation::buildEdges(orv::platform::LargeBuffer<int>& work)
{
    // The face edges at each vertex come from its face list (every face
    // slot having the vertex as a corner, in slot order): each vertex is
    // worked on its own, so that the vertices are shared among the worker
    // threads. A face edge is numbered 3 (face - 1) + k, its place in face
    // order; the face edges joining one pair of vertices make one edge, the
    // first of them in face order being the one that makes it.
    const int faceEdges = 3 * std::max(0, faceCount - 1);
    const std::int64_t vertexSlots = std::int64_t(vertices.size());
    struct Near {
        int far; // the vertex at the other end
        int order; // the face edge's place in face order
    };
    // The face edges at vertex x, by the far end and then in face order:
    // each pair is then one run, in order of the far end.
    const auto gather = [this](int x, std::vector<Near>& near) {
        near.clear();
        int previous = 0;
        for (int f : vertices[std::size_t(x)].faceList) {
            // A face with x at two corners is listed twice; its edges count once.
            if (f == previous)
                continue;
            previous = f;
            const DeciTriangle& t = faces[std::size_t(f)];
            for (int k = 0; k < 3; ++k) {
                const int a = t.corners[k], b = t.corners[(k + 1) % 3];
                if (a == x || b == x)
                    near.push_back({a == x ? b : a, 3 * (f - 1) + k});
            }
        }
        std::sort(near.begin(), near.end(),
                  [](const Near& p, const Near& q) { return p.far != q.far ? p.far < q.far : p.order < q.order; });
    };
    constexpr std::int64_t block = 4096;

    // By face edge: first whether it makes an edge (marked by the pair's
    // lower vertex), then the slot of the edge it makes, in work (memory
    // touched already, which a fresh table would have to be given anew).
    if (work.size() < std::size_t(faceEdges) + 1)
        work.reset(std::size_t(faceEdges) + 1);
    int* const slotOf = work.data();
    std::fill(slotOf, slotOf + faceEdges + 1, 0);
    parallelBlocks(vertexSlots, block, [&](std::int64_t, std::int64_t begin, std::int64_t end) {
        std::vector<Near> near;
        for (std::int64_t v = begin; v < end; ++v) {
            const int x = int(v);
            gather(x, near);
            for (std::size_t i = 0; i < near.size(); ++i)
                if (near[i].far >= x && (i == 0 || near[i].far != near[i - 1].far))
                    slotOf[std::size_t(near[i].order)] = 1;
        }
    });
    // Edge slots are numbered in the order the edges were first met.
    // Read only where written: at the face edges that make an edge.
    int next = edgeCount;
    for (int i = 0; i < faceEdges; ++i)
        if (slotOf[std::size_t(i)])
            slotOf[std::size_t(i)] = next++;
    edgeCount = next;
    // The table holds the edges there are (about one and a half a face),
    // not room for three a face: the slots from edgeCount on are never used.
    if (edges.size() != std::size_t(edgeCount)) {
        MeshTable<DeciEdge> table;
        makeMeshTable(table, static_cast<std::size_t>(edgeCount));
        edges.swap(table);
    }

    // Each vertex's edge list is its edges by the far end (the order a pass
    // over the pairs in pair order adds them in; an edge from a vertex to
    // itself is listed twice, once for each end), and each edge is made by
    // its lower vertex.
    std::vector<std::vector<int>> dropped(std::size_t(blockCount(vertexSlots, block)));
    parallelBlocks(vertexSlots, block, [&](std::int64_t b, std::int64_t begin, std::int64_t end) {
        std::vector<Near> near;
        for (std::int64_t v = begin; v < end; ++v) {
            const int x = int(v);
            gather(x, near);
            MeshSlotList& list = vertices[std::size_t(x)].edgeList;
            for (std::size_t i = 0; i < near.size();) {
                std::size_t j = i + 1;
                while (j < near.size() && near[j].far == near[i].far)
                    ++j;
                const Near& first = near[i];
                const int slot = slotOf[std::size_t(first.order)];
                list.push_back(slot);
                if (first.far == x)
                    list.push_back(slot);
                if (first.far >= x) {
                    // One pair: its first face edge makes the edge, a second
                    // shares it, and every further face on it is dropped.
                    DeciEdge& e = edges[std::size_t(slot)];
                    const DeciTriangle& made = faces[std::size_t(first.order / 3 + 1)];
                    const int a = made.corners[first.order % 3];
                    const int c = made.corners[(first.order % 3 + 1) % 3];
                    costEdge(e, vertices[std::size_t(a)], vertices[std::size_t(c)], quadricOrigin);
                    e.setVertices(a, c);
                    e.sharedBy = std::int8_t(std::min<std::size_t>(j - i, 2));
                    e.valid = 1;
                    for (std::size_t k = i + 2; k < j; ++k)
                        dropped[std::size_t(b)].push_back(near[k].order / 3 + 1);
                }
                i = j;
            }
        }
    });
    for (const std::vector<int>& faceSlots : dropped)
        for (int f : faceSlots)
            faces[std::size_t(f)].inUse = 0;

    costQueue.clear();
    // Slots from edgeCount on are never queued: the queue's tables by slot
    // end there, and a refill, which reads them whole, reads half as much
    // as it would over the table's room for three edges a face.
    costQueue.reserve(std::size_t(edgeCount), std::size_t(edgeCount));
    // Queued by lower vertex and then in pair order, as the edges were made.
    for (std::int64_t v = 0; v < vertexSlots; ++v) {
        int previous = 0;
        for (int slot : vertices[std::size_t(v)].edgeList) {
            DeciEdge& e = edges[std::size_t(slot)];
            if (slot != previous && e.vLo == int(v) && e.sharedBy == 2) {
                // A NaN would break the queue's ordering; such an edge goes last.
                costQueue.fill(std::isnan(e.cost) ? std::numeric_limits<float>::infinity() : e.cost, slot);
                e.queued = true;
            }
            previous = slot;
        }
    }
    costQueue.fillDone();
}

bool MeshDecimation::listsTidy() const
{
    // Each vertex is checked on its own, so that the vertices are shared
    // among the worker threads: the answer is the same on any number.
    const std::size_t edgeSlots = edges.size(), vertexSlots = vertices.size();
    const auto tidyAt = [&](std::size_t v) {
        const DecimationVertex& x = vertices[v];
        const int self = int(v);
        if (x.index != self)
            return false;
        long long last = -1;
        for (int f : x.faceList) {
            if (f <= last || std::size_t(f) >= faceSlots)
                return false;
            last = f;
            const DeciTriangle& t = faces[std::size_t(f)];
            if (!t.inUse || (t.corners[0] != self && t.corners[1] != self && t.corners[2] != self))
                return false;
        }
        // The far ends of the edges from here are all different (no two
        // edges join the same two vertices, and no edge is listed twice),
        // and each edge is in its far end's list as well.
        const int* const first = x.edgeList.begin();
        for (const int* at = first; at != x.edgeList.end(); ++at) {
            if (*at < 0 || std::size_t(*at) >= edgeSlots)
                return false;
            const DeciEdge& e = edges[std::size_t(*at)];
            if (!e.valid || e.vLo == e.vHi || (e.vLo != self && e.vHi != self))
                return false;
            const int far = e.otherEnd(self);
            if (far < 0 || std::size_t(far) >= vertexSlots)
                return false;
            for (const int* before = first; before != at; ++before)
                if (edges[std::size_t(*before)].otherEnd(self) == far)
                    return false;
            const MeshSlotList& back = vertices[std::size_t(far)].edgeList;
            if (std::find(back.begin(), back.end(), *at) == back.end())
                return false;
        }
        return true;
    };
    constexpr std::int64_t block = 16384;
    std::vector<char> tidy(std::size_t(blockCount(std::int64_t(vertexSlots), block)), 1);
    parallelBlocks(std::int64_t(vertexSlots), block, [&](std::int64_t b, std::int64_t begin, std::int64_t end) {
        for (std::int64_t v = begin; v < end; ++v)
            if (!tidyAt(std::size_t(v))) {
                tidy[std::size_t(b)] = 0;
                return;
            }
    });
    return std::find(tidy.begin(), tidy.end(), 0) == tidy.end();
}

void Mesh::decimate(int percent)
{
    // The state is made before anything changes: a mesh for whose state
    // there is no memory is left as it was (and still held by its file).
    MeshDecimation& d = decimationState();
    changed();
    MeshCostQueue& costQueue = d.costQueue;
    const MeshTable<DeciEdge>& edges = d.edges;
    const long long n = (long long)(double((long long)percent * (long long)costQueue.size()) * 0.01);
    d.mirroredPairs = 0;
    // Tidy lists stay tidy through every collapse; a collapse then only
    // looks at the lists its own changes reach.
    const bool tidy = d.tidyAsBuilt || d.listsTidy();
    d.tidyAsBuilt = false;
    d.scratch.listsTidy = tidy;
    for (long long i = 0; i < n; ++i) {
        // Entries of edges no longer valid are dropped as they reach the
        // front; those of edges that left the mesh in a collapse are kept
        // apart for that (retired).
        for (;;) {
            costQueue.passRetired();
            if (costQueue.noneInPlay() || edges[std::size_t(costQueue.front())].valid)
                break;
            d.dequeueEdge(costQueue.front());
        }
        if (costQueue.noneInPlay())
            continue;
        const int k = costQueue.front();
        DeciEdge& e = d.edges[std::size_t(k)];
        // The two ends are fetched while the entry leaves the queue.
        for (int v : {e.vLo, e.vHi}) {
            const char* end = reinterpret_cast<const char*>(&d.vertices[std::size_t(v)]);
            __builtin_prefetch(end);
            __builtin_prefetch(end + 64);
            __builtin_prefetch(end + 128);
        }
        d.dequeueEdge(k);
        // The cheapest edge left is mostly the next one collapsed: the
        // collapse below asks for its ends once the record is here.
        if (!costQueue.noneInPlay())
            __builtin_prefetch(&edges[std::size_t(costQueue.front())]);
        e.collapsed = 1;
        d.vertices[std::size_t(e.vLo)].collapse(k, d);
    }
    d.scratch.listsTidy = false;
    // The faces in use check their corners' face lists, which warns of
    // every face there that is out of use. The lists are mostly clean (and
    // are so when they were tidy before the collapses): one look at each
    // list first, and the warnings are only looked for when some list holds
    // such a face.
    bool listsClean = true;
    for (std::size_t v = 0; v < d.vertices.size() && listsClean && !tidy; ++v)
        for (int f : d.vertices[v].faceList)
            listsClean = listsClean && faces[std::size_t(f)].inUse;
    if (!listsClean)
        for (int f = 1; f < faceCount; ++f)
            if (faces[std::size_t(f)].inUse)
                faces[std::size_t(f)].checkVertices(d);
    dropOverusedFaces();
    // Coinciding faces are common where collapses fold a mesh's thin parts:
    // they are reported once for the whole decimation.
    if (d.mirroredPairs > 0)
        std::cout << "Found Mirrored Triangles" << std::endl;
    std::cout << " Removed " << n << std::endl;

    // The vertices as held and drawn follow the collapses.
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        vertices[v].position = d.vertices[v].position;
        vertices[v].inUse = d.vertices[v].inUse;
    }

    // What is drawn must follow the faces: compile the lists anew next time.
    if (shadedList != -1 || shadedOutlineModeList != -1 || outlineList != -1 || idList != -1 || shadedArrays)
        listsStale = true;
}

void DecimationVertex::check(const MeshDecimation& mesh) const
{
    for (int f : faceList)
        if (!mesh.faces[std::size_t(f)].inUse)
            warnFaceNotInUse(f);
}

void DecimationVertex::collapse(int edgeSlot, MeshDecimation& mesh)
{
    DeciEdge& edge = mesh.edges[std::size_t(edgeSlot)];
    const int survivor = edge.otherEnd(index);
    DecimationVertex& s = mesh.vertices[std::size_t(survivor)];

    // A collapse reads the edges and faces of both vertices and then the
    // lists of every neighbour, each most likely not in the cache: ask for
    // them all at once, so that their loads overlap instead of following
    // one another (the checks below already wait for the faces).
    for (const MeshSlotList* list : {&edgeList, &s.edgeList})
        for (int p : *list)
            __builtin_prefetch(&mesh.edges[std::size_t(p)]);
    for (const MeshSlotList* list : {&faceList, &s.faceList})
        for (int f : *list)
            __builtin_prefetch(&mesh.faces[std::size_t(f)]);

    if (!edge.valid || edge.vLo == edge.vHi || (index != edge.vLo && index != edge.vHi)) {
        check(mesh);
        return;
    }
    DecimationVertex& r = *this;

    MeshDecimation::CollapseScratch& work = mesh.scratch;
    // The neighbours of both ends, whose quadrics cost the edges further
    // down: their records are asked for now, to arrive while the lists of r
    // and s are merged. Their lists are asked for only where every
    // neighbour's lists are tidied; otherwise as the collapse reaches them.
    const bool tidyingAll = !work.listsTidy;
    for (const DecimationVertex* end : {&r, &s})
        for (int p : end->edgeList) {
            const char* far = reinterpret_cast<const char*>(
                &mesh.vertices[std::size_t(mesh.edges[std::size_t(p)].otherEnd(end->index))]);
            __builtin_prefetch(far);
            __builtin_prefetch(far + 64);
            if (tidyingAll)
                __builtin_prefetch(far + 128);
        }
    // The vertices whose lists this collapse may leave untidy: the third
    // corners of the faces on the edge and the far ends of the edges that
    // become duplicates. Too many to note, and every neighbour is tidied.
    int reached[8];
    std::size_t reachedCount = 0;
    const auto reach = [&](int v) {
        if (reachedCount < std::size(reached))
            reached[reachedCount] = v;
        ++reachedCount;
        const char* lists = reinterpret_cast<const char*>(&mesh.vertices[std::size_t(v)]) + 64;
        __builtin_prefetch(lists);
        __builtin_prefetch(lists + 64);
    };
    const auto mayBeUntidy = [&](int v) {
        if (!work.listsTidy || reachedCount > std::size(reached))
            return true;
        bool found = false;
        for (std::size_t i = 0; i < reachedCount; ++i)
            found |= reached[i] == v;
        return found;
    };

    s.position = (s.position + r.position) / 2.0f;

    // Faces with both ends of the edge get a mark above 1. The same walks
    // check first that the faces of both ends are in use, r's before s's.
    for (int f : r.faceList) {
        DeciTriangle& t = mesh.faces[std::size_t(f)];
        if (!t.inUse)
            warnFaceNotInUse(f);
        t.mark = 1;
    }
    for (int f : s.faceList) {
        DeciTriangle& t = mesh.faces[std::size_t(f)];
        if (!t.inUse)
            warnFaceNotInUse(f);
        t.mark += 1;
    }
    {
        int* const mergedEnd = mergeUnique(s.faceList, r.faceList, work.merged);
        int* const merged = work.merged.data();
        int* kept = merged;
        for (const int* at = merged; at != mergedEnd; ++at) {
            DeciTriangle& t = mesh.faces[std::size_t(*at)];
            if (t.mark > 1) {
                t.inUse = 0;
                for (int c : t.corners)
                    if (c != r.index && c != survivor)
                        reach(c);
            } else {
                *kept++ = *at;
            }
            // Every face marked above is in this merged list: no mark
            // outlives the collapse.
            t.mark = 0;
        }
        s.faceList.assign(merged, kept);
        r.faceList.clear();
    }
    r.inUse = 0;

    {
        int* mergedEnd = mergeUnique(s.edgeList, r.edgeList, work.merged);
        int* const merged = work.merged.data();
        mergedEnd = std::remove(merged, mergedEnd, edgeSlot);
        // Every one of these is re-costed or retired below.
        for (const int* at = merged; at != mergedEnd; ++at)
            mesh.costQueue.prefetchPosition(*at);
        for (const int* at = merged; at != mergedEnd; ++at) {
            DeciEdge& e = mesh.edges[std::size_t(*at)];
            if (e.vLo == r.index || e.vHi == r.index)
                e.setVertices(survivor, e.otherEnd(r.index));
        }
        // Edges that now join the same two vertices: the first one stays.
        // The first of each pair of vertices is kept, and every later edge
        // is compared with those only: one that joins the same two vertices
        // as an edge before it joins those of the first such edge too.
        int* kept = merged;
        for (const int* at = merged; at != mergedEnd; ++at) {
            const int slot = *at;
            DeciEdge& q = mesh.edges[std::size_t(slot)];
            bool duplicate = false;
            for (const int* first = merged; first != kept && !duplicate; ++first) {
                const DeciEdge& p = mesh.edges[std::size_t(*first)];
                duplicate = q.vLo == p.vLo && q.vHi == p.vHi;
            }
            if (duplicate) {
                q.valid = 0;
                mesh.retireEdge(slot);
                reach(q.otherEnd(survivor));
            } else {
                *kept++ = slot;
            }
        }
        s.edgeList.assign(merged, kept);
        r.edgeList.clear();
    }

    // The ends of the edge that is now cheapest, mostly the next one
    // collapsed, are asked for to arrive while this collapse goes on.
    if (!mesh.costQueue.noneInPlay()) {
        const DeciEdge& next = mesh.edges[std::size_t(mesh.costQueue.front())];
        for (int v : {next.vLo, next.vHi}) {
            const char* end = reinterpret_cast<const char*>(&mesh.vertices[std::size_t(v)]);
            __builtin_prefetch(end);
            __builtin_prefetch(end + 64);
            __builtin_prefetch(end + 128);
        }
    }

    for (int p : s.edgeList) {
        const int farSlot = mesh.edges[std::size_t(p)].otherEnd(survivor);
        if (!mayBeUntidy(farSlot))
            continue;
        const DecimationVertex& far = mesh.vertices[std::size_t(farSlot)];
        for (int q : far.edgeList)
            __builtin_prefetch(&mesh.edges[std::size_t(q)]);
        for (int f : far.faceList)
            __builtin_prefetch(&mesh.faces[std::size_t(f)]);
    }

    // Nothing below changes s's faces or whether they are in use until the
    // re-costing is done, after which they are checked: the check is made
    // here, where each face is read anyway, and its output is the same.
    for (int f : s.faceList) {
        DeciTriangle& t = mesh.faces[std::size_t(f)];
        for (int& c : t.corners)
            if (c == r.index)
                c = survivor;
        if (!t.inUse)
            warnFaceNotInUse(f);
    }

    // The neighbours' lists are changed below; a degenerate edge from a face
    // with a repeated corner could make a neighbour of s be s itself, so walk
    // a copy and leave s's own list alone. Each neighbour's edges and faces
    // are tidied in one visit: neither tidying reads what the other changes.
    // Tidy lists only hold edges in use and faces in use, in order, and the
    // edges of r now end at s: only the lists this collapse reached can
    // hold anything to take out.
    std::vector<int>& around = work.around;
    around.assign(s.edgeList.begin(), s.edgeList.end());
    for (int p : around) {
        const int farSlot = mesh.edges[std::size_t(p)].otherEnd(survivor);
        if (farSlot == survivor || !mayBeUntidy(farSlot))
            continue;
        DecimationVertex& far = mesh.vertices[std::size_t(farSlot)];
        MeshSlotList& edgeList = far.edgeList;
        edgeList.erase(std::remove_if(edgeList.begin(), edgeList.end(),
                                      [&](int slot) {
                                          DeciEdge& x = mesh.edges[std::size_t(slot)];
                                          if (x.vLo == r.index || x.vHi == r.index) {
                                              x.valid = 0;
                                              mesh.retireEdge(slot);
                                              return true;
                                          }
                                          return !x.valid;
                                      }),
                       edgeList.end());
        MeshSlotList& faceList = far.faceList;
        sortUnique(faceList);
        faceList.erase(std::remove_if(faceList.begin(), faceList.end(),
                                      [&](int f) { return !mesh.faces[std::size_t(f)].inUse; }),
                       faceList.end());
    }

    for (int p : s.edgeList)
        mesh.costQueue.prefetchEntry(p);
    s.quadric.add(r.quadric);

    for (int p : s.edgeList) {
        DeciEdge& e = mesh.edges[std::size_t(p)];
        costEdge(e, s, mesh.vertices[std::size_t(e.otherEnd(survivor))], mesh.quadricOrigin);
        mesh.requeueEdge(p);
    }

    // Two faces left on the same three vertices cover each other: both go.
    // The faces around one vertex are few: a list searched from the front
    // does what an ordered map would.
    std::vector<std::pair<IndexTriple, int>>& seen = work.seen;
    seen.clear();
    std::vector<int>& list = work.list;
    list.assign(s.faceList.begin(), s.faceList.end());
    for (int f : list) {
        DeciTriangle& t = mesh.faces[std::size_t(f)];
        if (!t.inUse) {
            removeValue(s.faceList, f);
            std::cout << "removing triangle that is not in use " << std::endl;
            continue;
        }
        const IndexTriple key(t.corners[0], t.corners[1], t.corners[2]);
        const auto found = std::find_if(seen.begin(), seen.end(),
                                        [&](const std::pair<IndexTriple, int>& e) { return e.first == key; });
        if (found == seen.end()) {
            seen.emplace_back(key, f);
            continue;
        }
        ++mesh.mirroredPairs;
        const int m = found->second;
        mesh.faces[std::size_t(m)].inUse = 0;
        t.inUse = 0;
        for (int v : key.v) {
            MeshSlotList& fl = mesh.vertices[std::size_t(v)].faceList;
            removeValue(fl, m);
            removeValue(fl, f);
        }
        seen.erase(found);
    }

    // The edges and faces of those ends, which the next collapse starts
    // with, are asked for now.
    if (!mesh.costQueue.noneInPlay()) {
        const DeciEdge& next = mesh.edges[std::size_t(mesh.costQueue.front())];
        for (int v : {next.vLo, next.vHi}) {
            const DecimationVertex& end = mesh.vertices[std::size_t(v)];
            for (int p : end.edgeList)
                __builtin_prefetch(&mesh.edges[std::size_t(p)]);
            for (int f : end.faceList)
                __builtin_prefetch(&mesh.faces[std::size_t(f)]);
        }
    }
}
