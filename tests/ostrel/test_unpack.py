"""unpack: decodings, offsets, repeated items, user functions and errors."""
import array
import unittest

import ostrel
from ostrel_cases import OstrelCase, after_prefix, hexbytes, host_order

NOT_ENOUGH = "not enough data"
BAD_RESULT = "bad result from user function"


class Decodings(OstrelCase):
    def test_items(self):
        cases = [
            ("b", "ff", (255,)), ("Lh", "ff ff", (65535,)), ("Bl", "ff ff ff ff", (-1,)),
            ("Bh", "01 02", (258,)), ("Lh", "01 02", (513,)),
            ("h", "01 02", (host_order(513, 258),)),
            ("Ll", "00 00 00 80", (-2 ** 31,)), ("Bl", "7f ff ff ff", (2 ** 31 - 1,)),
            ("Bf", "3f 80 00 00", (1.0,)), ("Lf", "00 00 80 3f", (1.0,)),
            ("Ld", "00 00 00 00 00 00 04 c0", (-2.5,)), ("Bd", "c0 04 00 00 00 00 00 00", (-2.5,)),
            ("Bf", "3d cc cc cd", (0.10000000149011612,)),
            ("c", "00", ("\0",)), ("cc", "41 ff", ("A", "\xff")),
            ("x", "99", ()), ("bxb", "01 02 03", (1, 3)),
            ("L2b", "01 02", ((1, 2),)), ("L1b", "01", ((1,),)), ("L0b", "01", (1,)),
            ("L3x", "01 02 03", ((),)),
            ("L(4 4)", "ab", (10, 11)), ("L2(4 4)", "ab cd", ((10, 11, 12, 13),)),
            ("B2hl", "00 01 00 02 00 00 00 03", ((1, 2), 3)),
        ]
        for fmt, data, values in cases:
            data = hexbytes(data)
            self.assertEqual(ostrel.unpack(fmt, data), (values, len(data)), fmt)

    def test_runs_of_pad_bytes(self):
        # Adjacent x's make one run that unpack steps over whole, before,
        # between and after values of every size, alone or beside a repeated
        # x; the pad bytes hold values of their own, so a run stepped over
        # short reads one of them. Each format also after a user function
        # (the walk item by item) and with its last byte missing.
        cases = [
            ("xxb", "aa bb 05", (5,)),
            ("xxxb", "aa bb cc 05", (5,)),
            ("bxxb", "01 aa bb 02", (1, 2)),
            ("Bxxh", "aa bb 01 02", (258,)),
            ("Lxxxxxl", "aa bb cc dd ee 01 02 03 04", (0x04030201,)),
            ("Bhxxxl", "00 07 aa bb cc 00 00 00 09", (7, 9)),
            ("xxc", "aa bb 41", ("A",)),
            ("Bxxf", "aa bb 3f 80 00 00", (1.0,)),
            ("Lxxxd", "aa bb cc 00 00 00 00 00 00 04 c0", (-2.5,)),
            ("x2xxb", "aa bb cc dd 05", ((), 5)),
            ("xx2xb", "aa bb cc dd 05", ((), 5)),
            ("bxx", "05 aa bb", (5,)),
            ("B(8)xx(8)", "01 aa bb 02", (1, 2)),
            # After a repeated group: the walk's own decoding of the run.
            ("2(8)xxxb", "01 02 aa bb cc 05", ((1, 2), 5)),
        ]
        walk = {"f": lambda values, data, position: ((), 0)}
        for fmt, data, values in cases:
            data = hexbytes(data)
            self.assertEqual(ostrel.unpack(fmt, data), (values, len(data)), fmt)
            self.assertEqual(ostrel.unpack(after_prefix(fmt, "[f]"), data, 0, walk),
                             (values, len(data)), fmt)
            self.assertEqual(ostrel.unpack(fmt, "\x99" + data, 1), (values, len(data)), fmt)
            with self.assertRaises(ValueError) as short:
                ostrel.unpack(fmt, data[:-1])
            self.assertTrue(str(short.exception).startswith(NOT_ENOUGH), fmt)

    def test_round_trip_of_negative_values(self):
        self.assertEqual(ostrel.unpack("hl", ostrel.pack("hl", (-1, -1))), ((65535, -1), 6))

    def test_offsets(self):
        self.assertEqual(ostrel.unpack("b", "\x07\x08", 1), ((8,), 1))
        self.assertEqual(ostrel.unpack("", "ab", 7), ((), 0))
        self.assertEqual(ostrel.unpack("2b", "abcd", 2), (((99, 100),), 2))
        self.assertFails(ValueError, NOT_ENOUGH, ostrel.unpack, "x", "ab", 3)
        self.assertFails(ValueError, NOT_ENOUGH, ostrel.unpack, "[f]", "ab", 3, {"f": None})
        self.assertFails(ValueError, "negative offset", ostrel.unpack, "b", "ab", -1)
        self.assertFails(ValueError, "negative offset", ostrel.unpack, "", "ab", -2 ** 31)
        self.assertRaises(OverflowError, ostrel.unpack, "b", "ab", 2 ** 31)

    def test_data_objects(self):
        self.assertEqual(ostrel.unpack("Bh", buffer("\x00\x01\x02", 1)), ((258,), 2))
        self.assertEqual(ostrel.unpack("Bh", array.array("B", [1, 2])), ((258,), 2))
        self.assertRaises(TypeError, ostrel.unpack, "b", 5)
        self.assertRaises(TypeError, ostrel.unpack, "b", None)

    def test_short_data(self):
        for fmt, data in [("x", ""), ("bx", "\x01"), ("h", "\x01"), ("l", "abc"),
                          ("f", "abc"), ("d", "abcdefg"), ("3b", "ab"), ("bb2h", "abcde"),
                          ("2(4 4)", "a")]:
            self.assertRaises(ValueError, ostrel.unpack, fmt, data)

    def test_argument_errors(self):
        for args in [(), ("b",), ("b", "a", "0"), ("b", "a", 0, []), ("b", "a", 0, {}, 1),
                     (None, "a")]:
            self.assertRaises(TypeError, ostrel.unpack, *args)


class UserFunctions(OstrelCase):
    def test_protocol(self):
        seen = []
        def f(result, data, position):
            seen.append((list(result), data, position))
            return ((1, 2), 3)
        data = "\x05abcZ"
        self.assertEqual(ostrel.unpack("b[f]c", data, 0, {"f": f}), ((5, 1, 2, "Z"), 5))
        self.assertEqual(seen, [([5], data, 1)])
        self.assertTrue(seen[0][1] is data)

    def test_results(self):
        cases = [(((), 0), ((), 0)), (((1, 2), 3), ((1, 2), 3)),
                 (((None,), 0), ((None,), 0))]
        for answer, expected in cases:
            self.assertEqual(ostrel.unpack("[f]", "abc", 0, {"f": lambda *a: answer}), expected)
        class T(tuple): pass
        self.assertEqual(ostrel.unpack("[f]", "a", 0, {"f": lambda *a: T((T((7,)), 1))}),
                         ((7,), 1))

    def test_bad_results(self):
        for answer in [[(), 0], ((), 0, 1), (5, 0), ((), "1"), ((), 1.0), None, (), ((),),
                       ([1], 1), ((), 2 ** 31)]:
            self.assertFails(ValueError, BAD_RESULT, ostrel.unpack, "[f]", "a", 0,
                             {"f": lambda *a: answer})

    def test_lookup_errors_and_raised_exceptions(self):
        self.assertFails(ValueError, "unknown user function", ostrel.unpack, "[f]", "")
        self.assertFails(ValueError, "unknown user function", ostrel.unpack, "[f]", "", 0, {})
        self.assertFails(ValueError, "not a callable function",
                         ostrel.unpack, "[f]", "", 0, {"f": 5})
        def boom(*a):
            raise KeyError("kept")
        self.assertFails(KeyError, None, ostrel.unpack, "[f]", "", 0, {"f": boom})

    def test_function_gets_the_list_itself(self):
        kept = []
        def f(result, data, position):
            kept.append(result)
            result.append("extra")
            return ((), 0)
        self.assertEqual(ostrel.unpack("b[f]b", "\x01\x02", 0, {"f": f}), ((1, "extra", 2), 2))
        # Inside a repetition the function sees the repetition's own list.
        kept[:] = []
        self.assertEqual(ostrel.unpack("b2[f]", "\x01", 0, {"f": f}),
                         ((1, ("extra", "extra")), 1))
        self.assertEqual(kept[0], ["extra", "extra"])
        # A failing call leaves a kept list as it stood.
        def g(result, data, position):
            kept.append(result)
            return None
        self.assertRaises(ValueError, ostrel.unpack, "b[g]", "\x09", 0, {"g": g})
        self.assertEqual(kept[-1], [9])

    def test_positions_moved_by_functions(self):
        skip = lambda n: {"f": lambda *a: ((), n)}
        self.assertEqual(ostrel.unpack("[f]b", "abc", 0, skip(2)), ((99,), 3))
        self.assertEqual(ostrel.unpack("b[f]", "abc", 0, skip(5)), ((97,), 6))
        self.assertFails(ValueError, NOT_ENOUGH, ostrel.unpack, "[f]x", "abc", 0, skip(4))
        self.assertEqual(ostrel.unpack("b[f]b", "abc", 0, skip(-1)), ((97, 97), 1))
        self.assertFails(ValueError, "user function moved before the start of the data",
                         ostrel.unpack, "b[f]", "abc", 0, skip(-2))
        self.assertFails(ValueError, "user function moved past the largest position",
                         ostrel.unpack, "b[f]", "abc", 0, skip(2 ** 31 - 1))
        self.assertEqual(ostrel.unpack("[f]", "abc", 3, {"f": lambda r, d, p: ((p,), 0)}),
                         ((3,), 0))

    def test_function_may_unpack_again(self):
        def f(result, data, position):
            values, used = ostrel.unpack("Bh", data, position)
            return values, used
        self.assertEqual(ostrel.unpack("b[f]b", "\x01\x00\x02\x03", 0, {"f": f}),
                         ((1, 2, 3), 4))

    def test_data_resized_by_a_function(self):
        data = array.array("B", [1, 2])
        def grow(result, d, position):
            d.extend([0] * 100000)
            return ((), 0)
        def shrink(result, d, position):
            del d[1:]
            return ((), 0)
        self.assertEqual(ostrel.unpack("b[g]bb", data, 0, {"g": grow}), ((1, 2, 0), 3))
        self.assertFails(ValueError, NOT_ENOUGH, ostrel.unpack, "[s]bb", data, 0, {"s": shrink})

    def test_data_and_format_moved_by_python_code(self):
        # Code run while the result pair is read or released, or a function
        # that grows the format's own array, moves the storage under the walk.
        data = array.array("B", [1] * 5000)
        grow = lambda *a: data.extend([2] * 10 ** 6)
        class Count(object):
            def __int__(self):
                grow()
                return 0
        class Dropped(object):
            def __int__(self):
                return 0
            def __del__(self):
                grow()
        fmt = array.array("c", "[g]" + "b" * 4000 + "l")
        def grow_format(*a):
            fmt.extend("x" * 10 ** 6)
            grow()
            return ((), 0)
        for funcs, format in [({"f": lambda *a: ((), Count())}, "[f]" + "b" * 4000 + "l"),
                              ({"f": lambda *a: ((), Dropped())}, "[f]" + "b" * 4000 + "l"),
                              ({"g": grow_format}, fmt)]:
            del data[5000:]
            values, used = ostrel.unpack(format, data, 998, funcs)
            self.assertEqual((values[-2:], used), ((1, host_order(0x02020101, 0x01010202)), 4004))
        pack_fmt = array.array("c", "[g]" + "x" * 4000)
        def grow_pack_format(v):
            pack_fmt.extend("b" * 10 ** 6)
            return ""
        self.assertEqual(ostrel.pack(pack_fmt, (1,), {"g": grow_pack_format}), "\0" * 4000)


if __name__ == "__main__":
    unittest.main()
