"""Screenshots of X windows without extra tools: reads the XWD files that
xwd writes (TrueColor, 24 or 32 bits a pixel) and writes PNG files."""
import struct
import zlib


class Image(object):
    """Pixels as rows of (red, green, blue) tuples."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        return self.rows[y][x]

    def region(self, left, top, right, bottom):
        """The pixels of the rectangle, clipped to the image."""
        out = []
        for y in range(max(top, 0), min(bottom, self.height)):
            out.extend(self.rows[y][max(left, 0):min(right, self.width)])
        return out


def _shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift, mask


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, _depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask,
     _bits_per_rgb, _entries, colours) = fields[:20]
    if bits_per_pixel not in (24, 32):
        raise ValueError("%s: %d bits a pixel" % (path, bits_per_pixel))
    at = header_size + 12 * colours
    size = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"
    masks = [_shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[at + y * bytes_per_line:at + y * bytes_per_line + width * size]
        if size == 4:
            values = struct.unpack(order + "%dI" % width, line)
        else:
            values = [struct.unpack(order + "I", line[i:i + 3] + b"\0" if order == "<"
                                    else b"\0" + line[i:i + 3])[0] for i in range(0, len(line), 3)]
        rows.append([tuple(((v >> s) & m) * 255 // m for s, m in masks) for v in values])
    return Image(width, height, rows)


def write_png(path, image):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + b"".join(struct.pack("BBB", *p) for p in row) for row in image.rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))
