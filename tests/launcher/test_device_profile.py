"""Runs of the built kestrune with the device profile (--device,
KESTRUNE_PROFILE=device), and source text read as the device reads it.

The profile is an emulation of the device: nothing is refused before the
run, 2.2's grammar reads each piece of the script's own code when it is
compiled, and what else differs fails (or gives 2.2's value) where the
device's Python 2.2 fails. Most cases stand in a module beside the script:
the profile guards every module of the script's own."""
import os
import shutil
import sys
import tempfile
import unittest

from kestrunerun import HEADING, run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]


def new(version):
    return "the device's Python 2.2 has none: new in %s" % version


def changed(function, form, version):
    return "the device's Python 2.2 has no %s() with %s: new in %s" % (function, form, version)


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
    # Arguments and results of built-ins and their methods that changed:
    # 2.2's exception, or 2.2's result.
    ("table = {}\ntable.update([('a', 1)])", "AttributeError: keys (%s)"
     % changed("dict.update", "a sequence of pairs", "2.4")),
    ("table = {}\ntable.update()", "TypeError: update() takes exactly one argument (0 given) "
     "(%s)" % changed("dict.update", "no argument", "2.4")),
    ("table = {}\ntable.update({'a': 1})\nresult = table", "{'a': 1}"),
    ("rows = [1, 2, 1]\nresult = rows.index(1, 1)", "TypeError: index() takes exactly one "
     "argument (2 given) (%s)" % changed("list.index", "start and stop arguments", "2.3")),
    ("result = zip()", "TypeError: zip() requires at least one sequence (%s)"
     % changed("zip", "no arguments", "2.4")),
    ("result = zip(*[])", "TypeError: zip() requires at least one sequence (%s)"
     % changed("zip", "no arguments", "2.4")),
    ("result = zip('ab', [1, 2])", "[('a', 1), ('b', 2)]"),
    ("result = int('9' * 30)", "OverflowError: int() literal too large: '%s' (%s)"
     % ("9" * 30, changed("int", "a long result", "2.3"))),
    ("result = int(2.0 ** 40)", "OverflowError: float too large to convert (%s)"
     % changed("int", "a long result", "2.3")),
    ("result = int(1L << 40)", "OverflowError: long int too large to convert to int (%s)"
     % changed("int", "a long result", "2.3")),
    ("result = int('2147483647'), int(' -12 '), int(3.7), int('ff', 16)",
     "(2147483647, -12, 3, 255)"),
    ("result = int('0xffffffff', 0), int(' 020000000000', 0), int('0x7fffffff', 0)",
     "(-1, -2147483648, 2147483647)"),
    ("result = int('ffffffff', 16)", "OverflowError: int() literal too large: 'ffffffff' (%s)"
     % changed("int", "a long result", "2.3")),
    ("rows = [1, 2]\nrows.insert(-1, 0)\nrows.insert(1, 9)\nresult = rows", "[0, 9, 1, 2]"),
    ("result = bool()", "TypeError: bool() takes exactly one argument (0 given) (%s)"
     % changed("bool", "no argument", "2.3")),
    ("result = bool(2), bool('')", "(True, False)"),
    ("class Table(dict):\n    def __missing__(self, key):\n        return 0\n"
     "result = Table(a=1)['b']", "KeyError: 'b'"),
    ("class Table(dict):\n    def __missing__(self, key):\n        return key * 2\n"
     "result = Table().__missing__(2), Table.__missing__(Table(), 3)", "(4, 6)"),
    ("result = 'x'.decode('utf-8-sig')", "LookupError: unknown encoding: utf-8-sig (%s)"
     % new("2.5")),
    ("result = u'x'.encode('idna')", "LookupError: unknown encoding: idna (%s)" % new("2.3")),
    ("result = u'x'.encode('PunyCode')", "LookupError: unknown encoding: PunyCode (%s)"
     % new("2.3")),
    ("result = 'x'.encode('utf_8_sig')", "LookupError: unknown encoding: utf_8_sig (%s)"
     % new("2.5")),
    ("result = u'x'.decode('idna')", "LookupError: unknown encoding: idna (%s)" % new("2.3")),
    ("result = unicode('x', 'utf-8-sig')", "LookupError: unknown encoding: utf-8-sig (%s)"
     % new("2.5")),
    ("import codecs\nresult = codecs.lookup('punycode')",
     "LookupError: unknown encoding: punycode (%s)" % new("2.3")),
    ("import codecs\nresult = codecs.getencoder('idna')",
     "LookupError: unknown encoding: idna (%s)" % new("2.3")),
    ("import codecs\nresult = codecs.getdecoder('idna')",
     "LookupError: unknown encoding: idna (%s)" % new("2.3")),
    ("import codecs\nresult = codecs.getreader('idna')",
     "LookupError: unknown encoding: idna (%s)" % new("2.3")),
    ("import codecs\nresult = codecs.getwriter('idna')",
     "LookupError: unknown encoding: idna (%s)" % new("2.3")),
    ("import codecs\nresult = codecs.open(__file__, 'r', encoding='utf-8-sig')",
     "LookupError: unknown encoding: utf-8-sig (%s)" % new("2.5")),
    ("import codecs, StringIO\nresult = codecs.EncodedFile(StringIO.StringIO(), 'idna')",
     "LookupError: unknown encoding: idna (%s)" % new("2.3")),
    ("import codecs\nresult = (u'\\xe9'.encode('latin-1'), codecs.lookup('utf-8')[0]('a')[0],\n"
     "          unicode('\\xc3\\xa9', 'utf-8'))", "('\\xe9', 'a', u'\\xe9')"),
    ("result = u'\\xe9'.encode('ascii', 'xmlcharrefreplace')", "ValueError: unknown error "
     "handling code: xmlcharrefreplace (%s)" % changed("str.encode", "the 'xmlcharrefreplace' "
                                                       "handler", "2.3")),
    ("result = u'\\xe9'.encode('ascii', 'backslashreplace')", "ValueError: unknown error "
     "handling code: backslashreplace (%s)" % changed("str.encode", "the 'backslashreplace' "
                                                      "handler", "2.3")),
    ("result = u'e'.encode('ascii', 'xmlcharrefreplace'), u'\\xe9'.encode('ascii', 'replace')",
     "('e', '?')"),
    ("result = 'a'.center(3, '*')", "TypeError: center() takes exactly 1 argument (2 given) "
     "(%s)" % changed("str.center", "a fill character", "2.4")),
    ("result = u'a'.ljust(3, u'*')", "TypeError: ljust() takes exactly 1 argument (2 given) "
     "(%s)" % changed("str.ljust", "a fill character", "2.4")),
    ("result = 'a'.rjust(3, '*')", "TypeError: rjust() takes exactly 1 argument (2 given) "
     "(%s)" % changed("str.rjust", "a fill character", "2.4")),
    ("result = 'ab'.startswith(('a', 'b'))", "TypeError: expected a character buffer object "
     "(%s)" % changed("str.startswith", "a tuple of prefixes", "2.5")),
    ("result = u'ab'.endswith(('a', 'b'))", "TypeError: expected a character buffer object "
     "(%s)" % changed("str.endswith", "a tuple of suffixes", "2.5")),
    ("result = 'ab'.translate(None, 'a')", "TypeError: expected a character buffer object "
     "(%s)" % changed("str.translate", "None as the table", "2.6")),
    ("result = issubclass(int, (int, str))", "TypeError: issubclass() arg 2 must be a class or "
     "type (%s)" % changed("issubclass", "a tuple of classes", "2.3")),
    ("import math\nresult = math.log(8, 2)", "TypeError: log() takes exactly 1 argument "
     "(2 given) (%s)" % changed("math.log", "a base", "2.3")),
    ("import cmath\nresult = cmath.log(8, 2)", "TypeError: log() takes exactly 1 argument "
     "(2 given) (%s)" % changed("cmath.log", "a base", "2.4")),
    ("result = open(__file__, 'rU')", "IOError: [Errno 22] invalid mode: rU (%s)"
     % changed("open", "the 'U' mode", "2.3")),
    ("result = file(__file__, 'U')", "IOError: [Errno 22] invalid mode: U (%s)"
     % changed("file", "the 'U' mode", "2.3")),
    ("result = 'abc'[::2]", "TypeError: sequence index must be integer (the device's Python "
     "2.2 has no extended slices of built-in sequences: new in 2.3)"),
    ("rows = [1, 2]\nresult = rows[::-1]", "TypeError: sequence index must be integer (the "
     "device's Python 2.2 has no extended slices of built-in sequences: new in 2.3)"),
    ("class Own:\n    def __getitem__(self, part):\n        return part.step\n"
     "result = Own()[1:2:3], 'abc'[1:], (1, 2)[:1]", "(3, 'bc', (1,))"),
    ("result = __import__('os', globals(), locals(), [], 0)", "TypeError: __import__() takes "
     "at most 4 arguments (5 given) (%s)" % changed("__import__", "the level argument", "2.5")),
    ("result = __import__('os', fromlist=[])", "TypeError: __import__() takes no keyword "
     "arguments (%s)" % new("2.5")),
    # Functions of the library that took more arguments later, each one.
    ("import re\nresult = re.findall('a', 'a', 0)", "TypeError: findall() takes exactly 2 "
     "arguments (3 given) (%s)" % changed("re.findall", "flags", "2.4")),
    ("import re\nresult = re.finditer('a', 'a', 0)", "TypeError: finditer() takes exactly 2 "
     "arguments (3 given) (%s)" % changed("re.finditer", "flags", "2.4")),
    ("import re\nresult = re.sub('a', 'b', 'a', 0, 0)", "TypeError: sub() takes at most 4 "
     "arguments (5 given) (%s)" % changed("re.sub", "flags", "2.7")),
    ("import re\nresult = re.subn('a', 'b', 'a', 0, 0)", "TypeError: subn() takes at most 4 "
     "arguments (5 given) (%s)" % changed("re.subn", "flags", "2.7")),
    ("import re\nresult = re.split('a', 'bab', 0, 0)", "TypeError: split() takes at most 3 "
     "arguments (4 given) (%s)" % changed("re.split", "flags", "2.7")),
    ("import re\nresult = re.sub('a', 'b', 'aa', 1), re.split('a', 'bab', 1)",
     "('ba', ['b', 'b'])"),
    ("import gc\nresult = gc.collect(0)", "TypeError: collect() takes no arguments (1 given) "
     "(%s)" % changed("gc.collect", "a generation", "2.5")),
    # (Away from the terminal first, so that the call cannot wait there.)
    ("import os, getpass\ntry:\n    os.__dict__['setsid']()\nexcept OSError:\n    pass\n"
     "result = getpass.getpass('', open('/dev/null', 'w'))", "TypeError: getpass() takes at "
     "most 1 argument (2 given) (%s)" % changed("getpass.getpass", "a stream", "2.5")),
    ("import locale\nresult = locale.format('%d', 1, 0, 0)", "TypeError: format() takes at "
     "most 3 arguments (4 given) (%s)" % changed("locale.format", "the monetary argument",
                                               "2.5")),
    ("import fileinput\nresult = fileinput.input(None, 0, '', 0, 'r')", "TypeError: input() "
     "takes at most 4 arguments (5 given) (%s)" % changed("fileinput.input", "a mode", "2.5")),
    ("import shutil\nresult = shutil.copytree('a', 'b', 0, None)", "TypeError: copytree() "
     "takes at most 3 arguments (4 given) (%s)" % changed("shutil.copytree",
                                                        "an ignore function", "2.6")),
    ("import pprint\nresult = pprint.pprint(1, None, 1)", "TypeError: pprint() takes at most "
     "2 arguments (3 given) (%s)" % changed("pprint.pprint", "an indent, width or depth",
                                             "2.4")),
    ("import pprint\nresult = pprint.pformat(1, 1)", "TypeError: pformat() takes exactly 1 "
     "argument (2 given) (%s)" % changed("pprint.pformat", "an indent, width or depth", "2.4")),
    ("import gettext\nresult = gettext.install('x', None, 0, None)", "TypeError: install() "
     "takes at most 3 arguments (4 given) (%s)" % changed("gettext.install", "a codeset",
                                                        "2.4")),
    ("import gettext\nresult = gettext.translation('x', None, None, None, 1, None)",
     "TypeError: translation() takes at most 5 arguments (6 given) (%s)"
     % changed("gettext.translation", "a codeset", "2.4")),
    ("import shelve\nresult = shelve.open('shelf', 'c', 0)", "TypeError: open() takes at most "
     "2 arguments (3 given) (%s)" % changed("shelve.open", "a protocol", "2.3")),
    # Every keyword that built-ins took later, each alone.
    ("rows = [2, 1]\nrows.sort(cmp=cmp)",
     "TypeError: sort() takes no keyword arguments (%s)" % new("2.4")),
    ("rows = [2, 1]\nrows.sort(reverse=1)",
     "TypeError: sort() takes no keyword arguments (%s)" % new("2.4")),
    ("result = min([1, -2], key=abs)",
     "TypeError: min() takes no keyword arguments (%s)" % new("2.5")),
    ("result = u'x'.encode(errors='strict')",
     "TypeError: encode() takes no keyword arguments (%s)" % new("2.7")),
    ("result = 'x'.decode(encoding='ascii')",
     "TypeError: decode() takes no keyword arguments (%s)" % new("2.7")),
    # Values, never failures: 2.2's values on the 32-bit device.
    # (0x100000000 is past a 32-bit int: a long where ints are 32 bits.)
    ("result = 0x80000000, 0xFFFFFFFF, 020000000000, 0x7FFFFFFF, 0xFFFFFFFFL, 0x100000000",
     "(-2147483648, -1, -2147483648, 2147483647, 4294967295L, 4294967296%s)"
     % (sys.maxint < 2 ** 32 and "L" or "")),
    ("result = ~0x80000000, -0x80000000, [0xFFFFFFFF][0] & 0xFF", "(2147483647, -2147483648, 255)"),
    ("bare = {'__builtins__': {}}\nresult = eval('1 << 31', bare), eval('0x80000000 | 0', bare)",
     "(-2147483648, -2147483648)"),
    # The runtime's own work keeps the desktop's powers.
    ("result = reduce(lambda a, b: a + b, [1, 2, 3])", "6"),
    ("import os\nresult = getattr(os, 'sep'), getattr(os.path, 'join')('a', 'b')",
     "('/', 'a/b')"),
    # `in` on a dict, a list or a tuple is 2.2's, however they came.
    ("def names():\n    return ['bob']\ndef table():\n    return {'name': 1}\n"
     "def wants_verbose(options):\n    return '--verbose' in options\nimport sys\n"
     "result = 'bob' in names(), 'name' in table(), 'ab' in ('ab', 'c'), "
     "wants_verbose(sys.argv[1:])", "(True, True, True, False)"),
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


# The examples of what the profile guards, as the desktop's 2.7 runs them
# without it.
DESKTOP = [
    ("table = {}\ntable.update([('a', 1)])\nresult = table", "{'a': 1}"),
    ("rows = [1, 2, 1]\nresult = rows.index(1, 1)", "2"),
    ("result = zip(), zip(*[])", "([], [])"),
    ("result = int('9' * 30)", "999999999999999999999999999999L"),
    ("rows = [1, 2]\nrows.insert(-1, 0)\nresult = rows", "[1, 0, 2]"),
    ("result = bool()", "False"),
    ("class Table(dict):\n    def __missing__(self, key):\n        return 0\n"
     "result = Table(a=1)['b']", "0"),
    ("result = 'x'.decode('utf-8-sig'), u'x'.encode('idna'), u'x'.encode('punycode')",
     "(u'x', 'x', 'x-')"),
    ("result = 'abc'[::2], issubclass(int, (int, str)), 'a'.center(3, '*')",
     "('ac', True, '*a*')"),
    ("result = 0x80000000, 0xFFFFFFFF, 1 << 31", "(2147483648L, 4294967295L, 2147483648L)"
     if 1 << 31 > __import__("sys").maxint else "(2147483648, 4294967295, 2147483648)"),
    ("result = 'ab' in ('ab',), 'b' in {'b': 1}, 'bc' in 'abc'", "(True, True, True)"),
    ("Bad = 'bad'\nraise Bad, 3", "TypeError: exceptions must be old-style classes or derived "
     "from BaseException, not str"),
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
    def cases_module(self, cases):
        """A module beside the script that imports each case and prints one
        line for it: its result's repr, or its exception."""
        lines = ["def report(number, run):",
                 "    try:", "        value = repr(run())",
                 "    except Exception, e:",
                 "        value = '%s: %s' % (e.__class__.__name__, e)",
                 "    print '%d %s' % (number, value)"]
        for number, (code, expected) in enumerate(cases):
            # Each case is a module of its own: its code runs at its top
            # level and in its functions, as a script's code does.
            self.write("case_%d.py" % number, code + "\n")
            lines.append("def run_%d():" % number)
            lines.append("    import case_%d" % number)
            lines.append("    return getattr(case_%d, 'result', None)" % number)
            lines.append("report(%d, run_%d)" % (number, number))
        return "\n".join(lines) + "\n"

    def assert_cases(self, cases, args):
        self.write("cases.py", self.cases_module(cases))
        self.write("main.py", "import cases\n")
        r = self.run_here(args + ["main.py"])
        self.assertEqual(r.status, 0, r.stderr)
        got = dict([line.split(" ", 1) for line in r.stdout.splitlines()])
        wrong = [(code, got.get(str(number)), expected)
                 for number, (code, expected) in enumerate(cases)
                 if got.get(str(number)) != expected]
        self.assertEqual(wrong, [])

    def test_each_guard_gives_what_the_device_gives(self):
        self.assert_cases(GUARDS, ["--device"])

    def test_the_desktop_runs_the_same_cases_as_27_does(self):
        self.assert_cases(DESKTOP, [])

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

    def test_nothing_is_refused_before_the_run(self):
        # The profile is the device: the script runs up to what the device
        # cannot run, and fails there as the device fails.
        self.write("main.py", "print 'first'\nprint sorted([2, 1])\n")
        for args, settings in ((["--device", "main.py"], {}),
                               (["/shell", "main.py"], {"KESTRUNE_PROFILE": "device"}),
                               (["main.py"], {"KESTRUNE_PROFILE": "device",
                                              "KESTRUNE_CHECK": "off"})):
            r = self.run_here(args, **settings)
            self.assertEqual((r.status, r.stdout), (1, "first\n"), args)
            self.assertTrue(r.stderr.startswith("Traceback (most recent call last):\n"), r.stderr)
            self.assertIn("NameError: name 'sorted' is not defined (%s)\n" % new("2.4"), r.stderr)
            self.assertTrue(r.report().endswith("exceptions.NameError: name 'sorted' is not "
                                                "defined (%s)" % new("2.4")), r.report())

    def test_the_check_works_beside_the_profile(self):
        # warn prints the findings and runs; error refuses, as without the
        # profile.
        self.write("main.py", "print 'first'\nprint sorted([2, 1])\n")
        # The finding's own wording is the check's.
        finding = "main.py:2:7: "
        r = self.run_here(["main.py"], KESTRUNE_PROFILE="device", KESTRUNE_CHECK="warn")
        self.assertEqual((r.status, r.stdout), (1, "first\n"))
        self.assertTrue(r.stderr.startswith(finding), r.stderr)
        self.assertEqual(len(r.stderr.split("\nTraceback (most recent call last):\n")), 2, r.stderr)
        r = self.run_here(["main.py"], KESTRUNE_PROFILE="device", KESTRUNE_CHECK="error")
        self.assertEqual((r.status, r.stdout, r.records), (1, "", []))
        self.assertTrue(r.stderr.startswith(finding), r.stderr)
        self.assertTrue(r.stderr.endswith(
            "\nkestrune: 'main.py' not run: it uses what the device's Python 2.2 cannot run "
            "(KESTRUNE_CHECK=error)\n"), r.stderr)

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


# The fallbacks a device author writes, and what the device prints for each
# (the desktop's 2.7 takes the other branch).
FALLBACKS = [
    ("try:\n    set\nexcept NameError:\n    print 'no set'\nelse:\n    print 'set'\n",
     "no set\n", "set\n"),
    ("s = 'a,b,c'\nif hasattr(s, 'rsplit'):\n    print s.rsplit(',', 1)\nelse:\n"
     "    print s.split(',')\n", "['a', 'b', 'c']\n", "['a,b', 'c']\n"),
    ("try:\n    d = dict(a=1)\nexcept TypeError:\n    d = {'a': 2}\nprint d\n",
     "{'a': 2}\n", "{'a': 1}\n"),
    ("L = ['ccc', 'a', 'bb']\ntry:\n    L.sort(key=len)\nexcept TypeError:\n"
     "    L.sort(lambda a, b: cmp(len(b), len(a)))\nprint L\n",
     "['ccc', 'bb', 'a']\n", "['a', 'bb', 'ccc']\n"),
    ("try:\n    f = next\nexcept NameError:\n    f = lambda it: it.next()\nprint f(iter([7]))\n",
     "7\n", "7\n"),
    ("s = 'abc'\ntry:\n    found = 'bc' in s\nexcept TypeError:\n"
     "    found = s.find('bc') >= 0\n    print 'found by find'\nprint found\n",
     "found by find\nTrue\n", "True\n"),
    ("try:\n    import json\nexcept ImportError:\n    json = None\nprint json is None\n",
     "True\n", "False\n"),
    ("rows = [1, 2, 1]\ntry:\n    at = rows.index(1, 1)\nexcept TypeError:\n"
     "    at = rows[1:].index(1) + 1\nprint at\n", "2\n", "2\n"),
]


class Fallbacks(InFolder):
    def test_each_fallback_runs_as_on_the_device(self):
        for text, device, desktop in FALLBACKS:
            self.write("main.py", text)
            r = self.run_here(["--device", "main.py"])
            self.assertEqual((r.status, r.stdout, r.stderr), (0, device, ""), text)
            r = self.run_here(["main.py"])
            self.assertEqual((r.status, r.stdout, r.stderr), (0, desktop, ""), text)

    def test_a_valid_program_runs_unchanged(self):
        # Valid 2.2 that the device and the desktop run alike: the profile
        # changes nothing in it.
        self.write("shapes.py", "from __future__ import generators\n"
                   "class Shape:\n    def __init__(self, name, sides):\n"
                   "        self.name, self.sides = name, sides\n"
                   "    def __repr__(self):\n        return '<%s %d>' % (self.name, self.sides)\n"
                   "def polygons(table):\n    for name in table.keys():\n"
                   "        if table[name] > 2:\n            yield Shape(name, table[name])\n")
        self.write("main.py", "import shapes, string, os.path\n"
                   "table = {'triangle': 3, 'line': 2, 'square': 4}\n"
                   "found = [s for s in shapes.polygons(table)]\n"
                   "found.sort(lambda a, b: cmp(a.sides, b.sides))\n"
                   "print found, 'line' in table, 3 in [3], 'q' in 'square'\n"
                   "print '%05.1f|%-4s|%x|%o' % (2.5, 'ab', 255, 8), hex(255), 1 << 30\n"
                   "print string.join(map(str, range(3)), '-'), os.path.basename('/a/b')\n"
                   "print dict([(1, 2)]), [1, 2, 3][1:], divmod(7, 2), 7 // 2, 2 ** 10\n"
                   "try:\n    {}['x']\nexcept KeyError, e:\n    print 'missing', e\n"
                   "exec 'print 6 * 7'\nprint eval('1 + 1'), int('42'), unicode('ab')\n")
        out = ("[<triangle 3>, <square 4>] True True True\n"
               "002.5|ab  |ff|10 0xff 1073741824\n0-1-2 b\n"
               "{1: 2} [2, 3] (3, 1) 3 1024\nmissing 'x'\n42\n2 42 ab\n")
        for args in (["--device", "main.py"], ["main.py"]):
            r = self.run_here(args)
            self.assertEqual((r.status, r.stdout, r.stderr), (0, out, ""), args)

    def test_the_profiles_own_machinery_keeps_its_powers(self):
        # The C reduce imports functools, time.strptime imports _strptime,
        # a codec lookup imports its module: the runtime's, not the script's.
        self.write("main.py", "print reduce(lambda a, b: a + b, [1, 2, 3])\n"
                   "import time\nprint time.strptime('2001', '%Y')[0]\n"
                   "print repr(u'\\xe9'.encode('cp1252')), repr('%c' % 233)\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "6\n2001\n'\\xe9' '\\xe9'\n", ""))

    def test_reloading_the_builtins_keeps_the_profile(self):
        self.write("main.py", "import __builtin__\nreload(__builtin__)\n"
                   "try:\n    import json\nexcept ImportError, e:\n    print e\n"
                   "try:\n    sorted\nexcept NameError, e:\n    print e\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "No module named json (%s)\n"
                         "name 'sorted' is not defined (%s)\n" % (new("2.6"), new("2.4")), ""))


# Text that 2.2 cannot parse, the line and the column (from 1) its
# SyntaxError gives, and what the message names.
UNPARSABLE = [
    ("x = 1\ny = (1 if x\n     else 2)\n", 2, 8, "conditional expression"),
    ("from . import other\n", 1, 6, "relative import"),
    ("def f():\n    yield 1\n", 2, 11, "generator without"),
    ("a = 1\n@staticmethod\ndef f():\n    pass\n", 2, 1, "function decorator"),
    ("with open('x') as f:\n    pass\n", 1, 6, "'with' statement"),
    ("try:\n    pass\nexcept ValueError as e:\n    pass\n", 3, 19, "'except E as name'"),
    ("s = {1, 2}\n", 1, 7, "set literal"),
    ("n = sum(x for x in [1])\n", 1, 11, "generator expression"),
    ("n = 0b101\n", 1, 6, "binary literal"),
    ("n = 0o17\n", 1, 6, "octal literal with 0o"),
    ("s = b'x'\n", 1, 6, "bytes literal"),
    ("from __future__ import with_statement\n", 1, 24, "future feature with_statement is not "
     "defined"),
    ("from __future__ import generators\ndef f():\n    try:\n        yield 1\n"
     "    finally:\n        pass\n", 4, 9, "'yield' not allowed in a 'try' block"),
    ("import os with name\n", 1, 11, "invalid syntax"),
]


class CompileTime(InFolder):
    def assert_syntax_error(self, printed, path, line, column, text, named, source):
        self.assertEqual(printed[:4], ["file " + path, "line %d" % line, "offset %d" % column,
                                       "text %r" % (source.split("\n")[line - 1] + "\n")], text)
        self.assertIn(named, printed[4], text)

    def test_each_piece_is_read_with_22s_grammar_when_compiled(self):
        # The script's modules beside it and in a package, exec, eval and
        # compile of text, execfile, reload and imp's loaders: each raises
        # 2.2's SyntaxError where it compiles, which the script can catch.
        os.mkdir(os.path.join(self.folder, "pkg"))
        self.write("pkg/__init__.py", "")
        self.write("ok.py", "value = 1\n")
        report = ("def report(e):\n"
                  "    print 'file', e.filename\n    print 'line', e.lineno\n"
                  "    print 'offset', e.offset\n    print 'text %r' % e.text\n    print e.msg\n")
        # Each way, and the file its SyntaxError names.
        ways = [
            ("import mod", os.path.join(self.folder, "mod.py")),
            ("import pkg.sub", os.path.join(self.folder, "pkg", "sub.py")),
            ("exec open('t.txt').read()", "<string>"),
            ("code = compile(open('t.txt').read(), 'named', 'exec')", "named"),
            ("execfile('mod.py')", "mod.py"),
            ("import imp\nimp.load_source('loaded', 'mod.py')", "mod.py"),
            ("import imp\nfound = imp.find_module('mod')\nimp.load_module('mod', *found)",
             os.path.join(self.folder, "mod.py")),
            ("import ok\nopen('ok.py', 'w').write(open('t.txt').read())\nreload(ok)",
             os.path.join(self.folder, "ok.py")),
        ]
        for text, line, column, named in UNPARSABLE:
            self.write("t.txt", text)
            self.write("mod.py", text)
            self.write("pkg/sub.py", text)
            for statement, path in ways:
                self.write("ok.py", "value = 1\n")
                self.write("main.py", report + "try:\n" + "".join(
                    ["    %s\n" % l for l in statement.split("\n")])
                    + "except SyntaxError, e:\n    report(e)\nelse:\n    print 'compiled'\n")
                r = self.run_here(["--device", "main.py"])
                self.assertEqual((r.status, r.stderr), (0, ""), (text, statement))
                self.assert_syntax_error(r.stdout.splitlines(), path, line, column,
                                         (text, statement, r.stdout), named, text)

    def test_eval_text_is_22s_expression(self):
        self.write("main.py", "try:\n    eval('1 if 1 else 2')\nexcept SyntaxError, e:\n"
                   "    print e.lineno, e.offset, e.filename\nprint eval('  6 * 7')\n"
                   "try:\n    compile('1', 'f', 'eval', 0x400)\nexcept ValueError, e:\n"
                   "    print e\n"
                   "exec compile('def g():\\n    yield 1\\n', 'g', 'exec', 0x1000)\n"
                   "print list(g())\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "1 3 <string>\n42\ncompile(): "
                         "unrecognised flags (the device's Python 2.2 has no syntax trees: new "
                         "in 2.5)\n[1]\n", ""))

    def test_the_scripts_own_syntax_error_is_reported_as_the_device_reports_it(self):
        self.write("main.py", "print 'never'\nx = (1 if 2\n     else 3)\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout), (1, ""))
        self.assertEqual(r.stderr.split("\n")[:4], ['  File "main.py", line 2',
                                                    "    x = (1 if 2", "           ^",
                                                    "SyntaxError: invalid syntax (conditional "
                                                    "expression: the device's Python 2.2 has "
                                                    "none: new in 2.5)"])
        self.assertEqual(r.report(), HEADING + '  File "main.py", line 2\r\n    x = (1 if 2\r\n'
                         '           ^\r\nexceptions.SyntaxError: invalid syntax (conditional '
                         "expression: the device's Python 2.2 has none: new in 2.5) (main.py, "
                         "line 2)")

    def test_an_uncaught_one_in_a_module_gets_the_report(self):
        self.write("mod.py", "x = 1\ny = [1 for z in (1, 2) if z] if x else 2\n")
        self.write("main.py", "import mod\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout), (1, ""))
        lines = ['  File "main.py", line 1, in <module>', "    import mod",
                 '  File "%s", line 2' % os.path.join(self.folder, "mod.py"),
                 "    y = [1 for z in (1, 2) if z] if x else 2", " " * 33 + "^"]
        self.assertEqual(r.stderr.split("\n")[1:7], lines + [
            "SyntaxError: invalid syntax (conditional expression: the device's Python 2.2 has "
            "none: new in 2.5)"])
        self.assertTrue(r.report().startswith(HEADING + "\r\n".join(lines) + "\r\n"
                                              "exceptions.SyntaxError: invalid syntax"),
                        r.report())

    def test_with_and_as_are_names_under_the_profile(self):
        # 2.2 reads them as names; the desktop's 2.7 cannot compile them.
        self.write("names.py", "from __future__ import nested_scopes\n"
                   "with = 1\nas = 2\ndef f(with, as=3, *yield):\n    return with + as\n"
                   "class Box:\n    with = 5\n    def as(self):\n        return self.with\n"
                   "import os as as\nprint with, f(with=4), f(1, as=1), Box().as(), as.sep\n")
        self.write("yields.py", "yield = 1\nprint yield + 1\n"
                   "with = as = 0xFFFFFFFF; print with, as\n")
        self.write("main.py", "import names, yields\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "1 7 2 5 /\n2\n-1 -1\n", ""))
        r = self.run_here(["main.py"])
        self.assertEqual(r.status, 1)
        self.assertIn("SyntaxError: invalid syntax", r.stderr)

    def test_the_valid_22_corpus_compiles(self):
        # The check's corpus of valid 2.2 compiles under the profile.
        here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktoptools")
        for name in ("clean22.py", "clean22_names.py"):
            shutil.copy(os.path.join(here, name), os.path.join(self.folder, "c_" + name))
        self.write("main.py", "for name in ('c_clean22.py', 'c_clean22_names.py'):\n"
                   "    compile(open(name).read(), name, 'exec')\nprint 'compiled'\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "compiled\n", ""))


class StringExceptions(InFolder):
    def test_string_exceptions_round_trip(self):
        self.write("errors.py", "Bad = 'bad'\nOther = 'other'\n")
        self.write("main.py", "import errors\nfrom errors import Bad\n"
                   "try:\n    raise Bad, 3\nexcept Bad, e:\n    print 'caught', e\n"
                   "try:\n    raise errors.Other\nexcept (ValueError, (Bad, errors.Other)), e:\n"
                   "    print 'in a tuple', e\n"
                   "same = ''.join(['b', 'a', 'd'])\n"
                   "try:\n    try:\n        raise same\n    except Bad:\n        print 'wrong'\n"
                   "except Exception:\n    print 'not an Exception either'\nexcept:\n"
                   "    print 'another object: only a bare except takes it'\n"
                   "try:\n    raise 'text'\nexcept 'text', e:\n    print 'no value', e\n"
                   "import sys\ntry:\n    raise Bad, 4\nexcept:\n"
                   "    print sys.exc_info()[:2] == (Bad, 4), sys.exc_type is Bad, sys.exc_value\n"
                   "try:\n    raise ValueError, 'v'\nexcept ValueError, e:\n    print repr(e)\n"
                   "try:\n    raise KeyError('k')\nexcept KeyError, e:\n    print repr(e)\n"
                   "try:\n    raise ValueError, ('a', 1)\nexcept ValueError, e:\n    print e.args\n"
                   "raise Bad, (1, 2)\n")
        r = self.run_here(["--device", "main.py"])
        self.assertEqual(r.status, 1)
        self.assertEqual(r.stdout, "caught 3\nin a tuple None\n"
                         "another object: only a bare except takes it\nno value None\nTrue True 4\n"
                         "ValueError('v',)\nKeyError('k',)\n('a', 1)\n")
        self.assertIn('  File "main.py", line 42, in <module>\n    raise Bad, (1, 2)\n'
                      'bad: (1, 2)\n', r.stderr)
        self.assertTrue(r.report().endswith("line 42, in <module>\r\n    raise Bad, (1, 2)\r\n"
                                            "bad: (1, 2)"), r.report())
        r = self.run_here(["main.py"])
        self.assertEqual(r.status, 1)
        self.assertIn("TypeError: exceptions must be old-style classes or derived from "
                      "BaseException, not str", r.stderr)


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
