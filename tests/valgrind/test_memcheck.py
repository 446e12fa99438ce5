"""End-to-end runs of the built kestrune under valgrind's memcheck: no
invalid access, no use of undefined memory, and no block definitely or
indirectly lost except the converted command line, which lives until the
process ends by design. What the interpreter and GIO do on their own is in
kestrune.supp, each entry explained there."""
import os
import re
import shutil
import tempfile
import unittest

from kestrunerun import HEADING, run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]
VALGRIND = os.environ["KESTRUNE_VALGRIND"]
HERE = os.path.dirname(os.path.abspath(__file__))
SUPPRESSIONS = os.path.join(HERE, "kestrune.supp")
REPORT = os.path.join(HERE, "..", "launcher", "scripts", "report.py")
ERRORS = 99


def memcheck_command(log, suppressions=()):
    """The valgrind command line that runs a program under memcheck, with
    our suppressions and any further ones, logging to `log`."""
    return [
        VALGRIND, "--tool=memcheck", "--error-exitcode=%d" % ERRORS, "--leak-check=full",
        "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
        "--suppressions=" + SUPPRESSIONS] + ["--suppressions=" + s for s in suppressions] + [
        "--show-error-list=yes", "--num-callers=30",
        # A child started by ShellExecuteEx is the program it starts,
        # not a second copy of the launcher to check.
        "--child-silent-after-fork=yes", "--log-file=" + log,
        # glibc's clean-up at exit flushes stdio: in the short-lived child
        # that GLib forks to start a program it would write out a copy of
        # the parent's buffered output.
        "--run-libc-freeres=no"]


def check_log(text, status, expected_status, stderr):
    """Raises AssertionError unless memcheck's log `text` and the exit
    status say the run was clean."""
    problems = []
    if status == ERRORS:
        problems.append("memcheck found errors")
    elif status != expected_status:
        problems.append("exit status %d, not %d" % (status, expected_status))
    if not re.search(r"ERROR SUMMARY: 0 errors from 0 contexts", text):
        problems.append("errors reported")
    # The command line's block, exactly once: a second block from the
    # splitter, or none (the suppression no longer matching), is a change.
    if not re.search(r"used_suppression:\s+1 kestrune-command-line ", text):
        problems.append("the command line's block was not the one suppressed leak")
    if problems:
        raise AssertionError("%s\n%s\n--- program stderr ---\n%s"
                             % ("; ".join(problems), text, stderr))


def memcheck(args, expected_status, **options):
    """Runs kestrune with `args` under memcheck and checks its log; returns
    the run (kestrunerun.Run)."""
    folder = tempfile.mkdtemp(prefix="kestrune-memcheck-")
    try:
        log = os.path.join(folder, "memcheck.log")
        command = memcheck_command(log) + [PROGRAM] + list(args)
        r = run(command[0], command[1:], **options)
        text = open(log).read()
    finally:
        shutil.rmtree(folder)
    check_log(text, r.status, expected_status, r.stderr)
    return r


class Memcheck(unittest.TestCase):
    def test_script_with_the_modules(self):
        # More arguments than the launcher's own vector holds, so the vector
        # grows and is released.
        script = os.path.join(HERE, "scripts", "modules.py")
        r = memcheck(["/shell", script] + ["a%d" % i for i in range(60)] + ["\xe2\x82\xac" * 50],
                     0, answers="1")
        self.assertEqual(r.stdout.splitlines(), [
            "argv 62",
            "ostrel (((1, 2), 3, 4), 20)",
            "bits '\\x124\\x05'",
            "raised not enough data", "raised unknown format character",
            "raised user function did not return a string",
            "target True",
            "info (u'notes.txt', u'plain text document', 1)",
            "error SHLoadDIBitmap",
            "started True",
            "version 5",
            "store 2 9",
            "box 1",
            "words 197121 1033 4660",
        ])

    def test_typical_failing_run(self):
        r = memcheck(["/shell", REPORT, "7"], 1, answers="2")
        self.assertIn("error: ('SHCreateShortcut', ", r.stderr)
        self.assertTrue(r.report().endswith("\r\nerror: ('SHCreateShortcut', 3)"), r.report())

    def test_unopenable_script(self):
        path = os.path.join("/nonexistent-kestrune-folder", "y" * 300, "missing.py")
        r = memcheck(["/shell", path], 2)
        self.assertEqual(r.report(), HEADING + "exceptions.ValueError: "
                                               "Can not open the file '%s'" % path)

    def test_syntax_error_report(self):
        # The report adds the SyntaxError's source line and caret.
        folder = tempfile.mkdtemp(prefix="kestrune-memcheck-syntax-")
        try:
            path = os.path.join(folder, "syntax.py")
            open(path, "w").write("x = (1,\n  2 +)\n")
            r = memcheck(["/shell", path], 1)
        finally:
            shutil.rmtree(folder)
        self.assertEqual(r.report(), HEADING + '  File "%s", line 2\r\n    2 +)\r\n       ^\r\n'
                                               "exceptions.SyntaxError: invalid syntax (syntax.py, line 2)" % path)

    def test_shell_module_console(self):
        # Standard input is no terminal: the shell runs what it holds as a
        # script, which ends at its uncaught exception, with the report.
        r = memcheck([], 1,
                     stdin="import sys, ostrel, halvern\n"
                           "print sys.argv, repr(ostrel.pack('Bh', (258,)))\n"
                           "print halvern.LOWORD(0x12345678)\n"
                           "1 / 0\n"
                           "print 'after'\n")
        self.assertIn("[''] '\\x01\\x02'", r.stdout)
        self.assertIn("22136", r.stdout)
        self.assertIn("ZeroDivisionError", r.stderr)
        self.assertNotIn("after", r.stdout)
        self.assertEqual(r.report(), HEADING + '  File "<stdin>", line 4, in <module>\r\n'
                                               "exceptions.ZeroDivisionError: integer division or modulo by zero")

    def test_shell_module_failure(self):
        # A kestshell of the run's own folder comes first on the path; its
        # main fails two frames down, so the report renders a traceback.
        folder = tempfile.mkdtemp(prefix="kestrune-memcheck-shell-")
        try:
            open(os.path.join(folder, "kestshell.py"), "w").write(
                "def inner():\n    raise KeyError('k' * 100)\n\ndef main():\n    inner()\n")
            r = memcheck([], 1, cwd=folder)
        finally:
            shutil.rmtree(folder)
        text = r.report()
        self.assertTrue(text.startswith(HEADING + '  File "kestshell.py", line 5, in main\r\n'), text)
        self.assertTrue(text.endswith("\r\nexceptions.KeyError: '%s'" % ("k" * 100)), text)


if __name__ == "__main__":
    unittest.main()
