#!/usr/bin/env python3
"""Writes the metafiles the conformance checks and the golden traces read:
three pictures (the third reloading the colour table), every primitive
and attribute kind, a polyline over three partitions, a polygon set, a
cell array, restricted and appended text; a metric picture with direct
colours and 8-bit components; a file cut inside its body."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def words(*ws):
    return b"".join(struct.pack(">h" if w < 0 else ">H", w) for w in ws)


def string(text):
    data = text.encode("latin-1")
    return bytes([len(data)]) + data


def element(cls, ident, params=b""):
    """One element, the long form for 31 bytes or more; a pad after odd lengths."""
    n = len(params)
    if n < 31:
        head = words((cls << 12) | (ident << 5) | n)
    else:
        head = words((cls << 12) | (ident << 5) | 31, n)
    return head + params + (b"\0" if n % 2 else b"")


def partitioned(cls, ident, parts):
    """An element in long form over several partitions."""
    out = words((cls << 12) | (ident << 5) | 31)
    for i, p in enumerate(parts):
        more = 0x8000 if i + 1 < len(parts) else 0
        out += words(more | len(p)) + p + (b"\0" if len(p) % 2 else b"")
    return out


def pts(*xy):
    return words(*xy)


def descriptor(name="fixture", extra=b""):
    return (element(0, 1, string(name)) + element(1, 1, words(1)) +
            element(1, 2, string("made by the tests")) + element(1, 7, words(16)) + element(1, 8, words(16)) +
            element(1, 9, words(255)) + element(1, 10, words(0, 0, 0, 255, 255, 255)) +
            element(1, 13, string("Helvetica") + string("Times-Roman")) + extra)


def picture(name, body, desc=b""):
    """Widths and sizes in VDC units (absolute), as the readers take them."""
    modes = element(2, 3, words(0)) + element(2, 4, words(0)) + element(2, 5, words(0))
    return (element(0, 3, string(name)) + modes + desc + element(0, 4) + body + element(0, 5))


def pictures():
    p1 = picture("one", b"".join([
        element(5, 34, words(2) + words(255, 0, 0, 0, 0, 255)),
        element(5, 4, words(2)), element(5, 3, words(20)), element(5, 2, words(2)),
        element(4, 1, pts(100, 100, 900, 100, 900, 700, 100, 700)),
        element(5, 22, words(1)), element(5, 23, words(3)),
        element(5, 29, words(1)), element(5, 28, words(10)),
        element(4, 7, pts(200, 200, 400, 600, 600, 200)),
        element(4, 11, pts(650, 150, 850, 350)),
        element(4, 12, pts(500, 500, 80)),
        element(5, 8, words(2)), element(5, 7, words(30)), element(5, 6, words(3)),
        element(4, 3, pts(150, 750, 250, 750)),
        element(5, 6, words(4)), element(4, 3, pts(350, 750)),
        element(5, 10, words(2)), element(5, 15, words(40)), element(5, 14, words(1)),
        element(4, 4, pts(100, 50) + words(1) + string("First picture")),
        partitioned(4, 1, [pts(10, 10, 20, 20), pts(30, 30, 40), pts(40, 50, 50)]),
    ]), element(2, 6, words(0, 0, 1000, 800)) + element(2, 7, words(240, 240, 240)))
    p2 = picture("two", b"".join([
        element(5, 22, words(1)), element(5, 23, words(2)),
        element(4, 8, pts(100, 100) + words(1) + pts(300, 100) + words(1) + pts(200, 300) + words(3) +
                pts(400, 100) + words(1) + pts(600, 100) + words(1) + pts(500, 300) + words(2)),
        element(4, 9, pts(100, 400, 400, 700, 400, 400) + words(3, 2, 8) + words(1, 2, 3, 2, 1, 0)),
        element(4, 2, pts(700, 100, 900, 300, 700, 300, 900, 100)),
        element(4, 13, pts(600, 500, 700, 600, 800, 500)),
        element(4, 14, pts(600, 400, 700, 450, 800, 400) + words(1)),
        element(4, 15, pts(500, 600, 100, 0, 0, 100) + words(100)),
        element(4, 16, pts(500, 600, 0, -100, 100, 0) + words(100) + words(0)),
        element(4, 17, pts(800, 700, 900, 700, 800, 750)),
        element(4, 18, pts(800, 700, 900, 700, 800, 750, 100, 0, 0, 100)),
        element(4, 19, pts(800, 700, 900, 700, 800, 750, 0, 100, -100, 0) + words(1)),
        element(5, 18, words(2, 3) + words(0, 0, 0, 0)),
        element(5, 16, words(-1, 0, 0, 1)),
        element(4, 5, pts(300, 60, 200, 720) + words(0) + string("Restricted")),
        element(4, 6, words(1) + string(" and appended")),
    ]), element(2, 6, words(0, 0, 1000, 800)))
    p3 = picture("three", b"".join([
        element(5, 34, words(1) + words(0, 128, 0, 0, 0, 128)),
        element(5, 23, words(2)), element(5, 22, words(1)),
        element(4, 11, pts(100, 100, 900, 700)),
        element(5, 30, words(0)), element(4, 12, pts(500, 400, 200)),
        element(5, 30, words(1)), element(5, 24, words(5)), element(5, 22, words(3)),
        element(4, 11, pts(300, 300, 700, 500)),
    ]), element(2, 6, words(0, 0, 1000, 800)) + element(3, 3, words(3)) + element(3, 4, words(1)))
    return descriptor() + p1 + p2 + p3 + element(0, 2)


def metric():
    desc = element(2, 1, words(1, 0, 400)) + element(2, 2, words(1)) + element(2, 6, words(0, 1000, 2000, 0))
    body = b"".join([
        element(5, 4, bytes([200, 0, 0])), element(5, 3, words(4)),
        element(4, 1, pts(0, 0, 2000, 1000)),
        element(5, 22, words(1)), element(5, 23, bytes([0, 0, 200])),
        element(4, 7, pts(100, 100, 1900, 100, 1000, 900)),
        element(5, 17, words(2)), element(5, 15, words(60)),
        element(4, 4, pts(200, 500) + words(1) + string("Upward")),
    ])
    return (element(0, 1, string("metric")) + element(1, 7, words(8)) +
            element(1, 10, bytes([0, 0, 0, 255, 255, 255])) + picture("m", body, desc) + element(0, 2))


def cut():
    whole = pictures()
    return whole[: len(whole) * 2 // 3]


def main():
    os.makedirs(here, exist_ok=True)
    for name, data in [("pictures.cgm", pictures()), ("metric.cgm", metric()), ("cut.cgm", cut())]:
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
