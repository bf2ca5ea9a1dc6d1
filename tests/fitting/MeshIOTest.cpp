// Reading and writing meshes as SMF and VRML 2.0.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace meshtest;

namespace {

struct ProgressLog {
    std::vector<std::pair<std::string, int>> begins;
    std::vector<unsigned> steps;
};
ProgressLog* progressLog = nullptr;

int recordBegin(const std::string& title, int total, bool)
{
    if (progressLog)
        progressLog->begins.emplace_back(title, total);
    return 0;
}

void recordStep(unsigned step, int, bool)
{
    if (progressLog)
        progressLog->steps.push_back(step);
}

class MeshFiles : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setMeshProgressBegin(nullptr);
        setMeshProgressStep(nullptr);
        progressLog = nullptr;
    }

    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    std::string write(const std::string& name, const std::string& text) const
    {
        writeText(path(name), text);
        return path(name);
    }

    QTemporaryDir dir;
};

// Faces in use as triples of positions, in slot order, for comparing two
// meshes whose slot numbering may differ.
std::vector<std::array<float, 9>> faceGeometry(const Mesh& m)
{
    std::vector<std::array<float, 9>> out;
    for (int f = 1; f < m.faceCount; ++f) {
        const DeciTriangle& t = m.faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        std::array<float, 9> g;
        for (int k = 0; k < 3; ++k) {
            const Vector3f& p = m.vertices[std::size_t(t.corners[k])].position;
            g[3 * k] = p.x;
            g[3 * k + 1] = p.y;
            g[3 * k + 2] = p.z;
        }
        out.push_back(g);
    }
    return out;
}

void expectSameGeometry(const Mesh& a, const Mesh& b, float tolerance)
{
    const auto ga = faceGeometry(a);
    const auto gb = faceGeometry(b);
    ASSERT_EQ(ga.size(), gb.size());
    for (std::size_t i = 0; i < ga.size(); ++i)
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(ga[i][k], gb[i][k], tolerance) << "face " << i << " value " << k;
}

std::vector<std::uint16_t> vertexColours(const Mesh& m)
{
    std::vector<std::uint16_t> out;
    for (int i = 0; i < m.vertexCount; ++i)
        if (m.vertices[std::size_t(i)].inUse)
            out.push_back(m.vertices[std::size_t(i)].colour);
    return out;
}

} // namespace

// ---- round trips over both formats and the three colour modes ----

struct RoundTripCase {
    const char* extension;
    const char* colourLines; // SMF colour lines of the source mesh, or ""
    int colourMode;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.extension << " mode " << c.colourMode;
}

class MeshRoundTrip : public MeshFiles, public ::testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(MeshRoundTrip, WritesAndReadsBackTheSameMesh)
{
    const RoundTripCase& c = GetParam();
    const std::string source = write("source.smf", "v 0.125 -2.5 3\n"
                                                   "v 1.00004 0 0\n"
                                                   "v 0 1 0\n"
                                                   "v 0 0 1\n"
                                                   "f 1 3 2\n"
                                                   "f 1 2 4\n"
                                                   "f 1 4 3\n"
                                                   "f 2 3 4\n"
                                                   + std::string(c.colourLines));
    Mesh original(source);
    ASSERT_TRUE(original.loadOk);
    ASSERT_EQ(original.colourMode, c.colourMode);

    const std::string target = path(std::string("copy") + c.extension);
    ASSERT_TRUE(original.save(target, nullptr));
    Mesh copy(target);
    ASSERT_TRUE(copy.loadOk);
    EXPECT_EQ(copy.colourMode, c.colourMode);
    expectSameGeometry(original, copy, 0.5e-4f);
    EXPECT_EQ(verticesInUse(copy), 4);
    if (c.colourMode == 1) {
        // Grey words go through five significant digits and come back close.
        const auto a = vertexColours(original);
        const auto b = vertexColours(copy);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 2) << i;
    } else if (c.colourMode == 2) {
        EXPECT_EQ(vertexColours(original), vertexColours(copy));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FormatsAndColours, MeshRoundTrip,
    ::testing::Values(RoundTripCase{".smf", "", 0}, RoundTripCase{".wrl", "", 0},
                      RoundTripCase{".smf", "c 0.25 0.25 0.25\nc 0.5 0.5 0.5\nc 1 1 1\nc 0 0 0\n", 1},
                      RoundTripCase{".wrl", "c 0.25 0.25 0.25\nc 0.5 0.5 0.5\nc 1 1 1\nc 0 0 0\n", 1},
                      RoundTripCase{".smf", "c 1 0 0\nc 0 1 0\nc 0.5 0.25 1\nc 0 0 0\n", 2},
                      RoundTripCase{".wrl", "c 1 0 0\nc 0 1 0\nc 0.5 0.25 1\nc 0 0 0\n", 2}),
    [](const auto& info) {
        return std::string(info.param.extension + 1) + "Mode" + std::to_string(info.param.colourMode);
    });

TEST_F(MeshFiles, SmfOfOneFaceIsWrittenExactly)
{
    Mesh m(write("one.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    ASSERT_TRUE(m.loadOk);
    ASSERT_TRUE(m.saveSmf(path("out.smf")));
    EXPECT_EQ(readText(path("out.smf")), "v 0.0000 0.0000 0.0000\n"
                                         "v 1.0000 0.0000 0.0000\n"
                                         "v 0.0000 1.0000 0.0000\n"
                                         "f 1 2 3\n");
}

TEST_F(MeshFiles, SmfKeepsVertexNumberingAndTransformIsApplied)
{
    Mesh m(write("tet.smf", tetrahedronSmf()));
    ASSERT_TRUE(m.loadOk);
    EXPECT_EQ(m.vertexCount, 5);
    EXPECT_EQ(m.faceCount, 5);
    // Row-major, column vectors: translation in elements 3, 7, 11.
    const double shift[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    ASSERT_TRUE(m.save(path("moved"), shift));
    const std::string text = readText(path("moved.smf"));
    EXPECT_EQ(text.substr(0, text.find('\n')), "v 10.0000 20.0000 30.0000");
    EXPECT_NE(text.find("\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"), std::string::npos);
}

// Coordinates are written as printf's "%.4f" writes them, digit for digit:
// the exact binary value rounded to four decimals with ties to even, a
// minus sign on every negative value (one that rounds to zero too), and
// values beyond any table of powers of ten. Transformed coordinates are
// doubles that no float holds.
TEST_F(MeshFiles, CoordinatesAreWrittenAsPrintfWritesThem)
{
    std::vector<double> values = { 0.0, -0.0, 0.03125, -0.03125, 0.09375, 1.0 / 64, -1.0 / 64, 0.00005, -0.00004,
        -0.00005, 0.99995, 12345.67891, -98765.4321, 1e7, 123456789.0, 3.0e11, 1e15, -2.5e16, 4.2e30, 1e300,
        1.0 / 3.0, 2.0 / 3.0, 1e-300, 0.49999999999999994, 4503.59962737049 };
    std::uint64_t seed = 0x9e3779b97f4a7c15ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 3000; ++i) {
        const double unit = double(next() >> 11) / double(1ull << 53);
        const double scale = std::pow(10.0, double(int(next() % 14)) - 4.0);
        double v = (unit - 0.5) * scale;
        if (i % 3 == 0)
            v = double(float(v)); // as an untransformed position is
        if (i % 7 == 0)
            v = (double(next() % 2000000) + 0.5) / 10000.0 * (i % 2 ? 1.0 : -1.0); // near a tie
        values.push_back(v);
    }
    // Each value as the x of a face's corner, moved there by the transform,
    // the other corners at the origin.
    std::string expected;
    for (const double v : values) {
        Mesh m(write("v.smf", "v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n"));
        ASSERT_TRUE(m.loadOk);
        const double moveX[16] = { 1, 0, 0, v, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
        ASSERT_TRUE(m.saveSmf(path("out.smf"), moveX));
        // The transform's sum as the writer makes it (-0 comes out +0).
        const double x = 1.0 * 0.0 + 0.0 * 0.0 + 0.0 * 0.0 + v * 1.0;
        char line[1024];
        std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", x, 0.0, 0.0);
        const std::string text = readText(path("out.smf"));
        ASSERT_EQ(text.substr(0, text.find('\n') + 1), line) << "value " << v;
    }
    // Untransformed, a negative zero keeps its sign, as printf writes it.
    Mesh m(write("z.smf", "v -0 -0.00001 0.03125\nv 0 0 0\nv 0 0 0\nf 1 2 3\n"));
    ASSERT_TRUE(m.saveSmf(path("out.smf")));
    const std::string text = readText(path("out.smf"));
    EXPECT_EQ(text.substr(0, text.find('\n')), "v -0.0000 -0.0000 0.0312");
}

// A mesh read from SMF is the bytes of its file until it changes: the file
// it was read from is named with its stamp, which a change of the file
// leaves behind; a decimated mesh, and one read from VRML, have no such
// file; a save's file becomes the mesh's only while the mesh is as it was
// written.
TEST_F(MeshFiles, AMeshKnowsTheFileThatHoldsItWhileUnchanged)
{
    const std::string file = write("tet.smf", tetrahedronSmf());
    Mesh m(file);
    ASSERT_TRUE(m.loadOk);
    const Mesh::SurfaceFile* read = m.unchangedSurfaceFile();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->path, QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString());
    EXPECT_TRUE(read->stamp == orv::platform::stampOf(file));
    EXPECT_EQ(read->stamp.size, (long long)tetrahedronSmf().size());
    // Written over in place, the file is no longer what the mesh read.
    const orv::platform::FileStamp before = read->stamp;
    writeText(file, tetrahedronSmf() + "v 5 5 5\n");
    EXPECT_FALSE(before == orv::platform::stampOf(file));

    // Written by a save at this revision: the saved file is the mesh's.
    const unsigned long long revision = m.revision();
    ASSERT_TRUE(m.saveSmf(path("saved.smf")));
    m.noteSurfaceFile(path("saved.smf"), revision);
    ASSERT_NE(m.unchangedSurfaceFile(), nullptr);
    EXPECT_EQ(m.unchangedSurfaceFile()->path, path("saved.smf"));

    m.decimate(50);
    EXPECT_EQ(m.unchangedSurfaceFile(), nullptr);
    EXPECT_NE(m.revision(), revision);
    // A file written before the change does not hold the changed mesh.
    m.noteSurfaceFile(path("saved.smf"), revision);
    EXPECT_EQ(m.unchangedSurfaceFile(), nullptr);

    Mesh vrml(write("tet.wrl", "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0\n1 0 0\n0 1 0\n] }\n"
                               "coordIndex [\n0 1 2 -1\n]\n"));
    ASSERT_TRUE(vrml.loadOk);
    EXPECT_EQ(vrml.unchangedSurfaceFile(), nullptr);
    Mesh missing(path("none.smf"));
    EXPECT_EQ(missing.unchangedSurfaceFile(), nullptr);
}

TEST_F(MeshFiles, VrmlOutputHasTheFixedLayout)
{
    Mesh m(write("tet.smf", tetrahedronSmf()));
    ASSERT_TRUE(m.saveVrml(path("tet.wrl")));
    const std::string text = readText(path("tet.wrl"));
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\nTransform {\n\ttranslation -0.500000 -0.500000 -0.500000\n"
                         "\tcenter 0.500000 0.500000 0.500000\n\tchildren [\n",
                         0),
              0u);
    EXPECT_NE(text.find("\t\t\t\t\tcoord Coordinate { point [\n0.0000 0.0000 0.0000\n"), std::string::npos);
    EXPECT_NE(text.find("] }\n\t\t\t\tcoordIndex [\n0 2 1 -1\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\n}");
}

TEST_F(MeshFiles, SmfDetailsAndProgress)
{
    ProgressLog log;
    progressLog = &log;
    setMeshProgressBegin(recordBegin);
    setMeshProgressStep(recordStep);
    // 4 vertices and 4 faces, a fourth vertex field as colour word, a
    // comment and CR LF line ends; the last line has no line end.
    Mesh m(write("details.SMF", "# made by hand\r\n"
                                "v 1 2 3 7\r\n"
                                "v 1 0 0\r\n"
                                "v 0 1 0\r\n"
                                "v 0 0 1\r\n"
                                "f 1 3 2\r\n"
                                "f 1 2 4\r\n"
                                "f 1 4 3\r\n"
                                "f 2 3 4"));
    ASSERT_TRUE(m.loadOk);
    EXPECT_EQ(m.vertexCount, 5);
    EXPECT_EQ(m.faceCount, 5);
    EXPECT_EQ(facesInUse(m), 4);
    EXPECT_FLOAT_EQ(m.vertices[1].position.x, 1.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].position.z, 3.0f);
    EXPECT_EQ(m.vertices[0].inUse, 0);
    EXPECT_EQ(m.faces[4].corners[2], 4);
    ASSERT_EQ(log.begins.size(), 1u);
    EXPECT_EQ(log.begins[0], std::make_pair(std::string("Loading mesh..."), 8));
    // Interval 1: a step for every item, then the total once more.
    EXPECT_EQ(log.steps, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 8}));
    // The colour word of "v 1 2 3 7" is kept (the mesh has no colour lines,
    // so shading later replaces the words of vertices that have faces).
    Mesh plain(write("word.smf", "v 1 2 3 7\n"));
    EXPECT_EQ(plain.vertices[1].colour, 7);
}

// The hooks have no end call: whoever shows the progress closes it at the
// step that reaches the total, so a write that fails once the progress has
// begun must make that step too. The write is made to fail by a file size
// limit far below the mesh's text.
TEST_F(MeshFiles, AWriteThatFailsStillMakesTheLastStep)
{
    Mesh m(write("sphere.smf", toSmf(sphere(2))));
    ASSERT_TRUE(m.loadOk);
    ProgressLog log;
    progressLog = &log;
    setMeshProgressBegin(recordBegin);
    setMeshProgressStep(recordStep);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{256, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::pair<std::string, bool>> results;
    for (const char* name : {"limited.smf", "limited.wrl"}) {
        log = ProgressLog();
        results.emplace_back(name, m.save(path(name)));
        ASSERT_EQ(log.begins.size(), 1u) << name;
        EXPECT_EQ(log.begins[0].first, "Saving mesh...") << name;
        ASSERT_FALSE(log.steps.empty()) << name;
        EXPECT_EQ(int(log.steps.back()), log.begins[0].second) << name;
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    for (const auto& [name, saved] : results)
        EXPECT_FALSE(saved) << name;
}

// A file that is missing, or that is no regular file (a FIFO would hold the
// reader in its open, a device give bytes without end), is read as none.
TEST_F(MeshFiles, MissingFileGivesAnEmptyMesh)
{
    ProgressLog log;
    progressLog = &log;
    setMeshProgressBegin(recordBegin);
    setMeshProgressStep(recordStep);
    ASSERT_EQ(::mkfifo(path("fifo.smf").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", path("zero.wrl").c_str()), 0);
    for (const char* name : {"nothing.smf", "nothing.wrl", "nothing", "fifo.smf", "zero.wrl"}) {
        log = ProgressLog();
        Mesh m(path(name));
        EXPECT_FALSE(m.loadOk) << name;
        EXPECT_TRUE(m.boxValid) << name;
        EXPECT_EQ(m.boxMin[0], 0.0f);
        EXPECT_EQ(m.boxMax[2], 0.0f);
        EXPECT_EQ(m.colourMode, 0);
        EXPECT_EQ(facesInUse(m), 0);
        EXPECT_TRUE(m.decimationState().costQueue.empty());
        EXPECT_EQ(log.begins, (std::vector<std::pair<std::string, int>>{{"Loading mesh...", 0}})) << name;
        EXPECT_EQ(log.steps, std::vector<unsigned>{0}) << name;
    }
}

// ---- VRML reading ----

TEST_F(MeshFiles, VrmlWrittenByAnotherProgramIsRead)
{
    // Another program's layout: indented, commas between values, several
    // points and faces on one line, a quad (its first three corners are
    // used), lists that open on the keyword's line, a colour index field
    // that is not a colour list, and comments.
    const std::string text = "#VRML V2.0 utf8\n"
                             "# exported by hand for a test\n"
                             "DEF Box Transform {\n"
                             "  children [\n"
                             "    Shape {\n"
                             "      appearance Appearance {\n"
                             "        material Material { diffuseColor 0.8 0.2 0.2 }\n"
                             "      }\n"
                             "      geometry IndexedFaceSet {\n"
                             "        colorPerVertex FALSE\n"
                             "        coord Coordinate {\n"
                             "          point [ 0 0 0, 1 0 0,\n"
                             "                  0 1 0, 0 0 1,\n"
                             "                  1.5e0 -2.25 +3 ]\n"
                             "        }\n"
                             "        coordIndex [\n"
                             "          0, 2, 1, -1, 0, 1, 3, -1,\n"
                             "          0, 3, 2, -1,\n"
                             "          1, 2, 3, 4, -1\n"
                             "        ]\n"
                             "      }\n"
                             "    }\n"
                             "  ]\n"
                             "}\n";
    Mesh m(write("other.wrl", text));
    ASSERT_TRUE(m.loadOk);
    EXPECT_EQ(m.colourMode, 0);
    EXPECT_EQ(m.vertexCount, 5);
    EXPECT_EQ(m.vertices[5].inUse, 0); // the spare slot after the points
    EXPECT_FLOAT_EQ(m.vertices[4].position.x, 1.5f);
    EXPECT_FLOAT_EQ(m.vertices[4].position.y, -2.25f);
    EXPECT_FLOAT_EQ(m.vertices[4].position.z, 3.0f);
    ASSERT_EQ(m.faceCount, 5);
    const int expected[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.faces[std::size_t(f + 1)].corners[k], expected[f][k]) << f;
    EXPECT_TRUE(isClosed(m));
    EXPECT_EQ(m.decimationState().costQueue.size(), 6u);
}

TEST_F(MeshFiles, VrmlLinesInTheWritersLayout)
{
    // One value per line: a point with its trailing comma, a face with a
    // fourth number before -1 (the first three are used).
    Mesh m(write("lines.wrl", "#VRML V2.0 utf8\n"
                              "coord Coordinate { point [\n"
                              "1 2 3,\n"
                              "4 5 6,\n"
                              "7 8 10,\n"
                              "0 0 0\n"
                              "] }\n"
                              "coordIndex [\n"
                              "0 1 2 3 -1\n"
                              "]\n"));
    ASSERT_TRUE(m.loadOk);
    EXPECT_FLOAT_EQ(m.vertices[0].position.z, 3.0f);
    ASSERT_EQ(m.faceCount, 2);
    EXPECT_EQ(m.faces[1].corners[0], 0);
    EXPECT_EQ(m.faces[1].corners[1], 1);
    EXPECT_EQ(m.faces[1].corners[2], 2);
}

struct ColourModeCase {
    const char* colours;
    int mode;
    std::uint16_t firstWord;
};

void PrintTo(const ColourModeCase& c, std::ostream* os)
{
    *os << "mode " << c.mode << " word " << c.firstWord;
}

class VrmlColourMode : public MeshFiles, public ::testing::WithParamInterface<ColourModeCase>
{
};

TEST_P(VrmlColourMode, FollowsTheColoursOfTheFile)
{
    const ColourModeCase& c = GetParam();
    std::string text = "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0\n1 0 0\n0 1 0\n] }\n";
    if (*c.colours)
        text += std::string("color Color { color [\n") + c.colours + "] }\n";
    text += "coordIndex [\n0 1 2 -1\n]\n";
    Mesh m(write("colours.wrl", text));
    ASSERT_TRUE(m.loadOk);
    EXPECT_EQ(m.colourMode, c.mode);
    EXPECT_EQ(m.vertices[0].colour, c.firstWord);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, VrmlColourMode,
    ::testing::Values(
        // No colour list: shades from the normal (0, 0, 1).
        ColourModeCase{"", 0, 57218},
        // All grey: grey words, trunc(r x 65535).
        ColourModeCase{"0.5 0.5 0.5,\n1 1 1,\n0 0 0\n", 1, 32767},
        // Pure red is a colour, not the grey level of its red part.
        ColourModeCase{"1 0 0,\n1 0 0,\n1 0 0\n", 2, std::uint16_t(31 << 10)},
        ColourModeCase{"1 0.5 0,\n0.5 0.5 0.5,\n0 0 0\n", 2, std::uint16_t((31 << 10) | (16 << 5))},
        // Components outside [0, 1] are held at the ends.
        ColourModeCase{"-1 2 0.5,\n0 0 0,\n0 0 0\n", 2, std::uint16_t((0 << 10) | (31 << 5) | 16)}));

// ---- malformed input ----

struct MalformedCase {
    const char* name;
    const char* fileName;
    const char* text;
};

void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

class MalformedMesh : public MeshFiles, public ::testing::WithParamInterface<MalformedCase>
{
};

TEST_P(MalformedMesh, GivesAFailedLoadAndAnEmptyMesh)
{
    const MalformedCase& c = GetParam();
    Mesh m(write(c.fileName, c.text));
    EXPECT_FALSE(m.loadOk);
    EXPECT_EQ(facesInUse(m), 0);
    EXPECT_EQ(verticesInUse(m), 0);
    EXPECT_TRUE(m.decimationState().costQueue.empty());
    EXPECT_TRUE(m.boxValid);
    m.decimate(50); // an empty mesh stays a safe one
    EXPECT_FALSE(m.save(path("nowhere/x.smf")));
}

const char vrmlHead[] = "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\n1 0 0,\n0 1 0\n] }\n";

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedMesh,
    ::testing::Values(
        MalformedCase{"SmfFaceBeyondVertices", "a.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"},
        MalformedCase{"SmfFaceOnSlotZero", "a.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"},
        MalformedCase{"SmfNegativeFace", "a.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 -2 3\n"},
        MalformedCase{"SmfHugeFace", "a.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999\n"},
        MalformedCase{"SmfTruncatedFace", "a.smf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2"},
        MalformedCase{"SmfTruncatedVertex", "a.smf", "v 0 0 0\nv 1 0 0\nv 0 1"},
        MalformedCase{"SmfVertexNotANumber", "a.smf", "v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n"},
        MalformedCase{"SmfMoreColoursThanVertices", "a.smf",
                      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nc 1 1 1\nc 1 1 1\nc 1 1 1\nc 1 1 1\n"},
        MalformedCase{"VrmlFaceBeyondPoints", "a.wrl", "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\n1 0 0,\n"
                                                       "0 1 0\n] }\ncoordIndex [\n0 1 3 -1\n]\n"},
        MalformedCase{"VrmlNegativeFace", "a.wrl", "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\n1 0 0,\n"
                                                   "0 1 0\n] }\ncoordIndex [\n0 -2 1 -1\n]\n"},
        MalformedCase{"VrmlShortFace", "a.wrl", "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\n1 0 0,\n"
                                                "0 1 0\n] }\ncoordIndex [\n0 1 -1\n]\n"},
        MalformedCase{"VrmlMoreColoursThanPoints", "a.wrl",
                      "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\n1 0 0,\n0 1 0\n] }\n"
                      "color Color { color [\n1 0 0,\n1 0 0,\n1 0 0,\n1 0 0\n] }\ncoordIndex [\n0 1 2 -1\n]\n"},
        MalformedCase{"VrmlTruncatedInPoints", "a.wrl", "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\n1 0"},
        MalformedCase{"VrmlTruncatedInFaces", "a.wrl", "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\n1 0 0,\n"
                                                       "0 1 0\n] }\ncoordIndex [\n0 1 2 -1\n"},
        MalformedCase{"VrmlWithoutFaceSet", "a.wrl", "#VRML V2.0 utf8\nShape { }\n"},
        MalformedCase{"VrmlPointNotANumber", "a.wrl", "#VRML V2.0 utf8\ncoord Coordinate { point [\n0 0 0,\nx y z\n"
                                                      "] }\ncoordIndex [\n]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- saving ----

TEST_F(MeshFiles, SaveChoosesFormatAndNameFromTheLastComponent)
{
    Mesh m(write("tet.smf", tetrahedronSmf()));
    ASSERT_TRUE(m.loadOk);
    ASSERT_TRUE(QDir(dir.path()).mkpath("a.b"));
    struct Case {
        std::string given;
        std::string written;
        bool vrml;
    };
    const std::vector<Case> cases = {
        {"mesh", "mesh.smf", false},
        {"other.obj", "other.smf", false},
        {"upper.WRL", "upper.smf", false}, // the save names compare with case
        {"world.wrl", "world.wrl", true},
        {"a.b/inside", "a.b/inside.smf", false},   // a dot in the folder keeps the folder
        {"a.b\\back", "a.b/back.smf", false},     // '\' separates too
        {"a.b\\scene.wrl", "a.b/scene.wrl", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m.save(path(c.given))) << c.given;
        const std::string text = readText(path(c.written));
        ASSERT_FALSE(text.empty()) << c.given;
        EXPECT_EQ(text.rfind("#VRML", 0) == 0, c.vrml) << c.given;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("a.smf"))));

    // Reading takes '\' as a separator too, and the case of the extension
    // need not match the file's.
    std::string windowsName = path("a.b/scene.WRL");
    windowsName[windowsName.size() - std::string("a.b/scene.WRL").size() + 3] = '\\';
    Mesh back(windowsName);
    EXPECT_TRUE(back.loadOk);
    EXPECT_EQ(facesInUse(back), 4);
}

TEST_F(MeshFiles, FailedSaveLeavesTheOldFileAndReplacingIsComplete)
{
    Mesh big(write("sphere.smf", toSmf(sphere(2))));
    Mesh small(write("tet.smf", tetrahedronSmf()));
    ASSERT_TRUE(big.save(path("keep.smf")));
    const std::string before = readText(path("keep.smf"));

    // A name that is a folder cannot be written: false, no progress shown,
    // and nothing changed.
    ProgressLog log;
    progressLog = &log;
    setMeshProgressBegin(recordBegin);
    setMeshProgressStep(recordStep);
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.smf"));
    EXPECT_FALSE(small.save(path("folder.smf")));
    EXPECT_FALSE(small.saveVrml(path("missing/x.wrl")));
    EXPECT_TRUE(log.begins.empty());
    EXPECT_TRUE(log.steps.empty());
    EXPECT_EQ(readText(path("keep.smf")), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3); // no temporary files left

    // Writing a smaller mesh over a larger file leaves nothing of the old one.
    ASSERT_TRUE(small.save(path("keep.smf")));
    Mesh back(path("keep.smf"));
    ASSERT_TRUE(back.loadOk);
    EXPECT_EQ(facesInUse(back), 4);
    EXPECT_EQ(verticesInUse(back), 4);
}
