"""Runs of the built kestrune: command lines, sys.argv and sys.hinst, the
shell module, failures and their report, and the exit status."""
import os
import shutil
import sys
import tempfile
import unittest

from kestrunerun import HEADING, run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]
HERE = os.path.dirname(os.path.abspath(__file__))
SHOW_ARGS = os.path.join(HERE, "scripts", "show_args.py")


class InFolder(unittest.TestCase):
    """Tests whose scripts are written into a temporary folder of their own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-test-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def script(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path


class Scripts(InFolder):
    def test_argv_and_hinst(self):
        spaced = self.script("a b.py", open(SHOW_ARGS).read())
        cases = [
            (["/shell", SHOW_ARGS], [SHOW_ARGS]),
            (["/shell", SHOW_ARGS, "x", "y z", "", "it's", 'say "hi" now'],
             [SHOW_ARGS, "x", "y z", "", "it's", 'say "hi" now']),
            (["/shell", spaced, "-v"], [spaced, "-v"]),
            (["/shell", SHOW_ARGS, "/shell", spaced, "x"], [spaced, "x"]),
        ]
        for args, argv in cases:
            r = run(PROGRAM, args)
            self.assertEqual(r.status, 0, r.stderr)
            self.assertEqual(r.stdout, "%r\n65536\n" % (argv,))
            self.assertEqual(r.records, [])

    def test_long_lines(self):
        many = ["a%d" % i for i in range(60)]
        big = "b" * 5000
        r = run(PROGRAM, ["/shell", SHOW_ARGS] + many + [big, "\xe2\x82\xac" * 2000])
        self.assertEqual(r.status, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[0], repr([SHOW_ARGS] + many + [big, "\xe2\x82\xac" * 2000]))

    def test_desktop_libraries_load_with_quorvel_alone(self):
        # GLib, GIO and gdk-pixbuf serve the shell's functions only: a run
        # that imports ostrel and halvern maps none of them.
        path = self.script("maps.py", (
            "import re\n"
            "def desktop():\n"
            "    found = set(re.findall(r'/(lib(?:gio|glib|gobject|gdk_pixbuf)-2\\.0)\\.so',\n"
            "                           open('/proc/self/maps').read()))\n"
            "    return sorted(found)\n"
            "import ostrel, halvern\n"
            "ostrel.pack('Bb2hl(1 3 4)', (2, (1013, -40), 1166371200, 1, 5, 9))\n"
            "print desktop()\n"
            "import quorvel\n"
            "print desktop()\n"))
        r = run(PROGRAM, ["/shell", path])
        self.assertEqual(r.status, 0, r.stderr)
        before, after = r.stdout.splitlines()
        self.assertEqual(before, "[]")
        self.assertIn("libgio-2.0", after)
        self.assertIn("libgdk_pixbuf-2.0", after)

    def test_shell_module_gets_every_argument(self):
        cases = [
            ([], ['']),
            (["/shell"], ['', '/shell']),
        ]
        for args, argv in cases:
            r = run(PROGRAM, args, stdin="import sys\nprint 'argv=%r' % (sys.argv,)\n")
            self.assertEqual(r.status, 0, r.stderr)
            self.assertIn("argv=%r" % (argv,), r.stdout)

    def test_shell_console_ends_with_exit(self):
        r = run(PROGRAM, [], stdin="print 6 * 7\nexit()\nprint 'after'\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("42", r.stdout)
        self.assertNotIn("after", r.stdout)

    def test_missing_script(self):
        path = os.path.join(self.folder, "x" * 400, "missing.py")
        r = run(PROGRAM, ["/shell", path])
        # The reason in one line, as python words it, then the device's
        # report; python's status.
        self.assertEqual(r.status, 2)
        self.assertTrue(r.stderr.startswith("kestrune: can't open file '%s': [Errno 36] File name too "
                                            "long\n" % path), r.stderr)
        text = HEADING + "exceptions.ValueError: Can not open the file '%s'" % path
        self.assertEqual(r.report(), text)
        # Unattended: drawn on stderr and ended as Escape ends it.
        self.assertIn("=== Python Error ===", r.stderr)
        self.assertEqual(r.records[0]["input"], ["escape"])
        self.assertEqual(r.records[0]["result"], 2)

    def test_failing_script_shows_its_own_exception(self):
        path = self.script("fails.py", "def f():\n    g()\ndef g():\n    raise KeyError('boom')\nf()\n")
        frames = ('  File "%s", line 5, in <module>\r\n    f()\r\n'
                  '  File "%s", line 2, in f\r\n    g()\r\n'
                  '  File "%s", line 4, in g\r\n    raise KeyError(\'boom\')\r\n' % ((path,) * 3))
        for answers in ("2", "escape", "1", "enter"):
            r = run(PROGRAM, ["/shell", path], answers=answers)
            self.assertEqual(r.status, 1)
            self.assertEqual(r.report(), HEADING + frames + "exceptions.KeyError: 'boom'")
            self.assertEqual(r.records[0]["result"], 2)
        # The terminal still sees what the runtime prints.
        self.assertIn("Traceback (most recent call last):\n" + frames.replace("\r\n", "\n")
                      + "KeyError: 'boom'\n", r.stderr)

    def test_report_type_texts(self):
        cases = [
            ("class MyError(Exception): pass\nraise MyError('mine')\n",
             '  File "%s", line 2, in <module>\r\n    raise MyError(\'mine\')\r\n__main__.MyError: mine'),
            ("class Old: pass\nraise Old\n",
             '  File "%s", line 2, in <module>\r\n    raise Old\r\n__main__.Old: <__main__.Old instance at'),
            # The runtime of this build refuses string exceptions itself.
            ("raise 'oops'\n",
             '  File "%s", line 1, in <module>\r\n    raise \'oops\'\r\nexceptions.TypeError: exceptions must be'),
            # A SyntaxError shows where it is, as the runtime prints it.
            ("x = (1,\n  2 +)\n", '  File "%s", line 2\r\n    2 +)\r\n       ^\r\n'
                                  "exceptions.SyntaxError: invalid syntax (case.py, line 2)"),
        ]
        for text, report in cases:
            path = self.script("case.py", text)
            r = run(PROGRAM, ["/shell", path])
            self.assertEqual(r.status, 1, text)
            expected = HEADING + (report.replace("%s", path))
            self.assertEqual(r.report()[:len(expected)], expected)

    def test_compiled_scripts_run_too(self):
        import py_compile
        source = self.script("compiled.py", "import sys\nprint sys.argv\nraise KeyError(__file__)\n")
        py_compile.compile(source)
        r = run(PROGRAM, ["/shell", source + "c", "x"])
        self.assertEqual((r.status, r.stdout), (1, "%r\n" % ([source + "c", "x"],)), r.stderr)
        self.assertTrue(r.report().endswith("exceptions.KeyError: %r" % (source + "c")), r.report())
        open(source + "c", "wb").write("not compiled code")
        r = run(PROGRAM, ["/shell", source + "c"])
        self.assertEqual(r.report(), HEADING + "exceptions.RuntimeError: Bad magic number in .pyc file")

    def test_system_exit_ends_the_run_without_a_report(self):
        cases = [
            ("import sys\nsys.exit(4)\n", 4, ""),
            ("raise SystemExit\n", 0, ""),
            ("import sys\nsys.exit('stopped here')\n", 1, "stopped here\n"),
            # Exit handlers run and the streams are flushed.
            ("import atexit, sys\natexit.register(lambda: sys.stdout.write('bye'))\n"
             "print 'soft',\nsys.exit(3)\n", 3, ""),
        ]
        for text, status, stderr in cases:
            path = self.script("exits.py", text)
            r = run(PROGRAM, ["/shell", path])
            self.assertEqual((r.status, r.stderr, r.records), (status, stderr, []), text)
        self.assertEqual(r.stdout, "soft\nbye")

    def test_script_exit_value_is_not_failure_of_the_launcher(self):
        ok = self.script("ok.py", "x = 1\n")
        self.assertEqual(run(PROGRAM, ["/shell", ok]).status, 0)

    def test_argument_no_quoting_carries(self):
        r = run(PROGRAM, ["/shell", SHOW_ARGS, "it's \"both\""])
        self.assertEqual(r.status, 1)
        self.assertIn("argument 3", r.stderr)
        self.assertEqual(r.stdout, "")


class CommandLine(InFolder):
    """What the shell module makes of a command line without /shell."""

    def test_help_and_version(self):
        usage = run(PROGRAM, ["--help"])
        self.assertEqual((usage.status, usage.stderr, usage.records), (0, "", []))
        self.assertTrue(usage.stdout.startswith("usage: kestrune [/shell] SCRIPT.py [ARG ...]\n"), usage.stdout)
        for option in ("-c COMMAND", "-m MODULE", "kestrune [OPTION ...] - [ARG", "--debug ", "--device ",
                       "--check PATH", "--explain FORMAT", "-h, --help", "--version"):
            self.assertIn(option, usage.stdout)
        r = run(PROGRAM, ["-h"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, usage.stdout, ""))
        r = run(PROGRAM, ["--version"])
        self.assertEqual((r.status, r.stderr, r.records), (0, "", []))
        lines = r.stdout.splitlines()
        self.assertTrue(lines[0].startswith("Kestrune "), lines)
        self.assertEqual(lines[1:], ["runtime: Python %s" % sys.version.split()[0],
                                     "device language: Python 2.2"])

    def test_explain_prints_a_layout_or_ostrels_refusal(self):
        r = run(PROGRAM, ["--explain", "Bhl"])
        self.assertEqual((r.status, r.stderr, r.records), (0, "", []))
        self.assertEqual(r.stdout.splitlines()[:4], [
            "format 'Bhl': big-endian",
            "offset  size  item  order  pack  unpack  value",
            "     0     2  h     big    [0]   [0]     int -32768..65535; unpack gives 0..65535",
            "     2     4  l     big    [1]   [1]     int -2147483648..2147483647"])
        r = run(PROGRAM, ["--explain", "Bh(3 4"])
        self.assertEqual((r.status, r.stdout, r.stderr), (1, "", "kestrune: ostrel refuses the format: "
                         "unterminated bitfield description (at index 6)\n  Bh(3 4\n        ^\n"))
        # Several formats: each in turn, a blank line between them; a
        # refused one among them makes the status 1.
        one, two = run(PROGRAM, ["--explain", "Bhl"]).stdout, run(PROGRAM, ["--explain", "Lb"]).stdout
        r = run(PROGRAM, ["--explain", "Bhl", "Lb"])
        self.assertEqual((r.status, r.stdout, r.stderr), (0, one + "\n" + two, ""))
        r = run(PROGRAM, ["--explain", "Bhl", "Bh(3 4", "Lb"])
        self.assertEqual((r.status, r.stdout), (1, one + "\n\n" + two))
        self.assertTrue(r.stderr.startswith("kestrune: ostrel refuses the format: "), r.stderr)

    def test_usage_errors_end_with_status_2_and_no_dialog(self):
        cases = [
            (["--bogus", "x.py"], "unknown option '--bogus'"),
            (["-z"], "unknown option -- z"),
            (["-uz"], "unknown option -- z"),
            (["--check"], "--check needs at least one file or folder"),
            (["--explain"], "--explain needs a format"),
            (["-c"], "-c needs a command"),
            (["-m"], "-m needs a module"),
            (["--"], "-- needs a script"),
        ]
        for args, message in cases:
            r = run(PROGRAM, args)
            self.assertEqual((r.status, r.stdout, r.records), (2, "", []), args)
            self.assertEqual(r.stderr, "kestrune: %s\nTry 'kestrune -h' for more information.\n" % message)

    def test_scripts_run_as_with_the_option(self):
        odd = self.script("-odd.py", open(SHOW_ARGS).read())
        cases = [
            ([SHOW_ARGS], [SHOW_ARGS]),
            ([SHOW_ARGS, "x", "y z", "/shell", "--help", ""], [SHOW_ARGS, "x", "y z", "/shell", "--help", ""]),
            (["--", odd, "-v"], [odd, "-v"]),
        ]
        for args, argv in cases:
            r = run(PROGRAM, args)
            self.assertEqual((r.status, r.stdout, r.records), (0, "%r\n65536\n" % (argv,), []), r.stderr)

    def test_script_failure_and_exit_are_those_of_the_option(self):
        fails = self.script("fails.py", "def f():\n    raise KeyError('boom')\nf()\n")
        r = run(PROGRAM, [fails])
        self.assertEqual(r.status, 1)
        self.assertEqual(r.report(), HEADING + '  File "%s", line 3, in <module>\r\n    f()\r\n'
                         '  File "%s", line 2, in f\r\n    raise KeyError(\'boom\')\r\n'
                         "exceptions.KeyError: 'boom'" % (fails, fails))
        self.assertIn("KeyError: 'boom'\n", r.stderr)
        exits = self.script("exits.py", "import atexit, sys\natexit.register(lambda: sys.stdout.write('bye'))\n"
                                        "sys.exit(5)\n")
        r = run(PROGRAM, [exits])
        self.assertEqual((r.status, r.stdout, r.stderr, r.records), (5, "bye", "", []))
        # A capitalised option is a script path like any other.
        r = run(PROGRAM, ["/SHELL", SHOW_ARGS])
        self.assertEqual(r.status, 2)
        self.assertEqual(r.report(), HEADING + "exceptions.ValueError: Can not open the file '/SHELL'")

    def test_check_through_the_launcher(self):
        clean = self.script("clean.py", "print 'clean'\n")
        late = self.script("late.py", "print sorted([2, 1])\n")
        finding = "%s:1:7: K301 built-in 'sorted': the device's Python 2.2 has none (new in 2.4) [certain]\n" % late
        missing = os.path.join(self.folder, "missing.py")
        cases = [
            ([clean], 0, "", ""),
            ([clean, late], 1, finding, ""),
            ([late, missing], 2, finding, "kestrune: cannot read '%s': No such file or directory\n" % missing),
        ]
        for files, status, stdout, stderr in cases:
            r = run(PROGRAM, ["--check"] + files)
            self.assertEqual((r.status, r.stdout, r.stderr, r.records), (status, stdout, stderr, []), files)

    def test_check_setting_before_a_run(self):
        late = self.script("late.py", "print sorted([2, 1])\n")
        finding = "%s:1:7: K301 built-in 'sorted': the device's Python 2.2 has none (new in 2.4) [certain]\n" % late
        refusal = "kestrune: '%s' not run: it uses what the device's Python 2.2 cannot run " \
                  "(KESTRUNE_CHECK=error)\n" % late
        bad = "kestrune: KESTRUNE_CHECK='on' is not one of off, warn, error; using off\n"
        cases = [
            (None, 0, "[1, 2]\n", ""),
            ("off", 0, "[1, 2]\n", ""),
            ("warn", 0, "[1, 2]\n", finding),
            ("error", 1, "", finding + refusal),
            ("on", 0, "[1, 2]\n", bad),
        ]
        for setting, status, stdout, stderr in cases:
            for args in (["/shell", late], [late]):
                env = setting is not None and {"KESTRUNE_CHECK": setting} or {}
                r = run(PROGRAM, args, env_extra=env)
                self.assertEqual((r.status, r.stdout, r.stderr, r.records), (status, stdout, stderr, []),
                                 (setting, args))
        # A clean script runs under "error"; one that cannot be opened is
        # reported by the run, as without the check.
        clean = self.script("clean.py", "print 'clean'\n")
        r = run(PROGRAM, ["/shell", clean], env_extra={"KESTRUNE_CHECK": "error"})
        self.assertEqual((r.status, r.stdout, r.stderr), (0, "clean\n", ""))
        missing = os.path.join(self.folder, "missing.py")
        r = run(PROGRAM, ["/shell", missing], env_extra={"KESTRUNE_CHECK": "error"})
        self.assertEqual(r.report(), HEADING + "exceptions.ValueError: Can not open the file '%s'" % missing)

    def test_debug_runs_the_script_under_pdb(self):
        path = self.script("debugged.py", "import sys\nvalue = 6 * 7\nprint 'argv', sys.argv\n")
        r = run(PROGRAM, ["--debug", path, "x"], stdin="next\nnext\np value\ncontinue\n")
        self.assertEqual(r.status, 0, r.stderr)
        self.assertIn("(Pdb) ", r.stdout)
        self.assertIn("(Pdb) 42\n", r.stdout)
        self.assertIn("argv %r\n" % ([path, "x"],), r.stdout)
        exits = self.script("exits.py", "import sys\nsys.exit(3)\n")
        r = run(PROGRAM, ["--debug", exits], stdin="continue\n")
        self.assertEqual((r.status, r.records), (3, []), r.stderr)

    def test_debug_failure_is_looked_at_then_reported(self):
        path = self.script("fails.py", "def f(n):\n    raise KeyError(n)\nf(7)\n")
        r = run(PROGRAM, ["--debug", path], stdin="continue\np n * 6\nquit\n")
        self.assertEqual(r.status, 1)
        self.assertIn("Uncaught exception. Entering post mortem debugging", r.stdout)
        self.assertIn("(Pdb) 42\n", r.stdout)
        # The report holds the script's frames, each at its line (also one
        # that the debugger stopped in), and its exception.
        self.assertEqual(r.report(), HEADING + '  File "%s", line 3, in <module>\r\n    f(7)\r\n'
                         '  File "%s", line 2, in f\r\n    raise KeyError(n)\r\n'
                         'exceptions.KeyError: 7' % (path, path))


SORTED = "K301 built-in 'sorted': the device's Python 2.2 has none (new in 2.4) [certain]"


class PythonForms(InFolder):
    """The command lines that python takes: -c, -m, -, standard input,
    folders and zip files; each runs as a script runs, with python's
    sys.argv, the script's report and the script's exit status."""

    def setUp(self):
        InFolder.setUp(self)
        self.script("mod.py", "import sys\nprint sys.argv, __name__\n")
        os.mkdir(os.path.join(self.folder, "app"))
        self.script("app/__main__.py", "import sys\nprint sys.argv, sys.path[0], __file__\n"
                                       "raise SystemExit(len(sys.argv))\n")
        os.mkdir(os.path.join(self.folder, "empty"))
        import zipfile
        for name, members in (("app.zip", {"__main__.py": "import sys\nprint sys.argv, sys.path[0]\n"}),
                              ("other.zip", {"x.py": "pass\n"})):
            archive = zipfile.ZipFile(os.path.join(self.folder, name), "w")
            for member, text in members.items():
                archive.writestr(member, text)
            archive.close()
        os.symlink("loop.py", os.path.join(self.folder, "loop.py"))

    def test_command_lines(self):
        mod = os.path.join(self.folder, "mod.py")
        main = os.path.join(self.folder, "app", "__main__.py")
        # (arguments, standard input, status, stdout, stderr, report)
        cases = [
            (["-c", "import sys; print sys.argv, sys.path[0] == ''", "a", "-v"], "", 0,
             "['-c', 'a', '-v'] True\n", "", None),
            (["-c", "import sys; sys.exit(4)"], "", 4, "", "", None),
            (["-c", "def f():\n    raise KeyError('c')\nf()"], "", 1, "", None,
             '  File "<string>", line 3, in <module>\r\n  File "<string>", line 2, in f\r\n'
             "exceptions.KeyError: 'c'"),
            (["-c", "x = (1,"], "", 1, "", None,
             '  File "<string>", line 1\r\n    x = (1,\r\n          ^\r\n'
             "exceptions.SyntaxError: unexpected EOF while parsing (<string>, line 1)"),
            (["-m", "mod", "x"], "", 0, "%r __main__\n" % ([mod, "x"],), "", None),
            (["-m", "nosuch"], "", 1, "", "kestrune: No module named nosuch\n", None),
            (["-", "x"], "import sys\nprint sys.argv\n", 0, "['-', 'x']\n", "", None),
            ([], "import sys\nprint sys.argv\nsys.exit(5)\n", 5, "['']\n", "", None),
            ([], "print 1\nraise KeyError(2)\n", 1, "1\n", None,
             '  File "<stdin>", line 2, in <module>\r\nexceptions.KeyError: 2'),
            ([], "print 1\0\n", 1, "", "TypeError: compile() expected string without null bytes\n",
             "exceptions.TypeError: compile() expected string without null bytes"),
            (["app", "q"], "", 2, "['app', 'q'] app %s\n" % main, "", None),
            (["app.zip"], "", 0, "['app.zip'] app.zip\n", "", None),
            (["empty"], "", 2, "", "kestrune: cannot run 'empty': it is a folder without __main__.py\n", None),
            (["other.zip"], "", 2, "", "kestrune: cannot run 'other.zip': it is a zip file without __main__.py\n",
             None),
            (["loop.py"], "", 2, "", "kestrune: cannot run 'loop.py': Too many levels of symbolic links\n", None),
            # As the device's shell starts it, a folder is a file that
            # cannot be opened.
            (["/shell", "app"], "", 2, "", "kestrune: can't open file 'app': [Errno 21] Is a directory\n",
             "exceptions.ValueError: Can not open the file 'app'"),
        ]
        for args, stdin, status, stdout, stderr, report in cases:
            r = run(PROGRAM, args, stdin=stdin, cwd=self.folder)
            self.assertEqual((r.status, r.stdout), (status, stdout), (args, r.stderr))
            printed = r.stderr.split("\n=== Python Error")[0]
            if stderr is not None:
                self.assertEqual(printed, stderr, args)
            if report is None:
                self.assertEqual(r.records, [], args)
            else:
                self.assertEqual(r.report(), HEADING + report, args)
                # The report shows the traceback that the runtime printed.
                if "\r\n" in report:
                    frames = report.replace("\r\n", "\n").rsplit("\n", 1)[0]
                    self.assertIn("\n" + frames + "\n", "\n" + printed, args)

    def test_unreadable_script(self):
        path = self.script("secret.py", "print 'read'\n")
        os.chmod(path, 0)
        if os.geteuid() == 0:
            # Root reads a file of any mode, but not a write-only setting of
            # the kernel's (opening it for reading changes nothing).
            path = "/proc/sys/vm/drop_caches"
            try:
                os.close(os.open(path, os.O_RDONLY))
            except OSError:
                pass
            else:
                self.skipTest("no file here that this user cannot read")
        r = run(PROGRAM, [path])
        self.assertEqual((r.status, r.stdout, r.stderr, r.records),
                         (2, "", "kestrune: cannot run '%s': Permission denied\n" % path, []))

    def test_standard_input_that_cannot_be_read(self):
        # The write end of a pipe as standard input: one line and status 2,
        # no report.
        import subprocess
        env = dict(os.environ, KESTRUNE_DISPLAY="none", HOME=self.folder)
        env.pop("KESTRUNE_TRANSCRIPT", None)
        for args in ([], ["-"]):
            reading, writing = os.pipe()
            try:
                child = subprocess.Popen([PROGRAM] + args, stdin=writing, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, env=env)
                out, err = child.communicate()
            finally:
                os.close(reading)
                os.close(writing)
            self.assertEqual((child.returncode, out, err),
                             (2, "", "kestrune: cannot read standard input: Bad file descriptor\n"), args)

    def test_text_is_checked_as_a_script_is(self):
        main = os.path.join(self.folder, "app", "__main__.py")
        self.script("app/__main__.py", "print sorted([2, 1])\n")
        refusal = "kestrune: '%s' not run: it uses what the device's Python 2.2 cannot run (KESTRUNE_CHECK=error)\n"
        cases = [
            (["-c", "print sorted([2, 1])"], "", "<string>:1:7: "),
            (["-"], "print sorted([2, 1])\n", "<stdin>:1:7: "),
            ([], "print sorted([2, 1])\n", "<stdin>:1:7: "),
            (["app"], "", main + ":1:7: "),
        ]
        for args, stdin, where in cases:
            name = where.split(":")[0]
            r = run(PROGRAM, args, stdin=stdin, cwd=self.folder, env_extra={"KESTRUNE_CHECK": "warn"})
            self.assertEqual((r.status, r.stdout, r.stderr), (0, "[1, 2]\n", where + SORTED + "\n"), args)
            r = run(PROGRAM, args, stdin=stdin, cwd=self.folder, env_extra={"KESTRUNE_CHECK": "error"})
            self.assertEqual((r.status, r.stdout, r.stderr, r.records),
                             (1, "", where + SORTED + "\n" + refusal % name, []), args)
        r = run(PROGRAM, ["-c", "print 1"], env_extra={"KESTRUNE_CHECK": "on"})
        self.assertEqual((r.status, r.stdout, r.stderr),
                         (0, "1\n", "kestrune: KESTRUNE_CHECK='on' is not one of off, warn, error; using off\n"))

    def test_reports_hold_the_scripts_frames_only(self):
        # Under the debugger, and when a module the script imports fails to
        # compile: no frame of the shell, the debugger or the module runner.
        path = self.script("fails.py", "def f(n):\n    raise KeyError(n)\nf(7)\n")
        self.script("bad.py", "x = (1,\n  2 +)\n")
        imports = self.script("imports.py", "import bad\n")
        cases = [
            (["--debug", path], "continue\nquit\n", '  File "%s", line ' % path,
             '  File "%s", line 2, in f\r\n    raise KeyError(n)\r\nexceptions.KeyError: 7' % path),
            (["-m", "imports"], "", '  File "%s", line 1, in <module>\r\n    import bad\r\n' % imports,
             '  File "%s", line 2\r\n    2 +)\r\n       ^\r\n'
             "exceptions.SyntaxError: invalid syntax (bad.py, line 2)" % "bad.py"),
        ]
        for args, stdin, start, end in cases:
            r = run(PROGRAM, args, stdin=stdin, cwd=self.folder)
            self.assertEqual(r.status, 1, r.stderr)
            text = r.report()
            self.assertTrue(text.startswith(HEADING + start) and text.endswith(end), text)
            for own in ("kestshell.py", "kestshellline.py", "kestshellrun.py", "bdb.py", "pdb.py",
                        "runpy.py", "<string>"):
                self.assertNotIn(own, text)


# Prints the vector's length and a digest of it, so that a huge vector is
# compared exactly without a huge output.
DIGEST_ARGS = "import md5, sys\nprint len(sys.argv), md5.new(repr(sys.argv)).hexdigest()\n"


class Hostile(unittest.TestCase):
    """Command lines, paths and reports far larger than a device ever sees,
    through the real program entry."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-hostile-")
        self.digest = os.path.join(self.folder, "digest.py")
        open(self.digest, "w").write(DIGEST_ARGS)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def assertArgv(self, args):
        import md5
        r = run(PROGRAM, ["/shell", self.digest] + args)
        self.assertEqual(r.status, 0, r.stderr[-2000:])
        argv = [self.digest] + args
        self.assertEqual(r.stdout, "%d %s\n" % (len(argv), md5.new(repr(argv)).hexdigest()))
        self.assertEqual(r.records, [])

    def test_ten_thousand_arguments(self):
        # Every kind the entry has to quote: blanks, tabs, quotes of either
        # kind, empty arguments, and backslashes, which the splitter keeps.
        kinds = ["a%d", "b %d", "c\t%d", "it's %d", 'say "%d"', "", "'%d", '"%d', "x\\%d\\"]
        args = []
        for i in range(10000):
            kind = kinds[i % len(kinds)]
            args.append(kind % i if "%d" in kind else kind)
        self.assertArgv(args)

    def test_a_megabyte_of_command_line(self):
        # The kernel takes at most 128 KB in one argument: sixteen of 64 KB,
        # half of them blanks and three-byte characters.
        args = []
        for i in range(16):
            args.append((("w%d " % i) * 30000)[:65536] if i % 2 else "\xe2\x82\xac" * 21845)
        self.assertTrue(sum(len(a) for a in args) >= 2 ** 20 - 8)
        self.assertArgv(args)

    def test_ten_kilobyte_script_path(self):
        # Longer than any path the system opens: the report holds it whole.
        path = os.path.join(self.folder, *(["d" * 250] * 40)) + "/missing.py"
        self.assertTrue(len(path) > 10000)
        r = run(PROGRAM, ["/shell", path])
        self.assertEqual(r.status, 2)
        self.assertTrue(r.stderr.startswith("kestrune: can't open file '%s': [Errno 36] " % path), r.stderr[:200])
        self.assertEqual(r.report(), HEADING + "exceptions.ValueError: "
                                               "Can not open the file '%s'" % path)
        self.assertIn("Can not open the file '%s'" % path, r.stderr)

    def test_megabyte_traceback_and_value(self):
        # A shell module of the run's own folder fails 900 frames down, each
        # frame's source line 1 KB long, with a value text of 1 MB holding
        # line feeds: the traceback's line feeds become CR LF, the value's
        # are shown as they are.
        pad = "#" * 1000
        open(os.path.join(self.folder, "kestshell.py"), "w").write(
            "def down(n):\n"
            "    return n and down(n - 1) or fail()  %s\n"
            "def fail():\n"
            "    raise ValueError(('v' * 1023 + '\\n') * 1024)\n"
            "def main():\n"
            "    down(900)\n" % pad)
        r = run(PROGRAM, [], cwd=self.folder)
        self.assertEqual(r.status, 1, r.stderr[-2000:])
        frame = '  File "kestshell.py", line 2, in down\r\n' \
                "    return n and down(n - 1) or fail()  %s\r\n" % pad
        expected = (HEADING + '  File "kestshell.py", line 6, in main\r\n    down(900)\r\n'
                    + frame * 901
                    + '  File "kestshell.py", line 4, in fail\r\n'
                      "    raise ValueError(('v' * 1023 + '\\n') * 1024)\r\n"
                    + "exceptions.ValueError: " + ("v" * 1023 + "\n") * 1024)
        text = r.report()
        self.assertTrue(len(text) > 2 ** 20)
        self.assertEqual(len(text), len(expected))
        self.assertTrue(text == expected, "the report differs from the traceback")


if __name__ == "__main__":
    unittest.main()
