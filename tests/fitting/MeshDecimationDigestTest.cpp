// Decimation results pinned bit for bit: the faces left, their corners, the
// positions of the vertices left and what decimate writes, over meshes that
// reach the collapse's different paths (a closed surface away from the
// origin, open borders, long runs of equal costs, repeated decimation, faces
// folded onto each other). The digests were recorded from the decimation as
// it was before its tables and queue were reworked for speed; a change that
// moves one collapse, or one vertex by one bit, changes them.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// 64-bit FNV-1a.
class DigestFnv {
public:
    void bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= p[i];
            h_ *= 0x100000001b3ull;
        }
    }
    void number(std::int64_t v) { bytes(&v, sizeof v); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

// The faces in use in slot order with their corners, then the vertices in
// use in slot order with the bits of their positions, then the text written.
void digestAddMesh(DigestFnv& d, const Mesh& m, const std::string& printed)
{
    for (int f = 1; f < m.faceCount; ++f) {
        const DeciTriangle& t = m.faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        d.number(f);
        for (int c : t.corners)
            d.number(c);
    }
    d.number(-1);
    for (int i = 0; i < m.vertexCount; ++i) {
        const DeciVertex& v = m.vertices[std::size_t(i)];
        if (!v.inUse)
            continue;
        d.number(i);
        d.bytes(&v.position.x, sizeof(float));
        d.bytes(&v.position.y, sizeof(float));
        d.bytes(&v.position.z, sizeof(float));
    }
    d.number(-2);
    d.bytes(printed.data(), printed.size());
}

// Points of a unit circle by repeated halving of the quarter arcs: only
// sums, halvings and square roots, so the same bits on every machine.
std::vector<std::array<double, 2>> digestCircle(int levels)
{
    std::vector<std::array<double, 2>> c = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
    for (int l = 0; l < levels; ++l) {
        std::vector<std::array<double, 2>> next;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const auto& a = c[i];
            const auto& b = c[(i + 1) % c.size()];
            double x = (a[0] + b[0]) / 2, y = (a[1] + b[1]) / 2;
            const double len = std::sqrt(x * x + y * y);
            x /= len;
            y /= len;
            next.push_back(a);
            next.push_back({ x, y });
        }
        c.swap(next);
    }
    return c;
}

// A closed torus about the z axis through (2, 3, 1), away from the origin.
meshtest::Soup digestTorus()
{
    const auto major = digestCircle(4); // 64
    const auto minor = digestCircle(3); // 32
    meshtest::Soup s;
    const int nu = int(major.size()), nv = int(minor.size());
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double rr = 1.0 + 0.3 * minor[std::size_t(j)][0];
            s.points.push_back({ 2 + rr * major[std::size_t(i)][0], 3 + rr * major[std::size_t(i)][1],
                1 + 0.3 * minor[std::size_t(j)][1] });
        }
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int a = i * nv + j, b = ((i + 1) % nu) * nv + j;
            const int c = i * nv + (j + 1) % nv, d = ((i + 1) % nu) * nv + (j + 1) % nv;
            s.faces.push_back({ a, b, d });
            s.faces.push_back({ a, d, c });
        }
    return s;
}

// An open height field on an nx by ny grid; flat gives all costs zero.
meshtest::Soup digestSheet(int nx, int ny, bool flat)
{
    meshtest::Soup s;
    for (int y = 0; y <= ny; ++y)
        for (int x = 0; x <= nx; ++x) {
            const double u = double(x) / nx, v = double(y) / ny;
            s.points.push_back({ u, v, flat ? 0.0 : 0.3 * u * u - 0.2 * v * v + 0.05 * u * v });
        }
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const int a = y * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
            s.faces.push_back({ a, b, d });
            s.faces.push_back({ a, d, c });
        }
    return s;
}

// Small meshes of random faces over few vertices: repeated corners, faces
// twice and crowded edges.
std::vector<std::string> digestAwkwardTexts()
{
    std::vector<std::string> texts;
    std::uint32_t state = 777;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(n));
    };
    for (int round = 0; round < 30; ++round) {
        const int nv = 4 + next(14);
        std::string text;
        for (int i = 0; i < nv; ++i)
            text += "v " + std::to_string(next(5)) + " " + std::to_string(next(5)) + " " + std::to_string(next(5))
                + "\n";
        const int nf = 1 + next(50);
        for (int f = 0; f < nf; ++f)
            text += "f " + std::to_string(1 + next(nv)) + " " + std::to_string(1 + next(nv)) + " "
                + std::to_string(1 + next(nv)) + "\n";
        texts.push_back(text);
    }
    return texts;
}

// A closed sphere with fins: faces past the second on three of its edges
// (one, two and three more), each to a point of its own off the surface.
meshtest::Soup digestFinnedSphere()
{
    meshtest::Soup s = meshtest::sphere(3);
    const std::size_t faces = s.faces.size();
    for (int edge = 0; edge < 3; ++edge) {
        const auto& t = s.faces[std::size_t(edge) * faces / 3];
        const int a = t[0], b = t[1];
        for (int fin = 0; fin <= edge; ++fin) {
            const auto& p = s.points[std::size_t(a)];
            s.points.push_back({ p[0] * 1.5 + 0.1 * fin, p[1] * 1.5, p[2] * 1.5 - 0.1 * fin });
            s.faces.push_back({ a, b, int(s.points.size()) - 1 });
        }
    }
    return s;
}

struct DigestCase {
    const char* name;
    std::function<std::vector<std::string>()> texts; // one or more meshes
    std::vector<int> percents; // decimate calls in turn
    std::uint64_t digest;
};

std::string digestHex(std::uint64_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
    return buf;
}

} // namespace

TEST(DecimationDigest, ResultsAreTheSameBitForBit)
{
    using meshtest::toSmf;
    const std::vector<DigestCase> cases = {
        { "torus away from the origin", [] { return std::vector<std::string> { toSmf(digestTorus()) }; }, { 45 },
            0x8220d87a3c33c708 },
        { "open sheet with borders", [] { return std::vector<std::string> { toSmf(digestSheet(40, 30, false)) }; },
            { 40 }, 0xab9dc124d3189ac9 },
        { "flat grid, every cost zero", [] { return std::vector<std::string> { toSmf(digestSheet(30, 30, true)) }; },
            { 25 }, 0x258b5f0e05103618 },
        { "sphere decimated twice", [] { return std::vector<std::string> { toSmf(meshtest::sphere(4)) }; }, { 20, 30 },
            0x7687f216664b622c },
        { "small sphere far away",
            [] {
                meshtest::Soup s = meshtest::sphere(4, 0.1);
                for (auto& p : s.points) {
                    p[0] += 150.0;
                    p[1] -= 90.0;
                    p[2] += 12.0;
                }
                return std::vector<std::string> { toSmf(s) };
            },
            { 30 }, 0x19b51fb94ce54a08 },
        { "tetrahedron to nothing", [] { return std::vector<std::string> { meshtest::tetrahedronSmf() }; }, { 100 },
            0x12825cefd5c96ce3 },
        { "random faces over few vertices", digestAwkwardTexts, { 50, 100 }, 0xd1a745e1c23e6b99 },
        // Recorded before the first decimation took its lists' tidiness from
        // the build and found crowded edges by a counting sort.
        { "vertices and no faces", [] { return std::vector<std::string> { "v 0 0 0\nv 1 0 0\nv 0 1 0\n" }; },
            { 50, 100 }, 0x13115ba66d653708 },
        { "every face with a corner twice",
            [] { return std::vector<std::string> { "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nf 1 1 2\nf 2 3 3\nf 4 4 4\n"
                                                   "f 1 2 1\n" }; },
            { 50, 100 }, 0x0987430e21dd80ed },
        { "sphere with fins, decimated three times",
            [] { return std::vector<std::string> { toSmf(digestFinnedSphere()) }; }, { 20, 0, 35 }, 0xda91e61603fcf08c },
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("digest.smf").toStdString();
    for (const DigestCase& c : cases) {
        DigestFnv d;
        for (const std::string& text : c.texts()) {
            meshtest::writeText(path, text);
            Mesh m(path);
            ASSERT_TRUE(m.loadOk) << c.name;
            std::string printed;
            for (int percent : c.percents) {
                CaptureStdout();
                m.decimate(percent);
                printed += GetCapturedStdout();
            }
            digestAddMesh(d, m, printed);
        }
        EXPECT_EQ(digestHex(d.value()), digestHex(c.digest)) << c.name;
    }
}
