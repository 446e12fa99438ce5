"""kestrune under the faults that used to stop or hang a run: a transcript
that is a FIFO nobody reads, a full disk or a device that refuses writes, a
desktop display that accepts and never answers, file names holding terminal
escapes, memory running out in a message box and in the error report."""

import fcntl
import json
import os
import resource
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

import hostfixture

ROOT = hostfixture.private_desktop()
PROGRAM = os.environ["KESTRUNE_PROGRAM"]
WINDOW_LIBRARY = os.environ.get("KESTRUNE_WINDOW_LIBRARY", "")
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")
EMULATED = "QEMU_LD_PREFIX" in os.environ
ERROR_NOT_ENOUGH_MEMORY = 8
F_SETPIPE_SZ = 1031

BOXES = """import halvern
print halvern.MessageBox(0, 'Go on?', 'Job', 4)
print halvern.MessageBox(0, 'Again?', 'Job', 4)
"""


def own_session():
    # No controlling terminal, so boxes never wait on the developer's, and
    # SIGINT as a program gets it (a background CI job inherits it ignored).
    os.setsid()
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def start(args, env_extra=None, cwd=None, file_size=None):
    env = dict(os.environ)
    for name in ("PYTHONHOME", "PYTHONPATH", "KESTRUNE_CHECK"):
        env.pop(name, None)
    env.update(env_extra or {})

    def prepare():
        own_session()
        if file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
    return subprocess.Popen([PROGRAM] + list(args), stdin=open(os.devnull), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, cwd=cwd or ROOT, preexec_fn=prepare)


def run(args, env_extra=None, cwd=None, seconds=60, file_size=None):
    """Runs kestrune to its end, killed after `seconds`: a run that hangs
    fails instead of holding the suite. `file_size`: the largest file it
    may write (RLIMIT_FSIZE)."""
    child = start(args, env_extra, cwd, file_size)
    timer = threading.Timer(seconds, child.kill)
    timer.start()
    try:
        out, err = child.communicate()
    finally:
        timer.cancel()
    return child.returncode, out, err


def warnings(err):
    return [line for line in err.splitlines() if line.startswith("kestrune: ")]


# Boxes with the texts given on the command line, none answered.
TEXTS = """import halvern, sys
for text in sys.argv[1:]:
    halvern.MessageBox(0, text, 'Job', 0)
"""


def fifo_reader(fifo):
    """`cat` copying the FIFO to FIFO.out, once it waits in its open for a
    writer: a reader that ends at the first end of file it sees."""
    reader = subprocess.Popen(["cat", fifo], stdout=open(fifo + ".out", "w"))
    end = time.time() + 10
    while time.time() < end:
        wchan = open("/proc/%d/wchan" % reader.pid).read()
        if wchan in ("wait_for_partner", "fifo_open"):
            break
        time.sleep(0.01)
    return reader


def texts(lines):
    """The message box texts of transcript lines, each of which must be a
    whole record."""
    return [json.loads(line)["text"] for line in lines]


class Transcript(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(ROOT, "transcript-%s" % self._testMethodName)
        os.mkdir(self.folder)
        self.script = hostfixture.write(os.path.join(self.folder, "boxes.py"), BOXES)
        self.failing = hostfixture.write(os.path.join(self.folder, "fails.py"), "raise KeyError(1)\n")

    def test_a_fifo_without_a_reader_is_warned_about_once_and_the_run_goes_on(self):
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        for script, status, out in [(self.script, 0, "7\n6\n"), (self.failing, 1, "")]:
            began = time.time()
            got_status, got, err = run(["/shell", script], {"KESTRUNE_TRANSCRIPT": fifo,
                                                            "KESTRUNE_ANSWERS": "no,yes"}, seconds=20)
            self.assertTrue(time.time() - began < 15, (script, err))
            self.assertEqual((got_status, got), (status, out), (script, err))
            self.assertEqual(warnings(err), [
                "kestrune: KESTRUNE_TRANSCRIPT='%s' cannot be opened: it is a FIFO that nobody "
                "reads; boxes and dialogs are not recorded" % fifo], script)

    def test_a_fifo_with_a_reader_gets_every_record(self):
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
        # The reader holds the FIFO open for the whole run.
        holder = os.open(fifo, os.O_WRONLY)
        try:
            status, out, err = run(["/shell", self.script], {"KESTRUNE_TRANSCRIPT": fifo,
                                                             "KESTRUNE_ANSWERS": "no,yes"})
        finally:
            os.close(holder)
        records = reader.communicate()[0].splitlines()
        self.assertEqual((status, out, warnings(err)), (0, "7\n6\n", []), err)
        self.assertEqual([r.count('"kind":"messagebox"') for r in records], [1, 1])

    def test_a_fifo_reader_sees_the_whole_run_as_one_stream(self):
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        script = hostfixture.write(os.path.join(self.folder, "texts.py"), TEXTS)
        reader = fifo_reader(fifo)
        sent = ["box %d" % i for i in range(200)]
        status, out, err = run(["/shell", script] + sent, {"KESTRUNE_TRANSCRIPT": fifo})
        reader.wait()
        got = open(fifo + ".out").read().splitlines()
        self.assertEqual((status, warnings(err)), (0, []), err[-2000:])
        self.assertEqual(texts(got), sent)

    def test_concurrent_writers_never_interleave_a_record(self):
        # Records of 20 KB from three runs at once into one reader, through a
        # pipe that holds 4 KB: no write takes a whole record.
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        script = hostfixture.write(os.path.join(self.folder, "texts.py"), TEXTS)
        reader = fifo_reader(fifo)
        holder = os.open(fifo, os.O_WRONLY)
        fcntl.fcntl(holder, F_SETPIPE_SZ, 4096)
        sent = dict((w, ["%s%d " % (w, i) * 4000 for i in range(40)]) for w in "abc")
        try:
            children = [start(["/shell", script] + sent[w], {"KESTRUNE_TRANSCRIPT": fifo})
                        for w in sorted(sent)]
            results = [(c.communicate(), c.returncode) for c in children]
        finally:
            os.close(holder)
        reader.wait()
        got = texts(open(fifo + ".out").read().splitlines())
        for (out, err), status in results:
            self.assertEqual((status, warnings(err)), (0, []))
        for w in sorted(sent):
            self.assertEqual([t for t in got if t.startswith(w)], sent[w], w)
        self.assertEqual(len(got), 120)

    def test_a_record_a_full_file_takes_in_part_leaves_no_fragment(self):
        # The second record does not fit: what of it was written is taken
        # back, and the smaller third one follows the first on a line of its
        # own. On a small tmpfs and past the process's file size limit.
        script = hostfixture.write(os.path.join(self.folder, "texts.py"), TEXTS)
        sent = ["first", "second " * 6000, "third"]
        for name in ("file size limit", "full tmpfs"):
            limit = None
            if name == "full tmpfs":
                transcript = self.small_tmpfs(16384)
            else:
                transcript = os.path.join(self.folder, "limited")
                limit = 8192
            status, out, err = run(["/shell", script] + sent, {"KESTRUNE_TRANSCRIPT": transcript},
                                   file_size=limit)
            self.assertEqual(status, 0, (name, err[-2000:]))
            self.assertEqual(texts(open(transcript).read().splitlines()), [sent[0], sent[2]], name)
            reason = os.strerror(27 if limit else 28)
            self.assertEqual(warnings(err), [
                "kestrune: KESTRUNE_TRANSCRIPT='%s' cannot be written: %s; boxes and dialogs go "
                "unrecorded while it fails" % (transcript, reason)], name)

    def test_a_reader_that_never_reads_holds_the_run_a_few_seconds_at_most(self):
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        # Records larger than the pipe holds: the second cannot be taken.
        big = hostfixture.write(os.path.join(self.folder, "big.py"), BOXES.replace(
            "'Go on?'", "'Go on? ' * 20000").replace("'Again?'", "'Again? ' * 20000"))
        silent = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        try:
            began = time.time()
            status, out, err = run(["/shell", big], {"KESTRUNE_TRANSCRIPT": fifo,
                                                     "KESTRUNE_ANSWERS": "no,yes"}, seconds=30)
        finally:
            os.close(silent)
        self.assertTrue(time.time() - began < 15, err)
        self.assertEqual((status, out), (0, "7\n6\n"), err)
        self.assertEqual(warnings(err), [
            "kestrune: KESTRUNE_TRANSCRIPT='%s' cannot be written: its reader took no record for "
            "5 seconds; boxes and dialogs go unrecorded while it fails" % fifo])

    def small_tmpfs(self, size):
        """The path of a file on a tmpfs of `size` bytes, mounted for the test."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        disk = os.path.join(self.folder, "disk")
        os.mkdir(disk)
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", disk]) != 0:
            self.skipTest("tmpfs cannot be mounted here")
        self.addCleanup(subprocess.call, ["umount", disk])
        return os.path.join(disk, "transcript")

    def full_tmpfs(self):
        disk = os.path.dirname(self.small_tmpfs(16384))
        filler = open(os.path.join(disk, "filler"), "wb")
        try:
            while True:
                filler.write("x" * 4096)
                filler.flush()
        except IOError:
            pass
        filler.close()
        return os.path.join(disk, "transcript")

    def test_write_errors_warn_once_with_their_reason_and_the_run_goes_on(self):
        for name, transcript in [("device", "/dev/full"), ("full tmpfs", None)]:
            if transcript is None:
                transcript = self.full_tmpfs()
            status, out, err = run(["/shell", self.script], {"KESTRUNE_TRANSCRIPT": transcript,
                                                             "KESTRUNE_ANSWERS": "no,yes"})
            self.assertEqual((status, out), (0, "7\n6\n"), (name, err))
            self.assertEqual(warnings(err), [
                "kestrune: KESTRUNE_TRANSCRIPT='%s' cannot be written: %s; boxes and dialogs go "
                "unrecorded while it fails" % (transcript, os.strerror(28))], name)


class SilentServer(object):
    """An X server on a TCP port of localhost that accepts connections and
    never says a word: DISPLAY=localhost:N."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        for number in range(170, 470):
            try:
                self.socket.bind(("127.0.0.1", 6000 + number))
                break
            except socket.error:
                pass
        else:
            raise unittest.SkipTest("no free X port on localhost")
        self.display = "localhost:%d" % number
        self.socket.listen(8)
        self.socket.settimeout(20)
        self.held = []

    def wait_for_client(self):
        connection = self.socket.accept()[0]
        self.held.append(connection)

    def close(self):
        for connection in self.held:
            connection.close()
        self.socket.close()


@unittest.skipUnless(WINDOW_LIBRARY and os.path.exists(WINDOW_LIBRARY), "no window library built")
@unittest.skipIf(EMULATED, "no desktop under qemu")
class DisplayThatNeverAnswers(unittest.TestCase):
    def setUp(self):
        self.server = SilentServer()
        self.addCleanup(self.server.close)
        self.script = hostfixture.write(os.path.join(ROOT, "display-boxes.py"), BOXES)
        self.env = {"DISPLAY": self.server.display, "WAYLAND_DISPLAY": ""}

    def test_boxes_fall_back_to_stderr_after_the_limit_with_one_warning(self):
        for mode in ("auto", "window"):
            began = time.time()
            status, out, err = run(["/shell", self.script], dict(self.env, KESTRUNE_DISPLAY=mode,
                                                                 KESTRUNE_DISPLAY_WAIT="1"))
            took = time.time() - began
            self.assertEqual((status, out), (0, "0\n0\n"), (mode, err))
            self.assertTrue(1 <= took < 8, (mode, took))
            self.assertEqual(len(warnings(err)), 1, (mode, err))
            self.assertIn("(DISPLAY='%s') did not answer within 1 second; boxes go to the terminal "
                          "or to stderr" % self.server.display, err)
            self.assertEqual(err.count("(no terminal to answer: the message box ended unanswered)"), 2, mode)

    def test_ctrl_c_while_the_display_is_awaited_ends_the_run_at_once(self):
        child = start(["/shell", self.script], dict(self.env, KESTRUNE_DISPLAY="auto",
                                                          KESTRUNE_DISPLAY_WAIT="60"))
        self.server.wait_for_client()
        time.sleep(0.2)
        interrupted = time.time()
        child.send_signal(signal.SIGINT)
        timer = threading.Timer(30, child.kill)
        timer.start()
        out, err = child.communicate()
        timer.cancel()
        self.assertTrue(time.time() - interrupted < 10, err)
        self.assertNotEqual(child.returncode, 0, err)
        self.assertIn("KeyboardInterrupt", err)
        self.assertNotIn("did not answer", err)


class EscapesInNames(unittest.TestCase):
    NAME = "ev\x1b]0;PWNED\x07\xc2\x9b\x7f\xd3\x9bil.py"
    SAFE = "ev^[]0;PWNED^G?^?\xd3\x9bil.py"
    # A value with a raw 0x9B too (CSI to a terminal in an 8-bit mode); the
    # C1 continuation byte of a real character (U+04DB) stays.
    RAW = NAME + "\x9b2J"
    RAW_SAFE = SAFE + "?2J"

    def test_every_line_that_names_the_file_is_filtered(self):
        folder = os.path.join(ROOT, "escapes")
        os.mkdir(folder)
        hostfixture.write(os.path.join(folder, self.NAME), "import json\n")
        box = hostfixture.write(os.path.join(folder, "box.py"),
                                "import halvern\nhalvern.MessageBox(0, 'Go on?', 'Job', 4)\n")
        missing = "gone\x1b[2J.py"
        cases = [
            ("check finding", ["--check", self.NAME], {}, 1,
             self.SAFE + ":1:8: K302 module 'json'"),
            ("unreadable file", ["--check", missing], {}, 2,
             "kestrune: cannot read 'gone^[[2J.py': " + os.strerror(2)),
            ("not run line", ["/shell", self.NAME], {"KESTRUNE_CHECK": "error"}, 1,
             "kestrune: '%s' not run: it uses what the device's Python 2.2 cannot run" % self.SAFE),
            ("warn finding", ["/shell", self.NAME], {"KESTRUNE_CHECK": "warn"}, 0,
             self.SAFE + ":1:8: K302 module 'json'"),
            ("usage error", ["--" + self.NAME], {}, 2,
             "kestrune: unknown option '--%s'" % self.SAFE),
            ("host setting warning", ["/shell", os.devnull], {"KESTRUNE_CHECK": self.RAW}, 0,
             "kestrune: KESTRUNE_CHECK='%s' is not one of off, warn, error" % self.RAW_SAFE),
            ("scripted answer warning", ["/shell", box], {"KESTRUNE_ANSWERS": self.RAW}, 0,
             "kestrune: KESTRUNE_ANSWERS answer '%s' is not a button id, a key or a button word"
             % self.RAW_SAFE),
        ]
        for name, args, env, status, line in cases:
            got, out, err = run(args, env, cwd=folder)
            text = out + err
            self.assertEqual(got, status, (name, text))
            self.assertIn(line, text, name)
            for raw in ("\x1b", "\x07", "\xc2\x9b", "\x7f"):
                self.assertNotIn(raw, text, (name, text))
            self.assertNotIn("\x9b", text.replace("\xd3\x9b", ""), (name, text))


    def test_the_shell_module_and_the_host_layer_filter_alike(self):
        import kestshell
        value = "".join([chr(i) for i in range(1, 256)]) + "\xc2\x85\r\n"
        status, out, err = run(["/shell", os.devnull], {"KESTRUNE_CHECK": value})
        self.assertEqual(status, 0, err)
        self.assertEqual(warnings(err), ["kestrune: KESTRUNE_CHECK='%s' is not one of off, warn, "
                                         "error; using off" % kestshell.terminal_safe(value)])


# A child whose address space is held to what it uses when the call begins
# plus a margin: the text is made first, so only the call itself runs short.
LIMITED = """
import resource, sys
def limit(margin):
    size = [l for l in open("/proc/self/status") if l.startswith("VmSize:")][0].split()[1]
    resource.setrlimit(resource.RLIMIT_AS, (int(size) * 1024 + margin, resource.RLIM_INFINITY))
"""

MESSAGE_BOX = LIMITED + """
import halvern, _kesthost
text = "\\n" * int(sys.argv[1])
limit(int(sys.argv[2]) << 20)
try:
    print halvern.MessageBox(0, text, "Job", 0), _kesthost.last_error()
except MemoryError:
    print "MemoryError"
"""

REPORT = LIMITED + """
message = "x\\n" * int(sys.argv[1])
limit(int(sys.argv[2]) << 20)
raise ValueError(message)
"""


@unittest.skipIf(SANITIZED or EMULATED, "the sanitizers and qemu reserve address space of their own")
class OutOfMemory(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.join(ROOT, "memory-%s" % self._testMethodName)
        os.mkdir(self.folder)

    def test_a_message_box_too_large_for_memory_reports_0_with_code_8(self):
        script = hostfixture.write(os.path.join(self.folder, "box.py"), MESSAGE_BOX)
        # Three million lines: a 6 MB wide text, which the margins leave room
        # to convert, and a box that needs far more than them to draw and
        # record it.
        for margin in (16, 24):
            status, out, err = run(["/shell", script, "3000000", str(margin)],
                                   {"KESTRUNE_TRANSCRIPT": os.path.join(self.folder, "t")})
            self.assertEqual(status, 0, (margin, err[-2000:]))
            self.assertEqual(out, "0 %d\n" % ERROR_NOT_ENOUGH_MEMORY, margin)
            self.assertNotIn("terminate called", err)

    def test_a_report_too_large_for_memory_keeps_the_traceback_and_status_1(self):
        script = hostfixture.write(os.path.join(self.folder, "report.py"), REPORT)
        # An 8 MB message.
        for margin in (16, 48):
            status, out, err = run(["/shell", script, "4000000", str(margin)])
            self.assertEqual(status, 1, (margin, err[-2000:]))
            self.assertTrue(err.startswith("Traceback (most recent call last):\n"), margin)
            self.assertIn("\nValueError: x\nx\n", err)
            self.assertNotIn("terminate called", err)
            ends = err[-300:]
            self.assertTrue("kestrune: the error report" in ends and "not enough memory" in ends
                            or "(no terminal: ended as by the Escape key)" in ends, (margin, ends))


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
