"""Runs of the built kestrune with its run options, --debug and --device:
each combines with the other and with every form python takes (a script,
a folder, a zip file, -c, -m, -, piped standard input); reports and
tracebacks hold the script's frames only; standard input is bounded."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from kestrunerun import HEADING, run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]

# The script of every form: its arguments and a value the device profile
# gives otherwise (2.2's hex of a negative int on a 32-bit device).
SHOW = "import sys\nprint sys.argv[1:], hex(-1)\n"
DESKTOP = "['a'] -0x1\n"
DEVICE = "['a'] 0xffffffff\n"

# The files of the runtime and of kestrune that run a script: none of them
# is shown to its user.
MACHINERY = ("kestshell.py", "kestshellline.py", "kestshellrun.py", "runpy.py", "pkgutil.py",
             "kestsource.py", "kestprofile.py", "kestprofilebase.py", "kestprofileimport.py",
             "kestprofilevalue.py", "kestprofilecompile.py", "kestprofilecalls.py", "bdb.py",
             "pdb.py", "zipfile.py")

# The run options as they may stand before what runs, with what they turn
# on: (arguments, debug, device). The setting turns the profile on
# alike.
PREFIXES = [
    ([], 0, 0),
    (["--device"], 0, 1),
    (["--debug"], 1, 0),
    (["--debug", "--device"], 1, 1),
    (["--device", "--debug"], 1, 1),
    (["--device", "--device"], 0, 1),
]


def write(path, text):
    f = open(path, "w")
    f.write(text)
    f.close()


def make_zip(path, members, method=zipfile.ZIP_STORED):
    archive = zipfile.ZipFile(path, "w", method)
    for name, text in members:
        archive.writestr(name, text)
    archive.close()


def patch_zip(path, **fields):
    """Rewrites fields of the zip file's one member in its local header and
    its central directory entry: `method` (the compression method) and
    `size` (the compressed and the uncompressed size)."""
    import struct
    data = open(path, "rb").read()
    central = data.find("PK\x01\x02")
    if "method" in fields:
        method = struct.pack("<H", fields["method"])
        data = data[:8] + method + data[10:central + 10] + method + data[central + 12:]
    if "size" in fields:
        size = struct.pack("<I", fields["size"]) * 2
        data = data[:18] + size + data[26:central + 20] + size + data[central + 28:]
    open(path, "wb").write(data)


def run_detached(args, stdin=None, cwd=None, env_extra=None, limit=None, terminal=None):
    """Runs kestrune in a session of its own, so it has no controlling
    terminal (or `terminal`, the slave side of a pty, as that), standard
    input a file object or the null device, `limit` bytes of address space;
    returns (status, stdout, stderr)."""
    env = dict(os.environ)
    for name in ("PYTHONHOME", "PYTHONPATH", "KESTRUNE_ANSWERS", "KESTRUNE_CHECK", "KESTRUNE_PROFILE",
                 "KESTRUNE_TRANSCRIPT"):
        env.pop(name, None)
    env.update({"KESTRUNE_DISPLAY": "none", "HOME": cwd})
    env.update(env_extra or {})

    def prepare():
        os.setsid()
        if terminal is not None:
            import fcntl
            import termios
            fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
        if limit is not None:
            import resource
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    if stdin is None:
        stdin = open(os.devnull)
    child = subprocess.Popen([PROGRAM] + args, stdin=stdin, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=cwd, env=env, preexec_fn=prepare)
    out, err = child.communicate()
    return child.returncode, out, err


class InFolder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-options-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        if os.path.dirname(name) and not os.path.isdir(self.path(os.path.dirname(name))):
            os.makedirs(self.path(os.path.dirname(name)))
        write(self.path(name), text)

    def forms(self, text):
        """Every form of running `text` as a script: (arguments before the
        script's own 'a', standard input), the files written."""
        self.write("show.py", text)
        self.write("show_mod.py", text)
        self.write("app/__main__.py", text)
        make_zip(self.path("app.zip"), [("__main__.py", text)])
        return [(["show.py"], ""), (["app"], ""), (["app.zip"], ""), (["-c", text], ""),
                (["-m", "show_mod"], ""), (["--", "show.py"], "")]


class Combinations(InFolder):
    def test_every_form_under_every_prefix(self):
        for form, stdin in self.forms(SHOW):
            for prefix, debug, device in PREFIXES:
                args = prefix + form + ["a"]
                r = run(PROGRAM, args, stdin=debug and "continue\n" or stdin, cwd=self.folder)
                self.assertEqual((r.status, r.stderr, r.records), (0, "", []), args)
                printed = device and DEVICE or DESKTOP
                if debug:
                    self.assertTrue(r.stdout.startswith("> "), (args, r.stdout))
                    self.assertTrue(r.stdout.endswith("(Pdb) " + printed), (args, r.stdout))
                else:
                    self.assertEqual(r.stdout, printed, args)
            # The setting is --device.
            r = run(PROGRAM, form + ["a"], cwd=self.folder, env_extra={"KESTRUNE_PROFILE": "device"})
            self.assertEqual((r.status, r.stdout, r.stderr), (0, DEVICE, ""), form)

    def test_standard_input_under_the_device_profile(self):
        for prefix, env in ((["--device"], {}), ([], {"KESTRUNE_PROFILE": "device"})):
            for form, argv in ((["-"], "['-', 'a']"), ([], "['', 'a']")):
                args = prefix + form + (form and ["a"] or [])
                r = run(PROGRAM, args, stdin=SHOW.replace("[1:]", ""), cwd=self.folder, env_extra=env)
                if not form:
                    argv = "['']"
                self.assertEqual((r.status, r.stdout, r.stderr), (0, argv + " 0xffffffff\n", ""),
                                 (args, env))

    def test_debugging_standard_input_reads_commands_from_the_terminal(self):
        import pty
        script = self.path("script.py")
        write(script, SHOW.replace("[1:]", "") + "print 'end'\n")
        for prefix in (["--debug"], ["--debug", "--device"], ["--device", "--debug"]):
            for form in (["-", "a"], []):
                master, slave = pty.openpty()
                try:
                    os.write(master, "next\ncontinue\n")
                    status, out, err = run_detached(prefix + form, stdin=open(script), cwd=self.folder,
                                                    terminal=slave)
                finally:
                    os.close(master)
                    os.close(slave)
                self.assertEqual((status, err), (0, ""), prefix + form)
                self.assertTrue(out.startswith("> <stdin>(1)<module>()\n-> import sys\n(Pdb) "), out)
                value = "--device" in prefix and "0xffffffff" or "-0x1"
                self.assertTrue(out.endswith(" %s\nend\n" % value), out)
                # Without a terminal: one line, status 2, nothing run.
                status, out, err = run_detached(prefix + form, stdin=open(script), cwd=self.folder)
                self.assertEqual((status, out), (2, ""), prefix + form)
                self.assertEqual(err, "kestrune: --debug reads its commands from the terminal when the "
                                      "script comes from standard input, and there is none\n")

    def test_run_options_alone_on_a_terminal_need_a_script(self):
        # Off a terminal they run standard input's script (above).
        import pty
        for args in (["--debug"], ["--device"], ["--device", "--debug"]):
            master, slave = pty.openpty()
            terminal = os.dup(slave)
            try:
                status, out, err = run_detached(args, stdin=terminal, cwd=self.folder, terminal=slave)
            finally:
                for fd in (master, slave, terminal):
                    os.close(fd)
            self.assertEqual((status, out), (2, ""), args)
            self.assertEqual(err, "kestrune: %s needs a script\nTry 'kestrune -h' for more information.\n"
                             % args[0])

    def test_options_that_run_nothing_do_not_combine(self):
        self.write("show.py", SHOW)
        cases = [
            (["--device", "--check", "show.py"], "--check does not combine with --device"),
            (["--debug", "--explain", "B"], "--explain does not combine with --debug"),
            (["--debug", "--device", "--check", "show.py"], "--check does not combine with --debug"),
            (["--device", "--bogus"], "unknown option '--bogus'"),
            (["--device", "-c"], "-c needs a command"),
        ]
        for args, message in cases:
            r = run(PROGRAM, args, cwd=self.folder)
            self.assertEqual((r.status, r.stdout, r.records), (2, "", []), args)
            self.assertEqual(r.stderr, "kestrune: %s\nTry 'kestrune -h' for more information.\n" % message)
        # Help and version answer after options, as python's do.
        for args in (["--device", "--help"], ["--debug", "-h"], ["--device", "--version"]):
            r = run(PROGRAM, args)
            self.assertEqual((r.status, r.stderr), (0, ""), args)
            self.assertTrue(r.stdout.startswith(args[-1] == "--version" and "Kestrune " or "usage: "))

    def test_the_check_beside_the_profile_refuses_only_when_asked(self):
        # Valid for the device's parser, but a use of what 2.2 lacks: the
        # profile runs it and fails where the device fails; the check warns
        # or refuses only as KESTRUNE_CHECK asks.
        text = "print 1\nprint sorted([2, 1])\n"
        name_error = "NameError: name 'sorted' is not defined (the device's Python 2.2 has none: new in 2.4)"
        for form, stdin, where in ((["-c", text], "", "<string>"), (["-"], text, "<stdin>"),
                                   ([], text, "<stdin>")):
            for setting, status, stdout, stderr in ((None, 1, "1\n", None), ("off", 1, "1\n", None),
                                                    ("warn", 1, "1\n", where + ":2:7: "),
                                                    ("error", 1, "", where + ":2:7: ")):
                env = setting and {"KESTRUNE_CHECK": setting} or {}
                for prefix, extra in ((["--device"], {}), ([], {"KESTRUNE_PROFILE": "device"})):
                    extra = dict(extra, **env)
                    r = run(PROGRAM, prefix + form, stdin=stdin, cwd=self.folder, env_extra=extra)
                    self.assertEqual((r.status, r.stdout), (status, stdout), (form, setting, r.stderr))
                    if stderr is None:
                        self.assertTrue(r.stderr.startswith("Traceback"), r.stderr)
                    else:
                        self.assertTrue(r.stderr.startswith(stderr), r.stderr)
                    if setting == "error":
                        self.assertEqual(r.records, [])
                        self.assertTrue(r.stderr.endswith("(KESTRUNE_CHECK=error)\n"), r.stderr)
                    else:
                        self.assertTrue(r.report().endswith(name_error), r.report())


class Reports(InFolder):
    """What the user sees of a failure: the script's frames, never ours."""

    def assertOwnFramesOnly(self, r, args):
        for text in (r.stderr, r.report()):
            for own in MACHINERY:
                self.assertNotIn(own, text, (args, text))

    def test_a_failure_in_every_form_shows_the_scripts_frames(self):
        # The failure is a guard's under the profile, deep in a module beside
        # the script that the profile's import hook loaded.
        self.write("helper.py", "def take(table):\n    return table.pop('k')\n")
        text = "import helper\ndef f():\n    return helper.take({})\nf()\n"
        desktop = "exceptions.KeyError: 'k'"
        device = ("exceptions.AttributeError: 'dict' object has no attribute 'pop' "
                  "(the device's Python 2.2 has none: new in 2.3)")
        for form, stdin in self.forms(text):
            if form[0] == "app.zip":
                # The helper lies beside the zip file, not in it.
                form = ["app.zip"]
            for prefix, debug, device_on in PREFIXES:
                args = prefix + form
                text_in = debug and "continue\nquit\n" or stdin
                r = run(PROGRAM, args, stdin=text_in, cwd=self.folder,
                        env_extra={"PYTHONPATH": self.folder})
                self.assertEqual(r.status, 1, (args, r.stderr))
                report = r.report()
                if device_on:
                    # The guard is called where the script wrote pop: line 2.
                    self.assertTrue(report.endswith(device), (args, report))
                else:
                    self.assertTrue(report.endswith("    return table.pop('k')\r\n" + desktop), (args, report))
                self.assertIn('helper.py", line 2, in take\r\n', report)
                # Each frame at its line, under the debugger too, which
                # stopped in the script's first frame.
                self.assertIn('", line 3, in f\r\n', report)
                self.assertIn('", line 4, in <module>\r\n', report)
                self.assertOwnFramesOnly(r, args)
                printed = r.stderr.split("\n=== Python Error")[0]
                self.assertIn("Traceback (most recent call last):\n", printed)

    def test_a_script_that_cannot_be_compiled_or_read_shows_pythons_message(self):
        self.write("bad.py", "x = (1,\n  2 +)\n")
        self.write("badapp/__main__.py", "x = (1,\n  2 +)\n")
        make_zip(self.path("bad.zip"), [("__main__.py", "x = (1,\n  2 +)\n")])
        make_zip(self.path("bzip2.zip"), [("__main__.py", "print 1\n")])
        patch_zip(self.path("bzip2.zip"), method=12)
        make_zip(self.path("huge.zip"), [("__main__.py", "print 1\n")], zipfile.ZIP_DEFLATED)
        patch_zip(self.path("huge.zip"), size=0x90000000)
        syntax = '  File "%s", line 2\n    2 +)\n       ^\nSyntaxError: invalid syntax\n'
        in_report = '  File "%s", line 2\r\n    2 +)\r\n       ^\r\nexceptions.SyntaxError: invalid syntax (%s, line 2)'
        bad = self.path("bad.py")
        # (form, what is printed and what the report shows without the
        # profile, and with it where that differs)
        cases = [
            # The profile's import hook names a module by the folder on
            # sys.path as given ('' for -m), as the runtime's importer does;
            # the module runner's finder names it by the folder's real path.
            (["-m", "bad"], (syntax % bad, in_report % (bad, "bad.py")),
             (syntax % "bad.py", in_report % ("bad.py", "bad.py"))),
            (["badapp"], (syntax % self.path("badapp/__main__.py"),
                          in_report % (self.path("badapp/__main__.py"), "__main__.py")),
             (syntax % "badapp/__main__.py", in_report % ("badapp/__main__.py", "__main__.py"))),
            (["bad.zip"], (syntax % "bad.zip/__main__.py", in_report % ("bad.zip/__main__.py", "__main__.py")),
             None),
            (["bzip2.zip"], ("zlib.error: Error -3 while decompressing data: invalid stored block lengths\n",
                             "zlib.error: Error -3 while decompressing data: invalid stored block lengths"), None),
            # A 32-bit runtime's zip importer cannot take the size in a C long.
            (["huge.zip"], sys.maxint < 2 ** 32 and
             ("OverflowError: Python int too large to convert to C long\n",
              "exceptions.OverflowError: Python int too large to convert to C long") or
             ("IOError: zipimport: can't read data\n",
              "exceptions.IOError: zipimport: can't read data"), None),
        ]
        for form, desktop, device in cases:
            for prefix, debug, device_on in PREFIXES:
                args = prefix + form
                printed, report = device_on and device or desktop
                r = run(PROGRAM, args, cwd=self.folder)
                self.assertEqual((r.status, r.stdout), (1, ""), (args, r.stderr))
                self.assertEqual(r.stderr.split("\n=== Python Error")[0], printed, args)
                self.assertEqual(r.report(), HEADING + report, args)

    def test_a_missing_script_is_reported_as_by_slash_shell(self):
        for prefix in (["--debug"], ["--debug", "--device"], ["--device"], []):
            r = run(PROGRAM, prefix + ["missing.py"], cwd=self.folder)
            self.assertEqual((r.status, r.stdout), (2, ""), prefix)
            self.assertTrue(r.stderr.startswith("kestrune: can't open file 'missing.py': [Errno 2] No such file "
                                                "or directory\n\n=== Python Error"), (prefix, r.stderr))
            self.assertEqual(r.report(), HEADING + "exceptions.ValueError: Can not open the file 'missing.py'")
            self.assertOwnFramesOnly(r, prefix)


class StartedOnce(InFolder):
    """`kestrune SCRIPT.py` runs the script in its own process, as a
    /shell run does it: the same sys.argv and sys.path, output, report and
    exit status."""

    def test_a_script_runs_as_with_slash_shell(self):
        self.write("sub/shows.py", "import sys\nprint sys.argv, sys.path[:2], __name__, __file__\n")
        os.symlink(os.path.join("sub", "shows.py"), self.path("link.py"))
        self.write("exits.py", "import atexit, sys\natexit.register(lambda: sys.stdout.write('bye'))\n"
                               "print 'soft',\nsys.exit(3)\n")
        self.write("fails.py", "def f():\n    raise KeyError('boom')\nf()\n")
        self.write("syntax.py", "x = (1,\n  2 +)\n")
        self.write("late.py", "print sorted([2, 1]), hex(-1)\n")
        self.write("text.py", "import sys\nprint sys.argv\nprint 'from a pipe:', sys.stdin.read()\n")
        cases = [
            (["sub/shows.py", "a", "", "b c"], {}),
            ([self.path("sub/shows.py"), "--device"], {}),
            (["link.py"], {}),
            (["exits.py"], {}),
            (["fails.py"], {}),
            (["syntax.py"], {}),
            (["missing.py", "x"], {}),
            (["late.py"], {"KESTRUNE_CHECK": "error"}),
            (["late.py"], {"KESTRUNE_CHECK": "warn"}),
            (["late.py"], {"KESTRUNE_PROFILE": "device"}),
            (["text.py", "x"], {}),
        ]
        for args, env in cases:
            shell = run(PROGRAM, ["/shell"] + args, stdin="piped", cwd=self.folder, env_extra=env)
            once = run(PROGRAM, args, stdin="piped", cwd=self.folder, env_extra=env)
            self.assertEqual((once.status, once.stdout, once.stderr, once.report()),
                             (shell.status, shell.stdout, shell.stderr, shell.report()), (args, env))
        # --device is the setting.
        shell = run(PROGRAM, ["/shell", "late.py"], cwd=self.folder, env_extra={"KESTRUNE_PROFILE": "device"})
        once = run(PROGRAM, ["--device", "late.py"], cwd=self.folder)
        self.assertEqual((once.status, once.stdout, once.stderr, once.report()),
                         (shell.status, shell.stdout, shell.stderr, shell.report()))

    def test_the_script_runs_in_the_first_process(self):
        # kestrune starting itself again with /shell would not have the
        # shell module loaded.
        self.write("which.py", "import sys\nprint 'kestshell' in sys.modules\n")
        for args, started_once in ((["which.py"], "True"), (["--device", "which.py"], "True"),
                                   (["/shell", "which.py"], "False")):
            r = run(PROGRAM, args, cwd=self.folder)
            self.assertEqual((r.status, r.stdout, r.stderr), (0, started_once + "\n", ""), args)


# Under the sanitizers' runtime or an emulator, an address-space limit says
# nothing of the code under test: the first reserves terabytes of shadow
# memory, the second keeps such limits to itself.
ADDRESS_LIMITS_WORK = ("asan" not in os.environ.get("LD_PRELOAD", "")
                       and "QEMU_LD_PREFIX" not in os.environ)

# The bound of a script on standard input, as the docs give it.
LIMIT = 64 * 1024 * 1024


class StandardInput(InFolder):
    def test_endless_input_stops_at_the_bound_in_bounded_memory(self):
        zero = open("/dev/zero")
        for args in (["-"], [], ["--device", "-"], ["--device"]):
            # Far less address space than the endless input would fill.
            limit = ADDRESS_LIMITS_WORK and 400 * 1024 * 1024 or None
            status, out, err = run_detached(args, stdin=zero, cwd=self.folder, limit=limit)
            self.assertEqual((status, out, err), (2, "", "kestrune: cannot run the script on standard input: "
                                                         "it holds more than 64 MiB\n"), args)

    def test_the_bound_is_exact(self):
        # A script of exactly the bound runs; one byte more does not.
        # (One comment line: the runtime reads it fast, even under the
        # sanitizers.)
        text = "print 'ran'\n#" + "." * (LIMIT - 14) + "\n"
        self.assertEqual(len(text), LIMIT)
        for extra, status, stdout in (("", 0, "ran\n"), ("\n", 2, "")):
            r = run(PROGRAM, ["-"], stdin=text + extra, cwd=self.folder)
            self.assertEqual((r.status, r.stdout), (status, stdout), r.stderr[-500:])

    def test_ctrl_c_while_the_script_is_read(self):
        # As Ctrl-C in the script ends it: status 130, no report, and no
        # frame of ours in what is printed.
        env = dict(os.environ, KESTRUNE_DISPLAY="none", HOME=self.folder)
        for name in ("PYTHONHOME", "PYTHONPATH", "KESTRUNE_TRANSCRIPT"):
            env.pop(name, None)
        for args in (["-"], [], ["--device", "-"]):
            child = subprocess.Popen([PROGRAM] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=self.folder, env=env)
            # Waits until it reads the pipe (where the kernel says so).
            waited = 0
            while waited < 100 and "pipe" not in open("/proc/%d/wchan" % child.pid).read():
                time.sleep(0.1)
                waited += 1
            child.send_signal(signal.SIGINT)
            out, err = child.communicate()
            self.assertEqual((child.returncode, out, err), (-signal.SIGINT, "", "KeyboardInterrupt\n"), args)

    def test_a_folder_on_standard_input(self):
        cases = [
            (["-"], 2, "", "kestrune: cannot read standard input: Is a directory\n"),
            ([], 2, "", "kestrune: cannot read standard input: Is a directory\n"),
            (["--device"], 2, "", "kestrune: cannot read standard input: Is a directory\n"),
            # A run that does not read it is not stopped by it.
            (["-c", "print 1"], 0, "1\n", ""),
            (["-c", "import sys\ntry:\n    sys.stdin.read()\nexcept IOError, e:\n    print e.errno == 21"], 0,
             "True\n", ""),
        ]
        self.write("show.py", SHOW)
        cases.append((["/shell", "show.py", "a"], 0, DESKTOP, ""))
        folder = os.open(self.folder, os.O_RDONLY)
        try:
            for args, status, stdout, stderr in cases:
                result = run_detached(args, stdin=folder, cwd=self.folder)
                self.assertEqual(result, (status, stdout, stderr), args)
        finally:
            os.close(folder)


if __name__ == "__main__":
    unittest.main()
