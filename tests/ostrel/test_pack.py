"""pack: item encodings, repeated items, user functions, errors and their order."""
import sys
import unittest

import ostrel
from ostrel_cases import OstrelCase, after_prefix, hexbytes, host_order

BAD_TYPE = "bad argument type to pack"


class Encodings(OstrelCase):
    def test_items(self):
        cases = [
            ("Bh", (258,), "01 02"), ("Lh", (258,), "02 01"),
            ("h", (258,), host_order("02 01", "01 02")),
            ("Bl", (-2,), "ff ff ff fe"), ("Ll", (-2,), "fe ff ff ff"),
            ("b", (300,), "2c"), ("b", (-1,), "ff"), ("Bh", (-2,), "ff fe"),
            # The device's largest and smallest ints, made ints: where ints
            # have 32 bits, as on the device, 2 ** 31 - 1 is a long.
            ("Bh", (0x12345,), "23 45"), ("Bl", (int(2 ** 31 - 1),), "7f ff ff ff"),
            ("Bl", (int(-2 ** 31),), "80 00 00 00"),
            ("Bd", (1.0,), "3f f0 00 00 00 00 00 00"), ("Ld", (1.0,), "00 00 00 00 00 00 f0 3f"),
            ("Bf", (1.0,), "3f 80 00 00"), ("Lf", (1.0,), "00 00 80 3f"),
            ("Bf", (-2.5,), "c0 20 00 00"),
            ("c", ("\0",), "00"), ("c", ("\xff",), "ff"),
            ("x", (), "00"), ("2x", (), "00 00"), ("bx", (1, 2), "01 00"),
            ("xb", (5,), "00 05"),
            ("(4 4)", (1, 2), "12"),
            ("B2hl", ((1, 2), 3), "00 01 00 02 00 00 00 03"),
        ]
        for fmt, values, expected in cases:
            self.assertEqual(ostrel.pack(fmt, values), hexbytes(expected), (fmt, values))

    def test_runs_of_pad_bytes(self):
        # Adjacent x's make one run of zero bytes, before, between and after
        # values, alone or beside a repeated x; each format also after a
        # user function (the walk item by item).
        cases = [
            ("xxb", (5,), "00 00 05"),
            ("xxxb", (5,), "00 00 00 05"),
            ("bxxb", (1, 2), "01 00 00 02"),
            ("Bxxh", (258,), "00 00 01 02"),
            ("Lxxxxxl", (0x04030201,), "00 00 00 00 00 01 02 03 04"),
            ("Bhxxxl", (7, 9), "00 07 00 00 00 00 00 00 09"),
            ("xxc", ("A",), "00 00 41"),
            ("x2xxb", (5,), "00 00 00 00 05"),
            ("bxx", (5,), "05 00 00"),
            ("B(8)xx(8)", (1, 2), "01 00 00 02"),
        ]
        walk = {"f": lambda value: ""}
        for fmt, values, expected in cases:
            self.assertEqual(ostrel.pack(fmt, values), hexbytes(expected), fmt)
            self.assertEqual(ostrel.pack(after_prefix(fmt, "[f]"), (None,) + values, walk),
                             hexbytes(expected), fmt)

    def test_subtypes_are_accepted(self):
        class MyInt(int): pass
        class MyFloat(float): pass
        class MyStr(str): pass
        class MyTuple(tuple): pass
        class MyDict(dict): pass
        self.assertEqual(ostrel.pack("Bhdc", MyTuple((MyInt(258), MyFloat(0.0), MyStr("a")))),
                         "\x01\x02" + "\0" * 8 + "a")
        self.assertEqual(ostrel.pack("[f]", (1,), MyDict(f=lambda v: "z")), "z")

    def test_bad_types(self):
        cases = [("b", 1L), ("h", 0L), ("l", 5L), ("b", 1.0), ("b", "a"), ("l", None),
                 ("d", 1), ("f", 1), ("d", "1"), ("c", "ab"), ("c", ""), ("c", 65),
                 ("c", u"a"),
                 # Beyond the 32-bit range: a long where ints have 32 bits, as
                 # on the device; an int of a 64-bit runtime, refused as the
                 # long it would be on the device.
                 ("b", 2 ** 31), ("h", -2 ** 31 - 1), ("l", 2 ** 32)]
        for code, value in cases:
            self.assertFails(ValueError, BAD_TYPE, ostrel.pack, code, (value,))

    def test_the_runtimes_largest_int(self):
        # Where ints have 32 bits, as on the device, it is the device's
        # largest int; a 64-bit runtime's is beyond the device's range.
        if sys.maxint == 2 ** 31 - 1:
            self.assertEqual(ostrel.pack("Bl", (sys.maxint,)), hexbytes("7f ff ff ff"))
        else:
            self.assertFails(ValueError, BAD_TYPE, ostrel.pack, "l", (sys.maxint,))


class RepeatedItems(OstrelCase):
    def test_repeated_item_takes_one_tuple(self):
        self.assertEqual(ostrel.pack("3b", ((1, 2, 3),)), "\x01\x02\x03")
        self.assertEqual(ostrel.pack("1b", ((9,),)), "\x09")
        self.assertEqual(ostrel.pack("0b", (9,)), "\x09")
        # Extra values in the repeated tuple are ignored.
        self.assertEqual(ostrel.pack("2bb", ((1, 2, 3), 4)), "\x01\x02\x04")
        self.assertEqual(ostrel.pack("2(4 4)b", ((1, 2, 3, 4), 5)), "\x12\x34\x05")
        self.assertEqual(ostrel.pack("3x", ()), "\0\0\0")

    def test_repeated_item_needs_a_tuple(self):
        self.assertFails(TypeError, "argument 2 must be tuple, not int",
                         ostrel.pack, "3b", (1, 2, 3))
        self.assertFails(TypeError, "argument 2 must be tuple, not list",
                         ostrel.pack, "1b", ([1],))
        self.assertFails(TypeError, "argument 2 must be tuple, not None",
                         ostrel.pack, "1b", (None,))
        self.assertFails(ValueError, "not enough arguments for pack",
                         ostrel.pack, "3b", ((1, 2),))

    def test_repeated_references_share_the_functions(self):
        g = {"f": lambda v: "%d;" % v}
        self.assertEqual(ostrel.pack("2[f]", ((1, 2),), g), "1;2;")
        self.assertFails(ValueError, "unknown user function", ostrel.pack, "2[f]", ((1, 2),))


class UserFunctions(OstrelCase):
    def test_function_results(self):
        calls = []
        def f(*args):
            calls.append(args)
            return "ab"
        self.assertEqual(ostrel.pack("b[f]b", (1, "v", 2), {"f": f}), "\x01ab\x02")
        self.assertEqual(calls, [("v",)])
        self.assertEqual(ostrel.pack("[e]", (0,), {"e": lambda v: ""}), "")
        class S(str): pass
        self.assertEqual(ostrel.pack("[s]", (0,), {"s": lambda v: S("q")}), "q")

    def test_function_errors(self):
        def boom(v):
            raise KeyError("boom")
        cases = [
            ({}, "unknown user function"),
            (None, "unknown user function"),
            ({"g": str}, "unknown user function"),
            ({"f": 5}, "not a callable function"),
            ({"f": lambda v: 5}, "user function did not return a string"),
            ({"f": lambda v: u"x"}, "user function did not return a string"),
            ({"f": lambda v: None}, "user function did not return a string"),
            ({"f": boom}, "user function did not return a string"),
            ({"f": lambda: "no argument taken"}, "user function did not return a string"),
        ]
        for funcs, message in cases:
            args = ("[f]", (1,)) if funcs is None else ("[f]", (1,), funcs)
            self.assertFails(ValueError, message, ostrel.pack, *args)

    def test_function_may_pack_again(self):
        inner = lambda v: ostrel.pack("B2h", (v,))
        self.assertEqual(ostrel.pack("b[f]b", (7, (1, 2), 8), {"f": inner}),
                         hexbytes("07 00 01 00 02 08"))

    def test_function_removing_itself(self):
        funcs = {}
        def f(v):
            del funcs["f"]
            return "ok"
        funcs["f"] = f
        del f
        self.assertEqual(ostrel.pack("[f]", (1,), funcs), "ok")


class Arguments(OstrelCase):
    def test_argument_errors(self):
        cases = [(), ("b",), ("b", [1]), (1, (1,)), ("b", (1,), []), ("b", (1,), {}, 4)]
        for args in cases:
            self.assertRaises(TypeError, ostrel.pack, *args)
        self.assertFails(TypeError, "pack() takes no keyword arguments",
                         lambda: ostrel.pack("b", values=(1,)))
        # The runtime's own conversion errors pass through unchanged.
        self.assertRaises(UnicodeEncodeError, ostrel.pack, u"\u1234", (1,))

    def test_order_of_checks(self):
        # The value is taken, then the character judged, then the value's type.
        self.assertFails(ValueError, "not enough arguments for pack", ostrel.pack, "(4 4", ())
        self.assertFails(ValueError, "unterminated bitfield description",
                         ostrel.pack, "(4 4", (1,))
        self.assertFails(ValueError, "unterminated user function name",
                         ostrel.pack, "[f", ("x",))
        self.assertFails(ValueError, "unterminated bit field", ostrel.pack, "2(4 4", ("x",))
        self.assertFails(ValueError, BAD_TYPE, ostrel.pack, "bz", ("x", 1))

    def test_failed_call_returns_nothing_partial(self):
        self.assertFails(ValueError, BAD_TYPE, ostrel.pack, "bbbh", (1, 2, 3, "x"))
        # A later call starts afresh.
        self.assertEqual(ostrel.pack("b", (1,)), "\x01")


if __name__ == "__main__":
    unittest.main()
