#!/usr/bin/env python
# Draws the program's emblem, a kestrel perched on a branch, and writes the
# two icon files that kestrune.rc embeds: kestrune32.ico (32 x 32) and
# kestrune16.ico (16 x 16), each one image of 4 bits per pixel on the
# standard 16-colour palette with a 1-bit transparency mask.
#
# Run it from this folder after changing the drawings; the .ico files are
# kept in the repository so that a build needs no generator.
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# Drawing characters: '.' is transparent, the others are palette indexes.
COLOURS = {
    'k': 0,   # black: eye, spots, bill tip, flight feathers
    'r': 1,   # dark red: the rufous back
    'o': 3,   # olive: the branch
    'n': 4,   # navy: wing tips
    's': 7,   # silver: pale breast
    'g': 8,   # grey: head and tail
    'y': 11,  # yellow: cere, eye ring and feet
    'w': 15,  # white: cheek and throat
}

KESTREL_32 = """
................................
................................
...........gggg.................
.........gggggggg...............
........ggggggggggg.............
.......gyygggggggggg............
......yykygwwggggggr............
.....kyyyywwwkgggrrrr...........
.....kk..wwwwkrrrrrrrr..........
.........wwwsskrrkrrrrr.........
........wwsssskrrrrrkrrr........
........wwsksssrkrrrrrrrr.......
........wssssskrrrrkrrrrnr......
........wsskssssrrkrrrrrnnr.....
.........sssssksrrrrrkrrnnr.....
.........sksssssrrkrrrrnnnr.....
..........ssssksrrrrrrrnnng.....
..........sskssssrrrkrnnngg.....
...........sssssssrrrrnnnggg....
............ssssssrrrnnnggggg...
.............sssyyrrnnnggggggg..
..............yy.yynnn.gggggggg.
..ooooooooooooyyyyyooooggkgggkgg
.oooooooooooooooooooooo.gggggggg
..oo.......oo..........ggkgggkg.
...........oo...........gggggg..
............oo..........gkggkg..
............oo...........gggg...
.............oo.................
..............o.................
................................
................................
"""

KESTREL_16 = """
................
.....gggg.......
....gyggggg.....
...kykgwggrr....
...k..wwkrrrr...
.....wssrkrrrr..
.....sskrrkrrnr.
.....ssssrrrrnr.
......sksrrkrnn.
......ssssrrnngg
.......sssrnnggg
........yy.n.ggg
.ooooooyyyooogkg
..oo...oo....ggg
........oo......
................
"""


def rows_of(drawing, size):
    rows = [line for line in drawing.strip("\n").split("\n")]
    assert len(rows) == size, len(rows)
    for row in rows:
        assert len(row) == size, (len(row), row)
    return rows


def icon_image(drawing, size):
    """The icon's DIB: header, palette, colour bits, mask bits."""
    rows = rows_of(drawing, size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    colour_stride = (size * 4 + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    # DIB rows run from the bottom up.
    for row in reversed(rows):
        line = bytearray(colour_stride)
        bits = bytearray(mask_stride)
        for x, ch in enumerate(row):
            if ch == '.':
                index = 0
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                index = COLOURS[ch]
            if x % 2 == 0:
                line[x // 2] |= index << 4
            else:
                line[x // 2] |= index
        colour += line
        mask += bits
    image = header + palette + bytes(colour) + bytes(mask)
    # biSizeImage: the colour and mask bits together.
    image = image[:20] + struct.pack("<I", len(colour) + len(mask)) + image[24:]
    return image


def icon_file(drawing, size):
    image = icon_image(drawing, size)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    for name, drawing, size, expected in (("kestrune32.ico", KESTREL_32, 32, 744),
                                          ("kestrune16.ico", KESTREL_16, 16, 296)):
        data = icon_file(drawing, size)
        assert len(data) - 22 == expected, len(data) - 22
        with open(name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
