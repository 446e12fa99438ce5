"""python2.7's own options on kestrune's command line, against python2.7
itself: each option, in clusters and with its value joined or apart, before
a command, a script or a module; unknown options and missing values; a
script that cannot be opened; --name=value; the exit functions at the end of
every run; and the option lists of --help, the README, the reference page
and the manual page, which must agree."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

from kestrunerun import HEADING, run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]
# The runtime's own interpreter runs these tests.
PYTHON = sys.executable
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# What a run shows of the options: the runtime's flags (but `interactive`,
# which kestrune always sets), the warning options, __debug__ and
# docstrings (-O, -OO), division (-Q), site (-S, -s), the streams'
# buffering (-u: "ab" unbuffered, "ba" buffered), the warnings filters'
# effect (-W) and sys.argv.
PROBE = """\
import os, sys, warnings
flags = sys.flags
names = [n for n in ("debug", "py3k_warning", "division_warning", "division_new", "inspect",
                     "optimize", "dont_write_bytecode", "no_user_site", "no_site",
                     "ignore_environment", "tabcheck", "verbose", "unicode", "bytes_warning",
                     "hash_randomization")]
def f():
    "doc"
print [(n, getattr(flags, n)) for n in names]
print sys.warnoptions, __debug__, f.__doc__, 1 / 2, "site" in sys.modules, sys.argv[1:]
warnings.warn("probe", UserWarning)
print "warned"
sys.stdout.write("a")
os.write(1, "b")
"""

# The options before the probe, as python takes them. -E ignores
# PYTHONDONTWRITEBYTECODE, so -B stands with it: a test writes no compiled
# files into the runtime or the build.
OPTION_CASES = [
    [], ["-u"], ["-O"], ["-OO"], ["-O", "-O"], ["-uO"], ["-Ou"], ["-E", "-B"], ["-s"], ["-S"], ["-R"],
    ["-3"], ["-t"], ["-tt"], ["-b"], ["-bb"], ["-d"], ["-v"], ["-B"], ["-Qnew"], ["-Q", "new"],
    ["-Qold"], ["-Qwarn"], ["-Qwarnall"], ["-Wignore"], ["-W", "ignore"], ["-Werror"],
    ["-W", "error::UserWarning", "-W", "ignore"], ["-uWerror"], ["-uW", "ignore"], ["-EBSu"],
    ["-B", "-E", "-S", "-s", "-O"], ["-3Qnew"], ["-u", "--debug"],
]
# A debug build of the runtime acts on -d (the parser's own trace), which
# the launcher and python2.7 give from runtimes of their own: there -d is
# left out.
if hasattr(sys, "gettotalrefcount"):
    OPTION_CASES.remove(["-d"])


class InFolder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-options-")
        self.write("probe.py", PROBE)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        f = open(path, "w")
        f.write(text)
        f.close()
        return path

    def both(self, args, stdin=""):
        """The runs of kestrune and of python2.7 with `args`."""
        return (run(PROGRAM, args, stdin=stdin, cwd=self.folder),
                run(PYTHON, args, stdin=stdin, cwd=self.folder))


class AgainstPython(InFolder):
    def assertSameRun(self, args, ours, theirs):
        self.assertEqual((ours.status, ours.stdout), (theirs.status, theirs.stdout),
                         (args, ours.stderr, theirs.stderr))

    def test_each_option_as_python_takes_it(self):
        for options in OPTION_CASES:
            # Our run options are kestrune's alone; under --debug, pdb
            # continues at once.
            ours = [o for o in options if o[:2] != "--"]
            stdin = "continue\n" if "--debug" in options else ""
            for form in (["-c", PROBE, "x", "-u"], ["probe.py", "-O", "y"], ["-m", "probe", "-W"]):
                k = run(PROGRAM, options + form, stdin=stdin, cwd=self.folder)
                p = run(PYTHON, ours + form, cwd=self.folder)
                if "--debug" in options:
                    self.assertEqual(k.status, p.status, (options, form, k.stderr))
                    self.assertTrue(k.stdout.endswith(p.stdout.split("\n", 2)[2]), (options, form))
                    continue
                self.assertSameRun(options + form, k, p)
                # The warning, and what -v traces, on stderr as python's.
                self.assertEqual("UserWarning: probe" in k.stderr, "UserWarning: probe" in p.stderr,
                                 (options, form, k.stderr))

    def test_python_settings_that_python_reads_before_the_runtime_starts(self):
        # PYTHONWARNINGS and PYTHONUNBUFFERED, unless -E.
        cases = [({"PYTHONWARNINGS": "error::UserWarning"}, []),
                 ({"PYTHONWARNINGS": "ignore,error::UserWarning"}, []),
                 ({"PYTHONWARNINGS": "error"}, ["-E", "-B"]),
                 ({"PYTHONUNBUFFERED": "1"}, []),
                 ({"PYTHONUNBUFFERED": "1"}, ["-E", "-B"])]
        for env, options in cases:
            args = options + ["-c", PROBE]
            k = run(PROGRAM, args, cwd=self.folder, env_extra=env)
            p = run(PYTHON, args, cwd=self.folder, env_extra=env)
            self.assertSameRun((env, args), k, p)

    def test_c_in_a_cluster_ends_the_options(self):
        for args in (["-uc", PROBE, "-O"], ["-Ouc" + PROBE, "z"], ["-c", PROBE, "-u", "-E"]):
            k, p = self.both(args)
            self.assertSameRun(args, k, p)

    def test_python_options_combine_with_the_device_profile(self):
        code = "import os, sys\nsys.stdout.write('a')\nos.write(1, 'b')\nassert 0\n"
        for args in (["--device", "-uO"], ["-u", "--device", "-O"], ["-uO", "--device"]):
            r = run(PROGRAM, args + ["-c", code])
            self.assertEqual((r.status, r.stdout), (0, "ab"), (args, r.stderr))

    def test_options_after_the_script_are_its_own(self):
        for args in (["probe.py", "-u", "-z"], ["-u", "probe.py", "--", "-O"], ["-", "-u"]):
            k, p = self.both(args, stdin=PROBE)
            self.assertSameRun(args, k, p)

    def test_refused_command_lines_end_with_two_lines_and_status_2(self):
        cases = [
            (["-z"], "unknown option -- z"),
            (["-uz", "probe.py"], "unknown option -- z"),
            (["-Qbogus"], "-Q option should be '-Qold', '-Qwarn', '-Qwarnall', or '-Qnew' only"),
            (["-Q"], "argument expected for the -Q option"),
            (["-u", "-W"], "argument expected for the -W option"),
            (["-J"], "-J is reserved for Jython"),
            (["-X"], "-X is reserved for implementation-specific arguments"),
            (["--bogus"], "unknown option '--bogus'"),
            (["--debug=yes", "probe.py"], "--debug takes no value"),
            (["--help=x"], "--help takes no value"),
        ]
        for args, message in cases:
            k, p = self.both(args)
            self.assertEqual((k.status, p.status, k.stdout, k.records), (2, 2, "", []), args)
            self.assertEqual(k.stderr, "kestrune: %s\nTry 'kestrune -h' for more information.\n" % message)

    def test_help_and_version_end_at_once_as_python(self):
        for args in (["-h"], ["-uh"], ["-h", "-u"], ["-V"], ["-uV"], ["-V", "probe.py"]):
            k, p = self.both(args)
            self.assertEqual((k.status, p.status, k.stderr), (0, 0, ""), args)
            word = "usage: kestrune" if "h" in "".join(args) else "Kestrune "
            self.assertTrue(k.stdout.startswith(word), (args, k.stdout))
        self.assertEqual(run(PROGRAM, ["-V"]).stdout, run(PROGRAM, ["--version"]).stdout)

    def test_a_script_that_cannot_be_opened(self):
        for args in (["nosuch.py"], ["-u", "nosuch.py", "x"], ["/shell", "nosuch.py"],
                     ["--device", "nosuch.py"], ["--debug", "nosuch.py"]):
            k = run(PROGRAM, args, cwd=self.folder)
            p = run(PYTHON, [a for a in args if a[0] != "/" and a[:2] != "--"], cwd=self.folder)
            self.assertEqual((k.status, p.status), (2, 2), args)
            first = p.stderr.split("\n")[0].replace(PYTHON, "kestrune")
            self.assertEqual(k.stderr.split("\n")[0], first, args)
            self.assertEqual(k.report(), HEADING + "exceptions.ValueError: Can not open the file 'nosuch.py'")

    def test_names_that_are_no_utf8_reach_the_script_as_given(self):
        # A file name in another encoding runs and is checked, and every
        # argument reaches sys.argv byte for byte, as python passes them.
        name = "caf\xe9\x9b.py"
        self.write(name, "import sys\nprint repr(sys.argv)\n")
        arguments = ["x\xe9y", "\xc3", "\xed\xb2\x80", "caf\xc3\xa9", "\xff \xf0\x9f\x98\x80"]
        for form in ([name], ["/shell", name], ["--device", name]):
            ours, theirs = run(PROGRAM, form + arguments, cwd=self.folder), \
                run(PYTHON, [name] + arguments, cwd=self.folder)
            self.assertEqual((ours.status, ours.stdout), (0, theirs.stdout), (form, ours.stderr))
        r = run(PROGRAM, ["--check", name], cwd=self.folder)
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "", ""))

    def test_long_options_take_their_value_after_an_equals_sign(self):
        path = self.write("uses.py", "print sorted([2, 1])\n")
        for words, joined in ((["--check", path], ["--check=" + path]),
                              (["--explain", "Lbh"], ["--explain=Lbh"])):
            apart, together = run(PROGRAM, words), run(PROGRAM, joined)
            self.assertEqual((together.status, together.stdout, together.stderr),
                             (apart.status, apart.stdout, apart.stderr), joined)
            self.assertTrue(apart.stdout, words)

    def test_inspect_opens_the_console_after_the_run(self):
        for code in ("x = 5", "x = 5; 1 / 0", "import sys; x = 5; sys.exit(3)"):
            for form in (["-c", code], ["probe.py"]):
                if form[0] == "probe.py":
                    self.write("probe.py", code + "\n")
                k, p = self.both(["-i"] + form, stdin="print x * 2\nimport sys; sys.exit(4)\n")
                self.assertEqual((k.status, k.stdout, k.records), (p.status, p.stdout, []), (code, form))
                self.assertEqual((k.status, k.stdout), (4, "10\n"), (code, form, k.stderr))
                last = p.stderr.strip().split("\n")[-1].replace(">>> ", "")
                self.assertIn(last, k.stderr, (code, form))
        # Not after /shell, which runs as the device's shell starts it; not
        # after a script that cannot be opened.
        self.write("probe.py", "import sys\nsys.exit(3)\n")
        r = run(PROGRAM, ["-i", "/shell", "probe.py"], stdin="print 1\n", cwd=self.folder)
        self.assertEqual((r.status, r.stdout, r.stderr), (3, "", ""))
        k, p = self.both(["-i", "nosuch.py"], stdin="print 1\n")
        self.assertEqual((k.status, p.status, k.stdout, p.stdout), (2, 2, "", ""), k.stderr)
        self.assertEqual(k.report(), HEADING + "exceptions.ValueError: Can not open the file 'nosuch.py'")


class ExitFunctions(InFolder):
    """atexit's functions run once when the run ends, however it ends: after
    the traceback and before the report, which waits for the user."""

    ENDINGS = [
        ("", 0),
        ("sys.exit(4)\n", 4),
        ("raise KeyError('end')\n", 1),
    ]

    def test_exit_functions_run_once_at_the_end_of_every_run(self):
        for ending, status in self.ENDINGS:
            text = ("import atexit, sys\n"
                    "def bye(word):\n"
                    "    sys.stderr.write('bye %s\\n' % word)\n"
                    "atexit.register(bye, 'first')\n"
                    "atexit.register(bye, 'second')\n" + ending)
            script = self.write("ends.py", text)
            forms = [["/shell", script], [script], ["-c", text], ["-"], ["--device", script],
                     ["-u", script], ["-c", "execfile(%r)" % script]]
            for form in forms:
                r = run(PROGRAM, form, stdin=text, cwd=self.folder)
                p = run(PYTHON, [a for a in form if a not in ("/shell", "--device")], stdin=text,
                        cwd=self.folder)
                self.assertEqual((r.status, p.status), (status, status), (form, r.stderr))
                # Registered last, run first, each once.
                self.assertEqual(re.findall("bye \\w+", r.stderr), ["bye second", "bye first"],
                                 (form, r.stderr))
                if status == 1:
                    traceback = r.stderr.index("KeyError: 'end'")
                    report = r.stderr.index("=== Python Error ===")
                    self.assertTrue(traceback < r.stderr.index("bye second") < report, (form, r.stderr))

    def test_a_failing_exit_function_is_printed_and_the_others_run(self):
        text = ("import atexit, sys\n"
                "atexit.register(sys.stderr.write, 'last\\n')\n"
                "atexit.register(lambda: 1 / 0)\n")
        for form in (["-c", text], [self.write("fails.py", text)]):
            r, p = run(PROGRAM, form, cwd=self.folder), run(PYTHON, form, cwd=self.folder)
            self.assertEqual((r.status, r.stdout, r.records), (0, "", []), form)
            self.assertEqual(r.stderr, p.stderr, form)
            self.assertIn("ZeroDivisionError", r.stderr)

    def test_threads_are_joined_before_the_exit_functions(self):
        text = ("import atexit, sys, threading, time\n"
                "def work():\n"
                "    time.sleep(0.2)\n"
                "    sys.stdout.write('worked\\n')\n"
                "atexit.register(lambda: sys.stdout.write('bye\\n'))\n"
                "threading.Thread(target=work).start()\n")
        r = run(PROGRAM, [self.write("threads.py", text)], cwd=self.folder)
        self.assertEqual((r.status, r.stdout), (0, "worked\nbye\n"), r.stderr)

    def test_ctrl_c_runs_the_exit_functions_without_waiting_for_threads(self):
        # A thread that never ends does not hold the run: Ctrl-C prints the
        # traceback, runs the exit functions and ends by SIGINT.
        text = ("import atexit, sys, threading, time\n"
                "atexit.register(lambda: sys.stderr.write('bye\\n'))\n"
                "threading.Thread(target=lambda: time.sleep(3600)).start()\n"
                "sys.stdout.write('ready\\n')\n"
                "sys.stdout.flush()\n"
                "time.sleep(3600)\n")
        script = self.write("stopped.py", text)
        env = dict(os.environ, KESTRUNE_DISPLAY="none", HOME=self.folder,
                   XDG_DATA_HOME=os.path.join(self.folder, "data"))
        for name in ("PYTHONHOME", "PYTHONPATH", "KESTRUNE_TRANSCRIPT"):
            env.pop(name, None)
        for form in ([script], ["/shell", script], ["-c", text]):
            child = subprocess.Popen([PROGRAM] + form, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=self.folder, env=env)
            self.assertEqual(child.stdout.readline(), "ready\n", form)
            child.send_signal(signal.SIGINT)
            killer = threading.Timer(60, child.kill)
            killer.start()
            err = child.stderr.read()
            child.wait()
            killer.cancel()
            self.assertEqual(child.returncode, -signal.SIGINT, (form, err))
            self.assertTrue(err.endswith("KeyboardInterrupt\nbye\n"), (form, err))


def help_options():
    """The options of kestrune --help: its words that start with "-"."""
    text = run(PROGRAM, ["--help"]).stdout
    found = re.findall(r"(?:^|[][ |])(--?[A-Za-z0-9][A-Za-z0-9-]*|--?)(?=[][ |,]|$)", text, re.M)
    return set(found)


def section(text, start, end_pattern):
    begin = text.index(start)
    end = re.compile(end_pattern, re.M).search(text, begin + len(start))
    return text[begin:end.start() if end else len(text)]


class OptionLists(unittest.TestCase):
    """--help, the README's command-line block, the reference page's command
    line and the manual page name the same options."""

    OPTION = r"(?:^|[\s`(|\[*,])(--?[A-Za-z0-9][A-Za-z0-9-]*|--?)(?=[\s`)|\]*,=]|$)"

    def options_in(self, text, usage):
        """The options the text names; python's options in a cluster or
        with their value joined (-uO, -Wignore), which examples show, count
        as the options they are made of."""
        letters = [o[1] for o in usage if len(o) == 2 and o != "--"]
        named = set()
        for word in re.findall(self.OPTION, text, re.M):
            if len(word) > 2 and word[1] in letters:
                word = word[:2]
            named.add(word)
        return named

    def test_the_pages_name_the_options_of_the_usage(self):
        usage = help_options()
        self.assertTrue(set(["-u", "-W", "-Q", "-V", "--debug", "--check", "-c", "-"]) <= usage, usage)
        readme = open(os.path.join(TOP, "README.md")).read()
        block = section(readme, "## The command line\n\n```sh\n", r"^```")
        reference = open(os.path.join(TOP, "docs", "kestrune.md")).read()
        # The command line's section, without the usage that it quotes.
        command_line = section(reference, "## The command line\n", r"^## ")
        command_line = re.sub(r'>>> kestrune\("--help"\)\n(.*\n)*?0\n', "", command_line)
        page = open(os.path.join(TOP, "docs", "man", "kestrune.1.scd")).read()
        headings = "\n".join(re.findall(r"^\*.*$", section(page, "# OPTIONS\n", r"^# "), re.M))
        for name, text in (("README", block), ("docs/kestrune.md", command_line),
                           ("kestrune(1) OPTIONS", headings)):
            named = self.options_in(text, usage)
            self.assertEqual(sorted(usage - named), [], "%s lacks options of --help: %s"
                             % (name, sorted(usage - named)))
            self.assertEqual(sorted(named - usage), [], "%s names options --help lacks: %s"
                             % (name, sorted(named - usage)))


if __name__ == "__main__":
    unittest.main()
