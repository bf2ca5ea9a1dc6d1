// A decimation whose state cannot be made for want of memory: the failure,
// met by a worker thread while the vertex records are made, reaches the
// caller and leaves the mesh as it was.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"
#include "math/WorkerPool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// While set, every allocation of exactly this many bytes fails.
std::atomic<std::size_t> meshFailingSize { 0 };
std::atomic<int> meshFailures { 0 };

} // namespace

void* operator new(std::size_t bytes)
{
    const std::size_t failing = meshFailingSize.load(std::memory_order_relaxed);
    if (failing != 0 && bytes == failing) {
        meshFailures.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace meshtest;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// Separate fans of fanSize faces each around a centre: every centre's face
// list outgrows the list's inline room, so each block of vertices made by
// the workers allocates.
constexpr int fanSize = 37;

std::string fanMeshText(int count)
{
    std::string text;
    for (int n = 0; n < count; ++n) {
        const double x = 3.0 * (n % 40), y = 3.0 * (n / 40);
        text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0.5\n";
        for (int k = 0; k < fanSize; ++k) {
            const double a = 2.0 * M_PI * k / fanSize;
            text += "v " + std::to_string(x + std::cos(a)) + " " + std::to_string(y + std::sin(a)) + " 0\n";
        }
    }
    for (int n = 0; n < count; ++n) {
        const int centre = 1 + n * (fanSize + 1);
        for (int k = 0; k < fanSize; ++k)
            text += "f " + std::to_string(centre) + " " + std::to_string(centre + 1 + k) + " "
                    + std::to_string(centre + 1 + (k + 1) % fanSize) + "\n";
    }
    return text;
}

struct HeldMeshBytes {
    std::string vertices;
    std::string faces;
};

HeldMeshBytes heldMeshBytes(const Mesh& m)
{
    HeldMeshBytes h;
    for (const DeciVertex& v : m.vertices) {
        h.vertices.append(reinterpret_cast<const char*>(&v.position), sizeof(v.position));
        h.vertices.push_back(char(v.inUse));
        h.vertices.append(reinterpret_cast<const char*>(&v.colour), sizeof(v.colour));
    }
    for (const DeciTriangle& t : m.faces) {
        h.faces.append(reinterpret_cast<const char*>(t.corners), sizeof(t.corners));
        h.faces.push_back(char(t.inUse));
        h.faces.append(reinterpret_cast<const char*>(&t.mark), sizeof(t.mark));
    }
    return h;
}

} // namespace

TEST(DecimationOutOfMemory, FailureInTheParallelBuildReachesTheCallerAndLeavesTheMeshUnchanged)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("fans.smf").toStdString();
    writeText(path, fanMeshText(700)); // 26,600 vertices: several blocks for the workers
    const int threads = workerThreadCount();
    setWorkerThreadCount(4);

    Mesh m(path);
    ASSERT_TRUE(m.loadOk);
    const HeldMeshBytes before = heldMeshBytes(m);
    const unsigned long long revision = m.revision();
    ASSERT_NE(m.unchangedSurfaceFile(), nullptr);

    meshFailures = 0;
    meshFailingSize = std::size_t(fanSize) * sizeof(int);
    bool threw = false;
    try {
        m.decimate(50);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    meshFailingSize = 0;
    EXPECT_TRUE(threw) << "the failure must reach the caller";
    EXPECT_GT(meshFailures.load(), 0);
    EXPECT_FALSE(m.hasDecimationState());
    EXPECT_EQ(m.revision(), revision) << "a decimation that did not start changes nothing";
    EXPECT_NE(m.unchangedSurfaceFile(), nullptr) << "the mesh is still the file it was read from";
    const HeldMeshBytes after = heldMeshBytes(m);
    EXPECT_TRUE(before.vertices == after.vertices);
    EXPECT_TRUE(before.faces == after.faces);

    // With memory again, the decimation is the one a fresh mesh makes.
    Mesh fresh(path);
    CaptureStdout();
    m.decimate(50);
    fresh.decimate(50);
    GetCapturedStdout();
    setWorkerThreadCount(threads);
    const std::string a = dir.filePath("a.smf").toStdString(), b = dir.filePath("b.smf").toStdString();
    ASSERT_TRUE(m.saveSmf(a));
    ASSERT_TRUE(fresh.saveSmf(b));
    EXPECT_LT(facesInUse(m), 700 * fanSize);
    EXPECT_EQ(readText(a), readText(b));
}

// A save without memory to number the vertices fails with why and leaves the
// file that was there as it was, in either format.
TEST(DecimationOutOfMemory, SaveWithoutMemoryFailsAndKeepsTheFileThere)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("fans.smf").toStdString();
    writeText(path, fanMeshText(20));
    Mesh m(path);
    ASSERT_TRUE(m.loadOk);
    CaptureStdout();
    m.decimate(30);
    GetCapturedStdout();
    for (const char* name : {"old.smf", "old.wrl"}) {
        const std::string target = dir.filePath(name).toStdString();
        writeText(target, "what was there\n");
        std::string cause;
        meshFailingSize = m.vertices.size() * sizeof(int);
        CaptureStdout();
        const bool smf = std::strstr(name, ".smf") != nullptr;
        const bool saved = smf ? m.saveSmf(target, nullptr, &cause) : m.saveVrml(target);
        GetCapturedStdout();
        meshFailingSize = 0;
        EXPECT_FALSE(saved) << name;
        if (smf) {
            EXPECT_NE(cause.find("memory"), std::string::npos) << cause;
        }
        EXPECT_EQ(readText(target), "what was there\n") << name;
        EXPECT_TRUE(m.save(target)) << name;
        EXPECT_NE(readText(target), "what was there\n") << name;
    }
}
