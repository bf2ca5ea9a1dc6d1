// Drawings written by an outside writer (ezdxf, through write_drawing.py)
// read back entity by entity against the writer's own reading of the file:
// kinds, layers, colours, geometry, blocks, attributes and extents, for the
// R12 and the R2000 flavour of the format.

#include "DxfPeerHelpers.h"
#include "DxfReadFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace dxftest;

namespace {

// Checks the reader against a second account of the same drawing. The outside writer leaves a DXF
// file and a JSON summary of it at paths the fixture gives; the test parses the summary, reads the
// DXF and walks layers, blocks and top-level entities as the summary lists them. One entity
// comparison serves both block contents and the drawing's own list. Layers and colours are asked
// of the reader itself, so those checks must come after the read.
Vector3f vec(const QJsonValue& v)
{
    // The const array matters: reading past its end gives an undefined value, which converts to 0,
    // so a point written with two numbers gets z = 0.
    const QJsonArray a = v.toArray();
    return Vector3f(float(a[0].toDouble()), float(a[1].toDouble()), float(a[2].toDouble()));
}

class DxfPeer : public ::testing::TestWithParam<const char*>, public DxfReading {
protected:
    // Writes the drawing with the outside writer; the writer's summary.
    QJsonObject writeWithPeer()
    {
        std::string error;
        // The qualified name picks the free helper; unqualified, the call would find this member,
        // which takes no arguments.
        if (!dxftest::writeWithPeer(path("peer.dxf"), path("peer.json"), GetParam(), error)) {
            // ASSERT macros return nothing and so can't be used in a function with a result. The
            // failure is recorded here and the empty object tells the test to stop.
            ADD_FAILURE() << error;
            return {};
        }
        QFile f(QString::fromStdString(path("peer.json")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Compares the fields that every kind shares, then those of the kind the summary names. A
    // failed ASSERT leaves only this call, so the entities after it are still compared.
    void expectEntity(const DXFEntity* e, const QJsonObject& want)
    {
        const std::string type = want["type"].toString().toStdString();
        SCOPED_TRACE(type + " at line " + std::to_string(e->line));
        ASSERT_NE(e->layer, nullptr);
        EXPECT_EQ(e->layer->name, want["layer"].toString().toStdString());
        EXPECT_EQ(e->hidden, want["hidden"].toBool());
        EXPECT_EQ(e->colourByBlock, want["colourByBlock"].toBool());
        // A BYBLOCK entity takes its colour from the insert, so it has none of its own to compare.
        // Otherwise the summary's colour number goes through the reader's own palette: this tests
        // which number was chosen, not the palette.
        if (!e->colourByBlock)
            expectNear(e->colour, reader.decodeColourRGB(want["colour"].toInt(), false));
        if (type == "LINE") {
            const auto* l = dynamic_cast<const DXFLine*>(e);
            ASSERT_NE(l, nullptr);
            expectNear(l->start, vec(want["start"]));
            expectNear(l->end, vec(want["end"]));
        } else if (type == "POINT") {
            const auto* p = dynamic_cast<const DXFPoint*>(e);
            ASSERT_NE(p, nullptr);
            expectNear(p->position, vec(want["position"]));
        } else if (type == "CIRCLE") {
            const auto* c = dynamic_cast<const DXFCircle*>(e);
            ASSERT_NE(c, nullptr);
            expectNear(c->centre, vec(want["centre"]));
            EXPECT_NEAR(c->radius, want["radius"].toDouble(), 1e-5);
        } else if (type == "ARC") {
            const auto* a = dynamic_cast<const DXFArc*>(e);
            ASSERT_NE(a, nullptr);
            expectNear(a->centre, vec(want["centre"]));
            EXPECT_NEAR(a->radius, want["radius"].toDouble(), 1e-5);
            // The summary gives degrees and the entity holds radians, so 90 is compared as about
            // 1.5708.
            EXPECT_NEAR(a->startAngle, want["start"].toDouble() * M_PI / 180, 1e-4);
            EXPECT_NEAR(a->endAngle, want["end"].toDouble() * M_PI / 180, 1e-4);
        } else if (type == "TEXT") {
            const auto* t = dynamic_cast<const DXFText*>(e);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->value, want["value"].toString().toStdString());
            expectNear(t->insertion, vec(want["insertion"]));
            EXPECT_NEAR(t->height, want["height"].toDouble(), 1e-5);
            // Unlike an arc's angles, this one is compared unconverted, so the summary must use
            // the entity's own unit.
            EXPECT_NEAR(t->angle, want["angle"].toDouble(), 1e-4);
        } else if (type == "INSERT") {
            const auto* i = dynamic_cast<const DXFInsert*>(e);
            ASSERT_NE(i, nullptr);
            // The name must have been resolved to a block before the block's name can be read.
            ASSERT_NE(i->block, nullptr);
            EXPECT_EQ(i->block->name, want["block"].toString().toStdString());
            expectNear(i->insertion, vec(want["insertion"]));
            expectNear(i->scale, vec(want["scale"]));
            EXPECT_NEAR(i->angle, want["angle"].toDouble(), 1e-4);
        } else if (type == "POLYLINE") {
            const auto* p = dynamic_cast<const DXFPolyLine*>(e);
            ASSERT_NE(p, nullptr);
            const QJsonArray v = want["vertices"].toArray();
            // Stops here on a different count, so that the loop doesn't index vertices that were
            // not read.
            ASSERT_EQ(p->getCount(), v.size());
            for (int k = 0; k < v.size(); ++k)
                expectNear(p->vertices[k], vec(v[k]));
            EXPECT_EQ(p->closed, want["closed"].toBool());
        } else if (type == "ELLIPSE") {
            const auto* el = dynamic_cast<const DXFEllipse*>(e);
            ASSERT_NE(el, nullptr);
            expectNear(el->centre, vec(want["centre"]));
            expectNear(el->majorEnd, vec(want["majorEnd"]));
            EXPECT_NEAR(el->ratio, want["ratio"].toDouble(), 1e-6);
        } else {
            // A kind added to the writer's drawing needs its own branch above, or it fails here.
            ADD_FAILURE() << "the summary names a kind the reader does not build";
        }
    }

    // Pairs entities by position, so order is tested too; the size check keeps got[k] within
    // range.
    void expectEntities(const std::vector<DXFEntity*>& got, const QJsonArray& want)
    {
        ASSERT_EQ(static_cast<int>(got.size()), want.size());
        for (int k = 0; k < want.size(); ++k)
            expectEntity(got[k], want[k].toObject());
    }
};

} // namespace

TEST_P(DxfPeer, ReadsWhatTheOutsideWriterWrote)
{
    const QJsonObject summary = writeWithPeer();
    // A failure inside the helper does not end the test by itself; the empty summary does.
    ASSERT_FALSE(summary.isEmpty());
    ASSERT_EQ(readPath(path("peer.dxf")), 0);

    const QJsonArray layers = summary["layers"].toArray();
    // Equal counts, with each summary layer found by name below, leave no room for extra layers.
    // The order of the table is not compared.
    ASSERT_EQ(drawing->getLayers().count, layers.size());
    for (const QJsonValue& v : layers) {
        const QJsonObject l = v.toObject();
        const DXFLayer* got = reader.findLayer(l["name"].toString().toStdString());
        ASSERT_NE(got, nullptr) << l["name"].toString().toStdString();
        EXPECT_EQ(got->colour, l["colour"].toInt());
        EXPECT_EQ(got->isOff(), l["off"].toBool());
    }

    // Blocks are looked up by name and not counted, so the drawing may hold blocks that the
    // summary does not list.
    for (const QJsonValue& v : summary["blocks"].toArray()) {
        const QJsonObject b = v.toObject();
        const DXFBlock* got = drawing->findBlockNamed(b["name"].toString().toStdString());
        ASSERT_NE(got, nullptr) << b["name"].toString().toStdString();
        SCOPED_TRACE("block " + got->name);
        expectNear(got->basePoint, vec(b["base"]));
        expectEntities(items(got->entities), b["entities"].toArray());
    }

    expectEntities(entities(), summary["entities"].toArray());
    expectNear(drawing->getMinEdgeCorner(), vec(summary["extmin"]));
    expectNear(drawing->getMaxEdgeCorner(), vec(summary["extmax"]));
}

// Each value reaches the writer through GetParam() and selects the format it writes.
INSTANTIATE_TEST_SUITE_P(Versions, DxfPeer, ::testing::Values("R12", "R2000"));
