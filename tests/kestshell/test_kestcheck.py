"""The device language check, kestcheck: every construct that the device's
Python 2.2 cannot run found at its exact place, silence on valid 2.2 code,
and the exit statuses of the command."""

import glob
import os
import shutil
import StringIO
import subprocess
import sys
import tempfile
import unittest

import kestcheck

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def lacks(line, column, construct, version):
    return (line, column, "%s: the device's Python 2.2 has none (new in %s)" % (construct, version))


def unparsable(line, column, token):
    return (line, column, "syntax error at %s: the device's Python 2.2 cannot parse it" % token)


def value_differs(line, column, kind, literal, device, desktop):
    return (line, column, "%s literal %s: the device's 32-bit Python 2.2 makes it %d, the desktop "
            "%d (positive from 2.4)" % (kind, literal, device, desktop))


GENERATORS = "from __future__ import generators\n"
NO_GENERATORS_IMPORT = ("generator without 'from __future__ import generators': the device's "
                        "Python 2.2 needs it (standard from 2.3)")
YIELD_IN_TRY = ("'yield' in the 'try' clause of a 'try'/'finally': the device's Python 2.2 "
                "forbids it (allowed from 2.5)")
EXTENDED_SLICE = ("extended slice: the device's Python 2.2 has none for strings, lists and "
                  "tuples (new in 2.3)")

# Each snippet with every finding it must give, and no other.
SNIPPETS = [
    # Syntax that the 2.2 grammar lacks.
    ("@trace\ndef f(): pass\n", [lacks(1, 1, "function decorator", "2.4")]),
    ("@app.route('/x')\n@cached\nclass C: pass\n",
     [lacks(1, 1, "class decorator", "2.6"), lacks(2, 1, "class decorator", "2.6")]),
    ("pairs = list((k, v) for k, v in items)\n", [lacks(1, 21, "generator expression", "2.4")]),
    ("sign = x < 0 and -1 or 1\nsign = -1 if x < 0 else 1\n",
     [lacks(2, 11, "conditional expression", "2.5")]),
    ("with open(name) as f:\n    data = f.read()\nwith lock: pass\n",
     [lacks(1, 1, "'with' statement", "2.5"), lacks(3, 1, "'with' statement", "2.5")]),
    ("try:\n    run()\nexcept IOError:\n    pass\nfinally:\n    close()\n",
     [lacks(5, 1, "try/except/finally in one statement", "2.5")]),
    ("try:\n    run()\nexcept (IOError, OSError) as e:\n    print e\n",
     [lacks(3, 27, "'except E as name'", "2.6")]),
    (GENERATORS + "def echo():\n    value = yield 1\n    print (yield)\n    yield\n",
     [lacks(3, 13, "'yield' as an expression", "2.5"),
      lacks(4, 12, "'yield' as an expression", "2.5"),
      lacks(5, 5, "'yield' without a value", "2.5")]),
    ("from . import sibling\nfrom ..pkg.mod import name\n",
     [lacks(1, 6, "relative import", "2.5"), lacks(2, 6, "relative import", "2.5")]),
    ("from os import (path,\n    sep)\n", [lacks(1, 16, "parenthesized import list", "2.4")]),
    ("data = b'\\x00\\x01' + B\"2\" + br'\\d' + u'' + ur'' + r''\n",
     [lacks(1, 8, "bytes literal", "2.6"), lacks(1, 22, "bytes literal", "2.6"),
      lacks(1, 29, "bytes literal", "2.6")]),
    ("mask = 0b1010 | 0o17 | 0B1 | 0O7\n",
     [lacks(1, 8, "binary literal", "2.6"), lacks(1, 17, "octal literal with 0o", "2.6"),
      lacks(1, 24, "binary literal", "2.6"), lacks(1, 30, "octal literal with 0o", "2.6")]),
    ("s = {1, 2, 3}\nt = {'one'}\nd = {}\n",
     [lacks(1, 5, "set literal", "2.7"), lacks(2, 5, "set literal", "2.7")]),
    ("d = {k: v for k, v in pairs}\ns = {x for x in seq}\n",
     [lacks(1, 11, "dict comprehension", "2.7"), lacks(2, 8, "set comprehension", "2.7")]),
    ("f(*args, key=1)\nf(*args, **kw)\nf(key=1, *args)\n",
     [lacks(1, 10, "keyword argument after *args", "2.6")]),
    ("from __future__ import with_statement, absolute_import\n"
     "from __future__ import print_function, unicode_literals\n",
     [lacks(1, 24, "__future__ feature 'with_statement'", "2.5"),
      lacks(1, 40, "__future__ feature 'absolute_import'", "2.5"),
      lacks(2, 24, "__future__ feature 'print_function'", "2.6"),
      lacks(2, 40, "__future__ feature 'unicode_literals'", "2.6")]),
    ("from __future__ import braces\n", [(1, 24, "unknown __future__ feature 'braces'")]),
    ("class C(): pass\nclass D(object): pass\n",
     [lacks(1, 8, "empty base list in 'class C():'", "2.5")]),
    ("\xef\xbb\xbfx = 1\n", [lacks(1, 1, "UTF-8 byte order mark", "2.3")]),
    # The print function: each call is named; 2.2 stops at "end=", inside one.
    ("from __future__ import print_function\nprint('a', end='')\n",
     [lacks(1, 24, "__future__ feature 'print_function'", "2.6"),
      lacks(2, 1, "print function", "2.6")]),
    # Syntax that no named construct explains: where 2.2's parser stops.
    ("a, *rest = items\n", [unparsable(1, 4, "'*'")]),
    ("x = = 1\n", [unparsable(1, 5, "'='")]),
    ("import a b c\n", [unparsable(1, 10, "'b'")]),
    ("s = 'abc\n", [unparsable(1, 5, "\"'\"")]),
    ("x = 0x\n", [unparsable(1, 5, "'0x'")]),
    ("f(1,\n", [(1, 5, "syntax error: EOF in multi-line statement")]),
    ("if x:\n        a = 1\n    b = 2\n",
     [(3, 5, "syntax error: unindent does not match any outer indentation level")]),

    # Generators need the __future__ import, once a function.
    ("def numbers():\n    yield 1\n    yield 2\n\ndef more():\n    for n in numbers():\n"
     "        yield n\n",
     [(2, 5, NO_GENERATORS_IMPORT), (7, 9, NO_GENERATORS_IMPORT)]),
    ("def g():\n    yield(1)\n", [(2, 5, NO_GENERATORS_IMPORT)]),
    (GENERATORS + "def g(f):\n    try:\n        yield 1\n    finally:\n        f.close()\n",
     [(4, 9, YIELD_IN_TRY)]),
    (GENERATORS + "def g():\n    try:\n        try:\n            pass\n        except:\n"
     "            yield 1\n    finally:\n        yield 2\n    try:\n        yield 3\n"
     "    except:\n        yield 4\n",
     [(7, 13, YIELD_IN_TRY)]),

    # Literals whose value differs on the device's 32-bit runtime.
    ("x = 0x80000000, 0xFFFFFFFF, 020000000000, 037777777777\n",
     [value_differs(1, 5, "hex", "0x80000000", -2 ** 31, 2 ** 31),
      value_differs(1, 17, "hex", "0xFFFFFFFF", -1, 2 ** 32 - 1),
      value_differs(1, 29, "octal", "020000000000", -2 ** 31, 2 ** 31),
      value_differs(1, 43, "octal", "037777777777", -1, 2 ** 32 - 1)]),
    ("x = 0x7FFFFFFF, 0x100000000, 0xFFFFFFFFL, 017777777777, 040000000000, 00, 0.5, 0j\n", []),

    # Slices with a step: no built-in sequence takes them.
    ("r = s[::-1]\nt = s[1:2:]\nu = s[1:2], s[:], s[...]\n",
     [(1, 8, EXTENDED_SLICE), (2, 10, EXTENDED_SLICE)]),

    # Line ends and tabs do not move a finding.
    ("x = 1\r\ny = 0b1\r\n", [lacks(2, 5, "binary literal", "2.6")]),
    ("def f(x):\n\treturn sorted(x)", [lacks(2, 9, "built-in 'sorted'", "2.4")]),
    ("", []),
]

# Names the script uses: each snippet read by both grammars (the walk of
# either tree must give the same).
NAMES = [
    # Built-in names, unless the script binds them where the use sees them.
    ("total = sum(x * x for x in values)\n",
     [lacks(1, 9, "built-in 'sum'", "2.3"), lacks(1, 19, "generator expression", "2.4")]),
    ("items = sorted(enumerate(basestring))\nok = any(all(x) for x in y)\n"
     "b = next(iter(x)), bin(3), format(1), bytearray(2), memoryview(s)\n"
     "s = set(), frozenset(), reversed(x)\n",
     [lacks(1, 9, "built-in 'sorted'", "2.4"), lacks(1, 16, "built-in 'enumerate'", "2.3"),
      lacks(1, 26, "built-in 'basestring'", "2.3"), lacks(2, 6, "built-in 'any'", "2.5"),
      lacks(2, 10, "built-in 'all'", "2.5"), lacks(2, 17, "generator expression", "2.4"),
      lacks(3, 5, "built-in 'next'", "2.6"), lacks(3, 20, "built-in 'bin'", "2.6"),
      lacks(3, 28, "built-in 'format'", "2.6"), lacks(3, 39, "built-in 'bytearray'", "2.6"),
      lacks(3, 53, "built-in 'memoryview'", "2.7"), lacks(4, 5, "built-in 'set'", "2.4"),
      lacks(4, 12, "built-in 'frozenset'", "2.4"), lacks(4, 25, "built-in 'reversed'", "2.4")]),
    ("def f():\n    sum = 0\n    return sum\ndef g(x):\n    return sum(x)\n",
     [lacks(5, 12, "built-in 'sum'", "2.3")]),
    ("class C:\n    sorted = None\n    first = sorted\n    def m(self, x):\n"
     "        return sorted(x)\n",
     [lacks(5, 16, "built-in 'sorted'", "2.4")]),
    ("def setup():\n    global any\n    any = lambda seq: 1\nprint any([1])\n", []),
    ("def f(seq, all=None):\n    def enumerate(s): pass\n    def g(): return enumerate(seq), all\n"
     "    return g\n", []),
    ("x.sorted(y, sorted=1)\nf = lambda set: set\n[any for any in y]\nfor next in z: pass\n"
     "from compat import bytes as bin\nimport reversed\ntry: pass\nexcept E, format: pass\n"
     "del memoryview\nprint any, next, bin, reversed, format, memoryview\n", []),
    ("from compat import *\nprint sorted(x)\n", []),
    ("[f for f in lambda sum: sum]\n", []),
    ("def f(key=sorted):\n    sorted = 1\n", [lacks(1, 11, "built-in 'sorted'", "2.4")]),

    # Standard modules, unless the import is the script's own attempt.
    ("import json\nimport os, sets\nimport xml.etree.ElementTree as ET\nfrom xml import etree\n"
     "from logging import handlers\nimport collections as c\n",
     [lacks(1, 8, "module 'json'", "2.6"), lacks(2, 12, "module 'sets'", "2.3"),
      lacks(3, 8, "module 'xml.etree'", "2.5"), lacks(4, 17, "module 'xml.etree'", "2.5"),
      lacks(5, 6, "module 'logging'", "2.3"), lacks(6, 8, "module 'collections'", "2.4")]),
    ("try:\n    import json\nexcept ImportError:\n    json = None\ntry:\n"
     "    from hashlib import md5\nexcept:\n    from md5 import md5\n", []),
    ("try:\n    import sets\nexcept NameError:\n    pass\ntry:\n    def f():\n"
     "        import json\nexcept ImportError:\n    pass\n",
     [lacks(2, 12, "module 'sets'", "2.3"), lacks(7, 16, "module 'json'", "2.6")]),

    # String methods, called on a literal.
    ("'a,b'.rsplit(',')\nu'x=y'.partition('=')\n'a'.rpartition('b')\n"
     "('{0}' '{1}').format(1, 2)\nname.format(1)\n'a'.split()\n",
     [lacks(1, 7, "string method 'rsplit'", "2.4"), lacks(2, 8, "string method 'partition'", "2.5"),
      lacks(3, 5, "string method 'rpartition'", "2.5"),
      lacks(4, 15, "string method 'format'", "2.6")]),
]


class Findings(unittest.TestCase):

    def test_each_snippet_gives_exactly_its_findings(self):
        for source, expected in SNIPPETS:
            self.assertEqual(kestcheck.check_source(source, None), sorted(expected),
                             "findings of %r" % source)

    def test_names_read_alike_in_the_trees_of_both_grammars(self):
        # With a conditional expression first, 2.2's grammar rejects the
        # script and the check walks the tree of the desktop's grammar.
        first = "x = 1 if y else 2\n"
        for source, expected in NAMES:
            self.assertEqual(kestcheck.check_source(source, None), sorted(expected),
                             "findings of %r" % source)
            expected = [(line + 1, column, message) for line, column, message in expected]
            expected.append(lacks(1, 7, "conditional expression", "2.5"))
            self.assertEqual(kestcheck.check_source(first + source, None), sorted(expected),
                             "findings of %r" % (first + source))

    def test_valid_python_2_2_gives_none(self):
        for name in ("clean22.py", "clean22_names.py"):
            self.assertEqual(kestcheck.check_file(os.path.join(HERE, name)), [], name)
        # The tree of the desktop's grammar finds nothing more in it either.
        corpus = open(os.path.join(HERE, "clean22.py")).read()
        self.assertEqual(kestcheck.check_source("x = 1 if y else 2\n" + corpus, None),
                         [lacks(1, 7, "conditional expression", "2.5")])

    def test_the_projects_device_scripts_give_none(self):
        scripts = [os.path.join(SOURCE, "kestshell", "kestshell.py")]
        # summary.py shows what the check finds: it uses json and sorted() on purpose.
        scripts += [path for path in glob.glob(os.path.join(SOURCE, "scripts", "examples", "*.py"))
                    if os.path.basename(path) != "summary.py"]
        self.assertTrue(len(scripts) > 1)
        for path in scripts:
            self.assertEqual(kestcheck.check_file(path), [], path)

    def test_a_module_beside_the_script_is_the_scripts_own(self):
        folder = tempfile.mkdtemp(prefix="kestcheck-")
        try:
            script = os.path.join(folder, "script.py")
            open(script, "w").write("import json, sets\n")
            self.assertEqual([f[:2] for f in kestcheck.check_file(script)], [(1, 8), (1, 14)])
            open(os.path.join(folder, "json.py"), "w").write("")
            os.mkdir(os.path.join(folder, "sets"))
            open(os.path.join(folder, "sets", "__init__.py"), "w").write("")
            self.assertEqual(kestcheck.check_file(script), [])
        finally:
            shutil.rmtree(folder)


class Tables(unittest.TestCase):

    def run_check(self, folder):
        """Checks a snippet that the 2.2 grammar rejects in a fresh
        interpreter; returns its findings and whether pgen was loaded."""
        code = ("import sys; sys.path.insert(0, %r); import kestcheck\n"
                "print kestcheck.check_source('@d\\ndef f(): pass\\n', None), "
                "'lib2to3.pgen2.pgen' in sys.modules" % folder)
        return subprocess.check_output([sys.executable, "-B", "-c", code]).strip()

    def test_the_builds_tables_serve_unless_the_grammar_changed(self):
        here = os.path.dirname(kestcheck.__file__)
        expected = "[%r]" % (lacks(1, 1, "function decorator", "2.4"),)
        self.assertEqual(self.run_check(here), expected + " False")
        folder = tempfile.mkdtemp(prefix="kestcheck-")
        try:
            for name in ("kestcheck.py", "kestcheck-tables.pickle"):
                shutil.copy(os.path.join(here, name), folder)
            grammar = open(os.path.join(here, "grammar22.txt")).read()
            open(os.path.join(folder, "grammar22.txt"), "w").write(grammar + "# changed\n")
            self.assertEqual(self.run_check(folder), expected + " True")
        finally:
            shutil.rmtree(folder)


class Command(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestcheck-")
        self.clean = self.write("clean.py", "print 1\n")
        self.dirty = self.write("dirty.py", "import json\nx = a if b else c\n")
        self.missing = os.path.join(self.folder, "missing.py")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        open(path, "w").write(text)
        return path

    def run_main(self, *paths):
        out, err = StringIO.StringIO(), StringIO.StringIO()
        status = kestcheck.main(list(paths), out, err)
        return status, out.getvalue(), err.getvalue()

    def test_exit_status_tells_clean_findings_and_unreadable(self):
        dirty_out = ("%s:1:8: module 'json': the device's Python 2.2 has none (new in 2.6)\n"
                     "%s:2:7: conditional expression: the device's Python 2.2 has none "
                     "(new in 2.5)\n" % (self.dirty, self.dirty))
        cannot = "kestrune: cannot read '%s': No such file or directory\n" % self.missing
        self.assertEqual(self.run_main(self.clean), (0, "", ""))
        self.assertEqual(self.run_main(self.clean, self.dirty), (1, dirty_out, ""))
        self.assertEqual(self.run_main(self.missing, self.dirty, self.clean),
                         (2, dirty_out, cannot))
        self.assertEqual(self.run_main(self.folder),
                         (2, "", "kestrune: cannot read '%s': Is a directory\n" % self.folder))

    def test_check_file_raises_when_it_cannot_read(self):
        self.assertRaises(EnvironmentError, kestcheck.check_file, self.missing)


if __name__ == "__main__":
    unittest.main()
