// Reading DXF drawings written by the tests: every entity kind, tables,
// blocks, colours and line types, extents, a second read, hostile files.

#include "DxfReadFixture.h"

#include "math/Trace.h"
#include "plans/DXFMessages.h"
#include "plans/DXFPalette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace dxftest;

namespace {

// Builds small DXF texts in memory, reads them through the fixture and checks the resulting
// drawing, the reader's result code or its reports. Most tests share one pattern: compose group
// pairs, read, then walk the entities in file order. The fixture owns the current drawing while
// the reader answers layer lookups for it, so a test that wants to keep a drawing moves it out
// before the next read. Further tests call the palette, line type, extents and axis functions
// directly, without a file.
class DxfRead : public ::testing::Test, public DxfReading {
};

// Colours as fractions of 1, the form in which the reader gives them: a palette value of 255
// becomes 1.
const Vector3f Red(1, 0, 0), Yellow(1, 1, 0), Green(0, 1, 0), Cyan(0, 1, 1), Magenta(1, 0, 1), White(1, 1, 1),
    Black(0, 0, 0);

// Uses EXPECT because ASSERT can't stand in a function with a result; an entity of another kind
// gives null.
template <class T> T* as(DXFEntity* e)
{
    T* t = dynamic_cast<T*>(e);
    EXPECT_NE(t, nullptr);
    return t;
}

// The 1-based number of the first line of text that reads value.
int lineOf(const std::string& text, const std::string& value)
{
    // Lines are compared whole, with leading blanks and any carriage return, so the text searched
    // must have plain line feeds. A padded code such as "  2" does not match "2".
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line == value)
            return n;
    return -1;
}

} // namespace

// The parameter chooses the line ends of the file: true writes CR LF, false LF alone.
class DxfReadEveryKind : public DxfRead, public ::testing::WithParamInterface<bool> {
};

TEST_P(DxfReadEveryKind, BuildsEveryEntityWithItsLayerColourAndLineType)
{
    // The same text is written with either line end. Line numbers don't change with it, so lineOf
    // can search the plain text below.
    ASSERT_EQ(read(DxfText().raw(everyKindDrawing()).str(GetParam())), 0);
    const std::vector<DXFEntity*> e = entities();
    ASSERT_EQ(e.size(), 12u);

    DXFLine* walls = as<DXFLine>(e[0]);
    expectNear(walls->start, Vector3f(10, 10, 0));
    expectNear(walls->end, Vector3f(90, 10, 0));
    expectNear(walls->colour, Red); // from its layer
    EXPECT_EQ(walls->lineType, DXFLineContinuous);
    ASSERT_NE(walls->layer, nullptr);
    EXPECT_EQ(walls->layer->name, "Walls");
    // ENTITIES is the value of a group 2 pair, so the next line is the first entity's group 0
    // code: with ENTITIES on line n, the entity reports n + 1.
    EXPECT_EQ(walls->line, lineOf(everyKindDrawing(), "ENTITIES") + 1) << "line of the entity's group 0 code";

    DXFLine* pipe = as<DXFLine>(e[1]);
    expectNear(pipe->colour, Yellow); // its own colour wins over the layer's
    EXPECT_EQ(pipe->lineType, DXFLineDashed); // the layer's line type

    expectNear(as<DXFPoint>(e[2])->position, Vector3f(50, 90, 0));
    DXFCircle* circle = as<DXFCircle>(e[3]);
    expectNear(circle->centre, Vector3f(25, 50, 0));
    EXPECT_FLOAT_EQ(circle->radius, 10);
    expectNear(circle->colour, Cyan);
    DXFArc* arc = as<DXFArc>(e[4]);
    EXPECT_FLOAT_EQ(arc->startAngle, 0);
    // The reader's degree factor is the rounded 0.0174533, which makes 90 degrees about 1.570797
    // and not 1.570796. EXPECT_FLOAT_EQ allows four units in the last place, so the expected value
    // uses the same factor.
    EXPECT_FLOAT_EQ(arc->endAngle, 90 * 0.0174533f);
    expectNear(arc->colour, Magenta);

    DXFText* text = as<DXFText>(e[5]);
    EXPECT_EQ(text->value, "Plan A1");
    // The space counts as a character, as it does in the glyph list below.
    EXPECT_EQ(text->getCount(), 7);
    EXPECT_FLOAT_EQ(text->height, 5);
    EXPECT_EQ(text->lineType, DXFLineContinuous);
    // A glyph number is the character's distance from '$': 'P' is 80 and '$' is 36, which gives
    // 44. The space comes before '$' and is marked -1 instead of getting a number of its own.
    const std::vector<int> glyphs{'P' - '$', 'l' - '$', 'a' - '$', 'n' - '$', -1, 'A' - '$', '1' - '$'};
    EXPECT_EQ(text->glyphs, glyphs);

    DXFInsert* pump = as<DXFInsert>(e[6]);
    ASSERT_NE(pump->block, nullptr);
    EXPECT_EQ(pump->block->name, "Pump");
    expectNear(pump->insertion, Vector3f(50, 50, 0));
    expectNear(pump->colour, Magenta);

    DXFPolyLine* poly = as<DXFPolyLine>(e[7]);
    ASSERT_EQ(poly->getCount(), 3);
    expectNear(poly->vertices[2], Vector3f(20, 40, 2)); // POLYLINE vertices keep their z
    EXPECT_TRUE(poly->closed) << "a vertex's own group 70 does not reopen the polyline";
    DXFPolyLine* lw = as<DXFPolyLine>(e[8]);
    ASSERT_EQ(lw->getCount(), 4);
    expectNear(lw->vertices[3], Vector3f(80, 40, 0));
    EXPECT_TRUE(lw->closed);
    expectNear(lw->colour, Red);

    DXFEllipse* ellipse = as<DXFEllipse>(e[9]);
    expectNear(ellipse->centre, Vector3f(50, 30, 0));
    // The format stores the end of the major axis as an offset from the centre, and it stays one:
    // with the centre at (50, 30) the tip lies at (60, 30).
    expectNear(ellipse->majorEnd, Vector3f(10, 0, 0));
    EXPECT_FLOAT_EQ(ellipse->ratio, 0.5f);

    EXPECT_TRUE(e[10]->hidden) << "its layer is switched off";
    expectNear(e[10]->colour, Green); // the magnitude of the layer's -3
    EXPECT_FALSE(e[11]->hidden);
    expectNear(e[11]->colour, Red); // BYLAYER before the layer is named

    // Blocks: "Pump" inserts "Valve", defined after it.
    const std::vector<DXFBlock*> blocks = items(drawing->getBlocks());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->name, "Pump");
    EXPECT_EQ(blocks[1]->name, "Valve");
    expectNear(blocks[1]->basePoint, Vector3f(1, 1, 0));
    EXPECT_NE(blocks[0]->index, blocks[1]->index);
    // The lookup returns the block's index field, or -1 when no name matches.
    EXPECT_EQ(drawing->findBlockIndex("Valve"), blocks[1]->index);
    EXPECT_EQ(drawing->findBlockIndex("valve"), -1) << "block names are case-sensitive";
    const std::vector<DXFEntity*> pumpItems = items(blocks[0]->entities);
    ASSERT_EQ(pumpItems.size(), 2u);
    // Comparing pointers shows that the forward reference led to the drawing's own "Valve" block
    // and not to a copy.
    EXPECT_EQ(as<DXFInsert>(pumpItems[0])->block, blocks[1]);
    EXPECT_TRUE(pumpItems[0]->colourByBlock);
    const std::vector<DXFEntity*> valveItems = items(blocks[1]->entities);
    ASSERT_EQ(valveItems.size(), 1u);
    EXPECT_TRUE(valveItems[0]->colourByBlock) << "BYBLOCK inside a block takes the insert's colour";

    // Tables and extents.
    const std::vector<DXFLayer*> layers = items(drawing->getLayers());
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[2]->name, "Pipes");
    EXPECT_EQ(layers[2]->colour, 5);
    EXPECT_EQ(layers[2]->lineType, DXFLineDashed);
    EXPECT_TRUE(layers[3]->isOff());
    EXPECT_EQ(reader.getLineTypes().count, 2);
    expectNear(drawing->getMinEdgeCorner(), Vector3f(0, 0, 0));
    expectNear(drawing->getMaxEdgeCorner(), Vector3f(100, 100, 0));
    // The window corners start out equal to the drawing's extents.
    expectNear(drawing->getWindowMaxEdgeCorner(), Vector3f(100, 100, 0));
}

// The generator replaces the default number in the test's name; googletest accepts only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(LineEnds, DxfReadEveryKind, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "CrLf" : "Lf"; });

TEST_F(DxfRead, ASecondReadStartsFromItsOwnFileAndLeavesTheFirstIntact)
{
    ASSERT_EQ(read(everyKindDrawing(), false, "first.dxf"), 0);
    // The fixture's pointer is filled again by the next read, so the first drawing must be moved
    // out to outlive it.
    std::unique_ptr<DXFDrawing> first = std::move(drawing);
    const int firstLines = reader.getLineCount();

    DxfText second;
    second.line("0", 0, 0, 1, 1);
    ASSERT_EQ(read(drawingWithEntities(second.str()), false, "second.dxf"), 0);
    // Lines are counted anew in each read; a count that ran on would exceed the first.
    EXPECT_LT(reader.getLineCount(), firstLines);
    ASSERT_EQ(drawing->getEntities().count, 1);
    EXPECT_EQ(drawing->getBlocks().count, 0);
    // The first read left four layers, so a single one shows that the table was not carried over.
    EXPECT_EQ(reader.getLayers().count, 1);
    EXPECT_EQ(entities()[0]->line, lineOf(drawingWithEntities(second.str()), "ENTITIES") + 1);

    // The first drawing still owns its layers and blocks.
    EXPECT_EQ(first->getLayers().count, 4);
    // Entities point to their layers. The name is still readable here because those layers belong
    // to the first drawing and not to the reader's current read.
    EXPECT_EQ(first->getEntities().head->item->layer->name, "Walls");
    EXPECT_EQ(first->getBlocks().count, 2);

    // The reader forgets the layers of a drawing that is gone.
    EXPECT_NE(reader.findLayer("0"), nullptr);
    // Layer 0 was found just above, so the empty answers below come from the drawing's end and not
    // from a failed read.
    drawing.reset();
    EXPECT_EQ(reader.getLayers().count, 0);
    EXPECT_EQ(reader.findLayer("0"), nullptr);
}

TEST_F(DxfRead, ColourNumbersResolveAsTheFormatDefinesThem)
{
    // Each case varies the header, the layer's colour or the entity's own pairs, and gives the
    // colour, line type and visibility expected after the read.
    struct Case {
        const char* what;
        std::string header;
        // Text, so that a sign goes into the file as written: "-5" means colour 5 on a layer that
        // is off.
        std::string layerColour;
        std::string entity; // pairs after "0 LINE"
        bool invert;
        Vector3f colour;
        int lineType;
        bool hidden;
    };
    // A header variable is a group 9 name followed by its value pair. A current colour of 0 stands
    // for BYBLOCK, so an entity without a colour of its own no longer takes its layer's.
    const std::string cecolorZero = DxfText().pair(9, "$CECOLOR").pair(62, 0).str();
    const std::string celtypeDashed = DxfText().pair(9, "$CELTYPE").pair(6, "DASHED").str();
    const std::string on = DxfText().pair(8, "L").str();
    // Pairs may come in either order, so colour and layer are tried both ways round: a 62 of 256
    // read before the layer must wait until the layer is known. Inversion swaps only pure white
    // and pure black: colour 7 turns black, while entry 250 is 51 / 255 = 0.2 and stays grey. With
    // $CELTYPE set, the result is neither the layer's DASHDOT2 nor DASHED but DXFLineDefault.
    const Case cases[] = {
        {"layer colour by default", "", "1", on, false, Red, DXFLineDashDot, false},
        {"BYLAYER after the layer", "", "1", on + DxfText().pair(62, 256).str(), false, Red, DXFLineDashDot, false},
        {"BYLAYER before the layer", "", "3", DxfText().pair(62, 256).str() + on, false, Green, DXFLineDashDot,
            false},
        {"own colour after the layer", "", "1", on + DxfText().pair(62, 4).str(), false, Cyan, DXFLineDashDot, false},
        {"own colour before the layer", "", "1", DxfText().pair(62, 4).str() + on, false, Cyan, DXFLineDashDot,
            false},
        {"BYBLOCK at top level is colour 7", "", "1", on + DxfText().pair(62, 0).str(), false, White,
            DXFLineDashDot, false},
        {"colour 7 inverted", "", "7", on, true, Black, DXFLineDashDot, false},
        {"black inverted", "", "1", on + DxfText().pair(62, 250).str(), true, Vector3f(0.2f, 0.2f, 0.2f),
            DXFLineDashDot, false},
        {"layer switched off", "", "-5", on, false, Vector3f(0, 0, 1), DXFLineDashDot, true},
        {"$CECOLOR 0 keeps the layer's colour away", cecolorZero, "1", on, false, White, DXFLineDashDot, false},
        {"$CELTYPE keeps the layer's line type away", celtypeDashed, "1", on, false, Red, DXFLineDefault, false},
        {"own line type", "", "1", on + DxfText().pair(6, "DOT").str(), false, Red, DXFLineDot, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DxfText d;
        d.section("HEADER").raw(c.header).endSection();
        d.section("TABLES").pair(0, "TABLE").pair(2, "LAYER");
        d.pair(0, "LAYER").pair(2, "L").pair(62, c.layerColour).pair(6, "DASHDOT2");
        d.pair(0, "ENDTAB").endSection();
        // The case's pairs directly follow the group 0 code, so the case alone decides whether
        // layer or colour is read first.
        d.section("ENTITIES").pair(0, "LINE").raw(c.entity).pair(10, 1.0).endSection().endOfFile();
        ASSERT_EQ(read(d.str(), c.invert), 0);
        ASSERT_EQ(drawing->getEntities().count, 1);
        const DXFEntity* e = entities()[0];
        expectNear(e->colour, c.colour, 2e-3f);
        EXPECT_EQ(e->lineType, c.lineType);
        EXPECT_EQ(e->hidden, c.hidden);
        // At top level there is no insert to take a colour from, so even BYBLOCK must come out as
        // a settled colour.
        EXPECT_FALSE(e->colourByBlock);
    }
}

TEST_F(DxfRead, LineTypeNamesMatchByTheirBeginning)
{
    // Case is ignored, as "ByBlock" and "Continuous" show. Some keys include the digit: "CENTER2"
    // gives 6, but "CENTER" falls through to 9, the answer for names that match nothing, the empty
    // one included.
    const std::pair<const char*, int> cases[] = {{"BYLAYER", 0}, {"ByBlock", 1}, {"Continuous", 2},
        {"DASHDOT2", 3}, {"DASHED2", 4}, {"DOTX2", 5}, {"CENTER2", 6}, {"HIDDEN2", 7}, {"CENTER", 9},
        {"HIDDEN", 9}, {"UNKNOWN", 9}, {"", 9}, {"BORDER", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(reader.decodeLineType(c.first), c.second) << c.first;
}

TEST_F(DxfRead, PaletteEntriesAndColourNumbersOutsideIt)
{
    // Samples from each part of the palette. From 10 the tens step round the colour circle, 15
    // degrees apart: 10 is red, 90 is green eight steps (120 degrees) later and 170 is blue. In
    // 11, 13 and 19 the weak channels are about two thirds of the strong one: 189 gives 126.
    const struct {
        int n;
        int r, g, b;
    } entries[] = {{0, 0, 0, 0}, {1, 255, 0, 0}, {2, 255, 255, 0}, {3, 0, 255, 0}, {4, 0, 255, 255},
        {5, 0, 0, 255}, {6, 255, 0, 255}, {7, 255, 255, 255}, {8, 65, 65, 65}, {9, 128, 128, 128},
        {10, 255, 0, 0}, {11, 255, 170, 170}, {12, 189, 0, 0}, {13, 189, 126, 126}, {18, 79, 0, 0},
        {19, 79, 53, 53}, {20, 255, 63, 0}, {30, 255, 127, 0}, {90, 0, 255, 0}, {170, 0, 0, 255},
        {250, 51, 51, 51}, {251, 80, 80, 80}, {252, 105, 105, 105}, {253, 130, 130, 130}, {254, 190, 190, 190},
        {255, 255, 255, 255}};
    for (const auto& e : entries) {
        const DXFRgb p = dxfPaletteEntry(e.n);
        EXPECT_EQ(p.r, e.r) << e.n;
        EXPECT_EQ(p.g, e.g) << e.n;
        EXPECT_EQ(p.b, e.b) << e.n;
    }
    // The sign is dropped before the lookup: it marks a layer as off and does not change its
    // colour.
    expectNear(reader.decodeColourRGB(-3, false), Green);
    // The palette ends at 255 in both directions. Beyond it, components of -1, which no real
    // colour has, mark the number as invalid.
    EXPECT_EQ(reader.decodeColourRGB(256, false).x, -1);
    EXPECT_EQ(reader.decodeColourRGB(-256, false).x, -1);
    EXPECT_EQ(reader.decodeColourRGB(100000, false).x, -1);
}

TEST_F(DxfRead, TextLongerThanAnyFixedFieldAndLongNamesAreReadWhole)
{
    const std::string value(5000, 'W');
    // The name appears in both BLOCK and INSERT. Cutting either one short would break the match
    // between them.
    const std::string name = "A block name far longer than forty characters, " + std::string(300, 'b');
    DxfText blocks;
    blocks.pair(0, "BLOCK").pair(8, "0").pair(2, name).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
    blocks.line("0", 0, 0, 1, 1).pair(0, "ENDBLK");
    DxfText ents;
    ents.pair(0, "TEXT").pair(8, "0").pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(40, 2.0).pair(1, value);
    ents.pair(0, "INSERT").pair(8, "0").pair(2, name).pair(10, 5.0).pair(20, 5.0).pair(30, 0.0);
    // Group 999 is a comment and builds nothing. The line after it shows that reading goes on at
    // the right pair.
    ents.pair(999, std::string(1 << 20, 'c')); // a comment line of a megabyte
    ents.line("0", 1, 2, 3, 4);
    ASSERT_EQ(read(drawingWithBlocks(blocks.str(), ents.str())), 0);
    const std::vector<DXFEntity*> e = entities();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(as<DXFText>(e[0])->value, value);
    // Each character has its glyph, so the list grows with the text.
    EXPECT_EQ(as<DXFText>(e[0])->glyphs.size(), value.size());
    EXPECT_EQ(as<DXFInsert>(e[1])->block->name, name);
    expectNear(as<DXFLine>(e[2])->end, Vector3f(3, 4, 0));
}

TEST_F(DxfRead, AVertexListOfAMillionIsRead)
{
    std::string pairs = DxfText().pair(0, "LWPOLYLINE").pair(8, "0").str();
    // Each group 10 starts a vertex and the 20 after it sets its y. No vertex count is given
    // beforehand, so the list has to grow as the pairs arrive.
    for (int i = 0; i < 1000000; ++i)
        pairs += " 10\n" + std::to_string(i) + "\n 20\n1.5\n";
    ASSERT_EQ(read(drawingWithEntities(pairs)), 0);
    const DXFPolyLine* p = as<DXFPolyLine>(entities().at(0));
    ASSERT_EQ(p->getCount(), 1000000);
    // The last index, 999999, is below 2^24 and therefore exact in a float. Without a z pair, z is
    // 0.
    expectNear(p->vertices.back(), Vector3f(999999, 1.5f, 0));
}

// Hostile and broken files end with the reader's result, never a crash or a
// hang; the drawing keeps what came before the fault.
TEST_F(DxfRead, MalformedFilesGiveTheirResult)
{
    const std::string line = DxfText().line("0", 0, 0, 1, 1).str();
    // Builds a complete block on layer 0; the body is finished pairs, so blocks can hold lines or
    // inserts of other blocks.
    const auto block = [](const std::string& name, const std::string& body) {
        return DxfText().pair(0, "BLOCK").pair(8, "0").pair(2, name).raw(body).pair(0, "ENDBLK").str();
    };
    const auto insert = [](const std::string& name) {
        return DxfText().pair(0, "INSERT").pair(8, "0").pair(2, name).pair(10, 0.0).str();
    };
    std::string doubling; // each block inserts the next one twice: 2^40 lines
    for (int i = 0; i < 40; ++i)
        doubling += block("B" + std::to_string(i), insert("B" + std::to_string(i + 1)) + insert("B" + std::to_string(i + 1)));
    doubling += block("B40", line);

    // The bytes include zeros, so the string made from them below takes its length from sizeof,
    // less the closing zero, and does not stop at the first one.
    static const char junk[] = "\x00\x01\xff\n\n\r\r\n\x00 0\nSECTION\n";

    struct Case {
        const char* what;
        std::string text;
        // 0 is a normal end, even for a file cut short. The other values name the fault: 7 a
        // vertex outside a polyline, 8 a block that is undefined, inserts itself or multiplies too
        // far, 9 an insert without a name, 12 a colour number out of range, 13 an undefined layer.
        int result;
        // Top-level entities left in the drawing after the read. The stray VERTEX case expects 1,
        // because the line before it was already complete.
        int entities;
    };
    // "Missing value line" drops the last four characters, "EOF\n", so a group code is left
    // without its value. The arc ends at 3e37 degrees, where taking off one turn at a time would
    // never finish: a float that large does not change when 360 is subtracted.
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"no tables at all: layer 0 is always there", DxfText().section("ENTITIES").raw(line).endSection().str(), 0,
            1},
        {"group code that is not a number counts as 0",
            DxfText().raw("abc\nSECTION\n  2\nENTITIES\n").raw(line).pair(0, "ENDSEC").str(), 0, 1},
        {"blank group code counts as 0", DxfText().raw("\nSECTION\n  2\nENTITIES\n").raw(line).str() + "0\nEOF\n", 0,
            1},
        {"missing value line", drawingWithEntities(line).substr(0, drawingWithEntities(line).size() - 4), 0, 1},
        {"last pair without a line end is lost", DxfText().section("ENTITIES").raw(line).str() + "  0\nLINE\n  8\n0", 0,
            1},
        {"section that never ends", DxfText().section("ENTITIES").raw(line).raw(line).str(), 0, 1},
        {"BLOCKS section that never ends", DxfText().section("BLOCKS").raw(block("A", line)).str(), 0, 0},
        {"tables that never end", DxfText().section("TABLES").pair(0, "TABLE").pair(2, "LAYER").raw(line).str(), 0, 0},
        {"block referenced but not defined", drawingWithEntities(insert("Nowhere")), 8, 0},
        {"block inside a block referenced but not defined", drawingWithBlocks(block("A", insert("Nowhere")), ""), 8,
            0},
        {"insert of a block into itself", drawingWithBlocks(block("A", line + insert("A")), insert("A")), 8, 0},
        {"blocks inserting each other", drawingWithBlocks(block("A", insert("B")) + block("B", insert("A")), ""), 8, 0},
        {"nesting that multiplies without end", drawingWithBlocks(doubling, insert("B0")), 8, 0},
        {"insert without a block name", drawingWithEntities(DxfText().pair(0, "INSERT").pair(10, 1.0).str() + line),
            9, 0},
        {"vertex outside a polyline", drawingWithEntities(line + DxfText().pair(0, "VERTEX").str()), 7, 1},
        {"colour number beyond the palette", drawingWithEntities(DxfText().line("0", 0, 0, 1, 1, 300).str()), 12, 0},
        {"colour number too large for an int",
            drawingWithEntities(DxfText().pair(0, "LINE").pair(62, "99999999999999999999").str()), 12, 0},
        {"layer the table does not define", drawingWithEntities(DxfText().line("Nowhere", 0, 0, 1, 1).str()), 13, 0},
        {"numbers that are no numbers",
            drawingWithEntities(DxfText().pair(0, "LINE").pair(8, "0").pair(10, "nan").pair(20, "1e999").pair(30, "-")
                                    .pair(40, "inf").pair(11, "0x10").pair(62, "red").str()),
            0, 1},
        {"group code too large for an int", drawingWithEntities("99999999999999999999\nLINE\n" + line), 0, 1},
        {"arc angles far beyond a turn",
            drawingWithEntities(DxfText().pair(0, "ARC").pair(8, "0").pair(40, 1.0).pair(50, 0.0).pair(51, 3e37).str()),
            0, 1},
        {"binary junk", std::string(junk, sizeof junk - 1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases go through the fixture's one reader, so each also shows that the fault before
        // it left nothing behind. EXPECT lets the remaining cases run after a mismatch.
        EXPECT_EQ(read(c.text), c.result);
        EXPECT_EQ(drawing->getEntities().count, c.entities);
    }
}

TEST_F(DxfRead, FilesThatDoNotOpenAndAFontThatIsNotReady)
{
    std::string said;
    // The hook's lambda captures nothing, so it reaches the local string through this static
    // pointer.
    static std::string* sink = nullptr;
    sink = &said;
    // Setting a hook returns the previous one. It is put back below, before the string that the
    // lambda writes to goes out of scope.
    const DXFMessageHook old = setDxfReaderMessageHook([](const char* text, int) {
        *sink = text;
        return 0;
    });
    DXFDrawing missing(path("missing.dxf"), 1.0f);
    EXPECT_EQ(reader.openFile(&missing), 2);
    EXPECT_EQ(said, "Failure to read Dxf Plan (cannot open):\n" + path("missing.dxf"));
    DXFDrawing folder(dir.path().toStdString(), 1.0f);
    // A folder has a result of its own, apart from the 2 for a file that is missing.
    EXPECT_EQ(reader.openFile(&folder), 3);
    DXFDrawing unnamed("", 1.0f);
    // A drawing without a file name is no error: it opens, and reading it gives an empty drawing.
    EXPECT_EQ(reader.openFile(&unnamed), 0);
    // readFile needs the font to be parsed first; without that it returns 50, as the fresh reader
    // shows below.
    ASSERT_EQ(reader.getCharsSet()->parseCharsSet(), 0);
    EXPECT_EQ(reader.readFile(false), 0);
    EXPECT_EQ(unnamed.getEntities().count, 0);
    setDxfReaderMessageHook(old);

    DXFReader fresh; // its font was never parsed
    DXFDrawing d(path("x.dxf"), 1.0f);
    writeFile(path("x.dxf"), everyKindDrawing());
    fresh.setDrawing(&d);
    // Opening does not depend on the font, so the refusal comes only from readFile.
    EXPECT_EQ(fresh.openFile(&d), 0);
    EXPECT_EQ(fresh.readFile(false), 50);
}

TEST_F(DxfRead, DiagnosticFilesWhileTheirFlagIsSet)
{
    const QString before = QDir::currentPath();
    // The reports go to the current directory, so the test moves into its temporary one and
    // afterwards returns to the old one.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    dxfPlan3Debug = true;
    {
        DxfReading dumping; // the flag is read when the reader is made
        // Cleared before the read: the reader keeps the setting it was made with, and readers made
        // later write no reports.
        dxfPlan3Debug = false;
        EXPECT_EQ(dumping.read(everyKindDrawing()), 0);
    }
    // The dumping reader ended with its scope, so the reports are read only after it has been
    // destroyed.
    QDir::setCurrent(before);
    const auto text = [&](const char* name) {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string summary = text("DXFFileSummary.dat");
    // Searching backwards from position 0 can match only at the start, so this tests how the file
    // begins.
    EXPECT_EQ(summary.rfind("DXF File Summary\n================\n", 0), 0u);
    EXPECT_NE(summary.find("*** Start of DXF File *** at line 1\n"), std::string::npos);
    const int entitiesAt = lineOf(everyKindDrawing(), "ENTITIES");
    // A section opens with four lines: code 0, SECTION, code 2 and its name. With ENTITIES on line
    // n, the section therefore starts at n - 3.
    EXPECT_NE(summary.find("Start of Entities Section at line " + std::to_string(entitiesAt - 3) + "\n"),
        std::string::npos);
    EXPECT_NE(summary.find("\tStart of LINE (Line) Entity at line " + std::to_string(entitiesAt + 1) + "\n"),
        std::string::npos);
    EXPECT_NE(summary.find("\t\tStart of VERTEX (Vertex) Entity at line "), std::string::npos);
    EXPECT_NE(summary.find("*** End of DXF File *** at line "), std::string::npos);
    const std::string data = text("DXFEntityData.dat");
    // The full record is compared, so a change of wording, number format or field order fails
    // here. The colour 1,0,0 is the layer's red, already resolved.
    EXPECT_NE(data.find("Line (@ " + std::to_string(entitiesAt + 1) + "): BASE ATTRIBS: colour(r,g,b) = 1,0,0; lineType = CONTINUOUS; thickness = 1; "
                        "layer = Walls; SPECIFICS: start(x,y,z) = 10,10,0; end(x,y,z) = 90,10,0\n\n"),
        std::string::npos);
    EXPECT_NE(data.find("FULL DRAWING: Min edge(x,y,z) = 0,0,0; Max edge(x,y,z) = 100,100,0"), std::string::npos);
    // Only the fixed part of the line is searched for, which leaves out the numbers printed around
    // it.
    EXPECT_NE(text("DXFBlockReferences.dat").find(") references: Valve ["), std::string::npos);
    EXPECT_NE(text("DXFTableAttributes.dat").find("Layer Pipes (@ approx. "), std::string::npos);
}

TEST_F(DxfRead, TextEdgeBoxFollowsHeightScaleAndAngle)
{
    DxfText t;
    t.pair(0, "TEXT").pair(8, "0").pair(10, 2.0).pair(20, 3.0).pair(30, 0.0).pair(40, 10.0).pair(1, "ABCD");
    t.pair(0, "TEXT").pair(8, "0").pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(40, 10.0).pair(41, 2.0);
    t.pair(50, 90.0).pair(1, "AB");
    ASSERT_EQ(read(drawingWithEntities(t.str())), 0);
    const DXFCharsSet* font = reader.getCharsSet();
    const double aspect = font->getAspect();
    // Checked first because the expected widths below are calculated from it.
    ASSERT_NEAR(aspect, 122.0 / 53.0, 1e-12);
    // A glyph is height / aspect wide, 10 / 2.302 = 4.344, and each character adds a gap of 26/53
    // of that, the last one too: 6.475 per character, 25.90 for four. Starting at x = 2, the box
    // ends at about 27.90.
    const double run = 10.0 / aspect * (26.0 / 53.0 + 1) * 4;
    const DXFText* a = as<DXFText>(entities()[0]);
    expectNear(a->getMinEdge(), Vector3f(2, 3, 0));
    expectNear(a->getMaxEdge(), Vector3f(static_cast<float>(2 + run), 13, 0));
    const DXFText* b = as<DXFText>(entities()[1]); // turned upright, twice as wide
    // Group 41 doubles the width, so two characters run as far as the four above: 25.90.
    const double runB = 2 * 10.0 / aspect * (26.0 / 53.0 + 1) * 2;
    // Turned by 90 degrees, the run goes up the y axis and the height of 10 points towards
    // negative x, so the insertion point is the box's lower right corner.
    expectNear(b->getMinEdge(), Vector3f(-10, 0, 0), 1e-3f);
    expectNear(b->getMaxEdge(), Vector3f(0, static_cast<float>(runB), 0), 1e-3f);
}

TEST_F(DxfRead, DrawingExtentsAndAspect)
{
    DXFDrawing d("", 1.0f);
    // Corners that were never measured lie equally far out on each axis, which makes the ratio 1.
    EXPECT_DOUBLE_EQ(d.getAspectRatio(), 1); // the unmeasured corners
    d.setMinEdgeCorner(Vector3f(0, 5, 0));
    d.setMaxEdgeCorner(Vector3f(40, 5, 0));
    // The box is 40 wide and has no height; the answer is 10 where a plain division would have no
    // finite result.
    EXPECT_EQ(d.getAspectRatio(), 10);
    d.setMaxEdgeCorner(Vector3f(40, 15, 0));
    EXPECT_EQ(d.getAspectRatio(), 4);

    DXFDrawing never("", 1.0f); // no header extents, never measured
    // With neither header extents nor a measurement, the window takes the far corners at 6e10 on
    // either side.
    never.finishExtents();
    EXPECT_EQ(never.getWindowMinEdgeCorner().x, -6e10f);
    EXPECT_EQ(never.getWindowMaxEdgeCorner().y, 6e10f);
    DXFDrawing empty("", 1.0f); // the inverted box writers give an empty drawing
    // The minimum lies above the maximum, so this box encloses nothing; it is dropped and the far
    // corners stay, as for a drawing without extents.
    empty.setHeaderExtents(Vector3f(1e20f, 1e20f, 1e20f), Vector3f(-1e20f, -1e20f, -1e20f));
    empty.finishExtents();
    EXPECT_EQ(empty.getMaxEdgeCorner().x, 6e10f);
    DXFDrawing measured("", 1.0f); // a viewer's measurement wins over the header
    measured.setHeaderExtents(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    measured.setMinEdgeCorner(Vector3f(-3, -4, 0));
    measured.setMaxEdgeCorner(Vector3f(3, 4, 0));
    // This flag makes the measured corners count; it must be set before finishExtents, which
    // chooses between them and the header's.
    measured.setExtentsKnown(true);
    measured.finishExtents();
    expectNear(measured.getWindowMinEdgeCorner(), Vector3f(-3, -4, 0));
    measured.setViewScale(1);
    measured.zoomOut();
    measured.zoomIn();
    // The two zoom steps are not each other's inverse: one out and one in from 1 end at 0.91.
    EXPECT_FLOAT_EQ(measured.getViewScale(), 0.91f);
}

TEST(DxfObjectCoordinates, ArbitraryAxisRule)
{
    // The matrix is stored by rows and its columns are the object's axes: Ax in m[0], m[3], m[6],
    // Ay in m[1], m[4], m[7] and the normal in m[2], m[5], m[8].
    double m[9];
    dxfObjectToWorld(Vector3f(0, 0, 1), m);
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(m[i], i % 4 == 0 ? 1 : 0);
    // This normal is close to the world z axis, so Ax is Wy x N = (-1, 0, 0) and Ay is N x Ax =
    // (0, 1, 0): x and z change sign and y stays.
    dxfObjectToWorld(Vector3f(0, 0, -1), m); // a mirrored arc: x turns round
    EXPECT_DOUBLE_EQ(m[0], -1);
    EXPECT_DOUBLE_EQ(m[4], 1);
    EXPECT_DOUBLE_EQ(m[8], -1);
    dxfObjectToWorld(Vector3f(1, 0, 0), m); // Ax = Wz x N = (0, 1, 0), Ay = N x Ax = (0, 0, 1)
    EXPECT_NEAR(m[3], 1, 1e-12);
    EXPECT_NEAR(m[7], 1, 1e-12);
    EXPECT_NEAR(m[2], 1, 1e-12);
}
