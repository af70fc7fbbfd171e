#!/usr/bin/env python3
"""Writes shapes whose bytes declare far more than they hold, for
bench/shape_bombs.sh:
  text-200.png  a 64x64 PNG with 200 zTXt chunks of 7 MB of text each
  text-50.png   the same with 50 chunks
  huge.gif      a GIF declaring a 16000x16000 screen and image
  huge.bmp      a BMP declaring 16000x16000 24-bit pixels, holding 64 bytes of them
usage: make_bomb_shapes.py DIR"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def text_png(chunks):
    side = 64
    rows = b"".join(b"\0" + (b"\0\0\0" if side // 4 <= y < 3 * side // 4 else b"\xff\xff\xff") * side
                    for y in range(side))
    text = zlib.compress(b" " * (7 << 20), 9)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
    for i in range(chunks):
        out += chunk(b"zTXt", b"Comment%d\0\0" % i + text)
    return out + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def huge_gif(side):
    size = struct.pack("<HH", side, side)
    return (b"GIF89a" + size + b"\x80\0\0" + b"\0" * 6 + b"," + b"\0" * 4 + size + b"\0"
            + b"\x02\x02\x4c\x01\0;")


def huge_bmp(side):
    pixels = b"\0" * 64
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, 0, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def main():
    folder = sys.argv[1]
    for name, data in (("text-200.png", text_png(200)), ("text-50.png", text_png(50)),
                       ("huge.gif", huge_gif(16000)), ("huge.bmp", huge_bmp(16000))):
        with open(f"{folder}/{name}", "wb") as out:
            out.write(data)


main()
