#!/usr/bin/env python3
"""Writes the Ami Professional drawings the conformance checks and the
golden traces read: every record type, fills, text and rotated shapes."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def w(*values):
    return struct.pack("<%dh" % len(values), *values)


def color(r, g, b):
    return bytes([r, g, b, 0])


def record(kind, body, length=None):
    size = 16 + len(body) if length is None else length
    return bytes([kind, 0]) + struct.pack("<H", size) + bytes(12) + body


def line_pen(width, style, rgb):
    return bytes([width, 0, style]) + color(*rgb)


def pen_fill(width, pen, fill, kind):
    return bytes([width, 0]) + color(*pen) + color(*fill) + bytes(4) + struct.pack("<H", kind)


def text(x, y, wd, ht, face, height, rgb, flags, rotation, extra, chars):
    face = face.encode("ascii")[:31].ljust(32, b"\0")
    return record(13, w(x, y, wd, ht) + face + bytes([0x22]) + w(height) + color(*rgb)
                  + struct.pack("<HHHH", flags, 0, rotation, extra) + chars.encode("latin-1") + b"\0")


def drawing(records, width=8640, height=5760, tail=b""):
    body = b"".join(records)
    head = b"SM" + bytes(14) + struct.pack("<HHH", width, height, 22 + len(body))
    return head + body + tail


def points(pts):
    return b"".join(w(x, y) for x, y in pts)


shapes = drawing([
    record(2, w(100, 100, 2000, 300) + line_pen(2, 0, (255, 0, 0))),
    record(4, line_pen(1, 1, (0, 0, 255)) + w(5) + points([(100, 500), (400, 800), (700, 500), (1000, 800), (1300, 500)])),
    record(5, pen_fill(1, (0, 0, 0), (0, 128, 0), 5) + bytes(8) + w(4) + points([(2000, 500), (2600, 500), (2600, 1100), (2000, 500)])),
    record(6, w(100, 1200, 900, 1800) + pen_fill(1, (0, 0, 0), (200, 200, 0), 1) + bytes(8)),
    record(7, w(1000, 1200, 1800, 1800) + pen_fill(1, (0, 0, 0), (0, 0, 0), 3) + bytes(8)
           + points([(1000, 1200), (1000, 1800), (1800, 1800), (1800, 1200)])),
    record(8, w(2000, 1200, 2800, 1800) + pen_fill(2, (0, 0, 128), (0, 200, 200), 4) + bytes(8) + w(120, 90)),
    record(10, w(3000, 1200, 3800, 1800) + pen_fill(1, (128, 0, 0), (255, 255, 0), 8) + bytes(8)),
    record(2, w(100, 2000, 3800, 2000) + line_pen(1, 2, (0, 0, 0))),
    record(12, w(100, 2200, 900, 2800) + w(900, 2500, 500, 2200) + bytes([1, 0]) + color(0, 0, 0)),
    record(14, b""),
    bytes(22),
    record(20, bytes(8)),
    record(3, b"", length=10),
    record(11, w(4000, 2200, 4800, 2800) + pen_fill(1, (0, 0, 0), (0, 0, 255), 0) + bytes(8)),
], tail=b"not a record")

text_drawing = drawing([
    record(6, w(100, 100, 3000, 1000) + pen_fill(1, (0, 0, 0), (0, 0, 255), 11) + bytes(8)),
    text(200, 200, 2800, 400, "Times New Roman", 240, (0, 0, 0), 0, 0, 0, "Quarterly figures"),
    text(200, 700, 2800, 400, "Arial", -200, (255, 0, 0), 1 | 2 | 4, 0, 20, "Bold, italic, underlined"),
    text(200, 1200, 2800, 400, "A face name that runs past thirty-one bytes", 180, (0, 128, 0), 0x80, 0, 0, "Struck out"),
    record(4, line_pen(1, 1, (0, 0, 0)) + w(2) + points([(100, 1700), (3000, 1700)])),
])

rotated = drawing([
    text(1000, 1000, 2000, 300, "Arial", 240, (0, 0, 0), 0, 900, 0, "Turned a quarter"),
    record(6, w(100, 100, 900, 700) + pen_fill(1, (0, 0, 0), (0, 0, 0), 7) + bytes(8)
           + points([(500, 0), (1000, 400), (500, 800), (0, 400)])),
    record(9, w(2000, 100, 3000, 900) + pen_fill(1, (0, 0, 0), (0, 0, 0), 2) + bytes(8) + w(100, 100)
           + points([(2100, 100), (2050, 100), (2000, 150), (2000, 200), (2000, 800), (2000, 850), (2050, 900),
                     (2100, 900), (2900, 900), (2950, 900), (3000, 850), (3000, 800), (3000, 200), (3000, 150),
                     (2950, 100), (2900, 100)])),
    record(11, w(3200, 100, 4000, 900) + pen_fill(1, (0, 0, 0), (90, 90, 90), 6) + bytes(8)
           + points([(3600, 100), (3820, 100), (4000, 280), (4000, 500), (4000, 720), (3820, 900), (3600, 900),
                     (3380, 900), (3200, 720), (3200, 500), (3200, 280), (3380, 100), (3600, 100)])),
    record(12, w(100, 1500, 900, 2300) + w(900, 1900, 500, 1500) + bytes([1, 0]) + color(0, 0, 0)
           + b"\0" + points([(900, 1900), (900, 1680), (720, 1500), (500, 1500)])),
    record(2, w(0, 0, 4000, 2500) + line_pen(3, 3, (0, 0, 0))),
])

for name, data in (("shapes.sdw", shapes), ("text.sdw", text_drawing), ("rotated.sdw", rotated)):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
