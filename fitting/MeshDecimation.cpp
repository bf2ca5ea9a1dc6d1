// Quadric-error decimation of a Mesh: face quadrics, the edge table, the
// cost queue and the edge collapse.

#include "fitting/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <unordered_map>

namespace {

std::uint64_t pairKey(int a, int b)
{
    const IndexPair p(a, b);
    return (std::uint64_t(std::uint32_t(p.first)) << 32) | std::uint32_t(p.second);
}

// Cost of collapsing the edge between vertices u and v into their midpoint.
void costEdge(DeciEdge& edge, const DeciVertex& u, const DeciVertex& v)
{
    Quadric q;
    q.add(u.quadric);
    q.add(v.quadric);
    edge.midpoint = (u.position + v.position) / 2.0f;
    edge.cost = q.evaluate(edge.midpoint.x, edge.midpoint.y, edge.midpoint.z);
}

void sortUnique(std::vector<int>& list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

void removeValue(std::vector<int>& list, int value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

void Mesh::enqueueEdge(int edgeSlot)
{
    DeciEdge& e = edges[std::size_t(edgeSlot)];
    // A NaN would break the queue's ordering; such an edge goes last.
    const float key = std::isnan(e.cost) ? std::numeric_limits<float>::infinity() : e.cost;
    // A multimap inserts at the end of the range of equal keys, so equal
    // costs keep their insertion order.
    e.queueEntry = costQueue.insert({key, edgeSlot});
    e.queued = true;
}

void Mesh::dequeueEdge(int edgeSlot)
{
    DeciEdge& e = edges[std::size_t(edgeSlot)];
    if (!e.queued)
        return;
    costQueue.erase(e.queueEntry);
    e.queued = false;
}

void Mesh::computeQuadrics()
{
    for (int f = 1; f < faceCount; ++f) {
        const DeciTriangle& t = faces[std::size_t(f)];
        const Vector3f& a = vertices[std::size_t(t.corners[0])].position;
        const Vector3f& b = vertices[std::size_t(t.corners[1])].position;
        const Vector3f& c = vertices[std::size_t(t.corners[2])].position;
        Vector3f n = cross(b - a, c - a);
        const double area = length(n) / 2.0;
        normalise(n);
        const double d = -dot(n, a);
        Quadric k;
        k.setFromPlane(n.x, n.y, n.z, d, area);
        k.scale(float(area));
        for (int i = 0; i < 3; ++i)
            vertices[std::size_t(t.corners[i])].quadric.add(k);
    }
}

void Mesh::buildEdges()
{
    std::unordered_map<std::uint64_t, int> byPair;
    byPair.reserve(std::size_t(faceCount) * 2);
    std::vector<std::pair<std::uint64_t, int>> unique;
    unique.reserve(std::size_t(faceCount) * 2);

    for (int f = 1; f < faceCount; ++f) {
        DeciTriangle& t = faces[std::size_t(f)];
        for (int k = 0; k < 3; ++k) {
            const int a = t.corners[k];
            const int b = t.corners[(k + 1) % 3];
            const int slot = edgeCount++;
            DeciEdge& e = edges[std::size_t(slot)];
            e.index = slot;
            costEdge(e, vertices[std::size_t(a)], vertices[std::size_t(b)]);
            e.setVertices(a, b);
            e.sharedBy = 1;
            e.valid = 1;
            const std::uint64_t key = pairKey(a, b);
            const auto found = byPair.find(key);
            if (found != byPair.end()) {
                --edgeCount; // the slot is given back
                DeciEdge& known = edges[std::size_t(found->second)];
                if (known.sharedBy == 2)
                    t.inUse = 0; // a third face on one edge
                else
                    ++known.sharedBy;
            } else {
                byPair.emplace(key, slot);
                unique.emplace_back(key, slot);
            }
        }
    }
    // In pair order: this fixes the queue order among equal costs and the
    // order of the vertices' edge lists.
    std::sort(unique.begin(), unique.end());
    for (const auto& entry : unique) {
        DeciEdge& e = edges[std::size_t(entry.second)];
        if (e.sharedBy == 2)
            enqueueEdge(e.index);
        vertices[std::size_t(e.vLo)].edgeList.push_back(e.index);
        vertices[std::size_t(e.vHi)].edgeList.push_back(e.index);
        e.valid = 1;
    }
}

void Mesh::decimate(int percent)
{
    const long long n = (long long)(double((long long)percent * (long long)costQueue.size()) * 0.01);
    for (long long i = 0; i < n; ++i) {
        while (!costQueue.empty() && !edges[std::size_t(costQueue.begin()->second)].valid)
            dequeueEdge(costQueue.begin()->second);
        if (costQueue.empty())
            continue;
        const int k = costQueue.begin()->second;
        dequeueEdge(k);
        DeciEdge& e = edges[std::size_t(k)];
        e.collapsed = 1;
        vertices[std::size_t(e.vLo)].collapse(k, *this);
    }
    for (int f = 1; f < faceCount; ++f)
        if (faces[std::size_t(f)].inUse)
            faces[std::size_t(f)].checkVertices(*this);
    dropOverusedFaces();
    std::cout << " Removed " << n << std::endl;

    // What is drawn must follow the faces: compile the lists anew next time.
    if (shadedList != -1 || outlineList != -1 || idList != -1)
        listsStale = true;
}

void Mesh::dropOverusedFaces()
{
    std::unordered_map<std::uint64_t, int> counts;
    counts.reserve(std::size_t(faceCount) * 2);
    for (int f = 1; f < faceCount; ++f) {
        DeciTriangle& t = faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        for (int k = 0; k < 3; ++k) {
            int& c = counts[pairKey(t.corners[k], t.corners[(k + 1) % 3])];
            if (c == 2)
                t.inUse = 0;
            else
                ++c;
        }
    }
}

void DeciVertex::check(const Mesh& mesh) const
{
    for (int f : faceList)
        if (!mesh.faces[std::size_t(f)].inUse)
            std::cout << "DeciVertex::check Warning Triangle !inUse " << f << std::endl;
}

void DeciVertex::collapse(int edgeSlot, Mesh& mesh)
{
    check(mesh);
    DeciEdge& edge = mesh.edges[std::size_t(edgeSlot)];
    if (!edge.valid || edge.vLo == edge.vHi)
        return;
    int survivor;
    if (index == edge.vLo)
        survivor = edge.vHi;
    else if (index == edge.vHi)
        survivor = edge.vLo;
    else
        return;
    DeciVertex& r = *this;
    DeciVertex& s = mesh.vertices[std::size_t(survivor)];
    s.check(mesh);

    s.position = (s.position + r.position) / 2.0f;

    // Faces with both ends of the edge get a mark above 1.
    for (int f : r.faceList)
        mesh.faces[std::size_t(f)].mark = 1;
    for (int f : s.faceList)
        mesh.faces[std::size_t(f)].mark += 1;
    s.faceList.insert(s.faceList.end(), r.faceList.begin(), r.faceList.end());
    r.faceList.clear();
    sortUnique(s.faceList);
    std::vector<int> kept;
    kept.reserve(s.faceList.size());
    for (int f : s.faceList) {
        DeciTriangle& t = mesh.faces[std::size_t(f)];
        if (t.mark > 1)
            t.inUse = 0;
        else
            kept.push_back(f);
        t.mark = 0;
    }
    s.faceList.swap(kept);
    r.inUse = 0;

    s.edgeList.insert(s.edgeList.end(), r.edgeList.begin(), r.edgeList.end());
    r.edgeList.clear();
    sortUnique(s.edgeList);
    removeValue(s.edgeList, edgeSlot);

    for (int p : s.edgeList) {
        DeciEdge& e = mesh.edges[std::size_t(p)];
        if (e.vLo == r.index || e.vHi == r.index)
            e.setVertices(survivor, e.otherEnd(r.index));
    }

    // Edges that now join the same two vertices: the first one stays.
    std::vector<int> duplicates;
    for (std::size_t i = 0; i < s.edgeList.size(); ++i) {
        const DeciEdge& p = mesh.edges[std::size_t(s.edgeList[i])];
        for (std::size_t j = i + 1; j < s.edgeList.size(); ++j) {
            DeciEdge& q = mesh.edges[std::size_t(s.edgeList[j])];
            if (q.vLo == p.vLo && q.vHi == p.vHi) {
                q.valid = 0;
                duplicates.push_back(q.index);
            }
        }
    }
    for (int q : duplicates)
        removeValue(s.edgeList, q);

    // The neighbours' lists are changed below; a degenerate edge from a face
    // with a repeated corner could make a neighbour of s be s itself, so walk
    // a copy and leave s's own list alone.
    const std::vector<int> around = s.edgeList;
    for (int p : around) {
        const int farSlot = mesh.edges[std::size_t(p)].otherEnd(survivor);
        if (farSlot == survivor)
            continue;
        DeciVertex& far = mesh.vertices[std::size_t(farSlot)];
        std::vector<int>& list = far.edgeList;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](int slot) {
                                      DeciEdge& x = mesh.edges[std::size_t(slot)];
                                      if (x.vLo == r.index || x.vHi == r.index) {
                                          x.valid = 0;
                                          return true;
                                      }
                                      return !x.valid;
                                  }),
                   list.end());
    }

    for (int f : s.faceList) {
        DeciTriangle& t = mesh.faces[std::size_t(f)];
        for (int& c : t.corners)
            if (c == r.index)
                c = survivor;
    }

    for (int p : around) {
        const int farSlot = mesh.edges[std::size_t(p)].otherEnd(survivor);
        if (farSlot == survivor)
            continue;
        DeciVertex& far = mesh.vertices[std::size_t(farSlot)];
        sortUnique(far.faceList);
        std::vector<int>& list = far.faceList;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](int f) { return !mesh.faces[std::size_t(f)].inUse; }),
                   list.end());
        for (int f : list)
            mesh.faces[std::size_t(f)].mark = 0;
    }

    s.quadric.add(r.quadric);

    for (int p : s.edgeList) {
        mesh.dequeueEdge(p);
        DeciEdge& e = mesh.edges[std::size_t(p)];
        costEdge(e, s, mesh.vertices[std::size_t(e.otherEnd(survivor))]);
        mesh.enqueueEdge(p);
    }

    s.check(mesh);

    // Two faces left on the same three vertices cover each other: both go.
    std::map<IndexTriple, int> seen;
    const std::vector<int> list = s.faceList;
    for (int f : list) {
        DeciTriangle& t = mesh.faces[std::size_t(f)];
        if (!t.inUse) {
            removeValue(s.faceList, f);
            std::cout << "removing triangle that is not in use " << std::endl;
            continue;
        }
        const IndexTriple key(t.corners[0], t.corners[1], t.corners[2]);
        const auto found = seen.find(key);
        if (found == seen.end()) {
            seen.emplace(key, f);
            continue;
        }
        std::cout << "Found Mirrored Triangles" << std::endl;
        const int m = found->second;
        mesh.faces[std::size_t(m)].inUse = 0;
        t.inUse = 0;
        for (int v : key.v) {
            std::vector<int>& fl = mesh.vertices[std::size_t(v)].faceList;
            removeValue(fl, m);
            removeValue(fl, f);
        }
        seen.erase(found);
    }
}
