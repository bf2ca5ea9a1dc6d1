/*
 * Builds small meshes as SMF text or plain arrays and inspects the tables of a loaded Mesh. On the
 * usual path sphere() fills a Soup, toSmf() turns it into text and writeText() stores that for
 * Mesh to load. The counters and isClosed() then read the Mesh without changing it. Soup numbers
 * its vertices from 0 and SMF from 1, and the shift happens in toSmf().
 */
#pragma once
// Small meshes made by the tests themselves, and checks on a Mesh's tables.

#include "fitting/Mesh.h"

#include <QFile>
#include <QString>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace meshtest {

inline void writeText(const std::string& path, const std::string& text)
{
    QFile f(QString::fromStdString(path));
    // WriteOnly alone truncates, so nothing of a longer old file remains; without the Text flag,
    // line ends such as CR LF go out unchanged.
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path);
    f.write(text.data(), qint64(text.size()));
}

inline std::string readText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened reads as empty text, so callers cannot tell it from an empty
    // file.
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    return f.readAll().toStdString();
}

// A closed tetrahedron with outward faces, as SMF text.
inline std::string tetrahedronSmf()
{
    return "v 0 0 0\n"
           "v 1 0 0\n"
           "v 0 1 0\n"
           "v 0 0 1\n"
           "f 1 3 2\n"
           "f 1 2 4\n"
           "f 1 4 3\n"
           "f 2 3 4\n";
}

struct Soup {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> faces; // from 0
};

// A unit sphere by repeated subdivision of an octahedron: 8 * 4^levels
// faces, every vertex on the sphere, closed and consistently oriented.
inline Soup sphere(int levels, double radius = 1.0)
{
    Soup s;
    s.points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    s.faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (int l = 0; l < levels; ++l) {
        // Neighbouring faces must share one midpoint per edge, or the surface would fall apart
        // into unconnected triangles. Each level splits every edge, so the map starts empty again.
        std::map<std::pair<int, int>, int> mid;
        auto middle = [&](int a, int b) {
            // Neighbours run along their common edge in opposite directions; ordering the ends
            // makes 2-4 and 4-2 the same key.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            std::array<double, 3> p;
            double len = 0;
            for (int k = 0; k < 3; ++k) {
                p[k] = (s.points[a][k] + s.points[b][k]) / 2;
                len += p[k] * p[k];
            }
            // Pushes the midpoint out to the unit sphere: between (1,0,0) and (0,1,0) it is
            // (0.5,0.5,0), length about 0.707, and becomes about (0.707,0.707,0).
            len = std::sqrt(len);
            for (double& c : p)
                c /= len;
            s.points.push_back(p);
            const int i = int(s.points.size()) - 1;
            mid.emplace(key, i);
            return i;
        };
        std::vector<std::array<int, 3>> next;
        next.reserve(s.faces.size() * 4);
        for (const auto& f : s.faces) {
            const int ab = middle(f[0], f[1]);
            const int bc = middle(f[1], f[2]);
            const int ca = middle(f[2], f[0]);
            // Three corner triangles and the central one, all wound like their parent, which keeps
            // the orientation consistent.
            next.push_back({f[0], ab, ca});
            next.push_back({ab, f[1], bc});
            next.push_back({ca, bc, f[2]});
            next.push_back({ab, bc, ca});
        }
        s.faces.swap(next);
    }
    // Scaling comes last because middle() normalises to length 1.
    for (auto& p : s.points)
        for (double& c : p)
            c *= radius;
    return s;
}

inline std::string toSmf(const Soup& s)
{
    std::string out;
    char buf[128];
    for (const auto& p : s.points) {
        // Nine significant digits are enough to restore any float exactly.
        std::snprintf(buf, sizeof buf, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
        out += buf;
    }
    for (const auto& f : s.faces) {
        std::snprintf(buf, sizeof buf, "f %d %d %d\n", f[0] + 1, f[1] + 1, f[2] + 1);
        out += buf;
    }
    return out;
}

inline int facesInUse(const Mesh& m)
{
    int n = 0;
    // Face slot 0 holds no face, so counting starts at 1.
    for (int f = 1; f < m.faceCount; ++f)
        n += m.faces[std::size_t(f)].inUse;
    return n;
}

inline int verticesInUse(const Mesh& m)
{
    int n = 0;
    // Slot 0 is included because meshes read from VRML keep their first point there.
    for (int i = 0; i < m.vertexCount; ++i)
        n += m.vertices[std::size_t(i)].inUse;
    return n;
}

// Closed: every edge of the faces in use is shared by exactly two of them,
// once in each direction, and every corner of a face in use is in use.
inline bool isClosed(const Mesh& m, std::string* why = nullptr)
{
    std::map<std::pair<int, int>, int> directed;
    for (int f = 1; f < m.faceCount; ++f) {
        const DeciTriangle& t = m.faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (!m.vertices[std::size_t(t.corners[k])].inUse) {
                if (why)
                    *why = "face " + std::to_string(f) + " uses a removed vertex";
                return false;
            }
            // Face 1 3 2 counts 1-3, 3-2 and 2-1.
            ++directed[{t.corners[k], t.corners[(k + 1) % 3]}];
        }
    }
    for (const auto& [edge, n] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        // A missing reverse edge means a hole; a count above one means faces that overlap or
        // disagree in winding. With no faces in use the mesh passes as closed.
        if (n != 1 || back == directed.end() || back->second != 1) {
            if (why)
                *why = "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " used "
                       + std::to_string(n) + " times";
            return false;
        }
    }
    return true;
}

} // namespace meshtest
