"""ostrel benchmark: ns per call against the standard struct module and a
short pure-Python bit-field packer, in the same interpreter, and the time per
item as repeated records grow.

Run with scripts/bench. Figures are the best of several timing runs."""
import struct
import sys
import timeit

import ostrel

REPEATS = 5


def ns_per_call(func, min_time=0.2):
    number = 1
    while True:
        t = timeit.Timer(func).timeit(number)
        if t >= min_time / 4 or number >= 1 << 24:
            break
        number *= 4
    best = min(timeit.Timer(func).repeat(REPEATS, number))
    return best / number * 1e9


def py_pack_bits(widths, values):
    """MSB-first bit packer: the plain-Python way to do what a group does."""
    acc = 0
    total = 0
    for w, v in zip(widths, values):
        acc = (acc << w) | (v & ((1 << w) - 1))
        total += w
    return "".join([chr((acc >> s) & 255) for s in range(total - 8, -1, -8)])


def py_unpack_bits(widths, data):
    acc = 0
    for c in data:
        acc = (acc << 8) | ord(c)
    total = len(data) * 8
    out = []
    for w in widths:
        total -= w
        out.append((acc >> total) & ((1 << w) - 1))
    return out


def row(name, ours, theirs):
    print "%-34s %10.0f %10.0f %7.2f" % (name, ours, theirs, ours / theirs)


def flat_cases():
    rec = (200, 1000, 2000, 100000)
    bytes64 = tuple(range(64))
    bytes4096 = tuple([i & 127 for i in range(4096)])
    doubles = tuple([i * 1.5 for i in range(8)])
    d_rec = struct.pack(">BHHl", *rec)
    d64 = struct.pack("64B", *bytes64)
    d4096 = struct.pack("4096B", *bytes4096)
    d_dbl = struct.pack(">8d", *doubles)
    padded = "\0" * 100 + struct.pack(">Hl", 1000, 100000)
    f64 = "b" * 64
    f4096 = "b" * 4096
    fd = "B" + "d" * 8
    return [
        ("pack 4-field record Bbhhl",
         lambda: ostrel.pack("Bbhhl", rec), lambda: struct.pack(">BHHl", *rec)),
        ("unpack 4-field record Bbhhl",
         lambda: ostrel.unpack("Bbhhl", d_rec), lambda: struct.unpack(">BHHl", d_rec)),
        ("pack 64 bytes (flat format)",
         lambda: ostrel.pack(f64, bytes64), lambda: struct.pack("64B", *bytes64)),
        ("unpack 64 bytes (flat format)",
         lambda: ostrel.unpack(f64, d64), lambda: struct.unpack("64B", d64)),
        ("pack 64 bytes (64b)",
         lambda: ostrel.pack("64b", (bytes64,)), lambda: struct.pack("64B", *bytes64)),
        ("unpack 64 bytes (64b)",
         lambda: ostrel.unpack("64b", d64), lambda: struct.unpack("64B", d64)),
        ("pack 4096 bytes (flat format)",
         lambda: ostrel.pack(f4096, bytes4096), lambda: struct.pack("4096B", *bytes4096)),
        ("unpack 4096 bytes (flat format)",
         lambda: ostrel.unpack(f4096, d4096), lambda: struct.unpack("4096B", d4096)),
        ("pack 4096 bytes (4096b)",
         lambda: ostrel.pack("4096b", (bytes4096,)), lambda: struct.pack("4096B", *bytes4096)),
        ("unpack 4096 bytes (4096b)",
         lambda: ostrel.unpack("4096b", d4096), lambda: struct.unpack("4096B", d4096)),
        ("pack 8 doubles",
         lambda: ostrel.pack(fd, doubles), lambda: struct.pack(">8d", *doubles)),
        ("unpack 8 doubles",
         lambda: ostrel.unpack(fd, d_dbl), lambda: struct.unpack(">8d", d_dbl)),
        ("unpack hl at offset 100",
         lambda: ostrel.unpack("Bhl", padded, 100), lambda: struct.unpack_from(">Hl", padded, 100)),
    ]


def bit_cases():
    cases = []
    for widths, values in [((3, 5), (5, 17)), ((2, 6, 8), (3, 1, 200)),
                           ((1,) * 64, (1, 0) * 32)]:
        fmt = "(" + " ".join(map(str, widths)) + ")"
        data = ostrel.pack(fmt, values)
        assert data == py_pack_bits(widths, values)
        assert list(ostrel.unpack(fmt, data)[0]) == py_unpack_bits(widths, data)
        label = "%d fields" % len(widths) if len(widths) > 3 else fmt
        cases.append(("pack group " + label,
                      lambda fmt=fmt, values=values: ostrel.pack(fmt, values),
                      lambda widths=widths, values=values: py_pack_bits(widths, values)))
        cases.append(("unpack group " + label,
                      lambda fmt=fmt, data=data: ostrel.unpack(fmt, data),
                      lambda widths=widths, data=data: py_unpack_bits(widths, data)))
    return cases


def main():
    print "Python %s, ostrel.endian %s" % (sys.version.split()[0], ostrel.endian)
    print
    print "%-34s %10s %10s %7s" % ("flat formats", "ostrel ns", "struct ns", "ratio")
    for name, ours, theirs in flat_cases():
        row(name, ns_per_call(ours), ns_per_call(theirs))
    print
    print "%-34s %10s %10s %7s" % ("bit-field groups", "ostrel ns", "python ns", "ratio")
    for name, ours, theirs in bit_cases():
        row(name, ns_per_call(ours), ns_per_call(theirs))
    print
    print "%-34s %12s %12s" % ("repeated items (Bnh)", "pack ns/item", "unpack ns/item")
    for n in (10, 1000, 100000):
        values = (tuple([i & 0x7fff for i in xrange(n)]),)
        fmt = "B%dh" % n
        data = ostrel.pack(fmt, values)
        p = ns_per_call(lambda: ostrel.pack(fmt, values)) / n
        u = ns_per_call(lambda: ostrel.unpack(fmt, data)) / n
        print "%-34s %12.2f %12.2f" % ("n = %d" % n, p, u)


if __name__ == "__main__":
    main()
