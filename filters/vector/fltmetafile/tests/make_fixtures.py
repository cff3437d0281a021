#!/usr/bin/env python3
"""Writes the small metafiles of fixtures/ (run from this folder)."""
import struct


def rec(function, *words, raw=b""):
    body = b"".join(struct.pack("<h" if w < 0 else "<H", w) for w in words) + raw
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def rgb(r, g, b):
    return bytes([r, g, b, 0])


def metafile(records, objects=0):
    records = records + [rec(0)]
    body = b"".join(records)
    size = 9 + len(body) // 2
    # Other readers size their record buffer by the largest record.
    largest = max(len(r) // 2 for r in records)
    return struct.pack("<HHHIHIH", 1, 9, 0x0300, size, objects, largest, 0) + body


def placeable(meta, box=(0, 0, 1000, 800), units=1000):
    head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, *box, units, 0)
    return head + struct.pack("<H", 0) + meta


def text(s):
    b = s.encode("latin-1")
    return struct.pack("<H", len(b)) + b + (b"\0" if len(b) % 2 else b"")


shapes = [
    rec(0x0103, 8),                    # anisotropic
    rec(0x020B, 0, 0),                 # window origin
    rec(0x020C, 800, 1000),            # window extent
    rec(0x0102, 1),
    rec(0x02FA, 0, 5, 0, raw=rgb(200, 0, 0)),          # pen 0
    rec(0x02FC, 0, raw=rgb(0, 0, 255) + b"\0\0"),       # brush 1
    rec(0x012D, 0),
    rec(0x012D, 1),
    rec(0x041B, 300, 400, 100, 100),   # rectangle
    rec(0x0418, 700, 900, 500, 600),   # ellipse
    rec(0x0214, 700, 100),
    rec(0x0213, 750, 500),
    rec(0x0325, 3, 10, 10, 200, 50, 400, 10),
    rec(0x0324, 4, 600, 100, 900, 100, 900, 400, 600, 400),
    rec(0x0538, 2, 3, 3, 100, 500, 300, 500, 200, 700, 400, 500, 500, 700, 300, 700),
    rec(0x061C, 40, 40, 780, 980, 720, 700),
    rec(0x0817, 300, 900, 300, 500, 600, 900, 200, 500),
    rec(0x0209, raw=rgb(0, 128, 0)),
    rec(0x012E, 0x18),
    rec(0x0521, raw=text("Hello") + struct.pack("<hh", 450, 100)),
    rec(0x0A32, 500, 100, 5, 0, raw=b"World\0" + struct.pack("<5h", 10, 10, 10, 10, 10)),
    rec(0x041F, 0, 0, 50, 50, raw=b""),
]
# SetPixel takes the colour first: rebuild it properly
shapes[-1] = struct.pack("<IH", 7, 0x041F) + rgb(1, 2, 3) + struct.pack("<hh", 50, 50)

objects = [
    rec(0x0103, 8),
    rec(0x020C, 100, 100),
    rec(0x02FA, 0, 1, 0, raw=rgb(255, 0, 0)),   # pen in slot 0
    rec(0x012D, 0),                             # index 0: the base becomes 0
    rec(0x041B, 40, 40, 10, 10),
    rec(0x01F0, 0),                             # delete it
    rec(0x02FA, 1, 3, 0, raw=rgb(0, 0, 255)),   # a new pen in slot 0
    rec(0x012D, 0),
    rec(0x041B, 90, 90, 50, 50),
    rec(0x02FB, -12, 0, 0, 0, 700, raw=bytes([1, 0, 0, 0, 0, 0, 0, 0]) + b"Arial\0"),
    rec(0x012D, 1),
    rec(0x020B, 10, 10),                        # a translation
    rec(0x0521, raw=text("Moved") + struct.pack("<hh", 20, 20)),
    rec(0x020B, 0, 0),                          # back to the frame's origin
    rec(0x012E, 1),                             # at the current point
    rec(0x0521, raw=text("Here!") + struct.pack("<hh", 0, 0)),
]

plain = [
    rec(0x0102, 2),
    rec(0x0201, raw=rgb(255, 255, 200)),
    rec(0x041B, 90, 90, 10, 10),
    rec(0x062F, 1, 4, 20, 20, 80, 80, raw=b"Text"),
]

with open("fixtures/shapes.wmf", "wb") as f:
    f.write(placeable(metafile(shapes, 2)))
with open("fixtures/objects.wmf", "wb") as f:
    f.write(placeable(metafile(objects, 2), (0, 0, 100, 100), 100))
with open("fixtures/plain.wmf", "wb") as f:
    f.write(metafile(plain))
with open("fixtures/picture6.wmf", "wb") as f:
    f.write(struct.pack("<4H", 8, 100, 100, 0) + metafile(plain))
