// The reader's lookups answer as the plain searches they stand for: palette
// colours as each entry divided anew, entity keywords as a walk over the
// whole table, layers by name as the read's own layers.

#include "DxfReadFixture.h"

#include "plans/DXFKeywords.h"
#include "plans/DXFPalette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace dxftest;

namespace {

std::uint32_t lookupTestBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

class DxfReaderLookup : public ::testing::Test, public DxfReading { };

} // namespace

TEST_F(DxfReaderLookup, PaletteColoursAreEachEntryDividedAnew)
{
    for (const bool invert : { false, true })
        for (int n = -300; n <= 300; ++n) {
            Vector3f want(-1, -1, -1);
            if (n >= -255 && n <= 255) {
                const DXFRgb p = dxfPaletteEntry(n < 0 ? -n : n);
                want = Vector3f(p.r / 255.0f, p.g / 255.0f, p.b / 255.0f);
                if (invert && want.x == 1 && want.y == 1 && want.z == 1)
                    want = Vector3f(0, 0, 0);
                else if (invert && want.x == 0 && want.y == 0 && want.z == 0)
                    want = Vector3f(1, 1, 1);
            }
            const Vector3f got = reader.decodeColourRGB(n, invert);
            ASSERT_EQ(lookupTestBits(got.x), lookupTestBits(want.x)) << n << ' ' << invert;
            ASSERT_EQ(lookupTestBits(got.y), lookupTestBits(want.y)) << n << ' ' << invert;
            ASSERT_EQ(lookupTestBits(got.z), lookupTestBits(want.z)) << n << ' ' << invert;
        }
}

TEST(DxfKeywordLookup, EntityKeywordsMatchAsAWalkOverTheWholeTable)
{
    // The quick match passes over keys by their initial, which holds while
    // every key is written in capitals.
    for (const dxf::EntityKeyword& k : dxf::entityKeywords)
        for (const char* c = k.key; *c; ++c)
            EXPECT_FALSE(*c >= 'a' && *c <= 'z') << k.key;

    std::vector<std::string> values = { "", " LINE", "L", "LIN", "line", "LINES", "Lwpolyline", "LWPOLY", "3dface",
        "3DSOLIDS", "3", "arcs", "ATTRIB", "attdef2", "xline", "X", "ENDSEC", "SEQEND", "seqend", "ZZZ", "\xc9LLIPSE",
        "ellipse", "ACAD_PROXY_ENTITY", "acad_proxy", "OLE2FRAME", "OLEFRAME", "_LINE", "9LINE" };
    for (const dxf::EntityKeyword& k : dxf::entityKeywords) {
        std::string lower = k.key;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        values.push_back(k.key);
        values.push_back(lower);
        values.push_back(lower + "X");
        values.push_back(std::string(k.key).substr(0, std::strlen(k.key) - 1));
    }
    for (const std::string& v : values) {
        const dxf::EntityKeyword* want = nullptr;
        for (const dxf::EntityKeyword& k : dxf::entityKeywords)
            if (dxf::beginsWith(v, k.key)) {
                want = &k;
                break;
            }
        EXPECT_EQ(dxf::matchEntity(v), want) << '"' << v << '"';
    }
}

TEST_F(DxfReaderLookup, EntitiesFindTheirLayerByExactNameInEveryRead)
{
    // Names that begin one another, of one letter and longer than a short
    // string holds, met in turns and again.
    const std::string longName(40, 'L');
    DxfText d;
    d.section("TABLES").pair(0, "TABLE").pair(2, "LAYER").pair(70, 5);
    d.layer("0", 7, "CONTINUOUS").layer("P", 1, "CONTINUOUS").layer("Pipe", 2, "DASHED");
    d.layer("Pipes", 3, "CONTINUOUS").layer(longName, 4, "DASHED");
    d.pair(0, "ENDTAB").endSection().section("ENTITIES");
    const std::vector<std::string> order = { "Pipes", "Pipes", "P", "Pipe", longName, longName, "0", "Pipes", "P" };
    for (std::size_t i = 0; i < order.size(); ++i)
        d.line(order[i], static_cast<double>(i), 0, static_cast<double>(i), 1);
    d.endSection().endOfFile();
    ASSERT_EQ(read(d.str()), 0);
    const std::vector<DXFEntity*> e = entities();
    ASSERT_EQ(e.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_NE(e[i]->layer, nullptr);
        EXPECT_EQ(e[i]->layer->name, order[i]) << i;
        EXPECT_EQ(e[i]->layer, reader.findLayer(order[i])) << i;
    }
    EXPECT_EQ(reader.findLayer("Pipes "), nullptr);
    EXPECT_EQ(reader.findLayer("Pip"), nullptr);

    // The next reads know only their own layers (the first drawing stays):
    // the name the last entity found fails where it is not defined, and a
    // name defined again finds the new drawing's layer.
    const DXFLayer* before = e[0]->layer;
    DxfText again;
    again.section("TABLES").pair(0, "TABLE").pair(2, "LAYER").pair(70, 2);
    again.layer("0", 7, "CONTINUOUS").layer("Pipes", 5, "CONTINUOUS").pair(0, "ENDTAB").endSection();
    again.section("ENTITIES");
    const std::string second = again.str();
    const std::unique_ptr<DXFDrawing> first = std::move(drawing);
    EXPECT_EQ(read(second + DxfText().line("P", 0, 0, 1, 1).endSection().endOfFile().str()), 13);
    ASSERT_EQ(
        read(second + DxfText().line("Pipes", 0, 0, 1, 1).line("Pipes", 1, 1, 2, 2).endSection().endOfFile().str()), 0);
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_NE(entities()[1]->layer, before);
    EXPECT_EQ(entities()[1]->layer, drawing->getLayers().tail->item);
}
