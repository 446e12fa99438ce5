"""quorvel's shell functions under injected faults: executable documents,
runs killed at random points, FIFOs and devices, exhausted memory,
descriptors and processes. Each case that can hang or end a process runs in
a child of its own, with a time limit."""

import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest

import hostfixture

ROOT = hostfixture.private_desktop()

import quorvel

# Under the sanitizers' runtime or an emulator, an address-space limit says
# nothing of the code under test: the first reserves terabytes of shadow
# memory, the second keeps such limits to itself.
ADDRESS_LIMITS_WORK = ("asan" not in os.environ.get("LD_PRELOAD", "")
                       and "QEMU_LD_PREFIX" not in os.environ)

OPENER = """#!/bin/sh
# The desktop's application for text: records the document it was given.
printf '%s\\n' "$@" > "$KESTRUNE_TEST_MARKER"
: > "$KESTRUNE_TEST_MARKER.done"
"""


def work(*parts):
    path = os.path.join(ROOT, "work", *parts)
    if not os.path.isdir(os.path.dirname(path)):
        os.makedirs(os.path.dirname(path))
    return path


def api_error(call):
    return hostfixture.api_error(quorvel.error, call)


def child(code, timeout=30, preexec=None, env=None):
    """Runs `code` in a child of the project's interpreter, with `env` added
    to the environment; returns (status, output). A child still running
    after `timeout` seconds is killed, and its status is then None."""
    environment = dict(os.environ)
    environment.update(env or {})
    process = subprocess.Popen([sys.executable, "-B", "-c", textwrap.dedent(code)],
                               stdin=open(os.devnull), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, preexec_fn=preexec, env=environment)
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        output = process.communicate()[0]
    finally:
        timed_out = not timer.is_alive()
        timer.cancel()
    return (None if timed_out else process.returncode), output


def machine_elf_header():
    """The first bytes of the interpreter running the tests: an ELF program
    for this machine (under an emulator, for the emulated one)."""
    return hostfixture.read(os.path.realpath(sys.executable))[:64]


def patched(header, offset, value):
    return header[:offset] + value + header[offset + len(value):]


# The desktop's default application for text, in place before GIO first
# reads the desktop's applications.
hostfixture.write(os.path.join(ROOT, "opener.sh"), OPENER, 0o755)
os.makedirs(os.path.join(os.environ["XDG_DATA_HOME"], "applications"))
hostfixture.write(os.path.join(os.environ["XDG_DATA_HOME"], "applications",
                               "kestrune-fixture.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Fixture\n"
                  "Exec=%s %%f\nMimeType=text/plain;\n" % os.path.join(ROOT, "opener.sh"))
hostfixture.write(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"),
                  "[Default Applications]\ntext/plain=kestrune-fixture.desktop\n")


class ExecutableDocuments(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.dirname(work(self.id().split(".")[-1], "x"))
        self.marker = os.path.join(self.folder, "opened")
        os.environ["KESTRUNE_TEST_MARKER"] = self.marker

    def assert_nothing_ran(self):
        for place in (self.folder, os.getcwd(), ROOT):
            self.assertFalse(os.path.exists(os.path.join(place, "PWNED")), place)

    def test_a_text_with_the_execute_bit_opens_as_a_document(self):
        # Storage cards mounted with every file executable: meeting notes
        # that a shell would take for commands.
        notes = hostfixture.write(os.path.join(self.folder, "notes.txt"),
                                  "Meeting notes\ntouch PWNED\n", 0o755)
        bare = hostfixture.write(os.path.join(self.folder, "README"),
                                 "touch PWNED\nplain words\n", 0o755)
        saved = os.getcwd()
        os.chdir(self.folder)
        try:
            # By a name in the current folder, as a script calls it, and by a
            # name in the given folder.
            for document, folder in (("notes.txt", ""), ("README", self.folder)):
                if os.path.exists(self.marker + ".done"):
                    os.unlink(self.marker + ".done")
                result = quorvel.ShellExecuteEx(0, 0, "open", document, "", folder, 5)
                self.assertTrue(result[0] > 32)
                self.assertEqual(hostfixture.wait_for(self.marker),
                                 os.path.join(self.folder, document) + "\n")
            for path in (notes, bare):
                self.assertEqual(quorvel.SHGetFileInfo(path, 0, quorvel.SHGFI_EXETYPE)[5], 0)
            time.sleep(0.2)
            self.assert_nothing_ran()
        finally:
            os.chdir(saved)

    def test_texts_that_start_almost_as_programs_open_as_documents(self):
        # Each kind of header the rule knows ("#!", ELF) missed by a byte: a
        # "#" comment line, a lone "#", "#" and "!" apart or swapped, "#!"
        # after a blank or a byte order mark, ELF's magic cut short.
        cases = [
            ("comment.txt", "# Meeting notes\ntouch PWNED\n"),
            ("hash.txt", "#"),
            ("hash-blank-bang.txt", "# !/bin/sh\ntouch PWNED\n"),
            ("bang-hash.txt", "!#/bin/sh\ntouch PWNED\n"),
            ("blank-first.txt", " #!/bin/sh\ntouch PWNED\n"),
            ("byte-order-mark.txt", "\xef\xbb\xbf#!/bin/sh\ntouch PWNED\n"),
            ("Notes", "# Notes\n\ntouch PWNED\nplain words\n"),
            ("elf-cut-short.txt", "\x7fEL"),
        ]
        for name, content in cases:
            path = hostfixture.write(os.path.join(self.folder, name), content, 0o755)
            for done in (self.marker, self.marker + ".done"):
                if os.path.exists(done):
                    os.unlink(done)
            result = quorvel.ShellExecuteEx(0, 0, "open", path, "", self.folder, 5)
            self.assertTrue(result[0] > 32, name)
            self.assertEqual(hostfixture.wait_for(self.marker), path + "\n", name)
            self.assertEqual(quorvel.SHGetFileInfo(path, 0, quorvel.SHGFI_EXETYPE)[5], 0, name)
        time.sleep(0.2)
        self.assert_nothing_ran()

    def test_what_is_no_program_for_this_machine_fails_with_11_and_never_runs(self):
        own = machine_elf_header()
        other_machine = chr((ord(own[18]) + 1) % 256)
        interpreter = hostfixture.write(os.path.join(self.folder, "interpreter"),
                                        "touch PWNED\n", 0o755)
        cases = [
            ("garbage", "\x7fELF" + "touch PWNED\n" * 8),
            ("short", "\x7fELF"),
            ("other-machine", patched(own, 18, other_machine) + "\ntouch PWNED\n"),
            ("other-class", patched(own, 4, chr(3 - ord(own[4]))) + "\ntouch PWNED\n"),
            ("other-order", patched(own, 5, chr(3 - ord(own[5]))) + "\ntouch PWNED\n"),
            ("relocatable", patched(own, 16, "\x01\x00" if own[5] == "\x01" else "\x00\x01")),
        ]
        # The kernel refuses a script whose interpreter is no program; a shell
        # would then run the script itself. (An emulator that makes the
        # spawn's shared-memory child a plain fork cannot report that
        # refusal: the child ends with status 127, and nothing runs.)
        if "QEMU_LD_PREFIX" not in os.environ:
            cases.append(("nested", "#!%s\ntouch PWNED\n" % interpreter))
        for name, content in cases:
            path = hostfixture.write(os.path.join(self.folder, name), content, 0o755)
            self.assertEqual(api_error(lambda: quorvel.ShellExecuteEx(0, 0, "", path, "", self.folder, 5)),
                             ("ShellExecuteEx", 11), name)
            if name != "nested":
                self.assertEqual(quorvel.SHGetFileInfo(path, 0, quorvel.SHGFI_EXETYPE)[5], 0, name)
        time.sleep(0.2)
        self.assert_nothing_ran()
        self.assertFalse(os.path.exists(self.marker))

    def test_programs_for_this_machine_and_scripts_start(self):
        made = os.path.join(self.folder, "made")
        script = hostfixture.write(os.path.join(self.folder, "script"),
                                   "#!/bin/sh\n: > \"$1\"\n", 0o755)
        for program, parameters in [(sys.executable, "-c \"open(r'%s-elf', 'w')\"" % made),
                                    (script, made + "-script")]:
            self.assertEqual(quorvel.SHGetFileInfo(program, 0, quorvel.SHGFI_EXETYPE)[5], 1)
            self.assertTrue(quorvel.ShellExecuteEx(0, 0, "", program, parameters, self.folder, 5)[0] > 32)
        for suffix in ("-elf", "-script"):
            for attempt in range(500):
                if os.path.exists(made + suffix):
                    break
                time.sleep(0.02)
            self.assertTrue(os.path.exists(made + suffix), suffix)


class KilledShortcutWriters(unittest.TestCase):
    def test_kill_9_at_random_points_leaves_whole_shortcuts_or_none(self):
        folder = os.path.dirname(work("killed", "x"))
        target = u"\\My Documents\\" + u"Quarterly report \u20ac " * 20
        random.seed(18)
        for run in range(100):
            ready, started = os.pipe()
            pid = os.fork()
            if pid == 0:
                try:
                    os.close(ready)
                    n = 0
                    while True:
                        quorvel.SHCreateShortcut(os.path.join(folder, "s-%d-%d.lnk" % (run, n)), target)
                        if n == 0:
                            os.write(started, "1")
                        n += 1
                finally:
                    os._exit(1)
            # Killed at a random point after its first shortcut, however
            # busy the machine is.
            os.close(started)
            os.read(ready, 1)
            os.close(ready)
            time.sleep(random.uniform(0, 0.004))
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        # The next creation in the folder clears what killed writers left.
        quorvel.SHCreateShortcut(os.path.join(folder, "after.lnk"), target)
        names = os.listdir(folder)
        self.assertEqual([n for n in names if not n.endswith(".lnk")], [])
        self.assertTrue(len(names) >= 101, len(names))
        for name in names:
            self.assertEqual(quorvel.SHGetShortcutTarget(os.path.join(folder, name)), target, name)


class FullAndReadOnlyDisks(unittest.TestCase):
    def setUp(self):
        self.disk = tempfile.mkdtemp(prefix="kestrune-disk-")
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.disk],
                           stdout=open(os.devnull, "w"), stderr=subprocess.STDOUT) != 0:
            os.rmdir(self.disk)
            self.skipTest("no tmpfs can be mounted here")

    def tearDown(self):
        subprocess.call(["umount", self.disk])
        os.rmdir(self.disk)

    def test_a_failed_creation_leaves_the_folder_as_it_was(self):
        keep = os.path.join(self.disk, "keep.lnk")
        quorvel.SHCreateShortcut(keep, "/old/target")
        filler = open(os.path.join(self.disk, "filler"), "wb")
        try:
            while True:
                filler.write("\0" * 4096)
                filler.flush()
        except IOError:
            pass
        finally:
            try:
                filler.close()
            except IOError:
                pass
        before = sorted(os.listdir(self.disk))
        new = os.path.join(self.disk, "new.lnk")
        self.assertEqual(api_error(lambda: quorvel.SHCreateShortcut(new, "/new/" + "x" * 8192)),
                         ("SHCreateShortcut", 112))
        subprocess.check_call(["mount", "-o", "remount,ro", self.disk])
        self.assertEqual(api_error(lambda: quorvel.SHCreateShortcut(new, "/new/target")),
                         ("SHCreateShortcut", 5))
        self.assertEqual(sorted(os.listdir(self.disk)), before)
        self.assertEqual(quorvel.SHGetShortcutTarget(keep), u"/old/target")


class NoRegularFile(unittest.TestCase):
    def test_fifos_and_devices_fail_at_once(self):
        fifo = work("fifo", "pipe.lnk")
        os.mkfifo(fifo)
        status, output = child("""
            import quorvel
            for path in (%r, "/dev/zero", "/dev/null"):
                for call in (quorvel.SHGetShortcutTarget, quorvel.SHLoadDIBitmap):
                    try:
                        call(path)
                    except quorvel.error, e:
                        print e
                print quorvel.SHGetFileInfo(path, 0, quorvel.SHGFI_EXETYPE)[5]
            """ % fifo, timeout=20)
        self.assertEqual(status, 0, output)
        self.assertEqual(output.split("\n"),
                         ["('SHGetShortcutTarget', 5)", "('SHLoadDIBitmap', 5)", "0"] * 3 + [""])


def exhausting(setup, calls, margin_mb):
    """Child code: `setup` makes the inputs, then the address space is
    limited to what the child uses and `margin_mb` more, then each of
    `calls` (a list of (name, function)) is made and its outcome printed:
    MemoryError, the error's code, or the result."""
    return ("import quorvel, resource\n" + textwrap.dedent(setup) + textwrap.dedent("""
        used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        limit = used + %d * 1024 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        for name, call in %s:
            try:
                outcome = call()
            except MemoryError:
                outcome = "MemoryError"
            except quorvel.error, e:
                outcome = e[1]
            print name, outcome
        """) % (margin_mb, calls))


@unittest.skipUnless(ADDRESS_LIMITS_WORK, "address-space limits do not hold here")
class ExhaustedMemory(unittest.TestCase):
    SETUP = """
        big = "a" * (24 << 20)
        wide = u"\\u20ac" * (8 << 20)
        folder = %r
        python = %r
        """ % (os.path.dirname(work("memory", "x")), sys.executable)
    CALLS = """[
        ("SHCreateShortcut target", lambda: quorvel.SHCreateShortcut(folder + "/t.lnk", big)),
        ("SHCreateShortcut wide target", lambda: quorvel.SHCreateShortcut(folder + "/w.lnk", wide)),
        ("SHCreateShortcut path", lambda: quorvel.SHCreateShortcut(folder + "/" + big, "x")),
        ("SHGetShortcutTarget", lambda: quorvel.SHGetShortcutTarget(big)),
        ("SHLoadDIBitmap", lambda: quorvel.SHLoadDIBitmap(big)),
        ("SHGetFileInfo", lambda: quorvel.SHGetFileInfo(big, 0, 0x600)[5]),
        ("SHGetFileInfo attributes", lambda: quorvel.SHGetFileInfo(big, 0x80, 0x610)[5]),
        ("ShellExecuteEx parameters", lambda: quorvel.ShellExecuteEx(0, 0, "", python, big, "", 1)),
        ("ShellExecuteEx texts", lambda: quorvel.ShellExecuteEx(0, 0, big, big, big, big, 1)),
    ]"""
    # What each may answer besides MemoryError and 8: a text longer than any
    # path or argument list is refused for its length (206), a verb that no
    # shell knows as unknown (1155); SHGetFileInfo raises nothing and
    # answers 0; a shortcut may be written whole when memory suffices.
    ALSO = {"SHCreateShortcut target": "None", "SHCreateShortcut wide target": "None",
            "SHCreateShortcut path": "206", "SHGetShortcutTarget": "206", "SHLoadDIBitmap": "206",
            "SHGetFileInfo": "0", "SHGetFileInfo attributes": "0",
            "ShellExecuteEx parameters": "206", "ShellExecuteEx texts": "1155"}

    def test_large_texts_raise_memory_error_or_fail_with_8(self):
        # From no room for a second copy of a text to room for a few.
        seen = set()
        for margin in (8, 24, 72, 140):
            status, output = child(exhausting(self.SETUP, self.CALLS, margin))
            self.assertEqual(status, 0, output)
            lines = output.splitlines()
            self.assertEqual(len(lines), len(self.ALSO), output)
            for line in lines:
                name, outcome = line.rsplit(" ", 1)
                self.assertTrue(outcome in ("MemoryError", "8", self.ALSO[name]), line)
                seen.add(outcome)
            # A shortcut is there whole, or not at all.
            folder = os.path.dirname(work("memory", "x"))
            for name in os.listdir(folder):
                self.assertTrue(name in ("t.lnk", "w.lnk"), name)
                self.assertTrue(os.path.getsize(os.path.join(folder, name)) > 24 << 20, name)
                os.unlink(os.path.join(folder, name))
        # Both the conversions and the host layer's own copies were reached.
        self.assertTrue("MemoryError" in seen and "8" in seen, seen)

    def test_a_bitmap_is_read_as_far_as_its_headers_say(self):
        small = hostfixture.bmp_bytes(3, 2)
        huge_header = patched(patched(small, 18, "\x00\x40\x00\x00"), 22, "\x00\x40\x00\x00")
        paths = []
        for name, content in (("small-in-1-GB.bmp", small), ("huge.bmp", huge_header)):
            path = work("bitmaps", name)
            f = open(path, "wb")
            try:
                f.write(content)
                f.truncate(1 << 30)  # a sparse gigabyte after the headers
            finally:
                f.close()
            paths.append(path)
        status, output = child(exhausting(
            "paths = %r" % paths,
            '[("loaded", lambda: quorvel.SHLoadDIBitmap(paths[0]) != 0),'
            ' ("refused", lambda: quorvel.SHLoadDIBitmap(paths[1]))]', 48))
        self.assertEqual((status, output), (0, "loaded True\nrefused 8\n"))


class ExhaustedDescriptors(unittest.TestCase):
    def test_every_function_fails_with_4_or_a_zero_result_and_recovers(self):
        document = hostfixture.write(work("descriptors", "notes"), "plain words\n")
        marker = os.path.join(os.path.dirname(document), "opened")
        # Nothing has opened GIO's databases yet when the limit is reached.
        status, output = child("""
            import os, resource, quorvel
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
            held = []
            try:
                while True:
                    held.append(os.open("/dev/null", os.O_RDONLY))
            except OSError:
                pass
            TYPE = quorvel.SHGFI_TYPENAME | quorvel.SHGFI_ATTRIBUTES
            def attempt(call):
                try:
                    return call()
                except quorvel.error, e:
                    return e[1]
            def each():
                return [
                    quorvel.SHGetFileInfo(%(document)r, 0, TYPE)[4:],
                    quorvel.SHGetFileInfo(%(folder)r, 0, TYPE)[2] & quorvel.SFGAO_HASSUBFOLDER != 0,
                    quorvel.SHGetFileInfo("a.txt", 0x80, TYPE | 0x10)[4:],
                    attempt(lambda: quorvel.ShellExecuteEx(0, 0, "", %(python)r, "-c pass", "", 1)[0]),
                    attempt(lambda: quorvel.ShellExecuteEx(0, 0, "", %(document)r, "", "", 1)[0]),
                    attempt(lambda: quorvel.SHGetShortcutTarget(%(document)r)),
                    attempt(lambda: quorvel.SHCreateShortcut(%(folder)r + "/s.lnk", "x")),
                ]
            print each()
            for descriptor in held[:16]:
                os.close(descriptor)
            print each()
            """ % {"document": document, "folder": os.path.dirname(os.path.dirname(document)),
                   "python": sys.executable}, timeout=20, env={"KESTRUNE_TEST_MARKER": marker})
        self.assertEqual(status, 0, output)
        at_limit, one_free = output.splitlines()
        self.assertEqual(at_limit, str([(u"", 0), False, (u"", 0), 4, 4, 4, 4]))
        # (A name without an extension is typed as the device types it.)
        self.assertEqual(one_free, str([(u"File", 1), True,
                                        (u"plain text document", 1), 42, 42, 13, None]))


def unprivileged():
    """In a child before it runs: the process limit, for a user that does
    not escape it (root does)."""
    resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))
    if os.getuid() == 0:
        os.setgid(65534)
        os.setuid(65534)


# An emulator starts threads of its own, which a process limit of one refuses
# before the code under test runs.
@unittest.skipIf("QEMU_LD_PREFIX" in os.environ, "the emulator needs processes of its own")
class ExhaustedProcesses(unittest.TestCase):
    def test_a_start_refused_by_the_process_limit_fails_with_8(self):
        # A world-readable folder of its own: the child runs as nobody.
        folder = tempfile.mkdtemp(prefix="kestrune-nproc-")
        try:
            os.chmod(folder, 0o755)
            document = hostfixture.write(os.path.join(folder, "letter.txt"), "Dear\n", 0o644)
            program = hostfixture.write(os.path.join(folder, "program"), "#!/bin/sh\n", 0o755)
            # Its own desktop, with the application for text.
            os.makedirs(os.path.join(folder, "data", "applications"))
            os.makedirs(os.path.join(folder, "config"))
            hostfixture.write(os.path.join(folder, "data", "applications", "kestrune-fixture.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Fixture\n"
                              "Exec=%s %%f\nMimeType=text/plain;\n" % program, 0o644)
            hostfixture.write(os.path.join(folder, "config", "mimeapps.list"),
                              "[Default Applications]\ntext/plain=kestrune-fixture.desktop\n", 0o644)
            desktop = {"XDG_DATA_HOME": os.path.join(folder, "data"),
                       "XDG_CONFIG_HOME": os.path.join(folder, "config"), "HOME": folder}
            try:
                status, output = child("""
                    import quorvel
                    for path in (%r, %r):
                        try:
                            print quorvel.ShellExecuteEx(0, 0, "", path, "", "", 1)
                        except quorvel.error, e:
                            print e[1]
                    """ % (program, document), timeout=20, preexec=unprivileged, env=desktop)
            except OSError, e:
                self.skipTest("no unprivileged user to run as: %s" % e)
            self.assertEqual((status, output), (0, "8\n8\n"))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
