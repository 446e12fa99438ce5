"""The console-block runner itself: a page passes only when every command
prints what the page shows, and a fault in a page, or in running it, is
never taken for success."""
import os
import shutil
import tempfile
import unittest

import run_console

PASSING = [
    ("output and ellipsis", "```console\n$ printf 'a\\nvaries 123\\nb\\n'\na\nvaries ...\nb\n```\n"),
    ("stderr merged in order", "```console\n$ echo out; echo err >&2; echo out2\nout\nerr\nout2\n```\n"),
    ("a failure shown with its status",
     "```console\n$ sh -c 'echo no >&2; exit 3'\nno\n$ echo $?\n3\n```\n"),
    ("state across blocks", "```console\n$ x=5; cd scripts\n```\ntext\n```console\n$ echo $x $(basename $PWD)\n5 scripts\n```\n"),
    ("sh blocks are not run", "```sh\nexit 7\n```\n```console\n$ true\n```\n"),
    ("a temporary home with the examples, no input, boxes off the terminal",
     "```console\n$ test \"$HOME\" = \"$PWD\" && test -f scripts/examples/record.py && cat && echo $KESTRUNE_DISPLAY\nnone\n```\n"),
]

FAILING = [
    ("wrong output", "```console\n$ echo yes\nno\n```\n", "Expected:"),
    ("missing output", "```console\n$ echo yes\n```\n", "Got:"),
    ("a status not shown", "```console\n$ false\n```\n", "ended with status 1"),
    ("a wrong status", "```console\n$ false\n$ echo $?\n2\n```\n", "Expected:"),
    ("the shell ends early", "```console\n$ exit 0\n$ true\n```\n", "never ran"),
    ("no console block", "```sh\ntrue\n```\n", "holds no console block"),
    ("a block not closed", "```console\n$ true\n", "not closed"),
    ("output before any command", "```console\nstray\n$ true\n```\n", "must start with"),
]


class ConsoleRunner(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def failures(self, text):
        page = os.path.join(self.folder, "page.md")
        open(page, "w").write(text)
        try:
            return "".join(run_console.failures(page))
        except run_console.PageError as error:
            return str(error)

    def test_pages_that_match_pass(self):
        for name, text in PASSING:
            self.assertEqual(self.failures(text), "", name)

    def test_every_fault_fails_the_page_and_says_why(self):
        for name, text, said in FAILING:
            self.assertIn(said, self.failures(text), name)


if __name__ == "__main__":
    unittest.main()
