"""The table of item codes in ostrel/codes.h is the one source: the
explainer's CODES, the model's CODE_SIZES, the fuzz dictionary, the table of
codes in docs/ostrel.md and the docstring of pack each name the same codes
with the same sizes. A code added to codes.h, or dropped from it, fails here
until every one of them follows."""

import os
import re
import unittest

import kestexplain
import ostrel
import ostrel_model

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
ROW = re.compile(r"rows\['(.)'\]\s*=\s*\{(item_\w+),\s*(\d+)\};")
# The kinds whose characters are items of a fixed size.
FIXED_KINDS = ("item_integer", "item_char", "item_float", "item_pad")


def read(*parts):
    f = open(os.path.join(ROOT, *parts))
    try:
        return f.read()
    finally:
        f.close()


def table_rows():
    """{character: (kind, size)} of build_item_codes, digits aside."""
    text = read("ostrel", "codes.h")
    body = text[text.index("build_item_codes()"):]
    body = body[:body.index("return rows;")]
    return dict((c, (kind, int(size))) for c, kind, size in ROW.findall(body))


def fixed_sizes():
    """{character: size} of the codes of a fixed size."""
    return dict((c, size) for c, (kind, size) in table_rows().items() if kind in FIXED_KINDS)


class CodeTableTest(unittest.TestCase):
    def test_the_table_is_read(self):
        # The parse itself: a change of the rows' form must not leave the
        # checks below comparing empty tables.
        rows = table_rows()
        self.assertEqual(rows["b"], ("item_integer", 1))
        self.assertEqual(rows["("], ("item_group", 0))
        self.assertEqual(rows["["], ("item_function", 0))
        self.assertTrue(len(fixed_sizes()) >= 7)

    def test_explainer(self):
        sizes = fixed_sizes()
        self.assertEqual(dict((c, row[0]) for c, row in kestexplain.CODES.items()), sizes)
        for c, row in kestexplain.CODES.items():
            # The byte order matters to a code of more than one byte.
            self.assertEqual(row[1], sizes[c] > 1, c)
        self.assertEqual(sorted(kestexplain.STRUCT_CODES), sorted(sizes))

    def test_model(self):
        self.assertEqual(ostrel_model.CODE_SIZES, fixed_sizes())

    def test_fuzz_dictionary(self):
        entries = re.findall(r'^"(.*)"$', read("fuzz", "ostrel.dict"), re.M)
        singles = set(e for e in entries if len(e) == 1 and e.isalpha())
        # Letters of one character: the codes and the byte-order prefixes.
        self.assertEqual(singles - set("BLN"), set(fixed_sizes()))
        for c, (kind, _) in table_rows().items():
            if kind in ("item_group", "item_function"):
                self.assertTrue(c in entries, c)

    def test_reference_page(self):
        rows = re.findall(r"^\| `(.)` \| (\d+) \|", read("docs", "ostrel.md"), re.M)
        self.assertEqual(dict((c, int(size)) for c, size in rows), fixed_sizes())

    def test_docstring(self):
        listed = re.search(r"items ([a-z ]+),", ostrel.pack.__doc__)
        self.assertTrue(listed, ostrel.pack.__doc__)
        self.assertEqual(sorted(listed.group(1).split()), sorted(fixed_sizes()))


if __name__ == "__main__":
    unittest.main()
