#!/usr/bin/env python3
"""Writes the small WPG 2 pictures of fixtures/ (run from this folder)."""
import struct


def var(n):
    if n < 0xFF:
        return bytes([n])
    if n < 0x8000:
        return b"\xff" + struct.pack("<H", n)
    return b"\xff" + struct.pack("<HH", 0x8000 | (n >> 16), n & 0xFFFF)


def rec(type_, body=b"", ext=0):
    return bytes([0x0F, type_]) + var(ext) + var(len(body)) + body


def w(*v):
    return struct.pack("<%dh" % len(v), *v)


def uw(*v):
    return struct.pack("<%dH" % len(v), *v)


def header(first=16):
    return b"\xffWPC" + struct.pack("<I", first) + bytes([1, 0x16, 2, 0]) + uw(0, 0)


def start(ux=1200, uy=1200, box=(0, 0, 4800, 3600), precision=0):
    coords = w(*box) if precision == 0 else b"".join(struct.pack("<hh", 0, c) for c in box)
    return rec(1, uw(ux, uy) + bytes([precision]) + coords)


def pen_colour(r, g, b):
    return rec(37, bytes([r, g, b, 0]))


def brush_colour(r, g, b):
    return rec(49, bytes([0, r, g, b, 0]))


def poly(type_, flags, points):
    return rec(type_, uw(flags, len(points)) + b"".join(w(x, y) for x, y in points))


def end():
    return rec(2) + b"\x0f\xff"


def shapes():
    body = start()
    body += rec(12, uw(0, 2) + bytes([10, 20, 30, 0, 40, 50, 60, 0]))
    body += pen_colour(200, 0, 0) + rec(43, w(20, 20)) + brush_colour(0, 0, 200)
    body += poly(21, 0x8000, [(100, 100), (2000, 400), (3000, 300)])
    body += poly(21, 0xE000, [(400, 1000), (1400, 1000), (900, 2000)])
    body += rec(24, uw(0xA000) + w(2000, 1000, 3000, 2000, 100, 100))
    body += rec(53, uw(12)) + rec(51, bytes([255, 255, 0, 0]))
    body += rec(25, uw(0xA000) + w(3800, 1500, 600, 400) + w(0, 0, 0, 0))
    body += rec(53, uw(0))
    nodes = [(100, 2600), (300, 2400), (500, 2600), (900, 2800), (1100, 3000), (1300, 2800)]
    body += poly(23, 0xC000, nodes)
    body += poly(22, 0x8000, [(2000, 2500), (2500, 3200), (3000, 2500), (3500, 3200)])
    body += rec(26, uw(0xA000), ext=2)
    body += poly(21, 0x8000, [(3000, 2800), (4000, 2800), (4000, 3400), (3000, 3400)])
    body += poly(21, 0x8000, [(3200, 3000), (3800, 3000), (3800, 3200), (3200, 3200)])
    body += rec(44, uw(0) + w(40) + uw(0) + w(40))
    body += poly(21, 0x8000, [(4700, 100), (4700, 3500)])
    return header() + body + end()


def text():
    body = start()
    # a text line, centred on its baseline, turned by 10 degrees
    body += rec(28, uw(0x8000) + uw(0) + w(600, 3000) + bytes([1, 2]) + struct.pack("<i", 10))
    size = bytes([0xD4, 0x1B]) + uw(12) + bytes([0, 0]) + uw(0, 0) + uw(960)
    body += rec(15, b"Hello" + bytes([0x80]) + b"world" + size + bytes([0x84]) + b"!")
    # a text block under a transform (scaled, moved)
    xf = uw(0x800A) + uw(0, 2, 0, 3) + uw(0) + struct.pack("<i", 100) + uw(0) + struct.pack("<i", 50)
    body += rec(29, xf + w(500, 800, 4000, 1800))
    colour = bytes([0xE1, 0x0C]) + uw(10) + bytes([0]) + uw(0x40) + bytes([0, 128, 0])
    body += rec(15, b"A block of text" + colour + bytes([0xF0, 1, 2, 3]) + b" in green")
    return header() + body + end()


def shear():
    # 32-bit coordinates; an object with scale and shear elements, rotated
    body = start(precision=1)
    el = lambda integer, fraction=0: uw(fraction) + w(integer)
    xf = uw(0x8010) + uw(0) + w(30) + el(1) + el(1) + el(0, 6500) + el(0, 0)
    pts = [(100, 100), (1000, 100), (1000, 1000)]
    body += rec(21, xf + uw(len(pts)) + b"".join(struct.pack("<hhhh", 0, x, 0, y) for x, y in pts))
    return header() + body + end()


def bitmap8():
    width, height = 16, 12
    body = rec(12, uw(0, 4) + bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0]))
    body += rec(27, uw(0x0008) + uw(0) + w(1) + uw(0) + w(-1) + w(0, 0, width, height) + uw(75, 75))
    rows = b"\x7d\x01"  # unit 1
    rows += b"\x83\x01" + b"\x0b" + bytes(range(12))          # run of four 1s, twelve literals
    rows += b"\x7e" + b"\x7f\x0f"                             # XOR row: all zero -> as before
    rows += b"\x7e" + b"\x7f\x07" + b"\xff\x07"               # XOR row: half inverted
    rows += b"\xfe\x01"                                       # the row twice more
    rows += b"\x7d\x02" + b"\x81\x02\x03" + b"\xfd\x05"       # a 2-byte unit, repeated
    rows += b"\x7d\x04" + b"\x03" + bytes(range(16))          # 4-byte literals
    rows += b"\x7d\x01\x7f\x0f" * 2 + b"\xff\x0f" * 3         # plain rows to the end
    bitmap = uw(width, height) + bytes([4, 1]) + rows
    body += rec(14, bitmap)
    return header() + body + end()


def bitmap1():
    width, height = 20, 6
    data = b"".join(bytes([0xF0 >> (r % 4), 0x0F, 0xA0 | r]) for r in range(height))
    return header() + rec(14, uw(width, height) + bytes([1, 0]) + data) + end()


def embedded():
    # a picture's records alone, as another document embeds it
    body = start(box=(0, 0, 1200, 1200))
    body += rec(25, uw(0xA000) + w(600, 600, 500, 400) + w(0, 0, 0, 0))
    return body + end()


for name, make in [("shapes.wpg", shapes), ("text.wpg", text), ("shear.wpg", shear),
                   ("bitmap8.wpg", bitmap8), ("bitmap1.wpg", bitmap1), ("embedded.wpg", embedded)]:
    with open("fixtures/" + name, "wb") as f:
        f.write(make())
