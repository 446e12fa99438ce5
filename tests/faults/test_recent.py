"""The recent-documents list under the faults a user's machine brings:
writers at once (kestrune processes and a plain GLib program), runs killed
mid-write, a full disk, a read-only folder, memory running out. Every list
is read back with GLib (xbel_tool), as the desktop reads it."""

import os
import random
import signal
import subprocess
import sys
import time
import unittest

import hostfixture

ROOT = hostfixture.private_desktop()

import _kesthost
import quorvel

XBEL_TOOL = os.environ["XBEL_TOOL"]
ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_DISK_FULL = 5, 8, 112
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")
EMULATED = "QEMU_LD_PREFIX" in os.environ

# A child that adds documents: PREFIX0 .. PREFIXn-1, or, with a cycle, the
# same `cycle` documents round and round until it is killed ("ready" after
# the first, when what a first call sets up is done).
ADDER = """
import sys, quorvel
prefix, count, cycle = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
i = 0
while count < 0 or i < count:
    quorvel.SHAddToRecentDocs(prefix + str(i % cycle if cycle else i))
    if i == 0:
        sys.stdout.write("ready\\n")
        sys.stdout.flush()
    i += 1
"""

# A child that adds the document named, or clears the list when CLEAR is set.
ONE_CALL = """
import os, sys, quorvel, _kesthost
document = "CLEAR" not in os.environ and sys.argv[1] or None
print quorvel.SHAddToRecentDocs(document), _kesthost.last_error()
"""

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>"""
ENTRY = """
  <bookmark href="%(uri)s" added="%(time)s" modified="%(time)s" visited="%(time)s">
    <title>%(title)s</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="%(mime)s"/>
        <bookmark:applications>
          <bookmark:application name="%(app)s" exec="&apos;acme %%u&apos;" modified="%(time)s" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>"""


def stamp(days_ago=1.0):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() - days_ago * 86400))


def entry(uri, title="Q3 Sales Report (final)", mime="application/vnd.acme.report",
          app="Acme", days_ago=1.0, when=None):
    return ENTRY % {"uri": uri, "title": title, "mime": mime, "app": app,
                    "time": when or stamp(days_ago)}


def xbel(entries):
    return HEADER + "".join(entries) + "\n</xbel>"


def adder(prefix, count, cycle=0):
    return subprocess.Popen([sys.executable, "-B", "-c", ADDER, prefix, str(count), str(cycle)],
                            stdout=subprocess.PIPE, preexec_fn=hostfixture.detached)


class RecentList(unittest.TestCase):
    """A fresh data folder for each test."""

    def setUp(self):
        self.data = os.path.join(ROOT, "recent-" + self.id().split(".")[-1])
        os.makedirs(self.data)
        os.environ["XDG_DATA_HOME"] = self.data
        self.store = os.path.join(self.data, "recently-used.xbel")

    def entries(self, path=None):
        """URI -> (title, MIME type, applications), as GLib reads the list."""
        tool = subprocess.Popen([XBEL_TOOL, "list", path or self.store], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        out, err = tool.communicate()
        self.assertEqual(tool.returncode, 0, err)
        result = {}
        for line in out.splitlines():
            uri, title, mime, apps = line.split("\t")
            result[uri] = (title, mime, apps)
        return result

    def temporaries(self, folder=None):
        return [n for n in os.listdir(folder or self.data) if ".kestrune-tmp-" in n]


class ConcurrentWriters(RecentList):
    def test_eight_writers_keep_all_four_hundred_additions(self):
        children = [adder("/docs/p%d-" % p, 50) for p in range(8)]
        self.assertEqual([c.wait() for c in children], [0] * 8)
        expected = set("file:///docs/p%d-%d" % (p, i) for p in range(8) for i in range(50))
        self.assertEqual(set(self.entries()), expected)
        self.assertEqual(self.temporaries(), [])

    def test_a_plain_glib_writer_beside_them_keeps_its_own(self):
        children = [adder("/docs/k%d-" % p, 50) for p in range(4)]
        # A program that takes no lock and rewrites the list whole, as GLib
        # does, once every 2 ms.
        other = subprocess.Popen([XBEL_TOOL, "add", self.store, "file:///other/o", "100", "2"])
        self.assertEqual([c.wait() for c in children] + [other.wait()], [0] * 5)
        entries = self.entries()
        for i in range(100):
            self.assertEqual(entries.get("file:///other/o%d" % i),
                             ("Written by another program", "application/x-other", "Other"), i)


class KillsAtRandomPoints(RecentList):
    def test_a_hundred_kills_leave_a_whole_list_and_the_next_write_leaves_no_temporary(self):
        others = ["file:///kept/%d" % i for i in range(300)]
        hostfixture.write(self.store, xbel(entry(uri) for uri in others))
        seen_temporaries = 0
        rng = random.Random(18)
        for _ in range(100):
            child = adder("/docs/cycle-", -1, 5)
            self.assertEqual(child.stdout.readline(), "ready\n")
            time.sleep(rng.uniform(0, 0.02))
            os.kill(child.pid, signal.SIGKILL)
            child.wait()
            child.stdout.close()
            seen_temporaries += len(self.temporaries()) > 0
            entries = self.entries()
            self.assertTrue(set(others) <= set(entries))
            self.assertTrue(len(entries) <= len(others) + 5, len(entries))
        # Beside what the kills left, one of ours planted, and files of other
        # names that the next write must leave alone (GLib's own naming).
        planted = [".recently-used.xbel.kestrune-tmp-AbC123", "recently-used.xbel.XYZ123",
                   ".recently-used.xbel.kestrune-tmp-longer-name"]
        for name in planted:
            hostfixture.write(os.path.join(self.data, name), "<xbel")
        quorvel.SHAddToRecentDocs("/docs/after")
        self.assertEqual(sorted(self.temporaries()), [planted[2]])
        self.assertTrue(os.path.exists(os.path.join(self.data, planted[1])))
        entries = self.entries()
        self.assertIn("file:///docs/after", entries)
        for uri in others:
            self.assertEqual(entries[uri], ("Q3 Sales Report (final)",
                                            "application/vnd.acme.report", "Acme"))
        # The kills did land in the middle of writes.
        self.assertTrue(seen_temporaries > 0)


def mount_tmpfs(folder, size):
    return subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%d,mode=700" % size, "tmpfs",
                            folder], stderr=open(os.devnull, "w")) == 0


@unittest.skipUnless(os.geteuid() == 0, "mounting a small tmpfs needs root")
class FullAndReadOnlyFolders(RecentList):
    def setUp(self):
        RecentList.setUp(self)
        if not mount_tmpfs(self.data, 256 * 1024):
            self.skipTest("tmpfs cannot be mounted here")
        self.old = xbel(entry("file:///kept/%d" % i) for i in range(250))

    def tearDown(self):
        subprocess.call(["umount", self.data])

    def test_each_keeps_the_old_list_and_no_temporary(self):
        full = lambda: hostfixture.write(os.path.join(self.data, "filler"), "x" * (100 * 1024))
        read_only = lambda: subprocess.check_call(["mount", "-o", "remount,ro", self.data])
        cases = [
            ("a full disk", full, "/docs/new", ERROR_DISK_FULL),
            ("a full disk, clearing", full, None, ERROR_DISK_FULL),
            ("a read-only folder", read_only, "/docs/new", ERROR_ACCESS_DENIED),
        ]
        for name, fault, document, code in cases:
            subprocess.check_call(["mount", "-o", "remount,rw", self.data])
            for leftover in os.listdir(self.data):
                os.unlink(os.path.join(self.data, leftover))
            # The list holds a registration of ours, so clearing must write.
            hostfixture.write(self.store, self.old[:-len("\n</xbel>")]
                              + entry("file:///docs/mine", app="Kestrune") + "\n</xbel>")
            before = hostfixture.read(self.store)
            fault()
            self.assertEqual(quorvel.SHAddToRecentDocs(document), None)
            self.assertEqual(_kesthost.last_error(), code, name)
            self.assertEqual(hostfixture.read(self.store), before, name)
            self.assertEqual(self.temporaries(), [], name)


# In a child whose address space is held to what it uses plus a margin: the
# recent list (27 MB) cannot be read, or it can, but not be looked through.
OUT_OF_MEMORY = """
import os, resource, sys, quorvel, _kesthost
data, margin, document = sys.argv[1], int(sys.argv[2]), sys.argv[3]
quorvel.SHAddToRecentDocs("/warm/up")   # the MIME database loaded before the limit
os.environ["XDG_DATA_HOME"] = data
size = [l for l in open("/proc/self/status") if l.startswith("VmSize:")][0].split()[1]
resource.setrlimit(resource.RLIMIT_AS, (int(size) * 1024 + margin, resource.RLIM_INFINITY))
print quorvel.SHAddToRecentDocs(document), _kesthost.last_error()
"""


@unittest.skipIf(SANITIZED or EMULATED, "the sanitizers and qemu reserve address space of their own")
class OutOfMemory(RecentList):
    def test_an_addition_without_memory_fails_with_code_8_and_keeps_the_list(self):
        big = os.path.join(self.data, "big")
        os.makedirs(big)
        store = os.path.join(big, "recently-used.xbel")
        hostfixture.write(store, xbel(entry("file:///kept/%d" % i) for i in range(55000)))
        self.assertTrue(os.path.getsize(store) > 27 << 20)
        before = hostfixture.read(store)
        cases = [
            ("the list cannot be read", 8 << 20, "/docs/new", "None %d" % ERROR_NOT_ENOUGH_MEMORY),
            ("read, but not looked through", len(before) + (1 << 20), "/docs/new",
             "None %d" % ERROR_NOT_ENOUGH_MEMORY),
        ]
        for name, margin, document, expected in cases:
            child = subprocess.Popen([sys.executable, "-B", "-c", OUT_OF_MEMORY, big, str(margin),
                                      document], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = child.communicate()
            self.assertEqual((child.returncode, out.strip()), (0, expected), (name, err))
            self.assertEqual(hostfixture.read(store), before, name)
            self.assertEqual(self.temporaries(big), [], name)


class KeptAsTheyWere(RecentList):
    def test_another_programs_entry_keeps_its_title_type_and_applications(self):
        untouched = entry("file:///other/untouched.txt", title="Notes", mime="text/x-notes")
        then = stamp(400)
        theirs = entry("file:///data/report.dat", when=then)
        hostfixture.write(self.store, xbel([untouched, theirs]))
        quorvel.SHAddToRecentDocs("/data/report.dat")
        quorvel.SHAddToRecentDocs("/data/report.dat")
        text = hostfixture.read(self.store)
        self.assertEqual(self.entries(), {
            "file:///other/untouched.txt": ("Notes", "text/x-notes", "Acme"),
            "file:///data/report.dat": ("Q3 Sales Report (final)", "application/vnd.acme.report",
                                        "Acme,Kestrune"),
        })
        # Byte for byte: the other entry, their record, the time it was added;
        # ours counts two registrations, and the entry was modified and
        # visited now.
        self.assertIn(untouched, text)
        record = '<bookmark:application name="Acme" exec="&apos;acme %%u&apos;" modified="%s"' \
                 ' count="3"/>' % then
        self.assertIn(record, text)
        self.assertIn('added="%s"' % then, text)
        self.assertIn('name="Kestrune" exec="&apos;kestrune %u&apos;"', text)
        self.assertIn('count="2"/>', text)
        start = text[text.index('<bookmark href="file:///data/report.dat"'):]
        start = start[:start.index(">")]
        today = time.strftime('="%Y-%m-%d', time.gmtime())
        self.assertIn(' modified' + today, start)
        self.assertIn(' visited' + today, start)

    def test_the_list_keeps_its_mode_and_a_linked_list_its_links(self):
        elsewhere = os.path.join(self.data, "elsewhere")
        os.makedirs(elsewhere)
        target = os.path.join(elsewhere, "recent.xbel")
        cases = [
            ("a private list", 0o600, []),
            ("a group-readable list", 0o640, []),
            ("a link to a list elsewhere", 0o600, [(self.store, target)]),
            ("a relative link to a link", 0o644,
             [(self.store, "elsewhere/middle.xbel"),
              (os.path.join(elsewhere, "middle.xbel"), "recent.xbel")]),
        ]
        for name, mode, links in cases:
            for path in (self.store, target, os.path.join(elsewhere, "middle.xbel")):
                if os.path.lexists(path):
                    os.unlink(path)
            real = target if links else self.store
            hostfixture.write(real, xbel([entry("file:///kept/1")]), mode)
            for link, points_to in links:
                os.symlink(points_to, link)
            quorvel.SHAddToRecentDocs("/docs/" + name.replace(" ", "-"))
            self.assertEqual(os.stat(real).st_mode & 0o7777, mode, name)
            for link, points_to in links:
                self.assertEqual(os.readlink(link), points_to, name)
            self.assertEqual(sorted(self.entries(real)),
                             ["file:///docs/" + name.replace(" ", "-"), "file:///kept/1"], name)
            self.assertEqual(self.temporaries(os.path.dirname(real)), [], name)

    def test_a_new_list_has_the_mode_glib_gives_one_under_the_umask(self):
        # 0666 less the umask, as GLib creates a list and as open(2) does.
        for umask in (0o022, 0o077, 0o002, 0o027, 0o000):
            if os.path.lexists(self.store):
                os.unlink(self.store)
            saved = os.umask(umask)
            try:
                quorvel.SHAddToRecentDocs("/docs/new-%o" % umask)
            finally:
                os.umask(saved)
            self.assertEqual(os.stat(self.store).st_mode & 0o7777, 0o666 & ~umask, oct(umask))
            self.assertEqual(list(self.entries()), ["file:///docs/new-%o" % umask], oct(umask))
            self.assertEqual(self.temporaries(os.path.dirname(self.store)), [], oct(umask))

    def test_a_list_in_another_layout_is_edited_through_glib(self):
        text = xbel([entry("file:///kept/1")]).replace(">\n  <bookmark", ">\n<!-- kept -->\n  <bookmark", 1)
        hostfixture.write(self.store, text)
        quorvel.SHAddToRecentDocs("/docs/new")
        self.assertEqual(self.entries(), {
            "file:///kept/1": ("Q3 Sales Report (final)", "application/vnd.acme.report", "Acme"),
            "file:///docs/new": ("new", "application/octet-stream", "Kestrune"),
        })

    def test_clearing_a_list_in_another_layout_keeps_the_others_records_and_says_nothing(self):
        ours = entry("file:///ours", app="Kestrune")
        shared = entry("file:///shared").replace(
            "<bookmark:application ", '<bookmark:application name="Kestrune" exec="k" count="1"/>\n'
            "          <bookmark:application ", 1)
        text = xbel([ours, shared, entry("file:///theirs")]).replace(">\n  <bookmark", ">\n<!-- kept -->\n  <bookmark", 1)
        hostfixture.write(self.store, text)
        child = subprocess.Popen([sys.executable, "-B", "-c", ONE_CALL, "-"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=dict(os.environ, CLEAR="1"))
        out, err = child.communicate()
        self.assertEqual((child.returncode, out.strip(), err), (0, "None 0", ""))
        self.assertEqual(self.entries(), {
            "file:///shared": ("Q3 Sales Report (final)", "application/vnd.acme.report", "Acme"),
            "file:///theirs": ("Q3 Sales Report (final)", "application/vnd.acme.report", "Acme"),
        })

    def test_markup_inside_another_programs_value_stays_text(self):
        # GLib reads a raw '<' in a value as text: a tag-like one must
        # neither end the entry or its metadata nor pass for our record.
        cases = [
            ("an end of the metadata", "text/p</metadata>lain"),
            ("an end of the entry", "text/p</bookmark>lain"),
            ("our record", "text/p<bookmark:application name='Kestrune' exec='k' count='1'/>"),
        ]
        for name, mime in cases:
            hostfixture.write(self.store, xbel([entry("file:///kept/1", mime=mime),
                                                entry("file:///kept/2")]))
            for document, apps in ((None, "Acme"), ("/kept/1", "Acme,Kestrune"), (None, "Acme")):
                quorvel.SHAddToRecentDocs(document)
                self.assertEqual(self.entries()["file:///kept/1"],
                                 ("Q3 Sales Report (final)", mime, apps), (name, document))
                self.assertEqual(self.entries()["file:///kept/2"][2], "Acme", (name, document))

    def test_what_glib_reads_in_another_spelling_is_edited_as_glib_reads_it(self):
        # GLib takes the last of a repeated attribute, an element under any
        # prefix bound to its namespace or under none, and decodes references,
        # some in a looser form than XML's.
        ns = 'xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"'
        bookmarks = ' xmlns%s="http://www.freedesktop.org/standards/desktop-bookmarks"'
        mine = entry("file:///kept/1", app="Kestrune")

        def beside_acme(record):
            return entry("file:///kept/1").replace(
                "<bookmark:application ", record + ' exec="k" count="1"/>\n          <bookmark:application ')

        cases = [
            ("a repeated href", "/kept/1", mine.replace('href="file:///kept/1"',
                                                        'href="file:///kept/1" href="file:///kept/2"'),
             "", {"file:///kept/2": "Kestrune", "file:///kept/1": "Kestrune"}),
            ("an end tag with white space", "/kept/3", mine.replace("</bookmark>", "</bookmark >"),
             "", {"file:///kept/1": "Kestrune", "file:///kept/3": "Kestrune"}),
            ("a repeated name", None, mine.replace('name="Kestrune"', 'name="Kestrune" name="Acme"'),
             "", {"file:///kept/1": "Acme"}),
            ("another prefix", None, beside_acme('<b:application name="Kestrune"'), bookmarks % ":b",
             {"file:///kept/1": "Acme"}),
            ("no prefix, declared", None, beside_acme('<application name="Kestrune"'), bookmarks % "",
             {"file:///kept/1": "Acme"}),
            ("no prefix", None, beside_acme('<application name="Kestrune"'), "",
             {"file:///kept/1": "Acme"}),
            ("a character reference", None, beside_acme('<bookmark:application name="Kestr&#117;ne"'),
             "", {"file:///kept/1": "Acme"}),
            ("a reference in a looser form", None,
             beside_acme('<bookmark:application name="Kestr&# 117;ne"'), "", {"file:///kept/1": "Acme"}),
        ]
        for name, document, text, declaration, apps in cases:
            hostfixture.write(self.store, xbel([text, entry("file:///kept/3", app="Kestrune")])
                              .replace(ns, ns + declaration, 1))
            quorvel.SHAddToRecentDocs(document)
            entries = self.entries()
            self.assertEqual(dict((uri, entries[uri][2]) for uri in apps), apps, name)


# A child that adds one document with its processor time held to a bound
# (RLIMIT_CPU): a list that costs more than linear time to edit ends it.
TIMED_ADD = """
import os, resource, sys, quorvel, _kesthost
data = os.environ["XDG_DATA_HOME"]
os.environ["XDG_DATA_HOME"] = os.path.join(data, "warm-up")
quorvel.SHAddToRecentDocs("/warm/up")   # the MIME database loaded first
os.environ["XDG_DATA_HOME"] = data
used = resource.getrusage(resource.RUSAGE_SELF).ru_utime
limit = int(used) + int(sys.argv[1])
resource.setrlimit(resource.RLIMIT_CPU, (limit, limit))
print quorvel.SHAddToRecentDocs(sys.argv[2]), _kesthost.last_error()
"""

# An entry of a large list: an href and one application record.
SMALL_ENTRY = """
  <bookmark href="file:///kept/%d" added="2026-12-01T00:00:00Z" modified="2026-12-01T00:00:00Z" visited="2026-12-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org"><bookmark:applications>
      <bookmark:application name="Acme" exec="acme" modified="2026-12-01T00:00:00Z" count="1"/>
    </bookmark:applications></metadata></info>
  </bookmark>"""


@unittest.skipIf(SANITIZED or EMULATED, "the bound is set for the plain build's speed")
class LargeLists(RecentList):
    """Lists made large by another program, or by anyone: each edit within
    a bound of processor time that an edit of more than linear cost passes
    many times (the bounds are 10 to 20 times the linear cost here)."""

    def timed_add(self, document, seconds):
        child = subprocess.Popen([sys.executable, "-B", "-c", TIMED_ADD, str(seconds), document],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = child.communicate()
        self.assertEqual((child.returncode, out.strip()), (0, "None 0"), err)

    def test_a_hundred_thousand_entries_in_another_layout_are_edited_in_one_pass(self):
        # A comment sends the list through GBookmarkFile; GTK keeps the last
        # thousand, untouched.
        count = 100000
        hostfixture.write(self.store, HEADER + "\n<!-- written by hand -->"
                          + "".join(SMALL_ENTRY % i for i in range(count)) + "\n</xbel>")
        self.timed_add("/docs/new", 20)
        entries = self.entries()
        self.assertEqual(set(entries), set(["file:///kept/%d" % i for i in range(count - 999, count)]
                                           + ["file:///docs/new"]))
        self.assertEqual(entries["file:///kept/%d" % (count - 1)], ("", "", "Acme"))

    def test_a_tag_of_a_million_attributes_is_looked_through_in_one_pass(self):
        # Names that all differ, more than GLib reads: the text pass keeps
        # the tag as it stands, in an entry it adds beside or registers in.
        many = " ".join('a%d="v"' % i for i in range(1000000))
        record = '<bookmark:application name="Acme" %s exec="acme" count="1"/>' % many
        cases = [
            ("an entry's", "/kept/2", entry("file:///kept/1").replace(
                "<bookmark href", "<bookmark %s href" % many), None),
            ("an application record's", "/kept/1", entry("file:///kept/1").replace(
                "</bookmark:applications>", record + "</bookmark:applications>"), record),
        ]
        for name, document, text, kept in cases:
            hostfixture.write(self.store, xbel([text, entry("file:///kept/2")]))
            self.timed_add(document, 10)
            after = hostfixture.read(self.store)
            self.assertIn(kept or text, after, name)
            self.assertEqual(after.count('name="Kestrune"'), 1, name)

    def test_writers_beside_a_large_list_in_another_layout_all_keep_their_entries(self):
        hostfixture.write(self.store, HEADER + "\n<!-- written by hand -->"
                          + "".join(SMALL_ENTRY % i for i in range(45000)) + "\n</xbel>")
        children = [adder("/docs/w%d-" % p, 3) for p in range(3)]
        self.assertEqual([c.wait() for c in children], [0] * 3)
        entries = self.entries()
        for p in range(3):
            for i in range(3):
                self.assertIn("file:///docs/w%d-%d" % (p, i), entries)


# A child that holds the writers' lock until it is told to let go.
LOCK_HOLDER = """
import fcntl, sys
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
sys.stdout.write("held\\n")
sys.stdout.flush()
sys.stdin.read()
"""


class LockedList(RecentList):
    def test_a_writer_kept_out_by_the_lock_says_what_it_left_out(self):
        text = xbel([entry("file:///kept/1")])
        hostfixture.write(self.store, text)
        holder = subprocess.Popen([sys.executable, "-B", "-c", LOCK_HOLDER,
                                   os.path.join(self.data, ".recently-used.xbel.kestrune-lock")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), "held\n")
            child = subprocess.Popen([sys.executable, "-B", "-c", ONE_CALL, "/docs/locked"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = child.communicate()
        finally:
            holder.stdin.close()
            holder.wait()
        self.assertEqual((child.returncode, out.strip()), (0, "None 32"), err)
        self.assertEqual(err.splitlines(), [
            "kestrune: the recent documents list %s stayed locked by another kestrune process"
            " for 10 s: file:///docs/locked is not added to it" % self.store])
        self.assertEqual(hostfixture.read(self.store), text)


class BoundedAsGtkBoundsIt(RecentList):
    def settings(self, text):
        folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-3.0")
        if not os.path.isdir(folder):
            os.makedirs(folder)
        hostfixture.write(os.path.join(folder, "settings.ini"), "[Settings]\n" + text)
        self.addCleanup(os.unlink, os.path.join(folder, "settings.ini"))

    def test_the_last_thousand_entries_are_kept(self):
        uris = ["file:///kept/%d" % i for i in range(1004)]
        hostfixture.write(self.store, xbel(entry(uri) for uri in uris))
        quorvel.SHAddToRecentDocs("/docs/new")
        self.assertEqual(set(self.entries()), set(uris[5:] + ["file:///docs/new"]))
        # The entry just registered stays, wherever it stands in the list.
        quorvel.SHAddToRecentDocs("/kept/5")
        quorvel.SHAddToRecentDocs("/kept/6")
        entries = self.entries()
        self.assertEqual(len(entries), 1000)
        self.assertIn("file:///kept/6", entries)

    def test_the_age_limit_is_gtks_setting(self):
        ages = [("file:///old/31", 31.0), ("file:///old/30.9", 30.9), ("file:///old/2", 2.0)]
        cases = [
            ("no setting: no age limit", None, ["31", "30.9", "2"]),
            ("30 days", "gtk-recent-files-max-age=30\n", ["30.9", "2"]),
            ("no limit", "gtk-recent-files-max-age=-1\n", ["31", "30.9", "2"]),
        ]
        for name, setting, left in cases:
            hostfixture.write(self.store, xbel(entry(uri, days_ago=age) for uri, age in ages))
            if setting is not None:
                self.settings(setting)
            quorvel.SHAddToRecentDocs("/docs/new")
            self.assertEqual(sorted(self.entries()),
                             sorted(["file:///docs/new"] + ["file:///old/" + a for a in left]), name)
            self.doCleanups()

    def test_a_desktop_that_keeps_no_recent_files_gets_none_written(self):
        for setting in ("gtk-recent-files-enabled=false\n", "gtk-recent-files-max-age=0\n"):
            text = xbel([entry("file:///kept/1")])
            hostfixture.write(self.store, text)
            self.settings(setting)
            quorvel.SHAddToRecentDocs("/docs/new")
            self.assertEqual(hostfixture.read(self.store), text, setting)
            self.doCleanups()


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        hostfixture.remove(ROOT)
