// Quadrics, the edge table and cost queue, and decimation of meshes.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

using namespace meshtest;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

class Decimation : public ::testing::Test
{
protected:
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string p = dir.filePath(QString::fromStdString(name)).toStdString();
        writeText(p, text);
        return p;
    }

    QTemporaryDir dir;
};

// Every valid edge around a vertex in use has exactly one queue entry, whose
// key is the edge's cost.
void expectQueueConsistent(const MeshDecimation& m)
{
    std::multiset<int> queued;
    for (const auto& [cost, slot] : m.costQueue) {
        queued.insert(slot);
        EXPECT_TRUE(m.edges[std::size_t(slot)].queued);
        if (!std::isnan(m.edges[std::size_t(slot)].cost)) {
            EXPECT_EQ(cost, m.edges[std::size_t(slot)].cost);
        }
    }
    for (int slot : queued)
        EXPECT_EQ(queued.count(slot), 1u) << "edge " << slot;
}

double quadricError(const Quadric& q, const Vector3f& p)
{
    return q.evaluate(p.x, p.y, p.z);
}

} // namespace

TEST(Quadric, PlaneErrorIsTheSquaredDistanceTimesTheWeight)
{
    Quadric q;
    EXPECT_EQ(q.evaluate(3, 4, 5), 0.0f);
    // The plane z = 2: 0 x + 0 y + 1 z - 2 = 0.
    q.setFromPlane(0, 0, 1, -2, 3.0);
    EXPECT_EQ(q.getArea(), 3.0f);
    EXPECT_FLOAT_EQ(q.evaluate(7, -1, 5), 9.0f);
    q.scale(2.0f);
    EXPECT_EQ(q.getArea(), 3.0f);
    EXPECT_FLOAT_EQ(q.evaluate(7, -1, 5), 18.0f);
    Quadric x;
    x.setFromPlane(1, 0, 0, 0, 1.0);
    x.add(q);
    EXPECT_EQ(x.getArea(), 4.0f);
    EXPECT_FLOAT_EQ(x.evaluate(2, 0, 2), 4.0f);
    x.fill(0.5f);
    EXPECT_EQ(x.getArea(), 0.5f);
    EXPECT_FLOAT_EQ(x.evaluate(0, 0, 0), 0.5f);
}

TEST_F(Decimation, TetrahedronQueuesAllSixEdgesAndCollapsesBySharesOfTheQueue)
{
    Mesh m(write("tet.smf", tetrahedronSmf()));
    ASSERT_TRUE(m.loadOk);
    const MeshDecimation& d = m.decimationState();
    EXPECT_EQ(d.edgeCount, 7);
    ASSERT_EQ(d.costQueue.size(), 6u);
    for (int e = 1; e < 7; ++e) {
        EXPECT_EQ(d.edges[std::size_t(e)].sharedBy, 2);
        EXPECT_EQ(d.edges[std::size_t(e)].valid, 1);
    }
    for (int v = 1; v <= 4; ++v)
        EXPECT_EQ(d.vertices[std::size_t(v)].edgeList.size(), 3u);
    // Each face's quadric is its plane weighted by area squared; every
    // vertex is on its own faces' planes.
    for (int v = 1; v <= 4; ++v)
        EXPECT_NEAR(quadricError(d.vertices[std::size_t(v)].quadric, d.vertices[std::size_t(v)].position), 0.0, 1e-6);

    CaptureStdout();
    m.decimate(50);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(" Removed 3\n"), std::string::npos) << out;
    expectQueueConsistent(d);
}

TEST_F(Decimation, OneCollapseMovesTheSurvivorAndRecostsItsEdges)
{
    Mesh m(write("sphere.smf", toSmf(sphere(1))));
    ASSERT_TRUE(m.loadOk);
    const MeshDecimation& d = m.decimationState();
    const int k = d.costQueue.begin()->second;
    const DeciEdge edge = d.edges[std::size_t(k)];
    const DecimationVertex r = d.vertices[std::size_t(edge.vLo)];
    const DecimationVertex s = d.vertices[std::size_t(edge.vHi)];

    CaptureStdout();
    // 1 % of the 48 queued edges is no collapse; the queue holds 48 edges,
    // so 3 % gives one.
    m.decimate(3);
    EXPECT_NE(GetCapturedStdout().find(" Removed 1\n"), std::string::npos);

    const DecimationVertex& after = d.vertices[std::size_t(edge.vHi)];
    EXPECT_EQ(d.edges[std::size_t(k)].collapsed, 1);
    EXPECT_EQ(d.vertices[std::size_t(edge.vLo)].inUse, 0);
    EXPECT_EQ(after.inUse, 1);
    // The mesh as held follows: the vertex gone, the survivor moved.
    EXPECT_EQ(m.vertices[std::size_t(edge.vLo)].inUse, 0);
    EXPECT_EQ(m.vertices[std::size_t(edge.vHi)].inUse, 1);
    EXPECT_EQ(std::memcmp(&m.vertices[std::size_t(edge.vHi)].position, &after.position, sizeof(Vector3f)), 0);
    EXPECT_FLOAT_EQ(after.position.x, (r.position.x + s.position.x) / 2);
    EXPECT_FLOAT_EQ(after.position.y, (r.position.y + s.position.y) / 2);
    EXPECT_FLOAT_EQ(after.position.z, (r.position.z + s.position.z) / 2);
    EXPECT_FLOAT_EQ(after.quadric.dd, r.quadric.dd + s.quadric.dd);
    EXPECT_FLOAT_EQ(after.quadric.getArea(), r.quadric.getArea() + s.quadric.getArea());
    // The two faces on the edge are gone; the survivor has the union of the
    // neighbours, each edge in the queue once with its new cost.
    EXPECT_EQ(facesInUse(m), 32 - 2);
    EXPECT_EQ(after.edgeList.size(), r.edgeList.size() + s.edgeList.size() - 4);
    for (int p : after.edgeList) {
        const DeciEdge& e = d.edges[std::size_t(p)];
        EXPECT_TRUE(e.valid);
        EXPECT_TRUE(e.vLo == edge.vHi || e.vHi == edge.vHi);
        ASSERT_TRUE(e.queued);
        ASSERT_TRUE(d.costQueue.holds(p));
        EXPECT_EQ(MeshCostQueue::Handle(&d.costQueue, p)->first, e.cost);
        const DecimationVertex& far = d.vertices[std::size_t(e.otherEnd(edge.vHi))];
        Quadric q;
        q.add(after.quadric);
        q.add(far.quadric);
        const Vector3f mid = (after.position + far.position) / 2.0f;
        EXPECT_FLOAT_EQ(e.cost, q.evaluate(mid.x, mid.y, mid.z));
    }
    for (int f : after.faceList) {
        const DeciTriangle& t = m.faces[std::size_t(f)];
        EXPECT_TRUE(t.inUse);
        for (int c : t.corners)
            EXPECT_NE(c, edge.vLo);
    }
    expectQueueConsistent(d);
    EXPECT_TRUE(isClosed(m));
}

TEST_F(Decimation, SmallCasesFromTheEdgeTable)
{
    // A single triangle: three border edges, nothing queued, nothing removed.
    {
        Mesh m(write("one.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
        EXPECT_TRUE(m.decimationState().costQueue.empty());
        EXPECT_EQ(m.decimationState().edgeCount, 4);
        CaptureStdout();
        m.decimate(100);
        EXPECT_EQ(GetCapturedStdout(), " Removed 0\n");
        EXPECT_EQ(facesInUse(m), 1);
    }
    // Three faces on one edge: the third in slot order is dropped when the
    // edges are built; its own other edges are still entered.
    {
        Mesh m(write("fan.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\n"
                                "f 1 2 3\nf 2 1 4\nf 1 2 5\n"));
        EXPECT_EQ(m.faces[1].inUse, 1);
        EXPECT_EQ(m.faces[2].inUse, 1);
        EXPECT_EQ(m.faces[3].inUse, 0);
        const MeshDecimation& d = m.decimationState();
        EXPECT_EQ(d.edgeCount, 1 + 7);
        EXPECT_EQ(d.costQueue.size(), 1u);
        EXPECT_EQ(d.vertices[5].edgeList.size(), 2u);
    }
    // Percent 0 collapses nothing but still reports.
    {
        Mesh m(write("tet.smf", tetrahedronSmf()));
        CaptureStdout();
        m.decimate(0);
        EXPECT_EQ(GetCapturedStdout(), " Removed 0\n");
        EXPECT_EQ(facesInUse(m), 4);
    }
}

TEST_F(Decimation, FacesBeyondTwoOnAnEdgeAreDroppedInFaceOrder)
{
    // Three faces on edge 1-2: the third goes. It still counts on its other
    // edge 2-5, so the second face after it there is the third and goes too.
    Mesh m(write("crowd.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\n"
                              "f 1 2 3\nf 2 1 4\nf 1 2 5\nf 2 5 3\nf 5 2 4\n"));
    ASSERT_EQ(m.faceCount, 6);
    for (int f = 1; f < m.faceCount; ++f)
        m.faces[std::size_t(f)].inUse = 1;
    m.dropOverusedFaces();
    const int expected[] = {0, 1, 1, 0, 1, 0};
    for (int f = 1; f < m.faceCount; ++f)
        EXPECT_EQ(m.faces[std::size_t(f)].inUse, expected[f]) << "face " << f;

    // Faces out of use neither count nor come back.
    m.faces[1].inUse = 0;
    m.faces[5].inUse = 1;
    m.dropOverusedFaces();
    const int after[] = {0, 0, 1, 0, 1, 1};
    for (int f = 1; f < m.faceCount; ++f)
        EXPECT_EQ(m.faces[std::size_t(f)].inUse, after[f]) << "face " << f;
}

// A mesh is held as read (vertices and faces) until it is first decimated;
// the decimation's state is made then and kept, and the vertices as held
// follow every collapse. What is written does not depend on whether the
// state was made.
TEST_F(Decimation, StateIsMadeAtTheFirstDecimationAndTheHeldMeshFollowsIt)
{
    const std::string path = write("sphere.smf", toSmf(sphere(3)));
    Mesh m(path);
    ASSERT_TRUE(m.loadOk);
    EXPECT_FALSE(m.hasDecimationState());
    const std::string plain = dir.filePath("plain.smf").toStdString();
    const std::string withState = dir.filePath("state.smf").toStdString();
    ASSERT_TRUE(m.saveSmf(plain));
    const MeshDecimation& d = m.decimationState();
    EXPECT_TRUE(m.hasDecimationState());
    ASSERT_TRUE(m.saveSmf(withState));
    EXPECT_EQ(readText(plain), readText(withState));

    for (int percent : {20, 30}) {
        CaptureStdout();
        m.decimate(percent);
        GetCapturedStdout();
        ASSERT_EQ(&m.decimationState(), &d) << "the state is kept between decimations";
        ASSERT_EQ(d.vertices.size(), m.vertices.size());
        for (std::size_t v = 0; v < m.vertices.size(); ++v) {
            EXPECT_EQ(m.vertices[v].inUse, d.vertices[v].inUse) << "vertex " << v;
            EXPECT_EQ(std::memcmp(&m.vertices[v].position, &d.vertices[v].position, sizeof(Vector3f)), 0)
                << "vertex " << v;
        }
        for (int f = 1; f < m.faceCount; ++f)
            for (int c : m.faces[std::size_t(f)].corners)
                if (m.faces[std::size_t(f)].inUse) {
                    EXPECT_TRUE(m.vertices[std::size_t(c)].inUse) << "face " << f;
                }
    }
    EXPECT_TRUE(isClosed(m));
}

TEST_F(Decimation, CoincidingFacesAfterACollapseAreBothDropped)
{
    // A tetrahedron decimated until the queue runs out: the collapses fold
    // faces onto each other, which are dropped in pairs, and " Removed "
    // still reports every repetition asked for.
    Mesh m(write("tet.smf", tetrahedronSmf()));
    CaptureStdout();
    m.decimate(100);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Found Mirrored Triangles\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Removed 6\n"), std::string::npos) << out;
    EXPECT_EQ(facesInUse(m), 0);
    EXPECT_TRUE(isClosed(m));
}

TEST_F(Decimation, SphereToTenPercentStaysOnTheSphereAndClosed)
{
    const Soup s = sphere(5); // 8192 faces, 4098 vertices
    Mesh m(write("sphere.smf", toSmf(s)));
    ASSERT_TRUE(m.loadOk);
    ASSERT_EQ(facesInUse(m), 8192);
    ASSERT_TRUE(isClosed(m));
    ASSERT_EQ(m.decimationState().costQueue.size(), 12288u);

    // Each collapse removes one vertex and two faces; 30 % of the 1.5 F
    // queued edges leaves about a tenth of the faces.
    CaptureStdout();
    m.decimate(30);
    GetCapturedStdout();
    const int faces = facesInUse(m);
    EXPECT_LE(faces, 8192 * 12 / 100);
    EXPECT_GE(faces, 8192 * 8 / 100);

    std::string why;
    EXPECT_TRUE(isClosed(m, &why)) << why;
    // The collapses put vertices at edge midpoints, which lie inside the
    // sphere; none may stray far from it.
    double worst = 0;
    for (int i = 0; i < m.vertexCount; ++i) {
        const DeciVertex& v = m.vertices[std::size_t(i)];
        if (v.inUse)
            worst = std::max(worst, std::fabs(length(v.position) - 1.0));
    }
    EXPECT_LT(worst, 0.05);
    expectQueueConsistent(m.decimationState());

    // What is left can be written and read back whole.
    const std::string back = dir.filePath("small.smf").toStdString();
    ASSERT_TRUE(m.save(back));
    Mesh again(back);
    ASSERT_TRUE(again.loadOk);
    EXPECT_EQ(facesInUse(again), faces);
    EXPECT_TRUE(isClosed(again));
}

TEST_F(Decimation, ListsOfAMeshReadWholeStayTidyThroughTheCollapses)
{
    // A collapse on tidy lists tidies only the neighbours whose faces or
    // edges it took out of use: the lists of every vertex must come out as
    // a tidying of them all would leave them, on a closed surface and on an
    // open one whose border vertices have fewer neighbours.
    const int n = 40;
    std::string grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            grid += "v " + std::to_string(x) + " " + std::to_string(y) + " "
                + std::to_string(0.3 * std::sin(0.37 * x) * std::cos(0.23 * y)) + "\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
            grid += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
            grid += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
        }
    const std::pair<const char*, std::string> meshes[] = { { "sphere", toSmf(sphere(4)) }, { "open sheet", grid } };
    for (const auto& [name, text] : meshes) {
        SCOPED_TRACE(name);
        Mesh m(write("tidy.smf", text));
        ASSERT_TRUE(m.loadOk);
        ASSERT_TRUE(m.decimationState().listsTidy());
        EXPECT_TRUE(m.decimationState().tidyAsBuilt);
        CaptureStdout();
        m.decimate(30);
        GetCapturedStdout();
        EXPECT_LT(facesInUse(m), m.faceCount - 1);
        EXPECT_TRUE(m.decimationState().listsTidy());
        expectQueueConsistent(m.decimationState());
    }
}

TEST_F(Decimation, FarFromTheOriginDecimatesAsNearIt)
{
    // A fine sphere of 10 cm, a pipe fitting's size, at the origin and 150 m
    // away, as scans of a plant place it. The costs of its short edges are
    // many orders below the squared coordinates: measured where the sphere
    // is, they come out the same in both places, and so does the result.
    const double radius = 0.1;
    const Soup near = sphere(6, radius); // 32768 faces
    Soup far = near;
    const double offset[3] = {150.0, -90.0, 12.0};
    for (auto& p : far.points)
        for (int k = 0; k < 3; ++k)
            p[k] += offset[k];
    double worst[2] = {0, 0};
    int faces[2] = {0, 0};
    for (int which = 0; which < 2; ++which) {
        Mesh m(write("ball.smf", toSmf(which == 0 ? near : far)));
        ASSERT_TRUE(m.loadOk);
        CaptureStdout();
        m.decimate(30);
        GetCapturedStdout();
        faces[which] = facesInUse(m);
        EXPECT_TRUE(isClosed(m));
        const double* shift = which == 0 ? nullptr : offset;
        for (int i = 0; i < m.vertexCount; ++i) {
            const DeciVertex& v = m.vertices[std::size_t(i)];
            if (!v.inUse)
                continue;
            double d2 = 0;
            for (int k = 0; k < 3; ++k) {
                const double c = (&v.position.x)[k] - (shift ? shift[k] : 0.0);
                d2 += c * c;
            }
            worst[which] = std::max(worst[which], std::fabs(std::sqrt(d2) - radius));
        }
    }
    EXPECT_NEAR(faces[1], faces[0], faces[0] / 50);
    // The positions far away are floats good to some 10 micrometres.
    EXPECT_LT(worst[1], 1.5 * worst[0] + 2e-5) << "near " << worst[0] << " far " << worst[1];
}

TEST_F(Decimation, FlatGridWithZeroCostsIsReducedQuickly)
{
    // Every cost of a flat grid is 0: the queue finds each edge's own entry
    // without searching among thousands of equal keys.
    const int n = 120;
    std::string text;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1;
            const int b = a + 1;
            const int c = a + n + 1;
            const int d = c + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
            text += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
        }
    Mesh m(write("grid.smf", text));
    ASSERT_TRUE(m.loadOk);
    CaptureStdout();
    m.decimate(20);
    GetCapturedStdout();
    EXPECT_LT(facesInUse(m), 2 * n * n);
    for (int i = 0; i < m.vertexCount; ++i) {
        if (m.vertices[std::size_t(i)].inUse) {
            EXPECT_EQ(m.vertices[std::size_t(i)].position.z, 0.0f);
        }
    }
    expectQueueConsistent(m.decimationState());
}

TEST_F(Decimation, AwkwardMeshesDecimateToSomethingThatSavesAndReads)
{
    // Faces with a repeated corner, the same face twice, three and four
    // faces on one edge, vertices shared by separate fans, unused vertices,
    // and random triangles over a few vertices. Decimation of any of them
    // must end in a mesh whose faces name vertices in use.
    std::vector<std::string> texts = {
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nf 1 1 2\nf 1 2 3\nf 2 3 3\nf 1 2 3\nf 3 2 1\nf 1 2 4\nf 2 1 4\n",
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\nv 5 5 5\n"
        "f 1 2 3\nf 2 1 4\nf 1 2 5\nf 2 1 6\nf 3 4 5\nf 4 3 6\n",
    };
    std::uint32_t state = 12345;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(n));
    };
    for (int round = 0; round < 20; ++round) {
        const int nv = 4 + next(12);
        std::string text;
        for (int i = 0; i < nv; ++i)
            text += "v " + std::to_string(next(5)) + " " + std::to_string(next(5)) + " " + std::to_string(next(5)) + "\n";
        const int nf = 1 + next(40);
        for (int f = 0; f < nf; ++f)
            text += "f " + std::to_string(1 + next(nv)) + " " + std::to_string(1 + next(nv)) + " "
                    + std::to_string(1 + next(nv)) + "\n";
        texts.push_back(text);
    }

    for (std::size_t i = 0; i < texts.size(); ++i) {
        Mesh m(write("awkward.smf", texts[i]));
        ASSERT_TRUE(m.loadOk) << i;
        // The build's own account of its lists agrees with a look at them.
        EXPECT_EQ(m.decimationState().tidyAsBuilt, m.decimationState().listsTidy()) << i;
        CaptureStdout();
        m.decimate(50);
        m.decimate(100);
        GetCapturedStdout();
        for (int f = 1; f < m.faceCount; ++f) {
            const DeciTriangle& t = m.faces[std::size_t(f)];
            if (!t.inUse)
                continue;
            for (int c : t.corners)
                ASSERT_TRUE(m.vertices[std::size_t(c)].inUse) << "mesh " << i << " face " << f;
        }
        expectQueueConsistent(m.decimationState());
        const std::string out = dir.filePath("awkward-out.wrl").toStdString();
        ASSERT_TRUE(m.save(out)) << i;
        Mesh back(out);
        ASSERT_TRUE(back.loadOk) << i;
        EXPECT_LE(facesInUse(back), facesInUse(m)) << i;
    }
}
