"""The constant tables of the reference pages: quorvel.md's published
constants are exactly the module's, and the constants the pages list as
unpublished are published by neither module and carry the values that the
host layer's headers give them."""
import glob
import os
import re
import unittest

import halvern
import quorvel

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ROW = re.compile(r"^\| `([A-Z][A-Z0-9_]*)` \| (-?(?:0x[0-9A-Fa-f]+|\d+))\b", re.M)
DEFINE = re.compile(r"^#define ([A-Z][A-Z0-9_]*) (0x[0-9A-Fa-f]+|\d+)u?\b", re.M)


def section(page, heading):
    """The text of the page's section under `heading`, up to the next
    heading of the same level."""
    text = open(os.path.join(ROOT, "docs", page)).read()
    level = heading.split(" ")[0]
    start = text.index("\n" + heading + "\n")
    end = text.find("\n" + level + " ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def rows(text):
    return [(name, int(value, 0)) for name, value in ROW.findall(text)]


def header_values():
    values = {}
    for path in glob.glob(os.path.join(ROOT, "platform", "*", "*.h")):
        for name, value in DEFINE.findall(open(path).read()):
            values[name] = int(value, 0)
    return values


def published(module):
    return dict((name, value) for name, value in module.__dict__.items()
                if type(value) is int)


class ConstantTables(unittest.TestCase):
    def test_published_table_is_the_modules_constants(self):
        listed = rows(section("quorvel.md", "## Published constants"))
        self.assertEqual(len(listed), 68)
        self.assertEqual(sorted(listed), sorted(published(quorvel).items()))
        self.assertEqual(published(halvern), {})

    def test_unpublished_constants_are_not_in_the_modules_and_match_the_headers(self):
        headers = header_values()
        checked = 0
        for page in ("quorvel.md", "halvern.md"):
            listed = rows(section(page, "## Constants the module does not publish"))
            self.assertTrue(listed, page)
            for name, value in listed:
                self.assertFalse(hasattr(quorvel, name) or hasattr(halvern, name), name)
                if name in headers:
                    self.assertEqual(value % 2 ** 32, headers[name] % 2 ** 32, name)
                    checked += 1
        # The headers cover most of the tables (the SEE_MASK_, SW_,
        # FILE_ATTRIBUTE_, SFGAO_, MB_, ID and power values).
        self.assertTrue(checked >= 40, checked)


if __name__ == "__main__":
    unittest.main()
