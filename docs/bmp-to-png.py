#!/usr/bin/env python3
"""Converts the tour's BMP screenshots (24 or 32 bits per pixel, bottom-up or top-down) into
the PNG pictures of the README: bmp-to-png.py SOURCE.bmp TARGET.png"""
import struct
import sys
import zlib


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        sys.exit(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
    if bpp not in (24, 32):
        sys.exit(f"{path}: {bpp} bits per pixel; 24 or 32 expected")
    stride = (width * bpp // 8 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        line = data[start:start + width * bpp // 8]
        pixels = bytearray()
        for x in range(width):
            b, g, r = line[x * bpp // 8:x * bpp // 8 + 3]
            pixels += bytes((r, g, b))
        rows.append(bytes(pixels))
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    open(path, "wb").write(png)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: bmp-to-png.py SOURCE.bmp TARGET.png")
    write_png(sys.argv[2], *read_bmp(sys.argv[1]))
