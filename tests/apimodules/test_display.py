"""Message boxes on the display: scripted answers, the transcript,
the stderr fallback and a real (pseudo) terminal. Each case runs in a child
interpreter, as the display reads its settings once per process."""

import json
import os
import pty
import select
import sys
import time
import unittest

import hostfixture

ROOT = hostfixture.private_desktop()


def boxes(code, answers=None, display="none"):
    """Runs `code` (which prints results) in a child; returns its status,
    output, stderr and the transcript records."""
    transcript = os.path.join(ROOT, "transcript-%d" % len(os.listdir(ROOT)))
    env = {"KESTRUNE_TRANSCRIPT": transcript, "KESTRUNE_DISPLAY": display}
    if answers is not None:
        env["KESTRUNE_ANSWERS"] = answers
    status, out, err = hostfixture.run_python("import halvern, quorvel\n" + code, env)
    records = []
    if os.path.exists(transcript):
        records = [json.loads(line) for line in open(transcript)]
    return status, out, err, records


def window_library():
    """Whether libkestwindow.so lies beside the host layer's library that
    halvern loads."""
    import halvern
    for line in open("/proc/self/maps"):
        path = line.split()[-1]
        if path.endswith("/libkestplatform.so"):
            return os.path.exists(os.path.join(os.path.dirname(path), "libkestwindow.so"))
    return False


class ScriptedAnswers(unittest.TestCase):
    def test_answers_in_order(self):
        styles = [(1, "2"), (1, "enter"), (0x104, "enter"), (3, "escape"), (4, "escape"),
                  (2, "ignore"), (0, "escape"), (5, "RETRY"), (4, "cancel"), (0, "Ok"),
                  (4, "yes"), (3, "NO"), (2, "abort"), (0, "7"), (2, "03"), (0x201, "enter")]
        code = "".join("print halvern.MessageBox(0, 'text', 'caption', %d)\n" % s for s, _ in styles)
        status, out, err, records = boxes(code, ",".join(a for _, a in styles))
        self.assertEqual(status, 0, err)
        # Escape on Yes/No has no effect, "cancel" fits no Yes/No button and
        # 7 (No) is not on an OK box: each reports 0 as a box not shown. A
        # third default button on an OK/Cancel box makes OK the default.
        self.assertEqual(out.split(), ["2", "1", "7", "2", "0", "5", "1", "4", "0", "1", "6",
                                       "7", "3", "0", "3", "1"])
        self.assertEqual([r["shown"] for r in records], ["script"] * len(styles))
        self.assertEqual(records[2]["buttons"], ["Yes", "No"])
        self.assertEqual(records[2]["default"], 7)
        self.assertEqual(err, "")

    def test_record_holds_the_texts(self):
        status, out, err, records = boxes(
            "print halvern.MessageBox(5, u'line one\\nz\\xe9ro \"q\"', 'T\\x1b[31m', 0x31)\n", "1")
        self.assertEqual(out.split(), ["1"])
        self.assertEqual(records, [{"kind": "messagebox", "owner": 5, "caption": u"T\x1b[31m",
                                    "text": u"line one\nz\xe9ro \"q\"", "style": 0x31,
                                    "buttons": ["OK", "Cancel"], "default": 1, "result": 1,
                                    "shown": "script"}])


class SettingsThatDoNotParse(unittest.TestCase):
    def test_each_gives_one_warning_line(self):
        missing = os.path.join(ROOT, "missing", "transcript")
        env = {"KESTRUNE_DISPLAY": "windw", "KESTRUNE_TRANSCRIPT": missing,
               "KESTRUNE_ANSWERS": "maybe,yes,Maybe,,2x,65536,maybe,x\n\x1b[2J"}
        styles = [0, 0, 4, 1, 1, 0, 4, 0, 1, 0]
        code = "".join("print halvern.MessageBox(0, 'text', 'caption', %d)\n" % s for s in styles)
        status, out, err = hostfixture.run_python("import halvern\n" + code, env)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.split(), ["0"] * len(styles))
        bad = "kestrune: KESTRUNE_ANSWERS answer '%s' is not a button id, a key or a button word; " \
              "the message box reports 0"
        self.assertEqual([line for line in err.splitlines() if line.startswith("kestrune:")], [
            bad % "maybe",
            "kestrune: KESTRUNE_TRANSCRIPT='%s' cannot be opened: No such file or directory; "
            "boxes and dialogs are not recorded" % missing,
            bad % "Maybe", bad % "", bad % "2x", bad % "65536", bad % "x^J^[[2J",
            "kestrune: KESTRUNE_DISPLAY='windw' is not one of auto, window, terminal, none; using auto",
        ])
        # Taken as "auto": with no terminal the last two boxes go to stderr.
        self.assertEqual(err.count("(no terminal to answer: the message box ended unanswered)"), 2, err)

    @unittest.skipUnless(window_library(), "no window library (a cross build has no GTK)")
    def test_window_settings_warn_in_the_one_form(self):
        # Read when the window library opens the display: a display with no
        # server behind it, so that GTK fails at once.
        free = [n for n in range(90, 200) if not os.path.exists("/tmp/.X11-unix/X%d" % n)][0]
        for wait, scale, lines in [
                ("x", "9", ["kestrune: KESTRUNE_DISPLAY_WAIT='x' is not a whole number of seconds "
                            "from 1 to 3600; using 5",
                            "kestrune: KESTRUNE_SCALE='9' is not a whole number from 1 to 8; "
                            "using the desktop's scale"]),
                ("3601", "0", ["kestrune: KESTRUNE_DISPLAY_WAIT='3601' is not a whole number of "
                               "seconds from 1 to 3600; using 5",
                               "kestrune: KESTRUNE_SCALE='0' is not a whole number from 1 to 8; "
                               "using the desktop's scale"]),
                ("3600", "8", [])]:
            env = {"KESTRUNE_DISPLAY": "window", "DISPLAY": ":%d" % free,
                   "KESTRUNE_DISPLAY_WAIT": wait, "KESTRUNE_SCALE": scale}
            status, out, err = hostfixture.run_python(
                "import halvern\nprint halvern.MessageBox(0, 't', 'c', 0)\n", env)
            warnings = [line for line in err.splitlines() if line.startswith("kestrune:")]
            self.assertEqual((out, warnings[:-1]), ("0\n", lines), err)
            self.assertTrue(warnings[-1].startswith(
                "kestrune: KESTRUNE_DISPLAY='window' cannot open a window: "), err)

    def test_documented_values_say_nothing(self):
        for display in ("", "auto", "terminal", "none"):
            status, out, err, records = boxes("print halvern.MessageBox(0, 't', 'c', 0)\n",
                                              display=display)
            self.assertEqual((out, records[0]["shown"]), ("0\n", "stderr"), display)
            self.assertFalse("kestrune:" in err, err)


class NoTerminal(unittest.TestCase):
    def test_box_goes_to_stderr_and_reports_zero(self):
        status, out, err, records = boxes(
            "print halvern.MessageBox(0, 'Disk full\\x1b[2J', 'Saving', 0x34)\n"
            "print halvern.MessageBox(0, 'bad style', 'x', 6)\n")
        self.assertEqual(out.split(), ["0", "0"])
        self.assertTrue("Saving (Warning)" in err and "Disk full^[[2J" in err, err)
        self.assertTrue("<Yes>  [No]" in err, err)
        self.assertFalse("\x1b" in err)
        self.assertEqual([(r["shown"], r["result"]) for r in records], [("stderr", 0), ("stderr", 0)])


    def test_long_lines_break_at_blanks(self):
        # 72 characters a line at most: broken at the last blank that fits
        # (the blank goes), a word longer than a line cut after 72.
        words = " ".join(["word%02d" % i for i in range(20)])
        text = words + "\\n" + "x" * 80 + " tail \\xe9" * 3
        status, out, err, records = boxes("print halvern.MessageBox(0, u'%s', 'c', 0)\n" % text)
        lines = [line[2:-2].rstrip() for line in err.splitlines() if line.startswith("| ")]
        self.assertEqual(lines[1:6], [
            " ".join(["word%02d" % i for i in range(10)]),
            " ".join(["word%02d" % i for i in range(10, 20)]),
            "x" * 72,
            "x" * 8 + " tail \xc3\xa9 tail \xc3\xa9 tail \xc3\xa9",
            ""])


class Terminal(unittest.TestCase):
    def run_on_terminal(self, code, keys, display="", streams=None):
        """Runs `code` with a pseudo terminal as its controlling terminal,
        typing each of `keys` when a new prompt shows; with `streams` (a
        file) standard input is empty and output and errors go to the file.
        Returns what `code` wrote to $KESTRUNE_RESULT and what the terminal
        showed."""
        result = os.path.join(ROOT, "terminal-result-%d" % len(os.listdir(ROOT)))
        pid, fd = pty.fork()
        if pid == 0:
            os.environ["KESTRUNE_DISPLAY"] = display
            os.environ["KESTRUNE_RESULT"] = result
            if streams is not None:
                os.dup2(os.open(os.devnull, os.O_RDONLY), 0)
                out = os.open(streams, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                os.dup2(out, 1)
                os.dup2(out, 2)
            os.execv(sys.executable, [sys.executable, "-B", "-c", code])
        seen = ""
        end = time.time() + 10
        pending = list(keys)
        ended = False
        while not ended and time.time() < end:
            ready = select.select([fd], [], [], 0.1)[0]
            if ready:
                try:
                    seen += os.read(fd, 4096)
                except OSError:
                    time.sleep(0.1)  # no process has the terminal open
            if pending and seen.count("Press") > len(keys) - len(pending):
                os.write(fd, pending.pop(0))
            ended = os.waitpid(pid, os.WNOHANG)[0] == pid
        if not ended:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
        while select.select([fd], [], [], 0)[0]:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        os.close(fd)
        return hostfixture.read(result) if os.path.exists(result) else None, seen

    def test_draws_the_box_and_reads_the_choice(self):
        code = ("import os, halvern\n"
                "r = [halvern.MessageBox(0, 'Save changes?', 'Editor', 3),\n"
                "     halvern.MessageBox(0, 'Done', 'Editor', 1), halvern.MessageBeep()]\n"
                "open(os.environ['KESTRUNE_RESULT'], 'w').write(repr(r))\n")
        result, seen = self.run_on_terminal(code, ["xn", "\x1b"])
        self.assertEqual(result, "[7, 2, None]", seen)
        self.assertTrue("| Editor" in seen and "<Yes>  [No]  [Cancel]" in seen, seen)
        self.assertTrue("\a" in seen)

    def test_signal_handlers_run_while_the_box_waits(self):
        # A handler that returns lets the box wait on; one that raises ends
        # it at once, its answer not taken, with the handler's exception.
        code = ("import os, signal, halvern\n"
                "calls = []\n"
                "def tick(number, frame):\n"
                "    calls.append(number)\n"
                "    if len(calls) == 2:\n"
                "        raise ValueError('stopped by the handler')\n"
                "signal.signal(signal.SIGALRM, tick)\n"
                "signal.setitimer(signal.ITIMER_REAL, 0.2, 0.2)\n"
                "try:\n"
                "    r = halvern.MessageBox(0, 'Wait', 'Editor', 1)\n"
                "except ValueError, e:\n"
                "    r = str(e)\n"
                "signal.setitimer(signal.ITIMER_REAL, 0)\n"
                "open(os.environ['KESTRUNE_RESULT'], 'w').write(repr((r, len(calls))))\n")
        result, seen = self.run_on_terminal(code, [])
        self.assertEqual(result, "('stopped by the handler', 2)", seen)
        self.assertTrue("| Editor" in seen, seen)

    BOX = ("import os, halvern\n"
           "r = halvern.MessageBox(0, 'Save changes?', 'Editor', 3)\n"
           "open(os.environ['KESTRUNE_RESULT'], 'w').write(repr(r))\n")

    def test_all_streams_redirected_is_as_without_a_terminal(self):
        streams = os.path.join(ROOT, "streams")
        result, seen = self.run_on_terminal(self.BOX, [], streams=streams)
        self.assertEqual(result, "0", seen)
        self.assertFalse("Editor" in seen, seen)
        written = hostfixture.read(streams)
        self.assertTrue("| Editor" in written and "(no terminal" in written, written)

    def test_terminal_setting_uses_it_whatever_the_streams(self):
        streams = os.path.join(ROOT, "streams")
        result, seen = self.run_on_terminal(self.BOX, ["c"], display="terminal", streams=streams)
        self.assertEqual(result, "2", seen)
        self.assertTrue("| Editor" in seen, seen)
        self.assertEqual(hostfixture.read(streams), "")


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
