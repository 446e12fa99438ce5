"""The scripts the README and the pages show are the device's Python 2.2:
`kestrune --check` finds nothing in them, but in summary.py, which the
README's tour shows as the check's example of a script the device cannot
run."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "pylib"))
import kestrunerun

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.environ["KESTRUNE_PROGRAM"]
# Scripts with findings, each with the reason it is shown.
SHOWN_FAILING = {"summary.py": "the tour's example of the check's findings"}


def screenshot_scripts():
    """The scripts whose windows are the pages' screenshots, as texts."""
    text = open(os.path.join(ROOT, "tests", "window", "screenshots.py")).read()
    return dict(re.findall(r'^([A-Z]+) = """(.*?)"""', text, re.S | re.M))


class ExamplesPassTheCheck(unittest.TestCase):
    def check(self, path):
        return kestrunerun.run(PROGRAM, ["--check", path])

    def test_every_example_script_passes_or_is_shown_failing(self):
        folder = os.path.join(ROOT, "scripts", "examples")
        names = sorted(n for n in os.listdir(folder) if n.endswith(".py"))
        self.assertTrue(names)
        for name in names:
            run = self.check(os.path.join(folder, name))
            expected = 1 if name in SHOWN_FAILING else 0
            self.assertEqual(run.status, expected, "%s: %s" % (name, run.stdout + run.stderr))

    def test_the_screenshots_scripts_pass(self):
        scripts = screenshot_scripts()
        self.assertEqual(sorted(scripts), ["BOX", "FAILING"])
        folder = os.environ.get("TMPDIR", "/tmp")
        for name, text in sorted(scripts.items()):
            path = os.path.join(folder, "kestrune-shot-%d-%s.py" % (os.getpid(), name))
            open(path, "w").write(text)
            try:
                run = self.check(path)
            finally:
                os.remove(path)
            self.assertEqual(run.status, 0, "%s: %s" % (name, run.stdout + run.stderr))


if __name__ == "__main__":
    unittest.main()
