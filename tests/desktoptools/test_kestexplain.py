"""The format explainer, kestexplain: its table agrees with what ostrel
does with the format (sizes, offsets, where each value stands), its struct
format with what struct reads from the same bytes, each warning stands where
a struct user would misread the format, and a refused format gets ostrel's
own error text at the character where ostrel stops."""

import os
import random
import StringIO
import struct
import subprocess
import sys
import unittest

import kestexplain
import ostrel

# Formats with a fixed size, read by unpack from random bytes of that size.
FIXED = ["Bhl", "Lbhlcfdx", "hl", "N0b3x", "B3hb", "L2(4 4)c", "B(5 6 5)", "B(40)(0 8)", "Bb12hx",
         "L1b1(8)", "B(1 2 5)2(16)"]


def flat(values):
    """The values of an unpack result in a row, as struct gives them."""
    out = []
    for value in values:
        if isinstance(value, tuple):
            out.extend(flat(value))
        else:
            out.append(value)
    return out


def field(text, name):
    """The value after "name: " on its line of an explanation."""
    for line in text.splitlines():
        if line.startswith(name + ": "):
            return line[len(name) + 2:]
    return None


def rows(text):
    lines = text.splitlines()
    start = [i for i, line in enumerate(lines) if line.split()[:1] == ["offset"]][0]
    return [line for line in lines[start + 1:] if not line.split(":")[0] in ("total size", "struct", "warning")]


def top_level_unpack_slots(text):
    """The unpack indexes of the table that are a whole value of the
    result ([3], not [3][i])."""
    slots = set()
    for line in rows(text):
        for cell in line.split():
            if cell.startswith("[") and cell.endswith("]") and cell.count("[") == 1 and cell[1:-1].isdigit():
                slots.add(int(cell[1:-1]))
    return slots


class Layout(unittest.TestCase):
    def test_size_offsets_and_values_agree_with_ostrel_and_struct(self):
        generator = random.Random(7)
        for format in FIXED:
            text = kestexplain.explain(format)
            size = int(field(text, "total size").split()[0])
            data = "".join([chr(generator.randrange(256)) for _ in range(size)])
            values, used = ostrel.unpack(format, data)
            self.assertEqual(used, size, format)
            self.assertEqual(len(ostrel.pack(format, values)), size, format)
            # Every whole value of the result has its row (both columns count
            # the same values: pack's and unpack's differ only for x).
            slots = top_level_unpack_slots(text)
            self.assertEqual(slots, set(range(len(values))), (format, text))
            # Each single code's row holds its offset and its place in the
            # result: the code read there alone gives that value.
            order = format[:1] in "BLN" and format[:1] or ""
            for line in rows(text):
                cells = line.split()
                if cells[0].isdigit() and cells[2] in "bchlfd" and cells[5] != "-":
                    alone = ostrel.unpack(order + cells[2], data, int(cells[0]))[0][0]
                    self.assertEqual(repr(alone), repr(values[int(cells[5][1:-1])]), (format, line))
            layout = field(text, "struct")
            if "(" in format:
                self.assertEqual(layout, "none: struct has no bit fields", format)
                continue
            struct_format = eval(layout.split(" writes")[0])
            self.assertEqual(struct.calcsize(struct_format), size, format)
            self.assertEqual(repr(list(struct.unpack(struct_format, data))), repr(flat(values)), format)

    def test_rows_of_a_record(self):
        text = kestexplain.explain("Bb2h(3 5)[crc]l")
        self.assertEqual([line.split()[:6] for line in rows(text)], [
            ["0", "1", "b", "-", "[0]", "[0]"],
            ["1", "4", "2h", "big", "[1]", "[1]"],
            ["1+2i", "2", "h", "big", "[1][i]", "[1][i]"],
            ["5", "1", "(3", "5)", "-", "bit-field"],
            ["5", "3", "bits", "3", "-", "[2]"],
            ["5", "5", "bits", "5", "-", "[3]"],
            ["6", "?", "[crc]", "-", "[4]", "[4]"],
            # After a user function the offset and unpack's index are unknown.
            ["?", "4", "l", "big", "[5]", "-"],
        ])
        self.assertIn("int 0..7, bits 7..5", text)
        self.assertIn("int 0..31, bits 4..0", text)
        self.assertEqual(field(text, "total size"), "not fixed: it depends on what the user function [crc] "
                                                    "reads and writes")
        self.assertEqual(field(text, "struct"), "none: struct has no user functions")

    def test_integer_ranges_are_ostrels(self):
        # The rows' ranges and the warnings' rule against what ostrel packs:
        # both ends of a code's range pack to the low bits, a code that
        # takes both kinds packs a value and value - 2 ** bits alike, and
        # past a range that ends below 2 ** bits - 1, pack refuses.
        for code in "bhl":
            size = kestexplain.CODES[code][0]
            low, high = kestexplain.int_range(size)
            self.assertEqual(kestexplain.CODES[code][2], "int %d..%d" % (low, high))
            bits = 8 * size
            for value in (low, high):
                # int(): -2 ** 31 is a long where ints are 32 bits.
                self.assertEqual(ostrel.pack("L" + code, (int(value),)),
                                 struct.pack("<" + "BHI"[size // 2], value % 2 ** bits))
            both = kestexplain.takes_both(size)
            self.assertEqual(both, high == 2 ** bits - 1 and low == -2 ** (bits - 1), code)
            if both:
                self.assertEqual(ostrel.pack("L" + code, (2 ** bits - 1,)), ostrel.pack("L" + code, (-1,)))
            else:
                self.assertRaises(ValueError, ostrel.pack, "L" + code, (high + 1,))
                self.assertRaises(ValueError, ostrel.pack, "L" + code, (low - 1,))

    def test_warnings(self):
        prefix_b = "the leading 'B' is the byte-order prefix (big-endian), not an item: struct reads 'B' as " \
                   "an unsigned byte"
        prefix_l = "the leading 'L' is the byte-order prefix (little-endian), not an item: struct reads 'L' as " \
                   "an unsigned 32-bit integer"
        prefix_n = "the leading 'N' is the byte-order prefix (the host's byte order), not an item"
        no_prefix = "no byte-order prefix: the items use the host's byte order"
        signed = "take signed and unsigned values alike"
        signed_only = "takes signed values only: pack refuses an int past 2147483647"
        nested = "a repeat count makes a nested tuple: '3h' takes and gives one tuple, not 3 values"
        cases = [
            ("Bhl", [prefix_b, "'h' takes signed and unsigned", "'l' " + signed_only], [nested, "'l' take"
                                                                                           "s signed and"]),
            ("Lb", [prefix_l, "'b' takes signed and unsigned"], [no_prefix, signed_only]),
            ("Nc", [prefix_n], [signed, signed_only]),
            ("cf", [no_prefix], [prefix_b, signed, signed_only]),
            ("Bbhl", ["'b' and 'h' " + signed, "'l' " + signed_only], []),
            ("Bl", ["'l' " + signed_only], [signed]),
            ("B3h", [nested], []),
            ("B3x", [], ["a repeat count"]),
            ("B0h", ["the count 0 in '0h' is no count: it is one item"], [nested]),
            ("Bc12", ["the digits '12' at the end stand before no item and are ignored"], []),
            ("Bc\0h", ["the format ends at its NUL at index 2: what follows is never read"], ["'h' take"]),
        ]
        for format, present, absent in cases:
            text = kestexplain.explain(format)
            warnings = [line for line in text.splitlines() if line.startswith("warning: ")]
            for expected in present:
                self.assertTrue([w for w in warnings if expected in w], (format, expected, text))
            for unexpected in absent:
                self.assertFalse([w for w in warnings if unexpected in w], (format, unexpected, text))


# A child that explains the format on its standard input with its address
# space held to what it uses on start plus a margin.
BOUNDED = """
import resource, sys, kestexplain
size = [l for l in open("/proc/self/status") if l.startswith("VmSize:")][0].split()[1]
resource.setrlimit(resource.RLIMIT_AS, (int(size) * 1024 + int(sys.argv[1]), resource.RLIM_INFINITY))
sys.exit(kestexplain.main(sys.stdin.read()))
"""


@unittest.skipIf("asan" in os.environ.get("LD_PRELOAD", "") or "QEMU_LD_PREFIX" in os.environ,
                 "the sanitizers and qemu reserve address space of their own")
class LargeFormats(unittest.TestCase):
    def test_output_and_memory_grow_with_the_fields_not_their_square(self):
        # 60,000 fields (a row each, and one for the group): each row holds
        # its own cells and a bounded padding, however long the group's text
        # is, within 100 MB.
        widths = " ".join(["1"] * 60000)
        cases = [
            ("one group", "B(%s)" % widths, 60001),
            ("a repeated group", "B3(%s)" % widths, 60001),
            ("a long user function's name", "B%s[%s]b" % ("b" * 100, "f" * 60000), 102),
        ]
        for name, format, rows_expected in cases:
            child = subprocess.Popen([sys.executable, "-B", "-c", BOUNDED, str(100 << 20)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = child.communicate(format)
            self.assertEqual(child.returncode, 0, (name, err[-2000:]))
            self.assertTrue(len(out) < 6 * len(format) + 120 * rows_expected, (name, len(out)))
            self.assertEqual(len(rows(out)), rows_expected, name)


class Refusals(unittest.TestCase):
    # (format, index where ostrel stops[, the hint for struct's character])
    CASES = [
        ("Bz", 1),
        ("<hH", 0, "struct's '<' is ostrel's prefix 'L', as the first character"),
        ("BhH", 2, "struct's 'H' is ostrel's 'h', which unpacks unsigned"),
        ("Lb4s", 3, "ostrel has no string code: a count before 'c' gives a tuple of characters ('3c')"),
        ("Bh(3 4", 6),
        ("Bh(3 4)", 2),
        ("B2(3", 2),
        ("B2(3\t5)", 4),
        ("B(3\t5)", 3),
        ("B[f", 1),
        ("Bh2[f", 3),
        ("B99999999999b", 10),
        ("B(99999999999)", 11),
        ("Bh)", 2),
        ("BhB", 2, "'B' is a prefix only as the first character; ostrel's byte is 'b'"),
        ("h b", 1, "ostrel takes no blanks between items"),
    ]

    def test_refused_formats_get_ostrels_text_where_it_stops(self):
        functions = {"f": lambda values, data, position: ((), 0)}
        for case in self.CASES:
            format, index, hint = (case + (None,))[:3]
            try:
                ostrel.unpack(format, "\0" * 64, 0, functions)
            except ValueError:
                message = str(__import__("sys").exc_info()[1])
            else:
                self.fail("ostrel takes %r" % format)
            out, err = StringIO.StringIO(), StringIO.StringIO()
            self.assertEqual(kestexplain.main(format, out, err), 1, format)
            self.assertEqual(out.getvalue(), "", format)
            self.assertEqual(err.getvalue(), "kestrune: ostrel refuses the format: %s (at index %d)\n  %s\n  %s^\n"
                             % (message, index, format, " " * index) + (hint and "hint: %s\n" % hint or ""))


if __name__ == "__main__":
    unittest.main()
