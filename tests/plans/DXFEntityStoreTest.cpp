// What a read leaves in a drawing, entity by entity and bit for bit, against
// digests recorded from the reader before its entities and their list nodes
// moved into a store of the drawing's own; and the lifetimes that store must
// keep: a drawing's entities leave every list when it goes, entities copied
// outside a drawing live on the heap as before.

#include "DxfReadFixture.h"

#include "plans/DXFBlock.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

using namespace dxftest;

namespace {

std::string storeTestBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    char text[12];
    std::snprintf(text, sizeof text, "%08x", u);
    return text;
}

void storeTestPut(std::ostream& out, const Vector3f& v)
{
    out << storeTestBits(v.x) << ',' << storeTestBits(v.y) << ',' << storeTestBits(v.z) << ' ';
}

// Every field of an entity that a read sets, floats as their bits.
void storeTestDescribe(std::ostream& out, const DXFEntity* e)
{
    out << typeid(*e).name() << ' ' << e->line << ' ';
    storeTestPut(out, e->colour);
    out << e->lineType << ' ' << storeTestBits(e->thickness) << ' ' << (e->layer ? e->layer->name : "-") << ' ';
    storeTestPut(out, e->extrusion);
    out << e->colourByBlock << e->colourByLayerPending << e->hidden << ' ';
    if (const auto* l = dynamic_cast<const DXFLine*>(e)) {
        storeTestPut(out, l->start);
        storeTestPut(out, l->end);
    } else if (const auto* p = dynamic_cast<const DXFPoint*>(e)) {
        storeTestPut(out, p->position);
    } else if (const auto* c = dynamic_cast<const DXFCircle*>(e)) {
        storeTestPut(out, c->centre);
        out << storeTestBits(c->radius);
    } else if (const auto* a = dynamic_cast<const DXFArc*>(e)) {
        storeTestPut(out, a->centre);
        out << storeTestBits(a->radius) << ' ' << storeTestBits(a->startAngle) << ' ' << storeTestBits(a->endAngle);
    } else if (const auto* t = dynamic_cast<const DXFText*>(e)) {
        storeTestPut(out, t->insertion);
        out << storeTestBits(t->height) << ' ' << t->value << ' ' << storeTestBits(t->xScale) << ' '
            << storeTestBits(t->angle) << ' ';
        for (int g : t->glyphs)
            out << g << ',';
        storeTestPut(out, t->minEdge);
        storeTestPut(out, t->maxEdge);
    } else if (const auto* i = dynamic_cast<const DXFInsert*>(e)) {
        out << (i->block ? i->block->name : "-") << ' ' << i->blockName << ' ';
        storeTestPut(out, i->insertion);
        storeTestPut(out, i->scale);
        out << storeTestBits(i->angle);
    } else if (const auto* pl = dynamic_cast<const DXFPolyLine*>(e)) {
        out << pl->closed << ' ';
        for (const Vector3f& v : pl->vertices)
            storeTestPut(out, v);
    } else if (const auto* el = dynamic_cast<const DXFEllipse*>(e)) {
        storeTestPut(out, el->centre);
        out << storeTestBits(el->ratio) << ' ';
        storeTestPut(out, el->majorEnd);
    }
    out << '\n';
}

// The drawing after a read: its entities, its blocks with theirs, its layers
// and its extents.
std::string storeTestDigest(const DXFDrawing& d)
{
    std::ostringstream out;
    for (const DXFEntity* e : DxfReading::items(d.getEntities()))
        storeTestDescribe(out, e);
    for (const DXFBlock* b : DxfReading::items(d.getBlocks())) {
        out << "block " << b->name << ' ';
        storeTestPut(out, b->basePoint);
        out << b->entities.count << '\n';
        for (const DXFEntity* e : DxfReading::items(b->entities))
            storeTestDescribe(out, e);
    }
    for (const DXFLayer* l : DxfReading::items(d.getLayers()))
        out << "layer " << l->name << ' ' << l->colour << ' ' << l->lineType << '\n';
    storeTestPut(out, d.getMinEdgeCorner());
    storeTestPut(out, d.getMaxEdgeCorner());
    storeTestPut(out, d.getWindowMinEdgeCorner());
    storeTestPut(out, d.getWindowMaxEdgeCorner());
    const std::string text = out.str();
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

// A plan of every kind, many times over, with blocks that insert each other
// and entities of every colour source.
std::string storeTestPlan()
{
    DxfText blocks;
    blocks.pair(0, "BLOCK").pair(8, "0").pair(2, "Frame").pair(70, 0).pair(10, 1.5).pair(20, -2.0).pair(30, 0.0);
    blocks.pair(0, "INSERT").pair(8, "0").pair(62, 0).pair(2, "Bolt").pair(10, 1.0).pair(20, 1.0).pair(30, 0.0);
    blocks.pair(41, 2.0).pair(42, 0.5).pair(50, 30.0);
    blocks.line("0", 0, 0, 4, 0, 0);
    blocks.pair(0, "LWPOLYLINE").pair(8, "0").pair(62, 256).pair(90, 3).pair(70, 0);
    blocks.pair(10, 0.0).pair(20, 0.0).pair(10, 4.0).pair(20, 0.0).pair(10, 4.0).pair(20, 3.0);
    blocks.pair(0, "ENDBLK").pair(8, "0");
    blocks.pair(0, "BLOCK").pair(8, "0").pair(2, "Bolt").pair(70, 0).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0);
    blocks.pair(0, "CIRCLE").pair(8, "0").pair(62, 0).pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(40, 0.25);
    blocks.pair(0, "ENDBLK").pair(8, "0");

    DxfText e;
    for (int i = 0; i < 400; ++i) {
        const double x = (i % 20) * 1.25 + 0.0625, y = (i / 20) * 0.75 - 3.1;
        e.line("0", x, y, x + 0.8, y + 0.3, 1 + i % 255);
        e.pair(0, "LWPOLYLINE").pair(8, "0").pair(90, 4).pair(70, i & 1);
        e.pair(10, x).pair(20, y).pair(10, x + 1).pair(20, y).pair(10, x + 1).pair(20, y + 0.5);
        e.pair(10, x).pair(20, y + 0.5);
        e.pair(0, "CIRCLE").pair(8, "0").pair(62, i % 3 == 0 ? 256 : 5).pair(10, x).pair(20, y).pair(30, 0.5);
        e.pair(40, 0.1 + i * 0.001).pair(210, 0.0).pair(220, i % 2 ? 1.0 : 0.0).pair(230, 1.0);
        e.pair(0, "ARC").pair(8, "0").pair(39, 2.5).pair(10, x).pair(20, y).pair(30, 0.0).pair(40, 0.3);
        e.pair(50, i * 3.0).pair(51, i * 3.0 + 120.0);
        e.pair(0, "POLYLINE").pair(8, "0").pair(66, 1).pair(62, 0).pair(70, i % 2);
        for (int k = 0; k < 1 + i % 5; ++k)
            e.pair(0, "VERTEX").pair(8, "0").pair(10, x + k).pair(20, y - k * 0.1).pair(30, 0.25).pair(70, 0);
        e.pair(0, "SEQEND").pair(8, "0");
        if (i % 10 == 0) {
            e.pair(0, "TEXT").pair(8, "0").pair(10, x).pair(20, y).pair(30, 0.0).pair(40, 0.2);
            e.pair(1, "Tag " + std::to_string(i)).pair(50, 15.0).pair(41, 0.8);
            e.pair(0, "INSERT").pair(8, "0").pair(62, 3).pair(2, "Frame").pair(10, x).pair(20, y).pair(30, 0.0);
            e.pair(0, "ELLIPSE").pair(8, "0").pair(10, x).pair(20, y).pair(30, 0.0);
            e.pair(11, 0.5).pair(21, 0.25).pair(31, 0.0).pair(40, 0.4);
            e.pair(0, "POINT").pair(8, "0").pair(6, "DASHED").pair(10, x).pair(20, y).pair(30, 1.0);
        }
    }
    return drawingWithBlocks(blocks.str(), e.str());
}

struct StoreTestCase {
    const char* name;
    std::string text;
    int entities;
    const char* digest;
};

class DxfEntityStore : public ::testing::Test, public DxfReading { };

} // namespace

TEST_F(DxfEntityStore, ReadsTheSameDrawingsAsTheReaderBeforeIt)
{
    const StoreTestCase cases[] = {
        { "every kind", everyKindDrawing(), 12, "c08ccda7d364c1dc9abbe675000a9626292537364f4a811f5617447d969f569e" },
        { "every kind, CR LF", DxfText().raw(everyKindDrawing()).str(true), 12,
            "c08ccda7d364c1dc9abbe675000a9626292537364f4a811f5617447d969f569e" },
        { "plan", storeTestPlan(), 2160, "6c20a8bebbaf94e852f7e4be70a00be8d0d3058c47e73794a80ec2c8d338d859" },
    };
    for (const StoreTestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(read(c.text), 0);
        EXPECT_EQ(drawing->getEntities().count, c.entities);
        EXPECT_EQ(storeTestDigest(*drawing), c.digest);
    }
}

TEST_F(DxfEntityStore, ADrawingsEntitiesLeaveEveryListWhenItGoes)
{
    ASSERT_EQ(read(storeTestPlan()), 0);
    List<DXFEntity> outside; // a heap list that outlives the drawing
    for (DXFEntity* e : entities())
        outside.addTail(e);
    for (DXFBlock* b : items(drawing->getBlocks()))
        for (DXFEntity* e : items(b->entities))
            outside.addTail(e);
    ASSERT_EQ(outside.count, 2160 + 4);
    EXPECT_EQ(drawing->getEntities().getNodeSource(), &drawing->getStore());
    EXPECT_GT(drawing->getStore().reservedBytes(), 0u);
    drawing.reset();
    EXPECT_EQ(outside.count, 0);
    EXPECT_EQ(outside.head, nullptr);
}

TEST_F(DxfEntityStore, CopiesLiveWhereTheyAreMadeAndDeleteAlike)
{
    ASSERT_EQ(read(storeTestPlan()), 0);
    const std::vector<DXFEntity*> read = entities();
    // The second entity is a polyline whose vertices the store holds.
    DXFPolyLine* stored = dynamic_cast<DXFPolyLine*>(read[1]);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->vertices.get_allocator().arena(), &drawing->getStore());

    // Copies made by construction, or through clone without a store, are
    // the heap's and outlive the drawing; copies into a store may be deleted
    // one by one as well.
    DXFPolyLine byConstruction(*stored);
    EXPECT_EQ(byConstruction.vertices.get_allocator().arena(), nullptr);
    std::unique_ptr<DXFEntity> onHeap(stored->clone(nullptr));
    DXFArena other;
    DXFEntity* inOther = stored->clone(&other);
    ASSERT_NE(onHeap, nullptr);
    ASSERT_NE(inOther, nullptr);
    EXPECT_EQ(static_cast<DXFPolyLine*>(inOther)->vertices.get_allocator().arena(), &other);
    // The layer belongs to the drawing and goes with it: the copies are
    // told to forget it before it goes, so that describing them reads no
    // freed layer.
    DXFEntity* const copies[] = { &byConstruction, onHeap.get(), inOther };
    std::ostringstream withLayer;
    storeTestDescribe(withLayer, stored);
    for (DXFEntity* copy : copies) {
        std::ostringstream got;
        storeTestDescribe(got, copy);
        EXPECT_EQ(got.str(), withLayer.str());
        copy->layer = nullptr;
    }
    stored->layer = nullptr;
    std::ostringstream want;
    storeTestDescribe(want, stored);
    drawing.reset();
    for (const DXFEntity* copy : copies) {
        std::ostringstream got;
        storeTestDescribe(got, copy);
        EXPECT_EQ(got.str(), want.str());
    }
    delete inOther;
}

TEST(DxfArenaTest, RoomsAreAlignedAndLargeOnesStandAlone)
{
    DXFArena arena;
    char* previous = nullptr;
    for (std::size_t size : { std::size_t(1), std::size_t(7), std::size_t(16), std::size_t(100), std::size_t(33) }) {
        char* room = static_cast<char*>(arena.allocate(size));
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room) % DXFArena::Alignment, 0u);
        if (previous) {
            EXPECT_GT(room, previous);
        }
        std::memset(room, 0xab, size);
        previous = room;
    }
    EXPECT_EQ(arena.reservedBytes(), DXFArena::BlockSize);
    // A room larger than a quarter block gets a block of its own; the rooms
    // after it still come from the first block.
    char* large = static_cast<char*>(arena.allocate(DXFArena::BlockSize));
    ASSERT_NE(large, nullptr);
    std::memset(large, 0xcd, DXFArena::BlockSize);
    EXPECT_GT(arena.reservedBytes(), 2 * DXFArena::BlockSize);
    char* after = static_cast<char*>(arena.allocate(8));
    EXPECT_EQ(after, previous + (33 + DXFArena::Alignment - 1) / DXFArena::Alignment * DXFArena::Alignment);
    EXPECT_EQ(arena.allocate(static_cast<std::size_t>(-1)), nullptr);
}
