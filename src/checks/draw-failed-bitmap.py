#!/usr/bin/env python3
"""Draws KwlFailed.bmp, the check processor's marker for a failed check: a red disc with
a white cross, 16 by 16 pixels, 8 bits per pixel with a 256-entry palette, on fuchsia
(the processor's transparent colour). Run it from anywhere; it writes beside itself."""
import os
import struct

SIZE = 16
FUCHSIA, RED, DARK_RED, WHITE = 0, 1, 2, 3
PALETTE = [(255, 0, 255), (220, 30, 30), (140, 0, 0), (255, 255, 255)]


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if d2 > 7.6 ** 2:
        return FUCHSIA
    if d2 > 6.4 ** 2:
        return DARK_RED
    on_cross = abs((x - cx) - (y - cy)) < 1.2 or abs((x - cx) + (y - cy)) < 1.2
    if on_cross and abs(x - cx) < 4 and abs(y - cy) < 4:
        return WHITE
    return RED


def bmp():
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    palette += b"\0" * (4 * 256 - len(palette))
    # Rows bottom-up; 16 bytes per row need no padding.
    rows = b"".join(bytes(pixel(x, y) for x in range(SIZE)) for y in reversed(range(SIZE)))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return header + info + palette + rows


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "KwlFailed.bmp"), "wb") as f:
        f.write(bmp())
