"""The format language shared by pack and unpack: registration, byte-order
prefix, repeat counts, item texts and the format-level errors."""
import sys
import unittest

import ostrel
from ostrel_cases import OstrelCase, hexbytes, host_order


class Registration(OstrelCase):
    def test_module_surface(self):
        self.assertEqual(ostrel.endian, sys.byteorder)
        self.assertEqual(ostrel.__doc__, None)
        self.assertEqual(sorted(n for n in dir(ostrel) if not n.startswith("__")),
                         ["endian", "pack", "unpack"])

    def test_no_prefix_and_N_use_host_order(self):
        little, big = "02 01 01 00 00 00", "01 02 00 00 00 01"
        host = host_order(little, big)
        for fmt, octets in [("hl", host), ("Nhl", host), ("Lhl", little), ("Bhl", big)]:
            self.assertEqual(ostrel.pack(fmt, (258, 1)), hexbytes(octets), fmt)
            self.assertEqual(ostrel.unpack(fmt, hexbytes(octets)), ((258, 1), 6), fmt)


class Walk(OstrelCase):
    def test_formats_without_items(self):
        for fmt in ("", "B", "L", "N", "L3", "12", "\0h", "B\0zzz"):
            self.assertEqual(ostrel.pack(fmt, (1, 2)), "", fmt)
            self.assertEqual(ostrel.unpack(fmt, "abc", 2), ((), 0), fmt)

    def test_embedded_nul_ends_the_format(self):
        self.assertEqual(ostrel.pack("Bh\0zz", (258,)), hexbytes("01 02"))
        self.assertEqual(ostrel.unpack("b\0(", "\x05"), ((5,), 1))
        # A group or reference cut by the NUL is unterminated.
        self.assertFails(ValueError, "unterminated bitfield description",
                         ostrel.pack, "(8\0)", (1,))
        self.assertFails(ValueError, "unterminated user function name",
                         ostrel.unpack, "[f\0]", "", 0, {"f": None})

    def test_repeat_counts(self):
        self.assertEqual(ostrel.pack("0b", (7,)), "\x07")
        self.assertEqual(ostrel.pack("12b", (tuple(range(12)),)), "".join(map(chr, range(12))))
        self.assertEqual(ostrel.unpack("L0b", "\x01"), ((1,), 1))
        self.assertEqual(ostrel.unpack("L1b", "\x01"), (((1,),), 1))
        self.assertEqual(ostrel.unpack("012b", "x" * 12), ((tuple([120] * 12),), 12))

    def test_sub_format_keeps_resolved_order(self):
        self.assertEqual(ostrel.pack("B3h", ((1, 2, 3),)), hexbytes("00 01 00 02 00 03"))
        self.assertEqual(ostrel.pack("3h", ((1, 2, 3),)),
                         hexbytes(host_order("01 00 02 00 03 00", "00 01 00 02 00 03")))
        self.assertEqual(ostrel.unpack("B2(4 4)", "\xab\xcd"), (((10, 11, 12, 13),), 2))
        g = {"f": lambda v: "<%d>" % v}
        self.assertEqual(ostrel.pack("2[f]", ((1, 2),), g), "<1><2>")

    def test_unknown_characters(self):
        # Prefix letters after the first position, blanks, stray brackets,
        # letters that are not item codes; with and without a count.
        for fmt in ("bB", "bL", "bN", "b b", "b)", "b]", "bz", "b3z", "b3 ", "b2)", "bH"):
            self.assertFails(ValueError, "unknown format character",
                             ostrel.pack, fmt, (1, 2))
            self.assertFails(ValueError, "unknown format character",
                             ostrel.unpack, fmt, "\x01\x02")

    def test_group_and_reference_texts(self):
        cases = [
            ("2(4 4", "unterminated bit field"),
            ("(4 4", "unterminated bitfield description"),
            ("(", "unterminated bitfield description"),
            ("(4\t4)", "bogus character in bitfield description"),
            ("(4,4)", "bogus character in bitfield description"),
            ("(4 4]", "bogus character in bitfield description"),
            ("[f", "unterminated user function name"),
            ("3[f", "unterminated user function name"),
            ("[f]]", "unknown format character"),
        ]
        f = {"f": lambda *a: ((), 0)}
        for fmt, message in cases:
            self.assertFails(ValueError, message, ostrel.unpack, fmt, "\x00\x00", 0, f)

    def test_width_lists_for_unusual_spacing(self):
        # Every blank ends a width; widths of 0 take a value and no bits.
        cases = [("(3 5)", (5, 17), "\xb1"), ("(3  5)", (5, 0, 17), "\xb1"),
                 ("( 8)", (0, 7), "\x07"), ("(8 )", (7, 0), "\x07"),
                 ("()", (0,), ""), ("(16)", (258,), "\x01\x02")]
        for fmt, values, octets in cases:
            self.assertEqual(ostrel.pack(fmt, values), octets, fmt)
            self.assertEqual(ostrel.unpack(fmt, octets), (values, len(octets)), fmt)

    def test_function_names(self):
        seen = []
        def remember(name):
            def f(v):
                seen.append((name, v))
                return ""
            return f
        funcs = {"": remember(""), "a b 12": remember("a b 12"), "x(": remember("x(")}
        ostrel.pack("[][a b 12][x(]", (1, 2, 3), funcs)
        self.assertEqual(seen, [("", 1), ("a b 12", 2), ("x(", 3)])

    def test_preliminary_step_comes_first(self):
        self.assertFails(ValueError, "not enough arguments for pack", ostrel.pack, "z", ())
        self.assertFails(ValueError, "not enough arguments for pack", ostrel.pack, "3z", ())
        self.assertFails(ValueError, "unknown format character", ostrel.pack, "3z", (1,))
        self.assertFails(ValueError, "not enough data", ostrel.unpack, "z", "", 1)
        self.assertFails(ValueError, "not enough data", ostrel.unpack, "[f", "ab", 3)


# Each item code's size in the record, stated once; both directions are
# checked against it.
CODE_SIZES = {"b": 1, "c": 1, "h": 2, "l": 4, "f": 4, "d": 8, "x": 1}
SAMPLE = {"b": 1, "c": "a", "h": 1, "l": 1, "f": 1.0, "d": 1.0}


class ItemCodes(OstrelCase):
    def test_both_directions_agree_on_each_size(self):
        for code, size in sorted(CODE_SIZES.items()):
            one = (SAMPLE[code],) if code in SAMPLE else ()
            for order in "BL":
                fmt = order + code
                record = ostrel.pack(fmt, one)
                self.assertEqual(len(record), size, fmt)
                self.assertEqual(ostrel.unpack(fmt, record + "\0"), (one, size), fmt)
                self.assertFails(ValueError, "not enough data",
                                 ostrel.unpack, fmt, "\0" * (size - 1))
                three = order + "3" + code
                self.assertEqual(len(ostrel.pack(three, (one * 3,))), 3 * size, three)
                self.assertEqual(ostrel.unpack(three, record * 3), ((one * 3,), 3 * size), three)
                self.assertFails(ValueError, "not enough data",
                                 ostrel.unpack, three, "\0" * (3 * size - 1))

    def test_every_other_character_is_unknown_both_ways(self):
        items = set(CODE_SIZES) | set("0123456789([\0")
        for c in map(chr, range(256)):
            if c not in items:
                self.assertFails(ValueError, "unknown format character",
                                 ostrel.pack, "L" + c, (1,))
                self.assertFails(ValueError, "unknown format character",
                                 ostrel.unpack, "L" + c, "\0" * 8)


class Limits(OstrelCase):
    """Counts and widths past the signed 32-bit range are refused, also those
    that would wrap round in a 32-bit or a 64-bit number."""

    def test_counts_and_widths_past_32_bits(self):
        for fmt, message in [("2147483648b", "repeat count too large"),
                             ("4294967297b", "repeat count too large"),  # 1 in 32 bits
                             ("99999999999999999999x", "repeat count too large"),
                             ("(2147483648)", "bit field width too large"),
                             ("(4294967304)", "bit field width too large"),  # 8 in 32 bits
                             ("(99999999999)", "bit field width too large"),
                             ("(8 99999999999999999999)", "bit field width too large")]:
            self.assertFails(ValueError, message, ostrel.pack, fmt, (0, 0))
            self.assertFails(ValueError, message, ostrel.unpack, fmt, "\0" * 8)

    def test_largest_count_walks_no_further_than_the_values(self):
        # The repeated copies are walked in place: nothing of the size of the
        # count is built before the tuple runs out.
        self.assertFails(ValueError, "not enough arguments for pack",
                         ostrel.pack, "2147483647b", ((1, 2),))
        self.assertFails(ValueError, "not enough data",
                         ostrel.unpack, "2147483647b", "ab")


if __name__ == "__main__":
    unittest.main()
