#!/usr/bin/env python3
"""Reads an SVG file with an XML parser and lists what it draws, one item a line, fields
separated by tabs: "svg" version width height viewBox; "g" stroke-width font-size font-family;
"line" x1 y1 x2 y2; "text" x y textLength lengthAdjust xml:space and the text itself, where
x, y and textLength are those of the page after the text's own transform matrix, if any."""
import re
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
XML = "{http://www.w3.org/XML/1998/namespace}"

root = ET.parse(sys.argv[1]).getroot()
if root.tag != SVG + "svg":
    sys.exit("the root element is not an SVG element: " + root.tag)
rows = [["svg", root.get("version"), root.get("width"), root.get("height"), root.get("viewBox")]]
for e in root.iter():
    if e.tag == SVG + "g":
        rows.append(["g", e.get("stroke-width"), e.get("font-size"), e.get("font-family")])
    elif e.tag == SVG + "line":
        rows.append(["line"] + [e.get(k) for k in ("x1", "y1", "x2", "y2")])
    elif e.tag == SVG + "text":
        a, b, c, d, tx, ty = 1, 0, 0, 1, 0, 0
        transform = e.get("transform")
        if transform is not None:
            m = re.fullmatch(r"\s*matrix\(([^)]*)\)\s*", transform)
            if not m:
                sys.exit("a transform other than one matrix: " + transform)
            a, b, c, d, tx, ty = (float(v) for v in re.split(r"[\s,]+", m.group(1).strip()))
        x, y = float(e.get("x", "0")), float(e.get("y", "0"))
        length = e.get("textLength")
        rows.append(["text", repr(a * x + c * y + tx), repr(b * x + d * y + ty),
                     None if length is None else repr(a * float(length)), e.get("lengthAdjust"),
                     e.get(XML + "space"), "".join(e.itertext())])
out = "".join("\t".join("" if f is None else f for f in row) + "\n" for row in rows)
sys.stdout.buffer.write(out.encode("utf-8"))
