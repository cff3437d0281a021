#!/usr/bin/env python3
"""Writes the small Micrografx drawings of fixtures/ (run from this folder)."""
import struct


def w(*v):
    return struct.pack("<%dh" % len(v), *v)


def colour(r, g, b):
    return bytes([r, g, b, 0])


def pack(body):
    """Run-length coded contents: runs of 4 or more (and every 255) as 255, n, v."""
    out = bytearray()
    i = 0
    while i < len(body):
        v = body[i]
        n = 1
        while i + n < len(body) and body[i + n] == v and n < 255:
            n += 1
        if n >= 4 or v == 255:
            out += bytes([255, n, v])
        else:
            out += bytes([v]) * n
        i += n
    return bytes(out)


class Drawing:
    def __init__(self, level):
        self.level = level
        self.data = bytearray([1, 255, level, 0, 0, 0, 0, 0, 0])

    def rec(self, type_, body=b""):
        # The header holds the length of the contents as the reader sees them.
        n = len(body)
        coded = pack(body) if self.level > 1 else body
        self.data += (bytes([n]) if n < 255 else b"\xff" + struct.pack("<H", n)) + bytes([type_]) + coded
        return self

    def obj(self, kind, style=0, dx=0, dy=0, rect=(0, 0, 0, 0), angle=0, sx=0, sy=0,
            col=(0, 0, 0), part=b"", ext=None):
        body = bytes([kind, style]) + w(dx, dy) + w(*rect) + w(angle, sx, sy) + colour(*col)
        body += w(0) + bytes(8)
        body += part.ljust(21, b"\0")
        if ext is not None:  # pen width, rx, ry
            width, rx, ry = ext
            body += bytes(5) + w(width) + bytes(2) + w(rx, ry)
        return self.rec(7, body)

    def points(self, pts):
        return self.rec(6, b"".join(w(x, y) for x, y in pts))

    def raw(self, type_, length, coded):
        """A record whose coded contents are given as they stand."""
        self.data += bytes([length, type_]) + coded
        return self

    def end(self):
        self.rec(254)
        return bytes(self.data)


def fill(style, col):
    return bytes([style]) + colour(*col)


def font_entry(id_, height, name):
    return bytes([id_]) + w(height, 0, 0, 0, 400) + bytes([0, 0, 0, 0, 0, 0, 1, 0]) + name.ljust(32, b"\0")


def text_style(align, font_id, flags, height, lines):
    return bytes([0, align]) + w(0, 0) + bytes([font_id, flags]) + w(0, height, lines)


def text_run(x, y, chars):
    return bytes([4]) + w(14 + len(chars)) + w(x, y) + bytes(4) + w(0, 0, len(chars)) + chars


def shapes():
    """Level 0: the object kinds, one by one."""
    d = Drawing(0)
    d.rec(1, colour(255, 255, 224))
    d.rec(14, struct.pack("<II", (200 << 16) | 100, (3000 << 16) | 4000))
    d.rec(33, w(5))
    d.rec(21, font_entry(1, 120, b"Times New Roman"))
    d.obj(6, style=1, col=(255, 0, 0), part=w(900, 300, 100, 100))
    d.obj(10, style=0, col=(0, 0, 255), part=fill(0x20, (0, 255, 0)) + w(200, 400, 1200, 1000) + w(0))
    d.obj(11, style=2, col=(0, 0, 0), part=fill(0xC3, (0, 0, 128)) + w(1400, 400, 2300, 1000) + w(90))
    d.obj(3, col=(0, 128, 0), part=fill(5, (0, 0, 0)) + w(2500, 400, 3400, 1200))
    d.obj(9, col=(0, 0, 0), part=fill(0x30, (255, 128, 0)) + w(3000, 1500, 2200, 1500) + w(2200, 1500, 3400, 2500))
    d.obj(0, col=(128, 0, 128), part=fill(0, (0, 0, 0)) + w(600, 1500, 200, 1800) + w(200, 1500, 1000, 2300))
    d.obj(1, col=(0, 0, 0), part=fill(0x21, (200, 200, 255)) + w(0, 1))
    d.points([(400, 2600), (1200, 2600), (800, 3200)])
    d.obj(19, col=(0, 0, 255), part=fill(0, (0, 0, 0)) + w(0, 1))
    d.points([(1400, 2600), (1800, 3200), (2200, 2600), (2600, 3200)])
    d.obj(15, col=(0, 0, 0), part=fill(0x40, (255, 255, 0)) + w(2800, 2600, 3600, 2700, 3200, 3300))
    d.obj(5, part=w(0) + bytes([1]) + w(5, 120, 0, 0) + w(300, 3600) + w(0) + bytes([0]))
    d.rec(8, b"Shape")
    # a later text style changes the font of the text after it
    d.rec(31, text_style(0, 1, 3, 200, 0))
    d.obj(5, part=w(0) + bytes([1]) + w(5, 200, 0, 0) + w(2000, 3600) + w(0) + bytes([1]))
    d.rec(8, b"Later")
    return d.end()


def groups():
    """Level 2: a text style and runs, a compound group of kind 17 with a
    transformed group inside, and a clip group of kind 27."""
    d = Drawing(2)
    d.rec(33, w(5))
    d.rec(21, font_entry(1, 100, b"Arial"))
    d.rec(21, font_entry(2, 140, b"Courier New"))
    d.obj(25, style=1, dx=100, dy=0, col=(0, 0, 255), part=w(0, 0) + w(200, 400) + w(0, 0, 0))
    d.rec(31, text_style(16, 2, 1, 140, 2))
    d.rec(34, text_run(0, 0, b"First line") + bytes([1]) + w(6) + bytes([1, 2]) + w(0, 100)
          + text_run(0, 200, b"Second"))
    # kind 17 with two members: a rectangle and a transformed group of one ellipse
    d.obj(17, col=(0, 0, 0), rect=(0, 0, 1000, 800), part=fill(0x20, (255, 0, 0)) + bytes(4) + w(2))
    d.obj(10, col=(0, 0, 0), part=fill(0x20, (255, 0, 0)) + w(500, 1000, 1500, 1800) + w(0))
    d.obj(2, rect=(500, 1000, 1500, 1800), part=bytes(4) + w(1))
    d.obj(3, angle=450, col=(0, 0, 0), part=fill(0x20, (0, 255, 0)) + w(600, 1100, 1400, 1700) + w(0),
          ext=(3, 1000, 1400))
    # kind 27 with one member (the clip path) and then one member drawn under it
    d.obj(27, col=(0, 0, 0), rect=(2000, 1000, 3000, 2000), part=fill(0, (0, 0, 0)) + bytes(4) + w(1))
    d.obj(3, col=(0, 0, 0), part=fill(0x20, (0, 0, 0)) + w(2000, 1000, 3000, 2000) + w(0))
    d.obj(8, col=(0, 0, 255), part=fill(0, (0, 0, 0)) + w(0, 1))
    d.points([(1800, 900 + 40 * i) for i in range(30)])
    return d.end()


def manypoints():
    """Level 2: 300 points of a polygon (blocks of 128, 128 and 44), a run
    of equal points the coding folds."""
    d = Drawing(2)
    d.obj(1, col=(0, 0, 0), part=fill(0x20, (0, 128, 255)) + w(0, 1))
    pts = [(1000 + (i % 50) * 40, 1000 + (i // 50) * 300) for i in range(280)] + [(3000, 3000)] * 20
    d.points(pts)
    return d.end()


def runs():
    """Level 2: a run that begins in one record and ends in the next: the
    line's last 13 bytes and the 4 of the record 5 after its break are one
    run of 17 zeros."""
    d = Drawing(2)
    line = bytes([6, 0]) + w(10, 20) + w(0, 0, 0, 0) + w(0, 0, 0) + colour(255, 0, 0) + w(0) + bytes(8)
    line += w(900, 700, 100, 100)
    d.raw(7, 55, pack(line) + bytes([255, 17, 0]))
    d.raw(5, 4, b"")
    d.obj(6, col=(0, 0, 255), part=w(300, 300, 1200, 900))
    d.rec(8, b"aaaaaaaabbbb")
    return d.end()


def nesting():
    """Level 1: 20 nested transformed groups and 30 nested compound groups,
    one line in the innermost of each."""
    d = Drawing(1)
    for _ in range(20):
        d.obj(2, rect=(0, 0, 100, 100), part=bytes(4) + w(1))
    d.obj(6, part=w(100, 100, 0, 0))
    for _ in range(30):
        d.obj(20, rect=(0, 0, 100, 100), part=fill(0x20, (0, 0, 0)) + bytes(4) + w(1))
    d.obj(6, part=w(200, 200, 0, 0))
    d.obj(6, part=w(300, 300, 0, 0))
    return d.end()


if __name__ == "__main__":
    for name, data in [("shapes.drw", shapes()), ("groups.drw", groups()),
                       ("manypoints.drw", manypoints()), ("nesting.drw", nesting()), ("runs.drw", runs())]:
        with open("fixtures/" + name, "wb") as f:
            f.write(data)
