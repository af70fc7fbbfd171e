#!/usr/bin/env python3
"""Writes a minimal TrueType font of our own: one square glyph for the letters
and the two Chinese characters the font fuzz target draws, small enough for
the fuzzer to mutate every table of it.

    python3 fuzz/make_font_seed.py fuzz/corpus/fuzz_font_file/square.ttf
    python3 fuzz/make_font_seed.py --huge tests/fixtures/huge_glyph.ttf

--huge makes the square span the whole coordinate range on a 16-unit em, so
that at 100 px it is a box of some 200000 px a side.
"""
import struct
import sys

HUGE = "--huge" in sys.argv
UNITS = 16 if HUGE else 1000
SQUARE = (-32000, -32000, 32000, 32000) if HUGE else (100, 0, 600, 700)
CHARS = sorted({ord(c) for c in "Babyu3000"} | {0x6B4C, 0x8BCD})


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def square_glyph():
    # One contour of on-curve points, coordinates as 16-bit deltas.
    # Corners and the middles of the sides: every step fits a 16-bit delta.
    x0, y0, x1, y1 = SQUARE
    xm, ym = (x0 + x1) // 2, (y0 + y1) // 2
    points = [(x0, y0), (x0, ym), (x0, y1), (xm, y1), (x1, y1), (x1, ym), (x1, y0), (xm, y0)]
    header = struct.pack(">hhhhh", 1, x0, y0, x1, y1)
    body = struct.pack(">H", len(points) - 1) + struct.pack(">H", 0) + bytes([0x01] * len(points))
    xs = ys = b""
    px = py = 0
    for x, y in points:
        xs += struct.pack(">h", x - px)
        ys += struct.pack(">h", y - py)
        px, py = x, y
    glyph = header + body + xs + ys
    return glyph + b"\0" * (-len(glyph) % 4)


def cmap_table():
    segments = [(c, c, (1 - c) & 0xFFFF) for c in CHARS] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 ** (n.bit_length() - 1)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, n * 2, search * 2, search.bit_length() - 1, n * 2 - search * 2)
    sub += b"".join(struct.pack(">H", end) for _, end, _ in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", start) for start, _, _ in segments)
    sub += b"".join(struct.pack(">H", delta) for _, _, delta in segments)
    sub += b"\0\0" * n
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name_table():
    records, strings = [], b""
    for name_id, text in [(1, "Seed"), (2, "Regular"), (4, "Seed Regular"), (6, "Seed-Regular")]:
        encoded = text.encode("utf-16-be")
        records.append(struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(encoded), len(strings)))
        strings += encoded
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + b"".join(records) + strings


def font():
    glyph = square_glyph()
    tables = {
        b"cmap": cmap_table(),
        b"glyf": glyph,
        b"head": struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS,
                             0, 0, *SQUARE, 0, 8, 2, 1, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 700, 100, 100, 600,
                             1, 0, 0, 0, 0, 0, 0, 0, 2),
        b"hmtx": struct.pack(">HhHh", 500, 0, 700, 100),
        b"loca": struct.pack(">III", 0, 0, len(glyph)),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 8, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"name": name_table(),
        b"post": struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    n = len(tables)
    search = 2 ** (n.bit_length() - 1)
    out = struct.pack(">IHHHH", 0x00010000, n, search * 16, search.bit_length() - 1, n * 16 - search * 16)
    offset = 12 + 16 * n
    directory, data = b"", b""
    for tag in sorted(tables):
        table = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(table), offset + len(data), len(table))
        data += table + b"\0" * (-len(table) % 4)
    return out + directory + data


if __name__ == "__main__":
    with open(sys.argv[-1], "wb") as f:
        f.write(font())
