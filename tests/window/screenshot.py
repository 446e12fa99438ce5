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


def read_png(path):
    """The pixels of an 8-bit RGBA or RGB PNG file (not interlaced), as
    rows of (red, green, blue, alpha) tuples."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    at, compressed, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: not 8-bit RGB or RGBA" % path)
    size = 4 if colour == 6 else 3
    raw = bytearray(zlib.decompress(b"".join(compressed)))
    stride = width * size
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        pixels = [tuple(line[x:x + size]) for x in range(0, stride, size)]
        rows.append([p if size == 4 else p + (255,) for p in pixels])
    return Image(width, height, rows)
