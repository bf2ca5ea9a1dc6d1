// A mesh object's decimation without memory for the decimation's state: the
// object answers with why instead of the failure leaving the command (and
// ending the program), and its mesh stays as it was.

#include "fitting/Mesh.h"
#include "math/WorkerPool.h"
#include "model/entities/MeshObject.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {

// While set, every allocation of exactly this many bytes fails.
std::atomic<std::size_t> meshObjectFailingSize { 0 };

} // namespace

void* operator new(std::size_t bytes)
{
    const std::size_t failing = meshObjectFailingSize.load(std::memory_order_relaxed);
    if (failing != 0 && bytes == failing)
        throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Fans of 37 faces: each centre's face list is a heap block of 37 ints,
// made by the worker threads when the decimation's state is built.
constexpr int meshObjectFan = 37;

std::string writeFans(const QTemporaryDir& dir, int count)
{
    const std::string path = dir.filePath("fans.smf").toStdString();
    std::ofstream out(path);
    for (int n = 0; n < count; ++n) {
        const double x = 3.0 * (n % 40), y = 3.0 * (n / 40);
        out << "v " << x << ' ' << y << " 0.5\n";
        for (int k = 0; k < meshObjectFan; ++k) {
            const double a = 2.0 * M_PI * k / meshObjectFan;
            out << "v " << x + std::cos(a) << ' ' << y + std::sin(a) << " 0\n";
        }
    }
    for (int n = 0; n < count; ++n) {
        const int centre = 1 + n * (meshObjectFan + 1);
        for (int k = 0; k < meshObjectFan; ++k)
            out << "f " << centre << ' ' << centre + 1 + k << ' ' << centre + 1 + (k + 1) % meshObjectFan << '\n';
    }
    return path;
}

int usedFaces(const Mesh& m)
{
    int n = 0;
    for (int f = 1; f < m.faceCount; ++f)
        n += m.faces[std::size_t(f)].inUse ? 1 : 0;
    return n;
}

} // namespace

TEST(MeshObjectDecimation, OutOfMemoryIsToldAndLeavesTheMeshAsItWas)
{
    QTemporaryDir dir;
    const std::string path = writeFans(dir, 700);
    const int threads = workerThreadCount();
    setWorkerThreadCount(4);
    MeshObject object;
    ASSERT_TRUE(object.load(path));
    const Mesh* before = object.getMesh();
    const unsigned long long revision = before->revision();
    const int faces = usedFaces(*before);

    std::string why;
    meshObjectFailingSize = std::size_t(meshObjectFan) * sizeof(int);
    bool decimated = true;
    EXPECT_NO_THROW(decimated = object.decimate(50, &why));
    meshObjectFailingSize = 0;
    EXPECT_FALSE(decimated);
    EXPECT_NE(why.find("not enough memory"), std::string::npos) << why;
    EXPECT_NE(why.find("unchanged"), std::string::npos) << why;
    EXPECT_EQ(object.getMesh(), before);
    EXPECT_EQ(object.getMesh()->revision(), revision);
    EXPECT_NE(object.getMesh()->unchangedSurfaceFile(), nullptr);
    EXPECT_EQ(usedFaces(*object.getMesh()), faces);

    // With memory again it decimates, and says nothing of memory.
    why.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(object.decimate(50, &why));
    testing::internal::GetCapturedStdout();
    setWorkerThreadCount(threads);
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_LT(usedFaces(*object.getMesh()), faces);
}
