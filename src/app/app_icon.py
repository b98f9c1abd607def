#!/usr/bin/env python3
"""Writes the application icon: the tray's terminal picture at 16, 24, 32 and 48 pixels.

    app_icon.py OUTPUT.ico

The picture is the one TrayPictures() draws (tray_pictures.cpp): rectangles on
a 32-pixel grid, in the same order and colours; change both together. At 32
pixels every rectangle falls on whole pixels, so that size equals the tray
icon; the other sizes take each pixel's covered share of every rectangle.
"""

import struct
import sys

GRID = 32
SIZES = (16, 24, 32, 48)

BODY = 0xFF2B3A4A
SCREEN = 0xFFE8F4E8
BAR = 0xFF101010
KEY = 0xFFB8C4D0


def terminal():
    """(left, top, right, bottom, 0xAARRGGBB) on the 32 grid, painted in order."""
    rects = [(8, 1, 24, 31, BODY), (10, 4, 22, 16, SCREEN)]
    rects += [(x, 6, x + 1, 14, BAR) for x in (11, 12, 14, 16, 17, 19, 20)]
    for row in range(3):
        for col in range(3):
            x, y = 11 + col * 4, 19 + row * 4
            rects.append((x, y, x + 3, y + 2, KEY))
    return rects


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def render(size):
    """Rows top first of (b, g, r, a) bytes."""
    scale = GRID / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            # Premultiplied, each rectangle laid over what is below by its coverage.
            r = g = b = a = 0.0
            for left, top, right, bottom, colour in terminal():
                cover = overlap(px * scale, (px + 1) * scale, left, right) * overlap(
                    py * scale, (py + 1) * scale, top, bottom
                ) / (scale * scale)
                if cover <= 0:
                    continue
                sr, sg, sb = (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF
                r = cover * sr + (1 - cover) * r
                g = cover * sg + (1 - cover) * g
                b = cover * sb + (1 - cover) * b
                a = cover + (1 - cover) * a
            if a > 0:
                r, g, b = r / a, g / a, b / a
            row.append(tuple(min(255, int(round(v))) for v in (b, g, r, a * 255)))
        rows.append(row)
    return rows


def dib(size):
    """A 32-bit icon image: header, colour rows bottom first, then the AND mask."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes(v for pixel in row for v in pixel) for row in reversed(rows))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def icon():
    images = [dib(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: app_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(icon())


if __name__ == "__main__":
    main()
