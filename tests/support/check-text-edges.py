#!/usr/bin/env python3
"""Checks screenshots for text cut at the bottom edge of the box that shows it:
check-text-edges.py BOXES...

Each line of a box list names a picture (a BMP beside the list), a name for the box and the
box's left, top, width and height in the picture. A box passes when it shows text (pixels
other than its background, the colour most of it has) and its bottom row is background
only: a glyph cut by the edge leaves its rows there. Exits 1 naming every box that fails."""
import collections
import os
import struct
import sys


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
    if bpp not in (24, 32):
        raise ValueError(f"{path}: {bpp} bits per pixel; 24 or 32 expected")
    stride = (width * bpp // 8 + 3) & ~3
    step = bpp // 8

    def pixel(x, y):
        row = height - 1 - y if height > 0 else y
        start = offset + row * stride + x * step
        return data[start:start + 3]

    return width, abs(height), pixel


def check_box(folder, picture, name, left, top, width, height):
    shot_width, shot_height, pixel = read_bmp(os.path.join(folder, picture))
    if width <= 0 or height <= 0 or left < 0 or top < 0 or left + width > shot_width or \
            top + height > shot_height:
        return f"{picture}: {name} ({left},{top} {width}x{height}) lies outside the picture"
    colours = collections.Counter(pixel(x, y) for y in range(top, top + height)
                                  for x in range(left, left + width))
    background, count = colours.most_common(1)[0]
    if count == width * height:
        return f"{picture}: {name} shows no text"
    bottom = top + height - 1
    cut = [x for x in range(left, left + width) if pixel(x, bottom) != background]
    if cut:
        return (f"{picture}: {name} is cut at its bottom edge (row {bottom}): "
                f"{len(cut)} text pixels from x={cut[0]} to x={cut[-1]}")
    return None


def main(lists):
    if not lists:
        sys.exit("usage: check-text-edges.py BOXES...")
    failures, boxes, cut = [], 0, 0
    for path in lists:
        folder = os.path.dirname(path)
        for number, line in enumerate(open(path), 1):
            fields = line.split()
            if not fields:
                continue
            if len(fields) != 6:
                failures.append(f"{path}:{number}: picture, name and four numbers expected")
                continue
            boxes += 1
            try:
                failure = check_box(folder, fields[0], fields[1], *map(int, fields[2:]))
            except (OSError, ValueError) as e:
                failure = str(e)
            if failure:
                failures.append(failure)
                cut += 1
    for failure in failures:
        print(failure)
    if boxes == 0:
        print("no boxes to check")
        return 1
    print(f"{boxes - cut} of {boxes} text boxes whole")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
