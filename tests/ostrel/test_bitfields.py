"""Bit-field groups: the bit layout both ways, bounds, alignment, data length."""
import unittest

import ostrel
from ostrel_cases import OstrelCase, hexbytes

TOO_BIG = "number too big for specified number of bits"
ALIGN = "bitfields not octet-aligned"
SHORT = "not enough data for bitfields"


def group(widths):
    return "(" + " ".join(map(str, widths)) + ")"


class Layout(OstrelCase):
    def test_round_trips(self):
        cases = [
            ((3, 5), (5, 17), "b1", None), ((1, 7), (1, 0), "80", None),
            ((2, 6, 8), (3, 1, 200), "c1 c8", None), ((4, 12), (10, 291), "a1 23", None),
            ((12, 4), (291, 10), "12 3a", None), ((3, 4, 1), (7, 0, 1), "e1", None),
            ((31, 1), (5, 1), "00 00 00 0b", None), ((0, 8), (0, 7), "07", None),
            ((4, 4), (-1, -16), "f0", (15, 0)), ((32,), (-1,), "ff ff ff ff", None),
            ((40,), (-1,), "00 ff ff ff ff", None), ((8,), (255,), "ff", None),
            ((8,), (-1,), "ff", (255,)), ((31, 1), (2 ** 31 - 1, 1), "ff ff ff ff", None),
            ((32,), (2 ** 31 - 1,), "7f ff ff ff", None), ((40,), (1,), "00 00 00 00 01", None),
            ((0,), (0,), "", None), ((0,), (-5,), "", (0,)),
            ((1,) * 16, (1, 0) * 8, "aa aa", None),
        ]
        for widths, values, octets, unpacked in cases:
            octets = hexbytes(octets)
            self.assertEqual(ostrel.pack(group(widths), values), octets, widths)
            self.assertEqual(ostrel.unpack(group(widths), octets),
                             (unpacked or values, len(octets)), widths)

    def test_wide_fields_keep_their_last_32_bits(self):
        self.assertEqual(ostrel.unpack("(40)", "\x01\x80\x00\x00\x02"), ((-2 ** 31 + 2,), 5))
        self.assertEqual(ostrel.pack("(4 64 4)", (1, -1, 2)),
                         hexbytes("10 00 00 00 0f ff ff ff f2"))
        self.assertEqual(ostrel.unpack("(4 64 4)", hexbytes("10 00 00 00 0f ff ff ff f2")),
                         ((1, -1, 2), 9))

    def test_values_converted_as_integers(self):
        # Whatever the integer conversion takes is packed: longs and floats too.
        self.assertEqual(ostrel.pack("(8 8)", (5L, 2.9)), "\x05\x02")
        self.assertRaises(TypeError, ostrel.pack, "(8)", ("a",))
        self.assertRaises(TypeError, ostrel.pack, "(8)", (None,))

    def test_values_past_32_bits_overflow(self):
        for value in (2 ** 31, 2 ** 40, -2 ** 31 - 1, 2 ** 70):
            self.assertFails(OverflowError, None, ostrel.pack, "(64)", (value,))
        self.assertEqual(ostrel.pack("(64)", (-2 ** 31,)), "\0\0\0\0\x80\0\0\0")

    def test_a_group_consumes_one_value_per_width(self):
        self.assertEqual(ostrel.pack("(2 3 3)b", (1, 2, 3, 9)), hexbytes("53 09"))
        self.assertEqual(ostrel.pack("()b", (0, 9)), "\x09")
        self.assertEqual(ostrel.unpack("(8)[f]", "\x01", 0, {"f": lambda r, d, p: ((p,), 0)}),
                         ((1, 1), 1))


class Checks(OstrelCase):
    def test_bounds(self):
        for widths, values in [((8,), (256,)), ((0, 8), (1, 7)), ((1, 7), (2, 0)),
                               ((4, 4), (0, 16)), ((30, 2), (2 ** 30, 0))]:
            self.assertFails(ValueError, TOO_BIG, ostrel.pack, group(widths), values)

    def test_alignment_comes_before_conversion_and_length(self):
        self.assertFails(ValueError, ALIGN, ostrel.pack, "(3 4)", ("not", "ints"))
        self.assertFails(ValueError, ALIGN, ostrel.unpack, "(3 4)", "")
        self.assertFails(ValueError, SHORT, ostrel.pack, "(3 4)", (1,))

    def test_not_enough(self):
        self.assertFails(ValueError, SHORT, ostrel.pack, "(4 4)", (1,))
        self.assertFails(ValueError, SHORT, ostrel.pack, "b(4 4)", (1, 2))
        self.assertEqual(ostrel.unpack("b(16)", "\x01\x02\x03"), ((1, 515), 3))
        self.assertFails(ValueError, SHORT, ostrel.unpack, "b(16)", "\x01\x02")
        self.assertFails(ValueError, SHORT, ostrel.unpack, "(8)", "\x01\x02", 2)

    def test_failed_group_appends_nothing(self):
        kept = []
        def f(result, data, position):
            kept.append(result)
            return ((), 0)
        self.assertRaises(ValueError, ostrel.unpack, "b[f](8 8)", "\x01\x02", 0, {"f": f})
        self.assertEqual(kept[0], [1])


if __name__ == "__main__":
    unittest.main()
