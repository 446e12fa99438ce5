"""Runs of the built kestrune with the device profile (--device,
KESTRUNE_PROFILE=device), and source text read as the device reads it.

The guarded uses stand in a module beside the script: the check, which
the profile runs first, reads the script alone, and the profile guards
every module of the script's own."""
import os
import shutil
import tempfile
import unittest

from kestrunerun import HEADING, run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]


def new(version):
    return "the device's Python 2.2 has none: new in %s" % version


# (code, what the device's 2.2 gives: a value's repr, or the exception's
# type and text). Each runs in the module `cases`, beside the script.
GUARDS = [
    ("import json", "ImportError: No module named json (%s)" % new("2.6")),
    ("from json import dumps", "ImportError: No module named json (%s)" % new("2.6")),
    ("__import__('json')", "ImportError: No module named json (%s)" % new("2.6")),
    ("import xml.etree.ElementTree",
     "ImportError: No module named etree.ElementTree (%s)" % new("2.5")),
    ("from xml import etree", "ImportError: No module named etree (%s)" % new("2.5")),
    ("import pwd", "ImportError: No module named pwd (POSIX only, never on Windows CE)"),
    ("import imp\nresult = imp.find_module('json')",
     "ImportError: No module named json (%s)" % new("2.6")),
    ("result = sorted([2, 1])", "NameError: name 'sorted' is not defined (%s)" % new("2.4")),
    ("def f():\n    return enumerate\nresult = f()",
     "NameError: global name 'enumerate' is not defined (%s)" % new("2.3")),
    ("text = 'a,b'\nresult = text.rsplit(',')",
     "AttributeError: 'str' object has no attribute 'rsplit' (%s)" % new("2.4")),
    ("result = u'a'.partition", "AttributeError: 'unicode' object has no attribute 'partition' (%s)"
     % new("2.5")),
    ("rows = [1]\nresult = rows.__reversed__()",
     "AttributeError: 'list' object has no attribute '__reversed__' (%s)" % new("2.4")),
    ("table = {1: 2}\nresult = table.pop(1)",
     "AttributeError: 'dict' object has no attribute 'pop' (%s)" % new("2.3")),
    ("class Table(dict):\n    pass\nresult = Table().pop(1)",
     "AttributeError: 'Table' object has no attribute 'pop' (%s)" % new("2.3")),
    ("result = dict.fromkeys('ab')",
     "AttributeError: type object 'dict' has no attribute 'fromkeys' (%s)" % new("2.3")),
    ("result = open(__file__).next()",
     "AttributeError: 'file' object has no attribute 'next' (%s)" % new("2.3")),
    ("import os\nresult = os.walk", "AttributeError: 'module' object has no attribute 'walk' (%s)"
     % new("2.3")),
    ("import os\nresult = os.path.lexists",
     "AttributeError: 'module' object has no attribute 'lexists' (%s)" % new("2.4")),
    ("from os import walk", "ImportError: cannot import name walk (%s)" % new("2.3")),
    ("from os import *\nresult = walk", "NameError: name 'walk' is not defined"),
    ("from os import *\nresult = path.join('a', 'b')", "'a/b'"),
    ("import os\nresult = os.fork", "AttributeError: 'module' object has no attribute 'fork' "
     "(POSIX only, never on Windows CE)"),
    ("result = hasattr({}, 'pop'), hasattr([], 'pop'), getattr({}, 'pop', 'none')",
     "(False, True, 'none')"),
    ("result = getattr('', 'rsplit')",
     "AttributeError: 'str' object has no attribute 'rsplit' (%s)" % new("2.4")),
    ("rows = [2, 1]\nrows.sort(key=abs)",
     "TypeError: sort() takes no keyword arguments (%s)" % new("2.4")),
    ("result = max([1, -2], key=abs)",
     "TypeError: max() takes no keyword arguments (%s)" % new("2.5")),
    ("result = dict(a=1)",
     "TypeError: 'a' is an invalid keyword argument for this function (%s)" % new("2.3")),
    ("options = {'a': 1}\nresult = dict(**options)",
     "TypeError: 'a' is an invalid keyword argument for this function (%s)" % new("2.3")),
    ("options = {'key': abs}\nresult = max([1, -2], **options)",
     "TypeError: max() takes no keyword arguments (%s)" % new("2.5")),
    ("options = {}\nresult = max([1, -2], **options), dict(**{'items': [(1, 2)]})",
     "(1, {1: 2})"),
    ("result = 'x'.encode(encoding='ascii')",
     "TypeError: encode() takes no keyword arguments (%s)" % new("2.7")),
    # Integers as the 32-bit device's 2.2 gives them.
    ("result = hex(-1), hex(255), hex(-2147483647 - 1)", "('0xffffffff', '0xff', '0x80000000')"),
    ("result = oct(-1), oct(0), oct(8)", "('037777777777', '0', '010')"),
    ("one = 1\nresult = one << 31, one << 32, 3 << 30, -1 << 4, 1L << 40",
     "(-2147483648, 0, -1073741824, -16, 1099511627776L)"),
    ("value = 3\nvalue <<= 30\nresult = value", "-1073741824"),
    ("class Mask:\n    bits = 1\nmask = Mask()\nmask.bits <<= 31\nrows = [3]\ni = 0\n"
     "rows[i] <<= 30\ntable = {'a': '%x'}\ntable['a'] %= -1\nresult = mask.bits, rows, table",
     "(-2147483648, [-1073741824], {'a': 'ffffffff'})"),
    ("result = '%x %o %X %08x' % (-1, -1, -255, -2)",
     "'ffffffff 37777777777 FFFFFF01 fffffffe'"),
    ("format = '%x'\nresult = format % -1, '%(v)X' % {'v': -16}, '%d %x' % (-1, 10)",
     "('ffffffff', 'FFFFFFF0', '-1 a')"),
    ("text = 'a %s'\ntext %= -1\nresult = text", "'a -1'"),
    ("result = '%x' % -1L, 7 % 3, 1 << 2L", "('-1', 1, 4L)"),
    ("text = 'abc'\npart = 'ab'\nresult = part in text",
     "TypeError: 'in <string>' requires character as left operand (the device's Python 2.2 "
     "tests one character: substring tests are new in 2.3)"),
    ("text = u'abc'\nresult = '' not in text", "TypeError: 'in <string>' requires character as "
     "left operand (the device's Python 2.2 tests one character: substring tests are new in 2.3)"),
    ("c = 'b'\nresult = c in 'abc', 'd' not in 'abc', 'ab' in ['ab'], 1 in {1: 2}",
     "(True, True, True, True)"),
    # What the device has works as it does there.
    ("rows = [1, 2]\nresult = rows.pop(), rows.sort(), [3, 1].index(1)", "(2, None, 1)"),
    ("class Table(dict):\n    def pop(self, key):\n        return 'own'\nresult = Table().pop(1)",
     "'own'"),
    ("class Own:\n    def format(self):\n        return 'own'\nresult = Own().format()", "'own'"),
    ("def sorted(rows):\n    return 'own'\nresult = sorted([])", "'own'"),
    ("def f(hex=hex):\n    return hex(-1)\nresult = f()", "'0xffffffff'"),
    ("def f(enumerate):\n    return enumerate\nresult = f(5)", "5"),
    ("result = dict(items=[(1, 2)]), dict([(3, 4)])", "({1: 2}, {3: 4})"),
    # Names the script binds itself, in each kind of scope, stay its own.
    ("class C:\n    set = 1\n    value = set\nresult = C.value", "1"),
    ("def outer():\n    any = 2\n    def inner():\n        return any\n    return inner()\n"
     "result = outer()", "2"),
    ("result = [next for next in (1, 2)]", "[1, 2]"),
    ("pick = lambda all: all\nresult = pick(3)", "3"),
    ("def f():\n    global sum\n    sum = lambda rows: 'own'\nf()\nresult = sum([])", "'own'"),
    ("try:\n    1 / 0\nexcept ZeroDivisionError, any:\n    result = any.__class__.__name__",
     "'ZeroDivisionError'"),
    ("def f(key=None, reverse=0):\n    return key, reverse\nresult = f(key=5, reverse=1)",
     "(5, 1)"),
    ("result = 'a,b'.split(','), 'ab'.strip('a'), int('ff', 16)", "(['a', 'b'], 'b', 255)"),
    ("import re, os, string, random\nrandom.seed(1)\n"
     "result = (re.sub('a+', '-', 'caaab'), os.path.join('a', 'b'), string.upper('x'),\n"
     "          0 <= random.random() < 1)", "('c-b', 'a/b', 'X', True)"),
]


class InFolder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-device-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        f = open(path, "wb")
        f.write(text)
        f.close()
        return path

    def run_here(self, args, **settings):
        return run(PROGRAM, args, cwd=self.folder, env_extra=settings)


class Guards(InFolder):
    def cases_module(self):
        """A module beside the script that imports each case and prints one
        line for it: its result's repr, or its exception."""
        lines = ["def report(number, run):",
                 "    try:", "        value = repr(run())",
                 "    except Exception, e:",
                 "        value = '%s: %s' % (e.__class__.__name__, e)",
                 "    print '%d %s' % (number, value)"]
        for number, (code, expected) in enumerate(GUARDS):
            # Each case is a module of its own: its code runs at its top
            # level and in its functions, as a script's code does.
            self.write("case_%d.py" % number, code + "\n")
            lines.append("def run_%d():" % number)
            lines.append("    import case_%d" % number)
            lines.append("    return getattr(case_%d, 'result', None)" % number)
            lines.append("report(%d, run_%d)" % (number, number))
        return "\n".join(lines) + "\n"

    def test_each_guard_gives_what_the_device_gives(self):
        self.write("cases.py", self.cases_module())
        self.write("main.py", "import cases\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual(r.status, 0, r.stderr)
        got = dict([line.split(" ", 1) for line in r.stdout.splitlines()])
        for number, (code, expected) in enumerate(GUARDS):
            self.assertEqual(got.get(str(number)), expected, code)

    def test_without_the_profile_the_desktop_runs_them(self):
        self.write("case.py", "import json\nrows = [2, 1]\nrows.sort(key=abs)\n"
                   "result = hex(-1), 1 << 31, {1: 2}.pop(1), sorted('ba')\n")
        self.write("main.py", "import case\nprint case.result\n")
        for settings in ({}, {"KESTRUNE_PROFILE": "desktop"}, {"KESTRUNE_PROFILE": ""}):
            r = self.run_here(["main.py"], **settings)
            self.assertEqual((r.status, r.stdout, r.stderr),
                             (0, "('-0x1', %r, 2, ['a', 'b'])\n" % (1 << 31), ""), settings)


class Runs(InFolder):
    def test_import_error_fallback_runs(self):
        self.write("main.py", "try:\n    import json\nexcept ImportError, e:\n"
                   "    json = None\n    print 'fallback:', e\nprint json is None\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout), (0, "fallback: No module named json (%s)\nTrue\n"
                                                % new("2.6")), r.stderr)
        r = self.run_here(["main.py"])
        self.assertEqual((r.status, r.stdout), (0, "False\n"), r.stderr)

    def test_name_fallback_runs(self):
        self.write("main.py", "try:\n    sorted\nexcept NameError:\n"
                   "    def sorted(rows):\n        rows = list(rows)\n        rows.sort()\n"
                   "        return 'own', rows\nprint sorted('ba')\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout), (0, "('own', ['a', 'b'])\n"), r.stderr)

    def test_report_carries_the_reason(self):
        self.write("store.py", "def take(table, key):\n    return table.pop(key)\n")
        self.write("main.py", "import store\nstore.take({1: 2}, 1)\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual(r.status, 1)
        last = "exceptions.AttributeError: 'dict' object has no attribute 'pop' (%s)" % new("2.3")
        self.assertTrue(r.report().startswith(HEADING), r.report())
        self.assertTrue(r.report().endswith('line 2, in take\r\n'
                                            '    return table.pop(key)\r\n' + last), r.report())
        self.assertIn("AttributeError: 'dict' object has no attribute 'pop' (", r.stderr)

    def test_the_check_runs_first(self):
        self.write("main.py", "print sorted([2, 1])\n")
        for args, settings in ((["--device", "main.py"], {}),
                               (["/shell", "main.py"], {"KESTRUNE_PROFILE": "device"}),
                               (["main.py"], {"KESTRUNE_PROFILE": "device", "KESTRUNE_CHECK": "warn"})):
            r = self.run_here(args, **settings)
            self.assertEqual((r.status, r.stdout, r.records), (1, "", []), args)
            self.assertEqual(r.stderr, "main.py:1:7: built-in 'sorted': the device's Python 2.2 "
                             "has none (new in 2.4)\nkestrune: 'main.py' not run: it uses what "
                             "the device's Python 2.2 cannot run (KESTRUNE_PROFILE=device)\n")

    def test_setting_values(self):
        self.write("main.py", "import case\n")
        self.write("case.py", "print hex(-1)\n")
        cases = [
            ({"KESTRUNE_PROFILE": "device"}, "0xffffffff\n", ""),
            ({"KESTRUNE_PROFILE": "desktop"}, "-0x1\n", ""),
            ({}, "-0x1\n", ""),
            ({"KESTRUNE_PROFILE": "Device"}, "-0x1\n", "kestrune: KESTRUNE_PROFILE='Device' is "
             "not one of desktop, device; using desktop\n"),
        ]
        for settings, out, err in cases:
            r = self.run_here(["main.py"], **settings)
            self.assertEqual((r.status, r.stdout, r.stderr), (0, out, err), settings)

    def test_exit_status_and_arguments_are_unchanged(self):
        self.write("main.py", "import sys\nprint sys.argv\nsys.exit(3)\n")
        r = self.run_here(["--device", "main.py", "a", "b c"])
        self.assertEqual((r.status, r.stdout), (3, "['main.py', 'a', 'b c']\n"), r.stderr)
        # Without a script, as python: the script on standard input.
        r = self.run_here(["--device"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "", ""))


# Latin-1 bytes without a coding line: what 2.2 makes of them.
LATIN1 = "text = 'caf\xe9'\nname = u'\xe9t\xe9'\nprint repr(text), repr(name), len(text)\n"
LATIN1_OUT = "'caf\\xe9' u'\\xe9t\\xe9' 4\n"


class SourceText(InFolder):
    def test_latin1_script_and_module_run_in_every_run(self):
        self.write("main.py", LATIN1 + "import mod\n")
        self.write("mod.py", "# caf\xe9\n" + LATIN1)
        for args in (["/shell", "main.py"], ["main.py"], ["--device", "main.py"]):
            r = self.run_here(args)
            self.assertEqual((r.status, r.stdout, r.stderr), (0, LATIN1_OUT * 2, ""), args)
        r = run(PROGRAM, ["--debug", "main.py"], stdin="continue\n", cwd=self.folder)
        self.assertEqual(r.status, 0, r.stderr)
        self.assertTrue(r.stdout.endswith("(Pdb) " + LATIN1_OUT * 2), r.stdout)

    def test_modules_import_as_the_runtime_imports_them(self):
        # reload() runs a module again in the same module object; a module
        # whose run fails is not left in sys.modules; packages and their
        # modules; compiled files beside ASCII sources still work.
        os.mkdir(os.path.join(self.folder, "pkg"))
        self.write("pkg/__init__.py", "# caf\xe9\nname = 'pkg'\n")
        self.write("pkg/sub.py", "# caf\xe9\nfrom pkg import name\nname = name + '.sub'\n")
        self.write("mod.py", "# caf\xe9\ncount = globals().get('count', 0) + 1\n")
        self.write("bad.py", "# caf\xe9\nraise ValueError('once')\n")
        self.write("plain.py", "value = 'plain'\n")
        self.write("main.py", "import sys, mod\nfirst = mod\nreload(mod)\n"
                   "print mod is first, mod.count\n"
                   "try:\n    import bad\nexcept ValueError, e:\n    print e, 'bad' in sys.modules\n"
                   "import pkg.sub, plain\nprint pkg.sub.name, plain.value\n")
        for args in (["main.py"], ["--device", "main.py"]):
            r = self.run_here(args)
            self.assertEqual((r.status, r.stdout, r.stderr),
                             (0, "True 2\nonce False\npkg.sub plain\n", ""), args)

    def test_pkgutil_and_runpy_see_the_scripts_own_modules(self):
        # What lists or runs modules through the import hooks (pydoc,
        # pkgutil, runpy) finds the script's own as without the hook.
        self.write("usermod.py", "# caf\xe9\nprint 'ran as', __name__, repr('\xe9')\n")
        self.write("main.py", "import runpy, pkgutil\n"
                   "print [n for i, n, p in pkgutil.iter_modules() if n == 'usermod']\n"
                   "print pkgutil.get_loader('usermod').is_package('usermod')\n"
                   "runpy.run_module('usermod', run_name='__main__')\n")
        r = self.run_here(["main.py"])
        self.assertEqual((r.status, r.stdout, r.stderr),
                         (0, "['usermod']\nFalse\nran as __main__ '\\xe9'\n", ""))

    def test_script_from_a_pipe(self):
        # A pipe cannot be read twice: the script is compiled from what was
        # read, ASCII or not.
        for text, out in (("print 'piped'\n", "piped\n"), (LATIN1, LATIN1_OUT)):
            r = run(PROGRAM, ["/shell", "/dev/stdin"], stdin=text, cwd=self.folder)
            self.assertEqual((r.status, r.stdout, r.stderr), (0, out, ""), text)

    def test_script_that_cannot_be_read(self):
        # A read that fails (the start of a process's memory is never
        # mapped) is reported as the error it is.
        r = self.run_here(["/shell", "/proc/self/mem"])
        self.assertEqual(r.status, 1)
        self.assertTrue(r.report().endswith("exceptions.IOError: [Errno 5] Input/output error: "
                                            "'/proc/self/mem'"), r.report())

    def test_coding_line_keeps_its_meaning(self):
        utf8 = "# -*- coding: utf-8 -*-\n" + LATIN1.replace("\xe9", "\xc3\xa9")
        self.write("main.py", utf8 + "import mod\n")
        self.write("mod.py", utf8)
        expected = "'caf\\xc3\\xa9' u'\\xe9t\\xe9' 5\n" * 2
        for args in (["/shell", "main.py"], ["--device", "main.py"]):
            r = self.run_here(args)
            self.assertEqual((r.status, r.stdout, r.stderr), (0, expected, ""), args)

    def test_lines_and_columns_are_unchanged(self):
        # A syntax error and a failure after Latin-1 bytes, in the script and
        # in a module it imports: reported where the same ASCII text has them.
        for text in ("s = '%s'\n\nx = (1 +\n     2 2)\n", "s = '%s'\nt = 1\nt.nope\n"):
            for script in ("main.py", "imports.py"):
                seen = []
                for letter in ("\xe9", "e"):
                    self.write("main.py", text % letter)
                    self.write("mod.py", text % letter)
                    self.write("imports.py", "import mod\n")
                    r = self.run_here(["/shell", script])
                    seen.append((r.status, r.stderr, r.report()))
                self.assertEqual(seen[0], seen[1], (text, script))
                self.assertIn("line 4" if "2 2" in text else "line 3", seen[0][1])

    def test_the_check_reads_latin1_clean(self):
        self.write("main.py", LATIN1)
        r = self.run_here(["--check", "main.py"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "", ""))


if __name__ == "__main__":
    unittest.main()
