#!/usr/bin/env python3
"""Writes a DXF drawing with ezdxf, the outside writer of the plan reader's
tests, and a JSON summary of what ezdxf itself reads back from the file.

    write_drawing.py <out.dxf> <out.json> <R12|R2000>

The drawing holds layers of several colours (one switched off), line types,
blocks that insert each other (one before it is defined), block attributes,
every entity kind the reader builds, a long text and a long block name, and
the header extents."""

import json
import math
import sys

import ezdxf


def build(version):
    doc = ezdxf.new(version)
    # Saving copies the model space's extents into the header.
    doc.modelspace().dxf.extmin = (-10, -20, 0)
    doc.modelspace().dxf.extmax = (210, 160, 5)
    doc.linetypes.add("DASHED", pattern=[0.6, 0.5, -0.1], description="Dashed __ __")
    doc.layers.add("Walls", color=1)
    doc.layers.add("Pipes", color=5, linetype="DASHED")
    doc.layers.add("Steel", color=30)
    hidden = doc.layers.add("Hidden", color=3)
    hidden.off()

    long_name = "Block" + "_with_a_long_name" * 4
    outer = doc.blocks.new("Outer", base_point=(0, 0))
    inner = doc.blocks.new("Inner", base_point=(1, 1))
    outer.add_blockref("Inner", (0, 0), dxfattribs={"color": 0})
    outer.add_circle((0, 0), 8, dxfattribs={"color": 3})
    inner.add_line((-4, 1), (6, 1), dxfattribs={"color": 0})
    tagged = doc.blocks.new(long_name, base_point=(0, 0))
    tagged.add_line((0, 0), (5, 5), dxfattribs={"layer": "Pipes"})
    tagged.add_attdef("TAG", (0, -3), dxfattribs={"height": 2})

    msp = doc.modelspace()
    msp.add_line((10, 10), (90, 10), dxfattribs={"layer": "Walls"})
    msp.add_line((10, 20), (90, 20), dxfattribs={"layer": "Pipes", "color": 2})
    msp.add_line((10, 25), (90, 25), dxfattribs={"layer": "Steel", "lineweight": 35})
    msp.add_point((50, 90, 1.5))
    msp.add_circle((25, 50), 10, dxfattribs={"color": 4})
    msp.add_arc((75, 50), 10, 30, 120, dxfattribs={"color": 6})
    msp.add_text("Plan A1 (pump house)", dxfattribs={"height": 5, "insert": (10, 80), "rotation": 15})
    msp.add_text("x" * 300, dxfattribs={"height": 1, "insert": (0, 150)})
    msp.add_blockref("Outer", (50, 50), dxfattribs={"color": 6, "rotation": 30,
                                                     "xscale": 2, "yscale": 2, "zscale": 1})
    ref = msp.add_blockref(long_name, (150, 50))
    ref.add_auto_attribs({"TAG": "P-101"})
    msp.add_polyline2d([(10, 30), (20, 30), (20, 40)], close=True)
    msp.add_polyline3d([(30, 30, 1), (40, 30, 2), (40, 40, 3)])
    if version != "R12":
        msp.add_lwpolyline([(80, 30), (90, 30), (90, 40), (80, 40)], close=True,
                           dxfattribs={"layer": "Walls"})
        msp.add_ellipse((150, 100), major_axis=(20, 10, 0), ratio=0.5, dxfattribs={"color": 2})
    msp.add_line((10, 95), (90, 95), dxfattribs={"layer": "Hidden"})
    msp.add_line((10, 70), (90, 70), dxfattribs={"color": 0})
    return doc


def colour_of(e, doc):
    c = e.dxf.get("color", 256)
    if c == 256:
        layer = doc.layers.get(e.dxf.get("layer", "0"))
        return abs(layer.color)
    return c


def vec(v):
    return [float(v[0]), float(v[1]), float(v[2]) if len(v) > 2 else 0.0]


def describe(e, doc, top_level):
    t = e.dxftype()
    d = {"type": t, "layer": e.dxf.get("layer", "0")}
    c = e.dxf.get("color", 256)
    d["colourByBlock"] = c == 0 and not top_level
    d["colour"] = 7 if (c == 0 and top_level) else colour_of(e, doc)
    layer = doc.layers.get(d["layer"])
    d["hidden"] = layer is not None and layer.is_off()
    if t == "LINE":
        d.update(start=vec(e.dxf.start), end=vec(e.dxf.end))
    elif t == "POINT":
        d.update(position=vec(e.dxf.location))
    elif t == "CIRCLE":
        d.update(centre=vec(e.dxf.center), radius=e.dxf.radius)
    elif t == "ARC":
        d.update(centre=vec(e.dxf.center), radius=e.dxf.radius,
                 start=e.dxf.start_angle, end=e.dxf.end_angle)
    elif t in ("TEXT", "ATTRIB", "ATTDEF"):
        d.update(type="TEXT", value=e.dxf.text if t != "ATTDEF" else e.dxf.text,
                 insertion=vec(e.dxf.insert), height=e.dxf.height,
                 angle=e.dxf.get("rotation", 0.0))
    elif t == "INSERT":
        d.update(block=e.dxf.name, insertion=vec(e.dxf.insert),
                 scale=[e.dxf.get("xscale", 1.0), e.dxf.get("yscale", 1.0), e.dxf.get("zscale", 1.0)],
                 angle=e.dxf.get("rotation", 0.0))
    elif t == "POLYLINE":
        d.update(vertices=[vec(v.dxf.location) for v in e.vertices], closed=e.is_closed)
    elif t == "LWPOLYLINE":
        d.update(type="POLYLINE", vertices=[[p[0], p[1], 0.0] for p in e.get_points("xy")],
                 closed=e.closed)
    elif t == "ELLIPSE":
        d.update(centre=vec(e.dxf.center), majorEnd=vec(e.dxf.major_axis), ratio=e.dxf.ratio)
    return d


def entities_of(layout, doc, top_level):
    out = []
    for e in layout:
        if e.dxftype() == "ATTDEF":
            out.append(describe(e, doc, top_level))
            continue
        out.append(describe(e, doc, top_level))
        if e.dxftype() == "INSERT":
            for a in e.attribs:
                out.append(describe(a, doc, top_level))
    return out


def main():
    path, summary_path, version = sys.argv[1], sys.argv[2], sys.argv[3]
    build(version).saveas(path)
    doc = ezdxf.readfile(path)  # the summary is of what the file holds
    summary = {
        "layers": [{"name": l.dxf.name, "colour": l.dxf.color, "off": l.is_off()} for l in doc.layers],
        "blocks": [{"name": b.name, "base": vec(b.block.dxf.base_point),
                    "entities": entities_of(b, doc, False)}
                   for b in doc.blocks if not b.name.startswith("*")],
        "entities": entities_of(doc.modelspace(), doc, True),
        "extmin": vec(doc.header["$EXTMIN"]),
        "extmax": vec(doc.header["$EXTMAX"]),
    }
    with open(summary_path, "w") as f:
        json.dump(summary, f, indent=1)


if __name__ == "__main__":
    main()
