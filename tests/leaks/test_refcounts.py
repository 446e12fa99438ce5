"""Every module function, on each success path and each error path, run many
times under the debug interpreter: the total reference count and the number
of live local blocks end where they started."""
import array
import sys
import unittest

from leakcheck import drift, leaks, SLACK

import ostrel


def raiser(*args):
    raise KeyError("boom")


def repacker(value):
    return ostrel.pack("B2h", (value,))


def reunpacker(result, data, position):
    return ostrel.unpack("Bh", data, position)


def recursive_pack(value):
    return ostrel.pack("[f]", (value,), {"f": recursive_pack})


def recursive_unpack(result, data, position):
    return ostrel.unpack("[f]", data, position, {"f": recursive_unpack})


def mutating(result, data, position):
    result.append(object())
    del result[:1]
    return ((object(), [1]), 1)


FUNCS = {"s": lambda v: "ab", "e": lambda v: "", "i": lambda v: 5, "r": raiser,
         "n": 7, "p": repacker, "R": recursive_pack}
UFUNCS = {"ok": lambda r, d, p: ((1, "x"), 1), "bad": lambda r, d, p: [1],
          "neg": lambda r, d, p: ((), -5), "far": lambda r, d, p: ((), 2 ** 31 - 1),
          "r": raiser, "n": 7, "u": reunpacker, "m": mutating, "R": recursive_unpack}
DATA = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a"

# More format texts than the module's cache holds (256): calls with them in
# turn let compiled programs go, also while they run.
MANY = 4 * 256


def many_formats():
    for k in range(MANY):
        ostrel.unpack("b%d" % k, DATA)
        ostrel.pack("(4 4)%d" % k, (1, 2))


def flooding(*args):
    many_formats()
    return "f" if len(args) == 1 else ((1,), 1)


class MyStr(str):
    pass


FLOOD = {"f": flooding}

OSTREL_CASES = [
    # pack: success paths
    ("pack items", lambda: ostrel.pack("Bbchlfdx", (1, "a", 2, 3, 1.5, 2.5))),
    ("pack repeated", lambda: ostrel.pack("3h2(4 4)2[s]", ((1, 2, 3), (1, 2, 3, 4), (0, 0)), FUNCS)),
    ("pack group", lambda: ostrel.pack("(3 5)(32)(40)", (1, 2, -1, 5))),
    ("pack user functions", lambda: ostrel.pack("[s][e][p]", (1, 2, (3, 4)), FUNCS)),
    ("pack big record", lambda: ostrel.pack("300b", (tuple(range(300)),))),
    # pack: error paths
    ("pack argument error", lambda: ostrel.pack("b", [1])),
    ("pack not enough", lambda: ostrel.pack("bb", (1,))),
    ("pack bad type", lambda: ostrel.pack("bh", (1, 2L))),
    ("pack unknown character", lambda: ostrel.pack("bz", (1, 2))),
    ("pack nested not a tuple", lambda: ostrel.pack("b3h", (1, 2))),
    ("pack nested failure", lambda: ostrel.pack("b3h", (1, (1, 2, "x")))),
    ("pack unterminated", lambda: ostrel.pack("b2(4 4", (1, 2))),
    ("pack bogus group", lambda: ostrel.pack("b(4\t4)", (1, 2, 3))),
    ("pack group too big", lambda: ostrel.pack("(4 4)", (1, 99))),
    ("pack group overflow", lambda: ostrel.pack("(64)", (2 ** 40,))),
    ("pack group conversion", lambda: ostrel.pack("(8)", ("x",))),
    ("pack unknown function", lambda: ostrel.pack("[zz]", (1,), FUNCS)),
    ("pack not callable", lambda: ostrel.pack("[n]", (1,), FUNCS)),
    ("pack function raises", lambda: ostrel.pack("b[r]", (1, 2), FUNCS)),
    ("pack function returns int", lambda: ostrel.pack("b[i]", (1, 2), FUNCS)),
    ("pack recursion limit", lambda: ostrel.pack("[R]", (1,), FUNCS)),
    ("pack count too large", lambda: ostrel.pack("99999999999b", (1,))),
    # unpack: success paths
    ("unpack items", lambda: ostrel.unpack("Bbchlxd", DATA * 2)),
    ("unpack repeated", lambda: ostrel.unpack("3h2(4 4)3x", DATA)),
    ("unpack group", lambda: ostrel.unpack("(3 5)(32)(40)", DATA)),
    ("unpack user functions", lambda: ostrel.unpack("b[ok][u][m]b", DATA, 0, UFUNCS)),
    ("unpack repeated functions", lambda: ostrel.unpack("2[ok]", DATA, 1, UFUNCS)),
    ("unpack array data", lambda: ostrel.unpack("2h", array.array("B", [1, 2, 3, 4]))),
    ("unpack big record", lambda: ostrel.unpack("300b", "x" * 300)),
    # unpack: error paths
    ("unpack argument error", lambda: ostrel.unpack("b", 5)),
    ("unpack negative offset", lambda: ostrel.unpack("b", DATA, -1)),
    ("unpack not enough", lambda: ostrel.unpack("bbl", "\x01\x02\x03")),
    ("unpack offset past end", lambda: ostrel.unpack("b", DATA, 99)),
    ("unpack unknown character", lambda: ostrel.unpack("bz", DATA)),
    ("unpack nested failure", lambda: ostrel.unpack("b20h", DATA)),
    ("unpack group short", lambda: ostrel.unpack("b(16)", "\x01\x02")),
    ("unpack group misaligned", lambda: ostrel.unpack("b(3 4)", DATA)),
    ("unpack bogus group", lambda: ostrel.unpack("b(4\t4)", DATA)),
    ("unpack unknown function", lambda: ostrel.unpack("b[zz]", DATA, 0, UFUNCS)),
    ("unpack not callable", lambda: ostrel.unpack("b[n]", DATA, 0, UFUNCS)),
    ("unpack bad result", lambda: ostrel.unpack("b[bad]", DATA, 0, UFUNCS)),
    ("unpack function raises", lambda: ostrel.unpack("b[r]", DATA, 0, UFUNCS)),
    ("unpack moved before start", lambda: ostrel.unpack("b[neg]", DATA, 0, UFUNCS)),
    ("unpack moved too far", lambda: ostrel.unpack("b[far]", DATA, 0, UFUNCS)),
    ("unpack recursion limit", lambda: ostrel.unpack("[R]", DATA, 0, UFUNCS)),
]

# Formats that are compiled for the call alone (buffers, unicode texts,
# string subclasses), and formats that the cache lets go.
COMPILED_CASES = [
    ("pack array format", lambda: ostrel.pack(array.array("c", "B2hl"), ((1, 2), 3))),
    ("unpack array format", lambda: ostrel.unpack(array.array("c", "B2h[ok]"), DATA, 0, UFUNCS)),
    ("pack unicode format", lambda: ostrel.pack(u"b[s]", (1, 2), FUNCS)),
    ("unpack unicode format error", lambda: ostrel.unpack(u"b(3 4)", DATA)),
    ("pack buffer format error", lambda: ostrel.pack(buffer("x[zz]", 1), (1,), FUNCS)),
    ("unpack string subclass format", lambda: ostrel.unpack(MyStr("B3h"), DATA)),
    ("pack unicode format not ascii", lambda: ostrel.pack(u"\xe9", ())),
    ("formats let go from the cache", many_formats),
    ("pack programs let go while they run",
     lambda: ostrel.pack("b[f]2[f]b", (1, 2, (3, 4), 5), FLOOD)),
    ("unpack programs let go while they run", lambda: ostrel.unpack("b[f]2[f]h", DATA, 0, FLOOD)),
    ("unpack failing after its program is let go", lambda: ostrel.unpack("[f]z", DATA, 0, FLOOD)),
]

CASES = OSTREL_CASES + COMPILED_CASES


class NothingLeaks(unittest.TestCase):
    def test_every_case(self):
        sys.setrecursionlimit(200)
        self.assertEqual(leaks(CASES), [])

    def test_a_leak_is_seen(self):
        kept = []
        refs, blocks = drift(lambda: kept.append(object()))
        self.assertTrue(refs > SLACK, refs)


if __name__ == "__main__":
    unittest.main()
