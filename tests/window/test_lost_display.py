"""A display that goes while a box or dialog waits on it: its X connection
killed (xdotool windowkill), its X server ended, or its window destroyed by
another program (xdotool windowclose). The waiting box or dialog ends as by
the Escape key, one warning says what happened, later boxes go to stderr, and
the script goes on: its finally clause, its atexit function and a file it
writes through io.open all behave as in a run without windows."""
import os
import time
import unittest

import xwindows
from kestrunerun import run
from xwindows import PROGRAM

# A file written through io.open's buffer, a box inside try/finally, a
# second box after the first, and an atexit function.
JOB = """import atexit, io, halvern
out = io.open(%(out)r, 'wb')
out.write(b'begun\\n')
def ended():
    open(%(marks)r, 'a').write('atexit\\n')
atexit.register(ended)
try:
    print halvern.MessageBox(0, 'Go on?', 'Job', %(style)d)
finally:
    open(%(marks)r, 'a').write('finally\\n')
print halvern.MessageBox(0, 'Again?', 'Job', 1)
out.write(b'ended\\n')
out.close()
"""

FAILS = "raise KeyError('the key that is not there')\n"


def kill_client(s, window):
    s.xdotool("windowkill", window)


def destroy_window(s, window):
    s.xdotool("windowclose", window)


def end_server(s, window):
    s.server.process.terminate()
    s.server.process.wait()


def stop(server):
    if server.process.poll() is None:
        server.stop()


LOST = "the connection to the desktop's display '%s' was lost"
DESTROYED = "the window '%s' was destroyed by another program"
AFTER = "; the %s ended as by the Escape key, and boxes go to the terminal or to stderr"

# (name, what is done to the window, the warning's cause for display d)
WAYS = [
    ("client killed", kill_client, lambda d, caption: LOST % d),
    ("window destroyed", destroy_window, lambda d, caption: DESTROYED % caption),
    ("server ended", end_server, lambda d, caption: LOST % d),
]


class LostDisplay(unittest.TestCase):
    def session(self):
        # A server of its own: some ways end it.
        server = xwindows.Server()
        self.addCleanup(stop, server)
        s = xwindows.Session(server)
        self.addCleanup(s.remove)
        return s

    def test_a_message_box_whose_display_goes_ends_as_by_escape_and_the_script_goes_on(self):
        # A Yes/No box takes no Escape (0); an OK/Cancel box gives Cancel.
        # The script run as /shell runs it, and as a desktop's command line
        # does (through the shell module).
        for name, lose, cause in WAYS:
            for form, style, result in [(["/shell"], 4, 0), ([], 1, 2)]:
                s = self.session()
                out, marks = os.path.join(s.folder, "out"), os.path.join(s.folder, "marks")
                job = s.script("job.py", JOB % dict(out=out, marks=marks, style=style))
                # What a run without windows leaves, where the box is answered
                # by the Escape key.
                plain = run(PROGRAM, form + [job], answers="escape,escape")
                self.assertEqual(plain.status, 0, plain.stderr)
                left = open(out, "rb").read(), open(marks).read()
                self.assertIn("finally\n", left[1])
                os.unlink(out)
                os.unlink(marks)
                s.start(form + [job])
                window = s.window()
                began = time.time()
                lose(s, window)
                label = "%s, style %d" % (name, style)
                self.assertEqual(s.finish(timeout=30), 0, (label, s.stderr()))
                self.assertLess(time.time() - began, 20, label)
                self.assertEqual(s.stdout().split(), [str(result), "0"], (label, s.stderr()))
                self.assertEqual(open(out, "rb").read(), b"begun\nended\n", label)
                self.assertEqual((open(out, "rb").read(), open(marks).read()), left, label)
                self.assertEqual([(r["shown"], r["result"]) for r in s.records()],
                                 [("window", result), ("stderr", 0)], label)
                warnings = [l for l in s.stderr().splitlines() if l.startswith("kestrune: ")]
                self.assertEqual(warnings, ["kestrune: " + cause(s.server.display, "Job")
                                            + AFTER % "box"], (label, s.stderr()))
                # Nothing of GTK's own on stderr beside the boxes written there.
                self.assertNotIn("Gdk", s.stderr(), (label, s.stderr()))

    def test_the_error_report_whose_display_goes_ends_as_by_escape(self):
        for name, lose, cause in WAYS:
            s = self.session()
            s.start(["/shell", s.script("fails.py", FAILS)])
            window = s.window()
            lose(s, window)
            self.assertEqual(s.finish(timeout=30), 1, (name, s.stderr()))
            records = s.records()
            self.assertEqual([(r["kind"], r["input"], r["result"]) for r in records],
                             [("dialog", ["escape"], 2)], name)
            warnings = [l for l in s.stderr().splitlines() if l.startswith("kestrune: ")]
            self.assertEqual(warnings, ["kestrune: " + cause(s.server.display, "Python Error")
                                        + AFTER % "dialog"], (name, s.stderr()))
            self.assertIn("KeyError: 'the key that is not there'", s.stderr(), name)


if __name__ == "__main__":
    xwindows.require_tools()
    unittest.main()
