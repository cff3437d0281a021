#!/usr/bin/env python3
"""Writes the Lotus PIC graphs the conformance checks and the golden traces
read: a bar chart (filled and outlined polygons, colours, axes) and labels
in every alignment and turn."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
HEAD = bytes([1, 0, 0, 0, 1, 0, 8, 0, 0x44, 0, 0, 0, 0x0C, 0x7F, 0x09, 0x06, 0x00])


def w(*values):
    return struct.pack(">%dh" % len(values), *values)


def move(x, y):
    return b"\xA0" + w(x, y)


def draw(x, y):
    return b"\xA2" + w(x, y)


def color(i):
    return bytes([0xB0 + i])


def polygon(op, pts):
    return bytes([op, len(pts) - 1]) + b"".join(w(x, y) for x, y in pts)


def text(t, s):
    return b"\xA8" + bytes([t]) + s.encode("ascii") + b"\0"


def size(cw, h):
    return b"\xAC" + w(cw, h)


bars = [HEAD, color(7), move(300, 300), draw(3000, 300), move(300, 300), draw(300, 2100)]
for i, height in enumerate((600, 1400, 900, 1800)):
    x = 500 + i * 600
    bars.append(color(1 + i))
    box = [(x, 300), (x + 400, 300), (x + 400, 300 + height), (x, 300 + height)]
    bars.append(polygon(0x30 if i % 2 == 0 else 0xD0, box))
bars += [b"\xA7\x01", color(0), size(0, 180), text(0x02, "Sales by quarter"), b"\x00", b"ignored after the end"]

labels = [HEAD, size(0, 200)]
for low in range(16):
    labels.append(move(200 + (low % 4) * 700, 2000 - (low // 4) * 450))
    labels.append(text(low, "align %d" % low))
labels.append(size(60, 160))
for high in range(4):
    labels.append(move(1600, 1200))
    labels.append(text(high << 4 | 5, "turn %d" % high))
labels.append(color(6))
labels.append(polygon(0x30, [(2900, 100), (3100, 100), (3000, 300)]))
labels.append(color(15))
labels.append(b"\xFF")

for name, parts in (("bars.pic", bars), ("labels.pic", labels)):
    with open(os.path.join(here, name), "wb") as f:
        f.write(b"".join(parts))
