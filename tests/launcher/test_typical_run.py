"""The typical run: kestrune /shell report.py 7 packs and unpacks a record,
the shell refuses a shortcut, and the run ends in the error report."""
import os
import unittest

from kestrunerun import HEADING, run

PROGRAM = os.environ["KESTRUNE_PROGRAM"]
REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts", "report.py")


class TypicalRun(unittest.TestCase):
    def test_report_script(self):
        r = run(PROGRAM, ["/shell", REPORT, "7"], answers="2")
        self.assertEqual(r.stdout.splitlines(), [
            "count 7",
            "packed 00 01 00 02 00 00 00 03",
            "unpacked (((1, 2), 3), 8)",
        ])
        self.assertIn("error: ('SHCreateShortcut', 3)", r.stderr)
        # The report shows the module's error with the line that raised it.
        self.assertEqual(r.report(), HEADING + '  File "%s", line 12, in <module>\r\n'
                         '    quorvel.SHCreateShortcut("/nonexistent-kestrune-folder/report.lnk", '
                         '"/nonexistent-kestrune-folder/report.py")\r\n'
                         "error: ('SHCreateShortcut', 3)" % REPORT)
        self.assertEqual(r.records[-1]["result"], 2)
        self.assertEqual(r.status, 1)


if __name__ == "__main__":
    unittest.main()
