#!/usr/bin/env python3
"""Draws the tool button's icon: five staggered sheets, one per plate colour,
on white. Writes a 24 x 24 pixel, 24 bits per pixel, uncompressed .bmp file,
the form the button's bitmap resource takes.

Usage: make_button_icon.py OUTPUT.bmp
"""
import struct
import sys

SIZE = 24
WHITE = (255, 255, 255)
EDGE = (96, 96, 96)
# Back to front: each sheet lies on the one before, shifted right and down.
SHEETS = [
    (0, 174, 239),    # cyan
    (236, 0, 140),    # magenta
    (247, 148, 29),   # orange
    (35, 31, 32),     # black
    (181, 164, 214),  # lavender
]
SHEET_WIDTH = 11
SHEET_HEIGHT = 13
STEP_X = 3
STEP_Y = 2
LEFT = 1
TOP = 1


def draw():
    pixels = [[WHITE] * SIZE for _ in range(SIZE)]  # pixels[y][x], y = 0 at the top
    for index, colour in enumerate(SHEETS):
        left = LEFT + index * STEP_X
        top = TOP + index * STEP_Y
        for y in range(top, top + SHEET_HEIGHT):
            for x in range(left, left + SHEET_WIDTH):
                border = y in (top, top + SHEET_HEIGHT - 1) or x in (left, left + SHEET_WIDTH - 1)
                pixels[y][x] = EDGE if border else colour
    return pixels


def bmp_bytes(pixels):
    row_size = (SIZE * 3 + 3) // 4 * 4
    image_size = row_size * SIZE
    offset = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    # BITMAPINFOHEADER: positive height, so rows run bottom-up; BI_RGB.
    info_header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, image_size, 2835, 2835, 0, 0)
    rows = []
    for y in reversed(range(SIZE)):
        row = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in pixels[y])
        rows.append(row + b"\0" * (row_size - len(row)))
    return file_header + info_header + b"".join(rows)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(bmp_bytes(draw()))


if __name__ == "__main__":
    main()
