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


class Scripts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrune-test-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def script(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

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

    def test_shell_module_gets_every_argument(self):
        cases = [
            ([], ['']),
            (["/shell"], ['', '/shell']),
            (["/SHELL", SHOW_ARGS], ['', '/SHELL', SHOW_ARGS]),
            (["x", "/shell", SHOW_ARGS], ['', 'x', '/shell', SHOW_ARGS]),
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
        self.assertEqual(r.status, 1)
        text = HEADING + "<type 'exceptions.ValueError'>: Can not open the file '%s'" % path
        self.assertEqual(r.report(), text)
        # Unattended: drawn on stderr and ended as Escape ends it.
        self.assertIn("=== Python Error ===", r.stderr)
        self.assertEqual(r.records[0]["input"], ["escape"])
        self.assertEqual(r.records[0]["result"], 2)

    def test_failing_script(self):
        path = self.script("fails.py", "def f():\n    raise KeyError('k')\nf()\n")
        for answers in ("2", "escape", "1", "enter"):
            r = run(PROGRAM, ["/shell", path], answers=answers)
            self.assertEqual(r.status, 1)
            self.assertIn("KeyError: 'k'", r.stderr)
            self.assertEqual(r.report(), HEADING + "<NULL>: <NULL>")
            self.assertEqual(r.records[0]["result"], 2)

    def test_script_exit_value_is_not_failure_of_the_launcher(self):
        ok = self.script("ok.py", "x = 1\n")
        self.assertEqual(run(PROGRAM, ["/shell", ok]).status, 0)

    def test_argument_no_quoting_carries(self):
        r = run(PROGRAM, ["/shell", SHOW_ARGS, "it's \"both\""])
        self.assertEqual(r.status, 1)
        self.assertIn("argument 3", r.stderr)
        self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    unittest.main()
