"""The device language check, kestcheck: every construct that the device's
Python 2.2 cannot run found at its exact place, silence on valid 2.2 code,
and the exit statuses of the command."""

import glob
import json
import os
import pkgutil
import shutil
import signal
import StringIO
import subprocess
import sys
import tempfile
import time
import unittest

import kestcheck
import kestrules
from kestfindings import CODES

# What the check learns of modules goes to the user's cache folder: here a
# temporary one, for every test that checks a script with modules beside it.
CACHE_HOME = tempfile.mkdtemp(prefix="kestcheck-cache-")
os.environ["XDG_CACHE_HOME"] = CACHE_HOME

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PROGRAM = os.environ.get("KESTRUNE_PROGRAM")


CERTAIN = "certain"
BY_TYPE = "rests on a type the check cannot be sure of"
DEVICE_ONLY = "runs on the device; this desktop's 2.7 cannot run it: use --device"

# The rule's code of a construct as a finding names it, by the start of
# its name (the first that fits).
CONSTRUCT_CODES = [
    ("built-in '", "K301"), ("print function", "K301"), ("module '", "K302"), ("name '", "K303"),
    ("keyword argument after", "K102"), ("keyword argument", "K402"),
    ("__future__ feature", "K104"), ("substring test", "K404"),
]


def finding(line, column, code, text, certain=True):
    return (line, column, "%s %s [%s]" % (code, text, certain and CERTAIN or BY_TYPE))


def code_of(construct):
    if construct.startswith("'") and construct.endswith("'") and "." in construct:
        return "K303"  # 'os.walk'
    if "method '" in construct:
        return "K401"
    if "() with " in construct:
        return "K403"
    for start, code in CONSTRUCT_CODES:
        if construct.startswith(start):
            return code
    return "K102"


def missing(line, column, construct, reason, certain=True):
    return finding(line, column, code_of(construct), "%s: the device's Python 2.2 has none (%s)"
                   % (construct, reason), certain)


def lacks(line, column, construct, version, certain=True):
    return missing(line, column, construct, "new in %s" % version, certain)


def guessed(line, column, construct, version):
    """A finding that rests on the type the check takes a value to have."""
    return lacks(line, column, construct, version, False)


def unparsable(line, column, token):
    return finding(line, column, "K101", "syntax error at %s: the device's Python 2.2 cannot "
                   "parse it" % token)


def syntax_error(line, column, message):
    return finding(line, column, "K101", "syntax error: %s" % message)


def value_differs(line, column, kind, literal, device, desktop):
    return finding(line, column, "K201", "%s literal %s: the device's 32-bit Python 2.2 makes it "
                   "%d, the desktop %d (positive from 2.4)" % (kind, literal, device, desktop))


GENERATORS = "from __future__ import generators\n"
NO_GENERATORS_IMPORT = ("K103", "generator without 'from __future__ import generators': the "
                        "device's Python 2.2 needs it (standard from 2.3)")
YIELD_IN_TRY = ("K103", "'yield' in the 'try' clause of a 'try'/'finally': the device's Python "
                "2.2 forbids it (allowed from 2.5)")
EXTENDED_SLICE = ("K102", "extended slice: the device's Python 2.2 has none for strings, lists "
                  "and tuples (new in 2.3)", False)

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
    ("from __future__ import braces\n",
     [finding(1, 24, "K104", "unknown __future__ feature 'braces'")]),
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
    ("from m import a b c\n", [unparsable(1, 17, "'b'")]),
    ("s = 'abc\n", [unparsable(1, 5, "\"'\"")]),
    ("x = 0x\n", [unparsable(1, 5, "'0x'")]),
    ("x = 0x << 1\n", [unparsable(1, 5, "'0x'")]),
    ("f(1,\n", [syntax_error(1, 5, "EOF in multi-line statement")]),
    ("if x:\n        a = 1\n    b = 2\n",
     [syntax_error(3, 5, "unindent does not match any outer indentation level")]),

    # Generators need the __future__ import, once a function.
    ("def numbers():\n    yield 1\n    yield 2\n\ndef more():\n    for n in numbers():\n"
     "        yield n\n",
     [finding(2, 5, *NO_GENERATORS_IMPORT), finding(7, 9, *NO_GENERATORS_IMPORT)]),
    ("def g():\n    yield(1)\n", [finding(2, 5, *NO_GENERATORS_IMPORT)]),
    (GENERATORS + "def g(f):\n    try:\n        yield 1\n    finally:\n        f.close()\n",
     [finding(4, 9, *YIELD_IN_TRY)]),
    (GENERATORS + "def g():\n    try:\n        try:\n            pass\n        except:\n"
     "            yield 1\n    finally:\n        yield 2\n    try:\n        yield 3\n"
     "    except:\n        yield 4\n",
     [finding(7, 13, *YIELD_IN_TRY)]),

    # Literals whose value differs on the device's 32-bit runtime.
    ("x = 0x80000000, 0xFFFFFFFF, 020000000000, 037777777777\n",
     [value_differs(1, 5, "hex", "0x80000000", -2 ** 31, 2 ** 31),
      value_differs(1, 17, "hex", "0xFFFFFFFF", -1, 2 ** 32 - 1),
      value_differs(1, 29, "octal", "020000000000", -2 ** 31, 2 ** 31),
      value_differs(1, 43, "octal", "037777777777", -1, 2 ** 32 - 1)]),
    ("x = 0x7FFFFFFF, 0x100000000, 0xFFFFFFFFL, 017777777777, 040000000000, 00, 0.5, 0j\n", []),

    # Slices with a step: no built-in sequence takes them.
    ("r = s[::-1]\nt = s[1:2:]\nu = s[1:2], s[:], s[...]\n",
     [finding(1, 8, *EXTENDED_SLICE), finding(2, 10, *EXTENDED_SLICE)]),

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
    # A star import of a module that cannot be found binds nothing known.
    ("from compat import *\nprint sorted(x)\n", [lacks(2, 7, "built-in 'sorted'", "2.4")]),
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
      lacks(4, 15, "string method 'format'", "2.6"), guessed(5, 6, "method 'format'", "2.6")]),
]


# The rules of what a static reading can know, each with snippets and their
# exact findings. The snippets are checked as scripts of a folder that holds
# the modules of LOCAL_MODULES.
LOCAL_MODULES = {
    # Binds sorted and a method name of its own; exports what __all__ says.
    "mine.py": "def sorted(seq):\n    return seq\nclass Rows:\n    def partition(self): pass\n",
    "listed.py": "__all__ = ['other']\ndef sorted(seq): pass\ndef other(): pass\n",
    "private.py": "def _any(seq): pass\nany = _any\n_set = set\n",
}


def posix(line, column, name):
    return missing(line, column, name, "POSIX only, never on Windows CE")


def private(line, column, name):
    return missing(line, column, "module '%s'" % name, "a private module of later versions")


def shift(line, column, text, device, desktop):
    return finding(line, column, "K202", "left shift %s: the device's 32-bit Python 2.2 makes it "
                   "%d, the desktop %d (kept whole from 2.4)" % (text, device, desktop))


RULES = [
    # Star imports bind what the module exports, and only that.
    ("from halvern import *\nx = sorted(MessageBox)\n", [lacks(2, 5, "built-in 'sorted'", "2.4")]),
    ("try:\n    from ostrel import *\nexcept ImportError:\n    pass\nprint any(pack)\n",
     [lacks(5, 7, "built-in 'any'", "2.5")]),
    ("print set(x)\nfrom os import *\nfrom __builtin__ import *\nprint sorted(x)\n",
     [lacks(1, 7, "built-in 'set'", "2.4"), lacks(4, 7, "built-in 'sorted'", "2.4")]),
    ("from mine import *\nprint sorted(x)\n", []),
    ("from listed import *\nfrom private import *\nprint sorted(x), any(y), other(), _set\n",
     [lacks(3, 7, "built-in 'sorted'", "2.4")]),

    # Methods that no type of 2.2 has, on any receiver the script does not
    # give them to.
    ("fmt.format(x)\nf.as_integer_ratio()\ngen.throw(E)\nv = d.viewkeys\nn.bit_length()\n",
     [guessed(1, 5, "method 'format'", "2.6"), guessed(2, 3, "method 'as_integer_ratio'", "2.6"),
      guessed(3, 5, "method 'throw'", "2.5"), guessed(4, 7, "method 'viewkeys'", "2.7"),
      guessed(5, 3, "method 'bit_length'", "2.7")]),
    ("import mine\nclass C:\n    def format(self): pass\nobj.rsplit = None\n"
     "c.format(), obj.rsplit(',')\nr.partition('=')\n", []),
    ("try:\n    v = x.format(1)\nexcept AttributeError:\n    v = None\n"
     "try:\n    v = x.format(1)\nexcept Exception:\n    v = None\n",
     [guessed(6, 11, "method 'format'", "2.6")]),
    # A name that 2.2 has on another type: a finding on a receiver of known type.
    ("d = {}\nd.pop(k)\nl = []\nl.pop()\nx.pop(), gen.send(1), f.next()\n"
     "dict(a).pop(k), open(p).next(), {}.fromkeys(k), dict.fromkeys(k), (1.5).hex()\n"
     "u'x'.format(1)\ns = 'a'\nt = s\nt.rsplit(',')\nu = {1}\nu.pop()\n",
     [guessed(2, 3, "dict method 'pop'", "2.3"), lacks(6, 9, "dict method 'pop'", "2.3"),
      lacks(6, 25, "file method 'next'", "2.3"), lacks(6, 36, "dict method 'fromkeys'", "2.3"),
      lacks(6, 54, "dict method 'fromkeys'", "2.3"), lacks(6, 73, "float method 'hex'", "2.6"),
      lacks(7, 6, "string method 'format'", "2.6"), guessed(10, 3, "string method 'rsplit'", "2.4"),
      lacks(11, 5, "set literal", "2.7")]),
    ("def f(*args, **options):\n    return options.pop('a'), args.pop()\n"
     "class C:\n    def __init__(self):\n        self.map = {}\n    def drop(self, k):\n"
     "        return self.map.pop(k)\n"
     "x = {}\nx = []\nx.pop()\n",
     [guessed(2, 20, "dict method 'pop'", "2.3"), guessed(7, 25, "dict method 'pop'", "2.3")]),
    (GENERATORS + "def g():\n    yield 1\nit = g()\nit.send(None), g().close(), it.next()\n"
     "def h(): return 1\nh().close()\n",
     [guessed(5, 4, "generator method 'send'", "2.5"),
      guessed(5, 20, "generator method 'close'", "2.5")]),

    # Attributes of the library's modules that came later; os functions that
    # only POSIX hosts have, called.
    ("import os, math, string\nos.walk(p), math.isnan(x), os.path.lexists(p), string.Template\n"
     "import os.path as osp\nosp.relpath(p)\nfrom os import walk, path\nfrom os.path import lexists\n"
     "import json\njson.dumps(x)\nos.getcwd(), math.floor(x), string.join(x)\n",
     [lacks(2, 4, "'os.walk'", "2.3"), lacks(2, 18, "'math.isnan'", "2.6"),
      lacks(2, 36, "'os.path.lexists'", "2.4"), lacks(2, 55, "'string.Template'", "2.4"),
      lacks(4, 5, "'os.path.relpath'", "2.6"), lacks(5, 16, "'os.walk'", "2.3"),
      lacks(6, 21, "'os.path.lexists'", "2.4"), lacks(7, 8, "module 'json'", "2.6")]),
    ("import os\nos.fork()\nos.kill(pid, 9)\nf = os.getuid\nos.getpid(), os.popen(c)\n"
     "try:\n    os.symlink(a, b)\nexcept AttributeError:\n    pass\n",
     [posix(2, 4, "'os.fork'"), posix(3, 4, "'os.kill'")]),

    # Keyword arguments that built-ins and their methods took later.
    ("dict(a=1)\ndict(**kw)\ndict(pairs)\nrows.sort(key=f, reverse=True)\nrows.sort(cmp)\n"
     "max(seq, key=f)\nmin(a, b)\nd.update(a=1)\ns.encode('utf-8', errors='replace')\n",
     [lacks(1, 6, "keyword argument 'a' to dict()", "2.3"),
      lacks(2, 6, "keyword arguments (**) to dict()", "2.3"),
      guessed(4, 11, "keyword argument 'key' to .sort()", "2.4"),
      guessed(4, 18, "keyword argument 'reverse' to .sort()", "2.4"),
      lacks(6, 10, "keyword argument 'key' to max()", "2.5"),
      guessed(8, 10, "keyword argument 'a' to .update()", "2.4"),
      guessed(9, 19, "keyword argument 'errors' to .encode()", "2.7")]),
    ("class L:\n    def sort(self, key=None): pass\nL().sort(key=f)\n"
     "def max(seq, key=None): pass\nmax(s, key=f)\n", []),
    ("for i, x in enumerate(seq, start=1): pass\n",
     [lacks(1, 13, "built-in 'enumerate'", "2.3"),
      lacks(1, 28, "keyword argument 'start' to enumerate()", "2.6")]),
    # Argument forms.
    ("zip()\nzip(a)\ncompile(s, f, 'exec', 0, 1)\nissubclass(C, (A, B))\nissubclass(C, A)\n"
     "'x'.center(10, '*')\nname.startswith(('a', 'b'))\nname.endswith('b')\n"
     "text.translate(None, 'ab')\n__import__('m', g, l, [], 1)\n",
     [lacks(1, 4, "zip() with no arguments", "2.4"),
      lacks(4, 15, "issubclass() with a tuple of classes", "2.3"),
      lacks(6, 16, ".center() with a fill character", "2.4"),
      guessed(7, 17, ".startswith() with a tuple of prefixes", "2.5"),
      guessed(9, 16, ".translate() with None as the table", "2.6"),
      lacks(10, 27, "__import__() with the level argument", "2.5")]),

    ("open(p, 'rU')\nfile(p, 'U').newlines\nopen(p, 'rb')\nl = [1]\nl.index(1, 0)\n"
     "s.index('a', 1)\nu.encode('ascii', 'xmlcharrefreplace')\nu.encode('ascii', 'replace')\n",
     [lacks(1, 9, "open() with the 'U' mode", "2.3"), lacks(2, 9, "file() with the 'U' mode", "2.3"),
      lacks(2, 14, "file method 'newlines'", "2.3"),
      guessed(5, 12, ".index() with start and stop arguments", "2.3"),
      guessed(7, 19, ".encode() with the 'xmlcharrefreplace' handler", "2.3")]),

    # The library's functions, called through their module or imported by name.
    ("import pickle, re, math\nfrom pprint import pprint\nfrom shutil import copytree as tree\n"
     "pickle.dump(x, f, 2), pickle.dump(x, f, protocol=2), pickle.dump(x, f)\n"
     "re.sub(a, b, c, flags=re.I), re.findall(p, s, re.I), re.findall(p, s)\n"
     "math.log(x, 10), math.log(x)\npprint(x, s, 2), pprint(x, indent=2), pprint(x, s)\n"
     "tree(a, b, 0, f), tree(a, b, ignore=f)\n",
     [lacks(4, 19, "pickle.dump() with a protocol", "2.3"),
      lacks(4, 41, "keyword argument 'protocol' to pickle.dump()", "2.3"),
      lacks(5, 17, "keyword argument 'flags' to re.sub()", "2.7"),
      lacks(5, 47, "re.findall() with flags", "2.4"),
      lacks(6, 13, "math.log() with a base", "2.3"),
      lacks(7, 14, "pprint.pprint() with an indent, width or depth", "2.4"),
      lacks(7, 28, "keyword argument 'indent' to pprint.pprint()", "2.4"),
      lacks(8, 15, "shutil.copytree() with an ignore function", "2.6"),
      lacks(8, 30, "keyword argument 'ignore' to shutil.copytree()", "2.6")]),

    # Substring tests: a string of other than one character before 'in',
    # where the right side is seen to hold a string; an 'in' on anything
    # else is silent (2.2's 'in' on dicts, lists and tuples is the same).
    ("'ab' in 'xaby'\ns = 'abc'\n'bc' in s\nif u'ab' not in s: pass\n'' in s\n'a' in s\n"
     "c in 'abc'\n'ab' in text\n'ab' in s.strip()\n",
     [lacks(1, 1, "substring test", "2.3"), guessed(3, 1, "substring test", "2.3"),
      guessed(4, 4, "substring test", "2.3"), guessed(5, 1, "substring test", "2.3"),
      guessed(9, 1, "substring test", "2.3")]),
    ("def wants_verbose(options):\n    return '--verbose' in options\n"
     "def table():\n    return {'name': 1}\nd = table()\n'name' in d\n"
     "def names():\n    return ['bob']\n'bob' in names()\nt = ('ab', 'cd')\n'ab' in t\n", []),
    ("import sys, os\n'-v' in sys.argv, 'ab' in ['ab'], 'ab' in ('ab', 'cd'), 'ab' in d.keys()\n"
     "'HOME' in os.environ, 'ab' in dir(x), 'a.py' in os.listdir(p)\n"
     "def f(opts, **kw):\n    opts.get('x')\n    return 'ab' in kw, 'cd' in opts\n"
     "names = sys.builtin_module_names\nparts = names\n'nt' in parts\ndel names\n'nt' in names\n"
     "args = sys.argv[1:]\n'-v' in args, 'k' in dict.fromkeys(args), 'ab' in args[:-1]\n",
     [lacks(13, 27, "dict method 'fromkeys'", "2.3")]),
    ("import sys\nif 'ab' in sys.argv[1] or 'ab' in os.listdir: pass\n"
     "name = sys.argv[0][1:]\n'ab' in name\n",
     [guessed(2, 4, "substring test", "2.3"), guessed(4, 1, "substring test", "2.3")]),

    # A use in the 'try' clause of a statement whose handler catches what
    # the device raises there, or behind hasattr or getattr with a default,
    # is the script's own fallback.
    ("try:\n    set\nexcept NameError:\n    set = None\n"
     "try:\n    f = next\nexcept (ImportError, NameError):\n    f = None\n"
     "try:\n    d = dict(a=1)\nexcept TypeError:\n    d = {'a': 1}\n"
     "try:\n    L.sort(key=len)\nexcept TypeError:\n    L.sort(cmpfunc)\n"
     "s = 'abc'\ntry:\n    found = 'bc' in s\nexcept TypeError:\n    found = s.find('bc') >= 0\n"
     "import os\ntry:\n    os.walk('.')\nexcept AttributeError:\n    pass\n"
     "if hasattr(s, 'rsplit'):\n    parts = s.rsplit(',')\nelse:\n    parts = s.split(',')\n"
     "parts = getattr(s, 'rsplit', None) and s.rsplit(',') or s.split(',')\n"
     "while not hasattr(os, 'walk'):\n    os.walk\n"
     "if hasattr(str, 'rsplit'):\n    def fields(s):\n        return s.rsplit(',')\n"
     "x = s.partition(',') if hasattr(s, 'partition') else None\n",
     [lacks(37, 22, "conditional expression", "2.5")]),
    # ... and only that: another exception, another name, a getattr without
    # a default, a handler of the 'except' clause.
    ("try:\n    set\nexcept AttributeError:\n    pass\n"
     "try:\n    x.rsplit(',')\nexcept NameError:\n    pass\n"
     "if hasattr(s, 'split'):\n    s.rsplit(',')\n"
     "if getattr(s, 'rsplit'):\n    s.rsplit(',')\n"
     "try:\n    pass\nexcept TypeError:\n    rows.sort(key=len)\n"
     "def f():\n    try:\n        def g():\n            return sorted(x)\n    except NameError:\n"
     "        pass\n",
     [lacks(2, 5, "built-in 'set'", "2.4"),
      guessed(6, 7, "method 'rsplit'", "2.4"), guessed(10, 7, "method 'rsplit'", "2.4"),
      guessed(12, 7, "method 'rsplit'", "2.4"),
      guessed(16, 15, "keyword argument 'key' to .sort()", "2.4"),
      lacks(20, 20, "built-in 'sorted'", "2.4")]),

    # Star imports bind what the device's module exports.
    ("from os import *\nwalk('.')\nprint getcwd(), path.join(a, b), sep\n",
     [lacks(2, 1, "name 'walk' of 'from os import *'", "2.3")]),
    ("from os.path import *\nfrom posixpath import *\nfrom sys import *\n"
     "print relpath(p), lexists(p), join(a, b), maxsize, argv\n",
     [lacks(4, 7, "name 'relpath' of 'from os.path import *'", "2.6"),
      lacks(4, 19, "name 'lexists' of 'from os.path import *'", "2.4"),
      lacks(4, 43, "name 'maxsize' of 'from sys import *'", "2.6")]),
    ("from os import *\ndef walk(top): pass\nwalk('.')\nfrom os import *\ntry:\n    fork()\n"
     "except NameError:\n    pass\nfrom imp import *\nfrom operator import *\n"
     "reload(m), pow(2, 3)\n",
     []),
    # Left shifts that 2.2 keeps within 32 bits.
    ("x = 1 << 31\ny = 1 << 32\nz = 0xFF << 24\nw = 1 << 30, 1L << 40, -1 << 31, n << 31\n"
     "v = 1 << 16 << 16\nu = (1 << 31) - 1\nt = (1 << 31) << 1, 3 << 31 >> 31\n",
     [shift(1, 5, "1 << 31", -2 ** 31, 2 ** 31), shift(2, 5, "1 << 32", 0, 2 ** 32),
      shift(3, 5, "0xFF << 24", -2 ** 24, 255 << 24),
      shift(5, 5, "1 << 16 << 16", 0, 2 ** 32), shift(6, 6, "1 << 31", -2 ** 31, 2 ** 31),
      shift(7, 5, "(1 << 31) << 1", 0, 2 ** 32), shift(7, 21, "3 << 31 >> 31", -1, 3)]),

    # Modules that later versions brought, or that no Windows CE device has.
    ("import pwd, fcntl, termios, curses, readline, posix, commands\nimport os\nos.getuid\n",
     [posix(1, 8, "module 'pwd'"), posix(1, 13, "module 'fcntl'"),
      posix(1, 20, "module 'termios'"), posix(1, 29, "module 'curses'"),
      posix(1, 37, "module 'readline'"), posix(1, 47, "module 'posix'"),
      posix(1, 54, "module 'commands'")]),
    ("import _io, _weakrefset, _functools\nfrom _abcoll import Set\nimport _collections, _ast, _sre\n",
     [private(1, 8, "_io"), private(1, 13, "_weakrefset"), private(1, 26, "_functools"),
      private(2, 6, "_abcoll"), private(3, 8, "_collections"), private(3, 22, "_ast")]),
    ("import email.utils\nfrom email.mime.text import MIMEText\nimport email.Utils, email.MIMEText\n"
     "import modulefinder, pickletools, stringprep, DocXMLRPCServer, lib2to3.pytree\n"
     "try:\n    import pwd\nexcept ImportError:\n    pwd = None\n",
     [lacks(1, 8, "module 'email.utils'", "2.5"), lacks(2, 6, "module 'email.mime'", "2.5"),
      lacks(4, 8, "module 'modulefinder'", "2.3"), lacks(4, 22, "module 'pickletools'", "2.3"),
      lacks(4, 35, "module 'stringprep'", "2.3"), lacks(4, 47, "module 'DocXMLRPCServer'", "2.3"),
      lacks(4, 64, "module 'lib2to3'", "2.6")]),
]


# What 2.2 runs and this desktop's 2.7 cannot: string exceptions, and
# 'with' and 'as' as names.
DEVICE_ONLY_CASES = [
    ("Bad = 'bad'\ntry:\n    raise Bad, 3\nexcept Bad:\n    pass\nraise 'text'\n"
     "try:\n    pass\nexcept (Bad, ValueError), e:\n    pass\nraise ValueError, 'text'\n"
     "try:\n    pass\nexcept ValueError:\n    raise\n",
     [finding(3, 11, "K501", "string exception: " + DEVICE_ONLY, False),
      finding(4, 8, "K501", "string exception: " + DEVICE_ONLY, False),
      finding(6, 7, "K501", "string exception: " + DEVICE_ONLY),
      finding(9, 9, "K501", "string exception: " + DEVICE_ONLY, False)]),
    # One name in parentheses: a string's name, or a class's, as it is.
    ("Bad = 'bad'\ntry:\n    pass\nexcept (Bad):\n    pass\nexcept (ValueError):\n    pass\n",
     [finding(4, 9, "K501", "string exception: " + DEVICE_ONLY, False)]),
    ("with = open(p)\nprint with.read(), x.as\nimport os as as\nfrom os import path as p\n",
     [finding(1, 1, "K502", "'with' as a name: " + DEVICE_ONLY),
      finding(2, 7, "K502", "'with' as a name: " + DEVICE_ONLY),
      finding(2, 22, "K502", "'as' as a name: " + DEVICE_ONLY),
      finding(3, 14, "K502", "'as' as a name: " + DEVICE_ONLY)]),
]

# Line comments, each silencing exactly its line and code.
SILENCED = [
    ("x = sorted(y)  # noqa: K301\nx = sorted(y)\n", [lacks(2, 5, "built-in 'sorted'", "2.4")]),
    ("x = sorted(y)  # noqa: K302\nimport json  # noqa\nx = sorted(set(y))  # NOQA:K301,K404\n",
     [lacks(1, 5, "built-in 'sorted'", "2.4")]),
    ("x = sorted(y)  # kestrune: ignore[K301]\nx = sorted(set(y))  # kestrune: ignore[K404, K301]\n"
     "x = sorted(y)  # kestrune: ignore[K302]\nx = sorted(y)  # kestrune: ignore\n",
     [lacks(3, 5, "built-in 'sorted'", "2.4")]),
    ("x = sorted(\n    set(y))  # noqa: K301\n", [lacks(1, 5, "built-in 'sorted'", "2.4")]),
    ("s = 'ab'  # noqa: K404\n'a b' in s  # a note, not noqa: K404\n",
     [guessed(2, 1, "substring test", "2.3")]),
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

    def test_every_registered_rule_makes_findings_of_its_own(self):
        # A rule of kestrules.RULES (those of the walk's nodes and those of
        # the uses it judges, kestuses) that no case needs would be dead code
        # or a rule no case tests: without it, some case's findings change,
        # and the findings it alone made carry the codes it is registered
        # with.
        sources = [source for source, expected in SNIPPETS + RULES + DEVICE_ONLY_CASES]
        kept = dict([(kind, list(rules)) for kind, rules in kestrules.RULES.items()])
        before = [kestcheck.check_source(source, None) for source in sources]
        try:
            for kind, rules in kept.items():
                for rule in rules:
                    kestrules.RULES[kind] = [r for r in rules if r is not rule]
                    changed = []
                    for source, found in zip(sources, before):
                        after = kestcheck.check_source(source, None)
                        if after != found:
                            changed.append(source)
                        for lost in [f for f in found if f not in after]:
                            self.assertTrue(lost[2].split()[0] in rule.codes,
                                            "rule %s of %r made %r" % (rule.__name__, kind, lost))
                    kestrules.RULES[kind] = rules
                    self.assertTrue(changed, "no case needs rule %s of %r" % (rule.__name__, kind))
                    self.assertEqual([code for code in rule.codes if code not in CODES], [])
        finally:
            kestrules.RULES.clear()
            kestrules.RULES.update(kept)

    def test_each_rule_gives_exactly_its_findings(self):
        folder = tempfile.mkdtemp(prefix="kestcheck-")
        try:
            for name, text in LOCAL_MODULES.items():
                open(os.path.join(folder, name), "w").write(text)
            script = os.path.join(folder, "script.py")
            first = "x = 1 if y else 2\n"  # read by the desktop's grammar
            for source, expected in RULES:
                self.assertEqual(kestcheck.check_source(source, script), sorted(expected),
                                 "findings of %r" % source)
                expected = [(line + 1, column, message) for line, column, message in expected]
                expected.append(lacks(1, 7, "conditional expression", "2.5"))
                self.assertEqual(kestcheck.check_source(first + source, script),
                                 sorted(expected), "findings of %r" % (first + source))
        finally:
            shutil.rmtree(folder)

    def test_a_star_import_runs_no_code_of_the_users(self):
        # A module beside the script is read, not run; and a module on the
        # path that bears a library module's name is never what a star
        # import of the library loads.
        folder = tempfile.mkdtemp(prefix="kestcheck-")
        path = sys.path[:]
        try:
            mark = os.path.join(folder, "ran")
            for name in ("beside.py", "sndhdr.py"):
                open(os.path.join(folder, name), "w").write(
                    "open(%r, 'a').write(%r)\ndef any(): pass\n" % (mark, name))
            sys.path.insert(0, folder)
            sys.modules.pop("sndhdr", None)
            findings = kestcheck.check_source("from sndhdr import *\nprint any(x), what\n",
                                              os.path.join(folder, "sub", "script.py"))
            self.assertEqual((findings, os.path.exists(mark)),
                             ([lacks(2, 7, "built-in 'any'", "2.5")], False))
            self.assertEqual(sys.path[0], folder)
            findings = kestcheck.check_source("from beside import *\nprint any(x)\n",
                                              os.path.join(folder, "script.py"))
            self.assertEqual((findings, os.path.exists(mark)), ([], False))
        finally:
            sys.path[:] = path
            shutil.rmtree(folder)

    def test_valid_python_2_2_gives_none_but_what_only_the_device_runs(self):
        raised = finding(98, 15, "K501", "string exception: " + DEVICE_ONLY)
        self.assertEqual(kestcheck.check_file(os.path.join(HERE, "clean22.py")), [raised])
        self.assertEqual(kestcheck.check_file(os.path.join(HERE, "clean22_names.py")), [
            finding(line, column, "K502", "'%s' as a name: %s" % (name, DEVICE_ONLY))
            for line, column, name in [(4, 1, "as"), (5, 1, "with"), (5, 9, "as"), (6, 14, "as"),
                                       (6, 18, "with")]])
        # The tree of the desktop's grammar finds nothing more in it either.
        corpus = open(os.path.join(HERE, "clean22.py")).read()
        self.assertEqual(kestcheck.check_source("x = 1 if y else 2\n" + corpus, None),
                         [lacks(1, 7, "conditional expression", "2.5"), (99,) + raised[1:]])

    def test_what_the_device_runs_and_this_desktop_cannot_is_named(self):
        for source, expected in DEVICE_ONLY_CASES:
            self.assertEqual(kestcheck.check_source(source, None), sorted(expected),
                             "findings of %r" % source)

    def test_a_line_comment_silences_exactly_its_line_and_code(self):
        for source, expected in SILENCED:
            self.assertEqual(kestcheck.check_source(source, None), sorted(expected),
                             "findings of %r" % source)

    def test_each_method_result_gives_its_type(self):
        # Each row seen through its consequence: a string's substring test
        # is found, a list's index with a start, a dict's pop.
        receivers = {"str": "'a b'", "unicode": "u'a b'", "dict": "{}", "file": "open(p)"}
        consequences = {
            "str": guessed(2, 1, "substring test", "2.3"),
            "unicode": guessed(2, 1, "substring test", "2.3"),
            "list": guessed(3, 14, ".index() with start and stop arguments", "2.3"),
            "dict": guessed(4, 3, "dict method 'pop'", "2.3"),
        }
        results = {"dict.keys": "list", "dict.values": "list", "dict.items": "list",
                   "dict.copy": "dict", "file.read": "str", "file.readline": "str",
                   "file.readlines": "list"}
        for kind in ("str", "unicode"):
            for method in ("strip lstrip rstrip lower upper replace join capitalize title "
                           "swapcase center ljust rjust zfill expandtabs").split():
                results["%s.%s" % (kind, method)] = kind
            results[kind + ".split"] = results[kind + ".splitlines"] = "list"
        # Each row of the check's is one of these, and each of these is seen.
        self.assertEqual(set(kestcheck.METHOD_RESULTS) - set(results), set())
        for row, result in sorted(results.items()):
            owner, method = row.split(".")
            source = "x = %s.%s()\n'ab' in x\nx.index('a', 1)\nx.pop(1)\n" % (
                receivers[owner], method)
            self.assertEqual(kestcheck.check_source(source, None), [consequences[result]], row)

    def test_a_star_import_binds_what_the_devices_module_exports(self):
        # Every row of the table: the name, bound by the desktop's module,
        # is no name of the device's.
        walked = 0
        for owner, names in sorted(kestcheck.STAR_LACKS.items()):
            if kestcheck.device_reason("module", owner) is not None or owner == "__builtin__":
                continue
            exported = kestcheck._star_names(owner, None) | set(
                kestcheck._star_lacks(owner, None))
            for name, reason in sorted(names.items()):
                if name not in exported or name in kestcheck.BUILTINS_22:
                    continue  # not exported here either, or a built-in of the device's
                walked += 1
                source = "from %s import *\nprint %s\n" % (owner, name)
                self.assertEqual(kestcheck.check_source(source, None), [
                    missing(2, 7, "name '%s' of 'from %s import *'" % (name, owner), reason)],
                    source)
        self.assertTrue(walked > 100, walked)
        # A module the rows know by another name.
        for alias in ("posixpath", "ntpath"):
            self.assertEqual(kestcheck.star_exports(alias, ["relpath", "join"]),
                             (["join"], {"relpath": "new in 2.6"}))

    def test_the_projects_device_scripts_give_none(self):
        scripts = [os.path.join(SOURCE, "kestshell", name)
                   for name in ("kestshell.py", "kestshellline.py", "kestshellrun.py")]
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


def runtime_modules(package=None):
    """The modules of the runtime's library as it lists them: the top level
    (built in, or in the library's folders), or a package's submodules
    (dotted, the test suites left out)."""
    library = os.path.dirname(os.__file__)
    if package is not None:
        folder = os.path.join(library, *package.split("."))
        return set([name for finder, name, is_package
                    in pkgutil.walk_packages([folder], package + ".")
                    if ".test" not in name])
    folders = [library] + [p for p in sys.path if p.startswith(library + os.sep)
                           and not p.endswith("-packages")]
    names = set(sys.builtin_module_names)
    names.update([name for finder, name, is_package in pkgutil.iter_modules(folders)])
    return names


class Codes(unittest.TestCase):

    def test_every_rule_is_found_by_a_case_and_listed_in_the_docs(self):
        tables = SNIPPETS + NAMES + RULES + DEVICE_ONLY_CASES + SILENCED
        given = set([message.split(" ")[0] for source, expected in tables
                     for line, column, message in expected])
        self.assertEqual(given, set(kestcheck.CODES))
        docs = open(os.path.join(SOURCE, "docs", "kestrune.md")).read()
        for code in kestcheck.CODES:
            self.assertIn("| %s | " % code, docs)

    def test_every_row_that_rests_on_no_doc_is_a_row(self):
        for kind, key in kestcheck.UNDOCUMENTED:
            self.assertTrue(key in kestcheck.NEW_IN[kind], key)
        # What's New in 2.2 gives compile() its flags (PEP 264).
        self.assertEqual(kestcheck.check_source("compile(s, f, 'exec', 0, 1)\n"), [])


class Modules(unittest.TestCase):

    def test_every_module_of_the_runtimes_library_is_classified_once(self):
        later = set([name for name in kestcheck.NEW_IN["module"] if "." not in name])
        never = set(kestcheck.NEVER_ON_DEVICE)
        on_device = set(kestcheck.LIBRARY_22)
        self.assertEqual(later & never, set())
        self.assertEqual((later | never) & on_device, set())
        self.assertEqual(runtime_modules() - (later | never | on_device), set())
        # Where 2.2 had a package and later versions added to it, each of
        # its submodules is listed (through itself or a package above it).
        for package in ("email", "unittest", "bsddb"):
            for name in runtime_modules(package):
                parts = name.split(".")
                listed = [".".join(parts[:i]) for i in range(2, len(parts) + 1)
                          if ".".join(parts[:i]) in kestcheck.NEW_IN["module"]]
                if name != "email._parseaddr":  # 2.2.2's own
                    self.assertTrue(listed, name)

    def test_device_reason_names_why_the_device_lacks_something(self):
        cases = [
            (("module", "json"), "new in 2.6"),
            (("module", "xml.etree.ElementTree"), "new in 2.5"),
            (("module", "email.Utils"), None),
            (("module", "os.path"), None),
            (("module", "pwd"), "POSIX only, never on Windows CE"),
            (("module", "_io"), "a private module of later versions"),
            (("module", "no_such_module"), None),
            (("builtin", "sorted"), "new in 2.4"),
            (("builtin", "len"), None),
            (("method", "pop", "dict"), "new in 2.3"),
            (("method", "pop", "list"), None),
            (("method", "format", "unicode"), "new in 2.6"),
            (("attribute", "walk", "os"), "new in 2.3"),
            (("attribute", "fork", "os"), "POSIX only, never on Windows CE"),
            (("attribute", "getcwd", "os"), None),
            (("attribute", "dumps", "json"), "new in 2.6"),
            (("keyword", "key", "list.sort"), "new in 2.4"),
            (("keyword", "key", "sorted"), None),  # sorted itself is the finding
            (("keyword", "anything", "dict"), "new in 2.3"),
            (("keyword", "errors", "unicode.encode"), "new in 2.7"),
            (("argument", "a tuple of classes", "issubclass"), "new in 2.3"),
        ]
        for args, reason in cases:
            self.assertEqual(kestcheck.device_reason(*args), reason, args)
        self.assertRaises(ValueError, kestcheck.device_reason, "colour", "red")


class Library(unittest.TestCase):
    """Real code: files of the runtime's own library, with every finding
    listed by line in library_findings.txt."""

    def test_the_library_files_give_exactly_their_findings(self):
        library = os.path.dirname(os.__file__)
        expected = {}
        for line in open(os.path.join(HERE, "library_findings.txt")):
            if line.strip() and not line.startswith("#"):
                path, rest = line.split(":", 1)
                expected.setdefault(path, []).append(rest.rstrip("\n"))
        self.assertEqual(len(expected), 15)
        for path in sorted(expected):
            text = open(os.path.join(library, path)).read()
            found = ["%d:%d: %s" % finding for finding in kestcheck.check_source(text)]
            self.assertEqual(found, expected[path], path)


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
            for name in ("kestcheck.py", "kestgrammar.py", "kestcheck-tables.pickle"):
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
        dirty_out = ("%s:1:8: K302 module 'json': the device's Python 2.2 has none (new in 2.6) "
                     "[certain]\n"
                     "%s:2:7: K102 conditional expression: the device's Python 2.2 has none "
                     "(new in 2.5) [certain]\n" % (self.dirty, self.dirty))
        cannot = "kestrune: cannot read '%s': No such file or directory\n" % self.missing
        self.assertEqual(self.run_main(self.clean), (0, "", ""))
        self.assertEqual(self.run_main(self.clean, self.dirty), (1, dirty_out, ""))
        self.assertEqual(self.run_main(self.missing, self.dirty, self.clean),
                         (2, dirty_out, cannot))

    def test_a_folder_gives_the_scripts_below_it_in_order(self):
        os.mkdir(os.path.join(self.folder, "b"))
        os.mkdir(os.path.join(self.folder, "b", "c"))
        os.mkdir(os.path.join(self.folder, ".git"))
        inner = self.write(os.path.join("b", "c", "z.py"), "import sets\n")
        self.write(os.path.join("b", "a.py"), "print 1\n")
        self.write(os.path.join(".git", "hook.py"), "import json\n")
        self.write("notes.txt", "import json\n")
        os.symlink(self.folder, os.path.join(self.folder, "b", "loop"))
        self.assertEqual([p[len(self.folder):] for p in kestcheck.scripts_in([self.folder])],
                         ["/clean.py", "/dirty.py", "/b/a.py", "/b/c/z.py"])
        status, out, err = self.run_main(self.folder, self.clean)
        self.assertEqual((status, err), (1, ""))
        self.assertEqual([line.split(":")[0] for line in out.splitlines()],
                         [self.dirty, self.dirty, inner])
        # A hidden folder named on the command line is checked.
        self.assertEqual(self.run_main(os.path.join(self.folder, ".git"))[0], 1)

    def test_check_file_raises_when_it_cannot_read(self):
        self.assertRaises(EnvironmentError, kestcheck.check_file, self.missing)

    def test_nesting_that_python_refuses_is_refused_in_one_line(self):
        # Python's parser takes 92 parentheses and 1,400 signs, not 100 or
        # 2,000: the check reads as deep and refuses deeper.
        cases = [("x = " + "(" * 92 + "1" + ")" * 92 + "\n", 0),
                 ("x = " + "-" * 1400 + "1\n", 0),
                 ("x = [" + "(" * 100 + ")" * 100 + "]\n", 2),
                 ("if x:\n    y = " + "-" * 2000 + "1\n", 2),
                 ("x = " + "[" * 300 + "]" * 300 + "\n", 2)]
        for source, status in cases:
            path = self.write("deep.py", source)
            refused = ""
            if status:
                refused = ("kestrune: cannot check '%s': line %d: nested too deeply (python's own "
                           "parser stops at this depth)\n" % (path, source.count("\n")))
            self.assertEqual(self.run_main(path, self.clean), (status, "", refused),
                             source[:20])
        # Text checked before a run: one line, and the run says the rest.
        p = subprocess.Popen([PROGRAM, "-c", cases[2][0]], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=dict(os.environ, KESTRUNE_CHECK="warn",
                                                              KESTRUNE_DISPLAY="none"))
        err = p.communicate()[1]
        self.assertTrue(err.startswith("kestrune: cannot check '<string>': line 1: nested too "
                                       "deeply"), err)
        self.assertNotIn("kestcheck", err)

    def test_a_huge_or_deep_script_is_checked_within_bounded_memory(self):
        # 50,000 attributes in a row (python compiles them), calls and sums
        # of as many parts, and nesting python refuses: each in linear time
        # and memory, under a limit on the address space.
        import resource
        cases = [("import os\nx = os" + ".path" * 50000 + "\n", 0, ""),
                 ("x = f" + "()" * 50000 + "\n", 0, ""),
                 ("x = " + " + ".join(["'ab' in s"] * 20000) + "\n", 0, ""),
                 ("x = " + "(" * 50000 + ")" * 50000 + "\n", 2, "nested too deeply")]
        limit = 512 * 1024 * 1024
        # The sanitizers' runtime and qemu reserve address space of their
        # own: there the cases run without the limit.
        bounded = not ("asan" in os.environ.get("LD_PRELOAD", "") or "QEMU_LD_PREFIX" in os.environ)
        for source, status, text in cases:
            path = self.write("big.py", source)
            p = subprocess.Popen([PROGRAM, "--check", path], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, preexec_fn=bounded and (lambda: resource.setrlimit(
                                     resource.RLIMIT_AS, (limit, limit))) or None)
            out, err = p.communicate()
            self.assertEqual((p.returncode, out, text in err, len(err.splitlines())),
                             (status, "", True, status and 1), (source[:20], err[-300:]))

    def test_a_coding_line_the_runtime_refuses_is_a_syntax_error(self):
        # Every run here refuses the file; 2.2 reads the line as a comment.
        def refused(line, problem):
            return syntax_error(line, 1, "encoding problem: %s: every run on this desktop "
                                "refuses the file (the device reads the line as a comment)"
                                % problem)
        cases = [
            ("# -*- coding: no-such-codec -*-\nprint 1\n", [refused(1, "no-such-codec")]),
            ("#!/usr/bin/env python\n# coding: zlib\nprint 1\n",
             [refused(2, "zlib (Error -3 while decompressing data: incorrect header check)")]),
            ("# coding=utf-16\nprint 1\n", [refused(1, "utf-16 ('utf16' codec can't decode byte "
                                                    "0x36 in position 14: truncated data)")]),
            ("# vim: set fileencoding=utf-16 :\nprint 1\n",
             [refused(1, "utf-16 (the declaration does not read as written)")]),
            ("# -*- coding: latin-1 -*-\nprint 1\n", []),
            ("# coding: utf-8\nprint 1\n", []),
            ("print 1\n# coding: no-such-codec\n", []),
            ("\n\n# coding: no-such-codec\n", []),
        ]
        for source, expected in cases:
            self.assertEqual(kestcheck.check_source(source), expected, source)
        path = self.write("coded.py", cases[0][0])
        self.assertEqual(self.run_main(path)[0], 1)


class Profile(unittest.TestCase):
    """The device profile's star import binds what the device's module
    exports: every row of the table, through the module's own name."""

    def test_a_star_import_under_the_profile_binds_the_devices_names(self):
        cases = []
        for owner, names in sorted(kestcheck.STAR_LACKS.items()):
            if kestcheck.device_reason("module", owner) is not None or owner == "__builtin__":
                continue
            exported = kestcheck._star_names(owner, None) | set(
                kestcheck._star_lacks(owner, None))
            for name in sorted(names):
                if name in exported and name not in kestcheck.BUILTINS_22:
                    cases.append((owner, name))
        # The rows of os.path, through the module os.path is here and the
        # one it is on the device.
        cases += [(alias, name) for owner, name in cases if owner == "os.path"
                  for alias in ("posixpath", "ntpath")]
        self.assertTrue(len(cases) > 100, len(cases))
        code = """
import sys, kestprofile
kestprofile.install()
for owner, name in %r:
    source = "from %%s import *\\ntry:\\n    %%s\\nexcept NameError:\\n    bound = 0\\n" \\
        "else:\\n    bound = 1\\n" %% (owner, name)
    space = {"__name__": "script"}
    exec kestprofile.compile_module(source, "/script/of/%%s.py" %% name) in space
    if space["bound"]:
        print owner, name
""" % (cases,)
        folder = tempfile.mkdtemp(prefix="kestcheck-")
        try:
            out = subprocess.check_output([sys.executable, "-B", "-c", code], cwd=folder)
        finally:
            shutil.rmtree(folder)
        self.assertEqual(out, "")


class ModulesBeside(unittest.TestCase):
    """A module beside the script is read when the script imports it, and
    what is learnt of it is kept in the user's cache folder."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestcheck-")
        self.home = tempfile.mkdtemp(prefix="kestcheck-home-")
        self.cache = os.path.join(self.home, "cache")
        self.script = self.write("script.py", "import mine\nx.partition(1), y.rpartition(2)\n")
        self.mine = self.write("mine.py", "class Rows:\n    def partition(self): pass\n")
        # Whole seconds, set again exactly, long enough ago to be kept.
        self.stamp = int(time.time()) - 10
        os.utime(self.mine, (self.stamp, self.stamp))

    def tearDown(self):
        for folder in (self.folder, self.home):
            shutil.rmtree(folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        if not os.path.isdir(os.path.dirname(path)):
            os.makedirs(os.path.dirname(path))
        open(path, "w").write(text)
        return path

    def check(self, env=None):
        """A --check run of the script: the lines and columns of its
        findings, or the whole result where the run says more."""
        if env is None:
            env = {"XDG_CACHE_HOME": self.cache}
        env = dict([(k, v) for k, v in os.environ.items() if k not in ("XDG_CACHE_HOME", "HOME")]
                   + env.items())
        p = subprocess.Popen([PROGRAM, "--check", self.script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
        out, err = p.communicate()
        found = [tuple(line.split(":")[1:3]) for line in out.splitlines()]
        if err or p.returncode != (found and 1 or 0):
            return p.returncode, out, err
        return found

    def stored(self, name="cache"):
        return os.path.join(self.home, name, "kestrune", "check-modules.json")

    def test_only_the_modules_the_script_imports_are_read(self):
        # A sibling read would hang the check (a FIFO) or fail it; the
        # modules that the imported ones import are read in turn, through
        # a ring of imports (pkg, helper, deeper) to what lies beyond it.
        os.mkfifo(os.path.join(self.folder, "fifo.py"))
        os.mkdir(os.path.join(self.folder, "folder.py"))
        self.write("other.py", "def rpartition(self): pass\ndef format(self): pass\n")
        self.write("pkg/__init__.py", "from helper import *\n")
        self.write("pkg/helper.py", "import deeper\n")
        self.write("deeper.py", "import pkg, tail\nclass D:\n    rpartition = None\n")
        self.write("tail.py", "def rsplit(self): pass\n")
        open(self.script, "w").write("import mine\nfrom pkg import sub\n"
                                     "x.partition(1), y.rpartition(2), z.format(3), w.rsplit()\n")
        signal.signal(signal.SIGALRM, lambda *_: self.fail("a module not imported was read"))
        signal.alarm(20)
        try:
            findings = kestcheck.check_file(self.script)
        finally:
            signal.alarm(0)
        self.assertEqual(findings, [guessed(3, 36, "method 'format'", "2.6")])
        # Without the import, the method's name is the device's to lack.
        open(self.script, "w").write("x.partition(1)\n")
        self.assertEqual(kestcheck.check_file(self.script),
                         [guessed(1, 3, "method 'partition'", "2.5")])

    def test_the_cache_serves_until_the_module_changes(self):
        stamp = self.stamp
        listed = sorted(os.listdir(self.folder))
        self.assertEqual(self.check(), [("2", "19")])
        self.assertTrue(os.path.isfile(self.stored()))
        self.assertEqual(sorted(os.listdir(self.folder)), listed)  # nothing beside the script
        # The same time and size: what the cache holds serves (rpartition
        # still unknown to it), not the text.
        open(self.mine, "w").write("class Rows:\n    def rpartition(sel): pass\n")
        os.utime(self.mine, (stamp, stamp))
        self.assertEqual(self.check(), [("2", "19")])
        # A new time, then a new size at the old time: the text read again.
        os.utime(self.mine, (stamp + 1, stamp + 1))
        self.assertEqual(self.check(), [("2", "3")])
        open(self.mine, "w").write("class Rows:\n    def partition(self): pass  \n")
        os.utime(self.mine, (stamp + 1, stamp + 1))
        self.assertEqual(self.check(), [("2", "19")])
        self.assertEqual(os.listdir(os.path.dirname(self.stored())), ["check-modules.json"])
        # A file changed just now may change again within its time's grain:
        # not kept.
        os.utime(self.mine, None)
        self.assertEqual(self.check(), [("2", "19")])
        self.assertEqual(json.load(open(self.stored()))["modules"], {})

    def test_a_corrupt_or_foreign_cache_is_ignored_and_rewritten(self):
        self.assertEqual(self.check(), [("2", "19")])
        entry = json.load(open(self.stored()))["modules"][self.mine]
        foreign = [dict(entry, methods=5), dict(entry, methods=["rpartition"], imports=None),
                   dict(entry, star=[1, 2, 3]), "entry"]
        cases = ["", "{not json", "\xff\xfe\x00binary", "[1, 2]", json.dumps({"format": 1}),
                 "[" * 100000 + "]" * 100000]
        cases += [json.dumps({"format": "kestrune check modules 1", "modules": {self.mine: e}})
                  for e in foreign]
        for text in cases:
            open(self.stored(), "w").write(text)
            self.assertEqual(self.check(), [("2", "19")], text)
            self.assertEqual(json.load(open(self.stored()))["modules"][self.mine]["methods"],
                             ["partition"], text)
        # A FIFO in its place: not waited on, and replaced.
        os.remove(self.stored())
        os.mkfifo(self.stored())
        self.assertEqual(self.check(), [("2", "19")])
        self.assertTrue(os.path.isfile(self.stored()))

    def test_a_cache_folder_that_cannot_be_written_costs_only_time(self):
        open(os.path.join(self.home, "file"), "w").close()
        os.mkdir(os.path.join(self.home, "ro"))
        os.mkdir(os.path.join(self.home, "ro", "kestrune"))
        os.chmod(os.path.join(self.home, "ro", "kestrune"), 0500)  # root writes there all the same
        os.mkdir(os.path.join(self.home, "kestrune-file"))
        open(os.path.join(self.home, "kestrune-file", "kestrune"), "w").close()
        for place in ("file", "ro", "kestrune-file", "/proc/self/none"):
            self.assertEqual(self.check({"XDG_CACHE_HOME": os.path.join(self.home, place)}),
                             [("2", "19")], place)
        # No XDG_CACHE_HOME, or a relative one: HOME's .cache.
        for env in ({"HOME": self.home}, {"HOME": self.home, "XDG_CACHE_HOME": "cache"}):
            shutil.rmtree(os.path.join(self.home, ".cache"), True)
            self.assertEqual(self.check(env), [("2", "19")])
            self.assertTrue(os.path.isfile(self.stored(".cache")), env)
        # A home that cannot be written to at all.
        self.assertEqual(self.check({"HOME": "/proc/self/none"}), [("2", "19")])


class StandardInput(unittest.TestCase):

    def run_check(self, text, cwd, **options):
        p = subprocess.Popen([PROGRAM, "--check", "-"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd, **options)
        out, err = p.communicate(text)
        return p.returncode, out, err

    def test_dash_checks_the_script_on_standard_input(self):
        folder = tempfile.mkdtemp(prefix="kestcheck-")
        try:
            # Its modules are those of the current folder, as python runs it.
            open(os.path.join(folder, "mine.py"), "w").write("def partition(s): pass\n")
            os.mkdir(os.path.join(folder, "-"))  # a folder named "-" is not what it means
            self.assertEqual(self.run_check("import json, mine\nx.partition(1)\n", folder), (
                1, "<stdin>:1:8: K302 module 'json': the device's Python 2.2 has none (new in "
                "2.6) [certain]\n", ""))
            self.assertEqual(self.run_check("print 1\n", folder), (0, "", ""))
            # Standard input closed: one line, status 2. (Under qemu the
            # emulator's own files take the descriptor.)
            if "QEMU_LD_PREFIX" not in os.environ:
                status, out, err = self.run_check("", folder, preexec_fn=lambda: os.close(0))
                self.assertEqual((status, out, err.startswith("kestrune: cannot read '<stdin>': "),
                                  len(err.splitlines())), (2, "", True, 1), err)
        finally:
            shutil.rmtree(folder)


def tearDownModule():
    shutil.rmtree(CACHE_HOME)


if __name__ == "__main__":
    unittest.main()
