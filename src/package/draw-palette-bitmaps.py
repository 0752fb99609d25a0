#!/usr/bin/env python3
"""Draws the palette pictures of the package's seven components into palette/, one BMP per
class, named by the class name in upper case (the design environment looks them up so).
Each is 24 by 24 pixels on a fuchsia background, the loggers' at 4 bits per pixel with the
standard 16-colour VGA palette (in Windows' order), the check processor's at 8 bits per
pixel with a 256-entry palette (the 16 colours, a 6x6x6 colour cube and a grey ramp).
Run it from anywhere; it writes beside itself."""
import os
import struct

SIZE = 24

# The standard 16-colour palette in Windows' order.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
(BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
 GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE) = range(16)
BACKGROUND = FUCHSIA

CUBE_LEVELS = [0, 51, 102, 153, 204, 255]
PALETTE_256 = (VGA + [(r, g, b) for r in CUBE_LEVELS for g in CUBE_LEVELS for b in CUBE_LEVELS]
               + [(8 + 10 * i, 8 + 10 * i, 8 + 10 * i) for i in range(24)])


def cube(r, g, b):
    """Index of the 8-bit palette's colour-cube entry; r, g, b are levels 0 to 5."""
    return 16 + 36 * r + 6 * g + b


class Canvas:
    def __init__(self):
        self.px = [[BACKGROUND] * SIZE for _ in range(SIZE)]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px[y][x] = c

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0, c)
        self.rect(x0, y1, x1, y1, c)
        self.rect(x0, y0, x0, y1, c)
        self.rect(x1, y0, x1, y1, c)

    def where(self, inside, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(x, y):
                    self.px[y][x] = c

    def disc(self, cx, cy, rx, ry, c):
        self.where(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, c)

    def stroke(self, x0, y0, x1, y1, width, c):
        """A straight stroke: every pixel whose centre lies within width/2 of the segment."""
        def near(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
        self.where(near, c)


def exception_log(c):
    # A page with a folded corner and text lines, a red exclamation mark over its corner.
    c.rect(3, 1, 16, 22, WHITE)
    c.frame(3, 1, 16, 22, BLACK)
    for i in range(4):
        c.rect(17 - 4 + i, 1, 16, 1 + i, BACKGROUND)
        c.px[1 + i][17 - 4 + i] = BLACK
    c.rect(12, 5, 16, 5, BLACK)
    c.rect(12, 1, 12, 5, BLACK)
    for y in (8, 11, 14):
        c.rect(5, y, 13, y, GRAY)
    c.disc(16.5, 16.5, 6.5, 6.5, MAROON)
    c.disc(16.5, 16.5, 5.5, 5.5, RED)
    c.rect(16, 12, 17, 17, WHITE)
    c.rect(16, 19, 17, 20, WHITE)


def app_log(c):
    # An application window: title bar with a close box, menu line and client area.
    c.rect(1, 3, 22, 20, SILVER)
    c.frame(1, 3, 22, 20, BLACK)
    c.rect(2, 4, 21, 7, NAVY)
    c.rect(18, 5, 20, 6, RED)
    c.rect(3, 5, 9, 6, WHITE)
    c.rect(3, 9, 20, 18, WHITE)
    c.frame(3, 9, 20, 18, GRAY)
    for y in (11, 13, 15):
        c.rect(5, y, 16, y, TEAL)


def dataset_log(c):
    # A database cylinder with two bands.
    top, bottom, cx, rx, ry = 5, 18, 11.5, 7.5, 3
    c.disc(cx, bottom, rx, ry, BLACK)
    c.rect(4, top, 19, bottom, BLACK)
    c.disc(cx, bottom, rx - 1, ry - 1, TEAL)
    c.rect(5, top, 18, bottom, TEAL)
    for band in (10, 14):
        c.where(lambda x, y, b=band: abs(((x - cx) / (rx - 1)) ** 2 +
                                         ((y - b) / (ry - 1)) ** 2 - 1) < 0.35 and y >= b
                and 5 <= x <= 18, AQUA)
    c.disc(cx, top, rx, ry, BLACK)
    c.disc(cx, top, rx - 1, ry - 1, AQUA)


def file_log(c):
    # A yellow folder with an eye watching it.
    c.rect(2, 4, 9, 7, OLIVE)
    c.rect(3, 5, 8, 7, YELLOW)
    c.rect(1, 7, 22, 20, OLIVE)
    c.rect(2, 8, 21, 19, YELLOW)
    c.disc(11.5, 14, 7, 4, BLACK)
    c.disc(11.5, 14, 6, 3, WHITE)
    c.disc(11.5, 14, 2.6, 2.6, BLUE)
    c.disc(11.5, 14, 1.2, 1.2, BLACK)


def nt_event_log(c):
    # A list of events: a header and four rows, each with its type's colour.
    c.rect(2, 2, 21, 21, WHITE)
    c.frame(2, 2, 21, 21, BLACK)
    c.rect(3, 3, 20, 5, NAVY)
    for row, kind in enumerate((RED, YELLOW, BLUE, RED)):
        y = 8 + 3 * row
        c.rect(4, y, 6, y + 1, kind)
        c.rect(9, y, 19, y, GRAY)
    c.rect(4, 19, 19, 19, SILVER)


def registry_log(c):
    # Three registry cubes, two below and one on top.
    def box(ox, oy):
        c.rect(ox, oy + 2, ox + 6, oy + 8, BLUE)
        for k in range(2):
            c.rect(ox + 2 - k, oy + k, ox + 8 - k, oy + k, AQUA)
            c.rect(ox + 7 + k, oy + 1 - k, ox + 7 + k, oy + 7 - k, NAVY)
    box(2, 13)
    box(13, 13)
    box(7, 3)


def check_processor(c):
    # A form with two edit fields, one passed (green tick), one failed (red cross).
    c.rect(1, 2, 22, 21, cube(4, 4, 4))
    c.frame(1, 2, 22, 21, BLACK)
    for x in range(2, 22):
        c.rect(x, 3, x, 6, cube(0, 0, 2 + (x - 2) * 3 // 20))
    c.rect(3, 4, 8, 5, WHITE)
    for y0 in (9, 15):
        c.rect(3, y0, 13, y0 + 3, WHITE)
        c.frame(3, y0, 13, y0 + 3, GRAY)
        c.rect(5, y0 + 1, 9, y0 + 2, 232 + 10)
    c.stroke(15.5, 10, 17.5, 12.5, 1.9, cube(0, 4, 0))
    c.stroke(17.5, 12.5, 21, 7.5, 1.9, cube(0, 4, 0))
    c.stroke(16, 15, 20.5, 19.5, 1.9, cube(5, 0, 0))
    c.stroke(16, 19.5, 20.5, 15, 1.9, cube(5, 0, 0))


PICTURES = [("TKWEXCEPTIONLOG", exception_log, 4), ("TKWAPPLOG", app_log, 4),
            ("TKWDATASETLOG", dataset_log, 4), ("TKWFILELOG", file_log, 4),
            ("TKWNTEVENTLOG", nt_event_log, 4), ("TKWREGISTRYLOG", registry_log, 4),
            ("TKWLCHECKPROCESSOR", check_processor, 8)]


def row_bytes(row, bits):
    if bits == 8:
        data = bytes(row)
    else:
        data = bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
    return data + b"\0" * (-len(data) % 4)


def bmp(canvas, bits):
    colours = VGA if bits == 4 else PALETTE_256
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    rows = b"".join(row_bytes(canvas.px[y], bits) for y in reversed(range(SIZE)))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, bits, 0, len(rows), 2835, 2835,
                       len(colours), 0)
    return header + info + palette + rows


if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "palette")
    os.makedirs(folder, exist_ok=True)
    for name, draw, bits in PICTURES:
        canvas = Canvas()
        draw(canvas)
        with open(os.path.join(folder, name + ".bmp"), "wb") as f:
            f.write(bmp(canvas, bits))
