// Construction of a mesh: bounding box, colour words, shades.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace meshtest;

TEST(MeshColourWords, DecodeWithTheLiftOfDarkGreys)
{
    struct Case {
        std::uint16_t word;
        float r, g, b;
    };
    const Case cases[] = {
        {0, 0.46875f, 0.46875f, 0.46875f},                 // black is shown mid grey
        {(3 << 10) | (3 << 5) | 3, 0.5625f, 0.5625f, 0.5625f},
        {31 << 10, 0.96875f, 0.0f, 0.0f},                   // only red
        {(16 << 10) | (16 << 5) | 16, 0.5f, 0.5f, 0.5f},    // greys from 16 up are not lifted
        {0x8000 | (1 << 5), 0.0f, 0.03125f, 0.0f},          // bit 15 is not part of the colour
    };
    for (const Case& c : cases) {
        float rgb[3];
        colourWordToRgb(c.word, rgb);
        EXPECT_EQ(rgb[0], c.r) << c.word;
        EXPECT_EQ(rgb[1], c.g) << c.word;
        EXPECT_EQ(rgb[2], c.b) << c.word;
    }
}

TEST(MeshConstruction, UncolouredMeshIsShadedFromItsNormals)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("pair.smf").toStdString();
    // Face 1 faces +z, face 2 faces -z; vertex 4 belongs to face 2 only and
    // vertex 5 to no face.
    writeText(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 5 5 5\nf 1 2 3\nf 1 2 4\n");
    Mesh m(path);
    ASSERT_TRUE(m.loadOk);
    EXPECT_EQ(m.colourMode, 0);
    const auto up = std::uint16_t(((0.577f + 1.0) * 0.3 + 0.4) * 65535);
    const auto down = std::uint16_t(((-0.577f + 1.0) * 0.3 + 0.4) * 65535);
    EXPECT_EQ(m.faces[1].colour, up);
    EXPECT_EQ(m.faces[2].colour, down);
    EXPECT_FLOAT_EQ(m.faceNormal(1).z, 1.0f);
    EXPECT_FLOAT_EQ(m.faceNormal(2).z, -1.0f);
    EXPECT_EQ(m.vertices[1].colour, std::uint16_t((unsigned(up) + down) / 2));
    EXPECT_EQ(m.vertices[3].colour, up);
    EXPECT_EQ(m.vertices[4].colour, down);
    EXPECT_EQ(m.vertices[5].colour, 0);
    EXPECT_FALSE(m.vertices[5].colourDone);

    // The box covers every vertex in use, unused ones included in nothing.
    EXPECT_TRUE(m.boxValid);
    EXPECT_EQ(m.boxMin[1], -1.0f);
    EXPECT_EQ(m.boxMax[0], 5.0f);
    EXPECT_EQ(m.boxCentre[2], 2.5f);
    EXPECT_EQ(m.shadedList, -1);
    EXPECT_EQ(m.outlineList, -1);
    EXPECT_EQ(m.idList, -1);
    EXPECT_EQ(m.offset[0], 0.0f);
}

TEST(MeshConstruction, ShadesComeFromTheProgramsGeneratorWithinUnitRange)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("sphere.smf").toStdString();
    writeText(path, toSmf(sphere(3)));
    orvSrand(7);
    Mesh a(path);
    orvSrand(7);
    Mesh b(path);
    ASSERT_EQ(a.faces.size(), b.faces.size());
    float lowest = 1, highest = 0;
    for (std::size_t f = 0; f < a.faces.size(); ++f) {
        EXPECT_EQ(a.faces[f].shade, b.faces[f].shade);
        lowest = std::min(lowest, a.faces[f].shade);
        highest = std::max(highest, a.faces[f].shade);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest - lowest, 0.5f); // spread over the range, not stuck near one end
}
