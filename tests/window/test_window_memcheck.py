"""A window session of kestrune under valgrind's memcheck: a message box
answered with a key, then the error report closed with its button. No
invalid access, no undefined value used, and no block of ours lost; what
GLib and GTK keep for the process's life is suppressed by their own files
and by gtk.supp, each entry explained there."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "valgrind"))

import xwindows  # noqa: E402
from kestrunerun import run  # noqa: E402
from test_memcheck import check_log, memcheck_command  # noqa: E402
from xwindows import PROGRAM, caption_close, shown_area, to_window  # noqa: E402

SUPPRESSIONS = [path for path in ("/usr/share/glib-2.0/valgrind/glib.supp",
                                  "/usr/share/gtk-3.0/valgrind/gtk.supp")
                if os.path.exists(path)] + [os.path.join(HERE, "gtk.supp")]


class WindowSession(unittest.TestCase):
    def test_box_then_report(self):
        server = xwindows.Server()
        s = xwindows.Session(server)
        try:
            script = s.script("fails.py", "import halvern\n"
                                          "print halvern.MessageBox(0, 'Go on?', 'Run', 0x21)\n"
                                          "raise KeyError('k')\n")
            # The report's layout, as a run without windows records it.
            shown = run(PROGRAM, ["/shell", script]).records[-1]["shown"]
            close = caption_close(shown)
            log = os.path.join(s.folder, "memcheck.log")
            s.start(["/shell", script], under=memcheck_command(log, SUPPRESSIONS))
            s.key(s.window(timeout=180), "Return")
            window = s.window(timeout=180)
            s.click(window, *to_window(shown_area(shown), (close[0] + close[2]) // 2,
                                       (close[1] + close[3]) // 2))
            status = s.finish(timeout=180)
            check_log(open(log).read(), status, 1, s.stderr())
            self.assertEqual(s.stdout().split(), ["1"])
            records = s.records()
            self.assertEqual([r["kind"] for r in records], ["messagebox", "dialog"])
            self.assertEqual(records[1]["input"], ["close"])
        finally:
            s.remove()
            server.stop()


if __name__ == "__main__":
    xwindows.require_tools()
    unittest.main()
