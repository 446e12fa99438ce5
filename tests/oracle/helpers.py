"""The host side of the oracle's helpers case (case_helpers.cpp is the
Windows side): the same values, from the same seed, through halvern's
HIBYTE, LOBYTE, HIWORD, LOWORD, MAKELANGID and RGB."""

import sys

import halvern

INT_MAX = 2147483647
INT_MIN = -2147483648


class Random(object):
    """xorshift32, as oracle.h's oracle_random."""

    def __init__(self, seed):
        self.state = seed or 1

    def next(self):
        s = self.state
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.state = s
        return s

    def below(self, n):
        return self.next() % n


def signed(value):
    return value - 0x100000000 if value & 0x80000000 else value


def show(key, value):
    sys.stdout.write("%s: %d\n" % (key, value))


def main():
    r = Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    values = [0, 1, -1, 2, 255, 256, 564, 0x7F, 0x80, 0xFF, 0x100, 0x3FF, 0x400, 0x7FFF,
              0x8000, 0xFFFF, 0x10000, 0x1FFFF, 0x12345678, -0x8000, -0x8001, -256,
              -0x10000, INT_MAX, INT_MIN, INT_MIN + 1, 0x7FFF0000, -0x7FFF0000]
    edges = len(values)
    for i in range(500):
        values.append(signed(r.next()))
    for i, x in enumerate(values):
        at = "%s.%d.%d" % (i < edges and "edge" or "random", i, x)
        show("HIBYTE." + at, halvern.HIBYTE(x))
        show("LOBYTE." + at, halvern.LOBYTE(x))
        show("HIWORD." + at, halvern.HIWORD(x))
        show("LOWORD." + at, halvern.LOWORD(x))
    pairs = []
    for i in range(edges):
        for j in range(edges):
            pairs += [values[i], values[j]]
    for i in range(1000):
        a = values[r.below(len(values))]
        b = values[r.below(len(values))]
        pairs += [a, b]
    for k in range(0, len(pairs) - 1, 2):
        a, b = pairs[k], pairs[k + 1]
        at = "%d.%d.%d" % (k // 2, a, b)
        show("MAKELANGID." + at, halvern.MAKELANGID(a, b))
        c = values[(k // 2) % len(values)]
        show("RGB.%s.%d" % (at, c), halvern.RGB(a, b, c))


if __name__ == "__main__":
    main()
