"""The device profile's cache of compiled code (kestprofilecache): the code
read from the cache is the code a compile makes, a run of a kept script
gives what a run that compiles it gives (warnings and errors included), and
a cache that is corrupt, foreign, a FIFO, unwritable or written by many
runs at once only costs time."""

import glob
import os
import shutil
import subprocess
import tempfile
import threading
import types
import unittest

# The cache of the in-process cases: a temporary one.
CACHE_HOME = tempfile.mkdtemp(prefix="kestprofile-cache-")
os.environ["XDG_CACHE_HOME"] = CACHE_HOME

import kestprofile  # noqa: E402
import kestprofilecache  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PROGRAM = os.environ.get("KESTRUNE_PROGRAM")
LIBRARY = os.path.dirname(os.__file__)

# Snippets of what the rewrite guards, and of the device's own syntax.
SNIPPETS = [
    "", "\n", "# a comment only\n", "pass\n", "x = 1\n",
    "import os\nprint os.path.join('a', 'b')\n",
    "from __future__ import generators\ndef g():\n    yield 1\n",
    "def f(with, as):\n    return with + as\n",
    "result = sorted([2, 1])\n", "s = 'a,b'\nt = s.rsplit(',')\n",
    "x = 1 << 31\ny = '%x' % -1\nz = 'ab' in 'abc'\n", "v = [1, 2, 3][::2]\n",
    "raise 'boom', 1\n", "try:\n    pass\nexcept 'boom':\n    pass\n",
    "exec 'x = 1'\n", "class D(dict):\n    def __missing__(self, k):\n        return 0\n",
    "x = 0xffffffff\ny = 037777777777\n", "rows = [1]\nrows.sort(cmp=None)\n",
    "def f(*a, **k):\n    return zip(*a, **k)\n", "print getattr(1, 'real', None)\n",
    "x = 1.5 + 2j - 0.0\ny = -0.0\nz = 10L\nw = u'\\xe9'\n", "x = y[...]\n",
    "f = lambda x, (y, z): x + y\n",
    "def outer():\n    a = 1\n    def inner():\n        return a\n    return inner\n",
    "class C:\n    def m(self):\n        return self.__class__.__name__.partition('x')\n",
]


def corpus():
    """(name, text) of many sources: the snippets, the tests' fixtures and
    every seventh file of the runtime's library."""
    sources = [("snippet%d.py" % i, text) for i, text in enumerate(SNIPPETS)]
    files = sorted(glob.glob(os.path.join(HERE, "*.py"))
                   + glob.glob(os.path.join(SOURCE, "tests", "launcher", "scripts", "*.py")))
    files += sorted(glob.glob(os.path.join(LIBRARY, "*.py")))[::7]
    for path in files:
        sources.append((path, open(path, "rb").read()))
    return sources


def same_code(a, b):
    """Whether two code objects are the same code: every part alike, the
    guards (functions) the very same objects, the other constants of the
    same type and value."""
    if type(a) is not types.CodeType or type(b) is not types.CodeType:
        return False
    for name in ("co_argcount", "co_nlocals", "co_stacksize", "co_flags", "co_code", "co_names",
                 "co_varnames", "co_filename", "co_name", "co_firstlineno", "co_lnotab",
                 "co_freevars", "co_cellvars"):
        if getattr(a, name) != getattr(b, name):
            return False
    if len(a.co_consts) != len(b.co_consts):
        return False
    for x, y in zip(a.co_consts, b.co_consts):
        if type(x) is types.CodeType:
            if not same_code(x, y):
                return False
        elif type(x) is types.FunctionType:
            if x is not y:
                return False
        elif type(x) is not type(y) or repr(x) != repr(y):
            return False
    return True


class KeptCode(unittest.TestCase):
    def test_kept_code_is_the_compiled_code(self):
        # Every source that compiles under the profile: the code read back
        # from the cache is the code compiled; the library's files that
        # 2.2's grammar refuses are refused as before, and nothing is kept
        # of them.
        guards = kestprofile._guards()
        compiled = refused = 0
        for path, text in corpus():
            try:
                code = kestprofile.compile_module(text, path, keep=False)
            except SyntaxError:
                refused += 1
                self.assertEqual(kestprofilecache.load(text, path, "exec", 0, guards), None)
                continue
            kestprofilecache.store(text, path, "exec", 0, code, guards)
            kept = kestprofilecache.load(text, path, "exec", 0, guards)
            self.assertTrue(same_code(code, kept), path)
            # Through compile_module: from the cache the second time.
            self.assertTrue(same_code(code, kestprofile.compile_module(text, path)), path)
            compiled += 1
            # Another text, flags or file name: not this entry's code.
            self.assertEqual(kestprofilecache.load(text + " ", path, "exec", 0, guards), None)
            self.assertEqual(kestprofilecache.load(text, path, "exec", 0x2000, guards), None)
            self.assertEqual(kestprofilecache.load(text, path + "x", "exec", 0, guards), None)
        self.assertTrue(compiled > 40 and refused > 10, (compiled, refused))

    def test_the_runtimes_numbers_written_down_are_the_runtimes(self):
        import ast
        import dis
        import kestprofilebase
        import kestprofilecompile
        self.assertEqual((kestprofilebase._IMPORT_NAME, kestprofilebase._LOAD_ATTR,
                          kestprofilecompile._ONLY_AST),
                         (dis.opmap["IMPORT_NAME"], dis.opmap["LOAD_ATTR"], ast.PyCF_ONLY_AST))

    def test_text_compiled_while_the_script_runs_is_not_kept(self):
        for mode, text in (("exec", "x = 1\n"), ("eval", "1 + 2"), ("single", "3\n")):
            kestprofile.compile_module(text, "/no/such/file.py", mode)
        kestprofile.compile_module("y = 2\n", "<string>")
        kestprofile.compile_module("z = 3\n", "/no/such/other.py", keep=False)
        folder = os.path.join(CACHE_HOME, "kestrune", "device-code")
        kept = [marshal_entry(os.path.join(folder, name)) for name in os.listdir(folder)
                if name.endswith(".code")]
        self.assertEqual([e for e in kept if e[1] in ("/no/such/file.py", "<string>",
                                                      "/no/such/other.py") and e[2] != "exec"], [])
        self.assertFalse([e for e in kept if e[1] in ("<string>", "/no/such/other.py")])


def marshal_entry(path):
    import marshal
    data = open(path, "rb").read()
    return marshal.loads(data[len(kestprofilecache._FORMAT) + 9:])


@unittest.skipUnless(PROGRAM, "needs the built kestrune")
class Runs(unittest.TestCase):
    """Runs of kestrune --device with the cache in a temporary home."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestprofile-runs-")
        self.cache = os.path.join(self.folder, "cache")
        self.script = os.path.join(self.folder, "script.py")
        self.write("import sys\nprint 'kept' * ('kestrewrite' not in sys.modules) or 'made'\n"
                   "print sorted\n")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, text, path=None):
        f = open(path or self.script, "wb")
        f.write(text)
        f.close()

    def run_device(self, cache=None, script=None):
        env = dict([(k, v) for k, v in os.environ.items()
                    if not k.startswith(("PYTHON", "KESTRUNE_", "XDG_"))])
        env.update({"HOME": self.folder, "KESTRUNE_DISPLAY": "none",
                    "XDG_CACHE_HOME": cache or self.cache})
        p = subprocess.Popen([PROGRAM, "--device", script or self.script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env, cwd=self.folder)
        # A run that waits (on a FIFO) is ended: its status tells.
        timer = threading.Timer(20, p.kill)
        timer.start()
        try:
            out, err = p.communicate()
        finally:
            timer.cancel()
        return p.returncode, out, err

    def entries(self):
        folder = os.path.join(self.cache, "kestrune", "device-code")
        return sorted(glob.glob(os.path.join(folder, "*")) + glob.glob(os.path.join(folder, ".*")))

    # What the script prints under the profile either way.
    RESULT = "NameError: name 'sorted' is not defined (the device's Python 2.2 has none: new in 2.4)"

    def check(self, status, out, err, kept):
        self.assertEqual((status, out.splitlines()[0], self.RESULT in err),
                         (1, kept and "kept" or "made", True), out + err)

    def test_a_kept_script_runs_as_a_compiled_one(self):
        self.check(*self.run_device(), kept=False)
        [entry] = self.entries()
        self.assertEqual(os.stat(entry).st_mode & 0777, 0600)
        self.assertEqual(os.stat(os.path.dirname(entry)).st_mode & 0777, 0700)
        first = self.run_device()
        self.check(*first, kept=True)
        # The same size and time with another text: compiled anew.
        status = os.stat(self.script)
        self.write(open(self.script).read().replace("sorted", "sumted"))
        os.utime(self.script, (status.st_atime, status.st_mtime))
        status, out, err = self.run_device()
        self.assertTrue("NameError: name 'sumted' is not defined\n" in err, err)
        self.assertEqual(out.splitlines(), ["made"])
        self.assertEqual(len(self.entries()), 1)

    def test_warnings_and_errors_come_every_run(self):
        self.write("def f():\n    x = 1\n    global x\nassert (1, 'a')\n"
                   "def g():\n    from os import *\nprint 'ok'\n")
        runs = [self.run_device() for _ in range(3)]
        self.assertEqual(runs[0][:2], (0, "ok\n"))
        self.assertEqual(len(runs[0][2].splitlines()), 6, runs[0][2])
        self.assertEqual(runs[1:], runs[:1] * 2)
        self.write("x = 1\nprint 'a' if x else 'b'\n")
        runs = [self.run_device() for _ in range(2)]
        self.assertTrue("SyntaxError: invalid syntax" in runs[0][2], runs[0])
        self.assertEqual(runs[1], runs[0])
        self.assertEqual(self.entries(), [])

    def test_a_corrupt_or_foreign_entry_is_ignored_and_replaced(self):
        self.check(*self.run_device(), kept=False)
        [entry] = self.entries()
        good = open(entry, "rb").read()
        head = len(kestprofilecache._FORMAT) + 9
        flipped = good[:-5] + chr(ord(good[-5]) ^ 1) + good[-4:]
        import marshal
        payload = marshal.loads(good[head:])
        import zlib

        def entry_of(value):
            data = marshal.dumps(value)
            return "%s%08x\n%s" % (kestprofilecache._FORMAT, zlib.crc32(data) & 0xffffffff, data)
        other = compile("print 'foreign'\n", self.script, "exec")
        cases = ["", "garbage", good[:head], good[:-1], good[:-200], flipped,
                 good.replace("device code 1", "device code 9"),
                 entry_of(payload[:5]), entry_of(payload[:5] + (None,)),
                 entry_of((None,) + payload[1:5] + (other,)),
                 entry_of(payload[:4] + ("print 'x'\n", other)),
                 entry_of(payload[:5] + (other.co_consts,)),
                 entry_of(payload[:4] + (payload[4].decode("latin-1"), payload[5])),
                 "\0" * len(good)]
        for data in cases:
            self.write(data, entry)
            self.check(*self.run_device(), kept=False)
            self.assertEqual(open(entry, "rb").read(), good, repr(data[:40]))
        # Another's file, or one that others may write: not read.
        for mode in (0666, 0620):
            os.chmod(entry, mode)
            self.check(*self.run_device(), kept=False)
            self.assertEqual(os.stat(entry).st_mode & 0777, 0600)
        # A FIFO or a folder in its place: not waited on, and a FIFO replaced.
        os.remove(entry)
        os.mkfifo(entry)
        self.check(*self.run_device(), kept=False)
        self.check(*self.run_device(), kept=True)
        os.remove(entry)
        os.mkdir(entry)
        self.check(*self.run_device(), kept=False)
        self.check(*self.run_device(), kept=False)

    def test_a_folder_that_cannot_be_written_costs_only_time(self):
        open(os.path.join(self.folder, "file"), "w").close()
        readonly = os.path.join(self.folder, "ro", "kestrune", "device-code")
        os.makedirs(readonly)
        os.chmod(readonly, 0500)  # root writes there all the same
        for place in ("file", "ro", "/proc/self/none"):
            for _ in range(2):
                status, out, err = self.run_device(os.path.join(self.folder, place))
                self.assertEqual((status, self.RESULT in err), (1, True), place)
        os.chmod(readonly, 0700)

    def test_the_least_recently_written_entries_go_past_the_limit(self):
        folder = os.path.join(self.cache, "kestrune", "device-code")
        os.makedirs(folder)
        most = kestprofilecache._MOST_ENTRIES
        for i in range(most):
            path = os.path.join(folder, "%08x.code" % i)
            open(path, "w").close()
            os.utime(path, (1000 + i, 1000 + i))
        other = os.path.join(folder, "notes.txt")
        open(other, "w").close()
        self.check(*self.run_device(), kept=False)
        names = sorted(os.listdir(folder))
        self.assertEqual(len(names), kestprofilecache._KEPT_ENTRIES + 1)
        self.assertTrue("notes.txt" in names)
        # The oldest went; the one just written stayed, and serves.
        self.assertEqual([n for n in names if n.startswith("00000")][:1],
                         ["%08x.code" % (most - kestprofilecache._KEPT_ENTRIES + 1)])
        self.check(*self.run_device(), kept=True)

    def test_concurrent_writers_leave_one_whole_entry(self):
        scripts = []
        for i in range(4):
            path = os.path.join(self.folder, "s%d.py" % i)
            self.write("print %d\n" % i + "x = [%s]\n" % ", ".join(["y.rsplit"] * 2000)
                       + "print sum\n", path)
            scripts.append(path)
        env = dict([(k, v) for k, v in os.environ.items()
                    if not k.startswith(("PYTHON", "KESTRUNE_", "XDG_"))])
        env.update({"HOME": self.folder, "KESTRUNE_DISPLAY": "none", "XDG_CACHE_HOME": self.cache})
        runs = [subprocess.Popen([PROGRAM, "--device", scripts[i % 4]], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=env, cwd=self.folder)
                for i in range(24)]
        for i, p in enumerate(runs):
            out, err = p.communicate()
            self.assertEqual(out, "%d\n" % (i % 4))
            self.assertTrue("name 'y' is not defined" in err, err)
        # One entry for each script, whole, and no half-written file left.
        entries = self.entries()
        self.assertEqual([e for e in entries if os.path.basename(e).startswith(".")], [])
        self.assertEqual(len(entries), 4)
        for i, path in enumerate(scripts):
            text = open(path, "rb").read()
            self.assertEqual(marshal_entry_for(self.cache, text, path)[4], text)


def marshal_entry_for(cache, text, path):
    saved = os.environ["XDG_CACHE_HOME"]
    os.environ["XDG_CACHE_HOME"] = cache
    try:
        return marshal_entry(kestprofilecache._entry_file(path, "exec", 0))
    finally:
        os.environ["XDG_CACHE_HOME"] = saved


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        shutil.rmtree(CACHE_HOME, True)
